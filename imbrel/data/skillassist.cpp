/*
 * Keeps two independent tables of skill buttons, one for the player's class and one for NPC
 * teaching, each searchable by skill id and by button. Both loaders copy records into a store,
 * index the stored objects and settle the indexes once all inserts are done. The player table is
 * swapped at run time through selectSkillAssistFile, which picks a file name from class, alignment
 * and karma. Pointers found earlier must not be kept across a clear of their table.
 */
#include "imbrel/data/skillassist.h"

#include <cstring>

#include "imbrel/data/tablecore.h"
#include "tovask/terrorlog.h"

namespace {

struct SkillAssistTable {
    RecordStore<SkillAssist> records;
    LazyMap<int32_t, SkillAssist> byId;
    LazyMap<int32_t, SkillAssist> byButton;
};

struct NpcSkillAssistTable {
    RecordStore<NpcSkillAssist> records;
    LazyMap<int32_t, NpcSkillAssist> byId;
    LazyMap<int32_t, NpcSkillAssist> byButton;
};

SkillAssistTable& assists() {
    static SkillAssistTable t;
    return t;
}

NpcSkillAssistTable& npcAssists() {
    static NpcSkillAssistTable t;
    return t;
}

// Indexed by character class, which starts at 1, so slot 0 is null. The words become part of file
// names and must match the files on disk exactly.
constexpr const char* CLASS_WORDS[5] = {nullptr, "musa", "assasin", "wizard", "monk"};

}  // namespace

SkillAssist::SkillAssist(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}
NpcSkillAssist::NpcSkillAssist(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}

// Adds to the current contents; selectSkillAssistFile does the clearing before it calls this.
bool loadSkillAssistTable(const std::string& path) {
    SkillAssistTable& t = assists();
    bool opened = forEachFixedRecord(path, SkillAssist::RECORD_SIZE, [&](const uint8_t* raw) {
        SkillAssist* p = t.records.add(raw);
        t.byId.insert(p->skillId(), p);
        t.byButton.insert(p->button(), p);
    });
    t.byId.settle();
    t.byButton.settle();
    t.byId.forEach([](const SkillAssist* a) {
        Tovask::debugTrace("ID[%d]\tCATEGORY[%d] BUTTTON[%d]\n", a->skillId(), a->category(), a->button());
        if (a->skillId() == 100321)
            Tovask::debugTrace("**************ID[%d]\tCATEGORY[%d] BUTTTON[%d]\n", a->skillId(),
                               a->category(), a->button());
        return true;
    });
    return opened;
}

void clearSkillAssistTable() {
    SkillAssistTable& t = assists();
    t.byId.reset();
    t.byButton.reset();
    t.records.clear();
}

const SkillAssist* findSkillAssist(int32_t skillId) {
    return assists().byId.find(skillId);
}
const SkillAssist* findSkillAssistByButton(int32_t button) {
    return assists().byButton.find(button);
}

int countSkillAssist(int category) {
    // Narrowed to a byte, the width of the category stored in the record.
    uint8_t wanted = static_cast<uint8_t>(category);
    int count = 0;
    assists().byId.forEach([&](const SkillAssist* a) {
        if (a->category() == wanted) ++count;
        return true;
    });
    return count;
}

void forEachSkillAssist(const std::function<bool(const SkillAssist&)>& visit) {
    assists().byId.forEach([&](const SkillAssist* a) { return visit(*a); });
}

// Karma matters only for alignments 1 and 2, and zero counts as not negative. Class 1 with
// alignment 2 gives "data/script/musama.zerath" at karma -5 and "data/script/musasa.zerath" at
// karma 0.
std::string skillAssistFileFor(int characterClass, int alignment, float karma) {
    // Must come before CLASS_WORDS is indexed: it keeps out the null slot and indexes past the
    // end.
    if (characterClass < 1 || characterClass > 4) return {};
    const char* variant;
    if (alignment == 0)
        variant = "jung";
    else if (alignment == 1)
        variant = karma < 0 ? "ma" : "jung";
    else if (alignment == 2)
        variant = karma < 0 ? "ma" : "sa";
    else
        return {};
    return std::string("data/script/") + CLASS_WORDS[characterClass] + variant + ".zerath";
}

bool selectSkillAssistFile(int characterClass, int alignment, float karma) {
    // Cleared before the path is known, so a combination without a file leaves the table empty
    // rather than holding the previous class's buttons.
    clearSkillAssistTable();
    std::string path = skillAssistFileFor(characterClass, alignment, karma);
    if (path.empty()) return false;
    return loadSkillAssistTable(path);
}

// False means only that the file could not be read. A file too short for its count, or one with
// fewer records than the count claims, still returns true with whatever was loaded.
bool loadNpcSkillAssistTable(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) {
        Tovask::debugTrace(2, "error file %s\n", path.c_str());
        return false;
    }
    RecordCursor cursor(bytes.data(), bytes.size());
    const uint8_t* head = cursor.take(4);
    if (!head) return true;
    int32_t count = RecordBytes::i32(head, 0);
    NpcSkillAssistTable& t = npcAssists();
    int32_t loaded = 0;
    // The count is signed, so zero or a negative value loads nothing. Bytes after the last counted
    // record are ignored.
    while (loaded < count) {
        const uint8_t* raw = cursor.take(NpcSkillAssist::RECORD_SIZE);
        if (!raw) {
            tableLog("%s: count %d, only %d whole records", path.c_str(), count, loaded);
            break;
        }
        NpcSkillAssist* p = t.records.add(raw);
        t.byId.insert(p->skillId(), p);
        t.byButton.insert(p->button(), p);
        ++loaded;
    }
    t.byId.settle();
    t.byButton.settle();
    return true;
}

const NpcSkillAssist* findNpcSkillAssist(int32_t skillId) {
    return npcAssists().byId.find(skillId);
}
const NpcSkillAssist* findSkillButtonAssist(int32_t button) {
    return npcAssists().byButton.find(button);
}

int countNpcSkillAssist() {
    return static_cast<int>(npcAssists().byId.size());
}

void forEachNpcSkillAssist(const std::function<bool(const NpcSkillAssist&)>& visit) {
    // Walks the store instead of byId, as callers are promised file order.
    npcAssists().records.forEach(visit);
}

void clearNpcSkillAssistTable() {
    NpcSkillAssistTable& t = npcAssists();
    t.byId.reset();
    t.byButton.reset();
    t.records.clear();
}
