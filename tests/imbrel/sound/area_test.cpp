/*
 * Walks a fake player along one row of sound cells and checks which music, loop or ambient sound
 * starts, fades or runs out. The fixture fills the sound tables and the cells in the world first
 * and starts the manager last, so its first step already has the data. A walk sets the player's x
 * and runs one frame; the tests then read the outcome from the manager and from the fake backend's
 * record of sounds. The last two tests do without the manager and check cell lookup and table
 * records directly.
 */
#include <cmath>
#include <limits>

#include "sound_fakes.h"

using namespace SoundFakes;

namespace {

constexpr uint32_t AREA_THEME = 924000003;
constexpr uint32_t NIGHT_LOOP = 924000101;  // hour 22 only
constexpr uint32_t WIND_LOOP = 924000102;   // every hour
constexpr uint32_t LATE_LOOP = 924000103;   // hour 23 only
constexpr uint32_t BIRDS = 530009001;

// Columns of the one block at the origin (row 0), 16 units each.
enum Column { C_MUSIC, C_QUIET, C_NIGHT, C_WIND, C_QUIET2, C_BIRDS, C_QUIET3, C_MUSIC_AND_WIND, C_LATE };

class SoundAreaWalk : public ManagerFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(world_.table.loadFrom(SoundTable::MUSIC,
                                          soundTableFile({{3, soundRecord(AREA_THEME)}}).data(),
                                          SoundTable::FILE_BYTES));
        ASSERT_TRUE(world_.table.loadFrom(SoundTable::LOOP,
                                          soundTableFile({{1, soundRecord(NIGHT_LOOP, {22})},
                                                          {2, soundRecord(WIND_LOOP)},
                                                          {3, soundRecord(LATE_LOOP, {23})}})
                                              .data(),
                                          SoundTable::FILE_BYTES));
        // The record gives x 500, z 600 and distance 40 but no height, so the sound takes the
        // player's height when it starts.
        ASSERT_TRUE(world_.table.loadFrom(SoundTable::AMBIENT,
                                          soundTableFile({{1, soundRecord(BIRDS, {}, 500, 600, 40)}}).data(),
                                          SoundTable::FILE_BYTES));
        // A row is column, row, music, two loops, then three ambients, and the numbers name
        // records in the tables above. {C_BIRDS, 0, 0, 0, 0, 0, 1, 0} puts ambient record 1 in the
        // second ambient place. Columns without a row here stay quiet.
        std::vector<uint8_t> mud = mudFile({{C_MUSIC, 0, 3, 0, 0, 0, 0, 0},
                                            {C_NIGHT, 0, 0, 1, 0, 0, 0, 0},
                                            {C_WIND, 0, 0, 2, 0, 0, 0, 0},
                                            {C_BIRDS, 0, 0, 0, 0, 0, 1, 0},
                                            {C_MUSIC_AND_WIND, 0, 3, 2, 0, 0, 0, 0},
                                            {C_LATE, 0, 0, 3, 0, 0, 0, 0}});
        ASSERT_TRUE(world_.cells.loadFrom(mud.data(), mud.size(), "walk.mud"));
        // The start is the middle of a quiet cell, 1 * 16 + 8 = 24, so starting the manager begins
        // no sound that a test would have to discount.
        player_.pos = {C_QUIET * 16 + 8, 0, 8};
        startManager();
    }

    // Puts the player in the middle of the column, so column 3 gives x = 56. Walking to the column
    // the player is already in moves nothing, and a frame without a move runs no area step.
    void walkTo(int column, uint32_t ms = 100) {
        player_.pos.x = static_cast<float>(column * 16 + 8);
        frame(ms);
    }
    // The current music, null when none.
    FakeSound* music() { return static_cast<FakeSound*>(manager_->soundOf(manager_->music())); }
};

