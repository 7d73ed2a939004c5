// The overlays over the scene: balloon wrapping and size, expiry before the range test, the range
// edge, party balloons, the gauge's stance rule, and points in or near the camera's plane drawing
// nothing.
#include <gtest/gtest.h>

#include "imbrel/character/itemmodel.h"
#include "imbrel/screen/overlaypanels.h"
#include "ingamefixture.h"
#include "vantrel/gui/vfontmanager.h"

using Vantrel::Vec3;

namespace {

struct SpriteDraw {
    float sx, sy, tx, ty;
    uint32_t argb;
};

// A glyph as the sprite is given it: its cache page, the texels there and where they land. Equal
// glyphs take the same texels to the same place (a page rebuilt is another texture).
struct GlyphDraw {
    Platform::GfxTexture* page;
    int left, top, right, bottom;
    float x, y;
    uint32_t argb;
    bool operator==(const GlyphDraw& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom && x == o.x &&
               y == o.y && argb == o.argb;
    }
};

struct RecordingSprite : Vantrel::GUSpriteSink {
    std::vector<SpriteDraw> draws;
    std::vector<GlyphDraw> glyphs;
    void drawTransform(Platform::GfxTexture* page, const Vantrel::GURect& s, const Vantrel::Matrix4& m,
                       uint32_t argb) override {
        glyphs.push_back({page, s.left, s.top, s.right, s.bottom, m.m[12], m.m[13], argb});
    }
    void drawScaled(Platform::GfxTexture*, const Vantrel::GURect&, float sx, float sy, float tx, float ty,
                    uint32_t argb) override {
        draws.push_back({sx, sy, tx, ty, argb});
    }
};

struct Talker {
    Talker(Vec3 p, std::string n, std::string c = "", uint32_t cu = 0, std::string pt = "", uint32_t pu = 0)
        : position(p),
          name(std::move(n)),
          chat(std::move(c)),
          chatUntil(cu),
          party(std::move(pt)),
          partyUntil(pu) {}
    Vec3 position;
    std::string name;
    std::string chat;
    uint32_t chatUntil = 0;
    std::string party;
    uint32_t partyUntil = 0;
    std::string stall;
    OverlayTalker view() {
        OverlayTalker t;
        t.position = position;
        t.name = name;
        t.chatText = &chat;
        t.chatUntil = chatUntil;
        t.partyText = &party;
        t.partyUntil = partyUntil;
        t.stallSign = stall;
        return t;
    }
};

struct FakeWorld : WindowlessOverlayWorld {
    std::vector<Talker> others;
    std::optional<Talker> own;
    std::vector<std::pair<int32_t, Talker>> players;
    std::vector<int32_t> party;
    std::optional<OverlayGauge> gauge;
    std::vector<std::pair<Vec3, int32_t>> items;

