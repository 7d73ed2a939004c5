// World entry, revival, the position packets, the clock and the rain over a recording world link,
// the real player data, help and level tables, map setting and clock.
#include <cmath>
#include <map>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/usertable.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "mapparts.h"
#include "netfixture.h"

using namespace nettest;

namespace {

// Builds handler payloads byte by byte, runs them through the session handlers and compares what
// the handlers did with an exact, ordered list of calls. The fixture's setup installs a recording
// world link, a select window recorder and an in-memory table source, and resets the shared player
// data, clock, region and rain, so each test starts from the same state. A test sets the link's
// answers, wraps a payload in a frame and calls the handler directly. It then reads the link's
// call log, the select log, the player data and the frames sent. Teardown takes the link and the
// table source out again, since both refer to the fixture.
void putLE(Bytes& b, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
// The float's bits are copied with memcpy and written by shifts, so the payload is little-endian
// whatever the host's byte order, and no pointer cast breaks the aliasing rules.
void putF(Bytes& b, size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putLE(b, at, u, 4);
}

// Everything the handlers ask of the actor and the windows, in order.
class RecordingWorldLink : public ScreenlessWorldEntryLink {
public:
    bool hasActor() const override { return actor; }
    bool actorAlive() const override { return alive; }
    float actorX() const override { return ax; }
    float actorZ() const override { return az; }
    // Both parts must match: an actor with the local id but a type other than 1 counts as somebody
    // else.
    bool isLocalActor(int32_t id, int32_t type) const override { return id == localId && type == 1; }
    // Besides logging, this makes the link answer as if the actor existed, so a handler that asks
    // again after creating it sees it with the id from the frame.
    bool createLocalActor(int32_t id) override {
        log("create " + std::to_string(id));
        actor = true;
        localId = id;
        return true;
    }
    bool lightnessOn() const override { return lightness; }
    int quickLightnessSkill() const override { return quickLightness; }
    void resetToIdle() override { log("idle"); }
    // Standing up flips the answer of actorAlive, so a test that wants a second revival has to set
    // alive to false again.
    void standUp() override {
        log("stand");
        alive = true;
    }
    // The new place feeds actorX and actorZ, so a later position correction is measured from here.
    void placeActor(float x, float z) override {
        log("place " + num(x) + " " + num(z));
        ax = x;
        az = z;
    }
    // Logged without moving ax and az. This lets a test tell a correction that touched the cells
    // alone from one that also placed the actor.
    void updateActorCells(float x, float z) override { log("cells " + num(x) + " " + num(z)); }
    void setActorEnergy(int16_t o, int16_t i) override {
        log("energy " + std::to_string(o) + " " + std::to_string(i));
    }
    void showActor() override { log("show"); }
    void attachJointEffects() override { log("joints"); }
    void spawnActorEffect(int32_t id, uint32_t delay) override {
        log("effect " + std::to_string(id) + " " + std::to_string(delay));
    }
    void playActorSound(int32_t id, int cls) override {
        log("sound " + std::to_string(id) + " " + std::to_string(cls));
    }
    void onArrived() override { log("arrived"); }
    void setClickMoveMode(int mode) override { log("click mode " + std::to_string(mode)); }
    MapSettingParts& mapParts() override { return parts; }
    void clearActors() override { log("clear actors"); }
    void clearEffects() override { log("clear effects"); }
    void initTerrain(float x, float z) override { log("terrain " + num(x) + " " + num(z)); }
    void setTime(int32_t y, int m, int d, int h) override {
        log("time " + std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d) + " " +
            std::to_string(h));
    }
    void releaseHeldItems() override { log("release items"); }
    void openHelpTopic(const HelpData& topic) override { log("help " + std::to_string(topic.id())); }
    void sendPassiveSkills() override { log("passives"); }
    void endDuel() override { log("end duel"); }
    void removeReviveIcon() override { log("revive icon"); }

    // Coordinates are rounded to whole numbers to keep the log text short and stable, so -50.0
    // reads "-50". Fractions cannot be checked through the log.
    static std::string num(float v) { return std::to_string(static_cast<int>(std::lround(v))); }
    void log(const std::string& s) { calls.push_back(s); }
    // Tells whether a call was made, not when or how often. Tests that care about order compare
    // the whole list instead.
    bool has(const std::string& s) const { return std::find(calls.begin(), calls.end(), s) != calls.end(); }

    // The map setting's loads all succeed, so the date alone decides.
    AcceptingMapParts parts;

    bool actor = false, alive = true, lightness = false;
    int quickLightness = -1;
    int32_t localId = 0;
    float ax = 0, az = 0;
    std::vector<std::string> calls;
};

// Appends to the same list as the base recorder, so the order between these calls and inherited
// ones such as "not waiting" can be checked.
class SelectRecorder : public RecordingSelect {
public:
    void setEnteredWorld(bool e) override { calls.push_back(e ? "entered" : "not entered"); }
    void setActive(bool a) override { calls.push_back(a ? "active" : "inactive"); }
    // The bool is left out of the log, so expectations cover the notice number and its duration
    // alone.
    void showError(int notice, bool, uint32_t ms) override {
        calls.push_back("error " + std::to_string(notice) + " " + std::to_string(ms));
    }
};

// Month and day count from 1, as in the frame. Nothing is checked here, so a test can pass a month
// 13 or a minute 60 on purpose.
struct EntryDate {
    int32_t year;
    uint8_t month, day, hour, minute;
};

// Builds a full-length world entry payload. Fields not written stay zero, and the payload carries
// no position: the tests set the player's place in the player data instead.
Bytes worldEntry(uint8_t result, int32_t actorId, int32_t map, EntryDate d) {
    Bytes b(3528, 0);
    b[0] = result;
    putLE(b, 4, static_cast<uint32_t>(actorId), 4);
    putLE(b, 12, static_cast<uint32_t>(map), 4);
    putLE(b, 16, static_cast<uint32_t>(d.year), 4);
    b[20] = d.month;
    b[21] = d.day;
    b[22] = d.hour;
    b[23] = d.minute;
    // The bag block starts at 1628 and the money lies 1440 bytes into it, at 3068.
    putLE(b, 1628 + 1440, 123456, 4);  // the money in the bag block
    putLE(b, 24 + 4, 77, 4);           // the first storage slot's word
    putLE(b, 3128, 5001, 4);           // the first learned skill
    return b;
}

class WorldEntryTest : public NetTest {
protected:
    // The base setup runs first, then the world link, select window and tables of this fixture go
    // in. The link and select window are handed over as pointers to members, so they must stay at
    // the same address during a test.
    void SetUp() override {
        NetTest::SetUp();
        setWorldEntryLink(&link);
        net().setSelectWindow(&select);
        PlayerData::instance().reset();
        PlayerData::instance().confirmedX = PlayerData::instance().confirmedZ = 0;
        // The loaders read from the tables map instead of the disk. A path not in the map fails
        // like a missing file, so a test must fill the map before it calls a loader. The lambda
        // holds this fixture's pointer, which is why teardown clears it.
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
            auto it = tables.find(path);
            if (it == tables.end()) return false;
            bytes = it->second;
            return true;
        });
        gameClock.set(0, 0, 16);
        currentRegion = 0;
        Rain::instance().reset();
    }
    // The link and the table source are dropped before the fixture's members go, as either would
    // otherwise be left pointing at a destroyed object. The help table and the rain are shared by
    // the whole process and are cleared for the next test.
    void TearDown() override {
        setWorldEntryLink(nullptr);
        setTableFileSource(nullptr);
        clearHelpTable();
        Rain::instance().reset();
        NetTest::TearDown();
    }
    static NetHandler& net() { return NetHandler::instance(); }
    // Runs a handler over a frame built as received.
    template <typename F>
    auto handle(uint16_t group, uint16_t type, const Bytes& payload, F handler) {
        // The frame is owned here and lives until the handler returns. The handler is called
        // directly, so group and type only fill the header and choose nothing.
        std::unique_ptr<Vantrel::Packet> p(makeFrame(group, type, payload));
        return handler(*p);
    }
    void enter(const Bytes& payload) {
        handle(4, 1, payload, [](Vantrel::Packet& p) { net().onWorldEntry(p); });
    }
    // The payloads of the frames sent with this group and type.
    std::vector<Bytes> sentOf(uint16_t group, uint16_t type) const {
        std::vector<Bytes> out;
        for (const Bytes& f : sent) {
            // The header takes 8 bytes, with the group at 4 and the type at 6. Shorter frames are
            // skipped before those fields are read, and the payload starts at byte 8.
            if (f.size() >= 8 && Vantrel::loadLE16(&f[4]) == group && Vantrel::loadLE16(&f[6]) == type)
                out.push_back(Bytes(f.begin() + 8, f.end()));
        }
        return out;
    }

    RecordingWorldLink link;
    SelectRecorder select;
    std::map<std::string, Bytes> tables;
};

