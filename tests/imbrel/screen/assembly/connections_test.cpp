// Each link interface method the program connects, called or driven on the assembled client, and
// checked by what its real target does: the game camera turns, the help window shows and stays, the
// revival question opens, the world map shows, the chat request leaves, the duel reaches the
// overlays. One row per method (the skill, social and trade windows' rows are in their own files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "assembledclient.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/optionsettings.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/gamewindows.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingameattackwindows.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mappanels.h"
#include "imbrel/screen/maptiles.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/screen/statereport.h"
#include "imbrel/screen/survivepanel.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/screen/tickerpanels.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/cmdhandler.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itemdialogs.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/npcdialogs.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/producepanel.h"
#include "imbrel/windows/questdialogs.h"
#include "imbrel/windows/questitempanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/windowsocialservices.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vinput.h"

namespace assembly {
namespace {

// Another player in the local player's view, added once for the rows that need one.
constexpr int32_t OTHER_ID = 7001;
constexpr const char* OTHER_NAME = "Chan";
// A point of the world that no in-game window covers.
constexpr int OPEN_X = 600, OPEN_Y = 330;
// The camera turns while the mouse state holds button 2 down.
constexpr int CAMERA_RIGHT_BUTTON = 2;
constexpr int KEY_F1 = 1015;
constexpr uint16_t CHAT_GROUP = 2, CHAT_TYPE = 7;
constexpr uint8_t CHAT_WHISPER = 1, CHAT_PARTY = 2;
// The chat request: kind, 17-byte target (+ pad to 18), then the text's length at 18 and the text.
constexpr size_t CHAT_TARGET_AT = 1, CHAT_TEXT_AT = 22;

std::string cp949(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

void ensureOtherPlayer(AssembledClient& c) {
    if (ActorManager::instance().findActor(OTHER_ID, Actor::TYPE_PLAYER)) return;
    const Actor* own = localActor(PlayerData::instance());
    ASSERT_NE(own, nullptr);
    c.appearPlayer(OTHER_ID, OTHER_NAME, own->getPosition().x + 3.0f, own->getPosition().z + 3.0f);
    c.frames(1);
    ASSERT_NE(ActorManager::instance().findActor(OTHER_ID, Actor::TYPE_PLAYER), nullptr);
}

// The chat requests the session sent, as (kind, target, text).
struct SentChat {
    uint8_t kind = 0;
    std::string target, text;
};
std::vector<SentChat> sentChats(AssembledClient& c) {
    std::vector<SentChat> out;
    for (const SentPacket& p : c.takeSent()) {
        if (p.group != CHAT_GROUP || p.type != CHAT_TYPE || p.payload.size() < CHAT_TEXT_AT) continue;
        SentChat s;
        s.kind = p.payload[0];
        s.target = std::string(reinterpret_cast<const char*>(p.payload.data() + CHAT_TARGET_AT));
        s.text.assign(p.payload.begin() + CHAT_TEXT_AT, p.payload.end());
        out.push_back(s);
    }
    return out;
}

// A reply of the social rules as the packets hand it over.
struct Reply {
    uint8_t bytes[SocialState::REPLY_SIZE] = {};
    void put(size_t at, int32_t v) { std::memcpy(bytes + at, &v, 4); }
};

// A duel reply: started (kind 3), the other side's leader at 12 and its members from 16.
Reply duelStarted(int32_t opponent) {
    Reply r;
    r.bytes[8] = 1;
    r.bytes[10] = SocialState::KIND_DUEL_START;
    r.put(12, opponent);
    r.put(16, opponent);
    return r;
}

// A party reply: accepted (kind 1), the party id at 16 and the members from 20, the leader first.
Reply partyJoined(int32_t partyId, int32_t leader, int32_t member) {
    Reply r;
    r.bytes[8] = 1;
    r.bytes[10] = SocialState::KIND_ACCEPT;
    r.put(12, leader);
    r.put(16, partyId);
    r.put(20, leader);
    r.put(24, member);
    return r;
}

void leaveParty(int32_t own) {
    Reply r;
    r.bytes[8] = 1;
    r.bytes[10] = SocialState::LEAVE;
    r.put(4, own);
    r.put(52, own);
    SocialState::instance().onPartyLeaveReply(r.bytes);
}

void closeHelp(AssembledClient& c) {
    HelpPanel* help = c.screen().helpPanel();
    for (int i = 0; i < 4 && help->isVisible(); ++i) {
        c.key('H', 'h');
        c.frames(40);
    }
}

// --- camera, help and the menu bar

void rightDragTurnsTheCamera(AssembledClient& c) {
    ThirdCameraManipulator* camera = currentCameraManipulator();
    ASSERT_NE(camera, nullptr);
    c.frames(2);
    const float before = camera->yaw();
    c.rightDrag(OPEN_X, OPEN_Y, OPEN_X + 120, OPEN_Y);
    c.frames(4);
    EXPECT_GT(std::fabs(camera->yaw() - before), 1e-3f) << "the camera did not turn";
}

// The running camera's drag pointer reaches the screen's cursor. The events go to the camera itself:
// through the screen, the main handler's hover picks its own pointer on the same move as soon as an
// actor stands under the mouse. The assembled client never shows the login screen that loads the
// cursor files, so two bare pointers stand in for the drag's.
void rightDragShowsTheTurningPointer(AssembledClient& c) {
    ThirdCameraManipulator* camera = currentCameraManipulator();
    ASSERT_NE(camera, nullptr);
    CursorManager& cursors = CursorManager::instance();
    const bool loaded = cursors.has(CursorManager::STAND) && cursors.has(CursorManager::ROTATE);
    if (!loaded) {
        cursors.addPointer(CursorManager::STAND, nullptr);
        cursors.addPointer(CursorManager::ROTATE, nullptr);
    }
    const auto shown = [&cursors] { return cursors.current() ? cursors.current()->getId() : -1; };
    Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    mouse.button(CAMERA_RIGHT_BUTTON, true, OPEN_X, OPEN_Y);
    camera->handleMouse(Vantrel::Event(0, Vantrel::EVENT_MOUSE_DOWN, OPEN_X, OPEN_Y, CAMERA_RIGHT_BUTTON, 0));
    camera->handleMouse(Vantrel::Event(0, Vantrel::EVENT_MOUSE_MOVE, OPEN_X + 90, OPEN_Y, 0, 0));
    EXPECT_EQ(shown(), CursorManager::ROTATE) << "the drag does not show the turning pointer";
    mouse.button(CAMERA_RIGHT_BUTTON, false, OPEN_X + 90, OPEN_Y);
    camera->handleMouse(
        Vantrel::Event(0, Vantrel::EVENT_MOUSE_UP, OPEN_X + 90, OPEN_Y, CAMERA_RIGHT_BUTTON, 0));
    EXPECT_EQ(shown(), CursorManager::STAND) << "the drag's end does not show the standing pointer";
    if (!loaded) cursors.clear();
    Vantrel::Application::instance().drainEvents();
    c.frames(2);
}

void wheelZoomsTheCamera(AssembledClient& c) {
    ThirdCameraManipulator* camera = currentCameraManipulator();
    ASSERT_NE(camera, nullptr);
    c.frames(2);
    const float before = camera->offset().z;
    c.wheel(1, OPEN_X, OPEN_Y);
    c.frames(4);
    EXPECT_NE(camera->offset().z, before) << "the camera did not zoom";
}

// The help window opened by a key or the menu bar's button is shown, and still shown once it slid
// in, frames later.
void helpStaysOpen(AssembledClient& c, const std::function<void()>& open) {
    HelpPanel* help = c.screen().helpPanel();
    ASSERT_NE(help, nullptr);
    ASSERT_FALSE(help->isVisible());
    open();
    c.frames(2);
    EXPECT_TRUE(help->isVisible());
    c.frames(60);
    EXPECT_TRUE(help->isVisible()) << "the help window went again";
    EXPECT_TRUE(help->isOpen());
    EXPECT_TRUE(InGameLinks::current().helpVisible());
    closeHelp(c);
    EXPECT_FALSE(help->isVisible());
}

void hOpensHelp(AssembledClient& c) {
    helpStaysOpen(c, [&] { c.key('H', 'h'); });
}

void f1OpensHelp(AssembledClient& c) {
    helpStaysOpen(c, [&] { c.key(KEY_F1, 0); });
}

void menuButtonOpensHelp(AssembledClient& c) {
    const Vantrel::GUComponent* button = c.screen().defaultMenu()->button(DefaultMenu::ID_HELP);
    ASSERT_NE(button, nullptr);
    const Vantrel::GUPoint at = button->getAbsolutePosition();
    const Vantrel::GUPoint size = button->getSize();
    helpStaysOpen(c, [&] { c.click(at.x + size.x / 2, at.y + size.y / 2); });
}

void helpTopicOpens(AssembledClient& c, const std::function<void(const HelpData&)>& open) {
    const std::vector<const HelpData*> topics = helpIndex();
    ASSERT_FALSE(topics.empty());
    const HelpData& topic = *topics.back();
    HelpPanel* help = c.screen().helpPanel();
    open(topic);
    c.frames(2);
    EXPECT_TRUE(help->isVisible());
    ASSERT_NE(help->titleLabel(), nullptr);
    EXPECT_EQ(help->titleLabel()->getText(), std::string(topic.title()));
    c.frames(60);
    EXPECT_TRUE(help->isVisible()) << "the help window went again";
    closeHelp(c);
}

void socialServicesOpenHelpTopic(AssembledClient& c) {
    helpTopicOpens(c, [](const HelpData& topic) { socialServices().openHelpTopic(topic); });
}

void worldEntryOpensHelpTopic(AssembledClient& c) {
    helpTopicOpens(c, [](const HelpData& topic) { worldEntryLink().openHelpTopic(topic); });
}

// Esc's key-up with the system menu open closes the menu; the gauges, which no key closes, stay.
void escapeLeavesTheGauges(AssembledClient& c) {
    Vantrel::GUComponent* menu = c.screen().window(InGameWindow::OPTION);
    Vantrel::GUComponent* gauges = c.screen().window(InGameWindow::GAGE);
    ASSERT_TRUE(gauges->isVisible());
    c.key('O', 'o');
    c.frames(2);
    ASSERT_TRUE(menu->isVisible()) << "O opened no system menu";
    c.key(GamePanel::KEY_ESCAPE, GamePanel::KEY_ESCAPE);
    c.frames(2);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(gauges->isVisible()) << "Esc hid the gauges";
}

// Esc closes the help the world entry opened for a new level, and only the help: the next O opens the
// system menu rather than closing one Esc opened behind it.
void escapeOnTheHelpLeavesOForTheMenu(AssembledClient& c) {
    const std::vector<const HelpData*> topics = helpIndex();
    ASSERT_FALSE(topics.empty());
    HelpPanel* help = c.screen().helpPanel();
    Vantrel::GUComponent* menu = c.screen().window(InGameWindow::OPTION);
    ASSERT_FALSE(menu->isVisible());
    worldEntryLink().openHelpTopic(*topics.front());
    c.frames(40);
    ASSERT_TRUE(help->isVisible());
    c.key(GamePanel::KEY_ESCAPE, GamePanel::KEY_ESCAPE);
    c.frames(40);
    EXPECT_FALSE(help->isVisible()) << "Esc left the help open";
    EXPECT_FALSE(menu->isVisible()) << "Esc on the help also opened the system menu";
    c.key('O', 'o');
    c.frames(2);
    EXPECT_TRUE(menu->isVisible()) << "the first O after Esc closed the help opened nothing";
    c.key('O', 'o');
    c.frames(2);
    EXPECT_FALSE(menu->isVisible());
    closeHelp(c);
}

// --- revival and combat

void revivalOfferOpensTheQuestion(AssembledClient& c) {
    ensureOtherPlayer(c);
    SurvivePanel* question = c.screen().survivePanel();
    ASSERT_NE(question, nullptr);
    combatServices().openRevivalOffer(OTHER_ID);
    c.frames(1);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->kind(), 2);
    question->setVisible(false);
}

void reviveIconGoesFromTheMenuBar(AssembledClient& c) {
    DefaultMenu* menu = c.screen().defaultMenu();
    combatServices().showRevivalIcon();
    ASSERT_TRUE(menu->hasStateIcon(DefaultMenu::STATE_REVIVAL));
    worldEntryLink().removeReviveIcon();
    EXPECT_FALSE(menu->hasStateIcon(DefaultMenu::STATE_REVIVAL));
}

void quickLightnessSkillIsTheBarsOne(AssembledClient& c) {
    const SkillData* lightness = nullptr;
    forEachSkill([&](const SkillData& s) {
        if (s.kind() != SkillData::KIND_LIGHTNESS) return true;
        lightness = &s;
        return false;
    });
    ASSERT_NE(lightness, nullptr) << "the demo set has no lightness skill";
    PlayerData& data = PlayerData::instance();
    const QuickSlotLink keptSlot = data.bag.quickSlots[5];
    const LearnedSkill keptSkill = data.skills[9];
    data.skills[9].skillId = lightness->id();
    data.bag.quickSlots[5] = {LinkPanel::LIGHTNESS, 9};
    c.screen().linkPanel()->refreshSlots();
    EXPECT_EQ(worldEntryLink().quickLightnessSkill(), 9);
    data.bag.quickSlots[5] = keptSlot;
    data.skills[9] = keptSkill;
    c.screen().linkPanel()->refreshSlots();
    EXPECT_EQ(worldEntryLink().quickLightnessSkill(), -1);
}

// A walk toward a target out of reach ends at the server's arrival in the automatic attack on it;
// an arrival without such a walk starts nothing.
void arrivalTurnsTheWalkIntoTheAttack(AssembledClient& c) {
    constexpr int32_t FAR_ID = 7002;
    Actor* own = localActor(PlayerData::instance());
    ASSERT_NE(own, nullptr);
    const Vantrel::Vec3 start = own->getPosition();
    c.appearPlayer(FAR_ID, "Far", start.x + 60.0f, start.z + 60.0f);
    c.frames(1);
    ASSERT_NE(ActorManager::instance().findActor(FAR_ID, Actor::TYPE_PLAYER), nullptr);
    SkillUseController& skills = SkillUseController::instance();
    worldEntryLink().onArrived();
    EXPECT_FALSE(skills.automatic());
    EXPECT_EQ(own->lastTargetId(), -1);

    skills.setTarget(FAR_ID, Actor::TYPE_PLAYER);
    skills.tryUse();
    ASSERT_TRUE(skills.walking()) << "no walk toward the target out of reach";
    worldEntryLink().onArrived();
    EXPECT_TRUE(skills.automatic());
    EXPECT_FALSE(skills.walking());
    EXPECT_EQ(own->lastTargetId(), FAR_ID);

    skills.reset();
    own->setLastTargetId(-1);
    worldEntryLink().resetToIdle();
    worldEntryLink().placeActor(start.x, start.z);
    Bytes leave(12, 0);
    leave[0] = Actor::TYPE_PLAYER;
    std::memcpy(leave.data() + 4, &FAR_ID, 4);
    c.receive(5, 0, leave);
    c.frames(1);
    c.takeSent();
}

// A general attack on another player outside a duel is refused once: the automatic step that runs
// every frame asks the controller whether the try was refused and does not repeat it.
void refusedTargetIsTriedOnce(AssembledClient& c) {
    ensureOtherPlayer(c);
    ChatOutputPanel* log = c.screen().chatOutputPanel();
    ASSERT_NE(log, nullptr);
    SkillUseLink& skills = SkillUseLink::current();
    const int before = log->lineCount();
    skills.setTargetKey(OTHER_ID, Actor::TYPE_PLAYER);
    skills.tryUse();
    EXPECT_TRUE(skills.refused());
    c.frames(8);
    EXPECT_EQ(log->lineCount(), before + 1) << "the refusal was repeated or never shown";
    skills.setTargetKey(0, 0);
    EXPECT_FALSE(skills.refused());
    c.takeSent();
}

// --- hover names, notices, dialogs and the world map

void hoverNameReachesTheScreen(AssembledClient& c) {
    WindowMainHandlerServices program;
    program.setHoverName(Vantrel::Vec3(1.0f, 2.0f, 3.0f), OTHER_NAME);
    EXPECT_STREQ(c.screen().hoverName().name, OTHER_NAME);
    EXPECT_EQ(c.screen().hoverName().position.y, 2.0f);
    program.setHoverName(Vantrel::Vec3(), "");
    EXPECT_STREQ(c.screen().hoverName().name, "");
}

void groundItemLabelShowsAndHides(AssembledClient& c) {
    auto* label = static_cast<Vantrel::GULabel*>(c.screen().window(InGameWindow::GROUND_ITEM_LABEL));
    ASSERT_NE(label, nullptr);
    WindowMainHandlerServices program;
    program.showGroundItemLabel("Potion", 300, 200);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getText(), "Potion");
    program.hideGroundItemLabel();
    EXPECT_FALSE(label->isVisible());
}

void noticePopupHides(AssembledClient& c, const std::function<void()>& hide) {
    ErrorPanel* notice = c.screen().errorPanel();
    socialServices().showPopupNotice(824, 60000);
    ASSERT_TRUE(notice->isVisible());
    hide();
    EXPECT_FALSE(notice->isVisible());
}

// The quit's logging-out notice stays up as a popup through the frames the leave takes.
void keptNoticeStaysUp(AssembledClient& c) {
    ErrorPanel* notice = c.screen().errorPanel();
    ScreenServices::current().showKeptNotice(1112, 8000);
    c.frames(20);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->getCurrentId(), 1112);
    notice->setVisible(false);
}

