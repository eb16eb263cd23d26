// The check after rounding: pairs of written triangles near rounded corners that meet other
// than along their shared corners and sides. The triangles near a rounded corner are taken as
// one operand of their own through the triangle search of the conform stage (pairs apart by
// box, pieces of one input triangle that still tile it, flat fans), and the pairs around each
// shared vertex are tested one by one. Exact predicates on the written doubles.
#include <CGAL/Box_intersection_d/Box_with_handle_d.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "epick.h"
#include "stages.h"
#include "triangle_search.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

// Around a vertex with at least this many written triangles, the check after rounding sorts them
// by the axis plane they lie in before pairing them.
const int kWalkSorted = 16;

// A written triangle's box, with the triangle as handle.
typedef CGAL::Box_intersection_d::Box_with_handle_d<double, 3, const std::array<int, 3>*> FaceBox;

// The boxes of the written triangles that have area (all), and of those among them with a
// rounded corner (near).
void face_boxes(const std::vector<D3>& rows, const std::vector<std::array<int, 3>>& faces,
                const std::vector<char>& moved, std::vector<FaceBox>& near, std::vector<FaceBox>& all) {
    auto p = [&rows](int i) { return epick_point(rows[static_cast<size_t>(i)]); };
    all.reserve(faces.size());
    near.reserve(faces.size());
    for (size_t h = 0; h < faces.size(); ++h) {
        const std::array<int, 3>& f = faces[h];
        if (CGAL::collinear(p(f[0]), p(f[1]), p(f[2]))) continue;
        const CGAL::Bbox_3 b = p(f[0]).bbox() + p(f[1]).bbox() + p(f[2]).bbox();
        all.emplace_back(b, &f);
        if (moved[static_cast<size_t>(f[0])] || moved[static_cast<size_t>(f[1])] || moved[static_cast<size_t>(f[2])]) {
            near.emplace_back(b, &f);
        }
    }
}

// A coarse grid over the boxes of the triangles with rounded corners, with the cells those
// boxes touch marked. The cells a box touches make a block: sums over blocks, from running sums
// over the grid, mark the cells of the boxes and tell whether a box touches a marked cell, each
// in a few steps however many cells the box spans.
class NearCells {
public:
    // cells: per side of the grid.
    NearCells(const std::vector<FaceBox>& near, int cells) : cells_(cells), n_(cells + 1), span_(near.front().bbox()) {
        for (const FaceBox& b : near) span_ += b.bbox();
        for (int k = 0; k < 3; ++k) {
            lo_[k] = span_.min(k);
            const double extent = span_.max(k) - span_.min(k);
            scale_[k] = extent > 0 ? cells_ / extent : 0;
        }
        // Each near block adds one to its cells: differences at its corners, then running sums.
        used_.assign(static_cast<size_t>(n_) * n_ * n_, 0);
        for (const FaceBox& b : near) {
            int c0[3], c1[3];
            block(b, c0, c1);
            for (int corner = 0; corner < 8; ++corner) {
                int q[3], sign = 1;
                for (int k = 0; k < 3; ++k) {
                    const bool high = (corner >> k) & 1;
                    q[k] = high ? c1[k] + 1 : c0[k];
                    if (high) sign = -sign;
                }
                used_[at(q[0], q[1], q[2])] += sign;
            }
        }
        running_sums();
        // Marked cells counted over all cells before each corner (one cell along on every axis):
        // in place, from the last cell back, each cover count read before its slot is written.
        for (int x = cells_ - 1; x >= 0; --x)
            for (int y = cells_ - 1; y >= 0; --y)
                for (int z = cells_ - 1; z >= 0; --z) used_[at(x + 1, y + 1, z + 1)] = used_[at(x, y, z)] > 0;
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j) used_[at(0, i, j)] = used_[at(i, 0, j)] = used_[at(i, j, 0)] = 0;
        running_sums();
    }

    // Cells per side for a check of this many triangles: the grid costs about as much as a
    // few steps per triangle, up to 64 cells a side.
    static int cells_for(size_t triangles) {
        int c = 8;
        while (c < 64 && static_cast<double>(c + 9) * (c + 9) * (c + 9) <= 16.0 * static_cast<double>(triangles)) c += 8;
        return c;
    }

    // Whether box b touches a marked cell.
    bool touched(const FaceBox& b) const {
        bool apart = false;
        for (int k = 0; k < 3 && !apart; ++k) apart = b.max_coord(k) < span_.min(k) || b.min_coord(k) > span_.max(k);
        if (apart) return false;
        int c0[3], c1[3];
        block(b, c0, c1);
        const int x0 = c0[0], y0 = c0[1], z0 = c0[2], x1 = c1[0] + 1, y1 = c1[1] + 1, z1 = c1[2] + 1;
        const int marked = used_[at(x1, y1, z1)] - used_[at(x0, y1, z1)] - used_[at(x1, y0, z1)] - used_[at(x1, y1, z0)] +
                           used_[at(x0, y0, z1)] + used_[at(x0, y1, z0)] + used_[at(x1, y0, z0)] - used_[at(x0, y0, z0)];
        return marked > 0;
    }

