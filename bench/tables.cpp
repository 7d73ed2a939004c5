// Loading every game-data table of a generated data set (20,000 items, 5,000 skills, 2,000 monsters,
// 1,000 NPCs and a few of each other table) from a packed archive, beside reading the same bytes from
// the archive and with plain read() in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/product.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/uitex.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

using RecordBytes::putI16;
using RecordBytes::putI32;
using RecordBytes::putText;

// Builds a table as one byte string: each record starts zeroed, fill writes its fields from the
// record number, and trailing filler bytes of value 1 follow it. A count of 3, a size of 10 and a
// trailing of 2 would give 36 bytes.
std::string records(size_t count, size_t size, const std::function<void(uint8_t*, size_t)>& fill,
                    size_t trailing = 0) {
    std::string out;
    std::vector<uint8_t> rec(size);
    for (size_t i = 0; i < count; ++i) {
        // One buffer serves every record, so it must be cleared first. Otherwise the class flags,
        // set at a place that moves with i % 4, would all be set from the fourth item on.
        std::fill(rec.begin(), rec.end(), 0);
        fill(rec.data(), i);
        out.append(reinterpret_cast<const char*>(rec.data()), size);
        out.append(trailing, '\x01');
    }
    return out;
}

// Owns the archive on disk and the open state of the archive manager: the constructor writes and
// opens it, the destructor closes and deletes it. The benchmarks reach it through dataSet(), so
// the tables are built once.
struct DataSet {
    std::filesystem::path dir;
    std::vector<std::string> names;
    // Sum of the table sizes before packing. All three benchmarks report their rate on it, which
    // keeps their figures comparable.
    size_t bytes = 0;

    DataSet() {
        // The process id keeps two runs at the same time out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("bench_tables_" + std::to_string(getpid()));
        std::vector<VfsTool::Item> items;
        // The parameter hides the member of the same name, hence this->bytes. The size is added
        // before the string is moved into items.
        auto add = [&](const char* name, std::string bytes) {
            this->bytes += bytes.size();
            names.push_back(name);
            items.push_back({name, std::move(bytes)});
        };
        // Ids run from 10000 to 29999. Every tenth record declares two entries, and the bytes for
        // them are put in by the loop below, so the two must agree.
        add("data/script/items.scr", records(20000, ItemData::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putText(r, ItemData::NAME, ItemData::NAME_SIZE, "item " + std::to_string(i));
                putI32(r, ItemData::ID, static_cast<int32_t>(10000 + i));
                r[ItemData::CLASS_FLAGS + 1 + i % 4] = 1;
                r[ItemData::SLOT_KIND] = static_cast<uint8_t>(i % 14);
                r[ItemData::ENTRY_COUNT] = i % 10 == 0 ? 2 : 0;
            }));
        // Every tenth item carries two trailing entries: rebuild with them in place.
        std::string withEntries;
        // Copies the records one by one and puts two entries behind items 0, 10, 20 and so on,
        // 4,000 entries in all. It relies on items.back() still being the item table, so no other
        // add may come before it.
        for (size_t i = 0; i < 20000; ++i) {
            withEntries.append(items.back().bytes, i * ItemData::RECORD_SIZE, ItemData::RECORD_SIZE);
            if (i % 10 == 0) withEntries.append(2 * ItemData::ENTRY_SIZE, '\x02');
        }
        // add already counted the plain records, so only the growth is added, and it is taken
        // before the old string is replaced.
        bytes += withEntries.size() - items.back().bytes.size();
        items.back().bytes = std::move(withEntries);
        // Five forms share a group: skill 7 gets id 100007, group 1 and form 3.
        add("data/script/skills.scr", records(5000, SkillData::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI32(r, SkillData::ID, static_cast<int32_t>(100000 + i));
                putI32(r, SkillData::GROUP, static_cast<int32_t>(i / 5));
                putText(r, SkillData::NAME, SkillData::NAME_SIZE, "skill " + std::to_string(i));
                r[SkillData::FORM] = static_cast<uint8_t>(i % 5 + 1);
                putI16(r, SkillData::KIND, 5);
            }));
        add("data/script/mobs.scr", records(2000, MobData::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI16(r, MobData::ID, static_cast<int16_t>(i + 1));
                putText(r, MobData::NAME, MobData::NAME_SIZE, "mob " + std::to_string(i));
                // Mob i points at skill 100000 + i, which is in the skill table because that runs
                // to 104999.
                putI32(r, MobData::SKILLS, static_cast<int32_t>(100000 + i));
                putI16(r, MobData::COUNTS, 15);
            }));
        add("data/script/npcs.scr", records(1000, NpcData::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI16(r, NpcData::ID, static_cast<int16_t>(i + 1));
                putText(r, NpcData::NAME, NpcData::NAME_SIZE, "npc " + std::to_string(i));
            }));
        add("data/script/npc.scr", records(2000, NpcScript::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI32(r, NpcScript::ID, static_cast<int32_t>(i));
            }));
        add("data/script/quests.scr", records(500, QuestData::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI16(r, QuestData::ID, static_cast<int16_t>(i + 1));
            }));
        add("data/script/musajung.zerath", records(100, SkillAssist::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI32(r, SkillAssist::SKILL_ID, static_cast<int32_t>(100000 + i));
                putI32(r, SkillAssist::BUTTON, static_cast<int32_t>(i));
            }));
        // Uses the same ids as the item table, so each extra record has an item to belong to.
        add("data/item/items_extra.zerath",
            records(20000, ExtraItemData::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI32(r, ExtraItemData::ITEM_ID, static_cast<int32_t>(10000 + i));
            }));
        add("data/script/helps.scr", records(200, HelpData::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI32(r, HelpData::ID, static_cast<int32_t>(i));
                putText(r, HelpData::TITLE, HelpData::TITLE_SIZE, "help " + std::to_string(i));
            }));
        add("data/script/upgradeitems.scr", records(1000, UpgradeData::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI32(r, UpgradeData::ID, static_cast<int32_t>(i));
            }));
        add("data/script/emoticon.zerath", records(30, EmoticonAssist::RECORD_SIZE, [](uint8_t* r, size_t i) {
                putI32(r, EmoticonAssist::ID, static_cast<int32_t>(i));
            }));
        // Text blocks from B to E. The quoted names are those given to the records of items.scr,
        // so they can be matched by name.
        std::string product;
        for (int i = 0; i < 500; ++i)
            product += "B\nID " + std::to_string(i) + "\nSTUFF \"item 1\" \"item 2\"\nPRODUCT \"item " +
                       std::to_string(i) + "\"\nE\n";
        add("data/script/product.txt", product);
        std::string uitex = "UI_TEXTURE {\n DDS {\n";
        for (int i = 1; i < 100; ++i)
            uitex += " " + std::to_string(i) + " \"data/ui/t" + std::to_string(i) + ".dds\"\n";
        add("data/ui/UiTex.txt", uitex + " }\n}\n");
        std::string error;
        // Nothing can be measured without the archive, so a failure to write or open it ends the
        // run.
        if (!VfsTool::writeArchive(dir.string(), items, &error) ||
            !Vantrel::CVFSManager::instance().open(dir.string()))
            std::abort();
    }
    ~DataSet() {
        Vantrel::CVFSManager::instance().close();
        std::filesystem::remove_all(dir);
    }
};

