#pragma once
// What the exact Boolean's tests run and check on every result: one call over a list of
// operands, the birth faces of the result, the operations by name.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "exact/mesh_fixtures.h"

namespace carvex_test {

namespace ex = carvexsketchup::exact;

inline Result run(const std::vector<Operand>& ops, ex::BooleanType type, const ex::BooleanOptions& options = {}) {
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

// Every result triangle lies in the plane of its birth triangle and inside it; no result
// vertex is repeated; no triangle is degenerate.
inline void expect_births_hold(const Result& r, const std::vector<Operand>& ops) {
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

// Runs type over ops and checks the result against the cell oracle of boxes (the operands as
// boxes): its volume and area, that it is closed and that its births hold. Answers the result.
inline Result run_against_box_oracle(const std::vector<Operand>& ops, const std::vector<Box3>& boxes,
                                     ex::BooleanType type, const ex::BooleanOptions& options = {}) {
    ex::WindingRule rule;
    ex::KeepRule keep;
    ex::boolean_type_to_rules(type, rule, keep);
    const BoxOracle want = box_oracle(boxes, rule);
    const Result r = run(ops, type, options);
    EXPECT_NEAR(signed_volume(r.V, r.F), want.volume, 1e-9 * (1 + want.volume));
    EXPECT_NEAR(surface_area(r.V, r.F), want.area, 1e-9 * (1 + want.area));
    EXPECT_TRUE(is_closed(r.F));
    expect_births_hold(r, ops);
    return r;
}

inline const ex::BooleanType kAllTypes[] = {ex::BooleanType::Union, ex::BooleanType::Intersect,
                                            ex::BooleanType::Minus, ex::BooleanType::Xor};

inline const char* type_name(ex::BooleanType t) {
    switch (t) {
    case ex::BooleanType::Union: return "union";
    case ex::BooleanType::Intersect: return "intersection";
    case ex::BooleanType::Minus: return "difference";
    case ex::BooleanType::Xor: return "symmetric difference";
    }
    return "?";
}

}  // namespace carvex_test
