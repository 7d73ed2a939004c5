// The inventory's clicks turned into the item rules' requests: each case puts items in place, clicks
// as the mouse does, and compares what left for the server ("2/12 source slot part" an equip, "2/13"
// a use, "2/16" a move, "2/14" a drop) and the notices the window showed.
#include <gtest/gtest.h>

#include <functional>

#include "imbrel/character/tooltipline.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/windows/windowsocialservices.h"
#include "inventoryfixture.h"

namespace inventoryactions {
namespace {

using windowtest::Bytes;

constexpr int32_t POTION = 3001, RING = 3002, SWORD = 3003, AXE = 3004, ORE = 3005, BLADE = 3006;
constexpr int32_t CHARM = 3007, GEM = 3008, BUNDLE = 3009, HAMMER_SKILL = 3100, CHARM_SKILL = 3101;
constexpr int32_t RECIPE = 77, SWORD_RECIPE = 78;
constexpr int PART_BUTTON = ItemPanel::ID_FIRST_PART;

class InventoryActionsTest : public windowtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        Bytes charm = windowtest::item(CHARM, 14, 1, 1, 1001, true);
        windowtest::put32(charm, 828, CHARM_SKILL);  // usable only with that skill selected on the bar
        Bytes hammer = itemtest::skillRecord(HAMMER_SKILL, 1, 2, 11);
        Bytes charmSkill = itemtest::skillRecord(CHARM_SKILL, 2, 1, 1);
        loadTables({windowtest::item(POTION, 14, 1, 1, 1001, true), windowtest::item(RING, 9),
                    windowtest::item(SWORD, 7, 1, 3, 1), windowtest::item(AXE, 7, 1, 3, 1),
                    windowtest::named(windowtest::item(ORE, 14, 1, 1, 47, true), "ore"),
                    windowtest::item(BLADE, 7, 1, 2, 1), charm,
                    windowtest::named(windowtest::item(GEM, 14, 1, 1, 47, true), "gem"),
                    windowtest::item(BUNDLE, 14, 1, 2, 47, true)},
                   {hammer, charmSkill});
        // The blade takes ore with three forms of the skill; the sword only a gem.
        Bytes recipes(88, 0);
        windowtest::put32(recipes, 0, RECIPE);
        windowtest::put32(recipes, 4, BLADE);
        windowtest::put32(recipes, 8, ORE);
        windowtest::put32(recipes, 36, 3);
        windowtest::put32(recipes, 44, SWORD_RECIPE);
        windowtest::put32(recipes, 48, SWORD);
        windowtest::put32(recipes, 52, GEM);
        addEntry("test/upgrades", recipes);
        ASSERT_TRUE(loadUpgradeTable("test/upgrades"));
        openInventory();
    }
    // The upgrade skill learned in slot 0 with `forms` forms, as the skill window would find it.
    void learnUpgrade(uint8_t forms) {
        Bytes hammer = itemtest::skillRecord(HAMMER_SKILL, 1, forms, 11);
        Bytes charmSkill = itemtest::skillRecord(CHARM_SKILL, 2, 1, 1);
        addEntry("test/skills", [&] {
            Bytes all = hammer;
            all.insert(all.end(), charmSkill.begin(), charmSkill.end());
            return all;
        }());
        clearSkillTable();
        ASSERT_TRUE(loadSkillTable("test/skills"));
        player().skills[0] = LearnedSkill{HAMMER_SKILL, 1, {}};
        inventoryHud.upgradeSkill = 0;
    }
    // A reply as the server writes it (actor type and id, result 1, kind, source, the rest).
    static Bytes reply(size_t size, uint8_t kind, uint8_t source) {
        Bytes r(size, 0);
        r[ItemReply::RESULT] = 1;
        r[ItemReply::KIND] = kind;
        r[ItemReply::SOURCE] = source;
        return r;
    }
};

// ---- Where an item is worn ----

