// The view over the two storage forms of a list of parameter maps.
#include <ci/parameter_map_vector.h>

namespace ci {

// Gives one indexed interface to a vector of maps and to a vector of any values that may hold
// maps. A view stores at most one of two pointers and owns nothing, so the viewed vector must
// outlive it; with neither pointer set it acts as an empty list. find does the range and type
// checks, and the index operators put an empty map in place of what it misses.
const any_map ParameterMapVector::m_emptyParameterMap;

namespace {

// The map handed out by the modifying index for a missing element: emptied at every miss, so
// nothing written into it is ever seen by a later lookup.
any_map& scratchMap() {
    // One per thread. Two misses in a thread give the same map, so a reference from the first is
    // emptied by the second.
    thread_local any_map scratch;
    scratch.clear();
    return scratch;
}

}  // namespace

ParameterMapVector::ParameterMapVector() : m_mapVector(nullptr), m_anyVector(nullptr) {}

ParameterMapVector::ParameterMapVector(std::vector<any_map>& maps)
    : m_mapVector(&maps), m_anyVector(nullptr) {}

// The const is dropped to share one pointer type; a view of a vector that was defined const may
// only be read through.
ParameterMapVector::ParameterMapVector(const std::vector<any_map>& maps)
    : m_mapVector(const_cast<std::vector<any_map>*>(&maps)), m_anyVector(nullptr) {}

ParameterMapVector::ParameterMapVector(std::vector<boost::any>& values)
    : m_mapVector(nullptr), m_anyVector(&values) {}

ParameterMapVector::ParameterMapVector(const std::vector<boost::any>& values)
    : m_mapVector(nullptr), m_anyVector(const_cast<std::vector<boost::any>*>(&values)) {}

ParameterMapVector::ParameterMapVector(const std::string& key, const any_map& map)
    : ParameterMapVector() {
    any_map::const_iterator it = map.find(key);
    // The view points into the map's own value and is no longer valid once that entry is erased or
    // replaced.
    if (it != map.end()) *this = ParameterMapVector(it->second);
}

ParameterMapVector::ParameterMapVector(const boost::any& value) : ParameterMapVector() {
    if (const std::vector<any_map>* maps = boost::any_cast<std::vector<any_map>>(&value)) {
        m_mapVector = const_cast<std::vector<any_map>*>(maps);
    } else if (const std::vector<boost::any>* values =
                   boost::any_cast<std::vector<boost::any>>(&value)) {
        m_anyVector = const_cast<std::vector<boost::any>*>(values);
    }
}

std::size_t ParameterMapVector::size() const {
    if (m_mapVector) return m_mapVector->size();
    if (m_anyVector) return m_anyVector->size();
    return 0;
}

any_map* ParameterMapVector::find(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= size()) return nullptr;
    if (m_mapVector) return &(*m_mapVector)[i];
    // Null here means that the element exists but holds no map.
    return boost::any_cast<any_map>(&(*m_anyVector)[i]);
}

const any_map& ParameterMapVector::operator[](int i) const {
    const any_map* map = find(i);
    return map ? *map : m_emptyParameterMap;
}

const any_map& ParameterMapVector::get(int i) const {
    return (*this)[i];
}

// Chosen by the constness of the view, not of the vector: a const view gives the shared empty map
// for a miss, this one the scratch map.
any_map& ParameterMapVector::operator[](int i) {
    any_map* map = find(i);
    return map ? *map : scratchMap();
}

std::vector<any_map> ParameterMapVector::toVector() const {
    if (m_mapVector) return *m_mapVector;
    std::vector<any_map> copy;
    const std::size_t n = size();
    copy.reserve(n);
    // An element without a map is copied as an empty map, so positions stay the same.
    for (std::size_t k = 0; k < n; ++k) copy.push_back(get(static_cast<int>(k)));
    return copy;
}

ParameterMapVector::operator std::vector<any_map>() const {
    return toVector();
}

void ParameterMapVector::append(const ParameterMapVector& other) {
    if (!m_mapVector && !m_anyVector) return;
    // Copy first: `other` may view this same vector, which grows below.
    const std::vector<any_map> items = other.toVector();
    for (const any_map& item : items) {
        if (m_mapVector) {
            m_mapVector->push_back(item);
        } else {
            m_anyVector->push_back(boost::any(item));
        }
    }
}

void ParameterMapVector::insert(const any_map& map, int pos) {
    if (!m_mapVector && !m_anyVector) return;
    const std::size_t n = size();
    // A position outside 0 to n means the end: with three elements, -1 and 4 both become 3, while
    // 1 inserts before the second.
    const std::size_t at = (pos < 0 || static_cast<std::size_t>(pos) > n) ? n : std::size_t(pos);
    if (m_mapVector) {
        // Copy first: `map` may be an element of this vector.
        any_map copy(map);
        m_mapVector->insert(m_mapVector->begin() + at, std::move(copy));
    } else {
        boost::any value{any_map(map)};
        m_anyVector->insert(m_anyVector->begin() + at, std::move(value));
    }
}

}  // namespace ci
