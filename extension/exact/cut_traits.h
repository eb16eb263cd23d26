#pragma once
// The plane of a cut triangulation (private to this folder, for cut_triangulation.cpp): its
// points, with their coordinates as intervals and, off the doubles, exact rationals; the exact
// predicates on them (intervals first, integers where the intervals cannot tell); and the
// geometric traits that the constrained triangulation runs on, with the exact crossing of two
// constraints.
#include <array>
#include <climits>
#include <deque>
#include <unordered_map>

#include "epick.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

struct VInfo {
    int id = INT_MIN;  // INT_MIN: a crossing of constraints, made by the triangulation
};

// Filter work on this thread, handed to the store's counts after each triangle.
struct Tally {
    size_t uses = 0, failures = 0;
};
inline thread_local Tally tally;

// Set while this thread holds the rounding mode upward over a call into a triangulation: its
// orientations then take their intervals without changing the mode on every call (a change of
// mode costs more than the few products of the test). The triangulation does no arithmetic on
// doubles of its own; the exact values it asks for are made in integers and rationals.
inline thread_local bool upward_held = false;

class HoldUpward {
public:
    HoldUpward() { upward_held = true; }
    ~HoldUpward() { upward_held = false; }
    HoldUpward(const HoldUpward&) = delete;
    HoldUpward& operator=(const HoldUpward&) = delete;

private:
    CGAL::Protect_FPU_rounding<true> guard_;
};

// The exact plane coordinates (axes k1, k2) of the store points of one cut triangulation, made
// when a predicate first needs them and let go with the triangulation.
class LocalExact {
public:
    explicit LocalExact(const VertexStore& store) : store_(store) {}
    void set_axes(int k1, int k2) {
        k1_ = k1;
        k2_ = k2;
    }
    const ET& get(int id, int axis) const {
        auto it = values_.find(id);
        if (it == values_.end())
            it = values_.emplace(id, std::array<ET, 2>{store_.exact_value(id, k1_), store_.exact_value(id, k2_)}).first;
        return it->second[static_cast<size_t>(axis)];
    }

private:
    const VertexStore& store_;
    int k1_ = 1, k2_ = 2;
    mutable std::unordered_map<int, std::array<ET, 2>> values_;
};

// A point of a cut triangulation, in the plane of its triangle: its coordinates as intervals
// (single values where they are doubles) and, where they are not, their exact values: plain
// rationals owned by the triangulation's own lists, or made on demand for store points (lazy).
struct CutPoint {
    IF x{0}, y{0};
    const ET* ex = nullptr;  // null: x is the double x.inf(), or lazy's
    const ET* ey = nullptr;
    const LocalExact* lazy = nullptr;  // for store point id off the doubles
    int id = -1;
};

struct CutSegment {
    CutPoint s, t;
};

struct CutTriangle {
    CutPoint p[3];
};

// One coordinate of a cut point (x for axis 0, y for 1) as a rational, made here only where it
// is a double.
class ExactCoord {
public:
    ExactCoord(const CutPoint& p, int axis) : v_(axis == 0 ? p.ex : p.ey) {
        if (v_) return;
        const IF& approx = axis == 0 ? p.x : p.y;
        if (p.lazy && !approx.is_point()) {
            v_ = &p.lazy->get(p.id, axis);
        } else {
            own_ = approx.inf();
            v_ = &own_;
        }
    }
    const ET& operator*() const { return *v_; }

private:
    const ET* v_;
    ET own_;
};

// One coordinate of a cut point as a rational, as ExactCoord, a double written into own.
inline const ET& exact_coord(const CutPoint& p, int axis, ET& own) {
    const ET* v = axis == 0 ? p.ex : p.ey;
    if (v) return *v;
    const IF& approx = axis == 0 ? p.x : p.y;
    if (p.lazy && !approx.is_point()) return p.lazy->get(p.id, axis);
    own = approx.inf();
    return own;
}

