// The actor packets on real actors from the generated character set, in the program's registry, with
// the local player standing at the origin of a flat ground; effects, chat log and stall windows
// recorded, sounds on the fake sound backend.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../character/actorfixture.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlesschatwindows.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/world/maptables.h"
#include "platform/pcodepage.h"
#include "tovask/tlog.h"
#include "vantrel/net/vframecutter.h"
#include "vantrel/net/vpacket.h"

using namespace chartest;
using Vantrel::Vec3;

namespace {

// Records effect spawns as strings in one list, so a test compares both the spawns and their order
// with a single vector. A user effect becomes "user template owner delay", such as "user 310000001
// 5 400". Both overrides return true, so the caller sees a successful spawn.
class ViewEffects : public NoEffectManager {
public:
    bool spawnUserXEffect(const UserEffectSpawn& s) override {
        calls.push_back("user " + std::to_string(s.templateId) + " " + std::to_string(s.ownerId) + " " +
                        std::to_string(s.delayMs));
        return true;
    }
    bool spawnXEffect(int32_t id, const Vec3& p, const Vantrel::Quaternion&, uint32_t delay, bool,
                      float) override {
        // Of the position only x is kept, rounded to a whole number, so a plain effect at x = 12.0
        // without delay reads "plain 306000002 12 0". A wrong z would not show up here.
        calls.push_back("plain " + std::to_string(id) + " " + std::to_string(std::lround(p.x)) + " " +
                        std::to_string(delay));
        return true;
    }
    std::vector<std::string> calls;
};

// One object serves as both the chat log and the error panel, so lines and notices share a list
// and their relative order can be checked. Tab blinks go to a separate list and do not disturb
// those comparisons.
class ViewPanels : public ChatLogLink, public ErrorPanelLink {
public:
    void addLine(const char* text, int channel, uint32_t colour) override {
        calls.push_back("chat " + std::to_string(channel) + " " + std::to_string(colour) + " " + text);
    }
    void show(int code, bool, bool, uint32_t) override { calls.push_back("notice " + std::to_string(code)); }
    void blinkChannelTab(int channel) override { blinks.push_back(channel); }
    std::vector<std::string> calls;
    std::vector<int> blinks;
};

// Plays both the stall windows and the social rules, and is therefore installed under two links.
// Tests steer it through visiting, selected and seller, and read the window calls back in order
// from calls.
class ViewWindows : public ScreenlessChatWindows, public SocialRulesLink {
public:
    bool stallOpenAsVisitor() const override { return visiting; }
    void setStallLabels(const char* title, const char* owner) override {
        calls.push_back(std::string("labels ") + title + " / " + owner);
    }
    void closeStall() override { calls.push_back("close stall"); }
    void cancelPriceConfirm() override { calls.push_back("cancel price"); }
    void hideQuantityEntry() override { calls.push_back("hide quantity"); }
    int checkWhisper(int, std::string_view) const override { return ALLOWED; }
    // Returns true even when selected is 0, so "nobody selected" reaches the caller as id 0. The
    // stall seller below works differently: with seller 0 it returns false, which means no stall
    // is being visited.
    bool selectedPlayer(int32_t& id) const override {
        id = selected;
        return true;
    }
    bool visitedStallSeller(int32_t& id) const override {
        id = seller;
        return seller != 0;
    }
    bool visiting = false;
    int32_t selected = 0;
    int32_t seller = 0;
    std::vector<std::string> calls;
};

// Counts log lines whose source is "net" and ignores their text and level. Tests set lines to 0
// just before the frame of interest, so lines from earlier frames do not count.
class ViewLog : public Tovask::LogSink {
public:
    void write(const char* source, int, const char*, int) override {
        if (source && std::string(source) == "net") ++lines;
    }
    int lines = 0;
};

// Builds payloads byte by byte in little-endian order, without alignment or padding; gaps in a
// layout have to be written with zeros(). Each call returns the same writer, so a whole layout
// reads as one chain ending in .b.
struct Writer {
    Bytes b;
    Writer& i32(int32_t v) {
        // The value goes through uint32_t before the shift, so negative ids keep their plain bit
        // pattern. For example 258 is written as 02 01 00 00 and -1 as FF FF FF FF.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Writer& f32(float f) {
        uint32_t u;
        // Copies the bits of the float instead of converting its value: 0.5f is 0x3F000000 and
        // goes out as 00 00 00 3F.
        std::memcpy(&u, &f, 4);
        return i32(static_cast<int32_t>(u));
    }
    Writer& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Writer& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Writer& bytes(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// Makes the raw record bytes of a character standing at x, z. The base is copied, so one CharInfo
// can serve many records. The default name has blanks on both sides, which lets a test see that
// the actor's name comes out trimmed as "walker".
Bytes recordAt(const CharInfo& base, float x, float z, const char* name = "  walker ") {
    CharInfo info = base;
    info.setPosition(x, z);
    // The whole name field is zeroed first because the copy below leaves out the NUL. The name
    // must be shorter than NAME_SIZE: at that length the terminator is gone, and beyond it the
    // copy runs into the fields that follow.
    std::memset(info.data(), 0, CharInfo::NAME_SIZE);
    std::memcpy(info.data(), name, std::strlen(name));
    return Bytes(info.data(), info.data() + CharInfo::SIZE);
}

// Leaves out y, so height does not enter into any of the distance checks.
float groundDistance(const Vec3& p, float x, float z) {
    return std::sqrt((p.x - x) * (p.x - x) + (p.z - z) * (p.z - z));
}

bool sameHeading(const Vantrel::Quaternion& q, float radians) {
    Vantrel::Quaternion expected;
    expected.setRotationY(radians);
    // A quaternion and its negative describe the same rotation, hence the absolute value of the
    // dot product. For unit quaternions the dot is the cosine of half the angle between them, so
    // the 1e-4 tolerance accepts headings up to about 1.6 degrees apart.
    return std::fabs(std::fabs(expected.dot(q)) - 1.0f) < 1e-4f;
}

// Wires the recorders into the global links and feeds packets to the real handler. The local
// player has key 1 of type player; tests use other ids, or another type, for the actors they
// announce.
class ActorPacketsTest : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        ActorManager::instance();  // built before the local player, whose slot it empties
        own = makeLocal(record(1, 1));
        own->setPosition(Vec3());
        // The links keep pointers to members of this fixture, so whatever is installed here has to
        // be taken out again in TearDown before the members are destroyed.
        EffectLink::install(&effects);
        hudLinks().chat = &panels;
        hudLinks().errorPanel = &panels;
        ChatWindowsLink::install(&windows);
        SocialRulesLink::install(&windows);
        // The notifier is a singleton that outlives the test, so it is reset to keep earlier
        // notices from influencing this one.
        MessageNotifier::instance().reset();
        npcPlacements.clear();
    }
    void TearDown() override {
        // The registry is emptied while the recorders are still installed, so anything its actors
        // call on the way out meets a live object. The world's pointer to the local player is
        // dropped before the actor itself is freed.
        ActorManager::instance().clear();
        world.player.actor = nullptr;
        own.reset();
        npcPlacements.clear();
        SocialRulesLink::install(nullptr);
        ChatWindowsLink::install(nullptr);
        hudLinks() = HudLinks{};
        EffectLink::install(nullptr);
        ActorTest::TearDown();
    }
    ActorManager& registry() { return ActorManager::instance(); }

