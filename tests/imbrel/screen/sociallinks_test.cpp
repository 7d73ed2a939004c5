// What the running client's social pieces answer over the in-game screen it builds: the demo's chat
// command words typed on the chat line, the duel's participants for the overlays and the minimap,
// the exit window's refusal and tidying, the quantity entry a closing stall hides, and the selected
// player that a refused trade clears. The program's implementations are installed, not recorders.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../support/demoarchive.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/textcommands.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/maptiles.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/windowchatwindows.h"
#include "imbrel/windows/windowsocialservices.h"
#include "imbrel/windows/windowtextcommandlinks.h"
#include "systemfixture.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/net/vpacket.h"

namespace {

using ingametest::cp949;

// SELF is the id SetUp gives the player's own actor, and the hand-built replies carry it at offset
// 4. BOB and KIM belong to players registered with the ActorManager.
constexpr int32_t SELF = 1, BOB = 7, KIM = 9;

// The program's social services but for the sounds, which would open the sound device.
struct QuietSocialServices : WindowSocialServices {
    void playSound(uint32_t) override {}
    void loopSound(uint32_t) override {}
    void stopSound(uint32_t) override {}
};

// Runs the whole in-game screen with the program's links installed and only the packet sink
// replaced. What a test did is read from three places: the packets kept in `sent`, the shared
// singletons, and the panels of the screen.
class SocialLinksTest : public systemtest::SystemWindowTest {
protected:
    // The links and the command table go in before the screen is created, and the player's actor
    // and the two others exist by then too. The singletons touched here outlive a test, so
    // whatever is set must be undone in TearDown.
    void SetUp() override {
        SystemWindowTest::SetUp();
        // The program's chat sender, text commands and screen services.
        InGameLinks::install(nullptr);
        ScreenServices::install(nullptr);
        OverlayWorld::install(nullptr);
        MapViewSource::install(nullptr);
        TextCommandLinks::install(&textCommands);
        ChatWindowsLink::install(&chatWindows);
        setSocialServices(&quiet);
        std::string error;
        std::vector<uint8_t> table = enginegl::demoTable("textcommand.txt", &error);
        ASSERT_FALSE(table.empty()) << error;
        addEntry("data/script/textcommand.zerath", table);
        ASSERT_TRUE(loadTextCommandTable("data/script/textcommand.zerath"));
        // The sink takes over the packet: it turns it into text and then deletes it, so only the
        // description survives. The lambda holds `this`, which is why TearDown must remove it
        // before the fixture goes away.
        NetHandler::instance().setPacketSink([this](Vantrel::Packet* p) {
            sent.push_back(describe(*p));
            delete p;
            return true;
        });

        // PlayerData is shared by all tests, so its character info is copied before being changed
        // and put back in TearDown.
        savedInfo = PlayerData::instance().info;
        PlayerData::instance().info.setName("me");
        PlayerData::instance().info.setLevel(20);
        own = std::make_unique<Actor>();
        own->setId(SELF);
        own->setType(Actor::TYPE_PLAYER);
        own->info().setName("me");
        own->setActionState(Actor::STATE_IDLE);
        PlayerData::instance().actor = own.get();
        // These names are what the typed commands are looked up by: "bob" leads to id 7, while
        // "nobody" matches no registered player.
        addPlayer(BOB, "bob");
        addPlayer(KIM, "kim");

        SocialState::instance().reset();
        MessageNotifier::instance().reset();
        screen = &MainWindow::instance();
        screen->create();
    }
    // The party and the duel are ended first, while the player's actor is still attached. The
    // links are uninstalled last, once the screen that may call them is torn down and before the
    // members they point at are destroyed.
    void TearDown() override {
        setParty(0, {});
        SocialState::instance().endDuel();
        SocialState::instance().reset();
        // The screen's teardown deletes the player's actor and every registered one; ours is owned here.
        PlayerData::instance().actor = nullptr;
        screen->teardown();
        PlayerData::instance().info = savedInfo;
        NetHandler::instance().setPacketSink(nullptr);
        DelayedCommandQueue::instance().clearDelayedEffects();
        GameState::instance().reset();
        MessageNotifier::instance().reset();
        clearTextCommandTable();
        setSocialServices(nullptr);
        ChatWindowsLink::install(nullptr);
        TextCommandLinks::install(nullptr);
        SystemWindowTest::TearDown();
    }

