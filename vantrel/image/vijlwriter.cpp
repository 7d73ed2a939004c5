#include "vantrel/image/vijlwriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace Vantrel {

namespace {

// Library errors jump back to the caller instead of ending the process.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) {
    ErrorManager* e = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr, int) {}  // warnings have nowhere to go in a running game

// Compresses into `file` or, when it is null, into a memory block. No C++ object lives in this frame
// across the setjmp.
bool compress(FILE* file, unsigned char** memory, unsigned long* memorySize, int width, int height,
              const unsigned char* pixels, int quality) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    if (file) {
        jpeg_stdio_dest(&info, file);
    } else {
        jpeg_mem_dest(&info, memory, memorySize);
    }
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool validArguments(int width, int height, const unsigned char* pixels) {
    return pixels && width > 0 && height > 0;
}

}  // namespace

bool IjlWriter::write(const char* path, int width, int height, const unsigned char* pixels, int quality) {
    if (!path || !validArguments(width, height, pixels)) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = compress(f, nullptr, nullptr, width, height, pixels, quality);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path);  // no half-written file left behind
    return ok;
}

bool IjlWriter::writeToMemory(std::vector<unsigned char>& out, int width, int height,
                              const unsigned char* pixels, int quality) {
    out.clear();
    if (!validArguments(width, height, pixels)) return false;
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    bool ok = compress(nullptr, &memory, &size, width, height, pixels, quality);
    if (ok && memory) out.assign(memory, memory + size);
    std::free(memory);
    return ok;
}

}  // namespace Vantrel