// Orientation of three points of the plane: intervals first; when they cannot tell (points
// on a line, which is common here: cut points on triangle edges, split points of one cut),
// the sign comes from integer products of the numerators and denominators of the exact
// rationals, with none of the gcds that rational arithmetic makes after each operation.
struct PlaneOrientation {
    typedef CGAL::Orientation result_type;
    CGAL::Orientation operator()(const CutPoint& p, const CutPoint& q, const CutPoint& r) const {
        ++tally.uses;
        if (upward_held) {
            const CGAL::Uncertain<CGAL::Orientation> o = CGAL::orientationC2(p.x, p.y, q.x, q.y, r.x, r.y);
            if (CGAL::is_certain(o)) return CGAL::get_certain(o);
        } else {
            CGAL::Protect_FPU_rounding<true> guard;
            const CGAL::Uncertain<CGAL::Orientation> o = CGAL::orientationC2(p.x, p.y, q.x, q.y, r.x, r.y);
            if (CGAL::is_certain(o)) return CGAL::get_certain(o);
        }
        ++tally.failures;
        // Integers of this thread, kept from call to call: their limbs are allocated once.
        struct Scratch {
            ET own[6];
            mpz_class A, B, C, D, E, F, G, H, lhs, rhs;
        };
        Scratch& w = thread_scratch<Scratch>();
        const ET &px = exact_coord(p, 0, w.own[0]), &py = exact_coord(p, 1, w.own[1]);
        const ET &qx = exact_coord(q, 0, w.own[2]), &qy = exact_coord(q, 1, w.own[3]);
        const ET &rx = exact_coord(r, 0, w.own[4]), &ry = exact_coord(r, 1, w.own[5]);
        // qx - px = A / B, ry - py = C / D, qy - py = E / F, rx - px = G / H (B, D, F, H > 0)
        auto diff = [](const ET& x, const ET& y, mpz_class& num, mpz_class& den) {
            mpz_mul(num.get_mpz_t(), mpq_numref(x.get_mpq_t()), mpq_denref(y.get_mpq_t()));
            mpz_submul(num.get_mpz_t(), mpq_numref(y.get_mpq_t()), mpq_denref(x.get_mpq_t()));
            mpz_mul(den.get_mpz_t(), mpq_denref(x.get_mpq_t()), mpq_denref(y.get_mpq_t()));
        };
        diff(qx, px, w.A, w.B);
        diff(ry, py, w.C, w.D);
        diff(qy, py, w.E, w.F);
        diff(rx, px, w.G, w.H);
        mpz_mul(w.lhs.get_mpz_t(), w.A.get_mpz_t(), w.C.get_mpz_t());
        mpz_mul(w.lhs.get_mpz_t(), w.lhs.get_mpz_t(), w.F.get_mpz_t());
        mpz_mul(w.lhs.get_mpz_t(), w.lhs.get_mpz_t(), w.H.get_mpz_t());
        mpz_mul(w.rhs.get_mpz_t(), w.E.get_mpz_t(), w.G.get_mpz_t());
        mpz_mul(w.rhs.get_mpz_t(), w.rhs.get_mpz_t(), w.B.get_mpz_t());
        mpz_mul(w.rhs.get_mpz_t(), w.rhs.get_mpz_t(), w.D.get_mpz_t());
        const int c = mpz_cmp(w.lhs.get_mpz_t(), w.rhs.get_mpz_t());
        return c > 0 ? CGAL::LEFT_TURN : (c < 0 ? CGAL::RIGHT_TURN : CGAL::COLLINEAR);
    }
};

// Comparison of one coordinate (x for Axis 0, y for 1): intervals first, then exactly.
template <int Axis>
struct CompareCoord {
    typedef CGAL::Comparison_result result_type;
    static const IF& approx(const CutPoint& p) { return Axis == 0 ? p.x : p.y; }
    CGAL::Comparison_result operator()(const CutPoint& p, const CutPoint& q) const {
        ++tally.uses;
        const CGAL::Uncertain<CGAL::Comparison_result> c = CGAL::compare(approx(p), approx(q));
        if (CGAL::is_certain(c)) return CGAL::get_certain(c);
        ++tally.failures;
        const int e = cmp(*ExactCoord(p, Axis), *ExactCoord(q, Axis));
        return e < 0 ? CGAL::SMALLER : (e > 0 ? CGAL::LARGER : CGAL::EQUAL);
    }
};

