#pragma once
// GNode: the abstract scene-graph node. It carries a lazily recomputed bounding sphere, flag bits that
// propagate to its ancestors, and back-pointers to the groups that hold it (a node may sit in several
// groups, in each once as a parent link; the group holds the reference). Beside each link the node
// keeps how many entries that group has of it, so that a group adds and removes children without
// searching its own list.
//
// Bounds are lazy: a change sets FLAG_BOUND_DIRTY, which spreads to every ancestor not yet flagged,
// and the bound is recomputed when next needed (getBound, or the per-frame update).
#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vvisitor.h"
#include "vantrel/vGObject.h"
#include "vantrel/vGVector.h"

#include <cstdint>
#include <ostream>

namespace Vantrel {

class GGroup;

// Passed down the graph by the per-frame update.
struct GUpdateInfo {
    std::int32_t frameCount = 0;
    std::int32_t seconds = 0;
    std::int32_t nanoseconds = 0;
};

// Asks for the cache lines of a node's first 192 bytes, where its type, bound, flags, (for groups and
// geodes) the list the cull walks next and (for transforms) the local matrix all lie.
inline void prefetchNodeHead(const void* node) {
    const char* p = static_cast<const char*>(node);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
    __builtin_prefetch(p + 191);
}

class GNode : public GObject {
public:
    enum : std::uint8_t {
        // The bound is out of date.
        FLAG_BOUND_DIRTY = 0x01,
        // Cleared by every update; set only by callers of setFlags. Any non-zero flag makes a group's
        // update descend into the node.
        FLAG_UPDATE = 0x04,
    };

    GNode();
    // Leaves every group that still holds the node first.
    ~GNode() override;

    void print(std::ostream& out, const char* indent) const override;

    // Per-frame update: recomputes an out-of-date automatic bound.
    virtual void update(const GUpdateInfo& info);
    // Multiplies `matrix` on the left by the node's inverse local transform; only transforms have one.
    virtual void preMultiplyInverse(Matrix4& matrix) { (void)matrix; }
    // Ray walk: 1 when something below was hit.
    virtual int probe(GProbeVisitor* probe) {
        (void)probe;
        return 0;
    }
    // Volume walk.
    virtual void pick(GPickVisitor* pick, PlaneMask mask) {
        (void)pick;
        (void)mask;
    }
    // Drawing walk.
    virtual void cull(GCullVisitor* cull, PlaneMask mask) = 0;
    // Recomputes the bound from the content and clears FLAG_BOUND_DIRTY.
    virtual void computeBound() = 0;
    // computeBound when the bound is out of date and automatic. Overrides do nothing while
    // FLAG_BOUND_DIRTY is clear (getBound relies on it).
    virtual void updateBound();
    // ORs bits into the flags and, when that changed them, into every parent's.
    virtual void setFlags(std::uint8_t bits);

    // The bound, brought up to date first. A current bound needs no call: every updateBound does
    // nothing unless the bound is out of date.
    const GBoundingSphere& getBound() {
        if (flags_ & FLAG_BOUND_DIRTY) updateBound();
        return bound_;
    }
    // The bound as it is, without updating it.
    const GBoundingSphere& getCurrentBound() const { return bound_; }
    // With a sphere: that sphere becomes the bound. Without: autoBound 0 freezes the bound as it is
    // now (brought up to date first), autoBound 1 makes it automatic and out of date.
    void setBound(const GBoundingSphere* sphere, int autoBound);
    int getAutoBound() const { return autoBound_; }
    std::uint8_t getFlags() const { return flags_; }

    // The parents in the order they were linked; null when i is out of range.
    GGroup* getParent(int i) const;
    int getParentCount() const;
    // Links a group as parent (once) and marks its bound out of date; called by the group.
    void addParent(GGroup* group);
    // Unlinks a parent and marks its bound out of date; called by the group.
    void removeParent(GGroup* group);

protected:
    void clearFlags(std::uint8_t bits) { flags_ = static_cast<std::uint8_t>(flags_ & ~bits); }

    GBoundingSphere bound_;
    int autoBound_ = 1;
    std::uint8_t flags_ = FLAG_BOUND_DIRTY;

private:
    friend class GGroup;

    // One per group that links the node as a child or still lists it: `entries` is how many entries
    // of the node the group's list holds (kept by the group), `linked` the parent link, `slot` where
    // in the group's list its one entry lies (-1 when it has several or none: those are searched).
    // A record goes once it is neither linked nor listed.
    struct Membership {
        GGroup* group;
        int entries;
        bool linked;
        int slot;
    };

    Membership* findMembership(const GGroup* group);
    const Membership* findMembership(const GGroup* group) const;
    // A new record (no entries, not linked) after every other.
    Membership& appendMembership(GGroup* group);
    void eraseMembership(Membership* record);
    // Calls f for each record in order; f returns false to stop.
    template <class F>
    void forEachMembership(F f) const;

    // Most nodes sit in one group: its record lives here and the list of the others is made only for
    // a second group. first_.group is null while the node has no record at all.
    Membership first_{nullptr, 0, false, -1};
    GVector<Membership>* more_ = nullptr;
};

}  // namespace Vantrel
