// The record text reader over literal fields: where a text ends inside its fixed width, and the
// CP949 character a field cut in two leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/data/recordbytes.h"

namespace {

TEST(RecordBytesText, EndsAtTheNulTheWidthOrTheLastWholeCharacter) {
    // Each field sits at offset 2 of its record, between two guard bytes that must never be read.
    struct Case {
        const char* name;
        std::string field;
        std::string expected;
    } cases[] = {
        {"ASCII padded with NULs", std::string("Ara\0\0\0", 6), "Ara"},
        {"ASCII filling the field", "Arang!", "Arang!"},
        {"empty", std::string(6, '\0'), ""},
        {"Hangul filling the field", "\xB0\xA1\xB3\xAA\xB4\xD9", "\xB0\xA1\xB3\xAA\xB4\xD9"},
        {"a lead byte alone at the end of a full field", "\xB0\xA1\xB3\xAA\xB4\xD9\xB0",
         "\xB0\xA1\xB3\xAA\xB4\xD9"},
        {"a lead byte alone before the NUL", std::string("\xB0\xA1\xB0\0\0\0", 6), "\xB0\xA1"},
        {"a lead byte alone after ASCII", "Ab\xC7", "Ab"},
        {"a field of one lead byte", "\xC7", ""},
        // 0xB0 0xB0 is one character: the third 0xB0 is the one left alone, not the second.
        {"lead bytes that are trail bytes too, odd", "\xB0\xB0\xB0", "\xB0\xB0"},
        {"lead bytes that are trail bytes too, even", "\xB0\xB0\xB0\xB0", "\xB0\xB0\xB0\xB0"},
        // 0x81 0x41 is one character whose trail byte is an ASCII letter.
        {"an ASCII-looking trail byte, then a lone lead", "\x81\x41\x81", "\x81\x41"},
        {"an ASCII-looking trail byte, whole", "\x81\x41z", "\x81\x41z"},
        {"0xFF is no lead byte", "ab\xFF", "ab\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = {0xB0, 0xB0};
        record.insert(record.end(), c.field.begin(), c.field.end());
        record.push_back(0xB0);
        const std::string_view read = RecordBytes::text(record.data(), 2, c.field.size());
        EXPECT_EQ(std::string(read), c.expected);
        EXPECT_EQ(read.data(), reinterpret_cast<const char*>(record.data() + 2));
    }
}

// A 17-byte name field holding eight Hangul syllables and the lead byte of a ninth: the text joined
// after it keeps its own first character.
TEST(RecordBytesText, ANameCutInsideACharacterLeavesTheJoinedTextWhole) {
    const std::string field = "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0";
    ASSERT_EQ(field.size(), 17u);
    std::vector<uint8_t> record(field.begin(), field.end());
    const std::string joined = std::string(RecordBytes::text(record.data(), 0, 17)) + "\xB4\xD4\xC0\xCC";
    EXPECT_EQ(joined, "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB4\xD4\xC0\xCC");
}

// A name written into a fixed field, or cut to a fixed length, ends at a whole character: the
// field's last byte stays NUL rather than take the lead byte of a cut syllable.
TEST(RecordBytesText, FixedCutsOfANameKeepWholeCharacters) {
    const std::string ga = "\xB0\xA1";
    const struct {
        std::string text;
        size_t width;
        std::string kept;
    } cases[] = {
        {"A" + ga + ga, 4, "A" + ga},
        {"A" + ga + ga, 5, "A" + ga + ga},
        {ga + ga, 3, ga},
        {"\x81\x41\x81\x41", 3, "\x81\x41"},  // a trail byte that looks like a letter
        {"abc", 2, "ab"},
        {"ab\xB0", 8, "ab"},  // a lead byte the text itself ends in
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(RecordBytes::wholeCut(c.text, c.width)), c.kept) << c.width;
        std::vector<uint8_t> field(c.width + 1, 0xEE);
        RecordBytes::putText(field.data(), 0, c.width, c.text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data()), c.kept.size()), c.kept);
        for (size_t i = c.kept.size(); i < c.width; ++i) EXPECT_EQ(field[i], 0) << c.width << " " << i;
        EXPECT_EQ(field[c.width], 0xEE) << "nothing written past the field";
    }
}

}  // namespace
