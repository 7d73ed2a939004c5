// The local test's map list against broken files (each missing key with its own line, where it goes),
// the entries kept after a failure, and the player's way onto a map through a recording world.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/session/testlocal.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vscript.h"

namespace {

// Writes each call that changes the world as one line of text into calls, so a single comparison
// checks which calls came, their arguments and their order. mapAccepted and actorMade are set by a
// test to choose the answers.
class RecordingLocalWorld : public LocalTestWorld {
public:
    bool setMapAndTime(int mapId, uint32_t day, uint32_t second, uint32_t speed) override {
        // Recorded before the answer is given, so a refused map still shows up in calls.
        calls.push_back("map " + std::to_string(mapId) + " " + std::to_string(day) + " " +
                        std::to_string(second) + " " + std::to_string(speed));
        return mapAccepted;
    }
    bool createPlayer(const CharInfo& record) override {
        calls.push_back("player " + std::string(record.name()));
        made = record;
        // From here hasPlayer() answers with the outcome of the creation, which is why a map
        // entered right after a successful one also places the player.
        player = actorMade;
        return actorMade;
    }
    bool hasPlayer() const override { return player; }
    void placePlayer(float x, float z, int mapId) override {
        // A stream prints 512.5 and -96 in short form, where std::to_string would give 512.500000
        // and -96.000000 and the expected lines would not match.
        std::ostringstream out;
        out << "place " << x << " " << z << " on " << mapId;
        calls.push_back(out.str());
    }

    std::vector<std::string> calls;
    bool mapAccepted = true;
    bool actorMade = true;
    bool player = false;
    // A copy of the record, so that its fields can be checked after createPlayer() has returned.
    CharInfo made;
};

// The error log (only written when the file exists) and the debug trace, both captured.
class TestLocalDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zerath_testlocal_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ + "/error.log").flush();
        Tovask::setErrorLogPath(dir_ + "/error.log");
        // Lines are joined as they come with nothing put between them: the newlines in the
        // expected texts are part of the traced lines. The lambda holds this, so it must be taken
        // out before the fixture is destroyed.
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { trace_ += line; });
    }
    // The log path, the trace capture and the PlayerData instance are shared by the whole process.
    // Without this, later tests would log into a deleted folder, call into a destroyed fixture or
    // find the player data that createPlayer() filled in.
    void TearDown() override {
        Tovask::setDebugTraceCapture(nullptr);
        Tovask::setErrorLogPath("error.log");
        std::filesystem::remove_all(dir_);
        PlayerData::instance().reset();
    }
    // Reads the file afresh at each call, so it holds whatever has been logged since the file was
    // last emptied.
    std::string errorLog() const {
        std::ifstream in(dir_ + "/error.log");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Both text and script live until load() has returned. The opening is checked with EXPECT
    // because gtest's ASSERT macros need a function returning void.
    static bool loadText(TestLocalData& data, const std::string& text) {
        Vantrel::ConfigScriptFile script;
        EXPECT_TRUE(script.openMemory(text.data(), static_cast<uint32_t>(text.size())));
        return data.load(script);
    }

    std::string dir_;
    std::string trace_;
};

// Announces two entries, so HEAD needs two whole blocks after it to load. HEAD and FIRST end their
// lines in CRLF and SECOND in LF, and LOCATION comes with and without a space after the comma: the
// good file covers these forms together.
const std::string HEAD = "# maps for the local test\r\nMAP_START_ID 1\r\nMAP_LOCAL_COUNT 2\r\n";
const std::string FIRST =
    "{\r\nMAP_ID 1\r\nMAP_DAY 3\r\nMAP_SEC 43200\r\nMAP_SPEED 16\r\nLOCATION 512.5, -96\r\n}\r\n";
const std::string SECOND = "{\nMAP_ID 0\nMAP_DAY 0\nMAP_SEC 0\nMAP_SPEED 48\nLOCATION 520,-9650\n}\n";

TEST_F(TestLocalDataTest, AGoodFileListsEveryEntry) {
    TestLocalData data;
    ASSERT_TRUE(loadText(data, HEAD + FIRST + SECOND));
    EXPECT_EQ(data.startMapId(), 1);
    ASSERT_EQ(data.entries().size(), 2u);
    const TestLocalData::Entry& a = data.entries()[0];
    EXPECT_EQ(a.mapId, 1);
    EXPECT_EQ(a.day, 3);
    EXPECT_EQ(a.second, 43200);
    EXPECT_EQ(a.speed, 16);
    EXPECT_FLOAT_EQ(a.x, 512.5f);
    EXPECT_FLOAT_EQ(a.z, -96.0f);
    EXPECT_EQ(data.entries()[1].speed, 48);
    EXPECT_FLOAT_EQ(data.entries()[1].z, -9650.0f);
    EXPECT_EQ(errorLog(), "");
    EXPECT_EQ(trace_, "");
}

