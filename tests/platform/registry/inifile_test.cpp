// option.ini files in a temporary folder: reads against a table of file texts, writes that keep the
// rest of the file, refused names, an unwritable folder, and where the file lives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/inifile.h"
#include "platform/registry.h"
#include "tovask/tlog.h"

namespace {

using namespace std::string_literals;
using Platform::IniFile;

// Gives each test a new folder of its own and the path of an option.ini in it. The file itself is
// not created, so a test starts from the "no file" case until it writes one.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/zerath_ini_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = dir_ + "/option.ini";
    }
    void TearDown() override {
        // A test may have stopped on a failed ASSERT while the folder was read-only; without write
        // permission an ordinary user could not remove what is in it.
        chmod(dir_.c_str(), 0700);
        std::filesystem::remove_all(dir_);
    }
    // Reads in binary so that CR, LF and control bytes compare exactly. A missing file gives an
    // empty string.
    std::string fileText() const {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Replaces the whole file. The stream is a temporary, so it is flushed and closed by the end
    // of the statement, before an IniFile opens the path.
    void writeFile(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }

    std::string dir_;
    std::string file_;
};

// Each row: the file's text (none: no file at all), the section and key asked for, and what a read
// into a 64-byte buffer with the default "dflt" gives.
TEST_F(IniFileTest, ReadsTheFirstMatchingKeyOfTheFirstMatchingSection) {
    struct Case {
        const char* what;
        bool fileExists;
        std::string text;
        std::string section;
        std::string key;
        std::string expected;
    };
    const std::string korean = "\xB1\xE8\xC3\xB6\xBC\xF6";  // a three-syllable CP949 name
    // Some rows fix where a search ends. With [A] J=1 followed by [a] K=later, the first section
    // matches and lacks K, so the default is returned and the second is not consulted. A header
    // without its bracket, such as "[broken", does not end the section, so the K=v after it still
    // belongs to A.
    const Case cases[] = {
        {"no file", false, "", "Hero_KEYSET", "BATTLE_MODE", "dflt"},
        {"no section", true, "[Other_KEYSET]\nBATTLE_MODE=x\n", "Hero_KEYSET", "BATTLE_MODE", "dflt"},
        {"no key", true, "[Hero_KEYSET]\nOTHER=1\n", "Hero_KEYSET", "BATTLE_MODE", "dflt"},
        {"the key of another section", true, "[A]\nK=a\n[B]\nJ=b\n", "B", "K", "dflt"},
        {"LF", true, "[A]\nK=v1\n", "A", "K", "v1"},
        {"CRLF", true, "[A]\r\nK=v1\r\nJ=v2\r\n", "A", "J", "v2"},
        {"last line without an ending", true, "[A]\nK=tail", "A", "K", "tail"},
        {"spaces trimmed, inner spaces kept", true, "  [ A ]  \n  K  =  two words  \n", "A", "K",
         "two words"},
        {"an empty value", true, "[A]\nK=\n", "A", "K", ""},
        {"a control byte survives", true, "[A]\nK=\x03\x01\n", "A", "K", "\x03\x01"},
        {"'=' inside the value", true, "[A]\nK=a=b\n", "A", "K", "a=b"},
        {"ASCII case folded", true, "[hero_keyset]\nbattle_mode=m\n", "HERO_KEYSET", "Battle_Mode", "m"},
        {"the first of two equal keys", true, "[A]\nK=first\nk=second\n", "A", "K", "first"},
        {"the first of two equal sections", true, "[A]\nJ=1\n[a]\nK=later\n", "A", "K", "dflt"},
        {"comments and stray lines skipped", true, ";K=c\n[A]\n;K=c\nnonsense\n[broken\nK=v\n", "A", "K",
         "v"},
        {"a Korean section", true, "[" + korean + "_KEYSET]\nK=k\n", korean + "_KEYSET", "K", "k"},
        // 0xB0 0x41 and 0xB0 0x61 are two characters whose trail bytes differ only in ASCII case.
        {"trail bytes compare exactly", true, "[\xB0\x41]\nK=upper\n", "\xB0\x61", "K", "dflt"},
        {"a trail byte like ']' is no bracket", true, "[\xB0\x5D]\nK=v\n", "\xB0\x5D", "K", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the previous row's text would still be there for the "no file" row to read.
        std::filesystem::remove(file_);
        if (c.fileExists) writeFile(c.text);
        EXPECT_EQ(IniFile(file_).readString(c.section, c.key, 64, "dflt"), c.expected);
    }
}

TEST_F(IniFileTest, ReadsAreCutToTheBuffer) {
    // The s suffix keeps the bytes after the embedded NUL; a plain literal would be cut there, and
    // the file would never hold "cd".
    writeFile("[A]\nK=0123456789\nN=ab\0cd\n"s);
    const IniFile ini(file_);
    EXPECT_EQ(ini.readString("A", "K", 10), "012345678");  // nine bytes and the terminator
    // A size of 1 has room for the terminator alone. Size 0 must give an empty string too, not
    // wrap around when the terminator is subtracted.
    EXPECT_EQ(ini.readString("A", "K", 1), "");
    EXPECT_EQ(ini.readString("A", "K", 0), "");
    // The default is cut like a stored value: four bytes hold "fal" and the terminator.
    EXPECT_EQ(ini.readString("A", "missing", 4, "fallback"), "fal");
    EXPECT_EQ(ini.readString("A", "N", 64), "ab");  // a C buffer ends at the NUL
}

TEST_F(IniFileTest, IntegersFallBackUnlessTheValueStartsWithANumber) {
    writeFile(
        "[C]\nZERO=0\nONE= 1 \nNEG=-12\nPLUS=+7\nTAIL=42abc\nWORD=abc\nEMPTY=\nSIGN=-\n"
        "BIG=2147483647\nTOO_BIG=2147483648\nSMALL=-2147483648\nHUGE=99999999999999999999\n");
    const IniFile ini(file_);
    // The default is -5, a number no line of the file holds, so a fallback cannot be mistaken for
    // a parsed value. Digits count up to the first stray character (42abc gives 42). Values
    // outside int fall back instead of being clamped: 2147483647 is read, 2147483648 is not, while
    // -2147483648 still fits.
    const std::pair<const char*, int> cases[] = {
        {"ZERO", 0},     {"ONE", 1},           {"NEG", -12}, {"PLUS", 7},     {"TAIL", 42},
        {"WORD", -5},    {"EMPTY", -5},        {"SIGN", -5}, {"MISSING", -5}, {"BIG", 2147483647},
        {"TOO_BIG", -5}, {"SMALL", INT32_MIN}, {"HUGE", -5},
    };
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ini.readInt("C", key, -5), expected);
    }
    EXPECT_EQ(IniFile(dir_ + "/absent.ini").readInt("C", "ONE", 9), 9);
}

