/*
 * Turns what a reply handler does to the outside world into lists of strings and numbers that a
 * test compares with what it expects. A fixture holds one Recorders, whose constructor installs
 * the bar, sound, chat, entry and ground links before SetUp runs; the fixture's own set-up then
 * hands over the reply windows. A test builds a reply as raw bytes with `replyHead` and `putSlot`,
 * or takes a whole one from `frames`, passes it to a handler and reads the recorders. The lists
 * keep growing during a test, so a test with several rounds clears those it compares again.
 */
#pragma once
// Recording stand-ins for everything the item replies drive outside the item rules (windows, the
// quick-slot bar, flat sounds, the chat log, the world entry's warp steps, ground items and actors),
// and two fixtures: one on a player and rules of its own (the reply operations), one on the program's
// player and rules (the packet handlers, which reach the singletons).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../items/itemfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlessitemreplies.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/world/interfacesound.h"
#include "platform/pcodepage.h"
#include "tools/testserver/peerreplies.h"
#include "tovask/tlog.h"

namespace replytest {

using itemtest::Bytes;
// The replies' sizes and offsets from the test peer's own layout, written from the wire format apart
// from the client's (imbrel/session/itemreplylayout.h): a size or offset the client has wrong then
// fails here instead of agreeing with the frames the test builds.
namespace PeerReply = TestServer::PeerReply;

// For int arguments; the uint32_t sound ids and drop delays below go to std::to_string directly,
// since an int parameter would show values above 2147483647 as negative.
inline std::string str(int v) {
    return std::to_string(v);
}

// Commands become one string each in `calls`, in the order they arrive; questions are answered
// from the public fields and leave no entry. The stall chat has lists of its own, so its lines can
// be compared as a whole without the other window calls between them.
class RecordingWindows : public ScreenlessItemReplies {
public:
    void clearPickedCell() override { log("picked cell cleared"); }
    void refreshBagPage() override { log("bag page"); }
    void removePartModel(int part) override { log("remove part " + str(part)); }
    void showPartModel(int part) override { log("show part " + str(part)); }
    void createPreviewActor() override { log("preview"); }
    // The pair is logged as its enum number, so reordering PreviewPair changes the strings a test
    // has to expect.
    void selectPreviewPair(PreviewPair pair, int which) override {
        log("pair " + str(static_cast<int>(pair)) + " " + str(which));
    }
    bool weaponSwapPending() const override { return swapPending; }
    // Only logs: `swapPending` keeps the value the test gave it, and `weaponSwapPending` goes on
    // answering with it.
    void clearWeaponSwap() override { log("swap cleared"); }
    void returnHeldItem() override { log("held returned"); }
    void refreshStatus() override { log("status"); }
    void openSkillWindow() override { log("skill window"); }
    void rebuildSkillWindow() override { log("skill rebuild"); }
    void showLearnedSkill(int index) override { log("learned " + str(index)); }
    void updateSkillButton(int index) override { log("skill button " + str(index)); }
    void endSkillPick() override { log("skill pick ended"); }
    void endEmotePick() override { log("emote pick ended"); }
    void hideLightnessMarker() override { log("lightness marker hidden"); }
    void closeShop() override { log("shop closed"); }
    void showMessageInfo(int id) override { log("msginfo " + str(id)); }
    void showMessage(const char* a, const char* b) override { log(std::string("message ") + a + "|" + b); }
    const uint8_t* produceMaterials() const override { return materials; }
    void closeProduce() override { log("produce closed"); }
    void setUpgradeItem(int32_t id, int which) override { log("upgrade item " + str(id) + " " + str(which)); }
    void openUpgrade() override { log("upgrade open"); }
    void openTrade() override { log("trade open"); }
    void closeTrade() override { log("trade closed"); }
    // The partner comes first: a trade of "me" with "partner" is logged as "names partner|me".
    void setTradeNames(const char* partner, const char* own) override {
        log(std::string("names ") + partner + "|" + own);
    }
    // The bool is logged as 1 or 0, so "accepted 1 1" is side 1 switched on.
    void setTradeAccepted(int side, bool on) override { log("accepted " + str(side) + " " + str(on)); }
    void showTradeRequest(const char* text) override { log(std::string("request ") + text); }
    void hidePlayerMenu() override { log("menu hidden"); }
    void setStallTitle(const char* title) override { log(std::string("stall title ") + title); }
    bool stallShownAsVisitor() const override { return visiting; }
    // The text is copied, so the caller may reuse its buffer; entry i of `stallChat` and of
    // `stallColours` belong to the same line.
    void addStallChatLine(const char* text, uint32_t colour) override {
        stallChat.push_back(text);
        stallColours.push_back(colour);
    }
    void refreshStorage() override { log("storage"); }
    void openInventory() override { log("inventory opened"); }
    void setSelectedPlayer(int32_t id) override { log("selected " + str(id)); }

