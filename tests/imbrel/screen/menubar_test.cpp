// The menu bar: the guards of every hot key and button in their order, the windows each one opens and
// closes, Esc's window list, the chat shortcuts, the friend list, the state icons and their blink,
// the experience meter, the mode animation and the battle-mode switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "hudfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/screen/defaultmenu.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;
using W = InGameWindow;

namespace {

// Events go straight to the bar's onEvent rather than through a whole screen. What the bar does is
// read back from two records: hud.take() gives the window calls, services.take() the notices and
// sounds. Taking a record empties it, so each check sees only what came since the last take.
class MenuBarTest : public hudtest::HudTest {
protected:
    // The frames are registered before the menu is made, because it has read its peace frames by
    // the time createChildren returns. Attack frame 4 is left out on purpose: 18 peace frames
    // against 17 attack frames is what the animation test counts.
    void SetUp() override {
        HudTest::SetUp();
        for (int i = 1; i <= 18; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "data/ui/mode/peacemode-%02d.tga", i);
            addEntry(name);
            std::snprintf(name, sizeof name, "data/ui/mode/attackmode-%02d.tga", i);
            if (i != 4) addEntry(name);
        }
        menu = new DefaultMenu(GamePanel::uiAtlas(4));
        screen.addChild(menu, 2);
        menu->createChildren();
    }
    // Keys held with hold() live in a keyboard singleton that outlasts the fixture. Left there, a
    // held Shift would turn a later test's F1 from the help key into a chat shortcut.
    void TearDown() override {
        Vantrel::KeyboardState::instance().clear();
        HudTest::TearDown();
    }
    bool key(uint8_t type, int code) {
        Event e(0, type, code, code, 0);
        return menu->onEvent(&e);
    }
    // Only the release is sent, since that is what the bar acts on. The point lies two pixels
    // inside the button's corner. The id must belong to a child of the bar, as the result of
    // findChild is used unchecked.
    bool press(int id) {
        const Vantrel::GUPoint at = menu->findChild(id)->getAbsolutePosition();
        Event up(0, Vantrel::EVENT_MOUSE_UP, at.x + 2, at.y + 2, 1, 0);
        return menu->onEvent(&up);
    }
    // Sets the key's state only; no event reaches the bar. This is how a test holds Shift or Alt
    // down during the event it sends next.
    void hold(int code) { Vantrel::KeyboardState::instance().postKey(code, -1, true); }
    // Empties the whole services record and keeps the notices, so sounds recorded in the same
    // stretch are gone afterwards.
    std::vector<std::string> notices() {
        std::vector<std::string> n;
        for (const std::string& c : services.take())
            if (c.rfind("notice", 0) == 0) n.push_back(c);
        return n;
    }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    DefaultMenu* menu = nullptr;
};

// An input of the bar: a key down or up (letters in both cases) or a button.
struct MenuInput {
    // Labels failures, and also selects rows in KeysAndButtonsOfWindowsNotBuiltDoNothing: a row
    // renamed here must be renamed in that test's set too, or it is skipped there.
    const char* name;
    uint8_t type;  // 0: a button
    // Letters are given in upper case, and the guard test derives the lower case itself. For a
    // button this is its component id.
    int code;
    bool revival, held;  // whether the revival and held-item guards apply
    // Whether a trade-like window answers it with notice 405. Esc is the key that closes such a
    // window (on its key-up): its key-down goes by without the notice.
    bool tradeNotice = true;
};

