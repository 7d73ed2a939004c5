#include "platform/messagewindow.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/displayloss.h"
#include "platform/pcodepage.h"
#include "platform/pfont.h"
#include "platform/termination.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

void boxLogLine(const std::string& text) {
    Tovask::logWrite("MessageWindow", Tovask::LOG_ERROR, text.c_str(), -1);
}

// The faces of the interface's own texts: its plain face for the text and the buttons, its bold one
// for the caption.
constexpr const char* BOX_FAMILY = "NanumGothic";
constexpr int TEXT_WEIGHT = 80;
constexpr int CAPTION_WEIGHT = 205;
constexpr int TEXT_PIXELS = 14;
constexpr int CAPTION_PIXELS = 15;

constexpr int MARGIN = 18;
constexpr int STRIP = 4;  // the coloured band along the top that tells an error from a notice
constexpr int TEXT_MAX_WIDTH = 520;
constexpr int MIN_WIDTH = 300;
// A box stays on a 768-line screen whatever text it was given.
constexpr size_t MAX_LINES = 28;
constexpr int CAPTION_GAP = 12;  // below the caption line, with the rule in its middle
constexpr int BUTTON_GAP = 18;   // between the text and the buttons
constexpr int BUTTON_HEIGHT = 28;
constexpr int BUTTON_MIN_WIDTH = 84;
constexpr int BUTTON_PAD = 14;
constexpr int BUTTON_SPACE = 10;

constexpr uint32_t BACKGROUND = 0xFFF2F2F2;
constexpr uint32_t FRAME = 0xFF5A5A5A;
constexpr uint32_t RULE = 0xFFC8C8C8;
constexpr uint32_t INK = 0xFF101010;
constexpr uint32_t BUTTON_FACE = 0xFFDCDCDC;
constexpr uint32_t BUTTON_PRESSED = 0xFFB4C8E6;
constexpr uint32_t BUTTON_EDGE = 0xFF6E6E6E;
constexpr uint32_t DEFAULT_EDGE = 0xFF2D5FB4;  // the button Enter chooses
constexpr uint32_t ERROR_STRIP = 0xFFC0282D;
constexpr uint32_t NOTICE_STRIP = 0xFF2D5FB4;

// The code points of a CP949 text; bytes that are no character are skipped, a tab is a blank.
std::u32string codePoints(std::string_view cp949) {
    std::u32string out;
    for (size_t i = 0; i < cp949.size();) {
        const auto c = static_cast<unsigned char>(cp949[i]);
        if (c < 0x80) {
            out += c == '\t' ? U' ' : static_cast<char32_t>(c);
            ++i;
            continue;
        }
        if (isCp949LeadByte(c) && i + 1 < cp949.size()) {
            const uint32_t u = cp949PairToUnicode(c, static_cast<unsigned char>(cp949[i + 1]));
            if (u != 0) {
                out += static_cast<char32_t>(u);
                i += 2;
                continue;
            }
        }
        ++i;
    }
    return out;
}

int widthOf(std::u32string_view s, const std::function<int(char32_t)>& advance) {
    int w = 0;
    for (char32_t c : s) w += advance(c);
    return w;
}

// One paragraph (no line end in it) wrapped into `out`.
void wrapParagraph(std::u32string_view text, int maxWidth, const std::function<int(char32_t)>& advance,
                   std::vector<std::u32string>& out) {
    std::u32string line;
    int lineWidth = 0;
    size_t i = 0;
    bool any = false;
    while (i < text.size()) {
        if (text[i] == U' ') {
            size_t end = i;
            while (end < text.size() && text[end] == U' ') ++end;
            // Blanks stay inside a line, never at the start of a wrapped one.
            if (!line.empty() || !any) {
                const std::u32string_view blanks = text.substr(i, end - i);
                const int w = widthOf(blanks, advance);
                if (lineWidth + w <= maxWidth) {
                    line += blanks;
                    lineWidth += w;
                }
            }
            i = end;
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] != U' ') ++end;
        const std::u32string_view word = text.substr(i, end - i);
        const int w = widthOf(word, advance);
        if (lineWidth + w > maxWidth && !line.empty()) {
            while (!line.empty() && line.back() == U' ') line.pop_back();
            out.push_back(line);
            any = true;
            line.clear();
            lineWidth = 0;
        }
        if (w <= maxWidth) {
            line += word;
            lineWidth += w;
        } else {
            // Wider than a whole line: cut between characters, at least one a line.
            for (char32_t c : word) {
                const int cw = advance(c);
                if (lineWidth + cw > maxWidth && !line.empty()) {
                    out.push_back(line);
                    any = true;
                    line.clear();
                    lineWidth = 0;
                }
                line += c;
                lineWidth += cw;
            }
        }
        i = end;
    }
    while (!line.empty() && line.back() == U' ') line.pop_back();
    if (!line.empty() || !any) out.push_back(line);
}

