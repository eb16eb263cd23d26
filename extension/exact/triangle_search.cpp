// The box search: pairs of triangles of different operands, or of one operand passing through
// itself, whose boxes meet and which meet beyond shared corners (exact predicates on the input
// doubles), from one search over the boxes of all operands. Triangles with the corners of an
// earlier one share its box; the hubs (hubs.cpp) stand in the search as one box each.
#include <CGAL/box_intersection_d.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numeric>

#include "stages.h"
#include "triangle_search.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// Two triangles with exactly one corner in common, where the two free corners of one lie
// strictly on one side of the other's plane: they meet in that corner alone. Exact predicates
// on the input doubles.
bool meet_in_one_corner_alone(const std::vector<D3>& coords, const InputTriangle& a, const InputTriangle& b) {
    // Corners are compared by store id, so equal points count as shared. After the loops ia and ib
    // hold the position of a shared corner in each triangle.
    int shared = 0, ia = -1, ib = -1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.v[i] == b.v[j]) {
                ++shared;
                ia = i;
                ib = j;
            }
    // False means only that the claim is not proven: it is also the answer for none, two or three
    // shared corners, and callers then treat the pair as still open or as meeting.
    if (shared != 1) return false;
    auto p = [&coords](int id) {
        const D3& c = coords[static_cast<size_t>(id)];
        return Ki::Point_3(c[0], c[1], c[2]);
    };
    // Both triangles are turned so that the shared corner comes first, which leaves the free
    // corners of each at 1 and 2, where apart looks for them.
    const Ki::Point_3 A[3] = {p(a.v[ia]), p(a.v[(ia + 1) % 3]), p(a.v[(ia + 2) % 3])};
    const Ki::Point_3 B[3] = {p(b.v[ib]), p(b.v[(ib + 1) % 3]), p(b.v[(ib + 2) % 3])};
    auto apart = [](const Ki::Point_3* P, const Ki::Point_3* Q) {
        // Both free corners must give the same nonzero orientation. If P has no area, every
        // orientation against it is COPLANAR and it separates nothing, but the test the other way
        // round may still succeed.
        const CGAL::Orientation o = CGAL::orientation(P[0], P[1], P[2], Q[1]);
        return o != CGAL::COPLANAR && o == CGAL::orientation(P[0], P[1], P[2], Q[2]);
    };
    return apart(A, B) || apart(B, A);
}

namespace {

// True when the points q[0, n) (a point, the ends of a side, or the corners of a triangle) and
// triangle a, all in one plane, are certainly apart: their boxes are, or q lies beyond a side of
// a, or (a side) a lies strictly on one side of q's line. Exact predicates on the doubles.
bool views_apart(const Ki::Point_2 (&a)[3], const Ki::Point_2 (&q)[3], int n) {
    // Boxes first.
    for (int j = 0; j < 2; ++j) {
        double lo = q[0][j], hi = lo, slo = a[0][j], shi = slo;
        for (int i = 1; i < n; ++i) {
            lo = std::min(lo, q[i][j]);
            hi = std::max(hi, q[i][j]);
        }
        for (int i = 1; i < 3; ++i) {
            slo = std::min(slo, a[i][j]);
            shi = std::max(shi, a[i][j]);
        }
        // The comparisons are strict, so boxes that merely touch are not apart and go on to the
        // orientation tests.
        if (hi < slo || lo > shi) return true;
    }
    const CGAL::Orientation turn = CGAL::orientation(a[0], a[1], a[2]);
    for (int i = 0; i < 3; ++i) {
        bool beyond = true;
        // A point lying on the line of the side is not beyond it, so touching never counts as
        // apart.
        for (int j = 0; j < n && beyond; ++j) beyond = CGAL::orientation(a[i], a[(i + 1) % 3], q[j]) == -turn;
        if (beyond) return true;
    }
    // The sides of triangle a alone do not settle every case for a segment; its own line can
    // separate too. For three points no such test is made, so the answer may be false for
    // triangles that are in fact apart, which costs the caller only an exact test.
    if (n == 2) {
        const CGAL::Orientation o = CGAL::orientation(q[0], q[1], a[0]);
        if (o != CGAL::COLLINEAR && CGAL::orientation(q[0], q[1], a[1]) == o && CGAL::orientation(q[0], q[1], a[2]) == o)
            return true;
    }
    return false;
}

}  // namespace

