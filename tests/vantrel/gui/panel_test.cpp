// Routing, modal windows, fades and the controls' states, drawn into a recorder instead of a device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pcodepage.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgupanel.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"

using namespace Vantrel;

namespace {

// Any non-null pointer serves as a texture for a recorder.
Platform::GfxTexture* const ATLAS = reinterpret_cast<Platform::GfxTexture*>(0x1000);

struct Recorder : GUSpriteSink {
    struct Draw {
        GURect source;
        float x, y;
        uint32_t color;
        float sx = 1, sy = 1;
    };
    std::vector<Draw> draws;
    Recorder() { setGuiSpriteSink(this); }
    ~Recorder() override { setGuiSpriteSink(nullptr); }
    void drawTransform(Platform::GfxTexture*, const GURect& s, const Matrix4& m, uint32_t argb) override {
        draws.push_back({s, m.m[12], m.m[13], argb});
    }
    void drawScaled(Platform::GfxTexture*, const GURect& s, float sx, float sy, float tx, float ty,
                    uint32_t argb) override {
        draws.push_back({s, tx, ty, argb, sx, sy});
    }
};

Event mouse(uint8_t type, int x, int y, int button = 1) {
    return Event(0, type, x, y, button, 0);
}

// A control that takes every event and counts them.
struct Probe : GUComponent {
    Probe(int x, int y, int w, int h, bool takes = true)
        : GUComponent(nullptr, x, y, w, h, 0, 0, 0xFFFFFFFFu), takes(takes) {}
    bool onEvent(Event*) override {
        ++seen;
        return takes;
    }
    bool takes;
    int seen = 0;
};

}  // namespace

TEST(Panel, MouseAndKeyRouting) {
    GUPanel panel(nullptr, 100, 50, 200, 100, 0, 0, false, 0xFFFFFFFFu);
    auto* a = new Probe(10, 10, 50, 50);
    auto* b = new Probe(30, 30, 50, 50);
    panel.addChild(a, 1);
    panel.addChild(b, 2);
    // A click over both reaches only the later one.
    Event click = mouse(EVENT_MOUSE_CLICK, 140, 90);
    EXPECT_TRUE(panel.onEvent(&click));
    EXPECT_EQ(2, panel.getActiveId());
    EXPECT_EQ(0, a->seen);
    EXPECT_EQ(1, b->seen);
    // A move reaches both and keeps both mouse-over flags current; the later one sets the id.
    Event move = mouse(EVENT_MOUSE_MOVE, 140, 90, 0);
    EXPECT_TRUE(panel.onEvent(&move));
    EXPECT_EQ(1, a->seen);
    EXPECT_TRUE(a->isMouseOver());
    EXPECT_TRUE(b->isMouseOver());
    EXPECT_EQ(2, panel.getActiveId());
    // The empty part of the panel is consumed with no id; outside is not; edges are outside.
    Event empty = mouse(EVENT_MOUSE_CLICK, 290, 140);
    EXPECT_TRUE(panel.onEvent(&empty));
    EXPECT_EQ(-1, panel.getActiveId());
    Event edge = mouse(EVENT_MOUSE_CLICK, 300, 60);
    EXPECT_FALSE(panel.onEvent(&edge));
    // Keys go from the last child to the first; an unclaimed key leaves -1.
    Event key(0, EVENT_KEY_DOWN, 'a', 'a', 0);
    EXPECT_TRUE(panel.onEvent(&key));
    EXPECT_EQ(2, panel.getActiveId());
    b->takes = false;
    a->takes = false;
    EXPECT_FALSE(panel.onEvent(&key));
    EXPECT_EQ(-1, panel.getActiveId());
    // Wheel and other events are not routed.
    Event wheel = mouse(EVENT_MOUSE_WHEEL, 140, 90);
    EXPECT_FALSE(panel.onEvent(&wheel));
    // A hidden panel takes nothing; its children keep their flags.
    panel.setVisible(false);
    EXPECT_FALSE(panel.onEvent(&click));
    EXPECT_TRUE(a->isVisible());
}

