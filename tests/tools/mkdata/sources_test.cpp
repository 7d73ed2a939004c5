// The generated source kinds refuse bad lines naming the line, and pictures keep their fills.
#include <gtest/gtest.h>

#include "imbrel/data/recordbytes.h"
#include "tools/mkdata/charset.h"
#include "tools/mkdata/imageset.h"
#include "tools/mkdata/soundset.h"
#include "tools/mkdata/sourcelines.h"
#include "tools/mkdata/worldset.h"

namespace {

TEST(DemoSources, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        std::string source;
        const char* error;
    };
    // Most texts start with the line number and stop early, as only a part of the message is
    // compared. A character source with no class at all has no line to blame, so its text carries
    // no number.
    const Case cases[] = {
        {"@characters\nclass 5 1001 1 2 3\n", "line 2: class CLASS(1-4)"},
        {"@characters\nclass 1 1001 1 2\n", "line 2: class CLASS(1-4)"},
        {"@characters\nclass 1 1001 1 2 3\ncreature monster 300 beast 9 1 1 1\n", "line 3: model past"},
        {"@characters\nclass 1 1001 1 2 3\narmour 7 5 1\n", "line 3: armour slot kind"},
        {"@characters\nclass 1 1001 1 2 3\nemote 15 /x 0\n", "line 3: emote INDEX"},
        {"@characters\nclass 1 1001 1 2 3\npick humanoid 0\n", "line 3: pick humanoid|beast"},
        {"@characters\nclass 1 1001 1 2 3\npick bird 2\n", "line 3: pick humanoid|beast"},
        {"@characters\nheld 1 x\n", "line 2: motion ids expected"},
        {"@characters\n", "no class"},
        {"@images\nrect 0 0 1 1 ffffff\n", "line 2: rect before an image"},
        {"@images\nimage a.dds png 4 4 000000\n", "line 2: image PATH"},
        {"@images\nimage a.dds argb 4 4 00000\n", "line 2: image PATH"},
        {"@images\nimage a.dds argb 4 4 000000\nrect 0 0 0 1 ffffff\n", "line 3: rect X Y"},
        {"@images\ngrid 0 0 2 2 4 4 ffffff\n", "line 2: grid before an image"},
        {"@images\nimage a.dds argb 4 4 000000\ngrid 0 0 0 2 4 4 ffffff\n", "line 3: grid X Y COLUMNS"},
        {"@images\nimage a.dds argb 4 4 000000\ngrid 0 0 65 1 4 4 ffffff\n", "line 3: grid X Y COLUMNS"},
        {"@images\nimage a.dds argb 4 4 000000\ngrid 0 0 2 2 4 4 fffff\n", "line 3: grid X Y COLUMNS"},
        {"@world 1000\n", "line 1: map number"},
        {"@world 0\nsound hum 1 800000001 0 0 10\n", "line 2: sound wlk|run"},
        {"@world 0\nsound eff 256 800000001 0 0 10\n", "line 2: sound wlk|run"},
        {"@world 0\nspeeds 2\n", "line 2: speed whose cloud patterns fit"},
        {"@sounds\ntone 4d 800000001 0.1 440\n", "line 2: tone 2d|3d|both"},
        {"@sounds\ntone 2d 8000001 0.1 440\n", "line 2: tone 2d|3d|both"},
        // Comment and blank lines count towards the number; a word behind "#" is never read.
        {"# tones\n@sounds # kind\n\n# tone 4d 1 1 1\ntone 2d 800000001 0.1 440 # ok\ntone 2d 1 0.1 440\n",
         "line 6: tone 2d|3d|both"},
        {"@world 0 # first\n\nspeeds 2 # too few\n", "line 3: speed whose cloud patterns fit"},
        {"@images\n#image a.dds argb 4 4 000000\nrect 0 0 1 1 ffffff\n", "line 3: rect before an image"},
        {"\n@characters\n  # class 1 1001 1 2 3\nclass 9 1001 1 2 3\n", "line 4: class CLASS(1-4)"},
    };
    // Error text and outputs are made afresh for each case, so a message left by one source can't
    // satisfy the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string error;
        std::vector<MkData::MapFile> built;
        // The source's own kind marker picks the builder. Character sources come last, behind an
        // assertion, so a source that no kind recognises stops the test instead of passing
        // unchecked.
        if (MkData::isWorldSource(c.source)) {
            EXPECT_FALSE(MkData::buildWorldSet(c.source, built, &error));
        } else if (MkData::isSoundSource(c.source)) {
            EXPECT_FALSE(MkData::buildSoundSet(c.source, built, &error));
        } else if (MkData::isImageSource(c.source)) {
            std::vector<MkData::MapFile> files;
            EXPECT_FALSE(MkData::buildImageSet(c.source, files, &error));
        } else {
            ASSERT_TRUE(MkData::isCharacterSource(c.source));
            MkData::CharacterSetDesc desc;
            EXPECT_FALSE(MkData::parseCharacterSource(c.source, desc, &error));
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(DemoSources, TheLineWalkCutsCommentsAndCountsEveryLine) {
    MkData::SourceLines lines("@kind\n\n  # all comment\nfirst 1 2#3 4\n\t\nlast x  # y\n\n");
    std::vector<std::string> seen;  // each line's first word, the rest and the line its error names
    std::string word;
    while (lines.next(word)) {
        std::string rest, w, error;
        while (lines.words() >> w) rest += " " + w;
        // The failure call returns false besides writing the message, so a parser can return its
        // result directly.
        EXPECT_FALSE(lines.fail(&error, "why"));
        seen.push_back(word + rest + " / " + error);
    }
    const std::vector<std::string> expected{"@kind / line 1: why", "first 1 2 / line 4: why",
                                            "last x / line 6: why"};
    EXPECT_EQ(seen, expected);
    std::string error;
    lines.fail(&error, "after");
    EXPECT_EQ(error, "line 7: after");  // a check after the walk names the last line read
    EXPECT_FALSE(lines.fail(nullptr, "no error text wanted"));
}

TEST(DemoSources, FillsAndBordersLandOnTheirTexels) {
    std::vector<MkData::MapFile> files;
    std::string error;
    ASSERT_TRUE(
        MkData::buildImageSet("@images\nimage a.dds argb 8 8 102030\nrect 2 2 4 4 80ff40\n"
                              "image b.dds dxt1 8 8 102030\nrect 4 4 4 4 80ff40\n",
                              files, &error))
        << error;
    ASSERT_EQ(files.size(), 2u);
    // A DDS file opens with 128 bytes, a 4-byte magic and a 124-byte header; the texels follow.
    const uint8_t* argb = files[0].bytes.data() + 128;
    // Rows are packed without padding: texel (2, 2) of the 8-wide image is number 18, at byte 72.
    auto texel = [&](int x, int y) { return RecordBytes::u32(argb, static_cast<size_t>(y * 8 + x) * 4); };
    EXPECT_EQ(texel(0, 0), 0xFF102030u);
    // Each channel is scaled and rounded down: 0x80 is 128, giving 76 or 0x4C; 0xFF gives 153 or
    // 0x99; 0x40 gives 38 or 0x26. Alpha stays at FF.
    EXPECT_EQ(texel(2, 2), 0xFF4C9926u);  // the border, three fifths of the fill
    EXPECT_EQ(texel(3, 3), 0xFF80FF40u);
    // The rectangle covers 2 to 5 on both axes, so 6 is the first texel past it.
    EXPECT_EQ(texel(6, 6), 0xFF102030u);
    // DXT1: the block at (4, 4) holds the fill's border and centre, the first block the background.
    ASSERT_EQ(files[1].bytes.size(), 128u + 4 * 8);
    const uint8_t* blocks = files[1].bytes.data() + 128;
    // DXT1 end colours are packed as 5, 6 and 5 bits: 102030 becomes 2, 8 and 6, or 0x1106.
    const uint16_t background = (0x10 >> 3) << 11 | (0x20 >> 2) << 5 | (0x30 >> 3);
    EXPECT_EQ(RecordBytes::u16(blocks, 0), background);
    // The four bytes after the two end colours hold a 2-bit index per texel; zero puts all sixteen
    // on the first colour.
    EXPECT_EQ(RecordBytes::u32(blocks, 4), 0u);
    const uint16_t fill = (0x80 >> 3) << 11 | (0xFF >> 2) << 5 | (0x40 >> 3);
    // Blocks take 8 bytes and run row by row, two to a row here, so the one at (4, 4) is number 3
    // and starts at byte 24.
    EXPECT_EQ(RecordBytes::u16(blocks, 24), fill);  // brighter end first
    // Border and centre differ in colour, so the indices can't all be zero.
    EXPECT_NE(RecordBytes::u32(blocks, 28), 0u);
}

// A grid is a fill per cell, each with its own border: the cells' edges meet between them.
TEST(DemoSources, AGridPaintsEachCellWithItsBorder) {
    std::vector<MkData::MapFile> files;
    std::string error;
    ASSERT_TRUE(MkData::buildImageSet("@images\nimage g.dds argb 12 8 102030\ngrid 1 1 2 1 5 4 80ff40\n",
                                      files, &error))
        << error;
    ASSERT_EQ(files.size(), 1u);
    const uint8_t* argb = files[0].bytes.data() + 128;
    auto texel = [&](int x, int y) { return RecordBytes::u32(argb, static_cast<size_t>(y * 12 + x) * 4); };
    // Cells are 5 by 4 texels from (1, 1): the first spans x 1 to 5, the second 6 to 10, both y 1
    // to 4. Columns 5 and 6 are therefore both border, while column 11 and row 5 are background.
    const struct {
        int x, y;
        uint32_t colour;
    } texels[] = {
        {0, 0, 0xFF102030u}, {1, 1, 0xFF4C9926u}, {3, 2, 0xFF80FF40u},  {5, 2, 0xFF4C9926u},
        {6, 2, 0xFF4C9926u}, {8, 2, 0xFF80FF40u}, {10, 2, 0xFF4C9926u}, {11, 2, 0xFF102030u},
        {3, 4, 0xFF4C9926u}, {3, 5, 0xFF102030u},
    };
    for (const auto& t : texels) EXPECT_EQ(texel(t.x, t.y), t.colour) << t.x << ", " << t.y;
}

TEST(DemoSources, SeeThroughTexelsOfADxt1ImageUseTheTransparentIndex) {
    std::vector<MkData::MapFile> files;
    std::string error;
    // The right half clear; its 4 x 8 rectangle's border is clear too.
    ASSERT_TRUE(
        MkData::buildImageSet("@images\nimage c.dds dxt1 8 8 102030\nrect 4 0 4 8 00000000\n"
                              "image d.dds dxt1 4 4 102030\nrect 2 0 2 4 00808080\n",
                              files, &error))
        << error;
    const uint8_t* blocks = files[0].bytes.data() + 128;
    const uint16_t background = (0x10 >> 3) << 11 | (0x20 >> 2) << 5 | (0x30 >> 3);
    EXPECT_EQ(RecordBytes::u16(blocks, 0), background);  // opaque blocks as before
    EXPECT_EQ(RecordBytes::u32(blocks, 4), 0u);
    EXPECT_EQ(RecordBytes::u32(blocks, 12), 0xFFFFFFFFu);                  // every texel on index 3
    // A first end colour greater than the second would select four-colour mode, where index 3 is
    // an opaque blend instead of transparent.
    EXPECT_LE(RecordBytes::u16(blocks, 8), RecordBytes::u16(blocks, 10));  // three-colour mode
    // Half of a block clear: the opaque half keeps the background, the other half index 3.
    const uint8_t* half = files[1].bytes.data() + 128;
    EXPECT_LE(RecordBytes::u16(half, 0), RecordBytes::u16(half, 2));
    const uint16_t c0 = RecordBytes::u16(half, 0);
    // The order of the ends is left open, so the background may sit on either; the test looks up
    // which index holds it.
    const int opaqueIndex = c0 == background ? 0 : 1;
    // Texel i has its index at bits 2i and 2i + 1, counted row by row, so i % 4 is the column. The
    // clear rectangle covers columns 2 and 3: texel 6, in column 2, must read 3.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((RecordBytes::u32(half, 4) >> (2 * i)) & 3u,
                  i % 4 >= 2 ? 3u : static_cast<uint32_t>(opaqueIndex))
            << i;
}

}  // namespace
