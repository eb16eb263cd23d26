#pragma once
// The product's object for one host model: its trees, their bindings to solids of the model,
// the solver and the result writer, the main window, the pick of an operand and the update.
// The bindings and how they follow the solids are the binding tracker's, the groups the results
// go into the result groups'; this object loads, scans, picks, updates and saves.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "carvex/binding_tracker.h"
#include "carvex/model_records.h"
#include "carvex/result_groups.h"
#include "carvex/result_writer.h"
#include "carvex/solver.h"
#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"
#include "framework/host_value.h"
#include "framework/sketchup_extension_model.h"

namespace carvexsketchup {

class MainFrame;

class ExtensionModel : public SketchUpExtensionModel {
public:
    typedef BindingTracker::ElementMap ElementMap;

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
    // The update the user asks for (see `update`): one undo step "Boolean operation". Always
    // true.
    bool solve(bool full);
    bool progressCallback(float fraction);

    // For tests and the window: what the controller holds.
    boost::shared_ptr<TreeDataManager> treeDataManager() const { return m_treeDataManager; }
    boost::shared_ptr<ProjectData> projectData() const { return m_projectData; }
    boost::shared_ptr<Solver> solver() const { return m_solver; }
    MainFrame* mainFrame() const { return m_mainFrame; }
    bool windowShown() const;
    bool autoUpdate() const;

private:
    // Evaluates every tree and writes the results. While it runs nothing it walks may change:
    // the object is busy, and the host's callbacks and the window's actions that reach it
    // meanwhile (from inside a host call it makes) wait; they are taken up, in order, when it has
    // returned, and it runs again when they changed an input (or asked for an update). One
    // update at a time: one asked for meanwhile (by the timer) is that run again.
    //
    // The user's update (`automatic` false) is one undo step "Boolean operation". The automatic
    // update (the timer's, after a change, with the window shown and automatic update on)
    // makes no undo step and joins none: every Undo and Redo of the user's own steps stays as
    // it would be without it; after an Undo or Redo that brings back results that no longer
    // match their trees, it writes them again.
    //
    // Each tree succeeds or fails on its own; trees whose operands are other trees' results are
    // evaluated after them, with their results written first.
    void update(bool full, bool automatic);
    void runUpdate(bool full, bool automatic);
    // The steps of one update.
    struct Outcome {
        std::vector<std::pair<std::string, std::string>> empty;  // (quoted name, why)
        std::vector<std::string> failed;                          // "\"tree\": why"
        std::size_t done = 0;                                     // trees evaluated in full
        bool interrupted = false;  // the host changed the model meanwhile: not all was written
    };
    Outcome evaluateAndWrite(const ElementMap& elements);
    // After results were written into `groups`: each is watched for changes inside it, and the
    // operands bound to it take the new contents.
    void takeWritten(const std::vector<VALUE>& groups, const ElementMap& elements);
    void reportOutcome(const Outcome& outcome);
    void reportFailure(const std::exception& failure, bool started);
    void setStatusText(const std::string& text) const;
    // Logs the text and shows it in the status bar; nothing for an empty text.
    void tell(const std::string& text) const;
    // A host change at `entity` (inside `entities` when the entity itself is gone): the results
    // it reaches are out of date, and a result group it lies in holds its result no more.
    void entityChanged(VALUE entity, VALUE entities);
    void updateControls();
    // After the stored project was read, or could not be (`storedTreesUnread`): new ids start
    // past the model's, the default project stands in for an empty one, the model is scanned
    // and the window rebuilt. Stored trees that could not be read are kept, and the status
    // text says so.
    void startFromModel(bool storedTreesUnread, const std::vector<TreeDataPtr>& readBefore = {},
                        int nextIDAfterRead = 0);
    // The user changed the project or a binding: the stored trees that could not be read are
    // given up, and the next save stores the project in their place.
    void stopKeepingUnreadTrees();
    // Forgets the stored trees that could not be read, and that they could not be.
    void forgetUnreadTrees();
    void setStoredTreesUnread(bool unread);

    // Scans the model's usable bindings into `elements` (telling of those newly left out),
    // remembers the bound elements and attaches the entities observer to each of them.
    void scanModel(ElementMap& elements);
    // Whether a pick of the element is refused (and the user told) because a tree would take in
    // its own result through it.
    bool refusedAsOwnResult(VALUE entity);
    // Asked by the tree control before a dropped node moves: the refusal, or empty.
    std::string moveRefusal(TreeDataPtr node, TreeDataPtr newParent);

    MainFrame* m_mainFrame = nullptr;
    // What is remembered of the model across its per-model objects.
    std::shared_ptr<ModelRecords> m_records;
    boost::shared_ptr<TreeDataManager> m_treeDataManager;
    boost::shared_ptr<ProjectData> m_projectData;
    TreeDataPtr m_pickTreeData;
    boost::shared_ptr<Solver> m_solver;
    boost::shared_ptr<SolverDataGenerator> m_solverDataGenerator;
    // The groups the results are written into, and the bindings of the nodes to the solids.
    std::unique_ptr<ResultGroups> m_resultGroups;
    std::unique_ptr<BindingTracker> m_bindings;
    // Set while the stored trees cannot be read (the blob, or the project in it): the bindings
    // of their nodes are left on the solids and the stored data is kept until the user changes
    // the project, which until then is the one whose bytes are m_projectInPlaceOfUnread.
    bool m_storedTreesUnread = false;
    // Stored bytes that could not be read as a project: stored again as they are meanwhile.
    // (A blob the framework cannot read, it keeps itself.)
    std::vector<unsigned char> m_unreadProject;
    std::string m_projectInPlaceOfUnread;
    // Set when a failed update was taken back (the host's operation aborted), and when an
    // update stopped writing because the host changed the model meanwhile.
    bool m_tookBack = false;
    bool m_interrupted = false;
    // An update asked for while one runs.
    bool m_updateAsked = false;
    bool m_updateAskedFull = false;
    bool m_updateAskedByUser = false;
    // The result groups the update that just ran wrote, by entity id, while the host's callbacks
    // that reached it meanwhile are taken up: a change inside them is the update's own.
    std::set<long long> m_ownWrites;
    // The last status text shown, so that none is shown twice in a row.
    mutable std::string m_lastStatusText;
};

}  // namespace carvexsketchup
