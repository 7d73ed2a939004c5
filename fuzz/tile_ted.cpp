// The .ted reader over arbitrary bytes, then the cell queries and texture resolution over whatever it
// accepted.
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imbrel/world/tileterrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    auto tile = std::make_unique<TileTerrain>(nullptr);
    bool ok = tile->load(input, size, 10001, 9999);
    // Length alone decides acceptance: TED_SIZE bytes or more must load whatever they hold, and
    // anything shorter must be refused.
    if (ok != (size >= TileTerrain::TED_SIZE)) std::abort();
    tile->setTextureId(size > 0 ? input[0] : 0);
    tile->resolveTextures();
    if (!ok) return 0;
    Vantrel::Ray ray;
    ray.direction.set(0.0f, -1.0f, 0.0f);
    for (int cx = 0; cx < 16; cx += 3) {
        for (int cz = 0; cz < 16; cz += 5) {
            const TileCell& cell = tile->cell(cx, cz);
            // The sample points step 64 units per cell from the corner 1024, -1024. Cell 3, 5 is
            // probed at x = 1024 + 192 + 21 = 1237 and z = -1024 + 320 + 13 = -691.
            float x = 1024.0f + 64.0f * cx + 21.0f, z = -1024.0f + 64.0f * cz + 13.0f;
            float h = -FLT_MAX, d = FLT_MAX;
            cell.heightAt(x, z, h);
            ray.origin.set(x, 1000.0f, z);
            cell.rayDistance(ray, d);
            cell.segmentHits(ray);
        }
    }
    return 0;
}
