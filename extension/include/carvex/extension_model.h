#pragma once
// The product's object for one host model: its trees, their bindings to solids of the model,
// the solver and the result writer, the main window, the pick of an operand and the update.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "carvex/result_writer.h"
#include "carvex/solver.h"
#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"
#include "carvex/tree_rules.h"
#include "framework/host_interface.h"
#include "framework/host_value.h"
#include "framework/sketchup_extension_model.h"

namespace carvexsketchup {

class MainFrame;

class ExtensionModel : public SketchUpExtensionModel {
public:
    typedef std::map<TreeDataPtr, VALUE> ElementMap;
    typedef std::map<int, std::set<TreeDataPtr>> BindingMap;

    // Key of the binding attribute on solids, in the entity dictionary of the product's identity
    // (identity::entity_dictionary_name).
    static const char* const bindingKey;  // "TreeDataIDs"

    explicit ExtensionModel(SketchUpExtension* extension);
    ~ExtensionModel() override;

    void init() override;
    void cleanup() override;
    void on_element_added(VALUE entities, VALUE entity) override;
    void on_element_modified(VALUE entities, VALUE entity) override;
    void on_element_removed(VALUE entities, VALUE entityID) override;
    void on_layer_changed(VALUE, VALUE) override {}
    void on_material_change(VALUE, VALUE) override {}
    void on_material_remove(VALUE, VALUE) override {}
    void on_shadow_info_changed(VALUE, VALUE) override {}
    void on_view_changed(VALUE) override {}
    void on_timer() override;
    void set_file_data(const std::vector<unsigned char>& data) override;
    void get_file_data(std::vector<unsigned char>& data) override;
    void on_file_data_unreadable() override;

    // The module functions "run" and "picked".
    VALUE run(VALUE self);
    VALUE picked(VALUE self, VALUE entity);

    // Callbacks of the main window.
    void pickCallback(TreeDataPtr node);
    void modifiedCallback(TreeDataPtr node, bool removed);
    // Evaluates every tree and writes the results within one undo operation "Boolean
    // operation". A failure aborts that operation, writes nothing and is reported once; the
    // update is not tried again until an input changes. Always true. The update the user asks
    // for; see `update`.
    bool solve(bool full);
    bool progressCallback(float fraction);

    std::vector<TreeDataPtr> getTreeDataByElement(VALUE element) const;
    VALUE getElementByTreeData(TreeDataPtr node) const;
    void getModelTreeData(VALUE entity, ElementMap& elements, BindingMap& bindings) const;
    void getModelTreeData(ElementMap& elements, BindingMap& bindings) const;
    void removeTreeDataFromModel(TreeDataPtr node) const;
    void removeTreeDataFromModel(VALUE element, int id) const;
    void invalidateSolver(VALUE entity, std::set<VALUE>& visited);
    bool updateTreeData(VALUE element);
    void addEntitiesObserver(VALUE element);

    // For tests and the window: what the controller holds.
    boost::shared_ptr<TreeDataManager> treeDataManager() const { return m_treeDataManager; }
    boost::shared_ptr<ProjectData> projectData() const { return m_projectData; }
    boost::shared_ptr<Solver> solver() const { return m_solver; }
    MainFrame* mainFrame() const { return m_mainFrame; }
    bool windowShown() const;
    bool autoUpdate() const;

    // Key of the digest of what a result group holds, beside its "GenerationID".
    static const char* const digestKey;  // "ResultDigest"

private:
    // One update at a time: an update asked for while one runs (a host call inside it reached
    // the window's Update or the timer) runs after it, when an input changed meanwhile or it is
    // a full one, and not when the object is being dropped. An automatic update (the timer's,
    // after a change) joins the host's previous undo step, so that one Undo takes back a change
    // together with the update that followed it; the update the user asks for is a step of its
    // own.
    void update(bool full, bool automatic);
    void runUpdate(bool full, bool automatic);
    void setStatusText(const std::string& text) const;
    void updateControls();
    VALUE entitiesObserver() const;
    // Ids on the model's groups and instances that no new node needs to avoid: beyond the last
    // one the registry can continue from.
    struct IgnoredIDs {
        long count = 0;
        long long largest = 0;
    };
    // Moves the registry's next identifier past every identifier that the groups and instances
    // under `entities` carry ("TreeDataIDs" and the result groups' "GenerationID"), so that a
    // new node never takes the identifier of a kept result group or of a binding.
    void reserveModelIDs(VALUE entities, std::set<VALUE>& visitedDefinitions,
                         IgnoredIDs& ignored);
    // After the stored project was read, or could not be (`storedTreesUnread`): new ids start
    // past the model's, the default project stands in for an empty one, the model is scanned
    // and the window rebuilt. Stored trees that could not be read are kept, and the status
    // text says so.
    void startFromModel(bool storedTreesUnread, const std::vector<TreeDataPtr>& readBefore = {});
    // The user changed the project or a binding: the stored trees that could not be read are
    // given up, and the next save stores the project in their place.
    void stopKeepingUnreadTrees();
    // Forgets the stored trees that could not be read, and that they could not be.
    void forgetUnreadTrees();

