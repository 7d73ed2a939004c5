#pragma once
// The quest windows around an NPC and the journal: the NPC's quest list (NpcQuestPanel) with its
// window of unmet requirements (NpcQuestMsgPanel), the quest dialogue (NpcQuestTalkPanel: an offer,
// a held quest's text, a step's talk), the give-up question (QuestGiveUpPanel), the small
// confirmation no part of the game opens (QuestConfirmPanel) and the result of a step or a quest
// (QuestResultPanel). All are centred windows built once by the in-game screen; they read the
// current NPC from the item rules and the player's quests from the player's data.
//
// Requests leave as kinds 2 (accept), 3 (a step's event) and 4 (give up) of the NPC request. The
// server answers them with a quest-state update, which ends no waiting request: they never take the
// one-request flag, and pressing accept or give-up again sends again.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
class GULabel;
}  // namespace Vantrel
class NpcScript;
class QuestData;

namespace QuestRequests {
constexpr uint8_t ACCEPT = 2, STEP = 3, GIVE_UP = 4;
constexpr size_t SIZE = 12;
// Kind at 0, the value at 4, the current NPC's actor id at 8 (-1 when none).
std::array<uint8_t, SIZE> record(uint8_t kind, int32_t value, int32_t npcActorId);
// The record for the current NPC, sent without the pending flag.
void send(uint8_t kind, int32_t value);
}  // namespace QuestRequests

class NpcQuestPanel : public GamePanel {
public:
    static constexpr int WIDTH = 442, HEIGHT = 280;
    static constexpr int ENTRIES = 15, ROWS = 8, NPC_QUESTS = 8;
    static constexpr int ID_THUMB = 8, ID_UP = 9, ID_DOWN = 10, ID_HEADER = 11, ID_CLOSE = 12;
    static constexpr int THUMB_X = 418, THUMB_TOP = 70, THUMB_BOTTOM = 232, THUMB_RANGE = 162;

    struct Entry {
        int32_t questId = 0;
        uint8_t slot = 0;
        std::string title;
        uint8_t takeable = 0;
        uint8_t category = 0;
    };

    // Centred on `atlas` (UI texture 9) at (0, 0), modal; it acts on the left button's press.
    explicit NpcQuestPanel(Platform::GfxTexture* atlas);
    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    static bool canTakeQuest(int32_t questId);
    // Fills and shows the list of the current NPC; false only when its NPC record is missing.
    bool fillForNpc();
    void addEntry(uint8_t slot, int32_t questId);
    void layoutThumb();

    int entryCount() const { return entryCount_; }
    const Entry& entry(int i) const { return entries_[static_cast<size_t>(i)]; }
    int32_t rowQuest(int r) const { return rows_[static_cast<size_t>(r)].questId; }
    const std::string& rowCaption(int r) const;
    const std::string& rowStatus(int r) const;
    const std::string& rowCategory(int r) const;
    int firstRow() const { return firstRow_; }
    int thumbOffset() const { return thumbOffset_; }

protected:
    bool onControl(int id) override;

private:
    struct Row {
        Vantrel::GUButton* button = nullptr;
        Vantrel::GULabel* category = nullptr;
        Vantrel::GULabel* status = nullptr;
        int32_t questId = 0;
        uint8_t slot = 0;
    };
    void clearEntries();
    void scroll(int by);
    // The rows from the entries and the first row, written when either changes rather than each frame.
    void writeRows();

    std::array<Entry, ENTRIES> entries_{};
    int entryCount_ = 0;
    std::array<Row, ROWS> rows_{};
    int firstRow_ = 0;
    int thumbOffset_ = 0;
    Vantrel::GUButton* thumb_ = nullptr;
};

class NpcQuestMsgPanel : public GamePanel {
public:
    static constexpr int WIDTH = 442, HEIGHT = 280;
    static constexpr int LINES = 5, ID_CLOSE = 50;
    static constexpr uint32_t RED = 0xFFFF0000u;

    explicit NpcQuestMsgPanel(Platform::GfxTexture* atlas);
    void createChildren() override;
    // The unmet requirements of the quest in red, then the window shows; nothing for a missing quest.
    void showRequirements(int32_t questId);
    const std::string& line(int i) const;

protected:
    bool onControl(int id) override;

private:
    std::array<Vantrel::GULabel*, LINES> lines_{};
};

