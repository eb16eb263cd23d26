// The exchange with the exact Boolean around the Boolean itself: welding of operand vertices,
// mapping a result record back to materials and texture coordinates, and the cases that never
// reach the Boolean. Result records here are made by hand.
#include "carvex/boolean_operation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using namespace carvexsketchup;

namespace {

const uint64_t nil = 0x08;
uint64_t fixnum(long long n) { return uint64_t(n) * 2 + 1; }

struct Vertex {
    double x, y, z;
    double front[3];
    double back[3];
};

// A mesh from a vertex list and triangles; each triangle gets (front, back) from the list of pairs.
MeshPtr makeMesh(const std::vector<Vertex>& vertices, const std::vector<std::array<uint32_t, 3>>& triangles,
                 uint64_t front, uint64_t back) {
    auto m = std::make_shared<Mesh>();
    for (const Vertex& v : vertices) {
        m->positions.insert(m->positions.end(), {v.x, v.y, v.z});
        m->frontUVs.insert(m->frontUVs.end(), v.front, v.front + 3);
        m->backUVs.insert(m->backUVs.end(), v.back, v.back + 3);
        m->normals.insert(m->normals.end(), {0, 0, 1});
        m->extendBounds(v.x, v.y, v.z);
    }
    for (const auto& t : triangles) {
        m->triangles.insert(m->triangles.end(), t.begin(), t.end());
        m->frontMaterials.push_back(front);
        m->backMaterials.push_back(back);
    }
    return m;
}

// A triangle in the plane z = 0 with corners (0,0), (1,0), (0,1), whose UVs are linear in
// position: front (u0 + 100 x, 100 y, 1), back (3 x, u0 + 3 y, 1).
MeshPtr uvTriangle(double u0, uint64_t front, uint64_t back) {
    auto corner = [u0](double x, double y) {
        return Vertex{x, y, 0, {u0 + 100 * x, 100 * y, 1}, {3 * x, u0 + 3 * y, 1}};
    };
    return makeMesh({corner(0, 0), corner(1, 0), corner(0, 1)}, {{0, 1, 2}}, front, back);
}

ExactMesh resultRecord(const std::vector<std::array<double, 3>>& vertices,
                       const std::vector<std::array<int, 3>>& faces, const std::vector<int>& births) {
    ExactMesh r;
    r.vertices.emplace_back(Eigen::Index(vertices.size()), 3);
    for (std::size_t i = 0; i < vertices.size(); ++i)
        r.vertices[0].row(Eigen::Index(i)) << vertices[i][0], vertices[i][1], vertices[i][2];
    r.faces.emplace_back(Eigen::Index(faces.size()), 3);
    for (std::size_t i = 0; i < faces.size(); ++i)
        r.faces[0].row(Eigen::Index(i)) << faces[i][0], faces[i][1], faces[i][2];
    r.birthFaces.resize(Eigen::Index(births.size()));
    for (std::size_t i = 0; i < births.size(); ++i)
        r.birthFaces(Eigen::Index(i)) = births[i];
    return r;
}

std::array<double, 3> at(const std::vector<double>& array, uint32_t vertex) {
    return {array[3 * vertex], array[3 * vertex + 1], array[3 * vertex + 2]};
}

void expectNear(const std::array<double, 3>& actual, const std::array<double, 3>& expected) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "component " << i;
}

}  // namespace

// --- Welding -------------------------------------------------------------------------------