    // Hands a frame to the dispatcher as the network event does.
    void receive(uint16_t group, uint16_t type, const Bytes& payload) {
        Vantrel::Packet packet;
        packet.setGroup(group);
        packet.setType(type);
        if (!payload.empty()) {
            ASSERT_TRUE(packet.append(payload.data(), static_cast<uint32_t>(payload.size())));
        }
        NetHandler::instance().dispatch(packet);
    }
    // Calls the handler directly because the tests need its bool, which receive() does not pass
    // on.
    bool move(int32_t type, int32_t id, float fromX, float fromZ, float x, float z, uint8_t run,
              uint8_t mode = 0) {
        Writer w;
        // The payload is 40 bytes: type at 0, id at 4, a float at 8, the start x and z at 12 and
        // 16, the target x and z at 20 and 24, the run byte at 28 and the mode at 36. The zeros
        // fill the gaps between and after the single bytes.
        w.i32(type).i32(id).f32(0.5f).f32(fromX).f32(fromZ).f32(x).f32(z).u8(run).zeros(7).u8(mode).zeros(3);
        Vantrel::Packet packet;
        packet.setGroup(5);
        packet.setType(5);
        packet.append(w.b.data(), static_cast<uint32_t>(w.b.size()));
        return NetHandler::instance().onActorMove(packet);
    }
    // Frames 5/1 and 5/3 share this layout, an 8-byte head followed by the record. They differ in
    // effect: 5/1 keeps a player who is already known and lets him catch up, while 5/3 makes him
    // anew.
    void appear(uint16_t type, int32_t kind, int32_t id, const Bytes& rec) {
        receive(5, type, Writer().i32(kind).i32(id).bytes(rec).b);
    }
    Actor* player(int32_t id) { return registry().findActor(id, Actor::TYPE_PLAYER); }
    // Every play of the arrival sound: class 4 starts a new instance while an earlier one plays.
    int arrivalSounds() const {
        // The sum runs from the start of the test and is not reset, so a test that wants the
        // sounds of one step takes the difference before and after it.
        int plays = 0;
        for (SoundFakes::FakeSound* sound : backend.made)
            if (sound->getId() == 800000006) plays += sound->plays;
        return plays;
    }

