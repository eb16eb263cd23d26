#pragma once
// The tree control of the main window: every Boolean tree of the model as items under a hidden
// root, one item per node, with the commands that act on nodes: renaming a tree in place,
// moving operations and operands by drag and drop, deleting the selection after a confirmation
// and editing a node (a pick for an operand, the "Edit Element" dialog for a tree or an
// operation). Structural changes go through the node registry; the controller hears of every
// change through the modified callback (false: the node's result is out of date; true: the node
// is being deleted) and of picks through the pick callback (an operand, or empty to cancel).
#include <functional>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/imaglist.h>
#include <wx/treectrl.h>
#if defined(__WXMAC__)
#include <wx/generic/treectlg.h>
#endif

#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"

namespace OrvaneWidgets {
class OrvaneParamsDlg;
}

namespace carvexsketchup {

#if defined(__WXMAC__)
typedef wxGenericTreeCtrl TreeCtrlBase;
#else
typedef wxTreeCtrl TreeCtrlBase;
#endif

// The data of one item: the node it shows.
class TreeCtrlItemData : public wxTreeItemData {
public:
    explicit TreeCtrlItemData(TreeDataPtr node) : m_node(node) {}
    TreeDataPtr data() const { return m_node; }

private:
    TreeDataPtr m_node;
};

class TreeCtrl : public TreeCtrlBase {
public:
    typedef boost::function<void(TreeDataPtr)> PickCallback;
    typedef boost::function<void(TreeDataPtr, bool)> ModifiedCallback;
    // Runs the edit dialog modally and answers its button id; replaceable so that a test can
    // answer the dialog.
    typedef std::function<int(OrvaneWidgets::OrvaneParamsDlg&)> DialogRunner;
    // Asked before a dropped node moves under its new parent: the text that refuses the move
    // (shown to the user), or empty when it may go.
    typedef boost::function<std::string(TreeDataPtr node, TreeDataPtr newParent)> MoveCheck;
    // Runs a user's action on the tree (a rename, a move, a removal, an edit) now, or keeps it
    // for later while the model's update runs.
    typedef std::function<void(std::function<void()> action)> ActionGate;

    TreeCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxTR_HAS_BUTTONS,
             const wxValidator& validator = wxDefaultValidator,
             const wxString& name = wxTreeCtrlNameStr);
    ~TreeCtrl() override;

    // Removes all items and makes the hidden root again.
    void clear();
    void setTreeDataManager(boost::shared_ptr<TreeDataManager> manager);
    void setPickCallback(PickCallback callback);
    // An empty callback switches reporting off.
    void setModifiedCallback(ModifiedCallback callback);
    // An empty runner restores the modal run.
    void setDialogRunner(DialogRunner runner);
    // An empty check lets every move go that the kind rules allow.
    void setMoveCheck(MoveCheck check);
    // An empty gate runs every action at once.
    void setActionGate(ActionGate gate);
    // Runs the action through the gate.
    void runAction(std::function<void()> action);

    // Adds the node's item with all its descendants': a tree at the end of the top level, any
    // other node under the focused item.
    bool addTreeData(TreeDataPtr node);
    bool addTreeData(TreeDataPtr node, const wxTreeItemId& parent);

    TreeDataPtr getSelectionTreeData() const;
    TreeDataPtr getSelectionTreeData(wxTreeItemId& item) const;
    TreeDataPtr getTreeData(const wxTreeItemId& item) const;
    // The item that shows `node`; invalid when none does.
    wxTreeItemId findItem(TreeDataPtr node) const;

    // The edit command on the focused item.
    bool modify();
    // The delete command, after a confirmation.
    bool remove();
    // Deletes one item with its subtree, and detaches its node.
    bool remove(const wxTreeItemId& item);
    // Moves `node` as a drop onto `target` does; nothing when either is no longer shown.
    void drop(TreeDataPtr node, TreeDataPtr target);

    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    void OnEndDrag(wxTreeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseRightDown(wxMouseEvent& event);
    void OnMouseLeftDClick(wxMouseEvent& event);

private:
    wxTreeItemId findItem(TreeDataPtr node, const wxTreeItemId& under) const;
    void reportModified(TreeDataPtr node, bool removed);

    wxImageList m_imageList;
    wxTreeItemId m_draggedItem;
    boost::shared_ptr<TreeDataManager> m_treeDataManager;
    PickCallback m_pickCallback;
    ModifiedCallback m_modifiedCallback;
    DialogRunner m_dialogRunner;
    MoveCheck m_moveCheck;
    ActionGate m_actionGate;
};

}  // namespace carvexsketchup