    void forEachActor(const std::function<void(OverlayTalker&)>& visit) override {
        for (Talker& t : others) {
            OverlayTalker v = t.view();
            visit(v);
        }
    }
    std::optional<OverlayTalker> ownActor() override {
        if (!own) return std::nullopt;
        return own->view();
    }
    std::optional<OverlayTalker> findPlayer(int32_t id) override {
        for (auto& p : players)
            if (p.first == id) return p.second.view();
        return std::nullopt;
    }
    std::vector<int32_t> partyMemberIds() override { return party; }
    void forEachGroundItem(const std::function<void(const Vec3&, int32_t)>& visit) override {
        for (const auto& i : items) visit(i.first, i.second);
    }
    std::optional<std::string> itemName(int32_t id) override {
        if (id == 5) return std::string("sword");
        return std::nullopt;
    }
    std::optional<OverlayGauge> ownGauge() override { return gauge; }
};

class OverlayTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        clock.now = 10000;
        addEntry("data/effect/tex/chat.tga");
        addEntry("data/ui/gage.dds");
        Vantrel::setGuiSpriteSink(&sprite);
        Vantrel::FontManager::instance().setTextRecorder(
            [this](const Vantrel::FontManager::TextDraw& d) { texts.push_back(d); });
        OverlayWorld::install(&world);
        for (OverlayPanel* p : std::initializer_list<OverlayPanel*>{chat, drops, gauge}) {
            screen.addChild(p);
            p->createChildren();
            // An identity view: a point at z = -1 is one unit in front of the camera.
            p->setProjectionSource([] { return Vantrel::GUProjection{}; });
        }
    }
    void TearDown() override {
        OverlayWorld::install(nullptr);
        Vantrel::FontManager::instance().setTextRecorder(nullptr);
        Vantrel::setGuiSpriteSink(nullptr);
        InGameTest::TearDown();
    }
    void frame() {
        sprite.draws.clear();
        sprite.glyphs.clear();
        texts.clear();
        chat->draw();
        drops->draw();
        gauge->draw();
    }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    ActorChatPanel* chat = new ActorChatPanel();
    DropItemPanel* drops = new DropItemPanel();
    Gage3DPanel* gauge = new Gage3DPanel();
    RecordingSprite sprite;
    std::vector<Vantrel::FontManager::TextDraw> texts;
    FakeWorld world;
};

TEST_F(OverlayTest, A45ByteLineWrapsInThreeLinesInA132By44Box) {
    world.own = Talker{Vec3(0.0f, -10.0f, -1.0f), "me", std::string(45, 'a'), 20000};
    frame();
    ASSERT_EQ(sprite.draws.size(), 1u);
    const SpriteDraw& box = sprite.draws[0];
    EXPECT_FLOAT_EQ(16 * box.sx, 132.0f);
    EXPECT_FLOAT_EQ(16 * box.sy, 44.0f);
    // Origin x = 512 - 3 x 20, y = 384; the box starts 4 pixels up and left of it.
    EXPECT_FLOAT_EQ(box.tx, 448.0f);
    EXPECT_FLOAT_EQ(box.ty, 380.0f);
    EXPECT_EQ(box.argb, 0x80000000u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, std::string(20, 'a') + "\n" + std::string(20, 'a') + "\n" + std::string(5, 'a'));
    EXPECT_EQ(texts[0].clip.bottom - texts[0].clip.top, 36);
    EXPECT_EQ(texts[0].color, ActorChatPanel::COLOUR_CHAT);
}

