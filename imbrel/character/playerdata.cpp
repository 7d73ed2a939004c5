/*
 * Keeps the local player's state and runs cooldowns and automatic attacks on it. For a cooldown,
 * the learned skills must be filled before loadCooldownDurations, startCooldown then stamps the
 * clock, and updateCooldowns recounts what isSkillReady reads. For attacks, autoAttackStep holds
 * back while requestInFlight is 1, and checkAutoAttackTimeout clears that flag when the controller
 * has been quiet too long. Skill use, held items and open windows are asked for through link
 * objects, so the decisions here depend on whichever links are current.
 */
#include "imbrel/character/playerdata.h"

#include <cstring>

#include "imbrel/character/actor.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/attackwindows.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/world/maptables.h"
#include "platform/pclock.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"

PlayerData& PlayerData::instance() {
    static PlayerData data;
    return data;
}

PlayerData::PlayerData() : createdAt(Platform::timeGetTime()) {
    reset();
    stopFollow();
}

void PlayerData::reset() {
    info = CharInfo();
    stats = Stats{};
    std::memset(&store, 0, sizeof store);
    std::memset(&bag, 0, sizeof bag);
    std::memset(skills, 0, sizeof skills);
    std::memset(passives, 0, sizeof passives);
    // Has to follow the memset, which would otherwise leave every entry with index 0.
    for (int i = 0; i < PASSIVE_COUNT; ++i) passives[i].index = static_cast<int16_t>(i);
    std::memset(cooldownDuration, 0, sizeof cooldownDuration);
    std::memset(cooldownStart, 0, sizeof cooldownStart);
    std::memset(cooldownRemaining, 0, sizeof cooldownRemaining);
}

void PlayerData::setFollowTarget(uint32_t id, uint8_t type) {
    following = 1;
    followTargetId = id;
    followTargetType = type;
}

void PlayerData::stopFollow() {
    Tovask::debugTrace("disfollow\n");
    following = 0;
    followTargetId = 0;
    followTargetType = NO_TARGET_TYPE;
}

// There is no break after a match, so duplicate entries with the same id all change. The actor's
// record is written at the position found in this copy, without a search of its own, so both
// records must keep their states in the same order.
void PlayerData::setStateValues(int16_t id, int16_t value, int16_t time) {
    for (size_t e = 0; e < CharInfo::STATE_COUNT; ++e) {
        if (info.stateId(e) != id) continue;
        info.setState(e, id, time, value);
        if (actor) actor->info().setState(e, id, time, value);
    }
}

int PlayerData::findState(int16_t id) const {
    for (size_t e = 0; e < CharInfo::STATE_COUNT; ++e) {
        if (info.stateId(e) == id) return static_cast<int>(e);
    }
    return -1;
}

void PlayerData::loadCooldownDurations() {
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i) {
        // A skill the table does not know keeps the duration it already had.
        const SkillData* skill = findSkill(skills[i].skillId);
        // A negative recharge wraps to a huge duration, as the unsigned arithmetic of the cooldowns has it.
        if (skill) cooldownDuration[i] = static_cast<uint32_t>(skill->cooldownMs());
    }
}

// Recounts from the stored start instead of subtracting elapsed time, so irregular calls add no
// drift. With start 1000 and duration 5000, now 4000 leaves 2000; now 7000 gives -1000, which
// wraps far above 5000 and becomes 0. Once at 0 the entry is skipped until startCooldown fills it
// again.
void PlayerData::refreshCooldown(int index, uint32_t now) {
    if (skills[index].skillId == 0 || cooldownRemaining[index] == 0) return;
    // Unsigned throughout: a start before the clock's wrap still gives the right remainder, and a time
    // already up wraps the difference past the duration.
    uint32_t remaining = cooldownStart[index] + cooldownDuration[index] - now;
    cooldownRemaining[index] = remaining > cooldownDuration[index] ? 0 : remaining;
}

void PlayerData::updateCooldowns() {
    uint32_t now = Platform::timeGetTime();
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i) refreshCooldown(i, now);
}

void PlayerData::updateCooldown(int index) {
    if (index < 0 || index >= LEARNED_SKILL_COUNT) {
        tableLog("cooldown index %d outside the learned skills\n", index);
        return;
    }
    refreshCooldown(index, Platform::timeGetTime());
}

void PlayerData::startCooldown(int32_t skillId) {
    int i = findSkillIndex(skillId);
    if (i < 0) return;
    cooldownStart[i] = Platform::timeGetTime();
    // Uses the duration loaded earlier; if that is still 0, the skill stays ready.
    cooldownRemaining[i] = cooldownDuration[i];
}

int PlayerData::findSkillIndex(int32_t skillId) const {
    // An empty entry holds id 0 and is no learned skill.
    if (skillId == 0) return -1;
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i) {
        if (skills[i].skillId == skillId) return i;
    }
    return -1;
}

