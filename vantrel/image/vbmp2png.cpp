/*
 * Converts uncompressed BMP images of 1, 4, 8 or 24 bits per pixel to PNG through libpng, as a
 * callable function and as a command-line program. A conversion runs in two halves joined by a
 * BmpImage: the reader checks the headers, fills pixels and palette and points the rows in
 * top-down order, and the writer hands those rows to libpng and frees the image. Reader failures
 * come back as printf formats taking the file name, which the wrappers pass to printError.
 * Settings, the message stream and the progress meter are process-wide state with no locking, so
 * conversions must not overlap. The status text, the meter and errors share one terminal line, so
 * an error wipes that line first.
 */
#include "vantrel/image/vbmp2png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace Vantrel {

namespace {

// Status texts are padded or cut to this width, so a new one covers the old one completely and the
// meter starts at a fixed column.
constexpr int STATUS_WIDTH = 22;
constexpr int METER_COLUMNS = 56;
constexpr int64_t METER_PIXELS = 786432;  // 1024 x 768
// The whole line in use: 22 columns of status, one space and up to 56 of meter make 79. Change it
// together with the two widths above.
constexpr int CLEAR_WIDTH = 79;
constexpr const char* DEFAULT_LOG = "B2PERROR.LOG";

// State of the message line. The meter's position comes from done / work, both counted in weighted
// rows (see meterWorkFor), and is scaled to meterLength columns.
struct Output {
    FILE* stream = nullptr;  // null: standard error
    std::string logPath = DEFAULT_LOG;
    std::string status;
    int meterLength = 0;
    // Columns already filled; meterAdvance prints only what lies beyond them.
    int meterDrawn = 0;
    bool meterShown = false;
    int64_t work = 0;
    int64_t done = 0;
    int lastPass = 0;
};

// Built on first use, so messages work even if one is printed during static initialisation.
Output& out() {
    static Output o;
    return o;
}

// Falls back to standard error, because standard output may be carrying the PNG itself.
FILE* stream() {
    return out().stream ? out().stream : stderr;
}

// Little-endian whatever the host. Each byte is widened to unsigned before its shift, since a top
// byte of 0x80 or more shifted by 24 would overflow an int. The bytes 36 04 00 00 give 0x436,
// which is 1078.
uint32_t bmpLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t bmpLe16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Both slashes count, so paths written for Windows are split the same way.
bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The carriage return goes back to the start of the line and no newline follows, so successive
// statuses replace each other and the cursor ends where the meter begins.
void showStatus() {
    if (bmp2pngSettings().quiet) return;
    std::fprintf(stream(), "\r%-*.*s ", STATUS_WIDTH, STATUS_WIDTH, out().status.c_str());
    std::fflush(stream());
}

// A short read: the stream's error flag tells a failed read from a file that ended early.
const char* shortRead(FILE* file) {
    return std::ferror(file) ? "SKIPPED: Read operation failed - %s\n"
                             : "SKIPPED: Premature end of BMP file - %s\n";
}

// Zero bytes succeed without consuming anything.
bool readExactly(FILE* file, unsigned char* buffer, size_t count) {
    return std::fread(buffer, 1, count, file) == count;
}

// The bytes between the stream's position and its end, when it is a regular file; false for a pipe
// or a terminal, whose length cannot be known before reading.
bool bmpBytesLeft(FILE* file, uint64_t& left) {
    struct stat st;
    if (::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t at = ftello(file);
    if (at < 0) return false;
    // A position beyond the end gives 0 rather than a negative difference turned into a huge
    // unsigned one.
    left = st.st_size > at ? static_cast<uint64_t>(st.st_size - at) : 0;
    return true;
}

// Reads `count` bytes into `out` a slice at a time, so memory follows the bytes that arrive rather
// than the count a header claims.
bool bmpReadGrowing(FILE* file, std::vector<unsigned char>& out, uint64_t count) {
    // 1 MiB. A claim of 2.5 MiB is read as 1, 1 and 0.5; a stream that stops after a few bytes has
    // cost one slice. Running out of memory throws std::bad_alloc, which the caller handles.
    constexpr uint64_t SLICE = 1u << 20;
    out.clear();
    while (out.size() < count) {
        const size_t have = out.size();
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count - have, SLICE));
        out.resize(have + n);
        if (std::fread(out.data() + have, 1, n, file) != n) return false;
    }
    return true;
}

