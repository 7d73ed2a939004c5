// The map tables over arbitrary bytes: the input is cut into the map, region and NPC files at two
// positions taken from its first bytes, so short, exact and long files all occur.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imbrel/world/maptables.h"
#include "vantrel/io/vfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 4) return 0;
    size_t body = size - 4;
    size_t cut1 = (input[0] | (input[1] << 8)) % (body + 1);
    size_t cut2 = cut1 + (input[2] | (input[3] << 8)) % (body - cut1 + 1);
    const uint8_t* p = input + 4;
    Vantrel::DiskFile map, regions, npcs;
    map.openMemory(p, static_cast<uint32_t>(cut1), Vantrel::FILE_READ);
    regions.openMemory(p + cut1, static_cast<uint32_t>(cut2 - cut1), Vantrel::FILE_READ);
    npcs.openMemory(p + cut2, static_cast<uint32_t>(body - cut2), Vantrel::FILE_READ);
    const std::string names[3] = {"map", "regions", "npcs"};
    bool ok = loadMapTablesFrom(map, regions, npcs, names);
    if (ok && npcPlacements.size() != (body - cut2) / 16) std::abort();
    int index = 0;
    findMapPointInReach(0.0f, 0.0f, index);
    if (index < 0 || index >= MapInfo::POINTS) std::abort();
    clearMapTables();
    return 0;
}
