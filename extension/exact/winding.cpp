// The winding-number queries: the winding number of every operand just in front of and just
// behind a point of a conformed face, counted along a ray from a point moved off the face by
// infinitesimal steps, so that the ray meets no edge, corner or plane of a triangle in a
// degenerate way. Exact: intervals first, the exact values only where they cannot tell.
#include <algorithm>
#include <climits>
#include <numeric>
#include <stdexcept>

#include "epick.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

int sign_of_difference(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

ET exact_of(const VertexStore& store, int id, int axis) { return store.exact_value(id, axis); }

IT interval_of(const VertexStore& store, int id, int axis) { return store.interval(id, axis); }

// A point inside a conformed face, the normal of that face, and the ray along +axis used to
// count crossings. The query point is moved off the face by an infinitesimal step along the
// normal (to the front or the back), then by smaller infinitesimal steps along the two other
// axes, so that the ray meets no edge, vertex or plane of any triangle in a degenerate way.
struct WindingQuery {
    mutable ET ne[3];
    IT ci[3], ni[3];
    int k, k1, k2;
    // The query point's corners; its exact value is made only when intervals cannot decide.
    const VertexStore* store = nullptr;
    std::array<int, 3> face{};
    const D3* point = nullptr;  // instead of the face: a point given in doubles
    mutable bool have_exact = false;
    mutable ET ce[3];

    const ET* c(ET) const {
        if (!have_exact) {
            store->tally(0, 1);
            for (int axis = 0; axis < 3; ++axis)
                ce[axis] = point ? ET((*point)[static_cast<size_t>(axis)])
                                 : (exact_of(*store, face[0], axis) + exact_of(*store, face[1], axis) +
                                    exact_of(*store, face[2], axis)) / 3;
            have_exact = true;
        }
        return ce;
    }
    const IT* c(IT) const { return ci; }
    const IF* c(IF) const { return cf; }
    const ET* n(ET) const {
        if (!have_ne) {
            for (int axis = 0; axis < 3; ++axis) ne[axis] = normal_component<ET>(*corner[0], *corner[1], *corner[2], axis);
            have_ne = true;
        }
        return ne;
    }
    const IT* n(IT) const { return ni; }
    const IF* n(IF) const { return nf; }
    // The intervals of ci and ni for sums under a rounding mode set by the caller.
    void copy_intervals() {
        for (int axis = 0; axis < 3; ++axis) {
            cf[axis] = IF(ci[axis].inf(), ci[axis].sup());
            nf[axis] = IF(ni[axis].inf(), ni[axis].sup());
        }
    }
    IF cf[3], nf[3];
    // The corners of the birth triangle, whose exact normal is made only when intervals cannot
    // decide.
    const D3* corner[3] = {nullptr, nullptr, nullptr};
    mutable bool have_ne = false;
};

// Where the query point lies against the sides of a triangle g seen along the ray: per side,
// its turn from the side (o0, sigma: inside; all sigma when the point is known to lie inside
// g), and the terms of the perturbation that decide it on the side's line (od: the step along
// the normal, oe: the smaller steps along the other axes).
struct SideTurns {
    int o0[3], od[3], oe[3];
};

// False when the query point lies strictly outside g's view (sigma: g's turn in the view).
bool side_turns(const WindingQuery& q, const D3* const (&corner)[3], int sigma, bool inside_g, SideTurns& t) {
    const int k1 = q.k1, k2 = q.k2;
    for (int e = 0; e < 3; ++e) {
        const D3& p = *corner[e];
        const D3& r = *corner[(e + 1) % 3];
        t.o0[e] = inside_g ? sigma : exact_sign([&](auto nt) -> decltype(nt) {
            typedef decltype(nt) NT;
            const NT* C = q.c(nt);
            return (NT(r[k1]) - NT(p[k1])) * (C[k2] - NT(p[k2])) -
                   (NT(r[k2]) - NT(p[k2])) * (C[k1] - NT(p[k1]));
        });
        if (t.o0[e] != 0 && t.o0[e] != sigma) return false;  // strictly outside the projection
        t.od[e] = exact_sign([&](auto nt) -> decltype(nt) {
            typedef decltype(nt) NT;
            const NT* N = q.n(nt);
            return N[k1] * (NT(p[k2]) - NT(r[k2])) + N[k2] * (NT(r[k1]) - NT(p[k1]));
        });
        t.oe[e] = sign_of_difference(p[k2], r[k2]);
        if (t.oe[e] == 0) t.oe[e] = sign_of_difference(r[k1], p[k1]);
    }
    return true;
}

// The side of g's plane the query point lies on (pv: n_g . (C - a); 0 when the point is known
// to lie inside g), and the terms of the perturbation that decide it on the plane (pd: the
// step along the normal, pe: the smaller steps along the other axes).
struct PlaneSide {
    int pv, pd, pe;
};

PlaneSide plane_side(const WindingQuery& q, const D3& a, const D3& b, const D3& c, bool inside_g) {
    auto ng = [&](auto nt, int axis) -> decltype(nt) {
        typedef decltype(nt) NT;
        const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
        return (NT(b[i1]) - NT(a[i1])) * (NT(c[i2]) - NT(a[i2])) -
               (NT(b[i2]) - NT(a[i2])) * (NT(c[i1]) - NT(a[i1]));
    };
    PlaneSide g;
    g.pv = inside_g ? 0 : exact_sign([&](auto nt) -> decltype(nt) {
        typedef decltype(nt) NT;
        const NT* C = q.c(nt);
        return ng(nt, 0) * (C[0] - NT(a[0])) + ng(nt, 1) * (C[1] - NT(a[1])) +
               ng(nt, 2) * (C[2] - NT(a[2]));
    });
    g.pd = exact_sign([&](auto nt) -> decltype(nt) {
        typedef decltype(nt) NT;
        const NT* N = q.n(nt);
        return ng(nt, 0) * N[0] + ng(nt, 1) * N[1] + ng(nt, 2) * N[2];
    });
    g.pe = exact_sign([&](auto nt) -> decltype(nt) { return ng(nt, q.k1); });
    if (g.pe == 0) g.pe = exact_sign([&](auto nt) -> decltype(nt) { return ng(nt, q.k2); });
    return g;
}

// Adds the crossings of the perturbed rays with triangle g to the counts of its operand.
// inside_g: the query point is known to lie inside g (g is the birth triangle of its face).
void count_crossings(const WindingQuery& q, const D3& a, const D3& b, const D3& c, int op,
                     int birth, bool inside_g, SideCount& out) {
    const int k1 = q.k1, k2 = q.k2;
    const int sigma = static_cast<int>(CGAL::orientation(Ki::Point_2(a[k1], a[k2]),
                                                         Ki::Point_2(b[k1], b[k2]),
                                                         Ki::Point_2(c[k1], c[k2])));
    if (sigma == 0) return;  // seen edge-on, no perturbed ray crosses it
    const D3* const corner[3] = {&a, &b, &c};
    SideTurns t;
    if (!side_turns(q, corner, sigma, inside_g, t)) return;
    const PlaneSide g = plane_side(q, a, b, c, inside_g);
    if (g.pv == 0 && t.o0[0] != -sigma && t.o0[1] != -sigma && t.o0[2] != -sigma) {
        // The query point lies on g: g is a coplanar piece of the same place.
        if (out.min_birth < 0 || birth < out.min_birth) out.min_birth = birth;
    }
    // The ray from the point moved to the front (s = 1) and to the back (s = -1).
    for (int s = 1; s >= -1; s -= 2) {
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
            const int side = t.o0[e] != 0 ? t.o0[e] : (t.od[e] != 0 ? s * t.od[e] : t.oe[e]);
            inside = side == sigma;
        }
        if (!inside) continue;
        const int side3 = g.pv != 0 ? g.pv : (g.pd != 0 ? s * g.pd : g.pe);
        if (side3 == 0) throw std::logic_error("mesh_boolean: degenerate winding-number query");
        if (side3 == -sigma) (s > 0 ? out.front : out.back)[static_cast<size_t>(op)] += sigma;
    }
}

