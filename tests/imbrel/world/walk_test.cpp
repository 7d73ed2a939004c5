// The terrain window: loader pool, first init and recentring in both window sizes, and the queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <set>
#include <sstream>
#include <thread>

#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "tools/mkdata/mapwriter.h"
#include "vantrel/render/vcamera.h"
#include "worldfixture.h"

using Vantrel::Ray;
using Vantrel::Vec3;

namespace {

// Maps 7 and 8: 7 x 7 blocks from (10000, 10000), without (10003, 10001) and (10005, 10005). Every
// block uses texture 1 and the texture of its column (2 to 8); map 8's blocks also use 9 (type 0).
std::string walkMap(int map) {
    std::ostringstream s;
    s << "@map " << map << "\n";
    for (int id = 1; id <= 10; ++id) s << "texture " << id << " " << (id == 9 ? 0 : 1) << " t" << id << "\n";
    for (int bx = 10000; bx < 10007; ++bx) {
        for (int bz = 10000; bz < 10007; ++bz) {
            if ((bx == 10003 && bz == 10001) || (bx == 10005 && bz == 10005)) continue;
            s << "block " << bx << " " << bz << "\n  ground flat " << (map == 7 ? 10 : 20)
              << "\n  textures 1 " << (2 + bx - 10000) << (map == 8 ? " 9" : "") << "\n";
        }
    }
    return s.str();
}

float centreOf(int b) {
    return (b - 10000) * 1024.0f + 512.0f;
}

struct Options : StandaloneTerrainNeighbours {
    int back = 0;
    int stops = 0;
    std::vector<float> windResets, windLimits, fog;
    int backView() override { return back; }
    void stopAllSounds() override { ++stops; }
    void resetWind(float z) override { windResets.push_back(z); }
    void setWindLimit(float z) override { windLimits.push_back(z); }
    void setFogDistance(float d) override { fog.push_back(d); }
    // Each window change with the centre the window still had then ("none" before the first).
    void windowChanging() override {
        const Terrain* c = manager ? manager->slot(12) : nullptr;
        changes.push_back(c ? std::to_string(c->blockX()) + " " + std::to_string(c->blockZ()) : "none");
    }
    const TerrainManager* manager = nullptr;
    std::vector<std::string> changes;
};

class WalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive.addMap(walkMap(7));
        archive.addMap(walkMap(8));
        archive.open();
    }

    // The manager is built on a thread of its own, as the loading screen does.
    void build(int backView) {
        options.back = backView;
        std::thread loading([&] {
            manager = std::make_unique<TerrainManager>(loader, pool, &options, &factory);
            loader.setMap("007");
            manager->setIndoor(false);
        });
        loading.join();
    }

    // Every slot within the window holds the block of its place on the current map (or nothing where
    // the map has none), no block twice, each in use; nothing outside the window.
    void checkSlots(int bx, int bz, int map) {
        int r = manager->viewDistance() > 1000.0f ? 2 : 1;
        ASSERT_NE(manager->slot(12), nullptr);
        std::set<Terrain*> seen;
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dz = -2; dz <= 2; ++dz) {
                Terrain* t = manager->slot(5 * (dx + 2) + (dz + 2));
                bool inside = std::abs(dx) <= r && std::abs(dz) <= r;
                bool listed = loader.hasBlock(bx + dx, bz + dz);
                if (!inside || !listed) {
                    EXPECT_EQ(t, nullptr) << dx << "," << dz;
                    continue;
                }
                ASSERT_NE(t, nullptr) << dx << "," << dz;
                EXPECT_EQ(t->blockX(), bx + dx);
                EXPECT_EQ(t->blockZ(), bz + dz);
                EXPECT_EQ(t->mapId(), map);
                EXPECT_TRUE(t->inUse());
                EXPECT_TRUE(seen.insert(t).second);
            }
        }
    }

    struct Step {
        const char* what;
        int dx, dz;
        size_t entering, leaving;
        int loads;
    };
    // Each step: the window follows, holds the right blocks, takes the entering blocks' references
    // once each before releasing the leaving ones once each, and loads only what was not pooled.
    void walk(int bx, int bz, const Step* steps, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Step& s = steps[i];
            factory.journal.clear();
            int loads = loader.loadCount();
            ASSERT_TRUE(manager->recentre(centreOf(bx + s.dx), centreOf(bz + s.dz))) << s.what;
            bx += s.dx;
            bz += s.dz;
            checkSlots(bx, bz, manager->mapId());
            auto acquired = journalOf("acquire");
            auto released = journalOf("release");
            EXPECT_EQ(acquired.size(), s.entering) << s.what;
            EXPECT_EQ(released.size(), s.leaving) << s.what;
            EXPECT_EQ(std::set<std::string>(acquired.begin(), acquired.end()).size(), acquired.size())
                << s.what;
            EXPECT_EQ(std::set<std::string>(released.begin(), released.end()).size(), released.size())
                << s.what;
            EXPECT_EQ(loader.loadCount() - loads, s.loads) << s.what;
            size_t lastAcquire = 0, firstRelease = factory.journal.size();
            for (size_t k = 0; k < factory.journal.size(); ++k) {
                if (factory.journal[k].find(" acquire") != std::string::npos) lastAcquire = k;
                if (factory.journal[k].find(" release") != std::string::npos &&
                    firstRelease == factory.journal.size())
                    firstRelease = k;
            }
            EXPECT_LT(lastAcquire, firstRelease) << s.what;
        }
    }

    // Blocks that acquired or released their textures since the last call ("bx bz" each).
    std::multiset<std::string> journalOf(const std::string& what) {
        std::multiset<std::string> out;
        for (const std::string& line : factory.journal) {
            std::istringstream in(line);
            std::string slot, verb, bx, bz;
            in >> slot >> verb >> bx >> bz;
            if (slot == "1" && verb == what) out.insert(bx + " " + bz);
        }
        return out;
    }

    TextureLoads textures;
    WorldArchive archive;
    ErrorLogLines log;
    TerrainLoader loader;
    TerrainPool pool;
    Options options;
    RecordingFactory factory;
    std::unique_ptr<TerrainManager> manager;
};

