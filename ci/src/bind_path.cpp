// Lookups along bind paths, walks over parameter maps, and helpers that edit descriptor lists
// and values.
#include <ci/bind_path.h>

#include <algorithm>
#include <cstdio>

#include <ci/descriptors.h>
#include <ci/param.h>
#include <ci/strings.h>

namespace ci {

// Handed out by reference when the read-only getSubParameterMap finds nothing, so the result
// outlives the call.
const any_map emptyParameterMap;

namespace {

const char* const kDescriptorName = "__descriptor_name__";

// Not a template, so a call without template arguments prefers it to the textOf template of
// param.h. A missing key or a value that is no text gives an empty string, and comparisons with a
// type name then simply fail.
std::string textOf(const any_map& map, const char* key) {
    std::string text;
    get_param(key, map, text);
    return text;
}

// A descriptor without a "bind" text matches nothing, not even an empty `bind`, because the read
// has to succeed first.
bool hasBind(const any_map& descriptor, const std::string& bind) {
    std::string own;
    return get_param("bind", descriptor, own) && own == bind;
}

// Index of the first map of the view with that bind, or -1.
int findBind(const ParameterMapVector& descriptors, const std::string& bind) {
    const int count = static_cast<int>(descriptors.size());
    for (int i = 0; i < count; ++i) {
        // Elements that hold no map are skipped but still counted: in a list of map "a", a number
        // and map "b", the bind "b" gives 2.
        const any_map* descriptor = descriptors.find(i);
        if (descriptor && hasBind(*descriptor, bind)) return i;
    }
    return -1;
}

// The list reached by the first `steps` binds of `path`.
ParameterMapVector listAlong(const ParameterMapVector& descriptors,
                             const std::vector<std::string>& path, std::size_t steps) {
    // Copies only the view, so the walk and its result refer to the caller's own vectors. With 0
    // steps the starting list comes back as it is.
    ParameterMapVector list = descriptors;
    for (std::size_t s = 0; s < steps; ++s) {
        if (list.empty()) return ParameterMapVector();
        // The first match decides and there is no backtracking: if two descriptors share a bind
        // and only the second has a sub-list, the walk still fails.
        const int index = findBind(list, path[s]);
        if (index < 0) return ParameterMapVector();
        bool found = false;
        list = getParameterSubDefinitions(list[index], &found);
        if (!found) return ParameterMapVector();
    }
    return list;
}

// The map handed out by the modifying reference lookup when there is no nested map: emptied at
// every miss, so nothing written into it is seen by a later lookup.
any_map& scratchMap() {
    // Static per thread, so the reference stays usable after the return. Two misses on one thread
    // share this map, and the second empties what was written through the first.
    thread_local any_map scratch;
    scratch.clear();
    return scratch;
}

// Entries of `source` whose keys `target` lacks are copied in; present keys keep their values.
void insertMissing(const any_map& source, any_map& target) {
    for (const auto& entry : source) target.insert(entry);
}

}  // namespace

// ---- descriptor lists along bind paths ----

ParameterMapVector getSubDescriptorsByBindPath(const ParameterMapVector& descriptors,
                                               const std::vector<std::string>& path) {
    // Walks every bind: {"a", "b"} gives the list below b, which is itself looked up in the list
    // below a. An empty path gives `descriptors`.
    return listAlong(descriptors, path, path.size());
}

int getDescriptorByBind(const std::string& bind, const std::vector<any_map>& descriptors) {
    // The view avoids copying the vector. Only this level is searched, not the nested lists.
    return findBind(ParameterMapVector(descriptors), bind);
}

int getDescriptorByDID(const std::string& did, const std::vector<any_map>& descriptors) {
    const int count = static_cast<int>(descriptors.size());
    for (int i = 0; i < count; ++i) {
        std::string name;
        // A descriptor without this text is passed over even when `did` is empty.
        if (get_param(kDescriptorName, descriptors[i], name) && name == did) return i;
    }
    return -1;
}

// The result is a writable pointer into the caller's list, although the list is passed read-only.
// Growing or erasing from that list can invalidate it.
any_map* getDescriptorByBindPath(const std::vector<any_map>& descriptors,
                                 const std::vector<std::string>& path) {
    if (path.empty()) return nullptr;
    // The last bind names the descriptor itself, so only those before it are walked: {"a", "b",
    // "c"} goes through a and b, then searches b's list for c. A miss makes findBind return -1,
    // for which the view's find answers null.
    const ParameterMapVector list =
        listAlong(ParameterMapVector(descriptors), path, path.size() - 1);
    // Searched through the view, so that the result points at the element itself (for a list of
    // values, at the map it holds), never at a copy.
    return list.find(findBind(list, path.back()));
}

void eraseDescriptorByBind(const std::string& bind, const ParameterMapVector& descriptors,
                           const std::string& did) {
    // An empty `did` accepts every descriptor with the bind. Otherwise only a differing name
    // protects one: for `did` "x", descriptors named "x" or without a name go, and one named "y"
    // stays.
    auto erased = [&](const any_map* descriptor) {
        if (!descriptor || !hasBind(*descriptor, bind)) return false;
        if (did.empty()) return true;
        std::string name;
        return !get_param(kDescriptorName, *descriptor, name) || name == did;
    };
    // A view has at most one of the two vectors; when it has neither, nothing is erased.
    if (std::vector<any_map>* maps = descriptors.mapVector()) {
        maps->erase(std::remove_if(maps->begin(), maps->end(),
                                   [&](const any_map& descriptor) { return erased(&descriptor); }),
                    maps->end());
    } else if (std::vector<boost::any>* values = descriptors.anyVector()) {
        values->erase(std::remove_if(values->begin(), values->end(),
                                     [&](const boost::any& value) {
                                         // The pointer form of any_cast gives null for a value
                                         // that is no map, and the predicate then keeps that value
                                         // in the list.
                                         return erased(boost::any_cast<any_map>(&value));
                                     }),
                      values->end());
    }
}

void eraseDescriptorByBindPath(ParameterMapVector& descriptors,
                               const std::vector<std::string>& path, const std::string& did) {
    // Needed before path.back(), and because size() - 1 would wrap around for an empty path.
    if (path.empty()) return;
    eraseDescriptorByBind(path.back(), listAlong(descriptors, path, path.size() - 1), did);
}

bool insertDescriptorByBindPath(ParameterMapVector& descriptors, const any_map& descriptor,
                                const std::vector<std::string>& path, int pos) {
    if (path.empty()) return false;
    // Here the whole path names the parent, unlike in the erase function, where the last bind is
    // the target itself.
    ParameterMapVector list = getSubDescriptorsByBindPath(descriptors, path);
    // Covers a path that leads nowhere as well as a list without elements; both give false and
    // insert nothing.
    if (list.empty()) return false;
    list.insert(descriptor, pos);
    return true;
}

// ---- parameter maps along keys and paths ----

const any_map* getSubParameterMap(const any_map* map, const std::string& key) {
    if (!map) return nullptr;
    any_map::const_iterator it = map->find(key);
    if (it == map->end()) return nullptr;
    // Null also when the entry holds another type, so callers cannot tell an absent key from a
    // value that is no map.
    return boost::any_cast<any_map>(&it->second);
}

any_map* getSubParameterMap(any_map* map, const std::string& key) {
    // The static_cast selects the read-only overload; without it this function would call itself
    // endlessly. Casting const away again is valid because the caller passed a modifiable map.
    return const_cast<any_map*>(getSubParameterMap(static_cast<const any_map*>(map), key));
}

const any_map* getSubParameterMap(const any_map* map, const std::vector<std::string>& path) {
    // An empty path gives null, not the starting map.
    if (path.empty()) return nullptr;
    for (const std::string& key : path) {
        map = getSubParameterMap(map, key);
        if (!map) return nullptr;
    }
    return map;
}

any_map* getSubParameterMap(any_map* map, const std::vector<std::string>& path) {
    return const_cast<any_map*>(getSubParameterMap(static_cast<const any_map*>(map), path));
}

any_map& getSubParameterMap(const std::string& key, any_map& map, bool* found) {
    any_map* nested = getSubParameterMap(&map, key);
    // This flag is what separates a miss from a nested map that happens to be empty.
    if (found) *found = nested != nullptr;
    return nested ? *nested : scratchMap();
}

const any_map& getSubParameterMap(const std::string& key, const any_map& map, bool* found) {
    const any_map* nested = getSubParameterMap(&map, key);
    if (found) *found = nested != nullptr;
    return nested ? *nested : emptyParameterMap;
}

bool hasParameter(const any_map& map, const std::vector<std::string>& path) {
    if (path.empty()) return false;
    const any_map* current = &map;
    // Stops before the last key, which need not hold a map: {"a", "b", "c"} enters a and b, then
    // only tests whether c exists.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        current = getSubParameterMap(current, path[i]);
        if (!current) return false;
    }
    return current->count(path.back()) != 0;
}

