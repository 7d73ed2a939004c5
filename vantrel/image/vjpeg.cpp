/*
 * Encodes 24-bit pictures as baseline JPEG and decodes such files again, doing the transform and
 * entropy coding itself. The encoder converts to Y, Cb, Cr, transforms and quantises 8 x 8 blocks
 * and sends them through a bit buffer, after loading its fixed Huffman tables with the decoder's
 * own parser. The decoder walks the marker segments, fills the table, frame and scan fields,
 * decodes into picture_ and finally turns that into cropped blue, green, red rows. Both directions
 * use the same Huffman tables and size fields, so one object handles one picture at a time. The
 * encoder takes the top row first; the decoder delivers the bottom row first.
 */
#include "vantrel/image/vjpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Vantrel {

namespace {

// Natural (row-major) index of each zig-zag position.
constexpr int ZIGZAG[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// T.81 Annex K, tables K.1 and K.2, natural order.
constexpr uint8_t K1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                            14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                            18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t K2[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                            24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                            99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                            99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Both quantisation tables in zig-zag order, the order in which the file stores them and in which
// the encoder divides, so the same 64 bytes serve for the header and for the arithmetic.
struct ZigzagTables {
    uint8_t luminance[64];
    uint8_t chrominance[64];
    ZigzagTables() {
        for (int k = 0; k < 64; ++k) {
            luminance[k] = K1[ZIGZAG[k]];
            chrominance[k] = K2[ZIGZAG[k]];
        }
        // The engine's luminance table differs from K.1 at three positions.
        luminance[22] = 36;
        // These indexes are zig-zag positions, so the changes must follow the reordering loop.
        // Position 22 is natural index 41, where K.1 has 35; positions 42 and 43 replace 55 and
        // 56.
        luminance[42] = 66;
        luminance[43] = 57;
    }
};

// Built on the first call and shared by all CJpeg objects; the pointers handed out by
// luminanceTable and chrominanceTable stay valid because the tables are static.
const ZigzagTables& zigzagTables() {
    static const ZigzagTables tables;
    return tables;
}

// Tables K.3 to K.6: 16 code counts, then the symbol values.
constexpr uint8_t DC_LUMINANCE_BITS[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t DC_CHROMINANCE_BITS[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t DC_VALUES[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The counts add up to 162, the number of values that follow. The two must stay in step, because
// parseHuffman finds the next table by this sum.
constexpr uint8_t AC_LUMINANCE_BITS[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t AC_LUMINANCE_VALUES[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t AC_CHROMINANCE_BITS[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t AC_CHROMINANCE_VALUES[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Writes one table in the form parseHuffman reads: a byte with the class (0 DC, 1 AC) in the high
// half and the table number in the low half, then the 16 counts, then the values. `count` must
// equal the sum of the counts.
void appendTable(std::vector<unsigned char>& out, uint8_t classId, const uint8_t* bits, const uint8_t* values,
                 int count) {
    out.push_back(classId);
    out.insert(out.end(), bits, bits + 16);
    out.insert(out.end(), values, values + count);
}

// The Huffman segment's body: DC 0, AC 0, DC 1, AC 1 (416 bytes).
std::vector<unsigned char> huffmanSegment() {
    std::vector<unsigned char> s;
    appendTable(s, 0x00, DC_LUMINANCE_BITS, DC_VALUES, 12);
    appendTable(s, 0x10, AC_LUMINANCE_BITS, AC_LUMINANCE_VALUES, 162);
    appendTable(s, 0x01, DC_CHROMINANCE_BITS, DC_VALUES, 12);
    appendTable(s, 0x11, AC_CHROMINANCE_BITS, AC_CHROMINANCE_VALUES, 162);
    return s;
}

// cos((2x + 1) u pi / 16), indexed [u][x].
struct CosineTable {
    double c[8][8];
    CosineTable() {
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) c[u][x] = std::cos((2 * x + 1) * u * M_PI / 16.0);
        }
    }
};

// One table for both directions: the encoder and the decoder index it the same way, with the
// frequency first and the sample position second.
const CosineTable& cosines() {
    static const CosineTable table;
    return table;
}

// The factor 1/sqrt(2) for the zero frequency, rounded to four digits. The forward and inverse
// transforms both use it, so a change here affects encoded bytes and decoded pixels alike.
inline double scaleOf(int k) {
    return k == 0 ? 0.7071 : 1.0;
}

// Limits to 0 to 255 and cuts off the fraction instead of rounding: 254.9 gives 254.
inline int clampByte(double v) {
    if (v < 0.0) return 0;
    if (v > 255.0) return 255;
    return static_cast<int>(v);
}

// The number of bits in the magnitude, which is the size part of a Huffman symbol: 0 gives 0, 1
// and -1 give 1, -5 gives 3.
int sizeCategory(int value) {
    int magnitude = value < 0 ? -value : value;
    int s = 0;
    while (magnitude) {
        ++s;
        magnitude >>= 1;
    }
    return s;
}

// Reads a big-endian 16-bit number; the caller must have checked that two bytes are there.
uint16_t be16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

// In zig-zag order, not row by row.
const uint8_t* CJpeg::luminanceTable() {
    return zigzagTables().luminance;
}
const uint8_t* CJpeg::chrominanceTable() {
    return zigzagTables().chrominance;
}

CJpeg::CJpeg() = default;
CJpeg::~CJpeg() = default;

// Only marks the tables as absent. Their contents stay until a parser overwrites them;
// decodeMemory clears the counts and quantisation values in addition.
void CJpeg::resetTables() {
    for (HuffmanTable& t : huffman_) t.present = false;
    std::fill(std::begin(quantPresent_), std::end(quantPresent_), false);
}

// ---------------------------------------------------------------------------------------------
// Encoder

void CJpeg::putBits(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bitBuffer_ = (bitBuffer_ << 1) | ((bits >> i) & 1);
        if (++bitCount_ == 8) {
            unsigned char byte = static_cast<unsigned char>(bitBuffer_);
            output_.push_back(byte);
            // A data byte 0xFF is followed by a zero so that it cannot be taken for a marker;
            // readBit skips that zero again.
            if (byte == 0xFF) output_.push_back(0x00);
            bitBuffer_ = 0;
            bitCount_ = 0;
        }
    }
}

// Writes one quantised block in zig-zag order. The DC value comes as the difference from the
// previous block of the same plane, so zz[0] itself is not used. The Huffman tables must have been
// parsed before; `table` is 0 for luminance and 1 for chrominance, with the AC tables 16 slots
// further on.
void CJpeg::encodeBlock(const int16_t* zz, int16_t dcDiff, int table) {
    const HuffmanTable& dc = huffman_[table];
    const HuffmanTable& ac = huffman_[16 + table];
    auto emit = [this](const HuffmanTable& t, int symbol) {
        int index = t.codeOf[symbol];
        // A symbol without a code in the table has a negative index and writes nothing.
        if (index >= 0) putBits(t.codes[index], t.lengths[index]);
    };
    int s = sizeCategory(dcDiff);
    emit(dc, s);
    // Negative values are sent as value - 1 cut to s bits, which makes the top bit 0. For -5, s is
    // 3 and -6 & 7 is 2, so the bits are 010; receive turns 2 back into 2 - 7 = -5.
    if (s) putBits(static_cast<uint32_t>(dcDiff < 0 ? dcDiff - 1 : dcDiff) & ((1u << s) - 1), s);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        if (zz[k] == 0) {
            ++run;
            continue;
        }
        // A symbol has room for a run of at most 15 zeros, so each full 16 go out as 0xF0. With 20
        // zeros before a 3, this writes 0xF0, then symbol 4 * 16 + 2 = 0x42, then the bits 11.
        while (run >= 16) {
            emit(ac, 0xF0);
            run -= 16;
        }
        s = sizeCategory(zz[k]);
        emit(ac, run * 16 + s);
        putBits(static_cast<uint32_t>(zz[k] < 0 ? zz[k] - 1 : zz[k]) & ((1u << s) - 1), s);
        run = 0;
    }
    // Trailing zeros shrink to the end-of-block symbol. When coefficient 63 is not zero the run is
    // 0 and no such symbol follows, since the decoder stops at 64 by itself.
    if (run > 0) emit(ac, 0x00);
}

// Encodes a single block on its own, using a new coder so that no bits or tables of another
// picture mix in. Any `table` other than 0 means chrominance.
std::vector<unsigned char> CJpeg::encodeBlockBytes(const int16_t* zz, int16_t dcDiff, int table) {
    std::unique_ptr<CJpeg> coder(new CJpeg);
    const std::vector<unsigned char> segment = huffmanSegment();
    coder->parseHuffman(segment.data(), segment.size());
    coder->encodeBlock(zz, dcDiff, table == 0 ? 0 : 1);
    // Fills the last byte with ones: with 3 bits pending, it adds five, (1 << 5) - 1 = 31.
    if (coder->bitCount_ > 0) coder->putBits((1u << (8 - coder->bitCount_)) - 1, 8 - coder->bitCount_);
    return coder->output_;
}

// Returns the whole file as bytes, or an empty vector for refused arguments. The header stores
// each side in 16 bits, hence the limit of 65535.
std::vector<unsigned char> CJpeg::encodeToMemory(int width, int height, const unsigned char* pixels) {
    output_.clear();
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || !pixels) return output_;
    width_ = width;
    height_ = height;
    // Rounds up to whole blocks: a width of 10 becomes 16.
    const int pw = (width + 7) & ~7;
    const int ph = (height + 7) & ~7;
    resetTables();
    // encodeBlock takes its codes from huffman_, so the same bytes that go into the file are
    // parsed first. This keeps the codes used and the codes declared identical.
    const std::vector<unsigned char> segment = huffmanSegment();
    parseHuffman(segment.data(), segment.size());

    // Start of image, then the first quantisation segment. Its length 0x43 is 67: two length
    // bytes, the table number and 64 values.
    std::vector<unsigned char> out = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    out.insert(out.end(), luminanceTable(), luminanceTable() + 64);
    out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, 0x01});
    out.insert(out.end(), chrominanceTable(), chrominanceTable() + 64);
    // The Huffman segment's length 0x01A2 is 418, the 416 bytes of the body plus the two length
    // bytes. It must change if huffmanSegment does.
    out.insert(out.end(), {0xFF, 0xC4, 0x01, 0xA2});
    out.insert(out.end(), segment.begin(), segment.end());
    // The frame header carries the real size, not the padded one, so a decoder crops the padding.
    // All three components are sampled 1 x 1; Y uses quantisation table 0, Cb and Cr use table 1.
    out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<unsigned char>(height >> 8),
                           static_cast<unsigned char>(height), static_cast<unsigned char>(width >> 8),
                           static_cast<unsigned char>(width), 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03,
                           0x11, 0x01});
    // The scan header gives Y the Huffman tables 0 and the other two components the tables 1,
    // matching the choice made in the encodeBlock call below.
    out.insert(out.end(),
               {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});

    // The picture, padded with zeros to whole blocks, converted to Y, Cb, Cr in place.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<unsigned char> padded(static_cast<size_t>(pw) * ph * 3, 0);
    for (int y = 0; y < height; ++y) {
        // Source rows end on a multiple of 4 bytes while the padded copy has rows of pw * 3, so
        // only the pixel bytes of each row are copied.
        std::memcpy(&padded[static_cast<size_t>(y) * pw * 3], pixels + y * stride,
                    static_cast<size_t>(width) * 3);
    }
    std::vector<int16_t> planes[3];
    // Zero here means level 128 after the shift by 128, so the cells beyond the picture's edge
    // count as middle values.
    for (auto& p : planes) p.assign(static_cast<size_t>(pw) * ph, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The conversion overwrites the pixel it reads, so all three colours are taken out
            // before the first result is stored.
            unsigned char* px = &padded[(static_cast<size_t>(y) * pw + x) * 3];
            double b = px[0], g = px[1], r = px[2];
            double yy = 0.299 * r + 0.587 * g + 0.114 * b;
            double cb = 0.5 * b - 0.1687 * r - 0.3313 * g + 128;
            double cr = 0.5 * r - 0.4187 * g - 0.0813 * b + 128;
            px[0] = static_cast<unsigned char>(clampByte(yy));
            px[1] = static_cast<unsigned char>(clampByte(cb));
            px[2] = static_cast<unsigned char>(clampByte(cr));
            for (int c = 0; c < 3; ++c)
                planes[c][static_cast<size_t>(y) * pw + x] = static_cast<int16_t>(px[c] - 128);
        }
    }

