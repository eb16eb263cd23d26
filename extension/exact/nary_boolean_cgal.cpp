// The exact n-ary mesh Boolean on CGAL: the stages in order. The files of this folder other
// than nary_boolean.cpp are the only sources of the project that include CGAL; each stage has
// a file of its own, declared in stages.h over the shared types of core.h.
//
//   prepare   (prepare.cpp) - input vertices are interned by exact identity, triangles get
//               global rows, operands whose faces all point inwards are taken reversed;
//   conform   (conform.cpp) - every triangle is cut by the triangles of other operands, and
//               by those of its own operand that cross or fold over it (neighbours included),
//               wherever they meet beyond shared corners: the triangle search
//               (triangle_search.cpp, with hubs.cpp and fans.cpp) finds the pairs, the
//               intersector (intersector.cpp) what each pair has in common (its points made
//               by constructions.cpp), and the cut triangulation (cut_triangulation.cpp, in
//               the plane of cut_traits.h) makes one constrained triangulation per cut
//               triangle, in its own plane, with crossing constraints allowed; under a union
//               or a difference the cull (cull.cpp) first leaves out what lies inside an
//               operand that drops it whatever the others: two triangles meeting only there
//               do not cut each other;
//   patches   (patches.cpp) - conformed faces of one operand joined across edges that lie on
//               no other surface;
//   classify  (classify.cpp, winding.cpp) - one exact winding-number query per group of
//               patches linked across crossings of two operands gives the winding vector in
//               front of and behind the faces of one patch, the others follow by plane tests;
//               the rules decide whether and how each patch is kept;
//   assemble  (assemble.cpp) - kept faces are written with their birth rows; only constructed
//               vertices are rounded, once, to the nearest double; slivers that rounding turns
//               over are mended (sliver_repair.cpp), and the triangles next to rounded
//               vertices are checked for meeting their neighbours after rounding
//               (rounding_check.cpp).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core.h"
#include "operand_check.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {

namespace {

// The prepare stage. The operands are read in while their closedness is checked (on two
// threads on large inputs); the check's verdict comes first, and the notices wait for it.
void read_in(Context& cx, const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
             const std::function<void()>& check, Prepared& in, std::vector<Notice>& notices) {
    std::vector<Notice> reversed;
    auto read = [&]() {
        prepare(V, F, in);
        reverse_inward_operands(in, reversed);
    };
    if (check) {
        size_t faces = 0;
        for (const FaceMatrix& f : F) faces += static_cast<size_t>(f.rows());
        if (cx.split_work(faces / 8)) {
            std::exception_ptr failure;
            run_beside(
                true,
                [&]() {
                    try {
                        read();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                },
                check);
            if (failure) std::rethrow_exception(failure);
        } else {
            check();
            read();
        }
    } else {
        read();
    }
    notices.insert(notices.end(), reversed.begin(), reversed.end());
}

// The work counts on standard error (with the stage times, for the benchmark).
void print_work(const WorkCounts& work) {
    std::fprintf(stderr,
                 "exact work: pair tests %zu, neighbour tests %zu, constructions %zu, winding queries %zu; "
                 "rounding: %zu faces turned over or flat (%zu mended), %zu sides swapped, %zu crossing pairs, "
                 "%zu neighbour tests; exact points %zu (%zu held, %zu held into assembly), %zu exact values made "
                 "again, filter failures %zu of %zu; %zu triangles and %zu pairs culled (%zu queries)\n",
                 work.pair_tests, work.neighbour_tests, work.constructions, work.winding_queries,
                 work.rounded_slivers, work.mended_slivers, work.sliver_flips, work.crossings_written,
                 work.rounding_neighbour_tests, work.exact_points, work.exact_points_held,
                 work.exact_points_assembled, work.exact_made_again, work.filter_failures, work.filter_uses,
                 work.culled_triangles, work.culled_pairs, work.cull_queries);
}

}  // namespace

void run_boolean(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                 const WindingRule& winding, const KeepRule& keep,
                 VertexMatrix& VC, FaceMatrix& FC, BirthVector& J, std::vector<Notice>& notices,
                 const BooleanOptions& options, const std::function<void()>& check, Covering covering) {
    StageClock clock(std::getenv("CARVEX_EXACT_TIMES") != nullptr);
    Context cx(options);
    Prepared in;
    read_in(cx, V, F, check, in, notices);
    clock.stage("prepare");
    Conformed cf;
    conform(cx, in, cf, clock, covering);
    clock.stage("conform");
    std::vector<EdgeCrossing> crossings;
    const std::vector<int> label = patches(in, cf, crossings);
    clock.stage("patches");
    std::unordered_set<std::uint64_t>().swap(cf.cut_edges);  // only the patches follow them
    const std::vector<signed char> decision = classify(cx, in, cf, label, crossings, winding, keep);
    clock.stage("classify");
    // Assembly works on the nearest doubles alone.
    std::vector<EdgeCrossing>().swap(crossings);
    cx.counters.exact_points = in.store.exact_points();
    cx.counters.exact_points_held = in.store.exact_held();
    cx.counters.exact_made_again = in.store.exact_made_again();
    cx.counters.filter_uses = in.store.filter_uses();
    cx.counters.filter_failures = in.store.filter_failures();
    in.store.release_exact();
    cx.counters.exact_points_assembled = in.store.exact_held();
    assemble(cx, in, cf, label, decision, VC, FC, J, notices);
    clock.stage("assemble");
    const WorkCounts work = cx.counters.counts();
    if (options.work_counts) *options.work_counts = work;
    if (clock.on()) print_work(work);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
