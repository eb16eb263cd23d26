#include "carvex/boolean_operation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <Eigen/Geometry>

#include "carvex/names.h"
#include "framework/host_value.h"

namespace carvexsketchup {

namespace {

// Welding tolerance between the vertices of one operand.
const double weldTolerance = 1e-8;
// A result vertex this close (on every axis) to a corner of its birth triangle takes that
// corner's front UV exactly rather than the interpolated one.
const double cornerSnapTolerance = 1e-5;

// a lies within e of b: neither orders before the other on this number.
inline bool within(double a, double b, double e) { return a >= b - e && a <= b + e; }

// Grid coordinate of one number, clamped so that absurd coordinates share the outermost cells
// (the tolerance test still decides) and a NaN, which matches nothing, lands somewhere defined.
long long gridCoordinate(double value, double cellSize) {
    const double limit = 4.0e18;
    const double c = std::floor(value / cellSize);
    if (!(c > -limit))
        return c != c ? 0 : (long long)(-limit);
    if (c > limit)
        return (long long)limit;
    return (long long)c;
}

void checkOperand(const MeshPtr& mesh, std::size_t k) {
    if (!mesh)
        throw OperandError(k, "is null");
    try {
        mesh->validate();
    } catch (const std::invalid_argument& e) {
        throw OperandError(k, std::string("is not a valid mesh: ") + e.what());
    }
}

Point vertexOf(const std::vector<double>& array, std::size_t vertex) {
    return Point(array[3 * vertex], array[3 * vertex + 1], array[3 * vertex + 2]);
}

}  // namespace

OperandError::OperandError(std::size_t operand, const std::string& fault)
    : std::invalid_argument("boolean operation: operand " + std::to_string(operand + 1) + " " + fault),
      m_operand(operand), m_fault(fault) {}

bool point_compare_t::same(const Point& a, const Point& b) const {
    return within(a.x(), b.x(), tolerance) && within(a.y(), b.y(), tolerance) &&
           within(a.z(), b.z(), tolerance);
}

bool point_pair_compare_t::same(const PointPair& a, const PointPair& b) const {
    for (int i = 0; i < 3; ++i) {
        if (!within(a.first[i], b.first[i], tolerance) || !within(a.second[i], b.second[i], tolerance))
            return false;
    }
    return true;
}

std::size_t PointGrid::CellHash::operator()(const Cell& c) const {
    std::size_t h = std::hash<long long>()(c.x);
    h ^= std::hash<long long>()(c.y) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<long long>()(c.z) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

PointGrid::PointGrid(point_compare_t compare) : m_compare(compare), m_cellSize(2 * compare.tolerance) {
    if (!(compare.tolerance > 0) || !std::isfinite(m_cellSize))
        throw std::invalid_argument("point grid: the tolerance must be positive and finite");
}

PointGrid::Cell PointGrid::cellOf(const Point& p) const {
    return Cell{gridCoordinate(p.x(), m_cellSize), gridCoordinate(p.y(), m_cellSize),
                gridCoordinate(p.z(), m_cellSize)};
}

long PointGrid::find(const Point& p, const std::vector<Point>& points) const {
    const Cell centre = cellOf(p);
    long best = -1;
    for (long long dx = -1; dx <= 1; ++dx) {
        for (long long dy = -1; dy <= 1; ++dy) {
            for (long long dz = -1; dz <= 1; ++dz) {
                const auto cell = m_cells.find(Cell{centre.x + dx, centre.y + dy, centre.z + dz});
                if (cell == m_cells.end())
                    continue;
                for (unsigned index : cell->second) {
                    if ((best < 0 || long(index) < best) && m_compare.same(p, points[index]))
                        best = long(index);
                }
            }
        }
    }
    return best;
}

void PointGrid::insert(const Point& p, unsigned index) { m_cells[cellOf(p)].push_back(index); }

unsigned addVertex(const Point& p, PointGrid& grid, std::vector<Point>& points) {
    const long found = grid.find(p, points);
    if (found >= 0)
        return unsigned(found);
    const unsigned index = unsigned(points.size());
    grid.insert(p, index);
    points.push_back(p);
    return index;
}

void toExactMesh(MeshList meshes, ExactMesh& out) {
    out.vertices.clear();
    out.faces.clear();
    out.birthFaces.resize(0);
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        checkOperand(meshes[k], k);
        const Mesh& mesh = *meshes[k];
        for (double coordinate : mesh.positions) {
            if (!std::isfinite(coordinate))
                throw OperandError(k, "has a vertex position that is not a finite number");
        }

        // A fresh grid per operand: vertices of different operands are never welded.
        PointGrid grid{point_compare_t(weldTolerance)};
        std::vector<Point> points;
        std::vector<unsigned> welded(mesh.vertexCount());
        for (std::size_t v = 0; v < welded.size(); ++v)
            welded[v] = addVertex(vertexOf(mesh.positions, v), grid, points);

        exact::VertexMatrix V(Eigen::Index(points.size()), 3);
        for (std::size_t i = 0; i < points.size(); ++i)
            V.row(Eigen::Index(i)) << points[i].x(), points[i].y(), points[i].z();

        const std::size_t triangles = mesh.triangleCount();
        exact::FaceMatrix F(Eigen::Index(triangles), 3);
        for (std::size_t t = 0; t < triangles; ++t) {
            for (int c = 0; c < 3; ++c)
                F(Eigen::Index(t), c) = int(welded[mesh.triangles[3 * t + c]]);
        }
        out.vertices.push_back(std::move(V));
        out.faces.push_back(std::move(F));
    }
}

namespace {

// Every corner of every result face names a result vertex.
void checkResultFaces(const exact::FaceMatrix& FC, Eigen::Index vertexCount) {
    for (Eigen::Index h = 0; h < FC.rows(); ++h) {
        for (int c = 0; c < 3; ++c) {
            if (FC(h, c) < 0 || FC(h, c) >= vertexCount)
                throw std::invalid_argument("boolean operation: result face " + std::to_string(h) +
                                            " refers to a vertex that does not exist");
        }
    }
}

// The input faces of the operands that took part, numbered on from one operand to the next as
// the Boolean numbers its birth faces: which operand and which of its faces a birth face is.
class BirthFaces {
public:
    explicit BirthFaces(const MeshList& operands) : m_operands(operands) {
        long long total = 0;
        for (std::size_t k = 0; k < operands.size(); ++k) {
            if (!operands[k] || operands[k]->isEmpty())
                continue;
            checkOperand(operands[k], k);
            total += (long long)operands[k]->triangleCount();
            m_ends.push_back(total);
            m_operandOf.push_back(k);
        }
    }

