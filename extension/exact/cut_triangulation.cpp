// The cut triangulation: each triangle that others cut is triangulated in its own plane with
// all its cuts as constraints (crossing constraints allowed), on exact predicates over
// intervals and plain rationals; the pieces are the conformed faces.
#include <CGAL/Constrained_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Triangulation_data_structure_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "epick.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

struct VInfo {
    int id = INT_MIN;  // INT_MIN: a crossing of constraints, made by the triangulation
};

// Filter work on this thread, handed to the store's counts after each triangle.
struct Tally {
    size_t uses = 0, failures = 0;
};
thread_local Tally tally;

// Set while this thread holds the rounding mode upward over a call into a triangulation: its
// orientations then take their intervals without changing the mode on every call (a change of
// mode costs more than the few products of the test). The triangulation does no arithmetic on
// doubles of its own; the exact values it asks for are made in integers and rationals.
thread_local bool upward_held = false;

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
const ET& exact_coord(const CutPoint& p, int axis, ET& own) {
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
        thread_local Scratch w;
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
bool compute_intersection(const CutTraits& traits, const CutPoint& a, const CutPoint& b, const CutPoint& c,
                          const CutPoint& d, CutPoint& out) {
    const CutTraits::Intersect_2::result_type r = traits.intersect_2_object()(CutSegment{a, b}, CutSegment{c, d});
    if (!r) return false;
    const CutPoint* p = boost::get<CutPoint>(&*r);
    if (!p) return false;
    out = *p;
    return true;
}

typedef CGAL::Triangulation_vertex_base_with_info_2<VInfo, CutTraits> CtVb;
typedef CGAL::Constrained_triangulation_face_base_2<CutTraits> CtFb;
typedef CGAL::Triangulation_data_structure_2<CtVb, CtFb> CtTds;
typedef CGAL::Constrained_triangulation_2<CutTraits, CtTds, CGAL::Exact_intersections_tag> CT;

// The triangulation of one cut triangle before its new points have ids: a corner id c >= 0
// is a store id, c < 0 is point -1 - c of `lifted`.
struct CutTriangulation {
    std::vector<std::array<int, 3>> face;  // oriented like the birth triangle
    std::vector<std::pair<int, int>> constrained;
    std::vector<Made> lifted;
};

// Cut only along its own sides and at its corners (where another surface has the same
// corners): the triangle stays whole.
bool cut_only_at_corners(const InputTriangle& tri, const std::vector<Cut>& items) {
    auto is_corner = [&tri](int id) { return id == tri.v[0] || id == tri.v[1] || id == tri.v[2]; };
    return std::all_of(items.begin(), items.end(), [&](const Cut& it) { return is_corner(it.a) && is_corner(it.b); });
}

void keep_whole(const InputTriangle& tri, const std::vector<Cut>& items, CutTriangulation& out) {
    out.face.push_back({tri.v[0], tri.v[1], tri.v[2]});
    for (const Cut& it : items)
        if (it.a != it.b) out.constrained.emplace_back(it.a, it.b);
}

// Triangulates one triangle with everything that cuts it, in the plane of the triangle
// projected along the axis where its normal is largest; crossing points are lifted back onto
// the plane. Reads the store only, so that several triangles can be done at once.
class CutTriangulator {
public:
    CutTriangulator(const Prepared& in, int t, Counters& counters)
        : in_(in),
          tri_(in.tris[static_cast<size_t>(t)]),
          counters_(counters),
          a_(in.store.coords(tri_.v[0])),
          b_(in.store.coords(tri_.v[1])),
          c_(in.store.coords(tri_.v[2])),
          row_(t),
          local_(in.store),
          ct_(traits_keeping(made_)) {}

    void run(const std::vector<Cut>& items, CutTriangulation& out) {
        choose_projection();
        take_segments(items);
        split_where_segments_cross();
        project_crossings();
        insert_points(items);
        insert_constraints();
        out.lifted = std::move(cross_);
        lift_new_vertices(out);
        read_back(out);
        // The points made from three planes make their exact values again when asked.
        for (Made& m : out.lifted) m.drop_exact();
        in_.store.tally(tally.uses, tally.failures);
        tally = Tally();
    }

private:
    // A cut segment, and the crossings that split it (indices into cross_).
    struct Seg {
        int a, b, other;
        std::vector<int> split;
    };

    static CutTraits traits_keeping(std::deque<std::array<ET, 2>>& made) {
        CutTraits traits;
        traits.made = &made;
        return traits;
    }

    // The axis to look along: where the normal is largest, or, should the normal be zero
    // there exactly, one where it is not. The faces are turned back when the normal points
    // down that axis.
    void choose_projection() {
        auto normal_sign = [&](int axis) {
            return exact_sign([&](auto nt) -> decltype(nt) { return normal_component<decltype(nt)>(a_, b_, c_, axis); });
        };
        const Ki::Vector_3 na =
            CGAL::cross_product(epick_point(b_) - epick_point(a_), epick_point(c_) - epick_point(a_));
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs(na[i]) > std::abs(na[k])) k = i;
        int nk = normal_sign(k);
        if (nk == 0)
            for (int i = 0; i < 3; ++i)
                if (normal_sign(i) != 0) k = i;
        nk = normal_sign(k);
        k_ = k;
        k1_ = (k + 1) % 3;
        k2_ = (k + 2) % 3;
        flip_ = nk < 0;
        local_.set_axes(k1_, k2_);
    }

    // Store point id in the plane of the projection.
    CutPoint point2(int id) const {
        CutPoint p;
        const IT x = in_.store.interval(id, k1_), y = in_.store.interval(id, k2_);
        p.x = IF(x.inf(), x.sup());
        p.y = IF(y.inf(), y.sup());
        if (!in_.store.is_double(id, k1_) || !in_.store.is_double(id, k2_)) {
            p.lazy = &local_;
            p.id = id;
        }
        return p;
    }

    void take_segments(const std::vector<Cut>& items) {
        segs_.reserve(items.size());
        for (const Cut& it : items)
            if (it.a != it.b) segs_.push_back(Seg{it.a, it.b, it.other, {}});
    }

    // Where two segments cross inside the triangle, three triangles meet: that point is made
    // here from the three planes (in integers) and both segments are split there, so that the
    // triangulation rarely has to construct crossings itself. Touching or overlapping
    // segments are left to the triangulation.
    void split_where_segments_cross() {
        if (segs_.size() < 2) return;
        std::vector<std::array<double, 4>> box(segs_.size());
        for (size_t i = 0; i < segs_.size(); ++i) {
            const D3& pa = in_.store.coords(segs_[i].a);
            const D3& pb = in_.store.coords(segs_[i].b);
            box[i] = {std::min(pa[k1_], pb[k1_]), std::max(pa[k1_], pb[k1_]), std::min(pa[k2_], pb[k2_]),
                      std::max(pa[k2_], pb[k2_])};
        }
        for (size_t i = 0; i < segs_.size(); ++i) {
            for (size_t j = i + 1; j < segs_.size(); ++j) {
                Seg& si = segs_[i];
                Seg& sj = segs_[j];
                if (si.other == sj.other || si.a == sj.a || si.a == sj.b || si.b == sj.a || si.b == sj.b)
                    continue;
                if (box[i][1] < box[j][0] || box[j][1] < box[i][0] || box[i][3] < box[j][2] ||
                    box[j][3] < box[i][2])
                    continue;
                if (!cross_properly(si, sj)) continue;
                const InputTriangle& u = in_.tris[static_cast<size_t>(si.other)];
                const InputTriangle& v = in_.tris[static_cast<size_t>(sj.other)];
                const D3* const corners[9] = {
                    &a_, &b_, &c_,
                    &in_.store.coords(u.v[0]), &in_.store.coords(u.v[1]), &in_.store.coords(u.v[2]),
                    &in_.store.coords(v.v[0]), &in_.store.coords(v.v[1]), &in_.store.coords(v.v[2])};
                E3 e;
                counters_.constructions.fetch_add(1, std::memory_order_relaxed);
                if (!three_planes_point(corners, e)) continue;
                const int m = crossing_index(Made(std::move(e), Recipe::three_planes(row_, si.other, sj.other)));
                si.split.push_back(m);
                sj.split.push_back(m);
            }
        }
    }

    // Each segment has the ends of the other strictly on either side of it.
    bool cross_properly(const Seg& s, const Seg& r) const {
        const CutPoint pa = point2(s.a), pb = point2(s.b), pc = point2(r.a), pd = point2(r.b);
        const PlaneOrientation orientation;
        const CGAL::Orientation oc = orientation(pa, pb, pc);
        if (oc == CGAL::COLLINEAR) return false;
        const CGAL::Orientation od = orientation(pa, pb, pd);
        if (od != -oc) return false;
        const CGAL::Orientation oa = orientation(pc, pd, pa);
        if (oa == CGAL::COLLINEAR) return false;
        const CGAL::Orientation ob = orientation(pc, pd, pb);
        return ob == -oa;
    }

    // The index of crossing p in cross_, which holds each point once.
    int crossing_index(Made&& p) {
        for (size_t m = 0; m < cross_.size(); ++m)
            if (cross_[m].rounded == p.rounded && (cross_[m].how == p.how || *cross_[m].e == *p.e))
                return static_cast<int>(m);
        cross_.push_back(std::move(p));
        return static_cast<int>(cross_.size()) - 1;
    }

    // The crossings in the plane, once all are known (they point into cross_).
    void project_crossings() {
        for (const Made& m : cross_) {
            CutPoint p;
            auto coord = [&m](int axis, IF& approx, const ET*& exact) {
                const double d = m.rounded[static_cast<size_t>(axis)];
                if (m.exact_bits & (1u << axis)) {
                    approx = IF(d);
                    exact = nullptr;
                } else {
                    approx = IF(std::nextafter(d, -HUGE_VAL), std::nextafter(d, HUGE_VAL));
                    exact = &(*m.e)[static_cast<size_t>(axis)];
                }
            };
            coord(k1_, p.x, p.ex);
            coord(k2_, p.y, p.ey);
            cross2_.push_back(p);
        }
    }

    CT::Vertex_handle insert(int id) {
        auto it = handle_.find(id);
        if (it != handle_.end()) return it->second;
        const CutPoint p = point2(id);
        CT::Vertex_handle vh;
        {
            const HoldUpward upward;
            vh = ct_.insert(p);
        }
        if (vh->info().id == VInfo().id) {
            vh->info().id = id;
        } else if (vh->info().id != id) {
            throw std::logic_error("mesh_boolean: two points of a cut triangle share a projection");
        }
        handle_.emplace(id, vh);
        return vh;
    }

    // The corners, the ends of the cuts, then the crossings.
    void insert_points(const std::vector<Cut>& items) {
        for (int i = 0; i < 3; ++i) insert(tri_.v[i]);
        for (const Cut& it : items) {
            insert(it.a);
            insert(it.b);
        }
        for (size_t m = 0; m < cross_.size(); ++m) {
            // A crossing may coincide with a point inserted already: it then stands for that vertex.
            CT::Vertex_handle vh;
            {
                const HoldUpward upward;
                vh = ct_.insert(cross2_[m]);
            }
            if (vh->info().id == VInfo().id) vh->info().id = -1 - static_cast<int>(m);
            handle_.emplace(-1 - static_cast<int>(m), vh);
        }
    }

    // Each segment, as a chain through the crossings that split it.
    void insert_constraints() {
        std::vector<int> chain;
        auto constrain = [this](int a, int b) {
            const CT::Vertex_handle va = handle_[a], vb = handle_[b];
            const HoldUpward upward;
            ct_.insert_constraint(va, vb);
        };
        for (Seg& sg : segs_) {
            if (sg.split.empty()) {
                constrain(sg.a, sg.b);
                continue;
            }
            order_splits(sg);
            chain.clear();
            chain.push_back(sg.a);
            for (int m : sg.split) chain.push_back(-1 - m);
            chain.push_back(sg.b);
            for (size_t m = 0; m + 1 < chain.size(); ++m) constrain(chain[m], chain[m + 1]);
        }
    }

    // The split points of sg once each, from a to b along the coordinate where the segment moves
    // most.
    void order_splits(Seg& sg) const {
        const CompareCoord<0> compare_u;
        const CompareCoord<1> compare_w;
        const D3& pa = in_.store.coords(sg.a);
        const D3& pb = in_.store.coords(sg.b);
        const bool along_u = std::abs(pb[k1_] - pa[k1_]) >= std::abs(pb[k2_] - pa[k2_]);
        const CutPoint A = point2(sg.a);
        const CutPoint B = point2(sg.b);
        const bool rising = along_u ? compare_u(A, B) == CGAL::SMALLER : compare_w(A, B) == CGAL::SMALLER;
        std::sort(sg.split.begin(), sg.split.end());
        sg.split.erase(std::unique(sg.split.begin(), sg.split.end()), sg.split.end());
        std::sort(sg.split.begin(), sg.split.end(), [&](int x, int y) {
            const CutPoint& X = cross2_[static_cast<size_t>(x)];
            const CutPoint& Y = cross2_[static_cast<size_t>(y)];
            const CGAL::Comparison_result r = along_u ? compare_u(X, Y) : compare_w(X, Y);
            return rising ? r == CGAL::SMALLER : r == CGAL::LARGER;
        });
    }

    // Crossings of constraints that the triangulation made are new vertices: lifted onto the
    // plane of the triangle, after the crossings made from three planes.
    void lift_new_vertices(CutTriangulation& out) {
        for (auto v = ct_.finite_vertices_begin(); v != ct_.finite_vertices_end(); ++v) {
            if (v->info().id != VInfo().id) continue;
            ET n[3];
            for (int axis = 0; axis < 3; ++axis) n[axis] = normal_component<ET>(a_, b_, c_, axis);
            const ET d = n[0] * ET(a_[0]) + n[1] * ET(a_[1]) + n[2] * ET(a_[2]);
            const ET u = *ExactCoord(v->point(), 0), w = *ExactCoord(v->point(), 1);
            E3 xyz;
            xyz[static_cast<size_t>(k_)] = (d - n[k1_] * u - n[k2_] * w) / n[k_];
            xyz[static_cast<size_t>(k1_)] = u;
            xyz[static_cast<size_t>(k2_)] = w;
            out.lifted.emplace_back(std::move(xyz));
            v->info().id = -static_cast<int>(out.lifted.size());
        }
    }

    // The faces, oriented like the triangle, and the constrained edges.
    void read_back(CutTriangulation& out) const {
        for (auto f = ct_.finite_faces_begin(); f != ct_.finite_faces_end(); ++f) {
            std::array<int, 3> ids{f->vertex(0)->info().id, f->vertex(1)->info().id, f->vertex(2)->info().id};
            if (flip_) std::swap(ids[1], ids[2]);
            out.face.push_back(ids);
        }
        for (auto e = ct_.finite_edges_begin(); e != ct_.finite_edges_end(); ++e) {
            if (!ct_.is_constrained(*e)) continue;
            const int i = e->second;
            out.constrained.emplace_back(e->first->vertex(CT::cw(i))->info().id,
                                         e->first->vertex(CT::ccw(i))->info().id);
        }
    }

    const Prepared& in_;
    const InputTriangle& tri_;
    Counters& counters_;
    const D3 &a_, &b_, &c_;  // the corners
    const int row_;          // the triangle's row
    LocalExact local_;       // exact values of its store points, made when first needed
    int k_ = 0, k1_ = 1, k2_ = 2;  // the axis looked along, and the plane's axes
    bool flip_ = false;
    std::vector<Seg> segs_;
    std::vector<Made> cross_;       // crossings of segments, made from three planes
    std::vector<CutPoint> cross2_;  // the same in the plane
    std::deque<std::array<ET, 2>> made_;  // crossings of constraints made by the triangulation
    CT ct_;
    std::unordered_map<int, CT::Vertex_handle> handle_;
};

