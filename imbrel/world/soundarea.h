#pragma once
// A terrain block's sound areas (its .mud file): 64 x 64 cells of 16 x 16 units, each naming a music
// area, two background-loop areas and three ambient areas by their index in the map's sound tables
// (0: none).
#include <cstddef>
#include <cstdint>
#include <vector>

struct SoundAreaCell {
    static constexpr size_t SIZE = 8;
    uint8_t bytes[SIZE] = {};
    int music() const { return bytes[2]; }
    int loop(int k) const { return bytes[3 + k]; }     // k 0 or 1
    int ambient(int k) const { return bytes[5 + k]; }  // k 0 to 2
};

class SoundAreaMap {
public:
    static constexpr int CELLS = 64;
    static constexpr float CELL_SIZE = 16.0f;
    static constexpr size_t FILE_BYTES = CELLS * CELLS * SoundAreaCell::SIZE;  // 32,768; more is ignored

    virtual ~SoundAreaMap() = default;
    // Drops the old cells and reads the archive file at `path`. A missing file is no error (the block
    // has no areas); a file shorter than 32,768 bytes writes its line to the error log and fails.
    virtual bool load(const char* path);
    // The same from a file image; `path` only names it in the error log.
    bool loadFrom(const uint8_t* bytes, size_t size, const char* path);
    void clear() { cells_.clear(); }
    bool hasCells() const { return !cells_.empty(); }

    // Row trunc(z / 16), column trunc(x / 16), each wrapped into 0..63, so any block-relative
    // position (even past the edge or not finite) names a cell. Without cells: a shared all-zero cell.
    const SoundAreaCell& cellAt(float localX, float localZ) const;
    // Column or row of a block-relative coordinate.
    static int cellIndexOf(float local);

private:
    std::vector<SoundAreaCell> cells_;
};
