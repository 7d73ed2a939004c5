/*
 * Keeps drop positions in fixed arrays and links them through WeatherWorld to the player, terrain,
 * fog and sound. A start lays the drops out and sets a target; updates then bring the level
 * towards it, pass it on to the fog, and move as many drops per block as level and density give.
 * Drawing shows what the last update left and creates the texture and particle buffer when first
 * needed. Rain and Snow supply the fall, the fog setting and any extra work through virtual calls,
 * and rain draws its splashes with the same particle buffer.
 */
#include "imbrel/world/precipitation.h"

#include <algorithm>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/soundmanager.h"
#include "imbrel/world/terrainmanager.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

using Vantrel::Vec3;

namespace {

constexpr uint32_t PRECIPITATION_TEXTURE_IDLE_MS = 10000;

}  // namespace

bool WeatherWorld::localPlayerPosition(Vec3& position) {
    const Actor* actor = localActor(ActorWorld::current().playerData());
    if (!actor) return false;
    position = actor->getPosition();
    return true;
}

void WeatherWorld::setFlareHidden(bool hidden) {
    LensFlare::instance().setHidden(hidden);
}

bool WeatherWorld::flareHidden() const {
    return LensFlare::instance().hidden();
}

bool WeatherWorld::groundHeight(float x, float z, float& height) {
    return TerrainManager::instance().getHeight(x, z, height);
}

void WeatherWorld::playRainSound() {
    if (SoundManager* sounds = SoundManager::existing())
        sounds->play2D(Rain::SOUND_CLASS, Rain::SOUND_ID, true);
}

void WeatherWorld::stopRainSound() {
    if (SoundManager* sounds = SoundManager::existing()) sounds->stop(Rain::SOUND_CLASS, Rain::SOUND_ID);
}

Fog& WeatherWorld::fog() {
    return Fog::instance();
}

WeatherWorld& WeatherWorld::game() {
    static WeatherWorld world;
    return world;
}

Precipitation::Precipitation(WeatherWorld& world, float columnHeight, float density, Look look)
    : world_(world), density_(density), look_(look) {
    for (int i = 0; i < COLUMNS; ++i) {
        // x before z: both draw from the program's generator, so a seeded run places them the same.
        float x = -static_cast<float>(Vantrel::Math::rand() % 100);
        float z = -static_cast<float>(Vantrel::Math::rand() % 100);
        // Column i starts i units above columnHeight, so drops arrive spread out in time: rain
        // (16) covers 16 to 115 above the player, snow (30) covers 30 to 129.
        base_[i] = Vec3(x, static_cast<float>(i) + columnHeight, z);
    }
}

// Defined here because the header only forward-declares GHTex and GParticleBuffer, and unique_ptr
// needs the full types to delete them.
Precipitation::~Precipitation() = default;

Vec3 Precipitation::playerPosition() {
    Vec3 p;
    if (!world_.localPlayerPosition(p)) p = Vec3();
    return p;
}

bool Precipitation::start(float intensity, float speed) {
    if (intensity > 1.0f || intensity < 0.1f) return false;
    fallSpeed_ = fallSpeedFor(speed);
    Vec3 p = playerPosition();
    // Widened before the product: 0.7f x 100 in float rounds to 70, the intended strength 7 gives 69.
    int n = static_cast<int>(static_cast<double>(intensity) * 100.0);
    for (int b = 0; b < BLOCKS; ++b)
        for (int k = 0; k < n; ++k)
            blocks_[b][k] = Vec3(p.x + BLOCK_OFFSET[b][0] + base_[k].x, p.y + base_[k].y,
                                 p.z + BLOCK_OFFSET[b][1] + base_[k].z);
    onStart();
    target_ = n;
    level_ = 1;
    return true;
}

void Precipitation::reset() {
    target_ = 0;
    level_ = 0;
    // With the level at 0 update returns at once and would not lower the fog, so it is cleared
    // here.
    setFogLevel(0.0f);
}

void Precipitation::update() {
    if (level_ == 0) return;
    // Counting from 0, the counter passes 2 on the third tick, so a target of 30 is reached from
    // level 1 after 29 steps, 87 ticks.
    if (level_ < target_ && ++rampCounter_ > RAMP_INTERVAL) {
        rampCounter_ = 0;
        level_ = std::min(level_ + RAMP_STEP, target_);
        setFogLevel(static_cast<float>(level_) * 0.01f);
    }
    if (target_ == 0 && ++rampCounter_ > RAMP_INTERVAL) {
        rampCounter_ = 0;
        // The tick that brings the level to 0 still runs to the end with no active drops, which
        // lets rain empty its splash list.
        level_ = std::max(level_ - RAMP_STEP, 0);
        setFogLevel(static_cast<float>(level_) * 0.01f);
    }
    Vec3 p = playerPosition();
    // With a still player, rain at fall speed 4 starting 16 above needs six ticks to reach 8
    // below, and the seventh puts it back on top. Drops follow a moving player only as they
    // reappear.
    float bottom = p.y - 8.0f;
    // At density 0, which snow has until setDensity is called, nothing moves while level and fog
    // still ramp.
    int m = activePerBlock();
    for (int b = 0; b < BLOCKS; ++b) {
        for (int k = 0; k < m; ++k) {
            Vec3& q = blocks_[b][k];
            if (q.y > bottom) {
                fall(q);
            } else {
                // The column's x and z offsets trade places on the way back to the top; only where a
                // drop reappears changes.
                q = Vec3(p.x + BLOCK_OFFSET[b][0] + base_[k].z, p.y + base_[k].y,
                         p.z + BLOCK_OFFSET[b][1] + base_[k].x);
            }
        }
    }
    afterMove(m);
}