    // Forward DCT, zig-zag, quantisation, block by block.
    const CosineTable& cs = cosines();
    const int blocksX = pw / 8, blocksY = ph / 8;
    const size_t blocks = static_cast<size_t>(blocksX) * blocksY;
    for (int c = 0; c < 3; ++c) {
        const uint8_t* table = c == 0 ? luminanceTable() : chrominanceTable();
        coefficients_[c].assign(blocks * 64, 0);
        for (int by = 0; by < blocksY; ++by) {
            for (int bx = 0; bx < blocksX; ++bx) {
                // Points at the block's top-left sample inside the whole plane; the rows of the
                // block are pw samples apart.
                const int16_t* f = &planes[c][static_cast<size_t>(by) * 8 * pw + bx * 8];
                int16_t natural[64];
                for (int v = 0; v < 8; ++v) {
                    for (int u = 0; u < 8; ++u) {
                        double sum = 0.0;
                        for (int x = 0; x < 8; ++x) {
                            for (int y = 0; y < 8; ++y) sum += f[y * pw + x] * cs.c[u][x] * cs.c[v][y];
                        }
                        // The two-dimensional transform computed directly, 64 products for each of
                        // the 64 coefficients. The fraction is cut off before quantisation.
                        natural[v * 8 + u] = static_cast<int16_t>(0.25 * scaleOf(u) * scaleOf(v) * sum);
                    }
                }
                int16_t* zz = &coefficients_[c][(static_cast<size_t>(by) * blocksX + bx) * 64];
                // Integer division cuts towards zero: with a table entry of 16, -17 becomes -1 and
                // -15 becomes 0. Both zz and the table are in zig-zag order; only `natural` needs
                // the index.
                for (int k = 0; k < 64; ++k) zz[k] = static_cast<int16_t>(natural[ZIGZAG[k]] / table[k]);
            }
        }
    }

