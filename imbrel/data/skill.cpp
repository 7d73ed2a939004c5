/*
 * Loads skill records into one process-wide table and answers lookups by id, name and group from
 * it. loadSkillTable walks the file with a single cursor, taking a fixed record and then its tail
 * of entries, and turns each pair into a SkillData that the store keeps and the indexes point to.
 * A load adds to what the table already holds, so replacing the contents means calling
 * clearSkillTable first, after dropping pointers got from the finders.
 */
#include "imbrel/data/skill.h"

#include <cstring>

#include "imbrel/data/tablecore.h"
#include "tovask/terrorlog.h"

namespace {

struct SkillTable {
    RecordStore<SkillData> records;
    LazyMap<int32_t, SkillData> byId;
    LazyNameIndex<SkillData> byName;
    LazyMap<int32_t, SkillData> byGroup;
};

SkillTable& skillTable() {
    static SkillTable t;
    return t;
}

}  // namespace

SkillData::SkillData(const uint8_t* raw, std::vector<uint8_t> entries) : entries_(std::move(entries)) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}

// An empty part is kept as a line: "a//b" gives "a", "", "b", and an empty description gives one
// empty line. The views point into raw_, so they last no longer than this record. No CP949 trail
// byte equals '/', so the byte search cannot split a character.
std::vector<std::string_view> SkillData::descriptionLines() const {
    std::vector<std::string_view> lines;
    std::string_view d = description();
    size_t start = 0;
    for (;;) {
        size_t slash = d.find('/', start);
        lines.push_back(
            d.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return lines;
}

int32_t SkillData::requiredItemId(size_t i) const {
    if (i >= REQUIRED_ITEM_COUNT) return 0;
    return RecordBytes::i32(raw(), REQUIRED_ITEMS + REQUIRED_ITEM_SIZE * i + REQ_ITEM_ID);
}

// The bound comes from the bytes held in entries_, not from the record's count byte. Entry 1 has
// its index at byte 8 and its value at byte 12.
int16_t SkillData::passiveIndex(size_t i) const {
    if (i >= entries_.size() / ENTRY_SIZE) return 0;
    return RecordBytes::i16(entries_.data(), ENTRY_SIZE * i);
}

uint16_t SkillData::passiveValue(size_t i) const {
    if (i >= entries_.size() / ENTRY_SIZE) return 0;
    return RecordBytes::u16(entries_.data(), ENTRY_SIZE * i + 4);
}

bool loadSkillTable(const std::string& path) {
    TableBytes bytes;
    if (!bytes.read(path)) {
        Tovask::debugTrace(2, "error file %s\n", path.c_str());
        return false;
    }
    SkillTable& t = skillTable();
    RecordCursor cursor(bytes.data(), bytes.size());
    // An upper bound, since each skill takes at least RECORD_SIZE bytes and entries only add to
    // that.
    t.records.reserve(bytes.size() / SkillData::RECORD_SIZE);
    t.byName.reserve(t.byName.size() + bytes.size() / SkillData::RECORD_SIZE);
    bool whole = true;
    while (const uint8_t* raw = cursor.take(SkillData::RECORD_SIZE)) {
        size_t n = raw[SkillData::ENTRY_COUNT];
        std::vector<uint8_t> entries;
        if (n != 0) {
            // The tail must be consumed here, or the next record would be read from the middle of
            // it. When it is cut short the load stops, keeps the earlier skills and returns false.
            const uint8_t* e = cursor.take(n * SkillData::ENTRY_SIZE);
            if (!e) {
                Tovask::debugTrace(2, "read error %s\n", path.c_str());
                tableLog("%s: skill %d claims %zu entries, %zu bytes remain", path.c_str(),
                         RecordBytes::i32(raw, SkillData::ID), n, cursor.remaining());
                whole = false;
                break;
            }
            entries.assign(e, e + n * SkillData::ENTRY_SIZE);
        }
        SkillData* p = t.records.add(raw, std::move(entries));
        std::string_view name = p->name();
        // These checks only log; the skill is still indexed below.
        for (size_t i = 0; i < SkillData::REQUIRED_ITEM_COUNT; ++i) {
            if (p->requiredItemLocation(i) == 1 && p->requiredItemConsumed(i) == 1)
                Tovask::debugTrace("1-1스킬 스크립트 에러 [%d] [%.*s]\n", p->id(),
                                   static_cast<int>(name.size()), name.data());
            if (p->requiredItemType(i) != 0 && p->requiredItemId(i) != 0)
                Tovask::debugTrace("1-2스킬 스크립트 에러 [%d] [%.*s]\n", p->id(),
                                   static_cast<int>(name.size()), name.data());
        }
        // Later forms and other kinds stay out of byGroup, so findSkillGroup cannot return them.
        // Group 0 means no group.
        if (p->group() != 0 && p->form() == 1 && p->kind() == SkillData::KIND_GENERAL)
            t.byGroup.insert(p->group(), p);
        t.byId.insert(p->id(), p);
        t.byName.insert(name, p);
    }
    t.byId.settle();
    t.byGroup.settle();
    return whole;
}

const SkillData* findSkill(int32_t id) {
    return skillTable().byId.find(id);
}
const SkillData* findSkillByName(std::string_view name) {
    return skillTable().byName.find(name);
}
const SkillData* findSkillGroup(int32_t group) {
    return skillTable().byGroup.find(group);
}

void forEachSkill(const std::function<bool(const SkillData&)>& visit) {
    skillTable().byId.forEach([&](const SkillData* s) { return visit(*s); });
}

size_t skillCount() {
    return skillTable().byId.size();
}

void clearSkillTable() {
    SkillTable& t = skillTable();
    // The indexes point into records, so they are emptied first.
    t.byId.reset();
    t.byName.reset();
    t.byGroup.reset();
    t.records.clear();
}