// The F row is a key-up because the friend list answers the release of its key, while the other
// keys here act on the press. A new key or button of the bar needs a row with its guard flags to
// be covered by the two tests that walk this table.
const MenuInput MENU_INPUTS[] = {
    {"C", Vantrel::EVENT_KEY_DOWN, 'C', true, true},
    {"I", Vantrel::EVENT_KEY_DOWN, 'I', true, true},
    {"K", Vantrel::EVENT_KEY_DOWN, 'K', false, false},
    {"L", Vantrel::EVENT_KEY_DOWN, 'L', false, true},
    {"M", Vantrel::EVENT_KEY_DOWN, 'M', false, false},
    {"O", Vantrel::EVENT_KEY_DOWN, 'O', true, true},
    {"P", Vantrel::EVENT_KEY_DOWN, 'P', true, false},
    {"Q", Vantrel::EVENT_KEY_DOWN, 'Q', true, false},
    {"S", Vantrel::EVENT_KEY_DOWN, 'S', true, true},
    {"H", Vantrel::EVENT_KEY_DOWN, 'H', false, false},
    {"F1", Vantrel::EVENT_KEY_DOWN, 1015, false, false},
    {"Space", Vantrel::EVENT_KEY_DOWN, 32, false, false},
    {"Esc", Vantrel::EVENT_KEY_DOWN, 27, false, false, false},
    {"A", Vantrel::EVENT_KEY_DOWN, 'A', false, false},
    {"F up", Vantrel::EVENT_KEY_UP, 'F', true, true},
    {"status", 0, 4001, true, true},
    {"party", 0, 4002, true, false},
    {"skill", 0, 4003, true, true},
    {"quest", 0, 4004, true, false},
    {"inventory", 0, 4005, true, true},
    {"notice", 0, 4006, true, false},
    {"stall", 0, 4007, true, true},
    {"friend", 0, 4008, true, true},
    {"minimap", 0, 4009, true, false},
    {"options", 0, 4010, true, true},
    {"help", 0, 4011, true, false},
    {"emotes", 0, 4012, true, false},
};

TEST_F(MenuBarTest, GuardsOfEveryHotKeyAndButtonInTheirOrder) {
    enum Guard { TRADE, REVIVAL, HELD };
    // Each round sets up a single guard and runs the whole table under it, so an input is checked
    // both for the guards that stop it and for those that must let it through.
    for (Guard guard : {TRADE, REVIVAL, HELD}) {
        for (const MenuInput& in : MENU_INPUTS) {
            for (bool lower : {false, true}) {
                // Only letters have a second case to try. 'C' is 67 and 67 + 32 gives 99, 'c';
                // adding 32 to 1015 or to a button's id would name some other input.
                if (lower && !(in.code >= 'A' && in.code <= 'Z')) continue;
                // An input that was let through may have opened a window, and the hud remembers it
                // as shown. Without this the next input would meet that window.
                hud.shown.clear();
                // This one window stands for the trade-like windows: while it shows, the inputs
                // are refused with notice 405.
                hud.shown[W::KEEP] = guard == TRADE;
                // Revival and the held item hold together: the revival guard comes first.
                if (guard == REVIVAL) menu->addStateIcon(DefaultMenu::STATE_REVIVAL);
                hud.holding = guard == HELD;
                const int code = lower ? in.code + 32 : in.code;
                const bool taken = in.type == 0 ? press(code) : key(in.type, code);
                // The trade guard covers the whole table, Esc being sorted out in the first branch
                // below. The other two follow the row's flags: P is stopped by the revival guard
                // but not by the held item, and L the other way round.
                const bool applies =
                    guard == TRADE || (guard == REVIVAL && in.revival) || (guard == HELD && in.held);
                const std::string want = guard == TRADE     ? "notice 405"
                                         : guard == REVIVAL ? "notice 812"
                                                            : "notice 401";
                // Taken once into a variable, because a second call would find the record already
                // empty.
                const std::vector<std::string> got = notices();
                const std::string label =
                    std::string(in.name) + (lower ? " lower" : "") + " guard " + std::to_string(guard);
                // Esc has to go by untouched here: not taken, no notice, and no window opened or
                // closed on the key-down.
                if (guard == TRADE && !in.tradeNotice) {
                    EXPECT_FALSE(taken) << label;
                    EXPECT_EQ(got, std::vector<std::string>{}) << label;
                    EXPECT_TRUE(std::none_of(hud.calls.begin(), hud.calls.end(), [](const std::string& c) {
                        return c.rfind("open", 0) == 0 || c.rfind("close", 0) == 0;
                    })) << label;
                } else if (applies) {
                    // A refused input counts as not taken, gives exactly one notice and opens
                    // nothing. Comparing the whole list also catches a second guard speaking up
                    // after the first.
                    EXPECT_FALSE(taken) << label;
                    EXPECT_EQ(got, std::vector<std::string>{want}) << label;
                    EXPECT_TRUE(std::none_of(hud.calls.begin(), hud.calls.end(), [](const std::string& c) {
                        return c.rfind("open", 0) == 0;
                    })) << label;
                } else {
                    // Where the guard does not apply, only its own notice is ruled out. What the
                    // input then does to the windows is checked in the tests below.
                    EXPECT_TRUE(std::find(got.begin(), got.end(), want) == got.end()) << label;
                }
                // The icon is itself what switches the revival guard on, so it must go before the
                // next input. In rounds that never added it the call changes nothing.
                menu->removeStateIcon(DefaultMenu::STATE_REVIVAL);
                hud.take();
            }
        }
    }
}

