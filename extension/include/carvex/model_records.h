#pragma once
// What the product remembers of one host model for as long as the process runs, whatever
// per-model objects are made and dropped for it as the user switches between models: the
// model's stamp, and the bindings and result-group tags of the elements that left the model,
// which an Undo or a cut and paste may bring back.
//
// The stamp tells this model's elements from those of another model with the same node ids (a
// paste from a model made from the same file): every element this model binds or tags carries
// it in the entity dictionary under "ModelStamp", and an element that comes back keeps its
// binding or tag only when it carries it.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "framework/host_interface.h"
#include "framework/host_value.h"

namespace carvexsketchup {

struct ModelRecords {
    // Key of the stamp, beside "TreeDataIDs" and "GenerationID".
    static const char* const stampKey;  // "ModelStamp"

    // A new random stamp.
    ModelRecords();

    std::string stamp;
    // The node ids of bound elements that left the model, once per element.
    std::multiset<int> removedBindings;
    // The node ids of result groups that left the model, once per group.
    std::multiset<int> removedResults;
};

// The records of every model the process has met, by model. A model's records go when the
// model is closed (no longer valid) and another model's records are asked for.
class ModelRecordsStore {
public:
    // Watches for the interpreter's end from now on: the store may outlive it.
    ModelRecordsStore() { iface::interpreter_running(); }
    ModelRecordsStore(const ModelRecordsStore&) = delete;
    ModelRecordsStore& operator=(const ModelRecordsStore&) = delete;

    std::shared_ptr<ModelRecords> of(VALUE model);

private:
    std::map<VALUE, std::shared_ptr<ModelRecords>> m_records;
    // The models of m_records, held so that no other model can take their place.
    VALUE m_models = iface::host_nil;
    iface::gc_root m_modelsKept{&m_models};
};

}  // namespace carvexsketchup
