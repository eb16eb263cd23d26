// The intersector: for each pair of triangles the search found, what the two have in common,
// cut into both as segments and points. Shared corners, crossings of two planes in general
// position, triangles in one plane and triangles touching each other's plane are settled by
// exact predicates on the input doubles, with crossings of an edge and a plane made in
// integers; what is left goes to an exact triangle intersection.
#include <CGAL/Simple_cartesian.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "epick.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

// The exact kernel: CGAL's Cartesian kernel over the exact rationals.
typedef CGAL::Simple_cartesian<ET> EK;

// Points where an edge of one triangle crosses the plane of another, by their making: the
// same crossing is met again from the triangles on either side of the edge.
struct CrossingKey {
    int a, b, plane;
    bool operator==(const CrossingKey& o) const { return a == o.a && b == o.b && plane == o.plane; }
};
struct CrossingKeyHash {
    size_t operator()(const CrossingKey& k) const {
        std::uint64_t h = static_cast<std::uint32_t>(k.a) * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.b)) + 0x7F4A7C15ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<std::uint32_t>(k.plane) * 0x165667B19E3779F9ull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// The crossings made so far, by their making: open addressing over a table at most three
// quarters full (one block, handed back whole when let go).
class CrossingTable {
public:
    // The id of the crossing key, or a slot to set to it (-1 while unset).
    int& at(const CrossingKey& key) {
        if (4 * (used_ + 1) > 3 * slots_.size()) grow();
        Slot& s = slots_[find(key)];
        if (s.id < 0) {
            s.key = key;
            ++used_;
        }
        return s.id;
    }
    void clear() {
        std::vector<Slot>().swap(slots_);
        used_ = 0;
    }

private:
    struct Slot {
        CrossingKey key{-1, -1, -1};
        int id = -1;
    };
    size_t find(const CrossingKey& key) const {
        const size_t mask = slots_.size() - 1;  // a power of two
        size_t i = CrossingKeyHash()(key) & mask;
        while (slots_[i].id >= 0 && !(slots_[i].key == key)) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old(std::max<size_t>(1024, 2 * slots_.size()));
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.id >= 0) slots_[find(s.key)] = s;
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace

namespace {

// The coordinate along which the common line of the planes of triangles A and B moves most, or
// -1 when the planes are parallel: points on that line are told apart by this coordinate.
int common_line_axis(const Ki::Point_3 (&A)[3], const Ki::Point_3 (&B)[3]) {
    const Ki::Vector_3 na = CGAL::cross_product(A[1] - A[0], A[2] - A[0]);
    const Ki::Vector_3 nb = CGAL::cross_product(B[1] - B[0], B[2] - B[0]);
    const Ki::Vector_3 d = CGAL::cross_product(na, nb);
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(d[i]) > std::abs(d[k])) k = i;
    return std::abs(d[k]) == 0 ? -1 : k;
}

class Intersector {
public:
    Intersector(Prepared& in, CutMap& cuts, Counters& counters) : in_(in), cuts_(cuts), counters_(counters) {}

    void run(int ta, int tb) {
        if (!shared_corners(ta, tb) && !generic(ta, tb) && !coplanar(ta, tb) && !touching(ta, tb)) general(ta, tb);
    }

    void forget() { cache_.clear(); }

    // Room for the side cuts of this many pairs (about one record each).
    void expect_pairs(size_t n) { side_.reserve(n); }

