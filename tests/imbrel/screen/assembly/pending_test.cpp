// The link interface methods whose target is a window of later work (party, friends, quests, and the
// duel and pet windows): each is called on the assembled client through
// the interface in use, answers "absent" where it is a question, and
// changes nothing the client shows or holds: no window opens or closes, the player's record, bag and skills
// stay, no request leaves, no chat line comes, the social rules and the registry stay as they were. When a
// window is built its rows move to connections_test.cpp (the skill window's: skillconnections_test.cpp; the
// shop's, the storage's, the trade's, the stall's and the answer dialogs': tradeconnections_test.cpp).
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

        // Another player's information.
        {"SocialServices::showPlayerInfo/closeWindowsForInfo", "status window (information)",
         [] {
             socialServices().showPlayerInfo(SOME_ACTOR);
             socialServices().closeWindowsForInfo();
         }},

        // The party window, its compact window, its request and the pop-up menu on a player.
        {"SocialServices::partyLeaderId/partyMemberName", "party",
         [] {
             EXPECT_EQ(socialServices().partyLeaderId(), 0);
             std::string name;
             EXPECT_FALSE(socialServices().partyMemberName(SOME_ACTOR, name));
         }},
        {"SocialServices::setPartyMembers/removePartyMember/clearPartyMembers/setPartyOpen", "party",
         [] {
             const int32_t ids[8] = {SOME_ACTOR};
             socialServices().setPartyMembers(ids);
             socialServices().removePartyMember(SOME_ACTOR);
             socialServices().clearPartyMembers();
             socialServices().setPartyOpen(true);
             socialServices().setPartyOpen(false);
         }},
        {"SocialServices::clearPartySelection/updatePartyMember/showCompactParty", "party",
         [] {
             socialServices().clearPartySelection();
             PartyMemberValues values;
             values.actorId = SOME_ACTOR;
             socialServices().updatePartyMember(values);
             socialServices().showCompactParty();
         }},
        {"SocialServices::hidePlayerMenu", "party", [] { socialServices().hidePlayerMenu(); }},
        {"MainHandlerServices::showPlayerMenu", "party (the pop-up menu on a player)",
         [] { MainHandlerServices().showPlayerMenu(); }},
        {"TextCommandLinks::recordPartyTarget/partyTarget", "party",
         [] {
             TextCommandLinks::current().recordPartyTarget(SOME_ACTOR);
             EXPECT_FALSE(TextCommandLinks::current().partyTarget().has_value());
         }},
        {"OverlayWorld::partyMemberIds", "party",
         [] { EXPECT_TRUE(OverlayWorld::current().partyMemberIds().empty()); }},
        {"MapViewSource::partyMembers", "party",
         [] {
             EXPECT_EQ(MapViewSource::current().partyMembers(),
                       (std::array<int32_t, MapViewSource::GROUP_SIZE>{}));
         }},
        {"ChatWindowsLink::findPartyMemberId", "party",
         [] { EXPECT_EQ(ChatWindowsLink::current().findPartyMemberId("Chan"), 0); }},
        {"SkillWindowLink::forEachPartyMember", "party",
         [] {
             int visited = 0;
             SkillWindowLink::current().forEachPartyMember([&](int32_t) {
                 ++visited;
                 return true;
             });
             EXPECT_EQ(visited, 0);
         }},

        // The friend window.
        {"InGameLinks::friendListVisible/friendListTab", "friends",
         [] {
             EXPECT_FALSE(InGameLinks::current().friendListVisible());
             InGameLinks::current().friendListTab();
         }},
        {"MainHandlerServices::friendWindowShown/pasteFriendName", "friends",
         [] {
             MainHandlerServices program;
             EXPECT_FALSE(program.friendWindowShown());
             program.pasteFriendName("Chan");
         }},
        {"SocialServices::isBlocked/findListed/setFriendEntry/clearFriendEntry", "friends",
         [] {
             EXPECT_FALSE(socialServices().isBlocked("Chan"));
             EXPECT_EQ(socialServices().findListed(0, "Chan"), -1);
             socialServices().setFriendEntry(0, "Chan", 0);
             socialServices().clearFriendEntry(0, "Chan", 0);
         }},
        {"SocialServices::refocusFriendName/clearFriendName/hideFriendDeleteConfirms/clearFriendSelection",
         "friends",
         [] {
             socialServices().refocusFriendName(0);
             socialServices().clearFriendName();
             socialServices().hideFriendDeleteConfirms();
             socialServices().clearFriendSelection();
         }},
        {"SocialServices::setOnlineStates", "friends",
         [] {
             const uint8_t states[30] = {1};
             socialServices().setOnlineStates(states);
         }},
        {"TextCommandLinks::toggleFriendWindow/setFriendNameInput/showBlockList/setBlockNameInput", "friends",
         [] {
             TextCommandLinks& l = TextCommandLinks::current();
             l.toggleFriendWindow();
             l.setFriendNameInput("Chan");
             l.showBlockList();
             l.setBlockNameInput("Chan");
         }},
        {"TextCommandLinks::setPendingFriendName/showFriendDeleteConfirm/showBlockDeleteConfirm", "friends",
         [] {
             TextCommandLinks& l = TextCommandLinks::current();
             l.setPendingFriendName("Chan");
             l.showFriendDeleteConfirm();
             l.showBlockDeleteConfirm();
         }},
        {"ItemReplyWindows::hideFriendWindow", "friends", [] { replies().hideFriendWindow(); }},

        // The quest journal and the quest NPC.
        {"CombatServices::reportLostQuests", "quests", [] { combatServices().reportLostQuests(); }},
        {"SocialServices::hideNpcQuestDialogue/hideQuestGiveUp/closeWindowsForQuest", "quests",
         [] {
             socialServices().hideNpcQuestDialogue();
             socialServices().hideQuestGiveUp();
             socialServices().closeWindowsForQuest();
         }},
        {"ItemServices::questItems/tryNpcQuestStep", "quests",
         [] {
             EXPECT_EQ(items().questItems(), nullptr);
             EXPECT_FALSE(items().tryNpcQuestStep());
         }},

        // The duel window.
        {"SocialServices::setDuelKind/setDuelGroup/setDuelAcceptQuestion", "duel window",
         [] {
             socialServices().setDuelKind(1);
             const DuelGroupMember members[8] = {};
             socialServices().setDuelGroup(members);
             socialServices().setDuelAcceptQuestion(SOME_ACTOR);
         }},
        {"SocialServices::showDuelWindow/hideDuelWindow", "duel window",
         [] {
             socialServices().showDuelWindow();
             socialServices().hideDuelWindow();
         }},
        {"TextCommandLinks::showDuelQuestion", "duel window",
         [] { TextCommandLinks::current().showDuelQuestion(SOME_ACTOR); }},

        // The pet window.
        {"CombatServices::setPet/clearPet, SocialServices::clearPet", "pet window",
         [] {
             combatServices().setPet(SOME_ACTOR);
             combatServices().clearPet();
             socialServices().clearPet();
         }},
        {"SkillWindowLink::petActorId", "pet window",
         [] { EXPECT_EQ(SkillWindowLink::current().petActorId(), 0); }},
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
