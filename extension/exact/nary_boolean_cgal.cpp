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
// Patches

struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int x) {
        while (parent[static_cast<size_t>(x)] != x) {
            int& p = parent[static_cast<size_t>(x)];
            p = parent[static_cast<size_t>(p)];
            x = p;
        }
        return x;
    }
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

// Faces of one operand sharing an edge that lies on no other surface, used by exactly two
// faces of that operand, are in one patch. The winding vector is constant on each side of a
// patch.

// Where the surface of one operand (triangle plane_row) crosses a triangle of another operand
// along an edge of the conformed faces face[0] and face[1], which lie on either side of it;
// third[i] is the corner of face[i] off that edge.
struct EdgeCrossing {
    int face[2];
    int third[2];
    int plane_row;
};

std::vector<int> patches(const Prepared& in, const Conformed& cf, std::vector<EdgeCrossing>& crossings) {
    // One side of a face: the larger vertex of the edge (the smaller is the bucket's), and the
    // face. Its operand and the face's corner off the edge are looked up.
    struct Rec {
        int other;
        int face;
    };
    auto op_of = [&](const Rec& r) { return in.tris[static_cast<size_t>(cf.birth[static_cast<size_t>(r.face)])].op; };
    // Edges bucketed by their smaller vertex (a counting sort), then sorted within buckets.
    std::vector<int> start(static_cast<size_t>(in.store.size()) + 1, 0);
    for (const std::array<int, 3>& f : cf.face)
        for (int c = 0; c < 3; ++c) ++start[static_cast<size_t>(std::min(f[c], f[(c + 1) % 3])) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<Rec> rec(cf.face.size() * 3);
    // start[v] runs through v's slots, ending where v + 1 starts; then moved back by one.
    for (size_t f = 0; f < cf.face.size(); ++f) {
        for (int c = 0; c < 3; ++c) {
            const int a = cf.face[f][c], b = cf.face[f][(c + 1) % 3];
            rec[static_cast<size_t>(start[static_cast<size_t>(std::min(a, b))]++)] = Rec{std::max(a, b), static_cast<int>(f)};
        }
    }
    for (size_t v = start.size() - 1; v > 0; --v) start[v] = start[v - 1];
    start[0] = 0;
    UnionFind uf(cf.face.size());
    for (size_t v = 0; v + 1 < start.size(); ++v) {
        const auto first = rec.begin() + start[v], last = rec.begin() + start[v + 1];
        std::sort(first, last, [&](const Rec& x, const Rec& y) {
            return x.other != y.other ? x.other < y.other : op_of(x) < op_of(y);
        });
        // The face's corner off edge (v, other).
        auto third = [&](const Rec& r) {
            const std::array<int, 3>& f = cf.face[static_cast<size_t>(r.face)];
            for (int c : f)
                if (c != static_cast<int>(v) && c != r.other) return c;
            return -1;
        };
        for (auto i = first; i != last;) {
            auto edge_end = i + 1;
            while (edge_end != last && edge_end->other == i->other) ++edge_end;
            // An edge on other surfaces still joins two faces when every surface there is the
            // same pair of triangles (an operand and its copy, in either orientation): no
            // surface passes between the faces, so the winding numbers go on across.
            bool joins = !cf.cut_edges.count(edge_key(static_cast<int>(v), i->other));
            if (!joins) {
                joins = true;
                int thirds[2] = {-1, -1};
                for (auto g = i; g != edge_end && joins; g += 2) {
                    joins = edge_end - g >= 2 && op_of(*(g + 1)) == op_of(*g) && (g + 2 == edge_end || op_of(*(g + 2)) != op_of(*g));
                    if (!joins) break;
                    const int t0 = std::min(third(*g), third(*(g + 1))), t1 = std::max(third(*g), third(*(g + 1)));
                    if (g == i) {
                        thirds[0] = t0;
                        thirds[1] = t1;
                    } else {
                        joins = thirds[0] == t0 && thirds[1] == t1;
                    }
                }
                joins = joins && edge_end - i > 2;
            }
            for (auto g = i; g != edge_end;) {
                auto e = g + 1;
                while (e != edge_end && op_of(*e) == op_of(*g)) ++e;
                if (joins && e - g == 2) uf.join(g->face, (g + 1)->face);
                g = e;
            }
            // Two operands crossing along the edge, each triangle cut by the other's plane:
            // their winding numbers change there in a way a plane test tells.
            if (!joins && edge_end - i == 4 && op_of(*i) == op_of(*(i + 1)) && op_of(*(i + 2)) == op_of(*(i + 3)) &&
                op_of(*i) != op_of(*(i + 2))) {
                const auto x = i, y = i + 2;
                const int bx = cf.birth[static_cast<size_t>(x->face)], by = cf.birth[static_cast<size_t>(y->face)];
                if (bx == cf.birth[static_cast<size_t>((x + 1)->face)] && by == cf.birth[static_cast<size_t>((y + 1)->face)]) {
                    crossings.push_back(EdgeCrossing{{x->face, (x + 1)->face}, {third(*x), third(*(x + 1))}, by});
                    crossings.push_back(EdgeCrossing{{y->face, (y + 1)->face}, {third(*y), third(*(y + 1))}, bx});
                }
            }
            i = edge_end;
        }
    }
    // Each face's label is its root, written over its parent.
    for (size_t f = 0; f < cf.face.size(); ++f) uf.parent[f] = uf.find(static_cast<int>(f));
    return std::move(uf.parent);
}

// ---------------------------------------------------------------------------------------
// Classify

int sign_of_difference(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

ET exact_of(const VertexStore& store, int id, int axis) { return store.exact_value(id, axis); }

IT interval_of(const VertexStore& store, int id, int axis) { return store.interval(id, axis); }

// A point inside a conformed face, the normal of that face, and the ray along +axis used to
// count crossings. The query point is moved off the face by an infinitesimal step along the
// normal (to the front or the back), then by smaller infinitesimal steps along the two other
// axes, so that the ray meets no edge, vertex or plane of any triangle in a degenerate way.
struct WindingQuery {
    ET ne[3];
    IT ci[3], ni[3];
    int k, k1, k2;
    // The query point's corners; its exact value is made only when intervals cannot decide.
    const VertexStore* store = nullptr;
    std::array<int, 3> face{};
    mutable bool have_exact = false;
    mutable ET ce[3];

    const ET* c(ET) const {
        if (!have_exact) {
            for (int axis = 0; axis < 3; ++axis)
                ce[axis] = (exact_of(*store, face[0], axis) + exact_of(*store, face[1], axis) +
                            exact_of(*store, face[2], axis)) / 3;
            have_exact = true;
        }
        return ce;
    }
    const IT* c(IT) const { return ci; }
    const ET* n(ET) const { return ne; }
    const IT* n(IT) const { return ni; }
};

struct SideCount {
    std::vector<int> front, back;
    int min_birth = -1;  // lowest birth row of the triangles on which the query point lies
};

// Adds the crossings of the perturbed rays with triangle g to the counts of its operand.
// inside_g: the query point is known to lie inside g (g is the birth triangle of its face).
void count_crossings(const WindingQuery& q, const D3& a, const D3& b, const D3& c, int op,
                     int birth, bool inside_g, SideCount& out) {
    const int k = q.k, k1 = q.k1, k2 = q.k2;
    const int sigma = static_cast<int>(CGAL::orientation(Ki::Point_2(a[k1], a[k2]),
                                                         Ki::Point_2(b[k1], b[k2]),
                                                         Ki::Point_2(c[k1], c[k2])));
    if (sigma == 0) return;  // seen edge-on, no perturbed ray crosses it
    const D3* corner[3] = {&a, &b, &c};
    int o0[3], od[3], oe[3];
    for (int e = 0; e < 3; ++e) {
        const D3& p = *corner[e];
        const D3& r = *corner[(e + 1) % 3];
        o0[e] = inside_g ? sigma : exact_sign([&](auto nt) -> decltype(nt) {
            typedef decltype(nt) NT;
            const NT* C = q.c(nt);
            return (NT(r[k1]) - NT(p[k1])) * (C[k2] - NT(p[k2])) -
                   (NT(r[k2]) - NT(p[k2])) * (C[k1] - NT(p[k1]));
        });
        if (o0[e] != 0 && o0[e] != sigma) return;  // strictly outside the projection
        od[e] = exact_sign([&](auto nt) -> decltype(nt) {
            typedef decltype(nt) NT;
            const NT* N = q.n(nt);
            return N[k1] * (NT(p[k2]) - NT(r[k2])) + N[k2] * (NT(r[k1]) - NT(p[k1]));
        });
        oe[e] = sign_of_difference(p[k2], r[k2]);
        if (oe[e] == 0) oe[e] = sign_of_difference(r[k1], p[k1]);
    }
    // Side of g's plane: n_g . (C - a), then the perturbation terms.
    auto ng = [&](auto nt, int axis) -> decltype(nt) {
        typedef decltype(nt) NT;
        const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
        return (NT(b[i1]) - NT(a[i1])) * (NT(c[i2]) - NT(a[i2])) -
               (NT(b[i2]) - NT(a[i2])) * (NT(c[i1]) - NT(a[i1]));
    };
    const int pv = inside_g ? 0 : exact_sign([&](auto nt) -> decltype(nt) {
        typedef decltype(nt) NT;
        const NT* C = q.c(nt);
        return ng(nt, 0) * (C[0] - NT(a[0])) + ng(nt, 1) * (C[1] - NT(a[1])) +
               ng(nt, 2) * (C[2] - NT(a[2]));
    });
    const int pd = exact_sign([&](auto nt) -> decltype(nt) {
        typedef decltype(nt) NT;
        const NT* N = q.n(nt);
        return ng(nt, 0) * N[0] + ng(nt, 1) * N[1] + ng(nt, 2) * N[2];
    });
    int pe = exact_sign([&](auto nt) -> decltype(nt) { return ng(nt, k1); });
    if (pe == 0) pe = exact_sign([&](auto nt) -> decltype(nt) { return ng(nt, k2); });

    if (pv == 0 && o0[0] != -sigma && o0[1] != -sigma && o0[2] != -sigma) {
        // The query point lies on g: g is a coplanar piece of the same place.
        if (out.min_birth < 0 || birth < out.min_birth) out.min_birth = birth;
    }
    for (int s = 1; s >= -1; s -= 2) {
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
            const int side = o0[e] != 0 ? o0[e] : (od[e] != 0 ? s * od[e] : oe[e]);
            inside = side == sigma;
        }
        if (!inside) continue;
        const int side3 = pv != 0 ? pv : (pd != 0 ? s * pd : pe);
        if (side3 == 0) throw std::logic_error("mesh_boolean: degenerate winding-number query");
        if (side3 == -sigma) (s > 0 ? out.front : out.back)[static_cast<size_t>(op)] += sigma;
    }
    (void)k;
}

// The winding numbers of a patch that are not zero: (operand, in front, behind), by operand.
struct Windings {
    std::vector<std::array<int, 3>> nonzero;
    int min_birth = -1;

    Windings() = default;
    explicit Windings(const SideCount& sc) : min_birth(sc.min_birth) {
        for (size_t op = 0; op < sc.front.size(); ++op)
            if (sc.front[op] != 0 || sc.back[op] != 0)
                nonzero.push_back({static_cast<int>(op), sc.front[op], sc.back[op]});
    }
    // Adds step to both sides of operand op.
    void add(int op, int step) {
        auto at = std::lower_bound(nonzero.begin(), nonzero.end(), std::array<int, 3>{op, INT_MIN, INT_MIN});
        if (at == nonzero.end() || (*at)[0] != op) at = nonzero.insert(at, {op, 0, 0});
        (*at)[1] += step;
        (*at)[2] += step;
        if ((*at)[1] == 0 && (*at)[2] == 0) nonzero.erase(at);
    }
};

// The triangles of one operand whose boxes meet each cell of a grid laid over the operand's
// box, seen along one axis: a ray along that axis meets only triangles of its cell.
struct RayGrid {
    int cells = 0;  // per side; 0: no grid
    double lo[2] = {0, 0}, scale[2] = {0, 0};
    std::vector<int> start, items;  // items of cell c: items[start[c] .. start[c + 1])

    int cell(int side, double x) const {
        const double c = std::floor((x - lo[side]) * scale[side]);
        if (!(c >= 0)) return 0;
        return c >= cells ? cells - 1 : static_cast<int>(c);
    }
};

// The triangles of one operand: its rows, and with grids its active rows and their boxes.
struct OperandTriangles {
    size_t first = 0, last = 0;  // its rows
    size_t active = 0;           // how many of them take part
    std::vector<int> rows;       // the active rows (with grids only)
    std::vector<std::array<double, 6>> box;
    RayGrid grid[3];  // by the axis of the ray

    void build_grids(const Prepared& in, const std::array<double, 6>& ob) {
        rows.reserve(active);
        box.reserve(active);
        for (size_t t = first; t < last; ++t) {
            const InputTriangle& tri = in.tris[t];
            if (!tri.active) continue;
            std::array<double, 6> b{HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (int c = 0; c < 3; ++c) {
                const D3& p = in.store.coords(tri.v[c]);
                for (int k = 0; k < 3; ++k) {
                    b[k] = std::min(b[k], p[k]);
                    b[k + 3] = std::max(b[k + 3], p[k]);
                }
            }
            rows.push_back(static_cast<int>(t));
            box.push_back(b);
        }
        for (int k = 0; k < 3; ++k) build_grid(k, ob);
    }

    void build_grid(int k, const std::array<double, 6>& ob) {
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        RayGrid& g = grid[k];
        g.cells = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(rows.size()))));
        const int axes[2] = {k1, k2};
        for (int s = 0; s < 2; ++s) {
            g.lo[s] = ob[axes[s]];
            const double extent = ob[axes[s] + 3] - ob[axes[s]];
            g.scale[s] = extent > 0 ? g.cells / extent : 0;
        }
        const size_t n = static_cast<size_t>(g.cells) * static_cast<size_t>(g.cells);
        g.start.assign(n + 1, 0);
        auto each_cell = [&](size_t i, auto&& visit) {
            const std::array<double, 6>& b = box[i];
            const int x0 = g.cell(0, b[k1]), x1 = g.cell(0, b[k1 + 3]);
            const int y0 = g.cell(1, b[k2]), y1 = g.cell(1, b[k2 + 3]);
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y) visit(static_cast<size_t>(x) * static_cast<size_t>(g.cells) + static_cast<size_t>(y));
        };
        for (size_t i = 0; i < rows.size(); ++i) each_cell(i, [&](size_t c) { ++g.start[c + 1]; });
        std::partial_sum(g.start.begin(), g.start.end(), g.start.begin());
        g.items.resize(static_cast<size_t>(g.start.back()));
        std::vector<int> fill(g.start.begin(), g.start.end() - 1);
        for (size_t i = 0; i < rows.size(); ++i)
            each_cell(i, [&](size_t c) { g.items[static_cast<size_t>(fill[c]++)] = static_cast<int>(i); });
    }
};