    // The local player is owned by the fixture and does not count in the registry's size; the
    // world just holds a raw pointer to him.
    std::unique_ptr<Actor> own;
    ViewEffects effects;
    ViewPanels panels;
    ViewWindows windows;
    ViewLog log;
};

// The first frame creates the player; later ones find the same actor and choose walking, running
// or jumping from the distance between where he stands and where the record puts him. The last
// part covers revival, monsters and an unknown type.
TEST_F(ActorPacketsTest, AppearWalksRunsOrJumpsAndRevivesWithEffectAndNearbySound) {
    const CharInfo hero = record(1, 1);
    appear(1, 1, 5, recordAt(hero, 0, 0));
    Actor* actor = player(5);
    ASSERT_NE(nullptr, actor);
    EXPECT_EQ(actor->info().name(), "walker");
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"user 310000001 5 400"}));
    EXPECT_EQ(arrivalSounds(), 1);

    struct Case {
        float distance;
        bool run;
        float speed;
        bool jumped;
    };
    // From the origin, 20 units are walked at speed 1.5, 50 are run at 3.0, and at 80 the actor is
    // put at the target straight away. The limits lie somewhere between these values; the cases do
    // not pin them down.
    const Case cases[] = {{20, false, 1.5f, false}, {50, true, 3.0f, false}, {80, false, 1.5f, true}};
    for (const Case& c : cases) {
        // The same actor goes through all the cases, so he is put back to the origin and to idle
        // each time; otherwise the next distance would be measured from where the previous case
        // left him.
        actor->setPosition(Vec3());
        actor->setActionState(Actor::STATE_IDLE);
        appear(1, 1, 5, recordAt(hero, c.distance, 0));
        ASSERT_EQ(actor, player(5)) << c.distance;
        if (!c.jumped) {
            EXPECT_EQ(actor->running(), c.run) << c.distance;
        }
        EXPECT_FLOAT_EQ(actor->getAnimationSpeed(), c.speed) << c.distance;
        // A jumped actor is already at the target, so the distance is 0. Otherwise no time has
        // passed since the frame, he still stands at the origin, and the distance to the target is
        // the full c.distance.
        EXPECT_NEAR(groundDistance(actor->getPosition(), c.distance, 0), c.jumped ? 0.0f : c.distance, 1e-3f);
        EXPECT_NEAR(groundDistance(actor->moveTarget(), c.distance, 0), 0.0f, 1e-3f) << c.distance;
        EXPECT_TRUE(actor->isMoving()) << c.distance;
        // The block key follows the record at once, even when the actor has yet to walk there.
        EXPECT_EQ(actor->blockKey(), ActorMap::blockKey(c.distance, 0));
    }

    // A dead player comes back where its record says: effect always, the sound only within 50 units.
    for (float at : {40.0f, 60.0f}) {
        effects.calls.clear();
        const int before = arrivalSounds();
        // Being dead is what selects the revival path. At distance 60 a living player would catch
        // up or jump without the arrival effect; a dead one is placed at the record's position
        // with it.
        actor->showDead();
        appear(1, 1, 5, recordAt(hero, at, 0));
        EXPECT_EQ(actor->lifeFlag(), 1);
        EXPECT_FALSE(actor->isDead());
        EXPECT_NEAR(groundDistance(actor->getPosition(), at, 0), 0.0f, 1e-3f);
        EXPECT_EQ(effects.calls, (std::vector<std::string>{"user 310000001 5 400"}));
        EXPECT_EQ(arrivalSounds() - before, at < 50 ? 1 : 0) << at;
    }

    // A monster seen again is made anew; types outside 1-3 are ignored.
    appear(1, 2, 9, recordAt(creature(900), 5, 5));
    Actor* monster = registry().findActor(9, Actor::TYPE_MONSTER);
    ASSERT_NE(nullptr, monster);
    // From here on the earlier monster pointer must not be used, since that actor has been
    // replaced. Comparing addresses would prove nothing either, as the new actor may occupy the
    // old one's memory.
    appear(1, 2, 9, recordAt(creature(900), 6, 6));
    EXPECT_NE(nullptr, registry().findActor(9, Actor::TYPE_MONSTER));
    const size_t count = registry().size();
    appear(1, 4, 10, recordAt(creature(900), 6, 6));
    EXPECT_EQ(count, registry().size());
}

// Each case runs one move frame on an actor standing idle at the origin and checks the movement,
// the pace and the position. Later parts cover the mode that leaves the actor in place and the
// keys that are refused.
TEST_F(ActorPacketsTest, MovesByTypeDistanceAndMode) {
    const CharInfo hero = record(1, 1);
    appear(1, 1, 5, recordAt(hero, 0, 0));
    appear(1, 2, 9, recordAt(creature(900), 0, 0));
    Actor* walker = player(5);
    Actor* monster = registry().findActor(9, Actor::TYPE_MONSTER);
    ASSERT_TRUE(walker && monster);

    struct Case {
        const char* what;
        int32_t type;
        float fromX, x;
        uint8_t run, mode;
        bool moving, running, atTarget;
        float speed;
    };
    // For the player, running raises the speed to 3.0 at 250 units but not at 100, and at 350 he
    // is moved to the target and stays idle. The monster case that starts at -350 stands just 10
    // units from its target yet still jumps, so the distance there comes from the start in the
    // frame. After its jump a monster still counts as moving.
    const Case cases[] = {
        {"player 250 walking", 1, 0, 250, 0, 0, true, false, false, 1.5f},
        {"player 250 running", 1, 0, 250, 1, 0, true, true, false, 3.0f},
        {"player 100 running keeps the pace", 1, 0, 100, 1, 0, true, true, false, 1.5f},
        {"player 350 jumps and idles", 1, 0, 350, 1, 0, false, false, true, 1.5f},
        {"monster 350 from the start jumps", 2, -350, 10, 0, 0, true, false, true, 1.5f},
        {"monster near walks", 2, 0, 100, 1, 0, true, true, false, 1.5f},
    };
    for (const Case& c : cases) {
        Actor* a = c.type == 1 ? walker : monster;
        // Position, run flag and action are all restored, because the two actors are shared
        // between cases. Without clearing the run flag, a walking case could pass or fail on what
        // an earlier running case left behind.
        a->setPosition(Vec3());
        a->setRunFlag(false);
        a->resetAction();
        a->playIdle();
        EXPECT_TRUE(move(c.type, c.type == 1 ? 5 : 9, c.fromX, 0, c.x, 0, c.run, c.mode)) << c.what;
        EXPECT_EQ(a->isMoving(), c.moving) << c.what;
        if (c.moving) {
            EXPECT_EQ(a->running(), c.running) << c.what;
        }
        EXPECT_FLOAT_EQ(a->getAnimationSpeed(), c.speed) << c.what;
        // An actor that did not jump is still at the origin, so its distance to the target equals
        // c.x.
        EXPECT_NEAR(groundDistance(a->getPosition(), c.x, 0), c.atTarget ? 0.0f : c.x, 1e-3f) << c.what;
    }

    // Mode 5 only moves the block key and cell.
    walker->setPosition(Vec3());
    walker->resetAction();
    walker->playIdle();
    // The target is far beyond the 350 units that made the player jump above, yet with mode 5 he
    // neither jumps nor walks. The call still returns true, because the frame was applied to the
    // block key and the cell.
    EXPECT_TRUE(move(1, 5, 0, 0, 3000, 3000, 0, 5));
    EXPECT_NEAR(groundDistance(walker->getPosition(), 0, 0), 0.0f, 1e-3f);
    EXPECT_FALSE(walker->isMoving());
    EXPECT_EQ(walker->blockKey(), ActorMap::blockKey(3000, 3000));
    EXPECT_EQ(walker->cellIndex(), ActorMap::cellIndex(3000, 3000));

    // Unknown, dead and the local player's own key give false and change nothing.
    EXPECT_FALSE(move(1, 77, 0, 0, 10, 0, 0));
    walker->showDead();
    EXPECT_FALSE(move(1, 5, 0, 0, 10, 0, 0));
    EXPECT_FALSE(move(1, 1, 0, 0, 10, 0, 0));
    EXPECT_NEAR(groundDistance(own->getPosition(), 0, 0), 0.0f, 1e-3f);
    EXPECT_FALSE(own->isMoving());
}

