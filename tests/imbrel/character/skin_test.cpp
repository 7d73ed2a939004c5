// The per-actor pose (linking, blending, world transforms, scales) and the skins deformed from it and
// drawn through a recording device, with their state groups.
#include <algorithm>
#include <cmath>
#include <limits>

#include "deformed.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/pose.h"
#include "imbrel/character/skin.h"
#include "imbrel/world/skymaterial.h"
#include "recording.h"
#include "skeleton.h"

using namespace chartest;
using Vantrel::GRenderState;
using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

const Quaternion SKIN_QUARTER_Y(0.0f, 0.70710677f, 0.0f, 0.70710677f);

void expectNear(const Vec3& want, const Vec3& got) {
    EXPECT_NEAR(want.x, got.x, 1e-4f);
    EXPECT_NEAR(want.y, got.y, 1e-4f);
    EXPECT_NEAR(want.z, got.z, 1e-4f);
}

TEST(PoseTest, LinksUnderJointZeroAndClampsLookups) {
    Skeleton s{4, {}};
    Pose pose;
    ASSERT_TRUE(pose.setCorePose(&s.pose));
    ASSERT_EQ(4, pose.getJointCount());
    EXPECT_EQ(pose.jointAt(0), pose.getRoot());
    EXPECT_EQ(Vec3(), pose.getRoot()->worldPosition);     // at the origin until the mixer places it
    EXPECT_EQ(pose.jointAt(0), pose.jointAt(1)->parent);  // the file's real root hangs under joint 0
    EXPECT_EQ(pose.jointAt(2), pose.jointAt(3)->parent);
    EXPECT_EQ(pose.jointAt(3), pose.getJoint(200));  // past the last: the last
    EXPECT_EQ(pose.jointAt(0), pose.getJoint(-5));   // below the first: joint 0
    expectNear(Vec3(0, 3, 0), pose.jointAt(3)->worldPosition);

    // Scale 2 on joint 3 doubles its offset; -1 scales every joint.
    pose.setJointScale(2.0f, 3);
    pose.getRoot()->update();
    expectNear(Vec3(0, 4, 0), pose.jointAt(3)->worldPosition);
    pose.setJointScale(0.5f, -1);
    pose.getRoot()->update();
    expectNear(Vec3(0, 1.5f, 0), pose.jointAt(3)->worldPosition);
}

TEST(PoseTest, BlendingSharesWeightAndActionsComeFirst) {
    Skeleton s{4, {}};
    Pose pose;
    pose.setCorePose(&s.pose);
    Pose::Joint* end = pose.jointAt(3);
    Quaternion turned;
    turned.setRotationY(1.0f);

    // Two samples of weight 1: the midpoint.
    pose.resetWeights();
    end->accumulate(1.0f, Vec3(2, 0, 0), Quaternion());
    end->accumulate(1.0f, Vec3(4, 0, 0), turned);
    end->apply();
    expectNear(Vec3(3, 0, 0), end->localPosition);
    Vec3 f;
    end->localRotation.rotate(f, Vec3::UNIT_Z);
    EXPECT_NEAR(0.5f, std::atan2(f.x, f.z), 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, end->appliedWeight);

    // An action at weight 1 leaves nothing for the cycles after it.
    end->accumulate(1.0f, Vec3(9, 9, 9), Quaternion());
    end->apply();
    expectNear(Vec3(3, 0, 0), end->localPosition);

    // A joint between two others keeps its bind position whatever the samples say.
    pose.resetWeights();
    pose.jointAt(2)->accumulate(1.0f, Vec3(7, 7, 7), Quaternion());
    pose.jointAt(2)->apply();
    expectNear(Vec3(0, 1, 0), pose.jointAt(2)->localPosition);
}

class SkinTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        SkyMaterialTable::createRenderStates();
    }
    void TearDown() override {
        GTextureManager::instance().clear();
        RecordingDeviceTest::TearDown();
    }
};

