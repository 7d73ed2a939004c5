// The sway of trees (texture kinds 10 to 14: the top rows move) and of grass and bushes (20 to 24:
// the whole mesh moves). Each higher kind of a family halves the sway.
#include <cmath>
#include <cstring>

#include "imbrel/world/massterrain.h"

namespace {

// One count serves every object that runs swayTop or swayTopPlain, so objects handled one after
// another get different multipliers.
int& swayTopCounter() {
    static int counter = 0;
    return counter;
}

int& swayWholeCounter() {
    static int counter = 0;
    return counter;
}

// How many leading vertices make the top of a tree: four for an 8-vertex tree (it has no middle row).
int swayTopRowCount(const MassObject& o) {
    return o.vertexCount() == 8 ? 4 : 3;
}

// Phase itself is not clamped; only the direction flips. A limit is replaced only when it is
// reached, with the span of that call, so swings vary in width with the counter. After setupSway
// both limits are 0, so the first call already meets one of them and sets a direction.
void swayTurnAtLimits(MassObject& o, float span) {
    if (o.phase <= o.lower) {
        o.direction = 100.0f;
        o.lower = -span;
    } else if (o.phase >= o.upper) {
        o.direction = -100.0f;
        o.upper = span;
    }
}

// An empty vector may give a null data pointer, which memcpy must not get even for zero bytes. dst
// needs room for from.size() vertices.
void swayCopyOut(const std::vector<MassVertex>& from, MassVertex* dst) {
    if (!from.empty()) std::memcpy(dst, from.data(), from.size() * sizeof(MassVertex));
}

}  // namespace

namespace MassSway {
int counter() {
    return swayTopCounter();
}
int counterWhole() {
    return swayWholeCounter();
}
void resetCounters() {
    swayTopCounter() = 0;
    swayWholeCounter() = 0;
}
}  // namespace MassSway

