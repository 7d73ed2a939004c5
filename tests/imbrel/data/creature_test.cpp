// Monsters, NPCs, their dialogues, quests and the character information record they build.
#include "imbrel/data/charinfo.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/skill.h"
#include "tablefixture.h"

namespace {

// Builds a zeroed 1564-byte monster record with the id in bytes 0-1 and the name from byte 2.
// Tests then overwrite single fields by offset.
Bytes mobRecord(int id, const char* name = "") {
    Bytes b(1564, 0);
    put16(b, 0, id);
    putStr(b, 2, name);
    return b;
}

TEST_F(TableTest, MonsterFieldsDerivedFiguresAndInformationRecord) {
    // Skill 800 exists before the monsters are loaded, so the monster's first skill entry has a
    // record to link to.
    Bytes skill(1492, 0);
    put32(skill, 0, 800);
    files.set("skills", skill);
    ASSERT_TRUE(loadSkillTable("skills"));

    // The id is a signed 16-bit number, so 0xFFFB reads as -5, the key used in findMob below. The
    // name runs from byte 2 to byte 19 with no terminator, and the model starts right behind it at
    // byte 20, so only the field width can end the name.
    Bytes b = mobRecord(0xFFFB, "abcdefghijklmnopqr");  // 18 bytes: fills the name field
    put16(b, 20, 12);
    put8(b, 52, 33);
    put16(b, 192, 90);
    put8(b, 204, 2);
    // Skill entries lie 8 bytes apart. The three cases are a known id, an id with no skill record
    // and zero; the last two both read as null.
    put32(b, 1468, 800);
    put32(b, 1476, 801);  // unknown skill
    put32(b, 1484, 0);
    putFloat(b, 1508, 0.5f);
    // Three 16-bit counts from byte 1512 pair with three floats from byte 1520. The figure is the
    // base times count / 10 in whole numbers, so 15 gives a factor of 1 and 9 gives 0. The value
    // is the base times 2.5, truncated, for both of those counts. A count of 0 switches both
    // results off, even though its base is 3.0.
    put16(b, 1512, 15);
    put16(b, 1514, 0);
    put16(b, 1516, 9);
    putFloat(b, 1520, 2.0f);
    putFloat(b, 1524, 3.0f);
    putFloat(b, 1528, 1.1f);
    put16(b, 1532, 250);
    files.set("mobs", b);
    ASSERT_TRUE(loadMobTable("mobs"));
    const MobData* m = findMob(-5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name(), "abcdefghijklmnopqr");
    EXPECT_EQ(m->model(), 12);
    // Model 12 gives species index 52, an offset of 40, while the NPC test below gets 207 from
    // model 7, an offset of 200.
    EXPECT_EQ(m->speciesIndex(), 52);
    EXPECT_EQ(m->level(), 33);
    EXPECT_EQ(m->maxOuter(), 100);  // 90 stored
    EXPECT_EQ(m->grade(), 2);
    EXPECT_EQ(m->skill(0), findSkill(800));
    EXPECT_EQ(m->skill(1), nullptr);
    EXPECT_EQ(m->skill(2), nullptr);
    EXPECT_FLOAT_EQ(m->tamingFigure(), 0.5f);
    EXPECT_EQ(m->petGaugeMax(), 250);
    // Count 15 with base 2.0: 2.0 x (15 / 10) and trunc(2.0 x 2.5).
    EXPECT_FLOAT_EQ(m->derivedFigure(0), 2.0f);
    EXPECT_EQ(m->derivedValue(0), 5);
    EXPECT_FLOAT_EQ(m->derivedFigure(1), 0.0f);  // count 0: unset
    EXPECT_EQ(m->derivedValue(1), 0);
    EXPECT_FLOAT_EQ(m->derivedFigure(2), 0.0f);  // count 9: 9 / 10 = 0
    EXPECT_EQ(m->derivedValue(2), 2);            // trunc(2.75)
    // The information record: only the first 17 name bytes and the id at offset 48.
    const uint8_t* info = m->info().data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info), 17), "abcdefghijklmnopq");
    EXPECT_EQ(m->info().name(), "abcdefghijklmnopq");
    // The id is stored low byte first, so 0xFFFB becomes 0xFB and then 0xFF.
    EXPECT_EQ(info[48], 0xFB);
    EXPECT_EQ(info[49], 0xFF);
    // Apart from the name and the id, the 336-byte record must stay zero. Starting at 17 also
    // proves that the 18th name character was dropped and not written past the field.
    for (size_t i = 17; i < 336; ++i) {
        if (i != 48 && i != 49) {
            ASSERT_EQ(info[i], 0) << i;
        }
    }
}

