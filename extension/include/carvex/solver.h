#pragma once
// Evaluation of the Boolean trees of one model, with a result cached for every evaluated node.
//
// The solver walks each active tree in post-order. A node whose result is cached is served from
// the cache without visiting its subtree; every other node gets a `SolverData` computed from the
// results of its active children. Dropping a node's result (`invalidate(node)`) drops the results
// of all its ancestors too, so the next evaluation recomputes exactly the changed path. A cached
// result made from an element is dropped the same way when the next evaluation finds its node
// bound to another element, or to none, however the binding changed.
//
// A result, and the mesh it holds, is never changed after it was made: the cache, the parent that
// combines it, the list of shown results and the writer all share the same objects.
//
// A node whose result cannot be computed (the Boolean or the extraction throws) is remembered as
// failed: the evaluation goes on with the rest of the trees, the failure is handed to the caller
// once (`getNewFailures()` after that evaluation), and later evaluations skip the node and its
// ancestors without trying again until the node or one of its descendants is invalidated.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "carvex/mesh.h"
#include "carvex/mesh_extractor.h"
#include "carvex/operation_type.h"
#include "carvex/tree_data.h"
#include "framework/host_value.h"

namespace carvexsketchup {

// A result mesh: shared and never changed again once it belongs to a result.
typedef std::shared_ptr<const Mesh> ConstMeshPtr;
typedef std::vector<ConstMeshPtr> ConstMeshList;

// The two calls through which a node's result is made. Both default to the real ones (the mesh
// extractor of the model and the exact Boolean); tests put their own in.
struct SolverFunctions {
    // The faces of a bound element as a new mesh; a new empty mesh for nil.
    boost::function<MeshPtr(VALUE element)> extract;
    // The Boolean over the meshes in order (a null entry takes no part, an empty mesh is the empty
    // solid); never null. A failure that lies with one operand is an OperandError.
    boost::function<MeshPtr(OperationType operation, const ConstMeshList& meshes)> boolean;

    // The real calls for the model: its mesh extractor and the exact Boolean.
    static SolverFunctions defaults(SketchUpExtensionModel* model);
    // The exact Boolean over result meshes; it never changes its operands.
    static MeshPtr exactBoolean(OperationType operation, const ConstMeshList& meshes);
};

class SolverData;
typedef boost::shared_ptr<SolverData> SolverDataPtr;

// The result of one node: its mesh, the node's id (which tags the node's result group in the
// model) and the node's display name at evaluation time.
class SolverData {
public:
    // Computes the node's result from the results of its active children (in child order) and
    // the element bound to the node (nil when unbound):
    //  - tree: the first child result's mesh, shared; no mesh without a child result;
    //  - operation with two or more child results: the Boolean named by "operation", in which
    //    placeholders take no part and every other empty result is the empty solid;
    //  - operation with fewer, and operand: the mesh extracted from the element (empty for nil);
    //    such an operation is a placeholder: it is not finished and takes no part in its parent.
    // An operation whose "operation" names no operation fails (std::invalid_argument), and so
    // does the Boolean; a failure that lies with one child names it by its label.
    SolverData(TreeDataPtr node, const std::vector<SolverDataPtr>& childResults,
               const SolverFunctions& functions, VALUE element);
    // The same with the real extraction and Boolean of the model.
    SolverData(TreeDataPtr node, const std::vector<SolverDataPtr>& childResults,
               SketchUpExtensionModel* model, VALUE element)
        : SolverData(node, childResults, SolverFunctions::defaults(model), element) {}
    // A result made elsewhere.
    SolverData(ConstMeshPtr mesh, int generationID, const std::string& name);

    // The node as the tree shows it, for messages (see getLabel).
    static std::string labelOf(const TreeData& node);