// The session's notice links are the in-game screen's panels: a numbered notice pops up and a line of
// the session's own lands in the chat log.
void sessionNoticesReachThePanels(AssembledClient& c) {
    ErrorPanel* notice = c.screen().errorPanel();
    ChatOutputPanel* log = c.screen().chatOutputPanel();
    EXPECT_EQ(hudLinks().errorPanel, notice);
    EXPECT_EQ(hudLinks().chat, log);
    EXPECT_EQ(hudLinks().announce, c.screen().announcePanel());

    MessageNotifier::instance().showError(824, true);
    c.frames(1);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->getCurrentId(), 824);
    notice->setVisible(false);

    const int lines = log->lineCount();
    CmdHandlerServices().addChatLine("countdown");
    EXPECT_EQ(log->lineCount(), lines + 1);
}

// The console of the social rules defers to the party, friend and block windows once they are built.
void socialWindowsCountAsBuilt(AssembledClient&) {
    EXPECT_TRUE(WindowSocialServices().socialWindowsBuilt());
}

void socialServicesHideNoticePopup(AssembledClient& c) {
    noticePopupHides(c, [] { socialServices().hideNoticePopup(); });
}

void itemRepliesHideNoticePopup(AssembledClient& c) {
    noticePopupHides(c, [] { ItemActionManager::instance().replyWindows().hideNoticePopup(); });
}

