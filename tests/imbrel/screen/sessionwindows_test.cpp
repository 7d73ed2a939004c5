// The session's links on the built in-game screen, with the program's own links and rules: the input
// handler's hover name and ground-item label, a request notice hidden by its answer (no withdrawal
// when its time is up), the trade-request notice's end sending through the item rules, the job,
// buff and skill-book dialogs, and the world map of a map item and of a re-entry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mappanels.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/worldentrylink.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemconsole.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialconsole.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "systemfixture.h"
#include "vantrel/gui/vgucontrols.h"

using Vantrel::Event;
using Vantrel::Vec3;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t SWORD = 110000001, MAP_ITEM = 570000001, BOOK = 520000001;
constexpr int32_t SESSION_OWN_ID = 11, SESSION_OTHER_ID = 4242;

const char* const SESSION_NOTICES =
    "[record]\nid = 706\ntext = \"trade asked\"\n"
    "[record]\nid = 800\ntext = \"party asked\"\n";

const char* const SESSION_DIALOGS =
    "[record]\nid = 100\nbuttons = 0\nline1 = \"first job\"\nline2 = \"see the teacher\"\n"
    "[record]\nid = 101\nbuttons = 0\nline1 = \"second job\"\nline2 = \"see the master\"\n"
    "[record]\nid = 7\nbuttons = 1\nline1 = \"buff seven\"\nline2 = \"holds\"\n";

Bytes itemRecord(int32_t id, const char* name, int16_t type) {
    Bytes r(ItemData::RECORD_SIZE, 0);
    std::memcpy(r.data() + ItemData::NAME, name, std::strlen(name));
    RecordBytes::putI32(r.data(), ItemData::ID, id);
    RecordBytes::putI16(r.data(), ItemData::TYPE, type);
    r[ItemData::CLASS_FLAGS] = 1;  // class 0 may use it
    return r;
}

// The program's input services with the picks of the test: what lies under the cursor.
struct PickedWorld : WindowMainHandlerServices {
    Actor* findActor(int32_t id, uint8_t type) override {
        return actor && actor->getId() == id && actor->getType() == type ? actor : nullptr;
    }
    Actor* pickActor(const Vantrel::Ray&) override { return actor; }
    bool pickItem(const Vantrel::Ray&, GroundItem& item) override {
        item.itemId = itemId;
        return itemId >= 0;
    }
    void selectCursor(int) override {}
    void hideTargetGauge() override {}
    Actor* actor = nullptr;
    int32_t itemId = -1;  // -1: no ground item
};

// A re-entry: the player's actor exists; the rest of the world is left alone, and the world map is
// the program's.
struct ReentryLink : ScreenlessWorldEntryLink {
    bool hasActor() const override { return true; }
    void initTerrain(float, float) override {}
    void resetWorldMap() override { GameWorldEntryLink().resetWorldMap(); }
};

