// Bind poses, motions, skins and item meshes read from generated files: linking, sampling, the corner
// merge, weights, binding, the managers' duplicates, and one refusal per malformed file.
#include <algorithm>
#include <cmath>
#include <functional>

#include "charfixture.h"
#include "imbrel/character/coreskin.h"
#include "imbrel/data/recordbytes.h"

using namespace chartest;
using MkData::Mesh;
using MkData::PoseJoint;
using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

constexpr float EPS = 1e-4f;

// A quarter turn about y.
const Quaternion QUARTER_Y(0.0f, 0.70710677f, 0.0f, 0.70710677f);

TEST_F(ResourceTest, JointZeroFirstAndALaterRootLoad) {
    // Joint 0 at the origin, the real root 1 raised by 5 and turned, joint 2 one unit out along x.
    std::vector<PoseJoint> joints = {{0, 0, {0, 0, 0}, {0, 0, 0, 1}},
                                     {1, 0, {0, 5, 0}, {QUARTER_Y.x, QUARTER_Y.y, QUARTER_Y.z, QUARTER_Y.w}},
                                     {2, 1, {1, 0, 0}, {0, 0, 0, 1}}};
    files.set("data/char/bind/a.bnd", MkData::writeBindPose(7, "body", joints));
    ASSERT_EQ(7, CoreActorManager::instance().loadPose("data/char/bind/a.bnd"));
    CorePose* pose = CorePoseManager::instance().get(7);
    ASSERT_NE(nullptr, pose);
    ASSERT_EQ(3, pose->getJointCount());
    EXPECT_EQ(pose->jointAt(1), pose->getRoot());
    EXPECT_EQ(pose->jointAt(1), pose->jointAt(2)->parent);
    // Joint 2: (1, 0, 0) turned a quarter about y is (0, 0, -1), plus the root's (0, 5, 0).
    const CoreJoint* j2 = pose->jointAt(2);
    EXPECT_NEAR(0.0f, j2->worldPosition.x, EPS);
    EXPECT_NEAR(5.0f, j2->worldPosition.y, EPS);
    EXPECT_NEAR(-1.0f, j2->worldPosition.z, EPS);
    // Joint 0 is outside the root's subtree: identity world values.
    EXPECT_EQ(Vec3(), pose->jointAt(0)->worldPosition);
    EXPECT_EQ(Quaternion(), pose->jointAt(0)->worldRotation);
    ASSERT_NE(nullptr, CoreActorManager::instance().find(7));
    EXPECT_EQ("noname", CoreActorManager::instance().find(7)->getName());
}

TEST_F(ResourceTest, SelfParentIsARootAndLookupWrapsFromTheFirstId) {
    // Ids 0, 1, 2, where 2 names itself: the later root; 0's subtree then keeps identity.
    std::vector<PoseJoint> joints = {
        {0, 0, {3, 0, 0}, {0, 0, 0, 1}}, {1, 0, {0, 2, 0}, {0, 0, 0, 1}}, {2, 2, {0, 0, 4}, {0, 0, 0, 1}}};
    files.set("p", MkData::writeBindPose(3, "", joints));
    ASSERT_EQ(3, CorePoseManager::instance().load("p"));
    CorePose* pose = CorePoseManager::instance().get(3);
    EXPECT_EQ(pose->jointAt(2), pose->getRoot());
    EXPECT_EQ(0, pose->jointAt(2)->parentId);
    EXPECT_EQ(Vec3(0, 0, 4), pose->jointAt(2)->worldPosition);
    EXPECT_EQ(Vec3(), pose->jointAt(1)->worldPosition);
    EXPECT_EQ(pose->jointAt(1), pose->getJoint(1));
    EXPECT_EQ(nullptr, pose->getJoint(3));
    EXPECT_EQ(nullptr, pose->getJoint(-1));
    // A second file under the same id is dropped.
    files.set("q", MkData::writeBindPose(3, "", chainJoints(2)));
    EXPECT_EQ(-1, CorePoseManager::instance().load("q"));
    EXPECT_EQ(pose, CorePoseManager::instance().get(3));
    EXPECT_EQ(-1, CorePoseManager::instance().load("absent"));
}