TEST_F(WalkTest, NarrowWindowWalks) {
    build(0);
    EXPECT_EQ(manager->viewDistance(), 600.0f);
    EXPECT_FALSE(manager->recentre(0, 0));  // no centre yet

    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10003), 7));
    checkSlots(10003, 10003, 7);
    EXPECT_EQ(loader.loadCount(), 9);
    EXPECT_EQ(options.stops, 1);
    ASSERT_EQ(options.windResets.size(), 1u);
    EXPECT_EQ(options.windResets[0], 3072.0f);

    // Still inside: nothing happens.
    factory.journal.clear();
    EXPECT_TRUE(manager->recentre(centreOf(10003) + 500, centreOf(10003) - 500));
    EXPECT_TRUE(factory.journal.empty());

    Step steps[] = {
        {"straight +x", 1, 0, 3, 3, 3},     {"back -x", -1, 0, 3, 3, 0},
        {"straight +z", 0, 1, 3, 3, 3},     {"diagonal past a hole", 1, 1, 4, 5, 3},
        {"diagonal back", -1, -1, 5, 4, 0}, {"diagonal", -1, 1, 5, 5, 4},
    };
    walk(10003, 10003, steps, std::size(steps));
    EXPECT_EQ(options.windLimits.back(), 5.0f * 1024.0f);

    // A one-block step into a missing block: false, the window stays.
    ASSERT_TRUE(manager->firstInit(centreOf(10002), centreOf(10002), 7));
    EXPECT_FALSE(manager->recentre(centreOf(10003), centreOf(10001)));
    checkSlots(10002, 10002, 7);
}

