#include "carvex/extension_model.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <boost/bind/bind.hpp>
#include <wx/msgdlg.h>

#include "carvex/extension.h"
#include "carvex/main_window.h"
#include "carvex/names.h"
#include "carvex/tree_rules.h"
#include "entity_tags.h"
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
    // The window's actions wait while an update runs; none runs once the window is gone.
    m_mainFrame->setActionGate([this](std::function<void()> action) {
        run_or_defer([this, action] {
            if (m_mainFrame)
                action();
        });
    });
    m_solver.reset(new Solver(this, boost::bind(&ExtensionModel::progressCallback, this, _1)));
    m_solverDataGenerator.reset(new SolverDataGenerator(this));
    auto* product = dynamic_cast<Extension*>(m_extension);
    m_records = product ? product->modelRecords().of(m_model) : std::make_shared<ModelRecords>();
    m_resultGroups.reset(new ResultGroups(m_solverDataGenerator, m_treeDataManager, m_records));
    m_bindings.reset(new BindingTracker(m_extension, m_model, m_treeDataManager, m_projectData,
                                        *m_resultGroups, m_records));
    const VALUE entities = iface::call(m_model, "entities");
    m_bindings->observeEntities(entities);
    // The result groups that the model holds are its nodes' groups; changes inside them are
    // heard.
    for (VALUE group : m_resultGroups->readModel(entities))
        m_bindings->observeWithin(group);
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
        frame->setActionGate({});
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
    // Each text once: the progress reaches 100% at the last node and again at the end.
    if (text == m_lastStatusText)
        return;
    m_lastStatusText = text;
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
        if (m_pickTreeData)
            m_extension->log("Carvex: the pick for " + SolverData::labelOf(*m_pickTreeData) +
                             (rules::treeOf(m_pickTreeData)
                                  ? " of " + quoted(rules::treeOf(m_pickTreeData)->getName())
                                  : std::string()) +
                             " is refused: the selection is not a solid group or component "
                             "instance");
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
    // The pick is an undo step of its own: Undo takes back the binding, and only it. The element
    // the node is bound to is found first: the scan that finds it drops stale ids as it reads
    // solids, which is no part of the pick.
    const VALUE bound = m_bindings->elementOf(node);
    iface::call(m_model, "start_operation", {iface::str_new("Pick operand"), iface::host_true});
    m_bindings->unbind(bound, node->getID());
    m_solver->invalidate(node);
    const bool newlyBound = m_bindings->bind(entity, node);
    iface::call(m_model, "commit_operation");
    if (!newlyBound)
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
        if (m_resultGroups->nodeOf(entity))
            m_bindings->observeWithin(entity);
    }
    on_element_modified(entities, entity);
}

void ExtensionModel::on_element_modified(VALUE entities, VALUE entity) {
    entityChanged(entity, entities);
    if (is_of_class(entity, SketchUpExtension::ComponentInstance) ||
        is_of_class(entity, SketchUpExtension::Group)) {
        if (m_bindings->nameNodesOf(entity))
            updateControls();
    }
}

void ExtensionModel::entityChanged(VALUE entity, VALUE entities) {
    std::vector<VALUE> containers;
    const std::vector<TreeDataPtr> nodes =
        iface::is_nil(entity) ? m_bindings->nodesReachedByChangeIn(entities, &containers)
                              : m_bindings->nodesReachedBy(entity, &containers);
    for (const TreeDataPtr& node : nodes)
        m_solver->invalidate(node);
    // A change inside a result group makes it hold its result no more; but for the writing of
    // the update that just ran, which the host may report too, while the update runs.
    bool resultChanged = false;
    for (VALUE container : containers) {
        if (m_ownWrites.count(tags::entityID(container)))
            continue;
        if (m_resultGroups->changedInside(container))
            resultChanged = true;
    }
    if (resultChanged)
        m_solver->makeDirty(true);
}

