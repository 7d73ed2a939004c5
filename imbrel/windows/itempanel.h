#pragma once
// The inventory: three bag pages of 5 x 8 cells over the player's 120 bag slots, the 14 equipment
// parts (parts 7/8, 3/4 and 2/11 share a cell each, switched by tabs), the money in gold, silver and
// copper, a 3D preview of the player, and the item held on the mouse drawn at the cursor with its
// footprint over the bag. A side window sliding in from the right edge.
//
// It decides nothing about items: clicks become calls on the item rules (ItemActionManager), which
// check, send and, when the server answers, call back here to redraw cells, parts, the held item and
// the preview (itempanelactions.cpp holds the mouse work on cells, parts and the preview area).
//
// Bag places are server bytes: a slot whose top-left cell lies off its page gets no model and no
// label (one log line), and a count label whose cell lies past the page is not shown.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/ingametable.h"
#include "imbrel/screen/itemgrid.h"

class Actor;
class Descriptor;
class ItemActionManager;
class ItemData;
class ItemModel;
struct ItemSlot;
namespace Vantrel {
class GUButton;
class GUCanvas3D;
class GULabel;
}  // namespace Vantrel

class ItemPanel : public SideWindow {
public:
    static constexpr int CELLS = 40, COLUMNS = 8, PAGE_ROWS = 5, PAGES = 3, PARTS = 14;
    static constexpr int CELL_X = 6, CELL_Y = 418;
    // Control ids.
    static constexpr int ID_FIRST_PART = 50, ID_GOLD = 65, ID_SILVER = 66, ID_COPPER = 67, ID_CLOSE = 68;
    static constexpr int ID_TAB_7 = 69, ID_TAB_8 = 70, ID_TAB_3 = 71, ID_TAB_4 = 72, ID_TAB_2 = 73,
                         ID_TAB_11 = 74;
    static constexpr int ID_FIRST_PAGE = 75, ID_DESTROY = 78, ID_STALL = 79, ID_PREVIEW = 80, ID_HELP = 81;
    // Where the held item came from: nothing picked here, an equipment part, the bag.
    static constexpr int HELD_NONE = -1, HELD_PART = 0, HELD_BAG = 1;
    static constexpr uint8_t NO_CELL = 255;
    static constexpr int NOTICE_ITEM_HELD = 401;
    // The pairs of parts that share a cell, and their selectors.
    enum Pair { PAIR_7_8 = 0, PAIR_3_4 = 1, PAIR_2_11 = 2 };
    static constexpr int16_t KIND_MATERIAL = 47, KIND_SMALL = 17;
    static constexpr uint32_t SWAP_RELEASE_MS = 15000;

    // At (screen width + 318, 0), 318 x 732, no texture.
    ItemPanel();
    ~ItemPanel() override;

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;
    void setOpen(bool open) override;

    // ---- What the item rules and the screen call ----
    void refreshBag();
    void refreshEquipment();
    // The model of a bag item in a cell of the shown page; skipped for the picked cell.
    void setItem3D(int32_t itemId, int cell);
    void setEquipItem3D(int32_t itemId, int part);
    void clearCell(int cell);
    void clearEquipCell(int part);
    // The cell position (kind 1: a bag slot on the shown page, with its row on the page and column;
    // kind 0: an equipment part); false when empty, off the page or another kind.
    bool getSlotPosition(int kind, int slot, Vantrel::GUPoint& position, int& row, int& column) const;
    // The held item goes back (kind 1 the bag, 0 an equipment part) and is dropped.
    void returnHeldItem(int kind);
    // Held-from none, no picked cell; the item taken here lets go of the mouse (a reply answered it).
    void clearPickedCell();
    void setHeldItem3D(int32_t itemId);
    void clearHeldItem3D();
    void hideCellMarks();
    // 0 hides; 1 red, 2 green, 3 blue over the item's footprint at a cell of the shown page.
    void showFootprint(int colour, int cell, int32_t itemId);
    void selectPart7or8(bool second) { selectPair(PAIR_7_8, second ? 1 : 0); }
    void selectPart3or4(bool second) { selectPair(PAIR_3_4, second ? 1 : 0); }
    void selectPart2or11(bool second) { selectPair(PAIR_2_11, second ? 1 : 0); }
    void selectPair(Pair pair, uint8_t selector);
    void selectBagPage(int page);
    void close();
    void createPreviewActor();
    // Alt+Z: parts 7 and 8 exchange in two requests.
    void swapPart7and8();
    // The own stall: the stall button, the menu bar and the stall text command.
    void beginStall();
    void hideTooltip();
    // The swap's wait ends after 15 s without its second reply.
    void releaseStaleSwap(uint32_t now);