// Rendered glyphs kept for the box's lifetime: each character is rasterised once.
class GlyphCache {
public:
    explicit GlyphCache(const FontFace& face) : face_(face) {}
    const GlyphBitmap& glyph(char32_t c) {
        auto it = glyphs_.find(c);
        if (it != glyphs_.end()) return it->second;
        GlyphBitmap g;
        if (!face_.render(static_cast<uint32_t>(c), &g)) g = GlyphBitmap();
        return glyphs_.emplace(c, std::move(g)).first->second;
    }
    int advance(char32_t c) { return glyph(c).advance; }
    const FontFace& face() const { return face_; }

private:
    const FontFace& face_;
    std::map<char32_t, GlyphBitmap> glyphs_;
};

struct Canvas {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;

    void fill(const BoxRect& r, uint32_t colour) {
        const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
        const int x1 = std::min(width, r.x + r.width), y1 = std::min(height, r.y + r.height);
        for (int y = y0; y < y1; ++y)
            std::fill(pixels.begin() + y * width + x0, pixels.begin() + y * width + x1, colour);
    }
    void frame(const BoxRect& r, uint32_t colour) {
        fill({r.x, r.y, r.width, 1}, colour);
        fill({r.x, r.y + r.height - 1, r.width, 1}, colour);
        fill({r.x, r.y, 1, r.height}, colour);
        fill({r.x + r.width - 1, r.y, 1, r.height}, colour);
    }
    // Coverage blended over what is there.
    void text(GlyphCache& glyphs, std::u32string_view s, int x, int baseline, uint32_t colour) {
        for (char32_t c : s) {
            const GlyphBitmap& g = glyphs.glyph(c);
            for (int gy = 0; gy < g.height; ++gy) {
                const int py = baseline - g.top + gy;
                if (py < 0 || py >= height) continue;
                for (int gx = 0; gx < g.width; ++gx) {
                    const int px = x + g.left + gx;
                    if (px < 0 || px >= width) continue;
                    const uint32_t a = g.coverage[static_cast<size_t>(gy * g.width + gx)];
                    if (a == 0) continue;
                    uint32_t& d = pixels[static_cast<size_t>(py * width + px)];
                    uint32_t mixed = 0xFF000000;
                    for (int shift : {0, 8, 16}) {
                        const uint32_t under = (d >> shift) & 0xFF, over = (colour >> shift) & 0xFF;
                        mixed |= ((over * a + under * (255 - a) + 127) / 255) << shift;
                    }
                    d = mixed;
                }
            }
            x += g.advance;
        }
    }
};

void paint(Canvas& canvas, const MessageWindowLayout& layout, GlyphCache& textGlyphs,
           GlyphCache& captionGlyphs, MessageBoxIcon icon, int pressed) {
    canvas.width = layout.width;
    canvas.height = layout.height;
    canvas.pixels.assign(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height), BACKGROUND);
    canvas.fill({0, 0, layout.width, STRIP}, icon == MessageBoxIcon::ERROR_ICON ? ERROR_STRIP : NOTICE_STRIP);
    canvas.frame({0, 0, layout.width, layout.height}, FRAME);
    if (!layout.caption.empty()) {
        canvas.text(captionGlyphs, layout.caption, layout.captionX, layout.captionBaseline, INK);
        canvas.fill({MARGIN, layout.ruleY, layout.width - 2 * MARGIN, 1}, RULE);
    }
    int baseline = layout.firstBaseline;
    for (const std::u32string& line : layout.lines) {
        canvas.text(textGlyphs, line, layout.textX, baseline, INK);
        baseline += layout.lineHeight;
    }
    for (size_t b = 0; b < layout.buttons.size(); ++b) {
        const BoxRect& r = layout.buttons[b];
        canvas.fill(r, static_cast<int>(b) == pressed ? BUTTON_PRESSED : BUTTON_FACE);
        canvas.frame(r, b == 0 ? DEFAULT_EDGE : BUTTON_EDGE);
        if (b == 0) canvas.frame({r.x + 1, r.y + 1, r.width - 2, r.height - 2}, DEFAULT_EDGE);
        const std::u32string& label = layout.buttonLabels[b];
        int labelWidth = 0;
        for (char32_t c : label) labelWidth += textGlyphs.advance(c);
        const int ascent = textGlyphs.face().ascent();
        const int baselineY = r.y + (r.height + ascent) / 2 - 1;
        canvas.text(textGlyphs, label, r.x + (r.width - labelWidth) / 2, baselineY, INK);
    }
}

