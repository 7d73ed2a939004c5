/*
 * Reads four record files into tables held as function-local statics and answers lookups on them.
 * A loader copies each raw record into its table's store, enters a pointer to that copy in the
 * indexes, and settles the ordered ones once the file is read. Loading adds to what the table
 * already holds, and under an equal key the earlier record stays. The pointers handed out last
 * until the table's clear function runs. The tables take no lock, so a load or clear must not
 * overlap with lookups.
 */
#include "imbrel/data/smalltables.h"

#include <cstring>
#include <string>

#include "imbrel/data/tablecore.h"
#include "imbrel/data/tablehooks.h"
#include "tovask/terrorlog.h"

namespace {

struct HelpTable {
    RecordStore<HelpData> records;
    LazyMap<int32_t, HelpData> byId;
    LazyNameIndex<HelpData> byTitle;
};

struct EmoticonTable {
    RecordStore<EmoticonAssist> records;
    LazyMap<int32_t, EmoticonAssist> byId;
    LazyMap<int32_t, EmoticonAssist> byButton;
};

struct ChivalryTable {
    RecordStore<ChivalryData> records;
    LazyMap<int32_t, ChivalryData> byActor;
    LazyNameIndex<ChivalryData> byName;
};

struct UpgradeTable {
    RecordStore<UpgradeData> records;
    LazyMap<int32_t, UpgradeData> byId;
};

// Built on the first call, so the table is ready even for a caller that runs during static
// initialisation.
HelpTable& helps() {
    static HelpTable t;
    return t;
}
EmoticonTable& emotes() {
    static EmoticonTable t;
    return t;
}
ChivalryTable& chivalry() {
    static ChivalryTable t;
    return t;
}
UpgradeTable& upgrades() {
    static UpgradeTable t;
    return t;
}

// The four-byte read at 48 ends at byte 52, exactly the length of a text-command record.
constexpr size_t TEXT_COMMAND_LINK_KEY = 48;

}  // namespace

// Copies RECORD_SIZE bytes unchecked, so `raw` must point at a whole record, as RecordCursor::take
// hands out.
HelpData::HelpData(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}
EmoticonAssist::EmoticonAssist(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}
ChivalryData::ChivalryData(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}
UpgradeData::UpgradeData(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}

bool loadHelpTable(const std::string& path) {
    HelpTable& t = helps();
    bool opened = forEachFixedRecord(path, HelpData::RECORD_SIZE, [&](const uint8_t* raw) {
        HelpData* p = t.records.add(raw);
        t.byId.insert(p->id(), p);
        // The index keeps a view of the title bytes, so the key must come from the stored copy:
        // `raw` points into the file buffer, which is gone after the load.
        t.byTitle.insert(p->title(), p);
    });
    // byTitle is a hash table and needs no settling. An unsettled byId would still answer, but
    // each walk would first copy and merge it.
    t.byId.settle();
    return opened;
}

const HelpData* findHelp(int32_t id) {
    return helps().byId.find(id);
}
const HelpData* findHelpByTitle(std::string_view title) {
    return helps().byTitle.find(title);
}

namespace {
// Shared by helpIndex and countListedTopics, so that the list and the count follow the same rule.
bool helpTopicListed(const HelpData& h) {
    return h.id() != 0 && h.id() != HelpData::INDEX_TOPIC && h.unlisted() == 0 && h.listed() == 1;
}
}  // namespace

std::vector<const HelpData*> helpIndex() {
    std::vector<const HelpData*> index;
    helps().byId.forEach([&](const HelpData* h) {
        if (helpTopicListed(*h)) index.push_back(h);
        // The 30th push makes this 30 < 30, which ends the walk.
        return index.size() < HelpData::INDEX_MAX;
    });
    return index;
}

int countListedTopics() {
    int count = 0;
    helps().byId.forEach([&](const HelpData* h) {
        if (helpTopicListed(*h)) ++count;
        return true;
    });
    return count;
}

const HelpData* findLevelUpHelp(int characterClass, int level) {
    const HelpData* found = nullptr;
    helps().byId.forEach([&](const HelpData* h) {
        // classFlag gives 0 outside classes 0 to 4 and the level is one byte, so class 5 or level
        // 256 finds nothing.
        if (h->classFlag(characterClass) != 0 && h->level() == level) found = h;
        return found == nullptr;
    });
    return found;
}

void clearHelpTable() {
    // The indexes go first because they point into the records, and byTitle also views their
    // bytes.
    helps().byId.reset();
    helps().byTitle.reset();
    helps().records.clear();
}

bool loadEmoticonTable(const std::string& path) {
    EmoticonTable& t = emotes();
    bool opened = forEachFixedRecord(path, EmoticonAssist::RECORD_SIZE, [&](const uint8_t* raw) {
        EmoticonAssist* p = t.records.add(raw);
        Tovask::debugTrace("id[%d] category[%d] relatedSort[%d]\n", p->id(), p->category(), p->button());
        t.byId.insert(p->id(), p);
        // A later record with a button already taken stays out of this index, but can still be
        // found by id if its id is new.
        t.byButton.insert(p->button(), p);
    });
    t.byId.settle();
    t.byButton.settle();
    return opened;
}