// ---- The area snapshot ----

Bytes actorEntry(uint8_t kind, int32_t id, uint8_t state, const Bytes& rec) {
    // A character entry: a 9-byte head of kind, id, state and three zero bytes, then the full
    // record. The kind is also the actor type, 1 to 3. State 5 makes the actor arrive dead, while
    // state 0 leaves it alive.
    return Writer().u8(kind).i32(id).u8(state).zeros(3).bytes(rec).b;
}
Bytes itemEntry(int32_t groundId, int32_t itemId, int32_t count, float x, float z) {
    // A ground item is kind 4 and 25 bytes long: the kind, the ground id, the item id, four zero
    // bytes, the count, x and z. The ground id is the key in the item table; the item id says what
    // lies there.
    return Writer().u8(4).i32(groundId).i32(itemId).zeros(4).i32(count).f32(x).f32(z).b;
}
// A stall sign is kind 6 and 37 bytes long: the kind, the id, one zero byte and a 31-byte title
// starting at offset 6. The title must not be longer than 31 bytes, because the copy does not
// check it against the buffer.
Bytes signEntry(int32_t id, const std::string& title) {
    Bytes e = Writer().u8(6).i32(id).u8(0).b;
    Bytes text(31, 0);
    std::copy(title.begin(), title.end(), text.begin());
    e.insert(e.end(), text.begin(), text.end());
    return e;
}
// Writes the 17-byte head, with the centre x and z at 9 and 13, and then the entries back to back.
// There is no entry count, and no closing kind 0 is added; a test that wants the closing byte
// passes Bytes{0} as an entry.
Bytes snapshot(float x, float z, std::initializer_list<Bytes> entries) {
    Writer w;
    w.u8(0).i32(0).i32(0).f32(x).f32(z);
    for (const Bytes& e : entries) w.bytes(e);
    return w.b;
}

// Three snapshots in a row: one closed before its first entry, one with an entry of each kind plus
// an unknown one, and one that repeats known ids. Each builds on what the one before left in the
// registry.
TEST_F(ActorPacketsTest, SnapshotAppliesEveryKindUntilItsEnd) {
    const CharInfo hero = record(1, 1);
    // Far away (another block): only the window test removes it.
    appear(1, 1, 40, recordAt(hero, 5000, 5000));
    appear(1, 1, 41, recordAt(hero, 10, 0));
    // The closing kind 0 comes first, so nothing is added, but the head alone already clears out
    // actors beyond the window. Player 41, 10 units from the centre, stays although the snapshot
    // does not list him.
    receive(4, 4, snapshot(0, 0, {Bytes{0}, actorEntry(1, 50, 0, recordAt(hero, 20, 0))}));
    EXPECT_EQ(nullptr, player(40));
    EXPECT_NE(nullptr, player(41));
    EXPECT_EQ(nullptr, player(50)) << "entries after kind 0 are not read";

    // Kind 7 is unknown and takes up one byte, so the monster after it must still be read from the
    // right place. The sign for 50 follows the entry that creates player 50, because it needs an
    // actor to attach to.
    receive(4, 4,
            snapshot(0, 0,
                     {actorEntry(1, 50, 0, recordAt(hero, 20, 0, " Anna  ")), Bytes{7},
                      actorEntry(2, 60, 5, recordAt(creature(900), 30, 0)), itemEntry(70, 1203405, 3, 15, 15),
                      signEntry(50, "cheap"), Bytes{0}}));
    Actor* anna = player(50);
    ASSERT_NE(nullptr, anna);
    EXPECT_EQ(anna->info().name(), "Anna");
    EXPECT_EQ(anna->stallSign, "cheap");
    EXPECT_NEAR(groundDistance(anna->getPosition(), 20, 0), 0.0f, 1e-3f);
    Actor* dead = registry().findActor(60, Actor::TYPE_MONSTER);
    ASSERT_NE(nullptr, dead);
    EXPECT_TRUE(dead->isDead());
    ItemModel* item = GroundItemTable::instance().find(70);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(item->ownerValues[0], 3);
    // The snapshot shows items that were already lying there, and they get an appear time of 0.
    EXPECT_EQ(item->getAppearTime(), 0u);

    // The same ground id again replaces the item; a known player catches up.
    receive(4, 4,
            snapshot(0, 0, {itemEntry(70, 1203405, 9, 15, 15), actorEntry(1, 50, 0, recordAt(hero, 60, 0))}));
    ASSERT_NE(nullptr, GroundItemTable::instance().find(70));
    EXPECT_EQ(GroundItemTable::instance().find(70)->ownerValues[0], 9);
    // The same pointer shows that the known player was kept. He stood at 20 and the record says
    // 60, a gap of 40 units, which he covers at a run instead of being moved there.
    EXPECT_EQ(anna, player(50));
    EXPECT_TRUE(anna->running());
    EXPECT_NEAR(groundDistance(anna->moveTarget(), 60, 0), 0.0f, 1e-3f);
}

