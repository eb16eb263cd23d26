#pragma once
// The one axis-aligned box of the tests: its corners and its twelve outward triangles, from which
// the Boolean's and the product's tests build their box meshes.
#include <array>

namespace carvex_test {

// Corner i of the box from lo to hi: bit 0 picks the x side, bit 1 the y side, bit 2 the z side.
inline std::array<double, 3> boxCorner(int i, const double lo[3], const double hi[3]) {
    return {i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]};
}

// Two triangles per side over the corners above, counter-clockwise seen from outside.
constexpr std::array<int, 36> kBoxTriangles = {
    0, 2, 1, 1, 2, 3,  // z = lo
    4, 5, 6, 5, 7, 6,  // z = hi
    0, 1, 4, 1, 5, 4,  // y = lo
    2, 6, 3, 3, 6, 7,  // y = hi
    0, 4, 2, 2, 4, 6,  // x = lo
    1, 3, 5, 3, 7, 5,  // x = hi
};

}  // namespace carvex_test