    // The operand and its face that birth face is; false for a birth beyond them all.
    bool find(long long birth, const Mesh*& operand, std::size_t& face) const {
        const auto range = std::upper_bound(m_ends.begin(), m_ends.end(), birth);
        if (range == m_ends.end())
            return false;
        operand = m_operands[m_operandOf[std::size_t(range - m_ends.begin())]].get();
        face = std::size_t(birth - (*range - (long long)operand->triangleCount()));
        return true;
    }

private:
    const MeshList& m_operands;
    std::vector<long long> m_ends;          // one past the last birth face of each operand taken
    std::vector<std::size_t> m_operandOf;   // its place in the full list
};

// The result's positions, bounds and triangles, with UVs and normals zero and no materials.
void copyGeometry(const exact::VertexMatrix& VC, const exact::FaceMatrix& FC, Mesh& out) {
    const Eigen::Index vertexCount = VC.rows();
    const Eigen::Index faceCount = FC.rows();
    out.positions.resize(std::size_t(vertexCount) * 3);
    for (Eigen::Index v = 0; v < vertexCount; ++v) {
        for (int axis = 0; axis < 3; ++axis)
            out.positions[std::size_t(v) * 3 + axis] = VC(v, axis);
        out.extendBounds(VC(v, 0), VC(v, 1), VC(v, 2));
    }
    out.frontUVs.assign(out.positions.size(), 0.0);
    out.backUVs.assign(out.positions.size(), 0.0);
    out.normals.assign(out.positions.size(), 0.0);
    out.triangles.resize(std::size_t(faceCount) * 3);
    for (Eigen::Index h = 0; h < faceCount; ++h) {
        for (int c = 0; c < 3; ++c)
            out.triangles[std::size_t(h) * 3 + c] = uint32_t(FC(h, c));
    }
    out.frontMaterials.assign(std::size_t(faceCount), uint64_t(iface::host_nil));
    out.backMaterials.assign(std::size_t(faceCount), uint64_t(iface::host_nil));
}

// Weights of each result corner (rows of P) over the birth triangle's corners. On a triangle of
// zero area they are undefined: the corners then take the first corner's UVs.
Eigen::MatrixXd cornerWeights(const Eigen::MatrixXd& P, const Eigen::RowVector3d (&corner)[3]) {
    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(3, 3);
    L.col(0).setOnes();
    const Eigen::RowVector3d e0 = corner[1] - corner[0], e1 = corner[2] - corner[0];
    const double gram = e0.dot(e0) * e1.dot(e1) - e0.dot(e1) * e0.dot(e1);
    if (gram > 0 && e0.cross(e1).squaredNorm() > 0) {
        Eigen::MatrixXd weights;
        exact::barycentric_coordinates(P, corner[0], corner[1], corner[2], weights);
        if (weights.rows() == 3 && weights.cols() == 3 && weights.allFinite())
            L = weights;
    }
    return L;
}

// The UVs of result corner c from the birth face's vertices k by the weights L; a corner on a
// corner of the birth face takes its front UV exactly.
PointPair cornerUVs(const Mesh& operand, const uint32_t (&k)[3], const Eigen::MatrixXd& L, const Eigen::MatrixXd& P,
                    const Eigen::RowVector3d (&corner)[3], int c) {
    PointPair uv(Point(0, 0, 0), Point(0, 0, 0));
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            uv.first[i] += L(c, j) * operand.frontUVs[3 * std::size_t(k[j]) + i];
            uv.second[i] += L(c, j) * operand.backUVs[3 * std::size_t(k[j]) + i];
        }
    }
    for (int j = 0; j < 3; ++j) {
        const Eigen::RowVector3d d = (P.row(c) - corner[j]).cwiseAbs();
        if (d.maxCoeff() < cornerSnapTolerance)
            uv.first = vertexOf(operand.frontUVs, k[j]);
    }
    return uv;
}