// Windows still placeholders in the screen: their keys and buttons do nothing at all, not even the
// sound or a guard's notice, while the windows that exist still answer.
TEST_F(MenuBarTest, KeysAndButtonsOfWindowsNotBuiltDoNothing) {
    hud.unbuilt = {W::STATUS, W::ITEM, W::PARTY, W::QUEST, W::SKILL, W::FRIEND};
    // With an item held, C, I, L, S and F would normally answer with notice 401. Their silence
    // here shows that the bar looks for the window before it asks the guards.
    hud.holding = true;
    const std::set<std::string> theirs = {"C",     "I",         "L",      "P",     "Q",
                                          "S",     "F up",      "status", "party", "skill",
                                          "quest", "inventory", "stall",  "friend"};
    for (const MenuInput& in : MENU_INPUTS) {
        if (theirs.count(in.name) == 0) continue;
        hud.shown.clear();
        const bool taken = in.type == 0 ? press(in.code) : key(in.type, in.code);
        // A button pressed stays the bar's, so the click does not reach the world under it.
        EXPECT_EQ(taken, in.type == 0) << in.name;
        EXPECT_EQ(hud.take(), std::vector<std::string>{}) << in.name;
        EXPECT_EQ(services.take(), std::vector<std::string>{}) << in.name;
    }
    // The list of unbuilt windows still stands. The emotes and the help are not on it, so their
    // inputs must open them as usual.
    hud.holding = false;
    key(Vantrel::EVENT_KEY_DOWN, 'K');
    EXPECT_EQ(hud.take(), std::vector<std::string>{"open emoticonPanel_"});
    EXPECT_TRUE(press(DefaultMenu::ID_HELP));
    EXPECT_EQ(hud.take(), std::vector<std::string>{"open helpPanel_"});
}

