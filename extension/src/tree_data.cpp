/*
 * Holds one node of a tree: its kind, identifier, parameters, children and link to its parent,
 * along with the descriptors that say which parameters a kind has. A new node fills its parameter
 * map from those descriptors, and its name, operation and flags are read from the map on request.
 * save() writes a whole subtree, but load() reads a single node: its caller must go on to read the
 * child count and the children, and link them.
 */
#include "carvex/tree_data.h"

#include <stdexcept>
#include <utility>

#include <wx/string.h>
#include <wx/translation.h>

#include <ci/descriptors.h>
#include <ci/math/vec.h>
#include <ci/param.h>
#include <ci/parameter_map_vector.h>
#include <ci/strings.h>
#include <framework/serialization.h>
#include <sml/mat.h>

#include "carvex/names.h"
#include "node_bytes.h"

namespace carvexsketchup {

std::vector<any_map> TreeData::m_descriptors[3];
const std::string TreeData::m_strDefaultName;

namespace {

// The toolkit's translation of an English text, as UTF-8; the text itself when no catalogue
// supplies one.
std::string translated(const char* text) {
    const wxString& t = wxGetTranslation(wxString::FromUTF8(text));
    return std::string(t.utf8_str());
}

// The label is translated for display, while bind is the untranslated key under which the value is
// stored: "Show result" sets "show".
any_map boolDescriptor(const char* label, const char* bind, bool def) {
    any_map d;
    ci::set_param("name", d, translated(label));
    ci::set_param("bind", d, std::string(bind));
    ci::set_param("type", d, std::string("bool"));
    ci::set_param("default", d, def);
    return d;
}

any_map nameDescriptor() {
    any_map d;
    ci::set_param("name", d, translated("Name"));
    ci::set_param("bind", d, std::string("name"));
    ci::set_param("type", d, std::string("string"));
    ci::set_param("default", d, std::string());
    return d;
}

any_map operationDescriptor() {
    typedef std::vector<std::pair<std::string, std::string>> Choices;
    // Each pair holds the translated label and the text that is stored. getOperation() parses the
    // stored text, so that one must stay untranslated.
    const Choices choices = {
        {translated("Union"), "union"},
        {translated("Intersection"), "intersection"},
        {translated("Difference"), "difference"},
        {translated("Symmetric Difference"), "symmetric difference"},
    };
    any_map d;
    ci::set_param("name", d, translated("Operation"));
    ci::set_param("bind", d, std::string("operation"));
    ci::set_param("type", d, std::string("choice"));
    ci::set_param("default", d, std::string("union"));
    ci::set_param("choices", d, choices);
    return d;
}

// A new operation starts with show off and a new tree with it on; a new operand has no such
// parameter, so show() gives false for it.
std::vector<any_map> buildDescriptors(TreeDataType type) {
    switch (type) {
        case TREE_DATA_TREE:
            return {boolDescriptor("Active", "active", true),
                    boolDescriptor("Show result", "show", true), nameDescriptor()};
        case TREE_DATA_OPERATION:
            return {boolDescriptor("Active", "active", true),
                    boolDescriptor("Show result", "show", false), operationDescriptor()};
        case TREE_DATA_OPERAND:
            return {boolDescriptor("Active", "active", true), nameDescriptor()};
    }
    return {};
}

// A tree's name when it has none of its own.
std::string defaultTreeName(int id) { return translated("Tree") + " - " + std::to_string(id); }

}  // namespace

// An empty shell for load() to fill: it starts without parameters, not even defaults.
TreeData::TreeData() : m_type(TREE_DATA_TREE), m_id(-1) {}

// The defaults go in first, because a tree's own name then replaces the one from the descriptors.
// For id 4 it is "Tree - 4" when no translation applies.
TreeData::TreeData(TreeDataType type, int id) : m_type(type), m_id(id) {
    ci::makeDefault(m_params, ci::ParameterMapVector(getDescriptors()), false, true);
    if (m_type == TREE_DATA_TREE)
        ci::set_param("name", m_params, defaultTreeName(id));
}

bool TreeData::isValidType(std::int32_t type) {
    return type == TREE_DATA_TREE || type == TREE_DATA_OPERATION || type == TREE_DATA_OPERAND;
}

const std::vector<any_map>& TreeData::getDescriptors(TreeDataType type) {
    static const std::vector<any_map> none;
    if (!isValidType(type))
        return none;
    std::vector<any_map>& list = m_descriptors[type];
    // Built on the first request and then shared by the nodes of this kind, so the translations of
    // that moment stay in use.
    if (list.empty())
        list = buildDescriptors(type);
    return list;
}

const std::vector<any_map>& TreeData::getDescriptors() const { return getDescriptors(m_type); }

// The result refers to m_name, which the next call on the same node overwrites, so copy it to keep
// it.
const std::string& TreeData::getName() const {
    m_name = m_strDefaultName;
    switch (m_type) {
        case TREE_DATA_OPERAND:
            ci::get_param("name", m_params, m_name);
            if (m_name.empty())
                m_name = translated("Double click here and pick from scene");
            break;
        case TREE_DATA_OPERATION:
            ci::get_param("operation", m_params, m_name);
            break;
        case TREE_DATA_TREE:
            ci::get_param("name", m_params, m_name);
            break;
    }
    return m_name;
}

unsigned long TreeData::getTreeChildrenCount() const {
    // The node itself is not counted: a tree with one operation that holds two operands gives 3,
    // one for the operation and two below it.
    unsigned long n = 0;
    for (const TreeDataPtr& child : m_children)
        n += 1 + child->getTreeChildrenCount();
    return n;
}

bool TreeData::active() const {
    bool v = false;
    ci::get_param<bool>("active", m_params, v);
    return v;
}

OperationType TreeData::getOperation() const {
    std::string text;
    if (!ci::get_param("operation", m_params, text))
        throw std::invalid_argument("the operation is not set");
    OperationType type = OperationType::Union;
    if (!parseOperationType(text, type))
        throw std::invalid_argument("unknown operation " + quoted(text));
    return type;
}

bool TreeData::show() const {
    bool v = false;
    ci::get_param<bool>("show", m_params, v);
    return v;
}

void TreeData::setName(const std::string& name) {
    // A tree always has a name to show: an emptied one falls back to its default.
    if (m_type == TREE_DATA_TREE && name.empty())
        ci::set_param("name", m_params, defaultTreeName(m_id));
    else if (m_type == TREE_DATA_TREE || m_type == TREE_DATA_OPERAND)
        ci::set_param("name", m_params, name);
}

// Replaces the whole map, so a key missing from the argument is gone afterwards. A tree left
// without a name gets its default again.
void TreeData::setParams(const any_map& params) {
    m_params = params;
    std::string name;
    if (m_type == TREE_DATA_TREE && (!ci::get_param("name", m_params, name) || name.empty()))
        setName(std::string());
}

bool TreeData::removeChild(TreeDataPtr child) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (*it == child) {
            // The argument is held by value, so the node outlives the erase. insertChild() accepts
            // it elsewhere only once its parent link is cleared.
            m_children.erase(it);
            child->m_parent.reset();
            return true;
        }
    }
    return false;
}

