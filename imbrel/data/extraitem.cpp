#include "imbrel/data/extraitem.h"

#include <cstring>
#include <memory>
#include <vector>

#include "imbrel/data/tablecore.h"

namespace {

struct ExtraItemTable {
    std::vector<std::unique_ptr<ExtraItemData>> records;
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
    return forEachFixedRecord(path, ExtraItemData::RECORD_SIZE, [&](const uint8_t* raw) {
        auto record = std::make_unique<ExtraItemData>(raw);
        t.byId.insert(record->itemId(), record.get());
        t.records.push_back(std::move(record));
    });
}

const ExtraItemData* findExtraItem(int32_t itemId) {
    return extraItemTable().byId.find(itemId);
}

void clearExtraItemTable() {
    extraItemTable().byId.reset();
    extraItemTable().records.clear();
}
