#pragma once
// The exact n-ary mesh Boolean: operands as vertex and face matrices in, the boundary of
// the combined solid out. Exact arithmetic inside; result coordinates rounded once.
// Nothing in this header depends on the geometry kernel.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace carvexsketchup {
namespace exact {

typedef Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor> VertexMatrix;
typedef Eigen::Matrix<int, Eigen::Dynamic, 3, Eigen::RowMajor> FaceMatrix;
typedef Eigen::VectorXi BirthVector;

enum class BooleanType { Union, Intersect, Minus, Xor };

// Parses an operation name without regard to case: "union", "intersection", "difference",
// "symmetric difference". False for anything else.
bool string_to_boolean_type(const std::string& name, BooleanType& type);

// The winding-number rule: given the winding number of a region with respect to each operand,
// whether the region lies inside the result.
typedef std::function<bool(const std::vector<int>& winding)> WindingRule;
// The keep rule: given whether the region on the front side and on the back side of a face
// lies inside the result, whether the face is kept (and 1 for kept as is, -1 for kept reversed,
// 0 for dropped).
typedef std::function<int(bool inside_front, bool inside_back)> KeepRule;

void boolean_type_to_rules(BooleanType type, WindingRule& winding, KeepRule& keep);

// Raised when an operand is not a closed, consistently oriented surface, or the input is
// otherwise unusable. operand() is the operand's index in the list given (counting from 0;
// -1 when the fault is not one operand's), detail() says what is wrong and where, and what()
// joins the two.
class not_solid : public std::runtime_error {
public:
    not_solid(int operand, const std::string& detail);
    int operand() const { return operand_; }
    const std::string& detail() const { return detail_; }

private:
    int operand_;
    std::string detail_;
};

// Something the Boolean did on its own that the user should hear of: an operand whose faces all
// point inwards taken reversed, or a result whose rounding to doubles lost something. operand is
// the operand's index in the list given, or -1.
struct Notice {
    int operand;
    std::string text;
};

// Work done by one mesh_boolean call (see BooleanOptions::work_counts), for tests that check
// that it grows in proportion to the input: pair_tests counts exact tests of whether two
// triangles whose boxes overlap meet, neighbour_tests the pairs of one operand's triangles
// looked at around a shared vertex, constructions the exact intersections made (general
// triangle-triangle intersections, edge-plane crossings, points where three planes meet),
// winding_queries the exact winding-number queries (one for each patch of faces that the
// classification looks at), rounding_neighbour_tests the pairs of written triangles around a
// shared vertex that the check after rounding to doubles tests exactly.
struct WorkCounts {
    std::size_t pair_tests = 0;
    std::size_t neighbour_tests = 0;
    std::size_t constructions = 0;
    std::size_t winding_queries = 0;
    // Rounding the result: written faces with a rounded corner that turned over or lost their
    // area, how many of them were mended, the sides swapped to mend or thicken slivers, and the
    // pairs of written faces that still meet other than along shared corners and sides.
    std::size_t rounded_slivers = 0;
    std::size_t mended_slivers = 0;
    std::size_t sliver_flips = 0;
    std::size_t crossings_written = 0;
    // The patches classified, and the winding numbers kept for them (only the nonzero ones:
    // what a patch costs does not grow with the number of operands).
    std::size_t patches = 0;
    std::size_t winding_entries = 0;
    // Pairs of written faces around a shared vertex that the check of the rounded result tests
    // exactly.
    std::size_t rounding_neighbour_tests = 0;
    // Constructed points whose exact value the call made (a coordinate off its nearest double),
    // of them those whose exact value was held (points that keep no record of how they were
    // made; the others make it again when asked), and those still held when the result is
    // assembled (exact values are let go once the classification no longer needs them).
    std::size_t exact_points = 0;
    std::size_t exact_points_held = 0;
    std::size_t exact_points_assembled = 0;
    // Exact values of constructed points made again from how they were made, and the uses of
    // the filters on intervals of constructed points with the number of them that could not
    // decide (and went to exact values).
    std::size_t exact_made_again = 0;
    std::size_t filter_uses = 0;
    std::size_t filter_failures = 0;
    // Input triangles left uncut because they lie wholly inside an operand whose inside the
    // rules drop every other surface from (a union's operands), pairs of triangles not cut by
    // each other because what they have in common lies inside such an operand, and the
    // winding-number queries that found them.
    std::size_t culled_triangles = 0;
    std::size_t culled_pairs = 0;
    std::size_t cull_queries = 0;
    // Triangles whose cuts were listed for the cut triangulation. A triangle cut along its own
    // sides alone (where it meets an identical triangle or a neighbour of one) stays whole and is
    // not listed.
    std::size_t cut_triangles = 0;
    // Boxes in the search for pairs of input triangles that may meet: one per triangle, one per
    // vertex with many triangles (taken as one box), and one for all triangles with the same
    // corners (an operand and its copies).
    std::size_t search_boxes = 0;
};

// Options of one mesh_boolean call. The defaults are what the product uses; tests change them
// to take on small inputs the paths that large inputs take, or to compare two ways of working.
struct BooleanOptions {
    // Lists of work items (cut triangles, winding queries) with at least this many items are
    // split between the calling thread and one worker; shorter ones stay on the calling thread.
    // Tests set 1 to run the two-thread paths on small inputs.
    std::size_t two_thread_threshold = 256;
    // Patches of faces next to each other across a crossing of one other operand take their
    // winding numbers from each other, so that each group of them costs one winding query.
    // Tests turn it off to compare with one query per patch.
    bool patch_links = true;
    // Under a union or a difference, pieces that lie inside an operand whose inside drops them
    // whatever the others are not cut out: a triangle wholly inside one is left out, and two
    // triangles meeting only inside one do not cut each other. Tests turn it off to compare with
    // cutting everything.
    bool cull = true;
    // When given, receives the work done by the call (all zero when it took an early exit).
    WorkCounts* work_counts = nullptr;
};

// The n-ary Boolean. V[i], F[i] are the vertices and triangles of operand i. Triangles with
// two corners on one index take no part; an operand without any other triangle is empty. A
// closed operand whose faces all point inwards (negative volume) is taken reversed, with a
// notice. Out: result vertices VC, result triangles FC
// (indices into VC, outward oriented), and for each result triangle h, J(h) is the row of its
// birth triangle in the concatenation of all F[i] in order.
void mesh_boolean(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                  const WindingRule& winding, const KeepRule& keep,
                  VertexMatrix& VC, FaceMatrix& FC, BirthVector& J,
                  std::vector<Notice>* notices = nullptr,
                  const BooleanOptions& options = BooleanOptions());

// Convenience: rules from a type. Both forms take the same early exits (an intersection with
// an empty operand or with two operands whose boxes are apart, a difference from an empty
// first operand) when the rules come from boolean_type_to_rules.
void mesh_boolean(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                  BooleanType type, VertexMatrix& VC, FaceMatrix& FC, BirthVector& J,
                  std::vector<Notice>* notices = nullptr,
                  const BooleanOptions& options = BooleanOptions());

// Barycentric coordinates of each row of P with respect to the triangle (A, B, C), taken in
// the triangle's plane: row i of L holds the three weights (summing to one).
void barycentric_coordinates(const Eigen::MatrixXd& P, const Eigen::RowVector3d& A,
                             const Eigen::RowVector3d& B, const Eigen::RowVector3d& C,
                             Eigen::MatrixXd& L);

}  // namespace exact
}  // namespace carvexsketchup
