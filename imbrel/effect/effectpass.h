#pragma once
// The effects of a scene that the main game's passes do not draw (the character select screen's
// standing light): each frame the effects and the particles move on, then draw with the states the
// main game's scene pass gives them. The main game's own frame steps and draws them itself.
#include <cstdint>

namespace Platform {
class GfxDevice;
}

class SceneEffectPass {
public:
    static constexpr uint32_t PARTICLE_STEP_MS = 50;
    // A frame late by more than this many steps catches up no further (a window dragged for a minute
    // would otherwise run a minute of particles at once).
    static constexpr uint32_t MAX_PARTICLE_STEPS = 20;
    static constexpr uint32_t EFFECT_FACTOR = 0xFF505050u;

    // The effects' update at `now` (no culling: the scene has no player), and one particle step per
    // 50 ms since the last call (the first call only starts the count).
    void step(uint32_t now);
    // The effects, then the particles, in world space.
    static void draw(Platform::GfxDevice& device);

private:
    bool started_ = false;
    uint32_t lastParticleStep_ = 0;
};
