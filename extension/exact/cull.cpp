// Triangles whose every piece the rules drop, found before any triangle is cut: a triangle
// lying wholly inside a covering operand (one whose inside removes every other surface, as
// every operand does in a union), meeting none of its triangles, is neither cut nor classified.
// The triangles it crosses are still cut by it, so every other patch is what it was and its
// winding numbers are right; two such triangles are not intersected with each other at all.
#include <algorithm>
#include <climits>

#include "epick.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

namespace {

// The triangle across each side of each active triangle of one operand, where that side is
// used by exactly two active triangles, both of that operand; else -1.
std::vector<std::array<int, 3>> side_neighbours(const Prepared& in) {
    struct Use {
        std::uint64_t key;
        int row, side;
    };
    std::vector<Use> uses;
    uses.reserve(in.tris.size() * 3);
    for (size_t t = 0; t < in.tris.size(); ++t) {
        const InputTriangle& tri = in.tris[t];
        if (!tri.active) continue;
        for (int c = 0; c < 3; ++c) uses.push_back(Use{edge_key(tri.v[c], tri.v[(c + 1) % 3]), static_cast<int>(t), c});
    }
    std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
        return a.key != b.key ? a.key < b.key : a.row < b.row;
    });
    std::vector<std::array<int, 3>> across(in.tris.size(), {-1, -1, -1});
    for (size_t i = 0; i < uses.size();) {
        size_t j = i + 1;
        while (j < uses.size() && uses[j].key == uses[i].key) ++j;
        const Use& a = uses[i];
        const Use& b = uses[i + 1];
        if (j - i == 2 && in.tris[static_cast<size_t>(a.row)].op == in.tris[static_cast<size_t>(b.row)].op) {
            across[static_cast<size_t>(a.row)][static_cast<size_t>(a.side)] = b.row;
            across[static_cast<size_t>(b.row)][static_cast<size_t>(b.side)] = a.row;
        }
        i = j;
    }
    return across;
}

typedef std::array<double, 6> Box;  // lower corner, upper corner

void add_point(Box& box, const D3& p) {
    for (size_t k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], p[k]);
        box[k + 3] = std::max(box[k + 3], p[k]);
    }
}

// A box holding every point where triangle t meets the plane of triangle s; false when they
// certainly do not meet. Intervals on the doubles: where a sign is in doubt, the corner itself
// (or the whole side) is taken in.
bool section_box(const D3* const t[3], const D3* const s[3], Box& box) {
    box = Box{HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    CGAL::Protect_FPU_rounding<true> guard;  // intervals under one change of rounding mode
    IF n[3];
    for (int axis = 0; axis < 3; ++axis) n[axis] = normal_component<IF>(*s[0], *s[1], *s[2], axis);
    IF d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = IF(0);
        for (size_t axis = 0; axis < 3; ++axis) d[i] += n[axis] * (IF((*t[i])[axis]) - IF((*s[0])[axis]));
    }
    auto zero = [](const IF& x) { return x.inf() <= 0 && x.sup() >= 0; };
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        const D3& p = *t[i];
        const D3& q = *t[(i + 1) % 3];
        const IF& dp = d[i];
        const IF& dq = d[(i + 1) % 3];
        if ((dp.inf() > 0 && dq.inf() > 0) || (dp.sup() < 0 && dq.sup() < 0)) continue;  // one side
        if (zero(dp)) add_point(box, p), any = true;
        if (zero(dq)) add_point(box, q), any = true;
        const IF den = dp - dq;
        if (zero(den)) {
            add_point(box, p);
            add_point(box, q);
            any = true;
            continue;
        }
        const IF along = dp / den;
        const double lo = std::max(0.0, along.inf()), hi = std::min(1.0, along.sup());
        if (lo > hi) continue;
        const IF l(lo, hi);
        for (size_t k = 0; k < 3; ++k) {
            const IF x = IF(p[k]) + (IF(q[k]) - IF(p[k])) * l;
            box[k] = std::min(box[k], x.inf());
            box[k + 3] = std::max(box[k + 3], x.sup());
        }
        any = true;
    }
    return any;
}

bool box_within(const Box& inner, const std::array<double, 6>& outer) {
    for (size_t k = 0; k < 3; ++k)
        if (inner[k] < outer[k] || inner[k + 3] > outer[k + 3]) return false;
    return true;
}

bool boxes_meet(const Box& a, const Box& b) {
    for (size_t k = 0; k < 3; ++k)
        if (a[k] > b[k + 3] || b[k] > a[k + 3]) return false;
    return true;
}

Box box_of(const Prepared& in, const InputTriangle& tri) {
    Box box{HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int v : tri.v) add_point(box, in.store.coords(v));
    return box;
}

