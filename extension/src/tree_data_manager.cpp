#include "carvex/tree_data_manager.h"

#include <climits>
#include <sstream>
#include <utility>

#include "carvex/tree_rules.h"
#include "node_bytes.h"

namespace carvexsketchup {

project_data_error::project_data_error(const std::string& detail)
    : std::runtime_error("invalid project data: " + detail) {}

namespace {

// Levels from the node up to the top of its tree, the node itself counted: a root is level 1.
int levelOf(const TreeDataPtr& node) {
    int level = 0;
    for (TreeDataPtr p = node; p; p = p->getParent())
        ++level;
    return level;
}

// Levels of the node's subtree, the node itself counted: a node without children has 1.
// Walked one level at a time, without recursion.
int levelsBelow(const TreeDataPtr& node) {
    int levels = 0;
    std::vector<const TreeData*> row{node.get()}, next;
    while (!row.empty()) {
        ++levels;
        next.clear();
        for (const TreeData* n : row)
            for (const TreeDataPtr& child : n->getChildren())
                next.push_back(child.get());
        row.swap(next);
    }
    return levels;
}

}  // namespace

// ---- TreeDataManager ----

TreeDataManager::TreeDataManager() : m_nextID(0) {}

void TreeDataManager::clear() {
    m_treeData.clear();
    m_nextID = 0;
}

TreeDataManager::Refusal TreeDataManager::refusal(TreeDataType type, TreeDataPtr parent) const {
    if (!rules::mayHold(parent, type))
        return Refusal::kind;
    // A node below the deepest level a read accepts would make the saved project unreadable.
    if (parent && levelOf(parent) >= max_load_depth)
        return Refusal::depth;
    // INT_MAX is never handed out, so that the counter can always move past an identifier.
    if (m_nextID == INT_MAX)
        return Refusal::identifiers;
    return Refusal::none;
}

TreeDataPtr TreeDataManager::createTreeData(TreeDataType type, TreeDataPtr parent) {
    if (refusal(type, parent) != Refusal::none)
        return TreeDataPtr();

    TreeDataPtr node(new TreeData(type, getNextID()));
    if (parent) {
        node->m_parent = parent;
        parent->m_children.push_back(node);
    }
    m_treeData[node->getID()] = node;
    return node;
}

int TreeDataManager::getNextID() {
    const int id = m_nextID;
    if (m_nextID < INT_MAX)
        ++m_nextID;
    return id;
}

bool TreeDataManager::reserveID(int id) {
    if (id > max_reserved_id)
        return false;
    if (id >= m_nextID)
        m_nextID = id + 1;
    return true;
}

TreeDataPtr TreeDataManager::loadTreeData(std::istream& in) {
    // Read into a copy of the registry so that a failure registers nothing.
    TreeDataManager scratch(*this);
    TreeDataPtr root = scratch.readRecord(in, 1);
    *this = std::move(scratch);
    return root;
}

bool TreeDataManager::keepTree(TreeDataPtr root) {
    if (!root)
        return false;
    std::vector<TreeDataPtr> nodes{root};
    for (size_t i = 0; i < nodes.size(); ++i)
        for (const TreeDataPtr& child : nodes[i]->getChildren())
            nodes.push_back(child);
    for (const TreeDataPtr& node : nodes)
        if (node->m_id == INT_MAX || m_treeData.count(node->m_id))
            return false;
    for (const TreeDataPtr& node : nodes) {
        m_treeData[node->m_id] = node;
        if (node->m_id >= m_nextID)
            m_nextID = node->m_id + 1;
    }
    return true;
}

TreeDataPtr TreeDataManager::readRecord(std::istream& in, int depth) {
    if (depth > max_load_depth)
        throw project_data_error("trees nest deeper than " + std::to_string(max_load_depth) +
                                 " levels");
    TreeDataPtr node(new TreeData());
    if (!node->load(in))
        throw project_data_error("a node has a kind other than tree, operation or operand");
    const int id = node->getID();
    if (id == INT_MAX)
        throw project_data_error("a node has the identifier " + std::to_string(id));
    // This system never writes one id twice: the data is damaged from here on.
    if (m_treeData.count(id))
        throw project_data_error("the node id " + std::to_string(id) + " is given twice");

    m_treeData[id] = node;
    if (id >= m_nextID)
        m_nextID = id + 1;

    const std::int32_t count = detail::readInt32(in, "a child count");
    detail::checkRecordCount(in, count, "child records");
    for (std::int32_t i = 0; i < count; ++i) {
        TreeDataPtr child = readRecord(in, depth + 1);
        // This system writes no other shape: data that holds one is damaged.
        if (!rules::mayHold(node, child->getType()))
            throw project_data_error("a node holds a node of a kind it cannot hold");
        child->m_parent = node;
        node->m_children.push_back(child);
    }
    return node;
}

TreeDataPtr TreeDataManager::getTreeDataByID(int id) const {
    const auto it = m_treeData.find(id);
    return it == m_treeData.end() ? TreeDataPtr() : it->second;
}

bool TreeDataManager::removeChild(TreeDataPtr parent, TreeDataPtr child) const {
    if (!parent || !child)
        return false;
    return parent->removeChild(child);
}

bool TreeDataManager::insertChild(TreeDataPtr parent, TreeDataPtr child, int index) const {
    if (!parent || !child || child->getParent() || index < -1)
        return false;
    if (!rules::mayHold(parent, child->getType()))
        return false;
    // A node put below itself would make the tree a cycle.
    for (TreeDataPtr p = parent; p; p = p->getParent())
        if (p == child)
            return false;
    // Nothing may nest deeper than a read accepts, or the project could be saved but not read.
    if (levelOf(parent) + levelsBelow(child) > max_load_depth)
        return false;

    std::vector<TreeDataPtr>& children = parent->m_children;
    if (index == -1 || static_cast<size_t>(index) >= children.size())
        children.push_back(child);
    else
        children.insert(children.begin() + index, child);
    child->m_parent = parent;
    return true;
}

int TreeDataManager::getChildIndex(TreeDataPtr node) const {
    if (!node)
        return -1;
    const TreeDataPtr parent = node->getParent();
    if (!parent)
        return -1;
    const std::vector<TreeDataPtr>& children = parent->getChildren();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == node)
            return static_cast<int>(i);
    return -1;
}

