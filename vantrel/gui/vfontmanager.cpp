/*
 * Draws CP949 text in three fonts through the GUI's sprite sink. layout turns the bytes into
 * clipped glyphs, and glyph renders a character once per font and packs it on a page that all
 * three fonts share. Pages are first changed in memory; uploadPages copies them to their textures
 * and has to run before quads are built. releaseFonts drops faces, glyphs and pages together and
 * raises generation_, by which drawText sees that the glyphs kept in a TextLayout are out of date.
 */
#include "vantrel/gui/vfontmanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/pcodepage.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/render/vview.h"

namespace Vantrel {

namespace {

// lineHeight is how far layout moves down at a line feed. The line height callers pass to drawText
// is another value and only sizes the clip.
struct FaceSpec {
    const char* family;
    int weight;  // fontconfig's scale
    int pixelSize;
    int lineHeight;
};

// "굴림체" is fixed pitch: its coding face at a 12-pixel em, placed 6 pixels a byte. "굴림" is the
// proportional face; its extra-bold weight takes the heaviest cut installed.
constexpr FaceSpec SPECS[FontManager::KINDS] = {
    {"NanumGothicCoding", 80, 12, 12},
    {"NanumGothic", 80, 10, 11},
    {"NanumGothic", 205, 16, 16},
};

constexpr float PLANE_EPSILON = 1e-4f;

// A quarter of the int range leaves room to add screen and text widths without overflow. The
// negated test also catches NaN, which becomes the lower limit.
int clampToInt(double v) {
    constexpr double lo = std::numeric_limits<int>::min() / 4, hi = std::numeric_limits<int>::max() / 4;
    if (!(v >= lo)) return static_cast<int>(lo);
    if (v > hi) return static_cast<int>(hi);
    return static_cast<int>(v);
}

// The width drawText's clip gives each byte of its text.
int clipByteWidth(int kind) {
    return 2 * (kind == FontManager::BOLD ? 5 : 3);
}

}  // namespace

FontManager& FontManager::instance() {
    static FontManager* manager = new FontManager();  // never released: drawn from until the end
    return *manager;
}

namespace {

// A view's device reset rebuilds the three fonts before its own reset callback.
class ResetFonts : public GViewFonts {
public:
    void releaseFonts() override { FontManager::instance().releaseFonts(); }
    void createFonts() override { FontManager::instance().createFonts(); }
};

}  // namespace

FontManager::FontManager() {
    createFonts();
    static ResetFonts reset;
    setViewFonts(&reset);
}

bool FontManager::createFonts() {
    releaseFonts();
    bool all = true;
    // Small first, then normal, then bold.
    for (int k : {SMALL, NORMAL, BOLD}) {
        const FaceSpec& s = SPECS[k];
        // open comes first in the expression so that a face that fails does not keep the later
        // ones from being opened.
        all = faces_[static_cast<size_t>(k)].open(s.family, s.weight, s.pixelSize) && all;
    }
    return all;
}

void FontManager::releaseFonts() {
    for (int k : {SMALL, NORMAL, BOLD}) faces_[static_cast<size_t>(k)].close();
    for (auto& g : glyphs_) g.clear();
    for (Page& p : pages_) guiReleaseTexture(p.texture);
    pages_.clear();
    // Glyphs and quads kept in a TextLayout refer to the pages just released; the new number makes
    // drawText lay them out again.
    ++generation_;
}

bool FontManager::isCreated(int kind) const {
    return faces_[static_cast<size_t>(kindOf(kind))].isOpen();
}

size_t FontManager::cachedGlyphs() const {
    size_t n = 0;
    for (const auto& g : glyphs_) n += g.size();
    return n;
}

Platform::GfxTexture* FontManager::pageTexture(int page) const {
    if (page < 0 || page >= static_cast<int>(pages_.size())) return nullptr;
    return pages_[static_cast<size_t>(page)].texture;
}

void FontManager::begin() {
    GUSpriteSink* sprite = guiSprite();
    if (sprite && !sprite->isBegun()) sprite->begin();
    begun_ = true;
}

void FontManager::end() {
    GUSpriteSink* sprite = guiSprite();
    if (sprite && sprite->isBegun()) sprite->end();
    begun_ = false;
}

bool FontManager::place(int width, int height, int* page, int* x, int* y) {
    // Shelves of glyphs with one empty texel between neighbours.
    const int w = width + 1, h = height + 1;
    if (w > PAGE_SIZE || h > PAGE_SIZE) return false;
    // The first round tries the last page and, if the glyph does not fit, adds an empty one for
    // the second. Gaps on earlier pages are not used again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!pages_.empty()) {
            Page& p = pages_.back();
            if (p.shelfX + w > PAGE_SIZE) {
                p.shelfY += p.shelfHeight;
                p.shelfX = 0;
                p.shelfHeight = 0;
            }
            if (p.shelfY + h <= PAGE_SIZE) {
                *page = static_cast<int>(pages_.size()) - 1;
                *x = p.shelfX;
                *y = p.shelfY;
                p.shelfX += w;
                p.shelfHeight = std::max(p.shelfHeight, h);
                return true;
            }
        }
        // The caller then keeps a glyph without a page: it draws nothing but still moves the pen.
        if (static_cast<int>(pages_.size()) >= MAX_PAGES) return false;
        Page fresh;
        // White with zero alpha: glyphs change only the alpha, so blending at their edges cannot
        // bring in another colour.
        fresh.pixels.assign(static_cast<size_t>(PAGE_SIZE) * PAGE_SIZE, 0x00FFFFFFu);
        pages_.push_back(std::move(fresh));
    }
    return false;
}

