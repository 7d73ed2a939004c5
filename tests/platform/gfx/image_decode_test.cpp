// Image readers: good files of each kind decode to the right pixels; cut, oversized and unknown
// files are refused. Files are built here byte by byte (PNG and JPEG through their libraries).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstring>

#include "platform/gfx/pgfxmemory.h"
#include "platform/gfx/pimageload.h"
#include "platform/gfx/precordingdevice.h"

using namespace Platform;

namespace {

// Builds small image files in memory and checks what the image reader, the block compression, the
// pixel packing and the loaders into textures and surfaces make of them. The helpers append to a
// little-endian byte buffer or drive the PNG and JPEG libraries, and the tests then patch the
// result or add pixel data to it. One table of good files serves two tests: the first compares
// decoded pixels with the table, the second feeds in the shorter prefixes of each file. The
// texture and surface tests work on a recording device, so they need no window.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(uint32_t x) {
        v.push_back(uint8_t(x));
        return *this;
    }
    // Low byte first: 0x1234 is stored as 34 12. u32 builds on this, so the multi-byte fields come
    // out little-endian whatever machine runs the test.
    Bytes& u16(uint32_t x) { return u8(x).u8(x >> 8); }
    Bytes& u32(uint32_t x) { return u16(x).u16(x >> 16); }
    Bytes& zeros(size_t n) {
        v.insert(v.end(), n, 0);
        return *this;
    }
    Bytes& raw(const char* s, size_t n) {
        v.insert(v.end(), s, s + n);
        return *this;
    }
};

// BMP with a 40-byte information header. Rows are given top first and written bottom first.
std::vector<uint8_t> bmp(int w, int h, int bits, const std::vector<std::vector<uint8_t>>& rowsTopFirst,
                         const std::vector<uint32_t>& palette = {}, bool topDown = false,
                         uint32_t compression = 0, const std::vector<uint32_t>& masks = {}) {
    Bytes b;
    uint32_t palBytes = uint32_t(palette.size() * 4), maskBytes = uint32_t(masks.size() * 4);
    // Masks sit between the header and the palette and move the pixels back: three masks give 14 +
    // 40 + 12 = 66.
    uint32_t off = 14 + 40 + maskBytes + palBytes;
    // The file size is left at 0, so the good files also show that the reader does not depend on
    // it.
    b.raw("BM", 2).u32(0).u32(0).u32(off);
    // A negative height marks a top-down file: h = 2 is stored as 0xFFFFFFFE.
    b.u32(40).u32(uint32_t(w)).u32(uint32_t(topDown ? -h : h)).u16(1).u16(uint32_t(bits)).u32(compression);
    b.u32(0).u32(0).u32(0).u32(uint32_t(palette.size())).u32(0);
    for (uint32_t m : masks) b.u32(m);
    for (uint32_t c : palette) b.u32(c);
    for (int i = 0; i < h; ++i) {
        // The caller must pass at least h rows, even if they are empty as for RLE data, because
        // each one is looked up here.
        const auto& row = rowsTopFirst[size_t(topDown ? i : h - 1 - i)];
        // Padding is measured from the start of the pixels, not of the file, since 54 is not a
        // multiple of 4. A 9-byte row gets 3 zero bytes; an empty row gets none.
        b.v.insert(b.v.end(), row.begin(), row.end());
        while ((b.v.size() - off) % 4) b.u8(0);
    }
    return b.v;
}

// Writes the 18 header bytes; the caller appends the colour map, if there is one, and then the
// pixels. A nonzero mapLen also sets the map-present byte, so the two cannot disagree.
std::vector<uint8_t> tgaHeader(int type, int bits, int w, int h, int desc, int mapLen = 0, int mapBits = 0) {
    Bytes b;
    b.u8(0).u8(mapLen ? 1 : 0).u8(uint32_t(type)).u16(0).u16(uint32_t(mapLen)).u8(uint32_t(mapBits));
    b.u16(0).u16(0).u16(uint32_t(w)).u16(uint32_t(h)).u8(uint32_t(bits)).u8(uint32_t(desc));
    return b.v;
}

// Writes the magic and the 124-byte header, and the caller appends the levels. Note that height is
// stored before width. masks must hold exactly four values, red, green, blue and alpha, or the
// size check at the end fails.
std::vector<uint8_t> ddsHeader(uint32_t w, uint32_t h, uint32_t mips, uint32_t pfFlags, uint32_t fourcc,
                               uint32_t bits = 0, std::vector<uint32_t> masks = {0, 0, 0, 0},
                               uint32_t caps2 = 0) {
    Bytes b;
    // The 0x20000 flag is set only for more than one level, while the count itself is written in
    // either case.
    b.raw("DDS ", 4).u32(124).u32(0x1007 | (mips > 1 ? 0x20000 : 0)).u32(h).u32(w).u32(0).u32(0).u32(mips);
    b.zeros(44);
    b.u32(32).u32(pfFlags).u32(fourcc).u32(bits);
    for (uint32_t m : masks) b.u32(m);
    b.u32(0x1000).u32(caps2).zeros(12);
    EXPECT_EQ(128u, b.v.size());
    return b.v;
}