    // The result mesh; null for a tree without an active child.
    ConstMeshPtr getMesh() const { return m_mesh; }
    int getGenerationID() const { return m_generationID; }
    const std::string& getName() const { return m_name; }
    // The node as the tree shows it, for messages: an operand's name ("Operand #4"), or the
    // shown text with the node's id where that text alone does not tell the node
    // ("\"union\" (node 5)", a placeholder's hint with its id).
    const std::string& getLabel() const { return m_label; }
    // The node takes no part in its parent's Boolean: an unbound operand, an operation whose
    // child results are all placeholders, or one with fewer than two child results.
    bool isPlaceholder() const { return m_placeholder; }
    // Why the result is empty, as the user is told ("no operand is picked", "\"union\" needs
    // two operands"); empty when the result is not.
    const std::string& getEmptyReason() const { return m_emptyReason; }

private:
    ConstMeshPtr m_mesh;
    int m_generationID = -1;
    std::string m_name;
    std::string m_label;
    std::string m_emptyReason;
    bool m_placeholder = false;
};

// A node whose result could not be computed, and why.
struct SolverFailure {
    TreeDataPtr node;
    std::string message;
};

class Solver {
public:
    typedef std::map<TreeDataPtr, VALUE> ElementMap;

    // Empty cache, dirty. `progress` receives the fraction done, 0 to 1; its answer is ignored.
    Solver(SketchUpExtensionModel* model, boost::function<bool(float)> progress)
        : Solver(model, std::move(progress), SolverFunctions::defaults(model)) {}
    // The same with other extraction and Boolean calls; both must be set (std::invalid_argument).
    Solver(SketchUpExtensionModel* model, boost::function<bool(float)> progress,
           SolverFunctions functions);

    // Called after each tree with the shown results of its nodes and whether the tree failed
    // (a node of it could not be computed); before the next tree is evaluated.
    typedef std::function<void(const TreeDataPtr& root, const std::vector<SolverDataPtr>& shown,
                               bool failed)>
        TreeDone;

    // Evaluates the trees in order with the node-to-element binding (a node missing from the
    // map is unbound) and returns the results of shown nodes, in post-order. Reports 0 first
    // and 1 last, never going back, and leaves the solver clean. Failures of single nodes do
    // not stop it: see getNewFailures().
    std::vector<SolverDataPtr> solve(const std::vector<TreeDataPtr>& roots,
                                     const ElementMap& elements, const TreeDone& treeDone = {});

    // The nodes that failed for the first time in the last evaluation. A failure is listed once:
    // later evaluations skip the node, without listing it again, until it is invalidated.
    const std::vector<SolverFailure>& getNewFailures() const { return m_newFailures; }
    // Whether the node's last attempt failed and it has not been invalidated since.
    bool hasFailed(const TreeDataPtr& node) const;
    // The nodes of the tree whose last attempt failed (not those that failed only because one
    // of their descendants did), with why; new failures and earlier ones alike.
    std::vector<SolverFailure> failuresIn(const TreeDataPtr& root) const;

    // Drops every cached result and every remembered failure; marks the solver dirty.
    void invalidate();
    // Drops the cached results and failures of the node and all its ancestors (not of its
    // descendants); marks the solver dirty, also when nothing was cached (e.g. a tree that was
    // inactive and has just been activated).
    void invalidate(TreeDataPtr node);

    bool isDirty() const { return m_dirty; }
    void makeDirty(bool dirty) { m_dirty = dirty; }

private:
    // The recursive worker: the node's result, or null when the node is inactive or could not be
    // computed (then `failed` is set). Appends shown results and advances `progress`.
    SolverDataPtr solve(const TreeDataPtr& node, std::vector<SolverDataPtr>& shown,
                        const ElementMap& elements, float& progress, float step, bool& failed);
    void report(float progress);

    std::map<TreeDataPtr, SolverDataPtr> m_results;
    // For each cached result, the element its node was bound to when it was made (nil: none).
    // The elements are the model's, held by it for as long as they are in it.
    std::map<TreeDataPtr, VALUE> m_madeFrom;
    std::map<TreeDataPtr, std::string> m_failures;
    std::vector<SolverFailure> m_newFailures;
    SketchUpExtensionModel* m_extensionModel;
    boost::function<bool(float)> m_progressCallback;
    SolverFunctions m_functions;
    bool m_dirty = true;
};

// Inline, so that only the code that asks for the real calls links the host adapter; the solver
// itself needs no host.
inline SolverFunctions SolverFunctions::defaults(SketchUpExtensionModel* model) {
    SolverFunctions functions;
    functions.extract = [model](VALUE element) { return MeshExtractor(model).extract(element); };
    functions.boolean = &SolverFunctions::exactBoolean;
    return functions;
}

}  // namespace carvexsketchup