void ExtensionModel::on_element_removed(VALUE entities, VALUE entityID) {
    long long id = 0;
    if (!iface::integer_value(entityID, id))
        return;
    const std::set<TreeDataPtr> nodes = m_bindings->elementRemoved(id);
    // A result group erased is written again by the next update; something erased inside a
    // solid changes it.
    if (m_resultGroups->elementRemoved(id))
        m_solver->makeDirty(true);
    entityChanged(iface::host_nil, entities);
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
    if (busy()) {
        m_updateAsked = true;
        m_updateAskedFull = m_updateAskedFull || full;
        m_updateAskedByUser = m_updateAskedByUser || !automatic;
        return;
    }
    for (;;) {
        {
            const busy_scope busyNow(*this);
            runUpdate(full, automatic);
        }
        // What reached the object meanwhile, in order. When the update was taken back, that is
        // only the host telling of the entities it put back: no input changed.
        const bool tookBack = m_tookBack;
        const bool interrupted = m_interrupted;
        m_tookBack = m_interrupted = false;
        // An update that stopped writing is still to be done (unless what is taken up now does it).
        if (interrupted)
            m_solver->makeDirty(true);
        run_deferred();
        m_ownWrites.clear();
        if (tookBack)
            m_solver->makeDirty(false);
        const bool asked = m_updateAsked;
        if (asked) {
            full = m_updateAskedFull;
            automatic = !m_updateAskedByUser;
        }
        m_updateAsked = m_updateAskedFull = m_updateAskedByUser = false;
        // Run again when an input changed (or an update was asked for) meanwhile; not when the
        // object is on its way out, nor automatically when the window or the setting says no.
        if (m_extension->drop_pending() || !m_mainFrame)
            return;
        if (!full && !m_solver->isDirty())
            return;
        if (automatic && !(windowShown() && autoUpdate()))
            return;
    }
}

void ExtensionModel::runUpdate(bool full, bool automatic) {
    ElementMap elements;
    // A host that cannot even scan the model or open the operation (a model nested too deep for
    // it, say) fails the update as visibly as any later step.
    bool started = false;
    m_lastStatusText.clear();
    // The host's changes that reach the update are taken up against what was known before it.
    BindingTracker::Known known = m_bindings->known();
    VALUE knownHeld = known.boundElementsHeld;
    const iface::gc_root knownKept(&knownHeld);
    const struct Restore {
        ExtensionModel& model;
        BindingTracker::Known& known;
        ~Restore() {
            if (model.host_changed_meanwhile())
                model.m_bindings->restore(known);
        }
    } restore{*this, known};
    try {
        scanModel(elements);
        m_bindings->forgetBoundSinceScan();  // the scan holds them now
        if (elements.empty()) {
            m_solver->makeDirty(false);
            // The update the user asked for says why it did nothing.
            if (!automatic)
                tell(m_projectData->isEmpty() ? "Carvex: nothing to update: there is no tree"
                                              : "Carvex: nothing to update: no operand is picked");
            return;
        }
        if (full)
            m_solver->invalidate();
        // The user's update is one undo step; the automatic one makes none (see `update`).
        if (!automatic) {
            iface::call(m_model, "start_operation",
                        {iface::str_new("Boolean operation"), iface::host_true});
            started = true;
        }
        setStatusText("Carvex: extracting scene information");
        const Outcome outcome = evaluateAndWrite(elements);
        reportOutcome(outcome);
        if (started)
            iface::call(m_model, "commit_operation");
    } catch (const std::exception& e) {
        reportFailure(e, started);
    }
}

ExtensionModel::Outcome ExtensionModel::evaluateAndWrite(const ElementMap& elements) {
    const std::vector<rules::Feed> feeds = m_bindings->feedsOf(elements);
    const std::vector<TreeDataPtr> order = rules::evaluationOrder(m_projectData->getTrees(), feeds);
    Outcome outcome;
    // The results of trees that feed others are written at once: the trees they feed read
    // them from the model. The others are written at the end.
    std::vector<std::vector<SolverDataPtr>> waiting;
    const auto take = [&](const std::vector<SolverDataPtr>& shown) {
        // The host changed the model meanwhile (a user's action from inside a host call): what
        // was read may be out of date, and the groups may be others now. Nothing more is
        // written; the update runs again once the changes are taken up.
        if (host_changed_meanwhile()) {
            outcome.interrupted = true;
            return;
        }
        const ResultGroups::Written written = m_resultGroups->write(shown);
        outcome.empty.insert(outcome.empty.end(), written.empty.begin(), written.empty.end());
        takeWritten(written.rewritten, elements);
    };
    m_resultGroups->begin();
    m_solver->solve(order, elements,
                    [&](const TreeDataPtr& root, const std::vector<SolverDataPtr>& shown,
                        bool failed) {
                        if (failed) {
                            for (const SolverFailure& failure : m_solver->failuresIn(root))
                                outcome.failed.push_back(quoted(root->getName()) + ": " +
                                                         (failure.node == root
                                                              ? std::string()
                                                              : SolverData::labelOf(*failure.node) + ": ") +
                                                         failure.message);
                            return;
                        }
                        ++outcome.done;
                        if (rules::feedsOthers(root, feeds))
                            take(shown);
                        else
                            waiting.push_back(shown);
                    });
    setStatusText("Carvex: generating output geometry");
    for (const std::vector<SolverDataPtr>& shown : waiting)
        take(shown);
    m_resultGroups->end();
    if (host_changed_meanwhile())
        outcome.interrupted = true;
    return outcome;
}

