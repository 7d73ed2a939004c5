#pragma once
// Textures and surfaces from image files held in memory (archive entries): DDS, BMP, TGA, PNG and
// JPEG. The bytes come from outside the program, so every reader checks every size and offset
// against the buffer and refuses what does not fit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/pgfxdevice.h"

namespace Platform {

// An image decoded to 32-bit ARGB (one uint32_t per pixel, 0xAARRGGBB), rows top first; or, for a
// DDS file in a compressed format, its blocks as stored (one vector per mip level).
struct DecodedImage {
    uint32_t width = 0, height = 0;
    uint32_t sourceFormat = FMT_UNKNOWN;  // the format the file stores its pixels in
    uint32_t fileFormat = IFF_BMP;
    uint32_t fileMipLevels = 1;
    std::vector<uint32_t> argb;                    // width x height when not compressed
    std::vector<std::vector<uint8_t>> compressed;  // DXT blocks per level when compressed
    bool isCompressed() const { return !compressed.empty(); }
};

// Each returns GFX_OK or GFXERR_BADIMAGE (truncated, unknown variant, sizes out of bounds).
GfxResult decodeDDS(const uint8_t* bytes, size_t size, DecodedImage* out);
GfxResult decodeBMP(const uint8_t* bytes, size_t size, DecodedImage* out);
GfxResult decodeTGA(const uint8_t* bytes, size_t size, DecodedImage* out);
GfxResult decodePNG(const uint8_t* bytes, size_t size, DecodedImage* out);
GfxResult decodeJPEG(const uint8_t* bytes, size_t size, DecodedImage* out);
// Picks the reader by the file's signature.
GfxResult decodeImage(const uint8_t* bytes, size_t size, DecodedImage* out);

// Largest width or height any reader accepts, so no size read from a file makes a huge allocation.
constexpr uint32_t IMAGE_MAX_SIDE = 8192;

// DXT blocks to ARGB and back (4 x 4 texel blocks; width and height need not be multiples of 4).
void decodeDXT(uint32_t format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb);
void encodeDXT(uint32_t format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* blocks);
// One ARGB pixel to and from a pixel format (uncompressed formats of gfxBytesPerPixel).
void packPixel(uint32_t format, uint32_t argb, uint8_t* dst);
uint32_t unpackPixel(uint32_t format, const uint8_t* src);
// Writes an ARGB image into a locked level of `format` (compressed formats included).
void writeLevel(uint32_t format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* dst,
                uint32_t pitch);
// Reads a level of `format` into ARGB.
void readLevel(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
               uint32_t* argb);

// Makes a texture from image bytes, as the engine's texture loads expect:
// - width, height: 0 or GFX_DEFAULT take the file's size; other values scale the image to them
//   (no rounding to powers of two).
// - mipLevels: 0 or GFX_DEFAULT make a full chain; otherwise that many levels.
// - format: FMT_UNKNOWN takes the file's format (ARGB for files without one that fits).
// - colorKey: when not 0, every pixel equal to it in all of A, R, G and B becomes 0 (transparent
//   black); compressed sources are decoded first for the comparison.
// - srcInfo, palette: filled when given (palette: 256 entries, zeroed; no palettised formats here).
// Returns GFXERR_BADIMAGE for bytes that are not a readable image, or the device's creation error.
GfxResult createTextureFromMemory(GfxDevice* device, const uint8_t* bytes, size_t size, uint32_t width,
                                  uint32_t height, uint32_t mipLevels, uint32_t usage, uint32_t format,
                                  uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                  GfxImageInfo* srcInfo, GfxPaletteEntry* palette, GfxTexture** texture);

// Loads image bytes into a rectangle of an existing surface (destRect null: all of it), scaling the
// source rectangle (null: the whole image) to it. On failure the surface is left as it was.
GfxResult loadSurfaceFromMemory(GfxSurface* dest, const GfxPaletteEntry* destPalette, const GfxRect* destRect,
                                const uint8_t* bytes, size_t size, const GfxRect* srcRect, uint32_t filter,
                                uint32_t colorKey, GfxImageInfo* srcInfo);

}  // namespace Platform
