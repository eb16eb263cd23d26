// The exact n-ary mesh Boolean on CGAL's exact kernel. This is the one source file of the
// project that includes CGAL.
//
// Stages, each a function below:
//   prepare   - input vertices are interned by exact identity, triangles get global rows;
//   conform   - every triangle is cut by the triangles of other operands, and by those of its
//               own operand that cross or fold over it (neighbours included), wherever they
//               meet beyond shared corners: one constrained triangulation per
//               cut triangle, in its own plane, with crossing constraints allowed;
//   patches   - conformed faces of one operand joined across edges that lie on no other surface;
//   classify  - one exact winding-number query per group of patches linked across crossings of
//               two operands gives the winding vector in front of and behind the faces of one
//               patch, the others follow by plane tests; the rules decide whether and how each
//               patch is kept;
//   assemble  - kept faces are written with their birth rows; only constructed vertices are
//               rounded, once, to the nearest double, and the triangles next to them are
//               checked for meeting their neighbours after rounding.
#include <CGAL/Constrained_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Interval_nt.h>
#include <CGAL/Triangulation_data_structure_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/box_intersection_d.h>
#include <CGAL/intersections.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <type_traits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core.h"
#include "operand_check.h"
#include "stages.h"
#include "triangle_search.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

namespace {

// ---------------------------------------------------------------------------------------
// Assemble

// Around a vertex with at least this many written triangles, the check after rounding sorts them
// by the axis plane they lie in before pairing them.
const int kWalkSorted = 16;

// Pairs of written triangles that meet other than in their shared corners and sides, among
// pairs with at least one triangle that has a rounded corner (moved[row]): rounding can fold
// or push such triangles through their neighbours. Exact predicates on the written doubles;
// triangles without area are left out (they are counted on their own).
size_t crossings_after_rounding(Context& cx, const Prepared& in, const std::vector<D3>& rows,
                                const std::vector<std::array<int, 3>>& faces,
                                const std::vector<int>& births, const std::vector<char>& moved,
                                const std::vector<int>& unsure) {
    typedef CGAL::Box_intersection_d::Box_with_handle_d<double, 3, const std::array<int, 3>*> FaceBox;
    auto p = [&rows](int i) { return epick_point(rows[static_cast<size_t>(i)]); };
    std::vector<FaceBox> near, all;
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
    if (near.empty()) return 0;
    // Only triangles near those with rounded corners can meet them: a coarse grid of the cells
    // that the latter's boxes touch keeps the box search to them.
    {
        const int g = 64;
        CGAL::Bbox_3 span = near.front().bbox();
        for (const FaceBox& b : near) span += b.bbox();
        double lo[3], scale[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = span.min(k);
            const double extent = span.max(k) - span.min(k);
            scale[k] = extent > 0 ? g / extent : 0;
        }
        auto cell = [&](int k, double x) {
            const double c = std::floor((x - lo[k]) * scale[k]);
            return c < 0 ? 0 : (c >= g ? g - 1 : static_cast<int>(c));
        };
        // The cells a box touches make a block. Sums over blocks, from running sums over the
        // grid, mark the cells of the near boxes and tell whether a box touches a marked cell,
        // each in a few steps however many cells the box spans.
        const int n = g + 1;
        auto at = [n](int x, int y, int z) { return (static_cast<size_t>(x) * n + static_cast<size_t>(y)) * n + static_cast<size_t>(z); };
        auto block = [&](const FaceBox& b, int* c0, int* c1) {
            for (int k = 0; k < 3; ++k) {
                c0[k] = cell(k, b.min_coord(k));
                c1[k] = cell(k, b.max_coord(k));
            }
        };
        auto running_sums = [&](std::vector<int>& t) {
            for (int x = 0; x < n; ++x)
                for (int y = 0; y < n; ++y)
                    for (int z = 1; z < n; ++z) t[at(x, y, z)] += t[at(x, y, z - 1)];
            for (int x = 0; x < n; ++x)
                for (int y = 1; y < n; ++y)
                    for (int z = 0; z < n; ++z) t[at(x, y, z)] += t[at(x, y - 1, z)];
            for (int x = 1; x < n; ++x)
                for (int y = 0; y < n; ++y)
                    for (int z = 0; z < n; ++z) t[at(x, y, z)] += t[at(x - 1, y, z)];
        };
        // Each near block adds one to its cells: differences at its corners, then running sums.
        std::vector<int> cover(static_cast<size_t>(n) * n * n, 0);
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
                cover[at(q[0], q[1], q[2])] += sign;
            }
        }
        running_sums(cover);
        // Marked cells counted over all cells before each corner (one cell along on every axis).
        std::vector<int> used(static_cast<size_t>(n) * n * n, 0);
        for (int x = 0; x < g; ++x)
            for (int y = 0; y < g; ++y)
                for (int z = 0; z < g; ++z) used[at(x + 1, y + 1, z + 1)] = cover[at(x, y, z)] > 0;
        running_sums(used);
        std::vector<FaceBox> kept;
        kept.reserve(all.size());
        for (const FaceBox& b : all) {
            bool apart = false;
            for (int k = 0; k < 3 && !apart; ++k) apart = b.max_coord(k) < span.min(k) || b.min_coord(k) > span.max(k);
            if (apart) continue;
            int c0[3], c1[3];
            block(b, c0, c1);
            const int x0 = c0[0], y0 = c0[1], z0 = c0[2], x1 = c1[0] + 1, y1 = c1[1] + 1, z1 = c1[2] + 1;
            const int marked = used[at(x1, y1, z1)] - used[at(x0, y1, z1)] - used[at(x1, y0, z1)] - used[at(x1, y1, z0)] +
                               used[at(x0, y0, z1)] + used[at(x0, y1, z0)] + used[at(x1, y0, z0)] - used[at(x0, y0, z0)];
            if (marked > 0) kept.push_back(b);
        }
        all.swap(kept);
    }
    // The triangles kept, as one operand of their own, go through the searches of the conform
    // stage: pairs apart by box or around flat fans are never looked at one by one.
    Prepared out;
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
    // Pieces of one input triangle that all kept their turn when rounded still tile it, without
    // overlapping: pairs of them are not looked at. The same holds for two input triangles of
    // one operand that make a convex quadrilateral in one plane (the halves of a box's side),
    // each the other's only such neighbour.
    std::vector<int> present, group_of;  // the births here, and the group of each
    {
        for (const FaceBox& b : all) present.push_back(births[static_cast<size_t>(b.handle() - faces.data())]);
        std::sort(present.begin(), present.end());
        present.erase(std::unique(present.begin(), present.end()), present.end());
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
        auto pt = [&in](int id) { return epick_point(in.store.coords(id)); };
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            if (edges[i].first != edges[i + 1].first || (i + 2 < edges.size() && edges[i + 2].first == edges[i].first) ||
                (i > 0 && edges[i - 1].first == edges[i].first))
                continue;
            const InputTriangle& t1 = in.tris[static_cast<size_t>(edges[i].second)];
            const InputTriangle& t2 = in.tris[static_cast<size_t>(edges[i + 1].second)];
            if (t1.op != t2.op) continue;
            const int a = static_cast<int>(edges[i].first >> 32), b = static_cast<int>(edges[i].first & 0xffffffffu);
            int c1 = -1, c2 = -1;
            for (int c = 0; c < 3; ++c) {
                if (t1.v[c] != a && t1.v[c] != b) c1 = t1.v[c];
                if (t2.v[c] != a && t2.v[c] != b) c2 = t2.v[c];
            }
            if (c1 < 0 || c2 < 0 || c1 == c2) continue;
            if (CGAL::orientation(pt(a), pt(b), pt(c1), pt(c2)) != CGAL::COPLANAR) continue;
            if (CGAL::coplanar_orientation(pt(a), pt(b), pt(c1), pt(c2)) != CGAL::NEGATIVE ||
                CGAL::coplanar_orientation(pt(c1), pt(c2), pt(a), pt(b)) != CGAL::NEGATIVE)
                continue;
            const size_t s1 = slot(edges[i].second), s2 = slot(edges[i + 1].second);
            ++partners[s1];
            ++partners[s2];
            partner[s1] = edges[i + 1].second;
            partner[s2] = edges[i].second;
        }
        group_of.resize(present.size());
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
    }
    std::vector<int> group;
    for (const FaceBox& b : all) {
        const int birth = births[static_cast<size_t>(b.handle() - faces.data())];
        group.push_back(group_of[static_cast<size_t>(std::lower_bound(present.begin(), present.end(), birth) - present.begin())]);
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
    const std::vector<D3> coords = out.store.all_coords();
    // Triangles lying in a plane across an axis (the sides of a box, cut up by what passed
    // through them) are told apart from others by comparing one coordinate.
    std::vector<signed char> level(out.tris.size(), -1);
    for (size_t r = 0; r < out.tris.size(); ++r) {
        const InputTriangle& t = out.tris[r];
        for (int k = 0; k < 3 && level[r] < 0; ++k) {
            const double x = coords[static_cast<size_t>(t.v[0])][static_cast<size_t>(k)];
            if (coords[static_cast<size_t>(t.v[1])][static_cast<size_t>(k)] == x &&
                coords[static_cast<size_t>(t.v[2])][static_cast<size_t>(k)] == x)
                level[r] = static_cast<signed char>(k);
        }
    }
    // Two triangles with one corner or one side in common meet nowhere else when one lies in
    // such a plane and the other's remaining corners lie strictly on one side of it.
    auto off_level = [&](const InputTriangle& a, int ra, const InputTriangle& b) {
        const int k = level[static_cast<size_t>(ra)];
        if (k < 0) return false;
        const double c = coords[static_cast<size_t>(a.v[0])][static_cast<size_t>(k)];
        int below = 0, above = 0;
        for (int i = 0; i < 3; ++i) {
            if (b.v[i] == a.v[0] || b.v[i] == a.v[1] || b.v[i] == a.v[2]) continue;
            const double x = coords[static_cast<size_t>(b.v[i])][static_cast<size_t>(k)];
            if (x < c)
                ++below;
            else if (x > c)
                ++above;
            else
                return false;
        }
        return (below == 0) != (above == 0);
    };
    // The work counts stay those of the Boolean itself: the search counts into its own.
    Context check(cx.options);
    const size_t apart = TriangleSearch(check, out, coords, &group, &level).within().size();
    // Pairs around each vertex, each looked at from the smallest vertex the two share.
    std::vector<std::pair<int, int>> neighbours;
    {
        std::vector<int> start(coords.size() + 1, 0);
        for (const InputTriangle& t : out.tris)
            for (int c = 0; c < 3; ++c) ++start[static_cast<size_t>(t.v[c]) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        std::vector<int> fan(static_cast<size_t>(start.back()));
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (size_t r = 0; r < out.tris.size(); ++r)
            for (int c = 0; c < 3; ++c) fan[static_cast<size_t>(fill[static_cast<size_t>(out.tris[r].v[c])]++)] = static_cast<int>(r);
        // By the axis plane each triangle lies in (3: none).
        std::vector<int> sorts[4], close[2];
        std::vector<std::array<int, 3>> wedge;
        for (size_t v = 0; v + 1 < start.size(); ++v) {
            const int* f = &fan[static_cast<size_t>(start[v])];
            const int m = start[v + 1] - start[v];
            if (fan_is_flat(out, coords, static_cast<int>(v), f, m)) continue;  // they meet in v and their shared sides alone
            auto consider = [&](int fi, int fj) {
                const int gi = group[static_cast<size_t>(fi)];
                if (gi >= 0 && gi == group[static_cast<size_t>(fj)]) return;
                const InputTriangle& ta = out.tris[static_cast<size_t>(fi)];
                const InputTriangle& tb = out.tris[static_cast<size_t>(fj)];
                for (int c = 0; c < 3; ++c) {
                    const int w = ta.v[c];
                    if (w < static_cast<int>(v) && (tb.v[0] == w || tb.v[1] == w || tb.v[2] == w)) return;
                }
                if (off_level(ta, fi, tb) || off_level(tb, fj, ta)) return;
                neighbours.emplace_back(fi, fj);
            };
            if (m < kWalkSorted) {
                for (int i = 0; i < m; ++i)
                    for (int j = i + 1; j < m; ++j) consider(f[i], f[j]);
                continue;
            }
            // Many triangles around v (the corner of a box cut into slivers): those in one axis
            // plane through v, when their wedges do not overlap, meet beyond v only where one
            // follows another; those in two such planes, only where neither has its far corners
            // strictly on one side of the other's plane; the rest are paired as they come.
            for (std::vector<int>& b : sorts) b.clear();
            for (int i = 0; i < m; ++i) sorts[level[static_cast<size_t>(f[i])] < 0 ? 3 : level[static_cast<size_t>(f[i])]].push_back(f[i]);
            auto all_pairs = [&](const std::vector<int>& a) {
                for (size_t i = 0; i < a.size(); ++i)
                    for (size_t j = i + 1; j < a.size(); ++j) consider(a[i], a[j]);
            };
            for (int k = 0; k < 3; ++k) {
                const std::vector<int>& a = sorts[k];
                wedge.clear();
                for (int r : a) {
                    const InputTriangle& t = out.tris[static_cast<size_t>(r)];
                    const int c = t.v[0] == static_cast<int>(v) ? 0 : (t.v[1] == static_cast<int>(v) ? 1 : 2);
                    wedge.push_back({t.v[(c + 1) % 3], t.v[(c + 2) % 3], r});
                }
                bool closed = false;
                if (!order_level_fan(coords, static_cast<int>(v), k, wedge, closed)) {
                    all_pairs(a);
                    continue;
                }
                const size_t n = wedge.size();
                for (size_t i = 0; i + 1 < n; ++i) consider(wedge[i][2], wedge[i + 1][2]);
                if (closed && n > 2) consider(wedge[n - 1][2], wedge[0][2]);
            }
            all_pairs(sorts[3]);
            // The triangles of each sort not strictly apart from axis plane k through v.
            auto near_plane = [&](const std::vector<int>& a, int k, std::vector<int>& kept) {
                kept.clear();
                const double c = coords[v][static_cast<size_t>(k)];
                for (int r : a) {
                    const InputTriangle& t = out.tris[static_cast<size_t>(r)];
                    int below = 0, above = 0;
                    for (int i = 0; i < 3; ++i) {
                        if (t.v[i] == static_cast<int>(v)) continue;
                        const double x = coords[static_cast<size_t>(t.v[i])][static_cast<size_t>(k)];
                        below += x < c;
                        above += x > c;
                    }
                    if (!(below == 2 || above == 2)) kept.push_back(r);
                }
            };
            for (int k = 0; k < 3; ++k) {
                if (sorts[k].empty()) continue;
                for (int l = k + 1; l < 4; ++l) {
                    if (sorts[l].empty()) continue;
                    near_plane(sorts[l], k, close[0]);
                    if (l < 3)
                        near_plane(sorts[k], l, close[1]);
                    else
                        close[1] = sorts[k];
                    for (int a : close[1])
                        for (int b : close[0]) consider(a, b);
                }
            }
        }
    }
    cx.counters.rounding_neighbour_tests += neighbours.size();
    size_t count = apart;
    auto q = [&coords](int id) { return epick_point(coords[static_cast<size_t>(id)]); };
    for (const std::pair<int, int>& pr : neighbours) {
        const InputTriangle& a = out.tris[static_cast<size_t>(pr.first)];
        const InputTriangle& b = out.tris[static_cast<size_t>(pr.second)];
        int shared = 0, sa[3] = {-1, -1, -1}, sb[3] = {-1, -1, -1};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (a.v[i] == b.v[j]) {
                    sa[shared] = i;
                    sb[shared] = j;
                    ++shared;
                }
        bool meet = true;  // the same corners twice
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
            meet = !apart(A, B) && !apart(B, A) &&
                   (CGAL::do_intersect(Ki::Segment_3(A[1], A[2]), Ki::Triangle_3(B[0], B[1], B[2])) ||
                    CGAL::do_intersect(Ki::Segment_3(B[1], B[2]), Ki::Triangle_3(A[0], A[1], A[2])));
        } else if (shared == 2) {
            // Folded onto each other across the shared side.
            const int u = a.v[sa[0]], w = a.v[sa[1]];
            const int third_a = a.v[3 - sa[0] - sa[1]], third_b = b.v[3 - sb[0] - sb[1]];
            meet = CGAL::coplanar(q(u), q(w), q(third_a), q(third_b)) &&
                   CGAL::coplanar_orientation(q(u), q(w), q(third_a), q(third_b)) == CGAL::POSITIVE;
        }
        if (meet) ++count;
    }
    return count;
}