TEST_F(ResourceTest, TrackSampling) {
    auto key = [](float x, float angle) {
        MkData::MotionKey k;
        k.position = {x, 0, 0};
        k.rotation = {0, std::sin(angle / 2), 0, std::cos(angle / 2)};
        return k;
    };
    // Keys at x = 0, 10, 20 and turns of 0, 0.2, 0.4 radians; a one-key track; a two-key track shorter
    // than the animation.
    std::vector<MkData::MotionTrack> tracks = {{0, {key(0, 0), key(10, 0.2f), key(20, 0.4f)}},
                                               {1, {key(7, 0.3f)}},
                                               {2, {key(0, 0), key(4, 0)}},
                                               {3, {key(0, 0), key(10, 0), key(20, 0), key(30, 0)}}};
    files.set("m", MkData::writeMotion(11, 7, "walk", tracks));
    ASSERT_EQ(11, CoreAnimationManager::instance().load("m"));
    CoreAnimation* a = CoreAnimationManager::instance().get(11);
    ASSERT_EQ(4, a->getTrackCount());
    EXPECT_NEAR(0.4f, a->getDuration(), EPS);  // the last track read: 4 keys

    struct Case {
        int track;
        float t;
        float x;
        float angle;
    } cases[] = {
        {0, 0.0f, 0.0f, 0.0f},                            // key 0 exactly
        {0, 0.15f, 15.0f, 0.3f},                          // keys 1 and 2 by half
        {0, 0.25f, 10.0f, 0.2f},                          // the last key and key 0 by half
        {1, 0.0f, 7.0f, 0.3f},                            // one key: always that key
        {1, 0.37f, 7.0f, 0.3f},  {2, 0.15f, 2.0f, 0.0f},  // the last key (x 4) towards key 0 by half
        {2, 0.40f, 0.0f, 0.0f},                           // past its end: held at key 0, not beyond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " t " << c.t);
        Vec3 p;
        Quaternion q;
        a->getTrack(c.track).sample(c.t, p, q);
        EXPECT_NEAR(c.x, p.x, 1e-3f);
        EXPECT_NEAR(std::sin(c.angle / 2), q.y, 1e-3f);
        EXPECT_NEAR(std::cos(c.angle / 2), q.w, 1e-3f);
    }
}

TEST_F(ResourceTest, CornerMergeAndWeights) {
    Mesh m;
    m.positions = {{{0, 1, 0}, {1, 2, 3}}, {{1, 0, 0}, {4, 5, 6}}, {{0, 0, 1}, {7, 8, 9}}};
    // Corners 0 and 3 share position 0 with u within 0.001; corner 4 has a different u there.
    m.corners = {{0, 0.5f, 0.25f}, {1, 0, 0}, {2, 1, 1}, {0, 0.5009f, 0.2505f}, {0, 0.6f, 0.25f}, {1, 0, 0}};
    m.weights = {{0, 3, 1.0f},  // both vertices of position 0
                 {1, 1, 0.6f},  // position 1: 0.6 and 0.6 -> 0.5 each
                 {1, 2, 0.6f},
                 {2, 1, 0.01f},     // exactly the cut: kept (alone, it becomes 1.0)
                 {2, 2, 0.0099f}};  // below the cut: dropped
    files.set("s", MkData::writeSkin(21, 7, m));
    ASSERT_EQ(21, CoreSkinManager::instance().load("s"));
    CoreSkin* skin = CoreSkinManager::instance().get(21);
    ASSERT_EQ(4, skin->getVertexCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 3, 1}), skin->indices());
    const SkinVertex& v0 = skin->vertices()[0];
    EXPECT_EQ(Vec3(1, 2, 3), v0.position);
    EXPECT_EQ(Vec3(0, 1, 0), v0.normal);
    EXPECT_FLOAT_EQ(0.5f, v0.u);
    EXPECT_FLOAT_EQ(0.75f, v0.v);  // 1 - v
    EXPECT_FLOAT_EQ(0.6f, skin->vertices()[3].u);

    const CoreSkin::SkinWeight& major = skin->majorWeights();
    ASSERT_EQ(4u, major.size());
    for (int v = 0; v < 4; ++v) EXPECT_EQ(v, major[v].vertex);
    EXPECT_EQ(3, major[0].jointId);
    EXPECT_EQ(3, major[3].jointId);  // the weight on position 0 reached its second vertex too
    EXPECT_FLOAT_EQ(0.5f, major[1].weight);
    EXPECT_EQ(2, major[1].jointId);  // of equal weights the later record is the major one
    EXPECT_EQ(1, major[2].jointId);
    EXPECT_FLOAT_EQ(1.0f, major[2].weight);
    ASSERT_EQ(1u, skin->minorWeights().size());
    EXPECT_EQ(1, skin->minorWeights()[0].vertex);
    EXPECT_FLOAT_EQ(0.5f, skin->minorWeights()[0].weight);

    // The same file again gives its id and keeps the first skin.
    files.set("s2", MkData::writeSkin(21, 7, MkData::squareMesh()));
    EXPECT_EQ(21, CoreSkinManager::instance().load("s2"));
    EXPECT_EQ(skin, CoreSkinManager::instance().get(21));
}

