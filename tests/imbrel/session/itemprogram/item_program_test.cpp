// Two real clients (Bom and Chan of the demo accounts) in the peer's shared world, driven through the
// item requests by the developer's item console typed into each chat line (which passes each call on
// to the real shop, trade, stall and storage windows): a purchase and a sale at the smith, an item dropped by
// one and picked up by the other, money the other way, a whole trade of an item against money, a stall sale
// and a storage round trip. After each step each client's state report holds the bag, storage, money and
// ground items of the peer's model, and its bag and storage grids equal grids built from those slots.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../../support/chatconsole.h"
#include "../../../support/demoarchive.h"
#include "../../../support/multiclient.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/testserver/peeritems.h"

namespace {

using multiclient::ClientState;
using multiclient::SeenSlot;
using programrun::ProgramRun;
using programrun::waitFor;

constexpr int STEP_MS = 60000;
constexpr int32_t SWORD = 10101, ARMOUR = 20201, POTION = 1001001, ORE = 30001;
constexpr int32_t MONEY_ITEM = 217000501;
constexpr int32_t SMITH = 0;  // the demo NPC of table row 1, selling potions at entry 2
constexpr int BAG_ROWS = 15, BAG_COLUMNS = 8, STORAGE_ROWS = 10, STORAGE_COLUMNS = 6;

// The demo items' footprints (width, height), as the demo item table gives them.
struct Footprint {
    int width, height;
};
Footprint footprintOf(int32_t itemId) {
    switch (itemId) {
        case SWORD:
            return {1, 3};
        case ARMOUR:
        case 20001:
            return {2, 3};
        default:
            return {1, 1};
    }
}

// What the peer holds of one player, in the report's terms.
struct PeerView {
    int32_t money = 0;
    std::map<int, SeenSlot> bag, storage;
    int32_t heldItem = 0;
    std::map<int32_t, multiclient::SeenGround> ground;
};

// A grid built from slots: each slot's footprint filled with its index + 1, in index order, cells past
// the edge left out.
std::vector<int> builtGrid(const std::map<int, SeenSlot>& slots, int rows, int columns) {
    std::vector<int> grid(static_cast<size_t>(rows * columns), 0);
    for (const auto& [index, s] : slots) {
        const Footprint f = footprintOf(s.itemId);
        for (int r = s.row; r < s.row + f.height && r < rows; ++r)
            for (int c = s.column; c < s.column + f.width && c < columns; ++c)
                grid[static_cast<size_t>(r * columns + c)] = index + 1;
    }
    return grid;
}

std::string slotsText(const std::map<int, SeenSlot>& slots) {
    std::string s;
    for (const auto& [i, v] : slots)
        s += " " + std::to_string(i) + ":" + std::to_string(v.itemId) + "x" + std::to_string(v.count) + "@" +
             std::to_string(v.row) + "," + std::to_string(v.column);
    return s;
}

std::string gridText(const std::vector<int>& cells) {
    std::string s;
    for (size_t i = 0; i < cells.size(); ++i) s += (i % 8 == 0 ? " " : "") + std::to_string(cells[i]);
    return s;
}

// The console's lines of a client's error output: the rest is the engine's statistics.
std::string consoleLines(const std::string& err) {
    std::istringstream in(err);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("item: ", 0) == 0) kept += line + "\n";
    return kept;
}

