// The in-game screen: building every window once in drawing order, tearing them down, and the
// input that belongs to no window (Enter and its guard, the exit window's Enter, key-downs while
// typing, dragging, control hints, dropping a held item, letting go of a picked icon).
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/tickerpanels.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/lightmap.h"
#include "ingamefixture.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;

namespace {

struct HeldItemLinks : ingametest::RecordingLinks {
    bool holding = false, pending = false, fromBag = false;
    int source = 1;
    bool holdingItem() const override { return holding; }
    int heldItemSource() const override { return source; }
    bool inventoryPending() const override { return pending; }
    bool heldFromBag() const override { return fromBag; }
    void requestDrop(int kind) override { calls.push_back("drop " + std::to_string(kind)); }
    void returnHeldItem() override { calls.push_back("return held item"); }
    void clearPickedSkill() override { calls.push_back("clear picked skill"); }
    void refreshAtSetup(InGameRefresh what) override { refreshes.push_back(what); }
    void hideTooltip(InGameWindow w) override { tooltipsHidden.insert(w); }
    std::vector<InGameRefresh> refreshes;
    std::set<InGameWindow> tooltipsHidden;
};

// A game camera standing where the test puts it.
struct PlacedCamera : ThirdCameraManipulator {
    PlacedCamera(const Vantrel::Vec3& at, const Vantrel::Quaternion& turn) {
        orientation_ = turn;
        place(at);
    }
};

std::vector<uint8_t> hintBytes() {
    std::vector<uint8_t> b(4 + 2 * CONTROL_HINT_RECORD_SIZE, 0);
    b[0] = 2;
    auto record = [&b](size_t i, int id, int kind, const char* l1, const char* l2) {
        uint8_t* r = &b[4 + i * CONTROL_HINT_RECORD_SIZE];
        r[0] = static_cast<uint8_t>(id), r[1] = static_cast<uint8_t>(id >> 8);
        r[4] = static_cast<uint8_t>(kind);
        std::memcpy(r + 8, l1, std::strlen(l1));
        std::memcpy(r + 38, l2, std::strlen(l2));
    };
    record(0, 2, 2, "menu", "");
    record(1, 3, 3, "bag", "long second");
    return b;
}

class MainWindowTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        InGameLinks::install(&held);
        loadUiTable({1, 2, 3, 4, 8, 9, 14, 26});
        clock.now = 100000;
        screen.create();
    }
    void TearDown() override {
        screen.teardown();
        Vantrel::ImeInput::instance().setEnabled(false);
        Vantrel::KeyboardState::instance().clear();
        MessageNotifier::instance().reset();
        InGameTest::TearDown();
    }
    bool key(uint8_t type, int code) {
        Event e(clock.now, type, code, code, 0);
        return screen.handleEvent(&e);
    }
    bool mouse(uint8_t type, int x, int y, int button = 1) {
        Vantrel::MouseState::instance().move(x, y);
        Event e(clock.now, type, x, y, button, 0);
        return screen.handleEvent(&e);
    }

    HeldItemLinks held;
    MainWindow screen;
};