    void log(const std::string& s) { calls.push_back(s); }
    // Matches the whole string and says nothing of order or number. A call from an earlier step
    // counts too, unless the test has cleared `calls` since.
    bool has(const std::string& s) const {
        for (const std::string& c : calls) {
            if (c == s) return true;
        }
        return false;
    }

    bool swapPending = false, visiting = false;
    // Not owned: a test that sets it keeps the bytes alive itself. Until then `produceMaterials`
    // returns null.
    uint8_t* materials = nullptr;
    std::vector<std::string> calls, stallChat;
    std::vector<uint32_t> stallColours;
};

// The same scheme for the quick slots: changes are logged with their slot first, and the fields
// below decide what the caller is told.
class RecordingBar : public ScreenlessQuickSlotBar {
public:
    void removeItemModel(int link) override { calls.push_back("model removed " + str(link)); }
    void clearIcon(int slot) override { calls.push_back("icon cleared " + str(slot)); }
    bool setSkillIcon(int slot, int index) override {
        calls.push_back("skill icon " + str(slot) + " " + str(index));
        return true;
    }
    // The call is logged whatever the answer; a test sets `emoteTexture` to false to follow the
    // path where the icon could not be set.
    bool setEmoteIcon(int slot, int emote) override {
        calls.push_back("emote icon " + str(slot) + " " + str(emote));
        return emoteTexture;
    }
    int dragSlot() const override { return drag; }
    void cancelDrag() override { calls.push_back("drag cancelled"); }
    void refresh() override { calls.push_back("refresh"); }
    // What `dragSlot` answers. `cancelDrag` is logged but leaves this value as it is.
    int drag = -1;
    bool emoteTexture = true;
    std::vector<std::string> calls;
};

class RecordingSound : public InterfaceSound {
public:
    // Logged as class, colon, id: class 2 with id 40 gives "2:40".
    void play2D(int soundClass, uint32_t id) override {
        played.push_back(str(soundClass) + ":" + std::to_string(id));
    }
    std::vector<std::string> played;
};

class RecordingChat : public ChatLogLink {
public:
    // The three lists grow together, so index i in each describes the same chat line; tab blinks
    // are kept apart, as they need not match a line.
    void addLine(const char* text, int channel, uint32_t colour) override {
        lines.push_back(text);
        channels.push_back(channel);
        colours.push_back(colour);
    }
    void blinkChannelTab(int channel) override { blinks.push_back(channel); }
    std::vector<std::string> lines;
    std::vector<int> channels;
    std::vector<uint32_t> colours;
    std::vector<int> blinks;
};

class RecordingEntry : public ScreenlessWorldEntryLink {
public:
    void resetToIdle() override { calls.push_back("idle"); }
    // The cast drops the fraction, which keeps the strings independent of float formatting: 12.9
    // and 40.2 give "place 12 40". A position wrong by less than one unit can therefore pass
    // unnoticed.
    void placeActor(float x, float z) override {
        calls.push_back("place " + str(int(x)) + " " + str(int(z)));
    }
    void showActor() override { calls.push_back("show"); }
    // The second argument is left out of the log, so a test cannot check it here.
    void spawnActorEffect(int32_t id, uint32_t) override { calls.push_back("effect " + std::to_string(id)); }
    void playActorSound(int32_t id, int cls) override {
        calls.push_back("sound " + std::to_string(id) + " " + str(cls));
    }
    void clearActors() override { calls.push_back("actors cleared"); }
    void initTerrain(float x, float z) override {
        calls.push_back("terrain " + str(int(x)) + " " + str(int(z)));
    }
    std::vector<std::string> calls;
};

// Plays the ground and the actors around the player: drops and removals are recorded, while actor
// lookups are answered from what the test added.
class RecordingGround : public ItemWorldLink {
public:
    // Three of item 5100 dropped as ground id 9 at 12.5, 40 with a delay of 500 read "5100 x3 #9
    // at 12,40 after 500".
    void dropItem(int32_t itemId, int32_t count, int32_t groundId, float x, float z,
                  uint32_t delay) override {
        drops.push_back(std::to_string(itemId) + " x" + str(count) + " #" + str(groundId) + " at " +
                        str(int(x)) + "," + str(int(z)) + " after " + std::to_string(delay));
    }
    void removeItem(int32_t groundId) override { removed.push_back(groundId); }
    // Knows one lying item, set through `lyingId` and `lyingItem`; other ids give 0. `removeItem`
    // does not change these fields, so the item is still found after its removal was recorded.
    int32_t groundItem(int32_t groundId) override { return groundId == lyingId ? lyingItem : 0; }
    // Id and type must both match; with duplicates the actor added first is found, and null means
    // there is none.
    Actor* findActor(int32_t id, uint8_t type) override {
        for (const auto& a : actors) {
            if (a->getId() == id && a->getType() == type) return a.get();
        }
        return nullptr;
    }
    // The name field is zeroed before the copy, which brings no terminator of its own, so `name`
    // has to be shorter than NAME_SIZE to stay terminated. The returned pointer stays valid when
    // more actors are added, because the vector moves the owning pointers and not the actors; it
    // ends with this recorder.
    Actor* add(int32_t id, uint8_t type, const char* name, int32_t party = 0) {
        auto actor = std::make_unique<Actor>();
        actor->setId(id);
        actor->setType(type);
        std::memset(actor->info().data(), 0, CharInfo::NAME_SIZE);
        std::memcpy(actor->info().data(), name, std::strlen(name));
        RecordBytes::putI32(actor->info().data(), CharInfo::PARTY_ID, party);
        actors.push_back(std::move(actor));
        return actors.back().get();
    }
    std::vector<std::unique_ptr<Actor>> actors;
    std::vector<std::string> drops;
    std::vector<int32_t> removed;
    int32_t lyingId = 0, lyingItem = 0;
};

// The item rules' warnings while it lives, one entry per line.
class ItemLogLines : public Tovask::LogSink {
public:
    // Other sources and other levels are dropped. The text is taken by its length and needs no
    // terminator; a negative length becomes 0 before the cast, which would otherwise turn it into
    // a huge size.
    void write(const char* source, int level, const char* text, int length) override {
        if (std::string(source) == "items" && level == Tovask::LOG_WARNING)
            lines.emplace_back(text, static_cast<size_t>(std::max(length, 0)));
    }
    std::vector<std::string> lines;
};

// Installs every recorder for the life of a test.
struct Recorders {
    // The links are process-wide and receive the addresses of the members below, which are already
    // built when this body runs. `windows` is not installed here: it belongs to a particular set
    // of item rules, so each fixture passes it to its own.
    Recorders() {
        QuickSlotBarLink::install(&bar);
        setInterfaceSound(&sound);
        hudLinks().chat = &chat;
        setWorldEntryLink(&entry);
        ItemWorldLink::install(&ground);
    }
    // Runs before the members are destroyed, so no link is left pointing at a dead recorder. The
    // links go to null, not back to an earlier value, so two Recorders must not overlap: the end
    // of one would unhook the other.
    ~Recorders() {
        QuickSlotBarLink::install(nullptr);
        setInterfaceSound(nullptr);
        hudLinks().chat = nullptr;
        setWorldEntryLink(nullptr);
        ItemWorldLink::install(nullptr);
    }
    RecordingWindows windows;
    RecordingBar bar;
    RecordingSound sound;
    RecordingChat chat;
    RecordingEntry entry;
    RecordingGround ground;
};

// CP949 text of a UTF-8 literal, as the replies write their lines.
inline std::string cp949(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

// The item rules on a player of their own (itemtest::ItemTest) with every recorder and the recording
// reply windows installed.
class OwnPlayerReplyTest : public itemtest::ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        items.setReplyWindows(&rec.windows);
    }
    void TearDown() override {
        // Taken out while `rec` still exists, since it is destroyed only with the fixture, after
        // TearDown.
        items.setReplyWindows(nullptr);
        ItemTest::TearDown();
    }
    // The notifier answers false when the request may start. Starting one before a reply gives a
    // later check that `pending()` is false its meaning: the handler must have closed it. A failed
    // assertion here leaves only this helper, and the test goes on.
    void beginRequest() { ASSERT_FALSE(MessageNotifier::instance().tryBeginRequest()); }
    bool pending() const { return MessageNotifier::instance().isPending(); }

