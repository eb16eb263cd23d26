// The cut triangulation: each triangle that others cut is triangulated in its own plane with
// all its cuts as constraints (crossing constraints allowed), on exact predicates over
// intervals and plain rationals; the pieces are the conformed faces.
#include <CGAL/Constrained_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Triangulation_data_structure_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cut_traits.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

typedef CGAL::Triangulation_vertex_base_with_info_2<VInfo, CutTraits> CtVb;
typedef CGAL::Constrained_triangulation_face_base_2<CutTraits> CtFb;
typedef CGAL::Triangulation_data_structure_2<CtVb, CtFb> CtTds;
typedef CGAL::Constrained_triangulation_2<CutTraits, CtTds, CGAL::Exact_intersections_tag> CT;

// The triangulation of one cut triangle before its new points have ids: a corner id c >= 0
// is a store id, c < 0 is point -1 - c of `lifted`.
struct CutTriangulation {
    std::vector<std::array<int, 3>> face;  // oriented like the birth triangle
    std::vector<std::pair<int, int>> constrained;
    std::vector<Made> lifted;
};

// Cut only along its own sides and at its corners (where another surface has the same
// corners): the triangle stays whole.
bool cut_only_at_corners(const InputTriangle& tri, const std::vector<Cut>& items) {
    auto is_corner = [&tri](int id) { return id == tri.v[0] || id == tri.v[1] || id == tri.v[2]; };
    return std::all_of(items.begin(), items.end(), [&](const Cut& it) { return is_corner(it.a) && is_corner(it.b); });
}

void keep_whole(const InputTriangle& tri, const std::vector<Cut>& items, CutTriangulation& out) {
    out.face.push_back({tri.v[0], tri.v[1], tri.v[2]});
    for (const Cut& it : items)
        if (it.a != it.b) out.constrained.emplace_back(it.a, it.b);
}

// Triangulates one triangle with everything that cuts it, in the plane of the triangle
// projected along the axis where its normal is largest; crossing points are lifted back onto
// the plane. Reads the store only, so that several triangles can be done at once.
class CutTriangulator {
public:
    CutTriangulator(const Prepared& in, int t, Counters& counters)
        : in_(in),
          tri_(in.tris[static_cast<size_t>(t)]),
          counters_(counters),
          a_(in.store.coords(tri_.v[0])),
          b_(in.store.coords(tri_.v[1])),
          c_(in.store.coords(tri_.v[2])),
          row_(t),
          local_(in.store),
          ct_(traits_keeping(made_)) {}

    void run(const std::vector<Cut>& items, CutTriangulation& out) {
        choose_projection();
        take_segments(items);
        split_where_segments_cross();
        project_crossings();
        insert_points(items);
        insert_constraints();
        out.lifted = std::move(cross_);
        lift_new_vertices(out);
        read_back(out);
        // The points made from three planes make their exact values again when asked.
        for (Made& m : out.lifted) m.drop_exact();
        in_.store.tally(tally.uses, tally.failures);
        tally = Tally();
    }

private:
    // A cut segment, and the crossings that split it (indices into cross_).
    struct Seg {
        int a, b, other;
        std::vector<int> split;
    };

    static CutTraits traits_keeping(std::deque<std::array<ET, 2>>& made) {
        CutTraits traits;
        traits.made = &made;
        return traits;
    }

