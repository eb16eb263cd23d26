// The exact n-ary Boolean: results checked against exact volumes and areas, closedness,
// shells, and the birth faces of every result triangle.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "exact/mesh_fixtures.h"

namespace {

using namespace carvex_test;
namespace ex = carvexsketchup::exact;

Result run(const std::vector<Operand>& ops, ex::BooleanType type, const ex::BooleanOptions& options = {}) {
    std::vector<VertexMatrix> V;
    std::vector<FaceMatrix> F;
    for (const Operand& o : ops) {
        V.push_back(o.V);
        F.push_back(o.F);
    }
    Result r;
    ex::mesh_boolean(V, F, type, r.V, r.F, r.J, nullptr, options);
    return r;
}

std::vector<Operand> boxes_to_operands(const std::vector<Box3>& boxes) {
    std::vector<Operand> ops;
    for (const Box3& b : boxes) ops.push_back(box_mesh(b));
    return ops;
}

// Every result triangle lies in the plane of its birth triangle and inside it; no result
// vertex is repeated; no triangle is degenerate.
void expect_births_hold(const Result& r, const std::vector<Operand>& ops) {
    std::vector<const Operand*> owner;
    std::vector<int> local;
    for (const Operand& o : ops)
        for (Eigen::Index f = 0; f < o.F.rows(); ++f) {
            owner.push_back(&o);
            local.push_back(static_cast<int>(f));
        }
    ASSERT_EQ(r.J.size(), r.F.rows());
    for (Eigen::Index h = 0; h < r.F.rows(); ++h) {
        ASSERT_GE(r.J(h), 0);
        ASSERT_LT(r.J(h), static_cast<int>(owner.size()));
        const Operand& o = *owner[static_cast<size_t>(r.J(h))];
        const int f = local[static_cast<size_t>(r.J(h))];
        const Eigen::RowVector3d a = o.V.row(o.F(f, 0)), b = o.V.row(o.F(f, 1)),
                                 c = o.V.row(o.F(f, 2));
        const Eigen::RowVector3d p0 = r.V.row(r.F(h, 0)), p1 = r.V.row(r.F(h, 1)),
                                 p2 = r.V.row(r.F(h, 2));
        const Eigen::RowVector3d centroid = (p0 + p1 + p2) / 3;
        const Eigen::Vector3d n = (b - a).cross(c - a).normalized();
        EXPECT_NEAR(n.dot((centroid - a).transpose()), 0.0, 1e-9) << "face " << h;
        Eigen::MatrixXd L;
        ex::barycentric_coordinates(centroid, a, b, c, L);
        EXPECT_GE(L.minCoeff(), -1e-9) << "face " << h << " lies outside its birth triangle";
        EXPECT_GT((p1 - p0).cross(p2 - p0).norm(), 0.0) << "face " << h << " is degenerate";
    }
    std::set<std::array<double, 3>> seen;
    for (Eigen::Index v = 0; v < r.V.rows(); ++v)
        EXPECT_TRUE(seen.insert({r.V(v, 0), r.V(v, 1), r.V(v, 2)}).second)
            << "vertex " << v << " repeated";
}

const ex::BooleanType kAllTypes[] = {ex::BooleanType::Union, ex::BooleanType::Intersect,
                                     ex::BooleanType::Minus, ex::BooleanType::Xor};

const char* type_name(ex::BooleanType t) {
    switch (t) {
    case ex::BooleanType::Union: return "union";
    case ex::BooleanType::Intersect: return "intersection";
    case ex::BooleanType::Minus: return "difference";
    case ex::BooleanType::Xor: return "symmetric difference";
    }
    return "?";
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
            ex::WindingRule rule;
            ex::KeepRule keep;
            ex::boolean_type_to_rules(type, rule, keep);
            const BoxOracle want = box_oracle(bc.boxes, rule);
            const Result r = run(ops, type);
            EXPECT_NEAR(signed_volume(r.V, r.F), want.volume, 1e-9 * (1 + want.volume));
            EXPECT_NEAR(surface_area(r.V, r.F), want.area, 1e-9 * (1 + want.area));
            EXPECT_TRUE(is_closed(r.F));
            expect_births_hold(r, ops);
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
            ex::WindingRule rule;
            ex::KeepRule keep;
            ex::boolean_type_to_rules(type, rule, keep);
            const BoxOracle want = box_oracle(oracle_boxes, rule);
            const Result r = run(ops, type);
            EXPECT_NEAR(signed_volume(r.V, r.F), want.volume, 1e-9 * (1 + want.volume));
            EXPECT_NEAR(surface_area(r.V, r.F), want.area, 1e-9 * (1 + want.area));
            EXPECT_TRUE(is_closed(r.F));
            expect_births_hold(r, ops);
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

// A cone over a regular n-gon: one vertex at the top and one in the middle of the base each
// carry n triangles.
Operand cone_mesh(int n) {
    Operand m;
    m.V.resize(n + 2, 3);
    m.V.row(0) << 0, 0, 2;
    m.V.row(1) << 0, 0, 0;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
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
            ex::WindingRule rule;
            ex::KeepRule keep;
            ex::boolean_type_to_rules(type, rule, keep);
            const BoxOracle want = box_oracle(boxes, rule);
            const Result r = run(ops, type);
            EXPECT_NEAR(signed_volume(r.V, r.F), want.volume, 1e-9 * (1 + want.volume));
            EXPECT_NEAR(surface_area(r.V, r.F), want.area, 1e-9 * (1 + want.area));
            EXPECT_TRUE(is_closed(r.F));
            expect_births_hold(r, ops);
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

// A cylinder of radius 0.75 from height 0 to 1.1 over a regular n-gon, its ends cut into n
// triangles about their middles, its side into n rectangles of two triangles.
Operand cylinder_mesh(int n) {
    Operand m;
    m.V.resize(2 * n + 2, 3);
    m.V.row(0) << 0, 0, 0;
    m.V.row(1) << 0, 0, 1.1;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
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
        std::vector<Operand> ops;
        for (int c = 0; c < n; ++c)
            ops.push_back(turned_cube(Eigen::Vector3d(0.6 * c, 0.15 * (c % 3), 0.1 * (c % 2)), 0.3 + 0.07 * c,
                                      Eigen::Vector3d(1, 0.3 * (c % 5), 2 - 0.2 * (c % 4))));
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

// The same row of turned cubes: the exact values the call makes and holds per operand stay the
// same from 8 cubes to 64 (each cube meets only its next few), and none of them is still held
// when the result is assembled from the rounded points.
TEST(MeshBoolean, ExactValuesHeldPerOperandDoNotGrowWithTheOperands) {
    double per_operand[2];
    size_t made[2];
    for (int i = 0; i < 2; ++i) {
        const int n = 8 << (3 * i);
        SCOPED_TRACE(std::to_string(n) + " cubes");
        std::vector<Operand> ops;
        for (int c = 0; c < n; ++c)
            ops.push_back(turned_cube(Eigen::Vector3d(0.6 * c, 0.15 * (c % 3), 0.1 * (c % 2)), 0.3 + 0.07 * c,
                                      Eigen::Vector3d(1, 0.3 * (c % 5), 2 - 0.2 * (c % 4))));
        ex::WorkCounts counts;
        ex::BooleanOptions options;
        options.work_counts = &counts;
        const Result r = run(ops, ex::BooleanType::Union, options);
        EXPECT_TRUE(is_closed(r.F));
        made[i] = counts.exact_points;
        per_operand[i] = double(counts.exact_points) / n;
        EXPECT_LE(counts.exact_points, counts.constructions);
        EXPECT_EQ(counts.exact_points_assembled, 0u);
    }
    EXPECT_GT(made[0], 0u);            // control: the cubes cross where no double lies
    EXPECT_GT(made[1], 6 * made[0]);   // control: eight times the cubes, about eight times the points
    // The two cubes at the ends of a row meet fewer others, a larger share of the short row.
    EXPECT_LE(per_operand[1], 1.5 * per_operand[0]);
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
