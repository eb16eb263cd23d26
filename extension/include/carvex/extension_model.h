#pragma once
// The product's object for one host model: its trees, their bindings to solids of the model,
// the solver and the result writer, the main window, the pick of an operand and the update.
// The bindings and how they follow the solids are the binding tracker's, the groups the results
// go into the result groups'; this object loads, scans, picks, updates and saves.
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "carvex/binding_tracker.h"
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
    // Evaluates every tree and writes the results within one undo operation "Boolean
    // operation". A failure aborts that operation, writes nothing and is reported once; the
    // update is not tried again until an input changes. Always true. The update the user asks
    // for; see `update`.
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
    // One update at a time: an update asked for while one runs (a host call inside it reached
    // the window's Update or the timer) runs after it, when an input changed meanwhile or it is
    // a full one, and not when the object is being dropped. An automatic update (the timer's,
    // after a change) joins the host's previous undo step, so that one Undo takes back a change
    // together with the update that followed it; the update the user asks for is a step of its
    // own.
    void update(bool full, bool automatic);
    void runUpdate(bool full, bool automatic);
    // The steps of one update.
    void startOperation(bool automatic);
    std::vector<SolverDataPtr> evaluate(const ElementMap& elements);
    void reportDone(const std::vector<std::string>& emptyResults);
    void reportFailure(const std::exception& failure, bool started,
                       unsigned long long changesBefore);
    void setStatusText(const std::string& text) const;
    // Logs the text and shows it in the status bar; nothing for an empty text.
    void tell(const std::string& text) const;
    void updateControls();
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
    // Set while an update runs, and what was asked for meanwhile.
    bool m_updating = false;
    bool m_updateAsked = false;
    bool m_updateAskedFull = false;
    bool m_updateAskedByUser = false;
};

}  // namespace carvexsketchup
