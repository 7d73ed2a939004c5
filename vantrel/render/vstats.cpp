/*
 * Keeps draw counters in two halves: integers that the counting draw bumps, and float totals that
 * can be summed and averaged across frames. The getters add both halves, so a reading is right
 * whether or not the integers have been folded yet. Accumulating and averaging fold first, then
 * work on the floats alone. The statistics cull feeds one record for as long as it lives, so its
 * totals grow until a caller resets or averages them.
 */
#include "vantrel/render/vstats.h"

namespace Vantrel {

// Indexed by primitive type, in step with the rows of primitives_. The second nine repeat the
// first nine in the same order, so type t + 9 is the indexed form of t: 3 is Triangles and 12 is
// Indexed Triangles.
const char* const GStats::PRIMITIVE_NAMES[PRIMITIVE_TYPES] = {
    "Points",
    "Lines",
    "LineStrips",
    "Triangles",
    "Quads",
    "TriangleStrips",
    "TriangleFans",
    "QuadStrips",
    "Polygons",
    "Indexed Points",
    "Indexed Lines",
    "Indexed LineStrips",
    "Indexed Triangles",
    "Indexed Quads",
    "Indexed TriangleStrips",
    "Indexed TriangleFans",
    "Indexed QuadStrips",
    "Indexed Polygons",
};

// The base is built fresh instead of copied, because the other record's integers arrive through
// its getters as floats. A source holding 10 folded and 5 pending state changes gives a copy with
// 15 folded and none pending.
GStats::GStats(const GStats& other) : GDrawStatistics() {
    reset();
    accumulate(other);
}

void GStats::fold() {
    stateChanges_ += static_cast<float>(stateChanges);
    totalGsets_ += static_cast<float>(totalGsets);
    litGsets_ += static_cast<float>(litGsets);
    texturedGsets_ += static_cast<float>(texturedGsets);
    // Without this the getters would count the same amounts twice.
    stateChanges = totalGsets = litGsets = texturedGsets = 0;
}

void GStats::reset() {
    stateChanges = totalGsets = litGsets = texturedGsets = 0;
    frames_ = transforms_ = dlistedGsets_ = transparencyGsets_ = 0;
    textures_ = idealTextureMemory_ = likelyTextureMemory_ = textStrings_ = 0;
    lightsUsed_ = lightsDesired_ = 0;
    stateChanges_ = totalGsets_ = litGsets_ = texturedGsets_ = 0;
    for (auto& row : primitives_)
        for (float& v : row) v = 0;
    textureList_.clear();
}

void GStats::accumulate(const GStats& other) {
    fold();
    frames_ += other.frames_;
    transforms_ += other.transforms_;
    stateChanges_ += other.getStateChanges();
    totalGsets_ += other.getTotalGsets();
    dlistedGsets_ += other.dlistedGsets_;
    transparencyGsets_ += other.transparencyGsets_;
    litGsets_ += other.getLitGsets();
    texturedGsets_ += other.getTexturedGsets();
    textures_ += other.textures_;
    idealTextureMemory_ += other.idealTextureMemory_;
    likelyTextureMemory_ += other.likelyTextureMemory_;
    textStrings_ += other.textStrings_;
    lightsUsed_ += other.lightsUsed_;
    lightsDesired_ += other.lightsDesired_;
    for (int t = 0; t < PRIMITIVE_TYPES; ++t)
        for (int c = 0; c < 4; ++c) primitives_[t][c] += other.primitives_[t][c];
    textureList_.clear();
}

void GStats::average() {
    // Pending integers have to be folded before the division, or the getters would later add them
    // whole to an average. With 3 frames and 90 state changes the result is 30, and a second call
    // divides by 1 and changes nothing.
    fold();
    if (frames_ > 0) {
        float f = frames_;
        for (float* v : {&transforms_, &stateChanges_, &totalGsets_, &dlistedGsets_, &transparencyGsets_,
                         &litGsets_, &texturedGsets_, &textures_, &idealTextureMemory_, &likelyTextureMemory_,
                         &textStrings_, &lightsUsed_, &lightsDesired_})
            *v /= f;
        for (auto& row : primitives_)
            for (float& v : row) v /= f;
    }
    frames_ = 1;
    textureList_.clear();
}

void GStats::addPrimitives(int type, float gsets, float prims, float verts, float tris) {
    // An unknown type is dropped silently, which keeps the write inside the table.
    if (type < 0 || type >= PRIMITIVE_TYPES) return;
    primitives_[type][GSETS] += gsets;
    primitives_[type][PRIMS] += prims;
    primitives_[type][VERTS] += verts;
    primitives_[type][TRIS] += tris;
}

void GStats::print(std::ostream& out, const char* prefix) const {
    out << prefix << "# frames = " << frames_ << '\n';
    out << prefix << "# lights (used/desired) = " << lightsUsed_ << "/" << lightsDesired_ << '\n';
    out << prefix << "# transforms = " << transforms_ << '\n';
    // The four split counters go through their getters, so printing includes pending integers
    // without folding and can stay const.
    out << prefix << "# state changes = " << getStateChanges() << '\n';
    out << prefix << "# total gsets = " << getTotalGsets() << '\n';
    out << prefix << "# dlisted gsets = " << dlistedGsets_ << '\n';
    out << prefix << "# transparency enabled gsets = " << transparencyGsets_ << '\n';
    out << prefix << "# lit gsets = " << getLitGsets() << '\n';
    out << prefix << "# textured gsets = " << getTexturedGsets() << '\n';
    out << prefix << "# textures = " << textures_ << '\n';
    out << prefix << "ideal texture memory (bytes)  = " << idealTextureMemory_ << '\n';
    out << prefix << "likely texture memory (bytes) = " << likelyTextureMemory_ << '\n';
    out << prefix << "# text strings = " << textStrings_ << '\n';
    out << prefix << "gsets\tprims\tverts\ttris\ttype\n";
    out << prefix << "-----\t-----\t-----\t----\t----\n";
    for (int t = 0; t < PRIMITIVE_TYPES; ++t) {
        const float* r = primitives_[t];
        if (r[GSETS] == 0 && r[PRIMS] == 0 && r[VERTS] == 0) continue;
        out << prefix << r[GSETS] << '\t' << r[PRIMS] << '\t' << r[VERTS] << '\t' << r[TRIS] << '\t'
            << PRIMITIVE_NAMES[t] << '\n';
    }
}

void GStatsCull::draw() {
    // A draw that could not be prepared adds no frame, so it does not dilute the average.
    if (!prepareDraw()) return;
    // The inner pipeline's items go first; both calls share device_, so the second starts from the
    // states the first left applied.
    if (GPipeline* inner = cullPipeline_.inner()) inner->drawStats(device_, stats_);
    cullPipeline_.drawStats(device_, stats_);
    stats_.frames_ += 1;
}

}  // namespace Vantrel