class NpcQuestTalkPanel : public GamePanel {
public:
    static constexpr int WIDTH = 442, HEIGHT = 280;
    static constexpr int LINES = 6;
    static constexpr int ID_REFUSE = 0, ID_ACCEPT = 1, ID_PREVIOUS = 2, ID_NEXT = 3, ID_CLOSE = 4;
    enum Mode : uint8_t { JOURNAL = 0, OFFER = 1, STEP_OPEN = 2, STEP_MET = 3 };
    static constexpr int NOTICE_ALREADY_HELD = 145, NOTICE_SAME_CATEGORY = 144;
    static constexpr int STEP_MET_DIALOGUE = 3, STEP_OPEN_DIALOGUE = 4;

    explicit NpcQuestTalkPanel(Platform::GfxTexture* atlas);
    void createChildren() override;

    // An offer from the list (mode 1, answer buttons) or a held quest's text (mode 0, close only).
    void openOffer(uint8_t mode, bool messageOnly, uint8_t slot, int32_t questId);
    // A step's talk: the NPC's dialogue record `dialogueIndex`; close only.
    void openStep(uint8_t mode, int32_t questId, int32_t npcTableId, uint8_t slot, int dialogueIndex);
    bool canAccept() const;
    void closeDialogue();

    uint8_t mode() const { return mode_; }
    uint8_t slot() const { return slot_; }
    int32_t questId() const { return questId_; }
    const std::string& line(int i) const;

protected:
    bool onControl(int id) override;
    void onEscape() override { closeDialogue(); }

private:
    void fillLines(const NpcScript* script);
    void showButtons(bool messageOnly);

    int page_ = 0;
    int32_t questId_ = 0;
    uint8_t slot_ = 0;
    uint8_t mode_ = JOURNAL;
    Vantrel::GUButton* accept_ = nullptr;
    Vantrel::GUButton* refuse_ = nullptr;
    Vantrel::GUButton* previous_ = nullptr;
    Vantrel::GUButton* next_ = nullptr;
    Vantrel::GUButton* close_ = nullptr;
    Vantrel::GULabel* title_ = nullptr;
    std::array<Vantrel::GULabel*, LINES> lines_{};
};

class QuestGiveUpPanel : public GamePanel {
public:
    static constexpr int WIDTH = 340, HEIGHT = 190;
    static constexpr int ID_NO = 0, ID_YES = 1;
    static constexpr int NOTICE_MAY_NOT_GIVE_UP = 409;

    explicit QuestGiveUpPanel(Platform::GfxTexture* atlas);
    void createChildren() override;
    void open(uint8_t slot, int32_t questId);
    uint8_t slot() const { return slot_; }
    int32_t questId() const { return questId_; }

protected:
    bool onControl(int id) override;

private:
    int32_t questId_ = 0;
    uint8_t slot_ = 0;
    Vantrel::GULabel* title_ = nullptr;
    Vantrel::GULabel* question_ = nullptr;
};

class QuestConfirmPanel : public GamePanel {
public:
    static constexpr int WIDTH = 340, HEIGHT = 190;
    static constexpr int ID_INERT = 0, ID_CLOSE = 1;

    explicit QuestConfirmPanel(Platform::GfxTexture* atlas);
    void createChildren() override;

protected:
    bool onControl(int id) override;
};

class QuestResultPanel : public GamePanel {
public:
    static constexpr int WIDTH = 442, HEIGHT = 280;
    static constexpr int LINES = 6, ID_CLOSE = 0;
    static constexpr uint32_t GREEN = 0xFF00FF00u;
    enum Mode : uint8_t { STEP = 0, QUEST = 1 };

    explicit QuestResultPanel(Platform::GfxTexture* atlas);
    void createChildren() override;
    // The title and the gains of step record `step` of the quest; shows only when a gain was written.
    void show(uint8_t mode, const QuestData& quest, int step);
    void clearLines();
    const std::string& title() const;
    const std::string& line(int i) const;

protected:
    bool onControl(int id) override;

private:
    Vantrel::GULabel* title_ = nullptr;
    std::array<Vantrel::GULabel*, LINES> lines_{};
};

namespace QuestTexts {
// The gains of a step record as the result window and the chat log write them (CP949): experience,
// fame (its integer part), money, each only when non-zero.
std::vector<std::string> gainLines(const QuestData& quest, int step);
}  // namespace QuestTexts