TEST_F(ResourceTest, StaticSkinKeepsWeightsFromTheHigherCut) {
    Mesh m = MkData::squareMesh(4);
    m.weights = {{0, 4, 0.05f}, {1, 4, 0.0499f}, {2, 4, 2.0f}};
    files.set(MkData::staticSkinPath(1234), MkData::writeStaticSkin(1234, m, 99));
    ASSERT_EQ(1234, CoreStaticSkinManager::instance().load("data/item/skin/gi1234.skn"));
    CoreStaticSkin* s = CoreStaticSkinManager::instance().get(1234);
    EXPECT_EQ(99u, s->getReserved());
    EXPECT_EQ(4, s->getVertexCount());
    EXPECT_EQ(2, s->getFaceCount());
    ASSERT_EQ(2u, s->weights().size());
    EXPECT_FLOAT_EQ(0.05f, s->weights()[0].weight);
    EXPECT_FLOAT_EQ(2.0f, s->weights()[1].weight);  // not normalised
}

TEST_F(ResourceTest, BindingGivesJointLocalWeightsAndSkinsWithoutSkeletonStayUnbound) {
    std::vector<PoseJoint> joints = {{0, 0, {0, 0, 0}, {0, 0, 0, 1}},
                                     {1, 0, {0, 5, 0}, {QUARTER_Y.x, QUARTER_Y.y, QUARTER_Y.z, QUARTER_Y.w}}};
    files.set("p", MkData::writeBindPose(7, "", joints));
    ASSERT_EQ(7, CoreActorManager::instance().loadPose("p"));
    Mesh m = MkData::squareMesh(1);
    files.set("s", MkData::writeSkin(30, 7, m));
    ASSERT_EQ(30, CoreActorManager::instance().loadSkin("s"));
    CoreSkin* skin = CoreSkinManager::instance().get(30);
    EXPECT_EQ(skin, CoreActorManager::instance().find(7)->getSkin(30));
    EXPECT_EQ(CorePoseManager::instance().get(7), skin->getPose());
    // Vertex 0 at (-1, -1, 0): from the joint (0, 5, 0) that is (-1, -6, 0), turned back a quarter.
    const CoreSkin::Weight& w = skin->majorWeights()[0];
    Vec3 back;
    QUARTER_Y.rotate(back, w.localPosition);
    EXPECT_NEAR(-1.0f, back.x, EPS);
    EXPECT_NEAR(-6.0f, back.y, EPS);
    EXPECT_NEAR(0.0f, back.z, EPS);

    files.set("orphan", MkData::writeSkin(31, 99, m));
    EXPECT_EQ(-1, CoreActorManager::instance().loadSkin("orphan"));
    EXPECT_NE(nullptr, CoreSkinManager::instance().get(31));
    files.set("mot", MkData::writeMotion(40, 99, "", {{0, {{}}}}));
    EXPECT_EQ(-1, CoreActorManager::instance().loadAnimation("mot"));
    EXPECT_NE(nullptr, CoreAnimationManager::instance().get(40));

    // A weight on joint 5, which the two-joint skeleton lacks, refuses the binding.
    files.set("bad", MkData::writeSkin(32, 7, MkData::squareMesh(5)));
    EXPECT_EQ(32, CoreActorManager::instance().loadSkin("bad"));
    EXPECT_EQ(nullptr, CoreActorManager::instance().find(7)->getSkin(32));
    EXPECT_TRUE(log.logged("names joint 5"));
    EXPECT_EQ(-1, CoreActorManager::instance().find(7)->addSkin(CoreSkinManager::instance().get(32)));
}

