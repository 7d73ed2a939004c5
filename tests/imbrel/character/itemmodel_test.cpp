// Item model data from the item tables and the item skin script, static skins placed, scaled and drawn
// (with the ground glint), weapons on joints, and the ground items: their maps, appear times and the
// table by instance id.
#include <cmath>

#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/pose.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/world/skymaterial.h"
#include "platform/pclock.h"
#include "recording.h"
#include "skeleton.h"
#include "tools/mkdata/mkdata_lib.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/scene/vtraversal.h"

using namespace chartest;
using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

Bytes table(const std::string& name, const std::string& source) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(MkData::buildTable(name, source, out, &error)) << error;
    return out;
}

class ItemModelTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        clearSkeletalResources();
        clearItemTable();
        clearExtraItemTable();
        StaticSkinDataManager::instance().clear();
        GroundItemTable::instance().clear();
        SkyMaterialTable::createRenderStates();
        clock.now = 1000000;
        clock.install();
        // Every texture loads as a 4 x 4 texture of the device.
        Vantrel::GHTexManager::instance().setLoader(
            [](const std::string&, uint32_t, const Vantrel::GHTexLoadOptions&, Platform::GfxTexture** out) {
                return Vantrel::GDevice::instance().getDevice()->createTexture(
                           4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, out) ==
                       Platform::GFX_OK;
            });
    }
    void TearDown() override {
        Platform::setClockForTest(nullptr);
        Vantrel::GHTexManager::instance().setLoader(nullptr);
        GroundItemTable::instance().clear();
        StaticSkinDataManager::instance().clear();
        GTextureManager::instance().clear();
        clearItemTable();
        clearExtraItemTable();
        clearSkeletalResources();
        RecordingDeviceTest::TearDown();
    }
    // Item mesh 1234: the square, textured by texture 7.
    void addSquareItem(int32_t itemId = 100) {
        files.set(MkData::staticSkinPath(1234), MkData::writeStaticSkin(1234, MkData::squareMesh()));
        ASSERT_EQ(1234, CoreStaticSkinManager::instance().load(MkData::staticSkinPath(1234)));
        GTextureManager::instance().getTexture(7, "t7.png", Platform::FMT_A8R8G8B8, 0, 0, 0);
        StaticSkinData data;
        data.itemId = itemId;
        data.textureId = 7;
        data.staticSkinId = 1234;
        data.scale = 2.0f;
        StaticSkinDataManager::instance().add(data);
    }

    ResourceFiles files;
    Platform::FakeClock clock;
};

TEST_F(ItemModelTest, DataFromTheItemTables) {
    files.set("data/script/items.scr", table("items",
                                             "[record]\nid = 100\nskin = 1234\ntexture = 7\n"
                                             "[record]\nid = 200\nskin = 555\ntexture = 8\n"
                                             "[record]\nid = 300\nskin = 1234\ntexture = 9\n"
                                             "[record]\nid = 0\nskin = 1234\n"));
    files.set("data/item/items_extra.zerath",
              table("extra_items", "[record]\nitem_id = 100\ndefault_scale = 2.5\n"));
    files.set("data/item/skin/gi1234.skn", MkData::writeStaticSkin(1234, MkData::squareMesh()));
    ASSERT_TRUE(loadItemTable("data/script/items.scr"));
    ASSERT_TRUE(loadExtraItemTable("data/item/items_extra.zerath"));
    EXPECT_TRUE(StaticSkinDataManager::instance().loadSkins());

    StaticSkinDataManager& m = StaticSkinDataManager::instance();
    EXPECT_EQ(2u, m.size());
    ASSERT_NE(nullptr, m.find(100));
    EXPECT_EQ(1234, m.find(100)->staticSkinId);
    EXPECT_EQ(7, m.find(100)->textureId);
    EXPECT_FLOAT_EQ(2.5f, m.find(100)->scale);
    EXPECT_EQ("static_skin", m.find(100)->name);
    ASSERT_NE(nullptr, m.find(300));
    EXPECT_FLOAT_EQ(1.0f, m.find(300)->scale);  // no extra-item record
    EXPECT_EQ(nullptr, m.find(200));            // its mesh file is missing
    EXPECT_NE(nullptr, CoreStaticSkinManager::instance().get(1234));
}