TEST(Panel, NestedPanelsReportTheDeepestId) {
    GUPanel outer(nullptr, 0, 0, 400, 300, 0, 0, false, 0xFFFFFFFFu);
    auto* inner = new GUPanel(nullptr, 100, 50, 200, 100, 0, 0, false, 0xFFFFFFFFu);
    outer.addChild(inner, 7);
    auto* probe = new Probe(10, 20, 30, 30);
    inner->addChild(probe, 42);
    EXPECT_EQ(110, probe->getAbsolutePosition().x);
    EXPECT_EQ(70, probe->getAbsolutePosition().y);
    Event click = mouse(EVENT_MOUSE_CLICK, 115, 75);
    EXPECT_TRUE(outer.onEvent(&click));
    EXPECT_EQ(42, outer.getActiveId());
}

TEST(Panel, ModalPanelTakesTheWindowsEventsAlone) {
    GUWindow window("screen", 1000, 0xFF);
    auto* under = new Probe(0, 0, 400, 400);
    auto* dialog = new GUPanel(nullptr, 100, 100, 100, 50, 0, 0, true, 0xFFFFFFFFu);
    auto* ok = new Probe(10, 10, 20, 20);
    window.setRect(0, 0, 800, 600);
    window.addChild(under, 1);
    window.addChild(dialog, 2);
    dialog->addChild(ok, 5);
    Event outside = mouse(EVENT_MOUSE_CLICK, 50, 50);
    EXPECT_FALSE(window.handleEvent(&outside));
    EXPECT_EQ(0, under->seen);
    // The dialog's background is consumed by the panel but counts as not consumed by the window.
    Event background = mouse(EVENT_MOUSE_CLICK, 150, 140);
    EXPECT_FALSE(window.handleEvent(&background));
    Event button = mouse(EVENT_MOUSE_CLICK, 115, 115);
    EXPECT_TRUE(window.handleEvent(&button));
    EXPECT_EQ(5, window.getActiveId());
    // Hidden, the dialog no longer holds the events.
    dialog->setVisible(false);
    EXPECT_TRUE(window.handleEvent(&outside));
    EXPECT_EQ(1, under->seen);
    EXPECT_EQ(1, window.getActiveId());
}

