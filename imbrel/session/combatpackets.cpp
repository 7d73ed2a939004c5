// The combat packets: the server's skill actions, deaths, state entries, item effects, effect
// messages and values played on the actors, the player data and the skill-use controller.
#include "imbrel/session/combatpackets.h"

#include <cmath>
#include <cstring>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/menulinks.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/worldentry.h"
#include "platform/pclock.h"
#include "tovask/tlog.h"

using Vantrel::Packet;

namespace {

// 현재 소생을 기다리는 상태입니다. 부활지점으로 돌아가시려면,
constexpr char LINE_DEATH_1[] =
    "\xC7\xF6\xC0\xE7 \xBC\xD2\xBB\xFD\xC0\xBB \xB1\xE2\xB4\xD9\xB8\xAE\xB4\xC2 "
    "\xBB\xF3\xC5\xC2\xC0\xD4\xB4\xCF"
    "\xB4\xD9. \xBA\xCE\xC8\xB0\xC1\xF6\xC1\xA1\xC0\xB8\xB7\xCE "
    "\xB5\xB9\xBE\xC6\xB0\xA1\xBD\xC3\xB7\xC1\xB8\xE9,";
// 화면 오른쪽의 아이콘을 클릭하십시오
constexpr char LINE_DEATH_2[] =
    "\xC8\xAD\xB8\xE9 \xBF\xC0\xB8\xA5\xC2\xCA\xC0\xC7 \xBE\xC6\xC0\xCC\xC4\xDC\xC0\xBB "
    "\xC5\xAC\xB8\xAF\xC7\xCF"
    "\xBD\xCA\xBD\xC3\xBF\xC0";
// The fragments below are CP949 and each begins with a blank, so onValuesAndTaming can join them
// straight onto a name or onto one another.
constexpr char TEXT_SUBJECT[] = " \xC0\xCC(\xB0\xA1)";                           // " 이(가)"
constexpr char TEXT_TO[] = " \xBF\xA1\xB0\xD4";                                  // " 에게"
constexpr char TEXT_TO_SOMEONE[] = " \xB4\xA9\xB1\xBA\xB0\xA1\xBF\xA1\xB0\xD4";  // " 누군가에게"
constexpr char TEXT_TAMED[] =
    " \xB1\xE6\xB5\xE9\xBF\xA9\xC1\xB3\xBD\xC0\xB4\xCF\xB4\xD9.";  // " 길들여졌습니다."
constexpr char TEXT_FROM[] = " \xB7\xCE\xBA\xCE\xC5\xCD";          // " 로부터"
constexpr char TEXT_FROM_SOMEONE[] = " \xB4\xA9\xB1\xBA\xB0\xA1\xB7\xCE\xBA\xCE\xC5\xCD";  // " 누군가로부터"
// " 야생으로 돌아갔습니다."
constexpr char TEXT_WILD[] =
    " \xBE\xDF\xBB\xFD\xC0\xB8\xB7\xCE \xB5\xB9\xBE\xC6\xB0\xAC\xBD\xC0\xB4\xCF\xB4\xD9.";

// Indexes into the player's passive skills whose values give back part of a skill's outer and
// inner cost.
constexpr int PASSIVE_OUTER_REFUND = 17, PASSIVE_INNER_REFUND = 18;
// The values packet may name a player by this type; it is turned into TYPE_PLAYER before the
// lookup.
constexpr uint8_t TYPE_PLAYER_ALIAS = 8;
constexpr float COMBAT_PI = 3.14159265f;

CombatServices* installedCombatServices = nullptr;
CombatServices* programCombatServices = nullptr;

// Compares the actor itself, not its id. The null test comes first because a missing actor and a
// missing local player would otherwise compare equal.
bool combatIsLocal(const Actor* actor, PlayerData& data) {
    return actor && actor == localActor(data);
}

// The upper bound is applied before the lower one, so even a negative maximum ends at 0. With a
// maximum of 1000, 1200 becomes 1000 and -5 becomes 0.
int16_t combatClamp(int value, int maximum) {
    if (value > maximum) value = maximum;
    if (value < 0) value = 0;
    return static_cast<int16_t>(value);
}

// A passive the player lacks counts as 0, so it can be added without a test.
int16_t combatPassive(PlayerData& data, int index) {
    const PassiveSkill* passive = data.getPassiveSkill(index);
    return passive ? passive->value : 0;
}

}  // namespace

