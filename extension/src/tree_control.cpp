/*
 * Shows the nodes in a wx tree control and turns label edits, drags, the Delete key and mouse
 * clicks into changes of those nodes. Items added for nodes carry them as item data, while the
 * root carries none. Handlers pass their changes to runAction(), which may postpone them, and
 * reportModified() tells the owner, which may rebuild the items in response. For this reason
 * drop(), modify() and remove() hold on to nodes and look their items up again with findItem()
 * instead of trusting an earlier item id.
 */
#include "carvex/tree_control.h"

#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <ci/param.h>

#include "carvex/tree_rules.h"
#include "framework/platform.h"
#include "framework/sketchup_extension.h"
#include "framework/ui_seams.h"
#include "panels/params_dlg.h"

namespace carvexsketchup {

namespace {

enum TreeImage { IMAGE_TREE = 0, IMAGE_OPERATION = 1, IMAGE_OPERAND = 2, IMAGE_ROOT = 3 };

const char* const imageFiles[] = {"icons/object.png", "icons/operation.png", "icons/operand.png",
                                  "icons/carvexObjects.png"};

// The style of the "Edit Element" dialog.
const long editElementStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX |
                              wxRESIZE_BORDER | wxCLIP_CHILDREN;

// The kind number of an operation or operand is used directly as its image index, so those two
// kinds must keep the numbers of IMAGE_OPERATION and IMAGE_OPERAND. Any other kind gets the tree
// picture.
int imageOf(const TreeDataPtr& node) {
    const int type = node->getType();
    return type == TREE_DATA_OPERATION || type == TREE_DATA_OPERAND ? type : IMAGE_TREE;
}

bool truthOf(const any_map& params, const char* key) {
    bool value = false;
    ci::get_param(key, params, value);
    return value;
}

void append(std::string& text, const std::string& item) {
    if (!text.empty())
        text += ' ';
    text += item;
}

// The usage-event text of an edit: the changes of "show", "active" and "operation".
std::string changesText(const any_map& before, const any_map& after) {
    // Only differences are written, and a missing flag counts as false. If show goes from true to
    // false and the operation from union to difference while active stays, the result is "show:0
    // operation:difference". An edit of the name alone gives an empty text, which modify() does
    // not log.
    std::string text;
    for (const char* key : {"show", "active"}) {
        const bool now = truthOf(after, key);
        if (now != truthOf(before, key))
            append(text, std::string(key) + ":" + (now ? "1" : "0"));
    }
    const std::string operation = ci::textOf(after, "operation");
    if (operation != ci::textOf(before, "operation"))
        append(text, "operation:" + operation);
    return text;
}

void webLog(const std::string& type, const std::string& params) {
    if (SketchUpExtension* extension = SketchUpExtension::instance())
        extension->web_log(type, params);
}

}  // namespace

TreeCtrl::TreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                   long style, const wxValidator& validator, const wxString& name)
    : TreeCtrlBase(parent, id, pos, size, style, validator, name), m_imageList(16, 16, false) {
    for (const char* file : imageFiles) {
        wxBitmap bitmap(wxString::FromUTF8(file), wxBITMAP_TYPE_ANY);
        // A missing picture keeps the indices of the others.
        if (!bitmap.IsOk())
            bitmap.Create(16, 16);
        m_imageList.Add(bitmap);
    }
    // SetImageList() does not take ownership: the list is a member, and the destructor detaches it
    // before the member goes.
    SetImageList(&m_imageList);
    clear();

    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &TreeCtrl::OnBeginLabelEdit, this);
    Bind(wxEVT_TREE_END_LABEL_EDIT, &TreeCtrl::OnEndLabelEdit, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &TreeCtrl::OnBeginDrag, this);
    Bind(wxEVT_TREE_END_DRAG, &TreeCtrl::OnEndDrag, this);
    Bind(wxEVT_KEY_DOWN, &TreeCtrl::OnKeyDown, this);
    Bind(wxEVT_RIGHT_DOWN, &TreeCtrl::OnMouseRightDown, this);
    Bind(wxEVT_LEFT_DCLICK, &TreeCtrl::OnMouseLeftDClick, this);
}

