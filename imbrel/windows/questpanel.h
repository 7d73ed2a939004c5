#pragma once
// The quest journal (QuestPanel): a side window with three lists in three tabs (the held quests
// with their progress, the last six completed, the karma quests of the stages reached) over a text
// area with the selected quest's description and current step. It also carries what the server's
// quest-state updates do to the player's quests (questupdates.cpp): the new values, the chat lines,
// the warps, the result window, the lists and the quest item window; and the two checks made at an
// NPC: whether it serves a step of a held quest (before any NPC menu) and whether its shop is to be
// used for choosing quest reward goods.
//
// The held list packs its rows (an empty slot leaves no gap) and each row keeps the slot it shows:
// the give-up and dialogue buttons and the selections follow the row's own quest.
#include <array>
#include <cstdint>
#include <string>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/session/questrules.h"

namespace Vantrel {
class GUButton;
class GULabel;
class GUPanel;
}  // namespace Vantrel
class QuestData;

// The NPC shop window's reward-choice side as the journal uses it (questwindowlinks.cpp). Before the
// in-game screen is built there is no shop: never shown, never in reward mode, nothing opens.
namespace QuestShop {
// Open and shown.
bool shown();
bool rewardMode();
// The current NPC's shop opens (when not shown) and asks for `pendingChoices` reward items.
void openForRewards(int pendingChoices);
void close();
}  // namespace QuestShop

class QuestPanel : public SideWindow {
public:
    static constexpr int HELD_ROWS = 6, COMPLETED_ROWS = 6, KARMA_ROWS = 10;
    static constexpr int DETAIL_LINES = 40, SHOWN_LINES = 15, LAST_FIRST_LINE = 25;
    static constexpr int THUMB_RANGE = 239;
    enum List : uint8_t { HELD = 0, COMPLETED = 1, KARMA = 2, NONE = 3 };
    static constexpr int ID_TAB = 0;
    static constexpr int ID_HELD_TITLE = 3, ID_COMPLETED_TITLE = 21, ID_KARMA_TITLE = 39;
    static constexpr int ID_FIRST_LINE = 69, ID_GIVE_UP = 84, ID_ITEMS = 85, ID_DIALOGUE = 86;
    static constexpr int ID_THUMB = 87, ID_SCROLL_DOWN = 88, ID_SCROLL_UP = 89, ID_CLOSE = 90, ID_HELP = 91;
    static constexpr uint32_t HEADING = 0xFF00FFFFu, TEXT = 0xFFFFFFFFu;
    static constexpr uint32_t GAIN = 0xFFFF6600u, LOSS = 0xFFFF0000u, COUNTER = 0xFF00FF00u;
    static constexpr int CHAT_CHANNEL = 9, QUEST_STATE_ICON = 2;

    struct DetailLine {
        std::string text;
        uint32_t colour = 0;
        uint8_t flag = 0;
    };

    QuestPanel();
    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    // Fills the three lists and selects the first list with a row to show.
    void refresh();
    void fillHeldList();
    void fillCompletedList();
    void fillKarmaList();
    void selectTab(int tab);
    bool showDetails(int list, int row);
    void addDetailLine(const std::string& text, uint32_t colour, uint8_t flag);
    void showProgress();
    void showCounterLines(int32_t questId);
    void layoutDetailThumb();

    // ---- Quest-state updates and the NPC checks (questupdates.cpp) ----
    void onQuestUpdate(const uint8_t (&record)[QuestRules::UPDATE_SIZE]);
    void applyStateRecord(const QuestRules::Update& update);
    void applyProgress(const QuestRules::Update& update, const QuestData& quest);
    void reportGiveUpLosses(const QuestData& quest);
    void reportStepGains(const QuestData& quest, int step);
    void rebuildQuestItems();
    bool tryNpcQuestStep();
    bool checkSaleStep();
    int getPendingChoiceCount() const { return pendingChoices_; }
    void reportLostQuests();

    // What the window shows, for the state report and the tests.
    int32_t rowQuest(int list, int row) const;
    int rowSlot(int row) const;
    const std::string& rowState(int list, int row) const;
    const std::string& rowTitle(int list, int row) const;
    int selection(int list) const { return selection_[static_cast<size_t>(list)]; }
    int currentTab() const { return currentTab_; }
    int detailCount() const { return detailCount_; }
    const DetailLine& detailLine(int i) const { return detailLines_[static_cast<size_t>(i)]; }
    int firstLine() const { return firstLine_; }
    const std::string& itemLine() const;
    const std::string& mobLine() const;
    bool listShown(int list) const;
    bool highlightShown(int list) const;
    // The caption a detail line button shows.
    const std::string& shownLine(int i) const;
    // The held row showing that slot, -1 when none.
    int rowOfSlot(int slot) const;

protected:
    bool onControl(int id) override;

private:
    struct Row {
        Vantrel::GUButton* category = nullptr;
        Vantrel::GUButton* title = nullptr;
        Vantrel::GUButton* state = nullptr;
        Vantrel::GULabel* categoryLabel = nullptr;
        Vantrel::GULabel* titleLabel = nullptr;
        Vantrel::GULabel* stateLabel = nullptr;
        int32_t questId = 0;
        int slot = -1;
    };
    Row* row(int list, int r);
    const Row* row(int list, int r) const;
    void setRow(Row& r, const QuestData& quest, const std::string& state);
    void clearRow(Row& r);
    void clearDetailLines();
    void moveHighlight(int list, int row);
    void dragThumb(int y);
    // The line buttons from the detail lines and the first line, written when either changes rather
    // than each frame.
    void writeShownLines();
    // The description lines of a quest's dialogue record; false when it is missing.
    bool addDialogueLines(int32_t dialogueId);
    const QuestData* karmaQuest(int stage) const;
    void writeProgressLines(const QuestRules::Update& update, const QuestData& quest,
                            const std::array<uint8_t, QuestRules::MAX_VALUES>& old, int step);

    std::array<Vantrel::GUPanel*, 3> lists_{};
    std::array<Row, HELD_ROWS> heldRows_{};
    std::array<Row, COMPLETED_ROWS> completedRows_{};
    std::array<Row, KARMA_ROWS> karmaRows_{};
    std::array<Vantrel::GUComponent*, 3> highlights_{};
    std::array<Vantrel::GUButton*, 3> tabs_{};
    std::array<int, 3> selection_{};
    uint8_t currentTab_ = HELD;
    std::array<DetailLine, DETAIL_LINES> detailLines_{};
    int detailCount_ = 0;
    int firstLine_ = 0;
    int thumbOffset_ = 0;
    Vantrel::GUPanel* detail_ = nullptr;
    std::array<Vantrel::GUButton*, SHOWN_LINES> lineButtons_{};
    Vantrel::GUButton* dialogueButton_ = nullptr;
    Vantrel::GUButton* thumb_ = nullptr;
    Vantrel::GULabel* itemLine_ = nullptr;
    Vantrel::GULabel* mobLine_ = nullptr;
    int pendingChoices_ = 0;
};
