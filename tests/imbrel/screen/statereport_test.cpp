// The state report the program tests read: every registered actor with its place, screen point,
// shown balloons and name; the local player apart; the chat log oldest first; texts as hex so that
// blanks and CP949 bytes never split a field; the player's items, grids and the ground items; what
// the status window shows; a report replaced whole on disk.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../session/items/itemfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/data/quest.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/statereport.h"
#include "imbrel/screen/survivepanel.h"
#include "imbrel/screen/tickerpanels.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/pctradepanel.h"
#include "imbrel/windows/requestdialogs.h"
#include "imbrel/windows/stallpanels.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/tradepanel.h"
#include "ingamefixture.h"
#include "tools/mkdata/mkdata_lib.h"

namespace {

using itemtest::Bytes;

Actor* bareActor(int32_t id, uint8_t type, const Vantrel::Vec3& at, const char* name) {
    auto* actor = new Actor();
    actor->setId(id);
    actor->setType(type);
    actor->setPosition(at);
    actor->info().setName(name);
    return actor;
}

std::vector<std::string> reportLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class StateReportTest : public ::testing::Test {
protected:
    void TearDown() override { ActorManager::instance().clear(); }
    ActorManager& registry = ActorManager::instance();
};

TEST_F(StateReportTest, ListsThePlayerTheActorsWithShownBalloonsAndTheLogOldestFirst) {
    const uint32_t now = 50000;
    // In front of an identity view (z = -1 after the 5 units up): the screen's middle.
    Actor* talker = bareActor(7, 1, Vantrel::Vec3(0.0f, -5.0f, -1.0f), "Ara");
    talker->chatText = "Ara : \xBE\xC8\xB3\xE7";  // "안녕" in CP949
    talker->chatUntil = now + 10;
    talker->partyText = "Ara : old";
    talker->partyUntil = now;  // its time is over: not listed
    registry.addActor(7, 1, talker);
    Actor* behind = bareActor(9, 2, Vantrel::Vec3(3.5f, 0.0f, 4.0f), "");
    behind->setActionState(Actor::STATE_DEAD);
    behind->info().setOuter(0);
    registry.addActor(9, 2, behind);
    talker->info().setOuter(75);
    talker->info().setInner(-3);
    talker->setActionState(Actor::STATE_CASTING);
    std::unique_ptr<Actor> own(bareActor(1, 1, Vantrel::Vec3(-1.25f, 2.0f, 10.0f), "Bom"));
    own->info().setOuter(180);
    own->info().setInner(90);
    own->setActionState(Actor::STATE_SKILL);
    SurvivePanel revival;
    revival.open(1, 0);

    ChatOutputPanel log;
    log.addLine("first line", 0, 0xFFFFFFFFu);
    log.addLine("a b", 1, 0xFFCC99FFu);
    log.selectTab(ChatOutputPanel::ID_TAB_WHISPER);
    AnnouncePanel banner;
    banner.addNotice("old", 0xFFFFFFFFu);
    banner.addNotice("new", 0xFFFFFFFFu);

    const Vantrel::GUProjection view;
    StateReport::Sources sources;
    sources.own = own.get();
    sources.actors = &registry;
    sources.log = &log;
    sources.banner = &banner;
    sources.view = &view;
    sources.revival = &revival;
    const std::vector<std::string> lines = reportLines(StateReport::describe(sources, now));
    const std::vector<std::string> expected = {
        "player 1 1 -1.25 2.00 10.00 -1 -1 - - 426f6d",
        "vitals 1 1 180 90 5 0",
        "actor 7 1 0.00 -5.00 -1.00 512 384 417261203a20bec8b3e7 - 417261 0",
        "vitals 7 1 75 -3 15 0",
        "actor 9 2 3.50 0.00 4.00 -1 -1 - - - 1",
        "vitals 9 2 0 0 8 1",
        "chatmode 1",
        "line 0 ffffffff 6669727374206c696e65",
        "line 1 ffcc99ff 612062",
        "banner 6e6577",
        "banner 6f6c64",
        "revival 1 1",
    };
    EXPECT_EQ(lines, expected);

    // The chat line's text is listed while it takes the keys, also when it is still empty, and
    // which way the Korean entry is switched.
    sources.chatInput = "/social";
    EXPECT_NE(StateReport::describe(sources, now).find("\ninput 2f736f6369616c\nkorean 0\n"),
              std::string::npos);
    sources.chatInput = "";
    sources.chatKorean = true;
    EXPECT_NE(StateReport::describe(sources, now).find("\ninput -\nkorean 1\n"), std::string::npos);
    // The question answered: listed as gone, its kind kept.
    revival.decline();
    EXPECT_NE(StateReport::describe(sources, now).find("\nrevival 0 1\n"), std::string::npos);

    // Without a view every point is unknown; what is not given is not listed.
    EXPECT_EQ(StateReport::describe(StateReport::Sources(), now), "");
    StateReport::Sources registryOnly;
    registryOnly.actors = &registry;
    EXPECT_NE(StateReport::describe(registryOnly, now).find("actor 7 1 0.00 -5.00 -1.00 -1 -1"),
              std::string::npos);
}

// Whether the report's windows line lists the window.
bool listsWindow(const std::string& text, InGameWindow window) {
    for (const std::string& line : reportLines(text)) {
        if (line.rfind("windows", 0) != 0) continue;
        std::istringstream numbers(line.substr(7));
        for (int n = 0; numbers >> n;)
            if (n == static_cast<int>(window)) return true;
    }
    return false;
}

class StateReportScreenTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        loadUiTable({1, 2, 3, 4, 8, 9, 14, 26});
        screen.create();
    }
    void TearDown() override {
        screen.teardown();
        InGameTest::TearDown();
    }
    MainWindow screen;
};

