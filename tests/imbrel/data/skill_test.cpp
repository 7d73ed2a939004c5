/*
 * Checks the skill, skill assist and NPC skill assist loaders by writing values at fixed byte
 * offsets, loading the bytes from memory and reading them back through the accessors. Small
 * helpers make a zeroed record with its keys set, and a test adds just the bytes it is about.
 * Lookups are compared by pointer where two keys must lead to the same record. The last test runs
 * the item and skill loaders through one set of cases, since both read a variable tail after a
 * record. The tables are global, so loops that load repeatedly clear them between cases.
 */
#include "imbrel/data/skill.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skillassist.h"
#include "literalrecords.h"
#include "tablefixture.h"

namespace {

// The zeros matter as much as the two fields set: group 0 keeps the skill out of the group map,
// and a 0 at byte 1488 means no passive entries follow the 1492 bytes.
Bytes skillRecord(int32_t id, const char* name = "") {
    Bytes b(1492, 0);
    put32(b, 0, id);
    putStr(b, 8, name);
    return b;
}

TEST_F(TableTest, SkillFieldsReadFromTheirBytePositions) {
    files.set("skills", literalSkill());
    ASSERT_TRUE(loadSkillTable("skills"));
    const SkillData* s = findSkill(100321);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->group(), 7);
    EXPECT_EQ(s->name(), "\xC7\xD1\xB7\xE6");
    EXPECT_EQ(s->groupName(), "group");
    EXPECT_EQ(s->skillClass(), 3);
    EXPECT_EQ(s->form(), 2);
    EXPECT_EQ(s->descriptionLines(), (std::vector<std::string_view>{"line one", "line two", "", "four"}));
    EXPECT_EQ(s->extraLine1(), "extra one");
    EXPECT_EQ(s->extraLine2(), "0");
    // In these arrays the tens digit tells the field and the units digit the index: motion 4 is
    // 14, sound2 3 is 53. A read from a neighbouring array or slot therefore gives a visibly
    // different number. The same holds for restore, absorb and requiredStat below.
    EXPECT_EQ(s->motion(4), 14);
    EXPECT_EQ(s->effect(0), 20);
    EXPECT_EQ(s->hitEffect(2), 32);
    EXPECT_EQ(s->sound1(1), 41);
    EXPECT_EQ(s->sound2(3), 53);
    EXPECT_EQ(s->followUp(4), 64);
    EXPECT_EQ(s->motion(5), 0);
    EXPECT_FLOAT_EQ(s->effectScale(), 1.25f);
    EXPECT_FLOAT_EQ(s->hitTime(6), 0.7f);
    // Hit indexes 3 and 4 have their pairs in entries 6-9, up to byte 1259.
    EXPECT_FLOAT_EQ(s->hitTime(7), 0.8f);
    EXPECT_FLOAT_EQ(s->hitTime(9), 1.0f);
    // Hit h has its pair at entries 2h and 2h + 1, so hit 4 ends at entry 9. Index 10 is past the
    // array and answers 0.
    EXPECT_EQ(s->hitTime(10), 0.0f);
    EXPECT_EQ(s->requiredGroup(), 8);
    EXPECT_EQ(s->requiredSkill(2), 103);
    EXPECT_EQ(s->requiredSkillValue(), 55);
    EXPECT_EQ(s->nextSkill(), 100322);
    EXPECT_EQ(s->minLevel(), 12);
    EXPECT_EQ(s->kind(), 5);
    EXPECT_EQ(s->targetingMode(), 2);
    EXPECT_FLOAT_EQ(s->castRange(), 300.0f);
    EXPECT_FLOAT_EQ(s->areaRadius(), 64.0f);
    EXPECT_EQ(s->maxTargets(), 4);
    EXPECT_EQ(s->pointCost(), 3);
    EXPECT_EQ(s->weaponClass(), 9);
    EXPECT_EQ(s->recharge(), 25);
    EXPECT_EQ(s->cooldownMs(), 2500);
    EXPECT_EQ(s->requiredItemType(0), 29);
    EXPECT_EQ(s->requiredItemId(0), 5000);
    EXPECT_EQ(s->requiredItemLocation(0), 1);
    EXPECT_EQ(s->requiredItemConsumed(0), 0);
    EXPECT_EQ(s->requiredItemId(1), 5001);
    EXPECT_TRUE(s->costsAllOuter());
    EXPECT_EQ(s->costInner(), 40);
    EXPECT_EQ(s->costVigor(), 5);
    EXPECT_FLOAT_EQ(s->hitRate(), 0.5f);
    EXPECT_FLOAT_EQ(s->criticalRate(), 0.75f);
    EXPECT_EQ(s->attack(), 200);
    EXPECT_EQ(s->outerDefence(), 150);
    EXPECT_EQ(s->restore(2), 82);
    EXPECT_EQ(s->absorb(0), 90);
    EXPECT_FLOAT_EQ(s->moveFigure(), 2.5f);
    EXPECT_EQ(s->requiredStat(0), 70);
    EXPECT_EQ(s->requiredStat(4), 74);
}

