/*
 * Checks the scene graph's groups, switches and scenes with three doubles: a leaf that counts its
 * updates and bound computations, a group that counts flag calls, and one traverser for cull,
 * probe and pick. Leaves log their visits in the traverser, and the tests compare that log with
 * the order, masks and paths they expect. Ownership is judged by a shared count of destroyed
 * leaves. Many nodes live on the stack, so they leave their group before it is destroyed;
 * otherwise the group would delete them when their count reached zero. The last tests cover the
 * detail scale and time arithmetic.
 */
#include "vantrel/scene/vgroup.h"
#include "vantrel/scene/vscene.h"

#include "platform/pclock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Vantrel;

namespace {

// Raised by every Leaf destructor, including those of stack leaves at scope end, so a test has to
// read it before its own leaves go out of scope.
int deletedLeaves = 0;

// A leaf whose content is a sphere; it records the walks that reach it.
class Leaf : public GNode {
public:
    // The sphere arguments are radius first, then x, y, z: the default is a unit sphere at the
    // origin.
    explicit Leaf(const GBoundingSphere& content = GBoundingSphere(1, 0, 0, 0)) : content_(content) {}
    ~Leaf() override { ++deletedLeaves; }

    void setContent(const GBoundingSphere& content) {
        content_ = content;
        // Goes through setFlags instead of touching the bound, so the mark also climbs to the
        // parents and the new content is picked up lazily at the next look or update.
        setFlags(FLAG_BOUND_DIRTY);
    }
    // Stands in for a real bound computation. It has to clear the dirty bit itself, and the
    // counter lets tests prove that a clean leaf is not computed again.
    void computeBound() override {
        ++computed;
        bound_ = content_;
        clearFlags(FLAG_BOUND_DIRTY);
    }
    void update(const GUpdateInfo& info) override {
        ++updates;
        lastInfo = info;
        // The base update still has to run after the bookkeeping: it does the node's normal work,
        // after which the tests expect the leaf's flags to be clear.
        GNode::update(info);
    }
    void cull(GCullVisitor* cull, PlaneMask mask) override;
    int probe(GProbeVisitor* probe) override;
    void pick(GPickVisitor* pick, PlaneMask mask) override;
    using GNode::setFlags;

    int computed = 0;
    int updates = 0;
    GUpdateInfo lastInfo;

private:
    GBoundingSphere content_;
};

// Counts the flag propagations that reach it.
class SpyGroup : public GGroup {
public:
    // Counts the call before forwarding it, so calls that change no bit are counted too. The tests
    // therefore compare against a baseline and not against zero.
    void setFlags(std::uint8_t bits) override {
        ++setFlagsCalls;
        GGroup::setFlags(bits);
    }
    int setFlagsCalls = 0;
};

// One arrival at a leaf. Probes carry no plane mask, so they log 0 there.
struct Visit {
    GNode* node;
    PlaneMask mask;
};

// Plays cull, probe and pick traverser at once.
class Recorder : public GCullVisitor, public GProbeVisitor, public GPickVisitor {
public:
    // The view looks down negative z with the near plane at z = -1 and the far plane at z = -100.
    // At z = -50 it reaches 50 units to either side, which decides what the test spheres hit.
    Recorder() { frustum.set(-1, 1, -1, 1, 1, 100); }

    // Copies what the scene hands over when a cull begins, so the test can compare it afterwards.
    // The overrides are kept as a pointer to check identity, and of the defaults only the count is
    // stored.
    void start(float lodScale, std::uint32_t nodeMask, std::uint32_t flagsIn, const Matrix4& viewMatrix,
               const GFrustum& cameraFrustum, int width, int height, const GVector<GRenderState*>& defaults,
               const GVector<GRenderState*>* overrides, std::int32_t frameNumber,
               const TimeValue& frameTime) override {
        ++starts;
        startScale = lodScale;
        startNodeMask = nodeMask;
        startFlags = flagsIn;
        startView = viewMatrix;
        startPlanes = cameraFrustum.count;
        startWidth = width;
        startHeight = height;
        startDefaults = defaults.count();
        startOverrides = overrides;
        startFrame = frameNumber;
        startTime = frameTime;
    }
    const GPolytope& getCullFrustum() const override { return frustum; }
    const GPolytope& getPickFrustum() const override { return frustum; }
    std::uint32_t getFlags() const override { return flags; }
    const Ray& getRay() const override { return ray; }
    // A probe learns of a hit at the leaf and reports it on the way back up, so each ancestor goes
    // in front. Leaf, inner, root arrive in that order and the path reads root, inner, leaf.
    void prependPath(GNode* node) override { path.insert(path.begin(), node); }
    // A pick builds its path on the way down instead, so pushes and pops must balance and leave
    // the path empty after the walk.
    void pushPath(GNode* node) override { path.push_back(node); }
    void popPath() override { path.pop_back(); }

    std::vector<GNode*> visitedNodes() const {
        std::vector<GNode*> nodes;
        for (const Visit& v : visits) nodes.push_back(v.node);
        return nodes;
    }

    GFrustum frustum;
    std::uint32_t flags = 0;
    Ray ray;
    std::vector<GNode*> path;
    std::vector<Visit> visits;
    // Snapshots of the path, taken during picks because the groups pop themselves again before the
    // walk returns.
    std::vector<std::vector<GNode*>> pathsAtVisit;

    int starts = 0;
    float startScale = 0;
    std::uint32_t startNodeMask = 0, startFlags = 0;
    Matrix4 startView;
    int startPlanes = 0, startWidth = 0, startHeight = 0, startDefaults = 0;
    const GVector<GRenderState*>* startOverrides = nullptr;
    std::int32_t startFrame = 0;
    TimeValue startTime;
};

void Leaf::cull(GCullVisitor* cull, PlaneMask mask) {
    // The downcast holds because these tests pass a Recorder to every walk. It must stay a
    // static_cast: Recorder has several bases, and the pointer may need adjusting from one of them
    // to the whole object.
    static_cast<Recorder*>(cull)->visits.push_back({this, mask});
}

int Leaf::probe(GProbeVisitor* probe) {
    auto* r = static_cast<Recorder*>(probe);
    // Logged before the ray test, so a leaf that is reached but missed still appears in the
    // visits.
    r->visits.push_back({this, 0});
    // Works on a copy, so the recorder's ray stays as the test set it for the leaves that follow
    // and for the length check.
    Ray copy = r->ray;
    if (getBound().intersectRay(copy) == RAY_MISS) return 0;
    if (r->flags & PROBE_RECORD_PATH) r->prependPath(this);
    return 1;
}

void Leaf::pick(GPickVisitor* pick, PlaneMask mask) {
    auto* r = static_cast<Recorder*>(pick);
    r->visits.push_back({this, mask});
    r->pathsAtVisit.push_back(r->path);
}

class GraphTest : public ::testing::Test {
protected:
    // The counter is a global shared by all tests, and stack leaves of an earlier test have raised
    // it by the time the next one starts.
    void SetUp() override { deletedLeaves = 0; }
};

// Prints with a visible prefix, so the expected texts can also check that the prefix is repeated
// on every line and comes before the indentation.
std::string printed(const GObject& object) {
    std::ostringstream out;
    object.print(out, "> ");
    return out.str();
}

}  // namespace

