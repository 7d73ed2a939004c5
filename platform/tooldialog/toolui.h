#pragma once
// Draws the developer tools' dialogs with Dear ImGui and turns the developer's input into their
// messages. Owns its own ImGui context and font, and nothing of a window: the tool window
// (toolwindow.h) feeds it SDL's input and renders what it builds; the tests feed it directly.
//
// Typing: the game stops the system's text input for the whole process (its Korean entry composes
// by itself), so this layer makes characters from keys, Shift applied, and composes Korean with its
// own HangulComposer (the Hangul key, or the right Alt, switches between Latin and Korean).
//
// Messages are collected while a frame is built and sent after it, in order, so a procedure may
// destroy or add dialogs without disturbing the drawing.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/phangul.h"
#include "platform/tooldialog/tooldialog.h"

struct ImGuiContext;
struct ImDrawData;
struct ImGuiInputTextCallbackData;

namespace Platform {

// The parts of a control whose place the tests and the program runs ask for.
enum ToolPart : int {
    PART_WHOLE = 0,
    PART_LINE_LEFT = 1,
    PART_LINE_RIGHT = 2,
    PART_THUMB = 3,
    PART_PAGE_LEFT = 4,
    PART_PAGE_RIGHT = 5,
    PART_ROW = 100,  // + row
};

struct ToolRect {
    float x = 0, y = 0, width = 0, height = 0;
    float centreX() const { return x + width * 0.5f; }
    float centreY() const { return y + height * 0.5f; }
};

class ToolUi {
public:
    // The colour chooser's answer: chosen (OK) or not, and red, green, blue.
    using ColourDone = std::function<void(bool chosen, const std::array<uint8_t, 3>& rgb)>;

    ToolUi();
    ~ToolUi();
    ToolUi(const ToolUi&) = delete;
    ToolUi& operator=(const ToolUi&) = delete;

    // The Korean font (the Hangul syllables, Latin, the jamo); false with a log line when the file
    // cannot be read, and ImGui's own Latin font is used.
    bool loadFont(const std::string& path, float pixels);
    // Every CP949 text's characters are in the loaded font.
    bool fontHasGlyphs(const std::string& cp949) const;

    // Dialogs drawn, in the order added; not owned. A destroyed dialog is dropped at the next frame.
    void addDialog(ToolDialog* dialog);
    void removeDialog(ToolDialog* dialog);
    bool hasDialog(const ToolDialog* dialog) const;

    // Input, in the tool window's pixels. Buttons: 0 left, 1 right, 2 middle.
    void mouseMove(float x, float y);
    void mouseButton(int button, bool down);
    void mouseWheel(float steps);
    // A key by its SDL scancode: editing keys reach ImGui, the others become characters.
    void key(int sdlScancode, bool down, bool shift);
    bool koreanMode() const { return korean_; }
    // The composition under way (CP949), shown inside the focused edit at its caret.
    std::string composing() const { return composer_.preedit(); }

    // Builds one frame of every shown dialog and then sends the frame's messages.
    void frame(int width, int height, float seconds);
    // What the last frame drew, for a renderer; null before the first frame.
    ImDrawData* drawData() const;
    ImGuiContext* context() const { return context_; }

    // A modal chooser with 16 custom swatches (0x00BBGGRR each, the first updated on OK). `done` runs
    // after the frame the developer pressed OK or Cancel in.
    void chooseColour(const std::array<uint8_t, 3>& start, std::array<uint32_t, 16>* custom, ColourDone done);
    bool choosingColour() const { return chooser_.open; }

    // Where a control's part was drawn in the last frame; false when it was not drawn.
    bool controlRect(const ToolDialog& dialog, int id, int part, ToolRect& out) const;
    // The chooser's OK and Cancel buttons (ids 1 and 2 of no dialog), for the tests.
    bool chooserButtonRect(int button, ToolRect& out) const;
    // Every control part drawn in the last frame.
    void eachRect(
        const std::function<void(const ToolDialog&, int id, int part, const ToolRect&)>& visit) const;
    const std::vector<ToolDialog*>& dialogs() const { return dialogs_; }

private:
    struct EditState {
        std::string utf8;
        bool active = false;
        bool numbers = false;
        // While focused: the edit's own copy of its text and the caret in it (bytes), -1 when the
        // edit did not report them this frame.
        std::string editing;
        int caret = -1;
    };
    struct Chooser {
        bool open = false;
        bool popupOpened = false;
        float colour[3] = {0, 0, 0};
        std::array<uint32_t, 16>* custom = nullptr;
        ColourDone done;
    };
    using PartKey = std::tuple<const ToolDialog*, int, int>;

    void drawDialog(ToolDialog& dialog);
    void drawControl(ToolDialog& dialog, ToolControl& control);
    void drawScrollBar(ToolDialog& dialog, ToolControl& control);
    void drawChooser();
    void drawComposition(const EditState& edit);
    static int editCallback(ImGuiInputTextCallbackData* data);
    void post(ToolDialog& dialog, const ToolMessage& message);
    void remember(const ToolDialog& dialog, int id, int part);
    void addCharacters(const std::string& cp949);
    void flushComposition();

    ImGuiContext* context_ = nullptr;
    std::vector<ToolDialog*> dialogs_;
    std::vector<std::pair<ToolDialog*, ToolMessage>> pending_;
    std::vector<std::function<void()>> afterFrame_;
    std::map<std::pair<const ToolDialog*, int>, EditState> edits_;
    std::map<PartKey, ToolRect> rects_;
    std::map<int, ToolRect> chooserRects_;
    std::map<const ToolDialog*, bool> focused_;
    std::map<std::pair<const ToolDialog*, int>, int> thumbs_;
    Chooser chooser_;
    HangulComposer composer_;
    // A press and its release may arrive between two frames (a quick click, a tapped key): the press
    // is kept for the next frame so that ImGui sees it held once.
    bool mouseHeld_[5] = {};
    bool mousePressed_[5] = {};
    std::vector<int> keysPressed_;
    std::array<bool, 512> keysHeld_{};
    bool korean_ = false;
    bool fontLoaded_ = false;
};

}  // namespace Platform