TEST_F(WalkTest, WideWindowWalksAndSurvivesAMapChange) {
    build(1);
    EXPECT_EQ(manager->viewDistance(), 1800.0f);
    EXPECT_EQ(manager->windowBegin(), 0);
    EXPECT_EQ(manager->windowEnd(), 5);
    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10003), 7));
    checkSlots(10003, 10003, 7);
    EXPECT_EQ(loader.loadCount(), 23);
    Step steps[] = {
        {"diagonal", 1, 1, 9, 8, 9},
        {"back", -1, -1, 8, 9, 0},
        {"straight -z", 0, -1, 5, 4, 5},
    };
    walk(10003, 10003, steps, std::size(steps));

    // The old map's blocks near the centre must not keep the pool busy.
    ASSERT_TRUE(loader.setMap("008"));
    log.clear();
    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10002), 8));
    checkSlots(10003, 10002, 8);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    float h = 0;
    EXPECT_TRUE(manager->getHeight(centreOf(10003), centreOf(10002), h));
    EXPECT_EQ(h, 20.0f);
    // The outer ring is drawn, never asked.
    EXPECT_FALSE(manager->getHeight(centreOf(10005), centreOf(10002), h));
    EXPECT_EQ(h, TerrainManager::NO_GROUND);
}

TEST_F(WalkTest, FailedBlockIsLoadedAgain) {
    build(0);
    std::vector<uint8_t> good = *archive.find("data/map007/dat/d007x10004z10003.ted");
    archive.find("data/map007/dat/d007x10004z10003.ted")->resize(100);
    archive.open();
    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10003), 7));
    EXPECT_EQ(manager->slot(17), nullptr);
    EXPECT_TRUE(log.has(
        "[data/map007/dat/d007x10004z10003.map] cannot open data/map007/dat/d007x10004z10003.ted error"));
    EXPECT_FALSE(manager->recentre(centreOf(10004), centreOf(10003)));  // no block to step onto

    *archive.find("data/map007/dat/d007x10004z10003.ted") = good;
    archive.open();
    int loads = loader.loadCount();
    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10003), 7));
    EXPECT_EQ(loader.loadCount() - loads, 1);  // the failed place only; the others are revived
    checkSlots(10003, 10003, 7);
}

TEST_F(WalkTest, JumpsReinitialiseTheWindow) {
    build(0);
    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10003), 7));
    log.clear();
    ASSERT_TRUE(manager->recentre(centreOf(10006), centreOf(10004)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[TerrainManager::recentre] jump (3, 1)"});
    checkSlots(10006, 10004, 7);
    EXPECT_EQ(options.stops, 2);  // like a teleport
    // Into a block the map does not list: false, the window stays.
    EXPECT_FALSE(manager->recentre(centreOf(10003), centreOf(10001)));
    EXPECT_FALSE(manager->recentre(centreOf(10020), centreOf(10004)));
    checkSlots(10006, 10004, 7);
    // Steps within one block still follow.
    EXPECT_TRUE(manager->recentre(centreOf(10005), centreOf(10003)));
    checkSlots(10005, 10003, 7);
}

// The window tells its neighbours once before each change, while the old window still stands: a first
// init, a step into the next block, a jump (once, though it starts afresh); not a step within the
// block, nor a refused step.
TEST_F(WalkTest, EveryWindowChangeIsAnnouncedOnceBeforehand) {
    build(0);
    options.manager = manager.get();
    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10003), 7));
    EXPECT_TRUE(manager->recentre(centreOf(10003) + 500, centreOf(10003)));
    ASSERT_TRUE(manager->recentre(centreOf(10004), centreOf(10003)));
    EXPECT_FALSE(manager->recentre(centreOf(10020), centreOf(10003)));
    ASSERT_TRUE(manager->recentre(centreOf(10002), centreOf(10005)));
    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10003), 7));
    EXPECT_EQ(options.changes,
              (std::vector<std::string>{"none", "10003 10003", "10004 10003", "10002 10005"}));
}

TEST_F(WalkTest, FailedFirstInitLeavesAnEmptyWindow) {
    build(0);
    log.clear();
    EXPECT_FALSE(manager->firstInit(centreOf(10003), centreOf(10001), 7));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"first terrain init (10003, 10001, 7)"});
    for (int i = 0; i < 25; ++i) EXPECT_EQ(manager->slot(i), nullptr);
    float h = 0;
    Vec3 out;
    EXPECT_FALSE(manager->recentre(centreOf(10003), centreOf(10002)));
    EXPECT_FALSE(manager->getHeight(centreOf(10003), centreOf(10001), h));
    EXPECT_TRUE(manager->isInsideSolid(Vec3(centreOf(10003), 0, centreOf(10001))));
    EXPECT_FALSE(manager->clipMovement(Vec3(), Vec3(10, 0, 10), out));
    EXPECT_FALSE(manager->pick(Ray(Vec3(0, 100, 0), Vec3(0, -100, 0)), out));
}

