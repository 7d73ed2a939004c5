// The minimap and the world map: the tile parts of two places as exact rectangles, the marker range
// edge, a missing tile drawn as texture 40 and read once, markers by actor type with the party and
// the duel, the folded title bar, the world map's 11 x 9 tiles and its right-button pan, and the
// minimap opening it re-centred.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/mappanels.h"
#include "systemfixture.h"

using Vantrel::Event;

namespace {

// One recorded draw call. The source rectangle and matrix are kept as values, the texture only as
// a pointer, so tests compare texture identity. Elements 12 and 13 of the matrix hold the
// translation, which is the draw's position on screen when nothing is rotated.
struct MapSpriteDraw {
    Platform::GfxTexture* texture;
    Vantrel::GURect source;
    Vantrel::Matrix4 transform;
    float x() const { return transform.m[12]; }
    float y() const { return transform.m[13]; }
};

// Recording sink that takes the place of real drawing. Calls are appended in the order they
// arrive, and the tests depend on that order when they index the first four draws or take the last
// one.
struct MapSprite : Vantrel::GUSpriteSink {
    std::vector<MapSpriteDraw> draws;
    void drawTransform(Platform::GfxTexture* t, const Vantrel::GURect& s, const Vantrel::Matrix4& m,
                       uint32_t) override {
        draws.push_back({t, s, m});
    }
    // Scaled draws are dropped, so the draw counts and positions in these tests cover
    // drawTransform calls alone.
    void drawScaled(Platform::GfxTexture*, const Vantrel::GURect&, float, float, float, float,
                    uint32_t) override {}
};

// World data under the test's control, read by the panels through MapViewSource. Its default place
// (100, 100) is the first one in the tile part test, so the same four rectangles can be expected
// from a drawn minimap.
struct FakeMapWorld : MapViewSource {
    bool hasPlayer = true;
    float x = 100, z = 100;
    Vantrel::Quaternion rotation;
    std::vector<MapActor> around;
    // Both arrays start zeroed, and a test fills just the leading slots. A zero id finds nobody in
    // playerActor unless a test adds a player with id 0.
    std::array<int32_t, GROUP_SIZE> party{}, duel{};
    bool duelOn = false;
    std::vector<std::pair<int32_t, std::pair<float, float>>> players;
    std::string region = "east gate";

