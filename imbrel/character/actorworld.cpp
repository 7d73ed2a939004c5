/*
 * Connects actors to the program's singletons and keeps track of which world is in force. Callers
 * go through ActorWorld::current(), which prefers the installed world and otherwise gives the
 * program's, so there is always one to ask. The installed pointer is only borrowed: whoever
 * installs a world must install null before destroying it.
 */
#include "imbrel/character/actorworld.h"

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/world/soundmanager.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pclock.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

ProgramActorWorld programActorWorld;
ActorWorld* installedActorWorld = nullptr;

}  // namespace

PlayerData& ProgramActorWorld::playerData() {
    return PlayerData::instance();
}

bool ProgramActorWorld::groundHeight(float x, float z, float& height) {
    return TerrainManager::instance().getHeight(x, z, height);
}

void ProgramActorWorld::recentreTerrain(float x, float z) {
    TerrainManager::instance().recentre(x, z);
}

SoundManager& ProgramActorWorld::sounds() {
    return SoundManager::instance();
}

uint32_t ProgramActorWorld::now() {
    return Platform::timeGetTime();
}

Vantrel::Vec3 ProgramActorWorld::eyePosition() {
    const Platform::GfxVector& eye = Vantrel::GDevice::instance().eyePosition_;
    return Vantrel::Vec3(eye.x, eye.y, eye.z);
}

Actor* ProgramActorWorld::findActor(int32_t id, uint8_t type) {
    Actor* own = localActor(playerData());
    // Id and type must both match. Companions carry their owner's id, so the id alone would return
    // the player for a companion.
    return own && own->idKey() == IDKey{id, type} ? own : nullptr;
}

ActorWorld& ActorWorld::current() {
    return installedActorWorld ? *installedActorWorld : programActorWorld;
}

void ActorWorld::install(ActorWorld* world) {
    installedActorWorld = world;
}

Actor* localActor(PlayerData& data) {
    // Null both when no actor is set and when the object is not an Actor.
    return dynamic_cast<Actor*>(data.actor);
}

bool localPlayerPosition(float& x, float& z) {
    x = 0.0f;
    z = 0.0f;
    const Actor* actor = localActor(ActorWorld::current().playerData());
    if (!actor) return false;
    x = actor->getPosition().x;
    z = actor->getPosition().z;
    return true;
}