// The frame that leaves the area only begins the fade. The two frames after it lower the volume to
// 0.89 and then 0.79.
TEST_F(SoundAreaWalk, MusicAreaFadesWhenLeftAndRestartsWhenReentered) {
    walkTo(C_MUSIC);
    ASSERT_TRUE(music());
    EXPECT_EQ(music()->getId(), static_cast<int>(AREA_THEME));
    EXPECT_FALSE(music()->getLoop());
    walkTo(C_QUIET);
    EXPECT_TRUE(manager_->fading());
    frame();
    frame();
    EXPECT_NEAR(music()->volume, 0.79f, 1e-4);

    walkTo(C_MUSIC);
    ASSERT_TRUE(music());
    EXPECT_FALSE(manager_->fading());
    EXPECT_FLOAT_EQ(music()->volume, 1.0f);
    // A second create shows that the fading piece was not turned up again but replaced by a new
    // sound.
    EXPECT_EQ(backend_.createsOf(AREA_THEME), 2);  // from the beginning

    walkTo(C_QUIET);
    // Eight steps bring the volume down to 0.19, and the ninth stops the piece.
    for (int i = 0; i < 9; ++i) frame();
    EXPECT_EQ(music(), nullptr);
}

TEST_F(SoundAreaWalk, LoopStartsOnlyInItsHourAndPlaysOn) {
    // This is 21:59:59, one second before the loop's hour.
    world_.second = 21 * 3600 + 3599;
    walkTo(C_NIGHT);
    EXPECT_EQ(music(), nullptr);
    // The player has to leave and come back, because a second walk to the same column would be no
    // move and the new hour would go unnoticed.
    walkTo(C_QUIET);
    world_.second = 22 * 3600;
    walkTo(C_NIGHT);
    ASSERT_TRUE(music());
    EXPECT_EQ(music()->getId(), static_cast<int>(NIGHT_LOOP));
    EXPECT_TRUE(music()->getLoop());
    EXPECT_TRUE(manager_->musicIsLoop());
    // The hour is over, but it matters only when the loop starts. A loop that already plays goes
    // on while the player stays.
    world_.second = 23 * 3600 + 10;
    for (int i = 0; i < 100; ++i) frame();
    ASSERT_TRUE(music());
    EXPECT_EQ(music()->getId(), static_cast<int>(NIGHT_LOOP));

    // Second 86400 is the day's last hour.
    walkTo(C_QUIET);
    for (int i = 0; i < 9; ++i) frame();
    // 86400 / 3600 is 24, an hour that no record allows, so it has to count as 23 for LATE_LOOP to
    // start.
    world_.second = 86400;
    walkTo(C_LATE);
    ASSERT_TRUE(music());
    EXPECT_EQ(music()->getId(), static_cast<int>(LATE_LOOP));
}

TEST_F(SoundAreaWalk, LeavingALoopAreaFadesItAndANeighbourReplacesIt) {
    walkTo(C_WIND);
    FakeSound* wind = music();
    ASSERT_TRUE(wind);
    walkTo(C_NIGHT);  // a neighbour loop, not in its hour: the wind still goes
    EXPECT_TRUE(manager_->fading());
    walkTo(C_WIND);  // back within the fade: restarted
    ASSERT_TRUE(music());
    EXPECT_FALSE(manager_->fading());
    EXPECT_EQ(music()->getId(), static_cast<int>(WIND_LOOP));

    world_.second = 22 * 3600;
    // The new loop is the music within this one frame; it does not wait for the wind to fade out.
    walkTo(C_NIGHT);  // now the neighbour's hour: it takes over
    ASSERT_TRUE(music());
    EXPECT_EQ(music()->getId(), static_cast<int>(NIGHT_LOOP));

    walkTo(C_QUIET);
    EXPECT_TRUE(manager_->fading());
    for (int i = 0; i < 9; ++i) frame();
    EXPECT_EQ(music(), nullptr);
    EXPECT_FALSE(manager_->musicIsLoop());
}

