#pragma once
// The stages of the exact Boolean (private to this folder), in the order the Boolean runs them,
// and what each hands on to the next. The types they share are in core.h.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core.h"
#include "operand_check.h"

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
// Conform (conform.cpp, running triangle_search.cpp, cull.cpp, intersector.cpp and
// cut_triangulation.cpp)

// The input cut up where the operands meet: every active triangle, or the pieces of it where
// other triangles cut it, with the edges along which they cut it.
struct Conformed {
    std::vector<std::array<int, 3>> face;  // store ids, oriented like the birth triangle
    std::vector<int> birth;                // global row of the birth triangle
    std::unordered_set<std::uint64_t> cut_edges;  // edges lying on another surface
    // Crossings left uncut (see cull_pairs), by row ascending: the triangle's row, the operand
    // of the other triangle, and a box holding what the two have in common; a patch of the row
    // whose faces meet the box may span the crossing. With them, per operand, whether it covers.
    // Both empty when no crossing is left uncut.
    struct LeftOut {
        int row, other_op;
        std::array<double, 6> box;
        bool operator<(const LeftOut& o) const { return row < o.row; }
    };
    std::vector<LeftOut> left_out;
    std::vector<char> covers;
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
// Triangles lying wholly inside a covering operand are neither cut nor written (see
// certainly_dropped).
void conform(Context& cx, Prepared& in, Conformed& out, StageClock& clock, Covering covering = Covering::None);

// The pairs of rows that meet beyond shared corners, sorted: of different operands (across),
// and of one operand (own: passing through itself, or neighbours folding over each other).
// Exact predicates on the input doubles.
void triangle_pairs(Context& cx, const Prepared& in, std::vector<std::pair<int, int>>& across,
                    std::vector<std::pair<int, int>>& own);

// Per row, whether the triangle lies wholly inside some covering operand other than its own,
// meeting none of its triangles and sharing no corner with another operand, so that the rules
// drop every piece of it whatever the other operands (empty when no operand covers). across: the
// pairs of rows of different operands that meet. Exact: the pairs are found by exact tests, the
// winding numbers by exact queries.
std::vector<char> certainly_dropped(Context& cx, const Prepared& in, const std::vector<std::pair<int, int>>& across,
                                    Covering covering);

// Takes out of across the pairs of triangles whose common part lies within a box strictly
// inside a covering operand B other than theirs: the pieces around it are dropped whatever the
// others, so neither is cut by the other. Sets out.left_out and out.covers (left empty when
// no pair is taken out). A patch of such a triangle may then span what would have cut it, but only
// where the justifying operand's surface does not pass (no pair of its operand with B is ever
// taken out while B justifies taking out one of its pairs, and the other way round): it lies
// wholly inside B and is dropped, whatever point of it a query looks at. Such patches pass no
// winding numbers on to their neighbours. Pairs of a row in dropped are not taken.
void cull_pairs(Context& cx, const Prepared& in, std::vector<std::pair<int, int>>& across, Covering covering,
                const std::vector<char>& dropped, Conformed& out);

// What each pair of rows has in common, cut into both (the pairs across, then own): cuts gets
// the cuts of every triangle that others cut beyond its own corners and sides, cut_edges the
// sides of the triangles cut there alone. Stage times go to clock.
void intersect_pairs(Context& cx, Prepared& in, const std::vector<std::pair<int, int>>& across,
                     const std::vector<std::pair<int, int>>& own, StageClock& clock, CutMap& cuts,
                     std::unordered_set<std::uint64_t>& cut_edges);

// Triangulates all cut triangles (on two threads when there are many), then gives the new
// points their ids and writes the faces, in the order of the birth rows.
void triangulate_cut_triangles(Context& cx, Prepared& in, const CutMap& cuts, Conformed& out);

// ---------------------------------------------------------------------------------------
// Patches (patches.cpp)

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

// ---------------------------------------------------------------------------------------
// Winding numbers (winding.cpp), for the classification and the cull

// The winding numbers of every operand, by operand, just in front of and just behind the point
// of a query, and the lowest birth row of the triangles on which that point lies (-1: none).
struct SideCount {
    explicit SideCount(int operands) : front(static_cast<size_t>(operands), 0), back(front) {}
    std::vector<int> front, back;
    int min_birth = -1;
};

// Winding-number queries from points of conformed faces, by the crossings of perturbed rays
// with the operands' triangles. Only reads the prepared input: one object serves two threads.
class WindingQueries {
public:
    // queries: how many will be asked. For more than 64, the rays of each operand with many
    // triangles look only at those of a grid cell; a few queries scan the operands instead of
    // paying for the grids.
    WindingQueries(const Prepared& in, size_t queries);
    ~WindingQueries();

    // From a point inside the conformed face face, born of triangle birth.
    SideCount around(const std::array<int, 3>& face, int birth) const;

private:
    struct Operand;  // the triangles of one operand, with its grids
    const Prepared& in_;
    std::vector<Operand> ops_;
};

// The winding number of operand op (rows [first, last)) around point p, which lies on none of
// its triangles, by the perturbed rays of the classification's queries, leaving p along the
// normal of triangle row. INT_MIN when the two sides differ there (p lies on op after all).
int winding_at_point(const Prepared& in, int op, size_t first, size_t last, const D3& p, int row);

// ---------------------------------------------------------------------------------------
// Classify (classify.cpp)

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

// ---------------------------------------------------------------------------------------
// Sliver repair (sliver_repair.cpp)

// How written face r (rows: the rounded points) turns with its rounded corners, seen along the
// first axis where its birth triangle does not look edge-on: 1 as the exact face does (the
// birth triangle's turn, or the other way round for a face kept reversed, d < 0), 0 on one
// line, -1 turned over.
int rounded_turn(const Prepared& in, const std::vector<D3>& rows, const std::array<int, 3>& r, int birth, int d);

// Rounding moves a constructed point by up to half a double spacing: slivers that it turns
// over or flattens, and slivers whose middle corner lies so close to their long side that it
// may be pushed through the faces beyond, swap a side with a piece of the same input triangle
// where both new pieces turn the right way. births and sides: per face, its birth row and
// whether it was kept as born (1) or reversed (-1); moved marks the rounded points (by row);
// unsound holds the faces that turned over or lost their area, and on return those still not
// sound.
void repair_slivers(const Prepared& in, const std::vector<D3>& rows, std::vector<std::array<int, 3>>& faces,
                    const std::vector<int>& births, const std::vector<signed char>& sides, const std::vector<char>& moved,
                    Counters& counters, std::vector<size_t>& unsound);

// ---------------------------------------------------------------------------------------
// The check after rounding (rounding_check.cpp)

// Pairs of written triangles that meet other than in their shared corners and sides, among
// pairs with at least one triangle that has a rounded corner (moved[row]): rounding can fold
// or push such triangles through their neighbours. Exact predicates on the written doubles;
// triangles without area are left out (they are counted on their own). unsure: the births
// (ascending) with a written triangle that lost its area or turned over.
size_t crossings_after_rounding(Context& cx, const Prepared& in, const std::vector<D3>& rows,
                                const std::vector<std::array<int, 3>>& faces, const std::vector<int>& births,
                                const std::vector<char>& moved, const std::vector<int>& unsure);

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
