/*
 * Turns the game clock's second into sun and moon positions on a camera-centred orbit and draws
 * both as particle quads. The sky object joins them to the star and cloud domes: load() must have
 * succeeded before update() or a draw does anything, and it picks the detail that spaces the full
 * steps. A full step moves the outdoor objects first, then the day materials, light maps and fog.
 * Options and the camera eye come through the installed frame, or a built-in default when none is
 * set.
 */
#include "imbrel/world/sky.h"

#include <cmath>
#include <cstdio>

#include "imbrel/world/fog.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/skyframe.h"
#include "imbrel/world/skymaterial.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

SkyFrame*& installedSkyFrame() {
    static SkyFrame* frame = nullptr;
    return frame;
}

// The sun and the moon turn a full circle per game day: 1/240 degree per game second.
constexpr float SKY_DEGREES_PER_SECOND = 0.004166667f;
constexpr float SKY_ORBIT_RADIUS = 3200.0f;

uint32_t skyAlphaFormat() {
    uint32_t f = Vantrel::GDevice::instance().getAlphaTextureFormat();
    return f == Platform::FMT_UNKNOWN ? Platform::FMT_A8R8G8B8 : f;
}

}  // namespace

void setSkyFrame(SkyFrame* frame) {
    installedSkyFrame() = frame;
}

SkyFrame& skyFrame() {
    static ViewlessSkyFrame defaults;
    SkyFrame* frame = installedSkyFrame();
    return frame ? *frame : defaults;
}

// --- Sun ---

Sun& Sun::instance() {
    static Sun sun;
    return sun;
}

Sun::Sun() {
    texture_ = std::make_unique<Vantrel::GHTex>("data/sky/texture/sun.dds", skyAlphaFormat(), 0);
    // The buffer is given the raw texture pointer; particles_ is declared after texture_ and so is
    // destroyed before it.
    particles_ = std::make_unique<Vantrel::GParticleBuffer>(&position_, 1, 4096.0f, 512.0f, texture_.get(),
                                                            1.0f, true);
    particles_->setSize(2048.0f);
}

Sun::~Sun() = default;

void Sun::load(uint32_t day, uint32_t second, int detail) {
    pulseA_ = pulseB_ = 0;
    rateA_ = 1;
    rateB_ = -1;
    detail_ = detail;
    update(day, second);
}

void Sun::update(uint32_t, uint32_t second) {
    // Second 43200 gives 180 degrees, so x is 0, y about 2263 and z 1600, the highest point;
    // second 0 gives the same point mirrored below the horizon.
    angle_ = SKY_DEGREES_PER_SECOND * static_cast<float>(second) * Vantrel::Math::DEG_TO_RAD;
    static const float tilt = Vantrel::Math::cos(45.0f * Vantrel::Math::DEG_TO_RAD);
    static const float lean = Vantrel::Math::sin(45.0f * Vantrel::Math::DEG_TO_RAD);
    position_.x = -SKY_ORBIT_RADIUS * Vantrel::Math::sin(angle_);
    position_.y = -SKY_ORBIT_RADIUS * Vantrel::Math::cos(angle_) * tilt;
    position_.z = position_.y * lean;
    LightMapManager::instance().setSunDirection(position_);
}

// A starts out growing and B shrinking. A 100 ms tick gives a step of 16 units. The bound is
// tested after the move, so a size can overshoot it before turning.
void Sun::stepPulses(float s) {
    pulseA_ += s * rateA_;
    if (pulseA_ < -256.0f || pulseA_ > 512.0f) rateA_ = -rateA_;
    if (detail_ == 1) {
        pulseB_ += s * rateB_;
        if (pulseB_ < -128.0f || pulseB_ > 128.0f) rateB_ = -rateB_;
    }
}

void Sun::draw(uint32_t elapsedMs) {
    if (!particles_) return;
    stepPulses(PULSE_STEP_PER_MS * static_cast<float>(elapsedMs));
    // Two quads breathing against each other at detail 1, one otherwise.
    int quads = detail_ == 1 ? 2 : 1;
    // Both quads share one buffer and differ only in size, so each is filled and drawn before the
    // next size is set.
    for (int q = 0; q < quads; ++q) {
        particles_->setSize(2048.0f + (q == 0 ? pulseA_ : pulseB_));
        particles_->drawLock();
        particles_->add(&position_, 1);
        particles_->drawUnlock();
        particles_->draw();
    }
}

// Only the eye's x and z are added, matching the ground-point frame the sky is drawn in.
// worldPosition() is therefore only as fresh as the last call made here.
Vantrel::Vec3 Sun::getPosition() {
    Vantrel::Vec3 eye = skyFrame().cameraEye();
    worldPosition_ = Vantrel::Vec3(eye.x + position_.x, position_.y, eye.z + position_.z);
    return worldPosition_;
}

// --- Moon ---

Moon::Moon() = default;
Moon::~Moon() = default;

