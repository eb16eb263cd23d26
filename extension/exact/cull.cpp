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

// Whether operand op covers what lies inside it under the rules (an empty one covers nothing).
bool covers(const Prepared& in, Covering covering, size_t op) {
    return !in.op_empty[op] && (covering == Covering::All || op > 0);
}

// ---------------------------------------------------------------------------------------
// Triangles dropped whole

// Per store point, the operand whose active triangles use it, or -2 when several do (-1: none).
// A triangle with a corner that another operand uses as well touches that operand.
std::vector<int> corner_owners(const Prepared& in) {
    std::vector<int> owner(static_cast<size_t>(in.store.size()), -1);
    for (const InputTriangle& t : in.tris) {
        if (!t.active) continue;
        for (int v : t.v) {
            int& o = owner[static_cast<size_t>(v)];
            o = o == -1 || o == t.op ? t.op : -2;
        }
    }
    return owner;
}

// The operands each row meets, as sorted pairs (row, operand).
std::vector<std::pair<int, int>> operands_met(const Prepared& in, const std::vector<std::pair<int, int>>& across) {
    std::vector<std::pair<int, int>> meets;
    meets.reserve(across.size() * 2);
    for (const auto& pr : across) {
        meets.emplace_back(pr.first, in.tris[static_cast<size_t>(pr.second)].op);
        meets.emplace_back(pr.second, in.tris[static_cast<size_t>(pr.first)].op);
    }
    std::sort(meets.begin(), meets.end());
    meets.erase(std::unique(meets.begin(), meets.end()), meets.end());
    return meets;
}

// Two triangles of one operand across a side, neither meeting operand B, lie on the same side
// of B: a winding number found for one holds for the other. Triangles are taken breadth first
// across their sides, so that most of them take theirs from a neighbour; the queries scan the
// covering operand's triangles, within a budget in proportion to the input.
class DroppedWalk {
public:
    DroppedWalk(Context& cx, const Prepared& in, const std::vector<std::pair<int, int>>& across, Covering covering)
        : cx_(cx), in_(in), covering_(covering), owner_(corner_owners(in)), meets_(operands_met(in, across)),
          rows_(in), side_(side_neighbours(in)), known_(in.tris.size()),
          budget_(16 * in.tris.size() + (size_t(1) << 16)), dropped_(in.tris.size(), 0), queued_(in.tris.size(), 0) {}

    std::vector<char> run() {
        for (size_t seed = 0; seed < in_.tris.size(); ++seed) {
            if (queued_[seed] || !eligible(seed)) continue;
            queued_[seed] = 1;
            queue_.assign(1, static_cast<int>(seed));
            for (size_t next = 0; next < queue_.size(); ++next) {
                const size_t t = static_cast<size_t>(queue_[next]);
                settle(t);
                for (int s : side_[t]) {
                    if (queued_[static_cast<size_t>(s)] || !eligible(static_cast<size_t>(s))) continue;
                    queued_[static_cast<size_t>(s)] = 1;
                    queue_.push_back(s);
                }
            }
        }
        return std::move(dropped_);
    }

private:
    // An active triangle whose corners no other operand uses, with a neighbour across each side.
    bool eligible(size_t t) const {
        const InputTriangle& tri = in_.tris[t];
        if (!tri.active) return false;
        for (int c = 0; c < 3; ++c)
            if (owner_[static_cast<size_t>(tri.v[c])] < 0 || side_[t][static_cast<size_t>(c)] < 0) return false;
        return true;
    }

    // Row t against each covering operand whose box holds its box and that it does not meet,
    // until one has it inside.
    void settle(size_t t) {
        const InputTriangle& tri = in_.tris[t];
        const Box box = box_of(in_, tri);
        for (int op = 0; op < in_.operands && !dropped_[t]; ++op) {
            if (op == tri.op || !covers(in_, covering_, static_cast<size_t>(op))) continue;
            if (!box_within(box, in_.op_box[static_cast<size_t>(op)]) || meets_operand(static_cast<int>(t), op)) continue;
            const int w = winding(t, op);
            if (w == INT_MIN) continue;
            known_[t].emplace_back(op, w);
            if (w > 0) dropped_[t] = 1;
        }
    }

    bool meets_operand(int row, int op) const {
        return std::binary_search(meets_.begin(), meets_.end(), std::make_pair(row, op));
    }