// How a written face turns with its rounded corners, seen along the first axis where its birth
// triangle does not look edge-on: 1 as the exact face does (the birth triangle's turn, or the
// other way round for a face kept reversed, d < 0), 0 on one line, -1 turned over.
int rounded_turn(const Prepared& in, const std::vector<D3>& rows, const std::array<int, 3>& r, int birth,
                 int d) {
    const InputTriangle& bt = in.tris[static_cast<size_t>(birth)];
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        auto flat = [k1, k2](const D3& q) { return Ki::Point_2(q[k1], q[k2]); };
        const int want = static_cast<int>(CGAL::orientation(
            flat(in.store.coords(bt.v[0])), flat(in.store.coords(bt.v[1])), flat(in.store.coords(bt.v[2]))));
        if (want == 0) continue;
        const int got = static_cast<int>(CGAL::orientation(flat(rows[static_cast<size_t>(r[0])]),
                                                           flat(rows[static_cast<size_t>(r[1])]),
                                                           flat(rows[static_cast<size_t>(r[2])])));
        return got == 0 ? 0 : (got == want * d ? 1 : -1);
    }
    return 0;
}

// Rounding moves a constructed point by up to half a double spacing. A sliver whose middle
// corner lies about that close to its long side (two cuts meeting at a slight bend, as where a
// surface crosses the diagonal of a nearly flat quadrilateral) can turn over or lose its area,
// or push that corner through the faces beyond its long side. Where the piece beyond that side
// comes from the same input triangle, the two make a quadrilateral of one plane whose other
// diagonal is sound: the shared side is swapped for it when both new pieces turn the right way
// with the rounded corners and the mesh has no such side yet. `unsound` holds the faces that
// turned over or lost their area, `moved` marks the rounded points; on return `unsound` holds
// the faces still not sound.
void repair_rounded_slivers(const Prepared& in, const std::vector<D3>& rows, const std::vector<char>& moved,
                            std::vector<std::array<int, 3>>& faces, const std::vector<int>& births,
                            const std::vector<signed char>& sides, Counters& counters, std::vector<size_t>& unsound) {
    auto length2 = [&rows](int a, int b) {
        const D3 &p = rows[static_cast<size_t>(a)], &q = rows[static_cast<size_t>(b)];
        return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    };
    // The side of f that is longest, when the opposite corner lies within a tiny fraction of
    // its length from it (-1 otherwise).
    auto cap_side = [&](const std::array<int, 3>& f) {
        int best = 0;
        for (int c = 1; c < 3; ++c)
            if (length2(f[c], f[(c + 1) % 3]) > length2(f[best], f[(best + 1) % 3])) best = c;
        const D3 &a = rows[static_cast<size_t>(f[best])], &b = rows[static_cast<size_t>(f[(best + 1) % 3])],
                 &c = rows[static_cast<size_t>(f[(best + 2) % 3])];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2], z = u[0] * w[1] - u[1] * w[0];
        const double l2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
        return x * x + y * y + z * z <= 1e-20 * l2 * l2 ? best : -1;
    };
    std::vector<size_t> todo(unsound);
    for (size_t h = 0; h < faces.size(); ++h) {
        const std::array<int, 3>& f = faces[h];
        if ((moved[static_cast<size_t>(f[0])] || moved[static_cast<size_t>(f[1])] || moved[static_cast<size_t>(f[2])]) &&
            cap_side(f) >= 0)
            todo.push_back(h);
    }
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    if (todo.empty()) return;
    auto directed = [](int a, int b) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 | static_cast<std::uint32_t>(b);
    };
    std::unordered_map<std::uint64_t, size_t> owner;  // directed side -> face
    owner.reserve(faces.size() * 3);
    for (size_t h = 0; h < faces.size(); ++h)
        for (int c = 0; c < 3; ++c) owner.emplace(directed(faces[h][c], faces[h][(c + 1) % 3]), h);
    auto sound = [&](const std::array<int, 3>& f, size_t h) {
        return rounded_turn(in, rows, f, births[h], sides[h]) > 0;
    };
    // A flip can make a neighbour's flip possible, or leave a new cap: a few rounds.
    for (int round = 0; round < 4 && !todo.empty(); ++round) {
        std::vector<size_t> left;
        for (size_t h : todo) {
            const bool was_sound = sound(faces[h], h);
            const int cap = cap_side(faces[h]);
            if (was_sound && cap < 0) continue;  // mended by a neighbour's flip
            int order[3] = {0, 1, 2};  // sides (c, c + 1), longest first
            std::sort(order, order + 3, [&](int x, int y) {
                return length2(faces[h][x], faces[h][(x + 1) % 3]) > length2(faces[h][y], faces[h][(y + 1) % 3]);
            });
            bool flipped = false;
            for (int i = 0; i < (was_sound ? 1 : 3) && !flipped; ++i) {
                const int a = faces[h][order[i]], b = faces[h][(order[i] + 1) % 3], c = faces[h][(order[i] + 2) % 3];
                const auto across = owner.find(directed(b, a));
                if (across == owner.end()) continue;
                const size_t g = across->second;
                if (births[g] != births[h] || sides[g] != sides[h]) continue;
                int s = -1;
                for (int k = 0; k < 3; ++k)
                    if (faces[g][k] != a && faces[g][k] != b) s = faces[g][k];
                if (s < 0 || s == c || owner.count(directed(c, s)) || owner.count(directed(s, c))) continue;
                const std::array<int, 3> fh{c, a, s}, fg{s, b, c};
                if (!sound(fh, h) || !sound(fg, g)) continue;
                for (const std::array<int, 3>* f : {&faces[h], &faces[g]})
                    for (int k = 0; k < 3; ++k) owner.erase(directed((*f)[k], (*f)[(k + 1) % 3]));
                faces[h] = fh;
                faces[g] = fg;
                for (size_t x : {h, g})
                    for (int k = 0; k < 3; ++k) owner[directed(faces[x][k], faces[x][(k + 1) % 3])] = x;
                counters.sliver_flips.fetch_add(1, std::memory_order_relaxed);
                flipped = true;
                if (cap_side(fh) >= 0) left.push_back(h);
                if (cap_side(fg) >= 0) left.push_back(g);
            }
            if (!flipped && !was_sound) left.push_back(h);
        }
        std::sort(left.begin(), left.end());
        left.erase(std::unique(left.begin(), left.end()), left.end());
        todo.swap(left);
    }
    unsound.erase(std::remove_if(unsound.begin(), unsound.end(), [&](size_t h) { return sound(faces[h], h); }),
                  unsound.end());
}