void triangulate_cut_triangle(const Prepared& in, int t, const std::vector<Cut>& items, Counters& counters,
                              CutTriangulation& out) {
    const InputTriangle& tri = in.tris[static_cast<size_t>(t)];
    if (cut_only_at_corners(tri, items)) {
        keep_whole(tri, items, out);
        return;
    }
    CutTriangulator(in, t, counters).run(items, out);
}

}  // namespace

void triangulate_cut_triangles(Context& cx, Prepared& in, const CutMap& cuts, Conformed& out) {
    std::vector<int> cut_rows;
    cut_rows.reserve(cuts.size());
    for (const auto& c : cuts) cut_rows.push_back(c.first);
    std::sort(cut_rows.begin(), cut_rows.end());
    std::vector<CutTriangulation> done(cut_rows.size());
    auto work = [&](size_t first, size_t step) {
        for (size_t i = first; i < cut_rows.size(); i += step)
            triangulate_cut_triangle(in, cut_rows[i], cuts.at(cut_rows[i]), cx.counters, done[i]);
    };
    run_interleaved(cx, cut_rows.size(), work);
    // Room for exactly the faces written: the uncut triangles and the pieces of the cut ones.
    size_t faces = 0;
    for (const InputTriangle& tri : in.tris) faces += tri.active ? 1 : 0;
    faces -= std::min(faces, done.size());  // the cut ones, all active
    for (const CutTriangulation& ct : done) faces += ct.face.size();
    out.face.reserve(faces);
    out.birth.reserve(faces);
    size_t next_cut = 0;
    std::vector<int> ids;
    for (size_t t = 0; t < in.tris.size(); ++t) {
        const InputTriangle& tri = in.tris[t];
        if (!tri.active) continue;
        if (next_cut == cut_rows.size() || cut_rows[next_cut] != static_cast<int>(t)) {
            out.face.push_back({tri.v[0], tri.v[1], tri.v[2]});
            out.birth.push_back(static_cast<int>(t));
            continue;
        }
        CutTriangulation& ct = done[next_cut++];
        ids.clear();
        for (Made& p : ct.lifted) ids.push_back(in.store.add_constructed(std::move(p)));
        auto id_of = [&ids](int c) { return c >= 0 ? c : ids[static_cast<size_t>(-1 - c)]; };
        for (const std::array<int, 3>& f : ct.face) {
            out.face.push_back({id_of(f[0]), id_of(f[1]), id_of(f[2])});
            out.birth.push_back(static_cast<int>(t));
        }
        for (const auto& e : ct.constrained) out.cut_edges.insert(edge_key(id_of(e.first), id_of(e.second)));
        ct = CutTriangulation();  // the store shares the points it kept
    }
    in.store.seal();  // no point is added from here on
#if defined(__GLIBC__)
    // The triangulations freed many small blocks, on both threads: the pages left free in
    // between are handed back rather than kept resident for the rest of the call. A few
    // triangulations free too little for that to pay for the pages touched again after.
    const size_t trim_after_cut_triangles = 2048;
    if (cut_rows.size() >= trim_after_cut_triangles) malloc_trim(0);
#endif
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
