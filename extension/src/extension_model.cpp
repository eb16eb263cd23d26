#include "carvex/extension_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <boost/bind/bind.hpp>
#include <wx/msgdlg.h>

#include "carvex/main_window.h"
#include "carvex/product_identity.h"
#include "ci/param.h"
#include "framework/platform.h"
#include "framework/blob.h"
#include "framework/host_interface.h"
#include "framework/ui_seams.h"

using namespace boost::placeholders;

namespace carvexsketchup {

const char* const ExtensionModel::bindingKey = "TreeDataIDs";
const char* const ExtensionModel::digestKey = "ResultDigest";

namespace {

VALUE str(const std::string& text) { return iface::str_new(text); }

// The dictionary of the tags on solids and result groups, named by the product's identity.
VALUE entityDictionary() { return str(identity::entity_dictionary_name); }

// What writing the result puts into its group (its name, triangles, corners, texture coordinates
// and materials), as 16 hexadecimal digits of a 64-bit FNV-1a hash. Stored on the group with what
// was written, it tells a group that already holds the result, such as one an undo put back.
std::string resultDigest(const SolverData& result) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    };
    const auto addVector = [&add](const auto& values) {
        const std::uint64_t count = values.size();
        add(&count, sizeof count);
        if (!values.empty())
            add(values.data(), values.size() * sizeof values[0]);
    };
    const std::string& name = result.getName();
    addVector(name);
    if (const ConstMeshPtr mesh = result.getMesh()) {
        addVector(mesh->positions);
        addVector(mesh->frontUVs);
        addVector(mesh->backUVs);
        addVector(mesh->triangles);
        addVector(mesh->frontMaterials);
        addVector(mesh->backMaterials);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

ExtensionModel::ExtensionModel(SketchUpExtension* extension)
    : SketchUpExtensionModel(extension), m_projectData(new ProjectData) {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::u8path(m_extension->extension_folder()),
                                  ignored);
    m_treeDataManager.reset(new TreeDataManager);
    m_projectData->makeDefault(m_treeDataManager);
    m_mainFrame = new MainFrame(nullptr, m_treeDataManager, m_projectData);
    m_mainFrame->setPickCallback(boost::bind(&ExtensionModel::pickCallback, this, _1));
    m_mainFrame->setModifiedCallback(boost::bind(&ExtensionModel::modifiedCallback, this, _1, _2));
    m_mainFrame->setUpdateCallback(boost::bind(&ExtensionModel::solve, this, _1));
    m_mainFrame->setMoveCheck(boost::bind(&ExtensionModel::moveRefusal, this, _1, _2));
    m_solver.reset(new Solver(this, boost::bind(&ExtensionModel::progressCallback, this, _1)));
    m_solverDataGenerator.reset(new SolverDataGenerator(this));
    const VALUE observer = entitiesObserver();
    const VALUE entities = iface::call(m_model, "entities");
    iface::call(entities, "remove_observer", {observer});
    iface::call(entities, "add_observer", {observer});
    // The result groups that the model holds are its nodes' groups (the link lives in the model);
    // the first one of a node when there are several.
    const long count = static_cast<long>(iface::to_int64(iface::call(entities, "count")));
    for (long i = 0; i < count; ++i) {
        const VALUE child = iface::call(entities, "at", {iface::int_new(i)});
        int generationID = 0;
        if (m_solverDataGenerator->generationOf(child, generationID))
            m_resultGroups.emplace(generationID, iface::to_int64(iface::call(child, "entityID")));
    }
}

ExtensionModel::~ExtensionModel() = default;

VALUE ExtensionModel::entitiesObserver() const {
    return iface::class_variable(m_extension->module(), "@@EntitiesObserver");
}

void ExtensionModel::init() { updateControls(); }

void ExtensionModel::cleanup() {
    m_projectData->clear();
    m_elementTreeData.clear();
    m_generatedData.clear();
    m_generatedGroups.clear();
    m_boundSinceScan.clear();
    m_boundElements.clear();
    m_boundElementsHeld = iface::host_nil;
    m_removedBindings.clear();
    m_resultGroups.clear();
    m_removedResults.clear();
    m_unusedBindings.clear();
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
    iface::call(iface::top_constant("Sketchup"), "status_text=", {str(text)});
}

// ---- Bindings ----

std::vector<TreeDataPtr> ExtensionModel::getTreeDataByElement(VALUE element) const {
    std::vector<TreeDataPtr> nodes;
    VALUE ids = iface::call(element, "get_attribute", {entityDictionary(), str(bindingKey)});
    // Anything but an array (written by someone else) binds nothing and is left alone.
    if (!iface::is_array(ids))
        return nodes;
    const iface::gc_root idsKept(&ids);
    // What stays of the array: every element but the integers no node has. Values of other
    // kinds are left as they are.
    std::vector<VALUE> kept;
    bool pruned = false;
    const long count = iface::array_length(ids);
    for (long i = 0; i < count; ++i) {
        const VALUE value = iface::array_at(ids, i);
        long long id = 0;
        if (!iface::array_integer_at(ids, i, id)) {
            kept.push_back(value);
            continue;
        }
        TreeDataPtr node = (id >= INT32_MIN && id <= INT32_MAX)
                               ? m_treeDataManager->getTreeDataByID(static_cast<int>(id))
                               : TreeDataPtr();
        if (node) {
            nodes.push_back(node);
            kept.push_back(value);
        } else {
            pruned = true;
        }
    }
    // While the stored trees cannot be read, the ids of their nodes stay on the solids. The
    // array is stored once, however many ids went: the elements kept are still held by `ids`.
    if (pruned && !m_storedTreesUnread)
        iface::call(element, "set_attribute",
                    {entityDictionary(), str(bindingKey), iface::array_new(kept)});
    return nodes;
}

void ExtensionModel::getModelTreeData(VALUE entity, ElementMap& elements,
                                      BindingMap& bindings) const {
    // Depth first, each collection in its order, with a stack of its own: nesting may be deeper
    // than the machine stack allows calls. A definition binds the same elements under every
    // instance that places it, so its content is read once however many instances there are.
    struct Level {
        VALUE entities;
        long count;
        long next;
    };
    std::vector<Level> levels;
    // The collections on the stack, where the garbage collector sees them.
    VALUE opened = iface::array_new({});
    const iface::gc_root openedKept(&opened);
    std::set<VALUE> visitedDefinitions;
    const unsigned major = m_extension->host_version()[0];
    auto open = [&](VALUE entities) {
        iface::call(opened, "push", {entities});
        const long count = static_cast<long>(iface::to_int64(iface::call(entities, "count")));
        levels.push_back({entities, count, 0});
    };
    auto openDefinition = [&](VALUE definition) {
        if (visitedDefinitions.insert(definition).second)
            open(iface::call(definition, "entities"));
    };
    // An element: its bindings, then its content. An instance's content is its definition's; a
    // group's too from host version 15 on, before which the group's own entities hold it.
    auto visitElement = [&](VALUE element, bool isInstance) {
        const int entityID = iface::to_int32(iface::call(element, "entityID"));
        for (const TreeDataPtr& node : getTreeDataByElement(element)) {
            if (m_scanLeavesOut && m_scanLeavesOut->count({entityID, node->getID()}))
                continue;  // would make a tree use its own result
            elements[node] = element;
            bindings[entityID].insert(node);
        }
        if (isInstance || major > 14)
            openDefinition(iface::call(element, "definition"));
        else
            open(iface::call(element, "entities"));
    };
    const bool isInstance = is_of_class(entity, SketchUpExtension::ComponentInstance);
    if (isInstance || is_of_class(entity, SketchUpExtension::Group))
        visitElement(entity, isInstance);
    else if (is_of_class(entity, SketchUpExtension::ComponentDefinition))
        openDefinition(entity);
    else if (is_of_class(entity, SketchUpExtension::Model))
        open(iface::call(entity, "entities"));
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.count) {
            levels.pop_back();
            continue;
        }
        const VALUE child = iface::call(level.entities, "at", {iface::int_new(level.next++)});
        const bool childIsInstance = is_of_class(child, SketchUpExtension::ComponentInstance);
        if (childIsInstance || is_of_class(child, SketchUpExtension::Group))
            visitElement(child, childIsInstance);  // may grow `levels`: `level` is not used after
    }
}

