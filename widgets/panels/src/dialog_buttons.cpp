/*
 * Builds the OK and Cancel row of a parameter dialog, then adjusts it to the parameters being
 * edited. createButtonsPanel must run first: finishButtonsRow and makeOkButtonDefault dereference
 * the panel and the sizer that it stores in members which start out null. The button sizer is
 * nested in the panel's vertical sizer, so the row can be hidden or themed as one unit.
 */
#include "panels/params_dlg.h"

#include <boost/any.hpp>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <controls/graphic_layout.h>

namespace OrvaneWidgets {

namespace {

// A spacer of height 10.
void addSpacer(wxSizer* sizer) { sizer->Add(0, 10, 0, wxEXPAND, 5); }

// A missing "read_only" key, or one that holds something other than a bool, counts as editable:
// the pointer form of any_cast gives null on a type mismatch instead of throwing.
bool allReadOnly(const std::vector<any_map>& descriptors) {
    for (const any_map& d : descriptors) {
        any_map::const_iterator it = d.find("read_only");
        const bool* b = it != d.end() ? boost::any_cast<bool>(&it->second) : nullptr;
        if (!b || !*b)
            return false;
    }
    return true;
}

// The first window of the row whose id is wxID_OK, when it is a button.
wxButton* firstOkButton(const wxSizer& row) {
    // The row may also hold spacers, which have no window and so no id to compare.
    for (const wxSizerItem* item : row.GetChildren())
        if (item->IsWindow() && item->GetWindow()->GetId() == wxID_OK)
            return dynamic_cast<wxButton*>(item->GetWindow());
    return nullptr;
}

}  // namespace

OrvaneParamsDlgButtons::OrvaneParamsDlgButtons()
    : m_buttonsPanel(nullptr),
      m_buttonsSizer(nullptr),
      m_okButton(nullptr),
      m_cancelButton(nullptr) {}

void OrvaneParamsDlgButtons::createButtonsPanel(wxWindow* dialog) {
    m_buttonsPanel = new wxPanel(dialog, -1, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxCLIP_CHILDREN, "panel");
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    addSpacer(panelSizer);
    m_buttonsSizer = new wxStdDialogButtonSizer();
    m_okButton = new wxButton(m_buttonsPanel, wxID_OK, wxEmptyString, wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, "button");
    m_cancelButton = new wxButton(m_buttonsPanel, wxID_CANCEL, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "button");
    m_buttonsSizer->AddButton(m_okButton);
    m_buttonsSizer->AddButton(m_cancelButton);
    // AddButton only files a button under its id; Realize puts both into the sizer in the
    // platform's order. Until then firstOkButton would find no children to search.
    m_buttonsSizer->Realize();
    // Centred; in a vertical box only the horizontal centring applies.
    panelSizer->Add(m_buttonsSizer, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    addSpacer(panelSizer);
    m_buttonsPanel->SetSizer(panelSizer, true);
    m_buttonsPanel->Layout();
    panelSizer->Fit(m_buttonsPanel);
}

void OrvaneParamsDlgButtons::finishButtonsRow(
    const std::vector<any_map>& descriptors,
    const boost::shared_ptr<OrvaneGraphicLayout>& layout) {
    // The button row lies in the buttons panel's own sizer.
    if (allReadOnly(descriptors))
        m_buttonsPanel->GetSizer()->Hide(m_buttonsSizer, true);
    if (layout)
        layout->initControl(m_buttonsSizer);
}

void OrvaneParamsDlgButtons::makeOkButtonDefault() {
    if (wxButton* ok = firstOkButton(*m_buttonsSizer))
        ok->SetDefault();
}

}  // namespace OrvaneWidgets
