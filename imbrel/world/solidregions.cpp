/*
 * Parses a block's region image into a vector of polygons and indexes them in a quadtree that is
 * handed pointers into that vector. The inside test and the movement clip are answered by the
 * tree, and both return false until a load has succeeded. A new load drops the old contents first,
 * so a refused file leaves the set empty, not with its previous regions.
 */
#include "imbrel/world/solidregions.h"

#include <cfloat>

#include "imbrel/data/recordbytes.h"

bool SolidRegionSet::load(const uint8_t* data, size_t size, const Rect2& blockRect, std::string* error) {
    clear();
    tree_.build(blockRect, nullptr);
    auto fail = [&](const char* why) {
        if (error) *error = why;
        clear();
        return false;
    };
    size_t at = 0;
    if (size < 4) return fail("region count missing");
    // Widened to 64 bits so the size products below cannot wrap, whatever count the file holds.
    uint64_t count = RecordBytes::u32(data, 0);
    at = 4;
    if (count * REGION_RECORD_SIZE > size - at) return fail("region count beyond the file");
    // Sized once and not grown afterwards, because the tree is given the addresses of these
    // elements.
    regions_.resize(count);
    for (uint64_t k = 0; k < count; ++k) {
        const uint8_t* r = data + at + k * REGION_RECORD_SIZE;
        regions_[k].bounds.set(RecordBytes::f32(r, 0), RecordBytes::f32(r, 4), RecordBytes::f32(r, 8),
                               RecordBytes::f32(r, 12));
    }
    at += count * REGION_RECORD_SIZE;
    for (RegionPolygon& region : regions_) {
        if (size - at < 4) return fail("edge count missing");
        uint64_t edges = RecordBytes::u32(data, at);
        at += 4;
        if (edges * Line2::RECORD_SIZE > size - at) return fail("edge count beyond the file");
        region.setEdgeCount(edges);
        for (uint64_t i = 0; i < edges; ++i) region.edges[i].readRecord(data + at + i * Line2::RECORD_SIZE);
        at += edges * Line2::RECORD_SIZE;
    }
    // Inserted only once every region is read: a refused file leaves no half-built tree.
    for (RegionPolygon& region : regions_) tree_.insert(&region);
    loaded_ = true;
    return true;
}

bool SolidRegionSet::isInside(const Point2& p) {
    if (!loaded_) return false;
    return tree_.containsPoint(p);
}

bool SolidRegionSet::clip(const Point2& from, const Point2& to, Point2& out) {
    if (!loaded_) return false;
    float best = FLT_MAX;
    RegionPolygon* hit = nullptr;
    return tree_.clipSegment(from, to, out, best, hit, 0);
}

void SolidRegionSet::clear() {
    // The tree goes first, since it was given pointers to the regions freed next.
    tree_.release();
    regions_.clear();
    loaded_ = false;
}
