#pragma once
// The target gauge at the top centre (the monster under the mouse or targeted: its name with its
// tamer's, the taming state, life with a percentage, the level difference and the monster's kind;
// only a name for items on the ground) and the question before releasing the tamed monster.
#include <cstdint>
#include <string>

#include "imbrel/screen/gamepanel.h"

struct HudTargetView;

class MopGagePanel : public GamePanel {
public:
    static constexpr int WIDTH = 226, HEIGHT = 54, BAR_WIDTH = 172;
    static constexpr uint32_t HALF_TAMED_COLOUR = 0xFF806000u, TAMED_COLOUR = 0xFF0000FFu;

    MopGagePanel();
    void createChildren() override;

    // Fills the gauge for monster `actorId` as `view` shows it, and shows it.
    void updateTarget(int32_t actorId, const HudTargetView& view);
    // Through the registry (type 2).
    void updateTarget(int32_t actorId);
    void showNameOnly(const char* text);
    // One drawn frame's life reading without the drawing; a monster that died or left hides the gauge.
    void step();
    void draw() override;

    // The level icon's atlas x for a level difference (monster - player).
    static int levelIconX(int difference);

    int32_t targetId() const { return targetId_; }
    int lifeMax() const { return lifeMax_; }
    int level() const { return level_; }
    Vantrel::GUComponent* lifeBar() const { return lifeBar_; }
    Vantrel::GUComponent* levelIcon() const { return levelIcon_; }
    Vantrel::GUComponent* kindIcon() const { return kindIcon_; }
    Vantrel::GULabel* percentLabel() const { return percentLabel_; }
    Vantrel::GULabel* nameLabel() const { return nameLabel_; }
    Vantrel::GULabel* tameLabel() const { return tameLabel_; }

protected:
    // Heads-up display, made after the side windows: Esc is theirs. The main game's handler alone
    // shows and hides the gauge.
    bool closesOnEscape() const override { return false; }

private:
    Vantrel::GUPanel* titleBar_ = nullptr;
    Vantrel::GUPanel* body_ = nullptr;
    Vantrel::GUComponent* lifeBar_ = nullptr;
    Vantrel::GUComponent* levelIcon_ = nullptr;
    Vantrel::GUComponent* kindIcon_ = nullptr;
    Vantrel::GULabel* percentLabel_ = nullptr;
    Vantrel::GULabel* nameLabel_ = nullptr;
    Vantrel::GULabel* tameLabel_ = nullptr;
    bool isMonster_ = false;
    int32_t targetId_ = 0;
    int life_ = 0, lifeMax_ = 1, level_ = 0, levelDiff_ = 0;
};

// The pet window asks its release question through this: the in-game screen's
// dialog opens in `mode` while the screen exists; false when there is none to open.
bool openReleaseQuestion(int mode);

class ReAskPanel : public GamePanel {
public:
    static constexpr int ID_CONFIRM = 0, ID_CANCEL = 1;
    static constexpr uint8_t PET_RELEASE = 4;

    ReAskPanel() = default;
    // Centred on `atlas` (UI texture 2) at (318, 647), modal.
    explicit ReAskPanel(Platform::GfxTexture* atlas);
    void createChildren() override;
    // Mode 0 asks whether to release the tamed monster; mode 1 asks nothing and confirms nothing.
    void open(int mode);
    void confirm();
    int mode() const { return mode_; }
    Vantrel::GULabel* question() const { return question_; }

protected:
    bool onControl(int id) override;

private:
    Vantrel::GULabel* question_ = nullptr;
    Vantrel::GUButton* confirmButton_ = nullptr;
    Vantrel::GUButton* cancelButton_ = nullptr;
    uint8_t mode_ = 0;
};
