/*
 * Runs the item rules on memory alone and keeps what they did for the test to check. Byte records
 * go into Tables, whose load() joins them into one image per table that the loaders fetch through
 * the file source hook. ItemTest plugs its fakes into shared objects before the test body and
 * unplugs them afterwards, so window calls, notices and packets end up in plain vectors. The item
 * table is global, so load() has to run before a rule looks up an item.
 */
#pragma once
// Item and skill records written at their literal byte positions, a recording stand-in for the
// windows and neighbours of the item rules, and a fixture that owns a player, the rules over it and
// the packets the game connection was handed.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imbrel/data/item.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlessitemservices.h"
#include "vantrel/net/vpacket.h"

namespace itemtest {

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, size_t at, uint8_t v) {
    b[at] = v;
}
// Low byte first. The cast to unsigned comes before the shift so that a negative value keeps its
// bit pattern: -2 becomes FE FF.
inline void put16(Bytes& b, size_t at, int16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
inline void put32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// An item the player may use by default: any job (bytes 822-826), width and height 1, droppable,
// no part (14).
inline Bytes itemRecord(int32_t id) {
    // The full length matters even though few bytes are set: load() joins records end to end, so a
    // shorter one would shift those after it. Byte 804 stays 0, which leaves the item unstackable
    // until a test sets it to 1.
    Bytes b(1016, 0);
    put32(b, 256, id);
    put8(b, 805, 1);
    put8(b, 806, 14);
    put8(b, 807, 1);
    put8(b, 808, 1);
    for (size_t job = 0; job < 5; ++job) put8(b, 822 + job, 1);
    return b;
}

inline Bytes skillRecord(int32_t id, int32_t group, uint8_t form, int16_t kind) {
    Bytes b(1492, 0);
    put32(b, 0, id);
    put32(b, 4, group);
    put8(b, 520, form);
    put16(b, 1302, kind);
    return b;
}

// The item and skill tables of one test, served to the loaders from memory.
class Tables {
public:
    Tables() {
        // The hook captures this object's address, so a Tables must stay where it was built while
        // the hook is set. A path that load() has not filled yields false.
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
            auto it = files_.find(path);
            if (it == files_.end()) return false;
            bytes = it->second;
            return true;
        });
    }
    ~Tables() {
        // The hook goes first because it points into this object. The tables are global, so
        // without the clearing the next test would still find these records.
        setTableFileSource(nullptr);
        clearItemTable();
        clearSkillTable();
        clearNpcTable();
    }
    void add(const Bytes& item) { items_.push_back(item); }
    void addSkill(const Bytes& skill) { skills_.push_back(skill); }
    void addNpc(const Bytes& npc) { npcs_.push_back(npc); }
    // Can be called again after more add() calls, since it rebuilds the images from every record
    // kept. A failed ASSERT_TRUE marks the test as failed but returns only from load(); the
    // caller's next statement still runs.
    void load() {
        Bytes all, skills;
        for (const Bytes& r : items_) all.insert(all.end(), r.begin(), r.end());
        for (const Bytes& r : skills_) skills.insert(skills.end(), r.begin(), r.end());
        files_["items"] = all;
        files_["skills"] = skills;
        clearItemTable();
        clearSkillTable();
        ASSERT_TRUE(loadItemTable("items"));
        if (!skills.empty()) {
            ASSERT_TRUE(loadSkillTable("skills"));
        }
        if (!npcs_.empty()) {
            Bytes npcs;
            for (const Bytes& r : npcs_) npcs.insert(npcs.end(), r.begin(), r.end());
            files_["npcs"] = npcs;
            clearNpcTable();
            ASSERT_TRUE(loadNpcTable("npcs"));
        }
    }

private:
    std::map<std::string, Bytes> files_;
    std::vector<Bytes> items_, skills_, npcs_;
};

