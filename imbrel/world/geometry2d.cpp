/*
 * Ground-plane helpers that stop a point short of a target, build rectangles and lines from two
 * points, and project points onto lines. A line's kind decides which of slope, xConst and
 * intercept carry meaning; set derives them together, while readRecord takes them as stored, so
 * the two ways of filling a line must agree on their use.
 */
#include "imbrel/world/geometry2d.h"

#include <cmath>

#include "imbrel/data/recordbytes.h"

void Point2::pullToward(const Point2& target, float radius, Point2& out) const {
    float dx = target.x - x;
    float dz = target.z - z;
    float d = std::sqrt(dx * dx + dz * dz);
    out = *this;
    // Past this line d exceeds the radius by at least 0.001, so for a radius of 0 or more the
    // division below never sees a zero distance.
    if ((d <= radius && radius > 0.001f) || d - radius < 0.001f) return;
    // The share of the way to travel: distance 10 with radius 2 gives 0.8, which leaves the point
    // 2 from the target.
    float f = (d - radius) / d;
    if (std::fabs(dx) >= 0.001f) out.x = x + dx * f;
    if (std::fabs(dz) >= 0.001f) out.z = z + dz * f;
}

void Rect2::setFromPoints(const Point2& a, const Point2& b) {
    minX = a.x < b.x ? a.x : b.x;
    maxX = a.x < b.x ? b.x : a.x;
    minZ = a.z < b.z ? a.z : b.z;
    maxZ = a.z < b.z ? b.z : a.z;
}

void Line2::set(const Point2& a, const Point2& b) {
    p0 = a;
    p1 = b;
    bounds.setFromPoints(a, b);
    // Tested first so that two equal points become a vertical line and never reach the slope's
    // division.
    if (std::fabs(b.x - a.x) < 0.01f) {
        kind = LINE_VERTICAL;
        xConst = a.x;
        slope = 0.0f;
        intercept = 0.0f;
    } else if (std::fabs(b.z - a.z) < 0.01f) {
        kind = LINE_HORIZONTAL;
        intercept = a.z;
        slope = 0.0f;
        xConst = 0.0f;
    } else {
        kind = LINE_SLOPED;
        slope = (b.z - a.z) / (b.x - a.x);
        intercept = a.z - slope * a.x;
        xConst = 0.0f;
    }
    if (slope == 0.0f) {
        if (kind == LINE_VERTICAL) {
            bounds.minX -= 0.001f;
            bounds.maxX += 0.001f;
        } else {
            bounds.minZ -= 0.001f;
            bounds.maxZ += 0.001f;
        }
    }
}

// The foot lies on the endless line and may fall outside p0 to p1. For a sloped line p and out
// must be different objects, because out.x is written before p.x is read again. With slope 1 and
// intercept 0, the point (2, 0) lands on (1, 1).
bool Line2::projectPoint(const Point2& p, Point2& out) const {
    switch (kind) {
        case LINE_SLOPED: {
            float a = slope;
            float b = intercept;
            float den = a * a + 1.0f;
            out.x = (a * p.z + p.x - a * b) / den;
            out.z = (a * (a * p.z + p.x) + b) / den;
            return true;
        }
        case LINE_VERTICAL:
            out.set(xConst, p.z);
            return true;
        case LINE_HORIZONTAL:
            out.set(p.x, intercept);
            return true;
        default:
            return false;
    }
}

void Line2::readRecord(const uint8_t* r) {
    using namespace RecordBytes;
    bounds.set(f32(r, 0), f32(r, 4), f32(r, 8), f32(r, 12));
    p0.set(f32(r, 16), f32(r, 20));
    p1.set(f32(r, 24), f32(r, 28));
    slope = f32(r, 32);
    xConst = f32(r, 36);
    intercept = f32(r, 40);
    // Taken unchecked; projectPoint answers false for an unknown kind.
    kind = u32(r, 44);
}

void Line2::writeRecord(uint8_t* r) const {
    using namespace RecordBytes;
    putF32(r, 0, bounds.minX);
    putF32(r, 4, bounds.minZ);
    putF32(r, 8, bounds.maxX);
    putF32(r, 12, bounds.maxZ);
    putF32(r, 16, p0.x);
    putF32(r, 20, p0.z);
    putF32(r, 24, p1.x);
    putF32(r, 28, p1.z);
    putF32(r, 32, slope);
    putF32(r, 36, xConst);
    putF32(r, 40, intercept);
    putU32(r, 44, kind);
}
