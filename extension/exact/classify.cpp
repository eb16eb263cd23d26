// The classification: one exact winding-number query per group of patches linked across
// crossings of two operands gives the winding numbers in front of and behind each patch, the
// others follow by plane tests, and the rules decide whether and how each patch is kept.
#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>

#include "epick.h"
#include "stages.h"

namespace carvexsketchup {
namespace exact {
namespace detail {
namespace {

// The winding numbers of a patch that are not zero: (operand, in front, behind), by operand.
struct Windings {
    std::vector<std::array<int, 3>> nonzero;
    int min_birth = -1;

    Windings() = default;
    explicit Windings(const SideCount& sc) : min_birth(sc.min_birth) {
        for (size_t op = 0; op < sc.front.size(); ++op)
            if (sc.front[op] != 0 || sc.back[op] != 0)
                nonzero.push_back({static_cast<int>(op), sc.front[op], sc.back[op]});
    }
    // Adds step to both sides of operand op.
    void add(int op, int step) {
        auto at = std::lower_bound(nonzero.begin(), nonzero.end(), std::array<int, 3>{op, INT_MIN, INT_MIN});
        if (at == nonzero.end() || (*at)[0] != op) at = nonzero.insert(at, {op, 0, 0});
        (*at)[1] += step;
        (*at)[2] += step;
        if ((*at)[1] == 0 && (*at)[2] == 0) nonzero.erase(at);
    }
};

// The patches, numbered in the order of their labels: roots[p] is the label (root face) of
// patch p, patch_of[f] the patch whose root is face f (-1 for other faces).
struct PatchList {
    std::vector<int> roots;
    std::vector<int> patch_of;

