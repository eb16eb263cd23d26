// The sliver repair after rounding: slivers that rounding turns over or flattens, and caps
// whose middle corner rounding may push through the faces beyond, are mended by swapping a
// side with a piece of the same input triangle. Exact predicates on the written doubles.
#include <algorithm>

#include "epick.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

int rounded_turn(const Prepared& in, const std::vector<D3>& rows, const std::array<int, 3>& r, int birth,
                 int d) {
    const InputTriangle& bt = in.tris[static_cast<size_t>(birth)];
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        auto flat = [k1, k2](const D3& q) { return Ki::Point_2(q[k1], q[k2]); };
        const int want = static_cast<int>(CGAL::orientation(
            flat(in.store.coords(bt.v[0])), flat(in.store.coords(bt.v[1])), flat(in.store.coords(bt.v[2]))));
        if (want == 0) continue;
        const int got = static_cast<int>(CGAL::orientation(flat(rows[static_cast<size_t>(r[0])]),
                                                           flat(rows[static_cast<size_t>(r[1])]),
                                                           flat(rows[static_cast<size_t>(r[2])])));
        return got == 0 ? 0 : (got == want * d ? 1 : -1);
    }
    return 0;
}

namespace {

// Rounding moves a constructed point by up to half a double spacing. A sliver whose middle
// corner lies about that close to its long side (two cuts meeting at a slight bend, as where a
// surface crosses the diagonal of a nearly flat quadrilateral) can turn over or lose its area,
// or push that corner through the faces beyond its long side. Where the piece beyond that side
// comes from the same input triangle, the two make a quadrilateral of one plane whose other
// diagonal is sound: the shared side is swapped for it when both new pieces turn the right way
// with the rounded corners and the mesh has no such side yet. `unsound` holds the faces that
// turned over or lost their area, `moved` marks the rounded points; on return `unsound` holds
// the faces still not sound.
class SliverRepair {
public:
    SliverRepair(const Prepared& in, const std::vector<D3>& rows, std::vector<std::array<int, 3>>& faces,
                 const std::vector<int>& births, const std::vector<signed char>& sides, Counters& counters)
        : in_(in), rows_(rows), faces_(faces), births_(births), sides_(sides), counters_(counters) {}

    void run(const std::vector<char>& moved, std::vector<size_t>& unsound) {
        std::vector<size_t> todo = faces_to_mend(moved, unsound);
        if (todo.empty()) return;
        index_sides();
        // A flip can make a neighbour's flip possible, or leave a new cap: a few rounds.
        for (int round = 0; round < 4 && !todo.empty(); ++round) {
            std::vector<size_t> left;
            for (size_t h : todo) mend(h, left);
            std::sort(left.begin(), left.end());
            left.erase(std::unique(left.begin(), left.end()), left.end());
            todo.swap(left);
        }
        unsound.erase(std::remove_if(unsound.begin(), unsound.end(), [&](size_t h) { return sound(faces_[h], h); }),
                      unsound.end());
    }

private:
    double length2(int a, int b) const {
        const D3 &p = rows_[static_cast<size_t>(a)], &q = rows_[static_cast<size_t>(b)];
        return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    }

    // The side of f that is longest, when the opposite corner lies within a tiny fraction of
    // its length from it (-1 otherwise).
    int cap_side(const std::array<int, 3>& f) const {
        int best = 0;
        for (int c = 1; c < 3; ++c)
            if (length2(f[c], f[(c + 1) % 3]) > length2(f[best], f[(best + 1) % 3])) best = c;
        const D3 &a = rows_[static_cast<size_t>(f[best])], &b = rows_[static_cast<size_t>(f[(best + 1) % 3])],
                 &c = rows_[static_cast<size_t>(f[(best + 2) % 3])];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2], z = u[0] * w[1] - u[1] * w[0];
        const double l2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
        return x * x + y * y + z * z <= 1e-20 * l2 * l2 ? best : -1;
    }

    // Face f in the place of face h turns the right way with the rounded corners.
    bool sound(const std::array<int, 3>& f, size_t h) const {
        return rounded_turn(in_, rows_, f, births_[h], sides_[h]) > 0;
    }