    // Entropy coding: one Y, one Cb and one Cr block per MCU, with DC differences per plane.
    output_.clear();
    bitBuffer_ = 0;
    bitCount_ = 0;
    // The first block of each plane is coded against 0, as decodeScan expects when it clears its
    // predictors.
    int16_t previous[3] = {0, 0, 0};
    for (size_t b = 0; b < blocks; ++b) {
        for (int c = 0; c < 3; ++c) {
            const int16_t* zz = &coefficients_[c][b * 64];
            int16_t diff = static_cast<int16_t>(zz[0] - previous[c]);
            previous[c] = zz[0];
            encodeBlock(zz, diff, c == 0 ? 0 : 1);
        }
    }
    // Completes the last byte with ones. This goes through putBits, so a resulting 0xFF still gets
    // its zero byte.
    if (bitCount_ > 0) putBits((1u << (8 - bitCount_)) - 1, 8 - bitCount_);
    out.insert(out.end(), output_.begin(), output_.end());
    // The end marker is appended directly, because putBits would put a zero after the 0xFF and so
    // destroy the marker.
    out.push_back(0xFF);
    out.push_back(0xD9);
    output_.clear();
    return out;
}

// The picture is encoded before the file is opened, so refused arguments leave an existing file
// untouched. The result of fclose counts too, since buffered bytes may only be written there.
bool CJpeg::encode(const char* path, int width, int height, const unsigned char* pixels) {
    std::vector<unsigned char> bytes = encodeToMemory(width, height, pixels);
    if (bytes.empty() || !path) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Decoder

bool CJpeg::parseHuffman(const unsigned char* p, size_t length) {
    size_t at = 0;
    while (length - at >= 17) {
        const int tableClass = p[at] >> 4, id = p[at] & 15;
        if (tableClass > 1 || id > 3) return false;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += p[at + 1 + i];
        if (total > 256 || 17 + static_cast<size_t>(total) > length - at) return false;
        // DC tables take slots 0 to 3 and AC tables 16 to 19; a later table with the same number
        // replaces the earlier one.
        HuffmanTable& t = huffman_[tableClass * 16 + id];
        t.count = total;
        std::memcpy(t.values, p + at + 17, static_cast<size_t>(total));
        std::fill(std::begin(t.codeOf), std::end(t.codeOf), static_cast<int16_t>(-9999));
        // Codes of one length are consecutive, and going to the next length doubles the code. For
        // the DC luminance table, value 0 gets 00; then 1 << 1 = 2 starts length 3, giving 010 to
        // 110 for values 1 to 5; then 7 << 1 = 14 gives 1110 for value 6.
        int32_t code = 0;
        int k = 0;
        for (int l = 1; l <= 16; ++l) {
            const int n = p[at + l];
            t.firstIndex[l] = static_cast<int16_t>(k);
            t.minCode[l] = code;
            for (int i = 0; i < n; ++i) {
                t.codes[k] = static_cast<uint16_t>(code);
                t.lengths[k] = static_cast<uint8_t>(l);
                ++k;
                ++code;
            }
            // -1 marks a length without codes, which decodeHuffman then passes over.
            t.maxCode[l] = n ? code - 1 : -1;
            code <<= 1;
        }
        for (int i = 0; i < total; ++i) {
            // The first entry wins when a symbol occurs twice. Symbols from 251 up get no entry
            // for encoding; the fixed tables end at 0xFA, which is 250.
            if (t.values[i] < 251 && t.codeOf[t.values[i]] < 0)
                t.codeOf[t.values[i]] = static_cast<int16_t>(i);
        }
        t.present = true;
        at += 17 + static_cast<size_t>(total);
    }
    return true;
}

// Each table is one byte of precision and number followed by 64 values, kept in zig-zag order.
// Only 8-bit tables are accepted, so each takes exactly 65 bytes.
bool CJpeg::parseQuant(const unsigned char* p, size_t length) {
    size_t at = 0;
    while (at < length) {
        const int precision = p[at] >> 4, id = p[at] & 15;
        if (precision != 0 || id > 3 || length - at < 65) return false;
        std::memcpy(quant_[id], p + at + 1, 64);
        quantPresent_[id] = true;
        at += 65;
    }
    return true;
}

// Takes the size and the components from the frame header. The size fields are set only after all
// checks have passed, and parseScan refuses to run until frameSeen_ is set.
bool CJpeg::parseFrame(const unsigned char* p, size_t length) {
    if (length < 6) return false;
    const int height = be16(p + 1), width = be16(p + 3), count = p[5];
    if (count < 1 || count > 3 || length < 6 + 3 * static_cast<size_t>(count)) return false;
    if (width == 0 || height == 0) return false;
    int maxH = 1, maxV = 1;
    for (int i = 0; i < count; ++i) {
        Component& c = frame_[i];
        c.id = p[6 + 3 * i];
        c.h = p[7 + 3 * i] >> 4;
        c.v = p[7 + 3 * i] & 15;
        c.quant = p[8 + 3 * i];
        c.index = i;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant > 3) return false;
        maxH = std::max(maxH, c.h);
        maxV = std::max(maxV, c.v);
    }
    // The largest sampling factors give the size of the coding unit, and the frame is rounded up
    // to whole units: with 2 x 2 sampling, a width of 100 becomes 112.
    const int unitW = 8 * maxH, unitH = 8 * maxV;
    const uint64_t paddedW = (static_cast<uint64_t>(width) + unitW - 1) / unitW * unitW;
    const uint64_t paddedH = (static_cast<uint64_t>(height) + unitH - 1) / unitH * unitH;
    // The limit applies to the padded size and is tested in 64 bits, before decodeScan allocates
    // three bytes for each of these pixels.
    if (paddedW * paddedH > DECODE_PIXELS_MAX) return false;
    frameComponents_ = count;
    maxH_ = maxH;
    maxV_ = maxV;
    width_ = width;
    height_ = height;
    frameWidth_ = static_cast<int>(paddedW);
    frameHeight_ = static_cast<int>(paddedH);
    frameSeen_ = true;
    return true;
}