TEST_F(SoundAreaWalk, FadeForAnEndedPieceLeavesTheLoopAlone) {
    walkTo(C_MUSIC);
    ASSERT_TRUE(music());
    // The theme does not loop, so it can end while the player is still in its area. The next frame
    // then clears the music.
    music()->end();
    frame();
    EXPECT_EQ(music(), nullptr);
    // This cell has the same music number 3, so the ended theme is not started again and the loop
    // can become the music.
    walkTo(C_MUSIC_AND_WIND);
    ASSERT_TRUE(music());
    EXPECT_EQ(music()->getId(), static_cast<int>(WIND_LOOP));
    walkTo(C_QUIET);  // leaves music area 3, whose piece has ended
    EXPECT_FALSE(manager_->fading());
    // Twelve frames are more than the nine a fade takes, so a fade begun by mistake would have
    // ended the loop by now.
    for (int i = 0; i < 12; ++i) frame();
    ASSERT_TRUE(music());
    EXPECT_EQ(music()->getId(), static_cast<int>(WIND_LOOP));
    EXPECT_FLOAT_EQ(music()->volume, 1.0f);
}

TEST_F(SoundAreaWalk, AmbientSourceStartsAtItsPointAndFinishesItsPassWhenLeft) {
    player_.pos.y = 12;
    walkTo(C_BIRDS);
    FakeSound* birds = backend_.last(BIRDS);
    ASSERT_TRUE(birds);
    EXPECT_TRUE(birds->getLoop());
    EXPECT_EQ(birds->position.x, 500.0f);
    EXPECT_EQ(birds->position.y, 12.0f);
    EXPECT_EQ(birds->position.z, 600.0f);
    // The minimum distance is 0.7 of the record's distance: 40 * 0.7 = 28.
    EXPECT_FLOAT_EQ(birds->minDistance, 28.0f);
    walkTo(C_QUIET3);
    EXPECT_TRUE(birds->playing);
    // Leaving clears the loop flag and does not cut the sound, which is deleted after its current
    // pass ends.
    EXPECT_FALSE(birds->getLoop());
    birds->end();
    frame();
    EXPECT_FALSE(backend_.alive.count(birds));
}

TEST_F(SoundAreaWalk, StepRunsOnlyAfterAMoveOrAnOptionChange) {
    walkTo(C_BIRDS);
    const size_t placed = backend_.listener.size();
    player_.pos.x += 1.9f;
    // The straight-line move is about 2.69, yet no step runs, so that length is not the measure.
    // Further down, 2.0 along z alone is enough.
    player_.pos.y -= 1.9f;
    frame();
    EXPECT_EQ(backend_.listener.size(), placed);
    manager_->applyMusicOption();
    EXPECT_EQ(backend_.listener.size(), placed + 1);
    EXPECT_FLOAT_EQ(backend_.listener.back().x, player_.pos.x);
    player_.pos.z += 2.0f;
    frame();
    EXPECT_EQ(backend_.listener.size(), placed + 2);
}

TEST_F(SoundAreaWalk, NoTablesOrNoTerrainIsSilence) {
    world_.table.clear();
    for (int c : {C_MUSIC, C_NIGHT, C_WIND, C_BIRDS, C_MUSIC_AND_WIND}) walkTo(c);
    EXPECT_TRUE(backend_.creates.empty());
    // The music table is filled again so that the missing terrain is now the one reason for
    // silence.
    world_.terrain = false;
    world_.table.loadFrom(SoundTable::MUSIC, soundTableFile({{3, soundRecord(AREA_THEME)}}).data(),
                          SoundTable::FILE_BYTES);
    walkTo(C_MUSIC);
    EXPECT_TRUE(backend_.creates.empty());
}

