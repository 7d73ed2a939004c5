// An actor's skills, hits, states and companions on light actors (an in-memory skeleton, no skins)
// in a recording world: effects, damage numbers, sounds, movement requests, menu and party calls are
// all recorded. Clock and skill table are the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "../sound/sound_fakes.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actorlinks.h"
#include "imbrel/character/actormap.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/menulinks.h"
#include "imbrel/character/partygauges.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/skillrules.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/skill.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/effect/swordlight.h"
#include "platform/pclock.h"
#include "skeleton.h"
#include "tools/mkdata/mkdata_lib.h"

using namespace chartest;
using Vantrel::Vec3;

namespace {

// Motion ids the skeleton knows. Skill motions are written with millions digit 0 and played
// gender-combined by players (gender 1 here: digit 1).
constexpr int32_t SKILL_MOTION_0 = 310000100;
constexpr int32_t SKILL_MOTION_1 = 310000101;
constexpr int32_t SKILL_MOTION_2 = 310000102;
// Players start this id as it stands, with no gender digit: the skeleton knows it as 500 alone,
// and the player case of WhoFlinchesFromAHit still gets its flinch motions.
constexpr int32_t FLINCH_MOTION = 500;
// CompanionTest relies on this number too: the monster it builds with model 5 is expected to come
// out as species 45, so changing the constant alone does not move that test.
constexpr int32_t MONSTER_SPECIES = 45;
constexpr int32_t PLAYER_SPECIES = 6;

// The kind is what sets the three skills apart. Kind 1 lands a cast on hit index 2 whatever index
// the record names, kind 5 starts no cooldown and shows its criticals in number style 1, and kind
// 2 takes neither of these special paths in the tests.
constexpr int32_t STRIKE = 100321;   // kind 1
constexpr int32_t GENERAL = 100322;  // kind 5
constexpr int32_t SPELL = 100323;    // kind 2

// Holds the parts of a skill record that differ between the test skills. skillRecord fills in the
// rest the same way for each of them.
struct SkillSpec {
    int32_t id;
    int16_t kind;
    // Seconds, in table order; the tests expect 0.2 back as a delay of 200 milliseconds. Times
    // left out stay zero and count as no hit: GENERAL gives two times and its hit at index 0 shows
    // two numbers.
    std::vector<float> hitTimes;
};

// Builds the raw bytes of one skill as the table loader reads them, starting from zeros so that
// unset fields are zero. Each id tells its list by the leading digits and its entry by the last
// one, so 350000102 in a recording can only be entry 2 of the second sound list.
std::vector<uint8_t> skillRecord(const SkillSpec& s) {
    std::vector<uint8_t> r(SkillData::RECORD_SIZE, 0);
    // Copying the bytes keeps the write valid at offsets that are not aligned for an int32_t. It
    // also means the record is in the byte order of the machine running the test.
    auto put32 = [&](size_t at, int32_t v) { std::memcpy(r.data() + at, &v, 4); };
    put32(SkillData::ID, s.id);
    std::memcpy(r.data() + SkillData::KIND, &s.kind, 2);
    for (int i = 0; i < 5; ++i) {
        // Five motions are listed but the skeleton holds just the first three, so hit index 3
        // names a motion that exists in the record and cannot play, while index 7 names no entry
        // at all. The tests need both situations.
        put32(SkillData::MOTIONS + 4 * i, 310000100 + i);
        put32(SkillData::EFFECTS + 4 * i, 320000100 + i);
        put32(SkillData::HIT_EFFECTS + 4 * i, 330000100 + i);
        put32(SkillData::SOUNDS_1 + 4 * i, 340000100 + i);
        put32(SkillData::SOUNDS_2 + 4 * i, 350000100 + i);
    }
    // Differs from 1 so that a spawn carrying 1.5 proves the scale was taken from the record.
    float scale = 1.5f;
    std::memcpy(r.data() + SkillData::EFFECT_SCALE, &scale, 4);
    // The length of the list is taken as given: a spec must not hold more times than the record's
    // table has room for, or the copies run on into the bytes behind it.
    for (size_t i = 0; i < s.hitTimes.size(); ++i)
        std::memcpy(r.data() + SkillData::HIT_TIMES + 4 * i, &s.hitTimes[i], 4);
    return r;
}

// Stands in for the effect system: it keeps the calls in one list per kind, in call order, and
// answers the two lookups from maps the test fills. Tests compare the lists directly, so what an
// actor asks for and in which order is what gets checked.
class RecordingEffects : public NoEffectManager {
public:
    struct Stop {
        int32_t templateId, ownerId;
        uint8_t ownerType;
    };
    // Used for damage numbers and for miss texts alike. A miss has no value or style of its own
    // and is stored with value 0 and style -1, so the two lists can be compared the same way.
    struct Number {
        int32_t value, actorId;
        uint8_t actorType;
        uint32_t delay;
        int style;
        bool operator==(const Number&) const = default;
    };
    struct Delayed {
        uint32_t delay;
        int command, a1, a2, a3;
    };
    bool spawnUserXEffect(const UserEffectSpawn& s) override {
        spawns.push_back(s);
        return true;
    }
    void stopUserXEffect(int32_t t, int32_t id, uint8_t type) override { stops.push_back({t, id, type}); }
    // The pointer leads into the map, so an entry must stay in place while an actor may still use
    // it. A species without an entry yields null, which is how the tests set up an actor that has
    // no reaction.
    const SkillEffectEntry* findSkillEffect(int species) const override {
        auto it = reactions.find(species);
        return it == reactions.end() ? nullptr : &it->second;
    }
    // Counting the calls lets a test tell an entry that was never looked up from one that was
    // looked up and had no effect, since both leave the spawn list empty.
    int32_t stateEffectId(int kind) const override {
        ++stateLookups;
        auto it = stateEffects.find(kind);
        return it == stateEffects.end() ? 0 : it->second;
    }
    void spawnDamageNumber(int32_t v, int32_t id, uint8_t type, uint32_t delay, int style) override {
        numbers.push_back({v, id, type, delay, style});
    }
    void spawnDamageText(int32_t id, uint8_t type, uint32_t delay) override {
        misses.push_back({0, id, type, delay, -1});
    }
    // The sixth argument is dropped, so no test can check it through this list.
    void queueDelayedEffect(uint32_t delay, int command, int a1, int a2, int a3, int) override {
        delayed.push_back({delay, command, a1, a2, a3});
    }
    // Matches on the template id alone. A test that cares whose effect it is, or whether it loops,
    // has to look into the spawn itself.
    bool spawned(int32_t templateId) const {
        for (const auto& s : spawns)
            if (s.templateId == templateId) return true;
        return false;
    }
    bool stopped(int32_t templateId) const {
        for (const auto& s : stops)
            if (s.templateId == templateId) return true;
        return false;
    }
    // Empties the recordings but leaves the reactions, the state effects and the lookup count, so
    // a test can call it between steps without setting up its maps again.
    void forget() {
        spawns.clear();
        stops.clear();
        numbers.clear();
        misses.clear();
        delayed.clear();
    }

