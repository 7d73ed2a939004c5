// Two real clients in the peer's shared world, the shop, storage and trade windows worked with real
// clicks and keys only. A ("userc", Chan) meets the shop keeper: its menu opens the shop beside the
// inventory, a good taken from the shop and dropped on the bag is bought, a bag item dropped on the
// shop is sold, and the sickle bought there gathers a herb from the bag; then the storage keeper: a
// bag item dropped on the storage is deposited, moved within it and comes back by a drop on the
// bag. A then Ctrl-clicks B ("userb", Bom), asks for a trade from the pop-up menu, B says yes in
// its request dialog, A puts an item and money in, both accept, and the item and the money have
// moved. Last B opens a stall from its inventory with a priced sword, A visits it through the
// pop-up menu and buys the sword, and B closes the stall. After each step the peer holds the
// request and each client's state report holds the peer's model of its player. The clients stay up
// for the whole suite, whose tests run in order, each starting where the last one left the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "../../../support/demoarchive.h"
#include "../../../support/multiclient.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peeritems.h"

namespace tradeprogram {
namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::SeenSlot;
using multiclient::windowShown;
using programrun::ProgramRun;
using programrun::waitFor;

constexpr int STEP_MS = 90000;
constexpr int SCREEN_W = 1024, SCREEN_H = 768;
constexpr int32_t SWORD = 10101, POTION = 1001001, ORE = 30001, ARMOUR = 20201, SICKLE = 29001,
                  HERB = 48010000;
// The demo bag of both players: 20 potions at (0, 3), the ore at (0, 4); columns 5 to 7 of the first
// rows are free.
constexpr int POTION_SLOT = 2, ORE_SLOT = 3;
constexpr int POTION_ROW = 0, POTION_COLUMN = 3, ORE_ROW = 0, ORE_COLUMN = 4, FREE_ROW = 0, FREE_COLUMN = 6;
// The demo NPC rows (their actor ids one less) and the function kind each row's record gives.
constexpr int SHOP_ROW = 1, KEEPER_ROW = 5;
constexpr uint8_t SHOP_KIND = 5, KEEPER_KIND = 9;
// The shop keeper's goods: the sword is entry 0, the potions (stackable, on the first tab) entry 2,
// the sickle (on the first tab too) entry 5.
constexpr int SWORD_ENTRY = 0, SWORD_TAB = 1, POTION_ENTRY = 2, SICKLE_ENTRY = 5;
constexpr float NPC_AHEAD = 12.0f;
// The copper A puts into the trade: the most the copper entry takes, so that an amount the entry
// showed before the keys came ("1") cannot make it another.
constexpr int32_t TRADED_COPPER = 999;

// The inventory at rest by the right edge, and a bag cell's middle (the first five rows show).
constexpr int INVENTORY_X = SCREEN_W - 318;
constexpr int bagX(int column) {
    return INVENTORY_X + 6 + 38 * column + 19;
}
constexpr int bagY(int row) {
    return 418 + 38 * row + 19;
}
// The docked windows (shop, storage, player trade) at rest left of the inventory.
constexpr int DOCKED_X = SCREEN_W - 636;
constexpr int shopX(int cell) {
    return DOCKED_X + 7 + 38 * (cell % 8) + 19;
}
constexpr int shopY(int cell) {
    return 140 + 38 * (cell / 8) + 19;
}
constexpr int shopTabX(int tab) {
    return DOCKED_X + 6 + 62 * tab + 31;
}
constexpr int SHOP_TAB_Y = 115 + 11;
constexpr int storageX(int cell) {
    return DOCKED_X + 45 + 38 * (cell % 6) + 19;
}
constexpr int storageY(int cell) {
    return 162 + 38 * (cell / 6) + 19;
}
// The player trade: the own offer's first cell, the copper button, the own accept button.
constexpr int OWN_OFFER_X = DOCKED_X + 7 + 19, OWN_OFFER_Y = 418 + 19;
constexpr int COPPER_X = DOCKED_X + 206 + 18, COPPER_Y = 628 + 5;
constexpr int ACCEPT_X = DOCKED_X + 268 + 21, ACCEPT_Y = 610 + 18;
// The inventory's stall button; the stall's first cell and its close button (a visitor's stall and
// the owner's own, not docked, lie where the other docked windows do); the stall dialogs' OK.
constexpr int STALL_BUTTON_X = INVENTORY_X + 125 + 56, STALL_BUTTON_Y = 658 + 20;
constexpr int STALL_CELL_X = DOCKED_X + 7 + 19, STALL_CELL_Y = 168 + 19;
constexpr int STALL_CLOSE_X = DOCKED_X + 259 + 29, STALL_CLOSE_Y = 655 + 38;
constexpr int DIALOG_OK_X = (SCREEN_W - 340) / 2 + 55 + 56, DIALOG_OK_Y = (SCREEN_H - 190) / 2 + 135 + 20;
// The sword B puts on its stall, at this price in copper.
constexpr int32_t STALL_PRICE = 700;
constexpr int SWORD_SLOT = 0, SWORD_ROW = 0, SWORD_COLUMN = 0;
// The NPC menus, centred, 167 wide: the shop keeper's shop button and the storage keeper's storage
// button, each the first.
constexpr int MENU_BUTTON_X = (SCREEN_W - 167) / 2 + 25 + 56;
constexpr int SHOP_BUTTON_Y = (SCREEN_H - 243) / 2 + 29 + 20,
              STORAGE_BUTTON_Y = (SCREEN_H - 203) / 2 + 29 + 20;
// The pop-up menu on a player (91 x 185, centred): its trade entry. The trade request dialog
// (340 x 190, centred): its yes.
constexpr int MENU_TRADE_X = (SCREEN_W - 91) / 2 + 3 + 42, MENU_TRADE_Y = (SCREEN_H - 185) / 2 + 17 + 9;
constexpr int REQUEST_YES_X = (SCREEN_W - 340) / 2 + 55 + 56, REQUEST_YES_Y = (SCREEN_H - 190) / 2 + 136 + 20;

// A cell of the bag's first page (five rows of eight) that no item covers: the sword stands one by
// three, the armour two by three, every other item of the run takes one cell. The last column first.
std::optional<std::pair<int, int>> freeBagCell(const std::map<int, SeenSlot>& bag) {
    bool covered[5][8] = {};
    for (const auto& [slot, s] : bag) {
        const int width = s.itemId == ARMOUR ? 2 : 1,
                  height = s.itemId == SWORD || s.itemId == ARMOUR ? 3 : 1;
        for (int r = s.row; r < s.row + height && r < 5; ++r)
            for (int c = s.column; c < s.column + width && c < 8; ++c) covered[r][c] = true;
    }
    for (int r = 0; r < 5; ++r)
        for (int c = 7; c >= 0; --c)
            if (!covered[r][c]) return std::make_pair(r, c);
    return std::nullopt;
}

std::string slotsText(const std::map<int, SeenSlot>& slots) {
    std::string s;
    for (const auto& [i, v] : slots)
        s += " " + std::to_string(i) + ":" + std::to_string(v.itemId) + "x" + std::to_string(v.count) + "@" +
             std::to_string(v.row) + "," + std::to_string(v.column);
    return s;
}

// One client in the world: its program, the peer's connection and actor id.
struct Client {
    ProgramRun run;
    int connection = 0;
    int32_t id = 0;
    explicit Client(const char* tag) : run(tag) {}
};

struct World {
    multiclient::SharedWorld world;
    Client a{"trade_a"}, b{"trade_b"};
    int lastNpcRow = 0;
    bool tried = false, entered = false;
};

class TradeProgramTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { shared_.reset(); }