// Without a device nothing is made, and a later draw tries again. Once made, the objects are kept
// and only asked whether they are usable.
bool Precipitation::ensureDeviceObjects() {
    if (particles_) return particles_->isUsable();
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    if (!device.getDevice()) return false;
    texture_ = std::make_unique<Vantrel::GHTex>(look_.texture, device.getCompressedAlphaTextureFormat(),
                                                PRECIPITATION_TEXTURE_IDLE_MS);
    particles_ =
        std::make_unique<Vantrel::GParticleBuffer>(static_cast<const Vec3*>(nullptr), BLOCKS * COLUMNS,
                                                   look_.maxSize, look_.minSize, texture_.get(), 1.0f, false);
    particles_->setSize(look_.size);
    return particles_->isUsable();
}

void Precipitation::draw() {
    if (level_ == 0 || indoorMap || !ensureDeviceObjects()) return;
    int m = std::min(activePerBlock(), COLUMNS);
    particles_->drawLock();
    for (int b = 0; b < BLOCKS; ++b) particles_->add(blocks_[b], static_cast<uint32_t>(m));
    particles_->drawUnlock();
    // drawSplashes leaves its own texture set on this shared buffer, so the drops' texture is set
    // at each draw.
    particles_->setTexture(texture_.get());
    particles_->draw();
}

Rain& Rain::instance() {
    static Rain rain;
    return rain;
}

Rain::Rain(WeatherWorld& world)
    : Precipitation(world, 16.0f, 1.0f, {64.0f, 4.0f, 64.0f, "data/sky/texture/rains.dds"}) {}

Rain::~Rain() = default;

void Rain::onStart() {
    world_.playRainSound();
}

void Rain::stop() {
    world_.stopRainSound();
    Precipitation::stop();
}

void Rain::reset() {
    world_.stopRainSound();
    Precipitation::reset();
}

void Rain::setFogLevel(float level) {
    world_.fog().setRainLevel(level);
}

void Rain::afterMove(int perBlock) {
    splashCount_ = 0;
    // A drop under the ground keeps falling, and marking a splash, until it passes the bottom.
    for (int b = 0; b < BLOCKS; ++b) {
        for (int k = 0; k < perBlock; ++k) {
            const Vec3& q = blocks_[b][k];
            float h = 0.0f;
            // With fall speed 4 and ground level with the player, a drop at height 0 marks
            // nothing, then marks at -4 and at -8 before it is put back.
            if (world_.groundHeight(q.x, q.z, h) && q.y < h && splashCount_ < MAX_SPLASHES)
                splashes_[splashCount_++] = Vec3(q.x, h, q.z);
        }
    }
}

void Rain::drawSplashes() {
    if (level_ == 0 || splashCount_ == 0 || indoorMap || !ensureDeviceObjects()) return;
    if (!splashTexture_)
        splashTexture_ = std::make_unique<Vantrel::GHTex>(
            "data/sky/texture/rain_drop.dds", Vantrel::GDevice::instance().getCompressedAlphaTextureFormat(),
            PRECIPITATION_TEXTURE_IDLE_MS);
    particles_->drawLock();
    // At most 500 splashes, the count the particle buffer was made for.
    particles_->add(splashes_, static_cast<uint32_t>(splashCount_));
    particles_->drawUnlock();
    particles_->setSize(0.5f);
    particles_->setTexture(splashTexture_.get());
    particles_->draw();
    // The size is shared with the drops, whose draw does not set it.
    particles_->setSize(look_.size);
}

Snow& Snow::instance() {
    static Snow snow;
    return snow;
}

// Snow waits for the first weather load to learn its density.
Snow::Snow(WeatherWorld& world)
    : Precipitation(world, 30.0f, 0.0f, {8.0f, 2.0f, 2.0f, "data/sky/texture/snow.dds"}) {}

void Snow::fall(Vec3& p) {
    // One index shared by every flake, advanced before use: flakes take entries 1, 2, ..., 15, 0, ...
    driftIndex_ = (driftIndex_ + 1) % DRIFT_STEPS;
    int j = driftIndex_;
    // For fall speed 4 and entry 1 (1.1 and 0.2) the flake drops 4.4 and shifts by -0.88 in both x
    // and z.
    p.y -= FALL[j] * fallSpeed_;
    p.x -= DRIFT[j] * FALL[j] * fallSpeed_;
    p.z -= DRIFT[j] * FALL[j] * fallSpeed_;
}

void Snow::setFogLevel(float level) {
    world_.fog().setSnowLevel(level);
}