    // Once all pairs are done: the cuts between corners of both triangles go into the lists of
    // the triangles that others cut as well, each where add would have put it; the triangles
    // cut at their own corners and sides alone stay whole, and those sides go to cut_edges.
    void settle_side_cuts(std::unordered_set<std::uint64_t>& cut_edges) {
        struct Late {
            int row;
            Cut cut;
            int before;
        };
        std::vector<Late> late;  // for triangles with a list
        size_t next_held = 0;
        for (size_t r = 0; r < side_.size(); ++r) {
            const SideCut& sc = side_[r];
            int before[2] = {0, 0};
            for (; next_held < held_.size() && held_[next_held].record == r; ++next_held)
                before[held_[next_held].which] = held_[next_held].count;
            const bool listed[2] = {cuts_.count(sc.row[0]) > 0, cuts_.count(sc.row[1]) > 0};
            const InputTriangle& ta = in_.tris[static_cast<size_t>(sc.row[0])];
            for (int c = 0; c < 3; ++c) {
                // A whole triangle twice: its three sides, in the order of the first.
                const int a = sc.a >= 0 ? sc.a : ta.v[c], b = sc.a >= 0 ? sc.b : ta.v[(c + 1) % 3];
                for (int i = 0; i < 2; ++i)
                    if (listed[i]) late.push_back(Late{sc.row[i], Cut{a, b, sc.row[1 - i]}, before[i]});
                if ((!listed[0] || !listed[1]) && a != b) cut_edges.insert(edge_key(a, b));
                if (sc.a >= 0) break;
            }
        }
        std::vector<SideCut>().swap(side_);
        std::vector<Held>().swap(held_);
        std::stable_sort(late.begin(), late.end(), [](const Late& x, const Late& y) { return x.row < y.row; });
        std::vector<Cut> merged;
        for (size_t i = 0; i < late.size();) {
            size_t end = i + 1;
            while (end < late.size() && late[end].row == late[i].row) ++end;
            std::vector<Cut>& listed = cuts_[late[i].row];
            merged.clear();
            merged.reserve(listed.size() + (end - i));
            size_t taken = 0;
            for (size_t j = i; j < end; ++j) {
                for (; taken < static_cast<size_t>(late[j].before); ++taken) merged.push_back(listed[taken]);
                merged.push_back(late[j].cut);
            }
            merged.insert(merged.end(), listed.begin() + static_cast<std::ptrdiff_t>(taken), listed.end());
            listed.swap(merged);
            i = end;
        }
    }

private:
    struct Crossing {
        int id;
    };

    // A cut (a, b) between corners of both triangles row[0] and row[1], or (a < 0) one
    // triangle twice, cut along its three sides.
    struct SideCut {
        int row[2];
        int a, b;
    };
    // For a side cut (record) that came when the list of row[which] held count cuts already.
    struct Held {
        size_t record;
        int which;
        int count;
    };

    Ki::Point_3 corner(int t, int c) const {
        return epick_point(in_.store.coords(in_.tris[static_cast<size_t>(t)].v[c]));
    }

    // The point where edge (a, b) (store ids of input points) crosses the plane of triangle t,
    // which separates a and b strictly.
    Crossing crossing(int a, int b, int t) {
        if (a > b) std::swap(a, b);
        int& known = cache_.at(CrossingKey{a, b, t});
        if (known >= 0) return Crossing{known};
        const InputTriangle& tri = in_.tris[static_cast<size_t>(t)];
        counters_.constructions.fetch_add(1, std::memory_order_relaxed);
        known = in_.store.add_constructed(edge_plane_made(in_.store.coords(a), in_.store.coords(b),
                                                          in_.store.coords(tri.v[0]), in_.store.coords(tri.v[1]),
                                                          in_.store.coords(tri.v[2]), Recipe::edge_plane(a, b, t)));
        return Crossing{known};
    }

