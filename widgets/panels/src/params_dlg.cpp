#include "panels/params_dlg.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <ci/param.h>

#include "panels/params_panel.h"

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

OrvaneParamsDlgBase::OrvaneParamsDlgBase(wxWindow* parent, int id, const wxString& title,
                                         const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    addSpacer(m_mainSizer);

    m_buttonsPanel = new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize,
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
    m_buttonsSizer->Realize();
    // Centred; in a vertical box only the horizontal centring applies.
    panelSizer->Add(m_buttonsSizer, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    addSpacer(panelSizer);
    m_buttonsPanel->SetSizer(panelSizer, true);
    m_buttonsPanel->Layout();
    panelSizer->Fit(m_buttonsPanel);

    m_mainSizer->Add(m_buttonsPanel, 0, wxEXPAND, 5);
    SetSizer(m_mainSizer, true);
    Layout();
    m_mainSizer->Fit(this);
    Centre(wxBOTH);
    m_okButton->Bind(wxEVT_BUTTON, &OrvaneParamsDlgBase::OnOK, this);
}

OrvaneParamsDlgBase::~OrvaneParamsDlgBase() {
    m_okButton->Unbind(wxEVT_BUTTON, &OrvaneParamsDlgBase::OnOK, this);
}

void OrvaneParamsDlgBase::OnOK(wxCommandEvent& event) { event.Skip(); }

OrvaneParamsDlg::OrvaneParamsDlg(wxWindow* parent, const std::vector<any_map>& descriptors,
                                 const any_map& parameters, long style,
                                 const ParamDescriptorGUIStyle& guiStyle,
                                 const wxString& resourcesPath,
                                 boost::shared_ptr<ci::UnitsManager> unitsManager,
                                 boost::shared_ptr<OrvaneGraphicLayout> layout,
                                 ButtonCallback buttonCallback)
    : OrvaneParamsDlgBase(parent, -1, wxGetTranslation("Parameters"), wxDefaultPosition,
                          wxDefaultSize, style) {
    const long flags = (guiStyle.m_bCenterHorizontal ? 1 : 0) |
                       (guiStyle.m_bCenterVertical ? 2 : 0) | (guiStyle.m_bFixedWidthTabs ? 4 : 0) |
                       (guiStyle.m_bEmptyMapOnTypeChoice ? 8 : 0);
    m_pParamsPanel = new OrvaneParamsPanel(
        this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, flags, guiStyle.m_flow,
        guiStyle.m_subPanelsMode, guiStyle.m_controlsBorder, guiStyle.m_notebookBorder,
        "OrvaneParamsPanel", guiStyle, buttonCallback);
    setGraphicLayout(layout);
    m_pParamsPanel->setUnitsManager(unitsManager);
    m_pParamsPanel->setLayoutCallback([this]() { paramsPanelLayoutCallback(); });
    m_pParamsPanel->setResourcesPath(resourcesPath);
    m_pParamsPanel->setDescriptors(descriptors, parameters);
    m_mainSizer->Insert(1, m_pParamsPanel, 1, wxEXPAND | wxALL, 5);
    // The button row lies in the buttons panel's own sizer.
    if (allReadOnly(descriptors))
        m_buttonsPanel->GetSizer()->Hide(m_buttonsSizer, true);
    if (layout)
        layout->initControl(m_buttonsSizer);
    Layout();
    m_mainSizer->Fit(this);
}

OrvaneParamsDlg::~OrvaneParamsDlg() {}

const std::vector<any_map>& OrvaneParamsDlg::getDescriptors() const {
    return m_pParamsPanel->getDescriptors();
}

void OrvaneParamsDlg::setParamsChangedCallback(boost::function<void()> callback) {
    m_pParamsPanel->setParamsChangedCallback(callback);
}

void OrvaneParamsDlg::setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager) {
    m_pParamsPanel->setUnitsManager(unitsManager);
}

void OrvaneParamsDlg::setParameters(const any_map& parameters) {
    m_pParamsPanel->setParameters(parameters);
}

const any_map& OrvaneParamsDlg::getParameters() const {
    return m_pParamsPanel->rootMap();
}

bool OrvaneParamsDlg::showParameter(const std::vector<std::string>& path) {
    return m_pParamsPanel->showParameter(path);
}

wxWindow* OrvaneParamsDlg::getParameterMainWidget(const std::vector<std::string>& path) const {
    return m_pParamsPanel->getParameterMainWidget(path);
}

void OrvaneParamsDlg::setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) {
    if (layout)
        layout->initControl(static_cast<wxWindow*>(this));
    m_pParamsPanel->setGraphicLayout(layout);
}

void OrvaneParamsDlg::closeChildWindows() { m_pParamsPanel->closeChildWindows(); }

bool OrvaneParamsDlg::selectInputContent(const std::vector<std::string>& path) {
    return m_pParamsPanel->selectInputContent(path);
}

void OrvaneParamsDlg::OnOK(wxCommandEvent& event) {
    m_pParamsPanel->syncParameters();
    event.Skip();
    EndModal(wxID_OK);
}

void OrvaneParamsDlg::paramsPanelLayoutCallback() {
    Freeze();
    Layout();
    m_mainSizer->Fit(this);
    Refresh(true, nullptr);
    Thaw();
}

}  // namespace OrvaneWidgets
