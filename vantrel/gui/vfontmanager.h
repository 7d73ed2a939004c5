#pragma once
// FontManager: draws every text of the interface. Three fonts: the normal one (fixed pitch, 12 pixels
// a line, 6 pixels a byte), the small one and the bold one. Texts are CP949; their glyphs are cut
// from a glyph cache and drawn through the interface's sprite in call order, so a window drawn later
// covers the texts of an earlier one.
//
// Drawing follows one format: line feeds break lines, nothing wraps, everything is clipped to the
// rectangle, "&" is drawn as itself, and a byte that does not start a valid character is passed over.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/pfont.h"
#include "vantrel/gui/vgucomponent.h"
#include "vantrel/gui/vgudraw.h"

namespace Vantrel {

class FontManager {
public:
    enum Kind { NORMAL = 0, SMALL = 1, BOLD = 2 };
    static constexpr int KINDS = 3;
    static constexpr int NORMAL_CELL_WIDTH = 6;
    static constexpr int SMALL_CELL_WIDTH = 5;
    static constexpr int LINE_HEIGHT = 12;
    // Side of each glyph cache page.
    static constexpr int PAGE_SIZE = 512;
    static constexpr int MAX_PAGES = 16;

    // One glyph placed on the screen: where it lands (already clipped) and which texels it takes.
    struct PlacedGlyph {
        uint32_t codepoint = 0;
        int x = 0, y = 0;  // top-left on the screen
        GURect source;     // in its cache page
        int page = 0;
    };
    // What a test sees of each text drawn.
    struct TextDraw {
        int kind = 0;
        GURect clip;
        std::string text;
        uint32_t color = 0;
    };

    static FontManager& instance();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // Opens the three faces (and empties the glyph cache); true when all three opened.
    bool createFonts();
    // Drops the faces, the glyph cache and its textures (before a device reset).
    void releaseFonts();
    bool isCreated(int kind) const;
    const Platform::FontFace& face(int kind) const { return faces_[static_cast<size_t>(kindOf(kind))]; }

    // The draw batch of the interface's sprite.
    void begin();
    void end();
    bool isBegun() const { return begun_; }

    // Clipped to (x, y, x + 2 x bytes x (5 for the bold font, else 3), y + lineHeight x lineCount).
    void drawText(int x, int y, const char* text, uint32_t argb, int kind, int lineHeight, int lineCount);
    void drawTextInRect(int x, int y, int width, int height, const char* text, uint32_t argb);
    // The text box's caret after the entry's caret position: at position 0 in the given colour, later
    // in opaque white.
    void drawCaret(int x, int y, const char* text, uint32_t argb);
    // A text at the screen projection of a world point. Flags bit 0: anchored at the point; bit 5:
    // centred on it. A point behind the camera or in its plane draws nothing.
    void drawWorldText(const Vec3& world, const GUProjection& view, const char* text, uint32_t argb,
                       int flags, int kind, int size);

    // Where the glyphs of `text` land in `clip` (glyphs are cached on the way). Nothing is drawn.
    std::vector<PlacedGlyph> layout(int kind, const GURect& clip, const char* text);

    // A text drawn frame after frame at a moving place (a balloon over a character): laid out once
    // against the top-left of drawText's clip, which only moves its glyphs, and again only after
    // the glyph cache was emptied (a device reset).
    class TextLayout {
    public:
        // drawText's text, font, line height and line count; drops what was laid out.
        void set(std::string text, int kind, int lineHeight, int lineCount);
        const std::string& text() const { return text_; }
        int lineCount() const { return lineCount_; }

    private:
        friend class FontManager;
        std::string text_;
        int bytes_ = 0;  // drawText's count: to the first zero byte
        int kind_ = NORMAL, lineHeight_ = LINE_HEIGHT, lineCount_ = 1;
        std::vector<PlacedGlyph> glyphs_;
        uint32_t generation_ = 0;  // the glyph cache it was laid out in; 0: not laid out
        // The glyphs as the sink takes them, at their places in the clip at (0, 0), made when the
        // cache had made `quadsAfter_` page textures (a glyph on a page without one is left out).
        static constexpr uint32_t NO_QUADS = 0xFFFFFFFFu;
        std::vector<GUGlyphQuad> quads_;
        uint32_t quadsAfter_ = NO_QUADS;
    };
    // Draws what drawText(x, y, layout's text, argb, its kind, line height, line count) draws.
    void drawText(int x, int y, TextLayout& layout, uint32_t argb);
    // The texture of a cache page (null without a device).
    Platform::GfxTexture* pageTexture(int page) const;
    int pageCount() const { return static_cast<int>(pages_.size()); }
    size_t cachedGlyphs() const;

    void setTextRecorder(std::function<void(const TextDraw&)> recorder) { recorder_ = std::move(recorder); }

private:
    struct Glyph {
        int page = -1;  // -1: nothing to draw (blank or failed)
        GURect source;
        int left = 0, top = 0;  // offset of the bitmap from the pen at the top of the line
        int advance = 0;
    };
    struct Page {
        Platform::GfxTexture* texture = nullptr;
        std::vector<uint32_t> pixels;  // a copy, so a page can be rebuilt
        int shelfX = 0, shelfY = 0, shelfHeight = 0;
        bool dirty = false;
    };

    FontManager();
    static int kindOf(int kind) { return kind >= 0 && kind < KINDS ? kind : NORMAL; }
    const Glyph& glyph(int kind, uint32_t codepoint);
    bool place(int width, int height, int* page, int* x, int* y);
    void drawString(int kind, const GURect& clip, const char* text, uint32_t argb);
    // Uploads the pages new glyphs went to, making a page's texture on its first upload.
    void uploadPages();
    // The glyphs that have a page texture, moved by (dx, dy), as the sink takes them, written from
    // the start of `out` (grown when short); their count.
    size_t quadsOf(const std::vector<PlacedGlyph>& placed, int dx, int dy,
                   std::vector<GUGlyphQuad>& out) const;
    // Uploads the pages, then draws the glyphs moved by (dx, dy).
    void drawPlaced(GUSpriteSink& sprite, const std::vector<PlacedGlyph>& placed, int dx, int dy,
                    uint32_t argb);

    std::array<Platform::FontFace, KINDS> faces_;
    std::array<std::map<uint32_t, Glyph>, KINDS> glyphs_;
    std::vector<Page> pages_;
    // The glyphs of the text being drawn, as the sink takes them (kept to spare an allocation a text).
    std::vector<GUGlyphQuad> quads_;
    bool begun_ = false;
    // Counts the emptyings of the glyph cache: a layout made before one points at pages gone.
    uint32_t generation_ = 1;
    // Counts the page textures made: a kept layout's quads made before one may lack its glyphs.
    uint32_t texturesMade_ = 0;
    std::function<void(const TextDraw&)> recorder_;
};

}  // namespace Vantrel