// The window knows its modal panels from its child list: one that leaves the list, however it
// leaves, holds no more events (the removed ones are still alive and shown, so a stale entry would
// show here), and after raising, the front-most shown one holds them.
TEST(Panel, AModalPanelThatLeavesTheWindowHoldsNoMoreEvents) {
    enum Leaves { STAYS, GIVEN_BACK, DELETED };
    struct Row {
        const char* what;
        void (*leave)(GUWindow&, GUPanel*);
        Leaves dialog;
    } rows[] = {
        {"hidden", [](GUWindow&, GUPanel* d) { d->setVisible(false); }, STAYS},
        {"removed", [](GUWindow& w, GUPanel* d) { w.removeChild(d); }, GIVEN_BACK},
        {"removed by id", [](GUWindow& w, GUPanel*) { w.removeChildById(2); }, GIVEN_BACK},
        {"deleted", [](GUWindow& w, GUPanel* d) { w.deleteChild(d); }, DELETED},
        {"deleted by id", [](GUWindow& w, GUPanel*) { w.deleteChildById(2); }, DELETED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GUWindow window("screen", 1000, 0xFF);
        window.setRect(0, 0, 800, 600);
        auto* under = new Probe(0, 0, 400, 400);
        window.addChild(under, 1);
        auto* dialog = new GUPanel(nullptr, 100, 100, 100, 50, 0, 0, true, 0xFFFFFFFFu);
        auto* ok = new Probe(10, 10, 20, 20);
        dialog->addChild(ok, 5);
        window.addChild(dialog, 2);
        Event key(0, EVENT_KEY_DOWN, 'a', 'a', 0);
        EXPECT_TRUE(window.handleEvent(&key));
        EXPECT_EQ(1, ok->seen);
        EXPECT_EQ(0, under->seen);

        row.leave(window, dialog);
        std::unique_ptr<GUPanel> givenBack(row.dialog == GIVEN_BACK ? dialog : nullptr);
        EXPECT_TRUE(window.handleEvent(&key));
        EXPECT_EQ(1, under->seen);
        EXPECT_EQ(1, window.getActiveId());
        if (row.dialog != DELETED) {
            EXPECT_EQ(1, ok->seen);
        }
    }
}

TEST(Panel, TheFrontMostShownModalPanelHoldsTheEvents) {
    GUWindow window("screen", 1000, 0xFF);
    window.setRect(0, 0, 800, 600);
    Probe* takers[2];
    GUPanel* dialogs[2];
    for (int i = 0; i < 2; ++i) {
        dialogs[i] = new GUPanel(nullptr, 100, 100, 100, 50, 0, 0, true, 0xFFFFFFFFu);
        takers[i] = new Probe(10, 10, 20, 20);
        dialogs[i]->addChild(takers[i], 10 + i);
        window.addChild(dialogs[i], i);
    }
    Event key(0, EVENT_KEY_DOWN, 'a', 'a', 0);
    EXPECT_TRUE(window.handleEvent(&key));
    EXPECT_EQ(11, window.getActiveId());
    // Shown again, the first asks to be raised and goes to the front.
    dialogs[0]->setVisible(true);
    window.raiseChildren();
    EXPECT_TRUE(window.handleEvent(&key));
    EXPECT_EQ(10, window.getActiveId());
    // Hidden, it lets the one behind hold them again.
    dialogs[0]->setVisible(false);
    EXPECT_TRUE(window.handleEvent(&key));
    EXPECT_EQ(11, window.getActiveId());
    EXPECT_EQ(1, takers[0]->seen);
    EXPECT_EQ(2, takers[1]->seen);
}

TEST(Panel, ChildListOperations) {
    GUPanel panel;
    GUComponent* c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = new GUComponent();
        panel.addChild(c[i], 10 + i);
        EXPECT_EQ(&panel, c[i]->getParent());
    }
    panel.deleteChild(c[1]);
    ASSERT_EQ(3, panel.childCount());
    EXPECT_EQ(c[0], panel.childAt(0));
    EXPECT_EQ(c[2], panel.childAt(1));
    EXPECT_EQ(c[3], panel.childAt(2));
    EXPECT_EQ(c[3], panel.findChild(13));
    EXPECT_EQ(nullptr, panel.findChild(11));
    panel.removeChildById(13);
    EXPECT_EQ(2, panel.childCount());
    delete c[3];
    panel.deleteChildById(99);  // missing: nothing happens
    EXPECT_EQ(2, panel.childCount());
    // Tearing a screen down is silent: no line per child on the standard output.
    testing::internal::CaptureStdout();
    panel.deleteAllChildren();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(0, panel.childCount());

    // Raising: B and D were shown; A, C, B, D with both requests cleared.
    GUPanel raise;
    GUComponent* r[4];
    for (auto*& x : r) {
        x = new GUComponent();
        raise.addChild(x);
    }
    r[1]->setVisible(true);
    r[3]->setVisible(true);
    raise.raiseChildren();
    EXPECT_EQ(r[0], raise.childAt(0));
    EXPECT_EQ(r[2], raise.childAt(1));
    EXPECT_EQ(r[1], raise.childAt(2));
    EXPECT_EQ(r[3], raise.childAt(3));
    EXPECT_FALSE(r[1]->getRaise());
    EXPECT_FALSE(r[3]->getRaise());
}

