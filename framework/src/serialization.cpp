/*
 * Gives standard streams and i_serializer_t the same pair of byte-level calls, and passes whole
 * any_map objects to do_write and do_read whichever of the two carries them. The error types
 * derive from std::runtime_error, so a general handler catches them too. A separate helper
 * measures how many bytes a stream still holds.
 */
#include "framework/serialization.h"

namespace iface {

unknown_type::unknown_type() : std::runtime_error("unknown type in the any_map") {}

key_not_found::key_not_found(const std::string& key)
    : std::runtime_error("key not found in any_map: " + key) {}

truncated_data::truncated_data(const std::string& detail)
    : std::runtime_error("truncated any_map data: " + detail) {}

void write(std::ostream& out, const char* bytes, unsigned long n) {
    out.write(bytes, static_cast<std::streamsize>(n));
}

// A result below `n` means the stream ended or failed early; the caller has to compare, as nothing
// is thrown here unless the stream's exceptions are enabled.
unsigned long read(std::istream& in, char* bytes, unsigned long n) {
    in.read(bytes, static_cast<std::streamsize>(n));
    return static_cast<unsigned long>(in.gcount());
}

void write(const iptr<i_serializer_t>& out, const char* bytes, unsigned long n) {
    out->write(bytes, n);
}

unsigned long read(const iptr<i_serializer_t>& in, char* bytes, unsigned long n) {
    return in->read(bytes, n);
}

namespace detail {

// No value means the amount is unknown, which differs from zero. At position 40 of a 100-byte
// stream the result is 60.
std::optional<std::uint64_t> remaining(std::istream& in) {
    // Works on the buffer directly so that the stream's state flags are not touched when
    // the buffer cannot seek (a pipe, a socket).
    std::streambuf* buf = in.rdbuf();
    if (!buf || !in.good())
        return std::nullopt;
    const std::streampos bad(std::streamoff(-1));
    const std::streampos here = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == bad)
        return std::nullopt;
    const std::streampos end = buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Seeks back before `end` is judged, so a failed seek to the end still leaves the read
    // position where it was.
    if (buf->pubseekpos(here, std::ios_base::in) == bad) {
        // The position could not be restored: further reads would see the wrong bytes.
        in.setstate(std::ios_base::badbit);
        return std::uint64_t(0);
    }
    if (end == bad || end < here)
        return std::nullopt;
    return static_cast<std::uint64_t>(end - here);
}

}  // namespace detail

void write(std::ostream& out, const any_map& map) { do_write(out, map); }

void read(std::istream& in, any_map& map) { do_read(in, map); }

void write(const iptr<i_serializer_t>& out, const any_map& map) { do_write(out, map); }

// Same output as `write`, with the map as the first argument.
void serialize(const any_map& map, const iptr<i_serializer_t>& out) { do_write(out, map); }

void read(const iptr<i_serializer_t>& in, any_map& map) { do_read(in, map); }

void deserialize(any_map& map, const iptr<i_serializer_t>& in) { do_read(in, map); }

}  // namespace iface
