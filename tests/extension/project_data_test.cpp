// The node registry and the project: creation rules, moves, the project byte form, and
// reading of damaged or hostile project data.
#include <algorithm>
#include <climits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <ci/math/vec.h>
#include <ci/param.h>
#include <framework/serialization.h>

#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"
#include "extension/node_record_bytes.h"

using namespace carvexsketchup;

namespace {

typedef boost::shared_ptr<TreeDataManager> ManagerPtr;
typedef boost::shared_ptr<ProjectData> ProjectPtr;

std::string saved(const ProjectData& project) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    project.save(out);
    return out.str();
}

// A registry and a project that start with the default content: tree 0, operation 1 below it, and
// operands 2 and 3 below the operation. The tests look nodes up by these fixed identifiers, so a
// change to the order of creation in makeDefault would break them.
struct Model {
    ManagerPtr manager = boost::make_shared<TreeDataManager>();
    ProjectPtr project = boost::make_shared<ProjectData>();

    Model() { project->makeDefault(manager); }

    // Adds to whatever the registry already holds, since nothing is cleared here. An exception
    // from the read passes through to the caller, which the damage tests rely on.
    void load(const std::string& data) {
        std::istringstream in = bytes::input(data);
        project->load(in, manager);
    }
    // Reads `data` the way the per-model object does: both cleared first.
    std::string reloaded(const std::string& data) {
        project->clear();
        manager->clear();
        load(data);
        // Saves what was read, so comparing the result with the input checks reader and writer
        // together.
        return saved(*project);
    }
};

// Everything observable about a registry and a project, to show a failed read changed nothing.
struct Snapshot {
    std::string bytes;
    // Holds the node addresses as well as the identifiers, so a read that replaced a node by an
    // equal copy would also show as a change. The pointers do not own the nodes; a snapshot is
    // meant to be compared while the model still lives.
    std::vector<std::pair<int, TreeData*>> registry;
    int nextID;

    Snapshot(const Model& m) : bytes(saved(*m.project)) {
        for (const auto& entry : m.manager->getTreeDataMap())
            registry.emplace_back(entry.first, entry.second.get());
        // getNextID hands out an identifier and moves the counter on. Asking a copy of the
        // registry reads the value without using it up in the model, which would otherwise make
        // the snapshot itself a change.
        nextID = TreeDataManager(*m.manager).getNextID();
    }
    bool operator==(const Snapshot& o) const {
        return bytes == o.bytes && registry == o.registry && nextID == o.nextID;
    }
};

// The default project of a fresh registry, written out by hand from the documented layout.
std::string defaultProjectBytes() {
    const std::string operation =
        bytes::defaultOperation(1, bytes::defaultOperand(2) + bytes::defaultOperand(3), 2);
    return bytes::project(bytes::defaultTree(0, operation, 1), 1);
}

// A tree whose operations nest `levels` deep below it, with an operand at the bottom.
// A record's children follow its own child count, so the chain is a run of one-child heads.
std::string nestedTree(int levels) {
    // Each head announces one child and the next head supplies it, so the text grows by appending
    // and even 100000 levels stay cheap to build. With levels = 1 the result is tree 0, operation
    // 1 and operand 2. The tree and the operand count as levels too, so the whole nesting is
    // levels + 2 deep.
    std::string chain = bytes::bareNode(0, 0, "", 1);
    for (int i = 1; i <= levels; ++i)
        chain += bytes::bareNode(1, i, "", 1);
    return chain + bytes::bareNode(2, levels + 1);
}

}  // namespace

