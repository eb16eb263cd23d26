// Comparison of values by descriptor type, of maps over descriptor lists, and of descriptor
// lists by shape.
#include <ci/compare.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include <ci/descriptors.h>
#include <ci/math/vec.h>
#include <ci/param.h>
#include <ci/strings.h>

namespace ci {

namespace {

// Decides whether two parameter values, two parameter maps or two descriptor lists are equal. For
// values, the descriptor's "type" selects one of the helpers below; those for maps, grids and
// vectors call back into the overloads of equal, so the comparison follows the nesting of the
// descriptors. For maps, only keys that a descriptor binds are looked at, and other entries have
// no influence. Descriptor lists go a separate way through equalLists, which carries the pairs of
// lists it is inside of so that definitions referring to themselves come to an end.
template <typename T>
const T* held(const boost::any& value) {
    return boost::any_cast<T>(&value);
}

// Equal numbers, or both NaN.
template <typename T>
bool sameReal(const boost::any& a, const boost::any& b) {
    // The pointer form of any_cast gives null for another held type, so a mismatch ends as "not
    // equal" instead of an exception.
    const T* x = held<T>(a);
    const T* y = held<T>(b);
    if (!x || !y) return false;
    // NaN is unequal to itself, so without the second test a map holding a NaN would differ from
    // its own copy.
    return *x == *y || (std::isnan(*x) && std::isnan(*y));
}

// The first `n` components compare equal (a NaN component never does).
template <typename V>
bool sameComponents(const boost::any& a, const boost::any& b, int n) {
    const V* x = held<V>(a);
    const V* y = held<V>(b);
    if (!x || !y) return false;
    for (int i = 0; i < n; ++i) {
        if (!((*x)[i] == (*y)[i])) return false;
    }
    return true;
}

// False also when neither side holds a T, which lets callers try several types in turn with || and
// &&.
template <typename T>
bool sameExact(const boost::any& a, const boost::any& b) {
    const T* x = held<T>(a);
    const T* y = held<T>(b);
    return x && y && *x == *y;
}

// Narrow texts are UTF-8; a narrow text is decoded before it is compared with a wide one.
bool sameText(const boost::any& a, const boost::any& b) {
    const std::string* narrowA = held<std::string>(a);
    const std::string* narrowB = held<std::string>(b);
    const std::wstring* wideA = held<std::wstring>(a);
    const std::wstring* wideB = held<std::wstring>(b);
    // Each side has to hold one of the two text forms; the dereferences below rely on it.
    if (!(narrowA || wideA) || !(narrowB || wideB)) return false;
    if (narrowA && narrowB) return *narrowA == *narrowB;
    if (wideA && wideB) return *wideA == *wideB;
    // Exactly one side is narrow from here on. Narrow bytes C3 A9, for instance, equal the wide
    // character U+00E9.
    std::wstring decoded;
    if (narrowA) {
        UTF8ToStdString(*narrowA, decoded);
        return decoded == *wideB;
    }
    UTF8ToStdString(*narrowB, decoded);
    return *wideA == decoded;
}

bool sameNestedMaps(const boost::any& a, const boost::any& b, const any_map& descriptor,
                    bool multi) {
    const any_map* x = held<any_map>(a);
    const any_map* y = held<any_map>(b);
    if (!x || !y) return false;
    std::string nameA, nameB;
    // The names decide only if both maps have one as text; otherwise the members alone are
    // compared.
    if (get_param(kDescriptorName, *x, nameA) && get_param(kDescriptorName, *y, nameB) &&
        nameA != nameB) {
        return false;
    }
    // When the descriptor has no sub-definitions the list is empty, and any two maps that get this
    // far are equal.
    return ci::equal(*x, *y, getParameterSubDefinitions(descriptor), multi);
}

bool sameGrids(const boost::any& a, const boost::any& b, const any_map& descriptor) {
    // Checking `a` is enough, since equal has already made sure that both sides hold the same
    // type.
    if (!held<std::vector<any_map>>(a) && !held<std::vector<boost::any>>(a)) return false;
    const ParameterMapVector rowsA(a);
    const ParameterMapVector rowsB(b);
    if (rowsA.size() != rowsB.size()) return false;
    const ParameterMapVector columns("grid_cols", descriptor);
    const int count = static_cast<int>(rowsA.size());
    for (int i = 0; i < count; ++i) {
        if (!ci::equal(rowsA[i], rowsB[i], columns, false)) return false;
    }
    return true;
}

// The views used later show an element without a map as an empty map, so this has to be checked on
// the vector itself. An empty vector passes.
bool allHoldMaps(const std::vector<boost::any>& values) {
    for (const boost::any& value : values) {
        if (!held<any_map>(value)) return false;
    }
    return true;
}

// Here "parameter_map" is a single map that describes the value of each element, not a list of
// descriptors. Without it the vectors are unequal, even if both are empty.
bool sameVectors(const boost::any& a, const boost::any& b, const any_map& descriptor) {
    const any_map* element = nullptr;
    any_map::const_iterator it = descriptor.find("parameter_map");
    if (it != descriptor.end()) element = held<any_map>(it->second);
    if (!element) return false;

    if (const std::vector<boost::any>* x = held<std::vector<boost::any>>(a)) {
        const std::vector<boost::any>* y = held<std::vector<boost::any>>(b);
        if (!y || x->size() != y->size()) return false;
        if (!allHoldMaps(*x) || !allHoldMaps(*y)) return false;
    } else if (const std::vector<any_map>* x = held<std::vector<any_map>>(a)) {
        const std::vector<any_map>* y = held<std::vector<any_map>>(b);
        if (!y || x->size() != y->size()) return false;
    } else {
        return false;
    }
    // The views hide which of the two storage forms is used; the equal sizes checked above make
    // one index valid for both.
    const ParameterMapVector itemsA(a);
    const ParameterMapVector itemsB(b);
    const int count = static_cast<int>(itemsA.size());
    for (int i = 0; i < count; ++i) {
        if (!comapareVectorItem(itemsA[i], itemsB[i], *element)) return false;
    }
    return true;
}

// Plot values are equal when both carry equal seeds, otherwise only when they are one object.
bool samePlots(const boost::any& a, const boost::any& b) {
    const any_map* x = held<any_map>(a);
    const any_map* y = held<any_map>(b);
    if (!x || !y) return false;
    int seedA = 0, seedB = 0;
    if (get_param("__seed__", *x, seedA) && get_param("__seed__", *y, seedB) && seedA == seedB) {
        return true;
    }
    // Addresses of the any objects are compared, not contents: a copy without a matching seed
    // differs from its source, while a map compared with itself still finds its plot equal.
    return &a == &b;
}

}  // namespace

bool equal(const boost::any& a, const boost::any& b, const any_map& descriptor) {
    const std::string type = textOf(descriptor, "type");
    // Text may be narrow on one side and wide on the other, so "string" is let through to
    // sameText. A "file" is not: its two sides must hold the same text type.
    if (type != "string" && a.type() != b.type()) return false;

    if (type == "parameter_map") return sameNestedMaps(a, b, descriptor, false);
    if (type == "multi_map") return sameNestedMaps(a, b, descriptor, true);
    if (type == "string" || type == "file") return sameText(a, b);
    if (type == "float") return sameReal<float>(a, b);
    if (type == "double") return sameReal<double>(a, b);
    if (type == "int") return sameExact<int>(a, b);
    // A flag may also be held as an int. It is then compared as a number, so 1 and 2 differ.
    if (type == "bool") return sameExact<bool>(a, b) || sameExact<int>(a, b);
    if (type == "point2" || type == "vec2") return sameComponents<math::vec2<float>>(a, b, 2);
    if (type == "vec3") return sameComponents<math::vec3<float>>(a, b, 3);
    // Only three of the four components count: (1, 0, 0, 0.5) equals (1, 0, 0, 1).
    if (type == "color") return sameComponents<math::vec4<float>>(a, b, 3);
    if (type == "choice") return sameExact<std::string>(a, b);
    if (type == "separator") return true;
    if (type == "string_list") return sameExact<std::vector<std::wstring>>(a, b);
    if (type == "grid") return sameGrids(a, b, descriptor);
    if (type == "parameter_vector") return sameVectors(a, b, descriptor);
    if (type == "plot") return samePlots(a, b);
    // "gained_color", "blackbody", "irregular_spectrum" and unknown types always differ.
    return false;
}

// Only "name" and "value" of an item count, and both must be present on both sides.
bool comapareVectorItem(const any_map& a, const any_map& b, const any_map& elementDescriptor) {
    any_map::const_iterator nameA = a.find("name");
    any_map::const_iterator nameB = b.find("name");
    if (nameA == a.end() || nameB == b.end()) return false;
    // Names are not converted: a narrow and a wide name differ even if they spell the same text.
    if (nameA->second.type() != nameB->second.type()) return false;
    if (!sameExact<std::wstring>(nameA->second, nameB->second) &&
        !sameExact<std::string>(nameA->second, nameB->second)) {
        return false;
    }
    any_map::const_iterator valueA = a.find("value");
    any_map::const_iterator valueB = b.find("value");
    if (valueA == a.end() || valueB == b.end()) return false;
    return ci::equal(valueA->second, valueB->second, elementDescriptor);
}

void generateMultimapPostfixes(const any_map& a, const any_map& b, bool multi,
                               std::vector<std::string>& postfixes) {
    postfixes.assign(1, std::string());
    if (!multi) return;
    // Keys numbered from 1 without gaps cannot have a number above the entry count, so the larger
    // size covers both maps. With sizes 3 and 2 the postfixes are "", " 1", " 2" and " 3", and
    // bind "x" is looked up as "x", "x 1", "x 2" and "x 3".
    const std::size_t count = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 1; i <= count; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, " %i", static_cast<int>(i));
        postfixes.push_back(text);
    }
}