TEST(Component, FadeAndFixedAlpha) {
    Recorder rec;
    struct Case {
        uint32_t color;
        bool show;  // shown (fade in) or hidden (fade out)
        std::vector<uint32_t> alphas;
    } cases[] = {
        {0xFFFFFFFFu, true, {32, 64, 96, 128, 160, 192, 224, 255, 255}},
        {0xFF0000FFu, false, {223, 191, 159, 127, 95, 63, 31}},  // drawn until it reaches 0
        {0x80FFFFFFu, true, {0x80, 0x80, 0x80}},
        {0x80FFFFFFu, false, {0x80, 0x80}},
    };
    for (const Case& c : cases) {
        GUComponent comp(ATLAS, 5, 6, 10, 10, 0, 0, c.color);
        comp.updateTransform();
        comp.setVisible(c.show);
        rec.draws.clear();
        for (size_t i = 0; i < c.alphas.size() + 2; ++i) comp.draw();
        ASSERT_GE(rec.draws.size(), c.alphas.size());
        for (size_t i = 0; i < c.alphas.size(); ++i) {
            EXPECT_EQ(c.alphas[i], rec.draws[i].color >> 24) << i;
            EXPECT_EQ(c.color & 0xFFFFFFu, rec.draws[i].color & 0xFFFFFFu);
        }
        if (!c.show && (c.color >> 24) == 0xFF) {
            EXPECT_EQ(c.alphas.size(), rec.draws.size());
        }
    }
    // A panel does not draw hidden children at all.
    GUPanel panel(ATLAS, 0, 0, 50, 50, 0, 0, false, 0xFFFFFFFFu);
    auto* child = new GUComponent(ATLAS, 1, 1, 5, 5, 0, 0, 0xFFFFFFFFu);
    panel.addChild(child);
    child->setVisible(false);
    rec.draws.clear();
    panel.draw();
    EXPECT_EQ(1u, rec.draws.size());
}

TEST(Component, SourceRectangleAndTransform) {
    Recorder rec;
    GUPanel panel(ATLAS, 100, 50, 200, 100, 0, 0, false, 0xFFFFFFFFu);
    auto* c = new GUComponent(ATLAS, 10, 20, 16, 8, 32, 64, 0xFFFFFFFFu);
    panel.addChild(c);
    panel.updateTransform();
    EXPECT_EQ((GURect{32, 64, 48, 72}), c->getSourceRect());
    // Moving the texture position alone keeps right and bottom until the next transform update.
    c->setTexturePos(40, 80);
    EXPECT_EQ((GURect{40, 80, 48, 72}), c->getSourceRect());
    c->updateTransform();
    EXPECT_EQ((GURect{40, 80, 56, 88}), c->getSourceRect());
    rec.draws.clear();
    c->draw();
    ASSERT_EQ(1u, rec.draws.size());
    EXPECT_EQ(110.0f, rec.draws[0].x);
    EXPECT_EQ(70.0f, rec.draws[0].y);
    EXPECT_TRUE(c->hitTest(110, 70));
    EXPECT_FALSE(c->hitTest(126, 70));
    EXPECT_FALSE(c->hitTest(110, 78));
    c->setPosition(-3.7f, 2.9f);
    EXPECT_EQ(-3, c->getPosition().x);
    EXPECT_EQ(2, c->getPosition().y);
}

TEST(Component, WorldPositionSkipsTheCameraPlaneAndClamps) {
    GUComponent c;
    GUProjection view;  // identity view, frustum extents 2 x 2, 1024 x 768
    c.setWorldPosition(Vec3(0.0f, 0.0f, -10.0f), view);
    EXPECT_EQ(512, c.getPosition().x);
    EXPECT_EQ(384, c.getPosition().y);
    c.setWorldPosition(Vec3(1.0f, 1.0f, -1.0f), view);
    EXPECT_EQ(512 + 512, c.getPosition().x);
    EXPECT_EQ(384 - 384, c.getPosition().y);
    c.setWorldPosition(Vec3(5.0f, 5.0f, 0.0f), view);  // in the camera plane: unchanged
    EXPECT_EQ(1024, c.getPosition().x);
    c.setWorldPosition(Vec3(1e30f, -1e30f, -1e-3f), view);
    EXPECT_GT(c.getPosition().x, 1000000);
    EXPECT_GT(c.getPosition().y, 1000000);
}

