// The tile lighting save: colours halved on load and doubled on save, each block written with its own
// maps, the .ted patched only in its diffuse map, and the paint of a shared grid point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imbrel/world/tilelightmap.h"
#include "tools/mkdata/mapwriter.h"
#include "worldfixture.h"

namespace {

constexpr size_t TILE_LIGHT_TEST_DIFFUSE = 30087;

// A working folder of its own with data/map007/dat in it, for the save's relative paths.
class TileLightFolder {
public:
    TileLightFolder() {
        old_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() / ("tilelight_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "data/map007/dat");
        std::filesystem::current_path(dir_);
    }
    ~TileLightFolder() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    static std::vector<uint8_t> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

private:
    std::filesystem::path old_, dir_;
};

// A .ted whose heights follow `height` and whose diffuse texel g is (g mod 256, 201, 128, 77).
std::vector<uint8_t> tileLightTestTed(float height) {
    MkData::TedSource ted;
    for (size_t g = 0; g < 65 * 65; ++g) {
        ted.heights[g] = height + static_cast<float>(g % 7);
        ted.normals[g * 3 + 1] = static_cast<int8_t>(height);
        uint8_t texel[4] = {static_cast<uint8_t>(g % 256), 201, 128, 77};
        for (int k = 0; k < 4; ++k) ted.diffuse[g * 4 + k] = texel[k];
    }
    ted.textures[5] = 2;
    ted.flips[9] = static_cast<uint8_t>(height);
    return MkData::encodeTed(ted);
}

class TileLightSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive_.addMap("@map 7\nblock 10000 10000\n  ground flat 0\nblock 10001 10000\n  ground flat 0\n");
        archive_.add("data/map007/dat/d007x10000z10000.ted", tedA_);
        archive_.add("data/map007/dat/d007x10001z10000.ted", tedB_);
        archive_.open();
        ASSERT_TRUE(a_.load(10000, 10000, 7));
        ASSERT_TRUE(b_.load(10001, 10000, 7));
    }
    const std::string pathA_ = "data/map007/dat/d007x10000z10000.ted";
    const std::string pathB_ = "data/map007/dat/d007x10001z10000.ted";
    std::vector<uint8_t> tedA_ = tileLightTestTed(3.0f), tedB_ = tileLightTestTed(40.0f);
    WorldArchive archive_;
    Terrain a_, b_;
};

TEST_F(TileLightSaveTest, SaveDoublesTheHalvedColoursAndPatchesOnlyTheDiffuseMap) {
    TileLightFolder folder;
    // The loose .ted differs from the packed one outside its diffuse map: the patch keeps that.
    std::vector<uint8_t> loose = tedA_;
    loose[100] ^= 0xFF;
    TileLightFolder::write(pathA_, loose);
    // A vertex byte of 128 or more doubles modulo 256: grid point (0, 0) is vertex 0 of cell (0, 0).
    a_.tile().cell(0, 0).vertices[0].diffuse[1] = 200;
    ErrorLogLines log;
    a_.tile().saveLightMap();
    EXPECT_TRUE(log.lines().empty());
    std::vector<uint8_t> post = TileLightFolder::read(pathA_ + ".post");
    ASSERT_EQ(post.size(), tedA_.size());
    EXPECT_TRUE(std::equal(post.begin(), post.begin() + TILE_LIGHT_TEST_DIFFUSE, tedA_.begin()));
    for (size_t g = 0; g < 65 * 65; ++g) {
        const uint8_t* t = &post[TILE_LIGHT_TEST_DIFFUSE + g * 4];
        // An odd byte loses its low bit once.
        uint8_t want[4] = {static_cast<uint8_t>((g % 256) & ~1u), g == 0 ? uint8_t{144} : uint8_t{200}, 128,
                           77};
        ASSERT_EQ(std::vector<uint8_t>(t, t + 4), std::vector<uint8_t>(want, want + 4)) << g;
    }
    std::vector<uint8_t> patched = TileLightFolder::read(pathA_);
    ASSERT_EQ(patched.size(), loose.size());
    EXPECT_TRUE(std::equal(patched.begin(), patched.begin() + TILE_LIGHT_TEST_DIFFUSE, loose.begin()));
    EXPECT_TRUE(std::equal(patched.begin() + TILE_LIGHT_TEST_DIFFUSE, patched.end(),
                           post.begin() + TILE_LIGHT_TEST_DIFFUSE));
    // Saved twice, the colours stay.
    a_.tile().saveLightMap();
    EXPECT_EQ(TileLightFolder::read(pathA_ + ".post"), post);
}