TEST_F(TableTest, MonsterOuterPowerAndGradeEdges) {
    struct Case {
        int stored, reads;
    };
    // The reading is the stored number plus 10, capped at the 16-bit maximum. So -10 gives 0,
    // while 32760 would give 32770 and reads as 32767 instead of wrapping to a negative number.
    const Case outers[] = {{90, 100}, {0, 10}, {-10, 0}, {32767, 32767}, {32760, 32767}};
    Bytes file;
    int id = 1;
    for (const Case& c : outers) {
        Bytes b = mobRecord(id++);
        put16(b, 192, c.stored);
        file = concat({file, b});
    }
    Bytes graded = mobRecord(50);
    // Grade 7 is out of range: it reads as 3, and the load still succeeds but logs the monster's
    // id and the stored grade.
    put8(graded, 204, 7);
    file = concat({file, graded});
    files.set("mobs", file);
    TraceCapture trace;
    ASSERT_TRUE(loadMobTable("mobs"));
    for (size_t i = 0; i < std::size(outers); ++i)
        EXPECT_EQ(findMob(static_cast<int>(i) + 1)->maxOuter(), outers[i].reads) << i;
    EXPECT_EQ(findMob(50)->grade(), 3);
    EXPECT_TRUE(trace.logged("monster 50 has grade 7"));
}

TEST_F(TableTest, MonsterDerivedFiguresSurviveHugeBaseFigures) {
    // Both counts are 20, because a count of 0 would give 0 without using the base. 3.0e38 times
    // 2.5 is far beyond a 32-bit integer and must end at INT32_MAX, and NaN must give 0.
    // Converting either one directly to an integer is undefined in C++.
    Bytes b = mobRecord(1);
    put16(b, 1512, 20);
    putFloat(b, 1520, 3.0e38f);
    put16(b, 1514, 20);
    put32(b, 1524, 0x7FC00000);  // NaN
    files.set("mobs", b);
    ASSERT_TRUE(loadMobTable("mobs"));
    EXPECT_EQ(findMob(1)->derivedValue(0), INT32_MAX);
    EXPECT_EQ(findMob(1)->derivedValue(1), 0);
}

// Builds a zeroed 852-byte NPC record with the same id and name positions as a monster record.
Bytes npcRecord(int id, const char* name = "") {
    Bytes b(852, 0);
    put16(b, 0, id);
    putStr(b, 2, name);
    return b;
}

