/*
 * Drives two progress displays from the drawing itself: draw calls step, which moves the progress,
 * the bar's width and the percent text together. Their speed therefore follows the frame rate, and
 * they stand still while hidden. Both begin with start, which shows the panel and plays the same
 * looping sound. The casting bar waits at 100 until stop is called, while the upgrade box ends
 * itself there, sends its request and lets go of its frames and model.
 */
#include "imbrel/screen/castpanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "imbrel/character/itemmodel.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/hudservices.h"
#include "platform/gfx/pgfxtypes.h"
#include "tovask/tlog.h"

namespace {

constexpr uint32_t CAST_WHITE = 0xFFFFFFFFu;
constexpr int CAST_ALIGN_CENTRE = 2;
constexpr float CAST_PI = 3.14159265358979f;
constexpr int16_t UPGRADE_SMALL_ITEM_TYPE = 17;

// The model's offset in the box by the item's cell size; every kind shares these rows.
struct UpgradeCellOffset {
    int width, height, x, y;
};
constexpr UpgradeCellOffset UPGRADE_CELL_OFFSETS[] = {
    {1, 1, 85, 95},
    {1, 2, 60, 120},
    {1, 3, 60, 135},
    {1, 4, 60, 145},
};
// Used for each cell size without a row above, such as 2 by 2.
constexpr int UPGRADE_OTHER_X = 30, UPGRADE_OTHER_Y = 0;

}  // namespace

CastTimePanel::CastTimePanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), 80, WIDTH, HEIGHT, 40, 535, false) {}

// Without UI entry 1 the bar and label stay null. step tests both, so the charge is still counted.
void CastTimePanel::createChildren() {
    if (!uiEntry(1)) return;
    bar_ = new Vantrel::GUComponent(uiAtlas(1), 14, 2, BAR_WIDTH, 8, 40, 547, CAST_WHITE);
    addChild(bar_);
    percentLabel_ = new Vantrel::GULabel(nullptr, 0, 0, width_, 12, 0, 0, CAST_WHITE);
    addChild(percentLabel_);
    updateTransform();
}

// progress_ is not reset here: it is 0 from construction or from the last stop. A second start
// without a stop goes on from where the bar stood.
void CastTimePanel::start() {
    HudServices::current().playLoop(SOUND_CAST_LOOP);
    casting_ = true;
    fraction_ = 0.0f;
    setVisible(true);
}

// Hiding the panel also protects fraction_, because draw then no longer runs step. Another step
// would work the fraction out again from the cleared progress and give 0.
void CastTimePanel::stop() {
    HudServices::current().stopLoop(SOUND_CAST_LOOP);
    setVisible(false);
    casting_ = false;
    progress_ = 0;
}

// At 2 a frame the bar is full after 50 frames. At progress 50 the fraction is 0.5 and the bar is
// 50 * 178 / 100 = 89 wide.
void CastTimePanel::step() {
    if (casting_) progress_ += STEP;
    progress_ = std::clamp(progress_, 0, 100);
    fraction_ = static_cast<float>(progress_) / 100.0f;
    if (bar_) bar_->setSize(std::min(progress_ * BAR_WIDTH / 100, BAR_WIDTH), 8);
    if (percentLabel_) percentLabel_->setText(hudPercentText(progress_).c_str(), CAST_ALIGN_CENTRE);
    updateTransform();
}

void CastTimePanel::draw() {
    if (!isVisible()) return;
    step();
    Vantrel::GUPanel::draw();
}

// For example, a 1 by 2 item of slot kind 3 is placed at (60, 120) with a scale of 30, its axis
// scales grow by 8, 7 and 5, and its second angle turns by half a circle.
UpgradeModelPlacement upgradeModelPlacement(const ItemData& item, const ExtraItemData& extra) {
    // The record's own placement at the offset of the item's cell size, then the box's additions.
    int cellX = UPGRADE_OTHER_X, cellY = UPGRADE_OTHER_Y;
    for (const UpgradeCellOffset& row : UPGRADE_CELL_OFFSETS)
        if (row.width == item.width() && row.height == item.height()) {
            cellX = row.x;
            cellY = row.y;
        }
    UpgradeModelPlacement p = ItemGrid::placementFrom(extra, cellX, cellY);
    p.scale = item.type() == UPGRADE_SMALL_ITEM_TYPE ? 25.0f : 30.0f;
    const uint8_t kind = item.slotKind();
    // The 20s hold for the slot kinds not named below. All additions go on top of the record's own
    // axis scales and do not replace them.
    float add[3] = {20.0f, 20.0f, 20.0f};
    if (kind == 7) {
        add[0] = add[1] = add[2] = 7.0f;
    } else if (kind == 3) {
        add[0] = 8.0f, add[1] = 7.0f, add[2] = 5.0f;
    } else if (kind == 4 || kind == 5) {
        add[0] = add[1] = add[2] = 8.0f;
    }
    for (int i = 0; i < 3; ++i) p.axisScale[i] += add[i];
    // The turns are added to the record's angles: -135 degrees on the third for kind 7, -180
    // degrees on the second for kinds 3, 4 and 5.
    if (kind == 7) p.euler[2] += -3.0f * CAST_PI / 4.0f;
    if (kind == 3 || kind == 4 || kind == 5) p.euler[1] += -CAST_PI;
    return p;
}

