// Effect textures load without their alpha and the effects add their light: a demo effect picture
// whose clear parts are not black draws as a bright square (a white flash over the player on every
// world entry, a square around every ring).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "demoset.h"

namespace {

// The colour (0xRRGGBB, alpha left out) of one pixel of an uncompressed 32-bit top-left TGA.
uint32_t tgaRgb(const std::string& tga, int x, int y) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(tga[i]); };
    const int width = byte(12) | byte(13) << 8;
    const size_t at = 18 + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return static_cast<uint32_t>(byte(at + 2)) << 16 | static_cast<uint32_t>(byte(at + 1)) << 8 | byte(at);
}

TEST(DemoEffectPictures, ClearPartsAreBlackAndShapesLight) {
    struct Case {
        const char* name;
        int size;
        int litX, litY;      // a pixel inside the shape
        int clearX, clearY;  // a pixel outside it, besides the corners
    };
    const Case cases[] = {
        {"aura", 64, 32, 32, 1, 32},  {"flash", 64, 32, 32, 10, 10}, {"glow", 64, 32, 32, 2, 32},
        {"mark", 64, 32, 10, 10, 10}, {"ring", 64, 8, 32, 32, 32},   {"spark", 16, 8, 8, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& tga = demoset::entry(std::string("data/effect/texture/") + c.name + ".tga");
        ASSERT_EQ(tga.size(), 18u + static_cast<size_t>(c.size) * c.size * 4);
        ASSERT_EQ(static_cast<uint8_t>(tga[16]), 32);
        const int last = c.size - 1;
        for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {c.clearX, c.clearY}})
            EXPECT_EQ(tgaRgb(tga, x, y), 0u) << "at " << x << ", " << y;
        EXPECT_GE(tgaRgb(tga, c.litX, c.litY) & 0xFF, 0x80u) << "the shape itself is lit";
    }
}

}  // namespace
