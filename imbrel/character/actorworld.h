#pragma once
// What an actor asks of the world around it: the player's data, the ground, the sounds, the clock, the
// camera and the actor registry. The defaults reach the program's singletons; the registry's part
// answers "no registry" (nothing found, nothing picked, the starting view distance, the shared clock)
// until the registry installs itself. Tests install their own.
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

    virtual PlayerData& playerData();
    // The terrain's height under (x, z); false (height left as the terrain leaves it) off the loaded blocks.
    virtual bool groundHeight(float x, float z, float& height);
    // Keeps the terrain window around the local player.
    virtual void recentreTerrain(float x, float z);
    virtual SoundManager& sounds();
    // The shared millisecond clock.
    virtual uint32_t now();
    // The view's camera position of the frame being drawn.
    virtual Vantrel::Vec3 eyePosition();

    // The registry's part.
    virtual Actor* findActor(int32_t id, uint8_t type);
    // Enters and shows an actor the registry is to own (companions). False without a registry: the
    // caller keeps the actor and deletes it.
    virtual bool addActor(Actor* actor) {
        (void)actor;
        return false;
    }
    // Detaches and deletes the registered actor; false when there is none.
    virtual bool removeActor(int32_t id, uint8_t type) {
        (void)id;
        (void)type;
        return false;
    }
    // The last picked actor (id 0, type 0 when none).
    virtual IDKey selectedActor() { return IDKey{}; }
    virtual float viewDistanceSquared() { return START_VIEW_DISTANCE_SQUARED; }
    // The registry's clock: the time of the current frame.
    virtual uint32_t frameNow() { return now(); }
    // Milliseconds of the frame the registry is stepping.
    virtual uint32_t frameElapsed() { return 0; }

    static ActorWorld& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(ActorWorld* world);
};

// The local player's actor (PlayerData's), or null.
Actor* localActor(PlayerData& data);
// Where the local player stands; the origin (and false) without a local actor. The terrain's shadow
// cells, the clock's and the sky's player-following parts read it.
bool localPlayerPosition(float& x, float& z);
