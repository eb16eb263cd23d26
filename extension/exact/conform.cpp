// The conform stage: the input cut up where the operands meet. The triangle search finds the
// pairs of triangles that meet (triangle_search.cpp), the cull leaves out what the rules drop
// whatever the others (cull.cpp), the intersector cuts what each pair has in common into both
// (intersector.cpp), and each cut triangle is triangulated with its cuts
// (cut_triangulation.cpp).
#include <algorithm>

#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

// Takes out the pairs of two dropped triangles: what they have in common is not looked for.
void drop_pairs_of_dropped(const std::vector<char>& dropped, std::vector<std::pair<int, int>>& pairs) {
    auto both = [&dropped](const std::pair<int, int>& pr) {
        return dropped[static_cast<size_t>(pr.first)] && dropped[static_cast<size_t>(pr.second)];
    };
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), both), pairs.end());
}

// Takes out the conformed faces born of dropped triangles.
void drop_faces_of_dropped(const std::vector<char>& dropped, Conformed& out) {
    size_t kept = 0;
    for (size_t f = 0; f < out.face.size(); ++f) {
        if (dropped[static_cast<size_t>(out.birth[f])]) continue;
        out.face[kept] = out.face[f];
        out.birth[kept++] = out.birth[f];
    }
    out.face.resize(kept);
    out.birth.resize(kept);
}

}  // namespace

void conform(Context& cx, Prepared& in, Conformed& out, StageClock& clock, Covering covering) {
    // Nothing is added to the store until all pairs are known: the searches read its
    // coordinates in place.
    std::vector<std::pair<int, int>> across, own;
    triangle_pairs(cx, in, across, own);
    clock.stage("pairs");
    // Triangles the rules drop whole are not cut: what two of them have in common is not
    // looked for, and one of them still cuts the others it meets. Pairs that meet only inside
    // an operand that drops them do not cut each other.
    const std::vector<char> dropped = certainly_dropped(cx, in, across, covering);
    if (!dropped.empty()) {
        drop_pairs_of_dropped(dropped, across);
        drop_pairs_of_dropped(dropped, own);
    }
    cull_pairs(cx, in, across, covering, dropped, out);
    if (covering != Covering::None) clock.stage("cull");
    CutMap cuts;
    intersect_pairs(cx, in, across, own, clock, cuts, out.cut_edges);
    for (size_t t = 0; t < dropped.size(); ++t)
        if (dropped[t]) cuts.erase(static_cast<int>(t));
    cx.counters.cut_triangles = cuts.size();
    triangulate_cut_triangles(cx, in, cuts, out);
    if (!dropped.empty()) drop_faces_of_dropped(dropped, out);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
