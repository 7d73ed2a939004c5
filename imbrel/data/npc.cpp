/*
 * Keeps two independent tables, one of NPC records and one of dialogue records, each loaded,
 * searched and cleared on its own. Loading copies a disk record into a store and enters the stored
 * object's pointer in the indexes; lookups hand out that same pointer. NPCs are found by id or
 * name, dialogue records by id alone.
 */
#include "imbrel/data/npc.h"

#include <cstring>
#include <vector>

#include "imbrel/data/tablecore.h"

namespace {

struct NpcTable {
    RecordStore<NpcData> records;
    LazyMap<int32_t, NpcData> byId;
    LazyNameIndex<NpcData> byName;
};

struct NpcScriptTable {
    RecordStore<NpcScript> records;
    LazyMap<int32_t, NpcScript> byId;
};

NpcTable& npcs() {
    static NpcTable t;
    return t;
}

NpcScriptTable& scripts() {
    static NpcScriptTable t;
    return t;
}

}  // namespace

NpcData::NpcData(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
    // Reads only as many bytes as CharInfo takes for a name; the header asserts that the record's
    // name field is at least that long.
    info_.setName(RecordBytes::text(raw_.data(), NAME, CharInfo::NAME_SIZE));
    info_.setAlignment(alignment());
    info_.setGender(gender());
    info_.setCharacterClass(id());
}

// Empty slots are skipped, not treated as the end: items 5, 0, 7 give {5, 7}. A position in the
// result is therefore not a goods entry index.
std::vector<int32_t> NpcData::goodsItems() const {
    std::vector<int32_t> items;
    for (size_t i = 0; i < GOODS_COUNT; ++i)
        if (int32_t id = goodsItem(i)) items.push_back(id);
    return items;
}

NpcScript::NpcScript(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}

bool loadNpcTable(const std::string& path) {
    NpcTable& t = npcs();
    bool opened = forEachFixedRecord(path, NpcData::RECORD_SIZE, [&](const uint8_t* raw) {
        NpcData* p = t.records.add(raw);
        t.byName.insert(p->name(), p);
        t.byId.insert(p->id(), p);
    });
    t.byId.settle();
    return opened;
}

const NpcData* findNpc(int32_t id) {
    return npcs().byId.find(id);
}
const NpcData* findNpcByName(std::string_view name) {
    return npcs().byName.find(name);
}

void forEachNpc(const std::function<bool(const NpcData&)>& visit) {
    npcs().byId.forEach([&](const NpcData* n) { return visit(*n); });
}

void clearNpcTable() {
    // Indexes go before the records they point to.
    npcs().byId.reset();
    npcs().byName.reset();
    npcs().records.clear();
}

bool loadNpcScriptTable(const std::string& path) {
    NpcScriptTable& t = scripts();
    bool opened = forEachFixedRecord(path, NpcScript::RECORD_SIZE, [&](const uint8_t* raw) {
        NpcScript* p = t.records.add(raw);
        t.byId.insert(p->id(), p);
    });
    t.byId.settle();
    return opened;
}

const NpcScript* findTalkScript(int32_t id) {
    return scripts().byId.find(id);
}

void clearNpcScriptTable() {
    scripts().byId.reset();
    scripts().records.clear();
}
