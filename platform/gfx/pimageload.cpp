/*
 * Turns the bytes of a DDS, BMP, TGA, PNG or JPEG image into a DecodedImage and writes that into a
 * texture or a surface. decodeImage picks a decoder by the leading bytes. A decoder yields either
 * 32-bit ARGB pixels, top row first, or, for four-character-code DDS data, the compressed blocks
 * of each level as stored. createTextureFromMemory then copies those blocks directly or goes
 * through topLevel, applyColorKey, resample and halve to build the mip chain, while
 * loadSurfaceFromMemory takes the same path for one rectangle and makes no mips. DDS, BMP and TGA
 * bytes are read through Reader, PNG and JPEG through their libraries, whose errors come back by
 * longjmp.
 */
#include "platform/gfx/pimageload.h"

#include <jpeglib.h>
#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/pgfxmemory.h"

namespace Platform {

namespace {

// A cursor over outside bytes: every read checks that the bytes are there.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    // Compares len with what is left after off, so a huge offset or length cannot wrap a sum
    // round: with 10 bytes, has(8, 2) holds and has(8, 3) does not. The accessors below check
    // nothing themselves, so a caller must have covered their range with has() first.
    bool has(size_t off, size_t len) const { return off <= n_ && len <= n_ - off; }
    uint8_t u8(size_t off) const { return p_[off]; }
    uint16_t u16(size_t off) const { return uint16_t(p_[off] | (p_[off + 1] << 8)); }
    uint32_t u32(size_t off) const {
        // Each byte is widened to uint32_t before its shift; a byte promoted to int would overflow
        // when its top bit is shifted by 24.
        return uint32_t(p_[off]) | uint32_t(p_[off + 1]) << 8 | uint32_t(p_[off + 2]) << 16 |
               uint32_t(p_[off + 3]) << 24;
    }
    const uint8_t* at(size_t off) const { return p_ + off; }
    size_t size() const { return n_; }

private:
    const uint8_t* p_;
    size_t n_;
};

// Takes 64-bit sides so that callers can pass a size before narrowing it. Zero is refused, which
// lets the later code divide by a side or subtract 1 from it.
bool sideOk(uint64_t w, uint64_t h) {
    return w > 0 && h > 0 && w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE;
}

// Masks nothing: a channel above 255 would spill into its neighbour, so callers pass values
// already reduced to 8 bits.
inline uint32_t packImageArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A channel read through a bit mask, scaled to 8 bits (absent mask: `none`).
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    // Finds the lowest set bit, then the length of the run of ones from there: 0x7E0 gives shift 5
    // and bits 6. The bound on bits keeps the shift count below 32 for a mask that reaches the top
    // bit. A zero mask must return early, as the first loop would never find a bit.
    explicit MaskChannel(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (bits < 32 - shift && ((m >> (shift + bits)) & 1)) ++bits;
    }
    uint32_t get(uint32_t v, uint32_t none) const {
        if (!mask) return none;
        uint32_t x = (v & mask) >> shift;
        // Wide channels drop their low bits: a 10-bit value is shifted right by 2.
        if (bits >= 8) return x >> (bits - 8);
        uint32_t maxv = (1u << bits) - 1;
        // Scales with rounding so that the largest value becomes 255: a 5-bit 16 gives (16 * 255 +
        // 15) / 31 = 132, and a 1-bit 1 gives 255.
        return maxv ? (x * 255 + maxv / 2) / maxv : 0;
    }
};

// Only names the nearest format for a mask layout; the pixels themselves are decoded through the
// masks. Layouts not listed are reported as 32-bit formats, which can hold what the decoder
// produces. With 16 bits, a red mask of 0x7C00 and a nonzero alpha mask the result is
// FMT_A1R5G5B5.
uint32_t formatFromMasks(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return a ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
    if (bits == 24 && r == 0xFF0000) return FMT_R8G8B8;
    if (bits == 16 && r == 0xF800 && g == 0x7E0) return FMT_R5G6B5;
    if (bits == 16 && r == 0x7C00) return a ? FMT_A1R5G5B5 : FMT_X1R5G5B5;
    if (bits == 16 && r == 0xF00) return a ? FMT_A4R4G4B4 : FMT_X4R4G4B4;
    return a ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
}

}  // namespace