void TreeData::convertParametersToSave(any_map& params) {
    for (auto& entry : params) {
        boost::any& value = entry.second;
        // The new value is complete before it is assigned, since the assignment destroys what the
        // pointer refers to.
        if (const std::wstring* w = boost::any_cast<std::wstring>(&value)) {
            std::string utf8;
            ci::WStringToUTF8(*w, utf8);
            value = utf8;
        } else if (const ci::math::vec4<float>* c = boost::any_cast<ci::math::vec4<float>>(&value)) {
            sml::mat<float, 4, 1> m;
            for (int i = 0; i < 4; ++i)
                m.m[i] = c->v[i];
            value = m;
        }
    }
}

// Undoes only the vector conversion: a wide string was saved as UTF-8 and stays a std::string.
void TreeData::convertLoadedParameters(any_map& params) {
    for (auto& entry : params) {
        boost::any& value = entry.second;
        if (const sml::mat<float, 4, 1>* m = boost::any_cast<sml::mat<float, 4, 1>>(&value)) {
            const ci::math::vec4<float> c(m->m[0], m->m[1], m->m[2], m->m[3]);
            value = c;
        }
    }
}

void TreeData::save(std::ostream& out) const {
    detail::writeInt32(out, 1);
    detail::writeInt32(out, m_type);
    detail::writeInt32(out, m_id);
    any_map params = m_params;
    convertParametersToSave(params);
    iface::write(out, params);
    detail::writeInt32(out, static_cast<std::int32_t>(m_children.size()));
    for (const TreeDataPtr& child : m_children)
        child->save(out);
}

bool TreeData::load(std::istream& in) {
    detail::readInt32(in, "a node version");
    const std::int32_t type = detail::readInt32(in, "a node kind");
    const std::int32_t id = detail::readInt32(in, "a node identifier");
    // An unknown kind is refused before the cast. The node keeps its old state then, because the
    // members are set only after everything was read.
    if (!isValidType(type))
        return false;
    any_map params;
    iface::read(in, params);
    convertLoadedParameters(params);
    m_type = static_cast<TreeDataType>(type);
    m_id = id;
    m_params.swap(params);
    return true;
}

}  // namespace carvexsketchup