// The pairs of one half of a split search (axis < 0: no split).
struct TriangleSearch::HalfReporter {
    const TriangleSearch* search;
    // The results go through the pointers held here, so copies of the reporter append to the same
    // vectors.
    PairLists lists;
    int axis;
    float cut;
    bool low;
    void operator()(const SearchBox& a, const SearchBox& b) const {
        // A pair whose boxes both straddle the cut is found in both halves, and the larger of the
        // two lower bounds decides which one reports it. With cut 5, [3,7] and [4,6] give 4 and
        // belong to the low half; [3,7] and [5,8] give 5 and belong to the high half.
        if (axis >= 0 && (std::max(a.min_coord(axis), b.min_coord(axis)) < cut) != low) return;
        // A code of zero or more is a row; a negative code stands for hub -1 - code, so -3 is hub
        // 2.
        const int ca = *a.handle(), cb = *b.handle();
        if (ca >= 0 && cb >= 0) {
            search->test(ca, cb, lists);
        } else if (ca < 0 && cb < 0) {
            // Two fans: each triangle of the smaller one looks up the other.
            const Hub& ha = search->hubs_[static_cast<size_t>(-1 - ca)];
            const Hub& hb = search->hubs_[static_cast<size_t>(-1 - cb)];
            const bool a_small = ha.tri.size() <= hb.tri.size();
            const int big = a_small ? -1 - cb : -1 - ca;
            const int small = a_small ? -1 - ca : -1 - cb;
            for (int r : (a_small ? ha : hb).tri)
                if (search->hub_of(r) == small) search->test_hub(big, r, lists);
        } else {
            // Just one of the codes is negative here, so the minimum is the hub and the maximum
            // the row: -3 and 12 test row 12 against hub 2.
            search->test_hub(-1 - std::min(ca, cb), std::max(ca, cb), lists);
        }
    }
};

// Only the first row of a set of twins has a box, so a pair of row boxes found by the search
// stands for every pairing of the twins of one with the twins of the other. The next_twin_ chains
// supply those rows.
struct TriangleSearch::TwinReporter {
    const TriangleSearch* search;
    HalfReporter inner;
    // Gives the box of the first twin the code of another row. The handle points into code_, so it
    // stays valid after this temporary box is gone.
    SearchBox as(const SearchBox& b, int row) const {
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = b.min_coord(k);
            hi[k] = b.max_coord(k);
        }
        return SearchBox(lo, hi, &search->code_[static_cast<size_t>(row)]);
    }
    void operator()(const SearchBox& a, const SearchBox& b) const {
        const int ca = *a.handle(), cb = *b.handle();
        // Without groups or levels the outcome depends on the corners and operands alone, so one
        // geometric test can serve all twins of both rows. Otherwise each pairing goes through
        // inner.
        if (ca >= 0 && cb >= 0 && !search->group_ && !search->level_) {
            // The test below bypasses inner, so the check of which half reports the pair has to be
            // made here as well.
            if (inner.axis >= 0 && (std::max(a.min_coord(inner.axis), b.min_coord(inner.axis)) < inner.cut) != inner.low)
                return;
            search->test_twin_rows(ca, cb, inner.lists);
            return;
        }
        for (int x = ca; x != -1; x = ca < 0 ? -1 : search->next_twin_[static_cast<size_t>(x)])
            for (int y = cb; y != -1; y = cb < 0 ? -1 : search->next_twin_[static_cast<size_t>(y)])
                inner(x == ca ? a : as(a, x), y == cb ? b : as(b, y));
    }
};