const FontManager::Glyph& FontManager::glyph(int kind, uint32_t codepoint) {
    auto& cache = glyphs_[static_cast<size_t>(kind)];
    auto it = cache.find(codepoint);
    if (it != cache.end()) return it->second;
    Glyph g;
    const Platform::FontFace& f = faces_[static_cast<size_t>(kind)];
    Platform::GlyphBitmap bm;
    if (f.isOpen() && f.render(codepoint, &bm)) {
        g.advance = bm.advance;
        g.left = bm.left;
        // Rows from the line's top down to the bitmap: an ascent of 10 and a bitmap top of 8 leave
        // 2.
        g.top = f.ascent() - bm.top;
        int page = 0, x = 0, y = 0;
        if (bm.width > 0 && bm.height > 0 && place(bm.width, bm.height, &page, &x, &y)) {
            Page& p = pages_[static_cast<size_t>(page)];
            for (int r = 0; r < bm.height; ++r)
                for (int c = 0; c < bm.width; ++c)
                    p.pixels[static_cast<size_t>(y + r) * PAGE_SIZE + static_cast<size_t>(x + c)] =
                        0x00FFFFFFu |
                        (static_cast<uint32_t>(bm.coverage[static_cast<size_t>(r * bm.width + c)]) << 24);
            p.dirty = true;
            g.page = page;
            g.source = {x, y, x + bm.width, y + bm.height};
        }
    }
    // A character that could not be rendered or placed is cached too, so it is not tried again
    // before the next releaseFonts.
    return cache.emplace(codepoint, g).first->second;
}

std::vector<FontManager::PlacedGlyph> FontManager::layout(int kind, const GURect& clip, const char* text) {
    std::vector<PlacedGlyph> out;
    if (!text) return out;
    kind = kindOf(kind);
    const int lineHeight = SPECS[kind].lineHeight;
    const std::string_view t(text);
    int penX = clip.left, top = clip.top;
    // One byte's width: the caret, clipping and centring count every byte, drawn or not.
    const int byteWidth = kind == NORMAL ? NORMAL_CELL_WIDTH : SMALL_CELL_WIDTH;
    size_t i = 0;
    while (i < t.size() && top < clip.bottom) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == '\n') {
            penX = clip.left;
            top += lineHeight;
            ++i;
            continue;
        }
        uint32_t codepoint = c;
        size_t n = 1;
        if (c >= 0x80) {
            n = Platform::cp949CharLength(t, i);
            codepoint = n == 2 ? Platform::cp949PairToUnicode(c, static_cast<unsigned char>(t[i + 1])) : 0;
            // Not a character: this byte draws nothing, takes its cell, and the next one is read afresh.
            if (codepoint == 0) {
                ++i;
                penX += byteWidth;
                continue;
            }
        }
        i += n;
        // Goes on instead of leaving the loop, as a line feed further on starts a new visible
        // line.
        if (penX >= clip.right) continue;  // the rest of the line is clipped away
        if (codepoint < 32) {
            if (codepoint == '\t') penX += byteWidth;
            continue;
        }
        const Glyph& g = glyph(kind, codepoint);
        if (g.page >= 0) {
            PlacedGlyph p;
            p.codepoint = codepoint;
            p.page = g.page;
            int x0 = penX + g.left, y0 = top + g.top;
            int x1 = x0 + (g.source.right - g.source.left), y1 = y0 + (g.source.bottom - g.source.top);
            GURect s = g.source;
            // Each cut moves the source edge as far as the drawn edge, keeping one texel to a
            // pixel. With clip.left 100 and x0 97, s.left grows by 3 and x0 becomes 100. A glyph
            // wholly outside ends with x0 >= x1 or y0 >= y1 and is dropped below.
            if (x0 < clip.left) s.left += clip.left - x0, x0 = clip.left;
            if (y0 < clip.top) s.top += clip.top - y0, y0 = clip.top;
            if (x1 > clip.right) s.right -= x1 - clip.right, x1 = clip.right;
            if (y1 > clip.bottom) s.bottom -= y1 - clip.bottom, y1 = clip.bottom;
            if (x0 < x1 && y0 < y1) {
                p.x = x0;
                p.y = y0;
                p.source = s;
                out.push_back(p);
            }
        }
        // Normal text sits on a fixed grid, two cells for a two-byte character, whatever the
        // glyph's own advance; the other fonts use that advance.
        penX += kind == NORMAL ? NORMAL_CELL_WIDTH * static_cast<int>(n) : g.advance;
    }
    return out;
}

