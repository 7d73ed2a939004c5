/*
 * Checks how a map's sound tables and a block's sound cells load from a test archive, and what is
 * kept when a file is missing or short. The fixture rewrites the table files and clears the table
 * before each load. Results are read from the return value, the remaining records and the logged
 * line.
 */
#include <gtest/gtest.h>

#include "../sound/sound_fakes.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/soundarea.h"
#include "imbrel/world/soundtable.h"
#include "worldfixture.h"

using namespace SoundFakes;

namespace {

// In the order of SoundTable::Kind, since ids() casts the same index to a kind.
const char* const SOUND_TABLE_EXTS[] = {"wlk", "run", "bgm", "bge", "eff"};

class SoundTableFiles : public ::testing::Test {
protected:
    // Table k gets id 100 + k at index 1; `skip` leaves one out, `shortOne` cuts one a byte short.
    void build(int skip, int shortOne = -1) {
        for (int k = 0; k < SoundTable::KINDS; ++k) {
            // The archive outlives a case, so an earlier case's file must go before `skip` can
            // leave it out.
            archive.remove(std::string("data/map007/soundtable007.") + SOUND_TABLE_EXTS[k]);
            if (k == skip) continue;
            std::vector<uint8_t> file = soundTableFile({{1, soundRecord(100 + k)}});
            if (k == shortOne) file.resize(file.size() - 1);
            archive.add(std::string("data/map007/soundtable007.") + SOUND_TABLE_EXTS[k], file);
        }
        archive.open();
        setCurrentMapNumber(7);
        // Otherwise records of the previous case could pass for ones kept by a failed load.
        table.clear();
    }
    std::vector<uint32_t> ids() const {
        std::vector<uint32_t> out;
        for (int k = 0; k < SoundTable::KINDS; ++k)
            out.push_back(table.record(static_cast<SoundTable::Kind>(k), 1).soundId);
        return out;
    }
    WorldArchive archive;
    ErrorLogLines log;
    SoundTable table;
};

TEST_F(SoundTableFiles, MissingOrShortFilesKeepOrClearAsTheirPlaceSays) {
    struct Case {
        int skip, shortOne;
        bool ok;
        std::vector<uint32_t> ids;
        const char* line;
    };
    // A missing run or bgm keeps the kinds before it; a missing bge or a short eff empties all
    // five.
    const Case cases[] = {
        {-1, -1, true, {100, 101, 102, 103, 104}, nullptr},
        {2, -1, false, {100, 101, 0, 0, 0}, "[data/map007/soundtable007.bgm] file open error."},
        {1, -1, false, {100, 0, 0, 0, 0}, "[data/map007/soundtable007.run] file open error."},
        {3, -1, false, {0, 0, 0, 0, 0}, "[data/map007/soundtable007.bge] file open error."},
        {-1, 4, false, {0, 0, 0, 0, 0}, "[data/map007/soundtable007.eff] file read error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip * 10 + c.shortOne);
        log.clear();
        build(c.skip, c.shortOne);
        EXPECT_EQ(table.load(), c.ok);
        EXPECT_EQ(ids(), c.ids);
        if (c.line) {
            EXPECT_TRUE(log.has(c.line));
        }
    }
}

TEST_F(SoundTableFiles, BlockCellsFromTheArchive) {
    archive.add("b/whole.mud", mudFile({{2, 3, 9, 0, 0, 0, 0, 0}}));
    archive.add("b/short.mud", mudFile({}, SoundAreaMap::FILE_BYTES - 1));
    archive.open();
    SoundAreaMap cells;
    ASSERT_TRUE(cells.load("b/whole.mud"));
    // Coordinates 33 and 63, divided by 16, fall in cell (2, 3), written with music 9.
    EXPECT_EQ(cells.cellAt(2 * 16 + 1, 3 * 16 + 15).music(), 9);
    EXPECT_FALSE(cells.load("b/short.mud"));
    EXPECT_FALSE(cells.hasCells());
    EXPECT_TRUE(log.has("[b/short.mud] file read error."));
    // Loaded again so the missing file has cells to clear; unlike a short file, it counts as
    // success.
    ASSERT_TRUE(cells.load("b/whole.mud"));
    EXPECT_TRUE(cells.load("b/missing.mud"));
    EXPECT_FALSE(cells.hasCells());
}

}  // namespace