void ExtensionModel::getModelTreeData(ElementMap& elements, BindingMap& bindings) const {
    bindings.clear();
    getModelTreeData(m_model, elements, bindings);
}

void ExtensionModel::scanModel(ElementMap& elements) {
    m_elementTreeData.clear();
    scanForEvaluation(elements, m_elementTreeData);
    m_boundElements.clear();
    m_boundElementsHeld = iface::host_nil;
    // Every bound element tells of changes inside it, whether the model held a stored project
    // or not: the results made from it are dropped when it changes.
    std::set<VALUE> observed;
    for (const auto& entry : elements) {
        if (!observed.insert(entry.second).second)
            continue;
        rememberBoundElement(entry.second);
        addEntitiesObserver(entry.second);
    }
}

void ExtensionModel::rememberBoundElement(VALUE element) {
    const int entityID = iface::to_int32(iface::call(element, "entityID"));
    if (!m_boundElements.emplace(entityID, element).second)
        return;
    if (iface::is_nil(m_boundElementsHeld))
        m_boundElementsHeld = iface::array_new({});
    iface::call(m_boundElementsHeld, "push", {element});
}

VALUE ExtensionModel::getElementByTreeData(TreeDataPtr node) const {
    ElementMap elements;
    BindingMap bindings;
    getModelTreeData(elements, bindings);
    const auto it = elements.find(node);
    return it == elements.end() ? iface::host_nil : it->second;
}