TEST(ProjectData, DefaultProjectBytesAreTheDocumentedForm) {
    Model m;
    const std::string data = saved(*m.project);
    // The sizes add up by hand. An operand takes 12 bytes of head, 4 of entry count, 18 for
    // "active", 16 for the empty "name" and 4 of child count, so 54. The operation has 80 of its
    // own plus 2 * 54, so 188. The tree adds 78 and the project head 8, which makes 274.
    ASSERT_EQ(data.size(), 274u);
    EXPECT_EQ(bytes::defaultOperand(2).size(), 54u);
    EXPECT_EQ(bytes::defaultOperation(1, bytes::defaultOperand(2) + bytes::defaultOperand(3), 2).size(),
              188u);
    // Project head, tree head, parameter count, then the key "active".
    const unsigned char lead[] = {1, 0, 0, 0, 1, 0, 0, 0,                     // version, tree count
                                  1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // tree: version, kind, id
                                  3, 0, 0, 0, 6, 0, 0, 0, 'a', 'c', 't', 'i', 'v', 'e',
                                  2, 0, 0, 0, 1, 0, 0, 0,                     // bool true
                                  4, 0, 0, 0, 'n', 'a', 'm', 'e', 1, 0, 0, 0,
                                  8, 0, 0, 0, 'T', 'r', 'e', 'e', ' ', '-', ' ', '0'};
    // The length is passed explicitly because the expected bytes contain zeros, at which a plain C
    // string would end.
    EXPECT_EQ(data.substr(0, sizeof lead), std::string(reinterpret_cast<const char*>(lead), sizeof lead));
    EXPECT_EQ(data, defaultProjectBytes());
}

TEST(ProjectData, DefaultProjectShape) {
    Model m;
    ASSERT_EQ(m.project->getTrees().size(), 1u);
    const TreeDataPtr tree = m.project->getTrees()[0];
    EXPECT_EQ(tree->getID(), 0);
    EXPECT_EQ(tree->getName(), "Tree - 0");
    // Counts the whole subtree and not just direct children: the operation and its two operands
    // make 3, although the tree has a single child.
    EXPECT_EQ(tree->getTreeChildrenCount(), 3u);
    ASSERT_EQ(tree->getChildren().size(), 1u);
    const TreeDataPtr operation = tree->getChildren()[0];
    EXPECT_EQ(operation->getType(), TREE_DATA_OPERATION);
    EXPECT_EQ(operation->getID(), 1);
    EXPECT_EQ(operation->getParent(), tree);
    EXPECT_EQ(operation->getTreeChildrenCount(), 2u);
    ASSERT_EQ(operation->getChildren().size(), 2u);
    EXPECT_EQ(operation->getChildren()[1]->getID(), 3);
    EXPECT_EQ(operation->getChildren()[1]->getTreeChildrenCount(), 0u);
    EXPECT_EQ(m.manager->getTreeDataMap().size(), 4u);
    EXPECT_EQ(m.manager->getTreeDataByID(2), operation->getChildren()[0]);
    // This check uses up identifier 4, which is why the second default tree below is named after
    // 5.
    EXPECT_EQ(m.manager->getNextID(), 4);

    // A second default project continues the identifiers and replaces the roots.
    m.project->makeDefault(m.manager);
    ASSERT_EQ(m.project->getTrees().size(), 1u);
    EXPECT_EQ(m.project->getTrees()[0]->getName(), "Tree - 5");
}