TEST_F(WorldEntryTest, FirstEntryEndsSelectMakesTheActorAndCopiesTheBlocks) {
    // A first entry takes its place from the player's info, so 100 and -50 must come back in the
    // terrain, place and cells calls.
    PlayerData::instance().info.setPosition(100, -50);
    PlayerData::instance().info.setLevel(20);
    PlayerData::instance().stats.statValue = 1000;
    enter(worldEntry(1, 42, 3, {1, 3, 1, 12, 30}));

    EXPECT_EQ(control.stops, 1);
    EXPECT_EQ(select.calls, (std::vector<std::string>{"entered", "inactive", "not waiting"}));
    // The actor is created before the effects are cleared and the terrain is set up, and is placed
    // near the end. The arrival effect waits 400 here, against 0 on a re-entry.
    const std::vector<std::string> expected = {
        "time 1-3-1 12",     "passives", "clear actors",    "create 42",
        "clear effects",     "show",     "terrain 100 -50", "effect 310000001 400",
        "sound 862010105 4", "joints",   "place 100 -50",   "cells 100 -50"};
    EXPECT_EQ(link.calls, expected);
    PlayerData& data = PlayerData::instance();
    EXPECT_EQ(data.bag.money, 123456);
    EXPECT_EQ(data.store.first, 0u);
    EXPECT_EQ(data.store.storage[0].word[0], 77);
    EXPECT_EQ(data.skills[0].skillId, 5001);
    EXPECT_EQ(data.info.mapId(), 3);
    EXPECT_EQ(currentMapId, 3);
    // Day 2 x 30 + 0, noon and a half.
    EXPECT_EQ(gameClock.day_, 60u);
    // 12 x 3600 + 30 x 60 = 45000 seconds into the day.
    EXPECT_EQ(gameClock.second_, 12u * 3600 + 30 * 60);
}

