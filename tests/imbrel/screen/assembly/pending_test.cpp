// The link interface methods whose target is a window of later work: each is called on the assembled
// client through
// the interface in use, answers "absent" where it is a question, and
// changes nothing the client shows or holds: no window opens or closes, the player's record, bag and skills
// stay, no request leaves, no chat line comes, the social rules and the registry stay as they were. When a
// window is built its rows move to connections_test.cpp (the skill window's: skillconnections_test.cpp,
// the social windows': socialconnections_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assembledclient.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/attackwindows.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/maptiles.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/textcommand.h"

namespace assembly {
namespace {

constexpr int32_t SOME_ACTOR = 7001;

// What the client shows and holds, compared before and after a call.
struct ClientSnapshot {
    std::vector<bool> shown;
    std::vector<uint8_t> record, bag, skills;
    int chatLines = 0;
    std::string newestLine;
    int32_t selected = 0;
    bool inDuel = false;
    size_t actors = 0;
    int32_t heldItem = 0;

    static ClientSnapshot of(AssembledClient& c) {
        ClientSnapshot s;
        for (size_t w = 0; w < IN_GAME_WINDOW_COUNT; ++w) {
            const Vantrel::GUComponent* window = c.screen().window(static_cast<InGameWindow>(w));
            s.shown.push_back(window && window->isVisible());
        }
        PlayerData& data = PlayerData::instance();
        s.record.assign(data.info.data(), data.info.data() + CharInfo::SIZE);
        const auto* bag = reinterpret_cast<const uint8_t*>(&data.bag);
        s.bag.assign(bag, bag + sizeof data.bag);
        const auto* skills = reinterpret_cast<const uint8_t*>(&data.skills);
        s.skills.assign(skills, skills + sizeof data.skills);
        if (const ChatOutputPanel* log = c.screen().chatOutputPanel()) {
            s.chatLines = log->lineCount();
            if (s.chatLines > 0) s.newestLine = log->line(0).text;
        }
        s.selected = SocialState::instance().selectedPlayerId();
        s.inDuel = SocialState::instance().isInDuel();
        s.actors = ActorManager::instance().size();
        s.heldItem = data.heldItem.itemId;
        return s;
    }
    bool operator==(const ClientSnapshot&) const = default;
};

struct Pending {
    const char* method;
    const char* window;
    std::function<void()> call;
};

ItemReplyWindows& replies() {
    return ItemActionManager::instance().replyWindows();
}
ItemServices& items() {
    return ItemActionManager::instance().services();
}

const std::vector<Pending>& pendingMethods() {
    static const std::vector<Pending> rows = {
        {"WorldEntryLink::releaseHeldItems", "inventory and shop",
         [] { worldEntryLink().releaseHeldItems(); }},
    };
    return rows;
}

TEST_F(AssembledClientTest, MethodsWaitingForAWindowChangeNothing) {
    AssembledClient& c = client();
    for (const Pending& row : pendingMethods()) {
        SCOPED_TRACE(std::string(row.method) + " (" + row.window + ")");
        c.frames(1);
        c.takeSent();
        // Compared at once: the frames of the world tick change the player's pools on their own.
        const ClientSnapshot before = ClientSnapshot::of(c);
        row.call();
        const ClientSnapshot after = ClientSnapshot::of(c);
        EXPECT_EQ(after.shown, before.shown) << "a window opened or closed";
        EXPECT_TRUE(after.record == before.record && after.bag == before.bag && after.skills == before.skills)
            << "the player's data changed";
        EXPECT_EQ(after.chatLines, before.chatLines);
        EXPECT_EQ(after.newestLine, before.newestLine);
        EXPECT_TRUE(after == before);
        // Nor does anything follow on the next frame.
        c.frames(1);
        EXPECT_TRUE(c.takeSent().empty()) << "a request left";
        EXPECT_EQ(ClientSnapshot::of(c).shown, before.shown) << "a window opened or closed a frame later";
    }
}

}  // namespace
}  // namespace assembly
