// The link interface methods that reach the social windows (the party and compact party windows, the
// pop-up menu on a player, the friend window and its confirmations, the duel dialog, another player's
// information, the pet window), driven on the assembled client and checked by what the windows then
// show and hold. Each test leaves the windows hidden and the party, lists and selection empty.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "assembledclient.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/partygauges.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingameattackwindows.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/maptiles.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/otherinfo.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/socialpanels.h"
#include "imbrel/windows/tradepanel.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"

namespace assembly {
namespace {

constexpr int32_t PEER_ID = 7101;
constexpr const char* PEER_NAME = "Dain";
// Frames run after a window is opened or closed, so that its slide has ended before visibility or
// position is checked.
constexpr int SOCIAL_SLIDE_FRAMES = 30;

// Gives the tests a second player to act on. An actor already present under PEER_ID is reused;
// otherwise one appears 4 units along x and 2 along z from the player's own actor, and a frame
// runs before the final lookup. The function returns a value, so it can't use ASSERT; a missing
// own actor is reported by EXPECT and then ends the call with 0, before the pointer is read.
int32_t socialPeer(AssembledClient& c) {
    if (!ActorManager::instance().findActor(PEER_ID, Actor::TYPE_PLAYER)) {
        const Actor* own = localActor(PlayerData::instance());
        EXPECT_NE(own, nullptr);
        if (own == nullptr) return 0;
        c.appearPlayer(PEER_ID, PEER_NAME, own->getPosition().x + 4.0f, own->getPosition().z + 2.0f);
        c.frames(1);
    }
    EXPECT_NE(ActorManager::instance().findActor(PEER_ID, Actor::TYPE_PLAYER), nullptr);
    return PEER_ID;
}

// The literals here are UTF-8 while the labels hold CP949 text, so an expected Korean string has
// to be converted before the two are compared.
std::string socialText(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

// Called once a test has asked its windows to close. The order counts: the frames let closing
// slides finish, and takeSent comes last so that requests queued during those frames are dropped
// too. Checks that a sliding window is hidden belong after this call.
void afterTheSocialCheck(AssembledClient& c) {
    MessageNotifier::instance().setPending(false);
    SocialState::instance().setLastTargetedPlayer(0);
    SocialState::instance().setSelectedPlayerId(0);
    c.frames(SOCIAL_SLIDE_FRAMES);
    c.takeSent();
}

// Fills a party of two through the social services and reads it back through the other interfaces,
// which must agree on the same members. The member list is set first because updatePartyMember
// then fills in the values of an id already in it.
TEST_F(AssembledClientTest, PartyLinksReachThePartyWindows) {
    AssembledClient& c = client();
    const int32_t other = socialPeer(c), own = c.ownId();
    PartyPanel* party = c.screen().partyPanel();
    MiniParty* mini = c.screen().miniParty();
    ASSERT_NE(party, nullptr);
    EXPECT_FALSE(c.screen().isPlaceholder(InGameWindow::PARTY));
    EXPECT_FALSE(c.screen().isPlaceholder(InGameWindow::MINI_PARTY));
    SocialServices& s = socialServices();

    // The own id comes first, which makes the local player the leader. The other six elements are
    // zero and count as empty places, so the lists read back below hold two ids, not eight.
    const int32_t ids[8] = {own, other};
    s.setPartyMembers(ids);
    PartyMemberValues values;
    values.actorId = other;
    values.name = PEER_NAME;
    values.level = 15;
    // 10 of 20 is half, so a gauge that is 124 pixels wide when full must measure 62.
    values.outer = 10;
    values.maxOuter = 20;
    s.updatePartyMember(values);
    EXPECT_TRUE(s.isPartyLeader());
    EXPECT_EQ(s.partyLeaderId(), own);
    std::string name;
    EXPECT_TRUE(s.partyMemberName(other, name));
    EXPECT_EQ(name, PEER_NAME);
    EXPECT_EQ(ChatWindowsLink::current().findPartyMemberId(PEER_NAME), other);
    EXPECT_EQ(OverlayWorld::current().partyMemberIds(), (std::vector<int32_t>{own, other}));
    EXPECT_EQ(MapViewSource::current().partyMembers()[1], other);
    std::vector<int32_t> visited;
    // The visitor returns true at each id, and the walk is expected to pass both members in party
    // order.
    SkillWindowLink::current().forEachPartyMember([&](int32_t id) {
        visited.push_back(id);
        return true;
    });
    EXPECT_EQ(visited, (std::vector<int32_t>{own, other}));
    EXPECT_TRUE(TextCommandLinks::current().isPartyLeader());
    // The rows: the leader first; the member's outer gauge at half.
    EXPECT_EQ(party->nameLabel(1)->getText(), PEER_NAME);
    EXPECT_EQ(party->gauge(1, 0)->getSize().x, 62);
    // The maximum of 20 from updatePartyMember still stands, so 20 of 20 widens the gauge from 62
    // to its full 124.
    PartyGaugeLink::current().setMemberGauges(other, 20, 0);
    EXPECT_EQ(party->gauge(1, 0)->getSize().x, 124);

    s.showCompactParty();
    EXPECT_TRUE(mini->isVisible());
    EXPECT_EQ(mini->nameLabel(1)->getText(), PEER_NAME);
    s.setPartyOpen(true);
    c.frames(SOCIAL_SLIDE_FRAMES);
    EXPECT_TRUE(party->isVisible());
    // An x left of the screen's right edge shows that the window has slid into view, which the
    // visible flag alone would not prove.
    EXPECT_LT(party->getPosition().x, AssembledClient::WIDTH);
    party->selectRow(1);
    // Asserted so that the clearing below has a real selection to remove; with none, the check for
    // 0 would pass without testing anything.
    ASSERT_EQ(party->selectedId(), other);
    s.clearPartySelection();
    EXPECT_EQ(party->selectedId(), 0);
    EXPECT_FALSE(party->selectionImage()->isVisible());

    TextCommandLinks::current().recordPartyTarget(static_cast<uint32_t>(other));
    EXPECT_EQ(TextCommandLinks::current().partyTarget(), std::optional<uint32_t>(other));
    s.removePartyMember(other);
    EXPECT_FALSE(s.partyMemberName(other, name));
    s.clearPartyMembers();
    EXPECT_EQ(s.partyLeaderId(), 0);
    EXPECT_TRUE(OverlayWorld::current().partyMemberIds().empty());
    // This starts the slide out. The window is still moving here, so its hidden state is checked
    // after the frames in afterTheSocialCheck.
    s.setPartyOpen(false);
    mini->setVisible(false);
    afterTheSocialCheck(c);
    EXPECT_FALSE(party->isVisible());
}

TEST_F(AssembledClientTest, PlayerMenuLinksShowAndHideTheMenu) {
    AssembledClient& c = client();
    PcPanel* menu = c.screen().pcPanel();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(c.screen().isPlaceholder(InGameWindow::PC));
    WindowMainHandlerServices program;
    program.showPlayerMenu();
    EXPECT_TRUE(menu->isVisible());
    socialServices().hidePlayerMenu();
    EXPECT_FALSE(menu->isVisible());
    // Shown again so that the second way of hiding the menu, through the item replies, has an open
    // menu to act on.
    program.showPlayerMenu();
    ItemActionManager::instance().replyWindows().hidePlayerMenu();
    EXPECT_FALSE(menu->isVisible());
    afterTheSocialCheck(c);
}

TEST_F(AssembledClientTest, FriendLinksReachTheFriendWindow) {
    AssembledClient& c = client();
    FriendPanel* friends = c.screen().friendPanel();
    ASSERT_NE(friends, nullptr);
    for (InGameWindow w : {InGameWindow::FRIEND, InGameWindow::FRIEND_CONFIRM, InGameWindow::CUT_CONFIRM})
        EXPECT_FALSE(c.screen().isPlaceholder(w));
    SocialServices& s = socialServices();
    TextCommandLinks& commands = TextCommandLinks::current();
    WindowMainHandlerServices program;
    EXPECT_FALSE(InGameLinks::current().friendListVisible());
    // A toggle opens the window just because it was closed, which the check before it establishes.
    commands.toggleFriendWindow();
    EXPECT_TRUE(friends->isVisible());
    EXPECT_TRUE(InGameLinks::current().friendListVisible());
    EXPECT_TRUE(program.friendWindowShown());
    commands.setFriendNameInput(PEER_NAME);
    EXPECT_TRUE(friends->friendListShown());
    EXPECT_EQ(friends->nameBox(0)->getText(), PEER_NAME);
    commands.showBlockList();
    EXPECT_TRUE(friends->blockListShown());
    commands.setBlockNameInput("Enna");
    EXPECT_EQ(friends->nameBox(1)->getText(), "Enna");
    // The paste goes to the box of the list on show. The block list is showing, so box 1 changes
    // from "Enna" to "Faro".
    program.pasteFriendName("Faro");
    EXPECT_EQ(friends->nameBox(1)->getText(), "Faro");

    // List 1 is the block list and list 0 the friend list. The entry goes into place 2, and
    // findListed must give back that same place.
    s.setFriendEntry(1, PEER_NAME, 2);
    EXPECT_TRUE(s.isBlocked(PEER_NAME));
    EXPECT_EQ(s.findListed(1, PEER_NAME), 2);
    s.clearFriendEntry(1, PEER_NAME, 2);
    EXPECT_FALSE(s.isBlocked(PEER_NAME));
    InGameLinks::current().friendListTab();
    EXPECT_TRUE(friends->friendListShown());
    s.setFriendEntry(0, PEER_NAME, 0);
    EXPECT_EQ(s.findListed(0, PEER_NAME), 0);
    // The states are characters, one for each place in the friend list: '1' at index 0 marks the
    // entry set just above as online, and the other 29 bytes are zero.
    uint8_t states[30] = {'1'};
    s.setOnlineStates(states);
    EXPECT_EQ(friends->friendEntry(0).colour, FriendPanel::ONLINE);

    commands.setPendingFriendName(PEER_NAME);
    EXPECT_EQ(friends->selectedName(), PEER_NAME);
    // Both confirmations are opened together because the one hide call below must close the pair.
    commands.showFriendDeleteConfirm();
    commands.showBlockDeleteConfirm();
    EXPECT_TRUE(c.screen().window(InGameWindow::FRIEND_CONFIRM)->isVisible());
    EXPECT_TRUE(c.screen().window(InGameWindow::CUT_CONFIRM)->isVisible());
    s.hideFriendDeleteConfirms();
    EXPECT_FALSE(c.screen().window(InGameWindow::FRIEND_CONFIRM)->isVisible());
    EXPECT_FALSE(c.screen().window(InGameWindow::CUT_CONFIRM)->isVisible());
    s.clearFriendSelection();
    EXPECT_EQ(friends->selectedName(), "");
    s.clearFriendName();
    EXPECT_EQ(friends->nameBox(0)->getText(), "");
    s.refocusFriendName(0);
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), friends->nameBox(0));
    ItemActionManager::instance().replyWindows().hideFriendWindow();
    EXPECT_FALSE(friends->isVisible());
    EXPECT_FALSE(program.friendWindowShown());
    friends->clearEntry(2, PEER_NAME, 0);
    afterTheSocialCheck(c);
}

TEST_F(AssembledClientTest, DuelLinksReachTheDuelDialog) {
    AssembledClient& c = client();
    const int32_t other = socialPeer(c);
    ShowDownReq* duel = c.screen().showDownReq();
    ASSERT_NE(duel, nullptr);
    EXPECT_FALSE(c.screen().isPlaceholder(InGameWindow::SHOW_DOWN_REQ));
    SocialServices& s = socialServices();
    // Just the id is passed, yet the label must show the name, so the peer has to be in the world
    // first. This call sets the texts without opening the dialog; showDuelWindow does that.
    s.setDuelAcceptQuestion(other);
    EXPECT_EQ(duel->nameLabel()->getText(), PEER_NAME);
    EXPECT_EQ(duel->questionLabel()->getText(), socialText("방투를 승낙하시겠습니까?"));
    EXPECT_FALSE(AttackWindowQuery::current().attentionWindowOpen());
    s.showDuelWindow();
    EXPECT_TRUE(duel->isVisible());
    // The duel dialog holds the automatic attack while it waits.
    EXPECT_TRUE(AttackWindowQuery::current().attentionWindowOpen());
    s.setDuelKind(1);
    EXPECT_TRUE(duel->optionBoxChecked());
    s.setDuelKind(0);
    EXPECT_FALSE(duel->optionBoxChecked());
    DuelGroupMember members[8];
    members[0] = {other, 15, 2, PEER_NAME};
    s.setDuelGroup(members);
    EXPECT_EQ(duel->entryLabel(0, 2)->getText(), PEER_NAME);
    s.hideDuelWindow();
    EXPECT_FALSE(duel->isVisible());
    // Unlike the accept question above, this call also opens the dialog, and the question changes
    // from accepting a duel to asking for one.
    TextCommandLinks::current().showDuelQuestion(static_cast<uint32_t>(other));
    EXPECT_TRUE(duel->isVisible());
    EXPECT_EQ(duel->questionLabel()->getText(), socialText("방투를 신청하시겠습니까?"));
    duel->setVisible(false);
    s.setDuelKind(1);
    afterTheSocialCheck(c);
}

TEST_F(AssembledClientTest, PetLinksReachThePetWindow) {
    AssembledClient& c = client();
    PetPanel* pet = c.screen().petPanel();
    ASSERT_NE(pet, nullptr);
    EXPECT_FALSE(c.screen().isPlaceholder(InGameWindow::PET));
    constexpr int32_t PET_ID = 7301;
    // Empties the queue so that a command found later can only have been sent after this point.
    c.takeSent();
    MessageNotifier::instance().setPending(false);
    combatServices().setPet(PET_ID);
    EXPECT_TRUE(pet->isVisible());
    EXPECT_EQ(SkillWindowLink::current().petActorId(), PET_ID);
    EXPECT_EQ(combatServices().petActorId(), PET_ID);
    EXPECT_EQ(HudServices::current().petActorId(), PET_ID);
    // The window's first command goes to the server.
    bool commandSent = false;
    // The whole batch is searched, since other requests may have left beside the pet command.
    // takeSent also empties the queue, so the result is gathered in one pass.
    for (const SentPacket& p : c.takeSent()) commandSent |= p.group == 2 && p.type == 60;
    EXPECT_TRUE(commandSent);
    combatServices().clearPet();
    EXPECT_FALSE(pet->isVisible());
    EXPECT_EQ(SkillWindowLink::current().petActorId(), 0);
    // A pet is set again so that clearing through the social services is tested on its own, apart
    // from the combat services' clearPet.
    combatServices().setPet(PET_ID);
    socialServices().clearPet();
    EXPECT_EQ(HudServices::current().petActorId(), 0);
    afterTheSocialCheck(c);
}

TEST_F(AssembledClientTest, InformationLinksOpenTheInformationWindow) {
    AssembledClient& c = client();
    const int32_t other = socialPeer(c);
    OtherInfo* info = c.screen().otherInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(c.screen().isPlaceholder(InGameWindow::OTHER_INFO));
    // Every side window that lies where the information slides in goes.
    PartyPanel* party = c.screen().partyPanel();
    SideWindow* const covering[] = {party, c.screen().tradePanel(), c.screen().questPanel()};
    for (SideWindow* window : covering) {
        ASSERT_NE(window, nullptr);
        window->setOpen(true);
    }
    // The three windows come to rest open first; otherwise finding them closed later would not
    // show that the information window displaced them.
    c.frames(SOCIAL_SLIDE_FRAMES);
    socialServices().showPlayerInfo(other);
    socialServices().closeWindowsForInfo();
    c.frames(SOCIAL_SLIDE_FRAMES);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->nameLabel()->getText(), PEER_NAME);
    // The test never opens the inventory itself: it must have come up with the information window.
    EXPECT_TRUE(HudServices::current().visible(InGameWindow::ITEM));
    for (size_t i = 0; i < std::size(covering); ++i) {
        // isOpen tells that the window was told to close, isVisible that its slide out has ended.
        EXPECT_FALSE(covering[i]->isOpen()) << i;
        EXPECT_FALSE(covering[i]->isVisible()) << i;
    }
    // Beside the inventory.
    const Vantrel::GUComponent* inventory = c.screen().window(InGameWindow::ITEM);
    // The right edge of the information window must meet the left edge of the inventory, with no
    // gap or overlap.
    EXPECT_EQ(info->getPosition().x + info->getSize().x, inventory->getPosition().x);
    InGameLinks::current().hideTooltip(InGameWindow::OTHER_INFO);
    // Closing the inventory must take the information window with it: nothing here closes that
    // window directly, yet it has to be hidden after the frames that follow.
    HudServices::current().setOpen(InGameWindow::ITEM, false);
    afterTheSocialCheck(c);
    EXPECT_FALSE(info->isVisible());
}

}  // namespace
}  // namespace assembly
