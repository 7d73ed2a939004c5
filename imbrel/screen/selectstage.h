#pragma once
// What the character select screen needs of the 3D world, the sound and the in-game screen, each
// behind a narrow interface so the window's rules run in tests with recording doubles.
//
// The program's stage is ActorSelectStage: the character models, the map setting with its clock, the
// select camera's presets, the effects, the lights, the actors' view range, the music and the
// screenshot writer. The window's own tests give it a stage without a scene.
#include <cstdint>
#include <memory>

#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vmath.h"

namespace Vantrel {
class GView;
}

// One figure of the select scene: a slot's character, the creation preview or the creature.
class SelectModel {
public:
    virtual ~SelectModel() = default;
    virtual void setPosition(const Vantrel::Vec3& position) = 0;
    // Rotation about the vertical axis, radians.
    virtual void setYaw(float yaw) = 0;
    virtual void clearAction() = 0;
    // The standing loop every slot plays, and the pose of the figure just clicked.
    virtual void playSelectIdle() = 0;
    virtual void playSelectChosen() = 0;
};

class SelectStage {
public:
    // Actor types as the character records name them.
    static constexpr int PLAYER = 1;
    static constexpr int MONSTER = 2;

    virtual ~SelectStage() = default;

    // Squared distance beyond which actors are neither animated nor drawn; `restoreViewDistance`
    // puts back the player's view-range option.
    virtual void setActorViewDistance(float squared) = 0;
    virtual void restoreViewDistance() = 0;
    // The map and its clock (map 0, day 0, second 52200, speed 48), the rain reset, the terrain
    // around (x, z), the perspective camera on `view` with its platform, the scene named "select",
    // the select camera, the light group and the scene's standing effect.
    virtual void setupScene(Vantrel::GView& view, float aspect, float terrainX, float terrainZ) = 0;
    // Drops what setupScene put on the view.
    virtual void teardownScene(Vantrel::GView& view) = 0;
    // A figure from a 336-byte character record, standing at `position` on `groundHeight`; for
    // players every joint gets the select value, parts are rebuilt and attachments removed. Never
    // null: a model that cannot be drawn still keeps its slot.
    virtual std::unique_ptr<SelectModel> createModel(const uint8_t* record, int actorType,
                                                     const Vantrel::Vec3& position, float groundHeight) = 0;
    // The select camera's preset: 0 the creation overview, 1 the character list, 2 to 5 the jobs.
    virtual void setCameraPreset(int preset) = 0;
    // The ray through a screen point; false when the view has no camera to build it from.
    virtual bool pickRay(Vantrel::GView& view, int x, int y, Vantrel::Ray& out) = 0;
    // Once a frame: the actors' clock, the select camera, the sounds.
    virtual void frameStep() = 0;
    // The scene's point lights near a place.
    virtual void selectLights(const Vantrel::Vec3& near) = 0;
    // The select music (class 0, 920100200), looped, and its stop.
    virtual void playMusic() = 0;
    virtual void stopMusic() = 0;
    virtual void takeScreenshot() = 0;
};

// The pieces without the actors: camera, platform and scene on the view, the terrain manager, the
// program's sound manager (its music, and its update once a frame), the screenshot key's JPEG; models,
// the select camera, the map clock, effects, lights and the view range are ActorSelectStage's.
class BasicSelectStage : public SelectStage {
public:
    BasicSelectStage();
    ~BasicSelectStage() override;
    void setupScene(Vantrel::GView& view, float aspect, float terrainX, float terrainZ) override;
    void teardownScene(Vantrel::GView& view) override;
    bool pickRay(Vantrel::GView& view, int x, int y, Vantrel::Ray& out) override;
    void frameStep() override;
    void playMusic() override;
    void stopMusic() override;
    void takeScreenshot() override;

protected:
    class SceneParts;
    std::unique_ptr<SceneParts> parts_;
};

// The select scene with what has landed of the world: the map and its clock, the rain reset, the
// select camera's glides on the view platform, the light map's group, the lamps near the slots, the
// scene's standing effect and the character models from the character data table, each standing on
// the ground height its place gives (players unarmed; a model the data cannot make keeps its slot
// undrawn). The registry's actor view range is widened for the scene and given back to the player's
// option when the screen ends.
class ActorSelectStage final : public BasicSelectStage {
public:
    ActorSelectStage();
    ~ActorSelectStage() override;
    void setActorViewDistance(float squared) override;
    void restoreViewDistance() override;
    void setupScene(Vantrel::GView& view, float aspect, float terrainX, float terrainZ) override;
    void teardownScene(Vantrel::GView& view) override;
    std::unique_ptr<SelectModel> createModel(const uint8_t* record, int actorType,
                                             const Vantrel::Vec3& position, float groundHeight) override;
    void setCameraPreset(int preset) override;
    void frameStep() override;
    void selectLights(const Vantrel::Vec3& near) override;

private:
    class CameraParts;
    std::unique_ptr<CameraParts> camera_;
};

// The in-game screen, whose windows the start button builds once the chosen character's records are
// in PlayerData. The program's is InGameWindowsStart (imbrel/screen/mainwindow.h).
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    virtual void create() = 0;
    // The view, the scene and the frame callback (the main game's start; the local test calls it
    // after create, as the main game does after the start button).
    virtual void setup() = 0;
};

// A select screen given no in-game screen (its own tests and pictures) has no game behind its start
// button: nothing is built.
class SelectWithoutGame final : public MainWindowLink {
public:
    void create() override {}
    void setup() override {}
};