class SessionWindowsTest : public systemtest::SystemWindowTest {
protected:
    void SetUp() override {
        SystemWindowTest::SetUp();
        serveTable("errorinfo", SESSION_NOTICES, "data/script/errorinfo.zerath");
        serveTable("msginfo", SESSION_DIALOGS, "data/script/msginfo.zerath");
        Bytes items = itemRecord(SWORD, "Sword", 0);
        for (const Bytes& r : {itemRecord(MAP_ITEM, "Map", ItemActionManager::KIND_MAP),
                               itemRecord(BOOK, "Book", ItemActionManager::KIND_SKILL_BOOK)})
            items.insert(items.end(), r.begin(), r.end());
        addEntry("session-items", items);
        ASSERT_TRUE(loadItemTable("session-items"));
        NetHandler::instance().setPacketSink([this](Vantrel::Packet* p) {
            if (p->group() != 2 || p->type() != 10000)  // keep-alives aside
                sent.push_back(std::to_string(p->group()) + "/" + std::to_string(p->type()) + " " +
                               payload(*p));
            delete p;
            return true;
        });
        resetRules();
        built = &MainWindow::instance();
        built->create();
        ASSERT_NE(built->errorPanel(), nullptr);
        ASSERT_TRUE(built->errorPanel()->hasTable());
    }
    void TearDown() override {
        built->teardown();
        hudLinks().errorPanel = nullptr;
        NetHandler::instance().setPacketSink(nullptr);
        resetRules();
        clearItemTable();
        SystemWindowTest::TearDown();
    }
    static void resetRules() {
        PlayerData::instance().reset();
        MessageNotifier::instance().reset();
        SocialState::instance().reset();
        ItemActionManager::instance().reset();
    }
    static std::string payload(const Vantrel::Packet& p) {
        std::string s;
        for (uint32_t i = 8; i < p.length(); ++i) s += (i > 8 ? " " : "") + std::to_string(p.frame()[i]);
        return s;
    }
    // The frames the screen draws while the notice is up, until its time is past.
    void letNoticeExpire(uint32_t ms) {
        ErrorPanel* notice = built->errorPanel();
        for (int i = 0; i < 2; ++i) {
            if (notice->isVisible()) notice->draw();
            clock.advance(ms);
        }
        if (notice->isVisible()) notice->draw();
    }
    bool mouseMove(MainHandler& handler, int x, int y) {
        Event e(clock.now, Vantrel::EVENT_MOUSE_MOVE, x, y, 0, 0);
        return handler.handleEvent(&e);
    }
    // The own actor as the registry keeps it; the screen's teardown deletes it.
    Actor* makeOwnActor() {
        auto* own = new Actor();
        own->setId(SESSION_OWN_ID);
        own->setType(Actor::TYPE_PLAYER);
        PlayerData::instance().actor = own;
        return own;
    }
    void receive(uint16_t group, uint16_t type, const Bytes& body) {
        auto* p = new Vantrel::Packet;
        p->setGroup(group);
        p->setType(type);
        p->append(body.data(), static_cast<uint32_t>(body.size()));
        Event e(0, Vantrel::EVENT_NETWORK, Vantrel::NET_PACKET, reinterpret_cast<intptr_t>(p), 1, 0, 0);
        NetHandler::instance().handleEvent(&e);
    }

    MainWindow* built = nullptr;
    std::vector<std::string> sent;
};

TEST_F(SessionWindowsTest, HoverNamesAndGroundLabelsReachTheScreen) {
    PickedWorld world;
    Actor player;
    player.setId(20);
    player.setType(Actor::TYPE_PLAYER);
    player.setPosition(Vec3(5.0f, 1.0f, -7.0f));
    // A name filling all 17 bytes of its field, the next field's byte set: the field has no end mark.
    player.info().setName("seventeen-letters");
    player.info().data()[CharInfo::NAME_SIZE] = 'X';
    MainHandler handler(&world);
    Vantrel::GULabel* label = built->groundItemLabel();
    ASSERT_NE(label, nullptr);

    world.actor = &player;
    world.itemId = SWORD;
    EXPECT_TRUE(mouseMove(handler, 300, 200));
    EXPECT_STREQ(built->hoverName().name, "seventeen-letters");
    EXPECT_EQ(built->hoverName().position, Vec3(5.0f, 1.0f, -7.0f));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getText(), "Sword");
    EXPECT_EQ(label->getPosition().x, 290);
    EXPECT_EQ(label->getPosition().y, 180);
    // The pointer goes on over a window, which takes the move from the world: the name goes.
    Vantrel::GUComponent* bar = built->window(InGameWindow::DEFAULT_MENU);
    ASSERT_NE(bar, nullptr);
    bar->setVisible(true);
    const Vantrel::GUPoint barAt = bar->getAbsolutePosition(), barSize = bar->getSize();
    Event over(0, Vantrel::EVENT_MOUSE_MOVE, barAt.x + barSize.x / 2, barAt.y + barSize.y / 2, 0, 0);
    ASSERT_TRUE(built->handleEvent(&over)) << "the menu bar takes the move";
    EXPECT_FALSE(label->isVisible());
    EXPECT_TRUE(mouseMove(handler, 300, 200));
    EXPECT_TRUE(label->isVisible());

    // Nothing under the cursor: the name clears and the label hides.
    world.actor = nullptr;
    world.itemId = -1;
    EXPECT_TRUE(mouseMove(handler, 310, 210));
    EXPECT_STREQ(built->hoverName().name, "");
    EXPECT_EQ(built->hoverName().position, Vec3());
    EXPECT_FALSE(label->isVisible());

    // Torn down, the screen's windows are gone and the handler goes on without them.
    built->teardown();
    world.actor = &player;
    world.itemId = SWORD;
    EXPECT_TRUE(mouseMove(handler, 300, 200));
    built->create();
}

