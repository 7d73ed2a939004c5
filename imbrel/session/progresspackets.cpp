// The player's growth as the server decides it: experience, level-ups of any actor, learned-skill
// entries, and the results of a job or faction request, of spent stat points and of learning a skill.
#include <cstdint>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/usertable.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "platform/pcodepage.h"
#include "tovask/tlog.h"

using Vantrel::Packet;

namespace {

constexpr int PROGRESS_CHAT_CHANNEL = 9;
constexpr uint32_t GAIN_COLOUR = 0xFF00FF00u, NO_GAIN_COLOUR = 0xFFFF0000u;
constexpr int32_t LEVEL_UP_EFFECT = 310000002, LEVEL_UP_SOUND = 800000002, STAT_POINTS_SOUND = 800000002;
constexpr uint32_t LEVEL_UP_EFFECT_DELAY_MS = 200;
constexpr int JOB_LEVEL = 12, SECOND_JOB_LEVEL = 24;
constexpr int JOB_DIALOG = 100, SECOND_JOB_DIALOG = 101, JOB_STATE_ICON = 1;
constexpr uint8_t NPC_REQUEST_JOB = 0, NPC_REQUEST_FACTION = 1;

// N is deduced from the caller's array, so the size asked for matches the buffer. On false the
// short frame is already logged and the caller must return without using body.
template <size_t N>
bool readProgressFrame(Packet& packet, uint8_t (&body)[N], const char* what) {
    if (packet.read(body, N)) return true;
    logShortFrame(packet, what);
    return false;
}

// The local player's actor when (id, type) names it.
Actor* localProgressActor(SocialServices& s, int32_t id, int32_t type) {
    // The id and the type must both match. With no own actor yet the answer is null, the same as
    // for another actor's packet.
    Actor* own = s.ownActor();
    return own && own->getId() == id && own->getType() == type ? own : nullptr;
}

int32_t addProgressExperience(int32_t experience, int32_t gain) {
    // In 64 bits: a large gain on a large stock would overflow the 32-bit sum.
    const int64_t sum = static_cast<int64_t>(experience) + gain;
    // A negative gain can take the stock no lower than 0. At the top, 2147483000 + 1000 gives
    // 2147484000 in 64 bits, which is stored as 2147483647.
    if (sum < 0) return 0;
    if (sum > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(sum);
}

}  // namespace

// Applies a gain to the local player only. The frame holds the actor type at 0, its id at 4 and
// the gain at 8; a packet naming another actor changes nothing and prints nothing.
void Member::onExperience(Packet& packet) {
    uint8_t body[12];
    if (!readProgressFrame(packet, body, "no experience")) return;
    SocialServices& s = socialServices();
    if (!localProgressActor(s, RecordBytes::i32(body, 4), RecordBytes::i32(body, 0))) return;
    PlayerData& data = s.playerData();
    const int32_t gain = RecordBytes::i32(body, 8);
    const int level = data.info.level();
    data.stats.statValue = addProgressExperience(data.stats.statValue, gain);
    // A filled stage starts again from 0; the rest of the gain is lost, and a full stage counter stays.
    if (data.stats.statValue >= experienceForLevel(level)) {
        // With a limit of 1000, a stock of 950 and a gain of 200 the sum is 1150, so the stock
        // becomes 0 and the extra 150 is dropped. One packet therefore moves the stage by one at
        // most, however large its gain.
        data.stats.statValue = 0;
        if (data.stats.statByte < stepLimitForLevel(level)) ++data.stats.statByte;
    }
    if (gain != 0) {
        // The Korean parts are converted to CP949 before joining; the digits are ASCII and have
        // the same bytes in both encodings.
        const std::string line = Platform::utf8ToCp949("경험치 ") + std::to_string(gain) +
                                 Platform::utf8ToCp949(" 를(을) 획득하였습니다.");
        s.addChatLine(line.c_str(), PROGRESS_CHAT_CHANNEL, GAIN_COLOUR);
    } else {
        s.addChatLine(Platform::utf8ToCp949("몹의 레벨이 낮아 획득물이 없습니다.").c_str(),
                      PROGRESS_CHAT_CHANNEL, NO_GAIN_COLOUR);
    }
}

// Handles any actor's level-up in two parts: the figure's values, effect and sound for whoever is
// named, then the player's own record, dialogs and status for the local player alone.
void Member::onLevelUp(Packet& packet) {
    uint8_t body[20];
    if (!readProgressFrame(packet, body, "no level-up")) return;
    SocialServices& s = socialServices();
    const int32_t type = RecordBytes::i32(body, 0), id = RecordBytes::i32(body, 4);
    Actor* local = localProgressActor(s, id, type);
    // The local actor is tried first because the later steps depend on which it was. The general
    // lookup takes the type as one byte, while the local test compares all 32 bits.
    Actor* actor = local ? local : s.findActor(id, static_cast<uint8_t>(type));
    if (!actor) return;
    const uint8_t level = body[8];
    const int16_t outer = RecordBytes::i16(body, 14), inner = RecordBytes::i16(body, 16);
    actor->info().setOuter(outer);
    actor->info().setInner(inner);
    actor->info().setLevel(level);
    s.spawnEffect(*actor, LEVEL_UP_EFFECT, LEVEL_UP_EFFECT_DELAY_MS);
    s.playSoundAt(*actor, LEVEL_UP_SOUND);
    if (!local) return;

    // The player's record is separate from the actor's info set above, so the same three values
    // are written to both; setting only one would leave the figure and the record disagreeing.
    PlayerData& data = s.playerData();
    data.info.setOuter(outer);
    data.info.setInner(inner);
    data.info.setLevel(level);
    data.stats.statPoints = RecordBytes::i16(body, 10);
    data.stats.skillValue = RecordBytes::i16(body, 12);
    // A new level starts with no experience and no filled stages, whatever onExperience had
    // gathered.
    data.stats.statValue = 0;
    data.stats.statByte = 0;
    if (const HelpData* topic = levelHelpTopic(data.info.characterClass(), level)) s.openHelpTopic(*topic);
    // The test is for the exact level the packet carries, so a jump from 11 to 13 opens no job
    // dialog.
    if (level == JOB_LEVEL) {
        s.showDialog(JOB_DIALOG);
        s.addStateIcon(JOB_STATE_ICON);
    } else if (level == SECOND_JOB_LEVEL) {
        s.showDialog(SECOND_JOB_DIALOG);
    }
    // The blink started here is stopped by onStatPointsResult once spent points are confirmed.
    s.setStatusBlink(true);
    s.refreshStatus();
}

// Replaces one entry of the local player's skill table with the packet's id and value; the rest of
// the table is untouched.
void Member::onLearnedSkill(Packet& packet) {
    uint8_t body[20];
    if (!readProgressFrame(packet, body, "no learned skill")) return;
    SocialServices& s = socialServices();
    if (!localProgressActor(s, RecordBytes::i32(body, 4), RecordBytes::i32(body, 0))) return;
    const uint8_t index = body[8];
    // The index comes straight from the packet, so it is checked before it reaches the array; an
    // entry past the end is ignored.
    if (index >= LEARNED_SKILL_COUNT) return;
    LearnedSkill& entry = s.playerData().skills[index];
    entry.skillId = RecordBytes::i32(body, 12);
    entry.value = RecordBytes::i16(body, 16);
}

void Member::onNpcRequestResult(Packet& packet) {
    // Cleared before the frame is read, so a short or refused reply also ends the pending state.
    MessageNotifier::instance().setPending(false);
    uint8_t body[20];
    if (!readProgressFrame(packet, body, "no NPC request result")) return;
    // Only a status of 1 applies the result; with another value the player's class and faction
    // stay as they are.
    if (body[8] != 1) return;
    SocialServices& s = socialServices();
    PlayerData& data = s.playerData();
    const int32_t value = RecordBytes::i32(body, 12);
    // Byte 10 selects what the 32-bit value at 12 means: a faction keeps its low byte, a job its
    // low 16 bits.
    if (body[10] == NPC_REQUEST_FACTION) {
        const uint8_t faction = static_cast<uint8_t>(value);
        data.info.setAlignment(faction);
        if (Actor* own = s.ownActor()) own->info().setAlignment(faction);
        s.refreshStatus();
    } else if (body[10] == NPC_REQUEST_JOB) {
        data.info.setCharacterClass(static_cast<int16_t>(value));
        // The class is stored before the rebuild. If the rebuild fails, the new class stays and
        // the two windows below are still rebuilt.
        if (!s.rebuildOwnActor()) {
            Tovask::logWrite("net", Tovask::LOG_WARNING,
                             ("no model for job " + std::to_string(static_cast<int16_t>(value)) +
                              ": the player keeps the old figure")
                                 .c_str(),
                             -1);
        }
        s.rebuildTrialBagGrid();
        s.rebuildSkillWindow();
    }
}

// The reply carries totals, not increments: each stat is overwritten, and the points left come
// last, at byte 20. Applying the same reply twice gives the same stats.
void Member::onStatPointsResult(Packet& packet) {
    uint8_t body[24];
    if (!readProgressFrame(packet, body, "no stat points result")) return;
    if (body[8] != 1) return;
    SocialServices& s = socialServices();
    PlayerData::Stats& stats = s.playerData().stats;
    stats.str = RecordBytes::i16(body, 10);
    stats.dex = RecordBytes::i16(body, 12);
    stats.vital = RecordBytes::i16(body, 14);
    stats.inte = RecordBytes::i16(body, 16);
    stats.agil = RecordBytes::i16(body, 18);
    stats.statPoints = RecordBytes::i16(body, 20);
    // The stats above are stored even without an own actor; only the sound needs one to be placed
    // at.
    if (Actor* own = s.ownActor()) s.playSoundAt(*own, STAT_POINTS_SOUND);
    s.refreshStatus();
    s.setStatusBlink(false);
}

void Member::onSkillLearnResult(Packet& packet) {
    MessageNotifier::instance().setPending(false);
    // The buffer has the size that SocialState's reply handler works with, because the whole frame
    // is passed on and not just the fields behind the status byte.
    uint8_t body[SocialState::SKILL_LEARN_SIZE];
    if (!readProgressFrame(packet, body, "no skill learned")) return;
    if (body[8] == 1) SocialState::instance().onSkillLearnReply(body);
}
