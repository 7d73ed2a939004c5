// Cursors on a fake clock, drawn into a recording sprite: which ids exist after loading, selecting,
// the client area, the hand's frame time at several frame rates, and the picked-icon widget.
#include <gtest/gtest.h>

#include "imbrel/character/texturecaches.h"
#include "imbrel/screen/cursormanager.h"
#include "screenfixture.h"
#include "vantrel/gui/vgupanel.h"
#include "vantrel/runtime/vinput.h"

namespace {

// Checks the cursor manager by what reaches the GUI sprite sink. The fixture's sprite installs
// itself as the global sink while it lives and keeps the texture, source rectangle and translation
// (matrix elements 12 and 13) of each transformed draw; scaled draws are dropped. Tests load
// cursors from the fixture's file entries or add frames by hand, select an id, draw at a point and
// read the draws back. The manager is a singleton, so the fixture clears it around each test.
struct CursorSprite : Vantrel::GUSpriteSink {
    struct Draw {
        Platform::GfxTexture* texture;
        Vantrel::GURect source;
        float x, y;
    };
    std::vector<Draw> draws;
    CursorSprite() { Vantrel::setGuiSpriteSink(this); }
    ~CursorSprite() override { Vantrel::setGuiSpriteSink(nullptr); }
    void drawTransform(Platform::GfxTexture* t, const Vantrel::GURect& s, const Vantrel::Matrix4& m,
                       uint32_t) override {
        draws.push_back({t, s, m.m[12], m.m[13]});
    }
    void drawScaled(Platform::GfxTexture*, const Vantrel::GURect&, float, float, float, float,
                    uint32_t) override {}
};

const char* const CURSOR_FILES[] = {"data/cursor/stand.dds",       "data/cursor/battle.dds",
                                    "data/cursor/rotate.dds",      "data/cursor/hand-jap-01.dds",
                                    "data/cursor/hand-jap-02.dds", "data/cursor/hand-jap-03.dds",
                                    "data/cursor/hand-jap-04.dds"};

class CursorTest : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        CursorManager::instance().clear();
    }
    void TearDown() override {
        CursorManager::instance().clear();
        ScreenTest::TearDown();
    }
    // Adds the files other than the named one and loads them; a name that matches none of
    // CURSOR_FILES leaves all seven in.
    void loadAllBut(const std::string& missing) {
        for (const char* f : CURSOR_FILES)
            if (missing != f) addEntry(f);
        CursorManager::instance().loadCursors(nullptr);
    }
    CursorSprite sprite;
};

}  // namespace

TEST_F(CursorTest, LoadedIdsFollowTheFilesPresent) {
    struct Case {
        const char* missing;
        std::vector<int> present;
    } cases[] = {
        {"", {1, 2, 3, 4}},
        {"data/cursor/hand-jap-03.dds", {1, 2, 3}},
        {"data/cursor/battle.dds", {1, 3, 4}},
    };
    for (const Case& c : cases) {
        // All three are emptied before reloading: an old entry would supply the file this case
        // leaves out, and an old texture would spoil the count below.
        CursorManager::instance().clear();
        releaseTextureCaches();
        entries.clear();
        loadAllBut(c.missing);
        std::vector<int> present;
        for (int id = 1; id <= 4; ++id)
            if (CursorManager::instance().has(id)) present.push_back(id);
        EXPECT_EQ(c.present, present) << c.missing;
        // Ids 1 to 3 take one file each and the hand takes four, so a full load gives 7 textures.
        // Without hand-jap-03 the count is still 6: the other three hand frames are loaded
        // although id 4 is not added.
        EXPECT_EQ(c.present.size() == 4 ? 7u : 6u, DXTextureList::instance().size()) << c.missing;
    }
    // The last one added is current; sizes come from the kind of cursor.
    CursorManager& cursors = CursorManager::instance();
    EXPECT_EQ(4, cursors.current()->getId());
    EXPECT_EQ(1, cursors.select(1));
    EXPECT_EQ(32, cursors.current()->getWidth());
    cursors.select(4);
    ASSERT_EQ(4, cursors.current()->getId());
    EXPECT_EQ(64, cursors.current()->getHeight());
    cursors.drawAt(10, 20);
    ASSERT_EQ(1u, sprite.draws.size());
    EXPECT_EQ((Vantrel::GURect{0, 0, 64, 64}), sprite.draws[0].source);
}