SideCount winding_around(const Prepared& in, const std::vector<OperandTriangles>& ops,
                         const std::array<int, 3>& face, int birth) {
    WindingQuery q;
    const InputTriangle& bt = in.tris[static_cast<size_t>(birth)];
    const D3& a = in.store.coords(bt.v[0]);
    const D3& b = in.store.coords(bt.v[1]);
    const D3& c = in.store.coords(bt.v[2]);
    // The ray runs along the axis where the normal is largest, compared exactly: a tiny normal
    // has no double value to compare.
    ET best = -1;
    for (int axis = 0; axis < 3; ++axis) {
        const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
        q.ne[axis] = (ET(b[i1]) - ET(a[i1])) * (ET(c[i2]) - ET(a[i2])) -
                     (ET(b[i2]) - ET(a[i2])) * (ET(c[i1]) - ET(a[i1]));
        q.ni[axis] = (IT(b[i1]) - IT(a[i1])) * (IT(c[i2]) - IT(a[i2])) -
                     (IT(b[i2]) - IT(a[i2])) * (IT(c[i1]) - IT(a[i1]));
        ET mag = abs(q.ne[axis]);
        if (mag > best) {
            best = std::move(mag);
            q.k = axis;
        }
    }
    q.k1 = (q.k + 1) % 3;
    q.k2 = (q.k + 2) % 3;
    q.store = &in.store;
    q.face = face;
    for (int axis = 0; axis < 3; ++axis)
        q.ci[axis] = (interval_of(in.store, face[0], axis) + interval_of(in.store, face[1], axis) +
                      interval_of(in.store, face[2], axis)) / IT(3);
    SideCount out;
    out.front.assign(static_cast<size_t>(in.operands), 0);
    out.back.assign(static_cast<size_t>(in.operands), 0);
    const int k = q.k, k1 = q.k1, k2 = q.k2;
    for (int op = 0; op < in.operands; ++op) {
        if (in.op_empty[static_cast<size_t>(op)]) continue;
        const std::array<double, 6>& ob = in.op_box[static_cast<size_t>(op)];
        bool outside = false;
        for (int axis = 0; axis < 3; ++axis)
            outside = outside || q.ci[axis].sup() < ob[axis] || q.ci[axis].inf() > ob[axis + 3];
        if (outside) continue;
        const OperandTriangles& ot = ops[static_cast<size_t>(op)];
        // The candidates: the triangles of the query point's grid cell, or all of them when
        // there is no grid or the point's interval straddles cells.
        const RayGrid& grid = ot.grid[k];
        const int* first = nullptr;
        const int* last = nullptr;
        if (grid.cells > 0) {
            const int x = grid.cell(0, q.ci[k1].inf()), y = grid.cell(1, q.ci[k2].inf());
            if (x == grid.cell(0, q.ci[k1].sup()) && y == grid.cell(1, q.ci[k2].sup())) {
                const size_t c = static_cast<size_t>(x) * static_cast<size_t>(grid.cells) + static_cast<size_t>(y);
                first = grid.items.data() + grid.start[c];
                last = grid.items.data() + grid.start[c + 1];
            }
        }
        auto visit = [&](int row) {
            const InputTriangle& g = in.tris[static_cast<size_t>(row)];
            count_crossings(q, in.store.coords(g.v[0]), in.store.coords(g.v[1]), in.store.coords(g.v[2]), op, row,
                            row == birth, out);
        };
        if (first) {
            for (const int* j = first; j != last; ++j) {
                const std::array<double, 6>& tb = ot.box[static_cast<size_t>(*j)];
                if (tb[k + 3] < q.ci[k].inf()) continue;
                if (tb[k1] > q.ci[k1].sup() || tb[k1 + 3] < q.ci[k1].inf()) continue;
                if (tb[k2] > q.ci[k2].sup() || tb[k2 + 3] < q.ci[k2].inf()) continue;
                visit(ot.rows[static_cast<size_t>(*j)]);
            }
            continue;
        }
        // No grid: every active triangle, its box made here.
        for (size_t row = ot.first; row < ot.last; ++row) {
            const InputTriangle& g = in.tris[row];
            if (!g.active) continue;
            const D3& a = in.store.coords(g.v[0]);
            const D3& b = in.store.coords(g.v[1]);
            const D3& c = in.store.coords(g.v[2]);
            if (std::max(a[k], std::max(b[k], c[k])) < q.ci[k].inf()) continue;
            if (std::min(a[k1], std::min(b[k1], c[k1])) > q.ci[k1].sup() ||
                std::max(a[k1], std::max(b[k1], c[k1])) < q.ci[k1].inf())
                continue;
            if (std::min(a[k2], std::min(b[k2], c[k2])) > q.ci[k2].sup() ||
                std::max(a[k2], std::max(b[k2], c[k2])) < q.ci[k2].inf())
                continue;
            visit(static_cast<int>(row));
        }
    }
    return out;
}

