#pragma once
// CP949 at the edges. Texts stay CP949 bytes inside the program; they are converted only where they
// meet the outside (UTF-8 file names and sources, fonts, the input method).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

// The CP949 lead-byte test, whatever the locale: 0x81..0xFE starts a two-byte character.
inline bool isCp949LeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Length in bytes of the character starting at `i` (1 or 2; 1 for a lead byte cut off by the end).
inline size_t cp949CharLength(std::string_view text, size_t i) {
    return isCp949LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// The start of the character that ends just before byte `pos`, found by walking from byte 0: the
// byte before a position cannot tell a trail byte from an ASCII character (trail bytes reach 0x41).
size_t cp949PreviousBoundary(std::string_view text, size_t pos);

// The length of the longest prefix of `text` of at most `limit` bytes that does not end inside a
// two-byte character, so a cut never leaves a lone lead byte behind.
size_t cp949CutAt(std::string_view text, size_t limit);

// UTF-8 to CP949 (not EUC-KR: the extended syllables need CP949). A character that cannot be mapped
// is dropped without cutting the rest.
std::string utf8ToCp949(std::string_view utf8);
// The same conversion where a dropped character matters (a pass phrase): false, with `out` empty,
// when any character of the text is not valid UTF-8 or has no CP949 form.
bool utf8ToCp949Whole(std::string_view utf8, std::string& out);

// The Unicode code point of a two-byte CP949 character, or 0 when the pair is not a character.
uint32_t cp949PairToUnicode(unsigned char lead, unsigned char trail);

// CP949 to UTF-8. An invalid byte is skipped and the conversion goes on.
std::string cp949ToUtf8(std::string_view cp949);

}  // namespace Platform