// --- The program's services ---

Actor* ScreenlessCombatServices::findActor(int32_t id, uint8_t type) {
    return ActorManager::instance().findActor(id, type);
}

PlayerData& ScreenlessCombatServices::playerData() {
    return PlayerData::instance();
}

SkillUseController& ScreenlessCombatServices::controller() {
    return SkillUseController::instance();
}

uint32_t ScreenlessCombatServices::now() {
    return Platform::timeGetTime();
}

// Does nothing while no chat log is linked.
void ScreenlessCombatServices::addChatLine(const char* text, uint32_t colour) {
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text, SkillUseController::CHAT_CHANNEL, colour);
}

void ScreenlessCombatServices::queueCommand(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) {
    DelayedCommandQueue::instance().queueDelayedEffect(delayMs, command, a1, a2, a3, a4);
}

// The owner is given by id and type, not by pointer, so a delayed effect holds no reference to an
// actor that may be gone by then.
void ScreenlessCombatServices::spawnEffect(int32_t templateId, const Actor& owner, uint32_t delayMs) {
    UserEffectSpawn spawn;
    spawn.templateId = templateId;
    spawn.ownerId = owner.getId();
    spawn.ownerType = owner.getType();
    spawn.delayMs = delayMs;
    spawn.scale = 1.0f;
    EffectLink::current().spawnUserXEffect(spawn);
}

void ScreenlessCombatServices::playSound(int32_t soundId, Actor& at) {
    ActorWorld::current().sounds().playAtActor(Actor::SOUND_SKILL, soundId, &at, false);
}

int ScreenlessCombatServices::maxOuter() {
    // Without the :: the name would mean this member, which takes no argument.
    return ::maxOuter(playerData());
}

int ScreenlessCombatServices::maxInner() {
    return ::maxInner(playerData());
}

int ScreenlessCombatServices::maxVigor() {
    return ::maxVigor(playerData());
}

void ScreenlessCombatServices::stopClickMovement() {
    worldEntryLink().setClickMoveMode(0);
}

void ScreenlessCombatServices::clearStateIcons() {
    MenuLink::current().clearStateIcons();
}

void ScreenlessCombatServices::refreshStateIcons() {
    MenuLink::current().refreshStateIcons();
}

void ScreenlessCombatServices::showRevivalIcon() {
    MenuLink::current().addStateIcon(3);
}

int32_t ScreenlessCombatServices::petActorId() {
    return SkillWindowLink::current().petActorId();
}

// Null removes the override and lets the program's services answer again. Only the pointer is
// stored, so the object must stay alive while it is installed.
void setCombatServices(CombatServices* services) {
    installedCombatServices = services;
}

void installProgramCombatServices(CombatServices* services) {
    programCombatServices = services;
}

// An installed object comes first, then the program's, then the screenless one, which is made on
// the first call. The choice is made anew at each call, so every packet handler fetches it once
// and uses that one throughout.
CombatServices& combatServices() {
    static ScreenlessCombatServices screenless;
    if (installedCombatServices) return *installedCombatServices;
    return programCombatServices ? *programCombatServices : screenless;
}

// --- Skill action (5/52) ---

