// The solver over made-up operand meshes: post-order evaluation, the result cache and its
// invalidation, inactive and unbound nodes, progress, failures that are not retried until an
// input changes, and one evaluation through the real exact Boolean.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <ci/param.h>

#include "carvex/boolean_operation.h"
#include "carvex/solver.h"
#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"
#include "extension/empty_solid_oracle.h"
#include "support/box_mesh.h"
#include "support/mesh_measures.h"

using namespace carvexsketchup;

namespace {

const VALUE nil = iface::host_nil;
const uint64_t firstBooleanMarker = 900;

// A one-triangle mesh whose materials carry a marker, so that a log can say which mesh it is.
MeshPtr markedMesh(uint64_t marker) {
    auto m = std::make_shared<Mesh>();
    m->positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m->frontUVs = m->backUVs = m->normals = std::vector<double>(9, 0.0);
    m->triangles = {0, 1, 2};
    m->frontMaterials = m->backMaterials = {marker};
    return m;
}

std::string tag(const ConstMeshPtr& m) {
    if (!m) return "null";
    if (m->isEmpty()) return "empty";
    const uint64_t marker = m->frontMaterials[0];
    return marker >= firstBooleanMarker ? "*" : std::to_string(marker);
}

// Extraction and Boolean stand-ins that log their calls: "extract:3" for element 3,
// "union(1,2,*)" for a union of the meshes of elements 1 and 2 and a Boolean result.
struct Fakes {
    std::vector<std::string> calls;
    std::set<VALUE> failingElements;
    std::set<std::string> failingOperations;
    uint64_t nextMarker = firstBooleanMarker;

    SolverFunctions functions() {
        SolverFunctions f;
        f.extract = [this](VALUE element) -> MeshPtr {
            calls.push_back("extract:" + (element == nil ? std::string("nil") : std::to_string(element)));
            if (failingElements.count(element)) throw std::runtime_error("element unreadable");
            return element == nil ? std::make_shared<Mesh>() : markedMesh(element);
        };
        f.boolean = [this](OperationType type, const ConstMeshList& meshes) -> MeshPtr {
            const std::string operation = operationTypeName(type);
            std::string call = operation + "(";
            for (std::size_t i = 0; i < meshes.size(); ++i) call += (i ? "," : "") + tag(meshes[i]);
            calls.push_back(call + ")");
            if (failingOperations.count(operation)) throw std::runtime_error("Boolean failed");
            return markedMesh(nextMarker++);
        };
        return f;
    }
    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
};

template <typename T>
void setParam(const TreeDataPtr& node, const char* key, const T& value) {
    any_map params = node->getParams();
    ci::set_param(key, params, value);
    node->setParams(params);
}

// Two trees:
//   T (tree, shown)             T2 (tree, shown)
//     U union (shown)             V difference
//       A -> 1, B -> 2              E -> 5, F -> 6
//       I intersection
//         C -> 3, D -> 4
struct Project {
    TreeDataManager manager;
    TreeDataPtr T, U, A, B, I, C, D, T2, V, E, F;
    Solver::ElementMap elements;

    Project() {
        T = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
        U = manager.createTreeData(TREE_DATA_OPERATION, T);
        A = manager.createTreeData(TREE_DATA_OPERAND, U);
        B = manager.createTreeData(TREE_DATA_OPERAND, U);
        I = manager.createTreeData(TREE_DATA_OPERATION, U);
        C = manager.createTreeData(TREE_DATA_OPERAND, I);
        D = manager.createTreeData(TREE_DATA_OPERAND, I);
        T2 = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
        V = manager.createTreeData(TREE_DATA_OPERATION, T2);
        E = manager.createTreeData(TREE_DATA_OPERAND, V);
        F = manager.createTreeData(TREE_DATA_OPERAND, V);
        setParam(U, "show", true);
        setParam(I, "operation", std::string("intersection"));
        setParam(V, "operation", std::string("difference"));
        elements = {{A, 1}, {B, 2}, {C, 3}, {D, 4}, {E, 5}, {F, 6}};
    }
    std::vector<TreeDataPtr> roots() const { return {T, T2}; }
};

std::vector<int> ids(const std::vector<SolverDataPtr>& results) {
    std::vector<int> out;
    for (const auto& r : results) out.push_back(r->getGenerationID());
    return out;
}

class SolverTest : public ::testing::Test {
protected:
    Project p;
    Fakes fakes;
    std::vector<float> reports;
    Solver solver{nullptr, [this](float f) { reports.push_back(f); return true; }, fakes.functions()};

