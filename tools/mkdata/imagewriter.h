#pragma once
// Image files for generated data: DDS (A8R8G8B8 and DXT1), 32-bit TGA and 24-bit BMP, painted by a
// colour function, so the demo set and tests carry pictures without keeping binaries.
#include <cstdint>
#include <functional>
#include <vector>

namespace MkData {

// 0xAARRGGBB of texel (x, y), row 0 at the top.
using Paint = std::function<uint32_t(int x, int y)>;

// Uncompressed 32-bit DDS, one level.
std::vector<uint8_t> ddsArgb(int width, int height, const Paint& paint);
// DXT1 DDS, one level. A 4 x 4 block of one or two colours keeps them exactly (to 5-6-5); a third
// colour in a block takes the first.
std::vector<uint8_t> ddsDxt1(int width, int height, const Paint& paint);
// Uncompressed 32-bit TGA with alpha, rows stored top first.
std::vector<uint8_t> tga32(int width, int height, const Paint& paint);
// 24-bit BMP, rows stored bottom first.
std::vector<uint8_t> bmp24(int width, int height, const Paint& paint);

// A paint of one colour.
Paint flatPaint(uint32_t argb);

}  // namespace MkData