TEST_F(GraphTest, FlagsStopAtAnAlreadyMarkedNode) {
    SpyGroup outer, inner;
    Leaf leaf;
    inner.addChild(&leaf);
    outer.addChild(&inner);
    // A fresh node is out of date: adding it marked both groups.
    EXPECT_TRUE(inner.getFlags() & GNode::FLAG_BOUND_DIRTY);
    EXPECT_TRUE(outer.getFlags() & GNode::FLAG_BOUND_DIRTY);

    // One update from the top clears all three nodes; without it the later marks would stop at
    // bits that are already set.
    outer.update(GUpdateInfo());
    EXPECT_EQ(leaf.getFlags(), 0);
    EXPECT_EQ(inner.getFlags(), 0);
    EXPECT_EQ(outer.getFlags(), 0);

    // Adding the children has already called setFlags, so the counts are taken here and the checks
    // below look at differences.
    int innerCalls = inner.setFlagsCalls, outerCalls = outer.setFlagsCalls;
    leaf.setContent(GBoundingSphere(1, 5, 0, 0));
    EXPECT_EQ(inner.setFlagsCalls, innerCalls + 1);
    EXPECT_EQ(outer.setFlagsCalls, outerCalls + 1);
    // Already marked: the parents are not visited again.
    leaf.setFlags(GNode::FLAG_BOUND_DIRTY);
    EXPECT_EQ(inner.setFlagsCalls, innerCalls + 1);
    // A new bit goes up to the first ancestor that already has it.
    leaf.setFlags(GNode::FLAG_UPDATE);
    EXPECT_EQ(inner.setFlagsCalls, innerCalls + 2);
    EXPECT_EQ(outer.setFlagsCalls, outerCalls + 2);

    inner.removeAll();
    outer.removeAll();
}

TEST_F(GraphTest, EditsKeepCountsAndLinks) {
    // Each row runs edits on a fresh group with nodes a and b, then checks the entries, the counts and
    // the parent links.
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer. Each edit starts with an
        // empty group and two unlinked leaves.
        void (*edit)(GGroup& g, GNode* a, GNode* b);
        std::vector<int> entries;  // 0 = a, 1 = b
        // Expected for both the reference count and the parent count, which move together: a group
        // holds one of each per child, however many entries the child has.
        int countA, countB;
    } cases[] = {
        {"add twice",
         [](GGroup& g, GNode* a, GNode*) {
             g.addChild(a);
             g.addChild(a);
         },
         {0, 0},
         1,
         0},
        {"add twice, remove index once",
         [](GGroup& g, GNode* a, GNode*) {
             g.addChild(a);
             g.addChild(a);
             // One entry of a is left after this, so the link and the reference must stay.
             g.removeChild(0);
         },
         {0},
         1,
         0},
        {"add twice, remove index twice",
         [](GGroup& g, GNode* a, GNode*) {
             g.addChild(a);
             g.addChild(a);
             g.removeChild(0);
             // The last entry goes here, and the link and the reference go with it.
             g.removeChild(0);
         },
         {},
         0,
         0},
        {"remove node takes the last occurrence",
         [](GGroup& g, GNode* a, GNode* b) {
             g.addChild(a);
             g.addChild(b);
             g.addChild(a);
             // The list is a, b, a, and the entry at index 2 is the one that goes, leaving a, b.
             // Taking the first occurrence would leave b, a and fail the row.
             EXPECT_TRUE(g.removeChild(a));
         },
         {0, 1},
         1,
         1},
        {"remove a node that is not a child",
         [](GGroup& g, GNode* a, GNode* b) {
             g.addChild(a);
             EXPECT_FALSE(g.removeChild(b));
             EXPECT_FALSE(g.removeChild(static_cast<GNode*>(nullptr)));
         },
         {0},
         1,
         0},
        {"remove bad indices",
         [](GGroup& g, GNode* a, GNode*) {
             g.addChild(a);
             EXPECT_EQ(g.removeChild(1), nullptr);
             EXPECT_EQ(g.removeChild(-1), nullptr);
         },
         {0},
         1,
         0},
        {"insert at count appends, beyond is refused",
         [](GGroup& g, GNode* a, GNode* b) {
             g.addChild(a);
             // With one child, 0 and 1 are the valid positions. Inserting b at 1 gives a, b, and
             // inserting it again at 0 gives b, a, b, with b still counted once.
             EXPECT_FALSE(g.insertChild(2, b));
             EXPECT_FALSE(g.insertChild(-1, b));
             EXPECT_FALSE(g.insertChild(0, nullptr));
             EXPECT_TRUE(g.insertChild(1, b));
             EXPECT_TRUE(g.insertChild(0, b));
         },
         {1, 0, 1},
         1,
         1},
        {"replace by itself changes nothing",
         [](GGroup& g, GNode* a, GNode* b) {
             g.addChild(a);
             g.addChild(b);
             // A successful replace returns the child that was in the slot, here b itself. Null is
             // returned for a bad index or a null node, and the list stays as it was.
             EXPECT_EQ(g.replaceChild(1, b), b);
             EXPECT_EQ(g.replaceChild(2, a), nullptr);
             EXPECT_EQ(g.replaceChild(0, nullptr), nullptr);
         },
         {0, 1},
         1,
         1},
        {"replace hands back the old child still counted",
         [](GGroup& g, GNode* a, GNode* b) {
             g.addChild(a);
             // The old child comes back with its parent link and reference intact, so it cannot
             // vanish while the caller still needs it. The caller must drop both.
             EXPECT_EQ(g.replaceChild(0, b), a);
             EXPECT_EQ(a->getParentCount(), 1);
             // The caller releases it.
             a->removeParent(&g);
             // Lowers the count to 0 without deleting the node, which is why this is allowed on a
             // stack leaf.
             a->unref();
         },
         {1},
         0,
         1},
        {"remove all with duplicates",
         [](GGroup& g, GNode* a, GNode* b) {
             g.addChild(a);
             g.addChild(b);
             g.addChild(a);
             // Node a has two entries but one link and one reference, so it must be released once.
             // A release per entry would push its count below zero.
             g.removeAll();
         },
         {},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The leaves of the previous row were destroyed at the end of its iteration and raised the
        // counter.
        deletedLeaves = 0;
        // Declared outside the inner scope so that both leaves outlive the group and can be
        // checked after it is gone.
        Leaf a, b;
        {
            GGroup g;
            c.edit(g, &a, &b);
            std::vector<int> entries;
            // Anything that is not a is taken to be b, which is enough because the edits use no
            // other node.
            for (int i = 0; i < g.getChildCount(); ++i) entries.push_back(g.getChild(i) == &a ? 0 : 1);
            EXPECT_EQ(entries, c.entries);
            // Membership is told by the entry count, not by the parent link.
            EXPECT_EQ(g.contains(&a), std::count(c.entries.begin(), c.entries.end(), 0) > 0);
            EXPECT_EQ(g.contains(&b), std::count(c.entries.begin(), c.entries.end(), 1) > 0);
            EXPECT_FALSE(g.contains(nullptr));
            EXPECT_EQ(a.getRefCount(), c.countA);
            EXPECT_EQ(b.getRefCount(), c.countB);
            EXPECT_EQ(a.getParentCount(), c.countA);
            EXPECT_EQ(b.getParentCount(), c.countB);
            if (c.countA) {
                EXPECT_EQ(a.getParent(0), &g);
            }
            EXPECT_EQ(a.getParent(-1), nullptr);
            EXPECT_EQ(a.getParent(a.getParentCount()), nullptr);
            EXPECT_EQ(g.getChild(g.getChildCount()), nullptr);
            // The children on the stack must not be deleted by the group.
            g.removeAll();
        }
        // Read while a and b are still alive, so any count above zero means the group deleted a
        // leaf it did not own.
        EXPECT_EQ(deletedLeaves, 0);
    }
}

