// The effect manager over data built by the mkdata writers and packed into an archive: loading and
// its refusals, spawning and stopping, the instance timing (delay, loop, the clock's wrap), the key
// sampling, the pose of each layer type and the draw's device calls.
#include "effectfixture.h"
#include "imbrel/effect/effectattachments.h"

namespace {

using Vantrel::Quaternion;
using Vantrel::Vec3;

// Templates: 100 (a type-0 quad, alpha blend, two frames of 100 ms, fading), 200 (type 2 additive mesh
// starting at 50 ms, then a travelling quad), 300 (a layer starting at 400 ms, for loops before start).
const char* const EFFECT_SOURCE = R"(@effects
texture a.tga b.tga c.tga
quad 0 quad.txt
mesh 1 tri.txt
vertex 0 0 0 0 0
vertex 1 0 0 1 0
vertex 0 1 0 0 1
tri 0 1 2
template 100 quad.xef
layer 0 0 0 0 1 100 0
frames a b
alpha 0 1
color 1 0.5 0
key 0 0 0 2 1 1
template 200 mesh.xef
layer 2 1 0 0 2 100 50
frames c
key 0 1 0 1 1 1 0 0 0
layer 0 0 1 0 1 100 0
frames a
key 0 0 0 1 1 1
template 300 late.xef
layer 0 0 0 0 1 100 0
frames a a a a a
layer 0 0 0 0 1 100 400
frames a b
alpha 0 0.5
key 0 0 0 1 1 1
key 5 0 0 1 1 1
)";

// Adds nothing of its own; loadData, the clock, the scene, the recorder, the trace and only() come
// from the shared fixture.
class EffectManagerTest : public effecttest::EffectFixture {};

TEST_F(EffectManagerTest, WithoutTheTextureListNothingLoadsAndEverySpawnFails) {
    // The second argument names files to keep out of the archive, here the texture list, though
    // the meshes and templates are still packed.
    loadData(EFFECT_SOURCE, {"data/effect/bmplist.lst"});
    EffectManager& m = EffectManager::instance();
    EXPECT_TRUE(traced("cannot find file bmplist\n"));
    EXPECT_EQ(m.meshCount(), 0u);
    EXPECT_EQ(XEffectTemplateTable::instance().size(), 0u);
    // A spawn without its template returns false and adds no effect; the two kinds trace different
    // words, checked below.
    EXPECT_FALSE(m.spawnXEffect(100, Vec3(), Quaternion(), 0, false, 1));
    UserEffectSpawn s;
    s.templateId = 200;
    EXPECT_FALSE(m.spawnUserXEffect(s));
    EXPECT_TRUE(traced("xeffect null 100\n"));
    EXPECT_TRUE(traced("userxeffect null 200\n"));
    EXPECT_EQ(m.effectCount(), 0u);
}

TEST_F(EffectManagerTest, TextureSearchMissesNamesOfAListOutOfOrder) {
    // The extra line goes after the source's own textures, so the list reads a, b, c, 0 and is no
    // longer sorted.
    loadData(std::string(EFFECT_SOURCE) + "texture 0.tga\n");
    EffectManager& m = EffectManager::instance();
    ASSERT_EQ(m.textureCount(), 4u);
    EXPECT_TRUE(m.findTexture("data/effect/texture/b.tga"));
    // "0.tga" sits last although it sorts first: the halving search never probes it.
    EXPECT_FALSE(m.findTexture("data/effect/texture/0.tga"));
    EXPECT_TRUE(traced("null data/effect/texture/0.tga"));

    loadData("@effects\nquad 0 quad.txt\n", {}, {{"data/effect/bmplist.lst", std::string(4, '\0')}});
    // Forgets the miss traced above. With the list replaced by four zero bytes the lookup fails as
    // well, but this time without a trace line.
    trace_.clear();
    EXPECT_FALSE(m.findTexture("data/effect/texture/a.tga"));
    EXPECT_TRUE(trace_.empty());
}

