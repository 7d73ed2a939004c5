// The tooltip: where it goes for each window kind, the name line's weapon group, the thirty-row cap,
// the split description, the skill tooltip kept on the screen and the quick-slot bar's tooltip.
#include "imbrel/windows/descriptor.h"

#include <gtest/gtest.h>

#include "imbrel/character/tooltipline.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "vantrel/gui/vgucontrols.h"
#include "windowfixture.h"

namespace descriptortest {
namespace {

using ingametest::cp949;
using windowtest::Bytes;
using windowtest::named;

// The item and skill ids below key the records loaded in SetUp. Keep 424242 out of both sets,
// since a later test uses it as an id found in neither table.
constexpr int32_t PLAIN = 1001, SPEAR = 1002, CLUB = 1003, WORN = 1004, LOOSE = 1005;
constexpr int32_t SPEAR_SKILL = 500, CLUB_SKILL = 501, TIP_SKILL = 502;

// Builds item and skill records byte by byte, loads them as the tables, and hangs one tooltip
// under a screen-sized parent, so each test only calls a show method and reads back rows, size and
// position.
class DescriptorTest : public windowtest::ItemWindowTest {
protected:
    void SetUp() override {
        ItemWindowTest::SetUp();
        Bytes spear = named(windowtest::item(SPEAR, 7), "spear");
        // The four bytes at 1000 bind a skill to the item. The name line follows this id to the
        // skill record and takes the weapon group and the form number from there, not from the
        // item.
        windowtest::put32(spear, 1000, SPEAR_SKILL);
        Bytes club = named(windowtest::item(CLUB, 7), "club");
        windowtest::put32(club, 1000, CLUB_SKILL);
        Bytes loose = named(windowtest::item(LOOSE, 15), "loose");
        // The price in copper; the bag shows a fifth of it, so 5000 gives a round 1000.
        windowtest::put32(loose, 800, 5000);
        Bytes spearSkill = itemtest::skillRecord(SPEAR_SKILL, 29, 3, 5);
        Bytes clubSkill = itemtest::skillRecord(CLUB_SKILL, 7, 2, 5);
        Bytes tipSkill = itemtest::skillRecord(TIP_SKILL, 29, 4, 1);
        std::memcpy(&tipSkill[8], "cut", 3);
        // Four pieces, one more than a description may take up, so the last row has to keep the
        // rest with its backslash.
        const char* description = "first\\second\\third\\fourth";
        std::memcpy(&tipSkill[521], description, std::strlen(description));
        loadTables({named(windowtest::item(PLAIN, 1), "plain"), spear, club, wornWithEveryLine(), loose},
                   {spearSkill, clubSkill, tipSkill});
        tip.createChildren();
        parent.addChild(&tip);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so tip goes before parent. Unlinking it first
        // leaves the parent no pointer to a dead child.
        parent.removeChild(&tip);
        ItemWindowTest::TearDown();
    }

    // A ring (part 9) with every requirement, value, bonus and harmony field set: 32 lines.
    static Bytes wornWithEveryLine() {
        Bytes b = named(windowtest::item(WORN, 9), "ring");
        windowtest::put8(b, 809, 60);  // level
        for (size_t s = 0; s < 5; ++s) {
            windowtest::put16(b, 812 + 2 * s, 99);     // required stat
            // Bonus and harmony are interleaved 16-bit pairs, four bytes per stat: stat 0 uses 846
            // and 848, stat 4 uses 862 and 864.
            windowtest::put16(b, 846 + 4 * s, 3);      // bonus
            windowtest::put16(b, 846 + 4 * s + 2, 2);  // harmony
        }
        for (size_t at : {872, 876, 884, 888}) windowtest::put32(b, at, 40);
        windowtest::put16(b, 894, 7);
        windowtest::put16(b, 896, 8);
        const float rate = 5.0f;
        // The record is a plain byte buffer, so the float's bytes are copied in rather than
        // written through a cast pointer.
        std::memcpy(&b[900], &rate, 4);
        std::memcpy(&b[904], &rate, 4);
        for (size_t c = 0; c < 4; ++c) {
            windowtest::put16(b, 914 + 4 * c, 20);
            windowtest::put16(b, 914 + 4 * c + 2, 5);
        }
        return b;
    }
    std::string rowText(int i) const { return tip.row(i)->getText(); }

