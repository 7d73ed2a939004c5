// The settings store in a temporary folder: round trips, case-insensitive paths and names, the
// bounds of text values, atomic rewrites and damaged files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/registry.h"
#include "tovask/tlog.h"

namespace {

using Platform::Registry;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerath_registry_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = dir_ + "/cfg/zerath/settings.reg";
        reg.setPath(file_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string fileText() {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
        std::ofstream(file_, std::ios::binary) << text;
    }

    Registry reg;
    std::string dir_;
    std::string file_;
};

TEST_F(RegistryTest, RoundTripThroughTheFile) {
    const std::string key = "software\\Quorvane\\option";
    EXPECT_FALSE(reg.keyExists(key));
    uint32_t v = 7;
    EXPECT_FALSE(reg.readDword(key, "width", v));
    EXPECT_EQ(v, 7u);
    std::string s = "old";
    EXPECT_FALSE(reg.readString(key, "id", s));

    ASSERT_TRUE(reg.writeDword(key, "width", 1280));
    ASSERT_TRUE(reg.writeDword(key, "big", 0xFFFFFFFFu));
    // CP949 bytes, quotes, backslashes and control bytes survive.
    const std::string text = "\xB0\xA1\"quote\\back\tslash=";
    ASSERT_TRUE(reg.writeString(key, "id", text));
    EXPECT_TRUE(reg.keyExists(key));

    // A fresh store on the same file sees everything.
    Registry again;
    again.setPath(file_);
    EXPECT_TRUE(again.readDword(key, "width", v));
    EXPECT_EQ(v, 1280u);
    EXPECT_TRUE(again.readDword(key, "big", v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_TRUE(again.readString(key, "id", s));
    EXPECT_EQ(s, text);
    EXPECT_EQ(again.valueType(key, "id"), Registry::STRING_VALUE);
    EXPECT_EQ(again.valueType(key, "width"), Registry::DWORD_VALUE);

    // Overwrite changes type and value; delete removes.
    ASSERT_TRUE(reg.writeString(key, "width", "wide"));
    EXPECT_EQ(reg.valueType(key, "width"), Registry::STRING_VALUE);
    EXPECT_TRUE(reg.deleteValue(key, "width"));
    EXPECT_EQ(reg.valueType(key, "width"), Registry::NONE);
    EXPECT_FALSE(reg.deleteValue(key, "width"));
}

TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreCase) {
    ASSERT_TRUE(reg.writeDword("Software\\Quorvane\\Option", "Width", 800));
    uint32_t v = 0;
    EXPECT_TRUE(reg.readDword("SOFTWARE\\quorvane\\OPTION", "wIdTh", v));
    EXPECT_EQ(v, 800u);
    EXPECT_TRUE(reg.readDword("\\software\\quorvane\\option\\", "width", v));  // outer backslashes
    ASSERT_TRUE(reg.writeDword("software\\QUORVANE\\option", "WIDTH", 1024));
    EXPECT_TRUE(reg.readDword("Software\\Quorvane\\Option", "width", v));
    EXPECT_EQ(v, 1024u);
    // One key, one value: the spelling of the first write is kept.
    const std::string text = fileText();
    EXPECT_NE(text.find("[Software\\Quorvane\\Option]"), std::string::npos) << text;
    EXPECT_EQ(text.find("QUORVANE"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Width\"=dword:00000400"), std::string::npos) << text;
    EXPECT_FALSE(reg.readDword("Software\\Quorvane", "width", v));  // parent key holds no value
}

TEST_F(RegistryTest, TextValuesAreBoundedAt254Bytes) {
    const std::string key = "software\\Quorvane\\option";
    const std::string fits(254, 'x');
    ASSERT_TRUE(reg.writeString(key, "long", fits));
    std::string s;
    ASSERT_TRUE(reg.readString(key, "long", s));
    EXPECT_EQ(s, fits);

    // A longer write is refused and changes nothing.
    const std::string before = fileText();
    EXPECT_FALSE(reg.writeString(key, "long", std::string(255, 'y')));
    EXPECT_FALSE(reg.writeString(key, "other", std::string(4000, 'y')));
    EXPECT_EQ(fileText(), before);

    // A longer value in the file (written by hand) reads cut at 254 bytes.
    writeFile("[software\\Quorvane\\option]\n\"long\"=\"" + std::string(300, 'z') + "\"\n");
    ASSERT_TRUE(reg.readString(key, "long", s));
    EXPECT_EQ(s, std::string(254, 'z'));
}

TEST_F(RegistryTest, DwordReadOfATextValueTakesFourBytesAtMost) {
    const std::string key = "k";
    ASSERT_TRUE(reg.writeString(key, "short", "ab"));
    ASSERT_TRUE(reg.writeString(key, "long", "abcd"));
    uint32_t v = 99;
    EXPECT_TRUE(reg.readDword(key, "short", v));
    EXPECT_EQ(v, 0x6261u);
    v = 99;
    EXPECT_FALSE(reg.readDword(key, "long", v));
    EXPECT_EQ(v, 99u);
}

// Every write replaces the file whole through a temporary file; nothing else stays in the folder.
TEST_F(RegistryTest, WritesReplaceTheFileAtomically) {
    ASSERT_TRUE(reg.writeDword("a", "x", 1));
    const auto inode1 = std::filesystem::status(file_).permissions();
    (void)inode1;
    struct stat st1 {};
    ASSERT_EQ(stat(file_.c_str(), &st1), 0);
    ASSERT_TRUE(reg.writeDword("a", "y", 2));
    struct stat st2 {};
    ASSERT_EQ(stat(file_.c_str(), &st2), 0);
    EXPECT_NE(st1.st_ino, st2.st_ino);  // a new file was renamed over the old one
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file_).parent_path())) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "settings.reg");
    }
    EXPECT_EQ(entries, 1);

    // An unwritable place: the write fails and says so.
    reg.setPath("/proc/zerath-cannot/settings.reg");
    EXPECT_FALSE(reg.writeDword("a", "x", 1));
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheRestIsRead) {
    writeFile(
        "; comment\n"
        "\"orphan\"=dword:00000001\n"
        "[good]\n"
        "\"a\"=dword:0000000A\n"
        "\"b\"=dword:XYZ\n"
        "\"c\"=dword:123456789\n"
        "\"d\"=\"unterminated\n"
        "\"e\"=\"bad \\q escape\"\n"
        "\"f\"=\"bad \\x4\"\n"
        "garbage line\n"
        "[broken\n"
        "\"g\"=\"ok\"\r\n");
    uint32_t v = 0;
    std::string s;
    EXPECT_TRUE(reg.readDword("good", "a", v));
    EXPECT_EQ(v, 10u);
    for (const char* name : {"b", "c", "d", "e", "f", "orphan"})
        EXPECT_EQ(reg.valueType("good", name), Registry::NONE) << name;
    // After a broken key line the values have no key and are dropped.
    EXPECT_EQ(reg.valueType("good", "g"), Registry::NONE);
    EXPECT_FALSE(reg.keyExists("broken"));
    // Writing keeps what was read well.
    ASSERT_TRUE(reg.writeDword("good", "h", 1));
    EXPECT_TRUE(reg.readDword("good", "a", v));
}

