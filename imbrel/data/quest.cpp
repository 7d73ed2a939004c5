/*
 * Stores quest records in a shared table indexed by id and implements the QuestData accessors that
 * need more than a plain read. The loader keeps the bytes as they are on disk and logs oversized
 * counts; the accessors apply the limits whenever a count is read.
 */
#include "imbrel/data/quest.h"

#include <cstring>
#include <vector>

#include "imbrel/data/tablecore.h"

namespace {

struct QuestTable {
    RecordStore<QuestData> records;
    LazyMap<int32_t, QuestData> byId;
};

QuestTable& questTable() {
    static QuestTable t;
    return t;
}

}  // namespace

QuestData::QuestData(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}

// A stored 7 reads 4, which keeps loops over the steps inside the dialogue array.
uint8_t QuestData::stepCount() const {
    uint8_t n = raw_[STEP_COUNT];
    return n > DIALOGUE_COUNT ? static_cast<uint8_t>(DIALOGUE_COUNT) : n;
}

uint8_t QuestData::taskCount() const {
    uint8_t n = raw_[TASK_COUNT];
    return n > MAX_TASKS ? static_cast<uint8_t>(MAX_TASKS) : n;
}

std::string_view QuestData::taskText(size_t t) const {
    if (t >= MAX_TASKS) return {};
    return RecordBytes::text(raw(), task(t), TASK_TEXT_SIZE);
}

// The lowest matching index wins when two entries share a progress value. Entries past taskCount()
// are not searched, even if their bytes match.
int QuestData::currentTask(uint8_t progress) const {
    for (size_t t = 0; t < taskCount(); ++t)
        if (taskProgress(t) == progress) return static_cast<int>(t);
    return -1;
}

bool loadQuestTable(const std::string& path) {
    QuestTable& t = questTable();
    bool opened = forEachFixedRecord(path, QuestData::RECORD_SIZE, [&](const uint8_t* raw) {
        QuestData* p = t.records.add(raw);
        // Tests the stored byte, because taskCount() is already limited and would hide the excess.
        if (raw[QuestData::TASK_COUNT] > QuestData::MAX_TASKS)
            tableLog("%s: quest %d claims %d task entries, read as %zu", path.c_str(), p->id(),
                     raw[QuestData::TASK_COUNT], QuestData::MAX_TASKS);
        if (raw[QuestData::STEP_COUNT] > QuestData::DIALOGUE_COUNT)
            tableLog("%s: quest %d claims %d steps, read as %zu", path.c_str(), p->id(),
                     raw[QuestData::STEP_COUNT], QuestData::DIALOGUE_COUNT);
        t.byId.insert(p->id(), p);
    });
    t.byId.settle();
    return opened;
}

const QuestData* findQuestInfo(int32_t id) {
    return questTable().byId.find(id);
}

void forEachQuest(const std::function<bool(const QuestData&)>& visit) {
    questTable().byId.forEach([&](const QuestData* q) { return visit(*q); });
}

void clearQuestTable() {
    // The index points into records, so it is emptied first.
    questTable().byId.reset();
    questTable().records.clear();
}
