// Three real clients in the peer's shared world, played through the windows with real input only: Bom
// opens the pop-up menu on Chan with Ctrl held and a click on her figure and challenges her to a duel,
// which she accepts in her duel dialog; from the menu again he invites her to a party, and she
// answers yes in the party request; Bom invites Ara the same way: she refuses (her request closes on
// her one answer and he reads the refusal), then joins when asked again; each of the three
// sees the party of three in the party rows and the compact party window. Bom adds Chan as a friend
// from the menu and sees her on line after a refresh; a burst of 40 friends added to his list from
// elsewhere leaves his link up and shows in his friend window; he opens her information (the information
// window, docked beside the inventory it opens, is kept as a picture for a look); Chan leaves by the
// compact window and the other two see a party of two. Every step waits on the clients' state
// reports and the peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../../support/enginegl.h"
#include "../../../support/multiclient.h"
#include "../../../support/playermenu.h"

namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::windowShown;
using programrun::ProgramRun;
using programrun::waitFor;
using namespace playermenu;

constexpr int32_t ARA = 1030, BOM = 1040, CHAN = 1050;
// The friend window at (80, 200), its body 16 below the top: add and refresh.
constexpr int FRIEND_ADD_X = 80 + 177 + 21, FRIEND_ADD_Y = 200 + 16 + 40 + 11;
constexpr int FRIEND_REFRESH_X = 80 + 130 + 41, FRIEND_REFRESH_Y = 200 + 16 + 236 + 11;
// The compact party window at (0, 455): leave.
constexpr int COMPACT_LEAVE_X = 83 + 12, COMPACT_LEAVE_Y = 455 + 257 + 8;

// Where the information window rests: left of the inventory, which rests at the right edge.
constexpr multiclient::Area INFO_AREA{1024 - 2 * 318, 0, 1024 - 318, 732};
// The inventory's bag rows below its figure, above the money.
constexpr multiclient::Area BAG_AREA{1024 - 318, 412, 1024, 630};

// The party rows as the client shows them: member ids, names and levels in row order.
struct Row {
    int32_t id;
    std::string name;
    int level;
    bool operator==(const Row&) const = default;
};
std::vector<Row> partyRows(const ClientState& state) {
    std::vector<Row> rows;
    for (const multiclient::SeenPartyRow& r : state.party) rows.push_back({r.actorId, r.name, r.level});
    return rows;
}

class PlayerMenuTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }

    // The party as the client shows it once every row has its member's values.
    static bool showsParty(ProgramRun& run, const std::vector<Row>& rows) {
        return waitFor([&] { return partyRows(readState(run)) == rows; }, STEP_MS, 200);
    }

    multiclient::SharedWorld world;
};