void Member::onSkillAction(Packet& packet) {
    // The whole head is read before anything is looked up, so a short frame changes no actor.
    uint8_t head[CombatPackets::ACTION_HEAD_SIZE];
    if (!packet.read(head, sizeof head)) {
        logShortFrame(packet, "no skill action");
        return;
    }
    CombatServices& services = combatServices();
    PlayerData& data = services.playerData();
    // The type is one byte here, at the front of the head, while the death and state packets carry
    // it as 32 bits.
    Actor* caster = services.findActor(RecordBytes::i32(head, 4), head[0]);
    if (!caster) return;

    QueuedAction action;
    action.castFlagA = head[8];
    action.castFlagB = head[9];
    action.skillId = RecordBytes::i32(head, 12);
    action.hitIndex = head[16];
    // The same byte serves as hit index and as action code: low values are hits, others switch a
    // lasting skill on or off or send the summons.
    const uint8_t code = head[16];
    const bool local = combatIsLocal(caster, data);

    // A zero first flag means that no action follows: a cast under way is broken off and nothing
    // is queued.
    if (action.castFlagA == 0) {
        // An actor doing something else keeps its animation; only a running cast is taken back to
        // idle.
        if (caster->actionState() == Actor::STATE_CASTING) {
            caster->cancelCast();
            caster->resetAction();
            caster->playIdle();
        }
        if (local) {
            // Clearing the request lets the local player ask again; the gap set next keeps the
            // following use from coming at once. The accepted path below does the same.
            data.requestInFlight = 0;
            services.controller().setNextUseTime(services.now() + CombatPackets::NEXT_SKILL_GAP_MS);
        }
        return;
    }
    switch (code) {
        case CombatPackets::CODE_INNER_ART_ON:
        case CombatPackets::CODE_INNER_ART_OFF:
            // The switching codes set a lasting state on the caster and return early. They leave
            // the request flag, the costs and the action queue alone.
            caster->setInnerArt(code == CombatPackets::CODE_INNER_ART_ON, action.skillId);
            return;
        case CombatPackets::CODE_LIGHTNESS_ON:
        case CombatPackets::CODE_LIGHTNESS_OFF:
            caster->setLightnessSkill(code == CombatPackets::CODE_LIGHTNESS_ON, action.skillId);
            return;
        default:
            // The summons' code is the highest one handled. Anything above it is dropped before
            // the skill is looked up or a cost is taken.
            if (code > CombatPackets::CODE_SUMMONS_ATTACK) return;
            break;
    }
    const SkillData* skill = findSkill(action.skillId);
    // An unknown skill stops here, since its costs and kind are needed below.
    if (!skill) return;

    if (local) {
        data.requestInFlight = 0;
        services.controller().setNextUseTime(services.now() + CombatPackets::NEXT_SKILL_GAP_MS);
        // The cost is taken on code 0 only, so later hits of the same skill are not charged again.
        // With outer 500, a cost of 40 and a passive of 5, 465 is left.
        if (code == 0) {
            // Sums in int, stored back wrapped in the record's 16-bit fields.
            const int outer =
                caster->info().outer() - skill->costOuter() + combatPassive(data, PASSIVE_OUTER_REFUND);
            const int inner =
                caster->info().inner() - skill->costInner() + combatPassive(data, PASSIVE_INNER_REFUND);
            caster->info().setOuter(static_cast<int16_t>(outer));
            caster->info().setInner(static_cast<int16_t>(inner));
            // The local player's values live twice, on the actor and in PlayerData; the second is
            // copied from the first so both agree.
            data.info.setOuter(caster->info().outer());
            data.info.setInner(caster->info().inner());
        }
    }

    // A count of 0 or above the maximum leaves the target list empty. The action is still queued
    // on the caster, except for a summons attack, which needs a target.
    const uint8_t count = head[19];
    if (count >= 1 && count <= CombatPackets::MAX_ACTION_TARGETS) {
        // Only the whole entries the frame holds: a list the frame cuts short loses its tail, never
        // reads past it.
        const uint32_t present = packet.remaining() / CombatPackets::ACTION_TARGET_SIZE;
        // The division rounds down, so a partly present entry is not counted. If the head claims 5
        // targets and 3 and a half remain, 3 are read.
        const uint32_t n = present < count ? present : count;
        if (n < count) {
            const std::string line = "skill action " + std::to_string(action.skillId) + " claims " +
                                     std::to_string(count) + " targets, the frame holds " + std::to_string(n);
            Tovask::logWrite("net", Tovask::LOG_WARNING, line.c_str(), -1);
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t entry[CombatPackets::ACTION_TARGET_SIZE];
            if (!packet.read(entry, sizeof entry)) break;
            // Bytes of the entry that are not picked up here are dropped.
            ActionTarget t;
            t.type = entry[0];
            t.id = RecordBytes::i32(entry, 4);
            t.hitKind = entry[8];
            t.outerChange = RecordBytes::i32(entry, 12);
            t.innerChange = RecordBytes::i32(entry, 16);
            action.targets.push_back(t);
        }
    }
    // Done after the list is read, because the offer depends on the targets: it opens only if the
    // local player is among them and dead.
    if (skill->kind() == SkillUseController::KIND_REVIVAL) {
        for (const ActionTarget& t : action.targets) {
            Actor* target = services.findActor(t.id, t.type);
            // combatIsLocal is false for a missing target, which keeps isDead from being called on
            // null.
            if (combatIsLocal(target, data) && target->isDead()) services.openRevivalOffer(caster->getId());
        }
    }

    // The attack is handed to the summons: each gets its own copy of the action and walks up to
    // the first target. The caster queues nothing, and the return also skips the item consumption
    // at the end.
    if (code == CombatPackets::CODE_SUMMONS_ATTACK) {
        // The byte held the action code, not a hit, so the summons' copies start at hit 0.
        action.hitIndex = 0;
        if (action.targets.empty()) return;
        const ActionTarget& first = action.targets.front();
        Actor* firstActor = services.findActor(first.id, first.type);
        // Without the target's actor there is no position to walk to, so nobody is sent.
        if (!firstActor) return;
        const int summons = caster->summonCount();
        for (int i = 0; i < summons; ++i) {
            // Summons are found under the caster's id and told apart by type, counting up from
            // TYPE_COMPANION_1.
            Actor* summon =
                services.findActor(caster->getId(), static_cast<uint8_t>(Actor::TYPE_COMPANION_1 + i));
            if (!summon) continue;
            // A third of a circle per summon: 0, 120 and 240 degrees for the first three, so they
            // stand around the target rather than on one spot. The first stands straight along z,
            // since its sine is 0.
            const float a = static_cast<float>(i) * COMBAT_PI * 2.0f / 3.0f;
            const Vantrel::Vec3& at = firstActor->getPosition();
            summon->setMoveTarget(Vantrel::Vec3(at.x + CombatPackets::SUMMON_DISTANCE * std::sin(a), at.y,
                                                at.z + CombatPackets::SUMMON_DISTANCE * std::cos(a)));
            summon->resetAction();
            // Starts after the move target is set and the old action reset, so the walk shown
            // belongs to the new goal.
            summon->startMoveAnimation();
            QueuedAction copy = action;
            // The first target's outer change is shared out by whole division: -90 among 3 summons
            // is -30 each. The divisor cannot be 0 here, as the loop would not have run. Further
            // targets keep their full values.
            copy.targets.front().outerChange = first.outerChange / summons;
            summon->actionQueue().push_back(std::move(copy));
        }
        caster->setSummonPhase(3);
        return;
    }
    // The action is moved from, so nothing below may read it; the item call uses the skill record
    // and the head instead.
    caster->actionQueue().push_back(std::move(action));
    // The bag is the local player's: another caster's consumed items are not ours to take.
    if (local) services.consumeSkillItems(*skill, head[17], head[18]);
}