// Reads and discards instead of seeking, so it also works on a pipe.
bool skipBytes(FILE* file, uint64_t count) {
    unsigned char sink[4096];
    while (count > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof sink));
        if (std::fread(sink, 1, n, file) != n) return false;
        count -= n;
    }
    return true;
}

// libpng requires its error handler not to return. The jump lands at the setjmp in writePng, which
// releases the structures. The error pointer is the file name given when the write structure was
// created.
void pngError(png_structp png, png_const_charp message) {
    const char* name = static_cast<const char*>(png_get_error_ptr(png));
    printError("ERROR(libpng): %s - %s\n", message, name ? name : "");
    png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp message) {
    const char* name = static_cast<const char*>(png_get_error_ptr(png));
    printError("WARNING(libpng): %s - %s\n", message, name ? name : "");
}

// libpng calls this after each row it writes. Adam7 rows get wider from pass to pass, so a row
// counts 1, 1, 2, 2, 4, 4 or 8 in passes 0 to 6, in proportion to the pixels it holds.
// meterWorkFor sums the same weights; the two must stay in step or the meter will not end full.
void pngRowDone(png_structp, png_uint_32 row, int pass) {
    Output& o = out();
    // After the last row of a pass the row number wraps to 0 and the pass moves on; that row
    // belongs to the pass before.
    int weightPass = (row == 0 && pass > 0) ? pass - 1 : pass;
    o.done += 1 << (weightPass >> 1);
    // Capping done at work keeps the position within the meter.
    if (o.work > 0) meterAdvance(static_cast<int>(o.meterLength * std::min(o.done, o.work) / o.work));
}

}  // namespace

// One instance for the whole process: switches parsed by bmpToPngMain and the level set by
// convertBmpToPng stay in force for later conversions.
Bmp2PngSettings& bmp2pngSettings() {
    static Bmp2PngSettings settings;
    return settings;
}

// The stream stays the caller's: it is never closed here and must stay open while messages can be
// printed. Null returns to standard error.
void setBmp2PngMessageStream(FILE* s) {
    out().stream = s;
}
// An empty path brings back the default name, which is relative to the current directory.
void setBmp2PngLogPath(const std::string& path) {
    out().logPath = path.empty() ? DEFAULT_LOG : path;
}

// ---------------------------------------------------------------------------------------------
// Messages and the meter

void printError(const char* format, ...) {
    // Wipes a half-drawn status or meter, so the message starts on an empty line and no later
    // redraw brings the old status back.
    if (out().meterShown || !out().status.empty()) meterClear();
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, stream());
    std::fflush(stream());
    if (bmp2pngSettings().logErrors) {
        // Opened for appending and closed again for each message, so what was logged survives a
        // later crash. A log that cannot be opened is passed over.
        FILE* log = std::fopen(out().logPath.c_str(), "a");
        if (log) {
            std::fputs(text, log);
            std::fclose(log);
        }
    }
}

// Keeps the text as well as showing it, because meterStart draws it again and printError uses it
// to tell that the line is occupied. Quiet mode leaves the stored status untouched.
void printStatus(const char* format, ...) {
    if (bmp2pngSettings().quiet) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out().status = text;
    showStatus();
}

// Draws the empty meter as dots and then backs up over them, so that meterAdvance overwrites the
// dots from the left. The state is set even in quiet mode, as pngRowDone goes on reading
// meterLength.
void meterStart(int length) {
    Output& o = out();
    o.meterLength = std::clamp(length, 0, METER_COLUMNS);
    o.meterDrawn = 0;
    o.meterShown = true;
    if (bmp2pngSettings().quiet) return;
    showStatus();
    for (int i = 0; i < o.meterLength; ++i) std::fputc('.', stream());
    for (int i = 0; i < o.meterLength; ++i) std::fputc('\b', stream());
    std::fflush(stream());
}

// The meter only moves forward: a position at or behind the columns already drawn prints nothing.
void meterAdvance(int position) {
    Output& o = out();
    position = std::clamp(position, 0, o.meterLength);
    if (!bmp2pngSettings().quiet) {
        for (int i = o.meterDrawn; i < position; ++i) std::fputc('o', stream());
        std::fflush(stream());
    }
    o.meterDrawn = std::max(o.meterDrawn, position);
}

