// Patches: the conformed faces of one operand joined across edges that no other surface
// passes (on each side of a patch the winding numbers are the same everywhere), and the
// crossings of two operands along edges of the faces, which link the patches for the
// classification.
#include <algorithm>
#include <numeric>

#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int x) {
        while (parent[static_cast<size_t>(x)] != x) {
            int& p = parent[static_cast<size_t>(x)];
            p = parent[static_cast<size_t>(p)];
            x = p;
        }
        return x;
    }
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

// Faces of one operand sharing an edge that lies on no other surface, used by exactly two
// faces of that operand, are in one patch. The winding vector is constant on each side of a
// patch.
class PatchFinder {
public:
    PatchFinder(const Prepared& in, const Conformed& cf) : in_(in), cf_(cf), uf_(cf.face.size()) {}

    std::vector<int> run(std::vector<EdgeCrossing>& crossings) {
        bucket_sides();
        for (size_t v = 0; v + 1 < start_.size(); ++v) {
            const Side_it first = sides_.begin() + start_[v], last = sides_.begin() + start_[v + 1];
            std::sort(first, last, [&](const Side& x, const Side& y) {
                return x.other != y.other ? x.other < y.other : op_of(x) < op_of(y);
            });
            for (Side_it i = first; i != last;) {
                Side_it edge_end = i + 1;
                while (edge_end != last && edge_end->other == i->other) ++edge_end;
                visit_edge(static_cast<int>(v), i, edge_end, crossings);
                i = edge_end;
            }
        }
        // Each face's label is its root, written over its parent.
        for (size_t f = 0; f < cf_.face.size(); ++f) uf_.parent[f] = uf_.find(static_cast<int>(f));
        return std::move(uf_.parent);
    }

private:
    // One side of a face: the larger vertex of the edge (the smaller is the bucket's), and the
    // face. Its operand and the face's corner off the edge are looked up.
    struct Side {
        int other;
        int face;
    };
    typedef std::vector<Side>::iterator Side_it;

    int op_of(const Side& s) const {
        return in_.tris[static_cast<size_t>(cf_.birth[static_cast<size_t>(s.face)])].op;
    }

    // The face's corner off edge (v, other).
    int third(int v, const Side& s) const {
        const std::array<int, 3>& f = cf_.face[static_cast<size_t>(s.face)];
        for (int c : f)
            if (c != v && c != s.other) return c;
        return -1;
    }

    // Sides bucketed by the smaller vertex of their edge (a counting sort):
    // sides_[start_[v] .. start_[v + 1]).
    void bucket_sides() {
        start_.assign(static_cast<size_t>(in_.store.size()) + 1, 0);
        for (const std::array<int, 3>& f : cf_.face)
            for (int c = 0; c < 3; ++c) ++start_[static_cast<size_t>(std::min(f[c], f[(c + 1) % 3])) + 1];
        std::partial_sum(start_.begin(), start_.end(), start_.begin());
        sides_.resize(cf_.face.size() * 3);
        // start_[v] runs through v's slots, ending where v + 1 starts; then moved back by one.
        for (size_t f = 0; f < cf_.face.size(); ++f) {
            for (int c = 0; c < 3; ++c) {
                const int a = cf_.face[f][c], b = cf_.face[f][(c + 1) % 3];
                sides_[static_cast<size_t>(start_[static_cast<size_t>(std::min(a, b))]++)] =
                    Side{std::max(a, b), static_cast<int>(f)};
            }
        }
        for (size_t v = start_.size() - 1; v > 0; --v) start_[v] = start_[v - 1];
        start_[0] = 0;
    }

    // The sides [first, last) of edge (v, first->other), sorted by operand.
    void visit_edge(int v, Side_it first, Side_it last, std::vector<EdgeCrossing>& crossings) {
        // Copies meeting alone are told first: on an operand's own copy every edge lies on
        // another surface.
        const bool joins = (last - first > 2 && only_copies_meet(v, first, last)) ||
                           !cf_.cut_edges.count(edge_key(v, first->other));
        // Two faces of one operand, alone at the edge, are joined.
        for (Side_it g = first; g != last;) {
            Side_it e = g + 1;
            while (e != last && op_of(*e) == op_of(*g)) ++e;
            if (joins && e - g == 2) uf_.join(g->face, (g + 1)->face);
            g = e;
        }
        if (!joins) note_crossing(v, first, last, crossings);
    }

    // An edge on other surfaces still joins two faces when every surface there is the same
    // pair of triangles (an operand and its copy, in either orientation): no surface passes
    // between the faces, so the winding numbers go on across.
    bool only_copies_meet(int v, Side_it first, Side_it last) const {
        bool joins = true;
        int thirds[2] = {-1, -1};
        for (Side_it g = first; g != last && joins; g += 2) {
            joins = last - g >= 2 && op_of(*(g + 1)) == op_of(*g) && (g + 2 == last || op_of(*(g + 2)) != op_of(*g));
            if (!joins) break;
            const int t0 = std::min(third(v, *g), third(v, *(g + 1))), t1 = std::max(third(v, *g), third(v, *(g + 1)));
            if (g == first) {
                thirds[0] = t0;
                thirds[1] = t1;
            } else {
                joins = thirds[0] == t0 && thirds[1] == t1;
            }
        }
        return joins && last - first > 2;
    }

    // Two operands crossing along the edge, each triangle cut by the other's plane: their
    // winding numbers change there in a way a plane test tells.
    void note_crossing(int v, Side_it first, Side_it last, std::vector<EdgeCrossing>& crossings) const {
        if (last - first != 4 || op_of(*first) != op_of(*(first + 1)) || op_of(*(first + 2)) != op_of(*(first + 3)) ||
            op_of(*first) == op_of(*(first + 2)))
            return;
        const Side_it x = first, y = first + 2;
        const int bx = cf_.birth[static_cast<size_t>(x->face)], by = cf_.birth[static_cast<size_t>(y->face)];
        if (bx != cf_.birth[static_cast<size_t>((x + 1)->face)] || by != cf_.birth[static_cast<size_t>((y + 1)->face)])
            return;
        crossings.push_back(EdgeCrossing{{x->face, (x + 1)->face}, {third(v, *x), third(v, *(x + 1))}, by});
        crossings.push_back(EdgeCrossing{{y->face, (y + 1)->face}, {third(v, *y), third(v, *(y + 1))}, bx});
    }

    const Prepared& in_;
    const Conformed& cf_;
    UnionFind uf_;
    std::vector<int> start_;
    std::vector<Side> sides_;
};

}  // namespace

std::vector<int> patches(const Prepared& in, const Conformed& cf, std::vector<EdgeCrossing>& crossings) {
    return PatchFinder(in, cf).run(crossings);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
