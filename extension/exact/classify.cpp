// Patches and classification: the conformed faces are joined into patches across edges that
// no other surface passes; one exact winding-number query per group of patches linked across
// crossings of two operands gives the winding numbers in front of and behind each patch, the
// others follow by plane tests, and the rules decide whether and how each patch is kept.
#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "epick.h"
#include "stages.h"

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
class PatchFinder {
public:
    PatchFinder(const Prepared& in, const Conformed& cf) : in_(in), cf_(cf), uf_(cf.face.size()) {}

    std::vector<int> run(std::vector<EdgeCrossing>& crossings) {
        bucket_sides();
        for (size_t v = 0; v + 1 < start_.size(); ++v) {
            const Side_it first = sides_.begin() + start_[v], last = sides_.begin() + start_[v + 1];
            std::sort(first, last, [&](const Side& x, const Side& y) {
                return x.other != y.other ? x.other < y.other : op_of(x) < op_of(y);
            });
            for (Side_it i = first; i != last;) {
                Side_it edge_end = i + 1;
                while (edge_end != last && edge_end->other == i->other) ++edge_end;
                visit_edge(static_cast<int>(v), i, edge_end, crossings);
                i = edge_end;
            }
        }
        // Each face's label is its root, written over its parent.
        for (size_t f = 0; f < cf_.face.size(); ++f) uf_.parent[f] = uf_.find(static_cast<int>(f));
        return std::move(uf_.parent);
    }

private:
    // One side of a face: the larger vertex of the edge (the smaller is the bucket's), and the
    // face. Its operand and the face's corner off the edge are looked up.
    struct Side {
        int other;
        int face;
    };
    typedef std::vector<Side>::iterator Side_it;

    int op_of(const Side& s) const {
        return in_.tris[static_cast<size_t>(cf_.birth[static_cast<size_t>(s.face)])].op;
    }

    // The face's corner off edge (v, other).
    int third(int v, const Side& s) const {
        const std::array<int, 3>& f = cf_.face[static_cast<size_t>(s.face)];
        for (int c : f)
            if (c != v && c != s.other) return c;
        return -1;
    }

    // Sides bucketed by the smaller vertex of their edge (a counting sort):
    // sides_[start_[v] .. start_[v + 1]).
    void bucket_sides() {
        start_.assign(static_cast<size_t>(in_.store.size()) + 1, 0);
        for (const std::array<int, 3>& f : cf_.face)
            for (int c = 0; c < 3; ++c) ++start_[static_cast<size_t>(std::min(f[c], f[(c + 1) % 3])) + 1];
        std::partial_sum(start_.begin(), start_.end(), start_.begin());
        sides_.resize(cf_.face.size() * 3);
        // start_[v] runs through v's slots, ending where v + 1 starts; then moved back by one.
        for (size_t f = 0; f < cf_.face.size(); ++f) {
            for (int c = 0; c < 3; ++c) {
                const int a = cf_.face[f][c], b = cf_.face[f][(c + 1) % 3];
                sides_[static_cast<size_t>(start_[static_cast<size_t>(std::min(a, b))]++)] =
                    Side{std::max(a, b), static_cast<int>(f)};
            }
        }
        for (size_t v = start_.size() - 1; v > 0; --v) start_[v] = start_[v - 1];
        start_[0] = 0;
    }

    // The sides [first, last) of edge (v, first->other), sorted by operand.
    void visit_edge(int v, Side_it first, Side_it last, std::vector<EdgeCrossing>& crossings) {
        // Copies meeting alone are told first: on an operand's own copy every edge lies on
        // another surface.
        const bool joins = (last - first > 2 && only_copies_meet(v, first, last)) ||
                           !cf_.cut_edges.count(edge_key(v, first->other));
        // Two faces of one operand, alone at the edge, are joined.
        for (Side_it g = first; g != last;) {
            Side_it e = g + 1;
            while (e != last && op_of(*e) == op_of(*g)) ++e;
            if (joins && e - g == 2) uf_.join(g->face, (g + 1)->face);
            g = e;
        }
        if (!joins) note_crossing(v, first, last, crossings);
    }

