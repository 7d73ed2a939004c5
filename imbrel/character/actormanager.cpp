#include "imbrel/character/actormanager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imbrel/character/actorlinks.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/skill.h"
#include "imbrel/world/cameralink.h"
#include "tovask/tlog.h"
#include "vantrel/runtime/vinput.h"

using namespace Vantrel;

ActorManager& ActorManager::instance() {
    static ActorManager registry;
    return registry;
}

ActorManager::ActorManager() : keys_(map_, noOwnActor_) {
    setName(ActorMap::NAME);
    setFlags(FLAG_UPDATE);
    ref();
    // Reaching the player data here also builds it first, so it outlives the registry at exit, when
    // the registry's destructor still deletes the player's actor through it.
    ActorWorld::current().playerData().actor = nullptr;
    // The ground-item table likewise: the destructor's clear lets the item maps leave it.
    GroundItemTable::instance();
}

ActorManager::~ActorManager() {
    clear();
    PlayerData& data = ActorWorld::current().playerData();
    if (Actor* own = localActor(data)) {
        data.actor = nullptr;
        ActorMap::detach(own);
        delete own;
    }
    unref();
}

Actor* ActorManager::localActorNow() const {
    return localActor(ActorWorld::current().playerData());
}

Actor* ActorManager::findActor(int32_t id, uint8_t type) const {
    Actor* own = localActorNow();
    if (own && own->idKey() == IDKey{id, type}) return own;
    return keys_.findActor(id, type);
}

bool ActorManager::removeActor(int32_t id, uint8_t type) {
    PlayerData& data = ActorWorld::current().playerData();
    Actor* own = localActor(data);
    if (own && own->idKey() == IDKey{id, type}) {
        data.actor = nullptr;
        ActorMap::detach(own);
        delete own;
        return true;
    }
    return keys_.removeActor(id, type);
}

Actor* ActorManager::findActorByName(std::string_view name, uint8_t type) const {
    if (name.empty() && type == 0) return nullptr;
    // A record's name is read within its 17 bytes; a longer text never matches.
    auto same = [&](const Actor& actor) { return actor.getType() == type && actor.info().name() == name; };
    Actor* own = localActorNow();
    if (own && same(*own)) return own;
    for (const auto& [key, actor] : keys_.actors()) {
        if (actor && same(*actor)) return actor;
    }
    return nullptr;
}

void ActorManager::resetMap() {
    keys_.forgetLastPicked();
    map_.resetItemMaps();
}

void ActorManager::clear() {
    keys_.clear();
    map_.clearItemMaps();
    GroundItemTable::instance().clear();
}

Actor* ActorManager::pickActor(const Ray& ray) {
    float best = ray.length;
    Actor* choice = nullptr;
    // Where the ray meets no figure's triangles but passes through spheres (between a figure's arms,
    // past a pose the last drawing had not caught up with), the sphere whose owner stands nearest
    // is taken, as before the triangles decided: a click close to a figure still reaches it.
    float nearestSphere = 0.0f;
    Actor* bySphere = nullptr;
    // The figure the ray meets first is the one under the pointer; the strict comparison keeps the
    // first of equal distances: the own actor, then key order.
    auto consider = [&](Actor* actor) {
        Ray test = ray;
        if (!actor->pickTest(test)) {
            if (choice || !actor->sphereTest(ray)) return;
            Vec3 offset;
            actor->getPosition().sub(offset, ray.origin);
            const float d = offset.length();
            if (!bySphere || d < nearestSphere) {
                nearestSphere = d;
                bySphere = actor;
            }
            return;
        }
        if (test.length < best || (!choice && test.length <= best)) {
            best = test.length;
            choice = actor;
        }
    };
    if (KeyboardState::instance().isKeyDown(KEY_SHIFT)) {
        if (Actor* own = localActorNow(); own && own->lifeFlag() != 0) consider(own);
    }
    for (const auto& [key, actor] : keys_.actors()) {
        const uint8_t type = actor->getType();
        if (type >= Actor::TYPE_COMPANION_1 && type <= Actor::TYPE_COMPANION_3) continue;
        if (type == Actor::TYPE_MONSTER && actor->lifeFlag() == 0) continue;
        consider(actor);
    }
    if (!choice) choice = bySphere;
    keys_.setLastPicked(choice ? choice->idKey() : IDKey{});
    return choice;
}