// A balloon is wrapped and laid out once and then only moved: its glyphs at a new place are those
// the text drawn afresh there gets, a line changed in place (the same string) is wrapped and laid out
// again, and so is everything after the glyph cache was emptied (a device reset), also when a page's
// texture comes later than its glyphs.
TEST_F(OverlayTest, AKeptBalloonLayoutMovesWithItsTalkerAndFollowsItsText) {
    Vantrel::FontManager& fonts = Vantrel::FontManager::instance();
    // An empty glyph cache, so that a reset later fills it in the same order.
    fonts.createFonts();
    world.own = Talker{Vec3(0.0f, -10.0f, -1.0f), "me", "hello there, a line that wraps", 20000};
    frame();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "hello there, a line\nthat wraps");
    ASSERT_FALSE(sprite.glyphs.empty()) << "no font to draw with";
    const std::vector<GlyphDraw> first = sprite.glyphs;

    // A quarter unit right and down: 128 pixels right, 96 down.
    world.own->position = Vec3(0.25f, -10.25f, -1.0f);
    frame();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].clip.left, 452 + 128);
    EXPECT_EQ(texts[0].clip.top, 384 + 96);
    std::vector<GlyphDraw> moved = first;
    for (GlyphDraw& g : moved) g.x += 128.0f, g.y += 96.0f;
    EXPECT_EQ(sprite.glyphs, moved);
    const std::vector<GlyphDraw> kept = sprite.glyphs;
    sprite.glyphs.clear();
    fonts.drawText(580, 480, "hello there, a line\nthat wraps", ActorChatPanel::COLOUR_CHAT,
                   Vantrel::FontManager::NORMAL, Vantrel::FontManager::LINE_HEIGHT, 2);
    EXPECT_EQ(sprite.glyphs, kept);

    // The same string given another line of the same length, then a longer one: three lines in a
    // box 44 pixels high.
    world.own->chat.assign(30, 'b');
    frame();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, std::string(20, 'b') + "\n" + std::string(10, 'b'));
    EXPECT_EQ(sprite.glyphs.size(), 30u);

    world.own->chat.assign(45, 'a');
    frame();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, std::string(20, 'a') + "\n" + std::string(20, 'a') + "\n" + std::string(5, 'a'));
    ASSERT_EQ(sprite.draws.size(), 1u);
    EXPECT_FLOAT_EQ(16 * sprite.draws[0].sy, 44.0f);
    EXPECT_EQ(sprite.glyphs.size(), 45u);

    // A device reset empties the glyph cache and its pages; the kept layout is made again.
    world.own->chat = "hello there, a line that wraps";
    world.own->position = Vec3(0.0f, -10.0f, -1.0f);
    frame();
    fonts.releaseFonts();
    fonts.createFonts();
    frame();
    EXPECT_EQ(sprite.glyphs, first);
    ASSERT_EQ(fonts.pageCount(), 1);
    for (const GlyphDraw& g : sprite.glyphs) EXPECT_EQ(g.page, fonts.pageTexture(0));

    // After a reset whose page texture could not be made at first, the kept layout draws nothing
    // until the page has one, then every glyph.
    fonts.releaseFonts();
    fonts.createFonts();
    recorder->failTextures(1);
    frame();
    EXPECT_TRUE(sprite.glyphs.empty());
    frame();
    EXPECT_EQ(sprite.glyphs, first);
    ASSERT_EQ(fonts.pageCount(), 1);
    for (const GlyphDraw& g : sprite.glyphs) EXPECT_EQ(g.page, fonts.pageTexture(0));
}

// One text drawn at two widths in a frame, a hovered name and the same name over a party member,
// is wrapped for each width, frame after frame.
TEST_F(OverlayTest, OneTextAtTwoWidthsIsWrappedForEach) {
    const std::string name = "abcdefghijklmnopqrstuvwxy";
    HoverName hover;
    hover.position = Vec3(0.0f, -8.0f, -1.0f);
    std::copy(name.begin(), name.end(), hover.name);
    chat->setHoverName(&hover);
    world.party = {7};
    world.players = {{7, Talker{Vec3(0.0f, -8.0f, -1.0f), name}}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frame();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, name);
        EXPECT_EQ(texts[1].text, "abcdefghijklmnopqrst\nuvwxy");
        EXPECT_EQ(texts[1].clip.bottom - texts[1].clip.top, 24);
    }
    chat->setHoverName(nullptr);
}

