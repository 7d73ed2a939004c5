#pragma once
// Draw statistics and the statistics cull. GStats is the record the counting draw adds to (state
// changes, drawn sets, lit and textured sets, and the primitive counts drawables add); it can be
// accumulated over frames, averaged and printed. GStatsCull culls like GCull and draws through the
// counting operations, one frame per draw.
#include <ostream>
#include <vector>

#include "vantrel/render/vcull.h"

namespace Vantrel {

class GStats : public GDrawStatistics {
public:
    static constexpr int PRIMITIVE_TYPES = 18;
    static const char* const PRIMITIVE_NAMES[PRIMITIVE_TYPES];
    enum : int { GSETS = 0, PRIMS = 1, VERTS = 2, TRIS = 3 };

    GStats() { reset(); }
    // Reset, then accumulate.
    GStats(const GStats& other);
    GStats& operator=(const GStats&) = delete;
    ~GStats() override = default;

    virtual void print(std::ostream& out, const char* prefix) const;
    // Every counter 0 and the texture list emptied.
    void reset();
    // Adds every counter of `other`, frames included; empties this record's texture list.
    void accumulate(const GStats& other);
    // Every counter but frames divided by frames (when there were any); frames then 1.
    void average();
    // Records nothing.
    void countTexture(GTexture* texture) override { (void)texture; }
    // For drawables' own counting.
    void addPrimitives(int type, float gsets, float prims, float verts, float tris);

    // The counters the drawing adds to as integers, read as floats here.
    float getStateChanges() const { return stateChanges_ + stateChanges; }
    float getTotalGsets() const { return totalGsets_ + totalGsets; }
    float getLitGsets() const { return litGsets_ + litGsets; }
    float getTexturedGsets() const { return texturedGsets_ + texturedGsets; }
    float primitive(int type, int column) const { return primitives_[type][column]; }

    float frames_ = 0;
    float transforms_ = 0;
    float dlistedGsets_ = 0;
    float transparencyGsets_ = 0;
    float textures_ = 0;
    float idealTextureMemory_ = 0;
    float likelyTextureMemory_ = 0;
    float textStrings_ = 0;
    float lightsUsed_ = 0;
    float lightsDesired_ = 0;
    std::vector<GTexture*> textureList_;

private:
    // Moves the integer counters of the base into the float ones.
    void fold();

    float stateChanges_ = 0;
    float totalGsets_ = 0;
    float litGsets_ = 0;
    float texturedGsets_ = 0;
    float primitives_[PRIMITIVE_TYPES][4] = {};
};

class GStatsCull : public GCull {
public:
    // Lights and states as GCull::draw, then every item through its counting draw, the distance
    // items counted, and one frame added.
    void draw() override;
    GStats& stats() { return stats_; }

private:
    GStats stats_;
};

}  // namespace Vantrel
