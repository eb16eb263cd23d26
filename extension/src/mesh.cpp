/*
 * Operations on an indexed triangle mesh: growing its bounds, checking its arrays against each
 * other, duplicating a vertex and cutting the mesh into one part per pair of front and back
 * materials. Positions, both sets of texture coordinates and normals lie in parallel arrays with
 * three numbers per vertex, while the materials have one entry per triangle. `splitByMaterial`
 * runs `validate` before it reads the arrays, because its copying loop indexes them without
 * further checks.
 */
#include "carvex/mesh.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace carvexsketchup {

// The bounds start inside out, so the first point given to `extendBounds` replaces both corners.
// Bounds without a point keep their minimum above their maximum.
Mesh::Mesh() {
    const double largest = std::numeric_limits<double>::max();
    boundsMin = {largest, largest, largest};
    boundsMax = {-largest, -largest, -largest};
}

bool Mesh::isEmpty() const { return triangles.empty(); }

void Mesh::extendBounds(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        boundsMin[axis] = std::min(boundsMin[axis], p[axis]);
        boundsMax[axis] = std::max(boundsMax[axis], p[axis]);
    }
}

void Mesh::validate() const {
    if (positions.size() % 3 != 0)
        throw std::invalid_argument("mesh: the position array is not a whole number of vertices");
    // Equal lengths also make these three arrays whole numbers of vertices, as the positions
    // passed that test just before.
    if (frontUVs.size() != positions.size() || backUVs.size() != positions.size() ||
        normals.size() != positions.size())
        throw std::invalid_argument("mesh: the per-vertex arrays differ in length");
    if (triangles.size() % 3 != 0)
        throw std::invalid_argument("mesh: the triangle array is not a whole number of triangles");
    const std::size_t count = triangleCount();
    if (frontMaterials.size() != count || backMaterials.size() != count)
        throw std::invalid_argument("mesh: the material arrays do not hold one entry per triangle");
    const std::size_t vertices = vertexCount();
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (triangles[i] >= vertices)
            throw std::invalid_argument("mesh: triangle " + std::to_string(i / 3) + " refers to vertex " +
                                        std::to_string(triangles[i]) + " of " + std::to_string(vertices));
    }
}

void Mesh::cloneVertexAtEnd(unsigned a) {
    if (a >= vertexCount())
        throw std::out_of_range("mesh: cannot clone vertex " + std::to_string(a) + " of " +
                                std::to_string(vertexCount()));
    for (std::vector<double>* array : {&positions, &frontUVs, &backUVs, &normals}) {
        // One past the last number of vertex `a`: vertex 2 needs 9 numbers in each array.
        if (array->size() < 3 * std::size_t(a) + 3)
            throw std::out_of_range("mesh: the per-vertex arrays differ in length");
        // Copy first: growing the array may move the source.
        const double copy[3] = {(*array)[3 * a], (*array)[3 * a + 1], (*array)[3 * a + 2]};
        array->insert(array->end(), copy, copy + 3);
    }
}

std::vector<MeshPtr> Mesh::splitByMaterial() const {
    std::vector<MeshPtr> parts;
    // Vertices without triangles also give an empty list, not a list with an empty part.
    if (isEmpty())
        return parts;
    validate();

    // Triangles grouped by (front, back), each group in ascending triangle order.
    std::map<std::pair<uint64_t, uint64_t>, std::vector<std::size_t>> groups;
    const std::size_t count = triangleCount();
    for (std::size_t t = 0; t < count; ++t)
        groups[{frontMaterials[t], backMaterials[t]}].push_back(t);

    // Source vertex -> index in the part being built; reset after each part.
    const uint32_t unused = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> newIndex(vertexCount(), unused);
    std::vector<uint32_t> copied;

    for (const auto& group : groups) {
        auto part = std::make_shared<Mesh>();
        for (std::size_t t : group.second) {
            for (int corner = 0; corner < 3; ++corner) {
                const uint32_t source = triangles[3 * t + corner];
                // Vertices are numbered in the order a part first meets them: triangles (7, 2, 9)
                // and (9, 2, 4) become (0, 1, 2) and (2, 1, 3). A vertex used by several groups is
                // copied into each of their parts.
                if (newIndex[source] == unused) {
                    // Must be read before the insertions below, while the count still equals the
                    // index the new vertex will get.
                    newIndex[source] = uint32_t(part->vertexCount());
                    copied.push_back(source);
                    const std::size_t at = 3 * std::size_t(source);
                    part->positions.insert(part->positions.end(), &positions[at], &positions[at] + 3);
                    part->frontUVs.insert(part->frontUVs.end(), &frontUVs[at], &frontUVs[at] + 3);
                    part->backUVs.insert(part->backUVs.end(), &backUVs[at], &backUVs[at] + 3);
                    part->normals.insert(part->normals.end(), &normals[at], &normals[at] + 3);
                    part->extendBounds(positions[at], positions[at + 1], positions[at + 2]);
                }
                part->triangles.push_back(newIndex[source]);
            }
            part->frontMaterials.push_back(group.first.first);
            part->backMaterials.push_back(group.first.second);
        }
        // Only the entries this part touched are reset, so many small parts of a large mesh don't
        // each pay for the whole table.
        for (uint32_t source : copied)
            newIndex[source] = unused;
        copied.clear();
        parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace carvexsketchup
