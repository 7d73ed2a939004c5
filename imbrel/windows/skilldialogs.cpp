/*
 * Builds the dialog's widgets once, then refills the same labels for each skill it is opened for.
 * Opening judges the requirements and keeps the outcome together with the skill id; OK reads only
 * these two, so its verdict is the one from the moment of opening. The children must exist first,
 * because opening does nothing while the labels are missing.
 */
#include "imbrel/windows/skilldialogs.h"

#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/character/skilltooltip.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/skill.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/skilltrees.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t LEARN_WHITE = 0xFFFFFFFFu;
constexpr int LEARN_CENTRE = 2;
constexpr int LEARN_LINE_Y = 85, LEARN_LINE_STEP = 15, LEARN_LINE_HEIGHT = 12;

}  // namespace

SkillConfirmPanel::SkillConfirmPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 300, 722, true) {}

void SkillConfirmPanel::createChildren() {
    if (!uiEntry(ATLAS)) return;
    Platform::GfxTexture* atlas = uiAtlas(ATLAS);
    auto label = [this](int y) {
        auto* l = new Vantrel::GULabel(nullptr, 0, y, WIDTH, LEARN_LINE_HEIGHT, 0, 0, LEARN_WHITE);
        addChild(l);
        return l;
    };
    nameLabel_ = label(30);
    pointsLabel_ = label(45);
    questionLabel_ = label(60);
    questionLabel_->setText(tooltipText("이 무공을 배우시겠습니까?").c_str(), LEARN_CENTRE);
    separator_ = new Vantrel::GUComponent(atlas, 2, 75, 356, 4, 660, 980, LEARN_WHITE);
    addChild(separator_);
    // The six checks made in open fill at most the lines from y 85 to 85 + 15 * 5 = 160, which
    // stay above the buttons at y 220.
    for (int k = 0; k < LINES; ++k)
        requirementLabels_[static_cast<size_t>(k)] = label(LEARN_LINE_Y + LEARN_LINE_STEP * k);
    okButton_ = new Vantrel::GUButton(atlas, 60, 220, 113, 40, 660, 984, 660, 984, 187, 956, LEARN_WHITE);
    addChild(okButton_, ID_OK);
    cancelButton_ =
        new Vantrel::GUButton(atlas, 187, 220, 113, 40, 773, 984, 773, 984, 886, 984, LEARN_WHITE);
    addChild(cancelButton_, ID_CANCEL);
    updateTransform();
}

void SkillConfirmPanel::open(int32_t skillId) {
    const SkillData* skill = findSkill(skillId);
    if (skill == nullptr || nameLabel_ == nullptr) return;
    const PlayerData& player = HudServices::current().player();
    nameLabel_->setText(std::string(skill->name()).c_str(), LEARN_CENTRE);
    pointsLabel_->setText(
        (std::to_string(skill->pointCost()) + tooltipText("의 포인트가 필요합니다.")).c_str(), LEARN_CENTRE);
    // A second skill replaces every line of the first, and its requirements are judged afresh.
    for (Vantrel::GULabel* line : requirementLabels_) {
        line->setText("", 0);
        line->setColor(LEARN_WHITE);
    }
    requirementsMet_ = 1;
    using Check = bool (*)(const SkillData&, const PlayerData&, TooltipLine&);
    const Check checks[] = {SkillTooltip::requiredStr,  SkillTooltip::requiredInte,
                            SkillTooltip::requiredDex,  SkillTooltip::requiredVital,
                            SkillTooltip::requiredAgil, SkillTooltip::requiredSkillValue};
    size_t next = 0;
    for (Check check : checks) {
        TooltipLine line(TooltipLine::ITEM_CAPACITY);
        // Every check runs for its line, even after one failed.
        if (!check(*skill, player, line)) requirementsMet_ = 0;
        // A check that writes nothing takes no label, so the lines close up: if only the second
        // and fifth check write, their texts land in labels 0 and 1.
        if (line.empty() || next >= requirementLabels_.size()) continue;
        requirementLabels_[next]->setColor(line.colour);
        requirementLabels_[next]->setText(line.text().c_str(), LEARN_CENTRE);
        ++next;
    }
    skillId_ = skillId;
    if (!isVisible()) setVisible(true);
    updateTransform();
}

void SkillConfirmPanel::close() {
    // Until open judges again, an OK that still arrives gets the notice instead of sending a
    // request.
    requirementsMet_ = 0;
    setVisible(false);
}

bool SkillConfirmPanel::onControl(int id) {
    if (id == ID_CANCEL) {
        close();
        return true;
    }
    // OK leaves the dialog showing on each of its paths; here only Cancel and Esc close it.
    if (id != ID_OK) return false;
    if (!requirementsMet_) {
        ScreenServices::current().showNotice(NOTICE_UNMET);
        return true;
    }
    // A skill that is not among the learned ones (the NPC's teaching window) has no entry to learn.
    const int index = SkillTrees::findLearned(HudServices::current().player(), skillId_);
    // The request names the skill by its place in the learned table, not by its skill id.
    if (index >= 0) SocialState::instance().requestSkillLearn(static_cast<uint8_t>(index));
    return true;
}