TEST_F(ItemModelTest, ItemSkinScript) {
    files.set("a.skn", MkData::writeStaticSkin(41, MkData::squareMesh()));
    StaticSkinDataManager::instance().parseScript(
        "# item meshes\nITEM {\n SKIN { \"a.skn\" \"missing.skn\" }\n"
        " TEXTURES { 3 \"tex/3.png\" 0 \"tex/0.png\" }  # id 0 skipped\n"
        " NAME swords { 500 41 3 1.5\n 0 41 3 1 }\n}\n");
    EXPECT_NE(nullptr, CoreStaticSkinManager::instance().get(41));
    EXPECT_NE(nullptr, GTextureManager::instance().find(3));
    EXPECT_EQ(nullptr, GTextureManager::instance().find(0));
    ASSERT_EQ(1u, StaticSkinDataManager::instance().size());
    const StaticSkinData* d = StaticSkinDataManager::instance().find(500);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(41, d->staticSkinId);
    EXPECT_EQ(3, d->textureId);
    EXPECT_FLOAT_EQ(1.5f, d->scale);
    EXPECT_FALSE(StaticSkinDataManager::instance().loadScript("absent.txt"));
    // Cut short or not the grammar: read up to there, nothing more.
    StaticSkinDataManager::instance().parseScript("ITEM { NAME x { 600 41 3");
    StaticSkinDataManager::instance().parseScript("ITEM { BOGUS { 700 41 3 1 } }");
    EXPECT_EQ(1u, StaticSkinDataManager::instance().size());
}