// --- Death (5/10) ---

void Member::onDeath(Packet& packet) {
    // The body is the type, the id and the kind of death, 32 bits each. The kind decides which
    // notices, countdown and effect follow.
    uint8_t body[12];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no death");
        return;
    }
    CombatServices& services = combatServices();
    PlayerData& data = services.playerData();
    const int32_t type = RecordBytes::i32(body, 0), id = RecordBytes::i32(body, 4);
    const int32_t kind = RecordBytes::i32(body, 8);
    Actor* actor = services.findActor(id, static_cast<uint8_t>(type));
    if (!actor) return;
    SkillUseController& controller = services.controller();
    // A dead actor must not stay the controller's target; id and type are both compared because
    // ids are only looked up together with a type.
    if (controller.targetId() == actor->getId() && controller.targetType() == actor->getType())
        controller.setTarget(0, 0);

    CharInfo& info = actor->info();
    info.setOuter(0);
    // Only the remaining time is zeroed. Each entry keeps its id and value, so it stays
    // recognisable but has run out.
    for (size_t e = 0; e < CharInfo::STATE_COUNT; ++e)
        info.setState(e, info.stateId(e), 0, info.stateValue(e));
    actor->resetAction();
    actor->playDeath(2.0f);

    // The actor's record was changed above; the player data holds its own copy and needs the same
    // changes.
    if (combatIsLocal(actor, data)) {
        data.info.setOuter(0);
        services.stopClickMovement();
        for (size_t e = 0; e < CharInfo::STATE_COUNT; ++e)
            data.info.setState(e, data.info.stateId(e), 0, data.info.stateValue(e));
        // Follows the stop of the click movement, so neither a click nor automatic walking goes on
        // moving the body.
        controller.clearAutomaticWalkingAndChain();
        // Only this kind offers the return to the revival point: old state icons go first, since
        // clearing them later would take the revival icon with them.
        if (kind == 0) {
            services.clearStateIcons();
            services.showRevivalIcon();
            services.reportLostQuests();
            services.addChatLine(LINE_DEATH_1, CombatPackets::NOTICE_COLOUR);
            services.addChatLine(LINE_DEATH_2, CombatPackets::NOTICE_COLOUR);
        }
    }
    // Queued for every player, not just the local one. The arguments are seconds, kind, id and
    // type, the order CmdHandler::countdown reads them in.
    if (actor->getType() == Actor::TYPE_PLAYER) {
        // The stand-up kind passes 0 seconds, because it has no countdown to run: the delay alone
        // decides when the body rises.
        if (kind == CombatPackets::DEATH_KIND_STAND_UP)
            services.queueCommand(CombatPackets::STAND_UP_DELAY_MS, CombatPackets::COMMAND_DEATH_COUNTDOWN, 0,
                                  CombatPackets::DEATH_KIND_STAND_UP, id, type);
        else
            services.queueCommand(CombatPackets::COUNTDOWN_DELAY_MS, CombatPackets::COMMAND_DEATH_COUNTDOWN,
                                  CombatPackets::COUNTDOWN_SECONDS, kind, id, type);
    }
    // The type is tested as well as the id, since a player could carry the same number as the pet.
    if (actor->getType() == Actor::TYPE_MONSTER && services.petActorId() == actor->getId())
        services.clearPet();
    // Applies to every type of actor. Kinds other than 1 and 2 add no effect, and only kind 1 has
    // a sound.
    if (kind == 1) {
        services.spawnEffect(CombatPackets::DEATH_EFFECT_1, *actor, 0);
        services.playSound(CombatPackets::DEATH_SOUND_1, *actor);
    } else if (kind == 2) {
        services.spawnEffect(CombatPackets::DEATH_EFFECT_2, *actor, CombatPackets::DEATH_EFFECT_2_DELAY_MS);
    }
}

