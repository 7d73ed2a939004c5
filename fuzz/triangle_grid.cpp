// The triangle-file reader over arbitrary bytes, then binning and the three queries in every cell.
#include <cfloat>
#include <cstdint>
#include <cstdlib>

#include "imbrel/world/trianglegrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    TriangleGrid grid;
    // A refused file must leave the grid without triangles, since binning and the queries run on
    // it either way.
    if (!grid.load(input, size) && grid.count() != 0) std::abort();
    grid.bin(Vantrel::GBoundingBox({0.0f, 0.0f, 0.0f}, {1024.0f, 100.0f, 1024.0f}));
    Vantrel::Ray ray;
    ray.direction.set(0.0f, -1.0f, 0.0f);
    for (int cx = 0; cx < 16; ++cx) {
        for (int cz = 0; cz < 16; ++cz) {
            // Each point lies inside its own 64-unit cell of the 1024-unit box: cell 2, 3 gives x
            // = 145 and z = 221.
            float x = 64.0f * cx + 17.0f, z = 64.0f * cz + 29.0f;
            float high = -FLT_MAX, low = FLT_MAX, distance = FLT_MAX;
            grid.highestAt(cx, cz, x, z, high);
            grid.lowestAt(cx, cz, x, z, low);
            ray.origin.set(x, 500.0f, z);
            grid.rayDistance(cx, cz, ray, distance);
        }
    }
    return 0;
}