// Per result vertex, the (front UV, back UV) pairs given to it so far and the vertex carrying
// each: the first pair stays on the vertex, every further one gets a clone of it.
class VertexUVs {
public:
    explicit VertexUVs(std::size_t vertices) : m_seen(vertices) {}

    // The vertex carrying uv for result vertex r.
    uint32_t vertexFor(uint32_t r, const PointPair& uv, Mesh& out) {
        std::vector<std::pair<PointPair, uint32_t>>& seen = m_seen[r];
        for (const auto& entry : seen) {
            if (m_compare.same(entry.first, uv))
                return entry.second;
        }
        uint32_t index = r;
        if (!seen.empty()) {
            index = uint32_t(out.vertexCount());
            out.cloneVertexAtEnd(r);
        }
        for (int i = 0; i < 3; ++i) {
            out.frontUVs[3 * std::size_t(index) + i] = uv.first[i];
            out.backUVs[3 * std::size_t(index) + i] = uv.second[i];
        }
        seen.emplace_back(uv, index);
        return index;
    }

private:
    const point_pair_compare_t m_compare;
    std::vector<std::vector<std::pair<PointPair, uint32_t>>> m_seen;
};

// Result face h takes the materials of its birth face f of operand, and UVs interpolated over
// it at its corners.
void carryAttributes(const exact::VertexMatrix& VC, const exact::FaceMatrix& FC, Eigen::Index h, const Mesh& operand,
                     std::size_t f, VertexUVs& uvs, Mesh& out) {
    out.frontMaterials[std::size_t(h)] = operand.frontMaterials[f];
    out.backMaterials[std::size_t(h)] = operand.backMaterials[f];

    uint32_t k[3];
    Eigen::RowVector3d corner[3];
    for (int c = 0; c < 3; ++c) {
        k[c] = operand.triangles[3 * f + c];
        const Point p = vertexOf(operand.positions, k[c]);
        corner[c] << p.x(), p.y(), p.z();
    }
    uint32_t R[3];
    Eigen::MatrixXd P(3, 3);
    for (int c = 0; c < 3; ++c) {
        R[c] = uint32_t(FC(h, c));
        P.row(c) = VC.row(R[c]);
    }
    const Eigen::MatrixXd L = cornerWeights(P, corner);
    for (int c = 0; c < 3; ++c)
        out.triangles[3 * std::size_t(h) + c] = uvs.vertexFor(R[c], cornerUVs(operand, k, L, P, corner, c), out);
}

}  // namespace

