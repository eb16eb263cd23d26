// The parameter panel in tree mode: a tree of the nested maps beside the grid; selecting an item
// shows that nested level's controls in the grid, and the panel's map stack and bind path follow.
#include <wx/clntdata.h>
#include <wx/treectrl.h>

#include <ci/descriptors.h>
#include <ci/param.h>

#include "panels/params_panel.h"

#include "params_panel_tree.h"

namespace OrvaneWidgets {

namespace {

std::string bindOf(wxTreeCtrl* tree, const wxTreeItemId& item) {
    const StringTreeItemData* data = dynamic_cast<StringTreeItemData*>(tree->GetItemData(item));
    return data ? data->get() : std::string();
}

// The active descriptor of the group whose bind is `bind`, or null.
const any_map* activeDescriptorOf(const ci::ParameterMapVector& descriptors, const any_map& values,
                                  const std::string& bind) {
    std::vector<std::vector<int>> groups;
    ci::groupDescriptorsByBind(descriptors, groups);
    std::vector<int> ids;
    ci::getActiveDescriptorIDs(descriptors, groups, values, ids);
    for (int id : ids)
        if (ci::textOf(descriptors[id], "bind") == bind)
            return &descriptors[id];
    return nullptr;
}

// Guards a flag for the lifetime of the object and puts its value back.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_saved; }

private:
    bool& m_flag;
    bool m_saved;
};

}  // namespace

void OrvaneParamsPanel::generateTree() {
    if (!m_pTreeCtrl)
        return;
    {
        // Deleting and adding items may move the selection: that is no user's choice.
        FlagScope selecting(m_bSelectingTreePath, true);
        m_pTreeCtrl->DeleteAllItems();
        m_lastTreeItem = wxTreeItemId();
        const wxTreeItemId root =
            m_pTreeCtrl->AddRoot(GetLabel(), -1, -1, new StringTreeItemData(std::string()));
        generateTree(root, ci::ParameterMapVector(m_descriptors), rootMap());
    }
    const bool nested = m_pTreeCtrl->GetCount() > 1;
    if (nested != m_pTreeCtrl->IsShown())
        m_pTreeCtrl->Show(nested);
}

void OrvaneParamsPanel::generateTree(const wxTreeItemId& parent,
                                     const ci::ParameterMapVector& descriptors,
                                     const any_map& values) {
    std::vector<std::vector<int>> groups;
    ci::groupDescriptorsByBind(descriptors, groups);
    std::vector<int> ids;
    ci::getActiveDescriptorIDs(descriptors, groups, values, ids);
    for (int id : ids)
        generateTree(parent, descriptors[id], values);
}

void OrvaneParamsPanel::generateTree(const wxTreeItemId& parent, const any_map& descriptor,
                                     const any_map& values) {
    if (!ci::parameterIsMapType(ci::textOf(descriptor, "type")))
        return;
    std::wstring label, typeName;
    ci::get_param("name", descriptor, label);
    if (ci::get_param("type_name", descriptor, typeName))
        label += L" - " + typeName;
    const std::string bind = ci::textOf(descriptor, "bind");
    const wxTreeItemId child =
        m_pTreeCtrl->AppendItem(parent, label, -1, -1, new StringTreeItemData(bind));
    const ci::ParameterMapVector sub = ci::getParameterSubDefinitions(descriptor);
    any_map::const_iterator it = values.find(bind);
    const any_map* nested = it != values.end() ? boost::any_cast<any_map>(&it->second) : nullptr;
    generateTree(child, sub, nested ? *nested : any_map());
}