void messagePanelShows(AssembledClient& c, const std::function<void()>& show,
                       const std::function<void(MessagePanel&)>& expect) {
    MessagePanel* message = c.screen().messagePanel();
    ASSERT_NE(message, nullptr);
    ASSERT_FALSE(message->isVisible());
    show();
    c.frames(1);
    EXPECT_TRUE(message->isVisible());
    expect(*message);
    message->setVisible(false);
}

void socialServicesShowDialog(AssembledClient& c) {
    messagePanelShows(
        c, [] { socialServices().showDialog(1); }, [](MessagePanel& m) { EXPECT_EQ(m.getCurrentId(), 1); });
}

void itemRepliesShowMessageInfo(AssembledClient& c) {
    messagePanelShows(
        c, [] { ItemActionManager::instance().replyWindows().showMessageInfo(1); },
        [](MessagePanel& m) { EXPECT_EQ(m.getCurrentId(), 1); });
}

void itemRepliesShowMessage(AssembledClient& c) {
    messagePanelShows(
        c, [] { ItemActionManager::instance().replyWindows().showMessage("first", "second"); },
        [](MessagePanel& m) {
            EXPECT_EQ(m.line1()->getText(), "first");
            EXPECT_EQ(m.line2()->getText(), "second");
        });
}

// The trade question waiting for the other side runs out: the request is withdrawn for the
// selected player (2/23, flag 0).
void tradeQuestionExpiryWithdrawsTheRequest(AssembledClient& c) {
    ensureOtherPlayer(c);
    SocialState::instance().setSelectedPlayerId(OTHER_ID);
    ErrorPanel* notice = c.screen().errorPanel();
    notice->show(ErrorPanel::NOTICE_TRADE_REQUEST, true, false, 1);
    c.takeSent();
    for (int i = 0; i < 20 && notice->isVisible(); ++i) c.frames(1);
    EXPECT_FALSE(notice->isVisible());
    bool withdrawn = false;
    for (const SentPacket& p : c.takeSent()) {
        if (p.type != 23 || p.payload.size() < 8) continue;
        int32_t id = 0;
        std::memcpy(&id, p.payload.data() + 4, 4);
        withdrawn = withdrawn || (p.payload[0] == 0 && id == OTHER_ID);
    }
    EXPECT_TRUE(withdrawn) << "no trade withdrawal for " << OTHER_ID;
    SocialState::instance().setSelectedPlayerId(0);
}

