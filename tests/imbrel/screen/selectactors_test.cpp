// The select stage over the actor: figures from the generated character set standing on the height
// of their place in the "select" scene, turned by yaw and unarmed, the select camera gliding between
// its presets on the view's platform, the light map's group and the standing effect, and the scene
// left clean.
#include <unistd.h>

#include <filesystem>

#include "../character/actorfixture.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/screen/selectstage.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/lightmap.h"
#include "tools/mkdata/effectset.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vview.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

namespace {

class SelectActors : public chartest::ActorTest {
protected:
    template <typename T>
    std::vector<T*> sceneChildren() {
        std::vector<T*> out;
        Vantrel::GScene* scene = view.getScene();
        if (!scene) return out;
        for (int i = 0; i < scene->getChildCount(); ++i)
            if (auto* node = dynamic_cast<T*>(scene->getChild(i))) out.push_back(node);
        return out;
    }

    Vantrel::GView view;
    ActorSelectStage stage;
};

TEST_F(SelectActors, FiguresStandOnTheirPlaceHeightAndTurnByYaw) {
    stage.setupScene(view, 4.0f / 3.0f, 508.0f, -9734.0f);
    ASSERT_NE(nullptr, view.getScene());
    EXPECT_EQ("select", view.getScene()->getName());
    ASSERT_NE(nullptr, view.getViewPlatform());
    world.ground = -500.0f;  // the terrain's answer, which the select figures ignore

    const CharInfo hero = chartest::record(1, 1);
    const Vantrel::Vec3 place(500.0f, 0.0f, -9738.0f);
    std::unique_ptr<SelectModel> model = stage.createModel(hero.data(), SelectStage::PLAYER, place, 70.0f);
    ASSERT_NE(nullptr, model);
    std::vector<Actor*> actors = sceneChildren<Actor>();
    ASSERT_EQ(1u, actors.size());
    Actor& actor = *actors[0];
    model->setPosition(place);
    model->clearAction();
    model->playSelectIdle();
    EXPECT_FLOAT_EQ(70.0f, actor.getPosition().y);
    EXPECT_FLOAT_EQ(500.0f, actor.getPosition().x);
    EXPECT_FLOAT_EQ(1000000.0f, actor.world().viewDistanceSquared());

    model->setYaw(Vantrel::Math::PI);
    Vantrel::Quaternion away;
    away.setRotationY(Vantrel::Math::PI);
    EXPECT_NEAR(std::fabs(away.dot(actor.shownRotation())), 1.0f, 1e-5f);
    model->setYaw(0.0f);
    EXPECT_NEAR(std::fabs(Vantrel::Quaternion().dot(actor.shownRotation())), 1.0f, 1e-5f);
    model->playSelectChosen();
    EXPECT_FLOAT_EQ(70.0f, actor.getPosition().y);

    // A record the data cannot show still keeps its slot, with nothing in the scene.
    const CharInfo unknown = chartest::record(200, 1);  // a species past the table
    std::unique_ptr<SelectModel> none = stage.createModel(unknown.data(), SelectStage::PLAYER, place, 70.0f);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(1u, sceneChildren<Actor>().size());

    model.reset();
    EXPECT_TRUE(sceneChildren<Actor>().empty());
    stage.teardownScene(view);
}

// Every figure of the scene is drawn however far it stands; leaving the screen gives the registry the
// player's view-range option back ("char_view" 1 of the installed defaults).
TEST_F(SelectActors, TheSceneWidensTheActorsViewRangeAndItsEndRestoresTheOption) {
    ActorKeyMap<Actor>& registry = ActorManager::instance().keys();
    registry.applyViewDistanceOption(3);
    ASSERT_EQ(registry.viewDistanceSquared(), 22500.0f);
    stage.setActorViewDistance(1'000'000.0f);
    EXPECT_EQ(registry.viewDistanceSquared(), 1'000'000.0f);
    stage.restoreViewDistance();
    EXPECT_EQ(registry.viewDistanceSquared(), 90000.0f);
    registry.setViewDistanceSquared(1'000'000.0f);
}

TEST_F(SelectActors, TheSelectCameraCarriesThePlatformAndGlidesToItsPresets) {
    stage.setupScene(view, 4.0f / 3.0f, 508.0f, -9734.0f);
    std::vector<SelectCameraManipulator*> cameras = sceneChildren<SelectCameraManipulator>();
    ASSERT_EQ(1u, cameras.size());
    SelectCameraManipulator& camera = *cameras[0];
    EXPECT_EQ(&camera, currentCameraManipulator());
    ASSERT_EQ(1, camera.getChildCount());
    EXPECT_EQ(static_cast<Vantrel::GNode*>(view.getViewPlatform()), camera.getChild(0));
    stage.setCameraPreset(3);
    EXPECT_EQ(3, camera.currentIndex());
    stage.setCameraPreset(1);
    EXPECT_EQ(1, camera.currentIndex());
    EXPECT_EQ(3, camera.previousIndex());
    stage.frameStep();

    stage.teardownScene(view);
    EXPECT_EQ(nullptr, view.getScene());
    EXPECT_EQ(nullptr, view.getViewPlatform());
    EXPECT_EQ(nullptr, currentCameraManipulator());
    // A second set-up after the teardown starts clean.
    stage.setupScene(view, 16.0f / 9.0f, 508.0f, -9734.0f);
    EXPECT_EQ(1u, sceneChildren<SelectCameraManipulator>().size());
    stage.teardownScene(view);
}

// The effect manager over an archive holding the scene's standing effect, template 380003000.
class SelectSceneParts : public SelectActors {
protected:
    void SetUp() override {
        SelectActors::SetUp();
        folder_ = ::testing::TempDir() + "select_effects_" + std::to_string(::getpid());
        std::vector<MkData::MapFile> built;
        std::string error;
        ASSERT_TRUE(
            MkData::buildEffectSet("@effects\ntexture glow.tga\nquad 0 quad.txt\n"
                                   "template 380003000 glow.xef\nlayer 0 0 0 0 1 100 0\n"
                                   "frames glow\nkey 0 0 0 1 1 1\n",
                                   built, &error))
            << error;
        std::vector<VfsTool::Item> items;
        for (const MkData::MapFile& f : built)
            items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
        EffectManager::instance().release();
        EffectManager::instance().load();
    }
    void TearDown() override {
        EffectManager::instance().release();
        Vantrel::CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        SelectActors::TearDown();
    }
    std::string folder_;
};

TEST_F(SelectSceneParts, LightsTheStandingEffectAndUnarmedFigures) {
    loadWeapons();
    stage.setupScene(view, 4.0f / 3.0f, 508.0f, -9734.0f);
    Vantrel::GGroup* lights = LightMapManager::instance().lightGroup();
    ASSERT_NE(nullptr, lights);
    EXPECT_GE(view.getScene()->indexOf(lights), 0);

    const EffectManager& effects = EffectManager::instance();
    ASSERT_EQ(1u, effects.effectCount());
    const XEffect& standing = *effects.effects().front();
    EXPECT_EQ(380003000u, standing.effectTemplate->id);
    EXPECT_TRUE(standing.loop);
    EXPECT_NEAR(508.483f, standing.position.x, 1e-3f);
    EXPECT_NEAR(69.887f, standing.position.y, 1e-3f);
    EXPECT_NEAR(-9758.569f, standing.position.z, 1e-3f);

    // A sword in both hands gives two models anywhere else; the select figure stands without them.
    CharInfo armed = chartest::record(1, 1, 1);
    armed.setSlotItem(7, 500);
    ASSERT_EQ(2u, make(Actor::TYPE_PLAYER, armed)->attachments().size());
    std::unique_ptr<SelectModel> model =
        stage.createModel(armed.data(), SelectStage::PLAYER, Vantrel::Vec3(500.0f, 0.0f, -9738.0f), 70.0f);
    std::vector<Actor*> actors = sceneChildren<Actor>();
    ASSERT_EQ(1u, actors.size());
    EXPECT_TRUE(actors[0]->attachments().empty());
    EXPECT_EQ(2, actors[0]->getGeometryCount());
    model.reset();

    // Leaving stops the effect and hands the light group back whole.
    stage.teardownScene(view);
    ASSERT_EQ(1u, effects.effectCount());
    EXPECT_FALSE(effects.effects().front()->alive);
    EXPECT_EQ(lights, LightMapManager::instance().lightGroup());
    EXPECT_EQ(0, lights->getParentCount());
    EXPECT_GE(lights->getRefCount(), 1);
}

}  // namespace
