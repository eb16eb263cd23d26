// The exact Boolean on many triangles and many operands: crowded vertices, copies of one
// surface and rows of turned cubes give the results of the oracles, and the work the call
// counts (pairs tested, constructions, winding numbers and exact values kept) grows in
// proportion to the input.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "exact/boolean_checks.h"

namespace {

using namespace carvex_test;

// Not M_PI: the C library of the Windows build declares it only on request.
constexpr double kPi = 3.14159265358979323846;

// A cone over a regular n-gon: one vertex at the top and one in the middle of the base each
// carry n triangles.
Operand cone_mesh(int n) {
    Operand m;
    m.V.resize(n + 2, 3);
    m.V.row(0) << 0, 0, 2;
    m.V.row(1) << 0, 0, 0;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        m.V.row(i + 2) << std::cos(a), std::sin(a), 0;
    }
    m.F.resize(2 * n, 3);
    for (int i = 0; i < n; ++i) {
        const int a = 2 + i, b = 2 + (i + 1) % n;
        m.F.row(2 * i) << 0, a, b;
        m.F.row(2 * i + 1) << 1, b, a;
    }
    return m;
}

// The box [0,1]^3 with each side cut into k x k squares of two triangles: no vertex carries
// more than six triangles.
Operand grid_box_mesh(int k) {
    Operand m;
    std::map<std::array<int, 3>, int> index;
    std::vector<std::array<int, 3>> points;
    auto vertex = [&](std::array<int, 3> p) {
        const auto it = index.emplace(p, static_cast<int>(points.size()));
        if (it.second) points.push_back(p);
        return it.first->second;
    };
    std::vector<std::array<int, 3>> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = 0; i < k; ++i)
                for (int j = 0; j < k; ++j) {
                    int c[4];
                    const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
                    for (int q = 0; q < 4; ++q) {
                        std::array<int, 3> p;
                        p[axis] = side * k;
                        p[u] = i + du[q];
                        p[v] = j + dv[q];
                        c[q] = vertex(p);
                    }
                    // (u, v) turns counter-clockwise about +axis: outward on the far side.
                    if (side) {
                        faces.push_back({c[0], c[1], c[2]});
                        faces.push_back({c[0], c[2], c[3]});
                    } else {
                        faces.push_back({c[0], c[2], c[1]});
                        faces.push_back({c[0], c[3], c[2]});
                    }
                }
        }
    m.V.resize(static_cast<Eigen::Index>(points.size()), 3);
    for (size_t i = 0; i < points.size(); ++i)
        m.V.row(static_cast<Eigen::Index>(i)) << points[i][0] / double(k), points[i][1] / double(k),
            points[i][2] / double(k);
    m.F.resize(static_cast<Eigen::Index>(faces.size()), 3);
    for (size_t i = 0; i < faces.size(); ++i)
        m.F.row(static_cast<Eigen::Index>(i)) << faces[i][0], faces[i][1], faces[i][2];
    return m;
}

// Copies of one finely cut box, alone and with a box that cuts through them or lies on them
// along their grid lines, match the cell oracle for every operation.
TEST(MeshBoolean, CopiesOfOneSurfaceMatchTheCellOracle) {
    const Box3 unit = {{0, 0, 0}, {1, 1, 1}};
    struct Case {
        const char* name;
        int copies;
        std::vector<Box3> others;
        size_t at;  // where the other boxes go in the operand list
    };
    const Case cases[] = {
        {"two copies", 2, {}, 2},
        {"three copies", 3, {}, 3},
        {"two copies and a box through them", 2, {{{0.3, 0.2, -0.5}, {0.7, 1.5, 0.5}}}, 2},
        {"two copies and a box on their grid lines", 2, {{{0.25, 0.25, 0.5}, {0.75, 0.75, 1}}}, 2},
        {"a box between two copies", 2, {{{0.5, -0.5, 0.25}, {1.5, 0.5, 0.75}}}, 1},
    };
    for (const Case& c : cases) {
        std::vector<Operand> ops;
        std::vector<Box3> boxes;
        for (int i = 0; i < c.copies; ++i) {
            ops.push_back(grid_box_mesh(4));
            boxes.push_back(unit);
        }
        for (const Box3& b : c.others) {
            ops.insert(ops.begin() + static_cast<std::ptrdiff_t>(c.at), box_mesh(b));
            boxes.insert(boxes.begin() + static_cast<std::ptrdiff_t>(c.at), b);
        }
        for (ex::BooleanType type : kAllTypes) {
            SCOPED_TRACE(std::string(c.name) + " / " + type_name(type));
            run_against_box_oracle(ops, boxes, type);
        }
    }
}

