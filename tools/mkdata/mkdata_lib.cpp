/*
 * Compiles text sources into binary game tables, driven by a description of each record layout
 * rather than by code per table. tables() holds the layouts, and buildBinary() looks up each "name
 * = value" line there and stores the value at its offset in a zero-filled record. Text passes
 * through toCp949() on the way. buildFolder() does this for a whole tree: it first plans all
 * outputs, handing map, image, world, sound, effect and character sources to their own builders,
 * then writes them. run() is the command line on top and turns failures into exit codes.
 */
#include "tools/mkdata/mkdata_lib.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/usertable.h"
#include "tools/mkdata/charset.h"
#include "tools/mkdata/demoscript.h"
#include "tools/mkdata/effectset.h"
#include "tools/mkdata/imageset.h"
#include "tools/mkdata/mapwriter.h"
#include "tools/mkdata/soundset.h"
#include "tools/mkdata/worldset.h"
#include "tools/toolfiles.h"

namespace MkData {

namespace {

// How a value is stored. The numeric kinds make no difference between signed and unsigned, since
// storeNumber() accepts both ranges.
enum class Kind { U8, I16, I32, F32, TEXT };

// One named value, or an array of them, at a byte offset. The offset counts from the start of
// whatever holds the field: the record, one element of a group, or one trailing entry.
struct Field {
    Field(const char* n, size_t o, Kind k, size_t c = 1, size_t s = 0, size_t w = 0)
        : name(n), offset(o), kind(k), count(c), stride(s), width(w) {}
    const char* name;
    size_t offset;
    Kind kind;
    size_t count;   // array elements
    size_t stride;  // bytes between elements (0: the element's width)
    // Bytes reserved for a text, measured after conversion to CP949; 0 for the numeric kinds.
    size_t width;   // text fields
};

// An array of structures inside the record, addressed in a source as "prefix.N.field". Field f of
// element N lies at base + stride * N + f.offset, with N counted from 0.
struct Group {
    const char* prefix;
    size_t base;
    size_t stride;
    size_t count;
    std::vector<Field> fields;
};

// Entries of variable number that follow the fixed part of a record, so records of such a table
// differ in length and can't be found by multiplying an index by the record size.
struct Trailing {
    const char* key = "";    // source key of one entry
    size_t countOffset = 0;  // the record's entry-count byte
    size_t entrySize = 0;
    std::vector<Field> fields;  // the values of one entry, in order
};

// The layout of one table. The name is what a source gives after "@table", and the flags choose
// how buildTable() and buildBinary() treat the file as a whole.
struct Table {
    Table(const char* n, size_t size) : name(n), recordSize(size) {}
    const char* name;
    size_t recordSize;
    std::vector<Field> fields;
    std::vector<Group> groups;
    bool trailing = false;
    Trailing entries;
    bool countHeader = false;  // an int32 record count before the records
    bool single = false;       // the file is one record
    bool text = false;
};

// Spacing of array elements when a field gives no stride. TEXT would fall into the default, but
// storeField() deals with text before it asks for a width.
size_t widthOf(Kind k) {
    switch (k) {
        case Kind::U8:
            return 1;
        case Kind::I16:
            return 2;
        default:
            return 4;
    }
}

Field arr(const char* name, size_t offset, Kind kind, size_t count, size_t stride = 0) {
    return Field(name, offset, kind, count, stride, 0);
}
Field txt(const char* name, size_t offset, size_t width) {
    return Field(name, offset, Kind::TEXT, 1, 0, width);
}
Field u8(const char* name, size_t offset) {
    return Field(name, offset, Kind::U8);
}
Field i16(const char* name, size_t offset) {
    return Field(name, offset, Kind::I16);
}
Field i32(const char* name, size_t offset) {
    return Field(name, offset, Kind::I32);
}
Field f32(const char* name, size_t offset) {
    return Field(name, offset, Kind::F32);
}

// The list is built once, on the first call, and lives until the program ends, so the Table and
// Field pointers handed out by the lookups stay valid. Field names are the vocabulary of the
// source files: renaming one here makes existing sources fail with "unknown field".
const std::vector<Table>& tables() {
    static const std::vector<Table> all = [] {
        std::vector<Table> t;
        {
            using I = ItemData;
            Table items("items", I::RECORD_SIZE);
            // Some fields interleave. stat_bonuses and stat_harmonies both step 4 bytes but start
            // 2 apart, so bonus 0 is at +0, harmony 0 at +2 and bonus 1 at +4; the combat pairs
            // work the same way. class_flags starts one byte in because the first flag byte has
            // its own name, trainee_flag.
            items.fields = {
                txt("name", I::NAME, I::NAME_SIZE),
                i32("id", I::ID),
                txt("special_name", I::SPECIAL_NAME, I::SPECIAL_NAME_SIZE),
                i32("use_parameter", I::USE_PARAMETER),
                i32("skin", I::SKIN),
                i32("texture", I::TEXTURE),
                i16("type", I::TYPE),
                i32("reach", I::REACH),
                i32("price", I::PRICE),
                u8("stackable", I::STACKABLE),
                u8("droppable", I::DROPPABLE),
                u8("slot_kind", I::SLOT_KIND),
                u8("width", I::WIDTH),
                u8("height", I::HEIGHT),
                u8("min_level", I::MIN_LEVEL),
                u8("max_level", I::MAX_LEVEL),
                arr("required_stats", I::REQUIRED_STATS, Kind::I16, 5),
                arr("class_flags", I::CLASS_FLAGS + 1, Kind::U8, 4),
                u8("trainee_flag", I::CLASS_FLAGS),  // the classless trainees (class 0) may wear it
                i32("affiliation", I::AFFILIATION),
                u8("alignment", I::ALIGNMENT),
                u8("gender", I::GENDER),
                u8("min_karma", I::MIN_KARMA),
                u8("min_stage", I::MIN_STAGE),
                arr("min_ranks", I::MIN_RANKS, Kind::U8, I::MIN_RANK_COUNT),
                arr("stat_bonuses", I::STAT_BONUSES, Kind::I16, 5, 4),
                arr("stat_harmonies", I::STAT_BONUSES + 2, Kind::I16, 5, 4),
                i32("restore_outer", I::RESTORE_OUTER),
                i32("max_outer_bonus", I::MAX_OUTER_BONUS),
                i32("max_outer_harmony", I::MAX_OUTER_HARMONY),
                i32("restore_inner", I::RESTORE_INNER),
                i32("max_inner_bonus", I::MAX_INNER_BONUS),
                i32("max_inner_harmony", I::MAX_INNER_HARMONY),
                i16("max_vigor_bonus", I::MAX_VIGOR_BONUS),
                i16("max_vigor_harmony", I::MAX_VIGOR_HARMONY),
                f32("hit_rate", I::HIT_RATE),
                f32("dodge_rate", I::DODGE_RATE),
                f32("critical_rate", I::CRITICAL_RATE),
                arr("combat_values", I::COMBAT_VALUES, Kind::I16, 4, 4),
                arr("combat_harmonies", I::COMBAT_VALUES + 2, Kind::I16, 4, 4),
                i16("durability", I::DURABILITY),
                i32("map_id", I::MAP_ID),
                f32("dest_x", I::DEST_X),
                f32("dest_z", I::DEST_Z),
                i32("set_id", I::SET_ID),
                i32("set_pieces", I::SET_PIECES),
                u8("quick_slot", I::QUICK_SLOT),
                i32("skill_id", I::SKILL_ID),
            };
            items.trailing = true;
            // Each "entry = 7 20" line appends one entry with 7 at byte 0 and 20 at byte 4. The
            // count byte is filled in by buildBinary(), so it has no field of its own here.
            items.entries = {"entry", I::ENTRY_COUNT, I::ENTRY_SIZE, {i32("a", 0), i32("b", 4)}};
            t.push_back(items);
        }
        {
            using S = SkillData;
            Table skills("skills", S::RECORD_SIZE);
            skills.fields = {
                i32("id", S::ID),
                i32("group", S::GROUP),
                txt("name", S::NAME, S::NAME_SIZE),
                txt("group_name", S::GROUP_NAME, S::GROUP_NAME_SIZE),
                i16("class", S::CLASS),
                u8("form", S::FORM),
                txt("description", S::DESCRIPTION, S::DESCRIPTION_SIZE),
                txt("extra_line_1", S::EXTRA_LINE_1, S::EXTRA_LINE_1_SIZE),
                txt("extra_line_2", S::EXTRA_LINE_2, S::EXTRA_LINE_2_SIZE),
                arr("motions", S::MOTIONS, Kind::I32, 5),
                arr("effects", S::EFFECTS, Kind::I32, 5),
                arr("hit_effects", S::HIT_EFFECTS, Kind::I32, 5),
                f32("effect_scale", S::EFFECT_SCALE),
                arr("sounds_1", S::SOUNDS_1, Kind::I32, 5),
                arr("sounds_2", S::SOUNDS_2, Kind::I32, 5),
                arr("hit_times", S::HIT_TIMES, Kind::F32, S::HIT_TIME_COUNT),
                i32("required_group", S::REQUIRED_GROUP),
                arr("required_skills", S::REQUIRED_SKILLS, Kind::I32, 3),
                i32("required_skill_value", S::REQUIRED_SKILL_VALUE),
                i32("next_skill", S::NEXT_SKILL),
                i16("min_level", S::MIN_LEVEL),
                i16("kind", S::KIND),
                u8("targeting_mode", S::TARGETING_MODE),
                f32("cast_range", S::CAST_RANGE),
                f32("area_radius", S::AREA_RADIUS),
                i16("max_targets", S::MAX_TARGETS),
                i16("point_cost", S::POINT_COST),
                i16("weapon_class", S::WEAPON_CLASS),
                i16("recharge", S::RECHARGE),
                i16("cost_outer", S::COST_OUTER),
                i16("cost_inner", S::COST_INNER),
                i16("cost_vigor", S::COST_VIGOR),
                f32("hit_rate", S::HIT_RATE),
                f32("critical_rate", S::CRITICAL_RATE),
                i16("attack", S::ATTACK),
                i16("outer_defence", S::OUTER_DEFENCE),
                arr("restores", S::RESTORES, Kind::I16, 3),
                arr("absorbs", S::ABSORBS, Kind::I16, 3),
                f32("move_figure", S::MOVE_FIGURE),
                arr("required_stats", S::REQUIRED_STATS, Kind::I16, 5),
                arr("follow_ups", S::FOLLOW_UPS, Kind::I32, 5),
            };
            // Gives keys such as "required_item.0.id"; the offsets in the inner list count from
            // the start of one required item, not of the record.
            skills.groups = {{"required_item",
                              S::REQUIRED_ITEMS,
                              S::REQUIRED_ITEM_SIZE,
                              S::REQUIRED_ITEM_COUNT,
                              {i16("type", S::REQ_ITEM_TYPE), i32("id", S::REQ_ITEM_ID),
                               u8("location", S::REQ_ITEM_LOCATION), u8("consumed", S::REQ_ITEM_CONSUMED)}}};
            skills.trailing = true;
            // Both values are two bytes wide, yet the second sits at byte 4. Bytes 2 and 3 belong
            // to no field and stay zero, because each entry starts zero-filled.
            skills.entries = {"passive", S::ENTRY_COUNT, S::ENTRY_SIZE, {i16("index", 0), i16("value", 4)}};
            t.push_back(skills);
        }
        {
            using A = SkillAssist;
            Table a("skill_buttons", A::RECORD_SIZE);
            a.fields = {i32("skill_id", A::SKILL_ID),
                        u8("category", A::CATEGORY),
                        i32("button", A::BUTTON),
                        i32("icon_texture", A::ICON_TEXTURE),
                        i32("x", A::X),
                        i32("y", A::Y),
                        i32("icon_x", A::ICON_X),
                        i32("icon_y", A::ICON_Y),
                        i32("name_x", A::NAME_X),
                        i32("name_y", A::NAME_Y),
                        arr("marks", A::MARKS, Kind::U8, A::MARK_COUNT),
                        arr("link_offsets", A::LINK_OFFSETS, Kind::I32, 3),
                        arr("link_atlas", A::LINK_ATLAS, Kind::I32, 6),
                        arr("link_sizes", A::LINK_SIZES, Kind::I32, 6)};
            t.push_back(a);
            using N = NpcSkillAssist;
            Table n("npc_skill_buttons", N::RECORD_SIZE);
            n.fields = {i32("skill_id", N::SKILL_ID), i32("button", N::BUTTON), i32("icon_x", N::ICON_X),
                        i32("icon_y", N::ICON_Y)};
            // The file opens with a record count, which also lets a source use "@count".
            n.countHeader = true;
            t.push_back(n);
        }
        {
            using E = ExtraItemData;
            Table e("extra_items", E::RECORD_SIZE);
            e.fields = {i32("item_id", E::ITEM_ID),     f32("default_scale", E::DEFAULT_SCALE),
                        i32("grab_site", E::GRAB_SITE), i32("offset_x", E::OFFSET_X),
                        i32("offset_y", E::OFFSET_Y),   i32("scale_x", E::SCALE_X),
                        i32("scale_y", E::SCALE_Y),     i32("scale_z", E::SCALE_Z),
                        i32("rotate_x", E::ROTATE_X),   i32("rotate_y", E::ROTATE_Y),
                        i32("rotate_z", E::ROTATE_Z)};
            t.push_back(e);
        }
        {
            using M = MobData;
            Table m("monsters", M::RECORD_SIZE);
            // skills gives an explicit stride, so its values lie SKILL_STRIDE bytes apart instead
            // of packed at four; the bytes between them are not reachable from a source.
            m.fields = {i16("id", M::ID),
                        txt("name", M::NAME, M::NAME_SIZE),
                        i16("model", M::MODEL),
                        u8("level", M::LEVEL),
                        i16("max_outer", M::MAX_OUTER),
                        u8("grade", M::GRADE),
                        arr("skills", M::SKILLS, Kind::I32, M::SKILL_COUNT, M::SKILL_STRIDE),
                        f32("taming", M::TAMING),
                        arr("counts", M::COUNTS, Kind::I16, 3),
                        arr("base_figures", M::BASE_FIGURES, Kind::F32, 3),
                        i16("pet_gauge_max", M::PET_GAUGE_MAX)};
            t.push_back(m);
        }
        {
            using N = NpcData;
            Table n("npcs", N::RECORD_SIZE);
            n.fields = {i16("id", N::ID),
                        txt("name", N::NAME, N::NAME_SIZE),
                        i16("model", N::MODEL),
                        u8("alignment", N::ALIGNMENT),
                        u8("gender", N::GENDER),
                        arr("quests", N::QUESTS, Kind::I16, N::QUEST_COUNT),
                        i16("talk_quest", N::TALK_QUEST),
                        arr("talk_values", N::TALK_VALUES, Kind::U8, N::TALK_VALUE_COUNT),
                        i16("delivery_quest", N::DELIVERY_QUEST),
                        u8("delivery_progress", N::DELIVERY_PROGRESS),
                        u8("delivery_items", N::DELIVERY_ITEMS),
                        arr("dialogues", N::DIALOGUES, Kind::I32, N::DIALOGUE_COUNT)};
            // One shop slot is three integers, of which "item" is the middle one by name order;
            // "goods.3.item" writes at GOODS + 3 * GOODS_SIZE + GOODS_ITEM.
            n.groups = {{"goods",
                         N::GOODS,
                         N::GOODS_SIZE,
                         N::GOODS_COUNT,
                         {i32("first", 0), i32("item", N::GOODS_ITEM), i32("third", N::GOODS_THIRD)}}};
            t.push_back(n);
            using D = NpcScript;
            Table d("dialogues", D::RECORD_SIZE);
            d.fields = {i32("id", D::ID)};
            // The single text field is as wide as the stride, so the lines lie back to back and a
            // line may use the whole of its element.
            d.groups = {{"line", D::LINES, D::LINE_SIZE, D::LINE_COUNT, {txt("text", 0, D::LINE_SIZE)}}};
            t.push_back(d);
        }
        {
            using Q = QuestData;
            Table q("quests", Q::RECORD_SIZE);
            q.fields = {i16("id", Q::ID),
                        u8("group", Q::GROUP),
                        txt("title", Q::TITLE, Q::TITLE_SIZE),
                        u8("step_count", Q::STEP_COUNT),
                        arr("slots", Q::PROGRESS_SLOT, Kind::U8, Q::SLOT_INDEX_COUNT),
                        arr("dialogues", Q::DIALOGUES, Kind::I32, Q::DIALOGUE_COUNT),
                        i32("result_dialogue", Q::RESULT_DIALOGUE),
                        u8("task_count", Q::TASK_COUNT),
                        u8("kept_on_death", Q::KEPT_ON_DEATH),
                        u8("may_give_up", Q::MAY_GIVE_UP),
                        f32("warp_x", Q::WARP_X),
                        f32("warp_z", Q::WARP_Z),
                        f32("fame_loss", Q::FAME_LOSS),
                        i32("experience_loss", Q::EXPERIENCE_LOSS),
                        i32("money_loss", Q::MONEY_LOSS),
                        i32("karma_stage", Q::KARMA_STAGE),
                        u8("min_level", Q::MIN_LEVEL),
                        u8("max_level", Q::MAX_LEVEL),
                        arr("classes", Q::CLASSES, Kind::U8, Q::CLASS_COUNT),
                        u8("alignment", Q::ALIGNMENT),
                        u8("affiliation_limit", Q::AFFILIATION_LIMIT)};
            // A task mixes text, numbers and arrays. "task.2.monsters = 5 6" fills the first two
            // targets of the third task and leaves its other targets at zero.
            q.groups = {
                {"task",
                 Q::TASKS,
                 Q::TASK_SIZE,
                 Q::MAX_TASKS,
                 {txt("text", 0, Q::TASK_TEXT_SIZE), u8("progress", Q::TASK_PROGRESS),
                  arr("monsters", Q::TASK_MONSTERS, Kind::I32, Q::TASK_TARGET_COUNT),
                  arr("items", Q::TASK_ITEMS, Kind::I32, Q::TASK_TARGET_COUNT), f32("fame", Q::TASK_FAME),
                  i32("experience", Q::TASK_EXPERIENCE), i32("money", Q::TASK_MONEY),
                  f32("warp_x", Q::TASK_WARP_X), f32("warp_z", Q::TASK_WARP_Z)}}};
            t.push_back(q);
        }
        {
            using H = HelpData;
            Table h("help", H::RECORD_SIZE);
            h.fields = {i32("id", H::ID),
                        i32("unlisted", H::UNLISTED),
                        u8("linked", H::LINKED),
                        i32("parent", H::PARENT),
                        arr("class_flags", H::CLASS_FLAGS, Kind::U8, H::CLASS_COUNT),
                        u8("level", H::LEVEL),
                        u8("listed", H::LISTED),
                        txt("title", H::TITLE, H::TITLE_SIZE),
                        arr("line_colours", H::LINE_COLOURS, Kind::U8, H::LINE_COUNT)};
            h.groups = {{"line", H::LINES, H::LINE_SIZE, H::LINE_COUNT, {txt("text", 0, H::LINE_SIZE)}}};
            t.push_back(h);
            using E = EmoticonAssist;
            Table e("emotes", E::RECORD_SIZE);
            e.fields = {i32("id", E::ID),
                        u8("category", E::CATEGORY),
                        i32("button", E::BUTTON),
                        i32("link_key", E::LINK_KEY),
                        i32("x", E::X),
                        i32("y", E::Y),
                        i32("icon_x", E::ICON_X),
                        i32("icon_y", E::ICON_Y),
                        i32("label_x", E::LABEL_X),
                        i32("label_y", E::LABEL_Y)};
            t.push_back(e);
            using C = ChivalryData;
            Table c("chivalry", C::RECORD_SIZE);
            c.fields = {i32("actor_id", C::ACTOR_ID), i32("server", C::SERVER),
                        txt("name", C::NAME, C::NAME_SIZE)};
            t.push_back(c);
            using U = UpgradeData;
            Table u("upgrades", U::RECORD_SIZE);
            u.fields = {i32("id", U::ID), i32("item", U::ITEM), i32("material", U::MATERIAL),
                        i32("min_form", U::MIN_FORM)};
            t.push_back(u);
            // The per-level tables: one record holding the five class records and both level tables.
            namespace L = UserTableLayout;
            Table users("users", L::SIZE);
            users.fields = {arr("experience", L::EXPERIENCE, Kind::I32, L::LEVELS),
                            arr("steps", L::STEPS, Kind::U8, L::LEVELS)};
            // The class records start at byte 0 of the one big record, hence the base of 0. Each
            // takes nine 16-bit divisors and nine floats, for example through "class.1.values".
            users.groups = {
                {"class",
                 0,
                 L::CLASS_RECORD_SIZE,
                 L::CLASS_COUNT,
                 {arr("divisors", L::DIVISORS, Kind::I16, 9), arr("values", L::VALUES, Kind::F32, 9)}}};
            // A second [record] line is refused for this table, since the file as a whole is that
            // one record.
            users.single = true;
            t.push_back(users);
            // The chat command words (their reader lives with the chat commands).
            Table tc("text_commands", 52);
            // The word ends at byte 44 and the flag takes one byte, so bytes 45 to 47 belong to no
            // field and stay zero before link_key at 48.
            tc.fields = {i32("id", 0), txt("word", 4, 40), u8("flag", 44), i32("link_key", 48)};
            t.push_back(tc);
        }
        {
            // The notice and dialog tables (their readers live with the notice windows).
            Table ei("errorinfo", 58);
            // The fields fill the record exactly: 4 + 4 + 50 = 58 bytes.
            ei.fields = {i32("id", 0), i32("flag", 4), txt("text", 8, 50)};
            ei.countHeader = true;
            t.push_back(ei);
            // The menu hints: control id, window kind, two lines.
            Table ds("discript", 68);
            ds.fields = {i32("control", 0), i32("window", 4), txt("title", 8, 30), txt("text", 38, 30)};
            ds.countHeader = true;
            t.push_back(ds);
            Table mi("msginfo", 136);
            // line1 follows the one-byte buttons field directly at offset 5, without alignment.
            // The fields end at 69 + 64 = 133, so the last three bytes of the 136-byte record stay
            // zero.
            mi.fields = {i32("id", 0), u8("buttons", 4), txt("line1", 5, 64), txt("line2", 69, 64)};
            t.push_back(mi);
        }
        // Has no layout, only a name for findTable() and tableNames() to see. buildTable() takes
        // it aside before buildBinary() could meet the record size of 0.
        Table text("text", 0);
        text.text = true;
        t.push_back(text);
        return t;
    }();
    return all;
}

const Table* findTable(const std::string& name) {
    for (const Table& t : tables())
        if (name == t.name) return &t;
    return nullptr;
}

// Removing "\r" as well lets sources with CRLF line ends parse like those with LF, because
// std::getline cuts at "\n" only.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Drops a "#" comment that is not inside a quoted text.
std::string stripComment(const std::string& line) {
    // The scan has to follow the escapes that parseText() knows. In name = "a\"#b" # note, the
    // backslash skips the inner quote, so the first # still counts as quoted and only the second
    // starts the comment.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && quoted) {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

// Returns false in every case, so a caller can report and leave in one statement. The error
// pointer may be null, in which case the message is dropped.
bool fail(std::string* error, int line, const std::string& message) {
    if (error) *error = "line " + std::to_string(line) + ": " + message;
    return false;
}

// A quoted text value: CP949 bytes, with \xNN, \" and \\ escapes.
bool parseText(const std::string& value, std::string& out, std::string& problem) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        problem = "text values are quoted";
        return false;
    }
    out.clear();
    std::string literal;
    // Converts the plain characters gathered so far and appends them to out. It must run before a
    // raw \xNN byte is added, both to keep the order and because such a byte, mixed into the UTF-8
    // text, would be converted or refused instead of being stored as written.
    auto flush = [&]() {
        std::string converted;
        if (!toCp949(literal, converted)) return false;
        out += converted;
        literal.clear();
        return true;
    };
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        char c = value[i];
        if (c != '\\') {
            literal += c;
            continue;
        }
        // Only the closing quote is left after this backslash. Without the test, "ab\" would take
        // that quote as an escaped character although it ends the value.
        if (i + 2 >= value.size()) {
            problem = "a lone backslash";
            return false;
        }
        char e = value[++i];
        // Exactly two hex digits are read, so \x414 is the byte 0x41 followed by the character 4.
        // With fewer than two digits the branch is not taken and the escape is reported as
        // unknown.
        if (e == 'x' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
            if (!flush()) {
                problem = "text not convertible to CP949";
                return false;
            }
            out += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else if (e == '"' || e == '\\') {
            literal += e;
        } else {
            problem = std::string("unknown escape \\") + e;
            return false;
        }
    }
    if (!flush()) {
        problem = "text not convertible to CP949";
        return false;
    }
    return true;
}

// Parses one token and stores it at the offset. Nothing is written unless the whole token is a
// number that fits, and problem is set on every failure.
bool storeNumber(uint8_t* rec, size_t offset, Kind kind, const std::string& token, std::string& problem) {
    if (kind == Kind::F32) {
        char* end = nullptr;
        // strtof and strtoll set errno on a range error but don't clear it on success, so an old
        // value would make a good number fail.
        errno = 0;
        float f = std::strtof(token.c_str(), &end);
        if (end == token.c_str() || *end || errno == ERANGE) {
            problem = "not a number: " + token;
            return false;
        }
        RecordBytes::putF32(rec, offset, f);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    // Base 0 picks the base from the prefix: 0x10 is 16, and 010 is octal, hence 8.
    long long v = std::strtoll(token.c_str(), &end, 0);
    if (end == token.c_str() || *end || errno == ERANGE) {
        problem = "not an integer: " + token;
        return false;
    }
    long long lo, hi;
    switch (kind) {
        // Each range runs from the signed minimum to the unsigned maximum, so a source may write a
        // byte as -1 or as 255 and get 0xFF for both, while 256 and -129 are refused.
        case Kind::U8:
            lo = -128, hi = 255;
            break;
        case Kind::I16:
            lo = -32768, hi = 65535;
            break;
        default:
            lo = INT32_MIN, hi = UINT32_MAX;
            break;
    }
    if (v < lo || v > hi) {
        problem = "out of range: " + token;
        return false;
    }
    if (kind == Kind::U8) RecordBytes::putU8(rec, offset, static_cast<uint8_t>(v));
    if (kind == Kind::I16) RecordBytes::putU16(rec, offset, static_cast<uint16_t>(v));
    if (kind == Kind::I32) RecordBytes::putU32(rec, offset, static_cast<uint32_t>(v));
    return true;
}

// Stores a whole value, text or a list of numbers, for one field. base is 0 for a plain field and
// the start of the element for a field in a group, so the same code serves both.
bool storeField(uint8_t* rec, size_t base, const Field& f, const std::string& value, std::string& problem) {
    if (f.kind == Kind::TEXT) {
        std::string text;
        if (!parseText(value, text, problem)) return false;
        // Checked on the converted bytes, not on the source text: a Hangul syllable takes three
        // bytes in UTF-8 but two in CP949, so ten of them need a width of 20. Text that fills the
        // field exactly is accepted.
        if (text.size() > f.width) {
            problem =
                "text of " + std::to_string(text.size()) + " bytes for a field of " + std::to_string(f.width);
            return false;
        }
        RecordBytes::putText(rec, base + f.offset, f.width, text);
        return true;
    }
    std::istringstream in(value);
    std::string token;
    size_t i = 0;
    // With a stride of 4, the 16-bit values of "stat_bonuses = 1 2" go to +0 and +4; with none
    // they would be packed at +0 and +2.
    size_t stride = f.stride ? f.stride : widthOf(f.kind);
    while (in >> token) {
        // Refusing the extra value keeps the write inside the field. Fewer values than the array
        // holds are fine, and the elements not named keep what they had, which is zero in a fresh
        // record.
        if (i >= f.count) {
            problem = std::string(f.name) + " takes at most " + std::to_string(f.count) + " values";
            return false;
        }
        if (!storeNumber(rec, base + f.offset + stride * i, f.kind, token, problem)) return false;
        ++i;
    }
    if (i == 0) {
        problem = "no value";
        return false;
    }
    return true;
}

const Field* fieldNamed(const std::vector<Field>& fields, const std::string& name) {
    for (const Field& f : fields)
        if (name == f.name) return &f;
    return nullptr;
}

// A record while its lines are being read. The trailing entries are kept apart from the fixed
// bytes because their lines may be mixed with field lines in any order; the two are joined when
// the file is put together.
struct Record {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> entries;
    size_t entryCount = 0;
};

// Reads the source line by line. Each line is blank, a directive, a [record] line or a "key =
// value" that applies to the latest record. The first problem ends the build with its line number,
// and out is touched only after every line has been accepted.
bool buildBinary(const Table& table, const std::string& source, std::vector<uint8_t>& out,
                 std::string* error) {
    std::vector<Record> records;
    long long headerCount = -1;
    std::istringstream in(source);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(stripComment(raw));
        if (line.empty()) continue;
        // The remaining directives, such as @table and @output, are read by directive() and
        // directives(), so they are passed over here.
        if (line[0] == '@') {
            if (line.rfind("@count", 0) == 0) {
                if (!table.countHeader) return fail(error, lineNo, "this table has no count");
                // Skips the six characters of "@count". The number replaces the real count in the
                // header without adding records: "@count 99" above two records stores 99. A
                // negative number falls back to the real count.
                headerCount = std::strtoll(line.c_str() + 6, nullptr, 0);
            }
            continue;
        }
        if (line == "[record]") {
            if (table.single && !records.empty()) return fail(error, lineNo, "this table has one record");
            // Zero-filled, so fields a source leaves out and bytes that no field names come out as
            // 0.
            records.push_back(Record{std::vector<uint8_t>(table.recordSize, 0), {}, 0});
            continue;
        }
        // Only the first "=" separates, so a quoted text may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) return fail(error, lineNo, "expected name = value");
        if (records.empty()) return fail(error, lineNo, "a field before the first [record]");
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        Record& rec = records.back();
        std::string problem;
        // Repeating this key adds another entry each time, whereas repeating an ordinary field
        // overwrites the earlier value.
        if (table.trailing && key == table.entries.key) {
            std::vector<uint8_t> entry(table.entries.entrySize, 0);
            std::istringstream values(value);
            std::string token;
            size_t i = 0;
            while (values >> token) {
                if (i >= table.entries.fields.size())
                    return fail(error, lineNo, "too many values for one entry");
                // Tokens are matched to the entry's fields by position, which makes the order of
                // that list part of the source format.
                const Field& f = table.entries.fields[i++];
                if (!storeNumber(entry.data(), f.offset, f.kind, token, problem))
                    return fail(error, lineNo, problem);
            }
            // Unlike an array field, an entry must be complete; a missing value is not filled with
            // zero.
            if (i != table.entries.fields.size())
                return fail(error, lineNo,
                            "an entry takes " + std::to_string(table.entries.fields.size()) + " values");
            // The count is stored in a single byte, so a 256th entry would wrap it to 0.
            if (rec.entryCount == 255) return fail(error, lineNo, "at most 255 entries");
            rec.entries.insert(rec.entries.end(), entry.begin(), entry.end());
            ++rec.entryCount;
            continue;
        }
        if (const Field* f = fieldNamed(table.fields, key)) {
            if (!storeField(rec.bytes.data(), 0, *f, value, problem)) return fail(error, lineNo, problem);
            continue;
        }
        // prefix.N.field
        size_t d1 = key.find('.');
        // Splits at the first two dots: "task.2.warp_x" becomes prefix "task", index "2" and field
        // "warp_x". With fewer than two dots the key can't name a group field and falls through to
        // the error below.
        size_t d2 = d1 == std::string::npos ? std::string::npos : key.find('.', d1 + 1);
        if (d2 != std::string::npos) {
            std::string prefix = key.substr(0, d1);
            std::string index = key.substr(d1 + 1, d2 - d1 - 1);
            std::string sub = key.substr(d2 + 1);
            for (const Group& g : table.groups) {
                if (prefix != g.prefix) continue;
                char* end = nullptr;
                unsigned long n = std::strtoul(index.c_str(), &end, 10);
                // The empty test is needed because strtoul turns "" into 0 without stopping at a
                // bad character. A negative index wraps to a huge unsigned number and is caught by
                // the comparison with the count.
                if (index.empty() || *end || n >= g.count)
                    return fail(error, lineNo, prefix + " index runs 0 to " + std::to_string(g.count - 1));
                const Field* f = fieldNamed(g.fields, sub);
                if (!f) return fail(error, lineNo, "unknown field " + key);
                if (!storeField(rec.bytes.data(), g.base + g.stride * n, *f, value, problem))
                    return fail(error, lineNo, problem);
                // A continue here would only move on to the next group. The jump leaves both
                // loops' bodies and skips the unknown-field error.
                goto stored;
            }
        }
        return fail(error, lineNo, std::string("unknown field ") + key + " for table " + table.name);
    stored:;
    }
    out.clear();
    if (table.countHeader) {
        uint8_t head[4];
        RecordBytes::putU32(head, 0, static_cast<uint32_t>(headerCount >= 0 ? headerCount : records.size()));
        out.insert(out.end(), head, head + 4);
    }
    for (Record& r : records) {
        // Written last, so the stored byte matches the entries that follow, whatever a field may
        // have put at that offset.
        if (table.trailing) r.bytes[table.entries.countOffset] = static_cast<uint8_t>(r.entryCount);
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        out.insert(out.end(), r.entries.begin(), r.entries.end());
    }
    return true;
}

// Collects the value of every line with this name, in source order. The name must be followed by a
// space, so "@outputs x" does not count as "@output", and a line without a value is ignored.
std::vector<std::string> directives(const std::string& source, const char* name) {
    std::istringstream in(source);
    std::string line;
    std::string prefix = std::string("@") + name;
    std::vector<std::string> found;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() && line[prefix.size()] == ' ')
            found.push_back(trim(line.substr(prefix.size())));
    }
    return found;
}