// Each row breaks the file in one place: the line it leaves in the error log or the trace, and the
// entries read whole before it.
TEST_F(TestLocalDataTest, EachBrokenFileFailsWithItsLineAndKeepsTheWholeEntries) {
    // Cuts from the first place the key is found through the end of that line, so without(second,
    // "MAP_ID") starts "{\nMAP_DAY 0". The key must be in the text, or erase throws
    // std::out_of_range.
    auto without = [](std::string text, const std::string& line) {
        const size_t at = text.find(line);
        text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    };
    const std::string second = "{\nMAP_ID 0\nMAP_DAY 0\nMAP_SEC 0\nMAP_SPEED 48\nLOCATION 520,-9650\n}\n";
    struct Case {
        const char* what;
        std::string text;
        std::string errorLine;  // in error.log
        std::string traceLine;  // in the debug trace
        size_t entries;
    };
    // The entry count shows where reading stopped: 0 when the head or the first block is broken, 1
    // when the first block was whole and the second is not. The last row counts two entries but
    // has one, which fails without a line in either place.
    const Case cases[] = {
        {"no start map", without(HEAD, "MAP_START_ID") + FIRST, "MAP_START_ID data load error\n", "", 0},
        {"no count", without(HEAD, "MAP_LOCAL_COUNT") + FIRST, "", "MAP_LOCAL_COUNT data load error\n", 0},
        {"a count of 5000", "MAP_START_ID 1\nMAP_LOCAL_COUNT 5000\n" + FIRST, "",
         "MAP_LOCAL_COUNT data load error\n", 0},
        {"a negative count", "MAP_START_ID 1\nMAP_LOCAL_COUNT -1\n" + FIRST, "",
         "MAP_LOCAL_COUNT data load error\n", 0},
        {"no MAP_ID", HEAD + FIRST + without(second, "MAP_ID"), "testlocal data load error\n", "", 1},
        {"no MAP_DAY", HEAD + FIRST + without(second, "MAP_DAY"), "MAP_DAY data load error\n", "", 1},
        {"no MAP_SEC", HEAD + FIRST + without(second, "MAP_SEC"), "MAP_SEC data load error\n", "", 1},
        {"no MAP_SPEED", HEAD + FIRST + without(second, "MAP_SPEED"), "MAP_SPEED data load error\n", "", 1},
        {"no LOCATION", HEAD + without(FIRST, "LOCATION"), "LOCATION data load error\n", "", 0},
        {"fewer entries than counted", HEAD + FIRST, "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and the trace both build up over the rows, so a line left by an earlier row
        // could satisfy this one. Truncating empties the log but keeps the file there to be
        // written to.
        std::ofstream(dir_ + "/error.log", std::ios::trunc).flush();
        trace_.clear();
        TestLocalData data;
        EXPECT_FALSE(loadText(data, c.text));
        // An empty errorLine is found in any text, so for those rows it is the next check that
        // proves nothing was logged.
        EXPECT_NE(errorLog().find(c.errorLine), std::string::npos) << errorLog();
        EXPECT_EQ(errorLog().empty(), c.errorLine.empty()) << errorLog();
        EXPECT_EQ(trace_, c.traceLine);
        EXPECT_EQ(data.entries().size(), c.entries);
    }
}

TEST_F(TestLocalDataTest, AFileMissingFromTheArchiveIsTraced) {
    TestLocalData data;
    EXPECT_FALSE(data.load());
    EXPECT_EQ(trace_, "testlocal data file error\n");
    EXPECT_TRUE(data.entries().empty());
}

TEST_F(TestLocalDataTest, EnteringAMapSearchesOnlyTheEntriesReadWhole) {
    RecordingLocalWorld world;
    TestLocalData data(&world);
    // Nothing is loaded yet, which has its own message, different from the one for a map that is
    // not among the loaded entries.
    EXPECT_FALSE(data.enterMap(1));
    EXPECT_NE(errorLog().find("init local map data error\n"), std::string::npos);

    // The second entry (map 0) lost its MAP_SEC: only map 1 can be entered.
    EXPECT_FALSE(loadText(data, HEAD + FIRST + "{\nMAP_ID 0\nMAP_DAY 0\nMAP_SPEED 48\n"));
    // Drops what the failed load has just logged, so the search below sees only what enterMap()
    // writes.
    std::ofstream(dir_ + "/error.log", std::ios::trunc).flush();
    EXPECT_FALSE(data.enterMap(0));
    EXPECT_NE(errorLog().find("init local map_local_now data error\n"), std::string::npos);
    EXPECT_TRUE(world.calls.empty());

    // Without a player only the map and clock change; with one it is placed on the entry's start.
    EXPECT_TRUE(data.enterMap(1));
    world.player = true;
    EXPECT_TRUE(data.enterMap(1));
    // The first call gave one line and the second two, the map being set before the player is
    // placed.
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"map 1 3 43200 16", "map 1 3 43200 16", "place 512.5 -96 on 1"}));
    ASSERT_NE(data.current(), nullptr);
    EXPECT_EQ(data.current()->mapId, 1);

    // A map or time the map setting refuses places nobody.
    world.calls.clear();
    // The player is still there, so the missing "place" line comes from the refusal alone.
    world.mapAccepted = false;
    EXPECT_FALSE(data.enterMap(1));
    EXPECT_EQ(world.calls, (std::vector<std::string>{"map 1 3 43200 16"}));
}

