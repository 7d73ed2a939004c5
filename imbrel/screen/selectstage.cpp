/*
 * Sets up and takes down the 3D scene of the character select screen and makes the figures that
 * stand in it. The basic stage holds the camera, view platform and scene, prepares the terrain and
 * plays the music. The actor stage adds a movable camera, the light group, a looping effect with
 * its own drawing callback, and models built from character records. Setup makes the basic parts
 * first because the additions hang from them, and teardown takes the additions off before the
 * basic parts go.
 */
#include "imbrel/screen/selectstage.h"

#include <cmath>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/chardata.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/effectpass.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/screenshot.h"
#include "imbrel/session/gameoptionappliers.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/mapsetting.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/soundmanager.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pclock.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vgdevice.h"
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

// Without a view platform there is no camera to cast from, so out stays untouched and the caller
// gets false.
bool BasicSelectStage::pickRay(Vantrel::GView& view, int x, int y, Vantrel::Ray& out) {
    if (view.getViewPlatform() == nullptr) return false;
    view.getPickRay(out, x, y);
    return true;
}

// Plain pointers that this class does not delete. teardownScene() does that, so it has to run
// before the stage is destroyed.
class BasicSelectStage::SceneParts {
public:
    Vantrel::GPerspectiveCamera* camera = nullptr;
    Vantrel::GViewPlatform* platform = nullptr;
    Vantrel::GScene* scene = nullptr;
};

BasicSelectStage::BasicSelectStage() = default;
// Defined here, where SceneParts is complete, because unique_ptr needs the full type to delete it.
BasicSelectStage::~BasicSelectStage() = default;

void BasicSelectStage::setupScene(Vantrel::GView& view, float aspect, float terrainX, float terrainZ) {
    // A second setup first removes the old scene; otherwise its pointers would be lost when parts_
    // is replaced.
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
    // The view is detached only if it still shows this stage's objects, so a platform or scene set
    // by someone else stays. It happens before the deletes, or the view would keep pointers to
    // freed objects.
    if (view.getViewPlatform() == parts_->platform) view.setViewPlatform(nullptr);
    if (view.getScene() == parts_->scene) view.setScene(nullptr);
    // The platform lets go of the camera without deleting it.
    delete parts_->platform;
    // Camera and scene may still be held elsewhere, so each is deleted only when its reference
    // count is zero.
    if (parts_->camera->getRefCount() == 0) delete parts_->camera;
    if (parts_->scene->getRefCount() == 0) delete parts_->scene;
    parts_.reset();
}

void BasicSelectStage::frameStep() {
    if (SoundManager* sound = SoundManager::existing()) sound->update();
}

void BasicSelectStage::playMusic() {
    gameSoundManager().play2D(SELECT_MUSIC_CLASS, SELECT_MUSIC_ID, true);
}

// Must name the same class and id as playMusic(). With no sound manager there is nothing to stop.
void BasicSelectStage::stopMusic() {
    if (SoundManager* sound = SoundManager::existing()) sound->stop(SELECT_MUSIC_CLASS, SELECT_MUSIC_ID);
}

// The result is dropped, so a shot that fails passes without notice.
void BasicSelectStage::takeScreenshot() {
    Screenshot().take(Screenshot::KIND_JPEG);
}

