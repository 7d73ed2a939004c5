// Where the links of the other folders reach the skill window and its learning confirmation: the
// quick-slot bar's icons and pick, the inventory's upgrade skill, the skill-use controller's general
// skill, the item replies after a skill book or a quick-slot link, the social replies after a
// learning, the in-game screen's own right click and set-up, the loading screen's icon atlases. Each reaches
// its window only while the screen is built and answers "none" otherwise, so the rules and replies run the
// same before the first world entry and in tests without a screen.
//
// The replies name a learned index or a skill; the tab they refresh is the one of the skill's button
// (its group's for kinds 0, 6, 7, 11 and 18), and a skill without a button refreshes nothing.
#include "imbrel/character/playerdata.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/loadhandler.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/skilldialogs.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/skilltrees.h"
#include "imbrel/windows/windowingamelinks.h"
#include "imbrel/windows/windowitemreplies.h"
#include "imbrel/windows/windowsocialservices.h"

namespace {

SkillPanel* skillLinkWindow() {
    return MainWindow::existingPart(&MainWindow::skillPanel);
}

const PlayerData& skillLinkPlayer() {
    return HudServices::current().player();
}

const SkillData* skillLinkLearned(int index) {
    if (index < 0 || index >= LEARNED_SKILL_COUNT) return nullptr;
    const int32_t id = skillLinkPlayer().skills[index].skillId;
    return id != 0 ? findSkill(id) : nullptr;
}

// The button a skill stands on: its own, else (`byGroup`) one of a skill of its group.
const SkillAssist* skillLinkButton(const SkillData& skill, bool byGroup) {
    const SkillAssist* own = findSkillAssist(skill.id());
    if (own != nullptr || !byGroup) return own;
    const SkillAssist* found = nullptr;
    forEachSkillAssist([&](const SkillAssist& r) {
        const SkillData* other = findSkill(r.skillId());
        if (other && SkillTrees::sameGroup(*other, skill)) found = &r;
        return found == nullptr;
    });
    return found;
}

}  // namespace

// ---- The quick-slot bar and the inventory ----

HudIcon WindowHudServices::skillIcon(int learnedIndex) {
    const SkillPanel* skills = skillLinkWindow();
    if (skills == nullptr || learnedIndex < 0 || learnedIndex >= LEARNED_SKILL_COUNT) return {};
    const Vantrel::GUPoint uv = skills->getSkillIconUV(learnedIndex);
    return {GamePanel::uiAtlas(skills->getIconTextureId()), uv.x, uv.y};
}

int WindowHudServices::pickedSkill() const {
    const SkillPanel* skills = skillLinkWindow();
    return skills ? skills->getPickedSkill() : -1;
}

void WindowHudServices::clearPickedSkill() {
    if (SkillPanel* skills = skillLinkWindow()) skills->clearPickedSkill();
}

int WindowHudServices::upgradeSkillIndex() {
    const SkillPanel* skills = skillLinkWindow();
    // No form of it usable yet (the first form not complete) is no upgrade skill either.
    if (skills == nullptr || skills->getKind11Skill() == 0) return -1;
    const uint8_t index = skills->getKind11SkillIndex();
    return index == SkillPanel::NO_SKILL ? -1 : index;
}

// ---- The skill-use controller ----

int32_t WindowHudServices::generalSkill() {
    const SkillPanel* skills = skillLinkWindow();
    return skills ? skills->getGeneralSkill() : 0;
}

uint8_t WindowHudServices::generalSkillIndex() {
    const SkillPanel* skills = skillLinkWindow();
    return skills ? skills->getGeneralSkillIndex() : SkillPanel::NO_SKILL;
}

// ---- The in-game screen's own input ----

void WindowInGameLinks::clearPickedSkill() {
    if (SkillPanel* skills = skillLinkWindow()) skills->clearPickedSkill();
}

// ---- The item replies ----

void WindowItemReplies::openSkillWindow() {
    if (SkillPanel* skills = skillLinkWindow()) skills->setOpen(true);
}

void WindowItemReplies::closeSkillWindow() {
    SkillPanel* skills = skillLinkWindow();
    if (skills && skills->isVisible()) skills->setOpen(false);
}

void WindowItemReplies::rebuildSkillWindow() {
    if (SkillPanel* skills = skillLinkWindow()) skills->rebuild();
}

void WindowItemReplies::showLearnedSkill(int index) {
    SkillPanel* skills = skillLinkWindow();
    const SkillData* skill = skillLinkLearned(index);
    const SkillAssist* button = skill ? skillLinkButton(*skill, true) : nullptr;
    if (skills && button) skills->showLearnedSkill(button->category(), skill->id());
}

void WindowItemReplies::refreshSkillTab(int32_t skillId) {
    SkillPanel* skills = skillLinkWindow();
    const SkillData* skill = findSkill(skillId);
    const SkillAssist* button = skill ? skillLinkButton(*skill, true) : nullptr;
    if (skills && button) skills->refreshTab(button->category());
}

void WindowItemReplies::updateSkillButton(int index) {
    SkillPanel* skills = skillLinkWindow();
    const SkillData* skill = skillLinkLearned(index);
    const SkillAssist* button = skill ? skillLinkButton(*skill, false) : nullptr;
    if (skills && button) skills->updateSkillButton(button->category(), skill->id());
}

void WindowItemReplies::endSkillPick() {
    if (SkillPanel* skills = skillLinkWindow()) skills->clearPickedSkill();
    if (GXCursor2D* icon = MainWindow::existingPart(&MainWindow::pickedIcon)) icon->setVisible(false);
}

// ---- The social replies ----

void WindowSocialServices::refreshSkillButton(const SkillData& skill) {
    SkillPanel* skills = skillLinkWindow();
    const bool byGroup = SkillTrees::isGroupKind(skill.kind());
    const SkillAssist* button = skillLinkButton(skill, byGroup);
    if (skills == nullptr || button == nullptr) return;
    if (byGroup)
        skills->refreshSkillByGroup(button->category(), skill.id());
    else
        skills->refreshSkillById(button->category(), skill.id());
}

void WindowSocialServices::hideSkillConfirm() {
    if (SkillConfirmPanel* confirm = MainWindow::existingPart(&MainWindow::skillConfirmPanel))
        confirm->setVisible(false);
}

void WindowSocialServices::rebuildSkillWindow() {
    if (SkillPanel* skills = skillLinkWindow()) skills->rebuild();
}

// ---- The loading screen ----

bool WindowLoadSteps::skillIcons() {
    return SkillPanel::loadSkillIcons();
}
