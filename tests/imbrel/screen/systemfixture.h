#pragma once
// What the tests of the system windows share (help, clock, maps, amounts, options, emotes): the
// in-game fixture with every UI texture they draw from, a screen to route events through, and
// tables written in the data builder's text form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/data/smalltables.h"
#include "ingamefixture.h"
#include "vantrel/gui/vgupanel.h"

namespace systemtest {

using ingametest::cp949;

class SystemWindowTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        loadUiTable({1, 2, 3, 4, 8, 9, 13, 14, 26, 27, 40, 41, 50, 51, 52, 53});
    }
    void TearDown() override {
        clearHelpTable();
        clearEmoticonTable();
        InGameTest::TearDown();
    }
    // A table built from the data builder's text (UTF-8 texts become CP949) served as `path`.
    void serveTable(const char* table, const std::string& text, const std::string& path) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(MkData::buildTable(table, text, bytes, &error)) << error;
        addEntry(path, bytes);
    }
    // A window put on the screen and made, the way the in-game screen builds its own.
    template <class W>
    W* place(W* window) {
        screen.addChild(window);
        window->createChildren();
        return window;
    }
    bool route(uint8_t type, int x, int y, int button = 1) {
        Vantrel::Event e(clock.now, type, x, y, button, 0);
        return screen.handleEvent(&e);
    }
    bool keyUp(int code) {
        Vantrel::Event e(clock.now, Vantrel::EVENT_KEY_UP, code, code, 0);
        return screen.handleEvent(&e);
    }
    // A left click (button down, up and click) at the middle of a control.
    bool clickOn(const Vantrel::GUComponent& control, uint8_t activation = Vantrel::EVENT_MOUSE_CLICK) {
        const Vantrel::GUPoint a = control.getAbsolutePosition();
        const Vantrel::GUPoint s = control.getSize();
        return route(activation, a.x + s.x / 2, a.y + s.y / 2);
    }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
};

}  // namespace systemtest