    Recorders rec;
};

// The program's own player data and item rules, the singletons the packet handlers reach: the fake
// item services, the recorders and the own actor are installed by `setUpProgramPlayer`, and all of
// it, the packet sink too, is put back after each test.
class ProgramPlayerTest : public ::testing::Test {
protected:
    // A derived SetUp calls this with the id its replies will carry. The resets come first because
    // the singletons keep their state from one test to the next; a request left pending, for
    // example, would make `beginRequest` fail.
    void setUpProgramPlayer(int32_t ownId, int32_t party = 0) {
        data().reset();
        items().reset();
        items().clearHeldBagItem();
        items().setServices(&windows);
        items().setReplyWindows(&rec.windows);
        MessageNotifier::instance().reset();
        hudLinks().errorPanel = &notices;
        // One actor serves both ways of reaching the player: `findActor` by id, and the pointer in
        // the player data.
        own = rec.ground.add(ownId, Actor::TYPE_PLAYER, "me", party);
        data().actor = own;
    }
    void TearDown() override {
        // A sink set by a test may capture the fixture, which is about to be destroyed, so it goes
        // first.
        NetHandler::instance().setPacketSink(nullptr);
        // `rec.ground` owns the actor and dies with the fixture, while the player data lives on.
        data().actor = nullptr;
        data().reset();
        items().reset();
        items().setServices(nullptr);
        items().setReplyWindows(nullptr);
        // The grids are worked out from the slots, so they are rebuilt after the data reset;
        // otherwise cells of this test's items could remain for the next one.
        items().buildBagGrid();
        items().buildTrialBagGrid();
        items().buildStorageGrid();
        MessageNotifier::instance().reset();
        // Replaces the whole set of links, so the pointer to `notices` goes as well.
        hudLinks() = HudLinks{};
    }
    static PlayerData& data() { return PlayerData::instance(); }
    static ItemActionManager& items() { return ItemActionManager::instance(); }
    void beginRequest() { ASSERT_FALSE(MessageNotifier::instance().tryBeginRequest()); }
    bool pending() const { return MessageNotifier::instance().isPending(); }

