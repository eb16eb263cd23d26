// The exact constructions of the points the Boolean makes (crossings of an edge and a plane,
// common points of three planes, crossings of two sides in one plane), and the store of exact
// points, which makes a constructed point's exact value again from how it was made whenever a
// reader asks for it.
#include "core.h"
#include "stages.h"

#include <cfloat>
#include <climits>
#include <mpfr.h>

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

// A GMP integer that frees itself; kept in per-thread scratch so that its limbs are allocated
// once, and passed straight to the mpz functions.
struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    operator mpz_ptr() const { return const_cast<mpz_ptr>(v); }
};

// Every nonzero double is an integer multiple of 2^(e - 53) for its exponent e: writes the
// coordinates of the n points as integers in units of the smallest such power among them and
// answers that power's exponent (INT_MAX when every coordinate is zero).
int to_common_unit(const D3* const* pts, int n, Mpz (*z)[3]) {
    int emin = INT_MAX;
    for (int i = 0; i < n; ++i)
        for (double d : *pts[i])
            if (d != 0) {
                int e;
                std::frexp(d, &e);
                emin = std::min(emin, e - 53);
            }
    if (emin == INT_MAX) return emin;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const double d = (*pts[i])[static_cast<size_t>(k)];
            if (d == 0) {
                mpz_set_ui(z[i][k], 0);
                continue;
            }
            int e;
            mpz_set_d(z[i][k], std::ldexp(std::frexp(d, &e), 53));  // an integer below 2^53
            mpz_mul_2exp(z[i][k], z[i][k], static_cast<mp_bitcnt_t>(e - 53 - emin));
        }
    return emin;
}

// Back from units of 2^emin: q, whose numerator and denominator are set, is reduced and scaled.
void from_common_unit(mpq_ptr q, int emin) {
    mpq_canonicalize(q);
    if (emin > 0)
        mpq_mul_2exp(q, q, static_cast<mp_bitcnt_t>(emin));
    else if (emin < 0)
        mpq_div_2exp(q, q, static_cast<mp_bitcnt_t>(-emin));
}

// The integers of edge_plane_point, kept per thread from call to call.
struct EdgePlaneScratch {
    Mpz z[5][3], u[3], v[3], n[3], da, db, den, t;
};

// Coordinate k of the crossing is (b_k da - a_k db) / den in units of 2^emin (the answer; 0
// when every coordinate is zero).
int edge_plane_integers(const D3& a, const D3& b, const D3& p0, const D3& p1, const D3& p2, EdgePlaneScratch& w) {
    const D3* pts[5] = {&a, &b, &p0, &p1, &p2};
    int emin = to_common_unit(pts, 5, w.z);
    if (emin == INT_MAX) emin = 0;
    for (int k = 0; k < 3; ++k) {
        mpz_sub(w.u[k], w.z[3][k], w.z[2][k]);
        mpz_sub(w.v[k], w.z[4][k], w.z[2][k]);
    }
    for (int k = 0; k < 3; ++k) {
        mpz_mul(w.n[k], w.u[(k + 1) % 3], w.v[(k + 2) % 3]);
        mpz_submul(w.n[k], w.u[(k + 2) % 3], w.v[(k + 1) % 3]);
    }
    mpz_set_ui(w.da, 0);
    mpz_set_ui(w.db, 0);
    for (int k = 0; k < 3; ++k) {
        mpz_sub(w.t, w.z[0][k], w.z[2][k]);
        mpz_addmul(w.da, w.n[k], w.t);
        mpz_sub(w.t, w.z[1][k], w.z[2][k]);
        mpz_addmul(w.db, w.n[k], w.t);
    }
    mpz_sub(w.den, w.da, w.db);
    return emin;
}

void edge_plane_numerator(const EdgePlaneScratch& w, int k, mpz_ptr out) {
    mpz_mul(out, w.z[1][k], w.da);
    mpz_submul(out, w.z[0][k], w.db);
}

}  // namespace

// Made directly in integers: every double is an integer multiple of the smallest unit among
// them, so the crossing is a quotient of two integer polynomials. This is much cheaper than
// evaluating the same construction through the lazy kernel.
E3 edge_plane_point(const D3& a, const D3& b, const D3& p0, const D3& p1, const D3& p2) {
    EdgePlaneScratch& w = thread_scratch<EdgePlaneScratch>();
    const int emin = edge_plane_integers(a, b, p0, p1, p2, w);
    E3 c;
    for (int k = 0; k < 3; ++k) {
        mpq_ptr q = c[static_cast<size_t>(k)].get_mpq_t();
        edge_plane_numerator(w, k, mpq_numref(q));
        mpz_set(mpq_denref(q), w.den);
        from_common_unit(q, emin);
    }
    return c;
}

