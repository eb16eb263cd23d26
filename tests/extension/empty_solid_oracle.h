#pragma once
// The exact answer of an operation over axis-aligned boxes some of which are empty solids, by the
// cell oracle of the exact Boolean's tests: an empty solid is inside nowhere, so it adds a
// winding number of 0 to every cell.
#include <array>
#include <vector>

#include "carvex/nary_boolean.h"
#include "carvex/operation_type.h"
#include "exact/mesh_fixtures.h"

namespace carvex_test {

// One operand of the operation: a box, or the empty solid.
struct BoxOrEmpty {
    bool empty;
    std::array<double, 3> lo, hi;
};

inline const BoxOrEmpty kEmptySolid{true, {0, 0, 0}, {0, 0, 0}};

inline BoxOracle emptySolidOracle(carvexsketchup::OperationType operation,
                                  const std::vector<BoxOrEmpty>& operands) {
    namespace ex = carvexsketchup::exact;
    ex::BooleanType type;
    if (!ex::string_to_boolean_type(carvexsketchup::operationTypeName(operation), type))
        return BoxOracle();
    ex::WindingRule rule;
    ex::KeepRule keep;
    ex::boolean_type_to_rules(type, rule, keep);
    std::vector<Box3> boxes;
    for (const BoxOrEmpty& o : operands) {
        if (!o.empty)
            boxes.push_back(Box3{{o.lo[0], o.lo[1], o.lo[2]}, {o.hi[0], o.hi[1], o.hi[2]}});
    }
    return box_oracle(boxes, [&](const std::vector<int>& boxWinding) {
        std::vector<int> winding;
        std::size_t next = 0;
        for (const BoxOrEmpty& o : operands)
            winding.push_back(o.empty ? 0 : boxWinding[next++]);
        return rule(winding);
    });
}

inline const carvexsketchup::OperationType kAllOperations[] = {
    carvexsketchup::OperationType::Union, carvexsketchup::OperationType::Intersection,
    carvexsketchup::OperationType::Difference, carvexsketchup::OperationType::SymmetricDifference};

}  // namespace carvex_test