TEST_F(PlayerMenuTest, DuelPartyFriendAndInformationThroughThePopUpMenu) {
    TestServer::GamePeer& peer = world.game();
    ASSERT_TRUE(world.start());
    // Bom stands 5 from Ara and 18 from Chan (both within his reach).
    ProgramRun a("menu_a"), b("menu_b"), c("menu_c");
    const int ca = world.enter(a, "userb", "userb1234");
    ASSERT_NE(ca, 0);
    const int cb = world.enter(b, "userc", "userc1234", {a.window()});
    ASSERT_NE(cb, 0);
    const int cc = world.enter(c, "usera", "usera1234", {a.window(), b.window()});
    ASSERT_NE(cc, 0);
    for (const auto& [client, id] : {std::pair{&a, BOM}, {&b, CHAN}, {&c, ARA}}) {
        ProgramRun* run = client;  // a lambda takes no structured binding in every compiler
        for (int32_t other : {ARA, BOM, CHAN}) {
            if (other == id) continue;
            EXPECT_TRUE(waitFor([&] { return readState(*run).actor(other) != nullptr; }, STEP_MS, 200))
                << id << " never saw " << other;
        }
    }

    // Ara's first entry opens the level help, a modal window that takes every event while it is
    // shown (her party request would stay deaf): Esc closes it.
    ASSERT_TRUE(untilDone([&] { c.press("Escape"); }, [&] { return readState(c).help == 0; })) << describe(c);

    // A duel from the menu on Chan, which she accepts in her dialog.
    ASSERT_TRUE(duelThroughMenu(peer, a, ca, BOM, b, cb, CHAN));
    // Chan falls: the duel is over on both sides.
    peer.defeat(CHAN);
    ASSERT_TRUE(waitFor([&] { return !peer.inDuel(BOM) && !peer.inDuel(CHAN); }, STEP_MS));

    // The menu on Chan; its party entry asks her (2/35), and her party request comes up.
    ASSERT_TRUE(openMenuOn(a, CHAN)) << describe(a);
    ASSERT_TRUE(untilDone([&] { a.clickAt(MENU_X, entryY(ENTRY_INVITE)); },
                          [&] { return !windowShown(readState(a), "pcPanel_"); }))
        << describe(a);
    EXPECT_EQ(requestsAfterFirst(peer, ca, 35), 1u);
    ASSERT_TRUE(waitFor([&] { return windowShown(readState(b), "partyReqPanel_"); }, STEP_MS, 200))
        << describe(b);

    // Her yes makes the party: both show Bom (the leader) in row 0 and her in row 1, in both windows.
    ASSERT_TRUE(untilDone([&] { b.clickAt(PARTY_YES_X, PARTY_YES_Y); },
                          [&] { return !windowShown(readState(b), "partyReqPanel_"); }))
        << describe(b);
    ASSERT_TRUE(waitFor([&] { return peer.partyOf(CHAN).has_value(); }, STEP_MS));
    EXPECT_EQ(peer.partyOf(CHAN)->members, (std::vector<int32_t>{BOM, CHAN}));
    const Row bom{BOM, "Bom", 15}, chan{CHAN, "Chan", 16}, ara{ARA, "Ara", 14};
    for (ProgramRun* run : {&a, &b}) {
        EXPECT_TRUE(showsParty(*run, {bom, chan})) << describe(*run);
        EXPECT_TRUE(windowShown(readState(*run), "miniParty_")) << describe(*run);
    }
    EXPECT_FALSE(windowShown(readState(b), "partyReqPanel_"));

    // Ara is asked the same way and first says no: her one answer (2/35 kind 0) closes her request
    // with no click more, as the refusal reaches both sides. Bom reads that she refused; she, who
    // refused, does not; nobody joins.
    ASSERT_TRUE(openMenuOn(a, ARA)) << describe(a);
    ASSERT_TRUE(untilDone([&] { a.clickAt(MENU_X, entryY(ENTRY_INVITE)); },
                          [&] { return !windowShown(readState(a), "pcPanel_"); }))
        << describe(a);
    ASSERT_TRUE(waitFor([&] { return windowShown(readState(c), "partyReqPanel_"); }, STEP_MS, 200))
        << describe(c);
    ASSERT_TRUE(untilDone([&] { c.clickAt(PARTY_NO_X, PARTY_NO_Y); },
                          [&] { return requestsOf(peer, cc, 35, 0) > 0; }))
        << describe(c);
    EXPECT_TRUE(waitFor([&] { return !windowShown(readState(c), "partyReqPanel_"); }, STEP_MS, 200))
        << "the refuser's request stayed up\n"
        << describe(c);
    EXPECT_EQ(requestsOf(peer, cc, 35), 1u) << "one answer";
    const std::string refused = multiclient::cp949("상대가 파티 초대를 거절했습니다.");
    EXPECT_TRUE(waitFor([&] { return readState(a).lineWith(refused) != nullptr; }, STEP_MS, 200))
        << describe(a);
    EXPECT_EQ(readState(c).lineWith(refused), nullptr) << describe(c);
    EXPECT_FALSE(peer.partyOf(ARA).has_value());
    EXPECT_EQ(peer.partyOf(BOM)->members, (std::vector<int32_t>{BOM, CHAN}));

    // Asked again, she joins; then all three show the party of three.
    ASSERT_TRUE(openMenuOn(a, ARA)) << describe(a);
    ASSERT_TRUE(untilDone([&] { a.clickAt(MENU_X, entryY(ENTRY_INVITE)); },
                          [&] { return !windowShown(readState(a), "pcPanel_"); }))
        << describe(a);
    ASSERT_TRUE(waitFor([&] { return windowShown(readState(c), "partyReqPanel_"); }, STEP_MS, 200))
        << describe(c);
    ASSERT_TRUE(untilDone([&] { c.clickAt(PARTY_YES_X, PARTY_YES_Y); },
                          [&] { return !windowShown(readState(c), "partyReqPanel_"); }))
        << describe(c);
    ASSERT_TRUE(waitFor([&] { return peer.partyOf(ARA).has_value(); }, STEP_MS));
    EXPECT_EQ(peer.partyOf(ARA)->members, (std::vector<int32_t>{BOM, CHAN, ARA}));
    for (ProgramRun* run : {&a, &b, &c}) {
        EXPECT_TRUE(showsParty(*run, {bom, chan, ara})) << describe(*run);
        EXPECT_TRUE(windowShown(readState(*run), "miniParty_")) << describe(*run);
    }

    // The menu's friend entry opens the friend window with Chan's name in the box; add lists her
    // (2/49), and a refresh (2/54) shows her on line.
    ASSERT_TRUE(openMenuOn(a, CHAN)) << describe(a);
    ASSERT_TRUE(untilDone([&] { a.clickAt(MENU_X, entryY(ENTRY_FRIEND)); },
                          [&] { return windowShown(readState(a), "friendPanel_"); }))
        << describe(a);
    EXPECT_FALSE(windowShown(readState(a), "pcPanel_"));
    ASSERT_TRUE(untilDone([&] { a.clickAt(FRIEND_ADD_X, FRIEND_ADD_Y); },
                          [&] { return requestsOf(peer, ca, 49) > 0; }))
        << describe(a);
    ASSERT_TRUE(waitFor([&] { return peer.socialPlayer(BOM)->friends[0] == "Chan"; }, STEP_MS));
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState state = readState(a);
            return state.friends.size() == 1 && state.friends[0].list == 0 && state.friends[0].slot == 0 &&
                   state.friends[0].name == "Chan";
        },
        STEP_MS, 200))
        << describe(a);
    ASSERT_TRUE(untilDone([&] { a.clickAt(FRIEND_REFRESH_X, FRIEND_REFRESH_Y); },
                          [&] { return requestsOf(peer, ca, 54) > 0; }))
        << describe(a);
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState state = readState(a);
            return state.friends.size() == 1 && state.friends[0].online;
        },
        STEP_MS, 200))
        << describe(a);

    // His lists edited from elsewhere in one burst of 51 replies (4/49): 29 friends fill his list,
    // 11 of them go and 11 others come, 40 adds in all. The link stays: the client asks once for
    // the friends' states (2/54) and shows the list the peer holds, Chan alone on line.
    {
        std::vector<std::pair<uint8_t, std::string>> edits;
        for (int i = 1; i <= 29; ++i) edits.emplace_back(0, "F" + std::to_string(i));
        for (int i = 1; i <= 11; ++i) edits.emplace_back(2, "F" + std::to_string(i));
        for (int i = 1; i <= 11; ++i) edits.emplace_back(0, "G" + std::to_string(i));
        const size_t asked = requestsOf(peer, ca, 54);
        peer.editLists(BOM, edits);
        std::vector<std::string> listed;
        for (int slot = 0; slot < 30; ++slot) {
            const std::string name = slot == 0    ? "Chan"
                                     : slot <= 11 ? "G" + std::to_string(slot)
                                                  : "F" + std::to_string(slot);
            listed.push_back(name);
        }
        ASSERT_EQ(peer.socialPlayer(BOM)->friends, listed);
        auto shown = [&](const ClientState& state) {
            if (state.friends.size() != listed.size()) return false;
            for (const multiclient::SeenFriend& f : state.friends)
                if (f.list != 0 || f.slot < 0 || f.slot >= 30 ||
                    f.name != listed[static_cast<size_t>(f.slot)] || f.online != (f.slot == 0))
                    return false;
            return true;
        };
        EXPECT_TRUE(waitFor([&] { return shown(readState(a)); }, STEP_MS, 200)) << describe(a);
        EXPECT_EQ(requestsOf(peer, ca, 54), asked + 1);
        ASSERT_TRUE(a.running()) << a.errText();
        const std::string errors = ProgramRun::fileText(programrun::demoDataFolder() + "/error.log");
        EXPECT_EQ(errors.find("WRITE_QUEUE_LIMIT"), std::string::npos) << errors;
    }

    // Her information (2/30): the information window opens with her figure and the friend window
    // closes for it.
    ASSERT_TRUE(openMenuOn(a, CHAN)) << describe(a);
    ASSERT_TRUE(untilDone([&] { a.clickAt(MENU_X, entryY(ENTRY_INFO)); },
                          [&] { return requestsOf(peer, ca, 30) > 0; }))
        << describe(a);
    ASSERT_TRUE(waitFor([&] { return windowShown(readState(a), "otherInfo_"); }, STEP_MS, 200))
        << describe(a);
    EXPECT_EQ(requestsOf(peer, ca, 30), 1u);
    EXPECT_FALSE(windowShown(readState(a), "friendPanel_"));
    EXPECT_TRUE(windowShown(readState(a), "itemPanel_")) << "the information opens the inventory";
    a.keep(multiclient::settledIn(a, INFO_AREA, STEP_MS), "other_info");
    // The viewer's bag beside it, against the committed picture: the two blades upright in their
    // columns (once drawn across both windows and past the screen's bottom).
    const programrun::Frame bag = multiclient::settledIn(a, BAG_AREA, STEP_MS);
    ASSERT_GT(bag.width, 0) << describe(a);
    enginegl::expectReference(
        std::string(ZERATH_SOURCE_DIR) + "/tests/imbrel/session/reference/bag_beside_information.png",
        bag.pixels, bag.width, BAG_AREA.x0, BAG_AREA.y0, BAG_AREA.x1 - BAG_AREA.x0, BAG_AREA.y1 - BAG_AREA.y0,
        32, 0.03);

    // Chan leaves by the compact window (2/36): she shows no party, the other two a party of two.
    ASSERT_TRUE(untilDone([&] { b.clickAt(COMPACT_LEAVE_X, COMPACT_LEAVE_Y); },
                          [&] { return requestsOf(peer, cb, 36) > 0; }))
        << describe(b);
    ASSERT_TRUE(waitFor([&] { return !peer.partyOf(CHAN).has_value(); }, STEP_MS));
    EXPECT_EQ(peer.partyOf(BOM)->members, (std::vector<int32_t>{BOM, ARA}));
    EXPECT_TRUE(showsParty(b, {})) << describe(b);
    EXPECT_TRUE(waitFor([&] { return !windowShown(readState(b), "miniParty_"); }, STEP_MS, 200))
        << "her compact party window stays, empty";
    for (ProgramRun* run : {&a, &c}) EXPECT_TRUE(showsParty(*run, {bom, ara})) << describe(*run);

    for (ProgramRun* run : {&a, &b, &c}) EXPECT_TRUE(run->running()) << run->errText();
    for (int connection : peer.peer().openConnections())
        for (const TestServer::Request& r : peer.requests(connection)) EXPECT_TRUE(r.valid) << r.error;
}

