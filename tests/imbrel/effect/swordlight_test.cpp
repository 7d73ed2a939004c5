// The weapon-trail table's lookups by item and species, a trail's start and stop with its owner's
// attack, its fixed coordinates and colours, the sampling of its joint and its draw.
#include "imbrel/effect/swordlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/precordingdevice.h"
#include "tovask/terrorlog.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

// Fields other than these two keep the defaults of SwordLightDef; a test that needs a tip offset
// or a colour op sets it on the copy it gets back.
SwordLightDef trailDef(int segments, int hand) {
    SwordLightDef d;
    d.segments = segments;
    d.hand = hand;
    return d;
}

TEST(SwordLightTable, ListsByItemAndBySpeciesSlot) {
    SwordLightTable& table = SwordLightTable::instance();
    // The table is one shared instance, so entries left by another test would lengthen the lists
    // counted below.
    table.clear();
    table.addItemTrail(1234567, trailDef(1, 1));
    // A second line for the same item is appended rather than replacing the first, and the list
    // keeps the order of adding: one segment first, then hand 3.
    table.addItemTrail(1234567, trailDef(3, 3));
    // The result tells whether the species has a slot. 40 and 169 do; 169 is the last before the
    // refused 170.
    EXPECT_TRUE(table.addMobTrail(40, trailDef(2, 17)));
    EXPECT_TRUE(table.addMobTrail(169, trailDef(2, 5)));
    // Species without a slot: the line is refused and the lookup answers none.
    EXPECT_FALSE(table.addMobTrail(170, trailDef(2, 5)));
    EXPECT_FALSE(table.addMobTrail(-1, trailDef(2, 5)));

    const SwordLightList* item = table.getItemTrail(1234567);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->size(), 2u);
    EXPECT_EQ((*item)[0].segments, 1);
    EXPECT_EQ((*item)[1].hand, 3);
    // 40 was added as a species only, so finding it here would mean that the two kinds of key
    // share storage.
    EXPECT_EQ(table.getItemTrail(40), nullptr) << "item and species keys are apart";
    ASSERT_NE(table.getMobTrail(40), nullptr);
    EXPECT_EQ(table.getMobTrail(40)->front().hand, 17);
    EXPECT_NE(table.getMobTrail(169), nullptr);
    // 0 and 41 were never given a trail, and -1 and 170 were refused above. The lookup has to
    // answer null for an out-of-range species too, not index with it.
    for (int species : {-1, 0, 41, 170, 1000}) EXPECT_EQ(table.getMobTrail(species), nullptr) << species;
    table.clear();
    EXPECT_EQ(table.getItemTrail(1234567), nullptr);
}

TEST(SwordLightEffect, RunsWhileItsOwnerAttacks) {
    SwordLightEffect trail;
    // Setup alone leaves the trail idle: it fills in the definition and the default joint, and
    // only start makes it active and enabled.
    trail.setup(trailDef(3, 1));
    EXPECT_EQ(trail.joint(), SwordLightEffect::DEFAULT_JOINT);
    EXPECT_FALSE(trail.isActive());
    EXPECT_FALSE(trail.isEnabled()) << "an idle trail is not drawn";
    trail.start();
    EXPECT_TRUE(trail.isActive());
    EXPECT_EQ(trail.sampleCount(), 0);
    trail.updateFor(SwordLightEffect::ATTACK_STATE);
    EXPECT_TRUE(trail.isActive());
    // Any other action state ends it in the same frame.
    for (int state : {0, 1, 6, 15}) {
        // Each pass has to start the trail again, because updateFor in the pass before has already
        // ended it.
        trail.start();
        trail.updateFor(state);
        EXPECT_FALSE(trail.isActive()) << state;
    }
}

// The low byte can stand for the whole colour because the test also checks that the four bytes are
// equal.
uint8_t colourByte(const EffectFiles::EffectVertex& v) {
    return static_cast<uint8_t>(v.color & 0xFF);
}