TEST_F(WorldEntryTest, ReentryRebuildsAtTheConfirmedPlaceAndSwitchesLightnessBackOn) {
    // An existing actor is what makes this a re-entry: no select call is made and the screen is
    // not stopped.
    link.actor = true;
    link.lightness = true;
    link.quickLightness = 7;
    Vantrel::Network::instance().setKeepAliveSuspended(true);
    PlayerData& data = PlayerData::instance();
    // A re-entry uses the confirmed place, not the position in the player's info.
    data.confirmedX = 300;
    data.confirmedZ = 400;
    data.placed = 0;
    enter(worldEntry(1, 99, 2, {3, 1, 1, 0, 0}));

    EXPECT_EQ(control.stops, 0);
    EXPECT_TRUE(select.calls.empty());
    // The actor is placed twice: once after the old actors are cleared, and again at the end, just
    // before its cells are updated.
    const std::vector<std::string> expected = {
        "time 3-1-1 0",  "passives",          "idle",          "terrain 300 400", "clear actors",
        "place 300 400", "clear effects",     "show",          "joints",          "effect 310000001 0",
        "release items", "sound 862010105 4", "place 300 400", "cells 300 400"};
    EXPECT_EQ(link.calls, expected);
    EXPECT_EQ(data.placed, 1);
    const std::vector<Bytes> toggles = sentOf(2, 52);
    ASSERT_EQ(toggles.size(), 1u);
    // The switch-on carries the quick lightness skill in byte 0 and 1 in byte 1. Switching off
    // sends 0 in both.
    EXPECT_EQ(toggles[0][0], 7);
    EXPECT_EQ(toggles[0][1], 1);
    // The keep-alive goes out again at once.
    EXPECT_EQ(sentOf(2, 10000).size(), 1u);
    EXPECT_FALSE(Vantrel::Network::instance().keepAliveSuspended());
    // A year-3 date sets map and clock.
    EXPECT_EQ(currentMapId, 2);
    EXPECT_EQ(gameClock.day_, 0u);
}

