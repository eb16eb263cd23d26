// The Boolean call end to end, through the exact Boolean: two overlapping boxes, each given as
// an extraction would give it (four vertices of its own per side, welded by the call), with
// materials and texture coordinates that tell the boxes apart.
#include "carvex/boolean_operation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "extension/empty_solid_oracle.h"
#include "support/mesh_measures.h"

using namespace carvexsketchup;

namespace {

typedef std::array<double, 3> P3;

uint64_t fixnum(long long n) { return uint64_t(n) * 2 + 1; }
const uint64_t nil = 0x08;

struct Box {
    P3 min, max;
    uint64_t front, back;
    std::function<P3(const P3&)> frontUV, backUV;  // linear in position, so exact to interpolate
};

// A box with outward triangles, two per side, each side with its own four vertices.
MeshPtr boxMesh(const Box& box, bool open = false) {
    auto m = std::make_shared<Mesh>();
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            if (open && axis == 2 && side == 1)
                continue;  // leave the top out
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // (u, v) counter-clockwise about +axis; reversed on the minimum side.
            int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            if (side == 0)
                std::swap(corners[1], corners[3]);
            const uint32_t base = uint32_t(m->vertexCount());
            for (const auto& c : corners) {
                P3 p;
                p[axis] = side ? box.max[axis] : box.min[axis];
                p[u] = c[0] ? box.max[u] : box.min[u];
                p[v] = c[1] ? box.max[v] : box.min[v];
                const P3 f = box.frontUV(p), b = box.backUV(p);
                m->positions.insert(m->positions.end(), p.begin(), p.end());
                m->frontUVs.insert(m->frontUVs.end(), f.begin(), f.end());
                m->backUVs.insert(m->backUVs.end(), b.begin(), b.end());
                m->normals.insert(m->normals.end(), {0, 0, 0});
                m->extendBounds(p[0], p[1], p[2]);
            }
            m->triangles.insert(m->triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            m->frontMaterials.insert(m->frontMaterials.end(), 2, box.front);
            m->backMaterials.insert(m->backMaterials.end(), 2, box.back);
        }
    }
    return m;
}

const Box boxA{{0, 0, 0}, {2, 2, 2}, fixnum(1), fixnum(2),
               [](const P3& p) { return P3{p[0] + 2 * p[1], p[2] - p[1], 1}; },
               [](const P3& p) { return P3{p[1], 3 * p[0], 1}; }};
const Box boxB{{1, 1, 1}, {3, 3, 3}, fixnum(3), nil,
               [](const P3& p) { return P3{5 * p[0], p[1] + p[2], 1}; },
               [](const P3& p) { return P3{p[2], p[0] - p[1], 1}; }};

P3 at(const std::vector<double>& array, uint32_t vertex) {
    return {array[3 * vertex], array[3 * vertex + 1], array[3 * vertex + 2]};
}

// Which box a result face was cut from: every face lies in one side plane, at 0 or 2 for A and
// at 1 or 3 for B. Null when the face lies in no side plane.
const Box* sourceBox(const Mesh& m, std::size_t t) {
    const P3 a = at(m.positions, m.triangles[3 * t]), b = at(m.positions, m.triangles[3 * t + 1]),
             c = at(m.positions, m.triangles[3 * t + 2]);
    for (int axis = 0; axis < 3; ++axis) {
        if (a[axis] == b[axis] && b[axis] == c[axis]) {
            if (a[axis] == 0 || a[axis] == 2)
                return &boxA;
            if (a[axis] == 1 || a[axis] == 3)
                return &boxB;
        }
    }
    return nullptr;
}

void expectNear(const P3& actual, const P3& expected, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " component " << i;
}

// Every face carries the materials of the box it lies on, and every corner that box's UVs at its
// position; normals are zero. Both boxes must contribute, or the checks could pass by accident.
void checkProvenance(const Mesh& m) {
    ASSERT_NO_THROW(m.validate());
    int fromA = 0, fromB = 0;
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        SCOPED_TRACE(testing::Message() << "face " << t);
        const Box* box = sourceBox(m, t);
        ASSERT_NE(box, nullptr);
        (box == &boxA ? fromA : fromB) += 1;
        EXPECT_EQ(m.frontMaterials[t], box->front);
        EXPECT_EQ(m.backMaterials[t], box->back);
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = m.triangles[3 * t + c];
            const P3 p = at(m.positions, v);
            expectNear(at(m.frontUVs, v), box->frontUV(p), "front UV");
            expectNear(at(m.backUVs, v), box->backUV(p), "back UV");
        }
    }
    EXPECT_GT(fromA, 0);
    EXPECT_GT(fromB, 0);
    for (double n : m.normals)
        ASSERT_EQ(n, 0.0);
}

}  // namespace

TEST(BooleanOperationExact, TwoOverlappingBoxes) {
    struct Case {
        std::string name;
        double volume;
    };
    const Case cases[] = {
        {"union", 15}, {"intersection", 1}, {"difference", 7}, {"symmetric difference", 14},
        {"Union", 15}, {"DIFFERENCE", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr a = boxMesh(boxA), b = boxMesh(boxB);
        MeshPtr result = booleanOperation(c.name, {a, b});
        ASSERT_TRUE(result);
        ASSERT_FALSE(result->isEmpty());
        EXPECT_NEAR(carvex_test::signedVolume(*result), c.volume, 1e-9);
        checkProvenance(*result);
        // Result vertices lie where the boxes put them.
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(result->boundsMin[axis], 0);
            EXPECT_LE(result->boundsMax[axis], 3);
        }
        EXPECT_EQ(a->triangleCount(), 12u) << "operands are not changed";
    }
}

