#pragma once
// Names from the model (a tree's, an operand's, a group's) as messages quote them.
#include <string>

namespace carvexsketchup {

// The name in double quotes, as the user can read it whatever bytes it holds: a byte that does
// not print (a control character, a byte that is no part of valid UTF-8) stands as an escape
// ("\0", "\n", "\t", "\x7f"), and so do the double quote and the backslash ("\"", "\\"). Printable
// UTF-8 text stands as it is.
std::string quoted(const std::string& name);

}  // namespace carvexsketchup