// The query from a point inside the conformed face face, born of triangle birth.
WindingQuery make_query(const Prepared& in, const std::array<int, 3>& face, int birth) {
    WindingQuery q;
    const InputTriangle& bt = in.tris[static_cast<size_t>(birth)];
    const D3& a = in.store.coords(bt.v[0]);
    const D3& b = in.store.coords(bt.v[1]);
    const D3& c = in.store.coords(bt.v[2]);
    q.corner[0] = &a;
    q.corner[1] = &b;
    q.corner[2] = &c;
    // The ray runs along the axis where the normal is largest (the first of equals), compared
    // on intervals, and exactly when they cannot tell: a tiny normal has no double value to
    // compare.
    for (int axis = 0; axis < 3; ++axis) q.ni[axis] = normal_component<IT>(a, b, c, axis);
    q.k = -1;
    for (int axis = 0; axis < 3 && q.k < 0; ++axis) {
        bool largest = true;
        for (int other = 0; other < 3 && largest; ++other) {
            if (other == axis) continue;
            const IT d = CGAL::abs(q.ni[axis]) - CGAL::abs(q.ni[other]);
            largest = other < axis ? d.inf() > 0 : d.inf() >= 0;
        }
        if (largest) q.k = axis;
    }
    if (q.k < 0) {
        const ET* ne = q.n(ET());
        ET best = -1;
        for (int axis = 0; axis < 3; ++axis) {
            ET mag = abs(ne[axis]);
            if (mag > best) {
                best = std::move(mag);
                q.k = axis;
            }
        }
    }
    q.k1 = (q.k + 1) % 3;
    q.k2 = (q.k + 2) % 3;
    q.store = &in.store;
    q.face = face;
    in.store.tally(1, 0);
    for (int axis = 0; axis < 3; ++axis)
        q.ci[axis] = (interval_of(in.store, face[0], axis) + interval_of(in.store, face[1], axis) +
                      interval_of(in.store, face[2], axis)) / IT(3);
    q.copy_intervals();
    return q;
}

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

}  // namespace

