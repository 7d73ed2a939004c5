/*
 * Turns the player's stored numbers into bar widths and hover texts. GagePanel runs update at the
 * start of each draw: it reads the three pools with their maximums, writes the limit back for a
 * pool that has reached it, then sizes the bars, so drawing also changes game state. Its labels
 * start hidden, and onHover shows the one whose bar the mouse is over. ExpPanel follows the same
 * pattern for experience, but its draw is empty, so update has to be called for it.
 */
#include "imbrel/screen/gagepanel.h"

#include <algorithm>
#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/hudservices.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t GAGE_WHITE = 0xFFFFFFFFu;
constexpr int GAGE_FULL_ALPHA = 255;
// "(경험)"
const char* const GAGE_EXPERIENCE_SUFFIX = "(\xB0\xE6\xC7\xE8)";

std::string gageValueText(int value, int maximum) {
    return std::to_string(value) + "/" + std::to_string(maximum);
}

}  // namespace

GagePanel::GagePanel(Platform::GfxTexture* atlas) : GamePanel(atlas, 0, 0, 296, 88, 313, 721, false) {}

void GagePanel::createChildren() {
    // Controls are made all together or not at all, so update and onHover need to test only the
    // first pointer.
    if (!uiEntry(4)) return;
    Platform::GfxTexture* atlas = uiAtlas(4);
    const int ys[3] = {8, 30, 52};
    const int heights[3] = {17, 17, 6};
    const int ids[3] = {ID_OUTER, ID_INNER, ID_VIGOUR};
    const int atlasX[3] = {331, 504, 331};
    const int atlasY[3] = {694, 694, 712};
    const int labelY[3] = {12, 34, 51};
    for (int i = 0; i < 3; ++i) {
        // These buttons have no texture and keep the full BAR_WIDTH, so the hover area stays whole
        // while the drawn bar shrinks.
        hovers_[i] = new Vantrel::GUButton(nullptr, 81, ys[i], BAR_WIDTH, heights[i], 0, 0, GAGE_WHITE);
        addChild(hovers_[i], ids[i]);
    }
    for (int i = 0; i < 3; ++i) {
        bars_[i] = new Vantrel::GUComponent(atlas, 81, ys[i], BAR_WIDTH, heights[i], atlasX[i], atlasY[i],
                                            GAGE_WHITE);
        addChild(bars_[i]);
    }
    for (int i = 0; i < 3; ++i) {
        labels_[i] = new Vantrel::GULabel(nullptr, 100, labelY[i], BAR_WIDTH, heights[i], 0, 0, GAGE_WHITE);
        addChild(labels_[i]);
        labels_[i]->setVisible(false);
    }
    updateTransform();
}

void GagePanel::update() {
    if (!bars_[0]) return;
    HudServices& services = HudServices::current();
    PlayerData& player = services.player();
    const int current[3] = {player.info.outer(), player.info.inner(), player.stats.vigor};
    const int maximum[3] = {services.maxOuter(), services.maxInner(), services.maxVigor()};
    const int heights[3] = {17, 17, 6};
    for (int i = 0; i < 3; ++i) {
        int value = std::max(current[i], 0);
        int most = maximum[i];
        // With outer at 500 and a maximum of 420, value becomes 420, and 420 is stored in the
        // player data and, if there is an actor, in its copy, so the two agree.
        if (current[i] >= most) {
            value = std::max(most, 0);
            const auto stored = static_cast<int16_t>(most);
            if (i == OUTER) {
                player.info.setOuter(stored);
                if (player.actor) player.actor->info().setOuter(stored);
            } else if (i == INNER) {
                player.info.setInner(stored);
                if (player.actor) player.actor->info().setInner(stored);
            } else {
                // The actor keeps no vigour of its own.
                player.stats.vigor = stored;
            }
        }
        // Keeps the division below defined. A maximum of 0 gives value 0, width 0 and the text
        // "0/1".
        if (most <= 0) most = 1;
        // Widened to 64 bits so the product can't overflow; 100 of 420 gives 17200 / 420 = 40
        // pixels of 172.
        const int width =
            std::min(static_cast<int>(static_cast<int64_t>(value) * BAR_WIDTH / most), BAR_WIDTH);
        bars_[i]->setSize(width, heights[i]);
        labels_[i]->setText(gageValueText(value, maximum[i] <= 0 ? 1 : maximum[i]).c_str(), 0);
    }
    updateTransform();
}

void GagePanel::draw() {
    update();
    Vantrel::GUPanel::draw();
}

void GagePanel::hideValueLabels() {
    for (Vantrel::GULabel* label : labels_)
        if (label) label->setVisible(false);
}

void GagePanel::onHover(int id) {
    if (!labels_[0]) return;
    // -1 matches no index, so leaving the bars hides all three labels; 0 can't stand for none,
    // being OUTER.
    const int shown = id == ID_OUTER ? OUTER : id == ID_INNER ? INNER : id == ID_VIGOUR ? VIGOUR : -1;
    for (int i = 0; i < 3; ++i) {
        labels_[i]->setVisible(i == shown);
        if (i == shown) labels_[i]->setAlpha(GAGE_FULL_ALPHA);
    }
}

ExpPanel::ExpPanel() : GamePanel(nullptr, 0, 0, 240, 80, 0, 0, false) {}

void ExpPanel::createChildren() {
    if (!uiEntry(1)) return;
    Platform::GfxTexture* atlas = uiAtlas(1);
    const int ys[2] = {46, 72};
    const int atlasY[2] = {225, 251};
    for (int i = 0; i < 2; ++i) {
        bars_[i] = new Vantrel::GUComponent(atlas, 60, ys[i], 169, 2, 100, atlasY[i], GAGE_WHITE);
        addChild(bars_[i], ID_FIRST_BAR + i);
    }
    for (int i = 0; i < 2; ++i) {
        labels_[i] = new Vantrel::GULabel(nullptr, 70, ys[i], 100, 6, 0, 0, GAGE_WHITE);
        // Bars take ids 640 and 641, labels 642 and 643, hovers 644 and 645; a third bar would
        // make the ranges collide.
        addChild(labels_[i], ID_FIRST_BAR + 2 + i);
        labels_[i]->setVisible(false);
    }
    for (int i = 0; i < 2; ++i) {
        hovers_[i] = new Vantrel::GUButton(nullptr, 60, ys[i], 169, 2, 0, 0, GAGE_WHITE);
        addChild(hovers_[i], ID_FIRST_HOVER + i);
    }
    updateTransform();
}

void ExpPanel::update() {
    const PlayerData& player = HudServices::current().player();
    // The per-class need table this window would look in is never filled, so the need stays 1.
    value_ = std::max(player.stats.statValue, 0);
    need_ = 1;
    // value_ and need_ are set before this test, so value() and need() answer even without
    // controls.
    if (!bars_[0]) return;
    // The cap is applied in 64 bits, before the cast: 20000000 * 195 would not fit in an int.
    const int width =
        static_cast<int>(std::min<int64_t>(static_cast<int64_t>(value_) * BAR_WIDTH / need_, BAR_WIDTH));
    bars_[0]->setSize(width, 6);
    const std::string text = std::to_string(value_) + " / " + std::to_string(need_) + GAGE_EXPERIENCE_SUFFIX;
    for (Vantrel::GULabel* label : labels_) label->setText(text.c_str(), 0);
    updateTransform();
}

void ExpPanel::onHover(int id) {
    if (!labels_[0]) return;
    labels_[0]->setVisible(id == ID_FIRST_HOVER);
    labels_[1]->setVisible(id == ID_FIRST_HOVER + 1);
}
