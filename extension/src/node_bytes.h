#pragma once
// Fixed-width integers of the project and node records, and what a reader may still expect
// from its stream. Private to the node and project readers and writers.
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include <framework/serialization.h>

namespace carvexsketchup {
namespace detail {

// Smallest node record: version, kind, identifier, an empty parameter map, a child count.
constexpr std::uint64_t min_node_record_bytes = 5 * 4;

inline void writeInt32(std::ostream& out, std::int32_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff),
                       static_cast<char>((u >> 16) & 0xff), static_cast<char>((u >> 24) & 0xff)};
    out.write(b, 4);
}

// Raises iface::truncated_data when the stream ends inside the field.
inline std::int32_t readInt32(std::istream& in, const char* field) {
    unsigned char b[4];
    in.read(reinterpret_cast<char*>(b), 4);
    if (in.gcount() != 4)
        throw iface::truncated_data(std::string("the project data ends inside ") + field);
    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) |
                            (static_cast<std::uint32_t>(b[1]) << 8) |
                            (static_cast<std::uint32_t>(b[2]) << 16) |
                            (static_cast<std::uint32_t>(b[3]) << 24);
    return u <= 0x7fffffffu ? static_cast<std::int32_t>(u) : -static_cast<std::int32_t>(~u) - 1;
}

// Refuses a count of records that cannot fit in what the stream has left.
inline void checkRecordCount(std::istream& in, std::int32_t count, const char* what) {
    if (count <= 0)
        return;
    const std::optional<std::uint64_t> left = iface::detail::remaining(in);
    if (left && static_cast<std::uint64_t>(count) > *left / min_node_record_bytes)
        throw iface::truncated_data(std::to_string(count) + " " + what +
                                    " cannot fit in the " + std::to_string(*left) +
                                    " bytes that remain");
}

}  // namespace detail
}  // namespace carvexsketchup
