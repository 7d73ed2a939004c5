#pragma once
// The tooltip: up to 30 centred lines of 18 pixels on a 220-pixel background, built on demand for an
// item (name, requirements, values, price), a learned skill (name, forms, requirements, costs,
// effects) or a quick-slot action (one line). Every item window owns one as a child and places it
// by the cell under the mouse; the in-game screen owns one more for the quick-slot bar. The lines
// come from the tooltip line builders (ItemTooltip, SkillTooltip); this panel chooses which lines
// show, in what order and colour, and where the panel goes. It never takes an event.
#include <cstdint>
#include <string_view>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GULabel;
}
class ItemData;
class StallPriceSource;

class Descriptor : public GamePanel {
public:
    static constexpr int WIDTH = 220, HEIGHT = 200;
    static constexpr int UI_TEXTURE = 14;
    static constexpr int ROWS = 30, ROW_HEIGHT = 18, LABEL_HEIGHT = 20, FIRST_ROW_Y = 5;
    // The window kinds of showItem: where the calling window's cell is.
    enum Kind {
        EQUIPMENT = 0,
        BAG = 1,
        SHOP = 2,
        QUICK_SLOT = 3,
        OWN_TRADE = 4,
        PARTNER_TRADE = 5,
        PRODUCE = 6,
        OTHER_EQUIPMENT = 7,
        STORAGE = 9,
        STALL = 10,
        QUEST_ITEM = 11,
    };

    // UI texture 14 at (0, 0), 220 x 200 from atlas (0, 0).
    Descriptor();
    explicit Descriptor(Platform::GfxTexture* atlas);

    void createChildren() override;
    // Passed to the panel; never consumed, so the windows under the tooltip keep their events.
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    void setShown(bool shown);
    bool shown() const { return shown_; }
    void clearLines();
    // A non-empty text goes into the next row, centred, in `colour`; past the thirtieth row it is
    // dropped (a worn item with every line comes to 34).
    void addLine(std::string_view text, uint32_t colour);
    // "0" adds nothing; otherwise the pieces before the first backslash, between the first and the
    // second, and after the second (further backslashes kept), each non-empty piece a line.
    void addSplitText(std::string_view text, uint32_t colour);

    // The item's tooltip for the cell `cell` of a window of kind `kind`, the cell's top-left corner at
    // `cellPosition` in this panel's parent. Nothing shows for an unknown item.
    void showItem(int kind, int32_t itemId, int cell, Vantrel::GUPoint cellPosition);
    // A learned skill's tooltip at (x, y) in the parent, moved up to stay on the screen; `flag` 0 adds
    // the skill-value requirement.
    void showSkill(int32_t skillId, int x, int y, uint8_t flag);
    // The text command of a quick-slot action's link key: its word, one white line, at (x, y) like a
    // skill tooltip.
    void showAction(int32_t linkKey, int x, int y);

    // Where the item tooltip of a window kind goes for a cell at `at` (unknown kinds and cells below 0:
    // the cell).
    static Vantrel::GUPoint itemAnchor(int kind, int cell, Vantrel::GUPoint at);
    // The weapon group's name after an item or skill name by the skill's group key (" (창계열)" for
    // 29 and 30), empty for other keys.
    static std::string_view groupSuffix(int32_t groupKey);

    // A window that draws models draws its tooltip itself after them; the child pass then skips it.
    void setDrawnByOwner(bool owner) { drawnByOwner_ = owner; }
    // Such a window's tooltip: a hidden child of `owner` on UI texture 14, drawn by the owner.
    static Descriptor* addDrawnBy(Vantrel::GUPanel& owner);
    void drawOver();
    // A stall window's prices for the stall kind's price line (no entries by default).
    void setStallPrices(const StallPriceSource* stall) { stall_ = stall; }

    int lineCount() const { return lines_; }
    Vantrel::GULabel* row(int i) const { return i >= 0 && i < ROWS ? rows_[i] : nullptr; }

private:
    void startLines();
    void place(int x, int y, bool keepOnScreen);
    void addItemValueLines(const ItemData& item);

    Vantrel::GULabel* rows_[ROWS] = {};
    int lines_ = 0;
    int textHeight_ = FIRST_ROW_Y;
    bool shown_ = false;
    bool drawnByOwner_ = false;
    const StallPriceSource* stall_ = nullptr;
};