TEST_F(EffectManagerTest, MissingTemplateStopsTheListAndDuplicatesKeepTheFirst) {
    // 300 duplicates 100's id under another file name; the list's third name has no file.
    std::string src = EFFECT_SOURCE;
    src += "template 100 again.xef\nlayer 0 0 0 0 2 500 0\nframes c\n";
    src += "template 400 gone.xef\nlayer 0 0 0 0 1 10 0\nframes a\n";
    src += "template 500 after.xef\nlayer 0 0 0 0 1 10 0\nframes a\n";
    loadData(src, {"data/effect/xeff/gone.xef"});
    const XEffectTemplateTable& table = XEffectTemplateTable::instance();
    EXPECT_TRUE(traced("same effect data/effect/xeff/again.xef 100\n"));
    // 200 is the first file's two frames of 100 ms; the duplicate's one frame of 500 ms would have
    // made it 500.
    EXPECT_EQ(table.find(100)->duration, 200u);
    EXPECT_TRUE(traced("load xeffe data/effect/xeff/gone.xef error\n"));
    EXPECT_FALSE(table.find(400));
    // The file of 500 is in the archive, yet it comes after the missing one in the list, where
    // loading stopped. Templates listed before the gap, such as 300, stay usable.
    EXPECT_FALSE(table.find(500));
    EXPECT_TRUE(table.find(300));
}

TEST_F(EffectManagerTest, SamplingBlendsKeysAndHoldsTheLastPastTheEnd) {
    loadData(EFFECT_SOURCE);
    // The second layer of template 300 has two frames of 100 ms with a key on each. Its start at
    // 400 ms plays no part here, since sampleLayer is given the time within the layer.
    const EffectTemplateLayer& late = XEffectTemplateTable::instance().find(300)->layers[1];
    const EffectManager& m = EffectManager::instance();
    struct Case {
        uint32_t t;
        const char* texture;
        float alpha;
        float x;
    };
    // Alpha keys hold opacity (1 - file value): 1 then 0.5; positions 0 then 5.
    for (const Case& c : {Case{0, "a", 1.0f, 0.0f}, Case{50, "a", 0.75f, 2.5f}, Case{100, "b", 0.5f, 5.0f},
                          Case{150, "b", 0.5f, 5.0f}, Case{0xFFFFFF00u, "b", 0.5f, 5.0f}}) {
        // At 50 ms the sample is halfway between the keys: opacity (1 + 0.5) / 2 = 0.75 and x = 5
        // / 2 = 2.5, while the texture does not blend and stays a until 100. The huge last time is
        // what a small negative one becomes in unsigned arithmetic, and it counts as past the end.
        EffectLayerSample s = sampleLayer(late, c.t);
        EXPECT_EQ(s.texture, m.findTexture(std::string("data/effect/texture/") + c.texture + ".tga")) << c.t;
        EXPECT_FLOAT_EQ(s.alpha, c.alpha) << c.t;
        EXPECT_FLOAT_EQ(s.position.x, c.x) << c.t;
    }
}

TEST_F(EffectManagerTest, LoopingLayerBeforeItsStartShowsItsLastFrameAndKey) {
    loadData(EFFECT_SOURCE);
    EffectManager& m = EffectManager::instance();
    ASSERT_TRUE(m.spawnXEffect(300, Vec3(10, 0, 0), Quaternion(), 0, true, 1));
    // 100 ms into the effect the second layer is 300 ms short of its start. 100 - 400 wraps to a
    // huge unsigned time, which sampling takes as past the last key. The large second argument
    // keeps distance culling out of the test.
    m.update(clock_.now + 100, 1e9f);
    XEffect& e = only();
    ASSERT_TRUE(e.layers[1]->active);
    // Last key at x = 5, last alpha 0.5: every quad corner sits at 10 + 5 +- 0.5, colour alpha 127.
    EXPECT_FLOAT_EQ(e.layers[1]->vertices[0].x, 15.5f);
    // The opacity 0.5 gives 127.5 of 255, cut down to 127.
    EXPECT_EQ(e.layers[1]->vertices[0].color >> 24, 127u);
    EXPECT_EQ(e.layers[1]->texture, m.findTexture("data/effect/texture/b.tga"));
}