    void SetUp() override {
        ZERATH_NEED_PROGRAM();
        if (!shared_) shared_ = std::make_unique<World>();
        if (!shared_->tried) {
            shared_->tried = true;
            enterBoth(*shared_);
            shared_->entered = !HasFailure();
        }
        if (!shared_->entered) FAIL() << "the two clients are not both in the world";
    }

    static void enterBoth(World& w) {
        TestServer::GamePeer& peer = w.world.game();
        std::string error;
        const std::vector<uint8_t> npcs = enginegl::demoTable("npcs.txt", &error);
        const std::vector<uint8_t> items = enginegl::demoTable("items.txt", &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(TestServer::loadPeerItemTables(peer.items(), items, npcs, &error)) << error;
        ASSERT_TRUE(w.world.start());
        // B first: A, entering second, finds B already standing in front of it.
        w.b.connection = w.world.enter(w.b.run, "userb", "userb1234");
        ASSERT_NE(w.b.connection, 0);
        w.a.connection = w.world.enter(w.a.run, "userc", "userc1234", {w.b.run.window()});
        ASSERT_NE(w.a.connection, 0);
        w.a.id = readState(w.a.run).player->id;
        w.b.id = readState(w.b.run).player->id;
        ASSERT_TRUE(waitFor([&] { return readState(w.a.run).actor(w.b.id) != nullptr; }, STEP_MS, 200))
            << "A never saw B\n"
            << w.a.run.stateText();
    }

    World& w() { return *shared_; }

    // The item requests (group 2) of a type the peer read from a client so far.
    std::vector<TestServer::Request> requests(const Client& c, uint16_t type) {
        std::vector<TestServer::Request> found;
        for (const TestServer::Request& r : w().world.game().requests(c.connection))
            if (r.group == 2 && r.type == type) found.push_back(r);
        return found;
    }
    static bool until(Client& c, const std::function<void()>& act, const std::function<bool()>& done) {
        return multiclient::until(c.run, act, done, STEP_MS);
    }
    static std::function<bool()> showing(Client& c, const std::string& window) {
        return [&c, window] { return windowShown(readState(c.run), window); };
    }
    static std::function<bool()> holding(Client& c, int32_t itemId) {
        return [&c, itemId] { return readState(c.run).heldItem == itemId; };
    }
    // A click that sends a request: given once, and again only while no request of the type came
    // (the item rules send nothing while one is pending, and a second drop would be a second
    // purchase). True once the peer has it and the client its answer.
    bool clickSends(Client& c, uint16_t type, int x, int y) {
        const size_t before = requests(c, type).size();
        return until(
            c, [&] { c.run.clickAt(x, y); },
            [&] { return requests(c, type).size() > before && !readState(c.run).pending; });
    }
    // A click that takes an item onto the mouse, given again only while the mouse holds nothing.
    bool pick(Client& c, int32_t itemId, int x, int y) {
        return until(
            c,
            [&] {
                if (readState(c.run).heldItem == 0) c.run.clickAt(x, y);
            },
            holding(c, itemId));
    }
    // The window's grid area standing still: it has slid in and drawn its models.
    static bool atRest(Client& c, const multiclient::Area& area) {
        return multiclient::settledIn(c.run, area, STEP_MS).width > 0;
    }

    // Empty when the client's report holds what the peer holds of its player (money, bag, storage,
    // nothing held or pending); else the first difference.
    std::string differences(Client& c) {
        int32_t money = 0;
        std::map<int, SeenSlot> bag, storage;
        w().world.game().withItems(c.connection, [&](TestServer::PeerItems& m) {
            money = m.money();
            for (int i = 0; i < TestServer::PeerItems::BAG_SLOTS; ++i)
                if (m.bag(i).itemId != 0)
                    bag[i] = {m.bag(i).row, m.bag(i).column, m.bag(i).itemId, m.bag(i).count};
            for (int i = 0; i < TestServer::PeerItems::STORAGE_SLOTS; ++i)
                if (m.storage(i).itemId != 0)
                    storage[i] = {m.storage(i).row, m.storage(i).column, m.storage(i).itemId,
                                  m.storage(i).count};
        });
        const ClientState s = readState(c.run);
        if (s.money != money) return "money " + std::to_string(s.money) + " != peer " + std::to_string(money);
        if (s.bag != bag) return "bag" + slotsText(s.bag) + "\n != peer" + slotsText(bag);
        if (s.storage != storage) return "storage" + slotsText(s.storage) + "\n != peer" + slotsText(storage);
        if (s.heldItem != 0) return "held " + std::to_string(s.heldItem);
        if (s.pending) return "a request still pending";
        return {};
    }
    ::testing::AssertionResult sameAsPeer(Client& c, const std::string& step) {
        std::string last;
        if (waitFor([&] { return (last = differences(c)).empty(); }, STEP_MS, 200))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << step << ": " << last << "\n" << failure(c, step);
    }
    int slotOf(Client& c, int32_t itemId) {
        for (const auto& [i, s] : readState(c.run).bag)
            if (s.itemId == itemId) return i;
        return -1;
    }
    // The cell of the shop's shown tab that holds the good of `entry`, once the grid shows it; -1
    // when it never does.
    int shopCellOf(Client& c, int entry) {
        int cell = -1;
        waitFor(
            [&] {
                const std::vector<int> cells = readState(c.run).shopCells;
                const auto at = std::find(cells.begin(), cells.end(), entry + 1);
                cell = at == cells.end() ? -1 : static_cast<int>(at - cells.begin());
                return cell >= 0;
            },
            STEP_MS, 200);
        return cell;
    }

    // Brings the NPC of the row before A and clicks it until its menu opens (the first click picks it,
    // the next one talks); the NPC met before goes aside, out of the way of the clicks.
    bool openNpc(int row, uint8_t kind, const std::string& menu) {
        Client& a = w().a;
        const std::optional<multiclient::SeenActor> player = readState(a.run).player;
        if (!player) return false;
        auto npcAt = [](int r, uint8_t k, float x, float z) {
            TestServer::PeerCreature npc;
            npc.type = 3;
            npc.id = r - 1;
            npc.number = r;
            npc.kind = k;
            npc.x = npc.homeX = x;
            npc.z = npc.homeZ = z;
            return npc;
        };
        if (w().lastNpcRow != 0)
            w().world.game().spawn(npcAt(w().lastNpcRow, w().lastNpcRow == SHOP_ROW ? SHOP_KIND : KEEPER_KIND,
                                         player->x - 120.0f, player->z - 80.0f));
        w().world.game().spawn(npcAt(row, kind, player->x, player->z - NPC_AHEAD));
        w().lastNpcRow = row;
        return until(
            a,
            [&] {
                const ClientState s = readState(a.run);
                const multiclient::SeenActor* npc = s.actor(row - 1, 3);
                if (npc && std::abs(npc->z - (player->z - NPC_AHEAD)) < 0.5f && npc->screenX >= 0 &&
                    npc->screenX < SCREEN_W && npc->screenY >= 0 && npc->screenY < SCREEN_H)
                    a.run.clickAt(npc->screenX, npc->screenY);
            },
            showing(a, menu));
    }
    // Ctrl held over a click on the other player: the press picks it, the release with Ctrl opens the
    // pop-up menu. Ctrl stays down until the client has read the click, as a hand would hold it.
    static bool ctrlClickOn(Client& c, int32_t other) {
        return until(
            c,
            [&] {
                const ClientState s = readState(c.run);
                const multiclient::SeenActor* player = s.actor(other);
                if (!player || player->screenX < 0 || player->screenX >= SCREEN_W || player->screenY < 0 ||
                    player->screenY >= SCREEN_H)
                    return;
                c.run.front();
                XProbe::keyBySym("Control_L", true);
                XProbe::sync();
                c.run.taken("Ctrl", true);
                c.run.clickAt(player->screenX, player->screenY);
                XProbe::keyBySym("Control_L", false);
                XProbe::sync();
                c.run.taken("the release of Ctrl", true);
            },
            showing(c, "pcPanel_"));
    }
    // Each step starts with none of these up on either client: a step that failed half way leaves
    // nothing that would swallow the next one's clicks (the pop-up menu does not open over a shop).
    void closeWindowsLeftOver() {
        static const std::vector<std::string> windows{
            "stackCountPanel_", "stallPriceConfirmPanel_", "tradePanel_", "keepPanel_", "pcTradePanel_",
            "npcPanel_",        "keepNpcPanel_",           "pcPanel_",    "itemPanel_"};
        for (Client* c : {&w().a, &w().b}) {
            EXPECT_TRUE(closeAll(*c, windows)) << failure(*c, "windows left over");
        }
    }
    // Esc until none of the windows is shown.
    static bool closeAll(Client& c, const std::vector<std::string>& windows) {
        return until(
            c, [&] { c.run.press("Escape"); },
            [&] {
                const ClientState s = readState(c.run);
                return std::none_of(windows.begin(), windows.end(),
                                    [&](const std::string& n) { return windowShown(s, n); });
            });
    }
    // The NPC of the row brought before A, its menu's first button clicked until the docked window
    // and the inventory are up, then the docked window's grid at rest.
    bool openDocked(int row, uint8_t kind, const std::string& menu, int buttonY, const std::string& window,
                    const multiclient::Area& grid) {
        Client& a = w().a;
        if (!openNpc(row, kind, menu)) {
            ADD_FAILURE() << failure(a, menu + " never opened");
            return false;
        }
        if (!until(
                a, [&] { a.run.clickAt(MENU_BUTTON_X, buttonY); },
                [&] {
                    const ClientState s = readState(a.run);
                    return windowShown(s, window) && windowShown(s, "itemPanel_");
                })) {
            ADD_FAILURE() << failure(a, window + " never opened");
            return false;
        }
        if (!atRest(a, grid)) {
            ADD_FAILURE() << failure(a, window + " never came to rest");
            return false;
        }
        return true;
    }
    // The window's grid draws a model at the cell (its shown page for the inventory).
    static std::function<bool()> drawsModel(Client& c, const std::string& window, int cell) {
        return [&c, window, cell] {
            const ClientState s = readState(c.run);
            const auto it = s.models.find(window);
            return it != s.models.end() &&
                   std::find(it->second.begin(), it->second.end(), cell) != it->second.end();
        };
    }
    static std::string failure(Client& c, const std::string& what) {
        c.run.keep(c.run.grab(), "failed");
        return what + "\n" + c.run.stateText() + c.run.errText();
    }

    static std::unique_ptr<World> shared_;
};

std::unique_ptr<World> TradeProgramTest::shared_;

TEST_F(TradeProgramTest, TheShopSellsAGoodDroppedOnTheBagAndBuysABagItemDroppedOnIt) {
    Client& a = w().a;
    ASSERT_TRUE(sameAsPeer(a, "entered"));
    const int32_t moneyBefore = readState(a.run).money;

    ASSERT_TRUE(openNpc(SHOP_ROW, SHOP_KIND, "npcPanel_"))
        << failure(a, "the shop keeper's menu never opened");
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(MENU_BUTTON_X, SHOP_BUTTON_Y); },
        [&] {
            const ClientState s = readState(a.run);
            return windowShown(s, "tradePanel_") && windowShown(s, "itemPanel_");
        }))
        << failure(a, "the shop never opened");
    EXPECT_FALSE(readState(a.run).window["npcPanel_"]) << "the shop stands in the menu's place";
    ASSERT_TRUE(atRest(a, {DOCKED_X, 140, SCREEN_W, 140 + 38 * 5}))
        << failure(a, "the shop never came to rest");

    // The shop opens on the goods every class may use (the potions); the sword, the keeper's first
    // good, is on the tab of the first class, where the grid shows entry 0 (value 1).
    auto swordShown = [&] {
        const std::vector<int> cells = readState(a.run).shopCells;
        return std::find(cells.begin(), cells.end(), SWORD_ENTRY + 1) != cells.end();
    };
    EXPECT_FALSE(swordShown()) << "the sword is on the first tab";
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(shopTabX(SWORD_TAB), SHOP_TAB_Y); }, swordShown))
        << failure(a, "the sword's tab never showed");
    const std::vector<int> cells = readState(a.run).shopCells;
    const auto swordCell = std::find(cells.begin(), cells.end(), SWORD_ENTRY + 1);
    const int cell = static_cast<int>(swordCell - cells.begin());
    ASSERT_TRUE(pick(a, SWORD, shopX(cell), shopY(cell))) << failure(a, "the sword never rode on the mouse");

    // Dropped on a free bag cell: 2/19 names the NPC, the entry and the place; the sword lies there.
    ASSERT_TRUE(clickSends(a, 19, bagX(FREE_COLUMN), bagY(FREE_ROW))) << failure(a, "no purchase");
    const TestServer::Bytes buy = requests(a, 19).back().payload;
    ASSERT_GE(buy.size(), 12u);
    EXPECT_EQ(buy[0] | buy[1] << 8 | buy[2] << 16 | buy[3] << 24, SHOP_ROW - 1) << "the shop keeper";
    EXPECT_EQ(buy[4], SWORD_ENTRY);
    EXPECT_EQ(buy[6], FREE_ROW);
    EXPECT_EQ(buy[7], FREE_COLUMN);
    EXPECT_EQ(buy[8], 1) << "one sword";
    // The good stays on the mouse for another purchase; a click on the shop puts it back.
    ASSERT_TRUE(waitFor([&] { return !readState(a.run).pending; }, STEP_MS, 200));
    EXPECT_EQ(readState(a.run).heldItem, SWORD) << "the good left the mouse";
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(shopX(cell), shopY(cell)); }, holding(a, 0)))
        << failure(a, "the good never went back to the shop");
    ASSERT_TRUE(sameAsPeer(a, "bought"));
    ClientState s = readState(a.run);
    auto swordAt = [&](int row, int column) {
        for (const auto& [i, slot] : s.bag)
            if (slot.itemId == SWORD && slot.row == row && slot.column == column) return i;
        return -1;
    };
    const int newSword = swordAt(FREE_ROW, FREE_COLUMN);
    ASSERT_NE(newSword, -1) << "no sword at the drop's place:" << slotsText(s.bag);
    EXPECT_LT(s.money, moneyBefore) << "the sword was paid for";
    const int32_t afterBuying = s.money;

    // Picked up again and dropped on the shop: 2/20 sells it.
    ASSERT_TRUE(pick(a, SWORD, bagX(FREE_COLUMN), bagY(FREE_ROW)))
        << failure(a, "the sword was not picked up");
    ASSERT_TRUE(clickSends(a, 20, shopX(79), shopY(79))) << failure(a, "no sale");
    const TestServer::Bytes sale = requests(a, 20).back().payload;
    ASSERT_GE(sale.size(), 12u);
    EXPECT_EQ(sale[0] | sale[1] << 8, SHOP_ROW - 1) << "the shop keeper";
    EXPECT_EQ(sale[4], 1) << "from the bag";
    EXPECT_EQ(sale[5], newSword);
    ASSERT_TRUE(sameAsPeer(a, "sold"));
    s = readState(a.run);
    EXPECT_EQ(swordAt(FREE_ROW, FREE_COLUMN), -1) << slotsText(s.bag);
    EXPECT_GT(s.money, afterBuying) << "the sale paid";

    ASSERT_TRUE(closeAll(a, {"tradePanel_", "itemPanel_", "npcPanel_"})) << failure(a, "the shop stayed");
}

