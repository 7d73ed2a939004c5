/*
 * Exercises the light nodes from three sides: the values their setters store, the bounding sphere
 * a positional light derives from them, and what reaches the culler and the device. Lights hang
 * under a real group, so a setter's dirty mark can be watched travelling to the parent; asking for
 * a bound clears the mark again, which is why many steps are separated by a getBound call. Device
 * effects are read back from the fixture's recorder, either as log lines or as the stored light
 * record. Culling runs against a stub that just remembers which lights were handed over.
 */
#include "render_fixture.h"
#include "vantrel/render/vlight.h"
#include "vantrel/scene/vgroup.h"
#include "vantrel/scene/vtraversal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace Vantrel;
using namespace Platform;

namespace {

// Collects the lights a cull hands over.
class LightCull : public GSceneCull {
public:
    void start(float, std::uint32_t, std::uint32_t, const Matrix4&, const GFrustum&, int, int,
               const GVector<GRenderState*>&, const GVector<GRenderState*>*, std::int32_t,
               const TimeValue&) override {}
    // The stub's frustum answers the cull query, so a test picks the visible region by assigning
    // that member directly instead of going through start.
    const GPolytope& getCullFrustum() const override { return frustum; }
    const Matrix4& getTopMatrix() const override { return top; }
    void pushTransform(const Matrix4&, bool) override {}
    void popTransform() override {}
    void setCullFrustum(const GPolytope& f) override { frustum = f; }
    std::uint32_t getStateGroupMask() const override { return 0; }
    void addDrawable(GGeometry*, StateGroup*) override {}
    void addLight(GLight* light) override { lights.push_back(light); }

    GPolytope frustum;
    Matrix4 top;
    // Borrowed pointers in hand-over order; the lights stay owned by the test, and the order is
    // part of what is compared.
    std::vector<GLight*> lights;
};

class LightTest : public rendertest::RecordingFixture {};

}  // namespace

TEST_F(LightTest, NewLightIsEnabledDirectionalWhiteAndInfinite) {
    GLight light;
    EXPECT_TRUE(light.isEnabled());
    EXPECT_EQ(light.light_.type, 3u);
    EXPECT_EQ(light.light_.diffuse, GColor(1, 1, 1, 1));
    EXPECT_EQ(light.light_.ambient, GColor(1, 1, 1, 1));
    EXPECT_TRUE(light.getBound().isInfinite());
    EXPECT_EQ(light.getAutoBound(), 0);
    // With automatic bounds off, an update must leave the infinite sphere alone rather than
    // compute a new one.
    GUpdateInfo info;
    light.update(info);
    EXPECT_TRUE(light.getBound().isInfinite());

    GDirectionalLight sun;
    EXPECT_EQ(sun.getDirection(), Vec3(0, 0, 1));
    // The setter normalizes: (0, 0, 5) becomes (0, 0, 1), and (3, 0, 4), of length 5, becomes
    // (0.6, 0, 0.8). The second case is compared with a tolerance because dividing by the length
    // may round.
    sun.setDirection(Vec3(0, 0, 5));
    EXPECT_EQ(sun.getDirection(), Vec3(0, 0, 1));
    sun.setDirection(Vec3(3, 0, 4));
    EXPECT_NEAR(sun.getDirection().x, 0.6f, 1e-4f);
    EXPECT_NEAR(sun.getDirection().z, 0.8f, 1e-4f);
}

