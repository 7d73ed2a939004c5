/*
 * Works out where each of four cameras stands and which way it looks, and writes both into the
 * node's matrix. An update steps its class's clock, turns held keys (and the drag, for the cameras
 * that turn) into speeds, lets settleSpeeds bound them and move the offset, builds the
 * orientation, and subtracts the turned offset from the point looked at; place then stores the
 * result. Mouse events change speeds and drag state but not the matrix, so they show at the next
 * update. The select camera instead takes its point and orientation from a timed glide between
 * fixed viewpoints.
 */
#include "imbrel/character/cameramanipulator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "imbrel/character/cameracursor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pclock.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;
using Vantrel::KeyboardState;
using Vantrel::Matrix4;
using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

// Speeds are amounts added per update: distance for the zoom, radians for the angles. The *_STEP
// values are what a held key adds to a speed per second, so 20 ms of zoom key adds 50 * 0.02 =
// 1.0.
constexpr float MAX_ZOOM_SPEED = 4.0f;
constexpr float MAX_TURN_SPEED = 1.0f;
constexpr float KEY_DECAY = 0.8f;
constexpr float STATIC_ZOOM_DECAY = 0.9f;
constexpr float ZOOM_STEP = 50.0f;
constexpr float THIRD_TURN_STEP = 0.3f;
constexpr float FIRST_TURN_STEP = 0.1f;
constexpr float THIRD_PITCH_LIMIT = 1.4137167f;  // 0.9 x pi/2: never quite straight up or down
constexpr float FIRST_PITCH_LIMIT = 1.5707964f;
constexpr float EYE_HEIGHT = 3.8f;
constexpr float STATIC_EYE_HEIGHT = 2.0f;
constexpr float CAMERA_CLEARANCE = 2.0f;
// The near plane's distance: a camera keeps this far from a figure's body.
constexpr float FIGURE_CLEARANCE = 1.0f;
constexpr float GROUND_PUSH = 0.01f;
constexpr float WHEEL_SCALE = 0.000001f;
// Per pixel: a drag held 100 pixels to the right takes 0.01 off the yaw speed at each update.
constexpr float DRAG_TURN = 0.0001f;
constexpr float DRAG_PITCH = 0.0005f;
constexpr float GLIDE_RATE = 0.0005f;  // per ms: a glide lasts 2000 ms

float clampCameraSpeed(float v, float limit) {
    return std::clamp(v, -limit, limit);
}

// Below the dead zone a speed stops, so a decaying turn or zoom ends instead of creeping on.
float deadZoned(float v) {
    return std::fabs(v) < ThirdCameraManipulator::SPEED_DEAD_ZONE ? 0.0f : v;
}

bool cameraKeyHeld(int code) {
    return KeyboardState::instance().isKeyDown(code);
}

// Milliseconds since the previous update of one kind of manipulator (0 at its first), as seconds.
// The difference is unsigned, so it holds across the clock's wrap.
struct CameraStepClock {
    bool started = false;
    uint32_t last = 0;
    float step() {
        const uint32_t now = Platform::timeGetTime();
        const uint32_t ms = started ? now - last : 0;
        started = true;
        last = now;
        return static_cast<float>(ms) * 0.001f;
    }
};

// One clock per class, not per camera: two cameras of a class updated in the same frame share the
// elapsed time between them, and the second steps about 0 ms.
CameraStepClock thirdCameraClock;
CameraStepClock firstCameraClock;
CameraStepClock staticCameraClock;
CameraStepClock selectCameraClock;

// The select scene's viewpoints in world coordinates, with their pitch and yaw.
constexpr Vec3 SELECT_VIEWPOINTS[SelectCameraManipulator::VIEWPOINTS] = {
    {515.54895f, 137.266f, -9397.71f}, {512.0f, 87.0f, -9652.0f}, {343.0f, 104.0f, -9734.0f},
    {471.0f, 115.0f, -9812.0f},        {622.0f, 75.0f, -9802.5f}, {662.0f, 130.0f, -9746.0f},
};
// Radians, indexed like SELECT_VIEWPOINTS; the three tables must keep the same order.
constexpr float SELECT_PITCHES[SelectCameraManipulator::VIEWPOINTS] = {
    -0.10471977f, -0.046600293f, 0.010471976f, -0.034906588f, 0.13613568f, -0.24085544f};