TEST(TreeDataManager, CreationFollowsTheKindRules) {
    TreeDataManager manager;
    const TreeDataPtr tree = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
    const TreeDataPtr operation = manager.createTreeData(TREE_DATA_OPERATION, tree);
    const TreeDataPtr operand = manager.createTreeData(TREE_DATA_OPERAND, operation);
    ASSERT_TRUE(tree && operation && operand);
    EXPECT_TRUE(tree->getChildren() == std::vector<TreeDataPtr>{operation});

    // One attempt to create a node: the kind, the parent it is asked for, and whether the registry
    // must accept it. The last two cases are the accepted ones.
    struct Case {
        const char* what;
        int type;
        TreeDataPtr parent;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"operand under a tree", TREE_DATA_OPERAND, tree, false},
        {"operand under an operand", TREE_DATA_OPERAND, operand, false},
        {"operand without parent", TREE_DATA_OPERAND, TreeDataPtr(), false},
        {"tree under a tree", TREE_DATA_TREE, tree, false},
        {"tree under an operation", TREE_DATA_TREE, operation, false},
        {"operation without parent", TREE_DATA_OPERATION, TreeDataPtr(), false},
        {"operation under an operand", TREE_DATA_OPERATION, operand, false},
        {"kind 3", 3, TreeDataPtr(), false},
        {"kind -1", -1, operation, false},
        {"operation under an operation", TREE_DATA_OPERATION, operation, true},
        {"operand under an operation", TREE_DATA_OPERAND, operation, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The copy has its own map and counter, so each case starts from three nodes and next
        // identifier 3. The nodes themselves are shared with the original registry, so an accepted
        // child is attached to the real parent.
        TreeDataManager probe(manager);
        const size_t children = c.parent ? c.parent->getChildren().size() : 0;
        const TreeDataPtr node = probe.createTreeData(static_cast<TreeDataType>(c.type), c.parent);
        EXPECT_EQ(bool(node), c.accepted);
        // A refused creation must not use up an identifier: the counter still gives 3, while an
        // accepted node took 3 and leaves 4.
        EXPECT_EQ(probe.getNextID(), c.accepted ? 4 : 3);
        EXPECT_EQ(probe.getTreeDataMap().size(), c.accepted ? 4u : 3u);
        if (c.parent) {
            EXPECT_EQ(c.parent->getChildren().size(), children + (c.accepted ? 1 : 0));
            if (node) {
                EXPECT_EQ(c.parent->getChildren().back(), node);
                EXPECT_EQ(node->getParent(), c.parent);
                // Undoes the attachment to the shared parent, which would otherwise carry over
                // into the next case.
                c.parent->removeChild(node);
            }
        }
    }
}