void ExtensionModel::takeWritten(const std::vector<VALUE>& groups, const ElementMap& elements) {
    for (VALUE group : groups) {
        m_ownWrites.insert(tags::entityID(group));
        m_bindings->observeWithin(group);
        for (const auto& bound : elements)
            if (bound.second == group)
                m_solver->invalidate(bound.first);
    }
}

void ExtensionModel::reportOutcome(const Outcome& outcome) {
    if (outcome.interrupted) {
        m_interrupted = true;
        return;  // told by the update that follows
    }
    std::string text;
    const auto join = [](const std::vector<std::string>& parts) {
        std::string joined;
        for (const std::string& part : parts)
            joined += (joined.empty() ? "" : "; ") + part;
        return joined;
    };
    if (outcome.failed.empty())
        text = "Carvex: done";
    else if (outcome.done == 0)
        text = "Carvex: update failed: " + join(outcome.failed);
    else
        text = "Carvex: done; update failed: " + join(outcome.failed);
    for (const auto& empty : outcome.empty)
        text += "; the result of " + empty.first + " is empty" +
                (empty.second.empty() ? std::string() : ": " + empty.second);
    if (outcome.failed.empty())
        setStatusText(text);
    else
        tell(text);
}

void ExtensionModel::reportFailure(const std::exception& failure, bool started) {
    // The host that failed may fail again while the failure is handled (the abort puts the same
    // deep model back): that too ends here, in the log, and not in the host's caller. When the
    // host reported changes meanwhile (a user's action reached from inside a host call), what
    // the update wrote is kept rather than taken back with them.
    try {
        if (started) {
            m_tookBack = !host_changed_meanwhile();
            iface::call(m_model, m_tookBack ? "abort_operation" : "commit_operation");
        }
    } catch (const std::exception& again) {
        m_extension->log(std::string("Carvex: aborting the update failed: ") + again.what());
    }
    // Reported once: the solver stays clean until an input changes.
    m_solver->makeDirty(false);
    tell(std::string("Carvex: update failed: ") + failure.what());
}

// ---- Load and save ----

void ExtensionModel::set_file_data(const std::vector<unsigned char>& data) {
    m_projectData->clear();
    m_treeDataManager->clear();
    forgetUnreadTrees();
    bool unread = false;
    std::vector<TreeDataPtr> readBefore;
    int nextIDAfterRead = 0;
    if (!data.empty()) {
        try {
            iface::blob_istream in(data);
            m_projectData->load(in, m_treeDataManager, &readBefore, &nextIDAfterRead);
        } catch (const std::exception& e) {
            m_extension->log(std::string("The stored project cannot be read: ") + e.what() +
                             "; it is stored again as it is until the project is changed");
            unread = true;
        }
    }
    startFromModel(unread, readBefore, nextIDAfterRead);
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
                                    const std::vector<TreeDataPtr>& readBefore,
                                    int nextIDAfterRead) {
    // Trees read whole before the stored project's damage are kept as they were read, with
    // their ids, their bindings and their result groups.
    if (const size_t kept = m_projectData->keepTrees(readBefore, m_treeDataManager))
        m_extension->log(std::to_string(kept) + (kept == 1 ? " tree" : " trees") +
                         " read before the damage kept");
    // Trees deleted before the model was saved may have left their result groups, and their
    // operands' ids may still lie on solids (those of stored trees that cannot be read too):
    // new nodes start past all of them, and past every id read before the damage.
    if (nextIDAfterRead > 0)
        m_treeDataManager->reserveID(nextIDAfterRead - 1);
    m_bindings->reserveModelIDs();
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