constexpr float SELECT_YAWS[SelectCameraManipulator::VIEWPOINTS] = {0.041887905f, 0.013700835f, -0.6387905f,
                                                                    -1.3962635f,  1.2967273f,   0.91455257f};

}  // namespace

void recordedPlayerPosition(float& x, float& z) {
    const CharInfo& info = PlayerData::instance().info;
    x = info.x();
    z = info.z();
}

// ---- ThirdCameraManipulator

ThirdCameraManipulator::ThirdCameraManipulator(TerrainManager* terrain, CameraTarget* target)
    : terrain_(terrain), target_(target ? target : &defaultTarget_) {
    setFlags(FLAG_UPDATE);
}

ThirdCameraManipulator::~ThirdCameraManipulator() {
    // The running screen's camera must never name a destroyed node.
    if (currentCameraManipulator() == this) setCurrentCameraManipulator(nullptr);
}

// Clearing `started` is what matters: the time since the last update is dropped instead of
// arriving as one long key step.
void ThirdCameraManipulator::resetClocks() {
    thirdCameraClock = {};
    firstCameraClock = {};
    staticCameraClock = {};
    selectCameraClock = {};
}

// target_ is never null, so the calls through it need no check. The target is not owned and must
// outlive its use here.
void ThirdCameraManipulator::setFollowed(CameraTarget* target) {
    target_ = target ? target : &defaultTarget_;
}

TerrainManager& ThirdCameraManipulator::terrain() {
    return terrain_ ? *terrain_ : TerrainManager::instance();
}

// Placing comes first, so the matrix is already this update's when the node update runs. The
// virtual call also brings the select camera to its own placement, as it does not override this
// overload.
void ThirdCameraManipulator::update(const Vantrel::GUpdateInfo& info) {
    if (!active_) return;
    update();
    GTransform::update(info);
}

void ThirdCameraManipulator::updateAfterChildren(const Vantrel::GUpdateInfo& info) {
    if (!active_) return;
    GTransform::update(info);
    update();
}

// Two opposite keys steer one speed, and each idle key decays it. With neither held a speed keeps
// 0.8 * 0.8 = 0.64 of itself per update, so a zoom of 4 needs 19 updates to fall under the dead
// zone. While one key is held the other still decays the speed once, which bounds it.
void ThirdCameraManipulator::steer(int key, bool steering, float& speed, float step, float decay) {
    if (steering && cameraKeyHeld(key)) {
        speed += step;
    } else {
        speed *= decay;
    }
}

// On false `shownRotation` holds nothing to use. The third-person camera goes on with the recorded
// position; the first-person and static ones leave their matrix as it was.
bool ThirdCameraManipulator::lookedAt(Vec3& point, Quaternion& shownRotation) {
    if (target_->playerActor(point, shownRotation)) return true;
    float x = 0.0f, z = 0.0f;
    target_->confirmedPosition(x, z);
    point.set(x, 0.0f, z);
    return false;
}

float ThirdCameraManipulator::groundAt(float x, float z) {
    // Without a block under (x, z) the height stays at the terrain's "no ground" value and is used
    // as it is, so nothing below it lifts the camera.
    float ground = TerrainManager::NO_GROUND;
    terrain().getHeight(x, z, ground);
    return ground;
}

// Limits come before the move, so one update never zooms by more than 4. The zoom direction is +z
// and offsets are mostly negative, so a positive speed brings the camera nearer: -40 becomes -36.
// The callers clamp the offset afterwards, each to its own range.
void ThirdCameraManipulator::settleSpeeds() {
    zoomSpeed_ = deadZoned(clampCameraSpeed(zoomSpeed_, MAX_ZOOM_SPEED));
    yawSpeed_ = deadZoned(clampCameraSpeed(yawSpeed_, MAX_TURN_SPEED));
    pitchSpeed_ = deadZoned(clampCameraSpeed(pitchSpeed_, MAX_TURN_SPEED));
    if (zoomSpeed_ != 0.0f) {
        Vec3 step;
        offset_.addAssign(zoomDirection_.scale(step, zoomSpeed_));
    }
}

// The offset is subtracted, so a negative z puts the camera on the +z side of the point. Unturned,
// offset (0, 0, -40) and point (100, 5, 200) give (100, 5, 240).
Vec3 ThirdCameraManipulator::cameraFrom(const Vec3& point) const {
    Vec3 turned;
    orientation_.rotate(turned, offset_);
    Vec3 camera;
    point.sub(camera, turned);
    return camera;
}

