#pragma once
// Reading the host's version text ("17.0.18899").
#include <array>
#include <cstdint>
#include <string>

namespace iface {

// Splits the text into tokens (maximal runs of characters that are neither punctuation nor
// white space) and reads the first three as unsigned decimal numbers: major, minor, build. A
// missing token, or one that does not start with a digit, gives 0; a number too large for 32
// bits gives the largest 32-bit value.
std::array<std::uint32_t, 3> parse_version_text(const std::string& text);

}  // namespace iface