// Lines the store cannot read are someone's settings too: every save writes them back unchanged, each
// once, and the values around them stay readable.
TEST_F(RegistryTest, UnparsableLinesSurviveSaves) {
    const std::vector<std::string> damaged = {
        "\"orphan\"=dword:00000001",
        "\"b\"=dword:XYZ",
        "\"d\"=\"unterminated",
        "garbage line",
        "[broken",
        "\"g\"=\"ok\"\r",
    };
    writeFile(damaged[0] + "\n[good]\n\"a\"=dword:0000000A\n" + damaged[1] + "\n" + damaged[2] + "\n" +
              damaged[3] + "\n" + damaged[4] + "\n" + damaged[5] + "\n");
    ASSERT_TRUE(reg.writeDword("good", "h", 1));
    ASSERT_TRUE(reg.writeString("other", "t", "x"));
    ASSERT_TRUE(reg.deleteValue("good", "h"));
    const std::string text = fileText();
    for (const std::string& line : damaged) {
        SCOPED_TRACE(line);
        const size_t at = text.find(line + "\n");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << text;
        EXPECT_EQ(text.find(line + "\n", at + 1), std::string::npos) << text;
    }
    uint32_t v = 0;
    EXPECT_TRUE(reg.readDword("good", "a", v));
    EXPECT_EQ(v, 10u);
    std::string t;
    EXPECT_TRUE(reg.readString("other", "t", t));
    EXPECT_EQ(reg.valueType("good", "h"), Registry::NONE);
    EXPECT_FALSE(reg.keyExists("broken"));
}