// A skill enters the group map when its group is not 0, its form is 1, its kind is not 6 and no
// earlier skill holds the group. Cases 2 to 5 each break just one of these conditions, so a
// failure points at the condition that was lost.
TEST_F(TableTest, SkillGroupMapHoldsOnlyFirstFormsOfGeneralSkills) {
    struct Case {
        int32_t id, group;
        uint8_t form;
        int16_t kind;
        bool inGroupMap;
    };
    const Case cases[] = {
        {1, 7, 1, 5, true},   // group 7, form 1, kind 5
        {2, 8, 2, 5, false},  // form 2
        {3, 9, 1, 6, false},  // kind 6
        {4, 0, 1, 5, false},  // no group
        {5, 7, 1, 5, false},  // a second first form: the first stays
    };
    Bytes file;
    for (const Case& c : cases) {
        Bytes b = skillRecord(c.id);
        // The group is a 32-bit value at 4, the form a single byte at 520 and the kind a 16-bit
        // value at 1302; the widths must match the record layout or neighbouring bytes are
        // overwritten.
        put32(b, 4, c.group);
        put8(b, 520, c.form);
        put16(b, 1302, c.kind);
        file = concat({file, b});
    }
    files.set("skills", file);
    ASSERT_TRUE(loadSkillTable("skills"));
    // Skills 1 and 5 both name group 7; the pointer shows that the later record did not replace
    // the earlier one.
    EXPECT_EQ(findSkillGroup(7), findSkill(1));
    EXPECT_EQ(findSkillGroup(8), nullptr);
    EXPECT_EQ(findSkillGroup(9), nullptr);
    // Skill 4 carries group 0, yet a search for 0 finds nothing: 0 stands for no group.
    EXPECT_EQ(findSkillGroup(0), nullptr);
}

TEST_F(TableTest, SkillPassiveEntriesAndConsistencyTraces) {
    Bytes b = skillRecord(9, "passive");
    // Two passive entries of 8 bytes follow this record, which is why the entries buffer below has
    // 16 bytes.
    put8(b, 1488, 2);
    // A required item takes 12 bytes from 1340 on: the type at +0, the id at +4 and two single
    // bytes at +8 and +9. Entry 1 therefore starts at 1352.
    put16(b, 1340, 3);  // both an item type and an item id
    put32(b, 1344, 77);
    put8(b, 1352 + 8, 1);  // entry 1: both bytes 1
    put8(b, 1352 + 9, 1);
    Bytes entries(16, 0);
    put16(entries, 0, 4);
    // 60000 does not fit a signed 16-bit value, which would read back as -5536. The entry's index
    // is signed, as the -1 in the next entry shows.
    put16(entries, 4, 60000);
    put16(entries, 8, -1);
    put16(entries, 12, 7);
    TraceCapture trace;
    files.set("skills", concat({b, entries, skillRecord(10, "after")}));
    ASSERT_TRUE(loadSkillTable("skills"));
    const SkillData* s = findSkill(9);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->passiveIndex(0), 4);
    EXPECT_EQ(s->passiveValue(0), 60000);
    EXPECT_EQ(s->passiveIndex(1), -1);
    EXPECT_EQ(s->passiveValue(1), 7);
    // Only two entries were counted, so index 2 answers 0.
    EXPECT_EQ(s->passiveValue(2), 0);
    // Finding the next skill proves that the loader stepped over exactly 16 bytes of entries; any
    // other step would misread its id and name.
    EXPECT_NE(findSkillByName("after"), nullptr);
    // Contradictory item data is reported in the trace but does not reject the record: the load
    // succeeded and skill 9 was found above.
    EXPECT_TRUE(trace.traced("1-2\xEC\x8A\xA4\xED\x82\xAC"));  // "1-2스킬 ..."
    EXPECT_TRUE(trace.traced("1-1"));
}