TEST_F(TradeProgramTest, TheStorageTakesABagItemAndGivesItBack) {
    closeWindowsLeftOver();
    Client& a = w().a;
    ASSERT_TRUE(openNpc(KEEPER_ROW, KEEPER_KIND, "keepNpcPanel_")) << failure(a, "the storage keeper's menu");
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(MENU_BUTTON_X, STORAGE_BUTTON_Y); },
        [&] {
            const ClientState s = readState(a.run);
            return windowShown(s, "keepPanel_") && windowShown(s, "itemPanel_");
        }))
        << failure(a, "the storage never opened");
    ASSERT_TRUE(atRest(a, {DOCKED_X, 162, SCREEN_W, 162 + 38 * 4}))
        << failure(a, "the storage never came to rest");
    ASSERT_TRUE(readState(a.run).storage.empty());

    // The potions onto the storage's second row, third cell: 2/44.
    constexpr int STORAGE_CELL = 6 + 2;
    ASSERT_TRUE(pick(a, POTION, bagX(POTION_COLUMN), bagY(POTION_ROW))) << failure(a, "no potions picked");
    ASSERT_TRUE(clickSends(a, 44, storageX(STORAGE_CELL), storageY(STORAGE_CELL)))
        << failure(a, "no deposit");
    ASSERT_TRUE(sameAsPeer(a, "deposited"));
    ClientState s = readState(a.run);
    ASSERT_EQ(s.storage.size(), 1u) << slotsText(s.storage);
    EXPECT_EQ(s.storage.begin()->second, (SeenSlot{1, 2, POTION, 20}));
    EXPECT_EQ(s.bag.count(POTION_SLOT), 0u);

    // Moved within the storage to the fourth row's first cell: 2/46.
    constexpr int MOVED_CELL = 3 * 6;
    ASSERT_TRUE(pick(a, POTION, storageX(STORAGE_CELL), storageY(STORAGE_CELL)))
        << failure(a, "nothing picked");
    ASSERT_TRUE(clickSends(a, 46, storageX(MOVED_CELL), storageY(MOVED_CELL))) << failure(a, "no move");
    ASSERT_TRUE(sameAsPeer(a, "moved in the storage"));
    s = readState(a.run);
    ASSERT_EQ(s.storage.size(), 1u) << slotsText(s.storage);
    EXPECT_EQ(s.storage.begin()->second, (SeenSlot{3, 0, POTION, 20}));

    // Back onto their bag cell: 2/45.
    ASSERT_TRUE(pick(a, POTION, storageX(MOVED_CELL), storageY(MOVED_CELL)))
        << failure(a, "nothing withdrawn");
    ASSERT_TRUE(clickSends(a, 45, bagX(POTION_COLUMN), bagY(POTION_ROW))) << failure(a, "no withdrawal");
    ASSERT_TRUE(sameAsPeer(a, "withdrawn"));
    s = readState(a.run);
    EXPECT_TRUE(s.storage.empty()) << slotsText(s.storage);
    const int potions = slotOf(a, POTION);
    ASSERT_NE(potions, -1);
    EXPECT_EQ(s.bag[potions], (SeenSlot{POTION_ROW, POTION_COLUMN, POTION, 20}));

    ASSERT_TRUE(closeAll(a, {"keepPanel_", "itemPanel_", "keepNpcPanel_"}))
        << failure(a, "the storage stayed");
}