TEST(Welding, ToleranceOnEachAxis) {
    struct Case {
        Point a, b;
        bool welded;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1 + 5e-9, 2, 3}, true},
        {{1, 2, 3}, {1, 2 - 5e-9, 3}, true},
        {{1, 2, 3}, {1, 2, 3 + 5e-9}, true},
        {{1, 2, 3}, {1 + 5e-9, 2 - 5e-9, 3 + 5e-9}, true},  // per axis, not by distance
        {{1, 2, 3}, {1 + 2e-8, 2, 3}, false},
        {{1, 2, 3}, {1, 2, 3 - 2e-8}, false},
        {{-4e-9, 0, 0}, {4e-9, 0, 0}, true},                 // across zero, neighbouring cells
        {{1000, -250, 7}, {1000 + 5e-9, -250, 7 - 5e-9}, true},
        {{1e15, 0, 0}, {1e15, 0, 0}, true},                  // far out: still one vertex
        {{1e300, 0, 0}, {-1e300, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x() << " vs " << c.b.x() << ", " << c.b.y() << ", " << c.b.z());
        PointGrid grid;
        std::vector<Point> points;
        EXPECT_EQ(addVertex(c.a, grid, points), 0u);
        EXPECT_EQ(addVertex(c.b, grid, points), c.welded ? 0u : 1u);
        EXPECT_EQ(points.size(), c.welded ? 1u : 2u);
        EXPECT_EQ(point_compare_t().same(c.a, c.b), c.welded);
    }
}

TEST(Welding, FirstInsertedMatchWinsAndChainsDoNotPropagate) {
    const double e = 1e-8;
    PointGrid grid;
    std::vector<Point> points;
    // A chain 0.6 e apart: the second welds to the first, the third is 1.2 e from the first.
    EXPECT_EQ(addVertex({0, 0, 0}, grid, points), 0u);
    EXPECT_EQ(addVertex({0.6 * e, 0, 0}, grid, points), 0u);
    EXPECT_EQ(addVertex({1.2 * e, 0, 0}, grid, points), 1u);
    // Within tolerance of both held points, nearer the later: the earlier one wins.
    EXPECT_EQ(addVertex({0.9 * e, 0, 0}, grid, points), 0u);
    EXPECT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].x(), 1.2 * e) << "a held point is never moved";

    EXPECT_THROW(PointGrid(point_compare_t(0)), std::invalid_argument);
    EXPECT_THROW(PointGrid(point_compare_t(std::nan(""))), std::invalid_argument);
}

TEST(Welding, ToExactMeshWeldsWithinEachOperandOnly) {
    const Vertex v0{0, 0, 0, {}, {}}, v1{1, 0, 0, {}, {}}, v2{0, 1, 0, {}, {}};
    const Vertex near0{5e-9, 0, 0, {}, {}}, apart0{2e-8, 0, 0, {}, {}};
    // Operand 0: vertex 3 welds to 0, so triangle (3, 1, 0) collapses and stays.
    MeshPtr a = makeMesh({v0, v1, v2, near0, apart0}, {{0, 1, 2}, {3, 2, 4}, {3, 1, 0}}, nil, nil);
    // Operand 1: the same positions as operand 0's first three vertices.
    MeshPtr b = makeMesh({v0, v1, v2}, {{2, 1, 0}}, nil, nil);

    ExactMesh out;
    toExactMesh({a, b}, out);
    ASSERT_EQ(out.vertices.size(), 2u);
    ASSERT_EQ(out.faces.size(), 2u);
    EXPECT_EQ(out.vertices[0].rows(), 4);
    EXPECT_EQ(out.vertices[0](3, 0), 2e-8);
    exact::FaceMatrix expectedA(3, 3);
    expectedA << 0, 1, 2, 0, 2, 3, 0, 1, 0;
    EXPECT_EQ(out.faces[0], expectedA);
    EXPECT_EQ(out.vertices[1].rows(), 3) << "never welded across operands";
    exact::FaceMatrix expectedB(1, 3);
    expectedB << 2, 1, 0;
    EXPECT_EQ(out.faces[1], expectedB);
}

TEST(Welding, ToExactMeshRejectsBadOperands) {
    MeshPtr good = uvTriangle(0, nil, nil);
    MeshPtr notFinite = uvTriangle(0, nil, nil);
    notFinite->positions[4] = std::numeric_limits<double>::quiet_NaN();
    MeshPtr badIndex = uvTriangle(0, nil, nil);
    badIndex->triangles[2] = 7;
    for (const MeshPtr& bad : {MeshPtr(), notFinite, badIndex}) {
        ExactMesh out;
        EXPECT_THROW(toExactMesh({good, bad}, out), std::invalid_argument);
    }
}