TEST_F(TableTest, NpcFieldsAndInformationRecord) {
    // As a signed 16-bit number 0x8001 is -32767, which is the id looked up below.
    Bytes b = npcRecord(0x8001, "\xB4\xEB\xC0\xE5\xB0\xA3");
    put16(b, 20, 7);
    put8(b, 22, 2);
    put8(b, 23, 1);
    // Goods entries are 12 bytes each from byte 28, with the item id as the second of three 32-bit
    // numbers. Entry 3 starts at 28 + 36 = 64, so its item id is at byte 68.
    put32(b, 28 + 12 * 3, 11);
    put32(b, 28 + 12 * 3 + 4, 70001);
    put32(b, 28 + 12 * 3 + 8, 5);
    put32(b, 28 + 12 * 7 + 4, 70002);
    // Entry 59 is the last, as 28 + 12 x 60 = 748 is where the offered quests begin. An item id of
    // 0 marks an entry without goods, and such entries are left out of goodsItems.
    put32(b, 28 + 12 * 59 + 4, 0);
    put16(b, 748, 301);
    // The 32 offered quests take two bytes each, so index 31 sits at byte 810 and the talk quest
    // follows at 812. Index 32 must therefore read as 0 and not as the neighbouring 400.
    put16(b, 748 + 2 * 31, 332);
    put16(b, 812, 400);
    put8(b, 814, 3);
    // Talk values are single bytes from 814 to 825, which makes index 11 the last one before the
    // delivery quest at 826.
    put8(b, 825, 9);
    put16(b, 826, 401);
    put8(b, 828, 4);
    put8(b, 829, 6);
    for (int i = 0; i < 5; ++i) put32(b, 832 + 4 * i, 9000 + i);
    files.set("npcs", b);
    ASSERT_TRUE(loadNpcTable("npcs"));
    const NpcData* n = findNpc(-32767);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(findNpcByName("\xB4\xEB\xC0\xE5\xB0\xA3"), n);
    EXPECT_EQ(n->model(), 7);
    EXPECT_EQ(n->speciesIndex(), 207);
    EXPECT_EQ(n->alignment(), 2);
    EXPECT_EQ(n->gender(), 1);
    // Goods only in entries 3 and 7: two goods.
    EXPECT_EQ(n->goodsItems(), (std::vector<int32_t>{70001, 70002}));
    EXPECT_EQ(n->goodsFirst(3), 11);
    EXPECT_EQ(n->goodsThird(3), 5);
    EXPECT_EQ(n->offeredQuest(0), 301);
    EXPECT_EQ(n->offeredQuest(31), 332);
    EXPECT_EQ(n->offeredQuest(32), 0);
    EXPECT_EQ(n->talkQuest(), 400);
    EXPECT_EQ(n->talkValue(0), 3);
    EXPECT_EQ(n->talkValue(11), 9);
    EXPECT_EQ(n->deliveryQuest(), 401);
    EXPECT_EQ(n->deliveryProgress(), 4);
    EXPECT_EQ(n->deliveryItems(), 6);
    EXPECT_EQ(n->dialogue(0), 9000);
    EXPECT_EQ(n->dialogue(4), 9004);
    const uint8_t* info = n->info().data();
    EXPECT_EQ(n->info().name(), "\xB4\xEB\xC0\xE5\xB0\xA3");
    // The information record has its own layout, the one the CharInfo test below reads: alignment
    // at 34, gender at 40 and the id at 48. In the table record alignment and gender are at 22 and
    // 23, so zeros at those positions show that the table bytes were not copied over as they
    // stand.
    EXPECT_EQ(info[34], 2);
    EXPECT_EQ(info[40], 1);
    EXPECT_EQ(info[48], 0x01);
    EXPECT_EQ(info[49], 0x80);
    EXPECT_EQ(info[22], 0);
    EXPECT_EQ(info[23], 0);
}

TEST_F(TableTest, DialogueLinesReadToTheirWidth) {
    // A dialogue record is 12 bytes followed by six lines of 64 bytes, 12 + 6 x 64 = 396.
    Bytes b(396, 0);
    put32(b, 0, 2);
    for (int i = 0; i < 5; ++i) putStr(b, 12 + 64 * i, "line " + std::to_string(i));
    Bytes full(396, 0);
    put32(full, 0, 4);
    // This line has no terminator and ends exactly at the end of the file, so a read that ignored
    // the width would run past the data.
    std::fill(full.begin() + 12 + 64 * 5, full.end(), 'z');  // the last line fills its 64 bytes
    files.set("npc.scr", concat({b, full}));
    ASSERT_TRUE(loadNpcScriptTable("npc.scr"));
    const NpcScript* s = findTalkScript(2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->line(0), "line 0");
    EXPECT_EQ(s->line(4), "line 4");
    EXPECT_EQ(s->line(5), "");
    EXPECT_EQ(s->line(6), "");
    EXPECT_EQ(findTalkScript(4)->line(5), std::string(64, 'z'));
}

Bytes questRecord(int id) {
    Bytes b(4548, 0);
    put16(b, 0, id);
    return b;
}