// The calls are compared in order. Most inputs open their own window first and then put away the
// others that show, but F's key-up closes the others before it opens the friend list. The friend
// list, the emotes and the minimap are hidden, while the status, party, inventory, quest, skill
// and help windows are closed. F with the list already shown does nothing, unlike the friend
// button, which hides it.
TEST_F(MenuBarTest, WindowListsOfKeysAndButtons) {
    struct Case {
        const char* name;
        uint8_t type;
        int code;
        // The windows visible before the input; all others count as hidden.
        std::vector<W> shown;
        // Every call the hud must record, in this order. An empty list means the input leaves the
        // windows alone.
        std::vector<std::string> calls;
    } cases[] = {
        {"S opens the skill window and closes what shows",
         Vantrel::EVENT_KEY_DOWN,
         's',
         {W::STATUS, W::FRIEND, W::QUEST},
         {"open skillPanel_", "close statusPanel_", "hide friendPanel_", "close questPanel_"}},
        {"C closes a shown status window",
         Vantrel::EVENT_KEY_DOWN,
         'C',
         {W::STATUS, W::PARTY},
         {"close statusPanel_", "close partyPanel_"}},
        {"C opens and refreshes it",
         Vantrel::EVENT_KEY_DOWN,
         'c',
         {},
         {"open statusPanel_", "refresh status"}},
        {"I opens the inventory",
         Vantrel::EVENT_KEY_DOWN,
         'i',
         {W::EMOTICON},
         {"open itemPanel_", "hide emoticonPanel_"}},
        {"L opens the inventory for a stall",
         Vantrel::EVENT_KEY_DOWN,
         'L',
         {W::ITEM},
         {"open itemPanel_", "begin stall"}},
        {"M hides the minimap", Vantrel::EVENT_KEY_DOWN, 'm', {W::MAP}, {"hide mapPanel_"}},
        {"K opens the emotes",
         Vantrel::EVENT_KEY_DOWN,
         'K',
         {W::ITEM, W::FRIEND},
         {"open emoticonPanel_", "close itemPanel_", "hide friendPanel_"}},
        {"Q opens the quest journal",
         Vantrel::EVENT_KEY_DOWN,
         'Q',
         {W::PARTY},
         {"open questPanel_", "close partyPanel_"}},
        {"H toggles help", Vantrel::EVENT_KEY_DOWN, 'h', {W::HELP}, {"close helpPanel_"}},
        {"F1 toggles help", Vantrel::EVENT_KEY_DOWN, 1015, {}, {"open helpPanel_"}},
        {"F up opens the friend list",
         Vantrel::EVENT_KEY_UP,
         'f',
         {W::SKILL},
         {"close skillPanel_", "open friendPanel_", "friend list"}},
        {"F up with the list shown", Vantrel::EVENT_KEY_UP, 'F', {W::FRIEND}, {}},
        {"party button", 0, 4002, {W::FRIEND}, {"open partyPanel_", "hide friendPanel_"}},
        {"quest button", 0, 4004, {W::EMOTICON}, {"open questPanel_", "hide emoticonPanel_"}},
        {"inventory button closes it", 0, 4005, {W::ITEM}, {"close itemPanel_"}},
        {"help button", 0, 4011, {}, {"open helpPanel_"}},
        {"options button", 0, 4010, {}, {"open optionPanel_"}},
        {"friend button hides the list", 0, 4008, {W::FRIEND}, {"hide friendPanel_"}},
    };
    for (const Case& c : cases) {
        // Starts each case from its own windows alone, as the hud still holds what the case before
        // opened.
        hud.shown.clear();
        for (W w : c.shown) hud.shown[w] = true;
        if (c.type == 0)
            EXPECT_TRUE(press(c.code)) << c.name;
        else
            key(c.type, c.code);
        EXPECT_EQ(hud.take(), c.calls) << c.name;
        // Drops what the case left with the services, so the check of the notice button below sees
        // that button's answer alone.
        services.take();
    }
    // The notice button stands apart from the table because it answers through the services, with
    // a notice, and not through a window call.
    press(4006);
    EXPECT_EQ(services.take(), (std::vector<std::string>{"notice 1"}));
}

TEST_F(MenuBarTest, EscHandsTheKeyToTheFirstShownWindowOrTogglesTheOptions) {
    // Both windows show, and the friend list was marked first, yet the key goes to the skill
    // window: the bar's own list decides, not the order in which windows were shown.
    hud.shown[W::FRIEND] = true;
    hud.shown[W::SKILL] = true;
    // The window's answer becomes the bar's: it declines the key, so onEvent returns false and the
    // options stay closed.
    hud.keyAnswer = false;
    EXPECT_FALSE(key(Vantrel::EVENT_KEY_DOWN, 27));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"key to skillPanel_"}));
    // With no window shown the same key toggles the options. The second press finds them shown,
    // because the hud noted the opening, and hides them.
    hud.shown.clear();
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, 27));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"open optionPanel_"}));
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, 27));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"hide optionPanel_"}));
    // The services were not emptied earlier in this test, so two sounds in all means one for each
    // toggle and none for the key handed to the skill window.
    EXPECT_EQ(services.take(), (std::vector<std::string>{"sound 862020102", "sound 862020102"}));
}