    // The 768-pixel height matters: the skill and action tests expect the tooltip to end exactly
    // at this bottom edge.
    Vantrel::GUPanel parent{nullptr, 0, 0, 1024, 768, 0, 0, false, 0xFFFFFFFFu};
    Descriptor tip;
};

// Every case uses the same anchor, (400, 300), so the expected numbers read as shifts from the
// cell. Where the column is named, the cell number is reduced by the row length: bag cell 12 is
// column 4 in a row of eight, production cell 8 is column 2 in a row of six.
TEST_F(DescriptorTest, EachWindowKindPlacesTheTooltipByItsCell) {
    struct Case {
        const char* name;
        int kind, cell;
        int x, y;
    } cases[] = {
        {"equipment part 1", 0, 1, 400, 300},
        {"equipment part 2, left of it", 0, 2, 150, 300},
        {"equipment part 13, left of it", 0, 13, 150, 300},
        {"bag column 3", 1, 3, 280, 325},
        {"bag column 4", 1, 12, 200, 325},
        {"shop column 1", 2, 1, 400, 275},
        {"shop column 2", 2, 2, 320, 275},
        {"shop column 3", 2, 3, 335, 275},
        {"shop column 4", 2, 4, 315, 275},
        {"shop column 5, below", 2, 13, 250, 325},
        {"quick slot", 3, 0, 425, 325},
        {"own trade column 1", 4, 9, 400, 275},
        {"own trade column 2", 4, 2, 280, 325},
        {"partner trade column 2", 5, 10, 250, 325},
        {"production column 1 of six", 6, 7, 400, 325},
        {"production column 2 of six", 6, 8, 250, 325},
        {"other character's part", 7, 2, 250, 300},
        {"storage column 0 of six", 9, 6, 400, 275},
        {"storage column 3 of six", 9, 3, 250, 325},
        {"stall column 7", 10, 7, 250, 325},
        {"quest items", 11, 5, 400, 275},
    };
    for (const Case& c : cases) {
        // One tooltip serves all the cases, so each call must place it afresh and carry nothing
        // over from the case before.
        tip.showItem(c.kind, PLAIN, c.cell, {400, 300});
        EXPECT_TRUE(tip.isVisible()) << c.name;
        EXPECT_EQ(tip.getPosition().x, c.x) << c.name;
        EXPECT_EQ(tip.getPosition().y, c.y) << c.name;
    }
}

TEST_F(DescriptorTest, ACellBelowZeroPlacesTheTooltipAtTheCellForEveryKind) {
    // A negative cell belongs to no column, so neither the sideways nor the vertical shift applies
    // and the anchor comes back unchanged.
    for (int kind : {0, 1, 2, 4, 5, 6, 7, 9, 10, 11}) {
        tip.showItem(kind, PLAIN, -3, {400, 300});
        EXPECT_EQ(tip.getPosition().x, 400) << "kind " << kind;
        EXPECT_EQ(tip.getPosition().y, 300) << "kind " << kind;
    }
}

TEST_F(DescriptorTest, TheNameLineNamesTheBoundSkillsWeaponGroupAndForms) {
    tip.showItem(Descriptor::BAG, PLAIN, 0, {0, 0});
    EXPECT_EQ(rowText(0), "plain");
    // Item 1002 leads to skill 500, whose record holds group 29 and form 3; these become the
    // bracketed group and the "3" after the name.
    tip.showItem(Descriptor::BAG, SPEAR, 0, {0, 0});
    EXPECT_EQ(rowText(0), "spear" + cp949(" (창계열) 3초식"));
    // A group key outside the table: no group, still the forms.
    tip.showItem(Descriptor::BAG, CLUB, 0, {0, 0});
    EXPECT_EQ(rowText(0), "club" + cp949(" 2초식"));
    EXPECT_EQ(tip.row(0)->getColor(), 0xFFFFFFFFu);
}

TEST_F(DescriptorTest, AWornItemStopsAtThirtyLines) {
    tip.showItem(Descriptor::BAG, WORN, 0, {0, 0});
    EXPECT_EQ(tip.lineCount(), 30);
    // Height is 18 pixels a row plus 23 for the frame, counted on the rows kept: 563 here, not the
    // 599 that 32 rows would need.
    EXPECT_EQ(tip.getSize().y, 30 * 18 + 23);
    EXPECT_FALSE(rowText(29).empty());
    // The harmony lines come last, in green: the last row shown is one of them.
    EXPECT_EQ(tip.row(29)->getColor(), 0xFF00FF00u);

    tip.clearLines();
    for (int i = 0; i < 34; ++i) tip.addLine("line " + std::to_string(i), 0xFFFFFFFFu);
    EXPECT_EQ(tip.lineCount(), 30);
    EXPECT_EQ(rowText(29), "line 29");
}

TEST_F(DescriptorTest, AnItemNotWornShowsNoValuesAndOnlyBesideAShopItsPrice) {
    // Wear part 15: the name and the requirement lines (class and type, alignment), no value or
    // harmony lines; its price (a fifth in the bag, the whole price in the shop's own cells) only
    // while the shop or a stall is open, or in the shop.
    tip.showItem(Descriptor::BAG, LOOSE, 0, {300, 200});
    EXPECT_EQ(tip.lineCount(), 3);
    EXPECT_EQ(rowText(0), "loose");
    EXPECT_EQ(tip.getSize().y, 3 * 18 + 23);
    // Bag cell 0 shifts by -120 and +25, the same as column 3 in the placement test: 300 becomes
    // 180 and 200 becomes 225.
    EXPECT_EQ(tip.getPosition().x, 180);
    EXPECT_EQ(tip.getPosition().y, 225);
    hud.shown[InGameWindow::TRADE] = true;
    tip.showItem(Descriptor::BAG, LOOSE, 0, {300, 200});
    EXPECT_EQ(tip.lineCount(), 4);
    // 5000 / 5 is 1000 copper, which is written as one silver and no copper.
    EXPECT_EQ(rowText(3), cp949("가격(단가) : 금: 0 은: 1 동: 0")) << "a fifth of 5000 copper";
    // Closing the shop first means the fourth line below can only come from the SHOP kind itself.
    hud.shown[InGameWindow::TRADE] = false;
    tip.showItem(Descriptor::SHOP, LOOSE, 0, {300, 200});
    EXPECT_EQ(tip.lineCount(), 4);
    EXPECT_EQ(tip.getSize().y, 4 * 18 + 23);
}

TEST_F(DescriptorTest, AnUnknownItemClearsTheRowsAndShowsNothing) {
    tip.showItem(Descriptor::BAG, PLAIN, 0, {0, 0});
    // Hidden by hand while its rows are still filled, so the next call has to show both effects:
    // the old rows go, and the tooltip is not brought back.
    tip.setShown(false);
    tip.showItem(Descriptor::BAG, 424242, 0, {0, 0});
    EXPECT_FALSE(tip.isVisible());
    EXPECT_TRUE(rowText(0).empty());
    // The skill and action paths must also leave the tooltip hidden when the id has no record.
    tip.showSkill(424242, 0, 0, 0);
    tip.showAction(99, 0, 0);
    EXPECT_FALSE(tip.isVisible());
}

TEST_F(DescriptorTest, SplitTextMakesAtMostThreeLines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"0", {}},
        {"one", {"one"}},
        {"a\\b", {"a", "b"}},
        {"a\\\\c", {"a", "c"}},
        {"a\\b\\c\\d", {"a", "b", "c\\d"}},
        {"\\\\", {}},
    };
    // Empty pieces are skipped, so a doubled backslash adds no blank row. Splitting ends at the
    // third piece, which keeps whatever follows, and a lone "0" counts as no text.
    for (const Case& c : cases) {
        tip.clearLines();
        tip.addSplitText(c.text, 0xFFFFFFFFu);
        // Fatal on a mismatch, so the loop below never compares rows that were not made.
        ASSERT_EQ(tip.lineCount(), static_cast<int>(c.lines.size())) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(rowText(static_cast<int>(i)), c.lines[i]) << c.text;
    }
}

