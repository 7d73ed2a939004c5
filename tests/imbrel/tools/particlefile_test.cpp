// The particle tool's files in a scratch root over a packed archive: the script list (its cut
// comments, its end at a 0, any length), the scripts with their refused sprite counts, saves and the
// export that leave the old file and the list whole when they fail, and the export read back by the
// game's emitter loader and compared with a record built from the file's offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "imbrel/data/recordbytes.h"
#include "imbrel/effect/effectfiles.h"
#include "imbrel/effect/particleeffects.h"
#include "particlefixture.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

using ParticleTest::spriteLine;
using ParticleTest::TEXTURE_A;
using ParticleTest::TEXTURE_B;

// Both paths are relative to root_; put, read and exists prepend the scratch root, while direct
// filesystem calls in the tests must prepend it themselves.
constexpr const char* LIST = "tool/effect/particle_list.txt";
constexpr const char* EXPORT = "data/effect/particle/particleEmitter.eff";

// A sprite whose every value differs, in file order.
const std::vector<std::string> FULL_SPRITE = {"3",   "5",   "10",  "-4",   "10",   "20", "30",
                                              "200", "1.5", "2.5", "-3.5", "0.25", "1",  "-2",
                                              "3",   "-8",  "0.1", "0.2",  "0.3",  "0.9"};
// In file order these are two zero delays, lifetime 4, size 8, four colour bytes of 255 and then
// zeros, except for the 1 at index 17, which is startVelocity[1].
const std::vector<std::string> PLAIN_SPRITE = {"0", "0", "4", "8", "255", "255", "255", "255", "0", "0",
                                               "0", "0", "0", "0", "0",   "0",   "0",   "1",   "0", "0"};

// The search resumes one character after each hit, so overlapping matches count too: "aa" in "aaa"
// gives 2. Callers compare the result with 1 to show that an error was reported, and reported
// once.
int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Keeps the list's own order and leaves out the comments, so one comparison checks content and
// order together.
std::vector<uint32_t> numbers(const ToolParticleFile& f) {
    std::vector<uint32_t> out;
    for (const ParticleScriptEntry& e : f.scripts_) out.push_back(e.number);
    return out;
}

class ParticleFileTest : public ParticleTest::ParticleFixture {
protected:
    // Writes to the disk only: files_ sees the text at its next readScript, and the number is not
    // added to the list.
    void putScript(uint32_t n, const std::string& text) { put(ToolParticleFile::scriptPath(n), text); }
    // Two scripts: 10001 (the full sprite and a plain one, texture b, additive) and 10002 (one plain
    // sprite, a texture the list lacks, plain blend).
    void putTwoScripts() {
        put(LIST, "10001\tfirst\n10002\tsecond\n");
        putScript(10001, ParticleTest::scriptHeader(2, TEXTURE_B) + spriteLine(FULL_SPRITE) +
                             spriteLine(PLAIN_SPRITE));
        putScript(10002,
                  ParticleTest::scriptHeader(1, "data/effect/texture/zz.tga", 0) + spriteLine(PLAIN_SPRITE));
        // Scripts put on the disk are not in scripts_ until the list is loaded, so a test that
        // calls putTwoScripts can export at once.
        files_.loadList();
    }
};

