#pragma once
// What an NPC says and what a teacher asks: the conversation (TalkPanel: six lines of a dialogue
// record, paged through the NPC's five dialogue ids), the job and faction choice (JoinPanel) with its
// confirmation (JobJoinConfirmPanel), which checks the join rules, sends the join request and shows
// the teacher's letter (ConfirmPanel). All are centred modal windows built once by the in-game
// screen; they read the current NPC from the item rules and reach one another through the screen.
//
// Dialogue lines are the table's 64-byte texts, which need not end with a NUL: they are read through
// NpcScript::line, never past their width.
#include <array>
#include <cstdint>
#include <string>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
class GULabel;
}  // namespace Vantrel
class NpcScript;

class TalkPanel : public GamePanel {
public:
    static constexpr int WIDTH = 442, HEIGHT = 280;
    static constexpr int LINES = 6, LAST_PAGE = 4;
    static constexpr int ID_BACK = 0, ID_END = 1, ID_PREVIOUS = 2, ID_NEXT = 3, ID_CLOSE = 4;

    // Centred on `atlas` (UI texture 9) at (0, 0), modal; it acts on the left button's release.
    explicit TalkPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    void clearLines();
    // Page 0 of the current NPC with the title and the buttons of its kind; nothing changes when the
    // NPC record or its page-0 record is missing.
    void open();
    // -1 the page before, +1 the page after; a missing record on the way leaves the page where it is.
    void showPage(int step);
    // The NPC's menu again (kinds 5, 9 and 0-4; no menu for other kinds), the conversation hidden.
    void backToMenu();

    int page() const { return page_; }
    const std::string& line(int i) const;
    const std::string& title() const;
    // The answer buttons (end, back to the menu) and the close button; null without a UI table.
    Vantrel::GUButton* leftButton() const { return leftButton_; }
    Vantrel::GUButton* rightButton() const { return rightButton_; }
    Vantrel::GUButton* closeButton() const { return closeButton_; }

protected:
    bool onControl(int id) override;
    void onEscape() override { backToMenu(); }

private:
    void fillLines(const NpcScript& script);
    // The current NPC's dialogue record of a page; null when the NPC or the record is missing.
    static const NpcScript* pageScript(int page);

    Vantrel::GUButton* leftButton_ = nullptr;
    Vantrel::GUButton* rightButton_ = nullptr;
    Vantrel::GUButton* closeButton_ = nullptr;
    Vantrel::GULabel* title_ = nullptr;
    std::array<Vantrel::GULabel*, LINES> lines_{};
    int page_ = 0;
};

// The teacher's letter, "스승의 편지", shown after a join.
class ConfirmPanel : public GamePanel {
public:
    static constexpr int WIDTH = 442, HEIGHT = 280;
    static constexpr int LINES = 8;
    // The close button lies below the window's lower edge (y 296); children take clicks on their own
    // rectangles, and the letter is modal, so it still takes them.
    static constexpr int ID_CLOSE = 430;
    // letterKind(): none, a plain letter, a job teacher's at level 12 or more, a faction teacher's at
    // level 36 or more.
    enum LetterKind : int32_t { NONE = 0, PLAIN = 1, JOB = 2, FACTION = 3 };
    static constexpr int DIALOG_AFTER_JOB_LETTER = 102;

    // Centred on `atlas` (UI texture 9) at (0, 0), modal.
    explicit ConfirmPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    void clearLines();
    // The letter for the current NPC from dialogue record 2, by the NPC's kind.
    void fillLetter();
    // The join confirmation shows the letter with the flag set; closing clears it.
    void setShown(bool shown) { shown_ = shown ? 1 : 0; }
    bool shown() const { return shown_ != 0; }
    int32_t letterKind() const { return letterKind_; }

    const std::string& line(int i) const;
    const std::string& title() const;

protected:
    bool onControl(int id) override;
    void onEscape() override { close(); }

private:
    // Hides the letter; a job teacher's letter at level 12 or more then opens the inventory and
    // dialog 102, once.
    void close();

    Vantrel::GULabel* title_ = nullptr;
    std::array<Vantrel::GULabel*, LINES> lines_{};
    uint8_t shown_ = 0;
    int32_t letterKind_ = NONE;
};

// The teacher's explanation with "choose" and "back".
class JoinPanel : public GamePanel {
public:
    static constexpr int WIDTH = 442, HEIGHT = 280;
    static constexpr int LINES = 6;
    static constexpr int ID_BACK = 0, ID_CHOOSE = 1;

    // Centred on `atlas` (UI texture 9) at (0, 0), modal.
    explicit JoinPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    void clearLines();
    // The text of dialogue record 2 and its title; nothing changes when the record is missing.
    void open();

    const std::string& line(int i) const;
    const std::string& title() const;

protected:
    bool onControl(int id) override;
    void onEscape() override { back(); }

private:
    // A job teacher's menu comes back (kinds 1-4; a faction teacher's does not); this window hides.
    void back();

    Vantrel::GULabel* title_ = nullptr;
    std::array<Vantrel::GULabel*, LINES> lines_{};
};

// "Do you really take the chosen job (faction)?"; yes sends the join request.
class JobJoinConfirmPanel : public GamePanel {
public:
    static constexpr int WIDTH = 340, HEIGHT = 190;
    static constexpr int ID_YES = 0, ID_NO = 1;
    static constexpr int NOTICE_LEVEL_TOO_LOW = 502;
    // The join request (2/28): request kind at 0, value at 4, the teacher's actor id at 8.
    static constexpr size_t REQUEST_SIZE = 12;
    static constexpr uint8_t REQUEST_JOB = 0, REQUEST_FACTION = 1;

    // Centred on `atlas` (UI texture 2) at (318, 647), modal.
    explicit JobJoinConfirmPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    // The question, centred (CP949).
    void setQuestion(const std::string& text);
    const std::string& question() const;

    // The request for a teacher of function kind `kind` with actor id `actorId`: kind 6 joins
    // faction 1, kind 7 faction 2, any other kind is the job of that number.
    static std::array<uint8_t, REQUEST_SIZE> joinRequest(uint8_t kind, int32_t actorId);

protected:
    bool onControl(int id) override;

private:
    // Checks the join rules for the current NPC, sends the request, shows the letter.
    void join();

    Vantrel::GULabel* question_ = nullptr;
};
