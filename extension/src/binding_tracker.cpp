#include "carvex/binding_tracker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "carvex/names.h"
#include "carvex/result_groups.h"
#include "carvex/result_writer.h"
#include "entity_tags.h"
#include "framework/sketchup_extension.h"

namespace carvexsketchup {

const char* const BindingTracker::bindingKey = "TreeDataIDs";

namespace {

int entityID32(VALUE entity) { return iface::to_int32(iface::call(entity, "entityID")); }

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

// Calls `visit` with each group and component instance placed in `model` (reached from its top
// level), once each, without reading a face or an edge.
template <typename Visit>
void eachPlacedElement(const SketchUpExtension& host, VALUE model, Visit visit) {
    // Only groups and component instances carry bindings and tags, and each is an instance of
    // one of the model's definitions (a group of a definition of its own): the definitions' lists
    // of instances find them all without reading a face or an edge, however large the solids
    // are. An instance counts when it is placed in the model: at its top level, or in a
    // definition that has such an instance itself (the same relation on hosts up to version 14,
    // which give a group no `definition`: its entities are the group definition's).
    struct Definition {
        VALUE instances;
        std::vector<VALUE> parents;  // of its instances, in their order
    };
    std::vector<Definition> definitions;
    std::map<VALUE, std::size_t> indexOf;
    // The instance lists, where the garbage collector sees them (and their elements with them).
    VALUE held = iface::array_new({});
    const iface::gc_root heldKept(&held);
    const VALUE list = iface::call(model, "definitions");
    const long count = static_cast<long>(iface::to_int64(iface::call(list, "count")));
    for (long i = 0; i < count; ++i) {
        const VALUE definition = iface::call(list, "at", {iface::int_new(i)});
        if (!host.is_of_class(definition, SketchUpExtension::ComponentDefinition) ||
            !indexOf.emplace(definition, definitions.size()).second)
            continue;
        const VALUE instances = iface::call(definition, "instances");
        if (!iface::is_array(instances)) {
            definitions.push_back({iface::host_nil, {}});
            continue;
        }
        iface::call(held, "push", {instances});
        Definition entry{instances, {}};
        const long placed = iface::array_length(instances);
        for (long k = 0; k < placed; ++k) {
            const VALUE instance = iface::array_at(instances, k);
            const bool element =
                host.is_of_class(instance, SketchUpExtension::ComponentInstance) ||
                host.is_of_class(instance, SketchUpExtension::Group);
            entry.parents.push_back(element ? iface::call(instance, "parent") : iface::host_nil);
        }
        definitions.push_back(std::move(entry));
    }
    // Which definitions are placed in the model: those with an instance at its top level, then
    // those with an instance in a placed one, with a list of their own (nesting may be deep).
    std::vector<std::vector<std::size_t>> placedIn(definitions.size());
    std::vector<bool> placed(definitions.size(), false);
    std::vector<std::size_t> pending;
    for (std::size_t d = 0; d < definitions.size(); ++d) {
        for (VALUE parent : definitions[d].parents) {
            if (parent == model) {
                if (!placed[d]) {
                    placed[d] = true;
                    pending.push_back(d);
                }
            } else {
                const auto owner = indexOf.find(parent);
                if (owner != indexOf.end())
                    placedIn[owner->second].push_back(d);
            }
        }
    }
    while (!pending.empty()) {
        const std::size_t owner = pending.back();
        pending.pop_back();
        for (std::size_t d : placedIn[owner]) {
            if (!placed[d]) {
                placed[d] = true;
                pending.push_back(d);
            }
        }
    }
    // The placed elements: the definitions in the model's order, each one's instances in theirs.
    for (const Definition& definition : definitions) {
        for (std::size_t k = 0; k < definition.parents.size(); ++k) {
            const VALUE parent = definition.parents[k];
            if (iface::is_nil(parent))
                continue;  // no group or component instance
            const auto owner = indexOf.find(parent);
            if (parent == model || (owner != indexOf.end() && placed[owner->second]))
                visit(iface::array_at(definition.instances, static_cast<long>(k)));
        }
    }
}

}  // namespace

BindingTracker::BindingTracker(SketchUpExtension* extension, VALUE model,
                               boost::shared_ptr<TreeDataManager> registry,
                               boost::shared_ptr<ProjectData> project, const ResultGroups& results,
                               std::shared_ptr<ModelRecords> records)
    : m_extension(extension), m_model(model), m_registry(registry), m_project(project),
      m_results(results), m_records(records) {}

void BindingTracker::clear() {
    m_scanned.clear();
    m_boundSinceScan.clear();
    m_boundElements.clear();
    m_boundElementsHeld = iface::host_nil;
    m_unusedBindings.clear();
}

BindingTracker::Known BindingTracker::known() const {
    return Known{m_scanned, m_unusedBindings, m_boundSinceScan, m_boundElements,
                 m_boundElementsHeld};
}

void BindingTracker::restore(const Known& known) {
    m_scanned = known.scanned;
    m_unusedBindings = known.unused;
    m_boundSinceScan = known.boundSinceScan;
    m_boundElements = known.boundElements;
    m_boundElementsHeld = known.boundElementsHeld;
}

bool BindingTracker::inProject(const TreeDataPtr& node) const {
    TreeDataPtr root = node;
    while (TreeDataPtr parent = root->getParent())
        root = parent;
    const std::vector<TreeDataPtr>& trees = m_project->getTrees();
    return std::find(trees.begin(), trees.end(), root) != trees.end();
}

void BindingTracker::stamp(VALUE element) const {
    const VALUE stamp = tags::str(m_records->stamp);
    if (!iface::is_true(iface::call(tags::get(element, ModelRecords::stampKey), "==", {stamp})))
        tags::set(element, ModelRecords::stampKey, stamp);
}

// ---- The attribute ----

std::vector<TreeDataPtr> BindingTracker::nodesOf(VALUE element) const {
    std::vector<TreeDataPtr> nodes;
    VALUE ids = tags::get(element, bindingKey);
    // Anything but an array (written by someone else) binds nothing and is left alone.
    if (!iface::is_array(ids))
        return nodes;
    const iface::gc_root idsKept(&ids);
    // What stays of the array: every element but the integers no node has and those of nodes
    // removed from the project (an Undo may bring back a solid that carries one); while the
    // stored trees cannot be read, the ids no node has stay, for they may be theirs. Values of
    // other kinds are left as they are. The array is stored once, however many ids went: the
    // elements kept are still held by `ids`.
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
        const TreeDataPtr node = (id >= INT32_MIN && id <= INT32_MAX)
                                     ? m_registry->getTreeDataByID(static_cast<int>(id))
                                     : TreeDataPtr();
        if (node && inProject(node)) {
            nodes.push_back(node);
            kept.push_back(value);
        } else if (!node && m_keepUnknownIDs) {
            kept.push_back(value);
        } else {
            pruned = true;
        }
    }
    if (pruned)
        tags::set(element, bindingKey, iface::array_new(kept));
    return nodes;
}