TEST_F(WorldEntryTest, RefusalShowsTheNoticeOnSelectAndEndsTheGameScreenInGame) {
    enter(worldEntry(0, 1, 1, {1, 1, 1, 0, 0}));
    EXPECT_EQ(select.calls, (std::vector<std::string>{"not waiting", "error 1111 2000"}));
    EXPECT_EQ(control.stops, 0);
    EXPECT_FALSE(link.actor);

    // With no select window but an actor in the world, the refusal takes the other path: the game
    // screen is stopped and no notice goes to select.
    net().setSelectWindow(nullptr);
    link.actor = true;
    link.calls.clear();
    enter(worldEntry(0, 1, 1, {1, 1, 1, 0, 0}));
    EXPECT_EQ(control.stops, 1);
    // The date is still passed on for a refused entry, but nothing after it runs: no passives, no
    // clearing, no placing.
    EXPECT_EQ(link.calls, std::vector<std::string>{"time 1-1-1 0"});
}

// With neither an actor nor a select window the handler stops before the date is taken, so not
// even a time call is logged. This differs from the refusal in game, where the time is logged.
TEST_F(WorldEntryTest, FirstEntryWithoutTheSelectWindowIsDroppedWithALogLine) {
    net().setSelectWindow(nullptr);
    enter(worldEntry(1, 5, 1, {1, 1, 1, 0, 0}));
    EXPECT_FALSE(link.actor);
    EXPECT_TRUE(link.calls.empty());
    EXPECT_EQ(control.stops, 0);
}

