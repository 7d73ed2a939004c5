// The item packet handlers through the world dispatch, on the program's player data and item rules:
// ground items, chat lines, sounds, notices and the pending request, and frames that are short, that
// count more entries than they hold or name indexes past their arrays.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>

#include "imbrel/data/recordbytes.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/replydroplog.h"
#include "platform/pcodepage.h"
#include "replyfixture.h"
#include "tovask/terrorlog.h"
#include "vantrel/net/vpacket.h"

using namespace itemtest;
using namespace replytest;

namespace itempackettest {

// The three ids have to differ: the handlers decide by the actor id in a frame whether it concerns
// the player, another player or a monster, and several tests send the same frame with first one
// id, then the other.
constexpr int32_t OWN_ID = 77, OTHER_ID = 88, MONSTER_ID = 5000;
// The herb's record sets byte 804 to 1 and the sword's does not. The tests put herbs in the bag in
// counts above 1 and swords singly.
constexpr int32_t HERB = 4100, SWORD = 4200;

// Holds the own player, the item tables and a packet sink for the tests below. A test fills the
// player data, sends frames with deliver() and then reads the bag, the purse and the recorders
// (rec, windows, notices). Because the handlers read real tables and real player data, a test that
// needs another item has to add its record and load the tables again.
class ItemPacketTest : public ProgramPlayerTest {
protected:
    void SetUp() override {
        Bytes herb = itemRecord(HERB);
        put8(herb, 804, 1);
        // The name stands at the start of the record; the chat lines expected below take "herb"
        // from here.
        std::memcpy(herb.data(), "herb", 4);
        Bytes sword = itemRecord(SWORD);
        put8(sword, 806, 7);
        tables.add(herb);
        tables.add(sword);
        // Money goes through the item handlers under an item id of its own, so it gets a record
        // like the other items.
        tables.add(itemRecord(ItemActionManager::MONEY_ITEM));
        // The records are added first and loaded together, before the player is set up on them.
        tables.load();
        setUpProgramPlayer(OWN_ID, 9);
        data().gatheringCounter = 0;
        // Drops of the own player are expected at "300,-200": the x and z of this position,
        // without the height.
        own->setPosition(Vantrel::Vec3(300.0f, 0.0f, -200.0f));
        // Party 9 is what the party loot test compares the looter's party with: 9 gives a chat
        // line, 4 gives none.
        RecordBytes::putI32(data().info.data(), CharInfo::PARTY_ID, 9);
        // The sink owns each packet it is handed, so it reads the type before the delete.
        // Returning true reports the packet as sent without a connection.
        NetHandler::instance().setPacketSink([this](Vantrel::Packet* p) {
            sentTypes.push_back(p->type());
            delete p;
            return true;
        });
    }
    // Writes the slot directly, past the item rules, so both grids have to be rebuilt from the
    // slots afterwards. Otherwise they would still show the old cells as free or taken when the
    // next reply looks for a place.
    void putInBag(int slot, int32_t id, int32_t count, uint8_t row, uint8_t column) {
        data().bag.bag[slot] = ItemSlot{{0, 0}, row, column, id, count};
        items().buildBagGrid();
        items().buildTrialBagGrid();
    }
    // Sends one frame through the world dispatch as if it had arrived from the server. The handler
    // object is a temporary, so what one frame leaves for the next (a running trade, its offers,
    // the gather counter) has to live in the player data, the item rules or the windows.
    void deliver(uint16_t group, uint16_t type, const Bytes& payload) {
        Vantrel::Packet packet;
        packet.setGroup(group);
        packet.setType(type);
        if (!payload.empty()) {
            // A failed ASSERT leaves only this function: the frame is then not handled, but the
            // calling test runs on and fails on its own checks too.
            ASSERT_TRUE(packet.append(payload.data(), static_cast<uint32_t>(payload.size())));
        }
        GameWorldPackets().handleWorldPacket(group, type, packet);
    }
    // The start reply (4/23 kind 3) with the other player: trade states count only in a trade.
    void startTrade() {
        // Bytes 12 and 16 name the two traders. The player has to be exactly one of them, or the
        // start opens no trade.
        Bytes r = replyHead(PeerReply::TRADE_REQUEST_SIZE, OWN_ID, 1, 3);
        put32(r, 12, OWN_ID);
        put32(r, 16, OTHER_ID);
        deliver(4, 23, r);
    }
    // The other player's offers (4/24) of herbs in these counts, one entry each from entry 0.
    void partnerOffers(const std::vector<int32_t>& counts) {
        // The index serves as the entry number and also as the column of the offered slot, so
        // several offers do not overlap in the window.
        for (size_t i = 0; i < counts.size(); ++i) {
            Bytes r = replyHead(PeerReply::TRADE_PUT_SIZE, OTHER_ID, 1, 1, static_cast<uint8_t>(i));
            putSlot(r, 16, 0, static_cast<uint8_t>(i), HERB, counts[i]);
            deliver(4, 24, r);
        }
    }
    std::vector<uint16_t> sentTypes;
};

TEST_F(ItemPacketTest, PickUpsSoundForMoneyWriteALineForItemsAndNameTheRefusal) {
    // With 10 in the purse and 90 picked up the result is 100, which shows that a pick-up adds its
    // count, unlike a trade completion, which names the new total.
    data().bag.money = 10;
    Bytes r = replyHead(PeerReply::PICK_UP_SIZE, OWN_ID, 1);
    put32(r, 12, 31);
    r[16] = 0, r[17] = 0, r[18] = 0;
    putSlot(r, 20, 0, 0, ItemActionManager::MONEY_ITEM, 90);
    // Marks a request as waiting. Without this the later check that nothing is pending would hold
    // even if the reply did not free it.
    beginRequest();
    deliver(4, 15, r);
    EXPECT_EQ(data().bag.money, 100);
    EXPECT_EQ(rec.sound.played, std::vector<std::string>{"1:862030105"});
    EXPECT_EQ(rec.chat.lines, std::vector<std::string>{cp949("엽전  동:90 를(을) 획득하였습니다")})
        << "only the money line";
    // 31 is the ground id from byte 12: the picked up item also has to vanish from the ground.
    EXPECT_EQ(rec.ground.removed, std::vector<int32_t>{31});
    EXPECT_FALSE(pending());

    // The same frame with a herb in place of the money: it lands in bag slot 0 and the purse is
    // left out of it. The line is built from the name in the item's record.
    putSlot(r, 20, 0, 0, HERB, 2);
    deliver(4, 15, r);
    EXPECT_EQ(data().bag.bag[0].itemId, HERB);
    EXPECT_EQ(rec.chat.lines.back(), "herb" + cp949(" 을 획득하였습니다."));

    // Byte 9 gives the reason for a refusal. Reason 7 stands for one without a text: it writes no
    // line but still has to free the request.
    const struct {
        uint8_t reason;
        const char* line;
    } refusals[] = {{1, "아이템의 거리가 멀어 주울 수 없습니다!"},
                    {2, "다른 무리의 아이템입니다!"},
                    {3, "다른 사람의 아이템입니다!"},
                    {7, nullptr}};
    for (const auto& c : refusals) {
        // Emptied for each reason, so that the comparison of the whole list proves one line per
        // refusal and, for reason 7, none.
        rec.chat.lines.clear();
        rec.chat.colours.clear();
        Bytes refused = replyHead(PeerReply::PICK_UP_SIZE, OWN_ID, 0);
        refused[9] = c.reason;
        beginRequest();
        deliver(4, 15, refused);
        EXPECT_FALSE(pending());
        if (c.line == nullptr) {
            EXPECT_TRUE(rec.chat.lines.empty());
            continue;
        }
        EXPECT_EQ(rec.chat.lines, std::vector<std::string>{cp949(c.line)});
        EXPECT_EQ(rec.chat.channels.back(), 9);
        EXPECT_EQ(rec.chat.colours.back(), 0xFFFF0000u);
    }
}

TEST_F(ItemPacketTest, DroppingAWornPartEmptiesItAndPutsItsItemAtThePlayersFeet) {
    // The worn parts are kept twice, in the player data and in the own actor's record. Both are
    // filled here, as an empty copy would pass the checks below without being touched.
    data().info.setSlotItem(7, SWORD);
    windows.ownInfo.setSlotItem(7, SWORD);
    // Container 0 with index 7 is a worn part. The frame carries only the count (byte 12) and the
    // new ground id (byte 16), not the item, so the handler has to read the sword from the part
    // before it empties it.
    Bytes r = replyHead(PeerReply::DROP_SIZE, OWN_ID, 1, 0, 7);
    put32(r, 12, 1);
    put32(r, 16, 444);
    beginRequest();
    deliver(4, 14, r);
    EXPECT_EQ(data().info.slotItem(7), 0);
    EXPECT_EQ(windows.ownInfo.slotItem(7), 0) << "the own actor's record too";
    EXPECT_EQ(rec.ground.drops,
              std::vector<std::string>{std::to_string(SWORD) + " x1 #444 at 300,-200 after 0"});
    EXPECT_FALSE(pending());

    // Money drops money; a part past 13 changes nothing and frees the request.
    data().bag.money = 50;
    // Container 255 stands for money: 20 of the 50 leave the purse, and the drop is shown under
    // the money item's id.
    Bytes money = replyHead(PeerReply::DROP_SIZE, OWN_ID, 1, 255, 0);
    put32(money, 12, 20);
    put32(money, 16, 445);
    deliver(4, 14, money);
    EXPECT_EQ(data().bag.money, 30);
    EXPECT_EQ(rec.ground.drops.back(), "217000501 x20 #445 at 300,-200 after 0");
    // The parts run from 0 to 13, so 14 is the first index past the array. The two drops counted
    // below are the sword and the money from before.
    Bytes bad = replyHead(PeerReply::DROP_SIZE, OWN_ID, 1, 0, 14);
    beginRequest();
    deliver(4, 14, bad);
    EXPECT_EQ(rec.ground.drops.size(), 2u);
    EXPECT_FALSE(pending());
}

// Money a pick-up brings fills the purse up to the most it holds, 2147483647 copper, as the server
// counts it: one that reaches the limit is taken whole, one past it stops there, both without a drop
// line; a money drop of more than the purse holds leaves it at 0.
TEST_F(ItemPacketTest, PickedUpMoneyStopsAtThePursesLimit) {
    // One purse before, one amount picked up and the purse expected after it.
    struct Case {
        const char* what;
        int32_t before, pickedUp, after;
    };
    // 2147483547 + 100 is exactly 2147483647, the largest int32_t. With 101, or with the full
    // purse doubled, a plain 32-bit sum would overflow, so the handler has to compare or add in a
    // way that cannot wrap. The last row shows that ordinary amounts are still simply added.
    const Case cases[] = {
        {"100 onto 2147483547: exactly the limit", 2147483547, 100, 2147483647},
        {"101 onto 2147483547: past the limit", 2147483547, 101, 2147483647},
        {"2147483647 onto 2147483647", 2147483647, 2147483647, 2147483647},
        {"5 onto 10", 10, 5, 15},
    };
    for (const Case& c : cases) {
        data().bag.money = c.before;
        Bytes r = replyHead(PeerReply::PICK_UP_SIZE, OWN_ID, 1);
        put32(r, 12, 31);
        putSlot(r, 20, 0, 0, ItemActionManager::MONEY_ITEM, c.pickedUp);
        // Collects the item log's lines from here on. Being made anew in each round, it holds the
        // lines of this case alone.
        ItemLogLines log;
        beginRequest();
        deliver(4, 15, r);
        EXPECT_EQ(data().bag.money, c.after) << c.what;
        // front() on an empty list would be invalid, but the streamed part of an EXPECT is
        // evaluated only when the check fails, and then there is a line.
        EXPECT_TRUE(log.lines.empty()) << c.what << ": " << log.lines.front();
        EXPECT_FALSE(pending()) << c.what;
    }
    // 20 minus 50 must give 0 and not -30: a purse is not allowed to go negative.
    data().bag.money = 20;
    Bytes dropped = replyHead(PeerReply::DROP_SIZE, OWN_ID, 1, 255, 0);
    put32(dropped, 12, 50);
    deliver(4, 14, dropped);
    EXPECT_EQ(data().bag.money, 0);
}

// Sends one ground frame three ways, as a monster's drop, a player's worn part and a player's
// money, and then the party loot frame for an item lying on the ground.
TEST_F(ItemPacketTest, GroundItemsAndPartyLoot) {
    rec.ground.add(MONSTER_ID, Actor::TYPE_MONSTER, "wolf");
    Actor* other = rec.ground.add(OTHER_ID, Actor::TYPE_PLAYER, "friend", 9);
    // Part 3 is filled so that the second ground frame has something to take off the other player.
    other->info().setSlotItem(3, SWORD);
    Bytes g(PeerReply::GROUND_SIZE, 0);
    // Bytes 0 and 4 name who dropped the item by actor type and id, 12 the item, 20 the count, 24
    // the ground id, 28 and 32 the x and z. A monster's drop is expected with a delay of 1000, a
    // player's with 0.
    put32(g, 0, Actor::TYPE_MONSTER);
    put32(g, 4, MONSTER_ID);
    g[8] = 1;
    put32(g, 12, HERB);
    put32(g, 20, 3);
    put32(g, 24, 600);
    float x = 10.0f, z = 20.0f;
    std::memcpy(&g[28], &x, 4);
    std::memcpy(&g[32], &z, 4);
    deliver(5, 14, g);
    put32(g, 0, Actor::TYPE_PLAYER);
    put32(g, 4, OTHER_ID);
    // Container 0, part 3: the item shown is still the herb from byte 12, although the part held a
    // sword. The part is only emptied.
    g[8] = 0, g[9] = 3;
    deliver(5, 14, g);
    // With container 255 the herb in byte 12 no longer counts: the drop appears as the money item.
    g[8] = 255;
    deliver(5, 14, g);
    EXPECT_EQ(rec.ground.drops,
              (std::vector<std::string>{std::to_string(HERB) + " x3 #600 at 10,20 after 1000",
                                        std::to_string(HERB) + " x3 #600 at 10,20 after 0",
                                        "217000501 x3 #600 at 10,20 after 0"}));
    EXPECT_EQ(other->info().slotItem(3), 0) << "the dropper's worn part is empty";

    // The line needs both an item other than money and a looter of the player's own party 9. The
    // second row breaks the first condition, the third row the second.
    const struct {
        int32_t lying;
        int32_t party;
        bool line;
    } loots[] = {{HERB, 9, true}, {ItemActionManager::MONEY_ITEM, 9, false}, {HERB, 4, false}};
    for (const auto& c : loots) {
        rec.chat.lines.clear();
        rec.ground.removed.clear();
        // The loot frame names the looter and the ground id but not the item, so the handler has
        // to ask the ground what lies under 600, and to do so before it removes it.
        rec.ground.lyingId = 600;
        rec.ground.lyingItem = c.lying;
        RecordBytes::putI32(other->info().data(), CharInfo::PARTY_ID, c.party);
        Bytes loot(PeerReply::PARTY_LOOT_SIZE, 0);
        put32(loot, 0, Actor::TYPE_PLAYER);
        put32(loot, 4, OTHER_ID);
        put32(loot, 8, 600);
        deliver(5, 15, loot);
        EXPECT_EQ(rec.ground.removed, std::vector<int32_t>{600});
        // Stops the test on a wrong count, since the checks below read the first line.
        ASSERT_EQ(rec.chat.lines.size(), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(rec.chat.lines[0], cp949("무리원 friend 님이 herb 을 획득하였습니다."));
            EXPECT_EQ(rec.chat.channels[0], 2);
        }
    }
}

TEST_F(ItemPacketTest, TradeRefusalsShowTheirNoticeAndAlwaysClearTheSelectedPlayer) {
    // Byte 9 is the reason. Reason 9 has no notice and leaves the menu as it is, yet the selected
    // player is cleared and the request freed as with the others.
    const struct {
        uint8_t reason;
        std::vector<int> notices;
        bool menuHidden;
    } cases[] = {{1, {714}, true}, {2, {705}, true}, {5, {728}, true}, {9, {}, false}};
    for (const auto& c : cases) {
        rec.windows.calls.clear();
        notices.codes.clear();
        Bytes r = replyHead(PeerReply::TRADE_REQUEST_SIZE, OWN_ID, 0);
        r[9] = c.reason;
        beginRequest();
        deliver(4, 23, r);
        EXPECT_EQ(notices.codes, c.notices);
        EXPECT_EQ(rec.windows.has("menu hidden"), c.menuHidden);
        EXPECT_TRUE(rec.windows.has("selected 0"));
        EXPECT_FALSE(pending());
    }
}

TEST_F(ItemPacketTest, TheTradeCompletionPlacesWhatFitsAndStopsWith601) {
    // 118 of the 120 slots and cells are taken: two places are left.
    for (int i = 0; i < 118; ++i)
        data().bag.bag[i] = ItemSlot{{0, 0}, uint8_t(i / 8), uint8_t(i % 8), SWORD, 1};
    // The slots were written directly, so the grids have to be built again before the completion
    // searches them for free cells.
    items().buildBagGrid();
    items().buildTrialBagGrid();
    // State 4 completes the trade: the purse's new total at byte 12, the number of entries at byte
    // 20, then 12 bytes for each entry with the item at 4 and the count at 8.
    Bytes r = replyHead(PeerReply::TRADE_STATE_SIZE, OWN_ID, 4);
    put32(r, 12, 5);
    r[20] = 3;
    for (int i = 0; i < 3; ++i) {
        Bytes entry(12, 0);
        put32(entry, 4, HERB);
        put32(entry, 8, i + 1);
        r.insert(r.end(), entry.begin(), entry.end());
    }
    startTrade();
    // The offers have to match the list of the completion, 1, 2 and 3 herbs, or the whole
    // completion would be dropped before it came to placing anything.
    partnerOffers({1, 2, 3});
    deliver(4, 25, r);
    // The entries are placed in the order of the list and not merged into one stack. The third, 3
    // herbs, finds no place and brings notice 601, while the money is still set to 5.
    EXPECT_EQ(data().bag.bag[118].count, 1);
    EXPECT_EQ(data().bag.bag[119].count, 2);
    EXPECT_EQ(notices.codes, std::vector<int>{601});
    EXPECT_EQ(data().bag.money, 5);

    // 255 counted, 2 there: only those 2 are read, and they are the partner's two offers.
    for (int i = 118; i < 120; ++i) data().bag.bag[i] = ItemSlot{};
    for (int i = 0; i < 118; ++i) data().bag.bag[i] = ItemSlot{};
    items().buildBagGrid();
    // Cuts the frame after two entries of 12 bytes, while byte 20 claims 255. The reader has to go
    // by the bytes present, not by the count.
    r.resize(PeerReply::TRADE_STATE_SIZE + 24);
    r[20] = 255;
    // A completion counts only in a running trade, and a start drops the offers of the one before,
    // so this round needs its own start and its own offers.
    startTrade();
    partnerOffers({1, 2});
    deliver(4, 25, r);
    EXPECT_EQ(data().bag.bag[0].count, 1);
    EXPECT_EQ(data().bag.bag[1].count, 2);
    EXPECT_EQ(data().bag.bag[2].itemId, 0);
}

// Replays short sequences of trade frames, each from the same bag, purse and held item. A frame
// outside its trade or with values that cannot be right has to leave all of them alone and write
// one log line.
TEST_F(ItemPacketTest, TradeRepliesCountOnlyInTheTradeTheyBelongTo) {
    // One frame of group 4, so only its type is kept.
    struct Frame {
        uint16_t type;
        Bytes payload;
    };
    const Frame start = [] {
        Bytes r = replyHead(PeerReply::TRADE_REQUEST_SIZE, OWN_ID, 1, 3);
        put32(r, 12, OWN_ID);
        put32(r, 16, OTHER_ID);
        return Frame{23, r};
    }();
    // An offer for entry 0. Byte 12 names bag slot 4, where the player's herbs lie, so an own
    // offer is measured against the 5 herbs there: 3 is accepted, while 6, -16 or a sword is not.
    auto offer = [](int32_t actor, int32_t itemId, int32_t count) {
        Bytes r = replyHead(PeerReply::TRADE_PUT_SIZE, actor, 1, 1, 0);
        r[12] = 4;
        putSlot(r, 16, 0, 0, itemId, count);
        return Frame{24, r};
    };
    // The completion for `money`, handing over `before` (an item and its count, none when 0), then 2
    // herbs.
    auto done = [](int32_t money, int32_t before = 0, int32_t beforeCount = 0) {
        Bytes r = replyHead(PeerReply::TRADE_STATE_SIZE, OWN_ID, 4);
        put32(r, 12, money);
        r[20] = before != 0 ? 2 : 1;
        // Puts `before` ahead of the herbs, so a bad entry is met first and the good one behind it
        // must not be handed over either. The herbs have a fixed count of 2, which matches the
        // partner's offer.
        for (const int32_t id : {before, HERB}) {
            if (id == 0) continue;
            Bytes entry(12, 0);
            put32(entry, 4, id);
            put32(entry, 8, id == HERB ? 2 : beforeCount);
            r.insert(r.end(), entry.begin(), entry.end());
        }
        return Frame{25, r};
    };
    // The 2 herbs every completion hands over, offered by the other player.
    const Frame offered = offer(OTHER_ID, HERB, 2);
    // State 1 with the partner's id at byte 16.
    const Frame partnerAccepts = [] {
        Bytes r = replyHead(PeerReply::TRADE_STATE_SIZE, OWN_ID, 1);
        put32(r, 16, OTHER_ID);
        return Frame{25, r};
    }();
    // The lowest int32_t has no positive counterpart, so code that negated it or took its absolute
    // value would overflow.
    constexpr int32_t LOWEST = std::numeric_limits<int32_t>::min();
    // The expected state after a row's frames: the herbs left in slot 4 written as "count
    // @row,column", what arrived in slot 0, the purse, both offer windows, the held item and the
    // number of log lines.
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        const char* herbsAfter;  // bag slot 4, 5 herbs before
        int32_t receivedAfter;   // herbs in bag slot 0, where a completion puts what it hands over
        int32_t moneyAfter;      // 100 before
        int32_t ownOfferAfter, partnerOfferAfter;
        bool holdingAfter;  // 3 herbs from the shop on the mouse before; an own bag offer lets them go
        size_t logLines;
    };
    // In the last row 3 of the 5 herbs are offered, so 2 stay in slot 4, the partner's 2 arrive in
    // slot 0 and the purse becomes 777, not 877, as the completion names the total. After a second
    // start the first offer no longer counts and all 5 stay. A completion for INT32_MIN still
    // hands over the herbs but leaves the purse at 100. One with an entry nobody offered hands
    // over nothing and leaves the partner's offer waiting.
    const Case cases[] = {
        {"a completion with no trade open", {done(777)}, "5 @0,4", 0, 100, 0, 0, true, 1},
        {"the partner's acceptance with no trade open", {partnerAccepts}, "5 @0,4", 0, 100, 0, 0, true, 1},
        {"an own offer with no trade open, then a trade and its completion",
         {offer(OWN_ID, HERB, 3), start, offered, done(777)},
         "5 @0,4",
         2,
         777,
         0,
         0,
         true,
         1},
        {"a partner offer with no trade open", {offer(OTHER_ID, HERB, 2)}, "5 @0,4", 0, 100, 0, 0, true, 1},
        {"a second start drops the first trade's offer",
         {start, offer(OWN_ID, HERB, 3), start, offered, done(777)},
         "5 @0,4",
         2,
         777,
         0,
         0,
         false,
         1},
        {"an own offer of -16 herbs",
         {start, offer(OWN_ID, HERB, -16), offered, done(777)},
         "5 @0,4",
         2,
         777,
         0,
         0,
         true,
         1},
        {"an own offer of more herbs than the slot holds",
         {start, offer(OWN_ID, HERB, 6), offered, done(777)},
         "5 @0,4",
         2,
         777,
         0,
         0,
         true,
         1},
        {"an own offer of another item than the slot holds",
         {start, offer(OWN_ID, SWORD, 1), offered, done(777)},
         "5 @0,4",
         2,
         777,
         0,
         0,
         true,
         1},
        {"a partner offer of item INT32_MIN",
         {start, offer(OTHER_ID, LOWEST, LOWEST)},
         "5 @0,4",
         0,
         100,
         0,
         0,
         true,
         1},
        {"a completion for INT32_MIN", {start, offered, done(LOWEST)}, "5 @0,4", 2, 100, 0, 0, true, 1},
        {"a completion handing over item INT32_MIN first: nobody offered it",
         {start, offered, done(777, LOWEST, 1)},
         "5 @0,4",
         0,
         100,
         0,
         HERB,
         true,
         1},
        {"a completion handing over -1 swords first: nobody offered them",
         {start, offered, done(777, SWORD, -1)},
         "5 @0,4",
         0,
         100,
         0,
         HERB,
         true,
         1},
        {"an own offer waiting in its trade",
         {start, offer(OWN_ID, HERB, 3)},
         "5 @0,4",
         0,
         100,
         3,
         0,
         false,
         0},
        {"a partner offer waiting in its trade",
         {start, offer(OTHER_ID, HERB, 2)},
         "5 @0,4",
         0,
         100,
         0,
         HERB,
         true,
         0},
        {"an own offer leaves with its trade's completion",
         {start, offer(OWN_ID, HERB, 3), offered, done(777)},
         "2 @0,4",
         2,
         777,
         0,
         0,
         false,
         0},
    };
    for (const Case& c : cases) {
        // A trade or a held item from the row before would change what the next frames do, so the
        // item rules, the offer windows and the bag all start afresh.
        items().reset();
        std::memset(windows.offers, 0, sizeof windows.offers);
        data().bag = PlayerBagBlock{};
        data().bag.money = 100;
        // Slot 4 at row 0, column 4 leaves slot 0 free, so what a completion hands over can be
        // told apart from the player's own herbs.
        putInBag(4, HERB, 5, 0, 4);
        const uint8_t word[4] = {};
        // Shows whether an own offer was taken: an accepted one lets go of the held herbs, a
        // refused one leaves them on the mouse.
        items().holdShopItem(word, HERB, 3, 9, true);
        ItemLogLines log;
        for (const Frame& f : c.frames) {
            // Set again for each frame, so that a dropped reply is also shown to free the request,
            // not only the last one in the row.
            beginRequest();
            deliver(4, f.type, f.payload);
            EXPECT_FALSE(pending()) << c.what << ": every reply answers its request";
        }
        const ItemSlot& herbs = data().bag.bag[4];
        EXPECT_EQ(std::to_string(herbs.count) + " @" + std::to_string(herbs.row) + "," +
                      std::to_string(herbs.column),
                  c.herbsAfter)
            << c.what;
        EXPECT_EQ(herbs.itemId, HERB) << c.what;
        EXPECT_EQ(data().bag.bag[0].count, c.receivedAfter) << c.what;
        EXPECT_EQ(data().bag.bag[0].itemId, c.receivedAfter ? HERB : 0) << c.what;
        EXPECT_EQ(data().bag.money, c.moneyAfter) << c.what;
        // Side 0 of the offers is the player's, side 1 the partner's. Both are empty again after a
        // completion that was carried out.
        EXPECT_EQ(windows.offers[0][0].slot.count, c.ownOfferAfter) << c.what;
        EXPECT_EQ(windows.offers[1][0].slot.itemId, c.partnerOfferAfter) << c.what;
        EXPECT_EQ(items().isHoldingItem(), c.holdingAfter) << c.what;
        EXPECT_EQ(log.lines.size(), c.logLines) << c.what;
        EXPECT_EQ(notices.codes, std::vector<int>{}) << c.what;
        // The list is not made anew for each row; emptied here, a notice from one row cannot fail
        // the rows after it.
        notices.codes.clear();
    }
}

