/*
 * Edits the vertex colours of a terrain block and writes them back to its map file. Cells hold
 * colours at half strength: painting halves them and saving doubles them. A grid point on a cell
 * border is stored in up to four cells, and one on a block border also in the neighbouring blocks,
 * so a paint must reach every copy. The edge flags and depth counter, shared by all blocks, keep
 * these repaints from running on without end. File access goes through a replaceable interface,
 * with stdio as the default.
 */
#include "imbrel/world/tilelightmap.h"

#include <cstdio>

#include "imbrel/world/terrain.h"
#include "imbrel/world/tileterrain.h"
#include "tovask/terrorlog.h"

namespace {

class StdioLightMapFile : public LightMapFile {
public:
    // Takes over an open, non-null handle, which the destructor closes; open returns null instead
    // of building this around a failed one.
    explicit StdioLightMapFile(std::FILE* f) : file_(f) {}
    ~StdioLightMapFile() override { std::fclose(file_); }
    bool write(const uint8_t* data, size_t size) override {
        return std::fwrite(data, 1, size, file_) == size;
    }
    bool seek(long offset) override { return std::fseek(file_, offset, SEEK_SET) == 0; }

private:
    std::FILE* file_;
};

class StdioLightMapFiles : public LightMapFiles {
public:
    std::unique_ptr<LightMapFile> open(const std::string& path, const char* mode) override {
        std::FILE* f = std::fopen(path.c_str(), mode);
        if (!f) return nullptr;
        return std::make_unique<StdioLightMapFile>(f);
    }
};

// Returns the slot by reference, so setFiles can assign through it. The installed object is not
// owned and must outlive its use; null brings stdio back.
LightMapFiles*& installedLightMapFiles() {
    static LightMapFiles* files = nullptr;
    return files;
}

// Where the repaint of a shared block edge stands (a paint on one block's edge repaints the same
// point in the neighbour, which must not bounce it back).
struct TilePaintEdgeFlags {
    bool x = false;
    bool z = false;
    // Nesting of the repaints: a call at depth 5 still paints its own block but asks for no
    // neighbour.
    int depth = 0;
};

TilePaintEdgeFlags& tilePaintEdges() {
    static TilePaintEdgeFlags flags;
    return flags;
}

// The grid point nearest to a block-relative coordinate (exact halves go to the lower point), or
// -1 outside the block.
int tileNearestGridLine(float relative) {
    if (!(relative >= 0.0f && relative <= 1024.0f)) return -1;
    int line = static_cast<int>(relative * 0.0625f);
    if (relative - 16.0f * static_cast<float>(line) > 8.0f) ++line;
    return line;
}

constexpr size_t LIGHT_DIFFUSE_OFFSET = 30087;

}  // namespace

namespace TileLightMap {

void setFiles(LightMapFiles* files) {
    installedLightMapFiles() = files;
}

LightMapFiles& files() {
    static StdioLightMapFiles stdio;
    LightMapFiles* installed = installedLightMapFiles();
    return installed ? *installed : stdio;
}

}  // namespace TileLightMap

void TileTerrain::saveLightMap() {
    // Only the block's own .ted bytes may go out with its colours: a block without them saves nothing.
    if (tedCopy_.size() != TED_SIZE) return;
    uint8_t diffuse[TED_SIZE - LIGHT_DIFFUSE_OFFSET];
    // Starts from the loaded bytes because the loop replaces just three of each four; the fourth
    // goes out as it was loaded.
    std::copy(tedCopy_.begin() + LIGHT_DIFFUSE_OFFSET, tedCopy_.end(), diffuse);
    for (int cx = 0; cx < 16; ++cx) {
        for (int cz = 0; cz < 16; ++cz) {
            const TileCell& cell = cells_[cx * 16 + cz];
            for (int c = 0; c < 5; ++c) {
                for (int r = 0; r < 5; ++r) {
                    // Cells are stored column first, grid points row first. Cell (1, 2), vertex
                    // column 3 and row 1, is grid column 7 and row 9: 9 x 65 + 7 = 592, at byte
                    // 2368.
                    size_t g = static_cast<size_t>(4 * cz + r) * 65 + (4 * cx + c);
                    for (int k = 0; k < 3; ++k)
                        diffuse[g * 4 + k] = static_cast<uint8_t>(cell.vertices[r * 5 + c].diffuse[k] << 1);
                }
            }
        }
    }
    int map = block_ ? block_->mapId() : 0;
    char base[128];
    std::snprintf(base, sizeof base, "data/map%03d/dat/d%03dx%dz%d.ted", map, map, blockX_, blockZ_);
    std::string post = std::string(base) + ".post";
    LightMapFiles& files = TileLightMap::files();
    {
        // A complete copy goes to the .post file first, and the scope closes it before the .ted is
        // opened. If it cannot be opened, the .ted is left alone.
        std::unique_ptr<LightMapFile> f = files.open(post, "wb");
        if (!f) {
            Tovask::writeErrorLog("cannot find file %s\n", post.c_str());
            return;
        }
        f->write(tedCopy_.data(), LIGHT_DIFFUSE_OFFSET);
        f->write(diffuse, sizeof diffuse);
    }
    // This mode needs an existing file and does not cut it short, so the bytes before the offset
    // stay as they are on disk.
    std::unique_ptr<LightMapFile> ted = files.open(base, "rb+");
    if (!ted) {
        Tovask::writeErrorLog("cannot find file %s\n", base);
        return;
    }
    if (!ted->seek(static_cast<long>(LIGHT_DIFFUSE_OFFSET))) {
        Tovask::writeErrorLog("file seek error\n");
        return;
    }
    ted->write(diffuse, sizeof diffuse);
}

