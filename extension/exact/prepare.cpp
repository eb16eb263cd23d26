// The store of exact points and the first stage of the exact Boolean: the operands' points
// are interned by exact identity, their triangles get global rows, and operands whose faces all
// point inwards are taken reversed.
#include <algorithm>
#include <cfloat>
#include <mpfr.h>

#include "core.h"
#include "epick.h"
#include "operand_check.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// ---------------------------------------------------------------------------------------
// Rounding and the store of exact points

double round_exact(const ET& e, bool* exact) {
    {
        // MPFR rounds once, correctly, at the precision of a double; below the normal range
        // that would round twice, so tiny values take the slow path.
        struct Scratch {
            mpfr_t r;
            Scratch() { mpfr_init2(r, 53); }
            ~Scratch() { mpfr_clear(r); }
        };
        Scratch& scratch = thread_scratch<Scratch>();
        const int inexact = mpfr_set_q(scratch.r, e.get_mpq_t(), MPFR_RNDN);
        const double d = mpfr_get_d(scratch.r, MPFR_RNDN);
        if (std::abs(d) >= DBL_MIN && std::isfinite(d)) {
            if (exact) *exact = inexact == 0;
            return d;
        }
    }
    if (exact) *exact = false;
    std::pair<double, double> r = CGAL::to_interval(e);
    double lo = r.first, hi = r.second;
    if (lo == hi) {
        if (exact) *exact = true;
        return lo;
    }
    // Narrow to two neighbouring doubles, should the interval be wider than that.
    while (std::nextafter(lo, hi) != hi) {
        const double mid = lo / 2 + hi / 2;
        if (!(mid > lo && mid < hi)) break;
        const int s = CGAL::compare(e, ET(mid));
        if (s == 0) {
            if (exact) *exact = true;
            return mid;
        }
        (s < 0 ? hi : lo) = mid;
    }
    const ET half = (ET(lo) + ET(hi)) / 2;
    const int s = CGAL::compare(e, half);
    if (s < 0) return lo;
    if (s > 0) return hi;
    std::uint64_t bits;
    std::memcpy(&bits, &lo, sizeof bits);
    return (bits & 1u) == 0 ? lo : hi;
}

std::vector<int> VertexStore::set_inputs(std::vector<D3> pts) {
    for (D3& p : pts) p = normalised(p);
    // Sorted by x alone, kept next to the index (few cache misses), then runs of equal x
    // by the whole point.
    std::vector<std::pair<double, int>> order(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) order[i] = {pts[i][0], static_cast<int>(i)};
    std::sort(order.begin(), order.end());
    for (auto run = order.begin(); run != order.end();) {
        auto end = run + 1;
        while (end != order.end() && end->first == run->first) ++end;
        if (end - run > 1)
            std::sort(run, end, [&pts](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                return pts[static_cast<size_t>(a.second)] < pts[static_cast<size_t>(b.second)];
            });
        run = end;
    }
    std::vector<int> id(pts.size());
    // Room for constructed points too: pages are only touched once used, and the points
    // are not copied as the store grows.
    coords_.reserve(pts.size() + pts.size() / 2 + 1024);
    for (const std::pair<double, int>& o : order) {
        const D3& p = pts[static_cast<size_t>(o.second)];
        if (coords_.empty() || coords_.back() != p) coords_.push_back(p);
        id[static_cast<size_t>(o.second)] = static_cast<int>(coords_.size()) - 1;
    }
    inputs_ = static_cast<int>(coords_.size());
    return id;
}

// ---------------------------------------------------------------------------------------
// Prepare

namespace {

// The input points that some proper triangle uses, in the order first used; local[i][v]: the
// place of vertex v of operand i among them (-1: unused).
std::vector<D3> used_points(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                            std::vector<std::vector<int>>& local) {
    local.resize(V.size());
    std::vector<D3> pts;
    {
        size_t total = 0;
        for (const VertexMatrix& v : V) total += static_cast<size_t>(v.rows());
        pts.reserve(total);
    }
    for (size_t i = 0; i < V.size(); ++i) {
        local[i].assign(static_cast<size_t>(V[i].rows()), -1);
        for (Eigen::Index r = 0; r < F[i].rows(); ++r) {
            if (!is_proper_face(F[i], r)) continue;
            for (int c = 0; c < 3; ++c) {
                const int v = F[i](r, c);
                int& slot = local[i][static_cast<size_t>(v)];
                if (slot >= 0) continue;
                slot = static_cast<int>(pts.size());
                pts.push_back(D3{V[i](v, 0), V[i](v, 1), V[i](v, 2)});
            }
        }
    }
    return pts;
}

// Face r of operand op on the store's points (local: the operand's places among the used
// points, ids: their store ids). It takes part when proper, with three corners apart and not
// on one line.
InputTriangle input_triangle(const VertexStore& store, const FaceMatrix& F, Eigen::Index r, int op,
                             const std::vector<int>& local, const std::vector<int>& ids) {
    InputTriangle t;
    t.op = op;
    t.active = is_proper_face(F, r);
    for (int c = 0; c < 3; ++c) {
        const int slot = local[static_cast<size_t>(F(r, c))];
        t.v[c] = slot < 0 ? -1 : ids[static_cast<size_t>(slot)];
    }
    if (t.active) {
        t.active = t.v[0] != t.v[1] && t.v[1] != t.v[2] && t.v[2] != t.v[0] &&
                   !CGAL::collinear(epick_point(store.coords(t.v[0])), epick_point(store.coords(t.v[1])),
                                    epick_point(store.coords(t.v[2])));
    }
    return t;
}

}  // namespace

