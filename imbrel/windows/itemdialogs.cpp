/*
 * Asks for a yes or no before an item is upgraded or destroyed, and shows item descriptions in two
 * columns on a panel that slides in and out. The confirmation keeps what it was opened for in its
 * mode and a few fields, and acts on them only when OK arrives in onControl. The result panel is
 * filled by setItem, one column per call, with addLine placing the text row by row. Its movement
 * happens in draw, one step per frame, steered by the flag that setOpen sets.
 */
#include "imbrel/windows/itemdialogs.h"

#include <cstring>

#include "imbrel/character/itemtooltip.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/item.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/itempanel.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t DIALOG_WHITE = 0xFFFFFFFFu;
constexpr int DIALOG_ALIGN_CENTRE = 2;
// Distance between the ids of neighbouring rows in one column; the side, 0 or 1, is added to it,
// so row 2 has id 6 on the left and 7 on the right.
constexpr int DIALOG_ROW_IDS = 3;

}  // namespace

ItemConfirmPanel::ItemConfirmPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

// Without the interface entry nothing is created and both labels stay unset, which is why
// showLines and close test them first.
void ItemConfirmPanel::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    addChild(new Vantrel::GUButton(atlas, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, DIALOG_WHITE),
             ID_OK);
    addChild(new Vantrel::GUButton(atlas, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, DIALOG_WHITE),
             ID_CANCEL);
    // Both labels start at 0 and span the whole panel, so centred text sits in the middle of the
    // dialog.
    line1_ = new Vantrel::GULabel(nullptr, 0, 70, width_, 12, 0, 0, DIALOG_WHITE);
    addChild(line1_, ID_LINE1);
    line2_ = new Vantrel::GULabel(nullptr, 0, 90, width_, 12, 0, 0, DIALOG_WHITE);
    addChild(line2_, ID_LINE2);
    updateTransform();
}

void ItemConfirmPanel::showLines(const char* first, const char* second) {
    if (line1_) line1_->setText(first, DIALOG_ALIGN_CENTRE);
    if (line2_) line2_->setText(second, DIALOG_ALIGN_CENTRE);
    updateTransform();
    setVisible(true);
}

// The record is copied, so the caller's array need not outlive the question. The 32-bit value at
// byte 4 is the key for findUpgrade; when the table has no such entry, the dialog is not shown.
void ItemConfirmPanel::openUpgrade(const uint8_t (&record)[12]) {
    mode_ = UPGRADE;
    std::memcpy(record_, record, sizeof record_);
    if (findUpgrade(RecordBytes::i32(record_, 4)) == nullptr) return;
    showLines(tooltipText("이 아이템을 업그레이드 하시겠습니까?").c_str(), "");
}

// Only remembers the source and slot; the request goes out when OK is pressed.
void ItemConfirmPanel::openDestroy(uint8_t sourceKind, uint8_t slot) {
    mode_ = DESTROY;
    destroyKind_ = sourceKind;
    destroySlot_ = slot;
    showLines(tooltipText("해당 주머니의 아이템은 부수어집니다.").c_str(),
              tooltipText("이 아이템을 부수어도 괜찮겠습니까?").c_str());
}

// Resets the mode to NONE as well, after which an OK is swallowed without doing anything.
void ItemConfirmPanel::close() {
    std::memset(record_, 0, sizeof record_);
    destroyKind_ = destroySlot_ = 0;
    mode_ = NONE;
    if (line1_) line1_->setText("", 0);
    if (line2_) line2_->setText("", 0);
    setVisible(false);
}

// Clears the notifier's pending flag before closing, which a plain close() does not do.
void ItemConfirmPanel::cancel() {
    MessageNotifier::instance().setPending(false);
    close();
}

bool ItemConfirmPanel::onControl(int id) {
    if (id == ID_CANCEL) {
        cancel();
        return true;
    }
    if (id != ID_OK) return false;
    if (mode_ == UPGRADE) {
        if (UpgradeProcessPanel* animation = MainWindow::existingPart(&MainWindow::upgradeProcessPanel))
            animation->start(record_);
    } else if (mode_ == DESTROY) {
        MessageNotifier& notifier = MessageNotifier::instance();
        // Read before the request so that the two states can be compared: only a change from clear
        // to set counts as sent. If the flag was already set, or is still clear afterwards, the
        // lifted item stays on the mouse.
        const bool waiting = notifier.isPending();
        ItemActionManager::instance().requestDestroy(destroyKind_, destroySlot_);
        // The destroy reply empties the bag slot but leaves its item on the mouse: once the request
        // is out, the lifted item goes back, and the reply then empties the slot it went back to.
        const bool sent = !waiting && notifier.isPending();
        // Only an item taken from the bag is put back here; other sources skip this step.
        if (sent && destroyKind_ == ItemActionManager::SOURCE_BAG)
            if (ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel))
                inventory->returnHeldItem(1);
    } else {
        return true;
    }
    // Hides without resetting: mode, record and slot keep their values until the next opening or
    // close().
    setVisible(false);
    return true;
}

