#pragma once
// The bindings of a model's nodes to its solids, and how they follow the solids.
//
// A group or component instance carries, in the entity dictionary of the product's identity
// under "TreeDataIDs", an array of the ids of the nodes bound to it (in practice operands; one
// solid may serve several). The tracker reads and writes that attribute, scans the model for
// it, leaves out the bindings through which a tree would use its own result, and follows the
// bound elements through copies, undo and paste: a copy, or a paste from another model, arrives
// unbound; an element this model bound that comes back (an undone deletion, a cut and paste)
// keeps its binding (it carries the model's stamp, see model_records.h). A solid's id of a node
// that is no longer in the project (a removed node, brought back by an Undo) is dropped when the
// solid is read, as an unknown id is. It also attaches the entities observer to every bound element, so that a
// change inside one reaches the controller.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "carvex/model_records.h"
#include "carvex/solver.h"
#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"
#include "carvex/tree_rules.h"
#include "framework/host_interface.h"
#include "framework/host_value.h"

class SketchUpExtension;

namespace carvexsketchup {

class ResultGroups;

class BindingTracker {
public:
    typedef Solver::ElementMap ElementMap;
    // Entity id to the nodes bound to that entity.
    typedef std::map<int, std::set<TreeDataPtr>> BindingMap;

    // Key of the binding attribute on solids, in the entity dictionary of the product's identity.
    static const char* const bindingKey;  // "TreeDataIDs"

    // The model's extension, the host model, its registry, its project (a node bound must be in
    // it), its result groups (for the rule that a tree never takes in its own result) and what
    // is remembered of the model; none owned.
    BindingTracker(SketchUpExtension* extension, VALUE model,
                   boost::shared_ptr<TreeDataManager> registry,
                   boost::shared_ptr<ProjectData> project, const ResultGroups& results,
                   std::shared_ptr<ModelRecords> records);
    BindingTracker(const BindingTracker&) = delete;
    BindingTracker& operator=(const BindingTracker&) = delete;

    // While set (the stored trees cannot be read), ids the registry does not know stay on the
    // solids; otherwise reading an element prunes them.
    void keepUnknownIDs(bool keep) { m_keepUnknownIDs = keep; }

    // ---- The attribute ----
    // The nodes bound to an element, in the order of its ids; prunes unknown ids and those of
    // nodes no longer in the project.
    std::vector<TreeDataPtr> nodesOf(VALUE element) const;
    // The element bound to a node (a scan of the whole model), or nil.
    VALUE elementOf(TreeDataPtr node) const;
    // Takes a node's id off its element; the second form off the given element (nil: nothing).
    void unbind(TreeDataPtr node) const;
    void unbind(VALUE element, int id) const;
    // Binds the node to the element and observes it. False when the element already carries
    // the node's id, which then changes nothing.
    bool bind(VALUE element, TreeDataPtr node);
    // Names the nodes bound to the element after it ("Operand #<id>" when it has no name);
    // whether a name changed.
    bool nameNodesOf(VALUE element) const;

    // ---- Scans ----
    // Every binding of the groups and instances placed in the model, into emptied bindings.
    void scan(ElementMap& elements, BindingMap& bindings) const;
    // Which operands take which nodes' results through the usable bindings of a new scan.
    std::vector<rules::Feed> usableFeeds();
    // Which operands take which nodes' results through the bindings of a scan.
    std::vector<rules::Feed> feedsOf(const ElementMap& elements) const;
    // The scan an evaluation uses: the usable bindings into `elements`, and kept as the last
    // scan's. Answers the text that tells of bindings newly left out, or empty.
    std::string scanForEvaluation(ElementMap& elements);
    // Remembers the elements of a scan as the bound ones, stamps and observes each.
    void observeBound(const ElementMap& elements);
    // Bindings made since the last scan are now the scan's.
    void forgetBoundSinceScan() { m_boundSinceScan.clear(); }
    // The nodes whose results a change of the entity reaches (through its parents and the
    // instances of their definitions), less those bound only through a binding left out. The
    // groups and instances met on the way, the entity itself excepted, go into `containers`
    // when given: the change lies inside each of them.
    std::vector<TreeDataPtr> nodesReachedBy(VALUE entity, std::vector<VALUE>* containers = nullptr);
    // The same for a change inside a collection (an entity erased from it).
    std::vector<TreeDataPtr> nodesReachedByChangeIn(VALUE entities,
                                                    std::vector<VALUE>* containers = nullptr);
    // Moves the registry's next id past every id the groups and instances of the model carry,
    // bindings and result tags alike. Ids beyond the last one the registry can continue from
    // are ignored, and the log says how many.
    void reserveModelIDs();