// Matches each scan component with its frame component by id and notes its Huffman tables. Every
// table named must already have been read, so decodeBlock can use them without checking.
bool CJpeg::parseScan(const unsigned char* p, size_t length) {
    if (!frameSeen_ || length < 1) return false;
    const int count = p[0];
    if (count < 1 || count > frameComponents_ || length < 1 + 2 * static_cast<size_t>(count) + 3)
        return false;
    for (int i = 0; i < count; ++i) {
        const int id = p[1 + 2 * i];
        const int tables = p[2 + 2 * i];
        const Component* found = nullptr;
        for (int j = 0; j < frameComponents_; ++j) {
            if (frame_[j].id == id) found = &frame_[j];
        }
        if (!found) return false;
        // The copy keeps the component's place in the frame in `index`, so a scan in another order
        // still writes to the right channel.
        scan_[i] = *found;
        scan_[i].dcTable = tables >> 4;
        scan_[i].acTable = tables & 15;
        if (scan_[i].dcTable > 3 || scan_[i].acTable > 3) return false;
        if (!huffman_[scan_[i].dcTable].present || !huffman_[16 + scan_[i].acTable].present) return false;
    }
    scanComponents_ = count;
    return true;
}

// Returns the next bit, the highest of a byte first, or -1 at the end of the data. dataEnded_ then
// stays set until the next scan, which lets callers of receive tell the end from a true 0.
int CJpeg::readBit() {
    if (bytePos_ >= size_) {
        dataEnded_ = true;
        return -1;
    }
    const unsigned char byte = data_[bytePos_];
    const int bit = (byte >> (7 - bitPos_)) & 1;
    if (++bitPos_ == 8) {
        bitPos_ = 0;
        // After a 0xFF followed by zero, both bytes are used up; the zero is not data.
        bytePos_ += (byte == 0xFF && bytePos_ + 1 < size_ && data_[bytePos_ + 1] == 0x00) ? 2 : 1;
    }
    return bit;
}