// The ribbon is a run of vertex pairs, with pair p holding its tip at 2p and its joint at 2p + 1.
// Coordinates and colours are in place after setup, so nothing here starts or samples the trail.
TEST(SwordLightEffect, CoordinatesAndColoursAlongTheRibbon) {
    struct Pair {
        int pair;
        float u;
        uint8_t colour;
    };
    // Worked by hand: colour (120 - pair) * 128 / 120 in integers; u = i / count within a segment, the
    // next segment's 0 overwriting the last pair of the one before.
    const std::vector<std::pair<int, std::vector<Pair>>> cases = {
        {1, {{0, 0.0f, 128}, {1, 1.0f / 120, 126}, {60, 0.5f, 64}, {119, 119.0f / 120, 1}, {120, 1.0f, 0}}},
        {3,
         {{0, 0.0f, 128},
          {20, 0.5f, 106},
          {39, 39.0f / 40, 86},
          {40, 0.0f, 85},
          {79, 39.0f / 40, 43},
          {80, 0.0f, 42},
          {100, 0.5f, 21},
          {120, 1.0f, 0}}},
        // More repeats than pairs: 120 of them, each one pair long.
        {500, {{0, 0.0f, 128}, {1, 0.0f, 126}, {120, 1.0f, 0}}},
    };
    // With three segments each covers 120 / 3 = 40 pairs. Pair 20 gets u = 20 / 40 = 0.5 and
    // colour 100 * 128 / 120 = 106; pair 40 opens the next segment, so u falls back to 0 while the
    // colour goes on fading to 80 * 128 / 120 = 85.
    for (const auto& [segments, pairs] : cases) {
        SwordLightEffect trail;
        trail.setup(trailDef(segments, 1));
        for (const Pair& p : pairs) {
            const EffectFiles::EffectVertex& tip = trail.vertex(2 * p.pair);
            const EffectFiles::EffectVertex& joint = trail.vertex(2 * p.pair + 1);
            EXPECT_FLOAT_EQ(tip.u, p.u) << segments << " pair " << p.pair;
            EXPECT_FLOAT_EQ(joint.u, p.u) << segments << " pair " << p.pair;
            EXPECT_EQ(tip.v, 0.0f);
            EXPECT_EQ(joint.v, 1.0f);
            EXPECT_EQ(colourByte(tip), p.colour) << segments << " pair " << p.pair;
            EXPECT_EQ(tip.color, joint.color);
            // Multiplying by 0x01010101 copies the byte into all four places: 128 becomes
            // 0x80808080.
            EXPECT_EQ(tip.color, 0x01010101u * p.colour) << "alpha and colour alike";
        }
    }
}

// Each sample takes up 8 pairs: the newest sits at pair 0 and the earlier ones move 8 pairs back.
// The pairs between are filled from the third sample on, so the test checks the buffer after two
// samples and again after three.
TEST(SwordLightEffect, SamplesShiftBackAndInterpolateFromTheThird) {
    SwordLightDef def = trailDef(1, 1);
    def.tipOffset.set(0, 10, 0);
    SwordLightEffect trail;
    trail.setup(def);
    // Had this sample been taken, the tip would lie at y = 2 + 10 = 12; the 0 below shows that the
    // vertices were not touched.
    trail.sample({1, 2, 3}, Vantrel::Quaternion());
    EXPECT_EQ(trail.sampleCount(), 0) << "an idle trail samples nothing";
    EXPECT_EQ(trail.vertex(0).y, 0.0f);

    trail.start();
    // A quarter turn about z: the tip leaves +y for the x axis.
    const Vantrel::Quaternion half(0, 0, 0.70710678f, 0.70710678f);
    // The expected tip comes from the same rotate call, and only the size of its x is asserted, so
    // the test does not depend on which way a positive angle turns.
    Vantrel::Vec3 turnedTip;
    half.rotate(turnedTip, def.tipOffset);
    ASSERT_NEAR(std::abs(turnedTip.x), 10.0f, 1e-4f);
    trail.sample({0, 0, 0}, Vantrel::Quaternion());
    trail.sample({8, 0, 0}, Vantrel::Quaternion());
    EXPECT_EQ(trail.sampleCount(), 16);
    // The second sample: pair 0 new, the first moved to pair 8; nothing between them yet.
    EXPECT_FLOAT_EQ(trail.vertex(1).x, 8.0f);
    EXPECT_FLOAT_EQ(trail.vertex(0).y, 10.0f);
    EXPECT_FLOAT_EQ(trail.vertex(2 * 8 + 1).x, 0.0f);
    EXPECT_FLOAT_EQ(trail.vertex(2 * 4 + 1).x, 0.0f) << "not interpolated";

    // With the third sample the joints stand at x = 16, 8 and 0 on pairs 0, 8 and 16, and pair 4
    // is filled in at (16 + 8) / 2 = 12.
    trail.sample({16, 0, 0}, half);
    EXPECT_EQ(trail.sampleCount(), 24);
    EXPECT_FLOAT_EQ(trail.vertex(1).x, 16.0f);
    EXPECT_NEAR(trail.vertex(0).x, 16.0f + turnedTip.x, 1e-4f) << "the tip turned by this frame's rotation";
    EXPECT_NEAR(trail.vertex(0).y, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(trail.vertex(2 * 8 + 1).x, 8.0f);
    EXPECT_FLOAT_EQ(trail.vertex(2 * 16 + 1).x, 0.0f);
    // Pair 4 halfway between this frame's joint and the last, its tip turned half as far.
    EXPECT_FLOAT_EQ(trail.vertex(2 * 4 + 1).x, 12.0f);
    // Halfway through a quarter turn is 45 degrees, which puts the tip 10 * 0.7071 = 7.07 from the
    // joint along both x and y. Blending the two tip points in a straight line would give 5
    // instead, so this tells a blended rotation from blended positions.
    EXPECT_NEAR(trail.vertex(2 * 4).x, 12.0f + turnedTip.x * 0.70710678f, 1e-3f);
    EXPECT_NEAR(trail.vertex(2 * 4).y, 10.0f * 0.70710678f, 1e-3f);

    // Twenty more samples at 8 pairs each would carry the count from 24 to 184; it stops at
    // MAX_SAMPLES. The 208 triangles of the full strip need 210 vertices, that is pairs 0 to 104.
    for (int i = 0; i < 20; ++i) trail.sample({0, 0, 0}, Vantrel::Quaternion());
    EXPECT_EQ(trail.sampleCount(), SwordLightEffect::MAX_SAMPLES);
    EXPECT_EQ(trail.triangleCount(), 208);
    trail.updateFor(1);
    EXPECT_EQ(trail.sampleCount(), 0) << "the attack ended: cleared in the same frame";
}

// Creates the global device over a recording one, so that a draw can be compared call by call
// without a window or a graphics card.
class SwordLightDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Vantrel::GDevice& gd = Vantrel::GDevice::instance();
        // The factory has to be in place before create, which calls it to get the device.
        gd.setDeviceFactory(
            [this](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
                auto made = std::make_unique<Platform::RecordingDevice>();
                // The raw pointer is taken before the move, since made is empty once ownership has
                // gone to the caller.
                recorder = made.get();
                *r = Platform::GFX_OK;
                return std::unique_ptr<Platform::GfxDevice>(std::move(made));
            });
        ASSERT_TRUE(gd.create(false, nullptr));
    }
    void TearDown() override {
        Vantrel::GDevice::instance().release();
        // The factory captures this, so it must not outlive the fixture.
        Vantrel::GDevice::instance().setDeviceFactory(nullptr);
    }
    // Borrowed: the device belongs to whoever took the factory's unique_ptr, so this is not to be
    // used after release.
    Platform::RecordingDevice* recorder = nullptr;
};