    // The winding number of operand op around row t: a neighbour's across a side, else a query
    // while the budget lasts. INT_MIN when there is none.
    int winding(size_t t, int op) {
        for (int s : side_[t])
            for (const auto& e : known_[static_cast<size_t>(s)])
                if (e.first == op) return e.second;
        const size_t o = static_cast<size_t>(op);
        if (rows_.active[o] > budget_) return INT_MIN;
        budget_ -= rows_.active[o];
        cx_.counters.cull_queries.fetch_add(1, std::memory_order_relaxed);
        return winding_number(in_, op, rows_.first[o], rows_.last[o], in_.store.coords(in_.tris[t].v[0]),
                              static_cast<int>(t));
    }

    Context& cx_;
    const Prepared& in_;
    const Covering covering_;
    const std::vector<int> owner_;
    const std::vector<std::pair<int, int>> meets_;
    const OperandRows rows_;
    const std::vector<std::array<int, 3>> side_;
    std::vector<std::vector<std::pair<int, int>>> known_;  // per row: (operand, winding number)
    size_t budget_;
    std::vector<char> dropped_, queued_;
    std::vector<int> queue_;
};

// ---------------------------------------------------------------------------------------
// Pairs left uncut

// The covering operands other than its own whose box meets each active row's box: those of
// row t are list[start[t] .. start[t + 1]).
struct NearOperands {
    std::vector<int> start, list;
    NearOperands(const Prepared& in, Covering covering) : start(in.tris.size() + 1, 0) {
        for (size_t t = 0; t < in.tris.size(); ++t) {
            if (in.tris[t].active) {
                const Box b = box_of(in, in.tris[t]);
                for (size_t op = 0; op < static_cast<size_t>(in.operands); ++op)
                    if (covers(in, covering, op) && op != static_cast<size_t>(in.tris[t].op) && boxes_meet(b, in.op_box[op]))
                        list.push_back(static_cast<int>(op));
            }
            start[t + 1] = static_cast<int>(list.size());
        }
    }
};

// Which pairs of across have their common part strictly inside a covering operand other than
// theirs (out), and a box of that common part (boxes). Each pair is looked at on its own: on
// two threads for many pairs (every other pair each). Box tests and winding queries scan the
// operand's triangles, within a budget in proportion to the input (half of it for each thread).
class PairCull {
public:
    PairCull(Context& cx, const Prepared& in, Covering covering, const std::vector<char>& dropped,
             const std::vector<std::pair<int, int>>& across, std::vector<char>& out, std::vector<Box>& boxes)
        : cx_(cx), in_(in), dropped_(dropped), across_(across), rows_(in), near_(in, covering), out_(out), boxes_(boxes) {}

    void run() {
        const size_t budget = 256 * in_.tris.size() + (size_t(1) << 22);
        const bool two = cx_.split_work(across_.size());
        run_beside(two, [&]() { work(0, two ? 2 : 1, two ? budget / 2 : budget); }, [&]() {
            if (two) work(1, 2, budget / 2);
        });
    }

private:
    // Every step-th pair from first. The operand that held the last pair of a triangle is tried
    // first for its next.
    void work(size_t from, size_t step, size_t budget) {
        int last_row = -1, last_op = -1;
        for (size_t i = from; i < across_.size(); i += step) {
            const int t = across_[i].first, u = across_[i].second;
            if (!dropped_.empty() && (dropped_[static_cast<size_t>(t)] || dropped_[static_cast<size_t>(u)])) continue;
            if (t != last_row) last_row = t, last_op = -1;
            const int op = holder(i, last_op, budget);
            if (op < 0) continue;
            out_[i] = 1;
            last_op = op;
        }
    }