// Counts the store's refusals while alive.
class RefusalCounter : public Tovask::LogSink {
public:
    void write(const char* source, int, const char* text, int length) override {
        if (source && std::string(source) == "registry" &&
            std::string(text, length).find("refused") != std::string::npos)
            ++refusals;
    }
    int refusals = 0;
};

// A settings file that exists but cannot be read reads as empty and refuses every write with one log
// line each, so the settings in it are never replaced by the few a write knows about. It is opened
// only when it is a regular file, without blocking (a FIFO under the name must not hang start-up).
// Each case runs in a child process that a stall cannot take down with the test program.
TEST_F(RegistryTest, AFileThatCannotBeReadRefusesWrites) {
    struct Case {
        const char* what;
        std::function<void()> make;
        bool otherUser;  // the child runs as a user without permission to read the file
    };
    const std::string folder = std::filesystem::path(file_).parent_path().string();
    const Case cases[] = {
        {"no permission to read it",
         [&] {
             writeFile("[k]\n\"keep\"=dword:00000001\n");
             chmod(file_.c_str(), 0600);
             // The other user may write in the folder: only the file itself is closed to it.
             chmod(dir_.c_str(), 0755);
             chmod((dir_ + "/cfg").c_str(), 0755);
             chmod(folder.c_str(), 0777);
         },
         true},
        {"a read error",
         [&] {
             std::filesystem::create_directories(folder);
             std::filesystem::create_symlink("/proc/self/mem", file_);
         },
         false},
        {"a folder", [&] { std::filesystem::create_directories(file_); }, false},
        {"a FIFO",
         [&] {
             std::filesystem::create_directories(folder);
             ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_ + "/cfg");
        c.make();
        const std::filesystem::file_status before = std::filesystem::symlink_status(file_);
        const std::string textBefore = std::filesystem::is_regular_file(before) ? fileText() : "";
        if (c.otherUser && geteuid() != 0) chmod(file_.c_str(), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);
            if (c.otherUser && geteuid() == 0 &&
                (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                _exit(10);
            RefusalCounter refusals;
            Registry store;
            store.setPath(file_);
            uint32_t v = 0;
            if (store.keyExists("k") || store.readDword("k", "keep", v)) _exit(1);
            if (store.writeDword("k", "new", 2) || store.writeString("k", "t", "x") || store.createKey("n") ||
                store.deleteValue("k", "keep"))
                _exit(2);
            _exit(refusals.refusals == 4 ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "stalled or crashed";
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        // Whatever was there is still there, unchanged.
        const std::filesystem::file_status after = std::filesystem::symlink_status(file_);
        EXPECT_EQ(after.type(), before.type());
        if (std::filesystem::is_regular_file(after)) {
            EXPECT_EQ(fileText(), textBefore);
        }
        chmod(file_.c_str(), 0600);
    }
}

TEST(RegistryPath, FollowsXdgConfigHomeElseHome) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    std::string savedConfig = oldConfig ? oldConfig : "", savedHome = oldHome ? oldHome : "";
    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    EXPECT_EQ(Registry::defaultPath(), "/x/conf/zerath/settings.reg");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(Registry::defaultPath(), "/home/player/.config/zerath/settings.reg");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(Registry::defaultPath(), "/home/player/.config/zerath/settings.reg");
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