// The shortcut's number is the key code less 1015: F1 gives 0, and 1023 gives 8. The key-up sends
// it. The last check also covers F1's key-down, which must leave no help window call in the
// record.
TEST_F(MenuBarTest, ShiftWithFunctionKeysSendsChatShortcuts) {
    hold(Vantrel::KEY_SHIFT);
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, 1015));
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, 1023));
    // With Shift, F1's key-down is not the help key.
    key(Vantrel::EVENT_KEY_DOWN, 1015);
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"shortcut 0", "shortcut 8"}));
}

TEST_F(MenuBarTest, FriendPanelBothWays) {
    // The held-item guard applies to a direct call as well as to the key and the button. The hud's
    // record is first read after the next toggle, so its exact list also proves that the refused
    // call touched no window.
    hud.holding = true;
    menu->toggleFriendPanel();
    EXPECT_EQ(services.take(), (std::vector<std::string>{"notice 401"}));
    hud.holding = false;
    hud.shown[W::STATUS] = true;
    menu->toggleFriendPanel();
    EXPECT_EQ(hud.take(),
              (std::vector<std::string>{"close statusPanel_", "open friendPanel_", "friend list"}));
    menu->toggleFriendPanel();
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"hide friendPanel_"}));
}

// Each kind has a place of its own (job, quest, revival from the left), so what the player learnt to
// click where the revival icon blinks never turns into another icon.
TEST_F(MenuBarTest, StateIconsKeepTheirPlacesAndBlink) {
    // Kind k belongs in slot k - 1, and a slot that reads 0 is empty. Adding a kind twice must
    // neither fill a second slot nor move it.
    menu->addStateIcon(2);
    menu->addStateIcon(2);
    EXPECT_EQ(menu->stateKind(0), 0);
    EXPECT_EQ(menu->stateKind(1), 2);
    EXPECT_EQ(menu->stateKind(2), 0);
    EXPECT_FALSE(menu->stateButton(0)->isVisible());
    menu->addStateIcon(3);
    EXPECT_EQ(menu->stateKind(2), 3);
    // The quest's news taken and given again while the player lies dead: the revival icon stays.
    menu->removeStateIcon(2);
    EXPECT_FALSE(menu->stateButton(1)->isVisible());
    EXPECT_EQ(menu->stateKind(2), 3);
    menu->addStateIcon(2);
    EXPECT_EQ(menu->stateKind(1), 2);
    EXPECT_EQ(menu->stateKind(2), 3);
    menu->addStateIcon(1);
    menu->removeStateIcon(1);
    menu->addStateIcon(1);
    EXPECT_TRUE(menu->hasStateIcon(3));
    // 0 marks an empty slot and is not a kind, so asking for it gives false. Removing 0 or 4, a
    // few lines on, must leave all three places as they are.
    EXPECT_FALSE(menu->hasStateIcon(0));
    menu->setStateIcon(false, 0, 2);  // a kind at another kind's place is not put there
    menu->removeStateIcon(0);
    menu->removeStateIcon(4);
    EXPECT_EQ(menu->stateKind(0), 1);
    EXPECT_EQ(menu->stateKind(1), 2);
    EXPECT_EQ(menu->stateKind(2), 3);
    // Where each kind's picture starts in the atlas, by slot. Texture position and source
    // rectangle are checked separately, since a button could hold the right position and still
    // draw from another rectangle.
    const int atlas[3][2] = {{0, 200}, {25, 200}, {175, 175}};
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(menu->stateButton(slot)->isVisible()) << slot;
        EXPECT_EQ(menu->stateButton(slot)->getTexturePos().x, atlas[slot][0]) << slot;
        // What is drawn is the kind's picture too, hovered or not.
        EXPECT_EQ(menu->stateButton(slot)->getSourceRect().left, atlas[slot][0]) << slot;
        EXPECT_EQ(menu->stateButton(slot)->getSourceRect().top, atlas[slot][1]) << slot;
    }
    menu->removeStateIcon(2);
    menu->addStateIcon(2);  // stamps the cycle's start

    menu->addStateIcon(2);  // stamps the cycle's start
    // Counted from the cycle's start the steps fall at 150, 300, 350, 599, 600 and 750. The icons
    // are blank at 150 and 300, drawn at 350, 599 and 600, and blank again at 750. All three slots
    // must change together, although only the quest icon was added again.
    const struct {
        uint32_t advance;
        bool shown;
    } steps[] = {{150, false}, {150, false}, {50, true}, {249, true}, {1, true}, {150, false}};
    Platform::GfxTexture* shownAtlas = GamePanel::uiAtlas(26);
    for (const auto& s : steps) {
        clock.advance(s.advance);
        // The blink reads the clock only when called, so each step moves the time first. A blank
        // icon is a button whose texture is null.
        menu->blinkStateIcons();
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(menu->stateButton(slot)->getTexture(), s.shown ? shownAtlas : nullptr)
                << clock.now << " " << slot;
    }
}