    // Scans the model into `elements` and m_elementTreeData, remembers the bound elements and
    // attaches the entities observer to each of them.
    void scanModel(ElementMap& elements);
    // Adds an element that carries bindings to m_boundElements.
    void rememberBoundElement(VALUE element);
    // Elements this model bound and result groups it wrote, so that one that comes back into the
    // model (an undone deletion, a cut and paste) is told from a copy or a paste from another
    // model, whose binding or tag the model does not take.
    void rememberRemovedElement(long long entityID);
    bool keepsBinding(VALUE element);
    bool keepsResultTag(VALUE group, int generationID);
    // The group that the node's result was last written into, when it is still a top-level group
    // with the node's tag; nil otherwise.
    VALUE writtenGroup(int generationID) const;
    // The node whose result group the element is, if any.
    TreeDataPtr resultNodeOf(VALUE element) const;
    // Which operands take which nodes' results through the scanned bindings.
    std::vector<rules::Feed> feedsOf(const ElementMap& elements) const;
    // A scan of the model's bindings, less those that would make a tree use its own result
    // (rules::unusableFeeds): an operand bound to such a result group and to a solid keeps
    // the solid. The bindings left out, as (entity id, node id) with the name of the node
    // whose result the element is, go into `leftOut`.
    typedef std::map<std::pair<int, int>, std::string> BindingSet;
    void scanUsableBindings(ElementMap& elements, BindingMap& bindings, BindingSet& leftOut);
    // The same, and the user is told (status text and log) of bindings newly left out.
    void scanForEvaluation(ElementMap& elements, BindingMap& bindings);
    // Asked by the tree control before a dropped node moves: the refusal, or empty.
    std::string moveRefusal(TreeDataPtr node, TreeDataPtr newParent);

    MainFrame* m_mainFrame = nullptr;
    boost::shared_ptr<TreeDataManager> m_treeDataManager;
    boost::shared_ptr<ProjectData> m_projectData;
    TreeDataPtr m_pickTreeData;
    boost::shared_ptr<Solver> m_solver;
    boost::shared_ptr<SolverDataGenerator> m_solverDataGenerator;
    std::set<SolverDataPtr> m_generatedData;
    // The entity id of the group each result in m_generatedData was written into.
    std::map<SolverDataPtr, long long> m_generatedGroups;
    BindingMap m_elementTreeData;
    // Bindings that the last scan for an evaluation left out, as (entity id, node id); and
    // while a scan runs, those it is to leave out (null otherwise).
    BindingSet m_unusedBindings;
    const BindingSet* m_scanLeavesOut = nullptr;
    // Set while the stored trees cannot be read (the blob, or the project in it): the bindings
    // of their nodes are left on the solids and the stored data is kept until the user changes
    // the project, which until then is the one whose bytes are m_projectInPlaceOfUnread.
    bool m_storedTreesUnread = false;
    // Stored bytes that could not be read as a project: stored again as they are meanwhile.
    // (A blob the framework cannot read, it keeps itself.)
    std::vector<unsigned char> m_unreadProject;
    std::string m_projectInPlaceOfUnread;
    // Bindings made since the last scan (picks, elements that came back): entity id to node ids.
    std::map<int, std::set<int>> m_boundSinceScan;
    // The elements that carried bindings at the last scan, and those bound or come back since,
    // by entity id: the only ones another element's ids can be copied from. Held against the
    // garbage collector by the Ruby array m_boundElementsHeld.
    std::map<int, VALUE> m_boundElements;
    VALUE m_boundElementsHeld = iface::host_nil;
    iface::gc_root m_boundElementsKept{&m_boundElementsHeld};
    // The node ids of bound elements that left the model, once per element.
    std::multiset<int> m_removedBindings;
    // By node id, the entity id of the group its results go into: the group the model held when
    // it was opened, the one last written, or the one that came back in its place.
    std::map<int, long long> m_resultGroups;
    // The node ids of those groups that left the model, once per group.
    std::multiset<int> m_removedResults;
    // Set while an update runs, and what was asked for meanwhile.
    bool m_updating = false;
    bool m_updateAsked = false;
    bool m_updateAskedFull = false;
    bool m_updateAskedByUser = false;
};

}  // namespace carvexsketchup