TEST_F(SkinTest, DeformsRigidlyAndByShares) {
    Skeleton s{4, {}};
    MkData::Mesh m = MkData::squareMesh(3);
    m.weights.push_back({2, 1, 1.0f});  // position 2: half joint 3, half joint 1
    CoreSkin* core = s.addSkin(m);
    Pose pose;
    pose.setCorePose(&s.pose);
    Skin skin;
    skin.setCoreSkin(core);
    skin.setPose(&pose);

    // Joint 3 turned a quarter and moved: vertex 0 (-1, -1, 0), 3 units below it in the bind pose,
    // follows rigidly.
    Pose::Joint* j3 = pose.jointAt(3);
    j3->worldRotation = SKIN_QUARTER_Y;
    j3->worldPosition = Vec3(10, 0, 0);
    std::vector<SkinVertex> v = deformedVertices(skin, pose);
    ASSERT_EQ(4u, v.size());
    Vec3 rigid;
    SKIN_QUARTER_Y.rotate(rigid, Vec3(-1, -4, 0));
    rigid.addAssign(Vec3(10, 0, 0));
    expectNear(rigid, v[0].position);
    Vec3 normal;
    SKIN_QUARTER_Y.rotate(normal, Vec3(0, 0, 1));
    expectNear(normal, v[0].normal);

    // Vertex 2 at (1, 1, 0): half from joint 3 as above, half from joint 1 where it stands (0, 1, 0).
    Vec3 fromJ3;
    SKIN_QUARTER_Y.rotate(fromJ3, Vec3(1, -2, 0));
    fromJ3.addAssign(Vec3(10, 0, 0));
    Vec3 fromJ1(1, 1, 0);
    expectNear(Vec3((fromJ3.x + fromJ1.x) / 2, (fromJ3.y + fromJ1.y) / 2, (fromJ3.z + fromJ1.z) / 2),
               v[2].position);

    // The skin's scale multiplies the joint-local offsets.
    skin.setScale(2.0f);
    v = deformedVertices(skin, pose);
    Vec3 scaled;
    SKIN_QUARTER_Y.rotate(scaled, Vec3(-2, -8, 0));
    scaled.addAssign(Vec3(10, 0, 0));
    expectNear(scaled, v[0].position);

    // The skin keeps no vertices of its own: it writes each vertex whole into what it is given (an
    // actor's buffer holds whatever the last frame left), its texture coordinates the square's
    // corners (the file's v turned upside down), and nothing for frames that are not the pose's.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SkinVertex stale;
    stale.position.set(nan, nan, nan);
    stale.normal.set(nan, nan, nan);
    stale.u = stale.v = nan;
    std::vector<SkinVertex> buffer(4, stale);
    std::vector<SkinJointFrame> frames;
    computeSkinJointFrames(pose, frames);
    ASSERT_EQ(4u, frames.size());
    skin.deform(frames, buffer.data());
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(corners[k][0], buffer[k].u);
        EXPECT_EQ(corners[k][1], buffer[k].v);
        expectNear(v[k].position, buffer[k].position);
        expectNear(v[k].normal, buffer[k].normal);
    }
    frames.pop_back();
    std::vector<SkinVertex> untouched(4, stale);
    skin.deform(frames, untouched.data());
    for (const SkinVertex& left : untouched) EXPECT_TRUE(std::isnan(left.u));
}

class BufferOwner : public SkinBufferOwner {
public:
    Platform::GfxVertexBuffer* getSkinVertexBuffer() const override { return vertices; }
    Platform::GfxVertexBuffer* vertices = nullptr;
};

TEST_F(SkinTest, DrawsFromTheOwnersVertexBufferAndTheCoreSkinsSharedIndexBuffer) {
    recorder->setLogBufferLocks(true);
    Skeleton s{2, {}};
    CoreSkin* core = s.addSkin(MkData::squareMesh(1));
    Skin skin;
    skin.setCoreSkin(core);
    BufferOwner owner;
    skin.setOwner(&owner);
    skin.setBaseVertex(120);
    skin.draw();
    EXPECT_TRUE(takeCalls().empty());  // no vertex buffer yet

    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    ASSERT_EQ(Platform::GFX_OK, device->createVertexBuffer(4096, 0, SKIN_VERTEX_FORMAT, 0, &owner.vertices));
    takeCalls();
    skin.draw();
    // The core skin makes its index buffer on first use: 6 indices of 16 bits, write-only (0x8),
    // managed (1), written once.
    Platform::GfxIndexBuffer* shared = core->indexBuffer();
    ASSERT_NE(nullptr, shared);
    const std::string vb = recorder->nameOf(owner.vertices), ib = recorder->nameOf(shared);
    EXPECT_EQ((std::vector<std::string>{"createIndexBuffer 12 8 101 1 -> " + ib, "lock " + ib + " 0 12 0x0",
                                        "setVertexShader 0x112", "setStreamSource 0 " + vb + " 32",
                                        "setIndices " + ib + " 120", "drawIndexedPrimitive 4 0 4 0 2"}),
              takeCalls());
    auto* indices = dynamic_cast<Platform::MemIndexBuffer*>(shared);
    ASSERT_NE(nullptr, indices);
    const auto* written = reinterpret_cast<const uint16_t*>(indices->data());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), std::vector<uint16_t>(written, written + 6));

    // Another skin of the same core skin, at its own base vertex, draws with the same index buffer.
    Skin other;
    other.setCoreSkin(core);
    other.setOwner(&owner);
    other.setBaseVertex(4);
    other.draw();
    EXPECT_EQ((std::vector<std::string>{"setVertexShader 0x112", "setStreamSource 0 " + vb + " 32",
                                        "setIndices " + ib + " 4", "drawIndexedPrimitive 4 0 4 0 2"}),
              takeCalls());

    // The texture hook draws only with a texture, which it binds first.
    skin.refresh();
    EXPECT_TRUE(takeCalls().empty());
    GTextureManager::instance().getTexture(5, "data/char/tex256256/5.png", Platform::FMT_A8R8G8B8, 256, 256,
                                           0);
    EXPECT_FALSE(skin.setTexture(6));
    ASSERT_TRUE(skin.setTexture(5));
    skin.refresh();
    std::vector<std::string> calls = takeCalls();
    auto bound = std::find_if(calls.begin(), calls.end(),
                              [](const std::string& c) { return c.rfind("setTexture 0", 0) == 0; });
    EXPECT_NE(calls.end(), bound);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("drawIndexedPrimitive 4 0 4 0 2", calls.back());
    owner.vertices->release();
}