void worldMapOpens(AssembledClient& c) {
    TotalMapPanel* map = c.screen().totalMapPanel();
    ASSERT_NE(map, nullptr);
    ASSERT_FALSE(map->isVisible());
    ItemActionManager::instance().services().openWorldMap();
    c.frames(1);
    EXPECT_TRUE(map->isVisible());
    map->setVisible(false);
}

// A re-entry puts the world map's view back on the player after a right-drag moved it.
void reentryCentresTheWorldMap(AssembledClient& c) {
    TotalMapPanel* map = c.screen().totalMapPanel();
    ItemActionManager::instance().services().openWorldMap();
    c.frames(1);
    ASSERT_TRUE(map->isVisible());
    c.rightDrag(OPEN_X, OPEN_Y, OPEN_X + 80, OPEN_Y + 40);
    EXPECT_NE(map->offsetX(), 0);
    worldEntryLink().resetWorldMap();
    EXPECT_EQ(map->offsetX(), 0);
    EXPECT_EQ(map->offsetY(), 0);
    map->setVisible(false);
}

// --- duels, text commands, chat, selection and exit

void duelReachesTheOverlaysAndTheMap(AssembledClient& c) {
    ensureOtherPlayer(c);
    SocialState::instance().onDuelReply(duelStarted(OTHER_ID).bytes);
    ASSERT_TRUE(SocialState::instance().isInDuel());
    EXPECT_TRUE(OverlayWorld::current().inDuel());
    const std::vector<int32_t> ids = OverlayWorld::current().duelIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), OTHER_ID), ids.end());
    EXPECT_TRUE(MapViewSource::current().inDuel());
    const auto members = MapViewSource::current().duelMembers();
    EXPECT_NE(std::find(members.begin(), members.end(), OTHER_ID), members.end());
    SocialState::instance().endDuel();
    EXPECT_FALSE(OverlayWorld::current().inDuel());
    c.screen().errorPanel()->setVisible(false);
}

void textCommandsFindPlayersByName(AssembledClient& c) {
    ensureOtherPlayer(c);
    const std::optional<NamedPlayer> other = TextCommandLinks::current().findPlayer(OTHER_NAME);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->id, static_cast<uint32_t>(OTHER_ID));
    const std::optional<NamedPlayer> self =
        TextCommandLinks::current().findPlayer(PlayerData::instance().info.name());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->id, static_cast<uint32_t>(c.ownId()));
    EXPECT_FALSE(TextCommandLinks::current().findPlayer("nobody").has_value());
}

void whisperCommandSendsAWhisper(AssembledClient& c) {
    c.takeSent();
    EXPECT_TRUE(TextCommand::instance().process(cp949("/귓속말 Chan psst")));
    c.frames(1);
    const std::vector<SentChat> chats = sentChats(c);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].kind, CHAT_WHISPER);
    EXPECT_EQ(chats[0].target, "Chan");
    EXPECT_EQ(chats[0].text, "psst");
}

void partyCommandSendsToTheParty(AssembledClient& c) {
    ensureOtherPlayer(c);
    const int32_t own = c.ownId();
    SocialState::instance().onPartyInviteReply(partyJoined(55, own, OTHER_ID).bytes);
    c.takeSent();
    EXPECT_TRUE(TextCommand::instance().process(cp949("/파티 together")));
    c.frames(1);
    const std::vector<SentChat> chats = sentChats(c);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].kind, CHAT_PARTY);
    EXPECT_EQ(chats[0].text, "together");
    leaveParty(own);
}

void partyLeadershipReachesTheTextCommands(AssembledClient& c) {
    ensureOtherPlayer(c);
    const int32_t own = c.ownId();
    EXPECT_FALSE(TextCommandLinks::current().isPartyLeader());
    SocialState::instance().onPartyInviteReply(partyJoined(56, own, OTHER_ID).bytes);
    EXPECT_TRUE(TextCommandLinks::current().isPartyLeader());
    leaveParty(own);
    c.takeSent();
    SocialState::instance().onPartyInviteReply(partyJoined(57, OTHER_ID, own).bytes);
    EXPECT_FALSE(TextCommandLinks::current().isPartyLeader());
    leaveParty(own);
    c.takeSent();
}

// A stall closing while the quantity entry asks how many: the entry goes.
void closingStallHidesTheQuantityEntry(AssembledClient& c) {
    StackCountPanel* entry = c.screen().stackCountPanel();
    ASSERT_NE(entry, nullptr);
    entry->openMoney(1);
    ASSERT_TRUE(entry->isVisible());
    ChatWindowsLink::current().hideQuantityEntry();
    EXPECT_FALSE(entry->isVisible());
}

void selectionClearedReachesTheSocialRules(AssembledClient& c) {
    ensureOtherPlayer(c);
    SocialState::instance().setSelectedPlayerId(OTHER_ID);
    ItemActionManager::instance().replyWindows().setSelectedPlayer(0);
    EXPECT_EQ(SocialState::instance().selectedPlayerId(), 0);
    SocialState::instance().setSelectedPlayerId(OTHER_ID);
    WindowMainHandlerServices().setSelectedPlayer(0);
    EXPECT_EQ(SocialState::instance().selectedPlayerId(), 0);
}

void screenServicesReadTheLocalPlayer(AssembledClient& c) {
    ScreenServices& services = ScreenServices::current();
    Actor* own = localActor(PlayerData::instance());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(services.playerCannotLeave());
    const int kept = own->actionState();
    own->setActionState(5);
    EXPECT_TRUE(services.playerCannotLeave());
    own->setActionState(kept);

    PlayerData::instance().info.setPartyId(77);
    own->info().setPartyId(77);
    services.clearPartyId();
    EXPECT_EQ(PlayerData::instance().info.partyId(), 0);
    EXPECT_EQ(own->info().partyId(), 0);

    c.screen().showPickedIcon(nullptr, 0, 0);
    EXPECT_TRUE(services.pickedIconVisible());
    services.dropPickedIcon();
    EXPECT_FALSE(services.pickedIconVisible());
}

// --- view range, sound, attack gate and tables

void viewRangeReachesTheRegistry(AssembledClient&) {
    OptionSettings& options = OptionSettings::instance();
    const int kept = options.charView();
    struct Case {
        int option;
        float squared;
    };
    for (const Case& k : {Case{1, 90000.0f}, Case{2, 40000.0f}, Case{3, 22500.0f}}) {
        options.setCharView(k.option);
        EXPECT_EQ(ActorManager::instance().keys().viewDistanceSquared(), k.squared) << k.option;
    }
    options.setCharView(kept);
}

void attackGateReadsTheNoticeDialog(AssembledClient& c) {
    ErrorPanel* notice = c.screen().errorPanel();
    EXPECT_EQ(AttackWindowQuery::current().dialogKind(), 0);
    for (int id : {ErrorPanel::NOTICE_TRADE_REQUEST, ErrorPanel::NOTICE_PARTY_INVITE,
                   ErrorPanel::NOTICE_DUEL_REQUEST}) {
        notice->show(id, true, true, 60000);
        EXPECT_EQ(AttackWindowQuery::current().dialogKind(), id);
        notice->setVisible(false);
    }
    EXPECT_EQ(AttackWindowQuery::current().dialogKind(), 0);
}

