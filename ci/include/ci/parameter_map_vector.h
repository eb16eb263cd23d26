#pragma once
// A non-owning view of a list of parameter maps stored either as std::vector<any_map> or as
// std::vector<boost::any> whose elements hold any_map values.
//
// The viewed vector, and the map or value holding it, must outlive the view and every
// reference obtained through it. A view built from a read-only reference can still extend and
// write the viewed vector.
#include <cstddef>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include <ci/any_map.h>

namespace ci {

class ParameterMapVector {
public:
    // Views nothing.
    ParameterMapVector();
    ParameterMapVector(std::vector<any_map>& maps);
    ParameterMapVector(const std::vector<any_map>& maps);
    ParameterMapVector(std::vector<boost::any>& values);
    ParameterMapVector(const std::vector<boost::any>& values);
    // Views the vector held under `key` in `map`, when it holds one of the two vector types.
    ParameterMapVector(const std::string& key, const any_map& map);
    // Views the vector that `value` holds, when it holds one of the two vector types.
    ParameterMapVector(const boost::any& value);

    // Element count of the viewed vector; 0 when nothing is viewed.
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // Element i (0 <= i < size()). For a vector of values whose element i holds no map, and
    // when nothing is viewed, the read-only form returns the shared empty map and the
    // modifying form returns a scratch map: an empty map of the calling thread, emptied again
    // at each such miss, so writes into it reach no list and no other reader.
    const any_map& operator[](int i) const;
    const any_map& get(int i) const;
    any_map& operator[](int i);

    // The map of element i, or null when the element holds no map, `i` is out of range or
    // nothing is viewed.
    any_map* find(int i) const;

    // A copy of the list as a vector of maps; an element holding no map becomes an empty map.
    operator std::vector<any_map>() const;
    std::vector<any_map> toVector() const;

    // Appends a copy of each element that `other` had when the call began (an element holding
    // no map gives an empty map). Does nothing when nothing is viewed.
    void append(const ParameterMapVector& other);

    // Inserts a copy of `map` before `pos`; a position below 0 or above size() means the end.
    // Does nothing when nothing is viewed.
    void insert(const any_map& map, int pos);

    std::vector<any_map>* mapVector() const { return m_mapVector; }
    std::vector<boost::any>* anyVector() const { return m_anyVector; }

    // The shared empty map returned in place of a missing element. It is never written.
    static const any_map m_emptyParameterMap;

    // At most one is set.
    std::vector<any_map>* m_mapVector;
    std::vector<boost::any>* m_anyVector;
};

}  // namespace ci