TEST_F(WorldEntryTest, BadDatesLeaveMapAndClockButTheEntryGoesOn) {
    struct Case {
        const char* name;
        EntryDate date;
        bool taken;
        // The clock second expected when the date is taken. Hour 25 wraps to 1, giving 3600, while
        // a bad year, month, day or minute rejects the whole date. Days end at 30, so 31 is out of
        // range in every month.
        uint32_t second;
    } const cases[] = {
        {"year 0", {0, 1, 1, 5, 0}, false, 0},          {"month 13", {1, 13, 1, 5, 0}, false, 0},
        {"day 31", {1, 1, 31, 5, 0}, false, 0},         {"minute 60", {1, 1, 1, 5, 60}, false, 0},
        {"hour 25 as 1", {1, 1, 1, 25, 0}, true, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        currentMapId = 0;
        // Day and second both start at 7, so a clock left alone can be told from one set to zero.
        gameClock.set(7, 7, 16);
        link.actor = true;
        link.calls.clear();
        enter(worldEntry(1, 1, 4, c.date));
        EXPECT_EQ(currentMapId, c.taken ? 4 : 0);
        EXPECT_EQ(gameClock.second_, c.taken ? c.second : 7u);
        EXPECT_EQ(gameClock.day_, c.taken ? 0u : 7u);
        // The player still entered.
        EXPECT_TRUE(link.has("place 0 0"));
        // The player's own map id follows the frame even when the bad date keeps currentMapId at
        // 0.
        EXPECT_EQ(PlayerData::instance().info.mapId(), 4);
    }
}

// Checks when the entry opens a help topic: below level 12 in every case tried, and above that
// only while the experience is under a tenth of what the level requires.
TEST_F(WorldEntryTest, LevelHelpOpensForYoungAndSlowPlayersAndSkipsPastTheTable) {
    // Topic 9 for class 2 at level 5, topic 11 for class 2 at level 20, topic 12 at level 150.
    auto topic = [](int32_t id, int level) {
        Bytes b(HelpData::RECORD_SIZE, 0);
        putLE(b, 0, static_cast<uint32_t>(id), 4);
        // One flag byte per class, indexed by the class number. Only class 2 is set, so a lookup
        // for class 5 finds no topic.
        b[HelpData::CLASS_FLAGS + 2] = 1;
        b[HelpData::LEVEL] = static_cast<uint8_t>(level);
        return b;
    };
    Bytes helps;
    for (const Bytes& t : {topic(9, 5), topic(11, 20), topic(12, 150)})
        helps.insert(helps.end(), t.begin(), t.end());
    tables["data/script/helps.scr"] = helps;
    Bytes users(11400, 0);
    // The requirement for level 20 is 10000, in a column of 4-byte values indexed by level. An
    // experience of 999 is then 9.99 per cent and opens the topic, while 1000 is exactly 10 per
    // cent and does not.
    putLE(users, 10680 + 4 * 20, 10000, 4);
    tables["data/script/users.scr"] = users;
    ASSERT_TRUE(loadHelpTable("data/script/helps.scr"));
    ASSERT_TRUE(loadUserTable("data/script/users.scr"));
    EXPECT_EQ(Member::levelHelpTopic(2, 5)->id(), 9);
    EXPECT_EQ(Member::levelHelpTopic(5, 5), nullptr);

    struct Case {
        int level;
        int32_t experience;
        const char* help;
    } const cases[] = {
        {5, 2000000000, "help 9"},  // below 12 whatever the experience
        {20, 999, "help 11"},       // 9.99 per cent
        {20, 1000, nullptr},        // 10 per cent
        {20, 2000000000, nullptr},  // no overflow in the share
        {150, 0, nullptr},          // no requirement past the table
    };
    for (const Case& c : cases) {
        // Level and experience joined in one number to name the case: level 20 with 999 shows as
        // 2000000999. The product needs 64 bits, as 150 x 100000000 does not fit in 32.
        SCOPED_TRACE(c.level * 100000000LL + c.experience);
        // A fresh link has no actor and an empty log, so each case is a first entry again. It is
        // assigned in place, so the pointer installed in setup stays good.
        link = RecordingWorldLink{};
        PlayerData& data = PlayerData::instance();
        data.info.setCharacterClass(2);
        data.info.setLevel(static_cast<uint8_t>(c.level));
        data.stats.statValue = c.experience;
        enter(worldEntry(1, 1, 1, {1, 1, 1, 0, 0}));
        int helpCalls = 0;
        // Counts the entries that begin with "help", so a second topic or a wrong one fails the
        // test as well as a missing one.
        for (const std::string& s : link.calls) helpCalls += s.rfind("help", 0) == 0;
        EXPECT_EQ(helpCalls, c.help ? 1 : 0);
        if (c.help) {
            EXPECT_TRUE(link.has(c.help));
        }
    }
}

// The type comes before the id here. The values 11 and 22 are the two energies, and the vigor is a
// signed 16-bit field, so -3 goes out as the bytes FD FF.
Bytes correction(int32_t id, int32_t type, float x, float z, uint8_t mode, int16_t vigor, uint8_t region) {
    Bytes b(48, 0);
    putLE(b, 0, static_cast<uint32_t>(type), 4);
    putLE(b, 4, static_cast<uint32_t>(id), 4);
    putF(b, 20, x);
    putF(b, 24, z);
    b[36] = mode;
    putLE(b, 38, 11, 2);
    putLE(b, 40, 22, 2);
    putLE(b, 42, static_cast<uint16_t>(vigor), 2);
    b[44] = region;
    return b;
}

// The handler returns true when it corrected the live local player and false when it took nothing
// but the region.
TEST_F(WorldEntryTest, PositionCorrectionWalksNearSnapsFarAndKeepsOthersToTheRegion) {
    link.actor = true;
    link.localId = 8;
    auto correct = [this](const Bytes& payload) {
        return handle(4, 5, payload, [](Vantrel::Packet& p) { return net().onPositionCorrection(p); });
    };
    PlayerData::instance().movesSinceCorrection = 3;
    EXPECT_TRUE(correct(correction(8, 1, 150, 0, 2, 5, 1)));
    EXPECT_EQ(link.calls, (std::vector<std::string>{"energy 11 22", "cells 150 0"}));
    // The actor has not moved: at a distance of 150 only its cells and energies change. The next
    // correction is therefore measured from 0, not from 150.
    EXPECT_EQ(link.ax, 0.0f);
    EXPECT_EQ(PlayerData::instance().movesSinceCorrection, 0);
    EXPECT_EQ(PlayerData::instance().stats.vigor, 5);
    EXPECT_EQ(PlayerData::instance().info.outer(), 11);

    link.calls.clear();
    // A distance of 250 is far enough to snap: the actor is placed, goes idle and its click move
    // is cancelled.
    EXPECT_TRUE(correct(correction(8, 1, 250, 0, 2, 5, 1)));
    EXPECT_EQ(link.calls, (std::vector<std::string>{"energy 11 22", "cells 250 0", "place 250 0", "idle",
                                                    "click mode 0"}));

    link.calls.clear();
    // The actor now stands at 250, so the distance is 0 and nothing is placed. Mode 1 adds the
    // arrival, reported before the energies.
    EXPECT_TRUE(correct(correction(8, 1, 250, 0, 1, 5, 1)));
    EXPECT_EQ(link.calls, (std::vector<std::string>{"arrived", "energy 11 22", "cells 250 0"}));

    // Another actor: only the region is taken, stored as it comes.
    link.calls.clear();
    EXPECT_FALSE(correct(correction(9, 1, 0, 0, 0, 5, 40)));
    EXPECT_EQ(currentRegion, 40);
    EXPECT_TRUE(link.calls.empty());
    // A dead local player is not corrected either.
    link.alive = false;
    EXPECT_FALSE(correct(correction(8, 1, 0, 0, 0, 5, 2)));
    EXPECT_EQ(currentRegion, 2);
    EXPECT_TRUE(link.calls.empty());
    // The vigor was 5 or the player was not corrected, and lightness was off, so no switch-off
    // went out.
    EXPECT_TRUE(sent.empty());
}

TEST_F(WorldEntryTest, NoVigorWithLightnessOnSendsOneSwitchOff) {
    link.actor = true;
    link.localId = 8;
    link.lightness = true;
    handle(4, 5, correction(8, 1, 0, 0, 0, 0, 0),
           [](Vantrel::Packet& p) { return net().onPositionCorrection(p); });
    const std::vector<Bytes> toggles = sentOf(2, 52);
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0][0], 0);
    EXPECT_EQ(toggles[0][1], 0);
    // The link does not act on the request that was sent, so the test turns lightness off itself.
    // Vigor below zero then sends nothing more, and the count stays at 1.
    link.lightness = false;
    handle(4, 5, correction(8, 1, 0, 0, 0, -3, 0),
           [](Vantrel::Packet& p) { return net().onPositionCorrection(p); });
    EXPECT_EQ(sentOf(2, 52).size(), 1u);
}

