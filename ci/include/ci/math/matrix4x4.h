#pragma once
// 4 x 4 transformation matrix in row-vector form, and the conversions between the
// parameter model's vectors and matrices and the general matrix `sml::mat`.
//
// Element (r, c) is number 4r + c. Rows 0, 1 and 2 hold the images of the x, y and z axes,
// row 3 the translation; a point p maps to p x M. The 16 numbers of a host transformation
// array are the 16 elements in storage order.
#include <cmath>
#include <cstddef>
#include <limits>

#include <ci/math/vec.h>
#include <sml/mat.h>

namespace ci {
namespace math {

template <typename T>
struct matrix4x4 {
    T m[16];

    // A default-constructed matrix is the identity.
    matrix4x4() { setIdentity(); }

    // The 16 numbers in storage order (element k of `a` is element number k).
    explicit matrix4x4(const T* a) {
        for (int k = 0; k < 16; ++k) m[k] = a[k];
    }

    static matrix4x4 identity() { return matrix4x4(); }

    void setIdentity() {
        for (int k = 0; k < 16; ++k) m[k] = T(0);
        m[0] = m[5] = m[10] = m[15] = T(1);
    }

    // Element (r, c).
    T& operator()(int r, int c) { return m[4 * r + c]; }
    const T& operator()(int r, int c) const { return m[4 * r + c]; }
    T& at(int r, int c) { return m[4 * r + c]; }
    const T& at(int r, int c) const { return m[4 * r + c]; }

    // Element number k in storage order.
    T& operator[](std::size_t k) { return m[k]; }
    const T& operator[](std::size_t k) const { return m[k]; }
    T* data() { return m; }
    const T* data() const { return m; }

    // (A x B)(r, c) = sum over k of A(r, k) B(k, c). For row vectors, local x parent applies
    // local first and then parent.
    matrix4x4 operator*(const matrix4x4& b) const {
        matrix4x4 p;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                p.m[4 * r + c] = m[4 * r] * b.m[c] + m[4 * r + 1] * b.m[4 + c] +
                                 m[4 * r + 2] * b.m[8 + c] + m[4 * r + 3] * b.m[12 + c];
            }
        }
        return p;
    }
    matrix4x4& operator*=(const matrix4x4& b) { return *this = *this * b; }
    static matrix4x4 multiply(const matrix4x4& a, const matrix4x4& b) { return a * b; }

    // Swaps element (r, c) with element (c, r) in place.
    void transpose() {
        for (int r = 0; r < 4; ++r) {
            for (int c = r + 1; c < 4; ++c) {
                T t = m[4 * r + c];
                m[4 * r + c] = m[4 * c + r];
                m[4 * c + r] = t;
            }
        }
    }
    matrix4x4 transposed() const {
        matrix4x4 t(*this);
        t.transpose();
        return t;
    }

    // p x M without division by a fourth coordinate.
    vec3<T> transformPoint(const vec3<T>& p) const {
        return vec3<T>(p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                       p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                       p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]);
    }

    // Like a point, but without the translation; the result is not normalised.
    vec3<T> transformDirection(const vec3<T>& d) const {
        return vec3<T>(d[0] * m[0] + d[1] * m[4] + d[2] * m[8],
                       d[0] * m[1] + d[1] * m[5] + d[2] * m[9],
                       d[0] * m[2] + d[1] * m[6] + d[2] * m[10]);
    }

    // Below this quotient of the 3 x 3 block's determinant and the product of its row lengths
    // the block counts as singular: a few thousand times the rounding error of the determinant.
    static constexpr T singular_ratio() { return std::numeric_limits<T>::epsilon() * T(4096); }

    // Replaces the matrix by its inverse when it is affine and invertible and returns true;
    // otherwise returns false and leaves the matrix unchanged. Whether the block is singular is
    // decided relative to its scale (see singular_ratio), not by an absolute bound.
    bool invert() {
        using std::abs;
        if (abs(m[15] - T(1)) > T(0.00001)) return false;
        if (abs(m[3]) > T(0.000001)) return false;
        if (abs(m[7]) > T(0.00001)) return false;
        if (abs(m[11]) > T(0.00001)) return false;

        const T a00 = m[0], a01 = m[1], a02 = m[2];
        const T a10 = m[4], a11 = m[5], a12 = m[6];
        const T a20 = m[8], a21 = m[9], a22 = m[10];

        // Cofactors of the upper-left 3 x 3 block.
        const T c00 = a11 * a22 - a12 * a21;
        const T c01 = -(a10 * a22 - a12 * a20);
        const T c02 = a10 * a21 - a11 * a20;
        const T d = a00 * c00 + a01 * c01 + a02 * c02;
        // Singular relative to the matrix's own scale: |d| is at most the product of the row
        // lengths, and reaches it for perpendicular rows, so the quotient measures how flat the
        // block is whatever its unit (a millimetre model has d around 1e-9). Also refuses
        // rows of zero length and numbers that are not finite.
        using std::sqrt;
        const T n0 = sqrt(a00 * a00 + a01 * a01 + a02 * a02);
        const T n1 = sqrt(a10 * a10 + a11 * a11 + a12 * a12);
        const T n2 = sqrt(a20 * a20 + a21 * a21 + a22 * a22);
        if (!(abs(d) > singular_ratio() * n0 * n1 * n2)) return false;

        const T c10 = -(a01 * a22 - a02 * a21);
        const T c11 = a00 * a22 - a02 * a20;
        const T c12 = -(a00 * a21 - a01 * a20);
        const T c20 = a01 * a12 - a02 * a11;
        const T c21 = -(a00 * a12 - a02 * a10);
        const T c22 = a00 * a11 - a01 * a10;

        // Inverse block: element (i, j) is the cofactor of (j, i) divided by d.
        const T b00 = c00 / d, b01 = c10 / d, b02 = c20 / d;
        const T b10 = c01 / d, b11 = c11 / d, b12 = c21 / d;
        const T b20 = c02 / d, b21 = c12 / d, b22 = c22 / d;

        const T t0 = m[12], t1 = m[13], t2 = m[14];

        m[0] = b00; m[1] = b01; m[2] = b02; m[3] = T(0);
        m[4] = b10; m[5] = b11; m[6] = b12; m[7] = T(0);
        m[8] = b20; m[9] = b21; m[10] = b22; m[11] = T(0);
        m[12] = -(t0 * b00 + t1 * b10 + t2 * b20);
        m[13] = -(t0 * b01 + t1 * b11 + t2 * b21);
        m[14] = -(t0 * b02 + t1 * b12 + t2 * b22);
        m[15] = T(1);
        return true;
    }
};