// The triangles of one operand: its rows, and with grids its active rows and their boxes.
struct WindingQueries::Operand {
    size_t first = 0, last = 0;  // its rows
    size_t active = 0;           // how many of them take part
    std::vector<int> rows;       // the active rows (with grids only)
    std::vector<std::array<double, 6>> box;
    RayGrid grid[3];  // by the axis of the ray

    // The triangles of the query point's grid cell that the ray may meet, visited by row; false
    // (none visited) when there is no grid or the point's interval straddles cells.
    template <typename Visit>
    bool visit_cell(const WindingQuery& q, Visit&& visit) const {
        const int k = q.k, k1 = q.k1, k2 = q.k2;
        const RayGrid& g = grid[k];
        if (g.cells == 0) return false;
        const int x = g.cell(0, q.ci[k1].inf()), y = g.cell(1, q.ci[k2].inf());
        if (x != g.cell(0, q.ci[k1].sup()) || y != g.cell(1, q.ci[k2].sup())) return false;
        const size_t c = static_cast<size_t>(x) * static_cast<size_t>(g.cells) + static_cast<size_t>(y);
        for (const int* j = g.items.data() + g.start[c]; j != g.items.data() + g.start[c + 1]; ++j) {
            const std::array<double, 6>& tb = box[static_cast<size_t>(*j)];
            if (tb[k + 3] < q.ci[k].inf()) continue;
            if (tb[k1] > q.ci[k1].sup() || tb[k1 + 3] < q.ci[k1].inf()) continue;
            if (tb[k2] > q.ci[k2].sup() || tb[k2 + 3] < q.ci[k2].inf()) continue;
            visit(rows[static_cast<size_t>(*j)]);
        }
        return true;
    }

    // Every active triangle that the ray may meet, its box made here.
    template <typename Visit>
    void visit_all(const Prepared& in, const WindingQuery& q, Visit&& visit) const {
        const int k = q.k, k1 = q.k1, k2 = q.k2;
        for (size_t row = first; row < last; ++row) {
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

WindingQueries::WindingQueries(const Prepared& in, size_t queries) : in_(in), ops_(static_cast<size_t>(in.operands)) {
    // The rows of each operand (together, in operand order).
    for (size_t t = 0; t < in.tris.size(); ++t) {
        Operand& ot = ops_[static_cast<size_t>(in.tris[t].op)];
        if (ot.last == 0) ot.first = t;
        ot.last = t + 1;
        ot.active += in.tris[t].active;
    }
    // Grids for many queries.
    if (queries > 64) {
        for (size_t op = 0; op < ops_.size(); ++op) {
            if (ops_[op].active < 64) continue;
            ops_[op].build_grids(in, in.op_box[op]);
        }
    }
}

WindingQueries::~WindingQueries() = default;

SideCount WindingQueries::around(const std::array<int, 3>& face, int birth) const {
    const WindingQuery q = make_query(in_, face, birth);
    SideCount out(in_.operands);
    for (int op = 0; op < in_.operands; ++op) {
        if (in_.op_empty[static_cast<size_t>(op)]) continue;
        const std::array<double, 6>& ob = in_.op_box[static_cast<size_t>(op)];
        bool outside = false;
        for (int axis = 0; axis < 3; ++axis)
            outside = outside || q.ci[axis].sup() < ob[axis] || q.ci[axis].inf() > ob[axis + 3];
        if (outside) continue;
        auto visit = [&](int row) {
            const InputTriangle& g = in_.tris[static_cast<size_t>(row)];
            count_crossings(q, in_.store.coords(g.v[0]), in_.store.coords(g.v[1]), in_.store.coords(g.v[2]), op, row,
                            row == birth, out);
        };
        const Operand& ot = ops_[static_cast<size_t>(op)];
        if (!ot.visit_cell(q, visit)) ot.visit_all(in_, q, visit);
    }
    return out;
}

int winding_at_point(const Prepared& in, int op, size_t first, size_t last, const D3& p, int row) {
    WindingQuery q = make_query(in, {0, 0, 0}, row);
    q.point = &p;
    for (int axis = 0; axis < 3; ++axis) q.ci[axis] = IT(p[static_cast<size_t>(axis)]);
    q.copy_intervals();
    SideCount out(in.operands);
    for (size_t r = first; r < last; ++r) {
        const InputTriangle& g = in.tris[r];
        if (!g.active || g.op != op) continue;
        count_crossings(q, in.store.coords(g.v[0]), in.store.coords(g.v[1]), in.store.coords(g.v[2]), op,
                        static_cast<int>(r), false, out);
    }
    const int w = out.front[static_cast<size_t>(op)];
    return w == out.back[static_cast<size_t>(op)] ? w : INT_MIN;
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