// DDS: "DDS " and a 124-byte header, then the levels.
GfxResult decodeDDS(const uint8_t* bytes, size_t size, DecodedImage* out) {
    Reader r(bytes, size);
    // This one check covers every fixed header offset read below, the last being the alpha mask at
    // 104. The caller's output is still untouched if it fails.
    if (!r.has(0, 128) || std::memcmp(bytes, "DDS ", 4) != 0 || r.u32(4) != 124) return GFXERR_BADIMAGE;
    uint32_t flags = r.u32(8), height = r.u32(12), width = r.u32(16), mips = r.u32(28);
    uint32_t pfFlags = r.u32(80), fourcc = r.u32(84), bitCount = r.u32(88);
    uint32_t caps2 = r.u32(112);
    if (!sideOk(width, height)) return GFXERR_BADIMAGE;
    if (caps2 & (0x200 | 0x200000)) return GFXERR_BADIMAGE;  // cube maps and volumes are not used here
    // The stored count is believed only when its flag is set and it is not zero; otherwise the
    // file has one level. The clamp after it stops a large count from asking for levels smaller
    // than the full chain has.
    uint32_t levels = (flags & 0x20000) && mips > 0 ? mips : 1;
    levels = std::min(levels, gfxFullMipCount(width, height));
    *out = DecodedImage{};
    out->width = width;
    out->height = height;
    out->fileFormat = IFF_DDS;
    out->fileMipLevels = levels;
    size_t off = 128;
    if (pfFlags & 0x4) {  // four-character code
        if (fourcc != FMT_DXT1 && fourcc != FMT_DXT2 && fourcc != FMT_DXT3 && fourcc != FMT_DXT4 &&
            fourcc != FMT_DXT5)
            return GFXERR_BADIMAGE;
        out->sourceFormat = fourcc;
        for (uint32_t l = 0; l < levels; ++l) {
            // Levels lie one after another from byte 128, the largest first, so each size must be
            // worked out to find where the next level starts.
            size_t n = gfxLevelSize(fourcc, gfxMipSize(width, l), gfxMipSize(height, l));
            if (!r.has(off, n)) {
                // Without a whole first level there is no image. If a later one is cut off, say
                // the fourth, l is 3 and the levels 0 to 2 are kept.
                if (l == 0) return GFXERR_BADIMAGE;
                out->fileMipLevels = l;  // a short chain keeps the levels that are whole
                break;
            }
            out->compressed.emplace_back(r.at(off), r.at(off) + n);
            off += n;
        }
        return GFX_OK;
    }
    // The alpha mask counts only when the flags announce alpha. Left at 0, it makes A.get return
    // 255, so the image comes out opaque whatever its spare bits hold.
    uint32_t rm = r.u32(92), gm = r.u32(96), bm = r.u32(100), am = (pfFlags & 0x3) ? r.u32(104) : 0;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return GFXERR_BADIMAGE;
    bool luminance = (pfFlags & 0x20000) != 0, alphaOnly = (pfFlags & 0x2) && !(pfFlags & 0x40) && !luminance;
    if (!(pfFlags & 0x40) && !luminance && !alphaOnly) return GFXERR_BADIMAGE;
    uint32_t bpp = bitCount / 8;
    // For uncompressed data only the first level is required and read. createTextureFromMemory
    // makes the smaller ones itself, even when fileMipLevels reports more.
    size_t need = size_t(width) * height * bpp;
    if (!r.has(off, need)) return GFXERR_BADIMAGE;
    out->sourceFormat = luminance   ? (bitCount == 16 ? FMT_A8L8 : FMT_L8)
                        : alphaOnly ? FMT_A8
                                    : formatFromMasks(bitCount, rm, gm, bm, am);
    MaskChannel R(rm), G(gm), B(bm), A(am);
    out->argb.resize(size_t(width) * height);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        const uint8_t* p = r.at(off + i * bpp);
        uint32_t v = 0;
        // Builds the pixel from its bytes, lowest first, so one loop serves 1 to 4 bytes per pixel
        // and the masks apply to the result in the same way.
        for (uint32_t k = 0; k < bpp; ++k) v |= uint32_t(p[k]) << (8 * k);
        if (alphaOnly) {
            out->argb[i] = packImageArgb(A.get(v, 255), 0, 0, 0);
        } else if (luminance) {
            // Luminance is taken through the red mask and copied to all three colours.
            uint32_t l = R.get(v, 0);
            out->argb[i] = packImageArgb(A.get(v, 255), l, l, l);
        } else {
            out->argb[i] = packImageArgb(A.get(v, 255), R.get(v, 0), G.get(v, 0), B.get(v, 0));
        }
    }
    return GFX_OK;
}