// For an NPC the id doubles as the index into npcPlacements, and the heading is the placement's
// angle plus 90 degrees. Ids outside the table still create the NPC, which then keeps a heading of
// 0.
TEST_F(ActorPacketsTest, NpcsFaceTheirPlacementOnlyForARealIndex) {
    npcPlacements.assign(5, NpcPlacement{0.0f});
    npcPlacements[3].facingDegrees = 45.0f;
    // The last placement gets a value of its own so that id 5 cannot pass by being clamped to
    // index 4: the heading would then be 100 degrees instead of 0.
    npcPlacements[4].facingDegrees = 10.0f;
    // This is pi / 180, the factor from degrees to radians. For index 3 the expected heading is
    // (45 + 90) degrees, about 2.356 radians.
    const float quarter = 3.14159265f / 180.0f;
    receive(4, 4,
            snapshot(0, 0,
                     {actorEntry(3, 3, 0, recordAt(creature(7), 5, 5)),
                      actorEntry(3, -1, 0, recordAt(creature(7), 6, 6)),
                      actorEntry(3, 5, 0, recordAt(creature(7), 7, 7))}));
    Actor* turned = registry().findActor(3, Actor::TYPE_NPC);
    ASSERT_NE(nullptr, turned);
    EXPECT_TRUE(sameHeading(turned->facing(), (45.0f + 90.0f) * quarter));
    for (int32_t id : {-1, 5}) {
        Actor* npc = registry().findActor(id, Actor::TYPE_NPC);
        ASSERT_NE(nullptr, npc) << id;
        EXPECT_TRUE(sameHeading(npc->facing(), 0.0f)) << id;
        EXPECT_FALSE(npc->isDead());
    }
}

// Sends the local player's key through the snapshot, the appear, the spawn and the move frames.
// The snapshot entry even carries the dead state 5, so an entry that slipped through would show in
// isDead() as well as in the position.
TEST_F(ActorPacketsTest, TheLocalPlayersOwnKeyChangesNothing) {
    const CharInfo hero = record(1, 1);
    const size_t before = registry().size();
    receive(4, 4, snapshot(0, 0, {actorEntry(1, 1, 5, recordAt(hero, 40, 0))}));
    appear(1, 1, 1, recordAt(hero, 40, 0));
    appear(3, 1, 1, recordAt(hero, 40, 0));
    EXPECT_FALSE(move(1, 1, 0, 0, 40, 0, 1));
    EXPECT_EQ(world.player.actor, own.get());
    EXPECT_EQ(before, registry().size());
    EXPECT_NEAR(groundDistance(own->getPosition(), 0, 0), 0.0f, 1e-3f);
    EXPECT_FALSE(own->isDead());
    EXPECT_FALSE(own->isMoving());
}

TEST_F(ActorPacketsTest, HostileSnapshotsKeepWhatCameBeforeTheFault) {
    const CharInfo hero = record(1, 1);
    // An entry cut short: the one before it stays, one log line.
    Bytes cut = snapshot(
        0, 0, {actorEntry(1, 50, 0, recordAt(hero, 20, 0)), actorEntry(1, 51, 0, recordAt(hero, 20, 0))});
    // Takes the last 100 bytes off, so the second record ends early while the first entry is still
    // whole. Entries are applied as they are read, which is why player 50 remains.
    cut.resize(cut.size() - 100);
    log.lines = 0;
    receive(4, 4, cut);
    EXPECT_NE(nullptr, player(50));
    EXPECT_EQ(nullptr, player(51));
    EXPECT_EQ(log.lines, 1);
    // No closing kind 0: everything up to the frame's end applies, nothing logged.
    log.lines = 0;
    receive(4, 4, snapshot(0, 0, {actorEntry(1, 52, 0, recordAt(hero, 20, 0)), signEntry(52, "open")}));
    ASSERT_NE(nullptr, player(52));
    EXPECT_EQ(player(52)->stallSign, "open");
    EXPECT_EQ(log.lines, 0);
    // A frame filled to the limit with one-byte unknown kinds.
    Bytes filler = snapshot(0, 0, {});
    // The 4088 payload bytes and the 8-byte frame header make 4096. After the 17-byte head, 4071
    // bytes of kind 9 remain, each skipped as an entry of its own, so the reader has to advance on
    // every one to reach the end.
    filler.resize(4096 - 8, 9);
    receive(4, 4, filler);
    EXPECT_NE(nullptr, player(52));
    // A title without a NUL keeps 31 bytes.
    Bytes sign = signEntry(52, "");
    // The title starts at offset 6, after the kind, the id and one byte. It is also the last thing
    // in the frame, so a reader looking for a NUL would run past the payload.
    std::fill(sign.begin() + 6, sign.end(), 'T');
    receive(4, 4, snapshot(0, 0, {sign}));
    EXPECT_EQ(player(52)->stallSign, std::string(31, 'T'));
    // A short head.
    log.lines = 0;
    // Twelve bytes are fewer than the 17 of the head, so no entry can be read and one line is
    // logged.
    receive(4, 4, Bytes(12, 0));
    EXPECT_EQ(log.lines, 1);
}

// ---- Leaving, spawning, equipment, rebuilding, stall signs ----