    // Triangles with corners in common (an operand and its copy, operands sharing exact
    // vertices) and not in one plane: what they have in common follows from the shared corners,
    // decided by exact predicates on the input doubles with nothing constructed. False when it
    // is left to the other paths.
    bool shared_corners(int ta, int tb) {
        const InputTriangle& TA = in_.tris[static_cast<size_t>(ta)];
        const InputTriangle& TB = in_.tris[static_cast<size_t>(tb)];
        int shared[3], n = 0;
        bool b_shared[3] = {false, false, false};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (TA.v[i] == TB.v[j]) {
                    shared[n++] = TA.v[i];
                    b_shared[j] = true;
                }
        if (n == 0) return false;
        if (n == 3) {  // one triangle twice: it is all they have in common
            add_side(ta, tb, -1, -1);
            return true;
        }
        const Ki::Point_3 A[3] = {corner(ta, 0), corner(ta, 1), corner(ta, 2)};
        const Ki::Point_3 B[3] = {corner(tb, 0), corner(tb, 1), corner(tb, 2)};
        if (n == 2) {
            // Not in one plane, each meets the other's plane in the shared edge alone.
            int free_b = 0;
            while (b_shared[free_b]) ++free_b;
            if (CGAL::orientation(A[0], A[1], A[2], B[free_b]) == CGAL::COPLANAR) return false;
            add(ta, tb, shared[0], shared[1]);
            return true;
        }
        // One shared corner.
        if (!meet_in_one_corner_alone(in_.store.all_coords(), TA, TB)) return false;
        add(ta, tb, shared[0], shared[0]);
        return true;
    }

    // Both triangles cross each other's plane with no corner on it: the intersection is the
    // overlap of the two chords on the common line, or nothing.
    bool generic(int ta, int tb) {
        int oa[3], ob[3];
        const Ki::Point_3 A[3] = {corner(ta, 0), corner(ta, 1), corner(ta, 2)};
        const Ki::Point_3 B[3] = {corner(tb, 0), corner(tb, 1), corner(tb, 2)};
        for (int i = 0; i < 3; ++i) {
            oa[i] = static_cast<int>(CGAL::orientation(B[0], B[1], B[2], A[i]));
            ob[i] = static_cast<int>(CGAL::orientation(A[0], A[1], A[2], B[i]));
            if (oa[i] == 0 || ob[i] == 0) return false;
        }
        auto lone = [](const int* o) {
            return o[0] == o[1] ? 2 : (o[0] == o[2] ? 1 : 0);
        };
        if ((oa[0] == oa[1] && oa[1] == oa[2]) || (ob[0] == ob[1] && ob[1] == ob[2])) return true;
        const InputTriangle& TA = in_.tris[static_cast<size_t>(ta)];
        const InputTriangle& TB = in_.tris[static_cast<size_t>(tb)];
        const int ia = lone(oa), ib = lone(ob);
        const Crossing made_a[2] = {crossing(TA.v[ia], TA.v[(ia + 1) % 3], tb),
                                    crossing(TA.v[ia], TA.v[(ia + 2) % 3], tb)};
        const Crossing made_b[2] = {crossing(TB.v[ib], TB.v[(ib + 1) % 3], ta),
                                    crossing(TB.v[ib], TB.v[(ib + 2) % 3], ta)};
        const Crossing* chord_a[2] = {&made_a[0], &made_a[1]};
        const Crossing* chord_b[2] = {&made_b[0], &made_b[1]};
        // Order the four points along the common line, by the coordinate where it moves most.
        const int k = common_line_axis(A, B);
        if (k < 0) return false;
        auto cmp = [this, k](const Crossing* x, const Crossing* y) { return in_.store.compare(x->id, y->id, k); };
        if (cmp(chord_a[0], chord_a[1]) == 0 && chord_a[0]->id != chord_a[1]->id)
            return false;  // the line runs (nearly) across that axis: leave it to the general path
        if (cmp(chord_a[0], chord_a[1]) > 0) std::swap(chord_a[0], chord_a[1]);
        if (cmp(chord_b[0], chord_b[1]) > 0) std::swap(chord_b[0], chord_b[1]);
        const Crossing* lo = cmp(chord_a[0], chord_b[0]) >= 0 ? chord_a[0] : chord_b[0];
        const Crossing* hi = cmp(chord_a[1], chord_b[1]) <= 0 ? chord_a[1] : chord_b[1];
        const int order = cmp(lo, hi);
        if (order > 0) return true;  // the chords do not overlap
        add(ta, tb, lo->id, order == 0 ? lo->id : hi->id);
        return true;
    }

