// The link interface methods that reach the skill window and its learning confirmation, driven on the
// assembled client over the demo set (a class-1 player without a faction: the skill-button file
// "musajung" with the two forms of the sword art on tab 0, the first class-1 icon atlas) and checked
// by what the window does: its trees and atlas at set-up, the slide from the top, the pick and its
// icon, the quick slot the pick links, the general and upgrade skills, the replies' refreshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "assembledclient.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/skilldialogs.h"
#include "imbrel/windows/skillpanel.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vinput.h"

namespace assembly {
namespace {

constexpr int32_t SWORD_ART_1 = 100101, SWORD_ART_2 = 100102, UPGRADE_ART = 100601;
constexpr int32_t SWORD = 10101;
constexpr int32_t CLASS_ONE_ATLAS = 601;
constexpr int SKILL_WINDOW_REST_Y = 11;
constexpr int WEAPON_PART = 7;
// Either slide of the skill window takes 12 frames of 60 pixels.
constexpr int SLIDE_FRAMES = 13;

SkillPanel& skillWindow(AssembledClient& c) {
    SkillPanel* skills = c.screen().skillPanel();
    EXPECT_NE(skills, nullptr);
    return *skills;
}

ItemReplyWindows& skillReplies() {
    return ItemActionManager::instance().replyWindows();
}

// Learned entries set for one check; the list, the weapon part and the closed window come back after.
struct LearnedForTheCheck {
    LearnedForTheCheck(AssembledClient& client, std::vector<std::pair<int, LearnedSkill>> entries)
        : c(client) {
        PlayerData& data = PlayerData::instance();
        std::copy(std::begin(data.skills), std::end(data.skills), kept.begin());
        weapon = data.info.slotItem(WEAPON_PART);
        for (const auto& [index, entry] : entries) data.skills[index] = entry;
        skillWindow(c).rebuild();
    }
    ~LearnedForTheCheck() {
        PlayerData& data = PlayerData::instance();
        std::copy(kept.begin(), kept.end(), std::begin(data.skills));
        data.info.setSlotItem(WEAPON_PART, weapon);
        SkillPanel& skills = skillWindow(c);
        skills.clearPickedSkill();
        if (SkillConfirmPanel* confirm = c.screen().skillConfirmPanel()) confirm->setVisible(false);
        if (GXCursor2D* icon = c.screen().pickedIcon()) icon->setVisible(false);
        if (skills.isVisible()) {
            skills.setOpen(false);
            c.frames(SLIDE_FRAMES);
        }
        skills.rebuild();
        MessageNotifier::instance().setPending(false);
        c.takeSent();
    }
    // Opens the window and lets it come to rest at the top.
    void open() {
        HudServices::current().setOpen(InGameWindow::SKILL, true);
        c.frames(SLIDE_FRAMES);
        ASSERT_EQ(skillWindow(c).getPosition().y, SKILL_WINDOW_REST_Y);
    }
    // A left click in the middle of a component.
    void click(const Vantrel::GUComponent* part) {
        ASSERT_NE(part, nullptr);
        const Vantrel::GUPoint at = part->getAbsolutePosition();
        c.click(at.x + part->getSize().x / 2, at.y + part->getSize().y / 2);
        c.frames(1);
    }
    AssembledClient& c;
    std::array<LearnedSkill, LEARNED_SKILL_COUNT> kept{};
    int32_t weapon = 0;
};

SkillPanel::Entry* entryOf(AssembledClient& c, int32_t skillId) {
    SkillPanel::Entry* e = skillWindow(c).findEntry(0, skillId);
    EXPECT_NE(e, nullptr) << skillId;
    return e;
}

bool markShown(const SkillPanel::Entry& e, int mark) {
    return e.marks[static_cast<size_t>(mark)] && e.marks[static_cast<size_t>(mark)]->isVisible();
}

void treesAndAtlasAtSetUp(AssembledClient& c) {
    SkillPanel& skills = skillWindow(c);
    EXPECT_FALSE(c.screen().isPlaceholder(InGameWindow::SKILL));
    EXPECT_FALSE(c.screen().isPlaceholder(InGameWindow::SKILL_CONFIRM));
    ASSERT_EQ(skills.entries(0).size(), 2u);
    EXPECT_EQ(skills.entries(0)[0]->skillId, SWORD_ART_1);
    EXPECT_EQ(skills.entries(0)[1]->skillId, SWORD_ART_2);
    EXPECT_EQ(skills.getIconTextureId(), CLASS_ONE_ATLAS);
    const UiTexEntry* atlas = UITexCollector::instance().lookUp(CLASS_ONE_ATLAS);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->id, CLASS_ONE_ATLAS);
    EXPECT_NE(atlas->texture, nullptr);
    // The set-up's own refresh builds them again from the same file.
    InGameLinks::current().refreshAtSetup(InGameRefresh::SKILL_TREES);
    EXPECT_EQ(skills.entries(0).size(), 2u);
}

void skillWindowSlidesFromTheTop(AssembledClient& c) {
    SkillPanel& skills = skillWindow(c);
    ASSERT_FALSE(skills.isVisible());
    c.key('S', 's');
    c.frames(SLIDE_FRAMES);
    EXPECT_TRUE(skills.isVisible());
    EXPECT_EQ(skills.getPosition().y, SKILL_WINDOW_REST_Y);
    c.key(GamePanel::KEY_ESCAPE, GamePanel::KEY_ESCAPE);
    c.frames(SLIDE_FRAMES);
    EXPECT_FALSE(skills.isVisible());
    EXPECT_LE(skills.getPosition().y + SkillPanel::HEIGHT, 0);
    skillReplies().openSkillWindow();
    c.frames(SLIDE_FRAMES);
    EXPECT_TRUE(skills.isVisible());
    EXPECT_EQ(skills.getPosition().y, SKILL_WINDOW_REST_Y);
    skillReplies().closeSkillWindow();
    c.frames(SLIDE_FRAMES);
    EXPECT_FALSE(skills.isVisible());
}

void pickLinksAQuickSlot(AssembledClient& c) {
    // The learned list is full from its start: the general trees look at its first entries only.
    LearnedForTheCheck learned(c, {{0, {SWORD_ART_1, 1, {}}}, {1, {SWORD_ART_2, 0, {}}}});
    HudServices& hud = HudServices::current();
    // The icons of the button records: the second form's at (23, 0) of the class atlas.
    const HudIcon second = hud.skillIcon(1);
    EXPECT_TRUE(second.valid());
    EXPECT_EQ(second.x, 23);
    EXPECT_EQ(second.y, 0);
    EXPECT_EQ(second.texture, GamePanel::uiAtlas(CLASS_ONE_ATLAS));
    EXPECT_FALSE(hud.skillIcon(LEARNED_SKILL_COUNT).valid());

    learned.open();
    SkillPanel::Entry* first = entryOf(c, SWORD_ART_1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(markShown(*first, SkillTrees::MARK_INCOMPLETE));
    learned.click(first->icon);
    EXPECT_EQ(hud.pickedSkill(), 0);
    EXPECT_TRUE(ScreenServices::current().pickedIconVisible());
    InGameLinks::current().clearPickedSkill();
    EXPECT_EQ(hud.pickedSkill(), -1);

    learned.click(first->icon);
    ASSERT_EQ(hud.pickedSkill(), 0);
    LinkPanel* bar = c.screen().linkPanel();
    ASSERT_NE(bar, nullptr);
    c.takeSent();
    // The first slot, where its icon lies.
    learned.click(bar->getSlotIcon(0));
    const std::vector<SentPacket> sent = c.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].group, 2);
    EXPECT_EQ(sent[0].type, 17);
    EXPECT_EQ(Bytes(sent[0].payload.begin(), sent[0].payload.begin() + 3), (Bytes{0, 2, 0}));
    skillReplies().endSkillPick();
    EXPECT_EQ(hud.pickedSkill(), -1);
    EXPECT_FALSE(ScreenServices::current().pickedIconVisible());
}