// The work of the Boolean grows in proportion to its input where an operand lies on an
// identical copy of itself, and where one vertex carries very many triangles.
TEST(MeshBoolean, WorkGrowsInProportionToTheInput) {
    {
        SCOPED_TRACE("a finely cut box on its own copy");
        ex::WorkCounts counts[2];
        for (int i = 0; i < 2; ++i) {
            const Operand box = grid_box_mesh(4 << i);  // four times the triangles the second time
            ex::BooleanOptions options;
            options.work_counts = &counts[i];
            const Result r = run({box, box}, ex::BooleanType::Union, options);
            EXPECT_NEAR(signed_volume(r.V, r.F), 1.0, 1e-12);
            EXPECT_EQ(r.F.rows(), box.F.rows());
        }
        EXPECT_GT(counts[0].pair_tests, 0u);
        EXPECT_LE(counts[1].pair_tests, counts[0].pair_tests * 5);
        EXPECT_LE(counts[1].constructions, counts[0].constructions * 5);
        EXPECT_LE(counts[1].neighbour_tests, counts[0].neighbour_tests * 5);
        // The surfaces coincide everywhere: each copy is one patch, whatever its triangles.
        EXPECT_GT(counts[0].winding_queries, 0u);
        EXPECT_EQ(counts[1].winding_queries, counts[0].winding_queries);
    }
    {
        SCOPED_TRACE("a cone of many segments and a box");
        const Operand box = box_mesh({{0.3, -0.5, 0.5}, {1.3, 0.5, 1.5}});
        ex::WorkCounts counts[2];
        for (int i = 0; i < 2; ++i) {
            ex::BooleanOptions options;
            options.work_counts = &counts[i];
            const Result r = run({cone_mesh(100 << i), box}, ex::BooleanType::Union, options);
            EXPECT_TRUE(is_closed(r.F));
        }
        EXPECT_LE(counts[1].pair_tests, counts[0].pair_tests * 5 / 2 + 10);
        EXPECT_LE(counts[1].neighbour_tests, counts[0].neighbour_tests * 5 / 2 + 10);
        EXPECT_LE(counts[1].constructions, counts[0].constructions * 5 / 2 + 10);
    }
}

