// The player's gauges, the stand-alone experience window, the casting bar and the upgrade box: what
// each frame does to the stored pools, the bar widths and texts, when the upgrade request leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "hudfixture.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/gagepanel.h"

using Vantrel::Event;

namespace {

// Drives the panels by hand, one frame per call: a test fills the player data in the fixture's
// hud, calls update() or draw(), then reads back bar sizes, label texts and stored values. Sounds
// and requests arrive as strings in a log that hud.take() returns and empties, so an expectation
// on it covers what happened since the previous take. Progress is counted in draw() calls and not
// in time, which makes the loop counts part of the expected results. The last test needs no panel
// and checks the placement function on records built byte by byte.
class GaugesTest : public hudtest::HudTest {};

TEST_F(GaugesTest, PoolsAreClampedWrittenBackAndShown) {
    struct Case {
        const char* name;
        int16_t outer, inner, vigour;
        int maxOuter, maxInner, maxVigour;
        int16_t storedOuter, storedInner, storedVigour;  // after the frame
        // A full bar is 172 wide, so 50 of 100 gives 86, and both 25 of 100 and 10 of 40 give 43.
        int widthOuter, widthInner, widthVigour;
        // The text is stricter than the store: a maximum of 0 reads as 1, and a pool of -5 reads
        // as 0 although -5 stays stored.
        const char* textOuter;
        const char* textVigour;
    } cases[] = {
        {"half", 50, 25, 10, 100, 100, 40, 50, 25, 10, 86, 43, 43, "50/100", "10/40"},
        {"above the maximum", 150, 100, 90, 100, 80, 60, 100, 80, 60, 172, 172, 172, "100/100", "60/60"},
        {"maximum 0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "0/1", "0/1"},
        {"negative", -5, -1, -5, 100, 100, 100, -5, -1, -5, 0, 0, 0, "0/100", "0/100"},
    };
    CharInfo actorInfo;
    // The actor carries a second copy of the energies, apart from the one in hud.data. Pointing it
    // at a record of its own lets the test see that update() writes the clamped values to both.
    struct OwnActor : PlayerActorLink {
        CharInfo* record;
        bool canAct() const override { return true; }
        bool actionQueueEmpty() const override { return true; }
        CharInfo& info() override { return *record; }
    } own;
    own.record = &actorInfo;
    hud.data.actor = &own;
    GagePanel panel(GamePanel::uiAtlas(4));
    panel.createChildren();
    for (const Case& c : cases) {
        hud.data.info.setOuter(c.outer);
        hud.data.info.setInner(c.inner);
        hud.data.stats.vigor = c.vigour;
        actorInfo.setOuter(c.outer);
        actorInfo.setInner(c.inner);
        // The order is outer, inner, vigour. Maxima change from row to row on one panel, so
        // nothing of the previous row's widths or texts may survive the update.
        hud.maxima[0] = c.maxOuter, hud.maxima[1] = c.maxInner, hud.maxima[2] = c.maxVigour;
        panel.update();
        EXPECT_EQ(hud.data.info.outer(), c.storedOuter) << c.name;
        EXPECT_EQ(hud.data.info.inner(), c.storedInner) << c.name;
        EXPECT_EQ(hud.data.stats.vigor, c.storedVigour) << c.name;
        // The actor's own copy follows for the two energies.
        EXPECT_EQ(actorInfo.outer(), c.storedOuter) << c.name;
        EXPECT_EQ(actorInfo.inner(), c.storedInner) << c.name;
        EXPECT_EQ(panel.bar(GagePanel::OUTER)->getSize().x, c.widthOuter) << c.name;
        EXPECT_EQ(panel.bar(GagePanel::INNER)->getSize().x, c.widthInner) << c.name;
        EXPECT_EQ(panel.bar(GagePanel::VIGOUR)->getSize().x, c.widthVigour) << c.name;
        EXPECT_EQ(panel.bar(GagePanel::VIGOUR)->getSize().y, 6) << c.name;
        EXPECT_EQ(panel.label(GagePanel::OUTER)->getText(), c.textOuter) << c.name;
        EXPECT_EQ(panel.label(GagePanel::VIGOUR)->getText(), c.textVigour) << c.name;
    }
    // The actor is a local of this test while hud belongs to the fixture, so the pointer must go
    // before the local does.
    hud.data.actor = nullptr;
}

TEST_F(GaugesTest, HoverShowsOneValueLabel) {
    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    auto* panel = new GagePanel(GamePanel::uiAtlas(4));
    screen.addChild(panel);
    panel->createChildren();
    // The first three points lie on the three bars, one above the other. The last lies on none of
    // them and must leave no label showing.
    struct Case {
        int x, y;
        int shown;  // pool, -1 none
    } cases[] = {
        {90, 12, GagePanel::OUTER}, {90, 35, GagePanel::INNER}, {90, 54, GagePanel::VIGOUR}, {20, 70, -1}};
    for (const Case& c : cases) {
        Event move(0, Vantrel::EVENT_MOUSE_MOVE, c.x, c.y, 0, 0);
        screen.handleEvent(&move);
        // Checking the other two labels as well proves that moving to a new bar hides the label of
        // the one before.
        for (int pool = 0; pool < 3; ++pool)
            EXPECT_EQ(panel->label(static_cast<GagePanel::Pool>(pool))->isVisible(), pool == c.shown)
                << c.x << "," << c.y << " pool " << pool;
    }
    // The last case left no label showing, so a bar is hovered again to give hideValueLabels()
    // something to hide.
    Event move(0, Vantrel::EVENT_MOUSE_MOVE, 90, 12, 0, 0);
    screen.handleEvent(&move);
    panel->hideValueLabels();
    EXPECT_FALSE(panel->label(GagePanel::OUTER)->isVisible());
}

TEST_F(GaugesTest, ExperienceWindowNeedsOneAndLabelsFollowTheHover) {
    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    auto* panel = new ExpPanel();
    screen.addChild(panel);
    panel->createChildren();
    // With a need of 1, a value of 5000 is far past full: the bar stops at 195 while the label
    // still prints the unclamped 5000. The pools differ here, as 150 of 100 reads "100/100".
    hud.data.stats.statValue = 5000;
    panel->update();
    EXPECT_EQ(panel->need(), 1);
    EXPECT_EQ(panel->bar(0)->getSize().x, 195);
    EXPECT_EQ(panel->label(0)->getText(), "5000 / 1" + ingametest::cp949("(경험)"));
    // A negative value must give an empty bar, not a negative width.
    hud.data.stats.statValue = -3;
    panel->update();
    EXPECT_EQ(panel->bar(0)->getSize().x, 0);
    // Heights 46 and 72 fall on the first and second bar. Height 60 falls in the gap between them,
    // where neither label may show.
    const struct {
        int y;
        bool first, second;
    } moves[] = {{46, true, false}, {72, false, true}, {60, false, false}};
    for (const auto& m : moves) {
        Event move(0, Vantrel::EVENT_MOUSE_MOVE, 100, m.y, 0, 0);
        screen.handleEvent(&move);
        EXPECT_EQ(panel->label(0)->isVisible(), m.first) << m.y;
        EXPECT_EQ(panel->label(1)->isVisible(), m.second) << m.y;
    }
}

TEST_F(GaugesTest, CastingBarFillsInFiftyFramesAndKeepsItsRatioAfterStop) {
    CastTimePanel bar(GamePanel::uiAtlas(1));
    bar.createChildren();
    // Hidden first, so that the visibility checked below can only come from start().
    bar.setVisible(false);
    bar.start();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.isCasting());
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"loop 862040102"}));
    // Each draw adds 2 percent, so 25 draws reach 50 and half of the full width of 178, which is
    // 89. The leading space in the text pads it to the length of "100.00 %".
    for (int i = 0; i < 25; ++i) bar.draw();
    EXPECT_EQ(bar.bar()->getSize().x, 89);
    EXPECT_EQ(bar.percentLabel()->getText(), " 50.00 %");
    bar.stop();
    // The use request that follows the stop reads how far the bar charged.
    EXPECT_FLOAT_EQ(bar.fraction(), 0.5f);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(bar.isCasting());
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"stop 862040102"}));
    // The kept ratio lasts only until the next start, which begins again from zero.
    bar.start();
    EXPECT_FLOAT_EQ(bar.fraction(), 0.0f);
    bar.draw();
    EXPECT_EQ(bar.progress(), 2);
    // With the draw above this makes 61, which would be 122 percent uncapped. The bar holds at 100
    // and stays on screen, since reaching the end does not stop it.
    for (int i = 0; i < 60; ++i) bar.draw();
    EXPECT_EQ(bar.progress(), 100);
    EXPECT_EQ(bar.bar()->getSize().x, 178);
    EXPECT_EQ(bar.percentLabel()->getText(), "100.00 %");
    EXPECT_TRUE(bar.isVisible());
}