TEST_F(GraphTest, DeletingAGroupReleasesOnlyItsOwnChildren) {
    Leaf* shared = new Leaf;
    Leaf* own = new Leaf;
    auto* first = new GGroup;
    auto* second = new GGroup;
    first->addChild(shared);
    first->addChild(own);
    first->addChild(own);  // twice: one reference, deleted once
    second->addChild(shared);
    EXPECT_EQ(shared->getRefCount(), 2);
    EXPECT_EQ(shared->getParentCount(), 2);

    // The count of shared falls from 2 to 1 and it survives, while own falls from 1 to 0 and is
    // deleted once in spite of its two entries.
    delete first;
    EXPECT_EQ(deletedLeaves, 1);  // own
    EXPECT_EQ(shared->getRefCount(), 1);
    ASSERT_EQ(shared->getParentCount(), 1);
    EXPECT_EQ(shared->getParent(0), second);

    // Takes the last reference to shared, so the group deletes it and the total becomes 2.
    delete second;
    EXPECT_EQ(deletedLeaves, 2);
}

TEST_F(GraphTest, DeletingANodeLeavesItsGroups) {
    GGroup g, h;
    auto* node = new Leaf;
    Leaf other;
    g.addChild(node);
    g.addChild(&other);
    g.addChild(node);
    h.addChild(node);
    std::ostringstream silence;
    // Captures standard output, where a node destroyed with references left would print its
    // warning.
    auto* old = std::cout.rdbuf(silence.rdbuf());
    delete node;
    // Put back before the checks and before the local stream dies; otherwise std::cout would keep
    // writing to a destroyed buffer.
    std::cout.rdbuf(old);
    // Every reference went with the group entries, so there was nothing to warn about.
    EXPECT_EQ(silence.str(), "");
    // The list was node, other, node: both entries of the deleted node have to go, not just one.
    EXPECT_EQ(g.getChildCount(), 1);
    EXPECT_EQ(g.getChild(0), &other);
    EXPECT_EQ(h.getChildCount(), 0);
    g.removeAll();
}