// Returns the value of the first matching line. A missing directive and one without a value both
// give an empty string, which callers treat as absent.
std::string directive(const std::string& source, const char* name) {
    std::istringstream in(source);
    std::string line;
    std::string prefix = std::string("@") + name;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.rfind(prefix, 0) == 0 && (line.size() == prefix.size() || line[prefix.size()] == ' '))
            return trim(line.substr(prefix.size()));
    }
    return {};
}

// An "@output" path as a relative path that stays inside the output folder, or empty when it
// would leave it (absolute, or climbing out with ".."): a source must not be able to overwrite
// files elsewhere on the machine.
std::filesystem::path containedOutput(const std::string& output) {
    namespace fs = std::filesystem;
    fs::path p(output);
    // An absolute path has to go here, because joining it to the output folder later would replace
    // that folder instead of extending it.
    if (p.empty() || p.has_root_path()) return {};
    // Normalising first brings hidden climbs to the front: "a/../../b" becomes "../b" and is
    // refused below, while "a/../b" becomes "b" and passes. It also gives "a/./b" and "a/b" one
    // spelling, which the duplicate check in buildFolder() relies on. This works on the text of
    // the path alone and never looks at the disk.
    p = p.lexically_normal();
    // "a/.." normalises to ".", and "dir/" has no file name; neither names a file to write.
    if (p.empty() || p == "." || *p.begin() == ".." || !p.has_filename()) return {};
    return p;
}

}  // namespace

