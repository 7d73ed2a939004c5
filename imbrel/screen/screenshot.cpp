/*
 * Saves a copy of the picture on screen as a numbered image file. Each save method keeps one
 * order: find a free number, capture the picture, then convert and write it, so a full number
 * range ends the shot before anything is captured. JPEG hands padded colour rows to one of two
 * encoders, BMP stores the same rows upside down behind a header built by hand, and PNG writes
 * such a BMP first and converts it. The folder, clock and picture source are set by the
 * constructor, and a failure at any step comes back as false.
 */
#include "imbrel/screen/screenshot.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/image/vbmp2png.h"
#include "vantrel/image/vijlwriter.h"
#include "vantrel/image/vjpeg.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

// The default clock. localtime_r fills the caller's own struct, so the result does not sit in a
// buffer shared with other users of the C library.
std::tm screenshotLocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Stores the low byte first whatever the byte order of the machine. The caller must make sure that
// at + 1 still lies inside out.
void putLE16(std::vector<unsigned char>& out, size_t at, uint32_t v) {
    out[at] = static_cast<unsigned char>(v);
    out[at + 1] = static_cast<unsigned char>(v >> 8);
}

// Same order over four bytes: 2835 is 0x0B13 and is stored as 13 0B 00 00.
void putLE32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// The row loops index argb by width and height without further checks, so this test has to come
// before them. The product is taken in size_t because two ints could overflow.
bool screenshotPictureValid(const ScreenPicture& p) {
    return p.width > 0 && p.height > 0 && p.argb.size() == size_t(p.width) * size_t(p.height);
}

}  // namespace

Screenshot::Screenshot() : Screenshot("screenshot/", {}, {}) {}

Screenshot::Screenshot(std::string folder, LocalClock clock, Capture capture)
    : folder_(std::move(folder)), clock_(std::move(clock)), capture_(std::move(capture)) {
    // Calling an empty std::function throws, so both members are filled here. The default
    // constructor passes two empty ones and relies on this.
    if (!clock_) clock_ = screenshotLocalNow;
    if (!capture_) capture_ = captureFrontBuffer;
}

bool Screenshot::take(int kind) {
    // The writer's own result is passed on, so a shot that never reached the disk does not count as
    // taken.
    switch (kind) {
        case KIND_JPEG:
            return saveJpeg(JPEG_QUALITY);
        case KIND_BMP:
            return saveBmp();
        case KIND_PNG:
            return savePng();
        default:
            return false;
    }
}

std::string Screenshot::prefixFor(const std::tm& local) {
    char text[64];
    // The prefix stops at the minute, so shots within one minute share it and differ only in their
    // number. 14:07 on 5 March 2024 gives "ZERATH20240305_1407_".
    size_t n = std::strftime(text, sizeof text, "ZERATH%Y%m%d_%H%M_", &local);
    return std::string(text, n);
}

int Screenshot::freeNumber(const std::function<std::string(int)>& nameOf) {
    // A number counts as taken when its file exists at all: a read-only file must not be chosen and
    // then fail to be written.
    for (int n = 1; n < NUMBER_LIMIT; ++n) {
        // stat also fails when the folder is missing. Number 1 is then returned, and the failure
        // has to come from the writer.
        struct stat st {};
        if (::stat(nameOf(n).c_str(), &st) != 0) return n;
    }
    return 0;
}

std::vector<unsigned char> Screenshot::rowsForJpeg(const ScreenPicture& picture) {
    if (!screenshotPictureValid(picture)) return {};
    const size_t w = size_t(picture.width);
    // Rounds the row up to a multiple of 4: a width of 5 needs 15 bytes and gets 16, a width of 4
    // needs 12 and keeps 12.
    const size_t stride = (w * 3 + 3) / 4 * 4;
    std::vector<unsigned char> rows(stride * size_t(picture.height), 0);
    for (size_t y = 0; y < size_t(picture.height); ++y) {
        unsigned char* out = rows.data() + y * stride;
        const uint32_t* in = picture.argb.data() + y * w;
        for (size_t x = 0; x < w; ++x) {
            // Blue is the lowest byte of an ARGB value and alpha is dropped: 0xFF102030 becomes 30
            // 20 10.
            out[3 * x] = static_cast<unsigned char>(in[x]);
            out[3 * x + 1] = static_cast<unsigned char>(in[x] >> 8);
            out[3 * x + 2] = static_cast<unsigned char>(in[x] >> 16);
        }
    }
    return rows;
}