bool findParameterByBind(any_map& map, const std::string& bind, boost::any** out) {
    // Depth first, in the map's own order: a match inside an earlier entry wins over a later entry
    // at this level. `out` is written only on success and points into the map itself.
    for (auto& entry : map) {
        if (entry.first == bind) {
            *out = &entry.second;
            return true;
        }
        if (any_map* nested = boost::any_cast<any_map>(&entry.second)) {
            if (findParameterByBind(*nested, bind, out)) return true;
        }
    }
    return false;
}

// ---- walks ----

void enumerateParameters(any_map& params, const ParameterMapVector& descriptors,
                         boost::function<void(boost::any&, const std::string&, const any_map&)> visit,
                         bool multi) {
    // Taken before any visit and used as the highest number tried for numbered keys. With 3
    // entries and the bind "item", the keys "item 1" to "item 3" are tried; gaps are skipped, and
    // an "item 5" is not reached.
    const std::size_t entries = params.size();
    const int count = static_cast<int>(descriptors.size());
    for (int i = 0; i < count; ++i) {
        // An element holding no map reads as the shared empty map, which has no bind and is
        // therefore skipped below.
        const any_map& descriptor = descriptors[i];
        std::string bind, type;
        if (!get_param("bind", descriptor, bind) || !get_param("type", descriptor, type)) continue;

        std::vector<std::string> keys;
        if (multi) {
            for (std::size_t n = 1; n <= entries; ++n) {
                char postfix[32];
                std::snprintf(postfix, sizeof postfix, " %i", static_cast<int>(n));
                keys.push_back(bind + postfix);
            }
        } else {
            keys.push_back(bind);
        }

        for (const std::string& key : keys) {
            any_map::iterator it = params.find(key);
            if (it == params.end()) continue;
            // Runs before the descent, so if the visitor puts another map in place, it is the new
            // map that is walked.
            visit(it->second, key, descriptor);
            if (!parameterIsMapType(type)) continue;
            // Looked up again: the visit may have replaced or removed the entry.
            it = params.find(key);
            if (it == params.end()) continue;
            any_map* nested = boost::any_cast<any_map>(&it->second);
            if (!nested) continue;
            bool found = false;
            const ParameterMapVector list = getParameterSubDefinitions(descriptor, &found);
            // Numbered keys apply just to the map directly under a "multi_map"; each deeper level
            // decides again from its own descriptor's type.
            if (found) enumerateParameters(*nested, list, visit, type == "multi_map");
        }
    }
}

