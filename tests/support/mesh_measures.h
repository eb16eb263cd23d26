#pragma once
// Measures of meshes for the oracles of tests: vertices, triangle normals, enclosed volume, area
// by material, vertex lookup.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

#include "carvex/mesh.h"

namespace carvex_test {

typedef std::array<double, 3> P3;

inline P3 vertex(const carvexsketchup::Mesh& m, std::size_t v) {
    return {m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
}

inline P3 cross(const P3& a, const P3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline P3 minus(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Twice the area vector of triangle t, by its corner order.
inline P3 triangleNormal(const carvexsketchup::Mesh& m, std::size_t t) {
    const P3 a = vertex(m, m.triangles[3 * t]), b = vertex(m, m.triangles[3 * t + 1]),
             c = vertex(m, m.triangles[3 * t + 2]);
    return cross(minus(b, a), minus(c, a));
}

// Volume enclosed by the triangles, positive when they turn counter-clockwise seen from outside.
inline double signedVolume(const carvexsketchup::Mesh& m) {
    double six = 0;
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        six += dot(vertex(m, m.triangles[3 * t]),
                   cross(vertex(m, m.triangles[3 * t + 1]), vertex(m, m.triangles[3 * t + 2])));
    }
    return six / 6;
}

// Surface area by raw front material value.
inline std::map<std::uint64_t, double> areaByFrontMaterial(const carvexsketchup::Mesh& m) {
    std::map<std::uint64_t, double> area;
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        const P3 n = triangleNormal(m, t);
        area[m.frontMaterials[t]] += std::sqrt(dot(n, n)) / 2;
    }
    return area;
}

inline bool hasVertex(const carvexsketchup::Mesh& m, const P3& p, double tolerance = 1e-9) {
    for (std::size_t v = 0; v < m.vertexCount(); ++v) {
        const P3 q = vertex(m, v);
        if (std::fabs(q[0] - p[0]) <= tolerance && std::fabs(q[1] - p[1]) <= tolerance &&
            std::fabs(q[2] - p[2]) <= tolerance)
            return true;
    }
    return false;
}

}  // namespace carvex_test