// A triangle that meets an identical one (an operand on its own copy) is cut along its own
// sides alone and stays whole: nothing is constructed and no triangle goes to the cut
// triangulation. With a box through both copies only the triangles the box reaches go there,
// as many per copy as with one copy alone, and the search for pairs takes one box for a
// triangle and its copy and tests it once.
TEST(MeshBoolean, AnIdenticalCopyLeavesItsTrianglesWhole) {
    const Operand grid = grid_box_mesh(4);
    const Operand box = box_mesh({{0.3, 0.2, -0.5}, {0.7, 1.5, 0.5}});
    auto counts_of = [](const std::vector<Operand>& ops, double volume) {
        ex::WorkCounts counts;
        ex::BooleanOptions options;
        options.work_counts = &counts;
        const Result r = run(ops, ex::BooleanType::Union, options);
        EXPECT_NEAR(signed_volume(r.V, r.F), volume, 1e-9);
        EXPECT_TRUE(is_closed(r.F));
        return counts;
    };
    {
        SCOPED_TRACE("a finely cut box on its own copy");
        const ex::WorkCounts copy = counts_of({grid, grid}, 1.0);
        EXPECT_EQ(copy.cut_triangles, 0u);
        EXPECT_EQ(copy.constructions, 0u);
    }
    {
        SCOPED_TRACE("a box through one copy and through two");
        const double volume = 1 + 0.4 * 1.3 * 1 - 0.4 * 0.8 * 0.5;
        const ex::WorkCounts one = counts_of({grid, box}, volume);
        const ex::WorkCounts two = counts_of({grid, grid, box}, volume);
        EXPECT_GT(one.cut_triangles, 0u);
        EXPECT_LT(one.cut_triangles, static_cast<size_t>(grid.F.rows()));
        EXPECT_LE(two.cut_triangles, 2 * one.cut_triangles);
        EXPECT_GT(one.search_boxes, 0u);
        EXPECT_EQ(two.search_boxes, one.search_boxes);
        // Whether a triangle meets another is settled once for the triangle and its copy.
        EXPECT_GT(one.pair_tests, 0u);
        EXPECT_EQ(two.pair_tests, one.pair_tests);
    }
}

// A cylinder of radius 0.75 from height 0 to 1.1 over a regular n-gon, its ends cut into n
// triangles about their middles, its side into n rectangles of two triangles.
Operand cylinder_mesh(int n) {
    Operand m;
    m.V.resize(2 * n + 2, 3);
    m.V.row(0) << 0, 0, 0;
    m.V.row(1) << 0, 0, 1.1;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        m.V.row(2 + i) << 0.75 * std::cos(a), 0.75 * std::sin(a), 0;
        m.V.row(2 + n + i) << 0.75 * std::cos(a), 0.75 * std::sin(a), 1.1;
    }
    m.F.resize(4 * n, 3);
    for (int i = 0; i < n; ++i) {
        const int a = 2 + i, b = 2 + (i + 1) % n, c = a + n, d = b + n;
        m.F.row(4 * i) << 0, b, a;
        m.F.row(4 * i + 1) << 1, c, d;
        m.F.row(4 * i + 2) << a, b, d;
        m.F.row(4 * i + 3) << a, d, c;
    }
    return m;
}

// A box whose sides a cone or a cylinder of many segments cuts into slivers fanning from the
// box's corners: the check of the written triangles after rounding looks at pairs around each
// vertex in proportion to the triangles there, about four times as many for four times the
// segments.
TEST(MeshBoolean, RoundingCheckLooksAtPairsAroundAVertexInProportion) {
    const Operand box = box_mesh({{0.3, -0.5, 0.5}, {1.3, 0.5, 1.5}});
    const std::pair<const char*, Operand (*)(int)> shapes[] = {{"cone", cone_mesh}, {"cylinder", cylinder_mesh}};
    for (const auto& shape : shapes)
        for (ex::BooleanType type : {ex::BooleanType::Union, ex::BooleanType::Minus}) {
            SCOPED_TRACE(std::string(shape.first) + " / " + type_name(type));
            ex::WorkCounts counts[2];
            for (int i = 0; i < 2; ++i) {
                ex::BooleanOptions options;
                options.work_counts = &counts[i];
                const Result r = run({shape.second(200 << (2 * i)), box}, type, options);
                EXPECT_TRUE(is_closed(r.F));
            }
            EXPECT_GT(counts[0].rounding_neighbour_tests, 0u);
            EXPECT_LE(counts[1].rounding_neighbour_tests, counts[0].rounding_neighbour_tests * 5);
        }
}

