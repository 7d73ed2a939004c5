// The test peer's stall talk, its reading of the stall requests as the client writes them, and the
// replies it places outside their grids or past their edges on request.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/testserver/peeritems.h"
#include "tools/testserver/peerworld.h"

namespace {

using TestServer::Bytes;
using TestServer::PeerItems;
using TestServer::PeerWorld;

constexpr int32_t ARA = 1000, BOM = 1010, CHAN = 1020, DAL = 1030;
constexpr int32_t POTION = 1001001, ROBE = 30001;
// A frame: int32 length, int16 group, int16 type, then the payload.
constexpr size_t HEAD = 8;

int32_t i32At(const Bytes& b, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
int group(const Bytes& frame) {
    return frame[4] | frame[5] << 8;
}
int type(const Bytes& frame) {
    return frame[6] | frame[7] << 8;
}

Bytes playerRecord(const std::string& name, float x, float z) {
    Bytes r(336, 0);
    std::memcpy(r.data(), name.data(), name.size());
    std::memcpy(r.data() + 64, &x, 4);
    std::memcpy(r.data() + 68, &z, 4);
    return r;
}

// 2/7 as the client writes it: kind, 17-byte target, int32 count, the text.
Bytes chatRequest(uint8_t kind, const std::string& target, const std::string& text) {
    Bytes b(22 + text.size(), 0);
    b[0] = kind;
    std::memcpy(b.data() + 1, target.data(), target.size());
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::memcpy(b.data() + 18, &n, 4);
    std::memcpy(b.data() + 22, text.data(), text.size());
    return b;
}

TEST(PeerStallChatTest, StallTalkReachesTheOwnerAndTheVisitorsWhereverTheyStand) {
    PeerWorld world;
    // Ara keeps the stall; Bom stands by it, Chan visited it and walked far off; Dal only passes by.
    world.enter(1, ARA, playerRecord("Ara", 520.0f, -9650.0f));
    world.enter(2, BOM, playerRecord("Bom", 525.0f, -9650.0f));
    world.enter(3, CHAN, playerRecord("Chan", 3000.0f, -2000.0f));
    world.enter(4, DAL, playerRecord("Dal", 530.0f, -9650.0f));
    const PeerWorld::StallVisitors visitors = [](int32_t seller) {
        return seller == ARA ? std::set<int32_t>{BOM, CHAN} : std::set<int32_t>{};
    };
    struct Case {
        const char* what;
        int from;
        Bytes request;
        bool withVisitors;
        std::set<int> to;
        int32_t speaker;
        uint8_t kind;
        std::string line;
    };
    const Case cases[] = {
        {"the owner's line reaches its visitors",
         1,
         chatRequest(4, "", "welcome"),
         true,
         {2, 3},
         ARA,
         4,
         "Ara : welcome"},
        {"a visitor's line reaches the owner and the other visitor",
         2,
         chatRequest(5, "Ara", "how much"),
         true,
         {1, 3},
         BOM,
         5,
         "Bom : how much"},
        {"a passer-by is no visitor", 4, chatRequest(5, "Ara", "hey"), true, {}, 0, 0, ""},
        {"a stall keeper nobody has", 2, chatRequest(5, "Nobody", "hey"), true, {}, 0, 0, ""},
        {"a visitor naming itself", 2, chatRequest(5, "Bom", "hey"), true, {}, 0, 0, ""},
        {"owner's talk without a stall", 2, chatRequest(4, "", "hey"), true, {}, 0, 0, ""},
        {"stall talk where nobody keeps stalls", 1, chatRequest(4, "", "welcome"), false, {}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestServer::Deliveries out =
            world.chat(c.from, c.request, c.withVisitors ? visitors : PeerWorld::StallVisitors());
        std::set<int> to;
        for (const TestServer::Delivery& d : out) {
            to.insert(d.connection);
            ASSERT_GE(d.frame.size(), HEAD + 16);
            EXPECT_EQ(group(d.frame), 5);
            EXPECT_EQ(type(d.frame), 7);
            EXPECT_EQ(i32At(d.frame, HEAD + 4), c.speaker);
            EXPECT_EQ(d.frame[HEAD + 8], 1);
            EXPECT_EQ(d.frame[HEAD + 9], c.kind);
            const int32_t n = i32At(d.frame, HEAD + 12);
            ASSERT_EQ(d.frame.size(), HEAD + 16 + static_cast<size_t>(n));
            EXPECT_EQ(std::string(d.frame.begin() + HEAD + 16, d.frame.end()), c.line);
        }
        EXPECT_EQ(to.size(), out.size()) << "one frame a connection";
        EXPECT_EQ(to, c.to);
    }
}

// Two players' item models that find each other by actor id, as the game peer's sessions do.
class PeerStallItemsTest : public ::testing::Test, public TestServer::PeerItemsDirectory {
protected:
    void SetUp() override {
        models = {{ARA, PeerItems()}, {BOM, PeerItems()}};
        for (auto& [id, model] : models) {
            model.setActorId(id);
            model.setDirectory(this);
            model.setItem(POTION, TestServer::PeerItemFacts{1, 1, true});
            model.setItem(ROBE, TestServer::PeerItemFacts{2, 2});
        }
        // Ara: 20 potions in slot 0 and a 2 x 2 robe in slot 1; Bom: a purse.
        TestServer::DemoCharacter ara;
        Bytes bag(12 * 120, 0);
        putSlot(bag, 0, 0, 0, POTION, 20);
        putSlot(bag, 12, 0, 1, ROBE, 1);
        ara.worldBlocks = {{"bag", bag}};
        models[ARA].load(ara);
        TestServer::DemoCharacter bom;
        Bytes purse(4, 0);
        const int32_t money = 100000;
        std::memcpy(purse.data(), &money, 4);
        bom.worldBlocks = {{"money", purse}};
        models[BOM].load(bom);
    }
    PeerItems* itemsOf(int32_t actorId) override {
        auto it = models.find(actorId);
        return it == models.end() ? nullptr : &it->second;
    }
    static void putSlot(Bytes& b, size_t at, uint8_t row, uint8_t column, int32_t item, int32_t count) {
        b[at + 2] = row;
        b[at + 3] = column;
        std::memcpy(b.data() + at + 4, &item, 4);
        std::memcpy(b.data() + at + 8, &count, 4);
    }
    std::vector<Bytes> ask(int32_t who, uint16_t requestType, const Bytes& payload) {
        TestServer::Request r;
        r.group = 2;
        r.type = requestType;
        r.valid = true;
        r.payload = payload;
        return models[who].answer(r, false);
    }
    // 2/55 as the stall's title dialog writes it: 32 bytes, the mode, the title from byte 1.
    static Bytes titleRequest(uint8_t mode, const std::string& title) {
        Bytes b(32, 0);
        b[0] = mode;
        std::memcpy(b.data() + 1, title.data(), title.size());
        return b;
    }
    // 2/57 as the price dialog writes it: kind, bag slot, entry, row, column, a byte, int16 count at
    // 6, int32 price at 8.
    static Bytes registerRequest(uint8_t bagSlot, uint8_t entry, uint8_t row, uint8_t column, uint16_t count,
                                 int32_t price) {
        Bytes b(12, 0);
        b[0] = 1, b[1] = bagSlot, b[2] = entry, b[3] = row, b[4] = column;
        b[6] = static_cast<uint8_t>(count), b[7] = static_cast<uint8_t>(count >> 8);
        std::memcpy(b.data() + 8, &price, 4);
        return b;
    }
    std::map<int32_t, PeerItems> models;
};

TEST_F(PeerStallItemsTest, TheStallRequestsAreReadAsTheDialogsWriteThem) {
    // 4/55: kind 10, the title from 11.
    std::vector<Bytes> r = ask(ARA, 55, titleRequest(1, "Cheap potions"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][HEAD + 8], 1);
    EXPECT_EQ(r[0][HEAD + 10], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r[0].data() + HEAD + 11)), "Cheap potions");
    ASSERT_TRUE(models[ARA].stallOpen());

    // 4/57: the count at 16 and the price at 20; the entry holds the count asked for.
    struct Case {
        const char* what;
        uint8_t bagSlot, entry, row, column;
        uint16_t count;
        int16_t registered;
    };
    const Case cases[] = {
        {"five of the stack", 0, 0, 0, 0, 5, 5},
        {"the robe, count 1", 1, 1, 0, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r = ask(ARA, 57, registerRequest(c.bagSlot, c.entry, c.row, c.column, c.count, 700));
        ASSERT_EQ(r.size(), 1u);
        ASSERT_EQ(r[0][HEAD + 8], 1);
        int16_t count = 0;
        std::memcpy(&count, r[0].data() + HEAD + 16, 2);
        EXPECT_EQ(count, c.registered);
        EXPECT_EQ(i32At(r[0], HEAD + 20), 700);
        EXPECT_EQ(models[ARA].stallEntry(c.entry).count, c.registered);
    }
    // The console's registration leaves the count at 0: the whole stack goes up. Entry 0 is taken
    // back first.
    Bytes withdraw(12, 0);
    withdraw[2] = 0;
    ASSERT_EQ(ask(ARA, 57, withdraw)[0][HEAD + 8], 1);
    r = ask(ARA, 57, registerRequest(0, 2, 3, 0, 0, 50));
    ASSERT_EQ(r[0][HEAD + 8], 1);
    EXPECT_EQ(models[ARA].stallEntry(2).count, 20);
    // A count above the stack puts up the stack.
    ask(ARA, 57, Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ask(ARA, 57, registerRequest(0, 3, 3, 0, 99, 50));
    EXPECT_EQ(models[ARA].stallEntry(3).count, 20);

    // Mode 0 closes: no title comes back, the entries are gone.
    r = ask(ARA, 55, titleRequest(0, ""));
    ASSERT_EQ(r[0][HEAD + 8], 1);
    EXPECT_EQ(r[0][HEAD + 10], 0);
    EXPECT_EQ(r[0][HEAD + 11], 0);
    EXPECT_FALSE(models[ARA].stallOpen());
    EXPECT_EQ(models[ARA].stallEntry(3).itemId, 0);
}

TEST_F(PeerStallItemsTest, RepliesArePlacedOffTheGridOrPastItsEdgeOnRequest) {
    using How = PeerItems::Misplace;
    // Each reply's row byte (the column follows) and what each request puts there.
    struct Case {
        const char* what;
        uint16_t requestType;
        How how;
        std::vector<size_t> rows;
        uint8_t row, column;
    };
    const Case cases[] = {
        {"a stall registration off the 8 x 8 grid", 57, How::OFF_GRID, {13}, 8, 0},
        {"a stall registration at its last cell", 57, How::PAST_EDGE, {13}, 7, 7},
        {"a stall's contents off the grid", 56, How::OFF_GRID, {16 + 2}, 8, 0},
        {"a stall's contents at the last cell", 56, How::PAST_EDGE, {16 + 2}, 7, 7},
        {"a deposit off the 10 x 6 storage", 44, How::OFF_GRID, {13}, 10, 0},
        {"a deposit at the storage's last cell", 44, How::PAST_EDGE, {13}, 9, 5},
        {"a storage move at its last cell", 46, How::PAST_EDGE, {13}, 9, 5},
        {"a trade offer off the 5 x 8 grid", 24, How::OFF_GRID, {13, 16 + 2}, 5, 0},
        {"a trade offer at its last cell", 24, How::PAST_EDGE, {13, 16 + 2}, 4, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        int32_t asker = ARA;
        Bytes request;
        if (c.requestType == 57 || c.requestType == 56) {
            ASSERT_EQ(ask(ARA, 55, titleRequest(1, "Stall"))[0][HEAD + 8], 1);
            request = registerRequest(0, 0, 1, 1, 5, 700);
            if (c.requestType == 56) {
                ASSERT_EQ(ask(ARA, 57, request)[0][HEAD + 8], 1);
                request = Bytes(4, 0);
                std::memcpy(request.data(), &ARA, 4);
                asker = BOM;
            }
        } else if (c.requestType == 44) {
            request = Bytes{1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
        } else if (c.requestType == 46) {
            ASSERT_EQ(ask(ARA, 44, Bytes{1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0})[0][HEAD + 8], 1);
            request = Bytes{0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0};
        } else {
            Bytes tradeAsk(8, 0);
            tradeAsk[0] = 2;
            std::memcpy(tradeAsk.data() + 4, &BOM, 4);
            ask(ARA, 23, tradeAsk);
            Bytes take(8, 0);
            take[0] = 1;
            std::memcpy(take.data() + 4, &ARA, 4);
            ask(BOM, 23, take);
            ASSERT_EQ(models[ARA].tradingWith(), BOM);
            // Source 1 (a bag slot), slot 0, count 5 at 4, row 12, column 13, entry 14.
            request = Bytes{1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0};
        }
        models[asker].misplaceNext(c.requestType, c.how);
        const std::vector<Bytes> r = ask(asker, c.requestType, request);
        ASSERT_FALSE(r.empty());
        ASSERT_EQ(type(r[0]), c.requestType);
        ASSERT_EQ(r[0][HEAD + 8], 1) << "accepted";
        for (size_t at : c.rows) {
            EXPECT_EQ(r[0][HEAD + at], c.row) << at;
            EXPECT_EQ(r[0][HEAD + at + 1], c.column) << at;
        }
        // Only the next answer: the one after it keeps its places.
        if (c.requestType == 56) {
            const std::vector<Bytes> again = ask(BOM, 56, request);
            EXPECT_EQ(again[0][HEAD + 16 + 2], 1);
            EXPECT_EQ(again[0][HEAD + 16 + 3], 1);
        }
    }
}

}  // namespace