void enumerateParameters(any_map& params, boost::function<void(boost::any&)> visit) {
    for (auto& entry : params) {
        // The loop stands on this entry, so the visitor may replace the value but must not remove
        // the entry from the map.
        visit(entry.second);
        if (any_map* nested = boost::any_cast<any_map>(&entry.second)) {
            // The visitor is passed by value, so a function object that keeps state inside itself
            // is copied for each nested map. Results to be collected must live outside it.
            enumerateParameters(*nested, visit);
        }
    }
}

void enumerateParametersWithParent(boost::any& parent, any_map& map,
                                   boost::function<void(boost::any&, boost::any&)> visit) {
    for (auto& entry : map) {
        // When `parent` holds `map`, the visitor must not replace it, as that would destroy the
        // map being iterated.
        visit(parent, entry.second);
        if (any_map* nested = boost::any_cast<any_map>(&entry.second)) {
            // The entry's own value becomes the parent one level down; at the top level the parent
            // is whatever the caller passed.
            enumerateParametersWithParent(entry.second, *nested, visit);
        }
    }
}

// ---- descriptor and value helpers ----

void getDescriptorChoices(const any_map& descriptor,
                          std::vector<std::pair<std::wstring, std::string>>& choices) {
    any_map::const_iterator it = descriptor.find("choices");
    // Without the key, or with a value of neither type below, `choices` keeps its contents.
    if (it == descriptor.end()) return;
    typedef std::vector<std::pair<std::wstring, std::string>> WideChoices;
    typedef std::vector<std::pair<std::string, std::string>> NarrowChoices;
    if (const WideChoices* wide = boost::any_cast<WideChoices>(&it->second)) {
        choices = *wide;
    } else if (const NarrowChoices* narrow = boost::any_cast<NarrowChoices>(&it->second)) {
        WideChoices decoded;
        decoded.reserve(narrow->size());
        for (const auto& choice : *narrow) {
            std::wstring shown;
            // Only the shown text is decoded; the second text stays narrow. Malformed UTF-8 gives
            // an empty shown text, but the choice keeps its place.
            UTF8ToStdString(choice.first, shown);
            decoded.emplace_back(shown, choice.second);
        }
        choices.swap(decoded);
    }
}