TEST_F(InventoryActionsTest, ARingGoesToTheFreeOneOfItsTwoPartsAndBackToItsOwnCell) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int pick;  // a control to take the item from
        int drop;  // the control it is dropped on
        std::vector<std::string> sent;
        int backOn;  // the part it went back to, -1 when it went out in a request
    } cases[] = {
        {"from part 9 onto part 9, part 10 free",
         [&] { wear(9, RING); },
         PART_BUTTON + 9,
         PART_BUTTON + 9,
         {"2/12 0 9 10"},
         -1},
        {"from part 9 onto part 10: put back",
         [&] { wear(9, RING); },
         PART_BUTTON + 9,
         PART_BUTTON + 10,
         {},
         9},
        {"from part 10 onto the preview: put back",
         [&] { wear(10, RING); },
         PART_BUTTON + 10,
         ItemPanel::ID_PREVIEW,
         {},
         10},
        {"from the bag, both parts free",
         [&] { putInBag(4, RING, 1, 0, 4); },
         4,
         ItemPanel::ID_PREVIEW,
         {"2/12 1 4 9"},
         -1},
        {"from the bag, part 9 taken",
         [&] {
             wear(9, RING);
             putInBag(4, RING, 1, 0, 4);
         },
         4,
         PART_BUTTON + 1,
         {"2/12 1 4 10"},
         -1},
        {"from the bag, both taken",
         [&] {
             wear(9, RING);
             wear(10, RING);
             putInBag(4, RING, 1, 0, 4);
         },
         4,
         PART_BUTTON + 9,
         {"2/12 1 4 9"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        click(c.pick);
        ASSERT_EQ(items().heldItem().itemId, RING);
        click(c.drop);
        EXPECT_EQ(takeSent(), c.sent);
        if (c.backOn >= 0) {
            EXPECT_FALSE(items().isHoldingItem());
            EXPECT_TRUE(inventory->hasPartModel(c.backOn));
        }
        MessageNotifier::instance().reset();
        if (items().isHoldingItem())
            inventory->returnHeldItem(inventory->heldFrom() == ItemPanel::HELD_PART ? 0 : 1);
        for (int part : {9, 10}) player().info.setSlotItem(static_cast<size_t>(part), 0);
        player().bag.bag[4] = ItemSlot{};
        items().buildBagGrid();
        items().buildTrialBagGrid();
        inventory->refreshBag();
        inventory->refreshEquipment();
    }
}

// ---- Taking items on the mouse ----

TEST_F(InventoryActionsTest, CtrlTakesOnePieceOfAStackOfTwoAndTheWholeOfAStackOfOne) {
    putInBag(0, POTION, 2, 0, 0);
    putInBag(1, POTION, 1, 0, 1);
    Vantrel::KeyboardState::instance().postKey(Vantrel::KEY_CTRL, -1, true);
    click(0);
    EXPECT_EQ(items().heldItem().count, 1);
    EXPECT_TRUE(inventory->hasCellModel(0)) << "the stack stays drawn";
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"sound 862030103"});
    inventory->returnHeldItem(1);
    click(1);
    EXPECT_EQ(items().heldItem().count, 1);
    EXPECT_EQ(items().heldItem().slot, 1);
    EXPECT_FALSE(inventory->hasCellModel(1)) << "a single piece is lifted out";
    EXPECT_EQ(inventory->pickedCell(), 1);
    Vantrel::KeyboardState::instance().clear();
}

// One piece of a stack two cells tall put down half over its own stack would be a move of part of the
// stack onto its own slot, which changes nothing: it goes back without a request.
TEST_F(InventoryActionsTest, APieceLaidOverItsOwnStackGoesBackUnasked) {
    putInBag(0, BUNDLE, 5, 0, 0);
    Vantrel::KeyboardState::instance().postKey(Vantrel::KEY_CTRL, -1, true);
    click(0);
    Vantrel::KeyboardState::instance().clear();
    ASSERT_EQ(items().heldItem().count, 1);
    takeSent();
    click(ItemPanel::COLUMNS);  // row 1: the lower half of the stack's own place
    EXPECT_EQ(takeSent(), std::vector<std::string>{});
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_EQ(player().bag.bag[0].count, 5);
    // Laid on a free place the piece moves as asked.
    Vantrel::KeyboardState::instance().postKey(Vantrel::KEY_CTRL, -1, true);
    click(0);
    Vantrel::KeyboardState::instance().clear();
    ASSERT_EQ(items().heldItem().count, 1);
    click(ItemPanel::COLUMNS * 3);
    EXPECT_EQ(takeSent().size(), 1u);
}