// A write touches only its own line: other keys, other sections, comments, stray lines and the file's
// line endings stay byte for byte.
TEST_F(IniFileTest, WritesKeepTheRestOfTheFile) {
    struct Case {
        const char* what;
        std::string before;
        std::string section;
        std::string key;
        std::string value;
        std::string after;
    };
    // A replaced line takes the caller's spelling of the key (K=old becomes k=new), but the
    // section header keeps its own. A new key goes before the blank line that closes its section.
    // A last line without an ending is completed first, or the new text would run on from it; a
    // lone CR gets its LF. Added lines use the file's own kind of ending.
    const Case cases[] = {
        {"no file", "", "Hero_KEYSET", "BATTLE_MODE", "", "[Hero_KEYSET]\nBATTLE_MODE=\n"},
        {"replace in place", "; c\n[A]\nK=old\nJ=2\n[B]\nK=b\n", "a", "k", "new",
         "; c\n[A]\nk=new\nJ=2\n[B]\nK=b\n"},
        {"add a key after the section's last line", "[A]\nK=1\n\n[B]\nX=2\n", "A", "J", "3",
         "[A]\nK=1\nJ=3\n\n[B]\nX=2\n"},
        {"add a key to a section ending the file without an ending", "[A]\nK=1", "A", "J", "3",
         "[A]\nK=1\nJ=3\n"},
        {"add a section", "[A]\nK=1", "B", "J", "3", "[A]\nK=1\n[B]\nJ=3\n"},
        {"the last line ending in a lone CR", "[A]\r\nK=1\r", "B", "J", "3", "[A]\r\nK=1\r\n[B]\r\nJ=3\r\n"},
        {"CRLF kept and used for new lines", "[A]\r\nK=1\r\n", "A", "J", "x", "[A]\r\nK=1\r\nJ=x\r\n"},
        {"CRLF replace", "[A]\r\nK=1\r\nJ=2\r\n", "A", "K", "9", "[A]\r\nK=9\r\nJ=2\r\n"},
        {"a control byte", "", "A", "K", "\x03", "[A]\nK=\x03\n"},
        {"names trimmed", "", " A ", " K ", "v", "[A]\nK=v\n"},
        {"a Korean section kept apart from its trail-byte twin", "[\xB0\x41]\nK=1\n", "\xB0\x61", "K", "2",
         "[\xB0\x41]\nK=1\n[\xB0\x61]\nK=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file_);
        // An empty "before" stands for no file at all, not for an empty one.
        if (!c.before.empty()) writeFile(c.before);
        ASSERT_TRUE(IniFile(file_).writeString(c.section, c.key, c.value));
        EXPECT_EQ(fileText(), c.after);
        // Reads back through a new object, with the names as the caller gave them, so " A " and "
        // K " must be trimmed for reading as well as for writing.
        EXPECT_EQ(IniFile(file_).readString(c.section, c.key, 64, "dflt"), c.value);
    }
    // The process id is the same for all rows, so one check after the loop covers a leftover from
    // any of them.
    EXPECT_FALSE(std::filesystem::exists(file_ + ".tmp." + std::to_string(getpid())));
}

// Counts the log messages whose source is "ini", whatever they say. The source may be null, which
// must be tested before a std::string is made from it.
class IniRefusals : public Tovask::LogSink {
public:
    void write(const char* source, int, const char*, int) override {
        if (source && std::string(source) == "ini") ++lines;
    }
    int lines = 0;
};

TEST_F(IniFileTest, NamesAndValuesTheFileCannotHoldAreRefused) {
    const std::string before = "[A]\nK=1\n";
    writeFile(before);
    struct Case {
        const char* what;
        std::string section, key, value;
    };
    // Each row spoils one part and keeps the others valid. These names would not read back as
    // written: a key ";K" would become a comment, and "K=J" would split at its first '='. 0xB0 is
    // a lead byte in CP949, so at the end of a name it would take the following ']' or '=' as its
    // trail byte. The NUL value is built with a length of 3 because the literal alone would stop
    // at "a".
    const Case cases[] = {
        {"line break in a section", "A\nB", "K", "v"},
        {"bracket in a section", "A]", "K", "v"},
        {"opening bracket in a section", "[A", "K", "v"},
        {"line break in a key", "A", "K\r", "v"},
        {"bracket in a key", "A", "[K", "v"},
        {"'=' in a key", "A", "K=J", "v"},
        {"empty key", "A", "  ", "v"},
        {"comment key", "A", ";K", "v"},
        {"a section ending in half a character", "A\xB0", "K", "v"},
        {"a key ending in half a character", "A", "K\xB0", "v"},
        {"line break in a value", "A", "K", "a\nb"},
        {"NUL in a value", "A", "K", std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new counter per row starts from 0, so each refusal must log exactly one line.
        IniRefusals log;
        EXPECT_FALSE(IniFile(file_).writeString(c.section, c.key, c.value));
        EXPECT_EQ(log.lines, 1);
        EXPECT_EQ(fileText(), before);
    }
}

// Root writes anywhere, so the write runs in a child that has given up root.
TEST_F(IniFileTest, AWriteIntoAReadOnlyFolderFailsAndLeavesTheOldFileWhole) {
    const std::string before = "[A]\nK=1\n[B]\nJ=2\n";
    writeFile(before);
    // The child may run as another user, so it needs read permission on the file and entry to the
    // folder, which mkdtemp made private. Mode 0555 still allows reading but no creating or
    // renaming of entries.
    chmod(file_.c_str(), 0644);
    chmod(dir_.c_str(), 0555);
    // Output still buffered at the fork would be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends a child that hangs, so that waitpid returns and WIFEXITED reports the failure.
        alarm(10);
        // The group ids must go first: once the user id is given up, the process no longer has the
        // right to change them.
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(10);
        const IniFile ini(file_);
        if (ini.writeString("A", "K", "2")) _exit(1);
        if (ini.readString("A", "K", 8) != "1") _exit(2);
        // The child leaves by _exit on each path, so it does not go on running the test program or
        // reach TearDown, which would delete the folder under the parent. The exit code tells
        // which step failed.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fileText(), before);
    chmod(dir_.c_str(), 0700);
    // The single entry must be option.ini itself. The folder is made writable again first, so that
    // TearDown can remove it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // no temporary left
}

TEST_F(IniFileTest, AFolderUnderTheNameReadsAsDefaultsAndRefusesWrites) {
    std::filesystem::create_directories(file_);
    IniRefusals log;
    EXPECT_EQ(IniFile(file_).readInt("A", "K", 4), 4);
    EXPECT_FALSE(IniFile(file_).writeString("A", "K", "1"));
    // One line comes from the failed read and one from the refused write: an unreadable file is
    // logged even though the read just returns its default.
    EXPECT_EQ(log.lines, 2);
    EXPECT_TRUE(std::filesystem::is_directory(file_));
}

// The folder is the settings value "home"; without it, the settings file's own folder.
TEST_F(IniFileTest, TheFileLivesInHomeElseBesideTheSettingsFile) {
    // This store is shared by the whole process, so its path is saved here and put back at the
    // end; until then all its writes go to a settings file in the temporary folder.
    Platform::Registry& registry = Platform::Registry::instance();
    const std::string saved = registry.path();
    registry.setPath(dir_ + "/cfg/settings.reg");

    EXPECT_EQ(Platform::optionIniPath(), dir_ + "/cfg/option.ini");
    // Nothing has created the cfg folder at this point, so the write has to make it.
    ASSERT_TRUE(IniFile(Platform::optionIniPath()).writeString("A", "K", "beside"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/cfg/option.ini"));

    ASSERT_TRUE(registry.writeString("Software\\Quorvane\\Zerath", "home", dir_ + "/game/"));
    EXPECT_EQ(Platform::optionIniPath(), dir_ + "/game/option.ini");
    // The same folder without its trailing slash must give the same path: a separator is added
    // only when it is lacking.
    ASSERT_TRUE(registry.writeString("Software\\Quorvane\\Zerath", "home", dir_ + "/game"));
    EXPECT_EQ(Platform::optionIniPath(), dir_ + "/game/option.ini");
    // An empty "home" counts as none.
    ASSERT_TRUE(registry.writeString("Software\\Quorvane\\Zerath", "home", ""));
    EXPECT_EQ(Platform::optionIniPath(), dir_ + "/cfg/option.ini");

    registry.setPath(saved);
}

}  // namespace