TEST_F(ParticleFileTest, TheListEndsAtZeroCutsLongCommentsAndTakesEveryLineEnd) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint32_t> numbers;
        std::vector<std::string> comments;
    };
    const std::string c62(62, 'c');
    const std::vector<Case> cases = {
        {"first number 0", "0\tnone\n5\tlost\n", {}, {}},
        {"entries after a 0", "5\ta\n0\tb\n7\tc\n", {5}, {"a"}},
        {"line ends", "5\ta\r\n6\tb\r7\tc\n", {5, 6, 7}, {"a", "b", "c"}},
        // Cut to 62 characters; the rest of the line is the next number, which is none: the end.
        {"long comment", "10001\t" + c62 + "tail\n10002\tnext\n", {10001}, {c62}},
        {"comment of 62", "10001\t" + c62 + "\n10002\tnext\n", {10001, 10002}, {c62, "next"}},
        {"no comment", "10001\t\n10002\n", {10001, 10002}, {"", ""}},
    };
    // One files_ serves all the cases, so a load has to replace the entries of the case before. If
    // it appended, "line ends" would give 5, 5, 6, 7 instead of 5, 6, 7.
    for (const Case& c : cases) {
        put(LIST, c.text);
        files_.loadList();
        EXPECT_EQ(numbers(files_), c.numbers) << c.name;
        // The second bound matters because the number check above does not stop the test: a list
        // that came out short must not be indexed past its end.
        for (size_t i = 0; i < c.comments.size() && i < files_.scripts_.size(); ++i)
            EXPECT_EQ(files_.scripts_[i].comment, c.comments[i]) << c.name << " " << i;
    }
    // The last case left two entries in memory, so an empty list after this load shows that they
    // were dropped and not merely that nothing was read.
    std::filesystem::remove(root_ + "/" + LIST);
    files_.loadList();
    EXPECT_TRUE(files_.scripts_.empty()) << "a missing list is an empty one";
}

TEST_F(ParticleFileTest, ALongListRoundTripsWhole) {
    // The lines end in \r\n because writeList ends its lines that way; only then can the written
    // file be compared with this text byte for byte.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::to_string(10001 + i) + "\tscript " + std::to_string(i) + "\r\n";
    put(LIST, text);
    files_.loadList();
    ASSERT_EQ(files_.scripts_.size(), 300u);
    EXPECT_EQ(files_.scripts_[299].number, 10300u);
    EXPECT_EQ(files_.scripts_[299].comment, "script 299");
    // With the file gone, what is read back below can only come from writeList and not from the
    // put above.
    std::filesystem::remove(root_ + "/" + LIST);
    ASSERT_TRUE(files_.writeList());
    EXPECT_EQ(read(LIST), text);
}

TEST_F(ParticleFileTest, NewNumbersAreTheFirstFreeFrom10001) {
    struct Case {
        const char* name;
        std::vector<uint32_t> listed;
        uint32_t expected;
    };
    // 257 numbers without a gap, so the search has to pass every one of them before it reaches
    // 10258.
    std::vector<uint32_t> full;
    for (uint32_t n = 10001; n <= 10257; ++n) full.push_back(n);
    // Numbers below 10001, such as the 5, have no effect on the result. The unordered case rules
    // out a single walk through the list: looking for 10001 it would pass 10002, meet 10001, and
    // then offer 10002, which is taken.
    const std::vector<Case> cases = {
        {"empty", {}, 10001},
        {"a gap", {5, 10001, 10003}, 10002},
        {"out of order", {10002, 10001}, 10003},
        {"10001 to 10257", full, 10258},
    };
    for (const Case& c : cases) {
        files_.scripts_.clear();
        for (uint32_t n : c.listed) files_.scripts_.push_back({n, ""});
        EXPECT_EQ(files_.firstUnusedNumber(), c.expected) << c.name;
    }
}

TEST_F(ParticleFileTest, InsertKeepsNumberOrderAndAnUnlistedRemoveWritesNothing) {
    put(LIST, "5\ta\n10001\tb\n10005\tc\n");
    files_.loadList();
    // insertScript is given only the number; the comment written beside 10003 comes from
    // prepared_, so this must be set first.
    files_.prepared_ = {10003, "new one"};
    ASSERT_TRUE(files_.insertScript(10003));
    EXPECT_EQ(numbers(files_), (std::vector<uint32_t>{5, 10001, 10003, 10005}));
    EXPECT_EQ(read(LIST), "5\ta\r\n10001\tb\r\n10003\tnew one\r\n10005\tc\r\n");

    // Gone from the disk, so any write would show: an unlisted number leaves both alone.
    std::filesystem::remove(root_ + "/" + LIST);
    EXPECT_FALSE(files_.removeScript(777));
    EXPECT_FALSE(exists(LIST));
    EXPECT_EQ(files_.scripts_.size(), 4u);

    // A listed number does write: the file deleted above comes back, built from the three entries
    // left in memory.
    ASSERT_TRUE(files_.removeScript(10001));
    EXPECT_EQ(read(LIST), "5\ta\r\n10003\tnew one\r\n10005\tc\r\n");
}