// The orientation is not aimed anew: a camera lifted off the ground keeps its direction and no
// longer looks exactly at the point.
void ThirdCameraManipulator::place(const Vec3& camera) {
    position_ = camera;
    Matrix4 m;
    orientation_.toMatrix(m);
    m.setTranslation(camera.x, camera.y, camera.z);
    setMatrix(m);
}

Vec3 ThirdCameraManipulator::clearOfFigures(const Vec3& point, const Vec3& camera) {
    Vec3 direction;
    camera.sub(direction, point);
    const float distance = direction.normalize();
    // This also catches a camera standing on the point itself, where there is no direction to ask
    // clearReach about.
    if (distance <= FIGURE_CLEARANCE) return camera;
    const float reach = target_->clearReach(point, direction, distance);
    // For example, at distance 40 a reach of 25 puts the camera 24 from the point, and a reach of
    // 1.5 puts it at 1.
    if (!(reach < distance)) return camera;
    // A step short of the body, so that the near plane does not cut into it either.
    const float kept = std::max(reach - FIGURE_CLEARANCE, FIGURE_CLEARANCE);
    Vec3 moved;
    return point.add(moved, direction.scale(direction, kept));
}

void ThirdCameraManipulator::update() {
    if (!active_) return;
    const float dt = thirdCameraClock.step();

    // The drag acts at every update while its offset is not 0, not only when the mouse moves.
    if (dragOffset_ != 0) {
        yawSpeed_ = clampCameraSpeed(yawSpeed_ - static_cast<float>(dragOffset_) * DRAG_TURN, MAX_TURN_SPEED);
    }
    // While text input is enabled the keys belong to the typing. The steer calls still run, so
    // speeds already built up die away.
    const bool steering = keyboardControl_ && !Vantrel::ImeInput::instance().isEnabled();
    steer(Vantrel::KEY_PAD_PLUS, steering, zoomSpeed_, ZOOM_STEP * dt, KEY_DECAY);
    steer(Vantrel::KEY_PAD_MINUS, steering, zoomSpeed_, -ZOOM_STEP * dt, KEY_DECAY);
    steer(Vantrel::KEY_RIGHT, steering, yawSpeed_, -THIRD_TURN_STEP * dt, KEY_DECAY);
    steer(Vantrel::KEY_LEFT, steering, yawSpeed_, THIRD_TURN_STEP * dt, KEY_DECAY);
    steer(Vantrel::KEY_UP, steering, pitchSpeed_, -THIRD_TURN_STEP * dt, KEY_DECAY);
    steer(Vantrel::KEY_DOWN, steering, pitchSpeed_, THIRD_TURN_STEP * dt, KEY_DECAY);
    settleSpeeds();

    yaw_ += yawSpeed_;
    yawRotation_.setRotationY(yaw_);
    pitch_ = std::clamp(pitch_ + pitchSpeed_, -THIRD_PITCH_LIMIT, THIRD_PITCH_LIMIT);
    pitchRotation_.setRotationX(pitch_);

    // Between the nearest and the farthest distance; a zoom reaching either stops there.
    if (offset_.z < -55.0f) {
        // Offsets are negative, so -55 is the farthest and -12 the nearest. Clearing the speed
        // lets the opposite key act at once instead of first using up what is left.
        offset_.z = -55.0f;
        zoomSpeed_ = 0.0f;
    } else if (offset_.z > -12.0f) {
        offset_.z = -12.0f;
        zoomSpeed_ = 0.0f;
    }

    Vec3 point;
    Quaternion shown;
    // The result is ignored: without an actor the recorded x and z serve, and the height is
    // replaced below in either case.
    lookedAt(point, shown);
    // The player's facing plays no part: this camera turns only by keys and drags.
    yawRotation_.multiply(orientation_, pitchRotation_);
    point.y = groundAt(point.x, point.z) + EYE_HEIGHT;

    Vec3 camera = cameraFrom(point);
    float ground = 0.0f, ceiling = 0.0f;
    // A camera too low or too high is moved at once, and the pitch speed is overwritten to swing
    // it back. A negative pitch raises the camera, hence the signs. The push is set after
    // settleSpeeds, so it first acts at the next update, as 0.01 * 0.64 = 0.0064 when no pitch key
    // is held.
    if (terrain().getHeights(camera.x, camera.z, ground, ceiling)) {
        if (camera.y < ground + CAMERA_CLEARANCE) {
            camera.y = ground + CAMERA_CLEARANCE;
            pitchSpeed_ = -GROUND_PUSH;
        } else if (camera.y > ceiling) {
            camera.y = ceiling;
            pitchSpeed_ = GROUND_PUSH;
        }
    } else {
        // Off the loaded ground the camera moves in until it is over terrain again.
        zoomSpeed_ += ZOOM_STEP * dt;
        // There is no ground height here, so the height of the point looked at takes its place as
        // the floor.
        if (camera.y < point.y + CAMERA_CLEARANCE) {
            camera.y = point.y + CAMERA_CLEARANCE;
            pitchSpeed_ = -GROUND_PUSH;
        }
    }
    // The figures are tested against the height-corrected camera, since the line to the point
    // depends on it. offset_ keeps its value, so the camera returns to its zoom distance once the
    // figure is out of the way.
    place(clearOfFigures(point, camera));
}