// For each patch (by its label): 1 keep as is, -1 keep reversed, 0 drop.
std::vector<signed char> classify(Context& cx, const Prepared& in, const Conformed& cf,
                                  const std::vector<int>& label, const std::vector<EdgeCrossing>& crossings,
                                  const WindingRule& winding,
                                  const KeepRule& keep) {
    // The rows of each operand are together, in operand order.
    std::vector<OperandTriangles> ops(static_cast<size_t>(in.operands));
    for (size_t t = 0; t < in.tris.size(); ++t) {
        OperandTriangles& ot = ops[static_cast<size_t>(in.tris[t].op)];
        if (ot.last == 0) ot.first = t;
        ot.last = t + 1;
        ot.active += in.tris[t].active;
    }
    std::vector<int> roots;
    std::vector<int> root_of(cf.face.size(), -1);  // by label
    for (size_t f = 0; f < cf.face.size(); ++f)
        if (label[f] == static_cast<int>(f)) {
            root_of[f] = static_cast<int>(roots.size());
            roots.push_back(static_cast<int>(f));
        }
    // Patches next to each other across a crossing of one other operand differ only in that
    // operand's winding number, by what the side of its plane tells: one query for each group
    // of patches so linked, the others follow from it.
    struct Link {
        int patch, crossing, side;  // side: which face of the crossing lies in `patch`
    };
    std::vector<std::vector<Link>> links(roots.size());
    const size_t linked = cx.options.patch_links ? crossings.size() : 0;
    // Per crossing, the winding number of its operand behind face[1] less that behind face[0].
    std::vector<int> inside_after(crossings.size(), 0);
    for (size_t c = 0; c < linked; ++c) {
        const EdgeCrossing& x = crossings[c];
        const int p0 = root_of[static_cast<size_t>(label[static_cast<size_t>(x.face[0])])];
        const int p1 = root_of[static_cast<size_t>(label[static_cast<size_t>(x.face[1])])];
        if (p0 == p1) continue;
        const InputTriangle& g = in.tris[static_cast<size_t>(x.plane_row)];
        const D3& a = in.store.coords(g.v[0]);
        const D3& b = in.store.coords(g.v[1]);
        const D3& d = in.store.coords(g.v[2]);
        // Side of g's plane that point id lies on (the orientation of a, b, d, id).
        auto side = [&](int id) {
            if (in.store.is_input(id))
                return static_cast<int>(CGAL::orientation(epick_point(a), epick_point(b), epick_point(d),
                                                          epick_point(in.store.coords(id))));
            {
                // Intervals under one change of rounding mode; exactly when they cannot tell.
                CGAL::Protect_FPU_rounding<true> guard;
                IF r(0);
                for (int axis = 0; axis < 3; ++axis) {
                    const IT p = interval_of(in.store, id, axis);
                    r += normal_component<IF>(a, b, d, axis) * (IF(p.inf(), p.sup()) - IF(a[static_cast<size_t>(axis)]));
                }
                const CGAL::Uncertain<CGAL::Sign> sign = CGAL::sign(r);
                if (CGAL::is_certain(sign)) return static_cast<int>(CGAL::get_certain(sign));
            }
            ET r(0);
            for (int axis = 0; axis < 3; ++axis)
                r += normal_component<ET>(a, b, d, axis) * (exact_of(in.store, id, axis) - ET(a[static_cast<size_t>(axis)]));
            return static_cast<int>(CGAL::sign(r));
        };
        const int s0 = side(x.third[0]), s1 = side(x.third[1]);
        if (s0 == 0 || s1 == 0 || s0 == s1) continue;
        // Behind an outward face is one more turn of its operand than in front of it.
        inside_after[c] = s1 < 0 ? 1 : -1;
        links[static_cast<size_t>(p0)].push_back(Link{p1, static_cast<int>(c), 0});
        links[static_cast<size_t>(p1)].push_back(Link{p0, static_cast<int>(c), 1});
    }
    // Breadth first from the lowest patch of each group: `via` holds the patch and link each
    // other patch follows from.
    std::vector<char> seen(roots.size(), 0);
    std::vector<int> order, queried;
    std::vector<std::pair<int, Link>> via(roots.size(), {-1, Link{-1, -1, 0}});
    for (size_t p = 0; p < roots.size(); ++p) {
        if (seen[p]) continue;
        seen[p] = 1;
        queried.push_back(static_cast<int>(p));
        order.push_back(static_cast<int>(p));
        for (size_t next = order.size() - 1; next < order.size(); ++next) {
            const int at = order[next];
            for (const Link& l : links[static_cast<size_t>(at)]) {
                if (seen[static_cast<size_t>(l.patch)]) continue;
                seen[static_cast<size_t>(l.patch)] = 1;
                via[static_cast<size_t>(l.patch)] = {at, l};
                order.push_back(l.patch);
            }
        }
    }
    // With many queries, each ray looks only at the triangles of its grid cell; a few queries
    // scan the operands instead of paying for the grids.
    if (queried.size() > 64) {
        for (size_t op = 0; op < ops.size(); ++op) {
            if (ops[op].active < 64) continue;
            ops[op].build_grids(in, in.op_box[op]);
        }
    }
    // The queries only read the prepared input (lazy exact values are made under a lock of
    // their own): with many patches, a second thread takes every other one. The rules are
    // applied afterwards, on this thread.
    // Only the operands with a nonzero winding number on some side are kept for each patch:
    // a handful, however many operands there are.
    std::vector<Windings> counts(roots.size());
    cx.counters.winding_queries += queried.size();
    auto query = [&](size_t first, size_t step) {
        for (size_t i = first; i < queried.size(); i += step) {
            const size_t p = static_cast<size_t>(queried[i]);
            const size_t f = static_cast<size_t>(roots[p]);
            counts[p] = Windings(winding_around(in, ops, cf.face[f], cf.birth[f]));
        }
    };
    run_interleaved(cx, queried.size(), query);
    for (int p : order) {
        const auto& v = via[static_cast<size_t>(p)];
        if (v.first < 0) continue;
        const EdgeCrossing& x = crossings[static_cast<size_t>(v.second.crossing)];
        Windings w = counts[static_cast<size_t>(v.first)];
        // From the patch holding the link's side of the crossing to the patch on the other.
        const int gain = inside_after[static_cast<size_t>(v.second.crossing)];
        w.add(in.tris[static_cast<size_t>(x.plane_row)].op, v.second.side == 0 ? gain : -gain);
        // A surface lying on one of the two patches would lie on the crossing too: neither is
        // covered (kept as found, should the parent be).
        if (w.min_birth >= cf.birth[static_cast<size_t>(roots[static_cast<size_t>(v.first)])]) w.min_birth = -1;
        counts[static_cast<size_t>(p)] = std::move(w);
    }
    cx.counters.patches = roots.size();
    for (const Windings& w : counts) cx.counters.winding_entries += w.nonzero.size();
    std::vector<signed char> decision(cf.face.size(), 0);
    std::vector<int> front(static_cast<size_t>(in.operands), 0), back(front);
    for (size_t i = 0; i < roots.size(); ++i) {
        const size_t f = static_cast<size_t>(roots[i]);
        const Windings& w = counts[i];
        if (w.min_birth >= 0 && w.min_birth < cf.birth[f]) continue;  // a lower piece speaks
        for (const std::array<int, 3>& e : w.nonzero) {
            front[static_cast<size_t>(e[0])] = e[1];
            back[static_cast<size_t>(e[0])] = e[2];
        }
        decision[f] = static_cast<signed char>(keep(winding(front), winding(back)));
        for (const std::array<int, 3>& e : w.nonzero) front[static_cast<size_t>(e[0])] = back[static_cast<size_t>(e[0])] = 0;
    }
    return decision;
}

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
