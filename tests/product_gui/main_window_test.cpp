// The main window over a real registry and project: its toolbar, the enable and check states,
// building trees through the tools, the automatic-update setting, rebuilding and closing. A
// screenshot of the window with a small tree lands in the build folder.
#include <map>

#include "framework/ui_seams.h"
#include "product_gui/support.h"

using namespace product_gui_test;
using namespace carvexsketchup;

namespace {

// Runs the real main window through its toolbar and checks the registry, the tree control and the
// recorded callbacks after the clicks. The fixture builds a new registry, project and frame for
// each test. Trees made with addTree go straight into the registry and project, so updateControls
// has to run before the control can show or select them. From there a test selects a node, clicks
// a tool and compares what changed. The recorded events, reports and updates pile up within a
// test, so an expected list covers all the steps since the last clear.
class MainWindowTest : public WindowFixture {};

std::map<int, bool> enabledTools(wxToolBar* bar) {
    std::map<int, bool> out;
    // Relies on the tool ids being consecutive from ID_NEW_OBJECT to ID_AUTO_UPDATE. Callers
    // compare the whole map, so an id added inside this range makes them fail until they list it
    // too.
    for (int id = ID_NEW_OBJECT; id <= ID_AUTO_UPDATE; ++id)
        out[id] = bar->GetToolEnabled(id);
    return out;
}

}  // namespace

TEST_F(MainWindowTest, ToolbarHoldsTheSevenToolsWithTheirPictures) {
    struct Expected {
        int id;
        const char* label;
        const char* help;
        wxItemKind kind;
    };
    // The rows stand in toolbar order, because the loop below pairs row i with the tool at
    // position i.
    const Expected expected[] = {
        {ID_NEW_OBJECT, "Tree", "Create a new tree", wxITEM_NORMAL},
        {ID_NEW_OPERATION, "Operation", "Create a new operation", wxITEM_NORMAL},
        {ID_NEW_OPERAND, "Operand", "Create a new operand", wxITEM_NORMAL},
        {ID_REMOVE, "", "Remove selection", wxITEM_NORMAL},
        {ID_MODIFY, "", "Modify selection", wxITEM_NORMAL},
        {ID_UPDATE, "", "Update solution", wxITEM_NORMAL},
        {ID_AUTO_UPDATE, "", "Toggle auto update", wxITEM_CHECK},
    };
    // Asserted rather than expected: with fewer tools the loop would ask for a position that does
    // not exist and use the result.
    ASSERT_EQ(toolbar()->GetToolsCount(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        const wxToolBarToolBase* tool = toolbar()->GetToolByPos(static_cast<int>(i));
        EXPECT_EQ(tool->GetId(), expected[i].id);
        EXPECT_EQ(tool->GetLabel(), expected[i].label);
        EXPECT_EQ(tool->GetShortHelp(), expected[i].help);
        EXPECT_EQ(tool->GetKind(), expected[i].kind);
        // The picture came from its file, not the blank stand-in of a missing one.
        const wxBitmap bitmap = tool->GetNormalBitmap();
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetWidth(), 16);
        EXPECT_TRUE(bitmap.ConvertToImage().HasAlpha()) << expected[i].help;
    }
    EXPECT_EQ(m_frame->GetTitle(), "Carvex");
    EXPECT_EQ(m_frame->GetSize(), wxSize(500, 300));
    EXPECT_TRUE(tree()->HasFlag(wxTR_HIDE_ROOT));
    EXPECT_TRUE(tree()->HasFlag(wxTR_MULTIPLE));
    EXPECT_EQ(tree()->GetImageList()->GetImageCount(), 4);
}