// argb holds w * h pixels, row by row from the top. Without alpha the top byte of each pixel is
// dropped, so callers that compare pixels expect 0xFF there.
std::vector<uint8_t> png(uint32_t w, uint32_t h, bool alpha, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng hands over the file in pieces; the callback finds the output vector through the io
    // pointer and appends each piece. out must therefore stay in place until png_write_end has
    // returned.
    png_set_write_fn(
        p, &out,
        [](png_structp pp, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pp));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(p, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<uint8_t> row;
    for (uint32_t y = 0; y < h; ++y) {
        row.clear();
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = argb[y * w + x];
            // PNG stores red, green, blue and then alpha, so the bytes are picked from the ARGB
            // value one at a time: 0x80FF0000 becomes FF 00 00 80.
            row.push_back(uint8_t(c >> 16));
            row.push_back(uint8_t(c >> 8));
            row.push_back(uint8_t(c));
            if (alpha) row.push_back(uint8_t(c >> 24));
        }
        png_write_row(p, row.data());
    }
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

// Compresses a picture of a single colour, which leaves no edges for the lossy coding to blur and
// lets the test compare with a small tolerance.
std::vector<uint8_t> jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are derived from the input colour space, so that must be set first; the quality
    // call then adjusts the tables made here.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row;
    for (int x = 0; x < w; ++x) row.insert(row.end(), {r, g, b});
    // jpeg_write_scanlines moves next_scanline forward, which ends the loop. The same row buffer
    // serves for each line.
    while (c.next_scanline < c.image_height) {
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&c, &rp, 1);
    }
    jpeg_finish_compress(&c);
    // mem and size are final only after jpeg_finish_compress. The library allocated the buffer and
    // destroying the compressor does not release it, hence the copy here and the free below.
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

struct Good {
    const char* name;
    std::vector<uint8_t> file;
    // format is the layout the file had, such as FMT_P8 for a palette picture, while the decoded
    // pixels are ARGB in each case.
    uint32_t width, height, format, fileFormat;
    std::vector<std::pair<std::pair<int, int>, uint32_t>> pixels;  // (x, y) -> ARGB
};