void ExtensionModel::removeTreeDataFromModel(TreeDataPtr node) const {
    if (node)
        removeTreeDataFromModel(getElementByTreeData(node), node->getID());
}

void ExtensionModel::removeTreeDataFromModel(VALUE element, int id) const {
    if (iface::is_nil(element))
        return;
    const VALUE ids = iface::call(element, "get_attribute", {entityDictionary(), str(bindingKey)});
    if (!iface::is_array(ids))
        return;
    const VALUE deleted = iface::call(ids, "delete", {iface::int_new(id)});
    if (iface::is_nil(deleted))
        return;
    iface::call(element, "set_attribute", {entityDictionary(), str(bindingKey), ids});
}

void ExtensionModel::invalidateSolver(VALUE entity, std::set<VALUE>& visited) {
    // Up through the parents and out to every instance of each definition on the way, with a
    // stack of its own: the nesting may be deeper than the machine stack allows calls. The
    // entities met are all held by the model (or were handed in by the caller).
    std::vector<VALUE> pending{entity};
    while (!pending.empty()) {
        const VALUE current = pending.back();
        pending.pop_back();
        if (!visited.insert(current).second)
            continue;
        if (is_of_class(current, SketchUpExtension::ComponentDefinition)) {
            const VALUE instances = iface::call(current, "instances");
            // In reverse, so that they are visited in their order.
            for (long i = iface::array_length(instances); i-- > 0;)
                pending.push_back(iface::array_at(instances, i));
            continue;
        }
        if (is_of_class(current, SketchUpExtension::ComponentInstance) ||
            is_of_class(current, SketchUpExtension::Group)) {
            const int entityID = iface::to_int32(iface::call(current, "entityID"));
            for (const TreeDataPtr& node : getTreeDataByElement(current))
                if (!m_unusedBindings.count({entityID, node->getID()}))  // not used: changes nothing
                    m_solver->invalidate(node);
        }
        if (is_kind_of_class(current, SketchUpExtension::Entity))
            pending.push_back(iface::call(current, "parent"));
    }
}