    itemtest::Tables tables;
    // The item services' fake, a different object from `rec.windows`, which records what the
    // replies show.
    itemtest::FakeItemServices windows;
    itemtest::RecordingNotices notices;
    Recorders rec;
    // Not owned; `rec.ground` holds it.
    Actor* own = nullptr;
};

// A reply record of `size` bytes: type 1, actor id, result, reason, kind, source.
inline Bytes replyHead(size_t size, int32_t actorId, uint8_t result, uint8_t kind = 0, uint8_t source = 0) {
    // At least 8 bytes are taken at first so that both words fit; the resize below then cuts or
    // keeps the record at the size asked for.
    Bytes b(std::max<size_t>(size, 8), 0);
    itemtest::put32(b, 0, 1);
    itemtest::put32(b, 4, actorId);
    b.resize(size);
    // Each byte is written only if the record reaches it: a size of 10 gets the result but neither
    // kind nor source, a size of 12 gets all three. The reason, byte 9, stays 0.
    if (size > 8) b[8] = result;
    if (size > 10) b[10] = kind;
    if (size > 11) b[11] = source;
    return b;
}

// Fills 12 bytes from `at` and leaves the first two alone, so `b` must hold at least `at` + 12
// bytes. At 16 the row is byte 18, the column 19, the item id 20 to 23 and the count 24 to 27, so
// the next field starts at 28.
inline void putSlot(Bytes& b, size_t at, uint8_t row, uint8_t column, int32_t itemId, int32_t count) {
    b[at + 2] = row;
    b[at + 3] = column;
    itemtest::put32(b, at + 4, itemId);
    itemtest::put32(b, at + 8, count);
}

