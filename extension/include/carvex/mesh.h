#pragma once
// The product's one geometry type: an indexed triangle mesh in host model coordinates.
//
// Per vertex it carries the texture coordinates (u, v, q) of both face sides and a normal; per
// triangle the host materials of both sides, as raw Ruby values (the Integer of the material's
// entityID, or nil). Meshes live on the heap behind shared pointers; once a mesh has been handed on
// as a result it is never changed again.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace carvexsketchup {

class Mesh;
typedef std::shared_ptr<Mesh> MeshPtr;
typedef std::vector<MeshPtr> MeshList;

class Mesh {
public:
    // Per vertex, three numbers each.
    std::vector<double> positions;   // x, y, z in model coordinates
    std::vector<double> frontUVs;    // u, v, q of the front side
    std::vector<double> backUVs;     // u, v, q of the back side
    std::vector<double> normals;     // not normalised; zero in Boolean results
    // Per triangle: three vertex indices each, in the corner order of the source.
    std::vector<uint32_t> triangles;
    // Per triangle, one each: the raw Ruby value of the side's material id, or Ruby nil.
    std::vector<uint64_t> frontMaterials;
    std::vector<uint64_t> backMaterials;
    // Not maintained automatically: whoever fills the mesh sets them. A fresh mesh has the
    // inverted box (minimum above maximum), so no size may be taken from an empty mesh.
    std::array<double, 3> boundsMin;
    std::array<double, 3> boundsMax;

    Mesh();

    std::size_t vertexCount() const { return positions.size() / 3; }
    std::size_t triangleCount() const { return triangles.size() / 3; }

    // True when the mesh has no triangles; vertices alone do not count.
    bool isEmpty() const;

    // One new mesh per distinct (front material, back material) pair, in ascending order of the
    // raw front value, then the raw back value. Each part holds only the vertices its triangles
    // use, numbered in order of first use, and its own bounds. The mesh itself is not changed.
    // Throws std::invalid_argument when the mesh breaks its invariants (see validate).
    std::vector<MeshPtr> splitByMaterial() const;

    // Appends a copy of vertex a (position, both UVs, normal) as the new last vertex, whose index
    // is the vertex count before the call. Triangles, materials and bounds are left alone.
    // Throws std::out_of_range when a is not a vertex index.
    void cloneVertexAtEnd(unsigned a);

    // Widens the bounds to take in the point (x, y, z).
    void extendBounds(double x, double y, double z);

    // Checks the invariants: the per-vertex arrays have one length, a multiple of three; the
    // triangle array is a multiple of three and every index is below the vertex count; each
    // material array holds one entry per triangle. Throws std::invalid_argument naming the fault.
    void validate() const;
};

}  // namespace carvexsketchup