TEST_F(TradeProgramTest, ATradeAskedFromThePopUpMenuMovesTheItemAndTheMoney) {
    closeWindowsLeftOver();
    Client& a = w().a;
    Client& b = w().b;
    ASSERT_TRUE(sameAsPeer(a, "before the trade"));
    ASSERT_TRUE(sameAsPeer(b, "before the trade"));
    const int32_t moneyA = readState(a.run).money, moneyB = readState(b.run).money;
    ASSERT_EQ(readState(a.run).bag[ORE_SLOT].itemId, ORE);
    const std::map<int, SeenSlot> bBefore = readState(b.run).bag;
    const size_t bOres =
        std::count_if(bBefore.begin(), bBefore.end(), [](const auto& e) { return e.second.itemId == ORE; });

    ASSERT_TRUE(ctrlClickOn(a, b.id)) << failure(a, "the pop-up menu never opened on B");
    const size_t asked = requests(a, 23).size();
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(MENU_TRADE_X, MENU_TRADE_Y); },
        [&] { return requests(a, 23).size() > asked; }))
        << failure(a, "no trade request");

    // B's request dialog: yes opens the trade on both sides, with the inventories.
    ASSERT_TRUE(waitFor(showing(b, "requestPanel_"), STEP_MS, 200)) << failure(b, "no request dialog");
    ASSERT_TRUE(until(
        b, [&] { b.run.clickAt(REQUEST_YES_X, REQUEST_YES_Y); },
        [&] {
            const ClientState s = readState(b.run);
            return windowShown(s, "pcTradePanel_") && !windowShown(s, "requestPanel_");
        }))
        << failure(b, "the trade never opened on B");
    ASSERT_TRUE(waitFor([&] { return readState(a.run).window["pcTradePanel_"]; }, STEP_MS, 200))
        << failure(a, "the trade never opened on A");
    ASSERT_TRUE(atRest(a, {DOCKED_X, 418, SCREEN_W, 418 + 38 * 5}))
        << failure(a, "A's trade never came to rest");

    // A's ore onto its first own cell: 2/24 from the bag.
    ASSERT_TRUE(pick(a, ORE, bagX(ORE_COLUMN), bagY(ORE_ROW))) << failure(a, "no ore picked");
    ASSERT_TRUE(clickSends(a, 24, OWN_OFFER_X, OWN_OFFER_Y)) << failure(a, "the ore was not offered");
    const TestServer::Bytes offer = requests(a, 24).back().payload;
    ASSERT_GE(offer.size(), 15u);
    EXPECT_EQ(offer[0], 1) << "from the bag";
    EXPECT_EQ(offer[1], ORE_SLOT);
    EXPECT_EQ(offer[12], 0) << "row";
    EXPECT_EQ(offer[13], 0) << "column";

    // Money through the copper button's quantity entry: the amount typed, Return sends it (2/24 money).
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(COPPER_X, COPPER_Y); }, showing(a, "stackCountPanel_")))
        << failure(a, "no money entry");
    const size_t offers = requests(a, 24).size();
    a.run.press("BackSpace", 4);
    a.run.type(std::to_string(TRADED_COPPER));
    ASSERT_TRUE(until(
        a, [&] { a.run.press("Return"); }, [&] { return requests(a, 24).size() > offers; }))
        << failure(a, "no money offered");
    const TestServer::Bytes money = requests(a, 24).back().payload;
    ASSERT_GE(money.size(), 12u);
    EXPECT_EQ(money[0], 255) << "money";
    EXPECT_EQ(money[8] | money[9] << 8 | money[10] << 16 | money[11] << 24, TRADED_COPPER);
    ASSERT_TRUE(waitFor([&] { return !readState(a.run).pending; }, STEP_MS, 200));

    // Both accept: 2/25 accept from each, and the peer swaps the offers.
    ASSERT_TRUE(clickSends(a, 25, ACCEPT_X, ACCEPT_Y)) << failure(a, "A never accepted");
    EXPECT_EQ(requests(a, 25).back().payload[0], 1);
    ASSERT_TRUE(clickSends(b, 25, ACCEPT_X, ACCEPT_Y)) << failure(b, "B never accepted");
    EXPECT_EQ(requests(b, 25).back().payload[0], 1);
    for (Client* c : {&a, &b})
        EXPECT_TRUE(waitFor([&] { return !readState(c->run).window["pcTradePanel_"]; }, STEP_MS, 200))
            << failure(*c, "the trade window stayed");

    ASSERT_TRUE(sameAsPeer(a, "traded"));
    ASSERT_TRUE(sameAsPeer(b, "traded"));
    const ClientState sa = readState(a.run), sb = readState(b.run);
    EXPECT_EQ(sa.bag.count(ORE_SLOT), 0u) << "A's ore went";
    EXPECT_EQ(static_cast<size_t>(std::count_if(sb.bag.begin(), sb.bag.end(),
                                                [](const auto& e) { return e.second.itemId == ORE; })),
              bOres + 1)
        << "B holds one more ore:" << slotsText(sb.bag);
    EXPECT_EQ(sa.money, moneyA - TRADED_COPPER);
    EXPECT_EQ(sb.money, moneyB + TRADED_COPPER);
    EXPECT_TRUE(w().world.game().clientFaults().empty()) << w().world.game().clientFaults()[0];
}