TreeCtrl::~TreeCtrl() {
    Unbind(wxEVT_TREE_BEGIN_LABEL_EDIT, &TreeCtrl::OnBeginLabelEdit, this);
    Unbind(wxEVT_TREE_END_LABEL_EDIT, &TreeCtrl::OnEndLabelEdit, this);
    Unbind(wxEVT_TREE_BEGIN_DRAG, &TreeCtrl::OnBeginDrag, this);
    Unbind(wxEVT_TREE_END_DRAG, &TreeCtrl::OnEndDrag, this);
    Unbind(wxEVT_KEY_DOWN, &TreeCtrl::OnKeyDown, this);
    Unbind(wxEVT_RIGHT_DOWN, &TreeCtrl::OnMouseRightDown, this);
    Unbind(wxEVT_LEFT_DCLICK, &TreeCtrl::OnMouseLeftDClick, this);
    m_pickCallback.clear();
    m_modifiedCallback.clear();
    m_dialogRunner = nullptr;
    m_moveCheck.clear();
    m_treeDataManager.reset();
    // The items (and the nodes they hold) go before the image list they draw from.
    DeleteAllItems();
    SetImageList(nullptr);
}

// Leaves just a fresh root. The drag is forgotten because its item id would refer to a deleted
// item. The root gets no node, so modify() and remove() return false while it has the focus.
void TreeCtrl::clear() {
    m_draggedItem = wxTreeItemId();
    DeleteAllItems();
    AddRoot(_("Carvex Objects"), IMAGE_ROOT, -1, nullptr);
}

void TreeCtrl::setTreeDataManager(boost::shared_ptr<TreeDataManager> manager) {
    m_treeDataManager = manager;
}

void TreeCtrl::setPickCallback(PickCallback callback) { m_pickCallback = callback; }

void TreeCtrl::setModifiedCallback(ModifiedCallback callback) { m_modifiedCallback = callback; }

void TreeCtrl::setDialogRunner(DialogRunner runner) { m_dialogRunner = runner; }

void TreeCtrl::setMoveCheck(MoveCheck check) { m_moveCheck = check; }

void TreeCtrl::setActionGate(ActionGate gate) { m_actionGate = std::move(gate); }

// The gate decides when the action runs; without a gate it runs at once. Actions must therefore
// capture nodes and values, not the event or item ids, which may be gone by then.
void TreeCtrl::runAction(std::function<void()> action) {
    if (m_actionGate)
        m_actionGate(std::move(action));
    else
        action();
}

// The flag is true only when remove() is about to take the node away. drop() and remove() report
// before they change the structure, while a rename or a dialog edit is reported afterwards.
void TreeCtrl::reportModified(TreeDataPtr node, bool removed) {
    if (m_modifiedCallback)
        m_modifiedCallback(node, removed);
}

bool TreeCtrl::addTreeData(TreeDataPtr node) {
    if (!node)
        return false;
    const wxTreeItemId parent =
        node->getType() == TREE_DATA_TREE ? GetRootItem() : GetFocusedItem();
    if (!parent.IsOk())
        return false;
    return addTreeData(node, parent);
}

bool TreeCtrl::addTreeData(TreeDataPtr node, const wxTreeItemId& parent) {
    if (!node || !parent.IsOk())
        return false;
    TreeCtrlItemData* data = new TreeCtrlItemData(node);
    const wxString label = wxString::FromUTF8(node->getName());
    const int image = imageOf(node);
    wxTreeItemId item;
    if (TreeDataPtr parentNode = node->getParent()) {
        const std::vector<TreeDataPtr>& siblings = parentNode->getChildren();
        long position = -1;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i] == node) {
                position = static_cast<long>(i);
                break;
            }
        }
        reportModified(parentNode, false);
        // The item takes the node's place among its siblings, or the end if too few items are
        // there yet. With children A, B, C and items for A and C, B has index 1 and lands between
        // them; with no items, C at index 2 is appended.
        if (position >= 0 && static_cast<std::size_t>(position) <= GetChildrenCount(parent, false))
            item = InsertItem(parent, position, label, image, -1, data);
        else
            item = AppendItem(parent, label, image, -1, data);
    } else {
        item = AppendItem(parent, label, image, -1, data);
    }
    // The control owns the data once an item holds it; without an item it has to be freed here.
    if (!item.IsOk()) {
        delete data;
        return false;
    }
    for (const TreeDataPtr& child : node->getChildren()) {
        if (!addTreeData(child, item))
            return false;
    }
    if (parent != GetRootItem())
        Expand(parent);
    return true;
}

TreeDataPtr TreeCtrl::getSelectionTreeData() const {
    wxTreeItemId item;
    return getSelectionTreeData(item);
}

// Works on the focused item, not on the set of selected ones. The id is set even when the result
// is null.
TreeDataPtr TreeCtrl::getSelectionTreeData(wxTreeItemId& item) const {
    item = GetFocusedItem();
    return getTreeData(item);
}