// ---- The upgrade result

UpgradePanel::UpgradePanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {}

void UpgradePanel::createChildren() {
    if (!uiEntry(2)) return;
    const int half = width_ / 2;
    for (int side = 0; side < 2; ++side) {
        // The rows are children of their column, so their x is 0 on both sides and the column
        // carries the offset.
        auto* column =
            new Vantrel::GUPanel(nullptr, side * half, 0, half, height_, 0, 0, false, DIALOG_WHITE);
        addChild(column);
        std::array<Vantrel::GUButton*, ROWS>& rows = side == 0 ? left_ : right_;
        for (int i = 0; i < ROWS; ++i) {
            rows[i] = new Vantrel::GUButton(nullptr, 0, ROW_Y + ROW_HEIGHT * i, half, ROW_HEIGHT, 0, 0,
                                            DIALOG_WHITE);
            // Left rows 0, 3, 6 ... 33; right rows 1, 4, 7 ... 34.
            column->addChild(rows[i], DIALOG_ROW_IDS * i + side);
        }
    }
    // The button is 113 wide, so starting 56 left of the middle centres it to within a pixel.
    addChild(new Vantrel::GUButton(uiAtlas(2), width_ / 2 - 56, height_ - 55, 113, 40, 302, 860, 302, 860,
                                   415, 860, DIALOG_WHITE),
             ID_CLOSE);
    updateTransform();
}

// Any column other than LEFT means the right one. An index out of range gives null, which addLine
// checks for.
Vantrel::GUButton* UpgradePanel::row(int column, int i) const {
    if (i < 0 || i >= ROWS) return nullptr;
    return column == LEFT ? left_[i] : right_[i];
}

// Empties both columns and restarts the row count, but leaves the chosen column as it was.
void UpgradePanel::clearLines() {
    for (auto* rows : {&left_, &right_})
        for (Vantrel::GUButton* r : *rows)
            if (r) {
                r->setCaption("", 0);
                r->setColor(DIALOG_WHITE);
            }
    rows_ = 0;
}

// Empty text uses up no row, so a builder that writes nothing leaves no gap. Once USED_ROWS lines
// are placed, further ones are dropped silently.
void UpgradePanel::addLine(std::string_view text, uint32_t colour) {
    if (text.empty() || rows_ >= USED_ROWS) return;
    Vantrel::GUButton* r = row(column_, rows_);
    if (r == nullptr) return;
    r->setCaption(std::string(text).c_str(), DIALOG_ALIGN_CENTRE);
    // The left column takes the colour it is given; the right one knows only red and green, so a
    // name passed as white comes out green there.
    if (column_ == LEFT)
        r->setColor(colour);
    else
        r->setColor(colour == TooltipColour::RED ? TooltipColour::RED : TooltipColour::GREEN);
    ++rows_;
}

