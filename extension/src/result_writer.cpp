#include "carvex/result_writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "carvex/product_identity.h"
#include "framework/host_interface.h"
#include "framework/sketchup_extension.h"
#include "framework/sketchup_extension_model.h"

namespace carvexsketchup {

const char* const SolverDataGenerator::generationKey = "GenerationID";
const double SolverDataGenerator::placementFactor = 1.3;

namespace {

// A constant of the host's Geom module (PolygonMesh, Point3d, Transformation).
VALUE geomClass(const char* name) {
    return iface::call(iface::top_constant("Geom"), "const_get", {iface::str_new(name)});
}

VALUE newPoint(VALUE point3d, const std::vector<double>& array, std::size_t vertex) {
    return iface::call(point3d, "new",
                       {iface::float_new(array[3 * vertex]), iface::float_new(array[3 * vertex + 1]),
                        iface::float_new(array[3 * vertex + 2])});
}

// The generation an attribute value names: an Integer, or a finite Float by its integer part;
// false for anything else and for numbers beyond the ids of nodes.
bool generationValue(VALUE value, int& generationID) {
    if (iface::is_nil(value))
        return false;
    long long id = 0;
    if (iface::is_true(iface::call(value, "is_a?", {iface::top_constant("Integer")}))) {
        if (!iface::integer_value(value, id))
            return false;
    } else if (iface::is_true(iface::call(value, "is_a?", {iface::top_constant("Float")}))) {
        const double d = iface::to_double(value);
        if (!std::isfinite(d) || std::trunc(d) < double(INT32_MIN) || std::trunc(d) > double(INT32_MAX))
            return false;
        id = static_cast<long long>(std::trunc(d));
    } else {
        return false;
    }
    if (id < INT32_MIN || id > INT32_MAX)
        return false;
    generationID = static_cast<int>(id);
    return true;
}

// Calls `visit` with each top-level group of the model until it answers false: the instances of
// the model's definitions, in the order of the definitions, that are groups placed at the top
// level. (Only a group can hold a result; a tag copied onto anything else is left alone.) The
// definitions find them without a walk over the top level, whose loose faces and edges may be
// many.
template <typename Visit>
void eachTopLevelGroup(SketchUpExtensionModel* model, Visit visit) {
    const SketchUpExtension& host = *model->extension();
    const VALUE definitions = iface::call(model->model(), "definitions");
    const long long count = iface::to_int64(iface::call(definitions, "count"));
    for (long long i = 0; i < count; ++i) {
        const VALUE definition = iface::call(definitions, "at", {iface::int_new(i)});
        if (!host.is_kind_of_class(definition, SketchUpExtension::ComponentDefinition))
            continue;
        VALUE instances = iface::call(definition, "instances");
        if (!iface::is_array(instances))
            continue;
        const iface::gc_root instancesKept(&instances);
        const long placed = iface::array_length(instances);
        for (long k = 0; k < placed; ++k) {
            const VALUE instance = iface::array_at(instances, k);
            if (host.is_kind_of_class(instance, SketchUpExtension::Group) &&
                iface::call(instance, "parent") == model->model() && !visit(instance))
                return;
        }
    }
}

// The width (x) and depth (y) of the mesh's bounds; taken from its points when the bounds were
// never set.
void widthAndDepth(const Mesh& mesh, double& width, double& depth) {
    std::array<double, 3> low = mesh.boundsMin, high = mesh.boundsMax;
    if (!(low[0] <= high[0] && low[1] <= high[1]) || !std::isfinite(high[0] - low[0]) ||
        !std::isfinite(high[1] - low[1])) {
        Mesh box;
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v)
            box.extendBounds(mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]);
        low = box.boundsMin;
        high = box.boundsMax;
    }
    width = high[0] - low[0];
    depth = high[1] - low[1];
    if (!std::isfinite(width) || !std::isfinite(depth))
        width = depth = 0;
}

}  // namespace

SolverDataGenerator::SolverDataGenerator(SketchUpExtensionModel* model) : m_model(model) {}

VALUE SolverDataGenerator::model() const { return m_model->model(); }

