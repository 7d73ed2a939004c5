#include "vantrel/scene/vnode.h"

#include "platform/pclock.h"
#include "vantrel/scene/vgroup.h"

namespace Vantrel {

TimeValue TimeValue::now() {
    std::uint32_t ms = Platform::timeGetTime();
    TimeValue t;
    t.seconds = static_cast<std::int32_t>(ms / 1000u);
    t.nanoseconds = static_cast<std::int32_t>(ms % 1000u) * 1000000;
    return t;
}

TimeValue& TimeValue::add(const TimeValue& other) {
    seconds += other.seconds;
    nanoseconds += other.nanoseconds;
    if (nanoseconds >= 1000000000) {
        nanoseconds -= 1000000000;
        ++seconds;
    }
    return *this;
}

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
    while (parents_.count() > 0) {
        GGroup* parent = parents_.at(0);
        // The group drops its entry, its link and its reference; one that no longer lists the node
        // still has the link removed here, so the loop always ends.
        if (!parent->removeChild(this)) removeParent(parent);
    }
}

void GNode::update(const GUpdateInfo& info) {
    (void)info;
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
    if (merged == flags_) return;
    flags_ = merged;
    for (int i = 0; i < parents_.count(); ++i) parents_.at(i)->setFlags(bits);
}

void GNode::setBound(const GBoundingSphere* sphere, int autoBound) {
    setFlags(FLAG_BOUND_DIRTY);
    if (sphere) {
        bound_ = *sphere;
        clearFlags(FLAG_BOUND_DIRTY);
    } else if (autoBound == 0) {
        autoBound_ = 1;
        updateBound();
        clearFlags(FLAG_BOUND_DIRTY);
    }
    autoBound_ = autoBound;
}

void GNode::addParent(GGroup* group) {
    if (!group || parents_.indexOf(group) >= 0) return;
    parents_.append(group);
    group->setFlags(static_cast<std::uint8_t>(flags_ | FLAG_BOUND_DIRTY));
}

void GNode::removeParent(GGroup* group) {
    int index = parents_.indexOf(group);
    if (index < 0) return;
    parents_.removeAt(index);
    group->setFlags(FLAG_BOUND_DIRTY);
}

void GNode::print(std::ostream& out, const char* indent) const {
    GObject::print(out, indent);
    out << indent << "GNode: " << parents_.count() << " parents"
        << ", Bounding Sphere: ";
    bound_.print(out);
    out << '\n';
    if (getRefCount() < parents_.count()) {
        out << indent << "**** Reference Count Error (" << parents_.count() << "," << getRefCount()
            << ") ****\n";
    }
    for (int i = 0; i < parents_.count(); ++i) {
        out << indent << "    parent " << i << ": " << static_cast<const void*>(parents_.at(i)) << '\n';
    }
}

}  // namespace Vantrel