TEST_F(DescriptorTest, ASkillTooltipNearTheBottomMovesUpAndAnItemTooltipDoesNot) {
    tip.showSkill(TIP_SKILL, 30, 100, 1);
    EXPECT_EQ(tip.getPosition().y, 100);
    EXPECT_EQ(rowText(0), "cut" + cp949(" (창계열) 4초식"));
    // The description's three pieces follow the two extra lines (none here): rows 1 to 3.
    EXPECT_EQ(rowText(1), "first");
    EXPECT_EQ(rowText(3), "third\\fourth");

    // At y 740 the tooltip would pass the bottom, so it is moved up until it ends at 768; with
    // four rows, 95 pixels high, that puts its top at 673.
    tip.showSkill(TIP_SKILL, 30, 740, 1);
    EXPECT_EQ(tip.getPosition().x, 30);
    EXPECT_EQ(tip.getPosition().y + tip.getSize().y, 768);
    EXPECT_EQ(tip.getSize().y, 18 * tip.lineCount() + 23);

    // An item tooltip gets only its usual shift, 740 + 25 = 765, and is left to run past the
    // bottom edge.
    tip.showItem(Descriptor::BAG, PLAIN, 5, {400, 740});
    EXPECT_EQ(tip.getPosition().y, 765);
}

