// Which node may hold which node and which result may feed which tree: the rule as tables of
// cases, and the registry's creation, insertion and reading, which ask it.
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"
#include "carvex/tree_rules.h"
#include "extension/node_record_bytes.h"

using namespace carvexsketchup;
using rules::Feed;
using rules::Verdict;

namespace {

const char* kindName(int kind) {
    switch (kind) {
        case -1: return "the top level";
        case TREE_DATA_TREE: return "a tree";
        case TREE_DATA_OPERATION: return "an operation";
        case TREE_DATA_OPERAND: return "an operand";
    }
    return "?";
}

// Three trees: T0 { u1 { a2, b3, v4 { c5 } } }, T6 { w7 { d8, e9 } }, T10 { x11 { f12 } }, and an
// operation y13 { g14 } that lies in no tree.
struct Forest {
    TreeDataManager manager;
    TreeDataPtr n[15];

    Forest() {
        n[0] = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
        n[1] = manager.createTreeData(TREE_DATA_OPERATION, n[0]);
        n[2] = manager.createTreeData(TREE_DATA_OPERAND, n[1]);
        n[3] = manager.createTreeData(TREE_DATA_OPERAND, n[1]);
        n[4] = manager.createTreeData(TREE_DATA_OPERATION, n[1]);
        n[5] = manager.createTreeData(TREE_DATA_OPERAND, n[4]);
        n[6] = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
        n[7] = manager.createTreeData(TREE_DATA_OPERATION, n[6]);
        n[8] = manager.createTreeData(TREE_DATA_OPERAND, n[7]);
        n[9] = manager.createTreeData(TREE_DATA_OPERAND, n[7]);
        n[10] = manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());
        n[11] = manager.createTreeData(TREE_DATA_OPERATION, n[10]);
        n[12] = manager.createTreeData(TREE_DATA_OPERAND, n[11]);
        n[13] = manager.createTreeData(TREE_DATA_OPERATION, n[10]);
        n[14] = manager.createTreeData(TREE_DATA_OPERAND, n[13]);
        manager.removeChild(n[10], n[13]);
    }

    std::vector<Feed> feeds(const std::vector<std::pair<int, int>>& pairs) const {
        std::vector<Feed> out;
        for (const auto& p : pairs)
            out.push_back({n[p.first], n[p.second]});
        return out;
    }
};

}  // namespace

TEST(TreeRules, KindsAndEveryPlaceThatAsks) {
    // [parent kind (-1: the top level)][child kind]
    const bool holds[4][3] = {
        {true, false, false},   // top level: trees
        {false, true, false},   // tree: operations
        {false, true, true},    // operation: operations and operands
        {false, false, false},  // operand: nothing
    };
    for (int parentKind = -1; parentKind <= 2; ++parentKind) {
        for (int childKind = 0; childKind <= 2; ++childKind) {
            SCOPED_TRACE(std::string(kindName(childKind)) + " under " + kindName(parentKind));
            const bool expected = holds[parentKind + 1][childKind];
            const TreeDataPtr parent =
                parentKind < 0 ? TreeDataPtr()
                               : boost::make_shared<TreeData>(TreeDataType(parentKind), 90);
            EXPECT_EQ(rules::mayHold(parent, TreeDataType(childKind)), expected);

            // The registry creates what the rule allows, and nothing else.
            TreeDataManager manager;
            EXPECT_EQ(bool(manager.createTreeData(TreeDataType(childKind), parent)), expected);

            // Insertion of a detached node: the same answer.
            if (parent) {
                const boost::shared_ptr<TreeData> child =
                    boost::make_shared<TreeData>(TreeDataType(childKind), 91);
                EXPECT_EQ(manager.insertChild(parent, child, -1), expected);
                EXPECT_EQ(child->getParent() == parent, expected);
            }

            // Reading: a record of the child's kind under one of the parent's kind (a top-level
            // record of the child's kind) is read only when the rule allows it.
            const std::string record =
                parentKind < 0 ? bytes::bareNode(childKind, 5)
                               : bytes::bareNode(parentKind, 5, bytes::bareNode(childKind, 6), 1);
            // A parent that is no tree lies in tree 4 { operation 3 { ... } }.
            const std::string inTree =
                parentKind <= 0 ? record
                                : bytes::bareNode(0, 4, bytes::bareNode(1, 3, record, 1), 1);
            const std::string data = bytes::project(inTree, 1);
            auto manager2 = boost::make_shared<TreeDataManager>();
            ProjectData project;
            std::istringstream in = bytes::input(data);
            if (expected)
                EXPECT_NO_THROW(project.load(in, manager2));
            else
                EXPECT_THROW(project.load(in, manager2), project_data_error);
        }
    }
}