float ActorManager::npcBodyReach(const Ray& ray) const {
    float reach = ray.length;
    for (const auto& [key, actor] : keys_.actors()) {
        if (actor->getType() != Actor::TYPE_NPC) continue;
        Ray test = ray;
        test.length = reach;
        if (actor->bodyTest(test)) reach = test.length;
    }
    return reach;
}

bool ActorManager::makeRoomFor(int32_t id, uint8_t type, float x, float z) {
    if (keys_.size() < MAX_ACTORS) {
        refusing_ = false;
        return true;
    }
    if (keys_.contains(IDKey{id, type})) return true;
    if (!refusing_) {
        Tovask::logWrite("actors", Tovask::LOG_ERROR,
                         "actor registry full: farther characters make way, farther newcomers are refused",
                         -1);
        refusing_ = true;
    }
    // Without a local player there is no near world to keep: nothing new comes in.
    const Actor* own = localActorNow();
    if (!own) return false;
    const Vec3 centre = own->getPosition();
    auto groundDistance2 = [&centre](float px, float pz) {
        return (px - centre.x) * (px - centre.x) + (pz - centre.z) * (pz - centre.z);
    };
    const IDKey* farthest = nullptr;
    float farthestDistance = groundDistance2(x, z);
    for (const auto& [key, actor] : keys_.actors()) {
        const Vec3 p = actor->getPosition();
        const float d = groundDistance2(p.x, p.z);
        if (d > farthestDistance) {
            farthestDistance = d;
            farthest = &key;
        }
    }
    if (!farthest) return false;
    const IDKey drop = *farthest;
    removeActor(drop.id, drop.type);
    return true;
}

void ActorManager::removeOutOfRange(int centreBlockKey, int centreCell) {
    if (!localActorNow() || keys_.size() == 0) return;
    // Every snapshot judges the whole registry, so the windows are worked out once and each actor
    // costs a few comparisons. The window follows the centre only when an actor is there to judge.
    const ActorMap::CentreWindow window = map_.windowAround(centreBlockKey, centreCell);
    const ActorMap::Square near = map_.nearSquare();
    std::vector<IDKey> leaving;
    for (const auto& [key, actor] : keys_.actors()) {
        const bool outside = window.slot(actor->blockKey(), actor->cellIndex()) < 0;
        if (outside || (!near.contains(actor->moveTarget()) && !near.contains(actor->getPosition())))
            leaving.push_back(key);
    }
    for (const IDKey& key : leaving) {
        if (Actor* actor = keys_.findActor(key.id, key.type)) actor->setInnerArt(false, 0);
        keys_.removeActor(key.id, key.type);
    }
}

void ActorManager::settleArrivedActors() {
    for (const auto& [key, actor] : keys_.actors()) {
        if (!actor || !actor->hasArrived()) continue;
        // Placing it where it stands makes that its previous position and its move target too.
        actor->setPosition(actor->getPosition());
        if (actor->isMoving()) {
            actor->resetAction();
            actor->playIdle();
        }
    }
}

bool ActorManager::isNpcNear(uint8_t kind, float distance) const {
    const Actor* own = localActorNow();
    if (!own) return false;
    for (const auto& [key, actor] : keys_.actors()) {
        if (!actor || actor->getType() != Actor::TYPE_NPC || actor->info().alignment() != kind) continue;
        Vec3 offset;
        actor->getPosition().sub(offset, own->getPosition());
        if (offset.length() < distance) return true;
    }
    return false;
}

// ---- the frame

void ActorManager::stepLocalPlayer(Actor& own, uint32_t elapsed) {
    PlayerData& data = ActorWorld::current().playerData();
    if (elapsed < STALL_MS) {
        if (!data.arrivalHold) own.updateMove(static_cast<float>(elapsed) * 0.001f);
    } else if (own.isMoving()) {
        // After a stall the player stops where it stands rather than jumping ahead; the server hears once.
        own.setPosition(own.getPosition());
        own.resetAction();
        own.playIdle();
        MoveRequestLink::current().sendMove(Actor::MOVE_STOP, own.getPosition().x, own.getPosition().z);
    }
    own.updateActionQueue();
    data.autoAttackStep();
}