// Writes the kept faces, with their birth rows. Result vertices are the store points rounded to
// doubles; constructed points closer together than double spacing round alike and become one
// vertex, and a face that so loses a corner is dropped (its two remaining edges cancel, so the
// surface stays closed). Slivers that rounding turns over or flattens are mended where a flip
// with a piece of the same input triangle does it (above); those left, and pairs of written
// triangles that still meet other than along shared corners and sides, are counted and
// reported: there the written surface may touch or cross itself.
void assemble(Context& cx, const Prepared& in, const Conformed& cf, const std::vector<int>& label,
              const std::vector<signed char>& decision, VertexMatrix& VC, FaceMatrix& FC,
              BirthVector& J, std::vector<Notice>& notices) {
    std::vector<int> index(static_cast<size_t>(in.store.size()), -1);
    std::vector<D3> rows;
    std::vector<std::array<int, 3>> faces;
    std::vector<int> births;
    std::vector<signed char> sides;  // per face: kept as born (1) or reversed (-1)
    std::vector<char> moved;         // per row: a rounded constructed point
    std::vector<size_t> unsound;     // faces with a rounded corner that lost their area or turned over
    int lost_corner = 0;
    for (size_t f = 0; f < cf.face.size(); ++f) {
        const signed char d = decision[static_cast<size_t>(label[f])];
        if (d == 0) continue;
        std::array<int, 3> v = cf.face[f];
        if (d < 0) std::swap(v[1], v[2]);
        std::array<int, 3> r;
        bool constructed = false;
        for (int c = 0; c < 3; ++c) {
            int& ix = index[static_cast<size_t>(in.store.first_alike(v[c]))];
            if (ix < 0) {
                ix = static_cast<int>(rows.size());
                rows.push_back(in.store.coords(v[c]));
                moved.push_back(0);
            }
            if (!in.store.is_input(v[c])) moved[static_cast<size_t>(ix)] = 1;
            r[static_cast<size_t>(c)] = ix;
            constructed = constructed || !in.store.is_input(v[c]);
        }
        if (r[0] == r[1] || r[1] == r[2] || r[2] == r[0]) {
            ++lost_corner;
            continue;
        }
        if (constructed && rounded_turn(in, rows, r, cf.birth[f], d) <= 0) unsound.push_back(faces.size());
        faces.push_back(r);
        births.push_back(cf.birth[f]);
        sides.push_back(d);
    }
    const size_t rounded_unsound = unsound.size();
    repair_rounded_slivers(in, rows, moved, faces, births, sides, cx.counters, unsound);
    size_t lost_area = 0, turned = 0;
    std::vector<int> unsure;  // births with a written triangle that lost its area or turned over
    for (size_t h : unsound) {
        (rounded_turn(in, rows, faces[h], births[h], sides[h]) == 0 ? lost_area : turned) += 1;
        unsure.push_back(births[h]);
    }
    FC.resize(static_cast<Eigen::Index>(faces.size()), 3);
    J.resize(static_cast<Eigen::Index>(faces.size()));
    for (size_t h = 0; h < faces.size(); ++h) {
        FC.row(static_cast<Eigen::Index>(h)) << faces[h][0], faces[h][1], faces[h][2];
        J(static_cast<Eigen::Index>(h)) = births[h];
    }
    VC.resize(static_cast<Eigen::Index>(rows.size()), 3);
    for (size_t i = 0; i < rows.size(); ++i)
        VC.row(static_cast<Eigen::Index>(i)) << rows[i][0], rows[i][1], rows[i][2];
    std::sort(unsure.begin(), unsure.end());
    unsure.erase(std::unique(unsure.begin(), unsure.end()), unsure.end());
    cx.counters.rounded_slivers = rounded_unsound;
    cx.counters.mended_slivers = rounded_unsound - unsound.size();
    const size_t crossing = crossings_after_rounding(cx, in, rows, faces, births, moved, unsure);
    cx.counters.crossings_written = crossing;
    if (lost_corner > 0 || lost_area + turned > 0 || crossing > 0) {
        std::ostringstream m;
        m << "rounding the result to doubles: " << lost_corner
          << " triangle(s) lost a corner to a neighbouring point and were dropped, " << lost_area
          << " lost their area and " << turned << " turned over; " << crossing
          << " pair(s) of written triangles meet other than along their shared corners and sides"
          << " (the written surface touches or crosses itself there)";
        notices.push_back(Notice{-1, m.str()});
    }
}

}  // namespace

