#pragma once
// The ground seen from straight above for the terrain picture tests: a square of 2 x `half` world
// units from the origin fills the picture, x to the right and z up the clip square. With `heightsLift`
// a point's height also moves it up the picture, so that upright objects show.
#include "platform/gfx/pgfxtypes.h"

namespace overhead {

inline Platform::GfxMatrix projection(float half, bool heightsLift) {
    Platform::GfxMatrix m{};
    m.m[0][0] = 1.0f / half;
    if (heightsLift) m.m[1][1] = 1.0f / half;
    m.m[2][1] = 1.0f / half;
    m.m[1][2] = -0.0001f;
    m.m[3][0] = -1.0f;
    m.m[3][1] = -1.0f;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    return m;
}

}  // namespace overhead
