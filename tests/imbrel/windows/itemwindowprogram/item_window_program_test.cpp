// The real client in the peer's shared world, its inventory worked with real keys and clicks: I opens
// it, an item moves within the bag, a weapon goes into each hand, Alt+Z exchanges them, a potion is
// used, money dropped through the quantity entry, an item destroyed through the confirmation, a
// weapon upgraded with a material (refused first, while the peer does not know the upgrade), a herb
// gathered with a tool's right button and a product made in the production window. After each step the
// peer has the request and the client's state report shows what the answer changed. One picture of
// a bag item's tooltip is held against a committed one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../../../support/chatconsole.h"
#include "../../../support/enginegl.h"
#include "../../../support/multiclient.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peeritems.h"

namespace itemwindowprogram {
namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::SharedWorld;
using programrun::ProgramRun;
using programrun::waitFor;

constexpr int STEP_MS = 90000;
constexpr int32_t SWORD = 10101, POTION = 1001001, ORE = 30001, WOOD = 30002;
// The demo's gathering tool and what it gathers.
constexpr int32_t SICKLE = 29001, HERB = 48010000;
// Chan's bag as the demo gives it: a sword at (0, 0), the armour at (0, 1), 20 potions at (0, 3),
// ore at (0, 4) and a second sword at (3, 0).
constexpr int SWORD_SLOT = 0, ARMOUR_SLOT = 1, POTION_SLOT = 2, ORE_SLOT = 3, SECOND_SWORD_SLOT = 4;
// The demo's upgrade record of the sword, and its recipe 3, which makes the beginner's robe of wood.
constexpr int32_t UPGRADE_RECORD = 1, PRODUCT = 3, ROBE = 20001;
// The inventory at rest (a 1024-pixel screen) and the places on it: a bag cell's middle, the
// preview area clear of the part buttons, the copper button, the destroy button, the part 7/8 cell.
constexpr int INVENTORY_X = 1024 - 318;
constexpr int cellX(int column) {
    return INVENTORY_X + 6 + 38 * column + 19;
}
constexpr int cellY(int row) {
    return 418 + 38 * row + 19;
}
constexpr int PREVIEW_X = INVENTORY_X + 200, PREVIEW_Y = 120;
constexpr int COPPER_X = INVENTORY_X + 224 + 30, COPPER_Y = 627 + 9;
constexpr int DESTROY_X = INVENTORY_X + 6 + 56, DESTROY_Y = 658 + 20;
constexpr int WEAPON_X = INVENTORY_X + 7 + 37, WEAPON_Y = 171 + 73;
// A centred small dialog's OK (the confirmation), the production window's first cell and produce.
constexpr int OK_X = (1024 - 340) / 2 + 55 + 56, OK_Y = (768 - 190) / 2 + 136 + 20;
constexpr int PRODUCE_LEFT = (1024 - 243) / 2, PRODUCE_TOP = (768 - 288) / 2;
constexpr int MATERIAL_CELL_X = PRODUCE_LEFT + 7 + 19, MATERIAL_CELL_Y = PRODUCE_TOP + 20 + 19;
constexpr int PRODUCE_X = PRODUCE_LEFT + 243 / 2 - 120 + 56, PRODUCE_Y = PRODUCE_TOP + 288 - 60 + 20;

TEST(ItemWindowStateReport, WindowLinesAreReadByTheirNames) {
    const ClientState state =
        multiclient::parseState("windows 3\nwindow itemPanel_ 1\nwindow producePanel_ 0\nwindow bad\n");
    EXPECT_EQ(state.windows, std::vector<int>{3});
    ASSERT_EQ(state.window.size(), 2u);
    EXPECT_TRUE(state.window.at("itemPanel_"));
    EXPECT_FALSE(state.window.at("producePanel_"));
}

// The status window's line: the job title from hex, "-" for a label not written yet; a short line
// is skipped.
TEST(ItemWindowStateReport, StatusLineIsReadWithItsJobTitle) {
    ClientState state = multiclient::parseState("status bfb9baf1b9abbbe7 12 2 21 15 18 12 -\n");
    ASSERT_TRUE(state.status.has_value());
    EXPECT_EQ(state.status->job, "\xBF\xB9\xBA\xF1\xB9\xAB\xBB\xE7");  // "예비무사" in CP949
    EXPECT_EQ(state.status->level, 12);
    EXPECT_EQ(state.status->points, 2);
    EXPECT_EQ(std::vector<int>(state.status->stats, state.status->stats + 5),
              (std::vector<int>{21, 15, 18, 12, -1}));
    state = multiclient::parseState("status - - 0 1 2\n");
    EXPECT_FALSE(state.status.has_value());
}

class ItemWindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }
    // The item requests (group 2) of a type the peer read from the client so far.
    std::vector<TestServer::Request> requests(uint16_t type) {
        std::vector<TestServer::Request> found;
        for (const TestServer::Request& r : world.game().requests(connection))
            if (r.group == 2 && r.type == type) found.push_back(r);
        return found;
    }
    // Waits until the peer holds `count` requests of the type and the client has its answer (nothing
    // pending); an action whose input came to nothing is done again while no request came.
    bool answered(uint16_t type, size_t count, const std::function<void()>& act = {}) {
        return waitFor(
            [&] {
                if (requests(type).size() < count) {
                    if (act) act();
                    return waitFor([&] { return requests(type).size() >= count; }, 15000, 200) &&
                           waitFor([&] { return !readState(run).pending; }, 15000, 200);
                }
                return !readState(run).pending;
            },
            STEP_MS, 0);
    }
    bool shown(const char* window) {
        return waitFor([&] { return multiclient::windowShown(readState(run), window); }, STEP_MS, 200);
    }
    // The bag's area of the inventory standing still: the window has slid in and drawn its models.
    bool inventoryAtRest() {
        const multiclient::Area bag{INVENTORY_X, 418, 1024, 418 + 38 * 5};
        return multiclient::settledIn(run, bag, STEP_MS).width > 0;
    }
    std::string failure(const std::string& what) {
        run.keep(run.grab(), what);
        return what + "\n" + run.stateText() + run.errText();
    }

    SharedWorld world;
    ProgramRun run{"item_windows"};
    int connection = 0;
};