TEST_F(SkinTest, StateGroupsHoldTheSharedStatesInOrder) {
    Skeleton s{2, {}};
    Skin skin;
    skin.setCoreSkin(s.addSkin(MkData::squareMesh(1)));
    Vantrel::GTexture* texture =
        GTextureManager::instance().getTexture(5, "t.png", Platform::FMT_A8R8G8B8, 256, 256, 0);
    ASSERT_TRUE(skin.setTexture(5));
    skin.setupStates();
    const SkyMaterialTable::States& t = *SkyMaterialTable::states();
    GRenderState* character = SkyMaterialTable::dayMaterial(SkyMaterialTable::CHARACTER);
    struct Group {
        uint32_t id;
        std::vector<GRenderState*> states;
    } groups[] = {
        {0, {texture, t.lightingOn, t.depthWriteOn, character, t.cullClockwise, t.depthTestLessEqual}},
        {1, {texture, t.lightingOn, t.depthWriteOn, t.whiteMaterial, t.cullClockwise, t.depthTestLessEqual}},
        {2, {texture, t.lightingOn, t.depthWriteOn, t.tintMaterial, t.cullClockwise, t.depthTestLessEqual}},
        {4,
         {texture, t.lightingOn, t.depthWriteOn, character, t.cullNone, t.alphaBlend, t.depthTestLessEqual}},
        {8,
         {texture, character, t.lightingOn, t.cullClockwise, t.depthWriteOn, t.depthTestLessEqual,
          t.invertBlend, t.textureFactor, t.alphaTestOff}},
        {16,
         {texture, t.lightingOn, t.depthWriteOn, t.violetMaterial, t.cullClockwise, t.depthTestLessEqual}},
    };
    ASSERT_EQ(6, skin.getStateGroupCount());
    for (int g = 0; g < 6; ++g) {
        SCOPED_TRACE(groups[g].id);
        const Vantrel::StateGroup* group = skin.getStateGroup(g);
        EXPECT_EQ(groups[g].id, group->getId());
        ASSERT_EQ(static_cast<int>(groups[g].states.size()), group->getStateCount());
        for (int i = 0; i < group->getStateCount(); ++i) EXPECT_EQ(groups[g].states[i], group->getState(i));
    }
    // The settings behind the names.
    EXPECT_EQ(Vantrel::GRSCullMode::CW, t.cullClockwise->getMode());
    EXPECT_EQ(Vantrel::GRSCullMode::OFF, t.cullNone->getMode());
    EXPECT_EQ(4u, t.depthTestLessEqual->getFunction());
    EXPECT_EQ(10u, t.invertBlend->source_);
    EXPECT_EQ(9u, t.invertBlend->destination_);
    EXPECT_EQ(150u, t.alphaTestOff->getReference());
    EXPECT_FLOAT_EQ(0.8f, t.violetMaterial->diffuse_.b);
    EXPECT_FLOAT_EQ(1.232f, t.tintMaterial->ambient_.b);

    // Once made, the shared states stay: a second call changes nothing.
    SkyMaterialTable::createRenderStates();
    EXPECT_EQ(&t, SkyMaterialTable::states());
    EXPECT_EQ(t.lightingOn, SkyMaterialTable::states()->lightingOn);
    // A skin going away leaves the shared states alive.
    int before = t.lightingOn->getRefCount();
    {
        Skin other;
        other.setupStates();
        EXPECT_EQ(before + 6, t.lightingOn->getRefCount());
    }
    EXPECT_EQ(before, t.lightingOn->getRefCount());
}

}  // namespace
