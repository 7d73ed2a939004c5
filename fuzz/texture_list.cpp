// The terrain texture-list reader over arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imbrel/world/terrainpool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::vector<TextureListEntry> entries;
    int64_t count = 0;
    TextureListError e = parseTextureList(input, size, entries, count);
    if (e == TextureListError::NONE) {
        // An accepted list holds from 1 to 1999 entries, and the vector must agree exactly with
        // the count reported beside it.
        if (entries.size() != static_cast<size_t>(count) || count < 1 || count >= 2000) std::abort();
        for (const TextureListEntry& t : entries) {
            if (t.name.size() > 47) std::abort();
        }
    } else if (!entries.empty()) {
        // A refused list must leave nothing behind: entries read before the error may not stay in
        // the vector.
        std::abort();
    }
    return 0;
}
