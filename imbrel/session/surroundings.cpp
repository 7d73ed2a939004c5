// The area snapshot (4/4): after the player moves into new ground the server lists the players,
// monsters, NPCs, ground items and stall signs around the new centre.
#include <cmath>
#include <cstring>
#include <string>

#include "imbrel/character/actormanager.h"
#include "imbrel/session/actorview.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/world/maptables.h"
#include "tovask/tlog.h"

using Vantrel::Packet;

namespace {

// Applies one area snapshot to the actor registry. Member::onSurroundings reads the new centre,
// has the registry drop what is out of range of it, then walks a list of entries, each a kind byte
// followed by a body whose fixed size depends on the kind. Each body is copied into one reused
// buffer and handed to the helper for its kind, which decodes fields at fixed offsets. Entries
// take effect in frame order, and a later one may rely on an earlier one, as a stall sign does on
// its player.
constexpr uint32_t SNAPSHOT_ACTOR_ENTRY = 344;
constexpr uint32_t SNAPSHOT_ITEM_ENTRY = 24;
constexpr uint32_t SNAPSHOT_SIGN_ENTRY = 36;
constexpr uint8_t SNAPSHOT_DEAD_STATE = 5;
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;
constexpr float NPC_FACING_OFFSET_DEGREES = 90.0f;

// The monster and NPC values also serve as the actor type in registry and ActorView calls, so they
// must stay equal to the types used there.
enum SnapshotKind : uint8_t {
    SNAPSHOT_END = 0,
    SNAPSHOT_PLAYER = 1,
    SNAPSHOT_MONSTER = 2,
    SNAPSHOT_NPC = 3,
    SNAPSHOT_ITEM = 4,
    SNAPSHOT_SIGN = 6,
};

// Body size without the kind byte, 0 for a kind with no known layout. No size may exceed the
// 344-byte entry buffer in onSurroundings.
uint32_t snapshotEntrySize(uint8_t kind) {
    switch (kind) {
        case SNAPSHOT_PLAYER:
        case SNAPSHOT_MONSTER:
        case SNAPSHOT_NPC:
            return SNAPSHOT_ACTOR_ENTRY;
        case SNAPSHOT_ITEM:
            return SNAPSHOT_ITEM_ENTRY;
        case SNAPSHOT_SIGN:
            return SNAPSHOT_SIGN_ENTRY;
        default:
            return 0;
    }
}

int32_t snapshotI32(const uint8_t* p, size_t at) {
    return static_cast<int32_t>(Vantrel::loadLE32(p + at));
}

// The bits are copied because a pointer cast would break the aliasing rules. Bytes 00 00 80 3F
// load as 0x3F800000, which is 1.0.
float snapshotF32(const uint8_t* p, size_t at) {
    const uint32_t bits = Vantrel::loadLE32(p + at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A player already held keeps its actor and only has its state and position brought up to date; an
// unknown one is built from the record at byte 8. The entry is writable because the name is
// trimmed in place, before CharInfo and makeActor get the record.
void applySnapshotPlayer(ActorManager& registry, uint8_t* entry) {
    const int32_t id = snapshotI32(entry, 0);
    const bool dead = entry[4] == SNAPSHOT_DEAD_STATE;
    uint8_t* record = entry + 8;
    ActorView::trimRecordName(record);
    // The snapshot never changes the local player's own actor.
    if (ActorView::isLocalKey(id, Actor::TYPE_PLAYER)) return;
    const CharInfo info(record);
    if (Actor* actor = registry.findActor(id, Actor::TYPE_PLAYER)) {
        if (dead) {
            actor->resetAction();
            actor->showDead();
        } else {
            ActorView::standIdle(*actor);
        }
        ActorView::catchUp(*actor, info.x(), info.z());
        return;
    }
    if (!registry.makeRoomFor(id, Actor::TYPE_PLAYER, info.x(), info.z())) return;
    Actor* actor = ActorView::makeActor(Actor::TYPE_PLAYER, id, record);
    if (!actor) return;
    registry.addActor(id, Actor::TYPE_PLAYER, actor);
    ActorView::placeActor(*actor, info.x(), info.z());
    actor->attachJointEffects();
    if (dead) actor->showDead();
}

// Unlike a player, a monster or NPC already held is removed and built anew from its record, so
// nothing of the old actor carries over.
void applySnapshotCreature(ActorManager& registry, uint8_t kind, const uint8_t* entry) {
    const int32_t id = snapshotI32(entry, 0);
    const bool dead = entry[4] == SNAPSHOT_DEAD_STATE;
    const uint8_t* record = entry + 8;
    registry.removeActor(id, kind);
    const CharInfo info(record);
    if (!registry.makeRoomFor(id, kind, info.x(), info.z())) return;
    Actor* actor = ActorView::makeActor(kind, id, record);
    if (!actor) return;
    registry.addActor(id, kind, actor);
    // Only a real index into the placement table: a negative id would read before it.
    if (kind == SNAPSHOT_NPC && id >= 0 && static_cast<size_t>(id) < npcPlacements.size()) {
        // An NPC's id doubles as its placement index. A table facing of 90 degrees becomes 180,
        // passed on as about 3.14 radians.
        const float degrees = npcPlacements[static_cast<size_t>(id)].facingDegrees;
        actor->setFacingAngle((degrees + NPC_FACING_OFFSET_DEGREES) * DEGREES_TO_RADIANS);
    }
    ActorView::placeActor(*actor, info.x(), info.z());
    if (dead) {
        actor->resetAction();
        actor->showDead();
    } else {
        ActorView::standIdle(*actor);
        actor->attachJointEffects();
    }
}

void applySnapshotItem(ActorManager& registry, const uint8_t* entry) {
    const int32_t groundId = snapshotI32(entry, 0);
    const int32_t itemId = snapshotI32(entry, 4);
    const int32_t count = snapshotI32(entry, 12);
    const float x = snapshotF32(entry, 16), z = snapshotF32(entry, 20);
    // Replace flag 0 drops an older item of the same ground id first; no appear delay.
    registry.actorMap().dropItem(itemId, count, ActorMap::blockKey(x, z), ActorMap::cellIndex(x, z), groundId,
                                 x, z, 0, 0);
}

void applySnapshotSign(ActorManager& registry, const uint8_t* entry) {
    // The sign needs its player's actor in the registry already; a sign listed ahead of its player
    // is dropped.
    Actor* actor = registry.findActor(snapshotI32(entry, 0), Actor::TYPE_PLAYER);
    if (actor) actor->stallSign = ActorView::boundedTitle(entry + 5, SNAPSHOT_SIGN_ENTRY - 5);
}

}  // namespace

void Member::onSurroundings(Packet& packet) {
    uint8_t unusedHead[9];
    packet.read(unusedHead, sizeof unusedHead);
    const float x = packet.readFloat();
    const float z = packet.readFloat();
    if (packet.readFailed()) {
        logShortFrame(packet, "area snapshot head cut short");
        return;
    }
    ActorManager& registry = ActorView::registry();
    registry.removeOutOfRange(ActorMap::blockKey(x, z), ActorMap::cellIndex(x, z));
    uint8_t entry[SNAPSHOT_ACTOR_ENTRY];
    // The list ends at kind 0 or with the frame; an entry cut short goes, the ones before it stay.
    while (packet.remaining() > 0) {
        const uint8_t kind = packet.readByte();
        if (kind == SNAPSHOT_END) break;
        const uint32_t size = snapshotEntrySize(kind);
        if (size == 0) continue;
        // The size is checked before the read, so no helper sees a partly filled buffer. With 300
        // bytes left, a player entry of 344 ends the loop.
        if (packet.remaining() < size) {
            logShortFrame(packet,
                          ("area snapshot entry of kind " + std::to_string(kind) + " cut short").c_str());
            break;
        }
        packet.read(entry, size);
        switch (kind) {
            case SNAPSHOT_PLAYER:
                applySnapshotPlayer(registry, entry);
                break;
            case SNAPSHOT_MONSTER:
            case SNAPSHOT_NPC:
                applySnapshotCreature(registry, kind, entry);
                break;
            case SNAPSHOT_ITEM:
                applySnapshotItem(registry, entry);
                break;
            case SNAPSHOT_SIGN:
                applySnapshotSign(registry, entry);
                break;
            default:
                break;
        }
    }
}
