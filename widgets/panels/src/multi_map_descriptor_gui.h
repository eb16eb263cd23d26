#pragma once
// Editor of a "multi_map" parameter: a map of items, each under a key of its own ("bind" and a
// number for the items it adds). A list names the items, four buttons add, remove and move them,
// and a child parameter panel shows each item on a page of its notebook, offered every item
// type of the descriptor's list. Built only in the tabbed sub-panel mode.
//
// Items are listed in the natural order of their keys (numbers compared as numbers, so
// "bind 10" follows "bind 9"), and an added item is numbered after every numbered item, so the
// rows keep the order in which they were added when the map is shown again.
#include <string>
#include <vector>

#include <wx/string.h>

#include "panels/list_editor_controls.h"
#include "panels/param_descriptor_gui.h"

class wxCommandEvent;
class wxListEvent;

namespace OrvaneWidgets {

class OrvaneParamsPanel;
class OrvaneParamsPanelEvent;

// The item keys of a multi-map value ("__descriptor_name__" left out), in natural order.
std::vector<std::string> multiMapItemKeys(const any_map& value);

class MultiMapDescriptorGUI : public ParamDescriptorGUI, public ListEditorControls {
public:
    MultiMapDescriptorGUI(const ParamDescriptorGUIArgs& args, const wxString& resourcesPath);

    // Anything but a map becomes the "default" map, or an empty map; items are left alone.
    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    // Reports on the next event-loop pass, then renames the rows.
    void changed() override;

    // The child panel, once createGUI made it.
    OrvaneParamsPanel* getSubPanel() const { return m_pSubPanel; }

private:
    // The row name of an item; false when it is the default "name N".
    bool getListName(const std::string& key, int index, const boost::any& value,
                     std::wstring& name) const;
    // Exchanges rows `row` - 1 and `row` and the values of their items.
    void swapItems(int row);
    void updateNameList();
    void notebookSelChanged(int page);

    void OnParamsEvent(OrvaneParamsPanelEvent& event);
    void OnList(wxListEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);

    long selectedRow() const;
    void selectRow(long row);
    // The list's one column, as wide as the list's client area.
    void resetColumn();
    std::vector<any_map> itemDescriptors() const;

    wxString m_resourcesPath;
    OrvaneParamsPanel* m_pSubPanel;
};

}  // namespace OrvaneWidgets