bool equal(const any_map& a, const any_map& b, const ParameterMapVector& descriptors, bool multi) {
    std::vector<std::string> postfixes;
    generateMultimapPostfixes(a, b, multi, postfixes);
    const int count = static_cast<int>(descriptors.size());
    for (int i = 0; i < count; ++i) {
        if (!ci::equal(a, b, descriptors[i], postfixes)) return false;
    }
    return true;
}

bool equal(const any_map& a, const any_map& b, const any_map& descriptor,
           const std::vector<std::string>& postfixes) {
    const std::string bind = textOf(descriptor, "bind");
    for (const std::string& postfix : postfixes) {
        const std::string key = bind + postfix;
        any_map::const_iterator x = a.find(key);
        any_map::const_iterator y = b.find(key);
        const bool inA = x != a.end();
        const bool inB = y != b.end();
        // A key missing from both maps counts as equal, whatever its type; a key in just one makes
        // the maps differ, even if its value is the descriptor's default.
        if (inA != inB) return false;
        if (inA && !ci::equal(x->second, y->second, descriptor)) return false;
    }
    return true;
}

namespace {

// The viewed vector: what a "parameter_map_ref" resolves to is the same vector every time.
const void* listIdentity(const ParameterMapVector& list) {
    if (list.mapVector()) return list.mapVector();
    return list.anyVector();
}

// The pairs of lists being compared further up: a definition that refers to itself, directly
// or through others, comes back to a pair on this path, and the comparison would never end.
// Such lists count as unequal.
typedef std::vector<std::pair<const void*, const void*>> ComparisonPath;

bool equalLists(const ParameterMapVector& a, const ParameterMapVector& b, ComparisonPath& path) {
    if (a.size() != b.size()) return false;
    const std::pair<const void*, const void*> pair(listIdentity(a), listIdentity(b));
    // A list that contains a reference to itself, compared with itself, meets its own pair one
    // level down and so is unequal even to itself.
    if (std::find(path.begin(), path.end(), pair) != path.end()) return false;
    path.push_back(pair);
    // Removes the pair on every return, so the path holds only the enclosing lists. The same pair
    // met again beside this one, not inside it, is compared anew.
    struct Leave {
        ComparisonPath& path;
        ~Leave() { path.pop_back(); }
    } leave{path};
    const int count = static_cast<int>(a.size());
    for (int i = 0; i < count; ++i) {
        const any_map& x = a[i];
        const any_map& y = b[i];
        const std::string type = textOf(x, "type");
        if (type != textOf(y, "type")) return false;
        // Read as wide text, so a narrow and a wide name can match; a missing name equals an empty
        // one.
        std::wstring nameX, nameY;
        get_param("name", x, nameX);
        get_param("name", y, nameY);
        if (nameX != nameY) return false;
        bool visibleX = true, visibleY = true;
        get_param("visible", x, visibleX);
        get_param("visible", y, visibleY);
        if (visibleX != visibleY) return false;
        // Only the map types are descended into. Grid columns, binds and defaults are not
        // compared, so lists that differ only there are equal.
        if (parameterIsMapType(type) &&
            !equalLists(getParameterSubDefinitions(x), getParameterSubDefinitions(y), path)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool equal(const ParameterMapVector& a, const ParameterMapVector& b) {
    ComparisonPath path;
    return equalLists(a, b, path);
}

}  // namespace ci
