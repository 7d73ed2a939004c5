#pragma once
// The small dialog for an amount: how many items to buy from the NPC shop or a player's stall, or how
// much money (in gold, silver or copper) to drop or to offer in a player trade. It shows the amount
// (four characters), its price split into gold, silver and copper, and on OK makes one request of the
// item rules. 1 gold = 1,000 silver = 1,000,000 copper.
#include <cstdint>

#include "imbrel/screen/gamepanel.h"
#include "vantrel/gui/vgucontrols.h"

namespace Vantrel {
class GUTextbox;
}

// What the dialog asks of the item rules and of the windows around it. The defaults reach the item
// layer (its grids and the lists the shop and stall windows keep there), the player's money, the
// social rules' selected player and the in-game screen's inventory and Enter guard.
class QuantityLinks {
public:
    virtual ~QuantityLinks() = default;

    virtual bool inventoryVisible() const;
    // The player-trade window is shown / either side has accepted.
    virtual bool tradeShown() const;
    virtual bool tradeAccepted() const;
    // The shop: the item of the entry under a cell of the current tab (-1 for a free cell), and the
    // entry itself; whether it hands out quest rewards.
    virtual int32_t shopItemAt(int cell) const;
    virtual int shopEntryAt(int cell) const;
    virtual bool shopRewardMode() const;
    // The stall: the entry under a cell (false for a free cell) and the cell's grid value.
    virtual bool stallEntryAt(int cell, int32_t& itemId, int32_t& count, int32_t& price) const;
    virtual int stallGridCell(int cell) const;
    virtual int32_t money() const;
    virtual bool itemKnown(int32_t itemId) const;
    virtual int32_t itemPrice(int32_t itemId) const;
    // A stack of the item that takes `amount`, else a free place; false when the bag has neither.
    virtual bool findBagPlace(int32_t itemId, int32_t amount, int& slot, int& row, int& column) const;
    virtual int32_t currentNpcId() const;
    virtual int32_t selectedPlayerId() const;
    virtual void requestBuy(int32_t npcId, int entry, int slot, int row, int column, int32_t count);
    virtual void requestStallBuy(int32_t sellerId, int entry, int slot, int row, int column, int32_t count);
    virtual void requestDropMoney(int32_t copper);
    virtual void requestTradeMoney(int32_t copper);
    // The in-game screen's Enter guard: the Enter that confirmed does not open the chat line too.
    virtual void setEnterGuard(uint32_t now);
    virtual uint32_t now() const;

    static QuantityLinks& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(QuantityLinks* links);
};

class StackCountPanel : public GamePanel {
public:
    static constexpr int WIDTH = 340;
    static constexpr int HEIGHT = 190;
    static constexpr int ID_OK = 0;
    static constexpr int ID_CANCEL = 1;
    static constexpr int ID_AMOUNT = 2;
    static constexpr uint8_t SOURCE_SHOP = 2;
    static constexpr uint8_t SOURCE_STALL = 10;
    static constexpr int UNIT_GOLD = 0, UNIT_SILVER = 1, UNIT_COPPER = 2;
    static constexpr int SHOP_MAXIMUM = 20;
    static constexpr int NOTICE_NO_BAG_PLACE = 601;
    static constexpr int NOTICE_TRADE_ACCEPTED = 707;
    static constexpr int AMOUNT_LENGTH = 4;

    StackCountPanel() = default;
    // Centred on `atlas` (UI texture 2) at (318, 647), modal.
    explicit StackCountPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    void openCount(uint8_t source, int slot);
    void openMoney(int unit);
    // gold x 1,000,000 + silver x 1,000 + copper.
    int64_t getTotal() const;
    void updateDisplay();
    // Hidden when shown, its amount box losing the focus (a stall that closed under it).
    void hide();

    int maximum() const { return maximum_; }
    int amount() const { return amount_; }
    int64_t unitPrice() const { return unitPrice_; }
    int gold() const { return gold_; }
    int silver() const { return silver_; }
    int copper() const { return copper_; }
    const char* amountText() const { return amountText_; }
    bool moneyMode() const { return moneyMode_ != 0; }
    Vantrel::GUTextbox* amountBox() const { return amountBox_; }
    Vantrel::GULabel* moneyLabel() const { return moneyLabel_; }
    Vantrel::GULabel* promptLabel() const { return promptLabel_; }
    Vantrel::GULabel* captionLabel() const { return captionLabel_; }

private:
    bool confirm();
    bool confirmCount();
    void close();
    // The amount as typed: 1 for nothing, zero, a sign or letters; the maximum for more. Typed over
    // the amount the dialog wrote, the keys replace it.
    void takeTypedAmount();
    void setTexts(const char* caption, const char* prompt);

    Vantrel::GUTextbox* amountBox_ = nullptr;
    Vantrel::GUButton* okButton_ = nullptr;
    Vantrel::GUButton* cancelButton_ = nullptr;
    Vantrel::GULabel* promptLabel_ = nullptr;
    Vantrel::GULabel* moneyLabel_ = nullptr;
    Vantrel::GULabel* captionLabel_ = nullptr;
    int maximum_ = 0;
    int amount_ = 0;
    // A stall price of 200,000,000 copper times 20 passes the 32-bit range.
    int64_t unitPrice_ = 0;
    int gold_ = 0, silver_ = 0, copper_ = 0;
    int slot_ = 0;
    char amountText_[AMOUNT_LENGTH + 1] = {};
    uint8_t moneyMode_ = 0;
    uint8_t source_ = 0;
    // The box shows the amount the dialog wrote itself (on opening, or 1 for an entry left without a
    // number), not one the player typed: the next key typed replaces it.
    bool presetShown_ = false;
};