TEST_F(MainWindowTest, ToolsFollowTheSelection) {
    const TreeDataPtr bare = addTree(0, 0);
    // Gives a single chain of tree, operation, operation and operand, so taking child 0 three
    // times reaches the nodes called top, nested and operand.
    const TreeDataPtr full = addTree(2, 1);
    m_frame->updateControls();
    const TreeDataPtr top = full->getChildren()[0];
    const TreeDataPtr nested = top->getChildren()[0];
    const TreeDataPtr operand = nested->getChildren()[0];
    struct Case {
        const char* what;
        TreeDataPtr selection;
        bool operation, operand, removeModify;
    };
    // The two tree rows differ in one point: a tree takes a new operation while it has no child,
    // and refuses a second one. Operands go under operations, not directly under a tree.
    const Case cases[] = {
        {"nothing", TreeDataPtr(), false, false, false},
        {"tree without child", bare, true, false, true},
        {"tree with its operation", full, false, false, true},
        {"top operation", top, true, true, true},
        {"nested operation", nested, true, true, true},
        {"operand", operand, false, false, true},
    };
    for (const Case& c : cases) {
        if (c.selection)
            select(c.selection);
        else
            selectNothing();
        // The enable states are recomputed in the update-interface pass. No events are pumped
        // between the cases, so without this call the toolbar would still show the state of the
        // previous case.
        refreshTools();
        const std::map<int, bool> expected = {
            {ID_NEW_OBJECT, true},         {ID_NEW_OPERATION, c.operation},
            {ID_NEW_OPERAND, c.operand},   {ID_REMOVE, c.removeModify},
            {ID_MODIFY, c.removeModify},   {ID_UPDATE, true},
            {ID_AUTO_UPDATE, true}};
        EXPECT_EQ(enabledTools(toolbar()), expected) << c.what;
    }
}

TEST_F(MainWindowTest, ToolsBuildTreesOperationsAndOperands) {
    const TreeDataPtr first = addTree(1, 0);
    m_frame->updateControls();
    ASSERT_TRUE(reports.empty()) << "a rebuild reports nothing";

    // "Tree" with a selection still appends a root at the end, unselected.
    select(first->getChildren()[0]);
    clickTool(ID_NEW_OBJECT);
    ASSERT_EQ(m_project->getTrees().size(), 2u);
    const TreeDataPtr second = m_project->getTrees()[1];
    EXPECT_EQ(second->getType(), TREE_DATA_TREE);
    EXPECT_EQ(tree()->getTreeData(tree()->GetLastChild(tree()->GetRootItem())), second);
    // The new root must not take over the selection.
    EXPECT_EQ(tree()->getSelectionTreeData(), first->getChildren()[0]);

    select(second);
    clickTool(ID_NEW_OPERATION);
    ASSERT_EQ(second->getChildren().size(), 1u);
    const TreeDataPtr operation = second->getChildren()[0];
    // One selection serves the three clicks that follow. A new node leaves the selection where it
    // is, so all three become children of this operation and not of one another.
    select(operation);
    clickTool(ID_NEW_OPERATION);
    clickTool(ID_NEW_OPERAND);
    clickTool(ID_NEW_OPERAND);
    ASSERT_EQ(operation->getChildren().size(), 3u);
    EXPECT_EQ(operation->getChildren()[0]->getType(), TREE_DATA_OPERATION);
    EXPECT_EQ(operation->getChildren()[2]->getType(), TREE_DATA_OPERAND);

    // The control shows the nodes in their order, expanded.
    const wxTreeItemId item = tree()->findItem(operation);
    // False counts direct children and leaves out deeper descendants.
    EXPECT_EQ(tree()->GetChildrenCount(item, false), 3u);
    EXPECT_TRUE(tree()->IsExpanded(item));
    wxTreeItemIdValue cookie;
    wxTreeItemId child = tree()->GetFirstChild(item, cookie);
    for (const TreeDataPtr& node : operation->getChildren()) {
        EXPECT_EQ(tree()->getTreeData(child), node);
        child = tree()->GetNextChild(item, cookie);
    }

    const std::vector<std::pair<std::string, std::string>> events = {
        {"item_new", "object"}, {"item_new", "operation"}, {"item_new", "operation"},
        {"item_new", "operand"}, {"item_new", "operand"}};
    EXPECT_EQ(m_extension->events, events);
    // Each new node's parent was reported out of date.
    const std::vector<std::pair<TreeDataPtr, bool>> expectedReports = {
        {second, false}, {operation, false}, {operation, false}, {operation, false}};
    // Five clicks give four reports, as the new tree has no parent to report.
    EXPECT_EQ(reports, expectedReports);

    // An operand cannot take children: the window's command adds nothing.
    EXPECT_FALSE(m_frame->addTreeData(TREE_DATA_OPERAND, operation->getChildren()[2]));
    // Two nodes come from addTree(1, 0); the clicks added the second tree, its operation and three
    // children, which makes 7. The refused operand must not leave a node in the registry.
    EXPECT_EQ(m_manager->getTreeDataMap().size(), 7u);
}

