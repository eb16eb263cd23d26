#pragma once
// A stable identifier of the machine for usage events: a hash of the system's machine id (or of
// the host name where there is none), mixed with the product name so that the system's own id
// is never sent. Sixteen lower-case hexadecimal digits.
#include <string>

namespace iface {

std::string machine_identifier(const std::string& product);

// FNV-1a, 64 bits, as sixteen lower-case hexadecimal digits.
std::string hash_text(const std::string& text);

}  // namespace iface