    // The axis to look along: where the normal is largest, or, should the normal be zero
    // there exactly, one where it is not. The faces are turned back when the normal points
    // down that axis.
    void choose_projection() {
        auto normal_sign = [&](int axis) {
            return exact_sign([&](auto nt) -> decltype(nt) { return normal_component<decltype(nt)>(a_, b_, c_, axis); });
        };
        const Ki::Vector_3 na =
            CGAL::cross_product(epick_point(b_) - epick_point(a_), epick_point(c_) - epick_point(a_));
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs(na[i]) > std::abs(na[k])) k = i;
        int nk = normal_sign(k);
        if (nk == 0)
            for (int i = 0; i < 3; ++i)
                if (normal_sign(i) != 0) k = i;
        nk = normal_sign(k);
        k_ = k;
        k1_ = (k + 1) % 3;
        k2_ = (k + 2) % 3;
        flip_ = nk < 0;
        local_.set_axes(k1_, k2_);
    }

    // Store point id in the plane of the projection.
    CutPoint point2(int id) const {
        CutPoint p;
        const IT x = in_.store.interval(id, k1_), y = in_.store.interval(id, k2_);
        p.x = IF(x.inf(), x.sup());
        p.y = IF(y.inf(), y.sup());
        if (!in_.store.is_double(id, k1_) || !in_.store.is_double(id, k2_)) {
            p.lazy = &local_;
            p.id = id;
        }
        return p;
    }

    void take_segments(const std::vector<Cut>& items) {
        segs_.reserve(items.size());
        for (const Cut& it : items)
            if (it.a != it.b) segs_.push_back(Seg{it.a, it.b, it.other, {}});
    }

    // Where two segments cross inside the triangle, three triangles meet: that point is made
    // here from the three planes (in integers) and both segments are split there, so that the
    // triangulation rarely has to construct crossings itself. Touching or overlapping
    // segments are left to the triangulation.
    void split_where_segments_cross() {
        if (segs_.size() < 2) return;
        std::vector<std::array<double, 4>> box(segs_.size());
        for (size_t i = 0; i < segs_.size(); ++i) {
            const D3& pa = in_.store.coords(segs_[i].a);
            const D3& pb = in_.store.coords(segs_[i].b);
            box[i] = {std::min(pa[k1_], pb[k1_]), std::max(pa[k1_], pb[k1_]), std::min(pa[k2_], pb[k2_]),
                      std::max(pa[k2_], pb[k2_])};
        }
        for (size_t i = 0; i < segs_.size(); ++i) {
            for (size_t j = i + 1; j < segs_.size(); ++j) {
                Seg& si = segs_[i];
                Seg& sj = segs_[j];
                if (si.other == sj.other || si.a == sj.a || si.a == sj.b || si.b == sj.a || si.b == sj.b)
                    continue;
                if (box[i][1] < box[j][0] || box[j][1] < box[i][0] || box[i][3] < box[j][2] ||
                    box[j][3] < box[i][2])
                    continue;
                if (!cross_properly(si, sj)) continue;
                const InputTriangle& u = in_.tris[static_cast<size_t>(si.other)];
                const InputTriangle& v = in_.tris[static_cast<size_t>(sj.other)];
                const D3* const corners[9] = {
                    &a_, &b_, &c_,
                    &in_.store.coords(u.v[0]), &in_.store.coords(u.v[1]), &in_.store.coords(u.v[2]),
                    &in_.store.coords(v.v[0]), &in_.store.coords(v.v[1]), &in_.store.coords(v.v[2])};
                E3 e;
                counters_.constructions.fetch_add(1, std::memory_order_relaxed);
                if (!three_planes_point(corners, e)) continue;
                const int m = crossing_index(Made(std::move(e), Recipe::three_planes(row_, si.other, sj.other)));
                si.split.push_back(m);
                sj.split.push_back(m);
            }
        }
    }

    // Each segment has the ends of the other strictly on either side of it.
    bool cross_properly(const Seg& s, const Seg& r) const {
        const CutPoint pa = point2(s.a), pb = point2(s.b), pc = point2(r.a), pd = point2(r.b);
        const PlaneOrientation orientation;
        const CGAL::Orientation oc = orientation(pa, pb, pc);
        if (oc == CGAL::COLLINEAR) return false;
        const CGAL::Orientation od = orientation(pa, pb, pd);
        if (od != -oc) return false;
        const CGAL::Orientation oa = orientation(pc, pd, pa);
        if (oa == CGAL::COLLINEAR) return false;
        const CGAL::Orientation ob = orientation(pc, pd, pb);
        return ob == -oa;
    }

    // The index of crossing p in cross_, which holds each point once.
    int crossing_index(Made&& p) {
        for (size_t m = 0; m < cross_.size(); ++m)
            if (cross_[m].rounded == p.rounded && (cross_[m].how == p.how || *cross_[m].e == *p.e))
                return static_cast<int>(m);
        cross_.push_back(std::move(p));
        return static_cast<int>(cross_.size()) - 1;
    }

    // The crossings in the plane, once all are known (they point into cross_).
    void project_crossings() {
        for (const Made& m : cross_) {
            CutPoint p;
            auto coord = [&m](int axis, IF& approx, const ET*& exact) {
                const double d = m.rounded[static_cast<size_t>(axis)];
                if (m.exact_bits & (1u << axis)) {
                    approx = IF(d);
                    exact = nullptr;
                } else {
                    approx = IF(std::nextafter(d, -HUGE_VAL), std::nextafter(d, HUGE_VAL));
                    exact = &(*m.e)[static_cast<size_t>(axis)];
                }
            };
            coord(k1_, p.x, p.ex);
            coord(k2_, p.y, p.ey);
            cross2_.push_back(p);
        }
    }

    CT::Vertex_handle insert(int id) {
        auto it = handle_.find(id);
        if (it != handle_.end()) return it->second;
        const CutPoint p = point2(id);
        CT::Vertex_handle vh;
        {
            const HoldUpward upward;
            vh = ct_.insert(p);
        }
        if (vh->info().id == VInfo().id) {
            vh->info().id = id;
        } else if (vh->info().id != id) {
            throw std::logic_error("mesh_boolean: two points of a cut triangle share a projection");
        }
        handle_.emplace(id, vh);
        return vh;
    }

    // The corners, the ends of the cuts, then the crossings.
    void insert_points(const std::vector<Cut>& items) {
        for (int i = 0; i < 3; ++i) insert(tri_.v[i]);
        for (const Cut& it : items) {
            insert(it.a);
            insert(it.b);
        }
        for (size_t m = 0; m < cross_.size(); ++m) {
            // A crossing may coincide with a point inserted already: it then stands for that vertex.
            CT::Vertex_handle vh;
            {
                const HoldUpward upward;
                vh = ct_.insert(cross2_[m]);
            }
            if (vh->info().id == VInfo().id) vh->info().id = -1 - static_cast<int>(m);
            handle_.emplace(-1 - static_cast<int>(m), vh);
        }
    }

    // Each segment, as a chain through the crossings that split it.
    void insert_constraints() {
        std::vector<int> chain;
        auto constrain = [this](int a, int b) {
            const CT::Vertex_handle va = handle_[a], vb = handle_[b];
            const HoldUpward upward;
            ct_.insert_constraint(va, vb);
        };
        for (Seg& sg : segs_) {
            if (sg.split.empty()) {
                constrain(sg.a, sg.b);
                continue;
            }
            order_splits(sg);
            chain.clear();
            chain.push_back(sg.a);
            for (int m : sg.split) chain.push_back(-1 - m);
            chain.push_back(sg.b);
            for (size_t m = 0; m + 1 < chain.size(); ++m) constrain(chain[m], chain[m + 1]);
        }
    }

    // The split points of sg once each, from a to b along the coordinate where the segment moves
    // most.
    void order_splits(Seg& sg) const {
        const CompareCoord<0> compare_u;
        const CompareCoord<1> compare_w;
        const D3& pa = in_.store.coords(sg.a);
        const D3& pb = in_.store.coords(sg.b);
        const bool along_u = std::abs(pb[k1_] - pa[k1_]) >= std::abs(pb[k2_] - pa[k2_]);
        const CutPoint A = point2(sg.a);
        const CutPoint B = point2(sg.b);
        const bool rising = along_u ? compare_u(A, B) == CGAL::SMALLER : compare_w(A, B) == CGAL::SMALLER;
        std::sort(sg.split.begin(), sg.split.end());
        sg.split.erase(std::unique(sg.split.begin(), sg.split.end()), sg.split.end());
        std::sort(sg.split.begin(), sg.split.end(), [&](int x, int y) {
            const CutPoint& X = cross2_[static_cast<size_t>(x)];
            const CutPoint& Y = cross2_[static_cast<size_t>(y)];
            const CGAL::Comparison_result r = along_u ? compare_u(X, Y) : compare_w(X, Y);
            return rising ? r == CGAL::SMALLER : r == CGAL::LARGER;
        });
    }

    // Crossings of constraints that the triangulation made are new vertices: lifted onto the
    // plane of the triangle, after the crossings made from three planes.
    void lift_new_vertices(CutTriangulation& out) {
        for (auto v = ct_.finite_vertices_begin(); v != ct_.finite_vertices_end(); ++v) {
            if (v->info().id != VInfo().id) continue;
            ET n[3];
            for (int axis = 0; axis < 3; ++axis) n[axis] = normal_component<ET>(a_, b_, c_, axis);
            const ET d = n[0] * ET(a_[0]) + n[1] * ET(a_[1]) + n[2] * ET(a_[2]);
            const ET u = *ExactCoord(v->point(), 0), w = *ExactCoord(v->point(), 1);
            E3 xyz;
            xyz[static_cast<size_t>(k_)] = (d - n[k1_] * u - n[k2_] * w) / n[k_];
            xyz[static_cast<size_t>(k1_)] = u;
            xyz[static_cast<size_t>(k2_)] = w;
            out.lifted.emplace_back(std::move(xyz));
            v->info().id = -static_cast<int>(out.lifted.size());
        }
    }

    // The faces, oriented like the triangle, and the constrained edges.
    void read_back(CutTriangulation& out) const {
        for (auto f = ct_.finite_faces_begin(); f != ct_.finite_faces_end(); ++f) {
            std::array<int, 3> ids{f->vertex(0)->info().id, f->vertex(1)->info().id, f->vertex(2)->info().id};
            if (flip_) std::swap(ids[1], ids[2]);
            out.face.push_back(ids);
        }
        for (auto e = ct_.finite_edges_begin(); e != ct_.finite_edges_end(); ++e) {
            if (!ct_.is_constrained(*e)) continue;
            const int i = e->second;
            out.constrained.emplace_back(e->first->vertex(CT::cw(i))->info().id,
                                         e->first->vertex(CT::ccw(i))->info().id);
        }
    }

    const Prepared& in_;
    const InputTriangle& tri_;
    Counters& counters_;
    const D3 &a_, &b_, &c_;  // the corners
    const int row_;          // the triangle's row
    LocalExact local_;       // exact values of its store points, made when first needed
    int k_ = 0, k1_ = 1, k2_ = 2;  // the axis looked along, and the plane's axes
    bool flip_ = false;
    std::vector<Seg> segs_;
    std::vector<Made> cross_;       // crossings of segments, made from three planes
    std::vector<CutPoint> cross2_;  // the same in the plane
    std::deque<std::array<ET, 2>> made_;  // crossings of constraints made by the triangulation
    CT ct_;
    std::unordered_map<int, CT::Vertex_handle> handle_;
};

