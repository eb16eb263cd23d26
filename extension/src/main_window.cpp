/*
 * Shows the window in which the user edits trees of Boolean operations: a toolbar above a tree
 * control, with the project and the node manager shared with the model's object. A tool's click is
 * passed to the tree control's runAction as a function, because the model's object may make it
 * wait for a running update. New nodes are checked against the tree rules, made by the manager and
 * then added to the control. Results flow back through callbacks, which must be emptied before the
 * model's object goes away. After outside changes the control is rebuilt whole from the project.
 */
#include "carvex/main_window.h"

#include <string>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <ci/param.h>

#include "carvex/tree_rules.h"
#include "framework/platform.h"
#include "framework/sketchup_extension.h"
#include "framework/ui_seams.h"

namespace carvexsketchup {

namespace {

// ExtensionModel::autoUpdate reads the same key when there is no window, so the two spellings must
// stay equal.
const char* const autoUpdateKey = "auto_update";

struct Tool {
    int id;
    wxItemKind kind;
    const char* label;  // empty: no label
    const char* icon;
    const char* shortHelp;
};

// The order here is the order on the toolbar. A new row also needs a route with the same id in
// bindHandlers, or its click reaches no handler.
const Tool tools[] = {
    {ID_NEW_OBJECT, wxITEM_NORMAL, "Tree", "icons/newObject.png", "Create a new tree"},
    {ID_NEW_OPERATION, wxITEM_NORMAL, "Operation", "icons/newOperation.png",
     "Create a new operation"},
    {ID_NEW_OPERAND, wxITEM_NORMAL, "Operand", "icons/newOperand.png", "Create a new operand"},
    {ID_REMOVE, wxITEM_NORMAL, "", "icons/erase.png", "Remove selection"},
    {ID_MODIFY, wxITEM_NORMAL, "", "icons/modify.png", "Modify selection"},
    {ID_UPDATE, wxITEM_NORMAL, "", "icons/update.png", "Update solution"},
    {ID_AUTO_UPDATE, wxITEM_CHECK, "", "icons/autoUpdate.png", "Toggle auto update"},
};

// An empty text skips the lookup, since a gettext catalogue keeps its header under the empty
// string.
wxString translated(const char* text) {
    return *text ? wxGetTranslation(wxString::FromUTF8(text)) : wxString();
}

// The path is relative: it is found because ExtensionModel's constructor makes the extension's
// folder the current directory before it creates the window.
wxBitmap toolBitmap(const char* file) {
    wxBitmap bitmap(wxString::FromUTF8(file), wxBITMAP_TYPE_ANY);
    // A tool needs a picture of some size even when its file is missing.
    if (!bitmap.IsOk())
        bitmap.Create(16, 16);
    return bitmap;
}

void webLog(const std::string& type, const std::string& params) {
    if (SketchUpExtension* extension = SketchUpExtension::instance())
        extension->web_log(type, params);
}

// What the user is told when the registry refuses a node that a tool asked for.
wxString refusalText(TreeDataManager::Refusal refusal) {
    switch (refusal) {
        case TreeDataManager::Refusal::identifiers:
            return _("Error: no new element can be created: this model has used up the "
                     "identifiers of its elements.");
        case TreeDataManager::Refusal::depth:
            return wxString::Format(
                _("Error: no new element can be created here: elements nest at most %d levels "
                      "deep."),
                TreeDataManager::max_load_depth);
        // "none" gets here when the window has no manager: nothing was refused, yet addTreeData
        // gave no node. The general text then serves for it too.
        case TreeDataManager::Refusal::kind:
        case TreeDataManager::Refusal::none:
            break;
    }
    return _("Error: an element of this kind cannot be created here.");
}

// Gives the tree control back its modified callback however a rebuild ends.
class ReportingPaused {
public:
    ReportingPaused(TreeCtrl* tree, const TreeCtrl::ModifiedCallback& callback)
        : m_tree(tree), m_callback(callback) {
        m_tree->setModifiedCallback(TreeCtrl::ModifiedCallback());
    }
    ~ReportingPaused() { m_tree->setModifiedCallback(m_callback); }
    // A copy would give the callback back when it is destroyed, perhaps in the middle of the
    // rebuild.
    ReportingPaused(const ReportingPaused&) = delete;
    ReportingPaused& operator=(const ReportingPaused&) = delete;

private:
    TreeCtrl* m_tree;
    // A reference, not a copy: the destructor restores what the frame holds at that moment, so the
    // frame's member must outlive this object.
    const TreeCtrl::ModifiedCallback& m_callback;
};

// The frame floats on its parent. The MSW port refuses that style without a parent (an assertion)
// and the Windows build keeps the frame above the host's windows with wxSTAY_ON_TOP instead.
long floatOnParent(wxWindow* parent) {
#if defined(__WXMSW__)
    if (!parent) return 0;
#endif
    (void)parent;
    return wxFRAME_FLOAT_ON_PARENT;
}

}  // namespace

// ---- MainFrame ----

MainFrame::MainFrame(wxWindow* parent, boost::shared_ptr<TreeDataManager> manager,
                     boost::shared_ptr<ProjectData> project)
    : wxFrame(parent, wxID_ANY, _("Carvex"), wxDefaultPosition, wxSize(500, 300),
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | floatOnParent(parent) |
                  wxFRAME_NO_TASKBAR | wxTAB_TRAVERSAL,
              "frame"),
      m_treeDataManager(manager),
      m_projectData(project) {
    m_toolBar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_HORZ_LAYOUT,
                              wxID_ANY, "toolbar");
    for (const Tool& tool : tools) {
        m_toolBar->AddTool(tool.id, translated(tool.label), toolBitmap(tool.icon), wxNullBitmap,
                           tool.kind, translated(tool.shortHelp), wxString(), nullptr);
    }
    // The tools appear only once the toolbar is realized, so this follows the last AddTool.
    m_toolBar->Realize();