// State 3 (the partner's bag is full) only tells: it may answer a confirmation the player's own
// closing of the trade overtook, so it is shown with a trade running or not, and changes nothing.
TEST_F(ItemPacketTest, TheFullBagStateIsShownWithOrWithoutATrade) {
    // The same reply with and without a trade: the notice is 718 both times, and the trade is
    // running afterwards exactly if it was before.
    for (const bool running : {true, false}) {
        items().reset();
        data().bag = PlayerBagBlock{};
        data().bag.money = 100;
        putInBag(4, HERB, 5, 0, 4);
        if (running) startTrade();
        notices.codes.clear();
        ItemLogLines log;
        beginRequest();
        deliver(4, 25, replyHead(PeerReply::TRADE_STATE_SIZE, OWN_ID, 3));
        EXPECT_EQ(notices.codes, std::vector<int>{718}) << running;
        EXPECT_TRUE(log.lines.empty()) << running;
        EXPECT_FALSE(pending()) << running;
        EXPECT_EQ(items().tradeRunning(), running);
        EXPECT_EQ(data().bag.money, 100);
        EXPECT_EQ(data().bag.bag[4].count, 5);
    }
}

// A completion hands over what the other player offered, each offer once, in any order: a list of
// items nobody offered, of one offer listed again or leaving one out is dropped whole (no item, no
// money, the own offers stay in the bag and the trade stays open). A start naming two other players opens no
// trade of the player's.
TEST_F(ItemPacketTest, ATradeHandsOverOnlyThePartnersOffers) {
    // Two more items for the lists of things nobody offered. They need records in the tables, so
    // that the missing offer, and not an unknown item, is why they are refused.
    constexpr int32_t THIRD_ID = 99, ARMOUR = 4300, POTION = 4400;
    tables.add(itemRecord(ARMOUR));
    Bytes potion = itemRecord(POTION);
    put8(potion, 804, 1);
    tables.add(potion);
    tables.load();
    // Builds a completion from any list of items and counts, with 900 as the purse it names.
    auto done = [](const std::vector<std::pair<int32_t, int32_t>>& listed) {
        Bytes r = replyHead(PeerReply::TRADE_STATE_SIZE, OWN_ID, 4);
        put32(r, 12, 900);
        r[20] = static_cast<uint8_t>(listed.size());
        for (const auto& [id, count] : listed) {
            Bytes entry(12, 0);
            put32(entry, 4, id);
            put32(entry, 8, count);
            r.insert(r.end(), entry.begin(), entry.end());
        }
        return r;
    };
    struct Case {
        const char* what;
        std::vector<int32_t> offered;  // herbs, an entry each
        std::vector<std::pair<int32_t, int32_t>> listed;
        std::vector<std::string> bagAfter;  // bag slots 0 to 3; 0 holds the own offer, a sword
        int32_t moneyAfter;                 // 100 before, 900 named
        size_t logLines;
    };
    // Each listed entry has to use up one waiting offer with the same item and count, and none may
    // be left over. For offers 1, 4, 1 the list 1, 1, 4 uses each once and passes; for offers 1, 4
    // the list 4, 4 finds no second 4 and is dropped. Counts are not split or summed. In the rows
    // that pass, the first herbs take slot 0, so the player's sword has to leave before the
    // partner's items are placed.
    const Case cases[] = {
        {"a sword, armour and 20 potions nobody offered",
         {},
         {{SWORD, 1}, {ARMOUR, 1}, {POTION, 20}},
         {"4200 x1", "empty", "empty", "empty"},
         100,
         1},
        {"one herb offered, listed four times",
         {1},
         {{HERB, 1}, {HERB, 1}, {HERB, 1}, {HERB, 1}},
         {"4200 x1", "empty", "empty", "empty"},
         100,
         1},
        {"3 herbs offered, 20 listed", {3}, {{HERB, 20}}, {"4200 x1", "empty", "empty", "empty"}, 100, 1},
        {"4 herbs offered, 2 listed", {4}, {{HERB, 2}}, {"4200 x1", "empty", "empty", "empty"}, 100, 1},
        {"two offers of 1 and 4 herbs, both listed",
         {1, 4},
         {{HERB, 4}, {HERB, 1}},
         {"4100 x4", "4100 x1", "empty", "empty"},
         900,
         0},
        {"two offers of 1 and 4 herbs, only the 4 listed",
         {1, 4},
         {{HERB, 4}},
         {"4200 x1", "empty", "empty", "empty"},
         100,
         1},
        {"two offers of 1 and 4 herbs, the 4 listed twice",
         {1, 4},
         {{HERB, 4}, {HERB, 4}},
         {"4200 x1", "empty", "empty", "empty"},
         100,
         1},
        {"three offers of 1, 4 and 1 herbs listed 1, 1, 4",
         {1, 4, 1},
         {{HERB, 1}, {HERB, 1}, {HERB, 4}},
         {"4100 x1", "4100 x1", "4100 x4", "empty"},
         900,
         0},
    };
    for (const Case& c : cases) {
        items().reset();
        std::memset(windows.offers, 0, sizeof windows.offers);
        data().bag = PlayerBagBlock{};
        data().bag.money = 100;
        putInBag(0, SWORD, 1, 5, 0);
        // The start has to come before both offers, as an offer outside a trade is dropped.
        startTrade();
        Bytes own = replyHead(PeerReply::TRADE_PUT_SIZE, OWN_ID, 1, 1, 0);
        own[12] = 0;
        putSlot(own, 16, 0, 0, SWORD, 1);
        deliver(4, 24, own);
        partnerOffers(c.offered);
        // Made after the offers, so it counts only the lines of the completion.
        ItemLogLines log;
        beginRequest();
        deliver(4, 25, done(c.listed));
        std::vector<std::string> bag;
        for (int slot = 0; slot < 4; ++slot) {
            const ItemSlot& s = data().bag.bag[slot];
            bag.push_back(s.itemId == 0 ? "empty"
                                        : std::to_string(s.itemId) + " x" + std::to_string(s.count));
        }
        EXPECT_EQ(bag, c.bagAfter) << c.what;
        EXPECT_EQ(data().bag.money, c.moneyAfter) << c.what;
        // A dropped completion leaves the trade open, one carried out ends it; a row's log line
        // tells the two apart.
        EXPECT_EQ(items().tradeRunning(), c.logLines != 0) << c.what;
        EXPECT_EQ(log.lines.size(), c.logLines) << c.what;
        EXPECT_FALSE(pending()) << c.what;
    }

    // A start between two other players, or of the player with himself, opens nothing.
    for (const auto& [first, second] : {std::pair{OTHER_ID, THIRD_ID}, std::pair{OWN_ID, OWN_ID}}) {
        // The head still names the player as the actor in both rounds, so the refusal has to come
        // from the two ids in bytes 12 and 16: neither is the player in the first pair, both are
        // in the second.
        items().reset();
        rec.windows.calls.clear();
        ItemLogLines log;
        Bytes r = replyHead(PeerReply::TRADE_REQUEST_SIZE, OWN_ID, 1, 3);
        put32(r, 12, first);
        put32(r, 16, second);
        beginRequest();
        deliver(4, 23, r);
        EXPECT_FALSE(items().tradeRunning()) << first << " " << second;
        EXPECT_FALSE(rec.windows.has("trade open")) << first << " " << second;
        EXPECT_EQ(log.lines.size(), 1u) << first << " " << second;
        EXPECT_FALSE(pending()) << first << " " << second;
    }
}

