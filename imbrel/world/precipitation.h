#pragma once
// Rain and snow: particles in five columns of air around the local player that fall a fixed distance
// per world tick (50 ms) and start again at the top once they pass below the player. Their strength
// ramps one step per three ticks, and each step closes the fog in. Rain also loops its sound and
// marks splashes where drops pass below the ground; snowflakes drift sideways through a fixed table.
//
// Positions live in fixed arrays; the particle buffer and textures are made by the first draw, when
// the device exists (the objects themselves may be built earlier, on any thread). Main thread only
// afterwards.
#include <cstdint>
#include <memory>

#include "vantrel/scene/vmath.h"

class Fog;
namespace Vantrel {
class GHTex;
class GParticleBuffer;
}  // namespace Vantrel

// What the weather asks of its neighbours, each with the game's answer by default: the local
// player's actor (none: the origin), the terrain's ground height, the sound manager (when something
// built it), the program's fog and the lens flare's hidden flag.
class WeatherWorld {
public:
    virtual ~WeatherWorld() = default;
    // False without a local player.
    virtual bool localPlayerPosition(Vantrel::Vec3& position);
    // False where there is no ground.
    virtual bool groundHeight(float x, float z, float& height);
    virtual void playRainSound();
    virtual void stopRainSound();
    virtual Fog& fog();
    virtual void setFlareHidden(bool hidden);
    virtual bool flareHidden() const;

    // The game's neighbours.
    static WeatherWorld& game();
};

class Precipitation {
public:
    static constexpr int COLUMNS = 100;
    static constexpr int BLOCKS = 5;
    static constexpr int RAMP_INTERVAL = 2;
    static constexpr int RAMP_STEP = 1;
    // Horizontal offsets of the five blocks: four tile 200 x 200 around the player, the fifth doubles
    // the central 100 x 100.
    static constexpr float BLOCK_OFFSET[BLOCKS][2] = {{0, 0}, {0, 100}, {100, 0}, {100, 100}, {50, 50}};

    virtual ~Precipitation();
    Precipitation(const Precipitation&) = delete;
    Precipitation& operator=(const Precipitation&) = delete;

    // Refuses an intensity above 1 or below 0.1 (nothing changes); otherwise places the columns
    // around the player, targets trunc(intensity x 100) particles per block and starts at level 1.
    bool start(float intensity, float speed);
    // Target 0: the level ramps down.
    virtual void stop() { target_ = 0; }
    // Target and level 0 and the fog's level with them.
    virtual void reset();
    // One world tick; nothing while the level is 0.
    void update();
    // The particles of the current level; nothing while the level is 0 or the map is indoors (the
    // world tick does not move them there, so they would hang frozen).
    void draw();

    bool running() const { return target_ != 0 && level_ != 0; }
    int target() const { return target_; }
    int level() const { return level_; }
    float fallSpeed() const { return fallSpeed_; }
    float density() const { return density_; }
    void setDensity(float d) { density_ = d; }
    // Particles per block moved and drawn: trunc(level x density).
    int activePerBlock() const { return static_cast<int>(static_cast<float>(level_) * density_); }
    const Vantrel::Vec3& particle(int block, int column) const { return blocks_[block][column]; }
    Vantrel::Vec3& particle(int block, int column) { return blocks_[block][column]; }
    const Vantrel::Vec3& columnBase(int column) const { return base_[column]; }
    // Made by the first draw.
    Vantrel::GParticleBuffer* particleBuffer() const { return particles_.get(); }

protected:
    struct Look {
        float maxSize, minSize, size;
        const char* texture;
    };
    Precipitation(WeatherWorld& world, float columnHeight, float density, Look look);

    // The particle's tick while above the bottom.
    virtual void fall(Vantrel::Vec3& p) = 0;
    virtual float fallSpeedFor(float speed) const = 0;
    // Nothing happens at a start unless the weather has its own (rain: its sound loops).
    virtual void onStart() {}
    virtual void setFogLevel(float level) = 0;
    // After the particles moved (rain: its splashes); nothing happens for a weather without any.
    virtual void afterMove(int perBlock) { (void)perBlock; }
    bool ensureDeviceObjects();
    Vantrel::Vec3 playerPosition();

    WeatherWorld& world_;
    Vantrel::Vec3 base_[COLUMNS];
    Vantrel::Vec3 blocks_[BLOCKS][COLUMNS];
    int target_ = 0;
    int level_ = 0;
    int rampCounter_ = 0;
    float fallSpeed_ = 4.0f;
    float density_;
    Look look_;
    std::unique_ptr<Vantrel::GParticleBuffer> particles_;
    std::unique_ptr<Vantrel::GHTex> texture_;
};

class Rain : public Precipitation {
public:
    static constexpr int SOUND_CLASS = 2;
    static constexpr int SOUND_ID = 924000001;
    static constexpr int MAX_SPLASHES = BLOCKS * COLUMNS;

    static Rain& instance();
    explicit Rain(WeatherWorld& world = WeatherWorld::game());
    ~Rain() override;

    // Also stops the loop.
    void stop() override;
    void reset() override;
    // Where drops passed below the ground in the last tick; nothing indoors.
    void drawSplashes();

    int splashCount() const { return splashCount_; }
    const Vantrel::Vec3& splash(int i) const { return splashes_[i]; }

private:
    void fall(Vantrel::Vec3& p) override { p.y -= fallSpeed_; }
    float fallSpeedFor(float speed) const override { return (speed + 1.0f) * 4.0f; }
    void onStart() override;
    void setFogLevel(float level) override;
    void afterMove(int perBlock) override;

    Vantrel::Vec3 splashes_[MAX_SPLASHES];
    int splashCount_ = 0;
    std::unique_ptr<Vantrel::GHTex> splashTexture_;
};

class Snow : public Precipitation {
public:
    static constexpr int DRIFT_STEPS = 16;
    static constexpr float FALL[DRIFT_STEPS] = {1.0f, 1.1f, 0.9f, 1.0f, 1.1f, 1.0f, 0.9f, 1.0f,
                                                1.0f, 1.1f, 0.9f, 1.0f, 1.1f, 1.0f, 0.9f, 1.0f};
    // The same table drives x and z.
    static constexpr float DRIFT[DRIFT_STEPS] = {0.3f, 0.2f,  0.1f, 0.0f, 0.1f,  0.2f,  0.1f,  0.1f,
                                                 0.3f, -0.2f, 0.1f, 0.0f, -0.1f, -0.2f, -0.1f, -0.1f};

    static Snow& instance();
    explicit Snow(WeatherWorld& world = WeatherWorld::game());

    // The drift entry the last moved flake used.
    int driftIndex() const { return driftIndex_; }

private:
    void fall(Vantrel::Vec3& p) override;
    float fallSpeedFor(float speed) const override { return speed * 4.0f; }
    void setFogLevel(float level) override;

    int driftIndex_ = 0;
};