    // An edge on other surfaces still joins two faces when every surface there is the same
    // pair of triangles (an operand and its copy, in either orientation): no surface passes
    // between the faces, so the winding numbers go on across.
    bool only_copies_meet(int v, Side_it first, Side_it last) const {
        bool joins = true;
        int thirds[2] = {-1, -1};
        for (Side_it g = first; g != last && joins; g += 2) {
            joins = last - g >= 2 && op_of(*(g + 1)) == op_of(*g) && (g + 2 == last || op_of(*(g + 2)) != op_of(*g));
            if (!joins) break;
            const int t0 = std::min(third(v, *g), third(v, *(g + 1))), t1 = std::max(third(v, *g), third(v, *(g + 1)));
            if (g == first) {
                thirds[0] = t0;
                thirds[1] = t1;
            } else {
                joins = thirds[0] == t0 && thirds[1] == t1;
            }
        }
        return joins && last - first > 2;
    }

    // Two operands crossing along the edge, each triangle cut by the other's plane: their
    // winding numbers change there in a way a plane test tells.
    void note_crossing(int v, Side_it first, Side_it last, std::vector<EdgeCrossing>& crossings) const {
        if (last - first != 4 || op_of(*first) != op_of(*(first + 1)) || op_of(*(first + 2)) != op_of(*(first + 3)) ||
            op_of(*first) == op_of(*(first + 2)))
            return;
        const Side_it x = first, y = first + 2;
        const int bx = cf_.birth[static_cast<size_t>(x->face)], by = cf_.birth[static_cast<size_t>(y->face)];
        if (bx != cf_.birth[static_cast<size_t>((x + 1)->face)] || by != cf_.birth[static_cast<size_t>((y + 1)->face)])
            return;
        crossings.push_back(EdgeCrossing{{x->face, (x + 1)->face}, {third(v, *x), third(v, *(x + 1))}, by});
        crossings.push_back(EdgeCrossing{{y->face, (y + 1)->face}, {third(v, *y), third(v, *(y + 1))}, bx});
    }

    const Prepared& in_;
    const Conformed& cf_;
    UnionFind uf_;
    std::vector<int> start_;
    std::vector<Side> sides_;
};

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

