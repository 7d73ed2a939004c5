#pragma once
// The NPC shop: up to 60 goods of the current NPC's record on five tabs of 10 x 8 cells, each drawn
// as a 3D item model, a six-line chat box mirroring the chat while the shop is open (40 lines kept)
// and a prompt line. It docks to the left of the inventory. Taking a good and dropping it on the bag
// buys it (the inventory's); a bag item dropped here is sold. The quest results reuse the window in
// reward mode: the prompt counts the rewards still to choose, and buying skips the money check.
//
// A good flagged for several tabs has its own place on each: the place found on one tab is never
// drawn on another.
#include <array>
#include <cstdint>
#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/itemgrid.h"
#include "imbrel/windows/chatbox.h"
#include "imbrel/windows/companionwindow.h"

class Descriptor;
namespace Vantrel {
class GUButton;
class GUCanvas3D;
class GULabel;
}  // namespace Vantrel

class TradePanel : public CompanionWindow {
public:
    static constexpr int ENTRIES = 60, TABS = 5, ROWS = 10, COLUMNS = 8, CELLS = ROWS * COLUMNS;
    static constexpr int CELL_X = 7, CELL_Y = 140;
    static constexpr int CHAT_ROWS = 6;
    static constexpr int THUMB_X = 290, TRACK_Y = 553, TRACK_HEIGHT = 76, THUMB_HEIGHT = 9;
    static constexpr size_t CHAT_CUT = 39, CHAT_WHOLE = 42;
    // Control ids.
    static constexpr int ID_FIRST_TAB = 0, ID_SCROLL_UP = 5, ID_SCROLL_DOWN = 6, ID_THUMB = 7;
    static constexpr int ID_FIRST_CHAT_ROW = 8, ID_CLOSE = 14, ID_HELP = 15, ID_FIRST_CELL = 200;
    static constexpr int NOTICE_EQUIPMENT = 723;
    static constexpr uint8_t NO_PLACE = 255;
    // The goods' backgrounds are faint.
    static constexpr int BACKGROUND_ALPHA = 55;

    TradePanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void setOpen(bool open) override;

    // ---- What the NPC menu, the quest results, the notices and the item rules call ----
    // The current NPC's goods (the first n non-empty of its 60), the inventory and the shop opened,
    // the windows that would cover them closed. Nothing without an NPC record.
    void openShop();
    // `goods` entries from the NPC's record onto their tabs (tab 0 shown).
    void fillShop(const ItemSlot* goods, int count);
    void selectTab(int tab);
    void close();
    void closeNow() { close(); }
    // A good taken on the mouse is let go.
    void releaseHeldItem();
    // Reward mode: the prompt counts the rewards the quest window still waits for.
    void setRewardMode(bool reward, int pendingChoices);
    bool isRewardMode() const { return rewardMode_; }
    void addChatLine(const std::string& text, int mode, uint32_t colour);
    void hideTooltip();

    // ---- State ----
    ItemSlot* entries() { return entries_.data(); }
    int tab() const { return tab_; }
    bool hasTabZeroGoods() const { return tabZeroGoods_; }
    // The entry under a cell of the shown tab, -1 for a free cell.
    int entryAt(int cell) const;
    int32_t shopItemId(int entry) const;
    // The place an entry has on a tab (row, column), or false when it is not there.
    bool placeOn(int entry, int tab, int& row, int& column) const;
    bool hasCellModel(int cell) const { return cells_.hasModel(cell); }
    const ChatBox& chat() const { return chat_; }
    const std::string& prompt() const;
    Vantrel::GUButton* tabButton(int tab) const { return tab >= 0 && tab < TABS ? tabs_[tab] : nullptr; }
    Vantrel::GUButton* thumbButton() const { return thumbButton_; }
    Descriptor* tooltip() const { return tooltip_; }
    static Vantrel::GUPoint cellPosition(int cell) {
        return {CELL_X + ItemGrid::CELL * (cell % COLUMNS), CELL_Y + ItemGrid::CELL * (cell / COLUMNS)};
    }

protected:
    void onEscape() override;
    bool onControl(int id) override;
    void onHover(int id) override;
    void followWindow() override;
    void drawModels() override;

private:
    bool onButtonUp(int id);
    void dropOnShop();
    void takeGood(int cell);
    void refreshPage();
    void scrollBy(int delta);
    void dragThumb(int mouseY);
    void placeThumb();

    std::array<ItemSlot, ENTRIES> entries_{};
    // Each entry's place per tab (row, column), NO_PLACE where it is not on that tab.
    std::array<std::array<std::array<uint8_t, 2>, TABS>, ENTRIES> places_{};
    CompanionCells cells_{ROWS, COLUMNS, BACKGROUND_ALPHA};
    int tab_ = 0;
    bool tabZeroGoods_ = false;
    bool rewardMode_ = false;
    ChatBox chat_{{CHAT_ROWS, CHAT_CUT, CHAT_WHOLE, TRACK_HEIGHT, THUMB_HEIGHT}};

    std::array<Vantrel::GUButton*, TABS> tabs_{};
    Vantrel::GUButton* thumbButton_ = nullptr;
    Vantrel::GULabel* prompt_ = nullptr;
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    Descriptor* tooltip_ = nullptr;
    ItemGrid::OffGridLog offGrid_;
};
