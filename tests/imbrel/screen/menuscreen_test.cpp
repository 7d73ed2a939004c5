// The menu bar inside the built in-game screen with the program's own links (no recorders): what each
// hot key and button leaves visible, the game windows' placeholders (not installed here) that stay closed,
// Esc still reaching the system menu afterwards, the help window staying open once opened, and the level-up's
// and the job icon's help topics reaching the help window.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "imbrel/character/menulinks.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/actorstatepanel.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mopgagepanel.h"
#include "imbrel/screen/worldentrylink.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/statuspanel.h"
#include "systemfixture.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;
using W = InGameWindow;

namespace {

constexpr int MENU_SCREEN_W = 1024;
constexpr int KEY_ESC = 27;

class MenuScreenTest : public systemtest::SystemWindowTest {
protected:
    void SetUp() override {
        SystemWindowTest::SetUp();
        // The program's links: what the running client reaches.
        InGameLinks::install(nullptr);
        HudServices::install(nullptr);
        std::string text = "[record]\nid = 1\ntitle = \"도움말\"\n";
        text += "[record]\nid = 10\nparent = 1\nlisted = 1\ntitle = \"topic ten\"\n";
        text += "[record]\nid = 20\nparent = 1\ntitle = \"level five\"\nline.0.text = \"grown\"\n";
        text += "[record]\nid = 30\nparent = 1\ntitle = \"직업얻기\"\nline.0.text = \"jobs\"\n";
        serveTable("help", text, "menu-screen-helps");
        ASSERT_TRUE(loadHelpTable("menu-screen-helps"));
        PlayerData::instance().reset();
        built.create();
    }
    void TearDown() override {
        built.teardown();
        Vantrel::KeyboardState::instance().clear();
        Vantrel::MouseState::instance().clear();
        MessageNotifier::instance().reset();
        SystemWindowTest::TearDown();
    }

    bool key(uint8_t type, int code) {
        Event e(clock.now, type, code, code, 0);
        return built.handleEvent(&e);
    }
    // A key pressed and let go.
    void stroke(int code) {
        key(Vantrel::EVENT_KEY_DOWN, code);
        key(Vantrel::EVENT_KEY_UP, code);
    }
    // A left click on a menu button: down, up (the bar acts on it) and the click.
    void press(int id) {
        const Vantrel::GUComponent* button = built.defaultMenu()->findChild(id);
        ASSERT_NE(button, nullptr) << id;
        const Vantrel::GUPoint at = button->getAbsolutePosition();
        Vantrel::MouseState::instance().move(at.x + 2, at.y + 2);
        for (uint8_t type :
             {Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP, Vantrel::EVENT_MOUSE_CLICK}) {
            Event e(clock.now, type, at.x + 2, at.y + 2, 1, 0);
            built.handleEvent(&e);
        }
    }
    // The frames that finish every slide: the side windows move only while drawn.
    void settle() {
        auto* help = built.helpPanel();
        auto* emotes = built.emoticonPanel();
        auto* inventory = built.itemPanel();
        auto* status = built.statusPanel();
        auto* skills = built.skillPanel();
        auto* journal = static_cast<SideWindow*>(built.window(InGameWindow::QUEST));
        auto* party = built.partyPanel();
        auto* stall = built.window(W::STALL_KEEPER);
        for (int frame = 0; frame < 200; ++frame) {
            // The stall window slides as it is drawn, its models following.
            const int stallBefore = stall->getPosition().x;
            const bool stallWasShown = stall->isVisible();
            if (stallWasShown) stall->draw();
            const std::pair<int, bool> before[] = {{journal->getPosition().x, journal->isVisible()},
                                                   {help->getPosition().x, help->isVisible()},
                                                   {emotes->getPosition().x, emotes->isVisible()},
                                                   {inventory->getPosition().x, inventory->isVisible()},
                                                   {status->getPosition().x, status->isVisible()},
                                                   {skills->getPosition().y, skills->isVisible()},
                                                   {party->getPosition().x, party->isVisible()}};
            if (journal->isVisible()) journal->slideStep();
            if (help->isVisible()) help->slideStep();
            if (emotes->isVisible()) emotes->slideStep();
            if (inventory->isVisible()) inventory->slideStep();
            if (status->isVisible()) status->slideStep();
            if (skills->isVisible()) skills->slideStep();
            if (party->isVisible()) party->slideStep();
            const std::pair<int, bool> after[] = {{journal->getPosition().x, journal->isVisible()},
                                                  {help->getPosition().x, help->isVisible()},
                                                  {emotes->getPosition().x, emotes->isVisible()},
                                                  {inventory->getPosition().x, inventory->isVisible()},
                                                  {status->getPosition().x, status->isVisible()},
                                                  {skills->getPosition().y, skills->isVisible()},
                                                  {party->getPosition().x, party->isVisible()}};
            if (std::equal(std::begin(before), std::end(before), std::begin(after)) &&
                stall->getPosition().x == stallBefore && stall->isVisible() == stallWasShown)
                return;
        }
        ADD_FAILURE() << "the slides never came to rest";
    }
    std::vector<bool> shown() const {
        std::vector<bool> v;
        for (const InGameWindowRow& row : IN_GAME_WINDOWS) v.push_back(built.window(row.window)->isVisible());
        return v;
    }