void addDescriptorAndParam(std::vector<any_map>& descriptors, any_map& params,
                           const std::wstring& name, const std::string& bind,
                           const std::string& type, const std::wstring& unit,
                           const std::wstring& format, boost::any& value) {
    any_map descriptor;
    set_param<std::wstring>("name", descriptor, name);
    set_param<std::string>("bind", descriptor, bind);
    set_param<std::string>("__tag__", descriptor, bind);
    set_param<std::string>("type", descriptor, type);
    set_param<std::wstring>("unit", descriptor, unit);
    set_param<std::wstring>("format", descriptor, format);
    // The default and the parameter set below are separate copies, so changing one later does not
    // affect the other.
    descriptor["default"] = value;
    // Appended without looking for a descriptor with the same bind; lookups by bind would still
    // find the earlier one, while the parameter value is overwritten.
    descriptors.push_back(std::move(descriptor));
    params[bind] = value;
}

// Turns the sub-definitions into grid columns. parameterMapToGridParameterRow is the matching step
// for the value, and both are needed for descriptor and value to agree.
void parameterMapToGridDescriptorRow(any_map& descriptor) {
    bool found = false;
    const ParameterMapVector list = getParameterSubDefinitions(descriptor, &found);
    if (!found) return;
    // Copied before the descriptor changes: the list may be held by the descriptor itself.
    const std::vector<any_map> columns = list.toVector();
    set_param<std::string>("type", descriptor, "grid");
    set_param<std::vector<any_map>>("grid_cols", descriptor, columns);
    descriptor.erase("parameter_map");
}

void parameterMapToGridParameterRow(boost::any& value) {
    if (const any_map* map = boost::any_cast<any_map>(&value)) {
        // The copy must exist before the assignment, which destroys the map that `map` points to.
        // A value that is no map stays as it is.
        std::vector<any_map> rows(1, *map);
        value = rows;
    }
}