TEST_F(ActorPacketsTest, ARecalledCreatureLeavesWithItsLineAndEffect) {
    // Frame 5/0 holds the type, the id, a flag byte and three zeros. With the flag set, the
    // creature's name and place are still needed for the chat line and the effect, so they have to
    // be taken before the actor is removed.
    appear(1, 2, 9, recordAt(creature(900), 12, 0, "Wolf"));
    receive(5, 0, Writer().i32(2).i32(9).u8(1).zeros(3).b);
    EXPECT_EQ(nullptr, registry().findActor(9, Actor::TYPE_MONSTER));
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"plain 306000002 12 0"}));
    // The colour is 0xFFFF6600. The sentence is converted to CP949 because the source holds UTF-8,
    // while the chat log receives the text in the program's code page, directly after the
    // creature's name.
    EXPECT_EQ(panels.calls,
              (std::vector<std::string>{"chat 9 4294927872 Wolf" +
                                        Platform::utf8ToCp949("이(가) 추적을 포기하고 소환 되었습니다.")}));
    // Without the flag it only leaves; the local player never does.
    appear(1, 2, 9, recordAt(creature(900), 12, 0, "Wolf"));
    panels.calls.clear();
    receive(5, 0, Writer().i32(2).i32(9).u8(0).zeros(3).b);
    // Here the flag is set but the key is the local player's, so neither a removal nor a chat line
    // may follow.
    receive(5, 0, Writer().i32(1).i32(1).u8(1).zeros(3).b);
    EXPECT_EQ(nullptr, registry().findActor(9, Actor::TYPE_MONSTER));
    EXPECT_TRUE(panels.calls.empty());
    EXPECT_EQ(world.player.actor, own.get());
}

// Spawn frames 5/3 put the actor at its record's position, and the effect depends on the type:
// 310000001 for a player and 360000001 for a monster. Both stand within earshot, so the arrival
// sound plays twice.
TEST_F(ActorPacketsTest, SpawnsAreMadeAnewWithTheirTypesEffect) {
    effects.calls.clear();
    appear(3, 1, 5, recordAt(record(1, 1), 10, 0));
    appear(3, 2, 9, recordAt(creature(900), 20, 0));
    Actor* spawned = player(5);
    ASSERT_NE(nullptr, spawned);
    EXPECT_EQ(spawned->actionState(), Actor::STATE_IDLE);
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"user 310000001 5 400", "user 360000001 9 400"}));
    EXPECT_EQ(arrivalSounds(), 2);
    // The sign marks the old actor. If the second spawn merely updated him, the text would still
    // be there; an empty sign shows that a new actor was made, which comparing addresses could not
    // prove.
    spawned->stallSign = "the old one";
    appear(3, 1, 5, recordAt(record(1, 1), 30, 0));
    ASSERT_NE(nullptr, player(5));
    EXPECT_EQ(player(5)->stallSign, "");
    EXPECT_NEAR(groundDistance(player(5)->getPosition(), 30, 0), 0.0f, 1e-3f);
}

// Covers frames 5/12, 5/16 and 5/28 on one player: setting an equipment slot, clearing it, and
// rebuilding the actor from its record.
TEST_F(ActorPacketsTest, EquipmentPartsPastTheSlotsChangeNothingAndRebuildKeepsPlace) {
    appear(1, 1, 5, recordAt(record(1, 1), 10, 0));
    Actor* a = player(5);
    ASSERT_NE(nullptr, a);
    // Eight different non-zero values, so a stray write from a part number past the slots shows up
    // whichever of these bytes it hits.
    const uint8_t states[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(a->info().data() + CharInfo::STATES, states, sizeof states);
    receive(5, 12, Writer().i32(1).i32(5).i32(1203405).u8(14).zeros(3).b);
    EXPECT_EQ(0, std::memcmp(a->info().data() + CharInfo::STATES, states, sizeof states));
    receive(5, 12, Writer().i32(1).i32(5).i32(1203405).u8(3).zeros(3).b);
    EXPECT_EQ(a->info().slotItem(3), 1203405);
    // In frame 5/16 the first byte after the id selects the action and the second names the part.
    // Part 14 has no slot and changes nothing; action 2 leaves the item in slot 3, and action 0
    // empties the slot.
    receive(5, 16, Writer().i32(1).i32(5).u8(1).u8(14).zeros(6).b);
    receive(5, 16, Writer().i32(1).i32(5).u8(2).u8(3).zeros(6).b);
    EXPECT_EQ(a->info().slotItem(3), 1203405);
    receive(5, 16, Writer().i32(1).i32(5).u8(0).u8(3).zeros(6).b);
    EXPECT_EQ(a->info().slotItem(3), 0);

    // Position and heading are set to values that differ from the record's 10, 0. A rebuild that
    // took its place from the record instead of from the old actor would fail the checks below.
    a->setPosition(Vec3(33, 0, 44));
    a->setFacingAngle(1.0f);
    receive(5, 28, Writer().i32(1).i32(5).zeros(4).b);
    Actor* rebuilt = player(5);
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_NEAR(groundDistance(rebuilt->getPosition(), 33, 44), 0.0f, 1e-3f);
    // The target has to match the position as well, or the rebuilt actor would start walking off
    // towards some other point.
    EXPECT_NEAR(groundDistance(rebuilt->moveTarget(), 33, 44), 0.0f, 1e-3f);
    EXPECT_TRUE(sameHeading(rebuilt->facing(), 1.0f));
}

TEST_F(ActorPacketsTest, StallSignsRelabelOrCloseTheWatchedStall) {
    appear(1, 1, 5, recordAt(record(1, 1), 10, 0, "Seller"));
    Actor* seller = player(5);
    ASSERT_NE(nullptr, seller);
    // Builds frame 5/55: type, id, the sign kind and a 31-byte title, 40 bytes together. Kinds 1
    // and 2 set the title, and kind 0 takes the sign down.
    auto sign = [&](uint8_t kind, const std::string& title) {
        Bytes b = Writer().i32(1).i32(5).u8(kind).b;
        Bytes text(31, 0);
        std::copy(title.begin(), title.end(), text.begin());
        b.insert(b.end(), text.begin(), text.end());
        receive(5, 55, b);
    };
    sign(1, "first");
    EXPECT_EQ(seller->stallSign, "first");
    sign(2, "second");
    EXPECT_TRUE(windows.calls.empty()) << "nobody watches it yet";
    // Both conditions are needed before the window reacts: it must be open as a visitor, and the
    // seller must be the actor whose sign changed. The actor's own stallSign follows the frame
    // either way.
    windows.visiting = true;
    windows.seller = 5;
    sign(2, "third");
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"labels third / Seller"}));
    windows.calls.clear();
    sign(0, "");
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"close stall", "cancel price", "hide quantity"}));
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"notice 726"}));
    EXPECT_EQ(seller->stallSign, "");
}

