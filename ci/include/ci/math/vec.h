/*
 * Holds two, three or four components of one type in a public array that the index operators and
 * the named accessors both reach, so a write through x() is seen as v[0]. Indexes are not checked
 * and must stay below the component count.
 */
#pragma once
// Fixed-size vectors of the parameter model: plain values, copied bit for bit.
#include <cstddef>

namespace ci {
namespace math {

template <typename T>
struct vec2 {
    T v[2];
    // Defaulted, so no component is set by a plain declaration: vec2<float> a; leaves both
    // indeterminate, whereas vec2<float>() gives zeros. The same holds for vec3 and vec4.
    vec2() = default;
    vec2(T x, T y) : v{x, y} {}
    T& operator[](std::size_t i) { return v[i]; }
    const T& operator[](std::size_t i) const { return v[i]; }
    T& x() { return v[0]; }
    T& y() { return v[1]; }
    const T& x() const { return v[0]; }
    const T& y() const { return v[1]; }
};

template <typename T>
struct vec3 {
    T v[3];
    vec3() = default;
    vec3(T x, T y, T z) : v{x, y, z} {}
    T& operator[](std::size_t i) { return v[i]; }
    const T& operator[](std::size_t i) const { return v[i]; }
    T& x() { return v[0]; }
    T& y() { return v[1]; }
    T& z() { return v[2]; }
    const T& x() const { return v[0]; }
    const T& y() const { return v[1]; }
    const T& z() const { return v[2]; }
};

template <typename T>
struct vec4 {
    T v[4];
    vec4() = default;
    vec4(T x, T y, T z, T w) : v{x, y, z, w} {}
    T& operator[](std::size_t i) { return v[i]; }
    const T& operator[](std::size_t i) const { return v[i]; }
    T& x() { return v[0]; }
    T& y() { return v[1]; }
    T& z() { return v[2]; }
    T& w() { return v[3]; }
    const T& x() const { return v[0]; }
    const T& y() const { return v[1]; }
    const T& z() const { return v[2]; }
    const T& w() const { return v[3]; }
};

}  // namespace math
}  // namespace ci