// Takes the first rows of two twin chains and reports the pairs between them. All twins have the
// same corners, so whether they share one and whether they meet is the same for every pairing;
// only the operands differ, and they choose the list.
void TriangleSearch::test_twin_rows(int ra, int rb, const PairLists& lists) const {
    const InputTriangle& ta = in_.tris[static_cast<size_t>(ra)];
    const InputTriangle& tb = in_.tris[static_cast<size_t>(rb)];
    const bool shared = share_vertex(ta, tb);
    int meet = -1;  // not yet known
    for (int x = ra; x != -1; x = next_twin_[static_cast<size_t>(x)]) {
        for (int y = rb; y != -1; y = next_twin_[static_cast<size_t>(y)]) {
            const bool one = in_.tris[static_cast<size_t>(x)].op == in_.tris[static_cast<size_t>(y)].op;
            if (one && shared) continue;
            // The geometry is tested only once a pairing needs it: if all pairings are of one
            // operand and share a corner, no exact test is made.
            if (meet < 0) {
                if (shared) {
                    // Sharing two or three corners makes this true, so such pairs of different
                    // operands are reported without an intersection test.
                    meet = !meet_in_one_corner_alone(coords_, ta, tb);
                } else {
                    // Relaxed order is enough for a plain tally that the two halves of a split
                    // search may raise at the same time. It goes up once per pair of chains, not
                    // per pairing.
                    cx_.counters.pair_tests.fetch_add(1, std::memory_order_relaxed);
                    meet = CGAL::do_intersect(triangle(ta), triangle(tb));  // exact: doubles
                }
            }
            if (meet) (one ? lists.own : lists.across)->emplace_back(std::min(x, y), std::max(x, y));
        }
    }
}

// Links active triangles that have the same three corners and belong to no hub. twin_of_ gives the
// first row of the set, next_twin_ the next row in its chain. Both stay empty when there are no
// twins, which the other methods read as every row standing for itself.
void TriangleSearch::find_twins(const VertexFans& fans) {
    for (size_t r = 0; r < in_.tris.size(); ++r) {
        const InputTriangle& t = in_.tris[r];
        if (!t.active || hub_of(static_cast<int>(r)) >= 0) continue;
        // Triangles with the same corners also have the same lowest corner, so one fan is enough
        // to find them.
        const int v = std::min(t.v[0], std::min(t.v[1], t.v[2]));
        for (int i = fans.start[static_cast<size_t>(v)]; i < fans.start[static_cast<size_t>(v) + 1]; ++i) {
            const int q = fans.fan[static_cast<size_t>(i)];
            if (q >= static_cast<int>(r)) break;  // ascending
            const InputTriangle& u = in_.tris[static_cast<size_t>(q)];
            if (hub_of(q) >= 0) continue;
            bool same = true;
            // Each corner of t must be among those of u, in any order, so a triangle facing the
            // other way is a twin too.
            for (int c = 0; c < 3 && same; ++c) same = u.v[0] == t.v[c] || u.v[1] == t.v[c] || u.v[2] == t.v[c];
            if (!same) continue;
            if (twin_of_.empty()) {
                twin_of_.resize(in_.tris.size());
                std::iota(twin_of_.begin(), twin_of_.end(), 0);
                next_twin_.assign(in_.tris.size(), -1);
            }
            const int first = twin_of_[static_cast<size_t>(q)];
            twin_of_[r] = first;
            // The row goes in right behind the first one, so the chain is not ascending: rows 4, 9
            // and 15 become 4, 15, 9. Whoever reports pairs must order the two rows itself.
            next_twin_[r] = next_twin_[static_cast<size_t>(first)];
            next_twin_[static_cast<size_t>(first)] = static_cast<int>(r);
            break;
        }
    }
}

// Twins share one box, so the box search cannot pair them with each other. Starting at each first
// row, the inner loop looks only further down the chain, so the chain 4, 15, 9 gives (4,15), (4,9)
// and (15,9), each once.
void TriangleSearch::test_twins(const PairLists& lists) const {
    for (size_t r = 0; r < twin_of_.size(); ++r) {
        if (twin_of_[r] != static_cast<int>(r)) continue;
        for (int x = static_cast<int>(r); x != -1; x = next_twin_[static_cast<size_t>(x)])
            for (int y = next_twin_[static_cast<size_t>(x)]; y != -1; y = next_twin_[static_cast<size_t>(y)]) test(x, y, lists);
    }
}