TEST_F(InventoryActionsTest, AClickPassesItsGatesInOrder) {
    putInBag(0, POTION, 1, 0, 0);
    // Every gate closed; each step opens the first one.
    services.waiting = true;
    ASSERT_FALSE(MessageNotifier::instance().tryBeginRequest());
    tradeStall.trade = tradeStall.accepted = true;
    inventoryHud.state = 14;
    struct Step {
        const char* name;
        std::function<void()> open;
        std::vector<std::string> calls;
    } steps[] = {
        {"waiting for revival", [] {}, {"notice 812"}},
        {"a request pending", [&] { services.waiting = false; }, {}},
        {"the trade confirmed", [&] { MessageNotifier::instance().reset(); }, {"notice 707"}},
        {"an action that takes no clicks", [&] { tradeStall.trade = false; }, {"notice 855"}},
        {"all open: the item is taken", [&] { inventoryHud.state = 1; }, {"sound 862030103"}},
    };
    for (const Step& s : steps) {
        s.open();
        takeCalls();
        click(0);
        EXPECT_EQ(takeCalls(), s.calls) << s.name;
        EXPECT_EQ(items().isHoldingItem(), s.calls == std::vector<std::string>{"sound 862030103"}) << s.name;
    }
    // The close button passes the trade and action gates.
    inventory->returnHeldItem(1);
    tradeStall.trade = true;
    click(ItemPanel::ID_CLOSE);
    EXPECT_FALSE(inventory->isOpen());
}

// ---- The two weapon slots (equipment slots 7 and 8) ----

TEST_F(InventoryActionsTest, AltZExchangesTheWeaponsInTwoRequestsOrGivesUpAfterFifteenSeconds) {
    wear(7, SWORD);
    wear(8, AXE);
    inventory->swapPart7and8();
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/12 0 7 8"});
    ASSERT_TRUE(inventory->swapPending());
    // Meanwhile the window takes nothing.
    click(PART_BUTTON + 8);
    EXPECT_FALSE(items().isHoldingItem());

    // The first reply: the sword moved to part 8, the axe comes onto the mouse and goes on to part 7.
    Bytes first = reply(ItemReply::EQUIP_SIZE, 0, 7);
    first[ItemReply::EQUIP_TARGET] = 8;
    items().onEquipReply(first.data());
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/12 2 0 7"});
    EXPECT_TRUE(inventory->swapPending());
    Bytes second = reply(ItemReply::EQUIP_SIZE, 2, 0);
    second[ItemReply::EQUIP_TARGET] = 7;
    items().onEquipReply(second.data());
    EXPECT_FALSE(inventory->swapPending());
    EXPECT_EQ(player().info.slotItem(7), AXE);
    EXPECT_EQ(player().info.slotItem(8), SWORD);
    EXPECT_FALSE(items().isHoldingItem());

    // An exchange never answered: the window waits 15 seconds, then takes clicks again.
    MessageNotifier::instance().reset();
    inventory->swapPart7and8();
    ASSERT_TRUE(inventory->swapPending());
    clock.now += 15000;
    InGameLinks::current().releaseStaleItemRequests(clock.now);
    EXPECT_TRUE(inventory->swapPending());
    clock.now += 1;
    InGameLinks::current().releaseStaleItemRequests(clock.now);
    EXPECT_FALSE(inventory->swapPending());

    // Refused without both weapons, or while a loose item rides on the mouse.
    takeSent();
    player().info.setSlotItem(8, 0);
    MessageNotifier::instance().reset();
    inventory->swapPart7and8();
    EXPECT_FALSE(inventory->swapPending());
    EXPECT_TRUE(takeSent().empty());
}

// ---- Upgrades ----

