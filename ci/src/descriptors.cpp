// Descriptor defaults, read-only marking, grouping by bind and the active alternative.
#include <ci/descriptors.h>

namespace ci {

// Keeps a dictionary of shared definition lists and works on lists of descriptors: it resolves
// nested lists, fills parameter maps with defaults, marks descriptors read-only and finds which of
// several descriptors with one bind fits the current values. getParameterSubDefinitions is the
// common step into nested lists, and makeDefault and makeReadOnly recurse through it. A dictionary
// entry has to be added before a descriptor referring to it is resolved, because an unknown
// reference gives an empty list. Descriptors are grouped by bind first; the groups are then passed
// to getActiveDescriptorIDs.
std::map<std::string, std::string> g_parametersDisplayTypeMap;
// Keyed by the first, then the second part of a "parameter_map_ref". Views point straight at these
// vectors, which stay in place when other entries are added.
std::map<std::string, std::map<std::string, std::vector<any_map>>> g_definitionsDictionary;
// Backs the view returned when nothing is found. It must stay empty, since anything appended
// through such a view would turn up in every later failed lookup.
std::vector<any_map> g_emptyDefinitionsVector;

std::map<std::string, std::string>& getParametersDisplayTypeMap() {
    // Emptiness is the sign for "not filled yet": an entry put into the global before the first
    // call would keep these three out.
    if (g_parametersDisplayTypeMap.empty()) {
        g_parametersDisplayTypeMap["gained_color"] = "Color";
        g_parametersDisplayTypeMap["image_texture"] = "Texture";
        g_parametersDisplayTypeMap["irregular_spectrum"] = "Irregular spectrum";
    }
    return g_parametersDisplayTypeMap;
}

void getParametersDisplayTypeName(std::string& type) {
    const std::map<std::string, std::string>& names = getParametersDisplayTypeMap();
    std::map<std::string, std::string>::const_iterator it = names.find(type);
    if (it != names.end()) type = it->second;
}

void addParameterDictionaryEntry(const std::pair<std::string, std::string>& ref,
                                 const std::vector<any_map>& definitions) {
    // Replacing an entry keeps the vector object, so existing views of it show the new
    // definitions.
    g_definitionsDictionary[ref.first][ref.second] = definitions;
}

ParameterMapVector getParameterSubDefinitions(const any_map& descriptor, bool* found) {
    if (found) *found = false;
    const ParameterMapVector none(g_emptyDefinitionsVector);

    std::pair<std::string, std::string> ref;
    // A reference takes precedence, and one that cannot be resolved does not fall back to a list
    // in the descriptor itself. `found` tells a missing list from an empty one.
    if (get_param("parameter_map_ref", descriptor, ref)) {
        auto dictionary = g_definitionsDictionary.find(ref.first);
        if (dictionary == g_definitionsDictionary.end()) return none;
        auto entry = dictionary->second.find(ref.second);
        if (entry == dictionary->second.end()) return none;
        if (found) *found = true;
        return ParameterMapVector(entry->second);
    }

    any_map::const_iterator it = descriptor.find("parameter_map");
    if (it == descriptor.end()) it = descriptor.find("grid_cols");
    if (it == descriptor.end()) return none;
    const ParameterMapVector list(it->second);
    // The "parameter_map" of a "parameter_vector" is a single map, not a list, and so ends here as
    // not found.
    if (!list.mapVector() && !list.anyVector()) return none;
    if (found) *found = true;
    return list;
}

bool parameterIsMapType(const std::string& type) {
    return type == "parameter_map" || type == "multi_map";
}

bool makeDefault(any_map& params, const ParameterMapVector& descriptors, bool keepExisting,
                 bool recurse) {
    if (!keepExisting) params.clear();

    const int count = static_cast<int>(descriptors.size());
    // Names are collected in a pass of their own because a descriptor must also know the
    // alternatives that come after it.
    std::map<std::string, std::set<std::string>> alternativesOfBind;
    for (int i = 0; i < count; ++i) {
        const any_map& descriptor = descriptors[i];
        if (textOf(descriptor, "type") == "parameter_map") {
            alternativesOfBind[textOf(descriptor, "bind")].insert(textOf(descriptor, kDescriptorName));
        }
    }

    const std::set<std::string> noAlternatives;
    bool wrote = false;
    for (int i = 0; i < count; ++i) {
        const any_map& descriptor = descriptors[i];
        auto alternatives = alternativesOfBind.find(textOf(descriptor, "bind"));
        const std::set<std::string>& names =
            alternatives == alternativesOfBind.end() ? noAlternatives : alternatives->second;
        if (makeDefault(params, descriptor, keepExisting, names, recurse)) wrote = true;
    }
    return wrote;
}

bool makeDefault(any_map& params, const any_map& descriptor, bool keepExisting,
                 const std::set<std::string>& alternatives, bool recurse) {
    const std::string bind = textOf(descriptor, "bind");
    const std::string type = textOf(descriptor, "type");

    if (!parameterIsMapType(type)) {
        any_map::const_iterator def = descriptor.find("default");
        if (def == descriptor.end()) return false;
        // With keepExisting the first default for a shared bind stays; without it a later
        // descriptor overwrites an earlier one.
        if (keepExisting && params.count(bind)) return false;
        params[bind] = def->second;
        return true;
    }
    if (!recurse) return false;

    // Work on a copy, so that an alternative turned down below leaves the stored map untouched.
    any_map copy;
    any_map::const_iterator current = params.find(bind);
    if (current != params.end()) {
        if (const any_map* held = boost::any_cast<any_map>(&current->second)) copy = *held;
    }

    bool changed = false;
    if (type == "parameter_map") {
        changed = makeDefault(copy, getParameterSubDefinitions(descriptor), keepExisting, true);
    }

    const std::string currentName = textOf(copy, kDescriptorName);
    const std::string ownName = textOf(descriptor, kDescriptorName);
    // Suppose the stored map is named "A" and this descriptor "B". If "A" is a known alternative,
    // the map belongs to that one and is left alone; if no alternative has that name, "B" takes it
    // over. A map without a name is taken by the first descriptor to reach it, and one already
    // named "B" is written only if defaults were filled in.
    const bool take = (changed && currentName == ownName) || currentName.empty() ||
                      (currentName != ownName && alternatives.count(currentName) == 0);
    if (!take) return false;

    set_param<std::string>(kDescriptorName, copy, ownName);
    params[bind] = copy;
    return true;
}

void makeReadOnly(any_map& descriptor) {
    const std::string type = textOf(descriptor, "type");
    if (parameterIsMapType(type)) {
        // The view reaches the original definitions, so for a reference the shared dictionary
        // entry is marked, for all descriptors that refer to it.
        makeReadOnly(getParameterSubDefinitions(descriptor));
    } else if (type == "parameter_vector") {
        any_map::iterator element = descriptor.find("parameter_map");
        if (element != descriptor.end()) {
            if (any_map* nested = boost::any_cast<any_map>(&element->second)) makeReadOnly(*nested);
        }
    }
    set_param<bool>("read_only", descriptor, true);
}

void makeReadOnly(const ParameterMapVector& descriptors) {
    const int count = static_cast<int>(descriptors.size());
    for (int i = 0; i < count; ++i) {
        // An element of a list of values that holds no map is skipped.
        if (any_map* descriptor = descriptors.find(i)) makeReadOnly(*descriptor);
    }
}

// Gives the index of the bind's group, adding an empty group for a new bind; the caller puts the
// descriptor in.
int groupDescriptorsByBind(const any_map& descriptor, std::vector<std::vector<int>>& groups,
                           std::map<std::string, int>& groupOfBind) {
    const std::string bind = textOf(descriptor, "bind");
    std::map<std::string, int>::const_iterator it = groupOfBind.find(bind);
    if (it != groupOfBind.end()) return it->second;
    const int group = static_cast<int>(groups.size());
    groups.emplace_back();
    groupOfBind[bind] = group;
    return group;
}

void groupDescriptorsByBind(const ParameterMapVector& descriptors,
                            std::vector<std::vector<int>>& groups) {
    groups.clear();
    std::map<std::string, int> groupOfBind;
    const int count = static_cast<int>(descriptors.size());
    for (int i = 0; i < count; ++i) {
        const int group = groupDescriptorsByBind(descriptors[i], groups, groupOfBind);
        // Binds a, b, a give the groups {0, 2} and {1}: groups in order of first appearance,
        // indices in list order.
        groups[group].push_back(i);
    }
}

int getActiveDescriptorID(const ParameterMapVector& descriptors, const std::vector<int>& group,
                          const any_map& params) {
    if (group.empty()) return -1;
    if (group.size() == 1) return group.front();

    const std::string bind = textOf(descriptors[group.front()], "bind");
    any_map::const_iterator value = params.find(bind);
    std::string currentName;
    if (value != params.end()) {
        if (const any_map* held = boost::any_cast<any_map>(&value->second)) {
            currentName = textOf(*held, kDescriptorName);
        }
    }

    // The first match wins: map types by name, others by the held type of their default. With an
    // int and a float default, a float value selects the second.
    for (int index : group) {
        const any_map& descriptor = descriptors[index];
        if (parameterIsMapType(textOf(descriptor, "type"))) {
            std::string name;
            if (get_param(kDescriptorName, descriptor, name) && name == currentName) return index;
        } else if (value != params.end()) {
            any_map::const_iterator def = descriptor.find("default");
            if (def != descriptor.end() && def->second.type() == value->second.type()) return index;
        }
    }
    // Nothing fits, so the first descriptor of the group stands in; -1 is returned only for an
    // empty group.
    return group.front();
}

// ids[k] belongs to groups[k] and indexes `descriptors`, which must be the list the groups were
// made from.
void getActiveDescriptorIDs(const ParameterMapVector& descriptors,
                            const std::vector<std::vector<int>>& groups, const any_map& params,
                            std::vector<int>& ids) {
    ids.clear();
    for (const std::vector<int>& group : groups) {
        ids.push_back(getActiveDescriptorID(descriptors, group, params));
    }
}

}  // namespace ci
