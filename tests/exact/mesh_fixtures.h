#pragma once
// Small meshes and exact oracles shared by the exact Boolean's tests.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <vector>

#include <Eigen/Geometry>

#include "carvex/nary_boolean.h"
#include "support/box_mesh.h"

namespace carvex_test {

using carvexsketchup::exact::BirthVector;
using carvexsketchup::exact::FaceMatrix;
using carvexsketchup::exact::VertexMatrix;

struct Box3 {
    double lo[3], hi[3];
};

struct Operand {
    VertexMatrix V;
    FaceMatrix F;
};

// An axis-aligned box as 8 vertices and 12 outward triangles.
inline Operand box_mesh(const Box3& b) {
    Operand m;
    m.V.resize(8, 3);
    for (int i = 0; i < 8; ++i) {
        const auto p = boxCorner(i, b.lo, b.hi);
        m.V.row(i) << p[0], p[1], p[2];
    }
    m.F.resize(12, 3);
    for (int t = 0; t < 12; ++t)
        m.F.row(t) << kBoxTriangles[3 * t], kBoxTriangles[3 * t + 1], kBoxTriangles[3 * t + 2];
    return m;
}

// A prism over a convex polygon (counter-clockwise in xy) between two heights.
inline Operand prism_mesh(const std::vector<std::array<double, 2>>& poly, double z0, double z1) {
    const int n = static_cast<int>(poly.size());
    Operand m;
    m.V.resize(2 * n, 3);
    for (int i = 0; i < n; ++i) {
        m.V.row(i) << poly[i][0], poly[i][1], z0;
        m.V.row(n + i) << poly[i][0], poly[i][1], z1;
    }
    std::vector<std::array<int, 3>> f;
    for (int i = 1; i + 1 < n; ++i) {
        f.push_back({0, i + 1, i});
        f.push_back({n, n + i, n + i + 1});
    }
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        f.push_back({i, j, n + j});
        f.push_back({i, n + j, n + i});
    }
    m.F.resize(static_cast<Eigen::Index>(f.size()), 3);
    for (size_t r = 0; r < f.size(); ++r)
        m.F.row(static_cast<Eigen::Index>(r)) << f[r][0], f[r][1], f[r][2];
    return m;
}

// Two operands in one: the vertices and faces of b appended to a (a self-overlapping solid
// when they overlap).
inline Operand concatenate(const Operand& a, const Operand& b) {
    Operand m;
    m.V.resize(a.V.rows() + b.V.rows(), 3);
    m.V << a.V, b.V;
    m.F.resize(a.F.rows() + b.F.rows(), 3);
    m.F << a.F, (b.F.array() + static_cast<int>(a.V.rows())).matrix();
    return m;
}

struct Result {
    VertexMatrix V;
    FaceMatrix F;
    BirthVector J;
};

inline double signed_volume(const VertexMatrix& V, const FaceMatrix& F) {
    double v = 0;
    for (Eigen::Index r = 0; r < F.rows(); ++r) {
        const Eigen::Vector3d a = V.row(F(r, 0)), b = V.row(F(r, 1)), c = V.row(F(r, 2));
        v += a.dot(b.cross(c));
    }
    return v / 6;
}

inline double surface_area(const VertexMatrix& V, const FaceMatrix& F) {
    double s = 0;
    for (Eigen::Index r = 0; r < F.rows(); ++r) {
        const Eigen::Vector3d a = V.row(F(r, 0)), b = V.row(F(r, 1)), c = V.row(F(r, 2));
        s += (b - a).cross(c - a).norm() / 2;
    }
    return s;
}

// Closed and consistently oriented: every directed edge is matched by one running back.
// Non-manifold edges (four faces) are allowed.
inline bool is_closed(const FaceMatrix& F) {
    std::map<std::pair<int, int>, int> count;
    for (Eigen::Index r = 0; r < F.rows(); ++r)
        for (int c = 0; c < 3; ++c) {
            const int a = F(r, c), b = F(r, (c + 1) % 3);
            ++count[{a, b}];
            --count[{b, a}];
        }
    for (const auto& e : count)
        if (e.second != 0) return false;
    return true;
}

// Number of pieces connected through shared vertices.
inline int shell_count(const FaceMatrix& F, Eigen::Index vertices) {
    std::vector<int> parent(static_cast<size_t>(vertices));
    std::iota(parent.begin(), parent.end(), 0);
    std::function<int(int)> find = [&](int x) {
        return parent[x] == x ? x : parent[x] = find(parent[x]);
    };
    std::set<int> used;
    for (Eigen::Index r = 0; r < F.rows(); ++r)
        for (int c = 0; c < 3; ++c) {
            used.insert(F(r, c));
            parent[find(F(r, c))] = find(F(r, (c + 1) % 3));
        }
    std::set<int> roots;
    for (int v : used) roots.insert(find(v));
    return static_cast<int>(roots.size());
}

// Exact volume and area of a Boolean of axis-aligned boxes: the boxes' coordinates cut space
// into cells, each cell is inside or outside by the winding rule, and the result's surface
// is made of the walls between cells that differ.
struct BoxOracle {
    double volume = 0, area = 0;
};

inline BoxOracle box_oracle(const std::vector<Box3>& boxes,
                            const std::function<bool(const std::vector<int>&)>& rule) {
    std::vector<double> g[3];
    for (int k = 0; k < 3; ++k) {
        for (const Box3& b : boxes) {
            g[k].push_back(b.lo[k]);
            g[k].push_back(b.hi[k]);
        }
        std::sort(g[k].begin(), g[k].end());
        g[k].erase(std::unique(g[k].begin(), g[k].end()), g[k].end());
    }
    const int n0 = static_cast<int>(g[0].size()), n1 = static_cast<int>(g[1].size()),
              n2 = static_cast<int>(g[2].size());
    // Cells include one layer outside the grid on every side.
    auto inside = [&](int i, int j, int k) {
        if (i <= 0 || j <= 0 || k <= 0 || i >= n0 || j >= n1 || k >= n2) return false;
        const double c[3] = {(g[0][i - 1] + g[0][i]) / 2, (g[1][j - 1] + g[1][j]) / 2,
                             (g[2][k - 1] + g[2][k]) / 2};
        std::vector<int> w;
        for (const Box3& b : boxes) {
            bool in = true;
            for (int a = 0; a < 3; ++a) in = in && c[a] > b.lo[a] && c[a] < b.hi[a];
            w.push_back(in ? 1 : 0);
        }
        return rule(w);
    };
    auto len = [&](int axis, int i) { return g[axis][i] - g[axis][i - 1]; };
    BoxOracle o;
    for (int i = 0; i <= n0; ++i)
        for (int j = 0; j <= n1; ++j)
            for (int k = 0; k <= n2; ++k) {
                const bool here = inside(i, j, k);
                if (here) o.volume += len(0, i) * len(1, j) * len(2, k);
                if (i < n0 && j > 0 && j < n1 && k > 0 && k < n2 && here != inside(i + 1, j, k))
                    o.area += len(1, j) * len(2, k);
                if (j < n1 && i > 0 && i < n0 && k > 0 && k < n2 && here != inside(i, j + 1, k))
                    o.area += len(0, i) * len(2, k);
                if (k < n2 && i > 0 && i < n0 && j > 0 && j < n1 && here != inside(i, j, k + 1))
                    o.area += len(0, i) * len(1, j);
            }
    return o;
}

}  // namespace carvex_test