bool Screenshot::writeBmp(const std::string& path, const ScreenPicture& picture) {
    if (!screenshotPictureValid(picture)) return false;
    const size_t w = size_t(picture.width), h = size_t(picture.height);
    const size_t stride = (w * 3 + 3) / 4 * 4;
    const size_t headerSize = 14 + 40;
    // Summed in 64 bits because the header's size field has only 32; a larger picture is refused
    // instead of being stored with a cut-off size.
    const uint64_t fileSize = headerSize + uint64_t(stride) * h;
    if (fileSize > 0xFFFFFFFFu) return false;
    // The zero fill also sets the header fields not written below, among them the compression
    // field, where 0 means uncompressed.
    std::vector<unsigned char> bytes(size_t(fileSize), 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLE32(bytes, 2, uint32_t(fileSize));
    putLE32(bytes, 10, uint32_t(headerSize));
    putLE32(bytes, 14, 40);
    putLE32(bytes, 18, uint32_t(w));
    putLE32(bytes, 22, uint32_t(h));  // positive: the bottom row is stored first
    putLE16(bytes, 26, 1);
    putLE16(bytes, 28, 24);
    putLE32(bytes, 34, uint32_t(stride * h));
    putLE32(bytes, 38, 2835);  // 72 dots per inch
    putLE32(bytes, 42, 2835);
    std::vector<unsigned char> rows = rowsForJpeg(picture);
    // The stride here must equal the one in rowsForJpeg(), since whole padded rows are copied.
    // With three rows, row 0 lands in place 2 and row 2 in place 0.
    for (size_t y = 0; y < h; ++y)
        std::memcpy(bytes.data() + headerSize + (h - 1 - y) * stride, rows.data() + y * stride, stride);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its own result counts too, because buffered bytes may fail only then.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool Screenshot::captureFrontBuffer(ScreenPicture& out) {
    Vantrel::GDevice& g = Vantrel::GDevice::instance();
    Platform::GfxDevice* device = g.getDevice();
    if (!device || g.width_ == 0 || g.height_ == 0) return false;
    Platform::GfxSurface* surface = nullptr;
    if (Platform::gfxFailed(
            device->createImageSurface(g.width_, g.height_, Platform::FMT_A8R8G8B8, &surface)) ||
        !surface)
        return false;
    bool ok = false;
    Platform::GfxLockedRect locked{};
    if (Platform::gfxSucceeded(device->getFrontBuffer(surface)) &&
        Platform::gfxSucceeded(surface->lockRect(&locked, nullptr, Platform::LOCK_READONLY))) {
        out.width = int(g.width_);
        out.height = int(g.height_);
        out.argb.resize(size_t(g.width_) * g.height_);
        const auto* bits = static_cast<const uint8_t*>(locked.bits);
        // Copied row by row because the surface's pitch may be larger than width * 4.
        for (uint32_t y = 0; y < g.height_; ++y)
            std::memcpy(out.argb.data() + size_t(y) * g.width_, bits + size_t(y) * size_t(locked.pitch),
                        size_t(g.width_) * 4);
        surface->unlockRect();
        ok = true;
    }
    // Reached on success and on failure once the surface exists, so each path out gives it back.
    surface->release();
    return ok;
}

bool Screenshot::saveJpegWith(bool ownEncoder, int quality) {
    // Kept in a variable so that the name tested for a free number and the name written agree even
    // if the minute changes in between.
    const std::string prefix = prefixFor(clock_());
    int n = freeNumber([&](int i) { return folder_ + prefix + std::to_string(i) + ".jpg"; });
    if (n == 0) return false;
    ScreenPicture picture;
    // The capture may be the caller's own function, so its picture is checked here; a bad one
    // would turn into empty rows for the encoder.
    if (!capture_(picture) || !screenshotPictureValid(picture)) return false;
    const std::string name = folder_ + prefix + std::to_string(n) + ".jpg";
    std::vector<unsigned char> rows = rowsForJpeg(picture);
    if (ownEncoder) {
        Vantrel::CJpeg jpeg;
        // This encoder is given no quality, so the quality argument matters only for the library
        // writer below.
        return jpeg.encode(name.c_str(), picture.width, picture.height, rows.data());
    }
    Vantrel::IjlWriter writer;
    return writer.write(name.c_str(), picture.width, picture.height, rows.data(), quality);
}

bool Screenshot::saveJpeg(int quality) {
    return saveJpegWith(false, quality);
}

bool Screenshot::saveJpegEncoder() {
    return saveJpegWith(true, JPEG_QUALITY);
}

bool Screenshot::saveBmp() {
    // No time in this name, so the numbers run on across all BMP shots in the folder.
    int n = freeNumber([&](int i) { return folder_ + "screen" + std::to_string(i) + ".bmp"; });
    if (n == 0) return false;
    ScreenPicture picture;
    if (!capture_(picture)) return false;
    return writeBmp(folder_ + "screen" + std::to_string(n) + ".bmp", picture);
}

bool Screenshot::savePng() {
    const std::string base = folder_ + "screen" + prefixFor(clock_());
    int n = freeNumber([&](int i) { return base + std::to_string(i) + ".png"; });
    if (n == 0) return false;
    ScreenPicture picture;
    if (!capture_(picture)) return false;
    const std::string bmp = base + std::to_string(n) + ".bmp";
    const std::string png = base + std::to_string(n) + ".png";
    if (!writeBmp(bmp, picture)) {
        std::remove(bmp.c_str());
        return false;
    }
    // The converter talks on the standard error stream; a windowed client has none worth keeping.
    Vantrel::Bmp2PngSettings& settings = Vantrel::bmp2pngSettings();
    // The converter's settings are shared, so the former value is put back after the call.
    const bool quiet = settings.quiet;
    settings.quiet = true;
    const int failures = Vantrel::convertBmpToPng(bmp.c_str(), png.c_str());
    settings.quiet = quiet;
    // The BMP is only a step on the way and goes whether or not the conversion worked.
    std::remove(bmp.c_str());
    return failures == 0;
}
