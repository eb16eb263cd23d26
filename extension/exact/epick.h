#pragma once
// Predicates on doubles (private to this folder): CGAL's kernel with exact predicates and
// inexact constructions, for the stages that test input or written points.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "core.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

typedef CGAL::Epick Ki;

inline Ki::Point_3 epick_point(const D3& c) { return Ki::Point_3(c[0], c[1], c[2]); }

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
