// The lightness art in the running client, as a player takes it up: Hana (class 1 of "demo") lays her
// lightness art from the skill window's fourth tab on the quick-slot bar's first slot, switches it on
// with the slot's key, which marks the slot, and walks by a ground click at the art's pace; the key
// again switches it off, the mark goes, and a ground click walks her as before. The peer answers each
// switch by the art's own kind (5/52 with 202 on, 203 off).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../../../support/multiclient.h"
#include "imbrel/character/actor.h"
#include "tools/testserver/gamepeer.h"

namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::SharedWorld;
using programrun::Frame;
using programrun::ProgramRun;
using programrun::waitFor;

constexpr int32_t LIGHTNESS_ART = 100401;
constexpr int LIGHTNESS_INDEX = 3, LAST_TAB = 3, STEP_MS = 90000;
constexpr const char* MARKER = "linkPanel_.lightnessFrame_";
// The marker, a gold ring round the first slot's 23-pixel icon (29 square from (7, 196)): its left
// edge, inside the corners.
constexpr int MARKER_X = 8, MARKER_Y0 = 199, MARKER_Y1 = 222;
constexpr uint32_t MARKER_GOLD = 0xF0C040;

// The share of the marker's left edge drawn in its gold.
double goldShare(const Frame& f) {
    int gold = 0;
    for (int y = MARKER_Y0; y < MARKER_Y1; ++y)
        gold += programrun::colourDistance(f.at(MARKER_X, y), MARKER_GOLD) <= 48;
    return static_cast<double>(gold) / (MARKER_Y1 - MARKER_Y0);
}

class LightnessProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }

    std::vector<TestServer::Request> sent(uint16_t type) {
        return multiclient::gameRequests(world.game(), connection, type);
    }
    // The switches (2/52 of 20 bytes, 200 on or 201 off where a use has its step).
    std::vector<TestServer::Request> switches() {
        std::vector<TestServer::Request> found;
        for (const TestServer::Request& r : sent(52))
            if (r.payload.size() == 20 && (r.payload[1] == 200 || r.payload[1] == 201)) found.push_back(r);
        return found;
    }
    std::string failure(ProgramRun& run, const std::string& what) {
        std::string names = "requests:";
        for (const TestServer::Request& r : world.game().requests(connection))
            names += " " + std::to_string(r.group) + "/" + std::to_string(r.type);
        return what + "\n" + names + "\n" + run.errText();
    }

    struct Walk {
        float distance = 0;     // from where the player stood to the farthest place the report showed
        bool started = false;   // a move start (2/5 kind 2) reached the peer after the click
        bool dashed = false;    // the report showed the player dashing (action state 4)
        bool walkedOn = false;  // ... or walking or running (2, 3)
    };
    // A ground click ahead of the player and left of its figure (some ten units off), repeated until
    // the report shows the player more than 5 units from where it stood: a frame longer than a second
    // stops a moving player where it stands, and a click repeated on a slow machine may stop the first
    // walk where it began.
    Walk walkByGroundClick(ProgramRun& run) {
        Walk walk;
        const std::optional<multiclient::SeenActor> from = readState(run).player;
        if (!from) return walk;
        size_t startsBefore = 0;
        for (const TestServer::Request& r : sent(5))
            startsBefore += r.payload.size() == 20 && r.payload[0] == 2;
        auto look = [&] {
            const ClientState state = readState(run);
            if (!state.player) return;
            walk.distance =
                std::max(walk.distance, std::hypot(state.player->x - from->x, state.player->z - from->z));
            walk.dashed = walk.dashed || state.player->actionState == Actor::STATE_DASH;
            walk.walkedOn = walk.walkedOn || state.player->actionState == Actor::STATE_WALK ||
                            state.player->actionState == Actor::STATE_RUN;
        };
        waitFor(
            [&] {
                run.clickAt(250, 400);
                // Until the player stands again (or 20 s); each look notes what it shows.
                waitFor(
                    [&] {
                        look();
                        const ClientState state = readState(run);
                        const int s = state.player ? state.player->actionState : 0;
                        return walk.distance > 5.0f && (s < Actor::STATE_WALK || s > Actor::STATE_DASH);
                    },
                    20000, 100);
                return walk.distance > 5.0f;
            },
            STEP_MS, 0);
        size_t starts = 0;
        for (const TestServer::Request& r : sent(5)) starts += r.payload.size() == 20 && r.payload[0] == 2;
        walk.started = starts > startsBefore;
        return walk;
    }

    SharedWorld world;
    int connection = 0;
};