TEST_F(DescriptorTest, AnActionShowsItsCommandWord) {
    uint8_t record[TextCommandData::RECORD_SIZE] = {};
    // This byte and the one at 48 differ on purpose: the lookup below succeeds with 44, so the key
    // is the byte at 48 and not this one.
    record[0] = 7;
    std::memcpy(record + 4, "/stall", 6);
    record[48] = 44;
    fillTextCommandTable(record, sizeof record);
    tip.showAction(44, 50, 760);
    ASSERT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.lineCount(), 1);
    EXPECT_EQ(rowText(0), "/stall");
    EXPECT_EQ(tip.getPosition().x, 50);
    // One row is 18 + 23 = 41 pixels high, so from y 760 it is moved up to 727.
    EXPECT_EQ(tip.getPosition().y, 768 - 41);
}

// The quick-slot bar hands its slots in its own coordinates; the screen's tooltip shows them.
class SlotTooltipTest : public DescriptorTest {
protected:
    void SetUp() override {
        DescriptorTest::SetUp();
        // The program's services, not the recorder: the tooltip reaches the screen's own window.
        HudServices::install(nullptr);
        screen.create();
    }
    void TearDown() override {
        // MainWindow is a singleton that outlives the fixture, so its windows are taken down here
        // before the base class clears up.
        screen.teardown();
        DescriptorTest::TearDown();
    }
    MainWindow& screen = MainWindow::instance();
};

TEST_F(SlotTooltipTest, EachLinkKindShowsTheScreensTooltipBesideTheSlot) {
    HudServices& services = HudServices::current();
    // This is the built screen's own tooltip, a different object from the fixture's tip.
    Descriptor* screenTip = screen.descriptor();
    ASSERT_NE(screenTip, nullptr);
    EXPECT_FALSE(screenTip->isVisible());
    // Slot 2 of the bar at (0, 105): (10, 94 + 64) in the bar.
    services.showSlotTooltip(LinkPanel::ITEM, PLAIN, 10, 158);
    ASSERT_TRUE(screenTip->isVisible());
    EXPECT_EQ(screenTip->row(0)->getText(), "plain");
    // The bar's origin (0, 105) plus (10, 158) gives (10, 263) on the screen; the quick-slot shift
    // of 25 each way then gives (35, 288).
    EXPECT_EQ(screenTip->getPosition().x, 35);
    EXPECT_EQ(screenTip->getPosition().y, 288);

    PlayerData::instance().skills[4] = LearnedSkill{TIP_SKILL, 1, {}};
    // For a skill link the value is an index into the learned list, not a skill id as the item
    // link's value is an item id. The tooltip stands at (10, 263) with no shift.
    services.showSlotTooltip(LinkPanel::SKILL, 4, 10, 158);
    EXPECT_EQ(screenTip->row(0)->getText(), "cut" + cp949(" (창계열) 4초식"));
    EXPECT_EQ(screenTip->getPosition().x, 10);
    EXPECT_EQ(screenTip->getPosition().y, 263);

    // An empty slot must hide the tooltip left over from the slot before.
    services.showSlotTooltip(LinkPanel::EMPTY, 0, 0, 0);
    EXPECT_FALSE(screenTip->isVisible());
}

}  // namespace
}  // namespace descriptortest
