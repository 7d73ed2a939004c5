#pragma once
// GGeode: the scene graph's leaf, a list of geometries. Its bound is the sphere around its
// geometries' boxes; during the walks it tests each geometry's box before handing it on (to the cull
// as a draw item, to a probe as a hit, to a pick as a selection). Each entry holds one reference and
// one parent link, duplicates included. Removing a geometry never deletes it; the geode's destructor
// deletes the geometries it was the last holder of.
#include "vantrel/scene/vgeometry.h"
#include "vantrel/scene/vnode.h"

namespace Vantrel {

class GGeode : public GNode {
public:
    GGeode() : geometries_(0, 16) {}
    ~GGeode() override;

    void print(std::ostream& out, const char* indent) const override;
    void update(const GUpdateInfo& info) override;
    int probe(GProbeVisitor* probe) override;
    void pick(GPickVisitor* pick, PlaneMask mask) override;
    void cull(GCullVisitor* cull, PlaneMask mask) override;
    // The sphere around the union of the geometries' boxes.
    void computeBound() override;
    void updateBound() override;

    // False for null.
    bool addGeometry(GGeometry* geometry);
    // index == count appends; false for null or an index outside [0, count].
    bool insertGeometry(int index, GGeometry* geometry);
    // Drops the first entry of geometry with its link and one reference; false for null or absent.
    bool removeGeometry(GGeometry* geometry);

    GGeometry* getGeometry(int i) const {
        return i >= 0 && i < geometries_.count() ? geometries_.at(i) : nullptr;
    }
    int getGeometryCount() const { return geometries_.count(); }
    // -1 for null or absent.
    int indexOf(const GGeometry* geometry) const;

private:
    GVector<GGeometry*> geometries_;
};

}  // namespace Vantrel
