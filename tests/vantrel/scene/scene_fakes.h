#pragma once
// Small traversers and drawables for tests of the node side of the walks.
#include "vantrel/scene/vgeode.h"
#include "vantrel/scene/vtraversal.h"

#include <vector>

namespace scenetest {

using namespace Vantrel;

// A geometry whose content is a box; counts how often the box is computed.
class BoxGeometry : public GGeometry {
public:
    explicit BoxGeometry(const GBoundingBox& content = GBoundingBox(Vec3(-1, -1, -1), Vec3(1, 1, 1)))
        : content_(content) {}
    // The count is static and nothing here resets it, so it adds up over all tests in the process;
    // compare it with a value taken beforehand.
    ~BoxGeometry() override { ++deleted; }

    int typeCodeA() const override { return 3; }
    int typeCodeB() const override { return 4; }
    int typeCodeC() const override { return 3; }
    // Until this runs, box_ keeps the old extent: setContent only stores the new content and
    // raises the dirty flag.
    void computeBox() override {
        ++computed;
        box_ = content_;
        clearBoxChanged();
    }
    void countStats(GDrawStatistics&) override {}
    void draw() override { ++draws; }

    void setContent(const GBoundingBox& content) {
        content_ = content;
        setFlags(FLAG_BOX_DIRTY);
    }

    int computed = 0;
    int draws = 0;
    static inline int deleted = 0;

private:
    GBoundingBox content_;
};

class FakeProbe : public GSceneProbe {
public:
    std::uint32_t getFlags() const override { return flags; }
    const Ray& getRay() const override { return ray_; }
    // Inserting at the front suits nodes that report themselves on the way back up from a hit: the
    // geode first and then its transform gives {transform, geode}.
    void prependPath(GNode* node) override { path.insert(path.begin(), node); }
    Ray& ray() override { return ray_; }
    Matrix4& currentMatrix() override { return matrix; }
    void setHitGeode(GGeode* geode) override { hitGeode = geode; }
    void setHitGeometry(GGeometry* geometry) override { hitGeometry = geometry; }
    void setHitMatrix(const Matrix4& m) override { hitMatrix = m; }
    void setHit() override { hit = true; }
    void clearPath() override { path.clear(); }

    std::uint32_t flags = 0;
    Ray ray_;
    Matrix4 matrix;
    Matrix4 hitMatrix;
    GGeode* hitGeode = nullptr;
    GGeometry* hitGeometry = nullptr;
    bool hit = false;
    std::vector<GNode*> path;
};

class FakeCull : public GSceneCull {
public:
    // Starts with an identity matrix, because getTopMatrix and addDrawable read stack.back(),
    // which needs an element even before the first push.
    FakeCull() { stack.push_back(Matrix4()); }
    void start(float, std::uint32_t, std::uint32_t, const Matrix4&, const GFrustum&, int, int,
               const GVector<GRenderState*>&, const GVector<GRenderState*>*, std::int32_t,
               const TimeValue&) override {}
    const GPolytope& getCullFrustum() const override { return frustum; }
    const Matrix4& getTopMatrix() const override { return stack.back(); }
    // The matrix becomes the new top as given, so the caller must already have combined it with
    // the outer one. The copy in pushes outlives popTransform and can be checked after the walk.
    void pushTransform(const Matrix4& world, bool nonUniform) override {
        stack.push_back(world);
        pushes.push_back({world, nonUniform});
    }
    void popTransform() override { stack.pop_back(); }
    void setCullFrustum(const GPolytope& f) override { frustum = f; }
    std::uint32_t getStateGroupMask() const override { return groupMask; }
    // Copies the top matrix now, as the frame it belongs to is popped before the test looks.
    void addDrawable(GGeometry* geometry, StateGroup* group) override {
        drawn.push_back({geometry, group, stack.back()});
    }
    void addLight(GLight*) override {}

    struct Push {
        Matrix4 world;
        bool nonUniform;
    };
    struct Drawn {
        GGeometry* geometry;
        StateGroup* group;
        Matrix4 world;
    };
    GPolytope frustum;
    std::vector<Matrix4> stack;
    std::vector<Push> pushes;
    std::vector<Drawn> drawn;
    std::uint32_t groupMask = 0;
};

class FakePick : public GScenePick {
public:
    std::uint32_t getFlags() const override { return flags; }
    const GPolytope& getPickFrustum() const override { return volume; }
    void pushPath(GNode* node) override { path.push_back(node); }
    void popPath() override { path.pop_back(); }
    void setPickFrustum(const GPolytope& v) override { volume = v; }
    Matrix4& currentMatrix() override { return matrix; }
    // Keeps the path's length at this moment, since the path itself is unwound by the end of the
    // walk.
    void addResult(GGeode* geode, GGeometry* geometry) override {
        results.push_back({geode, geometry, path.size()});
    }

    struct Result {
        GGeode* geode;
        GGeometry* geometry;
        std::size_t depth;
    };
    std::uint32_t flags = 0;
    GPolytope volume;
    Matrix4 matrix;
    std::vector<GNode*> path;
    std::vector<Result> results;
};

}  // namespace scenetest