// Reads a signed value of the given size. A value whose top bit is 0 stands for a negative number:
// three bits 010 are 2, below 4, so the result is 2 - 7 = -5. Running out of data also gives 0, so
// check dataEnded_ afterwards.
int CJpeg::receive(int bits) {
    int value = 0;
    for (int i = 0; i < bits; ++i) {
        int b = readBit();
        if (b < 0) return 0;
        value = (value << 1) | b;
    }
    if (bits > 0 && value < (1 << (bits - 1))) value -= (1 << bits) - 1;
    return value;
}

// Lengthens the code bit by bit until it fits the range for that length. With the DC luminance
// table, 100 is 4, within 2 to 6 at length 3, so the index is 1 + (4 - 2) = 3. Returns -1 when the
// data ends or no code matches.
int CJpeg::decodeHuffman(const HuffmanTable& t) {
    int32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
        const int b = readBit();
        if (b < 0) return -1;
        code = (code << 1) | b;
        if (t.maxCode[l] >= 0 && code <= t.maxCode[l]) {
            const int index = t.firstIndex[l] + (code - t.minCode[l]);
            if (index < 0 || index >= t.count) return -1;
            return t.values[index];
        }
    }
    return -1;
}

// Decodes one block to 64 samples of 0 to 255, row by row. `samples` is written only at the end,
// so a false result leaves it as it was.
bool CJpeg::decodeBlock(int scanIndex, int16_t* samples) {
    const Component& c = scan_[scanIndex];
    int16_t block[64] = {};
    const int s = decodeHuffman(huffman_[c.dcTable]);
    if (s < 0 || s > 11) return false;
    const int diff = receive(s);
    if (dataEnded_) return false;
    // The file holds differences, so each scan component keeps a running DC value of its own.
    predictors_[scanIndex] = static_cast<int16_t>(predictors_[scanIndex] + diff);
    block[0] = predictors_[scanIndex];
    for (int k = 1; k < 64;) {
        const int rs = decodeHuffman(huffman_[16 + c.acTable]);
        if (rs < 0) return false;
        const int run = rs >> 4, size = rs & 15;
        // Size 0 has two meanings: with run 15 it skips 16 zeros, otherwise the rest of the block
        // stays zero.
        if (size == 0) {
            if (run != 15) break;
            k += 16;
            continue;
        }
        k += run;
        // A damaged run can lead past the last coefficient; this test keeps the write inside
        // `block`.
        if (k > 63) return false;
        block[k] = static_cast<int16_t>(receive(size));
        if (dataEnded_) return false;
        ++k;
    }
    // Dequantise and undo the zig-zag order.
    int16_t natural[64];
    const uint8_t* q = quant_[c.quant];
    // decodeMemory zeroes the quantisation tables first, so a component whose table never arrived
    // multiplies to zero and comes out as a flat 128.
    for (int k = 0; k < 64; ++k) natural[ZIGZAG[k]] = static_cast<int16_t>(block[k] * q[k]);
    const CosineTable& cs = cosines();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double sum = 0.0;
            for (int u = 0; u < 8; ++u) {
                for (int v = 0; v < 8; ++v) {
                    sum += scaleOf(u) * scaleOf(v) * natural[v * 8 + u] * cs.c[u][x] * cs.c[v][y];
                }
            }
            // Adds back the 128 the encoder subtracts. Quantisation can push the result outside
            // the byte range, hence the clamp.
            const int value = static_cast<int>(0.25 * sum) + 128;
            samples[y * 8 + x] = static_cast<int16_t>(std::clamp(value, 0, 255));
        }
    }
    return true;
}

