// Scene-graph figures, each beside a plain loop over an array of the same matrices in the same run:
//   building (and deleting) a graph of 100,000 nodes (50,000 transforms, each over a geode of its own
//     geometry)
//     vs. filling an array of 50,000 matrices with the same rotations, translations and inverses;
//   one update of every transform and the bounds of the whole graph
//     vs. the same matrix work and sphere merges over the array;
//   building and deleting one group of 12,500, 25,000 and 50,000 children (a geode with one geometry
//     each), to show how the cost grows with the number of children
//     vs. allocating as many objects of about the same size into an array and deleting them;
//   10, 100, 1,000 and 10,000 children added to one group and all removed by node in the order they
//     came (a crowd leaving the world), per child, to show whether a removal grows with the group
//     vs. the same pointers appended to a plain array and taken out by their known index, the rest
//     kept in order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "vantrel/scene/vgeode.h"
#include "vantrel/scene/vgroup.h"
#include "vantrel/scene/vtransform.h"

namespace {

using namespace Vantrel;

constexpr int TRANSFORMS = 50000;
constexpr int PER_GROUP = 100;

class Box : public GGeometry {
public:
    int typeCodeA() const override { return 3; }
    int typeCodeB() const override { return 4; }
    int typeCodeC() const override { return 3; }
    void computeBox() override {
        box_ = GBoundingBox(Vec3(-1, -1, -1), Vec3(1, 1, 1));
        clearBoxChanged();
    }
    void countStats(GDrawStatistics&) override {}
    void draw() override {}
};

float angleOf(int i) {
    return static_cast<float>(i % 628) * 0.01f;
}

struct Graph {
    GGroup root;
    std::vector<GTransform*> transforms;

    Graph() {
        for (int g = 0; g < TRANSFORMS / PER_GROUP; ++g) {
            auto* group = new GGroup;
            root.addChild(group);
            for (int i = 0; i < PER_GROUP; ++i) {
                int n = g * PER_GROUP + i;
                auto* t = new GTransform;
                t->setRotation(angleOf(n), 0, 1, 0);
                t->setTranslation(static_cast<float>(n % 300), 0, static_cast<float>(n / 300));
                auto* geode = new GGeode;
                geode->addGeometry(new Box);
                t->addChild(geode);
                group->addChild(t);
                transforms.push_back(t);
            }
        }
        root.getBound();
    }
};

struct Plain {
    std::vector<Matrix4> local, inverse;
    std::vector<GBoundingSphere> spheres;
    Plain() : local(TRANSFORMS), inverse(TRANSFORMS), spheres(TRANSFORMS) {
        for (int n = 0; n < TRANSFORMS; ++n) {
            Matrix4& m = local[n];
            float c = Math::cos(angleOf(n)), s = Math::sin(angleOf(n));
            m.set(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, static_cast<float>(n % 300), 0,
                  static_cast<float>(n / 300), 1);
            Matrix4::invertRigid(inverse[n], m);
        }
    }
};

void BM_BuildGraph(benchmark::State& state) {
    for (auto _ : state) {
        auto graph = std::make_unique<Graph>();
        benchmark::DoNotOptimize(graph->root.getBound());
    }
    state.SetItemsProcessed(state.iterations() * TRANSFORMS * 2);
}

void BM_BuildPlainArray(benchmark::State& state) {
    for (auto _ : state) {
        auto plain = std::make_unique<Plain>();
        benchmark::DoNotOptimize(plain->inverse.data());
    }
    state.SetItemsProcessed(state.iterations() * TRANSFORMS * 2);
}

void BM_UpdateGraph(benchmark::State& state) {
    Graph graph;
    GUpdateInfo info;
    float step = 0.0f;
    for (auto _ : state) {
        step += 0.5f;
        for (int n = 0; n < TRANSFORMS; ++n) {
            GTransform* t = graph.transforms[n];
            t->setTranslation(t->local_.m[12], step, t->local_.m[14]);
        }
        ++info.frameCount;
        graph.root.update(info);
        benchmark::DoNotOptimize(graph.root.getBound());
    }
    state.SetItemsProcessed(state.iterations() * TRANSFORMS);
}

void BM_UpdatePlainArray(benchmark::State& state) {
    Plain plain;
    float step = 0.0f;
    for (auto _ : state) {
        step += 0.5f;
        GBoundingSphere all;
        for (int n = 0; n < TRANSFORMS; ++n) {
            Matrix4& m = plain.local[n];
            m.m[13] = step;
            Matrix4::invertRigid(plain.inverse[n], m);
            benchmark::DoNotOptimize(m.isIdentity());
            GBoundingSphere& s = plain.spheres[n];
            s.set(1.7320508f, 0, 0, 0);
            s.transform(m);
            if (n == 0) {
                all = s;
            } else {
                all.merge(s);
            }
        }
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * TRANSFORMS);
}

void BM_BuildDeleteFlatGroup(benchmark::State& state) {
    const int children = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto* group = new GGroup;
        for (int i = 0; i < children; ++i) {
            auto* geode = new GGeode;
            geode->addGeometry(new Box);
            group->addChild(geode);
        }
        benchmark::DoNotOptimize(group->getChild(children - 1));
        delete group;
    }
    state.SetItemsProcessed(state.iterations() * children);
}

// About a geode's and a geometry's size and allocations.
struct PlainChild {
    std::vector<PlainChild*> links;
    float bound[4] = {};
    unsigned char padding[160] = {};
};

void BM_BuildDeletePlainArray(benchmark::State& state) {
    const int children = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<PlainChild*> all;
        for (int i = 0; i < children; ++i) {
            auto* child = new PlainChild;
            child->links.push_back(new PlainChild);
            all.push_back(child);
        }
        benchmark::DoNotOptimize(all.back());
        for (PlainChild* child : all) {
            delete child->links[0];
            delete child;
        }
    }
    state.SetItemsProcessed(state.iterations() * children);
}

// The children exist for the whole run; only their entries come and go.
std::vector<GGeode*> leavingChildren(int count) {
    std::vector<GGeode*> children;
    for (int i = 0; i < count; ++i) {
        children.push_back(new GGeode);
        children.back()->ref();
    }
    return children;
}

void perChild(benchmark::State& state) {
    state.counters["per_child"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GroupChildrenLeave(benchmark::State& state) {
    const std::vector<GGeode*> children = leavingChildren(static_cast<int>(state.range(0)));
    GGroup group;
    for (auto _ : state) {
        for (GGeode* child : children) group.addChild(child);
        for (GGeode* child : children) group.removeChild(child);
        benchmark::DoNotOptimize(group.getChildCount());
    }
    perChild(state);
    for (GGeode* child : children) child->unref();
    for (GGeode* child : children) delete child;
}

void BM_PlainArrayChildrenLeave(benchmark::State& state) {
    const std::vector<GGeode*> children = leavingChildren(static_cast<int>(state.range(0)));
    std::vector<GNode*> list;
    for (auto _ : state) {
        for (GGeode* child : children) list.push_back(child);
        for (size_t i = 0; i < children.size(); ++i) list[i] = nullptr;
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        benchmark::DoNotOptimize(list.size());
    }
    perChild(state);
    for (GGeode* child : children) child->unref();
    for (GGeode* child : children) delete child;
}

BENCHMARK(BM_BuildGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPlainArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdatePlainArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDeleteFlatGroup)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDeletePlainArray)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupChildrenLeave)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainArrayChildrenLeave)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
