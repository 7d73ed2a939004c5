#pragma once
// The pop-up menu on another player and the answer dialogs of trade, party and duel where a client's
// 1024 x 768 window shows them, and the steps the program runs through that menu share: a click tried
// again until its outcome shows, the menu opened on a player, a duel asked and accepted through it,
// the requests the peer read, what a failed step keeps for a look.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "multiclient.h"

namespace playermenu {

using multiclient::readState;
using multiclient::windowShown;
using programrun::ProgramRun;
using programrun::waitFor;

constexpr int STEP_MS = 90000;
// How long one try of an action is given to show before it is tried again.
constexpr int TRY_MS = 10000;

// The pop-up menu (91 x 185, centred): the middle of entry e (trade, information, duel, none,
// party, whisper, friend, block).
constexpr int MENU_X = (1024 - 91) / 2 + 3 + 42;
constexpr int MENU_TOP = (768 - 185) / 2;
constexpr int ENTRY_TOPS[] = {17, 37, 55, 77, 97, 117, 137, 157};
constexpr int ENTRY_TRADE = 0, ENTRY_INFO = 1, ENTRY_DUEL = 2, ENTRY_INVITE = 4, ENTRY_FRIEND = 6;
constexpr int entryY(int entry) {
    return MENU_TOP + ENTRY_TOPS[entry] + 9;
}
// The trade question (340 x 190, centred): yes.
constexpr int TRADE_YES_X = (1024 - 340) / 2 + 55 + 56, TRADE_YES_Y = (768 - 190) / 2 + 136 + 20;
// The party request (340 x 190, centred): yes and no.
constexpr int PARTY_YES_X = (1024 - 340) / 2 + 50 + 56, PARTY_YES_Y = (768 - 190) / 2 + 130 + 20;
constexpr int PARTY_NO_X = (1024 - 340) / 2 + 177 + 56, PARTY_NO_Y = PARTY_YES_Y;
// The duel dialog (360 x 280, centred): OK.
constexpr int DUEL_OK_X = (1024 - 360) / 2 + 60 + 56, DUEL_OK_Y = (768 - 280) / 2 + 220 + 20;

// The connection's group-2 requests of the type the peer read; with `kind`, only those whose first
// byte (the answer kind of trade, party and duel) is that.
inline size_t requestsOf(TestServer::GamePeer& game, int connection, uint16_t type,
                         std::optional<uint8_t> kind = std::nullopt) {
    size_t n = 0;
    for (const TestServer::Request& r : game.requests(connection))
        n += r.group == 2 && r.type == type && (!kind || (!r.payload.empty() && r.payload[0] == *kind));
    return n;
}

// The connection's requests of the type once the first has reached the peer: a window hides as it
// sends, before the peer has read what it sent.
inline size_t requestsAfterFirst(TestServer::GamePeer& game, int connection, uint16_t type) {
    waitFor([&] { return requestsOf(game, connection, type) > 0; }, STEP_MS, 100);
    return requestsOf(game, connection, type);
}

// An action tried until its outcome shows (each try given TRY_MS), none once it has.
template <typename Act, typename Done>
bool untilDone(Act act, Done done, int ms = STEP_MS) {
    return waitFor(
        [&] {
            if (done()) return true;
            act();
            return waitFor(done, TRY_MS, 100);
        },
        ms, 0);
}

// What a failed step keeps: the window's picture, the state report and the end of the error output.
inline std::string describe(ProgramRun& run) {
    run.keep(run.grab(), "failed");
    const std::string err = run.errText();
    return "state report:\n" + run.stateText() + "error output (end):\n" +
           err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
}

// Ctrl held and a click on the other player's figure where the client shows it, until the pop-up
// menu is up.
inline bool openMenuOn(ProgramRun& run, int32_t other) {
    return untilDone(
        [&] {
            const multiclient::ClientState state = multiclient::readState(run);
            const multiclient::SeenActor* seen = state.actor(other);
            if (seen && seen->screenX >= 0) run.clickWith("Control_L", seen->screenX, seen->screenY);
        },
        [&] { return multiclient::windowShown(multiclient::readState(run), "pcPanel_"); });
}

// A duel through the windows: the menu on the other player (`asked`, standing in `challenger`'s view)
// puts the question to the challenger, whose OK asks (2/42, one request); the asked player's dialog
// comes up with the request, and its OK (one request) starts the duel at the peer. Each click is
// tried again only while its window stands: one more landing in the world would walk.
inline ::testing::AssertionResult duelThroughMenu(TestServer::GamePeer& peer, ProgramRun& challenger,
                                                  int challengerConnection, int32_t challengerId,
                                                  ProgramRun& asked, int askedConnection, int32_t askedId) {
    auto failed = [](const std::string& what, ProgramRun& run) {
        return ::testing::AssertionFailure() << what << "\n" << describe(run);
    };
    if (!openMenuOn(challenger, askedId)) return failed("the menu never opened", challenger);
    if (!untilDone([&] { challenger.clickAt(MENU_X, entryY(ENTRY_DUEL)); },
                   [&] { return windowShown(readState(challenger), "showDownReq_"); }))
        return failed("the duel entry never asked", challenger);
    if (windowShown(readState(challenger), "pcPanel_"))
        return failed("the duel entry left the menu", challenger);
    if (!untilDone([&] { challenger.clickAt(DUEL_OK_X, DUEL_OK_Y); },
                   [&] { return !windowShown(readState(challenger), "showDownReq_"); }))
        return failed("the challenger's OK never took", challenger);
    if (const size_t sent = requestsAfterFirst(peer, challengerConnection, 42); sent != 1)
        return ::testing::AssertionFailure() << sent << " duel requests from the challenger";
    if (!waitFor([&] { return windowShown(readState(asked), "showDownReq_"); }, STEP_MS, 200))
        return failed("the request never reached the dialog", asked);
    if (!untilDone([&] { asked.clickAt(DUEL_OK_X, DUEL_OK_Y); },
                   [&] { return !windowShown(readState(asked), "showDownReq_"); }))
        return failed("the acceptance never took", asked);
    if (const size_t sent = requestsAfterFirst(peer, askedConnection, 42); sent != 1)
        return ::testing::AssertionFailure() << sent << " duel answers from the asked player";
    if (!waitFor([&] { return peer.inDuel(challengerId) && peer.inDuel(askedId); }, STEP_MS))
        return ::testing::AssertionFailure() << "the peer never started the duel";
    return ::testing::AssertionSuccess();
}

}  // namespace playermenu