TEST_F(EffectManagerTest, DelayedAndNonLoopingTimingAcrossTheClockWrap) {
    loadData(EFFECT_SOURCE);
    EffectManager& m = EffectManager::instance();
    // The second spawn time lies 256 ms before the 32-bit clock wraps, so the 500 ms delay ends at
    // clock value 244, a smaller number than the spawn time. Only the unsigned difference of the
    // two gives the right age.
    for (uint32_t spawnAt : {10000u, 0xFFFFFF00u}) {
        clock_.now = spawnAt;
        // only() expects a single effect, so each pass starts from an empty list.
        m.clearEffects();
        ASSERT_TRUE(m.spawnXEffect(100, Vec3(), Quaternion(), 500, false, 1));
        // This reference is good only while the effect is listed; after the last update it must
        // not be read, which is why the count is checked there instead.
        XEffect& e = only();
        m.update(spawnAt + 499, 1e9f);
        EXPECT_FALSE(e.started) << spawnAt;
        EXPECT_TRUE(e.alive) << spawnAt;
        m.update(spawnAt + 500, 1e9f);
        EXPECT_TRUE(e.started) << spawnAt;
        // Still drawn at t = duration (200 ms), gone after it.
        m.update(spawnAt + 700, 1e9f);
        EXPECT_TRUE(e.alive && e.visible) << spawnAt;
        // The delay comes off first: 701 - 500 = 201 ms, one past the duration of 200.
        m.update(spawnAt + 701, 1e9f);
        EXPECT_EQ(m.effectCount(), 0u) << spawnAt;
    }
}

TEST_F(EffectManagerTest, QuadFacesTheCameraWithItsKeyColourAndOnlyItsOffsetTurns) {
    loadData(EFFECT_SOURCE);
    EffectManager& m = EffectManager::instance();
    // The turn would carry the corners off the plane z = 3 if it reached the quad itself. The
    // key's offset is zero, so turning that moves nothing, and the corners stay at 1 +- 1 and 2 +-
    // 0.5.
    Quaternion turned;
    turned.setRotationY(1.0f);
    ASSERT_TRUE(m.spawnXEffect(100, Vec3(1, 2, 3), turned, 0, false, 1));
    m.update(clock_.now, 1e9f);
    const XObj& quad = *only().layers[0];
    // Scale (2, 1): corners at +-1 along x and +-0.5 along y whatever the effect's rotation.
    const float expected[4][2] = {{2, 1.5f}, {0, 1.5f}, {2, 2.5f}, {0, 2.5f}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(quad.vertices[c].x, expected[c][0], 1e-5) << c;
        EXPECT_NEAR(quad.vertices[c].y, expected[c][1], 1e-5) << c;
        EXPECT_NEAR(quad.vertices[c].z, 3.0f, 1e-5) << c;
    }
    // Colour (1, 0.5, 0) at full opacity: bytes blue 0, green 127, red 255, alpha 255.
    EXPECT_EQ(quad.vertices[0].color, 0xFFFF7F00u);
}

// Template 200 has a mesh on its owner and a quad travelling from owner to target, so one draw
// shows how each layer sets up its own blend and buffers.
TEST_F(EffectManagerTest, DrawSetsBlendTextureBuffersAndTrianglesPerLayer) {
    loadData(EFFECT_SOURCE);
    EffectManager& m = EffectManager::instance();
    scene_.actors[{7, 2}] = Vec3(0, 0, 0);
    scene_.actors[{8, 2}] = Vec3(10, 0, 0);
    UserEffectSpawn s;
    s.templateId = 200;
    s.ownerId = 7;
    s.ownerType = 2;
    s.targetId = 8;
    s.targetType = 2;
    ASSERT_TRUE(m.spawnUserXEffect(s));
    // Late enough for both layers: the mesh, which starts at 50 ms, is 25 ms in. The quad's centre
    // is at 10 * 0.75 = 7.5, and its first corner half a unit further, at 8.
    m.update(clock_.now + 75, 1e9f);
    XEffect& e = only();
    // The travelling quad is three quarters of the way at h = 75 of its 100 ms.
    EXPECT_NEAR(e.layers[1]->vertices[0].x, 8.0f, 1e-4);
    // Buffers are compared by the name the recorder gives them, looked up here so that the
    // expected calls need no fixed numbering.
    const std::string meshIndices = recorder().nameOf(m.mesh(1)->indexBuffer);
    const std::string quadIndices = recorder().nameOf(m.mesh(0)->indexBuffer);
    const std::string meshVertices = recorder().nameOf(e.layers[0]->vertexBuffer());
    const std::string quadVertices = recorder().nameOf(e.layers[1]->vertexBuffer());
    recorder().clearCalls();
    m.draw(&recorder());
    // One block of seven calls for each layer, in template order. The two differ in the value of
    // state 20, in their buffers and in size: 3 vertices and 1 triangle for the mesh, 4 and 2 for
    // the quad.
    const std::vector<std::string> expected = {"setRenderState 19 5",
                                               "setRenderState 20 2",
                                               "setTexture 0 null",
                                               "setVertexShader 0x142",
                                               "setIndices " + meshIndices + " 0",
                                               "setStreamSource 0 " + meshVertices + " 24",
                                               "drawIndexedPrimitive 4 0 3 0 1",
                                               "setRenderState 19 5",
                                               "setRenderState 20 6",
                                               "setTexture 0 null",
                                               "setVertexShader 0x142",
                                               "setIndices " + quadIndices + " 0",
                                               "setStreamSource 0 " + quadVertices + " 24",
                                               "drawIndexedPrimitive 4 0 4 0 2"};
    EXPECT_EQ(recorder().calls(), expected);

    // The target leaves: the effect ends at once although it loops.
    scene_.actors.erase({8, 2});
    // Time is not what ends it: the mesh layer starts at 50 ms and has two frames of 100 ms, so it
    // would still be playing at 80.
    m.update(clock_.now + 80, 1e9f);
    EXPECT_EQ(m.effectCount(), 0u);
}

