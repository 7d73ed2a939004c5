// The target gauge over a monster table built at its byte positions: the level and kind icons, the
// tamer's name, the life bar read each frame (gone once the target died or left), and the release
// question.
#include <gtest/gtest.h>

#include <optional>

#include "hudfixture.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mopgagepanel.h"

using Vantrel::Event;

namespace {

using ingametest::cp949;

// Each test gets a fresh gauge over three monsters and a player of level 20. updateTarget hands
// the gauge a view directly, while draw looks the target up again in hud.targets, so a test of
// drawing has to fill both.
class TargetGaugeTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        std::vector<uint8_t> mobs;
        const struct {
            int16_t id;
            uint8_t level, kind;
            int16_t maxLife;
        } rows[] = {{11, 16, 2, 190}, {12, 20, 5, 90}, {13, 20, 0, -9}};  // the loader adds 10 to the life
        // Fields not set here stay zero. With the 10 added on loading, the maxima become 200, 100
        // and 1; the -9 is there to reach a maximum of 1.
        for (const auto& r : rows) {
            std::vector<uint8_t> m(MobData::RECORD_SIZE, 0);
            RecordBytes::putI16(m.data(), MobData::ID, r.id);
            m[MobData::LEVEL] = r.level;
            m[MobData::GRADE] = r.kind;
            RecordBytes::putI16(m.data(), MobData::MAX_OUTER, r.maxLife);
            mobs.insert(mobs.end(), m.begin(), m.end());
        }
        addEntry("hud-mobs", mobs);
        // The load reads the entry added just above, so the order matters.
        ASSERT_TRUE(loadMobTable("hud-mobs"));
        hud.data.info.setLevel(20);
        gauge.createChildren();
    }
    void TearDown() override {
        clearMobTable();
        HudTest::TearDown();
    }
    // `alive` is left at its default, which the gauge takes as living even at no life; a test that
    // wants a dead monster clears it itself.
    HudTargetView monster(int32_t mobId, int life, uint8_t taming = 0, const char* owner = "") {
        HudTargetView v;
        v.found = true;
        v.mobId = mobId;
        v.life = life;
        v.taming = taming;
        v.name = "wolf";
        v.ownerName = owner;
        return v;
    }
    MopGagePanel gauge;
};

TEST_F(TargetGaugeTest, LevelDifferencePicksTheIcon) {
    const struct {
        int difference, x;
    } cases[] = {{-4, 92}, {-2, 79}, {-1, 79}, {0, 66}, {1, 53}, {2, 53}, {3, 40}, {9, 40}};
    // The difference is the monster's level less the player's. The icons lie 13 pixels apart, and
    // one icon covers a band: 1 and 2 share x 53, and 3 and 9 share x 40.
    for (const auto& c : cases) EXPECT_EQ(MopGagePanel::levelIconX(c.difference), c.x) << c.difference;
    gauge.updateTarget(5, monster(11, 50));
    EXPECT_EQ(gauge.levelIcon()->getTexturePos().x, 92);  // four levels below: 16 - 20
    EXPECT_EQ(gauge.kindIcon()->getTexturePos().x, 304);
    EXPECT_TRUE(gauge.isVisible());
    EXPECT_TRUE(gauge.lifeBar()->isVisible());
}

TEST_F(TargetGaugeTest, KindByteOutsideTheIconsKeepsThePreviousOne) {
    gauge.updateTarget(5, monster(11, 50));
    // Monster 12 has kind 5, which has no icon, so the x of 304 is left from monster 11. The rest
    // of its record still counts: the maximum goes from 200 to 90 + 10 = 100.
    gauge.updateTarget(6, monster(12, 50));
    EXPECT_EQ(gauge.kindIcon()->getTexturePos().x, 304);
    EXPECT_EQ(gauge.lifeMax(), 100);
    // A monster without a record keeps the maximum, level and kind.
    gauge.updateTarget(7, monster(99, 50));
    EXPECT_EQ(gauge.lifeMax(), 100);
    EXPECT_EQ(gauge.level(), 20);
}

TEST_F(TargetGaugeTest, TamingStateAndTheTamersName) {
    const struct {
        const char* name;
        uint8_t taming;
        const char* owner;
        std::string shown, tame;
        uint32_t colour;
    } cases[] = {
        {"wild", 0, "", "wolf", "", 0xFFFFFFFFu},
        {"half-tamed, owner seen", 1, "kim", "wolf : kim", cp949("반포획 상태"), 0xFF806000u},
        {"half-tamed, owner away", 1, "", "wolf", cp949("반포획 상태"), 0xFF806000u},
        {"tamed", 2, "lee", "wolf : lee", cp949("포획 상태"), 0xFF0000FFu},
    };
    for (const auto& c : cases) {
        // The rows share one gauge. Without this reset, the "owner away" row would pass on the
        // colour left by the row before it, which expects the same one.
        gauge.nameLabel()->setColor(0xFFFFFFFFu);
        gauge.updateTarget(5, monster(11, 50, c.taming, c.owner));
        EXPECT_EQ(gauge.nameLabel()->getText(), c.shown) << c.name;
        EXPECT_EQ(gauge.tameLabel()->getText(), c.tame) << c.name;
        EXPECT_EQ(gauge.nameLabel()->getColor(), c.colour) << c.name;
    }
}