Bytes assistRecord(int32_t skillId, uint8_t category, int32_t button) {
    Bytes b(104, 0);
    put32(b, 0, skillId);
    put8(b, 4, category);
    put32(b, 8, button);
    return b;
}

TEST_F(TableTest, SkillAssistFieldsReadFromTheirBytePositions) {
    Bytes b = assistRecord(100321, 2, 17);
    put32(b, 12, 55);
    put32(b, 16, 300);
    put32(b, 20, 400);
    put32(b, 24, 23);
    put32(b, 28, 46);
    put32(b, 32, 87);
    put32(b, 36, 13);
    // Marks are single bytes from 40 on. Byte 41 stays 0 between two set ones, so a wider read
    // would show up in mark 0 or mark 1.
    put8(b, 40, 1);
    put8(b, 42, 3);
    // Three links are stored as separate arrays: offsets at 44 to 55, atlas x and y pairs at 56 to
    // 79, width and height pairs at 80 to 103. The last height ends the 104-byte record.
    for (int i = 0; i < 3; ++i) {
        put32(b, 44 + 4 * i, 5 + i);
        put32(b, 56 + 8 * i, 100 + i);
        put32(b, 60 + 8 * i, 200 + i);
        put32(b, 80 + 8 * i, 10 + i);
        put32(b, 84 + 8 * i, 20 + i);
    }
    files.set("data/script/musajung.zerath", b);
    TraceCapture trace;
    ASSERT_TRUE(loadSkillAssistTable("data/script/musajung.zerath"));
    const SkillAssist* a = findSkillAssist(100321);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(findSkillAssistByButton(17), a);
    EXPECT_EQ(a->category(), 2);
    EXPECT_EQ(a->iconTexture(), 55);
    EXPECT_EQ(a->x(), 300);
    EXPECT_EQ(a->y(), 400);
    EXPECT_EQ(a->iconX(), 23);
    EXPECT_EQ(a->iconY(), 46);
    EXPECT_EQ(a->nameX(), 87);
    EXPECT_EQ(a->nameY(), 13);
    EXPECT_EQ(a->mark(0), 1);
    EXPECT_EQ(a->mark(1), 0);
    EXPECT_EQ(a->mark(2), 3);
    EXPECT_EQ(a->linkOffset(2), 7);
    EXPECT_EQ(a->linkAtlasX(1), 101);
    EXPECT_EQ(a->linkAtlasY(2), 202);
    EXPECT_EQ(a->linkWidth(0), 10);
    EXPECT_EQ(a->linkHeight(2), 22);
    EXPECT_TRUE(trace.traced("**************ID[100321]\tCATEGORY[2] BUTTTON[17]"));
}

TEST_F(TableTest, SkillAssistCountsInFullWidthAndClearEmptiesTheTable) {
    Bytes file;
    for (int i = 0; i < 300; ++i) file = concat({file, assistRecord(1000 + i, 2, i)});
    // The second category works out to 2, so that category holds 300 + 1 records; 301 - 256 is the
    // 45 named below.
    file = concat({file, assistRecord(5000, 3, 999), assistRecord(5001, 2 + 256 - 256, 998)});
    files.set("f", file);
    ASSERT_TRUE(loadSkillAssistTable("f"));
    EXPECT_EQ(countSkillAssist(2), 301);  // an 8-bit counter would answer 45
    EXPECT_EQ(countSkillAssist(3), 1);
    EXPECT_EQ(countSkillAssist(258), 301);  // the category is compared as a byte
    // Clearing has to empty the id lookup, the button lookup and the counts together, as a
    // leftover entry in one would outlive its record.
    clearSkillAssistTable();
    EXPECT_EQ(findSkillAssist(1000), nullptr);
    EXPECT_EQ(findSkillAssistByButton(0), nullptr);
    EXPECT_EQ(countSkillAssist(2), 0);
}