TEST(Controls, ButtonImagesFollowTheStates) {
    Recorder rec;
    struct Case {
        int set;  // constructor by image set
        std::vector<uint8_t> events;
        bool over;
        int wantX;
    } cases[] = {
        {2, {}, false, 0},
        {2, {EVENT_MOUSE_DOWN}, true, 0},
        {3, {}, true, 0},  // mouse-over = normal
        {3, {EVENT_MOUSE_DOWN}, true, 20},
        {3, {EVENT_MOUSE_DOWN, EVENT_MOUSE_UP}, true, 0},
        {7, {}, true, 40},
        {7, {EVENT_MOUSE_DOWN}, true, 20},
        {7, {EVENT_MOUSE_DOWN, EVENT_MOUSE_CLICK}, false, 0},
    };
    for (const Case& c : cases) {
        GUButton* b = c.set == 2   ? new GUButton(ATLAS, 0, 0, 20, 10, 0, 0, 0xFFFFFFFFu)
                      : c.set == 3 ? new GUButton(ATLAS, 0, 0, 20, 10, 0, 0, 20, 0, 0xFFFFFFFFu)
                                   : new GUButton(ATLAS, 0, 0, 20, 10, 0, 0, 20, 0, 40, 0, 0xFFFFFFFFu);
        EXPECT_EQ(c.set, b->imageSet());
        for (uint8_t t : c.events) {
            Event e = mouse(t, 5, 5);
            EXPECT_TRUE(b->onEvent(&e));
        }
        b->hitTest(c.over ? 5 : 50, 5);
        rec.draws.clear();
        b->draw();
        ASSERT_EQ(1u, rec.draws.size());
        EXPECT_EQ(c.wantX, rec.draws[0].source.left) << c.set;
        EXPECT_EQ(c.wantX + 20, rec.draws[0].source.right);
        EXPECT_EQ(0, b->getTexturePos().x);
        delete b;
    }
    GUButton b(ATLAS, 0, 0, 20, 10, 0, 0, 20, 0, 0xFFFFFFFFu);
    Event right = mouse(EVENT_MOUSE_DOWN, 5, 5, 2);
    EXPECT_FALSE(b.onEvent(&right));
    Event move = mouse(EVENT_MOUSE_MOVE, 5, 5, 0);
    EXPECT_TRUE(b.onEvent(&move));
}

