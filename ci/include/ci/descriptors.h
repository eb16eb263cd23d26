#pragma once
// Parameter descriptors: filling parameter maps with defaults, read-only marking, grouping of
// alternative descriptors that share one bind, and finding the active alternative.
//
// A descriptor is an any_map with keys such as "type", "bind", "name", "default",
// "read_only", "visible", "choices" and, for the map types, a nested descriptor list under
// "parameter_map" (or "grid_cols"), or a reference into the definitions dictionary under
// "parameter_map_ref".
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <ci/any_map.h>
#include <ci/param.h>
#include <ci/parameter_map_vector.h>

namespace ci {

// The key that names a map-type descriptor among the alternatives of its bind, and that the map
// value it produces carries as well.
inline constexpr char kDescriptorName[] = "__descriptor_name__";

// Display names of type keywords ("gained_color" -> "Color", "image_texture" -> "Texture",
// "irregular_spectrum" -> "Irregular spectrum"), filled on first use.
extern std::map<std::string, std::string> g_parametersDisplayTypeMap;

// Named nested descriptor lists: dictionary name -> entry name -> list.
extern std::map<std::string, std::map<std::string, std::vector<any_map>>> g_definitionsDictionary;

// The empty list viewed when a descriptor has no nested list.
extern std::vector<any_map> g_emptyDefinitionsVector;

std::map<std::string, std::string>& getParametersDisplayTypeMap();

// Replaces `type` by its display name when it has one.
void getParametersDisplayTypeName(std::string& type);

// The dictionary entry ref.first / ref.second becomes a copy of `definitions`.
void addParameterDictionaryEntry(const std::pair<std::string, std::string>& ref,
                                 const std::vector<any_map>& definitions);

// The nested descriptor list of `descriptor`, viewed in place; `*found` (when given) tells
// whether a list was found. Write through the view only when one was found.
ParameterMapVector getParameterSubDefinitions(const any_map& descriptor, bool* found = nullptr);

// True for "parameter_map" and "multi_map".
bool parameterIsMapType(const std::string& type);

// Fills `params` from the descriptors' defaults (cleared first unless `keepExisting`); nested
// maps are built and completed when `recurse`. True when anything was written.
bool makeDefault(any_map& params, const ParameterMapVector& descriptors, bool keepExisting,
                 bool recurse);
// Worker for one descriptor; `alternatives` holds the "__descriptor_name__" texts of the
// "parameter_map" descriptors sharing its bind.
bool makeDefault(any_map& params, const any_map& descriptor, bool keepExisting,
                 const std::set<std::string>& alternatives, bool recurse);

// Sets "read_only" to true, nested descriptors first.
void makeReadOnly(any_map& descriptor);
void makeReadOnly(const ParameterMapVector& descriptors);

// One group per distinct bind, in order of first occurrence, each listing its descriptor
// indices in ascending order.
void groupDescriptorsByBind(const ParameterMapVector& descriptors,
                            std::vector<std::vector<int>>& groups);
// Worker: the number of the group of the descriptor's bind, appending a new empty group
// (numbered by the group count) for a bind not seen before.
int groupDescriptorsByBind(const any_map& descriptor, std::vector<std::vector<int>>& groups,
                           std::map<std::string, int>& groupOfBind);

// The index of the alternative of `group` that matches the value in `params`, or the group's
// first index when none matches.
int getActiveDescriptorID(const ParameterMapVector& descriptors, const std::vector<int>& group,
                          const any_map& params);
void getActiveDescriptorIDs(const ParameterMapVector& descriptors,
                            const std::vector<std::vector<int>>& groups, const any_map& params,
                            std::vector<int>& ids);

}  // namespace ci