// The help window, the windows shown (by number), the name under the mouse and the game camera's
// turn and tilt, which a program test waits on after its keys and drags.
TEST_F(StateReportScreenTest, ListsTheHelpWindowTheShownWindowsTheHoverNameAndTheCamera) {
    StateReport::Sources sources;
    sources.screen = &screen;
    std::string text = StateReport::describe(sources, 0);
    EXPECT_EQ(text.rfind("help 0\nwindows ", 0), 0u) << text;
    EXPECT_FALSE(listsWindow(text, InGameWindow::HELP)) << text;
    EXPECT_NE(text.find("\nwindow helpPanel_ 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nwindow linkPanel_ 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nhover -\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("camera"), std::string::npos) << text;

    screen.helpPanel()->setVisible(true);
    screen.setHoverName(1.0f, 2.0f, 3.0f, "Bom");
    ThirdCameraManipulator camera;
    sources.camera = &camera;
    text = StateReport::describe(sources, 0);
    EXPECT_EQ(text.rfind("help 1\nwindows ", 0), 0u) << text;
    EXPECT_TRUE(listsWindow(text, InGameWindow::HELP)) << text;
    EXPECT_NE(text.find("\nwindow helpPanel_ 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nhover 426f6d\ncamera 0.00 -0.52\n"), std::string::npos) << text;

    // Where a shown window is drawn; a hidden one gives no area. A place set without the transform
    // is not where the box is drawn, and the report says where it is drawn.
    ErrorPanel* notice = screen.errorPanel();
    ASSERT_NE(notice, nullptr);
    notice->setPosition(342, 60);
    notice->updateTransform();
    EXPECT_EQ(StateReport::describe(sources, 0).find("\narea errorPanel_ "), std::string::npos);
    notice->setVisible(true);
    text = StateReport::describe(sources, 0);
    EXPECT_NE(text.find("\narea errorPanel_ 342 60 682 250\n"), std::string::npos) << text;
    notice->setPosition(342, 289);
    text = StateReport::describe(sources, 0);
    EXPECT_NE(text.find("\narea errorPanel_ 342 60 682 250\n"), std::string::npos) << text;
    notice->setVisible(false);
}

// The timed notice while it shows and the player the pop-up menu aims at, which a program test reads
// while a request waits for its answer and after it lapses.
TEST_F(StateReportScreenTest, ListsTheShownNoticeAndTheSelectedPlayer) {
    std::vector<uint8_t> table;
    std::string error;
    ASSERT_TRUE(MkData::buildTable("errorinfo", "[record]\nid = 706\ntext = \"AB\"\n", table, &error))
        << error;
    addEntry("data/script/errorinfo.zerath", table);
    ErrorPanel* notice = screen.errorPanel();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->loadErrorInfo("data/script/errorinfo.zerath"));
    StateReport::Sources sources;
    sources.screen = &screen;
    std::string text = StateReport::describe(sources, 0);
    EXPECT_EQ(text.find("\nnotice "), std::string::npos) << text;
    EXPECT_NE(text.find("\nselected 0\n"), std::string::npos) << text;

    notice->show(706, true, false, 8000);
    SocialState::instance().setSelectedPlayerId(1050);
    text = StateReport::describe(sources, 0);
    EXPECT_NE(text.find("\nnotice 706 4142\nselected 1050\n"), std::string::npos) << text;
    notice->setVisible(false);
    SocialState::instance().setSelectedPlayerId(0);
    EXPECT_EQ(StateReport::describe(sources, 0).find("\nnotice "), std::string::npos);
}

// The casting bar, which a program test holds a quick slot against until it is full: whether it runs
// and its progress, 2 a drawn frame.
TEST_F(StateReportScreenTest, ListsTheCastingBarAndItsProgress) {
    StateReport::Sources sources;
    sources.screen = &screen;
    CastTimePanel* cast = screen.castTimePanel();
    ASSERT_NE(cast, nullptr);
    EXPECT_NE(StateReport::describe(sources, 0).find("\ncast 0 0\n"), std::string::npos);
    cast->start();
    for (int frame = 0; frame < 10; ++frame) cast->step();
    const std::string text = StateReport::describe(sources, 0);
    EXPECT_NE(text.find("\ncast 1 20\n"), std::string::npos) << text;
    cast->stop();
    EXPECT_NE(StateReport::describe(sources, 0).find("\ncast 0 0\n"), std::string::npos);
}

// The quick-slot bar's mark round a held lightness art, which a program test waits on after the
// art's key.
TEST_F(StateReportScreenTest, ListsTheQuickSlotBarsLightnessMarker) {
    StateReport::Sources sources;
    sources.screen = &screen;
    ASSERT_NE(screen.linkPanel(), nullptr);
    Vantrel::GUComponent* marker = screen.linkPanel()->lightnessFrame();
    ASSERT_NE(marker, nullptr);
    EXPECT_NE(StateReport::describe(sources, 0).find("\nwindow linkPanel_.lightnessFrame_ 0\n"),
              std::string::npos);
    marker->setVisible(true);
    const std::string text = StateReport::describe(sources, 0);
    EXPECT_NE(text.find("\nwindow linkPanel_.lightnessFrame_ 1\n"), std::string::npos) << text;
}

// The shop, storage, trade and stall windows and their dialogs, which the item program test waits on
// after each click: each the screen's own window, listed by its name, shown alone when shown.
TEST_F(StateReportScreenTest, ListsTheShopStorageTradeAndStallWindowsByName) {
    struct Row {
        InGameWindow window;
        const char* name;
        bool real;
    };
    const Row rows[] = {
        {InGameWindow::TRADE, "tradePanel_",
         dynamic_cast<TradePanel*>(screen.window(InGameWindow::TRADE)) != nullptr},
        {InGameWindow::KEEP, "keepPanel_",
         dynamic_cast<KeepPanel*>(screen.window(InGameWindow::KEEP)) != nullptr},
        {InGameWindow::PC_TRADE, "pcTradePanel_",
         dynamic_cast<PcTradePanel*>(screen.window(InGameWindow::PC_TRADE)) != nullptr},
        {InGameWindow::STALL_KEEPER, "stallKeeperPanel_",
         dynamic_cast<StallKeeperPanel*>(screen.window(InGameWindow::STALL_KEEPER)) != nullptr},
        {InGameWindow::REQUEST, "requestPanel_",
         dynamic_cast<RequestPanel*>(screen.window(InGameWindow::REQUEST)) != nullptr},
        {InGameWindow::PARTY_REQ, "partyReqPanel_",
         dynamic_cast<PartyReqPanel*>(screen.window(InGameWindow::PARTY_REQ)) != nullptr},
        {InGameWindow::STALL_NAME_CONFIRM, "stallNameConfirmPanel_",
         dynamic_cast<StallNameConfirmPanel*>(screen.window(InGameWindow::STALL_NAME_CONFIRM)) != nullptr},
        {InGameWindow::STALL_PRICE_CONFIRM, "stallPriceConfirmPanel_",
         dynamic_cast<StallPriceConfirmPanel*>(screen.window(InGameWindow::STALL_PRICE_CONFIRM)) != nullptr},
    };
    StateReport::Sources sources;
    sources.screen = &screen;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.real) << "a placeholder in the window's place";
        Vantrel::GUComponent* window = screen.window(row.window);
        ASSERT_NE(window, nullptr);
        EXPECT_NE(StateReport::describe(sources, 0).find(std::string("\nwindow ") + row.name + " 0\n"),
                  std::string::npos);
        window->setVisible(true);
        const std::string text = StateReport::describe(sources, 0);
        EXPECT_NE(text.find(std::string("\nwindow ") + row.name + " 1\n"), std::string::npos) << text;
        EXPECT_TRUE(listsWindow(text, row.window)) << text;
        for (const Row& other : rows) {
            if (other.window == row.window) continue;
            EXPECT_NE(text.find(std::string("\nwindow ") + other.name + " 0\n"), std::string::npos)
                << other.name;
        }
        window->setVisible(false);
    }
}