TEST_F(LightTest, PositionalSettersAndTheirBoundMarks) {
    GPositionalLight lamp;
    GGroup group;
    group.addChild(&lamp);
    lamp.setBound(nullptr, 1);  // automatic bounds, so the setters mark it
    // Evaluating the group's bound clears its dirty flag, so a flag seen later can come from
    // nothing but the setter under test.
    group.getBound();
    ASSERT_EQ(group.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);

    // Negative coefficients are stored as 0 while 0.5 passes through unchanged, and the mark has
    // to arrive at the parent group as well.
    lamp.setAttenuation(-1, 0.5f, -1);
    float c, l, q;
    lamp.getAttenuation(&c, &l, &q);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(q, 0.0f);
    EXPECT_NE(group.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);
    group.getBound();

    // A falloff of 0 and, further down, a range of -5 must leave the bound unmarked, whereas a
    // falloff of 1 marks it. The getBound between them clears that mark, or the range check would
    // see the old one.
    lamp.setFalloff(0);
    EXPECT_EQ(lamp.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);
    lamp.setFalloff(1);
    EXPECT_NE(lamp.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);
    group.getBound();
    lamp.setRange(-5);
    EXPECT_EQ(lamp.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);

    // A radius r sets the range to 3r and the attenuation to (1, 1/r, 0), so 100 gives a range of
    // 300 and a linear term of 0.01. At distance 100 the intensity is then 1 / (1 + 1), one half.
    lamp.setRadius(100);
    EXPECT_EQ(lamp.getRange(), 300.0f);
    lamp.getAttenuation(&c, &l, &q);
    EXPECT_EQ(c, 1.0f);
    EXPECT_FLOAT_EQ(l, 0.01f);
    EXPECT_EQ(q, 0.0f);
    // Zero, negative and overflowing radii must leave the earlier range in place. Three times 2e38
    // is 6e38, beyond the largest float of about 3.4e38.
    for (float bad : {0.0f, -4.0f, 2e38f}) {
        lamp.setRadius(bad);
        EXPECT_EQ(lamp.getRange(), 300.0f) << bad;
    }
    // The group is destroyed before the lamp, which lives on the stack, so the lamp is taken out
    // first and the group never goes away holding a child it must not manage.
    group.removeChild(&lamp);
}

// The bound's radius is the distance d at which 1 / (c + l d + q d^2) drops to the falloff, that
// is the positive root of q d^2 + l d + c = 1 / falloff. Without a quadratic term or a real root
// the bound is infinite. The last row solves 0.25 d^2 + 0.5 d - 9 = 0, giving (-0.5 + sqrt(9.25))
// / 0.5, about 5.0828.
TEST_F(LightTest, PositionalBoundSolvesTheFalloffDistance) {
    struct Row {
        float c, l, q, falloff;
        float radius;  // -1: infinite
    };
    // The second row stays infinite although 1 / (1 + d) does reach 0.5 at d = 1: a quadratic term
    // of 0 is enough to rule out a finite bound.
    const Row rows[] = {
        {1, 0, 0.01f, 0.5f, 10.0f},  // intensity 1 / (1 + 0.01 d^2) is 0.5 at d = 10
        {1, 1, 0, 0.5f, -1},         // quadratic 0: no finite distance
        {1, 0.01f, 0, 0.25f, -1},    // as setRadius leaves it
        {1, 0, 0, 0.5f, -1},         // no attenuation
        {2, 0, 0.01f, 1.0f, -1},     // never as bright as the falloff: no real root
        {1, 0.5f, 0.25f, 0.1f, 5.0828f},
    };
    for (const Row& row : rows) {
        GPositionalLight lamp;
        // The record is written directly, bypassing the setters and their marks; automatic bounds
        // are switched on afterwards, so the first getBound works from the finished values.
        lamp.light_.position = Vec3(1, 2, 3);
        lamp.light_.attenuation0 = row.c;
        lamp.light_.attenuation1 = row.l;
        lamp.light_.attenuation2 = row.q;
        lamp.light_.falloff = row.falloff;
        lamp.setBound(nullptr, 1);
        const GBoundingSphere& b = lamp.getBound();
        if (row.radius < 0) {
            EXPECT_EQ(b.radius, -1.0f) << row.c << " " << row.l << " " << row.q;
        } else {
            // The tolerance is relative, a thousandth of the radius, so 10 may be off by 0.01 and
            // 5.0828 by about 0.005.
            EXPECT_NEAR(b.radius, row.radius, row.radius * 1e-3f);
            EXPECT_EQ(b.center(), Vec3(1, 2, 3));
        }
        EXPECT_EQ(lamp.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);
    }
}