TEST_F(EffectManagerTest, StopsMatchTheirKindTemplateAndOwner) {
    loadData(EFFECT_SOURCE);
    EffectManager& m = EffectManager::instance();
    scene_.actors[{7, 1}] = Vec3();
    // Both effects use template 100 and both loop, so neither runs out by itself and only the kind
    // and owner tell them apart.
    ASSERT_TRUE(m.spawnXEffect(100, Vec3(), Quaternion(), 0, true, 1));
    UserEffectSpawn s;
    s.templateId = 100;
    s.ownerId = 7;
    s.ownerType = 1;
    s.loop = true;
    ASSERT_TRUE(m.spawnUserXEffect(s));
    m.stopXEffects(100);
    m.update(clock_.now, 1e9f);
    ASSERT_EQ(m.effectCount(), 1u);
    EXPECT_EQ(only().kind, XEffect::USER);
    // The cast keeps the low byte, so 257 becomes 1 and matches the owner's type.
    m.stopUserXEffect(100, 7, static_cast<uint8_t>(257));
    m.update(clock_.now, 1e9f);
    EXPECT_EQ(m.effectCount(), 0u);
}

TEST_F(EffectManagerTest, AnEffectBeyondTheCullDistanceKeepsItsClock) {
    loadData(EFFECT_SOURCE);
    EffectManager& m = EffectManager::instance();
    scene_.hasPlayer = true;
    scene_.player = Vec3(100, 0, 0);
    ASSERT_TRUE(m.spawnXEffect(100, Vec3(), Quaternion(), 0, true, 1));
    // The player is 100 away, and the limit is compared on a scale where that counts as 2 * 100 *
    // 100 = 20000. 19602 hides the effect and 20402 shows it. Being hidden does not end it, so it
    // can come back on a later update.
    m.update(clock_.now + 10, 2 * 99.0f * 99.0f);
    EXPECT_FALSE(only().visible);
    EXPECT_TRUE(only().alive);
    m.update(clock_.now + 20, 2 * 101.0f * 101.0f);
    EXPECT_TRUE(only().visible);
}

}  // namespace

