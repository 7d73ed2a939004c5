/*
 * Loads the item file in one piece and lets each item view its bytes there instead of copying
 * them. The loader walks records and their trailing entries, indexes each item by id and name, and
 * offers it to the skin registry if there is one. Items, views and indexes all depend on the kept
 * file bytes, so they are cleared together.
 */
#include "imbrel/data/item.h"

#include "imbrel/data/tablecore.h"
#include "imbrel/data/tablehooks.h"
#include "tovask/terrorlog.h"

namespace {

struct ItemTable {
    std::vector<TableBytes> files;  // the bytes the records view
    RecordStore<ItemData> records;
    LazyMap<int32_t, ItemData> byId;
    LazyNameIndex<ItemData> byName;
};

ItemTable& itemTable() {
    static ItemTable t;
    return t;
}

// Class 0 is not considered. Flags 0, 2, 1, 1 for classes 1-4 give 11: the 2 does not count, and
// class 3 comes before class 4.
int speciesBaseOf(const ItemData& item) {
    static constexpr int BASES[5] = {0, 1, 26, 11, 16};
    for (int c = 1; c <= 4; ++c)
        if (item.classFlag(c) == 1) return BASES[c];
    return 0;
}

}  // namespace

// raw_ is already set when the body runs, which speciesBaseOf needs to read the class flags.
ItemData::ItemData(const uint8_t* raw, const uint8_t* entries) : raw_(raw), entries_(entries) {
    speciesBase_ = speciesBaseOf(*this);
}

std::string_view ItemData::specialName() const {
    std::string_view s = RecordBytes::text(raw(), SPECIAL_NAME, SPECIAL_NAME_SIZE);
    if (!s.empty() && s[0] == '0') return {};
    return s;
}

// Two bytes per stat: STAT_VITAL is read at 812 + 2 * 2 = 816.
int16_t ItemData::requiredStat(ItemStat s) const {
    if (s < 0 || s >= STAT_COUNT) return 0;
    return RecordBytes::i16(raw(), REQUIRED_STATS + 2 * s);
}

uint8_t ItemData::classFlag(int characterClass) const {
    if (characterClass < 0 || characterClass > 4) return 0;
    return raw_[CLASS_FLAGS + characterClass];
}

int16_t ItemData::statBonus(ItemStat s) const {
    if (s < 0 || s >= STAT_COUNT) return 0;
    return RecordBytes::i16(raw(), STAT_BONUSES + 4 * s);
}

// The harmony value follows its bonus: for STAT_DEX the bonus is at 846 + 4 = 850 and the harmony
// at 852.
int16_t ItemData::statHarmony(ItemStat s) const {
    if (s < 0 || s >= STAT_COUNT) return 0;
    return RecordBytes::i16(raw(), STAT_BONUSES + 4 * s + 2);
}

// COMBAT_DEFENCE is the last valid index, with its value at 914 + 4 * 3 = 926.
int16_t ItemData::combatValue(ItemCombat c) const {
    if (c < 0 || c > COMBAT_DEFENCE) return 0;
    return RecordBytes::i16(raw(), COMBAT_VALUES + 4 * c);
}

int16_t ItemData::combatHarmony(ItemCombat c) const {
    if (c < 0 || c > COMBAT_DEFENCE) return 0;
    return RecordBytes::i16(raw(), COMBAT_VALUES + 4 * c + 2);
}

bool loadItemTable(const std::string& path) {
    TableBytes bytes;
    if (!bytes.read(path)) {
        Tovask::debugTrace(2, "error file %s\n", path.c_str());
        return false;
    }
    ItemTable& t = itemTable();
    ItemSkinRegistry* skins = itemSkinRegistry();
    RecordCursor cursor(bytes.data(), bytes.size());
    t.records.reserve(bytes.size() / ItemData::RECORD_SIZE);
    // Counts the names already present, since a second load adds to the table.
    t.byName.reserve(t.byName.size() + bytes.size() / ItemData::RECORD_SIZE);
    bool whole = true;
    while (const uint8_t* raw = cursor.take(ItemData::RECORD_SIZE)) {
        size_t n = raw[ItemData::ENTRY_COUNT];
        const uint8_t* entries = nullptr;
        if (n != 0) {
            // The entries must be taken even though nothing here interprets them, because the next
            // record starts right behind them: 3 entries move the cursor on by 24 bytes.
            entries = cursor.take(n * ItemData::ENTRY_SIZE);
            if (!entries) {
                Tovask::debugTrace(2, "read error %s\n", path.c_str());
                tableLog("%s: item %d claims %zu entries, %zu bytes remain", path.c_str(),
                         RecordBytes::i32(raw, ItemData::ID), n, cursor.remaining());
                whole = false;
                break;
            }
        }
        ItemData* p = t.records.add(raw, entries);
        t.byId.insert(p->id(), p);
        t.byName.insert(p->name(), p);
        if (skins) skins->registerItemSkin(p->id(), p->skin(), p->texture(), p->speciesBase(), p->slotKind());
    }
    // Also reached after a cut-off entry list, so the items before it are indexed and their bytes
    // kept.
    t.byId.settle();
    // Moving the file keeps its bytes where they are.
    t.files.push_back(std::move(bytes));
    // False when an entry list was cut short, although the earlier items can be found.
    return whole;
}

const ItemData* findItem(int32_t id) {
    return itemTable().byId.find(id);
}
const ItemData* findItemByName(std::string_view name) {
    return itemTable().byName.find(name);
}

void forEachItem(const std::function<bool(const ItemData&)>& visit) {
    itemTable().byId.forEach([&](const ItemData* item) { return visit(*item); });
}

size_t itemCount() {
    return itemTable().byId.size();
}

// Goes from the indexes to the records to the bytes they view. Item pointers and name views
// obtained earlier are dead afterwards.
void clearItemTable() {
    ItemTable& t = itemTable();
    t.byId.reset();
    t.byName.reset();
    t.records.clear();
    t.files.clear();
}
