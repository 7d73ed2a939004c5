#pragma once
// Camera manipulators: transform nodes whose per-frame update places the view platform hung under
// them. The third-person camera follows the local player at a zoomed distance and turns freely by
// keys and right-button drags; the first-person one turns with the player's facing and may zoom in
// past it; the static one keeps a fixed direction and only zooms; the select one glides between the
// six viewpoints of the character-select scene.
//
// Speeds are added to the angles and the offset once per update while the time-scaled key steps
// use each class's own clock, so an update run twice in one frame (the scene's and the actor
// registry's) decays the speeds twice but steps the keys once.
//
// Main thread only.
#include <cstdint>

#include "vantrel/runtime/vevent.h"
#include "vantrel/scene/vmath.h"
#include "vantrel/scene/vtransform.h"

class CameraCursor;
class TerrainManager;

// What the cameras follow: the local player. The main game's handler gives its manipulators one that
// reads the local player's actor; a manipulator given none follows a RecordCameraTarget.
class CameraTarget {
public:
    virtual ~CameraTarget() = default;
    // The local player's actor: where it stands and the rotation it is drawn with. False while the
    // player has no actor.
    virtual bool playerActor(Vantrel::Vec3& position, Vantrel::Quaternion& shownRotation) = 0;
    // x and z of the player's information record.
    virtual void confirmedPosition(float& x, float& z) = 0;
    // How far from `point` along the unit `direction` a camera may stand, at most `distance`: short of
    // a figure it would otherwise sit in or behind (an NPC's body).
    virtual float clearReach(const Vantrel::Vec3& point, const Vantrel::Vec3& direction, float distance) = 0;
};

// x and z of the program's player record: the position last confirmed by the server.
void recordedPlayerPosition(float& x, float& z);

// The select screen's target: no actor, only the position last confirmed in the player's record.
class RecordCameraTarget : public CameraTarget {
public:
    bool playerActor(Vantrel::Vec3&, Vantrel::Quaternion&) override { return false; }
    void confirmedPosition(float& x, float& z) override { recordedPlayerPosition(x, z); }
    // The select screen's camera looks at the figures from its own fixed places.
    float clearReach(const Vantrel::Vec3&, const Vantrel::Vec3&, float distance) override { return distance; }
};

class ThirdCameraManipulator : public Vantrel::GTransform {
public:
    static constexpr float DEFAULT_PITCH = -0.5235988f;
    static constexpr float SPEED_DEAD_ZONE = 0.001f;
    static constexpr int CURSOR_STAND = 1;
    static constexpr int CURSOR_ROTATE = 3;

    // Null terrain: the program's terrain manager. Null target: the default (no actor).
    explicit ThirdCameraManipulator(TerrainManager* terrain = nullptr, CameraTarget* target = nullptr);
    ~ThirdCameraManipulator() override;

    // The node's per-frame update: nothing while inactive, else `update` then the children.
    void update(const Vantrel::GUpdateInfo& info) override;
    virtual void update();
    // Turns and zooms by the mouse; never consumes the event. The in-game screen offers it every
    // event first while this is the current manipulator.
    virtual bool handleMouse(const Vantrel::Event& event);

    // Each class keeps one clock for its time step; the next update of every class steps 0 ms.
    static void resetClocks();

    bool active() const { return active_; }
    void setActive(bool active) { active_ = active; }
    bool keyboardControl() const { return keyboardControl_; }
    void setKeyboardControl(bool on) { keyboardControl_ = on; }
    // Null: the default target.
    void setFollowed(CameraTarget* target);
    // The pointer a right-button drag shows; null (the default) leaves the pointer alone.
    void setCursor(CameraCursor* cursor) { cursor_ = cursor; }