// Kind at 8, the two energies at 12 and 16, the experience at 20 and the place at 24 and 28. The
// full length is 32 bytes.
Bytes revival(uint8_t kind, float x, float z) {
    Bytes b(32, 0);
    b[8] = kind;
    putLE(b, 12, 300, 2);
    putLE(b, 16, 200, 2);
    putLE(b, 20, 777, 4);
    putF(b, 24, x);
    putF(b, 28, z);
    return b;
}

TEST_F(WorldEntryTest, RevivalActsOnlyForTheDeadPlayer) {
    auto revive = [this](const Bytes& payload) {
        handle(4, 3, payload, [](Vantrel::Packet& p) {
            net().onRevival(p);
            return 0;
        });
    };
    link.actor = true;
    link.alive = true;
    // A living player ignores the frame, and so does a dead one when the kind is 0. Neither leaves
    // a call in the log.
    revive(revival(1, 5, 6));
    link.alive = false;
    revive(revival(0, 5, 6));
    EXPECT_TRUE(link.calls.empty());

    PlayerData::instance().stats.statValue = 1;
    revive(revival(1, 5, 6));
    // The player stands up before anything else, and the old actors are cleared before it is
    // placed and shown. The duel and the revive icon go after that.
    const std::vector<std::string> expected = {
        "stand", "idle",           "terrain 5 6",        "release items", "clear actors",      "place 5 6",
        "show",  "energy 300 200", "effect 310000001 0", "end duel",      "sound 862010105 4", "revive icon"};
    EXPECT_EQ(link.calls, expected);
    EXPECT_EQ(PlayerData::instance().stats.statValue, 777);
    EXPECT_EQ(PlayerData::instance().info.outer(), 300);
    // Another kind revives without touching the experience.
    link.alive = false;
    revive(revival(2, 5, 6));
    EXPECT_EQ(PlayerData::instance().stats.statValue, 777);
}