TEST(SoundAreaCells, AnyPositionNamesACell) {
    struct Case {
        float local;
        int index;
    };
    // The index is the position divided by 16, cut toward zero and wrapped to 64. So -0.5 gives 0,
    // while -16.5 gives -1, which wraps to 63.
    const Case cases[] = {
        {0.0f, 0},     {15.99f, 0},   {16.0f, 1},
        {1023.9f, 63}, {1024.0f, 0},  {-0.5f, 0},
        {-16.5f, 63},  {-1024.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SoundAreaMap::cellIndexOf(c.local), c.index) << c.local;
    // These values do not fit an int, and converting them directly would be undefined. The test
    // asks for some index inside the block, not for a certain one.
    for (float huge : {3.0e38f, -3.0e38f, std::numeric_limits<float>::infinity()}) {
        int i = SoundAreaMap::cellIndexOf(huge);
        EXPECT_TRUE(i >= 0 && i < 64) << huge;
    }

    std::vector<uint8_t> mud = mudFile({{63, 2, 7, 1, 2, 3, 4, 5}, {0, 2, 9, 0, 0, 0, 0, 0}});
    SoundAreaMap cells;
    EXPECT_EQ(cells.cellAt(1023.9f, 40).music(), 0);  // no cells: the shared empty one
    ASSERT_TRUE(cells.loadFrom(mud.data(), mud.size(), "a.mud"));
    // Index 63 comes from x = 1023.9 and row 2 from 40 / 16, so this is the first of the two
    // cells.
    const SoundAreaCell& c = cells.cellAt(1023.9f, 40);
    EXPECT_EQ(c.music(), 7);
    EXPECT_EQ(c.loop(0), 1);
    EXPECT_EQ(c.loop(1), 2);
    EXPECT_EQ(c.ambient(0), 3);
    EXPECT_EQ(c.ambient(2), 5);
    EXPECT_EQ(cells.cellAt(1024.0f, 40).music(), 9);
    EXPECT_EQ(cells.cellAt(-16.5f, 40).music(), 7);

    std::vector<uint8_t> shortMud(SoundAreaMap::FILE_BYTES - 1, 1);
    // A failed load also drops the cells loaded before, so no stale areas remain. A file that is
    // too long is accepted.
    EXPECT_FALSE(cells.loadFrom(shortMud.data(), shortMud.size(), "short.mud"));
    EXPECT_FALSE(cells.hasCells());
    std::vector<uint8_t> longMud(SoundAreaMap::FILE_BYTES + 100, 1);
    EXPECT_TRUE(cells.loadFrom(longMud.data(), longMud.size(), "long.mud"));
}

TEST(SoundTableRecords, FieldsAtTheirOffsetsAndIndexesPastTheTableEmpty) {
    SoundTable t;
    std::vector<uint8_t> file =
        soundTableFile({{255, soundRecord(123456789, {0, 23}, -12.5f, 99.0f, 40.0f)}}, 7);
    ASSERT_TRUE(t.loadFrom(SoundTable::AMBIENT, file.data(), file.size()));
    const SoundTableRecord& r = t.record(SoundTable::AMBIENT, 255);
    EXPECT_EQ(r.soundId, 123456789u);
    EXPECT_TRUE(r.allowsHour(0));
    EXPECT_TRUE(r.allowsHour(23));
    EXPECT_FALSE(r.allowsHour(12));
    EXPECT_FALSE(r.allowsHour(24));
    EXPECT_FLOAT_EQ(r.x, -12.5f);
    EXPECT_FLOAT_EQ(r.z, 99.0f);
    EXPECT_FLOAT_EQ(r.distance, 40.0f);
    // Both indexes lie outside the table, and the lookup answers with an empty record whose sound
    // id is 0.
    EXPECT_EQ(t.record(SoundTable::AMBIENT, 256).soundId, 0u);
    EXPECT_EQ(t.record(SoundTable::AMBIENT, -1).soundId, 0u);
    // Only the ambient table was loaded; the same index in the music table stays empty.
    EXPECT_EQ(t.record(SoundTable::MUSIC, 255).soundId, 0u);
    file.resize(SoundTable::FILE_BYTES - 1);
    EXPECT_FALSE(t.loadFrom(SoundTable::MUSIC, file.data(), file.size()));
}

}  // namespace