TEST_F(TargetGaugeTest, LifeIsReadEachFrame) {
    gauge.updateTarget(5, monster(11, 100));
    // The key is the target's number times ten plus 2, here 52. An entry under another key would
    // not be found by draw.
    hud.targets[5 * 10 + 2] = monster(11, 100);
    gauge.draw();
    // A full bar is 172 wide, so 100 of 200 gives 86. Further down, 57 of 200 gives 172 * 57 / 200
    // = 49.02, cut to 49, and a life of -3 counts as 0.
    EXPECT_EQ(gauge.lifeBar()->getSize().x, 86);
    EXPECT_EQ(gauge.percentLabel()->getText(), " 50.00 %");
    hud.targets[5 * 10 + 2] = monster(11, -3);
    gauge.draw();
    EXPECT_EQ(gauge.lifeBar()->getSize().x, 0);
    EXPECT_EQ(gauge.percentLabel()->getText(), "  0.00 %");
    hud.targets[5 * 10 + 2] = monster(11, 57);
    gauge.draw();
    EXPECT_EQ(gauge.lifeBar()->getSize().x, 49);
    // Far above a maximum of 1 the text grows instead of being cut.
    gauge.updateTarget(8, monster(13, 32767));
    hud.targets[8 * 10 + 2] = monster(13, 32767);
    gauge.draw();
    // Monster 13 has a maximum of 1, so 32767 life is 3276700 percent. Only the text follows it;
    // the bar stops at its full 172.
    EXPECT_EQ(gauge.percentLabel()->getText(), "3276700.00 %");
    EXPECT_EQ(gauge.lifeBar()->getSize().x, 172);
}

// A killed monster's gauge went on showing its name at 0 % until the pointer moved over the world
// again; one that left the view kept its last bar.
TEST_F(TargetGaugeTest, AMonsterThatDiedOrLeftTakesTheGaugeAway) {
    HudTargetView dead = monster(11, 0);
    dead.alive = false;
    const struct {
        const char* what;
        // Without a value the row leaves hud.targets empty, which is how a monster out of view
        // looks to draw. The first two rows both have life 0, so it is the `alive` flag that
        // decides, not the life.
        std::optional<HudTargetView> seen;
        bool shown;
    } cases[] = {
        {"alive at no life yet", monster(11, 0), true},
        {"dead", dead, false},
        {"gone from the view", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Brings the gauge back after a row that hid it, so each row starts from a visible gauge.
        gauge.updateTarget(5, monster(11, 50));
        hud.targets.clear();
        if (c.seen) hud.targets[5 * 10 + 2] = *c.seen;
        gauge.draw();
        EXPECT_EQ(gauge.isVisible(), c.shown) << c.what;
    }
    // A name alone (an item on the ground) names no actor to look for.
    hud.targets.clear();
    // The last row left the gauge hidden, so this call has to show it again, and draw must then
    // leave it alone although hud.targets is empty.
    gauge.showNameOnly("sword");
    gauge.draw();
    EXPECT_TRUE(gauge.isVisible());
}

TEST_F(TargetGaugeTest, NameOnlyHidesTheRest) {
    // Shows the life bar and level icon first; otherwise the checks that they are hidden could
    // pass without showNameOnly doing anything.
    gauge.updateTarget(5, monster(11, 95));
    gauge.showNameOnly("sword");
    EXPECT_EQ(gauge.nameLabel()->getText(), "sword");
    EXPECT_TRUE(gauge.isVisible());
    EXPECT_FALSE(gauge.lifeBar()->isVisible());
    EXPECT_FALSE(gauge.tameLabel()->isVisible());
    EXPECT_FALSE(gauge.levelIcon()->isVisible());
}

TEST_F(TargetGaugeTest, ReleaseQuestionSendsThePetCommandOnlyInModeZero) {
    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    auto* ask = new ReAskPanel(GamePanel::uiAtlas(2));
    screen.addChild(ask);
    ask->createChildren();
    hud.pet = 321;
    const struct {
        int mode;
        int buttonX;
        std::vector<std::string> calls;
    } cases[] = {{0, 55, {"pet 4 321"}}, {1, 55, {}}, {0, 174, {}}};
    // The button at x 55 agrees and the one at 174 declines. Only agreeing in mode 0 sends the
    // command, with the pet's number 321; mode 1 closes the panel the same way but sends nothing
    // and shows no question text.
    for (const auto& c : cases) {
        ask->open(c.mode);
        EXPECT_EQ(ask->question()->getText(), c.mode == 0 ? cp949("길들인 몹을 정말로 버리시겠습니까?") : "");
        // Events carry screen coordinates, so the panel's position is added to the offset of the
        // button.
        Event click(0, Vantrel::EVENT_MOUSE_CLICK, ask->getPosition().x + c.buttonX + 5,
                    ask->getPosition().y + 141, 1, 0);
        EXPECT_TRUE(screen.handleEvent(&click));
        EXPECT_FALSE(ask->isVisible());
        // take also empties the record, so a row sees only its own calls.
        EXPECT_EQ(hud.take(), c.calls) << c.mode << " " << c.buttonX;
    }
    ask->open(0);
    // Key code 27 is Escape. It goes straight to the panel instead of through the screen, and must
    // close it without sending the command.
    Event esc(0, Vantrel::EVENT_KEY_UP, 27, 0, 0);
    EXPECT_TRUE(ask->onEvent(&esc));
    EXPECT_FALSE(ask->isVisible());
    EXPECT_TRUE(hud.take().empty());
}

}  // namespace
