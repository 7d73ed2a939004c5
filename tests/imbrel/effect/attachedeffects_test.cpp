// Joint effects of monsters and items and the map effects, over lists built by mkdata and packed
// into an archive, with a fake scene of actors and a fake map, clock and terrain.
#include <cstdio>
#include <string>
#include <vector>

#include "effectfixture.h"
#include "imbrel/effect/effectattachments.h"
#include "imbrel/effect/jointeffects.h"
#include "imbrel/effect/mapeffects.h"
#include "imbrel/effect/swordlight.h"

namespace {

using Vantrel::Vec3;

// Template 500 loops one quad. Species 42 has two lines, 43 one of an unknown template. Map 000 has an
// all-day torch at x 100, a night one (22:00 for 4 hours) at z 300 and one of an unknown template;
// map 001 one all-day effect.
const char* const ATTACHED_SOURCE = R"(@effects
texture a.tga b.tga
quad 0 quad.txt
template 500 torch.xef
layer 0 0 0 0 1 100 0
frames a b
key 0 0 0 1 1 1
mobjoint 1 2 500 12 1.5 1
mobjoint 1 2 500 13 1 0
mobjoint 1 3 999 12 1 0
itemjoint 700001 500 1 0 1 0
itemjoint 700001 500 0 17 1 1
itemjoint 700002 500 2 0 1 1
itemtrail 700001 3 0 40 0 3 1 b.tga
itemtrail 700001 1 0 40 0 1 0 missing.tga
mobtrail 0 2 0 20 0 17 0
mapeffect 000 500 100 0 0 1 0 0
mapeffect 000 500 0 0 300 1 22 4
mapeffect 000 999 50 0 0 1 0 0
mapeffect 001 500 10 0 10 1 0 0
)";

class FakeMapWorld : public MapEffectWorld {
public:
    int mapNumber() override { return map; }
    std::string mapCode() override {
        char code[8];
        std::snprintf(code, sizeof(code), "%03d", map);
        return code;
    }
    uint32_t secondOfDay() override { return second; }
    float viewDistance() override { return view; }
    int map = 0;
    uint32_t second = 12 * 3600;
    float view = 600.0f;
};

class AttachedEffectsTest : public effecttest::EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        MapEffectWorld::install(&mapWorld_);
        scene_.hasPlayer = true;
        loadData(ATTACHED_SOURCE);
        MapXEffectManager::instance().reset();
        EffectLink::install(&EffectManager::instance());
    }
    void TearDown() override {
        EffectLink::install(nullptr);
        MapEffectWorld::install(nullptr);
        EffectFixture::TearDown();
    }
    static size_t liveOf(const JointEffectInstances& m, int32_t id, uint8_t type) {
        size_t n = 0;
        for (const auto& e : m.effects()) n += e->ownerId == id && e->ownerType == type && e->alive;
        return n;
    }
    FakeMapWorld mapWorld_;
};

TEST_F(AttachedEffectsTest, MonsterJointEffectsBySpecies) {
    MobJointXEffectManager& mobs = MobJointXEffectManager::instance();
    scene_.actors[{7, 2}] = Vec3(1, 0, 1);
    EXPECT_TRUE(mobs.spawnFor(42, 7, 2));
    ASSERT_EQ(mobs.effects().size(), 2u) << "two lines give two effects";
    EXPECT_EQ(mobs.effects().front()->jointIndex, 12);
    EXPECT_EQ(mobs.effects().front()->hand, 0) << "monsters never take a weapon hand";
    EXPECT_EQ(mobs.effects().front()->followRotation, 1);
    EXPECT_FLOAT_EQ(mobs.effects().front()->scale, 1.5f);
    EXPECT_TRUE(mobs.effects().front()->loop);
    EXPECT_EQ(mobs.effects().back()->jointIndex, 13);
    EXPECT_TRUE(mobs.spawnFor(43, 7, 2)) << "listed, though its template is unknown";
    EXPECT_EQ(mobs.effects().size(), 2u);
    EXPECT_FALSE(mobs.spawnFor(44, 7, 2)) << "a species without lines";

    // Through the effect link, as the actor calls it; the effect manager's stops never reach them.
    EffectLink::current().spawnMobJointEffects(42, 8, 2);
    scene_.actors[{8, 2}] = Vec3(2, 0, 2);
    EXPECT_EQ(liveOf(mobs, 8, 2), 2u);
    EffectManager::instance().stopXEffects(500);
    EffectManager::instance().update(clock_.now, 1e9f);
    EXPECT_EQ(mobs.effects().size(), 4u);

    // An owner leaving the registry ends at the next update; a stop ends its own key only.
    scene_.actors.erase({7, 2});
    EffectLink::current().stopMobJointEffects(8, 2);
    EXPECT_EQ(mobs.effects().size(), 4u) << "stopped effects wait for the update";
    EffectManager::instance().update(clock_.now, 1e9f);
    EXPECT_TRUE(mobs.effects().empty());
}

