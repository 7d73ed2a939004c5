#pragma once
// Two progress displays that grow one step a drawn frame up to 100: the casting bar under the top
// centre while the player charges a skill (the skill-use controller starts and stops it and reads
// how far it charged), and the item-upgrade box, a modal animation with the item's model whose
// upgrade request leaves only on the frame the bar reaches 100.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/itemgrid.h"
#include "vantrel/gui/vgucontrols.h"

class ItemData;
class ExtraItemData;
class ItemModel;

constexpr uint32_t SOUND_CAST_LOOP = 862040102;

class CastTimePanel : public GamePanel {
public:
    static constexpr int WIDTH = 207, HEIGHT = 12, BAR_WIDTH = 178, STEP = 2;

    CastTimePanel() = default;
    // (centre x of 207, 80) on `atlas` (UI texture 1) at (40, 535).
    explicit CastTimePanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    void start();
    void stop();
    bool isCasting() const { return casting_; }
    // progress / 100 as of the last drawn frame; stop keeps it, since the use request that follows
    // the stop reads it, and start sets it back to 0.
    float fraction() const { return fraction_; }
    // One drawn frame's step without the drawing (draw runs it first).
    void step();
    void draw() override;

    int progress() const { return progress_; }
    Vantrel::GUComponent* bar() const { return bar_; }
    Vantrel::GULabel* percentLabel() const { return percentLabel_; }

protected:
    // Heads-up display, made after the side windows: Esc is theirs. Hidden by Esc, the bar stopped
    // filling and the use request sent the part charged when the key came.
    bool closesOnEscape() const override { return false; }

private:
    Vantrel::GUComponent* bar_ = nullptr;
    Vantrel::GULabel* percentLabel_ = nullptr;
    int progress_ = 0;
    float fraction_ = 0.0f;
    bool casting_ = false;
};

// Where the upgrade box puts the item's model: its uniform and per-axis scale, Euler angles (radians)
// and (x, y), the offset from the box's top-left corner.
using UpgradeModelPlacement = ItemGrid::ModelPlacement;
UpgradeModelPlacement upgradeModelPlacement(const ItemData& item, const ExtraItemData& extra);

class UpgradeProcessPanel : public GamePanel {
public:
    static constexpr int WIDTH = 227, HEIGHT = 227, BAR_WIDTH = 151, FRAME_COUNT = 28;

    UpgradeProcessPanel() = default;
    // (765, 400) on `atlas` (UI texture 3) at (374, 720), modal.
    explicit UpgradeProcessPanel(Platform::GfxTexture* atlas);
    ~UpgradeProcessPanel() override;

    void createChildren() override;
    // The three values of the upgrade request; the third's low byte names the item's bag slot.
    void start(const uint8_t (&request)[12]);
    bool isRunning() const { return running_; }
    // One drawn frame's step without the drawing; true on the frame the request left.
    bool step();
    void draw() override;

    float progress() const { return progress_; }
    size_t frameCount() const { return frames_.size(); }
    size_t nextFrame() const { return frame_; }
    bool hasModel() const { return model_ != nullptr; }
    Vantrel::GUComponent* bar() const { return bar_; }
    Vantrel::GUButton* animButton() const { return animButton_; }

protected:
    // The box stays up while it runs: Esc does not close it.
    void onEscape() override {}

private:
    void finish();
    void releaseFrames();

    Vantrel::GUComponent* bar_ = nullptr;
    Vantrel::GULabel* percentLabel_ = nullptr;
    Vantrel::GUButton* animButton_ = nullptr;
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    std::unique_ptr<ItemModel> model_;
    // Frames that loaded, in file order; a missing file is left out.
    Vantrel::GUTextureList frameList_;
    std::vector<Platform::GfxTexture*> frames_;
    size_t frame_ = 0;
    float progress_ = 0.0f;
    bool running_ = false;
    uint8_t request_[12] = {};
    int32_t itemId_ = 0;
};
