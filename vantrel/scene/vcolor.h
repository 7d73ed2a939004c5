#pragma once
// Colours: GColor, four floats; GColor32, the packed 32-bit ARGB form the device and the GUI use.
#include <cstdint>

namespace Vantrel {

struct GColor {
    // Opaque white.
    constexpr GColor() : r(1.0f), g(1.0f), b(1.0f), a(1.0f) {}
    constexpr GColor(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}

    void set(float nr, float ng, float nb, float na = 1.0f) {
        r = nr;
        g = ng;
        b = nb;
        a = na;
    }

    bool operator==(const GColor&) const = default;

    float r, g, b, a;
};

// Stored as the bytes blue, green, red, alpha, so the four bytes read as one little-endian word
// 0xAARRGGBB.
struct GColor32 {
    // Opaque white.
    constexpr GColor32() : b(0xFF), g(0xFF), r(0xFF), a(0xFF) {}
    constexpr explicit GColor32(std::uint32_t argb)
        : b(static_cast<std::uint8_t>(argb)),
          g(static_cast<std::uint8_t>(argb >> 8)),
          r(static_cast<std::uint8_t>(argb >> 16)),
          a(static_cast<std::uint8_t>(argb >> 24)) {}
    constexpr GColor32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
        : b(b), g(g), r(r), a(a) {}

    void set(std::uint8_t nr, std::uint8_t ng, std::uint8_t nb, std::uint8_t na) {
        r = nr;
        g = ng;
        b = nb;
        a = na;
    }
    void setArgb(std::uint32_t argb) { *this = GColor32(argb); }
    constexpr std::uint32_t argb() const {
        return static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 |
               static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(a) << 24;
    }

    // Unequal when any of the four bytes differs.
    bool operator==(const GColor32&) const = default;

    std::uint8_t b, g, r, a;
};

static_assert(sizeof(GColor32) == 4);

}  // namespace Vantrel