// p x M for a point written on the left.
template <typename T>
vec3<T> operator*(const vec3<T>& p, const matrix4x4<T>& m) {
    return m.transformPoint(p);
}

// ---- vectors <-> column vectors sml::mat<T, N, 1>: element copies in order ----

template <typename T>
sml::mat<T, 2, 1> toMat(const vec2<T>& v) {
    sml::mat<T, 2, 1> r;
    r.m[0] = v.v[0];
    r.m[1] = v.v[1];
    return r;
}

template <typename T>
sml::mat<T, 3, 1> toMat(const vec3<T>& v) {
    sml::mat<T, 3, 1> r;
    for (int k = 0; k < 3; ++k) r.m[k] = v.v[k];
    return r;
}

template <typename T>
sml::mat<T, 4, 1> toMat(const vec4<T>& v) {
    sml::mat<T, 4, 1> r;
    for (int k = 0; k < 4; ++k) r.m[k] = v.v[k];
    return r;
}

template <typename T>
vec2<T> toVec2(const sml::mat<T, 2, 1>& a) {
    return vec2<T>(a.m[0], a.m[1]);
}

template <typename T>
vec3<T> toVec3(const sml::mat<T, 3, 1>& a) {
    return vec3<T>(a.m[0], a.m[1], a.m[2]);
}

template <typename T>
vec4<T> toVec4(const sml::mat<T, 4, 1>& a) {
    return vec4<T>(a.m[0], a.m[1], a.m[2], a.m[3]);
}

// ---- host 16-number array <-> matrix4x4 (row-vector form) <-> sml::mat<T,4,4> (column-vector form) ----

// Array element k is matrix element number k.
template <typename T>
matrix4x4<T> matrix4x4FromArray(const T* a) {
    return matrix4x4<T>(a);
}

template <typename T>
void matrix4x4ToArray(const matrix4x4<T>& m, T* a) {
    for (int k = 0; k < 16; ++k) a[k] = m.m[k];
}

// Array element k is element (k mod 4) * 4 + (k div 4) of the column-vector matrix: the
// translation lands in elements 3, 7 and 11.
template <typename T>
sml::mat<T, 4, 4> matFromArray(const T* a) {
    sml::mat<T, 4, 4> r;
    for (int k = 0; k < 16; ++k) r.m[(k % 4) * 4 + k / 4] = a[k];
    return r;
}

template <typename T>
void matToArray(const sml::mat<T, 4, 4>& mat, T* a) {
    for (int k = 0; k < 16; ++k) a[k] = mat.m[(k % 4) * 4 + k / 4];
}

// The column-vector form is the transpose of the row-vector form.
template <typename T>
sml::mat<T, 4, 4> toMat(const matrix4x4<T>& m) {
    sml::mat<T, 4, 4> r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.m[row * 4 + col] = m.m[col * 4 + row];
    return r;
}

template <typename T>
matrix4x4<T> toMatrix4x4(const sml::mat<T, 4, 4>& a) {
    matrix4x4<T> r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.m[row * 4 + col] = a.m[col * 4 + row];
    return r;
}

}  // namespace math
}  // namespace ci