    // The frame owns the control as its child and deletes it in a base class destructor, so the
    // plain pointer is still good in the body of ~MainFrame.
    m_treeCtrl = new TreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTR_HAS_BUTTONS | wxTR_MULTIPLE | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT,
                              wxDefaultValidator, "TreeCtrl");
    wxBoxSizer* treeSizer = new wxBoxSizer(wxVERTICAL);
    treeSizer->Add(m_treeCtrl, 1, wxEXPAND, 5);
    SetSizer(treeSizer);
    Layout();
    Centre(wxBOTH);

    bindHandlers(true);

#if defined(__WXMSW__)
    SetDoubleBuffered(true);
    m_toolBar->SetDoubleBuffered(true);
    SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
#endif
    const wxBitmap iconBitmap(wxString::FromUTF8("icons/toolLite.png"), wxBITMAP_TYPE_ANY);
    // Without the picture the frame keeps the toolkit's default icon.
    if (iconBitmap.IsOk()) {
        wxIcon icon;
        icon.CopyFromBitmap(iconBitmap);
        SetIcon(icon);
    }
    m_treeCtrl->setTreeDataManager(m_treeDataManager);
}

// The toolkit may delete a frame some time after Destroy(), when the model's object is already
// gone; that is why ExtensionModel::cleanup empties the callbacks first. Emptying them here covers
// a frame that is destroyed in another way.
MainFrame::~MainFrame() {
    // Nothing may call back into the controller while the windows go.
    m_treeCtrl->setPickCallback(TreeCtrl::PickCallback());
    m_treeCtrl->setModifiedCallback(TreeCtrl::ModifiedCallback());
    m_treeCtrl->setMoveCheck(TreeCtrl::MoveCheck());
    m_updateCallback.clear();
    m_modifiedCallback.clear();
    m_treeDataManager.reset();
    m_projectData.reset();
    bindHandlers(false);
}

