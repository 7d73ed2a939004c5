#pragma once
// The numbered notice (a popup that closes itself after its time, or one line in the in-game chat
// log) and the two-line dialog with one or two buttons, both over their tables in the archive.
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/noticetables.h"
#include "imbrel/session/hudlinks.h"

class ErrorPanel : public GamePanel, public ErrorPanelLink {
public:
    static constexpr int WIDTH = 340;
    static constexpr int HEIGHT = 190;
    static constexpr int LABEL_ID = 670;
    static constexpr int CHAT_CHANNEL = 9;
    static constexpr uint32_t CHAT_COLOUR = 0xFFFF4400u;
    // The chat line of a notice that reports something done (a quest taken, a request sent): the
    // refusal colour above would read as a failure.
    static constexpr uint32_t DONE_CHAT_COLOUR = 0xFF00FF00u;
    // The colour of notice `id` as a chat line.
    static uint32_t chatColourOf(int id);
    // Notices of a pending request whose end of time answers the request with "no".
    static constexpr int NOTICE_TRADE_REQUEST = 706;
    static constexpr int NOTICE_PARTY_INVITE = 800;
    static constexpr int NOTICE_DUEL_REQUEST = 820;
    // The duel's start: its popup sits high on the screen, below the target gauge at the top, where
    // it hides neither duellist (they stand about the screen's middle, where the other popups go).
    static constexpr int NOTICE_DUEL_START = 824;
    static constexpr int FIGHT_NOTICE_Y = 60;

    ErrorPanel() = default;
    // Centred on `atlas` at (318, 647). Only the in-game panel may send a notice to the chat log:
    // the login and select screens always show the popup, even once the in-game chat log exists.
    ErrorPanel(Platform::GfxTexture* atlas, bool inGame);

    void createChildren() override;
    // Reads the table; false (traced) when it is missing, and the panel stays silent.
    bool loadErrorInfo(const std::string& path);
    void show(int id, bool popup, bool keepOpen, uint32_t durationMs) override;
    void showText(const char* text, bool popup, bool keepOpen, uint32_t durationMs);
    // The notice kept open with the seconds left of `durationMs` after its text, "(14초)" down to
    // "(0초)", rewritten as each second runs out.
    void showCountdown(int id, uint32_t durationMs) override;
    bool isExpired();
    int getCurrentId() const { return currentId_; }
    void notifyRelease();

    void setVisible(bool visible) override;
    // The popup closes itself once its time is up.
    void draw() override;
    // The popup has no button: Esc and clicks pass it by.
    bool onEvent(Vantrel::Event* event) override { return Vantrel::GUPanel::onEvent(event); }

    const Vantrel::GULabel* label() const { return label_; }
    bool hasTable() const { return loaded_; }

private:
    void present(const std::string& text, bool popup, uint32_t chatColour = CHAT_COLOUR, int id = -1);
    const NoticeRecord* record(int id) const;
    void showSecondsLeft();

    bool inGame_ = false;
    bool loaded_ = false;
    std::vector<NoticeRecord> infos_;
    Vantrel::GULabel* label_ = nullptr;
    int currentId_ = -1;
    uint32_t lastTick_ = 0;
    uint32_t startTime_ = 0;
    uint8_t keepOpen_ = 0;
    uint32_t duration_ = 0;
    // The counted notice's own text, and the seconds it last showed (-1: none counts).
    std::string countedText_;
    int secondsShown_ = -1;
};

class MessagePanel : public GamePanel {
public:
    static constexpr int WIDTH = 340;
    static constexpr int HEIGHT = 190;
    static constexpr int ID_OK = 0;
    static constexpr int ID_CANCEL = 1;
    static constexpr int ID_SINGLE = 2;
    // The NPC shop's sell question: its OK also closes the shop.
    static constexpr int DIALOG_SHOP_CLOSE = 103;

    MessagePanel() = default;
    // Centred on the screen, on `atlas` at (318, 647).
    explicit MessagePanel(Platform::GfxTexture* atlas);
    MessagePanel(Platform::GfxTexture* atlas, int x, int y);

    void createChildren() override;
    bool loadMsgInfo(const std::string& path);
    void show(int id);
    // Two lines of the caller's (the first left-aligned, the second centred) with one button; the
    // id of the dialog shown last stays.
    void showLines(const char* line1, const char* line2);
    // 0 one button, 1 two; other values change nothing.
    void setButtonMode(int mode);
    int getCurrentId() const { return currentId_; }

    Vantrel::GULabel* line1() const { return line1_; }
    Vantrel::GULabel* line2() const { return line2_; }
    Vantrel::GUButton* okButton() const { return okButton_; }
    Vantrel::GUButton* cancelButton() const { return cancelButton_; }
    Vantrel::GUButton* singleButton() const { return singleButton_; }

protected:
    bool onControl(int id) override;

private:
    Vantrel::GULabel* line1_ = nullptr;
    Vantrel::GULabel* line2_ = nullptr;
    Vantrel::GUButton* okButton_ = nullptr;
    Vantrel::GUButton* cancelButton_ = nullptr;
    Vantrel::GUButton* singleButton_ = nullptr;
    std::vector<DialogRecord> records_;
    int currentId_ = 0;
};