private:
    size_t at(int x, int y, int z) const {
        return (static_cast<size_t>(x) * static_cast<size_t>(n_) + static_cast<size_t>(y)) * static_cast<size_t>(n_) +
               static_cast<size_t>(z);
    }
    int cell(int k, double x) const {
        const double c = std::floor((x - lo_[k]) * scale_[k]);
        return c < 0 ? 0 : (c >= cells_ ? cells_ - 1 : static_cast<int>(c));
    }
    void block(const FaceBox& b, int* c0, int* c1) const {
        for (int k = 0; k < 3; ++k) {
            c0[k] = cell(k, b.min_coord(k));
            c1[k] = cell(k, b.max_coord(k));
        }
    }
    void running_sums() {
        std::vector<int>& t = used_;
        for (int x = 0; x < n_; ++x)
            for (int y = 0; y < n_; ++y)
                for (int z = 1; z < n_; ++z) t[at(x, y, z)] += t[at(x, y, z - 1)];
        for (int x = 0; x < n_; ++x)
            for (int y = 1; y < n_; ++y)
                for (int z = 0; z < n_; ++z) t[at(x, y, z)] += t[at(x, y - 1, z)];
        for (int x = 1; x < n_; ++x)
            for (int y = 0; y < n_; ++y)
                for (int z = 0; z < n_; ++z) t[at(x, y, z)] += t[at(x - 1, y, z)];
    }

    int cells_;  // per side
    int n_;      // sums have one more row on every axis
    CGAL::Bbox_3 span_;
    double lo_[3], scale_[3];
    std::vector<int> used_;
};

// Only triangles near those with rounded corners can meet them: the boxes of all that touch
// the cells of the near ones are kept.
void keep_near(const std::vector<FaceBox>& near, std::vector<FaceBox>& all) {
    const NearCells cells(near, NearCells::cells_for(all.size()));
    std::vector<FaceBox> kept;
    kept.reserve(all.size());
    for (const FaceBox& b : all)
        if (cells.touched(b)) kept.push_back(b);
    all.swap(kept);
}

// Rows r1 and r2, of one operand and sharing the side with key edge, make a convex
// quadrilateral in one plane.
bool convex_quadrilateral(const Prepared& in, std::uint64_t edge, int r1, int r2) {
    const InputTriangle& t1 = in.tris[static_cast<size_t>(r1)];
    const InputTriangle& t2 = in.tris[static_cast<size_t>(r2)];
    if (t1.op != t2.op) return false;
    const int a = static_cast<int>(edge >> 32), b = static_cast<int>(edge & 0xffffffffu);
    int c1 = -1, c2 = -1;
    for (int c = 0; c < 3; ++c) {
        if (t1.v[c] != a && t1.v[c] != b) c1 = t1.v[c];
        if (t2.v[c] != a && t2.v[c] != b) c2 = t2.v[c];
    }
    if (c1 < 0 || c2 < 0 || c1 == c2) return false;
    auto pt = [&in](int id) { return epick_point(in.store.coords(id)); };
    if (CGAL::orientation(pt(a), pt(b), pt(c1), pt(c2)) != CGAL::COPLANAR) return false;
    return CGAL::coplanar_orientation(pt(a), pt(b), pt(c1), pt(c2)) == CGAL::NEGATIVE &&
           CGAL::coplanar_orientation(pt(c1), pt(c2), pt(a), pt(b)) == CGAL::NEGATIVE;
}

