#pragma once
// Checks shared by both halves of the exact Boolean (kept free of the geometry kernel).
#include "carvex/nary_boolean.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// The operands whose inside drops every piece of another operand's surface, whatever the other
// operands: every operand in a union, all but the first in a difference; none under other rules.
enum class Covering { None, All, AllButFirst };

// Throws not_solid, naming the operand, unless every operand has finite coordinates,
// indices inside its vertex matrix, and a closed, consistently oriented surface: every
// edge is used as often in one direction as in the other. Triangles with two corners on
// one index are skipped.
void check_operands(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F);

// True when the operands can be read without harm: as many vertex matrices as face matrices,
// finite coordinates and indices inside the vertex matrices (what check_operands checks first,
// without its closedness check).
bool operands_readable(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F);

// The Boolean proper (the geometry-kernel half), on operands that passed check_operands, or,
// when check is given, on readable operands: check then runs meanwhile (on a second thread on
// large inputs) and what it throws is thrown before anything is written. Notices of what the
// Boolean did on its own are appended to notices; the work done is written to
// options.work_counts, if given.
void run_boolean(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                 const WindingRule& winding, const KeepRule& keep,
                 VertexMatrix& VC, FaceMatrix& FC, BirthVector& J, std::vector<Notice>& notices,
                 const BooleanOptions& options, const std::function<void()>& check = nullptr,
                 Covering covering = Covering::None);

// True when row r of F has three distinct corner indices.
inline bool is_proper_face(const FaceMatrix& F, Eigen::Index r) {
    return F(r, 0) != F(r, 1) && F(r, 1) != F(r, 2) && F(r, 2) != F(r, 0);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