// BMP: file header, an information header of 12, 40, 52, 56, 108 or 124 bytes, palette, rows.
GfxResult decodeBMP(const uint8_t* bytes, size_t size, DecodedImage* out) {
    Reader r(bytes, size);
    if (!r.has(0, 26) || bytes[0] != 'B' || bytes[1] != 'M') return GFXERR_BADIMAGE;
    uint32_t dataOff = r.u32(10), hdr = r.u32(14);
    int64_t width, height;
    uint32_t bits, compression = 0, clrUsed = 0;
    // The palette follows the 14-byte file header and the information header, whose size is the
    // file's own. It is widened first so that the sum is done in size_t.
    size_t palOff = 14 + size_t(hdr);
    uint32_t palEntry = 4;
    // The 12-byte header has 16-bit sizes and three-byte palette entries, and no compression or
    // colour-count field, so those keep their zero defaults.
    if (hdr == 12) {
        width = r.u16(18);
        height = int16_t(r.u16(20));
        bits = r.u16(24);
        palEntry = 3;
    } else if (hdr >= 40 && hdr <= 124) {
        if (!r.has(14, hdr)) return GFXERR_BADIMAGE;
        width = int32_t(r.u32(18));
        height = int32_t(r.u32(22));
        bits = r.u16(28);
        compression = r.u32(30);
        clrUsed = r.u32(46);
    } else {
        return GFXERR_BADIMAGE;
    }
    // A negative height means the rows are stored top first. Since height is 64 bits wide, even
    // the lowest 32-bit value can be negated before sideOk refuses it.
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || !sideOk(uint64_t(width), uint64_t(height))) return GFXERR_BADIMAGE;
    uint32_t w = uint32_t(width), h = uint32_t(height);
    uint32_t rm = 0, gm = 0, bm = 0, am = 0;
    if (compression == 3 || compression == 6) {  // bit fields
        size_t mo = hdr == 40 ? 54 : 54;
        if (!r.has(mo, compression == 6 ? 16 : 12)) return GFXERR_BADIMAGE;
        rm = r.u32(mo);
        gm = r.u32(mo + 4);
        bm = r.u32(mo + 8);
        // An alpha mask is read only for layouts that have room for one; otherwise am stays 0 and
        // the pixels are opaque.
        if (compression == 6 || hdr >= 56) am = r.has(mo + 12, 4) ? r.u32(mo + 12) : 0;
        if (hdr == 40) palOff += compression == 6 ? 16 : 12;
        if (bits != 16 && bits != 32) return GFXERR_BADIMAGE;
    } else if (compression == 0 || compression == 1) {
        // Plain 16-bit pixels are 5-5-5, so 0x7FFF is white. No alpha mask is set here or for 24
        // and 32 bits, so the fourth byte of a 32-bit pixel is ignored.
        if (bits == 16) {
            rm = 0x7C00;
            gm = 0x3E0;
            bm = 0x1F;
        } else if (bits == 32 || bits == 24) {
            rm = 0xFF0000;
            gm = 0xFF00;
            bm = 0xFF;
        }
        if (compression == 1 && bits != 8) return GFXERR_BADIMAGE;
    } else {
        return GFXERR_BADIMAGE;  // RLE4, embedded JPEG/PNG
    }
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        if (bits != 1 && bits != 4 && bits != 8) return GFXERR_BADIMAGE;
        // A count of zero means the full palette for the depth, for example 16 entries at 4 bits.
        uint32_t n = clrUsed ? clrUsed : (1u << bits);
        if (n > 256) return GFXERR_BADIMAGE;
        if (!r.has(palOff, size_t(n) * palEntry)) return GFXERR_BADIMAGE;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = r.at(palOff + size_t(i) * palEntry);
            palette.push_back(packImageArgb(255, p[2], p[1], p[0]));
        }
        // Padding to 256 opaque black entries makes any 8-bit index valid, so the pixel loops can
        // look colours up without a check even when the file's palette is short.
        palette.resize(256, 0xFF000000u);
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return GFXERR_BADIMAGE;
    }
    *out = DecodedImage{};
    out->width = w;
    out->height = h;
    out->fileFormat = IFF_BMP;
    out->sourceFormat = bits <= 8 ? FMT_P8 : formatFromMasks(bits, rm, gm, bm, am);
    // Starts opaque black because RLE8 data may skip pixels or end early; those never written keep
    // this colour.
    out->argb.assign(size_t(w) * h, 0xFF000000u);
    // Callers count rows in file order, and this puts them top first: in a bottom-up image of
    // height 4, file row 0 lands on y = 3. It does not check x or row, so callers keep both in
    // range.
    auto put = [&](uint32_t x, uint32_t row, uint32_t c) {
        uint32_t y = topDown ? row : h - 1 - row;
        out->argb[size_t(y) * w + x] = c;
    };
    if (compression == 1) {  // RLE8
        size_t p = dataOff;
        uint32_t x = 0, row = 0;
        // Reads byte pairs. A nonzero first byte is a run: 3 then 5 gives three pixels of palette
        // entry 5. After a zero, the second byte means end of line (0), end of image (1), a move
        // (2), or else a count of single indices that follow.
        while (row < h) {
            if (!r.has(p, 2)) return GFXERR_BADIMAGE;
            uint8_t a = r.u8(p), b = r.u8(p + 1);
            p += 2;
            if (a) {
                // A run longer than the row is cut at the right edge and does not wrap into the
                // next row.
                for (uint32_t i = 0; i < a && x < w; ++i) put(x++, row, palette[b]);
            } else if (b == 0) {
                x = 0;
                ++row;
            } else if (b == 1) {
                break;
            } else if (b == 2) {
                if (!r.has(p, 2)) return GFXERR_BADIMAGE;
                // The move may carry x past the width or row past the height. The x < w tests then
                // drop pixels, and the loop condition ends the image.
                x += r.u8(p);
                row += r.u8(p + 1);
                p += 2;
            } else {
                if (!r.has(p, b)) return GFXERR_BADIMAGE;
                for (uint32_t i = 0; i < b; ++i)
                    if (x < w) put(x++, row, palette[r.u8(p + i)]);
                // Literal indices are padded to an even number of bytes: three of them take four.
                // Without the extra step each later pair would be read one byte off.
                p += b + (b & 1);
            }
        }
        return GFX_OK;
    }
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 9 bytes of data in a
    // 12-byte row. The 64-bit type keeps the bit count from overflowing.
    uint64_t stride = ((uint64_t(w) * bits + 31) / 32) * 4;
    if (!r.has(dataOff, size_t(stride * h))) return GFXERR_BADIMAGE;
    MaskChannel R(rm), G(gm), B(bm), A(am);
    for (uint32_t row = 0; row < h; ++row) {
        const uint8_t* line = r.at(dataOff + size_t(stride * row));
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c;
            if (bits <= 8) {
                // Leftmost pixels sit in the highest bits. At 4 bits, x = 0 uses shift 4 and x = 1
                // shift 0; at 1 bit, x = 0 uses shift 7.
                uint32_t perByte = 8 / bits, shift = (perByte - 1 - x % perByte) * bits;
                uint32_t idx = (line[x / perByte] >> shift) & ((1u << bits) - 1);
                c = palette[idx];
            } else {
                uint32_t bpp = bits / 8, v = 0;
                for (uint32_t k = 0; k < bpp; ++k) v |= uint32_t(line[x * bpp + k]) << (8 * k);
                c = packImageArgb(A.get(v, 255), R.get(v, 0), G.get(v, 0), B.get(v, 0));
            }
            put(x, row, c);
        }
    }
    return GFX_OK;
}

