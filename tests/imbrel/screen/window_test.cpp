// The window pattern through real windows: sliding, Esc and clicks routed by the toolkit, the
// activation event, the refusal while waiting for revival, and controls made only with a UI table.
#include <gtest/gtest.h>

#include "imbrel/character/texturecaches.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/gamepanel.h"
#include "screenfixture.h"
#include "vantrel/gui/vgudraw.h"

using Vantrel::Event;
using Vantrel::GUButton;

namespace {

Event windowMouse(uint8_t type, int x, int y, int button = 1) {
    return Event(0, type, x, y, button, 0);
}
Event windowKey(uint8_t type, int code) {
    return Event(0, type, code, 0, 0);
}

// A dialog with two buttons that writes down what it handled; it builds them only while the UI
// table has an entry, as every window's createChildren does.
struct ProbeDialog : GamePanel {
    ProbeDialog(int x, int y, bool modal) : GamePanel(nullptr, x, y, 200, 100, 0, 0, modal) {}
    void createChildren() override {
        if (!uiEntry(2)) return;
        first = new GUButton(uiAtlas(2), 10, 10, 50, 30, 0, 0, 0xFFFFFFFFu);
        addChild(first, 7);
        if (!uiEntry(8)) return;
        second = new GUButton(uiAtlas(8), 100, 10, 50, 30, 0, 0, 0xFFFFFFFFu);
        addChild(second, 8);
        updateTransform();
    }
    bool onControl(int id) override {
        handled.push_back(id);
        return id == 7;
    }
    void onHover(int id) override { hovered.push_back(id); }
    void useMenuBarRules() { setMenuBarWindow(true); }
    GUButton* first = nullptr;
    GUButton* second = nullptr;
    std::vector<int> handled, hovered;
};

class WindowPatternTest : public screentest::ScreenTest {};

}  // namespace

TEST_F(WindowPatternTest, SideWindowSlidesInSnapsAndReversesWhenClosed) {
    const int w = Vantrel::guiScreenWidth();
    SideWindow side;
    ASSERT_EQ(w + 318, side.getPosition().x);
    side.setOpen(true);
    int frames = 0;
    while (side.getPosition().x != w - 318 && frames < 100) {
        side.draw();
        ++frames;
    }
    EXPECT_EQ(26, frames);
    // Frame 25 leaves 11 pixels out; the last frame snaps instead of overshooting.
    side.draw();
    EXPECT_EQ(w - 318, side.getPosition().x);

    // Closing half way in turns it around from where it is, and it hides once fully out.
    SideWindow second;
    second.setOpen(true);
    for (int i = 0; i < 10; ++i) second.draw();
    EXPECT_EQ(w + 318 - 250, second.getPosition().x);
    second.setOpen(false);
    second.draw();
    EXPECT_EQ(w + 318 - 225, second.getPosition().x);
    EXPECT_FALSE(second.isVisible());  // already past the edge
    // Esc on an open side window closes it through the slide.
    side.setVisible(true);
    Event esc = windowKey(Vantrel::EVENT_KEY_UP, 27);
    EXPECT_TRUE(side.onEvent(&esc));
    EXPECT_FALSE(side.isOpen());
    for (int i = 0; i < 12; ++i) side.draw();
    EXPECT_TRUE(side.isVisible());
    side.draw();
    EXPECT_FALSE(side.isVisible());
    EXPECT_EQ(w + 7, side.getPosition().x);
}

TEST_F(WindowPatternTest, CompanionRestsLeftOfTheInventoryAtItsOwnPace) {
    const int w = Vantrel::guiScreenWidth();
    SideWindow companion(w - 318, 0, 318, 732, false);
    companion.setSlide(40, 636);
    companion.setOpen(true);
    std::vector<int> xs;
    for (int i = 0; i < 10; ++i) {
        companion.draw();
        xs.push_back(companion.getPosition().x - w);
    }
    EXPECT_EQ((std::vector<int>{-358, -398, -438, -478, -518, -558, -598, -636, -636, -636}), xs);
}

TEST_F(WindowPatternTest, ModalDialogTakesEscAndBackgroundClicksAreNotConsumed) {
    loadUiTable({1, 2, 8});
    Vantrel::GUWindow screen("screen", 1000, 0xFF);
    auto* side = new SideWindow();
    auto* dialog = new ProbeDialog(100, 100, true);
    screen.addChild(side);
    screen.addChild(dialog);
    dialog->createChildren();
    side->setOpen(true);
    dialog->setVisible(true);

    // The dialog alone sees it; the screen counts it as not consumed (no control took it).
    Event esc = windowKey(Vantrel::EVENT_KEY_UP, 27);
    screen.handleEvent(&esc);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(side->isOpen());

    // The key-down of Esc closes nothing.
    dialog->setVisible(true);
    Event down = windowKey(Vantrel::EVENT_KEY_DOWN, 27);
    screen.handleEvent(&down);
    EXPECT_TRUE(dialog->isVisible());

    Event background = windowMouse(Vantrel::EVENT_MOUSE_CLICK, 250, 180);
    EXPECT_FALSE(screen.handleEvent(&background));
    EXPECT_TRUE(dialog->handled.empty());
    Event onButton = windowMouse(Vantrel::EVENT_MOUSE_CLICK, 120, 120);
    EXPECT_TRUE(screen.handleEvent(&onButton));
    EXPECT_EQ(std::vector<int>{7}, dialog->handled);
    // The right button, or the button-up of a window not opened from the menu bar, does nothing.
    Event right = windowMouse(Vantrel::EVENT_MOUSE_CLICK, 120, 120, 2);
    Event up = windowMouse(Vantrel::EVENT_MOUSE_UP, 120, 120);
    screen.handleEvent(&right);
    screen.handleEvent(&up);
    EXPECT_EQ(std::vector<int>{7}, dialog->handled);
}