namespace {

// Writes down each overridden call as text in one list, so a test can check the order across
// different calls; the rest does what NoEffectAttachments does.
class RecordingAttachments : public NoEffectAttachments {
public:
    void loadTables() override { calls.push_back("load tables"); }
    void resetMapEffects() override { calls.push_back("reset map effects"); }
    void update(uint32_t now) override { calls.push_back("update " + std::to_string(now)); }
    void draw(Platform::GfxDevice*) override { calls.push_back("draw"); }
    void release() override { calls.push_back("release"); }
    void spawnMobJointEffects(int species, int32_t id, uint8_t type) override {
        calls.push_back("mob joints " + std::to_string(species) + " " + std::to_string(id) + "/" +
                        std::to_string(type));
    }
    void stopItemJointEffects(int32_t id, uint8_t type) override {
        calls.push_back("stop item joints " + std::to_string(id) + "/" + std::to_string(type));
    }
    std::vector<std::string> calls;
};

TEST_F(EffectManagerTest, AttachedEffectsLoadUpdateDrawAndGoWithTheManager) {
    RecordingAttachments attached;
    // Installed before the first load, so that the calls made while loading are recorded too.
    EffectAttachments::install(&attached);
    EffectManager& m = EffectManager::instance();
    // Without the texture list the tables stay unloaded; the map effects still start over.
    loadData(EFFECT_SOURCE, {"data/effect/bmplist.lst"});
    m.init();
    loadData(EFFECT_SOURCE);
    m.update(123, 1e9f);
    m.drawAll(&recorder());
    // The link has to pass these calls on to the installed attachments, with the species, id and
    // type unchanged.
    EffectLink::current().spawnMobJointEffects(3, 7, 2);
    EffectLink::current().stopItemJointEffects(7, 1);
    m.release();
    // Comes after release, so that the last "release" is still recorded, and before attached goes
    // out of scope, so that no pointer to it is left behind.
    EffectAttachments::install(nullptr);
    const std::vector<std::string> expected = {"release",          "reset map effects",    "release",
                                               "load tables",      "update 123",           "draw",
                                               "mob joints 3 7/2", "stop item joints 7/1", "release"};
    EXPECT_EQ(attached.calls, expected);
}

}  // namespace

namespace {

TEST(JointEffectJoint, HandsTakeTheWeaponJointOfTheirStance) {
    // Entries 0 and 1 serve the first and second hand in battle, 2 and 3 the same hands in peace.
    // Hand 0 ignores them and keeps the joint passed in, 7; hand 3 is treated as the second hand;
    // and a mode other than 1, such as 2, counts as peace.
    const int32_t weapons[4] = {11, 12, 13, 14};
    struct Case {
        uint8_t hand;
        int battleMode;
        int32_t joint;
    } cases[] = {{0, 1, 7},  {0, 0, 7},  {1, 1, 11}, {1, 0, 13},
                 {2, 1, 12}, {2, 0, 14}, {3, 1, 12}, {1, 2, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(jointEffectJoint(c.hand, 7, c.battleMode, weapons), c.joint)
            << int(c.hand) << " mode " << c.battleMode;
}

TEST_F(EffectManagerTest, JointEffectFollowsItsJointAndEndsWithItsOwner) {
    loadData(EFFECT_SOURCE);
    Quaternion turned;
    turned.setRotationY(1.0f);
    // The owner has to be in the scene: a joint effect whose owner is gone ends on its next
    // update.
    scene_.actors[{5, 2}] = Vec3();
    scene_.ownerBattleMode = 1;
    scene_.joints[12] = {Vec3(3, 4, 5), turned};
    scene_.joints[14] = {Vec3(-3, 0, 0), turned};
    // Both settings take the joint's position, joint 12 for the second hand in battle. Only follow
    // 1 takes its rotation as well; with 0 the effect stays unturned.
    for (int follow : {1, 0}) {
        JointXEffect e;
        ASSERT_TRUE(e.init(100, 5, 2, 2, 0, follow, 0, true, 1, clock_.now));
        EXPECT_EQ(e.kind, XEffect::JOINT);
        e.update(clock_.now, 1e9f);
        EXPECT_FLOAT_EQ(e.position.y, 4.0f) << follow;
        EXPECT_FLOAT_EQ(e.rotation.y, follow == 1 ? turned.y : 0.0f) << follow;
    }
    // In peace the second hand is joint 14; a joint the pose lacks leaves the effect where it was.
    JointXEffect e;
    ASSERT_TRUE(e.init(100, 5, 2, 2, 0, 1, 0, true, 1, clock_.now));
    // The stance changes after init, so the move to joint 14 shows that the joint is chosen anew
    // on update and not fixed when the effect is made.
    scene_.ownerBattleMode = 0;
    e.update(clock_.now, 1e9f);
    EXPECT_FLOAT_EQ(e.position.x, -3.0f);
    scene_.joints.erase(14);
    e.update(clock_.now + 10, 1e9f);
    EXPECT_FLOAT_EQ(e.position.x, -3.0f);
    EXPECT_TRUE(e.alive);
    scene_.actors.clear();
    e.update(clock_.now + 20, 1e9f);
    EXPECT_FALSE(e.alive);
}

}  // namespace
