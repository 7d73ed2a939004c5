// The learning confirmation (requirement lines, notice 149, the learn request) and the NPC's teaching
// window (connectors along following skills, the tooltip's pieces, the confirmation it opens, which
// never reaches a learned entry), on the built in-game screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "imbrel/character/tooltipline.h"
#include "imbrel/data/uitex.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/npcskillpanel.h"
#include "skillfixture.h"

namespace skilldialogstest {
namespace {

using skilltest::Bytes;
using skilltest::Skill;

// The ids are arbitrary but distinct. Each one names a skill with a different kind of requirement:
// two stats, none at all, or a skill value.
constexpr int32_t HARD = 5001, EASY = 5002, VALUED = 5003;
constexpr uint32_t WHITE = 0xFFFFFFFFu, LIGHT_RED = 0xFFFF4040u;

// Serves three skills that differ only in what they ask of the player, then works on the
// confirmation panel that the base fixture took from the in-game screen.
class SkillConfirmTest : public skilltest::SkillWindowTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: it builds the screen, fills in confirm and resets the
        // player data that the lines below write to.
        SkillWindowTest::SetUp();
        Skill hard{HARD, 50, 1, 1};
        hard.name = "hard art";
        hard.pointCost = 3;
        hard.requiredStats = {50, 0, 0, 0, 40};  // STR and AGIL
        Skill easy{EASY, 51, 1, 1};
        easy.name = "easy art";
        easy.pointCost = 2;
        Skill valued{VALUED, 52, 1, 1};
        valued.name = "valued art";
        valued.requiredValue = 9;
        // No skill buttons are served, because the confirmation is opened by skill id and needs
        // just the skill table.
        serveSkills({hard, easy, valued}, {});
        setPlayer(1, 0, 0.0f);
    }
    // Reads every line the panel has, blank ones included, so text left over from an earlier skill
    // shows up in a comparison.
    std::vector<std::string> lines() const {
        std::vector<std::string> texts;
        for (int i = 0; i < SkillConfirmPanel::LINES; ++i)
            texts.push_back(confirm->requirementLine(i)->getText());
        return texts;
    }
    std::vector<uint32_t> colours() const {
        std::vector<uint32_t> c;
        for (int i = 0; i < SkillConfirmPanel::LINES; ++i)
            c.push_back(confirm->requirementLine(i)->getColor());
        return c;
    }
    // A press on a button of the modal confirmation, through the screen.
    void press(int id) { release(confirm->findChild(id)); }
};