// TGA: an 18-byte header, an id, an optional colour map, then raw or run-length pixels.
GfxResult decodeTGA(const uint8_t* bytes, size_t size, DecodedImage* out) {
    Reader r(bytes, size);
    if (!r.has(0, 18)) return GFXERR_BADIMAGE;
    uint32_t idLen = r.u8(0), mapType = r.u8(1), type = r.u8(2);
    uint32_t mapFirst = r.u16(3), mapLen = r.u16(5), mapBits = r.u8(7);
    uint32_t w = r.u16(12), h = r.u16(14), bits = r.u8(16), desc = r.u8(17);
    // Run-length types are the raw ones plus 8, so type 10 becomes base 2. Type 8 stays 8 and is
    // refused with the other unknown bases. Strict header checks matter here because decodeImage
    // sends anything it does not recognise to this decoder.
    bool rle = type >= 9;
    uint32_t base = rle ? type - 8 : type;
    if (base != 1 && base != 2 && base != 3) return GFXERR_BADIMAGE;
    if (mapType > 1 || (base == 1 && mapType != 1)) return GFXERR_BADIMAGE;
    if (!sideOk(w, h)) return GFXERR_BADIMAGE;
    if (base == 1 && bits != 8) return GFXERR_BADIMAGE;
    if (base == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return GFXERR_BADIMAGE;
    if (base == 3 && bits != 8 && bits != 16) return GFXERR_BADIMAGE;
    size_t off = 18 + idLen;
    uint32_t alphaBits = desc & 0xF;
    // Turns one stored pixel or colour-map entry into ARGB; the caller must have checked its
    // bytes. Alpha in 16-bit and 32-bit colours is used only if the descriptor declares alpha
    // bits, so files that leave that field zero come out opaque. Grey of 16 bits is a value byte
    // followed by an alpha byte.
    auto colour = [&](const uint8_t* p, uint32_t nbits, bool grey) -> uint32_t {
        if (grey)
            return nbits == 16 ? packImageArgb(p[1], p[0], p[0], p[0]) : packImageArgb(255, p[0], p[0], p[0]);
        switch (nbits) {
            case 15:
            case 16: {
                uint16_t v = uint16_t(p[0] | (p[1] << 8));
                uint32_t a = (nbits == 16 && alphaBits) ? ((v & 0x8000) ? 255 : 0) : 255;
                // Repeats the top bits at the bottom so that 31 becomes 255 and 0 stays 0; 16
                // becomes 128 | 4 = 132.
                auto e = [](uint32_t x) { return (x << 3) | (x >> 2); };
                return packImageArgb(a, e((v >> 10) & 31), e((v >> 5) & 31), e(v & 31));
            }
            case 24:
                return packImageArgb(255, p[2], p[1], p[0]);
            default:
                return packImageArgb(alphaBits ? p[3] : 255, p[2], p[1], p[0]);
        }
    };
    std::vector<uint32_t> map;
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return GFXERR_BADIMAGE;
        uint32_t eb = (mapBits + 7) / 8;
        if (!r.has(off, size_t(mapLen) * eb)) return GFXERR_BADIMAGE;
        // Holds 256 entries whatever the file's map length, so a one-byte index always finds one;
        // those the file does not set are opaque black.
        map.assign(256, 0xFF000000u);
        // Entries that would land past 255 are dropped: with mapFirst 250 and mapLen 10, only the
        // first six are kept.
        for (uint32_t i = 0; i < mapLen; ++i)
            if (mapFirst + i < 256) map[mapFirst + i] = colour(r.at(off + size_t(i) * eb), mapBits, false);
        // The map is stepped over even when the image does not use it, since the pixels come after
        // it.
        off += size_t(mapLen) * eb;
    }
    *out = DecodedImage{};
    out->width = w;
    out->height = h;
    out->fileFormat = IFF_TGA;
    out->sourceFormat = base == 1    ? FMT_P8
                        : base == 3  ? (bits == 16 ? FMT_A8L8 : FMT_L8)
                        : bits == 32 ? (alphaBits ? FMT_A8R8G8B8 : FMT_X8R8G8B8)
                        : bits == 24 ? FMT_R8G8B8
                                     : (alphaBits ? FMT_A1R5G5B5 : FMT_X1R5G5B5);
    out->argb.resize(size_t(w) * h);
    // Rounds up to whole bytes, so 15-bit pixels take 2.
    uint32_t pb = (bits + 7) / 8;
    bool topDown = (desc & 0x20) != 0, rightToLeft = (desc & 0x10) != 0;
    auto pixelAt = [&](const uint8_t* p) {
        if (base == 1) return map[p[0]];
        return colour(p, bits, base == 3);
    };
    // Takes a pixel's index in file order and turns it into a position with the origin at the top
    // left. In a 4 x 2 image with neither flag set, index 5 is x = 1 in file row 1, which becomes
    // y = 0 and is stored at argb[1].
    auto store = [&](size_t i, uint32_t c) {
        uint32_t x = uint32_t(i % w), row = uint32_t(i / w);
        if (rightToLeft) x = w - 1 - x;
        uint32_t y = topDown ? row : h - 1 - row;
        out->argb[size_t(y) * w + x] = c;
    };
    size_t total = size_t(w) * h;
    if (!rle) {
        if (!r.has(off, total * pb)) return GFXERR_BADIMAGE;
        for (size_t i = 0; i < total; ++i) store(i, pixelAt(r.at(off + i * pb)));
        return GFX_OK;
    }
    size_t i = 0;
    while (i < total) {
        if (!r.has(off, 1)) return GFXERR_BADIMAGE;
        uint32_t head = r.u8(off++), count = (head & 0x7F) + 1;
        // The low seven bits hold the count less one: 0x82 repeats one pixel three times, 0x02 is
        // followed by three separate pixels. As store works from the running index, a packet may
        // cross rows. Pixels beyond the image are dropped, though a raw packet must still have all
        // its bytes.
        if (head & 0x80) {
            if (!r.has(off, pb)) return GFXERR_BADIMAGE;
            uint32_t c = pixelAt(r.at(off));
            off += pb;
            for (uint32_t k = 0; k < count && i < total; ++k) store(i++, c);
        } else {
            if (!r.has(off, size_t(count) * pb)) return GFXERR_BADIMAGE;
            for (uint32_t k = 0; k < count && i < total; ++k) store(i++, pixelAt(r.at(off + size_t(k) * pb)));
            off += size_t(count) * pb;
        }
    }
    return GFX_OK;
}

