// The BMP reader over arbitrary bytes (see image_fuzz.h).
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    return fuzzImageReader(Platform::decodeBMP, input, size);
}