TEST_F(WindowPatternTest, MoveReachesOverlappingWindowsClickOnlyTheTop) {
    loadUiTable({1, 2, 8});
    Vantrel::GUWindow screen("screen", 1000, 0xFF);
    auto* lower = new ProbeDialog(100, 100, false);
    auto* upper = new ProbeDialog(100, 100, false);
    screen.addChild(lower);
    screen.addChild(upper);
    lower->createChildren();
    upper->createChildren();

    Event move = windowMouse(Vantrel::EVENT_MOUSE_MOVE, 120, 120, 0);
    screen.handleEvent(&move);
    EXPECT_EQ(std::vector<int>{7}, lower->hovered);
    EXPECT_EQ(std::vector<int>{7}, upper->hovered);
    EXPECT_TRUE(lower->first->isMouseOver());

    Event click = windowMouse(Vantrel::EVENT_MOUSE_CLICK, 120, 120);
    EXPECT_TRUE(screen.handleEvent(&click));
    EXPECT_EQ(std::vector<int>{7}, upper->handled);
    EXPECT_TRUE(lower->handled.empty());
}

TEST_F(WindowPatternTest, HiddenWhileFadingShowsAgainFromAlphaZero) {
    Vantrel::GUWindow screen("screen", 1000, 0xFF);
    auto* dialog = new ProbeDialog(100, 100, false);
    screen.addChild(dialog);
    dialog->setVisible(true);
    screen.draw();
    screen.draw();
    EXPECT_EQ(64, dialog->getAlpha());
    dialog->setVisible(false);
    recorder->clearCalls();
    screen.draw();
    EXPECT_TRUE(recorder->callsStartingWith("drawPrimitive").empty());
    dialog->setVisible(true);
    EXPECT_EQ(0, dialog->getAlpha());
    screen.draw();
    EXPECT_EQ(32, dialog->getAlpha());
}

TEST_F(WindowPatternTest, MenuBarWindowsActOnButtonUpAndRefuseWhileWaitingForRevival) {
    loadUiTable({1, 2, 8});
    ProbeDialog dialog(100, 100, true);
    dialog.useMenuBarRules();
    dialog.createChildren();
    dialog.setVisible(true);

    Event click = windowMouse(Vantrel::EVENT_MOUSE_CLICK, 120, 120);
    Event up = windowMouse(Vantrel::EVENT_MOUSE_UP, 120, 120);
    dialog.onEvent(&click);
    EXPECT_TRUE(dialog.handled.empty());
    EXPECT_TRUE(dialog.onEvent(&up));
    EXPECT_EQ(std::vector<int>{7}, dialog.handled);

    services.waiting = true;
    Event esc = windowKey(Vantrel::EVENT_KEY_UP, 27);
    EXPECT_FALSE(dialog.onEvent(&up));
    EXPECT_FALSE(dialog.onEvent(&esc));
    EXPECT_EQ(std::vector<int>{7}, dialog.handled);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ((std::vector<std::string>{"notice 812", "notice 812"}), services.take());
}

TEST_F(WindowPatternTest, ControlsNeedTheUiTable) {
    struct Case {
        std::vector<int> ids;
        bool first, second;
    } cases[] = {
        {{}, false, false},       // no table: every control stays null
        {{1, 2, 8}, true, true},  // each id its own atlas
        {{1}, true, true},        // missing ids fall back to id 1
        {{5}, false, false},      // neither the id nor id 1
    };
    for (const Case& c : cases) {
        UITexCollector::instance().clear();
        if (!c.ids.empty()) loadUiTable(c.ids);
        ProbeDialog dialog(0, 0, true);
        dialog.createChildren();
        EXPECT_EQ(c.first, dialog.first != nullptr) << c.ids.size();
        EXPECT_EQ(c.second, dialog.second != nullptr) << c.ids.size();
        if (dialog.first) {
            EXPECT_NE(nullptr, dialog.first->getTexture());
            const bool own = c.ids.size() == 3;
            EXPECT_EQ(own, dialog.first->getTexture() != dialog.second->getTexture());
            EXPECT_EQ(GamePanel::uiAtlas(1) == dialog.first->getTexture(), !own);
        }
    }
}