class UpgradeBoxTest : public hudtest::HudTest {
protected:
    // The base SetUp runs first because the box is built on what the fixture prepares. The box
    // starts hidden, so a test that finds it visible knows start() showed it.
    void SetUp() override {
        HudTest::SetUp();
        box = new UpgradeProcessPanel(GamePanel::uiAtlas(3));
        screen.addChild(box);
        box->createChildren();
        box->setVisible(false);
        hud.data.bag.bag[4].itemId = 0;
    }
    // Byte 8 of the request carries the bag slot and the rest stays zero. The array is gone when
    // this returns, yet the slot is reported 100 draws later, so the box has to keep it itself.
    void startOnSlot(uint8_t slot) {
        uint8_t request[12] = {};
        request[8] = slot;
        box->start(request);
    }
    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    UpgradeProcessPanel* box = nullptr;
};

TEST_F(UpgradeBoxTest, RequestLeavesOnceOnTheFrameReachingOneHundred) {
    // Registers pictures 01 to 28 except 05, which leaves 27 to load.
    for (int i = 1; i <= 28; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "data/ui/upgrade/weap_made%02d.dds", i);
        if (i != 5) addEntry(name);
    }
    startOnSlot(4);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isRunning());
    // The missing fifth frame is left out.
    EXPECT_EQ(box->frameCount(), 27u);
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"loop 862040102"}));
    // Each draw adds 1 percent, so 99 draws stop one short of the end. The picture index wraps
    // meanwhile: 99 is three rounds of 27 plus 18.
    for (int i = 0; i < 99; ++i) box->draw();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->nextFrame(), 99u % 27u);
    EXPECT_TRUE(hud.take().empty());
    box->draw();
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->isRunning());
    // The order matters: the sound loop ends before the request goes out.
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"stop 862040102", "upgrade 4"}));
    EXPECT_EQ(box->frameCount(), 0u);
    // Draws after the end must not send the request a second time.
    for (int i = 0; i < 5; ++i) box->draw();
    EXPECT_TRUE(hud.take().empty());
}