// --- Mapping the result back -----------------------------------------------------------------

TEST(FromExactMesh, RangeTableSkipsNullAndEmptyOperands) {
    // Full list: A (2 triangles), an empty mesh, null, B (1 triangle). The Boolean numbers the
    // faces of A as 0 and 1 and the face of B as 2.
    MeshPtr a = makeMesh({{0, 0, 0, {}, {}}, {1, 0, 0, {}, {}}, {0, 1, 0, {}, {}}, {1, 1, 0, {}, {}}},
                         {{0, 1, 2}, {1, 3, 2}}, fixnum(1), fixnum(2));
    a->frontMaterials[1] = fixnum(11);
    MeshPtr b = uvTriangle(0, fixnum(3), nil);
    const MeshList operands = {a, std::make_shared<Mesh>(), MeshPtr(), b};

    ExactMesh r = resultRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                               {{0, 1, 2}, {1, 3, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
                               {0, 1, 2, 3, -1});
    auto mesh = std::make_shared<Mesh>();
    fromExactMesh(r, operands, mesh);
    EXPECT_EQ(mesh->frontMaterials, (std::vector<uint64_t>{fixnum(1), fixnum(11), fixnum(3), nil, nil}));
    EXPECT_EQ(mesh->backMaterials, (std::vector<uint64_t>{fixnum(2), fixnum(2), nil, nil, nil}));
    // Faces without a birth face keep the corners the record gives.
    EXPECT_EQ(std::vector<uint32_t>(mesh->triangles.begin() + 9, mesh->triangles.end()),
              (std::vector<uint32_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(mesh->boundsMin, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(mesh->boundsMax, (std::array<double, 3>{1, 1, 0}));
    for (double n : mesh->normals)
        ASSERT_EQ(n, 0.0);
}

TEST(FromExactMesh, InterpolatesUVsOverTheBirthFace) {
    MeshPtr b = uvTriangle(5, fixnum(3), fixnum(4));
    // One result face inside B's triangle, corners well away from B's corners.
    ExactMesh r = resultRecord({{0.25, 0.25, 0}, {0.5, 0.25, 0}, {0.25, 0.5, 0}}, {{0, 1, 2}}, {0});
    auto mesh = std::make_shared<Mesh>();
    fromExactMesh(r, {b}, mesh);
    ASSERT_EQ(mesh->vertexCount(), 3u);
    expectNear(at(mesh->frontUVs, 0), {30, 25, 1});
    expectNear(at(mesh->backUVs, 0), {0.75, 5.75, 1});
    expectNear(at(mesh->frontUVs, 1), {55, 25, 1});
    expectNear(at(mesh->backUVs, 2), {0.75, 6.5, 1});
    EXPECT_EQ(mesh->triangles, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(FromExactMesh, FrontUVSnapsToABirthCornerWithin1e5) {
    MeshPtr b = uvTriangle(5, nil, nil);
    // Corner 0 lies 1e-6 from B's corner (0,0), corner 1 2e-5 from (1,0): only the first snaps,
    // and only its front UV; back UVs stay interpolated.
    ExactMesh r = resultRecord({{1e-6, 1e-6, 0}, {1 - 2e-5, 0, 0}, {0.25, 0.5, 0}}, {{0, 1, 2}}, {0});
    auto mesh = std::make_shared<Mesh>();
    fromExactMesh(r, {b}, mesh);
    EXPECT_EQ(at(mesh->frontUVs, 0), (std::array<double, 3>{5, 0, 1}));
    expectNear(at(mesh->backUVs, 0), {3e-6, 5 + 3e-6, 1});
    expectNear(at(mesh->frontUVs, 1), {5 + 100 - 2e-3, 0, 1});
}

TEST(FromExactMesh, SplitsAVertexForEachFurtherDistinctUVPair) {
    // Two operands over the same triangle; a result vertex shared by a face of each is split
    // when their UV pairs differ beyond 1e-8 in any of the six numbers.
    struct Case {
        const char* what;
        double frontShift, backShift;
        bool split;
    };
    const Case cases[] = {
        {"front UVs differ", 1.0, 0.0, true},
        {"back UVs differ", 0.0, 1.0, true},
        {"front within 1e-8, back beyond", 5e-9, 2e-8, true},
        {"both within 1e-8", 5e-9, 5e-9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshPtr a = uvTriangle(0, fixnum(1), nil);
        MeshPtr b = uvTriangle(0, fixnum(2), nil);
        for (std::size_t i = 0; i < b->frontUVs.size(); i += 3) {
            b->frontUVs[i] += c.frontShift;
            b->backUVs[i] += c.backShift;
        }
        // Result vertices 0..3; faces 0 (from A) and 1 (from B) share vertices 1 and 2; face 2
        // (from A again) finds A's pair at vertex 1 and must not clone it again.
        ExactMesh r = resultRecord({{0.2, 0.2, 0}, {0.5, 0.2, 0}, {0.2, 0.5, 0}, {0.5, 0.4, 0}},
                                   {{0, 1, 2}, {1, 3, 2}, {1, 3, 2}}, {0, 1, 0});
        auto mesh = std::make_shared<Mesh>();
        fromExactMesh(r, {a, b}, mesh);
        if (c.split) {
            // Face 1 meets vertices 1 and 2 with a new pair: clones 4 and 5, in corner order.
            // Vertex 3 was first met by face 1 (B), so face 2 (A) clones it as vertex 6.
            ASSERT_EQ(mesh->vertexCount(), 7u);
            EXPECT_EQ(mesh->triangles, (std::vector<uint32_t>{0, 1, 2, 4, 3, 5, 1, 6, 2}));
            EXPECT_EQ(at(mesh->positions, 6), at(mesh->positions, 3));
            EXPECT_EQ(at(mesh->positions, 4), at(mesh->positions, 1));
            EXPECT_EQ(at(mesh->positions, 5), at(mesh->positions, 2));
            expectNear(at(mesh->frontUVs, 1), {50, 20, 1});
            expectNear(at(mesh->frontUVs, 4), {50 + c.frontShift, 20, 1});
            expectNear(at(mesh->backUVs, 4), {1.5 + c.backShift, 0.6, 1});
            EXPECT_EQ(mesh->frontMaterials, (std::vector<uint64_t>{fixnum(1), fixnum(2), fixnum(1)}));
        } else {
            EXPECT_EQ(mesh->vertexCount(), 4u);
            EXPECT_EQ(mesh->triangles, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 1, 3, 2}));
        }
        for (double n : mesh->normals)
            ASSERT_EQ(n, 0.0);
    }
}

TEST(FromExactMesh, ZeroAreaBirthFaceTakesItsFirstCornersUVs) {
    // The corners are collinear: (0,0,0), (2,0,0), (1,0,0).
    MeshPtr line = makeMesh({{0, 0, 0, {7, 8, 1}, {9, 10, 1}},
                             {2, 0, 0, {1, 1, 1}, {1, 1, 1}},
                             {1, 0, 0, {2, 2, 2}, {2, 2, 2}}},
                            {{0, 1, 2}}, fixnum(1), fixnum(2));
    ExactMesh r = resultRecord({{0.5, 0, 0}, {1.5, 0, 0}, {0.5, 0.5, 0}}, {{0, 1, 2}}, {0});
    auto mesh = std::make_shared<Mesh>();
    fromExactMesh(r, {line}, mesh);
    ASSERT_EQ(mesh->vertexCount(), 3u);
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(at(mesh->frontUVs, v), (std::array<double, 3>{7, 8, 1}));
        EXPECT_EQ(at(mesh->backUVs, v), (std::array<double, 3>{9, 10, 1}));
    }
    EXPECT_EQ(mesh->frontMaterials[0], fixnum(1));
}

TEST(FromExactMesh, MalformedRecords) {
    MeshPtr b = uvTriangle(0, fixnum(3), nil);
    auto mesh = std::make_shared<Mesh>();

    // Not exactly one vertex and one face matrix: the mesh stays empty.
    ExactMesh two = resultRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {0});
    two.vertices.push_back(two.vertices[0]);
    fromExactMesh(two, {b}, mesh);
    EXPECT_TRUE(mesh->isEmpty());
    EXPECT_EQ(mesh->vertexCount(), 0u);
    fromExactMesh(ExactMesh(), {b}, mesh);
    EXPECT_TRUE(mesh->isEmpty());

    // A face beyond the vertices is refused.
    EXPECT_THROW(fromExactMesh(resultRecord({{0, 0, 0}}, {{0, 1, 2}}, {0}), {b}, mesh), std::invalid_argument);
    EXPECT_THROW(fromExactMesh(resultRecord({{0, 0, 0}}, {{0, -1, 0}}, {0}), {b}, mesh), std::invalid_argument);

    // Birth faces missing for later faces: those faces keep nil materials.
    fromExactMesh(resultRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}}, {0}), {b}, mesh);
    EXPECT_EQ(mesh->frontMaterials, (std::vector<uint64_t>{fixnum(3), nil}));

    // An operand that breaks its invariants is refused rather than read out of bounds.
    MeshPtr broken = uvTriangle(0, nil, nil);
    broken->triangles[1] = 99;
    EXPECT_THROW(fromExactMesh(resultRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {0}), {broken}, mesh),
                 std::invalid_argument);
}