TEST_F(InventoryActionsTest, AnUpgradeNeedsTheSkillItsFormsAndTheRightMaterial) {
    putInBag(0, ORE, 2, 0, 0);
    putInBag(1, BLADE, 1, 0, 2);
    putInBag(2, SWORD, 1, 0, 4);
    ItemConfirmPanel* confirm = screen.itemConfirmPanel();
    struct Case {
        const char* name;
        int forms;  // -1: the skill not learned
        int target;
        std::vector<std::string> calls;
        bool asked;
    } cases[] = {
        {"no upgrade skill", -1, 2, {"notice 153"}, false},
        {"two forms, three needed", 2, 2, {"notice 155"}, false},
        {"enough forms", 3, 2, {}, true},
        {"ore is no material for the sword",
         3,
         4,
         {"chat 9 FFFF6600 " + tooltipText("업그레이드를 위해서는 ") + "gem" +
          tooltipText(" 이(가) 필요합니다.")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inventoryHud.upgradeSkill = -1;
        if (c.forms >= 0) learnUpgrade(static_cast<uint8_t>(c.forms));
        click(0, 2);
        ASSERT_TRUE(inventory->upgradePick());
        EXPECT_EQ(items().heldItem().count, 1);
        takeCalls();
        takeRuleNotices();
        click(c.target);
        EXPECT_EQ(takeCalls(), c.calls);
        EXPECT_EQ(confirm->isVisible(), c.asked);
        EXPECT_TRUE(takeSent().empty());
        if (c.target == 4) {
            // Notice 404 comes as a popup of a second, without the refusal's sound.
            EXPECT_EQ(ruleNotices.codes, std::vector<int>{404});
            EXPECT_EQ(ruleNotices.popups, std::vector<bool>{true});
            EXPECT_EQ(ruleNotices.durations, std::vector<uint32_t>{1000});
        }
        if (c.asked) {
            const uint8_t* record = confirm->upgradeRecord();
            EXPECT_EQ(Bytes(record, record + 12), (Bytes{1, 0, 0, 0, RECIPE, 0, 0, 0, 1, 0, 0, 0}));
            confirm->close();
        }
        inventory->returnHeldItem(1);
    }
}

// ---- The own stall ----

TEST_F(InventoryActionsTest, TheStallButtonRefusesWhileOtherWindowsOrAnItemStandInTheWay) {
    putInBag(0, POTION, 1, 0, 0);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> calls;
    } cases[] = {
        {"the shop open", [&] { inventoryHud.shown[InGameWindow::TRADE] = true; }, {"notice 405"}},
        {"the status window open", [&] { inventoryHud.shown[InGameWindow::STATUS] = true; }, {"notice 146"}},
        {"another player's stall held open",
         [&] { RecordBytes::putI32(items().visitedStall(), 12, 99); },
         {"notice 140"}},
        {"an item held", [&] { click(0); }, {"notice 401"}},
        {"nothing in the way", [] {}, {"open own stall"}},
    };
    for (const Case& c : cases) {
        inventoryHud.shown.clear();
        items().reset();
        inventory->clearPickedCell();
        c.arrange();
        takeCalls();
        click(ItemPanel::ID_STALL);
        EXPECT_EQ(takeCalls(), c.calls) << c.name;
    }
}

// ---- The right button ----

TEST_F(InventoryActionsTest, TheRightButtonUsesOnlyItemsOfTheBag) {
    putInBag(3, POTION, 5, 0, 3);
    // Nothing held: the potion under the mouse.
    click(3, 2);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/13 1 3 1 0 0 0 0 0"});
    MessageNotifier::instance().reset();
    // Held from the bag, wherever the click lands in the window.
    click(3);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_BAG);
    click(ItemPanel::ID_FIRST_PAGE, 2);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/13 1 3 1 0 0 0 0 0"});
    MessageNotifier::instance().reset();
    inventory->returnHeldItem(1);
    // Held from the shop: its entry 3 is no bag slot, and nothing is used.
    const uint8_t word[4] = {};
    items().holdShopItem(word, POTION, 1, 3, true);
    click(20, 2);
    EXPECT_TRUE(takeSent().empty());
    items().clearHeldShopItem();
    // The loose item: kind 2, slot 0.
    items().holdBagItem(word, POTION, 1, 0, true);
    click(20, 2);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/13 2 0 1 0 0 0 0 0"});
}

