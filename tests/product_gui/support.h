#pragma once
// Helpers of the product window tests: a stand-in extension object that records usage events
// and holds the settings, and a fixture with a real main window over a registry and a project,
// whose callbacks record what the controller would hear.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include <carvex/main_window.h>

#include "framework/sketchup_extension.h"
#include "panels/support.h"

namespace product_gui_test {

// Every enable_host_windows call of the platform layer, in order.
extern std::vector<bool> g_hostWindowsEnabled;

class RecordingExtension : public SketchUpExtension {
public:
    RecordingExtension() : SketchUpExtension(product_identity{"CarvexTest", "1.0", "CarvexTest",
                                                              "CarvexTest", {1, 0, 0},
                                                              "/log.php", "help.php", "forums.php",
                                                              "/crash_report.php"}) {}
    SketchUpExtensionModel* create_model() override { return nullptr; }
    void web_log(const std::string& type, const std::string& params) override {
        events.emplace_back(type, params);
    }
    std::vector<std::pair<std::string, std::string>> events;
};

using carvexsketchup::MainFrame;
using carvexsketchup::TreeCtrl;
using carvexsketchup::TreeDataPtr;

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_extension = boost::make_shared<RecordingExtension>();
        SketchUpExtension::set_instance(m_extension);
        m_manager = boost::make_shared<carvexsketchup::TreeDataManager>();
        m_project = boost::make_shared<carvexsketchup::ProjectData>();
        m_frame = new MainFrame(nullptr, m_manager, m_project);
        m_frame->setPickCallback([this](TreeDataPtr node) { picks.push_back(node); });
        m_frame->setModifiedCallback(
            [this](TreeDataPtr node, bool removed) { reports.emplace_back(node, removed); });
        m_frame->setUpdateCallback([this](bool full) {
            updates.push_back(full);
            // What the settings and events were when the update ran.
            settingsAtUpdate = m_extension->settings();
            eventsAtUpdate = m_extension->events.size();
        });
        m_frame->Show();
        g_hostWindowsEnabled.clear();
        panels_test::pump();
    }
    void TearDown() override {
        m_frame->setPickCallback(TreeCtrl::PickCallback());
        m_frame->setModifiedCallback(TreeCtrl::ModifiedCallback());
        m_frame->setUpdateCallback(MainFrame::UpdateCallback());
        m_frame->Destroy();
        panels_test::pump();
        SketchUpExtension::set_instance(nullptr);
    }

    TreeCtrl* tree() const { return m_frame->treeCtrl(); }
    wxToolBar* toolbar() const { return m_frame->toolBar(); }

    // The focused and only selected item, as a click on it leaves it.
    void select(TreeDataPtr node) {
        const wxTreeItemId item = tree()->findItem(node);
        ASSERT_TRUE(item.IsOk());
        tree()->UnselectAll();
        tree()->SelectItem(item);
        tree()->SetFocusedItem(item);
    }
    void selectNothing() {
        tree()->UnselectAll();
        tree()->ClearFocusedItem();
    }
    // Runs the update-interface pass of the toolbar.
    void refreshTools() { toolbar()->UpdateWindowUI(); }
    // A click on a tool, as the toolbar sends it; the tool must be enabled.
    void clickTool(int id) {
        refreshTools();
        ASSERT_TRUE(toolbar()->GetToolEnabled(id)) << "tool " << id;
        bool checked = false;
        if (toolbar()->FindById(id)->CanBeToggled()) {
            checked = !toolbar()->GetToolState(id);
            toolbar()->ToggleTool(id, checked);
        }
        toolbar()->OnLeftClick(id, checked);
    }
    // A tree of `operations` nested operations, the deepest holding `operands` operands.
    TreeDataPtr addTree(int operations, int operands) {
        TreeDataPtr tree = m_manager->createTreeData(carvexsketchup::TREE_DATA_TREE, TreeDataPtr());
        m_project->addTree(tree);
        TreeDataPtr parent = tree;
        for (int i = 0; i < operations; ++i)
            parent = m_manager->createTreeData(carvexsketchup::TREE_DATA_OPERATION, parent);
        for (int i = 0; i < operands; ++i)
            m_manager->createTreeData(carvexsketchup::TREE_DATA_OPERAND, parent);
        return tree;
    }

    boost::shared_ptr<RecordingExtension> m_extension;
    boost::shared_ptr<carvexsketchup::TreeDataManager> m_manager;
    boost::shared_ptr<carvexsketchup::ProjectData> m_project;
    MainFrame* m_frame = nullptr;

    std::vector<TreeDataPtr> picks;
    std::vector<std::pair<TreeDataPtr, bool>> reports;
    std::vector<bool> updates;
    any_map settingsAtUpdate;
    std::size_t eventsAtUpdate = 0;
};

}  // namespace product_gui_test