namespace {

// The select scene's figures stand on the height their place gives, not on the terrain under them,
// and every one is drawn however far from the camera; everything else is the game's actor world.
class SelectGroundWorld final : public ActorWorld {
public:
    explicit SelectGroundWorld(float ground) : ground_(ground) {}
    PlayerData& playerData() override { return ActorWorld::current().playerData(); }
    // Gives the same height for every x and z and reports success, so a figure stays on its given
    // level whatever the terrain does.
    bool groundHeight(float, float, float& height) override {
        height = ground_;
        return true;
    }
    // Figures placed here must not shift the terrain, so the request is ignored.
    void recentreTerrain(float, float) override {}
    SoundManager& sounds() override { return ActorWorld::current().sounds(); }
    uint32_t now() override { return ActorWorld::current().now(); }
    Vantrel::Vec3 eyePosition() override { return ActorWorld::current().eyePosition(); }
    Actor* findActor(int32_t id, uint8_t type) override { return ActorWorld::current().findActor(id, type); }
    // The select scene keeps its figures itself: none enters a registry, none is picked.
    bool addActor(Actor*) override { return false; }
    bool removeActor(int32_t, uint8_t) override { return false; }
    IDKey selectedActor() override { return IDKey{}; }
    float viewDistanceSquared() override { return SELECT_ACTOR_VIEW_DISTANCE_SQUARED; }
    uint32_t frameNow() override { return ActorWorld::current().frameNow(); }
    uint32_t frameElapsed() override { return ActorWorld::current().frameElapsed(); }

private:
    // A squared distance: 1000 * 1000, so a range of 1000 units.
    static constexpr float SELECT_ACTOR_VIEW_DISTANCE_SQUARED = 1000000.0f;
    float ground_;
};

// A figure the character data cannot make keeps its slot, with nothing to place or pose.
class UndrawnSelectModel final : public SelectModel {
public:
    // All calls are accepted and do nothing, so a caller such as buildPreview() can place and turn
    // the model without a null check.
    void setPosition(const Vantrel::Vec3&) override {}
    void setYaw(float) override {}
    void clearAction() override {}
    void playSelectIdle() override {}
    void playSelectChosen() override {}
};

// Owns one actor and the world object it was made with, and keeps the actor in the scene for as
// long as the model lives. The scene is not owned and may be null. Models must be destroyed before
// teardownScene(), since the destructor still calls into the scene.
class ActorSelectModel final : public SelectModel {
public:
    ActorSelectModel(std::unique_ptr<SelectGroundWorld> world, Actor* actor, Vantrel::GGroup* scene)
        : world_(std::move(world)), actor_(actor), scene_(scene) {
        if (scene_) scene_->addChild(actor_);
    }
    // The actor leaves the scene before it is deleted, so the scene keeps no pointer to it. This
    // body runs before the members are destroyed, so world_ is still there while the actor goes.
    ~ActorSelectModel() override {
        if (scene_) scene_->removeChild(actor_);
        if (actor_->getRefCount() == 0) delete actor_;
    }
    void setPosition(const Vantrel::Vec3& position) override { actor_->setPosition(position); }
    void setYaw(float yaw) override {
        const Vantrel::Vec3& at = actor_->getPosition();
        // Faces a point one unit away: yaw 0 looks along +z, a quarter turn along +x. The position
        // is read here, so setPosition() must come first.
        actor_->faceToward(Vantrel::Vec3(at.x + std::sin(yaw), at.y, at.z + std::cos(yaw)));
        actor_->shownRotation().setRotationY(yaw);
    }
    void clearAction() override { actor_->resetAction(); }
    void playSelectIdle() override { actor_->playSelectIdle(); }
    void playSelectChosen() override { actor_->playSelectChosen(); }

private:
    std::unique_ptr<SelectGroundWorld> world_;
    Actor* actor_;
    Vantrel::GGroup* scene_;
};

constexpr float SELECT_JOINT_SCALE = 3.0f;
constexpr float SELECT_LIGHT_RANGE = 1000.0f;
constexpr uint32_t SELECT_DAY = 0;
constexpr uint32_t SELECT_SECOND = 52200;
constexpr uint32_t SELECT_CLOCK_SPEED = 48;
constexpr int32_t SELECT_STANDING_EFFECT = 380003000;
const Vantrel::Vec3 SELECT_STANDING_EFFECT_PLACE(508.483f, 69.887f, -9758.569f);

// The main game's passes are not bound to this view: without this the standing light would be
// spawned and never drawn.
void drawSelectEffects(void* pass) {
    // pass is the pointer handed to setCallback() in setupScene() and must be a SceneEffectPass.
    // The effects advance even when there is no device to draw on.
    auto* effects = static_cast<SceneEffectPass*>(pass);
    effects->step(Platform::timeGetTime());
    if (Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice())
        SceneEffectPass::draw(*device);
}

}  // namespace

class ActorSelectStage::CameraParts {
public:
    SelectCameraManipulator* manipulator = nullptr;
    Vantrel::GGroup* lights = nullptr;
    SceneEffectPass effects;
};

ActorSelectStage::ActorSelectStage() = default;
ActorSelectStage::~ActorSelectStage() = default;

// Takes the distance already squared and changes the shared actor manager, not just this stage.
// restoreViewDistance() undoes it by applying the player's option again.
void ActorSelectStage::setActorViewDistance(float squared) {
    ActorManager::instance().keys().setViewDistanceSquared(squared);
}

void ActorSelectStage::restoreViewDistance() {
    gameOptionAppliers().applyViewDistanceOption();
}