bool ExtensionModel::updateTreeData(VALUE element) {
    bool changed = false;
    for (const TreeDataPtr& node : getTreeDataByElement(element)) {
        std::string name = iface::to_string(iface::call(element, "name"));
        if (name.empty()) {
            char number[32];
            std::snprintf(number, sizeof number, " #%i", node->getID());
            name = std::string("Operand") + number;
        }
        if (name != node->getName()) {
            node->setName(name);
            changed = true;
        }
    }
    return changed;
}

void ExtensionModel::addEntitiesObserver(VALUE element) {
    const VALUE observer = entitiesObserver();
    const unsigned major = m_extension->host_version()[0];
    const bool viaDefinition = is_of_class(element, SketchUpExtension::ComponentInstance) ||
                               (is_of_class(element, SketchUpExtension::Group) && major > 14);
    const VALUE entities = viaDefinition
                               ? iface::call(iface::call(element, "definition"), "entities")
                               : iface::call(element, "entities");
    if (major > 13)
        iface::call(entities, "remove_observer", {observer});
    iface::call(entities, "add_observer", {observer});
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
    // A tree that took in its own result, directly or through other trees, would grow with
    // every update.
    if (const TreeDataPtr source = resultNodeOf(entity)) {
        ElementMap elements;
        BindingMap bindings;
        BindingSet leftOut;
        scanUsableBindings(elements, bindings, leftOut);
        const rules::Verdict verdict = rules::mayFeed(feedsOf(elements), m_pickTreeData, source);
        if (verdict != rules::Verdict::allowed) {
            iface::host_windows_disabled disabled;
            iface::show_message_box(
                verdict == rules::Verdict::ownResult
                    ? "Error: selection is a result of the tree being edited."
                    : "Error: selection is a result of a tree that uses the result of the tree "
                      "being edited.",
                "Error", wxOK | wxCENTRE);
            return iface::host_false;
        }
    }
    TreeDataPtr node = m_pickTreeData;
    stopKeepingUnreadTrees();
    removeTreeDataFromModel(node);
    m_solver->invalidate(node);
    const VALUE ids = iface::call(entity, "get_attribute",
                                  {entityDictionary(), str(bindingKey), iface::array_new({})});
    if (iface::is_array(ids) &&
        iface::is_true(iface::call(ids, "include?", {iface::int_new(node->getID())})))
        return iface::host_true;
    const VALUE stored = iface::is_array(ids) ? ids : iface::array_new({});
    iface::call(stored, "push", {iface::int_new(node->getID())});
    addEntitiesObserver(entity);
    iface::call(entity, "set_attribute", {entityDictionary(), str(bindingKey), stored});
    m_boundSinceScan[iface::to_int32(iface::call(entity, "entityID"))].insert(node->getID());
    rememberBoundElement(entity);
    if (updateTreeData(entity))
        updateControls();
    m_solver->makeDirty(true);
    return iface::host_true;
}

TreeDataPtr ExtensionModel::resultNodeOf(VALUE element) const {
    int generationID = 0;
    if (!m_solverDataGenerator->generationOf(element, generationID))
        return TreeDataPtr();
    return m_treeDataManager->getTreeDataByID(generationID);
}

std::vector<rules::Feed> ExtensionModel::feedsOf(const ElementMap& elements) const {
    std::vector<rules::Feed> feeds;
    for (const auto& entry : elements)
        if (const TreeDataPtr source = resultNodeOf(entry.second))
            feeds.push_back({entry.first, source});
    return feeds;
}

