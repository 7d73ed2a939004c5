/*
 * Keeps the file as one raw byte image and decodes cells from it on request, so the getters work
 * straight on file offsets. Only the coefficients are computed ahead, at the end of a load. All
 * functions share one static object, which is all zero before the first load and after a failed
 * one.
 */
#include "imbrel/data/usertable.h"

#include <array>
#include <cstring>
#include <vector>

#include "imbrel/data/tablecore.h"
#include "tovask/terrorlog.h"

namespace {

namespace L = UserTableLayout;

struct UserTables {
    std::array<uint8_t, L::SIZE> bytes{};
    float coefficients[L::CLASS_COUNT][3][3] = {};
};

UserTables& userTables() {
    static UserTables tables;
    return tables;
}

bool userCell(int classRecord, int row, int column) {
    return classRecord >= 0 && classRecord < static_cast<int>(L::CLASS_COUNT) && row >= 0 && row < 3 &&
           column >= 0 && column < 3;
}

// Cells run row by row: class 2, field VALUES, row 1, column 2, width 4 gives 2 * 2136 + 32 + 4 *
// 5 = 4324. The indices must have passed userCell first.
size_t userCellOffset(int classRecord, size_t field, int row, int column, size_t width) {
    return L::CLASS_RECORD_SIZE * static_cast<size_t>(classRecord) + field +
           width * static_cast<size_t>(3 * row + column);
}

}  // namespace

void clearUserTable() {
    userTables() = UserTables{};
}

bool loadUserTable(const std::string& path) {
    clearUserTable();
    std::vector<uint8_t> file;
    if (!readTableFile(path, file)) {
        Tovask::debugTrace(2, "error file %s\n", path.c_str());
        return false;
    }
    UserTables& t = userTables();
    const size_t kept = file.size() < L::SIZE ? file.size() : L::SIZE;
    if (kept > 0) std::memcpy(t.bytes.data(), file.data(), kept);  // an empty file has no data pointer
    if (kept < L::SIZE)
        tableLog("%s: %zu bytes of %zu; the rest of the tables stays 0", path.c_str(), kept, L::SIZE);

    // Runs after the copy because userDivisor and userValue read the shared bytes.
    for (int k = 0; k < static_cast<int>(L::CLASS_COUNT); ++k) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const int16_t c = userDivisor(k, i, j);
                // The integer division drops the fraction: c = 3 turns 1.5 into 1.5 * 3 = 4.5, and
                // a c above 10 gives 0. The test also keeps c = 0 from dividing.
                if (c > 0) t.coefficients[k][i][j] = userValue(k, i, j) * static_cast<float>(10 / c);
            }
        }
    }
    return true;
}

// Level 143 reads offset 10680 + 572 = 11252, the last four bytes before the steps block.
int32_t experienceForLevel(int level) {
    if (level < 0 || level >= static_cast<int>(L::LEVELS)) return 0;
    return RecordBytes::i32(userTables().bytes.data(), L::EXPERIENCE + 4 * static_cast<size_t>(level));
}

int stepLimitForLevel(int level) {
    if (level < 0 || level >= static_cast<int>(L::LEVELS)) return 0;
    return userTables().bytes[L::STEPS + static_cast<size_t>(level)];
}

int16_t userDivisor(int classRecord, int row, int column) {
    if (!userCell(classRecord, row, column)) return 0;
    return RecordBytes::i16(userTables().bytes.data(),
                            userCellOffset(classRecord, L::DIVISORS, row, column, 2));
}

float userValue(int classRecord, int row, int column) {
    if (!userCell(classRecord, row, column)) return 0.0f;
    return RecordBytes::f32(userTables().bytes.data(),
                            userCellOffset(classRecord, L::VALUES, row, column, 4));
}

float userCoefficient(int classRecord, int row, int column) {
    if (!userCell(classRecord, row, column)) return 0.0f;
    return userTables().coefficients[classRecord][row][column];
}