    std::vector<SolverDataPtr> solve(const std::vector<TreeDataPtr>& roots) {
        reports.clear();
        return solver.solve(roots, p.elements);
    }
    std::vector<SolverDataPtr> solve() { return solve(p.roots()); }
};

void expectProgressSound(const std::vector<float>& reports) {
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), 0.0f);
    EXPECT_EQ(reports.back(), 1.0f);
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1], reports[i]) << "report " << i;
        EXPECT_LE(reports[i], 1.0f) << "report " << i;
    }
}

TEST_F(SolverTest, EvaluatesInPostOrderAndHandsBackShownResults) {
    EXPECT_TRUE(solver.isDirty());
    std::vector<SolverDataPtr> shown = solve();

    EXPECT_EQ(fakes.take(), (std::vector<std::string>{
                                "extract:1", "extract:2", "extract:3", "extract:4",
                                "intersection(3,4)", "union(1,2,*)",
                                "extract:5", "extract:6", "difference(5,6)"}));
    // Operands and the unshown operations are not listed; a node after its descendants.
    ASSERT_EQ(ids(shown), (std::vector<int>{p.U->getID(), p.T->getID(), p.T2->getID()}));
    EXPECT_EQ(shown[0]->getName(), "union");
    EXPECT_EQ(shown[1]->getName(), p.T->getName());
    // A tree passes its first child's mesh object on.
    EXPECT_EQ(shown[1]->getMesh(), shown[0]->getMesh());
    EXPECT_EQ(tag(shown[2]->getMesh()), "*");
    EXPECT_FALSE(solver.isDirty());
    EXPECT_TRUE(solver.getNewFailures().empty());

    // Every node active: a report at the start, one per node and one at the end.
    expectProgressSound(reports);
    EXPECT_EQ(reports.size(), 11u + 2u);
}

TEST_F(SolverTest, BooleanReceivesTheChildrenMeshObjects) {
    std::vector<ConstMeshList> operands;
    SolverFunctions f = fakes.functions();
    SolverFunctions spy = f;
    spy.boolean = [&](OperationType op, const ConstMeshList& meshes) {
        operands.push_back(meshes);
        return f.boolean(op, meshes);
    };
    std::map<VALUE, ConstMeshPtr> extracted;
    spy.extract = [&](VALUE e) {
        MeshPtr m = f.extract(e);
        extracted[e] = m;
        return m;
    };
    Solver s(nullptr, [](float) { return true; }, spy);
    std::vector<SolverDataPtr> shown = s.solve({p.T}, p.elements);

    ASSERT_EQ(operands.size(), 2u);
    EXPECT_EQ(operands[0], (ConstMeshList{extracted[3], extracted[4]}));
    ASSERT_EQ(operands[1].size(), 3u);
    EXPECT_EQ(operands[1][0], extracted[1]);
    EXPECT_EQ(operands[1][1], extracted[2]);
    EXPECT_EQ(tag(operands[1][2]), "*");
}

TEST_F(SolverTest, SecondEvaluationReusesEveryCachedResult) {
    std::vector<SolverDataPtr> first = solve();
    fakes.take();
    std::vector<SolverDataPtr> second = solve();

    EXPECT_TRUE(fakes.take().empty());
    // Only the cached roots are listed, as the same objects; their descendants are not again.
    ASSERT_EQ(ids(second), (std::vector<int>{p.T->getID(), p.T2->getID()}));
    EXPECT_EQ(second[0], first[1]);
    EXPECT_EQ(second[1], first[2]);
    // Each root jumps by its whole subtree: 0, 7/11, 1, 1.
    expectProgressSound(reports);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_FLOAT_EQ(reports[1], 7.0f / 11.0f);
    EXPECT_FALSE(solver.isDirty());
}

