// The select stage over the actor: figures from the generated character set standing on the height
// of their place in the "select" scene, turned by yaw, the select camera gliding between its presets
// on the view's platform, and the scene left clean.
#include "../character/actorfixture.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/screen/selectstage.h"
#include "imbrel/world/cameralink.h"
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

}  // namespace
