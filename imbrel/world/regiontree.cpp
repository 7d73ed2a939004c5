/*
 * Sorts polygons into a quadtree to tell whether a point lies in one of them and where a segment
 * crosses their edges. The root also keeps a 16 x 16 grid of node pointers, which makeChild fills
 * as leaves split and from which locate and clipSegment start partway down. Segment queries carry
 * one best squared distance through the leaves they scan, and a stamp per query spares a polygon
 * listed in several leaves a second test. build must run before insert, and the polygons, held by
 * plain pointer, must outlive their use here.
 */
#include "imbrel/world/regiontree.h"

#include <algorithm>
#include <cmath>

uint32_t regionQueryStamp = 0;

namespace {

// A grid cell index from a coordinate already scaled to cells, truncated towards zero and kept in
// the grid (a degenerate root rectangle scales by an infinite factor).
int regionGridCell(float scaled) {
    // Written as a negation so that NaN, from zero times an infinite scale, also gives cell 0.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 15.0f) return 15;
    return static_cast<int>(scaled);
}

// Truncation towards zero of a value that may be far out of int range.
int regionTrunc(float v) {
    // Keeps the cast within int range. NaN passes both tests, so the caller must rule it out
    // first.
    if (v > 1.0e6f) return 1000000;
    if (v < -1.0e6f) return -1000000;
    return static_cast<int>(v);
}

// Cross product of the edge's direction with the way to p: 0 on the line, negative on one side.
// For the edge (0,0) to (0,10) and p (5,5) it is 0 x 5 - 10 x 5 = -50.
float edgeSide(const Line2& e, const Point2& p) {
    return (e.p1.x - e.p0.x) * (p.z - e.p0.z) - (e.p1.z - e.p0.z) * (p.x - e.p0.x);
}

int windingQuadrant(const Point2& p, const Point2& v) {
    if (p.x < v.x) return p.z < v.z ? 1 : 4;
    return p.z < v.z ? 2 : 3;
}

}  // namespace

// Suits convex polygons whose edges run so that the inside is negative, such as (0,0), (0,10),
// (10,10), (10,0). The reverse order rejects inner points, and a point on an edge counts as
// outside.
bool RegionPolygon::containsPoint(const Point2& p) const {
    if (!bounds.contains(p)) return false;
    for (const Line2& e : edges) {
        if (!(edgeSide(e, p) < 0.0f)) return false;
    }
    return true;
}

bool RegionPolygon::containsPointWinding(const Point2& p) const {
    if (!bounds.contains(p) || edges.empty()) return false;
    const Point2* prev = &edges.back().p0;
    int prevQuadrant = windingQuadrant(p, *prev);
    int sum = 0;
    for (const Line2& e : edges) {
        int q = windingQuadrant(p, e.p0);
        int o = q - prevQuadrant;
        // Quadrants are numbered in turning order, so 4 and 1 are neighbours and a difference of 3
        // is one step the other way. For (5,5) in the square (0,0), (0,10), (10,10), (10,0) the
        // walk 4, 3, 2, 1, 4 makes four steps of -1, a full turn.
        if (o == 3) {
            o = -1;
        } else if (o == -3) {
            o = 1;
        } else if (o == 2 || o == -2) {
            // Which way the step passed the point: where it crosses the point's z line.
            float dz = e.p0.z - prev->z;
            float crossX = dz != 0.0f ? prev->x + (p.z - prev->z) * (e.p0.x - prev->x) / dz : prev->x;
            o = p.x < crossX ? -2 : 2;
        }
        sum += o;
        prevQuadrant = q;
        prev = &e.p0;
    }
    return sum == 4 || sum == -4;
}

// Treats both as endless lines; hitsEdge limits the result to the segments. Slope 0 stands for
// vertical as well as horizontal lines, so kind must tell them apart.
bool RegionPolygon::lineIntersection(const Line2& e, const Line2& s, Point2& q) {
    if (e.slope != 0.0f && s.slope != 0.0f) {
        if (std::fabs(e.slope - s.slope) < 0.000001f) return false;
        float x = (s.intercept - e.intercept) / (e.slope - s.slope);
        q.set(x, e.slope * x + e.intercept);
        return true;
    }
    if (e.slope == 0.0f && s.slope == 0.0f) {
        if (e.kind == s.kind) return false;
        if (s.kind == LINE_VERTICAL) {
            q.set(s.xConst, e.intercept);
        } else {
            q.set(e.xConst, s.intercept);
        }
        return true;
    }
    if (e.slope == 0.0f && e.kind == LINE_VERTICAL) {
        q.set(e.xConst, s.slope * e.xConst + s.intercept);
        return true;
    }
    if (s.slope == 0.0f && s.kind == LINE_VERTICAL) {
        q.set(s.xConst, e.slope * s.xConst + e.intercept);
        return true;
    }
    // One line is horizontal and the other sloped here, so the divisor is not 0.
    float x = (s.intercept - e.intercept) / (e.slope - s.slope);
    q.set(x, e.slope * x + e.intercept);
    return true;
}

