#pragma once
// Editor of a "file" parameter: the string editor's label and text control, a browse button
// that asks for a file (or, with "control_type" "folder", a folder) and a clear button "X".
// The dialogs go through showFileDialog (file_dialog_seam.h).
#include "panels/string_descriptor_gui.h"

class wxCommandEvent;

namespace OrvaneWidgets {

class FileDescriptorGUI : public StringDescriptorGUI {
public:
    explicit FileDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

private:
    void OnBrowseFile(wxCommandEvent& event);
    void OnClearFile(wxCommandEvent& event);

    // Shows and commits `path` as the parameter's text, reported once.
    void commitPath(const wxString& path);
};

}  // namespace OrvaneWidgets
