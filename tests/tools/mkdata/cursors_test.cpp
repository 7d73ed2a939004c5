// The demo's cursor images as the client draws them: a pointer's top-left corner goes to the mouse
// position, so the point a cursor aims at is its top-left pixel. Every cursor that clicks (the arrow,
// the battle sword, the hand's four frames) covers that corner; the battle cross used to stand at its
// image's middle, 32 pixels right of and below the point a click took.
#include <gtest/gtest.h>

#include "demoset.h"
#include "imbrel/data/recordbytes.h"

namespace {

TEST(DemoCursors, EveryClickingCursorAimsWithItsTopLeftPixel) {
    const char* const files[] = {"data/cursor/stand.dds",       "data/cursor/battle.dds",
                                 "data/cursor/hand-jap-01.dds", "data/cursor/hand-jap-02.dds",
                                 "data/cursor/hand-jap-03.dds", "data/cursor/hand-jap-04.dds"};
    constexpr size_t HEADER = 128;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string& bytes = demoset::entry(file);
        ASSERT_GT(bytes.size(), HEADER);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        const uint32_t height = RecordBytes::u32(data, 12), width = RecordBytes::u32(data, 16);
        ASSERT_EQ(bytes.size(), HEADER + size_t{width} * height * 4);
        auto opaque = [&](uint32_t x, uint32_t y) {
            return RecordBytes::u32(data + HEADER, (size_t{y} * width + x) * 4) >> 24 >= 0x80;
        };
        // The corner and the pixels next to it: the aiming point sits on the drawn shape.
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x) EXPECT_TRUE(opaque(x, y)) << "(" << x << ", " << y << ")";
        // Nothing of the shape lies in the far half of the image, as a cross centred there would.
        size_t far = 0;
        for (uint32_t y = height / 2; y < height; ++y)
            for (uint32_t x = width / 2; x < width; ++x) far += opaque(x, y);
        EXPECT_EQ(far, 0u);
    }
}

}  // namespace