// Builds the boxes for one search. The order matters: hubs come first because find_twins skips
// their triangles, and both must be known before boxed can tell which rows get a box. Twins are
// looked for only when the caller passes fans.
TriangleSearch::TriangleSearch(Context& cx, const Prepared& in, const std::vector<D3>& coords,
                               const std::vector<int>* group, const std::vector<signed char>* level,
                               const VertexFans* fans)
    : cx_(cx), in_(in), coords_(coords), group_(group), level_(level) {
    if (fans) {
        find_hubs(in, coords, *fans, hubs_, hub_of_);
    } else {
        find_hubs(in, coords, vertex_fans(in, coords.size(), true), hubs_, hub_of_);
    }
    if (level_) find_level_hubs(in, coords, *level_, hubs_, hub_of_);
    // Twins first: a triangle with the corners of an earlier one gets no box of its own.
    if (fans) find_twins(*fans);
    auto boxed = [this](size_t r) {
        return in_.tris[r].active && hub_of(static_cast<int>(r)) < 0 &&
               (twin_of_.empty() || twin_of_[r] == static_cast<int>(r));
    };
    // The boxes keep pointers to elements of code_, so it gets its full size before the first
    // address is taken and must not be resized while boxes exist. Rows come first, then the hubs.
    code_.resize(in.tris.size() + hubs_.size());
    size_t boxes = hubs_.size();
    for (size_t r = 0; r < in.tris.size(); ++r) boxes += boxed(r);
    boxes_.reserve(boxes);
    for (size_t r = 0; r < in.tris.size(); ++r) {
        code_[r] = static_cast<int>(r);
        if (boxed(r)) boxes_.push_back(make_box(box_of(in.tris[r]), &code_[r]));
    }
    for (size_t h = 0; h < hubs_.size(); ++h) {
        Hub& hub = hubs_[h];
        // An inside-out box, so that the first triangle sets all six bounds.
        hub.box = {HUGE_VALF, HUGE_VALF, HUGE_VALF, -HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
        hub.tri_box.reserve(hub.tri.size());
        for (int r : hub.tri) {
            const std::array<float, 6> b = box_of(in.tris[static_cast<size_t>(r)]);
            hub.tri_box.push_back(b);
            for (size_t k = 0; k < 3; ++k) {
                hub.box[k] = std::min(hub.box[k], b[k]);
                hub.box[k + 3] = std::max(hub.box[k + 3], b[k + 3]);
            }
        }
        if (group_) {
            const int g = (*group_)[static_cast<size_t>(hub.tri.front())];
            const bool one = std::all_of(hub.tri.begin(), hub.tri.end(),
                                         [&](int r) { return (*group_)[static_cast<size_t>(r)] == g; });
            // A hub has a group only if all its triangles are in the same one; -1 marks a mixed
            // fan, whose triangles cannot be skipped as a whole.
            hub.group = one ? g : -1;
        }
        code_[in.tris.size() + h] = -1 - static_cast<int>(h);
        boxes_.push_back(make_box(hub.box, &code_[in.tris.size() + h]));
    }
}

// Runs the whole search, in two halves when split_work allows it, and appends to both lists
// without sorting them.
void TriangleSearch::all_pairs(std::vector<std::pair<int, int>>& across, std::vector<std::pair<int, int>>& own) {
    // The boxes are taken out of the object, so this can run only once, and within() finds nothing
    // afterwards.
    std::vector<SearchBox> low = std::move(boxes_);
    boxes_.clear();
    const bool twins = !twin_of_.empty();
    if (twins) test_twins(PairLists{&across, &own});
    auto run = [&](std::vector<SearchBox>& b, const HalfReporter& report) {
        if (twins)
            search(b, TwinReporter{this, report});
        else
            search(b, report);
    };
    const size_t n = low.size();
    cx_.counters.search_boxes += n;
    if (!cx_.split_work(n / 8)) {
        run(low, HalfReporter{this, PairLists{&across, &own}, -1, 0, true});
        return;
    }
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (const SearchBox& b : low)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b.min_coord(k));
            hi[k] = std::max(hi[k], b.max_coord(k));
        }
    // Cutting along the longest extent tends to leave fewer boxes across the cut, and those are
    // searched twice.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
    // Cut near the median of the boxes' middles (of a sample of them).
    float cut;
    {
        // About two thousand middles are enough: 10000 boxes give step 4 and 2500 samples. The cut
        // affects only how evenly the work is shared, not which pairs are found.
        const size_t step = std::max<size_t>(1, n / 2048);
        std::vector<float> middle;
        // Each bound is halved before adding, so the sum of two large floats cannot overflow.
        for (size_t i = 0; i < n; i += step) middle.push_back(low[i].min_coord(axis) / 2 + low[i].max_coord(axis) / 2);
        const auto at = middle.begin() + static_cast<std::ptrdiff_t>(middle.size() / 2);
        std::nth_element(middle.begin(), at, middle.end());
        cut = *at;
    }
    std::vector<SearchBox> high;
    // Boxes reaching across the cut go into both halves. They must be copied before low is thinned
    // out below. Boxes that meet are thus together in the half that has to report them.
    for (const SearchBox& b : low)
        if (b.max_coord(axis) >= cut) high.push_back(b);
    low.erase(std::remove_if(low.begin(), low.end(), [&](const SearchBox& b) { return b.min_coord(axis) >= cut; }),
              low.end());
    // The second half writes to lists of its own, so the two threads share no vector; they are
    // joined once both are done.
    std::vector<std::pair<int, int>> across_high, own_high;
    run_beside(
        true, [&]() { run(low, HalfReporter{this, PairLists{&across, &own}, axis, cut, true}); },
        [&]() { run(high, HalfReporter{this, PairLists{&across_high, &own_high}, axis, cut, false}); });
    across.insert(across.end(), across_high.begin(), across_high.end());
    own.insert(own.end(), own_high.begin(), own_high.end());
}