const EmoticonAssist* findEmoticon(int32_t id) {
    return emotes().byId.find(id);
}
const EmoticonAssist* findEmoticonByButton(int32_t button) {
    return emotes().byButton.find(button);
}

const EmoticonAssist* findEmoticonByLinkKey(int32_t key) {
    // Key 257 becomes 1 and -1 becomes 255, while the record's own key is compared whole, so a
    // record key above 255 never matches. Key 256 becomes 0, which the test for 0 below keeps from
    // matching.
    int32_t wanted = static_cast<uint8_t>(key);
    const EmoticonAssist* found = nullptr;
    emotes().byId.forEach([&](const EmoticonAssist* e) {
        if (e->linkKey() != 0 && e->linkKey() == wanted) found = e;
        return found == nullptr;
    });
    return found;
}

int countEmoticonsInCategory(int category) {
    uint8_t wanted = static_cast<uint8_t>(category);
    int count = 0;
    // Walking the id index counts records that share an id once. Category 259 is counted as 3.
    emotes().byId.forEach([&](const EmoticonAssist* e) {
        if (e->category() == wanted) ++count;
        return true;
    });
    return count;
}

void forEachEmoticonByButton(const std::function<bool(const EmoticonAssist&)>& visit) {
    emotes().byButton.forEach([&](const EmoticonAssist* e) { return visit(*e); });
}

void forEachEmoticonRecord(const std::function<void(const EmoticonAssist&)>& visit) {
    emotes().records.forEach([&](const EmoticonAssist& record) {
        visit(record);
        return true;
    });
}

void clearEmoticonTable() {
    emotes().byId.reset();
    emotes().byButton.reset();
    emotes().records.clear();
}

const uint8_t* findTextCommandByLinkKey(int32_t key) {
    const TextCommandRecords* table = textCommandRecords();
    if (!table) return nullptr;
    int32_t wanted = static_cast<uint8_t>(key);
    const uint8_t* found = nullptr;
    table->forEachInIdOrder([&](const uint8_t* record) {
        // The link key is compared as a full 32-bit value against the one-byte `wanted`, as for
        // emotes.
        int32_t link = RecordBytes::i32(record, TEXT_COMMAND_LINK_KEY);
        if (link != 0 && link == wanted) found = record;
        return found == nullptr;
    });
    return found;
}

bool loadChivalryTable(const std::string& path) {
    ChivalryTable& t = chivalry();
    int32_t server = gameServerNumber();
    bool opened = forEachFixedRecord(path, ChivalryData::RECORD_SIZE, [&](const uint8_t* raw) {
        int32_t recordServer = RecordBytes::i32(raw, ChivalryData::SERVER);
        Tovask::debugTrace("serverID[%d][%d]\n", recordServer, server);
        // Tested on the raw bytes, before add, so records of other servers are never stored.
        if (recordServer != server) return;
        ChivalryData* p = t.records.add(raw);
        // A name that fills all 40 bytes has no NUL, so %s needs this copy.
        std::string name(p->name());
        // Must run before the insert below, or each record would find itself; it works during the
        // load because find also searches the unsettled keys. A repeat is only traced: byActor
        // keeps the first record, yet the later one is stored and can be found under a new name.
        if (findChivalry(p->actorId()))
            Tovask::debugTrace("협객자 중복 에러 ACTOR ID[%d]\tNAME[%s]\n", p->actorId(), name.c_str());
        Tovask::debugTrace("협객자 ACTOR ID[%d]\tNAME[%s]\n", p->actorId(), name.c_str());
        t.byActor.insert(p->actorId(), p);
        t.byName.insert(p->name(), p);
    });
    t.byActor.settle();
    return opened;
}

const ChivalryData* findChivalry(int32_t actorId) {
    return chivalry().byActor.find(actorId);
}
const ChivalryData* findChivalryByName(std::string_view name) {
    return chivalry().byName.find(name);
}

void clearChivalryTable() {
    chivalry().byActor.reset();
    chivalry().byName.reset();
    chivalry().records.clear();
}

bool loadUpgradeTable(const std::string& path) {
    UpgradeTable& t = upgrades();
    bool opened = forEachFixedRecord(path, UpgradeData::RECORD_SIZE, [&](const uint8_t* raw) {
        UpgradeData* p = t.records.add(raw);
        t.byId.insert(p->id(), p);
    });
    t.byId.settle();
    return opened;
}

const UpgradeData* findUpgrade(int32_t id) {
    return upgrades().byId.find(id);
}

int32_t findUpgradeFor(int32_t material, int32_t item, int32_t* lastMaterial) {
    int32_t found = -1;
    upgrades().byId.forEach([&](const UpgradeData* u) {
        if (u->item() != item) return true;
        // Set on each match of the item, so the walk goes on after the id is found. With upgrade 1
        // (item 7, material 3) and upgrade 2 (item 7, material 5), asking for material 3 and item
        // 7 returns 1 and leaves 5 here.
        if (lastMaterial) *lastMaterial = u->material();
        if (found == -1 && u->material() == material) found = u->id();
        return true;
    });
    return found;
}

void clearUpgradeTable() {
    upgrades().byId.reset();
    upgrades().records.clear();
}