void OrvaneParamsPanel::OnTreeSelChanged(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk() || m_bSelectingTreePath || item == m_lastTreeItem)
        return;
    m_lastTreeItem = item;
    resetParameterMapStack();

    const wxTreeItemId root = m_pTreeCtrl->GetRootItem();
    for (wxTreeItemId i = item; i.IsOk() && i != root; i = m_pTreeCtrl->GetItemParent(i))
        m_bindPath.insert(m_bindPath.begin(), bindOf(m_pTreeCtrl, i));

    // Descent along the path; a bind that no longer names an active nested map ends it.
    std::vector<any_map> levelDescriptors = m_descriptors;
    bool descended = false;
    for (size_t k = 0; k < m_bindPath.size(); ++k) {
        const std::string& bind = m_bindPath[k];
        const any_map level = topMap();
        const any_map* d =
            activeDescriptorOf(ci::ParameterMapVector(levelDescriptors), level, bind);
        if (!d) {
            m_bindPath.resize(k);
            break;
        }
        const any_map descriptor = *d;
        any_map::const_iterator it = level.find(bind);
        const any_map* nested = it != level.end() ? boost::any_cast<any_map>(&it->second) : nullptr;
        if (nested) {
            m_parameterMapStack.push_back(*nested);
        } else {
            any_map fresh;
            fresh[ci::kDescriptorName] = ci::textOf(descriptor, ci::kDescriptorName);
            m_parameterMapStack.push_back(fresh);
        }
        const ci::ParameterMapVector sub = ci::getParameterSubDefinitions(descriptor);
        std::vector<any_map> next;
        for (size_t i = 0; i < sub.size(); ++i)
            next.push_back(sub[static_cast<int>(i)]);
        levelDescriptors.swap(next);
        descended = true;
    }
    if (descended)
        m_levelDescriptors = levelDescriptors;

    const any_map top = topMap();
    createGUI(m_levelDescriptors, top, nullptr);
    m_bNeedsLayout = true;
    // Loading empties the top map; a nested map that the values lack keeps the name of its
    // descriptor, so that it reaches the root with the first change as the map it stands for.
    std::string name;
    const bool named = ci::get_param(ci::kDescriptorName, top, name);
    setParameters(any_map(rootMap()));
    if (named && !m_bindPath.empty() && !topMap().count(ci::kDescriptorName))
        topMap()[ci::kDescriptorName] = name;
}

void OrvaneParamsPanel::selectTreePath(const std::vector<std::string>& path) {
    if (!m_pTreeCtrl)
        return;
    wxTreeItemId item = m_pTreeCtrl->GetRootItem();
    if (!item.IsOk())
        return;
    for (size_t k = 0; k < path.size(); ++k) {
        wxTreeItemId found;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_pTreeCtrl->GetFirstChild(item, cookie); c.IsOk();
             c = m_pTreeCtrl->GetNextChild(item, cookie))
            if (bindOf(m_pTreeCtrl, c) == path[k]) {
                found = c;
                break;
            }
        if (!found.IsOk())
            break;
        m_pTreeCtrl->Expand(item);
        if (k + 1 == path.size()) {
            m_pTreeCtrl->SelectItem(found);
            m_pTreeCtrl->Expand(found);
        }
        item = found;
    }
}

void OrvaneParamsPanel::connectEditSubParam(wxWindow* button) {
    // A click carries no client object of its own, so the button's goes with the event.
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        wxWindow* sender = dynamic_cast<wxWindow*>(event.GetEventObject());
        wxCommandEvent forwarded(event);
        if (sender && !forwarded.GetClientObject())
            forwarded.SetClientObject(sender->GetClientObject());
        OnEditSubParam(forwarded);
    });
}

void OrvaneParamsPanel::OnEditSubParam(wxCommandEvent& event) {
    const wxStringClientData* data =
        dynamic_cast<const wxStringClientData*>(event.GetClientObject());
    if (!data)
        return;
    const std::string bind = data->GetData().utf8_string();
    // Opening the level rebuilds the grid, the Edit button that sent the event included: the
    // level opens once the button's handler has returned.
    CallAfter([this, bind]() {
        m_bindPath.push_back(bind);
        selectTreePath(m_bindPath);
        // A bind without a tree item opens nothing: the path stays that of the level shown.
        if (m_bindPath.size() + 1 > m_parameterMapStack.size())
            m_bindPath.resize(m_parameterMapStack.size() - 1);
    });
}

}  // namespace OrvaneWidgets