class FakeItemServices : public ScreenlessItemServices {
public:
    void setHeldItem3D(int32_t id) override { calls.push_back("held model " + std::to_string(id)); }
    void clearHeldItem3D() override { calls.push_back("no held model"); }
    bool upgradePick() const override { return pick; }
    void clearUpgradePick() override {
        pick = false;
        calls.push_back("pick cleared");
    }
    int32_t selectedQuickSkill() const override { return quickSkill; }
    ItemSlot* shopEntries() override { return shop; }
    int shopTab() const override { return tab; }
    bool shopRewardMode() const override { return reward; }
    bool tradeShown() const override { return trade; }
    bool tradeAccepted() const override { return accepted; }
    // Side 0 is the player's own offer and side 1 the partner's. The rules get the array itself,
    // so what they write shows up in offers.
    TradeOffer* tradeOffers(int side) override { return offers[side]; }
    bool stallShown() const override { return stall; }
    bool stallOpen() const override { return stallIsOpen; }
    StallEntry* stallEntries() override { return stallItems; }
    ItemSlot* questItems() override { return quest; }
    void showNpcWindow(NpcWindow w) override { calls.push_back("show " + name(w)); }
    void hideNpcWindow(NpcWindow w) override { calls.push_back("hide " + name(w)); }
    bool tryNpcQuestStep() override { return questTakesNpc; }
    void openWorldMap() override { calls.push_back("world map"); }
    bool isInDuel() const override { return duel; }
    int duelKind() const override { return duel ? kindOfDuel : -1; }
    int32_t targetId() const override { return target; }
    uint8_t targetType() const override { return targetKind; }
    // The state is written even when targetFound is false, so a caller has to go by the return
    // value.
    bool targetCaptureState(uint8_t& state) const override {
        state = capture;
        return targetFound;
    }
    int32_t ownActorId() const override { return 77; }
    CharInfo* ownActorInfo() override { return &ownInfo; }

    // The enum's value is the index, so the strings must keep the order of NpcWindow.
    static std::string name(NpcWindow w) {
        static const char* const NAMES[] = {"menu", "talk", "teacher", "keeper", "quest"};
        return NAMES[static_cast<int>(w)];
    }

    bool pick = false, reward = false, trade = false, accepted = false, stall = false, stallIsOpen = false;
    bool questTakesNpc = false, duel = false, targetFound = true;
    int tab = 0, kindOfDuel = 1;
    int32_t quickSkill = 0, target = 0;
    uint8_t targetKind = 0, capture = 2;
    ItemSlot shop[SHOP_ENTRIES]{};
    TradeOffer offers[2][TRADE_ENTRIES]{};
    StallEntry stallItems[STALL_ENTRIES]{};
    ItemSlot quest[QUEST_ITEM_ENTRIES]{};
    CharInfo ownInfo;
    std::vector<std::string> calls;
};

class RecordingNotices : public ErrorPanelLink {
public:
    void show(int code, bool asPopup, bool, uint32_t ms) override {
        codes.push_back(code);
        popups.push_back(asPopup);
        durations.push_back(ms);
    }
    std::vector<int> codes;
    std::vector<bool> popups;
    std::vector<uint32_t> durations;
};

// A sent request: its type and payload.
struct SentRequest {
    uint16_t group, type;
    Bytes payload;
};

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageNotifier::instance().reset();
        hudLinks().errorPanel = &notices;
        items.setServices(&windows);
        // The sink owns the packet and deletes it, so the payload is copied out first. The frame
        // starts with 8 header bytes that length() includes: a length of 12 leaves 4 payload
        // bytes. With sendWorks false the request is still recorded, but the sender is told that
        // it failed.
        NetHandler::instance().setPacketSink([this](Vantrel::Packet* p) {
            const uint8_t* f = p->frame();
            sent.push_back({p->group(), p->type(), Bytes(f + 8, f + p->length())});
            delete p;
            return sendWorks;
        });
        player.info.setLevel(30);
    }
    void TearDown() override {
        // The sink captures this fixture and the panel link points at its notices member, so both
        // are detached before the members are destroyed.
        NetHandler::instance().setPacketSink(nullptr);
        hudLinks() = HudLinks{};
        MessageNotifier::instance().reset();
    }
    // Puts an item into a bag slot at a place and rebuilds both bag grids.
    void putInBag(int slot, int32_t id, int32_t count, uint8_t row, uint8_t column) {
        player.bag.bag[slot] = ItemSlot{{0, 0}, row, column, id, count};
        items.buildBagGrid();
        items.buildTrialBagGrid();
    }
    void hold(int32_t id, int32_t count, int32_t slot, bool fromBag = false) {
        // Bytes 2 and 3 of the word are the held item's row and column, so an item held this way
        // counts as taken from 0,0.
        const uint8_t word[4] = {};
        items.holdBagItem(word, id, count, slot, fromBag);
    }
    // Hands over the codes and leaves none, so a second call sees only newer notices. The popups
    // and durations are not emptied and keep growing.
    std::vector<int> takeNotices() {
        std::vector<int> out;
        out.swap(notices.codes);
        return out;
    }

    Tables tables;
    // Must be declared before items, which is constructed with a reference to it.
    PlayerData player;
    ItemActionManager items{player};
    FakeItemServices windows;
    RecordingNotices notices;
    std::vector<SentRequest> sent;
    bool sendWorks = true;
};

}  // namespace itemtest
