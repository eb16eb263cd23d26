#pragma once
// The groups of the model that a model's results are written into.
//
// Each node that shows its result has one top-level group, tagged with the node's id under
// "GenerationID" (see SolverDataGenerator). This map knows, by node id, which group that is:
// the one the model held when it was opened, the one last written, or one that came back in its
// place (an undone deletion, a cut and paste). A copy of a result group, or one pasted from
// another model (which does not carry this model's stamp, see model_records.h), arrives
// untagged. Writing a result goes only into its node's group, and leaves alone a group that
// already holds the result: the one it was written into before in this object's life and that
// nothing has changed since, or one whose digest ("ResultDigest") says it holds what would be
// written (one that an Undo or a Redo put back together with the operands it was made from). A
// change inside a result group (a face erased, painted or added) makes it hold its result no
// more.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "carvex/model_records.h"
#include "carvex/result_writer.h"
#include "carvex/solver.h"
#include "carvex/tree_data_manager.h"
#include "framework/host_value.h"

namespace carvexsketchup {

class ResultGroups {
public:
    // Key of the digest of what a result group holds, beside its "GenerationID".
    static const char* const digestKey;  // "ResultDigest"

    // The writer, the registry and what is remembered of the model; none owned.
    ResultGroups(boost::shared_ptr<SolverDataGenerator> writer,
                 boost::shared_ptr<TreeDataManager> registry, std::shared_ptr<ModelRecords> records);

    // Takes the result groups among the model's top-level `entities` as their nodes' groups
    // (the first one of a node when there are several) and stamps them; answers every result
    // group found.
    std::vector<VALUE> readModel(VALUE entities);
    // The node whose result group the element is, if any.
    TreeDataPtr nodeOf(VALUE element) const;

    // What writing some results did.
    struct Written {
        // The shown results that are empty: (quoted name, why).
        std::vector<std::pair<std::string, std::string>> empty;
        // The groups whose contents were written anew.
        std::vector<VALUE> rewritten;
    };
    // One update's writing: `write` for each tree's results, between `begin` and `end`. Each
    // shown result that its group does not hold is written; results not written in this update
    // (their trees failed, or are no longer shown) are forgotten at `end`, their nodes keep
    // their groups. Nothing is remembered of a result whose write fails.
    void begin();
    Written write(const std::vector<SolverDataPtr>& results);
    void end();
    // The user changed something inside `group`: when it is a result group, it holds its
    // result no more (answers true).
    bool changedInside(VALUE group);

    // A group or instance added to the model: a copy of a result group, or one from another
    // model, loses its tag; a group this model wrote that comes back keeps it.
    void elementAdded(VALUE element);
    // An element left the model: when it was a node's group (answers true), it may come back.
    bool elementRemoved(long long entityID);

    void clear();

private:
    bool keepsTag(VALUE group, int generationID);
    // The group that the node's result was last written into, when it is still a top-level
    // group with the node's tag; nil otherwise.
    VALUE writtenGroup(int generationID) const;
    // Writes the result into `group` (nil: a new group) unless the group holds it already;
    // `group` is then the group written. Answers whether it wrote.
    bool writeUnlessHeld(const SolverDataPtr& result, VALUE& group);
    // The digest of what writing the result puts into its group.
    std::string digestOf(const SolverData& result);
    void stamp(VALUE group) const;

    boost::shared_ptr<SolverDataGenerator> m_writer;
    boost::shared_ptr<TreeDataManager> m_registry;
    std::shared_ptr<ModelRecords> m_records;
    // Every result written or found held by the last update, and the entity id of its group;
    // and those of the update under way.
    std::map<SolverDataPtr, long long> m_generated;
    std::map<SolverDataPtr, long long> m_generating;
    // The material names by entity id, read once per update for the digests.
    std::map<std::uint64_t, std::string> m_materialNames;
    bool m_materialNamesRead = false;
    // By node id, the entity id of the group its results go into.
    std::map<int, long long> m_resultGroups;
};

}  // namespace carvexsketchup
