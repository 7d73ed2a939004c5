/*
 * Checks how screenshots are named, encoded and refused, first with a made-up picture and then
 * with a frame really drawn on the display device. The tests work in a temporary folder that is
 * made before and deleted after each of them, and they hand the time to Screenshot through a
 * callback, so the expected file names are fixed. The picture callback is the second seam: the
 * plain fixture supplies a small gradient or a failure, while the capture fixture leaves it empty
 * and lets the device's frame be read. Written files are decoded again and compared pixel by
 * pixel.
 */
#include "imbrel/screen/screenshot.h"
#include "../../support/testneeds.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/pimageload.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

std::tm shotTime(int year, int month, int day, int hour, int minute) {
    // std::tm counts years from 1900 and months from 0, so December 2003 is stored as 103 and 11.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The default text is three bytes long. Tests that later find a size of 3 know the file was not
// overwritten.
void touch(const std::string& path, const char* text = "old") {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    std::fputs(text, f);
    std::fclose(f);
}

// A picture whose every pixel differs: a wrong row order, channel order or padding shows.
ScreenPicture gradientPicture(int w, int h) {
    ScreenPicture p;
    p.width = w;
    p.height = h;
    // Row by row from the top, as 0xAARRGGBB. The pixel at x 1, y 2 has red 7, green 26 and blue
    // 3, that is 0xFF071A03.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.argb.push_back(0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 13) & 0xFF) << 8 |
                             uint32_t((x + y) & 0xFF));
    return p;
}

class ScreenshotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zerath_shotsXXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        root_ = pattern;
        folder_ = root_ + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    // A screenshot of a fixed small picture at the time `now` points to.
    Screenshot shooter(const std::tm* now, std::string folder = {}) {
        // The clock callback keeps the pointer and reads through it at each shot. A test can
        // therefore change its `now` between two calls of take(), but `now` has to outlive the
        // Screenshot.
        return Screenshot(
            folder.empty() ? folder_ : folder, [now] { return *now; },
            [](ScreenPicture& out) {
                out = gradientPicture(5, 3);
                return true;
            });
    }

    std::string root_, folder_;
};

TEST_F(ScreenshotFolder, JpegNumbersFollowTheFilesOfTheSameMinute) {
    std::tm now = shotTime(2003, 12, 19, 15, 30);
    EXPECT_EQ("ZERATH20031219_1530_", Screenshot::prefixFor(now));
    // Numbers 1 and 2 of this minute are in use, so the next shot has to become 3.
    touch(folder_ + "ZERATH20031219_1530_1.jpg");
    touch(folder_ + "ZERATH20031219_1530_2.jpg");
    Screenshot shot = shooter(&now);
    ASSERT_TRUE(shot.take(Screenshot::KIND_JPEG));
    EXPECT_TRUE(fileExists(folder_ + "ZERATH20031219_1530_3.jpg"));
    EXPECT_EQ(3u, fileBytes(folder_ + "ZERATH20031219_1530_1.jpg").size());  // untouched

    now = shotTime(2003, 12, 19, 15, 31);  // a new minute starts again at 1
    ASSERT_TRUE(shot.take(Screenshot::KIND_JPEG));
    EXPECT_TRUE(fileExists(folder_ + "ZERATH20031219_1531_1.jpg"));
    EXPECT_FALSE(fileExists(folder_ + "ZERATH20031219_1530_4.jpg"));
}

// BMP names carry no time, only a number. With screen2.bmp present the first shot fills 1, and the
// second passes over 1 and 2 and lands on 3.
TEST_F(ScreenshotFolder, BmpTakesTheFirstGap) {
    std::tm now = shotTime(2003, 12, 19, 15, 30);
    touch(folder_ + "screen2.bmp");
    ASSERT_TRUE(shooter(&now).take(Screenshot::KIND_BMP));
    EXPECT_TRUE(fileExists(folder_ + "screen1.bmp"));
    EXPECT_EQ(3u, fileBytes(folder_ + "screen2.bmp").size());
    ASSERT_TRUE(shooter(&now).take(Screenshot::KIND_BMP));
    EXPECT_TRUE(fileExists(folder_ + "screen3.bmp"));
}

// A file that exists but cannot be written is taken, not chosen and written in vain.
TEST_F(ScreenshotFolder, ReadOnlyFileCountsAsTaken) {
    std::tm now = shotTime(2003, 12, 19, 15, 30);
    const std::string first = folder_ + "ZERATH20031219_1530_1.jpg";
    touch(first);
    // Mode 0444 leaves the file there but closed to writing for an ordinary user. The shot must
    // move on to number 2 instead of failing on number 1.
    ASSERT_EQ(0, ::chmod(first.c_str(), 0444));
    ASSERT_TRUE(shooter(&now).take(Screenshot::KIND_JPEG));
    EXPECT_TRUE(fileExists(folder_ + "ZERATH20031219_1530_2.jpg"));
    EXPECT_EQ(3u, fileBytes(first).size());
}