// The map entered is the one MAP_START_ID names, 1 here, and the player is created before it, so
// that there is somebody to place.
TEST_F(TestLocalDataTest, CreatingThePlayerMakesWibboThenEntersTheStartMap) {
    RecordingLocalWorld world;
    TestLocalData data(&world);
    ASSERT_TRUE(loadText(data, HEAD + FIRST + SECOND));
    EXPECT_TRUE(data.createPlayer());
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"player wibbo", "map 1 3 43200 16", "place 512.5 -96 on 1"}));
    // The actor's record: the name and the four values; the player data's copy: the four values only.
    for (const CharInfo* record : {&world.made, &PlayerData::instance().info}) {
        EXPECT_EQ(record->gender(), 1);
        EXPECT_EQ(record->appearance1(), 1);
        EXPECT_EQ(record->appearance2(), 1);
        EXPECT_EQ(record->characterClass(), 1);
        EXPECT_EQ(record->level(), 0);
    }
    EXPECT_EQ(PlayerData::instance().info.name(), "");

    // No actor for the record: one error-log line and no map entered.
    world.calls.clear();
    world.actorMade = false;
    world.player = false;
    EXPECT_FALSE(data.createPlayer());
    // The list stops at the creation: a failed one returns before the start map is set.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"player wibbo"}));
    EXPECT_NE(errorLog().find("testlocal no actor for the default player\n"), std::string::npos);
}

// takeLocalTestOption() changes the list it is given: it removes the option and a map number right
// behind it, and leaves the other words in their order.
TEST(LocalTestOption, IsTakenOffTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool on;
        std::optional<int> mapId;
        std::vector<std::string> rest;
    };
    // The next word is taken as the map only if all of it is a number that fits an int: "-3" is,
    // while "1x" and 99999999999 (above 2147483647) stay in the list and the option is on without
    // a map. The option's own word must match exactly, so "--local-tests" is left alone.
    const Case cases[] = {
        {{}, false, std::nullopt, {}},
        {{"windowed"}, false, std::nullopt, {"windowed"}},
        {{"--local-test"}, true, std::nullopt, {}},
        {{"--local-test", "1"}, true, 1, {}},
        {{"windowed", "--local-test", "12"}, true, 12, {"windowed"}},
        {{"--local-test", "windowed"}, true, std::nullopt, {"windowed"}},
        {{"--local-test", "-3"}, true, -3, {}},
        {{"--local-test", "1x"}, true, std::nullopt, {"1x"}},
        {{"--local-test", "99999999999"}, true, std::nullopt, {"99999999999"}},
        {{"--local-tests"}, false, std::nullopt, {"--local-tests"}},
    };
    for (const Case& c : cases) {
        // A copy, since the rows are const and the call edits its argument.
        std::vector<std::string> args = c.args;
        const LocalTestOption option = takeLocalTestOption(args);
        EXPECT_EQ(option.on, c.on);
        EXPECT_EQ(option.mapId, c.mapId);
        EXPECT_EQ(args, c.rest);
    }
}

}  // namespace
