#pragma once
// The player stall: StallKeeperPanel, an 8 x 8 grid of offered items with a unit price each and a
// small chat box for seller and buyers, in two roles told apart by its owner flag: the seller's own
// stall (set up from the inventory) and another player's stall being visited (opened from the pop-up
// menu on a player). It is a view: the 64 entries are filled by the stall replies, the cells an entry
// covers are the item rules' stall grid, every request goes through the item rules. The own stall
// can dock over the inventory. StallNameConfirmPanel asks for the stall's title (and whether to close
// it), StallPriceConfirmPanel for the count and unit price of an item placed on the own stall.
//
// Entry places are server bytes: an entry whose top-left cell lies off the 8 x 8 grid gets no model
// and no label (one log line).
#include <array>
#include <cstdint>
#include <string>

#include "imbrel/character/itemtooltip.h"
#include "imbrel/screen/itemgrid.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/windows/chatbox.h"
#include "imbrel/windows/companionwindow.h"

class Descriptor;
namespace Vantrel {
class GUButton;
class GUCanvas3D;
class GULabel;
class GUTextbox;
}  // namespace Vantrel

class StallKeeperPanel : public CompanionWindow, public StallPriceSource {
public:
    static constexpr int ENTRIES = 64, ROWS = 8, COLUMNS = 8;
    static constexpr int CELL_X = 7, CELL_Y = 168;
    static constexpr int CHAT_ROWS = 9;
    static constexpr int THUMB_X = 290, TRACK_Y = 497, TRACK_HEIGHT = 109, THUMB_HEIGHT = 9;
    static constexpr size_t CHAT_CUT = 43, CHAT_WHOLE = 46;
    static constexpr int CHAT_BOX_BYTES = 39;
    static constexpr uint32_t REVISIT_MS = 5000;
    // Control ids.
    static constexpr int ID_FIRST_CELL = 500, ID_TITLE = 564, ID_SCROLL_UP = 565, ID_SCROLL_DOWN = 566;
    static constexpr int ID_THUMB = 567, ID_FIRST_CHAT_ROW = 568, ID_CLOSE = 577, ID_CHAT_BOX = 578;
    static constexpr int ID_HELP = 579, ID_REVISIT = 580, ID_DOCK = 581, ID_UNDOCK = 582;
    static constexpr uint8_t CHAT_OWNER = 4, CHAT_VISITOR = 5;
    static constexpr uint32_t WHITE = 0xFFFFFFFFu, RED = 0xFFFF0000u;

    StallKeeperPanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void setOpen(bool open) override;

    // ---- What the stall replies, the inventory and the screen call ----
    void openAsVisitor();
    void close();
    void clearItems();
    void refreshItems();
    // The entry in the occupancy cell; an empty entry for a free cell (no entry has number 0).
    StallEntry getSlotItem(int cell) const;
    int getGridCell(int cell) const;
    void focusChat();
    void sendChat();
    void addChatLine(const std::string& text, uint32_t colour);
    void setTitle(const char* title);
    void setOwnerName(const char* name);
    void setOwner(bool owner) { owner_ = owner; }
    // The own stall opened: the dock button shows.
    void showOwnerControls();
    void hideTooltip();
    bool entryAt(int row, int column, int32_t& price, int32_t& count) const override;

    // ---- State ----
    StallEntry* entries() { return entries_.data(); }
    bool isOwner() const { return owner_; }
    bool isDocked() const { return docked_; }
    const std::string& title() const;
    const std::string& ownerName() const;
    const ChatBox& chat() const { return chat_; }
    bool hasCellModel(int cell) const { return cells_.hasModel(cell); }
    Vantrel::GULabel* countLabel(int cell) const { return cells_.label(cell); }
    Vantrel::GUTextbox* chatBox() const { return chatBox_; }
    Vantrel::GUButton* button(int id) const;
    const ItemGrid::FootprintMarks& footprint() const { return footprint_; }
    Descriptor* tooltip() const { return tooltip_; }
    static Vantrel::GUPoint cellPosition(int cell) {
        return {CELL_X + ItemGrid::CELL * (cell % COLUMNS), CELL_Y + ItemGrid::CELL * (cell / COLUMNS)};
    }
    // Cells the held item's footprint would cover at the cell: distinct entries (0 to 8), -1 off the grid.
    int fitTest(int cell) const;

protected:
    void onEscape() override;
    void onHover(int id) override;
    void followWindow() override;
    void drawModels() override;
    void slide() override;

private:
    bool onClick(const Vantrel::Event& event, bool taken);
    void askToClose();
    void withdraw(int cell);
    void placeHeld(int cell);
    void takeItem(int cell);
    void scrollBy(int delta);
    void placeThumb();

