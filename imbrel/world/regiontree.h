#pragma once
// Blocking regions on the ground plane and the quadtree that spreads them over a block.
//
// A RegionPolygon is convex with its edges running clockwise (x right, z up): inside is strictly to
// the right of every edge. The tree's leaves hold up to 16 regions (a region may sit in several
// leaves); a grid of 16 x 16 cells over the root's rectangle points each cell at the deepest node at
// least a cell wide that covers it, so point and segment queries start near their leaves.
//
// Segment queries stamp every node and region they visit with a fresh value of `regionQueryStamp`, so
// a region reached through several cells is tested once per query. Five channels keep independent
// stamps, so queries on different channels could interleave.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/world/geometry2d.h"

struct RegionPolygon {
    Rect2 bounds;
    std::vector<Line2> edges;
    uint32_t visitStamps[6] = {};

    void setEdgeCount(size_t count) { edges.assign(count, Line2{}); }
    void releaseEdges() { edges.clear(); }
    // Strictly inside every edge; a region without edges is its whole bounds.
    bool containsPoint(const Point2& p) const;
    // The same question answered by quadrant winding (nothing in the game asks it this way).
    bool containsPointWinding(const Point2& p) const;
    // Edge i against the query line: their crossing point when it lies within both bounds.
    bool hitsEdge(size_t i, const Line2& s, Point2& q) const;
    static bool lineIntersection(const Line2& e, const Line2& s, Point2& q);
};

extern uint32_t regionQueryStamp;

class RegionQuadTree;

struct RegionQuadGrid {
    RegionQuadTree* root = nullptr;
    std::string name;
    int nodeCount = 0;
    RegionQuadTree* cells[16][16] = {};
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    float invCellWidth = 0.0f;
    float invCellHeight = 0.0f;
};

class RegionQuadTree {
public:
    static constexpr int LEAF_CAPACITY = 16;
    // More than LEAF_CAPACITY regions sharing one point would split without end; below this depth a
    // full leaf keeps growing its list instead.
    static constexpr int MAX_SPLIT_DEPTH = 8;

    RegionQuadTree() = default;
    ~RegionQuadTree();
    RegionQuadTree(const RegionQuadTree&) = delete;
    RegionQuadTree& operator=(const RegionQuadTree&) = delete;

    // Makes this node the root of an empty tree over `bounds`; always true.
    bool build(const Rect2& bounds, const char* name);
    void insert(RegionPolygon* item);
    RegionQuadTree* locate(const Point2& p);
    bool containsPoint(const Point2& p);
    // Nearest crossing of the segment p0 -> p1 with a region edge that is closer (squared) than
    // `best`, stepped back 0.01 towards p0 along the dominant axis. False (out and best untouched)
    // when nothing nearer was crossed.
    bool clipSegment(const Point2& p0, const Point2& p1, Point2& out, float& best, RegionPolygon*& hit,
                     int channel);
    // The same over the leaves of p0 and p1 only, stepping back 0.1.
    bool clipSegmentEnds(const Point2& p0, const Point2& p1, Point2& out, float& best, RegionPolygon*& hit,
                         int channel);
    // Deletes every node below the root; the root becomes an empty leaf and keeps its grid.
    void release();

    bool isLeaf() const { return leaf_; }
    int depth() const { return depth_; }
    const Rect2& bounds() const { return bounds_; }
    RegionQuadTree* child(int i) const { return children_[i].get(); }
    const std::vector<RegionPolygon*>& items() const { return items_; }
    const RegionQuadGrid* grid() const { return grid_.get(); }

private:
    void makeChild(int quadrant);
    void descend(RegionQuadTree* node, const Line2& s, uint32_t stamp, int channel, const Point2& p0,
                 Point2& out, float& best, RegionPolygon*& hit);
    static void scanLeaf(RegionQuadTree* leaf, const Line2& s, uint32_t stamp, int channel, const Point2& p0,
                         Point2& out, float& best, RegionPolygon*& hit);
    static void stepBack(const Point2& p0, const Point2& p1, const Line2& s, float step, Point2& out);

    RegionQuadTree* root_ = this;
    std::unique_ptr<RegionQuadTree> children_[4];
    bool leaf_ = true;
    int depth_ = 0;
    Rect2 bounds_;
    Point2 centre_;
    RegionQuadTree* parent_ = nullptr;
    std::vector<RegionPolygon*> items_;
    std::unique_ptr<RegionQuadGrid> grid_;
    uint32_t visitStamps_[5] = {};
};
