// The exact n-ary Boolean: results checked against exact volumes and areas, closedness,
// shells, and the birth faces of every result triangle.
#include <gtest/gtest.h>

#include <string>

#include "exact/boolean_checks.h"

namespace {

using namespace carvex_test;

std::vector<Operand> boxes_to_operands(const std::vector<Box3>& boxes) {
    std::vector<Operand> ops;
    for (const Box3& b : boxes) ops.push_back(box_mesh(b));
    return ops;
}

struct BoxCase {
    const char* name;
    std::vector<Box3> boxes;
};

// Configurations of boxes: overlapping, touching, nested, coplanar, identical.
const BoxCase kBoxCases[] = {
    {"two overlapping", {{{0, 0, 0}, {2, 2, 2}}, {{1, 1, 1}, {3, 3, 3}}}},
    {"three overlapping",
     {{{0, 0, 0}, {2, 2, 2}}, {{1, 0.5, 0.5}, {3, 2.5, 2.5}}, {{0.5, 1, -0.5}, {2.5, 3, 1.5}}}},
    {"touching faces", {{{0, 0, 0}, {1, 1, 1}}, {{1, 0.5, 0.25}, {2, 1.5, 0.75}}}},
    {"touching along an edge", {{{0, 0, 0}, {1, 1, 1}}, {{1, 1, 0}, {2, 2, 1}}}},
    {"touching at a vertex", {{{0, 0, 0}, {1, 1, 1}}, {{1, 1, 1}, {2, 2, 2}}}},
    {"nested", {{{0, 0, 0}, {3, 3, 3}}, {{1, 1, 1}, {2, 2, 2}}}},
    {"coplanar sides", {{{0, 0, 0}, {2, 2, 2}}, {{1, 0, 0}, {3, 2, 2}}}},
    {"coplanar bottoms cut by a third",
     {{{0, 0, 0}, {2, 2, 1}}, {{1, 1, 0}, {3, 3, 1}}, {{0.5, 0.5, -1}, {2.5, 1.5, 0.5}}}},
    {"identical", {{{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}}},
    {"apart", {{{0, 0, 0}, {1, 1, 1}}, {{2, 0, 0}, {3, 1, 1}}}},
    {"eight on a lattice",
     {{{0, 0, 0}, {1, 1, 1}}, {{0.5, 0, 0}, {1.5, 1, 1}}, {{0, 0.5, 0}, {1, 1.5, 1}},
      {{0.5, 0.5, 0}, {1.5, 1.5, 1}}, {{0, 0, 0.5}, {1, 1, 1.5}}, {{0.5, 0, 0.5}, {1.5, 1, 1.5}},
      {{0, 0.5, 0.5}, {1, 1.5, 1.5}}, {{0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}}}},
};

TEST(MeshBoolean, BoxConfigurationsMatchTheCellOracle) {
    for (const BoxCase& bc : kBoxCases) {
        const std::vector<Operand> ops = boxes_to_operands(bc.boxes);
        for (ex::BooleanType type : kAllTypes) {
            SCOPED_TRACE(std::string(bc.name) + " / " + type_name(type));
            run_against_box_oracle(ops, bc.boxes, type);
        }
    }
}

// Pieces inside an operand whose inside drops them whatever the others (every operand's in a
// union, all but the first's in a difference) are not cut out: the results are still the
// oracle's, and what is left out is left out only where it may be. Each case: its boxes, and
// whether a union leaves whole triangles out (only among three operands or more: of two, a
// triangle inside the other meets nothing to leave out), and pairs.
TEST(MeshBoolean, PiecesInsideACoveringOperandAreLeftUncutExactly) {
    struct CullCase {
        BoxCase boxes;
        bool triangles, pairs;
    };
    const CullCase cases[] = {
        {{"a box inside another", {{{0, 0, 0}, {3, 3, 3}}, {{1, 1, 1}, {2, 2, 2}}}}, false, false},
        {{"a box inside another, touching its bottom, and one apart",
          {{{0, 0, 0}, {3, 3, 3}}, {{1, 1, 0}, {2, 2, 1}}, {{4, 0, 0}, {5, 1, 1}}}},
         true, false},
        {{"three nested", {{{0, 0, 0}, {5, 5, 5}}, {{1, 1, 1}, {4, 4, 4}}, {{2, 2, 2}, {3, 3, 3}}}}, true, false},
        {{"a column and a bar crossing inside a box",
          {{{0, 0, 0}, {3, 3, 3}}, {{1, 1, -1}, {2, 2, 4}}, {{-1, 1.3, 1.3}, {4, 1.7, 1.7}}}},
         false, true},
        {{"a column and a bar crossing inside a box, the box last",
          {{{1, 1, -1}, {2, 2, 4}}, {{-1, 1.3, 1.3}, {4, 1.7, 1.7}}, {{0, 0, 0}, {3, 3, 3}}}},
         false, true},
        {{"two boxes crossing inside a third, touching its sides",
          {{{0, 0, 0}, {3, 3, 3}}, {{0, 1, 1}, {2, 2, 2}}, {{1, 0, 1.2}, {1.5, 3, 1.8}}}},
         true, true},
    };
    for (const CullCase& c : cases) {
        const std::vector<Operand> ops = boxes_to_operands(c.boxes.boxes);
        for (ex::BooleanType type : kAllTypes) {
            SCOPED_TRACE(std::string(c.boxes.name) + " / " + type_name(type));
            ex::WorkCounts counts, uncut_counts;
            ex::BooleanOptions options, uncut_options;
            options.work_counts = &counts;
            uncut_options.work_counts = &uncut_counts;
            uncut_options.cull = false;
            const Result r = run_against_box_oracle(ops, c.boxes.boxes, type, options);
            const Result uncut = run(ops, type, uncut_options);
            EXPECT_EQ(r.F.rows(), uncut.F.rows());
            EXPECT_EQ(uncut_counts.culled_triangles + uncut_counts.culled_pairs, 0u);
            if (type == ex::BooleanType::Union) {
                EXPECT_EQ(counts.culled_triangles > 0, c.triangles);
                EXPECT_EQ(counts.culled_pairs > 0, c.pairs);
            } else if (type == ex::BooleanType::Intersect || type == ex::BooleanType::Xor) {
                // Every piece may be kept, whatever lies around it.
                EXPECT_EQ(counts.culled_triangles + counts.culled_pairs + counts.cull_queries, 0u);
            }
        }
    }
}

// The oracle and the checks above can tell the operations apart: without this a Boolean
// that returned its first operand could pass the cases where all results coincide.
TEST(MeshBoolean, ControlOracleSeparatesTheOperations) {
    const std::vector<Box3> boxes = kBoxCases[1].boxes;
    std::vector<double> volumes;
    for (ex::BooleanType type : kAllTypes) {
        ex::WindingRule rule;
        ex::KeepRule keep;
        ex::boolean_type_to_rules(type, rule, keep);
        volumes.push_back(box_oracle(boxes, rule).volume);
    }
    std::sort(volumes.begin(), volumes.end());
    EXPECT_EQ(std::unique(volumes.begin(), volumes.end()), volumes.end());
    // The first operand alone is not the union.
    const Result first = run({box_mesh(boxes[0])}, ex::BooleanType::Union);
    ex::WindingRule rule;
    ex::KeepRule keep;
    ex::boolean_type_to_rules(ex::BooleanType::Union, rule, keep);
    EXPECT_GT(std::abs(signed_volume(first.V, first.F) - box_oracle(boxes, rule).volume), 1.0);
    // An open surface is seen as open.
    FaceMatrix open = box_mesh(boxes[0]).F.topRows(11);
    EXPECT_FALSE(is_closed(open));
}

TEST(MeshBoolean, ShellsAndBirthsOfSpecialConfigurations) {
    struct Case {
        int box_case;
        ex::BooleanType type;
        int shells;
        size_t faces;  // 0: not checked
    };
    const Case cases[] = {
        {0, ex::BooleanType::Union, 1, 0},
        {0, ex::BooleanType::Xor, 1, 0},
        {5, ex::BooleanType::Minus, 2, 0},       // the cavity is a second shell
        {5, ex::BooleanType::Union, 1, 12},      // the inner box disappears entirely
        {8, ex::BooleanType::Union, 1, 12},      // one copy of each coincident face
        {8, ex::BooleanType::Intersect, 1, 12},
        {8, ex::BooleanType::Minus, 0, 0},
        {8, ex::BooleanType::Xor, 0, 0},
        {9, ex::BooleanType::Union, 2, 24},      // apart: the concatenation
        {9, ex::BooleanType::Intersect, 0, 0},
        {3, ex::BooleanType::Union, 1, 0},       // touching along an edge: one non-manifold shell
        {4, ex::BooleanType::Intersect, 0, 0},   // touching at a vertex: nothing in common
    };
    for (const Case& c : cases) {
        const BoxCase& bc = kBoxCases[c.box_case];
        SCOPED_TRACE(std::string(bc.name) + " / " + type_name(c.type));
        const std::vector<Operand> ops = boxes_to_operands(bc.boxes);
        const Result r = run(ops, c.type);
        EXPECT_EQ(shell_count(r.F, r.V.rows()), c.shells);
        if (c.faces) EXPECT_EQ(static_cast<size_t>(r.F.rows()), c.faces);
        if (c.box_case == 8 && r.F.rows() > 0) EXPECT_LT(r.J.maxCoeff(), 12);  // lowest birth
    }
    // The cavity of the nested difference: faces born of the inner box, facing inward.
    const std::vector<Operand> nested = boxes_to_operands(kBoxCases[5].boxes);
    const Result r = run(nested, ex::BooleanType::Minus);
    FaceMatrix cavity(0, 3);
    for (Eigen::Index h = 0; h < r.F.rows(); ++h) {
        if (r.J(h) < 12) continue;
        cavity.conservativeResize(cavity.rows() + 1, 3);
        cavity.row(cavity.rows() - 1) = r.F.row(h);
    }
    EXPECT_EQ(cavity.rows(), 12);
    EXPECT_NEAR(signed_volume(r.V, cavity), -1.0, 1e-12);
}

TEST(MeshBoolean, TurnedPrismsInGeneralPosition) {
    // A unit-height square prism and a diamond prism raised by half: exact volumes by hand.
    const Operand square = prism_mesh({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0, 1);
    const Operand diamond = prism_mesh({{1.25, 0}, {0, 1.25}, {-1.25, 0}, {0, -1.25}}, 0.5, 1.5);
    const double common = (4 - 4 * 0.75 * 0.75 / 2) * 0.5;
    struct Case {
        ex::BooleanType type;
        double volume;
    };
    const Case cases[] = {{ex::BooleanType::Union, 4 + 3.125 - common},
                          {ex::BooleanType::Intersect, common},
                          {ex::BooleanType::Minus, 4 - common},
                          {ex::BooleanType::Xor, 4 + 3.125 - 2 * common}};
    for (const Case& c : cases) {
        SCOPED_TRACE(type_name(c.type));
        const Result r = run({square, diamond}, c.type);
        EXPECT_NEAR(signed_volume(r.V, r.F), c.volume, 1e-12);
        EXPECT_TRUE(is_closed(r.F));
        expect_births_hold(r, {square, diamond});
    }
}

TEST(MeshBoolean, CollapsedTrianglesTakeNoPartAndAreNobodysBirth) {
    Operand a = box_mesh({{0, 0, 0}, {2, 2, 2}});
    Operand padded = a;
    padded.F.resize(13, 3);
    padded.F << 0, 0, 1, a.F;  // row 0: two corners on one index
    const Operand b = box_mesh({{1, 1, 1}, {3, 3, 3}});
    const Result plain = run({a, b}, ex::BooleanType::Union);
    const Result r = run({padded, b}, ex::BooleanType::Union);
    EXPECT_NEAR(signed_volume(r.V, r.F), 15.0, 1e-12);
    EXPECT_EQ(r.F.rows(), plain.F.rows());
    EXPECT_GT(r.J.minCoeff(), 0);
    EXPECT_EQ(r.J, (plain.J.array() + 1).matrix());
    expect_births_hold(r, {padded, b});
}

TEST(MeshBoolean, SelfOverlappingOperandCountsByWindingNumber) {
    // Operand 0 is two overlapping boxes in one mesh; its overlap has winding number 2.
    const Operand twice = concatenate(box_mesh({{0, 0, 0}, {2, 2, 2}}), box_mesh({{1, 1, 1}, {3, 3, 3}}));
    const Operand other = box_mesh({{2.5, 2.5, 2.5}, {4, 4, 4}});
    const Result u = run({twice, other}, ex::BooleanType::Union);
    EXPECT_NEAR(signed_volume(u.V, u.F), 15.0 + 3.375 - 0.125, 1e-12);
    EXPECT_TRUE(is_closed(u.F));
    const Result d = run({other, twice}, ex::BooleanType::Minus);
    EXPECT_NEAR(signed_volume(d.V, d.F), 3.375 - 0.125, 1e-12);
}

// The box [0,2]^3 with its top drawn as a fan of four triangles around an apex in the top
// plane but outside the square: the triangle over the far side folds back over its
// neighbours, whose winding numbers cancel it outside the square.
Operand folded_box(double apex_x) {
    const Operand box = box_mesh({{0, 0, 0}, {2, 2, 2}});
    Operand m;
    m.V.resize(box.V.rows() + 1, 3);
    m.V << box.V, Eigen::RowVector3d(apex_x, 1, 2);
    const int apex = static_cast<int>(box.V.rows());
    std::vector<std::array<int, 3>> f;
    for (Eigen::Index r = 0; r < box.F.rows(); ++r) {
        bool top = true;
        for (int c = 0; c < 3; ++c) top = top && box.V(box.F(r, c), 2) == 2;
        if (!top) f.push_back({box.F(r, 0), box.F(r, 1), box.F(r, 2)});
    }
    // Top corners counter-clockwise seen from above.
    const double corners[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    int id[4];
    for (int i = 0; i < 4; ++i)
        for (Eigen::Index v = 0; v < box.V.rows(); ++v)
            if (box.V(v, 0) == corners[i][0] && box.V(v, 1) == corners[i][1] && box.V(v, 2) == 2)
                id[i] = static_cast<int>(v);
    for (int i = 0; i < 4; ++i) f.push_back({apex, id[i], id[(i + 1) % 4]});
    m.F.resize(static_cast<Eigen::Index>(f.size()), 3);
    for (size_t r = 0; r < f.size(); ++r)
        m.F.row(static_cast<Eigen::Index>(r)) << f[r][0], f[r][1], f[r][2];
    return m;
}

TEST(MeshBoolean, FoldedNeighboursCountByWindingNumber) {
    const std::vector<Box3> boxes = {{{0, 0, 0}, {2, 2, 2}}, {{1, 1, 1}, {3, 3, 3}}};
    struct Case {
        const char* name;
        double apex_x;  // 1: the plain fan (control); 3: folded
        bool with_second;
    };
    const Case cases[] = {{"plain fan alone", 1, false},
                          {"folded fan alone", 3, false},
                          {"folded fan far past the square", 7, false},
                          {"plain fan with a box", 1, true},
                          {"folded fan with a box", 3, true}};
    for (const Case& c : cases) {
        std::vector<Operand> ops = {folded_box(c.apex_x)};
        std::vector<Box3> oracle_boxes = {boxes[0]};
        if (c.with_second) {
            ops.push_back(box_mesh(boxes[1]));
            oracle_boxes.push_back(boxes[1]);
        }
        for (ex::BooleanType type : kAllTypes) {
            SCOPED_TRACE(std::string(c.name) + " / " + type_name(type));
            run_against_box_oracle(ops, oracle_boxes, type);
        }
    }
    // Control: the folded fan's triangles do overlap (more area than the box it bounds).
    const Operand folded = folded_box(3);
    EXPECT_GT(surface_area(folded.V, folded.F), 24.5);
}

TEST(MeshBoolean, NotSolidOperandsAreRefusedByNumber) {
    const Operand good = box_mesh({{0, 0, 0}, {1, 1, 1}});
    Operand open = box_mesh({{0.5, 0.5, 0.5}, {2, 2, 2}});
    open.F.conservativeResize(11, 3);
    Operand flipped = box_mesh({{0.5, 0.5, 0.5}, {2, 2, 2}});
    std::swap(flipped.F(3, 1), flipped.F(3, 2));
    Operand bad_index = good;
    bad_index.F(0, 0) = 8;
    Operand nan = good;
    nan.V(2, 1) = std::nan("");
    Operand inward = good;
    inward.F.col(1).swap(inward.F.col(2));
    struct Case {
        const char* name;
        std::vector<Operand> ops;
        int operand;
        const char* where;  // in the detail
    };
    // The open box lacks its last triangle (corners 3, 7, 5 on the x = 2 side); the flipped
    // box has its triangle (5, 7, 6) turned. The first faulty edge is named by its corners.
    const Case cases[] = {{"open", {good, open}, 1, "edge from (2, 2, 0.5) to (2, 0.5, 2)"},
                          {"misoriented", {good, good, flipped}, 2, "edge from (2, 0.5, 2) to (0.5, 2, 2)"},
                          {"index out of range", {bad_index, good}, 0, "vertex 8"},
                          {"not finite", {good, nan}, 1, "finite"},
                          {"open after an inward one", {inward, open}, 1, "edge from (2, 2, 0.5) to (2, 0.5, 2)"}};
    // The closedness check runs while the operands are read in when the work is split between
    // two threads (threshold 1): the verdict and the notices are the same.
    for (bool two_threads : {false, true}) {
        ex::BooleanOptions options;
        if (two_threads) options.two_thread_threshold = 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (two_threads ? " / two threads" : ""));
            for (ex::BooleanType type : kAllTypes) {
                std::vector<ex::Notice> notices;
                try {
                    std::vector<ex::VertexMatrix> V;
                    std::vector<ex::FaceMatrix> F;
                    for (const Operand& o : c.ops) {
                        V.push_back(o.V);
                        F.push_back(o.F);
                    }
                    ex::VertexMatrix VC;
                    ex::FaceMatrix FC;
                    ex::BirthVector J;
                    ex::mesh_boolean(V, F, type, VC, FC, J, &notices, options);
                    ADD_FAILURE() << "no exception for " << type_name(type);
                } catch (const ex::not_solid& e) {
                    EXPECT_EQ(e.operand(), c.operand);
                    EXPECT_NE(e.detail().find(c.where), std::string::npos) << e.detail();
                    EXPECT_EQ(std::string(e.what()).find("operand " + std::to_string(c.operand) + " is not solid: "), 0u)
                        << e.what();
                }
                EXPECT_TRUE(notices.empty());
            }
        }
    }
}

Operand reversed(Operand o) {
    o.F.col(1).swap(o.F.col(2));
    return o;
}

TEST(MeshBoolean, InwardOperandsAreTakenReversedWithANotice) {
    const std::vector<Box3> boxes = kBoxCases[1].boxes;
    for (int turned = 0; turned < 3; ++turned) {
        std::vector<Operand> ops = boxes_to_operands(boxes);
        ops[static_cast<size_t>(turned)] = reversed(ops[static_cast<size_t>(turned)]);
        for (ex::BooleanType type : kAllTypes) {
            SCOPED_TRACE("operand " + std::to_string(turned) + " turned / " + type_name(type));
            ex::WindingRule rule;
            ex::KeepRule keep;
            ex::boolean_type_to_rules(type, rule, keep);
            const BoxOracle want = box_oracle(boxes, rule);
            std::vector<VertexMatrix> V;
            std::vector<FaceMatrix> F;
            for (const Operand& o : ops) {
                V.push_back(o.V);
                F.push_back(o.F);
            }
            Result r;
            std::vector<ex::Notice> notices;
            ex::mesh_boolean(V, F, type, r.V, r.F, r.J, &notices);
            EXPECT_NEAR(signed_volume(r.V, r.F), want.volume, 1e-9 * (1 + want.volume));
            EXPECT_TRUE(is_closed(r.F));
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].operand, turned);
            EXPECT_NE(notices[0].text.find("reversed"), std::string::npos);
        }
    }
    // Operands the right way round give no notice.
    std::vector<ex::Notice> notices;
    Result r;
    const std::vector<Operand> ops = boxes_to_operands(boxes);
    ex::mesh_boolean({ops[0].V, ops[1].V}, {ops[0].F, ops[1].F}, ex::BooleanType::Union, r.V, r.F, r.J,
                     &notices);
    EXPECT_TRUE(notices.empty());
}

