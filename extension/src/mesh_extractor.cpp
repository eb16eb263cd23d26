/*
 * Reads a host element and its nested content into one Mesh. The public `extract` asks
 * `parentToModel` how the element's surroundings are placed, lets the private `extract` walk the
 * nested collections, and takes the bounds from the host's box. The walk passes placement and
 * inherited material down and hands visible faces to `extractMesh`, which appends them. Matrices
 * act on row vectors: the translation sits in row 3, and a product is written with the inner
 * placement on the left.
 */
#include "carvex/mesh_extractor.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/host_interface.h"
#include "framework/sketchup_extension.h"
#include "framework/sketchup_extension_model.h"
#include "framework/transform.h"

namespace carvexsketchup {

namespace {

typedef ci::math::vec3<double> Vec3;

// The three coordinates of a host point or vector, read through `x`, `y` and `z`.
Vec3 readXYZ(VALUE v) {
    return Vec3(iface::to_double(iface::call(v, "x")), iface::to_double(iface::call(v, "y")),
                iface::to_double(iface::call(v, "z")));
}

// A host material as the mesh records it: the Integer of its entity id, or nil.
std::uint64_t materialValue(VALUE material) {
    if (iface::is_nil(material))
        return iface::host_nil;
    return iface::call(material, "entityID");
}

void put(std::vector<double>& array, std::size_t vertex, const Vec3& v) {
    array[3 * vertex] = v[0];
    array[3 * vertex + 1] = v[1];
    array[3 * vertex + 2] = v[2];
}

// The comparison is exact. A matrix that is off by rounding counts as different, which merely
// sends `extract` through the mapping of the eight box corners.
bool isIdentity(const Matrix& m) {
    const Matrix identity;
    for (int k = 0; k < 16; ++k) {
        if (m[k] != identity[k])
            return false;
    }
    return true;
}

}  // namespace

// The sign of the determinant of the upper 3x3 block decides; the translation plays no part.
// Scales (-1, 1, 1) give -1 and mirror, while (-1, -1, 1) give 1, a half turn, and don't. A flat
// placement with determinant 0 counts as not mirrored.
bool mirrors(const Matrix& m) {
    const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                       m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                       m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    return det < 0;
}

// Normals need the inverse transpose to stay perpendicular under uneven scaling. With x doubled,
// the edge (1, -1, 0) becomes (2, -1, 0) and its normal (1, 1, 0) becomes (0.5, 1, 0), whose
// product with the edge is still 0. Mapping the normal like a point would give (2, 1, 0), which is
// not perpendicular.
Matrix normalTransformation(const Matrix& transformation) {
    Matrix n = transformation;
    if (!n.invert())
        throw std::runtime_error(
            "mesh extraction: a group or component is placed with a transformation that has no "
            "inverse (scaled flat or not affine), so the normals of its faces cannot be placed");
    n.transpose();
    return n;
}

MeshExtractor::MeshExtractor(SketchUpExtensionModel* model) : m_model(model) {}

MeshPtr MeshExtractor::extract(VALUE element) const {
    MeshPtr mesh = std::make_shared<Mesh>();
    if (iface::is_nil(element))
        return mesh;

    const Matrix toModel = parentToModel(element);
    // The walk starts with no inherited material: materials of placements around the element are
    // not looked up, so a face left unpainted from the element down records nil.
    extract(element, iface::host_nil, toModel, *mesh);

    // The host's box of the element lies in its parent's coordinates.
    VALUE box = iface::call(element, "bounds");
    const Vec3 low = readXYZ(iface::call(box, "min"));
    const Vec3 high = readXYZ(iface::call(box, "max"));
    // An empty box has its minimum above its maximum and is copied as it is. Mapping its corners
    // would turn it into an ordinary box that looks filled.
    const bool emptyBox = low[0] > high[0] || low[1] > high[1] || low[2] > high[2];
    if (emptyBox || isIdentity(toModel)) {
        for (int axis = 0; axis < 3; ++axis) {
            mesh->boundsMin[axis] = low[axis];
            mesh->boundsMax[axis] = high[axis];
        }
    } else {
        Mesh box8;  // only for its bounds
        // Bits 0, 1 and 2 of the number choose high or low for x, y and z: corner 5 is high x, low
        // y, high z. All eight are needed because a rotation can make any of them an extreme. The
        // result encloses the turned box, so it may be larger than the content.
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p((corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                         (corner & 4) ? high[2] : low[2]);
            const Vec3 q = toModel.transformPoint(p);
            box8.extendBounds(q[0], q[1], q[2]);
        }
        mesh->boundsMin = box8.boundsMin;
        mesh->boundsMax = box8.boundsMax;
    }
    return mesh;
}

Matrix MeshExtractor::parentToModel(VALUE element) const {
    const SketchUpExtension& host = *m_model->extension();
    Matrix toModel;
    // Definitions, and elements that are not drawing elements, keep the identity: they are read in
    // their own coordinates.
    if (!host.is_kind_of_class(element, SketchUpExtension::Drawingelement) ||
        host.is_kind_of_class(element, SketchUpExtension::ComponentDefinition))
        return toModel;
    VALUE owner = iface::call(element, "parent");
    // Climbs from definition to definition until the owner is something else. The element's own
    // transformation is left out, because `enter` applies it during the walk.
    while (host.is_kind_of_class(owner, SketchUpExtension::ComponentDefinition)) {
        VALUE instances = iface::call(owner, "instances");
        if (iface::array_length(instances) == 0)
            break;  // a definition placed nowhere: its own coordinates are all there is
        // A definition placed several times is represented by its first instance, so the result
        // shows the element at that one place.
        VALUE placement = iface::array_at(instances, 0);
        Matrix local;
        extractTransformation(iface::call(placement, "transformation"), local);
        // The outer placement goes on the right because it acts last: an element inside a
        // definition placed by a, itself inside one placed by b, gets a * b.
        toModel = toModel * local;
        owner = iface::call(placement, "parent");
    }
    return toModel;
}

void MeshExtractor::extract(VALUE element, VALUE material, const Matrix& transformation,
                            Mesh& mesh) const {
    const SketchUpExtension& host = *m_model->extension();
    // One collection being read, with what its content inherits. Depth first, each collection
    // in its order, with a stack of its own: nesting may be deeper than the machine stack allows
    // calls.
    struct Level {
        VALUE entities;
        long long count;
        // Moved on before the entity is handled, so that after a nested collection ends the walk
        // resumes behind the entity that opened it.
        long long next;
        VALUE material;
        Matrix placed;
        // Made at the first face read: a placement without faces of its own needs no inverse.
        std::optional<Matrix> normals;
    };
    std::vector<Level> levels;
    // The collections on the stack, where the garbage collector sees them.
    VALUE held = iface::array_new({});
    const iface::gc_root heldKept(&held);
    auto enter = [&](VALUE element, VALUE material, const Matrix& transformation) {
        const bool instance = host.is_kind_of_class(element, SketchUpExtension::ComponentInstance);
        const bool group = !instance && host.is_kind_of_class(element, SketchUpExtension::Group);
        const bool definition = !instance && !group &&
                                host.is_kind_of_class(element, SketchUpExtension::ComponentDefinition);
        const bool model = !instance && !group && !definition &&
                           host.is_kind_of_class(element, SketchUpExtension::Model);
        // Anything else opens no level, so calling `extract` on a single face or edge yields a
        // mesh without triangles.
        if (!instance && !group && !definition && !model)
            return;
        Matrix placed = transformation;
        if (instance || group) {
            Matrix local;
            extractTransformation(iface::call(element, "transformation"), local);
            placed = local * transformation;
            VALUE own = iface::call(element, "material");
            // A material on the instance or group replaces the inherited one for its content;
            // without one, the outer material passes through.
            if (!iface::is_nil(own))
                material = own;
        }
        // An instance's content is its definition's, placed as the instance; hosts up to 14 give
        // a group no definition: its entities are read directly.
        if (instance || (group && host.host_version()[0] > 14))
            element = iface::call(element, "definition");
        VALUE entities = iface::call(element, "entities");
        // Collections stay in this array after their level is popped, until the whole walk
        // returns.
        iface::call(held, "push", {entities});
        const long long count = iface::to_int64(iface::call(entities, "count"));
        levels.push_back({entities, count, 0, material, placed, std::nullopt});
    };
    enter(element, material, transformation);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.count) {
            levels.pop_back();
            // `level` refers to the popped entry and must not be used again.
            continue;
        }
        VALUE entity = iface::call(level.entities, "at", {iface::int_new(level.next++)});
        if (host.is_kind_of_class(entity, SketchUpExtension::Face)) {
            if (iface::call(entity, "visible?") != iface::host_false) {
                // A placement without an inverse raises its error here, so only when it directly
                // holds a visible face. The matrix is then shared by the other faces of the level.
                if (!level.normals)
                    level.normals = normalTransformation(level.placed);
                extractMesh(entity, level.material, level.placed, *level.normals, mesh);
            }
        } else if (host.is_kind_of_class(entity, SketchUpExtension::ComponentInstance) ||
                   host.is_kind_of_class(entity, SketchUpExtension::Group)) {
            const Matrix placed = level.placed;  // `enter` may move the stack
            enter(entity, level.material, placed);
        }
    }
}