    // Two triangles in one plane (both input triangles: doubles). Their overlap is bounded by
    // the parts of each one's sides that lie in the other: each side is clipped to the other
    // triangle by exact orientation tests on the doubles, projected along an axis where the
    // plane does not look edge-on (decided exactly); only proper crossings of two sides are
    // constructed. The overlap's boundary is cut into both, as the general intersection would.
    // False when the triangles are not in one plane.
    bool coplanar(int ta, int tb) {
        const InputTriangle& TA = in_.tris[static_cast<size_t>(ta)];
        const InputTriangle& TB = in_.tris[static_cast<size_t>(tb)];
        const Ki::Point_3 A[3] = {corner(ta, 0), corner(ta, 1), corner(ta, 2)};
        const Ki::Point_3 B[3] = {corner(tb, 0), corner(tb, 1), corner(tb, 2)};
        for (int i = 0; i < 3; ++i)
            if (CGAL::orientation(A[0], A[1], A[2], B[i]) != CGAL::COPLANAR) return false;
        // The axis to look along: largest normal component first, taken only where the
        // projected triangle keeps its area (exactly).
        const Ki::Vector_3 na = CGAL::cross_product(A[1] - A[0], A[2] - A[0]);
        int axes[3] = {0, 1, 2};
        std::sort(axes, axes + 3, [&na](int x, int y) { return std::abs(na[x]) > std::abs(na[y]); });
        auto flat = [](const Ki::Point_3& q, int k) { return Ki::Point_2(q[(k + 1) % 3], q[(k + 2) % 3]); };
        int k = -1;
        for (int i = 0; i < 3 && k < 0; ++i)
            if (CGAL::orientation(flat(A[0], axes[i]), flat(A[1], axes[i]), flat(A[2], axes[i])) != CGAL::COLLINEAR)
                k = axes[i];
        if (k < 0) return false;  // a triangle without area: left to the general path
        const Ki::Point_2 a[3] = {flat(A[0], k), flat(A[1], k), flat(A[2], k)};
        const Ki::Point_2 b[3] = {flat(B[0], k), flat(B[1], k), flat(B[2], k)};
        if (CGAL::orientation(b[0], b[1], b[2]) == CGAL::COLLINEAR) return false;
        clip_sides(ta, tb, TA, a, TB, b, k);
        clip_sides(ta, tb, TB, b, TA, a, k);
        return true;
    }

    // Cuts into ta and tb the part of each side of P (ids p, projected points pp) that lies in
    // the triangle Q (ids q, projected qq), both seen along axis k.
    void clip_sides(int ta, int tb, const InputTriangle& P, const Ki::Point_2* pp, const InputTriangle& Q,
                    const Ki::Point_2* qq, int k) {
        const CGAL::Orientation turn = CGAL::orientation(qq[0], qq[1], qq[2]);
        for (int e = 0; e < 3; ++e) {
            const int u = P.v[e], w = P.v[(e + 1) % 3];
            const std::vector<std::pair<int, EK::Point_3>> found = side_points_in(u, w, pp[e], pp[(e + 1) % 3], Q, qq, turn, k);
            if (!found.empty()) add_span(ta, tb, u, w, found);
        }
    }