// The stall's roles are the other way round: A sees B in front of it, where a click reaches, and B
// sees A behind its own back.
TEST_F(TradeProgramTest, AStallOpenedFromTheInventorySellsToAVisitorFromThePopUpMenu) {
    Client& a = w().a;
    Client& b = w().b;
    closeWindowsLeftOver();
    ASSERT_TRUE(sameAsPeer(a, "before the stall"));
    ASSERT_TRUE(sameAsPeer(b, "before the stall"));
    const int32_t moneyA = readState(a.run).money, moneyB = readState(b.run).money;
    ASSERT_EQ(readState(b.run).bag[SWORD_SLOT], (SeenSlot{SWORD_ROW, SWORD_COLUMN, SWORD, 1}));

    // B: I, the stall button, a title typed and Return: 2/55 opens the stall.
    ASSERT_TRUE(until(
        b, [&] { b.run.press("i"); }, showing(b, "itemPanel_")))
        << failure(b, "no inventory");
    ASSERT_TRUE(atRest(b, {INVENTORY_X, 418, SCREEN_W, 700}))
        << failure(b, "the inventory never came to rest");
    ASSERT_TRUE(until(
        b, [&] { b.run.clickAt(STALL_BUTTON_X, STALL_BUTTON_Y); }, showing(b, "stallNameConfirmPanel_")))
        << failure(b, "no stall title dialog");
    const size_t opened = requests(b, 55).size();
    b.run.type("sword");
    ASSERT_TRUE(until(
        b, [&] { b.run.press("Return"); }, [&] { return requests(b, 55).size() > opened; }))
        << failure(b, "the stall never asked to open");
    const TestServer::Bytes title = requests(b, 55).back().payload;
    ASSERT_GE(title.size(), 6u);
    EXPECT_EQ(title[0], 1) << "open";
    EXPECT_EQ(std::string(title.begin() + 1, title.begin() + 6), "sword");
    ASSERT_TRUE(waitFor(
        [&] {
            const ClientState s = readState(b.run);
            return windowShown(s, "stallKeeperPanel_") && !windowShown(s, "stallNameConfirmPanel_") &&
                   !s.pending;
        },
        STEP_MS, 200))
        << failure(b, "the stall never opened");
    ASSERT_TRUE(atRest(b, {DOCKED_X, 168, INVENTORY_X, 168 + 38 * 4}))
        << failure(b, "the stall never came to rest");

    // The sword onto the stall's first cell; the price dialog takes 700 and Return: 2/57.
    ASSERT_TRUE(pick(b, SWORD, bagX(SWORD_COLUMN), bagY(SWORD_ROW))) << failure(b, "no sword picked");
    ASSERT_TRUE(until(
        b, [&] { b.run.clickAt(STALL_CELL_X, STALL_CELL_Y); }, showing(b, "stallPriceConfirmPanel_")))
        << failure(b, "no price dialog");
    const size_t registered = requests(b, 57).size();
    b.run.type(std::to_string(STALL_PRICE));
    ASSERT_TRUE(until(
        b, [&] { b.run.press("Return"); }, [&] { return requests(b, 57).size() > registered; }))
        << failure(b, "the sword was never put up");
    const TestServer::Bytes put = requests(b, 57).back().payload;
    ASSERT_GE(put.size(), 12u);
    EXPECT_EQ(put[0], 1) << "put up";
    EXPECT_EQ(put[1], SWORD_SLOT);
    EXPECT_EQ(put[6] | put[7] << 8, 1) << "count";
    EXPECT_EQ(put[8] | put[9] << 8 | put[10] << 16 | put[11] << 24, STALL_PRICE);
    ASSERT_TRUE(
        waitFor([&] { return !readState(b.run).pending && readState(b.run).heldItem == 0; }, STEP_MS, 200))
        << failure(b, "the sword stayed on the mouse");

    // A: Ctrl-click on B, whose stall sign turns the menu's trade entry into a visit: 2/56.
    const size_t visits = requests(a, 56).size();
    ASSERT_TRUE(ctrlClickOn(a, b.id)) << failure(a, "the pop-up menu never opened on B");
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(MENU_TRADE_X, MENU_TRADE_Y); },
        [&] { return requests(a, 56).size() > visits; }))
        << failure(a, "no visit");
    ASSERT_TRUE(waitFor(showing(a, "stallKeeperPanel_"), STEP_MS, 200))
        << failure(a, "B's stall never showed");
    ASSERT_TRUE(until(
        a, [&] { a.run.press("i"); }, showing(a, "itemPanel_")))
        << failure(a, "no inventory");
    ASSERT_TRUE(atRest(a, {DOCKED_X, 168, SCREEN_W, 168 + 38 * 4}))
        << failure(a, "the stall never came to rest");

    // The sword taken from the stall and dropped on a free bag cell: 2/58 buys it.
    ASSERT_TRUE(pick(a, SWORD, STALL_CELL_X, STALL_CELL_Y))
        << failure(a, "the stall's sword never rode on the mouse");
    ASSERT_TRUE(clickSends(a, 58, bagX(FREE_COLUMN), bagY(FREE_ROW))) << failure(a, "no stall purchase");
    const TestServer::Bytes bought = requests(a, 58).back().payload;
    ASSERT_GE(bought.size(), 4u);
    EXPECT_EQ(bought[0] | bought[1] << 8 | bought[2] << 16 | bought[3] << 24, b.id) << "the seller";
    ASSERT_TRUE(sameAsPeer(a, "bought at the stall"));
    ASSERT_TRUE(sameAsPeer(b, "sold at the stall"));
    const ClientState sa = readState(a.run), sb = readState(b.run);
    EXPECT_EQ(sb.bag.count(SWORD_SLOT), 0u) << "B's sword went";
    EXPECT_TRUE(std::any_of(sa.bag.begin(), sa.bag.end(),
                            [](const auto& e) {
                                return e.second == SeenSlot{FREE_ROW, FREE_COLUMN, SWORD, 1};
                            }))
        << "A's sword at the drop's place:" << slotsText(sa.bag);
    EXPECT_EQ(sa.money, moneyA - STALL_PRICE);
    EXPECT_EQ(sb.money, moneyB + STALL_PRICE);

    // B closes the stall through its question (2/55 mode 0); A's visit ends with it.
    const size_t closes = requests(b, 55).size();
    ASSERT_TRUE(until(
        b, [&] { b.run.clickAt(STALL_CLOSE_X, STALL_CLOSE_Y); }, showing(b, "stallNameConfirmPanel_")))
        << failure(b, "no close question");
    ASSERT_TRUE(until(
        b, [&] { b.run.clickAt(DIALOG_OK_X, DIALOG_OK_Y); }, [&] { return requests(b, 55).size() > closes; }))
        << failure(b, "the stall never asked to close");
    EXPECT_EQ(requests(b, 55).back().payload[0], 0) << "close";
    for (Client* c : {&a, &b})
        EXPECT_TRUE(waitFor([&] { return !readState(c->run).window["stallKeeperPanel_"]; }, STEP_MS, 200))
            << failure(*c, "the stall stayed");
    EXPECT_TRUE(w().world.game().clientFaults().empty()) << w().world.game().clientFaults()[0];
}