void ExtensionModel::scanUsableBindings(ElementMap& elements, BindingMap& bindings,
                                        BindingSet& leftOut) {
    leftOut.clear();
    struct Restore {
        const BindingSet*& scan;
        ~Restore() { scan = nullptr; }
    } restore{m_scanLeavesOut};
    m_scanLeavesOut = &leftOut;
    // Each round leaves out at least one more binding, and an operand whose binding is left
    // out takes the next element bound to it: the rounds end.
    for (;;) {
        elements.clear();
        getModelTreeData(elements, bindings);
        const std::vector<rules::Feed> unusable = rules::unusableFeeds(feedsOf(elements));
        if (unusable.empty())
            return;
        for (const rules::Feed& feed : unusable) {
            const VALUE element = elements[feed.operand];
            leftOut[{iface::to_int32(iface::call(element, "entityID")), feed.operand->getID()}] =
                feed.source->getName();
        }
    }
}

void ExtensionModel::scanForEvaluation(ElementMap& elements, BindingMap& bindings) {
    BindingSet leftOut;
    scanUsableBindings(elements, bindings, leftOut);
    BindingSet news;
    for (const auto& binding : leftOut)
        if (!m_unusedBindings.count(binding.first))
            news.insert(binding);
    m_unusedBindings.swap(leftOut);
    if (news.empty())
        return;
    std::string text = "Carvex: a tree would use its own result; the binding is not used:";
    const char* separator = " ";
    for (const auto& binding : news) {
        text += separator;
        separator = ", ";
        text += "operand #" + std::to_string(binding.first.second) + " bound to the result of " +
                binding.second;
    }
    m_extension->log(text);
    setStatusText(text);
}

std::string ExtensionModel::moveRefusal(TreeDataPtr node, TreeDataPtr newParent) {
    ElementMap elements;
    BindingMap bindings;
    BindingSet leftOut;
    scanUsableBindings(elements, bindings, leftOut);
    switch (rules::mayMove(feedsOf(elements), node, newParent)) {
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
        removeTreeDataFromModel(node);
        if (node && node->getType() == TREE_DATA_TREE)
            m_projectData->removeTree(node);
    }
}

void ExtensionModel::on_element_added(VALUE entities, VALUE entity) {
    if (is_of_class(entity, SketchUpExtension::ComponentInstance) ||
        is_of_class(entity, SketchUpExtension::Group)) {
        // A copy of a bound solid or of a result group, and one pasted from another model (whose
        // nodes have the same ids), arrive unbound and untagged; only an element of this model that
        // comes back (an undone deletion, a cut and paste) keeps its binding or its tag.
        const VALUE ids =
            iface::call(entity, "get_attribute", {entityDictionary(), str(bindingKey)});
        if (!iface::is_nil(ids) && !keepsBinding(entity))
            iface::call(entity, "delete_attribute", {entityDictionary(), str(bindingKey)});
        int generationID = 0;
        if (m_solverDataGenerator->generationOf(entity, generationID) &&
            !keepsResultTag(entity, generationID))
            iface::call(entity, "delete_attribute",
                        {entityDictionary(), str(SolverDataGenerator::generationKey)});
    }
    on_element_modified(entities, entity);
}

bool ExtensionModel::keepsBinding(VALUE element) {
    std::set<int> ids;
    for (const TreeDataPtr& node : getTreeDataByElement(element))
        ids.insert(node->getID());
    if (ids.empty())
        return true;  // binds no node of this model
    // A copy: another element still carries one of the ids. Only elements that this model
    // bound can: those of the last scan, and those bound or come back since.
    const int ownID = iface::to_int32(iface::call(element, "entityID"));
    for (const auto& known : m_boundElements) {
        if (known.first == ownID || !iface::is_true(iface::call(known.second, "valid?")))
            continue;
        for (const TreeDataPtr& node : getTreeDataByElement(known.second))
            if (ids.count(node->getID()))
                return false;  // a copy
    }
    std::multiset<int> removed = m_removedBindings;
    for (int id : ids) {
        const auto it = removed.find(id);
        if (it == removed.end())
            return false;  // not bound by this model
        removed.erase(it);
    }
    m_removedBindings.swap(removed);
    m_boundSinceScan[ownID] = ids;
    rememberBoundElement(element);
    return true;
}

