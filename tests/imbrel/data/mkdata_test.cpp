// The data builder against records written byte by byte, and its refusals.
#include "literalrecords.h"
#include "tools/mkdata/mkdata_lib.h"

namespace {

// Uses EXPECT because ASSERT works only in functions returning void. After a refused source the
// caller still gets whatever was in out, so its own comparison usually fails as well, below the
// builder's error.
Bytes build(const std::string& source) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(MkData::buildTable(source, out, &error)) << error;
    return out;
}

// The source names every field that literalSword() sets to a non-zero value; fields left out must
// come out as zero. Change a value in one and it has to change in the other. The text after # on
// the name line also checks that a comment behind a value is ignored.
TEST(MkData, ItemSourceBuildsTheLiteralRecord) {
    Bytes built = build(R"(@table items
@output data/script/items.scr
[record]
name = "우검"   # converted to CP949
id = 70123
special_name = "전설"
use_parameter = 6
skin = 31
texture = 32
type = 7
reach = 40
price = 123456
stackable = 1
droppable = 1
slot_kind = 7
width = 1
height = 3
min_level = 10
max_level = 144
required_stats = 11 12 13 14 15
class_flags = 0 1 1 2
affiliation = 9
alignment = 2
gender = 1
min_karma = 5
min_stage = 2
min_ranks = 20 21 22 23 24 25 26 27
stat_bonuses = 100 101 102 103 104
stat_harmonies = -100 -101 -102 -103 -104
restore_outer = 250
max_outer_bonus = 300
max_outer_harmony = 301
restore_inner = 260
max_inner_bonus = 400
max_inner_harmony = 401
max_vigor_bonus = 50
max_vigor_harmony = 51
hit_rate = 0.25
dodge_rate = 0.125
critical_rate = 3.5
combat_values = 60 61 62 63
combat_harmonies = 70 71 72 73
durability = 999
map_id = 103
dest_x = 1500.5
dest_z = -20.25
set_id = 77
set_pieces = 4
quick_slot = 1
skill_id = 4711
)");
    // Comparing all 1016 bytes also catches a field that spills into its neighbour or into a gap,
    // which checking fields one by one would miss.
    EXPECT_EQ(built, literalSword());
    // The output path comes from the directive alone; the source needs no record for it.
    EXPECT_EQ(MkData::outputPath("@table items\n@output data/script/items.scr\n"), "data/script/items.scr");
}

// Entries are 8 bytes each and follow their own record, so they push the next one back. Two
// entries put the second item at 1016 + 16 = 1032 and its id at 1032 + 256. The count byte is
// filled in from the number of entry lines.
TEST(MkData, TrailingEntriesSetTheCountByte) {
    Bytes built = build("@table items\n[record]\nid = 1\nentry = 1 2\nentry = 3 4\n[record]\nid = 2\n");
    ASSERT_EQ(built.size(), 1016u + 16u + 1016u);
    EXPECT_EQ(built[1013], 2);
    // The entries lie at 1016 and 1024, each with two 32-bit values, so the values 1, 2, 3 and 4
    // start at 1016, 1020, 1024 and 1028. Looking at one byte is enough for such small numbers, as
    // the low byte comes first.
    EXPECT_EQ(built[1016], 1);
    EXPECT_EQ(built[1016 + 4], 2);
    EXPECT_EQ(built[1016 + 12], 4);
    EXPECT_EQ(built[1032 + 256], 2);
    Bytes skill = build("@table skills\n[record]\nid = 9\npassive = 4 60000\n");
    ASSERT_EQ(skill.size(), 1492u + 8u);
    EXPECT_EQ(skill[1488], 1);
    EXPECT_EQ(skill[1492], 4);
    // 60000 is 0xEA60, stored as 0x60 then 0xEA. It is above 32767, so a builder that limited the
    // value to signed 16 bits would refuse or change it.
    EXPECT_EQ(skill[1492 + 4] | (skill[1492 + 5] << 8), 60000);
}

