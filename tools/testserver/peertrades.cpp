// The peer's trades and stalls between two players. A trade runs from the asked player's acceptance
// (4/23 kind 3 to both) through the offers (each 4/24 to both, naming the one who offered) to both
// acceptances (4/25 state 1 to both, then state 4 to each with its own money and what it receives),
// or to a cancel (state 0 to both). A stall is opened, retitled and closed by its seller (4/55, and
// 5/55 to those in view); a visitor reads it (4/56) and buys from it (4/58 to buyer and seller, both
// naming the seller; 5/57 to the other visitors); each registration or withdrawal reaches the
// visitors as 5/57.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "tools/testserver/peerbytes.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peerreplies.h"

namespace TestServer {

namespace {

// The title of an open-stall request: bytes 1 to 30, up to the first NUL.
std::string stallRequestTitle(const Bytes& p) {
    std::string title;
    for (size_t i = 1; i < p.size() && i <= 30 && p[i] != 0; ++i) title.push_back(static_cast<char>(p[i]));
    return title;
}

}  // namespace

PeerItems* PeerItems::other(int32_t actorId) {
    if (actorId == actorId_) return nullptr;
    if (partner_ != nullptr && partner_->actorId_ == actorId) return partner_;
    return directory_ != nullptr ? directory_->itemsOf(actorId) : nullptr;
}

void PeerItems::setTradePartner(PeerItems* partner, int32_t partnerId) {
    partner_ = partner;
    if (partner_ == nullptr) return;
    partner_->actorId_ = partnerId;
    partner_->autoPartner_ = true;
}

PeerSlot PeerItems::stallEntry(int entry) const {
    return entry >= 0 && entry < STALL_ENTRIES ? stall_[static_cast<size_t>(entry)].slot : PeerSlot{};
}

std::vector<Bytes> PeerItems::toBoth(const PeerItems& partner, uint16_t type, const Bytes& reply,
                                     bool renamed) {
    Bytes theirs = reply;
    if (renamed) peerPutI32(theirs, PeerReply::ID, partner.actorId_);
    news_.toPlayers.push_back({partner.actorId_, frameBytes(4, type, theirs)});
    return {frameBytes(4, type, reply)};
}

std::vector<Bytes> PeerItems::answerTrade(uint16_t type, const Bytes& p) {
    if (type == 23) return answerTradeRequest(p);
    if (type == 25) return answerTradeConfirm(p);
    // 2/24: an item of a bag slot or money into the running trade; any acceptance so far is withdrawn.
    PeerItems* partner = tradeWith_ != 0 ? other(tradeWith_) : nullptr;
    if (partner == nullptr) return {frameBytes(4, 24, reply(PeerReply::TRADE_PUT_SIZE, 0))};
    Bytes r = reply(PeerReply::TRADE_PUT_SIZE, 1);
    if (p[0] == 255) {
        moneyOffer_ = peerGetI32(p, 8);
        r[PeerReply::KIND] = 0xFF;
        peerPutI32(r, PeerReply::TRADE_PUT_MONEY, moneyOffer_);
    } else {
        const PeerSlot& s = bag_[p[1]];
        const int32_t count = peerGetI32(p, 4);
        offers_.push_back({p[1], s.itemId, count});
        r[PeerReply::KIND] = 1, r[PeerReply::SOURCE] = p[14], r[PeerReply::TRADE_PUT_BAG_SLOT] = p[1],
        r[PeerReply::TRADE_PUT_ROW] = p[12], r[PeerReply::TRADE_PUT_COLUMN] = p[13];
        putPeerSlot(r, PeerReply::TRADE_PUT_RECORD, PeerSlot{p[12], p[13], s.itemId, count});
    }
    std::vector<Bytes> frames = toBoth(*partner, 24, r, false);
    if (accepted_ || partner->accepted_) {
        accepted_ = partner->accepted_ = false;
        Bytes cleared = reply(PeerReply::TRADE_STATE_SIZE, 2);
        for (Bytes& f : toBoth(*partner, 25, cleared, true)) frames.push_back(std::move(f));
    }
    return frames;
}

std::vector<Bytes> PeerItems::startTrade(PeerItems& partner, int32_t asked, int32_t asker) {
    for (PeerItems* side : {this, &partner}) {
        side->asking_ = 0;
        side->tradeWith_ = side == this ? partner.actorId_ : actorId_;
        side->offers_.clear();
        side->moneyOffer_ = 0;
        side->accepted_ = false;
        side->tradeEndSent_ = false;
    }
    Bytes r = reply(PeerReply::TRADE_REQUEST_SIZE, 1);
    r[PeerReply::KIND] = 3;
    peerPutI32(r, PeerReply::TRADE_FIRST, asked);
    peerPutI32(r, PeerReply::TRADE_SECOND, asker);
    return toBoth(partner, 23, r, true);
}

void PeerItems::endTrade() {
    tradeEndSent_ = tradeWith_ != 0;
    tradeWith_ = 0;
    asking_ = 0;
    offers_.clear();
    moneyOffer_ = 0;
    accepted_ = false;
}

std::vector<Bytes> PeerItems::answerTradeRequest(const Bytes& p) {
    // Kind 2 asks the player of the id, 1 takes its request, 0 refuses it or withdraws the own one.
    const uint8_t kind = p[0];
    const int32_t otherId = peerGetI32(p, 4);
    PeerItems* o = other(otherId);
    Bytes refused = reply(PeerReply::TRADE_REQUEST_SIZE, 0);
    auto kindReply = [&](uint8_t k) {
        Bytes r = reply(PeerReply::TRADE_REQUEST_SIZE, 1);
        r[PeerReply::KIND] = k;
        peerPutI32(r, PeerReply::TRADE_FIRST, otherId);
        peerPutI32(r, PeerReply::TRADE_SECOND, actorId_);
        return r;
    };
    if (o == nullptr) {
        refused[PeerReply::REASON] = 1;
        return {frameBytes(4, 23, refused)};
    }
    if (kind == 2) {
        if (tradeWith_ != 0 || o->tradeWith_ != 0 || stallOpen_ || o->stallOpen_) {
            refused[PeerReply::REASON] = 2;
            return {frameBytes(4, 23, refused)};
        }
        asking_ = otherId;
        std::vector<Bytes> frames = toBoth(*o, 23, kindReply(2), true);
        // The partner the peer plays takes it at once.
        if (o->autoPartner_) {
            for (Bytes& f : startTrade(*o, otherId, actorId_)) frames.push_back(std::move(f));
        }
        return frames;
    }
    if (kind == 1) {
        if (o->asking_ != actorId_ || tradeWith_ != 0) return {frameBytes(4, 23, refused)};
        return startTrade(*o, actorId_, otherId);
    }
    if (kind != 0) return {frameBytes(4, 23, refused)};
    if (asking_ == otherId) {
        // The asker's withdrawal (its request got no answer in time) calls the trade off for both:
        // the asked player's question closes, and the asker's own copy names the other side, so that
        // it too reads the trade as called off rather than as its own refusal.
        asking_ = 0;
        toBoth(*o, 23, kindReply(0), true);
        Bytes own = kindReply(0);
        peerPutI32(own, PeerReply::TRADE_SECOND, otherId);
        return {frameBytes(4, 23, own)};
    }
    if (o->asking_ == actorId_) {
        o->asking_ = 0;
    } else {
        return {frameBytes(4, 23, refused)};
    }
    return toBoth(*o, 23, kindReply(0), true);
}

void PeerItems::leaveTrades() {
    if (PeerItems* partner = tradeWith_ != 0 ? other(tradeWith_) : nullptr) {
        news_.toPlayers.push_back(
            {partner->actorId_, frameBytes(4, 25, partner->reply(PeerReply::TRADE_STATE_SIZE, 0))});
        partner->endTrade();
    }
    if (PeerItems* asked = asking_ != 0 ? other(asking_) : nullptr) {
        // As the asker's withdrawal reads on the asked side: called off by the other side.
        Bytes off = asked->reply(PeerReply::TRADE_REQUEST_SIZE, 1);
        off[PeerReply::KIND] = 0;
        peerPutI32(off, PeerReply::TRADE_FIRST, asked->actorId_);
        peerPutI32(off, PeerReply::TRADE_SECOND, actorId_);
        news_.toPlayers.push_back({asked->actorId_, frameBytes(4, 23, off)});
    }
    endTrade();
}

Bytes PeerItems::tradeDone(const std::vector<PeerOffer>& received) const {
    Bytes done = reply(PeerReply::TRADE_STATE_SIZE, 4);
    peerPutI32(done, PeerReply::TRADE_STATE_MONEY, money_);
    done[PeerReply::TRADE_STATE_COUNT] = static_cast<uint8_t>(received.size());
    for (const PeerOffer& o : received) {
        Bytes entry(PeerReply::TRADE_STATE_ENTRY_SIZE, 0);
        peerPutI32(entry, 4, o.itemId);
        peerPutI32(entry, 8, o.count);
        done.insert(done.end(), entry.begin(), entry.end());
    }
    return done;
}

std::vector<Bytes> PeerItems::answerTradeConfirm(const Bytes& p) {
    // 2/25: the player's acceptance (1) or cancel (0).
    PeerItems* partner = tradeWith_ != 0 ? other(tradeWith_) : nullptr;
    if (partner == nullptr) {
        // The client waits for one reply at a time: a confirmation that crossed the trade's end was
        // answered by that end, and a second answer would end the wait of the client's next request.
        // Any other confirmation without a trade (the partner gone, the end never told) is told the
        // trade is off, which closes a trade window still open.
        if (std::exchange(tradeEndSent_, false)) return {};
        endTrade();
        tradeEndSent_ = false;
        return {frameBytes(4, 25, reply(PeerReply::TRADE_STATE_SIZE, 0))};
    }
    // Anything but an acceptance (an empty confirmation too) calls the trade off for both.
    if (p.empty() || p[0] != 1) {
        std::vector<Bytes> frames = toBoth(*partner, 25, reply(PeerReply::TRADE_STATE_SIZE, 0), true);
        partner->endTrade();
        endTrade();
        return frames;
    }
    std::vector<Bytes> frames;
    for (PeerItems* side : {this, partner}) {
        if (side != this && !side->autoPartner_) continue;
        side->accepted_ = true;
        Bytes accepted = reply(PeerReply::TRADE_STATE_SIZE, 1);
        peerPutI32(accepted, PeerReply::TRADE_STATE_ACTOR, side->actorId_);
        for (Bytes& f : toBoth(*partner, 25, accepted, true)) frames.push_back(std::move(f));
    }
    if (!partner->accepted_) return frames;
    const std::vector<PeerOffer> mine = offers_, theirs = partner->offers_;
    const int32_t myMoney = moneyOffer_, theirMoney = partner->moneyOffer_;
    completeTrade(mine, myMoney, theirs, theirMoney);
    partner->completeTrade(theirs, theirMoney, mine, myMoney);
    frames.push_back(frameBytes(4, 25, tradeDone(theirs)));
    news_.toPlayers.push_back({partner->actorId_, frameBytes(4, 25, partner->tradeDone(mine))});
    partner->endTrade();
    endTrade();
    return frames;
}

void PeerItems::completeTrade(const std::vector<PeerOffer>& given, int32_t moneyGiven,
                              const std::vector<PeerOffer>& taken, int32_t moneyTaken) {
    money_ = peerSum(money_, int64_t{moneyTaken} - moneyGiven);
    for (const PeerOffer& o : given) {
        if (o.bagSlot < 0 || o.bagSlot >= BAG_SLOTS) continue;
        takeFrom(bag_[static_cast<size_t>(o.bagSlot)], o.count);
    }
    for (const PeerOffer& o : taken) {
        int slot = 0, row = 0, column = 0;
        if (!freeBagPlace(o.itemId, slot, row, column)) return;
        bag_[static_cast<size_t>(slot)] =
            PeerSlot{static_cast<uint8_t>(row), static_cast<uint8_t>(column), o.itemId, o.count};
    }
}

Bytes PeerItems::partnerOffer(uint8_t entry, uint8_t bagSlot, int32_t count, uint8_t row, uint8_t column) {
    if (partner_ == nullptr || tradeWith_ != partner_->actorId_ || entry >= TRADE_ENTRIES ||
        bagSlot >= BAG_SLOTS)
        return {};
    const PeerSlot& s = partner_->bag(bagSlot);
    partner_->offers_.push_back({bagSlot, s.itemId, count});
    Bytes r = reply(PeerReply::TRADE_PUT_SIZE, 1);
    peerPutI32(r, PeerReply::ID, partner_->actorId_);
    r[PeerReply::KIND] = 1, r[PeerReply::SOURCE] = entry, r[PeerReply::TRADE_PUT_BAG_SLOT] = bagSlot,
    r[PeerReply::TRADE_PUT_ROW] = row, r[PeerReply::TRADE_PUT_COLUMN] = column;
    putPeerSlot(r, PeerReply::TRADE_PUT_RECORD, PeerSlot{row, column, s.itemId, count});
    return frameBytes(4, 24, r);
}

// ---- Stalls ----

Bytes PeerItems::stallSign(uint8_t kind) const {
    Bytes b(40, 0);
    peerPutI32(b, 0, 1);
    peerPutI32(b, 4, actorId_);
    b[8] = kind;
    if (kind != 0) std::memcpy(b.data() + 9, stallTitle_.data(), std::min<size_t>(stallTitle_.size(), 30));
    return frameBytes(5, 55, b);
}

Bytes PeerItems::stallItemFrame(int entry) const {
    const StallItem& e = stall_[static_cast<size_t>(entry)];
    Bytes b(PeerReply::STALL_ITEM_SIZE, 0);
    peerPutI32(b, PeerReply::TYPE, 1);
    peerPutI32(b, PeerReply::ID, actorId_);
    b[PeerReply::RESULT] = 1;
    b[PeerReply::KIND] = e.slot.itemId != 0 ? 1 : 0;
    b[PeerReply::SOURCE] = static_cast<uint8_t>(entry);
    b[PeerReply::STALL_ITEM_ROW] = e.slot.row;
    b[PeerReply::STALL_ITEM_COLUMN] = e.slot.column;
    peerPutI16(b, PeerReply::STALL_ITEM_COUNT, e.slot.count);
    peerPutI32(b, PeerReply::STALL_ITEM_ID, e.slot.itemId);
    peerPutI32(b, PeerReply::STALL_ITEM_PRICE, e.price);
    return frameBytes(5, 57, b);
}

void PeerItems::toVisitors(PeerItemNews& news, const Bytes& frame, int32_t except) const {
    for (int32_t visitor : visitors_) {
        if (visitor != except) news.toPlayers.push_back({visitor, frame});
    }
}

std::vector<Bytes> PeerItems::answerStall(uint16_t type, const Bytes& p) {
    if (type == 58) return answerStallBuy(p);
    if (type == 56) {  // a visit: the whole stall, and the visitor hears of each change
        PeerItems* seller = other(peerGetI32(p, 0));
        if (seller == nullptr || !seller->stallOpen_)
            return {frameBytes(4, 56, reply(PeerReply::STALL_CONTENTS_SIZE, 0))};
        Bytes r = reply(PeerReply::STALL_CONTENTS_SIZE, 1);
        peerPutI32(r, PeerReply::STALL_SELLER, seller->actorId_);
        for (size_t i = 0; i < STALL_ENTRIES; ++i) {
            putPeerSlot(r, PeerReply::STALL_RECORDS + PeerReply::SLOT_RECORD_SIZE * i,
                        seller->stall_[i].slot);
            peerPutI32(r, PeerReply::STALL_PRICES + 4 * i, seller->stall_[i].price);
        }
        seller->visitors_.insert(actorId_);
        return {frameBytes(4, 56, r)};
    }
    if (type == 55) {  // mode 0 closes, 1 opens, 2 retitles
        const uint8_t mode = p[0];
        Bytes r = reply(PeerReply::STALL_OPEN_SIZE, 1);
        if (mode > 2 || (mode == 1) == stallOpen_ || tradeWith_ != 0)
            return {frameBytes(4, 55, reply(PeerReply::STALL_OPEN_SIZE, 0))};
        stallOpen_ = mode != 0;
        stallTitle_ = stallOpen_ ? stallRequestTitle(p) : std::string();
        r[PeerReply::KIND] = mode;
        std::memcpy(r.data() + PeerReply::STALL_TITLE, stallTitle_.data(), stallTitle_.size());
        news_.inView.push_back(stallSign(mode));
        if (mode == 0) {
            // Visitors out of view learn of the close too.
            toVisitors(news_, stallSign(0), 0);
            stall_.assign(STALL_ENTRIES, StallItem{});
            visitors_.clear();
        }
        return {frameBytes(4, 55, r)};
    }
    // 2/57: kind (1 register, 0 withdraw), bag slot, entry, row, column, price.
    const uint8_t kind = p[0], bagSlot = p[1], entry = p[2];
    Bytes refused = reply(PeerReply::STALL_REGISTER_SIZE, 0);
    if (!stallOpen_ || entry >= STALL_ENTRIES || kind > 1) return {frameBytes(4, 57, refused)};
    StallItem& e = stall_[entry];
    Bytes r = reply(PeerReply::STALL_REGISTER_SIZE, 1);
    r[PeerReply::KIND] = kind, r[PeerReply::SOURCE] = entry;
    if (kind == 1) {
        const int32_t price = peerGetI32(p, 8);
        const bool listed = std::any_of(stall_.begin(), stall_.end(), [&](const StallItem& s) {
            return s.slot.itemId != 0 && s.bagSlot == bagSlot;
        });
        if (bagSlot >= BAG_SLOTS || bag_[bagSlot].itemId == 0 || e.slot.itemId != 0 || listed || price <= 0 ||
            p[3] >= 8 || p[4] >= 8)
            return {frameBytes(4, 57, refused)};
        // Bytes 6-7 name how many of a stack go up for sale; 0 puts up the whole stack.
        const int32_t asked = p.size() >= 8 ? p[6] | p[7] << 8 : 0;
        const int32_t count = asked > 0 && asked < bag_[bagSlot].count ? asked : bag_[bagSlot].count;
        e = StallItem{PeerSlot{p[3], p[4], bag_[bagSlot].itemId, count}, bagSlot, price};
        r[PeerReply::STALL_REGISTER_BAG_SLOT] = bagSlot, r[PeerReply::STALL_REGISTER_ROW] = p[3],
        r[PeerReply::STALL_REGISTER_COLUMN] = p[4];
        peerPutI16(r, PeerReply::STALL_REGISTER_COUNT, e.slot.count);
        peerPutI32(r, PeerReply::STALL_REGISTER_PRICE, price);
    } else {
        if (e.slot.itemId == 0) return {frameBytes(4, 57, refused)};
        e = StallItem{};
    }
    toVisitors(news_, stallItemFrame(entry), 0);
    return {frameBytes(4, 57, r)};
}

std::vector<Bytes> PeerItems::answerStallBuy(const Bytes& p) {
    // 2/58: seller, entry, target bag slot, row, column, count.
    PeerItems* seller = other(peerGetI32(p, 0));
    const int entry = p[4], target = p[5], row = p[6], column = p[7];
    int32_t count = peerGetI32(p, 8);
    Bytes refused = reply(PeerReply::STALL_TRADE_SIZE, 0);
    if (seller == nullptr || !seller->stallOpen_ || entry >= STALL_ENTRIES)
        return {frameBytes(4, 58, refused)};
    StallItem& e = seller->stall_[static_cast<size_t>(entry)];
    const bool stackable = facts(e.slot.itemId).stackable;
    // Items that do not stack go whole.
    if (!stackable) count = e.slot.count;
    const int64_t price = stackable ? int64_t{e.price} * count : int64_t{e.price};
    const int there = occupant(bag_, row, column, e.slot.itemId, -1);
    const bool fits = there >= 0
                          ? there == target && merges(bag_[static_cast<size_t>(target)], e.slot.itemId, count)
                          : bag_[static_cast<size_t>(target)].itemId == 0;
    // A sale comes out of the seller's registered bag slot: one that no longer holds the pieces (a
    // quest step took them, say) sells nothing, as the seller's client could not take them either.
    const bool held = e.bagSlot < seller->bag_.size() && seller->bag_[e.bagSlot].itemId == e.slot.itemId &&
                      seller->bag_[e.bagSlot].count >= count;
    if (e.slot.itemId == 0 || count < 1 || count > e.slot.count || price > money_ || !fits || !held)
        return {frameBytes(4, 58, refused)};
    const int32_t itemId = e.slot.itemId;
    money_ = peerSum(money_, -price);
    seller->money_ = peerSum(seller->money_, price);
    if (there >= 0) {
        bag_[static_cast<size_t>(target)].count = peerSum(bag_[static_cast<size_t>(target)].count, count);
    } else {
        bag_[static_cast<size_t>(target)] =
            PeerSlot{static_cast<uint8_t>(row), static_cast<uint8_t>(column), itemId, count};
    }
    PeerSlot& sold = seller->bag_[e.bagSlot];
    if (stackable) {
        takeFrom(sold, count);
    } else {
        sold = PeerSlot{};
    }
    if (count >= e.slot.count) {
        e = StallItem{};
    } else {
        e.slot.count -= count;
    }

    // Both copies name the seller at 4: the seller reads that it sold, the buyer that it bought.
    Bytes bought = reply(PeerReply::STALL_TRADE_SIZE, 1);
    peerPutI32(bought, PeerReply::ID, seller->actorId_);
    bought[PeerReply::SOURCE] = static_cast<uint8_t>(entry), bought[PeerReply::STALL_TRADE_TARGET] = p[5],
    bought[PeerReply::STALL_TRADE_ROW] = p[6], bought[PeerReply::STALL_TRADE_COLUMN] = p[7];
    peerPutI16(bought, PeerReply::STALL_TRADE_COUNT, count);
    peerPutI32(bought, PeerReply::STALL_TRADE_MONEY, money_);
    Bytes sale = bought;
    peerPutI32(sale, PeerReply::STALL_TRADE_MONEY, seller->money_);
    news_.toPlayers.push_back({seller->actorId_, frameBytes(4, 58, sale)});
    seller->toVisitors(news_, seller->stallItemFrame(entry), actorId_);
    return {frameBytes(4, 58, bought)};
}

}  // namespace TestServer