    static std::uint64_t directed(int a, int b) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 | static_cast<std::uint32_t>(b);
    }

    // The unsound faces and the caps with a rounded corner, ascending.
    std::vector<size_t> faces_to_mend(const std::vector<char>& moved, const std::vector<size_t>& unsound) const {
        std::vector<size_t> todo(unsound);
        for (size_t h = 0; h < faces_.size(); ++h) {
            const std::array<int, 3>& f = faces_[h];
            if ((moved[static_cast<size_t>(f[0])] || moved[static_cast<size_t>(f[1])] || moved[static_cast<size_t>(f[2])]) &&
                cap_side(f) >= 0)
                todo.push_back(h);
        }
        std::sort(todo.begin(), todo.end());
        todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
        return todo;
    }

    // Each directed side to the face that has it.
    void index_sides() {
        owner_.reserve(faces_.size() * 3);
        for (size_t h = 0; h < faces_.size(); ++h)
            for (int c = 0; c < 3; ++c) owner_.emplace(directed(faces_[h][c], faces_[h][(c + 1) % 3]), h);
    }

    // Face h: an unsound face tries its sides longest first, a sound cap its longest side only.
    // Faces left unsound or capped go to left.
    void mend(size_t h, std::vector<size_t>& left) {
        const bool was_sound = sound(faces_[h], h);
        const int cap = cap_side(faces_[h]);
        if (was_sound && cap < 0) return;  // mended by a neighbour's flip
        int order[3] = {0, 1, 2};  // sides (c, c + 1), longest first
        std::sort(order, order + 3, [&](int x, int y) {
            return length2(faces_[h][x], faces_[h][(x + 1) % 3]) > length2(faces_[h][y], faces_[h][(y + 1) % 3]);
        });
        bool flipped = false;
        for (int i = 0; i < (was_sound ? 1 : 3) && !flipped; ++i) flipped = flip(h, order[i], left);
        if (!flipped && !was_sound) left.push_back(h);
    }

    // Swaps side (c, c + 1) of face h for the other diagonal of h and the face across it, when
    // that face is a piece of the same input triangle kept the same way, the new side is not in
    // the mesh yet, and both new pieces are sound. New caps go to left.
    bool flip(size_t h, int side, std::vector<size_t>& left) {
        const int a = faces_[h][side], b = faces_[h][(side + 1) % 3], c = faces_[h][(side + 2) % 3];
        const auto across = owner_.find(directed(b, a));
        if (across == owner_.end()) return false;
        const size_t g = across->second;
        if (births_[g] != births_[h] || sides_[g] != sides_[h]) return false;
        int s = -1;
        for (int k = 0; k < 3; ++k)
            if (faces_[g][k] != a && faces_[g][k] != b) s = faces_[g][k];
        if (s < 0 || s == c || owner_.count(directed(c, s)) || owner_.count(directed(s, c))) return false;
        const std::array<int, 3> fh{c, a, s}, fg{s, b, c};
        if (!sound(fh, h) || !sound(fg, g)) return false;
        for (const std::array<int, 3>* f : {&faces_[h], &faces_[g]})
            for (int k = 0; k < 3; ++k) owner_.erase(directed((*f)[k], (*f)[(k + 1) % 3]));
        faces_[h] = fh;
        faces_[g] = fg;
        for (size_t x : {h, g})
            for (int k = 0; k < 3; ++k) owner_[directed(faces_[x][k], faces_[x][(k + 1) % 3])] = x;
        counters_.sliver_flips.fetch_add(1, std::memory_order_relaxed);
        if (cap_side(fh) >= 0) left.push_back(h);
        if (cap_side(fg) >= 0) left.push_back(g);
        return true;
    }

    const Prepared& in_;
    const std::vector<D3>& rows_;
    std::vector<std::array<int, 3>>& faces_;
    const std::vector<int>& births_;
    const std::vector<signed char>& sides_;
    Counters& counters_;
    std::unordered_map<std::uint64_t, size_t> owner_;  // directed side -> face
};

}  // namespace

void repair_slivers(const Prepared& in, const std::vector<D3>& rows, std::vector<std::array<int, 3>>& faces,
                    const std::vector<int>& births, const std::vector<signed char>& sides, const std::vector<char>& moved,
                    Counters& counters, std::vector<size_t>& unsound) {
    SliverRepair(in, rows, faces, births, sides, counters).run(moved, unsound);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