VALUE BindingTracker::elementOf(TreeDataPtr node) const {
    ElementMap elements;
    BindingMap bindings;
    scan(elements, bindings);
    const auto it = elements.find(node);
    return it == elements.end() ? iface::host_nil : it->second;
}

void BindingTracker::unbind(TreeDataPtr node) const {
    if (node)
        unbind(elementOf(node), node->getID());
}

void BindingTracker::unbind(VALUE element, int id) const {
    if (iface::is_nil(element))
        return;
    const VALUE ids = tags::get(element, bindingKey);
    if (!iface::is_array(ids))
        return;
    const VALUE deleted = iface::call(ids, "delete", {iface::int_new(id)});
    if (iface::is_nil(deleted))
        return;
    tags::set(element, bindingKey, ids);
}

bool BindingTracker::bind(VALUE element, TreeDataPtr node) {
    const VALUE ids =
        iface::call(element, "get_attribute",
                    {tags::dictionary(), tags::str(bindingKey), iface::array_new({})});
    if (iface::is_array(ids) &&
        iface::is_true(iface::call(ids, "include?", {iface::int_new(node->getID())})))
        return false;
    const VALUE stored = iface::is_array(ids) ? ids : iface::array_new({});
    iface::call(stored, "push", {iface::int_new(node->getID())});
    observe(element);
    tags::set(element, bindingKey, stored);
    stamp(element);
    m_boundSinceScan[entityID32(element)].insert(node->getID());
    rememberBoundElement(element);
    return true;
}

