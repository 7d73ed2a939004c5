/*
 * Builds a window of teachable skills from the NPC skill records and reacts to the mouse over
 * them. createChildren makes a frame, an icon and two overlays for each record, and refresh shows
 * or hides the overlays by what the player has learned. onHover and onControl then read the first
 * overlay's visibility as the sign of an unlearned skill instead of asking the player data, so
 * refresh must run again whenever the learned skills change. Connectors are made only when a skill
 * is first hovered and are kept from then on.
 */
#include "imbrel/windows/npcskillpanel.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/windows/skilldialogs.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/skilltrees.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t TEACH_WHITE = 0xFFFFFFFFu;
constexpr int TEACH_CENTRE = 2;
constexpr int TEACH_LINE = 12;
// Follow-up places 0 to 4 of a skill are read; from place 5 on the lookup answers 0.
constexpr int TEACH_FOLLOWERS = 5;

// Shared by all instances and kept after a window is gone, so the next window built can remove the
// atlas the last one registered. It is -1 while this window has no registration of its own.
int32_t& npcBackgroundRegistration() {
    static int32_t id = -1;
    return id;
}

}  // namespace

NpcSkillPanel::NpcSkillPanel() : GamePanel(nullptr, X, Y, WIDTH, HEIGHT, 0, 0, false) {
    // Releases act, and while the player waits for revival they and Esc are refused with 812.
    setMenuBarWindow(true);
}

int32_t NpcSkillPanel::registeredBackground() {
    return npcBackgroundRegistration();
}

// Chooses the atlas by the player's class and alignment, swaps this window's registration for it
// and adds the picture. If the last registration was 20 and both the skill window and the new
// choice are 21, then 20 is removed, nothing is added and the stored id becomes -1. When no atlas
// fits, the window has no background and the old registration stays.
void NpcSkillPanel::registerBackground() {
    const CharInfo& info = HudServices::current().player().info;
    const SkillTrees::IconAtlas* atlas =
        SkillTrees::chooseBackground(SkillTrees::iconAtlases(), info.characterClass(), info.alignment());
    if (atlas == nullptr) return;
    UITexCollector& table = UITexCollector::instance();
    const int32_t skillWindows = SkillPanel::registeredIconAtlas();
    int32_t& mine = npcBackgroundRegistration();
    // An id the skill window now holds must not be removed, or that window would lose its atlas.
    if (mine >= 0 && mine != skillWindows) table.remove(mine);
    mine = -1;
    // The skill window's own registration of the same atlas is left to it.
    if (atlas->id != skillWindows) {
        table.add(atlas->id, atlas->file);
        mine = atlas->id;
    }
    background_ = new Vantrel::GUComponent(uiAtlas(atlas->id), 0, 0, WIDTH, HEIGHT, 0, 0, TEACH_WHITE);
    addChild(background_);
}

void NpcSkillPanel::createChildren() {
    // With no frame texture nothing is built: the button list stays empty and tooltip_ stays null,
    // which onHover allows for.
    if (!uiEntry(FRAME_TEXTURE)) return;
    registerBackground();
    // Connectors are created later, on hover. This layer, added ahead of the frames and icons,
    // keeps their place in the child order before the buttons.
    connectorLayer_ = new Vantrel::GUPanel(nullptr, 0, 0, WIDTH, HEIGHT, 0, 0, false, TEACH_WHITE);
    addChild(connectorLayer_);
    addChild(new Vantrel::GUComponent(nullptr, 340, 19, 35, 17, 0, 0, TEACH_WHITE));
    Platform::GfxTexture* frames = uiAtlas(FRAME_TEXTURE);
    forEachNpcSkillAssist([&](const NpcSkillAssist& r) {
        Button b;
        b.skillId = r.skillId();
        const int x = SkillTrees::coord(r.x()), y = SkillTrees::coord(r.y());
        b.frame = new Vantrel::GUComponent(frames, x, y, 53, 53, 136, 898, TEACH_WHITE);
        addChild(b.frame);
        // The same image serves all three states, so the icon itself never changes; the overlays
        // tell the skill's state.
        b.icon = new Vantrel::GUButton(uiAtlas(r.iconTexture()), x + 14, y + 6, 23, 23, r.iconX(), r.iconY(),
                                       r.iconX(), r.iconY(), r.iconX(), r.iconY(), TEACH_WHITE);
        // The record's button number becomes the child's id, which buttonById later matches.
        addChild(b.icon, r.button());
        const int overlayAtlasX[2] = {247, 218};
        for (int i = 0; i < 2; ++i) {
            // The overlay reaches 3 pixels past the icon on each side: the icon spans x + 14 to x
            // + 37, the overlay x + 11 to x + 40.
            b.overlays[i] =
                new Vantrel::GUComponent(frames, x + 11, y + 3, 29, 29, overlayAtlasX[i], 922, TEACH_WHITE);
            addChild(b.overlays[i]);
        }
        buttons_.push_back(b);
        return true;
    });
    addChild(new Vantrel::GUButton(uiAtlas(2), 721, 610, 59, 77, 301, 947, 360, 947, 301, 947, TEACH_WHITE),
             ID_CLOSE);
    tooltip_ = new Vantrel::GUPanel(uiAtlas(TOOLTIP_TEXTURE), 78, 365, 300, 100, 0, 0, false, TEACH_WHITE);
    addChild(tooltip_);
    for (int i = 0; i < TOOLTIP_LINES; ++i) {
        tooltipLines_[i] = new Vantrel::GULabel(nullptr, 0, 5 + 20 * i, 300, 20, 0, 0, TEACH_WHITE);
        tooltip_->addChild(tooltipLines_[i]);
    }
    tooltip_->setVisible(false);
    // Gives the overlays their first true state, which hovering and clicking rely on.
    refresh();
    updateTransform();
}

