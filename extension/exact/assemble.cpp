// Assembly: the kept faces are written with their birth rows, their points rounded once to
// doubles; then the sliver repair (sliver_repair.cpp) and the check after rounding
// (rounding_check.cpp) run on the written triangles, and what rounding still spoiled is
// counted and reported.
#include <algorithm>
#include <sstream>

#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

// The written result before it becomes matrices: rows are the rounded points, faces index them.
struct Written {
    std::vector<D3> rows;
    std::vector<std::array<int, 3>> faces;
    std::vector<int> births;
    std::vector<signed char> sides;  // per face: kept as born (1) or reversed (-1)
    std::vector<char> moved;         // per row: a rounded constructed point
    std::vector<size_t> unsound;     // faces with a rounded corner that lost their area or turned over
    int lost_corner = 0;             // faces dropped: two corners rounded to one point
};

// The kept faces, turned as decided, on their rounded points.
void write_kept_faces(const Prepared& in, const Conformed& cf, const std::vector<int>& label,
                      const std::vector<signed char>& decision, Written& w) {
    std::vector<int> index(static_cast<size_t>(in.store.size()), -1);
    for (size_t f = 0; f < cf.face.size(); ++f) {
        const signed char d = decision[static_cast<size_t>(label[f])];
        if (d == 0) continue;
        std::array<int, 3> v = cf.face[f];
        if (d < 0) std::swap(v[1], v[2]);
        std::array<int, 3> r;
        bool constructed = false;
        for (int c = 0; c < 3; ++c) {
            int& ix = index[static_cast<size_t>(in.store.first_alike(v[c]))];
            if (ix < 0) {
                ix = static_cast<int>(w.rows.size());
                w.rows.push_back(in.store.coords(v[c]));
                w.moved.push_back(0);
            }
            if (!in.store.is_input(v[c])) w.moved[static_cast<size_t>(ix)] = 1;
            r[static_cast<size_t>(c)] = ix;
            constructed = constructed || !in.store.is_input(v[c]);
        }
        if (r[0] == r[1] || r[1] == r[2] || r[2] == r[0]) {
            ++w.lost_corner;
            continue;
        }
        if (constructed && rounded_turn(in, w.rows, r, cf.birth[f], d) <= 0) w.unsound.push_back(w.faces.size());
        w.faces.push_back(r);
        w.births.push_back(cf.birth[f]);
        w.sides.push_back(d);
    }
}

void to_matrices(const Written& w, VertexMatrix& VC, FaceMatrix& FC, BirthVector& J) {
    FC.resize(static_cast<Eigen::Index>(w.faces.size()), 3);
    J.resize(static_cast<Eigen::Index>(w.faces.size()));
    for (size_t h = 0; h < w.faces.size(); ++h) {
        FC.row(static_cast<Eigen::Index>(h)) << w.faces[h][0], w.faces[h][1], w.faces[h][2];
        J(static_cast<Eigen::Index>(h)) = w.births[h];
    }
    VC.resize(static_cast<Eigen::Index>(w.rows.size()), 3);
    for (size_t i = 0; i < w.rows.size(); ++i)
        VC.row(static_cast<Eigen::Index>(i)) << w.rows[i][0], w.rows[i][1], w.rows[i][2];
}

}  // namespace

void assemble(Context& cx, const Prepared& in, const Conformed& cf, const std::vector<int>& label,
              const std::vector<signed char>& decision, VertexMatrix& VC, FaceMatrix& FC,
              BirthVector& J, std::vector<Notice>& notices) {
    Written w;
    write_kept_faces(in, cf, label, decision, w);
    const size_t rounded_unsound = w.unsound.size();
    repair_slivers(in, w.rows, w.faces, w.births, w.sides, w.moved, cx.counters, w.unsound);
    size_t lost_area = 0, turned = 0;
    std::vector<int> unsure;  // births with a written triangle that lost its area or turned over
    for (size_t h : w.unsound) {
        (rounded_turn(in, w.rows, w.faces[h], w.births[h], w.sides[h]) == 0 ? lost_area : turned) += 1;
        unsure.push_back(w.births[h]);
    }
    to_matrices(w, VC, FC, J);
    std::sort(unsure.begin(), unsure.end());
    unsure.erase(std::unique(unsure.begin(), unsure.end()), unsure.end());
    cx.counters.rounded_slivers = rounded_unsound;
    cx.counters.mended_slivers = rounded_unsound - w.unsound.size();
    const size_t crossing = crossings_after_rounding(cx, in, w.rows, w.faces, w.births, w.moved, unsure);
    cx.counters.crossings_written = crossing;
    if (w.lost_corner > 0 || lost_area + turned > 0 || crossing > 0) {
        std::ostringstream m;
        m << "rounding the result to doubles: " << w.lost_corner
          << " triangle(s) lost a corner to a neighbouring point and were dropped, " << lost_area
          << " lost their area and " << turned << " turned over; " << crossing
          << " pair(s) of written triangles meet other than along their shared corners and sides"
          << " (the written surface touches or crosses itself there)";
        notices.push_back(Notice{-1, m.str()});
    }
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
