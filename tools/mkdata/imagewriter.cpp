/*
 * Encodes pictures as DDS, TGA or BMP bytes in memory. Each writer asks a Paint function for the
 * ARGB colour at a pixel counted from the top left, so the caller decides where the pixels come
 * from. A writer puts its header first and then appends the pixel data through the little-endian
 * helpers or byte by byte. Sizes are used as given, so width and height must be at least 1.
 */
#include "tools/mkdata/imagewriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imbrel/data/recordbytes.h"

namespace MkData {

namespace {

// Four magic bytes plus the 124-byte header structure; the offsets in ddsHeader count from the
// magic.
constexpr size_t DDS_HEADER_SIZE = 128;

// Fields not set here stay zero. bodySize matters for DXT1 alone; the plain format stores the
// bytes per row instead, 4096 for a width of 1024.
std::vector<uint8_t> ddsHeader(int width, int height, bool dxt1, size_t bodySize) {
    std::vector<uint8_t> out(DDS_HEADER_SIZE, 0);
    uint8_t* h = out.data();
    std::memcpy(h, "DDS ", 4);
    RecordBytes::putU32(h, 4, 124);
    // caps, height, width, pixel format, and pitch or linear size
    RecordBytes::putU32(h, 8, 0x1007 | (dxt1 ? 0x80000u : 0x8u));
    RecordBytes::putU32(h, 12, static_cast<uint32_t>(height));
    RecordBytes::putU32(h, 16, static_cast<uint32_t>(width));
    RecordBytes::putU32(h, 20, static_cast<uint32_t>(dxt1 ? bodySize : static_cast<size_t>(width) * 4));
    RecordBytes::putU32(h, 76, 32);
    if (dxt1) {
        RecordBytes::putU32(h, 80, 0x4);
        std::memcpy(h + 84, "DXT1", 4);
    } else {
        RecordBytes::putU32(h, 80, 0x41);  // RGB with alpha
        RecordBytes::putU32(h, 88, 32);
        // The masks match the order in which appendLe32 writes an ARGB value: blue, green, red,
        // alpha.
        RecordBytes::putU32(h, 92, 0x00FF0000u);
        RecordBytes::putU32(h, 96, 0x0000FF00u);
        RecordBytes::putU32(h, 100, 0x000000FFu);
        RecordBytes::putU32(h, 104, 0xFF000000u);
    }
    RecordBytes::putU32(h, 108, 0x1000);
    return out;
}

// Drops the low bits of each channel, so close colours can become equal. 806040 gives 16, 24 and
// 8, packed as 0x8308.
uint16_t to565(uint32_t argb) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

void appendLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void appendLe32(std::vector<uint8_t>& out, uint32_t v) {
    appendLe16(out, v & 0xFFFF);
    appendLe16(out, v >> 16);
}

}  // namespace

Paint flatPaint(uint32_t argb) {
    return [argb](int, int) { return argb; };
}

std::vector<uint8_t> ddsArgb(int width, int height, const Paint& paint) {
    const size_t body = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::vector<uint8_t> out = ddsHeader(width, height, false, body);
    out.reserve(out.size() + body);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) appendLe32(out, paint(x, y));
    return out;
}

std::vector<uint8_t> ddsDxt1(int width, int height, const Paint& paint) {
    // A partial block counts as a whole one of 8 bytes: a 5 by 5 image takes 2 * 2 * 8 = 32.
    const size_t body = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) * 8;
    std::vector<uint8_t> out = ddsHeader(width, height, true, body);
    out.reserve(out.size() + body);
    for (int by = 0; by < height; by += 4) {
        for (int bx = 0; bx < width; bx += 4) {
            // Two end points from the block's own colours and each texel on the one it equals, so a
            // block of at most two colours (a fill and its border) decodes exactly (to 5-6-5).
            uint16_t texel[16];
            bool clear[16];
            bool anyClear = false;
            for (int i = 0; i < 16; ++i) {
                // Beyond the right or bottom side the last column or row is repeated, so the
                // padding brings no new colour into the block.
                const uint32_t argb =
                    paint(std::min(bx + i % 4, width - 1), std::min(by + i / 4, height - 1));
                texel[i] = to565(argb);
                clear[i] = (argb >> 24) < 0x80;
                anyClear |= clear[i];
            }
            // A block with see-through texels uses the three-colour mode (c0 <= c1), whose index 3 is
            // transparent black.
            int first = 0;
            while (first < 15 && clear[first]) ++first;
            // In a block with no opaque texel, first stops at 15, both end points are equal and
            // each index becomes 3.
            uint16_t c0 = texel[first], c1 = texel[first];
            for (int i = 0; i < 16; ++i)
                if (!clear[i] && texel[i] != c0) {
                    c1 = texel[i];
                    break;
                }
            if (anyClear ? c0 > c1 : c0 < c1) std::swap(c0, c1);  // four-colour mode needs c0 > c1
            // Indices refer to the end points after the swap. If a border of 0x49C4 is found
            // before its fill of 0x8308, the swap makes the fill c0, and a border along just the
            // top row gives 0x55. A texel that matches neither end point gets index 0 and so takes
            // c0.
            uint32_t indices = 0;
            for (int i = 0; i < 16; ++i) {
                if (clear[i])
                    indices |= 3u << (2 * i);
                else if (texel[i] != c0)
                    indices |= (texel[i] == c1 ? 1u : 0u) << (2 * i);
            }
            appendLe16(out, c0);
            appendLe16(out, c1);
            appendLe32(out, indices);
        }
    }
    return out;
}

std::vector<uint8_t> tga32(int width, int height, const Paint& paint) {
    // There is no identification text or colour map, so the pixels follow these 18 bytes directly.
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    RecordBytes::putU16(out.data(), 12, static_cast<uint16_t>(width));
    RecordBytes::putU16(out.data(), 14, static_cast<uint16_t>(height));
    out[16] = 32;
    out[17] = 0x28;  // 8 alpha bits, top-left origin
    out.reserve(out.size() + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) appendLe32(out, paint(x, y));
    return out;
}

std::vector<uint8_t> bmp24(int width, int height, const Paint& paint) {
    // Each row is padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    const size_t body = stride * static_cast<size_t>(height);
    std::vector<uint8_t> out;
    out.reserve(54 + body);
    out.push_back('B');
    out.push_back('M');
    appendLe32(out, static_cast<uint32_t>(54 + body));
    appendLe32(out, 0);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    appendLe32(out, 54);
    appendLe32(out, 40);
    appendLe32(out, static_cast<uint32_t>(width));
    appendLe32(out, static_cast<uint32_t>(height));
    appendLe16(out, 1);
    appendLe16(out, 24);
    appendLe32(out, 0);
    appendLe32(out, static_cast<uint32_t>(body));
    appendLe32(out, 2835);
    appendLe32(out, 2835);
    appendLe32(out, 0);
    appendLe32(out, 0);
    // A positive height in the header means rows are stored bottom up, so the last row goes first.
    // The format has no room for alpha, which is dropped.
    for (int y = height - 1; y >= 0; --y) {
        size_t row = out.size();
        for (int x = 0; x < width; ++x) {
            const uint32_t c = paint(x, y);
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
            out.push_back(static_cast<uint8_t>(c >> 16));
        }
        out.resize(row + stride, 0);
    }
    return out;
}

}  // namespace MkData