TEST_F(WorldEntryTest, PositionClockAndRain) {
    Bytes position(20, 0);
    putF(position, 12, 12.5f);
    putF(position, 16, -7.0f);
    // Marks a request as waiting. The position packet clears it and updates the player data,
    // without a single call to the actor.
    PlayerData::instance().requestInFlight = 1;
    handle(4, 2, position, [](Vantrel::Packet& p) {
        net().onPlayerPosition(p);
        return 0;
    });
    EXPECT_EQ(PlayerData::instance().confirmedX, 12.5f);
    EXPECT_EQ(PlayerData::instance().info.z(), -7.0f);
    EXPECT_EQ(PlayerData::instance().requestInFlight, 0);
    EXPECT_TRUE(link.calls.empty());

    Bytes clock(8, 0);
    putLE(clock, 0, 2, 4);
    clock[4] = 2;
    clock[5] = 3;
    clock[6] = 4;
    // Starts the clock away from the expected values so that the change shows.
    gameClock.set(100, 0, 16);
    handle(5, 18, clock, [](Vantrel::Packet& p) {
        net().onClockSync(p);
        return 0;
    });
    EXPECT_EQ(link.calls, std::vector<std::string>{"time 2-2-3 4"});
    // Month 2, day 3 gives (2 - 1) x 30 + (3 - 1) = 32. The year does not enter the day count.
    EXPECT_EQ(gameClock.day_, 32u);
    EXPECT_EQ(gameClock.second_, 4u * 3600);

    auto rain = [](int16_t v) {
        Bytes b(4, 0);
        putLE(b, 0, static_cast<uint16_t>(v), 2);
        return b;
    };
    auto send = [&](int16_t v) {
        handle(5, 34, rain(v), [](Vantrel::Packet& p) {
            net().onRain(p);
            return 0;
        });
    };
    send(1);
    ASSERT_TRUE(Rain::instance().running());
    const int target = Rain::instance().target();
    // One step moves the rain on from where it started, so a restart by the repeated frame would
    // show in the level.
    Rain::instance().update();
    const int level = Rain::instance().level();
    send(1);  // a second start would ramp from level 1 again
    EXPECT_EQ(Rain::instance().level(), level);
    EXPECT_EQ(Rain::instance().target(), target);
    // A value other than 1 leaves running rain running. Zero stops it, with no further update
    // needed.
    send(7);
    EXPECT_TRUE(Rain::instance().running());
    send(0);
    EXPECT_FALSE(Rain::instance().running());
}

TEST_F(WorldEntryTest, ShortFramesChangeNothing) {
    link.actor = true;
    // Each frame is one byte short of its full length. The ones in this payload would read as an
    // accepted entry with money in the bag, so any partial copy would show in the checks below.
    enter(Bytes(3527, 1));
    handle(4, 5, Bytes(47, 0), [](Vantrel::Packet& p) { return net().onPositionCorrection(p); });
    handle(4, 3, Bytes(31, 1), [](Vantrel::Packet& p) {
        net().onRevival(p);
        return 0;
    });
    EXPECT_TRUE(link.calls.empty());
    EXPECT_EQ(PlayerData::instance().bag.money, 0);
}

}  // namespace