// A state icon's button is 4020 plus its slot. The job and quest icons vanish once clicked, while
// the revival icon stays and answers a second click. The quest icon opens the journal even though
// the revival icon is up, a state in which the bar's own quest button is refused.
TEST_F(MenuBarTest, StateIconClicks) {
    menu->addStateIcon(1);
    menu->addStateIcon(3);
    hud.shown[W::ITEM] = true;
    EXPECT_TRUE(press(4020));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"help 1 " + ingametest::cp949("직업얻기")}));
    EXPECT_EQ(menu->stateKind(0), 0);
    EXPECT_EQ(menu->stateKind(2), 3);
    // The revival icon's own click is not refused by the revival guard.
    EXPECT_TRUE(press(4022));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"revival"}));
    menu->addStateIcon(2);
    EXPECT_TRUE(press(4021));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"open questPanel_", "close itemPanel_"}));
    EXPECT_FALSE(menu->hasStateIcon(2));
    EXPECT_TRUE(press(4022));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"revival"}));
}

// A full layer is 991 wide and fractions are cut, not rounded: half is 495.5 and becomes 495, a
// quarter is 247.75 and becomes 247. Layers below the stage are full, the stage's own layer takes
// the fraction, and those above are 0. The width stops at 991 while the text goes on to 300.00 %,
// and the text turns red from 100 %. A need of 0 counts as 0 %.
TEST_F(MenuBarTest, MeterInFloatingPoint) {
    struct Case {
        const char* name;
        int value, need, stage;
        int widths[3];
        const char* text;
        uint32_t colour;
    } cases[] = {
        {"equal", 1000, 1000, 0, {991, 0, 0}, "100.00 %", 0xFFFF0000u},
        {"half", 500, 1000, 0, {495, 0, 0}, " 50.00 %", 0xFFFFFFFFu},
        {"stage 1", 250, 1000, 1, {991, 247, 0}, " 25.00 %", 0xFFFFFFFFu},
        {"stage 2, past the need", 3000, 1000, 2, {991, 991, 991}, "300.00 %", 0xFFFF0000u},
        {"need 0", 0, 0, 0, {0, 0, 0}, "  0.00 %", 0xFFFFFFFFu},
        {"another stage keeps the layers", 10, 1000, 7, {0, 0, 0}, "  1.00 %", 0xFFFFFFFFu},
    };
    // The order of the rows matters: a stage outside 0 to 2 leaves the widths alone, so the last
    // row expects the zeros of the row before it, although its text changes to 1.00 %.
    for (const Case& c : cases) {
        hud.data.stats.statValue = c.value;
        hud.need = c.need;
        hud.data.stats.statByte = static_cast<uint8_t>(c.stage);
        menu->updateMeter();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(menu->button(DefaultMenu::ID_EXP0 + i)->getSize().x, c.widths[i]) << c.name << " " << i;
        EXPECT_EQ(menu->meterLabel()->getText(), c.text) << c.name;
        EXPECT_EQ(menu->meterLabel()->getColor(), c.colour) << c.name;
    }
}