// Searches each operand by itself and puts everything found into one list. Rows without a box of
// their own are not expanded here, so it relies on a search made without fans.
std::vector<std::pair<int, int>> TriangleSearch::within() const {
    std::vector<std::pair<int, int>> pairs;
    for (int op = 0; op < in_.operands; ++op) {
        // CGAL reorders the range it searches, so this const method hands it a copy.
        std::vector<SearchBox> b;
        for (const SearchBox& x : boxes_)
            if (op_of(*x.handle()) == op) b.push_back(x);
        search(b, HalfReporter{this, PairLists{&pairs, &pairs}, -1, 0, true});
    }
    return pairs;
}

void TriangleSearch::search(std::vector<SearchBox>& b, const HalfReporter& report) {
    // Below this size CGAL stops dividing and scans the boxes directly. It grows with the square
    // root: 10000 boxes give 200, while 16 boxes would give 8 and are raised to 10.
    const std::ptrdiff_t cutoff =
        std::max<std::ptrdiff_t>(10, 2 * static_cast<std::ptrdiff_t>(std::sqrt(double(b.size()))));
    CGAL::box_self_intersection_d(b.begin(), b.end(), report, cutoff);
}

void TriangleSearch::search(std::vector<SearchBox>& b, const TwinReporter& report) {
    const std::ptrdiff_t cutoff =
        std::max<std::ptrdiff_t>(10, 2 * static_cast<std::ptrdiff_t>(std::sqrt(double(b.size()))));
    CGAL::box_self_intersection_d(b.begin(), b.end(), report, cutoff);
}

// The box is in floats but must contain the exact triangle, or the search would miss pairs that
// the exact tests never get to see.
std::array<float, 6> TriangleSearch::box_of(const InputTriangle& t) const {
    std::array<float, 6> out;
    for (size_t k = 0; k < 3; ++k) {
        double a = coords_[static_cast<size_t>(t.v[0])][k], b = a;
        for (int c = 1; c < 3; ++c) {
            a = std::min(a, coords_[static_cast<size_t>(t.v[c])][k]);
            b = std::max(b, coords_[static_cast<size_t>(t.v[c])][k]);
        }
        float lo = static_cast<float>(a), hi = static_cast<float>(b);
        // Conversion may round inwards, so such a bound moves one float outwards. For 0.1 the
        // nearest float is slightly larger: as a lower bound it steps down, as an upper bound it
        // stays.
        if (static_cast<double>(lo) > a) lo = std::nextafter(lo, -HUGE_VALF);
        if (static_cast<double>(hi) < b) hi = std::nextafter(hi, HUGE_VALF);
        out[k] = lo;
        out[k + 3] = hi;
    }
    return out;
}