bool RegionPolygon::hitsEdge(size_t i, const Line2& s, Point2& q) const {
    const Line2& e = edges[i];
    if (!e.bounds.overlaps(s.bounds)) return false;
    Point2 at;
    if (!lineIntersection(e, s, at)) return false;
    if (!s.bounds.contains(at) || !e.bounds.contains(at)) return false;
    q = at;
    return true;
}

RegionQuadTree::~RegionQuadTree() = default;

bool RegionQuadTree::build(const Rect2& bounds, const char* name) {
    for (auto& c : children_) c.reset();
    items_.clear();
    leaf_ = true;
    depth_ = 0;
    bounds_ = bounds;
    parent_ = nullptr;
    root_ = this;
    centre_.set((bounds.minX + bounds.maxX) * 0.5f, (bounds.minZ + bounds.maxZ) * 0.5f);
    if (!grid_) grid_ = std::make_unique<RegionQuadGrid>();
    for (auto& column : grid_->cells) {
        for (auto& cell : column) cell = this;
    }
    grid_->cellWidth = (bounds.maxX - bounds.minX) * 0.0625f;
    grid_->cellHeight = (bounds.maxZ - bounds.minZ) * 0.0625f;
    grid_->invCellWidth = 1.0f / grid_->cellWidth;
    grid_->invCellHeight = 1.0f / grid_->cellHeight;
    grid_->nodeCount = 1;
    grid_->root = this;
    if (name) grid_->name = name;
    return true;
}

void RegionQuadTree::makeChild(int quadrant) {
    auto node = std::make_unique<RegionQuadTree>();
    node->depth_ = depth_ + 1;
    node->bounds_ = bounds_;
    // Bit 0 picks the upper x half and bit 1 the upper z half; locate and insert count on this
    // numbering.
    if (quadrant & 1) {
        node->bounds_.minX = centre_.x;
    } else {
        node->bounds_.maxX = centre_.x;
    }
    if (quadrant & 2) {
        node->bounds_.minZ = centre_.z;
    } else {
        node->bounds_.maxZ = centre_.z;
    }
    node->parent_ = this;
    node->root_ = root_;
    node->centre_.set((node->bounds_.minX + node->bounds_.maxX) * 0.5f,
                      (node->bounds_.minZ + node->bounds_.maxZ) * 0.5f);
    RegionQuadGrid* grid = root_->grid_.get();
    if (grid) {
        ++grid->nodeCount;
        const Rect2& b = node->bounds_;
        // Children overwrite their parent's cells, so a cell comes to lead to a deeper node. With
        // a root 1600 wide, cells are 100 wide: nodes of 100 are still entered, those of 50 are
        // not.
        if ((b.maxX - b.minX) + 1.0f > grid->cellWidth) {
            const Rect2& r = root_->bounds_;
            // The inset of 1 keeps a shared border from claiming the neighbour's cells: with that
            // root starting at 0, a child from 800 to 1600 gives 8.01 and 15.99, cells 8 to 15.
            int x0 = regionGridCell((b.minX - r.minX + 1.0f) * grid->invCellWidth);
            int x1 = regionGridCell((b.maxX - r.minX - 1.0f) * grid->invCellWidth);
            int z0 = regionGridCell((b.minZ - r.minZ + 1.0f) * grid->invCellHeight);
            int z1 = regionGridCell((b.maxZ - r.minZ - 1.0f) * grid->invCellHeight);
            for (int x = x0; x <= x1; ++x) {
                for (int z = z0; z <= z1; ++z) grid->cells[x][z] = node.get();
            }
        }
    }
    children_[quadrant] = std::move(node);
}

