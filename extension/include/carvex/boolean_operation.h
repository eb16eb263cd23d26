#pragma once
// One operation node of a Boolean tree: the exact n-ary Boolean over the operand meshes, with the
// result's faces keeping the materials and texture coordinates of the operand faces they were cut
// from.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "carvex/mesh.h"
#include "carvex/nary_boolean.h"
#include "carvex/operation_type.h"
#include "ci/math/vec.h"

namespace carvexsketchup {

// The exchange record with the exact Boolean. An input record holds one vertex and one face
// matrix per operand; a result record holds exactly one of each and the birth face of every
// result face (its row in the concatenation of all input face matrices).
struct ExactMesh {
    std::vector<exact::VertexMatrix> vertices;
    std::vector<exact::FaceMatrix> faces;
    exact::BirthVector birthFaces;
};

typedef ci::math::vec3<double> Point;
typedef std::pair<Point, Point> PointPair;  // (front UV, back UV) of one corner

// Tolerance test for welding: two points are one vertex when they differ by at most the tolerance
// on every axis.
//
// This is a sameness test, not an ordering: "within tolerance" is not transitive, so no ordered
// container may be keyed on it. Welding looks matches up in a grid (PointGrid) and, among all
// points it already holds that pass this test, takes the one inserted first. That makes the result
// depend only on the order of insertion: a chain of points each 0.6 tolerance from the next welds
// the second to the first, and the third (1.2 from the first) stays a vertex of its own.
struct point_compare_t {
    double tolerance;
    explicit point_compare_t(double tolerance = 1e-8) : tolerance(tolerance) {}
    bool same(const Point& a, const Point& b) const;
};

// The same test over the six numbers of a (front UV, back UV) pair, used to decide whether two
// corners at one result vertex can share it. Per-vertex lists are short (one entry per distinct UV
// pair around the vertex), so they are searched in insertion order; the first match wins.
struct point_pair_compare_t {
    double tolerance;
    explicit point_pair_compare_t(double tolerance = 1e-8) : tolerance(tolerance) {}
    bool same(const PointPair& a, const PointPair& b) const;
};

// Index of welded points: a hash grid whose cells are twice the tolerance wide, so that any two
// points that pass the tolerance test lie in the same or neighbouring cells even after rounding.
class PointGrid {
public:
    // Throws std::invalid_argument unless the tolerance is positive and finite.
    explicit PointGrid(point_compare_t compare = point_compare_t());

    // The index (into points) of the earliest inserted point that is the same as p, or -1.
    long find(const Point& p, const std::vector<Point>& points) const;
    void insert(const Point& p, unsigned index);

private:
    struct Cell {
        long long x, y, z;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const;
    };
    Cell cellOf(const Point& p) const;

    point_compare_t m_compare;
    double m_cellSize;
    std::unordered_map<Cell, std::vector<unsigned>, CellHash> m_cells;
};

// The welding step: the index in points of a point the same as p, or p appended as a new point.
unsigned addVertex(const Point& p, PointGrid& grid, std::vector<Point>& points);

// A failure that lies with one operand: operand() is its index in the list handed to the call
// (counting from 0), fault() what is wrong with it ("is not solid: ..."). what() names the
// operand by its place, counting from 1 ("boolean operation: operand 3 is not solid: ..."); a
// caller that knows the operand by another name puts that name in its place.
class OperandError : public std::invalid_argument {
public:
    OperandError(std::size_t operand, const std::string& fault);
    std::size_t operand() const { return m_operand; }
    const std::string& fault() const { return m_fault; }

private:
    std::size_t m_operand;
    std::string m_fault;
};

// Operand meshes to the Boolean's matrices, one vertex and one face matrix per mesh, welding the
// vertices of each mesh on its own (never across meshes) with tolerance 1e-8. Triangles that
// welding collapses stay in the face matrix. Throws OperandError (an std::invalid_argument) for a
// null mesh, a mesh that breaks its invariants or a position that is not finite.
void toExactMesh(MeshList meshes, ExactMesh& out);

// The Boolean's result record back to a mesh: positions and bounds from the result vertices, each
// face's materials from its birth face in the operand list (null and empty entries skipped), UVs
// interpolated over the birth face and result vertices cloned once for every further distinct UV
// pair around them. Normals stay zero. A record without exactly one vertex and one face matrix
// leaves the mesh empty; a face referring to a vertex that does not exist throws
// std::invalid_argument.
void fromExactMesh(const ExactMesh& result, const MeshList& operands, const MeshPtr& mesh);

// Combines the operand meshes, in order, with the operation. A null entry takes no part (an
// operand the user has not picked yet). An empty mesh is the empty solid: a union or a symmetric
// difference goes on without it, an intersection with it is empty, and so is a difference whose
// first operand it is (later ones subtract nothing). A single remaining mesh is returned as it is
// (the same object); none gives a new empty mesh. Never returns null. Failures of the exact
// Boolean pass as exceptions; one that lies with an operand is an OperandError naming its index
// in `meshes`. What the Boolean did on its own (an operand whose faces all point inwards taken
// reversed, what rounding lost) is appended to notices, one line each, or handed to the notice
// sink when notices is null.
MeshPtr booleanOperation(OperationType operation, const MeshList& meshes,
                         std::vector<std::string>* notices = nullptr);
// The same with the operation by its stored text (parseOperationType); a text that names no
// operation throws std::invalid_argument.
MeshPtr booleanOperation(const std::string& name, const MeshList& meshes,
                         std::vector<std::string>* notices = nullptr);

// Where booleanOperation's notices go when its caller takes none: the extension installs its log
// here; until then (and after an empty function) they go to standard error.
void setBooleanNoticeSink(std::function<void(const std::string&)> sink);

}  // namespace carvexsketchup