TEST_F(ScreenshotFolder, FailuresAreReportedFalse) {
    std::tm now = shotTime(2003, 12, 19, 15, 30);
    const std::string missing = folder_ + "screenshot/";  // the folder is never created
    for (int kind : {Screenshot::KIND_JPEG, Screenshot::KIND_BMP, Screenshot::KIND_PNG}) {
        EXPECT_FALSE(shooter(&now, missing).take(kind)) << kind;
        EXPECT_FALSE(fileExists(missing)) << kind;
    }
    // Numbers that name no kind are refused although the folder exists and a picture is available.
    for (int kind : {0, 4, -1}) EXPECT_FALSE(shooter(&now).take(kind)) << kind;

    // Here the folder is good and the picture source fails, so take() must give up without leaving
    // an empty or partial file.
    Screenshot noPicture(
        folder_, [&now] { return now; }, [](ScreenPicture&) { return false; });
    for (int kind : {Screenshot::KIND_JPEG, Screenshot::KIND_BMP, Screenshot::KIND_PNG})
        EXPECT_FALSE(noPicture.take(kind)) << kind;
    // `ls -A` lists hidden files too, so the shell test succeeds only if the folder holds nothing
    // at all.
    EXPECT_EQ(0, std::system(("test -z \"$(ls -A '" + root_ + "')\"").c_str())) << "nothing left behind";
}

TEST(ScreenshotRows, RowsArePaddedToFourBytes) {
    struct Case {
        int width, stride;
    };
    // The stride is three bytes a pixel rounded up to a multiple of four: 1023 pixels need 3069
    // bytes and take 3072, one pixel needs 3 and takes 4, and four pixels fill their 12 exactly.
    for (Case c : {Case{1024, 3072}, Case{1023, 3072}, Case{1, 4}, Case{4, 12}}) {
        ScreenPicture p = gradientPicture(c.width, 2);
        std::vector<unsigned char> rows = Screenshot::rowsForJpeg(p);
        ASSERT_EQ(size_t(c.stride) * 2, rows.size()) << c.width;
        for (int y = 0; y < 2; ++y) {
            const unsigned char* row = rows.data() + size_t(y) * c.stride;
            for (int x = 0; x < c.width; ++x) {
                uint32_t v = p.argb[size_t(y) * c.width + x];
                // The bytes lie blue, green, red, the lowest byte of the packed value first.
                ASSERT_EQ(v & 0xFF, row[3 * x]) << c.width << " " << x;
                ASSERT_EQ((v >> 8) & 0xFF, row[3 * x + 1]);
                ASSERT_EQ((v >> 16) & 0xFF, row[3 * x + 2]);
            }
            for (int i = c.width * 3; i < c.stride; ++i) EXPECT_EQ(0, row[i]) << c.width << " pad " << i;
        }
    }
}

// The BMP is 24-bit and bottom-up: read back it gives the picture, top row first.
TEST_F(ScreenshotFolder, BmpIsTwentyFourBitBottomUp) {
    ScreenPicture p = gradientPicture(5, 3);
    ASSERT_TRUE(Screenshot::writeBmp(folder_ + "x.bmp", p));
    std::vector<uint8_t> bytes = fileBytes(folder_ + "x.bmp");
    // 54 bytes of headers, then three rows of 5 x 3 = 15 bytes, each padded to 16.
    ASSERT_EQ(54u + 3 * 16, bytes.size());
    EXPECT_EQ(24, bytes[28]);
    EXPECT_EQ(3, bytes[22]);  // positive height: bottom-up
    // The first stored row is the picture's bottom row.
    EXPECT_EQ(p.argb[2 * 5] & 0xFF, bytes[54]);
    Platform::DecodedImage image;
    ASSERT_EQ(Platform::GFX_OK, Platform::decodeBMP(bytes.data(), bytes.size(), &image));
    ASSERT_EQ(5u, image.width);
    ASSERT_EQ(3u, image.height);
    // The masks drop alpha, which a 24-bit file cannot carry.
    for (size_t i = 0; i < p.argb.size(); ++i) EXPECT_EQ(p.argb[i] & 0xFFFFFF, image.argb[i] & 0xFFFFFF) << i;
}

