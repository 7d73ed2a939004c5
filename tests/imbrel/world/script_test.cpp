// The block script reader and the map writer's text.
#include <gtest/gtest.h>

#include "imbrel/world/blockscript.h"
#include "tools/mkdata/mapwriter.h"
#include "tools/mkdata/mkdata_lib.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Writes down each callback as one line of text in the order it arrives, so a test can compare the
// reader's whole run with a list. The section appears as its enum number.
struct Journal : BlockScriptSink {
    std::vector<std::string> events;
    std::string refuse;
    // The name is recorded before it is compared with the refused one, so a refused file still
    // shows up in the events.
    bool dataFile(BlockSection s, const std::string& name) override {
        events.push_back("file " + std::to_string(static_cast<int>(s)) + " " + name);
        return name != refuse;
    }
    void textureId(BlockSection s, int id) override {
        events.push_back("tex " + std::to_string(static_cast<int>(s)) + " " + std::to_string(id));
    }
};

// Runs the script through a fresh Journal. A failed read adds "failed <name>" as the last event,
// so callers that pass no ok pointer still see the failure in the comparison.
std::vector<std::string> read(const std::string& script, bool* ok = nullptr, const std::string& refuse = "") {
    Journal j;
    j.refuse = refuse;
    std::string failed;
    bool result = readBlockScript(script.data(), script.size(), j, &failed);
    if (ok) *ok = result;
    if (!result) j.events.push_back("failed " + failed);
    return j.events;
}

using Events = std::vector<std::string>;

TEST(BlockScript, WordCases) {
    // Section numbers: TERRAIN 0, EXTRA_TERRAIN 1, UP_TERRAIN 2, BUILDING 3, FX1 4 .. FX7 10, SOLID 11.
    struct Case {
        const char* what;
        const char* script;
        Events expect;
    } cases[] = {
        {"one line",
         "TERRAIN { DATAFILE a.ted TEXTURES { 1 12 2 40 } }",
         {"file 0 a.ted", "tex 0 12", "tex 0 40"}},
        {"split lines and comments",
         "# head\nTERRAIN\n{\n# between\nDATAFILE a.ted\n  # more words here\nTEXTURES {\n1 12 # x 9\n2 "
         "40\n}\n}\n",
         {"file 0 a.ted", "tex 0 12", "tex 0 40"}},
        {"comment between keyword and brace skips the section", "TERRAIN #c\n{ DATAFILE a.ted }", {}},
        {"DATAFILE in place of the brace", "TERRAIN DATAFILE a.ted }", {}},
        {"file name read at the top level opens a section",
         "TERRAIN DATAFILE SOLID { DATAFILE s.sld }",
         {"file 11 s.sld"}},
        {"no list in EXTRA_TERRAIN: its brace ends the section",
         "EXTRA_TERRAIN { TEXTURES { 5 } DATAFILE x.tri } SOLID { DATAFILE s }",
         {"file 11 s"}},
        {"openers: 0, negative, letters ignored; digits then letters count",
         "BUILDING { TEXTURES { 0 1 12 -3 2 40 abc 3 50 2x 60 } }",
         {"tex 3 12", "tex 3 40", "tex 3 50", "tex 3 60"}},
        {"ids taken as they come, signs included", "FX1 { TEXTURES { 1 -5 2 #7 } }", {"tex 4 -5", "tex 4 0"}},
        {"opener before the brace passes 0 and the list goes on",
         "FX7 { TEXTURES { 1 12 2 } 3 7 } }",
         {"tex 10 12", "tex 10 0", "tex 10 7"}},
        {"word after TEXTURES other than a brace is ignored",
         "TERRAIN { TEXTURES 1 DATAFILE t }",
         {"file 0 t"}},
        {"several files per section", "UP_TERRAIN { DATAFILE u1 DATAFILE u2 }", {"file 2 u1", "file 2 u2"}},
        {"unknown words ignored, lower case is not a keyword",
         "hello terrain { DATAFILE x } FX3 { DATAFILE f }",
         {"file 6 f"}},
        {"empty", "", {}},
        {"keyword at the very end", "SOLID", {}},
        {"DATAFILE without a name", "SOLID { DATAFILE", {}},
    };
    // The whole list is compared, so an extra, missing or reordered callback fails the row, and so
    // does a read that returns false.
    for (const Case& c : cases) EXPECT_EQ(read(c.script), c.expect) << c.what;
}

// The refused file sits in the middle of the script: what comes before it must be reported, and
// nothing after it.
TEST(BlockScript, RefusedFileStopsAtOnce) {
    bool ok = true;
    Events events =
        read("TERRAIN { DATAFILE a TEXTURES { 1 3 } } SOLID { DATAFILE bad } FX2 { DATAFILE c }", &ok, "bad");
    EXPECT_FALSE(ok);
    // "bad" is listed because Journal records before refusing. File c of FX2 is absent, which
    // shows that reading ended at the refusal.
    EXPECT_EQ(events, (Events{"file 0 a", "tex 0 3", "file 11 bad", "failed bad"}));
}