TEST_F(TableTest, QuestFieldsReadFromTheirBytePositions) {
    Bytes b = questRecord(301);
    put8(b, 2, 4);
    putStr(b, 3, "\xC3\xB9 \xBF\xEB\xBF\xAA");
    put8(b, 64, 3);
    put8(b, 65, 10);
    put8(b, 66, 11);
    put8(b, 67, 12);
    // Four step dialogues fill bytes 72-87, and the fourth doubles as the description. The result
    // dialogue follows at 88, so stepDialogue(4) must give 0 and not 5010.
    for (int i = 0; i < 4; ++i) put32(b, 72 + 4 * i, 5000 + i);
    put32(b, 88, 5010);
    put8(b, 100, 3);
    putStr(b, 104, "task one");
    put8(b, 104 + 61, 1);
    // Task entries are 220 bytes each from byte 104. Inside an entry the progress is at 61, six
    // monster ids start at 68 and the items start at 92. Twenty entries end at 104 + 20 x 220 =
    // 4504, where the quest's own fields go on.
    putStr(b, 104 + 220, "task two");
    put8(b, 104 + 220 + 61, 4);
    put32(b, 104 + 220 + 68, 900);
    put32(b, 104 + 220 + 68 + 20, 905);
    put32(b, 104 + 220 + 92, 70001);
    putFloat(b, 104 + 220 + 180, 1.5f);
    put32(b, 104 + 220 + 184, 1000);
    put32(b, 104 + 220 + 188, 2000);
    putFloat(b, 104 + 220 + 192, 10.0f);
    putFloat(b, 104 + 220 + 196, 20.0f);
    put8(b, 104 + 440 + 61, 9);
    put8(b, 4504, 1);
    put8(b, 4505, 0);
    putFloat(b, 4508, 100.0f);
    putFloat(b, 4512, 200.0f);
    putFloat(b, 4516, 0.5f);
    put32(b, 4520, 30);
    put32(b, 4524, 40);
    put32(b, 4532, 2);
    put8(b, 4536, 10);
    put8(b, 4537, 50);
    put8(b, 4539, 1);
    // The class bytes run from 4539 for class 1 to 4542 for class 4. The next byte is the
    // alignment, so class 5 has to read as 0 and not as 4.
    put8(b, 4542, 1);
    put8(b, 4543, 4);
    put8(b, 4544, 2);
    files.set("quests", b);
    ASSERT_TRUE(loadQuestTable("quests"));
    const QuestData* q = findQuestInfo(301);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->group(), 4);
    EXPECT_EQ(q->title(), "\xC3\xB9 \xBF\xEB\xBF\xAA");
    EXPECT_EQ(q->stepCount(), 3);
    EXPECT_EQ(q->progressSlot(), 10);
    EXPECT_EQ(q->secondSlot(), 11);
    EXPECT_EQ(q->slotIndex(2), 12);
    EXPECT_EQ(q->stepDialogue(0), 5000);
    EXPECT_EQ(q->descriptionDialogue(), 5003);
    EXPECT_EQ(q->stepDialogue(4), 0);
    EXPECT_EQ(q->resultDialogue(), 5010);
    EXPECT_EQ(q->taskCount(), 3);
    EXPECT_EQ(q->taskText(1), "task two");
    EXPECT_EQ(q->taskProgress(1), 4);
    EXPECT_EQ(q->taskMonster(1, 0), 900);
    EXPECT_EQ(q->taskMonster(1, 5), 905);
    EXPECT_EQ(q->taskItem(1, 0), 70001);
    EXPECT_FLOAT_EQ(q->taskFame(1), 1.5f);
    EXPECT_EQ(q->taskExperience(1), 1000);
    EXPECT_EQ(q->taskMoney(1), 2000);
    EXPECT_FLOAT_EQ(q->taskWarpX(1), 10.0f);
    EXPECT_FLOAT_EQ(q->taskWarpZ(1), 20.0f);
    // Three task entries, the second current at progress 4.
    EXPECT_EQ(q->currentTask(4), 1);
    EXPECT_EQ(q->currentTask(1), 0);
    // The tasks hold progress 1, 4 and 9. Only an equal number matches, so 7 gives -1 and not the
    // nearest lower task.
    EXPECT_EQ(q->currentTask(7), -1);
    EXPECT_EQ(q->keptOnDeath(), 1);
    EXPECT_EQ(q->mayGiveUp(), 0);
    EXPECT_FLOAT_EQ(q->warpX(), 100.0f);
    EXPECT_FLOAT_EQ(q->warpZ(), 200.0f);
    EXPECT_FLOAT_EQ(q->fameLoss(), 0.5f);
    EXPECT_EQ(q->experienceLoss(), 30);
    EXPECT_EQ(q->moneyLoss(), 40);
    // This quest has fame, experience and money losses. A record with all of them zero counts as
    // free, as quest 2 shows in the next test.
    EXPECT_FALSE(q->givingUpIsFree());
    EXPECT_EQ(q->karmaStage(), 2);
    EXPECT_EQ(q->minLevel(), 10);
    EXPECT_EQ(q->maxLevel(), 50);
    EXPECT_EQ(q->classAllowed(1), 1);
    EXPECT_EQ(q->classAllowed(2), 0);
    EXPECT_EQ(q->classAllowed(4), 1);
    EXPECT_EQ(q->classAllowed(5), 0);
    EXPECT_EQ(q->alignment(), 4);
    EXPECT_EQ(q->affiliationLimit(), 2);
}

