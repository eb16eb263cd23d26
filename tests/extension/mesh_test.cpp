/*
 * Builds small meshes by hand and checks how they split by material, how a vertex is cloned and
 * when a mesh counts as empty. The helpers form a round trip: each vertex carries its own index in
 * its attributes, and that index is read back from a result, so expected parts are written as
 * lists of source indices. Materials are plain 64-bit words compared by raw value. The tests share
 * no mesh; each one builds its own and may damage it freely.
 */
#include "carvex/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <vector>

using carvexsketchup::Mesh;
using carvexsketchup::MeshPtr;

namespace {

// The raw value matters for the order of parts: 8 sorts before fixnum(5), which is 11.
const uint64_t nil = 0x08;
// Gives odd words: fixnum(5) is 11 and fixnum(7) is 15. The cast comes before the multiplication,
// so the arithmetic is unsigned.
uint64_t fixnum(long long n) { return uint64_t(n) * 2 + 1; }

// A mesh whose vertex i sits at (i, 10 i, 100 i), with front UV (i, 1, 1), back UV (2, i, 1) and
// normal (0, 0, i), so that every copied vertex can be traced to its source.
Mesh numberedMesh(unsigned vertices) {
    Mesh m;
    for (unsigned i = 0; i < vertices; ++i) {
        const double d = i;
        m.positions.insert(m.positions.end(), {d, 10 * d, 100 * d});
        m.frontUVs.insert(m.frontUVs.end(), {d, 1, 1});
        m.backUVs.insert(m.backUVs.end(), {2, d, 1});
        m.normals.insert(m.normals.end(), {0, 0, d});
    }
    return m;
}

// Keeps one front and one back material for each three indices. The indices are not checked
// against the vertex count, which lets a test build a mesh that the split must reject.
void addTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint64_t front, uint64_t back) {
    m.triangles.insert(m.triangles.end(), {a, b, c});
    m.frontMaterials.push_back(front);
    m.backMaterials.push_back(back);
}

// The source index of each vertex of a part, read back from its x coordinate.
std::vector<int> sources(const Mesh& part) {
    std::vector<int> out;
    for (std::size_t v = 0; v < part.vertexCount(); ++v)
        out.push_back(int(part.positions[3 * v]));
    return out;
}

}  // namespace

TEST(Mesh, FreshMeshIsEmptyWithInvertedBounds) {
    Mesh m;
    const double largest = std::numeric_limits<double>::max();
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(m.boundsMin[axis], largest);
        EXPECT_EQ(m.boundsMax[axis], -largest);
        // The difference of the two extremes overflows a double, so the extent of a fresh mesh is
        // minus infinity on each axis, not a finite number.
        EXPECT_EQ(m.boundsMax[axis] - m.boundsMin[axis], -std::numeric_limits<double>::infinity());
    }
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.vertexCount(), 0u);
    EXPECT_TRUE(m.splitByMaterial().empty());
}

// Emptiness follows the triangles, not the vertices: three vertices alone still count as empty,
// and the first triangle changes that.
TEST(Mesh, VerticesWithoutTrianglesAreEmptyAndSplitIntoNothing) {
    Mesh m = numberedMesh(3);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_TRUE(m.splitByMaterial().empty());
    addTriangle(m, 0, 1, 2, nil, nil);
    EXPECT_FALSE(m.isEmpty());
}