bool BindingTracker::nameNodesOf(VALUE element) const {
    bool changed = false;
    for (const TreeDataPtr& node : nodesOf(element)) {
        std::string name = iface::to_bytes(iface::call(element, "name"));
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

// ---- Scans ----

void BindingTracker::scan(ElementMap& elements, BindingMap& bindings) const {
    bindings.clear();
    // When two elements carry one node's id, the later one in the order of `eachPlacedElement`
    // is the node's element.
    eachPlacedElement(*m_extension, m_model, [&](VALUE element) {
        const std::vector<TreeDataPtr> nodes = nodesOf(element);
        if (nodes.empty())
            return;
        const int entityID = entityID32(element);
        for (const TreeDataPtr& node : nodes) {
            if (m_scanLeavesOut && m_scanLeavesOut->count({entityID, node->getID()}))
                continue;  // would make a tree use its own result
            elements[node] = element;
            bindings[entityID].insert(node);
        }
    });
}

std::vector<rules::Feed> BindingTracker::feedsOf(const ElementMap& elements) const {
    std::vector<rules::Feed> feeds;
    for (const auto& entry : elements)
        if (const TreeDataPtr source = m_results.nodeOf(entry.second))
            feeds.push_back({entry.first, source});
    return feeds;
}

void BindingTracker::scanUsableBindings(ElementMap& elements, BindingMap& bindings,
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
        scan(elements, bindings);
        const std::vector<rules::Feed> unusable = rules::unusableFeeds(feedsOf(elements));
        if (unusable.empty())
            return;
        for (const rules::Feed& feed : unusable)
            leftOut[{entityID32(elements[feed.operand]), feed.operand->getID()}] =
                feed.source->getName();
    }
}

std::vector<rules::Feed> BindingTracker::usableFeeds() {
    ElementMap elements;
    BindingMap bindings;
    BindingSet leftOut;
    scanUsableBindings(elements, bindings, leftOut);
    return feedsOf(elements);
}

std::string BindingTracker::scanForEvaluation(ElementMap& elements) {
    m_scanned.clear();
    BindingSet leftOut;
    scanUsableBindings(elements, m_scanned, leftOut);
    BindingSet news;
    for (const auto& binding : leftOut)
        if (!m_unusedBindings.count(binding.first))
            news.insert(binding);
    m_unusedBindings.swap(leftOut);
    if (news.empty())
        return std::string();
    std::string text = "Carvex: a tree would use its own result; the binding is not used:";
    const char* separator = " ";
    for (const auto& binding : news) {
        text += separator;
        separator = ", ";
        text += "operand #" + std::to_string(binding.first.second) + " bound to the result of " +
                quoted(binding.second);
    }
    return text;
}

void BindingTracker::observeBound(const ElementMap& elements) {
    m_boundElements.clear();
    m_boundElementsHeld = iface::host_nil;
    // Every bound element tells of changes inside it, whether the model held a stored project
    // or not: the results made from it are dropped when it changes.
    std::set<VALUE> observed;
    std::vector<VALUE> definitions;
    for (const auto& entry : elements) {
        if (!observed.insert(entry.second).second)
            continue;
        rememberBoundElement(entry.second);
        stamp(entry.second);
        observe(entry.second);
        if (m_extension->is_of_class(entry.second, SketchUpExtension::ComponentInstance) ||
            m_extension->host_version()[0] > 14)
            definitions.push_back(iface::call(entry.second, "definition"));
    }
    observeNested(definitions);
}

void BindingTracker::observeNested(const std::vector<VALUE>& definitions) const {
    if (definitions.empty())
        return;
    // Which definitions are placed inside which, from the model's list of definitions and
    // their instances: no face or edge is visited.
    std::map<VALUE, std::vector<VALUE>> placedIn;
    const VALUE list = iface::call(m_model, "definitions");
    const long count = static_cast<long>(iface::to_int64(iface::call(list, "count")));
    for (long i = 0; i < count; ++i) {
        const VALUE definition = iface::call(list, "at", {iface::int_new(i)});
        const VALUE instances = iface::call(definition, "instances");
        for (long k = 0, n = iface::array_length(instances); k < n; ++k) {
            const VALUE parent = iface::call(iface::array_at(instances, k), "parent");
            if (m_extension->is_of_class(parent, SketchUpExtension::ComponentDefinition))
                placedIn[parent].push_back(definition);
        }
    }
    // A change at any depth inside a bound element is heard: each collection nested in one is
    // observed too (the bound elements' own ones already are).
    std::set<VALUE> seen(definitions.begin(), definitions.end());
    std::vector<VALUE> pending(definitions.begin(), definitions.end());
    while (!pending.empty()) {
        const VALUE definition = pending.back();
        pending.pop_back();
        const auto nested = placedIn.find(definition);
        if (nested == placedIn.end())
            continue;
        for (VALUE inner : nested->second)
            if (seen.insert(inner).second) {
                observeEntities(iface::call(inner, "entities"));
                pending.push_back(inner);
            }
    }
}

std::vector<TreeDataPtr> BindingTracker::nodesReachedByChangeIn(VALUE entities,
                                                                std::vector<VALUE>* containers) {
    // The collection's parent: the definition of the groups and instances that hold it, or the
    // model, which no binding reaches through.
    const VALUE parent = iface::call(entities, "parent");
    if (m_extension->is_of_class(parent, SketchUpExtension::Model))
        return {};
    return nodesReachedBy(parent, containers);
}

std::vector<TreeDataPtr> BindingTracker::nodesReachedBy(VALUE entity,
                                                        std::vector<VALUE>* containers) {
    std::vector<TreeDataPtr> reached;
    // Up through the parents and out to every instance of each definition on the way, with a
    // stack of its own: the nesting may be deeper than the machine stack allows calls. The
    // entities met are all held by the model (or were handed in by the caller).
    std::set<VALUE> visited;
    std::vector<VALUE> pending{entity};
    while (!pending.empty()) {
        const VALUE current = pending.back();
        pending.pop_back();
        if (!visited.insert(current).second)
            continue;
        if (m_extension->is_of_class(current, SketchUpExtension::ComponentDefinition)) {
            const VALUE instances = iface::call(current, "instances");
            // In reverse, so that they are visited in their order.
            for (long i = iface::array_length(instances); i-- > 0;)
                pending.push_back(iface::array_at(instances, i));
            continue;
        }
        if (m_extension->is_of_class(current, SketchUpExtension::ComponentInstance) ||
            m_extension->is_of_class(current, SketchUpExtension::Group)) {
            if (containers && current != entity)
                containers->push_back(current);
            const int entityID = entityID32(current);
            for (const TreeDataPtr& node : nodesOf(current))
                if (!m_unusedBindings.count({entityID, node->getID()}))
                    reached.push_back(node);  // a binding left out changes nothing
        }
        if (m_extension->is_kind_of_class(current, SketchUpExtension::Entity))
            pending.push_back(iface::call(current, "parent"));
    }
    return reached;
}

void BindingTracker::reserveIDsOf(VALUE element, long& ignored, long long& largest) {
    for (const char* key : {bindingKey, SolverDataGenerator::generationKey}) {
        eachID(tags::get(element, key), [this, &ignored, &largest](long long id) {
            // An id that would leave the registry no id to hand out is no id it ever gave: it
            // does not stop the creation of nodes.
            if (id > TreeDataManager::max_reserved_id ||
                !m_registry->reserveID(static_cast<int>(id))) {
                ++ignored;
                largest = std::max(largest, id);
            }
        });
    }
}

void BindingTracker::reserveModelIDs() {
    long ignored = 0;
    long long largest = 0;
    eachPlacedElement(*m_extension, m_model,
                      [&](VALUE element) { reserveIDsOf(element, ignored, largest); });
    if (ignored)
        m_extension->log(std::to_string(ignored) +
                         " ids on groups and instances are ignored: they lie past " +
                         std::to_string(TreeDataManager::max_reserved_id) +
                         ", beyond which no new element could be made (the largest is " +
                         std::to_string(largest) + ")");
}

// ---- Elements that come and go ----

void BindingTracker::rememberBoundElement(VALUE element) {
    const int entityID = entityID32(element);
    if (!m_boundElements.emplace(entityID, element).second)
        return;
    if (iface::is_nil(m_boundElementsHeld))
        m_boundElementsHeld = iface::array_new({});
    iface::call(m_boundElementsHeld, "push", {element});
}

void BindingTracker::elementAdded(VALUE element) {
    // A copy of a bound solid, and one pasted from another model (whose nodes have the same
    // ids), arrive unbound; only an element of this model that comes back (an undone deletion,
    // a cut and paste) keeps its binding.
    if (!iface::is_nil(tags::get(element, bindingKey)) && !keepsBinding(element))
        tags::remove(element, bindingKey);
}

bool BindingTracker::keepsBinding(VALUE element) {
    std::set<int> ids;
    for (const TreeDataPtr& node : nodesOf(element))
        ids.insert(node->getID());
    if (ids.empty())
        return true;  // binds no node of this model
    // A copy: another element still carries one of the ids. Only elements that this model
    // bound can: those of the last scan, and those bound or come back since.
    const int ownID = entityID32(element);
    for (const auto& known : m_boundElements) {
        if (known.first == ownID || !iface::is_true(iface::call(known.second, "valid?")))
            continue;
        for (const TreeDataPtr& node : nodesOf(known.second))
            if (ids.count(node->getID()))
                return false;  // a copy
    }
    // One from another model with the same ids does not carry this model's stamp.
    if (!iface::is_true(iface::call(tags::get(element, ModelRecords::stampKey), "==",
                                    {tags::str(m_records->stamp)})))
        return false;
    std::multiset<int> removed = m_records->removedBindings;
    for (int id : ids) {
        const auto it = removed.find(id);
        if (it == removed.end())
            return false;  // not bound by this model
        removed.erase(it);
    }
    m_records->removedBindings.swap(removed);
    m_boundSinceScan[ownID] = ids;
    rememberBoundElement(element);
    return true;
}

std::set<TreeDataPtr> BindingTracker::elementRemoved(long long entityID) {
    std::set<int> ids;
    if (entityID >= INT32_MIN && entityID <= INT32_MAX) {
        const auto scanned = m_scanned.find(static_cast<int>(entityID));
        if (scanned != m_scanned.end())
            for (const TreeDataPtr& node : scanned->second)
                ids.insert(node->getID());
        const auto since = m_boundSinceScan.find(static_cast<int>(entityID));
        if (since != m_boundSinceScan.end()) {
            ids.insert(since->second.begin(), since->second.end());
            m_boundSinceScan.erase(since);
        }
    }
    for (int id : ids)
        m_records->removedBindings.insert(id);
    const auto it = m_scanned.find(static_cast<int>(entityID));
    return it == m_scanned.end() ? std::set<TreeDataPtr>() : it->second;
}

// ---- Observers ----

VALUE BindingTracker::entitiesObserver() const {
    return iface::class_variable(m_extension->module(), "@@EntitiesObserver");
}

void BindingTracker::observe(VALUE element) const {
    const VALUE observer = entitiesObserver();
    const unsigned major = m_extension->host_version()[0];
    const bool viaDefinition =
        m_extension->is_of_class(element, SketchUpExtension::ComponentInstance) ||
        (m_extension->is_of_class(element, SketchUpExtension::Group) && major > 14);
    const VALUE entities = viaDefinition
                               ? iface::call(iface::call(element, "definition"), "entities")
                               : iface::call(element, "entities");
    if (major > 13)
        iface::call(entities, "remove_observer", {observer});
    iface::call(entities, "add_observer", {observer});
}

void BindingTracker::observeWithin(VALUE element) const {
    observe(element);
    if (m_extension->is_of_class(element, SketchUpExtension::ComponentInstance) ||
        m_extension->host_version()[0] > 14)
        observeNested({iface::call(element, "definition")});
}

void BindingTracker::observeEntities(VALUE entities) const {
    const VALUE observer = entitiesObserver();
    iface::call(entities, "remove_observer", {observer});
    iface::call(entities, "add_observer", {observer});
}

}  // namespace carvexsketchup
