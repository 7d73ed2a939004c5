#pragma once
// Probes and picks: walks of the scene graph that find what lies along a ray (GProbe) or inside a
// volume (GPick). The nodes' side of these walks lives with the nodes; these traversers carry the
// ray or volume in the frame of the node being visited and collect what was hit. The game itself
// picks with GView::getPickRay and its own lists.
#include <cstdint>
#include <vector>

#include "vantrel/render/vcull.h"
#include "vantrel/scene/vtraversal.h"

namespace Vantrel {

class GProbe : public GTraverser, public GSceneProbe {
public:
    // Flags 12: record the geode.
    GProbe();

    // Sets the ray (world space) and forgets the last hit: no geode, geometry or path, identity
    // matrices.
    void begin(const Ray& ray);

    std::uint32_t getFlags() const override { return flags_; }
    void setFlags(std::uint32_t flags) { flags_ = flags; }

    const Ray& getRay() const override { return ray_; }
    Ray& ray() override { return ray_; }
    Matrix4& currentMatrix() override { return currentMatrix_; }
    void setHitGeode(GGeode* geode) override { hitGeode_ = geode; }
    void setHitGeometry(GGeometry* geometry) override { hitGeometry_ = geometry; }
    void setHitMatrix(const Matrix4& matrix) override { hitMatrix_ = matrix; }
    void setHit() override { hit_ = true; }
    void clearPath() override { path_.clear(); }
    void prependPath(GNode* node) override { path_.insert(path_.begin(), node); }

    bool isHit() const { return hit_; }
    GGeode* getHitGeode() const { return hitGeode_; }
    GGeometry* getHitGeometry() const { return hitGeometry_; }
    const Matrix4& getHitMatrix() const { return hitMatrix_; }
    // From the root down to the hit geode (with PROBE_RECORD_PATH).
    const std::vector<GNode*>& getPath() const { return path_; }

protected:
    Ray ray_;
    GGeode* hitGeode_ = nullptr;
    GGeometry* hitGeometry_ = nullptr;
    bool hit_ = false;
    Matrix4 hitMatrix_;
    Matrix4 currentMatrix_;
    std::vector<GNode*> path_;
};

// One thing found inside a pick volume.
struct GPickHit {
    GGeode* geode = nullptr;
    GGeometry* drawable = nullptr;
    Matrix4 matrix;
    std::vector<GNode*> path;

    void reset() {
        geode = nullptr;
        drawable = nullptr;
        matrix.setIdentity();
        path.clear();
    }
};

class GPick : public GProbe, public GScenePick {
public:
    // Records come from `hitPool` (its last entry first) and go back to it; without a pool they are
    // made and destroyed here. The pool's records belong to whoever owns the pool.
    explicit GPick(std::vector<GPickHit*>* hitPool = nullptr);
    ~GPick() override;
    GPick(const GPick&) = delete;
    GPick& operator=(const GPick&) = delete;

    // The pick volume (camera space) and the view it is seen from; forgets earlier hits. Then walk
    // the scene with the pick and every plane selected.
    void begin(const Matrix4& viewMatrix, const GFrustum& frustum);
    // Empties the path and hands every record back (last first) to the pool or destroys it.
    void clearHits();
    // Records what the flags ask for: geode (0x04), drawable (0x02), path (0x80), matrix (0x40).
    void addHit(GGeode* geode, GGeometry* drawable);

    std::uint32_t getFlags() const override { return flags_; }
    Matrix4& currentMatrix() override { return currentMatrix_; }
    const GPolytope& getPickFrustum() const override { return pickFrustum_; }
    void setPickFrustum(const GPolytope& frustum) override { pickFrustum_ = frustum; }
    void pushPath(GNode* node) override { path_.push_back(node); }
    void popPath() override {
        if (!path_.empty()) path_.pop_back();
    }
    void addResult(GGeode* geode, GGeometry* geometry) override { addHit(geode, geometry); }

    // In walk order.
    const std::vector<GPickHit*>& getHits() const { return hits_; }
    const GFrustum& getCameraFrustum() const { return cameraFrustum_; }

private:
    GFrustum cameraFrustum_;
    GPolytope pickFrustum_;
    std::vector<GPickHit*> hits_;
    std::vector<GPickHit*>* hitPool_;
};

}  // namespace Vantrel