void RegionQuadTree::insert(RegionPolygon* item) {
    if (leaf_) {
        if (static_cast<int>(items_.size()) < LEAF_CAPACITY || depth_ >= MAX_SPLIT_DEPTH) {
            items_.push_back(item);
            return;
        }
        // Cleared before the inserts below, so that they pass on to the new children instead of
        // filling this node again.
        leaf_ = false;
        for (int q = 0; q < 4; ++q) makeChild(q);
        std::vector<RegionPolygon*> old;
        old.swap(items_);
        insert(item);
        for (RegionPolygon* o : old) insert(o);
        return;
    }
    // The tests are independent: bounds crossing the centre go into each child they reach. With
    // the centre at (800,800), x 700 to 900 and z 100 to 200 go to children 0 and 1.
    const Rect2& r = item->bounds;
    if (r.minX < centre_.x && r.minZ < centre_.z) {
        if (!children_[0]) return;
        children_[0]->insert(item);
    }
    if (r.maxX > centre_.x && r.minZ < centre_.z) {
        if (!children_[1]) return;
        children_[1]->insert(item);
    }
    if (r.minX < centre_.x && r.maxZ > centre_.z) {
        if (!children_[2]) return;
        children_[2]->insert(item);
    }
    if (r.maxX > centre_.x && r.maxZ > centre_.z) {
        if (!children_[3]) return;
        children_[3]->insert(item);
    }
}

// Works from any node: a point outside it restarts at the root, and a point outside the root gets
// the root itself, whose item list is empty once it has split.
RegionQuadTree* RegionQuadTree::locate(const Point2& p) {
    RegionQuadTree* node = this;
    for (;;) {
        if (!node->bounds_.contains(p)) {
            if (node == node->root_) return node;
            node = node->root_;
            continue;
        }
        if (node->leaf_) return node;
        if (node->depth_ > 0) {
            RegionQuadTree* next =
                node->children_[(p.z > node->centre_.z) * 2 + (p.x > node->centre_.x)].get();
            if (!next) return node;
            node = next;
            continue;
        }
        RegionQuadGrid* grid = node->grid_.get();
        if (!grid) return node;
        float gx = (p.x - node->bounds_.minX) / grid->cellWidth;
        float gz = (p.z - node->bounds_.minZ) / grid->cellHeight;
        if (!(gx < 16.0f) || !(gz < 16.0f) || gx < 0.0f || gz < 0.0f) return node;
        RegionQuadTree* next = grid->cells[static_cast<int>(gx)][static_cast<int>(gz)];
        // A grid cell pointing back at the root would loop; the root is then the answer.
        if (!next || next == node) return node;
        node = next;
    }
}

bool RegionQuadTree::containsPoint(const Point2& p) {
    RegionQuadTree* leaf = locate(p);
    for (RegionPolygon* r : leaf->items_) {
        if (r->containsPoint(p)) return true;
    }
    return false;
}

void RegionQuadTree::scanLeaf(RegionQuadTree* leaf, const Line2& s, uint32_t stamp, int channel,
                              const Point2& p0, Point2& out, float& best, RegionPolygon*& hit) {
    int slot = channel < 5 ? channel : 5;
    for (RegionPolygon* r : leaf->items_) {
        if (r->visitStamps[slot] == stamp) continue;
        if (r->bounds.overlaps(s.bounds)) {
            for (size_t i = 0; i < r->edges.size(); ++i) {
                Point2 q;
                if (!r->hitsEdge(i, s, q)) continue;
                float d = (q.x - p0.x) * (q.x - p0.x) + (q.z - p0.z) * (q.z - p0.z);
                // Compares squared distances from p0. The caller's starting value acts as a limit,
                // and on a tie the first crossing found stays.
                if (d < best) {
                    best = d;
                    out = q;
                    hit = r;
                }
            }
        }
        r->visitStamps[slot] = stamp;
    }
}

// Chooses children by the segment's bounding box, so leaves the line itself misses may be scanned.
// The fourth child is followed by the loop instead of a call.
void RegionQuadTree::descend(RegionQuadTree* node, const Line2& s, uint32_t stamp, int channel,
                             const Point2& p0, Point2& out, float& best, RegionPolygon*& hit) {
    while (node && !node->leaf_) {
        const Point2& c = node->centre_;
        if (c.x > s.bounds.minX && c.z > s.bounds.minZ && node->children_[0])
            descend(node->children_[0].get(), s, stamp, channel, p0, out, best, hit);
        if (c.x < s.bounds.maxX && c.z > s.bounds.minZ && node->children_[1])
            descend(node->children_[1].get(), s, stamp, channel, p0, out, best, hit);
        if (c.x > s.bounds.minX && c.z < s.bounds.maxZ && node->children_[2])
            descend(node->children_[2].get(), s, stamp, channel, p0, out, best, hit);
        if (c.x < s.bounds.maxX && c.z < s.bounds.maxZ) {
            node = node->children_[3].get();
        } else {
            return;
        }
    }
    if (node) scanLeaf(node, s, stamp, channel, p0, out, best, hit);
}