// A node the registry refuses is not dropped silently: the user is told why, with the host's
// windows disabled meanwhile, and no usage event claims a new node.
TEST_F(MainWindowTest, ARefusedNodeIsToldAndSendsNoEvent) {
    const TreeDataPtr first = addTree(1, 0);
    TreeDataPtr deepest = first->getChildren()[0];
    // Uses the id as a measure of depth. This holds because the registry is new and the nodes form
    // one chain with ids counting up from 0, so id + 1 is the node's level. Creating another node
    // before this loop would end the chain too early.
    while (deepest->getID() + 1 < TreeDataManager::max_load_depth)
        deepest = m_manager->createTreeData(TREE_DATA_OPERATION, deepest);
    m_frame->updateControls();

    // Declared before the guard so that it outlives the hook, which holds a reference to it.
    std::vector<std::pair<std::string, std::string>> told;
    struct HookGuard {
        iface::message_box_hook previous;
        // Puts the previous hook back even when a failed ASSERT leaves the test early; otherwise
        // later message boxes would call a lambda whose captured vector is gone.
        ~HookGuard() { iface::set_message_box_hook(previous); }
    } guard{iface::set_message_box_hook(
        [&told](const std::string& message, const std::string& caption, long) {
            told.emplace_back(caption, message);
            return static_cast<int>(wxOK);
        })};
    const std::string depth =
        "Error: no new element can be created here: elements nest at most 256 levels deep.";
    const std::string used =
        "Error: no new element can be created: this model has used up the identifiers of its "
        "elements.";
    struct Case {
        const char* what;
        int tool;
        TreeDataPtr selection;
        bool exhaust;  // every identifier handed out first
        std::string message;
    };
    // The cases share one registry and nothing gives identifiers back, so the rows that use them
    // up must stay last.
    const Case cases[] = {
        {"an operation below the deepest level", ID_NEW_OPERATION, deepest, false, depth},
        {"an operand below the deepest level", ID_NEW_OPERAND, deepest, false, depth},
        {"a tree with every identifier handed out", ID_NEW_OBJECT, TreeDataPtr(), true, used},
        {"an operand with every identifier handed out", ID_NEW_OPERAND, first->getChildren()[0],
         true, used},
    };
    for (const Case& c : cases) {
        if (c.exhaust) {
            // Reserving the highest id and then drawing the next one leaves none to hand out. The
            // drawn id is dropped, since the call is made for its effect on the registry.
            ASSERT_TRUE(m_manager->reserveID(TreeDataManager::max_reserved_id));
            m_manager->getNextID();
        }
        if (c.selection)
            select(c.selection);
        else
            selectNothing();
        told.clear();
        m_extension->events.clear();
        g_hostWindowsEnabled.clear();
        // The counts are taken just before the click, so the nodes built for the test do not
        // matter and a half-made node or item would show as a difference.
        const std::size_t nodes = m_manager->getTreeDataMap().size();
        const std::size_t items = tree()->GetCount();
        clickTool(c.tool);
        EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{"Error", c.message}}))
            << c.what;
        // Exactly one disable followed by one enable; a lone false would mean the host's windows
        // stayed disabled.
        EXPECT_EQ(g_hostWindowsEnabled, (std::vector<bool>{false, true})) << c.what;
        EXPECT_TRUE(m_extension->events.empty()) << c.what;
        EXPECT_EQ(m_manager->getTreeDataMap().size(), nodes) << c.what;
        EXPECT_EQ(tree()->GetCount(), items) << c.what;
    }
    // A refused tree must not reach the project either, which the node and item counts alone would
    // not show.
    EXPECT_EQ(m_project->getTrees().size(), 1u);
}

