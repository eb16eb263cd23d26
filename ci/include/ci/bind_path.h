#pragma once
// Bind paths and descriptor editing.
//
// A bind path is a list of binds: the first names a descriptor of the top-level list (or an
// entry of the top-level map), each further one a descriptor of the nested list (or an entry of
// the nested map) of the one before. A bind matches when the descriptor's "bind" text equals it
// byte for byte; a descriptor without a text "bind" never matches.
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/function.hpp>

#include <ci/any_map.h>
#include <ci/parameter_map_vector.h>

namespace ci {

// The shared empty map that the reference forms of getSubParameterMap return when there is no
// nested map. It is never written.
extern const any_map emptyParameterMap;

// ---- descriptor lists along bind paths ----

// The nested list reached by `path`: the given view for an empty path, an empty view when a
// bind is missing or a step finds no nested list.
ParameterMapVector getSubDescriptorsByBindPath(const ParameterMapVector& descriptors,
                                               const std::vector<std::string>& path);

// Index of the first descriptor with that bind, or -1.
int getDescriptorByBind(const std::string& bind, const std::vector<any_map>& descriptors);

// Index of the first descriptor whose "__descriptor_name__" is `did`, or -1.
int getDescriptorByDID(const std::string& did, const std::vector<any_map>& descriptors);

// The descriptor named by the last bind of `path` in the list reached by the others, pointing
// into that list (for a list of values, at the map the element holds); null for an empty path
// or when there is none.
any_map* getDescriptorByBindPath(const std::vector<any_map>& descriptors,
                                 const std::vector<std::string>& path);

// Removes every descriptor with that bind whose "__descriptor_name__" is `did`, or which has
// none, or every one with that bind when `did` is empty. The others keep their order.
void eraseDescriptorByBind(const std::string& bind, const ParameterMapVector& descriptors,
                           const std::string& did);
void eraseDescriptorByBindPath(ParameterMapVector& descriptors,
                               const std::vector<std::string>& path, const std::string& did);

// Inserts a copy of `descriptor` at `pos` (ParameterMapVector::insert) in the list reached by
// `path`. False, inserting nothing, for an empty path or an empty reached list.
bool insertDescriptorByBindPath(ParameterMapVector& descriptors, const any_map& descriptor,
                                const std::vector<std::string>& path, int pos);

// ---- parameter maps along keys and paths ----

// The map held under `key`, or null when the key is missing or holds no map.
const any_map* getSubParameterMap(const any_map* map, const std::string& key);
any_map* getSubParameterMap(any_map* map, const std::string& key);

// Steps through `path` key by key; null for an empty path or when a step finds no map.
const any_map* getSubParameterMap(const any_map* map, const std::vector<std::string>& path);
any_map* getSubParameterMap(any_map* map, const std::vector<std::string>& path);

// The map held under `key`; without one, an empty map (`*found`, when given, tells which). The
// read-only form returns emptyParameterMap; the modifying form returns a scratch map, emptied
// at every miss, so what is written into it reaches neither `map` nor a later lookup.
any_map& getSubParameterMap(const std::string& key, any_map& map, bool* found = nullptr);
const any_map& getSubParameterMap(const std::string& key, const any_map& map,
                                  bool* found = nullptr);

// Whether the entry named by `path` exists; false for an empty path.
bool hasParameter(const any_map& map, const std::vector<std::string>& path);

// Depth-first search in key order (an entry's key, then the map it holds, then the next entry)
// for the first entry under `bind`; `*out` points at its value. False, `*out` untouched, when
// there is none.
bool findParameterByBind(any_map& map, const std::string& bind, boost::any** out);

// ---- walks ----

// Visits the entries named by the descriptors (each with a text "bind" and "type"), in
// descriptor order, as visit(value, key, descriptor). The key is the bind, or with `multi` the
// bind followed by " 1" ... " N" (N the map's entry count). The walk goes on into the nested
// maps of "parameter_map" and "multi_map" descriptors whose nested list is found.
void enumerateParameters(any_map& params, const ParameterMapVector& descriptors,
                         boost::function<void(boost::any&, const std::string&, const any_map&)> visit,
                         bool multi);

// Every value in key order, each before the entries of the map it holds.
void enumerateParameters(any_map& params, boost::function<void(boost::any&)> visit);

// Every value of `map` in key order as visit(parent, value); a value holding a map is then
// walked the same way with itself as the parent.
void enumerateParametersWithParent(boost::any& parent, any_map& map,
                                   boost::function<void(boost::any&, boost::any&)> visit);

// ---- descriptor and value helpers ----

// Copies the descriptor's "choices" as (shown text, stored value) pairs, decoding UTF-8 shown
// texts; `choices` stays as it was when there are none.
void getDescriptorChoices(const any_map& descriptor,
                          std::vector<std::pair<std::wstring, std::string>>& choices);

// Appends a descriptor ("name", "bind", "__tag__" = bind, "type", "unit", "format", "default" =
// value) and stores a copy of `value` in `params` under `bind`.
void addDescriptorAndParam(std::vector<any_map>& descriptors, any_map& params,
                           const std::wstring& name, const std::string& bind,
                           const std::string& type, const std::wstring& unit,
                           const std::wstring& format, boost::any& value);

// A descriptor with a nested list becomes a "grid" whose "grid_cols" are a copy of that list;
// its "parameter_map" entry is removed.
void parameterMapToGridDescriptorRow(any_map& descriptor);

// A value holding a map becomes a one-row grid (std::vector<any_map>) of that map.
void parameterMapToGridParameterRow(boost::any& value);

// Merges the nested map parameter (sourceDescriptor, sourceValue) into the target: the source's
// nested descriptors are appended to the target's nested list, and the source map's entries
// that the target map (for a "grid" target, its first row) lacks are added. False when the
// source value holds no map, or the target value is not of its descriptor's form.
bool mergeParameterMap(const any_map& sourceDescriptor, const boost::any& sourceValue,
                       any_map& targetDescriptor, boost::any& targetValue);

// Lifts the nested "parameter_map" parameter `bind` of a "parameter_map" parameter into it: its
// nested descriptors are appended to the descriptor's nested list, its entries that the value
// map lacks are added there, then its descriptors and its entry are removed. False, nothing
// changed, when there is no such nested parameter.
bool mergeSubParameterMap(const std::string& bind, any_map& descriptor, boost::any& value);

// `maps` becomes copies of the elements of `values` that hold a map, in order.
void copy(const std::vector<boost::any>& values, std::vector<any_map>& maps);

// Copies every entry of `source` into `target`, replacing the value under an equal key.
void insertOverwrite(const any_map& source, any_map& target);

}  // namespace ci
