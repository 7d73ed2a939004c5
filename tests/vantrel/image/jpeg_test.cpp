/*
 * Tests a JPEG encoder and decoder against libjpeg, against bytes worked out by hand and against a
 * separate floating-point computation. The helpers at the top build pictures, pull quantised
 * coefficients, pixels or header segments out of a file, and let libjpeg make files of its own.
 * Pictures handed to the encoder have blue-green-red rows padded to 4 bytes, top row first, while
 * the decoder returns its rows bottom first, so comparisons flip y. The encoder's coefficients are
 * in zigzag order and libjpeg's in natural order; a shared index table links the two. The
 * damaged-file test patches fixed offsets that the one-pixel layout test pins down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "vantrel/image/vijlwriter.h"
#include "vantrel/image/vjpeg.h"

using Vantrel::CJpeg;

namespace {

// Maps a zigzag position to its natural index, row * 8 + column. Position 2 maps to 8, which is
// row 1, column 0, so ZZ[k] / 8 is the vertical frequency and ZZ[k] % 8 the horizontal one.
constexpr int ZZ[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Rounds width * 3 up to a multiple of 4. Width 37 gives 111 + 3 = 114, and clearing the low two
// bits leaves 112; width 32 gives 96, which needs no padding.
size_t strideOf(int width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
}

// Blue, green, red rows padded to 4 bytes, top row first.
std::vector<unsigned char> noisePicture(int width, int height, uint32_t seed) {
    // The standard fixes the output sequence of mt19937 for a given seed, so the same arguments
    // give the same picture on each run and platform.
    std::mt19937 rng(seed);
    std::vector<unsigned char> p(strideOf(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // A gradient with noise: both smooth blocks and busy ones.
                int v = (x * 5 + y * 3 + c * 60) % 256 + static_cast<int>(rng() % 41) - 20;
                // The noise spans -20 to 20, so v can run from -20 to 275 and must be clamped
                // before the cast, which would otherwise wrap. Padding bytes keep their initial 0.
                p[y * strideOf(width) + x * 3 + c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
            }
        }
    }
    return p;
}

std::vector<unsigned char> solidPicture(int width, int height, unsigned char b, unsigned char g,
                                        unsigned char r) {
    std::vector<unsigned char> p(strideOf(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &p[y * strideOf(width) + x * 3];
            px[0] = b;
            px[1] = g;
            px[2] = r;
        }
    }
    return p;
}

// libjpeg holds a pointer to `base` and hands it back through info->err. The cast in jumpOnError
// turns that into a JpegError pointer, which works because `base` is the first member; keep it
// there.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process. The library requires this handler
// not to return, so it jumps to the setjmp point of the function that called libjpeg.
void jumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Every quantised coefficient of a file, per component, blocks in rows, natural order; false when
// libjpeg refuses the file.
bool readCoefficients(const std::vector<unsigned char>& file, std::vector<std::vector<int16_t>>& out,
                      int* components = nullptr) {
    jpeg_decompress_struct info;
    JpegError errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    // setjmp gives 0 on the first pass and 1 when jumpOnError comes back here. It has to be armed
    // before the first libjpeg call that can fail. The locals of this function have no
    // destructors, so the jump skips no cleanup beyond the destroy call below.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // Entropy-decodes the whole file and stops before dequantisation and the inverse DCT, so the
    // values are the integers stored in the file. The arrays belong to `info` and go away with it,
    // hence the copy into `out`.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    out.assign(info.num_components, {});
    if (components) *components = info.num_components;
    for (int c = 0; c < info.num_components; ++c) {
        jpeg_component_info* comp = &info.comp_info[c];
        // These block counts cover the component's own size rounded up to whole blocks. They leave
        // out dummy blocks that fill up an MCU when components are subsampled.
        for (JDIMENSION row = 0; row < comp->height_in_blocks; ++row) {
            // The coefficient store is virtual, so a row of blocks has to be requested before it
            // is read. One row is requested at a time, with FALSE for read-only access, which is
            // why the row index below is 0.
            JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info),
                                                                 arrays[c], row, 1, FALSE);
            for (JDIMENSION col = 0; col < comp->width_in_blocks; ++col) {
                out[c].insert(out[c].end(), blocks[0][col], blocks[0][col] + 64);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// libjpeg's own decode: rows top first, blue-green-red, 3 bytes per pixel without padding.
bool libjpegDecode(const std::vector<unsigned char>& file, std::vector<unsigned char>& rgb, int& width,
                   int& height) {
    jpeg_decompress_struct info;
    JpegError errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // Output settings belong between jpeg_read_header, which fills in defaults, and
    // jpeg_start_decompress, which fixes them. A grey file also comes out with three channels this
    // way.
    info.out_color_space = JCS_EXT_BGR;
    // Turns off the smoothing filter between neighbouring chroma samples, so each sample is simply
    // repeated over the pixels it covers. The tight tolerances in the 4:2:0 comparisons rely on
    // this.
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    // output_width and output_height are set by jpeg_start_decompress, so they are read after it.
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    // output_scanline advances inside jpeg_read_scanlines and serves as both the loop counter and
    // the row index into the unpadded buffer.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(info.output_scanline) * width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// A file made by libjpeg from a picture (rows top first, blue-green-red, unpadded).
std::vector<unsigned char> libjpegEncode(const std::vector<unsigned char>& bgr, int width, int height,
                                         bool grey, int restartInterval, int quality = 90) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from a null buffer and size 0 makes libjpeg allocate the memory with malloc and
    // grow it as needed. The caller owns the result, which is why it is released with free below.
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    // Chooses defaults from in_color_space, so that must be set first. For colour input it selects
    // YCbCr with 2x2 luminance sampling, which is the 4:2:0 layout the decoder tests need. Colour
    // space, quality and restart changes must follow, or this call would overwrite them.
    jpeg_set_defaults(&info);
    if (grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, quality, TRUE);
    // Counted in MCUs; 0 writes no restart markers.
    info.restart_interval = static_cast<unsigned>(restartInterval);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&bgr[static_cast<size_t>(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // `memory` and `size` are final once jpeg_finish_compress has flushed the output, so the copy
    // cannot be made earlier.
    std::vector<unsigned char> out(memory, memory + size);
    std::free(memory);
    return out;
}

// The body of every segment with marker `m`, concatenated.
std::vector<unsigned char> segmentBodies(const std::vector<unsigned char>& file, unsigned char m) {
    std::vector<unsigned char> out;
    size_t pos = 2;
    while (pos + 4 <= file.size() && file[pos] == 0xFF && file[pos + 1] != 0xDA) {
        // The stored length counts its own two bytes but not the marker. A length of 0x43 = 67
        // therefore means a body of 65 bytes, from pos + 4 up to pos + 69, where the next marker
        // starts.
        size_t length = file[pos + 2] << 8 | file[pos + 3];
        if (file[pos + 1] == m)
            out.insert(out.end(), file.begin() + pos + 4, file.begin() + pos + 2 + length);
        pos += 2 + length;
    }
    return out;
}

// Finds the first FF DA pair and skips the marker and its segment. With three components the
// length is 12, so a scan header at 579 puts the coded data at 579 + 2 + 12 = 593. Without a scan
// header the result is the file size, and loops starting there do not run.
size_t scanDataStart(const std::vector<unsigned char>& file) {
    for (size_t i = 0; i + 3 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) return i + 2 + (file[i + 2] << 8 | file[i + 3]);
    }
    return file.size();
}

}  // namespace

// Pins the header layout to fixed offsets: start marker 2 bytes, two quantisation segments of 69
// bytes up to 71 and 140, one Huffman segment of 420 up to 560, frame header of 19 up to 579 and
// scan header of 14 up to 593. HostileFiles patches bytes at these offsets, so a layout change
// must be made in both tests.
TEST(CJpegEncode, OnePixelFileLayout) {
    CJpeg jpeg;
    std::vector<unsigned char> pixel = solidPicture(1, 1, 10, 20, 30);
    std::vector<unsigned char> f = jpeg.encodeToMemory(1, 1, pixel.data());
    const std::vector<unsigned char> start = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    // 593 header bytes plus the two-byte end marker make 595, so a file with coded data is longer.
    // Being an ASSERT, it also protects the iterator arithmetic below.
    ASSERT_GT(f.size(), 595u);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), f.begin()));
    EXPECT_EQ(std::vector<unsigned char>(f.begin() + 71, f.begin() + 76),
              (std::vector<unsigned char>{0xFF, 0xDB, 0x00, 0x43, 0x01}));
    EXPECT_EQ(std::vector<unsigned char>(f.begin() + 140, f.begin() + 144),
              (std::vector<unsigned char>{0xFF, 0xC4, 0x01, 0xA2}));
    const std::vector<unsigned char> frame = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x01, 0x00, 0x01, 0x03,
                                              0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    const std::vector<unsigned char> scan = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
                                             0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
    EXPECT_EQ(std::vector<unsigned char>(f.begin() + 560, f.begin() + 579), frame);
    EXPECT_EQ(std::vector<unsigned char>(f.begin() + 579, f.begin() + 593), scan);
    EXPECT_EQ(f[f.size() - 2], 0xFF);
    EXPECT_EQ(f[f.size() - 1], 0xD9);
    // One padded MCU: one block per plane.
    EXPECT_EQ(jpeg.encodedCoefficients(0).size(), 64u);
    EXPECT_EQ(jpeg.encodedCoefficients(2).size(), 64u);
}

TEST(CJpegEncode, TablesAreTheTypicalOnesWithThreeLuminanceEntries) {
    const uint8_t* lum = CJpeg::luminanceTable();
    EXPECT_EQ(lum[22], 36);
    EXPECT_EQ(lum[42], 66);
    EXPECT_EQ(lum[43], 57);
    // libjpeg at quality 50 writes the typical tables unscaled (natural order), and its default
    // Huffman tables are the typical ones.
    std::vector<unsigned char> grey = solidPicture(8, 8, 50, 50, 50);
    std::vector<unsigned char> reference =
        libjpegEncode(std::vector<unsigned char>(8 * 8 * 3, 50), 8, 8, false, 0, 50);
    std::vector<unsigned char> theirs = segmentBodies(reference, 0xDB);
    // Two tables, each one id byte followed by 64 values in zigzag order. Luminance values start
    // at index 1 and chrominance values at 1 + 64 + 1 = 66.
    ASSERT_EQ(theirs.size(), 130u);
    for (int k = 0; k < 64; ++k) {
        // These three positions differ on purpose and are checked separately, on our side above
        // and on libjpeg's side below.
        if (k == 22 || k == 42 || k == 43) continue;
        EXPECT_EQ(lum[k], theirs[1 + k]) << k;
        EXPECT_EQ(CJpeg::chrominanceTable()[k], theirs[66 + k]) << k;
    }
    EXPECT_EQ(theirs[1 + 22], 35);
    EXPECT_EQ(theirs[1 + 42], 55);
    EXPECT_EQ(theirs[1 + 43], 56);

    CJpeg jpeg;
    std::vector<unsigned char> ours = jpeg.encodeToMemory(8, 8, grey.data());
    // The second quantisation segment starts at 71, so its body, id byte included, runs from 75 to
    // 140 and must equal the second half of libjpeg's 130 bytes.
    EXPECT_EQ(std::vector<unsigned char>(ours.begin() + 75, ours.begin() + 140),
              std::vector<unsigned char>(theirs.begin() + 65, theirs.end()));
    // 416 bytes hold four Huffman tables: 16 count bytes and an id byte each make 68, plus 12
    // symbols for each DC table and 162 for each AC table. Equality also fixes the order of the
    // tables.
    EXPECT_EQ(std::vector<unsigned char>(ours.begin() + 144, ours.begin() + 560),
              segmentBodies(reference, 0xC4));
}

TEST(CJpegEncode, UniformBlockDc) {
    // Grey 138 gives luminance samples of +10 and chroma samples of 0 (Cb and Cr exactly 128).
    std::vector<unsigned char> grey = solidPicture(8, 8, 138, 138, 138);
    CJpeg jpeg;
    std::vector<unsigned char> f = jpeg.encodeToMemory(8, 8, grey.data());
    // DC = 1/4 * 0.7071 * 0.7071 * 640 = 79.998..., truncated; 79 / 16 = 4.
    EXPECT_EQ(jpeg.encodedCoefficients(0)[0], 4);
    std::vector<std::vector<int16_t>> coefficients;
    // Reading the file back shows that the value was also written, not just computed. Index 0 is
    // the DC term in both orders, so no remapping is needed.
    ASSERT_TRUE(readCoefficients(f, coefficients));
    EXPECT_EQ(coefficients[0][0], 4);
    for (int k = 1; k < 64; ++k) EXPECT_EQ(coefficients[0][k], 0);
}

TEST(CJpegEncode, AllBlackIsDcThenEndOfBlock) {
    std::vector<unsigned char> black = solidPicture(8, 8, 0, 0, 0);
    CJpeg jpeg;
    std::vector<unsigned char> f = jpeg.encodeToMemory(8, 8, black.data());
    // Y: DC -1023 / 16 = -63: category 6 "1110", bits "000000", EOB "1010". Cb and Cr: DC 0 "00",
    // EOB "00". 22 bits, padded with ones.
    const size_t data = scanDataStart(f);
    // A negative value of category n is stored as value + 2^n - 1, so -63 in category 6 becomes 0,
    // the six zero bits. The 22 bits group as 11100000, 00101000 and 000000 plus two ones of
    // padding; FF D9 ends the file.
    EXPECT_EQ(std::vector<unsigned char>(f.begin() + data, f.end()),
              (std::vector<unsigned char>{0xE0, 0x28, 0x03, 0xFF, 0xD9}));
    std::vector<std::vector<int16_t>> coefficients;
    ASSERT_TRUE(readCoefficients(f, coefficients));
    EXPECT_EQ(coefficients[0][0], -63);
}

TEST(CJpegEncode, RunsOfZerosAndByteStuffing) {
    int16_t zz[64] = {};
    zz[21] = 1;  // 20 zeros before it: ZRL "11111111001", then run 4 size 1 "111011", "1", EOB "1010"
    // The leading "00" is the code for a DC difference of 0. 2 + 11 + 6 + 1 + 4 = 24 bits, so the
    // three bytes need no padding.
    EXPECT_EQ(CJpeg::encodeBlockBytes(zz, 0, 0), (std::vector<unsigned char>{0x3F, 0xCF, 0x7A}));
    zz[21] = 0;
    zz[63] = -1;  // 62 zeros: three ZRL and a run of 14; no EOB after coefficient 63
    std::vector<unsigned char> bits = CJpeg::encodeBlockBytes(zz, 0, 0);
    // "00" + 3 x "11111111001" + code of 0xE1 ("1111111111101011") + "0": 52 bits, and the FF
    // completed by the third ZRL is stuffed.
    EXPECT_EQ(bits, (std::vector<unsigned char>{0x3F, 0xCF, 0xF9, 0xFF, 0x00, 0x3F, 0xFD, 0x6F}));
    int16_t dcOnly[64] = {};
    // DC difference 2047: category 11 "111111110", bits "11111111111", EOB: the FF is stuffed.
    EXPECT_EQ(CJpeg::encodeBlockBytes(dcOnly, 2047, 0), (std::vector<unsigned char>{0xFF, 0x00, 0x7F, 0xFA}));

    std::vector<unsigned char> noise = noisePicture(64, 64, 5);
    CJpeg jpeg;
    std::vector<unsigned char> f = jpeg.encodeToMemory(64, 64, noise.data());
    size_t ffs = 0;
    // The bound i + 2 < size leaves out the FF of the end marker, which is not followed by 00. No
    // restart markers occur in this scan, so each remaining FF must be stuffed.
    for (size_t i = scanDataStart(f); i + 2 < f.size(); ++i) {
        if (f[i] == 0xFF) {
            ++ffs;
            EXPECT_EQ(f[i + 1], 0x00) << i;
        }
    }
    // Guards against the loop above passing because it met no FF at all.
    EXPECT_GT(ffs, 0u);
}

// libjpeg reads back exactly the quantised coefficients the encoder computed, and those follow the
// formulas: colour conversion, DCT with C(0) = 0.7071, truncation, division toward zero.
TEST(CJpegEncode, CoefficientsMatchThroughLibjpeg) {
    const int w = 37, h = 21;
    std::vector<unsigned char> picture = noisePicture(w, h, 11);
    CJpeg jpeg;
    std::vector<unsigned char> f = jpeg.encodeToMemory(w, h, picture.data());
    std::vector<std::vector<int16_t>> theirs;
    int components = 0;
    ASSERT_TRUE(readCoefficients(f, theirs, &components));
    ASSERT_EQ(components, 3);
    // 37 x 21 pixels round up to 40 x 24, which is 5 x 3 blocks. Neither side is a multiple of 8,
    // so the padding is exercised as well.
    const int blocksX = 5, blocksY = 3;
    for (int c = 0; c < 3; ++c) {
        const std::vector<int16_t>& ours = jpeg.encodedCoefficients(c);
        ASSERT_EQ(ours.size(), static_cast<size_t>(blocksX * blocksY * 64));
        ASSERT_EQ(theirs[c].size(), ours.size());
        for (size_t b = 0; b < ours.size() / 64; ++b) {
            for (int k = 0; k < 64; ++k) {
                // Our position k is zigzag and theirs natural, so the index goes through ZZ on
                // libjpeg's side.
                ASSERT_EQ(theirs[c][b * 64 + ZZ[k]], ours[b * 64 + k])
                    << "plane " << c << " block " << b << " k " << k;
            }
        }
    }
    // An independent computation of one block of each plane (the one holding the picture's edge).
    const int bx = 4, by = 2;
    for (int c = 0; c < 3; ++c) {
        double f[8][8] = {};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                int px = bx * 8 + x, py = by * 8 + y;
                // Positions outside the picture keep f = 0, which is the value after 128 has been
                // subtracted. The encoder is thus expected to pad with mid-level samples, not to
                // repeat the edge pixels.
                if (px >= w || py >= h) continue;
                const unsigned char* p = &picture[py * strideOf(w) + px * 3];
                double B = p[0], G = p[1], R = p[2];
                double v = c == 0   ? 0.299 * R + 0.587 * G + 0.114 * B
                           : c == 1 ? 0.5 * B - 0.1687 * R - 0.3313 * G + 128
                                    : 0.5 * R - 0.4187 * G - 0.0813 * B + 128;
                // The sample is cut to an integer before 128 is subtracted. Doing it afterwards
                // would round negative values the other way: 100.6 gives 100 - 128 = -28, while
                // truncating -27.4 gives -27.
                f[y][x] = static_cast<int>(std::clamp(v, 0.0, 255.0)) - 128;
            }
        }
        const uint8_t* table = c == 0 ? CJpeg::luminanceTable() : CJpeg::chrominanceTable();
        for (int k = 0; k < 64; ++k) {
            int u = ZZ[k] % 8, v = ZZ[k] / 8;
            double sum = 0;
            for (int x = 0; x < 8; ++x) {
                for (int y = 0; y < 8; ++y) {
                    sum += f[y][x] * std::cos((2 * x + 1) * u * M_PI / 16) *
                           std::cos((2 * y + 1) * v * M_PI / 16);
                }
            }
            // 0.7071 must stay as it is and not become an exact 1/sqrt(2). In the grey 138 block
            // the exact factor would give a DC of 80 and 80 / 16 = 5, where the encoder gives 79 /
            // 16 = 4.
            int F = static_cast<int>(0.25 * (u ? 1.0 : 0.7071) * (v ? 1.0 : 0.7071) * sum);
            // Block 2 * 5 + 4 = 14 of the plane. F and the table entry are integers, so the
            // division drops the fraction toward zero.
            EXPECT_EQ(jpeg.encodedCoefficients(c)[(by * blocksX + bx) * 64 + k], F / table[k])
                << c << " " << k;
        }
    }
}

TEST(CJpegEncode, OutputGrowsPastThreeBytesPerPixel) {
    // Pure noise compresses badly, and on a small picture the tables alone outweigh the pixels: the
    // coded data passes the picture's own size without harm.
    const int w = 8, h = 8;
    std::vector<unsigned char> p(strideOf(w) * h);
    std::mt19937 rng(3);
    for (auto& b : p) b = static_cast<unsigned char>(rng());
    CJpeg jpeg;
    std::vector<unsigned char> f = jpeg.encodeToMemory(w, h, p.data());
    // 8 x 8 x 3 = 192, while the headers alone take 593 bytes. An output buffer sized from the
    // pixel count would be too small here.
    EXPECT_GT(f.size(), 192u) << "the file should be larger than the 8 x 8 x 3 bytes it codes";
    std::vector<std::vector<int16_t>> coefficients;
    EXPECT_TRUE(readCoefficients(f, coefficients));
    // A zero dimension or a null picture gives an empty vector.
    EXPECT_TRUE(jpeg.encodeToMemory(0, 5, p.data()).empty());
    EXPECT_TRUE(jpeg.encodeToMemory(5, 5, nullptr).empty());
}

// A picture of whole blocks comes back close to the original; any size comes back as libjpeg reads
// the same file (padding to whole blocks adds edges, hence rings, inside the last blocks).
TEST(CJpegDecode, RoundTripIsBottomRowFirst) {
    // The first size is made of whole blocks; the second ends inside a block on both axes and has
    // rows of 90 bytes padded to 92.
    for (auto [w, h] : {std::pair{32, 24}, std::pair{30, 20}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        std::vector<unsigned char> picture(strideOf(w) * h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &picture[y * strideOf(w) + x * 3];
                // With the colour change at row 8 each full block is flat and has just a DC term.
                // One luminance DC step of 16 shifts a sample by 16 / 8 = 2 levels, which keeps
                // the error small enough for the bound of 6 below.
                bool top = y < 8;       // the edge falls between blocks
                p[0] = top ? 40 : 200;  // blue
                p[1] = 90;
                p[2] = top ? 220 : 30;  // red
            }
        }
        std::string path = ::testing::TempDir() + "cjpeg_roundtrip.jpg";
        CJpeg writer;
        ASSERT_TRUE(writer.encode(path.c_str(), w, h, picture.data()));
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        CJpeg reader;
        ASSERT_TRUE(reader.decode(path.c_str()));
        std::remove(path.c_str());
        EXPECT_EQ(reader.width(), w);
        EXPECT_EQ(reader.height(), h);
        ASSERT_EQ(reader.pictureSize(), strideOf(w) * h);
        std::vector<unsigned char> theirs;
        int tw = 0, th = 0;
        ASSERT_TRUE(libjpegDecode(file, theirs, tw, th));
        int worstOriginal = 0, worstLibjpeg = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    int got = reader.picture()[y * strideOf(w) + x * 3 + c];  // bottom row first
                    int original = picture[(h - 1 - y) * strideOf(w) + x * 3 + c];
                    // libjpeg's buffer is top first like the source, but without row padding, so
                    // its index uses w * 3 and not the stride.
                    int libjpeg = theirs[((h - 1 - y) * w + x) * 3 + c];
                    worstOriginal = std::max(worstOriginal, std::abs(original - got));
                    worstLibjpeg = std::max(worstLibjpeg, std::abs(libjpeg - got));
                }
            }
        }
        // Partial blocks mix picture and padding, which spreads error into visible pixels. The 30
        // x 20 picture is therefore held to libjpeg's result alone.
        if (w % 8 == 0 && h % 8 == 0) {
            EXPECT_LE(worstOriginal, 6);
        }
        EXPECT_LE(worstLibjpeg, 3);
        // Bottom row first: the first row is the bottom (blue) part.
        EXPECT_GT(reader.picture()[0], 150);
        EXPECT_LT(reader.picture()[2], 80);
    }
}

// Files made by libjpeg: 2x2 chroma sampling with a restart marker after every MCU, and grey.
TEST(CJpegDecode, LibjpegFilesWithRestartsAndGrey) {
    struct Case {
        const char* name;
        bool grey;
        int restart;
    };
    const Case cases[] = {{"4:2:0, restart every MCU", false, 1},
                          {"4:2:0, restart every 3 MCUs", false, 3},
                          {"4:2:0, no restarts", false, 0},
                          {"grey", true, 0},
                          {"grey, restarts", true, 2}};
    // 45 x 33 is no multiple of 8 or 16. With 4:2:0 it takes 3 x 3 MCUs of 16 x 16, so an interval
    // of 3 gives two restart markers; in grey it takes 6 x 5 blocks, and an interval of 2 gives
    // 14.
    const int w = 45, h = 33;
    std::vector<unsigned char> bgr(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The largest values are 44 * 5 = 220 and 32 * 7 = 224, and red falls to 255 - 132 =
            // 123, so no channel wraps and the gradients stay smooth.
            bgr[(y * w + x) * 3 + 0] = static_cast<unsigned char>(x * 5);
            bgr[(y * w + x) * 3 + 1] = static_cast<unsigned char>(y * 7);
            bgr[(y * w + x) * 3 + 2] = static_cast<unsigned char>(255 - x * 3);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> file = libjpegEncode(bgr, w, h, c.grey, c.restart);
        if (c.restart) {
            bool hasMarker = false;
            for (size_t i = scanDataStart(file); i + 1 < file.size(); ++i) {
                // FF D0 is the first restart marker of a scan. Coded FF bytes are followed by 00,
                // so this pair cannot be picture data. The check proves that the file really
                // exercises restarts.
                hasMarker |= file[i] == 0xFF && file[i + 1] == 0xD0;
            }
            ASSERT_TRUE(hasMarker);
        }
        std::vector<unsigned char> expected;
        int ew = 0, eh = 0;
        ASSERT_TRUE(libjpegDecode(file, expected, ew, eh));
        CJpeg jpeg;
        ASSERT_TRUE(jpeg.decodeMemory(file.data(), file.size()));
        ASSERT_EQ(jpeg.width(), w);
        ASSERT_EQ(jpeg.height(), h);
        int worst = 0;
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = jpeg.picture() + (h - 1 - y) * strideOf(w);
            for (int x = 0; x < w; ++x) {
                if (c.grey) {
                    EXPECT_EQ(row[x * 3], row[x * 3 + 1]);
                    EXPECT_EQ(row[x * 3], row[x * 3 + 2]);
                }
                for (int k = 0; k < 3; ++k) {
                    worst = std::max(worst, std::abs(row[x * 3 + k] - expected[(y * w + x) * 3 + k]));
                }
            }
        }
        EXPECT_LE(worst, 6);
    }
}

// Damaged or hostile files: refused or cut short, never read or written out of bounds.
TEST(CJpegDecode, HostileFiles) {
    const int w = 24, h = 16;
    std::vector<unsigned char> picture = noisePicture(w, h, 9);
    CJpeg encoder;
    const std::vector<unsigned char> good = encoder.encodeToMemory(w, h, picture.data());
    // Offsets of the first quantisation segment, the Huffman segment, the frame header and the
    // scan header, as fixed by OnePixelFileLayout. They do not depend on the picture size.
    const size_t dqt0 = 2, dht = 140, sof = 560, sos = 579;
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        bool decodes;
    };
    std::vector<Case> cases;
    // Copies the good file and changes one byte, so that each case has a single cause.
    auto edit = [&](const char* name, size_t at, unsigned char value, bool decodes) {
        std::vector<unsigned char> f = good;
        f[at] = value;
        cases.push_back({name, f, decodes});
    };
    cases.push_back({"good", good, true});
    cases.push_back(
        {"cut in the scan data", std::vector<unsigned char>(good.begin(), good.begin() + 620), true});
    cases.push_back(
        {"cut in the frame header", std::vector<unsigned char>(good.begin(), good.begin() + 566), false});
    cases.push_back({"no start of image", std::vector<unsigned char>(good.begin() + 2, good.end()), false});
    cases.push_back({"empty", {}, false});
    // Byte 4 of the segment holds the precision in its high half and the table id, 0 to 3, in its
    // low half. The next case sets the precision half.
    edit("quantisation table id 4", dqt0 + 4, 0x04, false);
    edit("16-bit quantisation table", dqt0 + 4, 0x10, false);
    edit("Huffman table id 4", dht + 4, 0x04, false);
    edit("Huffman class 2", dht + 4, 0x20, false);
    // This is the count of 16-bit codes in the first table. It raises the total from 12 to 12 +
    // 255 = 267 symbols, more than the 256 values a byte can hold.
    edit("Huffman counts past the segment", dht + 5 + 15, 0xFF, false);
    // Byte 11 packs the first component's horizontal factor in the high half and the vertical one
    // in the low half; 1 to 4 is the valid range for each.
    edit("sampling factor 0", sof + 11, 0x01, false);
    edit("sampling factor 5", sof + 11, 0x51, false);
    edit("frame quantisation table 4", sof + 12, 0x04, false);
    edit("four components", sof + 9, 0x04, false);
    edit("zero components", sof + 9, 0x00, false);
    // Byte 8 belongs to the second component: 0x14 asks for DC table 1 and AC table 4, and the ids
    // stop at 3.
    edit("scan AC table 4", sos + 8, 0x14, false);
    edit("scan of an unknown component", sos + 5, 0x09, false);
    // The length becomes 0x00FF = 255 instead of 17, so the segment claims to reach offset 560 + 2
    // + 255 = 817.
    edit("segment length past the end", sof + 3, 0xFF, false);
    {
        std::vector<unsigned char> f = good;  // 65535 x 65535: refused before anything is allocated
        f[sof + 5] = f[sof + 6] = f[sof + 7] = f[sof + 8] = 0xFF;
        cases.push_back({"huge frame", f, false});
    }
    {
        std::vector<unsigned char> f = good;  // DC category 15 is not a baseline size
        // Skips the marker, length and id byte (5) and the 16 counts to reach the last of the 12
        // DC symbols. Quantised luminance DC values stay within 63 either way, so differences
        // reach at most category 7 and the altered code does not occur in the scan.
        f[dht + 5 + 16 + 11] = 15;
        cases.push_back({"DC symbol 15", f, true});
    }
    {
        // A second, larger frame header after the scan does not resize the decoded picture.
        std::vector<unsigned char> f(good.begin(), good.end() - 2);
        f.insert(f.end(), good.begin() + sof, good.begin() + sof + 19);
        // Counted from the end, the 19-byte header starts at size - 19, so size - 14 is its byte 5
        // and size - 12 its byte 7, the high bytes of height and width. The low bytes stay, giving
        // 272 and 280. This has to happen before the end marker is appended.
        f[f.size() - 14] = 0x01;  // height 256
        f[f.size() - 12] = 0x01;  // width 256
        f.insert(f.end(), {0xFF, 0xD9});
        cases.push_back({"frame header after the scan", f, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJpeg jpeg;
        EXPECT_EQ(jpeg.decodeMemory(c.file.data(), c.file.size()), c.decodes);
        if (c.decodes) {
            // Must be 72 * 16 = 1152 bytes for a truncated file and for the late frame header too,
            // so the buffer size follows the first frame header.
            EXPECT_EQ(jpeg.pictureSize(), strideOf(w) * h);
        }
    }
    CJpeg jpeg;
    EXPECT_FALSE(jpeg.decode("/nonexistent/file.jpg"));
}

TEST(IjlWriter, WritesTopRowFirstAndReturnsOnLibraryErrors) {
    const int w = 40, h = 30;
    std::vector<unsigned char> picture(strideOf(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            picture[y * strideOf(w) + x * 3 + (y < h / 2 ? 2 : 0)] = 255;  // red over blue
    }
    std::string path = ::testing::TempDir() + "ijl_writer.jpg";
    Vantrel::IjlWriter writer;
    ASSERT_TRUE(writer.write(path.c_str(), w, h, picture.data(), 75));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Besides tidying up, this lets the check for a leftover file further down mean something,
    // since that failing write uses the same path.
    std::remove(path.c_str());
    std::vector<unsigned char> bgr;
    int dw = 0, dh = 0;
    ASSERT_TRUE(libjpegDecode(file, bgr, dw, dh));
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    EXPECT_GT(bgr[2], 200);                                     // top-left is red
    // The decoded rows are unpadded, so the last row starts at (h - 1) * w * 3, and channel 0 is
    // blue.
    EXPECT_GT(bgr[(static_cast<size_t>(h - 1) * w) * 3], 200);  // bottom-left is blue

    std::vector<unsigned char> memory;
    ASSERT_TRUE(writer.writeToMemory(memory, w, h, picture.data(), 75));
    // Both outputs must agree byte for byte for the same picture and quality.
    EXPECT_EQ(memory, file);

    // Too wide for the library: it raises an error, the call returns and leaves no file.
    std::vector<unsigned char> wide(strideOf(70000), 0);
    EXPECT_FALSE(writer.write(path.c_str(), 70000, 1, wide.data(), 75));
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(writer.write("/nonexistent/dir/x.jpg", w, h, picture.data(), 75));
    EXPECT_FALSE(writer.write(path.c_str(), 0, h, picture.data(), 75));
}

TEST(FlipRows, ReversesRowOrder) {
    std::vector<unsigned char> rows = {1, 1, 2, 2, 3, 3};
    // Two bytes per row and three rows: the outer rows change places and the middle row of an odd
    // count stays where it is.
    Vantrel::flipRows(rows.data(), 2, 3);
    EXPECT_EQ(rows, (std::vector<unsigned char>{3, 3, 2, 2, 1, 1}));
}