    std::vector<UserEffectSpawn> spawns;
    std::vector<Stop> stops;
    std::vector<Number> numbers, misses;
    std::vector<Delayed> delayed;
    // Keyed by species. The second value of an entry is the sound of a critical hit and the third
    // the flinch motion, as the hit tests use them.
    std::map<int, SkillEffectEntry> reactions;
    std::map<int, int32_t> stateEffects;
    // Mutable because the lookup that counts is a const method of the interface.
    mutable int stateLookups = 0;
};

// Records which skill slots had their cooldown display refreshed and how often the state button
// was. The recorded index is the slot in the player's skill list, not a skill id.
class RecordingMenu : public ScreenlessMenu {
public:
    void refreshCooldowns(int index) override { cooldowns.push_back(index); }
    void refreshStateButton() override { ++stateButton; }
    std::vector<int> cooldowns;
    int stateButton = 0;
};

// Keeps the gauge values sent for party members, so a test can see the pools as the party display
// gets them, after limits have been applied.
class RecordingParty : public PartyGaugeLink {
public:
    struct Gauge {
        int32_t id;
        int outer, inner;
        bool operator==(const Gauge&) const = default;
    };
    void setMemberGauges(int32_t id, int outer, int inner) override { gauges.push_back({id, outer, inner}); }
    std::vector<Gauge> gauges;
};

// Remembers the last time set for the next skill use. Zero doubles as "not called": a test resets
// it to 0 and expects it to stay so when another actor performs.
class RecordingSkillUse : public IdleSkillUseLink {
public:
    void setNextUseTime(uint32_t t) override { nextUse = t; }
    uint32_t nextUse = 0;
};

class RecordingMoves : public MoveRequestLink {
public:
    struct Move {
        uint8_t kind;
        float x, z;
    };
    void sendMove(uint8_t kind, float x, float z) override { moves.push_back({kind, x, z}); }
    std::vector<Move> moves;
};

// The world around the actors: its own player data, a flat ground, sounds on a recording output heard
// everywhere, the test clock and a registry of the actors the test made.
class SkillWorld : public ProgramActorWorld {
public:
    // The sound manager gets pointers to three members of this same object. They are declared
    // ahead of it and so already exist when it is built.
    SkillWorld() : sounds_(&backend, &soundWorld, &soundOptions) {
        soundWorld.player = &listener;
        // Each species the tests let make a sound gets a hearing radius far beyond the distances
        // used, so a missing sound never comes from the listener's position.
        for (int species : {MONSTER_SPECIES, PLAYER_SPECIES, 41, 200}) soundWorld.radius[species] = 1000.0f;
    }
    // The actors stop their sounds as they go: before the sound manager does.
    ~SkillWorld() override {
        // Members are destroyed in reverse order of declaration, so without these two lines the
        // sound manager, declared last, would go before the actors in owned. The registry holds
        // plain pointers and is emptied first, so no lookup made while an actor is being destroyed
        // can return a deleted one.
        actors.clear();
        owned.clear();
    }
    PlayerData& playerData() override { return data; }
    bool groundHeight(float, float, float& height) override {
        height = 0.0f;
        return true;
    }
    void recentreTerrain(float, float) override {}
    SoundManager& sounds() override { return sounds_; }
    // Reads the platform clock, which the fixture replaces with its fake one. Time therefore moves
    // only when a test advances that clock.
    uint32_t now() override { return Platform::timeGetTime(); }
    Vec3 eyePosition() override { return Vec3(); }
    // The type is part of the key because ids repeat across types: the companions of player 1 also
    // have id 1 and differ from it by types 9 to 11.
    Actor* findActor(int32_t id, uint8_t type) override {
        auto it = actors.find(IDKey{id, type});
        return it == actors.end() ? nullptr : it->second;
    }
    // Takes ownership of the actor. A key already in use is pointed at the new actor, and the
    // former one stays alive in owned, so pointers a test still holds remain valid.
    bool addActor(Actor* actor) override {
        owned.emplace_back(actor);
        actors[actor->idKey()] = actor;
        return true;
    }
    // Notes each request, including one for an actor that is not there, and takes the actor out of
    // the registry without deleting it. The companion test counts requests, not successful
    // removals.
    bool removeActor(int32_t id, uint8_t type) override {
        removed.push_back(IDKey{id, type});
        return actors.erase(IDKey{id, type}) != 0;
    }
    // Sound ids made on the output so far.
    std::vector<int> soundsMade() const {
        // The list covers the whole test and is not cleared by the effect recorder's forget, so
        // tests compare its last entry or its size from before a step.
        std::vector<int> ids;
        for (const auto& c : backend.creates) ids.push_back(c.id);
        return ids;
    }

    PlayerData data;
    SoundFakes::FakeBackend backend;
    SoundFakes::FakeWorld soundWorld;
    SoundFakes::FakeOptions soundOptions;
    SoundFakes::FakeActor listener{0, 0, 0, 1, true};
    std::map<IDKey, Actor*, compIDKey> actors;
    std::vector<std::unique_ptr<Actor>> owned;
    std::vector<IDKey> removed;

private:
    // Has to stay the last member: it is built from the addresses of the sound fakes above it.
    SoundManager sounds_;
};

// Puts a recorder behind each link an actor talks to, loads the three test skills and gives actors
// one shared skeleton, so a test can drive an actor by direct calls and read the outcome from the
// recorders. No frame loop runs: motions advance and queues move only when a test calls for it.
class ActorSkillsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.now = 100000;
        clock.install();
        // The links keep pointers to members of this fixture, which is why TearDown installs null
        // in each of them before the members are destroyed.
        EffectLink::install(&effects);
        MenuLink::install(&menu);
        PartyGaugeLink::install(&party);
        SkillUseLink::install(&skillUse);
        MoveRequestLink::install(&moves);
        std::vector<uint8_t> table;
        for (const SkillSpec& s :
             {SkillSpec{STRIKE, 1, {0.2f, 0.4f, 0.6f, 0, 0.3f, 0.5f}}, SkillSpec{GENERAL, 5, {0.2f, 0.4f}},
              SkillSpec{SPELL, 2, {0.2f, 0.4f, 0.6f}}}) {
            // The records are simply laid end to end; the loader gets one block of three records
            // and no separate index.
            std::vector<uint8_t> r = skillRecord(s);
            table.insert(table.end(), r.begin(), r.end());
        }
        files.set("skills", table);
        ASSERT_TRUE(loadSkillTable("skills"));
    }
    void TearDown() override {
        // This empties the lookup alone. The actors live on in the world's owned list until the
        // fixture is destroyed after TearDown, so in this fixture their destructors run with the
        // links already taken out and the skill table cleared.
        world.actors.clear();
        EffectLink::install(nullptr);
        MenuLink::install(nullptr);
        PartyGaugeLink::install(nullptr);
        SkillUseLink::install(nullptr);
        MoveRequestLink::install(nullptr);
        Platform::setClockForTest(nullptr);
        clearSkillTable();
    }

    // A registered actor on the shared skeleton, idle at `where`.
    Actor* makeActor(int32_t id, uint8_t type, int species, Vec3 where = Vec3()) {
        // Ownership passes to the world in addActor, which never refuses here, so the caller gets
        // a plain pointer it must not delete.
        auto* a = new Actor(&world);
        // Id and type have to be set before addActor, because the registry files the actor under
        // the key made from them.
        a->setId(id);
        a->setType(type);
        a->setSpeciesIndex(species);
        // This gender supplies the 1 in the combined ids, turning 310000101 into 311000101. The
        // skeleton has player motions for this gender only.
        a->info().setGender(1);
        // The expected energies in the tests are counted from these two pools: a hit of -90 on the
        // outer energy, for instance, must leave 910.
        a->info().setOuter(1000);
        a->info().setInner(500);
        EXPECT_TRUE(a->setCoreActor(&skeleton.actor));
        world.addActor(a);
        a->setPosition(where);
        return a;
    }
    // An actor counts as the local player through the pointer in the player data, not through its
    // type, so an actor made local earlier becomes an ordinary player when this is called again.
    Actor* makeLocalPlayer(int32_t id) {
        Actor* a = makeActor(id, Actor::TYPE_PLAYER, PLAYER_SPECIES);
        world.data.actor = a;
        return a;
    }
    // Builds a queue record. With both cast flags set it starts a cast, and with the defaults it
    // performs the skill or lands the cast already running. An empty target list is valid and
    // plays the skill untargeted.
    static QueuedAction action(int32_t skill, uint8_t hitIndex, std::vector<ActionTarget> targets = {},
                               uint8_t castA = 0, uint8_t castB = 0) {
        QueuedAction q;
        q.skillId = skill;
        q.hitIndex = hitIndex;
        q.castFlagA = castA;
        q.castFlagB = castB;
        q.targets = std::move(targets);
        return q;
    }
    // Looks among one-shot actions only. Looping motions, such as the one of a cast, are kept as
    // cycles and have to be checked with findCycle.
    static bool playsAction(const Actor& a, int32_t motion) {
        return a.mixer()->findAction(motion) != nullptr;
    }

    Platform::FakeClock clock;
    ResourceFiles files;
    RecordingEffects effects;
    RecordingMenu menu;
    RecordingParty party;
    RecordingSkillUse skillUse;
    RecordingMoves moves;
    // Before the world: its actors use the skeleton until they go.
    Skeleton skeleton{3,
                      {{SKILL_MOTION_0, 4},
                       {SKILL_MOTION_1, 4},
                       {SKILL_MOTION_2, 4},
                       {311000100, 4},
                       {311000101, 4},
                       {311000102, 4},
                       {FLINCH_MOTION, 4}}};
    SkillWorld world;
};

