#pragma once
// GDrawable: something that can be drawn, with an axis-aligned box. GGeometry: the drawable base of
// the game's meshes, skins and effect geometry. A geometry carries its render states in state groups
// tagged with id bits, so that one geometry can be drawn with different states in different passes
// (the cull's state-group mask picks the group). A geometry may sit in several geodes; it keeps
// back-pointers to them (no references) so that a change of its box marks their bounds out of date.
#include "vantrel/scene/vbound.h"
#include "vantrel/vGObject.h"
#include "vantrel/vGVector.h"

#include <cstdint>
#include <initializer_list>

namespace Vantrel {

class GDrawStatistics;
class GGeode;
class GPolytope;
class GProbeVisitor;
class GRenderState;

class GDrawable : public GObject {
public:
    GDrawable() = default;

    void print(std::ostream& out, const char* indent) const override { GObject::print(out, indent); }
    virtual const GBoundingBox& getBox() { return box_; }
    // Adds the drawable's primitive counts to the draw statistics.
    virtual void countStats(GDrawStatistics& stats) = 0;
    // Draws with whatever states the device holds.
    virtual void draw() = 0;
    // The cull skips drawables answering false.
    virtual bool isEnabled() const { return true; }

protected:
    GBoundingBox box_;
};

// One of a geometry's render-state lists, tagged with id bits. Holds one reference per state.
class StateGroup {
public:
    StateGroup(std::uint32_t id, const GRenderState* const* states, int count);
    StateGroup(std::uint32_t id, std::initializer_list<GRenderState*> states)
        : StateGroup(id, states.begin(), static_cast<int>(states.size())) {}
    StateGroup(const StateGroup&) = delete;
    StateGroup& operator=(const StateGroup&) = delete;
    // Releases every state, deleting those nobody else holds.
    ~StateGroup();

    // References the new states first, then releases the old ones, so a state in both lists survives.
    void setStates(const GRenderState* const* states, int count);
    void setStates(std::initializer_list<GRenderState*> states) {
        setStates(states.begin(), static_cast<int>(states.size()));
    }

    std::uint32_t getId() const { return id_; }
    int getStateCount() const { return states_.count(); }
    GRenderState* getState(int i) const { return i >= 0 && i < states_.count() ? states_.at(i) : nullptr; }
    const GVector<GRenderState*>& getStates() const { return states_; }

    // Set when the geometry reports changed state groups; read and cleared by the draw pipelines.
    int changed_ = 1;

private:
    static void releaseAll(GVector<GRenderState*>& states);

    std::uint32_t id_;
    GVector<GRenderState*> states_;
};

class GGeometry : public GDrawable {
public:
    enum : std::uint8_t {
        // The box is out of date.
        FLAG_BOX_DIRTY = 0x01,
        // The state groups changed.
        FLAG_STATES_CHANGED = 0x02,
    };

    // Empty box, an empty state group 0, automatic box, out of date, no parents.
    GGeometry();
    // Deletes the state groups and leaves every geode that still holds it.
    ~GGeometry() override;

    void print(std::ostream& out, const char* indent) const override;
    // The box, brought up to date first.
    const GBoundingBox& getBox() override;

    // Three constants the game's drawables answer (3, 4 and 3 for indexed triangles); nothing in the
    // engine reads them.
    virtual int typeCodeA() const = 0;
    virtual int typeCodeB() const = 0;
    virtual int typeCodeC() const = 0;
    // Precise ray test against the content; none here.
    virtual int probe(GProbeVisitor* probe) {
        (void)probe;
        return 0;
    }
    // Per-frame update: an out-of-date box is recomputed (automatic) or just marked current (frozen).
    virtual void update();
    // A per-frame hook the subclasses may use; does nothing here.
    virtual void refresh() {}
    // Fills box_ from the content and clears FLAG_BOX_DIRTY.
    virtual void computeBox() = 0;
    virtual void clearBoxChanged() { flags_ = static_cast<std::uint8_t>(flags_ & ~FLAG_BOX_DIRTY); }
    // computeBox when out of date and automatic.
    virtual void updateBox();

    // With a box: that box, current, with the given autoBox. Without one: autoBox != 0 makes the box
    // automatic and out of date; autoBox 0 computes it once and freezes it.
    void setBox(const GBoundingBox* box, int autoBox);
    int getAutoBox() const { return autoBox_; }
    // ORs bits into the flags; a change reaches every parent geode. With markStateGroups and
    // FLAG_STATES_CHANGED in bits, every state group is marked changed.
    void setFlags(std::uint8_t bits, bool markStateGroups = true);
    std::uint8_t getFlags() const { return flags_; }

    // Back-pointers kept by the geodes (no duplicate check; each holding counts).
    void addParent(GGeode* geode);
    void removeParentGeode(GGeode* geode);
    GGeode* getParent(int i) const;
    int getParentCount() const { return parentGeodes_.count(); }

    StateGroup* getStateGroup(int i) const;
    int getStateGroupCount() const { return stateGroups_.count(); }
    // The first group whose id shares a bit with mask; group 0 when mask is 0 or nothing matches.
    StateGroup* findStateGroup(std::uint32_t mask) const {
        return mask == 0 ? baseGroup_ : findMatchingStateGroup(mask);
    }
    // Replaces the states of the group with exactly this id (result 0), or appends a new group and
    // returns the new number of groups.
    int addState(std::uint32_t id, std::initializer_list<GRenderState*> states) {
        return addState(id, states.begin(), static_cast<int>(states.size()));
    }
    int addState(std::uint32_t id, const GRenderState* const* states, int count);
    // Id 0 empties group 0 (which is never removed); any other id removes and deletes its group.
    bool removeStateGroup(std::uint32_t id);

    // Box test of a probe's ray: only a proper hit (not a ray starting inside) counts, and then the
    // probe's ray is shortened and this geometry recorded.
    int probeBox(GProbeVisitor* probe);
    // True when mask is 0 or the box is not outside the planes it selects.
    bool cullBox(const GPolytope& polytope, PlaneMask mask);

private:
    StateGroup* findMatchingStateGroup(std::uint32_t mask) const;

    // Group 0, made with the geometry and never removed, so the usual state-group mask of 0 finds it
    // without a look into the list.
    StateGroup* const baseGroup_;

protected:
    GVector<StateGroup*> stateGroups_;
    int autoBox_ = 1;
    std::uint8_t flags_ = FLAG_BOX_DIRTY;
    GVector<GGeode*> parentGeodes_;
};

}  // namespace Vantrel