    bool player(float& px, float& pz, Vantrel::Quaternion& r) const override {
        // The outputs are written even when hasPlayer is false; the return value alone tells the
        // caller whether there is a player.
        px = x, pz = z, r = rotation;
        return hasPlayer;
    }
    std::string mapCode() const override { return "000"; }
    bool regionName(std::string& name) const override {
        name = region;
        return true;
    }
    std::vector<MapActor> actors() const override { return around; }
    std::array<int32_t, GROUP_SIZE> partyMembers() const override { return party; }
    bool inDuel() const override { return duelOn; }
    std::array<int32_t, GROUP_SIZE> duelMembers() const override { return duel; }
    // Linear search by id. When the id is not in the list the result is false and px and pz keep
    // their old values, which is how a party member out of view is simulated.
    bool playerActor(int32_t id, float& px, float& pz) const override {
        for (const auto& p : players)
            if (p.first == id) {
                px = p.second.first, pz = p.second.second;
                return true;
            }
        return false;
    }
};

TEST(MinimapGeometry, TwoPlacesGiveTheirExactTileParts) {
    using P = MinimapTilePart;
    // Each part is block x, block z, source x, source y, width, height, target x, target y. Eight
    // units make one pixel: 100 / 8 gives 12, and the window starts 66 pixels before that, at -54.
    // That is column 74 of block 9999, leaving 54 pixels there and 79 in block 10000, 133 in all.
    EXPECT_EQ(minimapTileParts(100, 100), (std::vector<P>{{9999, 9999, 74, 74, 54, 54, 1, 0},
                                                          {9999, 10000, 74, 0, 54, 79, 1, 54},
                                                          {10000, 9999, 0, 74, 79, 54, 55, 0},
                                                          {10000, 10000, 0, 0, 79, 79, 55, 54}}));
    // Here the window crosses three blocks in x: 500 / 8 gives 62, so it starts at -4 and takes 4
    // pixels, a whole 128-pixel block, then 1 more. In z, 900 / 8 gives 112 and the start is 46,
    // so 82 rows and 51 rows make up the 133.
    EXPECT_EQ(minimapTileParts(500, 900), (std::vector<P>{{9999, 10000, 124, 46, 4, 82, 1, 0},
                                                          {9999, 10001, 124, 0, 4, 51, 1, 82},
                                                          {10000, 10000, 0, 46, 128, 82, 5, 0},
                                                          {10000, 10001, 0, 0, 128, 51, 5, 82},
                                                          {10001, 10000, 0, 46, 1, 82, 133, 0},
                                                          {10001, 10001, 0, 0, 1, 51, 133, 82}}));
    // West and north of the origin the blocks count down from 9999: at x -1500 (block 9998, pixels
    // -253 to -120) block 9997 ends before the window; z -10 shows rows -67 to 65.
    const std::vector<P> west = minimapTileParts(-1500, -10);
    // The fatal check comes first because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(west.size(), 4u);
    // Pixel -253 lies in block 9998, which spans -256 to -129, so the source column is 3 and 125
    // pixels remain. Row -67 lies in block 9999 at source row 61, with 67 rows left.
    EXPECT_EQ(west.front(), (P{9998, 9999, 3, 61, 125, 67, 1, 0}));
    EXPECT_EQ(mapTileName("012", 9998, 10003), "data/effect/map/d012x9998z10003.bmp");
}

TEST(MinimapGeometry, MarkersReachTheMapsEdgeAndNoFurther) {
    // Offsets are in world units, eight to a pixel. 532 units are 66.5 pixels and land on the last
    // column, 133, while 540 units are 67.5 pixels and fall outside. The centre must keep its half
    // pixel: 66.5 + 66.5 gives 133, whereas a centre cut to 66 would give 132.
    const struct {
        float dx, dz;
        bool drawn;
        int x, y;
    } cases[] = {{0, 0, true, 66, 80},   {532, 0, true, 133, 80}, {540, 0, false, 0, 0},
                 {-532, 0, true, 0, 80}, {-540, 0, false, 0, 0},  {0, 532, true, 66, 147},
                 {0, -540, false, 0, 0}, {8, -8, true, 67, 79}};
    for (const auto& c : cases) {
        // Start values of -1 make a call that returns true without setting the outputs fail the
        // comparison, since no expected coordinate is negative.
        int x = -1, y = -1;
        EXPECT_EQ(minimapMarkerAt(1000, 2000, 1000 + c.dx, 2000 + c.dz, x, y), c.drawn)
            << c.dx << "," << c.dz;
        if (c.drawn) {
            EXPECT_EQ(x, c.x) << c.dx << "," << c.dz;
            EXPECT_EQ(y, c.y) << c.dx << "," << c.dz;
        }
    }
}

TEST(WorldMapGeometry, ElevenByNineTilesAndA128PixelPanMovesOneBlock) {
    WorldMapView view;
    view.playerX = 100;
    view.playerZ = 100;
    const std::vector<WorldMapTile> tiles = worldMapTiles(view);
    ASSERT_EQ(tiles.size(), 99u);
    EXPECT_EQ(view.centreBlockX(), 10000);
    // Tiles run from the lowest block to the highest in both axes, five either side of the centre
    // in x and four in z, which gives 11 * 9 = 99.
    EXPECT_EQ(tiles.front().blockX, 10000 - 5);
    EXPECT_EQ(tiles.front().blockZ, 10000 - 4);
    EXPECT_EQ(tiles.back().blockX, 10000 + 5);
    EXPECT_EQ(tiles.back().blockZ, 10000 + 4);
    // Block 10000's corner (0, 0) lies 100 units (12.5 pixels) up and left of the centre.
    const auto centre = std::find_if(tiles.begin(), tiles.end(), [](const WorldMapTile& t) {
        return t.blockX == 10000 && t.blockZ == 10000;
    });
    ASSERT_NE(centre, tiles.end());
    EXPECT_EQ(centre->x, 499);
    EXPECT_EQ(centre->y, 371);

    // A positive pan moves the picture right, so the block under the centre is one further west:
    // 9999. Block 10000 is still in the list, drawn 128 pixels further right, and z is untouched.
    view.offsetX = 128;
    EXPECT_EQ(view.centreBlockX(), 9999);
    EXPECT_EQ(view.centreBlockZ(), 10000);
    const std::vector<WorldMapTile> panned = worldMapTiles(view);
    const auto moved = std::find_if(panned.begin(), panned.end(), [](const WorldMapTile& t) {
        return t.blockX == 10000 && t.blockZ == 10000;
    });
    ASSERT_NE(moved, panned.end());
    EXPECT_EQ(moved->x, 499 + 128);
    EXPECT_EQ(moved->y, 371);
}

// Fixture that puts both panels in the base fixture's window system, with the fake world as their
// data source and the recording sink receiving their draws.
class MapPanelTest : public systemtest::SystemWindowTest {
protected:
    void SetUp() override {
        SystemWindowTest::SetUp();
        // This is the one map tile the fixture adds, so the other blocks around the player act as
        // missing tiles.
        addEntry("data/effect/map/d000x10000z10000.bmp");
        MapViewSource::install(&world);
        Vantrel::setGuiSpriteSink(&sprite);
        minimap = place(new MapPanel());
        worldMap = place(new TotalMapPanel());
        // The world map starts hidden so that a test must open it, either directly or through the
        // minimap.
        worldMap->setVisible(false);
        minimap->setWorldMap(worldMap);
    }
    void TearDown() override {
        // The sink and the world are members of this fixture but are registered globally. Both
        // registrations are cleared here, before the members are destroyed, or the globals would
        // be left dangling.
        Vantrel::setGuiSpriteSink(nullptr);
        MapViewSource::install(nullptr);
        // The cursor manager is a shared instance, so pointers added by one test would otherwise
        // still be there in the next.
        CursorManager::instance().clear();
        SystemWindowTest::TearDown();
    }
    // Clears the record first, so the result holds a single frame. It is returned by value and
    // stays valid after a later draw clears the record again.
    std::vector<MapSpriteDraw> drawMinimap() {
        sprite.draws.clear();
        minimap->draw();
        return sprite.draws;
    }
    // The draws of one UI texture, as (x, y) pairs relative to the minimap.
    std::vector<std::pair<int, int>> marks(const std::vector<MapSpriteDraw>& draws, int uiTexture) const {
        std::vector<std::pair<int, int>> at;
        for (const MapSpriteDraw& d : draws)
            if (d.texture == GamePanel::uiAtlas(uiTexture))
                at.emplace_back(static_cast<int>(d.x()) - (1024 - 135), static_cast<int>(d.y()));
        return at;
    }
    // Counts the archive reads of exactly this name. A read of a missing entry counts too, which
    // lets the tests show that a failed lookup is not repeated.
    int reads(const std::string& name) const {
        return static_cast<int>(std::count(archiveReads.begin(), archiveReads.end(), name));
    }