void generalAndUpgradeSkills(AssembledClient& c) {
    LearnedForTheCheck learned(c, {{0, {SWORD_ART_1, 1, {}}}, {1, {UPGRADE_ART, 1, {}}}});
    SkillWindowLink& link = SkillWindowLink::current();
    PlayerData::instance().info.setSlotItem(WEAPON_PART, 0);
    EXPECT_EQ(link.generalSkill(), 0);
    EXPECT_EQ(link.generalSkillIndex(), SkillWindowLink::NO_SKILL);
    PlayerData::instance().info.setSlotItem(WEAPON_PART, SWORD);
    EXPECT_EQ(link.generalSkill(), SWORD_ART_1);
    EXPECT_EQ(link.generalSkillIndex(), 0);
    // Not complete: the first form has no form below it to use, though the entry is the weapon's.
    PlayerData::instance().skills[0].value = 0;
    EXPECT_EQ(link.generalSkill(), 0);
    EXPECT_EQ(link.generalSkillIndex(), 0);

    EXPECT_EQ(HudServices::current().upgradeSkillIndex(), 1);
    PlayerData::instance().skills[1] = LearnedSkill{};
    EXPECT_EQ(HudServices::current().upgradeSkillIndex(), -1);
}

void learningRepliesRefreshTheTree(AssembledClient& c) {
    LearnedForTheCheck learned(c, {{0, {SWORD_ART_1, 0, {}}}});
    SkillPanel::Entry* first = entryOf(c, SWORD_ART_1);
    SkillPanel::Entry* second = entryOf(c, SWORD_ART_2);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(markShown(*first, SkillTrees::MARK_INCOMPLETE));
    EXPECT_FALSE(markShown(*first, SkillTrees::MARK_NOT_LEARNED));
    EXPECT_TRUE(markShown(*second, SkillTrees::MARK_NOT_LEARNED));

    // Not complete: the click asks to complete it.
    learned.open();
    learned.click(first->icon);
    SkillConfirmPanel* confirm = c.screen().skillConfirmPanel();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->skillId(), SWORD_ART_1);
    socialServices().hideSkillConfirm();
    EXPECT_FALSE(confirm->isVisible());

    // The learning reply completes the entry: its button loses the incomplete mark.
    PlayerData::instance().skills[0].value = 1;
    socialServices().refreshSkillButton(*findSkill(SWORD_ART_1));
    EXPECT_FALSE(markShown(*first, SkillTrees::MARK_INCOMPLETE));
    socialServices().rebuildSkillWindow();
    first = entryOf(c, SWORD_ART_1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(markShown(*first, SkillTrees::MARK_INCOMPLETE));
}