// A notice of a request waits for the answer; an answer that hides it leaves nothing to withdraw.
TEST_F(SessionWindowsTest, AnAnsweredRequestNoticeSendsNothingWhenItsTimeIsUp) {
    services.selected = SESSION_OTHER_ID;
    uint8_t joined[SocialState::REPLY_SIZE] = {};
    joined[8] = 1;  // result
    joined[10] = SocialState::KIND_ACCEPT;
    // A join names its party (16) and its members (from 20).
    RecordBytes::putI32(joined, 16, 9);
    RecordBytes::putI32(joined, 20, SESSION_OTHER_ID);
    uint8_t refused[SocialState::REPLY_SIZE] = {};
    refused[8] = 1;
    refused[10] = SocialState::KIND_REFUSE;
    // The trade request's reply (4/23) is 20 bytes: result at 8, kind at 10 (3 started), the two
    // actors at 12 and 16, the player one of them (without an own actor here, id 0).
    uint8_t tradeStarted[20] = {};
    tradeStarted[10] = 3;
    RecordBytes::putI32(tradeStarted, 16, SESSION_OTHER_ID);
    uint8_t tradeRefused[20] = {};
    RecordBytes::putI32(tradeRefused, 16, SESSION_OWN_ID);
    struct Case {
        const char* what;
        int notice;
        std::function<void()> answer;
        std::vector<std::string> released;
    } cases[] = {
        {"invitation unanswered", 800, [] {}, {"send party invite 0 4242"}},
        {"invitation joined", 800, [&] { SocialState::instance().onPartyInviteReply(joined); }, {}},
        {"invitation refused", 800, [&] { SocialState::instance().onPartyInviteReply(refused); }, {}},
        {"trade unanswered", 706, [] {}, {"pc trade 0 4242"}},
        {"trade started",
         706,
         [&] { ItemActionManager::instance().onPcTradeRequestReply(tradeStarted); },
         {}},
        {"trade refused",
         706,
         [&] { ItemActionManager::instance().onPcTradeRequestReply(tradeRefused); },
         {}},
    };
    for (const Case& c : cases) {
        ErrorPanel* notice = built->errorPanel();
        notice->show(c.notice, true, false, ItemActionManager::TRADE_WAIT_MS);
        ASSERT_TRUE(notice->isVisible()) << c.what;
        services.take();
        c.answer();
        letNoticeExpire(ItemActionManager::TRADE_WAIT_MS);
        EXPECT_FALSE(notice->isVisible()) << c.what;
        std::vector<std::string> released;
        for (const std::string& call : services.take())
            if (call.rfind("send party invite", 0) == 0 || call.rfind("pc trade", 0) == 0)
                released.push_back(call);
        EXPECT_EQ(released, c.released) << c.what;
        resetRules();
    }
}