// Empty when the client's report holds what the peer holds; else the first difference.
std::string differences(const ClientState& c, const PeerView& p) {
    if (c.money != p.money) return "money " + std::to_string(c.money) + " != " + std::to_string(p.money);
    if (c.bag != p.bag) return "bag" + slotsText(c.bag) + "\n != peer" + slotsText(p.bag);
    if (c.storage != p.storage) return "storage" + slotsText(c.storage) + "\n != peer" + slotsText(p.storage);
    if (c.bagCells != builtGrid(p.bag, BAG_ROWS, BAG_COLUMNS))
        return "bag grid " + gridText(c.bagCells) + "\n != built " +
               gridText(builtGrid(p.bag, BAG_ROWS, BAG_COLUMNS));
    if (c.storageCells != builtGrid(p.storage, STORAGE_ROWS, STORAGE_COLUMNS))
        return "storage grid " + gridText(c.storageCells) + "\n != built " +
               gridText(builtGrid(p.storage, STORAGE_ROWS, STORAGE_COLUMNS));
    if (c.heldItem != p.heldItem) return "held " + std::to_string(c.heldItem);
    if (c.pending) return "a request still pending";
    if (c.ground.size() != p.ground.size()) return "ground items " + std::to_string(c.ground.size());
    for (const auto& [id, g] : p.ground) {
        auto it = c.ground.find(id);
        if (it == c.ground.end() || it->second.itemId != g.itemId || it->second.count != g.count)
            return "ground item " + std::to_string(id);
    }
    return {};
}

class ItemProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }

    // A console line typed into the chat line, sent once the client holds exactly it.
    static void console(ProgramRun& run, const std::string& command) {
        EXPECT_TRUE(chatconsole::sendLine(run, "/item " + command, STEP_MS)) << "item " << command;
    }
    static size_t countOf(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // Waits until the client's console printed the line (its "item: " taken off).
    static bool printed(ProgramRun& run, const std::string& line) {
        return waitFor([&] { return run.errText().find("item: " + line + "\n") != std::string::npos; },
                       STEP_MS, 200);
    }
    // A console command until the client answers it: typed again only when no answer came at all (its
    // keys were lost), never after an answer, so a request goes out once. True when it was sent.
    static bool sent(ProgramRun& run, const std::string& command) {
        const std::string verb = command.substr(0, command.find(' '));
        const std::string yes = "item: " + verb + " sent\n", no = "item: " + verb + " not sent\n";
        const std::string before = run.errText();
        const size_t sentBefore = countOf(before, yes), answeredBefore = sentBefore + countOf(before, no);
        waitFor(
            [&] {
                console(run, command);
                return waitFor(
                    [&] {
                        const std::string text = run.errText();
                        return countOf(text, yes) + countOf(text, no) > answeredBefore;
                    },
                    20000, 200);
            },
            STEP_MS, 0);
        return countOf(run.errText(), yes) > sentBefore;
    }
    // The client's "show" line after a fresh show.
    static std::string shown(ProgramRun& run) {
        const size_t seen = countOf(run.errText(), "item: state ");
        std::string text;
        waitFor(
            [&] {
                console(run, "show");
                return waitFor([&] { return countOf(text = run.errText(), "item: state ") > seen; }, 20000,
                               200);
            },
            STEP_MS, 0);
        const size_t at = text.rfind("item: state ");
        return at == std::string::npos ? std::string() : text.substr(at + 6, text.find('\n', at) - at - 6);
    }

    PeerView peerView(int connection) {
        PeerView v;
        world->game().withItems(connection, [&](TestServer::PeerItems& m) {
            v.money = m.money();
            for (int i = 0; i < TestServer::PeerItems::BAG_SLOTS; ++i)
                if (m.bag(i).itemId != 0)
                    v.bag[i] = {m.bag(i).row, m.bag(i).column, m.bag(i).itemId, m.bag(i).count};
            for (int i = 0; i < TestServer::PeerItems::STORAGE_SLOTS; ++i)
                if (m.storage(i).itemId != 0)
                    v.storage[i] = {m.storage(i).row, m.storage(i).column, m.storage(i).itemId,
                                    m.storage(i).count};
            v.heldItem = m.held().itemId;
            for (const auto& [id, item] : m.ground()->items) v.ground[id] = {item.itemId, item.count, 0, 0};
        });
        return v;
    }
    // Waits until the client's report holds the peer's model of its player.
    ::testing::AssertionResult sameAsPeer(ProgramRun& run, int connection, const std::string& step) {
        std::string last;
        if (waitFor(
                [&] {
                    return (last = differences(multiclient::readState(run), peerView(connection))).empty();
                },
                STEP_MS, 200))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << step << ": " << last << "\n" << consoleLines(run.errText());
    }
    int slotOf(ProgramRun& run, int32_t itemId) {
        for (const auto& [i, s] : multiclient::readState(run).bag)
            if (s.itemId == itemId) return i;
        return -1;
    }

    std::unique_ptr<multiclient::SharedWorld> world;
};