// Every id with a bucket has exactly one pool user and every id without one none, unless it was
// purged (those keep their user until the idle sweep frees the texture).
void expectUsersMatchBuckets(TerrainPool& pool, const std::set<int>& purged = {}) {
    for (int id = 0; id < pool.count(); ++id) {
        int expect = TileTexture::get(id) != nullptr || purged.count(id) ? 1 : 0;
        EXPECT_EQ(pool.users(id), expect) << "id " << id;
    }
}

TEST_F(WalkTest, TextureUsersFollowTheWindow) {
    build(0);
    ASSERT_EQ(pool.count(), 11);
    ASSERT_TRUE(manager->firstInit(centreOf(10003), centreOf(10003), 7));
    expectUsersMatchBuckets(pool);
    EXPECT_EQ(textures.loadsOf("data/map000/texture/t1.dds"), 1);  // the centre's preload
    EXPECT_EQ(textures.loadsOf("data/map000/texture/t5.dds"), 1);
    EXPECT_EQ(textures.loadsOf("data/map000/texture/t4.dds"), 0);  // a neighbour's: loads on first draw

    int bx = 10003;
    for (int dx : {1, 1, -1, 1, -1, -1, -1}) {
        ASSERT_TRUE(manager->recentre(centreOf(bx + dx), centreOf(10003)));
        bx += dx;
        expectUsersMatchBuckets(pool);
        for (int id = 2; id <= 8; ++id) {
            bool used = std::abs(id - 2 + 10000 - bx) <= 1;
            EXPECT_EQ(pool.users(id), used ? 1 : 0) << bx << " id " << id;
        }
        manager->preloadTextures(centreOf(bx), centreOf(10003));
        pool.getTexture(1);
    }
    // The texture every block uses never left the window's users, so it never loaded again.
    EXPECT_EQ(textures.loadsOf("data/map000/texture/t1.dds"), 1);
    EXPECT_TRUE(pool.handle(1)->isLoaded());

    // A teleport purges the old window's entries without telling the pool: their ids keep a user and
    // their textures stay loaded until the idle sweep.
    ASSERT_TRUE(loader.setMap("008"));
    ASSERT_TRUE(manager->firstInit(centreOf(10000), centreOf(10006), 8));
    std::set<int> purged;
    for (int id : {4, 5}) purged.insert(id);  // the last window held columns 10001 to 10003
    expectUsersMatchBuckets(pool, purged);
    EXPECT_EQ(pool.users(9), 1);  // type 0: counted
    EXPECT_TRUE(pool.handle(4)->isLoaded());
    EXPECT_EQ(textures.loadsOf(""), 0);  // and never loaded

    Vantrel::GHTexManager& sweeper = Vantrel::GHTexManager::instance();
    textures.advance(TerrainPool::IDLE_UNLOAD_MS - 1000);
    sweeper.requestSweepAll();
    sweeper.update();
    EXPECT_TRUE(pool.handle(4)->isLoaded());
    textures.advance(2000);
    sweeper.requestSweepAll();
    sweeper.update();
    EXPECT_FALSE(pool.handle(4)->isLoaded());
    EXPECT_EQ(pool.users(4), 1);
}