// Decodes the entropy-coded data from bytePos_ on into picture_, still as Y, Cb, Cr at the padded
// size. Bad or missing data ends the work but not the result: the units finished so far stay. The
// rest remains zero, which for three components finishPicture turns into blue 0, green 135, red 0.
bool CJpeg::decodeScan() {
    const int mcuW = 8 * maxH_, mcuH = 8 * maxV_;
    const int mcusX = frameWidth_ / mcuW, mcusY = frameHeight_ / mcuH;
    picture_.assign(static_cast<size_t>(frameWidth_) * frameHeight_ * 3, 0);
    // Noted separately because a later frame header can change the size fields before
    // finishPicture runs.
    pictureWidth_ = width_;
    pictureHeight_ = height_;
    pictureStride_ = frameWidth_ * 3;
    pictureComponents_ = frameComponents_;
    std::vector<unsigned char> mcu(static_cast<size_t>(mcuW) * mcuH * 3, 0);
    std::fill(std::begin(predictors_), std::end(predictors_), static_cast<int16_t>(0));
    bitPos_ = 0;
    dataEnded_ = false;
    int16_t samples[64];
    int done = 0;
    const int total = mcusX * mcusY;
    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            for (int i = 0; i < scanComponents_; ++i) {
                const Component& c = scan_[i];
                // How often each sample is repeated across and down. A component sampled 1 x 1
                // beside one of 2 x 2 gets 2 and 2, so its sample x = 7 fills columns 14 and 15 of
                // the unit.
                const int fx = maxH_ / c.h, fy = maxV_ / c.v;
                for (int bv = 0; bv < c.v; ++bv) {
                    for (int bh = 0; bh < c.h; ++bh) {
                        if (!decodeBlock(i, samples)) return true;  // the rest of the data is missing or bad
                        for (int y = 0; y < 8; ++y) {
                            for (int x = 0; x < 8; ++x) {
                                for (int ry = 0; ry < fy; ++ry) {
                                    for (int rx = 0; rx < fx; ++rx) {
                                        const int px = bh * 8 * fx + x * fx + rx;
                                        const int py = bv * 8 * fy + y * fy + ry;
                                        mcu[(static_cast<size_t>(py) * mcuW + px) * 3 + c.index] =
                                            static_cast<unsigned char>(samples[y * 8 + x]);
                                    }
                                }
                            }
                        }
                    }
                }
            }
            // The unit is copied only when all its blocks are decoded, so a half-decoded one never
            // reaches the picture.
            for (int y = 0; y < mcuH; ++y) {
                std::memcpy(&picture_[((static_cast<size_t>(my) * mcuH + y) * frameWidth_ + mx * mcuW) * 3],
                            &mcu[static_cast<size_t>(y) * mcuW * 3], static_cast<size_t>(mcuW) * 3);
            }
            ++done;
            // A restart is due after every restartInterval_ units, but not after the last one,
            // where the scan simply ends.
            if (restartInterval_ > 0 && done % restartInterval_ == 0 && done < total) {
                // The marker starts on a whole byte, so the padding bits left in the current byte
                // are dropped, along with the zero that follows a 0xFF. At bit position 0, readBit
                // has already moved on.
                if (bitPos_ > 0 && bytePos_ < size_) {
                    bitPos_ = 0;
                    const bool stuffed =
                        data_[bytePos_] == 0xFF && bytePos_ + 1 < size_ && data_[bytePos_ + 1] == 0x00;
                    bytePos_ += stuffed ? 2 : 1;
                }
                if (bytePos_ + 1 < size_ && data_[bytePos_] == 0xFF && data_[bytePos_ + 1] >= 0xD0 &&
                    data_[bytePos_ + 1] <= 0xDF) {
                    bytePos_ += 2;
                    // The encoder starts its DC differences again after a restart marker. Without
                    // the marker, the old predictors carry on.
                    std::fill(std::begin(predictors_), std::end(predictors_), static_cast<int16_t>(0));
                }
            }
        }
    }
    return true;
}