TEST_F(ItemPacketTest, ADestroyEmptiesTheSlotAndLeavesTheHeldCopy) {
    // The 3 herbs lie in slot 4 and are also on the mouse. The held item is a copy, so the destroy
    // reply for slot 4 empties the bag and leaves the copy as it was.
    putInBag(4, HERB, 3, 0, 0);
    const uint8_t word[4] = {};
    items().holdBagItem(word, HERB, 3, 4, false);
    beginRequest();
    deliver(4, 21, replyHead(PeerReply::DESTROY_SIZE, OWN_ID, 1, 1, 4));
    EXPECT_EQ(data().bag.bag[4].itemId, 0);
    EXPECT_EQ(items().heldItem().itemId, HERB);
    EXPECT_FALSE(pending());
}

TEST_F(ItemPacketTest, UsingAPotionShowsItsEffectOnlyForTheOwnPlayer) {
    Bytes potion = itemRecord(4300);
    put8(potion, 804, 1);
    put16(potion, 784, 1001);
    put32(potion, 880, 40);
    tables.add(potion);
    tables.load();
    // 3 potions in slot 2, the slot both use replies name.
    putInBag(2, 4300, 3, 0, 0);
    Bytes r = replyHead(PeerReply::USE_SIZE, OTHER_ID, 1, 1, 2);
    beginRequest();
    deliver(4, 13, r);
    EXPECT_EQ(data().bag.bag[2].count, 3) << "another player's use";
    // Only the actor id at byte 4 changes; everything else in the frame stays the same. The stack
    // goes from 3 to 2, and the single effect and sound recorded show that the other player's use
    // played nothing.
    put32(r, 4, OWN_ID);
    deliver(4, 13, r);
    EXPECT_EQ(data().bag.bag[2].count, 2);
    EXPECT_EQ(rec.entry.calls, (std::vector<std::string>{"effect 350000022", "sound 800000004 4"}));
    EXPECT_FALSE(pending());
}