// Pieces of one input triangle that all kept their turn when rounded still tile it, without
// overlapping: pairs of them are not looked at. The same holds for two input triangles of one
// operand that make a convex quadrilateral in one plane (the halves of a box's side), each the
// other's only such neighbour. For each birth row in present (ascending): its group, or -1 for
// the births in unsure (ascending), whose pieces are all looked at.
std::vector<int> tiling_groups(const Prepared& in, const std::vector<int>& present, const std::vector<int>& unsure) {
    std::vector<std::pair<std::uint64_t, int>> edges;
    for (int t : present) {
        const InputTriangle& tri = in.tris[static_cast<size_t>(t)];
        for (int c = 0; c < 3; ++c) edges.emplace_back(edge_key(tri.v[c], tri.v[(c + 1) % 3]), t);
    }
    std::sort(edges.begin(), edges.end());
    std::vector<int> partner(present.size(), -1), partners(present.size(), 0);
    auto slot = [&present](int t) {
        return static_cast<size_t>(std::lower_bound(present.begin(), present.end(), t) - present.begin());
    };
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        if (edges[i].first != edges[i + 1].first || (i + 2 < edges.size() && edges[i + 2].first == edges[i].first) ||
            (i > 0 && edges[i - 1].first == edges[i].first))
            continue;
        if (!convex_quadrilateral(in, edges[i].first, edges[i].second, edges[i + 1].second)) continue;
        const size_t s1 = slot(edges[i].second), s2 = slot(edges[i + 1].second);
        ++partners[s1];
        ++partners[s2];
        partner[s1] = edges[i + 1].second;
        partner[s2] = edges[i].second;
    }
    std::vector<int> group_of(present.size());
    for (size_t i = 0; i < present.size(); ++i) {
        const int t = present[i];
        if (std::binary_search(unsure.begin(), unsure.end(), t)) {
            group_of[i] = -1;
            continue;
        }
        group_of[i] = t;
        const int u = partner[i];
        if (partners[i] == 1 && partners[slot(u)] == 1 && !std::binary_search(unsure.begin(), unsure.end(), u))
            group_of[i] = std::min(t, u);
    }
    return group_of;
}

// The written triangles kept, as one operand of their own, so that they go through the
// searches of the conform stage: pairs apart by box or around flat fans are never looked at
// one by one.
struct WrittenOperand {
    Prepared mesh;
    std::vector<int> group;          // per triangle: pairs in one group (>= 0) are not looked at
    std::vector<signed char> level;  // per triangle: the axis k of its plane x[k] = constant, or -1

    const std::vector<D3>& coords() const { return mesh.store.all_coords(); }
};

// Triangles lying in a plane across an axis (the sides of a box, cut up by what passed
// through them) are told apart from others by comparing one coordinate.
std::vector<signed char> axis_levels(const Prepared& mesh) {
    const std::vector<D3>& coords = mesh.store.all_coords();
    std::vector<signed char> level(mesh.tris.size(), -1);
    for (size_t r = 0; r < mesh.tris.size(); ++r) {
        const InputTriangle& t = mesh.tris[r];
        for (int k = 0; k < 3 && level[r] < 0; ++k) {
            const double x = coords[static_cast<size_t>(t.v[0])][static_cast<size_t>(k)];
            if (coords[static_cast<size_t>(t.v[1])][static_cast<size_t>(k)] == x &&
                coords[static_cast<size_t>(t.v[2])][static_cast<size_t>(k)] == x)
                level[r] = static_cast<signed char>(k);
        }
    }
    return level;
}

