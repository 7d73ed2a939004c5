// The trade, stall and storage replies on a player of their own: the offer lists, the stall entries,
// the bag, storage and money after each, and the lines the stall chat gets.
#include "platform/pcodepage.h"
#include "replyfixture.h"

using namespace itemtest;
using namespace replytest;

namespace tradereplytest {

constexpr int32_t HERB = 3100, ROBE = 3200;
constexpr int32_t OWN_ID = 77, PARTNER_ID = 88;

// Adds two items and two named actors to the own-player fixture. Offers and stall entries are read
// from `windows`, the services' fake, and the lines and window calls from `rec.windows`.
class TradeReplyTest : public OwnPlayerReplyTest {
protected:
    void SetUp() override {
        OwnPlayerReplyTest::SetUp();
        Bytes herb = itemRecord(HERB);
        put8(herb, 804, 1);
        // The stall lines begin with the item's name, so the records need one.
        std::memcpy(herb.data(), "herb", 4);
        Bytes robe = itemRecord(ROBE);
        std::memcpy(robe.data(), "robe", 4);
        put8(robe, 808, 2);
        tables.add(herb);
        tables.add(robe);
        tables.load();
        // The replies carry ids only; these actors are what turns 77 and 88 into the names the
        // trade window shows.
        rec.ground.add(OWN_ID, Actor::TYPE_PLAYER, "me");
        rec.ground.add(PARTNER_ID, Actor::TYPE_PLAYER, "partner");
        std::memcpy(player.info.data(), "me", 2);
    }
    // Both return references into the live lists, so a test can prepare a slot by assigning to it.
    ItemSlot& bag(int slot) { return player.bag.bag[slot]; }
    StallEntry& stall(int entry) { return windows.stallItems[entry]; }
    // The start reply (kind 3) with the partner: offers and states count only in a trade.
    void startTrade() {
        // The rules keep this record, and the partner's id in it tells whose offers and states
        // follow. No request is begun for it.
        Bytes r = replyHead(PeerReply::TRADE_REQUEST_SIZE, OWN_ID, 1, 3);
        put32(r, 12, OWN_ID);
        put32(r, 16, PARTNER_ID);
        items.onPcTradeRequestReply(r.data());
    }
};

// The two ids may come in either order, and the partner is the one that is not the player. With 88
// at 12 and 77 at 16, byte 16 equals the 77 of byte 4, so byte 12 names the partner; with the ids
// swapped, byte 16 does.
TEST_F(TradeReplyTest, TheTradeOpensWithThePartnerTheIdsName) {
    const struct {
        int32_t self, first, second;
        const char* partner;
    } cases[] = {
        {OWN_ID, PARTNER_ID, OWN_ID, "partner"},  // bytes 16 and 4 match: byte 12's actor
        {OWN_ID, OWN_ID, PARTNER_ID, "partner"},
    };
    for (const auto& c : cases) {
        // `has` searches everything logged so far; without this the second round would pass on the
        // lines of the first.
        rec.windows.calls.clear();
        Bytes r = replyHead(PeerReply::TRADE_REQUEST_SIZE, c.self, 1, 3);
        put32(r, 12, c.first);
        put32(r, 16, c.second);
        beginRequest();
        items.onPcTradeRequestReply(r.data());
        EXPECT_TRUE(rec.windows.has(std::string("names ") + c.partner + "|me"));
        EXPECT_TRUE(rec.windows.has("trade open"));
        // The record is kept as it arrived, with the ids in the order sent.
        EXPECT_EQ(RecordBytes::i32(items.tradeRequest(), 12), c.first);
        EXPECT_FALSE(pending());
    }
    // A request addressed to the player shows the requester's name.
    Bytes r = replyHead(PeerReply::TRADE_REQUEST_SIZE, OWN_ID, 1, 2);
    // The player stands at 12 and the requester at 16, so the text starts with the name of actor
    // 88. The rest is converted because the windows receive CP949 bytes.
    put32(r, 12, OWN_ID);
    put32(r, 16, PARTNER_ID);
    items.onPcTradeRequestReply(r.data());
    EXPECT_TRUE(rec.windows.has("request partner" + cp949(" 님이 거래 요청을 하셨습니다")));
    // Withdrawn by the other side: notice 701, selection and record cleared.
    r[10] = 0;
    items.onPcTradeRequestReply(r.data());
    // The whole list is compared, so the three replies before this one may not have raised a
    // notice either.
    EXPECT_EQ(notices.codes, std::vector<int>{701});
    EXPECT_EQ(notices.durations, std::vector<uint32_t>{2000});
    EXPECT_TRUE(rec.windows.has("selected 0"));
    EXPECT_EQ(RecordBytes::i32(items.tradeRequest(), 16), 0);
}

TEST_F(TradeReplyTest, OffersFillBothSidesAndTheCompletionTakesTheOwnOffersFromTheBag) {
    putInBag(4, HERB, 5, 0, 4);
    putInBag(5, ROBE, 1, 1, 0);
    startTrade();
    // The entry is written twice, as the source in byte 11 and again in byte 13. A request is
    // begun before each offer, the partner's included, and each reply has to close it.
    auto offer = [&](int32_t actor, int8_t kind, uint8_t entry, uint8_t bagSlot, int32_t item,
                     int32_t count) {
        Bytes r = replyHead(PeerReply::TRADE_PUT_SIZE, actor, 1, static_cast<uint8_t>(kind), entry);
        r[12] = bagSlot;
        r[13] = entry;
        putSlot(r, 16, 0, 0, item, count);
        put32(r, 28, 250);
        beginRequest();
        items.onPcTradePutReply(r.data());
        EXPECT_FALSE(pending());
    };
    offer(OWN_ID, 1, 0, 4, HERB, 3);
    offer(OWN_ID, 1, 1, 5, ROBE, 1);
    offer(PARTNER_ID, 1, 0, 0, HERB, 2);
    // Kind -1 travels as byte 255 and must leave the entry alone, although its item id is 0: the
    // herbs offered just before are still expected below.
    offer(PARTNER_ID, -1, 0, 0, 0, 0);
    EXPECT_EQ(windows.offers[0][0].slot.count, 3);
    EXPECT_EQ(windows.offers[0][1].bagSlot, 5);
    EXPECT_EQ(windows.offers[1][0].slot.itemId, HERB);
    // A cell holds the entry number plus one, so that 0 can mean empty: entry 0 shows as 1.
    EXPECT_EQ(items.pcTradePartnerCell(0, 0), 1);
    offer(PARTNER_ID, 4, 0, 0, 0, 0);
    EXPECT_EQ(windows.offers[1][0].slot.itemId, 0) << "a partner entry taken back leaves list and grid";
    EXPECT_EQ(items.pcTradePartnerCell(0, 0), 0);

    // The 4 is the result in byte 8, not the kind, which stays 0 here.
    Bytes done = replyHead(PeerReply::TRADE_STATE_SIZE, OWN_ID, 4);
    put32(done, 12, 1234);
    items.onPcTradeStateReply(done.data());
    // The offers name the bag slots they came from: slot 4 held 5 and gave 3, slot 5 held a single
    // robe and is emptied. The partner's herbs were taken back before, so nothing comes in.
    EXPECT_EQ(bag(4).count, 2) << "3 of 5 herbs left";
    EXPECT_EQ(bag(5).itemId, 0) << "the robe left whole";
    EXPECT_EQ(player.bag.money, 1234);
    EXPECT_EQ(windows.offers[0][0].slot.itemId, 0) << "the trade ended";
    EXPECT_TRUE(rec.windows.has("trade closed"));
}

TEST_F(TradeReplyTest, ThePartnersAcceptanceDropsAnItemHeldFromAnotherWindow) {
    // An item held from the shop is dropped with notice 720; one held from the own bag stays on
    // the mouse without a notice.
    const struct {
        bool fromShop;
        std::vector<int> notices;
        bool heldAfter;
    } cases[] = {{true, {720}, false}, {false, {}, true}};
    for (const auto& c : cases) {
        // The second case expects an empty list, so the 720 of the first has to go.
        notices.codes.clear();
        startTrade();
        const uint8_t word[4] = {};
        if (c.fromShop) {
            items.holdShopItem(word, HERB, 1, 0, true);
        } else {
            items.holdBagItem(word, HERB, 1, 0, true);
        }
        Bytes r = replyHead(PeerReply::TRADE_STATE_SIZE, OWN_ID, 1);
        put32(r, 16, PARTNER_ID);
        items.onPcTradeStateReply(r.data());
        EXPECT_EQ(notices.codes, c.notices);
        EXPECT_EQ(items.isHoldingItem(), c.heldAfter);
        EXPECT_TRUE(rec.windows.has("accepted 1 1"));
        // The bag case ends with the herb still held.
        items.clearHeldBagItem();
    }
}

TEST_F(TradeReplyTest, SellingFromTheOwnStallTakesFromEntryAndBagSlot) {
    // Each herb costs 10 and the stack is 5: selling 3 leaves 2 and reads 30, selling 5 leaves 0
    // and reads 50, with the item id cleared in both places.
    const struct {
        int16_t sold;
        int32_t left;
        const char* line;
    } cases[] = {
        {3, 2, "herb 이(가) 동:30 에 3 개 팔렸습니다"},
        {5, 0, "herb 이(가) 동:50 에 5 개 팔렸습니다"},
    };
    for (const auto& c : cases) {
        rec.windows.stallChat.clear();
        putInBag(6, HERB, 5, 2, 2);
        // The 6 ties the entry to the bag slot filled above, and the last value is the price of
        // one piece. Both are set anew each round, as the first sale changes them.
        stall(9) = StallEntry{{{0, 0}, 0, 0, HERB, 5}, 6, {}, 10};
        // The player's own id in byte 4 makes this a sale from the own stall; the buying test
        // sends the partner's. The 9 is the stall entry.
        Bytes r = replyHead(PeerReply::STALL_TRADE_SIZE, OWN_ID, 1, 0, 9);
        put16(r, 16, c.sold);
        put32(r, 20, 777);
        beginRequest();
        items.onStallTradeReply(r.data());
        EXPECT_EQ(stall(9).slot.count, c.left);
        EXPECT_EQ(stall(9).slot.itemId, c.left ? HERB : 0);
        EXPECT_EQ(bag(6).count, c.left);
        EXPECT_EQ(bag(6).itemId, c.left ? HERB : 0);
        // The same 777 is expected after both rounds, so the reply's money replaces the old amount
        // and is not added to it.
        EXPECT_EQ(player.bag.money, 777);
        EXPECT_EQ(rec.windows.stallChat, std::vector<std::string>{cp949(c.line)});
        EXPECT_FALSE(pending());
    }
}

TEST_F(TradeReplyTest, BuyingFromAStallMergesOrPlacesWithTheirTwoLines) {
    // The two lines differ by a single space before the last word, present when the herbs join a
    // stack and absent when they take a free place. The amounts are 4 + 2 = 6 and 0 + 2 = 2, for 2
    // x 10 = 20.
    const struct {
        int32_t stack;  // at the target place, 0 none
        int32_t after;
        const char* line;
    } cases[] = {
        {4, 6, "herb 을(를) 동:20 에 2 개 구입 하셨습니다"},
        {0, 2, "herb 을(를) 동:20 에 2 개 구입하셨습니다"},
    };
    for (const auto& c : cases) {
        rec.windows.stallChat.clear();
        // The first round leaves 6 herbs in slot 3, and the second needs that place free.
        player.bag = PlayerBagBlock{};
        if (c.stack) putInBag(3, HERB, c.stack, 1, 1);
        // The slots were written directly, so the trial grid has to be brought up to date before
        // the reply uses the bag.
        items.buildTrialBagGrid();
        stall(2) = StallEntry{{{0, 0}, 0, 0, HERB, 5}, 0, {}, 10};
        Bytes r = replyHead(PeerReply::STALL_TRADE_SIZE, PARTNER_ID, 1, 0, 2);
        // Bag slot 3 at row 1, column 1, where the first case has its stack.
        r[12] = 3, r[13] = 1, r[14] = 1;
        put16(r, 16, 2);
        items.onStallTradeReply(r.data());
        EXPECT_EQ(bag(3).count, c.after);
        EXPECT_EQ(stall(2).slot.count, 3);
        EXPECT_EQ(rec.windows.stallChat, std::vector<std::string>{cp949(c.line)});
    }
}

TEST_F(TradeReplyTest, RegisteringWritesThePriceInPiecesAndWithdrawingClearsTheEntry) {
    putInBag(8, ROBE, 1, 0, 0);
    Bytes r = replyHead(PeerReply::STALL_REGISTER_SIZE, OWN_ID, 1, 1, 12);
    // Bag slot 8 goes to row 4, column 5 of the stall. The robe lies at 0, 0 in the bag, so the
    // row checked below can only come from the reply.
    r[12] = 8, r[13] = 4, r[14] = 5;
    put16(r, 16, 1);
    // Written as 2 x 1,000,000 and 500 x 1,000 in the line below; the remainder of 0 gets no
    // piece.
    put32(r, 20, 2'500'000);
    beginRequest();
    items.onStallRegisterReply(r.data());
    EXPECT_EQ(stall(12).slot.itemId, ROBE);
    EXPECT_EQ(stall(12).sellerBagSlot, 8);
    EXPECT_EQ(stall(12).slot.row, 4);
    EXPECT_EQ(stall(12).price, 2'500'000);
    // Entry 12 plus one.
    EXPECT_EQ(items.stallCell(4, 5), 13);
    // Kind 0 withdraws the entry; the other bytes stay as they were for the registration.
    r[10] = 0;
    items.onStallRegisterReply(r.data());
    EXPECT_EQ(stall(12).slot.itemId, 0);
    EXPECT_EQ(items.stallCell(4, 5), 0);
    // The missing space before the price is part of the expected text, which is compared byte for
    // byte.
    EXPECT_EQ(rec.windows.stallChat,
              (std::vector<std::string>{cp949("robe 이(가)금:2 은:500 에 등록 되었습니다"),
                                        cp949("robe 이(가) 거래 항목에서 삭제되었습니다")}));
    EXPECT_EQ(rec.windows.stallColours, (std::vector<uint32_t>{0xFF00FF00u, 0xFF666600u}));
    EXPECT_FALSE(pending());
}

TEST_F(TradeReplyTest, AStallItemChangeCountsOnlyWhileVisiting) {
    // Entry 5 at row 2, column 3. This record has no bag slot, so the place starts at 12 and the
    // count stands at 14.
    Bytes r = replyHead(PeerReply::STALL_ITEM_SIZE, PARTNER_ID, 1, 1, 5);
    r[12] = 2, r[13] = 3;
    put16(r, 14, 4);
    put32(r, 16, HERB);
    put32(r, 20, 90);
    // The same bytes are sent twice, first with `visiting` false, so that flag alone decides
    // whether the entry is filled.
    items.onStallItemReply(r.data());
    EXPECT_EQ(stall(5).slot.itemId, 0);
    rec.windows.visiting = true;
    items.onStallItemReply(r.data());
    EXPECT_EQ(stall(5).slot.itemId, HERB);
    EXPECT_EQ(stall(5).slot.count, 4);
    EXPECT_EQ(stall(5).price, 90);
    r[10] = 0;
    const uint8_t word[4] = {};
    // The herb is held from entry 5, the one being removed, so the removal has to take it off the
    // mouse and give notice 727.
    items.holdStallItem(word, HERB, 1, 5, true);
    items.onStallItemReply(r.data());
    EXPECT_EQ(stall(5).slot.itemId, 0);
    EXPECT_FALSE(items.isHoldingItem());
    EXPECT_EQ(notices.codes, std::vector<int>{727});
}

// The steps build on one another: the 19 herbs the deposit makes are the ones withdrawn at the
// end.
TEST_F(TradeReplyTest, StorageRoundTrip) {
    putInBag(2, HERB, 4, 0, 2);
    player.store.storage[0] = ItemSlot{{0, 0}, 0, 0, HERB, 15};
    player.store.storage[1] = ItemSlot{{0, 0}, 3, 3, ROBE, 1};
    // The slots above were written directly; the storage cells checked later depend on this grid.
    items.buildStorageGrid();

    // A deposit onto a stack with room merges.
    Bytes d = replyHead(PeerReply::STORAGE_SIZE, OWN_ID, 1, 1, 2);
    // Bag slot 2 onto storage slot 0: 15 + 4 = 19, and the bag slot is emptied.
    d[12] = 0;
    beginRequest();
    items.onStorageDepositReply(d.data());
    EXPECT_EQ(player.store.storage[0].count, 19);
    EXPECT_EQ(bag(2).itemId, 0);
    EXPECT_FALSE(pending());

    // A move of a slot onto its own place changes only that place; the robe picked in the storage
    // leaves the mouse.
    const uint8_t word[4] = {0, 0, 3, 3};
    // The four bytes are laid out like the start of a slot, with the row and column last: 3, 3 is
    // where the robe lies.
    items.holdStorageItem(word, ROBE, 1, 1, true);
    Bytes m = replyHead(PeerReply::STORAGE_SIZE, OWN_ID, 1, 0, 1);
    // Source and target are both slot 1. Copying to the target and then clearing the source would
    // lose the robe, which is why id and count are checked as well as the place.
    m[12] = 1, m[13] = 5, m[14] = 4;
    items.onStorageMoveReply(m.data());
    EXPECT_EQ(player.store.storage[1].row, 5);
    EXPECT_EQ(player.store.storage[1].column, 4);
    EXPECT_EQ(player.store.storage[1].itemId, ROBE);
    EXPECT_EQ(player.store.storage[1].count, 1);
    // Slot 1 shows as 2 in its new cell, and the old cell has to be freed.
    EXPECT_EQ(items.storageCell(5, 4), 2);
    EXPECT_EQ(items.storageCell(3, 3), 0);
    EXPECT_FALSE(items.isHoldingItem()) << "the moved robe stayed on the mouse";

    // Withdrawn to a free bag place: the herbs picked in the storage leave the mouse.
    const uint8_t herbWord[4] = {0, 0, 0, 0};
    items.holdStorageItem(herbWord, HERB, 19, 0, true);
    Bytes w = replyHead(PeerReply::STORAGE_SIZE, OWN_ID, 1, 0, 0);
    // To bag slot 10 at row 6, column 7.
    w[12] = 10, w[13] = 6, w[14] = 7;
    items.onStorageWithdrawReply(w.data());
    EXPECT_FALSE(items.isHoldingItem()) << "the withdrawn herbs stayed on the mouse";
    EXPECT_FALSE(items.liftedFromStorage());
    EXPECT_EQ(bag(10).itemId, HERB);
    EXPECT_EQ(bag(10).count, 19);
    EXPECT_EQ(bag(10).row, 6);
    EXPECT_EQ(player.store.storage[0].itemId, 0);
    // The bag grid has 8 cells to a row, so this is cell 55, and slot 10 shows as 11.
    EXPECT_EQ(items.bagCell(6 * 8 + 7), 11);
    EXPECT_EQ(items.storageCell(0, 0), 0);
}

}  // namespace tradereplytest