TEST_F(ItemPacketTest, AnotherPlayersPartMovedIntoTheBagLeavesItsActor) {
    Actor* other = rec.ground.add(OTHER_ID, Actor::TYPE_PLAYER, "friend");
    // The part is emptied in the other actor's record, since the reply names that player, and not
    // in the own player's data. It still frees the request.
    other->info().setSlotItem(4, SWORD);
    Bytes r = replyHead(PeerReply::MOVE_SIZE, OTHER_ID, 1, 0, 4);
    beginRequest();
    deliver(4, 16, r);
    EXPECT_EQ(other->info().slotItem(4), 0);
    EXPECT_FALSE(pending());

    // The own equip reply wears the item and rebuilds the own actor's parts.
    putInBag(3, SWORD, 1, 0, 0);
    Bytes e = replyHead(PeerReply::EQUIP_SIZE, OWN_ID, 1, 1, 3);
    // Byte 12 is the part the item goes to: the sword moves from bag slot 3 to part 7, and the bag
    // slot has to be empty afterwards or the sword would exist twice.
    e[12] = 7;
    beginRequest();
    deliver(4, 12, e);
    EXPECT_EQ(data().info.slotItem(7), SWORD);
    EXPECT_EQ(data().bag.bag[3].itemId, 0);
    EXPECT_FALSE(pending());
}

