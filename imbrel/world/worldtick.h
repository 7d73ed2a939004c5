#pragma once
// The main game's world tick: a fixed 50 ms step of wind, sky, light flicker, rain, snow, particles and
// the weather schedule, run at most once a frame from the game clock's elapsed time. Also the scene
// pass's precipitation step, with the device states it sets itself.
#include <cstdint>

class Rain;
class Snow;
class Weather;

// The parts a tick steps, each the game's own by default.
class WorldTickParts {
public:
    virtual ~WorldTickParts() = default;
    // `steps` catch-up steps when `catchUp`, else one step, of every particle emitter.
    virtual void stepParticles(bool catchUp, uint32_t steps);
    virtual void updateWind();
    virtual void updateSky();
    virtual void flickerLights();
    virtual Rain& rain();
    virtual Snow& snow();
    virtual Weather& weather();

    static WorldTickParts& game();
};

class WorldTick {
public:
    static constexpr uint32_t STEP_MS = 50;
    static constexpr uint32_t WEATHER_TICKS = 120;
    static constexpr uint32_t TICK_COUNT_LIMIT = 60000;

    explicit WorldTick(WorldTickParts& parts = WorldTickParts::game()) : parts_(&parts) {}

    // Back to no ticks and no remainder, stepping `parts` from now on.
    void restart(WorldTickParts& parts) {
        parts_ = &parts;
        tickRemainder_ = 0;
        tickCount_ = 0;
    }

    // Adds the clock's elapsed milliseconds; runs one tick when 50 have gathered (a larger remainder
    // is worked off one tick per frame). True when a tick ran.
    bool run(uint32_t elapsedMs);
    uint32_t tickRemainder() const { return tickRemainder_; }
    uint32_t tickCount() const { return tickCount_; }

private:
    WorldTickParts* parts_;
    uint32_t tickRemainder_ = 0;
    uint32_t tickCount_ = 0;
};

// The program's tick over the game clock: GameClock::tick, then run. Its counters live for the whole
// process, across main games.
void worldTick();
// The tick worldTick runs, so that a test can restart it over parts of its own.
WorldTick& processWorldTick();

// Rain, splashes and snow with the states the scene pass gives them: the terrain material, depth
// writes on, alpha test off, source alpha over inverse source alpha, texture x diffuse doubled for
// colour and the texture's alpha.
void drawPrecipitation(Rain& rain, Snow& snow);
