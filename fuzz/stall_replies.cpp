// Runs of stall frames (the own stall opened, renamed or closed, a visited stall's contents, entries
// registered, goods bought, a visited stall's item changed, and other players' stall signs) in any
// order through the world dispatch, against four other players and a stall window that opens as a
// visitor when contents arrive: a "stall closed" sign closes the window only when it comes from the
// seller of the stall shown, whoever is selected, a visited stall shows only records of known items in
// 1 to 20 pieces, at prices of 0 or more, inside its grid, and nothing reads or writes outside the
// frames, the entries or the bag. Layout: byte 0 the selected player, then steps of one byte (which frame)
// and the frame's bytes (as many as the frame holds, fewer where the input ends).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlesschatwindows.h"
#include "imbrel/session/screenlessitemreplies.h"
#include "imbrel/session/screenlessitemservices.h"
#include "imbrel/session/socialstate.h"
#include "social_fuzz.h"
#include "vantrel/net/vpacket.h"
#include "world_fuzz.h"

namespace {

struct StallFuzzFrame {
    uint16_t group, type;
    size_t size;
};

constexpr StallFuzzFrame STALL_FUZZ_FRAMES[] = {
    {4, 55, ItemReply::STALL_TITLE + ItemReply::STALL_TITLE_SIZE},
    {4, 56, ItemReply::STALL_CONTENTS_SIZE},
    {4, 57, ItemReply::STALL_REGISTER_SIZE},
    {4, 58, ItemReply::STALL_TRADE_SIZE},
    {5, 57, ItemReply::STALL_ITEM_SIZE},
    {5, 55, 40},
};

class StallFuzzServices : public ScreenlessItemServices {
public:
    bool stallShown() const override { return true; }
    StallEntry* stallEntries() override { return stall; }
    int32_t ownActorId() const override { return 1; }
    CharInfo* ownActorInfo() override { return &own; }
    StallEntry stall[STALL_ENTRIES]{};
    CharInfo own;
};

// The stall window's visitor state, as the item replies open and close it.
class StallFuzzReplyWindows : public ScreenlessItemReplies {
public:
    void openStallAsVisitor() override { visiting = true; }
    bool stallShownAsVisitor() const override { return visiting; }
    void closeStall() override { visiting = false; }
    bool visiting = false;
};

// The same window as the stall signs see it: a sign closing it must come from the seller of the
// stall it shows.
class StallFuzzChatWindows : public ScreenlessChatWindows {
public:
    explicit StallFuzzChatWindows(StallFuzzReplyWindows& window) : window_(window) {}
    bool stallOpenAsVisitor() const override { return window_.visiting; }
    void setStallLabels(const char*, const char*) override {}
    void addStallChatLine(const char*, uint32_t) override {}
    void cancelPriceConfirm() override {}
    void closeStall() override {
        if (!window_.visiting || signer != ItemActionManager::instance().visitedStallSeller()) std::abort();
        window_.visiting = false;
    }
    int32_t signer = 0;

private:
    StallFuzzReplyWindows& window_;
};

// Items 100 (stackable) and 101 (1 x 3) of the table the stall records are checked against.
std::vector<uint8_t> stallFuzzItems() {
    std::vector<uint8_t> table;
    for (int32_t id : {100, 101}) {
        std::vector<uint8_t> r(ItemData::RECORD_SIZE, 0);
        RecordBytes::putI32(r.data(), ItemData::ID, id);
        r[ItemData::WIDTH] = 1;
        r[ItemData::HEIGHT] = id == 101 ? 3 : 1;
        r[ItemData::STACKABLE] = id == 100 ? 1 : 0;
        table.insert(table.end(), r.begin(), r.end());
    }
    return table;
}

// After a visited stall's contents every entry is empty or shows a record the tables allow.
void checkStallFuzzEntries(const StallEntry (&entries)[ItemServices::STALL_ENTRIES]) {
    for (const StallEntry& e : entries) {
        if (e.slot.itemId == 0) continue;
        const ItemData* item = findItem(e.slot.itemId);
        if (item == nullptr || e.slot.count < 1 || e.slot.count > 20 || e.price < 0) std::abort();
        if (e.slot.row + item->height() > 8 || e.slot.column + item->width() > 8) std::abort();
    }
}

// Bare players (no model) under ids 2 to 5, so that the signs and the contents find their sellers.
void fillStallFuzzRegistry(ActorManager& registry) {
    for (int32_t id = 2; id <= 5; ++id) {
        if (registry.findActor(id, Actor::TYPE_PLAYER)) continue;
        auto* actor = new Actor();
        actor->setId(id);
        actor->setType(Actor::TYPE_PLAYER);
        actor->setActionState(Actor::STATE_IDLE);
        registry.addActor(id, Actor::TYPE_PLAYER, actor);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    static const bool tables = loadFuzzTable("items", stallFuzzItems(), loadItemTable);
    (void)tables;
    fuzzPacketsSent();
    fillStallFuzzRegistry(ActorManager::instance());

    PlayerData& player = PlayerData::instance();
    player.reset();
    ItemActionManager& items = ItemActionManager::instance();
    items.reset();
    StallFuzzServices services;
    StallFuzzReplyWindows replyWindows;
    StallFuzzChatWindows chatWindows(replyWindows);
    items.setServices(&services);
    items.setReplyWindows(&replyWindows);
    ChatWindowsLink::install(&chatWindows);
    SocialState::instance() = SocialState();
    SocialState::instance().setSelectedPlayerId(input[0] % 6);
    items.buildBagGrid();

    size_t at = 1;
    while (at < size) {
        const StallFuzzFrame& frame = STALL_FUZZ_FRAMES[input[at++] % std::size(STALL_FUZZ_FRAMES)];
        const size_t n = std::min(size - at, frame.size);
        Vantrel::Packet packet;
        packet.setGroup(frame.group);
        packet.setType(frame.type);
        if (n > 0) packet.append(input + at, static_cast<uint32_t>(n));
        chatWindows.signer = n >= 8 ? RecordBytes::i32(input + at, 4) : 0;
        at += n;
        MessageNotifier::instance().reset();
        MessageNotifier::instance().tryBeginRequest();
        GameWorldPackets().handleWorldPacket(frame.group, frame.type, packet);
        if (frame.group == 4 && frame.type == 56) checkStallFuzzEntries(services.stall);
    }

    ChatWindowsLink::install(nullptr);
    SocialState::instance() = SocialState();
    items.setServices(nullptr);
    items.setReplyWindows(nullptr);
    items.reset();
    player.reset();
    MessageNotifier::instance().reset();
    return 0;
}
