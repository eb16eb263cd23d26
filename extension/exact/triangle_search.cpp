// The triangle search: pairs of triangles of different operands, or of one operand passing
// through itself, whose boxes meet and which meet beyond shared corners (exact predicates on
// the input doubles), and neighbours of one operand that fold over each other. The fans of
// triangles around a vertex tell which of them certainly meet only along their shared sides,
// and the hubs, vertices with so many triangles that the search takes them as one box and
// looks up the few in a given angle.
#include <CGAL/box_intersection_d.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "triangle_search.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// ---------------------------------------------------------------------------------------
// Fans and hubs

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

bool fan_is_flat(const Prepared& in, const std::vector<D3>& coords, int v, const int* fan, int m,
                 int* axis) {
    if (m < 2) return false;
    const D3& pv = coords[static_cast<size_t>(v)];
    // Scratch of this thread, grown to the largest fan seen: a vertex of any valence costs in
    // proportion to its triangles.
    thread_local std::vector<int> from_buf, to_buf, a_buf, b_buf;
    for (std::vector<int>* buf : {&from_buf, &to_buf, &a_buf, &b_buf})
        if (buf->size() < static_cast<size_t>(m)) buf->resize(static_cast<size_t>(m));
    int* from = from_buf.data();
    int* to = to_buf.data();
    double sum[3] = {0, 0, 0};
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
    // The angles must close up: every side leaving v starts one angle and ends another.
    {
        int* a = a_buf.data();
        int* b = b_buf.data();
        std::copy(from, from + m, a);
        std::copy(to, to + m, b);
        std::sort(a, a + m);
        std::sort(b, b + m);
        if (!std::equal(a, a + m, b)) return false;
        for (int i = 1; i < m; ++i)
            if (a[i] == a[i - 1]) return false;
    }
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

void find_hubs(const Prepared& in, const std::vector<D3>& coords, const VertexFans& fans,
               std::vector<Hub>& hubs, std::vector<int>& hub_of) {
    hub_of.clear();
    if (fans.fan.empty()) return;
    const std::vector<int>& start = fans.start;
    const std::vector<int>& fan = fans.fan;
    std::vector<int> size_of;  // per hub
    for (size_t v = 0; v + 1 < start.size(); ++v) {
        if (start[v + 1] - start[v] < kHubTriangles) continue;
        for (int first = start[v]; first < start[v + 1];) {
            const int op = in.tris[static_cast<size_t>(fan[static_cast<size_t>(first)])].op;
            int last = first;
            while (last < start[v + 1] && in.tris[static_cast<size_t>(fan[static_cast<size_t>(last)])].op == op) ++last;
            const int m = last - first;
            const int* f = &fan[static_cast<size_t>(first)];
            int axis = -1;
            if (m >= kHubTriangles && fan_is_flat(in, coords, static_cast<int>(v), f, m, &axis)) {
                Hub h;
                h.v = static_cast<int>(v);
                h.op = op;
                h.k1 = (axis + 1) % 3;
                h.k2 = (axis + 2) % 3;
                auto flat = [&](int id) {
                    const D3& p = coords[static_cast<size_t>(id)];
                    return Ki::Point_2(p[static_cast<size_t>(h.k1)], p[static_cast<size_t>(h.k2)]);
                };
                const Ki::Point_2 o = flat(h.v);
                // Each wedge from its first side to its second, counterclockwise; then chained.
                std::vector<std::array<int, 3>> wedge(static_cast<size_t>(m));  // from, to, row
                for (int i = 0; i < m; ++i) {
                    const InputTriangle& t = in.tris[static_cast<size_t>(f[i])];
                    const int c = t.v[0] == h.v ? 0 : (t.v[1] == h.v ? 1 : 2);
                    int from = t.v[(c + 1) % 3], to = t.v[(c + 2) % 3];
                    if (CGAL::orientation(o, flat(from), flat(to)) == CGAL::CLOCKWISE) std::swap(from, to);
                    wedge[static_cast<size_t>(i)] = {from, to, f[i]};
                }
                std::sort(wedge.begin(), wedge.end());
                int at = 0;
                for (int i = 0; i < m; ++i) {
                    const std::array<int, 3>& w = wedge[static_cast<size_t>(at)];
                    h.spoke.push_back(w[0]);
                    h.tri.push_back(w[2]);
                    const auto next = std::lower_bound(wedge.begin(), wedge.end(), std::array<int, 3>{w[1], INT_MIN, INT_MIN});
                    at = static_cast<int>(next - wedge.begin());
                }
                hubs.push_back(std::move(h));
                size_of.push_back(m);
            }
            first = last;
        }
    }
    if (hubs.empty()) return;
    hub_of.assign(in.tris.size(), -1);
    for (size_t h = 0; h < hubs.size(); ++h) {
        for (int r : hubs[h].tri) {
            int& owner = hub_of[static_cast<size_t>(r)];
            if (owner < 0 || size_of[static_cast<size_t>(owner)] < size_of[h]) owner = static_cast<int>(h);
        }
    }
}

bool order_level_fan(const std::vector<D3>& coords, int v, int k, std::vector<std::array<int, 3>>& wedge,
                     bool& closed) {
    const int m = static_cast<int>(wedge.size());
    const size_t k1 = static_cast<size_t>((k + 1) % 3), k2 = static_cast<size_t>((k + 2) % 3);
    auto flat = [&](int id) {
        const D3& p = coords[static_cast<size_t>(id)];
        return Ki::Point_2(p[k1], p[k2]);
    };
    const Ki::Point_2 o = flat(v);
    closed = true;
    if (m == 0) return true;
    // In its own plane each triangle is seen as it is: a wedge of less than half a turn.
    for (std::array<int, 3>& w : wedge)
        if (CGAL::orientation(o, flat(w[0]), flat(w[1])) == CGAL::CLOCKWISE) std::swap(w[0], w[1]);
    AngleOrder order{o, flat(wedge[0][0])};
    std::sort(wedge.begin(), wedge.end(), [&](const std::array<int, 3>& x, const std::array<int, 3>& y) {
        return order.before(flat(x[0]), flat(y[0]));
    });
    // Counted from the wedge after a gap between two, if there is one.
    for (int i = 0; i < m; ++i) {
        const Ki::Point_2 to = flat(wedge[static_cast<size_t>(i)][1]);
        const Ki::Point_2 next = flat(wedge[static_cast<size_t>((i + 1) % m)][0]);
        if (CGAL::orientation(o, to, next) != CGAL::COLLINEAR || CGAL::angle(to, o, next) != CGAL::ACUTE) {
            std::rotate(wedge.begin(), wedge.begin() + (i + 1) % m, wedge.end());
            closed = false;
            break;
        }
    }
    order.r = flat(wedge[0][0]);
    for (int i = 0; i < m; ++i) {
        const Ki::Point_2 from = flat(wedge[static_cast<size_t>(i)][0]), to = flat(wedge[static_cast<size_t>(i)][1]);
        if (i + 1 < m) {
            // Ends before the next one starts (or where it starts), not past the first.
            const Ki::Point_2 next = flat(wedge[static_cast<size_t>(i + 1)][0]);
            if (!order.before(from, to) || !order.before(from, next) || order.before(next, to)) return false;
        } else if (closed ? order.before(order.r, to) : !order.before(from, to)) {
            // Not past the first; where the first starts only when the wedges go round.
            return false;
        }
    }
    return true;
}

void find_level_hubs(const Prepared& in, const std::vector<D3>& coords, const std::vector<signed char>& level,
                     std::vector<Hub>& hubs, std::vector<int>& hub_of) {
    if (hub_of.empty()) hub_of.assign(in.tris.size(), -1);  // find_hubs found none
    std::vector<int> start(coords.size() + 1, 0);
    for (size_t r = 0; r < in.tris.size(); ++r)
        if (in.tris[r].active && level[r] >= 0)
            for (int c = 0; c < 3; ++c) ++start[static_cast<size_t>(in.tris[r].v[c]) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<int> fan(static_cast<size_t>(start.back()));
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (size_t r = 0; r < in.tris.size(); ++r) {
        const InputTriangle& t = in.tris[r];
        if (!t.active || level[r] < 0) continue;
        for (int c = 0; c < 3; ++c) fan[static_cast<size_t>(fill[static_cast<size_t>(t.v[c])]++)] = static_cast<int>(r);
    }
    const size_t first_new = hubs.size();
    std::vector<std::array<int, 3>> wedge;  // from, to, row
    for (size_t v = 0; v + 1 < start.size(); ++v) {
        if (start[v + 1] - start[v] < kHubTriangles) continue;
        for (int k = 0; k < 3; ++k) {
            wedge.clear();
            int op = -1;
            bool one_op = true;
            for (int i = start[v]; i < start[v + 1]; ++i) {
                const int r = fan[static_cast<size_t>(i)];
                if (level[static_cast<size_t>(r)] != k) continue;
                const InputTriangle& t = in.tris[static_cast<size_t>(r)];
                if (op >= 0 && t.op != op) one_op = false;
                op = t.op;
                const int c = t.v[0] == static_cast<int>(v) ? 0 : (t.v[1] == static_cast<int>(v) ? 1 : 2);
                wedge.push_back({t.v[(c + 1) % 3], t.v[(c + 2) % 3], r});
            }
            const int m = static_cast<int>(wedge.size());
            if (m < kHubTriangles || !one_op) continue;
            Hub h;
            h.v = static_cast<int>(v);
            h.op = op;
            h.axis = k;
            h.k1 = (k + 1) % 3;
            h.k2 = (k + 2) % 3;
            // Not again a flat fan that goes round (found by find_hubs, which keeps its triangles).
            if (std::all_of(wedge.begin(), wedge.end(), [&](const std::array<int, 3>& w) {
                    const int o = hub_of[static_cast<size_t>(w[2])];
                    return o >= 0 && hubs[static_cast<size_t>(o)].tri.size() >= wedge.size();
                }))
                continue;
            if (!order_level_fan(coords, h.v, k, wedge, h.closed)) continue;
            for (const std::array<int, 3>& w : wedge) {
                h.spoke.push_back(w[0]);
                h.tri.push_back(w[2]);
            }
            hubs.push_back(std::move(h));
        }
    }
    for (size_t h = first_new; h < hubs.size(); ++h) {
        for (int r : hubs[h].tri) {
            int& owner = hub_of[static_cast<size_t>(r)];
            if (owner < 0 || hubs[static_cast<size_t>(owner)].tri.size() < hubs[h].tri.size()) owner = static_cast<int>(h);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The search

// Two triangles with exactly one corner in common, where the two free corners of one lie
// strictly on one side of the other's plane: they meet in that corner alone. Exact predicates
// on the input doubles.
bool meet_in_one_corner_alone(const std::vector<D3>& coords, const InputTriangle& a, const InputTriangle& b) {
    int shared = 0, ia = -1, ib = -1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.v[i] == b.v[j]) {
                ++shared;
                ia = i;
                ib = j;
            }
    if (shared != 1) return false;
    auto p = [&coords](int id) {
        const D3& c = coords[static_cast<size_t>(id)];
        return Ki::Point_3(c[0], c[1], c[2]);
    };
    const Ki::Point_3 A[3] = {p(a.v[ia]), p(a.v[(ia + 1) % 3]), p(a.v[(ia + 2) % 3])};
    const Ki::Point_3 B[3] = {p(b.v[ib]), p(b.v[(ib + 1) % 3]), p(b.v[(ib + 2) % 3])};
    auto apart = [](const Ki::Point_3* P, const Ki::Point_3* Q) {
        const CGAL::Orientation o = CGAL::orientation(P[0], P[1], P[2], Q[1]);
        return o != CGAL::COPLANAR && o == CGAL::orientation(P[0], P[1], P[2], Q[2]);
    };
    return apart(A, B) || apart(B, A);
}

// The pairs of one half of a split search (axis < 0: no split).
struct TriangleSearch::HalfReporter {
    const TriangleSearch* search;
    PairLists lists;
    int axis;
    float cut;
    bool low;
    void operator()(const SearchBox& a, const SearchBox& b) const {
        if (axis >= 0 && (std::max(a.min_coord(axis), b.min_coord(axis)) < cut) != low) return;
        const int ca = *a.handle(), cb = *b.handle();
        if (ca >= 0 && cb >= 0) {
            search->test(ca, cb, lists);
        } else if (ca < 0 && cb < 0) {
            // Two fans: each triangle of the smaller one looks up the other.
            const Hub& ha = search->hubs_[static_cast<size_t>(-1 - ca)];
            const Hub& hb = search->hubs_[static_cast<size_t>(-1 - cb)];
            const bool a_small = ha.tri.size() <= hb.tri.size();
            const int big = a_small ? -1 - cb : -1 - ca;
            const int small = a_small ? -1 - ca : -1 - cb;
            for (int r : (a_small ? ha : hb).tri)
                if (search->hub_of(r) == small) search->test_hub(big, r, lists);
        } else {
            search->test_hub(-1 - std::min(ca, cb), std::max(ca, cb), lists);
        }
    }
};

struct TriangleSearch::TwinReporter {
    const TriangleSearch* search;
    HalfReporter inner;
    SearchBox as(const SearchBox& b, int row) const {
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = b.min_coord(k);
            hi[k] = b.max_coord(k);
        }
        return SearchBox(lo, hi, &search->code_[static_cast<size_t>(row)]);
    }
    void operator()(const SearchBox& a, const SearchBox& b) const {
        const int ca = *a.handle(), cb = *b.handle();
        if (ca >= 0 && cb >= 0 && !search->group_ && !search->level_) {
            if (inner.axis >= 0 && (std::max(a.min_coord(inner.axis), b.min_coord(inner.axis)) < inner.cut) != inner.low)
                return;
            search->test_twin_rows(ca, cb, inner.lists);
            return;
        }
        for (int x = ca; x != -1; x = ca < 0 ? -1 : search->next_twin_[static_cast<size_t>(x)])
            for (int y = cb; y != -1; y = cb < 0 ? -1 : search->next_twin_[static_cast<size_t>(y)])
                inner(x == ca ? a : as(a, x), y == cb ? b : as(b, y));
    }
};

void TriangleSearch::test_twin_rows(int ra, int rb, const PairLists& lists) const {
    const InputTriangle& ta = in_.tris[static_cast<size_t>(ra)];
    const InputTriangle& tb = in_.tris[static_cast<size_t>(rb)];
    const bool shared = share_vertex(ta, tb);
    int meet = -1;  // not yet known
    for (int x = ra; x != -1; x = next_twin_[static_cast<size_t>(x)]) {
        for (int y = rb; y != -1; y = next_twin_[static_cast<size_t>(y)]) {
            const bool one = in_.tris[static_cast<size_t>(x)].op == in_.tris[static_cast<size_t>(y)].op;
            if (one && shared) continue;
            if (meet < 0) {
                if (shared) {
                    meet = !meet_in_one_corner_alone(coords_, ta, tb);
                } else {
                    cx_.counters.pair_tests.fetch_add(1, std::memory_order_relaxed);
                    meet = CGAL::do_intersect(triangle(ta), triangle(tb));  // exact: doubles
                }
            }
            if (meet) (one ? lists.own : lists.across)->emplace_back(std::min(x, y), std::max(x, y));
        }
    }
}

void TriangleSearch::find_twins(const VertexFans& fans) {
    for (size_t r = 0; r < in_.tris.size(); ++r) {
        const InputTriangle& t = in_.tris[r];
        if (!t.active || hub_of(static_cast<int>(r)) >= 0) continue;
        const int v = std::min(t.v[0], std::min(t.v[1], t.v[2]));
        for (int i = fans.start[static_cast<size_t>(v)]; i < fans.start[static_cast<size_t>(v) + 1]; ++i) {
            const int q = fans.fan[static_cast<size_t>(i)];
            if (q >= static_cast<int>(r)) break;  // ascending
            const InputTriangle& u = in_.tris[static_cast<size_t>(q)];
            if (hub_of(q) >= 0) continue;
            bool same = true;
            for (int c = 0; c < 3 && same; ++c) same = u.v[0] == t.v[c] || u.v[1] == t.v[c] || u.v[2] == t.v[c];
            if (!same) continue;
            if (twin_of_.empty()) {
                twin_of_.resize(in_.tris.size());
                std::iota(twin_of_.begin(), twin_of_.end(), 0);
                next_twin_.assign(in_.tris.size(), -1);
            }
            const int first = twin_of_[static_cast<size_t>(q)];
            twin_of_[r] = first;
            next_twin_[r] = next_twin_[static_cast<size_t>(first)];
            next_twin_[static_cast<size_t>(first)] = static_cast<int>(r);
            break;
        }
    }
}

void TriangleSearch::test_twins(const PairLists& lists) const {
    for (size_t r = 0; r < twin_of_.size(); ++r) {
        if (twin_of_[r] != static_cast<int>(r)) continue;
        for (int x = static_cast<int>(r); x != -1; x = next_twin_[static_cast<size_t>(x)])
            for (int y = next_twin_[static_cast<size_t>(x)]; y != -1; y = next_twin_[static_cast<size_t>(y)]) test(x, y, lists);
    }
}

TriangleSearch::TriangleSearch(Context& cx, const Prepared& in, const std::vector<D3>& coords,
                               const std::vector<int>* group, const std::vector<signed char>* level,
                               const VertexFans* fans)
    : cx_(cx), in_(in), coords_(coords), group_(group), level_(level) {
    if (fans) {
        find_hubs(in, coords, *fans, hubs_, hub_of_);
    } else {
        find_hubs(in, coords, vertex_fans(in, coords.size(), true), hubs_, hub_of_);
    }
    if (level_) find_level_hubs(in, coords, *level_, hubs_, hub_of_);
    // Twins first: a triangle with the corners of an earlier one gets no box of its own.
    if (fans) find_twins(*fans);
    auto boxed = [this](size_t r) {
        return in_.tris[r].active && hub_of(static_cast<int>(r)) < 0 &&
               (twin_of_.empty() || twin_of_[r] == static_cast<int>(r));
    };
    code_.resize(in.tris.size() + hubs_.size());
    size_t boxes = hubs_.size();
    for (size_t r = 0; r < in.tris.size(); ++r) boxes += boxed(r);
    boxes_.reserve(boxes);
    for (size_t r = 0; r < in.tris.size(); ++r) {
        code_[r] = static_cast<int>(r);
        if (boxed(r)) boxes_.push_back(make_box(box_of(in.tris[r]), &code_[r]));
    }
    for (size_t h = 0; h < hubs_.size(); ++h) {
        Hub& hub = hubs_[h];
        hub.box = {HUGE_VALF, HUGE_VALF, HUGE_VALF, -HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
        hub.tri_box.reserve(hub.tri.size());
        for (int r : hub.tri) {
            const std::array<float, 6> b = box_of(in.tris[static_cast<size_t>(r)]);
            hub.tri_box.push_back(b);
            for (size_t k = 0; k < 3; ++k) {
                hub.box[k] = std::min(hub.box[k], b[k]);
                hub.box[k + 3] = std::max(hub.box[k + 3], b[k + 3]);
            }
        }
        if (group_) {
            const int g = (*group_)[static_cast<size_t>(hub.tri.front())];
            const bool one = std::all_of(hub.tri.begin(), hub.tri.end(),
                                         [&](int r) { return (*group_)[static_cast<size_t>(r)] == g; });
            hub.group = one ? g : -1;
        }
        code_[in.tris.size() + h] = -1 - static_cast<int>(h);
        boxes_.push_back(make_box(hub.box, &code_[in.tris.size() + h]));
    }
}

void TriangleSearch::all_pairs(std::vector<std::pair<int, int>>& across, std::vector<std::pair<int, int>>& own) {
    std::vector<SearchBox> low = std::move(boxes_);
    boxes_.clear();
    const bool twins = !twin_of_.empty();
    if (twins) test_twins(PairLists{&across, &own});
    auto run = [&](std::vector<SearchBox>& b, const HalfReporter& report) {
        if (twins)
            search(b, TwinReporter{this, report});
        else
            search(b, report);
    };
    const size_t n = low.size();
    cx_.counters.search_boxes += n;
    if (!cx_.split_work(n / 8)) {
        run(low, HalfReporter{this, PairLists{&across, &own}, -1, 0, true});
        return;
    }
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (const SearchBox& b : low)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b.min_coord(k));
            hi[k] = std::max(hi[k], b.max_coord(k));
        }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
    // Cut near the median of the boxes' middles (of a sample of them).
    float cut;
    {
        const size_t step = std::max<size_t>(1, n / 2048);
        std::vector<float> middle;
        for (size_t i = 0; i < n; i += step) middle.push_back(low[i].min_coord(axis) / 2 + low[i].max_coord(axis) / 2);
        const auto at = middle.begin() + static_cast<std::ptrdiff_t>(middle.size() / 2);
        std::nth_element(middle.begin(), at, middle.end());
        cut = *at;
    }
    std::vector<SearchBox> high;
    for (const SearchBox& b : low)
        if (b.max_coord(axis) >= cut) high.push_back(b);
    low.erase(std::remove_if(low.begin(), low.end(), [&](const SearchBox& b) { return b.min_coord(axis) >= cut; }),
              low.end());
    std::vector<std::pair<int, int>> across_high, own_high;
    run_beside(
        true, [&]() { run(low, HalfReporter{this, PairLists{&across, &own}, axis, cut, true}); },
        [&]() { run(high, HalfReporter{this, PairLists{&across_high, &own_high}, axis, cut, false}); });
    across.insert(across.end(), across_high.begin(), across_high.end());
    own.insert(own.end(), own_high.begin(), own_high.end());
}

std::vector<std::pair<int, int>> TriangleSearch::within() const {
    std::vector<std::pair<int, int>> pairs;
    for (int op = 0; op < in_.operands; ++op) {
        std::vector<SearchBox> b;
        for (const SearchBox& x : boxes_)
            if (op_of(*x.handle()) == op) b.push_back(x);
        search(b, HalfReporter{this, PairLists{&pairs, &pairs}, -1, 0, true});
    }
    return pairs;
}

void TriangleSearch::search(std::vector<SearchBox>& b, const HalfReporter& report) {
    const std::ptrdiff_t cutoff =
        std::max<std::ptrdiff_t>(10, 2 * static_cast<std::ptrdiff_t>(std::sqrt(double(b.size()))));
    CGAL::box_self_intersection_d(b.begin(), b.end(), report, cutoff);
}

void TriangleSearch::search(std::vector<SearchBox>& b, const TwinReporter& report) {
    const std::ptrdiff_t cutoff =
        std::max<std::ptrdiff_t>(10, 2 * static_cast<std::ptrdiff_t>(std::sqrt(double(b.size()))));
    CGAL::box_self_intersection_d(b.begin(), b.end(), report, cutoff);
}

std::array<float, 6> TriangleSearch::box_of(const InputTriangle& t) const {
    std::array<float, 6> out;
    for (size_t k = 0; k < 3; ++k) {
        double a = coords_[static_cast<size_t>(t.v[0])][k], b = a;
        for (int c = 1; c < 3; ++c) {
            a = std::min(a, coords_[static_cast<size_t>(t.v[c])][k]);
            b = std::max(b, coords_[static_cast<size_t>(t.v[c])][k]);
        }
        float lo = static_cast<float>(a), hi = static_cast<float>(b);
        if (static_cast<double>(lo) > a) lo = std::nextafter(lo, -HUGE_VALF);
        if (static_cast<double>(hi) < b) hi = std::nextafter(hi, HUGE_VALF);
        out[k] = lo;
        out[k + 3] = hi;
    }
    return out;
}

void TriangleSearch::test(int ra, int rb, const PairLists& lists) const {
    const InputTriangle& ta = in_.tris[static_cast<size_t>(ra)];
    const InputTriangle& tb = in_.tris[static_cast<size_t>(rb)];
    const bool shared = share_vertex(ta, tb);
    const bool one = ta.op == tb.op;
    if (one && shared) return;
    // Meeting in a shared corner alone cuts neither (an operand on its own copy has a dozen
    // such pairs per triangle).
    if (shared && meet_in_one_corner_alone(coords_, ta, tb)) return;
    if (group_ && (*group_)[static_cast<size_t>(ra)] >= 0 &&
        (*group_)[static_cast<size_t>(ra)] == (*group_)[static_cast<size_t>(rb)])
        return;
    if (!shared) {
        if (level_ && (off_level(ra, rb) || off_level(rb, ra))) return;
        cx_.counters.pair_tests.fetch_add(1, std::memory_order_relaxed);
        if (!CGAL::do_intersect(triangle(ta), triangle(tb))) return;  // exact: doubles
    }
    (one ? lists.own : lists.across)->emplace_back(std::min(ra, rb), std::max(ra, rb));
}

bool TriangleSearch::off_level(int s, int r) const {
    const int k = (*level_)[static_cast<size_t>(s)];
    if (k < 0) return false;
    const InputTriangle& ts = in_.tris[static_cast<size_t>(s)];
    const InputTriangle& tr = in_.tris[static_cast<size_t>(r)];
    const double c = coords_[static_cast<size_t>(ts.v[0])][static_cast<size_t>(k)];
    int below = 0, above = 0, on = 0;
    for (int i = 0; i < 3; ++i) {
        const double x = coords_[static_cast<size_t>(tr.v[i])][static_cast<size_t>(k)];
        if (x < c)
            ++below;
        else if (x > c)
            ++above;
        else
            ++on;
    }
    if (on == 0 && (below == 0 || above == 0)) return true;  // wholly on one side
    if (on == 3) return false;                                // in the plane too
    const bool through = below > 0 && above > 0;
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    auto flat = [&](int id) {
        const D3& p = coords_[static_cast<size_t>(id)];
        return Ki::Point_2(p[static_cast<size_t>(k1)], p[static_cast<size_t>(k2)]);
    };
    Ki::Point_2 q[3];
    int n = 0;
    for (int i = 0; i < 3; ++i)
        if (through || coords_[static_cast<size_t>(tr.v[i])][static_cast<size_t>(k)] == c) q[n++] = flat(tr.v[i]);
    const Ki::Point_2 a[3] = {flat(ts.v[0]), flat(ts.v[1]), flat(ts.v[2])};
    // Boxes first.
    for (int j = 0; j < 2; ++j) {
        double lo = q[0][j], hi = lo, slo = a[0][j], shi = slo;
        for (int i = 1; i < n; ++i) {
            lo = std::min(lo, q[i][j]);
            hi = std::max(hi, q[i][j]);
        }
        for (int i = 1; i < 3; ++i) {
            slo = std::min(slo, a[i][j]);
            shi = std::max(shi, a[i][j]);
        }
        if (hi < slo || lo > shi) return true;
    }
    const CGAL::Orientation turn = CGAL::orientation(a[0], a[1], a[2]);
    for (int i = 0; i < 3; ++i) {
        bool beyond = true;
        for (int j = 0; j < n && beyond; ++j) beyond = CGAL::orientation(a[i], a[(i + 1) % 3], q[j]) == -turn;
        if (beyond) return true;
    }
    if (n == 2) {
        const CGAL::Orientation o = CGAL::orientation(q[0], q[1], a[0]);
        if (o != CGAL::COLLINEAR && CGAL::orientation(q[0], q[1], a[1]) == o && CGAL::orientation(q[0], q[1], a[2]) == o)
            return true;
    }
    return false;
}

void TriangleSearch::test_hub(int h, int r, const PairLists& lists) const {
    const Hub& hub = hubs_[static_cast<size_t>(h)];
    const InputTriangle& t = in_.tris[static_cast<size_t>(r)];
    if (t.op == hub.op && (t.v[0] == hub.v || t.v[1] == hub.v || t.v[2] == hub.v)) return;
    // Pairs of one group are not looked at: a fan all in r's group has none for r.
    if (hub.group >= 0 && (*group_)[static_cast<size_t>(r)] == hub.group) return;
    const std::array<float, 6> tb = box_of(t);
    const int m = static_cast<int>(hub.tri.size());
    auto visit = [&](int i) {
        const int s = hub.tri[static_cast<size_t>(i)];
        if (hub_of(s) != h) return;  // stands in its other hub's search
        const std::array<float, 6>& sb = hub.tri_box[static_cast<size_t>(i)];
        for (size_t k = 0; k < 3; ++k)
            if (sb[k] > tb[k + 3] || tb[k] > sb[k + 3]) return;
        test(s, r, lists);
    };
    // A fan in one plane: r meets the plane where the view of its corners there shows (those
    // corners alone when the others lie on one side).
    int ids[3] = {t.v[0], t.v[1], t.v[2]}, n = 3;
    if (hub.axis >= 0) {
        const size_t k = static_cast<size_t>(hub.axis);
        const double c = coords_[static_cast<size_t>(hub.v)][k];
        int below = 0, above = 0;
        n = 0;
        for (int i = 0; i < 3; ++i) {
            const double x = coords_[static_cast<size_t>(t.v[i])][k];
            if (x < c)
                ++below;
            else if (x > c)
                ++above;
            else
                ids[n++] = t.v[i];
        }
        if (n == 0 && (below == 0 || above == 0)) return;  // wholly on one side
        if (below > 0 && above > 0) {
            n = 3;
            for (int i = 0; i < 3; ++i) ids[i] = t.v[i];
        }
    }
    int first = 0, last = m - 1;
    if (!angle_range(hub, ids, n, first, last)) {
        for (int i = 0; i < m; ++i) visit(i);
        return;
    }
    for (int i = first;; i = (i + 1) % m) {
        visit(i);
        if (i == last) break;
    }
}

bool TriangleSearch::angle_range(const Hub& hub, const int* ids, int count, int& first, int& last) const {
    auto flat = [&](int id) {
        const D3& p = coords_[static_cast<size_t>(id)];
        return Ki::Point_2(p[static_cast<size_t>(hub.k1)], p[static_cast<size_t>(hub.k2)]);
    };
    const Ki::Point_2 o = flat(hub.v);
    Ki::Point_2 q[3];
    int off[3], n = 0;  // the corners whose view is not o
    for (int c = 0; c < count; ++c) {
        q[c] = flat(ids[c]);
        if (q[c] != o) off[n++] = c;
    }
    if (n == 0) return false;
    if (n == 3) {
        const CGAL::Orientation s = CGAL::orientation(q[0], q[1], q[2]);
        const CGAL::Orientation e[3] = {CGAL::orientation(q[0], q[1], o), CGAL::orientation(q[1], q[2], o),
                                        CGAL::orientation(q[2], q[0], o)};
        if (s == CGAL::COLLINEAR) {
            if (e[0] == CGAL::COLLINEAR && e[1] == CGAL::COLLINEAR && e[2] == CGAL::COLLINEAR) return false;
        } else if ((e[0] == s || e[0] == CGAL::COLLINEAR) && (e[1] == s || e[1] == CGAL::COLLINEAR) &&
                   (e[2] == s || e[2] == CGAL::COLLINEAR)) {
            return false;  // o inside the view, or on a side of it
        }
    } else if (n == 2 && CGAL::orientation(o, q[off[0]], q[off[1]]) == CGAL::COLLINEAR &&
               CGAL::angle(q[off[0]], o, q[off[1]]) != CGAL::ACUTE) {
        return false;  // a view through o
    }
    // The view lies within an angle of less than half a turn at o: from its first corner
    // to its last, counterclockwise.
    int a = off[0], b = off[0];
    for (int i = 1; i < n; ++i) {
        const int c = off[i];
        if (CGAL::orientation(o, q[a], q[c]) == CGAL::RIGHT_TURN) a = c;
        if (CGAL::orientation(o, q[b], q[c]) == CGAL::LEFT_TURN) b = c;
    }
    if (!hub.closed && AngleOrder{o, flat(hub.spoke[0])}.before(q[b], q[a])) return false;
    const int m = static_cast<int>(hub.tri.size());
    first = (wedge_of(hub, o, q[a]) + m - 1) % m;
    last = wedge_of(hub, o, q[b]);
    return true;
}

int TriangleSearch::wedge_of(const Hub& hub, const Ki::Point_2& o, const Ki::Point_2& d) const {
    const D3& s0 = coords_[static_cast<size_t>(hub.spoke[0])];
    const Ki::Point_2 r(s0[static_cast<size_t>(hub.k1)], s0[static_cast<size_t>(hub.k2)]);
    auto half = [&](const Ki::Point_2& p) {
        const CGAL::Orientation s = CGAL::orientation(o, r, p);
        if (s == CGAL::LEFT_TURN) return 0;
        if (s == CGAL::RIGHT_TURN) return 1;
        return CGAL::angle(r, o, p) == CGAL::ACUTE ? 0 : 1;
    };
    const int hd = half(d);
    auto not_after_d = [&](int i) {  // spoke i at or before d
        const D3& s = coords_[static_cast<size_t>(hub.spoke[static_cast<size_t>(i)])];
        const Ki::Point_2 p(s[static_cast<size_t>(hub.k1)], s[static_cast<size_t>(hub.k2)]);
        const int hp = half(p);
        if (hp != hd) return hp < hd;
        return CGAL::orientation(o, p, d) != CGAL::RIGHT_TURN;
    };
    int lo = 0, hi = static_cast<int>(hub.spoke.size());  // spoke 0 is at angle 0: not after d
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (not_after_d(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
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
