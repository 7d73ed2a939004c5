#pragma once
// The body the image-reader fuzz targets share: a reader over arbitrary bytes must refuse or decode
// within the bytes it was given. A decoded image small enough is also made into a texture on the
// recording device (scaling, colour key, mip chain), so the paths after decoding see the reader's
// output too.
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/pimageload.h"
#include "platform/gfx/precordingdevice.h"

template <class Decoder>
int fuzzImageReader(Decoder decode, const uint8_t* input, size_t size) {
    Platform::DecodedImage img;
    if (decode(input, size, &img) != Platform::GFX_OK) return 0;
    if (img.width == 0 || img.height == 0 || img.width > Platform::IMAGE_MAX_SIDE ||
        img.height > Platform::IMAGE_MAX_SIDE)
        std::abort();
    if (!img.isCompressed() && img.argb.size() != size_t(img.width) * img.height) std::abort();
    if (uint64_t(img.width) * img.height > 256 * 256) return 0;
    static Platform::RecordingDevice device;
    Platform::GfxTexture* texture = nullptr;
    uint32_t key = size ? 0xFF000000u | input[size - 1] : 0;
    if (Platform::createTextureFromMemory(&device, input, size, img.width / 2 + 1, 0, 0, 0,
                                          Platform::FMT_UNKNOWN, Platform::POOL_MANAGED,
                                          Platform::GFX_DEFAULT, Platform::GFX_DEFAULT, key, nullptr, nullptr,
                                          &texture) == Platform::GFX_OK)
        texture->release();
    device.clearCalls();
    return 0;
}