bool ThirdCameraManipulator::handleMouse(const Event& event) {
    return mouse(event, false);
}

bool ThirdCameraManipulator::mouse(const Event& event, bool wheelOnly) {
    if (cameraKeyHeld(Vantrel::KEY_CTRL)) return false;
    if (event.type == Vantrel::EVENT_MOUSE_WHEEL) {
        // The raw wheel word: the signed delta in its high 16 bits, so one notch gives the full
        // speed. Only its low 32 bits count, whichever way a producer widened it.
        const auto word = static_cast<int32_t>(static_cast<uint32_t>(event.args[0]));
        // A notch of 120 is 120 * 65536 = 7864320 as a word, which scales to 7.86 and is clamped
        // to 4 from rest.
        zoomSpeed_ = clampCameraSpeed(zoomSpeed_ + static_cast<float>(word) * WHEEL_SCALE, MAX_ZOOM_SPEED);
        return false;
    }
    if (wheelOnly) return false;
    const int x = static_cast<int>(event.args[0]);
    const int y = static_cast<int>(event.args[1]);
    // This is the button's present state, not the event's button: any press while the right button
    // is held starts the drag afresh from that spot.
    const bool rightDown = Vantrel::MouseState::instance().isButtonDown(2);
    switch (event.type) {
        case Vantrel::EVENT_MOUSE_DOWN:
            if (rightDown) {
                dragging_ = true;
                lastMouseX_ = x;
                lastMouseY_ = y;
                dragOffset_ = 0;
            }
            break;
        case Vantrel::EVENT_MOUSE_UP:
            dragging_ = false;
            // A turn of 0.05 drops to 0.0005, under the dead zone, so the next update stops it.
            // The pitch speed is left to its normal decay.
            yawSpeed_ *= 0.01f;
            lastMouseX_ = x;
            lastMouseY_ = y;
            dragOffset_ = 0;
            if (cursor_) cursor_->showPointer(CURSOR_STAND);
            break;
        case Vantrel::EVENT_MOUSE_MOVE:
            if (rightDown && dragging_) {
                // The press position stays the reference, so holding the mouse to one side keeps
                // turning the camera.
                dragOffset_ = x - lastMouseX_;
                // Unlike x, the y reference follows the mouse, so pitch answers movement and not
                // distance from the press: y falling by 10 pixels adds 0.005 once.
                pitchSpeed_ += static_cast<float>(lastMouseY_ - y) * DRAG_PITCH;
                lastMouseY_ = y;
                if (cursor_) cursor_->showPointer(CURSOR_ROTATE);
            }
            break;
        default:
            break;
    }
    return false;
}

// ---- FirstCameraManipulator

FirstCameraManipulator::FirstCameraManipulator(TerrainManager* terrain, CameraTarget* target)
    : ThirdCameraManipulator(terrain, target) {
    // It starts at the farthest zoom. Yaw is relative to the player's rotation here, and a half
    // turn makes the camera look along the figure's own +z axis.
    offset_.set(0.0f, 0.0f, -55.0f);
    yaw_ = Vantrel::Math::PI;
}

void FirstCameraManipulator::update(const Vantrel::GUpdateInfo& info) {
    updateAfterChildren(info);
}

