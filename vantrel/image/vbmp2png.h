#pragma once
// The BMP to PNG converter behind PNG screenshots: the game saves its back buffer as a BMP file and
// converts it with convertBmpToPng. A BMP reader for uncompressed palette and 24-bit files, a PNG
// writer on libpng, a one-line progress meter and messages on the standard error stream, file and
// path helpers, and the command-line front end (bmpToPngMain, the program tools/bmp2png).
//
// Every failure prints a "SKIPPED: ..." or "WARNING: ..." line and makes the operation return
// false; nothing is thrown and the image memory is always released.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Vantrel {

// Process-wide settings (the game leaves all but the level at these values).
struct Bmp2PngSettings {
    int level = 6;    // zlib compression level
    int filters = 0;  // PNG filter set; 0 lets the library choose
    bool interlace = false;
    bool deleteInput = false;
    bool copyTime = false;
    bool quiet = false;
    bool logErrors = false;  // append every message to the log file too
    std::string outputDir;
    std::string outputName;  // for the next input file only
};
Bmp2PngSettings& bmp2pngSettings();

// Images larger than this many bytes of pixel data are refused as out of memory.
constexpr uint64_t BMP_IMAGE_SIZE_MAX = 256ull * 1024 * 1024;

struct BmpImage {
    int width = 0;
    int height = 0;
    int bitDepth = 0;  // 1, 4, 8 or 24
    int paletteCount = 0;
    bool topDown = false;
    uint32_t stride = 0;                 // ((bit depth * width + 31) / 32) * 4
    uint64_t imageSize = 0;              // height * stride
    std::vector<unsigned char> palette;  // paletteCount * 3: red, green, blue
    std::vector<unsigned char*> rows;    // the top row first
    std::vector<unsigned char> pixels;
};

// Reads the BMP and writes the PNG (the level set to 6 first); 0 when both succeeded, otherwise the
// number of failed steps.
int convertBmpToPng(const char* bmpPath, const char* pngPath);

bool readBmpFile(const char* path, BmpImage& image);
bool readBmpStdin(BmpImage& image);
// Parses an open BMP stream; null on success, else the failure message format (one %s, the name).
const char* readBmp(const char* name, FILE* file, BmpImage& image);
bool writePngFile(const char* path, BmpImage& image);
bool writePngStdout(BmpImage& image);
bool writePng(const char* name, FILE* file, BmpImage& image);
bool allocImage(BmpImage& image);
void freeImage(BmpImage& image);

void printError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The progress meter after the status text.
void meterStart(int length);
void meterAdvance(int position);
void meterEnd();
void meterClear();
// Bar length for a PNG of this size: 56 columns from 1024 x 768 up, else proportionally fewer.
int meterLengthFor(int width, int height);
// Total meter work for a PNG write: the height, or the weighted rows of the seven passes.
int64_t meterWorkFor(int width, int height, bool interlaced);

// File and path helpers ("\\" and "/" both separate; we write "/").
const char* skipDrivePrefix(const char* path);
const char* nextSeparator(const char* path);
const char* baseName(const char* path);
const char* extensionOf(const char* path);
std::string addTrailingSeparator(const std::string& path);
std::string removeTrailingSeparator(const std::string& path);
// 0 when the path is (or has been made) a directory, -1 when it is something else or cannot be made.
int makeDirectories(const std::string& path);
// Renames an existing file to path + ".bak", or when that fails to path + ".000" ... ".999".
// 0 when there was nothing to back up or it was renamed; -1 after 1000 failed tries.
int backupExisting(const std::string& path);
bool copyFileTime(const char* from, const char* to);
bool isUpperShortName(const char* path);
// Applies a comma-separated list of filter names to `filters` and returns the result.
int parseFilterList(const char* list, int filters);
std::vector<std::string> splitArguments(const std::string& text);
// The words of the environment variable "B2P" followed by argv[1...].
std::vector<std::string> prependEnvironment(int argc, char** argv);

// The command-line front end; returns the process exit code.
int bmpToPngMain(int argc, char** argv);

// Where messages go (standard error by default) and the error log's path ("B2PERROR.LOG").
void setBmp2PngMessageStream(FILE* stream);
void setBmp2PngLogPath(const std::string& path);

}  // namespace Vantrel