TEST_F(AttachedEffectsTest, ItemJointEffectsAndTheByteTypeMatch) {
    ItemJointXEffectManager& items = ItemJointXEffectManager::instance();
    scene_.actors[{9, 1}] = Vec3();
    EXPECT_TRUE(items.spawnFor(700001, 9, 1));
    EXPECT_TRUE(items.spawnFor(700002, 9, 1));
    EXPECT_FALSE(items.spawnFor(700003, 9, 1));
    ASSERT_EQ(items.effects().size(), 3u);
    EXPECT_EQ(items.effects().front()->hand, 1);
    EXPECT_EQ(items.effects().front()->followRotation, 0);
    EXPECT_EQ(items.effects().back()->hand, 2);
    // Owner type 257 is type 1 as a byte.
    items.stopFor(9, 257);
    EXPECT_EQ(liveOf(items, 9, 1), 0u);
    items.update(clock_.now, 1e9f);
    EXPECT_TRUE(items.effects().empty());
}

TEST_F(AttachedEffectsTest, ReleaseEndsInstancesAndForgetsTablesUntilTheNextLoad) {
    scene_.actors[{9, 1}] = Vec3();
    ASSERT_TRUE(ItemJointXEffectManager::instance().spawnFor(700001, 9, 1));
    const SwordLightList* trails = SwordLightTable::instance().getItemTrail(700001);
    ASSERT_NE(trails, nullptr);
    ASSERT_EQ(trails->size(), 2u);
    EXPECT_EQ((*trails)[0].texture, EffectManager::instance().findTexture("data/effect/texture/b.tga"));
    EXPECT_NE((*trails)[0].texture, nullptr);
    EXPECT_EQ((*trails)[1].texture, nullptr) << "a texture not in the list binds the default one";
    ASSERT_NE(SwordLightTable::instance().getMobTrail(40), nullptr) << "key 0 fills species 40";
    EXPECT_EQ(SwordLightTable::instance().getMobTrail(40)->front().hand, 17);

    EffectManager::instance().release();
    EXPECT_TRUE(ItemJointXEffectManager::instance().effects().empty());
    EXPECT_EQ(SwordLightTable::instance().getItemTrail(700001), nullptr);
    EXPECT_FALSE(ItemJointXEffectManager::instance().spawnFor(700001, 9, 1));
    // Loading again reads each list once: no doubled lines.
    EffectManager::instance().load();
    EXPECT_EQ(SwordLightTable::instance().getItemTrail(700001)->size(), 2u);
    EXPECT_TRUE(MobJointXEffectManager::instance().spawnFor(42, 9, 1));
    EXPECT_EQ(MobJointXEffectManager::instance().effects().size(), 2u);
}

