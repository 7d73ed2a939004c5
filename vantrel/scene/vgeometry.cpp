/*
 * Manages a geometry's render states, cached box and links to its geodes. States sit in groups
 * picked by id bits, and each group holds counted references. The box is computed lazily: setFlags
 * marks it and the parent geodes, and a later getBox or update recomputes it if it is automatic.
 * Geodes call addParent and removeParentGeode as their lists change, while the destructor goes the
 * other way, through GGeode::removeGeometry.
 */
#include "vantrel/scene/vgeometry.h"

#include "vantrel/render/vrenderstate.h"
#include "vantrel/scene/vgeode.h"
#include "vantrel/scene/vtraversal.h"

namespace Vantrel {

// ---- StateGroup ----

namespace {

// Counting references changes the object, hence the dropped const. The step up to GObject needs
// the full GRenderState, which the header only forward-declares.
GObject* objectOf(const GRenderState* state) {
    return const_cast<GRenderState*>(state);
}

}  // namespace

StateGroup::StateGroup(std::uint32_t id, const GRenderState* const* states, int count) : id_(id) {
    for (int i = 0; i < count; ++i) {
        // Nulls are skipped, so a group may hold fewer than count states; with count 0 the array
        // is not read and may be null.
        if (!states[i]) continue;
        objectOf(states[i])->ref();
        states_.append(const_cast<GRenderState*>(states[i]));
    }
}

StateGroup::~StateGroup() {
    releaseAll(states_);
}

void StateGroup::releaseAll(GVector<GRenderState*>& states) {
    for (int i = 0; i < states.count(); ++i) {
        GObject* object = objectOf(states.at(i));
        object->unref();
        if (object->getRefCount() == 0) delete object;
    }
    states.setCount(0);
}

void StateGroup::setStates(const GRenderState* const* states, int count) {
    GVector<GRenderState*> fresh;
    for (int i = 0; i < count; ++i) {
        if (!states[i]) continue;
        objectOf(states[i])->ref();
        fresh.append(const_cast<GRenderState*>(states[i]));
    }
    // Replacing {A, B} by {B}, with no other holders, takes B from 1 to 2 and back to 1, while A
    // drops to 0 and is deleted.
    releaseAll(states_);
    states_ = std::move(fresh);
}

// ---- GGeometry ----

GGeometry::GGeometry() : baseGroup_(new StateGroup(0, nullptr, 0)), parentGeodes_(0, 16) {
    stateGroups_.append(baseGroup_);
}

GGeometry::~GGeometry() {
    // The list includes baseGroup_, so that group needs no delete of its own.
    for (int i = 0; i < stateGroups_.count(); ++i) delete stateGroups_.at(i);
    stateGroups_.setCount(0);
    while (parentGeodes_.count() > 0) {
        GGeode* geode = parentGeodes_.back();
        // A geode that no longer lists this geometry still loses the link, so the loop always ends.
        if (!geode->removeGeometry(this)) removeParentGeode(geode);
    }
}

void GGeometry::print(std::ostream& out, const char* indent) const {
    GObject::print(out, indent);
    out << indent << "    " << parentGeodes_.count() << " parent geodes:\n";
    for (int i = 0; i < parentGeodes_.count(); ++i) {
        out << indent << "        " << static_cast<const void*>(parentGeodes_.at(i)) << '\n';
    }
    out << indent << "Number of states: " << stateGroups_.count() << '\n';
}

const GBoundingBox& GGeometry::getBox() {
    updateBox();
    return box_;
}

void GGeometry::update() {
    if (!(flags_ & FLAG_BOX_DIRTY)) return;
    if (autoBox_ == 1) {
        computeBox();
    } else {
        clearBoxChanged();
    }
}

void GGeometry::updateBox() {
    if ((flags_ & FLAG_BOX_DIRTY) && autoBox_ == 1) computeBox();
}

void GGeometry::setBox(const GBoundingBox* box, int autoBox) {
    // Marking comes first so that the parents learn of the change even where the box is made
    // current again below.
    setFlags(FLAG_BOX_DIRTY, false);
    if (box) {
        box_ = *box;
        clearBoxChanged();
        autoBox_ = autoBox;
    } else if (autoBox != 0) {
        autoBox_ = autoBox;
    } else {
        computeBox();
        clearBoxChanged();
        autoBox_ = 0;
    }
}

void GGeometry::setFlags(std::uint8_t bits, bool markStateGroups) {
    std::uint8_t merged = static_cast<std::uint8_t>(flags_ | bits);
    if (merged != flags_) {
        flags_ = merged;
        for (int i = 0; i < parentGeodes_.count(); ++i) parentGeodes_.at(i)->setFlags(merged);
    }
    // Outside the test above on purpose: clearBoxChanged leaves FLAG_STATES_CHANGED set, so a
    // second change of states alters no flag but must still mark the groups.
    if (markStateGroups && (bits & FLAG_STATES_CHANGED)) {
        for (int i = 0; i < stateGroups_.count(); ++i) stateGroups_.at(i)->changed_ = 1;
    }
}

void GGeometry::addParent(GGeode* geode) {
    parentGeodes_.append(geode);
    // The geometry's bits go to the geode untranslated, so the flag values of both classes have to
    // agree.
    geode->setFlags(static_cast<std::uint8_t>(flags_ | FLAG_BOX_DIRTY));
}

void GGeometry::removeParentGeode(GGeode* geode) {
    int index = parentGeodes_.indexOf(geode);
    if (index >= 0) parentGeodes_.removeAt(index);
    geode->setFlags(GNode::FLAG_BOUND_DIRTY);
}

GGeode* GGeometry::getParent(int i) const {
    return i >= 0 && i < parentGeodes_.count() ? parentGeodes_.at(i) : nullptr;
}

StateGroup* GGeometry::getStateGroup(int i) const {
    return i >= 0 && i < stateGroups_.count() ? stateGroups_.at(i) : nullptr;
}

StateGroup* GGeometry::findMatchingStateGroup(std::uint32_t mask) const {
    for (int i = 0; i < stateGroups_.count(); ++i) {
        // With ids 0, 1 and 6, mask 4 picks the group with id 6 (6 & 4 = 4), while mask 8 falls
        // through to group 0, whose id 0 can match no mask.
        if (stateGroups_.at(i)->getId() & mask) return stateGroups_.at(i);
    }
    return baseGroup_;
}

int GGeometry::addState(std::uint32_t id, const GRenderState* const* states, int count) {
    for (int i = 0; i < stateGroups_.count(); ++i) {
        if (stateGroups_.at(i)->getId() == id) {
            stateGroups_.at(i)->setStates(states, count);
            return 0;
        }
    }
    stateGroups_.append(new StateGroup(id, states, count));
    // At least 2, as group 0 already exists, so it cannot be confused with the 0 for a
    // replacement.
    return stateGroups_.count();
}

bool GGeometry::removeStateGroup(std::uint32_t id) {
    if (id == 0) {
        stateGroups_.at(0)->setStates(nullptr, 0);
        return true;
    }
    for (int i = 0; i < stateGroups_.count(); ++i) {
        if (stateGroups_.at(i)->getId() == id) {
            delete stateGroups_.at(i);
            stateGroups_.removeAt(i);
            return true;
        }
    }
    return false;
}

int GGeometry::probeBox(GProbeVisitor* visitor) {
    GSceneProbe* probe = visitor->sceneProbe();
    if (!probe) return 0;
    // A copy, so that a miss or a start inside the box leaves the probe's ray as it was.
    Ray ray = probe->getRay();
    if (getBox().intersectRay(ray) != RAY_HIT) return 0;
    probe->setHitGeometry(this);
    probe->ray() = ray;
    probe->setHit();
    return 1;
}

bool GGeometry::cullBox(const GPolytope& polytope, PlaneMask mask) {
    // Mask 0 passes before getBox is called, so no stale box is recomputed and even an empty box
    // is accepted.
    return mask == 0 || getBox().cull(polytope, mask) != CULL_OUTSIDE;
}

}  // namespace Vantrel