// Moving a light: the next draw loads the new position, and a positional light's automatic bound
// (centred on the light) follows it up the tree, while an infinite fixed bound stays as it is.
TEST_F(LightTest, SetPositionMovesTheLoadedRecordAndAnAutomaticBound) {
    GPositionalLight lamp;
    // These values give a radius of 10, since 1 / (1 + 0.01 * 100) equals the falloff of 0.5.
    lamp.light_.attenuation0 = 1;
    lamp.light_.attenuation2 = 0.01f;
    lamp.light_.falloff = 0.5f;
    GGroup group;
    group.addChild(&lamp);
    lamp.setBound(nullptr, 1);
    // Besides checking the starting centre, this leaves the group clean, so the mark expected
    // after the move must come from setPosition.
    EXPECT_EQ(group.getBound().center(), Vec3(0, 0, 0));

    lamp.setPosition(Vec3(40, 5, -6));
    EXPECT_EQ(lamp.getPosition(), Vec3(40, 5, -6));
    EXPECT_NE(group.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);
    EXPECT_EQ(lamp.getBound().center(), Vec3(40, 5, -6));
    EXPECT_NEAR(lamp.getBound().radius, 10.0f, 1e-2f);
    EXPECT_EQ(group.getBound().center(), Vec3(40, 5, -6));
    // The group's bound was evaluated just above, so its flag is clear and a needless mark from
    // this repeated position would show.
    lamp.setPosition(Vec3(40, 5, -6));  // the same place marks nothing
    EXPECT_EQ(group.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);

    // Moving the light changes just its own record; the device sees the new position once
    // applyLight loads it into a slot.
    lamp.applyLight(0);
    GfxLight held{};
    recorder_->getLight(0, &held);
    EXPECT_EQ(held.position.x, 40.0f);
    EXPECT_EQ(held.position.y, 5.0f);
    EXPECT_EQ(held.position.z, -6.0f);
    group.removeChild(&lamp);

    GDirectionalLight sun;
    sun.setPosition(Vec3(1, 2, 3));
    EXPECT_EQ(sun.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);
    EXPECT_TRUE(sun.getBound().isInfinite());
    EXPECT_EQ(sun.light_.position, Vec3(1, 2, 3));
}

TEST_F(LightTest, CullCollectsLightsNotOutsideTheFrustum) {
    LightCull cull;
    GFrustum view;
    ASSERT_TRUE(view.set(-1, 1, -1, 1, 1, 100));
    cull.frustum = view;
    GPositionalLight near, far;
    // Both lamps get the same sphere of radius 10, so their position alone decides the outcome. At
    // z = 500 the sphere spans 490 to 510 and lies wholly outside the view; at z = -10 it reaches
    // into it.
    for (GPositionalLight* l : {&near, &far}) {
        l->light_.attenuation0 = 1;
        l->light_.attenuation2 = 0.01f;
        l->light_.falloff = 0.5f;
        l->setBound(nullptr, 1);
    }
    near.light_.position = Vec3(0, 0, -10);
    far.light_.position = Vec3(0, 0, 500);
    GLight everywhere;
    PlaneMask all = cull.frustum.allPlanesMask();
    near.cull(&cull, all);
    far.cull(&cull, all);
    everywhere.cull(&cull, all);
    far.cull(&cull, 0);  // no planes left to test
    // The lamp at z = 500 is listed last, after the unbounded light, which proves that its entry
    // comes from the call with an empty plane mask and that its first cull added nothing.
    EXPECT_EQ(cull.lights, (std::vector<GLight*>{&near, &everywhere, &far}));
}

TEST_F(LightTest, ApplyLoadsTheRecordOnlyWhenEnabled) {
    GPositionalLight lamp;
    lamp.light_.position = Vec3(1, 2, 3);
    lamp.setRadius(10);
    lamp.applyLight(2);
    // A single log entry shows that setRadius did not touch the device; the record went out with
    // applyLight alone.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"setLight 2 1"});
    GfxLight held{};
    recorder_->getLight(2, &held);
    EXPECT_EQ(held.position.y, 2.0f);
    EXPECT_EQ(held.range, 30.0f);
    EXPECT_EQ(held.attenuation0, 1.0f);
    EXPECT_FLOAT_EQ(held.attenuation1, 0.1f);
    // A disabled light makes no device call at all, so slot 3 is not even cleared or switched off.
    lamp.setEnabled(false);
    lamp.applyLight(3);
    EXPECT_TRUE(takeCalls().empty());

    // The searches look for fragments that span line breaks, so they pin the order of neighbouring
    // lines as well as their text.
    std::ostringstream out;
    lamp.print(out, "");
    EXPECT_NE(out.str().find("light disabled\nambient:  (1, 1, 1, 1)\n"), std::string::npos);
    EXPECT_NE(out.str().find("position: 1, 2, 3\nattenuation (c,l,q): 1, 0.1, 0\n"), std::string::npos);
}
