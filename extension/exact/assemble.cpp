// Assembly and the rounding repair: the kept faces are written with their birth rows, their
// points rounded once to doubles; slivers that rounding turns over or flattens are mended by
// swapping a side with a piece of the same input triangle, and what rounding still spoiled is
// counted and reported.
#include <algorithm>
#include <sstream>

#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

// How a written face turns with its rounded corners, seen along the first axis where its birth
// triangle does not look edge-on: 1 as the exact face does (the birth triangle's turn, or the
// other way round for a face kept reversed, d < 0), 0 on one line, -1 turned over.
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

// The written result before it becomes matrices: rows are the rounded points, faces index them.
struct Written {
    std::vector<D3> rows;
    std::vector<std::array<int, 3>> faces;
    std::vector<int> births;
    std::vector<signed char> sides;  // per face: kept as born (1) or reversed (-1)
    std::vector<char> moved;         // per row: a rounded constructed point
    std::vector<size_t> unsound;     // faces with a rounded corner that lost their area or turned over
    int lost_corner = 0;             // faces dropped: two corners rounded to one point
};

// The kept faces, turned as decided, on their rounded points.
void write_kept_faces(const Prepared& in, const Conformed& cf, const std::vector<int>& label,
                      const std::vector<signed char>& decision, Written& w) {
    std::vector<int> index(static_cast<size_t>(in.store.size()), -1);
    for (size_t f = 0; f < cf.face.size(); ++f) {
        const signed char d = decision[static_cast<size_t>(label[f])];
        if (d == 0) continue;
        std::array<int, 3> v = cf.face[f];
        if (d < 0) std::swap(v[1], v[2]);
        std::array<int, 3> r;
        bool constructed = false;
        for (int c = 0; c < 3; ++c) {
            int& ix = index[static_cast<size_t>(in.store.first_alike(v[c]))];
            if (ix < 0) {
                ix = static_cast<int>(w.rows.size());
                w.rows.push_back(in.store.coords(v[c]));
                w.moved.push_back(0);
            }
            if (!in.store.is_input(v[c])) w.moved[static_cast<size_t>(ix)] = 1;
            r[static_cast<size_t>(c)] = ix;
            constructed = constructed || !in.store.is_input(v[c]);
        }
        if (r[0] == r[1] || r[1] == r[2] || r[2] == r[0]) {
            ++w.lost_corner;
            continue;
        }
        if (constructed && rounded_turn(in, w.rows, r, cf.birth[f], d) <= 0) w.unsound.push_back(w.faces.size());
        w.faces.push_back(r);
        w.births.push_back(cf.birth[f]);
        w.sides.push_back(d);
    }
}

void to_matrices(const Written& w, VertexMatrix& VC, FaceMatrix& FC, BirthVector& J) {
    FC.resize(static_cast<Eigen::Index>(w.faces.size()), 3);
    J.resize(static_cast<Eigen::Index>(w.faces.size()));
    for (size_t h = 0; h < w.faces.size(); ++h) {
        FC.row(static_cast<Eigen::Index>(h)) << w.faces[h][0], w.faces[h][1], w.faces[h][2];
        J(static_cast<Eigen::Index>(h)) = w.births[h];
    }
    VC.resize(static_cast<Eigen::Index>(w.rows.size()), 3);
    for (size_t i = 0; i < w.rows.size(); ++i)
        VC.row(static_cast<Eigen::Index>(i)) << w.rows[i][0], w.rows[i][1], w.rows[i][2];
}

}  // namespace

void assemble(Context& cx, const Prepared& in, const Conformed& cf, const std::vector<int>& label,
              const std::vector<signed char>& decision, VertexMatrix& VC, FaceMatrix& FC,
              BirthVector& J, std::vector<Notice>& notices) {
    Written w;
    write_kept_faces(in, cf, label, decision, w);
    const size_t rounded_unsound = w.unsound.size();
    SliverRepair(in, w.rows, w.faces, w.births, w.sides, cx.counters).run(w.moved, w.unsound);
    size_t lost_area = 0, turned = 0;
    std::vector<int> unsure;  // births with a written triangle that lost its area or turned over
    for (size_t h : w.unsound) {
        (rounded_turn(in, w.rows, w.faces[h], w.births[h], w.sides[h]) == 0 ? lost_area : turned) += 1;
        unsure.push_back(w.births[h]);
    }
    to_matrices(w, VC, FC, J);
    std::sort(unsure.begin(), unsure.end());
    unsure.erase(std::unique(unsure.begin(), unsure.end()), unsure.end());
    cx.counters.rounded_slivers = rounded_unsound;
    cx.counters.mended_slivers = rounded_unsound - w.unsound.size();
    const size_t crossing = crossings_after_rounding(cx, in, w.rows, w.faces, w.births, w.moved, unsure);
    cx.counters.crossings_written = crossing;
    if (w.lost_corner > 0 || lost_area + turned > 0 || crossing > 0) {
        std::ostringstream m;
        m << "rounding the result to doubles: " << w.lost_corner
          << " triangle(s) lost a corner to a neighbouring point and were dropped, " << lost_area
          << " lost their area and " << turned << " turned over; " << crossing
          << " pair(s) of written triangles meet other than along their shared corners and sides"
          << " (the written surface touches or crosses itself there)";
        notices.push_back(Notice{-1, m.str()});
    }
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