TEST_F(CursorTest, UnknownIdsHideTheCursorAndNothingDrawsOutsideTheScreen) {
    loadAllBut("data/cursor/hand-jap-02.dds");
    CursorManager& cursors = CursorManager::instance();
    // One missing frame drops the whole hand, so id 4 is unknown here; select answers -1 and
    // nothing is drawn until a known id is selected.
    EXPECT_EQ(-1, cursors.select(4));
    cursors.drawAt(100, 100);
    EXPECT_TRUE(sprite.draws.empty());
    EXPECT_EQ(1, cursors.select(1));

    // The far edges of the 1024 by 768 screen are exclusive: 1023,767 is still drawn, while x
    // 1024, y 768 or a negative coordinate gives no draw.
    struct Case {
        int x, y;
        bool drawn;
    } cases[] = {{0, 0, true},   {1023, 767, true}, {-1, 5, false},
                 {5, -1, false}, {1024, 5, false},  {5, 768, false}};
    for (const Case& c : cases) {
        sprite.draws.clear();
        cursors.drawAt(c.x, c.y);
        ASSERT_EQ(c.drawn ? 1u : 0u, sprite.draws.size()) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(c.x, sprite.draws[0].x);
            EXPECT_EQ(c.y, sprite.draws[0].y);
        }
    }
    // The frame's draw reads the mouse in game pixels.
    sprite.draws.clear();
    Vantrel::MouseState::instance().move(300, 200);
    cursors.draw();
    ASSERT_EQ(1u, sprite.draws.size());
    EXPECT_EQ(300, sprite.draws[0].x);
    Vantrel::MouseState::instance().move(-3, 200);
    cursors.draw();
    EXPECT_EQ(1u, sprite.draws.size());
    Vantrel::MouseState::instance().clear();
}

TEST_F(CursorTest, HandStepsEveryHalfSecondWhateverTheFrameRate) {
    loadAllBut("");
    for (uint32_t interval : {100u, 16u, 5u}) {
        CursorManager::instance().clear();
        std::vector<Platform::GfxTexture*> frames;
        // Made-up addresses can serve as frames because the textures are only recorded and
        // compared here, not dereferenced.
        for (int i = 0; i < 4; ++i) frames.push_back(reinterpret_cast<Platform::GfxTexture*>(0x100 + i));
        CursorManager::instance().addAnimationPointer(4, frames);
        auto* hand = static_cast<AnimationPointer*>(CursorManager::instance().current());
        clock.now = 1000;
        // No frame has index -1, so the first draw counts as a change and gives the first interval
        // its start.
        int last = -1;
        std::vector<uint32_t> changes;
        for (uint32_t t = 0; t < 5000; t += interval) {
            CursorManager::instance().drawAt(50, 50);
            if (hand->getFrame() != last) {
                changes.push_back(clock.now);
                last = hand->getFrame();
            }
            clock.advance(interval);
        }
        ASSERT_GE(changes.size(), 5u) << interval;
        for (size_t i = 1; i < changes.size(); ++i) {
            const uint32_t shown = changes[i] - changes[i - 1];
            // A step needs more than 500 ms and shows only at a draw. Times are multiples of the
            // interval, so these bounds admit one value each: 600 at 100 ms, 512 at 16 ms and 505
            // at 5 ms.
            EXPECT_GT(shown, 500u) << interval;
            EXPECT_LE(shown, 501u + interval) << interval;
        }
        // The drawn texture is the frame's.
        EXPECT_EQ(frames[static_cast<size_t>(hand->getFrame())], sprite.draws.back().texture);
    }
}

TEST_F(CursorTest, PickedIconFollowsTheMouseAndNeverConsumes) {
    // Consumes each event that reaches it, so its count shows whether the icon let the event pass.
    struct Under : Vantrel::GUComponent {
        Under() : GUComponent(nullptr, 0, 0, 400, 400, 0, 0, 0xFFFFFFFFu) {}
        bool onEvent(Vantrel::Event*) override {
            ++seen;
            return true;
        }
        int seen = 0;
    };
    Vantrel::GUPanel screen(nullptr, 0, 0, 1024, 768, 0, 0, false, 0xFFFFFFFFu);
    auto* under = new Under();
    auto* icon = new GXCursor2D(nullptr, 0, 0, 23, 23, 0, 0, 0xFFFFFFFFu);
    screen.addChild(under, 1);
    screen.addChild(icon, 2);
    Vantrel::Event move(0, Vantrel::EVENT_MOUSE_MOVE, 120, 130, 0, 0);
    screen.onEvent(&move);
    EXPECT_EQ(120, icon->getPosition().x);
    EXPECT_EQ(130, icon->getPosition().y);
    EXPECT_EQ(1, under->seen);
    Vantrel::Event click(0, Vantrel::EVENT_MOUSE_CLICK, 120, 130, 1, 0);
    // This direct call bypasses the panel, so the rise of the count from 1 to 2 below comes from
    // the screen's routing alone.
    EXPECT_FALSE(icon->onEvent(&click));
    screen.onEvent(&click);
    EXPECT_EQ(2, under->seen);
    // Hidden, it stays where it was.
    icon->setVisible(false);
    Vantrel::Event away(0, Vantrel::EVENT_MOUSE_MOVE, 300, 300, 0, 0);
    icon->onEvent(&away);
    EXPECT_EQ(120, icon->getPosition().x);
    EXPECT_FALSE(icon->hitTest(5, 5));
}