    // ---- Elements that come and go ----
    // A group or instance added to the model: a copy, or one from another model, loses its
    // binding; one of this model that comes back keeps it.
    void elementAdded(VALUE element);
    // An element left the model: its bindings are remembered for its return. Answers the nodes
    // the last scan found bound to it.
    std::set<TreeDataPtr> elementRemoved(long long entityID);

    // ---- Observers ----
    // Attaches the entities observer to a bound element's content.
    void observe(VALUE element) const;
    // Attaches it (again) to a collection.
    void observeEntities(VALUE entities) const;
    // Attaches it to the element's content and to every collection nested in it.
    void observeWithin(VALUE element) const;

    // What the tracker knows of the model's bindings from its last scan and since: kept before a
    // scan and put back when the host changed the model while the scan's update ran, so that the
    // changes are taken up against what was known before them.
    struct Known {
        BindingMap scanned;
        std::map<std::pair<int, int>, std::string> unused;
        std::map<int, std::set<int>> boundSinceScan;
        std::map<int, VALUE> boundElements;
        VALUE boundElementsHeld;
    };
    Known known() const;
    void restore(const Known& known);

    // Forgets every scan and record.
    void clear();

private:
    typedef std::map<std::pair<int, int>, std::string> BindingSet;
    VALUE entitiesObserver() const;
    void rememberBoundElement(VALUE element);
    // Reserves the ids an element carries; counts those ignored and the largest of them.
    void reserveIDsOf(VALUE element, long& ignored, long long& largest);
    bool keepsBinding(VALUE element);
    // Whether the node is in the project (its root is one of the project's trees).
    bool inProject(const TreeDataPtr& node) const;
    // Writes the model's stamp on the element unless it carries it.
    void stamp(VALUE element) const;
    // Observes every collection nested, at any depth, in the definitions' content.
    void observeNested(const std::vector<VALUE>& definitions) const;
    // A scan of the model's bindings, less those that would make a tree use its own result
    // (rules::unusableFeeds): an operand bound to such a result group and to a solid keeps
    // the solid. The bindings left out, as (entity id, node id) with the name of the node
    // whose result the element is, go into `leftOut`.
    void scanUsableBindings(ElementMap& elements, BindingMap& bindings, BindingSet& leftOut);

    SketchUpExtension* m_extension;
    VALUE m_model;
    boost::shared_ptr<TreeDataManager> m_registry;
    boost::shared_ptr<ProjectData> m_project;
    const ResultGroups& m_results;
    std::shared_ptr<ModelRecords> m_records;
    bool m_keepUnknownIDs = false;
    // The bindings the last scan found.
    BindingMap m_scanned;
    // Bindings that the last scan for an evaluation left out, as (entity id, node id); and
    // while a scan runs, those it is to leave out (null otherwise).
    BindingSet m_unusedBindings;
    const BindingSet* m_scanLeavesOut = nullptr;
    // Bindings made since the last scan (picks, elements that came back): entity id to node ids.
    std::map<int, std::set<int>> m_boundSinceScan;
    // The elements that carried bindings at the last scan, and those bound or come back since,
    // by entity id: the only ones another element's ids can be copied from. Held against the
    // garbage collector by the Ruby array m_boundElementsHeld.
    std::map<int, VALUE> m_boundElements;
    VALUE m_boundElementsHeld = iface::host_nil;
    iface::gc_root m_boundElementsKept{&m_boundElementsHeld};
};

}  // namespace carvexsketchup