// With complete set, a learned entry whose value is still 0 does not count.
bool NpcSkillPanel::learned(int32_t skillId, bool complete) const {
    const PlayerData& player = HudServices::current().player();
    const int index = SkillTrees::findLearned(player, skillId);
    return index >= 0 && (!complete || player.skills[index].value != 0);
}

void NpcSkillPanel::refresh() {
    for (Button& b : buttons_)
        for (int i = 0; i < 2; ++i) {
            // A skill not learned shows both overlays, one learned with value 0 shows only the
            // second, and one with any other value shows neither.
            const bool shown = !learned(b.skillId, i == 1);
            if (b.overlays[i]->isVisible() != shown) b.overlays[i]->setVisible(shown);
        }
}

const NpcSkillPanel::Button* NpcSkillPanel::findButton(int32_t skillId) const {
    for (const Button& b : buttons_)
        if (b.skillId == skillId) return &b;
    return nullptr;
}

const NpcSkillPanel::Button* NpcSkillPanel::buttonById(int id) const {
    // -1 stands for no control, so it is refused before it could match an icon that has that id.
    if (id == -1) return nullptr;
    for (const Button& b : buttons_)
        if (b.icon->getId() == id) return &b;
    return nullptr;
}

// Walks the skills that follow skillId and draws the links not yet drawn. Connectors are keyed by
// the skill they lead to, so a skill that follows two others keeps only the first link made.
void NpcSkillPanel::addConnectors(int32_t skillId) {
    const auto followers = [](int32_t id, int i) {
        const SkillData* s = findSkill(id);
        return s && i < TEACH_FOLLOWERS ? s->followUp(static_cast<size_t>(i)) : 0;
    };
    const auto hasButton = [this](int32_t id) { return findButton(id) != nullptr; };
    Platform::GfxTexture* lines = uiAtlas(CONNECTOR_TEXTURE);
    for (const auto& [from, to] : SkillTrees::followerLinks(skillId, followers, hasButton)) {
        const Button* a = findButton(from);
        const Button* b = findButton(to);
        // Created once for a skill, however many walks reach it.
        if (a == nullptr || b == nullptr || connectors_.count(to) != 0) continue;
        const Vantrel::GUPoint p = a->icon->getPosition(), q = b->icon->getPosition();
        // The horizontal piece runs at the upper icon's height and the vertical one drops at the
        // target's x. From (100, 100) to (180, 190) they are 80 x 12 at (100, 105) and 12 x 90 at
        // (185, 100). min and abs keep the sizes positive when the target lies to the left or
        // above.
        auto* across = new Vantrel::GUComponent(lines, std::min(p.x, q.x), p.y + 5, std::abs(q.x - p.x),
                                                TEACH_LINE, 0, 40, TEACH_WHITE);
        auto* down = new Vantrel::GUComponent(lines, q.x + 5, std::min(p.y, q.y), TEACH_LINE,
                                              std::abs(q.y - p.y), 0, 40, TEACH_WHITE);
        connectorLayer_->addChild(across);
        connectorLayer_->addChild(down);
        connectors_[to] = {across, down};
    }
    connectorLayer_->updateTransform();
}

void NpcSkillPanel::onHover(int id) {
    const Button* b = buttonById(id);
    const SkillData* skill = b ? findSkill(b->skillId) : nullptr;
    if (skill == nullptr || tooltip_ == nullptr) {
        if (tooltip_ && tooltip_->isVisible()) tooltip_->setVisible(false);
        return;
    }
    addConnectors(skill->id());
    // Every line is emptied first, so a shorter description leaves nothing of the previous skill
    // behind.
    for (Vantrel::GULabel* line : tooltipLines_) line->setText("", 0);
    tooltipLines_[0]->setText(std::string(skill->name()).c_str(), TEACH_CENTRE);
    if (!b->overlays[0]->isVisible()) {
        const auto pieces = SkillTrees::descriptionPieces(skill->description());
        for (size_t i = 0; i < pieces.size(); ++i)
            tooltipLines_[i + 1]->setText(std::string(pieces[i]).c_str(), TEACH_CENTRE);
    }
    // The overlay serves as the anchor even while hidden: at (300, 200) it puts the tooltip at
    // (200, 225).
    const Vantrel::GUPoint at = b->overlays[0]->getPosition();
    tooltip_->setPosition(at.x - 100, at.y + 25);
    if (!tooltip_->isVisible()) tooltip_->setVisible(true);
    tooltip_->setAlpha(255);
    tooltip_->updateTransform();
}

bool NpcSkillPanel::onControl(int id) {
    if (id == ID_CLOSE) {
        setVisible(false);
        return true;
    }
    const Button* b = buttonById(id);
    // Ids that belong to no skill are left to the toolkit; a click on a learned skill is taken
    // without effect.
    if (b == nullptr) return false;
    // A learned skill is not taught again.
    if (b->overlays[0]->isVisible())
        if (SkillConfirmPanel* confirm = MainWindow::existingPart(&MainWindow::skillConfirmPanel))
            confirm->open(b->skillId);
    return true;
}
