#include "carvex/extension_model.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <boost/bind/bind.hpp>
#include <wx/msgdlg.h>

#include "carvex/main_window.h"
#include "carvex/tree_rules.h"
#include "ci/param.h"
#include "framework/blob.h"
#include "framework/host_interface.h"
#include "framework/platform.h"
#include "framework/ui_seams.h"

using namespace boost::placeholders;

namespace carvexsketchup {

ExtensionModel::ExtensionModel(SketchUpExtension* extension)
    : SketchUpExtensionModel(extension), m_projectData(new ProjectData) {
    std::error_code ignored;
    std::filesystem::current_path(m_extension->extension_path(), ignored);
    m_treeDataManager.reset(new TreeDataManager);
    m_projectData->makeDefault(m_treeDataManager);
    m_mainFrame = new MainFrame(nullptr, m_treeDataManager, m_projectData);
    m_mainFrame->setPickCallback(boost::bind(&ExtensionModel::pickCallback, this, _1));
    m_mainFrame->setModifiedCallback(boost::bind(&ExtensionModel::modifiedCallback, this, _1, _2));
    m_mainFrame->setUpdateCallback(boost::bind(&ExtensionModel::solve, this, _1));
    m_mainFrame->setMoveCheck(boost::bind(&ExtensionModel::moveRefusal, this, _1, _2));
    m_solver.reset(new Solver(this, boost::bind(&ExtensionModel::progressCallback, this, _1)));
    m_solverDataGenerator.reset(new SolverDataGenerator(this));
    m_resultGroups.reset(new ResultGroups(m_solverDataGenerator, m_treeDataManager));
    m_bindings.reset(new BindingTracker(m_extension, m_model, m_treeDataManager, *m_resultGroups));
    const VALUE entities = iface::call(m_model, "entities");
    m_bindings->observeEntities(entities);
    // The result groups that the model holds are its nodes' groups.
    m_resultGroups->readModel(entities);
}

ExtensionModel::~ExtensionModel() = default;

void ExtensionModel::init() { updateControls(); }

void ExtensionModel::cleanup() {
    m_projectData->clear();
    m_bindings->clear();
    m_resultGroups->clear();
    if (m_mainFrame) {
        MainFrame* frame = m_mainFrame;
        m_mainFrame = nullptr;
        // The window's callbacks point at this object: none of them may run once it is gone.
        frame->setPickCallback({});
        frame->setModifiedCallback({});
        frame->setUpdateCallback({});
        frame->setMoveCheck({});
        frame->Destroy();
    }
}

void ExtensionModel::updateControls() {
    if (m_mainFrame)
        m_mainFrame->updateControls();
}

bool ExtensionModel::windowShown() const {
    return m_mainFrame && m_mainFrame->IsShown();
}

bool ExtensionModel::autoUpdate() const {
    if (m_mainFrame)
        return m_mainFrame->autoUpdate();
    bool on = true;
    if (!ci::get_param("auto_update", m_extension->settings(), on))
        return true;
    return on;
}

VALUE ExtensionModel::run(VALUE) {
    if (m_mainFrame)
        m_mainFrame->Show(!m_mainFrame->IsShown());
    return iface::host_true;
}

void ExtensionModel::setStatusText(const std::string& text) const {
    iface::call(iface::top_constant("Sketchup"), "status_text=", {iface::str_new(text)});
}

void ExtensionModel::tell(const std::string& text) const {
    if (text.empty())
        return;
    m_extension->log(text);
    setStatusText(text);
}

// ---- Scan ----

void ExtensionModel::scanModel(ElementMap& elements) {
    tell(m_bindings->scanForEvaluation(elements));
    m_bindings->observeBound(elements);
}

// ---- Pick ----

void ExtensionModel::pickCallback(TreeDataPtr node) {
    if (node) {
        iface::call(m_model, "select_tool",
                    {iface::class_variable(m_extension->module(), "@@pickTool")});
        setStatusText("Please select a solid group or instance");
    } else {
        iface::call(m_model, "select_tool", {iface::host_nil});
    }
    m_pickTreeData = node;
}

VALUE ExtensionModel::picked(VALUE, VALUE entity) {
    // Nothing, or anything but a group or an instance (a face, a number from a script), is
    // refused before any binding is touched.
    if (!is_of_class(entity, SketchUpExtension::ComponentInstance) &&
        !is_of_class(entity, SketchUpExtension::Group)) {
        iface::host_windows_disabled disabled;
        iface::show_message_box("Error: selection is not a solid group or component instance.",
                                "Error", wxOK | wxCENTRE);
        return iface::host_false;
    }
    if (!m_pickTreeData)
        return iface::host_false;
    if (refusedAsOwnResult(entity))
        return iface::host_false;
    TreeDataPtr node = m_pickTreeData;
    stopKeepingUnreadTrees();
    m_bindings->unbind(node);
    m_solver->invalidate(node);
    if (!m_bindings->bind(entity, node))
        return iface::host_true;  // bound to it already
    if (m_bindings->nameNodesOf(entity))
        updateControls();
    m_solver->makeDirty(true);
    return iface::host_true;
}

bool ExtensionModel::refusedAsOwnResult(VALUE entity) {
    // A tree that took in its own result, directly or through other trees, would grow with
    // every update.
    const TreeDataPtr source = m_resultGroups->nodeOf(entity);
    if (!source)
        return false;
    const rules::Verdict verdict =
        rules::mayFeed(m_bindings->usableFeeds(), m_pickTreeData, source);
    if (verdict == rules::Verdict::allowed)
        return false;
    iface::host_windows_disabled disabled;
    iface::show_message_box(
        verdict == rules::Verdict::ownResult
            ? "Error: selection is a result of the tree being edited."
            : "Error: selection is a result of a tree that uses the result of the tree "
              "being edited.",
        "Error", wxOK | wxCENTRE);
    return true;
}

std::string ExtensionModel::moveRefusal(TreeDataPtr node, TreeDataPtr newParent) {
    switch (rules::mayMove(m_bindings->usableFeeds(), node, newParent)) {
        case rules::Verdict::allowed:
            return std::string();
        case rules::Verdict::ownResult:
            return "Error: after this move the tree would use its own result.";
        case rules::Verdict::otherTrees:
            return "Error: after this move a tree would use its own result through other trees.";
        case rules::Verdict::kind:
            break;
    }
    return "Error: an element of this kind cannot be moved there.";
}

// ---- Changes ----

void ExtensionModel::modifiedCallback(TreeDataPtr node, bool removed) {
    stopKeepingUnreadTrees();  // the user's project replaces what could not be read
    m_solver->invalidate(node);
    if (removed) {
        m_bindings->unbind(node);
        if (node && node->getType() == TREE_DATA_TREE)
            m_projectData->removeTree(node);
    }
}

void ExtensionModel::on_element_added(VALUE entities, VALUE entity) {
    if (is_of_class(entity, SketchUpExtension::ComponentInstance) ||
        is_of_class(entity, SketchUpExtension::Group)) {
        // Copies arrive unbound and untagged; an element of this model that comes back keeps
        // its binding or its tag.
        m_bindings->elementAdded(entity);
        m_resultGroups->elementAdded(entity);
    }
    on_element_modified(entities, entity);
}

void ExtensionModel::on_element_modified(VALUE, VALUE entity) {
    for (const TreeDataPtr& node : m_bindings->nodesReachedBy(entity))
        m_solver->invalidate(node);
    if (is_of_class(entity, SketchUpExtension::ComponentInstance) ||
        is_of_class(entity, SketchUpExtension::Group)) {
        if (m_bindings->nameNodesOf(entity))
            updateControls();
    }
}

void ExtensionModel::on_element_removed(VALUE, VALUE entityID) {
    long long id = 0;
    if (!iface::integer_value(entityID, id))
        return;
    const std::set<TreeDataPtr> nodes = m_bindings->elementRemoved(id);
    m_resultGroups->elementRemoved(id);
    if (nodes.empty())
        return;
    for (const TreeDataPtr& node : nodes) {
        m_solver->invalidate(node);
        node->setName("");
    }
    updateControls();
}

// ---- Update ----

bool ExtensionModel::progressCallback(float fraction) {
    int percent = static_cast<int>(fraction * 100.0f);
    percent = std::min(percent, 100);
    char text[80];
    std::snprintf(text, sizeof text, "Carvex: computing boolean operations: %i%%", percent);
    setStatusText(text);
    return true;
}

bool ExtensionModel::solve(bool full) {
    update(full, false);
    return true;
}

void ExtensionModel::on_timer() {
    if (m_solver->isDirty() && windowShown() && autoUpdate())
        update(false, true);
}

void ExtensionModel::update(bool full, bool automatic) {
    if (m_updating) {
        m_updateAsked = true;
        m_updateAskedFull = m_updateAskedFull || full;
        m_updateAskedByUser = m_updateAskedByUser || !automatic;
        return;
    }
    struct Running {
        ExtensionModel& model;
        explicit Running(ExtensionModel& m) : model(m) { model.m_updating = true; }
        ~Running() {
            model.m_updating = model.m_updateAsked = model.m_updateAskedFull =
                model.m_updateAskedByUser = false;
        }
    } running(*this);
    runUpdate(full, automatic);
    while (m_updateAsked) {
        full = m_updateAskedFull;
        automatic = !m_updateAskedByUser;
        m_updateAsked = m_updateAskedFull = m_updateAskedByUser = false;
        if (m_extension->drop_pending() || (!full && !m_solver->isDirty()))
            break;
        runUpdate(full, automatic);
    }
}

void ExtensionModel::runUpdate(bool full, bool automatic) {
    ElementMap elements;
    // An input that changes while the update runs (a host call inside it reached an observer or
    // a pick) may have been read before the change: the evaluation leaves the solver clean, so
    // nothing would be done again.
    unsigned long long changes = m_solver->changeCount();
    // A host that cannot even scan the model or open the operation (a model nested too deep for
    // it, say) fails the update as visibly as any later step.
    bool started = false;
    try {
        scanModel(elements);
        m_bindings->forgetBoundSinceScan();  // the scan holds them now
        if (elements.empty()) {
            m_solver->makeDirty(false);
            return;
        }
        if (full)
            m_solver->invalidate();
        changes = m_solver->changeCount();
        startOperation(automatic);
        started = true;
        setStatusText("Carvex: extracting scene information");
        const std::vector<SolverDataPtr> results = evaluate(elements);
        setStatusText("Carvex: generating output geometry");
        reportDone(m_resultGroups->write(results));
        iface::call(m_model, "commit_operation");
    } catch (const std::exception& e) {
        reportFailure(e, started, changes);
        return;
    }
    if (m_solver->changeCount() != changes)
        m_solver->invalidate();
}

void ExtensionModel::startOperation(bool automatic) {
    // The automatic update joins the previous undo step (the change it follows): the host's
    // transparent operation.
    const VALUE name = iface::str_new("Boolean operation");
    if (automatic)
        iface::call(m_model, "start_operation",
                    {name, iface::host_true, iface::host_false, iface::host_true});
    else
        iface::call(m_model, "start_operation", {name, iface::host_true});
}

std::vector<SolverDataPtr> ExtensionModel::evaluate(const ElementMap& elements) {
    std::vector<SolverDataPtr> results = m_solver->solve(m_projectData->getTrees(), elements);
    const std::vector<SolverFailure>& failures = m_solver->getNewFailures();
    if (!failures.empty()) {
        std::string message = failures.front().message;
        if (failures.front().node)
            message = failures.front().node->getName() + ": " + message;
        throw std::runtime_error(message);
    }
    return results;
}

void ExtensionModel::reportDone(const std::vector<std::string>& emptyResults) {
    if (emptyResults.empty()) {
        setStatusText("Carvex: done");
        return;
    }
    std::string names = emptyResults.front();
    for (std::size_t i = 1; i < emptyResults.size(); ++i)
        names += ", " + emptyResults[i];
    const bool several = emptyResults.size() > 1;
    setStatusText("Carvex: done; the result" + std::string(several ? "s of " : " of ") + names +
                  (several ? " are empty" : " is empty"));
}

void ExtensionModel::reportFailure(const std::exception& failure, bool started,
                                   unsigned long long changesBefore) {
    // (Not what the abort puts back: that is the state the update started from.)
    const bool changed = m_solver->changeCount() != changesBefore;
    // The host that failed may fail again while the failure is handled (the abort puts the same
    // deep model back): that too ends here, in the log, and not in the host's caller.
    try {
        if (started)
            iface::call(m_model, "abort_operation");
    } catch (const std::exception& again) {
        m_extension->log(std::string("Carvex: aborting the update failed: ") + again.what());
    }
    // Reported once: the solver stays clean until an input changes.
    m_solver->makeDirty(false);
    if (changed)
        m_solver->invalidate();
    tell(std::string("Carvex: update failed: ") + failure.what());
}

// ---- Load and save ----

void ExtensionModel::set_file_data(const std::vector<unsigned char>& data) {
    m_projectData->clear();
    m_treeDataManager->clear();
    forgetUnreadTrees();
    bool unread = false;
    std::vector<TreeDataPtr> readBefore;
    if (!data.empty()) {
        try {
            iface::blob_istream in(data);
            m_projectData->load(in, m_treeDataManager, &readBefore);
        } catch (const std::exception& e) {
            m_extension->log(std::string("The stored project cannot be read: ") + e.what() +
                             "; it is stored again as it is until the project is changed");
            unread = true;
        }
    }
    startFromModel(unread, readBefore);
    // The unread bytes are stored again in place of the default project made for them.
    if (unread)
        m_unreadProject = data;
}

void ExtensionModel::on_file_data_unreadable() {
    // The framework keeps the stored blob in the model; what stands in its place here must
    // neither take the ids of its nodes nor drop their bindings.
    m_projectData->clear();
    m_treeDataManager->clear();
    forgetUnreadTrees();
    startFromModel(true);
}

void ExtensionModel::startFromModel(bool storedTreesUnread,
                                    const std::vector<TreeDataPtr>& readBefore) {
    // Trees deleted before the model was saved may have left their result groups, and their
    // operands' ids may still lie on solids (those of stored trees that cannot be read too):
    // new nodes start past all of them.
    m_bindings->reserveModelIDs();
    // Trees read whole before the stored project's damage are kept, under new ids past theirs
    // too: the damaged project's ids may not be trusted, so the kept trees neither bind the
    // solids that carry its ids nor write into its result groups.
    if (const size_t kept = m_projectData->adoptTrees(readBefore, m_treeDataManager))
        m_extension->log(std::to_string(kept) + (kept == 1 ? " tree" : " trees") +
                         " read before the damage kept with new ids, bound to no solid");
    if (m_projectData->isEmpty())
        m_projectData->makeDefault(m_treeDataManager);
    setStoredTreesUnread(storedTreesUnread);
    ElementMap elements;
    scanModel(elements);
    for (const auto& entry : m_treeDataManager->getTreeDataMap()) {
        if (entry.second->getType() == TREE_DATA_OPERAND && !elements.count(entry.second))
            entry.second->setName("");
    }
    updateControls();
    if (storedTreesUnread) {
        std::ostringstream out;
        m_projectData->save(out);
        m_projectInPlaceOfUnread = out.str();
        tell("Carvex: the stored trees could not be read and are kept");
    }
}

void ExtensionModel::setStoredTreesUnread(bool unread) {
    m_storedTreesUnread = unread;
    m_bindings->keepUnknownIDs(unread);
}

void ExtensionModel::forgetUnreadTrees() {
    setStoredTreesUnread(false);
    m_unreadProject.clear();
    m_projectInPlaceOfUnread.clear();
}

void ExtensionModel::stopKeepingUnreadTrees() {
    // A blob that the framework keeps goes with the next save too, even with the project's
    // bytes unchanged (a pick changes only bindings).
    if (m_storedTreesUnread)
        release_unreadable_blob();
    forgetUnreadTrees();
}

void ExtensionModel::get_file_data(std::vector<unsigned char>& data) {
    std::ostringstream out;
    m_projectData->save(out);
    const std::string bytes = out.str();
    if (m_storedTreesUnread) {
        // Any change of the project (a new tree too, which reports nothing) ends the keeping;
        // the framework sees the change itself.
        if (bytes != m_projectInPlaceOfUnread) {
            forgetUnreadTrees();
        } else if (!m_unreadProject.empty()) {
            data.insert(data.end(), m_unreadProject.begin(), m_unreadProject.end());
            return;
        }
    }
    data.insert(data.end(), bytes.begin(), bytes.end());
}

}  // namespace carvexsketchup
