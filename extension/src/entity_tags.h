#pragma once
// The tags the product keeps on the model's groups and instances, in the entity dictionary of
// its identity. Private to the per-model controller and its helpers.
#include <string>

#include "carvex/product_identity.h"
#include "framework/host_interface.h"

namespace carvexsketchup {
namespace tags {

inline VALUE str(const std::string& text) { return iface::str_new(text); }

// The dictionary of the tags on solids and result groups, named by the product's identity.
inline VALUE dictionary() { return str(identity::entity_dictionary_name); }

// The entity's tag under `key`, or nil.
inline VALUE get(VALUE entity, const char* key) {
    return iface::call(entity, "get_attribute", {dictionary(), str(key)});
}

inline void set(VALUE entity, const char* key, VALUE value) {
    iface::call(entity, "set_attribute", {dictionary(), str(key), value});
}

inline void remove(VALUE entity, const char* key) {
    iface::call(entity, "delete_attribute", {dictionary(), str(key)});
}

// The entity id of a host entity.
inline long long entityID(VALUE entity) { return iface::to_int64(iface::call(entity, "entityID")); }

}  // namespace tags
}  // namespace carvexsketchup
