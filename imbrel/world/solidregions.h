#pragma once
// One block's SOLID blocking regions: the file's regions in a quadtree over the block's rectangle.
//
// SOLID file, little-endian: uint32 N; N records of 108 bytes (bytes 0-15 the region's bounds as
// float32 minX, minZ, maxX, maxZ, the rest unused); then per region uint32 E and E 48-byte Line2
// edge records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/world/regiontree.h"

class SolidRegionSet {
public:
    static constexpr size_t REGION_RECORD_SIZE = 108;

    SolidRegionSet() = default;
    ~SolidRegionSet() { clear(); }
    SolidRegionSet(const SolidRegionSet&) = delete;
    SolidRegionSet& operator=(const SolidRegionSet&) = delete;

    // Replaces the contents with the file's regions. Counts are checked against the bytes left before
    // anything is allocated; a file shorter than its counts is refused (false, `error` says why,
    // nothing loaded).
    bool load(const uint8_t* data, size_t size, const Rect2& blockRect, std::string* error = nullptr);
    bool isInside(const Point2& p);
    // The stopping point of a movement into a region; the region that was hit is not reported.
    bool clip(const Point2& from, const Point2& to, Point2& out);
    void clear();

    bool isLoaded() const { return loaded_; }
    size_t regionCount() const { return regions_.size(); }
    RegionQuadTree& tree() { return tree_; }

private:
    RegionQuadTree tree_;
    std::vector<RegionPolygon> regions_;
    bool loaded_ = false;
};