void prepare(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F, Prepared& in) {
    in.operands = static_cast<int>(V.size());
    in.op_box.assign(V.size(), {HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL});
    in.op_empty.assign(V.size(), true);
    // Input points used by some triangle, interned all at once.
    std::vector<std::vector<int>> local;
    const std::vector<int> ids = in.store.set_inputs(used_points(V, F, local));
    size_t rows = 0;
    for (const FaceMatrix& f : F) rows += static_cast<size_t>(f.rows());
    in.tris.reserve(rows);
    for (size_t i = 0; i < V.size(); ++i) {
        for (Eigen::Index r = 0; r < F[i].rows(); ++r) {
            const InputTriangle t = input_triangle(in.store, F[i], r, static_cast<int>(i), local[i], ids);
            if (t.active) {
                in.op_empty[i] = false;
                std::array<double, 6>& b = in.op_box[i];
                for (int c = 0; c < 3; ++c) {
                    const D3& p = in.store.coords(t.v[c]);
                    for (int k = 0; k < 3; ++k) {
                        b[k] = std::min(b[k], p[k]);
                        b[k + 3] = std::max(b[k + 3], p[k]);
                    }
                }
            }
            in.tris.push_back(t);
        }
    }
}

namespace {

// Calls visit with the differences of the corners from o of each active triangle of rows
// [first, last), in number type NT.
template <typename NT, typename Visit>
void each_triangle_from(const Prepared& in, size_t first, size_t last, const D3& o, Visit&& visit) {
    for (size_t r = first; r < last; ++r) {
        const InputTriangle& t = in.tris[r];
        if (!t.active) continue;
        NT d[3][3];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                d[c][k] = NT(in.store.coords(t.v[c])[static_cast<size_t>(k)]) - NT(o[static_cast<size_t>(k)]);
        visit(d);
    }
}

template <typename NT>
NT determinant(const NT (&d)[3][3]) {
    return d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
           d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
}

// Sign of the volume enclosed by the active triangles of rows [first, last), seen from o,
// summed in doubles with a bound on the rounding error: each term is a determinant of
// differences, whose error is below a few units in the last place of the sum of the absolute
// values of its products; summing n terms adds at most n more. 0 when the bound does not tell.
int volume_sign_in_doubles(const Prepared& in, size_t first, size_t last, const D3& o) {
    double total = 0, magnitude = 0;
    size_t n = 0;
    each_triangle_from<double>(in, first, last, o, [&](const double (&d)[3][3]) {
        total += determinant(d);
        magnitude += std::abs(d[0][0]) * (std::abs(d[1][1] * d[2][2]) + std::abs(d[1][2] * d[2][1])) +
                     std::abs(d[0][1]) * (std::abs(d[1][0] * d[2][2]) + std::abs(d[1][2] * d[2][0])) +
                     std::abs(d[0][2]) * (std::abs(d[1][0] * d[2][1]) + std::abs(d[1][1] * d[2][0]));
        ++n;
    });
    const double bound = magnitude * (static_cast<double>(n) + 16) * 0x1p-50;
    if (std::isfinite(magnitude) && magnitude > 0x1p-900 && std::abs(total) > bound) return total > 0 ? 1 : -1;
    return 0;
}

// Sign of the volume enclosed by the active triangles of rows [first, last), exactly.
int volume_sign_exactly(const Prepared& in, size_t first, size_t last, const D3& o) {
    ET total(0);
    each_triangle_from<ET>(in, first, last, o, [&](const ET (&d)[3][3]) { total += determinant(d); });
    return static_cast<int>(CGAL::sign(total));
}

// Sign of the volume enclosed by operand op's active triangles (rows [first, last)): in
// doubles first, exactly when they cannot tell.
int volume_sign(const Prepared& in, size_t first, size_t last) {
    const InputTriangle* origin = nullptr;
    for (size_t r = first; r < last && !origin; ++r)
        if (in.tris[r].active) origin = &in.tris[r];
    if (!origin) return 0;
    const D3& o = in.store.coords(origin->v[0]);
    const int sign = volume_sign_in_doubles(in, first, last, o);
    return sign != 0 ? sign : volume_sign_exactly(in, first, last, o);
}

}  // namespace

void reverse_inward_operands(Prepared& in, std::vector<Notice>& notices) {
    size_t first = 0;
    for (int op = 0; op < in.operands; ++op) {
        size_t last = first;
        while (last < in.tris.size() && in.tris[last].op == op) ++last;
        if (volume_sign(in, first, last) < 0) {
            for (size_t r = first; r < last; ++r) std::swap(in.tris[r].v[1], in.tris[r].v[2]);
            notices.push_back(Notice{op, "its faces all point inwards (negative volume): it is taken reversed"});
        }
        first = last;
    }
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