void ActorManager::tick(Actor& own, uint32_t now) {
    PlayerData& data = ActorWorld::current().playerData();
    own.tickStates();
    CharInfo& info = own.info();
    const int outerMax = maxOuter(data), innerMax = maxInner(data), vigorMax = maxVigor(data);
    if (info.innerArtSkill() != 0 && findSkill(info.innerArtSkill()) && own.lifeFlag() != 0 &&
        info.inner() >= innerMax && info.outer() >= outerMax && data.stats.vigor >= vigorMax) {
        SkillToggleLink::current().toggleInnerArt(0);
    }
    if (info.outer() > outerMax) info.setOuter(static_cast<int16_t>(outerMax));
    if (info.inner() > innerMax) info.setInner(static_cast<int16_t>(innerMax));
    if (data.stats.vigor > vigorMax) data.stats.vigor = static_cast<int16_t>(vigorMax);
    if (info.outer() < 0) info.setOuter(0);
    if (info.inner() < 0) info.setInner(0);
    if (data.stats.vigor <= 0 && info.lightnessSkill() != 0) {
        SkillToggleLink::current().toggleLightness(0);
        data.stats.vigor = 0;
    }
    data.info = info;
    // Whatever a state's effect sets off, the walk goes on by key, as the frame step's does.
    const auto& actors = keys_.actors();
    for (size_t i = 0; i < actors.size();) {
        const IDKey key = actors[i].first;
        actors[i].second->tickStates();
        i = keys_.indexAfter(key);
    }
    lastTick_ = now;
}

void ActorManager::stepActors(uint32_t now, uint32_t elapsed) {
    // A step may remove any actor (its own death timer, a handler it triggers): the walk goes on from
    // the key after the one just visited, never through an index that may have moved.
    const auto& actors = keys_.actors();
    size_t i = 0;
    while (i < actors.size()) {
        const IDKey key = actors[i].first;
        Actor* actor = actors[i].second;
        if (actor && actor->lifeFlag() != 0) {
            elapsed = std::min(elapsed, MAX_STEP_MS);
            actor->updateMove(static_cast<float>(elapsed) * 0.001f);
            actor->updateActionQueue();
        } else if (actor) {
            const uint32_t sinceDeath = now - actor->deathTime();
            if (actor->getType() != Actor::TYPE_PLAYER) {
                if (sinceDeath >= SINK_AFTER_MS)
                    actor->setHeightOffset(actor->heightOffset() -
                                           static_cast<float>(sinceDeath - SINK_AFTER_MS) * SINK_PER_MS);
                if (sinceDeath > MONSTER_GONE_AFTER_MS) keys_.removeActor(key.id, key.type);
            } else if (sinceDeath > PLAYER_GONE_AFTER_MS) {
                keys_.removeActor(key.id, key.type);
            }
        }
        i = keys_.indexAfter(key);
    }
}

void ActorManager::update(const GUpdateInfo& info) {
    ActorFrameClock& clock = keys_.clock();
    clock.begin();
    Actor* own = localActorNow();
    // Before the player enters the world nothing moves, and the frame clock waits with it.
    if (!own) return;
    const uint32_t now = clock.now;
    stepLocalPlayer(*own, clock.elapsed);
    if (!ticking_) {
        ticking_ = true;
        lastTick_ = now;
    } else if (now - lastTick_ > TICK_MS) {
        tick(*own, now);
    }
    stepActors(now, clock.elapsed);
    if (ThirdCameraManipulator* camera = currentCameraManipulator()) camera->update();
    clock.end();
    GGroup::update(info);
    // The node update clears the mark, and a group only descends into marked children: without it
    // the world would stand still from the second frame on.
    flags_ |= FLAG_UPDATE;
}

RegistryActorWorld& registryActorWorld() {
    static RegistryActorWorld world(ActorManager::instance());
    return world;
}

bool RegistryActorWorld::addActor(Actor* actor) {
    if (!actor) return false;
    const IDKey key = actor->idKey();
    return registry_.addActor(key.id, key.type, actor);
}