TEST(Mesh, SplitKeepsUsedVerticesInOrderOfFirstUse) {
    Mesh m = numberedMesh(6);
    // The first triangle numbers sources 4, 2, 3 as 0, 1, 2. The second, 3, 2, 5, reuses 2 and 1
    // and adds source 5 as 3, which gives the indices 2, 1, 3.
    addTriangle(m, 4, 2, 3, fixnum(5), nil);
    addTriangle(m, 3, 2, 5, fixnum(5), nil);
    const std::vector<MeshPtr> parts = m.splitByMaterial();
    ASSERT_EQ(parts.size(), 1u);
    const Mesh& p = *parts[0];
    EXPECT_EQ(sources(p), (std::vector<int>{4, 2, 3, 5}));
    EXPECT_EQ(p.triangles, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(p.frontMaterials, (std::vector<uint64_t>{fixnum(5), fixnum(5)}));
    EXPECT_EQ(p.backMaterials, (std::vector<uint64_t>{nil, nil}));
    // Attributes travel with the vertex.
    EXPECT_EQ(p.frontUVs[3], 2.0);
    // Three doubles per vertex: index 4 is the middle value of new vertex 1, taken from source 2,
    // and index 11 is the last value of new vertex 3, taken from source 5.
    EXPECT_EQ(p.backUVs[4], 2.0);
    EXPECT_EQ(p.normals[11], 5.0);
    // Bounds from the used vertices only (vertices 0 and 1 are dropped).
    EXPECT_EQ(p.boundsMin, (std::array<double, 3>{2, 20, 200}));
    EXPECT_EQ(p.boundsMax, (std::array<double, 3>{5, 50, 500}));
    EXPECT_EQ(m.triangles.size(), 6u) << "the source mesh is not changed";
}

TEST(Mesh, SplitOrdersPartsByRawFrontThenBackValue) {
    // Raw values compare as unsigned words: a value with the top bit set comes last.
    const uint64_t high = 0x8000000000000001ULL;
    Mesh m = numberedMesh(5);
    addTriangle(m, 0, 1, 2, fixnum(5), fixnum(7));  // t0
    addTriangle(m, 2, 3, 4, high, nil);             // t1
    addTriangle(m, 1, 2, 3, fixnum(5), nil);        // t2 shares vertices 1 and 2 with t0
    addTriangle(m, 4, 3, 0, nil, fixnum(5));        // t3
    addTriangle(m, 0, 2, 4, fixnum(5), fixnum(7));  // t4 joins t0's group
    const std::vector<MeshPtr> parts = m.splitByMaterial();
    ASSERT_EQ(parts.size(), 4u);

    // What one part must hold: its material pair, its source vertices in order of first use, and
    // its triangles in the part's own numbering.
    struct Expected {
        uint64_t front, back;
        std::vector<int> sources;
        std::vector<uint32_t> triangles;
    };
    const Expected expected[] = {
        {nil, fixnum(5), {4, 3, 0}, {0, 1, 2}},                   // nil (8) < 11
        {fixnum(5), nil, {1, 2, 3}, {0, 1, 2}},                   // (11, 8) < (11, 15)
        {fixnum(5), fixnum(7), {0, 1, 2, 4}, {0, 1, 2, 0, 2, 3}}, // t0 then t4
        {high, nil, {2, 3, 4}, {0, 1, 2}},
    };
    // The size assertion above ends the test on a mismatch, so this index stays inside the
    // expected array.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        const Mesh& p = *parts[i];
        EXPECT_EQ(sources(p), expected[i].sources);
        EXPECT_EQ(p.triangles, expected[i].triangles);
        EXPECT_EQ(p.frontMaterials, std::vector<uint64_t>(p.triangleCount(), expected[i].front));
        EXPECT_EQ(p.backMaterials, std::vector<uint64_t>(p.triangleCount(), expected[i].back));
        EXPECT_EQ(p.frontUVs.size(), p.positions.size());
        EXPECT_EQ(p.normals.size(), p.positions.size());
    }
}

TEST(Mesh, SplitRejectsBrokenMeshes) {
    // Three separate faults: index 3 where only 0 to 2 exist, a triangle with no back material,
    // and front UVs for two vertices out of three.
    Mesh badIndex = numberedMesh(3);
    addTriangle(badIndex, 0, 1, 3, nil, nil);
    Mesh missingMaterial = numberedMesh(3);
    addTriangle(missingMaterial, 0, 1, 2, nil, nil);
    missingMaterial.backMaterials.clear();
    Mesh shortUVs = numberedMesh(3);
    addTriangle(shortUVs, 0, 1, 2, nil, nil);
    shortUVs.frontUVs.resize(6);
    for (const Mesh* m : {&badIndex, &missingMaterial, &shortUVs})
        EXPECT_THROW(m->splitByMaterial(), std::invalid_argument);
}

TEST(Mesh, CloneVertexAtEndCopiesAllAttributes) {
    Mesh m = numberedMesh(4);
    addTriangle(m, 0, 1, 2, fixnum(1), nil);
    // The helper leaves the bounds inverted, so they are set here to show that cloning does not
    // touch them.
    m.boundsMin = {0, 0, 0};
    m.boundsMax = {3, 30, 300};
    m.cloneVertexAtEnd(2);
    ASSERT_EQ(m.vertexCount(), 5u);
    for (const std::vector<double>* array : {&m.positions, &m.frontUVs, &m.backUVs, &m.normals}) {
        EXPECT_EQ(array->size(), 15u);
        EXPECT_TRUE(std::equal(array->begin() + 12, array->end(), array->begin() + 6));
    }
    EXPECT_EQ(m.triangles.size(), 3u);
    EXPECT_EQ(m.frontMaterials.size(), 1u);
    EXPECT_EQ(m.boundsMax, (std::array<double, 3>{3, 30, 300}));

    // Cloning the clone again and again, through many reallocations, keeps the values.
    for (int i = 0; i < 100; ++i)
        m.cloneVertexAtEnd(unsigned(m.vertexCount() - 1));
    // The last vertex still holds the values of source 2: its y is 10 * 2 and its normal ends in
    // 2.
    EXPECT_EQ(m.positions[m.positions.size() - 2], 20.0);
    EXPECT_EQ(m.normals.back(), 2.0);

    // An index equal to the vertex count is the first invalid one; in an empty mesh that is
    // already 0.
    EXPECT_THROW(m.cloneVertexAtEnd(unsigned(m.vertexCount())), std::out_of_range);
    Mesh empty;
    EXPECT_THROW(empty.cloneVertexAtEnd(0), std::out_of_range);
}