TEST_F(MainWindowTest, CreateBuildsEveryWindowOnceInDrawingOrderAndTeardownEmptiesIt) {
    ASSERT_EQ(screen.childCount(), 77);
    for (size_t i = 0; i < IN_GAME_WINDOW_COUNT; ++i)
        EXPECT_NE(screen.window(static_cast<InGameWindow>(i)), nullptr) << i;
    // The drawing order's ends, the windows that carry an id and a few either side of the chat log.
    struct Expected {
        InGameWindow window;
        const char* name;
        int order;
        bool shown;
        int id;  // -1: none asked for
    };
    const Expected expected[] = {
        {InGameWindow::ACTOR_CHAT, "actorChat", 0, true, -1},
        {InGameWindow::GAGE, "gage", 3, true, -1},
        {InGameWindow::LINK, "link", 4, true, 1},
        {InGameWindow::DEFAULT_MENU, "defaultMenu", 7, true, 2},
        {InGameWindow::QUEST, "quest", 8, false, -1},
        {InGameWindow::CHAT_OUTPUT, "chatOutput", 11, true, -1},
        {InGameWindow::SECRET_MEM, "secretMem", 12, true, -1},
        {InGameWindow::CHAT, "chat", 13, true, -1},
        {InGameWindow::STATUS, "status", 22, false, 5},
        {InGameWindow::ITEM, "item", 24, false, 3},
        {InGameWindow::MINI_PARTY, "miniParty", 27, false, 4},
        {InGameWindow::MESSAGE, "message", 67, false, -1},
        {InGameWindow::ERROR, "error", 68, false, -1},
        {InGameWindow::ANNOUNCE, "announce", 69, true, -1},
        {InGameWindow::PICKED_ICON, "pickedIcon", 71, false, -1},
        {InGameWindow::HINT_BACKGROUND, "hintBackground", 72, true, 620},
        {InGameWindow::HINT_LABEL1, "hintLabel1", 73, true, 621},
        {InGameWindow::HINT_LABEL2, "hintLabel2", 74, true, 622},
        {InGameWindow::GROUND_ITEM_LABEL, "groundItemLabel", 75, true, 623},
        {InGameWindow::STATUS_LABEL, "statusLabel", 76, true, -1},
    };
    for (const Expected& e : expected) {
        Vantrel::GUComponent* w = screen.window(e.window);
        ASSERT_NE(w, nullptr) << e.name;
        EXPECT_EQ(screen.childAt(e.order), w) << e.name;
        EXPECT_EQ(w->isVisible(), e.shown) << e.name;
        if (e.id >= 0) {
            EXPECT_EQ(w->getId(), e.id) << e.name;
        }
    }
    // Placed as the screen computes them: the chat line and the whisper list on the log's input bar.
    const Vantrel::GUPoint anchor = screen.chatOutputPanel()->inputAnchor();
    EXPECT_EQ(screen.chatOutputPanel()->getPosition().x, (1024 - 386) / 2);
    EXPECT_EQ(screen.chatPanel()->getPosition().x, anchor.x + 126);
    EXPECT_EQ(screen.secretMemPanel()->getPosition().y, anchor.y - 72);
    EXPECT_EQ(screen.window(InGameWindow::DEFAULT_MENU)->getPosition().y, 708);
    EXPECT_EQ(screen.announcePanel()->getPosition().y, 638);
    EXPECT_EQ(screen.window(InGameWindow::ITEM)->getPosition().x, 1024 + 318);
    EXPECT_EQ(hudLinks().chat, screen.chatOutputPanel());

    screen.create();  // built already: nothing more
    EXPECT_EQ(screen.childCount(), 77);

    PlayerData::instance().info.setName("someone");
    screen.teardown();
    EXPECT_EQ(screen.childCount(), 0);
    EXPECT_FALSE(screen.isBuilt());
    for (size_t i = 0; i < IN_GAME_WINDOW_COUNT; ++i)
        EXPECT_EQ(screen.window(static_cast<InGameWindow>(i)), nullptr) << i;
    EXPECT_EQ(screen.chatOutputPanel(), nullptr);
    EXPECT_EQ(screen.mainHandler(), nullptr);
    EXPECT_EQ(hudLinks().chat, nullptr);
    EXPECT_EQ(PlayerData::instance().info.name(), "");
    screen.teardown();  // nothing left to delete twice
    screen.create();
    EXPECT_EQ(screen.childCount(), 77);
}

// The game windows come from the installed GameWindows: without them the screen still builds every
// row, its own windows as before and the game windows' rows as hidden placeholders with no typed
// window; installed again, the next build has them.
TEST_F(MainWindowTest, WithoutTheGameWindowsInstalledTheirRowsStayPlaceholders) {
    screen.teardown();
    uninstallGameWindows();
    screen.create();
    EXPECT_EQ(screen.childCount(), 77);
    for (InGameWindow w : {InGameWindow::ITEM, InGameWindow::SKILL, InGameWindow::PARTY, InGameWindow::TRADE,
                           InGameWindow::DESCRIPTOR}) {
        SCOPED_TRACE(static_cast<int>(w));
        EXPECT_TRUE(screen.isPlaceholder(w));
        ASSERT_NE(screen.window(w), nullptr);
        EXPECT_FALSE(screen.window(w)->isVisible());
    }
    EXPECT_EQ(screen.itemPanel(), nullptr);
    EXPECT_EQ(screen.partyPanel(), nullptr);
    EXPECT_FALSE(screen.isPlaceholder(InGameWindow::LINK));
    EXPECT_NE(screen.linkPanel(), nullptr);

    screen.teardown();
    installGameWindows();
    screen.create();
    EXPECT_FALSE(screen.isPlaceholder(InGameWindow::ITEM));
    ASSERT_NE(screen.itemPanel(), nullptr);
    EXPECT_EQ(screen.window(InGameWindow::ITEM), static_cast<Vantrel::GUComponent*>(screen.itemPanel()));
}

