#pragma once
// Editor of a "file" parameter: the string editor's label and text control, a browse button
// that asks for a file (or, with "control_type" "folder", a folder) and a clear button "X".
// The dialogs go through showFileDialog (file_dialog_seam.h).
#include "panels/string_descriptor_gui.h"

class wxCommandEvent;

namespace OrvaneWidgets {

class FileDescriptorGUI : public StringDescriptorGUI {
public:
    FileDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                      ChangedCallback changedCallback, ButtonCallback buttonCallback,
                      boost::shared_ptr<ci::UnitsManager> unitsManager, int alternatives);

    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    void OnBrowseFile(wxCommandEvent& event);
    void OnClearFile(wxCommandEvent& event);

private:
    // Shows and commits `path` as the parameter's text, reported once.
    void commitPath(const wxString& path);
};

}  // namespace OrvaneWidgets
