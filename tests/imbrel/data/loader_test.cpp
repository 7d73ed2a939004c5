// The pattern every fixed-record table shares, run over each table: empty, missing and truncated
// files, duplicate keys, and ids with the top bit set.
#include <climits>
#include <functional>
#include <string>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "tablefixture.h"

namespace {

// Zero cannot mark a table without names, because the item name really is at offset 0; SIZE_MAX
// can never be a position in a record.
constexpr size_t NO_NAME = SIZE_MAX;

// Describes one table so that the same tests can run over all of them. The finders return untyped
// pointers, since the tests only check them for null and compare addresses. A table without names
// sets nameAt to NO_NAME and leaves findByName empty, and the two must agree.
struct TableCase {
    const char* label;
    const char* path;
    size_t recordSize;
    // Not 0 for every table: items keep the id at 256 and chivalry at 4.
    size_t idAt;
    int idWidth;  // 2: the id is 16-bit and keyed sign-extended
    size_t nameAt;
    std::function<bool(const std::string&)> load;
    std::function<const void*(int32_t)> find;
    std::function<const void*(const char*)> findByName;
};

// Sizes and offsets are written as plain numbers, not taken from the record classes, so a layout
// mistake there cannot hide itself here. Adding a row is enough to run the shared tests on another
// table, and the name tests too if it has a findByName.
std::vector<TableCase> tableCases() {
    return {
        {"items", "data/script/items.scr", 1016, 256, 4, 0, loadItemTable,
         [](int32_t id) -> const void* { return findItem(id); },
         [](const char* n) -> const void* { return findItemByName(n); }},
        {"skills", "data/script/skills.scr", 1492, 0, 4, 8, loadSkillTable,
         [](int32_t id) -> const void* { return findSkill(id); },
         [](const char* n) -> const void* { return findSkillByName(n); }},
        {"skill buttons", "data/script/musajung.zerath", 104, 0, 4, NO_NAME, loadSkillAssistTable,
         [](int32_t id) -> const void* { return findSkillAssist(id); }, nullptr},
        {"extra items", "data/item/items_extra.zerath", 44, 0, 4, NO_NAME, loadExtraItemTable,
         [](int32_t id) -> const void* { return findExtraItem(id); }, nullptr},
        {"dialogues", "data/script/npc.scr", 396, 0, 4, NO_NAME, loadNpcScriptTable,
         [](int32_t id) -> const void* { return findTalkScript(id); }, nullptr},
        {"npcs", "data/script/npcs.scr", 852, 0, 2, 2, loadNpcTable,
         [](int32_t id) -> const void* { return findNpc(id); },
         [](const char* n) -> const void* { return findNpcByName(n); }},
        {"monsters", "data/script/mobs.scr", 1564, 0, 2, 2, loadMobTable,
         [](int32_t id) -> const void* { return findMob(id); },
         [](const char* n) -> const void* { return findMobByName(n); }},
        {"quests", "data/script/quests.scr", 4548, 0, 2, NO_NAME, loadQuestTable,
         [](int32_t id) -> const void* { return findQuestInfo(id); }, nullptr},
        {"help", "data/script/helps.scr", 1624, 0, 4, 23, loadHelpTable,
         [](int32_t id) -> const void* { return findHelp(id); },
         [](const char* n) -> const void* { return findHelpByTitle(n); }},
        {"emotes", "data/script/emoticon.zerath", 40, 0, 4, NO_NAME, loadEmoticonTable,
         [](int32_t id) -> const void* { return findEmoticon(id); }, nullptr},
        {"upgrades", "data/script/upgradeitems.scr", 44, 0, 4, NO_NAME, loadUpgradeTable,
         [](int32_t id) -> const void* { return findUpgrade(id); }, nullptr},
        // Server 0 records, read while the current server is 0 (the default).
        {"chivalry", "data/script/chivalry.scr", 52, 4, 4, 12, loadChivalryTable,
         [](int32_t id) -> const void* { return findChivalry(id); },
         [](const char* n) -> const void* { return findChivalryByName(n); }},
    };
}

// Builds a record that is zero except for its id and, where the table has one, its name. The zeros
// matter: items and skills then have a trailing-entry count of 0, so records can be joined end to
// end, and a chivalry record belongs to server 0. The id is 64-bit so that 0x80000000 can be
// passed as a positive number.
Bytes record(const TableCase& c, int64_t id, const char* name = nullptr) {
    Bytes b(c.recordSize, 0);
    // Npcs and monsters have their name at offset 2, directly behind the 16-bit id, so a 32-bit
    // write would run into it.
    if (c.idWidth == 2)
        put16(b, c.idAt, static_cast<int>(id));
    else
        put32(b, c.idAt, id);
    if (name && c.nameAt != NO_NAME) putStr(b, c.nameAt, name);
    return b;
}

// Runs every test once per TableCase on top of the TableTest fixture, whose files member supplies
// the file contents. The tests expect ids they have not loaded to be absent, so nothing may carry
// over from one test to the next.
class LoaderTest : public TableTest, public ::testing::WithParamInterface<TableCase> {};

// Tells the two cases apart: a missing file makes the loader return false and trace its path,
// while an empty file is a successful load of no records.
TEST_P(LoaderTest, MissingAndEmptyFilesLeaveAnEmptyTable) {
    const TableCase& c = GetParam();
    // Must exist before the load, or the message would be gone by the time it is checked.
    TraceCapture trace;
    EXPECT_FALSE(c.load(c.path));
    EXPECT_TRUE(trace.traced(std::string("error file ") + c.path));
    EXPECT_EQ(c.find(0), nullptr);
    EXPECT_EQ(c.find(1), nullptr);

    files.set(c.path, {});
    EXPECT_TRUE(c.load(c.path));
    EXPECT_EQ(c.find(0), nullptr);
    // Calling an empty std::function throws, so tables without names have to skip the name lookup
    // here and in the tests below.
    if (c.findByName) {
        EXPECT_EQ(c.findByName(""), nullptr);
    }
}

TEST_P(LoaderTest, AShortLastRecordIsIgnored) {
    const TableCase& c = GetParam();
    Bytes tail = record(c, 3, "third");
    // One byte short is the smallest truncation, and the load is still expected to succeed with
    // the two complete records.
    tail.pop_back();
    files.set(c.path, concat({record(c, 1, "first"), record(c, 2, "second"), tail}));
    EXPECT_TRUE(c.load(c.path));
    EXPECT_NE(c.find(1), nullptr);
    EXPECT_NE(c.find(2), nullptr);
    EXPECT_EQ(c.find(3), nullptr);
}

// Names and ids are indexed independently. Of the records 5 alpha, 5 beta and 6 alpha, id 5 and
// the name alpha both give the first, beta gives the second although its id was taken, and the
// third is reached only through id 6.
TEST_P(LoaderTest, TheFirstRecordOfAnIdWinsAndTheSecondKeepsItsName) {
    const TableCase& c = GetParam();
    files.set(c.path, concat({record(c, 5, "alpha"), record(c, 5, "beta"), record(c, 6, "alpha")}));
    ASSERT_TRUE(c.load(c.path));
    const void* byId = c.find(5);
    ASSERT_NE(byId, nullptr);
    EXPECT_NE(c.find(6), nullptr);
    if (c.findByName) {
        EXPECT_EQ(c.findByName("alpha"), byId);
        const void* beta = c.findByName("beta");
        ASSERT_NE(beta, nullptr);
        EXPECT_NE(beta, byId);
        EXPECT_NE(c.find(6), byId);  // a later record with a taken name still has its id
    }
}

// Ids out of file order, each repeated later in another order, then a second file loaded on top:
// the first record of each id and of each name is the one found, and a record keeps its address.
TEST_P(LoaderTest, ManyIdsOutOfOrderKeepTheFirstRecordOfEachAcrossLoads) {
    const TableCase& c = GetParam();
    Bytes file;
    // 73 and 37 share no factor with 200, so i times either, modulo 200, takes each value from 0
    // to 199 once, and adding 1 gives every id from 1 to 200. A multiplier such as 50 would repeat
    // a few ids and miss the rest.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 200; ++i) {
            // Every id 1-200 once a pass, unordered: 1, 74, 147, 20, ... then 1, 38, 75, 112, ...
            int id = (i * (pass == 0 ? 73 : 37)) % 200 + 1;
            // The prefix tells the passes apart: id 20 is n20 in the first pass and r20 in the
            // second, so the repeated record can be looked up by name although its id leads to the
            // first.
            Bytes r = record(c, id, ((pass == 0 ? "n" : "r") + std::to_string(id)).c_str());
            file.insert(file.end(), r.begin(), r.end());
        }
    }
    files.set(c.path, file);
    ASSERT_TRUE(c.load(c.path));
    for (int id = 1; id <= 200; ++id) {
        ASSERT_NE(c.find(id), nullptr) << id;
        if (c.findByName) {
            EXPECT_EQ(c.findByName(("n" + std::to_string(id)).c_str()), c.find(id)) << id;
            const void* repeat = c.findByName(("r" + std::to_string(id)).c_str());
            EXPECT_NE(repeat, nullptr) << id;
            EXPECT_NE(repeat, c.find(id)) << id;
        }
    }
    // The neighbours just outside the range catch a search that returns the nearest id instead of
    // an exact match.
    EXPECT_EQ(c.find(0), nullptr);
    EXPECT_EQ(c.find(201), nullptr);

    // Addresses taken before the second load: loading more must add to the table without moving or
    // replacing records already there, because callers may still hold pointers to them.
    const void* first = c.find(1);
    const void* last = c.find(200);
    // One new id and one already taken. The repeat of id 1 must not displace the first record, but
    // its new name must still be found.
    files.set(c.path, concat({record(c, 201, "n201"), record(c, 1, "n1 again")}));
    ASSERT_TRUE(c.load(c.path));
    EXPECT_EQ(c.find(1), first);
    ASSERT_NE(c.find(201), nullptr);
    EXPECT_EQ(c.find(200), last);
    if (c.findByName) {
        EXPECT_EQ(c.findByName("n1"), first);
        EXPECT_EQ(c.findByName("n201"), c.find(201));
        EXPECT_NE(c.findByName("n1 again"), nullptr);
    }
}

