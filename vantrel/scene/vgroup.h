#pragma once
// GGroup: the interior node of the scene graph, an ordered list of children whose bound is the union
// of theirs. A node may appear in the list more than once; the group holds one reference and one
// parent link per distinct child whatever its multiplicity. Removing a child never deletes it; the
// group's destructor deletes the children it was the last holder of.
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

    GNode* getChild(int i) const { return i >= 0 && i < children_.count() ? children_.at(i) : nullptr; }
    int getChildCount() const { return children_.count(); }
    // The first index >= start holding node, or -1.
    int indexOf(const GNode* node, int start = 0) const;
    // Whether node is in the list, told by the node's entry count for this group: no search, so a
    // group of a thousand children answers as fast as one of two.
    bool contains(const GNode* node) const;

protected:
    // Counts one more entry of node (to be put in the list by the caller); for a node that is not yet
    // a child, also takes the reference and the parent link. Every change of children_ goes through
    // adopt, forgetEntry or dropEntry, which keep the node's entry count exact.
    void adopt(GNode* node);
    // Counts one entry of node less, without unlinking or releasing it (the caller took it out).
    void forgetEntry(GNode* node);
    // The probe of every child: 1 when any was hit.
    int probeChildren(GProbeVisitor* probe);
    // The cull of every child, in order.
    void cullChildren(GCullVisitor* cull, PlaneMask mask);
    // Drops the entry at index; once the node no longer occurs, unlinks and releases it and returns
    // true when that left its count at 0.
    bool dropEntry(int index);

    GVector<GNode*> children_;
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