void make_written_operand(const Prepared& in, const std::vector<D3>& rows,
                          const std::vector<std::array<int, 3>>& faces, const std::vector<int>& births,
                          const std::vector<int>& unsure, const std::vector<FaceBox>& all, WrittenOperand& w) {
    Prepared& out = w.mesh;
    out.operands = 1;
    out.op_empty.assign(1, false);
    std::vector<int> local(rows.size(), -1);
    std::vector<D3> pts;
    for (const FaceBox& b : all)
        for (int c = 0; c < 3; ++c) {
            int& slot = local[static_cast<size_t>((*b.handle())[c])];
            if (slot >= 0) continue;
            slot = static_cast<int>(pts.size());
            pts.push_back(rows[static_cast<size_t>((*b.handle())[c])]);
        }
    const std::vector<int> ids = out.store.set_inputs(std::move(pts));
    out.op_box.assign(1, {HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL});
    std::vector<int> present;  // the births here
    for (const FaceBox& b : all) present.push_back(births[static_cast<size_t>(b.handle() - faces.data())]);
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    const std::vector<int> group_of = tiling_groups(in, present, unsure);
    for (const FaceBox& b : all) {
        const int birth = births[static_cast<size_t>(b.handle() - faces.data())];
        w.group.push_back(group_of[static_cast<size_t>(std::lower_bound(present.begin(), present.end(), birth) - present.begin())]);
        InputTriangle t;
        t.op = 0;
        t.active = true;
        for (int c = 0; c < 3; ++c) {
            t.v[c] = ids[static_cast<size_t>(local[static_cast<size_t>((*b.handle())[c])])];
            const D3& q = out.store.coords(t.v[c]);
            for (int k = 0; k < 3; ++k) {
                out.op_box[0][static_cast<size_t>(k)] = std::min(out.op_box[0][static_cast<size_t>(k)], q[static_cast<size_t>(k)]);
                out.op_box[0][static_cast<size_t>(k + 3)] = std::max(out.op_box[0][static_cast<size_t>(k + 3)], q[static_cast<size_t>(k)]);
            }
        }
        out.tris.push_back(t);
    }
    w.level = axis_levels(out);
}

// The pairs of written triangles around each vertex that the check tests one by one, each
// looked at from the smallest vertex the two share: not pairs of one group, nor pairs apart by
// an axis plane, nor pairs in a flat fan.
class NeighbourPairs {
public:
    explicit NeighbourPairs(const WrittenOperand& w) : w_(w), coords_(w.coords()) {}

    std::vector<std::pair<int, int>> find() {
        const Prepared& out = w_.mesh;
        const VertexFans fans = vertex_fans(out, coords_.size());  // all of the written triangles take part
        for (size_t v = 0; v + 1 < fans.start.size(); ++v) {
            const int* f = fans.fan.data() + fans.start[v];
            const int m = fans.size(v);
            if (fan_is_flat(out, coords_, static_cast<int>(v), f, m)) continue;  // they meet in v and their shared sides alone
            if (m < kWalkSorted) {
                for (int i = 0; i < m; ++i)
                    for (int j = i + 1; j < m; ++j) consider(static_cast<int>(v), f[i], f[j]);
                continue;
            }
            around_busy_vertex(static_cast<int>(v), f, m);
        }
        return std::move(pairs_);
    }

private:
    // Two triangles with one corner or one side in common meet nowhere else when one lies in
    // such a plane and the other's remaining corners lie strictly on one side of it.
    bool off_level(const InputTriangle& a, int ra, const InputTriangle& b) const {
        const int k = w_.level[static_cast<size_t>(ra)];
        if (k < 0) return false;
        const double c = coords_[static_cast<size_t>(a.v[0])][static_cast<size_t>(k)];
        int below = 0, above = 0;
        for (int i = 0; i < 3; ++i) {
            if (b.v[i] == a.v[0] || b.v[i] == a.v[1] || b.v[i] == a.v[2]) continue;
            const double x = coords_[static_cast<size_t>(b.v[i])][static_cast<size_t>(k)];
            if (x < c)
                ++below;
            else if (x > c)
                ++above;
            else
                return false;
        }
        return (below == 0) != (above == 0);
    }