// MPFR rounds the quotient once, correctly, at the precision of a double, whether or not it is
// in lowest terms, and the power of two scales it exactly: the same double as round_exact of
// the reduced value wherever that takes its fast path (a normal double); elsewhere the point
// is made as before.
Made edge_plane_made(const D3& a, const D3& b, const D3& p0, const D3& p1, const D3& p2, const Recipe& how) {
    struct Scratch {
        EdgePlaneScratch w;
        Mpz num;
        mpfr_t r;
        Scratch() { mpfr_init2(r, 53); }
        ~Scratch() { mpfr_clear(r); }
    };
    Scratch& s = thread_scratch<Scratch>();
    const int emin = edge_plane_integers(a, b, p0, p1, p2, s.w);
    Made m;
    m.how = how;
    if (mpz_sgn(s.w.den.v) != 0) {
        if (mpz_sgn(s.w.den.v) < 0) {
            mpz_neg(s.w.da, s.w.da);
            mpz_neg(s.w.db, s.w.db);
            mpz_neg(s.w.den, s.w.den);
        }
        int k = 0;
        for (; k < 3; ++k) {
            edge_plane_numerator(s.w, k, s.num);
            double d = 0;
            int inexact = 0;
            if (mpz_sgn(s.num.v) != 0) {
                mpq_t q;  // a view of the two integers, not in lowest terms
                *mpq_numref(q) = *s.num.v;
                *mpq_denref(q) = *s.w.den.v;
                inexact = mpfr_set_q(s.r, q, MPFR_RNDN);
                mpfr_mul_2si(s.r, s.r, emin, MPFR_RNDN);
                d = mpfr_get_d(s.r, MPFR_RNDN);
                if (!(std::abs(d) >= DBL_MIN && std::isfinite(d))) break;
            }
            m.rounded[static_cast<size_t>(k)] = d;
            if (inexact == 0) m.exact_bits |= 1u << k;
        }
        if (k == 3) return m;
    }
    return Made(edge_plane_point(a, b, p0, p1, p2), how);
}

// Made in integers as edge_plane_point.
bool three_planes_point(const D3* const c[9], E3& f) {
    // Integers of this thread, kept from call to call.
    struct Scratch {
        Mpz z[9][3], u[3], v[3], n[3][3], d[3], cr[3][3], den;
    };
    Scratch& w = thread_scratch<Scratch>();
    const int emin = to_common_unit(c, 9, w.z);
    if (emin == INT_MAX) return false;
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 3; ++k) {
            mpz_sub(w.u[k], w.z[3 * t + 1][k], w.z[3 * t][k]);
            mpz_sub(w.v[k], w.z[3 * t + 2][k], w.z[3 * t][k]);
        }
        for (int k = 0; k < 3; ++k) {
            mpz_mul(w.n[t][k], w.u[(k + 1) % 3], w.v[(k + 2) % 3]);
            mpz_submul(w.n[t][k], w.u[(k + 2) % 3], w.v[(k + 1) % 3]);
        }
        mpz_mul(w.d[t], w.n[t][0], w.z[3 * t][0]);
        mpz_addmul(w.d[t], w.n[t][1], w.z[3 * t][1]);
        mpz_addmul(w.d[t], w.n[t][2], w.z[3 * t][2]);
    }
    // x = (d0 (n1 x n2) + d1 (n2 x n0) + d2 (n0 x n1)) / (n0 . (n1 x n2))
    for (int t = 0; t < 3; ++t) {
        const Mpz* a = w.n[(t + 1) % 3];
        const Mpz* b = w.n[(t + 2) % 3];
        for (int k = 0; k < 3; ++k) {
            mpz_mul(w.cr[t][k], a[(k + 1) % 3], b[(k + 2) % 3]);
            mpz_submul(w.cr[t][k], a[(k + 2) % 3], b[(k + 1) % 3]);
        }
    }
    mpz_mul(w.den, w.n[0][0], w.cr[0][0]);
    mpz_addmul(w.den, w.n[0][1], w.cr[0][1]);
    mpz_addmul(w.den, w.n[0][2], w.cr[0][2]);
    if (mpz_sgn(w.den.v) == 0) return false;
    for (int k = 0; k < 3; ++k) {
        mpq_ptr q = f[static_cast<size_t>(k)].get_mpq_t();
        mpz_mul(mpq_numref(q), w.d[0], w.cr[0][k]);
        mpz_addmul(mpq_numref(q), w.d[1], w.cr[1][k]);
        mpz_addmul(mpq_numref(q), w.d[2], w.cr[2][k]);
        mpz_set(mpq_denref(q), w.den);
        from_common_unit(q, emin);
    }
    return true;
}