TEST(Controls, CaptionsLabelsAndCheckBoxes) {
    Recorder rec;
    std::vector<FontManager::TextDraw> texts;
    FontManager::instance().setTextRecorder([&](const FontManager::TextDraw& d) { texts.push_back(d); });
    GUPanel panel(nullptr, 100, 50, 200, 100, 0, 0, false, 0xFFFFFFFFu);
    auto* button = new GUButton(ATLAS, 0, 30, 60, 20, 0, 0, 0, 20, 0x80C0C0C0u);
    panel.addChild(button, 1);
    button->setCaption("abcdefghij", 2);  // centred: 100 - 30
    EXPECT_EQ(70, button->getPosition().x);
    Event down = mouse(EVENT_MOUSE_DOWN, 175, 85);
    panel.onEvent(&down);
    button->draw();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0xFFFFFF00u, texts[0].color);  // pressed and under the pointer: yellow
    EXPECT_EQ((GURect{170, 84, 230, 96}), texts[0].clip);
    button->hitTest(0, 0);
    texts.clear();
    button->draw();
    EXPECT_EQ(0x80C0C0C0u, texts[0].color);  // the colour word itself
    EXPECT_FALSE(button->isPressed());       // cleared by a captioned draw

    auto* label = new GULabel(nullptr, 10, 10, 100, 20, 0, 0, 0xFF00FF00u);
    panel.addChild(label);
    label->setText("0123456789", 2);
    EXPECT_EQ(20, label->getTextOffset().x);
    EXPECT_EQ(4, label->getTextOffset().y);
    label->setVisible(true);
    texts.clear();
    label->draw();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(130, texts[0].clip.left);
    EXPECT_EQ(64, texts[0].clip.top);
    EXPECT_EQ(0x2000FF00u, texts[0].color);  // labels fade with their alpha
    Event click = mouse(EVENT_MOUSE_CLICK, 120, 62);
    EXPECT_FALSE(label->onEvent(&click));

    // One image: shown only while checked. Right click toggles, middle does not.
    auto* box = new GUCheckBox(ATLAS, 0, 0, 10, 10, 50, 0, 0xFFFFFFFFu);
    panel.addChild(box);
    rec.draws.clear();
    box->draw();
    EXPECT_TRUE(rec.draws.empty());
    Event rightClick = mouse(EVENT_MOUSE_CLICK, 105, 55, 2);
    EXPECT_TRUE(box->onEvent(&rightClick));
    EXPECT_TRUE(box->isChecked());
    Event middle = mouse(EVENT_MOUSE_CLICK, 105, 55, 3);
    EXPECT_FALSE(box->onEvent(&middle));
    EXPECT_TRUE(box->isChecked());
    box->draw();
    ASSERT_EQ(1u, rec.draws.size());
    EXPECT_EQ(50, rec.draws[0].source.left);
    // Two images: unchecked and checked.
    auto* two = new GUCheckBox(ATLAS, 0, 0, 10, 10, 0, 0, 10, 0, 0xFFFFFFFFu);
    panel.addChild(two);
    rec.draws.clear();
    two->draw();
    Event left = mouse(EVENT_MOUSE_CLICK, 105, 55, 1);
    two->onEvent(&left);
    two->draw();
    ASSERT_EQ(2u, rec.draws.size());
    EXPECT_EQ(0, rec.draws[0].source.left);
    EXPECT_EQ(10, rec.draws[1].source.left);
    FontManager::instance().setTextRecorder(nullptr);
}

TEST(Controls, ScaledPictureCanvasAndTextureList) {
    Recorder rec;
    GUPanel panel(nullptr, 100, 50, 200, 100, 0, 0, false, 0xFFFFFFFFu);
    auto* ex = new GUComponentEx(ATLAS, 10, 10, 16, 16, 0, 0, 2.0f, 2.0f, 0xFF0000FFu);
    panel.addChild(ex);
    panel.updateTransform();
    EXPECT_TRUE(ex->hitTest(110 + 31, 60 + 31));
    EXPECT_FALSE(ex->hitTest(110 + 32, 60));
    ex->draw();
    ASSERT_EQ(1u, rec.draws.size());
    EXPECT_EQ(0xFFFFFFFFu, rec.draws[0].color);  // the colour argument is not used
    EXPECT_EQ(2.0f, rec.draws[0].sx);
    EXPECT_EQ(110.0f, rec.draws[0].x);

    auto* canvas = new GUCanvas3D(nullptr, 20, 30, 50, 50, 0, 0, 0xFFFFFFFFu);
    panel.addChild(canvas);
    Event down = mouse(EVENT_MOUSE_DOWN, 125, 90);
    EXPECT_TRUE(canvas->onEvent(&down));
    EXPECT_EQ(5, canvas->getPressPosition().x);
    EXPECT_EQ(10, canvas->getPressPosition().y);
    Event click = mouse(EVENT_MOUSE_CLICK, 125, 90);
    EXPECT_FALSE(canvas->onEvent(&click));
    // The batch is closed for the 3D drawing and opened again after; without an open batch the end
    // does nothing.
    FontManager& fonts = FontManager::instance();
    fonts.begin();
    canvas->beginRender();
    EXPECT_FALSE(fonts.isBegun());
    canvas->endRender();
    EXPECT_TRUE(fonts.isBegun());
    fonts.end();
    canvas->beginRender();
    canvas->endRender();
    EXPECT_FALSE(fonts.isBegun());

    GUTextureList list;
    EXPECT_EQ(nullptr, list.load("data/ui/none.dds", 21));
    EXPECT_EQ(0u, list.size());
}

