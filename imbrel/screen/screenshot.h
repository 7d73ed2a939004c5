#pragma once
// Screenshots: the last presented picture as a numbered JPEG, BMP or PNG file in a folder that must
// already exist ("screenshot/" below the working folder; it is never created). The screens' key
// handlers take kind 1, a JPEG of quality 75.
//
// Names: kind 1 folder + prefix + n + ".jpg", kind 2 folder + "screen" + n + ".bmp", kind 3
// folder + "screen" + prefix + n + ".png" (written through a .bmp of the same name, deleted after).
// The prefix is the local time as "ZERATH%Y%m%d_%H%M_", read once per shot; n runs from 1 to 999,999
// and the first n whose file does not exist is used.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// A captured picture: 32-bit ARGB, the top row first.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

class Screenshot {
public:
    using LocalClock = std::function<std::tm()>;
    using Capture = std::function<bool(ScreenPicture& out)>;

    static constexpr int KIND_JPEG = 1;
    static constexpr int KIND_BMP = 2;
    static constexpr int KIND_PNG = 3;
    static constexpr int JPEG_QUALITY = 75;
    static constexpr int NUMBER_LIMIT = 1000000;  // numbers 1 to 999,999

    // The game's: "screenshot/", the local time, the display device's front buffer.
    Screenshot();
    // Tests and tools: another folder (ending in "/"), clock or picture source. An empty clock or
    // capture keeps the game's.
    Screenshot(std::string folder, LocalClock clock, Capture capture);

    // 1 JPEG (quality 75), 2 BMP, 3 PNG; any other kind false. False too when no number is free, the
    // capture fails or the file could not be written.
    bool take(int kind);
    bool saveJpeg(int quality);
    // The JPEG through the engine's own encoder instead of the library; nothing calls it.
    bool saveJpegEncoder();
    bool saveBmp();
    bool savePng();

    static std::string prefixFor(const std::tm& local);
    // Blue, green, red rows, the top row first, each padded with zeros to a multiple of 4 bytes.
    static std::vector<unsigned char> rowsForJpeg(const ScreenPicture& picture);
    // A 24-bit uncompressed BMP, rows bottom-up; false when the file cannot be written whole.
    static bool writeBmp(const std::string& path, const ScreenPicture& picture);
    // The front buffer of the display device at the device's screen size.
    static bool captureFrontBuffer(ScreenPicture& out);

private:
    // The first n from 1 whose name is not an existing file, or 0 when every number is taken.
    static int freeNumber(const std::function<std::string(int)>& nameOf);
    bool saveJpegWith(bool ownEncoder, int quality);

    std::string folder_;
    LocalClock clock_;
    Capture capture_;
};
