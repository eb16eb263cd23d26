#pragma once
// A node of a Boolean tree: a tree (the root, which names a result and decides whether it is
// evaluated and shown), an operation (one of four Boolean operations over its children) or an
// operand (a leaf bound to a solid of the model). A node holds its kind, its identifier, its
// parameters (keys and defaults from a fixed descriptor list per kind), a weak link to its
// parent and its ordered children, and writes itself with its whole subtree in the node byte
// form of the project data.
//
// Node record, little-endian, no padding:
//   i32 version (written as 1, not checked), i32 kind, i32 identifier,
//   the parameter map in the serialisation byte form (wide texts written as UTF-8 texts,
//   colours as sml::mat<float,4,1>), u32 child count, then one record per child.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <ci/any_map.h>

#include "carvex/operation_type.h"

namespace carvexsketchup {

enum TreeDataType : std::int32_t {
    TREE_DATA_TREE = 0,
    TREE_DATA_OPERATION = 1,
    TREE_DATA_OPERAND = 2,
};

class TreeData;
typedef boost::shared_ptr<TreeData> TreeDataPtr;

class TreeData {
public:
    // An empty tree node with identifier -1 and no parameters; `load` fills it.
    TreeData();
    // A new node of the kind with the kind's default parameters; a tree is named after
    // its identifier ("Tree - 0").
    TreeData(TreeDataType type, int id);

    // Whether a number read from data names one of the three kinds.
    static bool isValidType(std::int32_t type);

    TreeDataType getType() const { return m_type; }
    int getID() const { return m_id; }

    // The display name: a tree's "name", an operation's "operation", an operand's "name" or,
    // while it is unbound, a hint to pick it. Valid until the next call on this node.
    const std::string& getName() const;

    const any_map& getParams() const { return m_params; }
    // The parent, or empty when there is none or it no longer exists.
    TreeDataPtr getParent() const { return m_parent.lock(); }
    const std::vector<TreeDataPtr>& getChildren() const { return m_children; }
    // The number of all descendants, the node itself not counted.
    unsigned long getTreeChildrenCount() const;

    // The descriptor list of the node's kind (built on first use, shared by all nodes).
    const std::vector<any_map>& getDescriptors() const;
    static const std::vector<any_map>& getDescriptors(TreeDataType type);

    // "active" and "show" as truth values; false when missing.
    bool active() const;
    // An operation's Boolean operation, read from its "operation" text. Throws
    // std::invalid_argument, naming the text, when the text is missing or names no operation.
    OperationType getOperation() const;
    bool show() const;

    // Sets "name" of a tree or an operand; does nothing for an operation.
    void setName(const std::string& name);
    void setParams(const any_map& params);
    // Detaches the first child that is `child` and empties its parent link.
    bool removeChild(TreeDataPtr child);

    // Writes the node record with all descendants. iface::unknown_type passes out when a
    // parameter holds a type that the byte form cannot carry.
    void save(std::ostream& out) const;

    // Reads the record's head and parameters (not the child count or the children).
    // Answers false, node unchanged, when the kind is none of the three. Data that ends
    // early raises iface::truncated_data, an invalid parameter tag iface::unknown_type; the
    // node is then unchanged as well.
    bool load(std::istream& in);

    // Wide texts to UTF-8 texts and colours to sml::mat<float,4,1>, before writing.
    static void convertParametersToSave(any_map& params);
    // sml::mat<float,4,1> back to colours, after reading.
    static void convertLoadedParameters(any_map& params);

private:
    friend class TreeDataManager;

    TreeDataType m_type;
    int m_id;
    any_map m_params;
    boost::weak_ptr<TreeData> m_parent;
    std::vector<TreeDataPtr> m_children;
    mutable std::string m_name;

    static std::vector<any_map> m_descriptors[3];
    static const std::string m_strDefaultName;
};

}  // namespace carvexsketchup