TEST_F(MainWindowTest, EnterOpensTheChatLineOnlyAfterTheGuard) {
    screen.setEnterGuardTime(clock.now - 499);
    EXPECT_FALSE(key(Vantrel::EVENT_KEY_UP, Vantrel::KEY_ENTER));
    EXPECT_FALSE(Vantrel::ImeInput::instance().isEnabled());
    clock.now += 1;
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, Vantrel::KEY_ENTER));
    ASSERT_TRUE(Vantrel::ImeInput::instance().isEnabled());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), screen.chatPanel()->inputBox());

    // While typing, key-downs reach no window; a second Enter sends the line.
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, 'a'));
    screen.chatPanel()->inputBox()->setText("hi");
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, Vantrel::KEY_ENTER));
    EXPECT_EQ(held.take(), (std::vector<std::string>{"balloon chat [me : hi] 105001", "chat 0 [] [hi]"}));
    EXPECT_FALSE(Vantrel::ImeInput::instance().isEnabled());
}

// Esc puts an open chat line away: the text entry is released, the typed text is dropped and sent
// nowhere, no window behind the line closes on that key, and Enter opens an empty line again.
TEST_F(MainWindowTest, EscClosesTheOpenChatLineOnly) {
    Vantrel::GUComponent* inventory = screen.window(InGameWindow::ITEM);
    ASSERT_NE(inventory, nullptr);
    inventory->setVisible(true);
    ASSERT_TRUE(key(Vantrel::EVENT_KEY_UP, Vantrel::KEY_ENTER));
    ASSERT_EQ(Vantrel::ImeInput::instance().getTextbox(), screen.chatPanel()->inputBox());
    screen.chatPanel()->inputBox()->setText("hel");
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, 27));
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, 27));
    EXPECT_FALSE(Vantrel::ImeInput::instance().isEnabled());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), nullptr);
    EXPECT_TRUE(inventory->isVisible());
    EXPECT_EQ(screen.chatPanel()->inputBox()->getText(), "");
    EXPECT_TRUE(held.take().empty());

    clock.now += 1000;
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, Vantrel::KEY_ENTER));
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), screen.chatPanel()->inputBox());
    EXPECT_EQ(screen.chatPanel()->inputBox()->getText(), "");
}

TEST_F(MainWindowTest, EnterWithTheExitWindowLeavesTheWorldOnce) {
    screen.exitPanel()->setVisible(true);
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, Vantrel::KEY_ENTER));
    EXPECT_EQ(services.take(), (std::vector<std::string>{"send leave world", "queue 14000 10001"}));
    EXPECT_TRUE(screen.exitPanel()->isVisible());
    EXPECT_FALSE(Vantrel::ImeInput::instance().isEnabled());
}

TEST_F(MainWindowTest, APendingRequestIsFreedAfterMoreThanFifteenSeconds) {
    MessageNotifier& notifier = MessageNotifier::instance();
    ASSERT_FALSE(notifier.tryBeginRequestAt(clock.now));
    clock.now += 15000;
    mouse(Vantrel::EVENT_MOUSE_MOVE, 5, 300);
    EXPECT_TRUE(notifier.isPending());
    clock.now += 1;
    mouse(Vantrel::EVENT_MOUSE_MOVE, 6, 300);
    EXPECT_FALSE(notifier.isPending());
    // A player who touches nothing: the frames free it all the same.
    MainHandler handler;
    screen.setMainHandler(&handler);
    ASSERT_FALSE(notifier.tryBeginRequestAt(clock.now));
    clock.now += 15000;
    MainWindow::onFrame(&screen);
    EXPECT_TRUE(notifier.isPending());
    clock.now += 1;
    MainWindow::onFrame(&screen);
    EXPECT_FALSE(notifier.isPending());
    screen.setMainHandler(nullptr);
}

