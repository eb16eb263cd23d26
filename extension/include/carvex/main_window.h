#pragma once
// The extension's main window: a frame with a toolbar of seven tools above the tree control,
// which shows every Boolean tree of the active model. The user creates trees, operations and
// operands through it, removes and edits the selection, asks for an update and switches
// automatic updating on and off.
//
// `MainFrameBase` builds the frame, the toolbar and the tree control and routes each tool's
// command and update-interface events to virtual handlers that only let the event continue;
// `MainFrame` keeps the node registry, the project data and the controller's callbacks and
// overrides every handler.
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

class MainFrameBase : public wxFrame {
public:
    MainFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                  const wxSize& size, long style);
    ~MainFrameBase() override;

    wxToolBar* toolBar() const { return m_toolBar; }
    TreeCtrl* treeCtrl() const { return m_treeCtrl; }

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnNewObject(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNewObjectUpdateUI(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnNewOperation(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNewOperationUpdateUI(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnNewOperand(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNewOperandUpdateUI(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRemove(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRemoveUpdateUI(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnModify(wxCommandEvent& event) { event.Skip(); }
    virtual void OnModifyUpdateUI(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnUpdate(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateUpdateUI(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnAutoUpdate(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAutoUpdateUpdateUI(wxUpdateUIEvent& event) { event.Skip(); }

    wxToolBar* m_toolBar;
    TreeCtrl* m_treeCtrl;

private:
    // Connects (true) or disconnects (false) the close event and the tools' events.
    void bindHandlers(bool bind);
};

class MainFrame : public MainFrameBase {
public:
    typedef boost::function<void(bool)> UpdateCallback;

    // Built hidden; the controller sets the three callbacks right after.
    MainFrame(wxWindow* parent, boost::shared_ptr<TreeDataManager> manager,
              boost::shared_ptr<ProjectData> project);
    ~MainFrame() override;

    void setPickCallback(TreeCtrl::PickCallback callback);
    void setModifiedCallback(TreeCtrl::ModifiedCallback callback);
    void setUpdateCallback(UpdateCallback callback);

    // Rebuilds the tree control from the project data, reporting nothing meanwhile.
    void updateControls();
    // The automatic-update setting; missing or unreadable reads as true.
    bool autoUpdate() const;
    // Creates a node under `parent` through the registry and shows it; empty when refused.
    TreeDataPtr addTreeData(TreeDataType type, TreeDataPtr parent);

    void OnClose(wxCloseEvent& event) override;
    void OnNewObject(wxCommandEvent& event) override;
    void OnNewObjectUpdateUI(wxUpdateUIEvent& event) override;
    void OnNewOperation(wxCommandEvent& event) override;
    void OnNewOperationUpdateUI(wxUpdateUIEvent& event) override;
    void OnNewOperand(wxCommandEvent& event) override;
    void OnNewOperandUpdateUI(wxUpdateUIEvent& event) override;
    void OnRemove(wxCommandEvent& event) override;
    void OnRemoveUpdateUI(wxUpdateUIEvent& event) override;
    void OnModify(wxCommandEvent& event) override;
    void OnModifyUpdateUI(wxUpdateUIEvent& event) override;
    void OnUpdate(wxCommandEvent& event) override;
    void OnUpdateUpdateUI(wxUpdateUIEvent& event) override;
    void OnAutoUpdate(wxCommandEvent& event) override;
    void OnAutoUpdateUpdateUI(wxUpdateUIEvent& event) override;

private:
    // `addTreeData` for a tool: a node the registry refuses is not created silently, the user
    // is told why.
    TreeDataPtr addTreeDataForTool(TreeDataType type, TreeDataPtr parent);

    boost::shared_ptr<TreeDataManager> m_treeDataManager;
    boost::shared_ptr<ProjectData> m_projectData;
    UpdateCallback m_updateCallback;
    TreeCtrl::ModifiedCallback m_modifiedCallback;
};

}  // namespace carvexsketchup