// Lines keep whole words where a line has a space, never split a two-byte character, and never
// grow longer than the count allows.
TEST(OverlayWrap, LinesBreakAtSpacesAndKeepTwoByteCharactersWhole) {
    const struct {
        const char* text;
        const char* wrapped;
        int lines;
    } cases[] = {
        {"hi there", "hi there", 1},
        {"the quick brown foxes jump", "the quick brown\nfoxes jump", 2},
        {"hello world this is a test", "hello world this is\na test", 2},
        {"aaaaaaaaaaaaaaaaaaaa bbb", "aaaaaaaaaaaaaaaaaaaa\nbbb", 2},
        {"aaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaa\naaaaa", 2},
        {"a abcdefghijklmnopqrstuvwxyz", "a\nabcdefghijklmnopqrst\nuvwxyz", 3},
        // Nineteen bytes and a two-byte character: the line holds 21 bytes rather than split it.
        {"aaaaaaaaaaaaaaaaaaa\xB0\xA1"
         "b",
         "aaaaaaaaaaaaaaaaaaa\xB0\xA1\nb", 2},
        {"\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1 \xB3\xAA\xB3\xAA\xB3\xAA\xB3\xAA\xB3\xAA\xB3\xAA",
         "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\n\xB3\xAA\xB3\xAA\xB3\xAA\xB3\xAA\xB3\xAA\xB3\xAA", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int lines = 0;
        EXPECT_EQ(wrapOverlayText(c.text, 20, &lines), c.wrapped);
        EXPECT_EQ(lines, c.lines);
    }
}

// Seen level from the feet 50 units away, an 8.3-unit figure's head top is at y 320: the chat balloon
// 10 units up starts above it, a stall sign 11 units up above that.
TEST_F(OverlayTest, BalloonsStandAboveTheHead) {
    world.own = Talker{Vec3(0.0f, 0.0f, -50.0f), "me", "hello", 20000};
    world.own->stall = "shop";
    frame();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "hello");
    EXPECT_EQ(texts[0].clip.top, 307);
    EXPECT_EQ(texts[1].text, "shop");
    EXPECT_EQ(texts[1].clip.top, 299);
    ASSERT_EQ(sprite.draws.size(), 2u);
    EXPECT_FLOAT_EQ(sprite.draws[0].ty, 303.0f);
}

TEST_F(OverlayTest, BalloonsExpireBeforeTheRangeTestAndTheRangeEdgeShows) {
    world.own = Talker{Vec3(0.0f, -10.0f, -1.0f), "me"};
    world.others = {
        Talker{Vec3(2000.0f, -10.0f, -1.0f), "far", "expired", 9999},
        Talker{Vec3(1000.0f, -10.0f, -1.0f), "edge", "hello", 20000},
        Talker{Vec3(1001.0f, -10.0f, -1.0f), "past", "hello", 20000},
    };
    frame();
    EXPECT_EQ(world.others[0].chat, "");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "hello");
    // The text stays until its time is up, and goes on the first frame after it.
    clock.now = 20000;
    frame();
    EXPECT_EQ(world.others[1].chat, "hello");
    clock.now = 20001;
    frame();
    EXPECT_EQ(world.others[1].chat, "");
    EXPECT_TRUE(texts.empty());
}

TEST_F(OverlayTest, PartyBalloonsNeedAColonAndNamesShowPlain) {
    world.party = {0, 7, 8};
    world.players = {{7, Talker{Vec3(0.0f, -12.0f, -1.0f), "kim", "", 0, "kim : hi", 20000}},
                     {8, Talker{Vec3(0.0f, -12.0f, -1.0f), "lee", "", 0, "no colon", 20000}}};
    frame();
    std::vector<std::pair<std::string, uint32_t>> drawn;
    for (const auto& t : texts) drawn.push_back({t.text, t.color});
    EXPECT_EQ(drawn,
              (std::vector<std::pair<std::string, uint32_t>>{{" hi", ActorChatPanel::COLOUR_PARTY},
                                                             {"kim", ActorChatPanel::COLOUR_PARTY_NAME},
                                                             {"lee", ActorChatPanel::COLOUR_PARTY_NAME}}));
    EXPECT_EQ(sprite.draws.size(), 1u);
}

TEST_F(OverlayTest, PointsInOrNearTheCameraPlaneDrawNothing) {
    for (float z : {0.0f, -1e-30f, 0.5f}) {
        world.own = Talker{Vec3(0.0f, -10.0f, z), "me", "hello", 20000};
        world.gauge = OverlayGauge{Vec3(-5.0f, -5.0f, z), true, 50, 100};
        gauge->setShowGauge(true);
        frame();
        EXPECT_TRUE(sprite.draws.empty()) << z;
        EXPECT_TRUE(texts.empty()) << z;
    }
    EXPECT_FALSE(projectOverlayPoint(Vec3(1.0f, 1.0f, -1e-30f), Vantrel::GUProjection{}, 20));
    // Far off to the side the place is clamped, not wrapped.
    const auto far = projectOverlayPoint(Vec3(1e30f, 0.0f, -1e-3f), Vantrel::GUProjection{}, 20);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->x, std::numeric_limits<int>::max());
}