    MainWindow& built = MainWindow::instance();
};

// One input of the bar: a key stroke or a button; the windows whose visibility it changes; the Esc
// strokes after it until the system menu shows (with two, the first closes what the input opened).
struct MenuCase {
    const char* name;
    bool button;
    int code;
    std::vector<std::pair<InGameWindow, bool>> changes;
    int escapes;
};

TEST_F(MenuScreenTest, EveryHotKeyAndButtonOpensOnlyBuiltWindowsAndEscStillReachesTheSystemMenu) {
    const MenuCase cases[] = {
        // The stall opens the inventory, the stall window and its title question (the first Esc
        // cancels the question and the stall).
        {"C", false, 'C', {{W::STATUS, true}}, 2},
        {"I", false, 'I', {{W::ITEM, true}}, 2},
        {"L", false, 'L', {{W::ITEM, true}, {W::STALL_KEEPER, true}, {W::STALL_NAME_CONFIRM, true}}, 3},
        {"P", false, 'P', {{W::PARTY, true}}, 2},
        {"Q", false, 'q', {{W::QUEST, true}}, 2},
        {"S", false, 's', {{W::SKILL, true}}, 2},
        {"F", false, 'F', {{W::FRIEND, true}}, 2},
        {"Space", false, 32, {}, 1},
        {"K", false, 'K', {{W::EMOTICON, true}}, 2},
        {"M", false, 'm', {{W::MAP, false}}, 1},
        {"O", false, 'O', {{W::OPTION, true}}, 2},
        {"H", false, 'H', {{W::HELP, true}}, 2},
        {"h", false, 'h', {{W::HELP, true}}, 2},
        {"F1", false, Vantrel::KEY_F1, {{W::HELP, true}}, 2},
        {"status", true, DefaultMenu::ID_STATUS, {{W::STATUS, true}}, 2},
        {"party", true, DefaultMenu::ID_PARTY, {{W::PARTY, true}}, 2},
        {"skill", true, DefaultMenu::ID_SKILL, {{W::SKILL, true}}, 2},
        {"quest", true, DefaultMenu::ID_QUEST, {{W::QUEST, true}}, 2},
        {"inventory", true, DefaultMenu::ID_INVENTORY, {{W::ITEM, true}}, 2},
        {"notice", true, DefaultMenu::ID_NOTICE, {}, 1},
        {"stall",
         true,
         DefaultMenu::ID_STALL,
         {{W::ITEM, true}, {W::STALL_KEEPER, true}, {W::STALL_NAME_CONFIRM, true}},
         3},
        {"friend", true, DefaultMenu::ID_FRIEND, {{W::FRIEND, true}}, 2},
        {"minimap", true, DefaultMenu::ID_MINIMAP, {{W::MAP, false}}, 1},
        {"options", true, DefaultMenu::ID_OPTIONS, {{W::OPTION, true}}, 2},
        {"help", true, DefaultMenu::ID_HELP, {{W::HELP, true}}, 2},
        {"emotes", true, DefaultMenu::ID_EMOTES, {{W::EMOTICON, true}}, 2},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<bool> before = shown();
        if (c.button)
            press(c.code);
        else
            stroke(c.code);
        settle();
        const std::vector<bool> after = shown();
        std::vector<std::pair<InGameWindow, bool>> changes;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) changes.emplace_back(IN_GAME_WINDOWS[i].window, after[i]);
        EXPECT_EQ(changes, c.changes);
        // What opened is on the screen, not shown somewhere off it.
        for (const auto& [w, visible] : changes)
            if (visible) {
                const Vantrel::GUComponent* opened = built.window(w);
                EXPECT_LT(opened->getPosition().x, MENU_SCREEN_W);
                EXPECT_GT(opened->getPosition().x + opened->getSize().x, 0);
                EXPECT_GE(opened->getPosition().y, 0);
            }

        for (int i = 1; i <= c.escapes; ++i) {
            stroke(KEY_ESC);
            settle();
            EXPECT_EQ(built.window(W::OPTION)->isVisible(), i == c.escapes) << "after Esc " << i;
        }

        built.teardown();
        built.create();
    }
}

