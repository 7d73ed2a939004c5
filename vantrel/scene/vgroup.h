#pragma once
// GGroup: the interior node of the scene graph, an ordered list of children whose bound is the union
// of theirs. A node may appear in the list more than once; the group holds one reference and one
// parent link per distinct child whatever its multiplicity. Removing a child never deletes it; the
// group's destructor deletes the children it was the last holder of.
//
// The order of the list is the order the cull hands drawables on, and the draw follows it, so a
// removal keeps the order of the others. A child listed once knows its slot, and a removal only
// empties that slot; the list closes up in one pass before it is next read or walked. So a crowd
// leaving the world costs one pass over the list, not one search per leaver.
//
// GSwitch: a group that lets traversals see all children (SHOW_ALL), none (SHOW_NONE) or only the
// selected one.
#include "vantrel/scene/vnode.h"

namespace Vantrel {

class GGroup : public GNode {
public:
    GGroup() : children_(0, 16) {}
    ~GGroup() override;

    void print(std::ostream& out, const char* indent) const override;
    void update(const GUpdateInfo& info) override;
    int probe(GProbeVisitor* probe) override;
    void pick(GPickVisitor* pick, PlaneMask mask) override;
    void cull(GCullVisitor* cull, PlaneMask mask) override;
    // The first child's sphere merged with every child's in order; a child's out-of-date flag keeps
    // the group's bound out of date.
    void computeBound() override;
    void updateBound() override;

    // Releases every child (none is deleted).
    virtual void removeAll();
    // Appends; false for null.
    virtual bool addChild(GNode* node);
    // Removes the entry at index and returns its node (null when out of range); the node is
    // unlinked and released once it no longer occurs in the list.
    virtual GNode* removeChild(int index);
    // Removes the last occurrence of node; false for null or a node not in the list.
    virtual bool removeChild(GNode* node);
    // index == count appends; false for null or index outside [0, count].
    virtual bool insertChild(int index, GNode* node);
    // Puts node in the slot and returns the old child, still counted and still linked: the caller
    // releases it. Null for a null node or an index out of range.
    virtual GNode* replaceChild(int index, GNode* node);

    GNode* getChild(int i) const {
        closeGaps();
        return i >= 0 && i < children_.count() ? children_.at(i) : nullptr;
    }
    int getChildCount() const {
        closeGaps();
        return children_.count();
    }
    // The first index >= start holding node, or -1.
    int indexOf(const GNode* node, int start = 0) const;
    // Whether node is in the list, told by the node's entry count for this group: no search, so a
    // group of a thousand children answers as fast as one of two.
    bool contains(const GNode* node) const;

protected:
    // Counts one more entry of node, to be put at `slot` of the list by the caller; for a node that is
    // not yet a child, also takes the reference and the parent link. Every change of children_ goes
    // through adopt, forgetEntry or dropEntry, which keep the node's entry count and slot exact.
    void adopt(GNode* node, int slot);
    // Counts one entry of node less, without unlinking or releasing it (the caller took it out).
    void forgetEntry(GNode* node);
    // The probe of every child: 1 when any was hit.
    int probeChildren(GProbeVisitor* probe);
    // The cull of every child, in order.
    void cullChildren(GCullVisitor* cull, PlaneMask mask);
    // The pick of every child, in order.
    void pickChildren(GPickVisitor* pick, PlaneMask mask);
    // Drops the entry at index, leaving a gap (null) in its slot; once the node no longer occurs,
    // unlinks and releases it and returns true when that left its count at 0.
    bool dropEntry(int index);
    // Takes the gaps out of the list, keeping the order of the rest. Everything that reads children_
    // by index or walks it calls this first; a walk still meets a null where a child its own visit
    // removed was.
    void closeGaps() const {
        if (gaps_ > 0) closeGapsNow();
    }

    // Mutable for the gaps alone: a const read closes them, which changes no child or its order.
    mutable GVector<GNode*> children_;

private:
    void closeGapsNow() const;
    // Where node's entry lies, or -1: from its slot when it has one entry, else the last occurrence.
    int lastIndexOf(GNode* node, const GNode::Membership& record);

    mutable int gaps_ = 0;
};

class GSwitch : public GGroup {
public:
    enum : int { SHOW_ALL = -1, SHOW_NONE = -2 };

    GSwitch() = default;

    void print(std::ostream& out, const char* indent) const override;
    int probe(GProbeVisitor* probe) override;
    void pick(GPickVisitor* pick, PlaneMask mask) override;
    void cull(GCullVisitor* cull, PlaneMask mask) override;

    // SHOW_ALL, SHOW_NONE or a child index (an index outside the list shows nothing).
    int getSelected() const { return selected_; }
    void setSelected(int selected) { selected_ = selected; }

private:
    GNode* selectedChild() const { return getChild(selected_); }

    int selected_ = SHOW_ALL;
};

}  // namespace Vantrel
