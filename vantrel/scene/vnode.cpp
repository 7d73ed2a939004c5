/*
 * Keeps time as whole seconds plus nanoseconds, and gives scene nodes their parent records, flags
 * and lazily updated bound. Groups are linked and unlinked through addParent and removeParent,
 * which edit the membership records and mark the group's bound out of date. setFlags carries such
 * marks up along the linked records; updateBound or update later recomputes the bound. The first
 * record sits in the node itself, and the list holds others only while that one is in use.
 */
#include "vantrel/scene/vnode.h"

#include <utility>

#include "platform/pclock.h"
#include "vantrel/scene/vgroup.h"

namespace Vantrel {

TimeValue TimeValue::now() {
    // The 64-bit clock: one derived from the 32-bit milliseconds would jump back at their wrap and
    // make every later interval negative.
    const std::uint64_t ns = Platform::monotonicNanoseconds();
    TimeValue t;
    t.seconds = static_cast<std::int32_t>(ns / 1000000000u);
    t.nanoseconds = static_cast<std::int32_t>(ns % 1000000000u);
    return t;
}

// Both operands need nanoseconds from 0 to 999999999: the sum then fits in 32 bits and one carry
// is enough. 700000000 + 600000000 gives 300000000 and one more second.
TimeValue& TimeValue::add(const TimeValue& other) {
    seconds += other.seconds;
    nanoseconds += other.nanoseconds;
    if (nanoseconds >= 1000000000) {
        nanoseconds -= 1000000000;
        ++seconds;
    }
    return *this;
}

// One borrow keeps the nanoseconds non-negative even when the result is below zero: 0 s minus
// 250000000 ns gives -1 s and 750000000 ns.
TimeValue& TimeValue::subtract(const TimeValue& other) {
    seconds -= other.seconds;
    nanoseconds -= other.nanoseconds;
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        --seconds;
    }
    return *this;
}

GNode::GNode() = default;

GNode::~GNode() {
    while (GGroup* parent = getParent(0)) {
        // The group drops its entry, its link and its reference; one that no longer lists the node
        // still has the link removed here, so the loop always ends.
        if (!parent->removeChild(this)) removeParent(parent);
    }
    delete more_;
}

// f must not add or erase records, as that would shift the list under the loop.
template <class F>
void GNode::forEachMembership(F f) const {
    if (!first_.group || !f(first_)) return;
    if (!more_) return;
    for (const Membership& record : *more_) {
        if (!f(record)) return;
    }
}

const GNode::Membership* GNode::findMembership(const GGroup* group) const {
    if (!group || !first_.group) return nullptr;
    if (first_.group == group) return &first_;
    if (more_) {
        for (const Membership& record : *more_) {
            if (record.group == group) return &record;
        }
    }
    return nullptr;
}

GNode::Membership* GNode::findMembership(const GGroup* group) {
    return const_cast<Membership*>(std::as_const(*this).findMembership(group));
}

// The returned reference holds only until the next append or erase, which may move the records.
GNode::Membership& GNode::appendMembership(GGroup* group) {
    if (!first_.group) {
        first_ = {group, 0, false, -1};
        return first_;
    }
    if (!more_) more_ = new GVector<Membership>(0, 4);
    more_->append({group, 0, false, -1});
    return more_->back();
}

void GNode::eraseMembership(Membership* record) {
    if (record != &first_) {
        more_->removeAt(static_cast<int>(record - more_->data()));
    } else if (more_ && more_->count() > 0) {
        // The oldest of the others moves up, so first_ is empty only when no record is left: A
        // with B, C becomes B with C.
        first_ = more_->at(0);
        more_->removeAt(0);
    } else {
        first_ = {nullptr, 0, false, -1};
    }
}

GGroup* GNode::getParent(int i) const {
    GGroup* found = nullptr;
    if (i < 0) return nullptr;
    forEachMembership([&](const Membership& record) {
        // The countdown runs on linked records alone: with linked, unlinked, linked, index 1 finds
        // the third.
        if (record.linked && i-- == 0) found = record.group;
        return found == nullptr;
    });
    return found;
}

int GNode::getParentCount() const {
    int count = 0;
    forEachMembership([&](const Membership& record) {
        count += record.linked ? 1 : 0;
        return true;
    });
    return count;
}

void GNode::update(const GUpdateInfo& info) {
    (void)info;
    // A fixed bound is not recomputed, but its flag is cleared so that the next setFlags climbs to
    // the parents again.
    if (autoBound_ == 0) {
        clearFlags(FLAG_BOUND_DIRTY);
    } else if (flags_ & FLAG_BOUND_DIRTY) {
        computeBound();
    }
    clearFlags(FLAG_UPDATE);
}

void GNode::updateBound() {
    if ((flags_ & FLAG_BOUND_DIRTY) && autoBound_ == 1) computeBound();
}

void GNode::setFlags(std::uint8_t bits) {
    std::uint8_t merged = static_cast<std::uint8_t>(flags_ | bits);
    // Ends the climb where nothing changes, on the assumption that the parents were told when the
    // bits were first set.
    if (merged == flags_) return;
    flags_ = merged;
    forEachMembership([bits](const Membership& record) {
        if (record.linked) record.group->setFlags(bits);
        return true;
    });
}

void GNode::setBound(const GBoundingSphere* sphere, int autoBound) {
    setFlags(FLAG_BOUND_DIRTY);
    if (sphere) {
        bound_ = *sphere;
        clearFlags(FLAG_BOUND_DIRTY);
    } else if (autoBound == 0) {
        // updateBound computes only for an automatic bound, so the mode is switched on for this
        // one call.
        autoBound_ = 1;
        updateBound();
        clearFlags(FLAG_BOUND_DIRTY);
    }
    autoBound_ = autoBound;
}

void GNode::addParent(GGroup* group) {
    if (!group) return;
    Membership* record = findMembership(group);
    if (record && record->linked) return;
    // A new link goes after the others, whatever entries the group kept meanwhile.
    int entries = record ? record->entries : 0;
    int slot = record ? record->slot : -1;
    // Entries and slot had to be copied before this, since erasing may overwrite or shift the
    // record.
    if (record) eraseMembership(record);
    Membership& linked = appendMembership(group);
    linked.entries = entries;
    linked.slot = slot;
    linked.linked = true;
    // Passes on bits the node already has, as its own setFlags would not send them again: a lone
    // FLAG_UPDATE arrives as 0x05.
    group->setFlags(static_cast<std::uint8_t>(flags_ | FLAG_BOUND_DIRTY));
}

void GNode::removeParent(GGroup* group) {
    Membership* record = findMembership(group);
    if (!record) return;
    // Read before the erase, after which the record may be gone or describe another group.
    bool wasLinked = record->linked;
    record->linked = false;
    // While the group still lists the node, the record stays to keep its entry count.
    if (record->entries == 0) eraseMembership(record);
    if (wasLinked) group->setFlags(FLAG_BOUND_DIRTY);
}

void GNode::print(std::ostream& out, const char* indent) const {
    GObject::print(out, indent);
    int parents = getParentCount();
    out << indent << "GNode: " << parents << " parents"
        << ", Bounding Sphere: ";
    bound_.print(out);
    out << '\n';
    if (getRefCount() < parents) {
        out << indent << "**** Reference Count Error (" << parents << "," << getRefCount() << ") ****\n";
    }
    for (int i = 0; i < parents; ++i) {
        out << indent << "    parent " << i << ": " << static_cast<const void*>(getParent(i)) << '\n';
    }
}

}  // namespace Vantrel
