/*
 * Finds an outline font through fontconfig, opens it with FreeType and turns single characters
 * into 8-bit coverage bitmaps. A successful open() leaves a face and its line metrics, which
 * hasGlyph() and render() then use until close() or the destructor releases it. The faces share
 * one FreeType library, and one mutex covers the library calls, because neither the library nor
 * the glyph slot of a face may be used by two threads at once.
 */
#include "platform/pfont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/pcodepage.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

// Created on the first call and kept; a failed start is remembered as null, so later calls to
// open() fail as well instead of trying again.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

std::mutex& fontLock() {
    static std::mutex m;
    return m;
}

void fontLogLine(const std::string& text) {
    Tovask::logWrite("FontFace", Tovask::LOG_ERROR, text.c_str(), -1);
}

}  // namespace

FontFace::~FontFace() {
    close();
}

void FontFace::close() {
    if (face_) {
        std::lock_guard<std::mutex> hold(fontLock());
        FT_Done_Face(static_cast<FT_Face>(face_));
    }
    face_ = nullptr;
    family_.clear();
    path_.clear();
}

bool FontFace::open(const char* family, int weight, int pixelSize) {
    // Must come before the lock is taken: close() locks the same mutex, which is not recursive.
    close();
    std::lock_guard<std::mutex> hold(fontLock());
    if (!library() || !FcInit()) {
        fontLogLine("FontFace::open() no font library\n");
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file, found;
    if (match) {
        FcChar8* s = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &s) == FcResultMatch)
            file = reinterpret_cast<const char*>(s);
        if (FcPatternGetString(match, FC_FAMILY, 0, &s) == FcResultMatch)
            found = reinterpret_cast<const char*>(s);
        // The strings read above belong to this pattern, so they are copied into `file` and
        // `found` before it goes.
        FcPatternDestroy(match);
    }
    // Another family would draw Korean as boxes or at other widths: refuse it.
    if (file.empty() || found != family) {
        fontLogLine(std::string("FontFace::open() no face of family ") + family + "\n");
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library(), file.c_str(), 0, &face) != 0) {
        fontLogLine("FontFace::open() cannot open " + file + "\n");
        return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        FT_Done_Face(face);
        fontLogLine("FontFace::open() no size in " + file + "\n");
        return false;
    }
    // Set only after every step has succeeded, so a failed open() leaves isOpen() false.
    face_ = face;
    family_ = found;
    path_ = file;
    // FreeType gives 26.6 fixed point; adding 63 rounds up, so 12.25 pixels (784) become 847 >> 6
    // = 13.
    ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    lineHeight_ = static_cast<int>((face->size->metrics.height + 63) >> 6);
    return true;
}

bool FontFace::hasGlyph(uint32_t codepoint) const {
    if (!face_) return false;
    std::lock_guard<std::mutex> hold(fontLock());
    return FT_Get_Char_Index(static_cast<FT_Face>(face_), codepoint) != 0;
}

bool FontFace::render(uint32_t codepoint, GlyphBitmap* out) const {
    if (!face_ || !out) return false;
    std::lock_guard<std::mutex> hold(fontLock());
    FT_Face face = static_cast<FT_Face>(face_);
    FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out->width = static_cast<int>(bm.width);
    out->height = static_cast<int>(bm.rows);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // Rounded to the nearest pixel: 7.5 pixels (480) become 512 >> 6 = 8.
    out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    for (int y = 0; y < out->height; ++y) {
        // Source rows lie `pitch` bytes apart, which may be more than the width, while `coverage`
        // is packed without gaps.
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < out->width; ++x) {
            // One-bit bitmaps keep the leftmost pixel in the high bit: x = 10 reads bit 5 of
            // row[1], giving 0 or 255.
            uint8_t v =
                bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
            out->coverage[static_cast<size_t>(y) * static_cast<size_t>(out->width) + static_cast<size_t>(x)] =
                v;
        }
    }
    return true;
}

}  // namespace Platform
