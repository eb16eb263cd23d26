#pragma once
// What the colour panel's two source files (the panel and its wheel and lists) share of the
// colour model. Private to them.
#include <algorithm>

namespace OrvaneWidgets {
namespace detail {

// Stored in place of a saturation or value of 0, so that the hue (and saturation) survive in
// the colour while it still shows as black or grey at 8 bits per channel.
constexpr float kFloor = 1e-6f;

inline float clampf(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }
inline float orFloor(float x) { return x == 0 ? kFloor : x; }
// A channel byte taken modulo 256, as the swatches paint it.
inline int byteWrapped(int x) { return ((x % 256) + 256) % 256; }

}  // namespace detail
}  // namespace OrvaneWidgets
