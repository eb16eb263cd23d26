/*
 * Turns version text into three numbers for comparison by splitting it at punctuation and
 * whitespace. The first three tokens fill the slots in order, and slots without a token stay 0, so
 * "17.2" gives 17, 2, 0.
 */
#include "framework/host_version.h"

#include <cctype>
#include <limits>

namespace iface {

namespace {

bool separates(unsigned char c) { return std::ispunct(c) || std::isspace(c); }

// Leading digits count and the rest is ignored: "12b" gives 12, "v12" gives 0. Larger values are
// clamped to the 32-bit maximum.
std::uint32_t read_number(const std::string& token) {
    std::uint64_t v = 0;
    for (unsigned char c : token) {
        if (!std::isdigit(c))
            break;
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<std::uint32_t>::max())
            return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::array<std::uint32_t, 3> parse_version_text(const std::string& text) {
    std::array<std::uint32_t, 3> version{0, 0, 0};
    std::size_t found = 0;
    std::size_t i = 0;
    while (i < text.size() && found < version.size()) {
        while (i < text.size() && separates(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !separates(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > start)
            version[found++] = read_number(text.substr(start, i - start));
    }
    return version;
}

}  // namespace iface
