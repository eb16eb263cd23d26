// The triangles around each vertex: which of them there are, whether those of one operand
// certainly meet only along their shared sides (a flat fan), and the pairs of neighbours of
// one operand that may fold over or cross each other, found by walking around each vertex.
// The conform stage walks the input's fans, the check after rounding the written triangles'.
#include <algorithm>
#include <numeric>

#include "triangle_search.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

VertexFans vertex_fans(const Prepared& in, size_t vertices, bool hubs_only) {
    VertexFans f;
    f.start.assign(vertices + 1, 0);
    for (const InputTriangle& t : in.tris)
        if (t.active)
            for (int c = 0; c < 3; ++c) ++f.start[static_cast<size_t>(t.v[c]) + 1];
    if (hubs_only &&
        std::none_of(f.start.begin(), f.start.end(), [](int n) { return n >= kHubTriangles; }))
        return VertexFans{};
    std::partial_sum(f.start.begin(), f.start.end(), f.start.begin());
    f.fan.resize(static_cast<size_t>(f.start.back()));
    // start[v] runs through v's slots, ending where v + 1 starts; then moved back by one.
    for (size_t r = 0; r < in.tris.size(); ++r) {
        const InputTriangle& t = in.tris[r];
        if (!t.active) continue;
        for (int c = 0; c < 3; ++c) f.fan[static_cast<size_t>(f.start[static_cast<size_t>(t.v[c])]++)] = static_cast<int>(r);
    }
    for (size_t v = vertices; v > 0; --v) f.start[v] = f.start[v - 1];
    f.start[0] = 0;
    return f;
}

namespace {

// The sides of the wedges around v: triangle fan[i] runs from side from[i] to side to[i]
// (the far ends of its sides at v), and sum adds up its normals. False when the fan holds
// triangles of two operands.
bool wedge_sides(const Prepared& in, const std::vector<D3>& coords, int v, const int* fan, int m, int* from, int* to,
                 double (&sum)[3]) {
    const D3& pv = coords[static_cast<size_t>(v)];
    const int op = in.tris[static_cast<size_t>(fan[0])].op;
    for (int i = 0; i < m; ++i) {
        const InputTriangle& t = in.tris[static_cast<size_t>(fan[i])];
        if (t.op != op) return false;
        const int c = t.v[0] == v ? 0 : (t.v[1] == v ? 1 : 2);
        from[i] = t.v[(c + 1) % 3];
        to[i] = t.v[(c + 2) % 3];
        const D3& p = coords[static_cast<size_t>(from[i])];
        const D3& q = coords[static_cast<size_t>(to[i])];
        for (int k = 0; k < 3; ++k) {
            const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            sum[k] += (p[k1] - pv[k1]) * (q[k2] - pv[k2]) - (p[k2] - pv[k2]) * (q[k1] - pv[k1]);
        }
    }
    return true;
}

// The angles close up: every side leaving v starts one angle and ends another, and no two
// start at one side. a and b: scratch of m each.
bool wedges_close_up(const int* from, const int* to, int m, int* a, int* b) {
    std::copy(from, from + m, a);
    std::copy(to, to + m, b);
    std::sort(a, a + m);
    std::sort(b, b + m);
    if (!std::equal(a, a + m, b)) return false;
    for (int i = 1; i < m; ++i)
        if (a[i] == a[i - 1]) return false;
    return true;
}

}  // namespace

