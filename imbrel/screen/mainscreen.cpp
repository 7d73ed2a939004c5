#include "imbrel/screen/mainscreen.h"

#include "imbrel/character/playerdata.h"
#include "imbrel/session/mainframe.h"
#include "imbrel/world/terrainmanager.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vtransform.h"
#include "vantrel/scene/vviewplatform.h"

namespace {

constexpr float MAIN_FIELD_OF_VIEW = 0.2777778f * Vantrel::Math::PI;
constexpr float MAIN_NEAR = 1.0f;
constexpr float MAIN_FAR = 4200.0f;
// Where the camera stands from the player until the camera manipulators take over: above and behind,
// looking along -z with the horizon across the middle of the view.
constexpr float CAMERA_HEIGHT = 40.0f;
constexpr float CAMERA_BACK = 150.0f;

}  // namespace

struct MainWindow::SceneParts {
    Vantrel::GPerspectiveCamera* camera = nullptr;
    Vantrel::GViewPlatform* platform = nullptr;
    Vantrel::GTransform* holder = nullptr;
    Vantrel::GScene* scene = nullptr;
};

MainWindow::MainWindow() : Vantrel::GUWindow("MainWindow", 1000, EVENT_MASK) {}

MainWindow::~MainWindow() = default;

void MainWindow::create() {
    activate();
    setRect(0, 0, Vantrel::guiScreenWidth(), Vantrel::guiScreenHeight());
    setupScene();
}

void MainWindow::setupScene() {
    Vantrel::GView* view = getView();
    if (view == nullptr) return;
    if (parts_) teardown();
    parts_ = std::make_unique<SceneParts>();
    const float aspect =
        static_cast<float>(Vantrel::guiScreenWidth()) / static_cast<float>(Vantrel::guiScreenHeight());
    parts_->camera = new Vantrel::GPerspectiveCamera;
    parts_->camera->setPerspective(MAIN_FIELD_OF_VIEW / aspect, aspect, MAIN_NEAR, MAIN_FAR);
    parts_->platform = new Vantrel::GViewPlatform(parts_->camera);
    parts_->holder = new Vantrel::GTransform;
    parts_->holder->addChild(parts_->platform);
    parts_->scene = new Vantrel::GScene;
    parts_->scene->setName("main");
    parts_->scene->addChild(parts_->holder);
    TerrainManager& terrain = TerrainManager::instance();
    terrain.setCamera(*parts_->camera);
    const CharInfo& info = PlayerData::instance().info;
    float ground = 0.0f;
    if (!terrain.getHeight(info.x(), info.z(), ground)) ground = 0.0f;
    parts_->holder->setTranslation(info.x(), ground + CAMERA_HEIGHT, info.z() + CAMERA_BACK);
    view->setScene(parts_->scene);
    view->setViewPlatform(parts_->platform);
    bindMainFrameCallbacks(view, this);
}

void MainWindow::teardown() {
    Vantrel::GView* view = getView();
    if (parts_ && view != nullptr) {
        if (view->getViewPlatform() == parts_->platform) view->setViewPlatform(nullptr);
        if (view->getScene() == parts_->scene) view->setScene(nullptr);
        for (auto slot : {Vantrel::GView::ON_CULLED, Vantrel::GView::ON_DRAW_FIRST, Vantrel::GView::ON_DRAW_SECOND,
                          Vantrel::GView::ON_DRAW_AFTER}) {
            view->setCallback(slot, nullptr, nullptr);
        }
    }
    if (parts_) {
        // The scene takes the holder and the platform with it; the platform lets go of the camera.
        if (parts_->scene->getRefCount() == 0) delete parts_->scene;
        if (parts_->camera->getRefCount() == 0) delete parts_->camera;
        parts_.reset();
    }
    if (view != nullptr) Vantrel::Engine::instance().removeView(view);
}