// Leading digits count and the rest of the word is dropped, a word without digits gives 0, and
// values outside int are held at its limits. The lowest int is written as a subtraction because
// 2147483648 does not fit an int.
TEST(BlockScript, WordValues) {
    struct Case {
        const char* word;
        int value;
    } cases[] = {{"12", 12},
                 {"2x", 2},
                 {"-5", -5},
                 {"abc", 0},
                 {"", 0},
                 {"+7", 7},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases) EXPECT_EQ(scriptWordValue(c.word), c.value) << c.word;
}

// One source with two textures and one block must give exactly the files listed below, with these
// sizes.
TEST(MapWriter, BuildsEveryFileOfAMap) {
    std::vector<MkData::MapFile> out;
    std::string error;
    ASSERT_TRUE(
        MkData::buildMap("@map 7\ntexture 2 1 grass\ntexture 4 0 none\nblock 10003 10005\n"
                         "ground flat 3\ntextures 2\nextra 0 1 0 0 1 9 9 1 0\nsolid 1 1 1 5 5 5 5 1\n",
                         out, &error))
        << error;
    // Keyed by path, so the order in which buildMap puts out its files does not matter.
    std::map<std::string, size_t> sizes;
    for (const auto& f : out) sizes[f.path] = f.bytes.size();
    // The texture list has five 48-byte records although two textures are named: numbers run up to
    // 4, so slots 0 to 4 are needed. Texture 4, named "none", gets no picture file.
    std::map<std::string, size_t> expect = {
        {"data/map000/texture/bgtexture.lst", 4 + 5 * 48},
        {"data/map000/texture/grass.dds", 136},
        {"data/map007/dat/d007x10003z10005.ted", 46987},
        {"data/map007/dat/d007x10003z10005.ext", 44},
        {"data/map007/dat/d007x10003z10005.sld", 4 + 108 + 4 + 4 * 48},
        {"data/map007/dat/d007x10003z10005.map", 0},
        {"data/map007/dat/d007.lst", 8},
    };
    // Equal counts rule out unexpected files; the loop then looks up each expected path.
    ASSERT_EQ(sizes.size(), expect.size());
    for (const auto& [path, size] : expect) {
        ASSERT_TRUE(sizes.count(path)) << path;
        // An expected size of 0 means that only the file's presence is checked, not its length.
        if (size) {
            EXPECT_EQ(sizes[path], size) << path;
        }
    }
    EXPECT_TRUE(MkData::isMapSource("# x\n@map 1\n"));
    EXPECT_FALSE(MkData::isMapSource("@table items\n"));
}

TEST(MapWriter, RefusesBadLines) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"block 1 2\n", "line 1: @map must come first"},
        {"@map 1000\n", "line 1: map number 0 to 999 expected"},
        {"@map 1\nground flat 1\n", "line 2: 'ground' outside a block"},
        {"@map 1\nblock 10000 10000\nheight 65 0 1\n", "line 3: height GX GZ H expected (0 to 64)"},
        {"@map 1\nblock 10000 10000\nextra 1 2 3\n", "line 3: nine coordinates expected"},
        {"@map 1\ntexture 1 1 abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw\n",
         "line 2: texture name longer than 47 bytes"},
        {"@map 1\nblock 10000 10000\nwobble\n", "line 3: unknown word 'wobble'"},
        {"", "line 0: no @map line"},
    };
    for (const Case& c : cases) {
        std::vector<MkData::MapFile> out;
        std::string error;
        EXPECT_FALSE(MkData::buildMap(c.source, out, &error)) << c.source;
        // The text is compared exactly, so rewording a message in the map writer means changing it
        // here too.
        EXPECT_EQ(error, c.error);
    }
}

TEST(MapWriter, FolderBuildWritesMapFiles) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("mapwriter_" + std::to_string(::getpid()));
    fs::create_directories(root / "src");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before buildFolder reads it.
    std::ofstream(root / "src" / "m.txt") << "@map 12\nblock 10000 10000\nground flat 1\n";
    std::string error;
    ASSERT_TRUE(MkData::buildFolder((root / "src").string(), (root / "out").string(), &error)) << error;
    // Map number 12 is padded to three digits in the path, and the .ted has the same size as in
    // BuildsEveryFileOfAMap although this block holds less.
    EXPECT_EQ(fs::file_size(root / "out/data/map012/dat/d012x10000z10000.ted"), 46987u);
    EXPECT_EQ(fs::file_size(root / "out/data/map012/dat/d012.lst"), 8u);
    fs::remove_all(root);
}

}  // namespace