TEST_F(MenuBarTest, ModeAnimationSkipsMissingFrames) {
    // The bar starts in peace mode with all 18 frames.
    EXPECT_EQ(menu->modeFrameCount(), 18u);
    EXPECT_TRUE(menu->button(DefaultMenu::ID_PEACE)->isVisible());
    EXPECT_FALSE(menu->button(DefaultMenu::ID_ATTACK)->isVisible());
    hud.data.info.setBattleMode(1);
    // Changing the record alone does not touch the bar; this call loads the other mode's frames
    // and swaps the two icons. The gap at attack frame 4 is skipped and leaves no empty frame,
    // hence 17.
    menu->updateModeIcon();
    EXPECT_EQ(menu->modeFrameCount(), 17u);
    EXPECT_TRUE(menu->button(DefaultMenu::ID_ATTACK)->isVisible());
    // As many steps as there are frames lead back to the first one, so the index wraps at the
    // number loaded, not at 18.
    for (int i = 0; i < 17; ++i) menu->stepModeAnimation();
    EXPECT_EQ(menu->nextModeFrame(), 0u);
    EXPECT_NE(menu->button(DefaultMenu::ID_ATTACK)->getTexture(), nullptr);
    // A frame is shown from its own origin before the pointer ever passes over the icon, and the
    // bar's draw keeps it there.
    menu->draw();
    const Vantrel::GURect& source = menu->button(DefaultMenu::ID_ATTACK)->getSourceRect();
    EXPECT_EQ(source.left, 0);
    EXPECT_EQ(source.top, 0);
    EXPECT_EQ(source.right, 128);
    EXPECT_EQ(source.bottom, 46);
    // Takes every frame away to reach the empty animation. The next updateModeIcon looks the
    // frames up again even though the mode is the same, and both the step and the draw must then
    // cope with a count of 0, leaving the index at 0.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->first.rfind("data/ui/mode/", 0) == 0 ? entries.erase(it) : std::next(it);
    menu->updateModeIcon();
    EXPECT_EQ(menu->modeFrameCount(), 0u);
    menu->stepModeAnimation();
    menu->draw();
    EXPECT_EQ(menu->nextModeFrame(), 0u);
}

TEST_F(MenuBarTest, BattleModeSwitchAndItsRefusals) {
    struct Case {
        const char* name;
        bool dead;
        int state;
        bool attackShown;
        // Both letter cases appear as key sources; 4013 is the attack icon, shown in battle mode,
        // whose press asks for peace.
        int source;  // 'A' with Alt, or a button
        // A switch records the action first and the mode second. A refusal, whether the player is
        // dead or in state 5, 6 or 10, leaves no call at all.
        std::vector<std::string> calls;
    } cases[] = {
        {"peace to attack", false, 1, false, 'A', {"action 1", "battle mode 1"}},
        {"attack to peace", false, 1, true, 'a', {"action 0", "battle mode 0"}},
        {"attack icon", false, 1, true, 4013, {"action 0", "battle mode 0"}},
        {"dead", true, 8, false, 'A', {}},
        {"state 5", false, 5, false, 'A', {}},
        {"state 6", false, 6, true, 4013, {}},
        {"state 10", false, 10, false, 'A', {}},
    };
    // Alt stays down for the whole test, since A switches the mode only together with it. The
    // icons are pressed with it held too.
    hold(Vantrel::KEY_ALT);
    for (const Case& c : cases) {
        hud.isDead = c.dead;
        hud.state = c.state;
        hud.data.info.setBattleMode(c.attackShown ? 1 : 0);
        // Brings the bar in line with the mode just set, as the switch goes to the opposite of the
        // current one.
        menu->updateModeIcon();
        if (c.source == 4013) {
            // The attack icon sits under the peace icon; its own button is pressed directly.
            menu->button(DefaultMenu::ID_ATTACK)->setVisible(c.attackShown);
            menu->button(DefaultMenu::ID_PEACE)->setVisible(false);
            press(4013);
        } else {
            key(Vantrel::EVENT_KEY_DOWN, c.source);
        }
        EXPECT_EQ(hud.take(), c.calls) << c.name;
    }
    // The peace icon switches to attack.
    hud.isDead = false;
    hud.state = 1;
    hud.data.info.setBattleMode(0);
    menu->updateModeIcon();
    // The test does not call updateModeIcon after this press, so the swap of the two icons checked
    // below comes from the switch itself.
    EXPECT_TRUE(press(4014));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"action 1", "battle mode 1"}));
    EXPECT_TRUE(menu->button(DefaultMenu::ID_ATTACK)->isVisible());
    EXPECT_FALSE(menu->button(DefaultMenu::ID_PEACE)->isVisible());
}

