#pragma once
// The search for pairs of triangles that may cut each other (private to this folder): one box
// search over all operands (triangle_search.cpp), with the many triangles around a vertex taken
// as one hub (hubs.cpp), and a walk around each vertex for neighbours of one operand that fold
// over each other (fans.cpp). The conform stage runs it on the input, the check after rounding
// on the written triangles.
#include <CGAL/Box_intersection_d/Box_with_handle_d.h>

#include <array>
#include <utility>
#include <vector>

#include "core.h"
#include "epick.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// A vertex with many triangles of one operand around it (the apex of a cone, the centre of a
// disc). The boxes of those triangles all contain the vertex, so a box search would pair
// each of them with all the others and with everything near the vertex: the fan takes part
// in the search as one box instead, and what meets that box looks up the few fan triangles
// in its own angle around the vertex. Only fans that are flat seen along one axis (each
// triangle a wedge, the wedges going once around the vertex) are taken.
struct Hub {
    int v = -1;
    int op = -1;
    int k1 = 0, k2 = 1;         // the view: the plane of these two axes
    std::vector<int> tri;       // the fan's triangles by angle, counterclockwise in the view
    std::vector<int> spoke;     // the vertex where each one's wedge starts
    std::array<float, 6> box{};
    int axis = -1;              // for a fan in a plane across an axis (see find_level_hubs)
    bool closed = true;         // the wedges go once around the vertex
    std::vector<std::array<float, 6>> tri_box;  // the box of each of tri (made by the search)
    int group = -1;             // the group all of tri are in (see TriangleSearch), or -1
};

constexpr int kHubTriangles = 24;

// The active triangles around each vertex: fan[start[v] .. start[v + 1]) are the rows of the
// triangles around vertex v, ascending (so the triangles of each operand are together).
struct VertexFans {
    std::vector<int> start, fan;
    int size(size_t v) const { return start[v + 1] - start[v]; }
};

// The active triangles around each vertex. When hubs_only and no vertex has kHubTriangles of
// them, nothing (there are no hubs to find).
VertexFans vertex_fans(const Prepared& in, size_t vertices, bool hubs_only = false);

// True when the triangles around vertex v (all of one operand) certainly meet each other only
// in v and their shared edges: seen along the axis where their summed normal is largest, they
// all turn the same way and their angles at v close up exactly once around v, so that the view
// is one to one. Exact predicates on the input doubles; false when unsure. When true and axis is
// given, *axis is that axis.
bool fan_is_flat(const Prepared& in, const std::vector<D3>& coords, int v, const int* fan, int m,
                 int* axis = nullptr);

// The flat fans of every operand, and for each triangle the hub it belongs to (-1: none; a
// triangle around two hubs belongs to the one with more triangles). hub_of is left empty when
// there are no hubs.
void find_hubs(const Prepared& in, const std::vector<D3>& coords, const VertexFans& fans,
               std::vector<Hub>& hubs, std::vector<int>& hub_of);

// Directions from o in a view, ordered by their angle counterclockwise from direction r.
struct AngleOrder {
    Ki::Point_2 o, r;
    int half(const Ki::Point_2& p) const {  // 0: [0, 180), 1: [180, 360)
        const CGAL::Orientation s = CGAL::orientation(o, r, p);
        if (s == CGAL::LEFT_TURN) return 0;
        if (s == CGAL::RIGHT_TURN) return 1;
        return CGAL::angle(r, o, p) == CGAL::ACUTE ? 0 : 1;
    }
    bool before(const Ki::Point_2& p, const Ki::Point_2& q) const {
        const int hp = half(p), hq = half(q);
        if (hp != hq) return hp < hq;
        return CGAL::orientation(o, p, q) == CGAL::LEFT_TURN;
    }
};

// The wedges (from, to, row) of triangles around v lying in the plane x[k] = v[k], seen along
// axis k: each turned counterclockwise, then ordered counterclockwise around v starting after a
// gap between two, if there is one (closed: none, the wedges go once round v). False when two
// of them overlap. Exact predicates on the doubles.
bool order_level_fan(const std::vector<D3>& coords, int v, int k, std::vector<std::array<int, 3>>& wedge,
                     bool& closed);

// Fans of triangles lying in one plane across an axis (level: per row, that axis or -1), around
// a vertex with many of them: the corner of a box whose sides were cut up into slivers by what
// passed through them. Such a fan need not go round its vertex, but its wedges must follow
// each other without overlapping. Added to hubs and hub_of as find_hubs does.
void find_level_hubs(const Prepared& in, const std::vector<D3>& coords, const std::vector<signed char>& level,
                     std::vector<Hub>& hubs, std::vector<int>& hub_of);

// Boxes in single precision, rounded outward; the handle points at a code: a triangle row, or
// -1 - h for hub h.
typedef CGAL::Box_intersection_d::Box_with_handle_d<float, 3, const int*> SearchBox;

// Where a search puts the pairs it finds: pairs of triangles of different operands, and pairs
// within one operand (may be one list).
struct PairLists {
    std::vector<std::pair<int, int>>* across;
    std::vector<std::pair<int, int>>* own;
};

class TriangleSearch {
public:
    // group: per row, pairs of rows in one group (>= 0) are not looked at; none when null.
    // level: per row, the axis k of a triangle lying in a plane x[k] = constant, or -1; none
    // when null. fans: the triangles around each vertex, when the caller has them.
    TriangleSearch(Context& cx, const Prepared& in, const std::vector<D3>& coords,
                   const std::vector<int>* group = nullptr, const std::vector<signed char>* level = nullptr,
                   const VertexFans* fans = nullptr);