    // The points of side (u, w) (projected pu, pw) in triangle Q (projected qq, turning turn):
    // its ends, corners of Q on it, and proper crossings with Q's sides, made here.
    std::vector<std::pair<int, EK::Point_3>> side_points_in(int u, int w, const Ki::Point_2& pu, const Ki::Point_2& pw,
                                                            const InputTriangle& Q, const Ki::Point_2* qq,
                                                            CGAL::Orientation turn, int k) {
        auto inside = [&](const Ki::Point_2& x) {
            for (int i = 0; i < 3; ++i)
                if (CGAL::orientation(qq[i], qq[(i + 1) % 3], x) == -turn) return false;
            return true;
        };
        auto exact_input = [this](int id) {
            const D3& c = in_.store.coords(id);
            return EK::Point_3(c[0], c[1], c[2]);
        };
        std::vector<std::pair<int, EK::Point_3>> found;
        if (inside(pu)) found.emplace_back(u, exact_input(u));
        if (inside(pw)) found.emplace_back(w, exact_input(w));
        for (int i = 0; i < 3; ++i) {
            const Ki::Point_2 &q0 = qq[i], &q1 = qq[(i + 1) % 3];
            const CGAL::Orientation o0 = CGAL::orientation(pu, pw, q0);
            if (o0 == CGAL::COLLINEAR && q0 != pu && q0 != pw &&
                CGAL::collinear_are_strictly_ordered_along_line(pu, q0, pw))
                found.emplace_back(Q.v[i], exact_input(Q.v[i]));
            const CGAL::Orientation o1 = CGAL::orientation(pu, pw, q1);
            if (o0 == CGAL::COLLINEAR || o1 == CGAL::COLLINEAR || o0 == o1) continue;
            const CGAL::Orientation s0 = CGAL::orientation(q0, q1, pu);
            const CGAL::Orientation s1 = CGAL::orientation(q0, q1, pw);
            if (s0 == CGAL::COLLINEAR || s1 == CGAL::COLLINEAR || s0 == s1) continue;
            counters_.constructions.fetch_add(1, std::memory_order_relaxed);
            const int q0id = Q.v[i], q1id = Q.v[(i + 1) % 3];
            E3 e = side_crossing_point(in_.store.coords(u), in_.store.coords(w), in_.store.coords(q0id),
                                       in_.store.coords(q1id), k);
            const EK::Point_3 x(e[0], e[1], e[2]);
            const int id = in_.store.add_constructed(Made(std::move(e), Recipe::side_crossing(u, w, q0id, q1id, k)));
            found.emplace_back(id, x);
        }
        return found;
    }

    // Cuts into ta and tb the part of side (u, w) between the first and last of the points
    // found on it.
    void add_span(int ta, int tb, int u, int w, const std::vector<std::pair<int, EK::Point_3>>& found) {
        const D3 &cu = in_.store.coords(u), &cw = in_.store.coords(w);
        int m = 0;
        for (int c = 1; c < 3; ++c)
            if (std::abs(cw[static_cast<size_t>(c)] - cu[static_cast<size_t>(c)]) >
                std::abs(cw[static_cast<size_t>(m)] - cu[static_cast<size_t>(m)]))
                m = c;
        const bool rising = cu[static_cast<size_t>(m)] < cw[static_cast<size_t>(m)];
        auto before = [m, rising](const std::pair<int, EK::Point_3>& x, const std::pair<int, EK::Point_3>& y) {
            return rising ? x.second.cartesian(m) < y.second.cartesian(m) : x.second.cartesian(m) > y.second.cartesian(m);
        };
        const auto lo = std::min_element(found.begin(), found.end(), before);
        const auto hi = std::max_element(found.begin(), found.end(), before);
        add(ta, tb, lo->first, hi->first);
    }