// The class, 1 to 4, picks the first part of the name. Alignment 0 gives jung whatever the karma;
// for alignments 1 and 2 a negative karma gives ma, otherwise 1 gives jung and 2 gives sa. Karma 0
// is not negative, while -0.5 is, so it must not be cut to a whole number first. Another class or
// alignment gives an empty name.
TEST(SkillAssistFile, ChoiceByClassAlignmentAndKarma) {
    struct Case {
        int cls, alignment;
        float karma;
        const char* file;
    };
    const Case cases[] = {
        {1, 0, 0.0f, "data/script/musajung.zerath"},
        {1, 0, -3.0f, "data/script/musajung.zerath"},
        {1, 1, 0.0f, "data/script/musajung.zerath"},
        {1, 1, -0.5f, "data/script/musama.zerath"},
        {1, 2, 0.0f, "data/script/musasa.zerath"},
        {1, 2, -1.0f, "data/script/musama.zerath"},
        {2, 0, 1.0f, "data/script/assasinjung.zerath"},
        {2, 1, -1.0f, "data/script/assasinma.zerath"},
        {2, 2, 5.0f, "data/script/assasinsa.zerath"},
        {3, 2, -0.5f, "data/script/wizardma.zerath"},
        {3, 2, 0.0f, "data/script/wizardsa.zerath"},
        {3, 1, 2.0f, "data/script/wizardjung.zerath"},
        {4, 1, 0.0f, "data/script/monkjung.zerath"},
        {4, 2, -9.0f, "data/script/monkma.zerath"},
        {4, 2, 9.0f, "data/script/monksa.zerath"},
        {0, 0, 0.0f, ""},
        {5, 1, 0.0f, ""},
        {1, 3, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << "/" << c.alignment << "/" << c.karma);
        EXPECT_EQ(skillAssistFileFor(c.cls, c.alignment, c.karma), c.file);
    }
}

TEST_F(TableTest, SelectingASkillAssistFileReplacesTheTable) {
    files.set("data/script/musajung.zerath", assistRecord(1, 0, 1));
    files.set("data/script/wizardsa.zerath", assistRecord(2, 0, 1));
    ASSERT_TRUE(loadSkillAssistTable("data/script/musajung.zerath"));
    // Class 3, alignment 2 and karma 0 choose wizardsa. Skill 1 is gone afterwards, so the new
    // file replaces the old records rather than joining them.
    EXPECT_TRUE(selectSkillAssistFile(3, 2, 0.0f));
    EXPECT_EQ(findSkillAssist(1), nullptr);
    EXPECT_NE(findSkillAssist(2), nullptr);
    EXPECT_FALSE(selectSkillAssistFile(7, 0, 0.0f));  // no file: the table stays cleared
    EXPECT_EQ(findSkillAssist(2), nullptr);
    EXPECT_FALSE(selectSkillAssistFile(2, 0, 0.0f));  // missing per-class file
    // The records above were written with category 0, so any survivor would be counted here.
    EXPECT_EQ(countSkillAssist(0), 0);
}

// The two icon fields are derived from the keys so that each record has its own: skill 206 with
// button 46 gives 206 % 100 = 6 and 46 * 2 = 92.
Bytes npcAssistRecord(int32_t skillId, int32_t button) {
    Bytes b(32, 0);
    put32(b, 0, skillId);
    put32(b, 8, button);
    put32(b, 24, skillId % 100);
    put32(b, 28, button * 2);
    return b;
}

