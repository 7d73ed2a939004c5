// The screenshot converter's BMP reader over arbitrary bytes, once from a stream of unknown length
// and once from a regular file: it must refuse or decode within the bytes it was given, and a
// decoded image goes through the PNG writer (which may refuse it, never crash).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vantrel/image/vbmp2png.h"

namespace {

void checkDecoded(const Vantrel::BmpImage& image, size_t inputSize) {
    if (image.imageSize > inputSize || image.pixels.size() != image.imageSize ||
        image.rows.size() != static_cast<size_t>(image.height) ||
        image.palette.size() != static_cast<size_t>(image.paletteCount) * 3)
        std::abort();
    for (unsigned char* row : image.rows)
        if (row < image.pixels.data() || row + image.stride > image.pixels.data() + image.pixels.size())
            std::abort();
}

void readAndWrite(FILE* in, size_t inputSize) {
    Vantrel::BmpImage image;
    if (Vantrel::readBmp("fuzz", in, image) == nullptr) {
        checkDecoded(image, inputSize);
        if (static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) <= 256 * 256) {
            static FILE* sink = std::fopen("/dev/null", "wb");
            if (sink) Vantrel::writePng("fuzz", sink, image);
        }
    }
    Vantrel::freeImage(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static bool quiet = [] {
        Vantrel::bmp2pngSettings().quiet = true;
        static FILE* messages = std::fopen("/dev/null", "w");
        Vantrel::setBmp2PngMessageStream(messages);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    if (FILE* stream = ::fmemopen(const_cast<uint8_t*>(input), size, "rb")) {
        readAndWrite(stream, size);
        std::fclose(stream);
    }
    const int fd = ::memfd_create("bmp", 0);
    if (fd < 0) return 0;
    if (::write(fd, input, size) == static_cast<ssize_t>(size) && ::lseek(fd, 0, SEEK_SET) == 0) {
        if (FILE* file = ::fdopen(fd, "rb")) {
            readAndWrite(file, size);
            std::fclose(file);
            return 0;
        }
    }
    ::close(fd);
    return 0;
}
