/*
 * Checks the conversion of BMP files to PNG by building bitmaps byte by byte, converting them and
 * decoding the result with libpng to compare pixels. The fixture gives each test an empty
 * directory and sends the converter's messages to a temporary file, where the tests look for exact
 * texts. Settings, message stream and log path are global to the converter, so they are set before
 * a test and put back after it. Further tests cover backup names, the progress bar, the command
 * line, input from pipes, memory use and what a failed write leaves behind.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "vantrel/image/vbmp2png.h"

namespace fs = std::filesystem;
using namespace Vantrel;

namespace {

// A BMP written field by field.
struct Bmp {
    std::vector<unsigned char> b;
    void u8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
    // Low byte first, as BMP stores its numbers: 0x1234 becomes 34 12. u32 builds on this by
    // writing its low half first.
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
};

// A Windows bitmap: 40-byte header (or 12-byte), palette entries, rows as given (already padded).
std::vector<unsigned char> makeBmp(int32_t width, int32_t height, int bits,
                                   const std::vector<uint32_t>& palette,
                                   const std::vector<unsigned char>& rows, uint32_t headerSize = 40,
                                   uint32_t compression = 0) {
    // Does not check its arguments, so a test can ask for a header that contradicts itself, such
    // as a size of 8 or a negative width.
    Bmp m;
    const uint32_t entry = headerSize == 12 ? 3 : 4;
    // The pixels follow the 14-byte file header, the info header and the palette: with 40 bytes
    // and 4 colours that is 14 + 40 + 16 = 70.
    const uint32_t offset = 14 + headerSize + static_cast<uint32_t>(palette.size()) * entry;
    m.u8('B');
    m.u8('M');
    m.u32(offset + static_cast<uint32_t>(rows.size()));
    m.u32(0);
    m.u32(offset);
    m.u32(headerSize);
    // The 12-byte header has only 16 bits for each size and no compression field, so `compression`
    // is ignored here.
    if (headerSize == 12) {
        m.u16(static_cast<unsigned>(width));
        m.u16(static_cast<unsigned>(height));
        m.u16(1);
        m.u16(static_cast<unsigned>(bits));
    } else {
        m.u32(static_cast<uint32_t>(width));
        // A negative height keeps its bit pattern through the cast, and that is how a BMP marks
        // rows stored top first.
        m.u32(static_cast<uint32_t>(height));
        m.u16(1);
        m.u16(static_cast<unsigned>(bits));
        m.u32(compression);
        // 20 bytes of the header are written by now, its own size field included; zeros fill the
        // rest. The colour count is among them, so the file does not state how many palette
        // entries it has. A headerSize below 20 adds nothing and the fields above stay.
        for (uint32_t i = 20; i < headerSize; ++i) m.u8(0);
    }
    for (uint32_t c : palette) {  // 0x00RRGGBB, stored blue, green, red (, 0)
        m.u8(c & 0xFF);
        m.u8((c >> 8) & 0xFF);
        m.u8((c >> 16) & 0xFF);
        if (entry == 4) m.u8(0);
    }
    m.b.insert(m.b.end(), rows.begin(), rows.end());
    return m.b;
}

// Decoded PNG: RGB rows, top first, and the header fields.
struct Png {
    int width = 0, height = 0, depth = 0, colorType = -1, interlace = -1;
    std::vector<unsigned char> rgb;
};

// Returns false if the file cannot be opened or libpng reports an error; `out` may then be partly
// filled. The header fields are those of the file, while the pixels are expanded to 3 bytes each
// whatever the depth, so one comparison serves all the cases.
bool readPng(const std::string& path, Png& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so the struct and the file are
    // released here as well as at the end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // Read before the transformations are set, so a 1-bit palette image still reports depth 1 and
    // the palette type.
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.depth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    out.interlace = png_get_interlace_type(png, info);
    // These requests have to come before png_read_update_info, which fixes the row layout.
    // Together they turn a palette index of any depth into a red, green, blue triple and let
    // png_read_image put interlaced passes together.
    png_set_palette_to_rgb(png);
    png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Three bytes a pixel with no padding: a 3 x 2 image takes 18.
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
    std::vector<png_bytep> rows(static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) rows[y] = &out.rgb[static_cast<size_t>(y) * out.width * 3];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

class Bmp2PngTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs that go on at the same time out of each other's files.
        dir_ = fs::path(::testing::TempDir()) / ("bmp2png_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        messages_ = std::tmpfile();
        setBmp2PngMessageStream(messages_);
        setBmp2PngLogPath((dir_ / "B2PERROR.LOG").string());
        bmp2pngSettings() = Bmp2PngSettings();
    }
    void TearDown() override {
        // The converter lets go of the stream before it is closed below, so nothing is left
        // pointing at a closed file.
        setBmp2PngMessageStream(nullptr);
        setBmp2PngLogPath("");
        bmp2pngSettings() = Bmp2PngSettings();
        std::fclose(messages_);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::vector<unsigned char>& bytes) {
        // The stream is a temporary, so the file is closed and complete when the statement ends.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string readText(const std::string& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Returns everything written since the stream was last emptied, not just the new part. Reading
    // to the end leaves the position there, so later messages are added after the earlier ones.
    std::string messages() {
        std::fflush(messages_);
        std::rewind(messages_);
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, messages_)) > 0) text.append(buffer, n);
        return text;
    }

    fs::path dir_;
    FILE* messages_ = nullptr;
};

// 3 x 2, 24 bits, bottom-up: rows of 9 bytes padded to 12.
std::vector<unsigned char> rgb3x2() {
    return {// bottom row: blue, green, red pixels (stored B, G, R)
            255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,
            // top row: white, black, grey
            255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
}

}  // namespace

TEST_F(Bmp2PngTest, TwentyFourBitRoundTrip) {
    write("a.bmp", makeBmp(3, 2, 24, {}, rgb3x2()));
    BmpImage image;
    ASSERT_TRUE(readBmpFile(path("a.bmp").c_str(), image));
    // 3 pixels of 3 bytes make 9, padded to the next multiple of 4: 12. Two rows make 24.
    EXPECT_EQ(image.stride, 12u);
    EXPECT_EQ(image.imageSize, 24u);
    freeImage(image);
    ASSERT_EQ(convertBmpToPng(path("a.bmp").c_str(), path("a.png").c_str()), 0);
    Png png;
    ASSERT_TRUE(readPng(path("a.png"), png));
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
    // Differs from the stored bytes in three ways: the rows change places, blue and red are
    // swapped, and the padding is gone.
    const std::vector<unsigned char> expected = {
        255, 255, 255, 0, 0,   0, 128, 128, 128,  // top
        0,   0,   255, 0, 255, 0, 255, 0,   0};   // bottom: blue green red
    EXPECT_EQ(png.rgb, expected);
    // The status column is 22 characters wide.
    EXPECT_NE(messages().find(("OK      " + path("a.png")).substr(0, 22) + " "), std::string::npos);
}

TEST_F(Bmp2PngTest, PaletteDepthsHeadersAndRowOrders) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bmp;
        int width, height, depth;
        std::vector<unsigned char> rgb;  // expected, top row first
    };
    // Index 0 is black, 1 red, 2 green and 3 blue. In the 8-bit rows below, the two zeros after
    // each pair of pixels are padding to 4 bytes.
    const std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<Case> cases;
    // 8 bits, 2 x 2, bottom-up: bottom row [1, 2], top row [3, 0].
    cases.push_back({"8-bit",
                     makeBmp(2, 2, 8, pal, {1, 2, 0, 0, 3, 0, 0, 0}),
                     2,
                     2,
                     8,
                     {0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0}});
    // The same with a 12-byte header: 16-bit sizes and 3-byte palette entries.
    cases.push_back({"8-bit, 12-byte header",
                     makeBmp(2, 2, 8, pal, {1, 2, 0, 0, 3, 0, 0, 0}, 12),
                     2,
                     2,
                     8,
                     {0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0}});
    // Top-down (negative height): the first stored row is the top.
    cases.push_back({"8-bit top-down",
                     makeBmp(2, -2, 8, pal, {1, 2, 0, 0, 3, 0, 0, 0}),
                     2,
                     2,
                     8,
                     {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}});
    // 4 bits, 3 x 1: indexes 1, 2, 3 packed high nibble first.
    cases.push_back(
        {"4-bit", makeBmp(3, 1, 4, pal, {0x12, 0x30, 0, 0}), 3, 1, 4, {255, 0, 0, 0, 255, 0, 0, 0, 255}});
    // 1 bit, 10 x 1: 1010000011.
    {
        std::vector<unsigned char> expected;
        const int bits[10] = {1, 0, 1, 0, 0, 0, 0, 0, 1, 1};
        for (int b : bits) {
            unsigned char v = b ? 255 : 0;
            expected.insert(expected.end(), {v, 0, 0});
        }
        // 0xA0 is 10100000 and holds the first eight pixels; the last two are the top bits of
        // 0xC0, 11000000. The other six bits of that byte lie past the width and must not show.
        cases.push_back(
            {"1-bit", makeBmp(10, 1, 1, {0x000000, 0xFF0000}, {0xA0, 0xC0, 0, 0}), 10, 1, 1, expected});
    }
    // A foreign 128-byte header in front.
    {
        // 0x11 is not 'B', so the first signature is the real one at byte 128. The pixel offset in
        // the header still says 54, which has to count from that signature: the pixels lie at 128
        // + 54 = 182.
        std::vector<unsigned char> bmp(128, 0x11);
        std::vector<unsigned char> body = makeBmp(3, 2, 24, {}, rgb3x2());
        bmp.insert(bmp.end(), body.begin(), body.end());
        cases.push_back({"128-byte foreign header",
                         bmp,
                         3,
                         2,
                         8,
                         {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 255, 0, 255, 0, 255, 0, 0}});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered names, since the case names contain spaces and commas.
        const std::string in = "p" + std::to_string(n) + ".bmp", out = "p" + std::to_string(n) + ".png";
        ++n;
        write(in, c.bmp);
        ASSERT_EQ(convertBmpToPng(path(in).c_str(), path(out).c_str()), 0) << messages();
        Png png;
        ASSERT_TRUE(readPng(path(out), png));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_EQ(png.depth, c.depth);
        // Only the bitmap behind the foreign header starts with 0x11. It is also the only 24-bit
        // one, so it alone is expected as RGB; the others keep their palette.
        EXPECT_EQ(png.colorType, c.depth == 8 && c.bmp.size() > 128 && c.bmp[0] == 0x11
                                     ? PNG_COLOR_TYPE_RGB
                                     : PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.rgb, c.rgb);
    }
}

TEST_F(Bmp2PngTest, RefusalsWithTheirMessages) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bmp;
        const char* message;
    };
    const std::vector<uint32_t> pal = {0, 0xFFFFFF};
    // 64 bytes are more than the 2 x 2 bitmaps need, so those are refused for what their headers
    // say and not for an early end of file.
    std::vector<unsigned char> rows(64, 0);
    std::vector<Case> cases = {
        {"16 bits", makeBmp(2, 2, 16, {}, rows), "SKIPPED: 16 or 32 bits/pixel BMP - "},
        {"32 bits", makeBmp(2, 2, 32, {}, rows), "SKIPPED: 16 or 32 bits/pixel BMP - "},
        {"RLE8", makeBmp(2, 2, 8, pal, rows, 40, 1), "SKIPPED: Compressed or bitfield BMP - "},
        {"bit fields", makeBmp(2, 2, 16, {}, rows, 40, 3), "SKIPPED: Compressed or bitfield BMP - "},
        {"width 0", makeBmp(0, 2, 24, {}, rows), "SKIPPED: Invalid image size (width is less than one) - "},
        {"negative width", makeBmp(-4, 2, 24, {}, rows),
         "SKIPPED: Invalid image size (width is less than one) - "},
        {"height 0", makeBmp(2, 0, 24, {}, rows), "SKIPPED: Invalid image size (height is less than one) - "},
        {"height -2^31", makeBmp(2, INT32_MIN, 24, {}, rows),
         "SKIPPED: Invalid image size (height is less than one) - "},
        {"2 bits", makeBmp(2, 2, 2, pal, rows), "SKIPPED: Invalid bit depth in BMP file - "},
        {"header size 8", makeBmp(2, 2, 24, {}, rows, 8), "SKIPPED: Invalid header size in BMP file - "},
        {"header size 200", makeBmp(2, 2, 24, {}, rows, 200), "SKIPPED: Invalid header size in BMP file - "},
        {"short pixel data", makeBmp(4, 4, 24, {}, std::vector<unsigned char>(20, 0)),
         "SKIPPED: Premature end of BMP file - "},
        {"short header", std::vector<unsigned char>{'B', 'M', 0, 0}, "SKIPPED: Premature end of BMP file - "},
        {"no signature anywhere", std::vector<unsigned char>(400, 'x'), "SKIPPED: Not a BMP file - "},
        // 60000 x 60000 x 24 bits: the size is computed in 64 bits and refused, nothing is allocated.
        {"too large", makeBmp(60000, 60000, 24, {}, rows), "SKIPPED: Out of memory - "},
    };
    {
        // A pixel offset far past the palette: the count is capped at 2^depth, the gap is skipped and
        // the file then ends early.
        std::vector<unsigned char> bmp = makeBmp(2, 2, 1, pal, rows);
        // Bytes 10 to 13 hold the pixel offset, low byte first. It was 14 + 40 + 8 = 62, and the
        // whole file has only 126 bytes.
        bmp[10] = 0x00;
        bmp[11] = 0x00;
        bmp[12] = 0x10;  // offset 0x100000
        cases.push_back({"palette count capped", bmp, "SKIPPED: Premature end of BMP file - "});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = path("r" + std::to_string(n) + ".bmp"),
                          out = path("r" + std::to_string(n) + ".png");
        ++n;
        write(fs::path(in).filename().string(), c.bmp);
        // Both steps are needed to empty the stream: truncating alone would leave the write
        // position behind the new end, and a message kept from an earlier case could satisfy the
        // search below.
        std::rewind(messages_);
        ASSERT_EQ(::ftruncate(fileno(messages_), 0), 0);
        // 1 counts the one file that failed; a converted file gives 0.
        EXPECT_EQ(convertBmpToPng(in.c_str(), out.c_str()), 1);
        EXPECT_NE(messages().find(std::string(c.message) + in + "\n"), std::string::npos) << messages();
        // A refused input must not leave an empty or half-written PNG.
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(convertBmpToPng(path("missing.bmp").c_str(), path("missing.png").c_str()), 1);
    EXPECT_NE(messages().find("SKIPPED: No such file or directory - " + path("missing.bmp") + "\n"),
              std::string::npos);
    // A PNG that cannot be created: the read step succeeded, the write step failed.
    write("ok.bmp", makeBmp(3, 2, 24, {}, rgb3x2()));
    EXPECT_EQ(convertBmpToPng(path("ok.bmp").c_str(), path("no/such/dir/ok.png").c_str()), 1);
    EXPECT_NE(messages().find("SKIPPED: Cannot create - " + path("no/such/dir/ok.png") + "\n"),
              std::string::npos);
}

TEST_F(Bmp2PngTest, PaletteCountCappedAtTheDepth) {
    // 1 bit with room for 100 palette entries before the pixels: only 2 are read, the rest skipped.
    std::vector<unsigned char> bmp = makeBmp(8, 1, 1, std::vector<uint32_t>(100, 0x00FF00), {0x80, 0, 0, 0});
    write("cap.bmp", bmp);
    BmpImage image;
    ASSERT_TRUE(readBmpFile(path("cap.bmp").c_str(), image));
    EXPECT_EQ(image.paletteCount, 2);
    // Two entries of three bytes each: the fourth byte of a stored entry is not kept.
    EXPECT_EQ(image.palette.size(), 6u);
    // Proves that the other 98 entries, 392 bytes, were passed over. Reading on straight after the
    // second entry would give 0x00, the blue byte of the third.
    EXPECT_EQ(image.pixels[0], 0x80);
}

TEST_F(Bmp2PngTest, ExistingOutputIsBackedUp) {
    write("in.bmp", makeBmp(3, 2, 24, {}, rgb3x2()));
    std::ofstream(path("out.png")) << "first";
    // The file is renamed out of the way, so afterwards its old name is free and its contents live
    // on under the first backup name not yet taken: .bak, then .000, .001 and so on up to .999.
    ASSERT_EQ(backupExisting(path("out.png")), 0);
    EXPECT_FALSE(fs::exists(path("out.png")));
    EXPECT_EQ(readText(path("out.png.bak")), "first");
    std::ofstream(path("out.png")) << "second";
    ASSERT_EQ(backupExisting(path("out.png")), 0);  // .bak is taken
    EXPECT_EQ(readText(path("out.png.000")), "second");
    std::ofstream(path("out.png")) << "third";
    ASSERT_EQ(backupExisting(path("out.png")), 0);
    EXPECT_EQ(readText(path("out.png.001")), "third");
    // With no file there is nothing to move, which counts as success.
    EXPECT_EQ(backupExisting(path("nothing.png")), 0);
    // Every backup name taken: -1 after 1000 tries, and the file stays where it was.
    for (int i = 2; i < 1000; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", i);
        std::ofstream(path("out.png") + suffix) << i;
    }
    std::ofstream(path("out.png")) << "fourth";
    EXPECT_EQ(backupExisting(path("out.png")), -1);
    EXPECT_EQ(readText(path("out.png")), "fourth");
    // The last numbered backup still holds its own number, so running out of names overwrote
    // nothing.
    EXPECT_EQ(readText(path("out.png.999")), "999");
    fs::remove(path("out.png"));

    // Through the front end: the output of the same name is kept as a backup.
    std::ofstream(path("in.png")) << "old";
    std::string dir = dir_.string();
    std::vector<std::string> args = {"bmp2png", "-X", "-Q", "-D", dir, path("in.bmp")};
    // argv points into the strings of `args`, which must not be changed or moved until the call is
    // over.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_EQ(bmpToPngMain(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_EQ(readText(path("in.png.bak")), "old");
    Png png;
    EXPECT_TRUE(readPng(path("in.png"), png));
}

TEST_F(Bmp2PngTest, MeterWidthsAndWork) {
    // The length is the image's share of 1024 x 768 pixels times 56, rounded up and held at 56:
    // 100 x 100 gives 0.71, so 1, and 2048 x 2048 would give 298.67.
    EXPECT_EQ(meterLengthFor(1024, 768), 56);
    EXPECT_EQ(meterLengthFor(100, 100), 1);
    EXPECT_EQ(meterLengthFor(2048, 2048), 56);
    EXPECT_EQ(meterLengthFor(1024, 384), 28);
    EXPECT_EQ(meterLengthFor(800, 600), 35);  // ceil(26,880,000 / 786,432) = ceil(34.18)
    // Without interlacing the work is simply the number of rows.
    EXPECT_EQ(meterWorkFor(100, 100, false), 100);
    // Adam7 rows of 8 lines: passes 1..7 hold 1, 1, 1, 2, 2, 4, 4 rows, weighted 1, 1, 2, 2, 4, 4, 8.
    EXPECT_EQ(meterWorkFor(8, 8, true), 1 + 1 + 2 + 4 + 8 + 16 + 32);

    // A 1024 x 768 write draws a 56-column bar and fills it.
    std::vector<unsigned char> rows(static_cast<size_t>(1024) * 3 * 768, 0x40);
    write("big.bmp", makeBmp(1024, 768, 24, {}, rows));
    ASSERT_EQ(convertBmpToPng(path("big.bmp").c_str(), path("big.png").c_str()), 0);
    std::string text = messages();
    // The dots are drawn first and the backspaces return to the start, so that each 'o' then
    // covers a dot.
    EXPECT_NE(text.find(std::string(56, '.') + std::string(56, '\b')), std::string::npos);
    EXPECT_NE(text.find(std::string(56, 'o')), std::string::npos);
    // One 'o' too many would run past the end of the bar.
    EXPECT_EQ(text.find(std::string(57, 'o')), std::string::npos);

    // Interlaced, the weighted work still fills the bar exactly.
    bmp2pngSettings().interlace = true;
    std::rewind(messages_);
    ASSERT_EQ(::ftruncate(fileno(messages_), 0), 0);
    BmpImage image;
    ASSERT_TRUE(readBmpFile(path("big.bmp").c_str(), image));
    ASSERT_TRUE(writePngFile(path("big7.png").c_str(), image));
    text = messages();
    EXPECT_NE(text.find(std::string(56, 'o')), std::string::npos);
    Png png;
    ASSERT_TRUE(readPng(path("big7.png"), png));
    EXPECT_EQ(png.interlace, PNG_INTERLACE_ADAM7);
    // A pixel read back through all seven passes still has its value.
    EXPECT_EQ(png.rgb[0], 0x40);
}

TEST_F(Bmp2PngTest, QuietAndErrorLog) {
    bmp2pngSettings().quiet = true;
    bmp2pngSettings().logErrors = true;
    write("bad.bmp", makeBmp(2, 2, 16, {}, std::vector<unsigned char>(16, 0)));
    write("good.bmp", makeBmp(3, 2, 24, {}, rgb3x2()));
    // The good file goes first: had it printed anything, the exact comparison of the messages
    // below would fail.
    EXPECT_EQ(convertBmpToPng(path("good.bmp").c_str(), path("good.png").c_str()), 0);
    EXPECT_EQ(convertBmpToPng(path("bad.bmp").c_str(), path("bad.png").c_str()), 1);
    const std::string line = "SKIPPED: 16 or 32 bits/pixel BMP - " + path("bad.bmp") + "\n";
    EXPECT_EQ(messages(), line);  // quiet: the error alone, no progress
    EXPECT_EQ(readText(path("B2PERROR.LOG")), line);
}

TEST_F(Bmp2PngTest, FrontEndSwitchesAndNames) {
    write("SHOT.BMP", makeBmp(3, 2, 24, {}, rgb3x2()));
    write("shot2.bmp", makeBmp(3, 2, 24, {}, rgb3x2()));
    write("bad.bmp", {'B', 'M'});
    const std::string out = path("out/sub");
    // Switches may begin with '/' or '-', several letters may share one, and a value may be
    // attached as in -Fsub,up or follow as its own argument. -O names the output of the next input
    // only; the one after it goes by the usual rule again.
    std::vector<std::string> args = {"bmp2png",
                                     "/xq",
                                     "-9",
                                     "-Fsub,up",
                                     "-D",
                                     out,
                                     path("SHOT.BMP"),
                                     "-O",
                                     path("named/x.png"),
                                     path("shot2.bmp"),
                                     path("bad.bmp"),
                                     "-L"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_EQ(bmpToPngMain(static_cast<int>(argv.size()), argv.data()), 1);  // one failure
    // An upper-case input name gets an upper-case extension. Neither out/sub nor named existed
    // before, so the front end has to create both.
    EXPECT_TRUE(fs::exists(out + "/SHOT.PNG"));
    EXPECT_TRUE(fs::exists(path("named/x.png")));
    EXPECT_FALSE(fs::exists(out + "/shot2.png"));  // the -O name took it
    EXPECT_EQ(bmp2pngSettings().level, 9);
    EXPECT_EQ(bmp2pngSettings().filters, PNG_FILTER_SUB | PNG_FILTER_UP);
    EXPECT_TRUE(bmp2pngSettings().quiet);

    // The second argument is the set of filters to add to, as in the third check, where 16 stays
    // in the result. Unknown names are passed over, case does not matter, and "auto" clears what
    // came before it.
    EXPECT_EQ(parseFilterList("paeth,bogus", 0), PNG_FILTER_PAETH);
    // The five filter bits together: 8 + 16 + 32 + 64 + 128.
    EXPECT_EQ(parseFilterList("ALL", 0), 248);
    EXPECT_EQ(parseFilterList("none,avg", 16), 8 | 16 | 64);
    EXPECT_EQ(parseFilterList("sub,auto", 0), 0);
}

TEST(Bmp2PngHelpers, PathsNamesAndArguments) {
    EXPECT_STREQ(skipDrivePrefix("c:\\shots\\a.bmp"), "shots\\a.bmp");
    EXPECT_STREQ(skipDrivePrefix("/tmp/a"), "tmp/a");
    EXPECT_STREQ(baseName("a/b\\c.bmp"), "c.bmp");
    // The dot belongs to the directory, not to the name after the last separator.
    EXPECT_STREQ(extensionOf("dir.x/name"), "");
    EXPECT_STREQ(extensionOf("a/b.c.bmp"), ".bmp");
    EXPECT_STREQ(nextSeparator("ab\\cd"), "\\cd");
    EXPECT_EQ(addTrailingSeparator("dir"), "dir/");
    EXPECT_EQ(addTrailingSeparator("dir\\"), "dir\\");
    EXPECT_EQ(removeTrailingSeparator("dir/"), "dir");
    // Stripping the root would leave an empty path, so "." is returned in its place.
    EXPECT_EQ(removeTrailingSeparator("/"), ".");
    EXPECT_TRUE(isUpperShortName("x/SHOT0001.BMP"));
    EXPECT_TRUE(isUpperShortName("A"));
    EXPECT_FALSE(isUpperShortName("Shot.BMP"));
    // The limit is eight characters before the dot and three after it; this name has nine, and the
    // next one has four after the dot.
    EXPECT_FALSE(isUpperShortName("SHOT00001.BMP"));
    EXPECT_FALSE(isUpperShortName("SHOT.BMPX"));
    EXPECT_FALSE(isUpperShortName(".BMP"));
    // Backslashes matter only in front of a quote: two of them give one backslash and the quote
    // then opens a quoted part, one gives a literal quote, and the one in i\j stays as it is.
    EXPECT_EQ(splitArguments("  a \"b c\"\td\\\\\"e f\" g\\\"h i\\j"),
              (std::vector<std::string>{"a", "b c", "d\\e f", "g\"h", "i\\j"}));
    EXPECT_TRUE(splitArguments(" \t\r\n").empty());
    std::string dir = ::testing::TempDir() + "b2p_dirs_" + std::to_string(::getpid());
    EXPECT_EQ(makeDirectories(dir + "/x/y/"), 0);
    EXPECT_TRUE(fs::is_directory(dir + "/x/y"));
    std::ofstream(dir + "/file") << "x";
    // A plain file in the place of the directory is a failure, although the path exists.
    EXPECT_EQ(makeDirectories(dir + "/file"), -1);
    fs::remove_all(dir);
    ::setenv("B2P", "-q \"-D\" out", 1);
    char a0[] = "bmp2png", a1[] = "in.bmp";
    char* argv[] = {a0, a1};
    // The words of the variable come before the real arguments, so the command line is read last.
    // The program name is left out of the result.
    EXPECT_EQ(prependEnvironment(2, argv), (std::vector<std::string>{"-q", "-D", "out", "in.bmp"}));
    ::unsetenv("B2P");
}

namespace {

// Runs `body` in a child process and returns how far the child's peak resident memory rose above
// the parent's resident memory at the fork, in kilobytes; `passed` is the body's own verdict.
long childPeakRiseKb(const std::function<bool()>& body, bool& passed) {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    // The second number in statm counts resident pages; with pages of 4096 bytes each is worth 4
    // kilobytes. If it could not be read it stays 0, and the child's whole peak counts as rise,
    // which only makes the check stricter.
    const long residentKb = resident * (::sysconf(_SC_PAGESIZE) / 1024);
    // Output still buffered would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // _exit ends the child at once, without running the parent's cleanup or the rest of the tests
    // a second time.
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child. A failed fork, a crash or a false result from the
    // body all leave `passed` false.
    passed =
        pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return usage.ru_maxrss - residentKb;
}

}  // namespace

TEST_F(Bmp2PngTest, ClaimedSizeIsJudgedBeforeMemoryIsTaken) {
    // 70 bytes whose header claims 9000 x 9000 x 24 bits: 243 MB of pixels.
    const std::vector<unsigned char> bmp = makeBmp(9000, 9000, 24, {}, std::vector<unsigned char>(16, 0));
    ASSERT_EQ(70u, bmp.size());
    write("huge.bmp", bmp);
    bmp2pngSettings().quiet = true;
    // readBmp returns the text with its %s still open, so the comparison is with the format and
    // not with a finished message.
    const std::string premature = "SKIPPED: Premature end of BMP file - %s\n";
    // 64 MB leaves room for ordinary use, yet lies far below the 243 MB that taking the header at
    // its word would cost.
    constexpr long BOUND_KB = 64 * 1024;

    bool passed = false;
    long rise = childPeakRiseKb(
        [&] {
            BmpImage image;
            FILE* f = std::fopen(path("huge.bmp").c_str(), "rb");
            const char* message = f ? readBmp("huge.bmp", f, image) : nullptr;
            return message && premature == message;
        },
        passed);
    EXPECT_TRUE(passed) << "a file";
    EXPECT_LT(rise, BOUND_KB) << "a file";

    // A pipe has no length to judge by: its bytes are taken as they arrive.
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    // 70 bytes fit in the pipe's buffer, so the write finishes although nobody is reading yet. The
    // write end is closed right after it, in the parent before the fork, or the reader would wait
    // for more instead of seeing the end.
    ASSERT_EQ(static_cast<ssize_t>(bmp.size()), ::write(fds[1], bmp.data(), bmp.size()));
    ::close(fds[1]);
    rise = childPeakRiseKb(
        [&] {
            BmpImage image;
            FILE* f = ::fdopen(fds[0], "rb");
            const char* message = f ? readBmp("pipe", f, image) : nullptr;
            return message && premature == message;
        },
        passed);
    ::close(fds[0]);
    EXPECT_TRUE(passed) << "a pipe";
    EXPECT_LT(rise, BOUND_KB) << "a pipe";
}

TEST_F(Bmp2PngTest, AWholeBmpReadsFromAPipe) {
    const std::vector<unsigned char> bmp = makeBmp(3, 2, 24, {}, rgb3x2());
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    ASSERT_EQ(static_cast<ssize_t>(bmp.size()), ::write(fds[1], bmp.data(), bmp.size()));
    ::close(fds[1]);
    FILE* f = ::fdopen(fds[0], "rb");
    ASSERT_NE(nullptr, f);
    BmpImage image;
    // A null message means success.
    EXPECT_EQ(nullptr, readBmp("pipe", f, image));
    std::fclose(f);
    ASSERT_EQ(2u, image.rows.size());
    // Bottom-up: the top row (white, black, grey) was stored second.
    EXPECT_EQ(0, std::memcmp(image.rows[0], "\xFF\xFF\xFF\0\0\0\x80\x80\x80", 9));
    // The second row is the one stored first, still in blue, green, red order: the blue pixel is
    // FF 00 00. The swap to RGB therefore happens on writing, not on reading.
    EXPECT_EQ(0, std::memcmp(image.rows[1], "\xFF\0\0\0\xFF\0\0\0\xFF", 9));
}

TEST_F(Bmp2PngTest, AFailedPngWriteLeavesNoDamagedOutput) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bmp;
    };
    // Both bitmaps can be read; it is the PNG step that fails. The first has no colours at all,
    // the second has two and uses the indexes 7 and 9.
    const Case cases[] = {
        {"8 bits without a palette", makeBmp(2, 2, 8, {}, std::vector<unsigned char>(8, 0))},
        {"indexes past the palette", makeBmp(2, 2, 8, {0, 0xFFFFFF}, {0, 7, 0, 0, 9, 1, 0, 0})},
    };
    bmp2pngSettings().quiet = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("bad.bmp", c.bmp);
        fs::remove(path("bad.png"));
        EXPECT_EQ(1, convertBmpToPng(path("bad.bmp").c_str(), path("bad.png").c_str()));
        EXPECT_FALSE(fs::exists(path("bad.png")));
        EXPECT_FALSE(fs::exists(path("bad.png.part")));

        // A file already there is left as it was.
        std::ofstream(path("kept.png")) << "old";
        BmpImage image;
        // Reading has to succeed here, so that the refusal below comes from writePngFile alone.
        ASSERT_TRUE(readBmpFile(path("bad.bmp").c_str(), image));
        EXPECT_FALSE(writePngFile(path("kept.png").c_str(), image));
        EXPECT_EQ("old", readText(path("kept.png")));
        EXPECT_FALSE(fs::exists(path("kept.png.part")));
    }
    // A good write still lands under its own name, with nothing left beside it.
    write("good.bmp", makeBmp(3, 2, 24, {}, rgb3x2()));
    // kept.png still holds "old" from the loop, so this also shows that a good write takes the
    // place of an existing file.
    EXPECT_EQ(0, convertBmpToPng(path("good.bmp").c_str(), path("kept.png").c_str()));
    Png png;
    EXPECT_TRUE(readPng(path("kept.png"), png));
    EXPECT_FALSE(fs::exists(path("kept.png.part")));
}
