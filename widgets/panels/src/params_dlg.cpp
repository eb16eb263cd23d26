/*
 * Puts a parameter panel into a window and builds a modal dialog with a row of buttons around it.
 * The window layer forwards its calls to m_pParamsPanel, which createParamsPanel makes, so that
 * must run before any forwarded call. The dialog's constructor does this after its base has made
 * the main sizer and the buttons. On OK the controls are read into the panel's map before the
 * modal loop ends, so getParameters is current for the code that opened the dialog.
 */
#include "panels/params_dlg.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <controls/graphic_layout.h>

#include "panels/params_panel.h"

namespace OrvaneWidgets {

// ---- OrvaneParamsWindow ----

const std::vector<any_map>& OrvaneParamsWindow::getDescriptors() const {
    return m_pParamsPanel->getDescriptors();
}

void OrvaneParamsWindow::setParamsChangedCallback(boost::function<void()> callback) {
    m_pParamsPanel->setParamsChangedCallback(callback);
}

void OrvaneParamsWindow::setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager) {
    m_pParamsPanel->setUnitsManager(unitsManager);
}

void OrvaneParamsWindow::setParameters(const any_map& parameters) {
    m_pParamsPanel->setParameters(parameters);
}

// Hands out a reference, so a caller that must keep the values past later edits has to copy them.
const any_map& OrvaneParamsWindow::getParameters() const { return m_pParamsPanel->rootMap(); }

bool OrvaneParamsWindow::showParameter(const std::vector<std::string>& path) {
    return m_pParamsPanel->showParameter(path);
}

wxWindow* OrvaneParamsWindow::getParameterMainWidget(const std::vector<std::string>& path) const {
    return m_pParamsPanel->getParameterMainWidget(path);
}

void OrvaneParamsWindow::setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) {
    if (layout)
        layout->initControl(getParamsWindow());
    m_pParamsPanel->setGraphicLayout(layout);
}

void OrvaneParamsWindow::closeChildWindows() { m_pParamsPanel->closeChildWindows(); }

void OrvaneParamsWindow::createParamsPanel(
    wxWindow* parent, const std::vector<any_map>& descriptors, const any_map& parameters,
    const ParamDescriptorGUIStyle& guiStyle, const wxString& resourcesPath,
    boost::shared_ptr<ci::UnitsManager> unitsManager, boost::shared_ptr<OrvaneGraphicLayout> layout,
    ButtonCallback buttonCallback, boost::function<void()> layoutCallback) {
    // The panel's constructor takes these four options from the flags and overwrites those in
    // guiStyle, so they must be packed here with the same bits. Horizontal centring plus an empty
    // map on type choice gives 1 + 8 = 9.
    const long flags = (guiStyle.m_bCenterHorizontal ? 1 : 0) |
                       (guiStyle.m_bCenterVertical ? 2 : 0) | (guiStyle.m_bFixedWidthTabs ? 4 : 0) |
                       (guiStyle.m_bEmptyMapOnTypeChoice ? 8 : 0);
    m_pParamsPanel = new OrvaneParamsPanel(
        parent, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, flags, guiStyle.m_flow,
        guiStyle.m_subPanelsMode, guiStyle.m_controlsBorder, guiStyle.m_notebookBorder,
        "OrvaneParamsPanel", guiStyle, buttonCallback);
    setGraphicLayout(layout);
    m_pParamsPanel->setUnitsManager(unitsManager);
    m_pParamsPanel->setLayoutCallback(layoutCallback);
    m_pParamsPanel->setResourcesPath(resourcesPath);
    // Comes last because it builds the controls, which need the settings above. It ends in a
    // layout step that calls layoutCallback before this returns, so whatever the callback uses,
    // such as m_mainSizer, must exist by now.
    m_pParamsPanel->setDescriptors(descriptors, parameters);
}

// ---- OrvaneParamsDlgBase ----

OrvaneParamsDlgBase::OrvaneParamsDlgBase(wxWindow* parent, int id, const wxString& title,
                                         const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    // This spacer is item 0 and the buttons panel item 1; the derived dialog relies on that order
    // when it inserts its panel.
    m_mainSizer->Add(0, 10, 0, wxEXPAND, 5);
    createButtonsPanel(this);
    m_mainSizer->Add(m_buttonsPanel, 0, wxEXPAND, 5);
    SetSizer(m_mainSizer, true);
    Layout();
    m_mainSizer->Fit(this);
    Centre(wxBOTH);
    m_okButton->Bind(wxEVT_BUTTON, &OrvaneParamsDlgBase::OnOK, this);
}

OrvaneParamsDlgBase::~OrvaneParamsDlgBase() {
    // Unbind finds the handler only with the same event, method and object as the Bind in the
    // constructor.
    m_okButton->Unbind(wxEVT_BUTTON, &OrvaneParamsDlgBase::OnOK, this);
}

void OrvaneParamsDlgBase::OnOK(wxCommandEvent& event) { event.Skip(); }

// ---- OrvaneParamsDlg ----

OrvaneParamsDlg::OrvaneParamsDlg(wxWindow* parent, const std::vector<any_map>& descriptors,
                                 const any_map& parameters, long style,
                                 const ParamDescriptorGUIStyle& guiStyle,
                                 const wxString& resourcesPath,
                                 boost::shared_ptr<ci::UnitsManager> unitsManager,
                                 boost::shared_ptr<OrvaneGraphicLayout> layout,
                                 ButtonCallback buttonCallback)
    : OrvaneParamsDlgBase(parent, -1, wxGetTranslation("Parameters"), wxDefaultPosition,
                          wxDefaultSize, style) {
    createParamsPanel(this, descriptors, parameters, guiStyle, resourcesPath, unitsManager, layout,
                      buttonCallback, [this]() { paramsPanelLayoutCallback(); });
    // Index 1 lies between the top spacer and the buttons. The proportion of 1 gives the panel the
    // spare height, while the buttons keep theirs.
    m_mainSizer->Insert(1, m_pParamsPanel, 1, wxEXPAND | wxALL, 5);
    finishButtonsRow(descriptors, layout);
#ifdef _WIN32
    makeOkButtonDefault();
#endif
    Layout();
    m_mainSizer->Fit(this);
}

OrvaneParamsDlg::~OrvaneParamsDlg() {}

bool OrvaneParamsDlg::selectInputContent(const std::vector<std::string>& path) {
    return m_pParamsPanel->selectInputContent(path);
}

void OrvaneParamsDlg::OnOK(wxCommandEvent& event) {
    // Must come before EndModal: the code waiting on the dialog reads the map as soon as the modal
    // loop ends.
    m_pParamsPanel->syncParameters();
    event.Skip();
    EndModal(wxID_OK);
}

void OrvaneParamsDlg::paramsPanelLayoutCallback() {
    // Freezing hides the steps between laying out the children and fitting the dialog to its new
    // minimum size.
    Freeze();
    Layout();
    m_mainSizer->Fit(this);
    Refresh(true, nullptr);
    Thaw();
}

}  // namespace OrvaneWidgets