TEST_F(ParticleFileTest, AScriptReadsEveryValueIntoItsField) {
    putScript(10001,
              ParticleTest::scriptHeader(2, TEXTURE_B) + spriteLine(FULL_SPRITE) + spriteLine(PLAIN_SPRITE));
    ASSERT_TRUE(files_.readScript(10001, false));
    EXPECT_EQ(files_.currentScript_, 10001u);
    // A reference to files_.current_, not a copy, so it follows whatever later reads do to the
    // record.
    const ParticleEmitterRecord& r = files_.current_;
    EXPECT_EQ(r.id, 10001u);
    EXPECT_EQ(r.particleCount, 2);
    EXPECT_FLOAT_EQ(r.maxSize, 8.0f);
    EXPECT_FLOAT_EQ(r.minSize, 1.0f);
    EXPECT_EQ(r.blendOne, 1);
    EXPECT_EQ(r.texture, texture(TEXTURE_B));
    EXPECT_EQ(files_.currentTexture_, TEXTURE_B);
    ASSERT_EQ(r.sprites.size(), 2u);
    // Points into the sprite vector, which another successful read may refill, so the checks
    // through d all come before the next readScript.
    const Vantrel::ParticleDescription& d = r.sprites[0];
    EXPECT_EQ(d.firstDelay, 3);
    EXPECT_EQ(d.wait, 5);
    EXPECT_EQ(d.lifetime, 10);
    EXPECT_EQ(d.startSize, -4);
    EXPECT_EQ(d.startColor[0], 10);  // blue
    EXPECT_EQ(d.startColor[2], 30);  // red
    EXPECT_EQ(d.startColor[3], 200);
    EXPECT_FLOAT_EQ(d.startOffset[2], -3.5f);
    EXPECT_FLOAT_EQ(d.sizeChange, 0.25f);
    // The colour changes are held as unsigned 16-bit values, so a negative step shows as its two's
    // complement: -2 is 65536 - 2 = 0xFFFE, and -8 is 0xFFF8.
    EXPECT_EQ(d.colorChange[1], 0xFFFE);
    EXPECT_EQ(d.colorChange[3], 0xFFF8);
    EXPECT_FLOAT_EQ(d.startVelocity[1], 0.2f);
    EXPECT_FLOAT_EQ(d.velocityFactor, 0.9f);
    EXPECT_EQ(r.sprites[1].lifetime, 4);
    EXPECT_FALSE(files_.readScript(10009, false)) << "no file";
    // A read that fails must leave the current script as it was; otherwise a later save could put
    // one script's data under another's number.
    EXPECT_EQ(files_.currentScript_, 10001u);
}

TEST_F(ParticleFileTest, TextureNamesKeepTheirWordAndAnUnknownOneIsWrittenBack) {
    // A name followed by a blank and more text keeps only the name.
    putScript(10001, "1\t8.0\t1.0\t0\t" + TEXTURE_B + " old notes\there\n" + spriteLine(PLAIN_SPRITE));
    ASSERT_TRUE(files_.readScript(10001, false));
    EXPECT_EQ(files_.currentTexture_, TEXTURE_B);
    EXPECT_EQ(files_.current_.sprites.size(), 1u) << "the rest of the header line is skipped";
    EXPECT_EQ(files_.current_.sprites[0].lifetime, 4);

    // Unknown: the first texture is linked, the name stays for the next save.
    putScript(10002, ParticleTest::scriptHeader(1, "data/effect/texture/zz.tga") + spriteLine(PLAIN_SPRITE));
    // Set by hand so that the save finds 10002 already listed. Saving a number the list lacks is
    // covered by the last test.
    files_.scripts_ = {{10002, ""}};
    ASSERT_TRUE(files_.readScript(10002, false));
    EXPECT_EQ(files_.current_.texture, texture(TEXTURE_A));
    ASSERT_TRUE(files_.writeScript(10002));
    // The save normalises the text: the script was put with \n and plain zeros, and comes back
    // with \r\n and six decimals for the float values, while delays, sizes and colours stay whole
    // numbers.
    EXPECT_EQ(read(ToolParticleFile::scriptPath(10002)),
              "1\t8.000000\t1.000000\t1\tdata/effect/texture/zz.tga\t\r\n"
              "0\t0\t4\t8\t255\t255\t255\t255\t0.000000\t0.000000\t0.000000\t0.000000\t0\t0\t0\t0\t0.000000\t"
              "1.000000\t0.000000\t0.000000\r\n");
}