    // Triangles fi and fj around vertex v.
    void consider(int v, int fi, int fj) {
        const int gi = w_.group[static_cast<size_t>(fi)];
        if (gi >= 0 && gi == w_.group[static_cast<size_t>(fj)]) return;
        const InputTriangle& ta = w_.mesh.tris[static_cast<size_t>(fi)];
        const InputTriangle& tb = w_.mesh.tris[static_cast<size_t>(fj)];
        for (int c = 0; c < 3; ++c) {
            const int u = ta.v[c];
            if (u < v && (tb.v[0] == u || tb.v[1] == u || tb.v[2] == u)) return;
        }
        if (off_level(ta, fi, tb) || off_level(tb, fj, ta)) return;
        pairs_.emplace_back(fi, fj);
    }

    void all_pairs(int v, const std::vector<int>& a) {
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t j = i + 1; j < a.size(); ++j) consider(v, a[i], a[j]);
    }

    // Many triangles around v (the corner of a box cut into slivers): those in one axis plane
    // through v, when their wedges do not overlap, meet beyond v only where one follows
    // another; those in two such planes, only where neither has its far corners strictly on
    // one side of the other's plane; the rest are paired as they come.
    void around_busy_vertex(int v, const int* f, int m) {
        for (std::vector<int>& b : sorts_) b.clear();
        for (int i = 0; i < m; ++i) sorts_[w_.level[static_cast<size_t>(f[i])] < 0 ? 3 : w_.level[static_cast<size_t>(f[i])]].push_back(f[i]);
        for (int k = 0; k < 3; ++k) pairs_in_level(v, k);
        all_pairs(v, sorts_[3]);
        for (int k = 0; k < 3; ++k) {
            if (sorts_[k].empty()) continue;
            for (int l = k + 1; l < 4; ++l) {
                if (sorts_[l].empty()) continue;
                near_plane(v, sorts_[l], k, close_[0]);
                if (l < 3)
                    near_plane(v, sorts_[k], l, close_[1]);
                else
                    close_[1] = sorts_[k];
                for (int a : close_[1])
                    for (int b : close_[0]) consider(v, a, b);
            }
        }
    }

    // The triangles around v in axis plane k through v: following wedges, or all pairs when
    // their wedges overlap.
    void pairs_in_level(int v, int k) {
        const std::vector<int>& a = sorts_[k];
        wedge_.clear();
        for (int r : a) {
            const InputTriangle& t = w_.mesh.tris[static_cast<size_t>(r)];
            const int c = t.v[0] == v ? 0 : (t.v[1] == v ? 1 : 2);
            wedge_.push_back({t.v[(c + 1) % 3], t.v[(c + 2) % 3], r});
        }
        bool closed = false;
        if (!order_level_fan(coords_, v, k, wedge_, closed)) {
            all_pairs(v, a);
            return;
        }
        const size_t n = wedge_.size();
        for (size_t i = 0; i + 1 < n; ++i) consider(v, wedge_[i][2], wedge_[i + 1][2]);
        if (closed && n > 2) consider(v, wedge_[n - 1][2], wedge_[0][2]);
    }

    // The triangles of a not strictly apart from axis plane k through v.
    void near_plane(int v, const std::vector<int>& a, int k, std::vector<int>& kept) const {
        kept.clear();
        const double c = coords_[static_cast<size_t>(v)][static_cast<size_t>(k)];
        for (int r : a) {
            const InputTriangle& t = w_.mesh.tris[static_cast<size_t>(r)];
            int below = 0, above = 0;
            for (int i = 0; i < 3; ++i) {
                if (t.v[i] == v) continue;
                const double x = coords_[static_cast<size_t>(t.v[i])][static_cast<size_t>(k)];
                below += x < c;
                above += x > c;
            }
            if (!(below == 2 || above == 2)) kept.push_back(r);
        }
    }

    const WrittenOperand& w_;
    const std::vector<D3>& coords_;
    std::vector<std::pair<int, int>> pairs_;
    std::vector<int> sorts_[4], close_[2];  // by the axis plane each triangle lies in (3: none)
    std::vector<std::array<int, 3>> wedge_;
};