void ActorSelectStage::setupScene(Vantrel::GView& view, float aspect, float terrainX, float terrainZ) {
    setMapAndTime(SELECT_MAP, SELECT_DAY, SELECT_SECOND, SELECT_CLOCK_SPEED);
    Rain::instance().reset();
    BasicSelectStage::setupScene(view, aspect, terrainX, terrainZ);
    camera_ = std::make_unique<CameraParts>();
    camera_->manipulator = new SelectCameraManipulator;
    // The platform hangs under the manipulator and the manipulator under the scene, so moving the
    // manipulator carries the camera along. This needs parts_, which the basic setup has just
    // made.
    camera_->manipulator->addChild(parts_->platform);
    parts_->scene->addChild(camera_->manipulator);
    camera_->manipulator->setActive(true);
    camera_->manipulator->setCursor(&CursorManager::instance());
    // The light map keeps a reference of its own: the scene going never deletes its group.
    camera_->lights = LightMapManager::instance().lightGroup();
    if (camera_->lights) parts_->scene->addChild(camera_->lights);
    setCurrentCameraManipulator(camera_->manipulator);
    // It loops for as long as the screen stands; the teardown stops it, so it never follows the
    // player into the world.
    EffectManager::instance().spawnXEffect(SELECT_STANDING_EFFECT, SELECT_STANDING_EFFECT_PLACE,
                                           Vantrel::Quaternion(), 0, true, 1.0f);
    view.setCallback(Vantrel::GView::ON_DRAW_AFTER, &drawSelectEffects, &camera_->effects);
}

// Undoes setupScene() in reverse. Without a setup both blocks are skipped, and the basic teardown
// returns at once.
void ActorSelectStage::teardownScene(Vantrel::GView& view) {
    if (camera_) {
        EffectManager::instance().stopXEffects(SELECT_STANDING_EFFECT);
        // The callback holds the address of camera_->effects, so it must be cleared before camera_
        // is reset.
        view.setCallback(Vantrel::GView::ON_DRAW_AFTER, nullptr, nullptr);
    }
    if (camera_ && parts_) {
        if (camera_->lights) parts_->scene->removeChild(camera_->lights);
        // The platform goes with the basic stage's parts, not with the manipulator.
        camera_->manipulator->removeChild(parts_->platform);
        parts_->scene->removeChild(camera_->manipulator);
        if (camera_->manipulator->getRefCount() == 0) delete camera_->manipulator;
    }
    camera_.reset();
    BasicSelectStage::teardownScene(view);
}

// The world is made first because the actor is created with a pointer to it; both then pass to the
// model, which keeps them together. If no actor can be made, the caller still gets a model, one
// that draws nothing.
std::unique_ptr<SelectModel> ActorSelectStage::createModel(const uint8_t* record, int actorType,
                                                           const Vantrel::Vec3& position,
                                                           float groundHeight) {
    auto world = std::make_unique<SelectGroundWorld>(groundHeight);
    Actor* actor = CharacterDataTable::instance().createActor(actorType, record, world.get());
    if (actor == nullptr) return std::make_unique<UndrawnSelectModel>();
    actor->setPosition(position);
    if (actorType == PLAYER) {
        // Only player figures are scaled. The parts are rebuilt after the new scale is set, and
        // the attachments are taken off last.
        actor->setJointScale(SELECT_JOINT_SCALE, -1);
        actor->rebuildParts();
        actor->removeAttachments();
    }
    // Without a scene the model gets null and the actor is not added anywhere.
    return std::make_unique<ActorSelectModel>(std::move(world), actor, parts_ ? parts_->scene : nullptr);
}

// Ignored while no scene is set up, as there is no manipulator to aim.
void ActorSelectStage::setCameraPreset(int preset) {
    if (camera_) camera_->manipulator->setTarget(preset);
}

void ActorSelectStage::selectLights(const Vantrel::Vec3& near) {
    const float range = TerrainManager::instance().viewDistance();
    // Uses the smaller of the two ranges: a view distance of 800 stays 800, one of 4200 becomes
    // 1000.
    LightMapManager::instance().selectLights(near, range < SELECT_LIGHT_RANGE ? range : SELECT_LIGHT_RANGE);
}

void ActorSelectStage::frameStep() {
    if (camera_) camera_->manipulator->update();
    BasicSelectStage::frameStep();
}
