#include "carvex/result_groups.h"

#include <cstdint>
#include <cstdio>

#include "entity_tags.h"

namespace carvexsketchup {

const char* const ResultGroups::digestKey = "ResultDigest";

namespace {

// What writing the result puts into its group (its name, triangles, corners, texture coordinates
// and materials), as 16 hexadecimal digits of a 64-bit FNV-1a hash. Stored on the group with what
// was written, it tells a group that already holds the result, such as one an undo put back.
std::string resultDigest(const SolverData& result) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    };
    const auto addVector = [&add](const auto& values) {
        const std::uint64_t count = values.size();
        add(&count, sizeof count);
        if (!values.empty())
            add(values.data(), values.size() * sizeof values[0]);
    };
    const std::string& name = result.getName();
    addVector(name);
    if (const ConstMeshPtr mesh = result.getMesh()) {
        addVector(mesh->positions);
        addVector(mesh->frontUVs);
        addVector(mesh->backUVs);
        addVector(mesh->triangles);
        addVector(mesh->frontMaterials);
        addVector(mesh->backMaterials);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

ResultGroups::ResultGroups(boost::shared_ptr<SolverDataGenerator> writer,
                           boost::shared_ptr<TreeDataManager> registry)
    : m_writer(writer), m_registry(registry) {}

void ResultGroups::clear() {
    m_generatedData.clear();
    m_generatedGroups.clear();
    m_resultGroups.clear();
    m_removedResults.clear();
}

void ResultGroups::readModel(VALUE entities) {
    // The link between node and group lives in the model.
    const long count = static_cast<long>(iface::to_int64(iface::call(entities, "count")));
    for (long i = 0; i < count; ++i) {
        const VALUE child = iface::call(entities, "at", {iface::int_new(i)});
        int generationID = 0;
        if (m_writer->generationOf(child, generationID))
            m_resultGroups.emplace(generationID, tags::entityID(child));
    }
}

TreeDataPtr ResultGroups::nodeOf(VALUE element) const {
    int generationID = 0;
    if (!m_writer->generationOf(element, generationID))
        return TreeDataPtr();
    return m_registry->getTreeDataByID(generationID);
}

std::vector<std::string> ResultGroups::write(const std::vector<SolverDataPtr>& results) {
    // The user is told which shown results are empty: their groups stay, emptied, with their
    // tags and names, for a later result to fill again.
    std::vector<std::string> emptyResults;
    std::set<SolverDataPtr> written;
    std::map<SolverDataPtr, long long> groups;
    std::map<int, long long> resultGroups;
    for (const SolverDataPtr& result : results) {
        // A result goes only into its node's group; without one, into a new group.
        VALUE group = writtenGroup(result->getGenerationID());
        writeUnlessHeld(result, group);
        if (!result->getMesh() || result->getMesh()->isEmpty())
            emptyResults.push_back("\"" + result->getName() + "\"");
        written.insert(result);
        if (!iface::is_nil(group)) {
            const long long groupID = tags::entityID(group);
            groups[result] = groupID;
            resultGroups[result->getGenerationID()] = groupID;
        }
    }
    // Results no longer shown are not kept; their nodes keep their groups.
    m_generatedData.swap(written);
    m_generatedGroups.swap(groups);
    for (const auto& entry : resultGroups)
        m_resultGroups[entry.first] = entry.second;
    return emptyResults;
}

void ResultGroups::writeUnlessHeld(const SolverDataPtr& result, VALUE& group) {
    // A result written before is written again when its group is gone or is another entity than
    // the one it was written into: an undo puts a group back as it was before, as a new entity
    // that no longer holds this result. Unless the group holds what the result would write (its
    // digest says so): one that an undo or redo put back together with the operands it was
    // computed from is left as it is, for writing it again would make a new undo step and end
    // the redo list.
    const auto kept = m_generatedGroups.find(result);
    if (m_generatedData.count(result) && !iface::is_nil(group) &&
        kept != m_generatedGroups.end() && kept->second == tags::entityID(group))
        return;
    VALUE digest = tags::str(resultDigest(*result));
    const iface::gc_root digestKept(&digest);
    if (!iface::is_nil(group) &&
        iface::is_true(iface::call(tags::get(group, digestKey), "==", {digest})))
        return;
    m_writer->generate(result, 35.0, group);
    if (!iface::is_nil(group))
        tags::set(group, digestKey, digest);
}

VALUE ResultGroups::writtenGroup(int generationID) const {
    const auto it = m_resultGroups.find(generationID);
    if (it == m_resultGroups.end())
        return iface::host_nil;
    for (VALUE group : m_writer->findGroups(generationID))
        if (tags::entityID(group) == it->second)
            return group;
    return iface::host_nil;
}

void ResultGroups::elementAdded(VALUE element) {
    int generationID = 0;
    if (m_writer->generationOf(element, generationID) && !keepsTag(element, generationID))
        tags::remove(element, SolverDataGenerator::generationKey);
}

bool ResultGroups::keepsTag(VALUE group, int generationID) {
    const long long ownID = tags::entityID(group);
    for (VALUE other : m_writer->findGroups(generationID))
        if (tags::entityID(other) != ownID)
            return false;  // a copy
    const auto it = m_removedResults.find(generationID);
    if (it == m_removedResults.end())
        return false;  // not written by this model
    m_removedResults.erase(it);
    m_resultGroups[generationID] = ownID;
    return true;
}

void ResultGroups::elementRemoved(long long entityID) {
    for (const auto& written : m_resultGroups)
        if (written.second == entityID)
            m_removedResults.insert(written.first);
}

}  // namespace carvexsketchup