TEST_F(ActorSkillsTest, PerformingASkillPlaysItsEntriesOfTheHitIndex) {
    Actor* monster = makeActor(7, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    Actor* player = makeActor(8, Actor::TYPE_PLAYER, PLAYER_SPECIES, Vec3(0, 0, 10));

    // A player plays gender-combined motion and effect ids; the sound list follows the hit kind.
    player->playSkillAction(monster, findSkill(STRIKE), 1, 0, 0, 1);
    EXPECT_EQ(player->actionState(), Actor::STATE_SKILL);
    EXPECT_TRUE(playsAction(*player, 311000101));
    ASSERT_EQ(effects.spawns.size(), 1u);
    EXPECT_EQ(effects.spawns[0].templateId, 321000101);
    EXPECT_EQ(effects.spawns[0].ownerId, 8);
    EXPECT_EQ(effects.spawns[0].targetId, 7);
    EXPECT_EQ(effects.spawns[0].targetType, Actor::TYPE_MONSTER);
    EXPECT_FALSE(effects.spawns[0].loop);
    EXPECT_FLOAT_EQ(effects.spawns[0].scale, 1.5f);
    EXPECT_EQ(player->lastTargetId(), 7);
    // Sound ids are not combined with the gender: the player makes 340000101 as the record has it,
    // while its motion and effect ids both gain the extra digit.
    EXPECT_EQ(world.soundsMade(), std::vector<int>{340000101});

    // A monster plays the ids as they are; a miss takes the second sound list.
    effects.forget();
    // The last argument is the hit kind, and 0 is a miss. That selects the second sound list, so
    // index 2 gives 350000102 instead of 340000102.
    monster->playSkillAction(player, findSkill(STRIKE), 2, 0, 0, 0);
    EXPECT_TRUE(playsAction(*monster, SKILL_MOTION_2));
    EXPECT_TRUE(effects.spawned(320000102));
    EXPECT_EQ(world.soundsMade().back(), 350000102);

    // A hit index past the lists: no motion, effect or sound, and with nothing to play the skill ends
    // at once.
    effects.forget();
    // Sounds accumulate over the test, so the count from before the call is needed to show that
    // the call added none.
    const size_t made = world.soundsMade().size();
    monster->playSkillAction(player, findSkill(STRIKE), 7, 0, 0, 1);
    EXPECT_TRUE(effects.spawns.empty());
    EXPECT_EQ(world.soundsMade().size(), made);
    // Holds for the motion of index 2 as well, which was started just before: the failed play
    // leaves nothing of the earlier skill running.
    EXPECT_TRUE(monster->mixer()->actions().empty());
    EXPECT_EQ(monster->actionState(), Actor::STATE_IDLE);
}

// The skeleton holds motions 0-2 of each list and no motion 3: a skill played at hit index 3 has
// nothing the mixer can start, and only a started motion's end ever took an actor out of the skill
// state, so such an actor stood in it for good with its queue held.
TEST_F(ActorSkillsTest, ASkillWhoseMotionCannotPlayEndsAtOnce) {
    struct Case {
        const char* name;
        uint8_t type;
        bool local, dead;
        int hitIndex;
        int32_t stateAfterPlay;
        bool queueWaitsForTheMotion;
    };
    const Case cases[] = {
        {"local player, motion plays", Actor::TYPE_PLAYER, true, false, 1, Actor::STATE_SKILL, true},
        {"local player, no motion", Actor::TYPE_PLAYER, true, false, 3, Actor::STATE_IDLE, false},
        {"other player, no motion", Actor::TYPE_PLAYER, false, false, 3, Actor::STATE_IDLE, false},
        {"monster, no motion", Actor::TYPE_MONSTER, false, false, 3, Actor::STATE_IDLE, false},
        {"dead monster, no motion", Actor::TYPE_MONSTER, false, true, 3, Actor::STATE_DEAD, false},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the player data left by the case before. The pointer to the local player survives
        // a reset, but each case makes its actor under a fresh id, so none of them is mistaken for
        // an earlier one.
        world.data.reset();
        Actor* actor = c.local ? makeLocalPlayer(++id)
                               : makeActor(++id, c.type,
                                           c.type == Actor::TYPE_PLAYER ? PLAYER_SPECIES : MONSTER_SPECIES);
        // Death outranks the skill's end: when nothing can play, the actor must stay dead and not
        // be put back to idle.
        if (c.dead) actor->showDead();
        actor->playSkillAction(nullptr, findSkill(SPELL), c.hitIndex, 0, 0, 1);
        EXPECT_EQ(actor->actionState(), c.stateAfterPlay);
        if (c.dead) continue;

        // The next record: a player busy with a skill holds it until the motion ends.
        actor->actionQueue().push_back(action(SPELL, 0));
        actor->updateActionQueue();
        if (c.type == Actor::TYPE_PLAYER && c.queueWaitsForTheMotion) {
            EXPECT_EQ(actor->actionQueue().size(), 1u);
            // Two hundred steps of 0.05 seconds allow the motion ten seconds. The bound makes a
            // state that never ends fail the next check instead of hanging the test.
            for (int frame = 0; frame < 200 && actor->actionState() == Actor::STATE_SKILL; ++frame)
                actor->mixer()->update(0.05f);
            EXPECT_NE(actor->actionState(), Actor::STATE_SKILL) << "the motion's end leaves the state";
            // The end of the motion changes the state but does not take the next record by itself;
            // that happens at the following queue update.
            actor->updateActionQueue();
        }
        EXPECT_TRUE(actor->actionQueueEmpty());
        EXPECT_EQ(actor->actionState(), Actor::STATE_SKILL);
        const int32_t motion = c.type == Actor::TYPE_PLAYER ? 311000100 : SKILL_MOTION_0;
        EXPECT_TRUE(playsAction(*actor, motion)) << "the next record plays its own motion";
    }
}

TEST_F(ActorSkillsTest, ACastWhoseStartingMotionCannotPlayGoesStraightToItsLoop) {
    Actor* caster = makeActor(8, Actor::TYPE_PLAYER, PLAYER_SPECIES);
    // The flags ask for a cast and index 3 has no playable motion. Waiting for the end of a
    // starting motion would then last for good, so the loop has to begin within this same update.
    caster->actionQueue().push_back(action(STRIKE, 3, {}, 1, 1));
    caster->updateActionQueue();
    EXPECT_EQ(caster->actionState(), Actor::STATE_CASTING);
    EXPECT_EQ(caster->castingSkill(), findSkill(STRIKE));
    EXPECT_NE(caster->mixer()->findCycle(311000101), nullptr) << "the loop of index 1 runs";

    // The landing record still ends the cast.
    caster->actionQueue().push_back(action(STRIKE, 0));
    caster->updateActionQueue();
    EXPECT_EQ(caster->castingSkill(), nullptr);
    // The record says index 0, yet the motion is that of index 2, because a cast of kind 1 lands
    // on that entry.
    EXPECT_TRUE(playsAction(*caster, 311000102));
}

TEST_F(ActorSkillsTest, WeaponTrailsRunWhileTheSkillPlays) {
    // The trail table is shared by the whole program, so definitions left by other tests have to
    // go before this one counts the trails.
    SwordLightTable::instance().clear();
    SwordLightDef def;
    def.segments = 2;
    def.hand = 2;
    SwordLightTable::instance().addMobTrail(MONSTER_SPECIES, def);
    Actor* monster = makeActor(7, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    monster->attachWeapon();
    // The trail already exists on the actor and no longer needs its definition. Clearing here,
    // ahead of the first assertion that can leave the test, keeps the entry from reaching other
    // tests.
    SwordLightTable::instance().clear();
    ASSERT_EQ(monster->trails().size(), 1u);
    auto* trail = dynamic_cast<SwordLightEffect*>(monster->trails()[0]);
    ASSERT_NE(trail, nullptr);
    EXPECT_FALSE(trail->isActive());
    monster->playSkillAction(nullptr, findSkill(SPELL), 0, 0, 0, 1);
    EXPECT_TRUE(trail->isActive()) << "restarted as the attack begins";
    monster->deformAndUpload();
    EXPECT_TRUE(trail->isActive());
    monster->stopAndIdle();
    // Leaving the attack does not end the trail by itself. The trail compares the state of its
    // owner during the upload, so one more upload is needed before it is gone.
    monster->deformAndUpload();
    EXPECT_FALSE(trail->isActive()) << "gone in the frame the attack ends";
}

TEST_F(ActorSkillsTest, TheLocalPlayersSkillStartsItsCooldown) {
    Actor* me = makeLocalPlayer(1);
    world.data.skills[4].skillId = STRIKE;
    world.data.cooldownDuration[4] = 3000;
    world.data.skills[5].skillId = GENERAL;
    world.data.cooldownDuration[5] = 3000;
    struct Case {
        int32_t skill;
        int hitIndex;
        bool cooldown;
    };
    // Only the first hit of a skill that is not a general one starts the cooldown.
    const Case cases[] = {{STRIKE, 0, true}, {STRIKE, 1, false}, {GENERAL, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skill << "/" << c.hitIndex);
        // Ends the cooldown a previous case started, which would otherwise make the skill look
        // unready again. It must not clear the local player, since the actor is not registered as
        // such again inside the loop.
        world.data.reset();
        world.data.skills[4].skillId = STRIKE;
        world.data.cooldownDuration[4] = 3000;
        // The general skill gets a slot and a duration as well, so a cooldown started for it by
        // mistake would be seen.
        world.data.skills[5].skillId = GENERAL;
        world.data.cooldownDuration[5] = 3000;
        menu.cooldowns.clear();
        // Moves the expected time on from case to case, so a value left over from the previous one
        // cannot satisfy the check on the next use.
        clock.advance(50);
        me->playSkillAction(nullptr, findSkill(c.skill), c.hitIndex, 0, 0, 1);
        // This wait applies in all three cases, whether or not the skill starts its own cooldown.
        EXPECT_EQ(skillUse.nextUse, clock.now + 800);
        EXPECT_EQ(world.data.isSkillReady(c.skill), !c.cooldown);
        EXPECT_EQ(menu.cooldowns, c.cooldown ? std::vector<int>{4} : std::vector<int>{});
    }
    // Other actors leave the controller alone.
    skillUse.nextUse = 0;
    makeActor(2, Actor::TYPE_PLAYER, PLAYER_SPECIES)->playSkillAction(nullptr, findSkill(STRIKE), 0, 0, 0, 1);
    EXPECT_EQ(skillUse.nextUse, 0u);
}

// Each number gets the total divided by the count of hits, rounded toward zero, and the last takes
// what is left. So -100 over three hits gives -33, -33 and -34, and -7 over two gives -3 and -4.
// The style is 3 for a plain hit, 4 for a critical and 1 for a critical of a general skill.
TEST_F(ActorSkillsTest, HitsSplitTheChangeOverTheSkillsHitTimes) {
    Actor* attacker = makeActor(7, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    struct Case {
        const char* name;
        int32_t skill;
        int hitIndex;
        // Decides what a hit shows: 0 is a miss, 1 a plain hit, 2 a critical, 3 the hit effect
        // without numbers and 9 nothing but the change of the energies.
        int hitKind;
        int32_t outer;
        std::vector<RecordingEffects::Number> numbers;
        std::vector<RecordingEffects::Number> misses;
        bool hitEffect;
    };
    const Case cases[] = {
        {"three hits",
         SPELL,
         0,
         1,
         -100,
         {{-33, 9, 2, 200, 3}, {-33, 9, 2, 400, 3}, {-34, 9, 2, 600, 3}},
         {},
         true},
        {"critical of a general skill",
         GENERAL,
         0,
         2,
         -7,
         {{-3, 9, 2, 200, 1}, {-4, 9, 2, 400, 1}},
         {},
         true},
        {"critical", SPELL, 0, 2, -9, {{-3, 9, 2, 200, 4}, {-3, 9, 2, 400, 4}, {-3, 9, 2, 600, 4}}, {}, true},
        {"miss", SPELL, 0, 0, 0, {}, {{0, 9, 2, 200, -1}, {0, 9, 2, 400, -1}, {0, 9, 2, 600, -1}}, false},
        {"effect only", SPELL, 0, 3, -50, {}, {}, true},
        {"energy only", SPELL, 0, 9, -50, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effects.forget();
        // Taking the old target out of the registry first gives each case a new one with full
        // pools under the same id, as the expected numbers name id 9 throughout.
        world.actors.erase(IDKey{9, 2});
        Actor* target = makeActor(9, Actor::TYPE_MONSTER, MONSTER_SPECIES);
        target->applyHit(attacker, findSkill(c.skill), c.hitIndex, c.outer, -5, c.hitKind, 0, 0);
        EXPECT_EQ(effects.numbers, c.numbers);
        EXPECT_EQ(effects.misses, c.misses);
        EXPECT_EQ(effects.spawned(330000100), c.hitEffect);
        // The pool takes the whole change at once. The hit times delay just the display, so 900 is
        // already there while the last -34 is still to appear.
        EXPECT_EQ(target->info().outer(), 1000 + c.outer);
        // The inner change of -5 is applied whatever the hit kind, a miss included, and shows no
        // number.
        EXPECT_EQ(target->info().inner(), 495);
        EXPECT_EQ(target->lastAttackerId(), 7);
    }
}

TEST_F(ActorSkillsTest, HitIndexOutsideTheListsStillAppliesTheWholeChange) {
    Actor* attacker = makeActor(8, Actor::TYPE_PLAYER, PLAYER_SPECIES);
    Actor* target = makeActor(9, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    // Index 200 has no hit times to split by, so the change is shown as one number without delay
    // and still leaves the pool at 1000 - 90 = 910.
    target->applyHit(attacker, findSkill(STRIKE), 200, -90, 0, 1, 0, 0);
    ASSERT_EQ(effects.numbers.size(), 1u);
    EXPECT_EQ(effects.numbers[0].value, -90);
    EXPECT_EQ(effects.numbers[0].delay, 0u);
    EXPECT_TRUE(effects.spawns.empty()) << "no hit effect of an entry that does not exist";
    EXPECT_EQ(target->info().outer(), 910);
}

TEST_F(ActorSkillsTest, WhoFlinchesFromAHit) {
    effects.reactions[MONSTER_SPECIES] = {MONSTER_SPECIES, 777, FLINCH_MOTION};
    effects.reactions[PLAYER_SPECIES] = {PLAYER_SPECIES, 778, FLINCH_MOTION};
    // The npc species has a playable reaction too, so the npc case shows that the actor's type,
    // and not a missing entry, keeps it from flinching.
    effects.reactions[200] = {200, 779, FLINCH_MOTION};
    struct Case {
        const char* name;
        uint8_t type;
        int species;
        int32_t outer;
        bool busy;  // performing a skill
        bool flinches;
        bool dead = false;
    };
    const Case cases[] = {
        {"monster", Actor::TYPE_MONSTER, MONSTER_SPECIES, -10, false, true},
        {"companion", Actor::TYPE_COMPANION_1, MONSTER_SPECIES, -10, false, true},
        {"player", Actor::TYPE_PLAYER, PLAYER_SPECIES, -10, false, true},
        {"player performing a skill", Actor::TYPE_PLAYER, PLAYER_SPECIES, -10, true, false},
        {"npc", Actor::TYPE_NPC, 200, -10, false, false},
        {"a gain", Actor::TYPE_MONSTER, MONSTER_SPECIES, 10, false, false},
        {"dead monster", Actor::TYPE_MONSTER, MONSTER_SPECIES, -10, false, false, true},
    };
    Actor* attacker = makeActor(7, Actor::TYPE_MONSTER, 41);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effects.forget();
        world.actors.erase(IDKey{9, c.type});
        // The position appears again in the delayed commands as 12 and 34, so it has to differ
        // from the origin for that check to mean anything.
        Actor* target = makeActor(9, c.type, c.species, Vec3(12, 0, 34));
        // An inner art is given up before the flinch is decided; a skill being performed is not.
        target->info().setInnerArtSkill(555);
        if (c.busy) target->playSkillAction(nullptr, findSkill(SPELL), 0, 0, 0, 1);
        if (c.dead) target->showDead();
        // Drops what the skill of the busy case has recorded, leaving only the calls made by the
        // hit.
        effects.forget();
        target->applyHit(attacker, findSkill(SPELL), 0, c.outer, 0, 1, 0, 0);
        EXPECT_EQ(target->hitFlash(), 1000);
        // Just players give up an inner art when hit, and this one does so even while it is busy
        // with a skill and does not flinch. The other types keep 555.
        EXPECT_EQ(target->info().innerArtSkill(), c.type == Actor::TYPE_PLAYER ? 0 : 555);
        if (c.flinches) {
            EXPECT_EQ(target->actionState(), Actor::STATE_FLINCH);
            EXPECT_EQ(target->info().battleMode(), 1);
            ASSERT_EQ(target->mixer()->actions().size(), 3u) << "one flinch per hit";
            // Each of the three hits gets its own reaction, delayed by that hit's time. The third
            // starts after 0.6 seconds, in step with its damage number.
            EXPECT_FLOAT_EQ(target->mixer()->actions()[2]->startDelay, 0.6f);
            ASSERT_EQ(effects.delayed.size(), 3u);
            // One delayed command goes with each hit, and the second waits 0.4 seconds, given here
            // in milliseconds.
            EXPECT_EQ(effects.delayed[1].delay, 400u);
            EXPECT_EQ(effects.delayed[1].command, EffectLink::COMMAND_SPECIAL_MOVE);
            EXPECT_EQ(effects.delayed[1].a2, 12);
            EXPECT_EQ(effects.delayed[1].a3, 34);
        } else {
            EXPECT_NE(target->actionState(), Actor::STATE_FLINCH);
            EXPECT_EQ(target->actionState() == Actor::STATE_DEAD, c.dead);
            EXPECT_TRUE(effects.delayed.empty());
        }
    }
}

// Only the end of a started reaction motion takes an actor out of the flinch: a species without a
// reaction, or whose reaction motion the skeleton lacks (501), stood frozen in it with its idle cycle
// cleared by the hit until something else moved it.
TEST_F(ActorSkillsTest, AFlinchWithoutAReactionMotionEndsAtOnce) {
    // The skeleton is built without this id, which gives an entry that is found while its motion
    // cannot be started. That differs from the cases with no entry at all.
    constexpr int32_t MISSING_MOTION = 501;
    struct Case {
        const char* name;
        uint8_t type;
        int species;
        bool reaction;
        int32_t motion;
        bool recordWaits;  // a record of the actor's queue waits for the flinch to end
        int32_t stateAfterHit;
    };
    const Case cases[] = {
        {"monster, motion plays", Actor::TYPE_MONSTER, MONSTER_SPECIES, true, FLINCH_MOTION, false,
         Actor::STATE_FLINCH},
        {"monster, motion not loaded", Actor::TYPE_MONSTER, MONSTER_SPECIES, true, MISSING_MOTION, false,
         Actor::STATE_IDLE},
        {"monster, no reaction", Actor::TYPE_MONSTER, MONSTER_SPECIES, false, 0, false, Actor::STATE_IDLE},
        {"player, motion not loaded", Actor::TYPE_PLAYER, PLAYER_SPECIES, true, MISSING_MOTION, false,
         Actor::STATE_IDLE},
        {"companion, no reaction", Actor::TYPE_COMPANION_1, MONSTER_SPECIES, false, 0, false,
         Actor::STATE_IDLE},
        {"monster, no motion, a record waiting", Actor::TYPE_MONSTER, MONSTER_SPECIES, true, MISSING_MOTION,
         true, Actor::STATE_IDLE},
    };
    Actor* attacker = makeActor(7, Actor::TYPE_MONSTER, 41);
    int32_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reactions are kept by species and several cases share one, so an entry of an earlier
        // case would hide the missing one.
        effects.reactions.clear();
        if (c.reaction) effects.reactions[c.species] = {c.species, 0, c.motion};
        Actor* target = makeActor(++id, c.type, c.species);
        // Queued before the hit, so the flinch ends at once with a record already waiting. The
        // state is still expected to be idle right after the hit; the record starts at the next
        // update.
        if (c.recordWaits) target->actionQueue().push_back(action(SPELL, 0));
        target->applyHit(attacker, findSkill(SPELL), 0, -10, 0, 1, 0, 0);
        EXPECT_EQ(target->actionState(), c.stateAfterHit);
        EXPECT_EQ(target->info().battleMode(), 1) << "the hit still puts it in battle stance";
        if (c.stateAfterHit == Actor::STATE_FLINCH) {
            for (int frame = 0; frame < 200 && target->actionState() == Actor::STATE_FLINCH; ++frame)
                target->mixer()->update(0.05f);
            EXPECT_EQ(target->actionState(), Actor::STATE_IDLE) << "the motion's end leaves the flinch";
        } else {
            // Also shows that no half-started reaction stays behind in the mixer.
            EXPECT_TRUE(target->mixer()->actions().empty());
        }
        if (c.recordWaits) {
            target->updateActionQueue();
            EXPECT_TRUE(target->actionQueueEmpty());
            EXPECT_TRUE(playsAction(*target, SKILL_MOTION_0)) << "the waiting record plays at once";
        }
    }
}

TEST_F(ActorSkillsTest, ACriticalHitPlaysTheSpeciesHitSound) {
    effects.reactions[MONSTER_SPECIES] = {MONSTER_SPECIES, 777, FLINCH_MOTION};
    Actor* attacker = makeActor(7, Actor::TYPE_MONSTER, 41);
    Actor* target = makeActor(9, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    // The plain hit comes first because the recorded sounds are never cleared: zero after it and
    // one after the critical pin the sound to hit kind 2. With no change of energy in either, the
    // sound does not depend on the damage.
    target->applyHit(attacker, findSkill(SPELL), 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(world.backend.createsOf(777), 0);
    target->applyHit(attacker, findSkill(SPELL), 0, 0, 0, 2, 0, 0);
    EXPECT_EQ(world.backend.createsOf(777), 1);
}

TEST_F(ActorSkillsTest, EnergiesOfPlayersReachThePartyAndThePlayerData) {
    Actor* attacker = makeActor(7, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    Actor* me = makeLocalPlayer(1);
    Actor* friendly = makeActor(2, Actor::TYPE_PLAYER, PLAYER_SPECIES);

    // Kind 9 changes the energies without any display, which leaves the gauges as the thing to
    // check: 1000 - 30 and 500 - 20.
    friendly->applyHit(attacker, findSkill(SPELL), 0, -30, -20, 9, 0, 0);
    EXPECT_EQ(party.gauges, (std::vector<RecordingParty::Gauge>{{2, 970, 480}}));

    // Without the passive the loss stays on the outer energy; with it the inner energy takes it.
    me->applyHit(attacker, findSkill(SPELL), 0, -120, 0, 9, 0, 0);
    EXPECT_EQ(me->info().outer(), 880);
    // The player data holds its own copy of the record beside the actor's, and both have to agree
    // after each hit.
    EXPECT_EQ(world.data.info.outer(), 880);
    // From here on a loss of outer energy is moved to the inner pool if that can pay for it in
    // full. The next hit of -120 leaves the outer at 880 and takes the inner from 500 to 380.
    world.data.raisePassiveSkill(42, 1);
    me->applyHit(attacker, findSkill(SPELL), 0, -120, 0, 9, 0, 0);
    EXPECT_EQ(me->info().outer(), 880);
    EXPECT_EQ(me->info().inner(), 380);
    EXPECT_EQ(world.data.info.inner(), 380);
    // A loss larger than the inner energy is not moved.
    me->applyHit(attacker, findSkill(SPELL), 0, -381, 0, 9, 0, 0);
    // 381 is one more than the inner pool holds, so the move is refused as a whole and not split:
    // the outer goes from 880 to 499 and the inner keeps its 380.
    EXPECT_EQ(me->info().outer(), 499);
    EXPECT_EQ(me->info().inner(), 380);
    EXPECT_EQ(world.data.info.outer(), 499);
}

// The death frame empties the pool and lays the actor down; the killing hit, still waiting in its
// attacker's queue, lands after it and must not take the pool below empty anywhere it shows.
TEST_F(ActorSkillsTest, AKillingHitLandingAfterTheDeathFrameLeavesThePoolsEmpty) {
    Actor* bandit = makeActor(7, Actor::TYPE_MONSTER, MONSTER_SPECIES, Vec3(0, 0, 20));
    Actor* me = makeLocalPlayer(1);
    // Both copies are emptied, as a hit writes to the two of them and either could go below zero.
    me->info().setOuter(0);
    world.data.info.setOuter(0);
    me->showDead();
    // The target entry carries -90 for the outer energy, which is already 0, and -600 for the
    // inner, which has 500. Each pool therefore has to stop at zero on its own.
    bandit->actionQueue().push_back(action(SPELL, 0, {{Actor::TYPE_PLAYER, 1, 1, -90, -600}}));
    bandit->updateActionQueue();
    ASSERT_TRUE(bandit->actionQueueEmpty());
    EXPECT_EQ(me->info().outer(), 0);
    EXPECT_EQ(me->info().inner(), 0);
    EXPECT_EQ(world.data.info.outer(), 0);
    // The gauges must get the limited values, not the raw results of -90 and -100.
    EXPECT_EQ(party.gauges, (std::vector<RecordingParty::Gauge>{{1, 0, 0}}));
    EXPECT_EQ(me->actionState(), Actor::STATE_DEAD);
}

TEST_F(ActorSkillsTest, TheLocalPlayerStopsWhenHitWhileMoving) {
    Actor* attacker = makeActor(7, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    Actor* me = makeLocalPlayer(1);
    me->setPosition(Vec3(5, 0, 5));
    me->position() = Vec3(6, 0, 5);  // one step on
    me->setMoveTarget(Vec3(50, 0, 5));
    me->startMoveAnimation();
    ASSERT_TRUE(me->isMoving());
    // Read before the hit, because the hit changes the position. The stop request, the actor's
    // position and its move target all have to take this point: a target left at 50 would let the
    // actor walk on.
    const Vec3 before = me->previousPosition();
    world.data.pendingAction = 77;
    me->applyHit(attacker, findSkill(SPELL), 0, -10, 0, 1, 0, 0);
    ASSERT_EQ(moves.moves.size(), 1u);
    EXPECT_EQ(moves.moves[0].kind, Actor::MOVE_STOP);
    EXPECT_FLOAT_EQ(moves.moves[0].x, before.x);
    EXPECT_FLOAT_EQ(me->getPosition().x, before.x);
    EXPECT_FLOAT_EQ(me->moveTarget().x, before.x);
    // An action waiting for the end of the walk is dropped with it, since the walk will not
    // arrive.
    EXPECT_EQ(world.data.pendingAction, 0u);
}

TEST_F(ActorSkillsTest, QueueStepHitsTheTargetsThenPerforms) {
    Actor* monster = makeActor(7, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    Actor* a = makeActor(9, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    Actor* b = makeActor(10, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    monster->actionQueue().push_back(action(SPELL, 1,
                                            {{Actor::TYPE_MONSTER, 9, 1, -40, 0},
                                             {Actor::TYPE_MONSTER, 99, 1, -40, 0},  // gone: skipped
                                             {Actor::TYPE_MONSTER, 10, 1, -60, 0}}));
    monster->updateActionQueue();
    EXPECT_TRUE(monster->actionQueueEmpty());
    EXPECT_EQ(monster->info().battleMode(), 1) << "peace becomes battle";
    EXPECT_EQ(a->info().outer(), 960);
    EXPECT_EQ(b->info().outer(), 940);
    // Last target first.
    ASSERT_FALSE(effects.numbers.empty());
    EXPECT_EQ(effects.numbers.front().actorId, 10);
    // The first target in the list is handled last and is the one that stays as the actor's
    // target.
    EXPECT_EQ(monster->lastTargetId(), 9);
    EXPECT_EQ(monster->actionState(), Actor::STATE_SKILL);
    EXPECT_TRUE(playsAction(*monster, SKILL_MOTION_1));

    // Without targets: the action plays untargeted.
    monster->actionQueue().push_back(action(SPELL, 2));
    monster->updateActionQueue();
    EXPECT_TRUE(playsAction(*monster, SKILL_MOTION_2));

    // An unknown skill leaves the queue without playing; a player busy with a skill keeps its record.
    monster->actionQueue().push_back(action(999, 0));
    monster->updateActionQueue();
    EXPECT_TRUE(monster->actionQueueEmpty());
    Actor* player = makeActor(8, Actor::TYPE_PLAYER, PLAYER_SPECIES);
    player->playSkillAction(nullptr, findSkill(SPELL), 0, 0, 0, 1);
    player->actionQueue().push_back(action(SPELL, 1));
    player->updateActionQueue();
    EXPECT_EQ(player->actionQueue().size(), 1u);
}

TEST_F(ActorSkillsTest, AMovingActorFinishesItsMoveFirst) {
    struct Case {
        uint8_t type;
        float speed;
    };
    for (const Case& c : {Case{Actor::TYPE_PLAYER, 4.5f}, Case{Actor::TYPE_MONSTER, 2.25f}}) {
        world.actors.erase(IDKey{9, c.type});
        // Both cases use the same species, so the different speed comes from the actor's type
        // alone.
        Actor* other = makeActor(9, c.type, MONSTER_SPECIES);
        other->setMoveTarget(Vec3(0, 0, 100));
        other->startMoveAnimation();
        other->actionQueue().push_back(action(SPELL, 0));
        other->updateActionQueue();
        EXPECT_EQ(other->actionQueue().size(), 1u) << "the action waits";
        EXPECT_FLOAT_EQ(other->getAnimationSpeed(), c.speed);
        EXPECT_TRUE(other->running());
        EXPECT_TRUE(other->isMoving());
    }
    // The local player stops where it stands and acts at once.
    Actor* me = makeLocalPlayer(1);
    me->setPosition(Vec3(3, 0, 4));
    // The far target makes sure the actor is still on its way when the record arrives. Other
    // actors would keep the record waiting here, but the local player must not.
    me->setMoveTarget(Vec3(0, 0, 100));
    me->startMoveAnimation();
    me->actionQueue().push_back(action(SPELL, 0));
    me->updateActionQueue();
    EXPECT_TRUE(me->actionQueueEmpty());
    ASSERT_EQ(moves.moves.size(), 1u);
    EXPECT_EQ(moves.moves[0].kind, Actor::MOVE_STOP);
    EXPECT_FLOAT_EQ(moves.moves[0].x, 3.0f);
    EXPECT_FLOAT_EQ(moves.moves[0].z, 4.0f);
    EXPECT_EQ(me->actionState(), Actor::STATE_SKILL);
}

TEST_F(ActorSkillsTest, ACastLoopsUntilItsSkillLands) {
    Actor* caster = makeActor(8, Actor::TYPE_PLAYER, PLAYER_SPECIES);
    Actor* target = makeActor(9, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    // The target entry is there to show that it is ignored: the same -50 takes effect with the
    // landing record and would count twice if the start applied it.
    caster->actionQueue().push_back(action(STRIKE, 0, {{Actor::TYPE_MONSTER, 9, 1, -50, 0}}, 1, 1));
    caster->updateActionQueue();
    EXPECT_EQ(caster->actionState(), Actor::STATE_CASTING);
    EXPECT_EQ(caster->castingSkill(), findSkill(STRIKE));
    EXPECT_EQ(target->info().outer(), 1000) << "starting a cast hits nobody";

    // The end-of-actions rule runs the loop: index 1 of the skill, gender-combined, looping.
    caster->playCastLoop();
    EXPECT_EQ(caster->actionState(), Actor::STATE_CASTING);
    EXPECT_NE(caster->mixer()->findCycle(311000101), nullptr);
    // The sound of the loop is entry 1 of the second list, which for a performed skill means a
    // miss. Like the other sounds it keeps its id without the gender digit.
    EXPECT_EQ(world.backend.createsOf(350000101), 1);
    EXPECT_FALSE(world.sounds().soundOf(caster->castingSound()) == nullptr);
    bool loopingEffect = false;
    // The start of the cast has spawned an effect too, so the looping one has to be searched for
    // and cannot be assumed to be first.
    for (const auto& s : effects.spawns) loopingEffect |= s.templateId == 321000101 && s.loop;
    EXPECT_TRUE(loopingEffect);

    // The landing record of a kind-1 cast takes hit index 2 and ends the cast.
    caster->actionQueue().push_back(action(STRIKE, 0, {{Actor::TYPE_MONSTER, 9, 1, -50, 0}}));
    caster->updateActionQueue();
    EXPECT_EQ(caster->castingSkill(), nullptr);
    EXPECT_TRUE(caster->castingSound().empty());
    ASSERT_NE(world.backend.last(350000101), nullptr);
    // The looping sound would go on by itself, so ending the cast has to stop it, along with the
    // looping effect checked below.
    EXPECT_EQ(world.backend.last(350000101)->stops, 1);
    EXPECT_TRUE(effects.stopped(321000101));
    EXPECT_TRUE(playsAction(*caster, 311000102));
    EXPECT_EQ(target->info().outer(), 950);
    EXPECT_EQ(caster->actionState(), Actor::STATE_SKILL);

    // Without a casting skill the loop idles.
    caster->playCastLoop();
    EXPECT_EQ(caster->actionState(), Actor::STATE_IDLE);
}

// One tick takes 1 from a running time but never goes below 1, so a state does not expire by
// ticking; 3 becomes 2 and 1 stays 1. Times of zero or less become 0, and their values are not
// applied.
TEST_F(ActorSkillsTest, StateEntriesTickDownToOne) {
    Actor* me = makeLocalPlayer(1);
    struct Entry {
        int16_t id, time, value;
        int16_t timeAfter;
    };
    const Entry entries[] = {{6, 3, 10, 2},  {8, 1, 7, 1},   {14, 2, 4, 1},  {47, 5, -20, 4},
                             {20, -2, 9, 0}, {6, 0, 100, 0}, {8, -1, 100, 0}};
    for (size_t e = 0; e < std::size(entries); ++e)
        me->info().setState(e, entries[e].id, entries[e].time, entries[e].value);
    // State 14 adds to this value, which lives in the player data and not in the actor's record.
    world.data.stats.vigor = 50;
    me->tickStates();
    for (size_t e = 0; e < std::size(entries); ++e)
        EXPECT_EQ(me->info().stateTime(e), entries[e].timeAfter) << e;
    // Outer: +10 (state 6) - 20 (state 47); inner +7; vigor +4. Expired entries add nothing.
    EXPECT_EQ(me->info().outer(), 990);
    EXPECT_EQ(me->info().inner(), 507);
    EXPECT_EQ(world.data.stats.vigor, 54);
    // Of the four changes only the loss of 20 shows a number. The gains are applied silently.
    EXPECT_EQ(effects.numbers, (std::vector<RecordingEffects::Number>{{-20, 1, 1, 0, 5}}));
    me->tickStates();
    me->tickStates();
    // Three ticks in all take this entry from 3 to 2, then to 1, where it stays.
    EXPECT_EQ(me->info().stateTime(0), 1);
}

TEST_F(ActorSkillsTest, HoldingStatesStopTheActor) {
    struct Case {
        int16_t state;
        int32_t held;
    };
    for (const Case& c :
         {Case{43, Actor::STATE_HELD_43}, Case{46, Actor::STATE_HELD_46}, Case{49, Actor::STATE_HELD_49}}) {
        SCOPED_TRACE(c.state);
        world.actors.erase(IDKey{9, 2});
        Actor* actor = makeActor(9, Actor::TYPE_MONSTER, MONSTER_SPECIES);
        // applyState gets just the entry index and reads id and time from the record, so the entry
        // must be written first.
        actor->info().setState(3, c.state, 2, 0);
        actor->applyState(3);
        EXPECT_EQ(actor->actionState(), c.held);
        EXPECT_FALSE(actor->canAct());
        // A time of 0 together with applyState ends the state; the id has to stay in the entry so
        // it is known which hold is being lifted.
        actor->info().setState(3, c.state, 0, 0);
        actor->applyState(3);
        EXPECT_EQ(actor->actFlag(), 1);
        EXPECT_EQ(actor->actionState(), Actor::STATE_IDLE);
        EXPECT_TRUE(actor->canAct());
    }
}

TEST_F(ActorSkillsTest, StateFlagsAndThePurge) {
    Actor* me = makeLocalPlayer(1);
    Actor* other = makeActor(2, Actor::TYPE_PLAYER, PLAYER_SPECIES);
    effects.stateEffects = {{43, 9043}, {46, 9046}, {47, 9047}};
    // Writes an entry and applies it in one step, as the two belong together. Passing a time of 0
    // ends the state held in that entry.
    auto apply = [](Actor* a, size_t e, int16_t id, int16_t time) {
        a->info().setState(e, id, time, 0);
        a->applyState(static_cast<int>(e));
    };
    apply(other, 0, 44, 3);
    EXPECT_TRUE(other->invisible());
    apply(other, 1, 45, 3);
    EXPECT_FALSE(other->seesInvisible()) << "only the local player's sight changes";
    apply(me, 1, 45, 3);
    EXPECT_TRUE(me->seesInvisible());
    apply(me, 2, 47, 3);
    EXPECT_TRUE(me->highlighted());
    apply(me, 3, 43, 3);
    ASSERT_FALSE(me->canAct());
    EXPECT_TRUE(effects.spawned(9043));

    // The player's own copy of the record, which the state icons show.
    world.data.info.setState(1, 45, 3, 0);
    world.data.info.setState(2, 47, 3, 0);
    world.data.info.setState(3, 43, 3, 0);
    // Leaves the stops made by the purge alone, because starting a state also stops its effect
    // first.
    effects.forget();
    apply(me, 4, 48, 1);
    EXPECT_TRUE(me->canAct()) << "the purged hold holds the player no more";
    EXPECT_EQ(world.data.info.stateTime(2), 0);
    EXPECT_EQ(world.data.info.stateTime(3), 0);
    EXPECT_EQ(world.data.info.stateTime(1), 3);
    EXPECT_TRUE(effects.stopped(9043));
    // The actor never had state 46. The purge stops the effects of all three states it covers
    // without checking which of them were running.
    EXPECT_TRUE(effects.stopped(9046));
    EXPECT_TRUE(effects.stopped(9047));
    EXPECT_FALSE(me->highlighted());
    EXPECT_EQ(me->info().stateTime(2), 0);
    EXPECT_EQ(me->info().stateTime(3), 0);
    EXPECT_EQ(me->info().stateTime(1), 3) << "other states keep their time";
    EXPECT_EQ(me->actionState(), Actor::STATE_IDLE);
    // Counts for the whole test so far: the three states put on the local player before did not
    // refresh the button, the purge did so once.
    EXPECT_EQ(menu.stateButton, 1);

    apply(other, 0, 44, 0);
    EXPECT_FALSE(other->invisible());

    // A hold the purge does not end (49) still holds; once it ends the actor acts again.
    apply(other, 1, 49, 3);
    // Ending a hold must not simply set the actor free. The purge covers 43 and 46, and the
    // running 49 in the other entry still keeps it from acting.
    apply(other, 2, 48, 1);
    EXPECT_FALSE(other->canAct());
    apply(other, 1, 49, 0);
    EXPECT_TRUE(other->canAct());
}

TEST_F(ActorSkillsTest, StateEffectsOnlyFromInsideTheirTables) {
    Actor* actor = makeActor(9, Actor::TYPE_MONSTER, MONSTER_SPECIES);
    // Ids 0 and 59 are given effects although they must not produce any unwanted ones here: with
    // an entry present, an empty list shows that 59 was turned away and not merely unknown.
    effects.stateEffects = {{0, 9000}, {58, 9058}, {59, 9059}};
    // Entry indexes outside 0-9 are ignored, whatever the record holds.
    for (int entry : {-1, 10, 255}) actor->applyState(entry);
    // No lookup at all means the index was refused before the record was read, which matters since
    // the record has no such entries.
    EXPECT_EQ(effects.stateLookups, 0);

    struct Case {
        int16_t state, time;
        bool stopped, spawned;
    };
    // State ids outside the 59-entry table play nothing; inside, a running state restarts its effect.
    const Case cases[] = {{58, 2, true, true},
                          {58, 0, true, false},
                          {59, 2, false, false},
                          {-1, 2, false, false},
                          {1000, 2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        effects.forget();
        actor->info().setState(0, c.state, c.time, 0);
        actor->applyState(0);
        // A running state stops its effect and then spawns it, so applying it twice does not stack
        // two. At time 0 the stop remains and the spawn is left out.
        EXPECT_EQ(!effects.stops.empty(), c.stopped);
        EXPECT_EQ(!effects.spawns.empty(), c.spawned);
        if (c.spawned) {
            EXPECT_EQ(effects.spawns[0].ownerId, 9);
            EXPECT_TRUE(effects.spawns[0].loop);
        }
    }
}

TEST_F(ActorSkillsTest, CanActTable) {
    struct Case {
        const char* name;
        int32_t life;
        uint8_t battleMode;
        int32_t innerArt;
        int16_t holdState;
        bool canAct;
    };
    const Case cases[] = {
        {"idle", 1, 0, 0, 0, true},           {"in battle", 1, 1, 0, 0, true},
        {"gathering", 2, 0, 0, 0, true},      {"dead", 0, 0, 0, 0, false},
        {"battle mode 3", 1, 3, 0, 0, false}, {"inner art held", 1, 0, 555, 0, false},
        {"held by 43", 1, 0, 0, 43, false},   {"held by 46", 1, 0, 0, 46, false},
        {"held by 49", 1, 0, 0, 49, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.actors.erase(IDKey{9, 1});
        Actor* actor = makeActor(9, Actor::TYPE_PLAYER, PLAYER_SPECIES);
        // The hold is put on through applyState, the same path the game state takes, while the
        // life flag, battle mode and inner art are set directly afterwards so that applying the
        // hold cannot change them.
        if (c.holdState) {
            actor->info().setState(0, c.holdState, 3, 0);
            actor->applyState(0);
        }
        actor->setLifeFlag(c.life);
        actor->info().setBattleMode(c.battleMode);
        actor->info().setInnerArtSkill(c.innerArt);
        EXPECT_EQ(actor->canAct(), c.canAct);
    }
}

// Companions come from the character data table: monster 30005 (model 5, species 45) on skeleton 9.
class CompanionTest : public ActorSkillsTest {
protected:
    // Adds what making an actor from data needs: a monster entry, a bind pose and a species row
    // that ties them together. The shared tables are cleared first, so nothing loaded by other
    // tests can supply a companion.
    void SetUp() override {
        ActorSkillsTest::SetUp();
        clearSkeletalResources();
        CharacterDataTable::instance().clear();
        clearMobTable();
        std::vector<uint8_t> mobs;
        std::string error;
        ASSERT_TRUE(MkData::buildTable("monsters", "[record]\nid = 30005\nname = \"spirit\"\nmodel = 5\n",
                                       mobs, &error))
            << error;
        files.set("mobs", mobs);
        ASSERT_TRUE(loadMobTable("mobs"));
        files.set("data/char/bind/body.bnd", MkData::writeBindPose(9, "body", chainJoints(3)));
        files.setText("data/char/bindlist.txt", MkData::writeList({"body.bnd"}));
        std::vector<std::string> row = {"1", "5", "9", "2.0", "1", "3.0", "1", "1.5", "1.0"};
        // The row must have its full 27 columns; the 18 behind the first nine are filled with
        // zeros.
        row.resize(9 + 18, "0");
        files.setText("data/char/actormotion.txt", MkData::writeNumericList({row}));
        CharacterDataTable& table = CharacterDataTable::instance();
        // The poses are loaded ahead of the species, whose row refers to skeleton 9 from that
        // list.
        ASSERT_TRUE(table.loadResourceList("data/char/bindlist.txt", "data/char/bind/",
                                           CharacterDataTable::ResourceKind::POSE));
        ASSERT_TRUE(table.loadSpecies("data/char/actormotion.txt"));
    }
    void TearDown() override {
        // Companions use skeleton data from the shared tables, so they have to be destroyed before
        // those are cleared. The base class would keep them until after TearDown.
        world.actors.clear();
        world.owned.clear();
        CharacterDataTable::instance().clear();
        clearMobTable();
        clearSkeletalResources();
        ActorSkillsTest::TearDown();
    }
    // The class decides which monsters the owner can call. Its place away from the origin lets the
    // tests tell a position around the owner from a bare offset.
    Actor* summoner(int16_t ownerClass) {
        Actor* owner = makeActor(1, Actor::TYPE_PLAYER, PLAYER_SPECIES, Vec3(100, 0, 200));
        owner->info().setCharacterClass(ownerClass);
        return owner;
    }
    // State 58 does the summoning, and its value says what to bring out. Each call is one
    // application of the state, so repeated calls step the owner through its summon phases.
    void summon(Actor* owner, int16_t time, int16_t value) {
        owner->info().setState(5, 58, time, value);
        owner->applyState(5);
    }
};

TEST_F(CompanionTest, TheOwnersStateBringsThemOutAroundIt) {
    Actor* owner = summoner(3);
    // The value packs a count and a monster: 20005 is two companions of number 5, and class 3 adds
    // 30000 to that number, giving monster 30005.
    summon(owner, 10, 20005);
    EXPECT_EQ(owner->summonPhase(), 2);
    EXPECT_EQ(owner->summonCount(), 2);
    // Companions take the owner's id and the types from 9 upward. With a count of two, 9 and 10
    // exist and 11 does not.
    Actor* second = world.findActor(1, 10);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(world.findActor(1, 9), nullptr);
    EXPECT_EQ(world.findActor(1, 11), nullptr);
    EXPECT_EQ(second->info().characterClass(), 30005);
    EXPECT_EQ(second->info().name(), "spirit");
    EXPECT_EQ(second->speciesIndex(), 45);
    EXPECT_EQ(second->getType(), 10);
    EXPECT_EQ(second->actionState(), Actor::STATE_IDLE);
    // 8 units out at 120 degrees.
    EXPECT_NEAR(second->getPosition().x - 100.0f, 8.0f * std::sqrt(3.0f) / 2.0f, 1e-3f);
    EXPECT_NEAR(second->getPosition().z - 200.0f, -4.0f, 1e-3f);
    // The block key must belong to the place around the owner, not to the origin where a new actor
    // starts.
    EXPECT_EQ(second->blockKey(), ActorMap::blockKey(second->getPosition().x, second->getPosition().z));

    // The resting phase makes nothing more; the end of the state removes them all.
    const size_t made = world.owned.size();
    // Applying the same state again while the owner is in phase 2 must not make a second set.
    summon(owner, 10, 20005);
    EXPECT_EQ(world.owned.size(), made);
    summon(owner, 0, 20005);
    EXPECT_EQ(owner->summonPhase(), 0);
    // Three requests for two companions: the end of the state asks for each of the three types
    // without checking which were made.
    EXPECT_EQ(world.removed.size(), 3u);
    EXPECT_EQ(world.findActor(1, 10), nullptr);
}

TEST_F(CompanionTest, OnlyKnownMonstersOfSummoningClassesAreMade) {
    struct Case {
        int16_t ownerClass;
        int16_t value;
    };
    // Class 4 looks for 31005, other classes for 0, 30006 does not exist: nothing is made.
    for (const Case& c : {Case{4, 10005}, Case{1, 10005}, Case{3, 10006}}) {
        // Without this a companion of an earlier case could still be found under the owner's id.
        world.actors.clear();
        Actor* owner = summoner(c.ownerClass);
        summon(owner, 10, c.value);
        EXPECT_EQ(world.findActor(1, 9), nullptr) << c.ownerClass << " " << c.value;
        // The owner moves on to phase 2 even though nothing was made, so it does not try again at
        // each application.
        EXPECT_EQ(owner->summonPhase(), 2);
    }
}

TEST_F(CompanionTest, AnAttackSendsThemToTheTarget) {
    Actor* owner = summoner(3);
    summon(owner, 10, 30005);
    Actor* prey = makeActor(77, Actor::TYPE_MONSTER, MONSTER_SPECIES, Vec3(300, 0, 300));
    // Performing the skill makes the prey the owner's last target, and that is where the
    // companions are sent.
    owner->playSkillAction(prey, findSkill(SPELL), 0, 0, 0, 1);
    // Set by hand to reach the attacking phase directly; the next application of the state then
    // gives the move orders.
    owner->setSummonPhase(3);
    summon(owner, 10, 30005);
    for (uint8_t type : {9, 10, 11}) {
        Actor* companion = world.findActor(1, type);
        ASSERT_NE(companion, nullptr);
        EXPECT_TRUE(companion->isMoving());
        // The companions spread around the target by the same rule as around the owner, with the
        // index counted from type 9, so they do not all walk to one point.
        const Vec3 offset = SkillRules::companionOffset(type - 9, 8.0f);
        EXPECT_NEAR(companion->arrivalPoint().x, 300.0f + offset.x, 1e-3f);
        EXPECT_NEAR(companion->arrivalPoint().z, 300.0f + offset.z, 1e-3f);
    }
    // A companion gone missing: the next state makes it again.
    world.actors.erase(IDKey{1, 10});
    summon(owner, 10, 30005);
    // Refilling takes two applications: the first notices the gap and goes back to phase 1, and
    // the second makes the missing companion.
    EXPECT_EQ(owner->summonPhase(), 1);
    summon(owner, 10, 30005);
    EXPECT_NE(world.findActor(1, 10), nullptr);
}

}  // namespace