TEST(TreeRules, NewNodesFromTheToolsAndDrops) {
    Forest f;
    const TreeDataPtr empty = f.manager.createTreeData(TREE_DATA_TREE, TreeDataPtr());  // id 15
    // A new node goes last: a tree takes a new operation only while it has none.
    struct NewCase {
        const char* what;
        TreeDataPtr parent;
        TreeDataType kind;
        bool offered;
    };
    const NewCase news[] = {
        {"a tree at the top level", TreeDataPtr(), TREE_DATA_TREE, true},
        {"an operation under an empty tree", empty, TREE_DATA_OPERATION, true},
        {"an operation under a tree with one", f.n[0], TREE_DATA_OPERATION, false},
        {"an operation under an operation", f.n[1], TREE_DATA_OPERATION, true},
        {"an operand under an operation", f.n[4], TREE_DATA_OPERAND, true},
        {"an operand under an empty tree", empty, TREE_DATA_OPERAND, false},
        {"an operand under an operand", f.n[2], TREE_DATA_OPERAND, false},
        {"an operation without parent", TreeDataPtr(), TREE_DATA_OPERATION, false},
    };
    for (const NewCase& c : news)
        EXPECT_EQ(rules::mayAppendNew(c.parent, c.kind), c.offered) << c.what;

    // Drops: [dragged, target] -> new parent and position, or nowhere (-1).
    struct DropCase {
        int dragged, target;
        int parent, index;
    };
    const DropCase drops[] = {
        {1, 6, 6, 0},     // operation onto a tree: its first child
        {7, 4, 4, 0},     // operation onto an operation: its first child
        {2, 7, 7, 0},     // operand onto an operation: its first child
        {4, 8, 7, 1},     // operation onto an operand: right after it
        {2, 9, 7, 2},     // operand onto the last operand: after it
        {2, 6, -1, -1},   // operand onto a tree: nowhere
        {0, 1, -1, -1},   // a tree is not dragged
        {1, 1, -1, -1},   // onto itself
        {1, 5, -1, -1},   // into its own subtree
        {1, 4, -1, -1},
    };
    for (const DropCase& c : drops) {
        SCOPED_TRACE(std::to_string(c.dragged) + " onto " + std::to_string(c.target));
        TreeDataPtr parent;
        int index = -1;
        EXPECT_EQ(rules::dropPlacement(f.n[c.dragged], f.n[c.target], parent, index),
                  c.parent >= 0);
        if (c.parent >= 0) {
            EXPECT_EQ(parent, f.n[c.parent]);
            EXPECT_EQ(index, c.index);
        }
    }
    EXPECT_FALSE(rules::mayDrag(f.n[0]));
    EXPECT_TRUE(rules::mayDrag(f.n[1]) && rules::mayDrag(f.n[2]));
}

// Feeds are written operand -> node whose result group the operand is bound to.
TEST(TreeRules, NoTreeTakesItsOwnResult) {
    Forest f;
    EXPECT_EQ(rules::treeOf(f.n[5]), f.n[0]);
    EXPECT_EQ(rules::treeOf(f.n[0]), f.n[0]);
    EXPECT_FALSE(rules::treeOf(f.n[14]));  // detached: in no tree

    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> feeds;
        int operand, source;
        Verdict verdict;
    };
    const Case cases[] = {
        {"the result of another tree", {}, 2, 6, Verdict::allowed},
        {"its own tree's result", {}, 2, 0, Verdict::ownResult},
        {"the result of an operation of its own tree", {}, 5, 4, Verdict::ownResult},
        {"the result of its own operation", {}, 5, 1, Verdict::ownResult},
        {"a tree that takes its result", {{8, 0}}, 2, 6, Verdict::otherTrees},
        {"a tree that takes it through a third", {{8, 10}, {12, 0}}, 2, 6, Verdict::otherTrees},
        {"a chain the other way round", {{8, 0}, {12, 6}}, 2, 10, Verdict::otherTrees},
        {"a chain without a circle", {{8, 10}}, 2, 6, Verdict::allowed},
        {"both from a third tree", {{8, 10}}, 2, 10, Verdict::allowed},
        {"its own old feed is replaced", {{2, 6}, {8, 0}}, 2, 10, Verdict::allowed},
        {"a feed that is not used does not count", {{2, 10}, {12, 0}}, 3, 10, Verdict::allowed},
        {"a node in no tree", {{14, 0}}, 2, 13, Verdict::allowed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::mayFeed(f.feeds(c.feeds), f.n[c.operand], f.n[c.source]), c.verdict)
            << c.what;
}

TEST(TreeRules, FeedsThatCloseACircleAreNotUsed) {
    Forest f;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> feeds;
        std::vector<std::pair<int, int>> unusable;
    };
    const Case cases[] = {
        {"none", {{2, 6}, {12, 6}, {5, 10}}, {}},
        {"its own result", {{3, 0}, {2, 6}}, {{3, 0}}},
        {"two trees round", {{8, 0}, {2, 6}}, {{8, 0}}},
        {"three trees round", {{12, 0}, {8, 10}, {2, 6}}, {{12, 0}}},
        {"in the order of the operands", {{2, 6}, {8, 0}}, {{8, 0}}},
        {"the second feed of one operand", {{5, 6}, {5, 10}, {12, 0}}, {{12, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, int>> unusable;
        for (const Feed& feed : rules::unusableFeeds(f.feeds(c.feeds)))
            unusable.push_back({feed.operand->getID(), feed.source->getID()});
        EXPECT_EQ(unusable, c.unusable);
    }
}

TEST(TreeRules, MovesKeepEveryTreeOffItsOwnResult) {
    Forest f;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> feeds;
        int node, parent;
        Verdict verdict;
    };
    const Case cases[] = {
        {"an operand into another tree", {}, 2, 7, Verdict::allowed},
        {"an operand on the result of the tree it goes into", {{8, 0}}, 8, 1, Verdict::ownResult},
        {"an operation holding it", {{8, 0}}, 7, 1, Verdict::ownResult},
        {"a node whose result the tree takes", {{8, 4}}, 4, 7, Verdict::ownResult},
        {"within its own tree", {{8, 0}}, 8, 7, Verdict::allowed},
        {"a circle through other trees", {{2, 6}, {12, 0}}, 12, 7, Verdict::otherTrees},
        {"out of the tree whose result it takes", {{3, 0}}, 3, 7, Verdict::allowed},
        {"a feed not used before stays out", {{8, 0}, {2, 6}}, 3, 4, Verdict::allowed},
        {"an operand onto a tree", {}, 2, 6, Verdict::kind},
        {"an operation into its own subtree", {}, 1, 4, Verdict::kind},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::mayMove(f.feeds(c.feeds), f.n[c.node], f.n[c.parent]), c.verdict)
            << c.what;
}