    std::array<StallEntry, ENTRIES> entries_{};
    CompanionCells cells_{ROWS, COLUMNS};
    ChatBox chat_{{CHAT_ROWS, CHAT_CUT, CHAT_WHOLE, TRACK_HEIGHT, THUMB_HEIGHT}};
    bool owner_ = false, docked_ = false;
    // The last revisit request; none yet.
    bool revisited_ = false;
    uint32_t revisitAt_ = 0;

    Vantrel::GULabel* title_ = nullptr;
    Vantrel::GULabel* ownerName_ = nullptr;
    Vantrel::GUButton* thumbButton_ = nullptr;
    Vantrel::GUButton* revisit_ = nullptr;
    Vantrel::GUButton* dock_ = nullptr;
    Vantrel::GUButton* undock_ = nullptr;
    Vantrel::GUTextbox* chatBox_ = nullptr;
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    Descriptor* tooltip_ = nullptr;
    ItemGrid::FootprintMarks footprint_;
    ItemGrid::OffGridLog offGrid_;
};

// The two small modal dialogs of the stall, 340 x 190, centred.
class StallDialog : public GamePanel {
public:
    static constexpr int WIDTH = 340, HEIGHT = 190;
    static constexpr int ID_OK = 0, ID_CANCEL = 1, ID_FIRST_BOX = 2;
    static constexpr int KEY_ENTER = 10, KEY_TAB = 9;

    StallDialog() = default;
    explicit StallDialog(Platform::GfxTexture* atlas);

protected:
    void addButtons();
    Vantrel::GULabel* message_ = nullptr;
};

class StallNameConfirmPanel : public StallDialog {
public:
    enum Mode : uint8_t { CLOSE = 0, OPEN = 1, CHANGE = 2 };
    static constexpr int TITLE_BYTES = 30;
    static constexpr int NOTICE_NO_TITLE = 136;

    using StallDialog::StallDialog;
    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    void open(Mode mode);
    void cancel();
    void submit();
    Mode mode() const { return mode_; }
    Vantrel::GUTextbox* titleBox() const { return box_; }
    const std::string& message() const;

protected:
    bool onControl(int id) override;
    void onEscape() override { cancel(); }

private:
    Vantrel::GULabel* caption_ = nullptr;
    Vantrel::GUComponent* frame_ = nullptr;
    Vantrel::GUTextbox* box_ = nullptr;
    Mode mode_ = CLOSE;
};

class StallPriceConfirmPanel : public StallDialog {
public:
    static constexpr int COUNT_DIGITS = 4, PRICE_DIGITS = 8;
    static constexpr int NOTICE_NO_COUNT = 137, NOTICE_NO_PRICE = 138;

    using StallDialog::StallDialog;
    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    // The 12-byte registration record: action 1, the held item's bag slot, the entry, row, column.
    void open(const uint8_t (&record)[12]);
    void cancel();
    void confirm();
    int32_t count() const { return count_; }
    int32_t price() const { return price_; }
    const std::string& total() const;
    Vantrel::GUTextbox* countBox() const { return countBox_; }
    Vantrel::GUTextbox* priceBox() const { return priceBox_; }

protected:
    bool onControl(int id) override;
    void onEscape() override { cancel(); }

private:
    void readTyped();
    void showTotal();

    Vantrel::GULabel* total_ = nullptr;
    Vantrel::GUTextbox* countBox_ = nullptr;
    Vantrel::GUTextbox* priceBox_ = nullptr;
    uint8_t record_[12] = {};
    int32_t count_ = 0, price_ = 0, heldCount_ = 0;
    bool stackable_ = false;
};

// The total of a stall price: "금 : g 은 : s 동 : c" (CP949) for count x unit price in copper, counted
// in 64 bits (9999 x 99,999,999 passes 32).
std::string stallTotalText(int64_t count, int64_t unitPrice);