// Reads the stored remainder and not the clock, so the answer is only as fresh as the last
// cooldown update. A skill that is not learned is never ready.
bool PlayerData::isSkillReady(int32_t skillId) const {
    int i = findSkillIndex(skillId);
    return i >= 0 && cooldownRemaining[i] == 0;
}

PassiveSkill* PlayerData::getPassiveSkill(int index) {
    if (index < 0 || index >= PASSIVE_COUNT) {
        tableLog("passive skill %d outside the table\n", index);
        return nullptr;
    }
    return &passives[index];
}

void PlayerData::raisePassiveSkill(int index, int16_t value) {
    PassiveSkill* entry = getPassiveSkill(index);
    if (entry && value > entry->value) entry->value = value;
}

bool PlayerData::canAttackNow() const {
    return SkillUseLink::current().nextUseReached(Platform::timeGetTime()) && actor &&
           actor->actionQueueEmpty();
}

// The held item, the attention window and three dialog kinds are checked before the actor, which
// may still be null.
bool PlayerData::canStartAutoAttack() const {
    if (ItemHoldLink::current().isHoldingItem()) return false;
    const AttackWindowQuery& windows = AttackWindowQuery::current();
    if (windows.attentionWindowOpen()) return false;
    int kind = windows.dialogKind();
    if (kind == 706 || kind == 800 || kind == 820) return false;
    return actor && actor->canAct() && actor->actionQueueEmpty();
}

void PlayerData::checkAutoAttackTimeout() {
    SkillUseLink& controller = SkillUseLink::current();
    const uint32_t now = Platform::timeGetTime();
    controller.stampTimeoutCheck(now);
    // Unsigned subtraction survives the clock's wrap: a last attack at 4294967000 and now at 5000
    // differ by 5296, so the wait ends. Exactly 5000 does not end it.
    if (now - controller.lastAttackTime() > ATTACK_REPLY_TIMEOUT_MS) requestInFlight = 0;
}

void PlayerData::autoAttackStep() {
    SkillUseLink& controller = SkillUseLink::current();
    if (controller.targetId() == 0 && !controller.automatic()) return;
    // A refused target (a friendly NPC under a general attack) is refused once per click, not per frame.
    if (!controller.automatic() && controller.refused()) return;
    if (ItemHoldLink::current().requestPending() || requestInFlight == 1 || !canAttackNow()) return;
    Actor* target = controller.findTarget();
    // A chosen target that is no enemy (an NPC to talk to, a friendly player to open the menu on) is
    // not fought until a click says so: trying it here wrote the refusal "적이 아니면 이무공을 쓸수
    // 없습니다" after the next click on the ground or on the player, which asked for no attack.
    if (target && !controller.automatic() && !isValidTarget(target)) return;
    // Cleared only after every early return, so a step that is held back leaves the pending action
    // alone.
    pendingAction = 0;
    // The validity test above is skipped in automatic mode, but the life check applies in both
    // modes: a missing or dead target that gets this far is dropped by setting id 0.
    if (target && target->lifeFlag() != 0) {
        Tovask::logWrite("player", Tovask::LOG_DEBUG, "autoattack\n", -1);
        controller.tryUse();
    } else {
        controller.setTarget(0);
    }
}

bool PlayerData::isValidTarget(const Actor* target) const {
    // The target is converted to its PlayerActorLink base so that it can be compared with the own
    // actor's pointer.
    if (!target || static_cast<const PlayerActorLink*>(target) == actor) return false;
    switch (target->getType()) {
        case Actor::TYPE_MONSTER:
            return true;
        case Actor::TYPE_PLAYER: {
            const SocialTargetLink& social = SocialTargetLink::current();
            if (social.mode() == SocialTargetLink::MODE_LISTED_PLAYERS && social.listsPlayer(target->getId()))
                return true;
            // Zero on either side rules out a fight by alignment: 1 against 2 passes in an
            // open-fight region, 0 against 2 does not.
            const uint8_t theirs = target->info().alignment(), ours = info.alignment();
            return theirs != 0 && ours != 0 && theirs != ours && isRivalRegion();
        }
        default:
            return false;
    }
}

bool isRivalRegion() {
    // The bound is tested first so that a region number past the table is never used as an index.
    return currentRegion < MAP_REGIONS && regionTable[currentRegion].kind() == RegionInfo::KIND_OPEN_FIGHT;
}

// Reads fixed offsets up to byte 23 without a length check, so the caller must supply at least 24
// bytes. Bytes 13 to 15 are skipped.
void PlayerData::setStatsFromRecord(const uint8_t* record) {
    stats.str = RecordBytes::i16(record, 0);
    stats.dex = RecordBytes::i16(record, 2);
    stats.vital = RecordBytes::i16(record, 4);
    stats.inte = RecordBytes::i16(record, 6);
    stats.agil = RecordBytes::i16(record, 8);
    stats.vigor = RecordBytes::i16(record, 10);
    stats.statByte = record[12];
    stats.statValue = RecordBytes::i32(record, 16);
    stats.statPoints = RecordBytes::i16(record, 20);
    stats.skillValue = RecordBytes::i16(record, 22);
}