// The real capture: a frame drawn and presented on the display device, then written.
class ScreenshotCapture : public ScreenshotFolder {
protected:
    static constexpr int W = 96, H = 64;
    void SetUp() override {
        ScreenshotFolder::SetUp();
        ZERATH_NEED_WINDOW((window_ = SDL_CreateWindow("shot", 0, 0, W, H,
                                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) != nullptr);
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.waitForVSync_ = false;
        // The device is a singleton whose size is taken from these fields, so they are set to the
        // window's size before create(). TearDown() puts 1024 x 768 back for the tests that
        // follow.
        g.width_ = W;
        g.height_ = H;
        ASSERT_TRUE(g.create(false, window_));
    }
    void TearDown() override {
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        // The device was created on the window and has to go before it. The window may be null
        // when SetUp() did not get one.
        g.release();
        g.width_ = 1024;
        g.height_ = 768;
        if (window_) SDL_DestroyWindow(window_);
        ScreenshotFolder::TearDown();
    }
    // Blue everywhere, a red block at the top left, a green one at the bottom right.
    void drawFrame() {
        Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
        d->beginScene();
        d->clear(0, nullptr, Platform::CLEAR_TARGET, 0xFF2040C0u, 1.0f, 0);
        // Rectangles are left, top, right, bottom with the far edges left out. The second one
        // covers x 56 to 95 and y 48 to 63, and expectedAt() must keep to the same bounds.
        Platform::GfxRect topLeft{0, 0, 32, 24}, bottomRight{W - 40, H - 16, W, H};
        d->clear(1, &topLeft, Platform::CLEAR_TARGET, 0xFFE02010u, 1.0f, 0);
        d->clear(1, &bottomRight, Platform::CLEAR_TARGET, 0xFF10D030u, 1.0f, 0);
        d->endScene();
        d->present();
    }
    static uint32_t expectedAt(int x, int y) {
        if (x < 32 && y < 24) return 0xE02010u;
        if (x >= W - 40 && y >= H - 16) return 0x10D030u;
        return 0x2040C0u;
    }
    Screenshot gameShot(const std::tm* now) {
        return Screenshot(folder_, [now] { return *now; }, {});
    }
    SDL_Window* window_ = nullptr;
};

TEST_F(ScreenshotCapture, JpegDecodesToTheDrawnFrame) {
    drawFrame();
    std::tm now = shotTime(2026, 1, 2, 3, 4);
    ASSERT_TRUE(gameShot(&now).take(Screenshot::KIND_JPEG));
    std::vector<uint8_t> bytes = fileBytes(folder_ + "ZERATH20260102_0304_1.jpg");
    Platform::DecodedImage image;
    ASSERT_EQ(Platform::GFX_OK, Platform::decodeJPEG(bytes.data(), bytes.size(), &image));
    ASSERT_EQ(uint32_t(W), image.width);
    ASSERT_EQ(uint32_t(H), image.height);
    // Away from the block edges, where the compression may ring.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Whole bands are skipped, not just the block outlines: columns 27 to 37 and 51 to 61,
            // rows 19 to 29 and 43 to 53. Elsewhere each channel may be off by 12, since JPEG is
            // lossy.
            bool nearEdge = std::abs(x - 32) < 6 || std::abs(y - 24) < 6 || std::abs(x - (W - 40)) < 6 ||
                            std::abs(y - (H - 16)) < 6;
            if (nearEdge) continue;
            uint32_t want = expectedAt(x, y), got = image.argb[size_t(y) * W + x];
            for (int shift : {0, 8, 16})
                ASSERT_NEAR(int((want >> shift) & 0xFF), int((got >> shift) & 0xFF), 12)
                    << x << "," << y << " shift " << shift;
        }
}

TEST_F(ScreenshotCapture, PngEqualsTheFrameAndLeavesNoBmp) {
    drawFrame();
    std::tm now = shotTime(2026, 1, 2, 3, 4);
    ASSERT_TRUE(gameShot(&now).take(Screenshot::KIND_PNG));
    const std::string png = folder_ + "screenZERATH20260102_0304_1.png";
    EXPECT_FALSE(fileExists(folder_ + "screenZERATH20260102_0304_1.bmp"));
    std::vector<uint8_t> bytes = fileBytes(png);
    Platform::DecodedImage image;
    ASSERT_EQ(Platform::GFX_OK, Platform::decodePNG(bytes.data(), bytes.size(), &image));
    ASSERT_EQ(uint32_t(W), image.width);
    ASSERT_EQ(uint32_t(H), image.height);
    // PNG is lossless, so unlike the JPEG test this one allows no tolerance and leaves out no
    // pixels.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(expectedAt(x, y), image.argb[size_t(y) * W + x] & 0xFFFFFF) << x << "," << y;
}

TEST_F(ScreenshotCapture, OwnEncoderWritesTheSameFrame) {
    drawFrame();
    std::tm now = shotTime(2026, 1, 2, 3, 4);
    ASSERT_TRUE(gameShot(&now).saveJpegEncoder());
    std::vector<uint8_t> bytes = fileBytes(folder_ + "ZERATH20260102_0304_1.jpg");
    Platform::DecodedImage image;
    ASSERT_EQ(Platform::GFX_OK, Platform::decodeJPEG(bytes.data(), bytes.size(), &image));
    ASSERT_EQ(uint32_t(W), image.width);
    // The centre, x 48 and y 32, lies in the blue background, whose green is 0x40. The corner
    // sample at 4, 4 lies in the red block, whose red is 0xE0.
    uint32_t centre = image.argb[size_t(H / 2) * W + W / 2];
    EXPECT_NEAR(0x40, int((centre >> 8) & 0xFF), 12);
    uint32_t corner = image.argb[size_t(4) * W + 4];
    EXPECT_NEAR(0xE0, int((corner >> 16) & 0xFF), 12);
}

}  // namespace