// The program's terrain window tells the tools' listener before it changes, while the old window's
// centre block still stands: a first init where the player stands, as a map entry makes one.
void theWindowChangeReachesTheToolsListener(AssembledClient&) {
    TerrainManager& terrain = TerrainManager::instance();
    struct Heard : TerrainWindowListener {
        std::vector<const Terrain*> centres;
        void windowChanging() override { centres.push_back(TerrainManager::instance().slot(12)); }
    } heard;
    const Terrain* before = terrain.slot(12);
    ASSERT_NE(before, nullptr);
    float x = 0, z = 0;
    ASSERT_TRUE(localPlayerPosition(x, z));
    setTerrainWindowListener(&heard);
    const bool entered = terrain.firstInit(x, z, terrain.mapId());
    setTerrainWindowListener(nullptr);
    EXPECT_TRUE(entered);
    EXPECT_EQ(heard.centres, std::vector<const Terrain*>{before});
    EXPECT_NE(terrain.slot(12), nullptr);
}

void serverNumberReachesTheTables(AssembledClient&) {
    GameState& state = GameState::instance();
    const int kept = state.server();
    for (int server : {2, 5}) {
        state.setServer(server);
        EXPECT_EQ(gameServerNumber(), server);
    }
    state.setServer(kept);
}

// --- the item windows

constexpr int32_t DEMO_POTION = 1001001, DEMO_SWORD = 10101, DEMO_ROBE = 20001;
constexpr int ITEM_TEST_SLOT = 119;  // the bag's last slot, at the last page's last cell

ItemReplyWindows& itemReplies() {
    return ItemActionManager::instance().replyWindows();
}

// A potion in the bag's last slot, shown on the inventory's last page; taken out again by `clear`.
struct PotionInTheBag {
    explicit PotionInTheBag(AssembledClient& c) : screen(c.screen()) {
        PlayerData::instance().bag.bag[ITEM_TEST_SLOT] = ItemSlot{{0, 0}, 14, 7, DEMO_POTION, 3};
        ItemActionManager::instance().buildBagGrid();
        ItemActionManager::instance().buildTrialBagGrid();
        screen.itemPanel()->selectBagPage(2);
    }
    ~PotionInTheBag() {
        ItemActionManager& items = ItemActionManager::instance();
        if (items.isHoldingItem()) items.clearHeldBagItem();
        screen.itemPanel()->clearPickedCell();
        PlayerData::instance().bag.bag[ITEM_TEST_SLOT] = ItemSlot{};
        items.buildBagGrid();
        items.buildTrialBagGrid();
        screen.itemPanel()->selectBagPage(0);
        MessageNotifier::instance().setPending(false);
    }
    void hold() {
        const uint8_t word[4] = {0, 0, 14, 7};
        ItemActionManager::instance().holdBagItem(word, DEMO_POTION, 3, ITEM_TEST_SLOT, false);
    }
    MainWindow& screen;
};

void itemRepliesOpenAndCloseTheInventory(AssembledClient& c) {
    ItemPanel* inventory = c.screen().itemPanel();
    ASSERT_NE(inventory, nullptr);
    ASSERT_FALSE(inventory->isVisible());
    // I opens it through the menu bar, and I again lets it slide out.
    c.key('I', 'i');
    c.frames(30);
    EXPECT_TRUE(inventory->isVisible());
    EXPECT_TRUE(inventory->isOpen());
    c.key('I', 'i');
    c.frames(30);
    EXPECT_FALSE(inventory->isVisible());
    itemReplies().openInventory();
    c.frames(30);
    EXPECT_TRUE(inventory->isVisible());
    EXPECT_EQ(inventory->getPosition().x, AssembledClient::WIDTH - 318);
    itemReplies().closeInventory();
    c.frames(30);
    EXPECT_FALSE(inventory->isVisible());
}

// The replies' refreshes reach the bag's cells, the worn parts, the pair tabs and the preview.
void itemRepliesRedrawTheInventory(AssembledClient& c) {
    ItemPanel* inventory = c.screen().itemPanel();
    PotionInTheBag potion(c);
    itemReplies().refreshBagPage();
    EXPECT_TRUE(inventory->hasCellModel(39));
    PlayerData::instance().info.setSlotItem(3, DEMO_ROBE);
    itemReplies().showPartModel(3);
    EXPECT_TRUE(inventory->hasPartModel(3));
    itemReplies().removePartModel(3);
    EXPECT_FALSE(inventory->hasPartModel(3));
    itemReplies().refreshEquipmentPage();
    EXPECT_TRUE(inventory->hasPartModel(3));
    itemReplies().selectPreviewPair(PreviewPair::PARTS_3_4, 1);
    EXPECT_EQ(inventory->selector(ItemPanel::PAIR_3_4), 1);
    itemReplies().selectPreviewPair(PreviewPair::PARTS_3_4, 0);
    itemReplies().createPreviewActor();
    EXPECT_NE(inventory->previewActor(), nullptr);
    itemReplies().hideCellMarks();
    EXPECT_FALSE(inventory->offerMark(39)->isVisible());
    PlayerData::instance().info.setSlotItem(3, 0);
    itemReplies().refreshEquipmentPage();
    itemReplies().createPreviewActor();
}

// The item rules' held model and upgrade pick, and what the screen's input reads of the held item.
void theHeldItemReachesTheInventory(AssembledClient& c) {
    ItemPanel* inventory = c.screen().itemPanel();
    ItemServices& services = ItemActionManager::instance().services();
    services.setHeldItem3D(DEMO_POTION);
    EXPECT_NE(inventory->heldModel(), nullptr);
    services.clearHeldItem3D();
    EXPECT_EQ(inventory->heldModel(), nullptr);
    EXPECT_FALSE(services.upgradePick());
    EXPECT_EQ(services.selectedQuickSkill(), c.screen().linkPanel()->activeSkillId());

    PotionInTheBag potion(c);
    InGameLinks& links = InGameLinks::current();
    EXPECT_FALSE(links.holdingItem());
    potion.hold();
    EXPECT_TRUE(links.holdingItem());
    EXPECT_EQ(links.heldItemSource(), ItemPanel::HELD_NONE) << "taken by the rules, not the inventory";
    EXPECT_FALSE(links.heldFromBag());
    EXPECT_FALSE(links.inventoryPending());
    EXPECT_FALSE(itemReplies().weaponSwapPending());
    EXPECT_TRUE(TextCommandLinks::current().itemHeld());
    // A drop waits while another request does: whichever row ran before may have left one waiting.
    MessageNotifier::instance().setPending(false);
    links.requestDrop(1);
    const std::vector<SentPacket> sent = c.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 14);
    EXPECT_EQ(Bytes(sent[0].payload.begin(), sent[0].payload.begin() + 2), (Bytes{1, ITEM_TEST_SLOT}));
    MessageNotifier::instance().setPending(false);
    itemReplies().returnHeldItem();
    EXPECT_FALSE(links.holdingItem());
    EXPECT_TRUE(inventory->hasCellModel(39)) << "back in its cell";
}