// The program's switch to peace ends the player's own automatic attack: the step that runs every
// frame tries no more blows on the target it had. The switch to battle leaves an attack going.
TEST(PeaceSwitch, EndsTheOwnAutomaticAttack) {
    // Stands in for the skill use and counts the blows tried. The victim is found only while the
    // target id is not 0, so clearing the target is enough to leave the automatic attack with
    // nobody to hit.
    struct Attack : IdleSkillUseLink {
        int32_t targetId() const override { return target; }
        uint8_t targetType() const override { return type; }
        void setTarget(int32_t id) override { target = id; }
        void setTargetKey(int32_t id, uint8_t t) override { target = id, type = t; }
        bool automatic() const override { return automatic_; }
        void clearAutomatic() override { automatic_ = false; }
        Actor* findTarget() override { return target != 0 ? victim : nullptr; }
        void tryUse() override { ++tries; }
        int32_t target = 0;
        uint8_t type = 0;
        bool automatic_ = false;
        Actor* victim = nullptr;
        int tries = 0;
    };
    Actor own, opponent;
    own.setId(1);
    own.setType(Actor::TYPE_PLAYER);
    opponent.setId(2);
    opponent.setType(Actor::TYPE_PLAYER);
    opponent.setLifeFlag(1);
    PlayerData& data = PlayerData::instance();
    data.actor = &own;
    Attack attack;
    attack.victim = &opponent;
    SkillUseLink::install(&attack);
    WindowlessHudServices services;
    // Each pair is a mode and the blows expected from one step: battle 1 and one blow, peace 0 and
    // none. Peace comes last because the checks after the loop look at what it leaves behind.
    for (const auto& [mode, tries] : {std::pair{1, 1}, {0, 0}}) {
        SCOPED_TRACE(mode);
        // Armed anew in each round, so both modes start from the same running attack and the count
        // covers one step only.
        attack.target = 2;
        attack.type = Actor::TYPE_PLAYER;
        attack.automatic_ = true;
        attack.tries = 0;
        services.applyBattleMode(mode);
        data.autoAttackStep();
        EXPECT_EQ(attack.tries, tries);
        EXPECT_EQ(own.info().battleMode(), mode);
    }
    // The peace switch must clear both the target and the automatic flag, not merely skip a blow.
    EXPECT_EQ(attack.target, 0);
    EXPECT_FALSE(attack.automatic_);
    // The link and the player data outlive this test but point at objects on its stack. Both
    // pointers must be cleared before it ends, or later tests would follow them into dead memory.
    SkillUseLink::install(nullptr);
    data.reset();
    data.actor = nullptr;
}

TEST_F(MenuBarTest, SpaceTogglesTheOwnTarget) {
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, ' '));
    // The bar asks the hud whether the player is already the target, and that answer picks between
    // targeting and clearing. The key is taken both times.
    hud.ownTargeted = true;
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, ' '));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"target self", "clear target"}));
}

TEST_F(MenuBarTest, StatusBlinkIsKeptWithItsTime) {
    // The time is set first because setStatusBlink takes its start from the clock at the moment of
    // the call.
    clock.now = 4321;
    menu->setStatusBlink(true);
    EXPECT_TRUE(menu->statusBlink());
    EXPECT_EQ(menu->statusBlinkStart(), 4321u);
}

}  // namespace