// The program's screen services answer the trade-request notice's end through the item rules, whose
// checks decide: a request still waiting keeps the answer back.
TEST_F(SessionWindowsTest, TheTradeNoticesEndAsksTheItemRules) {
    ScreenServices::install(nullptr);
    hudLinks().errorPanel = built->errorPanel();
    struct Case {
        bool pending;
        std::vector<std::string> sent;
    } cases[] = {
        {false, {"2/23 0 0 0 0 146 16 0 0"}},  // flag 0, actor 4242
        {true, {}},
    };
    for (const Case& c : cases) {
        SocialState::instance().setSelectedPlayerId(SESSION_OTHER_ID);
        MessageNotifier::instance().setPending(c.pending);
        built->errorPanel()->show(ErrorPanel::NOTICE_TRADE_REQUEST, true, false,
                                  ItemActionManager::TRADE_WAIT_MS);
        letNoticeExpire(ItemActionManager::TRADE_WAIT_MS);
        // The answer's own notice goes with the frame that sent it: no second answer follows.
        letNoticeExpire(ItemActionManager::TRADE_WAIT_MS);
        EXPECT_FALSE(built->errorPanel()->isVisible()) << c.pending;
        EXPECT_EQ(sent, c.sent) << c.pending;
        sent.clear();
        resetRules();
    }
}

TEST_F(SessionWindowsTest, JobBuffAndBookDialogsShowOnTheScreen) {
    MessagePanel* dialog = built->messagePanel();
    ASSERT_NE(dialog, nullptr);
    makeOwnActor();
    // Level ups of the own actor to 12 and 24 (5/32: type, id, level at 8).
    struct Case {
        uint8_t level;
        int dialog;
        const char* line1;
        const char* line2;
    } cases[] = {{12, 100, "first job", "see the teacher"}, {24, 101, "second job", "see the master"}};
    for (const Case& c : cases) {
        dialog->setVisible(false);
        Bytes levelUp(20, 0);
        RecordBytes::putI32(levelUp.data(), 0, Actor::TYPE_PLAYER);
        RecordBytes::putI32(levelUp.data(), 4, SESSION_OWN_ID);
        levelUp[8] = c.level;
        receive(5, 32, levelUp);
        EXPECT_TRUE(dialog->isVisible()) << c.dialog;
        EXPECT_EQ(dialog->getCurrentId(), c.dialog);
        EXPECT_EQ(dialog->line1()->getText(), c.line1);
        EXPECT_EQ(dialog->line2()->getText(), c.line2);
    }

    dialog->setVisible(false);
    ItemActionManager::instance().showBuffNotice(7);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->getCurrentId(), 7);
    EXPECT_EQ(dialog->line1()->getText(), "buff seven");
    EXPECT_TRUE(dialog->okButton()->isVisible() && dialog->cancelButton()->isVisible());

    // The book's lines are the caller's: the first left-aligned although the dialog before centred
    // its text, one button.
    dialog->setVisible(false);
    ItemActionManager::instance().learnFromBook(BOOK);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->line1()->getText(), "");
    EXPECT_EQ(dialog->line1()->getTextOffset().x, 0);
    EXPECT_EQ(dialog->line2()->getText(), "Book" + systemtest::cp949(" 을(를) 익혔습니다"));
    EXPECT_TRUE(dialog->singleButton()->isVisible());
    EXPECT_FALSE(dialog->okButton()->isVisible() || dialog->cancelButton()->isVisible());
}

