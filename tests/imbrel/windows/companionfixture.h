#pragma once
// The shop, storage, trade and stall windows on the built in-game screen, beside the inventory: the
// program's item rules and links, mouse events sent to any window as the mouse gives them, and the
// requests that leave written down as "group/type byte byte ...".
#include <gtest/gtest.h>

#include <string>

#include "inventoryfixture.h"

namespace windowtest {

class CompanionTest : public InventoryTest {
protected:
    // The middle of a control of `window`, in screen pixels.
    static Vantrel::GUPoint centreIn(const Vantrel::GUPanel& window, int id) {
        const Vantrel::GUComponent* c = const_cast<Vantrel::GUPanel&>(window).findChild(id);
        EXPECT_NE(c, nullptr) << id;
        if (c == nullptr) return {};
        const Vantrel::GUPoint at = c->getAbsolutePosition();
        const Vantrel::GUPoint size = c->getSize();
        return {at.x + size.x / 2, at.y + size.y / 2};
    }
    bool sendTo(Vantrel::GUPanel& window, uint8_t type, Vantrel::GUPoint at, int button) {
        Vantrel::MouseState::instance().move(at.x, at.y);
        Vantrel::Event e(clock.now, type, at.x, at.y, button, 0);
        return window.onEvent(&e);
    }
    // Down, up and click over the control `id` of `window`, after a move there.
    bool press(Vantrel::GUPanel& window, int id, int button = 1) {
        const Vantrel::GUPoint at = centreIn(window, id);
        sendTo(window, Vantrel::EVENT_MOUSE_MOVE, at, 0);
        sendTo(window, Vantrel::EVENT_MOUSE_DOWN, at, button);
        sendTo(window, Vantrel::EVENT_MOUSE_UP, at, button);
        return sendTo(window, Vantrel::EVENT_MOUSE_CLICK, at, button);
    }
    void hoverIn(Vantrel::GUPanel& window, int id) {
        sendTo(window, Vantrel::EVENT_MOUSE_MOVE, centreIn(window, id), 0);
    }
    bool keyUpTo(Vantrel::GUPanel& window, int code) {
        Vantrel::Event e(clock.now, Vantrel::EVENT_KEY_UP, code, code, 0);
        return window.onEvent(&e);
    }
    // The window slides in to its place left of the inventory.
    template <class Window>
    void slideIn(Window& window) {
        window.setOpen(true);
        for (int frame = 0; frame < 40 && window.getPosition().x != 1024 - 636; ++frame) window.draw();
        ASSERT_EQ(window.getPosition().x, 1024 - 636);
    }
};

}  // namespace windowtest