void fromExactMesh(const ExactMesh& result, const MeshList& operands, const MeshPtr& mesh) {
    if (!mesh)
        throw std::invalid_argument("boolean operation: no mesh to fill");
    *mesh = Mesh();
    if (result.vertices.size() != 1 || result.faces.size() != 1)
        return;
    const exact::VertexMatrix& VC = result.vertices[0];
    const exact::FaceMatrix& FC = result.faces[0];
    const exact::BirthVector& J = result.birthFaces;
    checkResultFaces(FC, VC.rows());
    const BirthFaces births(operands);
    Mesh& out = *mesh;
    copyGeometry(VC, FC, out);
    VertexUVs uvs(static_cast<std::size_t>(VC.rows()));
    for (Eigen::Index h = 0; h < FC.rows(); ++h) {
        const Mesh* operand = nullptr;
        std::size_t f = 0;
        if (h >= J.size() || J(h) < 0 || !births.find(J(h), operand, f))
            continue;
        carryAttributes(VC, FC, h, *operand, f, uvs, out);
    }
}

namespace {

std::function<void(const std::string&)>& noticeSink() {
    static std::function<void(const std::string&)> sink = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    return sink;
}

}  // namespace

void setBooleanNoticeSink(std::function<void(const std::string&)> sink) {
    noticeSink() = sink ? std::move(sink) : [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

namespace {

exact::BooleanType exactType(OperationType operation) {
    switch (operation) {
        case OperationType::Union: return exact::BooleanType::Union;
        case OperationType::Intersection: return exact::BooleanType::Intersect;
        case OperationType::Difference: return exact::BooleanType::Minus;
        case OperationType::SymmetricDifference: return exact::BooleanType::Xor;
    }
    throw std::invalid_argument("boolean operation: unknown operation");
}

// The operands that the exact Boolean has to combine, by their places in the list given: null
// entries take no part, and the empty solid is taken by what it means to the operation. False
// when the result is empty whatever the others hold.
bool operandsToCombine(OperationType operation, const MeshList& meshes, std::vector<std::size_t>& positions) {
    positions.clear();
    bool first = true;
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        if (!meshes[k])
            continue;
        const bool empty = meshes[k]->isEmpty();
        if (empty && (operation == OperationType::Intersection ||
                      (operation == OperationType::Difference && first)))
            return false;
        first = false;
        if (!empty)
            positions.push_back(k);
    }
    return true;
}

}  // namespace

MeshPtr booleanOperation(const std::string& name, const MeshList& meshes, std::vector<std::string>* notices) {
    OperationType operation = OperationType::Union;
    if (!parseOperationType(name, operation))
        throw std::invalid_argument("boolean operation: unknown operation " + quoted(name));
    return booleanOperation(operation, meshes, notices);
}

MeshPtr booleanOperation(OperationType operation, const MeshList& meshes, std::vector<std::string>* notices) {
    // positions[i] is the place of kept operand i in the list given, by which the caller knows it.
    std::vector<std::size_t> positions;
    if (!operandsToCombine(operation, meshes, positions))
        return std::make_shared<Mesh>();
    MeshList kept;
    for (std::size_t k : positions)
        kept.push_back(meshes[k]);
    if (kept.size() == 1)
        return kept.front();
    if (kept.empty())
        return std::make_shared<Mesh>();
    const exact::BooleanType type = exactType(operation);

    ExactMesh input;
    try {
        toExactMesh(kept, input);
    } catch (const OperandError& e) {
        throw OperandError(positions[e.operand()], e.fault());
    }

    exact::WindingRule winding;
    exact::KeepRule keep;
    exact::boolean_type_to_rules(type, winding, keep);

    auto childName = [&positions](int operand) {
        return "operand " + std::to_string(positions[std::size_t(operand)] + 1);
    };
    ExactMesh result;
    result.vertices.resize(1);
    result.faces.resize(1);
    std::vector<exact::Notice> said;
    try {
        exact::mesh_boolean(input.vertices, input.faces, winding, keep, result.vertices[0], result.faces[0],
                            result.birthFaces, &said);
    } catch (const exact::not_solid& e) {
        if (e.operand() < 0 || std::size_t(e.operand()) >= positions.size())
            throw;
        throw OperandError(positions[std::size_t(e.operand())], "is not solid: " + e.detail());
    }
    for (const exact::Notice& n : said) {
        const std::string line = "boolean operation: " +
                                 (n.operand >= 0 && std::size_t(n.operand) < positions.size() ? childName(n.operand) + ": " : "") +
                                 n.text;
        if (notices)
            notices->push_back(line);
        else
            noticeSink()(line);
    }

    MeshPtr mesh = std::make_shared<Mesh>();
    fromExactMesh(result, meshes, mesh);
    return mesh;
}

}  // namespace carvexsketchup