TEST_F(SwordLightDrawTest, DrawsFromTheThirdSampleWithTheStageStatesAround) {
    using namespace Platform;
    for (int op : {1, 0}) {
        SwordLightEffect trail;
        trail.setup(trailDef(1, 1));
        // Reading the definition back and setting it up again changes the colour op alone and
        // keeps the segments and the hand.
        SwordLightDef def = trail.definition();
        def.colorOp = op;
        trail.setup(def);
        trail.start();
        trail.sample({}, Vantrel::Quaternion());
        trail.sample({}, Vantrel::Quaternion());
        // Drops the calls recorded so far, by creating the device or by the pass before, so that
        // only those of draw are compared.
        recorder->clearCalls();
        trail.draw();
        EXPECT_TRUE(recorder->calls().empty()) << "two samples are not drawn";
        trail.sample({}, Vantrel::Quaternion());
        trail.draw();
        auto line = [](const char* what, uint32_t a, uint32_t b, uint32_t c) {
            return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                   std::to_string(c);
        };
        // The order counts, as the lists are compared whole. Colour op 1 selects TOP_ADD and 0
        // TOP_MODULATE. Three samples give a strip of 16 triangles, which is 18 vertices or pairs
        // 0 to 8. The stage's colour and alpha ops are set again after the draw, so the trail's
        // own ops do not stay on for what is drawn next.
        const std::vector<std::string> expected = {
            "setRenderState " + std::to_string(RS_ZWRITEENABLE) + " 0",
            "setRenderState " + std::to_string(RS_ALPHATESTENABLE) + " 0",
            line("setTextureStageState", 0, TSS_COLOROP, op == 1 ? TOP_ADD : TOP_MODULATE),
            line("setTextureStageState", 0, TSS_ALPHAOP, TOP_MODULATE),
            line("setTextureStageState", 0, TSS_ALPHAARG1, TA_TEXTURE),
            line("setTextureStageState", 0, TSS_ALPHAARG2, TA_DIFFUSE),
            "setTexture 0 null",
            "setVertexShader 0x142",
            line("drawPrimitiveUP", PT_TRIANGLESTRIP, 16, 24),
            line("setTextureStageState", 0, TSS_COLOROP, TOP_MODULATE2X),
            line("setTextureStageState", 0, TSS_ALPHAOP, TOP_DISABLE),
        };
        EXPECT_EQ(recorder->calls(), expected) << "colour op " << op;
    }
}

}  // namespace