bool ExtensionModel::keepsResultTag(VALUE group, int generationID) {
    const long long ownID = iface::to_int64(iface::call(group, "entityID"));
    for (VALUE other : m_solverDataGenerator->findGroups(generationID))
        if (iface::to_int64(iface::call(other, "entityID")) != ownID)
            return false;  // a copy
    const auto it = m_removedResults.find(generationID);
    if (it == m_removedResults.end())
        return false;  // not written by this model
    m_removedResults.erase(it);
    m_resultGroups[generationID] = ownID;
    return true;
}

void ExtensionModel::rememberRemovedElement(long long entityID) {
    std::set<int> ids;
    if (entityID >= INT32_MIN && entityID <= INT32_MAX) {
        const auto scanned = m_elementTreeData.find(static_cast<int>(entityID));
        if (scanned != m_elementTreeData.end())
            for (const TreeDataPtr& node : scanned->second)
                ids.insert(node->getID());
        const auto since = m_boundSinceScan.find(static_cast<int>(entityID));
        if (since != m_boundSinceScan.end()) {
            ids.insert(since->second.begin(), since->second.end());
            m_boundSinceScan.erase(since);
        }
    }
    for (int id : ids)
        m_removedBindings.insert(id);
    for (const auto& written : m_resultGroups)
        if (written.second == entityID)
            m_removedResults.insert(written.first);
}

void ExtensionModel::on_element_modified(VALUE, VALUE entity) {
    std::set<VALUE> visited;
    invalidateSolver(entity, visited);
    if (is_of_class(entity, SketchUpExtension::ComponentInstance) ||
        is_of_class(entity, SketchUpExtension::Group)) {
        if (updateTreeData(entity))
            updateControls();
    }
}