namespace {

// A read position over bytes the caller owns. pos never exceeds n, so n - pos in pngRead cannot
// wrap.
struct PngSource {
    const uint8_t* p;
    size_t n, pos;
};

void pngRead(png_structp png, png_bytep dst, png_size_t len) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in decodePNG, so the copy below runs only
    // when all the bytes are there.
    if (len > s->n - s->pos) png_error(png, "truncated");
    std::memcpy(dst, s->p + s->pos, len);
    s->pos += len;
}

void pngWarning(png_structp, png_const_charp) {}

}  // namespace

// Sets out only after the whole image has been read, so a failed decode leaves it as it was.
GfxResult decodePNG(const uint8_t* bytes, size_t size, DecodedImage* out) {
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return GFXERR_BADIMAGE;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
    if (!png) return GFXERR_OUTOFMEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return GFXERR_OUTOFMEMORY;
    }
    PngSource src{bytes, size, 0};
    std::vector<uint32_t> pixels;
    std::vector<png_bytep> rows;
    // Errors raised by libpng, and the png_error calls made below, come back here with a nonzero
    // value. This branch frees both structures, so code below must leave by png_error, not by a
    // plain return, until they are destroyed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return GFXERR_BADIMAGE;
    }
    png_set_read_fn(png, &src, pngRead);
    png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_read_info(png, info);
    uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int colourType = png_get_color_type(png, info);
    // Asked before the transformations are set up, because they change the layout libpng reports.
    // A tRNS chunk counts as alpha too, as png_set_expand turns it into an alpha channel.
    bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (!sideOk(w, h)) png_error(png, "size");
    // Together these bring every PNG kind to four bytes B, G, R, A: palettes and low depths are
    // expanded, 16-bit channels cut to 8, grey is copied to three colours, and images without
    // alpha get 0xFF as the fourth byte.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows are decoded straight into pixels at 4 bytes each, so any other row size would write
    // outside the row's place.
    if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "layout");
    pixels.resize(size_t(w) * h);
    rows.resize(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.data() + size_t(y) * w);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    *out = DecodedImage{};
    out->width = w;
    out->height = h;
    out->fileFormat = IFF_PNG;
    out->sourceFormat = alpha ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
    // bytes B, G, R, A in memory are the little-endian word 0xAARRGGBB
    out->argb = std::move(pixels);
    return GFX_OK;
}

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, and jpegFail casts that to
// the whole structure to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// An error_exit handler must not return to libjpeg, and the default one ends the process. This one
// jumps to the setjmp in decodeJPEG instead.
void jpegFail(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}

}  // namespace

