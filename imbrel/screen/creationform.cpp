/*
 * Keeps a new character's choices within their limits and packs them into the creation request,
 * beside fixed tables for the job buttons, the preview's turn and the job names. Raising and
 * lowering move single points between the pool and a stat, so from a reset the stats and unspent
 * points together stay at 55.
 */
#include "imbrel/screen/creationform.h"

#include <array>
#include <cstring>

#include "imbrel/data/recordbytes.h"
#include "platform/pcodepage.h"
#include "vantrel/scene/vmath.h"

void CreationForm::resetAppearance() {
    face = 1;
    hair = 1;
    hairColour = 0;
}

void CreationForm::resetStats() {
    for (int16_t& s : stats) s = START_STAT;
    resetAppearance();
    points = START_POINTS;
}

int CreationForm::statOfRow(int row) {
    static constexpr int ROW_STATS[STAT_COUNT] = {0, 1, 2, 4, 3};
    return row >= 0 && row < STAT_COUNT ? ROW_STATS[row] : -1;
}

bool CreationForm::raise(int row) {
    const int stat = statOfRow(row);
    if (stat < 0 || points < 1) return false;
    --points;
    ++stats[stat];
    return true;
}

bool CreationForm::lower(int row) {
    const int stat = statOfRow(row);
    if (stat < 0 || points >= START_POINTS || stats[stat] <= START_STAT) return false;
    ++points;
    --stats[stat];
    return true;
}

void CreationForm::faceUp() {
    if (face < FACE_MAX) ++face;
}

void CreationForm::faceDown() {
    if (face > FACE_MIN) --face;
}

void CreationForm::writeRecord(uint8_t (&out)[RECORD_SIZE]) const {
    std::memset(out, 0, sizeof out);
    // A longer name is cut at 16 bytes, so the field's last byte stays zero from the memset.
    const size_t n = name.size() < NAME_FIELD - 1 ? name.size() : NAME_FIELD - 1;
    std::memcpy(out, name.data(), n);
    const int16_t values[] = {face,     hair,     hairColour, job,      stats[0],
                              stats[1], stats[2], stats[3],   stats[4], points};
    // The values start at byte 18, and ten of two bytes each end exactly at 38, the record's size;
    // another value would write past it.
    size_t at = NAME_FIELD + 1;
    for (int16_t v : values) {
        RecordBytes::putI16(out, at, v);
        at += 2;
    }
}

// The index is the button's place, not the job: choice 0 gives job 4. The table is static, so the
// pointer stays valid.
const JobChoice* jobChoice(int choice) {
    static constexpr JobChoice CHOICES[JOB_CHOICES] = {
        {4, -1689.0f, -3612.0f, 100.091f, 2, 0},
        {1, -1553.0f, -3671.0f, 110.2f, 3, 2},
        {3, -1451.0f, -3664.0f, 73.5f, 4, 4},
        {2, -1405.0f, -3616.0f, 118.5f, 5, 3},
    };
    return choice >= 0 && choice < JOB_CHOICES ? &CHOICES[choice] : nullptr;
}

float previewYaw(int16_t job) {
    if (job == 1) return -0.35f * Vantrel::Math::PI;
    if (job == 3) return 0.3f * Vantrel::Math::PI;
    return 0.0f;
}

const std::string& jobName(int job) {
    static const std::array<std::string, 5> NAMES = {
        Platform::utf8ToCp949("무직"), Platform::utf8ToCp949("무사"), Platform::utf8ToCp949("자객"),
        Platform::utf8ToCp949("도사"), Platform::utf8ToCp949("승려"),
    };
    static const std::string NONE;
    return job >= 0 && job < static_cast<int>(NAMES.size()) ? NAMES[static_cast<size_t>(job)] : NONE;
}
