// The state and passive icons under the gauges: which entries get an icon and where, the tooltip's
// three lines, the blink of states in their last 8 seconds, and types past the atlas.
#include <gtest/gtest.h>

#include "hudfixture.h"
#include "imbrel/screen/actorstatepanel.h"

using Vantrel::Event;

namespace {

using ingametest::cp949;

// Drives the two icon panels against the HUD data and clock that the HUD fixture supplies. A test
// writes states or passives into the data, has the panel rebuild its icons, then reads back the
// icons and tooltip lines or advances the clock and lets the panel blink. Both panels hang under
// one bare screen, but events and blink calls go straight to a panel, so neither the screen's
// event dispatch nor its drawing takes part.
class StateIconTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        states = new ActorStatePanel();
        screen.addChild(states);
        states->setUp();
        passives = new ActorStatePassivePanel();
        screen.addChild(passives);
        passives->setUp();
    }
    // Hovers icon k of the panel (grid order).
    bool hover(ActorStatePanel* panel, int k) {
        const Vantrel::GUPoint at = panel->getPosition();
        const Vantrel::GUPoint cell = ActorStatePanel::gridPosition(k);
        // Five in from the cell's corner lands well inside the 25-wide cell, clear of the edge it
        // shares with its neighbour.
        Event move(0, Vantrel::EVENT_MOUSE_MOVE, at.x + cell.x + 5, at.y + cell.y + 5, 0, 0);
        return panel->onEvent(&move);
    }
    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    ActorStatePanel* states = nullptr;
    ActorStatePassivePanel* passives = nullptr;
};

TEST_F(StateIconTest, StateTooltipLines) {
    // Durations are stored in units of 4 seconds: 3 units read as 12 seconds and 75 as 300, which
    // is 5 minutes with the zero seconds still written out.
    struct Case {
        const char* name;
        int16_t type, units, value;
        std::string duration, value_;
    } cases[] = {
        {"12 s", 1, 3, 20, cp949("지속시간 : ") + "12" + cp949("초"), cp949("값 : ") + "20"},
        {"5 minutes", 6, 75, 7, cp949("지속시간 : ") + "5" + cp949("분 ") + "0" + cp949("초"),
         cp949("값 : ") + "7"},
        {"negative", 2, 3, -5, cp949("지속시간 : ") + "12" + cp949("초"), cp949("값 : ") + " (-) -5"},
        {"experience bonus", 13, 3, 150, cp949("지속시간 : ") + "12" + cp949("초"), cp949("값 : ") + "50%"},
    };
    for (const Case& c : cases) {
        // Every case overwrites entry 0, so exactly one icon exists after each rebuild and it
        // stays under grid place 0.
        hud.data.info.setState(0, c.type, c.units, c.value);
        states->rebuildIcons();
        ASSERT_EQ(states->icons().size(), 1u) << c.name;
        EXPECT_TRUE(hover(states, 0)) << c.name;
        ASSERT_TRUE(states->tooltip()->isVisible()) << c.name;
        EXPECT_EQ(states->tooltipLine(0)->getText(), ActorStatePanel::typeName(c.type)) << c.name;
        EXPECT_EQ(states->tooltipLine(1)->getText(), c.duration) << c.name;
        EXPECT_EQ(states->tooltipLine(2)->getText(), c.value_) << c.name;
        EXPECT_EQ(states->tooltip()->getPosition().x, 25) << c.name;
        EXPECT_EQ(states->tooltip()->getPosition().y, 25) << c.name;
    }
    // The loop compares the first line with typeName itself, so a wrong name would pass there;
    // this pins one name to fixed text.
    EXPECT_EQ(std::string(ActorStatePanel::typeName(13)), cp949("경험치"));
    // Off the icons the tooltip goes and the move is not taken.
    EXPECT_FALSE(hover(states, 3));
    EXPECT_FALSE(states->tooltip()->isVisible());
}