// Clicks and keys that ask for no fight and no window behind another: Bom opens the pop-up menu on
// Chan twice with Ctrl and a click, talks to a shop keeper and walks off by a click on the ground,
// and none of it writes that the other is no enemy; with the target gauge up over a bandit under the
// pointer, Esc closes his open inventory and leaves the gauge.
TEST_F(PlayerMenuTest, ClicksThatAskForNoFightSayNothingOfEnemiesAndEscReachesTheOpenWindow) {
    TestServer::GamePeer& peer = world.game();
    ASSERT_TRUE(world.start());
    ProgramRun a("clicks_a"), b("clicks_b");
    const int ca = world.enter(a, "userb", "userb1234");
    ASSERT_NE(ca, 0);
    ASSERT_NE(world.enter(b, "userc", "userc1234", {a.window()}), 0);
    ASSERT_TRUE(waitFor([&] { return readState(a).actor(CHAN) != nullptr; }, STEP_MS, 200)) << describe(a);
    const std::string notEnemy = multiclient::cp949("적이 아니면 이무공을 쓸수 없습니다.");
    auto notEnemyLines = [&] {
        const ClientState s = readState(a);
        return std::count_if(s.lines.begin(), s.lines.end(), [&](const multiclient::SeenLine& l) {
            return l.text.find(notEnemy) != std::string::npos;
        });
    };
    // Some frames of the client after an input: the automatic step runs in each.
    auto framesPass = [&](long frames) {
        const std::optional<long> from = a.reported("report");
        return waitFor(
            [&] {
                const std::optional<long> now = a.reported("report");
                return from && now && *now - *from >= frames;
            },
            STEP_MS, 100);
    };

    // The menu on Chan, closed, and opened again on the player already chosen. The try that opened the
    // menu wrote no line (a try whose Ctrl the loaded client read too late is a plain click on the
    // chosen player, an attack, and may: only the try that opened the menu had its Ctrl held).
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        long linesBefore = 0;
        ASSERT_TRUE(untilDone(
            [&] {
                linesBefore = notEnemyLines();
                const ClientState state = readState(a);
                const multiclient::SeenActor* seen = state.actor(CHAN);
                if (seen && seen->screenX >= 0) a.clickWith("Control_L", seen->screenX, seen->screenY);
            },
            [&] { return windowShown(readState(a), "pcPanel_"); }))
            << describe(a);
        ASSERT_TRUE(framesPass(10));
        EXPECT_EQ(notEnemyLines(), linesBefore) << describe(a);
        ASSERT_TRUE(
            untilDone([&] { a.press("Escape"); }, [&] { return !windowShown(readState(a), "pcPanel_"); }))
            << describe(a);
    }

    // A shop keeper a few steps ahead: the first click chooses it, the next opens its menu; Esc
    // closes the menu, and a click on open ground well aside walks (2/5).
    const ClientState before = readState(a);
    ASSERT_TRUE(before.player.has_value());
    TestServer::PeerCreature keeper;
    keeper.type = 3;
    keeper.id = 0;
    keeper.number = 1;
    keeper.kind = 5;
    keeper.x = keeper.homeX = before.player->x;
    keeper.z = keeper.homeZ = before.player->z - 12.0f;
    peer.spawn(keeper);
    ASSERT_TRUE(untilDone(
        [&] {
            const ClientState state = readState(a);
            const multiclient::SeenActor* npc = state.actor(0, 3);
            if (npc && npc->screenX >= 0) a.clickAt(npc->screenX, npc->screenY);
        },
        [&] { return windowShown(readState(a), "npcPanel_"); }))
        << describe(a);
    ASSERT_TRUE(
        untilDone([&] { a.press("Escape"); }, [&] { return !windowShown(readState(a), "npcPanel_"); }))
        << describe(a);
    const size_t walksBefore = requestsOf(peer, ca, 5);
    const long linesBeforeWalk = notEnemyLines();
    // The actor is read out of a state kept here: a pointer into a state read in passing would dangle.
    const ClientState beside = readState(a);
    const multiclient::SeenActor* npc = beside.actor(0, 3);
    ASSERT_NE(npc, nullptr);
    const int groundX = npc->screenX < 512 ? npc->screenX + 250 : npc->screenX - 250;
    ASSERT_TRUE(untilDone([&] { a.clickAt(groundX, npc->screenY + 60); },
                          [&] { return requestsOf(peer, ca, 5) > walksBefore; }))
        << describe(a);
    ASSERT_TRUE(framesPass(10));
    EXPECT_EQ(notEnemyLines(), linesBeforeWalk) << describe(a);
    EXPECT_FALSE(windowShown(readState(a), "npcPanel_"));

    // A bandit ahead under the pointer shows the target gauge; with the inventory open, Esc closes
    // the inventory and the gauge stays (the pointer has not moved). The shop keeper steps well aside
    // first: nearer the camera, it would be the one under the pointer.
    const ClientState now = readState(a);
    ASSERT_TRUE(now.player.has_value());
    keeper.x = keeper.homeX = now.player->x - 120.0f;
    keeper.z = keeper.homeZ = now.player->z - 80.0f;
    peer.spawn(keeper);
    TestServer::PeerCreature bandit;
    bandit.id = 7301;
    bandit.number = 1;
    bandit.level = 5;
    bandit.outer = 30000;
    bandit.x = bandit.homeX = now.player->x + 10.0f;
    bandit.z = bandit.homeZ = now.player->z - 10.0f;
    peer.spawn(bandit);
    ASSERT_TRUE(untilDone(
        [&] {
            const ClientState state = readState(a);
            const multiclient::SeenActor* m = state.actor(bandit.id, 2);
            if (m && m->screenX >= 0) a.moveTo(m->screenX, m->screenY);
        },
        [&] { return windowShown(readState(a), "mopGagePanel_"); }))
        << describe(a);
    ASSERT_TRUE(untilDone([&] { a.press("i"); }, [&] { return windowShown(readState(a), "itemPanel_"); }))
        << describe(a);
    ASSERT_TRUE(
        untilDone([&] { a.press("Escape"); }, [&] { return !windowShown(readState(a), "itemPanel_"); }))
        << describe(a);
    EXPECT_TRUE(windowShown(readState(a), "mopGagePanel_")) << describe(a);

    for (ProgramRun* run : {&a, &b}) EXPECT_TRUE(run->running()) << run->errText();
}

}  // namespace
