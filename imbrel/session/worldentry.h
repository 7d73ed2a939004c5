#pragma once
// What world entry, revival and the position packets do to the local player's actor, the actors
// around it, the terrain, effects, sounds and the game windows. The player data, the map setting,
// the game clock, the region and the rain are reached directly; the rest goes through this link. The
// program installs the game's (worldentrylink.h) at start; the default knows no local actor and
// changes nothing but the terrain, which it loads around the player's place, and the in-game
// screen's world map while that is built, so packets about the player update the data and the world
// around it.
#include <cstdint>

#include "imbrel/world/mapsetting.h"

class HelpData;

class WorldEntryLink {
public:
    virtual ~WorldEntryLink() = default;

    // The local player's actor.
    virtual bool hasActor() const { return false; }
    virtual bool actorAlive() const { return false; }
    virtual float actorX() const { return 0.0f; }
    virtual float actorZ() const { return 0.0f; }
    // Whether (id, type) names the local player's actor.
    virtual bool isLocalActor(int32_t /*id*/, int32_t /*type*/) const { return false; }
    // Creates the local player's actor from the player data's record as type 1 with this id and makes
    // it the local player (showActor shows it); false when the record makes no actor.
    virtual bool createLocalActor(int32_t /*id*/) { return false; }
    virtual bool lightnessOn() const { return false; }
    // The learned-skill index of a lightness skill on the quick-slot bar, or -1.
    virtual int quickLightnessSkill() const { return -1; }
    virtual void resetToIdle() {}
    // Action state 1 and the life flag 1.
    virtual void standUp() {}
    // Server and drawn position at (x, 0, z).
    virtual void placeActor(float /*x*/, float /*z*/) {}
    // Block key and cell index for (x, z), the actor not moved.
    virtual void updateActorCells(float /*x*/, float /*z*/) {}
    virtual void setActorEnergy(int16_t /*outer*/, int16_t /*inner*/) {}
    virtual void showActor() {}
    virtual void attachJointEffects() {}
    // An effect owned by the local actor (owner type 1, scale 1).
    virtual void spawnActorEffect(int32_t /*effectId*/, uint32_t /*delayMs*/) {}
    virtual void playActorSound(int32_t /*soundId*/, int /*soundClass*/) {}
    // Arrival at a movement target: a walk toward an attack target out of reach turns into the
    // automatic attack on it; any other arrival clears the attack target.
    virtual void onArrived() {}
    // The way the input handler moves the player; 0 none.
    virtual void setClickMoveMode(int /*mode*/) {}

    // The world around the actor.
    virtual MapSettingParts& mapParts() { return MapSettingParts::game(); }
    virtual void clearActors() {}
    virtual void clearEffects() {}
    // The terrain window around (x, z) on the current map.
    virtual void initTerrain(float x, float z);

    // The game windows.
    virtual void setTime(int32_t /*year*/, int /*month*/, int /*day*/, int /*hour*/) {}
    // The world map centred on the player again: a re-entry puts the player on another map or place
    // (sessionwindows.cpp).
    virtual void resetWorldMap();
    // The held item back to its slot, the shop-held item dropped and the NPC shop closed
    // (sessionwindows.cpp).
    virtual void releaseHeldItems();
    virtual void openHelpTopic(const HelpData& /*topic*/) {}
    virtual void sendPassiveSkills() {}
    virtual void endDuel() {}
    virtual void removeReviveIcon() {}
};

// Null restores the default.
void setWorldEntryLink(WorldEntryLink* link);
WorldEntryLink& worldEntryLink();
