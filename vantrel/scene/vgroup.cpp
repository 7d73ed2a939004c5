/*
 * Keeps the ordered child list in step with each child's entry count, reference and parent link,
 * and runs the scene traversals over it. Entries come in through adopt and go out through
 * dropEntry or forgetEntry. dropEntry only empties a slot; the next walk or read by index closes
 * the list, which moves later children down and rewrites their slots. Probe, pick and cull test
 * the group's bound before they visit children in list order. GSwitch narrows those three to its
 * selection, while updates and bounds still go through its whole list.
 */
#include "vantrel/scene/vgroup.h"

namespace Vantrel {

GGroup::~GGroup() {
    // Gaps must go first, since dropEntry reads through the pointer it finds. A child listed twice
    // gets false from the first drop and is released by the second, so it is deleted at most once.
    closeGaps();
    for (int i = children_.count() - 1; i >= 0; --i) {
        GNode* node = children_.at(i);
        if (dropEntry(i)) delete node;
    }
}

void GGroup::adopt(GNode* node, int slot) {
    GNode::Membership* record = node->findMembership(this);
    if (!record || record->entries == 0) {
        node->ref();
        node->addParent(this);
        record = node->findMembership(this);
    }
    ++record->entries;
    // A second entry sets the slot to -1, as one number cannot name two places.
    record->slot = record->entries == 1 ? slot : -1;
}

void GGroup::forgetEntry(GNode* node) {
    GNode::Membership* record = node->findMembership(this);
    if (!record) return;
    --record->entries;
    // Which of its entries is left is not known here: the next removal searches for it.
    record->slot = -1;
    if (record->entries == 0 && !record->linked) node->eraseMembership(record);
}

// Needs a filled slot at index. The list is not shortened, so the other indexes stay valid and the
// backward loops need no closing in between. For a child at 2 and 5, dropping 5 takes its entries
// from 2 to 1 and returns false; dropping 2 then unlinks and releases it.
bool GGroup::dropEntry(int index) {
    GNode* node = children_.at(index);
    children_.at(index) = nullptr;
    ++gaps_;
    GNode::Membership* record = node->findMembership(this);
    // One reference and one link per distinct child: they go with its last entry.
    if (record) record->slot = -1;
    if (record && --record->entries > 0) return false;
    node->removeParent(this);
    node->unref();
    return node->getRefCount() == 0;
}

// Moves the remaining pointers down in one pass: [A, null, B, C, null] becomes [A, B, C]. A stays
// put and its record is untouched, B goes from 2 to 1, C from 3 to 2, and the count falls from 5
// to 3.
void GGroup::closeGapsNow() const {
    GNode** list = children_.data();
    const int count = children_.count();
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        GNode* node = list[i];
        if (!node) continue;
        if (kept != i) {
            list[kept] = node;
            GNode::Membership* record = node->findMembership(this);
            if (record && record->entries == 1) record->slot = kept;
        }
        ++kept;
    }
    children_.setCount(kept);
    gaps_ = 0;
}

int GGroup::lastIndexOf(GNode* node, const GNode::Membership& record) {
    // A gap shifts nothing, so a recorded slot holds even while gaps are open. Returning it
    // without closing them is what keeps a run of removals cheap.
    if (record.entries == 1 && record.slot >= 0 && record.slot < children_.count() &&
        children_.at(record.slot) == node)
        return record.slot;
    closeGaps();
    for (int i = children_.count() - 1; i >= 0; --i) {
        if (children_.at(i) == node) return i;
    }
    return -1;
}

int GGroup::indexOf(const GNode* node, int start) const {
    if (!node) return -1;
    closeGaps();
    for (int i = start < 0 ? 0 : start; i < children_.count(); ++i) {
        if (children_.at(i) == node) return i;
    }
    return -1;
}

bool GGroup::contains(const GNode* node) const {
    if (!node) return false;
    const GNode::Membership* record = node->findMembership(this);
    return record && record->entries > 0;
}

void GGroup::removeAll() {
    closeGaps();
    for (int i = children_.count() - 1; i >= 0; --i) dropEntry(i);
    closeGaps();
}

bool GGroup::addChild(GNode* node) {
    if (!node) return false;
    // The count includes open gaps, and append uses that same position, so the slot is right
    // without closing the list.
    adopt(node, children_.count());
    children_.append(node);
    return true;
}

