#pragma once
// The colour of a black body: the cubic-spline fit of the Planckian locus in the CIE 1931 xy
// chromaticity diagram (Kim et al.), then CIE XYZ (Y = 1) to linear RGB.

namespace ci {
namespace image {

// `temperature` in kelvins, clamped to 1667..25000 (a NaN passes through and gives NaNs).
// With `clamp`, each of r, g, b is clamped to 0..1.
template <typename T>
void blackbodyToRGB(T temperature, T& r, T& g, T& b, bool clamp) {
    T clamped = temperature;
    if (clamped < T(1667))
        clamped = T(1667);
    else if (clamped > T(25000))
        clamped = T(25000);
    const double t = static_cast<double>(clamped);

    double a3, a2, a1, a0;
    if (t <= 4000.0) {
        a3 = -0.2661239;
        a2 = -0.234358;
        a1 = 0.8776956;
        a0 = 0.17991;
    } else {
        a3 = -3.0258469;
        a2 = 2.1070379;
        a1 = 0.2226347;
        a0 = 0.24039;
    }
    const double xc = a3 * 1e9 / (t * t * t) + a2 * 1e6 / (t * t) + a1 * 1e3 / t + a0;

    double b3, b2, b1, b0;
    if (t <= 2222.0) {
        b3 = -1.1063814;
        b2 = -1.3481102;
        b1 = 2.18555832;
        b0 = -0.20219683;
    } else if (t <= 4000.0) {
        b3 = -0.9549476;
        b2 = -1.37418593;
        b1 = 2.09137015;
        b0 = -0.16748867;
    } else {
        b3 = 3.081758;
        b2 = -5.8733867;
        b1 = 3.75112997;
        b0 = -0.37001483;
    }
    const double yc = b3 * xc * xc * xc + b2 * xc * xc + b1 * xc + b0;

    const float x = static_cast<float>(xc);
    const float y = static_cast<float>(yc);
    const float X = x / y;
    const float Z = static_cast<float>((1.0 - x - y) / y);

    float rf = 3.24156f * X - 1.53767f - 0.4987f * Z;
    float gf = -0.9692f * X + 1.87589f + 0.04155f * Z;
    float bf = 0.05562f * X - 0.20396f + 1.05686f * Z;
    if (clamp) {
        rf = rf > 1.0f ? 1.0f : (rf < 0.0f ? 0.0f : rf);
        gf = gf > 1.0f ? 1.0f : (gf < 0.0f ? 0.0f : gf);
        bf = bf > 1.0f ? 1.0f : (bf < 0.0f ? 0.0f : bf);
    }
    r = static_cast<T>(rf);
    g = static_cast<T>(gf);
    b = static_cast<T>(bf);
}

}  // namespace image
}  // namespace ci
