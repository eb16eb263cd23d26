#pragma once
// Checks shared by both halves of the exact Boolean (kept free of the geometry kernel).
#include "carvex/nary_boolean.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// Throws not_solid, naming the operand, unless every operand has finite coordinates,
// indices inside its vertex matrix, and a closed, consistently oriented surface: every
// edge is used as often in one direction as in the other. Triangles with two corners on
// one index are skipped.
void check_operands(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F);

// The Boolean proper, on operands that passed check_operands (the geometry-kernel half).
// Notices of what it did on its own are appended to notices.
void run_boolean(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                 const WindingRule& winding, const KeepRule& keep,
                 VertexMatrix& VC, FaceMatrix& FC, BirthVector& J, std::vector<Notice>& notices);

// True when row r of F has three distinct corner indices.
inline bool is_proper_face(const FaceMatrix& F, Eigen::Index r) {
    return F(r, 0) != F(r, 1) && F(r, 1) != F(r, 2) && F(r, 2) != F(r, 0);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