// Alt+Z through the screen's link: the first of the exchange's requests leaves, and the wait ends
// after 15 seconds without its reply.
void altZExchangesTheWeapons(AssembledClient& c) {
    ItemPanel* inventory = c.screen().itemPanel();
    CharInfo& record = PlayerData::instance().info;
    // A swordsman of the level and strength that wield the demo sword, for this row.
    PlayerData& player = PlayerData::instance();
    const uint8_t level = record.level();
    const int16_t characterClass = record.characterClass();
    const PlayerData::Stats stats = player.stats;
    record.setLevel(30);
    record.setCharacterClass(1);
    player.stats.str = player.stats.dex = 20;
    record.setSlotItem(7, DEMO_SWORD);
    record.setSlotItem(8, DEMO_SWORD);
    // The exchange waits while another request does.
    const bool waiting = MessageNotifier::instance().isPending();
    MessageNotifier::instance().setPending(false);
    InGameLinks::current().swapPart7and8();
    // Read after the request took its own time: a clock read before it can lag the request's stamp on
    // a loaded machine, and 15 s past that read would not yet be stale.
    const uint32_t now = Platform::timeGetTime();
    const std::vector<SentPacket> sent = c.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Bytes(sent[0].payload.begin(), sent[0].payload.begin() + 3), (Bytes{0, 7, 8}));
    EXPECT_TRUE(InGameLinks::current().inventoryPending());
    InGameLinks::current().releaseStaleItemRequests(now + 15001);
    EXPECT_FALSE(inventory->swapPending());
    itemReplies().clearWeaponSwap();
    MessageNotifier::instance().setPending(waiting);
    record.setSlotItem(7, 0);
    record.setSlotItem(8, 0);
    record.setLevel(level);
    record.setCharacterClass(characterClass);
    player.stats = stats;
}

// The tooltips: the quick-slot bar's on the screen, the inventory's and the production window's
// hidden by the screen's input.
void theTooltipsShowAndGo(AssembledClient& c) {
    Descriptor* screenTip = c.screen().descriptor();
    HudServices::current().showSlotTooltip(LinkPanel::ITEM, DEMO_POTION, 10, 94);
    EXPECT_TRUE(screenTip->isVisible());
    HudServices::current().showSlotTooltip(LinkPanel::EMPTY, 0, 0, 0);
    EXPECT_FALSE(screenTip->isVisible());
    for (InGameWindow w : {InGameWindow::ITEM, InGameWindow::PRODUCE}) {
        Descriptor* tip = w == InGameWindow::ITEM ? c.screen().itemPanel()->tooltip()
                                                  : c.screen().producePanel()->tooltip();
        tip->showItem(Descriptor::BAG, DEMO_POTION, 0, {0, 0});
        ASSERT_TRUE(tip->isVisible());
        InGameLinks::current().hideTooltip(w);
        EXPECT_FALSE(tip->isVisible());
    }
}

// The stall from the menu bar's link and the text command: with an item on the mouse, notice 401
// (a chat line: numbered notices up to 1000 are no popup).
void theStallStartReachesTheInventory(AssembledClient& c) {
    PotionInTheBag potion(c);
    potion.hold();
    const ChatOutputPanel* log = c.screen().chatOutputPanel();
    for (int i = 0; i < 2; ++i) {
        const int lines = log->lineCount();
        if (i == 0)
            HudServices::current().beginStall();
        else
            TextCommandLinks::current().beginStall();
        EXPECT_EQ(log->lineCount(), lines + 1) << i;
        // The demo's text of notice 401.
        EXPECT_NE(log->line(0).text.find(cp949("손에 든 물건을 먼저 내려놓으십시오.")), std::string::npos)
            << log->line(0).text;
    }
}

// The production, confirmation and upgrade-result windows of the item replies.
void theItemDialogsOpenAndClose(AssembledClient& c) {
    ProducePanel* production = c.screen().producePanel();
    itemReplies().openProduce();
    EXPECT_TRUE(production->isVisible());
    const uint8_t* materials = itemReplies().produceMaterials();
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials[0], 0);
    itemReplies().closeProduce();
    EXPECT_FALSE(production->isVisible());

    ItemConfirmPanel* confirm = c.screen().itemConfirmPanel();
    confirm->openDestroy(1, 0);
    EXPECT_TRUE(confirm->isVisible());
    itemReplies().closeItemConfirm();
    EXPECT_FALSE(confirm->isVisible());

    UpgradePanel* result = c.screen().upgradePanel();
    itemReplies().clearUpgradeLines();
    itemReplies().setUpgradeItem(DEMO_POTION, UpgradePanel::LEFT);
    itemReplies().openUpgrade();
    EXPECT_TRUE(result->isVisible());
    EXPECT_TRUE(result->isOpen());
    EXPECT_FALSE(result->row(UpgradePanel::LEFT, 0)->getCaption().empty());
    result->setOpen(false);
    c.frames(40);
    EXPECT_FALSE(result->isVisible());
}

// The demo talker (function kind 8) opened by the item rules: its conversation shows page 0, the next
// page button takes a real click, Esc ends it with no menu (a talker has none); the item rules show
// and hide the menus, and walking away hides the function, storage and teacher menus.
void theNpcWindowsShowAndHide(AssembledClient& c) {
    const NpcData* talker = nullptr;
    forEachNpc([&](const NpcData& npc) {
        if (npc.alignment() == 8) talker = &npc;
        return talker == nullptr;
    });
    ASSERT_NE(talker, nullptr);
    TalkPanel* talk = c.screen().talkPanel();
    ASSERT_NE(talk, nullptr);
    ItemActionManager::instance().openNpc(talker->info(), 1, OTHER_ID);
    c.frames(1);
    ASSERT_TRUE(talk->isVisible());
    EXPECT_EQ(talk->line(0), cp949("옛날 옛적 청룡평원에."));
    const Vantrel::GUComponent* next = talk->findChild(TalkPanel::ID_NEXT);
    ASSERT_NE(next, nullptr);
    const Vantrel::GUPoint at = next->getAbsolutePosition();
    c.click(at.x + 30, at.y + 9);
    c.frames(1);
    EXPECT_EQ(talk->page(), 1);
    EXPECT_EQ(talk->line(0), cp949("나그네는 산적을 만나."));
    c.key(GamePanel::KEY_ESCAPE, GamePanel::KEY_ESCAPE);
    c.frames(1);
    EXPECT_FALSE(talk->isVisible());

    ItemServices& items = ItemActionManager::instance().services();
    const std::pair<NpcWindow, Vantrel::GUComponent*> menus[] = {
        {NpcWindow::FUNCTION_MENU, c.screen().npcPanel()},
        {NpcWindow::STORAGE_KEEPER, c.screen().keepNpcPanel()},
        {NpcWindow::TEACHER, c.screen().teacherPanel()},
        {NpcWindow::QUEST_NPC, c.screen().questNpcPanel()},
    };
    for (const auto& [kind, menu] : menus) {
        items.showNpcWindow(kind);
        EXPECT_TRUE(menu->isVisible());
        items.hideNpcWindow(kind);
        EXPECT_FALSE(menu->isVisible());
    }
    for (const auto& [kind, menu] : menus) items.showNpcWindow(kind);
    WindowMainHandlerServices().hideNpcWindows();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(menus[i].second->isVisible()) << i;
    EXPECT_TRUE(menus[3].second->isVisible());
    items.hideNpcWindow(NpcWindow::QUEST_NPC);
    EXPECT_TRUE(c.takeSent().empty());
}