TreeDataPtr TreeCtrl::getTreeData(const wxTreeItemId& item) const {
    if (!item.IsOk())
        return TreeDataPtr();
    const TreeCtrlItemData* data = dynamic_cast<const TreeCtrlItemData*>(GetItemData(item));
    return data ? data->data() : TreeDataPtr();
}

wxTreeItemId TreeCtrl::findItem(TreeDataPtr node) const {
    const wxTreeItemId root = GetRootItem();
    // A null node has to be stopped here: the root holds no node, so the search would compare null
    // with null and return the root.
    if (!node || !root.IsOk())
        return wxTreeItemId();
    return findItem(node, root);
}

wxTreeItemId TreeCtrl::findItem(TreeDataPtr node, const wxTreeItemId& under) const {
    if (getTreeData(under) == node)
        return under;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(under, cookie); child.IsOk();
         child = GetNextChild(under, cookie)) {
        const wxTreeItemId found = findItem(node, child);
        if (found.IsOk())
            return found;
    }
    return wxTreeItemId();
}

// ---- Label editing ----

void TreeCtrl::OnBeginLabelEdit(wxTreeEvent& event) {
    const TreeDataPtr node = getTreeData(event.GetItem());
    if (!node || node->getType() != TREE_DATA_TREE)
        event.Veto();
}

void TreeCtrl::OnEndLabelEdit(wxTreeEvent& event) {
    const TreeDataPtr node = getTreeData(event.GetItem());
    const wxString label = event.GetLabel();
    if (event.IsEditCancelled() || label.empty() || !node) {
        // The item keeps the name it shows; an empty name is no name.
        if (!event.IsEditCancelled())
            event.Veto();
        return;
    }
    event.Skip();
    const std::string name = label.utf8_string();
    runAction([this, node, name] {
        node->setName(name);
        reportModified(node, false);
    });
}

// ---- Drag and drop ----

void TreeCtrl::OnBeginDrag(wxTreeEvent& event) {
    if (!rules::mayDrag(getTreeData(event.GetItem())))
        return;
    m_draggedItem = event.GetItem();
    event.Allow();
}

void TreeCtrl::OnEndDrag(wxTreeEvent& event) {
    // The stored id is cleared first, so a drag is used once, even if it ends outside the items.
    const wxTreeItemId draggedItem = m_draggedItem;
    m_draggedItem = wxTreeItemId();
    const wxTreeItemId target = event.GetItem();
    if (!draggedItem.IsOk() || !target.IsOk())
        return;
    // Nodes, not item ids: the items may be rebuilt before the move is carried out.
    const TreeDataPtr node = getTreeData(draggedItem);
    const TreeDataPtr targetNode = getTreeData(target);
    runAction([this, node, targetNode] { drop(node, targetNode); });
}

void TreeCtrl::drop(TreeDataPtr node, TreeDataPtr targetNode) {
    // The action may run late, so both nodes must still be shown; a node removed in the meantime
    // ends the move.
    if (!node || !targetNode || !m_treeDataManager || !findItem(node).IsOk() ||
        !findItem(targetNode).IsOk())
        return;
    TreeDataPtr newParent;
    int position = 0;
    if (!rules::dropPlacement(node, targetNode, newParent, position))
        return;
    if (m_moveCheck) {
        const std::string refused = m_moveCheck(node, newParent);
        if (!refused.empty()) {
            iface::host_windows_disabled disabled;
            iface::show_message_box(refused, _("Error").utf8_string(), wxOK | wxCENTRE);
            return;
        }
    }

    // Parent and index are needed to undo the move and must be read before removeChild() clears
    // the parent link.
    const TreeDataPtr oldParent = node->getParent();
    const int oldIndex = m_treeDataManager->getChildIndex(node);
    reportModified(node, false);
    // insertChild() refuses a node that still has a parent, so the node is detached first.
    if (oldParent)
        m_treeDataManager->removeChild(oldParent, node);
    // The report may have rebuilt the items: delete the one that shows the node now.
    const wxTreeItemId stale = findItem(node);
    if (stale.IsOk())
        Delete(stale);

    // Right after the target: where the target stands now that the node left its place.
    if (newParent != targetNode)
        position = m_treeDataManager->getChildIndex(targetNode) + 1;
    // With A, B, C below one parent and A going after C, taking A out leaves C at index 1, so
    // position is 2 and the result is B, C, A.
    if (!m_treeDataManager->insertChild(newParent, node, position)) {
        // Refused (the subtree would nest too deep there): the node goes back where it was.
        newParent = oldParent;
        // The old index was counted with the node in the list, so inserting there restores the
        // order: B, taken out of A, B, C, goes back in at 1.
        if (!newParent || !m_treeDataManager->insertChild(newParent, node, oldIndex))
            return;
    }

    const wxTreeItemId parentItem = findItem(newParent);
    if (!parentItem.IsOk())
        return;
    DeleteChildren(parentItem);
    for (const TreeDataPtr& child : newParent->getChildren())
        addTreeData(child, parentItem);
}

