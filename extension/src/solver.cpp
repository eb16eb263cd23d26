#include "carvex/solver.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include <boost/make_shared.hpp>

#include "carvex/boolean_operation.h"
#include "carvex/names.h"
#include "ci/param.h"

namespace carvexsketchup {

namespace {

// Fewer than two operands make no Boolean: such an operation's own result is empty.
bool tooFewOperands(const TreeData& node, const std::vector<SolverDataPtr>& childResults) {
    return node.getType() == TREE_DATA_OPERATION && childResults.size() < 2;
}

ConstMeshPtr computeMesh(const TreeData& node, const std::vector<SolverDataPtr>& childResults,
                         const SolverFunctions& functions, VALUE element) {
    switch (node.getType()) {
    case TREE_DATA_TREE:
        // The first active child's mesh object itself.
        return childResults.empty() ? ConstMeshPtr() : childResults.front()->getMesh();
    case TREE_DATA_OPERATION: {
        const OperationType operation = node.getOperation();
        if (!tooFewOperands(node, childResults)) {
            // A placeholder stays out of the Boolean; an empty result is the empty solid.
            ConstMeshList meshes;
            meshes.reserve(childResults.size());
            for (const SolverDataPtr& child : childResults)
                meshes.push_back(child->isPlaceholder() ? ConstMeshPtr() : child->getMesh());
            try {
                return functions.boolean(operation, meshes);
            } catch (const OperandError& e) {
                // Named as the tree shows the child, not by its place in the list.
                if (e.operand() >= childResults.size()) throw;
                throw std::runtime_error("boolean operation: " + childResults[e.operand()]->getLabel() + " " +
                                         e.fault());
            }
        }
        // Fewer than two operands: treated like an operand. Operations are never bound, so this
        // is an empty mesh, not the single operand.
        return functions.extract(element);
    }
    default:
        return functions.extract(element);
    }
}

// A placeholder takes no part in its parent's Boolean: an unbound operand, an operation whose
// operands are all placeholders, and an operation not finished yet (fewer than two operands),
// whose own result is empty whatever its one operand holds.
bool takesNoPart(const TreeData& node, const std::vector<SolverDataPtr>& childResults, VALUE element) {
    switch (node.getType()) {
    case TREE_DATA_OPERAND:
        return element == iface::host_nil;
    case TREE_DATA_OPERATION:
        return tooFewOperands(node, childResults) ||
               std::all_of(childResults.begin(), childResults.end(),
                           [](const SolverDataPtr& child) { return child->isPlaceholder(); });
    default:
        return false;
    }
}

// Why the node's result is empty, for the user; empty when it is not.
std::string emptyReason(const TreeData& node, const std::vector<SolverDataPtr>& childResults,
                        VALUE element, const ConstMeshPtr& mesh) {
    if (mesh && !mesh->isEmpty())
        return std::string();
    switch (node.getType()) {
    case TREE_DATA_TREE:
        if (childResults.empty())
            return "it has no active element";
        return childResults.front()->getEmptyReason();
    case TREE_DATA_OPERATION:
        if (tooFewOperands(node, childResults))
            return quoted(node.getName()) + " needs two operands";
        if (std::all_of(childResults.begin(), childResults.end(),
                        [](const SolverDataPtr& child) { return child->isPlaceholder(); }))
            return "no operand is picked";
        return quoted(node.getName()) + " leaves nothing of its operands";
    default:
        return element == iface::host_nil ? "no operand is picked" : "its solid has no faces";
    }
}

}  // namespace

std::string SolverData::labelOf(const TreeData& node) {
    const std::string& name = node.getName();
    std::string given;
    if (node.getType() == TREE_DATA_OPERAND && ci::get_param("name", node.getParams(), given) && !given.empty())
        return quoted(name);
    return quoted(name) + " (node " + std::to_string(node.getID()) + ")";
}

// The exact Boolean reads its operands and never changes them (it hands back one of them
// unchanged when it is the only one left); only its list type is not const.
MeshPtr SolverFunctions::exactBoolean(OperationType operation, const ConstMeshList& meshes) {
    MeshList operands;
    operands.reserve(meshes.size());
    for (const ConstMeshPtr& mesh : meshes) operands.push_back(std::const_pointer_cast<Mesh>(mesh));
    return booleanOperation(operation, operands);
}

// ---------------------------------------------------------------------------------------------

SolverData::SolverData(TreeDataPtr node, const std::vector<SolverDataPtr>& childResults,
                       const SolverFunctions& functions, VALUE element) {
    if (!node) throw std::invalid_argument("SolverData: no node");
    m_mesh = computeMesh(*node, childResults, functions, element);
    m_generationID = node->getID();
    m_name = node->getName();
    m_label = labelOf(*node);
    m_placeholder = takesNoPart(*node, childResults, element);
    m_emptyReason = emptyReason(*node, childResults, element, m_mesh);
}

SolverData::SolverData(ConstMeshPtr mesh, int generationID, const std::string& name)
    : m_mesh(std::move(mesh)), m_generationID(generationID), m_name(name), m_label(name) {}

// ---------------------------------------------------------------------------------------------

Solver::Solver(SketchUpExtensionModel* model, boost::function<bool(float)> progress,
               SolverFunctions functions)
    : m_extensionModel(model), m_progressCallback(std::move(progress)),
      m_functions(std::move(functions)) {
    if (!m_functions.extract || !m_functions.boolean)
        throw std::invalid_argument("Solver: extraction and Boolean calls must be set");
}

std::vector<SolverDataPtr> Solver::solve(const std::vector<TreeDataPtr>& roots,
                                         const ElementMap& elements, const TreeDone& treeDone) {
    m_newFailures.clear();

    // A result made from an element is out of date when the node is bound to another element now
    // (or to none), however the binding changed.
    std::vector<TreeDataPtr> rebound;
    for (const auto& made : m_madeFrom) {
        const auto now = elements.find(made.first);
        if ((now == elements.end() ? iface::host_nil : now->second) != made.second)
            rebound.push_back(made.first);
    }
    for (const TreeDataPtr& node : rebound)
        invalidate(node);

    // Every node of every tree counts, active or not.
    unsigned long total = 0;
    for (const TreeDataPtr& root : roots)
        if (root) total += 1 + root->getTreeChildrenCount();

    report(0.0f);
    const float step = total == 0 ? 0.0f : 1.0f / static_cast<float>(total);
    float progress = 0.0f;

    std::vector<SolverDataPtr> shown;
    for (const TreeDataPtr& root : roots) {
        bool failed = false;
        std::vector<SolverDataPtr> treeShown;
        solve(root, treeShown, elements, progress, step, failed);
        if (treeDone)
            treeDone(root, treeShown, failed);
        shown.insert(shown.end(), treeShown.begin(), treeShown.end());
    }

    report(1.0f);
    m_dirty = false;
    return shown;
}

SolverDataPtr Solver::solve(const TreeDataPtr& node, std::vector<SolverDataPtr>& shown,
                            const ElementMap& elements, float& progress, float step,
                            bool& failed) {
    failed = false;
    if (!node || !node->active()) return SolverDataPtr();

    const float subtree = static_cast<float>(node->getTreeChildrenCount() + 1) * step;

    auto cached = m_results.find(node);
    if (cached != m_results.end()) {
        if (node->show()) shown.push_back(cached->second);
        progress += subtree;
        report(progress);
        return cached->second;
    }

    // Failed before and not invalidated since: nothing has changed that could make it succeed.
    if (m_failures.count(node) != 0) {
        progress += subtree;
        report(progress);
        failed = true;
        return SolverDataPtr();
    }

    std::vector<SolverDataPtr> childResults;
    bool childFailed = false;
    for (const TreeDataPtr& child : node->getChildren()) {
        bool f = false;
        SolverDataPtr result = solve(child, shown, elements, progress, step, f);
        if (f)
            childFailed = true;
        else if (result)
            childResults.push_back(result);
    }

    SolverDataPtr result;
    if (childFailed) {
        // Without all of its inputs the node has no result; it is tried again once the failed
        // descendant is invalidated, which drops this node too.
        failed = true;
    } else {
        auto bound = elements.find(node);
        const VALUE element = bound == elements.end() ? iface::host_nil : bound->second;
        std::string failure;
        try {
            result = boost::make_shared<SolverData>(node, childResults, m_functions, element);
        } catch (const std::exception& e) {
            failure = e.what();
            if (failure.empty()) failure = "unknown failure";
        } catch (...) {
            failure = "unknown failure";
        }
        if (!result) {
            m_failures[node] = failure;
            m_newFailures.push_back(SolverFailure{node, failure});
            failed = true;
        }
    }

    progress += step;
    report(progress);
    if (!result) return SolverDataPtr();

    m_results[node] = result;
    {
        auto bound = elements.find(node);
        m_madeFrom[node] = bound == elements.end() ? iface::host_nil : bound->second;
    }
    if (node->show()) shown.push_back(result);
    return result;
}

void Solver::report(float progress) {
    // Single-precision sums may pass 1 slightly; the reports never go back.
    if (m_progressCallback) m_progressCallback(std::min(progress, 1.0f));
}

bool Solver::hasFailed(const TreeDataPtr& node) const { return m_failures.count(node) != 0; }

std::vector<SolverFailure> Solver::failuresIn(const TreeDataPtr& root) const {
    std::vector<SolverFailure> found;
    for (const auto& failure : m_failures) {
        TreeDataPtr top = failure.first;
        while (TreeDataPtr parent = top->getParent())
            top = parent;
        if (top == root)
            found.push_back(SolverFailure{failure.first, failure.second});
    }
    return found;
}

void Solver::invalidate() {
    m_results.clear();
    m_madeFrom.clear();
    m_failures.clear();
    m_dirty = true;
}

void Solver::invalidate(TreeDataPtr node) {
    if (!node) return;
    for (TreeDataPtr n = node; n; n = n->getParent()) {
        m_results.erase(n);
        m_madeFrom.erase(n);
        m_failures.erase(n);
    }
    m_dirty = true;
}

}  // namespace carvexsketchup