UpgradeProcessPanel::UpgradeProcessPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, 765, 400, WIDTH, HEIGHT, 374, 720, true) {}

UpgradeProcessPanel::~UpgradeProcessPanel() = default;

void UpgradeProcessPanel::createChildren() {
    if (!uiEntry(3)) return;
    bar_ = new Vantrel::GUComponent(uiAtlas(3), 38, 201, BAR_WIDTH, 13, 412, 948, CAST_WHITE);
    addChild(bar_);
    percentLabel_ = new Vantrel::GULabel(nullptr, 0, height_ - 12, width_, 12, 0, 0, CAST_WHITE);
    addChild(percentLabel_);
    animButton_ = new Vantrel::GUButton(nullptr, 49, 49, 128, 128, 0, 0, CAST_WHITE);
    addChild(animButton_, 0);
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, CAST_WHITE);
    addChild(canvas_);
    updateTransform();
}

void UpgradeProcessPanel::start(const uint8_t (&request)[12]) {
    // The request is copied because it is sent only after 100 drawn frames, when the caller's
    // buffer may be gone.
    std::memcpy(request_, request, sizeof request_);
    const int bagSlot = request_[8];
    const PlayerData& player = HudServices::current().player();
    // A slot number beyond the bag gives item 0 instead of reading past the array. The model needs
    // both item records; without them the box still runs and sends its request.
    itemId_ = bagSlot < PlayerBagBlock::BAG_SLOTS ? player.bag.bag[bagSlot].itemId : 0;
    HudServices::current().playLoop(SOUND_CAST_LOOP);
    model_.reset();
    const ItemData* item = findItem(itemId_);
    const ExtraItemData* extra = findExtraItem(itemId_);
    if (item && extra) {
        UpgradeModelPlacement p = upgradeModelPlacement(*item, *extra);
        // The placement is relative to the box, while the model is drawn in screen coordinates.
        // The position is added once, so the model would not follow a box that moves later.
        const Vantrel::GUPoint at = getAbsolutePosition();
        p.x += at.x;
        p.y += at.y;
        model_ = std::make_unique<ItemModel>(itemId_);
        ItemGrid::applyPlacement(*model_, p);
    }
    running_ = true;
    progress_ = 0.0f;
    releaseFrames();
    for (int i = 1; i <= FRAME_COUNT; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "data/ui/upgrade/weap_made%02d.dds", i);
        if (Platform::GfxTexture* t = frameList_.load(name, Platform::FMT_A8R8G8B8))
            frames_.push_back(t);
        else
            Tovask::logWrite("ui", Tovask::LOG_WARNING, (std::string(name) + ": no frame, left out").c_str(),
                             -1);
    }
    frame_ = 0;
    setVisible(true);
}

// Progress grows by 1 a frame, and at 50 the bar is 75 wide, 75.5 cut down. With all 28 frames
// loaded the animation starts over on the 29th step.
bool UpgradeProcessPanel::step() {
    if (running_) progress_ += 1.0f;
    progress_ = std::clamp(progress_, 0.0f, 100.0f);
    if (bar_) bar_->setSize(std::min(static_cast<int>(progress_ * BAR_WIDTH / 100.0f), BAR_WIDTH), 13);
    if (percentLabel_) percentLabel_->setText(hudPercentText(progress_).c_str(), CAST_ALIGN_CENTRE);
    // With every frame file missing there is nothing to show and the step is skipped.
    if (animButton_ && !frames_.empty()) {
        animButton_->setTexture(frames_[frame_]);
        animButton_->setTexturePositions(0, 0, 0, 0, 0, 0);
        animButton_->setAlpha(255);
        frame_ = (frame_ + 1) % frames_.size();
    }
    updateTransform();
    // finish clears running_, so the request cannot leave a second time from a later step.
    if (running_ && progress_ >= 100.0f) {
        finish();
        return true;
    }
    return false;
}

void UpgradeProcessPanel::draw() {
    if (!isVisible()) return;
    const bool finished = step();
    // By now finish has hidden the panel and released the model, so nothing is drawn.
    if (finished) return;
    Vantrel::GUPanel::draw();
    if (canvas_ && model_ && model_->getSkin()) {
        canvas_->beginRender();
        ItemGrid::drawModel(model_.get());
        canvas_->endRender();
    }
}

void UpgradeProcessPanel::finish() {
    HudServices::current().stopLoop(SOUND_CAST_LOOP);
    setVisible(false);
    running_ = false;
    progress_ = 0.0f;
    HudServices::current().requestUpgrade(request_);
    releaseFrames();
    model_.reset();
}

// Used before loading as well as at the end, so a new run does not add to the old frames. frame_
// must return to 0, since the next list may be shorter than the old index.
void UpgradeProcessPanel::releaseFrames() {
    // The button must not keep a frame the list is about to release.
    if (animButton_) animButton_->setTexture(nullptr);
    frames_.clear();
    frameList_.releaseAll();
    frame_ = 0;
}