// Whether two written triangles around a shared vertex meet other than in their shared corners
// and side.
bool meet_beyond_shared(const std::vector<D3>& coords, const InputTriangle& a, const InputTriangle& b) {
    auto q = [&coords](int id) { return epick_point(coords[static_cast<size_t>(id)]); };
    int shared = 0, sa[3] = {-1, -1, -1}, sb[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.v[i] == b.v[j]) {
                sa[shared] = i;
                sb[shared] = j;
                ++shared;
            }
    if (shared == 1) {
        // Beyond the shared corner, one triangle's far side meets the other triangle; not
        // when the far side of one lies strictly on one side of the other's plane.
        const int ia = sa[0], ib = sb[0];
        const Ki::Point_3 A[3] = {q(a.v[ia]), q(a.v[(ia + 1) % 3]), q(a.v[(ia + 2) % 3])};
        const Ki::Point_3 B[3] = {q(b.v[ib]), q(b.v[(ib + 1) % 3]), q(b.v[(ib + 2) % 3])};
        auto apart = [](const Ki::Point_3* P, const Ki::Point_3* Q) {
            const CGAL::Orientation o1 = CGAL::orientation(P[0], P[1], P[2], Q[1]);
            return o1 != CGAL::COPLANAR && o1 == CGAL::orientation(P[0], P[1], P[2], Q[2]);
        };
        return !apart(A, B) && !apart(B, A) &&
               (CGAL::do_intersect(Ki::Segment_3(A[1], A[2]), Ki::Triangle_3(B[0], B[1], B[2])) ||
                CGAL::do_intersect(Ki::Segment_3(B[1], B[2]), Ki::Triangle_3(A[0], A[1], A[2])));
    }
    if (shared == 2) {
        // Folded onto each other across the shared side.
        const int u = a.v[sa[0]], w = a.v[sa[1]];
        const int third_a = a.v[3 - sa[0] - sa[1]], third_b = b.v[3 - sb[0] - sb[1]];
        return CGAL::coplanar(q(u), q(w), q(third_a), q(third_b)) &&
               CGAL::coplanar_orientation(q(u), q(w), q(third_a), q(third_b)) == CGAL::POSITIVE;
    }
    return true;  // the same corners twice
}

}  // namespace

size_t crossings_after_rounding(Context& cx, const Prepared& in, const std::vector<D3>& rows,
                                const std::vector<std::array<int, 3>>& faces, const std::vector<int>& births,
                                const std::vector<char>& moved, const std::vector<int>& unsure) {
    std::vector<FaceBox> near, all;
    face_boxes(rows, faces, moved, near, all);
    if (near.empty()) return 0;
    keep_near(near, all);
    WrittenOperand w;
    make_written_operand(in, rows, faces, births, unsure, all, w);
    // Pairs with no corner in common, by the triangle search; the work counts stay those of the
    // Boolean itself: the search counts into its own.
    Context check(cx.options);
    const size_t apart = TriangleSearch(check, w.mesh, w.coords(), &w.group, &w.level).within().size();
    const std::vector<std::pair<int, int>> neighbours = NeighbourPairs(w).find();
    cx.counters.rounding_neighbour_tests += neighbours.size();
    size_t count = apart;
    for (const std::pair<int, int>& pr : neighbours)
        if (meet_beyond_shared(w.coords(), w.mesh.tris[static_cast<size_t>(pr.first)],
                               w.mesh.tris[static_cast<size_t>(pr.second)]))
            ++count;
    return count;
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