TEST(Window, ActivateJoinsTheEnginesViewsUntilTheWindowGoes) {
    EventManager& handlers = Application::instance().eventManager();
    const int views = Engine::instance().viewCount();
    {
        GUWindow window("screen", 1000, 0xFF);
        window.activate();
        window.activate();
        EXPECT_EQ(views + 2, Engine::instance().viewCount());
        uint32_t x, y, w, h;
        window.getView()->getViewport(&x, &y, &w, &h);
        EXPECT_EQ(static_cast<uint32_t>(guiScreenWidth()), w);
        EXPECT_EQ(static_cast<uint32_t>(guiScreenHeight()), h);
        // The text entry's hook is in front of every handler, once.
        ASSERT_GE(handlers.count(), 1);
        EXPECT_EQ(std::string("ImeInput"), handlers.at(0)->name());
        int hooks = 0;
        for (int i = 0; i < handlers.count(); ++i) hooks += handlers.at(i)->name() == "ImeInput";
        EXPECT_EQ(1, hooks);
    }
    EXPECT_EQ(views, Engine::instance().viewCount());
    ImeInput::instance().detach(handlers);
}

TEST(Window, ViewResetRebuildsTheFontsAndProjectsThroughTheCamera) {
    FontManager& fonts = FontManager::instance();
    fonts.layout(FontManager::NORMAL, GURect{0, 0, 100, 12}, "abc");
    EXPECT_GT(fonts.cachedGlyphs(), 0u);
    GView view;
    EXPECT_TRUE(view.deviceReset());
    EXPECT_EQ(0u, fonts.cachedGlyphs());
    EXPECT_TRUE(fonts.isCreated(FontManager::NORMAL));
    EXPECT_TRUE(fonts.isCreated(FontManager::SMALL));
    EXPECT_TRUE(fonts.isCreated(FontManager::BOLD));

    // Without a platform the extents are 2 x 2 and the view matrix the identity.
    GUComponent c;
    c.setWorldPosition(Vec3(1.0f, 1.0f, -1.0f), view);
    EXPECT_EQ(guiScreenWidth(), c.getPosition().x);
    EXPECT_EQ(0, c.getPosition().y);
}