TEST_F(ItemPacketTest, TheGatherCounterIdlesAtFourAndStartsAgain) {
    Bytes r = replyHead(PeerReply::GATHER_SIZE, OWN_ID, 0);
    // Starts from the 0 set in SetUp. Each failed attempt counts up to 4; the next one sets the
    // counter to 0 and the one after it counts again.
    const uint32_t expected[] = {1, 2, 3, 4, 0, 1};
    for (uint32_t after : expected) {
        beginRequest();
        deliver(4, 39, r);
        EXPECT_EQ(data().gatheringCounter, after);
        EXPECT_FALSE(pending());
    }
    EXPECT_EQ(rec.chat.lines.back(), cp949("채집을 시도하였으나 채집물을 얻지 못하였습니다."));
    // Reason 1 is told by notice 853, while reason 0 wrote the chat line checked above.
    r[9] = 1;
    deliver(4, 39, r);
    EXPECT_EQ(notices.codes, std::vector<int>{853});
}

TEST_F(ItemPacketTest, TheStallTitleEndsAtItsNulOrAtTheFramesEnd) {
    // The first title is built with an explicit length of 16, which keeps the zero byte and the
    // "junk" behind it; 17 more zeros fill it to 33 bytes. 33 characters without a zero are all
    // kept, 40 are cut to 33, and a frame that ends after "sho" gives just these three.
    const struct {
        std::string frameTitle;  // the bytes behind byte 11, as far as the frame goes
        std::string sign;
    } cases[] = {
        {std::string("cheap herbs\0junk", 16) + std::string(17, '\0'), "cheap herbs"},
        {std::string(33, 'x'), std::string(33, 'x')},
        {std::string(40, 'y'), std::string(33, 'y')},
        {"sho", "sho"},
    };
    for (const auto& c : cases) {
        Bytes r = replyHead(PeerReply::STALL_TITLE, OWN_ID, 1, 1);
        r.insert(r.end(), c.frameTitle.begin(), c.frameTitle.end());
        deliver(4, 55, r);
        EXPECT_EQ(own->stallSign, c.sign);
    }
}