// Same scheme as the item test, with literalSkill(). It also covers indexed fields such as
// required_item.1.id, and whole numbers given for float fields, as in cast_range = 300.
TEST(MkData, SkillSourceBuildsTheLiteralRecord) {
    Bytes built = build(R"(@table skills
[record]
id = 100321
group = 7
name = "한룡"
group_name = "group"
class = 3
form = 2
description = "line one/line two//four"
extra_line_1 = "extra one"
extra_line_2 = "0"
motions = 10 11 12 13 14
effects = 20 21 22 23 24
hit_effects = 30 31 32 33 34
sounds_1 = 40 41 42 43 44
sounds_2 = 50 51 52 53 54
follow_ups = 60 61 62 63 64
required_stats = 70 71 72 73 74
effect_scale = 1.25
hit_times = 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0
required_group = 8
required_skills = 101 102 103
required_skill_value = 55
next_skill = 100322
min_level = 12
kind = 5
targeting_mode = 2
cast_range = 300
area_radius = 64
max_targets = 4
point_cost = 3
weapon_class = 9
recharge = 25
required_item.0.type = 29
required_item.0.id = 5000
required_item.0.location = 1
required_item.1.id = 5001
cost_outer = 30000
cost_inner = 40
cost_vigor = 5
hit_rate = 0.5
critical_rate = 0.75
attack = 200
outer_defence = 150
restores = 80 81 82
absorbs = 90 91 92
move_figure = 2.5
)");
    Bytes literal = literalSkill();
    // The literal hit times are 0.1 x (i + 1) computed in float; the text gives the nearest floats.
    for (int i = 0; i < 10; ++i) {
        float f = 0.1f * (i + 1), g;
        // Copied out with memcpy because the buffer holds plain bytes; reading it through a float
        // pointer would break the aliasing rules.
        std::memcpy(&g, built.data() + 1220 + 4 * i, 4);
        EXPECT_FLOAT_EQ(f, g);
        // Once a hit time is close enough, the builder's bytes replace the literal ones, so the
        // exact comparison below still covers all the rest of the record.
        std::memcpy(literal.data() + 1220 + 4 * i, built.data() + 1220 + 4 * i, 4);
    }
    EXPECT_EQ(built, literal);
}

// Pairs a builder source with the function that gives the expected bytes. Holding a function
// pointer means the record is built when the test runs, not during static initialisation.
struct Case {
    const char* label;
    const char* source;
    Bytes (*literal)();
};

const Case CASES[] = {
    {"monster",
     "@table monsters\n[record]\nid = -5\nname = \"청룡\"\nmodel = 12\nlevel = 33\nmax_outer = 90\ngrade = "
     "2\n"
     "skills = 800 801\ntaming = 0.5\ncounts = 15\nbase_figures = 2.0\npet_gauge_max = 250\n",
     literalMonster},
    {"npc",
     "@table npcs\n[record]\nid = 12\nname = \"대장간\"\nmodel = 7\nalignment = 2\ngender = 1\n"
     "goods.3.first = 11\ngoods.3.item = 70001\ngoods.3.third = 5\ngoods.7.item = 70002\nquests = 301\n"
     "talk_quest = 400\ntalk_values = 3 4\ndelivery_quest = 401\ndelivery_progress = 4\ndelivery_items = 6\n"
     "dialogues = 9000 0 0 0 9004\n",
     literalNpc},
    {"dialogue", "@table dialogues\n[record]\nid = 2\nline.0.text = \"전설\"\nline.5.text = \"end\"\n",
     literalDialogue},
    {"quest",
     "@table quests\n[record]\nid = 301\ngroup = 4\ntitle = \"quest\"\nstep_count = 3\nslots = 10 11\n"
     "dialogues = 5000 0 0 5003\nresult_dialogue = 5010\ntask_count = 2\ntask.0.text = \"task one\"\n"
     "task.0.progress = 1\ntask.1.progress = 4\ntask.1.monsters = 900\ntask.1.items = 0 70001\ntask.1.fame = "
     "1.5\n"
     "task.1.experience = 1000\ntask.1.money = 2000\ntask.1.warp_z = 20\nkept_on_death = 1\nwarp_x = 100\n"
     "money_loss = 40\nkarma_stage = 2\nmin_level = 10\nclasses = 0 1\nalignment = 4\naffiliation_limit = "
     "2\n",
     literalQuest},
    {"help",
     "@table help\n[record]\nid = 12\nlinked = 13\nparent = 1\nclass_flags = 0 1\nlevel = 10\nlisted = 1\n"
     "title = \"help\"\nline.0.text = \"first line\"\nline.23.text = \"last line\"\n"
     "line_colours = 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 7\n",
     literalHelp},
    {"emote",
     "@table emotes\n[record]\nid = 5\ncategory = 1\nbutton = 30\nlink_key = 44\nx = 100\ny = 101\nicon_x = "
     "102\n"
     "icon_y = 103\nlabel_x = 104\nlabel_y = 105\n",
     literalEmote},
    {"chivalry", "@table chivalry\n[record]\nactor_id = 20\nserver = 2\nname = \"한룡\"\n", literalChivalry},
    {"upgrade", "@table upgrades\n[record]\nid = 3\nitem = 100\nmaterial = 501\nmin_form = 2\n",
     literalUpgrade},
    {"extra",
     "@table extra_items\n[record]\nitem_id = 70123\ndefault_scale = 1.5\ngrab_site = 3\noffset_x = "
     "-4\nscale_z = 120\n"
     "rotate_z = 270\n",
     literalExtra},
    {"skill button",
     "@table skill_buttons\n[record]\nskill_id = 100321\ncategory = 2\nbutton = 17\nicon_texture = 55\ny = "
     "400\n"
     "name_y = 13\nmarks = 0 0 3\nlink_offsets = 0 0 7\nlink_atlas = 0 200\nlink_sizes = 0 0 0 0 0 22\n",
     literalSkillButton},
    {"npc skill buttons",
     "@table npc_skill_buttons\n@count 10\n[record]\nskill_id = 200\nbutton = 40\nicon_x = 6\n[record]\n"
     "skill_id = 201\nicon_y = 92\n",
     literalNpcSkillButtons},
};