TEST(TreeDataManager, InsertRemoveAndChildIndex) {
    Model m;
    const TreeDataPtr operation = m.manager->getTreeDataByID(1);
    const TreeDataPtr a = m.manager->getTreeDataByID(2), b = m.manager->getTreeDataByID(3);
    // The default project used 0 to 3, so this operand has identifier 4, the number to look for in
    // the expected orders below.
    const TreeDataPtr c = m.manager->createTreeData(TREE_DATA_OPERAND, operation);

    auto ids = [&] {
        std::vector<int> v;
        for (const TreeDataPtr& n : operation->getChildren())
            v.push_back(n->getID());
        return v;
    };
    EXPECT_FALSE(m.manager->insertChild(operation, c, 0));  // still attached
    // Removal only detaches: the node loses its parent and its child index becomes -1, but the
    // registry still finds it by identifier. A second removal fails because it is no longer a
    // child.
    ASSERT_TRUE(m.manager->removeChild(operation, c));
    EXPECT_FALSE(m.manager->removeChild(operation, c));
    EXPECT_EQ(m.manager->getTreeDataByID(c->getID()), c);
    EXPECT_EQ(m.manager->getChildIndex(c), -1);
    EXPECT_FALSE(c->getParent());

    struct Case {
        int index;
        std::vector<int> order;
    };
    // Each case inserts node 4 into the children 2, 3. Index 1 puts it before 3. Index 2 is the
    // end of the list, -1 asks for the end, and 9, past the end, also appends.
    const std::vector<Case> cases = {
        {0, {4, 2, 3}}, {1, {2, 4, 3}}, {2, {2, 3, 4}}, {-1, {2, 3, 4}}, {9, {2, 3, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        ASSERT_TRUE(m.manager->insertChild(operation, c, k.index));
        EXPECT_EQ(ids(), k.order);
        EXPECT_EQ(c->getParent(), operation);
        const int at = static_cast<int>(std::find(k.order.begin(), k.order.end(), 4) - k.order.begin());
        EXPECT_EQ(m.manager->getChildIndex(c), at);
        // Detaches the node again so that the next case starts from 2, 3; inserting a node that is
        // still attached is refused.
        ASSERT_TRUE(m.manager->removeChild(operation, c));
    }

    // Refusals change nothing.
    const TreeDataPtr tree = m.project->getTrees()[0];
    EXPECT_FALSE(m.manager->insertChild(TreeDataPtr(), c, 0));
    EXPECT_FALSE(m.manager->insertChild(operation, TreeDataPtr(), 0));
    // Only -1 stands for the end; a lower index is refused, unlike an index that is too large.
    EXPECT_FALSE(m.manager->insertChild(operation, c, -2));
    EXPECT_FALSE(m.manager->insertChild(operation, tree, 0));  // a tree below its own operation
    EXPECT_FALSE(m.manager->insertChild(c, c, 0));
    EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
    EXPECT_FALSE(tree->getParent());
    EXPECT_EQ(m.manager->getChildIndex(a), 0);
    EXPECT_EQ(m.manager->getChildIndex(b), 1);
    // A root has no parent and therefore no index, the same answer as for a detached node.
    EXPECT_EQ(m.manager->getChildIndex(tree), -1);
}

// The editor accepts no nesting that the reader would refuse, so every project it can make is
// written and read back whole.
TEST(TreeDataManager, NothingNestsDeeperThanAReadAccepts) {
    const int deepest = TreeDataManager::max_load_depth;
    Model m;
    m.project->clear();
    m.manager->clear();
    const TreeDataPtr tree = m.manager->createTreeData(TREE_DATA_TREE, TreeDataPtr());
    m.project->addTree(tree);
    // One entry more than there are levels, so that the index equals the level. Entry 0 stays null
    // and the tree is level 1.
    std::vector<TreeDataPtr> level(deepest + 1);  // level[k]: the operation at level k
    level[1] = tree;
    for (int k = 2; k <= deepest; ++k) {
        level[k] = m.manager->createTreeData(TREE_DATA_OPERATION, level[k - 1]);
        ASSERT_TRUE(level[k]) << "level " << k;
    }
    // Saves the project, reads the bytes into a separate model and compares what that model
    // writes. A nesting that the editor allowed but the reader refused would throw here.
    auto reopens = [&](const char* what) {
        const std::string written = saved(*m.project);
        ASSERT_FALSE(written.empty()) << what;
        Model other;
        EXPECT_EQ(other.reloaded(written), written) << what;
    };
    reopens("a chain down to the deepest level");

    // Creation below the deepest level is refused and hands out no identifier.
    const int next = TreeDataManager(*m.manager).getNextID();
    EXPECT_FALSE(m.manager->createTreeData(TREE_DATA_OPERATION, level[deepest]));
    EXPECT_FALSE(m.manager->createTreeData(TREE_DATA_OPERAND, level[deepest]));
    EXPECT_EQ(TreeDataManager(*m.manager).getNextID(), next);
    EXPECT_TRUE(level[deepest]->getChildren().empty());

    // A detached operation over an operand spans two levels: it fits below level deepest - 2
    // and deepest - 1 but not deeper. Refusals leave it detached.
    const TreeDataPtr other = m.manager->createTreeData(TREE_DATA_TREE, TreeDataPtr());
    // The pair is built below a second tree because an operation cannot be created without a
    // parent, and is then detached to be moved as a unit.
    const TreeDataPtr pair = m.manager->createTreeData(TREE_DATA_OPERATION, other);
    ASSERT_TRUE(m.manager->createTreeData(TREE_DATA_OPERAND, pair));
    ASSERT_TRUE(m.manager->removeChild(other, pair));
    EXPECT_FALSE(m.manager->insertChild(level[deepest], pair, -1));
    // The inserted operation itself would fit at the deepest level, but its operand would land one
    // below it. The check therefore has to count the height of the moved subtree, not just the
    // level of its top node.
    EXPECT_FALSE(m.manager->insertChild(level[deepest - 1], pair, 0));
    EXPECT_FALSE(pair->getParent());
    ASSERT_TRUE(m.manager->insertChild(level[deepest - 2], pair, 0));
    reopens("a two-level subtree moved to the bottom");

    // The lower half of the chain (levels cut to deepest) moved: below a chain that already
    // reaches level cut + 2 it would end too deep; directly below a tree it fits.
    const int cut = deepest / 2;
    ASSERT_TRUE(m.manager->removeChild(level[cut - 1], level[cut]));
    const TreeDataPtr wide = m.manager->createTreeData(TREE_DATA_OPERATION, other);
    TreeDataPtr bottom = wide;
    // The first operation under the tree is level 2, so the loop starts at 3 and ends with bottom
    // at level cut + 2.
    for (int k = 3; k <= cut + 2; ++k)
        bottom = m.manager->createTreeData(TREE_DATA_OPERATION, bottom);
    ASSERT_TRUE(bottom);  // at level cut + 2
    EXPECT_FALSE(m.manager->insertChild(bottom, level[cut], -1));
    EXPECT_TRUE(m.manager->insertChild(other, level[cut], -1));
    // Until now this tree was known only to the registry. A save writes the project's own list of
    // trees, so it must be added before the second tree can be part of the round trip.
    m.project->addTree(other);
    reopens("two trees after the moves");
}

TEST(TreeDataManager, ParentLinksDoNotKeepParentsAlive) {
    // Declared outside the block so that it outlives the registry and the tree. If a child held
    // its parent strongly, parent and child would keep each other alive and the last check would
    // still find a parent.
    TreeDataPtr operand;
    {
        TreeDataManager manager;
        TreeDataPtr tree = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
        operand = manager.createTreeData(TREE_DATA_OPERAND,
                                         manager.createTreeData(TREE_DATA_OPERATION, tree));
        ASSERT_TRUE(operand->getParent());
    }
    EXPECT_FALSE(operand->getParent());
}

TEST(ProjectData, RemoveTreeAndClear) {
    Model m;
    const TreeDataPtr first = m.project->getTrees()[0];
    const TreeDataPtr other = m.manager->createTreeData(TREE_DATA_TREE, TreeDataPtr());
    // Removing a tree that the project does not list has no effect.
    m.project->removeTree(other);
    EXPECT_EQ(m.project->getTrees().size(), 1u);
    m.project->addTree(other);
    // The list may hold the same tree twice: it is now first, other, first. Removing first takes
    // out only the earliest entry and leaves other, first.
    m.project->addTree(first);
    m.project->removeTree(first);
    EXPECT_TRUE(m.project->getTrees() == (std::vector<TreeDataPtr>{other, first}));
    EXPECT_EQ(m.manager->getTreeDataByID(0), first);  // still registered
    m.project->clear();
    EXPECT_TRUE(m.project->isEmpty());
    EXPECT_EQ(saved(*m.project), bytes::project("", 0));
}

TEST(ProjectData, ReadingRegistersNodesAndMovesTheCounter) {
    Model m;
    // Identifiers 5, 9 and 7: the next created node gets 10.
    m.reloaded(bytes::project(bytes::bareNode(0, 5, bytes::bareNode(1, 9) + bytes::bareNode(1, 7), 2), 1));
    EXPECT_EQ(m.manager->getTreeDataMap().size(), 3u);
    EXPECT_EQ(m.manager->getTreeDataByID(9)->getParent(), m.manager->getTreeDataByID(5));
    EXPECT_EQ(m.manager->createTreeData(TREE_DATA_TREE, TreeDataPtr())->getID(), 10);

    // A read without clearing adds to the registry; identifiers move on from the larger.
    m.load(bytes::project(bytes::bareNode(0, 2), 1));
    // The three nodes of the first read, the tree created as 10 and the new tree 2 make five.
    // Identifier 2 is below the counter, so the counter stays at 11.
    EXPECT_EQ(m.manager->getTreeDataMap().size(), 5u);
    EXPECT_EQ(m.manager->getNextID(), 11);

    // A repeated identifier is damage: the read fails there; the trees read whole before it are
    // handed back, and the next identifier past every one read, the damaged part's included.
    {
        auto manager = boost::make_shared<TreeDataManager>();
        ProjectData project;
        // Tree 3 is complete, then tree 8 has a child that repeats identifier 3. The failure comes
        // inside the second tree, after 8 has been read.
        const std::string data =
            bytes::project(bytes::bareNode(0, 3) + bytes::bareNode(0, 8, bytes::bareNode(1, 3), 1), 2);
        std::istringstream in(data);
        std::vector<TreeDataPtr> readBefore;
        int next = 0;
        EXPECT_THROW(project.load(in, manager, &readBefore, &next), project_data_error);
        ASSERT_EQ(readBefore.size(), 1u);
        EXPECT_EQ(readBefore[0]->getID(), 3);
        // The largest identifier read is 8, from the tree that failed, so 9 follows. Taking it
        // from the kept tree alone would give 4.
        EXPECT_EQ(next, 9);
        // The failed read registers nothing, not even the tree it hands back. Registration happens
        // in the separate keepTrees call, which returns how many trees it kept.
        EXPECT_TRUE(manager->getTreeDataMap().empty());
        EXPECT_EQ(project.keepTrees(readBefore, manager), 1u);
        EXPECT_EQ(manager->getTreeDataByID(3), readBefore[0]);
    }

    // Counts of 0 or below mean none; negative identifiers are kept and do not move the counter.
    m.reloaded(bytes::project(bytes::bareNode(0, -4, "", -3), 1));
    EXPECT_TRUE(m.project->getTrees()[0]->getChildren().empty());
    EXPECT_EQ(m.manager->getTreeDataByID(-4), m.project->getTrees()[0]);
    // The clear before the read set the counter back to 0, and the negative identifier leaves it
    // there.
    EXPECT_EQ(m.manager->getNextID(), 0);
    EXPECT_TRUE(m.reloaded(bytes::project("", 0)) == bytes::project("", 0));
    EXPECT_TRUE(m.project->isEmpty());
    m.reloaded(bytes::project("", -5));
    EXPECT_TRUE(m.project->isEmpty());

    // Versions are not checked.
    m.reloaded(bytes::i32(9) + bytes::i32(1) + bytes::bareNode(0, 0));
    EXPECT_EQ(m.project->getTrees().size(), 1u);
}

TEST(ProjectData, RoundTripsGiveIdenticalBytes) {
    struct Case {
        const char* what;
        std::string data;
    };
    // A thousand operands below one operation, with identifiers 2 to 1001 because the tree takes 0
    // and the operation 1.
    std::string wide;
    for (int i = 0; i < 1000; ++i)
        wide += bytes::defaultOperand(2 + i);
    // Twenty trees ten identifiers apart, each with one operation, so no identifier repeats across
    // the roots.
    std::string forest;
    for (int i = 0; i < 20; ++i)
        forest += bytes::defaultTree(i * 10, bytes::defaultOperation(i * 10 + 1, "", 0), 1);
    // An operand with four entries: an empty key with an empty text, four floats under tag 7,
    // three integers under tag 12 and one integer under tag 3. The closing zero is the node's
    // child count and not part of the last entry.
    const std::string allTags =
        bytes::head(2, 7) + bytes::le32(4) + bytes::textEntry("", "") + bytes::text("color") +
        bytes::le32(7) + bytes::f32(1.f) + bytes::f32(0.5f) + bytes::f32(0.25f) + bytes::f32(1.f) +
        bytes::text("i3") + bytes::le32(12) + bytes::i32(-1) + bytes::i32(0) + bytes::i32(1) +
        bytes::text("n") + bytes::le32(3) + bytes::i32(-9) + bytes::i32(0);
    const std::vector<Case> cases = {
        {"empty", bytes::project("", 0)},
        {"default", defaultProjectBytes()},
        {"deep", bytes::project(nestedTree(TreeDataManager::max_load_depth - 2), 1)},
        {"wide", bytes::project(bytes::defaultTree(0, bytes::defaultOperation(1, wide, 1000), 1), 1)},
        {"forest", bytes::project(forest, 20)},
        {"every kind of value", bytes::project(bytes::defaultTree(0, bytes::defaultOperation(1, allTags, 1), 1), 1)},
    };
    // The input must come back byte for byte, so the order of entries and children has to survive
    // as well as their values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        EXPECT_EQ(m.reloaded(c.data), c.data);
        // And once more from what was written.
        Model again;
        EXPECT_EQ(again.reloaded(saved(*m.project)), c.data);
    }
}

TEST(ProjectData, ProjectsBuiltInMemoryRoundTrip) {
    Model m;
    const TreeDataPtr operation = m.manager->getTreeDataByID(1);
    const TreeDataPtr inner = m.manager->createTreeData(TREE_DATA_OPERATION, operation);
    const TreeDataPtr operand = m.manager->createTreeData(TREE_DATA_OPERAND, inner);
    // This is a local copy of the parameters; the edits reach the node only through setParams
    // below.
    any_map params = operand->getParams();
    ci::set_param("name", params, std::wstring(L"\u00c9tag\u00e8re"));
    ci::set_param("color", params, ci::math::vec4<float>(0.f, 0.25f, 1.f, 0.5f));
    operand->setParams(params);
    // A second root with no children, so the project also round-trips with trees of different
    // shape.
    m.project->addTree(m.manager->createTreeData(TREE_DATA_TREE, TreeDataPtr()));

    const std::string first = saved(*m.project);
    Model other;
    EXPECT_EQ(other.reloaded(first), first);
    const TreeDataPtr back = other.manager->getTreeDataByID(operand->getID());
    ASSERT_TRUE(back);
    // The name was set as wide characters and is read back as UTF-8, where each accented letter
    // takes two bytes.
    EXPECT_EQ(back->getName(), "\xc3\x89tag\xc3\xa8re");
    EXPECT_EQ(back->getParent()->getID(), inner->getID());
    EXPECT_EQ(other.project->getTrees().size(), 2u);
}

namespace {

// A stream buffer over fixed bytes that cannot seek, as a pipe would be.
class UnseekableBuffer : public std::streambuf {
public:
    // The get area points into the stored string, so that string must not change afterwards.
    // Neither seeking nor refilling is overridden: the base class answers a seek with failure, and
    // a read past the last byte reports the end of the data.
    explicit UnseekableBuffer(std::string data) : m_data(std::move(data)) {
        setg(&m_data[0], &m_data[0], &m_data[0] + m_data.size());
    }

private:
    std::string m_data;
};

}  // namespace

TEST(ProjectData, DamagedDataFailsAndChangesNothing) {
    const std::string twoNodes = bytes::bareNode(0, 5, bytes::bareNode(1, 6), 1);
    struct Case {
        const char* what;
        std::string data;
        // False where the record after the project head is itself good, so that reading it alone
        // would succeed. It is also false for the empty input, where cutting off the first eight
        // bytes would throw from substr before any read.
        bool firstRecordFails = true;
    };
    // Besides plain damage, the cases cover counts and lengths far larger than the data, nesting
    // just past the limit and far past it, and identifier INT_MAX, which leaves no int for the
    // identifier after it.
    const std::vector<Case> cases = {
        {"no bytes", "", false},
        {"tree of kind 3", bytes::project(bytes::bareNode(3, 0), 1)},
        {"child of kind -1", bytes::project(bytes::bareNode(0, 5, bytes::bareNode(-1, 6), 1), 1)},
        {"kind 2^31-1 after a good tree", bytes::project(twoNodes + bytes::bareNode(0x7fffffff, 7), 2), false},
        {"tag 0 in the parameters", bytes::project(bytes::head(0, 1) + bytes::le32(1) + bytes::text("a") +
                                                       bytes::le32(0) + bytes::i32(0), 1)},
        {"tag 14 in a child", bytes::project(bytes::bareNode(0, 5, bytes::head(2, 6) + bytes::le32(1) +
                                                                       bytes::text("a") + bytes::le32(14), 1), 1)},
        {"text length beyond the data", bytes::project(bytes::head(0, 1) + bytes::le32(1) + bytes::text("a") +
                                                           bytes::le32(1) + bytes::le32(0x7ffffff0), 1)},
        {"entry count beyond the data", bytes::project(bytes::head(0, 1) + bytes::le32(0xfffffff0u), 1)},
        {"tree count beyond the data", bytes::project(twoNodes, 0x7fffffff), false},
        {"one tree more than present", bytes::project(twoNodes, 2), false},
        {"child count beyond the data", bytes::project(bytes::bareNode(0, 5, bytes::bareNode(1, 6), 0x7fffffff), 1)},
        {"nesting one level too deep", bytes::project(nestedTree(TreeDataManager::max_load_depth - 1), 1)},
        {"nesting far too deep", bytes::project(nestedTree(100000), 1)},
        {"identifier INT_MAX", bytes::project(bytes::bareNode(0, INT_MAX), 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        // A third operand makes the model differ from a default project, so a failed read that
        // reset it to the default would be noticed.
        m.manager->createTreeData(TREE_DATA_OPERAND, m.manager->getTreeDataByID(1));
        const Snapshot before(m);
        EXPECT_THROW(m.load(c.data), std::runtime_error);
        EXPECT_TRUE(Snapshot(m) == before);
        EXPECT_EQ(m.manager->getTreeDataByID(1)->getChildren().size(), 3u);

        // The registry's own reader refuses the first record the same way.
        if (c.firstRecordFails) {
            // Skips the project head, four bytes of version and four of tree count, so the stream
            // starts at the first tree record.
            std::istringstream in = bytes::input(c.data.substr(8));
            EXPECT_THROW(m.manager->loadTreeData(in), std::runtime_error);
            EXPECT_TRUE(Snapshot(m) == before);
        }
    }
    // The deepest accepted nesting, for contrast.
    Model deepest;
    // With the tree at level 1 and the operand at the bottom, max_load_depth - 2 operations
    // between them reach exactly the limit; one more is the refused case above.
    const std::string ok = bytes::project(nestedTree(TreeDataManager::max_load_depth - 2), 1);
    EXPECT_EQ(deepest.reloaded(ok), ok);
}

TEST(ProjectData, EveryTruncationOfTheDefaultProjectFails) {
    const std::string full = defaultProjectBytes();
    // Covers each proper prefix, from no bytes to one byte short. Counts and lengths come before
    // what they describe, so a cut at any point leaves something announced but absent.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        Model m;
        const Snapshot before(m);
        EXPECT_THROW(m.load(full.substr(0, n)), std::runtime_error);
        EXPECT_TRUE(Snapshot(m) == before);
    }
}

TEST(ProjectData, UnseekableStreamsStopAtTheEndOfTheData) {
    // Without a way to measure what is left, a huge count still ends at the data's end.
    Model m;
    const Snapshot before(m);
    // The record promises 2^31 - 1 children but holds one. The read has to fail when the second
    // child is missing, and must not set aside room for the promised number first.
    UnseekableBuffer buffer(bytes::project(bytes::bareNode(0, 5, bytes::bareNode(1, 6), 0x7fffffff), 1));
    std::istream in(&buffer);
    EXPECT_THROW(m.project->load(in, m.manager), iface::truncated_data);
    EXPECT_TRUE(Snapshot(m) == before);

    // The same kind of stream with complete data must load, which shows that the failure above
    // comes from the missing bytes and not from the lack of seeking.
    UnseekableBuffer good(defaultProjectBytes());
    std::istream goodIn(&good);
    Model n;
    // The new model already owns identifiers 0 to 3, the same ones the data holds, so both parts
    // are cleared before the read.
    n.project->clear();
    n.manager->clear();
    ASSERT_TRUE(n.project->load(goodIn, n.manager));
    EXPECT_EQ(saved(*n.project), defaultProjectBytes());
}

TEST(ProjectData, SaveWritesNothingWhenANodeCannotBeWritten) {
    Model m;
    // Operand 3 is the last node to be written, so the tree, the operation and operand 2 come
    // before the failure. The empty output shows that nothing reaches the stream until the whole
    // project has been encoded, not even the project head.
    const TreeDataPtr operand = m.manager->getTreeDataByID(3);
    any_map params = operand->getParams();
    ci::set_param("weight", params, 2.5);  // a double has no byte form
    operand->setParams(params);
    std::ostringstream out;
    EXPECT_THROW(m.project->save(out), iface::unknown_type);
    EXPECT_TRUE(out.str().empty());
}
