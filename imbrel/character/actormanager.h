#pragma once
// The registry of every character in the world but the local player's own actor (which the player
// data holds): a scene group that only updates. Once a frame it moves and animates the local player
// and every registered actor, keeps the player's pools within their maxima every 4 s, lets the dead
// sink and leave, and steps the running screen's camera manipulator. Its actor map draws them.
// Main thread only.
#include <cstdint>
#include <string_view>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorkeys.h"
#include "imbrel/character/actormap.h"
#include "imbrel/character/actorworld.h"
#include "vantrel/scene/vbound.h"

class ActorManager : public Vantrel::GGroup {
public:
    static constexpr uint32_t STALL_MS = 1001;
    static constexpr uint32_t MAX_STEP_MS = 1000;
    static constexpr uint32_t TICK_MS = 4000;
    static constexpr uint32_t SINK_AFTER_MS = 3000;
    static constexpr uint32_t MONSTER_GONE_AFTER_MS = 6000;
    static constexpr uint32_t PLAYER_GONE_AFTER_MS = 600'000;
    static constexpr float SINK_PER_MS = 0.00001f;
    // The most characters kept at once. The server tells a client of the characters in the 3 x 3
    // cells of 256 units around it, and the registry keeps an actor no farther than the 5 x 5 cells
    // around the player's target; the widest view distance reaches 300 units, about 1.5 cells. 1024
    // is 40 characters in each of those 25 cells (one every 40 units, shoulder to shoulder over the
    // whole window), far more than a screen can show or a crowd of the game can gather; a server
    // announcing more is broken or hostile, and memory and frame time must not follow it.
    static constexpr size_t MAX_ACTORS = 1024;

    static ActorManager& instance();
    // The scene group of the world holds both the registry and its map; each keeps a reference of its
    // own, so letting go of that group never deletes them.
    ActorManager();
    ~ActorManager() override;

    ActorMap& actorMap() { return map_; }

    bool addActor(int32_t id, uint8_t type, Actor* actor) { return keys_.addActor(id, type, actor); }
    // Asked before a new character is made for (id, type) at (x, z): true when its key is registered
    // already or there is room, or when the registry is full and a character farther from the local
    // player than (x, z) was dropped to make room (the near world stays whole); false, and nothing
    // should be made, when every registered character is nearer. One log line per burst of refusals.
    bool makeRoomFor(int32_t id, uint8_t type, float x, float z);
    bool showActor(Actor* actor) { return keys_.showActor(actor); }
    // The local player's own actor when the key is its, else the registered one, else null.
    Actor* findActor(int32_t id, uint8_t type) const;
    // The local player's own actor is detached, deleted and its slot emptied; false for an unknown key.
    bool removeActor(int32_t id, uint8_t type);
    // Names compare within the record's 17 bytes; null at once for an empty name with type 0.
    Actor* findActorByName(std::string_view name, uint8_t type) const;
    // World entry and map change: no pick, fresh item maps.
    void resetMap();
    // Leaving the world: every registered actor and every ground item goes.
    void clear();

    // The actor whose figure the ray meets nearest (the local player only while Shift is held; dead
    // monsters and companions never); remembered as the last pick.
    Actor* pickActor(const Vantrel::Ray& ray);
    // How far the ray goes before it meets an NPC's drawn body; its length when it meets none.
    float npcBodyReach(const Vantrel::Ray& ray) const;
    // Drops the actors that left the window around the given centre.
    void removeOutOfRange(int centreBlockKey, int centreCell);

    // Actors that reached their move target stand there idle (nothing calls it yet).
    void settleArrivedActors();
    // An NPC of this kind (record byte 34) nearer than the distance to the local player.
    bool isNpcNear(uint8_t kind, float distance) const;

    void update(const Vantrel::GUpdateInfo& info) override;
    // The registry draws nothing; its map does.
    void cull(Vantrel::GCullVisitor*, Vantrel::PlaneMask) override {}

    ActorKeyMap<Actor>& keys() { return keys_; }
    size_t size() const { return keys_.size(); }
    IDKey lastPicked() const { return keys_.lastPicked(); }
    void applyViewDistanceOption(int option) { keys_.applyViewDistanceOption(option); }

private:
    Actor* localActorNow() const;
    void stepLocalPlayer(Actor& own, uint32_t elapsed);
    void tick(Actor& own, uint32_t now);
    void stepActors(uint32_t now, uint32_t elapsed);

    ActorMap map_;
    // The key map's own-actor slot stays empty: the player data holds the local player's actor.
    Actor* noOwnActor_ = nullptr;
    ActorKeyMap<Actor> keys_;
    bool ticking_ = false;
    // A burst of refusals logs once; it ends when a character is taken without dropping another.
    bool refusing_ = false;
    uint32_t lastTick_ = 0;
};

// The actors' world once the registry exists: the registry's part goes to it, the rest stays the
// program's (ProgramActorWorld's answers). The program installs one over ActorManager::instance() for
// its whole run, before any world entry can make the local player's actor.
class RegistryActorWorld final : public ActorWorld {
public:
    explicit RegistryActorWorld(ActorManager& registry) : registry_(registry) {}

    PlayerData& playerData() override { return program_.playerData(); }
    bool groundHeight(float x, float z, float& height) override {
        return program_.groundHeight(x, z, height);
    }
    void recentreTerrain(float x, float z) override { program_.recentreTerrain(x, z); }
    SoundManager& sounds() override { return program_.sounds(); }
    uint32_t now() override { return program_.now(); }
    Vantrel::Vec3 eyePosition() override { return program_.eyePosition(); }

    Actor* findActor(int32_t id, uint8_t type) override { return registry_.findActor(id, type); }
    bool addActor(Actor* actor) override;
    bool removeActor(int32_t id, uint8_t type) override { return registry_.removeActor(id, type); }
    IDKey selectedActor() override { return registry_.lastPicked(); }
    float viewDistanceSquared() override { return registry_.keys().viewDistanceSquared(); }
    uint32_t frameNow() override { return registry_.keys().clock().now; }
    uint32_t frameElapsed() override { return registry_.keys().clock().elapsed; }

private:
    ActorManager& registry_;
    ProgramActorWorld program_;
};

// The program's registry world over ActorManager::instance(). The local player's actor is made with
// it, so its targets, companions and frame clock are the registry's wherever it was made.
RegistryActorWorld& registryActorWorld();