bool SolverDataGenerator::generate(const SolverDataPtr& result, double angle) {
    return generate(result->getMesh().get(), result->getGenerationID(), result->getName(), angle);
}

VALUE SolverDataGenerator::getGroup(const SolverDataPtr& result) const {
    return getGroup(result->getMesh().get(), result->getGenerationID(), result->getName());
}

bool SolverDataGenerator::generate(const Mesh* mesh, int generationID, const std::string& name,
                                   double angle) {
    return write(getGroup(mesh, generationID, name), mesh, angle);
}

bool SolverDataGenerator::generate(const SolverDataPtr& result, double angle, VALUE& group) {
    const Mesh* mesh = result->getMesh().get();
    group = prepareGroup(group, mesh, result->getGenerationID(), result->getName());
    return write(group, mesh, angle);
}

bool SolverDataGenerator::write(VALUE group, const Mesh* mesh, double angle) {
    if (!mesh || mesh->isEmpty())
        return false;

    VALUE polygonMeshClass = geomClass("PolygonMesh");
    VALUE target = iface::call(group, "entities");
    const std::vector<MeshPtr> parts = mesh->splitByMaterial();
    for (const MeshPtr& part : parts) {
        VALUE polygonMesh =
            iface::call(polygonMeshClass, "new", {iface::int_new((long long)part->positions.size())});
        VALUE front = iface::host_nil, back = iface::host_nil;
        findMaterials(part->frontMaterials.front(), part->backMaterials.front(), front, back);
        createPolygonMesh(part, polygonMesh);

        VALUE entities = target;
        if (parts.size() > 1)
            entities = iface::call(iface::call(target, "add_group"), "entities");
        iface::call(entities, "fill_from_mesh",
                    {polygonMesh, iface::int_new(0), iface::int_new(11), front, back});
        smooth(entities, angle);
    }
    return true;
}

bool SolverDataGenerator::generationOf(VALUE entity, int& generationID) const {
    if (!m_model->extension()->is_kind_of_class(entity, SketchUpExtension::Group))
        return false;
    return generationValue(iface::call(entity, "get_attribute",
                                       {iface::str_new(identity::entity_dictionary_name),
                                        iface::str_new(generationKey)}),
                           generationID);
}

VALUE SolverDataGenerator::findGroup(int generationID) const {
    VALUE found = iface::host_nil;
    eachTopLevelGroup(m_model, [&](VALUE group) {
        int id = 0;
        if (generationOf(group, id) && id == generationID)
            found = group;
        return iface::is_nil(found);
    });
    return found;
}

std::vector<VALUE> SolverDataGenerator::findGroups(int generationID) const {
    std::vector<VALUE> found;
    eachTopLevelGroup(m_model, [&](VALUE group) {
        int id = 0;
        if (generationOf(group, id) && id == generationID)
            found.push_back(group);
        return true;
    });
    return found;
}

VALUE SolverDataGenerator::getGroup(const Mesh* mesh, int generationID, const std::string& name) const {
    return prepareGroup(findGroup(generationID), mesh, generationID, name);
}

VALUE SolverDataGenerator::prepareGroup(VALUE group, const Mesh* mesh, int generationID,
                                        const std::string& name) const {
    if (!iface::is_nil(group)) {
        iface::call(iface::call(group, "entities"), "clear!");
    } else {
        if (!mesh || mesh->isEmpty())
            return iface::host_nil;
        group = iface::call(iface::call(m_model->model(), "entities"), "add_group");
        iface::call(group, "set_attribute",
                    {iface::str_new(identity::entity_dictionary_name), iface::str_new(generationKey),
                     iface::int_new(generationID)});
        double width = 0, depth = 0;
        widthAndDepth(*mesh, width, depth);
        const double numbers[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                    placementFactor * width, placementFactor * depth, 0, 1};
        // Each Float goes into the Ruby Array as soon as it is made, where the collector sees it.
        VALUE array = iface::array_new({});
        for (double d : numbers) iface::call(array, "push", {iface::float_new(d)});
        VALUE transformation = iface::call(geomClass("Transformation"), "new", {array});
        iface::call(group, "transformation=", {transformation});
    }
    iface::call(group, "name=", {iface::str_new(name)});
    return group;
}

