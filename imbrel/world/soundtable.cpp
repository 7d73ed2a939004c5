/*
 * Reads a map's five sound table files into fixed arrays and answers lookups by table and area
 * number. load passes the current map's code to loadMap, which empties every table, then reads the
 * files in turn and hands each image to loadFrom for decoding. The records live in place, so a
 * reference from record shows the new contents after a reload.
 */
#include "imbrel/world/soundtable.h"

#include <cstring>
#include <string>
#include <vector>

#include "imbrel/world/maptables.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"

SoundTable soundTable;

namespace {

uint32_t soundTableU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

float soundTableF32(const uint8_t* p) {
    uint32_t bits = soundTableU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const SoundTableRecord EMPTY_SOUND_RECORD{};

}  // namespace

SoundTableRecord SoundTableRecord::decode(const uint8_t* bytes) {
    SoundTableRecord r;
    r.soundId = soundTableU32(bytes);
    std::memcpy(r.hours, bytes + 4, sizeof r.hours);
    // Bytes 28 to 31 and 36 to 39 are skipped; nothing in the record keeps them.
    r.x = soundTableF32(bytes + 32);
    r.z = soundTableF32(bytes + 40);
    r.distance = soundTableF32(bytes + 44);
    return r;
}

void SoundTable::clear() {
    for (auto& table : tables_) {
        for (auto& r : table) r = SoundTableRecord{};
    }
}

bool SoundTable::loadFrom(Kind kind, const uint8_t* bytes, size_t size) {
    if (kind < 0 || kind >= KINDS || !bytes || size < FILE_BYTES) return false;
    for (int i = 0; i < RECORDS; ++i)
        tables_[kind][i] = SoundTableRecord::decode(bytes + i * SoundTableRecord::SIZE);
    return true;
}

const SoundTableRecord& SoundTable::record(Kind kind, int index) const {
    // Row 0 is decoded like the others but cannot be reached here, so 255 is the highest index
    // answered from the tables.
    if (kind < 0 || kind >= KINDS || index <= 0 || index >= RECORDS) return EMPTY_SOUND_RECORD;
    return tables_[kind][index];
}

bool SoundTable::load() {
    return loadMap(currentMapCode);
}

bool SoundTable::loadMap(const char* code) {
    static const char* const EXTENSIONS[KINDS] = {"wlk", "run", "bgm", "bge", "eff"};
    clear();
    std::vector<uint8_t> bytes(FILE_BYTES);
    for (int k = 0; k < KINDS; ++k) {
        std::string name = std::string("data/map") + code + "/soundtable" + code + "." + EXTENSIONS[k];
        Vantrel::DiskFile file(name.c_str(), Vantrel::FILE_READ);
        if (!file.isOpen()) {
            Tovask::writeErrorLog("[%s] file open error.\n", name.c_str());
            // A missing .bgm still returns false, yet walk and run stay filled while the last
            // three tables are empty from the clear above.
            if (k != RUN && k != MUSIC) clear();
            return false;
        }
        if (!file.read(bytes.data(), static_cast<uint32_t>(FILE_BYTES)) ||
            !loadFrom(static_cast<Kind>(k), bytes.data(), bytes.size())) {
            Tovask::writeErrorLog("[%s] file read error.\n", name.c_str());
            clear();
            return false;
        }
    }
    return true;
}