// Ends the line with a newline, which leaves the last status on screen; meterClear blanks the line
// instead.
void meterEnd() {
    Output& o = out();
    if (!bmp2pngSettings().quiet) {
        std::fputc('\n', stream());
        std::fflush(stream());
    }
    o.meterShown = false;
    o.status.clear();
}

void meterClear() {
    Output& o = out();
    if (!bmp2pngSettings().quiet) std::fprintf(stream(), "\r%*c\r", CLEAR_WIDTH, ' ');
    o.meterShown = false;
    o.status.clear();
}

// Gives a meter in proportion to the pixel count, rounded up, so that even a tiny image gets one
// column. 640 x 480 is 307200 pixels: 307200 * 56 / 786432 = 21.9, so 22 columns. From 1024 x 768
// upwards it is the full 56.
int meterLengthFor(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Dividing instead of multiplying decides the large sizes without forming their product.
    if (METER_PIXELS / width < height) return METER_COLUMNS;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    return static_cast<int>((pixels * METER_COLUMNS + METER_PIXELS - 1) / METER_PIXELS);
}

// The total that pngRowDone counts up to. Without interlacing every row weighs 1. With it, a
// height of 8 has 1, 1, 1, 2, 2, 4 and 4 rows in the seven passes, weighted 1, 1, 2, 2, 4, 4 and
// 8: 1 + 1 + 2 + 4 + 8 + 16 + 32 = 64.
int64_t meterWorkFor(int width, int height, bool interlaced) {
    if (!interlaced) return height;
    (void)width;
    int64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        total += static_cast<int64_t>(PNG_PASS_ROWS(static_cast<png_uint_32>(height), pass)) << (pass >> 1);
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// Image memory

namespace {

// Stride and pixel bytes from the size and depth; false past the limits.
bool bmpMeasure(BmpImage& image) {
    if (image.width < 1 || image.height < 1) return false;
    // BMP rows are padded to a multiple of 4 bytes. Five pixels of 24 bits are 120 bits: (120 +
    // 31) / 32 * 4 = 16, that is 15 bytes of pixels and 1 of padding. At the depths readBmp
    // admits, 64 bits hold this and the size below even for the largest int width and height.
    const uint64_t stride = (static_cast<uint64_t>(image.bitDepth) * image.width + 31) / 32 * 4;
    const uint64_t size = stride * static_cast<uint64_t>(image.height);
    if (stride > UINT32_MAX || size > BMP_IMAGE_SIZE_MAX) return false;
    image.stride = static_cast<uint32_t>(stride);
    image.imageSize = size;
    return true;
}

// Points the rows into the pixels, top row first; false when memory runs out.
bool bmpPointRows(BmpImage& image) {
    try {
        image.rows.resize(static_cast<size_t>(image.height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < image.height; ++i) {
        // A bottom-up file stores the last row first.
        const int stored = image.topDown ? i : image.height - 1 - i;
        // These pointers go straight into the pixel buffer, so it must not be resized or
        // reallocated once the rows are set.
        image.rows[static_cast<size_t>(i)] = image.pixels.data() + static_cast<size_t>(stored) * image.stride;
    }
    return true;
}

}  // namespace

// Expects width, height, bitDepth, paletteCount and topDown to be set already. A failed allocation
// frees whatever was obtained; a size past the limits returns before anything is touched.
bool allocImage(BmpImage& image) {
    if (!bmpMeasure(image)) return false;
    try {
        image.pixels.assign(static_cast<size_t>(image.imageSize), 0);  // the padding of every row reads 0
        image.palette.assign(static_cast<size_t>(image.paletteCount) * 3, 0);
    } catch (const std::bad_alloc&) {
        freeImage(image);
        return false;
    }
    if (!bmpPointRows(image)) {
        freeImage(image);
        return false;
    }
    return true;
}

// Swapping with empty vectors gives the memory back at once, where clear() would keep the
// capacity. The rows go along with the pixels they point into, and freeing twice does no harm.
void freeImage(BmpImage& image) {
    std::vector<unsigned char>().swap(image.pixels);
    std::vector<unsigned char*>().swap(image.rows);
    std::vector<unsigned char>().swap(image.palette);
}

// ---------------------------------------------------------------------------------------------
// BMP reader

const char* readBmp(const char* name, FILE* file, BmpImage& image) {
    printStatus("Reading %s", name);
    unsigned char header[124 + 14] = {};
    // 18 bytes are the 14-byte file header and the size field of the header that follows, which
    // tells how much more to read.
    if (!readExactly(file, header, 18)) return shortRead(file);
    if (header[0] != 'B' || header[1] != 'M') {
        // A foreign 128-byte header may come first.
        if (!skipBytes(file, 110)) return shortRead(file);
        if (!readExactly(file, header, 18)) return shortRead(file);
        if (header[0] != 'B' || header[1] != 'M') return "SKIPPED: Not a BMP file - %s\n";
    }
    const uint32_t pixelOffset = bmpLe32(header + 10);
    const uint32_t headerSize = bmpLe32(header + 14);
    // These bounds protect what follows: 124 is the most the header buffer has room for, and an
    // offset inside the headers would make the palette size below wrap around.
    if (headerSize < 12 || headerSize > 124 || pixelOffset < headerSize + 14) {
        return "SKIPPED: Invalid header size in BMP file - %s\n";
    }
    if (!readExactly(file, header + 18, headerSize - 4)) return shortRead(file);

    int64_t width = 0, height = 0;
    int bits = 0;
    uint32_t compression = 0;
    // The 12-byte header has unsigned 16-bit sizes, so it cannot describe a top-down image, and
    // its palette entries take 3 bytes instead of 4.
    if (headerSize == 12) {
        width = bmpLe16(header + 18);
        height = bmpLe16(header + 20);
        bits = bmpLe16(header + 24);
    } else {
        width = static_cast<int32_t>(bmpLe32(header + 18));
        height = static_cast<int32_t>(bmpLe32(header + 22));
        bits = bmpLe16(header + 28);
        compression = headerSize >= 20 ? bmpLe32(header + 30) : 0;
    }
    // Drops what an earlier use left in the image; topDown and the other fields are set only after
    // this.
    image = BmpImage();
    if (width < 1) return "SKIPPED: Invalid image size (width is less than one) - %s\n";
    // A negative height marks rows stored top first. It is negated in 64 bits: -2147483648 becomes
    // 2147483648, which the INT32_MAX check below turns away.
    if (height < 0) {
        image.topDown = true;
        height = -height;
    }
    if (height < 1 || height > INT32_MAX)
        return "SKIPPED: Invalid image size (height is less than one) - %s\n";
    if (compression != 0) return "SKIPPED: Compressed or bitfield BMP - %s\n";
    if (bits == 16 || bits == 32) return "SKIPPED: 16 or 32 bits/pixel BMP - %s\n";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return "SKIPPED: Invalid bit depth in BMP file - %s\n";

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.bitDepth = bits;
    const int entrySize = headerSize == 12 ? 3 : 4;
    // The palette size is taken from the gap between the headers and the pixels, not from the
    // header's colour count. With a 40-byte header and pixels at 1078 the gap is 1078 - 40 - 14 =
    // 1024 bytes, or 256 entries of 4.
    const uint64_t paletteBytes = pixelOffset - headerSize - 14;
    uint64_t count = bits == 24 ? 0 : paletteBytes / entrySize;
    count = std::min<uint64_t>(count, bits == 24 ? 0 : (1u << bits));  // never more than the depth can index
    image.paletteCount = static_cast<int>(count);
    if (!bmpMeasure(image)) return "SKIPPED: Out of memory - %s\n";
    // A header can claim far more than the file holds: the claim is judged against the bytes there
    // before memory is taken for it. A stream of unknown length is read as its bytes arrive.
    uint64_t left = 0;
    const bool lengthKnown = bmpBytesLeft(file, left);
    if (lengthKnown && left < paletteBytes + image.imageSize)
        return "SKIPPED: Premature end of BMP file - %s\n";
    if (lengthKnown) {
        if (!allocImage(image)) return "SKIPPED: Out of memory - %s\n";
    } else {
        image.palette.assign(static_cast<size_t>(image.paletteCount) * 3, 0);
    }

    for (int i = 0; i < image.paletteCount; ++i) {
        unsigned char entry[4];
        if (!readExactly(file, entry, static_cast<size_t>(entrySize))) return shortRead(file);
        // BMP stores blue, green, red; the palette is kept as red, green, blue, which is the
        // layout of the png_color that writePng casts it to.
        image.palette[static_cast<size_t>(i) * 3 + 0] = entry[2];
        image.palette[static_cast<size_t>(i) * 3 + 1] = entry[1];
        image.palette[static_cast<size_t>(i) * 3 + 2] = entry[0];
    }
    // Passes over gap bytes that are not palette entries in use, so that the next read starts at
    // the pixel offset.
    if (!skipBytes(file, paletteBytes - count * entrySize)) return shortRead(file);
    if (lengthKnown) {
        if (!readExactly(file, image.pixels.data(), image.pixels.size())) return shortRead(file);
    } else {
        try {
            if (!bmpReadGrowing(file, image.pixels, image.imageSize)) return shortRead(file);
        } catch (const std::bad_alloc&) {
            return "SKIPPED: Out of memory - %s\n";
        }
        // The rows are pointed only now, because the buffer may have moved each time it grew.
        if (!bmpPointRows(image)) return "SKIPPED: Out of memory - %s\n";
    }
    printStatus("Read OK %s", name);
    return nullptr;
}

bool readBmpFile(const char* path, BmpImage& image) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        printError("SKIPPED: No such file or directory - %s\n", path);
        return false;
    }
    // The file is closed before the result is looked at, so no outcome leaves it open.
    const char* message = readBmp(path, file, image);
    std::fclose(file);
    if (message) {
        freeImage(image);
        // The message is itself the format, which is why each one readBmp returns must hold
        // exactly one %s.
        printError(message, path);
        return false;
    }
    return true;
}

bool readBmpStdin(BmpImage& image) {
    const char* message = readBmp(" (stdin)", stdin, image);
    if (message) {
        freeImage(image);
        printError(message, " (stdin)");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// PNG writer

bool writePng(const char* name, FILE* file, BmpImage& image) {
    printStatus("Writing %s", name);
    // The name travels as libpng's error pointer, so that the two callbacks can say which file
    // they are about.
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(name), pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        printError("SKIPPED: Out of memory - %s\n", name);
        return false;
    }
    // pngError jumps back here from any libpng call below. png and info are not changed after this
    // point, so they are still valid for the cleanup. Objects with destructors should not be
    // created below, as the jump would pass over them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const Bmp2PngSettings& s = bmp2pngSettings();
    png_init_io(png, file);
    png_set_compression_level(png, s.level);
    // Zero means no filter was chosen and leaves the decision to libpng. It differs from
    // PNG_FILTER_NONE, which is a bit of its own.
    if (s.filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    if (image.bitDepth == 24) {
        png_set_compression_mem_level(png, 9);
    } else {
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(image.palette.data()), image.paletteCount);
        colorType = PNG_COLOR_TYPE_PALETTE;
        depth = image.bitDepth;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 depth, colorType, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (image.bitDepth == 24) png_set_bgr(png);  // BMP pixels are blue, green, red

    Output& o = out();
    // The totals must be in place before png_write_image, whose rows call pngRowDone.
    o.work = meterWorkFor(image.width, image.height, s.interlace);
    o.done = 0;
    png_set_write_status_fn(png, pngRowDone);
    meterStart(meterLengthFor(image.width, image.height));
    png_write_image(png, image.rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The status comes before meterEnd, whose newline then keeps it on screen.
    printStatus("OK      %s", name);
    meterEnd();
    return true;
}

// Takes over the image's memory: it is freed on success and on failure alike.
bool writePngFile(const char* path, BmpImage& image) {
    // Written under a temporary name and renamed once whole: a failed write leaves no damaged PNG,
    // and a file already at `path` stays as it was.
    const std::string temporary = std::string(path) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        printError("SKIPPED: Cannot create - %s\n", path);
        freeImage(image);
        return false;
    }
    bool ok = writePng(path, file, image);
    // Closing flushes the last buffered bytes and can fail on a full disk, so its result counts.
    // It is the left operand so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path) != 0) {
        printError("SKIPPED: Cannot create - %s\n", path);
        ok = false;
    }
    if (!ok) std::remove(temporary.c_str());
    freeImage(image);
    return ok;
}

bool writePngStdout(BmpImage& image) {
    bool ok = writePng(" (stdout)", stdout, image);
    ok = std::fflush(stdout) == 0 && ok;
    freeImage(image);
    return ok;
}

// Returns 0 on success and 1 on failure. The level is reset to 6 in the shared settings, while
// filters, interlacing and quiet mode apply as they stand.
int convertBmpToPng(const char* bmpPath, const char* pngPath) {
    bmp2pngSettings().level = 6;
    BmpImage image;
    if (!readBmpFile(bmpPath, image)) return 1;
    return writePngFile(pngPath, image) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Paths and files

const char* skipDrivePrefix(const char* path) {
    // Drops a drive and one separator after it: "C:\dir\a" gives "dir\a". The result points into
    // the argument.
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path += 2;
    if (isSeparator(path[0])) ++path;
    return path;
}

const char* nextSeparator(const char* path) {
    while (*path && !isSeparator(*path)) ++path;
    return path;
}

// Returns a pointer into the argument, which callers subtract to get lengths. A path that ends in
// a separator gives an empty name.
const char* baseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (isSeparator(*p)) base = p + 1;
    }
    return base;
}

// Only dots in the last component count: "a.b/pic" has no extension. In that case the result is
// the terminating zero, so subtracting the base name still gives the full stem. "x.tar.gz" gives
// ".gz".
const char* extensionOf(const char* path) {
    const char* base = baseName(path);
    const char* dot = std::strrchr(base, '.');
    return dot ? dot : base + std::strlen(base);
}

std::string addTrailingSeparator(const std::string& path) {
    if (path.empty() || isSeparator(path.back())) return path;
    return path + "/";
}

// Takes off one separator at most. An empty result becomes ".", which stat accepts as a directory.
std::string removeTrailingSeparator(const std::string& path) {
    std::string p = path;
    if (!p.empty() && isSeparator(p.back())) p.pop_back();
    return p.empty() ? "." : p;
}

int makeDirectories(const std::string& path) {
    struct stat st;
    const std::string p = removeTrailingSeparator(path);
    if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : -1;
    // Creates the levels from the outside in: "a/b/c" tries "a", "a/b" and "a/b/c". Starting at 1
    // keeps a leading "/" from giving an empty level.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && !isSeparator(p[i])) continue;
        const std::string level = p.substr(0, i);
        if (::stat(level.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return -1;
            continue;
        }
        // EEXIST is no failure: another process may have created the level since the stat.
        if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    }
    return 0;
}

// Moves an existing file aside without overwriting an earlier backup: first to "x.png.bak", then
// to "x.png.000" up to "x.png.999". Returns 0 when the path is free afterwards and -1 when no name
// worked.
int backupExisting(const std::string& path) {
    if (!fileExists(path)) return 0;
    const std::string bak = path + ".bak";
    if (!fileExists(bak) && std::rename(path.c_str(), bak.c_str()) == 0) return 0;
    for (int i = 0; i < 1000; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", i);
        const std::string numbered = path + suffix;
        if (!fileExists(numbered) && std::rename(path.c_str(), numbered.c_str()) == 0) return 0;
    }
    return -1;
}

// Copies the access and modification times at the full resolution of stat. Both files must exist.
bool copyFileTime(const char* from, const char* to) {
    struct stat st;
    if (::stat(from, &st) != 0) return false;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, to, times, 0) == 0;
}

