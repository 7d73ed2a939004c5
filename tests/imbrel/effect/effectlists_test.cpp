// The joint, trail and map-effect list readers over literal files: keys and fields as the game uses
// them, the lines they refuse, counts that lie, and the daily windows of map effects.
#include "imbrel/effect/effectlists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovask/terrorlog.h"

namespace {

using namespace EffectLists;

// The readers report refused lines and wrong counts through the debug trace, so the fixture
// captures it for the length of each test.
class EffectListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { trace.push_back(line); });
    }
    // The capture holds a pointer to this fixture and must not outlive it.
    void TearDown() override { Tovask::setDebugTraceCapture(nullptr); }
    // The pointer is good only while the string lives, and the length is passed separately, so the
    // readers get the end of the data from size().
    static const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
    bool traced(const std::string& text) const {
        for (const std::string& l : trace)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> trace;
};

TEST_F(EffectListsTest, MonsterJointKeysComeFromTheKindsBase) {
    // Kinds -1, 0, 1, 2 take the bases 0, 0, 40, 200; kind 3 names none and -2 wraps to byte 255.
    const std::string file =
        "6\n-1\t5\t100\t1\t1.5\t1\n0\t7\t101\t2\t1\t0\n1\t3\t102\t3\t2\t7\n2\t1\t103\t4\t1\t0\n"
        "3\t0\t104\t5\t1\t0\n-2\t0\t105\t6\t1\t0\n";
    const std::vector<MobJointLine> lines = parseMobJoints(bytesOf(file), file.size(), "mob");
    // ASSERT rather than EXPECT, because the loops and indexes below would run past a shorter
    // vector.
    ASSERT_EQ(lines.size(), 4u);
    // The key is the kind's base plus the index: 0 + 5, 0 + 7, 40 + 3 and 200 + 1.
    const int32_t species[] = {5, 7, 43, 201};
    // Template and joint can be worked out from i only because the two refused lines stand last in
    // the file.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].speciesId, species[i]) << i;
        EXPECT_EQ(lines[i].templateId, static_cast<int32_t>(100 + i));
        EXPECT_EQ(lines[i].jointIndex, static_cast<int32_t>(i + 1));
    }
    EXPECT_FLOAT_EQ(lines[0].scale, 1.5f);
    EXPECT_TRUE(lines[0].followRotation);
    EXPECT_FALSE(lines[1].followRotation);
    EXPECT_TRUE(lines[2].followRotation) << "any non-zero value follows";
    EXPECT_TRUE(traced("mob: line 5: kind 3 has no species base, skipped"));
    EXPECT_TRUE(traced("mob: line 6: kind -2 has no species base, skipped"));
}

TEST_F(EffectListsTest, ItemJointLinesKeepTheirFieldsInFileOrder) {
    // The first line is split by spaces, the second by tabs and without a line end; both must read
    // alike. They share one item id, and neither replaces the other.
    const std::string file = "2\n700001 380003000 1 0 1.25 1\n700001\t380003001\t0\t17\t0.5\t0";
    const std::vector<ItemJointLine> lines = parseItemJoints(bytesOf(file), file.size(), "item");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].itemId, 700001);
    EXPECT_EQ(lines[0].hand, 1);
    EXPECT_FLOAT_EQ(lines[0].scale, 1.25f);
    EXPECT_TRUE(lines[0].followRotation);
    EXPECT_EQ(lines[1].templateId, 380003001);
    EXPECT_EQ(lines[1].jointIndex, 17);
    EXPECT_FALSE(lines[1].followRotation);
}

