#include "vantrel/scene/vgroup.h"

namespace Vantrel {

GGroup::~GGroup() {
    for (int i = children_.count() - 1; i >= 0; --i) {
        GNode* node = children_.at(i);
        if (dropEntry(i)) delete node;
    }
}

void GGroup::adopt(GNode* node) {
    GNode::Membership* record = node->findMembership(this);
    if (!record || record->entries == 0) {
        node->ref();
        node->addParent(this);
        record = node->findMembership(this);
    }
    ++record->entries;
}

void GGroup::forgetEntry(GNode* node) {
    GNode::Membership* record = node->findMembership(this);
    if (!record) return;
    --record->entries;
    if (record->entries == 0 && !record->linked) node->eraseMembership(record);
}

bool GGroup::dropEntry(int index) {
    GNode* node = children_.at(index);
    children_.removeAt(index);
    GNode::Membership* record = node->findMembership(this);
    // One reference and one link per distinct child: they go with its last entry.
    if (record && --record->entries > 0) return false;
    node->removeParent(this);
    node->unref();
    return node->getRefCount() == 0;
}

int GGroup::indexOf(const GNode* node, int start) const {
    if (!node) return -1;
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
    for (int i = children_.count() - 1; i >= 0; --i) dropEntry(i);
}

bool GGroup::addChild(GNode* node) {
    if (!node) return false;
    adopt(node);
    children_.append(node);
    return true;
}

GNode* GGroup::removeChild(int index) {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(children_.count())) return nullptr;
    GNode* node = children_.at(index);
    dropEntry(index);
    return node;
}

bool GGroup::removeChild(GNode* node) {
    if (!node) return false;
    // The entry count answers "not a child" without a search; the last entry is usually near the end.
    GNode::Membership* record = node->findMembership(this);
    if (!record || record->entries == 0) return false;
    for (int i = children_.count() - 1; i >= 0; --i) {
        if (children_.at(i) == node) {
            dropEntry(i);
            return true;
        }
    }
    return false;
}

bool GGroup::insertChild(int index, GNode* node) {
    if (!node || index < 0 || index > children_.count()) return false;
    adopt(node);
    children_.insert(index, node);
    return true;
}

GNode* GGroup::replaceChild(int index, GNode* node) {
    if (!node || index < 0 || index >= children_.count()) return nullptr;
    GNode* old = children_.at(index);
    if (old == node) return old;
    adopt(node);
    children_.at(index) = node;
    forgetEntry(old);
    return old;
}

void GGroup::update(const GUpdateInfo& info) {
    for (int i = 0; i < children_.count(); ++i) {
        GNode* child = children_.at(i);
        if (child->getFlags() != 0) child->update(info);
    }
    GNode::update(info);
}

void GGroup::computeBound() {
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
    for (int i = 0; i < children_.count(); ++i) {
        GNode* child = children_.at(i);
        if (child->getFlags() & FLAG_BOUND_DIRTY) child->updateBound();
    }
    computeBound();
}

int GGroup::probeChildren(GProbeVisitor* probe) {
    int hit = 0;
    for (int i = 0; i < children_.count(); ++i) {
        if (children_.at(i)->probe(probe) == 1) hit = 1;
    }
    return hit;
}

int GGroup::probe(GProbeVisitor* probe) {
    if (children_.count() == 0) return 0;
    // A copy: the group's own test must not shorten the probe's ray.
    Ray ray = probe->getRay();
    if (getBound().intersectRay(ray) == RAY_MISS) return 0;
    int hit = probeChildren(probe);
    if (hit == 1 && (probe->getFlags() & PROBE_RECORD_PATH)) probe->prependPath(this);
    return hit;
}

void GGroup::pick(GPickVisitor* pick, PlaneMask mask) {
    if (children_.count() == 0) return;
    if (mask != 0 && getBound().cull(pick->getPickFrustum(), mask) == CULL_OUTSIDE) return;
    bool record = (pick->getFlags() & PROBE_RECORD_PATH) != 0;
    if (record) pick->pushPath(this);
    for (int i = 0; i < children_.count(); ++i) children_.at(i)->pick(pick, mask);
    if (record) pick->popPath();
}

void GGroup::cull(GCullVisitor* cull, PlaneMask mask) {
    if (children_.count() == 0) return;
    if (mask != 0 && getBound().cull(cull->getCullFrustum(), mask) == CULL_OUTSIDE) return;
    cullChildren(cull, mask);
}

void GGroup::cullChildren(GCullVisitor* cull, PlaneMask mask) {
    // A wide group's children lie all over the heap and each takes little work: asking for the cache
    // lines of a child's first bytes (what a cull reads first) some children ahead hides most of the
    // wait for them.
    constexpr int AHEAD = 8;
    for (int i = 0; i < children_.count(); ++i) {
        if (i + AHEAD < children_.count()) prefetchNodeHead(children_.data()[i + AHEAD]);
        children_.data()[i]->cull(cull, mask);
    }
}

void GGroup::print(std::ostream& out, const char* indent) const {
    GNode::print(out, indent);
    out << indent << "GGroup: " << children_.count() << " children\n";
    for (int i = 0; i < children_.count(); ++i) {
        const GNode* child = children_.at(i);
        out << indent << "    child " << i << ": " << static_cast<const void*>(child)
            << ", name = " << child->getName() << '\n';
    }
}

int GSwitch::probe(GProbeVisitor* probe) {
    std::uint32_t flags = probe->getFlags();
    if ((flags & PROBE_SKIP_SWITCH) || selected_ == SHOW_NONE || children_.count() == 0) return 0;
    if ((flags & PROBE_SWITCH_AS_GROUP) || selected_ == SHOW_ALL) return GGroup::probe(probe);
    Ray ray = probe->getRay();
    if (getBound().intersectRay(ray) == RAY_MISS) return 0;
    GNode* child = selectedChild();
    if (!child || child->probe(probe) != 1) return 0;
    if (flags & PROBE_RECORD_PATH) probe->prependPath(this);
    return 1;
}

void GSwitch::pick(GPickVisitor* pick, PlaneMask mask) {
    std::uint32_t flags = pick->getFlags();
    if ((flags & PROBE_SKIP_SWITCH) || selected_ == SHOW_NONE || children_.count() == 0) return;
    if ((flags & PROBE_SWITCH_AS_GROUP) || selected_ == SHOW_ALL) {
        GGroup::pick(pick, mask);
        return;
    }
    if (mask != 0 && getBound().cull(pick->getPickFrustum(), mask) == CULL_OUTSIDE) return;
    GNode* child = selectedChild();
    if (!child) return;
    bool record = (flags & PROBE_RECORD_PATH) != 0;
    if (record) pick->pushPath(this);
    child->pick(pick, mask);
    if (record) pick->popPath();
}

void GSwitch::cull(GCullVisitor* cull, PlaneMask mask) {
    if (selected_ == SHOW_NONE || children_.count() == 0) return;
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
