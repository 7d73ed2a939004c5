#pragma once
// Everything drawn behind the world: the sun, the moon, the star dome and the cloud dome, placed in a
// frame centred on the camera's ground point (the sky pass translates by the eye's x and z). The sky
// loads them for the current map and game time and, on the clock step, also drives the day
// materials, the light maps and the fog. Indoors the sky objects are neither loaded, stepped (except
// the clouds' scrolling) nor drawn; materials, lights and fog still are.
//
// Built on first use (on the loader thread while the loading screen runs); every later call is made
// on the main thread.
#include <cstdint>
#include <memory>

#include "imbrel/world/clouddome.h"
#include "imbrel/world/stardome.h"
#include "vantrel/scene/vmath.h"

namespace Vantrel {
class GHTex;
class GParticleBuffer;
}  // namespace Vantrel

class Sun {
public:
    static constexpr float PULSE_STEP_PER_MS = 0.16f;

    static Sun& instance();
    // Loads the sun picture and makes its one-quad particle buffer on the current device.
    Sun();
    ~Sun();
    Sun(const Sun&) = delete;
    Sun& operator=(const Sun&) = delete;

    // Pulses back to their start; `detail` is the sky detail (1 draws a second quad).
    void load(uint32_t day, uint32_t second, int detail);
    // Position for the second and the sun light's direction.
    void update(uint32_t day, uint32_t second);
    // `elapsedMs`: real milliseconds of the last clock tick.
    void draw(uint32_t elapsedMs);
    // One pulse step of `s` size units: each size turns back once past its bounds.
    void stepPulses(float s);
    // The sun in world coordinates for the frame's camera eye; also kept as worldPosition().
    Vantrel::Vec3 getPosition();

    const Vantrel::Vec3& position() const { return position_; }
    const Vantrel::Vec3& worldPosition() const { return worldPosition_; }
    // Radians; the projected shadows turn with it.
    float angle() const { return angle_; }
    float pulseA() const { return pulseA_; }
    float pulseB() const { return pulseB_; }
    float rateA() const { return rateA_; }
    float rateB() const { return rateB_; }
    int detail() const { return detail_; }

private:
    std::unique_ptr<Vantrel::GHTex> texture_;
    std::unique_ptr<Vantrel::GParticleBuffer> particles_;
    Vantrel::Vec3 position_{0.0f, -3200.0f, 0.0f};
    Vantrel::Vec3 worldPosition_;
    float angle_ = 0;
    float pulseA_ = 0, pulseB_ = 0;
    float rateA_ = 1, rateB_ = -1;
    int detail_ = 1;
};

class Moon {
public:
    Moon();
    ~Moon();
    Moon(const Moon&) = delete;
    Moon& operator=(const Moon&) = delete;

    // The phase picture of the day (floor((day mod 30) / 2)); the particle buffer on the first load.
    void load(uint32_t day, uint32_t second, int detail);
    // Position for the second; a new day's picture only once the moon is past 180 degrees.
    void update(uint32_t day, uint32_t second);
    void draw();

    const Vantrel::Vec3& position() const { return position_; }
    float angle() const { return angle_; }
    int phase() const { return phase_; }
    uint32_t textureDay() const { return textureDay_; }
    Vantrel::GHTex* texture() const { return texture_.get(); }

private:
    void loadPicture(uint32_t day);

    std::unique_ptr<Vantrel::GHTex> texture_;
    std::unique_ptr<Vantrel::GParticleBuffer> particles_;
    Vantrel::Vec3 position_{0.0f, 3200.0f, 0.0f};
    float angle_ = 0;
    int phase_ = -1;
    int detail_ = 1;
    uint32_t textureDay_ = 0;
};

class Sky {
public:
    static Sky& instance();
    // The sky over `sun` and the program's star dome; the cloud dome's resources on the current
    // device.
    explicit Sky(Sun& sun);
    ~Sky();
    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;

    // Everything for the current map and the game clock's time: sun, moon, stars and clouds unless
    // indoor, then materials, lights and fog. False (loaded left as it was) when the stars, the
    // clouds, the materials, the lights or the fog fail.
    bool load();
    // The clock step (every 100 ms of frame time): cloud scrolling always, the rest every
    // updateFactor real seconds.
    void update();
    void setIndoor(bool indoor) { indoor_ = indoor; }

    // Each draws only when loaded and outdoors.
    void drawStars();
    void drawSun();
    void drawMoon();
    void drawClouds();

    bool loaded() const { return loaded_; }
    bool indoor() const { return indoor_; }
    int skyDetail() const { return skyDetail_; }
    float updateFactor() const { return updateFactor_; }
    uint32_t lastUpdateSecond() const { return lastUpdateSecond_; }
    Sun& sun() { return sun_; }
    Moon& moon() { return moon_; }
    StarDome& stars() { return stars_; }
    CloudDome& clouds() { return clouds_; }

private:
    bool visible() const { return loaded_ && !indoor_; }

    Sun& sun_;
    Moon moon_;
    StarDome& stars_;
    CloudDome clouds_;
    bool loaded_ = false;
    uint32_t lastUpdateSecond_ = 0;
    bool indoor_ = false;
    int skyDetail_ = 1;
    float updateFactor_ = 0.25f;
};