// The exact values are those of CGAL's exact kernel: its exact number type and the kernel over
// it that its lazy points fall back on.
static_assert(std::is_same<ET, CGAL::Epeck::FT::Exact_type>::value, "exact values are GMP rationals");
static_assert(std::is_same<CGAL::Simple_cartesian<ET>, CGAL::Epeck::Exact_kernel>::value,
              "the exact kernel is the Cartesian kernel over GMP rationals");

void run_boolean(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                 const WindingRule& winding, const KeepRule& keep,
                 VertexMatrix& VC, FaceMatrix& FC, BirthVector& J, std::vector<Notice>& notices,
                 const BooleanOptions& options, const std::function<void()>& check) {
    StageClock clock;
    Context cx(options);
    Prepared in;
    // The operands are read in while their closedness is checked; the check's verdict comes
    // first, and the notices wait for it.
    std::vector<Notice> reversed;
    auto read_in = [&]() {
        prepare(V, F, in);
        reverse_inward_operands(in, reversed);
    };
    if (check) {
        size_t faces = 0;
        for (const FaceMatrix& f : F) faces += static_cast<size_t>(f.rows());
        if (cx.split_work(faces / 8)) {
            std::exception_ptr failure;
            run_beside(
                true,
                [&]() {
                    try {
                        read_in();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                },
                check);
            if (failure) std::rethrow_exception(failure);
        } else {
            check();
            read_in();
        }
    } else {
        read_in();
    }
    notices.insert(notices.end(), reversed.begin(), reversed.end());
    clock.stage("prepare");
    Conformed cf;
    conform(cx, in, cf, clock);
    clock.stage("conform");
    std::vector<EdgeCrossing> crossings;
    const std::vector<int> label = patches(in, cf, crossings);
    clock.stage("patches");
    const std::vector<signed char> decision = classify(cx, in, cf, label, crossings, winding, keep);
    clock.stage("classify");
    assemble(cx, in, cf, label, decision, VC, FC, J, notices);
    clock.stage("assemble");
    const WorkCounts work = cx.counters.counts();
    if (options.work_counts) *options.work_counts = work;
    if (std::getenv("CARVEX_EXACT_TIMES"))
        std::fprintf(stderr,
                     "exact work: pair tests %zu, neighbour tests %zu, constructions %zu, winding queries %zu; "
                     "rounding: %zu faces turned over or flat (%zu mended), %zu sides swapped, %zu crossing pairs, "
                     "%zu neighbour tests\n",
                     work.pair_tests, work.neighbour_tests, work.constructions, work.winding_queries,
                     work.rounded_slivers, work.mended_slivers, work.sliver_flips, work.crossings_written,
                     work.rounding_neighbour_tests);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
