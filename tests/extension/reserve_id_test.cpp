// Identifiers in use outside the registry (on result groups and solids of the model) move the
// registry's counter past them, never back; one that would leave no identifier to hand out is
// refused and changes nothing. Why the registry refuses to create a node.
#include <climits>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"

using namespace carvexsketchup;

TEST(TreeDataManager, ReservedIdsAreNeverHandedOut) {
    struct Case {
        const char* name;
        int reserved;
        bool accepted;
        int nextTree;  // the identifier a new tree then gets
    };
    // The counter stands at 4 after the default project.
    const Case cases[] = {
        {"below the counter", 2, true, 4},
        {"negative", -7, true, 4},
        {"at the counter", 4, true, 5},
        {"past the counter", 41, true, 42},
        {"the last one the registry continues from", INT_MAX - 2, true, INT_MAX - 1},
        {"one before INT_MAX: refused", INT_MAX - 1, false, 4},
        {"INT_MAX: refused", INT_MAX, false, 4},
    };
    for (const Case& c : cases) {
        auto manager = boost::make_shared<TreeDataManager>();
        ProjectData project;
        project.makeDefault(manager);
        EXPECT_EQ(manager->reserveID(c.reserved), c.accepted) << c.name;
        const TreeDataPtr tree = manager->createTreeData(TREE_DATA_TREE, TreeDataPtr());
        ASSERT_TRUE(tree) << c.name;
        EXPECT_EQ(tree->getID(), c.nextTree) << c.name;
        EXPECT_EQ(manager->getTreeDataMap().size(), 5u) << c.name;
    }
}

TEST(TreeDataManager, RefusalNamesWhyANodeIsNotCreated) {
    using Refusal = TreeDataManager::Refusal;
    auto manager = boost::make_shared<TreeDataManager>();
    const TreeDataPtr tree = manager->createTreeData(TREE_DATA_TREE, TreeDataPtr());
    TreeDataPtr deepest = manager->createTreeData(TREE_DATA_OPERATION, tree);
    while (deepest->getID() + 1 < TreeDataManager::max_load_depth)  // levels 2 .. max
        deepest = manager->createTreeData(TREE_DATA_OPERATION, deepest);
    const TreeDataPtr operation = tree->getChildren()[0];
    struct Case {
        const char* name;
        TreeDataType type;
        TreeDataPtr parent;
        Refusal refusal;
    };
    const Case cases[] = {
        {"an operand under an operation", TREE_DATA_OPERAND, operation, Refusal::none},
        {"an operand under a tree", TREE_DATA_OPERAND, tree, Refusal::kind},
        {"a tree under a node", TREE_DATA_TREE, operation, Refusal::kind},
        {"an operation without parent", TREE_DATA_OPERATION, TreeDataPtr(), Refusal::kind},
        {"below the deepest level", TREE_DATA_OPERAND, deepest, Refusal::depth},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager->refusal(c.type, c.parent), c.refusal) << c.name;
        const std::size_t before = manager->getTreeDataMap().size();
        EXPECT_EQ(static_cast<bool>(manager->createTreeData(c.type, c.parent)),
                  c.refusal == Refusal::none)
            << c.name;
        EXPECT_EQ(manager->getTreeDataMap().size(), before + (c.refusal == Refusal::none))
            << c.name;
    }

    // With the last identifier handed out, nothing more is created; the kind rules are
    // told first.
    ASSERT_TRUE(manager->reserveID(TreeDataManager::max_reserved_id));
    ASSERT_TRUE(manager->createTreeData(TREE_DATA_TREE, TreeDataPtr()));
    EXPECT_EQ(manager->refusal(TREE_DATA_TREE, TreeDataPtr()), Refusal::identifiers);
    EXPECT_FALSE(manager->createTreeData(TREE_DATA_TREE, TreeDataPtr()));
    EXPECT_EQ(manager->refusal(TREE_DATA_OPERAND, tree), Refusal::kind);
}