TEST(MkData, EveryTableBuildsItsLiteralRecord) {
    // The label in the trace names the failing table, and since the checks are EXPECTs, one bad
    // table does not hide the others.
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(build(c.source), c.literal());
    }
}

TEST(MkData, RawBytesAndAFieldFilledToItsWidth) {
    Bytes built = build(
        "@table chivalry\n[record]\nname = \"\\xC3\\xBB\\\"q\\\\ 0123456789012345678901234567890123\"\n");
    ASSERT_EQ(built.size(), 52u);
    EXPECT_EQ(std::string(built.begin() + 12, built.end()),
              std::string("\xC3\xBB\"q\\ 0123456789012345678901234567890123"));
}

TEST(MkData, Refusals) {
    // The expected text only has to occur somewhere in the message, so its wording can grow
    // without breaking the test.
    struct Refusal {
        const char* source;
        const char* error;
    };
    // Several cases sit just past a limit: 256 for a one-byte field, 4294967296 for a 32-bit one,
    // five values for four class flags, 41 bytes for 40, and goods index 60 where 59 is the last.
    // The four-byte name is valid UTF-8 for an emoji, which CP949 cannot represent.
    const Refusal refusals[] = {
        {"[record]\nid = 1\n", "no @table"},
        {"@table nothing\n", "unknown table"},
        {"@table items\nid = 1\n", "line 2: a field before the first [record]"},
        {"@table items\n[record]\ncolour = 1\n", "unknown field colour"},
        {"@table items\n[record]\nwidth = 256\n", "out of range"},
        {"@table items\n[record]\nid = 4294967296\n", "out of range"},
        {"@table items\n[record]\nprice = ten\n", "not an integer"},
        {"@table items\n[record]\nhit_rate = fast\n", "not a number"},
        {"@table items\n[record]\nclass_flags = 1 1 1 1 1\n", "at most 4 values"},
        {"@table skills\n[record]\nhit_times = 1 2 3 4 5 6 7 8 9 10 11\n",
         "hit_times takes at most 10 values"},
        {"@table chivalry\n[record]\nname = \"01234567890123456789012345678901234567890\"\n",
         "41 bytes for a field of 40"},
        {"@table chivalry\n[record]\nname = unquoted\n", "quoted"},
        {"@table chivalry\n[record]\nname = \"\xF0\x9F\x98\x80\"\n", "not convertible"},
        {"@table npcs\n[record]\ngoods.60.item = 1\n", "goods index runs 0 to 59"},
        {"@table npcs\n[record]\ngoods.1.price = 1\n", "unknown field goods.1.price"},
        {"@table items\n[record]\nentry = 1\n", "an entry takes 2 values"},
        {"@table items\n@count 3\n", "this table has no count"},
        {"@table items\n[record]\nid\n", "expected name = value"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.source);
        Bytes out;
        // Fresh for every case, so that a message left from the previous one cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(MkData::buildTable(r.source, out, &error));
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

// A text table has no records or fields. The two directive lines are dropped and everything after
// them is kept, quotes and line ends included, with only the encoding changed: 실 becomes the two
// bytes BD C7.
TEST(MkData, TextTablesAreConvertedWhole) {
    Bytes built =
        build("@table text\n@output data/script/product.txt\nB\nID 1\nSTUFF \"실\"\nPRODUCT \"우검\"\nE\n");
    EXPECT_EQ(std::string(built.begin(), built.end()),
              "B\nID 1\nSTUFF \"\xBD\xC7\"\nPRODUCT \"\xBF\xEC\xB0\xCB\"\nE\n");
}

}  // namespace