TEST_F(ParticleFileTest, SpriteCountsOutside1To255AreRefusedWithALogLine) {
    // A good script is made current first, so that each refusal below has something it could
    // damage. It has two sprites and the refused one has a single line, so a partial load would
    // show in the count.
    putScript(10001,
              ParticleTest::scriptHeader(2, TEXTURE_B) + spriteLine(FULL_SPRITE) + spriteLine(PLAIN_SPRITE));
    ASSERT_TRUE(files_.readScript(10001, false));
    // Just outside each end of the range, a negative, a word that is no number, and a value beyond
    // a 32-bit int (2147483647). The rest of the script is valid, so the count alone causes the
    // refusal.
    for (const char* count : {"0", "256", "-1", "abc", "99999999999"}) {
        // Without this, the line logged for an earlier count would satisfy the check for a later
        // one.
        log_.lines.clear();
        putScript(10002,
                  std::string(count) + "\t8.0\t1.0\t0\t" + TEXTURE_A + "\t\n" + spriteLine(PLAIN_SPRITE));
        EXPECT_FALSE(files_.readScript(10002, false)) << count;
        EXPECT_FALSE(files_.readScript(10002, true)) << count;
        EXPECT_TRUE(log_.has("particle_10002.txt: particle count")) << count;
        EXPECT_EQ(files_.currentScript_, 10001u) << count;
        EXPECT_EQ(files_.current_.sprites.size(), 2u) << count;
        EXPECT_TRUE(files_.loading_.sprites.empty()) << count;
    }
    // Fewer sprite lines than the count says: refused as well.
    log_.lines.clear();
    putScript(10002, ParticleTest::scriptHeader(2, TEXTURE_A) + spriteLine(PLAIN_SPRITE));
    EXPECT_FALSE(files_.readScript(10002, false));
    EXPECT_TRUE(log_.has("fewer than 2 sprites"));
    EXPECT_EQ(files_.current_.sprites.size(), 2u);

    // 255 is the most.
    std::string text = ParticleTest::scriptHeader(255, TEXTURE_A);
    for (int i = 0; i < 255; ++i) text += spriteLine(PLAIN_SPRITE);
    putScript(10003, text);
    ASSERT_TRUE(files_.readScript(10003, false));
    EXPECT_EQ(files_.current_.sprites.size(), 255u);
}