    // Intersecting pairs of triangles: of different operands (across), and of one operand that
    // share no corner (own: the operand passes through itself), from one search over the boxes
    // of all operands. On large inputs the boxes are cut in two across their longest side and
    // each half is searched on a thread of its own; a pair belongs to the half that holds the
    // lower end of the overlap of its boxes, so that it is found once. Takes the boxes: once
    // only.
    void all_pairs(std::vector<std::pair<int, int>>& across, std::vector<std::pair<int, int>>& own);

    // Intersecting pairs of triangles of one operand that share no corner (the operand passes
    // through itself).
    std::vector<std::pair<int, int>> within() const;

private:
    int hub_of(int r) const { return hub_of_.empty() ? -1 : hub_of_[static_cast<size_t>(r)]; }
    int op_of(int code) const {
        return code >= 0 ? in_.tris[static_cast<size_t>(code)].op : hubs_[static_cast<size_t>(-1 - code)].op;
    }

    // The pairs of one half of a split search (axis < 0: no split).
    struct HalfReporter;
    // Passes on a pair of boxes as the pairs of the triangles they stand for (see find_twins).
    struct TwinReporter;

    static void search(std::vector<SearchBox>& b, const HalfReporter& report);
    static void search(std::vector<SearchBox>& b, const TwinReporter& report);

    // Triangles with the corners of an earlier one (an operand on its own copy) have its box:
    // the search takes one box for all of them (made for the lowest row alone, so found before
    // the boxes are made). twin_of_[r]: the lowest row with the corners of
    // r; next_twin_[r]: the next row after r with them, or -1. Both empty when there are none.
    void find_twins(const VertexFans& fans);
    // Rows ra and rb (the first of their twins), whose boxes meet, with every twin of each:
    // all those pairs have the same corners, so whether they meet is settled once; recorded as
    // test records them (no groups, no levels).
    void test_twin_rows(int ra, int rb, const PairLists& lists) const;
    // The pairs among the triangles of each twin box are tested (the box itself is the first
    // row's: the later twins got none).
    void test_twins(const PairLists& lists) const;

    static SearchBox make_box(const std::array<float, 6>& b, const int* code) {
        float lo[3] = {b[0], b[1], b[2]}, hi[3] = {b[3], b[4], b[5]};
        return SearchBox(lo, hi, code);
    }

    // The box of a triangle in single precision, rounded outward.
    std::array<float, 6> box_of(const InputTriangle& t) const;

    Ki::Point_3 point(int id) const { return epick_point(coords_[static_cast<size_t>(id)]); }
    Ki::Triangle_3 triangle(const InputTriangle& t) const {
        return Ki::Triangle_3(point(t.v[0]), point(t.v[1]), point(t.v[2]));
    }

    // Rows ra and rb, whose boxes meet: recorded when the triangles meet. Neighbours in one
    // operand are found by walking the triangles around each vertex (neighbour_pairs) rather
    // than here; triangles of two operands with a corner in common meet there, and what else
    // they have in common is settled by the intersection itself.
    void test(int ra, int rb, const PairLists& lists) const;

    // True when row s lies in a plane x[k] = c and row r (no corner in common) certainly
    // misses it. Where r meets the plane lies within the view of some of r's corners along
    // axis k: those in the plane when the others lie on one side of it, else all three; a side
    // of s with that view wholly and strictly beyond it (or the line through two corners in
    // the plane with s beyond it) keeps them apart. Exact: comparisons of the doubles and
    // predicates on them within the plane.
    bool off_level(int s, int r) const;

    // Row r against the triangles of hub h in its angle around the hub's vertex.
    void test_hub(int h, int r, const PairLists& lists) const;

    // The wedges of hub that the view of the points ids[0, count) (the corners of a triangle, a
    // side or a point) can reach, from first to last going counterclockwise (with one more
    // wedge before, for directions on a side). False when that view covers the hub's vertex
    // other than at a corner, or (a fan that does not go round) the angle before its first
    // wedge: then every wedge may be reached.
    bool angle_range(const Hub& hub, const int* ids, int count, int& first, int& last) const;

    // The wedge of hub whose first side is the last one at or before direction d (from o),
    // counting angles counterclockwise from the first spoke.
    int wedge_of(const Hub& hub, const Ki::Point_2& o, const Ki::Point_2& d) const;

    Context& cx_;
    const Prepared& in_;
    const std::vector<D3>& coords_;
    const std::vector<int>* group_;
    const std::vector<signed char>* level_;
    std::vector<Hub> hubs_;
    std::vector<int> hub_of_;  // empty when there are no hubs
    std::vector<int> code_;
    std::vector<int> twin_of_, next_twin_;  // see find_twins
    std::vector<SearchBox> boxes_;  // the triangles not in a hub nor a later twin, in row order, then the hubs
};

// Pairs of triangles of one operand sharing one or two corners that may meet beyond them
// (a fold or a crossing), found by walking the triangles around each vertex: every such pair
// is looked at once, at the smallest vertex the two share.
std::vector<std::pair<int, int>> neighbour_pairs(const Prepared& in, const std::vector<D3>& coords,
                                                 const VertexFans& fans, Counters& counters);

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