// The tools "Tree" and "Update solution" are always enabled: their update-interface events are
// left to the toolkit.
void MainFrame::bindHandlers(bool bind) {
    typedef void (MainFrame::*CommandHandler)(wxCommandEvent&);
    typedef void (MainFrame::*UpdateHandler)(wxUpdateUIEvent&);
    struct Route {
        int id;
        CommandHandler command;
        UpdateHandler update;  // null: not handled
    };
    // One table serves both directions: Unbind finds a handler only when the event, method, object
    // and id are those given to Bind.
    const Route routes[] = {
        {ID_NEW_OBJECT, &MainFrame::OnNewObject, nullptr},
        {ID_NEW_OPERATION, &MainFrame::OnNewOperation, &MainFrame::OnNewOperationUpdateUI},
        {ID_NEW_OPERAND, &MainFrame::OnNewOperand, &MainFrame::OnNewOperandUpdateUI},
        {ID_REMOVE, &MainFrame::OnRemove, &MainFrame::OnRemoveUpdateUI},
        {ID_MODIFY, &MainFrame::OnModify, &MainFrame::OnModifyUpdateUI},
        {ID_UPDATE, &MainFrame::OnUpdate, nullptr},
        {ID_AUTO_UPDATE, &MainFrame::OnAutoUpdate, &MainFrame::OnAutoUpdateUpdateUI},
    };
    if (bind) {
        Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
        for (const Route& r : routes) {
            Bind(wxEVT_TOOL, r.command, this, r.id);
            if (r.update)
                Bind(wxEVT_UPDATE_UI, r.update, this, r.id);
        }
    } else {
        Unbind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
        for (const Route& r : routes) {
            Unbind(wxEVT_TOOL, r.command, this, r.id);
            if (r.update)
                Unbind(wxEVT_UPDATE_UI, r.update, this, r.id);
        }
    }
}

void MainFrame::setPickCallback(TreeCtrl::PickCallback callback) {
    m_treeCtrl->setPickCallback(callback);
}

// Kept twice: the control reports through its own copy, and the frame's copy is what
// updateControls gives back to the control after a rebuild.
void MainFrame::setModifiedCallback(TreeCtrl::ModifiedCallback callback) {
    m_modifiedCallback = callback;
    m_treeCtrl->setModifiedCallback(callback);
}

void MainFrame::setUpdateCallback(UpdateCallback callback) { m_updateCallback = callback; }

// The check answers with the text of the refusal; an empty text allows the move.
void MainFrame::setMoveCheck(TreeCtrl::MoveCheck check) { m_treeCtrl->setMoveCheck(check); }

// The gate is handed an action and decides when it runs. The one from ExtensionModel drops an
// action whose turn comes after the window is gone.
void MainFrame::setActionGate(TreeCtrl::ActionGate gate) { m_treeCtrl->setActionGate(std::move(gate)); }

void MainFrame::updateControls() {
    // A rebuild is no edit by the user. A node reported as removed here would lose its binding in
    // ExtensionModel::modifiedCallback, and a tree would even leave the project that the loop
    // below walks through.
    ReportingPaused paused(m_treeCtrl, m_modifiedCallback);
    m_treeCtrl->clear();
    if (!m_projectData)
        return;
    for (const TreeDataPtr& tree : m_projectData->getTrees())
        m_treeCtrl->addTreeData(tree);
}

// The setting is read afresh at each call, so a toggle counts from the next timer tick. Without an
// extension instance the answer is true.
bool MainFrame::autoUpdate() const {
    bool value = true;
    if (const SketchUpExtension* extension = SketchUpExtension::instance())
        ci::get_param(autoUpdateKey, extension->settings(), value);
    return value;
}

// Gives null when there is no manager or the manager makes no node. A new tree is not yet part of
// the project: newObject adds it.
TreeDataPtr MainFrame::addTreeData(TreeDataType type, TreeDataPtr parent) {
    if (!m_treeDataManager)
        return TreeDataPtr();
    const TreeDataPtr node = m_treeDataManager->createTreeData(type, parent);
    if (node)
        m_treeCtrl->addTreeData(node);
    return node;
}

// The window is only hidden, since ExtensionModel keeps its pointer and shows it again in run. The
// event is not skipped, because the toolkit's default handling would destroy the frame.
void MainFrame::OnClose(wxCloseEvent&) { Hide(); }

// The reason is worked out before the creation, as a null node alone does not tell why it was
// refused.
TreeDataPtr MainFrame::addTreeDataForTool(TreeDataType type, TreeDataPtr parent) {
    // The tools make only nodes that take part in a result: the rule that enables them.
    const TreeDataManager::Refusal refusal =
        !rules::mayAppendNew(parent, type) ? TreeDataManager::Refusal::kind
        : m_treeDataManager                ? m_treeDataManager->refusal(type, parent)
                                           : TreeDataManager::Refusal::none;
    // Only a refused kind stops here. For "depth" or "identifiers" the creation is still tried,
    // and the message appears if it yields no node.
    const TreeDataPtr node =
        refusal == TreeDataManager::Refusal::kind ? TreeDataPtr() : addTreeData(type, parent);
    if (!node) {
        iface::host_windows_disabled disabled;
        iface::show_message_box(refusalText(refusal).utf8_string(), _("Error").utf8_string(),
                                wxOK | wxCENTRE);
    }
    return node;
}