// The pyramid over the square [-1,1]^2 with its apex at height 2, each side of the square cut
// into s pieces: the apex and the middle of the base each carry 4 s triangles. The solid is the
// same for every s.
Operand pyramid_mesh(int s) {
    Operand m;
    const int n = 4 * s;
    m.V.resize(n + 2, 3);
    m.V.row(0) << 0, 0, 2;
    m.V.row(1) << 0, 0, 0;
    const double corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};  // counter-clockwise
    for (int side = 0; side < 4; ++side)
        for (int j = 0; j < s; ++j) {
            const double t = double(j) / s;
            const double* a = corner[side];
            const double* b = corner[(side + 1) % 4];
            m.V.row(2 + side * s + j) << a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), 0;
        }
    m.F.resize(2 * n, 3);
    for (int i = 0; i < n; ++i) {
        const int a = 2 + i, b = 2 + (i + 1) % n;
        m.F.row(2 * i) << 0, a, b;
        m.F.row(2 * i + 1) << 1, b, a;
    }
    return m;
}

// Boxes through the apex, a side, the middle of the base and a side edge of the pyramid meet
// the finely cut pyramid exactly as they meet the plain one (its apex and base middle carry
// four triangles each): as a second operand, and inside the pyramid's own operand.
TEST(MeshBoolean, VerticesWithManyTrianglesMeetOthersAsFewDo) {
    const Operand fine = pyramid_mesh(16), plain = pyramid_mesh(1);
    const std::vector<Box3> boxes = {{{-0.3, -0.3, 1.2}, {0.3, 0.3, 2.5}},
                                     {{0.2, -0.25, 0.4}, {1.5, 0.35, 1.1}},
                                     {{-0.5, -0.4, -0.5}, {0.5, 0.6, 0.3}},
                                     {{0.5, 0.5, -1}, {0.9, 0.9, 3}},
                                     {{-1, -1, 1}, {0, 0, 3}},
                                     {{-0.75, 0.375, -1}, {0.75, 0.5, 0.5}}};
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Operand box = box_mesh(boxes[i]);
        for (ex::BooleanType type : kAllTypes) {
            SCOPED_TRACE("box " + std::to_string(i) + " / " + type_name(type));
            const Result want = run({plain, box}, type);
            const Result got = run({fine, box}, type);
            EXPECT_NEAR(signed_volume(got.V, got.F), signed_volume(want.V, want.F), 1e-12);
            EXPECT_NEAR(surface_area(got.V, got.F), surface_area(want.V, want.F), 1e-12);
            EXPECT_TRUE(is_closed(got.F));
            expect_births_hold(got, {fine, box});
        }
        for (ex::BooleanType type : {ex::BooleanType::Union, ex::BooleanType::Xor}) {
            SCOPED_TRACE("box " + std::to_string(i) + " in the pyramid's operand / " + type_name(type));
            const Result want = run({concatenate(plain, box)}, type);
            const Result got = run({concatenate(fine, box)}, type);
            EXPECT_NEAR(signed_volume(got.V, got.F), signed_volume(want.V, want.F), 1e-12);
            EXPECT_NEAR(surface_area(got.V, got.F), surface_area(want.V, want.F), 1e-12);
            EXPECT_TRUE(is_closed(got.F));
        }
    }
    // Control: the box through a side does cut the pyramid, and the union differs from the sum.
    const Result u = run({fine, box_mesh(boxes[1])}, ex::BooleanType::Union);
    EXPECT_LT(signed_volume(u.V, u.F), 8.0 / 3.0 + 1.3 * 0.6 * 0.7 - 1e-3);
}

// The unit cube about c, turned by angle about axis.
Operand turned_cube(const Eigen::Vector3d& c, double angle, const Eigen::Vector3d& axis) {
    Operand m = box_mesh({{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}});
    const Eigen::Matrix3d r = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
    for (Eigen::Index i = 0; i < m.V.rows(); ++i) m.V.row(i) = (r * m.V.row(i).transpose() + c).transpose();
    return m;
}

// A row of n turned cubes, each overlapping only the next few.
std::vector<Operand> turned_cube_row(int n) {
    std::vector<Operand> ops;
    for (int c = 0; c < n; ++c)
        ops.push_back(turned_cube(Eigen::Vector3d(0.6 * c, 0.15 * (c % 3), 0.1 * (c % 2)), 0.3 + 0.07 * c,
                                  Eigen::Vector3d(1, 0.3 * (c % 5), 2 - 0.2 * (c % 4))));
    return ops;
}