// The last two walk A up to the NPCs again, past where B stands in front of it.

// A stackable good opens the quantity dialog, which shows 1: the amount typed replaces it, the
// purchase asks for that many, and the bought stack shows in the bag at once.
TEST_F(TradeProgramTest, AStackableGoodIsBoughtInTheAmountTypedAndShowsInTheBag) {
    closeWindowsLeftOver();
    Client& a = w().a;
    ASSERT_TRUE(sameAsPeer(a, "before the quantity purchase"));
    ASSERT_TRUE(openDocked(SHOP_ROW, SHOP_KIND, "npcPanel_", SHOP_BUTTON_Y, "tradePanel_",
                           {DOCKED_X, 140, SCREEN_W, 140 + 38 * 5}));
    const int cell = shopCellOf(a, POTION_ENTRY);
    ASSERT_GE(cell, 0) << failure(a, "no potions on the shop's first tab");
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(shopX(cell), shopY(cell)); }, showing(a, "stackCountPanel_")))
        << failure(a, "no quantity dialog");
    const size_t bought = requests(a, 19).size();
    a.run.type("2");
    ASSERT_TRUE(until(
        a, [&] { a.run.press("Return"); }, [&] { return requests(a, 19).size() > bought; }))
        << failure(a, "no purchase");
    const TestServer::Bytes buy = requests(a, 19).back().payload;
    ASSERT_GE(buy.size(), 12u);
    EXPECT_EQ(buy[4], POTION_ENTRY);
    EXPECT_EQ(buy[8] | buy[9] << 8 | buy[10] << 16 | buy[11] << 24, 2) << "the two typed";
    ASSERT_TRUE(sameAsPeer(a, "bought two potions"));
    int newStack = -1;
    for (const auto& [i, slot] : readState(a.run).bag)
        if (slot.itemId == POTION && slot.count == 2) newStack = i;
    ASSERT_NE(newStack, -1) << slotsText(readState(a.run).bag);
    const SeenSlot placed = readState(a.run).bag[newStack];
    ASSERT_LT(placed.row, 5) << "on the first page";
    EXPECT_TRUE(waitFor(drawsModel(a, "itemPanel_", placed.row * 8 + placed.column), STEP_MS, 200))
        << failure(a, "the bought potions are not drawn in the bag");
    ASSERT_TRUE(closeAll(a, {"stackCountPanel_", "tradePanel_", "itemPanel_", "npcPanel_"}))
        << failure(a, "the shop stayed");
}