    // ---- State ----
    int page() const { return page_; }
    uint8_t selector(Pair pair) const { return selectors_[pair]; }
    int heldFrom() const { return heldFrom_; }
    uint8_t pickedPage() const { return pickedPage_; }
    uint8_t pickedCell() const { return pickedCell_; }
    bool upgradePick() const { return upgradePick_; }
    void clearUpgradePick();
    float pulse() const { return pulse_; }
    bool swapPending() const { return swapPending_; }
    void clearSwap() { swapPending_ = false; }
    // The part a pair button shows: the selected part, or -1 when its selector is neither 0 nor 1;
    // other parts answer themselves.
    int shownPart(int part) const;
    bool hasCellModel(int cell) const { return cell >= 0 && cell < CELLS && cellModels_[cell] != nullptr; }
    bool hasPartModel(int part) const { return part >= 0 && part < PARTS && partModels_[part] != nullptr; }
    const ItemModel* cellModel(int cell) const {
        return hasCellModel(cell) ? cellModels_[cell].get() : nullptr;
    }
    const ItemModel* partModel(int part) const {
        return hasPartModel(part) ? partModels_[part].get() : nullptr;
    }
    const ItemModel* heldModel() const { return heldModel_.get(); }
    const Actor* previewActor() const { return preview_.get(); }
    Vantrel::GUPoint cellPosition(int cell) const;
    static Vantrel::GUPoint partPosition(int part);
    Descriptor* tooltip() const { return tooltip_; }
    Vantrel::GULabel* countLabel(int cell) const {
        return cell >= 0 && cell < CELLS ? labels_[cell] : nullptr;
    }
    Vantrel::GUComponent* cellBackground(int cell) const {
        return cell >= 0 && cell < CELLS ? backgrounds_[cell] : nullptr;
    }
    Vantrel::GUComponent* offerMark(int cell) const {
        return cell >= 0 && cell < CELLS ? marks_[cell] : nullptr;
    }
    Vantrel::GUButton* moneyButton(int unit) const { return unit >= 0 && unit < 3 ? money_[unit] : nullptr; }
    Vantrel::GUButton* closeButton() const { return close_; }
    Vantrel::GUButton* pageTab(int page) const {
        return page >= 0 && page < PAGES ? pageTabs_[page] : nullptr;
    }
    Vantrel::GUButton* partTab(int id) const;
    Vantrel::GUComponent* highlight(int part) const {
        return part >= 0 && part < PARTS ? highlights_[part] : nullptr;
    }
    const ItemGrid::FootprintMarks& footprint() const { return footprint_; }
    // The held model's per-axis scale and Euler angles as the next frame draws them (after the pulse).
    struct HeldPose {
        float scale[3];
        float euler[3];
        float x, y, z;
    };
    HeldPose heldPose(uint32_t now) const;
    // One frame of the pulse of an upgrade pick.
    void stepPulse();