TEST_F(EffectListsTest, CountsThatLieReadWhatIsThere) {
    // The field kept is the number of entries expected back, and logged is a piece of the trace
    // line that must appear with them.
    struct Case {
        const char* name;
        std::string file;
        size_t kept;
        const char* logged;
    };
    // Three well-formed lines put behind different counts, so that in those cases the count alone
    // decides the outcome.
    const std::string three = "1\t0\t100\t1\t1\t0\n1\t1\t101\t1\t1\t0\n1\t2\t102\t1\t1\t0\n";
    const std::vector<Case> cases = {
        {"a million over three lines", "1000000\n" + three, 3, "count 1000000 but 3 lines read"},
        {"negative", "-4\n" + three, 0, "negative count -4"},
        {"no count", "", 0, "no count"},
        {"a word where a number goes", "3\n1\t0\t100\t1\t1\t0\n1\tx\t101\t1\t1\t0\n", 1,
         "count 3 but 1 lines read"},
        {"a line cut short", "2\n1\t0\t100\t1\t1\t0\n1\t1\t101", 1, "count 2 but 1 lines read"},
        {"an index past 32 bits", "1\n1\t99999999999\t100\t1\t1\t0\n", 0, "count 1 but 0 lines read"},
    };
    for (const Case& c : cases) {
        // Without this, a message left by an earlier case could satisfy the check for this one.
        trace.clear();
        const std::vector<MobJointLine> lines = parseMobJoints(bytesOf(c.file), c.file.size(), "mob");
        EXPECT_EQ(lines.size(), c.kept) << c.name;
        // The lines there decide the work and the room taken, never the count claimed: the log names
        // the line the reading stopped at, and no room was made for a million entries.
        EXPECT_LT(lines.capacity(), 1000u) << c.name;
        EXPECT_TRUE(traced(c.logged)) << c.name;
    }
    // Every reader shares the count rules.
    const std::string lying = "1000000\n1\t1\t0\t1\t0\t1\t0\tglow.tga\n";
    EXPECT_EQ(parseTrails(bytesOf(lying), lying.size(), "trail", false).size(), 1u);
    EXPECT_EQ(parseMapEffects(bytesOf(lying), lying.size(), "map").size(), 1u)
        << "seven numbers, then the texture name ends the list";
    // An item takes six numbers, so the 0 and the texture name left over cannot make a second one.
    EXPECT_EQ(parseItemJoints(bytesOf(lying), lying.size(), "item").size(), 1u);
}

TEST_F(EffectListsTest, TrailTextureIsTheRestOfTheLineWithoutBlanksOrLineEnd) {
    // The four lines end differently: mixed blanks before a name and a carriage return after it,
    // single spaces, a lone tab, and nothing at all. The blank inside "glow blade.tga" belongs to
    // the name and stays. On the third line the reader must stop at the line end, or 700004 would
    // be taken as its texture name.
    const std::string file =
        "4\n700001\t3\t0\t40.5\t-1\t3\t1\t \tglow blade.tga\r\n700002 1 0 1 0 1 0 spark.tga\n"
        "700003\t120\t0\t1\t0\t2\t0\t\n700004\t1\t0\t1\t0\t2\t0";
    const std::vector<TrailLine> lines = parseTrails(bytesOf(file), file.size(), "trail", false);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].key, 700001);
    EXPECT_EQ(lines[0].segments, 3);
    EXPECT_FLOAT_EQ(lines[0].tipOffset.y, 40.5f);
    EXPECT_FLOAT_EQ(lines[0].tipOffset.z, -1.0f);
    EXPECT_EQ(lines[0].hand, 3);
    EXPECT_EQ(lines[0].colorOp, 1);
    EXPECT_EQ(lines[0].textureName, "glow blade.tga");
    EXPECT_EQ(lines[1].textureName, "spark.tga");
    EXPECT_EQ(lines[2].textureName, "") << "no name: the trail binds the default texture";
    EXPECT_EQ(lines[3].textureName, "") << "the last line without its end";
}

