// Hubs: vertices with so many triangles of one operand around them that the triangle search
// takes them as one box, and looks up the few in the angle of what meets that box. The flat
// fans of each operand, the fans in one plane across an axis, and the look-up.
#include <algorithm>
#include <climits>
#include <numeric>

#include "triangle_search.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

namespace {

// The hub of the flat fan f[0, m) of operand op around v, seen along axis: its wedges from
// their first side to their second, counterclockwise, chained round the vertex.
Hub flat_hub(const Prepared& in, const std::vector<D3>& coords, int v, int op, const int* f, int m, int axis) {
    Hub h;
    h.v = v;
    h.op = op;
    h.k1 = (axis + 1) % 3;
    h.k2 = (axis + 2) % 3;
    auto flat = [&](int id) {
        const D3& p = coords[static_cast<size_t>(id)];
        return Ki::Point_2(p[static_cast<size_t>(h.k1)], p[static_cast<size_t>(h.k2)]);
    };
    const Ki::Point_2 o = flat(h.v);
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
    return h;
}

// Each triangle of the hubs from first on belongs to the one with the most triangles, unless
// an earlier hub with at least as many has it.
void claim_triangles(const std::vector<Hub>& hubs, size_t first, std::vector<int>& hub_of) {
    for (size_t h = first; h < hubs.size(); ++h) {
        for (int r : hubs[h].tri) {
            int& owner = hub_of[static_cast<size_t>(r)];
            if (owner < 0 || hubs[static_cast<size_t>(owner)].tri.size() < hubs[h].tri.size()) owner = static_cast<int>(h);
        }
    }
}

// The active triangles lying in a plane across an axis around each vertex, as vertex_fans
// lists them.
VertexFans level_fans(const Prepared& in, size_t vertices, const std::vector<signed char>& level) {
    VertexFans f;
    f.start.assign(vertices + 1, 0);
    for (size_t r = 0; r < in.tris.size(); ++r)
        if (in.tris[r].active && level[r] >= 0)
            for (int c = 0; c < 3; ++c) ++f.start[static_cast<size_t>(in.tris[r].v[c]) + 1];
    std::partial_sum(f.start.begin(), f.start.end(), f.start.begin());
    f.fan.resize(static_cast<size_t>(f.start.back()));
    std::vector<int> fill(f.start.begin(), f.start.end() - 1);
    for (size_t r = 0; r < in.tris.size(); ++r) {
        const InputTriangle& t = in.tris[r];
        if (!t.active || level[r] < 0) continue;
        for (int c = 0; c < 3; ++c) f.fan[static_cast<size_t>(fill[static_cast<size_t>(t.v[c])]++)] = static_cast<int>(r);
    }
    return f;
}

// The wedges (from, to, row) of the triangles around v in the plane across axis k, and their
// operand; false when they are of two operands.
bool level_wedges(const Prepared& in, const VertexFans& fans, const std::vector<signed char>& level, int v, int k,
                  std::vector<std::array<int, 3>>& wedge, int& op) {
    wedge.clear();
    op = -1;
    bool one_op = true;
    for (int i = fans.start[static_cast<size_t>(v)]; i < fans.start[static_cast<size_t>(v) + 1]; ++i) {
        const int r = fans.fan[static_cast<size_t>(i)];
        if (level[static_cast<size_t>(r)] != k) continue;
        const InputTriangle& t = in.tris[static_cast<size_t>(r)];
        if (op >= 0 && t.op != op) one_op = false;
        op = t.op;
        const int c = t.v[0] == v ? 0 : (t.v[1] == v ? 1 : 2);
        wedge.push_back({t.v[(c + 1) % 3], t.v[(c + 2) % 3], r});
    }
    return one_op;
}

}  // namespace

void find_hubs(const Prepared& in, const std::vector<D3>& coords, const VertexFans& fans,
               std::vector<Hub>& hubs, std::vector<int>& hub_of) {
    hub_of.clear();
    if (fans.fan.empty()) return;
    const std::vector<int>& start = fans.start;
    const std::vector<int>& fan = fans.fan;
    const size_t first_new = hubs.size();
    for (size_t v = 0; v + 1 < start.size(); ++v) {
        if (start[v + 1] - start[v] < kHubTriangles) continue;
        for (int first = start[v]; first < start[v + 1];) {
            const int op = in.tris[static_cast<size_t>(fan[static_cast<size_t>(first)])].op;
            int last = first;
            while (last < start[v + 1] && in.tris[static_cast<size_t>(fan[static_cast<size_t>(last)])].op == op) ++last;
            const int m = last - first;
            const int* f = &fan[static_cast<size_t>(first)];
            int axis = -1;
            if (m >= kHubTriangles && fan_is_flat(in, coords, static_cast<int>(v), f, m, &axis))
                hubs.push_back(flat_hub(in, coords, static_cast<int>(v), op, f, m, axis));
            first = last;
        }
    }
    if (hubs.size() == first_new) return;
    hub_of.assign(in.tris.size(), -1);
    claim_triangles(hubs, first_new, hub_of);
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
    const VertexFans fans = level_fans(in, coords.size(), level);
    const size_t first_new = hubs.size();
    std::vector<std::array<int, 3>> wedge;  // from, to, row
    for (size_t v = 0; v + 1 < fans.start.size(); ++v) {
        if (fans.size(v) < kHubTriangles) continue;
        for (int k = 0; k < 3; ++k) {
            int op = -1;
            const bool one_op = level_wedges(in, fans, level, static_cast<int>(v), k, wedge, op);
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
    claim_triangles(hubs, first_new, hub_of);
}

namespace {

// The corners of triangle t whose view the hub looks up (ids[0, n)): all three, or, for a fan in
// one plane, t's corners in that plane when the others lie on one side of it, since t meets the
// plane there alone. False when t lies wholly on one side of that plane.
bool corners_seen(const std::vector<D3>& coords, const Hub& hub, const InputTriangle& t, int (&ids)[3], int& n) {
    for (int i = 0; i < 3; ++i) ids[i] = t.v[i];
    n = 3;
    if (hub.axis < 0) return true;
    const size_t k = static_cast<size_t>(hub.axis);
    const double c = coords[static_cast<size_t>(hub.v)][k];
    int below = 0, above = 0;
    n = 0;
    for (int i = 0; i < 3; ++i) {
        const double x = coords[static_cast<size_t>(t.v[i])][k];
        if (x < c)
            ++below;
        else if (x > c)
            ++above;
        else
            ids[n++] = t.v[i];
    }
    if (n == 0 && (below == 0 || above == 0)) return false;  // wholly on one side
    if (below > 0 && above > 0) {
        n = 3;
        for (int i = 0; i < 3; ++i) ids[i] = t.v[i];
    }
    return true;
}

}  // namespace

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
    int ids[3], n = 0;
    if (!corners_seen(coords_, hub, t, ids, n)) return;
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

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