bool TileTerrain::gridPoint(float x, float z, int& col, int& row) const {
    if (!hasSurface_) return false;
    col = tileNearestGridLine(x - cells_[0].vertices[0].position[0]);
    row = tileNearestGridLine(z - cells_[0].vertices[0].position[2]);
    return col >= 0 && row >= 0;
}

uint8_t* TileTerrain::vertexColourAt(float x, float z) {
    int col, row;
    // The far edge (64) would name a cell beyond the block.
    if (!gridPoint(x, z, col, row) || col > 63 || row > 63) return nullptr;
    // Column 7 and row 9 lead to cell 1 x 16 + 2 = 18, vertex 1 x 5 + 3 = 8. On a cell border this
    // is the copy in the higher cell. The bytes are half strength.
    return cells_[(col / 4) * 16 + row / 4].vertices[(row % 4) * 5 + col % 4].diffuse;
}

void TileTerrain::paintVertexColour(float x, float z, const uint8_t colour[3],
                                    const TileBlockFinder& neighbour) {
    int col, row;
    if (!gridPoint(x, z, col, row)) return;
    uint8_t half[3];
    // 255 becomes 127, which saves as 254. Staying below 128 keeps the doubling within a byte.
    for (int k = 0; k < 3; ++k) half[k] = static_cast<uint8_t>(colour[k] * 0.5f);
    auto paint = [&](int cx, int cz, int vc, int vr) {
        uint8_t* d = cells_[cx * 16 + cz].vertices[vr * 5 + vc].diffuse;
        for (int k = 0; k < 3; ++k) d[k] = half[k];
    };
    int cx = col == 64 ? 15 : col / 4, vc = col == 64 ? 4 : col % 4;
    int cz = row == 64 ? 15 : row / 4, vr = row == 64 ? 4 : row % 4;
    paint(cx, cz, vc, vr);
    // An inner border line is also the last line of the cell before it. Point (8, 8) lies in cells
    // (2, 2), (1, 2), (2, 1) and (1, 1). Missing a copy would leave a colour seam.
    bool sharedX = col % 4 == 0 && col >= 4 && col <= 60;
    bool sharedZ = row % 4 == 0 && row >= 4 && row <= 60;
    if (sharedX) paint(cx - 1, cz, 4, vr);
    if (sharedZ) paint(cx, cz - 1, vc, 4);
    if (sharedX && sharedZ) paint(cx - 1, cz - 1, 4, 4);

    TilePaintEdgeFlags& edges = tilePaintEdges();
    if (!neighbour || edges.depth > 4) return;
    float x0 = cells_[0].vertices[0].position[0], z0 = cells_[0].vertices[0].position[2];
    auto repaint = [&](float px, float pz) {
        if (TileTerrain* other = neighbour(px, pz)) {
            ++edges.depth;
            other->paintVertexColour(px, pz, colour, neighbour);
            --edges.depth;
        }
    };
    bool didX = false, didZ = false;
    float px = x, pz = z;
    if (col == 0) {
        edges.x = true;
        px = x0 - 1.0f;
        repaint(px, z);
        didX = true;
    } else if (col == 64) {
        if (edges.x) {
            edges.x = false;
            return;
        }
        px = x0 + 1025.0f;
        repaint(px, z);
        didX = true;
    }
    if (row == 0) {
        edges.z = true;
        pz = z0 - 1.0f;
        repaint(x, pz);
        didZ = true;
    } else if (row == 64) {
        if (edges.z) {
            edges.z = false;
            return;
        }
        pz = z0 + 1025.0f;
        repaint(x, pz);
        didZ = true;
    }
    // At a block corner px and pz have both been moved by now, so together they name the diagonal
    // block, which neither single repaint addressed.
    if (didX && didZ) {
        edges.x = edges.z = true;
        repaint(px, pz);
    }
}

// Changes the loaded bytes only, not the cells or the file. saveLightMap takes the three colours
// from the cells, so of these values it carries over just the 255.
void TileTerrain::clearDiffuseMap() {
    if (tedCopy_.size() != TED_SIZE) return;
    for (size_t g = 0; g < 65 * 65; ++g) {
        uint8_t* t = tedCopy_.data() + LIGHT_DIFFUSE_OFFSET + g * 4;
        t[0] = t[1] = t[2] = 0;
        t[3] = 255;
    }
}