// Moves the hit back towards p0 along the longer axis, then takes the other coordinate from the
// line. From (0,0) to (10,5), a hit at (4,2) with step 0.01 becomes (3.99, 1.995).
void RegionQuadTree::stepBack(const Point2& p0, const Point2& p1, const Line2& s, float step, Point2& out) {
    if (std::fabs(p1.x - p0.x) > std::fabs(p1.z - p0.z)) {
        float sign = std::fabs(p0.x - p1.x) < 0.001f ? 0.0f : (p0.x > p1.x ? 1.0f : -1.0f);
        out.x += sign * step;
        if (s.slope != 0.0f && std::fabs(s.slope) < 1000.0f) out.z = s.slope * out.x + s.intercept;
    } else {
        float sign = std::fabs(p0.z - p1.z) < 0.001f ? 0.0f : (p0.z > p1.z ? 1.0f : -1.0f);
        out.z += sign * step;
        if (std::fabs(s.slope) > 0.001f) out.x = (out.z - s.intercept) / s.slope;
    }
}

// Needs the node that build set up, since it holds the grid. best is the squared reach on entry
// and the crossing's squared distance after a hit; out and hit change only then.
bool RegionQuadTree::clipSegment(const Point2& p0, const Point2& p1, Point2& out, float& best,
                                 RegionPolygon*& hit, int channel) {
    if (channel < 0 || channel > 4) channel = 0;
    uint32_t stamp = ++regionQueryStamp;
    Line2 s;
    s.set(p0, p1);
    float incoming = best;
    RegionQuadGrid* grid = grid_.get();
    if (!grid) return false;
    float fx0 = (s.bounds.minX - bounds_.minX) * grid->invCellWidth;
    float fx1 = (s.bounds.maxX - bounds_.minX) * grid->invCellWidth;
    float fz0 = (s.bounds.minZ - bounds_.minZ) * grid->invCellHeight;
    float fz1 = (s.bounds.maxZ - bounds_.minZ) * grid->invCellHeight;
    // Truncation towards zero, then kept in the grid; a segment wholly beyond it visits no cells.
    if (std::isnan(fx0) || std::isnan(fx1) || std::isnan(fz0) || std::isnan(fz1)) return false;
    int x0 = std::max(regionTrunc(fx0), 0), x1 = std::min(regionTrunc(fx1), 15);
    int z0 = std::max(regionTrunc(fz0), 0), z1 = std::min(regionTrunc(fz1), 15);
    for (int x = x0; x <= x1; ++x) {
        for (int z = z0; z <= z1; ++z) {
            RegionQuadTree* node = grid->cells[x][z];
            if (!node || node->visitStamps_[channel] == stamp) continue;
            // Cells are visited in grid order, not by distance, so the search goes on after a hit.
            // A node filling several cells is entered once.
            descend(node, s, stamp, channel, p0, out, best, hit);
            node->visitStamps_[channel] = stamp;
        }
    }
    if (best == incoming) return false;
    stepBack(p0, p1, s, 0.01f, out);
    return true;
}

// Looks only in the leaves found for the two ends, the second only when the first gives nothing,
// so polygons listed in neither are not seen.
bool RegionQuadTree::clipSegmentEnds(const Point2& p0, const Point2& p1, Point2& out, float& best,
                                     RegionPolygon*& hit, int channel) {
    if (channel < 0 || channel > 4) channel = 0;
    uint32_t stamp = ++regionQueryStamp;
    Line2 s;
    s.set(p0, p1);
    float incoming = best;
    RegionQuadTree* first = locate(p0);
    scanLeaf(first, s, stamp, channel, p0, out, best, hit);
    if (best == incoming) {
        RegionQuadTree* second = locate(p1);
        if (second != first) scanLeaf(second, s, stamp, channel, p0, out, best, hit);
    }
    if (best == incoming) return false;
    stepBack(p0, p1, s, 0.1f, out);
    return true;
}

void RegionQuadTree::release() {
    for (auto& c : children_) c.reset();
    items_.clear();
    leaf_ = true;
    if (grid_) {
        // The cells hold plain pointers to the children just freed and must lead back here. Bounds
        // and cell sizes stay, so insert can follow without another build.
        for (auto& column : grid_->cells) {
            for (auto& cell : column) cell = this;
        }
        grid_->nodeCount = 1;
    }
}