// H, F1 and the help button open the help window at the right edge; the key's own key-up and the
// slide do not close it again, and only a stroke after the slide in does.
TEST_F(MenuScreenTest, TheHelpWindowStaysOpenUntilClosedAgain) {
    HelpPanel* help = built.helpPanel();
    for (int code : {static_cast<int>('H'), static_cast<int>(Vantrel::KEY_F1)}) {
        SCOPED_TRACE(code);
        stroke(code);
        EXPECT_TRUE(help->isVisible());
        settle();
        ASSERT_TRUE(help->isVisible());
        EXPECT_TRUE(help->slidIn());
        EXPECT_EQ(help->getPosition().x, MENU_SCREEN_W - 318);
        EXPECT_EQ(help->titleLabel()->getText(), systemtest::cp949("도움말"));
        stroke(code);
        settle();
        EXPECT_FALSE(help->isVisible());
    }
    press(DefaultMenu::ID_HELP);
    settle();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->getPosition().x, MENU_SCREEN_W - 318);
    press(DefaultMenu::ID_HELP);  // the modal window takes the click: the bar's button is under it
    settle();
    EXPECT_TRUE(help->isVisible());
    // Shift+F1 is a chat shortcut, not the help key.
    stroke(KEY_ESC);
    settle();
    ASSERT_FALSE(help->isVisible());
    Vantrel::KeyboardState::instance().postKey(Vantrel::KEY_SHIFT, -1, true);
    stroke(Vantrel::KEY_F1);
    settle();
    EXPECT_FALSE(help->isVisible());
}

// A dialog's background keeps every press, release and click on it: counted as nobody's, they went on
// to the world and walked the player behind the dialog (three walk requests a click on a quest's
// refusal). Beside the dialog, away from the bar, the world still gets them.
TEST_F(MenuScreenTest, AModalDialogsBackgroundKeepsItsClicksFromTheWorld) {
    auto* friends = static_cast<Vantrel::GUPanel*>(built.window(W::FRIEND));
    ASSERT_TRUE(friends->isModal());
    friends->setVisible(true);
    const Vantrel::GUPoint at = friends->getAbsolutePosition();
    // A corner of its picture, where none of its controls lies.
    const int x = at.x + 3, y = at.y + 3;
    for (uint8_t type : {Vantrel::EVENT_MOUSE_MOVE, Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP,
                         Vantrel::EVENT_MOUSE_CLICK}) {
        Event e(clock.now, type, x, y, 1, 0);
        EXPECT_TRUE(built.handleEvent(&e)) << "event " << static_cast<int>(type) << " went on to the world";
        EXPECT_EQ(friends->getActiveId(), -1) << "the point lies on a control";
    }
    EXPECT_TRUE(friends->isVisible());
    // Left of the dialog, above the bar.
    ASSERT_GT(at.x, 20);
    Event beside(clock.now, Vantrel::EVENT_MOUSE_DOWN, at.x - 10, y, 1, 0);
    EXPECT_FALSE(built.handleEvent(&beside));
}