// Whose stall the window shows is the seller of the stall contents it was filled with, whoever is
// selected now: the sign of that seller closes it, another player's sign leaves it open.
TEST_F(ActorPacketsTest, AStallClosedSignClosesTheVisitedStallWhoeverIsSelected) {
    appear(1, 1, 5, recordAt(record(1, 1), 10, 0, "Seller"));
    appear(1, 1, 6, recordAt(record(1, 1), 12, 0, "Other"));
    ASSERT_NE(nullptr, player(5));
    ASSERT_NE(nullptr, player(6));
    // The sign of player 5 is taken down in every case. The window closes just when it is open as
    // a visitor and the seller is 5; the selected player varies across the cases to show that he
    // has no influence.
    struct Case {
        const char* name;
        bool visiting;
        int32_t seller, selected;
        bool closed;
    } cases[] = {
        {"the seller selected", true, 5, 5, true},
        {"another player selected", true, 5, 6, true},
        {"nobody selected", true, 5, 0, true},
        {"another stall visited, the closer selected", true, 6, 5, false},
        {"the window not open as a visitor", false, 5, 5, false},
        {"no stall visited", true, 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.visiting = c.visiting;
        windows.seller = c.seller;
        windows.selected = c.selected;
        windows.calls.clear();
        panels.calls.clear();
        Bytes b = Writer().i32(1).i32(5).u8(0).b;
        // Adds the 31 title bytes as zeros, since a closing sign has the same 40-byte length as
        // the others.
        b.resize(b.size() + 31, 0);
        receive(5, 55, b);
        if (c.closed) {
            EXPECT_EQ(windows.calls,
                      (std::vector<std::string>{"close stall", "cancel price", "hide quantity"}));
            EXPECT_EQ(panels.calls, (std::vector<std::string>{"notice 726"}));
        } else {
            EXPECT_EQ(windows.calls, (std::vector<std::string>{}));
            EXPECT_EQ(panels.calls, (std::vector<std::string>{}));
        }
    }

    // The program's own social rules take the seller from the item rules' copy of the stall contents.
    SocialRulesLink::install(nullptr);
    // The selected player is 6 while the stall belongs to 5, so rules that went by the selection
    // would leave the window open and fail the check.
    SocialState::instance().setSelectedPlayerId(6);
    RecordBytes::putI32(ItemActionManager::instance().visitedStall(), 12, 5);
    windows.visiting = true;
    windows.calls.clear();
    Bytes b = Writer().i32(1).i32(5).u8(0).b;
    b.resize(b.size() + 31, 0);
    receive(5, 55, b);
    // Both singletons outlive the test, so the seller and the selection are cleared here to keep
    // them out of later tests.
    ItemActionManager::instance().reset();
    SocialState::instance().setSelectedPlayerId(0);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"close stall", "cancel price", "hide quantity"}));
}

}  // namespace