TEST_F(ItemProgramTest, ShopGroundTradeStallAndStorageBetweenTwoClients) {
    world = std::make_unique<multiclient::SharedWorld>();
    TestServer::GamePeer& peer = world->game();
    std::string error;
    const std::vector<uint8_t> npcs = enginegl::demoTable("npcs.txt", &error);
    const std::vector<uint8_t> items = enginegl::demoTable("items.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(TestServer::loadPeerItemTables(peer.items(), items, npcs, &error)) << error;
    ASSERT_TRUE(world->start(true, TestServer::peerNpcKinds(npcs)));
    ProgramRun b("items_b"), c("items_c");
    const int cb = world->enter(b, "userb", "userb1234");
    ASSERT_NE(cb, 0);
    const int cc = world->enter(c, "userc", "userc1234", {b.window()});
    ASSERT_NE(cc, 0);
    const int32_t chan = multiclient::readState(c).player->id;
    for (auto [run, connection] : {std::pair{&b, cb}, {&c, cc}}) {
        // The console's first line puts its stand-in windows in place.
        ASSERT_EQ(shown(*run).rfind("state money 1000000 pending 0 ", 0), 0u) << consoleLines(run->errText());
        ASSERT_TRUE(sameAsPeer(*run, connection, "entered"));
    }
    ASSERT_TRUE(waitFor([&] { return multiclient::readState(b).actor(chan) != nullptr; }, STEP_MS, 200));
    ASSERT_TRUE(waitFor([&] { return multiclient::readState(b).actor(SMITH, 3) != nullptr; }, STEP_MS, 200));

    // At the smith: Bom buys 3 potions (onto a free place: his stack of 20 is full) and sells the
    // second sword.
    console(b, "npc 0");
    ASSERT_TRUE(printed(b, "npc 0 table 1 kind 5")) << consoleLines(b.errText());
    ASSERT_TRUE(sent(b, "buy 2 3")) << consoleLines(b.errText());
    ASSERT_TRUE(sameAsPeer(b, cb, "bought"));
    EXPECT_EQ(multiclient::readState(b).money, 1000000 - 150);
    ASSERT_TRUE(sent(b, "sell 4 1")) << consoleLines(b.errText());
    ASSERT_TRUE(sameAsPeer(b, cb, "sold"));
    EXPECT_EQ(multiclient::readState(b).bag.count(4), 0u);

    // Bom drops 5 potions; both see them lie, Chan picks them up; Chan drops money for Bom.
    ASSERT_TRUE(sent(b, "drop 2 5")) << consoleLines(b.errText());
    ASSERT_TRUE(sameAsPeer(b, cb, "dropped"));
    ASSERT_TRUE(sameAsPeer(c, cc, "seen dropped"));
    ASSERT_EQ(peerView(cb).ground.size(), 1u);
    const int32_t potions = peerView(cb).ground.begin()->first;
    ASSERT_TRUE(sent(c, "pickup " + std::to_string(potions))) << consoleLines(c.errText());
    ASSERT_TRUE(sameAsPeer(c, cc, "picked up"));
    ASSERT_TRUE(sameAsPeer(b, cb, "seen picked up"));
    EXPECT_EQ(peerView(cc).bag.at(2).count, 20) << "Chan's own stack was full";
    ASSERT_TRUE(sent(c, "dropmoney 2500")) << consoleLines(c.errText());
    ASSERT_TRUE(sameAsPeer(c, cc, "money dropped"));
    ASSERT_TRUE(sameAsPeer(b, cb, "money seen"));
    ASSERT_EQ(peerView(cc).ground.size(), 1u);
    EXPECT_EQ(peerView(cc).ground.begin()->second.itemId, MONEY_ITEM);
    ASSERT_TRUE(sent(b, "pickup " + std::to_string(peerView(cc).ground.begin()->first)))
        << consoleLines(b.errText());
    ASSERT_TRUE(sameAsPeer(b, cb, "money picked up"));
    ASSERT_TRUE(sameAsPeer(c, cc, "money seen picked up"));

    // A trade: Bom's armour against 40,000 of Chan's copper.
    ASSERT_TRUE(sent(b, "trade ask " + std::to_string(chan))) << consoleLines(b.errText());
    ASSERT_TRUE(printed(c, "trade request Bom" + multiclient::cp949(" 님이 거래 요청을 하셨습니다")))
        << consoleLines(c.errText());
    ASSERT_TRUE(sent(c, "trade accept")) << consoleLines(c.errText());
    ASSERT_TRUE(printed(b, "trade open")) << consoleLines(b.errText());
    ASSERT_TRUE(printed(c, "trade open")) << consoleLines(c.errText());
    ASSERT_TRUE(sent(b, "offer 1 1")) << consoleLines(b.errText());
    ASSERT_TRUE(sent(c, "offermoney 40000")) << consoleLines(c.errText());
    ASSERT_TRUE(printed(b, "trade money 1 40000")) << consoleLines(b.errText());
    ASSERT_TRUE(sent(b, "confirm")) << consoleLines(b.errText());
    ASSERT_TRUE(sent(c, "confirm")) << consoleLines(c.errText());
    ASSERT_TRUE(printed(b, "trade closed")) << consoleLines(b.errText());
    ASSERT_TRUE(printed(c, "trade closed")) << consoleLines(c.errText());
    ASSERT_TRUE(sameAsPeer(b, cb, "traded"));
    ASSERT_TRUE(sameAsPeer(c, cc, "traded"));
    EXPECT_EQ(slotOf(b, ARMOUR), -1);
    EXPECT_NE(slotOf(c, ARMOUR), -1);

    // A stall: Chan sells his ore at 700; Bom visits and buys it.
    ASSERT_TRUE(sent(c, "stall open ore")) << consoleLines(c.errText());
    ASSERT_TRUE(printed(c, "stall open")) << consoleLines(c.errText());
    const int ore = slotOf(c, ORE);
    ASSERT_NE(ore, -1);
    ASSERT_TRUE(sent(c, "stall put " + std::to_string(ore) + " 700")) << consoleLines(c.errText());
    ASSERT_TRUE(sent(b, "stall visit " + std::to_string(chan))) << consoleLines(b.errText());
    ASSERT_TRUE(printed(b, "stall shown as visitor")) << consoleLines(b.errText());
    EXPECT_NE(shown(b).find(" entries 0:30001x1@700"), std::string::npos);
    ASSERT_TRUE(sent(b, "stall buy 0 1")) << consoleLines(b.errText());
    ASSERT_TRUE(sameAsPeer(b, cb, "bought at the stall"));
    ASSERT_TRUE(sameAsPeer(c, cc, "sold at the stall"));
    EXPECT_EQ(slotOf(c, ORE), -1);
    console(b, "stall leave");
    ASSERT_TRUE(printed(b, "stall left")) << consoleLines(b.errText());
    ASSERT_TRUE(sent(c, "stall close")) << consoleLines(c.errText());
    ASSERT_TRUE(printed(c, "stall closed")) << consoleLines(c.errText());
    ASSERT_TRUE(sameAsPeer(c, cc, "stall closed"));

    // Storage: Bom's potions go in and come back.
    const int stack = slotOf(b, POTION);
    ASSERT_NE(stack, -1);
    ASSERT_TRUE(sent(b, "store " + std::to_string(stack))) << consoleLines(b.errText());
    ASSERT_TRUE(sameAsPeer(b, cb, "stored"));
    EXPECT_EQ(multiclient::readState(b).storage.size(), 1u);
    ASSERT_TRUE(sent(b, "unstore 0")) << consoleLines(b.errText());
    ASSERT_TRUE(sameAsPeer(b, cb, "taken out"));
    EXPECT_TRUE(multiclient::readState(b).storage.empty());
    EXPECT_TRUE(peer.clientFaults().empty()) << peer.clientFaults()[0];
}

}  // namespace