    // Triangles not in one plane with corners on each other's plane (stacked boxes, faces
    // meeting along an edge): as `generic`, each triangle meets the other's plane in a chord
    // whose ends are its corners on that plane or crossings of its sides, and the two chords
    // overlap on the common line, or not. False when left to the general path.
    bool touching(int ta, int tb) {
        const InputTriangle& TA = in_.tris[static_cast<size_t>(ta)];
        const InputTriangle& TB = in_.tris[static_cast<size_t>(tb)];
        const Ki::Point_3 A[3] = {corner(ta, 0), corner(ta, 1), corner(ta, 2)};
        const Ki::Point_3 B[3] = {corner(tb, 0), corner(tb, 1), corner(tb, 2)};
        int oa[3], ob[3];
        for (int i = 0; i < 3; ++i) {
            oa[i] = static_cast<int>(CGAL::orientation(B[0], B[1], B[2], A[i]));
            ob[i] = static_cast<int>(CGAL::orientation(A[0], A[1], A[2], B[i]));
        }
        auto misses = [](const int* o) {
            return (o[0] >= 0 && o[1] >= 0 && o[2] >= 0 && o[0] + o[1] + o[2] > 0 && o[0] * o[1] * o[2] != 0) ||
                   (o[0] <= 0 && o[1] <= 0 && o[2] <= 0 && o[0] + o[1] + o[2] < 0 && o[0] * o[1] * o[2] != 0);
        };
        if (misses(oa) || misses(ob)) return true;
        if ((oa[0] == 0 && oa[1] == 0 && oa[2] == 0) || (ob[0] == 0 && ob[1] == 0 && ob[2] == 0)) return false;
        std::vector<Crossing> ends_a, ends_b;
        chord_ends(TA, oa, tb, ends_a);
        chord_ends(TB, ob, ta, ends_b);
        if (ends_a.empty() || ends_b.empty()) return true;
        const int k = common_line_axis(A, B);
        if (k < 0) return false;
        return add_overlap(ta, tb, ends_a, ends_b, k);
    }

    // The ends of the chord of T (signs o of its corners) on the plane of triangle `other`:
    // none when T only touches that plane from one side without a corner on it.
    void chord_ends(const InputTriangle& T, const int* o, int other, std::vector<Crossing>& ends) {
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            if (o[i] == 0) {
                ends.push_back(Crossing{T.v[i]});
            }
            if (o[i] * o[j] < 0) ends.push_back(crossing(T.v[i], T.v[j], other));
        }
    }

    // Cuts into ta and tb where the chords with ends ends_a and ends_b overlap on the common
    // line, whose points are told apart along axis k. False when that axis does not tell two
    // ends apart (left to the general path).
    bool add_overlap(int ta, int tb, const std::vector<Crossing>& ends_a, const std::vector<Crossing>& ends_b, int k) {
        auto cmp = [this, k](const Crossing& x, const Crossing& y) { return in_.store.compare(x.id, y.id, k); };
        // Distinct points on the common line differ along k, or the axis was a poor choice.
        for (const std::vector<Crossing>* ends : {&ends_a, &ends_b})
            for (size_t i = 0; i < ends->size(); ++i)
                for (size_t j = i + 1; j < ends->size(); ++j)
                    if ((*ends)[i].id != (*ends)[j].id && cmp((*ends)[i], (*ends)[j]) == 0) return false;
        auto lowest = [&cmp](const std::vector<Crossing>& v) {
            return *std::min_element(v.begin(), v.end(), [&cmp](const Crossing& x, const Crossing& y) { return cmp(x, y) < 0; });
        };
        auto highest = [&cmp](const std::vector<Crossing>& v) {
            return *std::max_element(v.begin(), v.end(), [&cmp](const Crossing& x, const Crossing& y) { return cmp(x, y) < 0; });
        };
        const Crossing la = lowest(ends_a), ha = highest(ends_a), lb = lowest(ends_b), hb = highest(ends_b);
        const Crossing& lo = cmp(la, lb) >= 0 ? la : lb;
        const Crossing& hi = cmp(ha, hb) <= 0 ? ha : hb;
        const int order = cmp(lo, hi);
        if (order > 0) return true;  // the chords do not overlap
        add(ta, tb, lo.id, order == 0 ? lo.id : hi.id);
        return true;
    }