std::vector<Good> goodFiles() {
    std::vector<Good> g;
    // 24-bit, 3 x 2: padding after each 9-byte row; rows bottom first
    g.push_back({"bmp 24-bit",
                 bmp(3, 2, 24, {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {10, 20, 30, 40, 50, 60, 70, 80, 90}}),
                 3,
                 2,
                 FMT_R8G8B8,
                 IFF_BMP,
                 {{{0, 0}, 0xFFFF0000u},
                  {{1, 0}, 0xFF00FF00u},
                  {{2, 0}, 0xFF0000FFu},
                  {{0, 1}, 0xFF1E140Au},
                  {{2, 1}, 0xFF5A5046u}}});
    // The first row given is red (bytes 0, 0, 255 in blue, green, red order) and must stay on top,
    // because the stored height is -2.
    g.push_back({"bmp 24-bit top-down",
                 bmp(1, 2, 24, {{0, 0, 255}, {255, 0, 0}}, {}, true),
                 1,
                 2,
                 FMT_R8G8B8,
                 IFF_BMP,
                 {{{0, 0}, 0xFFFF0000u}, {{0, 1}, 0xFF0000FFu}}});
    // The fourth byte is 0, so a reader that took it for alpha would return 0x00030201 instead of
    // the opaque value.
    g.push_back({"bmp 32-bit ignores the fourth byte",
                 bmp(1, 1, 32, {{1, 2, 3, 0}}),
                 1,
                 1,
                 FMT_X8R8G8B8,
                 IFF_BMP,
                 {{{0, 0}, 0xFF030201u}}});
    // Palette entries go out as blue, green, red, zero: 0x00112233 becomes 33 22 11 00. The zero
    // fourth byte must not make the colour transparent.
    g.push_back({"bmp 8-bit palette",
                 bmp(2, 1, 8, {{1, 0}}, {0x00112233u, 0x00AABBCCu}),
                 2,
                 1,
                 FMT_P8,
                 IFF_BMP,
                 {{{0, 0}, 0xFFAABBCCu}, {{1, 0}, 0xFF112233u}}});
    // The high half of a byte is the left pixel: 0x10, 0x20 reads as indices 1, 0, 2, and the last
    // half byte is unused because the width is 3.
    g.push_back({"bmp 4-bit palette",
                 bmp(3, 1, 4, {{0x10, 0x20}}, {0x000000FFu, 0x0000FF00u, 0x00FF0000u}),
                 3,
                 1,
                 FMT_P8,
                 IFF_BMP,
                 {{{0, 0}, 0xFF00FF00u}, {{1, 0}, 0xFF0000FFu}, {{2, 0}, 0xFFFF0000u}}});
    // The top bit is the leftmost pixel: 0xA0 is 1010 0000, giving white, black, white. Nine
    // pixels force a second byte, whose top bit is pixel 8.
    g.push_back(
        {"bmp 1-bit palette",
         bmp(9, 1, 1, {{0xA0, 0x80}}, {0x00000000u, 0x00FFFFFFu}),
         9,
         1,
         FMT_P8,
         IFF_BMP,
         {{{0, 0}, 0xFFFFFFFFu}, {{1, 0}, 0xFF000000u}, {{2, 0}, 0xFFFFFFFFu}, {{8, 0}, 0xFFFFFFFFu}}});
    // The bytes form 0x7C1F: red 31, green 0, blue 31. Full five-bit values must widen to 255, not
    // 248.
    g.push_back({"bmp 16-bit 5-5-5",
                 bmp(1, 1, 16, {{0x1F, 0x7C}}),
                 1,
                 1,
                 FMT_X1R5G5B5,
                 IFF_BMP,
                 {{{0, 0}, 0xFFFF00FFu}}});
    // Compression 3 means that masks follow the header. The pixel 0x07E0 fills the six green bits
    // and nothing else.
    g.push_back({"bmp 16-bit 5-6-5 bit fields",
                 bmp(1, 1, 16, {{0xE0, 0x07}}, {}, false, 3, {0xF800, 0x07E0, 0x001F}),
                 1,
                 1,
                 FMT_R5G6B5,
                 IFF_BMP,
                 {{{0, 0}, 0xFF00FF00u}}});
    {
        // RLE8: a run of 3 of colour 1, end of line, three literal pixels 0 1 1 (padded), end of bitmap
        auto f = bmp(3, 2, 8, {{}, {}}, {0x00FF0000u, 0x000000FFu}, false, 1);
        // bmp() got empty rows, so these bytes begin right at the pixel offset. Reading in pairs:
        // 3 1 is the run, 0 0 ends the line, 0 3 announces the literals 0 1 1 with one pad byte, 0
        // 1 ends the picture. The run comes first and so belongs to the bottom row, y = 1.
        f.insert(f.end(), {3, 1, 0, 0, 0, 3, 0, 1, 1, 0, 0, 1});
        g.push_back({"bmp RLE8",
                     f,
                     3,
                     2,
                     FMT_P8,
                     IFF_BMP,
                     {{{0, 1}, 0xFF0000FFu},
                      {{2, 1}, 0xFF0000FFu},
                      {{0, 0}, 0xFFFF0000u},
                      {{1, 0}, 0xFF0000FFu},
                      {{2, 0}, 0xFF0000FFu}}});
    }
    {
        auto f = tgaHeader(2, 24, 2, 1, 0);
        f.insert(f.end(), {1, 2, 3, 4, 5, 6});
        g.push_back(
            {"tga 24-bit", f, 2, 1, FMT_R8G8B8, IFF_TGA, {{{0, 0}, 0xFF030201u}, {{1, 0}, 0xFF060504u}}});
    }
    {
        auto f = tgaHeader(2, 32, 1, 2, 0x28);  // top-left origin, 8 alpha bits
        // Stored as blue, green, red, alpha: 0, 0, 255, 128 is red at alpha 0x80.
        f.insert(f.end(), {0, 0, 255, 128, 255, 0, 0, 64});
        g.push_back({"tga 32-bit top-down with alpha",
                     f,
                     1,
                     2,
                     FMT_A8R8G8B8,
                     IFF_TGA,
                     {{{0, 0}, 0x80FF0000u}, {{0, 1}, 0x400000FFu}}});
    }
    {
        auto f = tgaHeader(2, 24, 1, 2, 0);  // bottom-left origin: the first row is the bottom
        f.insert(f.end(), {0, 0, 255, 255, 0, 0});
        g.push_back(
            {"tga bottom-up", f, 1, 2, FMT_R8G8B8, IFF_TGA, {{{0, 1}, 0xFFFF0000u}, {{0, 0}, 0xFF0000FFu}}});
    }
    {
        auto f = tgaHeader(10, 24, 4, 1, 0x20);
        // A packet byte with the top bit set is a run, and the low seven bits hold the count less
        // one: 0x82 is 2 + 1 = 3 pixels. 0x00 is a raw packet of one pixel.
        f.insert(f.end(), {0x82, 0, 255, 0, 0x00, 255, 0, 0});  // run of 3 green, one raw blue
        g.push_back({"tga RLE 24-bit",
                     f,
                     4,
                     1,
                     FMT_R8G8B8,
                     IFF_TGA,
                     {{{0, 0}, 0xFF00FF00u}, {{2, 0}, 0xFF00FF00u}, {{3, 0}, 0xFF0000FFu}}});
    }
    {
        // The map has two 24-bit entries, so it takes six bytes ahead of the two index bytes.
        auto f = tgaHeader(1, 8, 2, 1, 0x20, 2, 24);
        f.insert(f.end(), {0, 0, 255, 255, 0, 0, 1, 0});  // map: red, blue; pixels 1 0
        g.push_back(
            {"tga colour-mapped", f, 2, 1, FMT_P8, IFF_TGA, {{{0, 0}, 0xFF0000FFu}, {{1, 0}, 0xFFFF0000u}}});
    }
    {
        auto f = tgaHeader(3, 8, 1, 1, 0);
        // 77 is 0x4D; grey goes into red, green and blue alike, with full alpha.
        f.push_back(77);
        g.push_back({"tga grey", f, 1, 1, FMT_L8, IFF_TGA, {{{0, 0}, 0xFF4D4D4Du}}});
    }
    {
        // The masks place alpha in the top byte, so the little-endian words appended below already
        // equal the expected ARGB values.
        auto f = ddsHeader(2, 1, 1, 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
        Bytes p;
        p.u32(0x80102030u).u32(0xFFA0B0C0u);
        f.insert(f.end(), p.v.begin(), p.v.end());
        g.push_back(
            {"dds A8R8G8B8", f, 2, 1, FMT_A8R8G8B8, IFF_DDS, {{{0, 0}, 0x80102030u}, {{1, 0}, 0xFFA0B0C0u}}});
    }
    {
        // With an alpha mask of 0 the pixel must come out opaque. The bytes 00 F8 form 0xF800,
        // full red.
        auto f = ddsHeader(1, 1, 1, 0x40, 0, 16, {0xF800, 0x07E0, 0x001F, 0});
        f.insert(f.end(), {0x00, 0xF8});
        g.push_back({"dds R5G6B5", f, 1, 1, FMT_R5G6B5, IFF_DDS, {{{0, 0}, 0xFFFF0000u}}});
    }
    {
        std::vector<uint32_t> px = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        g.push_back(
            {"png RGB",
             png(2, 2, false, px),
             2,
             2,
             FMT_X8R8G8B8,
             IFF_PNG,
             {{{0, 0}, 0xFFFF0000u}, {{1, 0}, 0xFF00FF00u}, {{0, 1}, 0xFF0000FFu}, {{1, 1}, 0xFFFFFFFFu}}});
        // The second pixel is fully transparent, which checks that its zero alpha survives
        // decoding.
        std::vector<uint32_t> pa = {0x80FF0000u, 0x00000000u};
        g.push_back({"png RGBA",
                     png(2, 1, true, pa),
                     2,
                     1,
                     FMT_A8R8G8B8,
                     IFF_PNG,
                     {{{0, 0}, 0x80FF0000u}, {{1, 0}, 0x00000000u}}});
    }
    return g;
}

}  // namespace