// The file is 4 + 7 * 32 + 1 = 229 bytes, so seven whole records are held against a claimed ten.
// The load still succeeds and the shortfall is logged.
TEST_F(TableTest, NpcSkillAssistCountClaimingMoreRecordsLoadsThoseHeld) {
    Bytes file(4, 0);
    put32(file, 0, 10);
    for (int i = 0; i < 7; ++i) file = concat({file, npcAssistRecord(200 + i, 40 + i)});
    file.push_back(1);  // a partial eighth
    files.set("data/script/npcmusajung.zerath", file);
    TraceCapture trace;
    ASSERT_TRUE(loadNpcSkillAssistTable("data/script/npcmusajung.zerath"));
    EXPECT_EQ(countNpcSkillAssist(), 7);
    EXPECT_EQ(findNpcSkillAssist(206)->iconX(), 6);
    EXPECT_EQ(findSkillButtonAssist(46)->iconY(), 92);
    EXPECT_EQ(findSkillButtonAssist(46), findNpcSkillAssist(206));
    EXPECT_TRUE(trace.logged("count 10, only 7"));
}

TEST_F(TableTest, NpcSkillAssistCountsStopAtTheCountAndInFullWidth) {
    struct Case {
        int32_t count;
        int held, expected;
    };
    // The result is the smaller of the count and the records held, with a negative count taken as
    // none. 300 lies past what one byte can count.
    const Case cases[] = {{3, 5, 3}, {0, 2, 0}, {-1, 2, 0}, {300, 300, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        clearNpcSkillAssistTable();
        Bytes file(4, 0);
        put32(file, 0, c.count);
        for (int i = 0; i < c.held; ++i) file = concat({file, npcAssistRecord(i + 1, i)});
        files.set("n", file);
        ASSERT_TRUE(loadNpcSkillAssistTable("n"));
        EXPECT_EQ(countNpcSkillAssist(), c.expected);
    }
    clearNpcSkillAssistTable();
    // A file too short for its 4-byte count is an empty table and a success; only a missing file
    // fails.
    files.set("n", Bytes{1, 0});  // not even a count
    EXPECT_TRUE(loadNpcSkillAssistTable("n"));
    EXPECT_EQ(countNpcSkillAssist(), 0);
    EXPECT_FALSE(loadNpcSkillAssistTable("missing"));
}

}  // namespace

namespace {

// This and the next function give the item table the same signatures as the pointers in Table
// below, so one loop can drive both tables.
bool loadItemTableForTest(const std::string& path) {
    return loadItemTable(path);
}
bool findItemForTest(int32_t id) {
    return findItem(id) != nullptr;
}

// Items and skills both carry n 8-byte entries after each record; n claiming more than the file holds
// ends the load, keeping the whole records before it.
TEST_F(TableTest, TrailingEntryCountsAgainstTheBytesLeft) {
    struct Table {
        const char* label;
        size_t size, idAt, countAt;
        bool (*load)(const std::string&);
        bool (*found)(int32_t);
    };
    const Table tables[] = {
        {"items", 1016, 256, 1013, loadItemTableForTest, findItemForTest},
        {"skills", 1492, 0, 1488, loadSkillTable,
         [](int32_t id) -> bool { return findSkill(id) != nullptr; }},
    };
    struct Case {
        uint8_t n;
        size_t entryBytes;
        bool loadResult, secondFound;
    };
    // The tail must hold n * 8 bytes: 3 needs 24, so 23 is one short. 255 with 2040 bytes loads,
    // which shows the count byte is read as unsigned.
    const Case cases[] = {{0, 0, true, true},
                          {3, 24, true, true},
                          {255, 2040, true, true},
                          {3, 23, false, false},
                          {255, 0, false, false}};
    for (const Table& t : tables) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << t.label << " n=" << int(c.n) << " bytes=" << c.entryBytes);
            // Without this, records 1 and 2 from the previous case could satisfy the lookups.
            clearGameTables();
            Bytes first(t.size, 0), second(t.size, 0);
            put32(first, t.idAt, 1);
            put32(second, t.idAt, 2);
            put8(second, t.countAt, c.n);
            files.set("f", concat({first, second, Bytes(c.entryBytes, 9)}));
            EXPECT_EQ(t.load("f"), c.loadResult);
            // Record 1 has a count of 0 and is complete, so it must be found even when the load
            // itself reports failure.
            EXPECT_TRUE(t.found(1));
            EXPECT_EQ(t.found(2), c.secondFound);
        }
    }
}

}  // namespace