TEST_F(WalkTest, ManagerOnASecondThreadAndViewOptions) {
    build(2);
    EXPECT_EQ(manager->viewDistance(), 1000.0f);
    EXPECT_EQ(manager->windowBegin(), 1);
    struct Case {
        float in, stored;
    } cases[] = {{4200.0f, 1000.0f}, {4199.0f, 4199.0f}, {5000.0f, 1000.0f}, {600.0f, 600.0f}};
    for (const Case& c : cases) {
        manager->setViewDistance(c.in);
        EXPECT_EQ(manager->viewDistance(), c.stored) << c.in;
        EXPECT_EQ(options.fog.back(), c.stored);
    }
    // The camera gives the extents, the view distance the far plane.
    Vantrel::GPerspectiveCamera camera;
    ASSERT_TRUE(camera.setFrustum(-2, 2, -1, 1, 5, 9999));
    manager->setCamera(camera);
    const Vantrel::GFrustum& f = manager->cameraFrustum();
    EXPECT_GE(f.planes[Vantrel::GFrustum::FAR_PLANE].distance(Vec3(0, 0, -599)), 0.0f);
    EXPECT_LT(f.planes[Vantrel::GFrustum::FAR_PLANE].distance(Vec3(0, 0, -601)), 0.0f);
    EXPECT_LT(f.planes[Vantrel::GFrustum::LEFT].distance(Vec3(-3, 0, -5)), 0.0f);
    EXPECT_GE(f.planes[Vantrel::GFrustum::LEFT].distance(Vec3(-1.9f, 0, -5)), 0.0f);

    options.back = 1;
    manager->applyViewOption();
    EXPECT_EQ(manager->windowEnd(), 5);
    manager->setIndoor(true);
    EXPECT_EQ(manager->viewDistance(), 300.0f);
    EXPECT_EQ(manager->windowBegin(), 0);  // kept from before
    EXPECT_EQ(manager->windowEnd(), 5);
}

// Map 9: the centre (10000, 10000) flat at 0 with a SOLID square, its +x neighbour flat at 100, no
// block at (9999, 10001).
const char* const QUERY_MAP = R"(@map 9
block 9999 9999
  ground flat 0
block 9999 10000
  ground flat 0
block 10000 9999
  ground flat 0
block 10000 10000
  ground flat 0
  solid 100 100 100 110 110 110 110 100
  up 0 40 0  0 40 1024  1024 40 0
block 10000 10001
  ground flat 0
block 10001 9999
  ground flat 0
block 10001 10000
  ground flat 100
  solid 1100 100 1100 110 1110 110 1110 100
block 10001 10001
  ground flat 0
)";