    FakeMapWorld world;
    MapSprite sprite;
    MapPanel* minimap = nullptr;
    TotalMapPanel* worldMap = nullptr;
};

TEST_F(MapPanelTest, MissingTilesDrawTexture40AndAreReadOnce) {
    const std::vector<MapSpriteDraw> first = drawMinimap();
    // The second frame must be served from the cache. Without it the read counts below would not
    // show that tiles are kept between draws.
    drawMinimap();
    EXPECT_EQ(minimap->tileCache().size(), 4u);
    EXPECT_EQ(reads("data/effect/map/d000x9999z9999.bmp"), 1);
    EXPECT_EQ(reads("data/effect/map/d000x10000z10000.bmp"), 1);
    // The four parts come first: three missing ones on texture 40, the present tile last.
    ASSERT_GE(first.size(), 4u);
    Platform::GfxTexture* fallback = GamePanel::uiAtlas(40);
    EXPECT_EQ(first[0].texture, fallback);
    EXPECT_EQ(first[1].texture, fallback);
    EXPECT_EQ(first[2].texture, fallback);
    EXPECT_NE(first[3].texture, fallback);
    EXPECT_NE(first[3].texture, nullptr);
    // GURect holds left, top, right and bottom, unlike the width and height in a tile part. The
    // fourth part, 79 by 79 at target (55, 54), becomes this rectangle, and its y on screen has 16
    // added for the bar above the map.
    EXPECT_EQ(first[3].source, (Vantrel::GURect{0, 0, 79, 79}));
    EXPECT_EQ(first[3].x(), 1024 - 135 + 55);
    EXPECT_EQ(first[3].y(), 16 + 54);
    EXPECT_EQ(first[0].source, (Vantrel::GURect{74, 74, 128, 128}));
}

TEST_F(MapPanelTest, MarkersByKindWithThePartyAndTheDuelAndTheHeadingArrow) {
    // The third number is the actor type: 1 is drawn with texture 53, 2 with 51 and 3 with 50. The
    // second actor is 540 units away and must be dropped, and the type 4 actor at the player's own
    // place must add no mark to the textures checked.
    world.around = {
        {100 + 532, 100, 2}, {100 + 540, 100, 2}, {100, 100 + 16, 3}, {92, 100, 1}, {100, 100, 4}};
    world.players = {{5, {100, 140}}, {6, {100, 60}}};
    world.party = {5, 0, 9};  // 9 is not in view
    world.duel = {6};
    std::vector<MapSpriteDraw> draws = drawMinimap();
    EXPECT_EQ(marks(draws, 51), (std::vector<std::pair<int, int>>{{133, 80}}));
    EXPECT_EQ(marks(draws, 50), (std::vector<std::pair<int, int>>{{66, 82}}));
    EXPECT_EQ(marks(draws, 53), (std::vector<std::pair<int, int>>{{65, 80}}));
    // Party member 5 stands 40 units further in z, which is 5 pixels down from 80. Ids 0 and 9 are
    // not found and leave no mark.
    EXPECT_EQ(marks(draws, 52), (std::vector<std::pair<int, int>>{{66, 85}}));
    world.duelOn = true;
    draws = drawMinimap();
    // Duel member 6 appears only once inDuel is true. It shares texture 51 with type 2 actors and
    // is drawn after them; 40 units less in z puts it at 80 - 5 = 75.
    EXPECT_EQ(marks(draws, 51), (std::vector<std::pair<int, int>>{{133, 80}, {66, 75}}));
    // The arrow turns about its point (6, 6): facing +x the angle is atan2(1, 0), a quarter turn.
    world.rotation.setRotationY(static_cast<float>(M_PI / 2));
    draws = drawMinimap();
    ASSERT_FALSE(draws.empty());
    // The arrow is the last draw of the frame, so it lies over the markers.
    const MapSpriteDraw& arrow = draws.back();
    EXPECT_EQ(arrow.texture, GamePanel::uiAtlas(13));
    EXPECT_NEAR(std::fabs(arrow.transform.m[1]), 1.0f, 1e-5f);  // sin of the quarter turn
    // The pivot stays where it would be unturned: (67 + 6, 82 + 6) inside the panel.
    const float px = 6 * arrow.transform.m[0] + 6 * arrow.transform.m[4] + arrow.x();
    const float py = 6 * arrow.transform.m[1] + 6 * arrow.transform.m[5] + arrow.y();
    EXPECT_NEAR(px, 1024 - 135 + 73, 1e-3f);
    EXPECT_NEAR(py, 88, 1e-3f);
    EXPECT_EQ(minimap->xLabel()->getText(), "100");
    EXPECT_EQ(minimap->zLabel()->getText(), "100");
    EXPECT_EQ(minimap->regionLabel()->getText(), "east gate");
}

TEST_F(MapPanelTest, FoldedOnlyTheTitleBarIsDrawnAndTheMapButtonOpensTheWorldMapCentred) {
    Vantrel::GUComponent* bar = minimap->childAt(0);
    auto* fold = static_cast<Vantrel::GUPanel*>(bar)->findChild(MapPanel::ID_FOLD);
    ASSERT_NE(fold, nullptr);
    EXPECT_TRUE(clickOn(*fold, Vantrel::EVENT_MOUSE_UP));
    EXPECT_FALSE(minimap->mapFrame()->isVisible());
    EXPECT_FALSE(minimap->infoBar()->isVisible());
    const std::vector<MapSpriteDraw> folded = drawMinimap();
    ASSERT_EQ(folded.size(), 4u);  // the bar and its three buttons
    for (const MapSpriteDraw& d : folded) EXPECT_EQ(d.texture, GamePanel::uiAtlas(1));
    // No frame was drawn before folding, so an empty cache shows that a folded minimap does not
    // even load its tiles.
    EXPECT_EQ(minimap->tileCache().size(), 0u);
    // Unfolds the minimap again, since the release further down must land on the map area.
    clickOn(*fold, Vantrel::EVENT_MOUSE_UP);

    // A pan, then the minimap's map button: the world map opens centred again.
    worldMap->setVisible(true);
    // Panning depends on the held state of the right button, which is set here apart from the
    // events themselves.
    links.rightDown = true;
    route(Vantrel::EVENT_MOUSE_DOWN, 500, 400, 2);
    route(Vantrel::EVENT_MOUSE_MOVE, 628, 400, 0);
    // The pan is the pointer's travel since the press: 628 - 500 = 128.
    EXPECT_EQ(worldMap->offsetX(), 128);
    worldMap->setVisible(false);
    links.rightDown = false;
    EXPECT_TRUE(route(Vantrel::EVENT_MOUSE_UP, 1024 - 135 + 60, 16 + 60, 1));
    EXPECT_EQ(services.take(), std::vector<std::string>{"sound 862020101"});
    EXPECT_TRUE(worldMap->isVisible());
    EXPECT_EQ(worldMap->offsetX(), 0);
    EXPECT_EQ(worldMap->offsetY(), 0);
}

TEST_F(MapPanelTest, TheWorldMapPansWithTheRightButtonAndClosesOnALeftReleaseOrAKey) {
    Platform::GfxTexture* stand = GamePanel::uiAtlas(1);
    Platform::GfxTexture* rotate = GamePanel::uiAtlas(2);
    // Two pointers with different ids are registered so that the checks on current() can tell the
    // panning cursor from the normal one.
    CursorManager::instance().addPointer(CursorManager::STAND, stand);
    CursorManager::instance().addPointer(CursorManager::ROTATE, rotate);
    worldMap->setVisible(true);
    sprite.draws.clear();
    worldMap->draw();
    ASSERT_EQ(sprite.draws.size(), 100u);  // 99 tiles and the marker
    // The cache has an entry for each of the 99 tiles, although just one of them exists in the
    // archive, so missing tiles are remembered here as well.
    EXPECT_EQ(worldMap->tileCache().size(), 99u);
    EXPECT_EQ(sprite.draws.back().texture, GamePanel::uiAtlas(41));

    // The window's own answers (the screen's routing reports moves over it as not taken).
    auto mapEvent = [this](uint8_t type, int x, int y, int button) {
        Event e(0, type, x, y, button, 0);
        return worldMap->onEvent(&e);
    };
    links.rightDown = true;
    EXPECT_TRUE(mapEvent(Vantrel::EVENT_MOUSE_DOWN, 300, 300, 2));
    EXPECT_TRUE(mapEvent(Vantrel::EVENT_MOUSE_MOVE, 310, 290, 0));
    EXPECT_TRUE(mapEvent(Vantrel::EVENT_MOUSE_MOVE, 340, 250, 0));
    // The offset is measured from the press at (300, 300), not summed over the moves: 340 - 300 =
    // 40 and 250 - 300 = -50. Adding each move's distance from the press would give 50 and -60.
    EXPECT_EQ(worldMap->offsetX(), 40);
    EXPECT_EQ(worldMap->offsetY(), -50);
    ASSERT_NE(CursorManager::instance().current(), nullptr);
    EXPECT_EQ(CursorManager::instance().current()->getId(), CursorManager::ROTATE);
    links.rightDown = false;
    EXPECT_TRUE(mapEvent(Vantrel::EVENT_MOUSE_MOVE, 400, 400, 0));  // taken, no effect
    EXPECT_EQ(worldMap->offsetX(), 40);
    // Releasing the right button ends a pan and must leave the map open; it is the left release
    // that closes it.
    EXPECT_TRUE(route(Vantrel::EVENT_MOUSE_UP, 400, 400, 2));
    EXPECT_TRUE(worldMap->isVisible());
    EXPECT_TRUE(route(Vantrel::EVENT_MOUSE_UP, 400, 400, 1));
    EXPECT_FALSE(worldMap->isVisible());
    // After the map closes the cursor must be back to STAND, or the rotate pointer would remain on
    // screen.
    EXPECT_EQ(CursorManager::instance().current()->getId(), CursorManager::STAND);

    worldMap->setVisible(true);
    Event down(0, Vantrel::EVENT_KEY_DOWN, 'a', 'a', 0);
    EXPECT_TRUE(worldMap->onEvent(&down));
    EXPECT_FALSE(worldMap->isVisible());
    // The wheel is the counterexample: an open world map does not take it, so onEvent returns
    // false.
    Event wheel(0, Vantrel::EVENT_MOUSE_WHEEL, 0, 0, 0, 0);
    worldMap->setVisible(true);
    EXPECT_FALSE(worldMap->onEvent(&wheel));
}

}  // namespace