// A binding that changed without anyone saying so (the element went, the node was bound to
// another one) still drops the result made from the old element, and its ancestors'.
TEST_F(SolverTest, AResultMadeFromAnotherElementIsMadeAgain) {
    solve();
    fakes.take();
    p.elements.erase(p.A);   // A unbound
    p.elements[p.E] = 7;     // E bound elsewhere
    solve();
    EXPECT_EQ(fakes.take(), (std::vector<std::string>{"extract:nil", "union(null,2,*)", "extract:7",
                                                      "difference(7,6)"}));
    solve();
    EXPECT_TRUE(fakes.take().empty()) << "the new bindings' results are kept";
}

struct InvalidationCase {
    const char* name;
    TreeDataPtr Project::*node;
    std::vector<std::string> calls;
    std::vector<TreeDataPtr Project::*> dropped;  // the node and its ancestors
};

TEST_F(SolverTest, InvalidationDropsTheNodeAndItsAncestorsOnly) {
    const std::vector<InvalidationCase> cases = {
        {"nested operand", &Project::C, {"extract:3", "intersection(3,4)", "union(1,2,*)"},
         {&Project::C, &Project::I, &Project::U, &Project::T}},
        {"nested operation", &Project::I, {"intersection(3,4)", "union(1,2,*)"},
         {&Project::I, &Project::U, &Project::T}},
        {"operand", &Project::A, {"extract:1", "union(1,2,*)"},
         {&Project::A, &Project::U, &Project::T}},
        {"tree", &Project::T, {}, {&Project::T}},
        {"operand of the other tree", &Project::F, {"extract:6", "difference(5,6)"},
         {&Project::F, &Project::V, &Project::T2}},
    };
    for (const InvalidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        Fakes f;
        Solver s(nullptr, [](float) { return true; }, f.functions());
        std::map<int, SolverDataPtr> before;
        for (const auto& r : s.solve(project.roots(), project.elements)) before[r->getGenerationID()] = r;
        f.take();

        s.invalidate(project.*c.node);
        EXPECT_TRUE(s.isDirty());
        std::vector<SolverDataPtr> shown = s.solve(project.roots(), project.elements);
        EXPECT_EQ(f.take(), c.calls);

        std::set<int> dropped;
        for (auto member : c.dropped) dropped.insert((project.*member)->getID());
        for (const auto& r : shown) {
            ASSERT_TRUE(before.count(r->getGenerationID()));
            if (dropped.count(r->getGenerationID())) {
                EXPECT_NE(r, before[r->getGenerationID()]) << "node " << r->getGenerationID();
            } else {
                EXPECT_EQ(r, before[r->getGenerationID()]) << "node " << r->getGenerationID();
            }
        }
        // Every shown node on the dropped path is listed again, recomputed.
        for (int id : {project.U->getID(), project.T->getID(), project.T2->getID()})
            if (dropped.count(id)) {
                EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                        [&](const SolverDataPtr& r) { return r->getGenerationID() == id; }));
            }
    }
}

TEST_F(SolverTest, DroppingEverythingRecomputesEverything) {
    solve();
    fakes.take();
    solver.invalidate();
    EXPECT_TRUE(solver.isDirty());
    solve();
    EXPECT_EQ(fakes.take().size(), 9u);
}

// An activated tree that was never evaluated has nothing cached; invalidating it must still mark
// the project changed, or automatic update would never pick it up.
TEST_F(SolverTest, InvalidatingAnUncachedNodeMarksTheSolverDirty) {
    setParam(p.T2, "active", false);
    solve();
    ASSERT_FALSE(solver.isDirty());
    setParam(p.T2, "active", true);
    solver.invalidate(p.T2);
    EXPECT_TRUE(solver.isDirty());
    fakes.take();
    EXPECT_EQ(ids(solve()), (std::vector<int>{p.T->getID(), p.T2->getID()}));
    EXPECT_EQ(fakes.take(), (std::vector<std::string>{"extract:5", "extract:6", "difference(5,6)"}));
}