// A 16-bit id is widened with its sign, so 0xFFFB is found as -5 and not as 65531, and 0x8000 as
// -32768. A 32-bit id keeps its bits, so 0xFFFFFFFB is also -5 and 0x80000000 is INT32_MIN.
TEST_P(LoaderTest, IdsWithTheTopBitSet) {
    const TableCase& c = GetParam();
    if (c.idWidth == 2) {
        files.set(c.path, concat({record(c, 0xFFFB), record(c, 0x8000)}));
        ASSERT_TRUE(c.load(c.path));
        EXPECT_NE(c.find(-5), nullptr);
        EXPECT_EQ(c.find(0xFFFB), nullptr);
        EXPECT_NE(c.find(-32768), nullptr);
        EXPECT_EQ(c.find(0x8000), nullptr);
    } else {
        files.set(c.path, concat({record(c, 0x80000000LL), record(c, 0xFFFFFFFBLL)}));
        ASSERT_TRUE(c.load(c.path));
        EXPECT_NE(c.find(INT32_MIN), nullptr);
        EXPECT_NE(c.find(-5), nullptr);
    }
}

// A suite of its own, so that its tests can be instantiated for just the tables with names; they
// call findByName without checking it.
class NamedLoaderTest : public LoaderTest {};

// 0x37 is 0xB7 without its top bit, so a lookup that dropped that bit would confuse the start of
// the two names. The last check uses the first two bytes, a prefix of both names, which must match
// neither.
TEST_P(NamedLoaderTest, CP949NamesAreFoundByTheirBytes) {
    const TableCase& c = GetParam();
    // "청룡" and a name that differs only in a byte above 0x7F.
    files.set(c.path, concat({record(c, 1, "\xC3\xBB\xB7\xE6"), record(c, 2, "\xC3\xBB\x37")}));
    ASSERT_TRUE(c.load(c.path));
    EXPECT_EQ(c.findByName("\xC3\xBB\xB7\xE6"), c.find(1));
    EXPECT_EQ(c.findByName("\xC3\xBB\x37"), c.find(2));
    EXPECT_EQ(c.findByName("\xC3\xBB"), nullptr);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// Spaces are the only other characters in the labels so far: "skill buttons" becomes
// skill_buttons. A label with a hyphen, say, would need handling here.
std::string caseName(const ::testing::TestParamInfo<TableCase>& info) {
    std::string n = info.param.label;
    for (char& ch : n)
        if (ch == ' ') ch = '_';
    return n;
}

std::vector<TableCase> namedTableCases() {
    std::vector<TableCase> named;
    for (const TableCase& c : tableCases())
        if (c.findByName) named.push_back(c);
    return named;
}

// Tests belong to the suite they are declared in, so NamedLoaderTest does not run the LoaderTest
// ones a second time although it derives from it.
INSTANTIATE_TEST_SUITE_P(Tables, LoaderTest, ::testing::ValuesIn(tableCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Tables, NamedLoaderTest, ::testing::ValuesIn(namedTableCases()), caseName);

}  // namespace