void SolverDataGenerator::findMaterials(std::uint64_t frontValue, std::uint64_t backValue,
                                        VALUE& front, VALUE& back) const {
    front = back = iface::host_nil;
    bool frontFound = frontValue == iface::host_nil, backFound = backValue == iface::host_nil;
    if (frontFound && backFound)
        return;
    VALUE materials = iface::call(m_model->model(), "materials");
    const long long count = iface::to_int64(iface::call(materials, "count"));
    for (long long i = 0; i < count && !(frontFound && backFound); ++i) {
        VALUE material = iface::call(materials, "at", {iface::int_new(i)});
        // Entity ids are small Integers, equal exactly when their raw values are.
        const std::uint64_t id = iface::call(material, "entityID");
        if (!frontFound && id == frontValue) {
            front = material;
            frontFound = true;
        }
        if (!backFound && id == backValue) {
            back = material;
            backFound = true;
        }
    }
}

void SolverDataGenerator::createPolygonMesh(const MeshPtr& part, VALUE polygonMesh) const {
    const bool withUVs = m_model->extension()->host_version()[0] > 13;
    VALUE point3d = geomClass("Point3d");
    // The host answers the number of a point the mesh holds already and keeps one texture
    // coordinate a point and side, the last one set. So each vertex is added once, at its first
    // corner, and a corner sets the coordinates of its point only where they differ from what the
    // point holds: the mesh comes out as if every corner added its point and set both.
    std::vector<long long> numbers(part->vertexCount(), 0);  // 0: not added yet
    typedef std::array<double, 3> UV;
    std::vector<std::optional<UV>> held[2];                  // by point number, front and back
    const std::vector<double>* uvs[2] = {&part->frontUVs, &part->backUVs};
    for (std::size_t t = 0; t < part->triangleCount(); ++t) {
        VALUE corners[3];
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = part->triangles[3 * t + k];
            if (numbers[v] == 0)
                numbers[v] = iface::to_int64(
                    iface::call(polygonMesh, "add_point", {newPoint(point3d, part->positions, v)}));
            corners[k] = iface::int_new(numbers[v]);
            if (!withUVs)
                continue;
            const std::size_t number = static_cast<std::size_t>(numbers[v]);
            for (int side = 0; side < 2; ++side) {
                const std::vector<double>& values = *uvs[side];
                const UV uv = {values[3 * v], values[3 * v + 1], values[3 * v + 2]};
                std::vector<std::optional<UV>>& points = held[side];
                if (points.size() <= number)
                    points.resize(number + 1);
                if (points[number] && std::memcmp(points[number]->data(), uv.data(), sizeof uv) == 0)
                    continue;
                iface::call(polygonMesh, "set_uv",
                            {corners[k], newPoint(point3d, values, v), iface::to_host(side == 0)});
                points[number] = uv;
            }
        }
        iface::call(polygonMesh, "add_polygon", {corners[0], corners[1], corners[2]});
    }
}

void SolverDataGenerator::smooth(VALUE entities, double angle) const {
    // 3.14, not pi: the threshold for 35 degrees is 0.6105555555555556 radians.
    const double threshold = angle / 180.0 * 3.14;
    const long long count = iface::to_int64(iface::call(entities, "count"));
    for (long long i = 0; i < count; ++i) {
        VALUE entity = iface::call(entities, "at", {iface::int_new(i)});
        if (!m_model->is_of_class(entity, SketchUpExtension::Edge))
            continue;
        VALUE faces = iface::call(entity, "faces");
        if (iface::array_length(faces) != 2)
            continue;
        VALUE first = iface::call(iface::array_at(faces, 0), "normal");
        VALUE second = iface::call(iface::array_at(faces, 1), "normal");
        const double between = iface::to_double(iface::call(first, "angle_between", {second}));
        if (threshold > between) {
            iface::call(entity, "smooth=", {iface::host_true});
            iface::call(entity, "soft=", {iface::host_true});
        }
    }
}

}  // namespace carvexsketchup
