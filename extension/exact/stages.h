#pragma once
// The stages of the exact Boolean (private to this folder), in the order the Boolean runs them,
// and what each hands on to the next. The types they share are in core.h.
#include <vector>

#include "core.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// ---------------------------------------------------------------------------------------
// Prepare (prepare.cpp)

// Interns the points of the operands' triangles in the store (equal points get one id), gives
// every triangle its global row, and finds the operands' boxes and which operands are empty.
void prepare(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F, Prepared& in);

// A closed operand whose faces all point inwards encloses negative volume: it is taken
// reversed, so that it counts as the solid it shows, with a notice.
void reverse_inward_operands(Prepared& in, std::vector<Notice>& notices);

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
