#pragma once
// The Boolean operation of an operation node, as the solver and the Boolean call take it.
//
// The node keeps its operation as text under "operation" (the values of its choice, which the
// project data stores as they are); the text is read into this value once, where the node's
// parameters are read (TreeData::getOperation), and everything after that uses the value.
#include <cstddef>
#include <string>

namespace carvexsketchup {

enum class OperationType {
    Union,                // inside at least one operand
    Intersection,         // inside every operand
    Difference,           // inside the first operand and inside none of the others
    SymmetricDifference,  // inside an odd number of operands
};

// The stored text of the operation: "union", "intersection", "difference",
// "symmetric difference".
inline const char* operationTypeName(OperationType type) {
    switch (type) {
        case OperationType::Union: return "union";
        case OperationType::Intersection: return "intersection";
        case OperationType::Difference: return "difference";
        case OperationType::SymmetricDifference: return "symmetric difference";
    }
    return "";
}

// Reads a stored text without regard to case (the choice's labels read like its values);
// false, type unchanged, for any other text.
inline bool parseOperationType(const std::string& text, OperationType& type) {
    static const OperationType all[] = {OperationType::Union, OperationType::Intersection,
                                        OperationType::Difference,
                                        OperationType::SymmetricDifference};
    for (OperationType candidate : all) {
        const std::string name = operationTypeName(candidate);
        if (name.size() != text.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            const char c = text[i];
            same = (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == name[i];
        }
        if (same) {
            type = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace carvexsketchup