void FirstCameraManipulator::update() {
    if (!active_) return;
    // The clock steps before the actor is looked up, so time spent without an actor does not pile
    // up into one long step.
    const float dt = firstCameraClock.step();
    Vec3 point;
    Quaternion shown;
    if (!lookedAt(point, shown)) return;

    if (dragOffset_ != 0) {
        yawSpeed_ = clampCameraSpeed(yawSpeed_ - static_cast<float>(dragOffset_) * DRAG_TURN, MAX_TURN_SPEED);
    }
    const bool steering = keyboardControl_ && !Vantrel::ImeInput::instance().isEnabled();
    struct Key {
        int code;
        float* speed;
        float step;
        float limit;
    };
    const Key keys[] = {
        {Vantrel::KEY_PAD_PLUS, &zoomSpeed_, ZOOM_STEP * dt, MAX_ZOOM_SPEED},
        {Vantrel::KEY_PAD_MINUS, &zoomSpeed_, -ZOOM_STEP * dt, MAX_ZOOM_SPEED},
        {Vantrel::KEY_RIGHT, &yawSpeed_, -FIRST_TURN_STEP * dt, MAX_TURN_SPEED},
        {Vantrel::KEY_LEFT, &yawSpeed_, FIRST_TURN_STEP * dt, MAX_TURN_SPEED},
        {Vantrel::KEY_UP, &pitchSpeed_, -FIRST_TURN_STEP * dt, MAX_TURN_SPEED},
        {Vantrel::KEY_DOWN, &pitchSpeed_, FIRST_TURN_STEP * dt, MAX_TURN_SPEED},
    };
    for (const Key& k : keys) {
        // Each key clamps as it steps, and the idle partner then decays the speed: a held plus key
        // reaches at most 4 * 0.8 = 3.2, while minus, coming second, can reach -4.
        if (steering && cameraKeyHeld(k.code)) {
            *k.speed = clampCameraSpeed(*k.speed + k.step, k.limit);
        } else {
            *k.speed *= KEY_DECAY;
        }
    }
    settleSpeeds();

    yaw_ += yawSpeed_;
    yawRotation_.setRotationY(yaw_);
    pitch_ = std::clamp(pitch_ + pitchSpeed_, -FIRST_PITCH_LIMIT, FIRST_PITCH_LIMIT);
    pitchRotation_.setRotationX(pitch_);
    // Past 0 the camera stands in front of the point looked at: the view through the player's eyes.
    offset_.z = std::clamp(offset_.z, -55.0f, 4.0f);

    point.y = groundAt(point.x, point.z) + EYE_HEIGHT;
    Quaternion turn;
    yawRotation_.multiply(turn, pitchRotation_);
    // The player's rotation enters the product here, so the camera swings round with the figure
    // even when yaw_ stands still.
    shown.multiply(orientation_, turn);

    Vec3 camera = cameraFrom(point);
    const float floor = groundAt(camera.x, camera.z) + CAMERA_CLEARANCE;
    if (camera.y < floor) {
        camera.y = floor;
        pitchSpeed_ = -GROUND_PUSH;
    }
    place(camera);
}

// ---- StaticCameraManipulator

StaticCameraManipulator::StaticCameraManipulator(TerrainManager* terrain, CameraTarget* target)
    : ThirdCameraManipulator(terrain, target) {
    offset_.set(0.0f, 0.0f, -55.0f);
}

void StaticCameraManipulator::update(const Vantrel::GUpdateInfo& info) {
    updateAfterChildren(info);
}

