#pragma once
// What world entry, revival and the position packets do to the local player's actor, the actors
// around it, the terrain, effects, sounds and the game windows. The player data, the map setting,
// the game clock, the region and the rain are reached directly; the rest goes through this link. The
// program installs the game's (GameWorldEntryLink, imbrel/screen/worldentrylink.h) at start; until
// then the screenless link knows no local actor and changes nothing but the terrain, which it loads
// around the player's place, and the held items, so packets about the player update the data and the
// world around it.
#include <cstdint>

#include "imbrel/world/mapsetting.h"

class HelpData;

// The terrain window around (x, z) on the current map.
void loadTerrainAround(float x, float z);
// The held item back to its slot, the shop-held item dropped and the NPC shop closed, through the
// item rules' reply windows.
void releaseHeldItemsThroughItemRules();

class WorldEntryLink {
public:
    virtual ~WorldEntryLink() = default;

    // The local player's actor.
    virtual bool hasActor() const = 0;
    virtual bool actorAlive() const = 0;
    virtual float actorX() const = 0;
    virtual float actorZ() const = 0;
    // Whether (id, type) names the local player's actor.
    virtual bool isLocalActor(int32_t id, int32_t type) const = 0;
    // Creates the local player's actor from the player data's record as type 1 with this id and makes
    // it the local player (showActor shows it); false when the record makes no actor.
    virtual bool createLocalActor(int32_t id) = 0;
    virtual bool lightnessOn() const = 0;
    // The learned-skill index of a lightness skill on the quick-slot bar, or -1.
    virtual int quickLightnessSkill() const = 0;
    virtual void resetToIdle() = 0;
    // Action state 1 and the life flag 1.
    virtual void standUp() = 0;
    // Server and drawn position at (x, 0, z).
    virtual void placeActor(float x, float z) = 0;
    // Block key and cell index for (x, z), the actor not moved.
    virtual void updateActorCells(float x, float z) = 0;
    virtual void setActorEnergy(int16_t outer, int16_t inner) = 0;
    virtual void showActor() = 0;
    virtual void attachJointEffects() = 0;
    // An effect owned by the local actor (owner type 1, scale 1).
    virtual void spawnActorEffect(int32_t effectId, uint32_t delayMs) = 0;
    virtual void playActorSound(int32_t soundId, int soundClass) = 0;
    // Arrival at a movement target: a walk toward an attack target out of reach turns into the
    // automatic attack on it; any other arrival clears the attack target.
    virtual void onArrived() = 0;
    // The way the input handler moves the player; 0 none.
    virtual void setClickMoveMode(int mode) = 0;

    // The world around the actor.
    virtual MapSettingParts& mapParts() = 0;
    virtual void clearActors() = 0;
    virtual void clearEffects() = 0;
    // The terrain window around (x, z) on the current map.
    virtual void initTerrain(float x, float z) = 0;

    // The game windows.
    virtual void setTime(int32_t year, int month, int day, int hour) = 0;
    // The world map centred on the player again: a re-entry puts the player on another map or place.
    virtual void resetWorldMap() = 0;
    // The held item back to its slot, the shop-held item dropped and the NPC shop closed.
    virtual void releaseHeldItems() = 0;
    virtual void openHelpTopic(const HelpData& topic) = 0;
    virtual void sendPassiveSkills() = 0;
    virtual void endDuel() = 0;
    virtual void removeReviveIcon() = 0;
};

// The answers while no in-game screen is installed: no local actor, so nothing of it changes; the
// game's map parts; the terrain loaded around the player's place and the held items let go through
// the item rules; no world map, clock, help window or menu bar to reach.
class ScreenlessWorldEntryLink : public WorldEntryLink {
public:
    bool hasActor() const override { return false; }
    bool actorAlive() const override { return false; }
    float actorX() const override { return 0.0f; }
    float actorZ() const override { return 0.0f; }
    bool isLocalActor(int32_t /*id*/, int32_t /*type*/) const override { return false; }
    bool createLocalActor(int32_t /*id*/) override { return false; }
    bool lightnessOn() const override { return false; }
    int quickLightnessSkill() const override { return -1; }
    void resetToIdle() override {}
    void standUp() override {}
    void placeActor(float /*x*/, float /*z*/) override {}
    void updateActorCells(float /*x*/, float /*z*/) override {}
    void setActorEnergy(int16_t /*outer*/, int16_t /*inner*/) override {}
    void showActor() override {}
    void attachJointEffects() override {}
    void spawnActorEffect(int32_t /*effectId*/, uint32_t /*delayMs*/) override {}
    void playActorSound(int32_t /*soundId*/, int /*soundClass*/) override {}
    void onArrived() override {}
    void setClickMoveMode(int /*mode*/) override {}
    MapSettingParts& mapParts() override { return MapSettingParts::game(); }
    void clearActors() override {}
    void clearEffects() override {}
    void initTerrain(float x, float z) override { loadTerrainAround(x, z); }
    void setTime(int32_t /*year*/, int /*month*/, int /*day*/, int /*hour*/) override {}
    void resetWorldMap() override {}
    void releaseHeldItems() override { releaseHeldItemsThroughItemRules(); }
    void openHelpTopic(const HelpData& /*topic*/) override {}
    void sendPassiveSkills() override {}
    void endDuel() override {}
    void removeReviveIcon() override {}
};

// The installed link (a test's), else the program's, else the screenless one. Null takes the
// installed one back.
void setWorldEntryLink(WorldEntryLink* link);
// The program's (GameWorldEntryLink, installed by installClientLinks); null: none.
void installProgramWorldEntryLink(WorldEntryLink* link);
WorldEntryLink& worldEntryLink();
