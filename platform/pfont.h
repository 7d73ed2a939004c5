#pragma once
// Outline fonts for the interface: a face found through fontconfig by family and weight, opened with
// FreeType at a pixel size, rendering one glyph at a time into an 8-bit coverage bitmap. The
// text drawing maps each CP949 character with cp949PairToUnicode (pcodepage.h).
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct GlyphBitmap {
    int width = 0, height = 0;      // of the coverage bitmap
    int left = 0;                   // pen x to the bitmap's left column
    int top = 0;                    // baseline to the bitmap's top row (up is positive)
    int advance = 0;                // pixels to the next pen position
    std::vector<uint8_t> coverage;  // width x height, rows top first
};

class FontFace {
public:
    FontFace() = default;
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Finds the face of `family` nearest `weight` (fontconfig's scale: 80 regular, 200 bold, 205
    // extra bold) and sets its pixel size. False, with a log line, when fontconfig has no file of
    // that family or FreeType cannot open it.
    bool open(const char* family, int weight, int pixelSize);
    void close();
    bool isOpen() const { return face_ != nullptr; }

    // The family and file actually opened.
    const std::string& family() const { return family_; }
    const std::string& path() const { return path_; }
    bool hasGlyph(uint32_t codepoint) const;
    // Rasterised coverage (anti-aliased) of one character; the face's missing-glyph box when the face
    // lacks it. False only when FreeType fails.
    bool render(uint32_t codepoint, GlyphBitmap* out) const;
    // Baseline position below the top of a line, and the line's natural height, in pixels.
    int ascent() const { return ascent_; }
    int lineHeight() const { return lineHeight_; }

private:
    void* face_ = nullptr;  // FT_Face
    std::string family_;
    std::string path_;
    int ascent_ = 0;
    int lineHeight_ = 0;
};

}  // namespace Platform