TEST(ImageDecode, GoodFilesOfEveryKind) {
    for (const Good& g : goodFiles()) {
        SCOPED_TRACE(g.name);
        DecodedImage img;
        // A failure here must stop the test, since the checks below would read an image that was
        // not filled in.
        ASSERT_EQ(GFX_OK, decodeImage(g.file.data(), g.file.size(), &img));
        EXPECT_EQ(g.width, img.width);
        EXPECT_EQ(g.height, img.height);
        EXPECT_EQ(g.format, img.sourceFormat);
        EXPECT_EQ(g.fileFormat, img.fileFormat);
        // Checked with ASSERT because the loop below indexes argb by y * width + x and would run
        // past a short buffer.
        ASSERT_EQ(size_t(g.width) * g.height, img.argb.size());
        for (const auto& [at, want] : g.pixels)
            EXPECT_EQ(want, img.argb[size_t(at.second) * g.width + size_t(at.first)])
                << std::hex << at.first << "," << at.second;
    }
}

TEST(ImageDecode, JpegDecodesCloseToItsColour) {
    auto f = jpeg(16, 8, 200, 40, 90);
    DecodedImage img;
    ASSERT_EQ(GFX_OK, decodeImage(f.data(), f.size(), &img));
    EXPECT_EQ(16u, img.width);
    EXPECT_EQ(8u, img.height);
    EXPECT_EQ(uint32_t(IFF_JPG), img.fileFormat);
    // Index 64 is the first pixel of row 4, half way down the 16 x 8 picture.
    uint32_t c = img.argb[8 * 16 / 2];
    EXPECT_EQ(0xFFu, c >> 24);
    EXPECT_NEAR(200, int((c >> 16) & 0xFF), 4);
    EXPECT_NEAR(40, int((c >> 8) & 0xFF), 4);
    EXPECT_NEAR(90, int(c & 0xFF), 4);
}