    // The actor is handed over to the ActorManager and deleted with the screen's teardown, so a
    // test must not delete it.
    void addPlayer(int32_t id, const char* name) {
        auto* actor = new Actor();
        actor->setId(id);
        actor->setType(Actor::TYPE_PLAYER);
        actor->info().setName(name);
        actor->info().setLevel(20);
        ActorManager::instance().addActor(id, Actor::TYPE_PLAYER, actor);
    }
    // The party as a joined-party reply gives it: its id and its members, the leader first.
    void setParty(int32_t partyId, std::vector<int32_t> members) {
        // The buffer starts zeroed, so member places that are not filled read as no one.
        // setParty(55, {SELF, BOB}) writes 55 at offset 16, 1 at 20 and 7 at 24; setParty(0, {})
        // leaves the party id zero, which means no party. The list has to fit within REPLY_SIZE.
        uint8_t reply[SocialState::REPLY_SIZE]{};
        RecordBytes::putI32(reply, 4, SELF);
        reply[8] = 1;
        reply[10] = SocialState::KIND_ACCEPT;
        RecordBytes::putI32(reply, 16, partyId);
        for (size_t i = 0; i < members.size(); ++i) RecordBytes::putI32(reply, 20 + 4 * i, members[i]);
        SocialState::instance().onPartyInviteReply(reply);
    }
    // Typed on the chat line and confirmed, as the player does.
    void type(const std::string& line) {
        // Resetting the notifier first keeps a notice raised by one line from carrying over to the
        // next line of a loop.
        MessageNotifier::instance().reset();
        screen->chatPanel()->inputBox()->setText(line.c_str());
        screen->chatPanel()->send();
    }
    // "2/7 chat <kind> [<target>] <text>" for a chat line, else the group, type and payload bytes.
    static std::string describe(const Vantrel::Packet& p) {
        // The payload begins after the 8 bytes of header, and length() counts those too.
        const uint8_t* payload = p.frame() + 8;
        const uint32_t size = p.length() - 8;
        std::string r = std::to_string(p.group()) + "/" + std::to_string(p.type());
        // A chat payload has the kind in byte 0, the target from byte 1 and the text from byte 22.
        // strnlen stops at the first zero or after 17 bytes, so an unterminated target is not
        // overrun. The text is everything left, so a trailing zero byte would make the comparison
        // fail. A shorter packet falls through to the byte listing.
        if (p.group() == 2 && p.type() == 7 && size >= 22) {
            const char* target = reinterpret_cast<const char*>(payload + 1);
            return r + " chat " + std::to_string(payload[0]) + " [" +
                   std::string(target, strnlen(target, 17)) + "] " +
                   std::string(reinterpret_cast<const char*>(payload + 22), size - 22);
        }
        // A packet without payload gives just its group and type, such as "2/0".
        for (uint32_t i = 0; i < size; ++i) r += " " + std::to_string(payload[i]);
        return r;
    }
    // Swapping empties the list as it is returned, so each call yields only what was sent since
    // the last one. Calling it and ignoring the result discards leftovers.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(sent);
        return out;
    }

    // This object and the two after it are installed by address, so they must stay alive until
    // TearDown uninstalls them.
    WindowTextCommandLinks textCommands;
    WindowChatWindows chatWindows;
    QuietSocialServices quiet;
    std::unique_ptr<Actor> own;
    CharInfo savedInfo;
    MainWindow* screen = nullptr;
    std::vector<std::string> sent;
};

TEST_F(SocialLinksTest, EachDemoCommandWordRunsTheCommandItNames) {
    const struct {
        const char* word;
        int32_t number;
    } words[] = {
        {"/파티", 1},  {"/문파", 2},  {"/외치기", 3},    {"/귓속말", 4}, {"/거래", 5},      {"/귀환", 6},
        {"/노점", 7},  {"/초대", 8},  {"/추방", 9},      {"/위임", 10},  {"/탈퇴", 11},     {"/따라가기", 12},
        {"/결투", 13}, {"/친구", 14}, {"/친구삭제", 15}, {"/차단", 16},  {"/차단삭제", 17}, {"/인사", 18},
    };
    for (const auto& w : words) {
        // The source's words are converted to code page 949 before the lookup, as the table is
        // keyed in that encoding.
        const TextCommandData* command = findTextCommand(cp949(w.word));
        ASSERT_NE(command, nullptr) << w.word;
        EXPECT_EQ(command->number(), w.number) << w.word;
    }
}