    // What is left: the intersection is made on the exact values directly, without the lazy
    // kernel's record of each step.
    void general(int ta, int tb) {
        counters_.constructions.fetch_add(1, std::memory_order_relaxed);
        auto exact_of = [this](int id) {
            return EK::Point_3(in_.store.exact_value(id, 0), in_.store.exact_value(id, 1), in_.store.exact_value(id, 2));
        };
        auto triangle = [&](int t) {
            const InputTriangle& T = in_.tris[static_cast<size_t>(t)];
            return EK::Triangle_3(exact_of(T.v[0]), exact_of(T.v[1]), exact_of(T.v[2]));
        };
        auto id_of = [this](const EK::Point_3& e) {
            return in_.store.add_constructed(Made(E3{e.x(), e.y(), e.z()}));
        };
        const auto res = CGAL::intersection(triangle(ta), triangle(tb));
        if (!res) return;
        if (const EK::Point_3* p = boost::get<EK::Point_3>(&*res)) {
            const int id = id_of(*p);
            add(ta, tb, id, id);
        } else if (const EK::Segment_3* s = boost::get<EK::Segment_3>(&*res)) {
            add(ta, tb, id_of(s->source()), id_of(s->target()));
        } else if (const EK::Triangle_3* t = boost::get<EK::Triangle_3>(&*res)) {
            int id[3];
            for (int c = 0; c < 3; ++c) id[c] = id_of(t->vertex(c));
            for (int c = 0; c < 3; ++c) add(ta, tb, id[c], id[(c + 1) % 3]);
        } else if (const std::vector<EK::Point_3>* poly = boost::get<std::vector<EK::Point_3>>(&*res)) {
            std::vector<int> id;
            for (const EK::Point_3& p : *poly) id.push_back(id_of(p));
            for (size_t c = 0; c < id.size(); ++c) add(ta, tb, id[c], id[(c + 1) % id.size()]);
        }
    }

    void add(int ta, int tb, int a, int b) {
        const InputTriangle& TA = in_.tris[static_cast<size_t>(ta)];
        const InputTriangle& TB = in_.tris[static_cast<size_t>(tb)];
        auto shared = [&](int id) {
            return (TA.v[0] == id || TA.v[1] == id || TA.v[2] == id) &&
                   (TB.v[0] == id || TB.v[1] == id || TB.v[2] == id);
        };
        if (shared(a) && shared(b)) {
            add_side(ta, tb, a, b);
            return;
        }
        cuts_[ta].push_back(Cut{a, b, tb});
        cuts_[tb].push_back(Cut{a, b, ta});
    }

    // As add, for a cut (a, b) whose ends are corners of both triangles (an operand and its
    // copy, operands sharing exact sides); a < 0: one triangle twice, cut along its three sides.
    // A triangle cut at its own corners and sides alone stays whole, so such cuts are kept aside
    // and listed only for triangles that other cuts reach (settle_side_cuts), with no list made
    // for the others. Neighbours of one operand: their shared corners and edge are no cut.
    void add_side(int ta, int tb, int a, int b) {
        if (in_.tris[static_cast<size_t>(ta)].op == in_.tris[static_cast<size_t>(tb)].op) return;
        const int row[2] = {ta, tb};
        for (int i = 0; i < 2; ++i) {
            const auto listed = cuts_.find(row[i]);
            if (listed != cuts_.end()) held_.push_back(Held{side_.size(), i, static_cast<int>(listed->second.size())});
        }
        side_.push_back(SideCut{{ta, tb}, a, b});
    }

    Prepared& in_;
    CutMap& cuts_;
    Counters& counters_;
    CrossingTable cache_;
    std::vector<SideCut> side_;  // in the order they came
    std::vector<Held> held_;     // in the order of their records
};

}  // namespace

void intersect_pairs(Context& cx, Prepared& in, const std::vector<std::pair<int, int>>& across,
                     const std::vector<std::pair<int, int>>& own, StageClock& clock, CutMap& cuts,
                     std::unordered_set<std::uint64_t>& cut_edges) {
    Intersector intersector(in, cuts, cx.counters);
    intersector.expect_pairs(across.size());
    for (const auto& pr : across) intersector.run(pr.first, pr.second);
    clock.stage("intersections");
    for (const auto& pr : own) intersector.run(pr.first, pr.second);
    clock.stage("own intersections");
    intersector.forget();  // what it remembered of edge crossings is not needed from here on
    intersector.settle_side_cuts(cut_edges);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