TEST_F(ItemModelTest, ModelFallsBackToTheFirstDataAndStaysEmptyWithout) {
    ItemModel none(100);
    EXPECT_EQ(-1, none.getItemId());  // no data at all
    EXPECT_EQ(nullptr, none.getSkin());

    addSquareItem(100);
    ItemModel known(100), unknown(999);
    EXPECT_EQ(100, known.getItemId());
    EXPECT_EQ(100, unknown.getItemId());  // the first data's model
    EXPECT_EQ(4u, known.getSkin()->vertices().size());
    EXPECT_EQ(GTextureManager::instance().find(7), known.getSkin()->getTexture());

    // Data whose mesh id names no loaded mesh: an empty skin that draws nothing.
    StaticSkinData stray;
    stray.itemId = 5;
    stray.staticSkinId = 4321;
    StaticSkinDataManager::instance().add(stray);
    ItemModel empty(5);
    ASSERT_NE(nullptr, empty.getSkin());
    EXPECT_TRUE(empty.getSkin()->vertices().empty());
    takeCalls();
    empty.getSkin()->draw();
    empty.updateTransform();
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(ItemModelTest, TransformsAndPicking) {
    addSquareItem();
    ItemModel model(100);
    model.setPosition(Vec3(10, 0, 0));
    model.getSkin()->rotation.setRotationY(Vantrel::Math::HALF_PI);
    struct Case {
        const char* name;
        void (ItemModel::*apply)();
        float scale;    // the uniform scale
        Vec3 expected;  // vertex 1, (1, -1, 0) turned a quarter about y is (0, -1, -1)
    } cases[] = {
        {"uniform", &ItemModel::updateTransform, 3.0f, Vec3(10, -3, -3)},
        {"with base scale 2", &ItemModel::updateTransformWithScale, 3.0f, Vec3(10, -6, -6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setScale(c.scale);
        (model.*c.apply)();
        const Vec3& v = model.getSkin()->vertices()[1].position;
        EXPECT_NEAR(c.expected.x, v.x, 1e-4f);
        EXPECT_NEAR(c.expected.y, v.y, 1e-4f);
        EXPECT_NEAR(c.expected.z, v.z, 1e-4f);
    }
    model.setAxisScale(Vec3(1, 2, 3));
    model.updateTransformWithAxisScale();  // (0, -1, -1) x (2, 4, 6) + (10, 0, 0)
    const Vec3& v = model.getSkin()->vertices()[1].position;
    EXPECT_NEAR(10.0f, v.x, 1e-4f);
    EXPECT_NEAR(-4.0f, v.y, 1e-4f);
    EXPECT_NEAR(-6.0f, v.z, 1e-4f);

    Vantrel::Ray through(Vec3(10, 0, 20), Vec3(10, 0, -20));
    EXPECT_TRUE(model.pickTest(through));
    EXPECT_NEAR(18.0f, through.length, 1e-2f);  // shortened to the sphere of radius 2
    Vantrel::Ray past(Vec3(13, 0, 20), Vec3(13, 0, -20));
    EXPECT_FALSE(model.pickTest(past));
}

TEST_F(ItemModelTest, DrawsFromMemoryAndGlintsOnTheGround) {
    addSquareItem();
    ItemModel model(100);
    StaticSkin* skin = model.getSkin();
    std::string drawn = "drawIndexedPrimitiveUP 4 0 4 2 101 32";
    auto clearedTexture = [this] {
        for (const std::string& c : recorder->calls())
            if (c == "setTexture 0 null") return true;
        return false;
    };
    struct Case {
        uint32_t ms;
        int32_t glint;
        bool untextured;
    } cases[] = {
        {1000010, 0, true},  {1000060, 0, false},  {1000049, 0, true},
        {1000050, 0, false}, {1000010, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " glint " << c.glint);
        clock.now = c.ms;
        skin->setGlint(c.glint);
        takeCalls();
        skin->draw();
        EXPECT_EQ("setVertexShader 0x112", recorder->calls().front());
        EXPECT_EQ(drawn, recorder->calls().back());
        EXPECT_EQ(c.untextured, clearedTexture());
    }
}

TEST_F(ItemModelTest, AttachmentFollowsItsJoint) {
    addSquareItem();
    Skeleton s{3, {}};
    Pose pose;
    pose.setCorePose(&s.pose);
    pose.jointAt(2)->worldPosition = Vec3(5, 6, 7);
    pose.jointAt(2)->worldRotation.setRotationY(Vantrel::Math::HALF_PI);
    ItemModel model(100);
    ItemAttachment a;
    a.pose = &pose;
    a.skin = model.getSkin();
    a.jointId = 2;
    a.update();
    EXPECT_EQ(Vec3(5, 6, 7), a.worldPosition);
    const Vec3& v = a.skin->vertices()[1].position;  // (1, -1, 0) turned a quarter: (0, -1, -1)
    EXPECT_NEAR(5.0f, v.x, 1e-4f);
    EXPECT_NEAR(5.0f, v.y, 1e-4f);
    EXPECT_NEAR(6.0f, v.z, 1e-4f);
}

// Collects what a cull is handed.
class CollectingCull : public Vantrel::GSceneCull {
public:
    void start(float, uint32_t, uint32_t, const Vantrel::Matrix4&, const Vantrel::GFrustum&, int, int,
               const Vantrel::GVector<Vantrel::GRenderState*>&,
               const Vantrel::GVector<Vantrel::GRenderState*>*, int32_t, const Vantrel::TimeValue&) override {
    }
    const Vantrel::GPolytope& getCullFrustum() const override { return frustum; }
    void setCullFrustum(const Vantrel::GPolytope& f) override { frustum = f; }
    const Vantrel::Matrix4& getTopMatrix() const override { return Vantrel::Matrix4::IDENTITY; }
    void pushTransform(const Vantrel::Matrix4&, bool) override {}
    void popTransform() override {}
    uint32_t getStateGroupMask() const override { return 0; }
    void addDrawable(Vantrel::GGeometry* geometry, Vantrel::StateGroup* states) override {
        drawn.push_back(geometry);
        groups.push_back(states);
    }
    void addLight(Vantrel::GLight*) override {}

    Vantrel::GPolytope frustum;
    std::vector<Vantrel::GGeometry*> drawn;
    std::vector<Vantrel::StateGroup*> groups;
};

TEST_F(ItemModelTest, ModelsWithAnAppearTimeShowTheFrameAfterItPasses) {
    addSquareItem();
    struct Case {
        const char* name;
        uint32_t now;
    } cases[] = {{"plain", 1000000}, {"across the clock's wrap", 0xFFFFFF00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.now = c.now;
        ItemMap map;
        auto* shown = new ItemModel(100);
        auto* dropped = new ItemModel(100);
        dropped->setAppearTime(c.now + 1000);
        map.addModel(shown);
        map.addModel(dropped);
        auto frame = [&map] {
            CollectingCull cull;
            map.cull(&cull, 0);
            return cull.drawn;
        };
        EXPECT_EQ(std::vector<Vantrel::GGeometry*>{shown->getSkin()}, frame());
        clock.now = c.now + 1000;
        EXPECT_EQ(1u, frame().size());
        clock.now = c.now + 1001;  // passes it: still hidden in this frame
        EXPECT_EQ(1u, frame().size());
        EXPECT_EQ(0u, dropped->getAppearTime());
        auto both = frame();
        ASSERT_EQ(2u, both.size());
        EXPECT_EQ(dropped->getSkin(), both[1]);
    }
}

TEST_F(ItemModelTest, GroundItemTableByInstanceId) {
    addSquareItem();
    GroundItemTable& table = GroundItemTable::instance();
    auto* map = new ItemMap;
    auto* first = new ItemModel(100);
    first->setInstanceId(7);
    map->addModel(first);
    table.add(7, first);
    EXPECT_EQ(first, table.find(7));
    EXPECT_EQ(nullptr, table.find(8));
    table.remove(8);  // absent: nothing changes
    EXPECT_EQ(1u, table.size());

    // A second model under the same id replaces the entry; the first stays in its map.
    auto* second = new ItemModel(100);
    second->setInstanceId(7);
    auto* otherMap = new ItemMap;
    otherMap->addModel(second);
    table.add(7, second);
    EXPECT_EQ(second, table.find(7));
    EXPECT_EQ(1, map->getModelCount());

    // The old map goes: the live entry under 7 is not its model's and stays.
    delete map;
    EXPECT_EQ(second, table.find(7));
    // Its own map going takes it out.
    delete otherMap;
    EXPECT_EQ(nullptr, table.find(7));

    // A map in a geode-holding scene: the skin leaves that geode too.
    auto* third = new ItemModel(100);
    Vantrel::GGeode holder;
    holder.addGeometry(third->getSkin());
    auto* last = new ItemMap;
    last->addModel(third);
    delete last;
    EXPECT_EQ(0, holder.getGeometryCount());
}

}  // namespace
