#pragma once
// The stages of the exact Boolean (private to this folder), in the order the Boolean runs them,
// and what each hands on to the next. The types they share are in core.h.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// ---------------------------------------------------------------------------------------
// Prepare (prepare.cpp)

// Interns the points of the operands' triangles in the store (equal points get one id), gives
// every triangle its global row, and finds the operands' boxes and which operands are empty.
void prepare(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F, Prepared& in);

// A closed operand whose faces all point inwards encloses negative volume: it is taken
// reversed, so that it counts as the solid it shows, with a notice.
void reverse_inward_operands(Prepared& in, std::vector<Notice>& notices);

// ---------------------------------------------------------------------------------------
// Conform (intersector.cpp, with triangle_search.cpp and cut_triangulation.cpp)

// The input cut up where the operands meet: every active triangle, or the pieces of it where
// other triangles cut it, with the edges along which they cut it.
struct Conformed {
    std::vector<std::array<int, 3>> face;  // store ids, oriented like the birth triangle
    std::vector<int> birth;                // global row of the birth triangle
    std::unordered_set<std::uint64_t> cut_edges;  // edges lying on another surface
};

// What cuts one triangle: segments (a, b) and single points (a, a), as store ids, each with
// the other triangle it comes from.
struct Cut {
    int a, b, other;
};
typedef std::unordered_map<int, std::vector<Cut>> CutMap;

// Cuts every triangle by the triangles of other operands, and by those of its own operand that
// cross or fold over it, wherever they meet beyond shared corners: the triangle search finds
// the pairs, the intersector what each pair has in common, then each cut triangle is
// triangulated with its cuts. Stage times go to clock.
void conform(Context& cx, Prepared& in, Conformed& out, StageClock& clock);

// Triangulates all cut triangles (on two threads when there are many), then gives the new
// points their ids and writes the faces, in the order of the birth rows.
void triangulate_cut_triangles(Context& cx, Prepared& in, const CutMap& cuts, Conformed& out);

// ---------------------------------------------------------------------------------------
// Patches and classification (classify.cpp)

// Where the surface of one operand (triangle plane_row) crosses a triangle of another operand
// along an edge of the conformed faces face[0] and face[1], which lie on either side of it;
// third[i] is the corner of face[i] off that edge.
struct EdgeCrossing {
    int face[2];
    int third[2];
    int plane_row;
};

// Labels each conformed face with its patch (the lowest face of the patch), and lists the
// crossings of two operands along edges of the faces.
std::vector<int> patches(const Prepared& in, const Conformed& cf, std::vector<EdgeCrossing>& crossings);

// For each patch (by its label): 1 keep as is, -1 keep reversed, 0 drop.
std::vector<signed char> classify(Context& cx, const Prepared& in, const Conformed& cf,
                                  const std::vector<int>& label, const std::vector<EdgeCrossing>& crossings,
                                  const WindingRule& winding, const KeepRule& keep);

// ---------------------------------------------------------------------------------------
// Assemble (assemble.cpp)

// Writes the kept faces, with their birth rows. Result vertices are the store points rounded to
// doubles; constructed points closer together than double spacing round alike and become one
// vertex, and a face that so loses a corner is dropped (its two remaining edges cancel, so the
// surface stays closed). Slivers that rounding turns over or flattens are mended where swapping
// a side with a piece of the same input triangle does it; those left, and pairs of written
// triangles that still meet other than along shared corners and sides, are counted and
// reported: there the written surface may touch or cross itself.
void assemble(Context& cx, const Prepared& in, const Conformed& cf, const std::vector<int>& label,
              const std::vector<signed char>& decision, VertexMatrix& VC, FaceMatrix& FC,
              BirthVector& J, std::vector<Notice>& notices);

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
