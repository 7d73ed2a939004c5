/*
 * Checks scene leaves and the geometries they hold: reference counts, parent links, bounds, render
 * state groups, culling, ray probes and printed text. Geometries and states are created with new
 * and handed to a holder, which deletes them when it drops the last reference, so the tests watch
 * lifetimes through static counters in the fakes. Edits only mark bounds as out of date, and the
 * next getBound brings them up to date, so the order of edits and looks matters throughout.
 */
#include "scene_fakes.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/scene/vgeode.h"
#include "vantrel/scene/vgroup.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace Vantrel;
using namespace scenetest;

namespace {

bool dirty(const GNode& node) {
    return (node.getFlags() & GNode::FLAG_BOUND_DIRTY) != 0;
}

// A lighting state that counts its destructions, which shows exactly when a state group drops the
// last reference. The count is a running total, so the later expectations in a test build on the
// earlier ones.
struct Counted : GRSLighting {
    Counted() : GRSLighting(true) {}
    ~Counted() override { ++gone; }
    static inline int gone = 0;
};

// group -> geode -> geometry, everything brought up to date.
struct Chain {
    Chain() {
        geode = new GGeode;
        geometry = new BoxGeometry;
        group.addChild(geode);
        geode->addGeometry(geometry);
        // Clears the dirty flags that building the chain has set. Without it the rows that expect
        // a clean geode would fail before any edit.
        group.getBound();
    }
    GGroup group;
    GGeode* geode;
    BoxGeometry* geometry;
};

}  // namespace

