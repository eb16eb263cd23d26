// Triangles whose every piece the rules drop, found before any triangle is cut: a triangle
// lying wholly inside a covering operand (one whose inside removes every other surface, as
// every operand does in a union), meeting none of its triangles, is neither cut nor classified.
// The triangles it crosses are still cut by it, so every other patch is what it was and its
// winding numbers are right; two such triangles are not intersected with each other at all.
#include <algorithm>
#include <climits>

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

}  // namespace

std::vector<char> certainly_dropped(Context& cx, const Prepared& in, const std::vector<std::pair<int, int>>& across,
                                    Covering covering) {
    std::vector<char> dropped;
    if (covering == Covering::None || in.operands < 2) return dropped;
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

    // Each operand's rows (together, in operand order) and how many take part.
    std::vector<size_t> first(static_cast<size_t>(in.operands), 0), last(first), active(first);
    for (size_t t = 0; t < in.tris.size(); ++t) {
        const size_t op = static_cast<size_t>(in.tris[t].op);
        if (last[op] == 0) first[op] = t;
        last[op] = t + 1;
        active[op] += in.tris[t].active;
    }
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
    size_t budget = 64 * in.tris.size() + (size_t(1) << 20);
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
                    w = winding_at_point(in, op, first[static_cast<size_t>(op)], last[static_cast<size_t>(op)],
                                         tri.v[0], static_cast<int>(t));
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

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
