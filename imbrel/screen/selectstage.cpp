#include "imbrel/screen/selectstage.h"

#include "imbrel/world/soundmanager.h"
#include "imbrel/world/terrainmanager.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

namespace {
constexpr int SELECT_MUSIC_CLASS = 0;
constexpr int SELECT_MUSIC_ID = 920100200;
constexpr float SELECT_FIELD_OF_VIEW = 0.2777778f * Vantrel::Math::PI;
constexpr float SELECT_NEAR = 1.0f;
constexpr float SELECT_FAR = 4200.0f;
constexpr int SELECT_MAP = 0;
}  // namespace

bool SelectStage::pickRay(Vantrel::GView& view, int x, int y, Vantrel::Ray& out) {
    if (view.getViewPlatform() == nullptr) return false;
    view.getPickRay(out, x, y);
    return true;
}

class BasicSelectStage::SceneParts {
public:
    Vantrel::GPerspectiveCamera* camera = nullptr;
    Vantrel::GViewPlatform* platform = nullptr;
    Vantrel::GScene* scene = nullptr;
};

BasicSelectStage::BasicSelectStage() = default;
BasicSelectStage::~BasicSelectStage() = default;

void BasicSelectStage::setupScene(Vantrel::GView& view, float aspect, float terrainX, float terrainZ) {
    if (parts_) teardownScene(view);
    parts_ = std::make_unique<SceneParts>();
    // The field of view narrows on wide screens so the five slots fit across any aspect.
    parts_->camera = new Vantrel::GPerspectiveCamera;
    parts_->camera->setPerspective(SELECT_FIELD_OF_VIEW / aspect, aspect, SELECT_NEAR, SELECT_FAR);
    parts_->platform = new Vantrel::GViewPlatform(parts_->camera);
    parts_->scene = new Vantrel::GScene;
    parts_->scene->setName("select");
    view.setScene(parts_->scene);
    TerrainManager& terrain = TerrainManager::instance();
    terrain.firstInit(terrainX, terrainZ, SELECT_MAP);
    terrain.setCamera(*parts_->camera);
    view.setViewPlatform(parts_->platform);
}

void BasicSelectStage::teardownScene(Vantrel::GView& view) {
    if (!parts_) return;
    if (view.getViewPlatform() == parts_->platform) view.setViewPlatform(nullptr);
    if (view.getScene() == parts_->scene) view.setScene(nullptr);
    // The platform lets go of the camera without deleting it.
    delete parts_->platform;
    if (parts_->camera->getRefCount() == 0) delete parts_->camera;
    if (parts_->scene->getRefCount() == 0) delete parts_->scene;
    parts_.reset();
}

void BasicSelectStage::frameStep() {
    if (SoundManager* sound = SoundManager::existing()) sound->update();
}

void BasicSelectStage::playMusic() {
    if (SoundManager* sound = SoundManager::existing())
        sound->play2D(SELECT_MUSIC_CLASS, SELECT_MUSIC_ID, true);
}

void BasicSelectStage::stopMusic() {
    if (SoundManager* sound = SoundManager::existing()) sound->stop(SELECT_MUSIC_CLASS, SELECT_MUSIC_ID);
}