    float pitch() const { return pitch_; }
    float yaw() const { return yaw_; }
    float zoomSpeed() const { return zoomSpeed_; }
    float pitchSpeed() const { return pitchSpeed_; }
    float yawSpeed() const { return yawSpeed_; }
    int dragOffset() const { return dragOffset_; }
    bool dragging() const { return dragging_; }
    const Vantrel::Vec3& offset() const { return offset_; }
    // After an update, the camera position.
    const Vantrel::Vec3& position() const { return position_; }
    const Vantrel::Quaternion& orientation() const { return orientation_; }

protected:
    // The node update of the cameras that place themselves after their children moved.
    void updateAfterChildren(const Vantrel::GUpdateInfo& info);
    // The key's speed step while the key steers, else the decay.
    void steer(int key, bool steering, float& speed, float step, float decay);
    // The wheel (and, unless `wheelOnly`, the right-button drag).
    bool mouse(const Vantrel::Event& event, bool wheelOnly);
    // The point looked at: the actor's position, else the confirmed position at height 0. False
    // without an actor.
    bool lookedAt(Vantrel::Vec3& point, Vantrel::Quaternion& shownRotation);
    float groundAt(float x, float z);
    // Speeds within their limits, small ones stopped, the offset moved by the zoom.
    void settleSpeeds();
    // The point looked at less the orientation applied to the offset.
    Vantrel::Vec3 cameraFrom(const Vantrel::Vec3& point) const;
    // The camera becomes the position and, with the orientation, the node's matrix.
    void place(const Vantrel::Vec3& camera);
    // The camera moved in toward the point looked at until no figure stands between them (the
    // target's clearReach), never nearer than the near plane's distance.
    Vantrel::Vec3 clearOfFigures(const Vantrel::Vec3& point, const Vantrel::Vec3& camera);
    TerrainManager& terrain();

    bool keyboardControl_ = true;
    bool active_ = true;
    float pitch_ = DEFAULT_PITCH;
    float yaw_ = 0.0f;
    Vantrel::Vec3 zoomDirection_{0.0f, 0.0f, 1.0f};
    Vantrel::Vec3 position_{-750.0f, 0.0f, 500.0f};
    Vantrel::Vec3 offset_{0.0f, 0.0f, -40.0f};
    float zoomSpeed_ = 0.0f;
    float pitchSpeed_ = 0.0f;
    float yawSpeed_ = 0.0f;
    int dragOffset_ = 0;
    Vantrel::Quaternion orientation_;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
    Vantrel::Quaternion pitchRotation_;
    Vantrel::Quaternion yawRotation_;
    bool dragging_ = false;

private:
    TerrainManager* terrain_;
    RecordCameraTarget defaultTarget_;
    CameraTarget* target_;
    CameraCursor* cursor_ = nullptr;
};

class FirstCameraManipulator : public ThirdCameraManipulator {
public:
    explicit FirstCameraManipulator(TerrainManager* terrain = nullptr, CameraTarget* target = nullptr);
    // The children first, then `update`.
    void update(const Vantrel::GUpdateInfo& info) override;
    void update() override;
};

class StaticCameraManipulator : public ThirdCameraManipulator {
public:
    explicit StaticCameraManipulator(TerrainManager* terrain = nullptr, CameraTarget* target = nullptr);
    void update(const Vantrel::GUpdateInfo& info) override;
    void update() override;
    // Only the wheel.
    bool handleMouse(const Vantrel::Event& event) override;
};

class SelectCameraManipulator : public ThirdCameraManipulator {
public:
    static constexpr int VIEWPOINTS = 6;
    static constexpr uint32_t GLIDE_MS = 2000;

    SelectCameraManipulator();
    using ThirdCameraManipulator::update;
    void update() override;
    // Starts a glide from where the camera is now to viewpoint `index`; an index outside 0 to 5 is
    // ignored, since it names no viewpoint.
    void setTarget(int index);

    int currentIndex() const { return currentIndex_; }
    int previousIndex() const { return previousIndex_; }
    static const Vantrel::Vec3& viewpoint(int index);

private:
    Vantrel::Vec3 fromPosition_;
    Vantrel::Quaternion fromOrientation_;
    Vantrel::Vec3 toPosition_;
    Vantrel::Quaternion toOrientation_;
    float targetPitch_ = 0.0f;
    float targetYaw_ = 0.0f;
    int currentIndex_ = 0;
    int previousIndex_ = 0;
    uint32_t glideStart_ = 0;
};
