#pragma once
// The chat line on the chat log's input bar and the list of the last five whisper targets beside
// it. A confirmed line is refused when the word filter finds a listed word, may be used up by the
// text commands or the line's own slash commands, and is otherwise sent by the chat log's mode:
// normal chat, whisper, party chat, or normal chat without an echo.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "imbrel/screen/gamepanel.h"

class ChatOutputPanel;
class Gage3DPanel;
class SecretMemPanel;

namespace Vantrel {
class GUTextbox;
}

class ChatPanel : public GamePanel {
public:
    static constexpr int WIDTH = 260;
    static constexpr int HEIGHT = 18;
    static constexpr int MAX_BYTES = 80;
    static constexpr uint32_t BALLOON_MS = 5000;
    static constexpr uint32_t COLOUR_NORMAL = 0xFFFFFFFFu;
    static constexpr uint32_t COLOUR_REFUSED = 0xFFFF0000u;
    static constexpr uint32_t COLOUR_WHISPER = 0xFFCC99FFu;
    static constexpr uint32_t COLOUR_PARTY = 0xFF00FFFFu;
    // The system channel's notice and report colours: the link stopped, the link goes again.
    static constexpr uint32_t COLOUR_NOTICE = 0xFFFF4400u;
    static constexpr uint32_t COLOUR_REPORT = 0xFFFF6600u;

    ChatPanel() = default;
    // At the chat log's input anchor + (126, 0).
    ChatPanel(int x, int y);

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    // Looks at the link each frame before drawing.
    void draw() override;

    void focusInput();
    void send();
    // Tells the chat log once when the server stops taking what is sent and once when it takes
    // again. Every frame, and before each echo.
    void watchLink();
    // The line lets go of the text entry and drops what was typed, so that the keys steer the game
    // again.
    void closeInput();
    void markPrefilled() {
        prefilled_ = 1;
        prefillCount_ = 15;
    }
    void clearPrefilled() { prefilled_ = 0; }
    bool isPrefilled() const { return prefilled_ != 0; }
    // The line (box and text entry) becomes `text`, with the caret at its end.
    void setLine(const std::string& text);
    Vantrel::GUTextbox* inputBox() const { return inputBox_; }

    void setNeighbours(ChatOutputPanel* log, SecretMemPanel* targets, Gage3DPanel* gauge) {
        log_ = log;
        targets_ = targets;
        gauge_ = gauge;
    }

    // "/option n v": the option is valid for chat-line use when n is known and v in its range.
    static bool optionValid(int number, int value);

private:
    // A slash command of the line's own; true when it ends the line here (`keepLine` when the
    // line stays in the box).
    bool slashCommand(const std::string& line, int mode, bool* keepLine);
    void relayout();
    // The own line into the log, after the stalled link's notice when the server takes nothing.
    void echo(const std::string& text, int channel, uint32_t colour);

    Vantrel::GUTextbox* inputBox_ = nullptr;
    std::string pendingText_;
    std::string prefillText_;
    int32_t prefillCount_ = 0;
    uint8_t prefilled_ = 0;
    // The log was last told that the link stopped (not that it goes).
    bool stallShown_ = false;

    ChatOutputPanel* log_ = nullptr;
    SecretMemPanel* targets_ = nullptr;
    Gage3DPanel* gauge_ = nullptr;
};

class SecretMemPanel : public GamePanel {
public:
    static constexpr int WIDTH = 126;
    static constexpr int HEIGHT = 90;
    static constexpr int SLOTS = 5;
    static constexpr int ID_TOGGLE = 5;

    SecretMemPanel() = default;
    // At the chat log's input anchor + (0, -72).
    SecretMemPanel(int x, int y);

    void createChildren() override;
    // The list stays on Esc: it is part of the chat bar, not a window to close.
    bool onEvent(Vantrel::Event* event) override;

    // Always true.
    bool addTarget(const std::string& name);
    std::string getCurrentTarget() const;
    // Null for an index outside 0..4, which changes nothing.
    const char* selectTarget(int index);
    int currentIndex() const { return currentIndex_; }
    const std::string& slot(int index) const { return slots_[static_cast<size_t>(index)]; }
    Vantrel::GUPanel* listPanel() const { return listPanel_; }
    Vantrel::GULabel* currentLabel() const { return currentLabel_; }

protected:
    bool onControl(int id) override;

private:
    void showCurrent();

    Vantrel::GUPanel* listPanel_ = nullptr;
    std::array<Vantrel::GUButton*, SLOTS> targetButtons_{};
    Vantrel::GULabel* currentLabel_ = nullptr;
    Vantrel::GUButton* toggleButton_ = nullptr;
    int32_t currentIndex_ = 0;
    // The captions, kept apart so the list works without its images.
    std::array<std::string, SLOTS> slots_{};
};