TEST_F(TableTest, QuestCountsUsedAsBoundsAreClampedWithALogLine) {
    Bytes b = questRecord(1);
    // The stored counts of 200 and 9 are cut to the 20 task entries and 4 steps a record has room
    // for, since later code loops up to them.
    put8(b, 100, 200);
    put8(b, 64, 9);
    // Only the last entry, index 19, holds progress 6, so finding it proves that the search still
    // covers all twenty after the cut.
    put8(b, 104 + 220 * 19 + 61, 6);
    Bytes free = questRecord(2);
    files.set("quests", concat({b, free}));
    TraceCapture trace;
    ASSERT_TRUE(loadQuestTable("quests"));
    const QuestData* q = findQuestInfo(1);
    EXPECT_EQ(q->taskCount(), 20);
    EXPECT_EQ(q->stepCount(), 4);
    EXPECT_EQ(q->currentTask(6), 19);
    // Indexes past the last entry give an empty text or 0 and do not touch the bytes behind it.
    EXPECT_EQ(q->taskText(20), "");
    EXPECT_EQ(q->taskProgress(25), 0);
    EXPECT_TRUE(trace.logged("quest 1 claims 200 task entries"));
    EXPECT_TRUE(trace.logged("quest 1 claims 9 steps"));
    EXPECT_TRUE(findQuestInfo(2)->givingUpIsFree());
    std::vector<int> ids;
    forEachQuest([&](const QuestData& d) {
        ids.push_back(d.id());
        return true;
    });
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));
}