TEST_F(GraphTest, ParentsKeepTheirLinkOrderAcrossManyGroups) {
    GGroup g[4];
    auto* node = new Leaf;
    // The order of these calls fixes the order of the parent links checked below.
    for (GGroup& group : g) group.addChild(node);
    g[2].addChild(node);  // twice in one group: still one link and one reference
    ASSERT_EQ(node->getParentCount(), 4);
    EXPECT_EQ(node->getRefCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(node->getParent(i), &g[i]);

    // Leaving the first group moves the others up in order; coming back puts it last.
    EXPECT_TRUE(g[0].removeChild(node));
    EXPECT_EQ(node->getParentCount(), 3);
    EXPECT_EQ(node->getParent(0), &g[1]);
    EXPECT_EQ(node->getParent(2), &g[3]);
    g[0].addChild(node);
    EXPECT_EQ(node->getParent(3), &g[0]);

    // One of two entries gone: still a child there.
    EXPECT_TRUE(g[2].removeChild(node));
    EXPECT_EQ(g[2].getChildCount(), 1);
    EXPECT_EQ(node->getParentCount(), 4);
    EXPECT_EQ(node->getRefCount(), 4);
    EXPECT_TRUE(g[2].removeChild(node));
    EXPECT_FALSE(g[2].removeChild(node));
    EXPECT_EQ(node->getParentCount(), 3);
    EXPECT_EQ((std::vector<GGroup*>{node->getParent(0), node->getParent(1), node->getParent(2)}),
              (std::vector<GGroup*>{&g[1], &g[3], &g[0]}));

    // Flags reach every parent still linked.
    for (GGroup& group : g) group.update(GUpdateInfo());
    // The updates just above cleared the groups' bits, so a bit found below comes from this call.
    // Group 2 no longer lists the node and stays clear.
    node->setFlags(GNode::FLAG_UPDATE);
    EXPECT_TRUE(g[0].getFlags() & GNode::FLAG_UPDATE);
    EXPECT_TRUE(g[1].getFlags() & GNode::FLAG_UPDATE);
    EXPECT_FALSE(g[2].getFlags() & GNode::FLAG_UPDATE);
    EXPECT_TRUE(g[3].getFlags() & GNode::FLAG_UPDATE);

    // The destructor has to take the node out of the three groups that still list it, or they
    // would keep dangling entries.
    delete node;
    for (GGroup& group : g) EXPECT_EQ(group.getChildCount(), 0);
    EXPECT_EQ(deletedLeaves, 1);
}

TEST_F(GraphTest, AReplacedChildReleasedByTheCallerCanComeBack) {
    GGroup g;
    Leaf a, b;
    g.addChild(&a);
    g.addChild(&a);
    // Replacing one of two entries leaves a listed, linked and counted once.
    EXPECT_EQ(g.replaceChild(1, &b), &a);
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(a.getParentCount(), 1);
    // The list was a, b. This takes the last entry of a, so its link and reference go too, and b
    // is left alone in slot 0.
    EXPECT_TRUE(g.removeChild(&a));
    EXPECT_EQ(a.getRefCount(), 0);
    EXPECT_EQ(a.getParentCount(), 0);

    // The last entry replaced: still linked and counted until the caller lets go, then free to join
    // again as a new child.
    EXPECT_EQ(g.replaceChild(0, &a), &b);
    EXPECT_FALSE(g.contains(&b)) << "linked still, but no longer listed";
    EXPECT_TRUE(g.contains(&a));
    // Removal goes by the list, as contains does, so the leftover parent link of b is not enough
    // for it to succeed.
    EXPECT_FALSE(g.removeChild(&b));
    // Both halves of the release are needed before b comes back: with the old link or reference
    // still in place, the counts of 1 expected below would not describe a fresh child.
    b.removeParent(&g);
    b.unref();
    EXPECT_EQ(b.getParentCount(), 0);
    g.addChild(&b);
    EXPECT_EQ(b.getRefCount(), 1);
    EXPECT_EQ(b.getParentCount(), 1);
    EXPECT_EQ(g.getChildCount(), 2);
    g.removeAll();
    EXPECT_EQ(a.getRefCount(), 0);
    EXPECT_EQ(b.getRefCount(), 0);
    EXPECT_EQ(b.getParentCount(), 0);
}

TEST_F(GraphTest, AWideGroupKeepsOrderWhenChildrenLeaveFromTheMiddle) {
    auto* g = new GGroup;
    std::vector<Leaf*> leaves;
    for (int i = 0; i < 1000; ++i) {
        leaves.push_back(new Leaf);
        g->addChild(leaves.back());
    }
    Leaf stranger;
    EXPECT_FALSE(g->removeChild(&stranger));
    EXPECT_TRUE(g->removeChild(leaves[500]));
    EXPECT_EQ(g->removeChild(0), leaves[0]);
    ASSERT_EQ(g->getChildCount(), 998);
    EXPECT_EQ(g->getChild(0), leaves[1]);
    // Taking out 500 moves leaf 501 to index 500, and taking out the first child moves it to 499.
    EXPECT_EQ(g->getChild(499), leaves[501]);
    EXPECT_EQ(leaves[500]->getParentCount(), 0);
    EXPECT_EQ(leaves[500]->getRefCount(), 0);
    EXPECT_EQ(leaves[1]->getParent(0), g);
    // Removed leaves belong to the test again, so it deletes these two itself. The group deletes
    // the other 998, which makes 1000.
    delete leaves[0];
    delete leaves[500];
    delete g;
    EXPECT_EQ(deletedLeaves, 1000);
}

TEST_F(GraphTest, RemovalsKeepTheOrderOfTheOthers) {
    // Each row edits a group of the leaves a..f by a script of steps, then reads the children by index
    // and by the cull (the order drawables are handed on in). Steps: "+x" appends x, "-x" removes x,
    // "#n" removes the entry at n, "^nx" inserts x at n, "=nx" puts x in slot n (the single-entry old
    // child released as the caller would), "w" culls in between (the walk that closes the list up).
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        const char* children;
    } cases[] = {
        {"from the middle", {"+a", "+b", "+c", "+d", "-b"}, "acd"},
        {"first and last", {"+a", "+b", "+c", "+d", "-a", "-d"}, "bc"},
        {"every one, in the order added", {"+a", "+b", "+c", "-a", "-b", "-c"}, ""},
        {"every one, backwards", {"+a", "+b", "+c", "-c", "-b", "-a"}, ""},
        {"then added again goes last", {"+a", "+b", "+c", "-a", "+a"}, "bca"},
        {"a walk between removals", {"+a", "+b", "+c", "+d", "+e", "-b", "w", "-d", "w", "-a"}, "ce"},
        {"after an insert in front", {"+a", "+b", "+c", "^0d", "-b", "-a"}, "dc"},
        {"an insert after removals", {"+a", "+b", "+c", "+d", "-b", "^1e", "-c"}, "aed"},
        {"by index after removals by node", {"+a", "+b", "+c", "+d", "-a", "#1", "-d"}, "b"},
        {"a replaced slot", {"+a", "+b", "+c", "=1d", "-c", "-d"}, "a"},
        {"listed twice: the last entry goes", {"+a", "+b", "+a", "+c", "-a", "-b"}, "ac"},
        {"listed twice, both removed", {"+a", "+b", "+a", "+c", "-a", "w", "-a"}, "bc"},
        {"twice, then once again", {"+a", "+a", "#0", "+b", "-a", "+a"}, "ba"},
        {"removed twice: the second refused", {"+a", "+b", "-a", "-a"}, "b"},
        {"many in and out", {"+a", "+b", "+c", "+d", "+e", "+f", "-e", "-b", "+b", "-f", "-a", "+e"}, "cdbe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deletedLeaves = 0;
        Leaf leaves[6];
        // Maps a step's letter to its leaf: 'a' is index 0, 'f' is index 5.
        auto leaf = [&](char name) { return &leaves[name - 'a']; };
        Recorder r;
        GGroup g;
        // Example, "an insert after removals": a, b, c, d becomes a, c, d, then a, e, c, d once e
        // is put at 1, and finally a, e, d.
        for (const std::string& step : c.steps) {
            switch (step[0]) {
                case '+':
                    EXPECT_TRUE(g.addChild(leaf(step[1])));
                    break;
                case '-':
                    // The result is not checked, because one row removes the same leaf twice and
                    // expects the second attempt to be refused.
                    g.removeChild(leaf(step[1]));
                    break;
                case '#':
                    EXPECT_NE(g.removeChild(step[1] - '0'), nullptr);
                    break;
                case '^':
                    EXPECT_TRUE(g.insertChild(step[1] - '0', leaf(step[2])));
                    break;
                case '=': {
                    GNode* old = g.replaceChild(step[1] - '0', leaf(step[2]));
                    ASSERT_NE(old, nullptr);
                    // A replaced child is still linked and counted, so it is released here. That
                    // is right only if the slot was its last entry, which the script has to
                    // ensure.
                    old->removeParent(&g);
                    old->unref();
                    break;
                }
                case 'w':
                    // A mask of 0 turns off the plane tests, so the walk reaches every child
                    // wherever its sphere lies.
                    g.cull(&r, 0);
                    break;
            }
        }
        // The distance of a child from the start of the array gives its letter back: the leaf at
        // index 2 reads as 'c'.
        std::string byIndex, drawn;
        for (int i = 0; i < g.getChildCount(); ++i)
            byIndex += static_cast<char>('a' + (static_cast<Leaf*>(g.getChild(i)) - leaves));
        // Drops what the "w" steps logged, so that only the final walk is compared.
        r.visits.clear();
        g.cull(&r, 0);
        for (GNode* node : r.visitedNodes())
            drawn += static_cast<char>('a' + (static_cast<Leaf*>(node) - leaves));
        EXPECT_EQ(byIndex, c.children);
        EXPECT_EQ(drawn, c.children);
        const std::string listed = c.children;
        for (char name = 'a'; name <= 'f'; ++name) {
            SCOPED_TRACE(std::string(1, name));
            const bool in = listed.find(name) != std::string::npos;
            EXPECT_EQ(g.contains(leaf(name)), in);
            EXPECT_EQ(leaf(name)->getParentCount(), in ? 1 : 0);
            EXPECT_EQ(leaf(name)->getRefCount(), in ? 1 : 0);
            // The position in the string equals the child index because no expected list repeats a
            // letter. For an absent leaf, find returns npos, which becomes -1 as an int, the
            // answer expected from indexOf.
            EXPECT_EQ(g.indexOf(leaf(name)), static_cast<int>(listed.find(name)));
        }
        // Each leaf still listed leaves by node from wherever it now stands.
        for (char name : listed) {
            EXPECT_TRUE(g.removeChild(leaf(name)));
        }
        EXPECT_EQ(g.getChildCount(), 0);
        EXPECT_EQ(deletedLeaves, 0);
    }
}

TEST_F(GraphTest, AChildRemovedDuringTheWalkIsNotVisited) {
    // The first leaf's cull takes the third out of the group the walk is in.
    class Remover : public Leaf {
    public:
        void cull(GCullVisitor* cull, PlaneMask mask) override {
            Leaf::cull(cull, mask);
            // Its only parent is the group being walked, so this edits the list in the middle of
            // the walk. The victim stands further on and must be skipped, without the fourth leaf
            // being lost as the others move up.
            if (victim) getParent(0)->removeChild(victim);
        }
        GNode* victim = nullptr;
    };
    Remover first;
    Leaf second, third, fourth;
    first.victim = &third;
    GGroup g;
    for (GNode* node : {static_cast<GNode*>(&first), static_cast<GNode*>(&second),
                        static_cast<GNode*>(&third), static_cast<GNode*>(&fourth)})
        g.addChild(node);
    Recorder r;
    g.cull(&r, 0);
    EXPECT_EQ(r.visitedNodes(), (std::vector<GNode*>{&first, &second, &fourth}));
    // After the walk the gap is closed for index access as well: three children, with the fourth
    // leaf at index 2.
    ASSERT_EQ(g.getChildCount(), 3);
    EXPECT_EQ(g.getChild(2), &fourth);
    g.removeAll();
}

TEST_F(GraphTest, GroupBoundsAreLazyUnions) {
    GGroup g;
    EXPECT_TRUE(g.getBound().isEmpty());

    // An empty sphere must add nothing to the union; treated as a point at the origin, it would
    // make the group's bound non-empty.
    Leaf empty{GBoundingSphere()};
    g.addChild(&empty);
    EXPECT_TRUE(g.getBound().isEmpty());
    g.removeAll();

    // The spheres cover x from -1 to 1 and from 3 to 5. Their union runs from -1 to 5, which gives
    // centre 2 and radius 3.
    Leaf a(GBoundingSphere(1, 0, 0, 0)), b(GBoundingSphere(1, 4, 0, 0));
    g.addChild(&a);
    g.addChild(&b);
    const GBoundingSphere& bound = g.getBound();
    EXPECT_NEAR(bound.x, 2.0f, 1e-5f);
    // The first child is merged with itself too, which widens it by the merge's slack.
    EXPECT_NEAR(bound.radius, 3.0f, 1e-5f);
    EXPECT_EQ(a.computed, 1);
    EXPECT_EQ(b.computed, 1);

    // Nothing changed: nothing is recomputed.
    g.getBound();
    g.update(GUpdateInfo());
    EXPECT_EQ(a.computed, 1);
    EXPECT_EQ(b.computed, 1);

    b.setContent(GBoundingSphere(1, 10, 0, 0));
    EXPECT_TRUE(g.getFlags() & GNode::FLAG_BOUND_DIRTY);
    // Asking for the bound is enough to bring it up to date, with no update in between. The union
    // now runs from -1 to 11: centre 5, radius 6.
    EXPECT_NEAR(g.getBound().x, 5.0f, 1e-5f);
    EXPECT_NEAR(g.getBound().radius, 6.0f, 1e-4f);
    // Only b was marked, so the group reuses the stored sphere of a.
    EXPECT_EQ(a.computed, 1);
    EXPECT_EQ(b.computed, 2);

    // Removing a child marks the group; the union shrinks at the next look.
    g.removeChild(&b);
    EXPECT_NEAR(g.getBound().radius, 1.0f, 1e-5f);
    g.removeAll();
}

TEST_F(GraphTest, SetBoundForms) {
    Leaf leaf(GBoundingSphere(1, 0, 0, 0));
    const GBoundingSphere fixed(7, 1, 2, 3);

    // The second argument says whether the bound is automatic. With 0 the given sphere stays, and
    // neither new content nor an update may replace it.
    leaf.setBound(&fixed, 0);
    leaf.setContent(GBoundingSphere(2, 0, 0, 0));
    leaf.update(GUpdateInfo());
    EXPECT_EQ(leaf.getBound().radius, 7.0f);
    EXPECT_EQ(leaf.computed, 0);

    // Automatic again: the next update recomputes.
    leaf.setBound(nullptr, 1);
    EXPECT_EQ(leaf.getAutoBound(), 1);
    leaf.update(GUpdateInfo());
    EXPECT_EQ(leaf.getCurrentBound().radius, 2.0f);
    EXPECT_EQ(leaf.computed, 1);

    // Frozen as computed at this moment (brought up to date first).
    leaf.setContent(GBoundingSphere(3, 0, 0, 0));
    // A null sphere with 0 freezes the current bound, but the leaf is out of date here. It must
    // first compute radius 3, which raises the counter to 2, and the radius 4 set afterwards is
    // ignored.
    leaf.setBound(nullptr, 0);
    EXPECT_EQ(leaf.computed, 2);
    leaf.setContent(GBoundingSphere(4, 0, 0, 0));
    leaf.update(GUpdateInfo());
    EXPECT_EQ(leaf.getBound().radius, 3.0f);
    // The update still clears the dirty bit of a frozen node, so it does not keep asking for a
    // visit.
    EXPECT_EQ(leaf.getFlags() & GNode::FLAG_BOUND_DIRTY, 0);

    // A fixed sphere given to a node in a group marks the group.
    GGroup g;
    g.addChild(&leaf);
    g.update(GUpdateInfo());
    EXPECT_EQ(g.getFlags(), 0);
    leaf.setBound(&fixed, 1);
    EXPECT_TRUE(g.getFlags() & GNode::FLAG_BOUND_DIRTY);
    // The content has radius 4, so a 7 shows that the given sphere was used. The extra 1e-6 is the
    // slack from merging the first child with itself.
    EXPECT_EQ(g.getBound().radius, 7.0f + 1e-6f);
    g.removeAll();
}

TEST_F(GraphTest, UpdateDescendsOnlyIntoFlaggedChildren) {
    GGroup g;
    Leaf a, b;
    g.addChild(&a);
    g.addChild(&b);
    // The values are frame count, seconds and nanoseconds, all different so that a mix-up would
    // show.
    GUpdateInfo info{3, 4, 5};
    // Fresh leaves are marked dirty, so this first update visits both. The next one finds clean
    // children and visits none.
    g.update(info);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 1);
    EXPECT_EQ(a.lastInfo.frameCount, 3);
    EXPECT_EQ(a.lastInfo.nanoseconds, 5);

    g.update(info);
    EXPECT_EQ(a.updates, 1);

    b.setFlags(GNode::FLAG_UPDATE);
    EXPECT_TRUE(g.getFlags() & GNode::FLAG_UPDATE);
    g.update(info);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 2);
    EXPECT_EQ(b.getFlags(), 0);
    EXPECT_EQ(g.getFlags(), 0);
    g.removeAll();
}