// --- State entry (5/31) ---

void Member::onBuffUpdate(Packet& packet) {
    // The body is the type, the id and the entry's index in 12 bytes, then the new entry itself.
    uint8_t body[32];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no state entry");
        return;
    }
    CombatServices& services = combatServices();
    PlayerData& data = services.playerData();
    Actor* actor =
        services.findActor(RecordBytes::i32(body, 4), static_cast<uint8_t>(RecordBytes::i32(body, 0)));
    const int32_t index = RecordBytes::i32(body, 8);
    // Actors have ten entries; an index from outside them would write past the record's block.
    if (!actor || index < 0 || index >= static_cast<int32_t>(CharInfo::STATE_COUNT)) return;
    const size_t e = static_cast<size_t>(index);
    const bool local = combatIsLocal(actor, data);
    const uint8_t* entry = body + 12;
    const int16_t remaining = RecordBytes::i16(entry, CharInfo::STATE_TIME);
    // The entry's offset inside the record, the same for the actor's record and the player data,
    // so one writer serves both.
    const size_t at = CharInfo::STATES + CharInfo::STATE_SIZE * e;
    // With no time left only the time, the value and byte 6 are written, and the rest of the old
    // entry stays. Otherwise the whole entry is replaced.
    auto write = [&](CharInfo& info) {
        uint8_t* p = info.data() + at;
        if (remaining == 0) {
            RecordBytes::putI16(p, CharInfo::STATE_TIME, 0);
            RecordBytes::putI16(p, CharInfo::STATE_VALUE, RecordBytes::i16(entry, CharInfo::STATE_VALUE));
            p[6] = entry[6];
        } else {
            std::memcpy(p, entry, CharInfo::STATE_SIZE);
        }
    };
    // Must be read before the write below, which overwrites the old time. An entry that had run
    // out counts as begun anew.
    const bool begun = actor->info().stateTime(e) <= 0;
    write(actor->info());
    // The second copy is brought up to date before the icons are refreshed at the end.
    if (local) write(data.info);
    actor->applyState(index);
    // Ticks at once when the entry ends or begins, not when it is merely renewed: 0 to 30 and 20
    // to 0 tick, 20 to 30 does not.
    if (remaining == 0 || begun) actor->tickStates();
    if (local) services.refreshStateIcons();
}

// --- Item effect (5/13) and effect message (5/51) ---

