#pragma once
// The per-level tables of "data/script/users.scr", little-endian, three blocks back to back:
//
//   offset  size        content
//   0       5 x 2136    class records 0-4: int16 divisors c[3][3] at 12, float values x[3][3] at 32
//                       (row-major); nothing else of a record is read
//   10680   144 x 4     int32 experience that completes one step of each level 0-143
//   11256   144 x 1     the steps each level 0-143 allows
//
// Beside them a coefficient table derived from the class records, which nothing reads yet.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imbrel/data/recordbytes.h"

namespace UserTableLayout {
constexpr size_t CLASS_COUNT = 5;
constexpr size_t CLASS_RECORD_SIZE = 2136;
constexpr size_t DIVISORS = 12;  // inside a class record
constexpr size_t VALUES = 32;    // inside a class record
constexpr size_t EXPERIENCE = CLASS_COUNT * CLASS_RECORD_SIZE;
constexpr size_t LEVELS = 144;
constexpr size_t STEPS = EXPERIENCE + 4 * LEVELS;
constexpr size_t SIZE = STEPS + LEVELS;
static_assert(EXPERIENCE == 10680 && STEPS == 11256 && SIZE == 11400);
static_assert(RecordBytes::fits(DIVISORS, 2 * 9, VALUES) &&
              RecordBytes::fits(VALUES, 4 * 9, CLASS_RECORD_SIZE));
}  // namespace UserTableLayout

// Zeroes every table, then reads the file: true when it opened. A file shorter than the three blocks
// fills what it holds (logged); the rest stays 0. Bytes past the blocks are not read.
bool loadUserTable(const std::string& path);

// Levels are server bytes: below 0 or past the tables' last level (143) the answer is 0.
int32_t experienceForLevel(int level);
int stepLimitForLevel(int level);

// Class record 0-4, row and column 0-2; 0 outside them.
int16_t userDivisor(int classRecord, int row, int column);
float userValue(int classRecord, int row, int column);
// x x (10 / c) with the division in integers, 0 where c is not positive.
float userCoefficient(int classRecord, int row, int column);

// Zeroes every table (tests and tools).
void clearUserTable();
