// The block-list reader over arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imbrel/world/terrainloader.h"

// A failed parse must leave no keys. A good one needs 4 + 4n bytes for n keys: 3 keys take 16.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::vector<int32_t> keys;
    BlockListError e = parseBlockList(input, size, keys);
    if (e != BlockListError::NONE && !keys.empty()) std::abort();
    if (e == BlockListError::NONE && 4 + 4 * keys.size() > size) std::abort();
    return 0;
}