void Moon::loadPicture(uint32_t day) {
    // Each picture serves two days: day 17 gives phase 8, day 29 gives 14 and day 30 starts again
    // at 0.
    phase_ = static_cast<int>((day % 30) / 2);
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/texture/moon%d.dds", phase_);
    uint32_t format = skyAlphaFormat();
    // Detail 1 keeps the format chosen above; the others take a compressed one if the device
    // reports it.
    if (detail_ != 1) {
        uint32_t compressed = Vantrel::GDevice::instance().getCompressedAlphaTextureFormat();
        if (compressed != Platform::FMT_UNKNOWN) format = compressed;
    }
    texture_ = std::make_unique<Vantrel::GHTex>(path, format, 0);
    if (particles_) particles_->setTexture(texture_.get());
    textureDay_ = day;
}

void Moon::load(uint32_t day, uint32_t second, int detail) {
    detail_ = detail;
    // The particle buffer keeps a pointer to the picture: give it the new one before the old goes.
    std::unique_ptr<Vantrel::GHTex> previous = std::move(texture_);
    loadPicture(day);
    if (!particles_) {
        particles_ = std::make_unique<Vantrel::GParticleBuffer>(&position_, 1, 4096.0f, 1024.0f,
                                                                texture_.get(), 1.0f, true);
        particles_->setSize(1024.0f);
    }
    update(day, second);
}

void Moon::update(uint32_t day, uint32_t second) {
    // Kept in degrees, unlike the sun's radians, for the 180 test below. Second 0 puts the moon at
    // its top, y 3200, and second 43200 at its lowest.
    angle_ = static_cast<float>(second) * SKY_DEGREES_PER_SECOND;
    float radians = angle_ * Vantrel::Math::DEG_TO_RAD;
    position_.x = SKY_ORBIT_RADIUS * Vantrel::Math::sin(radians);
    position_.y = SKY_ORBIT_RADIUS * Vantrel::Math::cos(radians);
    // A new day's phase shows only once the moon has gone under the horizon after noon.
    if (textureDay_ != day && angle_ > 180.0f && texture_) {
        std::unique_ptr<Vantrel::GHTex> previous = std::move(texture_);
        loadPicture(day);
    }
}

void Moon::draw() {
    if (!particles_ || !texture_) return;
    particles_->drawLock();
    particles_->add(&position_, 1);
    particles_->drawUnlock();
    particles_->draw();
}

// --- Sky ---

Sky& Sky::instance() {
    // The sun is fully built before the sky is, so at exit the sky is destroyed first and its sun_
    // reference stays valid.
    static Sky sky(Sun::instance());
    return sky;
}

Sky::Sky(Sun& sun)
    : sun_(sun), stars_(starDome()), clouds_(Vantrel::GDevice::instance().getDevice(), starDome()) {
    stars_.createResources(Vantrel::GDevice::instance().getDevice());
}

Sky::~Sky() {
    stars_.releaseResources();
}

bool Sky::load() {
    SkyFrame& frame = skyFrame();
    skyDetail_ = frame.skyDetail();
    // Multiplied by the clock speed in update(): at speed 60, detail 1 steps every 15 game
    // seconds, detail 2 every 60 and detail 3 every 240.
    updateFactor_ = skyDetail_ == 1 ? 0.25f : skyDetail_ == 2 ? 1.0f : 4.0f;
    uint32_t day = gameClock.day_, second = gameClock.second_, speed = gameClock.speed_;
    if (!indoor_) {
        sun_.load(day, second, skyDetail_);
        moon_.load(day, second, skyDetail_);
        if (!stars_.load(second)) return false;
        if (!clouds_.load(day, second, speed)) return false;
    }
    // The fog may colour itself from the star dome, loaded above.
    if (!SkyMaterialTable::init(second)) return false;
    // A brightness of 100 passes 50; a negative one passes 0 instead of wrapping in the cast.
    int bright = frame.brightness();
    if (!LightMapManager::instance().init(second, static_cast<uint8_t>(bright < 0 ? 0 : bright / 2)))
        return false;
    if (!Fog::instance().load(second, stars_)) return false;
    loaded_ = true;
    return true;
}

void Sky::update() {
    if (!loaded_) return;
    uint32_t day = gameClock.day_, second = gameClock.second_, speed = gameClock.speed_;
    clouds_.update(day, second);
    // Unsigned: the first step after midnight always passes.
    uint32_t passed = second - lastUpdateSecond_;
    // With the last step at 86300 and the clock now at 10, the difference wraps to 4294881006, far
    // above the threshold.
    if (static_cast<float>(passed) < static_cast<float>(speed) * updateFactor_) return;
    if (!indoor_) {
        sun_.update(day, second);
        moon_.update(day, second);
        // The cloud skirt copies the star dome's lowest ring: stars first.
        stars_.update(second);
        clouds_.updateColours(second);
    }
    SkyMaterialTable::update(second);
    LightMapManager::instance().update(second);
    Fog::instance().update(second);
    // Set only on a full step, so calls that returned early keep adding to the same interval.
    lastUpdateSecond_ = second;
}

void Sky::drawStars() {
    if (visible()) stars_.draw();
}

void Sky::drawSun() {
    if (visible()) sun_.draw(gameClock.lastElapsed_);
}

void Sky::drawMoon() {
    if (visible()) moon_.draw();
}

void Sky::drawClouds() {
    if (visible()) clouds_.draw();
}