// Turns picture_ from padded Y, Cb, Cr rows into the final picture. Does nothing when no scan was
// decoded, which leaves picture_ empty as the sign of failure.
void CJpeg::finishPicture() {
    if (picture_.empty()) return;
    width_ = pictureWidth_;
    height_ = pictureHeight_;
    if (pictureComponents_ == 3) {
        for (int y = 0; y < height_; ++y) {
            unsigned char* row = &picture_[static_cast<size_t>(y) * pictureStride_];
            for (int x = 0; x < width_; ++x) {
                unsigned char* px = row + x * 3;
                const double yy = px[0], cb = px[1] - 128.0, cr = px[2] - 128.0;
                const int b = clampByte(yy + 1.772 * cb);
                const int g = clampByte(yy - 0.34414 * cb - 0.71414 * cr);
                const int r = clampByte(yy + 1.402 * cr);
                px[0] = static_cast<unsigned char>(b);
                px[1] = static_cast<unsigned char>(g);
                px[2] = static_cast<unsigned char>(r);
            }
        }
    } else if (pictureComponents_ == 1) {
        for (int y = 0; y < height_; ++y) {
            unsigned char* row = &picture_[static_cast<size_t>(y) * pictureStride_];
            // A grey picture has its values in the first channel only; they are copied to the
            // other two.
            for (int x = 0; x < width_; ++x) row[x * 3 + 1] = row[x * 3 + 2] = row[x * 3];
        }
    }
    // Crop to the real size with rows rounded up to 4 bytes, the bottom row first.
    const size_t stride = (static_cast<size_t>(width_) * 3 + 3) & ~static_cast<size_t>(3);
    // picture_ still has the padded row length, so a second buffer takes the cropped rows. A width
    // of 10 gives 30 bytes, rounded up to 32, and the two extra bytes stay zero.
    std::vector<unsigned char> out(stride * height_, 0);
    for (int y = 0; y < height_; ++y) {
        std::memcpy(&out[static_cast<size_t>(height_ - 1 - y) * stride],
                    &picture_[static_cast<size_t>(y) * pictureStride_], static_cast<size_t>(width_) * 3);
    }
    picture_.swap(out);
}

