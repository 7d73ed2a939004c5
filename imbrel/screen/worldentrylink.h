#pragma once
// The world entry's link over the program's pieces: the local player's actor in the player data,
// the actor registry, the effect manager, the sound manager, the screen services and the social state
// (the duel, the passive-skill list), the skill-use controller (the attack a walk's arrival starts),
// the quick-slot bar's lightness skill, the terrain, the held items through the item rules and the
// in-game screen's clock, world map, help window and menu bar. The program installs it for its whole
// run (installClientLinks): the first entry arrives on the select screen.
#include "imbrel/session/worldentry.h"

class Actor;
class ActorManager;
class ActorWorld;
class PlayerData;
class SkillUseController;

class GameWorldEntryLink : public WorldEntryLink {
public:
    // Null: the program's registry, its world, the program's player data and skill-use controller,
    // each reached only when first needed (the program installs the link long before any world
    // exists).
    GameWorldEntryLink(ActorManager* registry = nullptr, ActorWorld* actorWorld = nullptr,
                       PlayerData* data = nullptr, SkillUseController* controller = nullptr)
        : registry_(registry), actorWorld_(actorWorld), data_(data), controller_(controller) {}

    bool hasActor() const override { return actor() != nullptr; }
    bool actorAlive() const override;
    float actorX() const override;
    float actorZ() const override;
    bool isLocalActor(int32_t id, int32_t type) const override;
    bool createLocalActor(int32_t id) override;
    bool lightnessOn() const override;
    // The quick-slot bar's, while the in-game screen exists.
    int quickLightnessSkill() const override;
    void resetToIdle() override;
    void standUp() override;
    void placeActor(float x, float z) override;
    void updateActorCells(float x, float z) override;
    void setActorEnergy(int16_t outer, int16_t inner) override;
    void showActor() override;
    void attachJointEffects() override;
    void spawnActorEffect(int32_t effectId, uint32_t delayMs) override;
    void playActorSound(int32_t soundId, int soundClass) override;
    void onArrived() override;
    // The player data's click-movement mode, which the main game's input handler and the move step
    // read.
    void setClickMoveMode(int mode) override;
    MapSettingParts& mapParts() override { return MapSettingParts::game(); }
    void clearActors() override;
    void clearEffects() override;
    void initTerrain(float x, float z) override { loadTerrainAround(x, z); }
    void endDuel() override;
    void sendPassiveSkills() override;
    // The in-game screen's clock and help window, once it is built.
    void setTime(int32_t year, int month, int day, int hour) override;
    void openHelpTopic(const HelpData& topic) override;
    void removeReviveIcon() override;
    // The world map's view, once the screen is built.
    void resetWorldMap() override;
    void releaseHeldItems() override { releaseHeldItemsThroughItemRules(); }

private:
    Actor* actor() const;
    ActorManager& registry() const;
    ActorWorld& actorWorld() const;
    PlayerData& data() const;
    SkillUseController& controller() const;

    ActorManager* registry_;
    ActorWorld* actorWorld_;
    PlayerData* data_;
    SkillUseController* controller_;
};