TEST_F(ParticleFileTest, TheExportLoadsBackAsTheScriptsAndMatchesTheFileLayout) {
    putTwoScripts();
    ASSERT_TRUE(files_.exportBinary());
    EXPECT_TRUE(files_.loading_.sprites.empty());
    const std::string bytes = read(EXPORT);
    // Each record is a 28-byte header, 52 bytes a sprite and a 64-byte name: 196 bytes for the
    // two-sprite script and 144 for the other, 340 in all, with nothing before, between or after
    // them.
    ASSERT_EQ(bytes.size(), (28u + 2 * 52 + 64) + (28u + 52 + 64));

    // The first record from the file's offsets: header, the full sprite, the plain one, the name.
    std::vector<uint8_t> expected(28 + 2 * 52 + 64, 0);
    // The buffer starts as zeros and only non-zero values are put into it, so bytes left alone,
    // such as 20 to 27 of the header, are required to be zero in the export as well.
    uint8_t* p = expected.data();
    RecordBytes::putU32(p, 0, 10001);
    RecordBytes::putI32(p, 4, 2);
    RecordBytes::putF32(p, 8, 8.0f);
    RecordBytes::putF32(p, 12, 1.0f);
    RecordBytes::putI32(p, 16, 1);
    uint8_t* s = p + 28;
    RecordBytes::putI16(s, 0, 3);
    RecordBytes::putU16(s, 2, 5);
    RecordBytes::putU16(s, 4, 10);
    RecordBytes::putI16(s, 6, -4);
    // Copied as four bytes in file order, blue first, so the expected record does not depend on
    // how the machine orders an integer.
    const uint8_t colour[4] = {10, 20, 30, 200};
    std::memcpy(s + 8, colour, 4);
    RecordBytes::putF32(s, 12, 1.5f);
    RecordBytes::putF32(s, 16, 2.5f);
    RecordBytes::putF32(s, 20, -3.5f);
    RecordBytes::putF32(s, 24, 0.25f);
    RecordBytes::putI16(s, 28, 1);
    RecordBytes::putI16(s, 30, -2);
    RecordBytes::putI16(s, 32, 3);
    RecordBytes::putI16(s, 34, -8);
    RecordBytes::putF32(s, 36, 0.1f);
    RecordBytes::putF32(s, 40, 0.2f);
    RecordBytes::putF32(s, 44, 0.3f);
    RecordBytes::putF32(s, 48, 0.9f);
    s += 52;
    RecordBytes::putU16(s, 4, 4);
    RecordBytes::putI16(s, 6, 8);
    std::memset(s + 8, 255, 4);
    RecordBytes::putF32(s, 40, 1.0f);
    // Only the 25 characters are copied; the terminating zero and the padding up to 64 bytes are
    // the buffer's own zeros.
    std::memcpy(p + 28 + 2 * 52, TEXTURE_B.data(), TEXTURE_B.size());
    EXPECT_EQ(bytes.substr(0, expected.size()), std::string(expected.begin(), expected.end()));
    // The unknown name goes out as it was read.
    EXPECT_EQ(bytes.substr(expected.size() + 28 + 52, 27), std::string("data/effect/texture/zz.tga\0", 27));

    // Packed with the scripts' folder, the game's loader takes the records as the scripts read.
    const std::string packed = ToolTest::scratchFolder("particle_packed_");
    std::string error;
    ASSERT_TRUE(VfsTool::pack(root_, packed, &error)) << error;
    // The fixture's archive gives way to the packed one. The effect manager was loaded from the
    // first archive in SetUp and is not reloaded, so texture pointers taken before and after the
    // swap can be compared.
    Vantrel::CVFSManager::instance().close();
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(packed));
    ParticleEffectManager& particles = ParticleEffectManager::instance();
    // The manager is a singleton, so records from earlier use are dropped and the count below
    // covers this load alone.
    particles.release();
    const EffectManager& effects = EffectManager::instance();
    // The loader gets the name lookup and the first texture as the fallback. The unknown zz.tga of
    // script 10002 therefore resolves to a.tga, the same texture readScript links, and the pointer
    // comparison below holds for both scripts.
    ASSERT_TRUE(particles.load([&](const std::string& name) { return effects.findTexture(name); },
                               effects.texture(0)));
    ASSERT_EQ(particles.recordCount(), 2u);
    for (uint32_t n : {10001u, 10002u}) {
        ASSERT_TRUE(files_.readScript(n, false)) << n;
        const ParticleEmitterRecord* loaded = particles.find(n);
        ASSERT_NE(loaded, nullptr) << n;
        EXPECT_EQ(loaded->particleCount, files_.current_.particleCount) << n;
        EXPECT_EQ(loaded->blendOne, files_.current_.blendOne) << n;
        EXPECT_EQ(loaded->maxSize, files_.current_.maxSize) << n;
        EXPECT_EQ(loaded->texture, files_.current_.texture) << n;
        // Must stop the test on a mismatch: the memcmp below takes its length from the loaded side
        // and would run past the shorter buffer.
        ASSERT_EQ(loaded->sprites.size(), files_.current_.sprites.size()) << n;
        EXPECT_EQ(
            std::memcmp(loaded->sprites.data(), files_.current_.sprites.data(), loaded->sprites.size() * 52),
            0)
            << n;
    }
    // The manager and the open archive outlive this test, so both are let go before the packed
    // folder is deleted; TearDown removes only root_.
    particles.release();
    Vantrel::CVFSManager::instance().close();
    std::error_code ec;
    std::filesystem::remove_all(packed, ec);
}