// Species 42 carries a torch (template 500: alpha blend, texture a for 100 ms then b) on joint 12 and a
// glow (template 501: additive, texture a only) on joint 13.
const char* const GLOWING_SOURCE = R"(@effects
texture a.tga b.tga
quad 0 quad.txt
template 500 torch.xef
layer 0 0 0 0 1 100 0
frames a b
key 0 0 0 1 1 1
template 501 glow.xef
layer 0 0 0 0 0 100 0
frames a
key 0 0 0 1 1 1
mobjoint 1 2 500 12 1 1
mobjoint 1 2 501 13 1 1
)";

// A registry's worth of glowing monsters, replaced again and again as a flooding server announces
// newcomers: each frame draws every texture and blend among the instances once, from memory, however
// many instances there are, and no instance makes a vertex buffer of its own.
TEST_F(AttachedEffectsTest, JointEffectsOfManyOwnersDrawOncePerTextureAndBlend) {
    loadData(GLOWING_SOURCE);
    MobJointXEffectManager& mobs = MobJointXEffectManager::instance();
    scene_.joints[12] = {Vec3(0, 10, 0), Vantrel::Quaternion()};
    scene_.joints[13] = {Vec3(0, 20, 0), Vantrel::Quaternion()};
    int32_t next = 1, oldest = 1;
    auto arrive = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            scene_.actors[{next, 2}] = Vec3();
            mobs.spawnFor(42, next, 2);
        }
    };
    auto leave = [&](int count) {
        for (int i = 0; i < count; ++i, ++oldest) {
            scene_.actors.erase({oldest, 2});
            mobs.stopFor(oldest, 2);
        }
    };
    auto frame = [&] {
        mobs.update(clock_.now, 1e9f);
        recorder().clearCalls();
        mobs.draw(&recorder());
        return recorder().callsStartingWith("draw");
    };
    recorder().clearCalls();
    arrive(300);
    EXPECT_TRUE(recorder().callsStartingWith("createVertexBuffer").empty());
    // Four corners and two triangles a quad, 32-bit indices, 24-byte vertices.
    EXPECT_EQ(frame(), (std::vector<std::string>{"drawIndexedPrimitiveUP 4 0 1200 600 102 24",
                                                 "drawIndexedPrimitiveUP 4 0 1200 600 102 24"}));

    // 150 ms on, the first 100 make way for 100 newcomers: the torches of the 200 staying show their
    // second frame, the newcomers' their first, after the glows of all 300.
    clock_.now += 150;
    leave(100);
    arrive(100);
    EXPECT_EQ(frame(), (std::vector<std::string>{"drawIndexedPrimitiveUP 4 0 800 400 102 24",
                                                 "drawIndexedPrimitiveUP 4 0 1200 600 102 24",
                                                 "drawIndexedPrimitiveUP 4 0 400 200 102 24"}));

    // Round after round of replacements: still at most three draws a frame, for all 600 quads.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        clock_.now += 70;
        recorder().clearCalls();
        leave(75);
        arrive(75);
        EXPECT_TRUE(recorder().callsStartingWith("createVertexBuffer").empty());
        const std::vector<std::string> draws = frame();
        EXPECT_LE(draws.size(), 3u);
        unsigned vertices = 0;
        for (const std::string& d : draws) {
            unsigned type = 0, first = 0, count = 0;
            ASSERT_EQ(std::sscanf(d.c_str(), "drawIndexedPrimitiveUP %u %u %u", &type, &first, &count), 3)
                << d;
            vertices += count;
        }
        EXPECT_EQ(vertices, 2400u);
    }
    EXPECT_EQ(mobs.effects().size(), 600u);
}

TEST_F(AttachedEffectsTest, MissingListsAreLoggedAndLeaveNothing) {
    loadData(ATTACHED_SOURCE, {"data/effect/mobjointeff.txt", "data/effect/itemswordlight.txt"});
    EXPECT_TRUE(traced("cannot find file data/effect/mobjointeff.txt\n"));
    EXPECT_TRUE(traced("cannot find file data/effect/itemswordlight.txt\n"));
    EXPECT_FALSE(MobJointXEffectManager::instance().spawnFor(42, 7, 2));
    EXPECT_EQ(SwordLightTable::instance().getItemTrail(700001), nullptr);
    EXPECT_NE(SwordLightTable::instance().getMobTrail(40), nullptr);
}

