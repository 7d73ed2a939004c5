#pragma once
// What an actor asks of the world around it: the player's data, the ground, the sounds, the clock, the
// camera and the actor registry. Until the registry installs its world (RegistryActorWorld,
// actormanager.h) ProgramActorWorld answers: the program's singletons, and "no registry" for the
// registry's part. Tests install their own.
#include <cstdint>

#include "imbrel/data/charinfo.h"
#include "vantrel/scene/vmath.h"

class Actor;
class PlayerData;
class SoundManager;

class ActorWorld {
public:
    static constexpr float START_VIEW_DISTANCE_SQUARED = 1'000'000.0f;

    virtual ~ActorWorld() = default;

    virtual PlayerData& playerData() = 0;
    // The terrain's height under (x, z); false (height left as the terrain leaves it) off the loaded blocks.
    virtual bool groundHeight(float x, float z, float& height) = 0;
    // Keeps the terrain window around the local player.
    virtual void recentreTerrain(float x, float z) = 0;
    virtual SoundManager& sounds() = 0;
    // The shared millisecond clock.
    virtual uint32_t now() = 0;
    // The view's camera position of the frame being drawn.
    virtual Vantrel::Vec3 eyePosition() = 0;

    // The registry's part.
    virtual Actor* findActor(int32_t id, uint8_t type) = 0;
    // Enters and shows an actor the registry is to own (companions). False without a registry: the
    // caller keeps the actor and deletes it.
    virtual bool addActor(Actor* actor) = 0;
    // Detaches and deletes the registered actor; false when there is none.
    virtual bool removeActor(int32_t id, uint8_t type) = 0;
    // The last picked actor (id 0, type 0 when none).
    virtual IDKey selectedActor() = 0;
    virtual float viewDistanceSquared() = 0;
    // The registry's clock: the time of the current frame.
    virtual uint32_t frameNow() = 0;
    // Milliseconds of the frame the registry is stepping.
    virtual uint32_t frameElapsed() = 0;

    static ActorWorld& current();
    // Null goes back to ProgramActorWorld. The caller keeps ownership.
    static void install(ActorWorld* world);
};

// The program's singletons (player data, terrain, sounds, clock, the device's eye) with no registry:
// only the local player's actor is found, nothing is added, removed or picked, the starting view
// distance holds and the frame clock is the shared one.
class ProgramActorWorld : public ActorWorld {
public:
    PlayerData& playerData() override;
    bool groundHeight(float x, float z, float& height) override;
    void recentreTerrain(float x, float z) override;
    SoundManager& sounds() override;
    uint32_t now() override;
    Vantrel::Vec3 eyePosition() override;
    Actor* findActor(int32_t id, uint8_t type) override;
    bool addActor(Actor*) override { return false; }
    bool removeActor(int32_t, uint8_t) override { return false; }
    IDKey selectedActor() override { return IDKey{}; }
    float viewDistanceSquared() override { return START_VIEW_DISTANCE_SQUARED; }
    uint32_t frameNow() override { return now(); }
    uint32_t frameElapsed() override { return 0; }
};

// The local player's actor (PlayerData's), or null.
Actor* localActor(PlayerData& data);
// Where the local player stands; the origin (and false) without a local actor. The terrain's shadow
// cells, the clock's and the sky's player-following parts read it.
bool localPlayerPosition(float& x, float& z);