// A stall trade of an entry that holds nothing (no stall visited, none of the player's own) sells and
// buys nothing: it no longer sets the money it names, for the buyer or the seller.
TEST_F(ItemPacketTest, AStallTradeOfAnEmptyEntryLeavesTheMoney) {
    ItemLogLines log;
    // The frames all name entry 3. In the last row the own stall exists but its herbs are in entry
    // 4, so a trade that took the wrong entry, or any entry, would show in the counts.
    const struct {
        const char* what;
        int32_t actor;  // the own id: the player sold
        int32_t money;
        bool ownStall;  // herbs in entry 4 of the own stall, sold from bag slot 0
    } cases[] = {
        {"a purchase with no stall visited", OTHER_ID, std::numeric_limits<int32_t>::max(), false},
        {"a sale with no stall of the player's own", OWN_ID, 5, false},
        {"a sale of the own stall's empty entry 3", OWN_ID, 5, true},
    };
    for (const auto& c : cases) {
        putInBag(0, HERB, 5, 0, 0);
        data().bag.money = 70;
        windows.stallItems[4] = c.ownStall ? StallEntry{{{0, 0}, 0, 0, HERB, 5}, 0, {}, 10} : StallEntry{};
        // The log lives across the rows, so it is emptied for the one line each row expects.
        log.lines.clear();
        Bytes r = replyHead(PeerReply::STALL_TRADE_SIZE, c.actor, 1, 0, 3);
        r[12] = 1, r[13] = 0, r[14] = 2;
        put16(r, 16, 2);
        put32(r, 20, c.money);
        beginRequest();
        deliver(4, 58, r);
        EXPECT_EQ(data().bag.money, 70) << c.what;
        EXPECT_EQ(data().bag.bag[0].count, 5) << c.what;
        // Slot 0 is taken by the herbs, so slot 1 is checked for goods the refused trade might
        // have brought in.
        EXPECT_EQ(data().bag.bag[1].itemId, 0) << c.what;
        EXPECT_EQ(windows.stallItems[4].slot.count, c.ownStall ? 5 : 0) << c.what;
        EXPECT_EQ(log.lines.size(), 1u) << c.what;
        EXPECT_FALSE(pending()) << c.what;
    }
}

