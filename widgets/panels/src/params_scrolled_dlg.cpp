#include "panels/params_scrolled_dlg.h"

#include <boost/any.hpp>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <controls/graphic_layout.h>
#include <controls/scroll_bar.h>

#include "panels/controls_creator.h"
#include "panels/params_panel.h"

namespace OrvaneWidgets {

namespace {

void addSpacer(wxSizer* sizer, int w, int h) { sizer->Add(w, h, 0, wxEXPAND, 5); }
void addStretchSpacer(wxSizer* sizer) { sizer->Add(0, 0, 1, wxEXPAND, 5); }

// True when every descriptor is read-only (and so for an empty list).
// The window's size fitted to its sizer, as the sizer's Fit gives it, but applied once: the
// toolkit's own fitting of a top-level window comes back when the window is first shown and
// would undo a size set after it.
void fitOnce(wxWindow* window, wxSizer* sizer) {
    window->SetClientSize(sizer->ComputeFittingClientSize(window));
}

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

OrvaneParamsScrolledDlgBase::OrvaneParamsScrolledDlgBase(wxWindow* parent, int id,
                                                         const wxString& title,
                                                         const wxPoint& pos, const wxSize& size,
                                                         long style) {
    Create(parent, id, title, pos, size, style, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    addSpacer(m_mainSizer, 0, 10);

    wxBoxSizer* content = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* scroll = new wxBoxSizer(wxHORIZONTAL);
    m_scrolledWindow = new wxScrolledWindow(this, -1, wxDefaultPosition, wxDefaultSize,
                                            wxHSCROLL | wxVSCROLL, "panel");
    m_scrolledWindow->SetScrollRate(5, 5);
    wxBoxSizer* scrolledSizer = new wxBoxSizer(wxVERTICAL);
    addStretchSpacer(scrolledSizer);
    addStretchSpacer(scrolledSizer);
    m_scrolledWindow->SetSizer(scrolledSizer);
    m_scrolledWindow->Layout();
    scrolledSizer->Fit(m_scrolledWindow);

    scroll->Add(m_scrolledWindow, 1, wxEXPAND | wxALL, 5);
    m_vScrollBar = new OrvaneScrollBar(this, OrvaneScrollBar::VERTICAL, m_scrolledWindow, true, -1,
                                       wxDefaultPosition, wxSize(8, -1), 0, "scrollBar");
    scroll->Add(m_vScrollBar, 0, wxEXPAND | wxLEFT | wxRIGHT, 1);
    content->Add(scroll, 1, wxEXPAND, 5);

    wxBoxSizer* bottom = new wxBoxSizer(wxHORIZONTAL);
    addSpacer(bottom, 5, 0);
    m_hScrollBar = new OrvaneScrollBar(this, OrvaneScrollBar::HORIZONTAL, m_scrolledWindow, true,
                                       -1, wxDefaultPosition, wxSize(-1, 8), 0, "scrollBar");
    bottom->Add(m_hScrollBar, 5, wxALIGN_BOTTOM, 1);
    addSpacer(bottom, 15, 0);
    content->Add(bottom, 0, wxEXPAND, 5);
    m_mainSizer->Add(content, 1, wxEXPAND, 5);

    m_buttonsPanel = new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxCLIP_CHILDREN, "panel");
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    addSpacer(panelSizer, 0, 10);
    m_buttonsSizer = new wxStdDialogButtonSizer();
    m_okButton = new wxButton(m_buttonsPanel, wxID_OK, wxEmptyString, wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, "button");
    m_cancelButton = new wxButton(m_buttonsPanel, wxID_CANCEL, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "button");
    m_buttonsSizer->AddButton(m_okButton);
    m_buttonsSizer->AddButton(m_cancelButton);
    m_buttonsSizer->Realize();
    panelSizer->Add(m_buttonsSizer, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    addSpacer(panelSizer, 0, 10);
    m_buttonsPanel->SetSizer(panelSizer, true);
    m_buttonsPanel->Layout();
    panelSizer->Fit(m_buttonsPanel);
    m_mainSizer->Add(m_buttonsPanel, 0, wxEXPAND, 5);

    SetSizer(m_mainSizer, true);
    Layout();
    fitOnce(this, m_mainSizer);
    Centre(wxBOTH);
    m_okButton->Bind(wxEVT_BUTTON, &OrvaneParamsScrolledDlgBase::OnOK, this);
}

OrvaneParamsScrolledDlgBase::~OrvaneParamsScrolledDlgBase() {
    m_okButton->Unbind(wxEVT_BUTTON, &OrvaneParamsScrolledDlgBase::OnOK, this);
}

void OrvaneParamsScrolledDlgBase::OnOK(wxCommandEvent& event) { event.Skip(); }

OrvaneParamsScrolledDlg::OrvaneParamsScrolledDlg(
    wxWindow* parent, const std::vector<any_map>& descriptors, const any_map& parameters,
    long style, const ParamDescriptorGUIStyle& guiStyle, const wxString& resourcesPath,
    boost::shared_ptr<ci::UnitsManager> unitsManager, boost::shared_ptr<OrvaneGraphicLayout> layout,
    ButtonCallback buttonCallback)
    : OrvaneParamsScrolledDlgBase(parent, -1, wxGetTranslation("Parameters"), wxDefaultPosition,
                                  wxDefaultSize, style) {
    const long flags = (guiStyle.m_bCenterHorizontal ? 1 : 0) |
                       (guiStyle.m_bCenterVertical ? 2 : 0) | (guiStyle.m_bFixedWidthTabs ? 4 : 0) |
                       (guiStyle.m_bEmptyMapOnTypeChoice ? 8 : 0);
    m_vScrollBar->setColors(wxColour(130, 130, 130, 255), wxColour(150, 150, 150, 255));
    m_hScrollBar->setColors(wxColour(130, 130, 130, 255), wxColour(150, 150, 150, 255));
    if (layout) {
        layout->initControl(m_vScrollBar);
        layout->initControl(m_hScrollBar);
    }
    m_pParamsPanel = new OrvaneParamsPanel(
        m_scrolledWindow, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, flags,
        guiStyle.m_flow, guiStyle.m_subPanelsMode, guiStyle.m_controlsBorder,
        guiStyle.m_notebookBorder, "OrvaneParamsPanel", guiStyle, buttonCallback);
    setGraphicLayout(layout);
    m_pParamsPanel->setUnitsManager(unitsManager);
    m_pParamsPanel->setLayoutCallback([this]() { paramsPanelLayoutCallback(); });
    m_pParamsPanel->setResourcesPath(resourcesPath);
    m_pParamsPanel->setDescriptors(descriptors, parameters);
    m_scrolledWindow->GetSizer()->Insert(1, m_pParamsPanel, 0, wxEXPAND | wxALL, 5);

    if (allReadOnly(descriptors))
        m_buttonsPanel->GetSizer()->Hide(m_buttonsSizer, true);
    if (layout)
        layout->initControl(m_buttonsSizer);
    for (wxSizerItem* item : m_buttonsSizer->GetChildren()) {
        if (item->IsWindow() && item->GetWindow()->GetId() == wxID_OK) {
            if (wxButton* ok = dynamic_cast<wxButton*>(item->GetWindow()))
                ok->SetDefault();
            break;
        }
    }
    Layout();
    fitOnce(this, m_mainSizer);

    // The panel's own size: a scrolled window asks for little room of its own, so after the fit
    // the panel is squeezed to that window and its size there would say nothing of its needs.
    const wxSize panel = m_pParamsPanel->GetBestSize();
    const wxSize fitted = GetSize();
    SetSize(-1, -1, panel.x + m_vScrollBar->GetSize().x + 40, panel.y + fitted.y);
}

OrvaneParamsScrolledDlg::~OrvaneParamsScrolledDlg() {}

const std::vector<any_map>& OrvaneParamsScrolledDlg::getDescriptors() const {
    return m_pParamsPanel->getDescriptors();
}

void OrvaneParamsScrolledDlg::setParamsChangedCallback(boost::function<void()> callback) {
    m_pParamsPanel->setParamsChangedCallback(callback);
}

void OrvaneParamsScrolledDlg::setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager) {
    m_pParamsPanel->setUnitsManager(unitsManager);
}

void OrvaneParamsScrolledDlg::setParameters(const any_map& parameters) {
    m_pParamsPanel->setParameters(parameters);
}

const any_map& OrvaneParamsScrolledDlg::getParameters() const {
    return m_pParamsPanel->rootMap();
}

bool OrvaneParamsScrolledDlg::showParameter(const std::vector<std::string>& path) {
    if (path.empty())
        return false;
    wxPoint point(0, 0);
    m_pParamsPanel->getParameterTopLeft(path, point);
    int ux = 0, uy = 0;
    m_scrolledWindow->GetScrollPixelsPerUnit(&ux, &uy);
    if (ux > 0 && uy > 0)
        m_scrolledWindow->Scroll(point.x / ux, point.y / uy);
    return m_pParamsPanel->showParameter(path);
}

wxWindow* OrvaneParamsScrolledDlg::getParameterMainWidget(
    const std::vector<std::string>& path) const {
    return m_pParamsPanel->getParameterMainWidget(path);
}

void OrvaneParamsScrolledDlg::setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) {
    if (layout)
        layout->initControl(static_cast<wxWindow*>(this));
    m_pParamsPanel->setGraphicLayout(layout);
}

void OrvaneParamsScrolledDlg::closeChildWindows() { m_pParamsPanel->closeChildWindows(); }

void OrvaneParamsScrolledDlg::OnOK(wxCommandEvent& event) {
    m_pParamsPanel->syncParameters();
    event.Skip();
}

void OrvaneParamsScrolledDlg::paramsPanelLayoutCallback() {
    Layout();
    fitOnce(this, m_mainSizer);
    Refresh(true, nullptr);
}

}  // namespace OrvaneWidgets
