#pragma once
// General fixed-size matrix, stored row after row: element (r, c) is number r * C + c.
#include <cstddef>

namespace sml {

template <typename T, std::size_t R, std::size_t C>
struct mat {
    static constexpr std::size_t rows = R;
    static constexpr std::size_t cols = C;
    static constexpr std::size_t size = R * C;
    T m[R * C];

    T& operator()(std::size_t r, std::size_t c) { return m[r * C + c]; }
    const T& operator()(std::size_t r, std::size_t c) const { return m[r * C + c]; }
    T& operator[](std::size_t i) { return m[i]; }
    const T& operator[](std::size_t i) const { return m[i]; }
    T* data() { return m; }
    const T* data() const { return m; }
};

}  // namespace sml