// C opens the status window at the right edge; the progress and item replies and the menu bar's
// refresh rewrite it from the player's record and drop the points put; a reply closes it.
void theStatusWindowOpensRefreshesAndCloses(AssembledClient& c) {
    StatusPanel* status = c.screen().statusPanel();
    ASSERT_NE(status, nullptr);
    ASSERT_FALSE(status->isVisible());
    PlayerData& player = PlayerData::instance();
    const int16_t points = player.stats.statPoints;
    c.key('C', 'c');
    c.frames(30);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->getPosition().x, AssembledClient::WIDTH - 318);
    EXPECT_EQ(status->levelLabel()->getText(), std::to_string(player.info.level()));
    player.stats.statPoints = 2;
    socialServices().refreshStatus();
    EXPECT_EQ(status->pointsLeft(), 2);
    status->addPoint(StatusPanel::STR);
    itemReplies().refreshStatus();
    EXPECT_EQ(status->added(StatusPanel::STR), 0);
    player.stats.statPoints = 1;
    HudServices::current().refreshStatus();
    EXPECT_EQ(status->pointsLeft(), 1);
    itemReplies().closeStatus();
    c.frames(30);
    EXPECT_FALSE(status->isVisible());
    player.stats.statPoints = points;
    socialServices().refreshStatus();
}

// Q slides the quest journal in; the quest links reach the quest windows: the social replies' update
// holds a demo quest and shows it, the dialogue and the give-up question hide, the windows a quest
// closes close, the item rules read the quest item window and the NPC step check, the death handler
// looks for lost quests.
void theQuestLinksReachTheQuestWindows(AssembledClient& c) {
    QuestPanel* journal = c.screen().questPanel();
    ASSERT_NE(journal, nullptr);
    ASSERT_FALSE(journal->isVisible());
    PlayerData& player = PlayerData::instance();
    const PlayerStoreBlock kept = player.store;
    c.key('Q', 'q');
    c.frames(30);
    EXPECT_TRUE(journal->isVisible());
    EXPECT_EQ(journal->getPosition().x, AssembledClient::WIDTH - 318);

    ItemServices& items = ItemActionManager::instance().services();
    EXPECT_EQ(items.questItems(), c.screen().questItemKeepPanel()->entries());
    // The wolf hunt (demo quest 2, progress bytes 2-4) accepted: held, shown, the journal on it.
    // The server repeats the player's own values with it.
    uint8_t accept[40] = {};
    RecordBytes::putF32(accept, 8, player.info.karma());
    accept[12] = player.stats.statByte;
    RecordBytes::putI32(accept, 16, player.stats.statValue);
    RecordBytes::putI32(accept, 20, player.bag.money);
    accept[24] = player.info.stage();
    accept[25] = player.info.alignment();
    accept[26] = 0;
    RecordBytes::putI16(accept, 28, 2);
    accept[30] = 1;
    socialServices().onQuestUpdate(accept);
    EXPECT_EQ(player.store.heldQuests[0], 2);
    EXPECT_EQ(player.store.questProgress[2], 1);
    EXPECT_EQ(journal->rowQuest(QuestPanel::HELD, 0), 2);
    EXPECT_FALSE(items.tryNpcQuestStep()) << "no NPC of its step is current";

    for (Vantrel::GUComponent* w : {static_cast<Vantrel::GUComponent*>(c.screen().npcQuestTalkPanel()),
                                    static_cast<Vantrel::GUComponent*>(c.screen().questGiveUpPanel())})
        w->setVisible(true);
    socialServices().hideNpcQuestDialogue();
    socialServices().hideQuestGiveUp();
    EXPECT_FALSE(c.screen().npcQuestTalkPanel()->isVisible());
    EXPECT_FALSE(c.screen().questGiveUpPanel()->isVisible());
    c.key('C', 'c');
    c.frames(30);
    ASSERT_TRUE(c.screen().statusPanel()->isVisible());
    socialServices().closeWindowsForQuest();
    c.frames(30);
    EXPECT_FALSE(c.screen().statusPanel()->isVisible());

    const int lines = c.screen().chatOutputPanel()->lineCount();
    combatServices().reportLostQuests();
    // Every demo quest is kept through a death, as the demo server keeps it: the death handler,
    // reached, names none lost (the lost lines themselves are the quest windows' tests).
    EXPECT_EQ(c.screen().chatOutputPanel()->lineCount(), lines) << "the wolf hunt is kept on death";

    player.store = kept;
    journal->refresh();
    journal->setOpen(false);
    c.frames(30);
    EXPECT_FALSE(journal->isVisible());
    c.takeSent();
}