void Member::onEffect(Packet& packet) {
    uint8_t body[12];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no item effect");
        return;
    }
    CombatServices& services = combatServices();
    // The actor comes from the first 8 bytes and the item from the last 4; if either is unknown no
    // effect is shown.
    Actor* actor =
        services.findActor(RecordBytes::i32(body, 4), static_cast<uint8_t>(RecordBytes::i32(body, 0)));
    const ItemData* item = findItem(RecordBytes::i32(body, 8));
    if (!actor || !item) return;
    // One effect at most: an item that restores both shows the outer one, and an item that
    // restores neither shows none.
    if (item->restoreOuter() != 0)
        services.spawnEffect(CombatPackets::RESTORE_OUTER_EFFECT, *actor, 0);
    else if (item->restoreInner() != 0)
        services.spawnEffect(CombatPackets::RESTORE_INNER_EFFECT, *actor, 0);
}

void Member::onEffectMessage(Packet& packet) {
    uint8_t body[24];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no effect message");
        return;
    }
    CombatServices& services = combatServices();
    const Actor* own = localActor(services.playerData());
    // Messages about other actors are dropped here; the notice number is a 16-bit value at offset
    // 14.
    if (own && own->getId() == RecordBytes::i32(body, 4)) services.showBuffNotice(RecordBytes::i16(body, 14));
}

// --- Values and taming (5/53) ---

void Member::onValuesAndTaming(Packet& packet) {
    // Sets an actor's stage, rank, outer and inner values, and for a monster also reports taming
    // or its end. The two parts share the packet: the taming is told by the change of stage.
    uint8_t body[24];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no values");
        return;
    }
    CombatServices& services = combatServices();
    PlayerData& data = services.playerData();
    uint8_t type = body[0];
    // Mapped before the lookup, which would find no player under the alias.
    if (type == TYPE_PLAYER_ALIAS) type = Actor::TYPE_PLAYER;
    Actor* actor = services.findActor(RecordBytes::i32(body, 4), type);
    if (!actor) return;
    CharInfo& info = actor->info();
    // Kept before the new stage is written, because the taming below is judged by the step from
    // the old stage to the new one.
    const uint8_t before = info.stage();
    const uint8_t after = body[10];
    const int32_t player = RecordBytes::i32(body, 12);
    info.data()[CharInfo::STAGE] = after;
    info.setRank(body[11]);
    info.setOuter(RecordBytes::i16(body, 16));
    info.setInner(RecordBytes::i16(body, 18));

    // Only the local player has known maxima, so only those values are cut to 0 and the maximum;
    // other actors keep what the server sent. Vigor exists in the player data alone.
    if (combatIsLocal(actor, data)) {
        data.info.data()[CharInfo::STAGE] = after;
        data.info.setRank(body[11]);
        info.setOuter(combatClamp(info.outer(), services.maxOuter()));
        info.setInner(combatClamp(info.inner(), services.maxInner()));
        data.stats.vigor = combatClamp(RecordBytes::i16(body, 20), services.maxVigor());
        // Copied after the clamping, so the player data does not receive the uncut numbers.
        data.info.setOuter(info.outer());
        data.info.setInner(info.inner());
    }
    // A monster update without a player id changes values only and prints no line.
    if (actor->getType() != Actor::TYPE_MONSTER || player == 0) return;

    // The player may be out of sight. The line then says someone instead of a name, and the pet is
    // left alone, as byLocal is false.
    const Actor* who = services.findActor(player, Actor::TYPE_PLAYER);
    const bool byLocal = who && combatIsLocal(who, data);
    std::string line(actor->info().name());
    line += TEXT_SUBJECT;
    // Stage 0 to 1 is a taming. A step such as 1 to 2, or no change, matches neither branch and
    // the line begun above is thrown away.
    if (before == 0 && after == 1) {
        // For a tamed monster the party id field holds its owner's id; going wild sets it back to
        // 0.
        RecordBytes::putI32(info.data(), CharInfo::PARTY_ID, player);
        line += who ? std::string(who->info().name()) + TEXT_TO : std::string(TEXT_TO_SOMEONE);
        line += TEXT_TAMED;
        services.addChatLine(line.c_str(), CombatPackets::NOTICE_COLOUR);
        // Set only when the local player did the taming, so another player's catch does not become
        // ours.
        if (byLocal) services.setPet(actor->getId());
    } else if ((before == 1 || before == 2) && after == 0) {
        RecordBytes::putI32(info.data(), CharInfo::PARTY_ID, 0);
        line += who ? std::string(who->info().name()) + TEXT_FROM : std::string(TEXT_FROM_SOMEONE);
        line += TEXT_WILD;
        services.addChatLine(line.c_str(), CombatPackets::NOTICE_COLOUR);
        if (before == 2 && byLocal) services.clearPet();
    }
}
