// Reads arbitrary bytes as a parameter map. A successful read must write back to a form
// that reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "framework/serialization.h"

namespace {

std::string write_map(const any_map& map) {
    std::ostringstream out(std::ios::binary);
    iface::write(out, map);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::binary);
    any_map map;
    try {
        iface::read(in, map);
    } catch (const iface::unknown_type&) {
        return 0;
    } catch (const iface::truncated_data&) {
        return 0;
    }

    // Every value that was read has a tag, so writing cannot fail; the written form is
    // canonical (truth values as 1, one entry per key, no trailing bytes).
    const std::string first = write_map(map);
    std::istringstream again_in(first, std::ios::binary);
    any_map again;
    iface::read(again_in, again);
    if (again.size() != map.size() || again_in.peek() != std::char_traits<char>::eof())
        std::abort();
    if (write_map(again) != first)
        std::abort();
    return 0;
}