// --- Cases that never reach the Boolean ---------------------------------------------------------

TEST(BooleanOperation, ASingleKeptOperandIsReturnedAsItIs) {
    MeshPtr a = uvTriangle(0, fixnum(1), nil);
    MeshPtr empty = std::make_shared<Mesh>();
    MeshPtr verticesOnly = std::make_shared<Mesh>(*a);
    verticesOnly->triangles.clear();
    verticesOnly->frontMaterials.clear();
    verticesOnly->backMaterials.clear();
    struct Case {
        const char* name;
        MeshList meshes;
    };
    const Case cases[] = {
        {"intersection", {a}},
        {"difference", {a}},
        {"difference", {MeshPtr(), a}},
        {"union", {MeshPtr(), a, verticesOnly}},
        {"symmetric difference", {empty, a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(booleanOperation(c.name, c.meshes), a);
    }
}

TEST(BooleanOperation, NoKeptOperandOrAnEmptySolidThatEmptiesTheResultGivesANewEmptyMesh) {
    MeshPtr a = uvTriangle(0, fixnum(1), nil);
    MeshPtr b = uvTriangle(1, fixnum(2), nil);
    MeshPtr empty = std::make_shared<Mesh>();
    struct Case {
        const char* name;
        MeshList meshes;
    };
    const Case cases[] = {
        {"union", {}},
        {"union", {empty, std::make_shared<Mesh>()}},
        {"union", {MeshPtr()}},
        {"intersection", {a, empty}},
        {"difference", {empty, a, b}},
        {"difference", {MeshPtr(), empty, a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr result = booleanOperation(c.name, c.meshes);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->isEmpty());
        EXPECT_EQ(result->vertexCount(), 0u);
        EXPECT_EQ(result->boundsMin[0], std::numeric_limits<double>::max());
        for (const MeshPtr& m : c.meshes)
            EXPECT_NE(result, m);
    }
}

// Only the four operations are known (without regard to case); any other text is an error that
// names it, not an empty result.
TEST(BooleanOperation, AnUnknownOperationNameIsAnError) {
    MeshPtr a = uvTriangle(0, fixnum(1), nil);
    MeshPtr b = uvTriangle(1, fixnum(2), nil);
    for (const char* name : {"unite", "", "union "}) {
        SCOPED_TRACE(name);
        try {
            booleanOperation(name, {a, b});
            ADD_FAILURE() << "an unknown name gave a mesh";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("unknown operation \"" + std::string(name) + "\""),
                      std::string::npos)
                << e.what();
        }
    }
    OperationType type = OperationType::Union;
    EXPECT_TRUE(parseOperationType("Symmetric Difference", type));
    EXPECT_EQ(type, OperationType::SymmetricDifference);
}
