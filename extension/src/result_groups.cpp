#include "carvex/result_groups.h"

#include <cstdint>
#include <cstdio>

#include "carvex/names.h"
#include "entity_tags.h"

namespace carvexsketchup {

const char* const ResultGroups::digestKey = "ResultDigest";

ResultGroups::ResultGroups(boost::shared_ptr<SolverDataGenerator> writer,
                           boost::shared_ptr<TreeDataManager> registry,
                           std::shared_ptr<ModelRecords> records)
    : m_writer(writer), m_registry(registry), m_records(records) {}

void ResultGroups::clear() {
    m_generated.clear();
    m_generating.clear();
    m_resultGroups.clear();
    m_materialNames.clear();
    m_materialNamesRead = false;
}

void ResultGroups::stamp(VALUE group) const {
    const VALUE stamp = tags::str(m_records->stamp);
    if (!iface::is_true(iface::call(tags::get(group, ModelRecords::stampKey), "==", {stamp})))
        tags::set(group, ModelRecords::stampKey, stamp);
}

std::vector<VALUE> ResultGroups::readModel(VALUE entities) {
    // The link between node and group lives in the model.
    std::vector<VALUE> groups;
    const long count = static_cast<long>(iface::to_int64(iface::call(entities, "count")));
    for (long i = 0; i < count; ++i) {
        const VALUE child = iface::call(entities, "at", {iface::int_new(i)});
        int generationID = 0;
        if (m_writer->generationOf(child, generationID)) {
            m_resultGroups.emplace(generationID, tags::entityID(child));
            stamp(child);
            groups.push_back(child);
        }
    }
    return groups;
}

TreeDataPtr ResultGroups::nodeOf(VALUE element) const {
    int generationID = 0;
    if (!m_writer->generationOf(element, generationID))
        return TreeDataPtr();
    return m_registry->getTreeDataByID(generationID);
}

std::string ResultGroups::digestOf(const SolverData& result) {
    // What writing the result puts into its group (its name, triangles, corners, texture
    // coordinates and the names of its materials, which survive saving and reopening where
    // their entity ids do not), as 16 hexadecimal digits of a 64-bit FNV-1a hash.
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
    addVector(result.getName());
    const ConstMeshPtr mesh = result.getMesh();
    // No mesh at all writes what an empty one does.
    static const Mesh none;
    const Mesh& written = mesh ? *mesh : none;
    addVector(written.positions);
    addVector(written.frontUVs);
    addVector(written.backUVs);
    addVector(written.triangles);
    if (!m_materialNamesRead) {
        m_materialNamesRead = true;
        const VALUE materials = iface::call(m_writer->model(), "materials");
        const long count = static_cast<long>(iface::to_int64(iface::call(materials, "count")));
        for (long i = 0; i < count; ++i) {
            const VALUE material = iface::call(materials, "at", {iface::int_new(i)});
            m_materialNames[iface::call(material, "entityID")] =
                iface::to_bytes(iface::call(material, "name"));
        }
    }
    const auto addMaterials = [&](const std::vector<std::uint64_t>& ids) {
        const std::uint64_t count = ids.size();
        add(&count, sizeof count);
        for (std::uint64_t id : ids) {
            const auto named = m_materialNames.find(id);
            // A material the model no longer has is written as the default one.
            addVector(id == iface::host_nil || named == m_materialNames.end() ? std::string()
                                                                              : named->second);
        }
    };
    addMaterials(written.frontMaterials);
    addMaterials(written.backMaterials);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void ResultGroups::begin() {
    m_generating.clear();
    m_materialNames.clear();
    m_materialNamesRead = false;
}

void ResultGroups::end() {
    m_generated.swap(m_generating);
    m_generating.clear();
}

ResultGroups::Written ResultGroups::write(const std::vector<SolverDataPtr>& results) {
    // The user is told which shown results are empty, and why: their groups stay, emptied, with
    // their tags and names, for a later result to fill again.
    Written written;
    for (const SolverDataPtr& result : results) {
        // A result goes only into its node's group; without one, into a new group.
        VALUE group = writtenGroup(result->getGenerationID());
        if (writeUnlessHeld(result, group) && !iface::is_nil(group))
            written.rewritten.push_back(group);
        if (!result->getMesh() || result->getMesh()->isEmpty())
            written.empty.emplace_back(quoted(result->getName()), result->getEmptyReason());
        if (!iface::is_nil(group)) {
            const long long groupID = tags::entityID(group);
            m_generating[result] = groupID;
            m_resultGroups[result->getGenerationID()] = groupID;
        }
    }
    return written;
}

bool ResultGroups::writeUnlessHeld(const SolverDataPtr& result, VALUE& group) {
    // A result written before is written again when its group is gone or is another entity than
    // the one it was written into: an undo puts a group back as it was before, as a new entity
    // that no longer holds this result. Unless the group holds what the result would write (its
    // digest says so): one that an undo or redo put back together with the operands it was
    // computed from is left as it is, for writing it again would make a new undo step and end
    // the redo list.
    const auto kept = m_generated.find(result);
    if (!iface::is_nil(group) && kept != m_generated.end() &&
        kept->second == tags::entityID(group))
        return false;
    VALUE digest = tags::str(digestOf(*result));
    const iface::gc_root digestKept(&digest);
    if (!iface::is_nil(group) &&
        iface::is_true(iface::call(tags::get(group, digestKey), "==", {digest})))
        return false;
    // A write cut short leaves a group without a digest, which is written again next time.
    if (!iface::is_nil(group))
        tags::remove(group, digestKey);
    m_writer->generate(result, 35.0, group);
    if (!iface::is_nil(group)) {
        tags::set(group, digestKey, digest);
        stamp(group);
    }
    return true;
}

bool ResultGroups::changedInside(VALUE group) {
    int generationID = 0;
    if (!m_writer->generationOf(group, generationID))
        return false;
    // Neither the record of what was written nor the digest may vouch for it any more.
    const long long id = tags::entityID(group);
    for (auto* written : {&m_generating, &m_generated})
        for (auto it = written->begin(); it != written->end();)
            it = it->second == id ? written->erase(it) : std::next(it);
    tags::remove(group, digestKey);
    return true;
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
    // One from another model with the same ids does not carry this model's stamp.
    if (!iface::is_true(iface::call(tags::get(group, ModelRecords::stampKey), "==",
                                    {tags::str(m_records->stamp)})))
        return false;
    const auto it = m_records->removedResults.find(generationID);
    if (it == m_records->removedResults.end())
        return false;  // not written by this model
    m_records->removedResults.erase(it);
    m_resultGroups[generationID] = ownID;
    return true;
}

bool ResultGroups::elementRemoved(long long entityID) {
    bool found = false;
    for (const auto& written : m_resultGroups)
        if (written.second == entityID) {
            m_records->removedResults.insert(written.first);
            found = true;
        }
    return found;
}

}  // namespace carvexsketchup