TEST(CharInfo, FieldsAtTheirBytePositionsAndTheSlotStateOverlap) {
    uint8_t raw[336] = {};
    // Bytes 17 to 19 now hold 'h', 'i' and 'j', which lie outside the name field and must not show
    // up in name().
    std::memcpy(raw, "0123456789abcdefghij", 20);  // the name runs past 17 bytes
    raw[34] = 2;
    float karma = -1.5f;
    std::memcpy(raw + 36, &karma, 4);
    raw[40] = 2;
    raw[42] = 3;
    raw[44] = 4;
    raw[48] = 0xFB;
    raw[49] = 0xFF;
    raw[52] = 1;
    raw[53] = 8;
    raw[54] = 99;
    raw[56] = 0x10;
    raw[58] = 0x20;
    raw[60] = 103;
    raw[76] = 0x11;    // slot 0 item id
    // Slots are 12 bytes each from byte 76, so slot 13 covers 232-243. States are 8 bytes each
    // from byte 240, so state 0 covers 240-247 and shares four bytes with slot 13.
    raw[76 + 84] = 7;  // slot 7
    raw[232] = 0x42;   // slot 13 item id
    raw[240] = 47;     // state 0 id: also slot 13's bytes 8-9
    raw[242] = 3;
    raw[244] = 0xFF;
    raw[245] = 0xFF;
    raw[240 + 72] = 6;  // state 9
    raw[320] = 1;
    raw[324] = 77;
    raw[328] = 0x55;
    raw[332] = 0x66;
    CharInfo c(raw);
    EXPECT_EQ(c.name(), "0123456789abcdefg");
    EXPECT_EQ(c.alignment(), 2);
    EXPECT_FLOAT_EQ(c.karma(), -1.5f);
    EXPECT_EQ(c.gender(), 2);
    EXPECT_EQ(c.appearance1(), 3);
    EXPECT_EQ(c.appearance2(), 4);
    // The same two bytes that carry a monster's or NPC's id in the records above are read here as
    // a signed 16-bit class, so 0xFFFB gives -5.
    EXPECT_EQ(c.characterClass(), -5);
    EXPECT_EQ(c.stage(), 1);
    EXPECT_EQ(c.rank(), 8);
    EXPECT_EQ(c.level(), 99);
    EXPECT_EQ(c.outer(), 0x10);
    EXPECT_EQ(c.inner(), 0x20);
    EXPECT_EQ(c.mapId(), 103);
    EXPECT_EQ(c.slotItem(0), 0x11);
    EXPECT_EQ(c.slotItem(7), 7);
    EXPECT_EQ(c.slotItem(13), 0x42);
    // Slot 14 would begin at byte 244, inside state 0, where the bytes are 0xFF. The range check
    // returns 0 instead.
    EXPECT_EQ(c.slotItem(14), 0);
    EXPECT_EQ(c.stateId(0), 47);
    EXPECT_EQ(c.stateTime(0), 3);
    EXPECT_EQ(c.stateValue(0), -1);
    EXPECT_EQ(c.stateId(9), 6);
    // State 10 would begin at byte 320, which holds the battle mode 1, so this too has to be
    // refused by range.
    EXPECT_EQ(c.stateId(10), 0);
    EXPECT_EQ(c.battleMode(), 1);
    EXPECT_EQ(c.partyId(), 77);
    EXPECT_EQ(c.innerArtSkill(), 0x55);
    EXPECT_EQ(c.lightnessSkill(), 0x66);

    // Writing state 0 leaves slot 13's item id alone, and the reverse.
    c.setState(0, 12, 1, 2);
    // The slot is written after the state on purpose of the overlap: a setter that rewrote all 12
    // bytes of slot 13 would wipe the state id 12 at byte 240.
    c.setSlotItem(13, 999);
    EXPECT_EQ(c.slotItem(13), 999);
    EXPECT_EQ(c.stateId(0), 12);
    EXPECT_EQ(c.data()[240], 12);
    c.setName("a name longer than seventeen");
    EXPECT_EQ(c.name(), "a name longer tha");
    // The next letter of the new name would be 'n', so the 'h' from the raw bytes shows that
    // neither a further letter nor a terminator was written.
    EXPECT_EQ(c.data()[17], 'h');  // the byte after the name field is left as received
}

TEST(IDKey, OrdersByTypeThenSignedId) {
    compIDKey less;
    // The first number is the id and the second the type. Type decides first, so id 5 of type 1
    // comes before id 3 of type 2.
    EXPECT_TRUE(less({5, 1}, {3, 2}));
    EXPECT_FALSE(less({3, 2}, {5, 1}));
    // Within one type the ids compare as signed numbers; an unsigned comparison would put -1 after
    // 4.
    EXPECT_TRUE(less({-1, 2}, {4, 2}));
    EXPECT_FALSE(less({4, 2}, {-1, 2}));
    EXPECT_TRUE(less({100, 3}, {0, 9}));
    // A key must not be less than itself, as ordered containers rely on a strict ordering.
    EXPECT_FALSE(less({0, 0}, {0, 0}));
}

}  // namespace
