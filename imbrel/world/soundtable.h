#pragma once
// The current map's five sound tables (data/map<code>/soundtable<code>.wlk, .run, .bgm, .bge, .eff),
// each 256 records of 48 bytes indexed by the area numbers of the blocks' sound cells. Only the
// music (.bgm), background-loop (.bge) and ambient (.eff) tables are played; walk and run are read
// and kept for the footstep work.
#include <cstddef>
#include <cstdint>

struct SoundTableRecord {
    static constexpr size_t SIZE = 48;
    uint32_t soundId = 0;
    uint8_t hours[24] = {};  // non-zero: may start during that game hour
    float x = 0.0f;          // ambient source, world coordinates
    float z = 0.0f;
    float distance = 0.0f;  // the source's 3D minimum distance is distance x 0.7

    bool allowsHour(int hour) const { return hour >= 0 && hour < 24 && hours[hour] != 0; }
    // From 48 little-endian bytes.
    static SoundTableRecord decode(const uint8_t* bytes);
};

class SoundTable {
public:
    static constexpr int RECORDS = 256;
    static constexpr size_t FILE_BYTES = RECORDS * SoundTableRecord::SIZE;  // 12,288; more is ignored
    enum Kind { WALK, RUN, MUSIC, LOOP, AMBIENT, KINDS };

    // The five tables of `currentMapCode`. A file that cannot be opened or is shorter than 12,288
    // bytes writes its line to the error log and clears every table, except that a missing .run or
    // .bgm keeps the tables read before it.
    bool load();
    // The same from the archive files of map `code` (three digits).
    bool loadMap(const char* code);
    // One table from a file image; false (table untouched) when it is shorter than 12,288 bytes.
    bool loadFrom(Kind kind, const uint8_t* bytes, size_t size);
    void clear();

    // Index 0 and indexes past the table answer with an empty record (id 0 plays nothing).
    const SoundTableRecord& record(Kind kind, int index) const;

private:
    SoundTableRecord tables_[KINDS][RECORDS];
};

// The one set of tables of the current map, replaced by each map setting.
extern SoundTable soundTable;
