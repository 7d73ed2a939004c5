#pragma once
// CJpeg: the engine's own baseline JPEG codec. The encoder writes a complete baseline file with
// fixed tables (the typical Huffman tables of T.81 Annex K, its quantisation tables with the
// engine's three luminance entries); the decoder reads baseline files, grey or colour, with any
// sampling factors from 1 to 4 and restart markers, into a bottom-up picture of 3 bytes per pixel
// (blue, green, red) with rows padded to 4 bytes.
//
//   Vantrel::CJpeg jpeg;
//   jpeg.encode("shot.jpg", width, height, bgrRowsTopFirst);
//   if (jpeg.decode("shot.jpg")) use(jpeg.picture(), jpeg.width(), jpeg.height());
//
// The decoder reads untrusted bytes: every table id, count and size is checked against the data and
// the decoding stops at the end of the data.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantrel {

class CJpeg {
public:
    // Pictures whose padded size exceeds this many pixels are not decoded.
    static constexpr uint64_t DECODE_PIXELS_MAX = 4096ull * 4096ull;

    CJpeg();
    virtual ~CJpeg();
    CJpeg(const CJpeg&) = delete;
    CJpeg& operator=(const CJpeg&) = delete;

    // Pixels: 3 bytes each (blue, green, red), rows of width * 3 bytes rounded up to a multiple of 4,
    // the top row first. False when the file cannot be created or written.
    bool encode(const char* path, int width, int height, const unsigned char* pixels);
    // The same file's bytes in memory.
    std::vector<unsigned char> encodeToMemory(int width, int height, const unsigned char* pixels);

    // True when a scan was decoded; the picture then holds height rows of width * 3 bytes rounded up
    // to 4, the bottom row first.
    bool decode(const char* path);
    bool decodeMemory(const unsigned char* data, size_t size);

    int width() const { return width_; }
    int height() const { return height_; }
    const unsigned char* picture() const { return picture_.empty() ? nullptr : picture_.data(); }
    size_t pictureSize() const { return picture_.size(); }

    // The tables the encoder writes, in zig-zag order.
    static const uint8_t* luminanceTable();
    static const uint8_t* chrominanceTable();
    // The quantised coefficients of the last encode, per plane (0 Y, 1 Cb, 2 Cr), 64 per block in
    // zig-zag order, blocks in rows from the top; DC values are the block's own (before the
    // differences are taken).
    const std::vector<int16_t>& encodedCoefficients(int plane) const { return coefficients_[plane]; }

    // Entropy-codes one block of zig-zag coefficients with the standard tables (0 luminance, 1
    // chrominance) after a DC difference; the bytes as the file would hold them, the last one
    // padded with 1-bits.
    static std::vector<unsigned char> encodeBlockBytes(const int16_t* zz, int16_t dcDiff, int table);

    struct HuffmanTable {
        bool present = false;
        int count = 0;
        uint16_t codes[256] = {};
        uint8_t lengths[256] = {};
        uint8_t values[256] = {};
        int32_t minCode[17] = {};
        int32_t maxCode[17] = {};  // -1 where a length has no code
        int16_t firstIndex[17] = {};
        int16_t codeOf[251] = {};  // encoder: symbol value -> code index, -9999 when absent
    };

private:
    struct Component {
        int id = 0;
        int h = 1, v = 1;
        int quant = 0;
        int dcTable = 0, acTable = 0;
        int index = 0;  // position in the frame
    };

    // Decoder steps.
    bool parseHuffman(const unsigned char* p, size_t length);
    bool parseQuant(const unsigned char* p, size_t length);
    bool parseFrame(const unsigned char* p, size_t length);
    bool parseScan(const unsigned char* p, size_t length);
    bool decodeScan();
    bool decodeBlock(int scanIndex, int16_t* samples);
    int decodeHuffman(const HuffmanTable& t);
    int receive(int bits);
    int readBit();
    void finishPicture();
    void resetTables();

    // Encoder steps.
    void putBits(uint32_t bits, int count);
    void encodeBlock(const int16_t* zz, int16_t dcDiff, int table);

    int restartInterval_ = 0;
    int width_ = 0, height_ = 0;
    // Entropy reader over data_: byte position and bit position in the current byte.
    size_t bytePos_ = 0;
    int bitPos_ = 0;
    bool dataEnded_ = false;
    // Encoder: bits being assembled.
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    std::vector<unsigned char> output_;

    std::vector<unsigned char> picture_;
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    bool quantPresent_[4] = {};
    uint8_t quant_[4][64] = {};
    HuffmanTable huffman_[20];

    // Frame and scan.
    int frameHeight_ = 0, frameWidth_ = 0;  // padded once the frame is read
    int frameComponents_ = 0;
    Component frame_[4];
    int scanComponents_ = 0;
    Component scan_[4];
    int16_t predictors_[4] = {};
    int maxH_ = 1, maxV_ = 1;
    bool frameSeen_ = false;
    // The frame the picture was decoded with (a later frame header does not resize it).
    int pictureWidth_ = 0, pictureHeight_ = 0, pictureStride_ = 0, pictureComponents_ = 0;

    std::vector<int16_t> coefficients_[3];
};

// Reverses the order of `height` rows of `stride` bytes (OpenGL reads the bottom row first; the
// writers take the top row first).
void flipRows(unsigned char* pixels, size_t stride, int height);

}  // namespace Vantrel
