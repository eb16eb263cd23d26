#pragma once
// The groups of the model that a model's results are written into.
//
// Each node that shows its result has one top-level group, tagged with the node's id under
// "GenerationID" (see SolverDataGenerator). This map knows, by node id, which group that is:
// the one the model held when it was opened, the one last written, or one that came back in its
// place (an undone deletion, a cut and paste). A copy of a result group, or one pasted from
// another model, arrives untagged. Writing an update's results goes only into those groups, and
// leaves alone a group that already holds the result: the one written in this update's place
// before, or one whose digest ("ResultDigest") says it holds what would be written.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "carvex/result_writer.h"
#include "carvex/solver.h"
#include "carvex/tree_data_manager.h"
#include "framework/host_value.h"

namespace carvexsketchup {

class ResultGroups {
public:
    // Key of the digest of what a result group holds, beside its "GenerationID".
    static const char* const digestKey;  // "ResultDigest"

    // The writer and the registry of the model; neither owned.
    ResultGroups(boost::shared_ptr<SolverDataGenerator> writer,
                 boost::shared_ptr<TreeDataManager> registry);

    // Takes the result groups among the model's top-level `entities` as their nodes' groups
    // (the first one of a node when there are several).
    void readModel(VALUE entities);
    // The node whose result group the element is, if any.
    TreeDataPtr nodeOf(VALUE element) const;
    // Writes each shown result that its group does not hold yet; results no longer shown are
    // forgotten, their nodes keep their groups. Answers the names, in double quotes, of the
    // results that are empty. Nothing is remembered when a write fails.
    std::vector<std::string> write(const std::vector<SolverDataPtr>& results);

    // A group or instance added to the model: a copy of a result group, or one from another
    // model, loses its tag; a group this model wrote that comes back keeps it.
    void elementAdded(VALUE element);
    // An element left the model: when it was a node's group, it may come back.
    void elementRemoved(long long entityID);

    void clear();

private:
    bool keepsTag(VALUE group, int generationID);
    // The group that the node's result was last written into, when it is still a top-level
    // group with the node's tag; nil otherwise.
    VALUE writtenGroup(int generationID) const;
    // Writes the result into `group` (nil: a new group) unless the group holds it already,
    // written there by this object or carrying its digest; `group` is then the group written.
    void writeUnlessHeld(const SolverDataPtr& result, VALUE& group);

    boost::shared_ptr<SolverDataGenerator> m_writer;
    boost::shared_ptr<TreeDataManager> m_registry;
    // Every result shown by the last update, and the entity id of the group it went into.
    std::set<SolverDataPtr> m_generatedData;
    std::map<SolverDataPtr, long long> m_generatedGroups;
    // By node id, the entity id of the group its results go into.
    std::map<int, long long> m_resultGroups;
    // The node ids of those groups that left the model, once per group.
    std::multiset<int> m_removedResults;
};

}  // namespace carvexsketchup