// The winding number of operand op (rows [first, last)) around point p, which lies on none of
// its triangles: along +x with exact predicates on the doubles while the ray plainly passes
// inside or outside each triangle and off its plane (a ray moved slightly off p counts the
// same), else by the classification's perturbed rays (winding_at_point). INT_MIN when p turns
// out to lie on op.
int winding_number(const Prepared& in, int op, size_t first, size_t last, const D3& p, int row) {
    int w = 0;
    for (size_t r = first; r < last; ++r) {
        const InputTriangle& g = in.tris[r];
        if (!g.active || g.op != op) continue;
        const D3& a = in.store.coords(g.v[0]);
        const D3& b = in.store.coords(g.v[1]);
        const D3& c = in.store.coords(g.v[2]);
        if (std::max(a[0], std::max(b[0], c[0])) < p[0]) continue;
        if (std::min(a[1], std::min(b[1], c[1])) > p[1] || std::max(a[1], std::max(b[1], c[1])) < p[1]) continue;
        if (std::min(a[2], std::min(b[2], c[2])) > p[2] || std::max(a[2], std::max(b[2], c[2])) < p[2]) continue;
        const Ki::Point_2 pa(a[1], a[2]), pb(b[1], b[2]), pc(c[1], c[2]), pp(p[1], p[2]);
        const int sigma = static_cast<int>(CGAL::orientation(pa, pb, pc));
        // Seen edge-on, its plane holds the ray's direction: a ray moved off it misses it.
        if (sigma == 0) continue;
        const int s0 = static_cast<int>(CGAL::orientation(pa, pb, pp));
        const int s1 = static_cast<int>(CGAL::orientation(pb, pc, pp));
        const int s2 = static_cast<int>(CGAL::orientation(pc, pa, pp));
        if (s0 == -sigma || s1 == -sigma || s2 == -sigma) continue;  // outside its view
        if (s0 == 0 || s1 == 0 || s2 == 0) return winding_at_point(in, op, first, last, p, row);
        const int side = static_cast<int>(
            CGAL::orientation(epick_point(a), epick_point(b), epick_point(c), epick_point(p)));
        if (side == 0) return winding_at_point(in, op, first, last, p, row);
        if (side == -sigma) w += sigma;  // the ray from p crosses it
    }
    return w;
}

// Each operand's rows (together, in operand order) and how many of them take part.
struct OperandRows {
    std::vector<size_t> first, last, active;
    explicit OperandRows(const Prepared& in)
        : first(static_cast<size_t>(in.operands), 0), last(first), active(first) {
        for (size_t t = 0; t < in.tris.size(); ++t) {
            const size_t op = static_cast<size_t>(in.tris[t].op);
            if (last[op] == 0) first[op] = t;
            last[op] = t + 1;
            active[op] += in.tris[t].active;
        }
    }
};

}  // namespace