TEST(BooleanOperationExact, EmptyAndNullEntriesKeepLaterOperandsMaterials) {
    // The difference over (A, empty, null, B): B's faces inside A take B's materials.
    MeshPtr result = booleanOperation("difference", {boxMesh(boxA), std::make_shared<Mesh>(), MeshPtr(), boxMesh(boxB)});
    EXPECT_NEAR(carvex_test::signedVolume(*result), 7, 1e-9);
    checkProvenance(*result);
}

TEST(BooleanOperationExact, UVsSplitVerticesWhereTheBoxesMeet) {
    MeshPtr result = booleanOperation("union", {boxMesh(boxA), boxMesh(boxB)});
    // Some position must be carried by more than one vertex: the corners of the seam between A's
    // and B's faces carry both boxes' UVs.
    std::size_t shared = 0;
    for (uint32_t v = 0; v < result->vertexCount(); ++v) {
        for (uint32_t w = v + 1; w < result->vertexCount(); ++w) {
            if (at(result->positions, v) == at(result->positions, w))
                ++shared;
        }
    }
    EXPECT_GT(shared, 0u);
}

TEST(BooleanOperationExact, ThreeOperandsAreCombinedInOrder) {
    Box boxC = boxB;
    boxC.min = {1, 1, -1};
    boxC.max = {3, 3, 1};  // touches B's bottom, overlaps A in [1,2]x[1,2]x[0,1]
    // A minus B minus C: 8 - 1 - 1.
    MeshPtr result = booleanOperation("difference", {boxMesh(boxA), boxMesh(boxB), boxMesh(boxC)});
    EXPECT_NEAR(carvex_test::signedVolume(*result), 6, 1e-9);
    // A union of the three: 8 + 8 + 8 - 1 - 1.
    result = booleanOperation("union", {boxMesh(boxA), boxMesh(boxB), boxMesh(boxC)});
    EXPECT_NEAR(carvex_test::signedVolume(*result), 22, 1e-9);
}

TEST(BooleanOperationExact, AnOpenOperandIsRefused) {
    EXPECT_THROW(booleanOperation("union", {boxMesh(boxA, true), boxMesh(boxB)}), std::exception);
}

// The user knows an operand by its place among the node's children, null and empty ones
// included, and the fault by where it is.
TEST(BooleanOperationExact, NotSolidNamesTheChildAndTheOpenEdge) {
    try {
        booleanOperation("union", {nullptr, std::make_shared<Mesh>(), boxMesh(boxA), boxMesh(boxB, true)});
        ADD_FAILURE() << "an open operand was taken";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("operand 4 is not solid"), std::string::npos) << what;
        EXPECT_NE(what.find("edge from ("), std::string::npos) << what;
        EXPECT_NE(what.find(", 3) to ("), std::string::npos) << what;  // on the missing top, z = 3
    }
}

TEST(BooleanOperationExact, AnInwardOperandIsTakenReversedAndSaidSo) {
    MeshPtr inward = boxMesh(boxB);
    for (std::size_t t = 0; t < inward->triangleCount(); ++t)
        std::swap(inward->triangles[3 * t + 1], inward->triangles[3 * t + 2]);
    std::vector<std::string> notices;
    MeshPtr result = booleanOperation("Union", {boxMesh(boxA), nullptr, inward}, &notices);
    EXPECT_NEAR(carvex_test::signedVolume(*result), 15, 1e-9);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("operand 3: its faces all point inwards"), std::string::npos) << notices[0];
}

// An empty mesh is the empty solid, wherever it stands among the operands: A ∩ ∅ = ∅, ∅ − A = ∅,
// A ∪ ∅ = A, A △ ∅ = A, also among several operands. A null entry (an operand not picked yet)
// takes no part: with it first, a difference starts at the next operand.
TEST(BooleanOperationExact, AnEmptyOperandIsTheEmptySolid) {
    using carvex_test::BoxOrEmpty;
    const BoxOrEmpty A{false, boxA.min, boxA.max}, B{false, boxB.min, boxB.max}, E = carvex_test::kEmptySolid;
    const BoxOrEmpty C{false, {1, 1, -1}, {3, 3, 1}};
    // Each shape: the operands in order; 'n' is a null entry.
    const std::vector<std::pair<std::string, std::vector<BoxOrEmpty>>> shapes = {
        {"A E", {A, E}}, {"E A", {E, A}}, {"A E B", {A, E, B}}, {"E A B", {E, A, B}},
        {"A B E C", {A, B, E, C}}, {"n E A", {E, A}}, {"n A E", {A, E}},
    };
    for (OperationType operation : carvex_test::kAllOperations) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(operationTypeName(operation)) + " over " + shape.first);
            MeshList meshes;
            if (shape.first[0] == 'n')
                meshes.push_back(nullptr);
            for (const BoxOrEmpty& o : shape.second) {
                if (o.empty) {
                    meshes.push_back(std::make_shared<Mesh>());
                    continue;
                }
                Box box = boxA;
                box.min = o.lo;
                box.max = o.hi;
                meshes.push_back(boxMesh(box));
            }
            const carvex_test::BoxOracle want = carvex_test::emptySolidOracle(operation, shape.second);
            const MeshPtr result = booleanOperation(operation, meshes);
            ASSERT_TRUE(result);
            if (want.volume == 0) {
                EXPECT_TRUE(result->isEmpty()) << result->triangleCount() << " triangles";
                continue;
            }
            ASSERT_NO_THROW(result->validate());
            EXPECT_NEAR(carvex_test::signedVolume(*result), want.volume, 1e-9);
            double area = 0;
            for (const auto& part : carvex_test::areaByFrontMaterial(*result))
                area += part.second;
            EXPECT_NEAR(area, want.area, 1e-9);
        }
    }
}
