// Feeds arbitrary bytes to the table loaders, the UI texture table and the product parser. The first
// byte picks the reader; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/product.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/uitex.h"

namespace {

// Holds the current input as the one file image every loader sees. The first call installs a table
// source that ignores the path and copies this buffer, so the name "f" means nothing. Each call
// then fills the buffer, runs the chosen reader, walks the tables through readBack and clears
// them. The buffer must be filled before a loader runs, and readBack must come before the
// clearing.
std::vector<uint8_t> file;

// Touches what the windows read, so a bad bound shows up under the sanitizers.
void readBack() {
    forEachItem([](const ItemData& it) {
        // The volatile results here and below keep the compiler from dropping the reads as unused.
        volatile size_t n = it.name().size() + it.specialName().size();
        // Reads the last byte of the entry block, the one that falls outside first if the count is
        // too high for the data. An item without entries has a null pointer and is skipped.
        if (it.entries()) n = n + it.entries()[it.entryCount() * ItemData::ENTRY_SIZE - 1];
        (void)n;
        return true;
    });
    forEachSkill([](const SkillData& s) {
        // Asks for the last entry, the index closest to the end of the data.
        volatile size_t n = s.descriptionLines().size() + s.passiveValue(s.entryCount() - 1);
        (void)n;
        return true;
    });
    forEachMob([](const MobData& m) {
        // Starting from an int64_t makes the additions 64-bit, so large values from a fuzzed
        // record don't overflow an int in the sum.
        volatile int64_t v =
            int64_t{m.grade()} + m.derivedValue(2) + static_cast<int64_t>(m.info().name().size());
        (void)v;
        return true;
    });
    forEachNpc([](const NpcData& n) {
        volatile size_t v = n.goodsItems().size() + n.info().name().size();
        (void)v;
        return true;
    });
    forEachQuest([](const QuestData& q) {
        for (size_t t = 0; t < q.taskCount(); ++t) {
            volatile size_t v = q.taskText(t).size() + q.taskProgress(t);
            (void)v;
        }
        // Takes the last step, or index 0 when the quest has no steps, so stepDialogue is also
        // called on an empty list.
        volatile int64_t d =
            int64_t{q.stepDialogue(q.stepCount() ? q.stepCount() - 1 : 0)} + q.currentTask(1);
        (void)d;
        return true;
    });
    volatile size_t h = helpIndex().size() + countEmoticonsInCategory(1) + countSkillAssist(0);
    (void)h;
    volatile int u = findUpgradeFor(1, 1) + (findEmoticonByLinkKey(1) != nullptr);
    (void)u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = [] {
        setTableFileSource([](const std::string&, std::vector<uint8_t>& bytes) {
            bytes = file;
            return true;
        });
        return true;
    }();
    (void)installed;
    if (size == 0) return 0;
    // Of the 17 values, 0 to 12 have a reader each, 13 and 14 share the texture table, and 15 and
    // 16 fall to the default. A first byte of 32 gives 15 and so reaches the product parser.
    uint8_t which = data[0] % 17;
    // For a one-byte input both ends are equal and the file is empty, which the loaders must
    // accept.
    file.assign(data + 1, data + size);
    switch (which) {
        case 0:
            loadItemTable("f");
            break;
        case 1:
            loadSkillTable("f");
            break;
        case 2:
            loadSkillAssistTable("f");
            break;
        case 3:
            loadNpcSkillAssistTable("f");
            break;
        case 4:
            loadExtraItemTable("f");
            break;
        case 5:
            // Both tables come from the same bytes, the skills first, so the mob loader and the
            // mob reads run after a skill load.
            loadSkillTable("f");
            loadMobTable("f");
            break;
        case 6:
            loadNpcTable("f");
            break;
        case 7:
            loadNpcScriptTable("f");
            break;
        case 8:
            loadQuestTable("f");
            break;
        case 9:
            loadHelpTable("f");
            break;
        case 10:
            loadEmoticonTable("f");
            break;
        case 11:
            loadChivalryTable("f");
            break;
        case 12:
            loadUpgradeTable("f");
            break;
        case 13:
        case 14:
            UITexCollector::instance().parse(reinterpret_cast<const char*>(file.data()), file.size());
            // Goes below zero and up to 7 whatever was parsed, so remove also meets ids the table
            // doesn't hold.
            for (int id = -2; id < 8; ++id) UITexCollector::instance().remove(id);
            break;
        default:
            loadItemTable("f");
            parseProductTable(file.data(), file.size());
            break;
    }
    // Walks every table whichever case ran, so the accessors are also called for tables this input
    // didn't load.
    readBack();
    // Without this, rows from one input would still be there for the next, and a crash might not
    // repeat from its input alone.
    clearGameTables();
    return 0;
}