    PatchList(const Conformed& cf, const std::vector<int>& label) : patch_of(cf.face.size(), -1) {
        for (size_t f = 0; f < cf.face.size(); ++f)
            if (label[f] == static_cast<int>(f)) {
                patch_of[f] = static_cast<int>(roots.size());
                roots.push_back(static_cast<int>(f));
            }
    }
};

// Side of the plane through a, b, d that store point id lies on (the orientation of a, b, d,
// id).
int side_of_plane(const VertexStore& store, const D3& a, const D3& b, const D3& d, int id) {
    if (store.is_input(id))
        return static_cast<int>(
            CGAL::orientation(epick_point(a), epick_point(b), epick_point(d), epick_point(store.coords(id))));
    {
        // Intervals under one change of rounding mode; exactly when they cannot tell.
        CGAL::Protect_FPU_rounding<true> guard;
        IF r(0);
        for (int axis = 0; axis < 3; ++axis) {
            const IT p = store.interval(id, axis);
            r += normal_component<IF>(a, b, d, axis) * (IF(p.inf(), p.sup()) - IF(a[static_cast<size_t>(axis)]));
        }
        const CGAL::Uncertain<CGAL::Sign> sign = CGAL::sign(r);
        store.tally(1, CGAL::is_certain(sign) ? 0 : 1);
        if (CGAL::is_certain(sign)) return static_cast<int>(CGAL::get_certain(sign));
    }
    ET r(0);
    for (int axis = 0; axis < 3; ++axis)
        r += normal_component<ET>(a, b, d, axis) * (store.exact_value(id, axis) - ET(a[static_cast<size_t>(axis)]));
    return static_cast<int>(CGAL::sign(r));
}

// Patches next to each other across a crossing of one other operand differ only in that
// operand's winding number, by what the side of its plane tells: one query for each group of
// patches so linked, the others follow from it.
struct Link {
    int patch, crossing, side;  // side: which face of the crossing lies in `patch`
};

struct PatchLinks {
    std::vector<std::vector<Link>> of_patch;
    // Per crossing, the winding number of its operand behind face[1] less that behind face[0].
    std::vector<int> inside_after;
};

// The links across the crossings (none when not on).
PatchLinks link_patches(const Prepared& in, const std::vector<int>& label, const PatchList& patches,
                        const std::vector<EdgeCrossing>& crossings, bool on) {
    PatchLinks links;
    links.of_patch.resize(patches.roots.size());
    links.inside_after.assign(crossings.size(), 0);
    const size_t linked = on ? crossings.size() : 0;
    for (size_t c = 0; c < linked; ++c) {
        const EdgeCrossing& x = crossings[c];
        const int p0 = patches.patch_of[static_cast<size_t>(label[static_cast<size_t>(x.face[0])])];
        const int p1 = patches.patch_of[static_cast<size_t>(label[static_cast<size_t>(x.face[1])])];
        if (p0 == p1) continue;
        const InputTriangle& g = in.tris[static_cast<size_t>(x.plane_row)];
        const D3& a = in.store.coords(g.v[0]);
        const D3& b = in.store.coords(g.v[1]);
        const D3& d = in.store.coords(g.v[2]);
        const int s0 = side_of_plane(in.store, a, b, d, x.third[0]), s1 = side_of_plane(in.store, a, b, d, x.third[1]);
        if (s0 == 0 || s1 == 0 || s0 == s1) continue;
        // Behind an outward face is one more turn of its operand than in front of it.
        links.inside_after[c] = s1 < 0 ? 1 : -1;
        links.of_patch[static_cast<size_t>(p0)].push_back(Link{p1, static_cast<int>(c), 0});
        links.of_patch[static_cast<size_t>(p1)].push_back(Link{p0, static_cast<int>(c), 1});
    }
    return links;
}

// Which patches are queried (the lowest of each linked group), and the order in which the
// others follow, breadth first: `via` holds the patch and link each of them follows from.
struct QueryPlan {
    std::vector<int> queried, order;
    std::vector<std::pair<int, Link>> via;
};

// doubtful: per patch, whether its winding numbers may be wrong away from its query point
// (empty: none is); the patches following from those are reached last, from the others where
// they can be.
QueryPlan plan_queries(const std::vector<std::vector<Link>>& links, const std::vector<char>& doubtful = {}) {
    QueryPlan plan;
    std::vector<char> seen(links.size(), 0);
    plan.via.assign(links.size(), {-1, Link{-1, -1, 0}});
    std::vector<char> passes_doubt(doubtful.empty() ? 0 : links.size(), 0);
    std::vector<int> later;
    for (size_t p = 0; p < links.size(); ++p) {
        if (seen[p]) continue;
        seen[p] = 1;
        plan.queried.push_back(static_cast<int>(p));
        plan.order.push_back(static_cast<int>(p));
        size_t next = plan.order.size() - 1, deferred = 0;
        later.clear();
        for (;;) {
            int at;
            if (next < plan.order.size()) {
                at = plan.order[next++];
                if (!doubtful.empty()) {
                    const int from = plan.via[static_cast<size_t>(at)].first;
                    passes_doubt[static_cast<size_t>(at)] =
                        doubtful[static_cast<size_t>(at)] || (from >= 0 && passes_doubt[static_cast<size_t>(from)]);
                    if (passes_doubt[static_cast<size_t>(at)]) {
                        later.push_back(at);
                        continue;
                    }
                }
            } else if (deferred < later.size()) {
                at = later[deferred++];
            } else {
                break;
            }
            for (const Link& l : links[static_cast<size_t>(at)]) {
                if (seen[static_cast<size_t>(l.patch)]) continue;
                seen[static_cast<size_t>(l.patch)] = 1;
                plan.via[static_cast<size_t>(l.patch)] = {at, l};
                plan.order.push_back(l.patch);
            }
        }
    }
    return plan;
}

// The winding numbers of the queried patches. With many queries, each ray looks only at the
// triangles of its grid cell; a few queries scan the operands instead of paying for the grids.
// The queries only read the prepared input: with many patches, a second thread takes every
// other one. Only the operands with a nonzero winding number on some side are kept for each
// patch: a handful, however many operands there are.
void query_windings(Context& cx, const Prepared& in, const Conformed& cf, const PatchList& patches,
                    const std::vector<int>& queried, std::vector<Windings>& counts) {
    const WindingQueries queries(in, queried.size());
    cx.counters.winding_queries += queried.size();
    auto query = [&](size_t first, size_t step) {
        for (size_t i = first; i < queried.size(); i += step) {
            const size_t p = static_cast<size_t>(queried[i]);
            const size_t f = static_cast<size_t>(patches.roots[p]);
            counts[p] = Windings(queries.around(cf.face[f], cf.birth[f]));
        }
    };
    run_interleaved(cx, queried.size(), query);
}

// Where crossings were left uncut (see cull_pairs), a patch may span one: its winding numbers
// are those of its query point, and it is decided rightly from them (such a patch lies wholly
// inside the covering operands), but elsewhere on it they may be wrong in the entries of the
// operands whose crossings it may span (its own doubts: those of a box left out that meets one
// of its faces). Patches following from it take those doubts on; where the other entries do not
// already drop them (a covering operand around them on both sides), they are queried themselves,
// and those following from them start afresh.
struct Doubts {
    typedef std::vector<int> Ops;  // ascending
    Context& cx;
    const Prepared& in;
    const Conformed& cf;
    const PatchList& patches;
    std::vector<Ops> own, doubt;
    std::unique_ptr<WindingQueries> queries;  // made for the first patch queried here