// Fills one column from the top. Old captions are not erased, so after a longer item its last
// lines would remain unless clearLines ran first. An unknown id returns before anything changes.
void UpgradePanel::setItem(int32_t itemId, int column) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return;
    for (Vantrel::GUButton* r : left_)
        if (r) r->setColor(TooltipColour::WHITE);
    for (Vantrel::GUButton* r : right_)
        if (r) r->setColor(TooltipColour::GREEN);
    column_ = column;
    rows_ = 0;
    const size_t cap = TooltipLine::ITEM_CAPACITY;
    const PlayerData& player = HudServices::current().player();
    // Builds each line in a fresh buffer and passes it to addLine. With white set, the colour
    // chosen by the builder is ignored; without it, that colour is used, so a red line stays red
    // in both columns.
    auto line = [&](auto build, bool white = false) {
        TooltipLine l(cap);
        build(l);
        addLine(l.text(), white ? TooltipColour::WHITE : l.colour);
    };
    line([&](TooltipLine& l) { l.set(item->name()); }, true);
    line([&](TooltipLine& l) { appendItemTypeName(l, item->type()); }, true);
    line([&](TooltipLine& l) { ItemTooltip::specialName(*item, l); });
    using PlayerBuilder = void (*)(const ItemData&, const PlayerData&, TooltipLine&);
    for (PlayerBuilder b :
         {&ItemTooltip::classAndType, &ItemTooltip::requiredLevel, &ItemTooltip::requiredAlignment,
          &ItemTooltip::requiredStr, &ItemTooltip::requiredInte, &ItemTooltip::requiredDex,
          &ItemTooltip::requiredVital, &ItemTooltip::requiredAgil})
        line([&](TooltipLine& l) { b(*item, player, l); });
    using Value = void (*)(const ItemData&, TooltipLine&, ItemField);
    auto values = [&](std::initializer_list<Value> builders) {
        for (Value b : builders) line([&](TooltipLine& l) { b(*item, l, ItemField::VALUE); }, true);
    };
    auto tail = [&] {
        values({&ItemTooltip::bonusAgil, &ItemTooltip::bonusMaxOuter, &ItemTooltip::bonusMaxInner,
                &ItemTooltip::bonusMaxVigor, &ItemTooltip::attackRange});
    };
    // The wear group decides which values follow the common lines and in what order: the first two
    // groups show the same four bonuses in a different sequence and share the tail. An item that
    // is not worn ends with the common lines.
    switch (ItemTooltip::wearGroup(item->slotKind())) {
        case ItemTooltip::WearGroup::PARTS_1_9_10:
            values({&ItemTooltip::bonusStr, &ItemTooltip::bonusDex, &ItemTooltip::bonusVital,
                    &ItemTooltip::bonusInte});
            tail();
            break;
        case ItemTooltip::WearGroup::PARTS_12_13_14:
            values({&ItemTooltip::bonusStr, &ItemTooltip::bonusInte, &ItemTooltip::bonusVital,
                    &ItemTooltip::bonusDex});
            tail();
            break;
        case ItemTooltip::WearGroup::PARTS_7_8:
            values({&ItemTooltip::attackRange});
            line([&](TooltipLine& l) { ItemTooltip::durability(*item, l); }, true);
            values({&ItemTooltip::attack});
            line([&](TooltipLine& l) { ItemTooltip::criticalRate(*item, l); }, true);
            break;
        case ItemTooltip::WearGroup::OTHER_PARTS:
            values({&ItemTooltip::defence});
            line([&](TooltipLine& l) { ItemTooltip::durability(*item, l); }, true);
            break;
        case ItemTooltip::WearGroup::NOT_WORN:
            break;
    }
    // Makes the panel visible but does not touch open_; while that flag is false, every draw moves
    // the panel up, so setOpen(true) has to go with it.
    setVisible(true);
    setAlpha(255);
    updateTransform();
}

// Closing leaves the panel visible, because draw has to keep running for it to slide out;
// slideStep hides it at the end.
void UpgradePanel::setOpen(bool open) {
    if (open) setVisible(true);
    open_ = open;
}

void UpgradePanel::slideStep() {
    // Literal to the drop: an open panel sinks while its top is at 120 or above, so from its centred
    // start it stands where it is; once it has risen out, the next opening drops it in from the top.
    const int before = y_;
    // The limit is tested before the step, so a panel exactly at DROP_TO still moves once and
    // rests at DROP_TO + SLIDE_STEP.
    if (open_) {
        if (y_ <= DROP_TO) y_ += SLIDE_STEP;
    } else {
        y_ -= SLIDE_STEP;
        // Hidden only when its bottom edge has passed the top of the screen. draw then stops
        // stepping, so y_ stays just above the screen for the next drop.
        if (y_ < -height_) setVisible(false);
    }
    // The rows are laid out again only when the panel moved: it stands still most of its frames.
    if (y_ != before) updateTransform();
}

// One step per drawn frame, so the speed follows the frame rate. Visibility is tested again
// because the step may just have hidden the panel.
void UpgradePanel::draw() {
    if (!isVisible()) return;
    slideStep();
    if (isVisible()) Vantrel::GUPanel::draw();
}

bool UpgradePanel::onControl(int id) {
    if (id != ID_CLOSE) return false;
    setOpen(false);
    return true;
}
