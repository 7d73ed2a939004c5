// The per-level tables of users.scr: bytes written at the layout's literal offsets, read back and
// built again by the table writer; short, long and missing files; levels past the last.
#include <cmath>

#include "imbrel/data/gamedata.h"
#include "imbrel/data/usertable.h"
#include "tablefixture.h"
#include "tools/mkdata/mkdata_lib.h"

namespace {

constexpr const char* USERS = "data/script/users.scr";

// Class record 2's divisors and values, with the coefficient each gives: 10 / c in integers times x,
// 0 where c is not positive.
struct UserCell {
    int16_t divisor;
    float value;
    float coefficient;
} const USER_CELLS[9] = {
    {3, 1.5f, 4.5f}, {4, 2.5f, 5.0f},  {6, 0.25f, 0.25f}, {10, 8.0f, 8.0f}, {11, 9.0f, 0.0f},
    {0, 7.0f, 0.0f}, {-3, 5.0f, 0.0f}, {1, 0.5f, 5.0f},   {2, 3.0f, 15.0f},
};

// The whole file written at literal offsets: class records of 2136 bytes from 0 (divisors at 12,
// values at 32), experience from 10680, steps from 11256.
Bytes handWrittenUsers() {
    Bytes b(11400, 0);
    for (int i = 0; i < 9; ++i) {
        put16(b, 2 * 2136 + 12 + 2 * i, USER_CELLS[i].divisor);
        putFloat(b, 2 * 2136 + 32 + 4 * i, USER_CELLS[i].value);
    }
    put16(b, 4 * 2136 + 12 + 16, 5);  // class 4, row 2, column 2
    putFloat(b, 4 * 2136 + 32 + 32, 4.0f);
    put32(b, 10680, 7);
    put32(b, 10680 + 4, 100);
    put32(b, 10680 + 4 * 143, 2000000000);
    put8(b, 11256, 1);
    put8(b, 11256 + 143, 9);
    return b;
}

// The same through the table writer's source text.
std::string usersSource() {
    std::string experience = "experience = 7 100", steps = "steps = 1 0";
    for (int level = 2; level < 144; ++level) {
        experience += level == 143 ? " 2000000000" : " 0";
        steps += level == 143 ? " 9" : " 0";
    }
    return "@table users\n"
           "[record]\n"
           "class.2.divisors = 3 4 6 10 11 0 -3 1 2\n"
           "class.2.values = 1.5 2.5 0.25 8 9 7 5 0.5 3\n"
           "class.4.divisors = 0 0 0 0 0 0 0 0 5\n"
           "class.4.values = 0 0 0 0 0 0 0 0 4\n" +
           experience + "\n" + steps + "\n";
}

TEST_F(TableTest, UserTableBlocksSitAtTheirOffsetsForTheWriterAndTheReader) {
    const Bytes bytes = handWrittenUsers();
    std::vector<uint8_t> built;
    std::string error;
    ASSERT_TRUE(MkData::buildTable(usersSource(), built, &error)) << error;
    EXPECT_EQ(built, bytes);
    EXPECT_FALSE(MkData::buildTable("@table users\n[record]\n[record]\n", built, &error));
    EXPECT_EQ(error, "line 3: this table has one record");

    files.set(USERS, bytes);
    ASSERT_TRUE(loadUserTable(USERS));
    for (int i = 0; i < 9; ++i) {
        const UserCell& cell = USER_CELLS[i];
        EXPECT_EQ(userDivisor(2, i / 3, i % 3), cell.divisor) << i;
        EXPECT_EQ(userValue(2, i / 3, i % 3), cell.value) << i;
        EXPECT_EQ(userCoefficient(2, i / 3, i % 3), cell.coefficient) << i;
    }
    EXPECT_EQ(userCoefficient(4, 2, 2), 8.0f);
    EXPECT_EQ(userCoefficient(3, 2, 2), 0.0f);
    EXPECT_EQ(userCoefficient(5, 0, 0), 0.0f);  // no sixth class record
    EXPECT_EQ(userDivisor(2, 3, 0), 0);

    struct {
        int level;
        int32_t experience;
        int steps;
    } const levels[] = {{-1, 0, 0}, {0, 7, 1}, {1, 100, 0}, {143, 2000000000, 9}, {144, 0, 0}, {255, 0, 0}};
    for (const auto& l : levels) {
        EXPECT_EQ(experienceForLevel(l.level), l.experience) << l.level;
        EXPECT_EQ(stepLimitForLevel(l.level), l.steps) << l.level;
    }
}

TEST_F(TableTest, UserTableFromShortLongAndMissingFiles) {
    const Bytes whole = handWrittenUsers();
    TraceCapture capture;

    // Cut inside level 1's experience: the class records and level 0 are read, the rest is 0.
    files.set(USERS, Bytes(whole.begin(), whole.begin() + 10680 + 6));
    ASSERT_TRUE(loadUserTable(USERS));
    EXPECT_TRUE(capture.logged("data/script/users.scr: 10686 bytes of 11400"));
    EXPECT_EQ(userCoefficient(2, 0, 0), 4.5f);
    EXPECT_EQ(experienceForLevel(0), 7);
    EXPECT_EQ(experienceForLevel(1), 100 & 0xFFFF);
    EXPECT_EQ(stepLimitForLevel(143), 0);

    Bytes longer = whole;
    longer.resize(whole.size() + 50, 0xFF);
    files.set(USERS, longer);
    ASSERT_TRUE(loadUserTable(USERS));
    EXPECT_EQ(stepLimitForLevel(143), 9);
    EXPECT_EQ(experienceForLevel(144), 0);

    // An empty file reads as all zero (it once passed a null pointer to the copy).
    files.set(USERS, Bytes{});
    ASSERT_TRUE(loadUserTable(USERS));
    EXPECT_EQ(experienceForLevel(0), 0);

    // A missing file empties what an earlier load left.
    files.set(USERS, whole);
    ASSERT_TRUE(loadUserTable(USERS));
    files.remove(USERS);
    EXPECT_FALSE(loadUserTable(USERS));
    EXPECT_EQ(experienceForLevel(143), 0);
    EXPECT_EQ(userCoefficient(2, 0, 0), 0.0f);
}

TEST_F(TableTest, TheTableLoadReadsTheUserTableUnlessTheStepIsReplaced) {
    files.set(USERS, handWrittenUsers());
    loadGameTables();
    EXPECT_EQ(experienceForLevel(143), 2000000000);

    clearUserTable();
    GameDataSteps steps;
    steps.baseStats = nullptr;
    loadGameTables(steps);
    EXPECT_EQ(experienceForLevel(143), 0);
}

}  // namespace
