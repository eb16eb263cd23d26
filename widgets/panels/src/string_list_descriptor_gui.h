#pragma once
// Editor of a "string_list" parameter: an ordered list of texts in a framed box, renamed in
// place, with buttons that add an entry at the top, remove the selected one and move it up or
// down. The value is the list of texts; a rename is reported one event-loop turn later, once
// the list holds the new text.
#include <string>

#include <wx/string.h>

#include "panels/list_editor_controls.h"
#include "panels/param_descriptor_gui.h"

class wxCommandEvent;
class wxListEvent;

namespace OrvaneWidgets {

class OrvaneParamsPanelEvent;

class StringListDescriptorGUI : public ParamDescriptorGUI, public ListEditorControls {
public:
    StringListDescriptorGUI(const ParamDescriptorGUIArgs& args, const wxString& resourcesPath);

    // Wide texts become UTF-8 texts; anything but a list of texts becomes "default".
    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    // The value becomes the entries' texts, top to bottom, as wide texts; then reports.
    void changed() override;

private:
    void OnOrvaneParamsPanelEvent(OrvaneParamsPanelEvent& event);
    void OnEndLabelEditStringList(wxListEvent& event);
    void OnAddStringListItem(wxCommandEvent& event);
    void OnRemoveStringListItem(wxCommandEvent& event);
    void OnUpStringListItem(wxCommandEvent& event);
    void OnDownStringListItem(wxCommandEvent& event);
    // Moves the selected entry by `step` rows when it stays inside the list.
    void moveSelected(int step);

    wxString m_resourcesPath;
};

}  // namespace OrvaneWidgets