struct ShapeCase {
    const char* name;
    std::vector<TreeDataPtr Project::*> inactive;
    std::vector<TreeDataPtr Project::*> unbound;
    std::vector<std::string> calls;
    std::vector<TreeDataPtr Project::*> shown;
    std::string treeMesh;  // tag of T's mesh
};

TEST_F(SolverTest, InactiveUnboundAndShortOperations) {
    const std::vector<ShapeCase> cases = {
        {"all active", {}, {},
         {"extract:1", "extract:2", "extract:3", "extract:4", "intersection(3,4)", "union(1,2,*)"},
         {&Project::U, &Project::T}, "*"},
        {"inactive operand drops out", {&Project::A}, {},
         {"extract:2", "extract:3", "extract:4", "intersection(3,4)", "union(2,*)"},
         {&Project::U, &Project::T}, "*"},
        {"inactive operation is not visited", {&Project::I}, {},
         {"extract:1", "extract:2", "union(1,2)"}, {&Project::U, &Project::T}, "*"},
        // Not finished: empty, and no part of its parent, as an unbound operand.
        {"operation with one active child is empty and takes no part", {&Project::C}, {},
         {"extract:1", "extract:2", "extract:4", "extract:nil", "union(1,2,null)"},
         {&Project::U, &Project::T}, "*"},
        {"operation without active child is empty and takes no part", {&Project::C, &Project::D}, {},
         {"extract:1", "extract:2", "extract:nil", "union(1,2,null)"},
         {&Project::U, &Project::T}, "*"},
        {"unbound operand takes no part", {}, {&Project::A},
         {"extract:nil", "extract:2", "extract:3", "extract:4", "intersection(3,4)",
          "union(null,2,*)"},
         {&Project::U, &Project::T}, "*"},
        {"operation over placeholders only takes no part", {}, {&Project::C, &Project::D},
         {"extract:1", "extract:2", "extract:nil", "extract:nil", "intersection(null,null)",
          "union(1,2,null)"},
         {&Project::U, &Project::T}, "*"},
        {"tree without active child has no mesh", {&Project::U}, {}, {}, {&Project::T}, "null"},
        {"inactive tree", {&Project::T}, {}, {}, {}, ""},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        for (auto member : c.inactive) setParam(project.*member, "active", false);
        for (auto member : c.unbound) project.elements.erase(project.*member);
        Fakes f;
        std::vector<float> r;
        Solver s(nullptr, [&](float x) { r.push_back(x); return true; }, f.functions());
        std::vector<SolverDataPtr> shown = s.solve({project.T}, project.elements);

        EXPECT_EQ(f.calls, c.calls);
        std::vector<int> expected;
        for (auto member : c.shown) expected.push_back((project.*member)->getID());
        ASSERT_EQ(ids(shown), expected);
        if (!shown.empty()) {
            EXPECT_EQ(tag(shown.back()->getMesh()), c.treeMesh);
        }
        expectProgressSound(r);
        // Inactive nodes count but are never reached: the last report before the end is below 1.
        if (!c.inactive.empty()) {
            EXPECT_LT(r[r.size() - 2], 1.0f);
        }
    }
}

TEST_F(SolverTest, TreePassesOnItsFirstActiveChild) {
    TreeDataPtr W = p.manager.createTreeData(TREE_DATA_OPERATION, p.T);  // second child of T
    TreeDataPtr G = p.manager.createTreeData(TREE_DATA_OPERAND, W);
    TreeDataPtr H = p.manager.createTreeData(TREE_DATA_OPERAND, W);
    setParam(W, "show", true);
    p.elements[G] = 7;
    p.elements[H] = 8;

    std::vector<SolverDataPtr> shown = solve({p.T});
    ASSERT_EQ(ids(shown), (std::vector<int>{p.U->getID(), W->getID(), p.T->getID()}));
    EXPECT_EQ(shown[2]->getMesh(), shown[0]->getMesh());

    setParam(p.U, "active", false);
    solver.invalidate(p.U);
    shown = solve({p.T});
    ASSERT_EQ(ids(shown), (std::vector<int>{W->getID(), p.T->getID()}));
    EXPECT_EQ(shown[1]->getMesh(), shown[0]->getMesh());
}