// Builds the matrix from axes, scales and origin when the transformation answers all seven
// methods, otherwise from its 16 numbers. A single missing method selects the second way, so the
// two sources are not mixed.
void MeshExtractor::extractTransformation(VALUE transformation, Matrix& out) {
    static const char* const parts[] = {"origin", "xaxis", "yaxis", "zaxis",
                                        "xscale", "yscale", "zscale"};
    bool answersAll = true;
    for (const char* name : parts) {
        if (!iface::is_true(iface::call(transformation, "respond_to?", {iface::str_new(name)}))) {
            answersAll = false;
            break;
        }
    }

    if (answersAll) {
        const Vec3 origin = readXYZ(iface::call(transformation, "origin"));
        const Vec3 axes[3] = {readXYZ(iface::call(transformation, "xaxis")),
                              readXYZ(iface::call(transformation, "yaxis")),
                              readXYZ(iface::call(transformation, "zaxis"))};
        const double scales[3] = {iface::to_double(iface::call(transformation, "xscale")),
                                  iface::to_double(iface::call(transformation, "yscale")),
                                  iface::to_double(iface::call(transformation, "zscale"))};
        Matrix m;
        for (int r = 0; r < 3; ++r) {
            // Row r is the image of axis r: an x axis of (0, 1, 0) with scale 2 gives the row (0,
            // 2, 0), so the point (1, 0, 0) lands at the origin plus (0, 2, 0).
            for (int c = 0; c < 3; ++c) m(r, c) = axes[r][c] * scales[r];
            m(r, 3) = 0;
        }
        for (int c = 0; c < 3; ++c) m(3, c) = origin[c];
        m(3, 3) = 1;
        out = m;
        return;
    }

    VALUE numbers = iface::call(transformation, "to_a");
    if (iface::array_length(numbers) < 16)
        throw std::runtime_error("mesh extraction: a transformation gave fewer than 16 numbers");
    iface::host_xform_array a;
    for (int k = 0; k < 16; ++k) a[k] = iface::to_double(iface::array_at(numbers, k));
    // The host keeps a uniform scale in the weight (number 15) at times: the points it maps are
    // divided by it. Numbers that are no affine map are taken as they are.
    if (!iface::xform_from_host_array(a, out))
        out = Matrix(a.data());
}

