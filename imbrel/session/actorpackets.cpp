// The single-actor packets: leaving (5/0), appearing (5/1), spawning (5/3), moving (5/5), acting
// (5/6), equipment (5/12, 5/16), rebuilt (5/28), gathering over (5/39) and stall signs (5/55); the
// dispatch of these and the chat packets; the pieces the area snapshot shares.
#include <cmath>
#include <cstring>
#include <string>

#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/session/actorview.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "platform/pcodepage.h"
#include "tovask/tlog.h"

using Vantrel::Packet;
using Vantrel::Vec3;

namespace {

constexpr int32_t RECALL_EFFECT = 306000002;
constexpr int32_t PLAYER_ARRIVAL_EFFECT = 310000001;
constexpr int32_t CREATURE_ARRIVAL_EFFECT = 360000001;
// Both arrival effects wait this long before they start. The arrival sound has no such delay and
// is requested at once.
constexpr uint32_t ARRIVAL_EFFECT_DELAY_MS = 400;
constexpr int32_t ARRIVAL_SOUND = 800000006;
constexpr int ARRIVAL_SOUND_CLASS = 4;
// A revived player is heard only this close (squared units).
constexpr float REVIVAL_HEARING_SQUARED = 2500.0f;
constexpr uint32_t RECALL_COLOUR = 0xFFFF6600u;
constexpr int RECALL_CHANNEL = 9;
// Distances here are compared squared, which saves a square root: 90000 is 300 units, 40000 is 200
// units and 0.5 is about 0.7 of a unit. ActorView::catchUp jumps much sooner, past 70 units, so
// the two limits must not be confused.
constexpr float MOVE_JUMP_SQUARED = 90000.0f;
constexpr float MOVE_RUN_SQUARED = 40000.0f;
constexpr float MOVE_ARRIVED_SQUARED = 0.5f;
// In this mode a move packet updates only the map bookkeeping (block key and cell index). The
// actor's drawn position and its animation stay as they were.
constexpr uint8_t MOVE_MODE_PLACE_ONLY = 5;
constexpr int STALL_CLOSED_NOTICE = 726;

// The values of byte 8 in the stall-sign packet. Other values are ignored by onStallSign.
enum StallSignKind : uint8_t { STALL_CLOSED = 0, STALL_TITLE_SET = 1, STALL_TITLE_CHANGED = 2 };

// Height is left out on purpose: the packets carry only x and z. From (0, 0) to (30, 40) the
// result is 900 + 1600 = 2500, to be compared with a squared limit.
float squaredGroundDistance(const Vec3& a, float x, float z) {
    const float dx = a.x - x, dz = a.z - z;
    return dx * dx + dz * dz;
}

Actor* findViewActor(int32_t id, int32_t type) {
    // The registry key holds the type in one byte. Without this check a type of 257 from the
    // network would narrow to 1 and find an actor of another type.
    if (type < 0 || type > 0xFF) return nullptr;
    return ActorView::registry().findActor(id, static_cast<uint8_t>(type));
}

// The effect is tied to its owner by id and type rather than by pointer, so the id and type must
// already be set on the actor, as makeActor does.
void spawnArrivalEffect(const Actor& actor, int32_t effect) {
    UserEffectSpawn spawn;
    spawn.templateId = effect;
    spawn.ownerId = actor.getId();
    spawn.ownerType = actor.getType();
    spawn.delayMs = ARRIVAL_EFFECT_DELAY_MS;
    spawn.scale = 1.0f;
    EffectLink::current().spawnUserXEffect(spawn);
}

void playArrivalSound(const Actor& actor) {
    actor.world().sounds().playAtActor(ARRIVAL_SOUND_CLASS, ARRIVAL_SOUND, &actor, false);
}

bool localPlayerWithin(const Actor& actor, float squared) {
    const Actor* own = localActor(ActorWorld::current().playerData());
    // With no local actor there is nobody to hear anything, so the answer is false. The comparison
    // below is strict: at a limit of 2500, a distance of exactly 50 units is already outside.
    if (!own) return false;
    const Vec3& p = actor.getPosition();
    return squaredGroundDistance(own->getPosition(), p.x, p.z) < squared;
}

// The head of a type-and-id packet and the record after it; false (logged) when the frame is short.
struct RecordPacket {
    int32_t type = 0;
    int32_t id = 0;
    uint8_t record[CharInfo::SIZE] = {};
};

bool readRecordPacket(Packet& packet, RecordPacket& out, const char* what) {
    out.type = packet.readInt();
    out.id = packet.readInt();
    packet.read(out.record, sizeof out.record);
    // One check covers all three reads. On failure the output may be partly filled, so callers
    // return without using it.
    if (packet.readFailed()) {
        logShortFrame(packet, what);
        return false;
    }
    return true;
}

// Reads `size` bytes of the fixed layout (type and id first); false (logged) when the frame is short.
bool readFixed(Packet& packet, uint8_t* body, uint32_t size, const char* what) {
    packet.read(body, size);
    if (packet.readFailed()) {
        logShortFrame(packet, what);
        return false;
    }
    return true;
}

// The offset is in bytes from the start of the packet body, and the value is little-endian
// whatever the host's order. The bytes D6 02 00 00 give 726, and FF FF FF FF gives -1. There is no
// bounds check here; callers keep the offset at least four bytes before the end of their array.
int32_t bodyI32(const uint8_t* body, size_t at) {
    return static_cast<int32_t>(Vantrel::loadLE32(body + at));
}

float bodyF32(const uint8_t* body, size_t at) {
    const uint32_t bits = Vantrel::loadLE32(body + at);
    float value;
    // Copying the bits keeps them exactly as sent, where a cast would convert the integer's value:
    // 0x3F800000 must become 1.0, not 1065353216.0.
    std::memcpy(&value, &bits, 4);
    return value;
}

// The stall window shows this player's stall as a visitor. The seller is the one whose stall contents
// filled the window, not the player selected: another player clicked during the visit would leave
// the window open on a stall whose seller has closed it.
bool watchingStallOf(const Actor& actor) {
    if (actor.getType() != Actor::TYPE_PLAYER || actor.isLocalPlayer()) return false;
    // The seller's id counts only when visitedStallSeller returns true, so the comparison stands
    // last in the chain and the starting 0 is never matched against an actor.
    int32_t seller = 0;
    return ChatWindowsLink::current().stallOpenAsVisitor() &&
           SocialRulesLink::current().visitedStallSeller(seller) && seller == actor.getId();
}

// The packet gives the start of the walk at bytes 12 and 16 and its end at 20 and 24. The distance
// tested is from where the actor stands here to the server's start point, so it measures how far
// the two have drifted apart, not how long the walk is. An actor at (0, 0) with a start of (300,
// 10) gives 90100 and is put at the end point; a start of (300, 0) gives exactly 90000 and it
// walks.
void moveMonsterOrNpc(Actor& actor, const uint8_t* body) {
    const float startX = bodyF32(body, 12), startZ = bodyF32(body, 16);
    const float x = bodyF32(body, 20), z = bodyF32(body, 24);
    const Vec3 target(x, 0.0f, z);
    const float d2 = squaredGroundDistance(actor.getPosition(), startX, startZ);
    actor.setWalkTarget(x, z);
    if (body[36] == MOVE_MODE_PLACE_ONLY) {
        actor.setBlockKey(ActorMap::blockKey(x, z));
        actor.setCellIndex(ActorMap::cellIndex(x, z));
        return;
    }
    if (d2 > MOVE_JUMP_SQUARED) {
        actor.setPosition(target);
    } else {
        actor.setAnimationSpeed(ActorView::APPEAR_ANIMATION_SPEED);
        actor.setRunFlag(body[28] == 1);
    }
    actor.setMoveTarget(target);
    actor.resetAction();
    actor.startMoveAnimation();
}

// Unlike moveMonsterOrNpc, this measures from the actor to the end point and ignores the packet's
// start point. The tests run from the special case to the general one: place only, already there,
// too far to walk, then a real walk. Only the last one sets the walk target and starts the move
// animation.
void movePlayer(Actor& actor, const uint8_t* body) {
    const float x = bodyF32(body, 20), z = bodyF32(body, 24);
    const Vec3 target(x, 0.0f, z);
    const float d2 = squaredGroundDistance(actor.getPosition(), x, z);
    if (body[36] == MOVE_MODE_PLACE_ONLY) {
        actor.setBlockKey(ActorMap::blockKey(x, z));
        actor.setCellIndex(ActorMap::cellIndex(x, z));
        return;
    }
    // Within about 0.7 of a unit the player is simply set on the spot. The current animation and
    // run flag are left alone, so a tiny correction does not start a walk.
    if (d2 < MOVE_ARRIVED_SQUARED) {
        actor.setPosition(target);
        return;
    }
    // Past 300 units the player is put at the end point and made to stand idle, since no walk is
    // left to do.
    if (d2 > MOVE_JUMP_SQUARED) {
        actor.setPosition(target);
        actor.resetAction();
        actor.playIdle();
        return;
    }
    // The run flag follows the packet at any distance, but the faster animation also needs more
    // than 200 units to go. A runner at (0, 0) sent to (150, 150) has 45000 and gets speed 3.0;
    // sent to (100, 100) it has 20000 and gets 1.5.
    const bool run = body[28] == 1;
    actor.setRunFlag(run);
    // Far behind, a running player catches up at double pace; near, it keeps the walking pace.
    actor.setAnimationSpeed(run && d2 > MOVE_RUN_SQUARED ? ActorView::CATCH_UP_ANIMATION_SPEED
                                                         : ActorView::APPEAR_ANIMATION_SPEED);
    // The walk ends where the server says the player goes.
    actor.setWalkTarget(x, z);
    actor.setMoveTarget(target);
    actor.resetAction();
    actor.startMoveAnimation();
}

}  // namespace