// A modal window holds the world, not the bar: beside the friend list or the help window the bar's
// buttons are pressed (the click goes no further, to the world, as a walk). Where the help window's
// picture lies over the bar it keeps the click. A dead player's revival icon is not left under the
// help window: the help slides away as the icon comes.
TEST_F(MenuScreenTest, TheBarTakesItsClicksBesideAModalWindowAndTheRevivalIconIsNotCovered) {
    const auto clickAt = [&](int x, int y) {
        Vantrel::MouseState::instance().move(x, y);
        bool taken = false;
        for (uint8_t type :
             {Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP, Vantrel::EVENT_MOUSE_CLICK}) {
            Event e(clock.now, type, x, y, 1, 0);
            const bool took = built.handleEvent(&e);
            if (type == Vantrel::EVENT_MOUSE_UP) taken = took;
        }
        return taken;
    };
    // Below the help window's lower edge (y 732 on a 768 screen), inside the button.
    const auto below = [&](int id) {
        const Vantrel::GUPoint at = built.defaultMenu()->findChild(id)->getAbsolutePosition();
        return std::pair{at.x + 2, at.y + 20};
    };
    Vantrel::GUComponent* minimap = built.window(W::MAP);
    Vantrel::GUComponent* friends = built.window(W::FRIEND);
    ASSERT_TRUE(static_cast<Vantrel::GUPanel*>(friends)->isModal());
    ASSERT_TRUE(minimap->isVisible());
    friends->setVisible(true);
    const auto [mx, my] = below(DefaultMenu::ID_MINIMAP);
    EXPECT_TRUE(clickAt(mx, my)) << "the click went on to the world";
    EXPECT_FALSE(minimap->isVisible());
    EXPECT_TRUE(friends->isVisible());
    friends->setVisible(false);
    // The upgrade's animation alone keeps every event while it runs.
    Vantrel::GUComponent* upgrade = built.window(W::UPGRADE_PROCESS);
    upgrade->setVisible(true);
    EXPECT_FALSE(clickAt(mx, my));
    EXPECT_FALSE(minimap->isVisible());
    upgrade->setVisible(false);

    HelpPanel* help = built.helpPanel();
    stroke('H');
    settle();
    ASSERT_TRUE(help->isVisible());
    const auto [ox, oy] = below(DefaultMenu::ID_OPTIONS);
    EXPECT_TRUE(clickAt(ox, oy));
    EXPECT_TRUE(built.window(W::OPTION)->isVisible());
    EXPECT_TRUE(help->isVisible());
    // The help button's part under the help window is the window's; its part below is the bar's.
    press(DefaultMenu::ID_HELP);
    settle();
    EXPECT_TRUE(help->isVisible());
    const auto [hx, hy] = below(DefaultMenu::ID_HELP);
    EXPECT_TRUE(clickAt(hx, hy));
    settle();
    EXPECT_FALSE(help->isVisible());

    // Death with the help window open: it slides away, and the revival icon opens the question.
    stroke('H');
    settle();
    ASSERT_TRUE(help->isVisible());
    built.defaultMenu()->addStateIcon(DefaultMenu::STATE_REVIVAL);
    settle();
    EXPECT_FALSE(help->isVisible());
    press(DefaultMenu::ID_STATE0 + 2);
    EXPECT_TRUE(built.window(W::SURVIVE)->isVisible());
    built.window(W::SURVIVE)->setVisible(false);
    built.defaultMenu()->removeStateIcon(DefaultMenu::STATE_REVIVAL);

    // Death with the bag open: it stands over the icon too and goes; the minimap and the options,
    // away from that corner, stay open.
    stroke('I');
    const auto [mapX, mapY] = below(DefaultMenu::ID_MINIMAP);
    EXPECT_TRUE(clickAt(mapX, mapY));
    Vantrel::GUComponent* options = built.window(W::OPTION);
    if (!options->isVisible()) {
        EXPECT_TRUE(clickAt(ox, oy));
    }
    settle();
    ASSERT_TRUE(built.itemPanel()->isVisible());
    ASSERT_TRUE(minimap->isVisible());
    ASSERT_TRUE(options->isVisible());
    built.defaultMenu()->addStateIcon(DefaultMenu::STATE_REVIVAL);
    settle();
    EXPECT_FALSE(built.itemPanel()->isVisible());
    EXPECT_TRUE(minimap->isVisible()) << "the death closed the minimap, which leaves the revival icon free";
    EXPECT_TRUE(options->isVisible()) << "the death closed the options, which leave the revival icon free";
    press(DefaultMenu::ID_STATE0 + 2);
    EXPECT_TRUE(built.window(W::SURVIVE)->isVisible());
}

// The level-up's topic goes through the program's social services, the job icon through the menu
// bar's: both open the help window at the right edge on the topic's page.
TEST_F(MenuScreenTest, TheLevelUpTopicAndTheJobIconOpenTheHelpWindowOnTheirPage) {
    HelpPanel* help = built.helpPanel();
    socialServices().openHelpTopic(*findHelp(20));
    settle();
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->getPosition().x, MENU_SCREEN_W - 318);
    EXPECT_TRUE(help->textPanel()->isVisible());
    EXPECT_EQ(help->titleLabel()->getText(), "level five");
    EXPECT_EQ(help->lineLabel(0)->getText(), "grown");
    stroke(KEY_ESC);
    settle();
    ASSERT_FALSE(help->isVisible());

    DefaultMenu* menu = built.defaultMenu();
    menu->addStateIcon(DefaultMenu::STATE_JOB);
    press(DefaultMenu::ID_STATE0);
    settle();
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->titleLabel()->getText(), systemtest::cp949("직업얻기"));
    EXPECT_EQ(help->lineLabel(0)->getText(), "jobs");
    EXPECT_FALSE(menu->hasStateIcon(DefaultMenu::STATE_JOB));
}