// A chain of turned cubes, each overlapping the next ones: the winding numbers that patches
// take from their neighbours across crossings give the result of one query per patch, and a
// handful of queries does for the whole chain.
TEST(MeshBoolean, PatchesTakeWindingNumbersFromTheirNeighbours) {
    for (int n : {3, 8}) {
        std::vector<Operand> ops;
        for (int i = 0; i < n; ++i)
            ops.push_back(turned_cube(Eigen::Vector3d(0.45 * i, 0.2 * (i % 3), 0.1 * (i % 2)), 0.3 + 0.17 * i,
                                      Eigen::Vector3d(1, 0.5 * i, 2 - 0.3 * i)));
        for (ex::BooleanType type : kAllTypes) {
            if (n == 8 && type == ex::BooleanType::Intersect) continue;  // the ends are apart: empty
            SCOPED_TRACE(std::to_string(n) + " cubes / " + type_name(type));
            ex::WorkCounts each_counts, linked_counts;
            ex::BooleanOptions each_options, linked_options;
            // The links alone: the cull queries patches that may span a crossing it left uncut.
            each_options.cull = linked_options.cull = false;
            each_options.patch_links = false;
            each_options.work_counts = &each_counts;
            linked_options.work_counts = &linked_counts;
            const Result each = run(ops, type, each_options);
            const Result linked = run(ops, type, linked_options);
            ASSERT_GT(each.F.rows(), 0);
            EXPECT_EQ(linked.V, each.V);
            EXPECT_EQ(linked.F, each.F);
            EXPECT_EQ(linked.J, each.J);
            EXPECT_TRUE(is_closed(linked.F));
            EXPECT_LE(linked_counts.winding_queries, static_cast<size_t>(n));
            // Control: one query per patch is many more.
            EXPECT_GT(each_counts.winding_queries, static_cast<size_t>(4 * n));
        }
    }
}

// A block of nx by ny by nz turned unit cubes half a unit apart: each overlaps its neighbours in
// every direction, and most of what two of them have in common lies inside a third.
std::vector<Operand> turned_cube_block(int nx, int ny, int nz) {
    std::vector<Operand> ops;
    int c = 0;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k, ++c)
                ops.push_back(turned_cube(Eigen::Vector3d(0.5 * i + 0.03 * (c % 3), 0.5 * j + 0.02 * (c % 5), 0.5 * k),
                                          0.3 + 0.11 * c, Eigen::Vector3d(1, 0.3 * (c % 5), 2 - 0.2 * (c % 4))));
    return ops;
}