TEST_F(AttachedEffectsTest, MapEffectsSwitchByRangeAndHour) {
    MapXEffectManager& maps = MapXEffectManager::instance();
    maps.update(clock_.now);
    ASSERT_EQ(maps.records().size(), 3u);
    EXPECT_EQ(maps.mapNumber(), 0);
    // Noon, player at the origin, range 480: the torch shows, the night effect waits, the unknown
    // template is switched on without an effect.
    EXPECT_TRUE(maps.records()[0].active);
    EXPECT_FALSE(maps.records()[1].active);
    EXPECT_TRUE(maps.records()[2].active);
    ASSERT_EQ(maps.effects().size(), 1u);
    EXPECT_EQ(maps.effects().front()->mapIndex, 0);
    EXPECT_EQ(maps.effects().front()->position.x, 100.0f);
    EXPECT_TRUE(maps.effects().front()->loop);

    mapWorld_.second = 23 * 3600;
    maps.update(clock_.now);
    EXPECT_EQ(maps.effects().size(), 2u) << "22:00 to 01:59 holds 23:00";
    mapWorld_.second = 2 * 3600;
    maps.update(clock_.now);
    EXPECT_EQ(maps.effects().size(), 1u) << "02:00 is past the window";

    // Out of range and back: a fresh instance from the start of its animation.
    scene_.player = Vec3(1000, 0, 0);
    maps.update(clock_.now);
    EXPECT_TRUE(maps.effects().empty());
    EXPECT_FALSE(maps.records()[2].active) << "the unknown template switches off too";
    clock_.now += 5000;
    scene_.player = Vec3();
    maps.update(clock_.now);
    ASSERT_EQ(maps.effects().size(), 1u);
    EXPECT_EQ(maps.effects().front()->startTime, clock_.now);
}

TEST_F(AttachedEffectsTest, RangeIsFourFifthsOfTheViewCappedAt1000AndStrict) {
    EXPECT_FLOAT_EQ(MapXEffectManager::switchRange(600), 480);
    EXPECT_FLOAT_EQ(MapXEffectManager::switchRange(1800), 800);
    EXPECT_FLOAT_EQ(MapXEffectManager::switchRange(300), 240);
    MapXEffectManager& maps = MapXEffectManager::instance();
    // The torch stands 100 away: exactly at range it is off.
    mapWorld_.view = 125;
    maps.update(clock_.now);
    EXPECT_FALSE(maps.records()[0].active);
    mapWorld_.view = 126;
    maps.update(clock_.now);
    EXPECT_TRUE(maps.records()[0].active);
}

TEST_F(AttachedEffectsTest, MapChangeClearsBeforeSwitchingAndAMissingListPlacesNothing) {
    MapXEffectManager& maps = MapXEffectManager::instance();
    maps.update(clock_.now);
    ASSERT_EQ(maps.effects().size(), 1u);
    mapWorld_.map = 1;
    maps.update(clock_.now);
    ASSERT_EQ(maps.records().size(), 1u);
    ASSERT_EQ(maps.effects().size(), 1u);
    EXPECT_EQ(maps.effects().front()->position.z, 10.0f);
    EXPECT_EQ(maps.effects().front()->mapIndex, 0) << "the old map's index 0 went with its map";
    mapWorld_.map = 2;
    maps.update(clock_.now);
    EXPECT_TRUE(traced("cannot find file data/effect/map002.txt\n"));
    EXPECT_TRUE(maps.records().empty());
    EXPECT_TRUE(maps.effects().empty());
    // The effect manager's init starts the map effects over: the next update reads the list again.
    mapWorld_.map = 0;
    maps.update(clock_.now);
    EffectAttachments::current().resetMapEffects();
    EXPECT_EQ(maps.mapNumber(), -1);
    EXPECT_TRUE(maps.effects().empty());
}

}  // namespace