// The demo's one gathering tool comes from the shop keeper: the sickle is bought from the first tab
// like any good, and its right button in the bag gathers: 2/39 names the sickle's slot and a free
// place, and the herb the peer gathers lies there in the client's bag as in the peer's.
TEST_F(TradeProgramTest, TheShopKeepersSickleIsBoughtAndItsRightButtonGathersAHerb) {
    closeWindowsLeftOver();
    Client& a = w().a;
    ASSERT_TRUE(sameAsPeer(a, "before the sickle"));
    ASSERT_TRUE(openDocked(SHOP_ROW, SHOP_KIND, "npcPanel_", SHOP_BUTTON_Y, "tradePanel_",
                           {DOCKED_X, 140, SCREEN_W, 140 + 38 * 5}));
    const int cell = shopCellOf(a, SICKLE_ENTRY);
    ASSERT_GE(cell, 0) << failure(a, "no sickle on the shop's first tab");
    const std::optional<std::pair<int, int>> place = freeBagCell(readState(a.run).bag);
    ASSERT_TRUE(place.has_value()) << slotsText(readState(a.run).bag);
    ASSERT_TRUE(pick(a, SICKLE, shopX(cell), shopY(cell)))
        << failure(a, "the sickle never rode on the mouse");
    ASSERT_TRUE(clickSends(a, 19, bagX(place->second), bagY(place->first))) << failure(a, "no purchase");
    EXPECT_EQ(requests(a, 19).back().payload.at(4), SICKLE_ENTRY);
    // The good stays on the mouse for another purchase; a click on the shop puts it back.
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(shopX(cell), shopY(cell)); }, holding(a, 0)))
        << failure(a, "the sickle never went back to the shop");
    ASSERT_TRUE(sameAsPeer(a, "bought the sickle"));
    const int sickleSlot = slotOf(a, SICKLE);
    ASSERT_GE(sickleSlot, 0) << slotsText(readState(a.run).bag);

    // The shop away, the inventory alone; the sickle's right button gathers where A stands.
    ASSERT_TRUE(closeAll(a, {"tradePanel_", "itemPanel_", "npcPanel_"})) << failure(a, "the shop stayed");
    ASSERT_TRUE(until(
        a, [&] { a.run.press("i"); }, showing(a, "itemPanel_")))
        << failure(a, "no inventory");
    ASSERT_TRUE(atRest(a, {INVENTORY_X, 418, SCREEN_W, 418 + 38 * 5}))
        << failure(a, "the bag never came to rest");
    const size_t before = requests(a, 39).size();
    ASSERT_TRUE(until(
        a, [&] { a.run.clickAt(bagX(place->second), bagY(place->first), 3); },
        [&] { return requests(a, 39).size() > before && !readState(a.run).pending; }))
        << failure(a, "no gathering");
    const TestServer::Bytes gather = requests(a, 39).back().payload;
    ASSERT_GE(gather.size(), 9u);
    EXPECT_EQ(gather[1], sickleSlot) << "the request names the sickle's slot";
    ASSERT_TRUE(sameAsPeer(a, "gathered"));
    const ClientState s = readState(a.run);
    const auto herb = s.bag.find(gather[6]);
    ASSERT_NE(herb, s.bag.end()) << slotsText(s.bag);
    EXPECT_EQ(herb->second.itemId, HERB);
    EXPECT_EQ(herb->second.count, 1);
    EXPECT_EQ(herb->second.row, gather[7]);
    EXPECT_EQ(herb->second.column, gather[8]);
    EXPECT_EQ(slotOf(a, SICKLE), sickleSlot) << "the sickle stays in the bag";
    ASSERT_TRUE(closeAll(a, {"itemPanel_"})) << failure(a, "the inventory stayed");
}

