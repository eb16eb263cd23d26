/*
 * Builds a dialog in two stages: the base constructor lays out an empty scrolled window, its two
 * scroll bars and the button row, then the derived constructor puts the parameter panel into that
 * window and sizes the dialog for it. Later layout changes in the panel come back through a
 * callback that fits the dialog again. Pressing OK reaches the derived handler, which syncs the
 * panel before the event travels on.
 */
#include "params_scrolled_dlg.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <controls/graphic_layout.h>
#include <controls/scroll_bar.h>

#include "panels/params_panel.h"

namespace OrvaneWidgets {

namespace {

// The border of 5 has no effect here because no side flag such as wxALL is given; the same holds
// for the other plain wxEXPAND items below.
void addSpacer(wxSizer* sizer, int w, int h) { sizer->Add(w, h, 0, wxEXPAND, 5); }
void addStretchSpacer(wxSizer* sizer) { sizer->Add(0, 0, 1, wxEXPAND, 5); }

// The window's size fitted to its sizer, as the sizer's Fit gives it, but applied once: the
// toolkit's own fitting of a top-level window comes back when the window is first shown and
// would undo a size set after it.
void fitOnce(wxWindow* window, wxSizer* sizer) {
    window->SetClientSize(sizer->ComputeFittingClientSize(window));
}

}  // namespace

OrvaneParamsScrolledDlgBase::OrvaneParamsScrolledDlgBase(wxWindow* parent, int id,
                                                         const wxString& title,
                                                         const wxPoint& pos, const wxSize& size,
                                                         long style) {
    // The window must exist before any child is created on it, so this comes first.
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
    // The two stretch spacers share the free height equally. The derived constructor inserts its
    // panel between them, which centres the panel vertically while the window is taller than it.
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
    // This is the only item of the row with a proportion, so the bar takes all the width left by
    // the fixed spacers of 5 and 15.
    bottom->Add(m_hScrollBar, 5, wxALIGN_BOTTOM, 1);
    addSpacer(bottom, 15, 0);
    content->Add(bottom, 0, wxEXPAND, 5);
    m_mainSizer->Add(content, 1, wxEXPAND, 5);

    // Must run before the next statement and the Bind below, which use m_buttonsPanel and
    // m_okButton.
    createButtonsPanel(this);
    m_mainSizer->Add(m_buttonsPanel, 0, wxEXPAND, 5);

    SetSizer(m_mainSizer, true);
    Layout();
    fitOnce(this, m_mainSizer);
    Centre(wxBOTH);
    // OnOK is virtual, so a click runs the derived override although the base class binds it.
    m_okButton->Bind(wxEVT_BUTTON, &OrvaneParamsScrolledDlgBase::OnOK, this);
}

OrvaneParamsScrolledDlgBase::~OrvaneParamsScrolledDlgBase() {
    // Names the same method and handler object as the Bind, as Unbind needs to find the entry.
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
    m_vScrollBar->setColors(wxColour(130, 130, 130, 255), wxColour(150, 150, 150, 255));
    m_hScrollBar->setColors(wxColour(130, 130, 130, 255), wxColour(150, 150, 150, 255));
    // The layout is optional; without one the bars keep just the colours set above.
    if (layout) {
        layout->initControl(m_vScrollBar);
        layout->initControl(m_hScrollBar);
    }
    // The panel is made as a child of the scrolled window, so it moves with the scrolling. The
    // callback captures the bare dialog pointer and must not be called once the dialog is gone.
    createParamsPanel(m_scrolledWindow, descriptors, parameters, guiStyle, resourcesPath,
                      unitsManager, layout, buttonCallback,
                      [this]() { paramsPanelLayoutCallback(); });
    // Index 1 is the place between the two stretch spacers; adding or removing a spacer in the
    // base constructor would shift it.
    m_scrolledWindow->GetSizer()->Insert(1, m_pParamsPanel, 0, wxEXPAND | wxALL, 5);

    finishButtonsRow(descriptors, layout);
    makeOkButtonDefault();
    Layout();
    fitOnce(this, m_mainSizer);

    // The panel's own size: a scrolled window asks for little room of its own, so after the fit
    // the panel is squeezed to that window and its size there would say nothing of its needs.
    const wxSize panel = m_pParamsPanel->GetBestSize();
    const wxSize fitted = GetSize();
    // The -1 coordinates keep the current position. With a panel of 300 by 400, a bar 8 wide and a
    // fitted size of 200 by 120, the dialog becomes 348 wide and 520 high.
    SetSize(-1, -1, panel.x + m_vScrollBar->GetSize().x + 40, panel.y + fitted.y);
}

OrvaneParamsScrolledDlg::~OrvaneParamsScrolledDlg() {}

bool OrvaneParamsScrolledDlg::showParameter(const std::vector<std::string>& path) {
    if (path.empty())
        return false;
    wxPoint point(0, 0);
    m_pParamsPanel->getParameterTopLeft(path, point);
    int ux = 0, uy = 0;
    m_scrolledWindow->GetScrollPixelsPerUnit(&ux, &uy);
    // A zero scroll unit would divide by zero. Scroll takes units, not pixels: at 5 pixels a unit,
    // y = 103 becomes unit 20, or pixel 100, so rounding down leaves the corner just inside the
    // view.
    if (ux > 0 && uy > 0)
        m_scrolledWindow->Scroll(point.x / ux, point.y / uy);
    return m_pParamsPanel->showParameter(path);
}

void OrvaneParamsScrolledDlg::OnOK(wxCommandEvent& event) {
    // Comes before Skip, so the panel is synced by the time later handlers see the event.
    m_pParamsPanel->syncParameters();
    event.Skip();
}

void OrvaneParamsScrolledDlg::paramsPanelLayoutCallback() {
    Layout();
    fitOnce(this, m_mainSizer);
    Refresh(true, nullptr);
}

}  // namespace OrvaneWidgets