void FontManager::drawString(int kind, const GURect& clip, const char* text, uint32_t argb) {
    if (recorder_) recorder_(TextDraw{kindOf(kind), clip, text, argb});
    GUSpriteSink* sprite = guiSprite();
    if (!sprite) return;
    drawPlaced(*sprite, layout(kind, clip, text), 0, 0, argb);
}

void FontManager::uploadPages() {
    for (Page& p : pages_) {
        if (!p.dirty) continue;
        if (!p.texture) {
            p.texture = guiCreateTexture(PAGE_SIZE, PAGE_SIZE);
            // Lets drawText notice that quads built while this page had no texture lack some
            // glyphs.
            if (p.texture) ++texturesMade_;
        }
        // A page whose texture or upload fails stays dirty and is tried again at the next draw.
        if (p.texture && guiUploadTexture(p.texture, p.pixels.data(), PAGE_SIZE, PAGE_SIZE)) p.dirty = false;
    }
}

size_t FontManager::quadsOf(const std::vector<PlacedGlyph>& placed, int dx, int dy,
                            std::vector<GUGlyphQuad>& out) const {
    // out only grows here, so it can hold old quads behind the new ones; the returned count says
    // how many to draw.
    if (out.size() < placed.size()) out.resize(placed.size());
    GUGlyphQuad* quad = out.data();
    for (const PlacedGlyph& g : placed) {
        Platform::GfxTexture* texture = pages_[static_cast<size_t>(g.page)].texture;
        if (!texture) continue;
        *quad++ = {texture, g.source, static_cast<float>(g.x + dx), static_cast<float>(g.y + dy)};
    }
    return static_cast<size_t>(quad - out.data());
}

void FontManager::drawPlaced(GUSpriteSink& sprite, const std::vector<PlacedGlyph>& placed, int dx, int dy,
                             uint32_t argb) {
    uploadPages();
    const size_t count = quadsOf(placed, dx, dy, quads_);
    if (count > 0) sprite.drawGlyphs(quads_.data(), count, 0.0f, 0.0f, argb);
}

void FontManager::TextLayout::set(std::string text, int kind, int lineHeight, int lineCount) {
    text_ = std::move(text);
    bytes_ = static_cast<int>(std::strlen(text_.c_str()));
    kind_ = kind;
    lineHeight_ = lineHeight;
    lineCount_ = lineCount;
    glyphs_.clear();
    generation_ = 0;
    quads_.clear();
    quadsAfter_ = NO_QUADS;
}