GfxResult decodeJPEG(const uint8_t* bytes, size_t size, DecodedImage* out) {
    if (size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return GFXERR_BADIMAGE;
    jpeg_decompress_struct info;
    JpegError err;
    // jpeg_std_error fills in every handler, so the two replacements have to come after it.
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    std::vector<uint32_t> pixels;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return GFXERR_BADIMAGE;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    // Only grey, YCbCr and RGB files are accepted; others, such as CMYK, are refused before any
    // pixel memory is taken.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !sideOk(info.image_width, info.image_height) ||
        (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
         info.jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(&info);
        return GFXERR_BADIMAGE;
    }
    // Must stand between jpeg_read_header, which sets a default output colour space, and
    // jpeg_start_decompress, which fixes it. BGRA bytes form the same little-endian ARGB word as
    // in decodePNG.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    uint32_t w = info.output_width, h = info.output_height;
    pixels.resize(size_t(w) * h);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the row
    // to write.
    while (info.output_scanline < h) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() + size_t(info.output_scanline) * w);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    *out = DecodedImage{};
    out->width = w;
    out->height = h;
    out->fileFormat = IFF_JPG;
    out->sourceFormat = FMT_X8R8G8B8;
    out->argb = std::move(pixels);
    // JPEG has no alpha, so every pixel is made opaque here.
    for (auto& p : out->argb) p |= 0xFF000000u;
    return GFX_OK;
}

// The choice is final: a file that starts like a DDS but is broken is an error and is not tried as
// another format. TGA has to come last, since it would be offered any bytes.
GfxResult decodeImage(const uint8_t* bytes, size_t size, DecodedImage* out) {
    if (!bytes || size == 0) return GFXERR_BADIMAGE;
    if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0) return decodeDDS(bytes, size, out);
    if (size >= 8 && std::memcmp(bytes, "\x89PNG", 4) == 0) return decodePNG(bytes, size, out);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) return decodeJPEG(bytes, size, out);
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return decodeBMP(bytes, size, out);
    return decodeTGA(bytes, size, out);  // the one format without a signature
}

namespace {

// The image's first level as ARGB.
std::vector<uint32_t> topLevel(const DecodedImage& img) {
    // Returns a copy in both cases, so the caller may change the pixels without touching the
    // image. Only the first compressed level is decoded.
    if (!img.isCompressed()) return img.argb;
    std::vector<uint32_t> px(size_t(img.width) * img.height);
    decodeDXT(img.sourceFormat, img.compressed[0].data(), img.width, img.height, px.data());
    return px;
}

// Texels equal to the key in all 32 bits, alpha included, become transparent black. A key of 0
// means no key. It has to run before resampling, as blended texels would no longer match.
void applyColorKey(std::vector<uint32_t>& px, uint32_t key) {
    if (!key) return;
    for (auto& p : px)
        if (p == key) p = 0;
}

// Resamples a rectangle of an image to dw x dh: point sampling, or bilinear for the filtering modes.
std::vector<uint32_t> resample(const std::vector<uint32_t>& src, uint32_t sw, const GfxRect& r, uint32_t dw,
                               uint32_t dh, bool linear) {
    uint32_t rw = uint32_t(r.right - r.left), rh = uint32_t(r.bottom - r.top);
    std::vector<uint32_t> dst(size_t(dw) * dh);
    auto at = [&](uint32_t x, uint32_t y) { return src[size_t(r.top + y) * sw + r.left + x]; };
    for (uint32_t y = 0; y < dh; ++y)
        for (uint32_t x = 0; x < dw; ++x) {
            // With equal sizes the texels are copied exactly, whatever the filter.
            if (rw == dw && rh == dh) {
                dst[size_t(y) * dw + x] = at(x, y);
                continue;
            }
            // Maps the centre of a target texel into the source. From 4 texels to 2, x = 0 gives
            // 0.5 * 4 / 2 - 0.5 = 0.5, halfway between texels 0 and 1. Point sampling adds the
            // half back and truncates, which picks texel 1.
            float fx = (float(x) + 0.5f) * float(rw) / float(dw) - 0.5f;
            float fy = (float(y) + 0.5f) * float(rh) / float(dh) - 0.5f;
            if (!linear) {
                uint32_t sx = std::min(rw - 1, uint32_t(std::max(0.0f, fx + 0.5f)));
                uint32_t sy = std::min(rh - 1, uint32_t(std::max(0.0f, fy + 0.5f)));
                dst[size_t(y) * dw + x] = at(sx, sy);
                continue;
            }
            // Clamping keeps edge texels from blending with anything outside the rectangle. At
            // most two texels per axis are read, so a strong reduction skips some: from 8 to 2, x
            // = 0 blends only texels 1 and 2.
            fx = std::clamp(fx, 0.0f, float(rw - 1));
            fy = std::clamp(fy, 0.0f, float(rh - 1));
            uint32_t x0 = uint32_t(fx), y0 = uint32_t(fy);
            uint32_t x1 = std::min(x0 + 1, rw - 1), y1 = std::min(y0 + 1, rh - 1);
            float tx = fx - float(x0), ty = fy - float(y0);
            uint32_t c = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                auto ch = [&](uint32_t v) { return float((v >> sh) & 0xFF); };
                float top = ch(at(x0, y0)) * (1 - tx) + ch(at(x1, y0)) * tx;
                float bot = ch(at(x0, y1)) * (1 - tx) + ch(at(x1, y1)) * tx;
                c |= uint32_t(top * (1 - ty) + bot * ty + 0.5f) << sh;
            }
            dst[size_t(y) * dw + x] = c;
        }
    return dst;
}