// Bars of 8, 32 and 64 turned cubes (two by two across, growing in length): under a union and a
// difference, what two cubes have in common inside a third is not cut out, so the work per cube
// (pairs tested, constructions, winding queries of the classification and of the cull) stays
// bounded as the bar grows, and the result is the one cutting everything gives.
TEST(MeshBoolean, WorkPerCubeStaysBoundedWhereCubesCrowd) {
    const int sizes[3][3] = {{2, 2, 2}, {8, 2, 2}, {16, 2, 2}};
    for (ex::BooleanType type : {ex::BooleanType::Union, ex::BooleanType::Minus}) {
        double per_cube[3][3];
        for (int i = 0; i < 3; ++i) {
            const int n = sizes[i][0] * sizes[i][1] * sizes[i][2];
            SCOPED_TRACE(std::to_string(n) + " cubes / " + type_name(type));
            const std::vector<Operand> ops = turned_cube_block(sizes[i][0], sizes[i][1], sizes[i][2]);
            ex::WorkCounts counts, uncut_counts;
            ex::BooleanOptions options, uncut_options;
            options.work_counts = &counts;
            uncut_options.work_counts = &uncut_counts;
            uncut_options.cull = false;
            const Result r = run(ops, type, options);
            ASSERT_GT(r.F.rows(), 0);
            EXPECT_TRUE(is_closed(r.F));
            expect_births_hold(r, ops);
            per_cube[i][0] = double(counts.pair_tests) / n;
            per_cube[i][1] = double(counts.constructions) / n;
            per_cube[i][2] = double(counts.winding_queries + counts.cull_queries) / n;
            if (i == 0) continue;
            // The same result as cutting everything, with a fraction of the constructions.
            const Result uncut = run(ops, type, uncut_options);
            EXPECT_EQ(r.F.rows(), uncut.F.rows());
            EXPECT_NEAR(signed_volume(r.V, r.F), signed_volume(uncut.V, uncut.F), 1e-9);
            EXPECT_NEAR(surface_area(r.V, r.F), surface_area(uncut.V, uncut.F), 1e-9);
            EXPECT_GT(counts.culled_pairs, 0u);
            EXPECT_EQ(uncut_counts.culled_pairs + uncut_counts.culled_triangles + uncut_counts.cull_queries, 0u);
            EXPECT_LT(2 * counts.constructions, uncut_counts.constructions);
        }
        for (int w = 0; w < 3; ++w) {
            SCOPED_TRACE(std::string(type_name(type)) + ", count " + std::to_string(w));
            EXPECT_GT(per_cube[0][w], 0);
            // The shortest bar is all ends, where cubes have fewer neighbours; from 32 cubes on
            // the work per cube stays the same.
            EXPECT_LE(per_cube[1][w], 3.0 * per_cube[0][w]);
            EXPECT_LE(per_cube[2][w], 1.25 * per_cube[1][w]);
        }
    }
}

bool same_counts(const ex::WorkCounts& a, const ex::WorkCounts& b) {
    return a.pair_tests == b.pair_tests && a.neighbour_tests == b.neighbour_tests &&
           a.constructions == b.constructions && a.winding_queries == b.winding_queries &&
           a.rounded_slivers == b.rounded_slivers && a.mended_slivers == b.mended_slivers &&
           a.sliver_flips == b.sliver_flips && a.crossings_written == b.crossings_written &&
           a.patches == b.patches && a.winding_entries == b.winding_entries &&
           a.rounding_neighbour_tests == b.rounding_neighbour_tests;
}

// The options and the work counts belong to the call: two calls running at once, one with
// patch links and one without, each give the result and the counts they give alone.
TEST(MeshBoolean, CallsAtOnceKeepTheirOwnOptionsAndCounts) {
    std::vector<Operand> ops;
    for (int i = 0; i < 8; ++i)
        ops.push_back(turned_cube(Eigen::Vector3d(0.45 * i, 0.2 * (i % 3), 0.1 * (i % 2)), 0.3 + 0.17 * i,
                                  Eigen::Vector3d(1, 0.5 * i, 2 - 0.3 * i)));
    ex::WorkCounts alone[2], together[2];
    ex::BooleanOptions options[2];
    options[1].patch_links = false;
    Result want[2], got[2];
    for (int i = 0; i < 2; ++i) {
        options[i].work_counts = &alone[i];
        want[i] = run(ops, ex::BooleanType::Union, options[i]);
        options[i].work_counts = &together[i];
    }
    // Control: the two ways differ in their counts.
    ASSERT_NE(alone[0].winding_queries, alone[1].winding_queries);
    std::atomic<int> ready{0};
    auto call = [&](int i) {
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        got[i] = run(ops, ex::BooleanType::Union, options[i]);
    };
    std::thread second(call, 1);
    call(0);
    second.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "linked" : "one query per patch");
        EXPECT_TRUE(same_counts(together[i], alone[i]));
        EXPECT_EQ(got[i].V, want[i].V);
        EXPECT_EQ(got[i].F, want[i].F);
        EXPECT_EQ(got[i].J, want[i].J);
    }
}

