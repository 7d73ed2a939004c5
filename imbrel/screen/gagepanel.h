#pragma once
// The player's three pools in the top-left corner (outer energy, inner energy, vigour) as bars with
// "value/maximum" on hover, and the stand-alone experience window the screen never builds. Each frame
// the gauges also lower a stored pool above its maximum (equipment taken off) to that maximum.
#include <array>
#include <string>

#include "imbrel/screen/gamepanel.h"

class GagePanel : public GamePanel {
public:
    static constexpr int BAR_WIDTH = 172;
    static constexpr int ID_OUTER = 1, ID_INNER = 2, ID_VIGOUR = 0;
    enum Pool { OUTER = 0, INNER = 1, VIGOUR = 2 };

    GagePanel() = default;
    // At (0, 0), 296 x 88 on `atlas` (UI texture 4) at (313, 721).
    explicit GagePanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    void draw() override;
    // Reads and clamps the pools and sizes the bars; draw runs it first.
    void update();
    void hideValueLabels();

    Vantrel::GUComponent* bar(Pool pool) const { return bars_[pool]; }
    Vantrel::GULabel* label(Pool pool) const { return labels_[pool]; }

protected:
    void onHover(int id) override;
    bool closesOnEscape() const override { return false; }

private:
    std::array<Vantrel::GUButton*, 3> hovers_{};
    std::array<Vantrel::GUComponent*, 3> bars_{};
    std::array<Vantrel::GULabel*, 3> labels_{};
};

// Two thin experience bars with hover texts; the menu bar's meter is what the player sees.
class ExpPanel : public GamePanel {
public:
    static constexpr int BAR_WIDTH = 195;
    static constexpr int ID_FIRST_BAR = 640, ID_FIRST_HOVER = 644;

    // Nothing places it: it covers its controls from the top-left corner.
    ExpPanel();
    void createChildren() override;
    void update();
    void draw() override {}

    int value() const { return value_; }
    int need() const { return need_; }
    Vantrel::GUComponent* bar(int i) const { return bars_[i]; }
    Vantrel::GULabel* label(int i) const { return labels_[i]; }

protected:
    void onHover(int id) override;

private:
    std::array<Vantrel::GUComponent*, 2> bars_{};
    std::array<Vantrel::GULabel*, 2> labels_{};
    std::array<Vantrel::GUButton*, 2> hovers_{};
    int value_ = 0;
    int need_ = 1;
};