TEST_F(ParticleFileTest, AFailedExportOrSaveLeavesTheOldFileAndTheList) {
    putTwoScripts();
    const std::string list = read(LIST);
    struct Case {
        const char* name;
        bool missingScript;  // else a write fails past 100 bytes
    };
    for (const Case& c : {Case{"script missing mid-list", true}, Case{"write failure", false}}) {
        ToolTest::ToolErrorLog errors;
        put(EXPORT, "OLD");
        files_.loadList();
        if (c.missingScript) {
            // The absent 10009 stands between two scripts that exist, so the export fails after it
            // has already read 10001 and not on its first step.
            put(LIST, "10001\tfirst\n10009\tgone\n10002\tsecond\n");
            files_.loadList();
        } else {
            // The first record alone takes 196 bytes, so a limit of 100 breaks the write partway
            // through it.
            files_.failWritesPast(100);
        }
        EXPECT_FALSE(files_.exportBinary()) << c.name;
        EXPECT_EQ(read(EXPORT), "OLD") << c.name;
        EXPECT_EQ(files_.scripts_.size(), c.missingScript ? 3u : 2u) << c.name;
        EXPECT_TRUE(files_.loading_.sprites.empty()) << c.name;
        EXPECT_EQ(occurrences(errors.text(), "particleEmitter.eff"), 1) << c.name << "\n" << errors.text();
        // The limit stays on files_ until it is changed, so it is lifted here for whatever
        // follows.
        files_.failWritesPast(UINT32_MAX);
        put(LIST, list);
    }

    // A save that cannot be written whole: the old script, the old list, the same current script.
    files_.loadList();
    ASSERT_TRUE(files_.readScript(10001, false));
    const std::string script = read(ToolParticleFile::scriptPath(10001));
    // Changed in memory only; the script on the disk still has 5, so a save that got through would
    // show as 77.
    files_.current_.sprites[0].wait = 77;
    {
        ToolTest::ToolErrorLog errors;
        // The header line takes 50 bytes with its \r\n, so the limit falls inside the first sprite
        // line.
        files_.failWritesPast(60);
        EXPECT_FALSE(files_.writeScript(10001));
        EXPECT_EQ(read(ToolParticleFile::scriptPath(10001)), script);
        EXPECT_EQ(occurrences(errors.text(), "particle_10001.txt"), 1) << errors.text();
    }
    // A new script whose list cannot be replaced (a folder stands in its place) stays unlisted and new.
    {
        ToolTest::ToolErrorLog errors;
        files_.failWritesPast(UINT32_MAX);
        // Reading the script again discards the 77 of the failed save, which is why 10003 ends up
        // with a wait of 5 at the end.
        ASSERT_TRUE(files_.readScript(10001, false));
        files_.currentScript_ = 0;
        files_.prepared_ = {10003, "third"};
        std::filesystem::remove(root_ + "/" + LIST);
        std::filesystem::create_directory(root_ + "/" + LIST);
        EXPECT_FALSE(files_.writeScript(10003));
        EXPECT_EQ(files_.currentScript_, 0u);
        // The entry for 10003 must not stay in memory when the list file could not be replaced, or
        // the two would disagree.
        EXPECT_EQ(numbers(files_), (std::vector<uint32_t>{10001, 10002}));
        EXPECT_EQ(occurrences(errors.text(), "cannot write tool/effect/particle_list.txt"), 1)
            << errors.text();
        // One "cannot write" in total means that the list was the only file to fail; the script's
        // own file was not reported.
        EXPECT_EQ(occurrences(errors.text(), "cannot write"), 1) << errors.text();
        std::filesystem::remove(root_ + "/" + LIST);
        // With an ordinary file back in place, the same save is tried again below, using the
        // prepared_ entry that the failed attempt must have left intact.
        put(LIST, list);
    }
    // Saved: listed in order, current.
    ASSERT_TRUE(files_.writeScript(10003));
    EXPECT_EQ(files_.currentScript_, 10003u);
    EXPECT_EQ(numbers(files_), (std::vector<uint32_t>{10001, 10002, 10003}));
    EXPECT_EQ(files_.scripts_[2].comment, "third");
    ASSERT_TRUE(files_.readScript(10003, false));
    EXPECT_EQ(files_.current_.sprites[0].wait, 5) << "the save before the failed one's value";
}

}  // namespace