TEST_F(SessionWindowsTest, AMapItemOpensTheWorldMapCentredAndAReentryCentresItAgain) {
    TotalMapPanel* map = built->totalMapPanel();
    ASSERT_NE(map, nullptr);
    auto drag = [&] {
        map->setVisible(true);
        links.rightDown = true;
        Event down(clock.now, Vantrel::EVENT_MOUSE_DOWN, 100, 100, 2, 0);
        Event move(clock.now, Vantrel::EVENT_MOUSE_MOVE, 228, 164, 0, 0);
        map->onEvent(&down);
        map->onEvent(&move);
        links.rightDown = false;
        ASSERT_EQ(map->offsetX(), 128);
        ASSERT_EQ(map->offsetY(), 64);
        map->setVisible(false);
    };
    drag();
    PlayerData::instance().bag.bag[3].itemId = MAP_ITEM;
    PlayerData::instance().bag.bag[3].count = 1;
    ItemActionManager::instance().requestUseItem(ItemActionManager::SOURCE_BAG, 3);
    EXPECT_TRUE(map->isVisible());
    EXPECT_EQ(map->offsetX(), 0);
    EXPECT_EQ(map->offsetY(), 0);
    EXPECT_TRUE(sent.empty());  // a map is not sent to the server
    EXPECT_FALSE(MessageNotifier::instance().isPending());

    // A re-entry (4/1, result 1, a date the map setting refuses so the map stays) while the map is
    // panned and closed: centred again, still closed.
    drag();
    ReentryLink reentry;
    setWorldEntryLink(&reentry);
    Bytes entry(3528, 0);
    entry[0] = 1;
    receive(4, 1, entry);
    setWorldEntryLink(nullptr);
    EXPECT_EQ(map->offsetX(), 0);
    EXPECT_EQ(map->offsetY(), 0);
    EXPECT_FALSE(map->isVisible());
}

// The developer's consoles print what they are handed and pass it on: what the screen has still shows.
TEST_F(SessionWindowsTest, TheConsolesPrintAndStillReachTheScreensWindows) {
    std::vector<std::string> printed;
    const auto printer = [&printed](const std::string& line) { printed.push_back(line); };
    ItemConsole::instance().setPrinter(printer);
    SocialConsole::instance().setPrinter(printer);
    ASSERT_TRUE(ItemConsole::instance().run("/item show", true));
    ASSERT_TRUE(SocialConsole::instance().run("/social show", true));
    printed.clear();
    MessagePanel* dialog = built->messagePanel();
    ErrorPanel* notice = built->errorPanel();
    TotalMapPanel* map = built->totalMapPanel();

    socialServices().showDialog(101);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->getCurrentId(), 101);
    ItemActionManager::instance().showBuffNotice(7);
    EXPECT_EQ(dialog->getCurrentId(), 7);
    ItemActionManager::instance().learnFromBook(BOOK);
    EXPECT_TRUE(dialog->singleButton()->isVisible());
    EXPECT_EQ(printed,
              (std::vector<std::string>{"dialog 101", "message 7",
                                        "message  / Book" + systemtest::cp949(" 을(를) 익혔습니다")}));

    PlayerData::instance().bag.bag[0].itemId = MAP_ITEM;
    PlayerData::instance().bag.bag[0].count = 1;
    ItemActionManager::instance().requestUseItem(ItemActionManager::SOURCE_BAG, 0);
    EXPECT_TRUE(map->isVisible());

    notice->show(800, true, false, 8000);
    uint8_t joined[SocialState::REPLY_SIZE] = {};
    joined[8] = 1;
    joined[10] = SocialState::KIND_ACCEPT;
    RecordBytes::putI32(joined, 16, 9);
    RecordBytes::putI32(joined, 20, SESSION_OTHER_ID);
    SocialState::instance().onPartyInviteReply(joined);
    EXPECT_FALSE(notice->isVisible());
    // Last: the console's stand-in trade window opens with the trade.
    notice->show(706, true, false, 8000);
    uint8_t tradeStarted[20] = {};
    tradeStarted[10] = 3;  // kind: started, between the player (no own actor: id 0) and another
    RecordBytes::putI32(tradeStarted, 16, SESSION_OTHER_ID);
    ItemActionManager::instance().onPcTradeRequestReply(tradeStarted);
    EXPECT_FALSE(notice->isVisible());

    ItemConsole::instance().uninstall();
    setSocialServices(nullptr);
    SocialConsole::instance().setPrinter(nullptr);
}

}  // namespace
