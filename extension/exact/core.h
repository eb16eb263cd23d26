#pragma once
// What the stages of the exact Boolean share (private to this folder): the number types, the
// store of exact points, the prepared input, and what one call carries through its stages
// (its options, work counts and threads). The stages themselves are declared in stages.h.
// Kept free of CGAL's kernels, whose headers cost most of the compile time of each file.
#include <CGAL/Interval_nt.h>
#include <CGAL/gmpxx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "carvex/nary_boolean.h"
#include "thread_scratch.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

// Exact values are GMP rationals, the number type of the exact kernel of CGAL's Epeck (built
// with GMPXX); the predicates on doubles (CGAL's Epick) are in epick.h.
typedef mpq_class ET;
typedef CGAL::Interval_nt<true> IT;   // intervals under a rounding mode set per operation
typedef CGAL::Interval_nt<false> IF;  // intervals under a rounding mode set by the caller
typedef std::array<double, 3> D3;
typedef std::array<ET, 3> E3;

// Stage times on standard error when on (CARVEX_EXACT_TIMES is set where the call starts; for
// the benchmark). Made once per call and handed to the stages that time their own steps.
class StageClock {
public:
    explicit StageClock(bool on) : on_(on), t_(std::chrono::steady_clock::now()) {}
    bool on() const { return on_; }
    void stage(const char* name) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "exact %s=%.3f rss=%ldMB peak=%ldMB\n", name,
                     std::chrono::duration<double>(now - t_).count(), memory_mb("VmRSS:"), memory_mb("VmHWM:"));
        t_ = now;
    }

    // A figure of the process's memory in MB from /proc (Linux), -1 where there is none.
    static long memory_mb(const char* key) {
        long kb = -1;
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            const size_t n = std::strlen(key);
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, key, n) == 0) kb = std::atol(line + n);
            std::fclose(f);
        }
        return kb < 0 ? -1 : kb / 1024;
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point t_;
};

// Work counts of one call (see WorkCounts), added to from both threads.
struct Counters {
    std::atomic<size_t> pair_tests{0}, neighbour_tests{0}, constructions{0}, winding_queries{0}, rounding_neighbour_tests{0};
    std::atomic<size_t> rounded_slivers{0}, mended_slivers{0}, sliver_flips{0}, crossings_written{0};
    std::atomic<size_t> patches{0}, winding_entries{0};
    std::atomic<size_t> exact_points{0}, exact_points_assembled{0}, exact_points_held{0}, exact_made_again{0};
    std::atomic<size_t> filter_uses{0}, filter_failures{0};
    std::atomic<size_t> culled_triangles{0}, culled_pairs{0}, cull_queries{0};
    std::atomic<size_t> cut_triangles{0}, search_boxes{0};

    WorkCounts counts() const {
        WorkCounts w;
        w.pair_tests = pair_tests.load();
        w.neighbour_tests = neighbour_tests.load();
        w.constructions = constructions.load();
        w.winding_queries = winding_queries.load();
        w.rounding_neighbour_tests = rounding_neighbour_tests.load();
        w.rounded_slivers = rounded_slivers.load();
        w.mended_slivers = mended_slivers.load();
        w.sliver_flips = sliver_flips.load();
        w.crossings_written = crossings_written.load();
        w.patches = patches.load();
        w.winding_entries = winding_entries.load();
        w.exact_points = exact_points.load();
        w.exact_points_assembled = exact_points_assembled.load();
        w.exact_points_held = exact_points_held.load();
        w.exact_made_again = exact_made_again.load();
        w.filter_uses = filter_uses.load();
        w.filter_failures = filter_failures.load();
        w.culled_triangles = culled_triangles.load();
        w.culled_pairs = culled_pairs.load();
        w.cull_queries = cull_queries.load();
        w.cut_triangles = cut_triangles.load();
        w.search_boxes = search_boxes.load();
        return w;
    }
};

// What one call carries through its stages: its options and its work counts.
struct Context {
    explicit Context(const BooleanOptions& o) : options(o) {}
    const BooleanOptions options;
    Counters counters;

    // Whether a list of this many work items is split between the calling thread and one worker.
    bool split_work(size_t items) const { return items >= options.two_thread_threshold; }
};