std::vector<std::string> tableNames() {
    std::vector<std::string> names;
    for (const Table& t : tables()) names.push_back(t.name);
    return names;
}

// Converts a whole string or fails: out is left empty when the text is not valid UTF-8 or has a
// character that CP949 lacks.
bool toCp949(const std::string& utf8, std::string& out) {
    out.clear();
    if (utf8.empty()) return true;
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // CP949 needs at most two bytes for a character and UTF-8 at least one, so twice the input
    // size always holds the result and one iconv call is enough.
    std::string buffer(utf8.size() * 2 + 8, '\0');
    // iconv wants a non-const pointer because it advances it; the text itself is only read.
    char* src = const_cast<char*>(utf8.data());
    size_t srcLeft = utf8.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Closed before the result is tested, so the descriptor is released on failure too.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || srcLeft != 0) return false;
    // dstLeft is the unused rest of the buffer, so the difference is the number of bytes produced.
    out.assign(buffer.data(), buffer.size() - dstLeft);
    return true;
}

// Gives the first "@output" only, while buildFolder() writes to all of them.
std::string outputPath(const std::string& source) {
    return directive(source, "output");
}

// Uses the table named by the caller and doesn't compare it with an "@table" line in the source.
bool buildTable(const std::string& table, const std::string& source, std::vector<uint8_t>& out,
                std::string* error) {
    const Table* t = findTable(table);
    if (!t) {
        if (error) *error = "unknown table " + table;
        return false;
    }
    if (!t->text) return buildBinary(*t, source, out, error);
    // Text tables: every line but the directives, converted as a whole.
    std::istringstream in(source);
    std::string line, body;
    while (std::getline(in, line)) {
        // Tested on the untrimmed line, so a directive is dropped only when it starts in the first
        // column. Blank lines and "#" lines are content here and are kept.
        if (line.rfind("@table", 0) == 0 || line.rfind("@output", 0) == 0) continue;
        // getline removes the line break, so it is put back; the last line therefore ends in one
        // even if the source did not. A "\r" before it stays part of the line.
        body += line;
        body += '\n';
    }
    std::string converted;
    if (!toCp949(body, converted)) {
        if (error) *error = "text not convertible to CP949";
        return false;
    }
    out.assign(converted.begin(), converted.end());
    return true;
}