    // ---- The mouse work (itempanelactions.cpp) ----
    // The part an item goes to from a source (1 a bag slot, 0 part `from`, 2 the loose item); -1 for
    // an unknown item.
    int equipPartFor(int32_t itemId, int source, int from) const;
    void onHoverCell(int cell);
    void highlightWearPart(int32_t itemId);

protected:
    void onEscape() override;
    bool onControl(int id) override;
    void onHover(int id) override;

private:
    bool onClick(const Vantrel::Event& event, bool taken);
    bool onRightClick(int id);
    bool onLeftHolding(int id);
    bool onLeftEmpty(int id);
    bool onKeyUp(Vantrel::Event& event);
    // Esc: the docked storage, shop or trade window first, then the stall window, then the inventory.
    void escape(Vantrel::Event& event);
    // The chat line or the stall's chat line holds the text entry: letters are not hot keys.
    bool textEntryBusy() const;
    // The slot under the cell held on the mouse, all of it or one piece: its slot, -1 for a free cell.
    int liftFromBag(int cell, bool whole);
    void pickBagItem(int cell);
    void pickOne(int cell);
    void pickEquipItem(int part);
    void pickUpgradeMaterial(int cell);
    // The bag slot the rules give the held item at a cell (false when refused, their notice shown),
    // and the move request there.
    bool placeHeld(int cell, int mode, int& target);
    void moveHeldTo(int cell, int mode, uint8_t kind);
    void moveBagItem(int cell);
    void unequipToBag(int cell);
    void moveLooseItem(int cell);
    void equipFromBag(int dropPart);
    void equipFromEquipment(int dropPart);
    void equipLoose(int dropPart);
    void useBagItem(int cell);
    void dropFromShop(int cell);
    void dropFromStorage(int cell);
    void dropFromStall(int cell);
    // An upgrade of the item at the cell with the held material, or the material it lacks.
    void tryUpgrade(int cell, int sourceKind);
    void confirmUpgrade(int32_t recipe, int targetSlot, int materialSlot, int sourceKind);
    void reportMissingMaterial(int32_t material);
    // The slot under a cell of the shown page (the bag or trial grid), -1 when free.
    int slotAt(int cell, bool trial) const;
    // A bag slot's model at its cell when it lies on the shown page; `slot` -1 for a model of no slot.
    void showSlot(int slot);
    void placeBagModel(int32_t itemId, int cell, int slot);
    // The page's row and column of a cell of the shown page on the 15-row bag.
    int bagRowOf(int cell) const { return page_ * PAGE_ROWS + cell / COLUMNS; }
    int occupantsUnderHeld(int cell) const;
    void showCountLabel(const ItemSlot& slot, const ItemData& item);
    void blankCountLabel(int cell);
    void updateMoneyCaptions();
    // The page's tabs and models, without the page sound (the window's own build).
    void showPage(int page);
    void updatePairTabs();
    // The slide: the models move with the window, each placed again where it was made to stand.
    void slide();
    void followWindow();
    // The screen point a cell's model, or a part's model of an item, is placed at.
    Vantrel::GUPoint cellOnScreen(int cell) const;
    // The share of its size the item's picture at a cell is drawn at to stay on the shown page.
    float cellFit(int cell, int32_t itemId) const;
    Vantrel::GUPoint partOnScreen(int part, int32_t itemId) const;
    void drawModels();
    void drawHeldModel();
    void drawPreview();
    bool anyOpen(std::initializer_list<InGameWindow> windows) const;
    static std::array<int, CELLS> makeNoSlots() {
        std::array<int, CELLS> slots;
        slots.fill(-1);
        return slots;
    }

    int page_ = 0;
    uint8_t selectors_[3] = {0, 0, 0};
    int heldFrom_ = HELD_NONE;
    uint8_t pickedPage_ = NO_CELL, pickedCell_ = NO_CELL;
    bool upgradePick_ = false;
    float pulse_ = 1.0f;
    bool pulseGrowing_ = true;
    bool swapPending_ = false;
    uint32_t swapSince_ = 0;

    std::unique_ptr<Actor> preview_;
    // Drawing makes the preview once; a failed try waits for the next opening or equip reply.
    bool previewTried_ = false;
    std::array<std::unique_ptr<ItemModel>, CELLS> cellModels_;
    // The bag slot each cell's model shows (-1 none): its count label and offer mark.
    std::array<int, CELLS> cellSlots_ = makeNoSlots();
    std::array<std::unique_ptr<ItemModel>, PARTS> partModels_;
    // The item each model was made for.
    std::array<int32_t, CELLS> cellItems_{};
    std::array<int32_t, PARTS> partItems_{};
    std::unique_ptr<ItemModel> heldModel_;
    int16_t heldKind_ = 0;

    std::array<Vantrel::GUButton*, CELLS> cells_{};
    std::array<Vantrel::GUComponent*, CELLS> backgrounds_{};
    std::array<Vantrel::GUComponent*, CELLS> marks_{};
    std::array<Vantrel::GULabel*, CELLS> labels_{};
    // The number each count label shows (none while blank), and the money the captions show.
    std::array<std::optional<int32_t>, CELLS> shownCounts_{};
    std::optional<int64_t> shownMoney_;
    std::array<Vantrel::GUButton*, PARTS> parts_{};
    std::array<Vantrel::GUComponent*, PARTS> highlights_{};
    std::array<Vantrel::GUButton*, 6> partTabs_{};
    std::array<Vantrel::GUButton*, PAGES> pageTabs_{};
    std::array<Vantrel::GUButton*, 3> money_{};
    Vantrel::GUButton* previewArea_ = nullptr;
    Vantrel::GUButton* help_ = nullptr;
    Vantrel::GUButton* destroy_ = nullptr;
    Vantrel::GUButton* stall_ = nullptr;
    Vantrel::GUButton* close_ = nullptr;
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    Descriptor* tooltip_ = nullptr;
    ItemGrid::FootprintMarks footprint_;
    ItemGrid::OffGridLog offGrid_;
};