void ExtensionModel::on_element_removed(VALUE, VALUE entityID) {
    long long id = 0;
    if (!iface::integer_value(entityID, id))
        return;
    rememberRemovedElement(id);
    const auto it = m_elementTreeData.find(static_cast<int>(id));
    if (it == m_elementTreeData.end())
        return;
    for (const TreeDataPtr& node : it->second) {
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
        m_boundSinceScan.clear();  // the scan holds them now
        if (elements.empty()) {
            m_solver->makeDirty(false);
            return;
        }
        if (full)
            m_solver->invalidate();
        changes = m_solver->changeCount();
        // The automatic update joins the previous undo step (the change it follows): the
        // host's transparent operation.
        if (automatic)
            iface::call(m_model, "start_operation",
                        {str("Boolean operation"), iface::host_true, iface::host_false, iface::host_true});
        else
            iface::call(m_model, "start_operation", {str("Boolean operation"), iface::host_true});
        started = true;
        setStatusText("Carvex: extracting scene information");
        const std::vector<SolverDataPtr> results = m_solver->solve(m_projectData->getTrees(), elements);
        const std::vector<SolverFailure>& failures = m_solver->getNewFailures();
        if (!failures.empty()) {
            std::string message = failures.front().message;
            if (failures.front().node)
                message = failures.front().node->getName() + ": " + message;
            throw std::runtime_error(message);
        }
        setStatusText("Carvex: generating output geometry");
        // The user is told which shown results are empty: their groups stay, emptied, with
        // their tags and names, for a later result to fill again.
        std::vector<std::string> emptyResults;
        std::set<SolverDataPtr> written;
        std::map<SolverDataPtr, long long> groups;
        std::map<int, long long> resultGroups;
        for (const SolverDataPtr& result : results) {
            // A result goes only into its node's group; without one, into a new group. A result
            // written before is written again when its group is gone or is another entity than
            // the one it was written into: an undo puts a group back as it was before, as a new
            // entity that no longer holds this result. Unless the group holds what the result
            // would write (its digest says so): one that an undo or redo put back together with
            // the operands it was computed from is left as it is, for writing it again would
            // make a new undo step and end the redo list.
            VALUE group = writtenGroup(result->getGenerationID());
            const auto kept = m_generatedGroups.find(result);
            bool current =
                m_generatedData.count(result) && !iface::is_nil(group) &&
                kept != m_generatedGroups.end() &&
                kept->second == iface::to_int64(iface::call(group, "entityID"));
            if (!current) {
                VALUE digest = str(resultDigest(*result));
                const iface::gc_root digestKept(&digest);
                current = !iface::is_nil(group) &&
                          iface::is_true(iface::call(
                              iface::call(group, "get_attribute", {entityDictionary(), str(digestKey)}),
                              "==", {digest}));
                if (!current) {
                    m_solverDataGenerator->generate(result, 35.0, group);
                    if (!iface::is_nil(group))
                        iface::call(group, "set_attribute", {entityDictionary(), str(digestKey), digest});
                }
            }
            if (!result->getMesh() || result->getMesh()->isEmpty())
                emptyResults.push_back("\"" + result->getName() + "\"");
            written.insert(result);
            if (!iface::is_nil(group)) {
                const long long groupID = iface::to_int64(iface::call(group, "entityID"));
                groups[result] = groupID;
                resultGroups[result->getGenerationID()] = groupID;
            }
        }
        // Results no longer shown are not kept; their nodes keep their groups.
        m_generatedData.swap(written);
        m_generatedGroups.swap(groups);
        for (const auto& entry : resultGroups)
            m_resultGroups[entry.first] = entry.second;
        if (emptyResults.empty()) {
            setStatusText("Carvex: done");
        } else {
            std::string names = emptyResults.front();
            for (std::size_t i = 1; i < emptyResults.size(); ++i)
                names += ", " + emptyResults[i];
            setStatusText("Carvex: done; the result" + std::string(emptyResults.size() > 1 ? "s of " : " of ") + names +
                          (emptyResults.size() > 1 ? " are empty" : " is empty"));
        }
        iface::call(m_model, "commit_operation");
    } catch (const std::exception& e) {
        // (Not what the abort puts back: that is the state the update started from.)
        const bool changed = m_solver->changeCount() != changes;
        // The host that failed may fail again while the failure is handled (the abort puts the
        // same deep model back): that too ends here, in the log, and not in the host's caller.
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
        const std::string text = std::string("Carvex: update failed: ") + e.what();
        m_extension->log(text);
        setStatusText(text);
        return;
    }
    if (m_solver->changeCount() != changes)
        m_solver->invalidate();
}

VALUE ExtensionModel::writtenGroup(int generationID) const {
    const auto it = m_resultGroups.find(generationID);
    if (it == m_resultGroups.end())
        return iface::host_nil;
    for (VALUE group : m_solverDataGenerator->findGroups(generationID))
        if (iface::to_int64(iface::call(group, "entityID")) == it->second)
            return group;
    return iface::host_nil;
}

void ExtensionModel::on_timer() {
    if (m_solver->isDirty() && windowShown() && autoUpdate())
        update(false, true);
}

// ---- Stored project ----

namespace {

// Calls `use` with each integer within 64 bits, in an Integer or an array.
template <typename Use>
void eachID(VALUE value, Use use) {
    long long id = 0;
    if (iface::is_array(value)) {
        const long count = iface::array_length(value);
        for (long i = 0; i < count; ++i)
            if (iface::array_integer_at(value, i, id))
                use(id);
    } else if (iface::integer_value(value, id)) {
        use(id);
    }
}

}  // namespace