    Doubts(Context& c, const Prepared& i, const Conformed& f, const std::vector<int>& label, const PatchList& p)
        : cx(c), in(i), cf(f), patches(p), own(p.roots.size()), doubt(p.roots.size()) {
        for (size_t face = 0; face < cf.face.size(); ++face) {
            Conformed::LeftOut key;
            key.row = cf.birth[face];
            const auto range = std::equal_range(cf.left_out.begin(), cf.left_out.end(), key);
            if (range.first == range.second) continue;
            std::array<double, 6> box{HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (int v : cf.face[face]) {
                const D3& q = in.store.coords(v);
                for (size_t k = 0; k < 3; ++k) {
                    // The exact point lies within a step of its nearest double.
                    box[k] = std::min(box[k], std::nextafter(q[k], -HUGE_VAL));
                    box[k + 3] = std::max(box[k + 3], std::nextafter(q[k], HUGE_VAL));
                }
            }
            Ops& o = own[static_cast<size_t>(patches.patch_of[static_cast<size_t>(label[face])])];
            for (auto e = range.first; e != range.second; ++e) {
                bool meet = true;
                for (size_t k = 0; k < 3 && meet; ++k) meet = e->box[k] <= box[k + 3] && box[k] <= e->box[k + 3];
                if (meet && !std::binary_search(o.begin(), o.end(), e->other_op))
                    o.insert(std::lower_bound(o.begin(), o.end(), e->other_op), e->other_op);
            }
        }
    }

    // Patch p has just followed from patch from.
    void check(int p, int from, std::vector<Windings>& counts) {
        Ops& d = doubt[static_cast<size_t>(p)];
        const Ops& a = doubt[static_cast<size_t>(from)];
        const Ops& b = own[static_cast<size_t>(from)];
        d.clear();
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
        if (d.empty()) return;
        for (const std::array<int, 3>& e : counts[static_cast<size_t>(p)].nonzero)
            if (cf.covers[static_cast<size_t>(e[0])] && e[1] > 0 && e[2] > 0 && !std::binary_search(d.begin(), d.end(), e[0]))
                return;  // dropped whatever the doubtful entries
        if (!queries) queries.reset(new WindingQueries(in, 65));
        ++cx.counters.winding_queries;
        const size_t f = static_cast<size_t>(patches.roots[static_cast<size_t>(p)]);
        counts[static_cast<size_t>(p)] = Windings(queries->around(cf.face[f], cf.birth[f]));
        d.clear();
    }
};

// The winding numbers of the other patches, each from the patch it follows across a crossing
// (checked by doubts, when crossings were left uncut).
void follow_links(const Prepared& in, const Conformed& cf, const PatchList& patches,
                  const std::vector<EdgeCrossing>& crossings, const PatchLinks& links, const QueryPlan& plan,
                  std::vector<Windings>& counts, Doubts* doubts) {
    for (int p : plan.order) {
        const auto& v = plan.via[static_cast<size_t>(p)];
        if (v.first < 0) continue;
        const EdgeCrossing& x = crossings[static_cast<size_t>(v.second.crossing)];
        Windings w = counts[static_cast<size_t>(v.first)];
        // From the patch holding the link's side of the crossing to the patch on the other.
        const int gain = links.inside_after[static_cast<size_t>(v.second.crossing)];
        w.add(in.tris[static_cast<size_t>(x.plane_row)].op, v.second.side == 0 ? gain : -gain);
        // A surface lying on one of the two patches would lie on the crossing too: neither is
        // covered (kept as found, should the parent be).
        if (w.min_birth >= cf.birth[static_cast<size_t>(patches.roots[static_cast<size_t>(v.first)])]) w.min_birth = -1;
        counts[static_cast<size_t>(p)] = std::move(w);
        if (doubts) doubts->check(p, v.first, counts);
    }
}

// The rules applied to each patch's winding numbers in front and behind: the decision per
// label. A patch lying on a piece of lower birth is left to that piece (dropped).
std::vector<signed char> decide(const Prepared& in, const Conformed& cf, const PatchList& patches,
                                const std::vector<Windings>& counts, const WindingRule& winding,
                                const KeepRule& keep) {
    std::vector<signed char> decision(cf.face.size(), 0);
    std::vector<int> front(static_cast<size_t>(in.operands), 0), back(front);
    for (size_t i = 0; i < patches.roots.size(); ++i) {
        const size_t f = static_cast<size_t>(patches.roots[i]);
        const Windings& w = counts[i];
        if (w.min_birth >= 0 && w.min_birth < cf.birth[f]) continue;  // a lower piece speaks
        for (const std::array<int, 3>& e : w.nonzero) {
            front[static_cast<size_t>(e[0])] = e[1];
            back[static_cast<size_t>(e[0])] = e[2];
        }
        decision[f] = static_cast<signed char>(keep(winding(front), winding(back)));
        for (const std::array<int, 3>& e : w.nonzero) front[static_cast<size_t>(e[0])] = back[static_cast<size_t>(e[0])] = 0;
    }
    return decision;
}

}  // namespace

std::vector<signed char> classify(Context& cx, const Prepared& in, const Conformed& cf,
                                  const std::vector<int>& label, const std::vector<EdgeCrossing>& crossings,
                                  const WindingRule& winding, const KeepRule& keep) {
    const PatchList patches(cf, label);
    const PatchLinks links = link_patches(in, label, patches, crossings, cx.options.patch_links);
    std::unique_ptr<Doubts> doubts;
    std::vector<char> doubtful;
    if (!cf.left_out.empty()) {
        doubts.reset(new Doubts(cx, in, cf, label, patches));
        doubtful.resize(patches.roots.size());
        for (size_t p = 0; p < doubtful.size(); ++p) doubtful[p] = !doubts->own[p].empty();
    }
    const QueryPlan plan = plan_queries(links.of_patch, doubtful);
    std::vector<Windings> counts(patches.roots.size());
    query_windings(cx, in, cf, patches, plan.queried, counts);
    follow_links(in, cf, patches, crossings, links, plan, counts, doubts.get());
    cx.counters.patches = patches.roots.size();
    for (const Windings& w : counts) cx.counters.winding_entries += w.nonzero.size();
    return decide(in, cf, patches, counts, winding, keep);
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
