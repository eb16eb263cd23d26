/*
 * Derives a repeatable identifier from the product text and the platform's machine identity, or
 * the full host name if that is empty. Different product texts thus normally give different
 * identifiers on one machine.
 */
#include "framework/machine_id.h"

#include <cstdint>
#include <cstdio>

#include <wx/utils.h>

#include "framework/platform.h"

namespace iface {

std::string hash_text(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen zero-padded hex digits plus the terminator.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string machine_identifier(const std::string& product) {
    std::string id = platform().machine_identity();
    if (id.empty())
        id = wxGetFullHostName().utf8_string();
    return hash_text(product + ":" + id);
}

}  // namespace iface
