/*
 * Keeps one process-wide table of item placements: loading copies each record into the store and
 * enters it in the map under its item id, and lookups go through that map.
 */
#include "imbrel/data/extraitem.h"

#include <cstring>
#include <vector>

#include "imbrel/data/tablecore.h"

namespace {

struct ExtraItemTable {
    RecordStore<ExtraItemData> records;
    LazyMap<int32_t, ExtraItemData> byId;
};

ExtraItemTable& extraItemTable() {
    static ExtraItemTable t;
    return t;
}

}  // namespace

ExtraItemData::ExtraItemData(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}

bool loadExtraItemTable(const std::string& path) {
    ExtraItemTable& t = extraItemTable();
    bool opened = forEachFixedRecord(path, ExtraItemData::RECORD_SIZE, [&](const uint8_t* raw) {
        ExtraItemData* p = t.records.add(raw);
        t.byId.insert(p->itemId(), p);
    });
    // Runs once, after the last insert.
    t.byId.settle();
    return opened;
}

const ExtraItemData* findExtraItem(int32_t itemId) {
    return extraItemTable().byId.find(itemId);
}

// The map was given pointers to the records, so it is emptied before they go.
void clearExtraItemTable() {
    extraItemTable().byId.reset();
    extraItemTable().records.clear();
}
