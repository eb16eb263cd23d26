// The fans of triangles around a vertex: which of them certainly meet only along their shared
// sides, and the hubs, vertices with so many triangles that the triangle search takes them as
// one box and looks up the few in a given angle.
#include <algorithm>
#include <climits>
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

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