TEST_F(SocialLinksTest, TypedCommandsSendTheirRequestOrChatKind) {
    // Requests are listed as payload bytes, with each 32-bit number lowest byte first. The
    // invitation's "2 0 0 0 7 0 0 0" is 2 followed by BOB's id 7, and the group duel's "9 0 0 0"
    // is KIM's id alone.
    struct Case {
        const char* name;
        const char* line;
        int32_t partyId;
        // The first member leads. With {SELF, BOB, KIM} the expulsion is sent; with {KIM, SELF,
        // BOB} the same words send nothing.
        std::vector<int32_t> members;
        std::vector<std::string> sent;
        // The selection starts at 0 for each case. It moves to the named player for an invitation
        // or a duel, even for the duel that sends nothing, and stays 0 for the rest.
        int32_t selectedAfter;
    } cases[] = {
        {"party chat", "/파티 hello", 0, {}, {"2/7 chat 2 [party] hello"}, 0},
        {"whisper", "/귓속말 bob hi there", 0, {}, {"2/7 chat 1 [bob] hi there"}, 0},
        {"invitation", "/초대 bob", 0, {}, {"2/35 2 0 0 0 7 0 0 0"}, BOB},
        {"invitation of nobody in view", "/초대 nobody", 0, {}, {}, 0},
        {"duel outside a party asks the duel window (none in this screen): nothing sent",
         "/결투 bob",
         0,
         {},
         {},
         BOB},
        {"duel in a party asks for the group", "/결투 kim", 55, {SELF, BOB}, {"2/48 9 0 0 0"}, KIM},
        {"leaving", "/탈퇴", 55, {SELF, BOB}, {"2/36 0 0 0 0 1 0 0 0"}, 0},
        {"expelling as the leader", "/추방 bob", 55, {SELF, BOB, KIM}, {"2/36 1 0 0 0 7 0 0 0"}, 0},
        {"expelling when another leads", "/추방 bob", 55, {KIM, SELF, BOB}, {}, 0},
        {"handing over the lead", "/위임 bob", 55, {SELF, BOB}, {"2/37 0 0 0 0 7 0 0 0"}, 0},
        {"a command the client does not offer", "/문파 hi", 0, {}, {}, 0},
        {"a word not in the table", "/춤추자", 0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        // Party, selection and recorded packets are all set anew, so the cases do not depend on
        // their order.
        setParty(c.partyId, c.members);
        SocialState::instance().setSelectedPlayerId(0);
        take();
        type(cp949(c.line));
        EXPECT_EQ(take(), c.sent) << c.name;
        EXPECT_EQ(SocialState::instance().selectedPlayerId(), c.selectedAfter) << c.name;
        // The line is emptied after every command, including refused and unknown ones.
        EXPECT_EQ(std::string(screen->chatPanel()->inputBox()->getText()), "") << c.name;
    }
}

// The chat input's own words pass the demo's command table (their numbers hand the line on) and run:
// none of them is answered with the unknown-command notice.
TEST_F(SocialLinksTest, TheChatInputsOwnWordsPassTheCommandTableAndRun) {
    struct Case {
        const char* name;
        const char* line;
        bool helpShown, gaugeOn;
        // Only the option line is expected here: it goes out whole as chat of kind 0 with an empty
        // target, while the other words stay within the client.
        std::vector<std::string> sent;
    } cases[] = {
        {"help", "/help", true, false, {}},
        {"help in Korean", "/도움", true, false, {}},
        {"gauges on", "/show 3dgage", false, true, {}},
        {"gauges off", "/hide 3dgage", false, false, {}},
        {"an option, then said", "/option 3 2", false, false, {"2/7 chat 0 [] /option 3 2"}},
    };
    for (const Case& c : cases) {
        screen->helpPanel()->setVisible(false);
        // The gauges start on only for the case that hides them, so that turning them off is a
        // visible change. Making one side a std::string compares the text rather than the
        // pointers.
        screen->gage3DPanel()->setShowGauge(c.name == std::string("gauges off"));
        take();
        type(cp949(c.line));
        // Notice 9 is the unknown-command answer.
        EXPECT_NE(screen->errorPanel()->getCurrentId(), 9) << c.name;
        EXPECT_EQ(screen->helpPanel()->isVisible(), c.helpShown) << c.name;
        EXPECT_EQ(screen->gage3DPanel()->showGauge(), c.gaugeOn) << c.name;
        EXPECT_EQ(take(), c.sent) << c.name;
    }
}

TEST_F(SocialLinksTest, DuelParticipantsOfTheStartReplyReachTheOverlaysAndTheMinimap) {
    EXPECT_FALSE(OverlayWorld::current().inDuel());
    // BOB stands at both offset 12 and offset 16, yet must appear only once in the lists below.
    // SELF, at offset 4, must not appear at all.
    uint8_t start[SocialState::REPLY_SIZE]{};
    RecordBytes::putI32(start, 4, SELF);
    start[8] = 1;
    start[10] = SocialState::KIND_DUEL_START;
    RecordBytes::putI32(start, 12, BOB);
    RecordBytes::putI32(start, 16, BOB);
    RecordBytes::putI32(start, 20, KIM);
    SocialState::instance().onDuelReply(start);

    EXPECT_TRUE(OverlayWorld::current().inDuel());
    EXPECT_EQ(OverlayWorld::current().duelIds(), (std::vector<int32_t>{7, 9}));
    EXPECT_TRUE(MapViewSource::current().inDuel());
    // The minimap's answer has a fixed eight places, with the unused ones zero, whereas the
    // overlays get a list of just the two ids.
    EXPECT_EQ(MapViewSource::current().duelMembers(), (std::array<int32_t, 8>{7, 9, 0, 0, 0, 0, 0, 0}));

    SocialState::instance().endDuel();
    EXPECT_FALSE(OverlayWorld::current().inDuel());
    EXPECT_TRUE(OverlayWorld::current().duelIds().empty());
    EXPECT_EQ(MapViewSource::current().duelMembers(), (std::array<int32_t, 8>{}));
}

TEST_F(SocialLinksTest, BackToSelectIsRefusedWhileDeadOrBusyAndOtherwiseTidiesUp) {
    struct Case {
        const char* name;
        // States 5 and 6 are the skill and flinch states named in their rows. They refuse the exit
        // although the life flag is 1.
        int32_t lifeFlag, state;
        bool leaves;
    } cases[] = {
        {"standing", 1, Actor::STATE_IDLE, true}, {"dead", 0, Actor::STATE_DEAD, false},
        {"using a skill", 1, 5, false},           {"flinching", 1, 6, false},
        {"walking", 1, Actor::STATE_WALK, true},
    };
    for (const Case& c : cases) {
        // A case that leaves clears the party and changes the game state, so both are set up again
        // on each pass.
        setParty(55, {SELF, BOB});
        ASSERT_EQ(own->info().partyId(), 55) << c.name;
        own->setLifeFlag(c.lifeFlag);
        own->setActionState(c.state);
        screen->pickedIcon()->setVisible(true);
        GameState::instance().setState(STATE_SELECT);  // the main game runs
        take();

        screen->exitPanel()->setMode(0);
        screen->exitPanel()->playout();

        EXPECT_EQ(take(), c.leaves ? std::vector<std::string>{"2/0"} : std::vector<std::string>{}) << c.name;
        const int32_t partyAfter = c.leaves ? 0 : 55;
        // The party id is held in PlayerData's info and in the actor's own info, and leaving has
        // to clear both.
        EXPECT_EQ(PlayerData::instance().info.partyId(), partyAfter) << c.name;
        EXPECT_EQ(own->info().partyId(), partyAfter) << c.name;
        EXPECT_EQ(screen->pickedIcon()->isVisible(), !c.leaves) << c.name;
        EXPECT_EQ(GameState::instance().state(), c.leaves ? STATE_QUIT : STATE_SELECT) << c.name;
        // Drops whatever an exit queued, so that it cannot run during the next case.
        DelayedCommandQueue::instance().clearDelayedEffects();
    }
}

TEST_F(SocialLinksTest, AClosingStallHidesTheQuantityEntryAndARefusedTradeClearsTheSelection) {
    StackCountPanel* entry = screen->stackCountPanel();
    ASSERT_NE(entry, nullptr);
    entry->setVisible(true);
    ChatWindowsLink::current().hideQuantityEntry();
    EXPECT_FALSE(entry->isVisible());
    ChatWindowsLink::current().hideQuantityEntry();  // hidden already: stays so
    EXPECT_FALSE(entry->isVisible());

    // Selecting BOB first makes the final 0 prove that the reply cleared the selection.
    SocialState::instance().setSelectedPlayerId(BOB);
    uint8_t refused[20]{};
    RecordBytes::putI32(refused, 4, SELF);
    refused[10] = 0;
    RecordBytes::putI32(refused, 12, BOB);
    RecordBytes::putI32(refused, 16, SELF);
    ItemActionManager::instance().onPcTradeRequestReply(refused);
    EXPECT_EQ(SocialState::instance().selectedPlayerId(), 0);
}

}  // namespace