TEST_F(GraphTest, CullTestsTheBoundUnderTheMask) {
    Recorder r;
    // One bit for each of the six planes still to be tested. A set bit means the sphere must be
    // checked against that plane.
    const PlaneMask all = 0x3F;
    struct Case {
        const char* name;
        GBoundingSphere content;
        PlaneMask mask;
        bool visited;
        // What the group passes on: just the planes its bound crosses. A sphere fully inside
        // passes 0, so nothing below it needs testing. The near sphere covers z from -0.7 to -1.7
        // and straddles the near plane at -1.
        PlaneMask childMask;
    } cases[] = {
        {"inside", {1, 0, 0, -50}, all, true, 0},
        {"outside", {1, 0, 0, 50}, all, false, 0},
        {"mask 0 is not tested", {1, 0, 0, 50}, 0, true, 0},
        {"crossing near", {0.5f, 0, 0, -1.2f}, all, true, 1u << 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGroup g;
        Leaf leaf(c.content);
        g.addChild(&leaf);
        r.visits.clear();
        g.cull(&r, c.mask);
        // Has to be an ASSERT, because the first visit is read right after it.
        ASSERT_EQ(r.visits.size(), c.visited ? 1u : 0u);
        if (c.visited) {
            EXPECT_EQ(r.visits[0].mask, c.childMask);
        }
        g.removeAll();
    }
    GGroup empty;
    r.visits.clear();
    empty.cull(&r, all);
    EXPECT_TRUE(r.visits.empty());
}

TEST_F(GraphTest, SwitchSelection) {
    Recorder r;
    // Runs along the z axis from 10 to -90. The three unit spheres sit at y = 0, 0.5 and -0.5, so
    // the ray hits all of them and only the selection decides who is visited.
    r.ray = Ray(Vec3(0, 0, 10), Vec3(0, 0, -90));
    GSwitch s;
    Leaf a(GBoundingSphere(1, 0, 0, -50)), b(GBoundingSphere(1, 0, 0.5f, -50)),
        c(GBoundingSphere(1, 0, -0.5f, -50));
    s.addChild(&a);
    s.addChild(&b);
    s.addChild(&c);
    EXPECT_EQ(s.getSelected(), GSwitch::SHOW_ALL);

    // The expected leaves are listed per kind of walk, since the flags change the outcome for
    // probe and pick. An index past the end or an unassigned negative one selects nothing.
    struct Case {
        int selected;
        std::uint32_t flags;
        std::vector<GNode*> culled, probed, picked;
        int probeResult;
    } cases[] = {
        {GSwitch::SHOW_ALL, 0, {&a, &b, &c}, {&a, &b, &c}, {&a, &b, &c}, 1},
        {GSwitch::SHOW_NONE, 0, {}, {}, {}, 0},
        {1, 0, {&b}, {&b}, {&b}, 1},
        {5, 0, {}, {}, {}, 0},
        {-3, 0, {}, {}, {}, 0},
        // Probes and picks may be told to skip switches or to see every child; the cull is not.
        {1, PROBE_SKIP_SWITCH, {&b}, {}, {}, 0},
        {1, PROBE_SWITCH_AS_GROUP, {&b}, {&a, &b, &c}, {&a, &b, &c}, 1},
        {5, PROBE_SWITCH_AS_GROUP, {}, {&a, &b, &c}, {&a, &b, &c}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << k.selected << " flags " << k.flags);
        s.setSelected(k.selected);
        r.flags = k.flags;
        r.visits.clear();
        s.cull(&r, 0x3F);
        EXPECT_EQ(r.visitedNodes(), k.culled);
        r.visits.clear();
        // The result is 1 even when three leaves are hit: it tells whether something was hit, not
        // how many.
        EXPECT_EQ(s.probe(&r), k.probeResult);
        EXPECT_EQ(r.visitedNodes(), k.probed);
        r.visits.clear();
        s.pick(&r, 0x3F);
        EXPECT_EQ(r.visitedNodes(), k.picked);
    }

    // The switch tests its own bound before the selected child runs; a mask of 0 skips the test.
    s.setSelected(0);
    r.flags = 0;
    // Moves every sphere behind the viewer, so the switch's own bound lies outside and leaf a must
    // not be reached, although it is selected.
    for (Leaf* leaf : {&a, &b, &c}) leaf->setContent(GBoundingSphere(1, 0, 0, 50));
    r.visits.clear();
    s.cull(&r, 0x3F);
    EXPECT_TRUE(r.visits.empty());
    // The log is still empty from the cull before, so the single visit seen next belongs to this
    // one.
    s.cull(&r, 0);
    EXPECT_EQ(r.visitedNodes(), std::vector<GNode*>{&a});
    s.removeAll();
}

TEST_F(GraphTest, ProbeAndPickRecordPaths) {
    Recorder r;
    r.ray = Ray(Vec3(0, 0, 10), Vec3(0, 0, -90));
    r.flags = PROBE_RECORD_PATH;
    GGroup root, inner;
    // The ray along x = 0 hits the first sphere and misses the second at x = 30, yet the root's
    // bound encloses both and lets the probe through.
    Leaf hit(GBoundingSphere(1, 0, 0, -50)), miss(GBoundingSphere(1, 30, 0, -50));
    inner.addChild(&hit);
    root.addChild(&inner);
    root.addChild(&miss);

    float length = r.ray.length;
    EXPECT_EQ(root.probe(&r), 1);
    EXPECT_EQ(r.path, (std::vector<GNode*>{&root, &inner, &hit}));
    // The groups test copies: the probe's own ray is untouched.
    EXPECT_EQ(r.ray.length, length);
    // Both children are probed.
    EXPECT_EQ(r.visitedNodes(), (std::vector<GNode*>{&hit, &miss}));

    r.path.clear();
    r.visits.clear();
    // The root's bound reaches from about x = -1 to 31, so a ray at x = 100 already fails there
    // and no leaf is asked.
    r.ray = Ray(Vec3(100, 0, 10), Vec3(100, 0, -90));
    EXPECT_EQ(root.probe(&r), 0);
    EXPECT_TRUE(r.visits.empty());
    EXPECT_TRUE(r.path.empty());

    // A pick pushes the groups while their children are visited.
    r.visits.clear();
    // At z = -50 the frustum reaches x = 50, so the leaf at x = 30 is picked as well, after inner
    // has been popped from the path.
    root.pick(&r, 0x3F);
    ASSERT_EQ(r.pathsAtVisit.size(), 2u);
    EXPECT_EQ(r.pathsAtVisit[0], (std::vector<GNode*>{&root, &inner}));
    EXPECT_EQ(r.pathsAtVisit[1], (std::vector<GNode*>{&root}));
    EXPECT_TRUE(r.path.empty());

    inner.removeAll();
    root.removeAll();
}

TEST_F(GraphTest, PrintListsParentsChildrenAndCountErrors) {
    GSwitch s;
    Leaf leaf;
    leaf.setName("lamp");
    s.addChild(&leaf);
    s.setSelected(0);
    std::string text = printed(s);
    std::ostringstream child;
    // Writes the address through the same stream conversion as the expected listing, because the
    // pointer text differs between runs and platforms.
    child << static_cast<const void*>(&leaf);
    EXPECT_NE(text.find("> GNode: 0 parents, Bounding Sphere: bsphere: "), std::string::npos) << text;
    EXPECT_NE(text.find("> GGroup: 1 children\n>     child 0: " + child.str() +
                        ", name = lamp\n> GSwitch val = 0\n"),
              std::string::npos)
        << text;

    std::ostringstream parent;
    parent << static_cast<const void*>(&s);
    // The count drops to 0 while one parent is still linked. The message shows the parent count
    // first and the reference count second, hence (1,0).
    leaf.unref();  // a count below the parent count is reported
    text = printed(leaf);
    EXPECT_NE(text.find("> **** Reference Count Error (1,0) ****\n>     parent 0: " + parent.str() + "\n"),
              std::string::npos)
        << text;
    // Restores the balance before removeAll, which takes a reference away and would otherwise go
    // below zero.
    leaf.ref();
    EXPECT_EQ(printed(leaf).find("Reference Count Error"), std::string::npos);
    s.removeAll();
}

namespace {

// Stand-ins for render states: reference-counted objects with a kind.
class FakeState : public GObject {
public:
    explicit FakeState(int kind) : kind(kind) {}
    ~FakeState() override { ++deleted; }
    int kind;
    static inline int deleted = 0;
    // Gives the test access to the objects the hook created, in creation order; the scene hands
    // them out only as render state pointers.
    static inline std::vector<FakeState*> made;
};

// Builds hooks under which a render state pointer really holds a FakeState. It must never be used
// as a GRenderState: asObject and kindOf cast it back before touching it.
GSceneStateHooks fakeHooks() {
    GSceneStateHooks hooks;
    hooks.createDefaults = [](GVector<GRenderState*>& states) {
        for (int kind : {0, 1, 13}) {
            auto* s = new FakeState(kind);
            FakeState::made.push_back(s);
            states.append(reinterpret_cast<GRenderState*>(s));
        }
    };
    hooks.asObject = [](GRenderState* s) -> GObject* { return reinterpret_cast<FakeState*>(s); };
    hooks.kindOf = [](GRenderState* s) { return reinterpret_cast<FakeState*>(s)->kind; };
    return hooks;
}

}  // namespace

TEST_F(GraphTest, SceneDefaultStatesAreReleasedOrReported) {
    FakeState::deleted = 0;
    FakeState::made.clear();
    // The hooks are swapped just while the scene is constructed. It is deleted after the old ones
    // are back, so the scene has to hold on to the hooks it was built with.
    GSceneStateHooks previous = setSceneStateHooks(fakeHooks());
    auto* scene = new GScene;
    setSceneStateHooks(previous);
    ASSERT_EQ(scene->getDefaultStates().count(), 3);
    // The third object made, with kind 13, the type expected in the warning.
    FakeState* kept = FakeState::made[2];
    EXPECT_EQ(kept->getRefCount(), 0);  // the scene takes no reference
    // An outside reference: the scene's destructor must leave this state alive and report it, and
    // delete the two with a count of 0.
    kept->ref();

    std::ostringstream text;
    auto* old = std::cout.rdbuf(text.rdbuf());
    delete scene;
    std::cout.rdbuf(old);
    EXPECT_EQ(FakeState::deleted, 2);
    EXPECT_EQ(text.str(), "~GScene() warning: default statelet (type = 13), ref count = 1\n");
    // The scene left this state to its holder, so the test drops its reference and deletes it.
    kept->unref();
    delete kept;

    // Without hooks a scene has no default states.
    GScene bare;
    EXPECT_EQ(bare.getDefaultStates().count(), 0);
}

TEST_F(GraphTest, SceneUpdateAndCull) {
    Platform::FakeClock clock;
    // Milliseconds: 12345 becomes 12 seconds and 345000000 nanoseconds, and 1000 more gives second
    // 13.
    clock.now = 12345;
    clock.install();
    GScene scene;
    Leaf leaf(GBoundingSphere(0.5f, 0, 0, -1.2f));
    scene.addChild(&leaf);
    scene.update();
    EXPECT_EQ(scene.getFrameCount(), 1);
    EXPECT_EQ(scene.getTime(), (TimeValue{12, 345000000}));
    EXPECT_EQ(leaf.lastInfo.frameCount, 1);
    EXPECT_EQ(leaf.lastInfo.seconds, 12);
    EXPECT_EQ(leaf.lastInfo.nanoseconds, 345000000);
    clock.advance(1000);
    scene.update();
    EXPECT_EQ(scene.getFrameCount(), 2);
    EXPECT_EQ(scene.getTime().seconds, 13);
    // The fake clock is a local object, so it is uninstalled before it can go out of scope and
    // leave a dangling pointer.
    Platform::setClockForTest(nullptr);

    Recorder r;
    Matrix4 view;
    view.setTranslation(0, 0, -3);
    GVector<GRenderState*> overrides;
    // Every argument has a distinct value that can be recognised when it arrives at the recorder's
    // start.
    scene.cull(&r, Math::PI / 4, Math::PI / 4, 1024, 768, r.frustum, view, &overrides, 0x7u, 0x30u);
    EXPECT_EQ(r.starts, 1);
    EXPECT_NEAR(r.startScale, 1.0f, 1e-5f);
    EXPECT_EQ(r.startNodeMask, 0x7u);
    EXPECT_EQ(r.startFlags, 0x30u);
    // Element 14 holds the z translation set above.
    EXPECT_EQ(r.startView.m[14], -3.0f);
    EXPECT_EQ(r.startPlanes, 6);
    EXPECT_EQ(r.startWidth, 1024);
    EXPECT_EQ(r.startHeight, 768);
    EXPECT_EQ(r.startOverrides, &overrides);
    EXPECT_EQ(r.startFrame, 2);
    EXPECT_EQ(r.startTime, scene.getTime());
    // The walk starts with every plane selected; the leaf crosses the near plane only.
    ASSERT_EQ(r.visits.size(), 1u);
    // The starting mask itself is not visible here, but a near bit can reach the leaf only if the
    // scene's walk began with that plane selected.
    EXPECT_EQ(r.visits[0].mask, 1u << 4);
    scene.removeAll();
}

// The expected values follow from the focal length in pixels, half the size over tan(fov / 2),
// taking the longer of the two directions. At 1024 pixels and 45 degrees it is about 1236, which
// counts as scale 1. In the last row the horizontal length is 512 and the vertical one about 927,
// and 1236 / 927 gives 1.333.
TEST(SceneLod, ScaleFollowsFocalLength) {
    struct Case {
        float fovX, fovY;
        int width, height;
        float want;
    } cases[] = {
        {Math::PI / 4, Math::PI / 4, 1024, 768, 1.0f},
        // Half the width: the same view covers half the pixels.
        {Math::PI / 4, Math::PI / 4, 512, 384, 2.0f},
        // A tall view uses its vertical focal length and field of view.
        {Math::PI / 4, Math::PI / 4, 768, 1024, 1.0f},
        // The wider horizontal view has the shorter focal length: the vertical one decides.
        {Math::PI / 2, Math::PI / 4, 1024, 768, 512.0f / 384.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_NEAR(GScene::computeLodScale(c.fovX, c.fovY, c.width, c.height), c.want, 1e-4f);
    }
}

// Scene time rides on the 64-bit clock from program start: finer than milliseconds, and agreeing
// with the millisecond clock, which counts from the same start.
TEST(TimeValues, NowIsTheFineClockFromProgramStart) {
    bool finerThanMs = false;
    // Tries up to 100 readings, because a single one may happen to fall on a whole millisecond
    // even with a fine clock.
    for (int i = 0; i < 100 && !finerThanMs; ++i) finerThanMs = TimeValue::now().nanoseconds % 1000000 != 0;
    EXPECT_TRUE(finerThanMs);
    const TimeValue now = TimeValue::now();
    const double ms = Platform::timeGetTime();
    // The two clocks are read one after the other, and one counts in whole milliseconds, so a few
    // milliseconds of difference are allowed.
    EXPECT_NEAR(now.toSeconds() * 1000.0, ms, 3.0);
    EXPECT_GE(now.nanoseconds, 0);
    EXPECT_LT(now.nanoseconds, 1000000000);
}

TEST(TimeValues, CarryAndBorrow) {
    // The nanoseconds must stay below one billion: 999999999 + 1 carries into the seconds. In the
    // subtraction 0 - 1 borrows a second, leaving 0 seconds and 999999999 nanoseconds.
    EXPECT_EQ((TimeValue{5, 999999999} + TimeValue{0, 1}), (TimeValue{6, 0}));
    EXPECT_EQ((TimeValue{5, 0} - TimeValue{4, 1}), (TimeValue{0, 999999999}));
    EXPECT_DOUBLE_EQ((TimeValue{2, 500000000}).toSeconds(), 2.5);
}