TEST(Fonts, ClipRectanglesKindsAndWorldTexts) {
    std::vector<FontManager::TextDraw> texts;
    FontManager& fonts = FontManager::instance();
    fonts.setTextRecorder([&](const FontManager::TextDraw& d) { texts.push_back(d); });
    fonts.drawText(100, 50, "0123456789", 0xFFFFFFFFu, FontManager::NORMAL, 12, 1);
    fonts.drawText(100, 50, "0123456789", 0xFFFFFFFFu, FontManager::BOLD, 12, 1);
    fonts.drawText(100, 50, "0123456789", 0xFFFFFFFFu, 7, 12, 2);
    fonts.drawText(100, 50, nullptr, 0xFFFFFFFFu, 0, 12, 1);
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ((GURect{100, 50, 160, 62}), texts[0].clip);
    EXPECT_EQ((GURect{100, 50, 200, 62}), texts[1].clip);
    EXPECT_EQ(FontManager::NORMAL, texts[2].kind);  // any other kind is the normal font
    EXPECT_EQ((GURect{100, 50, 160, 74}), texts[2].clip);

    // Identity view, 2 x 2 extents, 1024 x 768: (0.25, 0.25, -1) lands 128 right of and 96 above
    // the centre.
    GUProjection view;
    texts.clear();
    fonts.drawWorldText(Vec3(0.25f, 0.25f, -1.0f), view, "abcd", 0xFF00FF00u, 1, 0, FontManager::BOLD);
    fonts.drawWorldText(Vec3(0.25f, 0.25f, -1.0f), view, "abcd", 0xFF00FF00u, 0x20, 1, 10);
    fonts.drawWorldText(Vec3(0.25f, 0.25f, -1.0f), view, "abcd", 0xFF00FF00u, 0, 0, 0);   // no placement
    fonts.drawWorldText(Vec3(0.25f, 0.25f, 1.0f), view, "abcd", 0xFF00FF00u, 1, 0, 0);    // behind
    fonts.drawWorldText(Vec3(0.25f, 0.25f, -1e-7f), view, "abcd", 0xFF00FF00u, 1, 0, 0);  // camera plane
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(FontManager::BOLD, texts[0].kind);
    EXPECT_EQ(512 + 128, texts[0].clip.left);
    EXPECT_EQ(384 - 96, texts[0].clip.top);
    EXPECT_EQ(FontManager::SMALL, texts[1].kind);
    EXPECT_EQ(512 - 10 + 128, texts[1].clip.left);  // centred: 4 bytes x 5 / 2
    EXPECT_EQ(384 - 96 + 10, texts[1].clip.bottom);
    fonts.setTextRecorder(nullptr);

    // Layout: 6 pixels a byte, line feeds, invalid bytes drawn as nothing in their own cell, "&" drawn.
    const std::string text = "a&\n\x80" + Platform::utf8ToCp949("가") + "\xFF" + "b";
    auto placed = fonts.layout(FontManager::NORMAL, GURect{0, 0, 100, 24}, text.c_str());
    std::vector<uint32_t> codes;
    for (const auto& g : placed) codes.push_back(g.codepoint);
    EXPECT_EQ((std::vector<uint32_t>{'a', '&', 0xAC00, 'b'}), codes);
    ASSERT_EQ(4u, placed.size());
    EXPECT_LT(placed[2].y, 24);
    EXPECT_GE(placed[2].y, 12);
    EXPECT_GE(placed[2].x, 6);
    EXPECT_LT(placed[2].x, 12);
    EXPECT_GE(placed[3].x, 24);
    EXPECT_LT(placed[3].x, 30);
}

TEST(Fonts, AnInvalidByteTakesTheCellOfAnyByte) {
    // The glyph after invalid bytes lands where it lands after as many tabs (bytes that draw
    // nothing), in every kind of font: the caret, clipping and centring count bytes the same way.
    struct Case {
        const char* label;
        std::string invalid;
        std::string blank;
    } cases[] = {
        {"0x80", "\x80", "\t"},
        {"0xFF", "\xFF", "\t"},
        {"a lead byte before a byte that cannot trail", "\x81 ", "\t "},
        {"two in a row", "\x80\xFF", "\t\t"},
    };
    FontManager& fonts = FontManager::instance();
    for (int kind : {FontManager::NORMAL, FontManager::SMALL, FontManager::BOLD}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + ", kind " + std::to_string(kind));
            const auto bad = fonts.layout(kind, GURect{0, 0, 200, 24}, ("a" + c.invalid + "b").c_str());
            const auto good = fonts.layout(kind, GURect{0, 0, 200, 24}, ("a" + c.blank + "b").c_str());
            ASSERT_EQ(2u, bad.size());
            ASSERT_EQ(2u, good.size());
            EXPECT_EQ(static_cast<uint32_t>('b'), bad[1].codepoint);
            EXPECT_EQ(good[1].x, bad[1].x);
        }
    }
    // In the normal font that is 6 pixels a byte: "a", two invalid bytes, then "b" in the fourth cell.
    const auto placed = fonts.layout(FontManager::NORMAL, GURect{0, 0, 200, 24},
                                     "a\x80\xFF"
                                     "b");
    ASSERT_EQ(2u, placed.size());
    EXPECT_GE(placed[1].x, 18);
    EXPECT_LT(placed[1].x, 24);
}