// Two turned cubes as a modeller writes them (doubles, each side two triangles that are not
// quite in one plane). The second cube's side crosses the diagonal of the first cube's side, so
// the seam between them bends there by about 1e-16, and on the second cube's side the piece
// between the bend and the straight side is far thinner than double spacing. Rounded as it is,
// it turns over and the first cube's pieces at the bend pass through its neighbour; swapping
// the diagonal of the two pieces keeps every written triangle turning like the side it is cut
// from.
TEST(MeshBoolean, RoundingLeavesNoSliverTurnedOver) {
    const FaceMatrix sides = (FaceMatrix(12, 3) << 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1,
                              6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7)
                                 .finished();
    Operand a{VertexMatrix(8, 3), sides}, b{VertexMatrix(8, 3), sides};
    a.V << 0.09274305425910896, 0.5738494002004575, 0.022371212783880913, 1.0620299541005251, 0.46375722798774177,
        0.24228624049527284, 1.2195567652714292, 1.4283776149705147, 0.030879493253062863, 0.250269865430013,
        1.5384697871832305, -0.18903553445832913, -0.09611723685086164, 0.8134057038843536, 0.9747075860297872,
        0.8731696629905545, 0.7033135316716379, 1.194622613741179, 1.0306964741614586, 1.6679339186544109,
        0.9832158664989691, 0.06140957432004242, 1.7780260908671268, 0.7633008387875772;
    b.V << 0.15332272747956868, 1.3406565072624466, 0.03519081045695989, 1.1311350063203434, 1.5329360873113402,
        -0.04794588688201472, 0.929390169834459, 2.50416358954819, -0.17450085458401132, -0.04842210900631569,
        2.3118840094992965, -0.09136415724503676, 0.20973343833748084, 1.4811759080403843, 1.0236604001285463,
        1.1875457171782555, 1.673455488089278, 0.9405237027895715, 0.9858008806923712, 2.644682990326128,
        0.813968735087575, 0.007988601851596472, 2.4524034102772343, 0.8971054324265496;
    // The turn of (p, q, r) seen along axis k, from the written doubles (products in quad
    // precision: exact enough for slivers of any width that doubles can hold).
    auto turn = [](const Eigen::RowVector3d& p, const Eigen::RowVector3d& q, const Eigen::RowVector3d& r, int k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const __float128 det = (static_cast<__float128>(q[i]) - p[i]) * (static_cast<__float128>(r[j]) - p[j]) -
                                (static_cast<__float128>(q[j]) - p[j]) * (static_cast<__float128>(r[i]) - p[i]);
        return det > 0 ? 1 : (det < 0 ? -1 : 0);
    };
    for (ex::BooleanType type : {ex::BooleanType::Union, ex::BooleanType::Intersect}) {
        SCOPED_TRACE(type_name(type));
        std::vector<ex::Notice> notices;
        Result r;
        ex::WorkCounts counts;
        ex::BooleanOptions options;
        options.work_counts = &counts;
        ex::mesh_boolean({a.V, b.V}, {a.F, b.F}, type, r.V, r.F, r.J, &notices, options);
        ASSERT_GT(r.F.rows(), 0);
        EXPECT_TRUE(is_closed(r.F));
        EXPECT_TRUE(notices.empty()) << notices.front().text;
        EXPECT_EQ(counts.mended_slivers, counts.rounded_slivers);
        EXPECT_EQ(counts.crossings_written, 0u);
        if (type == ex::BooleanType::Union) EXPECT_GE(counts.rounded_slivers, 1u);  // the fixture shows it
        for (Eigen::Index h = 0; h < r.F.rows(); ++h) {
            const Operand& o = r.J(h) < 12 ? a : b;
            const int f = r.J(h) % 12;
            const Eigen::RowVector3d p = o.V.row(o.F(f, 0)), q = o.V.row(o.F(f, 1)), s = o.V.row(o.F(f, 2));
            Eigen::Index k;
            (q - p).cross(s - p).cwiseAbs().maxCoeff(&k);
            EXPECT_EQ(turn(r.V.row(r.F(h, 0)), r.V.row(r.F(h, 1)), r.V.row(r.F(h, 2)), static_cast<int>(k)),
                      turn(p, q, s, static_cast<int>(k)))
                << "face " << h << " does not turn like the side it is cut from";
        }
    }
}