namespace {

size_t heapInUse() {
    // Adds the blocks obtained through mmap (hblkhd) to those in use in the arenas (uordblks),
    // because glibc serves large requests by mmap and growth there would otherwise go unseen.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Counts lines from the source "actors". One is created for each case of the flood test, so every
// case starts counting at zero.
class CountingActorLog : public Tovask::LogSink {
public:
    void write(const char* source, int, const char*, int) override {
        if (source && std::string(source) == "actors") ++lines;
    }
    int lines = 0;
};

// Floods of actor frames as a hostile server sends them, cut from one byte stream by the receive
// side's frame cutter and dispatched to the real handler: however many characters it announces, the
// registry keeps at most its bound, logs one line for the burst, and the nearest stay; each frame
// makes at most one actor, and memory stops growing once the registry holds what it keeps.
TEST_F(ActorPacketsTest, FloodsOfActorFramesStayWithinTheRegistryBound) {
    const size_t bound = ActorManager::MAX_ACTORS;
    struct Case {
        const char* name;
        int frames;
        int distinctIds;  // ids cycle through this many
        bool leaveEach;   // every appear followed by its leave
        size_t expectedCount;
        int expectedLogLines;
    } cases[] = {
        {"distinct ids", static_cast<int>(bound) + 500, 1 << 30, false, bound, 1},
        {"distinct ids, eight times the bound", 8 * static_cast<int>(bound), 1 << 30, false, bound, 1},
        {"repeated ids", 3000, 10, false, 10, 0},
        {"appear and leave churn", 3000, 1 << 30, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry().clear();
        CountingActorLog actorLog;
        Bytes stream;
        // Appends a frame as it travels on the wire: a 4-byte length that includes the 8 header
        // bytes, then group 5 and the type. A leave frame with its 12 payload bytes has length 20
        // and starts 14 00 00 00 05 00 00 00.
        auto frame = [&stream](uint16_t type, const Bytes& payload) {
            const uint32_t length = static_cast<uint32_t>(payload.size() + 8);
            for (int i = 0; i < 4; ++i) stream.push_back(static_cast<uint8_t>(length >> (8 * i)));
            stream.push_back(5);
            stream.push_back(0);
            stream.push_back(static_cast<uint8_t>(type));
            stream.push_back(static_cast<uint8_t>(type >> 8));
            stream.insert(stream.end(), payload.begin(), payload.end());
        };
        const CharInfo monster = creature(900);
        for (int i = 0; i < c.frames; ++i) {
            const int32_t id = 100 + i % c.distinctIds;
            // Every one within view, each a little farther out than the one before.
            const float x = 5.0f + 0.1f * static_cast<float>(i % 1000);
            frame(1, Writer().i32(Actor::TYPE_MONSTER).i32(id).bytes(recordAt(monster, x, 0)).b);
            if (c.leaveEach) frame(0, Writer().i32(Actor::TYPE_MONSTER).i32(id).zeros(4).b);
        }
        // Per dispatched frame: the registry's size and the device calls (the buffers of actors made);
        // the heap once the registry holds what it will hold at the end, and at the end.
        size_t most = 0, mostCalls = 0, heapSettled = 0;
        int dispatched = 0, settledAt = 0;
        // Discards the device calls made so far, so the count for the first frame holds that
        // frame's work alone.
        takeCalls();
        const Vantrel::FrameCut cut =
            Vantrel::cutFrames(stream.data(), stream.size(), [&](const uint8_t* bytes, uint32_t length) {
                Vantrel::Packet packet;
                packet.assignFrame(bytes, length);
                NetHandler::instance().dispatch(packet);
                ++dispatched;
                // Sampled after each frame and not just at the end, so going over the bound for a
                // while would be noticed too.
                most = std::max(most, registry().size());
                mostCalls = std::max(mostCalls, takeCalls().size());
                // The recorded effects and the recorder's names are the test's, not the client's, memory.
                effects.calls.clear();
                recorder->forgetNames();
                // Takes the heap reading the first time the registry reaches its final size: after
                // frame 10 with ten repeated ids, and after frame 2 in the churn case, when the
                // first actor has left again.
                if (settledAt == 0 && dispatched > 1 && registry().size() == c.expectedCount) {
                    settledAt = dispatched;
                    heapSettled = heapInUse();
                }
                return true;
            });
        // Read before the checks below, so memory they may allocate is not counted as growth.
        const size_t heapAtEnd = heapInUse();
        EXPECT_EQ(cut.status, Vantrel::FrameCut::DONE);
        EXPECT_EQ(cut.consumed, stream.size());
        EXPECT_LE(most, bound);
        EXPECT_EQ(registry().size(), c.expectedCount);
        EXPECT_EQ(actorLog.lines, c.expectedLogLines);
        // The work of one frame is at most one actor made: its vertex buffer, and its skins' shared
        // index buffers the first time (a single skin in this set).
        EXPECT_LE(mostCalls, 2u);
        // Once the registry holds what it keeps, however many more frames come, memory stays: an
        // actor of this set is kilobytes, a leak of even a small block a frame would show.
        ASSERT_GT(settledAt, 0);
        const size_t late = static_cast<size_t>(dispatched - settledAt);
        // Allows 16 bytes of slack for each later frame; the churn case settles at frame 2 of
        // 6000, which gives 5998 * 16 = 95968 bytes. The unsigned difference in the message is
        // evaluated just on failure, when heapAtEnd is the larger value, so it cannot wrap around.
        EXPECT_LE(heapAtEnd, heapSettled + 16 * late) << heapAtEnd - heapSettled << " bytes more over the "
                                                      << late << " frames after the registry settled";
    }
    // Full of far characters: a near newcomer takes the farthest one's place; a farther one is refused.
    ASSERT_EQ(registry().size(), 0u);
    // Fills the registry with actors 0.1 units apart starting at x = 100, so the last id is the
    // farthest and it is known in advance which one must give way.
    for (size_t i = 0; i < bound; ++i)
        appear(1, Actor::TYPE_MONSTER, static_cast<int32_t>(1000 + i),
               recordAt(creature(900), 100.0f + static_cast<float>(i) * 0.1f, 0));
    ASSERT_EQ(registry().size(), bound);
    const int32_t farthest = static_cast<int32_t>(1000 + bound - 1);
    appear(1, Actor::TYPE_MONSTER, 7, recordAt(creature(900), 3, 0));
    EXPECT_NE(nullptr, registry().findActor(7, Actor::TYPE_MONSTER));
    EXPECT_EQ(nullptr, registry().findActor(farthest, Actor::TYPE_MONSTER));
    // This relies on 900 being beyond the last actor at 100 + 0.1 * (bound - 1), which holds for a
    // bound of up to 8000. With a larger MAX_ACTORS the newcomer would no longer be the farthest.
    appear(1, Actor::TYPE_MONSTER, 8, recordAt(creature(900), 900, 0));
    EXPECT_EQ(nullptr, registry().findActor(8, Actor::TYPE_MONSTER));
    EXPECT_EQ(registry().size(), bound);
}

}  // namespace