void skillBookRepliesRefreshTheTree(AssembledClient& c) {
    LearnedForTheCheck learned(c, {});
    SkillPanel::Entry* first = entryOf(c, SWORD_ART_1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(markShown(*first, SkillTrees::MARK_NOT_LEARNED));
    PlayerData::instance().skills[0] = LearnedSkill{SWORD_ART_1, 1, {}};
    skillReplies().refreshSkillTab(SWORD_ART_1);
    EXPECT_FALSE(markShown(*first, SkillTrees::MARK_NOT_LEARNED));
    EXPECT_FALSE(markShown(*first, SkillTrees::MARK_INCOMPLETE));

    PlayerData::instance().skills[1] = LearnedSkill{SWORD_ART_2, 0, {}};
    skillReplies().showLearnedSkill(1);
    SkillPanel::Entry* second = entryOf(c, SWORD_ART_2);
    ASSERT_NE(second, nullptr);
    skillReplies().updateSkillButton(1);
    EXPECT_EQ(skillWindow(c).currentEntry(), second->icon);
    EXPECT_EQ(skillWindow(c).currentTab(), 0);
}

void tooltipGoesWhenTheMouseLeaves(AssembledClient& c) {
    SkillPanel& skills = skillWindow(c);
    Descriptor* tip = skills.tooltip();
    ASSERT_NE(tip, nullptr);
    tip->showSkill(SWORD_ART_1, 0, 0, 0);
    EXPECT_TRUE(tip->shown());
    InGameLinks::current().hideTooltip(InGameWindow::SKILL);
    EXPECT_FALSE(tip->shown());
    tip->showSkill(SWORD_ART_1, 0, 0, 0);
    // The mouse over the gauges, away from the (closed) skill window.
    Vantrel::MouseState::instance().move(5, 5);
    Vantrel::Application::instance().drainEvents();
    EXPECT_FALSE(tip->shown());
}

struct SkillConnection {
    const char* method;
    const char* effect;
    void (*check)(AssembledClient&);
};

const SkillConnection SKILL_CONNECTIONS[] = {
    {"InGameLinks::refreshAtSetup (SKILL_TREES)", "the trees and the class atlas at set-up",
     treesAndAtlasAtSetUp},
    {"HudServices::setOpen (SKILL), ItemReplyWindows::openSkillWindow/closeSkillWindow",
     "the skill window slides down from the top and back", skillWindowSlidesFromTheTop},
    {"HudServices::skillIcon/pickedSkill, InGameLinks::clearPickedSkill, ItemReplyWindows::endSkillPick",
     "a picked skill links a quick slot", pickLinksAQuickSlot},
    {"SkillWindowLink::generalSkill/generalSkillIndex, HudServices::upgradeSkillIndex",
     "the weapon's general skill and the upgrade skill", generalAndUpgradeSkills},
    {"SocialServices::refreshSkillButton/hideSkillConfirm/rebuildSkillWindow",
     "a learning completes the entry", learningRepliesRefreshTheTree},
    {"ItemReplyWindows::refreshSkillTab/showLearnedSkill/updateSkillButton",
     "a skill book shows on its entry", skillBookRepliesRefreshTheTree},
    {"InGameLinks::hideTooltip (SKILL)", "the skill tooltip goes", tooltipGoesWhenTheMouseLeaves},
};

class SkillConnectionTest : public AssembledClientTest,
                            public ::testing::WithParamInterface<SkillConnection> {};

TEST_P(SkillConnectionTest, ReachesTheSkillWindow) {
    const SkillConnection& row = GetParam();
    SCOPED_TRACE(std::string(row.method) + ": " + row.effect);
    row.check(client());
}

std::string skillRowName(const ::testing::TestParamInfo<SkillConnection>& info) {
    std::string name;
    for (const char* p = info.param.effect; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(AssembledClient, SkillConnectionTest, ::testing::ValuesIn(SKILL_CONNECTIONS),
                         skillRowName);

}  // namespace
}  // namespace assembly