// Runs main on the calling thread and side on a second one when two, else both here. The
// first failure is rethrown after both end.
template <typename Main, typename Side>
void run_beside(bool two, const Main& main, const Side& side) {
    if (!two) {
        main();
        side();
        return;
    }
    std::exception_ptr failure;
    std::thread second([&]() {
        const ReleaseThreadScratch release;
        try {
            side();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        main();
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (failure) std::rethrow_exception(failure);
}

// Runs work(first, step) over n items: on the calling thread alone for small n, else split
// between it and one worker (even and odd items).
template <typename Work>
void run_interleaved(const Context& cx, size_t n, const Work& work) {
    if (!cx.split_work(n)) {
        work(0, 1);
        return;
    }
    run_beside(true, [&]() { work(0, 2); }, [&]() { work(1, 2); });
}

// The double nearest to the exact value e (ties to even); *exact tells whether it is e itself.
double round_exact(const ET& e, bool* exact = nullptr);

// How a constructed point was made, from input points and input triangles (rows), so that its
// exact value can be made again when it is asked for instead of being held from construction
// on. Held: no such record (the store holds the exact value, entry a of its list).
struct Recipe {
    enum Kind : unsigned char {
        Held,
        EdgePlane,     // edge (a, b) of input points crossing the plane of triangle row c
        ThreePlanes,   // the common point of the planes of triangle rows a < b < c
        SideCrossing,  // side (a, b) of input points crossing line (c, d) in one plane, seen
                       // along axis `axis`
    };
    unsigned char kind = Held;
    signed char axis = 0;
    int a = -1, b = -1, c = -1, d = -1;

    bool operator==(const Recipe& o) const {
        return kind == o.kind && axis == o.axis && a == o.a && b == o.b && c == o.c && d == o.d;
    }
    static Recipe edge_plane(int a, int b, int row) {
        Recipe r;
        r.kind = EdgePlane;
        r.a = std::min(a, b);
        r.b = std::max(a, b);
        r.c = row;
        return r;
    }
    static Recipe three_planes(int r0, int r1, int r2) {
        int r[3] = {r0, r1, r2};
        if (r[0] > r[1]) std::swap(r[0], r[1]);
        if (r[1] > r[2]) std::swap(r[1], r[2]);
        if (r[0] > r[1]) std::swap(r[0], r[1]);
        Recipe x;
        x.kind = ThreePlanes;
        x.a = r[0];
        x.b = r[1];
        x.c = r[2];
        return x;
    }
    static Recipe side_crossing(int u, int w, int q0, int q1, int axis) {
        Recipe r;
        r.kind = SideCrossing;
        r.axis = static_cast<signed char>(axis);
        r.a = std::min(u, w);
        r.b = std::max(u, w);
        r.c = std::min(q0, q1);
        r.d = std::max(q0, q1);
        return r;
    }
};

// The exact constructions behind the recipes (constructions.cpp), made in integers.
// The point where segment ab crosses the plane through p0, p1, p2 (a and b strictly on either
// side).
E3 edge_plane_point(const D3& a, const D3& b, const D3& p0, const D3& p1, const D3& p2);
// The common point of the planes of three triangles (corners c[0..8], three per triangle);
// false when the planes do not meet in one point.
bool three_planes_point(const D3* const c[9], E3& out);
// Where side uw crosses the line through q0 and q1, all in one plane, seen along axis k (where
// the lines are not parallel).
E3 side_crossing_point(const D3& u, const D3& w, const D3& q0, const D3& q1, int k);

// A constructed point: each coordinate's nearest double, which of those are the exact value
// itself (bit k for coordinate k), how it was made, and its exact value while the maker has it
// (the store keeps it only for points without a recipe).
struct Made {
    std::unique_ptr<E3> e;
    D3 rounded;
    unsigned exact_bits = 0;
    Recipe how;

    Made() = default;
    explicit Made(E3&& x, const Recipe& r = Recipe()) : e(new E3(std::move(x))), how(r) {
        for (int k = 0; k < 3; ++k) {
            bool exact = false;
            rounded[static_cast<size_t>(k)] = round_exact((*e)[static_cast<size_t>(k)], &exact);
            if (exact) exact_bits |= 1u << k;
        }
    }
    // Lets go of the exact value where the recipe makes it again.
    void drop_exact() {
        if (how.kind != Recipe::Held) e.reset();
    }
};

// The point where segment ab crosses the plane through p0, p1, p2 (as edge_plane_point), made
// by how: only its nearest doubles, its exact value left to the recipe (the integers of the
// crossing are rounded without being reduced to lowest terms).
Made edge_plane_made(const D3& a, const D3& b, const D3& p0, const D3& p1, const D3& p2, const Recipe& how);

struct D3Hash {
    size_t operator()(const D3& c) const {
        std::uint64_t h = 1469598103934665603ull;
        for (double d : c) {
            std::uint64_t b;
            std::memcpy(&b, &d, sizeof b);
            h = (h ^ b) * 1099511628211ull;
            h ^= h >> 29;
        }
        return static_cast<size_t>(h);
    }
};

struct InputTriangle;

// Every distinct exact point gets one id. Input points are doubles already; constructed
// points are keyed by their correctly rounded coordinates and keep how they were made: their
// exact value is made again from that record when a predicate on intervals cannot decide (a
// few recent ones are cached per thread). Only points without a record hold their exact value.
// Read from both threads once filled; counts of the filter's work are added from both.
class VertexStore {
public:
    VertexStore();
    VertexStore(const VertexStore&) = delete;
    VertexStore& operator=(const VertexStore&) = delete;

    // Sets all input points at once (before any constructed point): equal points get one
    // id, ids follow the sorted order of the points. Answers the id of each given point.
    std::vector<int> set_inputs(std::vector<D3> pts);
    // The input triangles the recipes refer to by row (kept by the caller, set before any
    // constructed point).
    void set_triangles(const std::vector<InputTriangle>* tris) { tris_ = tris; }

    // Answers the id of the constructed point m: an input point's when m is that point exactly,
    // else the id of the equal point added before, else a new one.
    int add_constructed(Made&& m);
    // Called once no point is added any more: lets go of what only adding points needs (the
    // chains of equal rounded points) and of the room kept for more points.
    void seal() {
        sealed_ = true;
        std::vector<int>().swap(head_);
        std::vector<int>().swap(next_);
        heads_ = 0;
        coords_.shrink_to_fit();
        how_.shrink_to_fit();
        exact_bits_.shrink_to_fit();
        first_alike_.shrink_to_fit();
    }

    const D3& coords(int id) const { return coords_[static_cast<size_t>(id)]; }
    // Whether coordinate axis of point id is the double coords(id)[axis] itself.
    bool is_double(int id, int axis) const {
        return id < inputs_ || (exact_bits_[static_cast<size_t>(id - inputs_)] & (1u << axis)) != 0;
    }
    // Coordinate axis of point id exactly (made again from its recipe when not a double). Only
    // until release_exact.
    ET exact_value(int id, int axis) const;
    // Lets go of the exact values held (the doubles nearest to them stay): called once no later
    // step compares or constructs with them.
    void release_exact() {
        std::vector<E3>().swap(held_);
        released_ = true;
    }
    // Constructed points off the doubles (some coordinate is not its nearest double).
    size_t exact_points() const { return exact_points_; }
    // Of them, those whose exact value the store holds (no recipe), until release_exact.
    size_t exact_held() const { return released_ ? 0 : held_count_; }
    // Exact values made again from a recipe, and uses and failures of the filters on intervals
    // of constructed points (added by the readers through tally).
    size_t exact_made_again() const { return made_again_.load(); }
    size_t filter_uses() const { return filter_uses_.load(); }
    size_t filter_failures() const { return filter_failures_.load(); }
    void tally(size_t uses, size_t failures) const {
        if (uses) filter_uses_.fetch_add(uses, std::memory_order_relaxed);
        if (failures) filter_failures_.fetch_add(failures, std::memory_order_relaxed);
    }

    IT interval(int id, int axis) const {
        const double d = coords_[static_cast<size_t>(id)][static_cast<size_t>(axis)];
        if (is_double(id, axis)) return IT(d);
        // d is the nearest double: the exact value lies between its neighbours.
        return IT(std::nextafter(d, -HUGE_VAL), std::nextafter(d, HUGE_VAL));
    }
    // Sign of coordinate axis of point a less that of point b.
    int compare(int a, int b, int axis) const {
        if (a == b) return 0;
        const double x = coords(a)[static_cast<size_t>(axis)], y = coords(b)[static_cast<size_t>(axis)];
        const bool da = is_double(a, axis), db = is_double(b, axis);
        // Rounding keeps order: different nearest doubles tell it.
        if (x != y || (da && db)) {
            if (!da || !db) tally(1, 0);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        tally(1, 1);
        const int c = cmp(exact_value(a, axis), exact_value(b, axis));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // The first point (lowest id) whose rounded coordinates are those of point id.
    int first_alike(int id) const {
        return id < inputs_ ? id : first_alike_[static_cast<size_t>(id - inputs_)];
    }
    bool is_input(int id) const { return id < inputs_; }
    int size() const { return static_cast<int>(coords_.size()); }
    const std::vector<D3>& all_coords() const { return coords_; }

private:
    static D3 normalised(const D3& c) { return D3{c[0] + 0.0, c[1] + 0.0, c[2] + 0.0}; }
    // The exact value of constructed point id: held, or made from its recipe.
    void make_exact(int id, E3& out) const;
    void make_exact(const Recipe& how, E3& out) const;
    // The exact value of constructed point id through this thread's cache.
    const E3& cached_exact(int id) const;

    std::uint64_t serial_;    // tells this store's entries of the per-thread cache apart
    std::vector<D3> coords_;  // input points (sorted) first, then constructed points
    int inputs_ = 0;
    const std::vector<InputTriangle>* tris_ = nullptr;
    std::vector<Recipe> how_;  // per constructed point
    std::vector<E3> held_;     // exact values of the constructed points without a recipe
    size_t exact_points_ = 0;  // constructed points off the doubles
    size_t held_count_ = 0;    // of them, held in held_
    bool released_ = false;    // held_ let go (release_exact)
    bool sealed_ = false;      // no more points (seal)
    mutable std::atomic<size_t> made_again_{0}, filter_uses_{0}, filter_failures_{0};
    std::vector<unsigned char> exact_bits_;  // per constructed point, see Made
    std::vector<int> next_;   // chains of constructed points with equal rounded coordinates
    std::vector<int> first_alike_;  // per constructed point, see first_alike
    // The latest constructed point of each chain, by its rounded coordinates: open addressing
    // (-1 empty) over a table at most half full.
    std::vector<int> head_;
    size_t heads_ = 0;
    // The slot of head_ holding the chain of rounded coordinates key, or the empty one where it
    // would go.
    int& head_slot(const D3& key);
    // Doubles head_ before it would be more than half full.
    void make_room_for_head();
    // The point of the chain from head that m is (-1: none).
    int find_alike(int head, Made& m) const;
    // Adds m with rounded coordinates key at the head of its chain (head, -1 for a new chain);
    // input_alike: the input point with those coordinates, or -1.
    int append(Made&& m, const D3& key, int input_alike, int& head);
};

struct InputTriangle {
    int v[3];
    int op;
    bool active;  // takes part in the Boolean (three distinct, not collinear corners)
};

struct Prepared {
    Prepared() { store.set_triangles(&tris); }
    VertexStore store;
    std::vector<InputTriangle> tris;  // indexed by global row
    std::vector<std::array<double, 6>> op_box;
    std::vector<bool> op_empty;
    int operands = 0;
};

inline bool share_vertex(const InputTriangle& a, const InputTriangle& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.v[i] == b.v[j]) return true;
    return false;
}

// Two triangles with exactly one corner in common, where the two free corners of one lie
// strictly on one side of the other's plane: they meet in that corner alone. Exact predicates
// on the input doubles.
bool meet_in_one_corner_alone(const std::vector<D3>& coords, const InputTriangle& a, const InputTriangle& b);

// The key of the undirected edge (a, b).
inline std::uint64_t edge_key(int a, int b) {
    if (a > b) std::swap(a, b);
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 |
           static_cast<std::uint32_t>(b);
}

// Sign of an expression evaluated first on intervals, then exactly when the interval
// cannot decide. The intervals share one change of rounding mode (the exact evaluation runs
// under the caller's mode).
template <class Expr>
int exact_sign(const Expr& expr) {
    {
        CGAL::Protect_FPU_rounding<true> guard;
        const CGAL::Uncertain<CGAL::Sign> s = CGAL::sign(expr(IF()));
        if (CGAL::is_certain(s)) return static_cast<int>(CGAL::get_certain(s));
    }
    return static_cast<int>(CGAL::sign(expr(ET())));
}

// Component axis of the normal (b - a) x (c - a) of a triangle with double corners.
template <class NT>
NT normal_component(const D3& a, const D3& b, const D3& c, int axis) {
    const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
    return (NT(b[i1]) - NT(a[i1])) * (NT(c[i2]) - NT(a[i2])) - (NT(b[i2]) - NT(a[i2])) * (NT(c[i1]) - NT(a[i1]));
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
