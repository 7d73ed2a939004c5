// Two real clients in the peer's shared world: Bom asks Ara through the pop-up menu for a trade, then
// invites her to a party, then challenges her to a duel, and nobody answers. Each time his waiting
// notice runs out on his own client's clock and withdraws the request: Ara's question closes by
// itself, each of the two reads one line of it, and the peer holds no trade, party or duel. Clicks
// where Ara's answers stood, once they are gone, send the peer no answer. Last, Bom upgrades his sword
// with ore and the peer loses the request: his client gives it up on its own, the ore back in its bag
// cell. Every step waits on the clients' state reports and the peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "../../../support/multiclient.h"
#include "../../../support/playermenu.h"

namespace {

using multiclient::ClientState;
using multiclient::readState;
using multiclient::windowShown;
using programrun::ProgramRun;
using programrun::waitFor;
using namespace playermenu;

constexpr int32_t ARA = 1030, BOM = 1040;
// Every demo character's sword and ore: bag slots 0 and 3 at (0, 0) and (0, 4).
constexpr int32_t ORE = 30001;
constexpr int SWORD_SLOT = 0, ORE_SLOT = 3;
// The inventory at rest (a 1024-pixel screen): a bag cell's middle; a centred small dialog's OK.
constexpr int INVENTORY_X = 1024 - 318;
constexpr int cellX(int column) {
    return INVENTORY_X + 6 + 38 * column + 19;
}
constexpr int cellY(int row) {
    return 418 + 38 * row + 19;
}
constexpr int OK_X = (1024 - 340) / 2 + 55 + 56, OK_Y = (768 - 190) / 2 + 136 + 20;
// The waiting notice runs 8 s of the asker's clock; a loaded machine draws its frames slowly.
constexpr int LAPSE_MS = 180000;

// The newest group-2 request of the type the connection sent, if any.
std::optional<TestServer::Request> lastRequest(TestServer::GamePeer& game, int connection, uint16_t type) {
    std::optional<TestServer::Request> last;
    for (const TestServer::Request& r : game.requests(connection))
        if (r.group == 2 && r.type == type) last = r;
    return last;
}

// The other player's actor id at byte 4 of a trade, party or duel request.
int32_t otherOf(const TestServer::Request& r) {
    if (r.payload.size() < 8) return 0;
    return static_cast<int32_t>(
        static_cast<uint32_t>(r.payload[4]) | static_cast<uint32_t>(r.payload[5]) << 8 |
        static_cast<uint32_t>(r.payload[6]) << 16 | static_cast<uint32_t>(r.payload[7]) << 24);
}

long linesWith(const ClientState& state, const std::string& text) {
    return std::count_if(state.lines.begin(), state.lines.end(), [&](const multiclient::SeenLine& l) {
        return l.text.find(text) != std::string::npos;
    });
}

bool showsNotice(const ClientState& state, int id) {
    return state.notice && state.notice->first == id;
}

class RequestLapseTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }

    // Watches both clients from the request's sending until the asked one's question has closed:
    // whether the asker showed his waiting notice with the asked player chosen, on his own.
    bool lapse(const char* question, int waitingNotice, bool& waited) {
        waited = false;
        return waitFor(
            [&] {
                const ClientState asker = readState(*a), asked = readState(*b);
                if (showsNotice(asker, waitingNotice) && asker.selected == ARA) waited = true;
                return !windowShown(asked, question);
            },
            LAPSE_MS, 50);
    }

    // The asker's last request of the type withdrew it (kind 0, naming Ara), and she never answered.
    void expectWithdrawnUnanswered(int asker, int asked, uint16_t type) {
        const std::optional<TestServer::Request> withdrawn = lastRequest(world.game(), asker, type);
        ASSERT_TRUE(withdrawn.has_value());
        EXPECT_EQ(withdrawn->payload[0], 0) << "a withdrawal";
        EXPECT_EQ(otherOf(*withdrawn), ARA);
        EXPECT_EQ(requestsOf(world.game(), asked, type), 0u) << "Ara never answered";
    }
    // Each client's chat log holds the line once.
    void expectOneLineEach(const char* utf8) {
        const std::string line = multiclient::cp949(utf8);
        for (ProgramRun* run : {a, b}) {
            EXPECT_TRUE(waitFor([&] { return linesWith(readState(*run), line) > 0; }, STEP_MS, 100))
                << describe(*run);
            EXPECT_EQ(linesWith(readState(*run), line), 1);
        }
    }

    multiclient::SharedWorld world;
    ProgramRun* a = nullptr;
    ProgramRun* b = nullptr;
};