GNode* GGroup::removeChild(int index) {
    closeGaps();
    // The cast turns a negative index into a huge one, so -1 fails the same comparison as an index
    // past the end.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(children_.count())) return nullptr;
    GNode* node = children_.at(index);
    dropEntry(index);
    return node;
}

bool GGroup::removeChild(GNode* node) {
    if (!node) return false;
    // The entry count answers "not a child" without a search, and a child listed once knows its slot.
    GNode::Membership* record = node->findMembership(this);
    if (!record || record->entries == 0) return false;
    const int index = lastIndexOf(node, *record);
    if (index < 0) return false;
    dropEntry(index);
    return true;
}

bool GGroup::insertChild(int index, GNode* node) {
    closeGaps();
    if (!node || index < 0 || index > children_.count()) return false;
    // Inserting X at 1 into [A, B, C] gives [A, X, B, C]; the loop below then moves B's slot from
    // 1 to 2 and C's from 2 to 3.
    adopt(node, index);
    children_.insert(index, node);
    // The entries after it moved one slot on.
    for (int i = index + 1; i < children_.count(); ++i) {
        GNode::Membership* record = children_.at(i)->findMembership(this);
        if (record && record->entries == 1) record->slot = i;
    }
    return true;
}

GNode* GGroup::replaceChild(int index, GNode* node) {
    closeGaps();
    if (!node || index < 0 || index >= children_.count()) return nullptr;
    GNode* old = children_.at(index);
    if (old == node) return old;
    adopt(node, index);
    children_.at(index) = node;
    // The slot was refilled, so gaps_ must not change. dropEntry would empty it again, and could
    // also unlink the old child, which the caller still expects to release.
    forgetEntry(old);
    return old;
}

void GGroup::update(const GUpdateInfo& info) {
    closeGaps();
    for (int i = 0; i < children_.count(); ++i) {
        GNode* child = children_.at(i);
        // A child with no flag set is skipped. The count is read anew each turn and null is tested
        // because a child's update may remove entries during the walk.
        if (child && child->getFlags() != 0) child->update(info);
    }
    GNode::update(info);
}

void GGroup::computeBound() {
    closeGaps();
    clearFlags(FLAG_BOUND_DIRTY);
    if (children_.count() == 0) {
        bound_.setEmpty();
        return;
    }
    bound_ = children_.at(0)->getCurrentBound();
    std::uint8_t dirty = 0;
    for (int i = 0; i < children_.count(); ++i) {
        const GNode* child = children_.at(i);
        bound_.merge(child->getCurrentBound());
        dirty |= child->getFlags() & FLAG_BOUND_DIRTY;
    }
    flags_ |= dirty;
}

void GGroup::updateBound() {
    if (!(flags_ & FLAG_BOUND_DIRTY) || autoBound_ != 1) return;
    closeGaps();
    for (int i = 0; i < children_.count(); ++i) {
        GNode* child = children_.at(i);
        // Children go first, so that computeBound merges their refreshed bounds.
        if (child && (child->getFlags() & FLAG_BOUND_DIRTY)) child->updateBound();
    }
    computeBound();
}

int GGroup::probeChildren(GProbeVisitor* probe) {
    int hit = 0;
    closeGaps();
    for (int i = 0; i < children_.count(); ++i) {
        GNode* child = children_.at(i);
        if (child && child->probe(probe) == 1) hit = 1;
    }
    return hit;
}

int GGroup::probe(GProbeVisitor* probe) {
    if (getChildCount() == 0) return 0;
    // A copy: the group's own test must not shorten the probe's ray.
    Ray ray = probe->getRay();
    if (getBound().intersectRay(ray) == RAY_MISS) return 0;
    int hit = probeChildren(probe);
    // The path grows on the way back up: the deepest group prepends itself first, then its
    // ancestors go in front of it.
    if (hit == 1 && (probe->getFlags() & PROBE_RECORD_PATH)) probe->prependPath(this);
    return hit;
}

void GGroup::pick(GPickVisitor* pick, PlaneMask mask) {
    if (getChildCount() == 0) return;
    // A mask of 0 skips the bound test and is handed down as 0, so plain groups below skip theirs
    // too.
    if (mask != 0 && getBound().cull(pick->getPickFrustum(), mask) == CULL_OUTSIDE) return;
    bool record = (pick->getFlags() & PROBE_RECORD_PATH) != 0;
    if (record) pick->pushPath(this);
    pickChildren(pick, mask);
    if (record) pick->popPath();
}

