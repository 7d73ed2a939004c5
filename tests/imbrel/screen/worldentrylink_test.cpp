// World entry, revival and the position correction through the game's link on real actors made from
// a generated character set: the actor the first entry makes, the re-entry that keeps it, revival
// and the correction's walk-or-snap on its real position.
#include "imbrel/screen/worldentrylink.h"

#include "../character/actorfixture.h"
#include "../session/mapparts.h"
#include "../session/netfixture.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/session/skillusecontroller.h"

using chartest::FakeActorWorld;
using nettest::Bytes;
using Vantrel::Vec3;

namespace {

// Writes the low byte first: 300 becomes 2C 01 00 00. Going through at() makes an offset beyond
// the payload throw instead of writing outside it.
void putEntryLE(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
// Copies the float's bits rather than converting its value: 55.0f goes out as 0x425C0000, bytes 00
// 00 5C 42.
void putEntryF(Bytes& b, size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putEntryLE(b, at, u);
}

// The program's player data, as the handlers read it.
class EntryActorWorld : public FakeActorWorld {
public:
    // Handlers and tests must work on the same record; with a separate one, what chooseCharacter
    // sets would never reach the actor.
    PlayerData& playerData() override { return PlayerData::instance(); }
};

// The terrain and the map stay out: the handlers' own tests cover them.
class TestedEntryLink : public GameWorldEntryLink {
public:
    TestedEntryLink(ActorManager& registry, ActorWorld& world) : GameWorldEntryLink(&registry, &world) {}
    // Counts the calls instead of loading, so a test can tell that every entry asked for the
    // terrain.
    void initTerrain(float, float) override { ++terrainLoads; }
    MapSettingParts& mapParts() override { return parts; }
    AcceptingMapParts parts;
    int terrainLoads = 0;
};

class SelectStub : public nettest::RecordingSelect {
public:
    // Keeps the last value the entry handler passed, which is the only trace of that call a test
    // can check.
    void setEnteredWorld(bool e) override { entered = e; }
    bool entered = false;
};

class WorldEntryLinkTest : public chartest::ActorTest {
protected:
    // The base fixture comes first because the sound manager handed to entryWorld is taken from
    // it. The link is registered last, once the registry and world it works on exist.
    void SetUp() override {
        ActorTest::SetUp();
        entryWorld.soundManager = sounds.get();
        ActorWorld::install(&entryWorld);
        PlayerData::instance().reset();
        // Player data outlives a single test, so the actor pointer is cleared to make the next
        // entry a first entry.
        PlayerData::instance().actor = nullptr;
        NetHandler& net = NetHandler::instance();
        // The sink owns each packet it receives: it copies the frame into sent, then deletes the
        // packet.
        net.setPacketSink([this](Vantrel::Packet* p) {
            sent.emplace_back(p->frame(), p->frame() + p->length());
            delete p;
            return true;
        });
        net.setSessionControl(&control);
        net.setSelectWindow(&select);
        registry = std::make_unique<ActorManager>();
        link = std::make_unique<TestedEntryLink>(*registry, entryWorld);
        setWorldEntryLink(link.get());
    }
    // The link is unregistered before it is destroyed, so the global pointer never dangles, and it
    // goes before the registry it was given. The sink captures this fixture and must be removed
    // before the fixture ends.
    void TearDown() override {
        setWorldEntryLink(nullptr);
        link.reset();
        registry.reset();
        NetHandler& net = NetHandler::instance();
        net.setPacketSink(nullptr);
        net.setSessionControl(nullptr);
        net.setSelectWindow(nullptr);
        PlayerData::instance().reset();
        ActorTest::TearDown();
    }
    // Calls the handler directly on a built frame. The packet is freed on return and the handler's
    // result is dropped, so a caller that needs the result stores it from inside its lambda.
    template <typename F>
    void handle(uint16_t group, uint16_t type, const Bytes& payload, F handler) {
        std::unique_ptr<Vantrel::Packet> p(nettest::makeFrame(group, type, payload));
        handler(*p);
    }
    // Only the fields set here differ from zero in the payload; the actor id sits at offset 4, low
    // byte first.
    void enter(int32_t actorId) {
        Bytes b(3528, 0);
        b[0] = 1;
        putEntryLE(b, 4, static_cast<uint32_t>(actorId));
        putEntryLE(b, 12, 0);
        putEntryLE(b, 16, 1);
        b[20] = b[21] = 1;
        b[22] = 12;
        handle(4, 1, b, [](Vantrel::Packet& p) { NetHandler::instance().onWorldEntry(p); });
    }
    // A player record of class 1 standing at (x, z), at level 20 (no help topic is looked up).
    void chooseCharacter(float x, float z) {
        PlayerData& data = PlayerData::instance();
        // The raw copy must precede the setters, as it overwrites the whole record including level
        // and position.
        std::memcpy(data.info.data(), chartest::record(1, 1).data(), CharInfo::SIZE);
        data.info.setLevel(20);
        data.stats.statValue = 1'000'000;
        data.info.setPosition(x, z);
    }
    // Counts how often the actor hangs in the map: 0 means it is not drawn, 2 that an entry added
    // it twice.
    int shownCount(const Actor* actor) {
        int n = 0;
        ActorMap& map = registry->actorMap();
        for (int i = 0; i < map.getChildCount(); ++i) n += map.getChild(i) == actor;
        return n;
    }
    Actor* own() { return localActor(PlayerData::instance()); }

    EntryActorWorld entryWorld;
    nettest::RecordingControl control;
    SelectStub select;
    std::vector<Bytes> sent;
    std::unique_ptr<ActorManager> registry;
    std::unique_ptr<TestedEntryLink> link;
};

TEST_F(WorldEntryLinkTest, FirstEntryMakesTheShownLocalActorAndReentryKeepsIt) {
    chooseCharacter(120, -40);
    // The raw pointer is handed to the registry. The entry clears the actors, so the test later
    // looks the monster up by id and does not touch this pointer again.
    Actor* stranger = make(Actor::TYPE_MONSTER, chartest::creature(900), 5).release();
    ASSERT_TRUE(registry->addActor(5, Actor::TYPE_MONSTER, stranger));

    enter(42);
    Actor* actor = own();
    ASSERT_NE(actor, nullptr) << "the first entry makes the local player's actor";
    EXPECT_TRUE(select.entered);
    EXPECT_EQ(actor->idKey(), (IDKey{42, Actor::TYPE_PLAYER}));
    EXPECT_EQ(&actor->world(), &entryWorld);
    EXPECT_EQ(registry->findActor(5, Actor::TYPE_MONSTER), nullptr) << "the entry clears the actors";
    EXPECT_EQ(registry->findActor(42, Actor::TYPE_PLAYER), actor);
    EXPECT_EQ(shownCount(actor), 1);
    EXPECT_EQ(actor->getPosition().x, 120.0f);
    EXPECT_EQ(actor->getPosition().z, -40.0f);
    // The block and cell must be derived from the new position too, or lookups by place would miss
    // the actor.
    EXPECT_EQ(actor->blockKey(), ActorMap::blockKey(120, -40));
    EXPECT_EQ(actor->cellIndex(), ActorMap::cellIndex(120, -40));

    // A map point: the same actor at the confirmed place, still drawn once.
    PlayerData::instance().confirmedX = 800;
    PlayerData::instance().confirmedZ = 900;
    // The confirmed place differs from the 120, -40 chosen at the start, so ending at 800, 900
    // proves which of the two the second entry uses.
    enter(42);
    EXPECT_EQ(own(), actor);
    EXPECT_EQ(shownCount(actor), 1);
    EXPECT_EQ(actor->getPosition().x, 800.0f);
    EXPECT_EQ(actor->getPosition().z, 900.0f);
    EXPECT_EQ(actor->blockKey(), ActorMap::blockKey(800, 900));
    EXPECT_EQ(link->terrainLoads, 2);
}

TEST_F(WorldEntryLinkTest, RevivalStandsTheDeadPlayerUpWhereTheServerSays) {
    chooseCharacter(0, 0);
    enter(42);
    Actor* actor = own();
    ASSERT_NE(actor, nullptr);
    // Death is held both in the played animation and in the life flag; revival has to undo the
    // two, and each is checked below.
    actor->playDeath(0.0f);
    actor->setLifeFlag(0);
    // The monster that felled him stays the target through the death, and his figure's attack aims
    // at it: standing up, a player in battle stance went on fighting it without a click.
    SkillUseController& skills = SkillUseController::instance();
    skills.setTarget(7, Actor::TYPE_MONSTER);
    actor->setLastTargetId(7);
    PlayerData::instance().setFollowTarget(7, Actor::TYPE_MONSTER);

    // The expectations below read these offsets back: 12 and 16 give outer and inner, 24 and 28
    // the position. The last float fills bytes 28 to 31, the end of the payload.
    Bytes b(32, 0);
    b[8] = 2;
    putEntryLE(b, 12, 300);
    putEntryLE(b, 16, 40);
    putEntryF(b, 24, 55);
    putEntryF(b, 28, 66);
    handle(4, 3, b, [](Vantrel::Packet& p) { NetHandler::instance().onRevival(p); });
    EXPECT_EQ(actor->lifeFlag(), 1);
    EXPECT_FALSE(actor->isDead());
    EXPECT_EQ(actor->info().outer(), 300);
    EXPECT_EQ(actor->info().inner(), 40);
    EXPECT_EQ(actor->getPosition().x, 55.0f);
    EXPECT_EQ(actor->getPosition().z, 66.0f);
    EXPECT_EQ(shownCount(actor), 1);
    EXPECT_EQ(skills.targetId(), 0) << "the revived player still holds the old target";
    EXPECT_EQ(skills.targetType(), 0);
    // No target is -1 on the actor but 0 in the controller, so the two checks cannot share a
    // value.
    EXPECT_EQ(actor->lastTargetId(), -1);
    EXPECT_EQ(PlayerData::instance().following, 0);
    // The controller is a shared instance, so its state is cleared for the tests that follow.
    skills.reset();
}

TEST_F(WorldEntryLinkTest, CorrectionsLetANearActorWalkOnAndSnapAFarOne) {
    chooseCharacter(0, 0);
    enter(42);
    Actor* actor = own();
    ASSERT_NE(actor, nullptr);
    // Builds and handles one correction for actor 42, with x at offset 20 and z at 24. The field
    // at 42 is not aligned, which the bytewise writer allows.
    auto correction = [&](float x, float z) {
        Bytes b(48, 0);
        putEntryLE(b, 0, Actor::TYPE_PLAYER);
        putEntryLE(b, 4, 42);
        putEntryF(b, 20, x);
        putEntryF(b, 24, z);
        b[36] = 2;
        putEntryLE(b, 42, 10);
        bool handled = false;
        handle(4, 5, b,
               [&](Vantrel::Packet& p) { handled = NetHandler::instance().onPositionCorrection(p); });
        return handled;
    };
    // The player walks toward the cursor with the left button held.
    PlayerData::instance().pendingAction = 1;
    ASSERT_TRUE(correction(150, 0));
    EXPECT_EQ(actor->getPosition().x, 0.0f) << "150 units: only the cells follow";
    EXPECT_EQ(actor->cellIndex(), ActorMap::cellIndex(150, 0));
    EXPECT_EQ(PlayerData::instance().pendingAction, 1u) << "the walk goes on";
    // The actor still stands at 0, so the distance is 250. Measured from the earlier correction it
    // would be 100, less than the 150 that was let through, and nothing would snap.
    ASSERT_TRUE(correction(250, 0));
    EXPECT_EQ(actor->getPosition().x, 250.0f) << "250 units: snapped";
    EXPECT_EQ(actor->actionState(), Actor::STATE_IDLE);
    EXPECT_EQ(PlayerData::instance().pendingAction, 0u) << "a snap ends the walk toward the cursor";
}

}  // namespace