TEST_F(SolverTest, ProgressWithoutTreesAndOverManyNodes) {
    EXPECT_TRUE(solve({}).empty());
    EXPECT_EQ(reports, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_FALSE(solver.isDirty());

    // Ten nodes: ten single-precision steps of 0.1 add up to just above 1.
    TreeDataPtr tree = p.manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
    TreeDataPtr op = p.manager.createTreeData(TREE_DATA_OPERATION, tree);
    for (int i = 0; i < 8; ++i) p.elements[p.manager.createTreeData(TREE_DATA_OPERAND, op)] = 10 + i;
    solve({tree});
    EXPECT_EQ(reports.size(), 12u);
    expectProgressSound(reports);
}

struct FailureCase {
    const char* name;
    VALUE failingElement;
    std::string failingOperation;
    std::string failingCall;
    TreeDataPtr Project::*failed;
    TreeDataPtr Project::*changed;  // an input of the failed node
};

// A node that fails is tried once, reported once, and left alone until an input changes; the
// other trees are evaluated and handed back as usual.
TEST_F(SolverTest, FailureIsKeptUntilAnInputChanges) {
    const std::vector<FailureCase> cases = {
        {"Boolean", 0, "intersection", "intersection(3,4)", &Project::I, &Project::D},
        {"extraction", 3, "", "extract:3", &Project::C, &Project::C},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        Fakes f;
        if (c.failingElement) f.failingElements.insert(c.failingElement);
        if (!c.failingOperation.empty()) f.failingOperations.insert(c.failingOperation);
        std::vector<float> r;
        Solver s(nullptr, [&](float x) { r.push_back(x); return true; }, f.functions());
        auto attempts = [&] {
            std::vector<std::string> calls = f.take();
            return std::count(calls.begin(), calls.end(), c.failingCall);
        };
        const TreeDataPtr failed = project.*c.failed;

        std::vector<SolverDataPtr> shown = s.solve(project.roots(), project.elements);
        EXPECT_EQ(attempts(), 1);
        ASSERT_EQ(s.getNewFailures().size(), 1u);
        EXPECT_EQ(s.getNewFailures()[0].node, failed);
        EXPECT_FALSE(s.getNewFailures()[0].message.empty());
        EXPECT_TRUE(s.hasFailed(failed));
        // Nothing is handed back for the failed node's ancestors; the other tree is.
        EXPECT_EQ(ids(shown), (std::vector<int>{project.T2->getID()}));
        expectProgressSound(r);
        EXPECT_FALSE(s.isDirty());

        // Repeated evaluations neither try again nor report again.
        for (int i = 0; i < 2; ++i) {
            shown = s.solve(project.roots(), project.elements);
            EXPECT_TRUE(f.take().empty());
            EXPECT_TRUE(s.getNewFailures().empty());
            EXPECT_EQ(ids(shown), (std::vector<int>{project.T2->getID()}));
        }
        // A change above the failed node is no change of its inputs.
        s.invalidate(project.T);
        s.solve(project.roots(), project.elements);
        EXPECT_EQ(attempts(), 0);
        EXPECT_TRUE(s.hasFailed(failed));

        // A changed input: tried again, once; now it succeeds and the path is computed.
        f.failingElements.clear();
        f.failingOperations.clear();
        s.invalidate(project.*c.changed);
        EXPECT_FALSE(s.hasFailed(failed));
        shown = s.solve(project.roots(), project.elements);
        EXPECT_EQ(attempts(), 1);
        EXPECT_TRUE(s.getNewFailures().empty());
        EXPECT_EQ(ids(shown), (std::vector<int>{project.U->getID(), project.T->getID(),
                                                project.T2->getID()}));
    }
}

TEST_F(SolverTest, FailureThatPersistsIsReportedAgainAfterAChange) {
    fakes.failingOperations.insert("difference");
    solve();
    ASSERT_EQ(solver.getNewFailures().size(), 1u);
    solver.invalidate(p.E);
    solve();
    ASSERT_EQ(solver.getNewFailures().size(), 1u);
    EXPECT_EQ(solver.getNewFailures()[0].node, p.V);
    // Dropping everything forgets failures as well.
    solver.invalidate();
    EXPECT_FALSE(solver.hasFailed(p.V));
}

// A failure that lies with one operand names it as the tree shows it, not by its place among the
// operands handed to the Boolean (which leaves inactive children out).
TEST_F(SolverTest, AFailingOperandIsNamedAsTheTreeShowsIt) {
    setParam(p.A, "active", false);
    p.B->setName("Peg");
    for (std::size_t operand : {std::size_t(0), std::size_t(1)}) {
        SolverFunctions f = fakes.functions();
        f.boolean = [operand](OperationType type, const ConstMeshList&) -> MeshPtr {
            if (type == OperationType::Union) throw OperandError(operand, "is not solid: an open edge");
            return markedMesh(firstBooleanMarker);
        };
        Solver s(nullptr, [](float) { return true; }, f);
        s.solve({p.T}, p.elements);
        ASSERT_EQ(s.getNewFailures().size(), 1u);
        EXPECT_EQ(s.getNewFailures()[0].node, p.U);
        const std::string expected =
            operand == 0 ? "boolean operation: \"Peg\" is not solid: an open edge"
                         : "boolean operation: \"intersection\" (node " + std::to_string(p.I->getID()) +
                               ") is not solid: an open edge";
        EXPECT_EQ(s.getNewFailures()[0].message, expected);
    }
}

// An operation whose stored text names no operation fails with that text; nothing is combined
// for it, and its ancestors wait for it.
TEST_F(SolverTest, AnUnknownOperationFailsTheNode) {
    setParam(p.I, "operation", std::string("intersect"));
    const std::vector<SolverDataPtr> shown = solve();
    ASSERT_EQ(solver.getNewFailures().size(), 1u);
    EXPECT_EQ(solver.getNewFailures()[0].node, p.I);
    EXPECT_EQ(solver.getNewFailures()[0].message, "unknown operation \"intersect\"");
    EXPECT_EQ(ids(shown), (std::vector<int>{p.T2->getID()}));
    for (const std::string& call : fakes.take()) EXPECT_EQ(call.find("intersect"), std::string::npos) << call;

    // A record read without the key fails the same way rather than combining nothing.
    any_map params = p.V->getParams();
    params.erase("operation");
    p.V->setParams(params);
    solver.invalidate();
    solve();
    ASSERT_EQ(solver.getNewFailures().size(), 2u);
    EXPECT_EQ(solver.getNewFailures()[1].node, p.V);
    EXPECT_EQ(solver.getNewFailures()[1].message, "the operation is not set");
}

// ---------------------------------------------------------------------------------------------
// Through the real exact Boolean.

MeshPtr box(double x0, double y0, double z0, double size) {
    const double lo[3] = {x0, y0, z0}, hi[3] = {x0 + size, y0 + size, z0 + size};
    auto m = std::make_shared<Mesh>();
    for (int i = 0; i < 8; ++i) {
        const auto p = carvex_test::boxCorner(i, lo, hi);
        m->positions.insert(m->positions.end(), p.begin(), p.end());
        m->extendBounds(p[0], p[1], p[2]);
    }
    m->frontUVs = m->backUVs = m->normals = std::vector<double>(24, 0.0);
    m->triangles.assign(carvex_test::kBoxTriangles.begin(), carvex_test::kBoxTriangles.end());
    m->frontMaterials = m->backMaterials = std::vector<uint64_t>(12, nil);
    return m;
}

TEST(SolverExactBoolean, OverlappingBoxes) {
    ASSERT_DOUBLE_EQ(carvex_test::signedVolume(*box(0, 0, 0, 2)), 8.0);  // the oracle itself

    const std::vector<std::pair<std::string, double>> cases = {
        {"union", 15.0}, {"intersection", 1.0}, {"difference", 7.0}, {"symmetric difference", 14.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TreeDataManager manager;
        TreeDataPtr tree = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
        TreeDataPtr op = manager.createTreeData(TREE_DATA_OPERATION, tree);
        TreeDataPtr a = manager.createTreeData(TREE_DATA_OPERAND, op);
        TreeDataPtr b = manager.createTreeData(TREE_DATA_OPERAND, op);
        setParam(op, "operation", c.first);

        SolverFunctions f;
        f.boolean = &SolverFunctions::exactBoolean;
        f.extract = [](VALUE e) { return e == 1 ? box(0, 0, 0, 2) : box(1, 1, 1, 2); };
        Solver solver(nullptr, [](float) { return true; }, f);
        std::vector<SolverDataPtr> shown = solver.solve({tree}, {{a, 1}, {b, 2}});

        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(shown[0]->getMesh());
        EXPECT_NEAR(carvex_test::signedVolume(*shown[0]->getMesh()), c.second, 1e-9);
        EXPECT_TRUE(solver.getNewFailures().empty());
    }
}

// The result of a child operation that is empty, and an operand whose solid is empty, are the
// empty solid in every operation of their parent (checked against the box oracle); only an
// operand not picked yet stays out.
TEST(SolverExactBoolean, EmptyChildrenAreTheEmptySolid) {
    using carvex_test::BoxOrEmpty;
    // Children of the operation under test: C and D boxes, I an intersection of two boxes apart,
    // E an operand bound to a solid without faces, P an operand not picked.
    const BoxOrEmpty C{false, {0, 0, 0}, {2, 2, 2}}, D{false, {1, 1, 1}, {3, 3, 3}}, E = carvex_test::kEmptySolid;
    const std::vector<std::pair<std::string, std::vector<BoxOrEmpty>>> shapes = {
        {"CI", {C, E}}, {"IC", {E, C}}, {"CE", {C, E}}, {"EC", {E, C}}, {"CDI", {C, D, E}},
        {"ICD", {E, C, D}}, {"CP", {C}}, {"PC", {C}}, {"PIC", {E, C}},
    };
    for (OperationType operation : carvex_test::kAllOperations) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(operationTypeName(operation)) + " over " + shape.first);
            TreeDataManager manager;
            TreeDataPtr tree = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
            TreeDataPtr op = manager.createTreeData(TREE_DATA_OPERATION, tree);
            setParam(op, "operation", std::string(operationTypeName(operation)));
            Solver::ElementMap elements;
            for (char child : shape.first) {
                if (child == 'I') {
                    TreeDataPtr inner = manager.createTreeData(TREE_DATA_OPERATION, op);
                    setParam(inner, "operation", std::string("intersection"));
                    elements[manager.createTreeData(TREE_DATA_OPERAND, inner)] = 3;
                    elements[manager.createTreeData(TREE_DATA_OPERAND, inner)] = 4;
                    continue;
                }
                TreeDataPtr operand = manager.createTreeData(TREE_DATA_OPERAND, op);
                if (child != 'P') elements[operand] = child == 'C' ? 1 : child == 'D' ? 2 : 5;
            }
            SolverFunctions f;
            f.boolean = &SolverFunctions::exactBoolean;
            f.extract = [](VALUE e) {
                switch (e) {
                case 1: return box(0, 0, 0, 2);
                case 2: return box(1, 1, 1, 2);
                case 3: return box(10, 10, 10, 1);
                case 4: return box(20, 20, 20, 1);
                default: return std::make_shared<Mesh>();
                }
            };
            Solver solver(nullptr, [](float) { return true; }, f);
            std::vector<SolverDataPtr> shown = solver.solve({tree}, elements);

            ASSERT_TRUE(solver.getNewFailures().empty()) << solver.getNewFailures()[0].message;
            ASSERT_EQ(shown.size(), 1u);
            ASSERT_TRUE(shown[0]->getMesh());
            const carvex_test::BoxOracle want = carvex_test::emptySolidOracle(operation, shape.second);
            const Mesh& result = *shown[0]->getMesh();
            if (want.volume == 0) {
                EXPECT_TRUE(result.isEmpty()) << result.triangleCount() << " triangles";
            } else {
                EXPECT_NEAR(carvex_test::signedVolume(result), want.volume, 1e-9);
            }
        }
    }
}

}  // namespace