TEST(TerrainQueries, InnerWindowAnswers) {
    TextureLoads textures;
    WorldArchive archive;
    archive.addMap(QUERY_MAP);
    archive.open();
    TerrainLoader loader;
    TerrainPool pool;
    ErrorLogLines log;
    TerrainManager manager(loader, pool);
    EXPECT_TRUE(log.has("[TerrainPool::init] file(data/map000/texture/bgtexture.lst) open error"));
    EXPECT_TRUE(log.has("[TerrainManager] !!!! texture preload fail !!!! "));
    EXPECT_EQ(manager.pool(), nullptr);
    ASSERT_TRUE(loader.setMap("009"));
    manager.setIndoor(false);
    ASSERT_TRUE(manager.firstInit(500, 500, 9));

    float ground = 0, ceiling = 0;
    EXPECT_TRUE(manager.getHeights(300, 200, ground, ceiling));
    EXPECT_EQ(ground, 0.0f);
    EXPECT_EQ(ceiling, 40.0f);
    EXPECT_TRUE(manager.getHeight(1500, 500, ground));
    EXPECT_EQ(ground, 100.0f);
    EXPECT_FALSE(manager.getHeight(-500, 1500, ground));  // the missing block
    EXPECT_EQ(ground, TerrainManager::NO_GROUND);
    EXPECT_FALSE(manager.getHeight(2500, 500, ground));  // outside the inner window
    EXPECT_FALSE(manager.getHeights(2500, 500, ground, ceiling));
    EXPECT_EQ(ceiling, TerrainManager::NO_CEILING);

    // The centre's hit wins over a nearer one in a neighbour.
    Vec3 hit;
    ASSERT_TRUE(manager.pick(Ray(Vec3(1300, 200, 500), Vec3(700, -100, 500)), hit));
    EXPECT_NEAR(hit.y, 0.0f, 1e-3);
    EXPECT_NEAR(hit.x, 900.0f, 0.05);
    ASSERT_TRUE(manager.pick(Ray(Vec3(1500, 300, 500), Vec3(1500, 0, 500)), hit));  // no centre hit
    EXPECT_NEAR(hit.y, 100.0f, 1e-3);
    EXPECT_FALSE(manager.pick(Ray(Vec3(500, -10, 500), Vec3(500, -300, 500)), hit));
    EXPECT_TRUE(manager.isRayBlocked(Ray(Vec3(500, 10, 500), Vec3(600, -10, 500))));
    EXPECT_FALSE(manager.isRayBlocked(Ray(Vec3(500, 10, 500), Vec3(600, 10, 500))));

    struct SolidCase {
        const char* what;
        Vec3 p;
        bool inside;
    } solidCases[] = {
        {"centre square", {105, 0, 105}, true},       {"centre, open ground", {300, 0, 300}, false},
        {"neighbour square", {1105, 0, 105}, true},   {"neighbour, open ground", {1300, 0, 105}, false},
        {"missing neighbour", {-500, 0, 1500}, true}, {"beyond the inner window", {3000, 0, 500}, true},
    };
    for (const SolidCase& c : solidCases) EXPECT_EQ(manager.isInsideSolid(c.p), c.inside) << c.what;

    struct ClipCase {
        const char* what;
        Vec3 from, to;
        bool clipped;
        float x, z;
    } clipCases[] = {
        {"into the centre square", {95, 0, 105}, {105, 0, 105}, true, 99.99f, 105},
        {"across the border into the neighbour's square",
         {1000, 0, 105},
         {1105, 0, 105},
         true,
         1099.99f,
         105},
        {"open ground", {300, 0, 300}, {320, 0, 300}, false, 0, 0},
        {"into the missing block", {-10, 0, 1000}, {-20, 0, 1030}, false, 0, 0},
        {"beyond the inner window", {1000, 0, 105}, {3500, 0, 105}, false, 0, 0},
    };
    for (const ClipCase& c : clipCases) {
        Vec3 out(-1, 77, -1);
        EXPECT_EQ(manager.clipMovement(c.from, c.to, out), c.clipped) << c.what;
        if (c.clipped) {
            EXPECT_NEAR(out.x, c.x, 1e-3) << c.what;
            EXPECT_NEAR(out.z, c.z, 1e-3) << c.what;
            EXPECT_EQ(out.y, 77.0f);  // y is not written
        }
    }

    // The segment-box test.
    Vantrel::GBoundingBox box(Vec3(0, 0, 0), Vec3(10, 10, 10));
    EXPECT_EQ(TerrainManager::segmentMeetsBox(box, Ray(Vec3(5, 5, 5), Vec3(50, 5, 5))), 2);
    EXPECT_EQ(TerrainManager::segmentMeetsBox(box, Ray(Vec3(-5, 5, 5), Vec3(50, 5, 5))), 1);
    EXPECT_EQ(TerrainManager::segmentMeetsBox(box, Ray(Vec3(-5, 5, 5), Vec3(-1, 5, 5))), 0);  // too short
    EXPECT_EQ(TerrainManager::segmentMeetsBox(box, Ray(Vec3(-5, 5, 5), Vec3(-50, 5, 5))), 0);
    EXPECT_EQ(TerrainManager::segmentMeetsBox(box, Ray(Vec3(-5, 50, 5), Vec3(50, 50, 5))), 0);
    EXPECT_EQ(TerrainManager::segmentMeetsBox(Vantrel::GBoundingBox(), Ray(Vec3(), Vec3(1, 1, 1))), 0);
}

struct ShadowNeighbours : StandaloneTerrainNeighbours {
    int mode = 3;
    bool player = false;
    float x = 0, z = 0;
    int shadowMode() override { return mode; }
    bool localPlayerPosition(float& px, float& pz) override {
        px = x;
        pz = z;
        return player;
    }
};

