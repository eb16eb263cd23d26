#pragma once
// The registry of tree nodes of one model (identifiers, creation under the kind rules,
// reading node records, moving nodes) and the project: the model's ordered tree roots and
// their byte form, which is the whole content of the model's data blob.
//
// Project form, little-endian, no padding:
//   i32 version (written as 1, not checked), i32 tree count (0 or below: none),
//   then one node record (see tree_data.h) per tree with all its descendants.
//
// The bytes come from model files that users share, so reading trusts nothing: data that
// ends early, a count that cannot fit in the bytes left, a node kind outside the three kinds,
// a node under a node that may not hold it or a top-level record that is no tree
// (carvex/tree_rules.h), nesting deeper than max_load_depth or an identifier that leaves no
// room for a next one makes the read fail with an exception; the registry and the project
// are then unchanged.
#include <climits>
#include <cstddef>
#include <istream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "carvex/tree_data.h"

namespace carvexsketchup {

// Project data that is malformed in a way the parameter serialisation does not report itself
// (which raises iface::truncated_data and iface::unknown_type).
class project_data_error : public std::runtime_error {
public:
    explicit project_data_error(const std::string& detail);
};

class TreeDataManager {
public:
    // Deepest nesting a read accepts: a tree record is level 1. Creating and moving nodes keep
    // every tree within it, and the writer refuses a project beyond it, so that every project
    // written can be read again.
    static constexpr int max_load_depth = 256;

    TreeDataManager();

    // Empties the registry and restarts identifiers at 0; nodes held elsewhere stay alive.
    void clear();

    // The last identifier whose successor the registry can still hand out: a reserved
    // identifier above it would leave no identifier for a new node.
    static constexpr int max_reserved_id = INT_MAX - 2;

    // Why `createTreeData` would refuse a request.
    enum class Refusal {
        none,         // it would create the node
        kind,         // the kind rules do not allow this kind under this parent
        depth,        // the parent already lies at level max_load_depth
        identifiers,  // every identifier has been handed out
    };
    Refusal refusal(TreeDataType type, TreeDataPtr parent) const;

    // Creates and registers a node where the kind rules (carvex/tree_rules.h) let it: an
    // operand under an operation, an operation under a tree or an operation (appended as the
    // parent's last child), a tree without parent. Empty,
    // with nothing changed, when `refusal` names a reason.
    TreeDataPtr createTreeData(TreeDataType type, TreeDataPtr parent);

    // The next identifier; advances it.
    int getNextID();

    // Makes the next identifier lie past `id`, an identifier in use outside the registry (on a
    // result group or a solid of the model) that no new node may take. An identifier above
    // max_reserved_id is refused: false, nothing changed. Negative identifiers are never
    // handed out and change nothing.
    bool reserveID(int id);

    // Reads one node record with all its descendants, registers every node read and answers
    // the root. On failure it raises and registers nothing.
    TreeDataPtr loadTreeData(std::istream& in);

    // Registers every node of a tree that no registry holds under its own identifier (the next
    // identifier moves past them). Answers false, registering nothing, when one of them is
    // taken already.
    bool keepTree(TreeDataPtr root);

    TreeDataPtr getTreeDataByID(int id) const;

    // Detaches `child` from `parent`; the registry keeps it. False when it is not a child.
    bool removeChild(TreeDataPtr parent, TreeDataPtr child) const;

    // Attaches a detached node before position `index` (-1, or past the end: appended).
    // False, nothing changed, for an empty parent or child, a child that still has a parent,
    // a parent that may not hold the child's kind, an index below -1, a child that is the
    // parent or one of its ancestors, or when the child's subtree would reach below level
    // max_load_depth.
    bool insertChild(TreeDataPtr parent, TreeDataPtr child, int index) const;

    // The node's position among its parent's children; -1 without parent.
    int getChildIndex(TreeDataPtr node) const;

    const std::map<int, TreeDataPtr>& getTreeDataMap() const { return m_treeData; }

private:
    friend class ProjectData;

    TreeDataPtr readRecord(std::istream& in, int depth);

    int m_nextID;
    std::map<int, TreeDataPtr> m_treeData;
};

class ProjectData {
public:
    ProjectData();

    // Appends a root; neither its kind nor duplicates are checked.
    void addTree(TreeDataPtr tree);
    // Appends trees that no registry holds (those read whole before a failure) with their own
    // identifiers, and registers their nodes (TreeDataManager::keepTree). Answers how many were
    // appended.
    std::size_t keepTrees(const std::vector<TreeDataPtr>& trees,
                          const boost::shared_ptr<TreeDataManager>& manager);
    // Removes the first root that is `tree`; its nodes stay registered.
    void removeTree(TreeDataPtr tree);
    void clear();
    const std::vector<TreeDataPtr>& getTrees() const { return m_trees; }
    bool isEmpty() const { return m_trees.empty(); }

    // Replaces the roots by one new tree holding one operation over two operands, created
    // through the registry (identifiers continue from its counter).
    void makeDefault(boost::shared_ptr<TreeDataManager> manager);

    // Replaces the roots by the trees read and registers their nodes in `manager`, as one
    // step: every failure raises (iface::truncated_data, iface::unknown_type,
    // project_data_error) and leaves the roots and the registry as they were. The trees read
    // whole before a failure are then handed to `readBefore` when given, registered nowhere,
    // and the identifier past every one read before the failure (those of the damaged part
    // included) to `nextIDAfterRead`. A node identifier that repeats is damage.
    bool load(std::istream& in, boost::shared_ptr<TreeDataManager> manager,
              std::vector<TreeDataPtr>* readBefore = nullptr, int* nextIDAfterRead = nullptr);

    // Writes the project form. Nothing is written when a node's parameters cannot be
    // (iface::unknown_type passes out) or a tree nests deeper than max_load_depth, which
    // the reader would refuse (project_data_error).
    void save(std::ostream& out) const;

private:
    std::vector<TreeDataPtr> m_trees;
};

}  // namespace carvexsketchup
