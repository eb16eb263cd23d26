#include "dialog_buttons.h"

#include <boost/any.hpp>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <controls/graphic_layout.h>

namespace OrvaneWidgets {

namespace {

// A spacer of height 10.
void addSpacer(wxSizer* sizer) { sizer->Add(0, 10, 0, wxEXPAND, 5); }

bool allReadOnly(const std::vector<any_map>& descriptors) {
    for (const any_map& d : descriptors) {
        any_map::const_iterator it = d.find("read_only");
        const bool* b = it != d.end() ? boost::any_cast<bool>(&it->second) : nullptr;
        if (!b || !*b)
            return false;
    }
    return true;
}

}  // namespace

wxPanel* createButtonsPanel(wxWindow* dialog, wxStdDialogButtonSizer*& buttonsSizer,
                            wxButton*& okButton, wxButton*& cancelButton) {
    wxPanel* buttonsPanel = new wxPanel(dialog, -1, wxDefaultPosition, wxDefaultSize,
                                        wxTAB_TRAVERSAL | wxCLIP_CHILDREN, "panel");
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    addSpacer(panelSizer);
    buttonsSizer = new wxStdDialogButtonSizer();
    okButton = new wxButton(buttonsPanel, wxID_OK, wxEmptyString, wxDefaultPosition,
                            wxDefaultSize, 0, wxDefaultValidator, "button");
    cancelButton = new wxButton(buttonsPanel, wxID_CANCEL, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "button");
    buttonsSizer->AddButton(okButton);
    buttonsSizer->AddButton(cancelButton);
    buttonsSizer->Realize();
    // Centred; in a vertical box only the horizontal centring applies.
    panelSizer->Add(buttonsSizer, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    addSpacer(panelSizer);
    buttonsPanel->SetSizer(panelSizer, true);
    buttonsPanel->Layout();
    panelSizer->Fit(buttonsPanel);
    return buttonsPanel;
}

void finishButtonsRow(wxPanel* buttonsPanel, wxStdDialogButtonSizer* buttonsSizer,
                      const std::vector<any_map>& descriptors,
                      const boost::shared_ptr<OrvaneGraphicLayout>& layout) {
    // The button row lies in the buttons panel's own sizer.
    if (allReadOnly(descriptors))
        buttonsPanel->GetSizer()->Hide(buttonsSizer, true);
    if (layout)
        layout->initControl(buttonsSizer);
}

}  // namespace OrvaneWidgets
