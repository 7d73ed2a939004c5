// The SOLID reader over arbitrary bytes, then both queries over whatever it accepted.
#include <cstdint>
#include <cstdlib>

#include "imbrel/world/solidregions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    SolidRegionSet set;
    Rect2 block{0.0f, 0.0f, 1024.0f, 1024.0f};
    bool ok = set.load(input, size, block);
    if (!ok && set.isLoaded()) std::abort();
    Point2 out;
    for (int i = 0; i < 8; ++i) {
        float a = 128.0f * i;
        set.isInside({a + 3.0f, 1000.0f - a});
        set.clip({a, 5.0f}, {1020.0f - a, 1019.0f}, out);
    }
    set.clip({-100.0f, 512.0f}, {2000.0f, 512.0f}, out);
    return 0;
}