TEST(TerrainQueries, ShadowCellsAroundThePlayer) {
    TextureLoads textures;
    WorldArchive archive;
    archive.addMap(QUERY_MAP);
    archive.open();
    TerrainLoader loader;
    TerrainPool pool;
    ShadowNeighbours shadow;
    TerrainManager manager(loader, pool, &shadow);
    ASSERT_TRUE(loader.setMap("009"));
    manager.setIndoor(false);
    ASSERT_TRUE(manager.firstInit(500, 500, 9));
    // Everything but the x < 200 strip of the centre block is visible.
    Vantrel::GPolytope view;
    view.addPlane(Vantrel::Plane(1, 0, 0, -200));
    manager.cullWindow(view, Vec3(500, 100, 500));
    EXPECT_GT(manager.visibleCellTotal(), 0);

    EXPECT_FALSE(manager.collectShadowCells());  // shadows off
    shadow.mode = 0;
    EXPECT_FALSE(manager.collectShadowCells());  // no player
    shadow.player = true;
    shadow.x = 1000;  // by the centre's +x border: the marks spill into the neighbour
    shadow.z = 500;
    ASSERT_TRUE(manager.collectShadowCells());
    Terrain* centre = manager.slot(12);
    Terrain* east = manager.slot(17);
    int marked = 0;
    for (int cx = 0; cx < 16; ++cx) {
        for (int cz = 0; cz < 16; ++cz) {
            bool near = cx >= 12 && cz >= 4 && cz <= 10;  // x 808 to 1192 lies in cells 12 to 15 here
            EXPECT_EQ(centre->tile().cell(cx, cz).shadowMark, near ? 1 : 0) << cx << "," << cz;
            marked += east->tile().cell(cx, cz).shadowMark;
        }
    }
    EXPECT_EQ(marked, 3 * 7);  // x 1024 to 1192: cells 0 to 2 of the neighbour
    // A cell that is not visible takes no mark.
    shadow.x = 100;
    manager.collectShadowCells();
    EXPECT_EQ(centre->tile().cell(1, 7).shadowMark, 0);
    EXPECT_EQ(centre->tile().cell(4, 7).shadowMark, 1);
}

}  // namespace

// The camera's view transform for a placement turned `yaw` about the vertical at `eye`.
Vantrel::Matrix4 viewAt(const Vec3& eye, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    Vantrel::Matrix4 placement(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, eye.x, eye.y, eye.z, 1);
    Vantrel::Matrix4 view;
    return Vantrel::Matrix4::invertRigid(view, placement);
}

TEST(TerrainQueries, FrameCullNeedsTravelAndATurnInPlaceKeepsTheLastCull) {
    TextureLoads textures;
    WorldArchive archive;
    archive.addMap(QUERY_MAP);
    archive.open();
    TerrainLoader loader;
    TerrainPool pool;
    TerrainManager manager(loader, pool);
    ASSERT_TRUE(loader.setMap("009"));
    manager.setIndoor(false);
    ASSERT_TRUE(manager.firstInit(500, 500, 9));

    // Each frame's placement against the last cull's: travel is the sum of the translation's
    // differences, the turn that of the upper rotation rows.
    struct Frame {
        const char* what;
        Vec3 eye;
        float yaw;
        bool culls;
    } const frames[] = {
        {"first frame", {500, 100, 1200}, 0, true},
        {"11 units without turning", {511, 100, 1200}, 0, false},
        {"12 units from the last cull", {506, 100, 1194}, 0, true},
        {"a turn in place", {506, 100, 1194}, 1.0f, false},
        {"a turn and 1.5 units", {507, 100, 1194.5f}, 1.0f, false},
        {"a turn and 2.5 units", {507, 100, 1195.5f}, 1.0f, true},
        {"the same placement", {507, 100, 1195.5f}, 1.0f, false},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        manager.cullBlocks(viewAt(f.eye, f.yaw));
        EXPECT_EQ(manager.visibleCellTotal() > 0, f.culls);
        if (f.culls) {
            EXPECT_NEAR(manager.lastCullEye().x, f.eye.x, 1e-3f);
            EXPECT_NEAR(manager.lastCullEye().z, f.eye.z, 1e-3f);
        }
    }
    // The direct question agrees and stores nothing when it answers no.
    const Vec3 kept = manager.lastCullEye();
    EXPECT_FALSE(manager.cameraMoved(viewAt({508, 100, 1195.5f}, 1.0f)));
    EXPECT_EQ(manager.lastCullEye().x, kept.x);
    EXPECT_TRUE(manager.cameraMoved(viewAt({520, 100, 1195.5f}, 1.0f)));
    EXPECT_NEAR(manager.lastCullEye().x, 520, 1e-3f);
}