void triangulate_cut_triangle(const Prepared& in, int t, const std::vector<Cut>& items, Counters& counters,
                              CutTriangulation& out) {
    const InputTriangle& tri = in.tris[static_cast<size_t>(t)];
    if (cut_only_at_corners(tri, items)) {
        keep_whole(tri, items, out);
        return;
    }
    CutTriangulator(in, t, counters).run(items, out);
}

}  // namespace

void triangulate_cut_triangles(Context& cx, Prepared& in, const CutMap& cuts, Conformed& out) {
    std::vector<int> cut_rows;
    cut_rows.reserve(cuts.size());
    for (const auto& c : cuts) cut_rows.push_back(c.first);
    std::sort(cut_rows.begin(), cut_rows.end());
    std::vector<CutTriangulation> done(cut_rows.size());
    auto work = [&](size_t first, size_t step) {
        for (size_t i = first; i < cut_rows.size(); i += step)
            triangulate_cut_triangle(in, cut_rows[i], cuts.at(cut_rows[i]), cx.counters, done[i]);
    };
    run_interleaved(cx, cut_rows.size(), work);
    // Room for exactly the faces written: the uncut triangles and the pieces of the cut ones.
    size_t faces = 0;
    for (const InputTriangle& tri : in.tris) faces += tri.active ? 1 : 0;
    faces -= std::min(faces, done.size());  // the cut ones, all active
    for (const CutTriangulation& ct : done) faces += ct.face.size();
    out.face.reserve(faces);
    out.birth.reserve(faces);
    size_t next_cut = 0;
    std::vector<int> ids;
    for (size_t t = 0; t < in.tris.size(); ++t) {
        const InputTriangle& tri = in.tris[t];
        if (!tri.active) continue;
        if (next_cut == cut_rows.size() || cut_rows[next_cut] != static_cast<int>(t)) {
            out.face.push_back({tri.v[0], tri.v[1], tri.v[2]});
            out.birth.push_back(static_cast<int>(t));
            continue;
        }
        CutTriangulation& ct = done[next_cut++];
        ids.clear();
        for (Made& p : ct.lifted) ids.push_back(in.store.add_constructed(std::move(p)));
        auto id_of = [&ids](int c) { return c >= 0 ? c : ids[static_cast<size_t>(-1 - c)]; };
        for (const std::array<int, 3>& f : ct.face) {
            out.face.push_back({id_of(f[0]), id_of(f[1]), id_of(f[2])});
            out.birth.push_back(static_cast<int>(t));
        }
        for (const auto& e : ct.constrained) out.cut_edges.insert(edge_key(id_of(e.first), id_of(e.second)));
        ct = CutTriangulation();  // the store shares the points it kept
    }
    in.store.seal();  // no point is added from here on
#if defined(__GLIBC__)
    // The triangulations freed many small blocks, on both threads: the pages left free in
    // between are handed back rather than kept resident for the rest of the call. A few
    // triangulations free too little for that to pay for the pages touched again after.
    const size_t trim_after_cut_triangles = 2048;
    if (cut_rows.size() >= trim_after_cut_triangles) malloc_trim(0);
#endif
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
