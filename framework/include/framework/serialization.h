#pragma once
// Binary form of a parameter map.
//
// A map is written as a u32 entry count followed by its entries in key order; each entry is
// a u32 key length, the key bytes, a u32 type tag and the tag's payload. All integers are
// little-endian, with no header, padding or alignment. Thirteen held types have a tag:
//
//   1 std::string (u32 length + bytes)   2 bool (u32 1 or 0)      3 int      4 float
//   5 mat<float,2,1>   6 mat<float,3,1>   7 mat<float,4,1>   8 mat<float,3,3>
//   9 mat<float,3,4>  10 mat<float,4,4>  11 mat<int,2,1>    12 mat<int,3,1>   13 mat<int,4,1>
//
// Matrix payloads are the elements in storage order, each written like tag 3 or 4.
//
// Every algorithm works over a byte channel: a standard stream (opened in binary mode by the
// caller) or an `i_serializer_t` reached through `iptr`. The channel-generic building blocks
// are the templates `do_write`, `do_read` and the one-value `write` and `read`.
//
// Reading checks every field: data that ends inside a field, or a count or length that
// promises more bytes than remain, raises `truncated_data`. Zero bytes of input read as an
// empty map. An invalid tag raises `unknown_type`. Entries read before a failure stay in the
// map; the map is never cleared first, and a later entry with the same key wins.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/any.hpp>

#include "ci/any_map.h"
#include "sml/mat.h"