TEST_F(OverlayTest, TheGaugeShowsInBattleStanceOnlyWithItsFillWithinTheGauge) {
    gauge->setShowGauge(true);
    struct Case {
        const char* name;
        bool battle;
        int current, maximum;
        int draws;
        float fillTop;  // y of the fill: y0 + 12 - 12 c / m, y0 = 384 - 44
    } cases[] = {
        {"peace stance", false, 50, 100, 0, 0},
        {"half", true, 50, 100, 2, 346},
        {"full", true, 100, 100, 2, 340},
        {"no maximum", true, 50, 0, 2, 340},
        {"over the maximum", true, 150, 100, 2, 340},
        {"below zero", true, -5, 100, 2, 352},
    };
    for (const Case& c : cases) {
        world.gauge = OverlayGauge{Vec3(-5.0f, -5.0f, -1.0f), c.battle, c.current, c.maximum};
        frame();
        ASSERT_EQ(static_cast<int>(sprite.draws.size()), c.draws) << c.name;
        if (c.draws == 0) continue;
        EXPECT_FLOAT_EQ(sprite.draws[0].tx, 508.0f) << c.name;
        EXPECT_FLOAT_EQ(sprite.draws[0].ty, 340.0f) << c.name;
        EXPECT_FLOAT_EQ(sprite.draws[1].ty, c.fillTop) << c.name;
    }
    gauge->setShowGauge(false);
    world.gauge = OverlayGauge{Vec3(-5.0f, -5.0f, -1.0f), true, 50, 100};
    frame();
    EXPECT_TRUE(sprite.draws.empty());
}

TEST_F(OverlayTest, GroundItemNamesShowWhileTheKeyIsHeld) {
    world.items = {
        {Vec3(0.0f, -2.0f, -1.0f), 5}, {Vec3(0.0f, -2.0f, -1.0f), 6}, {Vec3(0.0f, -2.0f, -1.0f), 0}};
    frame();
    EXPECT_TRUE(texts.empty());
    drops->setShowNames(true);
    frame();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "sword");
    EXPECT_EQ(texts[0].color, DropItemPanel::COLOUR_NAME);
}

// Without a world of its own, the drop overlay walks the ground-item table: every model with its
// place and the item its skin shows (-1 for a model without one), a removed one no more.
TEST(OverlayGroundItems, TheDefaultWalkCoversTheGroundItemTable) {
    StaticSkinDataManager& skins = StaticSkinDataManager::instance();
    skins.clear();
    StaticSkinData sword;
    sword.itemId = 5;
    skins.add(sword);
    StaticSkinData armour;
    armour.itemId = 6;
    skins.add(armour);
    ItemModel first(5), second(6), bare;
    skins.clear();
    first.setPosition(Vec3(10.0f, 1.0f, 20.0f));
    second.setPosition(Vec3(-5.0f, 2.0f, 7.0f));
    bare.setPosition(Vec3(1.0f, 0.0f, 1.0f));
    GroundItemTable& table = GroundItemTable::instance();
    table.clear();
    table.add(30, &first);
    table.add(31, &second);
    table.add(32, &bare);
    WindowlessOverlayWorld plain;
    auto walk = [&plain] {
        std::vector<std::pair<int32_t, float>> seen;  // item id, x
        plain.forEachGroundItem([&seen](const Vec3& at, int32_t id) { seen.emplace_back(id, at.x); });
        return seen;
    };
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{5, 10.0f}, {6, -5.0f}, {-1, 1.0f}}), walk());
    table.remove(31);
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{5, 10.0f}, {-1, 1.0f}}), walk());
    table.clear();
}

}  // namespace
