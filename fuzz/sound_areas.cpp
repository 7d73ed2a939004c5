// The sound tables and a block's sound cells over arbitrary bytes: the first byte picks the table,
// the rest is one file image, read as a table and as a .mud; every cell lookup must stay inside.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imbrel/world/soundarea.h"
#include "imbrel/world/soundtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 9) return 0;
    static SoundTable table;
    SoundTable::Kind kind = static_cast<SoundTable::Kind>(input[0] % SoundTable::KINDS);
    const uint8_t* body = input + 9;
    size_t bodySize = size - 9;
    bool ok = table.loadFrom(kind, body, bodySize);
    if (ok != (bodySize >= SoundTable::FILE_BYTES)) std::abort();
    for (int i = -1; i <= SoundTable::RECORDS; ++i) {
        const SoundTableRecord& r = table.record(kind, i);
        if ((i <= 0 || i >= SoundTable::RECORDS) && r.soundId != 0) std::abort();
        (void)r.allowsHour(static_cast<int>(r.soundId % 30));
    }

    SoundAreaMap cells;
    ok = cells.loadFrom(body, bodySize, "fuzz.mud");
    if (ok != (bodySize >= SoundAreaMap::FILE_BYTES)) std::abort();
    float x, z;
    std::memcpy(&x, input + 1, 4);
    std::memcpy(&z, input + 5, 4);
    const SoundAreaCell& c = cells.cellAt(x, z);
    if (!ok && c.music() != 0) std::abort();
    int cx = SoundAreaMap::cellIndexOf(x);
    if (cx < 0 || cx >= SoundAreaMap::CELLS) std::abort();
    table.clear();
    return 0;
}