// The lines of dropped replies reach the error log through the network handler's dispatch, naming the
// packet's kind and the reason, at most one a second for each kind, the next one counting the lines
// left out since the last; a line logged outside a packet does not go there.
TEST_F(ItemPacketTest, DroppedRepliesLeaveTheirLinesInTheErrorLog) {
    const std::string path = ::testing::TempDir() + "replydrops_error.log";
    // Empties a file an earlier run may have left, as the whole content is compared below.
    std::ofstream(path, std::ios::trunc).close();
    Tovask::setErrorLogPath(path);
    Tovask::resetErrorLogWraps();
    // A fixed time makes the stamp predictable: tm_year counts from 1900 and tm_mon from 0, so 126
    // and 11 give December 2026. The minute is written without a leading zero, hence "12:5".
    Tovask::setErrorLogClock([] {
        std::tm t{};
        t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 17, t.tm_hour = 12, t.tm_min = 5;
        return t;
    });
    uint64_t now = 50000;
    {
        // The drop log reads its time from `now`, which the test moves by hand, so no real waiting
        // is needed. The block ends its life before the file is read.
        ReplyDropLog drops([&now] { return now; }, ReplyDropLog::Flushing::CALLS_ONLY);
        auto emptyStallTrade = [] {
            Bytes r = replyHead(PeerReply::STALL_TRADE_SIZE, OTHER_ID, 1, 0, 3);
            put16(r, 16, 2);
            put32(r, 20, std::numeric_limits<int32_t>::max());
            return r;
        };
        // Goes through the network handler and not through deliver(), because the packet's group
        // and type in the log lines come from its dispatch.
        auto dispatch = [](uint16_t group, uint16_t type, const Bytes& payload) {
            Vantrel::Packet packet;
            packet.setGroup(group);
            packet.setType(type);
            packet.append(payload.data(), static_cast<uint32_t>(payload.size()));
            NetHandler::instance().dispatch(packet);
        };
        // Written at 50000; the two at 50400 are left out. At 51000, exactly 1000 later, the next
        // line is written and counts 2. The one at 51100 is left out again, and at 52100 the line
        // counts 1, not 3, as the count starts over with each written line.
        dispatch(4, 58, emptyStallTrade());
        now += 400;
        dispatch(4, 58, emptyStallTrade());  // left out: the same kind within the second
        dispatch(4, 58, emptyStallTrade());
        dispatch(4, 45, replyHead(PeerReply::STORAGE_SIZE, OWN_ID, 1, 0, 7));  // another kind: written
        // Logged outside a dispatch, so it must not appear in the file; the comparison of all
        // lines below would show it.
        Tovask::logWrite("net", Tovask::LOG_WARNING, "outside any packet", -1);
        now += 600;
        dispatch(4, 58, emptyStallTrade());
        // A second round counts its own lines only.
        now += 100;
        dispatch(4, 58, emptyStallTrade());
        now += 1000;
        dispatch(4, 58, emptyStallTrade());
    }
    // The path and the clock belong to the whole process, so they are put back for the tests that
    // run after this one.
    Tovask::setErrorLogPath("error.log");
    Tovask::setErrorLogClock(nullptr);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string stamp = "2026-12-17 12:5\t";
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            stamp + "server packet 4/58 (items): reply of a stall trade from the empty entry 3: dropped",
            stamp + "server packet 4/45 (items): reply withdrawing from an empty storage slot: dropped",
            stamp + "server packet 4/58 (items): reply of a stall trade from the empty entry 3: "
                    "dropped [2 more line(s) of this kind left out]",
            stamp + "server packet 4/58 (items): reply of a stall trade from the empty entry 3: "
                    "dropped [1 more line(s) of this kind left out]",
        }));
    EXPECT_EQ(data().bag.money, 0);
    std::remove(path.c_str());
}