template <int Axis>
struct LessCoord {
    typedef bool result_type;
    bool operator()(const CutPoint& p, const CutPoint& q) const { return CompareCoord<Axis>()(p, q) == CGAL::SMALLER; }
};

// Geometric traits of the cut triangulations: exact predicates on cut points, and the exact
// crossing of two constraints, kept in a list owned by the triangulation.
struct CutTraits {
    typedef CutPoint Point_2;
    typedef CutSegment Segment_2;
    typedef CutTriangle Triangle_2;
    typedef PlaneOrientation Orientation_2;
    typedef CompareCoord<0> Compare_x_2;
    typedef CompareCoord<1> Compare_y_2;
    typedef LessCoord<0> Less_x_2;
    typedef LessCoord<1> Less_y_2;

    struct Construct_point_2 {
        typedef const CutPoint& result_type;
        const CutPoint& operator()(const CutPoint& p) const { return p; }
    };
    struct Construct_segment_2 {
        typedef CutSegment result_type;
        CutSegment operator()(const CutPoint& s, const CutPoint& t) const { return CutSegment{s, t}; }
    };
    struct Construct_triangle_2 {
        typedef CutTriangle result_type;
        CutTriangle operator()(const CutPoint& p, const CutPoint& q, const CutPoint& r) const {
            return CutTriangle{{p, q, r}};
        }
    };
    // Where two constraints cross (the triangulation asks only for segments that cross at one
    // point inside both).
    struct Intersect_2 {
        std::deque<std::array<ET, 2>>* made;
        typedef boost::optional<boost::variant<CutPoint, CutSegment>> result_type;
        result_type operator()(const CutSegment& s1, const CutSegment& s2) const {
            const ExactCoord ax(s1.s, 0), ay(s1.s, 1), bx(s1.t, 0), by(s1.t, 1);
            const ExactCoord cx(s2.s, 0), cy(s2.s, 1), dx(s2.t, 0), dy(s2.t, 1);
            const ET ux = *bx - *ax, uy = *by - *ay, vx = *dx - *cx, vy = *dy - *cy;
            const ET den = ux * vy - uy * vx;
            if (CGAL::sign(den) == CGAL::ZERO) return result_type();
            const ET t = ((*cx - *ax) * vy - (*cy - *ay) * vx) / den;
            made->push_back({*ax + t * ux, *ay + t * uy});
            const std::array<ET, 2>& m = made->back();
            CutPoint p;
            const std::pair<double, double> ix = CGAL::to_interval(m[0]), iy = CGAL::to_interval(m[1]);
            p.x = IF(ix.first, ix.second);
            p.y = IF(iy.first, iy.second);
            p.ex = &m[0];
            p.ey = &m[1];
            return result_type(p);
        }
    };

    std::deque<std::array<ET, 2>>* made = nullptr;

    Orientation_2 orientation_2_object() const { return Orientation_2(); }
    Compare_x_2 compare_x_2_object() const { return Compare_x_2(); }
    Compare_y_2 compare_y_2_object() const { return Compare_y_2(); }
    Less_x_2 less_x_2_object() const { return Less_x_2(); }
    Less_y_2 less_y_2_object() const { return Less_y_2(); }
    Construct_point_2 construct_point_2_object() const { return Construct_point_2(); }
    Construct_segment_2 construct_segment_2_object() const { return Construct_segment_2(); }
    Construct_triangle_2 construct_triangle_2_object() const { return Construct_triangle_2(); }
    Intersect_2 intersect_2_object() const { return Intersect_2{made}; }
};

// The crossing point of constraints (a, b) and (c, d), for the triangulation (found by
// argument-dependent lookup).
inline bool compute_intersection(const CutTraits& traits, const CutPoint& a, const CutPoint& b, const CutPoint& c,
                          const CutPoint& d, CutPoint& out) {
    const CutTraits::Intersect_2::result_type r = traits.intersect_2_object()(CutSegment{a, b}, CutSegment{c, d});
    if (!r) return false;
    const CutPoint* p = boost::get<CutPoint>(&*r);
    if (!p) return false;
    out = *p;
    return true;
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