TEST(ImageDecode, EveryCutOfAGoodFileIsRefusedOrReadWithinItsBytes) {
    // Each cut copy lives in its own allocation, so reading past it is caught by the sanitizer build.
    for (const Good& g : goodFiles()) {
        SCOPED_TRACE(g.name);
        // Not each prefix has to fail, so refusals are counted. The shortest good file, the grey
        // TGA, has 18 + 1 = 19 bytes, so the required number is 14 for each entry.
        size_t refused = 0;
        // Starts at 0, so the reader is also given an empty buffer, whose data pointer may be
        // null.
        for (size_t n = 0; n < g.file.size(); ++n) {
            std::vector<uint8_t> cut(g.file.begin(), g.file.begin() + long(n));
            DecodedImage img;
            if (gfxFailed(decodeImage(cut.data(), cut.size(), &img))) ++refused;
        }
        // at least every cut inside the header is refused
        EXPECT_GE(refused, std::min<size_t>(g.file.size(), 14));
    }
    auto f = jpeg(16, 16, 1, 2, 3);
    for (size_t n : {size_t(0), size_t(2), size_t(20), f.size() / 2}) {
        std::vector<uint8_t> cut(f.begin(), f.begin() + long(n));
        DecodedImage img;
        decodeImage(cut.data(), cut.size(), &img);  // must not crash; a cut JPEG may still decode partly
    }
}

TEST(ImageDecode, RefusesOversizedAndUnknownFiles) {
    struct Bad {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Bad> table;
    {
        auto f = bmp(1, 1, 24, {{0, 0, 0}});
        uint32_t huge = 100000;
        // Offset 18 is the width: 14 bytes of file header and then the 4-byte header size.
        std::memcpy(&f[18], &huge, 4);
        table.push_back({"bmp wider than any texture", f});
    }
    {
        auto f = bmp(1, 1, 24, {{0, 0, 0}});
        uint32_t off = 0x7FFFFFF0u;
        // Offset 10 holds the start of the pixels. The value is close to the top of the signed
        // 32-bit range, so adding a row size to it in int could overflow.
        std::memcpy(&f[10], &off, 4);
        table.push_back({"bmp pixel offset past the end", f});
    }
    {
        auto f = bmp(2, 1, 8, {{0, 0}}, {0, 0});
        uint32_t colours = 100000;
        // Offset 46 is the colour count, 32 bytes into the information header. The file holds two
        // entries, and eight bits can address no more than 256.
        std::memcpy(&f[46], &colours, 4);
        table.push_back({"bmp palette count too large", f});
    }
    table.push_back({"bmp RLE4", bmp(2, 1, 4, {{0}}, {0, 0}, false, 2)});
    table.push_back({"bmp 2 bits per pixel", bmp(2, 1, 2, {{0}}, {0, 0, 0, 0})});
    // The pixels would take 65535 * 65535 * 3 = 12884508675 bytes, more than 32 bits can count,
    // and 30 bytes follow the header.
    table.push_back({"tga 65535 square", [] {
                         auto f = tgaHeader(2, 24, 65535, 65535, 0);
                         f.insert(f.end(), 30, 0);
                         return f;
                     }()});
    table.push_back({"tga unknown type", tgaHeader(4, 24, 1, 1, 0)});
    // mapLen stays 0, so the header announces no map although type 1 needs one; the index byte is
    // there, which leaves the map as what is lacking.
    table.push_back({"tga colour-mapped without a map", [] {
                         auto f = tgaHeader(1, 8, 1, 1, 0);
                         f.push_back(0);
                         return f;
                     }()});
    table.push_back({"tga RLE run past the data", [] {
                         auto f = tgaHeader(10, 24, 4, 1, 0);
                         // 0x83 asks for a run of 4 pixels, which fits the width, but the file
                         // ends before the run's colour.
                         f.push_back(0x83);
                         return f;
                     }()});
    table.push_back({"dds 65536 wide", ddsHeader(65536, 4, 1, 0x4, FMT_DXT1)});
    table.push_back({"dds zero height", ddsHeader(4, 0, 1, 0x4, FMT_DXT1)});
    // Eight bytes for each of six faces are supplied, so the data is complete and it is the cube
    // map flag that must be refused.
    table.push_back({"dds cube map", [] {
                         auto f = ddsHeader(4, 4, 1, 0x4, FMT_DXT1, 0, {0, 0, 0, 0}, 0x200);
                         f.insert(f.end(), 8 * 6, 0);
                         return f;
                     }()});
    table.push_back({"dds unknown code", [] {
                         auto f = ddsHeader(4, 4, 1, 0x4, fourCC('A', 'T', 'I', '2'));
                         f.insert(f.end(), 16, 0);
                         return f;
                     }()});
    table.push_back({"dds first level cut", [] {
                         // An 8 x 8 picture has four blocks of 16 bytes, 64 in total, and 40
                         // follow. A missing later level is tolerated, but a cut first level is
                         // not.
                         auto f = ddsHeader(8, 8, 1, 0x4, FMT_DXT5);
                         f.insert(f.end(), 40, 0);
                         return f;
                     }()});
    table.push_back({"dds pixels cut", [] {
                         auto f = ddsHeader(4, 4, 1, 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
                         // Needs 4 * 4 * 4 = 64 bytes, so the file is exactly one pixel short.
                         f.insert(f.end(), 60, 0);
                         return f;
                     }()});
    table.push_back({"dds 12 bits per pixel", ddsHeader(4, 4, 1, 0x40, 0, 12, {0xF00, 0xF0, 0xF, 0})});
    table.push_back({"png with a broken chunk", [] {
                         auto f = png(2, 2, false, {1, 2, 3, 4});
                         // The signature takes 8 bytes and the IHDR chunk 25, so the next chunk
                         // starts at 33. Byte 40 is the last letter of its type, after the 4-byte
                         // length.
                         f[40] ^= 0xFF;
                         return f;
                     }()});
    table.push_back({"empty", {}});
    table.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});
    for (const Bad& b : table) {
        DecodedImage img;
        // EXPECT rather than ASSERT, so one wrongly accepted file does not hide the rest; the name
        // tells which entry failed.
        EXPECT_EQ(GFXERR_BADIMAGE, decodeImage(b.file.data(), b.file.size(), &img)) << b.name;
    }
}