TEST_F(EffectListsTest, MonsterTrailKeysCountFromTheFirstKindOneSpecies) {
    const std::string file =
        "5\n0\t1\t0\t1\t0\t17\t0\ta.tga\n129\t1\t0\t1\t0\t5\t0\tb.tga\n130\t1\t0\t1\t0\t5\t0\tc.tga\n"
        "-1\t1\t0\t1\t0\t5\t0\td.tga\n7\t2\t0\t1\t0\t9\t1\te.tga\n";
    const std::vector<TrailLine> lines = parseTrails(bytesOf(file), file.size(), "mobtrail", true);
    // The last argument selects the monster rules. With false a key is kept as written, such as
    // 700001 in the test before; with true it must lie in 0 to 129 and 40 is added, so 0 gives 40,
    // 7 gives 47 and 129 gives 169.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].key, 40);
    EXPECT_EQ(lines[0].hand, 17) << "a monster's hand field is its joint";
    EXPECT_EQ(lines[1].key, 169);
    EXPECT_EQ(lines[2].key, 47);
    // This is the fifth line of the file: the two refused lines before it were passed over whole,
    // texture names included.
    EXPECT_EQ(lines[2].textureName, "e.tga");
    EXPECT_TRUE(traced("mobtrail: line 3: key 130 outside 0-129, skipped"));
    EXPECT_TRUE(traced("mobtrail: line 4: key -1 outside 0-129, skipped"));
}

TEST_F(EffectListsTest, MapEffectsWithoutAComputableWindowAreSkipped) {
    const std::string file =
        "6\n380003000\t10\t2\t-20.5\t1.5\t22\t4\nnan-start\n"
        "1\t0\t0\t0\t1\tnan\t1\n2\t0\t0\t0\t1\t6\tinf\n3\t0\t0\t0\t1\t40000000\t1\n"
        "4\t0\t0\t0\t1\t-40000000\t1\n5\t0\t0\t0\t1\t0\t0\n";
    std::vector<MapEffectLine> lines = parseMapEffects(bytesOf(file), file.size(), "map");
    // The second line's word ends the list: only the first is read.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].templateId, 380003000);
    EXPECT_FLOAT_EQ(lines[0].position.z, -20.5f);
    EXPECT_FLOAT_EQ(lines[0].scale, 1.5f);
    EXPECT_FLOAT_EQ(lines[0].startHour, 22.0f);
    EXPECT_FLOAT_EQ(lines[0].durationHours, 4.0f);

    const std::string skipped =
        "5\n1\t0\t0\t0\t1\tnan\t1\n2\t0\t0\t0\t1\t6\tinf\n3\t0\t0\t0\t1\t40000000\t1\n"
        "4\t0\t0\t0\t1\t-40000000\t1\n5\t0\t0\t0\t1\t0\t0\n";
    trace.clear();
    lines = parseMapEffects(bytesOf(skipped), skipped.size(), "map");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].templateId, 5);
    for (int line : {1, 2, 3, 4})
        EXPECT_TRUE(traced("map: line " + std::to_string(line) + ": start")) << line;
}

TEST(MapEffectWindow, ShownHoursAroundTheDay) {
    struct Case {
        float start, duration;
        uint32_t hour, minute;
        bool shown;
    };
    // The end of a window is excluded and wraps at 24 hours: 22 + 4 = 26 becomes 2:00, so 1:59 is
    // still shown and 2:00 is not. A negative start counts as below half an hour, which makes -3
    // with a duration of 0.2 an all-day effect.
    const Case cases[] = {
        // All day: both below half an hour.
        {0, 0, 0, 0, true},
        {0.4f, 0.3f, 12, 0, true},
        {-3, 0.2f, 23, 59, true},
        // Past midnight: 22:00 to 01:59.
        {22, 4, 21, 59, false},
        {22, 4, 22, 0, true},
        {22, 4, 23, 59, true},
        {22, 4, 0, 0, true},
        {22, 4, 1, 59, true},
        {22, 4, 2, 0, false},
        // Daytime: 06:00 up to 17:59.
        {6, 12, 5, 59, false},
        {6, 12, 6, 0, true},
        {6, 12, 17, 59, true},
        {6, 12, 18, 0, false},
        // A start below half an hour with a real duration is a window from midnight.
        {0, 1, 0, 59, true},
        {0, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh line for each case, with only the two window fields filled in.
        MapEffectLine l;
        l.startHour = c.start;
        l.durationHours = c.duration;
        EXPECT_EQ(mapEffectShownAt(l, c.hour, c.minute), c.shown)
            << c.start << "+" << c.duration << " at " << c.hour << ":" << c.minute;
    }
}

}  // namespace
