#pragma once
// Writing a node's result into the host model.
//
// Each node that shows its result owns one top-level group of the model, tagged in the entity
// dictionary of the product's identity (identity::entity_dictionary_name, "CarvexSketchup")
// under "GenerationID" with the node's id. The first write of a
// result that has triangles adds that group beside the operands (moved along x and y by 1.3
// times the result's width and depth); every later write finds it by its tag, empties it and
// fills it again, leaving its place, its transformation and its tag alone. The group is named
// after the node. Its faces come as one host polygon mesh per pair of front and back material,
// each pair in a sub-group of its own when there are several, and the edges between faces whose
// normals differ by less than the smoothing angle are softened and smoothed.
//
// The writer keeps no state: the link between node and group lives in the model. The per-model
// controller's result groups (ResultGroups) name the group a node wrote when they know it, so
// that no other group with the same tag is written into.
#include <string>
#include <vector>

#include "carvex/mesh.h"
#include "carvex/solver.h"
#include "framework/host_value.h"

class SketchUpExtensionModel;

namespace carvexsketchup {

class SolverDataGenerator {
public:
    // Key of the tag on result groups, in the entity dictionary of the product's identity.
    static const char* const generationKey;  // "GenerationID"
    // A new group is moved by this many times the result's width (x) and depth (y).
    static const double placementFactor;

    // The per-model object of the model to write into; not owned.
    explicit SolverDataGenerator(SketchUpExtensionModel* model);

    // Writes the result; `angle` is the smoothing angle in degrees. Answers false, having only
    // emptied and renamed an existing group of the node, when the result has no triangles.
    bool generate(const SolverDataPtr& result, double angle);
    // The same for a mesh (null allowed), the node's id and its name.
    bool generate(const Mesh* mesh, int generationID, const std::string& name, double angle);
    // Writes the result into `group`, which is emptied first, or into a new group when `group` is
    // nil and the result has triangles; `group` is then the group written, nil when there is none.
    bool generate(const SolverDataPtr& result, double angle, VALUE& group);

    // The node's result group, found by its tag and emptied, or new, tagged and placed when the
    // result has triangles; named after the node. Nil when there is neither.
    VALUE getGroup(const SolverDataPtr& result) const;
    VALUE getGroup(const Mesh* mesh, int generationID, const std::string& name) const;

    // Adds the triangles of one part (one material pair) to a host polygon mesh, with the
    // texture coordinates of both sides on hosts that take them (14 and later).
    void createPolygonMesh(const MeshPtr& part, VALUE polygonMesh) const;

    // Softens and smooths each edge of the collection that bounds exactly two faces whose
    // normals are less than `angle` degrees apart.
    void smooth(VALUE entities, double angle) const;

    // The host model written into.
    VALUE model() const;

    // The first top-level group of the model tagged with the id, or nil. Top-level groups are
    // taken in the order of the model's definitions (the order in which they were made), each
    // definition's in the order of its instances.
    VALUE findGroup(int generationID) const;
    // Every top-level group of the model tagged with the id, in that order.
    std::vector<VALUE> findGroups(int generationID) const;
    // The id a group's tag names (an Integer, or a finite Float by its integer part); false for
    // any other entity or value.
    bool generationOf(VALUE entity, int& generationID) const;

private:
    // The model's materials whose entity ids are the raw values, nil for a value that is nil or
    // that no material has.
    void findMaterials(std::uint64_t frontValue, std::uint64_t backValue, VALUE& front,
                       VALUE& back) const;
    // Empties and names `group`, or makes a new tagged and placed group when it is nil and the mesh
    // has triangles.
    VALUE prepareGroup(VALUE group, const Mesh* mesh, int generationID, const std::string& name) const;
    bool write(VALUE group, const Mesh* mesh, double angle);

    SketchUpExtensionModel* m_model;
};

}  // namespace carvexsketchup