void ExtensionModel::reserveModelIDs(VALUE entities, std::set<VALUE>& visitedDefinitions,
                                     IgnoredIDs& ignored) {
    // Every collection once, with a stack of its own (the nesting may be deep): the order in
    // which the ids are reserved does not matter.
    std::vector<VALUE> pending{entities};
    VALUE held = iface::array_new({});  // the collections waiting, seen by the garbage collector
    const iface::gc_root heldKept(&held);
    while (!pending.empty()) {
        const VALUE collection = pending.back();
        pending.pop_back();
        const long count = static_cast<long>(iface::to_int64(iface::call(collection, "count")));
        for (long i = 0; i < count; ++i) {
            const VALUE child = iface::call(collection, "at", {iface::int_new(i)});
            const bool isInstance = is_of_class(child, SketchUpExtension::ComponentInstance);
            const bool isGroup = is_of_class(child, SketchUpExtension::Group);
            if (!isInstance && !isGroup)
                continue;
            for (const char* key : {bindingKey, SolverDataGenerator::generationKey}) {
                eachID(iface::call(child, "get_attribute", {entityDictionary(), str(key)}),
                       [this, &ignored](long long id) {
                           // An id that would leave the registry no id to hand out is no id it
                           // ever gave: it does not stop the creation of nodes.
                           if (id > TreeDataManager::max_reserved_id ||
                               !m_treeDataManager->reserveID(static_cast<int>(id))) {
                               ++ignored.count;
                               ignored.largest = std::max(ignored.largest, id);
                           }
                       });
            }
            VALUE content = iface::host_nil;
            if (isGroup && m_extension->host_version()[0] <= 14) {
                content = iface::call(child, "entities");
            } else {
                const VALUE definition = iface::call(child, "definition");
                if (visitedDefinitions.insert(definition).second)
                    content = iface::call(definition, "entities");
            }
            if (!iface::is_nil(content)) {
                iface::call(held, "push", {content});
                pending.push_back(content);
            }
        }
    }
}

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
    std::set<VALUE> visitedDefinitions;
    IgnoredIDs ignored;
    reserveModelIDs(iface::call(m_model, "entities"), visitedDefinitions, ignored);
    if (ignored.count)
        m_extension->log(std::to_string(ignored.count) +
                         " ids on groups and instances are ignored: they lie past " +
                         std::to_string(TreeDataManager::max_reserved_id) +
                         ", beyond which no new element could be made (the largest is " +
                         std::to_string(ignored.largest) + ")");
    // Trees read whole before the stored project's damage are kept, under new ids past theirs
    // too: the damaged project's ids may not be trusted, so the kept trees neither bind the
    // solids that carry its ids nor write into its result groups.
    for (const TreeDataPtr& tree : readBefore) {
        std::vector<TreeDataPtr> nodes{tree};
        for (size_t i = 0; i < nodes.size(); ++i) {
            const TreeDataPtr node = nodes[i];
            if (node->getID() >= 0)
                m_treeDataManager->reserveID(node->getID());
            nodes.insert(nodes.end(), node->getChildren().begin(), node->getChildren().end());
        }
    }
    size_t kept = 0;
    for (const TreeDataPtr& tree : readBefore)
        if (m_treeDataManager->adoptTree(tree)) {
            m_projectData->addTree(tree);
            ++kept;
        }
    if (kept)
        m_extension->log(std::to_string(kept) + (kept == 1 ? " tree" : " trees") +
                         " read before the damage kept with new ids, bound to no solid");
    if (m_projectData->isEmpty())
        m_projectData->makeDefault(m_treeDataManager);
    m_storedTreesUnread = storedTreesUnread;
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
        const std::string text = "Carvex: the stored trees could not be read and are kept";
        m_extension->log(text);
        setStatusText(text);
    }
}

void ExtensionModel::forgetUnreadTrees() {
    m_storedTreesUnread = false;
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