// Reply frames of the item rules from the player of id 77, as the server sends them.
namespace frames {
constexpr int32_t FRAME_ACTOR = 77;
inline Bytes storage(int32_t kind, uint8_t source, uint8_t target, uint8_t row, uint8_t column) {
    // Deposit, withdrawal and move within the storage share this record. It has no count; the
    // handler takes that from the slots.
    Bytes r = replyHead(PeerReply::STORAGE_SIZE, FRAME_ACTOR, 1, static_cast<uint8_t>(kind), source);
    r[12] = target, r[13] = row, r[14] = column;
    return r;
}
inline Bytes move(uint8_t kind, uint8_t source, uint8_t target, uint8_t row, uint8_t column,
                  int16_t count = 0) {
    Bytes r = replyHead(PeerReply::MOVE_SIZE, FRAME_ACTOR, 1, kind, source);
    r[12] = target, r[13] = row, r[14] = column;
    // The count is 16 bits wide at 16; byte 15 stays 0.
    itemtest::put16(r, 16, count);
    return r;
}
inline Bytes equip(uint8_t kind, uint8_t source, uint8_t part) {
    Bytes r = replyHead(PeerReply::EQUIP_SIZE, FRAME_ACTOR, 1, kind, source);
    r[12] = part;
    return r;
}
inline Bytes sell(uint8_t slot, int16_t count, int32_t money) {
    // The slot sold from travels as the source, byte 11. The money precedes the count in the
    // record, the reverse of the parameters.
    Bytes r = replyHead(PeerReply::SELL_SIZE, FRAME_ACTOR, 1, 1, slot);
    itemtest::put32(r, 12, money);
    itemtest::put16(r, 16, count);
    return r;
}
inline Bytes drop(uint8_t kind, uint8_t slot, int32_t count) {
    Bytes r = replyHead(PeerReply::DROP_SIZE, FRAME_ACTOR, 1, kind, slot);
    // Here the count is a full 32 bits, unlike in `move` and `sell`.
    itemtest::put32(r, 12, count);
    return r;
}
inline Bytes buy(uint8_t target, uint8_t row, uint8_t column, int32_t itemId, int32_t count, int32_t money) {
    Bytes r = replyHead(PeerReply::BUY_SIZE, FRAME_ACTOR, 1, 0, 0);
    // The place in the bag is given by bytes 12 to 14; the row and column inside the slot record
    // at 16 stay 0.
    r[12] = target, r[13] = row, r[14] = column;
    putSlot(r, 16, 0, 0, itemId, count);
    itemtest::put32(r, 28, money);
    return r;
}
inline Bytes pickUp(uint8_t slot, uint8_t row, uint8_t column, int32_t itemId, int32_t count) {
    Bytes r = replyHead(PeerReply::PICK_UP_SIZE, FRAME_ACTOR, 1);
    // The place comes at 16, four bytes later than in `buy`, and the slot record follows at 20.
    r[16] = slot, r[17] = row, r[18] = column;
    putSlot(r, 20, 0, 0, itemId, count);
    return r;
}
inline Bytes gather(uint8_t slot, uint8_t row, uint8_t column, int32_t itemId, int16_t count) {
    Bytes r = replyHead(PeerReply::GATHER_SIZE, FRAME_ACTOR, 1);
    // No slot record here: the 16-bit count and the item id stand on their own, the count first.
    r[12] = slot, r[13] = row, r[14] = column;
    itemtest::put16(r, 16, count);
    itemtest::put32(r, 20, itemId);
    return r;
}
}  // namespace frames

}  // namespace replytest
