#pragma once
// Small scenes for the cull, pick and view tests: box geometries that draw a real lit, textured cube
// (so the same scene serves the recording device and the OpenGL device) and say who drew.
#include <string>
#include <vector>

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vstats.h"
#include "vantrel/scene/vgeode.h"
#include "vantrel/scene/vgeometry.h"
#include "vantrel/scene/vtransform.h"

namespace viewstest {

// Names of the boxes in the order they drew.
inline std::vector<std::string>& drawLog() {
    static std::vector<std::string> log;
    return log;
}

class BoxGeometry : public Vantrel::GGeometry {
public:
    BoxGeometry(const std::string& name, const Vantrel::Vec3& centre, float half)
        : centre_(centre), half_(half) {
        setName(name);
    }
    int typeCodeA() const override { return 3; }
    int typeCodeB() const override { return 4; }
    int typeCodeC() const override { return 3; }
    void computeBox() override {
        box_.min.set(centre_.x - half_, centre_.y - half_, centre_.z - half_);
        box_.max.set(centre_.x + half_, centre_.y + half_, centre_.z + half_);
        clearBoxChanged();
    }
    void countStats(Vantrel::GDrawStatistics& stats) override {
        if (auto* s = dynamic_cast<Vantrel::GStats*>(&stats)) s->addPrimitives(3, 1, 12, 36, 12);
    }
    // The precise test counts its calls and answers like the box test.
    int probe(Vantrel::GProbeVisitor* probe) override {
        ++preciseCalls;
        return probeBox(probe);
    }
    bool isEnabled() const override { return enabled; }
    void draw() override;

    int preciseCalls = 0;
    bool enabled = true;
    // Vertex colour of every face (ARGB).
    uint32_t colour = 0xFFFFFFFFu;

private:
    Vantrel::Vec3 centre_;
    float half_;
};

inline void BoxGeometry::draw() {
    drawLog().push_back(getName());
    Platform::GfxDevice* device = Vantrel::GRenderState::device();
    if (!device) return;
    struct V {
        float x, y, z, nx, ny, nz;
        uint32_t c;
        float u, v;
    };
    // Six faces, each two triangles, facing outwards.
    static const int FACES[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
    };
    static const float NORMALS[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    static const float UV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    V v[36];
    int n = 0;
    for (int f = 0; f < 6; ++f) {
        for (int k : {0, 1, 2, 0, 2, 3}) {
            v[n++] = {centre_.x + half_ * FACES[f][k][0],
                      centre_.y + half_ * FACES[f][k][1],
                      centre_.z + half_ * FACES[f][k][2],
                      NORMALS[f][0],
                      NORMALS[f][1],
                      NORMALS[f][2],
                      colour,
                      UV[k][0],
                      UV[k][1]};
        }
    }
    device->setVertexShader(Platform::FVF_XYZ | Platform::FVF_NORMAL | Platform::FVF_DIFFUSE |
                            Platform::FVF_TEX1);
    device->drawPrimitiveUP(Platform::PT_TRIANGLELIST, 12, v, sizeof(V));
}

// A geode holding one box.
inline Vantrel::GGeode* boxGeode(const std::string& name, const Vantrel::Vec3& centre, float half,
                                 BoxGeometry** made = nullptr) {
    auto* geode = new Vantrel::GGeode;
    auto* box = new BoxGeometry(name, centre, half);
    geode->addGeometry(box);
    geode->setName(name);
    if (made) *made = box;
    return geode;
}

inline Vantrel::GTransform* translation(float x, float y, float z) {
    auto* t = new Vantrel::GTransform;
    t->setTranslation(x, y, z);
    return t;
}

}  // namespace viewstest