TEST_F(MainWindowTest, DraggedWindowsStayOnTheScreenAndTheChatLogTakesItsLine) {
    ChatOutputPanel* log = screen.chatOutputPanel();
    held.leftDown = true;
    struct Case {
        int mouseX, mouseY, x, y;
    } cases[] = {
        {-50, -50, 0, 0},                     // top left
        {2000, -50, 1024 - 386, 0},           // top right
        {-50, 2000, 0, 768 - 160},            // bottom left
        {2000, 2000, 1024 - 386, 768 - 160},  // bottom right
        {300, 200, 290, 195},                 // in the middle: mouse less the offsets
    };
    for (const Case& c : cases) {
        screen.startDrag(log, 10, 5);
        mouse(Vantrel::EVENT_MOUSE_MOVE, c.mouseX, c.mouseY);
        EXPECT_EQ(log->getPosition().x, c.x) << c.mouseX << "," << c.mouseY;
        EXPECT_EQ(log->getPosition().y, c.y) << c.mouseX << "," << c.mouseY;
        EXPECT_EQ(screen.chatPanel()->getPosition().x, c.x + 126);
        EXPECT_EQ(screen.chatPanel()->getPosition().y, c.y + 119);
        EXPECT_EQ(screen.secretMemPanel()->getPosition().y, c.y + 119 - 72);
    }
    mouse(Vantrel::EVENT_MOUSE_UP, 300, 200);
    EXPECT_EQ(screen.dragWindow(), nullptr);
    mouse(Vantrel::EVENT_MOUSE_MOVE, 600, 400);
    EXPECT_EQ(log->getPosition().x, 290);
}

TEST_F(MainWindowTest, HintsShowOverTheMenuBarAndHideWhenTheMouseLeaves) {
    const std::vector<uint8_t> bytes = hintBytes();
    // Without a table nothing shows.
    screen.loadControlHintsFrom(nullptr, 0);
    EXPECT_EQ(screen.controlHintCount(), 0u);
    screen.loadControlHintsFrom(bytes.data(), bytes.size());
    ASSERT_EQ(screen.controlHintCount(), 2u);
    Vantrel::MouseState::instance().move(500, 720);
    screen.showControlHint(2, 2);
    EXPECT_TRUE(screen.hintBackground()->isVisible());
    EXPECT_EQ(screen.hintLabel1()->getText(), "menu");
    EXPECT_EQ(screen.hintBackground()->getSize().x, 24);
    EXPECT_EQ(screen.hintBackground()->getSize().y, 15);
    EXPECT_EQ(screen.hintBackground()->getPosition().y, 700);
    // The mouse moves off the menu bar onto the world: kind 255 finds no record and hides the box.
    mouse(Vantrel::EVENT_MOUSE_MOVE, 500, 300);
    EXPECT_FALSE(screen.hintBackground()->isVisible());
    EXPECT_FALSE(screen.hintLabel1()->isVisible());
}

TEST_F(MainWindowTest, AClickOnTheWorldWhileHoldingABagItemDropsIt) {
    struct Case {
        const char* name;
        bool holding, pending, storageOpen;
        int source;
        bool fromBag;
        std::vector<std::string> calls;
        bool consumed;
    } cases[] = {
        {"bag item", true, false, false, 1, false, {"drop 1"}, true},
        {"bag item while the inventory waits", true, true, false, 1, false, {"return held item"}, true},
        {"storage open", true, false, true, 1, false, {}, false},
        {"source 0", true, false, false, 0, false, {}, true},
        {"other source from the bag", true, false, false, 3, true, {"drop 2"}, false},
        {"nothing held", false, false, false, 1, false, {}, false},
    };
    for (const Case& c : cases) {
        held.holding = c.holding;
        held.pending = c.pending;
        held.source = c.source;
        held.fromBag = c.fromBag;
        screen.window(InGameWindow::KEEP)->setVisible(c.storageOpen);
        EXPECT_EQ(mouse(Vantrel::EVENT_MOUSE_CLICK, 500, 300), c.consumed) << c.name;
        EXPECT_EQ(held.take(), c.calls) << c.name;
    }
}