// Recognises 8.3 names without lower-case letters, for which outputPathFor picks an upper-case
// extension. "PHOTO1.BMP" qualifies; "Photo1.bmp", "A.B.C" and a stem of nine characters do not.
bool isUpperShortName(const char* path) {
    const char* base = baseName(path);
    const char* dot = std::strchr(base, '.');
    const size_t stem = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
    if (stem < 1 || stem > 8) return false;
    if (dot && (std::strlen(dot + 1) > 3 || std::strchr(dot + 1, '.'))) return false;
    for (const char* p = base; *p; ++p) {
        if (std::islower(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// Adds the listed filters to those passed in, ignoring case; an unknown word changes nothing.
// "auto" resets what was gathered so far, so "sub,auto,up" leaves only UP.
int parseFilterList(const char* list, int filters) {
    std::string word;
    for (const char* p = list;; ++p) {
        if (*p && *p != ',') {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            continue;
        }
        if (word == "NONE")
            filters |= PNG_FILTER_NONE;
        else if (word == "SUB")
            filters |= PNG_FILTER_SUB;
        else if (word == "UP")
            filters |= PNG_FILTER_UP;
        else if (word == "AVERAGE" || word == "AVG")
            filters |= PNG_FILTER_AVG;
        else if (word == "PAETH")
            filters |= PNG_FILTER_PAETH;
        else if (word == "ALL")
            filters |= PNG_ALL_FILTERS;
        else if (word == "AUTO" || word == "DEFAULT")
            filters = 0;
        word.clear();
        // The end of the string is tested after the word is handled, so the last word needs no
        // comma behind it.
        if (!*p) break;
    }
    return filters;
}

// Splits at blanks outside double quotes. An unclosed quote runs to the end of the text, and a
// pair of quotes with nothing inside gives an empty word.
std::vector<std::string> splitArguments(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (true) {
        while (i < n && blank(text[i])) ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false;
        while (i < n && (quoted || !blank(text[i]))) {
            if (text[i] == '\\') {
                size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Backslashes are special only in front of a quote: each pair becomes one, and an
                // odd one left over makes the quote literal. Two and a quote give one backslash
                // and a quote that opens or closes; three give one backslash and a quote
                // character.
                if (i < n && text[i] == '"') {
                    word.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(slashes, '\\');
                }
                continue;
            }
            if (text[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            word += text[i++];
        }
        words.push_back(word);
    }
    return words;
}

// The words of B2P come first, so a level or directory on the command line overrides them.
// Switches that toggle cancel out instead: -Q in both places leaves quiet mode as it was.
std::vector<std::string> prependEnvironment(int argc, char** argv) {
    std::vector<std::string> args;
    if (const char* env = std::getenv("B2P")) args = splitArguments(env);
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

// ---------------------------------------------------------------------------------------------
// Front end

namespace {

void usage() {
    std::fputs(
        "bmp2png: converts BMP files (1, 4, 8 or 24 bits per pixel, uncompressed) to PNG\n"
        "usage: bmp2png [switches] file.bmp ...\n"
        "       bmp2png [switches] < in.bmp > out.png\n"
        "switches (begin with - or /, may be grouped; B2P in the environment is read first):\n"
        "  -0 .. -9    compression level (default 6)\n"
        "  -I          interlace\n"
        "  -F list     filters: none, sub, up, average (avg), paeth, all, auto (default)\n"
        "  -O name     output file name for the next input file\n"
        "  -D dir      output directory (- for none)\n"
        "  -E          delete each input file after a successful conversion\n"
        "  -T          give the output the input's time stamp\n"
        "  -Q          quiet\n"
        "  -L          log errors to B2PERROR.LOG\n"
        "  -X          standard input and output are not redirected\n",
        stdout);
}

// A failure only warns; the conversion goes on and reports its own error if the output cannot be
// created.
void ensureDirectory(const std::string& dir) {
    if (!dir.empty() && makeDirectories(dir) != 0)
        printError("WARNING: Cannot create a directory - %s\n", dir.c_str());
}

// Keeps the trailing separator; a bare file name gives an empty string, which ensureDirectory
// ignores.
std::string directoryOf(const std::string& path) {
    const char* base = baseName(path.c_str());
    return path.substr(0, static_cast<size_t>(base - path.c_str()));
}

std::string outputPathFor(const std::string& input) {
    Bmp2PngSettings& s = bmp2pngSettings();
    // A name from -O serves one input and is then cleared. It is used as given, without the output
    // directory.
    if (!s.outputName.empty()) {
        std::string name = s.outputName;
        s.outputName.clear();
        return name;
    }
    const char* base = baseName(input.c_str());
    std::string stem(base, static_cast<size_t>(extensionOf(input.c_str()) - base));
    std::string dir = s.outputDir.empty() ? std::string() : addTrailingSeparator(s.outputDir);
    // With the output directory "out", "in/PIC.BMP" becomes "out/PIC.PNG" and "in/pic.bmp" becomes
    // "out/pic.png".
    return dir + stem + (isUpperShortName(input.c_str()) ? ".PNG" : ".png");
}

}  // namespace

int bmpToPngMain(int argc, char** argv) {
    std::vector<std::string> args = prependEnvironment(argc, argv);
    Bmp2PngSettings& s = bmp2pngSettings();
    // Anything that is not a terminal, such as a file or a pipe, counts as redirected. -X
    // overrides both findings.
    bool inRedirected = !::isatty(STDIN_FILENO);
    bool outRedirected = !::isatty(STDOUT_FILENO);
    std::vector<std::string> inputs;
    int failures = 0;
    bool sawInput = false;

    auto convertOne = [&](const std::string& input) -> bool {
        sawInput = true;
        if (outRedirected && s.outputName.empty()) {
            BmpImage image;
            if (!readBmpFile(input.c_str(), image)) return false;
            return writePngStdout(image);
        }
        // The path is settled before the input is read, so an -O name is used up even when the
        // reading fails.
        const std::string output = outputPathFor(input);
        BmpImage image;
        if (!readBmpFile(input.c_str(), image)) return false;
        // Comes after the read, so an unreadable input does not move an existing output aside.
        backupExisting(output);
        if (!writePngFile(output.c_str(), image)) return false;
        // The time must be copied before the input is deleted, and the deletion waits until the
        // PNG is complete under its final name.
        if (s.copyTime) copyFileTime(input.c_str(), output.c_str());
        if (s.deleteInput) std::remove(input.c_str());
        return true;
    };

    // Arguments are handled strictly in order, so a switch affects only the inputs that come after
    // it.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "/" also begins switches, except for what is plainly an absolute path here.
        const bool slashSwitch = a[0] == '/' && a.find('/', 1) == std::string::npos && !fileExists(a);
        if (a.size() > 1 && (a[0] == '-' || slashSwitch)) {
            // Letters can be grouped: "-T9Oout.png" toggles the time stamp, sets level 9 and names
            // the output. Letters that match nothing are skipped.
            for (size_t j = 1; j < a.size(); ++j) {
                const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(a[j])));
                if (c >= '0' && c <= '9') {
                    s.level = c - '0';
                } else if (c == 'I') {
                    s.interlace = !s.interlace;
                } else if (c == 'E') {
                    s.deleteInput = !s.deleteInput;
                } else if (c == 'T') {
                    s.copyTime = !s.copyTime;
                } else if (c == 'Q') {
                    s.quiet = !s.quiet;
                } else if (c == 'L') {
                    s.logErrors = !s.logErrors;
                } else if (c == 'X') {
                    inRedirected = outRedirected = false;
                } else if (c == 'D' || c == 'O' || c == 'F') {
                    // The value is the rest of this word, or the next argument.
                    std::string value = a.substr(j + 1);
                    if (value.empty() && i + 1 < args.size()) value = args[++i];
                    if (c == 'F') {
                        s.filters = parseFilterList(value.c_str(), s.filters);
                    } else if (c == 'O') {
                        s.outputName = value;
                        ensureDirectory(directoryOf(value));
                    } else if (value == "-") {
                        s.outputDir.clear();
                    } else {
                        s.outputDir = value;
                        ensureDirectory(value);
                    }
                    // The rest of the word was the value, so its characters must not be read as
                    // switches.
                    break;
                }
            }
            continue;
        }
        // Standard output can hold just one PNG, so the program ends after the first input sent
        // there.
        if (outRedirected && s.outputName.empty()) return convertOne(a) ? 0 : 1;
        if (!convertOne(a)) ++failures;
    }
    // An exit status keeps only 8 bits: 256 failures would otherwise look like 0, which means
    // success.
    if (sawInput) return std::min(failures, 255);

    // With no input named and a terminal on standard input there is nothing to convert, so the
    // usage is shown.
    if (!inRedirected) {
        usage();
        return 255;
    }
    BmpImage image;
    if (!readBmpStdin(image)) return 1;
    // For standard input an -O name comes first, then a redirected standard output, then a fixed
    // name in the output directory.
    if (!s.outputName.empty()) {
        std::string name = s.outputName;
        s.outputName.clear();
        backupExisting(name);
        return writePngFile(name.c_str(), image) ? 0 : 1;
    }
    if (outRedirected) return writePngStdout(image) ? 0 : 1;
    std::string name =
        (s.outputDir.empty() ? std::string() : addTrailingSeparator(s.outputDir)) + "___stdin.png";
    backupExisting(name);
    return writePngFile(name.c_str(), image) ? 0 : 1;
}

}  // namespace Vantrel