// What the status window shows, which a program test waits on after joining a job or spending points:
// the job title as hex, the level, the points left and the stats as total + points put, in the
// order STR, DEX, VITAL, INTE, AGIL.
TEST_F(StateReportScreenTest, ListsWhatTheStatusWindowShows) {
    PlayerData& player = PlayerData::instance();
    player.info.setCharacterClass(1);
    player.info.setLevel(12);
    player.stats.str = 21;
    player.stats.dex = 15;
    player.stats.vital = 18;
    player.stats.inte = 11;
    player.stats.agil = 12;
    player.stats.statPoints = 3;
    StatusPanel* status = screen.statusPanel();
    ASSERT_NE(status, nullptr);
    status->refresh();
    status->addPoint(StatusPanel::INTE);
    StateReport::Sources sources;
    sources.screen = &screen;
    const std::string text = StateReport::describe(sources, 0);
    // "예비무사" in CP949.
    EXPECT_NE(text.find("\nstatus bfb9baf1b9abbbe7 12 2 21 15 18 12 12\n"), std::string::npos) << text;
    player.reset();
}

// The held quests, which a program test waits on after an accept, a kill or a step: the slot, the
// quest id, the step value and counters 1 to 5 from the progress bytes the quest names.
TEST_F(StateReportScreenTest, ListsTheHeldQuestsWithTheirStepAndCounters) {
    std::vector<uint8_t> quest(4548, 0);
    quest[0] = 2;
    quest[64] = 3;
    quest[65] = 2;
    quest[66] = 3;
    quest[67] = 4;
    addEntry("test/quests", quest);
    clearQuestTable();
    ASSERT_TRUE(loadQuestTable("test/quests"));
    PlayerData& player = PlayerData::instance();
    player.store.heldQuests[0] = 99;  // no record: not listed
    player.store.heldQuests[1] = 2;
    player.store.questProgress[2] = 1;
    player.store.questProgress[3] = 2;
    player.store.questProgress[4] = 1;
    player.store.questProgress[5] = 7;  // not one of the quest's bytes
    // The completed list skips its empty places, whatever record its ids have.
    player.store.completedQuests[3] = 7;
    player.store.completedQuests[5] = 2;
    StateReport::Sources sources;
    sources.screen = &screen;
    const std::string text = StateReport::describe(sources, 0);
    EXPECT_NE(text.find("\nquest 1 2 1 2 1 0 0 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("quest 0 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nquestsdone 7 2\n"), std::string::npos) << text;
    player.reset();
    clearQuestTable();
}

// The party window's rows (the leader first, each with the screen middle of its row) and the friend
// window's names with their states, which a program test waits on after a party or friend reply.
TEST_F(StateReportScreenTest, ListsThePartyRowsAndTheFriendNames) {
    PartyPanel* party = screen.partyPanel();
    FriendPanel* friends = screen.friendPanel();
    ASSERT_NE(party, nullptr);
    ASSERT_NE(friends, nullptr);
    const int32_t ids[8] = {9, 0, 5};
    party->setMembers(ids);
    party->updateMember(5, "Ann", 1, 12, 1, 1, 1, 1, 1, 1);
    friends->setEntry(0, "Bo", 3, 0xFFFFFFFFu);
    friends->setEntry(1, "Cy", 0, 0xFFFFFFFFu);
    uint8_t states[30] = {};
    states[3] = '1';
    friends->setOnlineStates(states);
    StateReport::Sources sources;
    sources.screen = &screen;
    const std::string text = StateReport::describe(sources, 0);
    const Vantrel::GUPoint row1 = party->button(1)->getAbsolutePosition();
    EXPECT_NE(text.find("\nparty 0 9 - 0 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nparty 1 5 416e6e 12 " + std::to_string(row1.x + 150) + " " +
                        std::to_string(row1.y + 27) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nfriend 0 3 426f 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nfriend 1 0 4379 0\n"), std::string::npos) << text;
}

TEST_F(StateReportTest, ListsTheItemsTheirGridsTheShopTheHeldItemAndTheGround) {
    // A 2 x 2 chest and a stack of potions; an unknown item is kept in its slot but fills no cell.
    itemtest::Tables tables;
    Bytes chest = itemtest::itemRecord(5300);
    itemtest::put8(chest, 807, 2);
    itemtest::put8(chest, 808, 2);
    tables.add(chest);
    tables.add(itemtest::itemRecord(5100));
    tables.load();
    PlayerData player;
    ItemActionManager items(player);
    player.bag.money = 1234567;
    player.bag.bag[0] = ItemSlot{{0, 0}, 0, 6, 5300, 1};
    player.bag.bag[3] = ItemSlot{{0, 0}, 14, 7, 5100, 12};
    player.bag.bag[7] = ItemSlot{{0, 0}, 2, 2, 999, 1};
    player.store.storage[59] = ItemSlot{{0, 0}, 9, 5, 5100, 3};
    // A lightness art (learned index 3) on the second set's third slot, and the potions on the first.
    player.bag.quickSlots[9] = QuickSlotLink{4, 3};
    player.bag.quickSlots[0] = QuickSlotLink{1, 3};
    items.buildBagGrid();
    items.buildStorageGrid();
    // The chest as the shop's good of entry 1 (grid value 2) on the tab shown, placed top left.
    ItemSlot good{{0, 0}, 0, 0, 5300, 1};
    ASSERT_TRUE(items.findShopPlace(good, 0, 2));
    const uint8_t word[4] = {};
    items.holdBagItem(word, 5100, 12, 3, true);

    GroundItemTable ground;
    ItemModel lying;
    lying.ownerValues[0] = 40;
    lying.droppedItemId = 217000501;
    lying.setPosition(Vantrel::Vec3(505.5f, 3.0f, -9600.25f));
    ground.add(9001, &lying);

    StateReport::Sources sources;
    sources.items = &items;
    sources.ground = &ground;
    sources.pending = true;
    const std::vector<std::string> lines = reportLines(StateReport::describe(sources, 0));
    std::string bagCells(240, '0'), storageCells(120, '0');
    for (int cell : {6, 7, 14, 15}) bagCells.replace(2 * cell, 2, "01");
    bagCells.replace(2 * 119, 2, "04");
    storageCells.replace(2 * 59, 2, "3c");
    std::string shopCells(160, '0');
    for (int cell : {0, 1, 8, 9}) shopCells.replace(2 * cell, 2, "02");
    const std::vector<std::string> expected = {
        "money 1234567",
        "bag 0 0 6 5300 1",
        "bag 3 14 7 5100 12",
        "bag 7 2 2 999 1",
        "storage 59 9 5 5100 3",
        "quickslot 0 1 3",
        "quickslot 9 4 3",
        "bagcells " + bagCells,
        "storagecells " + storageCells,
        "shopcells " + shopCells,
        "items 1 5100 12",
        "npc -1 0",                                        // no NPC's windows opened yet
        "ground 9001 217000501 40 505.50 -9600.25 -1 -1",  // no view: not on the screen
    };
    EXPECT_EQ(lines, expected);

    // Under a view an item ahead is listed where it shows (the identity view: the middle), one
    // behind the camera at -1 -1.
    ItemModel ahead, behind;
    ahead.droppedItemId = 30002;
    ahead.setPosition(Vantrel::Vec3(0.0f, 0.0f, -1.0f));
    behind.droppedItemId = 30002;
    behind.setPosition(Vantrel::Vec3(0.0f, 0.0f, 4.0f));
    ground.add(9002, &ahead);
    ground.add(9003, &behind);
    const Vantrel::GUProjection view;
    sources.view = &view;
    const std::string viewed = StateReport::describe(sources, 0);
    EXPECT_NE(viewed.find("\nground 9002 30002 0 0.00 -1.00 512 384\n"), std::string::npos) << viewed;
    EXPECT_NE(viewed.find("\nground 9003 30002 0 0.00 4.00 -1 -1\n"), std::string::npos) << viewed;
    ground.clear();
}

TEST_F(StateReportTest, AReportReplacesTheFileWholeAndAFolderThatIsNotThereFails) {
    const std::string dir = "/tmp/zerath_state_report_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/state.txt";
    ASSERT_TRUE(StateReport::writeReport(path, "a long first report\n"));
    ASSERT_TRUE(StateReport::writeReport(path, "short\n"));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "short\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_FALSE(StateReport::writeReport(dir + "/missing/state.txt", "x"));
    std::filesystem::remove_all(dir);
}

}  // namespace