bool mergeParameterMap(const any_map& sourceDescriptor, const boost::any& sourceValue,
                       any_map& targetDescriptor, boost::any& targetValue) {
    const any_map* held = boost::any_cast<any_map>(&sourceValue);
    if (!held) return false;
    // Copied so that writing to the target cannot disturb the source while it is being read.
    const any_map source = *held;

    bool found = false;
    ParameterMapVector targetList = getParameterSubDefinitions(targetDescriptor, &found);
    // Binds are not compared, so one present in both lists appears twice with the target's first,
    // which is the one a lookup by bind finds.
    if (found) targetList.append(getParameterSubDefinitions(sourceDescriptor));

    const std::string type = textOf(targetDescriptor, "type");
    if (type == "parameter_map") {
        any_map* target = boost::any_cast<any_map>(&targetValue);
        if (!target) return false;
        // The target's values win: source {a: 1, b: 2} merged into {a: 9} gives {a: 9, b: 2}.
        insertMissing(source, *target);
        return true;
    }
    if (type == "grid") {
        std::vector<any_map>* rows = boost::any_cast<std::vector<any_map>>(&targetValue);
        if (!rows) return false;
        boost::any row = source;
        parameterMapToGridParameterRow(row);
        // Only the first row receives missing cells. A grid without rows gets none and still
        // counts as merged.
        if (!rows->empty()) {
            insertMissing(boost::any_cast<std::vector<any_map>&>(row).front(), rows->front());
        }
        return true;
    }
    // For every other type only the descriptor lists are joined and the value is left alone.
    return true;
}

// Dissolves the nested map `bind` into its parent: with bind "g", {a: 1, g: {a: 5, b: 2}} becomes
// {a: 1, b: 2}. The descriptors move up in the same way.
bool mergeSubParameterMap(const std::string& bind, any_map& descriptor, boost::any& value) {
    if (textOf(descriptor, "type") != "parameter_map") return false;
    any_map* values = boost::any_cast<any_map>(&value);
    if (!values) return false;
    const any_map* heldNested = getSubParameterMap(static_cast<const any_map*>(values), bind);
    if (!heldNested) return false;

    bool found = false;
    ParameterMapVector list = getParameterSubDefinitions(descriptor, &found);
    if (!found) return false;
    const any_map* nestedDescriptor = nullptr;
    const int count = static_cast<int>(list.size());
    for (int i = 0; i < count && !nestedDescriptor; ++i) {
        const any_map* candidate = list.find(i);
        // Requires the type as well, so a descriptor with the same bind but another type is passed
        // over and the search goes on.
        if (candidate && hasBind(*candidate, bind) &&
            textOf(*candidate, "type") == "parameter_map") {
            nestedDescriptor = candidate;
        }
    }
    if (!nestedDescriptor) return false;

    // Copies first: both live inside what the steps below change.
    const std::vector<any_map> nestedList = getParameterSubDefinitions(*nestedDescriptor).toVector();
    const any_map nestedValue = *heldNested;

    // May reallocate the list, so `nestedDescriptor` must not be used from here on.
    list.append(ParameterMapVector(nestedList));
    insertMissing(nestedValue, *values);
    // The empty name removes every descriptor with this bind, including one that has just moved
    // up.
    eraseDescriptorByBind(bind, list, std::string());
    // Comes after the merge: a nested entry whose key equals `bind` was skipped there because the
    // key was still taken, so it does not survive either.
    values->erase(bind);
    return true;
}

void copy(const std::vector<boost::any>& values, std::vector<any_map>& maps) {
    std::vector<any_map> copies;
    for (const boost::any& value : values) {
        // Values that are no maps are dropped, so positions can shift: a map, a number and a map
        // give two maps. toVector would put an empty map in the gap.
        if (const any_map* map = boost::any_cast<any_map>(&value)) copies.push_back(*map);
    }
    maps.swap(copies);
}

void insertOverwrite(const any_map& source, any_map& target) {
    if (&source == &target) return;
    // The counterpart of insertMissing: source values win and keys only in the target stay. A
    // nested map is replaced as a whole, not merged.
    for (const auto& entry : source) target[entry.first] = entry.second;
}

}  // namespace ci