TEST_F(ItemWindowProgramTest, TheInventoryWorksItemsThroughThePeer) {
    ASSERT_TRUE(world.start());
    connection = world.enter(run, "userc", "userc1234");
    ASSERT_NE(connection, 0);
    // The sword's upgrade record stays unknown to the peer until its refusal has been seen.
    world.game().withItems(connection, [](TestServer::PeerItems& items) { items.setProduct(PRODUCT, ROBE); });

    // I opens the inventory at the right edge.
    ASSERT_TRUE(waitFor(
        [&] {
            run.press("i");
            return shown("itemPanel_");
        },
        STEP_MS, 0))
        << failure("the inventory never opened");
    ASSERT_TRUE(inventoryAtRest()) << failure("the inventory never came to rest");

    // The potions' tooltip, against the committed picture: to the left of its column, under its row.
    // The pointer stands low and right in the cell, below the preview area's last rows (which lie
    // over the bag's first row) and right of the picture's part, which holds the first two lines.
    // The picture is grabbed once the state report shows the tooltip: two grabs alike before it
    // came would pass for a settled picture without it.
    ASSERT_TRUE(waitFor(
        [&] {
            run.moveTo(cellX(3) + 5, cellY(0) - 8);
            return waitFor([&] { return readState(run).window["itemPanel_.tooltip_"]; }, 10000, 200);
        },
        STEP_MS, 0))
        << failure("the potions' tooltip never showed");
    const multiclient::Area tip{INVENTORY_X, 443, INVENTORY_X + 140, 443 + 41};
    const programrun::Frame tooltip = multiclient::settledIn(run, tip, STEP_MS);
    ASSERT_GT(tooltip.width, 0) << failure("the tooltip never stood still");
    enginegl::expectReference(
        std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/windows/reference/bag_tooltip.png", tooltip.pixels,
        tooltip.width, tip.x0, tip.y0, tip.x1 - tip.x0, tip.y1 - tip.y0, 32, 0.03);

    // The potions move to (1, 4): 2/16, the bag line at its new place.
    ASSERT_TRUE(answered(16, 1, [&] {
        run.clickAt(cellX(3), cellY(0));
        run.clickAt(cellX(4), cellY(1));
    })) << failure("no move");
    EXPECT_EQ(requests(16)[0].payload[0], 1) << "from the bag";
    // The reply that moves the line may be read a frame after the pending flag went.
    ClientState state;
    EXPECT_TRUE(waitFor(
        [&] {
            state = readState(run);
            return state.bag[POTION_SLOT] == multiclient::SeenSlot{1, 4, POTION, 20};
        },
        STEP_MS, 200))
        << "the potions stay at row " << state.bag[POTION_SLOT].row << ", column "
        << state.bag[POTION_SLOT].column;

    // Each sword into a hand: the first to part 7, the second, with 7 taken, to part 8.
    ASSERT_TRUE(answered(12, 1, [&] {
        run.clickAt(cellX(0), cellY(0));
        run.clickAt(PREVIEW_X, PREVIEW_Y);
    })) << failure("no first equip");
    ASSERT_TRUE(answered(12, 2, [&] {
        run.clickAt(cellX(0), cellY(3));
        run.clickAt(PREVIEW_X, PREVIEW_Y);
    })) << failure("no second equip");
    std::vector<TestServer::Request> equips = requests(12);
    ASSERT_EQ(equips.size(), 2u);
    EXPECT_EQ(TestServer::Bytes(equips[0].payload.begin(), equips[0].payload.begin() + 3),
              (TestServer::Bytes{1, SWORD_SLOT, 7}));
    EXPECT_EQ(TestServer::Bytes(equips[1].payload.begin(), equips[1].payload.begin() + 3),
              (TestServer::Bytes{1, SECOND_SWORD_SLOT, 8}));
    // As with the move, the reply that empties a slot may be read a frame after the answer.
    EXPECT_TRUE(waitFor(
        [&] {
            state = readState(run);
            return state.bag.count(SWORD_SLOT) == 0 && state.bag.count(SECOND_SWORD_SLOT) == 0;
        },
        STEP_MS, 200))
        << "swords left in the bag: " << state.bag.count(SWORD_SLOT) + state.bag.count(SECOND_SWORD_SLOT);

    // Alt+Z: part 7's sword to part 8, the other from the mouse into part 7: two requests.
    // Alt stays down until both requests are seen, as a player's hand would: the client reads Alt as
    // held when a frame handles the Z, and a loaded machine's frame can come after a brief Alt went up.
    const bool exchanged = answered(12, 4, [&] {
        XProbe::keyBySym("Alt_L", true);
        XProbe::sync();
        run.press("z");
    });
    XProbe::keyBySym("Alt_L", false);
    XProbe::sync();
    ASSERT_TRUE(exchanged) << failure("no exchange");
    equips = requests(12);
    ASSERT_EQ(equips.size(), 4u);
    EXPECT_EQ(TestServer::Bytes(equips[2].payload.begin(), equips[2].payload.begin() + 3),
              (TestServer::Bytes{0, 7, 8}));
    EXPECT_EQ(TestServer::Bytes(equips[3].payload.begin(), equips[3].payload.begin() + 3),
              (TestServer::Bytes{2, 0, 7}));
    EXPECT_TRUE(waitFor([&] { return readState(run).heldItem == 0; }, STEP_MS, 200));

    // A potion used with the right button: 2/13 from the bag, one fewer.
    ASSERT_TRUE(answered(13, 1, [&] { run.clickAt(cellX(4), cellY(1), 3); })) << failure("no use");
    EXPECT_EQ(requests(13)[0].payload[0], 1);
    EXPECT_EQ(requests(13)[0].payload[1], POTION_SLOT);
    EXPECT_TRUE(waitFor([&] { return readState(run).bag[POTION_SLOT].count == 19; }, STEP_MS, 200));

    // Money through the quantity entry: the copper button, then Return drops the amount it shows.
    const int32_t moneyBefore = readState(run).money;
    ASSERT_TRUE(answered(14, 1, [&] {
        run.clickAt(COPPER_X, COPPER_Y);
        waitFor([&] { return readState(run).window["stackCountPanel_"]; }, 15000, 200);
        run.press("Return");
    })) << failure("no money drop");
    EXPECT_EQ(requests(14)[0].payload[0], 255);
    EXPECT_TRUE(waitFor([&] { return readState(run).money == moneyBefore - 1; }, STEP_MS, 200));

    // The armour destroyed through the confirmation: its slot empty, nothing on the mouse.
    ASSERT_TRUE(answered(21, 1, [&] {
        run.clickAt(cellX(1), cellY(0));
        run.clickAt(DESTROY_X, DESTROY_Y);
        if (waitFor([&] { return readState(run).window["itemConfirmPanel_"]; }, 15000, 200))
            run.clickAt(OK_X, OK_Y);
    })) << failure("no destroy");
    const TestServer::Bytes destroyed = requests(21)[0].payload;
    EXPECT_EQ(TestServer::Bytes(destroyed.begin(), destroyed.begin() + 2),
              (TestServer::Bytes{1, ARMOUR_SLOT}));
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(run);
            return s.bag.count(ARMOUR_SLOT) == 0 && s.heldItem == 0;
        },
        STEP_MS, 200))
        << failure("the armour stayed");

    // A sword back into the bag (2/16 from a part), then the ore picked for an upgrade and laid on
    // it: the confirmation's OK runs the upgrade box, whose end sends 2/50; the result window shows.
    ASSERT_TRUE(answered(16, 2, [&] {
        run.clickAt(WEAPON_X, WEAPON_Y);
        run.clickAt(cellX(0), cellY(0));
    })) << failure("no sword back in the bag");
    EXPECT_EQ(requests(16)[1].payload[0], 0) << "from a part";
    ASSERT_TRUE(waitFor([&] { return readState(run).bag.count(SWORD_SLOT) != 0; }, STEP_MS, 200));
    // One input at a time, each after the last one's effect: the ore rides on the mouse before the
    // sword is clicked, as a left click that came before the right one's pick took the sword up instead,
    // and the repeats then swapped sword and ore about.
    auto upgradeWithOre = [&](size_t count) {
        EXPECT_TRUE(waitFor(
            [&] {
                if (readState(run).heldItem != ORE) run.clickAt(cellX(4), cellY(0), 3);
                return waitFor([&] { return readState(run).heldItem == ORE; }, 10000, 200);
            },
            STEP_MS, 0))
            << failure("the ore never rode on the mouse");
        return answered(50, count, [&] {
            if (readState(run).heldItem == ORE && !readState(run).window["itemConfirmPanel_"])
                run.clickAt(cellX(0), cellY(0));
            // OK is clicked again while the confirmation still stands: a click in the frame it appeared
            // in may meet it before it takes clicks.
            if (waitFor([&] { return readState(run).window["itemConfirmPanel_"]; }, 15000, 200))
                waitFor(
                    [&] {
                        if (!readState(run).window["itemConfirmPanel_"]) return true;
                        run.clickAt(OK_X, OK_Y);
                        return waitFor([&] { return !readState(run).window["itemConfirmPanel_"]; }, 5000,
                                       200);
                    },
                    STEP_MS, 0);
            // The box fills one step a drawn frame before the request leaves.
            waitFor([&] { return requests(50).size() >= count; }, STEP_MS, 500);
        });
    };
    ASSERT_TRUE(waitFor([&] { return readState(run).heldItem == 0; }, STEP_MS, 200)) << failure("still held");
    // The peer does not know the upgrade: its refusal takes nothing. The ore leaves the mouse and lies
    // in its slot, and the hot keys answer again (O shows the options and hides them).
    ASSERT_TRUE(upgradeWithOre(1)) << failure("no refused upgrade");
    EXPECT_TRUE(waitFor([&] { return readState(run).heldItem == 0; }, STEP_MS, 200))
        << failure("the refused upgrade left the ore on the mouse");
    EXPECT_EQ(readState(run).bag[ORE_SLOT].itemId, ORE);
    EXPECT_FALSE(readState(run).window["upgradePanel_"]);
    // A Return a loaded machine saw twice may have left the chat line open: a hot key would be typed
    // there, so the line is wiped and closed first (an empty line sends nothing).
    auto chatClosed = [&] {
        return waitFor(
            [&] {
                const std::optional<std::string> typed = readState(run).input;
                if (!typed) return true;
                if (typed->empty())
                    run.press("Return");
                else
                    run.press("BackSpace", static_cast<int>(typed->size()));
                return waitFor([&] { return !readState(run).input.has_value(); }, 5000, 100);
            },
            STEP_MS, 0);
    };
    for (const bool shownAfter : {true, false})
        EXPECT_TRUE(waitFor(
            [&] {
                if (!chatClosed()) return false;
                if (readState(run).window["optionPanel_"] != shownAfter) run.press("o");
                return waitFor([&] { return readState(run).window["optionPanel_"] == shownAfter; }, 10000,
                               200);
            },
            STEP_MS, 0))
            << failure(shownAfter ? "O answers no more" : "the options stay");
    // Known now, the upgrade is carried out.
    world.game().withItems(connection,
                           [](TestServer::PeerItems& items) { items.setUpgrade(UPGRADE_RECORD, SWORD, 0); });
    ASSERT_TRUE(upgradeWithOre(2)) << failure("no upgrade");
    const TestServer::Request upgrade = requests(50)[1];
    EXPECT_EQ(upgrade.payload[0], 1) << "the material from the bag";
    EXPECT_EQ(upgrade.payload[4], UPGRADE_RECORD);
    EXPECT_EQ(upgrade.payload[9], ORE_SLOT);
    EXPECT_TRUE(shown("upgradePanel_")) << failure("no upgrade result");
    EXPECT_TRUE(waitFor([&] { return readState(run).bag.count(ORE_SLOT) == 0; }, STEP_MS, 200))
        << "the ore not used up";
    // Esc sends the result away.
    EXPECT_TRUE(waitFor(
        [&] {
            run.press("Escape");
            return waitFor([&] { return !readState(run).window["upgradePanel_"]; }, 10000, 200);
        },
        STEP_MS, 0));

    // A gathering: the sickle from the ground, then its right button in the bag sends 2/39 naming a
    // free place for the herb; the peer gathers one there and the bag holds it.
    const std::optional<multiclient::SeenActor> gatherer = readState(run).player;
    ASSERT_TRUE(gatherer.has_value());
    const int32_t sickle = world.game().dropLoot(1, gatherer->id, SICKLE, 1, gatherer->x + 3.0f, gatherer->z);
    ASSERT_TRUE(chatconsole::sendLine(run, "/item pickup " + std::to_string(sickle)));
    multiclient::SeenSlot tool{};
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& [slot, s] : readState(run).bag)
                if (s.itemId == SICKLE) tool = s;
            return tool.itemId == SICKLE;
        },
        STEP_MS, 200))
        << failure("no sickle picked up");
    ASSERT_LT(tool.row, 5) << "on the bag's first page";
    ASSERT_TRUE(answered(39, 1, [&] { run.clickAt(cellX(tool.column), cellY(tool.row), 3); }))
        << failure("no gathering");
    const TestServer::Request gathering = requests(39)[0];
    ClientState gathered;
    EXPECT_TRUE(waitFor(
        [&] {
            gathered = readState(run);
            for (const auto& [slot, s] : gathered.bag)
                if (s.itemId == HERB && s.count == 1 && slot == gathering.payload[6] &&
                    s.row == gathering.payload[7] && s.column == gathering.payload[8])
                    return true;
            return false;
        },
        STEP_MS, 200))
        << failure("no herb where the gathering named");
    EXPECT_EQ(gathered.heldItem, 0);

    // Wood from the ground, the production window from the console, the wood laid on its grid and
    // produced: 2/40 names the wood's slot and the recipe, the robe it makes rides on the mouse.
    const std::optional<multiclient::SeenActor> player = readState(run).player;
    ASSERT_TRUE(player.has_value());
    const int32_t ground = world.game().dropLoot(1, player->id, WOOD, 1, player->x + 3.0f, player->z);
    ASSERT_TRUE(chatconsole::sendLine(run, "/item pickup " + std::to_string(ground)));
    int woodSlot = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& [slot, s] : readState(run).bag)
                if (s.itemId == WOOD) woodSlot = slot;
            return woodSlot >= 0;
        },
        STEP_MS, 200))
        << failure("no wood picked up");
    ASSERT_TRUE(chatconsole::sendLine(run, "/item produce"));
    ASSERT_TRUE(shown("producePanel_")) << failure("no production window");
    const multiclient::SeenSlot wood = readState(run).bag[woodSlot];
    // One click at a time, each waiting for its effect: on a loaded machine the three clicks sent
    // together met a window not yet drawn, and sending them again mixed a pick with a put-back.
    ASSERT_TRUE(waitFor(
        [&] {
            if (readState(run).heldItem != WOOD) run.clickAt(cellX(wood.column), cellY(wood.row % 5));
            return waitFor([&] { return readState(run).heldItem == WOOD; }, 10000, 200);
        },
        STEP_MS, 0))
        << failure("the wood never rode on the mouse");
    ASSERT_TRUE(waitFor(
        [&] {
            run.clickAt(MATERIAL_CELL_X, MATERIAL_CELL_Y);
            return waitFor([&] { return readState(run).heldItem != WOOD; }, 10000, 200);
        },
        STEP_MS, 0))
        << failure("the wood never went onto the production grid");
    ASSERT_TRUE(answered(40, 1, [&] { run.clickAt(PRODUCE_X, PRODUCE_Y); })) << failure("no production");
    const TestServer::Request making = requests(40)[0];
    EXPECT_EQ(making.payload[0], woodSlot + 1);
    EXPECT_EQ(making.payload[8], PRODUCT);
    EXPECT_TRUE(waitFor([&] { return readState(run).heldItem == ROBE; }, STEP_MS, 200))
        << failure("the product is not on the mouse");
    EXPECT_TRUE(waitFor([&] { return !readState(run).window["producePanel_"]; }, STEP_MS, 200))
        << "the production window stayed";
}

}  // namespace
}  // namespace itemwindowprogram