// Only the windows shown take the world's clicks, each over its whole rectangle: the chat log's from
// y 548, whose top rows stay empty in the seven-line size it starts in, but not the middle of the
// screen nor just above the log.
TEST_F(MainWindowTest, ClicksReachTheWorldOutsideTheShownWindowsRectangles) {
    struct Case {
        const char* where;
        int x, y;
        bool taken;
    } const cases[] = {
        {"the middle", 512, 384, false},
        {"just above the chat log", 512, 547, false},
        {"the chat log's empty top rows", 512, 560, true},
        {"the chat log's lines", 512, 620, true},
        {"the menu bar", 512, 740, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mouse(Vantrel::EVENT_MOUSE_DOWN, c.x, c.y), c.taken) << c.where;
        EXPECT_EQ(mouse(Vantrel::EVENT_MOUSE_CLICK, c.x, c.y), c.taken) << c.where;
    }
}

TEST_F(MainWindowTest, ARightClickLetsGoOfAPickedIconOnly) {
    mouse(Vantrel::EVENT_MOUSE_CLICK, 500, 300, 2);
    EXPECT_TRUE(held.take().empty());
    screen.showPickedIcon(nullptr, 10, 20);
    ASSERT_TRUE(screen.pickedIcon()->isVisible());
    mouse(Vantrel::EVENT_MOUSE_CLICK, 500, 300, 2);
    EXPECT_EQ(held.take(), std::vector<std::string>{"clear picked skill"});
    EXPECT_FALSE(screen.pickedIcon()->isVisible());
}

// The set-up asks each game window for its refresh once, in the set-up's order.
TEST_F(MainWindowTest, SetupRefreshesTheGameWindowsOnceEachInOrder) {
    screen.setup();
    const std::vector<InGameRefresh> want = {
        InGameRefresh::SKILL_TREES,    InGameRefresh::EQUIPMENT,   InGameRefresh::BAG,
        InGameRefresh::TRIAL_BAG_GRID, InGameRefresh::QUICK_SLOTS, InGameRefresh::QUESTS,
        InGameRefresh::HELD_ITEM,      InGameRefresh::STORAGE,     InGameRefresh::ACTIVE_SKILL_ICON,
        InGameRefresh::BUFF_ICONS,     InGameRefresh::STATUS,      InGameRefresh::COMMUNITY_OPTIONS,
        InGameRefresh::FRIEND_LISTS};
    EXPECT_EQ(want, held.refreshes);
}