TEST(GeodeTest, EditsKeepLinksCountsAndLazyBounds) {
    struct Row {
        const char* what;
        std::function<void(Chain&)> edit;
        int geometries, refCount, parentLinks;
        bool geodeDirty;
    };
    // The numbers are the state after the edit, without the reference the test itself holds. A
    // geometry added twice counts as two entries, with a reference and a parent link for each, and
    // a refused edit must leave the bounds clean.
    const Row rows[] = {
        {"nothing", [](Chain&) {}, 1, 1, 1, false},
        {"same geometry again", [](Chain& c) { c.geode->addGeometry(c.geometry); }, 2, 2, 2, true},
        {"null refused", [](Chain& c) { EXPECT_FALSE(c.geode->addGeometry(nullptr)); }, 1, 1, 1, false},
        {"insert at the end", [](Chain& c) { EXPECT_TRUE(c.geode->insertGeometry(1, c.geometry)); }, 2, 2, 2,
         true},
        {"insert past the end refused",
         [](Chain& c) { EXPECT_FALSE(c.geode->insertGeometry(2, c.geometry)); }, 1, 1, 1, false},
        {"remove", [](Chain& c) { EXPECT_TRUE(c.geode->removeGeometry(c.geometry)); }, 0, 0, 0, true},
        {"remove one of two",
         [](Chain& c) {
             c.geode->addGeometry(c.geometry);
             // Cleans the flag set by the second add, so the dirty flag checked afterwards can
             // only come from the removal. Removing takes out one of the two entries, not both.
             c.geode->getBound();
             EXPECT_TRUE(c.geode->removeGeometry(c.geometry));
         },
         1, 1, 1, true},
        {"remove absent refused",
         [](Chain& c) {
             BoxGeometry other;
             EXPECT_FALSE(c.geode->removeGeometry(&other));
         },
         1, 1, 1, false},
        {"content changes", [](Chain& c) { c.geometry->setContent(GBoundingBox(Vec3(), Vec3(8, 0, 0))); }, 1,
         1, 1, true},
        {"box given",
         [](Chain& c) {
             GBoundingBox box(Vec3(), Vec3(1, 1, 1));
             c.geometry->setBox(&box, 1);
         },
         1, 1, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Chain c;
        c.geometry->ref();  // keep it alive for the checks
        row.edit(c);
        EXPECT_EQ(c.geode->getGeometryCount(), row.geometries);
        // One reference is the test's own: after "same geometry again" the raw count is 3 and the
        // row expects 2.
        EXPECT_EQ(c.geometry->getRefCount() - 1, row.refCount);
        EXPECT_EQ(c.geometry->getParentCount(), row.parentLinks);
        EXPECT_EQ(dirty(*c.geode), row.geodeDirty);
        // The geode passes its dirty flag up, so the group must agree with it in every row.
        EXPECT_EQ(dirty(c.group), row.geodeDirty);
        // The next look at the bound brings both up to date.
        c.group.getBound();
        EXPECT_FALSE(dirty(*c.geode));
        EXPECT_FALSE(dirty(c.group));
        c.geometry->unref();
        // After "remove" no geode holds the geometry and unref only lowers the count, so the test
        // has to delete it. In the other rows the geode still holds it.
        if (row.refCount == 0) delete c.geometry;
    }
}

TEST(GeodeTest, BoundIsTheSphereAroundTheBoxes) {
    GGeode geode;
    EXPECT_TRUE(geode.getBound().isEmpty());
    auto* a = new BoxGeometry(GBoundingBox(Vec3(0, 0, 0), Vec3(1, 0, 0)));
    auto* b = new BoxGeometry(GBoundingBox(Vec3(2, 0, 0), Vec3(3, 0, 0)));
    geode.addGeometry(a);
    geode.addGeometry(b);
    // The boxes together span x 0 to 3, which gives centre 1.5 and radius 1.5.
    EXPECT_FLOAT_EQ(geode.getBound().x, 1.5f);
    EXPECT_NEAR(geode.getBound().radius, 1.5f, 1e-5f);
    EXPECT_EQ(a->computed, 1);

    // Lazy: a content change is computed once, when the bound is next needed.
    b->setContent(GBoundingBox(Vec3(2, 0, 0), Vec3(5, 0, 0)));
    EXPECT_EQ(b->computed, 1);
    // Now x runs from 0 to 5, so the centre is 2.5. Only b is computed again; a keeps its cached
    // box.
    EXPECT_FLOAT_EQ(geode.getBound().x, 2.5f);
    EXPECT_EQ(b->computed, 2);
    EXPECT_EQ(a->computed, 1);

    // A frozen box stays as it was.
    b->setBox(nullptr, 0);
    EXPECT_EQ(b->getAutoBox(), 0);
    b->setContent(GBoundingBox(Vec3(2, 0, 0), Vec3(9, 0, 0)));
    GUpdateInfo info;
    // Even an update pass must not pick up the new content while the automatic box is off.
    geode.update(info);
    EXPECT_FLOAT_EQ(geode.getBound().x, 2.5f);
    // Automatic again: out of date until looked at.
    b->setBox(nullptr, 1);
    // The content set while frozen counts now: x from 0 to 9, centre 4.5.
    EXPECT_FLOAT_EQ(geode.getBound().x, 4.5f);
}

TEST(GeodeTest, StateGroups) {
    BoxGeometry g;
    ASSERT_EQ(g.getStateGroupCount(), 1);
    EXPECT_EQ(g.getStateGroup(0)->getId(), 0u);
    EXPECT_EQ(g.getStateGroup(0)->getStateCount(), 0);

    auto* kept = new Counted;
    kept->ref();
    auto* dropped = new Counted;
    // A new id returns the new number of groups, the default group included; an id that already
    // exists returns 0 and has its states replaced.
    EXPECT_EQ(g.addState(1, {kept}), 2);
    EXPECT_EQ(g.addState(6, {dropped, kept}), 3);
    // One reference from the test and one from each of groups 1 and 6.
    EXPECT_EQ(kept->getRefCount(), 3);
    auto* fresh = new Counted;
    EXPECT_EQ(g.addState(6, {fresh}), 0);  // replaced
    EXPECT_EQ(Counted::gone, 1);           // the dropped state had no other holder
    EXPECT_EQ(kept->getRefCount(), 2);
    EXPECT_EQ(g.getStateGroup(2)->getState(0), fresh);

    struct {
        std::uint32_t mask;
        int group;
    } finds[] = {{0, 0}, {4, 2}, {1, 1}, {3, 1}, {8, 0}};
    // The groups have ids 0, 1 and 6, and a mask picks one that shares a bit with it. Mask 4 meets
    // 6; mask 3 meets both 1 and 6 and takes the earlier; 0 and 8 meet none and fall back to the
    // default group.
    for (auto f : finds) EXPECT_EQ(g.findStateGroup(f.mask), g.getStateGroup(f.group)) << f.mask;

    g.getStateGroup(1)->changed_ = 0;
    g.setFlags(GGeometry::FLAG_STATES_CHANGED);
    EXPECT_EQ(g.getStateGroup(1)->changed_, 1);
    g.getStateGroup(1)->changed_ = 0;
    // Only setting the flag marks the groups; clearing it must leave them alone.
    g.setFlags(GGeometry::FLAG_STATES_CHANGED, false);
    EXPECT_EQ(g.getStateGroup(1)->changed_, 0);

    EXPECT_TRUE(g.removeStateGroup(0));
    // Id 0 is accepted, yet the default group stays, so the count is still 3.
    EXPECT_EQ(g.getStateGroupCount(), 3);
    EXPECT_TRUE(g.removeStateGroup(6));
    EXPECT_EQ(Counted::gone, 2);
    EXPECT_FALSE(g.removeStateGroup(7));
    EXPECT_EQ(g.getStateGroupCount(), 2);
    kept->unref();
    // The geometry's own groups go with it.
    {
        auto* other = new BoxGeometry;
        other->addState(2, {kept});
        delete other;
    }
    EXPECT_EQ(Counted::gone, 2);
    EXPECT_EQ(kept->getRefCount(), 1);
    g.removeStateGroup(1);
    EXPECT_EQ(Counted::gone, 3);
}

TEST(GeodeTest, LifetimesFollowTheReferences) {
    BoxGeometry::deleted = 0;
    auto* shared = new BoxGeometry;
    auto* own = new BoxGeometry;
    auto* first = new GGeode;
    auto* second = new GGeode;
    first->addGeometry(shared);
    first->addGeometry(own);
    second->addGeometry(shared);
    delete first;
    EXPECT_EQ(BoxGeometry::deleted, 1);  // only the geometry it was the last holder of
    EXPECT_EQ(shared->getRefCount(), 1);
    EXPECT_EQ(shared->getParent(0), second);

    // A geometry deleted by its owner leaves the geodes that hold it, taking their references along.
    shared->ref();
    auto* third = new GGeode;
    third->addGeometry(shared);
    third->addGeometry(shared);
    shared->unref();
    // One reference from second and two from third, which holds it twice.
    EXPECT_EQ(shared->getRefCount(), 3);
    // Deleted while still referenced: it has to take itself out of both geodes, or deleting them
    // below would touch freed memory.
    delete shared;
    EXPECT_EQ(second->getGeometryCount(), 0);
    EXPECT_EQ(third->getGeometryCount(), 0);
    delete second;
    delete third;
}

TEST(GeodeTest, CullHandsOverTheGroupTheMaskPicks) {
    GGeode geode;
    auto* inside = new BoxGeometry(GBoundingBox(Vec3(-1, -1, -12), Vec3(1, 1, -10)));
    auto* outside = new BoxGeometry(GBoundingBox(Vec3(50, -1, -12), Vec3(52, 1, -10)));
    geode.addGeometry(inside);
    geode.addGeometry(outside);
    // Only this geometry gets a group for mask 4; the other has just its default group.
    inside->addState(4, {});

    FakeCull cull;
    GFrustum view;
    ASSERT_TRUE(view.set(-1, 1, -1, 1, 1, 100));
    cull.frustum = view;
    cull.groupMask = 4;
    geode.cull(&cull, view.allPlanesMask());
    ASSERT_EQ(cull.drawn.size(), 1u);
    EXPECT_EQ(cull.drawn[0].geometry, inside);
    EXPECT_EQ(cull.drawn[0].group, inside->getStateGroup(1));

    // With no planes to test every geometry goes.
    FakeCull all;
    all.frustum = view;
    geode.cull(&all, 0);
    EXPECT_EQ(all.drawn.size(), 2u);
    EXPECT_EQ(all.drawn[1].group, outside->getStateGroup(0));

    GGeode empty;
    empty.cull(&all, 0);
    EXPECT_EQ(all.drawn.size(), 2u);
}

TEST(GeodeTest, ProbeModes) {
    GGeode geode;
    auto* near = new BoxGeometry(GBoundingBox(Vec3(-1, -1, -6), Vec3(1, 1, -4)));
    auto* far = new BoxGeometry(GBoundingBox(Vec3(-1, -1, -26), Vec3(1, 1, -24)));
    // The far box goes in first, so the near one cannot win merely by being tested first.
    geode.addGeometry(far);
    geode.addGeometry(near);

    FakeProbe boxes;
    boxes.flags = PROBE_BOXES | PROBE_RECORD_PATH;
    boxes.ray_ = Ray(Vec3(0, 0, 0), Vec3(0, 0, -100));
    // A stale entry, which the recorded path must replace rather than extend.
    boxes.path.push_back(nullptr);
    EXPECT_EQ(geode.probe(&boxes), 1);
    EXPECT_NEAR(boxes.ray_.length, 4.0f, 1e-4f);  // the nearest hit wins
    EXPECT_EQ(boxes.hitGeometry, near);
    EXPECT_EQ(boxes.hitGeode, &geode);
    EXPECT_EQ(boxes.path, std::vector<GNode*>{&geode});

    FakeProbe spheres;
    spheres.ray_ = Ray(Vec3(0, 0, 0), Vec3(0, 0, -100));
    EXPECT_EQ(geode.probe(&spheres), 1);
    EXPECT_TRUE(spheres.hit);
    EXPECT_EQ(spheres.hitGeometry, nullptr);
    EXPECT_LT(spheres.ray_.length, 100.0f);

    // Spheres only, the ray starting inside: reported as it is, nothing recorded.
    FakeProbe inside;
    // The boxes span z -4 to -26, so the bounding sphere is centred at z -15, where this ray
    // starts.
    inside.ray_ = Ray(Vec3(0, 0, -15), Vec3(0, 0, -100));
    EXPECT_EQ(geode.probe(&inside), 2);
    EXPECT_FALSE(inside.hit);
    EXPECT_EQ(inside.hitGeode, nullptr);

    // Precise: the geometries' own test, which the base answers with no hit.
    FakeProbe precise;
    precise.flags = PROBE_PRECISE;
    precise.ray_ = Ray(Vec3(0, 0, 0), Vec3(0, 0, -100));
    EXPECT_EQ(geode.probe(&precise), 0);
    EXPECT_FALSE(precise.hit);
}

TEST(GeodeTest, PrintLines) {
    GGeode geode;
    auto* g = new BoxGeometry;
    geode.addGeometry(g);
    std::ostringstream out;
    geode.print(out, "");
    std::ostringstream address;
    // Streamed as a pointer, since the text of an address differs between runs and libraries.
    address << static_cast<const void*>(g);
    EXPECT_NE(out.str().find("GGeode, 1 geometries\n    geometry 0: " + address.str() + "\n"),
              std::string::npos);
    std::ostringstream gout;
    g->print(gout, "");
    std::ostringstream geodeAddress;
    geodeAddress << static_cast<const void*>(&geode);
    EXPECT_NE(
        gout.str().find("    1 parent geodes:\n        " + geodeAddress.str() + "\nNumber of states: 1\n"),
        std::string::npos);
}