TEST(ImageDecode, DdsLevelsBlocksAndAShortChain) {
    // 8 x 8 DXT1 with a full chain of 4 levels (32 + 8 + 8 + 8 bytes); the last level missing keeps 3
    auto f = ddsHeader(8, 8, 4, 0x4, FMT_DXT1);
    // This covers the 8 x 8, 4 x 4 and 2 x 2 levels. A level smaller than a block still takes a
    // whole one, 8 bytes.
    f.insert(f.end(), 32 + 8 + 8, 0xAB);
    DecodedImage img;
    ASSERT_EQ(GFX_OK, decodeImage(f.data(), f.size(), &img));
    EXPECT_TRUE(img.isCompressed());
    EXPECT_EQ(3u, img.fileMipLevels);
    // compressed has one entry per level that was kept; the size is asserted before entries 0 and
    // 2 are read.
    ASSERT_EQ(3u, img.compressed.size());
    EXPECT_EQ(32u, img.compressed[0].size());
    EXPECT_EQ(8u, img.compressed[2].size());
    // a mip count beyond the chain of the size is cut to it
    auto g = ddsHeader(4, 4, 30, 0x4, FMT_DXT1);
    // 4 x 4, 2 x 2 and 1 x 1 are the whole chain, one block each, so the 30 in the header must be
    // cut to 3.
    g.insert(g.end(), 8 * 3, 0);
    ASSERT_EQ(GFX_OK, decodeImage(g.data(), g.size(), &img));
    EXPECT_EQ(3u, img.fileMipLevels);
}