void FontManager::drawText(int x, int y, TextLayout& laid, uint32_t argb) {
    const char* text = laid.text_.c_str();
    // drawText's clip, its size apart from its place. Clipping only compares glyphs with the clip's
    // edges, so glyphs laid out in the clip at (0, 0) and moved by (x, y) are the ones laid out in
    // the clip at (x, y).
    const int64_t width = int64_t{clipByteWidth(laid.kind_)} * laid.bytes_;
    // Computed in 64 bits so that the test below can see a product or sum too large for an int.
    const int64_t height = int64_t{laid.lineHeight_} * laid.lineCount_;
    constexpr int64_t most = std::numeric_limits<int>::max();
    if (width > most || height > most || x + width > most || y + height > most) {
        // A place so far out that the far edge does not fit an int: what drawText always did there.
        drawText(x, y, text, argb, laid.kind_, laid.lineHeight_, laid.lineCount_);
        return;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (recorder_) recorder_(TextDraw{kindOf(laid.kind_), GURect{x, y, x + w, y + h}, text, argb});
    GUSpriteSink* sprite = guiSprite();
    if (!sprite) return;
    // The kept glyphs are relative to (0, 0), so moving the text or changing its colour costs no
    // new layout; only set() or a new generation_ does.
    if (laid.generation_ != generation_) {
        laid.glyphs_ = layout(laid.kind_, GURect{0, 0, w, h}, text);
        laid.generation_ = generation_;
        laid.quadsAfter_ = TextLayout::NO_QUADS;
    }
    // The sink adds the place to each glyph (inside the clip) in floats: exact while every sum stays
    // within 2^24, as on any screen. Farther out the glyphs are placed in ints first, as for any text.
    constexpr int64_t exact = int64_t{1} << 24;
    // Beyond 2^24 = 16777216 a float skips whole numbers: 16777217 would become 16777216.
    if (x <= -exact || y <= -exact || x + width >= exact || y + height >= exact) {
        drawPlaced(*sprite, laid.glyphs_, x, y, argb);
        return;
    }
    // Has to come before the comparison, as it may make textures and raise texturesMade_.
    uploadPages();
    if (laid.quadsAfter_ != texturesMade_) {
        // quadsOf grows the vector to the glyph count and returns the number of quads written; the
        // resize then cuts off the unused rest, since size() is what gets drawn.
        laid.quads_.resize(quadsOf(laid.glyphs_, 0, 0, laid.quads_));
        laid.quadsAfter_ = texturesMade_;
    }
    if (!laid.quads_.empty())
        sprite->drawGlyphs(laid.quads_.data(), laid.quads_.size(), static_cast<float>(x),
                           static_cast<float>(y), argb);
}

void FontManager::drawText(int x, int y, const char* text, uint32_t argb, int kind, int lineHeight,
                           int lineCount) {
    if (!text) return;
    const GURect clip{x, y, x + clipByteWidth(kind) * static_cast<int>(std::strlen(text)),
                      y + lineHeight * lineCount};
    drawString(kind, clip, text, argb);
}

void FontManager::drawTextInRect(int x, int y, int width, int height, const char* text, uint32_t argb) {
    if (!text) return;
    drawString(NORMAL, GURect{x, y, x + width, y + height}, text, argb);
}

void FontManager::drawCaret(int x, int y, const char*, uint32_t argb) {
    const int c = ImeInput::instance().getCaret();
    if (c == 0) {
        drawString(NORMAL, GURect{x, y, x + 16, y + LINE_HEIGHT}, "_", argb);
    } else {
        // A caret after 5 bytes lies 30 pixels to the right. It is white here; argb applies only
        // at the start of the text.
        drawText(x + NORMAL_CELL_WIDTH * c, y, "_", 0xFFFFFFFFu, NORMAL, LINE_HEIGHT, 1);
    }
}

void FontManager::drawWorldText(const Vec3& world, const GUProjection& view, const char* text, uint32_t argb,
                                int flags, int kind, int size) {
    if (!text) return;
    Vec3 v;
    transformPoint(world, view.view, v);
    // Behind the camera, or in its plane where the projection has no finite value.
    if (v.z > 0.0f || std::fabs(v.z) < PLANE_EPSILON) return;
    // The camera looks along negative z, so the sign turns a point on the right positive. With v =
    // (1, 0, -10), a view 0.8 wide and an 800-pixel screen, nx is 0.125 and sx 100: 100 pixels
    // right of the middle.
    const double nx = -(static_cast<double>(v.x) / v.z) / (view.right - view.left);
    const double ny = -(static_cast<double>(v.y) / v.z) / (view.top - view.bottom);
    const double sx = view.screenWidth * nx, sy = view.screenHeight * ny;
    const int length = static_cast<int>(std::strlen(text));
    int x = 0, y = 0;
    // This bit wins when both are set, and puts the text's top left corner at the point; with
    // neither bit nothing is drawn.
    if (flags & 1) {
        x = clampToInt(std::trunc(view.screenWidth / 2 + sx));
        y = clampToInt(std::trunc(view.screenHeight / 2 - sy));
        // size has two uses: for NORMAL it is passed on as the font kind, otherwise as the clip's
        // line height.
        if (kind == NORMAL)
            drawText(x, y, text, argb, size, LINE_HEIGHT, 1);
        else
            drawText(x, y, text, argb, SMALL, size, 1);
    } else if (flags & 0x20) {
        // Half the text's width, at 6 pixels a byte for normal and bold or 5 for small: 8 bytes
        // start 24 or 20 pixels left of the point.
        const int half = (kind == NORMAL || kind == BOLD) ? length * 3 : length * 5 / 2;
        x = view.screenWidth / 2 - half + clampToInt(std::trunc(sx));
        y = view.screenHeight / 2 - clampToInt(std::trunc(sy));
        if (kind == NORMAL)
            drawText(x, y, text, argb, size, LINE_HEIGHT, 1);
        else if (kind == BOLD)
            drawText(x, y, text, argb, BOLD, size, 1);
        else
            drawText(x, y, text, argb, SMALL, size, 1);
    }
}

}  // namespace Vantrel