TEST_F(RequestLapseTest, ATradePartyAndDuelNobodyAnswersLapseForBothAndALateClickStartsNothing) {
    TestServer::GamePeer& peer = world.game();
    ASSERT_TRUE(world.start());
    ProgramRun bom("lapse_a"), ara("lapse_b");
    a = &bom;
    b = &ara;
    const int ca = world.enter(bom, "userb", "userb1234");
    ASSERT_NE(ca, 0);
    const int cb = world.enter(ara, "usera", "usera1234", {bom.window()});
    ASSERT_NE(cb, 0);
    ASSERT_TRUE(waitFor([&] { return readState(bom).actor(ARA) != nullptr; }, STEP_MS, 200)) << describe(bom);
    ASSERT_TRUE(waitFor([&] { return readState(ara).actor(BOM) != nullptr; }, STEP_MS, 200)) << describe(ara);
    // Her first entry opens the level help, a modal window that takes every event while it is shown
    // (no question would come up behind it): Esc closes it.
    ASSERT_TRUE(untilDone([&] { ara.press("Escape"); }, [&] { return readState(ara).help == 0; }))
        << describe(ara);
    bool waited = false;
    auto noticeLines = [](const ClientState& state) {
        return std::count_if(state.lines.begin(), state.lines.end(),
                             [](const multiclient::SeenLine& l) { return l.channel == 9; });
    };
    const long bomNotices = noticeLines(readState(bom)), araNotices = noticeLines(readState(ara));

    // The trade entry asks her (2/23 kind 2); her question comes up, and nobody answers it. Bom's
    // notice withdraws it (kind 0, naming her): her question closes, and both read that the trade
    // was called off in the timed notice.
    ASSERT_TRUE(openMenuOn(bom, ARA)) << describe(bom);
    // Each entry is tried again only while the menu stands: a click more, on the world, would walk.
    ASSERT_TRUE(untilDone(
        [&] { bom.clickAt(MENU_X, entryY(ENTRY_TRADE)); },
        [&] { return requestsOf(peer, ca, 23, 2) > 0 || !windowShown(readState(bom), "pcPanel_"); }))
        << describe(bom);
    ASSERT_TRUE(waitFor([&] { return requestsOf(peer, ca, 23, 2) > 0; }, STEP_MS, 100)) << describe(bom);
    ASSERT_TRUE(waitFor([&] { return windowShown(readState(ara), "requestPanel_"); }, STEP_MS, 100))
        << describe(ara);
    ASSERT_TRUE(lapse("requestPanel_", 706, waited)) << describe(ara);
    EXPECT_TRUE(waited) << "the waiting notice, aimed at Ara\n" << describe(bom);
    const std::string calledOff = multiclient::cp949("거래가 취소되었습니다.");
    bool bomRead = false, araRead = false;
    EXPECT_TRUE(waitFor(
        [&] {
            const ClientState asker = readState(bom), asked = readState(ara);
            bomRead = bomRead || (showsNotice(asker, 701) && asker.notice->second == calledOff);
            araRead = araRead || (showsNotice(asked, 701) && asked.notice->second == calledOff);
            return bomRead && araRead;
        },
        STEP_MS, 50))
        << "Bom read it: " << bomRead << ", Ara: " << araRead;
    expectWithdrawnUnanswered(ca, cb, 23);
    EXPECT_EQ(requestsOf(peer, ca, 23), 2u);
    // The timed notice is the one line: none in either chat log (no "not found" for the asker).
    EXPECT_EQ(noticeLines(readState(bom)), bomNotices) << describe(bom);
    EXPECT_EQ(noticeLines(readState(ara)), araNotices) << describe(ara);
    // A request called off leaves nobody chosen: the next is aimed from the menu again.
    EXPECT_TRUE(waitFor([&] { return readState(bom).selected == 0; }, STEP_MS, 100)) << describe(bom);
    for (ProgramRun* run : {&bom, &ara}) EXPECT_FALSE(windowShown(readState(*run), "pcTradePanel_"));

    // The party entry invites her (2/35 kind 2); unanswered, the invitation lapses: her request
    // closes and each reads the one line of it.
    ASSERT_TRUE(openMenuOn(bom, ARA)) << describe(bom);
    ASSERT_TRUE(untilDone([&] { bom.clickAt(MENU_X, entryY(ENTRY_INVITE)); },
                          [&] { return !windowShown(readState(bom), "pcPanel_"); }))
        << describe(bom);
    ASSERT_TRUE(waitFor([&] { return requestsOf(peer, ca, 35, 2) > 0; }, STEP_MS, 100)) << describe(bom);
    ASSERT_TRUE(waitFor([&] { return windowShown(readState(ara), "partyReqPanel_"); }, STEP_MS, 100))
        << describe(ara);
    ASSERT_TRUE(lapse("partyReqPanel_", 800, waited)) << describe(ara);
    EXPECT_TRUE(waited) << "the waiting notice, aimed at Ara\n" << describe(bom);
    expectOneLineEach("답이 없어 무리 신청이 취소되었습니다.");
    expectWithdrawnUnanswered(ca, cb, 35);
    EXPECT_FALSE(peer.partyOf(ARA).has_value());
    EXPECT_FALSE(peer.partyOf(BOM).has_value());
    // The lapsed invitation keeps the player chosen.
    EXPECT_EQ(readState(bom).selected, ARA);

    // The duel entry opens Bom's duel dialog, whose OK challenges her (2/42 kind 2); unanswered, the
    // challenge lapses: her dialog closes and each reads the one line of it.
    ASSERT_TRUE(openMenuOn(bom, ARA)) << describe(bom);
    ASSERT_TRUE(untilDone([&] { bom.clickAt(MENU_X, entryY(ENTRY_DUEL)); },
                          [&] { return windowShown(readState(bom), "showDownReq_"); }))
        << describe(bom);
    ASSERT_TRUE(untilDone([&] { bom.clickAt(DUEL_OK_X, DUEL_OK_Y); },
                          [&] { return !windowShown(readState(bom), "showDownReq_"); }))
        << describe(bom);
    ASSERT_TRUE(waitFor([&] { return requestsOf(peer, ca, 42, 2) > 0; }, STEP_MS, 100)) << describe(bom);
    ASSERT_TRUE(waitFor([&] { return windowShown(readState(ara), "showDownReq_"); }, STEP_MS, 100))
        << describe(ara);
    ASSERT_TRUE(lapse("showDownReq_", 820, waited)) << describe(ara);
    EXPECT_TRUE(waited) << "the waiting notice, aimed at Ara\n" << describe(bom);
    expectOneLineEach("비무 신청이 성사되지 않았습니다.");
    expectWithdrawnUnanswered(ca, cb, 42);
    EXPECT_FALSE(peer.inDuel(BOM) || peer.inDuel(ARA));
    // The lapsed challenge ends the duel state, and the choice with it.
    EXPECT_EQ(readState(bom).selected, 0);

    // Late clicks where her answers stood find no question: none reaches the peer as an answer, and
    // nothing starts.
    for (const auto& [x, y] :
         {std::pair{TRADE_YES_X, TRADE_YES_Y}, {PARTY_YES_X, PARTY_YES_Y}, {DUEL_OK_X, DUEL_OK_Y}}) {
        const std::optional<long> before = ara.reported("report");
        ara.clickAt(x, y);
        ASSERT_TRUE(waitFor(
            [&] {
                const std::optional<long> now = ara.reported("report");
                return before && now && *now - *before >= 5;
            },
            STEP_MS, 100));
    }
    for (uint16_t type : {23, 35, 42}) EXPECT_EQ(requestsOf(peer, cb, type), 0u) << type;
    const ClientState after = readState(ara);
    for (const char* window : {"requestPanel_", "partyReqPanel_", "showDownReq_", "pcTradePanel_"})
        EXPECT_FALSE(windowShown(after, window)) << window;
    EXPECT_FALSE(peer.partyOf(ARA).has_value());
    EXPECT_FALSE(peer.inDuel(ARA));

    // An upgrade whose reply is lost on its way: Bom picks the ore up with the right button, lays it on
    // the sword and confirms; the upgrade box's end sends 2/50, which the peer never answers. Touching
    // nothing, he sees his client give the request up once its wait has run out: the ore leaves the
    // pointer and lies in its slot, and no request waits any more.
    peer.withItems(ca, [](TestServer::PeerItems& items) { items.loseNext(50); });
    ASSERT_TRUE(untilDone([&] { bom.press("i"); }, [&] { return windowShown(readState(bom), "itemPanel_"); }))
        << describe(bom);
    ASSERT_GT(multiclient::settledIn(bom, {INVENTORY_X, 418, 1024, 418 + 38 * 5}, STEP_MS).width, 0)
        << describe(bom);
    ASSERT_TRUE(untilDone([&] { bom.clickAt(cellX(4), cellY(0), 3); },
                          [&] { return readState(bom).heldItem == ORE; }))
        << describe(bom);
    ASSERT_TRUE(untilDone([&] { bom.clickAt(cellX(0), cellY(0)); },
                          [&] { return windowShown(readState(bom), "itemConfirmPanel_"); }))
        << describe(bom);
    ASSERT_TRUE(untilDone([&] { bom.clickAt(OK_X, OK_Y); },
                          [&] { return !windowShown(readState(bom), "itemConfirmPanel_"); }))
        << describe(bom);
    ASSERT_TRUE(waitFor([&] { return requestsOf(peer, ca, 50) > 0; }, STEP_MS, 100)) << describe(bom);
    const std::optional<TestServer::Request> asked = lastRequest(peer, ca, 50);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->payload[8], SWORD_SLOT);
    EXPECT_EQ(asked->payload[9], ORE_SLOT);
    ClientState given;
    EXPECT_TRUE(waitFor(
        [&] {
            given = readState(bom);
            const auto ore = given.bag.find(ORE_SLOT);
            return given.heldItem == 0 && !given.pending && ore != given.bag.end() &&
                   ore->second.itemId == ORE;
        },
        LAPSE_MS, 200))
        << "the ore still on the pointer or the request still waiting\n"
        << describe(bom);
    EXPECT_EQ(requestsOf(peer, ca, 50), 1u);

    for (ProgramRun* run : {&bom, &ara}) EXPECT_TRUE(run->running()) << run->errText();
    for (int connection : peer.peer().openConnections())
        for (const TestServer::Request& r : peer.requests(connection)) EXPECT_TRUE(r.valid) << r.error;
}

}  // namespace