bool fan_is_flat(const Prepared& in, const std::vector<D3>& coords, int v, const int* fan, int m,
                 int* axis) {
    if (m < 2) return false;
    // Scratch of this thread, grown to the largest fan seen: a vertex of any valence costs in
    // proportion to its triangles.
    struct Buffers {
        std::vector<int> from, to, a, b;
    };
    Buffers& bufs = thread_scratch<Buffers>();
    std::vector<int> &from_buf = bufs.from, &to_buf = bufs.to, &a_buf = bufs.a, &b_buf = bufs.b;
    for (std::vector<int>* buf : {&from_buf, &to_buf, &a_buf, &b_buf})
        if (buf->size() < static_cast<size_t>(m)) buf->resize(static_cast<size_t>(m));
    int* from = from_buf.data();
    int* to = to_buf.data();
    double sum[3] = {0, 0, 0};
    if (!wedge_sides(in, coords, v, fan, m, from, to, sum)) return false;
    if (!wedges_close_up(from, to, m, a_buf.data(), b_buf.data())) return false;
    // Seen along the axis where the summed normal is largest, every wedge turns the same way.
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(sum[i]) > std::abs(sum[k])) k = i;
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    auto flat = [&](int id) {
        const D3& p = coords[static_cast<size_t>(id)];
        return Ki::Point_2(p[k1], p[k2]);
    };
    const Ki::Point_2 o = flat(v);
    CGAL::Orientation turn = CGAL::COLLINEAR;
    for (int i = 0; i < m; ++i) {
        const CGAL::Orientation s = CGAL::orientation(o, flat(from[i]), flat(to[i]));
        if (s == CGAL::COLLINEAR || (turn != CGAL::COLLINEAR && s != turn)) return false;
        turn = s;
    }
    if (turn == CGAL::CLOCKWISE) std::swap(from, to);
    // Angles containing the ray from v through the first side, each side counted with the
    // angle it starts: exactly one when the angles go once around v.
    // The side through the ray itself is settled by identity (an exact zero is the slow case
    // of the filtered predicate).
    const Ki::Point_2 r = flat(from[0]);
    int count = 1;  // the first angle
    for (int i = 1; i < m; ++i) {
        if (to[i] == from[0]) continue;
        if (CGAL::orientation(o, flat(from[i]), r) != CGAL::CLOCKWISE &&
            CGAL::orientation(o, r, flat(to[i])) == CGAL::COUNTERCLOCKWISE)
            ++count;
    }
    if (axis) *axis = k;
    return count == 1;
}
namespace {

// Two triangles sharing one or two corners. False when they certainly meet only in the
// shared corners (or the shared edge); true when they may meet elsewhere, which the exact
// intersection then settles. Exact predicates on the input doubles.
bool neighbours_may_meet_elsewhere(const std::vector<D3>& coords, const InputTriangle& ta, const InputTriangle& tb) {
    auto point = [&coords](int id) { return epick_point(coords[static_cast<size_t>(id)]); };
    // Corners ordered so that the shared ones come first, in the same order in both.
    int a[3], b[3], shared = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (ta.v[i] == tb.v[j]) {
                a[shared] = ta.v[i];
                b[shared] = tb.v[j];
                ++shared;
            }
    if (shared == 3) return true;  // the same corners twice: left to the exact test
    int na = shared, nb = shared;
    for (int i = 0; i < 3; ++i) {
        if (std::find(a, a + shared, ta.v[i]) == a + shared) a[na++] = ta.v[i];
        if (std::find(b, b + shared, tb.v[i]) == b + shared) b[nb++] = tb.v[i];
    }
    const Ki::Point_3 A[3] = {point(a[0]), point(a[1]), point(a[2])};
    const Ki::Point_3 B[3] = {point(b[0]), point(b[1]), point(b[2])};
    if (shared == 2) {
        // A shared edge: only a fold meets beyond it, both third corners in one plane
        // with the edge and on the same side of it.
        return CGAL::orientation(A[0], A[1], A[2], B[2]) == CGAL::COPLANAR &&
               CGAL::coplanar_orientation(A[0], A[1], A[2], B[2]) == CGAL::POSITIVE;
    }
    // One shared corner v: when the free corners of one triangle lie strictly on one side
    // of the other's plane, that triangle touches the plane at v alone.
    auto apart = [](const Ki::Point_3* P, const Ki::Point_3* Q) {
        const CGAL::Orientation o1 = CGAL::orientation(P[0], P[1], P[2], Q[1]);
        return o1 != CGAL::COPLANAR && o1 == CGAL::orientation(P[0], P[1], P[2], Q[2]);
    };
    if (apart(A, B) || apart(B, A)) return false;
    const bool coplanar = CGAL::orientation(A[0], A[1], A[2], B[1]) == CGAL::COPLANAR &&
                          CGAL::orientation(A[0], A[1], A[2], B[2]) == CGAL::COPLANAR;
    if (!coplanar) return true;  // a saddle: left to the exact test
    // In one plane: the two angles at v overlap only if a side of one enters the other
    // or runs along a side of the other.
    auto within = [](const Ki::Point_3* P, const Ki::Point_3& x) {
        const CGAL::Orientation s1 = CGAL::coplanar_orientation(P[0], P[1], P[2], x);
        const CGAL::Orientation s2 = CGAL::coplanar_orientation(P[0], P[2], P[1], x);
        if (s1 == CGAL::POSITIVE && s2 == CGAL::POSITIVE) return true;
        // Along a side (collinear with it, on its side of v).
        return (s1 == CGAL::COLLINEAR && CGAL::angle(P[1], P[0], x) == CGAL::ACUTE) ||
               (s2 == CGAL::COLLINEAR && CGAL::angle(P[2], P[0], x) == CGAL::ACUTE);
    };
    return within(A, B[1]) || within(A, B[2]) || within(B, A[1]) || within(B, A[2]);
}

}  // namespace

// Pairs of triangles of one operand sharing one or two corners that may meet beyond them
// (a fold or a crossing), found by walking the triangles around each vertex: every such pair
// is looked at once, at the smallest vertex the two share.
std::vector<std::pair<int, int>> neighbour_pairs(const Prepared& in, const std::vector<D3>& coords,
                                                 const VertexFans& fans, Counters& counters) {
    std::vector<std::pair<int, int>> pairs;
    const std::vector<int>& start = fans.start;
    const std::vector<int>& fan = fans.fan;
    for (size_t v = 0; v + 1 < start.size(); ++v) {
        // Rows ascend within a vertex's list, so the triangles of each operand are together
        // (an operand and its copy share their vertices).
        for (int first = start[v]; first < start[v + 1];) {
            const int op = in.tris[static_cast<size_t>(fan[static_cast<size_t>(first)])].op;
            int last = first;
            while (last < start[v + 1] && in.tris[static_cast<size_t>(fan[static_cast<size_t>(last)])].op == op) ++last;
            const int group_end = last;
            if (fan_is_flat(in, coords, static_cast<int>(v), &fan[static_cast<size_t>(first)], last - first)) {
                first = group_end;
                continue;
            }
            for (int i = first; i < last; ++i) {
                const InputTriangle& ta = in.tris[static_cast<size_t>(fan[static_cast<size_t>(i)])];
                for (int j = i + 1; j < last; ++j) {
                    const InputTriangle& tb = in.tris[static_cast<size_t>(fan[static_cast<size_t>(j)])];
                    // Looked at from the smallest shared vertex only.
                    bool smaller_shared = false;
                    for (int c = 0; c < 3 && !smaller_shared; ++c) {
                        const int w = ta.v[c];
                        smaller_shared = w < static_cast<int>(v) && (tb.v[0] == w || tb.v[1] == w || tb.v[2] == w);
                    }
                    if (smaller_shared) continue;
                    counters.neighbour_tests.fetch_add(1, std::memory_order_relaxed);
                    if (!neighbours_may_meet_elsewhere(coords, ta, tb)) continue;
                    pairs.emplace_back(fan[static_cast<size_t>(i)], fan[static_cast<size_t>(j)]);
                }
            }
            first = group_end;
        }
    }
    return pairs;
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