TEST_F(SkillConfirmTest, RequirementLinesInTheirColoursAndWhetherOkSends) {
    // One opening of the confirmation: the skill, the player's points, the lines expected, and
    // whether OK may send.
    struct Case {
        const char* name;
        int32_t skill;
        int16_t skillValue;  // the player's free points
        std::vector<std::string> lines;
        std::vector<uint32_t> colours;
        bool met;
    };
    const Case cases[] = {
        {"two unmet",
         HARD,
         5,
         {tooltipText("필요 힘 : ") + "50", tooltipText("필요 민첩 : ") + "40"},
         {LIGHT_RED, LIGHT_RED},
         false},
        {"the skill value unmet", VALUED, 5, {tooltipText("필요 무공값 : ") + "9"}, {LIGHT_RED}, false},
        {"the skill value met", VALUED, 9, {tooltipText("필요 무공값 : ") + "9"}, {WHITE}, true},
        {"nothing required", EASY, 5, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the panel opens, since the lines and their colours are checked as they stand
        // after open. VALUED asks for 9: with 5 points its line is red, with exactly 9 it is
        // white, so an equal value is enough.
        PlayerData::instance().stats.skillValue = c.skillValue;
        // The skill must sit among the learned ones for OK to send anything. Index 3 is what the
        // request is expected to carry, and value 0 leaves the entry not complete.
        learn(3, c.skill, 0);
        // After a first skill with lines of its own: the second one's replace them all.
        confirm->open(HARD);
        confirm->open(c.skill);
        ASSERT_TRUE(confirm->isVisible());
        std::vector<std::string> expected = c.lines;
        // Pads with empty strings: lines the skill does not use must be blank, even though HARD
        // has just filled two of them.
        expected.resize(SkillConfirmPanel::LINES);
        EXPECT_EQ(lines(), expected);
        std::vector<uint32_t> expectedColours = c.colours;
        // Unused lines must be white again. For EASY this proves that the red left by HARD's two
        // lines was reset along with their text.
        expectedColours.resize(SkillConfirmPanel::LINES, WHITE);
        EXPECT_EQ(colours(), expectedColours);
        EXPECT_EQ(confirm->requirementsMet(), c.met);
        EXPECT_EQ(confirm->nameLabel()->getText(), std::string(findSkill(c.skill)->name()));
        EXPECT_EQ(confirm->questionLabel()->getText(), tooltipText("이 무공을 배우시겠습니까?"));
        // Drops what was recorded up to here, so a notice found below can come only from the press
        // on OK.
        takeCalls();
        press(SkillConfirmPanel::ID_OK);
        const std::vector<std::string> calls = takeCalls();
        const bool refused = std::find(calls.begin(), calls.end(), "notice 149") != calls.end();
        EXPECT_EQ(refused, !c.met);
        // Group 2, type 41, with one byte: the learned index 3, not the skill id. When a
        // requirement is unmet nothing leaves at all.
        EXPECT_EQ(takeSent(), c.met ? std::vector<std::string>{"2/41 3"} : std::vector<std::string>{});
        // The window stays for the reply.
        EXPECT_TRUE(confirm->isVisible());
        // No reply arrives in this test, so the pending mark is cleared by hand before the next
        // case presses OK.
        MessageNotifier::instance().setPending(false);
    }
    // The last case opened EASY, which costs 2 points, so the label begins with that number.
    EXPECT_EQ(confirm->pointsLabel()->getText(), "2" + tooltipText("의 포인트가 필요합니다."));
}

// EASY asks for nothing and was never given to learn(), so the missing learned entry alone is what
// stops the request.
TEST_F(SkillConfirmTest, ASkillNotAmongTheLearnedSendsNothingAndCancelOrEscShutIt) {
    confirm->open(EASY);
    ASSERT_TRUE(confirm->requirementsMet());
    press(SkillConfirmPanel::ID_OK);
    EXPECT_TRUE(takeSent().empty());
    // The press is refused silently: no request, and no rule notice either.
    EXPECT_TRUE(ruleNotices.codes.empty());
    press(SkillConfirmPanel::ID_CANCEL);
    EXPECT_FALSE(confirm->isVisible());
    // Shutting the panel also takes back the answer, although EASY itself still requires nothing.
    EXPECT_FALSE(confirm->requirementsMet());
    confirm->open(EASY);
    keyUp(GamePanel::KEY_ESCAPE);
    EXPECT_FALSE(confirm->isVisible());
    // A skill the table lacks opens nothing.
    confirm->open(9999);
    EXPECT_FALSE(confirm->isVisible());
}

// ---- The NPC's teaching window

constexpr int32_t FIRST = 6001, SECOND = 6002, THIRD = 6003, LONE = 6004, UNSHOWN = 6009;

// Builds one 32-byte record of the teaching window's file: skill at 0, button id at 8, place at 16
// and 20, the icon's x in the atlas at 24. The bytes not written stay zero.
Bytes npcRecord(int32_t skill, int32_t button, int32_t x, int32_t y, int32_t iconX) {
    Bytes b(32, 0);
    skilltest::put32(b, 0, skill);
    skilltest::put32(b, 8, button);
    skilltest::put32(b, 12, 500);
    skilltest::put32(b, 16, x);
    skilltest::put32(b, 20, y);
    skilltest::put32(b, 24, iconX);
    return b;
}

// Holds a teaching window built on its own and fed events directly, while the confirmation it
// opens is the one on the in-game screen. Player data must be set before makeTeacher() when a test
// wants the buttons to reflect it.
class NpcSkillTest : public skilltest::SkillWindowTest {
protected:
    void SetUp() override {
        SkillWindowTest::SetUp();
        // First leads to second and to one without a button; second to third, third back to first.
        Skill first{FIRST, 60, 1, 1};
        first.name = "first";
        // Three slashes make four parts, one more than the tooltip gives lines to, so the test can
        // see where the remainder goes.
        first.description = "one/two/three/four";
        first.followers = {SECOND, UNSHOWN};
        Skill second{SECOND, 61, 1, 1};
        second.followers = {THIRD};
        Skill third{THIRD, 62, 1, 1};
        third.followers = {FIRST};
        Skill lone{LONE, 63, 1, 1};
        Skill unshown{UNSHOWN, 64, 1, 1};
        serveSkills({first, second, third, lone, unshown}, {});
        // The file starts with a four-byte record count, followed by the records: 4 + 4 * 32 = 132
        // bytes here. The count must match the records appended below.
        Bytes file(4, 0);
        skilltest::put32(file, 0, 4);
        for (const Bytes& r : {npcRecord(FIRST, 801, 400, 100, 0), npcRecord(SECOND, 802, 600, 200, 23),
                               npcRecord(THIRD, 803, 400, 300, 46), npcRecord(LONE, 804, 700, 300, 69)})
            file.insert(file.end(), r.begin(), r.end());
        entries["data/script/npcmusajung.zerath"] = file;
        ASSERT_TRUE(loadNpcSkillAssistTable("data/script/npcmusajung.zerath"));
        // The base fixture serves the picture of atlas 601 only. This one has to be there as well,
        // since the new icon list names both.
        addEntry("data/ui/skillicon/a602.bmp");
        serveIconList(
            "SKILL\n{\n601 1 1 \"data/ui/skillicon/a601.bmp\"\n602 1 2 \"data/ui/skillicon/a602.bmp\"\n}\n");
        // Class 1 with faction 2 selects atlas 602; the background test later switches to faction
        // 1 to get 601.
        setPlayer(1, 2, 0.0f);
    }
    void TearDown() override {
        // The panel goes while the screen and the tables still exist. Left to the member's
        // destructor, it would outlive the base tear-down.
        teacher.reset();
        SkillWindowTest::TearDown();
    }
    // A second call replaces the earlier window: the old one is destroyed before the new one
    // creates its children. The transform is updated so that teacherEvent() can read absolute
    // positions.
    void makeTeacher() {
        teacher = std::make_unique<NpcSkillPanel>();
        teacher->createChildren();
        teacher->updateTransform();
    }
    // Aims 5 pixels inside the icon's top left corner and hands the event straight to the panel,
    // bypassing the screen. Returns whether the panel took it; a skill without a button fails the
    // test and returns false.
    bool teacherEvent(uint8_t type, int32_t skill, int button) {
        const NpcSkillPanel::Button* b = teacher->findButton(skill);
        EXPECT_NE(b, nullptr) << skill;
        if (b == nullptr) return false;
        const Vantrel::GUPoint at = b->icon->getAbsolutePosition();
        Vantrel::Event e(clock.now, type, at.x + 5, at.y + 5, button, 0);
        return teacher->onEvent(&e);
    }
    // Connectors are keyed by the skill a line leads into, not the one it starts from.
    std::set<int32_t> connected() const {
        std::set<int32_t> ids;
        for (const auto& [id, pictures] : teacher->connectors()) ids.insert(id);
        return ids;
    }
    std::unique_ptr<NpcSkillPanel> teacher;
};

TEST_F(NpcSkillTest, AWalkThatLeadsBackEndsAndAFollowerWithoutAButtonGetsNoConnector) {
    makeTeacher();
    ASSERT_EQ(teacher->buttons().size(), 4u);
    teacherEvent(Vantrel::EVENT_MOUSE_MOVE, FIRST, 0);
    // The walk goes first, second, third and stops on meeting the first again, which gets no line
    // of its own. UNSHOWN is in the skill table but has no record, hence no button to draw to.
    EXPECT_EQ(connected(), (std::set<int32_t>{SECOND, THIRD}));
    // From the first button (414, 106) across to the second's x, then down to its y.
    const NpcSkillPanel::Connector into = teacher->connectors().at(SECOND);
    EXPECT_EQ(into.first->getPosition().x, 414);
    EXPECT_EQ(into.first->getPosition().y, 111);
    EXPECT_EQ(into.first->getSize().x, 200);
    EXPECT_EQ(into.first->getSize().y, 12);
    EXPECT_EQ(into.second->getPosition().x, 619);
    EXPECT_EQ(into.second->getPosition().y, 106);
    EXPECT_EQ(into.second->getSize().x, 12);
    EXPECT_EQ(into.second->getSize().y, 100);
    // The third leads back to the first: its line comes once, and each skill keeps one pair.
    teacherEvent(Vantrel::EVENT_MOUSE_MOVE, THIRD, 0);
    teacherEvent(Vantrel::EVENT_MOUSE_MOVE, SECOND, 0);
    // Pairs made by earlier hovers stay in the map, so the three walks together cover the whole
    // ring without duplicates.
    EXPECT_EQ(connected(), (std::set<int32_t>{FIRST, SECOND, THIRD}));
    teacherEvent(Vantrel::EVENT_MOUSE_MOVE, LONE, 0);
    // LONE has no followers: hovering it adds no pair and removes none.
    EXPECT_EQ(teacher->connectors().size(), 3u);
}

TEST_F(NpcSkillTest, TheTooltipShowsTheNameAndOnceLearnedTheDescriptionInPieces) {
    struct Case {
        const char* name;
        bool learned;
        std::vector<std::string> lines;
    };
    // The name fills the first line. The description is cut at its first two slashes, and the
    // third piece keeps the rest uncut, leaving the last line blank.
    const Case cases[] = {
        {"not learned", false, {"first", "", "", "", ""}},
        {"learned", true, {"first", "one", "two", "three/four", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Value 0 means learned but not complete, so the second overlay is expected in both cases
        // and only the first one depends on learning.
        PlayerData::instance().skills[5] = c.learned ? LearnedSkill{FIRST, 0, {}} : LearnedSkill{};
        makeTeacher();
        const NpcSkillPanel::Button* b = teacher->findButton(FIRST);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(shown(b->overlays[0]), !c.learned);
        EXPECT_TRUE(shown(b->overlays[1])) << "not complete";
        teacherEvent(Vantrel::EVENT_MOUSE_MOVE, FIRST, 0);
        std::vector<std::string> lines;
        for (int i = 0; i < NpcSkillPanel::TOOLTIP_LINES; ++i)
            lines.push_back(teacher->tooltipLine(i)->getText());
        EXPECT_EQ(lines, c.lines);
        ASSERT_TRUE(shown(teacher->tooltip()));
        EXPECT_EQ(teacher->tooltip()->getAlpha(), 255);
        // For the button recorded at (400, 100) the tooltip lands at (311, 128).
        EXPECT_EQ(teacher->tooltip()->getPosition().x, 411 - 100);
        EXPECT_EQ(teacher->tooltip()->getPosition().y, 103 + 25);
    }
}

TEST_F(NpcSkillTest, ReleasingASkillNotLearnedAsksButOkNeverReachesALearnedEntry) {
    PlayerData::instance().skills[0] = LearnedSkill{FIRST, 1, {}};
    makeTeacher();
    // A learned skill is not asked about.
    teacherEvent(Vantrel::EVENT_MOUSE_UP, FIRST, 1);
    EXPECT_FALSE(confirm->isVisible());
    // While the player waits for revival: 812 and nothing taken.
    services.waiting = true;
    // The release is refused before any question is asked, and the false result tells the caller
    // that the event was not consumed.
    EXPECT_FALSE(teacherEvent(Vantrel::EVENT_MOUSE_UP, LONE, 1));
    EXPECT_FALSE(confirm->isVisible());
    services.waiting = false;
    EXPECT_TRUE(teacherEvent(Vantrel::EVENT_MOUSE_UP, LONE, 1));
    ASSERT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->skillId(), LONE);
    EXPECT_TRUE(confirm->requirementsMet());
    // LONE meets its requirements but has no learned entry, so OK finds no index to send and stays
    // silent.
    release(confirm->findChild(SkillConfirmPanel::ID_OK));
    EXPECT_TRUE(takeSent().empty());
    const std::vector<std::string> calls = takeCalls();
    // Calls were not drained earlier, so the counts cover the whole test: the one 812 comes from
    // the release made while waiting.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "notice 812"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "notice 149"), 0);
}

TEST_F(NpcSkillTest, TheBackgroundIsTheClassAndFactionsAtlasLeftToTheSkillWindowWhenItHoldsIt) {
    // The skill window of a player of faction 2 holds atlas 602 itself.
    skills->rebuild();
    ASSERT_EQ(SkillPanel::registeredIconAtlas(), 602);
    makeTeacher();
    // -1 means the teacher registered no atlas of its own; it draws with the one the skill window
    // already holds.
    EXPECT_EQ(NpcSkillPanel::registeredBackground(), -1);
    ASSERT_NE(teacher->background(), nullptr);
    EXPECT_EQ(teacher->background()->getTexture(), GamePanel::uiAtlas(602));
    // Faction 1 takes kind 1, which the skill window does not hold: registered for the teacher.
    setPlayer(1, 1, 0.0f);
    makeTeacher();
    EXPECT_EQ(NpcSkillPanel::registeredBackground(), 601);
    // Comparing the id shows that the entry found is really that of 601.
    EXPECT_EQ(UITexCollector::instance().lookUp(601)->id, 601);
    EXPECT_EQ(teacher->background()->getTexture(), GamePanel::uiAtlas(601));
    // The buttons at their place: the frame at the record's, the icon inside it.
    const NpcSkillPanel::Button* b = teacher->findButton(SECOND);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->frame->getPosition().x, 600);
    EXPECT_EQ(b->frame->getSize().x, 53);
    EXPECT_EQ(b->icon->getPosition().x, 614);
    EXPECT_EQ(b->icon->getPosition().y, 206);
    EXPECT_EQ(b->icon->getId(), 802);
    EXPECT_EQ(b->icon->getTexturePos().x, 23);
}

}  // namespace
}  // namespace skilldialogstest