TEST_F(TileLightSaveTest, EachBlockSavesItsOwnGround) {
    TileLightFolder folder;
    ErrorLogLines log;
    a_.tile().saveLightMap();
    b_.tile().saveLightMap();
    std::vector<uint8_t> postA = TileLightFolder::read(pathA_ + ".post"),
                         postB = TileLightFolder::read(pathB_ + ".post");
    ASSERT_EQ(postA.size(), tedA_.size());
    ASSERT_EQ(postB.size(), tedB_.size());
    EXPECT_TRUE(std::equal(postA.begin(), postA.begin() + TILE_LIGHT_TEST_DIFFUSE, tedA_.begin()));
    EXPECT_TRUE(std::equal(postB.begin(), postB.begin() + TILE_LIGHT_TEST_DIFFUSE, tedB_.begin()));
    // Without loose .ted files each save wrote its .ted.post and then said so.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"cannot find file " + pathA_, "cannot find file " + pathB_}));
}

TEST_F(TileLightSaveTest, BlockWithoutATedSavesNothing) {
    TileLightFolder folder;
    TileTerrain bare(nullptr);
    bare.saveLightMap();
    Terrain empty;
    empty.tile().saveLightMap();
    EXPECT_TRUE(std::filesystem::is_empty("data/map007/dat"));
}

TEST_F(TileLightSaveTest, PaintColoursEveryCellSharingThePoint) {
    TileTerrain& tile = a_.tile();
    const uint8_t colour[3] = {10, 201, 255};
    const std::vector<uint8_t> half = {5, 100, 127};
    auto bgr = [](const uint8_t* d) { return std::vector<uint8_t>(d, d + 3); };
    // Up to half a step past (64, 64), an exact half going to the lower point: grid point (4, 4), the
    // corner of cells (0..1, 0..1).
    tile.paintVertexColour(64.0f + 7.9f, 64.0f + 8.0f, colour);
    EXPECT_EQ(bgr(tile.cell(1, 1).vertices[0].diffuse), half);
    EXPECT_EQ(bgr(tile.cell(0, 1).vertices[4].diffuse), half);
    EXPECT_EQ(bgr(tile.cell(1, 0).vertices[20].diffuse), half);
    EXPECT_EQ(bgr(tile.cell(0, 0).vertices[24].diffuse), half);
    EXPECT_EQ(tile.vertexColourAt(64.0f, 64.0f), tile.cell(1, 1).vertices[0].diffuse);
    EXPECT_NE(bgr(tile.cell(1, 1).vertices[1].diffuse), half);
    // Outside the block and on its far edges: nothing to paint or look up.
    EXPECT_EQ(tile.vertexColourAt(-1.0f, 5.0f), nullptr);
    EXPECT_EQ(tile.vertexColourAt(1024.0f, 5.0f), nullptr);
    EXPECT_EQ(tile.vertexColourAt(5.0f, 1030.0f), nullptr);
    tile.paintVertexColour(-20.0f, 5.0f, colour);
    tile.paintVertexColour(5.0f, 2000.0f, colour);
    // A point on the shared edge repaints the same point in the neighbour, once.
    int asked = 0;
    TileBlockFinder finder = [&](float x, float) -> TileTerrain* {
        ++asked;
        return x >= 1024.0f ? &b_.tile() : &a_.tile();
    };
    tile.paintVertexColour(1024.0f, 512.0f, colour, finder);
    EXPECT_EQ(bgr(tile.cell(15, 8).vertices[4].diffuse), half);
    EXPECT_EQ(bgr(b_.tile().cell(0, 8).vertices[0].diffuse), half);
    EXPECT_EQ(asked, 2);
}

}  // namespace
