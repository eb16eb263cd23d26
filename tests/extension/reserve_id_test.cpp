// Identifiers in use outside the registry (on result groups and solids of the model) move the
// registry's counter past them, never back, and up to the last identifier it can hand out.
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
        int nextTree;  // the identifier a new tree then gets, -1: none is created
    };
    // The counter stands at 4 after the default project.
    const Case cases[] = {
        {"below the counter", 2, 4},
        {"negative", -7, 4},
        {"at the counter", 4, 5},
        {"past the counter", 41, 42},
        {"the last identifier handed out", INT_MAX - 2, INT_MAX - 1},
        {"one before INT_MAX: exhausted", INT_MAX - 1, -1},
        {"INT_MAX: exhausted", INT_MAX, -1},
    };
    for (const Case& c : cases) {
        auto manager = boost::make_shared<TreeDataManager>();
        ProjectData project;
        project.makeDefault(manager);
        manager->reserveID(c.reserved);
        const TreeDataPtr tree = manager->createTreeData(TREE_DATA_TREE, TreeDataPtr());
        if (c.nextTree < 0) {
            EXPECT_FALSE(tree) << c.name;
        } else {
            ASSERT_TRUE(tree) << c.name;
            EXPECT_EQ(tree->getID(), c.nextTree) << c.name;
        }
        EXPECT_EQ(manager->getTreeDataMap().size(), c.nextTree < 0 ? 4u : 5u) << c.name;
    }
}