// A row of turned cubes, each overlapping only the next few: the winding numbers kept for a
// patch are those of the operands around it, so what the classification keeps per patch stays
// the same from 8 cubes to 64.
TEST(MeshBoolean, WindingNumbersKeptPerPatchDoNotGrowWithTheOperands) {
    double per_patch[2];
    size_t patches[2];
    for (int i = 0; i < 2; ++i) {
        const int n = 8 << (3 * i);
        const std::vector<Operand> ops = turned_cube_row(n);
        ex::WorkCounts counts;
        ex::BooleanOptions options;
        options.work_counts = &counts;
        const Result r = run(ops, ex::BooleanType::Union, options);
        EXPECT_TRUE(is_closed(r.F));
        patches[i] = counts.patches;
        per_patch[i] = double(counts.winding_entries) / double(counts.patches);
    }
    EXPECT_GT(patches[1], 6 * patches[0]);  // control: eight times the cubes, about eight times the patches
    EXPECT_LE(per_patch[1], 1.25 * per_patch[0]);
    EXPECT_LE(per_patch[1], 3.0);  // a patch lies inside at most a couple of the other cubes
}

// The same row of turned cubes: the exact values the call makes per operand stay the same from
// 8 cubes to 64 (each cube meets only its next few); constructed points keep how they were made
// rather than their exact value, which is made again only where a filter on intervals cannot
// decide, so few exact values are held at any time and those made again per operand do not grow
// either; none is held when the result is assembled from the rounded points.
TEST(MeshBoolean, ExactValuesHeldPerOperandDoNotGrowWithTheOperands) {
    const int sizes[3] = {8, 32, 64};
    double per_operand[3], again_per_operand[3], failures_per_operand[3];
    size_t made[3];
    for (int i = 0; i < 3; ++i) {
        const int n = sizes[i];
        SCOPED_TRACE(std::to_string(n) + " cubes");
        const std::vector<Operand> ops = turned_cube_row(n);
        ex::WorkCounts counts;
        ex::BooleanOptions options;
        options.work_counts = &counts;
        const Result r = run(ops, ex::BooleanType::Union, options);
        EXPECT_TRUE(is_closed(r.F));
        made[i] = counts.exact_points;
        per_operand[i] = double(counts.exact_points) / n;
        again_per_operand[i] = double(counts.exact_made_again) / n;
        failures_per_operand[i] = double(counts.filter_failures) / n;
        EXPECT_LE(counts.exact_points, counts.constructions);
        // Crossings of edges and planes, of three planes and of sides in one plane keep their
        // making: none of the turned cubes' points holds its exact value.
        EXPECT_EQ(counts.exact_points_held, 0u);
        EXPECT_EQ(counts.exact_points_assembled, 0u);
        // The filters decide most predicates; each failure makes at most a few exact values.
        EXPECT_GT(counts.filter_uses, 0u);
        EXPECT_LE(counts.filter_failures, counts.filter_uses / 4);
        EXPECT_LE(counts.exact_made_again, 3 * counts.filter_failures + counts.exact_points);
    }
    EXPECT_GT(made[0], 0u);            // control: the cubes cross where no double lies
    EXPECT_GT(made[2], 6 * made[0]);   // control: eight times the cubes, about eight times the points
    // The two cubes at the ends of a row meet fewer others, a larger share of the short row:
    // from 8 cubes on, the points per operand; from 32 on (where the ends weigh little), the
    // filter's failures and the exact values made again.
    for (int i = 1; i < 3; ++i) EXPECT_LE(per_operand[i], 1.5 * per_operand[0]) << sizes[i] << " cubes";
    EXPECT_LE(again_per_operand[2], 1.25 * again_per_operand[1]);
    EXPECT_LE(failures_per_operand[2], 1.25 * failures_per_operand[1]);
}

}  // namespace