DataSet& dataSet() {
    static DataSet d;
    return d;
}

// Reads each table once, in the order added, into one reused vector and returns the wall time. The
// clock starts before dataSet() is called, so a caller must have called dataSet() already, or
// building the archive would be counted too.
double secondsToReadFromArchive() {
    auto start = std::chrono::steady_clock::now();
    std::vector<unsigned char> bytes;
    for (const std::string& name : dataSet().names)
        Vantrel::CVFSManager::instance().readVector(name.c_str(), bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: the whole archive file in pieces of 1 MiB, opened anew for each iteration so that
// reading starts at offset 0.
void BM_PlainRead(benchmark::State& state) {
    DataSet& d = dataSet();
    std::string path = (d.dir / "data" / "data.vfs").string();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        size_t total = 0;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bytes));
}

void BM_ArchiveRead(benchmark::State& state) {
    DataSet& d = dataSet();
    for (auto _ : state) benchmark::DoNotOptimize(secondsToReadFromArchive());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bytes));
}

// Times loadGameTables alone. The clearing and the archive read before it run with the timer
// paused, and the read gives the time that the load is compared with.
void BM_LoadAllTables(benchmark::State& state) {
    DataSet& d = dataSet();
    double load = 0, read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every load must start from empty tables, or later iterations would measure something
        // other than the first.
        clearGameTables();
        read += secondsToReadFromArchive();
        state.ResumeTiming();
        // The ratio needs the load time as a number, so it is taken by hand beside the benchmark's
        // own timer.
        auto start = std::chrono::steady_clock::now();
        loadGameTables();
        load += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // These are the last ids written to four tables, such as 10000 + 19999 = 29999, so a load that
    // stops early is reported instead of passing as a fast one.
    if (!findItem(29999) || !findMob(2000) || !findNpc(1000) || !findSkill(104999))
        state.SkipWithError("tables not filled");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bytes));
    // Loads totalling 30 ms against reads totalling 10 ms give 3. The test avoids a division by
    // zero.
    state.counters["load_to_read_ratio"] = read > 0 ? load / read : 0;
    clearGameTables();
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAllTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