    // The covering operand that holds the common part of pair i strictly inside, trying
    // operand tried_first first, then those near the pair's first row; -1 when none does (or
    // the budget is spent).
    int holder(size_t i, int tried_first, size_t& budget) {
        const int t = across_[i].first, u = across_[i].second;
        const int c = in_.tris[static_cast<size_t>(u)].op;
        const int* first = near_.list.data() + near_.start[static_cast<size_t>(t)];
        const int* last = near_.list.data() + near_.start[static_cast<size_t>(t) + 1];
        Box& box = boxes_[i];
        bool boxed = false;
        const int tries = static_cast<int>(last - first) + 1;
        for (int k = 0; k < tries; ++k) {
            const int op = k == 0 ? tried_first : first[k - 1];
            if (op < 0 || op == c || (k > 0 && op == tried_first)) continue;
            if (!boxed) {
                boxed = true;
                if (!common_box(t, u, box)) return -1;
            }
            if (!box_within(box, in_.op_box[static_cast<size_t>(op)])) continue;
            const size_t cost = rows_.active[static_cast<size_t>(op)];
            if (cost > budget) continue;
            budget -= cost;
            if (strictly_inside(op, box, t)) return op;
        }
        return -1;
    }

    // A box holding what rows t and u have in common; false when they certainly have nothing
    // in common.
    bool common_box(int t, int u, Box& box) const {
        const InputTriangle& tt = in_.tris[static_cast<size_t>(t)];
        const InputTriangle& tu = in_.tris[static_cast<size_t>(u)];
        const D3* pt[3] = {&in_.store.coords(tt.v[0]), &in_.store.coords(tt.v[1]), &in_.store.coords(tt.v[2])};
        const D3* pu[3] = {&in_.store.coords(tu.v[0]), &in_.store.coords(tu.v[1]), &in_.store.coords(tu.v[2])};
        Box bt, bu;
        if (!section_box(pt, pu, bt) || !section_box(pu, pt, bu)) return false;
        for (size_t a = 0; a < 3; ++a) {
            box[a] = std::max(bt[a], bu[a]);
            box[a + 3] = std::min(bt[a + 3], bu[a + 3]);
        }
        return !(box[0] > box[3] || box[1] > box[4] || box[2] > box[5]);
    }

    // Whether box lies strictly inside operand op: none of its triangles meets the box, and
    // its winding number at a corner is positive.
    bool strictly_inside(int op, const Box& box, int row) const {
        const size_t o = static_cast<size_t>(op);
        const Ki::Iso_cuboid_3 cuboid(Ki::Point_3(box[0], box[1], box[2]), Ki::Point_3(box[3], box[4], box[5]));
        for (size_t r = rows_.first[o]; r < rows_.last[o]; ++r) {
            const InputTriangle& g = in_.tris[r];
            if (!g.active || !boxes_meet(box, box_of(in_, g))) continue;
            if (CGAL::do_intersect(Ki::Triangle_3(epick_point(in_.store.coords(g.v[0])), epick_point(in_.store.coords(g.v[1])),
                                                  epick_point(in_.store.coords(g.v[2]))),
                                   cuboid))
                return false;
        }
        cx_.counters.cull_queries.fetch_add(1, std::memory_order_relaxed);
        const D3 corner{box[0], box[1], box[2]};
        const int w = winding_number(in_, op, rows_.first[o], rows_.last[o], corner, row);
        return w != INT_MIN && w > 0;
    }

    Context& cx_;
    const Prepared& in_;
    const std::vector<char>& dropped_;
    const std::vector<std::pair<int, int>>& across_;
    const OperandRows rows_;
    const NearOperands near_;
    std::vector<char>& out_;
    std::vector<Box>& boxes_;
};

// Takes the pairs marked in out from across, each recorded as left out for both its rows.
void take_out(Context& cx, const Prepared& in, Covering covering, const std::vector<char>& out,
              const std::vector<Box>& boxes, std::vector<std::pair<int, int>>& across, Conformed& result) {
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
    result.covers.assign(static_cast<size_t>(in.operands), 0);
    for (size_t op = 0; op < result.covers.size(); ++op) result.covers[op] = covers(in, covering, op);
}

}  // namespace

std::vector<char> certainly_dropped(Context& cx, const Prepared& in, const std::vector<std::pair<int, int>>& across,
                                    Covering covering) {
    // With two operands, such a triangle meets no triangle of the other: leaving it out saves
    // no intersection, only the faces it gives, less than looking for it costs.
    if (covering == Covering::None || in.operands < 3) return {};
    std::vector<char> dropped = DroppedWalk(cx, in, across, covering).run();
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
    std::vector<char> out(across.size(), 0);
    std::vector<Box> boxes(across.size());
    PairCull(cx, in, covering, dropped, across, out, boxes).run();
    take_out(cx, in, covering, out, boxes, across, result);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