void MeshExtractor::extractMesh(VALUE face, VALUE material, const Matrix& transformation,
                                const Matrix& normalTransformation, Mesh& mesh) const {
    VALUE front = iface::call(face, "material");
    VALUE back = iface::call(face, "back_material");
    // Each side falls back to the inherited material on its own: a face painted only in front
    // records its own material there and the inherited one behind.
    const std::uint64_t frontValue = materialValue(iface::is_nil(front) ? material : front);
    const std::uint64_t backValue = materialValue(iface::is_nil(back) ? material : back);

    // Points with the texture coordinates of both sides and normals.
    VALUE polygonMesh = iface::call(face, "mesh", {iface::int_new(7)});
    VALUE points = iface::call(polygonMesh, "points");
    VALUE frontUVs = iface::call(polygonMesh, "uvs", {iface::host_true});
    VALUE backUVs = iface::call(polygonMesh, "uvs", {iface::host_false});
    const long n = iface::array_length(points);

    // The face is read whole before the mesh grows, so that a failing host call leaves the mesh
    // as it was.
    std::vector<double> positions(3 * std::size_t(n)), frontUV(3 * std::size_t(n)),
        backUV(3 * std::size_t(n)), normals(3 * std::size_t(n));
    for (long i = 0; i < n; ++i) {
        // `normal_at` counts points from 1, the arrays from 0.
        VALUE number = iface::int_new(i + 1);
        const Vec3 p = readXYZ(iface::array_at(points, i));
        put(positions, i, transformation.transformPoint(p));
        put(frontUV, i, readXYZ(iface::array_at(frontUVs, i)));
        put(backUV, i, readXYZ(iface::array_at(backUVs, i)));
        const Vec3 normal = readXYZ(iface::call(polygonMesh, "normal_at", {number}));
        put(normals, i, normalTransformation.transformDirection(normal));
    }

    // Point numbers start again at 1 for each face; this offset moves them behind the vertices
    // already in the mesh. Faces don't share vertices, so points on a common edge are stored once
    // per face.
    const std::size_t base = mesh.vertexCount();
    const bool reverse = mirrors(transformation);
    VALUE polygons = iface::call(polygonMesh, "polygons");
    const long polygonCount = iface::array_length(polygons);
    std::vector<std::uint32_t> triangles;
    triangles.reserve(3 * std::size_t(polygonCount));
    for (long k = 0; k < polygonCount; ++k) {
        VALUE polygon = iface::array_at(polygons, k);
        if (iface::array_length(polygon) < 3)
            throw std::runtime_error("mesh extraction: a polygon of a face has fewer than 3 corners");
        std::uint32_t corners[3];
        for (int j = 0; j < 3; ++j) {
            // Point numbers count from 1; a negative one marks a hidden edge.
            const long long entry = std::llabs(iface::to_int64(iface::array_at(polygon, j)));
            if (entry < 1 || entry > n)
                throw std::runtime_error("mesh extraction: a polygon of a face refers to point " +
                                         std::to_string(entry) + " of " + std::to_string(n));
            // With 10 vertices already in the mesh, the entry -3 becomes 3 and then index 12.
            corners[j] = static_cast<std::uint32_t>(entry + base - 1);
        }
        // Mirroring reverses the turning direction of a triangle. Swapping two corners restores
        // it, so the front side still agrees with the normals.
        if (reverse)
            triangles.insert(triangles.end(), {corners[0], corners[2], corners[1]});
        else
            triangles.insert(triangles.end(), corners, corners + 3);
    }

    // The per-vertex arrays grow by n vertices each and the material arrays by one entry per
    // triangle, which keeps the lengths that `Mesh::validate` compares in step.
    mesh.positions.insert(mesh.positions.end(), positions.begin(), positions.end());
    mesh.frontUVs.insert(mesh.frontUVs.end(), frontUV.begin(), frontUV.end());
    mesh.backUVs.insert(mesh.backUVs.end(), backUV.begin(), backUV.end());
    mesh.normals.insert(mesh.normals.end(), normals.begin(), normals.end());
    mesh.triangles.insert(mesh.triangles.end(), triangles.begin(), triangles.end());
    mesh.frontMaterials.insert(mesh.frontMaterials.end(), std::size_t(polygonCount), frontValue);
    mesh.backMaterials.insert(mesh.backMaterials.end(), std::size_t(polygonCount), backValue);
}

}  // namespace carvexsketchup