// The next mip level: 2 x 2 box average (point: the top-left texel).
std::vector<uint32_t> halve(const std::vector<uint32_t>& src, uint32_t w, uint32_t h, bool point) {
    // An odd side is rounded down, so from width 5 to 2 the last column is not read. A side of 1
    // stays 1, and the clamps below then use the same texel twice on that axis.
    uint32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    std::vector<uint32_t> dst(size_t(nw) * nh);
    for (uint32_t y = 0; y < nh; ++y)
        for (uint32_t x = 0; x < nw; ++x) {
            uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            if (point) {
                dst[size_t(y) * nw + x] = src[size_t(y0) * w + x0];
                continue;
            }
            uint32_t c = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                uint32_t s =
                    ((src[size_t(y0) * w + x0] >> sh) & 0xFF) + ((src[size_t(y0) * w + x1] >> sh) & 0xFF) +
                    ((src[size_t(y1) * w + x0] >> sh) & 0xFF) + ((src[size_t(y1) * w + x1] >> sh) & 0xFF);
                // Adds 2 to round to nearest: 10, 10, 11 and 12 sum to 43, and 45 / 4 gives 11.
                c |= ((s + 2) / 4) << sh;
            }
            dst[size_t(y) * nw + x] = c;
        }
    return dst;
}

// The mode is in the low 16 bits, higher flags being ignored. GFX_DEFAULT is tested as a whole
// value and counts as a smoothing filter.
bool pointFilter(uint32_t filter) {
    uint32_t f = filter & 0xFFFF;
    return filter != GFX_DEFAULT && (f == FILTER_NONE || f == FILTER_POINT);
}

void fillInfo(const DecodedImage& img, GfxImageInfo* info) {
    if (!info) return;
    *info = {img.width, img.height, 1, img.fileMipLevels, img.sourceFormat, 3, img.fileFormat};
}

}  // namespace

