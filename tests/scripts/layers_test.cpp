// scripts/layers, the check that keeps every folder under imbrel/ to the headers of its own tier and
// those below, and every member of a class to the tier of its header: run on small trees written here,
// on copies of this tree with an include or a definition planted, and on this tree as it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the layer script as a child process on a folder tree and checks its exit status and printed
// lines. Two table-driven tests build a tiny tree per case in the fixture's temporary folder, one
// for includes and one for member definitions, each with its own list of known exceptions. Two
// more copy the real sources there and add a single violation. Each run follows the same path:
// files written to disk, runLayerCheck on the root, then the status and text held against the
// expectation. The script always comes from the source tree, so only the judged tree changes.
struct CheckRun {
    // Stays -1 when the shell could not be started or did not exit normally. The cases expect 0 or
    // 1, so such a run cannot pass for a verdict.
    int status = -1;
    std::string output;
};

// The check on `root`, its output and its exit status.
CheckRun runLayerCheck(const fs::path& root) {
    // ZERATH_SOURCE_DIR has to be a string literal, since it is joined to its neighbours at
    // compile time. The quotes keep a path with blanks in one argument, and 2>&1 puts error lines
    // into the same text the tests search.
    const std::string command = "bash '" ZERATH_SOURCE_DIR "/scripts/layers' '" + root.string() + "' 2>&1";
    CheckRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Read to the end before pclose, so a long report cannot leave the script blocked on a full
    // pipe while the test waits for it.
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    // pclose returns a wait status, not the exit code: WEXITSTATUS takes the 1 out of a run that
    // ended with exit 1, and a run killed by a signal becomes -1.
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// Makes missing parent folders and replaces a file already there. The unnamed stream closes at the
// end of its statement, so the text is on disk before the check is started.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class LayerCheckTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time, in one build or
        // several, out of each other's trees.
        root_ = fs::temp_directory_path() / ("zerath_layers_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a folder of this name, whose files would
        // be judged along with the new ones.
        fs::remove_all(root_);
        fs::create_directories(root_ / "imbrel" / "data");
        // copy_file makes no folders, so the tests that copy layers.known need this one in place
        // first.
        fs::create_directories(root_ / "scripts");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

struct PlantCase {
    const char* what;
    const char* file;  // under the tree, written with `text`
    const char* text;
    // One exception per line, the including file and then the header; a line starting with # is a
    // comment.
    const char* known;  // scripts/layers.known
    int status;
    const char* expected;  // a line the output holds; empty: no line naming a file
};

// The headers that go up are made-up names (planted.h), so that a move renaming a real header across
// the tree cannot turn a case that goes up into one that does not.
TEST_F(LayerCheckTree, JudgesEachIncludeByTheTierOfBothFolders) {
    // The number after the file name is the line of the directive: in the first case <string> and
    // a blank line come before it, hence 3. An exception counts for its exact pair only, so an
    // entry for guest.cpp does not excuse chat.cpp, and an entry that matches nothing fails the
    // check by itself.
    const PlantCase cases[] = {
        {"up two tiers", "imbrel/session/chat.cpp",
         "#include <string>\n\n#include \"imbrel/screen/planted.h\"\n", "", 1,
         "imbrel/session/chat.cpp:3: session includes screen (higher tier)\n"},
        {"the lowest folder up", "imbrel/data/mob.h",
         "#pragma once\n#include \"imbrel/character/planted.h\"\n", "", 1,
         "imbrel/data/mob.h:2: data includes character (higher tier)\n"},
        {"spaced directive", "imbrel/effect/glow.cpp", "  #  include \"imbrel/windows/planted.h\"\n", "", 1,
         "imbrel/effect/glow.cpp:1: effect includes windows (higher tier)\n"},
        {"a tool into the program", "imbrel/tools/tool.cpp", "#include \"imbrel/main/program.h\"\n", "", 1,
         "imbrel/tools/tool.cpp:1: tools includes main (higher tier)\n"},
        {"listed", "imbrel/session/chat.cpp", "#include \"imbrel/screen/planted.h\"\n",
         "# still to move\nimbrel/session/chat.cpp imbrel/screen/planted.h\n", 0,
         "layers: 1 upward includes and definitions still listed in scripts/layers.known, 0 new\n"},
        {"listed for another file", "imbrel/session/chat.cpp", "#include \"imbrel/screen/planted.h\"\n",
         "imbrel/session/guest.cpp imbrel/screen/planted.h\n", 1,
         "imbrel/session/chat.cpp:1: session includes screen (higher tier)\n"},
        {"stale entry", "imbrel/session/chat.cpp", "#include \"imbrel/session/chatlinks.h\"\n",
         "imbrel/session/chat.cpp imbrel/screen/planted.h\n", 1,
         "scripts/layers.known: \"imbrel/session/chat.cpp imbrel/screen/planted.h\" no longer occurs"},
        {"one tier: the scene", "imbrel/character/actor.cpp",
         "#include \"imbrel/world/field.h\"\n#include \"imbrel/effect/xeffect.h\"\n", "", 0, ""},
        {"down", "imbrel/windows/bag.cpp",
         "#include \"imbrel/screen/planted.h\"\n#include \"imbrel/data/item.h\"\n", "", 0, ""},
        {"the program over the tools", "imbrel/main/zerath_main.cpp",
         "#include \"imbrel/tools/toolsession.h\"\n", "", 0, ""},
        {"a commented-out include", "imbrel/data/item.cpp", "// #include \"imbrel/screen/planted.h\"\n", "",
         0, ""},
        {"a folder with no tier", "imbrel/sound/area.cpp", "#include \"imbrel/data/item.h\"\n", "", 1,
         "imbrel/sound/area.cpp: imbrel/sound/ has no tier in scripts/layers\n"},
        {"a header in a folder with no tier", "imbrel/data/item.cpp", "#include \"imbrel/sound/area.h\"\n",
         "", 1, "imbrel/data/item.cpp:1: data includes imbrel/sound/, which has no tier in scripts/layers\n"},
    };
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the case before must go: the upward include in chat.cpp would otherwise fail
        // the later cases that expect status 0.
        fs::remove_all(root_ / "imbrel");
        fs::create_directories(root_ / "imbrel" / "data");
        writeFile(root_ / c.file, c.text);
        // Written in every case because the loop does not clear scripts/: an entry left from the
        // case before would be reported as no longer occurring.
        writeFile(root_ / "scripts" / "layers.known", c.known);
        const CheckRun run = runLayerCheck(root_);
        EXPECT_EQ(run.status, c.status) << run.output;
        // Searching for an empty text would succeed on any output, so these cases ask instead that
        // no path under imbrel/ is printed. The summary line names only scripts/layers.known and
        // does not disturb this.
        if (*c.expected) {
            EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output.find("imbrel/"), std::string::npos) << run.output;
        }
    }
}

