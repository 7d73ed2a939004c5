// The engine's JPEG decoder on arbitrary bytes: it must refuse or cut short whatever it cannot
// decode, never read or write outside its buffers, and never allocate an unchecked size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "vantrel/image/vjpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto jpeg = std::make_unique<Vantrel::CJpeg>();
    if (jpeg->decodeMemory(data, size)) {
        // The picture must hold exactly the rows the size promises.
        const size_t stride = (static_cast<size_t>(jpeg->width()) * 3 + 3) & ~static_cast<size_t>(3);
        if (jpeg->pictureSize() != stride * static_cast<size_t>(jpeg->height())) __builtin_trap();
        volatile unsigned char sink = jpeg->picture()[jpeg->pictureSize() - 1];
        (void)sink;
    }
    return 0;
}