TEST_F(StateIconTest, IconsForRunningStatesInEntryOrderAndNoneOutsideTheAtlas) {
    hud.data.info.setState(0, 5, 10, 1);
    hud.data.info.setState(1, 70, 10, 1);  // no atlas cell
    hud.data.info.setState(2, 0, 10, 1);   // no type
    hud.data.info.setState(3, 59, 10, 1);  // the last cell
    hud.data.info.setState(4, 7, 0, 1);    // over
    states->rebuildIcons();
    ASSERT_EQ(states->icons().size(), 2u);
    EXPECT_EQ(states->icons()[0].type, 5);
    EXPECT_EQ(states->icons()[0].button->getId(), 0);
    // The atlas cell is the type less one, eight cells to a row and 25 a cell: type 5 is cell 4,
    // at 4 * 25 = 100.
    EXPECT_EQ(states->icons()[0].button->getTexturePos().x, 100);  // cell 4
    EXPECT_EQ(states->icons()[1].type, 59);
    // The button's id is the state's entry, 3, while its place is packed: the skipped entries 1
    // and 2 leave no gap, so it stands second, at x 25.
    EXPECT_EQ(states->icons()[1].button->getId(), 3);
    EXPECT_EQ(states->icons()[1].button->getPosition().x, 25);
    EXPECT_EQ(states->icons()[1].button->getTexturePos().x, 50);  // cell 58: column 2, row 7
    EXPECT_EQ(states->icons()[1].button->getTexturePos().y, 175);
    // Rebuilding replaces the icons rather than adding to them.
    states->rebuildIcons();
    EXPECT_EQ(states->icons().size(), 2u);
    EXPECT_EQ(states->childCount(), 3);  // the tooltip and two icons
}

TEST_F(StateIconTest, LastTwoUnitsBlinkThreeHundredMillisecondsOnAndOff) {
    hud.data.info.setState(0, 1, 3, 0);
    hud.data.info.setState(1, 2, 2, 0);
    states->rebuildIcons();
    Platform::GfxTexture* atlas = GamePanel::uiAtlas(26);
    // The reads fall 100, 350, 650, 750 and 1050 ms after setUp. Phase 1 shows the icon and phase
    // 2 hides it. At 650 the phase is still 1, though a fixed 600 ms cycle would be 50 ms into its
    // next round; the later reads fit a cycle counted anew from that read.
    struct Step {
        uint32_t advance;
        int phase;
    } steps[] = {{100, 2}, {250, 1}, {300, 1}, {100, 2}, {300, 1}};
    // The cycle starts at setUp; each step is read after its advance.
    for (const Step& s : steps) {
        clock.advance(s.advance);
        states->blinkIcons();
        EXPECT_EQ(states->blinkPhase(), s.phase) << clock.now;
        EXPECT_EQ(states->icons()[0].button->getTexture(), atlas) << "steady " << clock.now;
        EXPECT_EQ(states->icons()[1].button->getTexture(), s.phase == 1 ? atlas : nullptr) << clock.now;
    }
    // No rebuild follows, so the icon stays in the list and blinkIcons must see the ended state in
    // the live data. The clock still stands in phase 1, so the missing texture comes from the zero
    // units and not from the blink.
    hud.data.info.setState(0, 1, 0, 0);
    states->blinkIcons();
    EXPECT_EQ(states->icons()[0].button->getTexture(), nullptr);
}

TEST_F(StateIconTest, PassivesFillRowsOfEightWithAnEndlessDuration) {
    for (int type = 1; type <= 9; ++type) hud.data.raisePassiveSkill(type, static_cast<int16_t>(type * 10));
    hud.data.raisePassiveSkill(13, 150);
    passives->rebuildIcons();
    ASSERT_EQ(passives->icons().size(), 10u);
    EXPECT_EQ(passives->icons()[7].button->getPosition().x, 175);
    EXPECT_EQ(passives->icons()[8].button->getPosition().x, 0);
    EXPECT_EQ(passives->icons()[8].button->getPosition().y, 25);
    // The tenth icon is type 13, second in the second row; its value of 150 reads as 50%.
    EXPECT_TRUE(hover(passives, 9));
    EXPECT_EQ(passives->tooltipLine(1)->getText(), cp949("지속시간 : 무한대"));
    EXPECT_EQ(passives->tooltipLine(2)->getText(), cp949("값 : ") + "50%");
    // Passive icons do not blink.
    clock.advance(100);
    // The same 100 ms hides an ending state's icon in the blink test.
    passives->blinkIcons();
    EXPECT_NE(passives->icons()[0].button->getTexture(), nullptr);
}

TEST(StateTexts, DurationsAndValues) {
    // The argument is in seconds, not in stored units, and below a minute the minutes part is left
    // out.
    EXPECT_EQ(stateDurationText(59), cp949("지속시간 : ") + "59" + cp949("초"));
    EXPECT_EQ(stateDurationText(61), cp949("지속시간 : ") + "1" + cp949("분 ") + "1" + cp949("초"));
    // Type 13 holds a percentage with 100 as its base, so 90 reads as -10%. The " (-) " mark
    // follows the sign of the stored value, not of the result: 90 goes without it, while -5 has it
    // before -105%.
    EXPECT_EQ(stateValueText(13, 90), cp949("값 : ") + "-10%");
    EXPECT_EQ(stateValueText(13, -5), cp949("값 : ") + " (-) -105%");
}

}  // namespace