struct DefinitionCase {
    const char* what;
    const char* file;  // under the tree, written with `text`, beside imbrel/session/links.h
    const char* text;
    // An exception for a definition starts with the word "defines"; the same pair without it
    // excuses an include only.
    const char* known;
    int status;
    const char* expected;  // a line the output holds; empty: no line naming a file
};

// A definition counts by the tier of the header that declares its class, wherever the class is only
// named or forward-declared.
TEST_F(LayerCheckTree, JudgesEachDefinitionByTheTierOfItsClassHeader) {
    // Declares neither title() nor a constructor, though cases below define them: the check goes
    // by the class before the ::, not by whether the header lists the member.
    const char* header =
        "#pragma once\nclass ChatLinks {\npublic:\n    struct Line {};\n    virtual void open() = 0;\n};\n";
    const DefinitionCase cases[] = {
        {"up two tiers", "imbrel/windows/chatwindows.cpp",
         "#include \"imbrel/session/links.h\"\n\nvoid ChatLinks::open() {}\n", "", 1,
         "imbrel/windows/chatwindows.cpp:3: windows defines ChatLinks::open of imbrel/session/links.h "
         "(higher "
         "tier)\n"},
        {"return type on the line before, a forward declaration beside it", "imbrel/screen/chat.cpp",
         "class ChatLinks;\nconst char*\nChatLinks::title(int kind) const {\n", "", 1,
         "imbrel/screen/chat.cpp:3: screen defines ChatLinks::title of imbrel/session/links.h (higher "
         "tier)\n"},
        {"a constructor", "imbrel/main/chat.cpp",
         "ChatLinks::ChatLinks() = default;\nChatLinks::~ChatLinks() {\n", "", 1,
         "imbrel/main/chat.cpp:2: main defines ChatLinks::~ChatLinks of imbrel/session/links.h (higher "
         "tier)\n"},
        {"its own tier", "imbrel/session/links.cpp", "void ChatLinks::open() {}\n", "", 0, ""},
        {"a call in a body", "imbrel/windows/chatwindows.cpp",
         "void open() {\n    ChatLinks::current().open();\n}\n", "", 0, ""},
        {"a call at namespace scope", "imbrel/windows/chatwindows.cpp",
         "ChatLinks& links = ChatLinks::current();\n", "", 0, ""},
        {"a nested type in the return type of a class of the tier", "imbrel/windows/chatwindows.cpp",
         "std::vector<ChatLinks::Line> ChatPanel::lines() const {\n", "", 0, ""},
        {"listed", "imbrel/windows/chatwindows.cpp", "void ChatLinks::open() {}\n",
         "defines imbrel/windows/chatwindows.cpp imbrel/session/links.h\n", 0,
         "layers: 1 upward includes and definitions still listed in scripts/layers.known, 0 new\n"},
        {"listed as an include only", "imbrel/windows/chatwindows.cpp", "void ChatLinks::open() {}\n",
         "imbrel/windows/chatwindows.cpp imbrel/session/links.h\n", 1,
         "imbrel/windows/chatwindows.cpp:1: windows defines ChatLinks::open"},
        {"stale entry", "imbrel/session/links.cpp", "void ChatLinks::open() {}\n",
         "defines imbrel/windows/chatwindows.cpp imbrel/session/links.h\n", 1,
         "scripts/layers.known: \"defines imbrel/windows/chatwindows.cpp imbrel/session/links.h\" no longer "
         "occurs"},
        {"a malformed entry", "imbrel/session/links.cpp", "void ChatLinks::open() {}\n",
         "defined imbrel/windows/chatwindows.cpp imbrel/session/links.h\n", 1,
         "scripts/layers.known: \"defined imbrel/windows/chatwindows.cpp imbrel/session/links.h\" is "
         "neither"},
    };
    for (const DefinitionCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "imbrel");
        // Written anew each round because the line above removed it; without it no header declares
        // ChatLinks, and its definitions have no tier to be judged by.
        writeFile(root_ / "imbrel" / "session" / "links.h", header);
        writeFile(root_ / c.file, c.text);
        writeFile(root_ / "scripts" / "layers.known", c.known);
        const CheckRun run = runLayerCheck(root_);
        EXPECT_EQ(run.status, c.status) << run.output;
        if (*c.expected) {
            EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output.find("imbrel/"), std::string::npos) << run.output;
        }
    }
}

