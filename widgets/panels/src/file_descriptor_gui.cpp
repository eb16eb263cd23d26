/*
 * Extends the string editor with a browse and a clear button. createGUI lets the base class build
 * the label and the text control first, then places the two buttons after them, in the base's box
 * sizer if there is one and otherwise in the next free grid columns. Both buttons end in
 * commitPath, which updates the text control and the stored value together and then reports the
 * change. A cancelled dialog commits nothing.
 */
#include "file_descriptor_gui.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <ci/param.h>
#include <controls/graphic_layout.h>

#include "controls_creator.h"
#include "file_dialog_seam.h"
#include "layout_helpers.h"
#include "resource_images.h"

namespace OrvaneWidgets {

FileDescriptorGUI::FileDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : StringDescriptorGUI(args, false) {}

void FileDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                  const ParamDescriptorGUIStyle& style, int row, int col) {
    StringDescriptorGUI::createGUI(parent, sizer, style, row, col);
    // Must be read after the base call, which sets it: it is the offset of the first column the
    // base left free. With 2 columns used and col 0, browse goes to column 2, clear to column 3,
    // and m_usedCols ends as 4.
    const int c = m_usedCols;
    bool readOnly = false;
    ci::get_param<bool>("read_only", m_descriptor, readOnly);
    boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout();

    wxButton* browse = new wxButton(parent, -1, wxString(), wxPoint(0, -100), wxSize(32, -1),
                                    wxBU_EXACTFIT, wxDefaultValidator, "button");
    // Needs the text control to exist already. The limit keeps the button from growing taller than
    // the text beside it; -1 leaves the width unlimited.
    browse->SetMaxSize(wxSize(-1, m_pTextCtrl->GetSize().y + 1));
    // A missing picture leaves the button without one; it still works.
    const wxBitmap icon = loadResourceBitmap(
        m_pControlsCreator ? m_pControlsCreator->getResourcesPath() : wxString(),
        "Icons/paramsPanelBrowse.png");
    if (icon.IsOk())
        browse->SetBitmap(icon, wxLEFT);
    if (layout)
        layout->initControl(browse);
    const int inBox = wxEXPAND | wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM;
    const int gridFlags = inBox | wxRIGHT;
    if (m_pBoxSizer)
        m_pBoxSizer->Add(browse, 0, boxFlags(inBox), style.m_controlsBorder);
    else
        addToGrid(sizer, browse, wxGBPosition(row, col + c), wxGBSpan(1, 1), gridFlags,
                  style.m_controlsBorder);
    browse->Bind(wxEVT_BUTTON, &FileDescriptorGUI::OnBrowseFile, this);
    browse->Enable(!readOnly);

    wxButton* clear = new wxButton(parent, -1, "X", wxPoint(0, -100), wxDefaultSize, wxBU_EXACTFIT,
                                   wxDefaultValidator, "button");
    clear->SetMaxSize(browse->GetMaxSize());
    if (layout)
        layout->initControl(clear);
    if (m_pBoxSizer)
        m_pBoxSizer->Add(clear, 0, boxFlags(gridFlags), style.m_controlsBorder);
    else
        addToGrid(sizer, clear, wxGBPosition(row, col + c + 1), wxGBSpan(1, 1), gridFlags,
                  style.m_controlsBorder);
    clear->Bind(wxEVT_BUTTON, &FileDescriptorGUI::OnClearFile, this);
    clear->Enable(!readOnly);

    // Inside a box sizer the buttons take no grid cells of their own, so the counts set by the
    // base class still hold.
    if (!m_pBoxSizer) {
        m_usedRows = 1;
        m_usedCols = c + 2;
    }
}

void FileDescriptorGUI::commitPath(const wxString& path) {
    if (!m_pTextCtrl)
        return;
    // Committed before the text event that SetValue raises, so that a handler of that event
    // ("update_on_text") finds nothing new and the edit is reported once.
    m_lastValue = path;
    m_pTextCtrl->SetValue(path);
    // The value is stored before changed() runs, so whatever reacts to the change finds the new
    // path.
    m_value = path.ToStdWstring();
    changed();
}

// Turns the descriptor into a dialog request: "control_type" picks between folder and file, and
// any value other than "folder" asks for a file.
void FileDescriptorGUI::OnBrowseFile(wxCommandEvent& event) {
    std::string controlType;
    ci::get_param("control_type", m_descriptor, controlType);
    FileDialogRequest request;
    if (controlType == "folder") {
        request.kind = FileDialogRequest::Folder;
        request.parent = nullptr;
        request.message = "Select a directory";
        request.style = wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST;
        request.name = "wxDirCtrl";
    } else {
        std::wstring extensions;
        request.kind = FileDialogRequest::File;
        // The event comes from the browse button, whose parent window becomes the dialog's parent;
        // if the source is not a window, the dialog gets none.
        wxWindow* button = dynamic_cast<wxWindow*>(event.GetEventObject());
        request.parent = button ? button->GetParent() : nullptr;
        request.message = "Select a file";
        request.wildcard = ci::get_param("extensions", m_descriptor, extensions)
                               ? wxString(extensions)
                               : wxGetTranslation("all files (*.*)|*.*");
        request.style = wxFD_OPEN;
        request.name = "filedlg";
    }
    const FileDialogAnswer answer = showFileDialog(request);
    if (answer.result == wxID_OK)
        commitPath(answer.path);
}

// Clearing takes the same route as choosing a file, so it is reported as a change too.
void FileDescriptorGUI::OnClearFile(wxCommandEvent& /*event*/) { commitPath(wxString()); }

}  // namespace OrvaneWidgets