// The game windows are the windows folder's own, made through the GameWindows the program installs:
// none of their rows is a placeholder, the party window reaches its compact mirror, and the state
// report lists their lines after the screen's.
void theGameWindowsAreMadeLinkedAndReported(AssembledClient& c) {
    ASSERT_NE(GameWindows::current(), nullptr);
    MainWindow& screen = c.screen();
    for (InGameWindow w :
         {InGameWindow::ITEM, InGameWindow::SKILL, InGameWindow::STATUS, InGameWindow::QUEST,
          InGameWindow::NPC, InGameWindow::PARTY, InGameWindow::MINI_PARTY, InGameWindow::FRIEND,
          InGameWindow::TRADE, InGameWindow::KEEP, InGameWindow::STALL_KEEPER, InGameWindow::DESCRIPTOR}) {
        SCOPED_TRACE(static_cast<int>(w));
        EXPECT_NE(screen.window(w), nullptr);
        EXPECT_FALSE(screen.isPlaceholder(w));
    }
    EXPECT_EQ(screen.window(InGameWindow::ITEM), static_cast<Vantrel::GUComponent*>(screen.itemPanel()));
    ASSERT_NE(screen.partyPanel(), nullptr);
    EXPECT_EQ(screen.partyPanel()->compact(), screen.miniParty());
    StateReport::Sources sources;
    sources.screen = &screen;
    const std::string text = StateReport::describe(sources, 0);
    for (const char* line : {"\nwindow itemPanel_.tooltip_ 0\n", "\nstatus ", "\nskills ", "\nquestsdone"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

struct Connection {
    const char* method;
    const char* effect;
    void (*check)(AssembledClient&);
};

const Connection CONNECTIONS[] = {
    {"GameWindows::make/connect/reportTooltipLines/reportWindowLines",
     "the game windows are made, linked and reported", theGameWindowsAreMadeLinkedAndReported},
    {"InGameLinks::offerCamera (drag)", "a right-drag on the world turns the game camera",
     rightDragTurnsTheCamera},
    {"InGameLinks::offerCamera (wheel)", "the wheel zooms the game camera", wheelZoomsTheCamera},
    {"HudServices::setOpen(HELP) by H", "H opens the help window and it stays", hOpensHelp},
    {"HudServices::setOpen(HELP) by F1", "F1 opens the help window and it stays", f1OpensHelp},
    {"DefaultMenu button 4011", "the menu bar's help button opens the help window and it stays",
     menuButtonOpensHelp},
    {"SocialServices::onQuestUpdate/hideNpcQuestDialogue/hideQuestGiveUp/closeWindowsForQuest, "
     "ItemServices::questItems/tryNpcQuestStep, CombatServices::reportLostQuests",
     "Q opens the journal and the quest links reach the quest windows", theQuestLinksReachTheQuestWindows},
    {"GamePanel::closesOnEscape", "Esc closes the system menu and leaves the gauges", escapeLeavesTheGauges},
    {"SocialServices::openHelpTopic", "the help window shows the topic", socialServicesOpenHelpTopic},
    {"WorldEntryLink::openHelpTopic", "the help window shows the topic", worldEntryOpensHelpTopic},
    {"HelpPanel on Esc", "Esc closes only the help; the next O opens the system menu",
     escapeOnTheHelpLeavesOForTheMenu},
    {"CombatServices::openRevivalOffer", "the revival question opens in mode 2",
     revivalOfferOpensTheQuestion},
    {"WorldEntryLink::removeReviveIcon", "the menu bar's revival icon goes", reviveIconGoesFromTheMenuBar},
    {"WorldEntryLink::quickLightnessSkill", "the quick-slot bar's lightness skill",
     quickLightnessSkillIsTheBarsOne},
    {"WorldEntryLink::onArrived", "the arrival of a walk toward a target starts the attack",
     arrivalTurnsTheWalkIntoTheAttack},
    {"SkillUseLink::refused", "a refused target is tried once, not every frame", refusedTargetIsTriedOnce},
    {"MainHandlerServices::setHoverName", "the screen's hover name", hoverNameReachesTheScreen},
    {"MainHandlerServices::show/hideGroundItemLabel", "the screen's ground-item label",
     groundItemLabelShowsAndHides},
    {"ScreenServices::showKeptNotice", "the logging-out notice stays up", keptNoticeStaysUp},
    {"HudLinks::errorPanel/chat/announce", "the session's notices reach the popup, the log and the banner",
     sessionNoticesReachThePanels},
    {"SocialServices::socialWindowsBuilt", "the social windows answer", socialWindowsCountAsBuilt},
    {"SocialServices::hideNoticePopup", "the notice popup goes", socialServicesHideNoticePopup},
    {"ItemReplyWindows::hideNoticePopup", "the notice popup goes", itemRepliesHideNoticePopup},
    {"SocialServices::showDialog", "the message window shows the dialog", socialServicesShowDialog},
    {"ItemReplyWindows::showMessageInfo", "the message window shows the dialog", itemRepliesShowMessageInfo},
    {"ItemReplyWindows::showMessage", "the message window shows both lines", itemRepliesShowMessage},
    {"ScreenServices::requestPcTrade", "the trade question's expiry withdraws the request",
     tradeQuestionExpiryWithdrawsTheRequest},
    {"ItemServices::openWorldMap", "the world map shows", worldMapOpens},
    {"WorldEntryLink::resetWorldMap", "a re-entry centres the world map", reentryCentresTheWorldMap},
    {"OverlayWorld::inDuel/duelIds, MapViewSource::duelMembers", "the duel reaches the overlays and the map",
     duelReachesTheOverlaysAndTheMap},
    {"TextCommandLinks::findPlayer", "players are found by name", textCommandsFindPlayersByName},
    {"TextCommandLinks::sendChat (whisper)", "the whisper command sends a whisper",
     whisperCommandSendsAWhisper},
    {"TextCommandLinks::sendChat (party)", "the party command sends to the party",
     partyCommandSendsToTheParty},
    {"TextCommandLinks::isPartyLeader", "the party's leader", partyLeadershipReachesTheTextCommands},
    {"ChatWindowsLink::hideQuantityEntry", "the quantity entry goes", closingStallHidesTheQuantityEntry},
    {"ItemReplyWindows/MainHandlerServices::setSelectedPlayer", "the social rules' selection clears",
     selectionClearedReachesTheSocialRules},
    {"ScreenServices::playerCannotLeave/clearPartyId/pickedIconVisible/dropPickedIcon",
     "the local player and the picked icon", screenServicesReadTheLocalPlayer},
    {"OptionAppliers::applyViewDistanceOption", "the registry's view distance", viewRangeReachesTheRegistry},
    {"AttackWindowQuery::dialogKind", "the notice dialog waiting for an answer",
     attackGateReadsTheNoticeDialog},
    {"setGameServerNumberSource", "the tables read the chosen server", serverNumberReachesTheTables},
    {"TerrainNeighbours::windowChanging", "the tools' listener hears the terrain window change",
     theWindowChangeReachesTheToolsListener},
    {"HudServices::setOpen(STATUS) by C, ItemReplyWindows::refreshStatus/closeStatus, "
     "SocialServices::refreshStatus, HudServices::refreshStatus",
     "the status window opens, shows the player and closes", theStatusWindowOpensRefreshesAndCloses},
    {"ItemReplyWindows::openInventory/closeInventory", "the inventory opens and closes",
     itemRepliesOpenAndCloseTheInventory},
    {"ItemReplyWindows::refreshBagPage/refreshEquipmentPage/showPartModel/removePartModel/"
     "selectPreviewPair/createPreviewActor/hideCellMarks",
     "the inventory redraws its cells, parts, tabs and preview", itemRepliesRedrawTheInventory},
    {"ItemServices::setHeldItem3D/clearHeldItem3D/upgradePick/selectedQuickSkill, InGameLinks::holdingItem/"
     "heldItemSource/heldFromBag/inventoryPending/requestDrop, ItemReplyWindows::returnHeldItem",
     "the held item reaches the inventory and the drop request", theHeldItemReachesTheInventory},
    {"InGameLinks::swapPart7and8/releaseStaleItemRequests, ItemReplyWindows::clearWeaponSwap",
     "Alt+Z exchanges the weapons and its wait ends", altZExchangesTheWeapons},
    {"HudServices::showSlotTooltip, InGameLinks::hideTooltip", "the tooltips show and go",
     theTooltipsShowAndGo},
    {"HudServices::beginStall, TextCommandLinks::beginStall", "the stall start reaches the inventory",
     theStallStartReachesTheInventory},
    {"ItemReplyWindows::openProduce/produceMaterials/closeProduce/closeItemConfirm/clearUpgradeLines/"
     "setUpgradeItem/openUpgrade",
     "the production, confirmation and upgrade result windows", theItemDialogsOpenAndClose},
    {"ItemServices::showNpcWindow/hideNpcWindow, MainHandlerServices::hideNpcWindows",
     "the NPC menus and the conversation show and hide", theNpcWindowsShowAndHide},
    {"CameraCursor::showPointer",
     "a right-drag on the world shows the turning pointer, its end the standing one",
     rightDragShowsTheTurningPointer},
};

class ConnectionTest : public AssembledClientTest, public ::testing::WithParamInterface<Connection> {};

TEST_P(ConnectionTest, ReachesItsTarget) {
    const Connection& row = GetParam();
    SCOPED_TRACE(std::string(row.method) + ": " + row.effect);
    row.check(client());
}

std::string rowName(const ::testing::TestParamInfo<Connection>& info) {
    std::string name;
    for (const char* p = info.param.effect; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(AssembledClient, ConnectionTest, ::testing::ValuesIn(CONNECTIONS), rowName);

}  // namespace
}  // namespace assembly