void MainFrame::OnNewObject(wxCommandEvent& event) {
    event.Skip();
    m_treeCtrl->runAction([this] { newObject(); });
}

void MainFrame::newObject() {
    const TreeDataPtr tree = addTreeDataForTool(TREE_DATA_TREE, TreeDataPtr());
    if (!tree)
        return;
    // Without this the tree would be in the control only: the next updateControls would drop it,
    // and no update would evaluate it.
    m_projectData->addTree(tree);
    webLog("item_new", "object");
}

void MainFrame::OnNewOperation(wxCommandEvent& event) {
    event.Skip();
    // The selection is read when the action runs, not at the click. It may have changed while the
    // action waited, so addTreeDataForTool checks the rule again although the button was enabled.
    m_treeCtrl->runAction([this] {
        if (addTreeDataForTool(TREE_DATA_OPERATION, m_treeCtrl->getSelectionTreeData()))
            webLog("item_new", "operation");
    });
}

void MainFrame::OnNewOperationUpdateUI(wxUpdateUIEvent& event) {
    const TreeDataPtr selection = m_treeCtrl->getSelectionTreeData();
    // With nothing selected the button is disabled: an operation needs a parent, unlike a tree.
    event.Enable(selection && rules::mayAppendNew(selection, TREE_DATA_OPERATION));
}

void MainFrame::OnNewOperand(wxCommandEvent& event) {
    event.Skip();
    m_treeCtrl->runAction([this] {
        if (addTreeDataForTool(TREE_DATA_OPERAND, m_treeCtrl->getSelectionTreeData()))
            webLog("item_new", "operand");
    });
}

void MainFrame::OnNewOperandUpdateUI(wxUpdateUIEvent& event) {
    const TreeDataPtr selection = m_treeCtrl->getSelectionTreeData();
    event.Enable(selection && rules::mayAppendNew(selection, TREE_DATA_OPERAND));
}

void MainFrame::OnRemove(wxCommandEvent& event) {
    m_treeCtrl->runAction([this] { m_treeCtrl->remove(); });
    event.Skip();
}

void MainFrame::OnRemoveUpdateUI(wxUpdateUIEvent& event) {
    event.Enable(static_cast<bool>(m_treeCtrl->getSelectionTreeData()));
}

void MainFrame::OnModify(wxCommandEvent&) {
    m_treeCtrl->runAction([this] { m_treeCtrl->modify(); });
}

void MainFrame::OnModifyUpdateUI(wxUpdateUIEvent& event) {
    event.Enable(static_cast<bool>(m_treeCtrl->getSelectionTreeData()));
}

void MainFrame::OnUpdate(wxCommandEvent& event) {
    m_treeCtrl->runAction([this] {
        // False keeps the results that are still valid; true would invalidate them all.
        // ExtensionModel::solve treats the call as the user's own, so it runs even when nothing
        // has changed and makes one undo step.
        if (m_updateCallback)
            m_updateCallback(false);
    });
    event.Skip();
}

void MainFrame::OnAutoUpdate(wxCommandEvent& event) {
    // Copied now because the action may run after the event object is gone.
    const bool checked = event.IsChecked();
    m_treeCtrl->runAction([this, checked] {
        // Switching on updates at once instead of waiting for the timer; switching off only stores
        // the setting. A click that checks the tool thus calls for an update, stores true and logs
        // "1".
        if (checked && m_updateCallback)
            m_updateCallback(false);
        if (SketchUpExtension* extension = SketchUpExtension::instance())
            extension->settings()[autoUpdateKey] = checked;
        webLog("set_autoupdate", checked ? "1" : "0");
    });
}

// The mark follows the stored setting rather than the last click, so it is also right when the
// window opens.
void MainFrame::OnAutoUpdateUpdateUI(wxUpdateUIEvent& event) { event.Check(autoUpdate()); }

}  // namespace carvexsketchup
