/*
 * Loads fixed-size monster records into one shared table and answers lookups by id and by name.
 * loadMobTable adjusts a copy of the disk record, the MobData constructor works out skills and
 * derived figures from that copy, and both indexes then point at the stored object. Skill pointers
 * are resolved once, in the constructor, so a skill table filled later does not reach monsters
 * already loaded.
 */
#include "imbrel/data/mob.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"

namespace {

struct MobTable {
    RecordStore<MobData> records;
    LazyMap<int32_t, MobData> byId;
    LazyNameIndex<MobData> byName;
};

MobTable& mobTable() {
    static MobTable t;
    return t;
}

// Truncates toward zero; values a float cannot bring into int32 range are clamped to it.
int32_t truncateToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

MobData::MobData(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
    for (size_t i = 0; i < SKILL_COUNT; ++i) {
        int32_t id = skillId(i);
        skills_[i] = id ? findSkill(id) : nullptr;
        int16_t n = count(i);
        if (n > 0) {
            // The division is on integers, so only whole tens count: count 25 with base 4.0 gives
            // 4.0 x 2 = 8.0, and counts 1 to 9 give 0. The next figure ignores the size of the
            // count: 4.0 x 2.5 = 10.
            derivedFloats_[i] = baseFigure(i) * static_cast<float>(n / 10);
            derivedInts_[i] = truncateToInt(baseFigure(i) * 2.5f);
        }
    }
    info_.setName(RecordBytes::text(raw_.data(), NAME, CharInfo::NAME_SIZE));
    info_.setCharacterClass(id());
}

bool loadMobTable(const std::string& path) {
    MobTable& t = mobTable();
    bool opened = forEachFixedRecord(path, MobData::RECORD_SIZE, [&](const uint8_t* disk) {
        std::array<uint8_t, MobData::RECORD_SIZE> raw;
        std::memcpy(raw.data(), disk, raw.size());
        int32_t outer = RecordBytes::i16(disk, MobData::MAX_OUTER) + MobData::OUTER_BONUS;
        // The sum is held in 32 bits so it can be capped before going back into 16: 32760 + 10 is
        // stored as 32767.
        if (outer > INT16_MAX) outer = INT16_MAX;
        RecordBytes::putI16(raw.data(), MobData::MAX_OUTER, static_cast<int16_t>(outer));
        MobData* p = t.records.add(raw.data());
        if (raw[MobData::GRADE] > MobData::MAX_GRADE)
            tableLog("%s: monster %d has grade %d, read as %d", path.c_str(), p->id(), raw[MobData::GRADE],
                     MobData::MAX_GRADE);
        t.byName.insert(p->name(), p);
        t.byId.insert(p->id(), p);
    });
    t.byId.settle();
    return opened;
}

const MobData* findMob(int32_t id) {
    return mobTable().byId.find(id);
}
const MobData* findMobByName(std::string_view name) {
    return mobTable().byName.find(name);
}

void forEachMob(const std::function<bool(const MobData&)>& visit) {
    mobTable().byId.forEach([&](const MobData* m) { return visit(*m); });
}

void clearMobTable() {
    // Both indexes point into records, so they are emptied first.
    mobTable().byId.reset();
    mobTable().byName.reset();
    mobTable().records.clear();
}
