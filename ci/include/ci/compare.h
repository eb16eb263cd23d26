#pragma once
// Comparison of parameter values, parameter maps and descriptor lists, in the sense the
// parameter panels need: a value is compared by the type keyword of its descriptor, a map entry
// by entry over its descriptor list, a descriptor list by its shape.
//
// Numbers are never converted (a held int is not a float), and values of the types
// "gained_color", "blackbody" and "irregular_spectrum", or of an unknown type, always count as
// different. Call these as ci::equal: unqualified calls can reach std::equal by argument lookup.
#include <string>
#include <vector>

#include <boost/any.hpp>

#include <ci/any_map.h>
#include <ci/parameter_map_vector.h>

namespace ci {

// Two values under the descriptor's "type".
bool equal(const boost::any& a, const boost::any& b, const any_map& descriptor);

// Two maps over a descriptor list: every descriptor's entries must agree. `multi` is set for the
// values of a "multi_map" parameter, whose entries are numbered (see generateMultimapPostfixes).
// Entries no descriptor names do not take part.
bool equal(const any_map& a, const any_map& b, const ParameterMapVector& descriptors, bool multi);

// The entries of one descriptor: for each suffix, the key is the descriptor's "bind" followed by
// the suffix; a key that only one map has makes the maps unequal.
bool equal(const any_map& a, const any_map& b, const any_map& descriptor,
           const std::vector<std::string>& postfixes);

// Two descriptor lists by shape: same size, and per index the same "type", "name" and "visible",
// and for the map types equal nested lists. "bind" and "default" do not take part. Lists whose
// definitions refer back to themselves (through "parameter_map_ref") are unequal.
bool equal(const ParameterMapVector& a, const ParameterMapVector& b);

// Two items of a "parameter_vector" value: equal "name" texts of one text type, and "value"
// entries equal under the element descriptor.
bool comapareVectorItem(const any_map& a, const any_map& b, const any_map& elementDescriptor);

// `postfixes` becomes {""}, followed when `multi` is set by " 1" ... " N", N being the larger of
// the two maps' entry counts.
void generateMultimapPostfixes(const any_map& a, const any_map& b, bool multi,
                               std::vector<std::string>& postfixes);

}  // namespace ci