// Every mouse event hides the tooltips of the windows the mouse is not over; a move also hides the
// storage window's and the two buff panels'. Keys hide nothing.
TEST_F(MainWindowTest, TooltipsGoWhereTheMouseIsNot) {
    using W = InGameWindow;
    const std::set<W> anyEvent = {W::ITEM,  W::TRADE,      W::LINK, W::PC_TRADE,    W::PRODUCE,
                                  W::SKILL, W::OTHER_INFO, W::GAGE, W::DEFAULT_MENU};
    const std::set<W> moveToo = {W::KEEP, W::ACTOR_STATE, W::ACTOR_STATE_PASSIVE};
    struct Case {
        const char* where;
        uint8_t type;
        int x, y;
        std::optional<W> under;  // the window the mouse is over, whose tooltip stays
    };
    const Case cases[] = {
        {"menu bar, move", Vantrel::EVENT_MOUSE_MOVE, 300, 740, W::DEFAULT_MENU},
        {"gauges, move", Vantrel::EVENT_MOUSE_MOVE, 100, 40, W::GAGE},
        {"buff panel, move", Vantrel::EVENT_MOUSE_MOVE, 200, 150, W::ACTOR_STATE},
        {"open world, move", Vantrel::EVENT_MOUSE_MOVE, 600, 300, std::nullopt},
        {"menu bar, button down", Vantrel::EVENT_MOUSE_DOWN, 300, 740, W::DEFAULT_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        held.tooltipsHidden.clear();
        mouse(c.type, c.x, c.y);
        std::set<W> want = anyEvent;
        if (c.type == Vantrel::EVENT_MOUSE_MOVE) want.insert(moveToo.begin(), moveToo.end());
        if (c.under) want.erase(*c.under);
        EXPECT_EQ(want, held.tooltipsHidden);
    }
    held.tooltipsHidden.clear();
    key(Vantrel::EVENT_KEY_DOWN, 'a');
    EXPECT_TRUE(held.tooltipsHidden.empty());
}

// Each frame picks the lamps around a point 20 before, 7 beside and 7 above the game camera; the
// camera stands in world coordinates already, so nothing more is added. Without a camera nothing is
// chosen.
TEST_F(MainWindowTest, FramesChooseTheLampsAroundThePointBeforeTheCamera) {
    MainHandler handler;
    screen.setMainHandler(&handler);
    LightMapManager& lights = LightMapManager::instance();
    struct Case {
        Vantrel::Vec3 camera;
        Vantrel::Quaternion turn;
        Vantrel::Vec3 point;
    };
    const Case cases[] = {
        {{1000.0f, 50.0f, 2000.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {993.0f, 57.0f, 2020.0f}},
        // Half a turn about the vertical: before and beside change sides.
        {{1000.0f, 50.0f, 2000.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {1007.0f, 57.0f, 1980.0f}},
    };
    for (const Case& c : cases) {
        PlacedCamera camera(c.camera, c.turn);
        setCurrentCameraManipulator(&camera);
        MainWindow::onFrame(&screen);
        const Vantrel::Vec3& at = lights.characterLight()->getPosition();
        EXPECT_NEAR(c.point.x, at.x, 1e-3f);
        EXPECT_NEAR(c.point.y, at.y, 1e-3f);
        EXPECT_NEAR(c.point.z, at.z, 1e-3f);
        setCurrentCameraManipulator(nullptr);
    }
    const Vantrel::Vec3 before = lights.characterLight()->getPosition();
    MainWindow::onFrame(&screen);
    EXPECT_EQ(before.x, lights.characterLight()->getPosition().x);
    EXPECT_EQ(before.z, lights.characterLight()->getPosition().z);
    screen.setMainHandler(nullptr);
}

}  // namespace

// The main game's camera sees every event the screen gets before the windows do: a right-button drag
// turns it and the wheel zooms it, and neither is taken from the windows or the world.
TEST_F(MainWindowTest, RightDragsAndTheWheelReachTheMainGamesCamera) {
    Vantrel::GView view;
    MainHandler handler;
    handler.setupScene(&view);
    screen.setMainHandler(&handler);
    ThirdCameraManipulator* camera = handler.manipulator(MainHandler::MODE_THIRD);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera, currentCameraManipulator());
    ThirdCameraManipulator::resetClocks();

    // Pressed at x 500 and held 100 pixels to the right: the yaw speed drops by 100 x 0.0001 and
    // decays twice by 0.8 before it turns the camera.
    Vantrel::MouseState::instance().button(2, true, 500, 300);
    EXPECT_FALSE(mouse(Vantrel::EVENT_MOUSE_DOWN, 500, 300, 2));
    EXPECT_FALSE(mouse(Vantrel::EVENT_MOUSE_MOVE, 600, 300, 2));
    EXPECT_TRUE(camera->dragging());
    EXPECT_EQ(camera->dragOffset(), 100);
    camera->update();
    EXPECT_NEAR(camera->yaw(), -0.0064f, 1e-6f);
    Vantrel::MouseState::instance().button(2, false, 600, 300);
    mouse(Vantrel::EVENT_MOUSE_UP, 600, 300, 2);
    EXPECT_FALSE(camera->dragging());
    EXPECT_EQ(camera->dragOffset(), 0);

    // One notch towards the player: the full zoom speed 4, decayed to 2.56, moves the camera in from
    // 40 to 37.44.
    Event wheel(clock.now, Vantrel::EVENT_MOUSE_WHEEL, 120 << 16, 0, 0, 0);
    EXPECT_FALSE(screen.handleEvent(&wheel));
    EXPECT_FLOAT_EQ(camera->zoomSpeed(), 4.0f);
    camera->update();
    EXPECT_NEAR(camera->offset().z, -37.44f, 1e-4f);

    // The first-person camera, made current, takes the events from then on.
    handler.cycleCamera();
    ThirdCameraManipulator* first = handler.manipulator(MainHandler::MODE_FIRST);
    ASSERT_EQ(first, currentCameraManipulator());
    EXPECT_FALSE(screen.handleEvent(&wheel));
    EXPECT_FLOAT_EQ(first->zoomSpeed(), 4.0f);
    screen.setMainHandler(nullptr);
    Vantrel::MouseState::instance().clear();
}
