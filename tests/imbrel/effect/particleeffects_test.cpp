// Particle effects: the emitter records as the effect data loads them (texture fallback and drop),
// particle layers bound to emitters that follow the effect's place but not its turn or scale, the
// emitters' lifetime with their effect, and the blend switches of the particle draw.
#include <cstring>

#include "effectfixture.h"
#include "imbrel/effect/particleeffects.h"

namespace {

using Vantrel::ParticleEmitter;
using Vantrel::Quaternion;
using Vantrel::Vec3;

// Emitters 10000 (plain), 10001 (additive, texture not listed) and 10002 (blend_one 5, additive too).
// Each sprite shows for one step and moves up by 1, so the second step restarts it at the emitter.
// Template 100: a particle layer keyed to (1, 2, 3) and a quad; 101: a particle layer without a record.
const char* const PARTICLE_SOURCE = R"(@effects
texture a.tga b.tga
quad 0 quad.txt
emitter 10000 32 4 0 data/effect/texture/a.tga
sprite 0 0 1 8 255 255 255 255 0 0 0 0 0 0 0 0 0 1 0 0
emitter 10001 32 4 1 data/effect/texture/zz.tga
sprite 0 0 1 8 255 255 255 255 0 0 0 0 0 0 0 0 0 1 0 0
emitter 10002 32 4 5 data/effect/texture/b.tga
sprite 0 0 1 8 255 255 255 255 0 0 0 0 0 0 0 0 0 1 0 0
sprite 0 0 1 8 255 255 255 255 0 0 0 0 0 0 0 0 0 1 0 0
template 100 burst.xef
layer 0 10000 0 0 2 100 0
frames a
key 1 2 3 1 1 1
layer 0 0 0 0 1 100 0
frames b
template 101 ghost.xef
layer 0 10005 0 0 2 100 0
frames a
)";

class ParticleEffectsTest : public effecttest::EffectFixture {};

TEST_F(ParticleEffectsTest, RecordsTakeTheirTextureTheFirstOneOrAreDropped) {
    loadData(PARTICLE_SOURCE);
    const EffectManager& m = EffectManager::instance();
    const ParticleEffectManager& p = ParticleEffectManager::instance();
    ASSERT_EQ(p.recordCount(), 3u);
    EXPECT_EQ(p.find(10000)->texture, m.findTexture("data/effect/texture/a.tga"));
    EXPECT_EQ(p.find(10002)->texture, m.findTexture("data/effect/texture/b.tga"));
    EXPECT_EQ(p.find(10002)->sprites.size(), 2u);
    // Not in the list: the first effect texture.
    EXPECT_EQ(p.find(10001)->texture, m.findTexture("data/effect/texture/a.tga"));
    EXPECT_TRUE(traced("cannot find GHTex(data/effect/texture/zz.tga)\n"));

    // With an empty texture list there is no first texture: every record goes, with a line each.
    trace_.clear();
    loadData(PARTICLE_SOURCE, {"data/effect/bmplist.lst"},
             {{"data/effect/bmplist.lst", std::string(4, '\0')}});
    EXPECT_EQ(p.recordCount(), 0u);
    EXPECT_TRUE(traced("emitter 10001 dropped"));
    EXPECT_TRUE(traced("emitter 10000 dropped"));

    loadData(PARTICLE_SOURCE, {"data/effect/particle/particleEmitter.eff"});
    EXPECT_EQ(p.recordCount(), 0u);
    EXPECT_NE(errorLog().find("cannot find file data/effect/particle/particleEmitter.eff\n"),
              std::string::npos);
    // The templates still load; their particle layers stay unbound.
    EXPECT_TRUE(EffectManager::instance().spawnXEffect(100, Vec3(), Quaternion(), 0, false, 1));
    EXPECT_FALSE(only().layers[0]->bound());
    EXPECT_TRUE(ParticleEmitter::all().empty());
}

TEST_F(ParticleEffectsTest, EmitterFollowsThePlaceAndKeyOffsetButNotTurnOrScale) {
    loadData(PARTICLE_SOURCE);
    EffectManager& m = EffectManager::instance();
    ParticleEffectManager& p = ParticleEffectManager::instance();
    Quaternion turned;
    turned.setRotationY(Vantrel::Math::HALF_PI);
    ASSERT_TRUE(m.spawnXEffect(100, Vec3(10, 0, 0), turned, 500, true, 2));
    EXPECT_TRUE(traced("particle 10000\n"));
    ASSERT_EQ(ParticleEmitter::all().size(), 1u);
    const ParticleEmitter& emitter = *ParticleEmitter::all().front();
    EXPECT_EQ(emitter.getBlendMode(), 0);

    // Before the effect starts its emitter already runs, at the origin.
    m.update(clock_.now + 100, 1e9f);
    p.step();
    p.step();
    EXPECT_TRUE(emitter.particle(0).alive);
    EXPECT_FLOAT_EQ(emitter.vertex(0).position.x, 0.0f);
    EXPECT_FLOAT_EQ(emitter.vertex(0).position.y, 1.0f);

    // Started: the next restart is at (10, 0, 0) + (1, 2, 3), unturned and unscaled, then one step up.
    m.update(clock_.now + 600, 1e9f);
    p.step();
    EXPECT_FLOAT_EQ(emitter.vertex(0).position.x, 11.0f);
    EXPECT_FLOAT_EQ(emitter.vertex(0).position.y, 3.0f);
    EXPECT_FLOAT_EQ(emitter.vertex(0).position.z, 3.0f);
    // The effect's own draw leaves the particle layer to the particle draw: only the quad draws.
    recorder().clearCalls();
    m.draw(&recorder());
    EXPECT_EQ(recorder().callsStartingWith("drawIndexedPrimitive").size(), 1u);

    // The emitter goes with its effect; a layer without a record never binds.
    m.clearEffects();
    EXPECT_TRUE(ParticleEmitter::all().empty());
    ASSERT_TRUE(m.spawnXEffect(101, Vec3(), Quaternion(), 0, true, 1));
    m.update(clock_.now, 1e9f);
    EXPECT_FALSE(only().layers[0]->bound());
    EXPECT_FALSE(only().layers[0]->active);
    EXPECT_TRUE(ParticleEmitter::all().empty());
}

TEST_F(ParticleEffectsTest, DrawSwitchesTheBlendOnlyWhereAdditiveAndPlainEmittersMeet) {
    loadData(PARTICLE_SOURCE);
    ParticleEffectManager& p = ParticleEffectManager::instance();
    std::vector<std::unique_ptr<ParticleEmitter>> emitters;
    for (uint32_t id : {10000u, 10001u, 10002u, 10000u})
        emitters.push_back(p.createEmitter(id, Vec3(1, 2, 3)));
    EXPECT_FALSE(p.createEmitter(10003, Vec3()));
    p.stepAll(1);
    recorder().clearCalls();
    p.draw(&recorder());
    std::vector<std::string> seen;
    for (const std::string& c : recorder().calls()) {
        if (c.rfind("setRenderState 19 ", 0) == 0 || c.rfind("setRenderState 20 ", 0) == 0)
            seen.push_back(c.substr(15));
        else if (c.rfind("draw", 0) == 0)
            seen.push_back("draw");
    }
    // Source alpha throughout; destination inverse source alpha for plain, one for additive (1 and 5).
    const std::vector<std::string> expected = {"19 5", "20 6", "draw", "19 5", "20 2",
                                               "draw", "draw", "19 5", "20 6", "draw"};
    EXPECT_EQ(seen, expected);
    emitters.clear();
    EXPECT_TRUE(ParticleEmitter::all().empty());
}

}  // namespace