// The storage keeps what was put into it between two visits: opened again through its keeper, the
// stored potions show in their cell and are taken out again.
TEST_F(TradeProgramTest, WhatTheStorageKeepsShowsAndIsTakenOnTheNextVisit) {
    closeWindowsLeftOver();
    Client& a = w().a;
    const multiclient::Area grid{DOCKED_X, 162, SCREEN_W, 162 + 38 * 4};
    ASSERT_TRUE(openDocked(KEEPER_ROW, KEEPER_KIND, "keepNpcPanel_", STORAGE_BUTTON_Y, "keepPanel_", grid));
    constexpr int STORAGE_CELL = 2 * 6 + 4;
    ASSERT_TRUE(pick(a, POTION, bagX(POTION_COLUMN), bagY(POTION_ROW))) << failure(a, "no potions picked");
    ASSERT_TRUE(clickSends(a, 44, storageX(STORAGE_CELL), storageY(STORAGE_CELL)))
        << failure(a, "no deposit");
    ASSERT_TRUE(sameAsPeer(a, "deposited"));
    ASSERT_TRUE(closeAll(a, {"keepPanel_", "itemPanel_", "keepNpcPanel_"}))
        << failure(a, "the storage stayed");

    // No reply comes on opening: the window lays out what the storage held.
    ASSERT_TRUE(openDocked(KEEPER_ROW, KEEPER_KIND, "keepNpcPanel_", STORAGE_BUTTON_Y, "keepPanel_", grid));
    EXPECT_TRUE(waitFor(drawsModel(a, "keepPanel_", STORAGE_CELL), STEP_MS, 200))
        << failure(a, "the stored potions are not drawn");
    const ClientState s = readState(a.run);
    ASSERT_EQ(s.storage.size(), 1u) << slotsText(s.storage);
    ASSERT_EQ(s.storageCells.size(), 60u);
    EXPECT_EQ(s.storageCells[STORAGE_CELL], s.storage.begin()->first + 1)
        << "the grid knows the place is taken";
    ASSERT_TRUE(pick(a, POTION, storageX(STORAGE_CELL), storageY(STORAGE_CELL)))
        << failure(a, "the stored potions could not be taken");
    ASSERT_TRUE(clickSends(a, 45, bagX(POTION_COLUMN), bagY(POTION_ROW))) << failure(a, "no withdrawal");
    ASSERT_TRUE(sameAsPeer(a, "withdrawn"));
    EXPECT_TRUE(readState(a.run).storage.empty());
    ASSERT_TRUE(closeAll(a, {"keepPanel_", "itemPanel_", "keepNpcPanel_"}))
        << failure(a, "the storage stayed");
}

}  // namespace
}  // namespace tradeprogram
