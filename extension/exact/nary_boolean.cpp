// The parts of the exact Boolean that need no geometry kernel: operation names, the
// winding-number and keep rules, input checks and barycentric coordinates.
#include "carvex/nary_boolean.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <sstream>

#include "operand_check.h"

namespace carvexsketchup {
namespace exact {

not_solid::not_solid(int operand, const std::string& detail)
    : std::runtime_error(operand >= 0 ? "operand " + std::to_string(operand) + " is not solid: " + detail
                                      : detail),
      operand_(operand),
      detail_(detail) {}

bool string_to_boolean_type(const std::string& name, BooleanType& type) {
    std::string s(name);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (s == "union") {
        type = BooleanType::Union;
    } else if (s == "intersection") {
        type = BooleanType::Intersect;
    } else if (s == "difference") {
        type = BooleanType::Minus;
    } else if (s == "symmetric difference") {
        type = BooleanType::Xor;
    } else {
        return false;
    }
    return true;
}

namespace {

// The winding rule of an operation type. Kept as its own callable so that mesh_boolean can
// recognise rules that came from boolean_type_to_rules and take the early exits of that type.
struct TypeWindingRule {
    BooleanType type;
    bool operator()(const std::vector<int>& w) const {
        switch (type) {
        case BooleanType::Union:
            return std::any_of(w.begin(), w.end(), [](int x) { return x > 0; });
        case BooleanType::Intersect:
            return !w.empty() && std::all_of(w.begin(), w.end(), [](int x) { return x > 0; });
        case BooleanType::Minus:
            return !w.empty() && w[0] > 0 &&
                   std::none_of(w.begin() + 1, w.end(), [](int x) { return x > 0; });
        case BooleanType::Xor:
            return std::count_if(w.begin(), w.end(), [](int x) { return x > 0; }) % 2 == 1;
        }
        return false;
    }
};

// The keep rule of every operation type (named so that mesh_boolean can recognise it).
struct TypeKeepRule {
    int operator()(bool inside_front, bool inside_back) const {
        if (inside_front == inside_back) return 0;
        return inside_back ? 1 : -1;
    }
};

}  // namespace

void boolean_type_to_rules(BooleanType type, WindingRule& winding, KeepRule& keep) {
    winding = TypeWindingRule{type};
    keep = TypeKeepRule{};
}

namespace {

bool operand_is_empty(const FaceMatrix& F) {
    for (Eigen::Index r = 0; r < F.rows(); ++r)
        if (detail::is_proper_face(F, r)) return false;
    return true;
}

bool boxes_overlap(const VertexMatrix& A, const VertexMatrix& B) {
    const Eigen::RowVector3d amin = A.colwise().minCoeff(), amax = A.colwise().maxCoeff();
    const Eigen::RowVector3d bmin = B.colwise().minCoeff(), bmax = B.colwise().maxCoeff();
    for (int k = 0; k < 3; ++k)
        if (amax[k] < bmin[k] || bmax[k] < amin[k]) return false;
    return true;
}

}  // namespace

namespace {

// The one path of both forms of mesh_boolean: input checks, the early exits of an operation
// type (when the rules are a type's), then the Boolean.
void solve(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
           const WindingRule& winding, const KeepRule& keep, VertexMatrix& VC, FaceMatrix& FC,
           BirthVector& J, std::vector<Notice>* notices, const BooleanOptions& options) {
    if (options.work_counts) *options.work_counts = WorkCounts();
    // An intersection with an empty operand, or with two operands whose boxes are apart,
    // is empty; so is a difference whose first operand is empty. Otherwise the closedness of
    // readable operands is checked while the Boolean reads them in.
    const bool readable = detail::operands_readable(V, F);
    if (!readable) detail::check_operands(V, F);
    bool empty_result = false;
    // A face lying inside an operand whose inside the rules drop it from, on both sides, is
    // dropped whatever the others: every operand's in a union, all but the first's in a
    // difference. Only rules known to be those of a type tell it.
    detail::Covering covering = detail::Covering::None;
    const TypeWindingRule* typed = winding.target<TypeWindingRule>();
    if (typed && keep.target<TypeKeepRule>() && options.cull) {
        if (typed->type == BooleanType::Union) covering = detail::Covering::All;
        if (typed->type == BooleanType::Minus) covering = detail::Covering::AllButFirst;
    }
    if (typed) {
        if (typed->type == BooleanType::Intersect) {
            for (size_t i = 0; i < F.size() && !empty_result; ++i)
                empty_result = operand_is_empty(F[i]);
            for (size_t i = 0; i < F.size() && !empty_result; ++i)
                for (size_t j = i + 1; j < F.size() && !empty_result; ++j)
                    empty_result = !boxes_overlap(V[i], V[j]);
        } else if (typed->type == BooleanType::Minus) {
            empty_result = F.empty() || operand_is_empty(F[0]);
        }
    }
    if (empty_result) {
        detail::check_operands(V, F);
        VC.resize(0, 3);
        FC.resize(0, 3);
        J.resize(0);
        return;
    }
    std::vector<Notice> scratch;
    detail::run_boolean(V, F, winding, keep, VC, FC, J, notices ? *notices : scratch, options,
                        [&V, &F]() { detail::check_operands(V, F); }, covering);
}

}  // namespace

void mesh_boolean(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                  BooleanType type, VertexMatrix& VC, FaceMatrix& FC, BirthVector& J,
                  std::vector<Notice>* notices, const BooleanOptions& options) {
    WindingRule winding;
    KeepRule keep;
    boolean_type_to_rules(type, winding, keep);
    solve(V, F, winding, keep, VC, FC, J, notices, options);
}

void mesh_boolean(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F,
                  const WindingRule& winding, const KeepRule& keep,
                  VertexMatrix& VC, FaceMatrix& FC, BirthVector& J, std::vector<Notice>* notices,
                  const BooleanOptions& options) {
    solve(V, F, winding, keep, VC, FC, J, notices, options);
}

void barycentric_coordinates(const Eigen::MatrixXd& P, const Eigen::RowVector3d& A,
                             const Eigen::RowVector3d& B, const Eigen::RowVector3d& C,
                             Eigen::MatrixXd& L) {
    L.resize(P.rows(), 3);
    const Eigen::RowVector3d e0 = B - A, e1 = C - A;
    const double d00 = e0.dot(e0), d01 = e0.dot(e1), d11 = e1.dot(e1);
    const double denom = d00 * d11 - d01 * d01;
    for (Eigen::Index i = 0; i < P.rows(); ++i) {
        if (!(std::abs(denom) > 0.0)) {
            // A triangle without area has no weights of its own: share them evenly.
            L.row(i).setConstant(1.0 / 3.0);
            continue;
        }
        const Eigen::RowVector3d e2 = P.row(i).leftCols<3>() - A;
        const double d20 = e2.dot(e0), d21 = e2.dot(e1);
        const double v = (d11 * d20 - d01 * d21) / denom;
        const double w = (d00 * d21 - d01 * d20) / denom;
        L(i, 0) = 1.0 - v - w;
        L(i, 1) = v;
        L(i, 2) = w;
    }
}

namespace detail {

bool operands_readable(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F) {
    if (V.size() != F.size()) return false;
    for (size_t i = 0; i < V.size(); ++i) {
        if (!V[i].allFinite()) return false;
        const int n = static_cast<int>(V[i].rows());
        if (F[i].size() > 0 && (F[i].minCoeff() < 0 || F[i].maxCoeff() >= n)) return false;
    }
    return true;
}

namespace {

// Operand i's points are finite and its triangles name points it has.
void check_references(const VertexMatrix& V, const FaceMatrix& F, int i) {
    if (!V.allFinite()) {
        throw not_solid(i, "it has a vertex that is not a finite point");
    }
    const Eigen::Index n = V.rows();
    for (Eigen::Index r = 0; r < F.rows(); ++r) {
        for (int c = 0; c < 3; ++c) {
            const int v = F(r, c);
            if (v < 0 || v >= n) {
                std::ostringstream m;
                m << "triangle " << r << " refers to vertex " << v << ", which does not exist";
                throw not_solid(i, m.str());
            }
        }
    }
}

// One use of an edge by a proper triangle, bucketed by the edge's smaller vertex.
struct EdgeUse {
    int other;
    int forward;  // 1 for a->b with a < b, 0 for the other way
};

// The uses of the edges of the proper triangles of F: those of the edges from vertex a are
// uses[start[a] .. start[a + 1]).
void edge_uses(const FaceMatrix& F, Eigen::Index vertices, std::vector<int>& start, std::vector<EdgeUse>& uses) {
    start.assign(static_cast<size_t>(vertices) + 1, 0);
    for (Eigen::Index r = 0; r < F.rows(); ++r) {
        if (!is_proper_face(F, r)) continue;
        for (int c = 0; c < 3; ++c)
            ++start[static_cast<size_t>(std::min(F(r, c), F(r, (c + 1) % 3))) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    uses.resize(static_cast<size_t>(start.back()));
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (Eigen::Index r = 0; r < F.rows(); ++r) {
        if (!is_proper_face(F, r)) continue;
        for (int c = 0; c < 3; ++c) {
            const int a = F(r, c), b = F(r, (c + 1) % 3);
            uses[static_cast<size_t>(fill[static_cast<size_t>(std::min(a, b))]++)] = EdgeUse{std::max(a, b), a < b ? 1 : 0};
        }
    }
}

// Operand i is closed and consistently oriented: each edge is used as often from a to b as
// from b to a.
void check_closed(const VertexMatrix& V, const FaceMatrix& F, int i) {
    std::vector<int> start;
    std::vector<EdgeUse> uses;
    edge_uses(F, V.rows(), start, uses);
    for (size_t a = 0; a + 1 < start.size(); ++a) {
        const auto first = uses.begin() + start[a], last = uses.begin() + start[a + 1];
        std::sort(first, last, [](const EdgeUse& x, const EdgeUse& y) { return x.other < y.other; });
        for (auto k = first; k != last;) {
            auto e = k;
            int forward = 0, backward = 0;
            for (; e != last && e->other == k->other; ++e) (e->forward ? forward : backward)++;
            if (forward != backward) {
                std::ostringstream m;
                m.precision(15);
                m << "its surface is open or not consistently oriented at the edge from ("
                  << V(static_cast<Eigen::Index>(a), 0) << ", " << V(static_cast<Eigen::Index>(a), 1) << ", "
                  << V(static_cast<Eigen::Index>(a), 2) << ") to (" << V(k->other, 0) << ", " << V(k->other, 1)
                  << ", " << V(k->other, 2) << ") (" << forward << " triangle(s) one way, " << backward
                  << " the other)";
                throw not_solid(i, m.str());
            }
            k = e;
        }
    }
}

}  // namespace

void check_operands(const std::vector<VertexMatrix>& V, const std::vector<FaceMatrix>& F) {
    if (V.size() != F.size()) {
        std::ostringstream m;
        m << "mesh_boolean: " << V.size() << " vertex matrices but " << F.size()
          << " face matrices";
        throw not_solid(-1, m.str());
    }
    for (size_t i = 0; i < V.size(); ++i) {
        check_references(V[i], F[i], static_cast<int>(i));
        check_closed(V[i], F[i], static_cast<int>(i));
    }
}

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