// The winding numbers of every operand just in front of and just behind face (born of
// triangle birth), from the crossings of the perturbed rays with the operands' triangles.
SideCount winding_around(const Prepared& in, const std::vector<OperandTriangles>& ops,
                         const std::array<int, 3>& face, int birth) {
    const WindingQuery q = make_query(in, face, birth);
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

// The rows of each operand (together, in operand order).
std::vector<OperandTriangles> operand_triangles(const Prepared& in) {
    std::vector<OperandTriangles> ops(static_cast<size_t>(in.operands));
    for (size_t t = 0; t < in.tris.size(); ++t) {
        OperandTriangles& ot = ops[static_cast<size_t>(in.tris[t].op)];
        if (ot.last == 0) ot.first = t;
        ot.last = t + 1;
        ot.active += in.tris[t].active;
    }
    return ops;
}

// The patches, numbered in the order of their labels: roots[p] is the label (root face) of
// patch p, patch_of[f] the patch whose root is face f (-1 for other faces).
struct PatchList {
    std::vector<int> roots;
    std::vector<int> patch_of;

    PatchList(const Conformed& cf, const std::vector<int>& label) : patch_of(cf.face.size(), -1) {
        for (size_t f = 0; f < cf.face.size(); ++f)
            if (label[f] == static_cast<int>(f)) {
                patch_of[f] = static_cast<int>(roots.size());
                roots.push_back(static_cast<int>(f));
            }
    }
};

// Side of the plane through a, b, d that store point id lies on (the orientation of a, b, d,
// id).
int side_of_plane(const VertexStore& store, const D3& a, const D3& b, const D3& d, int id) {
    if (store.is_input(id))
        return static_cast<int>(
            CGAL::orientation(epick_point(a), epick_point(b), epick_point(d), epick_point(store.coords(id))));
    {
        // Intervals under one change of rounding mode; exactly when they cannot tell.
        CGAL::Protect_FPU_rounding<true> guard;
        IF r(0);
        for (int axis = 0; axis < 3; ++axis) {
            const IT p = interval_of(store, id, axis);
            r += normal_component<IF>(a, b, d, axis) * (IF(p.inf(), p.sup()) - IF(a[static_cast<size_t>(axis)]));
        }
        const CGAL::Uncertain<CGAL::Sign> sign = CGAL::sign(r);
        store.tally(1, CGAL::is_certain(sign) ? 0 : 1);
        if (CGAL::is_certain(sign)) return static_cast<int>(CGAL::get_certain(sign));
    }
    ET r(0);
    for (int axis = 0; axis < 3; ++axis)
        r += normal_component<ET>(a, b, d, axis) * (exact_of(store, id, axis) - ET(a[static_cast<size_t>(axis)]));
    return static_cast<int>(CGAL::sign(r));
}

// Patches next to each other across a crossing of one other operand differ only in that
// operand's winding number, by what the side of its plane tells: one query for each group of
// patches so linked, the others follow from it.
struct Link {
    int patch, crossing, side;  // side: which face of the crossing lies in `patch`
};

struct PatchLinks {
    std::vector<std::vector<Link>> of_patch;
    // Per crossing, the winding number of its operand behind face[1] less that behind face[0].
    std::vector<int> inside_after;
};

// The links across the crossings (none when not on).
PatchLinks link_patches(const Prepared& in, const std::vector<int>& label, const PatchList& patches,
                        const std::vector<EdgeCrossing>& crossings, bool on) {
    PatchLinks links;
    links.of_patch.resize(patches.roots.size());
    links.inside_after.assign(crossings.size(), 0);
    const size_t linked = on ? crossings.size() : 0;
    for (size_t c = 0; c < linked; ++c) {
        const EdgeCrossing& x = crossings[c];
        const int p0 = patches.patch_of[static_cast<size_t>(label[static_cast<size_t>(x.face[0])])];
        const int p1 = patches.patch_of[static_cast<size_t>(label[static_cast<size_t>(x.face[1])])];
        if (p0 == p1) continue;
        const InputTriangle& g = in.tris[static_cast<size_t>(x.plane_row)];
        const D3& a = in.store.coords(g.v[0]);
        const D3& b = in.store.coords(g.v[1]);
        const D3& d = in.store.coords(g.v[2]);
        const int s0 = side_of_plane(in.store, a, b, d, x.third[0]), s1 = side_of_plane(in.store, a, b, d, x.third[1]);
        if (s0 == 0 || s1 == 0 || s0 == s1) continue;
        // Behind an outward face is one more turn of its operand than in front of it.
        links.inside_after[c] = s1 < 0 ? 1 : -1;
        links.of_patch[static_cast<size_t>(p0)].push_back(Link{p1, static_cast<int>(c), 0});
        links.of_patch[static_cast<size_t>(p1)].push_back(Link{p0, static_cast<int>(c), 1});
    }
    return links;
}

// Which patches are queried (the lowest of each linked group), and the order in which the
// others follow, breadth first: `via` holds the patch and link each of them follows from.
struct QueryPlan {
    std::vector<int> queried, order;
    std::vector<std::pair<int, Link>> via;
};

// doubtful: per patch, whether its winding numbers may be wrong away from its query point
// (empty: none is); the patches following from those are reached last, from the others where
// they can be.
QueryPlan plan_queries(const std::vector<std::vector<Link>>& links, const std::vector<char>& doubtful = {}) {
    QueryPlan plan;
    std::vector<char> seen(links.size(), 0);
    plan.via.assign(links.size(), {-1, Link{-1, -1, 0}});
    std::vector<char> passes_doubt(doubtful.empty() ? 0 : links.size(), 0);
    std::vector<int> later;
    for (size_t p = 0; p < links.size(); ++p) {
        if (seen[p]) continue;
        seen[p] = 1;
        plan.queried.push_back(static_cast<int>(p));
        plan.order.push_back(static_cast<int>(p));
        size_t next = plan.order.size() - 1, deferred = 0;
        later.clear();
        for (;;) {
            int at;
            if (next < plan.order.size()) {
                at = plan.order[next++];
                if (!doubtful.empty()) {
                    const int from = plan.via[static_cast<size_t>(at)].first;
                    passes_doubt[static_cast<size_t>(at)] =
                        doubtful[static_cast<size_t>(at)] || (from >= 0 && passes_doubt[static_cast<size_t>(from)]);
                    if (passes_doubt[static_cast<size_t>(at)]) {
                        later.push_back(at);
                        continue;
                    }
                }
            } else if (deferred < later.size()) {
                at = later[deferred++];
            } else {
                break;
            }
            for (const Link& l : links[static_cast<size_t>(at)]) {
                if (seen[static_cast<size_t>(l.patch)]) continue;
                seen[static_cast<size_t>(l.patch)] = 1;
                plan.via[static_cast<size_t>(l.patch)] = {at, l};
                plan.order.push_back(l.patch);
            }
        }
    }
    return plan;
}

// The operands' triangles for queries, with grids for many queries.
std::vector<OperandTriangles> query_operands(const Prepared& in, size_t queries) {
    std::vector<OperandTriangles> ops = operand_triangles(in);
    if (queries > 64) {
        for (size_t op = 0; op < ops.size(); ++op) {
            if (ops[op].active < 64) continue;
            ops[op].build_grids(in, in.op_box[op]);
        }
    }
    return ops;
}

// The winding numbers of the queried patches. With many queries, each ray looks only at the
// triangles of its grid cell; a few queries scan the operands instead of paying for the grids.
// The queries only read the prepared input: with many patches, a second thread takes every
// other one. Only the operands with a nonzero winding number on some side are kept for each
// patch: a handful, however many operands there are.
void query_windings(Context& cx, const Prepared& in, const Conformed& cf, const PatchList& patches,
                    const std::vector<int>& queried, std::vector<Windings>& counts) {
    const std::vector<OperandTriangles> ops = query_operands(in, queried.size());
    cx.counters.winding_queries += queried.size();
    auto query = [&](size_t first, size_t step) {
        for (size_t i = first; i < queried.size(); i += step) {
            const size_t p = static_cast<size_t>(queried[i]);
            const size_t f = static_cast<size_t>(patches.roots[p]);
            counts[p] = Windings(winding_around(in, ops, cf.face[f], cf.birth[f]));
        }
    };
    run_interleaved(cx, queried.size(), query);
}

// Where crossings were left uncut (see cull_pairs), a patch may span one: its winding numbers
// are those of its query point, and it is decided rightly from them (such a patch lies wholly
// inside the covering operands), but elsewhere on it they may be wrong in the entries of the
// operands whose crossings it may span (its own doubts: those of a box left out that meets one
// of its faces). Patches following from it take those doubts on; where the other entries do not
// already drop them (a covering operand around them on both sides), they are queried themselves,
// and those following from them start afresh.
struct Doubts {
    typedef std::vector<int> Ops;  // ascending
    Context& cx;
    const Prepared& in;
    const Conformed& cf;
    const PatchList& patches;
    std::vector<Ops> own, doubt;
    std::vector<OperandTriangles> ops;
    bool have_ops = false;

    Doubts(Context& c, const Prepared& i, const Conformed& f, const std::vector<int>& label, const PatchList& p)
        : cx(c), in(i), cf(f), patches(p), own(p.roots.size()), doubt(p.roots.size()) {
        for (size_t face = 0; face < cf.face.size(); ++face) {
            Conformed::LeftOut key;
            key.row = cf.birth[face];
            const auto range = std::equal_range(cf.left_out.begin(), cf.left_out.end(), key);
            if (range.first == range.second) continue;
            std::array<double, 6> box{HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (int v : cf.face[face]) {
                const D3& q = in.store.coords(v);
                for (size_t k = 0; k < 3; ++k) {
                    // The exact point lies within a step of its nearest double.
                    box[k] = std::min(box[k], std::nextafter(q[k], -HUGE_VAL));
                    box[k + 3] = std::max(box[k + 3], std::nextafter(q[k], HUGE_VAL));
                }
            }
            Ops& o = own[static_cast<size_t>(patches.patch_of[static_cast<size_t>(label[face])])];
            for (auto e = range.first; e != range.second; ++e) {
                bool meet = true;
                for (size_t k = 0; k < 3 && meet; ++k) meet = e->box[k] <= box[k + 3] && box[k] <= e->box[k + 3];
                if (meet && !std::binary_search(o.begin(), o.end(), e->other_op))
                    o.insert(std::lower_bound(o.begin(), o.end(), e->other_op), e->other_op);
            }
        }
    }

    // Patch p has just followed from patch from.
    void check(int p, int from, std::vector<Windings>& counts) {
        Ops& d = doubt[static_cast<size_t>(p)];
        const Ops& a = doubt[static_cast<size_t>(from)];
        const Ops& b = own[static_cast<size_t>(from)];
        d.clear();
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
        if (d.empty()) return;
        for (const std::array<int, 3>& e : counts[static_cast<size_t>(p)].nonzero)
            if (cf.covers[static_cast<size_t>(e[0])] && e[1] > 0 && e[2] > 0 && !std::binary_search(d.begin(), d.end(), e[0]))
                return;  // dropped whatever the doubtful entries
        if (!have_ops) {
            ops = query_operands(in, 65);
            have_ops = true;
        }
        ++cx.counters.winding_queries;
        const size_t f = static_cast<size_t>(patches.roots[static_cast<size_t>(p)]);
        counts[static_cast<size_t>(p)] = Windings(winding_around(in, ops, cf.face[f], cf.birth[f]));
        d.clear();
    }
};

// The winding numbers of the other patches, each from the patch it follows across a crossing
// (checked by doubts, when crossings were left uncut).
void follow_links(const Prepared& in, const Conformed& cf, const PatchList& patches,
                  const std::vector<EdgeCrossing>& crossings, const PatchLinks& links, const QueryPlan& plan,
                  std::vector<Windings>& counts, Doubts* doubts) {
    for (int p : plan.order) {
        const auto& v = plan.via[static_cast<size_t>(p)];
        if (v.first < 0) continue;
        const EdgeCrossing& x = crossings[static_cast<size_t>(v.second.crossing)];
        Windings w = counts[static_cast<size_t>(v.first)];
        // From the patch holding the link's side of the crossing to the patch on the other.
        const int gain = links.inside_after[static_cast<size_t>(v.second.crossing)];
        w.add(in.tris[static_cast<size_t>(x.plane_row)].op, v.second.side == 0 ? gain : -gain);
        // A surface lying on one of the two patches would lie on the crossing too: neither is
        // covered (kept as found, should the parent be).
        if (w.min_birth >= cf.birth[static_cast<size_t>(patches.roots[static_cast<size_t>(v.first)])]) w.min_birth = -1;
        counts[static_cast<size_t>(p)] = std::move(w);
        if (doubts) doubts->check(p, v.first, counts);
    }
}

// The rules applied to each patch's winding numbers in front and behind: the decision per
// label. A patch lying on a piece of lower birth is left to that piece (dropped).
std::vector<signed char> decide(const Prepared& in, const Conformed& cf, const PatchList& patches,
                                const std::vector<Windings>& counts, const WindingRule& winding,
                                const KeepRule& keep) {
    std::vector<signed char> decision(cf.face.size(), 0);
    std::vector<int> front(static_cast<size_t>(in.operands), 0), back(front);
    for (size_t i = 0; i < patches.roots.size(); ++i) {
        const size_t f = static_cast<size_t>(patches.roots[i]);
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

}  // namespace

int winding_at_point(const Prepared& in, int op, size_t first, size_t last, const D3& p, int row) {
    WindingQuery q = make_query(in, {0, 0, 0}, row);
    q.point = &p;
    for (int axis = 0; axis < 3; ++axis) q.ci[axis] = IT(p[static_cast<size_t>(axis)]);
    q.copy_intervals();
    SideCount out;
    out.front.assign(static_cast<size_t>(in.operands), 0);
    out.back.assign(static_cast<size_t>(in.operands), 0);
    for (size_t r = first; r < last; ++r) {
        const InputTriangle& g = in.tris[r];
        if (!g.active || g.op != op) continue;
        count_crossings(q, in.store.coords(g.v[0]), in.store.coords(g.v[1]), in.store.coords(g.v[2]), op,
                        static_cast<int>(r), false, out);
    }
    const int w = out.front[static_cast<size_t>(op)];
    return w == out.back[static_cast<size_t>(op)] ? w : INT_MIN;
}

std::vector<int> patches(const Prepared& in, const Conformed& cf, std::vector<EdgeCrossing>& crossings) {
    return PatchFinder(in, cf).run(crossings);
}

std::vector<signed char> classify(Context& cx, const Prepared& in, const Conformed& cf,
                                  const std::vector<int>& label, const std::vector<EdgeCrossing>& crossings,
                                  const WindingRule& winding, const KeepRule& keep) {
    const PatchList patches(cf, label);
    const PatchLinks links = link_patches(in, label, patches, crossings, cx.options.patch_links);
    std::unique_ptr<Doubts> doubts;
    std::vector<char> doubtful;
    if (!cf.left_out.empty()) {
        doubts.reset(new Doubts(cx, in, cf, label, patches));
        doubtful.resize(patches.roots.size());
        for (size_t p = 0; p < doubtful.size(); ++p) doubtful[p] = !doubts->own[p].empty();
    }
    const QueryPlan plan = plan_queries(links.of_patch, doubtful);
    std::vector<Windings> counts(patches.roots.size());
    query_windings(cx, in, cf, patches, plan.queried, counts);
    follow_links(in, cf, patches, crossings, links, plan, counts, doubts.get());
    cx.counters.patches = patches.roots.size();
    for (const Windings& w : counts) cx.counters.winding_entries += w.nonzero.size();
    return decide(in, cf, patches, counts, winding, keep);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