// SDL's video for the box's lifetime: a box may come before the game's window (damaged data) or
// after it was torn down (a crash).
class VideoHold {
public:
    VideoHold() : held_((handleDisplayErrors(), SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)) {}
    ~VideoHold() {
        if (held_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    VideoHold(const VideoHold&) = delete;
    VideoHold& operator=(const VideoHold&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

// An SDL hint set for the box's lifetime, then put back: the game's window goes on after a question.
class HintHold {
public:
    HintHold(const char* name, const char* value) : name_(name) {
        if (const char* old = SDL_GetHint(name)) {
            had_ = true;
            old_ = old;
        }
        SDL_SetHint(name, value);
    }
    ~HintHold() {
        if (had_)
            SDL_SetHint(name_, old_.c_str());
        else
            SDL_ResetHint(name_);
    }
    HintHold(const HintHold&) = delete;
    HintHold& operator=(const HintHold&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

std::vector<std::u32string> wrapBoxText(std::string_view cp949, int maxWidth, size_t maxLines,
                                        const std::function<int(char32_t)>& advance) {
    const std::u32string text = codePoints(cp949);
    std::vector<std::u32string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find_first_of(U"\r\n", start);
        const std::u32string_view paragraph = std::u32string_view(text).substr(
            start, end == std::u32string::npos ? std::u32string::npos : end - start);
        wrapParagraph(paragraph, maxWidth, advance, lines);
        if (end == std::u32string::npos) break;
        if (text[end] == U'\r' && end + 1 < text.size() && text[end + 1] == U'\n') ++end;
        start = end + 1;
        if (lines.size() > maxLines) break;
    }
    if (maxLines == 0) return {};
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        std::u32string& last = lines.back();
        const int dots = 3 * advance(U'.');
        while (!last.empty() && widthOf(last, advance) + dots > maxWidth) last.pop_back();
        last += U"...";
    }
    return lines;
}

MessageWindowLayout layoutMessageWindow(std::string_view captionCp949, std::string_view textCp949,
                                        const std::vector<std::string>& buttonLabels,
                                        const FontFace& textFace, const FontFace& captionFace) {
    GlyphCache textGlyphs(textFace), captionGlyphs(captionFace);
    const auto textAdvance = [&](char32_t c) { return textGlyphs.advance(c); };
    const auto captionAdvance = [&](char32_t c) { return captionGlyphs.advance(c); };
    MessageWindowLayout l;
    l.lineHeight = textFace.lineHeight();
    const std::vector<std::u32string> captionLines =
        wrapBoxText(captionCp949, TEXT_MAX_WIDTH, 1, captionAdvance);
    if (!captionLines.empty() && !captionLines[0].empty()) l.caption = captionLines[0];
    l.lines = wrapBoxText(textCp949, TEXT_MAX_WIDTH, MAX_LINES, textAdvance);
    int widest = widthOf(l.caption, captionAdvance);
    for (const std::u32string& line : l.lines) widest = std::max(widest, widthOf(line, textAdvance));
    std::vector<int> buttonWidths;
    int buttonsWidth = 0;
    for (const std::string& label : buttonLabels) {
        l.buttonLabels.push_back(codePoints(label));
        const int w =
            std::max(BUTTON_MIN_WIDTH, widthOf(l.buttonLabels.back(), textAdvance) + 2 * BUTTON_PAD);
        buttonWidths.push_back(w);
        buttonsWidth += w + (buttonWidths.size() > 1 ? BUTTON_SPACE : 0);
    }
    widest = std::max(widest, buttonsWidth);
    l.width = std::max(MIN_WIDTH, widest + 2 * MARGIN);
    int y = STRIP + MARGIN;
    l.captionX = MARGIN;
    if (!l.caption.empty()) {
        l.captionBaseline = y + captionFace.ascent();
        y += captionFace.lineHeight();
        l.ruleY = y + CAPTION_GAP / 2;
        y += CAPTION_GAP;
    }
    l.textX = MARGIN;
    l.firstBaseline = y + textFace.ascent();
    y += l.lineHeight * static_cast<int>(l.lines.size()) + BUTTON_GAP;
    int x = (l.width - buttonsWidth) / 2;
    for (int w : buttonWidths) {
        l.buttons.push_back({x, y, w, BUTTON_HEIGHT});
        x += w + BUTTON_SPACE;
    }
    l.height = y + BUTTON_HEIGHT + MARGIN;
    return l;
}

int boxButtonForKey(int sdlKeycode, int buttonCount) {
    if (buttonCount <= 0) return -1;
    if (sdlKeycode == SDLK_RETURN || sdlKeycode == SDLK_KP_ENTER) return 0;
    if (sdlKeycode == SDLK_ESCAPE) return buttonCount - 1;
    return -1;
}

bool showMessageWindow(std::string_view captionCp949, std::string_view textCp949, MessageBoxIcon icon,
                       const std::vector<std::string>& buttonLabels, int& chosen) {
    if (buttonLabels.empty()) return false;
    FontFace textFace, captionFace;
    if (!textFace.open(BOX_FAMILY, TEXT_WEIGHT, TEXT_PIXELS)) {
        boxLogLine("no face for the message window\n");
        return false;
    }
    const bool boldCaption = captionFace.open(BOX_FAMILY, CAPTION_WEIGHT, CAPTION_PIXELS);
    const FontFace& captionOf = boldCaption ? captionFace : textFace;
    const MessageWindowLayout layout =
        layoutMessageWindow(captionCp949, textCp949, buttonLabels, textFace, captionOf);

    const VideoHold video;
    if (!video.held()) {
        boxLogLine(std::string("message window: no video: ") + SDL_GetError() + "\n");
        return false;
    }
    // The picture goes to the X server as an image: a box must not hang on the GL driver, which SDL
    // would otherwise put behind the window's surface.
    const HintHold noGl(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A click on OK counts even when it is the one that gave the box the focus: SDL drops a click
    // that comes within moments of the focus otherwise.
    const HintHold clickThrough(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    const std::string title = cp949ToUtf8(captionCp949);
    // The window that had the keyboard gets it back afterwards: without a window manager nobody else
    // would give it (a question asked over the game).
    SDL_Window* hadKeyboard = SDL_GetKeyboardFocus();
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          layout.width, layout.height, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        boxLogLine(std::string("message window: ") + SDL_GetError() + "\n");
        return false;
    }
    const uint32_t id = SDL_GetWindowID(window);
    GlyphCache textGlyphs(textFace), captionGlyphs(captionOf);
    Canvas canvas;
    int pressed = -1;
    // Copies the picture to the window; false when the window has no surface to draw on.
    const auto show = [&] {
        paint(canvas, layout, textGlyphs, captionGlyphs, icon, pressed);
        SDL_Surface* target = SDL_GetWindowSurface(window);
        if (target == nullptr) return false;
        SDL_Surface* picture =
            SDL_CreateRGBSurfaceWithFormatFrom(canvas.pixels.data(), canvas.width, canvas.height, 32,
                                               canvas.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (picture == nullptr) return false;
        const bool copied = SDL_BlitSurface(picture, nullptr, target, nullptr) == 0;
        SDL_FreeSurface(picture);
        return copied && SDL_UpdateWindowSurface(window) == 0;
    };
    if (!show()) {
        boxLogLine(std::string("message window: cannot draw: ") + SDL_GetError() + "\n");
        SDL_DestroyWindow(window);
        return false;
    }
    // Above the game's window, also where a window manager stacks them.
    SDL_RaiseWindow(window);
    // Without a window manager nobody gives the new window the keyboard: it takes it once it is shown.
    bool focused = false;
    const int last = static_cast<int>(buttonLabels.size()) - 1;
    chosen = -1;
    while (chosen < 0) {
        if (terminationRequested()) {
            chosen = last;
            break;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100) == 0) continue;
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (e.window.windowID != id) break;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) chosen = last;
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                    show();
                    if (!focused) focused = SDL_SetWindowInputFocus(window) == 0;
                }
                break;
            case SDL_KEYDOWN:
                // The game below waits on the box: a key it would have taken is meant for the box.
                chosen = boxButtonForKey(e.key.keysym.sym, last + 1);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
                pressed = -1;
                for (size_t b = 0; b < layout.buttons.size(); ++b)
                    if (layout.buttons[b].contains(e.button.x, e.button.y)) pressed = static_cast<int>(b);
                show();
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
                if (pressed >= 0 &&
                    layout.buttons[static_cast<size_t>(pressed)].contains(e.button.x, e.button.y))
                    chosen = pressed;
                pressed = -1;
                show();
                break;
            default:
                break;
        }
    }
    SDL_DestroyWindow(window);
    if (hadKeyboard != nullptr) SDL_SetWindowInputFocus(hadKeyboard);
    return true;
}

}  // namespace Platform