// srcInfo is filled as soon as decoding succeeds, so it is set even if creating the texture fails
// afterwards. *texture stays null unless the whole load succeeds; then the caller receives the
// texture.
GfxResult createTextureFromMemory(GfxDevice* device, const uint8_t* bytes, size_t size, uint32_t width,
                                  uint32_t height, uint32_t mipLevels, uint32_t usage, uint32_t format,
                                  uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                  GfxImageInfo* srcInfo, GfxPaletteEntry* palette, GfxTexture** texture) {
    if (!texture) return GFXERR_INVALIDCALL;
    *texture = nullptr;
    if (!device) return GFXERR_INVALIDCALL;
    DecodedImage img;
    GfxResult r = decodeImage(bytes, size, &img);
    if (gfxFailed(r)) return r;
    fillInfo(img, srcInfo);
    if (palette) std::memset(palette, 0, 256 * sizeof(GfxPaletteEntry));

    uint32_t w = (width == 0 || width == GFX_DEFAULT) ? img.width : width;
    uint32_t h = (height == 0 || height == GFX_DEFAULT) ? img.height : height;
    // Without a requested format the file's own is used if the device takes it. Palette images
    // always become FMT_A8R8G8B8, since the decoders have already replaced indices with colours.
    if (format == FMT_UNKNOWN || format == GFX_DEFAULT) {
        format = img.sourceFormat;
        if (format == FMT_P8 || !device->checkTextureFormat(format)) format = FMT_A8R8G8B8;
    }
    uint32_t levels = (mipLevels == 0 || mipLevels == GFX_DEFAULT) ? gfxFullMipCount(w, h) : mipLevels;
    levels = std::min(levels, gfxFullMipCount(w, h));
    GfxTexture* tex = nullptr;
    r = device->createTexture(w, h, levels, usage, format, pool, &tex);
    if (gfxFailed(r)) return r;
    // Takes the count the texture really has, so the loops below never lock a level that does not
    // exist.
    levels = tex->getLevelCount();

    // Fills one level either from stored blocks or from ARGB pixels converted by writeLevel;
    // exactly one of blocks and px is given. It returns false if the lock fails, and the callers
    // then release the texture.
    auto writeTo = [&](uint32_t level, const uint8_t* blocks, const std::vector<uint32_t>* px) {
        GfxLockedRect lr;
        if (gfxFailed(tex->lockRect(level, &lr, nullptr, 0))) return false;
        uint32_t lw = gfxMipSize(w, level), lh = gfxMipSize(h, level);
        if (blocks) {
            // The file's block rows are packed tightly while locked rows lie lr.pitch apart, so
            // they are copied one by one.
            uint32_t rowBytes = gfxPitch(format, lw);
            for (uint32_t row = 0; row < gfxRowCount(format, lh); ++row)
                std::memcpy(static_cast<uint8_t*>(lr.bits) + size_t(row) * uint32_t(lr.pitch),
                            blocks + size_t(row) * rowBytes, rowBytes);
        } else {
            writeLevel(format, px->data(), lw, lh, static_cast<uint8_t*>(lr.bits), uint32_t(lr.pitch));
        }
        tex->unlockRect(level);
        return true;
    };

    // Stored blocks can be used only if nothing about them changes. A colour key rules them out
    // because single texels must be altered.
    bool direct =
        img.isCompressed() && format == img.sourceFormat && w == img.width && h == img.height && !colorKey;
    uint32_t first = 0;
    if (direct) {
        // the file's blocks as they are, then made levels for what the file lacks
        for (; first < levels && first < img.compressed.size(); ++first)
            if (!writeTo(first, img.compressed[first].data(), nullptr)) {
                tex->release();
                return GFXERR_INVALIDCALL;
            }
    }
    if (first < levels) {
        std::vector<uint32_t> px = topLevel(img);
        applyColorKey(px, colorKey);
        GfxRect whole{0, 0, int32_t(img.width), int32_t(img.height)};
        px = resample(px, img.width, whole, w, h, !pointFilter(filter));
        uint32_t lw = w, lh = h;
        // Starts at level 0 even when the first levels came from the file, because each level is
        // halved from the one before. With 3 stored levels and 5 wanted, levels 0 to 2 are only
        // computed and levels 3 and 4 are written.
        for (uint32_t l = 0; l < levels; ++l) {
            if (l >= first && !writeTo(l, nullptr, &px)) {
                tex->release();
                return GFXERR_INVALIDCALL;
            }
            if (l + 1 < levels) {
                px = halve(px, lw, lh, pointFilter(mipFilter));
                lw = lw > 1 ? lw / 2 : 1;
                lh = lh > 1 ? lh / 2 : 1;
            }
        }
    }
    *texture = tex;
    return GFX_OK;
}

// The palette argument is ignored. Everything that can be refused is checked before the surface is
// locked, so a bad rectangle or format leaves its pixels alone.
GfxResult loadSurfaceFromMemory(GfxSurface* dest, const GfxPaletteEntry*, const GfxRect* destRect,
                                const uint8_t* bytes, size_t size, const GfxRect* srcRect, uint32_t filter,
                                uint32_t colorKey, GfxImageInfo* srcInfo) {
    if (!dest) return GFXERR_INVALIDCALL;
    GfxSurfaceDesc desc;
    dest->getDesc(&desc);
    DecodedImage img;
    GfxResult r = decodeImage(bytes, size, &img);
    if (gfxFailed(r)) return r;
    fillInfo(img, srcInfo);
    GfxRect sr = srcRect ? *srcRect : GfxRect{0, 0, int32_t(img.width), int32_t(img.height)};
    GfxRect dr = destRect ? *destRect : GfxRect{0, 0, int32_t(desc.width), int32_t(desc.height)};
    // The sign tests come first, so the casts to unsigned only see positive values. Empty and
    // reversed rectangles fail too, which keeps resample from dividing by zero.
    auto inside = [](const GfxRect& q, uint32_t w, uint32_t h) {
        return q.left >= 0 && q.top >= 0 && q.left < q.right && q.top < q.bottom && uint32_t(q.right) <= w &&
               uint32_t(q.bottom) <= h;
    };
    if (!inside(sr, img.width, img.height) || !inside(dr, desc.width, desc.height)) return GFXERR_INVALIDCALL;
    // Compressed formats are stored in 4 x 4 blocks, so the target must start on a block corner:
    // left 8 passes, left 6 does not.
    if (gfxIsCompressed(desc.format) && ((dr.left | dr.top) & 3)) return GFXERR_INVALIDCALL;
    if (gfxPitch(desc.format, 1) == 0) return GFXERR_WRONGTEXTUREFORMAT;
    std::vector<uint32_t> px = topLevel(img);
    applyColorKey(px, colorKey);
    uint32_t dw = uint32_t(dr.right - dr.left), dh = uint32_t(dr.bottom - dr.top);
    px = resample(px, img.width, sr, dw, dh, !pointFilter(filter));
    GfxLockedRect lr;
    r = dest->lockRect(&lr, &dr, 0);
    if (gfxFailed(r)) return r;
    // The lock was taken on dr, so lr.bits already points at the rectangle's first texel and the
    // pixels are written from there without an offset.
    writeLevel(desc.format, px.data(), dw, dh, static_cast<uint8_t*>(lr.bits), uint32_t(lr.pitch));
    dest->unlockRect();
    return GFX_OK;
}

}  // namespace Platform