// Decodes a complete file from memory; the bytes need to live only for the duration of the call.
// All state of an earlier picture is cleared first, so an object can be used again.
bool CJpeg::decodeMemory(const unsigned char* data, size_t size) {
    picture_.clear();
    width_ = height_ = 0;
    frameSeen_ = false;
    restartInterval_ = 0;
    frameComponents_ = 0;
    resetTables();
    for (HuffmanTable& t : huffman_) t.count = 0;
    std::memset(quant_, 0, sizeof quant_);
    if (!data) return false;
    data_ = data;
    size_ = size;

    // Bytes before the start-of-image marker are skipped. Comparing pos + 1 with the size also
    // covers an empty input.
    size_t pos = 0;
    while (pos + 1 < size && !(data[pos] == 0xFF && data[pos + 1] == 0xD8)) ++pos;
    if (pos + 1 >= size) return false;
    pos += 2;

    bool failed = false;
    // The segment at `pos` with marker `m`, when it is one and fits in the data.
    auto segmentAt = [&](auto isMarker, const unsigned char*& body, size_t& length) {
        if (failed || pos + 4 > size || data[pos] != 0xFF || !isMarker(data[pos + 1])) return false;
        const size_t declared = be16(data + pos + 2);
        // The declared length includes its own two bytes, so anything below 2 is invalid.
        if (declared < 2 || pos + 2 + declared > size) {
            failed = true;
            return false;
        }
        body = data + pos + 4;
        length = declared - 2;
        // `pos` moves on before the body is parsed; after a scan header it therefore stands at the
        // first entropy-coded byte.
        pos += 2 + declared;
        return true;
    };
    const unsigned char* body = nullptr;
    size_t length = 0;
    // Each pass tries the segment kinds in a fixed order, taking at most one of each; other orders
    // just need more passes. A file from encodeToMemory takes three passes and stops at the end
    // marker in the fourth. A marker that nothing accepts leaves `pos` in place, and the pass
    // limit ends the loop.
    for (int pass = 0; pass < 51 && !failed; ++pass) {
        if (pos + 1 < size && data[pos] == 0xFF && data[pos + 1] == 0xD9) break;
        // Application and comment segments are only stepped over; their bodies are not used.
        segmentAt([](unsigned char m) { return m >= 0xE0; }, body, length);
        if (segmentAt([](unsigned char m) { return m == 0xDD; }, body, length) && length >= 2) {
            restartInterval_ = be16(body);
        }
        if (segmentAt([](unsigned char m) { return m == 0xC4; }, body, length) &&
            !parseHuffman(body, length)) {
            failed = true;
        }
        if (segmentAt([](unsigned char m) { return m == 0xDB; }, body, length) && !parseQuant(body, length)) {
            failed = true;
        }
        if (segmentAt([](unsigned char m) { return m == 0xC0; }, body, length) && !parseFrame(body, length)) {
            failed = true;
        }
        if (segmentAt([](unsigned char m) { return m == 0xDA; }, body, length)) {
            if (!parseScan(body, length)) {
                failed = true;
                break;
            }
            bytePos_ = pos;
            decodeScan();
            // On to the next marker after the entropy-coded data.
            pos = std::min(bytePos_, size);
            // A 0xFF followed by zero or by a restart marker belongs to the scan data, so the
            // search goes past it.
            while (pos + 1 < size && !(data[pos] == 0xFF && data[pos + 1] != 0x00 &&
                                       !(data[pos + 1] >= 0xD0 && data[pos + 1] <= 0xD7))) {
                ++pos;
            }
        }
    }
    // Runs even after a failed segment, so a picture from an earlier scan is kept. The result
    // depends on picture_ alone, not on `failed`.
    finishPicture();
    data_ = nullptr;
    size_ = 0;
    return !picture_.empty();
}

// Reads the whole file into memory and decodes it there. picture_ is cleared first, so no old
// picture remains when the file cannot be opened.
bool CJpeg::decode(const char* path) {
    picture_.clear();
    if (!path) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return decodeMemory(bytes.data(), bytes.size());
}

// Reverses the order of the rows in place, swapping from both ends through one spare row; with an
// odd height the middle row stays. `stride` is the full row length including padding. Decoded
// pictures need this before they can be encoded again.
void flipRows(unsigned char* pixels, size_t stride, int height) {
    if (!pixels || height < 2) return;
    std::unique_ptr<unsigned char[]> row(new unsigned char[stride]);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = pixels + static_cast<size_t>(top) * stride;
        unsigned char* b = pixels + static_cast<size_t>(bottom) * stride;
        std::memcpy(row.get(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.get(), stride);
    }
}

}  // namespace Vantrel