std::vector<char> certainly_dropped(Context& cx, const Prepared& in, const std::vector<std::pair<int, int>>& across,
                                    Covering covering) {
    std::vector<char> dropped;
    // With two operands, such a triangle meets no triangle of the other: leaving it out saves
    // no intersection, only the faces it gives, less than looking for it costs.
    if (covering == Covering::None || in.operands < 3) return dropped;
    auto covers = [&](int op) {
        return !in.op_empty[static_cast<size_t>(op)] && (covering == Covering::All || op > 0);
    };
    // A triangle with a corner that another operand uses as well touches that operand.
    std::vector<int> owner(static_cast<size_t>(in.store.size()), -1);
    for (const InputTriangle& t : in.tris) {
        if (!t.active) continue;
        for (int v : t.v) {
            int& o = owner[static_cast<size_t>(v)];
            o = o == -1 || o == t.op ? t.op : -2;
        }
    }
    // The operands each triangle meets.
    std::vector<std::pair<int, int>> meets;
    meets.reserve(across.size() * 2);
    for (const auto& pr : across) {
        meets.emplace_back(pr.first, in.tris[static_cast<size_t>(pr.second)].op);
        meets.emplace_back(pr.second, in.tris[static_cast<size_t>(pr.first)].op);
    }
    std::sort(meets.begin(), meets.end());
    meets.erase(std::unique(meets.begin(), meets.end()), meets.end());
    auto meets_operand = [&](int row, int op) { return std::binary_search(meets.begin(), meets.end(), std::make_pair(row, op)); };

    const OperandRows rows(in);
    const std::vector<size_t>&first = rows.first, &last = rows.last, &active = rows.active;
    const std::vector<std::array<int, 3>> side = side_neighbours(in);

    // Two triangles of one operand across a side, neither meeting operand B, lie on the same side
    // of B: a winding number found for one holds for the other. Triangles are taken breadth first
    // across their sides, so that most of them take theirs from a neighbour; the queries scan the
    // covering operand's triangles, within a budget in proportion to the input.
    std::vector<std::vector<std::pair<int, int>>> known(in.tris.size());  // (operand, winding number)
    auto known_of = [&](int row, int op, int& w) {
        for (const auto& e : known[static_cast<size_t>(row)])
            if (e.first == op) {
                w = e.second;
                return true;
            }
        return false;
    };
    size_t budget = 16 * in.tris.size() + (size_t(1) << 16);
    dropped.assign(in.tris.size(), 0);
    std::vector<char> queued(in.tris.size(), 0);
    std::vector<int> queue;
    auto eligible = [&](size_t t) {
        const InputTriangle& tri = in.tris[t];
        if (!tri.active) return false;
        for (int c = 0; c < 3; ++c)
            if (owner[static_cast<size_t>(tri.v[c])] < 0 || side[t][static_cast<size_t>(c)] < 0) return false;
        return true;
    };
    for (size_t seed = 0; seed < in.tris.size(); ++seed) {
        if (queued[seed] || !eligible(seed)) continue;
        queued[seed] = 1;
        queue.assign(1, static_cast<int>(seed));
        for (size_t next = 0; next < queue.size(); ++next) {
            const size_t t = static_cast<size_t>(queue[next]);
            const InputTriangle& tri = in.tris[t];
            std::array<double, 6> box{HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (int v : tri.v) {
                const D3& p = in.store.coords(v);
                for (int k = 0; k < 3; ++k) {
                    box[static_cast<size_t>(k)] = std::min(box[static_cast<size_t>(k)], p[static_cast<size_t>(k)]);
                    box[static_cast<size_t>(k + 3)] = std::max(box[static_cast<size_t>(k + 3)], p[static_cast<size_t>(k)]);
                }
            }
            for (int op = 0; op < in.operands && !dropped[t]; ++op) {
                if (op == tri.op || !covers(op)) continue;
                const std::array<double, 6>& ob = in.op_box[static_cast<size_t>(op)];
                bool within = true;
                for (int k = 0; k < 3; ++k)
                    within = within && ob[static_cast<size_t>(k)] <= box[static_cast<size_t>(k)] &&
                             box[static_cast<size_t>(k + 3)] <= ob[static_cast<size_t>(k + 3)];
                if (!within || meets_operand(static_cast<int>(t), op)) continue;
                int w = INT_MIN;
                bool found = false;
                for (int s : side[t])
                    if ((found = known_of(s, op, w))) break;
                if (!found) {
                    if (active[static_cast<size_t>(op)] > budget) continue;
                    budget -= active[static_cast<size_t>(op)];
                    cx.counters.cull_queries.fetch_add(1, std::memory_order_relaxed);
                    w = winding_number(in, op, first[static_cast<size_t>(op)], last[static_cast<size_t>(op)],
                                         in.store.coords(tri.v[0]), static_cast<int>(t));
                }
                if (w == INT_MIN) continue;
                known[t].emplace_back(op, w);
                if (w > 0) dropped[t] = 1;
            }
            for (int s : side[t]) {
                if (queued[static_cast<size_t>(s)] || !eligible(static_cast<size_t>(s))) continue;
                queued[static_cast<size_t>(s)] = 1;
                queue.push_back(s);
            }
        }
    }
    size_t n = 0;
    for (char d : dropped) n += d != 0;
    cx.counters.culled_triangles += n;
    return dropped;
}

void cull_pairs(Context& cx, const Prepared& in, std::vector<std::pair<int, int>>& across, Covering covering,
                const std::vector<char>& dropped, Conformed& result) {
    const size_t ops = static_cast<size_t>(in.operands);
    if (covering == Covering::None || ops < 3 || across.empty()) return;
    // The covering operands whose box meets each row's box are listed once per row: bounded.
    if (in.tris.size() * ops > (size_t(1) << 26)) return;
    auto covers = [&](size_t op) { return !in.op_empty[op] && (covering == Covering::All || op > 0); };
    const OperandRows rows(in);
    std::vector<int> near_start(in.tris.size() + 1, 0), near;
    for (size_t t = 0; t < in.tris.size(); ++t) {
        if (in.tris[t].active) {
            const Box b = box_of(in, in.tris[t]);
            for (size_t op = 0; op < ops; ++op)
                if (covers(op) && op != static_cast<size_t>(in.tris[t].op) && boxes_meet(b, in.op_box[op]))
                    near.push_back(static_cast<int>(op));
        }
        near_start[t + 1] = static_cast<int>(near.size());
    }
    // Box tests and winding queries scan the operand's triangles, within a budget in proportion
    // to the input (half of it for each thread).
    const size_t budget_all = 256 * in.tris.size() + (size_t(1) << 22);
    // Whether box lies strictly inside operand op: none of its triangles meets the box, and
    // its winding number at a corner is positive.
    auto strictly_inside = [&](int op, const Box& box, int row) {
        const size_t o = static_cast<size_t>(op);
        const Ki::Iso_cuboid_3 cuboid(Ki::Point_3(box[0], box[1], box[2]), Ki::Point_3(box[3], box[4], box[5]));
        for (size_t r = rows.first[o]; r < rows.last[o]; ++r) {
            const InputTriangle& g = in.tris[r];
            if (!g.active || !boxes_meet(box, box_of(in, g))) continue;
            if (CGAL::do_intersect(Ki::Triangle_3(epick_point(in.store.coords(g.v[0])), epick_point(in.store.coords(g.v[1])),
                                                  epick_point(in.store.coords(g.v[2]))),
                                   cuboid))
                return false;
        }
        cx.counters.cull_queries.fetch_add(1, std::memory_order_relaxed);
        const D3 corner{box[0], box[1], box[2]};
        const int w = winding_number(in, op, rows.first[o], rows.last[o], corner, row);
        return w != INT_MIN && w > 0;
    };
    // Each pair is looked at on its own: on two threads for many pairs (every other pair each).
    std::vector<char> out(across.size(), 0);
    std::vector<Box> boxes(across.size());
    const bool two = cx.split_work(across.size());
    auto work = [&](size_t from, size_t step) {
        size_t budget = two ? budget_all / 2 : budget_all;
        int last_row = -1, last_op = -1;
        for (size_t i = from; i < across.size(); i += step) {
            const int t = across[i].first, u = across[i].second;
            if (!dropped.empty() && (dropped[static_cast<size_t>(t)] || dropped[static_cast<size_t>(u)])) continue;
            const int c = in.tris[static_cast<size_t>(u)].op;
            const int* first = near.data() + near_start[static_cast<size_t>(t)];
            const int* last = near.data() + near_start[static_cast<size_t>(t) + 1];
            Box& box = boxes[i];
            bool boxed = false;
            // The operand that held the last pair of this triangle is tried first.
            if (t != last_row) last_row = t, last_op = -1;
            const int tries = static_cast<int>(last - first) + 1;
            for (int k = 0; k < tries; ++k) {
                const int op = k == 0 ? last_op : first[k - 1];
                if (op < 0 || op == c || (k > 0 && op == last_op)) continue;
                if (!boxed) {
                    const InputTriangle& tt = in.tris[static_cast<size_t>(t)];
                    const InputTriangle& tu = in.tris[static_cast<size_t>(u)];
                    const D3* pt[3] = {&in.store.coords(tt.v[0]), &in.store.coords(tt.v[1]), &in.store.coords(tt.v[2])};
                    const D3* pu[3] = {&in.store.coords(tu.v[0]), &in.store.coords(tu.v[1]), &in.store.coords(tu.v[2])};
                    Box bt, bu;
                    if (!section_box(pt, pu, bt) || !section_box(pu, pt, bu)) break;
                    for (size_t a = 0; a < 3; ++a) {
                        box[a] = std::max(bt[a], bu[a]);
                        box[a + 3] = std::min(bt[a + 3], bu[a + 3]);
                    }
                    boxed = true;
                    if (box[0] > box[3] || box[1] > box[4] || box[2] > box[5]) break;
                }
                if (!box_within(box, in.op_box[static_cast<size_t>(op)])) continue;
                const size_t cost = rows.active[static_cast<size_t>(op)];
                if (cost > budget) continue;
                budget -= cost;
                if (!strictly_inside(op, box, t)) continue;
                out[i] = 1;
                last_op = op;
                break;
            }
        }
    };
    run_beside(two, [&]() { work(0, two ? 2 : 1); }, [&]() {
        if (two) work(1, 2);
    });
    std::vector<Conformed::LeftOut> left_out;
    size_t culled = 0;
    for (size_t i = 0; i < across.size(); ++i) {
        if (!out[i]) continue;
        const int t = across[i].first, u = across[i].second;
        left_out.push_back(Conformed::LeftOut{t, in.tris[static_cast<size_t>(u)].op, boxes[i]});
        left_out.push_back(Conformed::LeftOut{u, in.tris[static_cast<size_t>(t)].op, boxes[i]});
        ++culled;
    }
    cx.counters.culled_pairs += culled;
    if (culled == 0) return;
    size_t kept = 0;
    for (size_t i = 0; i < across.size(); ++i)
        if (!out[i]) across[kept++] = across[i];
    across.resize(kept);
    std::stable_sort(left_out.begin(), left_out.end());
    result.left_out = std::move(left_out);
    result.covers.assign(ops, 0);
    for (size_t op = 0; op < ops; ++op) result.covers[op] = covers(op);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