namespace ActorView {

ActorManager& registry() {
    return ActorManager::instance();
}

bool isLocalKey(int32_t id, int32_t type) {
    // Only a player can be the local actor, so a monster or NPC that happens to share the local
    // player's id is not mistaken for it.
    if (type != Actor::TYPE_PLAYER) return false;
    const Actor* own = localActor(ActorWorld::current().playerData());
    return own != nullptr && own->getId() == id;
}

Actor* makeActor(int32_t type, int32_t id, const uint8_t* record) {
    if (type <= 0 || type > 0xFF) return nullptr;
    Actor* actor = CharacterDataTable::instance().createActor(type, record);
    if (actor) {
        // createActor is given no id, so it is set here, before the caller registers the actor or
        // ties an effect to it. The new actor is not in the registry yet; the caller must add it.
        actor->setId(id);
        actor->setType(static_cast<uint8_t>(type));
    }
    return actor;
}

void placeActor(Actor& actor, float x, float z) {
    // The position is set first because updateCellIndex takes no coordinates and has to work from
    // the actor's own state.
    actor.setPosition(Vec3(x, 0.0f, z));
    actor.setBlockKey(ActorMap::blockKey(x, z));
    actor.updateCellIndex();
}

// The life flag is raised along with the action state because onActorMove drops moves for an actor
// whose flag is 0.
void standIdle(Actor& actor) {
    actor.setLifeFlag(1);
    actor.setActionState(Actor::STATE_IDLE);
    actor.resetAction();
    actor.playIdle();
}

void catchUp(Actor& actor, float x, float z) {
    // The old position is copied before anything changes, since the distance that picks between
    // jumping, running and walking is measured from it.
    const Vec3 was = actor.getPosition();
    actor.setWalkTarget(x, z);
    actor.setBlockKey(ActorMap::blockKey(x, z));
    actor.setCellIndex(ActorMap::cellIndex(x, z));
    const float d2 = squaredGroundDistance(was, x, z);
    // The height of the current move target is kept; the server's record is used here only for x
    // and z.
    const Vec3 target(x, actor.moveTarget().y, z);
    if (d2 > JUMP_DISTANCE_SQUARED) {
        actor.setPosition(target);
    } else {
        // The distance at which a character starts to run depends on its class. It is squared to
        // match d2: with a threshold of 20, a gap of 30 units gives 900 against 400 and the
        // character runs.
        const float threshold = CharacterDataTable::runThreshold(actor.info().characterClass());
        const bool run = d2 > threshold * threshold;
        actor.setRunFlag(run);
        actor.setAnimationSpeed(run ? CATCH_UP_ANIMATION_SPEED : APPEAR_ANIMATION_SPEED);
    }
    actor.setMoveTarget(target);
    // A character already on its way keeps its animation and only gets the new target and speed.
    // Restarting on each update would make the steps jerk.
    if (!actor.isMoving()) {
        actor.resetAction();
        actor.startMoveAnimation();
    }
}

void trimRecordName(uint8_t* record) {
    trimCharacterName(record);
}

std::string boundedTitle(const uint8_t* bytes, size_t size) {
    // The smaller of the two limits wins, so a title that fills its field with no closing NUL
    // still ends inside the buffer. A title starting with NUL gives an empty string.
    const size_t limit = size < STALL_TITLE_LIMIT ? size : STALL_TITLE_LIMIT;
    size_t length = 0;
    while (length < limit && bytes[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace ActorView

void Member::onActorLeave(Packet& packet) {
    uint8_t body[12];
    if (!readFixed(packet, body, sizeof body, "actor-leaves frame cut short")) return;
    const int32_t type = bodyI32(body, 0), id = bodyI32(body, 4);
    Actor* actor = findViewActor(id, type);
    // The local player's actor is held by the player data as well, so a leave packet never removes
    // it.
    if (!actor || actor->isLocalPlayer()) return;
    // The effect and the chat line read the actor's position, facing and name, so they must come
    // before removeActor at the end.
    if (body[8] == 1) {
        EffectLink::current().spawnXEffect(RECALL_EFFECT, actor->getPosition(), actor->facing(), 0, false,
                                           1.0f);
        if (ChatLogLink* log = hudLinks().chat) {
            // The tail says that the named character gave up the chase and was recalled. It is
            // converted to code page 949 once, on first use, and then reused.
            static const std::string tail = Platform::utf8ToCp949("이(가) 추적을 포기하고 소환 되었습니다.");
            const std::string line = std::string(actor->info().name()) + tail;
            log->addLine(line.c_str(), RECALL_CHANNEL, RECALL_COLOUR);
        }
    }
    ActorView::registry().removeActor(id, static_cast<uint8_t>(type));
}

// An actor already known under this key is treated by kind: a monster is removed and built anew,
// while a player or NPC takes over the new record and either walks to its place or, if it was
// dead, is revived there. An unknown key gets a new actor, provided the registry makes room.
void Member::onActorAppear(Packet& packet) {
    RecordPacket in;
    if (!readRecordPacket(packet, in, "actor-appears frame cut short")) return;
    if (in.type < Actor::TYPE_PLAYER || in.type > Actor::TYPE_NPC) return;
    if (ActorView::isLocalKey(in.id, in.type)) return;
    const uint8_t type = static_cast<uint8_t>(in.type);
    ActorManager& registry = ActorView::registry();
    Actor* actor = registry.findActor(in.id, type);
    if (actor && type == Actor::TYPE_MONSTER) {
        registry.removeActor(in.id, type);
        actor = nullptr;
    }
    const CharInfo record(in.record);
    if (actor) {
        std::memcpy(actor->info().data(), in.record, CharInfo::SIZE);
        // The old flag must be read before the next line raises it; it alone tells an ordinary
        // update from a revival.
        const bool wasAlive = actor->lifeFlag() != 0;
        actor->setLifeFlag(1);
        if (wasAlive) {
            actor->setAnimationSpeed(ActorView::APPEAR_ANIMATION_SPEED);
            ActorView::catchUp(*actor, record.x(), record.z());
            actor->ground();
            return;
        }
        ActorView::placeActor(*actor, record.x(), record.z());
        // Back on its feet: a revived character left in the dead pose would refuse every later move.
        ActorView::standIdle(*actor);
        if (type == Actor::TYPE_PLAYER) {
            spawnArrivalEffect(*actor, PLAYER_ARRIVAL_EFFECT);
            if (localPlayerWithin(*actor, REVIVAL_HEARING_SQUARED)) playArrivalSound(*actor);
        }
        return;
    }
    if (!registry.makeRoomFor(in.id, type, record.x(), record.z())) return;
    // The name is trimmed before makeActor, because the actor is built from these bytes.
    ActorView::trimRecordName(in.record);
    actor = ActorView::makeActor(type, in.id, in.record);
    if (!actor) return;
    ActorView::placeActor(*actor, record.x(), record.z());
    registry.addActor(in.id, type, actor);
    actor->attachJointEffects();
    if (type == Actor::TYPE_PLAYER) {
        spawnArrivalEffect(*actor, PLAYER_ARRIVAL_EFFECT);
        playArrivalSound(*actor);
    }
}

// A spawn builds a new actor even when the key is known, where onActorAppear would update a player
// or NPC in place. All types get an effect and the sound here; there, only players do.
void Member::onActorEnter(Packet& packet) {
    RecordPacket in;
    if (!readRecordPacket(packet, in, "actor-spawns frame cut short")) return;
    if (in.type <= 0 || in.type > 0xFF) return;
    // Removing the local player's key would delete the actor the player data holds.
    if (ActorView::isLocalKey(in.id, in.type)) return;
    const uint8_t type = static_cast<uint8_t>(in.type);
    ActorManager& registry = ActorView::registry();
    registry.removeActor(in.id, type);
    const CharInfo record(in.record);
    if (!registry.makeRoomFor(in.id, type, record.x(), record.z())) return;
    Actor* actor = ActorView::makeActor(type, in.id, in.record);
    if (!actor) return;
    registry.addActor(in.id, type, actor);
    actor->attachJointEffects();
    ActorView::placeActor(*actor, record.x(), record.z());
    ActorView::standIdle(*actor);
    spawnArrivalEffect(*actor, type == Actor::TYPE_PLAYER ? PLAYER_ARRIVAL_EFFECT : CREATURE_ARRIVAL_EFFECT);
    playArrivalSound(*actor);
}

// Returns true only when the move was applied. A short frame, the local player, an unknown actor
// and a dead one all give false. Types other than player, monster and NPC walk straight to the end
// point, with no jump or speed rule.
bool Member::onActorMove(Packet& packet) {
    uint8_t body[40];
    if (!readFixed(packet, body, sizeof body, "actor-moves frame cut short")) return false;
    const int32_t type = bodyI32(body, 0), id = bodyI32(body, 4);
    if (ActorView::isLocalKey(id, type)) return false;
    Actor* actor = findViewActor(id, type);
    if (!actor || actor->lifeFlag() == 0 || actor->isDead()) return false;
    // The facing is taken before the type is looked at, so it also changes for a place-only move.
    actor->setFacingAngle(bodyF32(body, 8));
    if (type == Actor::TYPE_PLAYER) {
        movePlayer(*actor, body);
    } else if (type == Actor::TYPE_MONSTER || type == Actor::TYPE_NPC) {
        moveMonsterOrNpc(*actor, body);
    } else {
        const Vec3 target(bodyF32(body, 20), 0.0f, bodyF32(body, 24));
        actor->setWalkTarget(target.x, target.z);
        actor->setMoveTarget(target);
        actor->resetAction();
        actor->startMoveAnimation();
    }
    return true;
}

void Member::onActorAction(Packet& packet) {
    uint8_t body[16];
    if (!readFixed(packet, body, sizeof body, "actor-action frame cut short")) return;
    Actor* actor = findViewActor(bodyI32(body, 4), bodyI32(body, 0));
    if (!actor) return;
    const uint8_t action = body[8];
    // Values 0 and 1 switch the battle mode off and on through the value itself; any other value
    // is passed on as the number of an emoticon.
    if (action == 0 || action == 1) {
        actor->setBattleMode(action);
    } else {
        actor->playEmoticon(action);
    }
}

void Member::onActorEquip(Packet& packet) {
    uint8_t body[16];
    if (!readFixed(packet, body, sizeof body, "equipment-shown frame cut short")) return;
    Actor* actor = findViewActor(bodyI32(body, 4), bodyI32(body, 0));
    const uint8_t part = body[12];
    // The part comes from the server: past the record's 14 slots it would write into the states.
    if (!actor || part >= CharInfo::SLOT_COUNT) return;
    // The record's slot is changed first so that rebuildParts works from the new equipment.
    actor->info().setSlotItem(part, bodyI32(body, 8));
    actor->rebuildParts();
}

void Member::onActorUnequip(Packet& packet) {
    uint8_t body[16];
    if (!readFixed(packet, body, sizeof body, "equipment-removed frame cut short")) return;
    Actor* actor = findViewActor(bodyI32(body, 4), bodyI32(body, 0));
    const uint8_t result = body[8], part = body[9];
    // A result above 1 leaves the equipment as it is. The part is unsigned, so the upper bound is
    // the only one needed; it keeps the write inside the record's slots.
    if (!actor || result > 1 || part >= CharInfo::SLOT_COUNT) return;
    actor->info().setSlotItem(part, 0);
    actor->rebuildParts();
}

void Member::onPlayerRebuild(Packet& packet) {
    uint8_t body[12];
    if (!readFixed(packet, body, sizeof body, "player-rebuilt frame cut short")) return;
    const int32_t type = bodyI32(body, 0), id = bodyI32(body, 4);
    if (type != Actor::TYPE_PLAYER || ActorView::isLocalKey(id, type)) return;
    ActorManager& registry = ActorView::registry();
    Actor* old = registry.findActor(id, Actor::TYPE_PLAYER);
    if (!old) return;
    // Everything the new actor takes over is saved in locals here, because the old actor is gone
    // once removeActor has run.
    const Vec3 position = old->getPosition();
    const Vantrel::Quaternion facing = old->facing();
    const int blockKey = old->blockKey();
    const CharInfo record = old->info();
    Actor* fresh = ActorView::makeActor(Actor::TYPE_PLAYER, id, record.data());
    // A record that no longer makes an actor keeps the old one rather than losing the player.
    if (!fresh) return;
    // The old actor leaves only after the new one exists, and before it is added, so the two never
    // share the key in the registry.
    registry.removeActor(id, Actor::TYPE_PLAYER);
    registry.addActor(id, Actor::TYPE_PLAYER, fresh);
    fresh->setFacing(facing);
    fresh->setPosition(position);
    fresh->setBlockKey(blockKey);
    fresh->updateCellIndex();
    fresh->attachJointEffects();
}

void Member::onGatherEnd(Packet& packet) {
    uint8_t body[12];
    if (!readFixed(packet, body, sizeof body, "gathering-ended frame cut short")) return;
    Actor* actor = findViewActor(bodyI32(body, 4), bodyI32(body, 0));
    if (!actor) return;
    actor->resetAction();
    actor->endGathering();
}

void Member::onStallSign(Packet& packet) {
    uint8_t body[40];
    if (!readFixed(packet, body, sizeof body, "stall-sign frame cut short")) return;
    Actor* actor = findViewActor(bodyI32(body, 4), bodyI32(body, 0));
    if (!actor) return;
    // The title field runs from byte 9 to the end of the body: 40 - 9 = 31 bytes, the same as
    // STALL_TITLE_LIMIT.
    const std::string title = ActorView::boundedTitle(body + 9, sizeof body - 9);
    switch (body[8]) {
        case STALL_TITLE_SET:
            actor->stallSign = title;
            break;
        case STALL_TITLE_CHANGED:
            actor->stallSign = title;
            // The sign over the stall changes for everyone, but the window's labels change only if
            // it shows this seller's stall.
            if (watchingStallOf(*actor)) {
                const std::string owner(actor->info().name());
                ChatWindowsLink::current().setStallLabels(title.c_str(), owner.c_str());
            }
            break;
        case STALL_CLOSED:
            // A visitor may be in the middle of a purchase, so the price question and the quantity
            // entry close together with the window, and a notice tells why.
            if (watchingStallOf(*actor)) {
                ChatWindowsLink& windows = ChatWindowsLink::current();
                windows.closeStall();
                windows.cancelPriceConfirm();
                windows.hideQuantityEntry();
                MessageNotifier::instance().showError(STALL_CLOSED_NOTICE);
            }
            actor->stallSign.clear();
            break;
        default:
            break;
    }
}

// The key holds the packet's group in the upper 16 bits and its number in the lower: 5/28 is 5 *
// 65536 + 28 = 327708. True means the key belongs here, not that the packet had an effect: a
// handler may drop a short frame, and onActorMove's own result is not passed on. False leaves the
// packet to the caller.
bool handleViewPacket(NetHandler& net, uint32_t key, Packet& packet) {
    switch (key) {
        case 4u << 16 | 4:
            net.onSurroundings(packet);
            return true;
        case 4u << 16 | 100:
            net.onServerWarning(packet);
            return true;
        case 4u << 16 | 50000:
            net.onIgnoredText(packet);
            return true;
        case 5u << 16 | 0:
            net.onActorLeave(packet);
            return true;
        case 5u << 16 | 1:
            net.onActorAppear(packet);
            return true;
        case 5u << 16 | 3:
            net.onActorEnter(packet);
            return true;
        case 5u << 16 | 5:
            net.onActorMove(packet);
            return true;
        case 5u << 16 | 6:
            net.onActorAction(packet);
            return true;
        case 5u << 16 | 7:
            net.onChat(packet);
            return true;
        case 5u << 16 | 12:
            net.onActorEquip(packet);
            return true;
        case 5u << 16 | 16:
            net.onActorUnequip(packet);
            return true;
        case 5u << 16 | 28:
            net.onPlayerRebuild(packet);
            return true;
        case 5u << 16 | 39:
            net.onGatherEnd(packet);
            return true;
        case 5u << 16 | 55:
            net.onStallSign(packet);
            return true;
        default:
            return false;
    }
}