// One row per malformed file: each is refused with a log line naming the fault, nothing is kept,
// and nothing crashes.
TEST_F(ResourceTest, MalformedFilesAreRefused) {
    auto pose = [](std::vector<PoseJoint> j, int64_t count = -1, std::string name = "n") {
        return MkData::writeBindPose(1, name, j, count);
    };
    auto motion = [](int64_t keyCount) {
        MkData::MotionTrack t{0, {{}}, keyCount};
        return MkData::writeMotion(1, 1, "", {t});
    };
    Mesh outside = MkData::squareMesh();
    outside.corners[4].position = 4;
    Mesh unweighted = MkData::squareMesh();
    unweighted.weights.pop_back();
    Mesh nan = MkData::squareMesh();
    nan.weights[2].weight = std::nanf("");
    Mesh infinite = MkData::squareMesh();
    infinite.weights[1].weight = INFINITY;
    Bytes shortPose = pose(chainJoints(3));
    shortPose.resize(shortPose.size() - 1);
    Bytes hugeFaces = MkData::writeSkin(1, 1, MkData::squareMesh());
    RecordBytes::putI32(hugeFaces.data(), 8 + 4 + 6, 0x7FFFFFFF);  // face count after "square"
    Bytes hugeTracks = motion(1);
    RecordBytes::putU32(hugeTracks.data(), 16, 0xFFFFFFFFu);
    std::vector<PoseJoint> noJointZero = {{1, 0}, {2, 1}};
    std::vector<PoseJoint> zeroWithParent = {{0, 1}, {1, 0}};
    std::vector<PoseJoint> strayParent = {{0, 0}, {1, 0}, {2, 9}};

    struct Row {
        const char* name;
        std::function<int32_t(const std::string&)> load;
        Bytes bytes;
        const char* logged;
    };
    auto poses = [](const std::string& p) { return CorePoseManager::instance().load(p); };
    auto motions = [](const std::string& p) { return CoreAnimationManager::instance().load(p); };
    auto skins = [](const std::string& p) { return CoreSkinManager::instance().load(p); };
    auto statics = [](const std::string& p) { return CoreStaticSkinManager::instance().load(p); };
    std::vector<Row> rows = {
        {"joint count 0", poses, pose({}, 0), "joint count 0 outside"},
        {"joint count 256", poses, pose(chainJoints(3), 256), "joint count 256 outside"},
        {"joint count past the bytes", poses, pose(chainJoints(3), 4), "claims more bytes"},
        {"short joint record", poses, shortPose, "claims more bytes"},
        {"name of 256 bytes", poses, pose(chainJoints(2), -1, std::string(256, 'x')), "256 bytes or more"},
        {"parent names no joint", poses, pose(strayParent), "no joint of the file"},
        {"no joint 0", poses, pose(noJointZero), "no joint 0 with parent 0"},
        {"joint 0 not a root", poses, pose(zeroWithParent), "no joint 0 with parent 0"},
        {"key count 0", motions, motion(0), "key count 0 outside"},
        {"key count 256", motions, motion(256), "key count 256 outside"},
        {"key count past the bytes", motions, motion(2), "claims more bytes"},
        {"track count past the bytes", motions, hugeTracks, "claims more bytes"},
        {"corner outside the positions", skins, MkData::writeSkin(1, 1, outside), "names position 4 of 4"},
        {"face count past the bytes", skins, hugeFaces, "claims more bytes"},
        {"vertex without weight", skins, MkData::writeSkin(1, 1, unweighted), "vertex 3 has no weight"},
        {"NaN weight", skins, MkData::writeSkin(1, 1, nan), "zero or not finite"},
        {"infinite weight", skins, MkData::writeSkin(1, 1, infinite), "zero or not finite"},
        {"item corner outside", statics, MkData::writeStaticSkin(1, outside), "names position 4"},
        {"truncated header", skins, Bytes{1, 0, 0}, "short file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        files.set(row.name, row.bytes);
        EXPECT_EQ(-1, row.load(row.name));
        EXPECT_TRUE(log.logged(row.logged));
    }
    EXPECT_EQ(nullptr, CorePoseManager::instance().get(1));
    EXPECT_EQ(nullptr, CoreAnimationManager::instance().get(1));
    EXPECT_EQ(nullptr, CoreSkinManager::instance().get(1));
    EXPECT_EQ(nullptr, CoreStaticSkinManager::instance().get(1));
}

// 65,537 distinct corners on one position: past the 16-bit index range, refused; one fewer loads (a
// search over every earlier vertex of the position would take billions of comparisons here).
TEST_F(ResourceTest, VertexLimitAndLinearMerge) {
    auto bigMesh = [](int vertices) {
        Mesh m;
        m.positions = {{{0, 1, 0}, {0, 0, 0}}};
        int corners = (vertices + 2) / 3 * 3;
        for (int c = 0; c < corners; ++c)
            m.corners.push_back({0, static_cast<float>(c % vertices) * 0.002f, 0});
        m.weights = {{0, 0, 1.0f}};
        return m;
    };
    files.set("over", MkData::writeSkin(1, 1, bigMesh(65537)));
    EXPECT_EQ(-1, CoreSkinManager::instance().load("over"));
    EXPECT_TRUE(log.logged("more than 65536 vertices"));
    files.set("over.skn", MkData::writeStaticSkin(2, bigMesh(65537)));
    EXPECT_EQ(-1, CoreStaticSkinManager::instance().load("over.skn"));
    files.set("limit.skn", MkData::writeStaticSkin(3, bigMesh(65536)));
    ASSERT_EQ(3, CoreStaticSkinManager::instance().load("limit.skn"));
    EXPECT_EQ(65536, CoreStaticSkinManager::instance().get(3)->getVertexCount());
    const std::vector<uint16_t>& indices = CoreStaticSkinManager::instance().get(3)->indices();
    EXPECT_EQ(65535, *std::max_element(indices.begin(), indices.end()));
}

}  // namespace