// Every frame one byte short of its record: nothing changes, each group-4 reply frees the request.
TEST_F(ItemPacketTest, ShortFramesChangeNothingAndEndThePendingRequest) {
    putInBag(0, HERB, 5, 0, 0);
    data().bag.money = 70;
    // The full record size of each packet kind. They are written as numbers, so a changed
    // PeerReply size does not move these frames along with it.
    const struct {
        uint16_t group, type;
        size_t size;
    } frames[] = {{4, 12, 16}, {4, 13, 12}, {4, 14, 20}, {4, 15, 32}, {4, 16, 20}, {4, 17, 16},   {4, 19, 32},
                  {4, 20, 20}, {4, 21, 12}, {4, 23, 20}, {4, 24, 36}, {4, 25, 24}, {4, 39, 28},   {4, 40, 24},
                  {4, 44, 16}, {4, 45, 16}, {4, 46, 16}, {4, 50, 20}, {4, 55, 11}, {4, 56, 1040}, {4, 57, 24},
                  {4, 58, 28}, {5, 14, 48}, {5, 15, 12}, {5, 57, 24}};
    for (const auto& f : frames) {
        // One byte short, but with the own id and a success result, so only the length can be the
        // reason to refuse it.
        Bytes r = replyHead(f.size - 1, OWN_ID, 1, 1, 0);
        beginRequest();
        deliver(f.group, f.type, r);
        EXPECT_EQ(data().bag.bag[0].count, 5) << f.group << "/" << f.type;
        EXPECT_EQ(data().bag.money, 70) << f.group << "/" << f.type;
        // Group 4 holds the answers to the player's requests, so even a short one ends the
        // waiting. A group 5 frame answers nothing and has to leave the request pending.
        EXPECT_EQ(pending(), f.group == 5) << f.group << "/" << f.type;
        // Clears what a group 5 frame left pending, so that each round starts from the same state.
        MessageNotifier::instance().setPending(false);
    }
    // Covers both drop frames, 4/14 and 5/14, which would otherwise have put an item on the
    // ground.
    EXPECT_TRUE(rec.ground.drops.empty());
}

}  // namespace itempackettest