void GGroup::pickChildren(GPickVisitor* pick, PlaneMask mask) {
    closeGaps();
    for (int i = 0; i < children_.count(); ++i) {
        if (GNode* child = children_.at(i)) child->pick(pick, mask);
    }
}

void GGroup::cull(GCullVisitor* cull, PlaneMask mask) {
    if (getChildCount() == 0) return;
    if (mask != 0 && getBound().cull(cull->getCullFrustum(), mask) == CULL_OUTSIDE) return;
    cullChildren(cull, mask);
}

void GGroup::cullChildren(GCullVisitor* cull, PlaneMask mask) {
    // A wide group's children lie all over the heap and each takes little work: asking for the cache
    // lines of a child's first bytes (what a cull reads first) some children ahead hides most of the
    // wait for them.
    constexpr int AHEAD = 8;
    closeGaps();
    for (int i = 0; i < children_.count(); ++i) {
        if (i + AHEAD < children_.count()) prefetchNodeHead(children_.data()[i + AHEAD]);
        if (GNode* child = children_.data()[i]) child->cull(cull, mask);
    }
}

void GGroup::print(std::ostream& out, const char* indent) const {
    GNode::print(out, indent);
    closeGaps();
    out << indent << "GGroup: " << children_.count() << " children\n";
    for (int i = 0; i < children_.count(); ++i) {
        const GNode* child = children_.at(i);
        out << indent << "    child " << i << ": " << static_cast<const void*>(child)
            << ", name = " << child->getName() << '\n';
    }
}

int GSwitch::probe(GProbeVisitor* probe) {
    std::uint32_t flags = probe->getFlags();
    // PROBE_SKIP_SWITCH and SHOW_NONE are tested first, so they win over PROBE_SWITCH_AS_GROUP.
    if ((flags & PROBE_SKIP_SWITCH) || selected_ == SHOW_NONE || getChildCount() == 0) return 0;
    if ((flags & PROBE_SWITCH_AS_GROUP) || selected_ == SHOW_ALL) return GGroup::probe(probe);
    Ray ray = probe->getRay();
    if (getBound().intersectRay(ray) == RAY_MISS) return 0;
    // The selection is a position, not a node: with 2 selected in [A, B, C, D], removing A makes D
    // the selected child instead of C.
    GNode* child = selectedChild();
    if (!child || child->probe(probe) != 1) return 0;
    if (flags & PROBE_RECORD_PATH) probe->prependPath(this);
    return 1;
}

void GSwitch::pick(GPickVisitor* pick, PlaneMask mask) {
    std::uint32_t flags = pick->getFlags();
    if ((flags & PROBE_SKIP_SWITCH) || selected_ == SHOW_NONE || getChildCount() == 0) return;
    if ((flags & PROBE_SWITCH_AS_GROUP) || selected_ == SHOW_ALL) {
        GGroup::pick(pick, mask);
        return;
    }
    if (mask != 0 && getBound().cull(pick->getPickFrustum(), mask) == CULL_OUTSIDE) return;
    GNode* child = selectedChild();
    // Leaving before pushPath keeps pushes and pops paired when the index lies outside the list.
    if (!child) return;
    bool record = (flags & PROBE_RECORD_PATH) != 0;
    if (record) pick->pushPath(this);
    child->pick(pick, mask);
    if (record) pick->popPath();
}

void GSwitch::cull(GCullVisitor* cull, PlaneMask mask) {
    // Unlike probe and pick, no visitor flag is consulted here: the selection alone decides.
    if (selected_ == SHOW_NONE || getChildCount() == 0) return;
    if (selected_ == SHOW_ALL) {
        GGroup::cull(cull, mask);
        return;
    }
    if (mask != 0 && getBound().cull(cull->getCullFrustum(), mask) == CULL_OUTSIDE) return;
    if (GNode* child = selectedChild()) child->cull(cull, mask);
}

void GSwitch::print(std::ostream& out, const char* indent) const {
    GGroup::print(out, indent);
    out << indent << "GSwitch val = " << selected_ << '\n';
}

}  // namespace Vantrel