// Takes the table name from the source's own "@table" line and passes the rest to the overload
// above.
bool buildTable(const std::string& source, std::vector<uint8_t>& out, std::string* error) {
    std::string table = directive(source, "table");
    if (table.empty()) {
        if (error) *error = "no @table line";
        return false;
    }
    return buildTable(table, source, out, error);
}

// Works in two stages over one plan. The first loop turns every source into planned files with a
// checked, unclaimed path, and the second builds what is still text and writes the files in plan
// order.
bool buildFolder(const std::string& srcFolder, const std::string& outFolder, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> sources;
    for (const auto& e : fs::recursive_directory_iterator(srcFolder, ec))
        if (e.is_regular_file() && e.path().extension() == ".txt") sources.push_back(e.path());
    if (ec) {
        if (error) *error = srcFolder + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified. Sorting makes the order of the writes, and which of two
    // clashing sources is reported, the same on every run.
    std::sort(sources.begin(), sources.end());
    // Every source is read and its output checked before anything is written, so a refused
    // set leaves the output folder as it was.
    struct Planned {
        // One file to write. Either built is true and bytes holds the finished content, or text
        // holds a table source that is still to be compiled.
        fs::path source;
        std::string text;
        fs::path output;
        std::vector<uint8_t> bytes;  // already built (the files of a map source)
        bool built = false;
    };
    std::vector<Planned> plan;
    // Maps each output path to the source that took it first. emplace() leaves an existing entry
    // alone and reports it, which is how two sources with the same output are found.
    std::map<fs::path, fs::path> claimedBy;
    for (const fs::path& p : sources) {
        Planned item{p, {}, {}, {}, false};
        std::string reason;
        if (!ToolFiles::readWhole(p.string(), item.text, reason)) {
            if (error) *error = "cannot read " + p.string() + ": " + reason;
            return false;
        }
        const bool map = isMapSource(item.text), images = isImageSource(item.text),
                   world = isWorldSource(item.text), sounds = isSoundSource(item.text),
                   effects = isEffectSource(item.text);
        // These sources generate their own set of files with paths chosen by the builder, so they
        // need no "@output" line. If more than one test matches, the order of the conditional
        // chain below decides.
        if (map || images || world || sounds || effects || isCharacterSource(item.text)) {
            std::vector<MapFile> files;
            std::string problem;
            CharacterSetDesc characters;
            bool built = map       ? buildMap(item.text, files, &problem)
                         : images  ? buildImageSet(item.text, files, &problem)
                         : world   ? buildWorldSet(item.text, files, &problem)
                         : sounds  ? buildSoundSet(item.text, files, &problem)
                         : effects ? buildEffectSet(item.text, files, &problem)
                                   : parseCharacterSource(item.text, characters, &problem);
            // A character source is only parsed in the chain above; its files are made here, once
            // the description is known to be good.
            if (built && !map && !images && !world && !sounds && !effects)
                files = buildCharacterSet(characters);
            if (!built) {
                if (error) *error = p.string() + ": " + problem;
                return false;
            }
            for (MapFile& f : files) {
                Planned built{p, {}, containedOutput(f.path), std::move(f.bytes), true};
                auto [it, fresh] = claimedBy.emplace(built.output, p);
                // containedOutput() gives an empty path for one it refuses, so this covers both a
                // bad path and one already claimed, including a clash between two files of the
                // same set.
                if (built.output.empty() || !fresh) {
                    if (error)
                        *error = p.string() + ": generated file " + f.path +
                                 " clashes or leaves the output folder";
                    return false;
                }
                plan.push_back(std::move(built));
            }
            continue;
        }
        // A source may name several outputs (one "@output" line each): the same bytes go to each.
        const std::vector<std::string> outputs = directives(item.text, "output");
        if (outputs.empty()) {
            if (error) *error = p.string() + ": no @output line";
            return false;
        }
        for (const std::string& output : outputs) {
            // Each output gets its own copy of the source text and is compiled separately in the
            // write loop.
            Planned copy = item;
            copy.output = containedOutput(output);
            if (copy.output.empty()) {
                if (error) *error = p.string() + ": @output " + output + " leaves the output folder";
                return false;
            }
            auto [it, fresh] = claimedBy.emplace(copy.output, p);
            if (!fresh) {
                if (error)
                    *error = it->second.string() + " and " + p.string() + " both have @output " +
                             copy.output.string();
                return false;
            }
            plan.push_back(std::move(copy));
        }
    }
    for (const Planned& item : plan) {
        std::vector<uint8_t> bytes = item.bytes;
        std::string problem;
        // Finished files skip this step; the others are compiled from their text now.
        if (!item.built && !buildTable(item.text, bytes, &problem)) {
            if (error) *error = item.source.string() + ": " + problem;
            return false;
        }
        // item.output is relative and normalised at this point, so the join stays below outFolder.
        fs::path target = fs::path(outFolder) / item.output;
        fs::create_directories(target.parent_path(), ec);
        std::string reason;
        if (!ToolFiles::writeWhole(target.string(), bytes, reason)) {
            if (error) *error = "cannot write " + target.string() + ": " + reason;
            return false;
        }
    }
    return true;
}

// Returns 0 on success, 1 when a command fails and 2 for a usage error. A known command with the
// wrong number of arguments matches none of the branches and ends at the usage text.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    if (args.size() == 3 && args[0] == "build") {
        if (!buildFolder(args[1], args[2], &error)) {
            err << "mkdata: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (args.size() == 3 && args[0] == "table") {
        std::string source, reason;
        if (!ToolFiles::readWhole(args[1], source, reason)) {
            err << "mkdata: cannot read " << args[1] << ": " << reason << "\n";
            return 1;
        }
        std::vector<uint8_t> bytes;
        if (!buildTable(source, bytes, &error)) {
            err << "mkdata: " << args[1] << ": " << error << "\n";
            return 1;
        }
        if (!ToolFiles::writeWhole(args[2], bytes, reason)) {
            err << "mkdata: cannot write " << args[2] << ": " << reason << "\n";
            return 1;
        }
        return 0;
    }
    // HOST and PORT come together or not at all: three arguments fall through to the usage text.
    // Without them the script points at port 10001 on the local machine.
    if ((args.size() == 2 || args.size() == 4) && args[0] == "demo-script") {
        const std::string host = args.size() == 4 ? args[2] : "127.0.0.1";
        const int port = args.size() == 4 ? std::atoi(args[3].c_str()) : 10001;
        const std::string text = writeDemoScript(demoAccounts(), host, port);
        std::string reason;
        if (!ToolFiles::writeWhole(args[1], std::vector<uint8_t>(text.begin(), text.end()), reason)) {
            err << "mkdata: cannot write " << args[1] << ": " << reason << "\n";
            return 1;
        }
        return 0;
    }
    if (args.size() == 1 && args[0] == "tables") {
        for (const std::string& n : tableNames()) out << n << "\n";
        return 0;
    }
    err << "usage: mkdata build SRC OUT | mkdata table SOURCE OUTFILE | mkdata tables | mkdata demo-script "
           "OUTFILE [HOST PORT]\n";
    return 2;
}

}  // namespace MkData