TEST_F(MainWindowTest, AutoUpdateSettingReadsAndToggles) {
    struct Case {
        const char* what;
        boost::any stored;  // empty: no key
        bool expected;
    };
    // Zero and false switch the setting off. A missing key, or a value that is neither bool nor
    // number, reads as on, so even the text "no" gives true.
    const Case cases[] = {{"missing", boost::any(), true},
                          {"false", false, false},
                          {"true", true, true},
                          {"zero", 0, false},
                          {"number", 7, true},
                          {"text", std::string("no"), true}};
    for (const Case& c : cases) {
        // Removes the value of the previous row, so that the "missing" row really runs without a
        // key.
        m_extension->settings().erase("auto_update");
        if (!c.stored.empty())
            m_extension->settings()["auto_update"] = c.stored;
        EXPECT_EQ(m_frame->autoUpdate(), c.expected) << c.what;
        refreshTools();
        EXPECT_EQ(toolbar()->GetToolState(ID_AUTO_UPDATE), c.expected) << c.what;
    }

    // Checking runs one update before the setting turns true and the event is sent.
    m_extension->settings()["auto_update"] = 0;
    clickTool(ID_AUTO_UPDATE);
    EXPECT_EQ(updates, std::vector<bool>{false});
    ASSERT_EQ(settingsAtUpdate.count("auto_update"), 1u);
    EXPECT_EQ(settingsAtUpdate.at("auto_update").type(), typeid(int));
    // The update ran before the usage event was sent.
    EXPECT_EQ(eventsAtUpdate, 0u);
    ASSERT_EQ(m_extension->settings().at("auto_update").type(), typeid(bool));
    EXPECT_TRUE(boost::any_cast<bool>(m_extension->settings().at("auto_update")));
    // Unchecking runs no update.
    clickTool(ID_AUTO_UPDATE);
    EXPECT_EQ(updates.size(), 1u);
    EXPECT_FALSE(boost::any_cast<bool>(m_extension->settings().at("auto_update")));
    const std::vector<std::pair<std::string, std::string>> events = {
        {"set_autoupdate", "1"}, {"set_autoupdate", "0"}};
    EXPECT_EQ(m_extension->events, events);

    clickTool(ID_UPDATE);
    // The update button works with automatic updating off, and like the toggle it passes false.
    EXPECT_EQ(updates, (std::vector<bool>{false, false}));
}

TEST_F(MainWindowTest, RebuildReportsNothingAndCloseOnlyHides) {
    m_frame->updateControls();
    EXPECT_EQ(tree()->GetCount(), 0u) << "only the hidden root";
    const TreeDataPtr first = addTree(1, 2);
    m_frame->updateControls();
    EXPECT_TRUE(reports.empty());
    // The tree, its operation and two operands; the hidden root is not counted.
    EXPECT_EQ(tree()->GetCount(), 4u);
    select(first->getChildren()[0]);
    clickTool(ID_NEW_OPERAND);
    EXPECT_EQ(reports.size(), 1u) << "reporting is back after the rebuild";

    m_frame->Close();
    // Lets a deferred destruction take place, so that a window which closes for good would fail
    // here and not pass by luck.
    panels_test::pump();
    EXPECT_FALSE(m_frame->IsShown());
    m_frame->Show();
    EXPECT_EQ(tree()->getTreeData(tree()->findItem(first)), first);
    // The four items from before plus the operand added by the click, all kept while the window
    // was hidden.
    EXPECT_EQ(tree()->GetCount(), 5u);
}

TEST_F(MainWindowTest, ScreenshotWithASmallTree) {
    addTree(1, 2);
    const TreeDataPtr second = addTree(2, 1);
    m_frame->updateControls();
    select(second->getChildren()[0]);
    // Brings the tools in line with the selected operation before the picture is taken.
    refreshTools();
    EXPECT_TRUE(panels_test::saveScreenshot(m_frame, CARVEX_TEST_OUTPUT "/main_window.png"));
}