// The heads-up display is not a window Esc closes: with the system menu open, Esc's key-down hides
// the menu and its key-up, offered to every shown window, leaves the gauges and the rest in place.
TEST_F(MenuScreenTest, EscClosesTheSystemMenuAndLeavesTheHudAlone) {
    stroke('O');
    ASSERT_TRUE(built.window(W::OPTION)->isVisible());
    const std::vector<bool> before = shown();
    stroke(KEY_ESC);
    settle();
    std::vector<bool> expected = before;
    for (size_t i = 0; i < expected.size(); ++i)
        if (IN_GAME_WINDOWS[i].window == W::OPTION) expected[i] = false;
    EXPECT_EQ(shown(), expected);
    EXPECT_TRUE(built.window(W::GAGE)->isVisible());

    // Offered straight to each window shown from the start, the key-up hides none of them.
    for (const InGameWindowRow& row : IN_GAME_WINDOWS) {
        if (!row.shown) continue;
        SCOPED_TRACE(row.name);
        Vantrel::GUComponent* hud = built.window(row.window);
        Event up(clock.now, Vantrel::EVENT_KEY_UP, KEY_ESC, KEY_ESC, 0);
        hud->onEvent(&up);
        EXPECT_TRUE(hud->isVisible());
    }
}

}  // namespace

// The casting bar and the target gauge are made after the side windows and so hear a key first;
// neither is a window Esc closes. With either up, Esc closes the open inventory and leaves it shown,
// and a cast goes on filling to its full charge, which the use request sends.
TEST_F(MenuScreenTest, EscClosesTheOpenWindowPastTheCastingBarAndTheTargetGauge) {
    CastTimePanel* cast = built.castTimePanel();
    MopGagePanel* gauge = built.mopGagePanel();
    ASSERT_NE(cast, nullptr);
    ASSERT_NE(gauge, nullptr);
    const struct {
        const char* name;
        Vantrel::GUComponent* hud;
    } rows[] = {{"casting bar", cast}, {"target gauge", gauge}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        stroke('I');
        settle();
        ASSERT_TRUE(built.itemPanel()->isVisible());
        if (row.hud == cast)
            cast->start();
        else
            gauge->showNameOnly("wolf");
        stroke(KEY_ESC);
        settle();
        EXPECT_FALSE(built.itemPanel()->isVisible()) << "Esc closes the inventory";
        EXPECT_TRUE(row.hud->isVisible());
        if (row.hud == cast) {
            // Fifty drawn frames of 2 fill the bar.
            for (int frame = 0; frame < 50; ++frame) cast->draw();
            EXPECT_EQ(cast->progress(), 100);
            EXPECT_FLOAT_EQ(cast->fraction(), 1.0f);
            cast->stop();
        } else {
            gauge->setVisible(false);
        }
    }
}

// Revival, a map point and a warp empty the world around the player: the monster the target gauge
// showed is gone with it, and so is the gauge, though the pointer has not moved over the world since.
TEST_F(MenuScreenTest, TheEmptiedWorldTakesTheTargetGaugeWithIt) {
    MopGagePanel* gauge = built.mopGagePanel();
    ASSERT_NE(gauge, nullptr);
    gauge->showNameOnly("wolf");
    ASSERT_TRUE(gauge->isVisible());
    GameWorldEntryLink link;
    link.clearActors();
    EXPECT_FALSE(gauge->isVisible());
}

// A purge of the player's holds reaches the menu through the screen's wiring: the state icons are
// built anew from the player's record, without the states it ended.
TEST_F(MenuScreenTest, APurgesMenuRefreshRebuildsTheStateIcons) {
    ActorStatePanel* states = built.actorStatePanel();
    ASSERT_NE(states, nullptr);
    PlayerData& player = PlayerData::instance();
    player.info.setState(0, 47, 5, 0);
    player.info.setState(1, 45, 5, 0);
    MenuLink::current().refreshStateIcons();
    ASSERT_EQ(states->icons().size(), 2u);
    player.info.setState(0, 47, 0, 0);
    MenuLink::current().refreshStateButton();
    ASSERT_EQ(states->icons().size(), 1u);
    EXPECT_EQ(states->icons()[0].type, 45);
}
