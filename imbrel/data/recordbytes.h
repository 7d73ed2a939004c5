#pragma once
// Little-endian field access over the raw bytes of a table record. The record classes keep the disk
// bytes unchanged and read every field through these, so a field's offset is the same on disk and in
// memory and no struct padding or alignment can shift it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/pcodepage.h"

namespace RecordBytes {

// True when a field of `width` bytes at `offset` lies inside a record of `size` bytes; every record
// class checks each of its offsets with it at compile time.
constexpr bool fits(size_t offset, size_t width, size_t size) {
    return offset + width <= size;
}

inline uint8_t u8(const uint8_t* p, size_t offset) {
    return p[offset];
}
inline uint16_t u16(const uint8_t* p, size_t offset) {
    return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}
inline int16_t i16(const uint8_t* p, size_t offset) {
    return static_cast<int16_t>(u16(p, offset));
}
inline uint32_t u32(const uint8_t* p, size_t offset) {
    return static_cast<uint32_t>(p[offset]) | (static_cast<uint32_t>(p[offset + 1]) << 8) |
           (static_cast<uint32_t>(p[offset + 2]) << 16) | (static_cast<uint32_t>(p[offset + 3]) << 24);
}
inline int32_t i32(const uint8_t* p, size_t offset) {
    return static_cast<int32_t>(u32(p, offset));
}
inline float f32(const uint8_t* p, size_t offset) {
    uint32_t bits = u32(p, offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The longest start of `s`, at most `width` bytes, that ends at a whole CP949 character: a lead byte
// left alone at the end (by this cut or by whoever cut the text before) would take the first byte of
// whatever is joined after it ("가" + 0xB0 + "님이" reads "가객…"). The characters are walked from the
// start, as a trail byte can look like a lead byte. Every fixed-length cut of a name goes through it.
inline std::string_view wholeCut(std::string_view s, size_t width) {
    const size_t length = s.size() < width ? s.size() : width;
    size_t whole = 0;
    while (whole < length) {
        const size_t next = whole + (Platform::isCp949LeadByte(static_cast<unsigned char>(s[whole])) ? 2 : 1);
        if (next > length) break;
        whole = next;
    }
    return s.substr(0, whole);
}

// A NUL-padded text field, never read past its width: a text that fills its field has no NUL. The
// text ends at its last whole CP949 character (wholeCut).
inline std::string_view text(const uint8_t* p, size_t offset, size_t width) {
    const char* s = reinterpret_cast<const char*>(p + offset);
    const void* nul = std::memchr(s, 0, width);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : width;
    return wholeCut(std::string_view(s, length), length);
}

inline void putU8(uint8_t* p, size_t offset, uint8_t v) {
    p[offset] = v;
}
inline void putU16(uint8_t* p, size_t offset, uint16_t v) {
    p[offset] = static_cast<uint8_t>(v);
    p[offset + 1] = static_cast<uint8_t>(v >> 8);
}
inline void putI16(uint8_t* p, size_t offset, int16_t v) {
    putU16(p, offset, static_cast<uint16_t>(v));
}
inline void putU32(uint8_t* p, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putI32(uint8_t* p, size_t offset, int32_t v) {
    putU32(p, offset, static_cast<uint32_t>(v));
}
inline void putF32(uint8_t* p, size_t offset, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, offset, bits);
}
// Copies at most `width` bytes of the text, cut at a whole character (wholeCut), and pads the rest of
// the field with NULs.
inline void putText(uint8_t* p, size_t offset, size_t width, std::string_view s) {
    const std::string_view kept = wholeCut(s, width);
    std::memcpy(p + offset, kept.data(), kept.size());
    std::memset(p + offset + kept.size(), 0, width - kept.size());
}

}  // namespace RecordBytes