TEST_F(InventoryActionsTest, AnItemForASkillIsUsedOnceTheBarSelectsThatSkill) {
    putInBag(0, CHARM, 1, 0, 0);
    click(0, 2);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(takeRuleNotices(), std::vector<int>{124});
    // The bar uses the skill linked in its first slot: the rules now see it selected.
    inventoryHud.data.skills[0] = LearnedSkill{CHARM_SKILL, 1, {}};
    inventoryHud.data.bag.quickSlots[0] = QuickSlotLink{LinkPanel::SKILL, 0};
    screen.linkPanel()->useSlot(0);
    ASSERT_EQ(screen.linkPanel()->activeSkillId(), CHARM_SKILL);
    click(0, 2);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/13 1 0 1 0 0 0 0 0"});
}

// ---- Replies ----

TEST_F(InventoryActionsTest, AnAnsweredMoveLetsGoOfTheLiftedItemAndASwapLeavesTheOtherOnTheMouse) {
    putInBag(0, POTION, 4, 0, 0);
    putInBag(1, SWORD, 1, 0, 5);
    click(0);
    click(2);
    ASSERT_EQ(takeSent(), std::vector<std::string>{"2/16 1 0 0 0 2 0 0 0 4 0 0 0"});
    Bytes moved = reply(ItemReply::MOVE_SIZE, 1, 0);
    moved[ItemReply::MOVE_TARGET] = 0;
    moved[ItemReply::MOVE_ROW] = 0;
    moved[ItemReply::MOVE_COLUMN] = 2;
    windowtest::put16(moved, ItemReply::MOVE_COUNT, 4);
    items().onMoveItemReply(moved.data());
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_EQ(inventory->heldFrom(), ItemPanel::HELD_NONE);
    EXPECT_TRUE(inventory->hasCellModel(2));
    EXPECT_FALSE(inventory->hasCellModel(0));

    // The potions onto the sword: the sword comes onto the mouse, loose, and stays there.
    click(2);
    click(5);
    ASSERT_EQ(takeSent(), std::vector<std::string>{"2/16 1 0 1 0 5 0 0 0 4 0 0 0"});
    Bytes swapped = reply(ItemReply::MOVE_SIZE, 1, 0);
    swapped[ItemReply::MOVE_TARGET] = 1;
    swapped[ItemReply::MOVE_ROW] = 0;
    swapped[ItemReply::MOVE_COLUMN] = 5;
    windowtest::put16(swapped, ItemReply::MOVE_COUNT, 4);
    items().onMoveItemReply(swapped.data());
    EXPECT_EQ(items().heldItem().itemId, SWORD);
    EXPECT_TRUE(items().isHeldFromBag());
}

TEST_F(InventoryActionsTest, AnItemLooseOnTheMouseStaysThereWhenTheWindowCloses) {
    // Closed by the player, and by a quest taken or finished, which closes the inventory.
    const std::vector<std::pair<const char*, std::function<void()>>> closers = {
        {"closed", [&] { inventory->close(); }},
        {"quest", [] { WindowSocialServices().closeWindowsForQuest(); }},
    };
    for (const auto& [how, closeIt] : closers) {
        SCOPED_TRACE(how);
        openInventory();
        // As a swap leaves the other item: in the hand, in no slot.
        const uint8_t word[4] = {0, 0, 0, 5};
        items().holdBagItem(word, SWORD, 1, 0, true);
        ASSERT_TRUE(items().looseInHand());
        closeIt();
        EXPECT_FALSE(inventory->isOpen());
        EXPECT_EQ(items().heldItem().itemId, SWORD);
        EXPECT_EQ(items().heldItem().count, 1);
        EXPECT_TRUE(items().isHeldFromBag());
        items().clearHeldBagItem();
    }
}

// ---- Dropping on the ground ----

TEST_F(InventoryActionsTest, AnItemTakenFromTheBagAndClickedOutsideTheWindowsIsDropped) {
    putInBag(6, POTION, 4, 0, 6);
    click(6);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_BAG);
    Vantrel::MouseState::instance().move(300, 300);
    Vantrel::Event e(clock.now, Vantrel::EVENT_MOUSE_CLICK, 300, 300, 1, 0);
    screen.handleEvent(&e);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/14 1 6 0 0 4 0 0 0"});
}

}  // namespace
}  // namespace inventoryactions