// Kinds outside both families only store textureKind. The vertices and the box must be filled
// before, since the amplitudes come from them.
void MassObject::setupSway(int kind) {
    textureKind = static_cast<uint8_t>(kind);
    int v = vertexCount();
    if (kind >= 10 && kind <= 14) {
        lower = upper = 0.0f;
        middleFactor = 0.5f;
        // Stays 0 with five vertices or fewer, which keeps the sway methods from indexing rows
        // that do not exist.
        amplitude = 0.0f;
        if (v == 9) {
            float y1 = vertices[1].position[1], y4 = vertices[4].position[1], y7 = vertices[7].position[1];
            // Heights 300, 200 and 100 at vertices 1, 4 and 7 give amplitude 10 and a middle
            // factor of 100 / 200 * 0.7 = 0.35.
            amplitude = (y1 - y4) * 0.1f;
            // A tree whose top and bottom rows stand at one height has no middle share.
            middleFactor = y1 != y7 ? (y4 - y7) / (y1 - y7) * 0.7f : 0.0f;
        } else if (v > 5) {
            middleFactor = 0.3f;
            amplitude = (vertices[1].position[1] - vertices[4].position[1]) * 0.1f;
        }
        if (v >= 3) {
            swayDirection.set((vertices[0].normal[0] + vertices[2].normal[0]) * 0.5f,
                              (vertices[0].normal[1] + vertices[2].normal[1]) * 0.5f,
                              (vertices[0].normal[2] + vertices[2].normal[2]) * 0.5f);
        }
        // The divisor is 2 for kind 10 and 32 for kind 14.
        amplitude /= static_cast<float>(1 << (kind - 9));
        drawn = vertices;
    } else if (kind >= 20 && kind <= 24) {
        lower = upper = 0.0f;
        // Without vertices the box is empty and there is no vertex 0 to sway around.
        if (v == 0) {
            amplitude = 0.0f;
        } else {
            Vantrel::Vec3 diagonal(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
            // A diagonal of 200 gives 1.0, and from 400 on the cap of 2 holds; kind 20 then halves
            // that.
            amplitude = std::min(0.005f * diagonal.length(), 2.0f);
            amplitude /= static_cast<float>(1 << (kind - 19));
        }
        drawn = vertices;
    }
}

void MassObject::swayTopPlain(MassVertex* dst, float t) {
    if (amplitude == 0.0f) {
        swayCopyOut(vertices, dst);
        return;
    }
    int& counter = swayTopCounter();
    ++counter;
    float m = static_cast<float>(counter) * 3.0f;
    // The multiplier was taken before this reset, so it runs from 1 to 5.
    if (counter > 4) counter = 0;
    phase += m * direction * t;
    swayTurnAtLimits(*this, m * amplitude * 0.1f);
    float s = vertices[0].normal[1] * phase;
    // Offsets are added to the rest position, not to the last drawn one, so they never pile up.
    for (int i = 0; i < swayTopRowCount(*this); ++i) drawn[i].position[2] = vertices[i].position[2] + s;
    swayCopyOut(drawn, dst);
}

void MassObject::swayTop(MassVertex* dst, float t, MassWind& wind) {
    if (amplitude == 0.0f) {
        swayCopyOut(vertices, dst);
        return;
    }
    int& counter = swayTopCounter();
    ++counter;
    float m = static_cast<float>(counter) * strength;
    if (counter > 4) counter = 0;
    phase += m * direction * t;
    swayTurnAtLimits(*this, m * amplitude * 0.1f);
    float dx = swayDirection.x * phase;
    float dz = swayDirection.z * phase;
    float range = 100.0f, speed = 0.0f;
    int top = swayTopRowCount(*this);
    if (wind.findNearest(vertices[0].position[2], range, speed)) {
        // m was already taken, so a stronger wind widens the swing only from the next call on.
        // Without wind, strength falls by 0.05 per call, whatever t is.
        if (speed > strength) strength = speed;
        // The weight is 100 at range 0 and 0 at 100 on either side. With range 50, speed 4 and
        // amplitude 5 the push is 50 * 4 * 5 * 0.007 = 7 units.
        float w = 100.0f - std::fabs(range);
        float oz = w * speed * amplitude * 0.007f + dz;
        for (int i = 0; i < top; ++i) drawn[i].position[2] = vertices[i].position[2] + oz;
        if (top == 3) {
            for (int i = 3; i < 6; ++i) drawn[i].position[2] = vertices[i].position[2] + oz * middleFactor;
        }
    } else {
        for (int i = 0; i < top; ++i) drawn[i].position[2] = vertices[i].position[2] + dz;
        if (strength > 1.5f) strength -= 0.05f;
    }
    for (int i = 0; i < top; ++i) drawn[i].position[0] = vertices[i].position[0] + dx;
    swayCopyOut(drawn, dst);
}

void MassObject::swayWhole(MassVertex* dst, float t, MassWind& wind) {
    if (amplitude == 0.0f) {
        swayCopyOut(vertices, dst);
        return;
    }
    int& counter = swayWholeCounter();
    ++counter;
    // Here the reset comes before the read, so n runs 1, 2, 3, 4, 5, 0, and at 0 the phase stands
    // still for that call.
    if (counter > 5) counter = 0;
    float n = static_cast<float>(counter);
    phase += n * t * strength * amplitude * direction;
    swayTurnAtLimits(*this, n * amplitude * 0.05f);
    const float* n0 = vertices[0].normal;
    // A single offset along the normal of vertex 0 moves all vertices alike, so the mesh shifts
    // without bending.
    float ox = n0[0] * phase, oy = n0[1] * phase, oz = n0[2] * phase;
    float range = 32.0f, speed = 0.0f;
    if (wind.findNearest(vertices[0].position[2], range, speed)) {
        if (speed > strength) strength = speed;
    } else if (strength > 2.0f) {
        strength -= 0.1f;
    }
    for (size_t i = 0; i < vertices.size(); ++i) {
        drawn[i].position[0] = vertices[i].position[0] + ox;
        drawn[i].position[1] = vertices[i].position[1] + 0.7f * oy;
        drawn[i].position[2] = vertices[i].position[2] + 1.5f * oz;
    }
    swayCopyOut(drawn, dst);
}