namespace iface {

// Writing a value whose held type has no tag, or reading an invalid tag.
class unknown_type : public std::runtime_error {
public:
    unknown_type();
};

// `get` of a key the map does not hold.
class key_not_found : public std::runtime_error {
public:
    explicit key_not_found(const std::string& key);
};

// The data ends inside a field, or a count or length exceeds the bytes that remain.
class truncated_data : public std::runtime_error {
public:
    explicit truncated_data(const std::string& detail);
};

// An abstract byte sink and source.
class i_serializer_t {
public:
    virtual ~i_serializer_t() = default;
    // Consumes n bytes.
    virtual void write(const char* bytes, unsigned long n) = 0;
    // Fills up to n bytes and answers how many it filled: fewer than n only where the
    // source has ended.
    virtual unsigned long read(char* bytes, unsigned long n) = 0;
};

// Shared-ownership pointer to an interface object.
template <typename T>
class iptr {
public:
    iptr() = default;
    explicit iptr(std::shared_ptr<T> p) : m_p(std::move(p)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    iptr(const iptr<U>& other) : m_p(other.shared()) {}

    T& operator*() const { return *m_p; }
    T* operator->() const { return m_p.get(); }
    T* get() const { return m_p.get(); }
    explicit operator bool() const { return static_cast<bool>(m_p); }
    const std::shared_ptr<T>& shared() const { return m_p; }

private:
    std::shared_ptr<T> m_p;
};

template <typename T, typename... Args>
iptr<T> make_iptr(Args&&... args) {
    return iptr<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

// Raw byte helpers. The read helpers answer the number of bytes actually read.
void write(std::ostream& out, const char* bytes, unsigned long n);
unsigned long read(std::istream& in, char* bytes, unsigned long n);
void write(const iptr<i_serializer_t>& out, const char* bytes, unsigned long n);
unsigned long read(const iptr<i_serializer_t>& in, char* bytes, unsigned long n);

namespace detail {

// Bytes left in the channel, where the channel can tell (a seekable stream); the read
// position is left where it was.
std::optional<std::uint64_t> remaining(std::istream& in);
inline std::optional<std::uint64_t> remaining(const iptr<i_serializer_t>&) {
    return std::nullopt;
}

// Smallest entry: key length, tag and a 4-byte payload.
constexpr std::uint64_t min_entry_bytes = 12;
// Texts are read in pieces of this size when the channel cannot say what remains, so that a
// corrupt length cannot claim memory before the bytes exist.
constexpr std::uint64_t read_chunk = 64 * 1024;

template <typename T>
using is_any = std::is_same<std::remove_cv_t<T>, boost::any>;

template <typename Out>
void write_u32(Out& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
    write(out, b, 4);
}

inline std::uint32_t decode_u32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

template <typename In>
std::uint32_t read_u32(In& in, const char* field) {
    unsigned char b[4];
    if (read(in, reinterpret_cast<char*>(b), 4) != 4)
        throw truncated_data(std::string("the data ends inside ") + field);
    return decode_u32(b);
}

// Refuses a length that the channel knows it cannot supply.
template <typename In>
void check_length(In& in, std::uint64_t needed, const char* field) {
    const std::optional<std::uint64_t> left = remaining(in);
    if (left && needed > *left)
        throw truncated_data(std::string(field) + " of " + std::to_string(needed) +
                             " bytes exceeds the " + std::to_string(*left) +
                             " bytes that remain");
}

template <typename Out>
void write_text(Out& out, const std::string& s) {
    write_u32(out, static_cast<std::uint32_t>(s.size()));
    if (!s.empty())
        write(out, s.data(), s.size());
}

template <typename In>
std::string read_text(In& in, const char* field) {
    const std::uint32_t n = read_u32(in, field);
    check_length(in, n, field);
    std::string s;
    std::uint64_t done = 0;
    while (done < n) {
        const std::uint64_t piece = std::min<std::uint64_t>(n - done, read_chunk);
        s.resize(done + piece);
        if (read(in, &s[done], piece) != piece)
            throw truncated_data(std::string("the data ends inside ") + field);
        done += piece;
    }
    return s;
}

inline std::uint32_t bits_of(int v) { return static_cast<std::uint32_t>(v); }
inline std::uint32_t bits_of(float v) {
    static_assert(sizeof(float) == 4, "single floats are 4 bytes");
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

template <typename T>
T from_bits(std::uint32_t u);
template <>
inline int from_bits<int>(std::uint32_t u) {
    // Two's complement, without relying on implementation-defined narrowing.
    return u <= 0x7fffffffu ? static_cast<int>(u) : -static_cast<int>(~u) - 1;
}
template <>
inline float from_bits<float>(std::uint32_t u) {
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

template <typename Out, typename T, std::size_t R, std::size_t C>
bool write_mat_if(Out& out, const boost::any& value, std::uint32_t tag) {
    const auto* m = boost::any_cast<sml::mat<T, R, C>>(&value);
    if (!m)
        return false;
    write_u32(out, tag);
    for (std::size_t i = 0; i < R * C; ++i)
        write_u32(out, bits_of(m->m[i]));
    return true;
}

template <typename In, typename T, std::size_t R, std::size_t C>
boost::any read_mat(In& in) {
    sml::mat<T, R, C> m;
    for (std::size_t i = 0; i < R * C; ++i)
        m.m[i] = from_bits<T>(read_u32(in, "a matrix payload"));
    return m;
}

}  // namespace detail

// Writes one value: its tag, then its payload. A held type without a tag raises
// unknown_type before anything of the value is written.
template <typename Out, typename Any, typename = std::enable_if_t<detail::is_any<Any>::value>>
void write(Out& out, const Any& value) {
    using namespace detail;
    if (const auto* s = boost::any_cast<std::string>(&value)) {
        write_u32(out, 1);
        write_text(out, *s);
    } else if (const auto* i = boost::any_cast<int>(&value)) {
        write_u32(out, 3);
        write_u32(out, bits_of(*i));
    } else if (const auto* b = boost::any_cast<bool>(&value)) {
        write_u32(out, 2);
        write_u32(out, *b ? 1 : 0);
    } else if (const auto* f = boost::any_cast<float>(&value)) {
        write_u32(out, 4);
        write_u32(out, bits_of(*f));
    } else if (!(write_mat_if<Out, float, 2, 1>(out, value, 5) ||
                 write_mat_if<Out, float, 3, 1>(out, value, 6) ||
                 write_mat_if<Out, float, 4, 1>(out, value, 7) ||
                 write_mat_if<Out, float, 3, 3>(out, value, 8) ||
                 write_mat_if<Out, float, 3, 4>(out, value, 9) ||
                 write_mat_if<Out, float, 4, 4>(out, value, 10) ||
                 write_mat_if<Out, int, 2, 1>(out, value, 11) ||
                 write_mat_if<Out, int, 3, 1>(out, value, 12) ||
                 write_mat_if<Out, int, 4, 1>(out, value, 13))) {
        throw unknown_type();
    }
}

// Reads one value (tag and payload) into `value`.
template <typename In, typename Any, typename = std::enable_if_t<detail::is_any<Any>::value>>
void read(In& in, Any& value) {
    using namespace detail;
    const std::uint32_t tag = read_u32(in, "a type tag");
    switch (tag) {
        case 1: value = read_text(in, "a text value"); break;
        case 2: value = read_u32(in, "a truth value") != 0; break;
        case 3: value = from_bits<int>(read_u32(in, "an integer value")); break;
        case 4: value = from_bits<float>(read_u32(in, "a float value")); break;
        case 5: value = read_mat<In, float, 2, 1>(in); break;
        case 6: value = read_mat<In, float, 3, 1>(in); break;
        case 7: value = read_mat<In, float, 4, 1>(in); break;
        case 8: value = read_mat<In, float, 3, 3>(in); break;
        case 9: value = read_mat<In, float, 3, 4>(in); break;
        case 10: value = read_mat<In, float, 4, 4>(in); break;
        case 11: value = read_mat<In, int, 2, 1>(in); break;
        case 12: value = read_mat<In, int, 3, 1>(in); break;
        case 13: value = read_mat<In, int, 4, 1>(in); break;
        default: throw unknown_type();
    }
}

// Writes the whole map. On unknown_type the output ends with the failing entry's key.
template <typename Out>
void do_write(Out& out, const any_map& map) {
    detail::write_u32(out, static_cast<std::uint32_t>(map.size()));
    for (const auto& entry : map) {
        detail::write_text(out, entry.first);
        write(out, entry.second);
    }
}

// Reads one map form into `map`, replacing values under keys that occur in the data.
template <typename In>
void do_read(In& in, any_map& map) {
    unsigned char b[4];
    const unsigned long got = read(in, reinterpret_cast<char*>(b), 4);
    if (got == 0)
        return;  // no data at all: an empty map
    if (got != 4)
        throw truncated_data("the data ends inside the entry count");
    const std::uint32_t count = detail::decode_u32(b);
    if (count == 0)
        return;
    const std::optional<std::uint64_t> left = detail::remaining(in);
    if (left && count > *left / detail::min_entry_bytes)
        throw truncated_data(std::to_string(count) + " entries cannot fit in the " +
                             std::to_string(*left) + " bytes that remain");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key = detail::read_text(in, "a key");
        boost::any value;
        read(in, value);
        map[std::move(key)] = std::move(value);
    }
}

// Stream form.
void write(std::ostream& out, const any_map& map);
void read(std::istream& in, any_map& map);

// Serializer form.
void write(const iptr<i_serializer_t>& out, const any_map& map);
void serialize(const any_map& map, const iptr<i_serializer_t>& out);
void read(const iptr<i_serializer_t>& in, any_map& map);
void deserialize(any_map& map, const iptr<i_serializer_t>& in);

// A copy of the value under `key`: key_not_found when the key is missing,
// boost::bad_any_cast when the held type is not exactly T.
template <typename T>
T get(const any_map& map, const std::string& key) {
    const auto it = map.find(key);
    if (it == map.end())
        throw key_not_found(key);
    return boost::any_cast<T>(it->second);
}

}  // namespace iface
