// Pixel formats: packing ARGB into each format and back, and the 4 x 4 block compression (decode
// for every block format, a plain bounding-box encoder for textures created in a block format).
#include <algorithm>
#include <cstring>

#include "platform/gfx/pgfxmemory.h"
#include "platform/gfx/pimageload.h"

namespace Platform {

namespace {

// Widens a value of `bits` bits to 0..255 by repeating its top bits in the low ones, so 0 stays 0
// and the largest value becomes exactly 255. With 5 bits, 31 gives 248 | 7 = 255 and 16 gives 128
// | 4 = 132. Callers mask v first, because the 2 to 6 bit cases do not remove stray high bits.
inline uint32_t expand(uint32_t v, int bits) {
    switch (bits) {
        case 1:
            return v ? 255 : 0;
        case 2:
            return v * 85;
        case 3:
            return (v << 5) | (v << 2) | (v >> 1);
        case 4:
            return v * 17;
        case 5:
            return (v << 3) | (v >> 2);
        case 6:
            return (v << 2) | (v >> 4);
        default:
            return v & 0xFF;
    }
}

// Each channel must already be within 0..255, as a larger value would spill into the channel above
// it.
inline uint32_t packPixelArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Drops the low bits of each channel without rounding and ignores alpha. 0xFFFF8000 gives 31 << 11
// | 32 << 5 | 0 = 0xFC00, which from565 turns back into red 255, green 130, blue 0.
inline uint16_t to565(uint32_t c) {
    return uint16_t((((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 | ((c & 0xFF) >> 3));
}

inline uint32_t from565(uint16_t v) {
    return packPixelArgb(255, expand((v >> 11) & 31, 5), expand((v >> 5) & 63, 6), expand(v & 31, 5));
}

// Assembled byte by byte, low byte first, so the address needs no alignment and the host's byte
// order does not matter.
inline uint16_t rd16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
// The casts come before the shifts because a byte promoted to int and shifted by 24 could reach
// the sign bit.
inline uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void wr16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The four colours of a colour block. fourColour: DXT3/5 always use four, DXT1 only when c0 > c1.
void blockPalette(const uint8_t* block, bool dxt1, uint32_t pal[4]) {
    uint16_t c0 = rd16(block), c1 = rd16(block + 2);
    pal[0] = from565(c0);
    pal[1] = from565(c1);
    // Weighted mean of the two end colours, channel by channel and rounded down. The weights add
    // up to d, so no channel can pass 255 and carry into the next one.
    auto mix = [&](int w0, int w1, int d) {
        uint32_t r = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            uint32_t a = (pal[0] >> sh) & 0xFF, b = (pal[1] >> sh) & 0xFF;
            r |= ((a * uint32_t(w0) + b * uint32_t(w1)) / uint32_t(d)) << sh;
        }
        return r | 0xFF000000u;
    };
    // The order of the two stored numbers selects the DXT1 mode. With c0 = 0xF800 (red) and c1 =
    // 0, the middle entries have red 170 and 85. With the two exchanged there is a single middle
    // entry with red 127, and entry 3 is transparent.
    if (!dxt1 || c0 > c1) {
        pal[2] = mix(2, 1, 3);
        pal[3] = mix(1, 2, 3);
    } else {
        pal[2] = mix(1, 1, 2);
        pal[3] = 0;  // transparent black
    }
}

}  // namespace

// Channels are cut down by dropping low bits, which undoes the bit repetition in expand: a pixel
// that came from unpackPixel packs to the same 565, 1555, 4444 or 332 colour bits again.
// Multi-byte formats are stored low byte first.
void packPixel(uint32_t format, uint32_t c, uint8_t* d) {
    uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (format) {
        case FMT_A8R8G8B8:
            wr32(d, c);
            break;
        case FMT_X8R8G8B8:
            wr32(d, c | 0xFF000000u);
            break;
        case FMT_R8G8B8:
            d[0] = uint8_t(b);
            d[1] = uint8_t(g);
            d[2] = uint8_t(r);
            break;
        case FMT_R5G6B5:
            wr16(d, to565(c));
            break;
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5:
            // One alpha bit: 128 and above is opaque, 127 and below is transparent. The X format
            // sets the bit whatever the alpha.
            wr16(d, uint16_t((format == FMT_X1R5G5B5 || a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 |
                             (g >> 3) << 5 | (b >> 3)));
            break;
        case FMT_A4R4G4B4:
        case FMT_X4R4G4B4:
            wr16(d, uint16_t((format == FMT_X4R4G4B4 ? 0xF : a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 |
                             (b >> 4)));
            break;
        case FMT_R3G3B2:
            d[0] = uint8_t((r >> 5) << 5 | (g >> 5) << 2 | (b >> 6));
            break;
        case FMT_A8R3G3B2:
            wr16(d, uint16_t(a << 8 | (r >> 5) << 5 | (g >> 5) << 2 | (b >> 6)));
            break;
        case FMT_A8:
            d[0] = uint8_t(a);
            break;
        case FMT_L8:
            // The weights add up to 256, so the shift by 8 is the division and white gives exactly
            // 255. Pure green gives 183 * 255 >> 8 = 182.
            d[0] = uint8_t((r * 54 + g * 183 + b * 19) >> 8);
            break;
        case FMT_A8L8:
            d[0] = uint8_t((r * 54 + g * 183 + b * 19) >> 8);
            d[1] = uint8_t(a);
            break;
        default: {
            // A format without a case here gets zero bytes, as many as gfxBytesPerPixel reports,
            // so the pixel does not keep old memory.
            uint32_t n = gfxBytesPerPixel(format);
            std::memset(d, 0, n);
        }
    }
}

// Formats without stored alpha come back opaque, FMT_A8 comes back as black with its alpha, and a
// format without a case gives 0.
uint32_t unpackPixel(uint32_t format, const uint8_t* s) {
    switch (format) {
        case FMT_A8R8G8B8:
            return rd32(s);
        case FMT_X8R8G8B8:
            return rd32(s) | 0xFF000000u;
        case FMT_R8G8B8:
            return packPixelArgb(255, s[2], s[1], s[0]);
        case FMT_R5G6B5:
            return from565(rd16(s));
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5: {
            uint16_t v = rd16(s);
            uint32_t a = format == FMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
            return packPixelArgb(a, expand((v >> 10) & 31, 5), expand((v >> 5) & 31, 5), expand(v & 31, 5));
        }
        case FMT_A4R4G4B4:
        case FMT_X4R4G4B4: {
            uint16_t v = rd16(s);
            uint32_t a = format == FMT_X4R4G4B4 ? 255 : expand(v >> 12, 4);
            return packPixelArgb(a, expand((v >> 8) & 15, 4), expand((v >> 4) & 15, 4), expand(v & 15, 4));
        }
        case FMT_R3G3B2:
            return packPixelArgb(255, expand(s[0] >> 5, 3), expand((s[0] >> 2) & 7, 3), expand(s[0] & 3, 2));
        case FMT_A8R3G3B2:
            // packPixel stores alpha in the high half of the 16-bit value, so low byte first puts
            // the colour in s[0] and alpha in s[1].
            return packPixelArgb(s[1], expand(s[0] >> 5, 3), expand((s[0] >> 2) & 7, 3), expand(s[0] & 3, 2));
        case FMT_A8:
            return packPixelArgb(s[0], 0, 0, 0);
        case FMT_L8:
            return packPixelArgb(255, s[0], s[0], s[0]);
        case FMT_A8L8:
            return packPixelArgb(s[1], s[0], s[0], s[0]);
        default:
            return 0;
    }
}

void decodeDXT(uint32_t format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* out) {
    const bool dxt1 = format == FMT_DXT1;
    const uint32_t blockBytes = dxt1 ? 8 : 16;
    // Rounded up to whole blocks: a width of 5 takes two blocks per row.
    const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* blk = blocks + (size_t(by) * bw + bx) * blockBytes;
            // The 16-byte blocks hold 8 bytes of alpha first, then a colour block laid out as in
            // DXT1.
            const uint8_t* colour = dxt1 ? blk : blk + 8;
            uint32_t pal[4];
            blockPalette(colour, dxt1, pal);
            uint32_t idx = rd32(colour + 4);
            uint8_t alpha[16];
            if (format == FMT_DXT2 || format == FMT_DXT3) {
                for (int i = 0; i < 16; ++i)
                    alpha[i] = uint8_t(expand((blk[i / 2] >> ((i & 1) * 4)) & 0xF, 4));
            } else if (format == FMT_DXT4 || format == FMT_DXT5) {
                uint32_t a0 = blk[0], a1 = blk[1];
                uint32_t ap[8] = {a0, a1};
                // The order of the two alphas selects the ramp. 200 then 60 gives six steps
                // between them: 180, 160, 140, 120, 100, 80. 60 then 200 gives four steps, 88,
                // 116, 144, 172, and the last two codes become 0 and 255.
                if (a0 > a1) {
                    for (uint32_t i = 1; i < 7; ++i) ap[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                } else {
                    for (uint32_t i = 1; i < 5; ++i) ap[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                    ap[6] = 0;
                    ap[7] = 255;
                }
                uint64_t bits = 0;
                // The 16 three-bit codes fill 48 bits and cross byte borders, so the six bytes are
                // joined low byte first before codes are taken out.
                for (int i = 0; i < 6; ++i) bits |= uint64_t(blk[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i) alpha[i] = uint8_t(ap[(bits >> (3 * i)) & 7]);
            }
            for (uint32_t py = 0; py < 4; ++py)
                for (uint32_t px = 0; px < 4; ++px) {
                    uint32_t x = bx * 4 + px, y = by * 4 + py;
                    // Blocks on the right and bottom edges can reach past the image; those texels
                    // are skipped so that nothing is written outside width x height.
                    if (x >= width || y >= height) continue;
                    int i = int(py * 4 + px);
                    uint32_t c = pal[(idx >> (2 * i)) & 3];
                    // For DXT1 the alpha array is never filled; alpha comes from the palette
                    // entry, 255 or 0.
                    if (!dxt1) {
                        uint32_t a = alpha[i];
                        c = (c & 0x00FFFFFFu) | (a << 24);
                        if ((format == FMT_DXT2 || format == FMT_DXT4) && a > 0 && a < 255) {
                            // stored premultiplied: give back the straight colour
                            uint32_t r = std::min(255u, ((c >> 16) & 0xFF) * 255 / a);
                            uint32_t g = std::min(255u, ((c >> 8) & 0xFF) * 255 / a);
                            uint32_t b = std::min(255u, (c & 0xFF) * 255 / a);
                            c = packPixelArgb(a, r, g, b);
                        }
                    }
                    out[size_t(y) * width + x] = c;
                }
        }
}

namespace {

// Squared distance in red, green and blue; alpha is left out. The largest result, 3 * 255 * 255 =
// 195075, fits easily.
uint32_t dist2(uint32_t a, uint32_t b) {
    int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    int db = int(a & 0xFF) - int(b & 0xFF);
    return uint32_t(dr * dr + dg * dg + db * db);
}

void encodeColourBlock(const uint32_t px[16], bool dxt1, uint8_t* out) {
    // endpoints: the two texels farthest apart (transparent ones left out in DXT1)
    bool transparent = false;
    // These stay -1 only when every texel is transparent. Both ends are then taken as 0, and each
    // texel gets code 3.
    int first = -1, a = -1, b = -1;
    uint32_t best = 0;
    for (int i = 0; i < 16; ++i) {
        if (dxt1 && (px[i] >> 24) < 128) {
            transparent = true;
            continue;
        }
        // Makes a block of one single colour work: no pair has a distance above 0, so both ends
        // stay at the first usable texel.
        if (first < 0) first = a = b = i;
        for (int j = i + 1; j < 16; ++j) {
            if (dxt1 && (px[j] >> 24) < 128) continue;
            uint32_t d = dist2(px[i], px[j]);
            if (d > best) {
                best = d;
                a = i;
                b = j;
            }
        }
    }
    uint32_t hi = a >= 0 ? px[a] : 0, lo = b >= 0 ? px[b] : 0;
    uint16_t c0 = to565(hi), c1 = to565(lo);
    if (transparent) {
        if (c0 > c1) std::swap(c0, c1);  // three-colour mode: c0 <= c1
    } else if (c0 < c1) {
        std::swap(c0, c1);
    }
    wr16(out, c0);
    wr16(out + 2, c1);
    uint32_t pal[4];
    blockPalette(out, dxt1, pal);
    // Must agree with the mode blockPalette chose from the same c0 and c1. When two opaque ends
    // round to the same 565 value, DXT1 falls into three-colour mode, and an opaque texel must not
    // be given entry 3, which is transparent there.
    bool four = !dxt1 || c0 > c1;
    uint32_t idx = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0;
        if (dxt1 && (px[i] >> 24) < 128) {
            best = 3;
        } else {
            uint32_t bestD = ~0u;
            for (uint32_t k = 0; k < (four ? 4u : 3u); ++k) {
                uint32_t d = dist2(px[i], pal[k]);
                if (d < bestD) {
                    bestD = d;
                    best = k;
                }
            }
        }
        // Two bits per texel, the first texel lowest: texel 5 uses bits 10 and 11.
        idx |= best << (2 * i);
    }
    wr32(out + 4, idx);
}

}  // namespace

void encodeDXT(uint32_t format, const uint32_t* in, uint32_t width, uint32_t height, uint8_t* out) {
    const bool dxt1 = format == FMT_DXT1;
    const uint32_t blockBytes = dxt1 ? 8 : 16;
    const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            uint32_t px[16];
            for (uint32_t py = 0; py < 4; ++py)
                for (uint32_t pxx = 0; pxx < 4; ++pxx) {
                    // Texels past the edge repeat the last column or row, so padding brings no new
                    // colour into the block. With a width of 5, the second block reads column 4
                    // four times. A zero side gives no blocks, so the subtraction is not reached.
                    uint32_t x = std::min(bx * 4 + pxx, width - 1), y = std::min(by * 4 + py, height - 1);
                    uint32_t c = in[size_t(y) * width + x];
                    if (format == FMT_DXT2 || format == FMT_DXT4) {
                        uint32_t a = c >> 24;
                        // DXT2 and DXT4 store colour multiplied by alpha: 200 at alpha 128 becomes
                        // 100, and decodeDXT divides it out again.
                        c = packPixelArgb(a, ((c >> 16) & 0xFF) * a / 255, ((c >> 8) & 0xFF) * a / 255,
                                          (c & 0xFF) * a / 255);
                    }
                    px[py * 4 + pxx] = c;
                }
            uint8_t* blk = out + (size_t(by) * bw + bx) * blockBytes;
            if (format == FMT_DXT2 || format == FMT_DXT3) {
                std::memset(blk, 0, 8);
                for (int i = 0; i < 16; ++i) {
                    // Rounds to the nearest of 16 levels: 128 gives 2047 / 255 = 8, which expand
                    // reads back as 136.
                    uint32_t a4 = ((px[i] >> 24) * 15 + 127) / 255;
                    blk[i / 2] = uint8_t(blk[i / 2] | (a4 << ((i & 1) * 4)));
                }
            } else if (format == FMT_DXT4 || format == FMT_DXT5) {
                uint32_t amin = 255, amax = 0;
                for (int i = 0; i < 16; ++i) {
                    amin = std::min(amin, px[i] >> 24);
                    amax = std::max(amax, px[i] >> 24);
                }
                uint64_t bits = 0;
                if (amax == amin) {
                    // With equal ends the decoder uses its shorter ramp, but code 0 means the
                    // first alpha in both ramps, so leaving all bits zero is exact.
                    blk[0] = blk[1] = uint8_t(amax);
                } else {
                    // The larger alpha goes first so that decodeDXT picks the eight-value ramp,
                    // the same one built here for the search.
                    blk[0] = uint8_t(amax);
                    blk[1] = uint8_t(amin);
                    uint32_t ap[8] = {amax, amin};
                    for (uint32_t i = 1; i < 7; ++i) ap[i + 1] = ((7 - i) * amax + i * amin) / 7;
                    for (int i = 0; i < 16; ++i) {
                        uint32_t a = px[i] >> 24, best = 0, bestD = 1000;
                        for (uint32_t k = 0; k < 8; ++k) {
                            uint32_t d = a > ap[k] ? a - ap[k] : ap[k] - a;
                            if (d < bestD) {
                                bestD = d;
                                best = k;
                            }
                        }
                        bits |= uint64_t(best) << (3 * i);
                    }
                }
                for (int i = 0; i < 6; ++i) blk[2 + i] = uint8_t(bits >> (8 * i));
            }
            encodeColourBlock(px, dxt1, dxt1 ? blk : blk + 8);
        }
}

void writeLevel(uint32_t format, const uint32_t* in, uint32_t width, uint32_t height, uint8_t* dst,
                uint32_t pitch) {
    if (gfxIsCompressed(format)) {
        uint32_t rowBytes = gfxPitch(format, width);
        // encodeDXT writes its block rows without gaps, while the locked level may have a wider
        // pitch, so the blocks are made here and copied row by row. Bytes between rowBytes and
        // pitch are left alone.
        std::vector<uint8_t> tmp(gfxLevelSize(format, width, height));
        encodeDXT(format, in, width, height, tmp.data());
        for (uint32_t r = 0; r < gfxRowCount(format, height); ++r)
            std::memcpy(dst + size_t(r) * pitch, tmp.data() + size_t(r) * rowBytes, rowBytes);
        return;
    }
    uint32_t bpp = gfxBytesPerPixel(format);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            packPixel(format, in[size_t(y) * width + x], dst + size_t(y) * pitch + size_t(x) * bpp);
}

void readLevel(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
               uint32_t* out) {
    if (gfxIsCompressed(format)) {
        uint32_t rowBytes = gfxPitch(format, width);
        std::vector<uint8_t> tmp(gfxLevelSize(format, width, height));
        // The reverse of writeLevel: pitch padding is removed first, because decodeDXT finds a
        // block by its number alone.
        for (uint32_t r = 0; r < gfxRowCount(format, height); ++r)
            std::memcpy(tmp.data() + size_t(r) * rowBytes, src + size_t(r) * pitch, rowBytes);
        decodeDXT(format, tmp.data(), width, height, out);
        return;
    }
    uint32_t bpp = gfxBytesPerPixel(format);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            out[size_t(y) * width + x] = unpackPixel(format, src + size_t(y) * pitch + size_t(x) * bpp);
}

}  // namespace Platform