// Coordinates around 1e-163: every product of two of them is below the smallest double, so
// nothing may be decided on double values of exact products. Scaling by a power of two is
// exact, so the result scaled back must bound the same solid.
TEST(MeshBoolean, TinyCoordinatesGiveTheScaledResult) {
    const double scale = std::ldexp(1.0, -600);
    const Operand square = prism_mesh({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0, 1);
    const Operand diamond = prism_mesh({{1.25, 0}, {0, 1.25}, {-1.25, 0}, {0, -1.25}}, 0.5, 1.5);
    const std::vector<std::vector<Operand>> sets = {boxes_to_operands(kBoxCases[1].boxes), {square, diamond}};
    for (size_t i = 0; i < sets.size(); ++i) {
        std::vector<Operand> tiny = sets[i];
        for (Operand& o : tiny) o.V *= scale;
        for (ex::BooleanType type : kAllTypes) {
            SCOPED_TRACE("set " + std::to_string(i) + " / " + type_name(type));
            const Result want = run(sets[i], type);
            const Result got = run(tiny, type);
            EXPECT_TRUE(is_closed(got.F));
            const VertexMatrix back = got.V / scale;  // exact: a power of two
            EXPECT_NEAR(signed_volume(back, got.F), signed_volume(want.V, want.F), 1e-12);
            EXPECT_NEAR(surface_area(back, got.F), surface_area(want.V, want.F), 1e-12);
            expect_births_hold(Result{back, got.F, got.J}, sets[i]);
        }
    }
}

TEST(MeshBoolean, EmptyOperandsAndEmptyResults) {
    const Operand a = box_mesh({{0, 0, 0}, {1, 1, 1}});
    const Operand empty{VertexMatrix(0, 3), FaceMatrix(0, 3)};
    EXPECT_NEAR(signed_volume(run({a, empty}, ex::BooleanType::Union).V,
                              run({a, empty}, ex::BooleanType::Union).F), 1.0, 1e-12);
    EXPECT_EQ(run({a, empty}, ex::BooleanType::Intersect).F.rows(), 0);
    EXPECT_EQ(run({empty, a}, ex::BooleanType::Minus).F.rows(), 0);
    EXPECT_EQ(run({}, ex::BooleanType::Union).F.rows(), 0);
    const Result alone = run({a}, ex::BooleanType::Minus);
    EXPECT_NEAR(signed_volume(alone.V, alone.F), 1.0, 1e-12);
    // The rules of a type take the same early exits as the type itself.
    const Operand far = box_mesh({{5, 5, 5}, {6, 6, 6}});
    for (const std::vector<Operand>& ops : {std::vector<Operand>{a, far}, std::vector<Operand>{a, empty}}) {
        ex::WindingRule rule;
        ex::KeepRule keep;
        ex::boolean_type_to_rules(ex::BooleanType::Intersect, rule, keep);
        Result r;
        ex::mesh_boolean({ops[0].V, ops[1].V}, {ops[0].F, ops[1].F}, rule, keep, r.V, r.F, r.J);
        EXPECT_EQ(r.F.rows(), 0);
    }
    const Result none = run({empty, empty}, ex::BooleanType::Union);
    EXPECT_EQ(none.F.rows(), 0);
    EXPECT_EQ(none.V.rows(), 0);
    EXPECT_EQ(none.J.size(), 0);
}

// The triangle search, the cut triangles and the winding queries are split between two
// threads on large inputs, and the closedness check runs beside the reading in;
// with the threshold lowered, small fixtures take those paths and must give the very same
// vertices, triangles and births as on one thread.
TEST(MeshBoolean, TwoThreadPathsGiveTheOneThreadResult) {
    struct Case {
        const char* name;
        std::vector<Operand> ops;
        ex::BooleanType type;
    };
    const Operand square = prism_mesh({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0, 1);
    const Operand diamond = prism_mesh({{1.25, 0}, {0, 1.25}, {-1.25, 0}, {0, -1.25}}, 0.5, 1.5);
    const Case cases[] = {
        {"eight on a lattice", boxes_to_operands(kBoxCases[10].boxes), ex::BooleanType::Union},
        {"three overlapping", boxes_to_operands(kBoxCases[1].boxes), ex::BooleanType::Xor},
        {"turned prisms", {square, diamond}, ex::BooleanType::Minus},
    };
    ex::BooleanOptions two_threads;
    two_threads.two_thread_threshold = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result one = run(c.ops, c.type);
        const Result two = run(c.ops, c.type, two_threads);
        ASSERT_GT(one.F.rows(), 0);
        EXPECT_EQ(two.V, one.V);
        EXPECT_EQ(two.F, one.F);
        EXPECT_EQ(two.J, one.J);
    }
}

TEST(MeshBooleanNames, MatchedWithoutRegardToCase) {
    struct Case {
        const char* name;
        bool ok;
        ex::BooleanType type;
    };
    const Case cases[] = {
        {"union", true, ex::BooleanType::Union},
        {"Union", true, ex::BooleanType::Union},
        {"INTERSECTION", true, ex::BooleanType::Intersect},
        {"Difference", true, ex::BooleanType::Minus},
        {"Symmetric Difference", true, ex::BooleanType::Xor},
        {"symmetric difference", true, ex::BooleanType::Xor},
        // Only the four names: other spellings are the business of whoever offers them.
        {"intersect", false, ex::BooleanType::Union},
        {"minus", false, ex::BooleanType::Union},
        {"symmetric_difference", false, ex::BooleanType::Union},
        {"XOR", false, ex::BooleanType::Union},
        {"", false, ex::BooleanType::Union},
        {"unions", false, ex::BooleanType::Union},
        {"symmetricdifference", false, ex::BooleanType::Union},
    };
    for (const Case& c : cases) {
        ex::BooleanType t = ex::BooleanType::Union;
        EXPECT_EQ(ex::string_to_boolean_type(c.name, t), c.ok) << c.name;
        if (c.ok) EXPECT_EQ(t, c.type) << c.name;
    }
}

TEST(MeshBooleanRules, ThirdOperandCounts) {
    struct Case {
        ex::BooleanType type;
        std::vector<int> w;
        bool inside;
    };
    const Case cases[] = {
        {ex::BooleanType::Union, {0, 0, 1}, true},     {ex::BooleanType::Union, {0, 0, 0}, false},
        {ex::BooleanType::Intersect, {1, 1, 0}, false}, {ex::BooleanType::Intersect, {1, 2, 1}, true},
        {ex::BooleanType::Minus, {1, 0, 1}, false},     {ex::BooleanType::Minus, {2, 0, 0}, true},
        {ex::BooleanType::Xor, {1, 1, 1}, true},        {ex::BooleanType::Xor, {1, 1, 0}, false},
    };
    for (const Case& c : cases) {
        ex::WindingRule rule;
        ex::KeepRule keep;
        ex::boolean_type_to_rules(c.type, rule, keep);
        EXPECT_EQ(rule(c.w), c.inside) << type_name(c.type);
        EXPECT_EQ(keep(false, true), 1);
        EXPECT_EQ(keep(true, false), -1);
        EXPECT_EQ(keep(true, true), 0);
    }
}

TEST(BarycentricCoordinates, WeightsInTheTrianglePlane) {
    const Eigen::RowVector3d a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    Eigen::MatrixXd P(3, 3);
    P << 0, 0, 0, 1, 1, 0, 0.5, 0.5, 7;  // the last point lies above the plane
    Eigen::MatrixXd L;
    ex::barycentric_coordinates(P, a, b, c, L);
    EXPECT_TRUE(L.row(0).isApprox(Eigen::RowVector3d(1, 0, 0)));
    EXPECT_TRUE(L.row(1).isApprox(Eigen::RowVector3d(0, 0.5, 0.5)));
    EXPECT_TRUE(L.row(2).isApprox(Eigen::RowVector3d(0.5, 0.25, 0.25)));
}

}  // namespace
