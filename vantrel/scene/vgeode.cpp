/*
 * Keeps a geode's list of geometries in step with the references and back-pointers that go with
 * each entry, and runs the update, bound and traversal work over that list. Adding or removing an
 * entry marks the bound out of date through the geometry's parent-link calls, and updateBound
 * rebuilds the sphere from the boxes. The probe, pick and cull walks try that sphere before the
 * geometries. Pick and cull hand the plane mask, narrowed by the sphere test, on to the box tests.
 */
#include "vantrel/scene/vgeode.h"

#include "vantrel/scene/vtraversal.h"

namespace Vantrel {

GGeode::~GGeode() {
    // Each pass gives back one entry's reference and link, so a geometry listed twice cannot reach
    // count 0 before its second entry. Entry and link go before the delete; otherwise the
    // geometry's destructor would find this geode among its parents and call back into it.
    while (geometries_.count() > 0) {
        GGeometry* geometry = geometries_.popBack();
        geometry->unref();
        geometry->removeParentGeode(this);
        if (geometry->getRefCount() == 0) delete geometry;
    }
}

bool GGeode::addGeometry(GGeometry* geometry) {
    if (!geometry) return false;
    geometries_.append(geometry);
    geometry->ref();
    geometry->addParent(this);
    return true;
}

bool GGeode::insertGeometry(int index, GGeometry* geometry) {
    if (!geometry || index < 0 || index > geometries_.count()) return false;
    geometries_.insert(index, geometry);
    geometry->ref();
    geometry->addParent(this);
    return true;
}

bool GGeode::removeGeometry(GGeometry* geometry) {
    int index = indexOf(geometry);
    if (index < 0) return false;
    geometry->removeParentGeode(this);
    geometries_.removeAt(index);
    // The count may reach 0 here without a delete; the GGeometry destructor relies on that when it
    // calls this for itself.
    geometry->unref();
    return true;
}

int GGeode::indexOf(const GGeometry* geometry) const {
    if (!geometry) return -1;
    for (int i = 0; i < geometries_.count(); ++i) {
        if (geometries_.at(i) == geometry) return i;
    }
    return -1;
}

void GGeode::update(const GUpdateInfo& info) {
    for (int i = 0; i < geometries_.count(); ++i) {
        GGeometry* geometry = geometries_.at(i);
        if (geometry->getFlags() != 0) geometry->update();
    }
    GNode::update(info);
}

void GGeode::computeBound() {
    clearFlags(FLAG_BOUND_DIRTY);
    if (geometries_.count() == 0) {
        bound_.setEmpty();
        return;
    }
    GBoundingBox box = geometries_.at(0)->getBox();
    // Read after getBox, which recomputes an automatic box, so a bit still set belongs to a box
    // that was not refreshed. GGeometry::setFlags passes on only newly set bits, so such a
    // geometry would not mark this geode again.
    std::uint8_t dirty = geometries_.at(0)->getFlags() & GGeometry::FLAG_BOX_DIRTY;
    for (int i = 1; i < geometries_.count(); ++i) {
        box.extend(geometries_.at(i)->getBox());
        dirty |= geometries_.at(i)->getFlags() & GGeometry::FLAG_BOX_DIRTY;
    }
    // A frozen box that is still marked keeps the geode marked too.
    if (dirty) flags_ |= FLAG_BOUND_DIRTY;
    bound_.setFromBox(box);
}

void GGeode::updateBound() {
    if (!(flags_ & FLAG_BOUND_DIRTY) || autoBound_ != 1) return;
    for (int i = 0; i < geometries_.count(); ++i) {
        GGeometry* geometry = geometries_.at(i);
        if (geometry->getFlags() & GGeometry::FLAG_BOX_DIRTY) geometry->updateBox();
    }
    computeBound();
}

int GGeode::probe(GProbeVisitor* visitor) {
    GSceneProbe* probe = visitor->sceneProbe();
    if (!probe) return 0;
    // The sphere test shortens this copy. The probe's own ray must keep its length, or it would
    // end at the sphere's surface, before the boxes inside.
    Ray ray = probe->getRay();
    int sphere = getBound().intersectRay(ray);
    if (sphere == RAY_MISS) return 0;

    std::uint32_t flags = probe->getFlags();
    int result = 0;
    if (flags & (PROBE_PRECISE | PROBE_BOXES)) {
        for (int i = 0; i < geometries_.count(); ++i) {
            GGeometry* geometry = geometries_.at(i);
            int hit = (flags & PROBE_PRECISE) ? geometry->probe(probe) : geometry->probeBox(probe);
            // probeBox shortens the probe's ray at each hit, so a later box hit is a nearer one
            // and rightly overwrites the record.
            if (hit != 1) continue;
            probe->setHitGeode(this);
            probe->setHitGeometry(geometry);
            probe->setHit();
            result = 1;
        }
    } else {
        // Spheres only: a ray starting inside is reported as it is, with nothing recorded.
        if (sphere == RAY_INSIDE) return RAY_INSIDE;
        probe->setHitGeode(this);
        probe->ray() = ray;
        probe->setHit();
        result = 1;
    }
    if (result == 1) {
        if (flags & PROBE_HIT_MATRIX) probe->setHitMatrix(probe->currentMatrix());
        if (flags & PROBE_RECORD_PATH) {
            probe->clearPath();
            probe->prependPath(this);
        }
    }
    return result;
}

void GGeode::pick(GPickVisitor* visitor, PlaneMask mask) {
    GScenePick* pick = visitor->scenePick();
    if (!pick) return;
    // The test narrows mask to the planes the sphere crosses: from 63 (six planes), a sphere
    // crossing only plane 0 leaves 1, and one fully inside leaves 0, which lets cullBox accept
    // every geometry untested.
    if (mask != 0 && getBound().cull(pick->getPickFrustum(), mask) == CULL_OUTSIDE) return;
    std::uint32_t flags = pick->getFlags();
    bool record = (flags & PROBE_RECORD_PATH) != 0;
    if (record) pick->pushPath(this);
    if (flags & PICK_GEOMETRIES) {
        for (int i = 0; i < geometries_.count(); ++i) {
            GGeometry* geometry = geometries_.at(i);
            if (geometry->cullBox(pick->getPickFrustum(), mask)) pick->addResult(this, geometry);
        }
    } else if (flags & PICK_GEODES) {
        pick->addResult(this, nullptr);
    }
    if (record) pick->popPath();
}

void GGeode::cull(GCullVisitor* visitor, PlaneMask mask) {
    if (geometries_.count() == 0) return;
    GSceneCull* cull = visitor->sceneCull();
    if (!cull) return;
    // The geometries are wanted as soon as the bound passes.
    __builtin_prefetch(geometries_.data());
    // Handing on a drawable never moves the frustum, so one look serves every geometry.
    const GPolytope& frustum = cull->getCullFrustum();
    if (mask != 0 && getBound().cull(frustum, mask) == CULL_OUTSIDE) return;
    std::uint32_t groupMask = cull->getStateGroupMask();
    for (int i = 0; i < geometries_.count(); ++i) {
        GGeometry* geometry = geometries_.data()[i];
        // cullBox takes the mask by value, so each geometry starts from the geode's mask.
        if (geometry->cullBox(frustum, mask))
            cull->addDrawable(geometry, geometry->findStateGroup(groupMask));
    }
}

void GGeode::print(std::ostream& out, const char* indent) const {
    GNode::print(out, indent);
    out << indent << "GGeode, " << geometries_.count() << " geometries\n";
    for (int i = 0; i < geometries_.count(); ++i) {
        out << indent << "    geometry " << i << ": " << static_cast<const void*>(geometries_.at(i)) << '\n';
    }
}

}  // namespace Vantrel