TEST(BlockCompression, DecodesAlphaOfEachKindAndRoundTripsFlatBlocks) {
    // DXT3: explicit 4-bit alpha, texel 0 alpha 0x3, texel 1 alpha 0xF; colour all c0 = white
    uint8_t dxt3[16] = {0xF3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    uint32_t px[16];
    decodeDXT(FMT_DXT3, dxt3, 4, 4, px);
    // The low half of the byte is the first texel, and four bits widen by repeating: 3 becomes
    // 0x33.
    EXPECT_EQ(0x33FFFFFFu, px[0]);
    EXPECT_EQ(0xFFFFFFFFu, px[1]);
    EXPECT_EQ(0x00FFFFFFu, px[2]);
    // DXT5: a0 = 200, a1 = 100, texel 0 index 0, texel 1 index 1, texel 2 index 2 = (6 a0 + a1) / 7
    uint8_t dxt5[16] = {200, 100, 0x08 | (2 << 6), 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    decodeDXT(FMT_DXT5, dxt5, 4, 4, px);
    EXPECT_EQ(200u, px[0] >> 24);
    EXPECT_EQ(100u, px[1] >> 24);
    // (1200 + 100) / 7 rounds down to 185.
    EXPECT_EQ((6u * 200 + 100) / 7, px[2] >> 24);
    // DXT1 three-colour mode: index 3 is transparent black
    uint8_t dxt1[8] = {0x00, 0x00, 0xFF, 0xFF, 0x03, 0, 0, 0};
    decodeDXT(FMT_DXT1, dxt1, 4, 4, px);
    EXPECT_EQ(0u, px[0]);
    EXPECT_EQ(0xFF000000u, px[1]);
    // encode then decode: two exact colours and two alphas come back
    uint32_t in[16];
    for (int i = 0; i < 16; ++i) in[i] = (i < 8 ? 0xFFFF0000u : 0x000000FFu) | (i < 8 ? 0 : 0);
    for (uint32_t fmt : {uint32_t(FMT_DXT3), uint32_t(FMT_DXT5)}) {
        uint32_t src[16];
        for (int i = 0; i < 16; ++i) src[i] = i < 8 ? 0xFFFF0000u : 0x000000FFu;
        uint8_t blk[16];
        encodeDXT(fmt, src, 4, 4, blk);
        decodeDXT(fmt, blk, 4, 4, px);
        // Exact comparison works because pure red and blue fit 5-6-5 without loss, and alphas 255
        // and 0 are the ends of both alpha codings.
        EXPECT_EQ(0xFFFF0000u, px[0]) << fmt;
        EXPECT_EQ(0x000000FFu, px[15]) << fmt;
    }
    uint8_t blk[8];
    // Columns alternate between transparent and green. DXT1 can express transparency only in
    // three-colour mode, so the encoder must order its two colours for that.
    for (int i = 0; i < 16; ++i) in[i] = i % 2 ? 0xFF00FF00u : 0x00000000u;
    encodeDXT(FMT_DXT1, in, 4, 4, blk);
    decodeDXT(FMT_DXT1, blk, 4, 4, px);
    EXPECT_EQ(0xFF00FF00u, px[1]);
    EXPECT_EQ(0u, px[0]);
}

TEST(PixelFormats, PackAndUnpackEachFormat) {
    // argb is packed and unpacked is what must come back. Formats without alpha return 0xFF, and
    // A8 returns zero colour. One-bit alpha switches between 0x7F and 0x80. In A4R4G4B4, 0x78 is
    // kept as 7 and returns as 0x77.
    struct {
        uint32_t format, argb, unpacked;
    } table[] = {
        {FMT_A8R8G8B8, 0x80102030u, 0x80102030u}, {FMT_X8R8G8B8, 0x00102030u, 0xFF102030u},
        {FMT_R8G8B8, 0x12345678u, 0xFF345678u},   {FMT_R5G6B5, 0xFFFF0000u, 0xFFFF0000u},
        {FMT_A1R5G5B5, 0x7F00FF00u, 0x0000FF00u}, {FMT_A1R5G5B5, 0x8000FF00u, 0xFF00FF00u},
        {FMT_X1R5G5B5, 0x0000FF00u, 0xFF00FF00u}, {FMT_A4R4G4B4, 0x50787878u, 0x55777777u},
        {FMT_L8, 0xFFFFFFFFu, 0xFFFFFFFFu},       {FMT_A8, 0x7F123456u, 0x7F000000u},
    };
    for (const auto& t : table) {
        // Four bytes hold the widest format in the table.
        uint8_t buf[4] = {};
        packPixel(t.format, t.argb, buf);
        EXPECT_EQ(t.unpacked, unpackPixel(t.format, buf)) << t.format << " " << std::hex << t.argb;
    }
}

TEST(TextureFromMemory, MipChainInfoPaletteAndKeyOnARecordingDevice) {
    RecordingDevice rec;
    auto file = png(6, 3, true, std::vector<uint32_t>(18, 0xFF00FF00u));
    file = png(6, 3, true, [] {
        std::vector<uint32_t> px(18, 0xFF112233u);
        // One pixel equals the colour key passed below; the other 17 do not.
        px[0] = 0xFFFF00FFu;
        return px;
    }());
    GfxTexture* t = nullptr;
    GfxImageInfo info{};
    GfxPaletteEntry pal[256];
    // Filled with a pattern so that the zero checked later must have been written by the call,
    // even though the PNG has no palette.
    std::memset(pal, 0x5A, sizeof pal);
    ASSERT_EQ(GFX_OK,
              createTextureFromMemory(&rec, file.data(), file.size(), 0, 0, 0, 0, FMT_UNKNOWN, POOL_MANAGED,
                                      GFX_DEFAULT, GFX_DEFAULT, 0xFFFF00FFu, &info, pal, &t));
    // Zero width, height and level count were passed, so these come from the file: 6 x 3, then 3 x
    // 1, then 1 x 1 make 3 levels. The size is not rounded up to powers of two.
    EXPECT_EQ((std::vector<std::string>{"createTexture 6 3 3 0 21 1 -> #3"}), rec.calls());
    EXPECT_EQ(6u, info.width);
    EXPECT_EQ(3u, info.height);
    EXPECT_EQ(uint32_t(FMT_A8R8G8B8), info.format);
    EXPECT_EQ(uint32_t(IFF_PNG), info.imageFileFormat);
    EXPECT_EQ(0, pal[17].red);
    GfxLockedRect lr;
    t->lockRect(0, &lr, nullptr, LOCK_READONLY);
    // The pixel matching the key turns into transparent black, colour included, while its
    // neighbour keeps its value.
    EXPECT_EQ(0u, static_cast<uint32_t*>(lr.bits)[0]);  // keyed
    EXPECT_EQ(0xFF112233u, static_cast<uint32_t*>(lr.bits)[1]);
    t->unlockRect(0);
    t->lockRect(2, &lr, nullptr, LOCK_READONLY);  // 1 x 1 at the end of the chain
    // Shows that the smallest level was filled from the picture rather than left at zero.
    EXPECT_NE(0u, static_cast<uint32_t*>(lr.bits)[0]);
    t->unlockRect(2);
    t->release();
    // a device that refuses the texture passes its error back
    rec.setSupportedTextureFormats({});
    EXPECT_EQ(GFXERR_INVALIDCALL,
              createTextureFromMemory(&rec, file.data(), file.size(), 0, 0, 1, 0, FMT_A8R8G8B8, POOL_MANAGED,
                                      GFX_DEFAULT, GFX_DEFAULT, 0, nullptr, nullptr, &t));
    // t still held the released texture's pointer, so null here shows that the failed call cleared
    // it.
    EXPECT_EQ(nullptr, t);
}

TEST(TextureFromMemory, SurfaceLoadScalesIntoItsRectangleAndLeavesTheRestAlone) {
    RecordingDevice rec;
    GfxSurface* s = nullptr;
    rec.createImageSurface(8, 8, FMT_A8R8G8B8, &s);
    GfxLockedRect lr;
    s->lockRect(&lr, nullptr, 0);
    // Writing 64 pixels in one go, like the lookup further down, relies on rows lying 32 bytes
    // apart without a gap.
    for (int i = 0; i < 64; ++i) static_cast<uint32_t*>(lr.bits)[i] = 0xFF777777u;
    s->unlockRect();
    auto file = bmp(2, 1, 24, {{0, 0, 255, 255, 0, 0}});  // red, blue
    // Right and bottom are exclusive, so this is 4 x 2 pixels and each source pixel becomes 2 x 2:
    // columns 2 and 3 red, 4 and 5 blue. Point filtering keeps the colours unmixed.
    GfxRect dest{2, 2, 6, 4};
    ASSERT_EQ(GFX_OK, loadSurfaceFromMemory(s, nullptr, &dest, file.data(), file.size(), nullptr,
                                            FILTER_POINT, 0, nullptr));
    s->lockRect(&lr, nullptr, LOCK_READONLY);
    // Captures lr by reference, so it follows the new pointer after the second lock; call it only
    // while the surface is locked.
    auto at = [&](int x, int y) { return static_cast<uint32_t*>(lr.bits)[y * 8 + x]; };
    EXPECT_EQ(0xFFFF0000u, at(2, 2));
    EXPECT_EQ(0xFFFF0000u, at(3, 3));
    EXPECT_EQ(0xFF0000FFu, at(5, 3));
    // These two points lie just left and just right of the rectangle and must keep the grey fill.
    EXPECT_EQ(0xFF777777u, at(1, 2));
    EXPECT_EQ(0xFF777777u, at(6, 3));
    s->unlockRect();
    // bad bytes leave the surface as it was
    uint8_t junk[3] = {'B', 'M', 0};
    EXPECT_EQ(GFXERR_BADIMAGE,
              loadSurfaceFromMemory(s, nullptr, nullptr, junk, 3, nullptr, GFX_DEFAULT, 0, nullptr));
    GfxRect outside{0, 0, 9, 9};
    EXPECT_EQ(GFXERR_INVALIDCALL, loadSurfaceFromMemory(s, nullptr, &outside, file.data(), file.size(),
                                                        nullptr, GFX_DEFAULT, 0, nullptr));
    s->lockRect(&lr, nullptr, LOCK_READONLY);
    // Still red after both refused loads, so neither wrote to the surface before failing.
    EXPECT_EQ(0xFFFF0000u, at(2, 2));
    s->unlockRect();
    s->release();
}