// Made in integers as edge_plane_point: u + t (w - u) on the line through q0, q1, in the
// plane of the other two axes, t = cross(q0 - u, q1 - q0) / cross(w - u, q1 - q0).
E3 side_crossing_point(const D3& u, const D3& w, const D3& q0, const D3& q1, int k) {
    // Integers of this thread, kept from call to call.
    struct Scratch {
        Mpz z[4][3], du, dv, dq0, dq1, e0, e1, num, den;
    };
    Scratch& s = thread_scratch<Scratch>();
    const D3* pts[4] = {&u, &w, &q0, &q1};
    int emin = to_common_unit(pts, 4, s.z);
    if (emin == INT_MAX) emin = 0;
    const size_t i = static_cast<size_t>((k + 1) % 3), j = static_cast<size_t>((k + 2) % 3);
    mpz_sub(s.du, s.z[1][i], s.z[0][i]);   // wx - ux
    mpz_sub(s.dv, s.z[1][j], s.z[0][j]);   // wy - uy
    mpz_sub(s.dq0, s.z[3][i], s.z[2][i]);  // bx - ax
    mpz_sub(s.dq1, s.z[3][j], s.z[2][j]);  // by - ay
    mpz_sub(s.e0, s.z[2][i], s.z[0][i]);   // ax - ux
    mpz_sub(s.e1, s.z[2][j], s.z[0][j]);   // ay - uy
    mpz_mul(s.den, s.du, s.dq1);
    mpz_submul(s.den, s.dv, s.dq0);
    if (mpz_sgn(s.den.v) == 0) throw std::logic_error("mesh_boolean: two sides that do not cross");
    mpz_mul(s.num, s.e0, s.dq1);
    mpz_submul(s.num, s.e1, s.dq0);
    E3 x;
    for (size_t c = 0; c < 3; ++c) {
        mpq_ptr q = x[c].get_mpq_t();
        // (u den + num (w - u)) / den
        mpz_sub(s.e0, s.z[1][c], s.z[0][c]);
        mpz_mul(mpq_numref(q), s.z[0][c], s.den);
        mpz_addmul(mpq_numref(q), s.num, s.e0);
        mpz_set(mpq_denref(q), s.den);
        from_common_unit(q, emin);
    }
    return x;
}

// ---------------------------------------------------------------------------------------
// Exact values of the store's constructed points

namespace {

std::atomic<std::uint64_t> next_store_serial{1};

// The exact values of the last constructed points asked for on this thread, by id.
struct ExactCache {
    static const size_t slots = 64;
    struct Entry {
        std::uint64_t serial = 0;
        int id = -1;
        E3 e;
    };
    Entry entry[slots];
};

}  // namespace

VertexStore::VertexStore() : serial_(next_store_serial.fetch_add(1)) {}

void VertexStore::make_exact(const Recipe& how, E3& out) const {
    auto corners = [this](int row, int c) -> const D3& {
        return coords((*tris_)[static_cast<size_t>(row)].v[c]);
    };
    switch (how.kind) {
    case Recipe::EdgePlane:
        out = edge_plane_point(coords(how.a), coords(how.b), corners(how.c, 0), corners(how.c, 1), corners(how.c, 2));
        return;
    case Recipe::ThreePlanes: {
        const D3* const c[9] = {&corners(how.a, 0), &corners(how.a, 1), &corners(how.a, 2),
                                &corners(how.b, 0), &corners(how.b, 1), &corners(how.b, 2),
                                &corners(how.c, 0), &corners(how.c, 1), &corners(how.c, 2)};
        if (!three_planes_point(c, out)) throw std::logic_error("mesh_boolean: a point's planes no longer meet");
        return;
    }
    case Recipe::SideCrossing:
        out = side_crossing_point(coords(how.a), coords(how.b), coords(how.c), coords(how.d), how.axis);
        return;
    default:
        throw std::logic_error("mesh_boolean: a constructed point without its exact value");
    }
}

