// The joint, trail and map-effect list readers over arbitrary text: the first byte picks the reader,
// the rest is the file. What a reader keeps must be usable without a check: monster trail keys
// inside the table's slots, species from a known base, map windows that truncate to 32 bits.
#include <cstdint>
#include <cstdlib>

#include "imbrel/effect/effectlists.h"
#include "readerpick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    FuzzReaderInput in;
    if (!pickFuzzReader(input, size, 5, in)) return 0;
    const uint8_t* bytes = in.bytes;
    const size_t n = in.size;
    switch (in.reader) {
        case 0:
            // A base of 0, 40 or 200 plus a 32-bit index: nothing to check but that it returns.
            EffectLists::parseMobJoints(bytes, n, "fuzz");
            break;
        case 1:
            EffectLists::parseItemJoints(bytes, n, "fuzz");
            break;
        case 2:
            for (const auto& l : EffectLists::parseTrails(bytes, n, "fuzz", true))
                if (l.key < 40 || l.key >= 170) std::abort();
            break;
        case 3:
            for (const auto& l : EffectLists::parseTrails(bytes, n, "fuzz", false))
                for (char c : l.textureName)
                    if (c == '\n') std::abort();
            break;
        default:
            for (const auto& l : EffectLists::parseMapEffects(bytes, n, "fuzz"))
                for (uint32_t hour : {0u, 12u, 23u}) EffectLists::mapEffectShownAt(l, hour, 59);
            break;
    }
    return 0;
}
