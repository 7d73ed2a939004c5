#pragma once
// The new character's form: name, appearance, job, the five base stats and the points still to
// spend, kept in the ranges the stat page allows, and its 38-byte creation request.
#include <cstddef>
#include <cstdint>
#include <string>

struct CreationForm {
    static constexpr int STAT_COUNT = 5;
    static constexpr int16_t START_STAT = 10;
    static constexpr int16_t START_POINTS = 5;
    static constexpr int16_t FACE_MIN = 1;
    static constexpr int16_t FACE_MAX = 2;
    static constexpr size_t RECORD_SIZE = 38;
    static constexpr size_t NAME_FIELD = 17;
    // Bytes the name box takes: the record's field keeps room for its NUL.
    static constexpr int NAME_LIMIT = 14;

    std::string name;
    int16_t face = 1;
    int16_t hair = 1;
    int16_t hairColour = 0;
    int16_t job = 1;
    int16_t stats[STAT_COUNT] = {START_STAT, START_STAT, START_STAT, START_STAT, START_STAT};
    int16_t points = START_POINTS;

    void resetAppearance();
    // Stats back to their start, appearance too, all points unspent.
    void resetStats();
    // The stat a row of the stat page shows: rows 3 and 4 show stat 4 above stat 3.
    static int statOfRow(int row);
    // One point onto the row's stat while points are left; false when nothing changed.
    bool raise(int row);
    // One point back while some are spent and the row's stat is above its start.
    bool lower(int row);
    void faceUp();
    void faceDown();
    // 2 for job 2, 1 for every other job.
    uint8_t sex() const { return job == 2 ? 2 : 1; }
    // Name (NUL-padded, at most 16 bytes), a zero byte, then face, hair, hair colour, job, the five
    // stats and the unspent points as little-endian int16.
    void writeRecord(uint8_t (&out)[RECORD_SIZE]) const;
};

// One button of the job choice: the job, where its preview stands (added to the scene origin), the
// camera preset that frames it, the description record and the preview's turn.
struct JobChoice {
    int16_t job;
    float x, z, groundHeight;
    int cameraPreset;
    int32_t description;
};
constexpr int JOB_CHOICES = 4;
// Choice 0 to 3; null outside.
const JobChoice* jobChoice(int choice);
// The preview figure's yaw for a job.
float previewYaw(int16_t job);
// The job's name in CP949; empty outside 0 to 4.
const std::string& jobName(int job);