// ---- Keys and mouse ----

void TreeCtrl::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE)
        runAction([this] { remove(); });
}

void TreeCtrl::OnMouseRightDown(wxMouseEvent& event) {
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk()) {
        UnselectAll();
        SelectItem(item);
        // modify() reads the focused item, so selecting the clicked item would not be enough.
        SetFocusedItem(item);
    }
    runAction([this] { modify(); });
}

void TreeCtrl::OnMouseLeftDClick(wxMouseEvent&) {
    runAction([this] { modify(); });
}

// ---- Commands ----

bool TreeCtrl::modify() {
    // The result tells that a node was there to edit, not that it changed: cancelling the dialog
    // gives true as well.
    const TreeDataPtr node = getSelectionTreeData();
    if (!node)
        return false;
    // An operand is handed to the pick callback instead of the dialog; for the other kinds the
    // callback gets a null node.
    if (node->getType() == TREE_DATA_OPERAND) {
        m_pickCallback(node);
        return true;
    }
    m_pickCallback(TreeDataPtr());

    const OrvaneWidgets::ParamDescriptorGUIStyle guiStyle{0, 0, 0, 5, 5, true, true, true, true};
    OrvaneWidgets::OrvaneParamsDlg dialog(this, node->getDescriptors(), node->getParams(),
                                          editElementStyle, guiStyle, wxString(), nullptr, nullptr,
                                          OrvaneWidgets::ButtonCallback());
    dialog.SetTitle(_("Edit Element"));
    dialog.SetSize(-1, -1, 300, -1);
    {
        // Host windows stay disabled while this object lives; the inner block ends it before the
        // final report.
        iface::host_windows_disabled disabled;
        const int result = m_dialogRunner ? m_dialogRunner(dialog) : dialog.ShowModal();
        if (result == wxID_OK) {
            const any_map& edited = dialog.getParameters();
            const std::string changes = changesText(node->getParams(), edited);
            if (!changes.empty())
                webLog("item_modify", changes);
            node->setParams(edited);
            // The items may have been rebuilt while the dialog was open: label the item that
            // shows the node now, if any still does.
            const wxTreeItemId item = findItem(node);
            if (item.IsOk())
                SetItemText(item, wxString::FromUTF8(node->getName()));
        }
    }
    reportModified(node, false);
    return true;
}

bool TreeCtrl::remove() {
    // A focused node is required to start, but the deletion covers the selected nodes. True tells
    // that the question was asked, whatever the answer.
    if (!getSelectionTreeData())
        return false;
    iface::host_windows_disabled disabled;
    const int answer = iface::show_message_box(
        _("Do you really want to delete selected items?").utf8_string(),
        _("Warning").utf8_string(), wxYES_NO);
    if (answer == wxYES) {
        // Nodes, not item ids: deleting an item deletes its descendants' items, and a report
        // may rebuild every item.
        wxArrayTreeItemIds selections;
        GetSelections(selections);
        std::vector<TreeDataPtr> nodes;
        for (const wxTreeItemId item : selections) {
            if (TreeDataPtr node = getTreeData(item))
                nodes.push_back(node);
        }
        for (const TreeDataPtr& node : nodes) {
            // If an operation and one of its operands are both selected and the operation goes
            // first, the operand's item is gone by its turn, so findItem() finds nothing and it is
            // skipped.
            const wxTreeItemId item = findItem(node);
            if (item.IsOk())
                remove(item);
        }
    }
    return true;
}

bool TreeCtrl::remove(const wxTreeItemId& item) {
    const TreeDataPtr node = getTreeData(item);
    if (!node)
        return false;
    // Read before the report, after which the item id may no longer be valid. A tree hangs below
    // the root, so its parent is null and no child list changes here.
    const TreeDataPtr parent = getTreeData(GetItemParent(item));
    reportModified(node, true);
    if (parent && m_treeDataManager)
        m_treeDataManager->removeChild(parent, node);
    const wxTreeItemId current = findItem(node);
    if (current.IsOk())
        Delete(current);
    return true;
}

}  // namespace carvexsketchup