// ---- ProjectData ----

ProjectData::ProjectData() = default;

void ProjectData::addTree(TreeDataPtr tree) { m_trees.push_back(tree); }

std::size_t ProjectData::keepTrees(const std::vector<TreeDataPtr>& trees,
                                   const boost::shared_ptr<TreeDataManager>& manager) {
    std::size_t kept = 0;
    for (const TreeDataPtr& tree : trees)
        if (manager->keepTree(tree)) {
            addTree(tree);
            ++kept;
        }
    return kept;
}

void ProjectData::removeTree(TreeDataPtr tree) {
    for (auto it = m_trees.begin(); it != m_trees.end(); ++it) {
        if (*it == tree) {
            m_trees.erase(it);
            return;
        }
    }
}

void ProjectData::clear() { m_trees.clear(); }

void ProjectData::makeDefault(boost::shared_ptr<TreeDataManager> manager) {
    if (!manager)
        throw std::invalid_argument("a default project needs a node registry");
    TreeDataPtr tree = manager->createTreeData(TREE_DATA_TREE, TreeDataPtr());
    TreeDataPtr operation = manager->createTreeData(TREE_DATA_OPERATION, tree);
    manager->createTreeData(TREE_DATA_OPERAND, operation);
    manager->createTreeData(TREE_DATA_OPERAND, operation);
    m_trees.clear();
    if (tree)
        m_trees.push_back(tree);
}

bool ProjectData::load(std::istream& in, boost::shared_ptr<TreeDataManager> manager,
                       std::vector<TreeDataPtr>* readBefore, int* nextIDAfterRead) {
    if (!manager)
        throw std::invalid_argument("loading a project needs a node registry");
    // Everything is read into copies and taken over only when the whole project was read.
    TreeDataManager scratch(*manager);
    std::vector<TreeDataPtr> trees;

    detail::readInt32(in, "the project version");
    const std::int32_t count = detail::readInt32(in, "the tree count");
    detail::checkRecordCount(in, count, "tree records");
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            trees.push_back(scratch.readRecord(in, 1));
            if (!rules::mayHold(TreeDataPtr(), trees.back()->getType())) {
                trees.pop_back();
                throw project_data_error("a top-level record is not a tree");
            }
        }
    } catch (...) {
        if (readBefore)
            *readBefore = trees;
        if (nextIDAfterRead)
            *nextIDAfterRead = scratch.m_nextID;
        throw;
    }

    *manager = std::move(scratch);
    m_trees.swap(trees);
    return true;
}

void ProjectData::save(std::ostream& out) const {
    // Built apart first: a node that cannot be written leaves the output as it was.
    // What the reader would refuse is not written: the blob keeps the last project it can read.
    for (const TreeDataPtr& tree : m_trees)
        if (levelsBelow(tree) > TreeDataManager::max_load_depth)
            throw project_data_error("trees nest deeper than " +
                                     std::to_string(TreeDataManager::max_load_depth) +
                                     " levels; the project is not written");
    std::ostringstream buffer(std::ios_base::out | std::ios_base::binary);
    detail::writeInt32(buffer, 1);
    detail::writeInt32(buffer, static_cast<std::int32_t>(m_trees.size()));
    for (const TreeDataPtr& tree : m_trees)
        tree->save(buffer);
    const std::string bytes = buffer.str();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace carvexsketchup