// Decides one pair of rows, with the cheap exclusions before the exact intersection test, and
// records it with the lower row first.
void TriangleSearch::test(int ra, int rb, const PairLists& lists) const {
    const InputTriangle& ta = in_.tris[static_cast<size_t>(ra)];
    const InputTriangle& tb = in_.tris[static_cast<size_t>(rb)];
    const bool shared = share_vertex(ta, tb);
    const bool one = ta.op == tb.op;
    // Neighbours within one operand are left to neighbour_pairs, which looks for folds around each
    // vertex.
    if (one && shared) return;
    // Meeting in a shared corner alone cuts neither (an operand on its own copy has a dozen
    // such pairs per triangle).
    if (shared && meet_in_one_corner_alone(coords_, ta, tb)) return;
    // Two rows of the same group are not reported; a negative group means none, so two such rows
    // are still tested.
    if (group_ && (*group_)[static_cast<size_t>(ra)] >= 0 &&
        (*group_)[static_cast<size_t>(ra)] == (*group_)[static_cast<size_t>(rb)])
        return;
    // Pairs that still share corners at this point are recorded without an intersection test.
    if (!shared) {
        if (level_ && (off_level(ra, rb) || off_level(rb, ra))) return;
        cx_.counters.pair_tests.fetch_add(1, std::memory_order_relaxed);
        if (!CGAL::do_intersect(triangle(ta), triangle(tb))) return;  // exact: doubles
    }
    (one ? lists.own : lists.across)->emplace_back(std::min(ra, rb), std::max(ra, rb));
}

// True when row r certainly misses row s, which lies in a plane across axis k; false when s has no
// such axis or the matter is left to the exact test. Reading the height c from one corner relies
// on all three having it.
bool TriangleSearch::off_level(int s, int r) const {
    const int k = (*level_)[static_cast<size_t>(s)];
    if (k < 0) return false;
    const InputTriangle& ts = in_.tris[static_cast<size_t>(s)];
    const InputTriangle& tr = in_.tris[static_cast<size_t>(r)];
    const double c = coords_[static_cast<size_t>(ts.v[0])][static_cast<size_t>(k)];
    int below = 0, above = 0, on = 0;
    for (int i = 0; i < 3; ++i) {
        const double x = coords_[static_cast<size_t>(tr.v[i])][static_cast<size_t>(k)];
        if (x < c)
            ++below;
        else if (x > c)
            ++above;
        else
            ++on;
    }
    if (on == 0 && (below == 0 || above == 0)) return true;  // wholly on one side
    if (on == 3) return false;                                // in the plane too
    // With c = 0, heights -1, 2, 3 pass through the plane, while 0, 2, 3 touch it in one corner
    // and 0, 0, 3 in one side.
    const bool through = below > 0 && above > 0;
    // Dropping coordinate k maps the plane onto the other two axes without distortion, so the rest
    // is decided in 2D on the input doubles.
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    auto flat = [&](int id) {
        const D3& p = coords_[static_cast<size_t>(id)];
        return Ki::Point_2(p[static_cast<size_t>(k1)], p[static_cast<size_t>(k2)]);
    };
    Ki::Point_2 q[3];
    int n = 0;
    // If r passes through, all its corners are projected: the part in the plane lies inside that
    // projection, so a projection clear of s rules out a meeting. Otherwise only the corners in
    // the plane count, one or two of them.
    for (int i = 0; i < 3; ++i)
        if (through || coords_[static_cast<size_t>(tr.v[i])][static_cast<size_t>(k)] == c) q[n++] = flat(tr.v[i]);
    const Ki::Point_2 a[3] = {flat(ts.v[0]), flat(ts.v[1]), flat(ts.v[2])};
    return views_apart(a, q, n);
}

void triangle_pairs(Context& cx, const Prepared& in, std::vector<std::pair<int, int>>& across,
                    std::vector<std::pair<int, int>>& own) {
    // Neighbours that fold over each other are looked for around each vertex, on a second
    // thread on large inputs while the boxes of the search are made.
    const std::vector<D3>& coords = in.store.all_coords();
    std::vector<std::pair<int, int>> folds;
    // Both tasks below read these fans, so they are made before either starts.
    const VertexFans fans = vertex_fans(in, coords.size());
    // Held by pointer because the search is constructed inside one of the tasks and used after
    // both have ended.
    std::unique_ptr<TriangleSearch> search;
    run_beside(
        cx.split_work(in.tris.size() / 8),
        [&]() { search.reset(new TriangleSearch(cx, in, coords, nullptr, nullptr, &fans)); },
        [&]() { folds = neighbour_pairs(in, coords, fans, cx.counters); });
    search->all_pairs(across, own);
    // A split search appends one half after the other, so sorting is what gives the ascending
    // order promised to the later stages, whether or not the work was split.
    std::sort(across.begin(), across.end());
    own.insert(own.end(), folds.begin(), folds.end());
    std::sort(own.begin(), own.end());
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
