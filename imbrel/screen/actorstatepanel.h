#pragma once
// Two rows of 23 x 23 icons under the gauges: the player's active states (buffs and debuffs, which
// blink in their last 8 seconds) and the effects of the passive skills. Hovering an icon opens a
// small tooltip with the effect's name, what is left of its duration and its value.
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/markerblink.h"

class ActorStatePanel : public GamePanel {
public:
    static constexpr int WIDTH = 96, HEIGHT = 196;
    static constexpr int CELLS = 59;
    static constexpr int ICON_SIZE = 23, GRID_STEP = 25, GRID_COLUMNS = 8;
    static constexpr int STATE_ENTRIES = 10;
    static constexpr int TYPE_EXPERIENCE = 13;

    // At (170, 80); the passive panel beside it at (50, 80).
    ActorStatePanel();
    ActorStatePanel(int x, int y);

    // The screen calls setUp once instead: nothing is made here.
    void createChildren() override {}
    virtual void setUp();
    virtual void layoutIcons();
    virtual void showTooltip(int type);
    virtual void blinkIcons();
    virtual void rebuildIcons();
    virtual void clearIcons();

    void hideTooltip() {
        if (tooltipPanel_) tooltipPanel_->setVisible(false);
    }
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    // The effect names by type (CP949), 0 to 58.
    static const char* typeName(int type);
    // The icon's place and its atlas cell: type t uses grid position t - 1.
    static Vantrel::GUPoint gridPosition(int k) {
        return {GRID_STEP * (k % GRID_COLUMNS), GRID_STEP * (k / GRID_COLUMNS)};
    }

    struct IconRecord {
        int type;
        Vantrel::GUButton* button;
    };
    const std::vector<IconRecord>& icons() const { return iconRecords_; }
    Vantrel::GUPanel* tooltip() const { return tooltipPanel_; }
    Vantrel::GULabel* tooltipLine(int i) const { return tooltipLines_[i]; }
    int blinkPhase() const { return blink_.phase; }

protected:
    // Adds an icon of `type` with control id `id`; types without an atlas cell get none.
    void addIcon(int type, int id);
    void setLines(const std::string& name, const std::string& duration, const std::string& value);
    const IconRecord* iconOfType(int type) const;
    void placeTooltipAt(int type);

    std::vector<IconRecord> iconRecords_;
    Vantrel::GUPanel* tooltipPanel_ = nullptr;
    Vantrel::GULabel* tooltipLines_[4] = {};
    int tooltipType_ = -1;
    MarkerBlink blink_;
};

class ActorStatePassivePanel : public ActorStatePanel {
public:
    ActorStatePassivePanel() : ActorStatePanel(50, 80) {}
    void showTooltip(int type) override;
    void blinkIcons() override {}
    // The passive values the skill window raised (the entry's third field) are what shows.
    void rebuildIcons() override;
};

// " (-) " before a negative value, the value (for the experience bonus less 100), "%" for that bonus.
std::string stateValueText(int type, int value);
// What is left of a duration in seconds: minutes with "분 " from one minute on, then seconds and "초".
std::string stateDurationText(int seconds);