// This tree passes, and a copy of it with one include planted fails naming that file and line only,
// not the includes the list still holds.
TEST_F(LayerCheckTree, ThisTreePassesAndACopyWithAPlantedIncludeFails) {
    const CheckRun clean = runLayerCheck(ZERATH_SOURCE_DIR);
    EXPECT_EQ(clean.status, 0) << clean.output;
    // Only the end of the summary is compared, so the number of exceptions still listed may change
    // without touching this test.
    EXPECT_NE(clean.output.find(", 0 new\n"), std::string::npos) << clean.output;

    fs::remove_all(root_ / "imbrel");
    fs::copy(fs::path(ZERATH_SOURCE_DIR) / "imbrel", root_ / "imbrel", fs::copy_options::recursive);
    // The list has to come along with the sources, or the upward includes and definitions it
    // excuses would count as new and spoil the count of 1 below.
    fs::copy_file(fs::path(ZERATH_SOURCE_DIR) / "scripts" / "layers.known",
                  root_ / "scripts" / "layers.known", fs::copy_options::overwrite_existing);
    const fs::path planted = root_ / "imbrel" / "data" / "item.cpp";
    // Opening for append would create a missing file, and the include would then stand alone in a
    // new file instead of following real code.
    ASSERT_TRUE(fs::exists(planted));
    // The include lands on the line after the last: with 120 lines counted, the report must say
    // 121. This relies on item.cpp ending in a newline, as the text would otherwise continue its
    // last line.
    size_t lines = 0;
    {
        std::ifstream in(planted);
        for (std::string line; std::getline(in, line);) ++lines;
    }
    std::ofstream(planted, std::ios::app) << "#include \"imbrel/session/planted.h\"\n";

    const CheckRun run = runLayerCheck(root_);
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string expected =
        "imbrel/data/item.cpp:" + std::to_string(lines + 1) + ": data includes session (higher tier)\n";
    // Position 0 means the planted line opens the report, so nothing about the listed exceptions
    // is printed ahead of it; the count of 1 new then rules out a second finding after it.
    EXPECT_EQ(run.output.find(expected), 0u) << run.output;
    EXPECT_NE(run.output.find(", 1 new\n"), std::string::npos) << run.output;
}

// A copy of this tree with a member of the in-game screen defined among the windows fails naming it.
TEST_F(LayerCheckTree, ACopyWithAPlantedDefinitionFails) {
    fs::remove_all(root_ / "imbrel");
    fs::copy(fs::path(ZERATH_SOURCE_DIR) / "imbrel", root_ / "imbrel", fs::copy_options::recursive);
    fs::copy_file(fs::path(ZERATH_SOURCE_DIR) / "scripts" / "layers.known",
                  root_ / "scripts" / "layers.known", fs::copy_options::overwrite_existing);
    // The check finds the class through this header, so a header that was moved or renamed stops
    // the test here and not with a puzzling mismatch below.
    ASSERT_TRUE(fs::exists(root_ / "imbrel" / "screen" / "mainwindow.h"));
    writeFile(root_ / "imbrel" / "windows" / "planted.cpp",
              "#include \"imbrel/screen/mainwindow.h\"\n\nvoid MainWindow::planted() {}\n");

    const CheckRun run = runLayerCheck(root_);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("imbrel/windows/planted.cpp:3: windows defines MainWindow::planted of "
                              "imbrel/screen/mainwindow.h (higher tier)\n"),
              0u)
        << run.output;
    EXPECT_NE(run.output.find(", 1 new\n"), std::string::npos) << run.output;
}

}  // namespace
