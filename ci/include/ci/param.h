#pragma once
// Typed access to parameter maps: ci::set_param stores a value under a key, ci::get_param
// reads it back, either as exactly the held type, as text (converting between UTF-8 and wide
// text) or as a number or truth value (converting between arithmetic types).
//
// The getters never throw: on a missing key or a mismatched type they answer false and leave
// `out` untouched, so callers preset `out` to their default.
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/any.hpp>
#include <boost/type_traits/integral_constant.hpp>

#include <ci/any_map.h>
#include <ci/math/matrix4x4.h>
#include <ci/math/vec.h>
#include <ci/strings.h>
#include <sml/mat.h>

namespace ci {

// ---- store ----

// The entry under `name` becomes a value holding a copy of `value`, whatever it held before.
template <typename T>
void set_param(const char* name, any_map& map, const T& value) {
    map[name] = boost::any(value);
}

// A text literal is stored as the text it spells, never as a pointer.
inline void set_param(const char* name, any_map& map, const char* value) {
    map[name] = boost::any(std::string(value ? value : ""));
}
inline void set_param(const char* name, any_map& map, const wchar_t* value) {
    map[name] = boost::any(std::wstring(value ? value : L""));
}

// ---- number conversion ----

namespace detail {

// Converts an arithmetic value as an ordinary numeric conversion does, with every case
// defined: a real out of an integer type's range saturates to its minimum or maximum and a NaN
// gives 0; a finite real beyond a narrower real type's range becomes an infinity.
template <typename To, typename From>
To convertNumber(From v) {
    if constexpr (std::is_same<To, bool>::value) {
        return v != From(0);
    } else if constexpr (std::is_floating_point<From>::value && std::is_integral<To>::value) {
        if (std::isnan(v)) return To(0);
        const From hi = std::ldexp(From(1), std::numeric_limits<To>::digits);
        if (v >= hi) return std::numeric_limits<To>::max();
        if (std::is_signed<To>::value) {
            if (v < -hi) return std::numeric_limits<To>::min();
        } else if (v <= From(-1)) {
            return To(0);
        }
        return static_cast<To>(v);
    } else if constexpr (std::is_floating_point<From>::value && std::is_floating_point<To>::value &&
                         (std::numeric_limits<To>::max_exponent <
                          std::numeric_limits<From>::max_exponent)) {
        if (std::isfinite(v)) {
            if (v > From(std::numeric_limits<To>::max())) {
                // Values that round down to the maximum still convert normally.
                const From limit = From(std::numeric_limits<To>::max()) +
                                   std::ldexp(From(1), std::numeric_limits<To>::max_exponent -
                                                           std::numeric_limits<To>::digits - 1);
                if (v >= limit) return std::numeric_limits<To>::infinity();
                return std::numeric_limits<To>::max();
            }
            if (v < -From(std::numeric_limits<To>::max())) {
                const From limit = From(std::numeric_limits<To>::max()) +
                                   std::ldexp(From(1), std::numeric_limits<To>::max_exponent -
                                                           std::numeric_limits<To>::digits - 1);
                if (v <= -limit) return -std::numeric_limits<To>::infinity();
                return std::numeric_limits<To>::lowest();
            }
        }
        return static_cast<To>(v);
    } else {
        return static_cast<To>(v);
    }
}

template <typename To, typename From>
bool convertHeld(const boost::any& value, To& out) {
    if (const From* p = boost::any_cast<From>(&value)) {
        out = convertNumber<To, From>(*p);
        return true;
    }
    return false;
}

}  // namespace detail

// ---- read a value ----

// Converting form, for arithmetic T (bool, int, long, float, double and the other arithmetic
// types): accepts a held float, double, long double, bool, char, unsigned char, short,
// unsigned short, int, unsigned int, long or unsigned long and converts it to T. Integers
// narrower than T are sign- or zero-extended, wider ones keep their low bits; reals become
// integers by truncation toward zero; every non-zero number (NaN included) is true.
template <typename T>
bool get_param(const boost::any& value, T& out, boost::integral_constant<bool, true>) {
    static_assert(std::is_arithmetic<T>::value, "the converting form needs an arithmetic type");
    return detail::convertHeld<T, float>(value, out) || detail::convertHeld<T, double>(value, out) ||
           detail::convertHeld<T, int>(value, out) ||
           detail::convertHeld<T, unsigned long>(value, out) ||
           detail::convertHeld<T, unsigned int>(value, out) ||
           detail::convertHeld<T, long>(value, out) || detail::convertHeld<T, short>(value, out) ||
           detail::convertHeld<T, unsigned short>(value, out) ||
           detail::convertHeld<T, char>(value, out) ||
           detail::convertHeld<T, unsigned char>(value, out) ||
           detail::convertHeld<T, long double>(value, out) ||
           detail::convertHeld<T, bool>(value, out);
}

// Exact form: the value must hold exactly T.
template <typename T>
bool get_param(const boost::any& value, T& out, boost::integral_constant<bool, false>) {
    if (const T* p = boost::any_cast<T>(&value)) {
        out = *p;
        return true;
    }
    return false;
}

// By key: false when the key is absent; otherwise the converting form for an arithmetic T
// and the exact form for every other T.
template <typename T>
bool get_param(const char* name, const any_map& map, T& out) {
    any_map::const_iterator it = map.find(name);
    if (it == map.end()) return false;
    return get_param(it->second, out,
                     boost::integral_constant<bool, std::is_arithmetic<T>::value>());
}

// Narrow text: a held std::string is copied, a held std::wstring is converted to UTF-8.
bool get_param(const char* name, const any_map& map, std::string& out);

// Wide text: a held std::wstring is copied, a held std::string is decoded from UTF-8.
bool get_param(const char* name, const any_map& map, std::wstring& out);

// The text under `name` as get_param reads it (Text is std::string for UTF-8 or std::wstring);
// empty when the key is absent or holds no text.
template <typename Text = std::string>
Text textOf(const any_map& map, const char* name) {
    Text text;
    get_param(name, map, text);
    return text;
}

}  // namespace ci
