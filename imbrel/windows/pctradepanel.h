#pragma once
// The trade between the local player and another: the partner's offer at the top and the own offer
// at the bottom (5 x 8 cells each), the money each side puts in, the own accept button and the
// partner's accept mark, both names. Items are dropped on the own cells from the bag; nothing is taken
// back out. The trade is opened, filled, accepted, completed and cancelled by the server's replies,
// which call this window; the window only sends requests through the item rules. It docks to the left
// of the inventory.
//
// Offer places are server bytes: an entry whose top-left cell lies off its 5 x 8 grid gets no model
// and no label (one log line).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "imbrel/screen/itemgrid.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/windows/companionwindow.h"

class Descriptor;
namespace Vantrel {
class GUButton;
class GUCanvas3D;
class GULabel;
class GUTextbox;
}  // namespace Vantrel

// The own money typed into the three boxes, in copper: digits only, at most four each, gold counted
// in millions. Empty when a box holds anything but digits or the sum passes 2,147,483,647 (what one
// 32-bit request can carry).
std::optional<int32_t> tradeMoneyFromBoxes(const std::string& gold, const std::string& silver,
                                           const std::string& copper);

class PcTradePanel : public CompanionWindow {
public:
    static constexpr int ENTRIES = 40, ROWS = 5, COLUMNS = 8;
    static constexpr int OWN = ItemServices::TRADE_OWN, PARTNER = ItemServices::TRADE_PARTNER;
    static constexpr int CELL_X = 7, OWN_Y = 418, PARTNER_Y = 135;
    // Control ids.
    static constexpr int ID_FIRST_OWN = 1000, ID_FIRST_PARTNER = 1050;
    static constexpr int ID_ACCEPT = 830, ID_CANCEL = 831, ID_PARTNER_ACCEPT = 832;
    static constexpr int ID_FIRST_MONEY_BUTTON = 834, ID_FIRST_MONEY_BOX = 840, ID_FIRST_PARTNER_MONEY = 843;
    static constexpr int MONEY_DIGITS = 4;
    static constexpr int NOTICE_ACCEPTED = 707, NOTICE_NO_ROOM = 718, NOTICE_EQUIPMENT = 723;
    static constexpr int NOTICE_MONEY_SENT = 724, NOTICE_NO_MONEY = 600;
    static constexpr int KEY_ENTER = 10;

    PcTradePanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    // ---- What the trade replies call ----
    void clearItems();
    void resetTrade();
    void refreshItems();
    void setNames(const char* partner, const char* own);
    // A side's money in copper, shown split into gold, silver and copper.
    void setMoney(int side, int32_t copper);
    void setMoneySent(bool sent) { moneySent_ = sent; }
    void setAccepted(int side, bool accepted);
    void hideTooltip();

    // ---- State ----
    TradeOffer* offers(int side) { return side == OWN ? own_.data() : partner_.data(); }
    bool accepted(int side) const { return side == OWN ? ownAccepted_ : partnerAccepted_; }
    bool anyAccepted() const { return ownAccepted_ || partnerAccepted_; }
    bool moneySent() const { return moneySent_; }
    int32_t money(int side, int unit) const { return money_[side][unit]; }
    int countOfferedItems() const;
    int countPartnerItems() const;
    bool hasCellModel(int side, int cell) const { return cells_[side].hasModel(cell); }
    Vantrel::GUTextbox* moneyBox(int unit) const { return unit >= 0 && unit < 3 ? boxes_[unit] : nullptr; }
    Vantrel::GULabel* partnerMoneyLabel(int unit) const {
        return unit >= 0 && unit < 3 ? partnerMoney_[unit] : nullptr;
    }
    Vantrel::GULabel* nameLabel(int side) const { return names_[side]; }
    Vantrel::GUButton* acceptButton(int side) const { return accept_[side]; }
    const ItemGrid::FootprintMarks& footprint() const { return footprint_; }
    static Vantrel::GUPoint cellPosition(int side, int cell) {
        return {CELL_X + ItemGrid::CELL * (cell % COLUMNS),
                (side == OWN ? OWN_Y : PARTNER_Y) + ItemGrid::CELL * (cell / COLUMNS)};
    }

protected:
    void onEscape() override;
    void onHover(int id) override;
    void followWindow() override;
    void drawModels() override;

private:
    bool onClick(const Vantrel::Event& event, bool taken);
    bool onKey(int code);
    void putHeldItem(int cell);
    void acceptTrade();
    void openMoneyEntry(int unit);
    void readMoneyBoxes();
    void updateMoneyLabels();
    void clearCells();
    int occupantsUnderHeld(int cell) const;

    std::array<TradeOffer, ENTRIES> own_{};
    std::array<TradeOffer, ENTRIES> partner_{};
    int32_t money_[2][3] = {};
    bool ownAccepted_ = false, partnerAccepted_ = false, moneySent_ = false;
    // By side, as OWN and PARTNER count.
    std::array<CompanionCells, 2> cells_{CompanionCells{ROWS, COLUMNS}, CompanionCells{ROWS, COLUMNS}};
    std::array<Vantrel::GUTextbox*, 3> boxes_{};
    std::array<Vantrel::GULabel*, 3> partnerMoney_{};
    std::array<Vantrel::GULabel*, 2> names_{};
    std::array<Vantrel::GUButton*, 2> accept_{};
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    Descriptor* tooltip_ = nullptr;
    ItemGrid::FootprintMarks footprint_;
    ItemGrid::OffGridLog offGrid_;
};