void StaticCameraManipulator::update() {
    if (!active_) return;
    const float dt = staticCameraClock.step();
    Vec3 point;
    Quaternion shown;
    if (!lookedAt(point, shown)) return;

    const bool steering = keyboardControl_ && !Vantrel::ImeInput::instance().isEnabled();
    // As in steer, both idle keys decay the speed, here to 0.9 * 0.9 = 0.81 per update, so a zoom
    // of 4 glides on for about 40 updates.
    for (const auto& [key, step] : {std::pair{Vantrel::KEY_PAD_PLUS, ZOOM_STEP * dt},
                                    std::pair{Vantrel::KEY_PAD_MINUS, -ZOOM_STEP * dt}}) {
        if (steering && cameraKeyHeld(key)) {
            zoomSpeed_ = clampCameraSpeed(zoomSpeed_ + step, MAX_ZOOM_SPEED);
        } else {
            zoomSpeed_ *= STATIC_ZOOM_DECAY;
        }
    }
    settleSpeeds();
    // Nothing turns this camera: its direction stays fixed in the world.
    yawRotation_.setRotationY(yaw_);
    pitchRotation_.setRotationX(pitch_);
    offset_.z = std::clamp(offset_.z, -55.0f, -8.0f);

    point.y = groundAt(point.x, point.z) + STATIC_EYE_HEIGHT;
    yawRotation_.multiply(orientation_, pitchRotation_);
    Vec3 camera = cameraFrom(point);
    const float floor = groundAt(camera.x, camera.z) + CAMERA_CLEARANCE;
    // No pitch push follows, as the direction is fixed; the camera is only raised.
    if (camera.y < floor) camera.y = floor;
    place(clearOfFigures(point, camera));
}

bool StaticCameraManipulator::handleMouse(const Event& event) {
    return mouse(event, true);
}

// ---- SelectCameraManipulator

SelectCameraManipulator::SelectCameraManipulator() {
    offset_.set(0.0f, 0.0f, 0.0f);
    position_.set(0.0f, 0.0f, 0.0f);
    pitch_ = 0.0f;
    yaw_ = 0.0f;
    // Both indices are still 0, so the first update goes straight to viewpoint 0 without a glide.
    setTarget(0);
}

// An index out of range is clamped here, so 9 gives viewpoint 5, whereas setTarget ignores it.
const Vec3& SelectCameraManipulator::viewpoint(int index) {
    return SELECT_VIEWPOINTS[std::clamp(index, 0, VIEWPOINTS - 1)];
}

// The glide starts from the present position and orientation, so a new target may be set in the
// middle of one. Naming the viewpoint already current makes both indices equal, and the next
// update then jumps to its end.
void SelectCameraManipulator::setTarget(int index) {
    if (index < 0 || index >= VIEWPOINTS) return;
    previousIndex_ = currentIndex_;
    currentIndex_ = index;
    toPosition_ = SELECT_VIEWPOINTS[index];
    targetPitch_ = SELECT_PITCHES[index];
    targetYaw_ = SELECT_YAWS[index];
    fromPosition_ = position_;
    glideStart_ = Platform::timeGetTime();
    pitchRotation_.setRotationX(targetPitch_);
    yawRotation_.setRotationY(targetYaw_);
    fromOrientation_ = orientation_;
    yawRotation_.multiply(toOrientation_, pitchRotation_);
}

void SelectCameraManipulator::update() {
    if (!active_) return;
    const float dt = selectCameraClock.step();
    // These keys work whatever keyboardControl_ and the text input say.
    steer(Vantrel::KEY_PAD_PLUS, true, zoomSpeed_, ZOOM_STEP * dt, KEY_DECAY);
    steer(Vantrel::KEY_PAD_MINUS, true, zoomSpeed_, -ZOOM_STEP * dt, KEY_DECAY);
    settleSpeeds();
    offset_.z = std::clamp(offset_.z, -55.0f, 0.0f);

    const float t = static_cast<float>(Platform::timeGetTime() - glideStart_) * GLIDE_RATE;
    Vec3 p;
    // 500 ms into a glide t is 0.25. The weight of the bend, 2t(1 - t), is then 0.375; it peaks at
    // 0.5 halfway and is 0 at both ends, so the path still starts and ends on its viewpoints.
    if (t < 1.0f && currentIndex_ != previousIndex_) {
        fromPosition_.lerp(p, toPosition_, t);
        // Between two of the far viewpoints the path bends towards viewpoint 1, so the glide passes
        // in front of the characters rather than through them.
        if (currentIndex_ >= 2 && previousIndex_ >= 2) p.lerp(p, SELECT_VIEWPOINTS[1], 2.0f * t * (1.0f - t));
        fromOrientation_.slerp(orientation_, toOrientation_, t);
    } else {
        // Equal indices mark the glide as finished. Without this the millisecond difference would
        // wrap after some 49 days and t would drop below 1 again, replaying the glide.
        previousIndex_ = currentIndex_;
        fromPosition_ = toPosition_;
        fromOrientation_ = toOrientation_;
        p = toPosition_;
        orientation_ = toOrientation_;
    }
    place(cameraFrom(p));
}