TEST_F(LightnessProgramTest, TheLightnessArtFromItsQuickSlotMarksTheSlotDashesAndGoesOff) {
    ASSERT_TRUE(world.loadDemoSkills());
    ASSERT_TRUE(world.start());
    ProgramRun run("lightness_program");
    connection = world.enter(run, "demo", "demo1234");
    ASSERT_NE(connection, 0);
    auto until = [&](const std::function<void()>& act, const std::function<bool()>& done) {
        return multiclient::until(run, act, done, STEP_MS);
    };
    auto marked = [&] { return multiclient::windowShown(readState(run), MARKER); };

    // The help window of the entry's level topic takes the keys first: Esc closes it.
    ASSERT_TRUE(until([&] { run.press("Escape"); },
                      [&] { return !multiclient::windowShown(readState(run), "helpPanel_"); }))
        << failure(run, "the help window stayed");
    const std::optional<multiclient::SeenSkill> art =
        multiclient::skillEntryAtRest(run, LAST_TAB, LIGHTNESS_ART, STEP_MS);
    ASSERT_TRUE(art.has_value()) << failure(run, "no lightness art on the fourth tab");
    EXPECT_FALSE(art->incomplete);
    ASSERT_TRUE(multiclient::laySkillOnQuickSlot(
        run, *art, LIGHTNESS_INDEX, 0, [&] { return !sent(17).empty(); }, STEP_MS))
        << failure(run, "not on the quick-slot bar");
    // Slot 0 links a lightness art (kind 4) of learned index 3; the peer's answer writes the link.
    EXPECT_EQ(sent(17)[0].payload[0], 0);
    EXPECT_EQ(sent(17)[0].payload[1], 4);
    EXPECT_EQ(sent(17)[0].payload[2], LIGHTNESS_INDEX);
    ASSERT_TRUE(waitFor(
        [&] {
            const ClientState state = readState(run);
            auto link = state.quickSlots.find(0);
            return link != state.quickSlots.end() && link->second == std::make_pair(4, LIGHTNESS_INDEX);
        },
        STEP_MS, 200))
        << failure(run, "the link never came") << run.stateText();
    EXPECT_FALSE(marked()) << "marked before the art is on";
    const Frame unmarked = multiclient::settledIn(run, multiclient::around(21, 210, 16), STEP_MS);
    run.keep(unmarked, "lightness_linked");
    EXPECT_LT(goldShare(unmarked), 0.5);

    // On: the slot's key asks for the switch (learned index 3, 200); the peer's 202 holds the art and
    // the bar marks its slot.
    ASSERT_TRUE(until([&] { run.press("1"); }, marked)) << failure(run, "never marked");
    ASSERT_FALSE(switches().empty());
    EXPECT_EQ(switches()[0].payload[0], LIGHTNESS_INDEX);
    EXPECT_EQ(switches()[0].payload[1], 200);
    const Frame shown = multiclient::settledIn(run, multiclient::around(21, 210, 16), STEP_MS);
    run.keep(shown, "lightness_on");
    EXPECT_GT(goldShare(shown), 0.8) << "the marker's gold edge is not drawn";

    // A ground click moves the player at the art's pace: it dashes.
    const Walk dash = walkByGroundClick(run);
    run.keep(run.grab(), "lightness_walked");
    EXPECT_GT(dash.distance, 5.0f) << failure(run, "the player never moved with the art on");
    EXPECT_TRUE(dash.started) << "no walk request reached the peer";
    EXPECT_TRUE(dash.dashed) << "never seen dashing";
    EXPECT_TRUE(marked()) << "the walk took the mark off";

    // Off: the key again asks for the switch off (201); the peer's 203 lets the art go, the mark goes.
    const size_t switchesOn = switches().size();
    ASSERT_TRUE(until([&] { run.press("1"); }, [&] { return !marked(); })) << failure(run, "the mark stayed");
    ASSERT_GT(switches().size(), switchesOn);
    EXPECT_EQ(switches().back().payload[0], LIGHTNESS_INDEX);
    EXPECT_EQ(switches().back().payload[1], 201);
    const Frame gone = multiclient::settledIn(run, multiclient::around(21, 210, 16), STEP_MS);
    run.keep(gone, "lightness_off");
    EXPECT_LT(goldShare(gone), 0.5) << "the marker is still drawn";

    // And the player walks again, on foot.
    const Walk onFoot = walkByGroundClick(run);
    EXPECT_GT(onFoot.distance, 5.0f) << failure(run, "the player never moved with the art off");
    EXPECT_TRUE(onFoot.started);
    EXPECT_FALSE(onFoot.dashed) << "still dashing with the art off";
    EXPECT_TRUE(onFoot.walkedOn);
    for (const TestServer::Request& r : world.game().requests(connection)) EXPECT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(run.running()) << run.errText();
}

}  // namespace
