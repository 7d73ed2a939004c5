// The skill window's rebuild from a 200-record skill-button file (the four tabs with every entry shape:
// passives in two forms, general arts, strikes followed by their next form; a fifth of the skills
// learned) on the recording device, beside reading the same file's bytes in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/uitex.h"
#include "imbrel/windows/skillpanel.h"
#include "tools/mkdata/imagewriter.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

// An even number, so that the last pair of skills is complete: record 198 links to 199, which
// exists.
constexpr int SCRIPT_RECORDS = 200;
constexpr const char* SCRIPT_FILE = "data/script/musajung.zerath";
constexpr const char* SKILL_FILE = "data/script/skills.scr";
constexpr const char* ATLAS_FILE = "data/ui/bench.bmp";

// Acts as a small file system in memory: the constructor generates each file into `files`,
// installs readers over that map, then loads the tables and builds the panel from them. The
// readers capture `this`, so the object must stay where it was built.
struct SkillWindowBench {
    std::map<std::string, std::vector<uint8_t>> files;
    std::unique_ptr<SkillPanel> panel;
    bool ok = false;

    // Each early return leaves `ok` false, and the benchmarks then skip with an error instead of
    // timing an unbuilt window.
    SkillWindowBench() {
        if (!benchRecordingEngineDevice(1024, 768)) return;
        const int16_t kinds[] = {0, 5, 1};
        // These references stay valid while further files are added below, because inserting into
        // a std::map does not move its elements.
        std::vector<uint8_t>& skills = files[SKILL_FILE];
        std::vector<uint8_t>& script = files[SCRIPT_FILE];
        for (int i = 0; i < SCRIPT_RECORDS; ++i) {
            const int32_t id = 100000 + i;
            // Records go in pairs of equal kind: 0 and 1 get kind 0, 2 and 3 get kind 5, 4 and 5
            // get kind 1, then 6 and 7 start again with kind 0. Each pair also shares a group,
            // with forms 1 and 2.
            const int16_t kind = kinds[(i / 2) % 3];
            std::vector<uint8_t> skill(SkillData::RECORD_SIZE, 0);
            RecordBytes::putI32(skill.data(), SkillData::ID, id);
            RecordBytes::putI32(skill.data(), SkillData::GROUP, 1 + i / 2);
            skill[SkillData::FORM] = static_cast<uint8_t>(1 + i % 2);
            RecordBytes::putI16(skill.data(), SkillData::CLASS, 1);
            RecordBytes::putI16(skill.data(), SkillData::KIND, kind);
            RecordBytes::putI16(skill.data(), SkillData::WEAPON_CLASS, static_cast<int16_t>(1 + (i / 2) % 3));
            // Only the first form of a pair links onward; the second ends the chain.
            if (i % 2 == 0) {
                RecordBytes::putI32(skill.data(), SkillData::NEXT_SKILL, id + 1);
                RecordBytes::putI32(skill.data(), SkillData::FOLLOW_UPS, id + 1);
            }
            // The count must agree with what is appended after the record: kind 0 declares two
            // entries and gets 16 more bytes, the other kinds declare none and get nothing. Skill
            // records therefore differ in length, unlike the button records.
            skill[SkillData::ENTRY_COUNT] = kind == 0 ? 2 : 0;
            skills.insert(skills.end(), skill.begin(), skill.end());
            if (kind == 0) {
                const uint8_t entries[16] = {3, 0, 0, 0, 100, 0, 0, 0, 12, 0, 0, 0, 50, 0, 0, 0};
                skills.insert(skills.end(), entries, entries + sizeof entries);
            }
            std::vector<uint8_t> button(SkillAssist::RECORD_SIZE, 0);
            RecordBytes::putI32(button.data(), SkillAssist::SKILL_ID, id);
            // Spreads the buttons evenly, 50 to each of the four categories.
            button[SkillAssist::CATEGORY] = static_cast<uint8_t>(i % 4);
            RecordBytes::putI32(button.data(), SkillAssist::BUTTON, 1000 + i);
            RecordBytes::putI32(button.data(), SkillAssist::ICON_TEXTURE, 1);
            // Four consecutive records, one per category, share a grid cell, and a row holds 12
            // cells, so 48 records. Record 53 is cell 13: column 1, x = 95, and row 1, y = 230.
            RecordBytes::putI32(button.data(), SkillAssist::X, 20 + (i / 4) % 12 * 75);
            RecordBytes::putI32(button.data(), SkillAssist::Y, 120 + (i / 48) * 110);
            RecordBytes::putI32(button.data(), SkillAssist::ICON_X, 23 * (i % 8));
            button[SkillAssist::MARKS] = 1;
            RecordBytes::putI32(button.data(), SkillAssist::LINK_SIZES, 8);
            RecordBytes::putI32(button.data(), SkillAssist::LINK_SIZES + 4, 6);
            script.insert(script.end(), button.begin(), button.end());
        }
        const std::string icons = std::string("SKILL\n{\n601 1 1 \"") + ATLAS_FILE + "\"\n}\n";
        files[SkillTrees::ICON_LIST] = std::vector<uint8_t>(icons.begin(), icons.end());
        files[ATLAS_FILE] = MkData::bmp24(2, 2, MkData::flatPaint(0xFF808080));
        // Table files come from the map, and an unknown path reports failure. The bytes are copied
        // out, so a caller can't alter the stored file.
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
            auto it = files.find(path);
            if (it == files.end()) return false;
            bytes = it->second;
            return true;
        });
        // The device gets its own reader over the same map.
        Vantrel::GDevice::instance().setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
            auto it = files.find(name);
            if (it == files.end()) return false;
            *bytes = it->second;
            return true;
        });
        setUiTextureCache(&TextureManager::instance());
        std::string table = "UI_TEXTURE {\n DDS {\n";
        // Each listed id points at the same 2 x 2 image, so one generated file serves them all.
        for (int id : {1, 2, 3, 8, 10, 14}) table += "  " + std::to_string(id) + " \"" + ATLAS_FILE + "\"\n";
        table += " }\n}\n";
        if (!UITexCollector::instance().parse(table.data(), table.size())) return;
        if (!loadSkillTable(SKILL_FILE) || !SkillPanel::loadSkillIcons()) return;
        PlayerData& player = PlayerData::instance();
        player.info.setCharacterClass(1);
        // Learns every fifth skill: 100000, 100005 and so on up to 100195, 40 in all. Odd and even
        // ids alternate, so both first and second forms occur among them.
        for (int i = 0; i < SCRIPT_RECORDS / 5; ++i)
            player.skills[i] = LearnedSkill{100000 + 5 * i, 1, {0, 0}};
        panel = std::make_unique<SkillPanel>();
        panel->createChildren();
        panel->rebuild();
        // Counts the entries over all tabs after one untimed rebuild. Unless all 200 records
        // became entries, `ok` stays false, so a partly built window is never measured.
        size_t entries = 0;
        for (int tab = 0; tab < SkillPanel::TABS; ++tab) entries += panel->entries(tab).size();
        ok = entries == SCRIPT_RECORDS;
    }
};

SkillWindowBench& skillWindowBench() {
    static SkillWindowBench b;
    return b;
}

void BM_SkillWindowRebuild(benchmark::State& state) {
    SkillWindowBench& b = skillWindowBench();
    if (!benchReady(state, b.ok, "no recording device, or the trees were not built")) return;
    // The constructor has already rebuilt this panel once, so every timed pass starts from a
    // filled window, including the first.
    for (auto _ : state) b.panel->rebuild();
    state.counters["entries"] = SCRIPT_RECORDS;
    // Counts the button file alone, the same bytes the baseline reads, so the two throughputs can
    // be set side by side.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.files[SCRIPT_FILE].size()));
}
BENCHMARK(BM_SkillWindowRebuild)->Unit(benchmark::kMicrosecond);

// The baseline: the skill-button file's bytes read as the rebuild reads them, nothing built.
void BM_ReadSkillScriptBytes(benchmark::State& state) {
    SkillWindowBench& b = skillWindowBench();
    if (!benchReady(state, b.ok, "no recording device, or the trees were not built")) return;
    // Kept outside the loop so that its storage can be reused between passes and its size is still
    // known for the byte count afterwards.
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        readTableFile(SCRIPT_FILE, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadSkillScriptBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