TEST_F(UpgradeBoxTest, RunsToTheEndWithEveryFrameMissing) {
    // No picture is registered, so the list is empty. The count to 100 runs on draws and must
    // neither depend on a picture nor fail on wrapping an empty list.
    startOnSlot(200);
    EXPECT_EQ(box->frameCount(), 0u);
    EXPECT_FALSE(box->hasModel());
    for (int i = 0; i < 100; ++i) box->draw();
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"loop 862040102", "stop 862040102", "upgrade 200"}));
}

TEST_F(UpgradeBoxTest, RestartDropsTheShownFrameWithTheOldList) {
    addEntry("data/ui/upgrade/weap_made01.dds");
    startOnSlot(1);
    box->draw();
    EXPECT_NE(box->animButton()->getTexture(), nullptr);
    // Started again while the first run is still going. Progress falls back to 0, and the list is
    // replaced rather than extended, so one registered picture still counts as 1 and not 2.
    startOnSlot(2);
    EXPECT_FLOAT_EQ(box->progress(), 0.0f);
    box->draw();
    EXPECT_FLOAT_EQ(box->progress(), 1.0f);
    EXPECT_EQ(box->frameCount(), 1u);
}

TEST_F(UpgradeBoxTest, ModalAndEscDoesNotCloseIt) {
    startOnSlot(1);
    // Code 27 is Esc. The box reports the key as handled, which keeps it from other windows, but
    // stays open.
    Event up(0, Vantrel::EVENT_KEY_UP, 27, 0, 0);
    EXPECT_TRUE(box->onEvent(&up));
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
}

TEST(UpgradeModel, PlacementByKindAndCellSize) {
    struct Case {
        const char* name;
        uint8_t kind, width, height;
        int16_t type;
        float scale, ax, ay, az;
        // -2.3561945 is three quarters of a half turn and -3.1415927 a whole one. The extra record
        // is zeroed, so the resulting angle is the addition alone.
        float addY, addZ;  // added to the second and third angle (radians)
        int x, y;
    } cases[] = {
        {"kind 7, 1 x 1", 7, 1, 1, 0, 30, 7, 7, 7, 0, -2.3561945f, 85, 95},
        {"kind 3, 1 x 2", 3, 1, 2, 0, 30, 8, 7, 5, -3.1415927f, 0, 60, 120},
        {"kind 4, 1 x 3", 4, 1, 3, 0, 30, 8, 8, 8, -3.1415927f, 0, 60, 135},
        {"kind 5, 1 x 4", 5, 1, 4, 0, 30, 8, 8, 8, -3.1415927f, 0, 60, 145},
        {"kind 9, 2 x 3, type 17", 9, 2, 3, 17, 25, 20, 20, 20, 0, 0, 30, 0},
    };
    for (const Case& c : cases) {
        // Fresh zeroed records for each row, so no byte set for one case reaches the next.
        std::vector<uint8_t> item(ItemData::RECORD_SIZE, 0), extra(ExtraItemData::RECORD_SIZE, 0);
        item[ItemData::SLOT_KIND] = c.kind;
        item[ItemData::WIDTH] = c.width;
        item[ItemData::HEIGHT] = c.height;
        // The type takes two bytes, and copying them with memcpy works whatever the alignment of
        // its offset in the record.
        std::memcpy(&item[ItemData::TYPE], &c.type, 2);
        const ItemData itemData(item.data(), {});
        const ExtraItemData extraData(extra.data());
        const UpgradeModelPlacement p = upgradeModelPlacement(itemData, extraData);
        EXPECT_FLOAT_EQ(p.scale, c.scale) << c.name;
        EXPECT_FLOAT_EQ(p.axisScale[0], c.ax) << c.name;
        EXPECT_FLOAT_EQ(p.axisScale[1], c.ay) << c.name;
        EXPECT_FLOAT_EQ(p.axisScale[2], c.az) << c.name;
        EXPECT_NEAR(p.euler[1], c.addY, 1e-5) << c.name;
        EXPECT_NEAR(p.euler[2], c.addZ, 1e-5) << c.name;
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
    }
}

}  // namespace
