/*
 * Runs the main game's screen: it builds the scene with three cameras, turns mouse and key events
 * into hovering, targeting, talking, picking up and walking, and keeps the name and target ring in
 * step with the figures. The pointer becomes a pick ray, which yields an item or an actor. A
 * picked actor is kept as an id and type and looked up again at use, since it may leave the world
 * meanwhile. Outside pieces are reached mostly through a services object, while the skill target
 * lives in SkillUseLink. The file-wide target memory outlives a handler until resetRemembered.
 * setupScene must come before camera use.
 */
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/mainframe.h"

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/cameracursor.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/npc.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pclock.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vinput.h"
#include "vantrel/scene/vgroup.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

using Vantrel::Ray;
using Vantrel::Vec3;

namespace {

// This is 65 degrees. setupScene divides it by the aspect ratio before handing it to the camera.
constexpr float MAIN_FIELD_OF_VIEW = 0.3611111f * Vantrel::Math::PI;
constexpr float MAIN_NEAR = 1.0f;
constexpr float MAIN_FAR = 4200.0f;
constexpr int CAMERA_CHAT_CHANNEL = 9;
constexpr uint32_t CAMERA_CHAT_WHITE = 0xFFFFFFFFu;
// The NPC record's species number 14 as the character table counts NPC kinds.
constexpr int NPC_SPECIES_14 = NpcData::SPECIES_BASE + 14;
// Compared with mainSquaredXZ, which spares the square root: 100 means within 10 units on the
// ground, and 400 below means 20.
constexpr float PICK_UP_RANGE_SQUARED = 100.0f;
constexpr float NPC_WINDOW_RANGE_SQUARED = 400.0f;
constexpr int MOUSE_LEFT = 1;
constexpr int MOUSE_RIGHT = 2;

// In the order cycleCamera reaches the modes from the third-person camera, so entry 0 announces
// the first switch.
const char* const CAMERA_LINES[3] = {
    "1\xC0\xCE\xC4\xAA \xC0\xDA\xC0\xAF \xC4\xAB\xB8\xDE\xB6\xF3",  // first-person free
    "3\xC0\xCE\xC4\xAA \xB0\xED\xC1\xA4 \xC4\xAB\xB8\xDE\xB6\xF3",  // third-person fixed
    "3\xC0\xCE\xC4\xAA \xC0\xDA\xC0\xAF \xC4\xAB\xB8\xDE\xB6\xF3",  // third-person free
};

// Survive from one main-game pass to the next.
int32_t rememberedTargetId = 0;
uint8_t rememberedTargetType = 0;
// Template of the ring spawned last. Stopping a ring takes this together with its owner's id and
// type, so the three must change together.
int32_t targetMarkerEffect = 0;
// The actor that carries the target marker now (0, 0: none).
int32_t markedId = 0;
uint8_t markedType = 0;
// Tells "no walk click yet" apart from a click at time 0, which lastWalkClick alone could not.
bool walkClickStarted = false;
uint32_t lastWalkClick = 0;

// Used while no other services are installed, so a handler has something to call from the start.
ScreenlessMainHandlerServices screenlessMainServices;
MainHandlerServices* programMainServices = nullptr;

// Height plays no part: (0, 50, 0) and (3, 0, 4) are 25 apart, that is 5 units on the ground.
float mainSquaredXZ(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// What the main game's cameras ask of the handler's services: the local player's actor once it has
// one, and the pointer a right-button drag shows (the same cursor the hover selects).
class LocalActorCameraTarget final : public CameraTarget, public CameraCursor {
public:
    // Null: mainHandlerServices() at each use.
    explicit LocalActorCameraTarget(MainHandlerServices* services) : services_(services) {}
    void showPointer(int id) override { services().selectCursor(id); }
    // Without a local actor both outputs stay as the caller set them.
    bool playerActor(Vec3& position, Vantrel::Quaternion& shownRotation) override {
        Actor* actor = ::localActor(services().playerData());
        if (!actor) return false;
        position = actor->getPosition();
        shownRotation = actor->shownRotation();
        return true;
    }
    void confirmedPosition(float& x, float& z) override { recordedPlayerPosition(x, z); }
    // NPCs stand still where players gather; a camera behind the player sat inside one and showed
    // its inside. Monsters and players pass by and keep the camera where it is.
    float clearReach(const Vec3& point, const Vec3& direction, float distance) override {
        Ray ray;
        ray.origin = point;
        ray.direction = direction;
        ray.length = distance;
        return services().npcBodyReach(ray);
    }

private:
    // Resolved at each use, so services installed after the cameras were built are still the ones
    // asked.
    MainHandlerServices& services() const { return services_ ? *services_ : mainHandlerServices(); }

    MainHandlerServices* services_;
};

}  // namespace

// ---- Services: the program's pieces ----

Actor* ScreenlessMainHandlerServices::findActor(int32_t id, uint8_t type) {
    return ActorManager::instance().findActor(id, type);
}

Actor* ScreenlessMainHandlerServices::pickActor(const Ray& ray) {
    return ActorManager::instance().pickActor(ray);
}

// Fills the item only on a hit; on a miss the caller's record stays untouched, so its fields mean
// nothing unless the result is true.
bool ScreenlessMainHandlerServices::pickItem(const Ray& ray, GroundItem& item) {
    float distance = 0.0f;
    ItemModel* model = ActorManager::instance().actorMap().pickItem(ray, &distance);
    if (!model) return false;
    item.distance = distance;
    item.itemId = model->getItemId();
    // itemId says what kind of thing it is, while this id names the one lying there and is what
    // the pick-up request sends.
    item.groundId = model->getInstanceId();
    // The drop's count rides in the first owner value.
    item.count = model->ownerValues[0];
    item.position = model->getPosition();
    return true;
}

float ScreenlessMainHandlerServices::npcBodyReach(const Ray& ray) {
    return ActorManager::instance().npcBodyReach(ray);
}

// Both nodes belong to the actor registry, not to the scene, so removeWorldNodes has to take them
// out again before the scene is deleted.
void ScreenlessMainHandlerServices::addWorldNodes(Vantrel::GScene& scene) {
    ActorManager& registry = ActorManager::instance();
    scene.addChild(&registry);
    scene.addChild(&registry.actorMap());
}

void ScreenlessMainHandlerServices::removeWorldNodes(Vantrel::GScene& scene) {
    ActorManager& registry = ActorManager::instance();
    scene.removeChild(&registry.actorMap());
    scene.removeChild(&registry);
}

PlayerData& ScreenlessMainHandlerServices::playerData() {
    return ActorWorld::current().playerData();
}

bool ScreenlessMainHandlerServices::pickGround(const Ray& ray, Vec3& hit) {
    return TerrainManager::instance().pick(ray, hit);
}

bool ScreenlessMainHandlerServices::clipMovement(const Vec3& from, const Vec3& to, Vec3& out) {
    return TerrainManager::instance().clipMovement(from, to, out);
}

bool ScreenlessMainHandlerServices::isInsideSolid(const Vec3& point) {
    return TerrainManager::instance().isInsideSolid(point);
}

// Without a view the ray is left as it was and false comes back. MainHandler::cursorRay ignores
// that result, so pickRay_ then keeps its former value.
bool ScreenlessMainHandlerServices::cursorRay(Vantrel::GView* view, int x, int y, Ray& out) {
    if (!view) return false;
    view->getPickRay(out, x, y);
    return true;
}

Vec3 ScreenlessMainHandlerServices::eyePosition() {
    return ActorWorld::current().eyePosition();
}

uint32_t ScreenlessMainHandlerServices::now() {
    return Platform::timeGetTime();
}

bool ScreenlessMainHandlerServices::ctrlHeld() {
    return Vantrel::KeyboardState::instance().isKeyDown(Vantrel::KEY_CTRL);
}

int ScreenlessMainHandlerServices::mouseX() {
    return Vantrel::MouseState::instance().x();
}

int ScreenlessMainHandlerServices::mouseY() {
    return Vantrel::MouseState::instance().y();
}

void ScreenlessMainHandlerServices::stopEngine() {
    Vantrel::Engine::instance().stop();
}

bool ScreenlessMainHandlerServices::requestPending() {
    return MessageNotifier::instance().isPending();
}

MainHandlerServices& mainHandlerServices() {
    return programMainServices ? *programMainServices : screenlessMainServices;
}

// Null goes back to the built-in services. The pointer is not owned and must outlive its use by
// the handler and its cameras.
void installProgramMainHandlerServices(MainHandlerServices* services) {
    programMainServices = services;
}

// ---- The handler ----

MainHandler::MainHandler(MainHandlerServices* services)
    : Vantrel::EventHandler("Mainhander", 1000, EVENT_MASK), services_(services) {
    // Makes this the handler the rest of the program finds through the link. The newest one wins.
    MainHandlerLink::install(this);
}

// Takes things apart from the outside in: first the link and the view let go, then the scene goes,
// then the camera its platforms were built on, and last the camera target its manipulators point
// to. Changing the order would leave one of them holding a dead pointer.
MainHandler::~MainHandler() {
    // A newer handler may have installed itself already, and its link must survive the end of this
    // one.
    if (&MainHandlerLink::current() == this) MainHandlerLink::install(nullptr);
    if (view_) {
        // The view may be showing another screen's platform or scene by now. It is cleared only
        // where it still shows something of this handler's.
        Vantrel::GViewPlatform* shown = view_->getViewPlatform();
        if (shown == thirdPlatform_ || shown == firstPlatform_ || shown == staticPlatform_)
            view_->setViewPlatform(nullptr);
        if (view_->getScene() == scene_) view_->setScene(nullptr);
    }
    if (scene_) {
        // The light group and the registry's groups outlive the pass: only this scene's own nodes go
        // with it (the switch, the manipulators and their platforms).
        if (lightGroup_) scene_->removeChild(lightGroup_);
        services().removeWorldNodes(*scene_);
        // A scene someone else still holds is left to that holder; the same goes for the camera.
        if (scene_->getRefCount() == 0) delete scene_;
    }
    if (camera_ && camera_->getRefCount() == 0) delete camera_;
    delete cameraTarget_;
}

void ScreenlessMainHandlerServices::bindFrameCallbacks(Vantrel::GView& view, MainHandler& handler) {
    bindMainFrameCallbacks(&view, &handler);
}

// Works once per handler: a second call returns at once, as it would otherwise build a second set
// of cameras and lose the first. The view may be null; the scene is then built without being shown
// and without frame callbacks.
void MainHandler::setupScene(Vantrel::GView* view) {
    if (scene_) return;
    const Vantrel::GDevice& device = Vantrel::GDevice::instance();
    // A device without a height gives an aspect of 1 instead of a division by zero.
    const float aspect = device.height_ > 0 ? static_cast<float>(device.width_) / device.height_ : 1.0f;
    camera_ = new Vantrel::GPerspectiveCamera;
    // At 800 by 600 the aspect is 1.333 and the angle 65 / 1.333 = 48.75 degrees.
    camera_->setPerspective(MAIN_FIELD_OF_VIEW / aspect, aspect, MAIN_NEAR, MAIN_FAR);
    thirdPlatform_ = new Vantrel::GViewPlatform(camera_);
    firstPlatform_ = new Vantrel::GViewPlatform(camera_);
    staticPlatform_ = new Vantrel::GViewPlatform(camera_);
    scene_ = new Vantrel::GScene;
    scene_->setName("charater scene");
    view_ = view;
    if (view_) view_->setScene(scene_);
    TerrainManager::instance().setCamera(*camera_);
    if (view_) view_->setViewPlatform(thirdPlatform_);

    // One object fills two roles, as the manipulators' target and as their cursor. It is stored
    // once, as cameraTarget_, and deleted through that pointer.
    auto* cameraLinks = new LocalActorCameraTarget(services_);
    cameraTarget_ = cameraLinks;
    cameraSwitch_ = new Vantrel::GSwitch;
    thirdManipulator_ = new ThirdCameraManipulator(nullptr, cameraTarget_);
    firstManipulator_ = new FirstCameraManipulator(nullptr, cameraTarget_);
    staticManipulator_ = new StaticCameraManipulator(nullptr, cameraTarget_);
    thirdManipulator_->setCursor(cameraLinks);
    firstManipulator_->setCursor(cameraLinks);
    staticManipulator_->setCursor(cameraLinks);
    thirdManipulator_->addChild(thirdPlatform_);
    firstManipulator_->addChild(firstPlatform_);
    staticManipulator_->addChild(staticPlatform_);
    // The order gives the switch its indices: 0 third-person, 1 first-person, 2 static.
    // cycleCamera relies on these numbers, so the two must change together.
    cameraSwitch_->addChild(thirdManipulator_);
    cameraSwitch_->addChild(firstManipulator_);
    cameraSwitch_->addChild(staticManipulator_);
    cameraSwitch_->setSelected(0);

    scene_->addChild(cameraSwitch_);
    lightGroup_ = LightMapManager::instance().lightGroup();
    if (lightGroup_) scene_->addChild(lightGroup_);
    if (view_) services().bindFrameCallbacks(*view_, *this);
    // Exactly one camera is active at a time, matching child 0 selected above and the manipulator
    // made current below.
    thirdManipulator_->setActive(true);
    firstManipulator_->setActive(false);
    staticManipulator_->setActive(false);
    services().addWorldNodes(*scene_);
    setCurrentCameraManipulator(thirdManipulator_);
    selectedId_ = 0;
    selectedType_ = 0;
}

// An unknown mode gives null. The modes are not the switch's child indices, which cycleCamera
// picks separately.
ThirdCameraManipulator* MainHandler::manipulator(int mode) const {
    switch (mode) {
        case MODE_FIRST:
            return firstManipulator_;
        case MODE_THIRD:
            return thirdManipulator_;
        case MODE_STATIC:
            return staticManipulator_;
        default:
            return nullptr;
    }
}

Vantrel::GViewPlatform* MainHandler::platform(int mode) const {
    switch (mode) {
        case MODE_FIRST:
            return firstPlatform_;
        case MODE_THIRD:
            return thirdPlatform_;
        case MODE_STATIC:
            return staticPlatform_;
        default:
            return nullptr;
    }
}

// Compares each manipulator with the chosen one, so a null argument turns all three off and leaves
// no current manipulator. Those not yet built are skipped.
void MainHandler::enableManipulator(ThirdCameraManipulator* active) {
    for (ThirdCameraManipulator* m : {static_cast<ThirdCameraManipulator*>(thirdManipulator_),
                                      static_cast<ThirdCameraManipulator*>(firstManipulator_),
                                      static_cast<ThirdCameraManipulator*>(staticManipulator_)})
        if (m) m->setActive(m == active);
    setCurrentCameraManipulator(active);
}

// Goes from third-person to first-person to static and back to third-person. The view's platform,
// the switch's child and the active manipulator have to move together, or the picture would come
// from one camera and the steering from another.
void MainHandler::cycleCamera() {
    int child = 0;
    const char* line = nullptr;
    switch (cameraMode_) {
        case MODE_THIRD:
            cameraMode_ = MODE_FIRST, child = 1, line = CAMERA_LINES[0];
            break;
        case MODE_FIRST:
            cameraMode_ = MODE_STATIC, child = 2, line = CAMERA_LINES[1];
            break;
        case MODE_STATIC:
            cameraMode_ = MODE_THIRD, child = 0, line = CAMERA_LINES[2];
            break;
        default:
            break;
    }
    // The line doubles as the sign that the mode changed; an unknown mode leaves the camera as it
    // is and says nothing in the chat.
    if (line) {
        if (view_) view_->setViewPlatform(platform(cameraMode_));
        if (cameraSwitch_) cameraSwitch_->setSelected(child);
        enableManipulator(manipulator(cameraMode_));
        if (ChatLogLink* chat = hudLinks().chat) chat->addLine(line, CAMERA_CHAT_CHANNEL, CAMERA_CHAT_WHITE);
    }
    // Outside the branch above, so keyboard control comes on even when the mode did not change.
    if (ThirdCameraManipulator* current = currentCameraManipulator()) current->setKeyboardControl(true);
}

Actor* MainHandler::localActor() {
    return ::localActor(services().playerData());
}

// True means the event is used up here; false leaves it to others.
bool MainHandler::handleEvent(Vantrel::Event* event) {
    if (!event) return false;
    // Read before the type is known. They are a pointer position for mouse events alone; for a
    // key, args[0] is the key code.
    const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
    switch (event->type) {
        case Vantrel::EVENT_KEY_DOWN:
            switch (event->args[0]) {
                case 'R':
                case 'r':
                    if (Actor* own = localActor()) {
                        own->toggleRun();
                        return true;
                    }
                    return false;
                case Vantrel::KEY_INSERT:
                    cycleCamera();
                    return true;
                case Vantrel::KEY_PRINT_SCREEN:
                    services().takeScreenshot();
                    return true;
                default:
                    return false;
            }
        case Vantrel::EVENT_MOUSE_MOVE:
            // Kept so that keepMarksCurrent can read the same spot again while the mouse rests.
            hoverPointer_ = {x, y};
            // Items come first and actors second, so when both choose a cursor the actor's choice
            // stands.
            updateItemHover(x, y);
            updateActorHover(x, y);
            return true;
        case Vantrel::EVENT_MOUSE_DOWN:
            return onButtonDown(*event);
        case Vantrel::EVENT_MOUSE_UP:
            return onButtonUp(*event);
        case Vantrel::EVENT_MOUSE_CLICK:
            if (event->args[2] != MOUSE_LEFT) return false;
            services().playerData().pendingAction = 0;
            return true;
        case Vantrel::EVENT_COMMAND:
            // Stops the engine, yet the command still counts as unhandled, so others can react to
            // the end of the screen too.
            if (event->args[0] == Vantrel::CMD_END_SCREEN) services().stopEngine();
            return false;
        default:
            return false;
    }
}

void MainHandler::cursorRay(int x, int y) {
    services().cursorRay(view_, x, y, pickRay_);
}

void MainHandler::updateItemHover(int x, int y) {
    cursorRay(x, y);
    pickRay_.length = PICK_LENGTH;
    GroundItem item;
    const bool hit = services().pickItem(pickRay_, item);
    // The gauge goes before anything is known of the actor; updateActorHover shows it again over a
    // monster that can be attacked.
    services().hideTargetGauge();
    if (!hit) {
        services().hideGroundItemLabel();
        return;
    }
    // The hand shows for whatever item is hit. The label needs a nonzero id that the item table
    // knows, and it sits 10 left of and 20 above the pointer: at (300, 200) it is placed at (290,
    // 180).
    services().selectCursor(MainHandlerServices::CURSOR_HAND);
    if (item.itemId != 0)
        if (const ItemData* data = findItem(item.itemId))
            services().showGroundItemLabel(data->name(), x - 10, y - 20);
}

// Picks anew and sorts the result: players and NPCs show their name, valid targets get the battle
// cursor, and monsters among those the gauge as well. The NPC test comes before the target test,
// so an NPC gets the hand whatever isValidTarget would say.
void MainHandler::updateActorHover(int x, int y) {
    pickActorAtCursor(x, y);
    Actor* actor = getSelectedActor();
    services().hideTargetGauge();
    if (actor && (actor->getType() == Actor::TYPE_PLAYER || actor->getType() == Actor::TYPE_NPC))
        showHoverName(*actor);
    else
        clearHoverName();
    // With no actor the cursor stays as updateItemHover left it.
    if (!actor) return;
    if (actor->getType() == Actor::TYPE_NPC) {
        services().selectCursor(MainHandlerServices::CURSOR_HAND);
    } else if (services().playerData().isValidTarget(actor)) {
        services().selectCursor(MainHandlerServices::CURSOR_BATTLE);
        if (actor->getType() == Actor::TYPE_MONSTER) services().showTargetGauge(*actor);
    } else {
        services().selectCursor(MainHandlerServices::CURSOR_HAND);
    }
}

void MainHandler::pickActorAtCursor(int x, int y) {
    cursorRay(x, y);
    // A ground item the ray meets before any figure lies in front of them: the pointer is on the item,
    // and the click goes on to pick it up.
    Ray toItem = pickRay_;
    toItem.length = PICK_LENGTH;
    GroundItem item;
    Ray toFigure = pickRay_;
    // With an item 30 away the ray to figures is cut to 30: a figure at 45 is missed, one at 20 is
    // still hit.
    if (services().pickItem(toItem, item) && item.distance < toFigure.length) toFigure.length = item.distance;
    Actor* hit = services().pickActor(toFigure);
    // Id 0 together with type 0 stands for no selection.
    selectedId_ = hit ? hit->getId() : 0;
    selectedType_ = hit ? hit->getType() : 0;
}

// Asking also cleans up: a selection whose actor has left the world is cleared, so the pair cannot
// later match a newcomer with the same id.
Actor* MainHandler::getSelectedActor() {
    if (selectedId_ == 0 && selectedType_ == 0) return nullptr;
    Actor* actor = services().findActor(selectedId_, selectedType_);
    if (!actor) selectedId_ = 0, selectedType_ = 0;
    return actor;
}

// An actor that cannot be found clears the selection instead of keeping a pair that names nobody.
void MainHandler::selectActor(int32_t id, uint8_t type) {
    Actor* actor = services().findActor(id, type);
    selectedId_ = actor ? id : 0;
    selectedType_ = actor ? type : 0;
}

// Keeps the id and type beside the shown name, so keepMarksCurrent can find the actor again and
// move the name along with it.
void MainHandler::showHoverName(const Actor& actor) {
    hoverId_ = actor.getId();
    hoverType_ = actor.getType();
    services().setHoverName(actor.getPosition(), actor.info().name());
}

void MainHandler::clearHoverName() {
    hoverId_ = 0;
    hoverType_ = 0;
    services().setHoverName(Vec3(), std::string_view());
}

// Treats two marks in turn, first the name under the pointer, then the target's ring. The early
// return for "no ring" must stay behind the hover part, or names would freeze while nothing is
// targeted.
void MainHandler::keepMarksCurrent() {
    // While the pointer rests on the world the camera turns and follows the player and the figures
    // walk: what lies under the pointer is read again each frame against the figures as drawn, so
    // the name, the glow, the gauge and the cursor stay with the pointer, not with what was under it
    // when it last moved. A pointer that went on over a window (it stands elsewhere now) is not the
    // world's; a right-button drag shows the camera's own pointer.
    const bool resting = hoverPointer_ && services().mouseX() == hoverPointer_->first &&
                         services().mouseY() == hoverPointer_->second;
    // During a right-button drag the other branch runs, so a name already shown still follows its
    // actor while the cursor is left to the camera.
    if (resting && !Vantrel::MouseState::instance().isButtonDown(MOUSE_RIGHT)) {
        updateItemHover(hoverPointer_->first, hoverPointer_->second);
        updateActorHover(hoverPointer_->first, hoverPointer_->second);
    } else if (hoverId_ != 0 || hoverType_ != 0) {
        // Between reads the named actor walks on, leaves the world or turns invisible, and its name
        // must not stay behind where it was.
        const Actor* hovered = services().findActor(hoverId_, hoverType_);
        if (hovered && !hovered->invisible())
            showHoverName(*hovered);
        else
            clearHoverName();
    }
    // The marker belongs to a living skill target: a death, peace stance or a vanished actor clears
    // the target without a new choice, and the ring would otherwise stay on the old actor.
    if (markedId == 0 && markedType == 0) return;
    SkillUseLink& controller = SkillUseLink::current();
    const Actor* marked = services().findActor(markedId, markedType);
    const bool living = marked && marked->lifeFlag() != 0 && !marked->isDead();
    // The ring may lag behind the controller, which other code can retarget or clear. The target
    // is wiped below only if it is still the ringed actor, so a newer choice is kept.
    const bool isTarget = controller.targetId() == markedId && controller.targetType() == markedType;
    if (isTarget && living) return;
    // A dead target is no one to fight on: the step that attacks on its own would strike again once
    // the same id came back alive.
    if (isTarget) controller.setTargetKey(0, 0);
    EffectLink::current().stopUserXEffect(targetMarkerEffect, markedId, markedType);
    markedId = 0;
    markedType = 0;
}

// True means there is nothing to act on yet: bare ground or a newly chosen actor. False means the
// press hit the actor already targeted, which onButtonDown takes as the order to act.
bool MainHandler::selectTargetAtCursor(int x, int y) {
    pickActorAtCursor(x, y);
    if (selectedId_ == 0 && selectedType_ == 0) return true;
    return setTarget(selectedId_, selectedType_);
}

// Chosen comes from the selection, not from the arguments, so the caller must have selected the
// same actor first. With A targeted, a press on B remembers A, sees that B differs, moves the ring
// and returns true. A second press on B remembers B, finds it equal to the choice and returns
// false.
bool MainHandler::setTarget(int32_t id, uint8_t type) {
    SkillUseLink& controller = SkillUseLink::current();
    // An empty target does not overwrite the memory, so previousTargetId still names the last real
    // one.
    if (controller.targetId() != 0 || controller.targetType() != 0) {
        rememberedTargetId = controller.targetId();
        rememberedTargetType = controller.targetType();
    }
    controller.setTargetKey(id, type);
    Actor* previous = services().findActor(rememberedTargetId, rememberedTargetType);
    Actor* chosen = getSelectedActor();
    EffectLink& effects = EffectLink::current();
    if (previous && chosen && previous != chosen)
        effects.stopUserXEffect(targetMarkerEffect, previous->getId(), previous->getType());
    // Equal and not null is a repeated choice, and its ring stays. Both null means nothing is
    // chosen, which counts as new, so true comes back.
    if (previous == chosen) return chosen == nullptr;
    if (!chosen) return true;

    int32_t marker = MONSTER_MARKER;
    if (chosen->getType() != Actor::TYPE_MONSTER) {
        // Kinds past the three markers (NPC kinds above 2) share the first.
        const uint8_t kind = chosen->info().alignment();
        // Kind 1 takes entry 1, while kind 5 falls back to entry 0.
        marker = PLAYER_MARKERS[kind < 3 ? kind : 0];
        if (chosen->getType() == Actor::TYPE_NPC && chosen->speciesIndex() == NPC_SPECIES_14)
            marker = SPECIES_14_MARKER;
    }
    // A Ctrl press on the ground spawns its mark with this same template, without an owner;
    // choosing an actor removes it.
    effects.stopXEffects(PLAYER_MARKERS[0]);
    // The ring of a target that was cleared without a new choice (its owner no longer the
    // remembered target) goes too: one ring at a time.
    if ((markedId != 0 || markedType != 0) &&
        (markedId != chosen->getId() || markedType != chosen->getType()))
        effects.stopUserXEffect(targetMarkerEffect, markedId, markedType);
    UserEffectSpawn spawn;
    spawn.templateId = marker;
    spawn.ownerId = chosen->getId();
    spawn.ownerType = chosen->getType();
    // The ring loops until it is stopped, so its template and owner are noted below.
    spawn.loop = true;
    spawn.scale = 1.0f;
    effects.spawnUserXEffect(spawn);
    targetMarkerEffect = marker;
    markedId = chosen->getId();
    markedType = chosen->getType();
    if (chosen->getType() == Actor::TYPE_PLAYER) services().setLastTargetedPlayer(chosen->getId());
    return true;
}

// Decides what a left press means, and the order of the tests is the priority: a repeated press on
// a target acts on it, a first press only selects, Ctrl on the ground sets a ground target, then
// an item in reach is picked up, and walking comes last.
bool MainHandler::onButtonDown(const Vantrel::Event& event) {
    if (event.args[2] != MOUSE_LEFT) return false;
    Actor* own = localActor();
    // Without the player's actor there is nothing to steer; the click stays free for others.
    if (!own) return false;
    const int x = static_cast<int>(event.args[0]), y = static_cast<int>(event.args[1]);
    SkillUseLink& controller = SkillUseLink::current();
    PlayerData& data = services().playerData();
    // A fresh press cancels the old walk, the follow and a talk still waiting for arrival. It
    // happens before the tests below, so even a press that does nothing else ends them.
    controller.clearWalking();
    data.stopFollow();
    talkOnArrival_.reset();
    if (own->info().innerArtSkill() != 0) return true;

    const bool newTarget = selectTargetAtCursor(x, y);
    Actor* picked = getSelectedActor();
    // Pasting the name does not use up the press; the player is selected or attacked as well.
    if (picked && picked != own && picked->getType() == Actor::TYPE_PLAYER && services().friendWindowShown())
        services().pasteFriendName(picked->info().name());
    if (!newTarget) {
        // With Ctrl held a press on another player belongs to the pop-up menu its release opens: it
        // attacks nobody, and says nothing of the player not being an enemy.
        if (services().ctrlHeld() && picked && picked != own && picked->getType() == Actor::TYPE_PLAYER)
            return true;
        if (talkToNpc()) return true;
        // An NPC out of reach is followed and talked to once within reach: one click walks there and
        // talks. A blow aimed at it only said it was no enemy, and the player stood where he was.
        if (picked && picked->getType() == Actor::TYPE_NPC && !own->isInAttackRange(*picked)) {
            if (data.canStartAutoAttack()) {
                own->setLastTargetId(0);
                // Set after stopFollow and the reset above, which would otherwise wipe the new
                // follow and the talk waiting on it.
                data.setFollowTarget(static_cast<uint32_t>(picked->getId()), Actor::TYPE_NPC);
                talkOnArrival_ = picked->getId();
                approach(3);
            }
            return true;
        }
        controller.selectActiveSkill(0);
        // The press is used up whether or not the attack can start, so it does not turn into a
        // walk.
        if (data.canAttackNow()) controller.tryUse();
        return true;
    }
    // A newly chosen actor is only selected; attacking or talking takes a second press.
    if (picked) return true;
    if (services().ctrlHeld()) {
        setGroundTargetAtCursor(x, y);
        EffectLink& effects = EffectLink::current();
        effects.stopXEffects(PLAYER_MARKERS[0]);
        effects.spawnXEffect(PLAYER_MARKERS[0], own->arrivalPoint(), own->facing(), 0, true, 1.0f);
        controller.setGroundTarget();
        return true;
    }
    // Comes before walking. A full bag also counts as handled here, so the player does not set off
    // towards an item he cannot take.
    if (pickUpItemAtCursor(x, y)) return true;
    if (!data.canStartAutoAttack()) return true;
    closeNpcWindowsWhenFar();
    controller.clearAutomatic();
    const uint32_t now = services().now();
    if (!walkClickStarted) {
        walkClickStarted = true;
        // Makes the first click pass the gap test at once. If now is smaller than the gap the
        // subtraction wraps round, and now - lastWalkClick still comes out as exactly the gap.
        lastWalkClick = now - WALK_CLICK_GAP_MS;
    }
    // Unsigned arithmetic carries over the wrap of the millisecond clock: from 0xFFFFFFF0 to 0x10
    // is 32. A click that comes too soon is left to others, though the old walk and follow have
    // already been cancelled.
    if (now - lastWalkClick < WALK_CLICK_GAP_MS) return false;
    lastWalkClick = now;
    own->setLastTargetId(0);
    // Stays at 1 while the button is held; the release sets it back to 0.
    data.pendingAction = 1;
    moveTowardCursor(x, y, 3);
    return true;
}

bool MainHandler::onButtonUp(const Vantrel::Event& event) {
    if (event.args[2] != MOUSE_LEFT) return false;
    if (!localActor()) return false;
    // The press left a Ctrl click on a player alone for this. If the menu cannot open, the release
    // ends like any other.
    if (services().ctrlHeld() && openPlayerMenu()) return true;
    services().playerData().pendingAction = 0;
    return true;
}

bool MainHandler::talkToNpc() {
    return talkTo(getSelectedActor());
}

// True means the press is dealt with, not that a window opened: an NPC of kind 0 within reach has
// nothing to open, yet must not be attacked instead. Out of reach or in the middle of a skill the
// answer is false, and the caller may walk there.
bool MainHandler::talkTo(Actor* npc) {
    Actor* own = localActor();
    if (!npc || !own || npc->getType() != Actor::TYPE_NPC) return false;
    if (!own->isInAttackRange(*npc) || own->actionState() == Actor::STATE_SKILL) return false;
    if (npc->info().alignment() == 0) return true;
    if (services().tradeWindowShown()) return false;
    services().openNpc(npc->info(), 1, npc->getId());
    return true;
}

// True uses up the release even when no menu appears, as with an item held on the pointer or a
// trade window already open. False means there is no living other player selected within reach, or
// a skill is under way.
bool MainHandler::openPlayerMenu() {
    Actor* player = getSelectedActor();
    Actor* own = localActor();
    if (!player || !own || player == own || player->getType() != Actor::TYPE_PLAYER ||
        player->lifeFlag() == 0)
        return false;
    if (!own->isInAttackRange(*player) || own->actionState() == Actor::STATE_SKILL) return false;
    if (ItemHoldLink::current().isHoldingItem()) {
        MessageNotifier::instance().showError(729);
        return true;
    }
    if (!services().tradeWindowShown()) {
        services().setSelectedPlayer(player->getId());
        services().showPlayerMenu();
    }
    return true;
}

// False lets the press become a walk: no item under the pointer, one too far off, or an earlier
// request still unanswered. True means the item was asked for or the bag had no room.
bool MainHandler::pickUpItemAtCursor(int x, int y) {
    Actor* own = localActor();
    if (!own) return false;
    cursorRay(x, y);
    GroundItem item;
    if (!services().pickItem(pickRay_, item)) return false;
    // Strictly less, so an item exactly 10 units away is walked to first.
    if (!(mainSquaredXZ(item.position, own->getPosition()) < PICK_UP_RANGE_SQUARED)) return false;
    if (services().requestPending()) return false;
    PickUpRecord record;
    // Money never needs a bag place.
    if (item.itemId != MONEY_ITEM && !services().findBagPlace(item.itemId, item.count, record)) {
        MessageNotifier::instance().showError(601);
        return true;
    }
    // Added after findBagPlace, which is given the record to put the place in. For money that call
    // is skipped and the place stays as the record was created.
    record.groundId = item.groundId;
    record.count = item.count;
    services().requestPickUp(record);
    // The item is on its way into the bag: its name would otherwise float where it lay until the
    // pointer next moved over bare ground.
    services().hideGroundItemLabel();
    return true;
}

void MainHandler::setGroundTargetAtCursor(int x, int y) {
    cursorRay(x, y);
    pickRay_.length = PICK_LENGTH;
    pickGroundDestination();
}

// Measured when a walk starts, from where the player stands then. At exactly 20 units the windows
// stay, and with the NPC or the player's actor gone nothing is closed here.
void MainHandler::closeNpcWindowsWhenFar() {
    const int32_t npcId = services().currentNpcId();
    Actor* npc = services().findActor(npcId, Actor::TYPE_NPC);
    Actor* own = localActor();
    if (!npc || !own) return;
    if (mainSquaredXZ(npc->getPosition(), own->getPosition()) > NPC_WINDOW_RANGE_SQUARED)
        services().hideNpcWindows();
}

// Takes the pointer's position now, not that of the press, so a repeated step follows the mouse.
void MainHandler::moveTowardCursor(int mode) {
    moveTowardCursor(services().mouseX(), services().mouseY(), mode);
}

int32_t MainHandler::previousTargetId() {
    return rememberedTargetId;
}

uint8_t MainHandler::previousTargetType() {
    return rememberedTargetType;
}

// Clears the values alone. A ring still playing is not stopped, and without its template and owner
// it can no longer be stopped from here, so stop it first if it should go.
void MainHandler::resetRemembered() {
    rememberedTargetId = 0;
    rememberedTargetType = 0;
    targetMarkerEffect = 0;
    markedId = 0;
    markedType = 0;
    walkClickStarted = false;
    lastWalkClick = 0;
}

// Stops the ring on the given actor. The ring's owner is cleared only if it is that actor, while
// the remembered target is dropped whoever is named. The controller's current target is left
// alone.
void MainHandler::forgetTarget(int32_t id, uint8_t type) {
    EffectLink::current().stopUserXEffect(targetMarkerEffect, id, type);
    if (markedId == id && markedType == type) markedId = 0, markedType = 0;
    rememberedTargetId = 0;
    rememberedTargetType = 0;
}

// Looking up can change the target: if its actor has left the world the key is cleared, and later
// callers see no target at all. It asks the actor registry directly, not the handler's services.
Actor* findSkillTarget() {
    SkillUseLink& controller = SkillUseLink::current();
    const int32_t id = controller.targetId();
    const uint8_t type = controller.targetType();
    if (id == 0 && type == 0) return nullptr;
    Actor* actor = ActorManager::instance().findActor(id, type);
    if (!actor) controller.setTargetKey(0, 0);
    return actor;
}
