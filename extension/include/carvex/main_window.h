#pragma once
// The extension's main window: a frame with a toolbar of seven tools above the tree control,
// which shows every Boolean tree of the active model. The user creates trees, operations and
// operands through it, removes and edits the selection, asks for an update and switches
// automatic updating on and off.
//
// `MainFrame` builds the frame, the toolbar and the tree control, keeps the node registry, the
// project data and the controller's callbacks, and binds the handlers of the events it handles:
// the close box and each tool's command, and the update-interface events of the tools whose
// enabled or checked state follows the selection or the settings.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/frame.h>
#include <wx/toolbar.h>

#include "carvex/tree_control.h"
#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"

namespace carvexsketchup {

// The toolbar's tools.
enum MainFrameToolId {
    ID_NEW_OBJECT = 1000,
    ID_NEW_OPERATION = 1001,
    ID_NEW_OPERAND = 1002,
    ID_REMOVE = 1003,
    ID_MODIFY = 1004,
    ID_UPDATE = 1005,
    ID_AUTO_UPDATE = 1006,
};

class MainFrame : public wxFrame {
public:
    typedef boost::function<void(bool)> UpdateCallback;

    // Built hidden; the controller sets the three callbacks right after.
    MainFrame(wxWindow* parent, boost::shared_ptr<TreeDataManager> manager,
              boost::shared_ptr<ProjectData> project);
    ~MainFrame() override;

    void setPickCallback(TreeCtrl::PickCallback callback);
    void setModifiedCallback(TreeCtrl::ModifiedCallback callback);
    void setUpdateCallback(UpdateCallback callback);
    // Handed to the tree control, which asks it before a dropped node moves.
    void setMoveCheck(TreeCtrl::MoveCheck check);
    // Every action of the user in the window (each tool, and the tree control's commands) runs
    // through the gate: at once, or later while the model's update runs. Handed to the tree
    // control too. An empty gate runs every action at once.
    void setActionGate(TreeCtrl::ActionGate gate);

    // Rebuilds the tree control from the project data, reporting nothing meanwhile.
    void updateControls();
    // The automatic-update setting; missing or unreadable reads as true.
    bool autoUpdate() const;
    // Creates a node under `parent` through the registry and shows it; empty when refused.
    TreeDataPtr addTreeData(TreeDataType type, TreeDataPtr parent);

    wxToolBar* toolBar() const { return m_toolBar; }
    TreeCtrl* treeCtrl() const { return m_treeCtrl; }

private:
    // Connects (true) or disconnects (false) the handlers below.
    void bindHandlers(bool bind);

    void OnClose(wxCloseEvent& event);
    void OnNewObject(wxCommandEvent& event);
    void newObject();
    void OnNewOperation(wxCommandEvent& event);
    void OnNewOperationUpdateUI(wxUpdateUIEvent& event);
    void OnNewOperand(wxCommandEvent& event);
    void OnNewOperandUpdateUI(wxUpdateUIEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnRemoveUpdateUI(wxUpdateUIEvent& event);
    void OnModify(wxCommandEvent& event);
    void OnModifyUpdateUI(wxUpdateUIEvent& event);
    void OnUpdate(wxCommandEvent& event);
    void OnAutoUpdate(wxCommandEvent& event);
    void OnAutoUpdateUpdateUI(wxUpdateUIEvent& event);

    // `addTreeData` for a tool: a node the registry refuses is not created silently, the user
    // is told why.
    TreeDataPtr addTreeDataForTool(TreeDataType type, TreeDataPtr parent);

    wxToolBar* m_toolBar;
    TreeCtrl* m_treeCtrl;
    boost::shared_ptr<TreeDataManager> m_treeDataManager;
    boost::shared_ptr<ProjectData> m_projectData;
    UpdateCallback m_updateCallback;
    TreeCtrl::ModifiedCallback m_modifiedCallback;
};

}  // namespace carvexsketchup