void VertexStore::make_exact(int id, E3& out) const {
    const size_t i = static_cast<size_t>(id - inputs_);
    const Recipe& how = how_[i];
    if (how.kind == Recipe::Held) {
        if (released_) throw std::logic_error("exact value asked for after it was let go");
        out = held_[static_cast<size_t>(how.a)];
        return;
    }
    if (released_) throw std::logic_error("exact value asked for after it was let go");
    made_again_.fetch_add(1, std::memory_order_relaxed);
    make_exact(how, out);
}

const E3& VertexStore::cached_exact(int id) const {
    ExactCache& cache = thread_scratch<ExactCache>();
    ExactCache::Entry& slot = cache.entry[static_cast<size_t>(id) % ExactCache::slots];
    if (slot.serial != serial_ || slot.id != id) {
        slot.serial = 0;  // not valid should making it fail
        make_exact(id, slot.e);
        slot.serial = serial_;
        slot.id = id;
    }
    return slot.e;
}

ET VertexStore::exact_value(int id, int axis) const {
    if (is_double(id, axis)) return ET(coords(id)[static_cast<size_t>(axis)]);
    return cached_exact(id)[static_cast<size_t>(axis)];
}

int VertexStore::add_constructed(Made&& m) {
    if (sealed_) throw std::logic_error("mesh_boolean: a point added to the store after it was sealed");
    const D3 key = normalised(m.rounded);
    const auto in_end = coords_.begin() + inputs_;
    const auto at = std::lower_bound(coords_.begin(), in_end, key);
    const bool on_input = at != in_end && *at == key;
    // The rounded coordinates are the point itself only when all three are exact.
    if (on_input && m.exact_bits == 7u) return static_cast<int>(at - coords_.begin());
    make_room_for_head();
    int& head = head_slot(key);
    const int alike = find_alike(head, m);
    if (alike >= 0) return alike;
    // The first point with these coordinates: an input point, or the first constructed one.
    return append(std::move(m), key, on_input ? static_cast<int>(at - coords_.begin()) : -1, head);
}

void VertexStore::make_room_for_head() {
    if (2 * (heads_ + 1) <= head_.size()) return;
    // Each chain head again in its slot.
    std::vector<int> old(std::max<size_t>(64, 2 * head_.size()), -1);
    old.swap(head_);
    for (int h : old)
        if (h >= 0) head_slot(coords_[static_cast<size_t>(h)]) = h;
}

int VertexStore::find_alike(int head, Made& m) const {
    for (int id = head; id >= 0; id = next_[static_cast<size_t>(id - inputs_)]) {
        const size_t i = static_cast<size_t>(id - inputs_);
        // Points with the same rounded coordinates: the same point when made alike, or when
        // their exact values agree.
        if (exact_bits_[i] != m.exact_bits) continue;  // a coordinate is a double in one only
        if (m.exact_bits == 7u || (how_[i].kind != Recipe::Held && how_[i] == m.how)) return id;
        if (!m.e) {
            m.e.reset(new E3);
            make_exact(m.how, *m.e);
        }
        E3 other;
        make_exact(id, other);
        if (other == *m.e) return id;
    }
    return -1;
}

int VertexStore::append(Made&& m, const D3& key, int input_alike, int& head) {
    const int id = static_cast<int>(coords_.size());
    coords_.push_back(key);
    if (m.exact_bits != 7u) ++exact_points_;
    if (m.how.kind == Recipe::Held) {
        if (!m.e) throw std::logic_error("mesh_boolean: a constructed point without its exact value");
        m.how.a = static_cast<int>(held_.size());
        held_.push_back(std::move(*m.e));
        if (m.exact_bits != 7u) ++held_count_;
    }
    how_.push_back(m.how);
    exact_bits_.push_back(static_cast<unsigned char>(m.exact_bits));
    if (input_alike >= 0)
        first_alike_.push_back(input_alike);
    else if (head >= 0)
        first_alike_.push_back(first_alike_[static_cast<size_t>(head - inputs_)]);
    else
        first_alike_.push_back(id);
    if (head < 0) ++heads_;
    next_.push_back(head);
    head = id;
    return id;
}

int& VertexStore::head_slot(const D3& key) {
    const size_t mask = head_.size() - 1;  // a power of two
    for (size_t i = D3Hash()(key) & mask;; i = (i + 1) & mask) {
        const int h = head_[i];
        if (h < 0 || coords_[static_cast<size_t>(h)] == key) return head_[i];
    }
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
