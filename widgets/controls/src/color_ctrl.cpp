#include "controls/color_ctrl.h"

#include <wx/sizer.h>
#include <wx/timer.h>

#include "controls/color_panel.h"
#include "controls/graphic_layout.h"

namespace OrvaneWidgets {

std::list<ci::math::vec3<float>> OrvaneColorCtrl::m_history;

namespace {

typedef ci::math::vec3<float> Rgb;

// Exact comparison; a component that is not a number never equals anything.
bool sameColour(const Rgb& a, const Rgb& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

OrvaneColorCtrl::OrvaneColorCtrl(wxWindow* parent, boost::shared_ptr<OrvaneGraphicLayout> layout)
    : m_panel(nullptr), m_timer(nullptr) {
    wxFrame::Create(parent, wxID_ANY, "ColorDialog", wxDefaultPosition, wxDefaultSize,
                    wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxWANTS_CHARS, "frame");
#ifdef _WIN32
    SetDoubleBuffered(true);
#endif
    const std::list<Rgb> common = {Rgb(1, 1, 1), Rgb(0, 0, 0), Rgb(1, 0, 0), Rgb(0, 1, 0),
                                   Rgb(0, 0, 1), Rgb(1, 1, 0), Rgb(0, 1, 1), Rgb(1, 0, 1)};
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_panel = new OrvaneColorPanel(this, layout, common, m_history);
    sizer->Add(m_panel, 0, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();
    sizer->Fit(this);
    Bind(wxEVT_ACTIVATE, &OrvaneColorCtrl::OnActivate, this);
#ifdef __APPLE__
    // A click into another application's window may not deactivate the frame here: a watch
    // timer hides it once it is no longer the active window.
    m_timer = new wxTimer(this, wxID_ANY);
    m_timer->Start(500, wxTIMER_CONTINUOUS);
    Bind(wxEVT_TIMER, &OrvaneColorCtrl::OnTimer, this);
#endif
}

OrvaneColorCtrl::~OrvaneColorCtrl() { delete m_timer; }

bool OrvaneColorCtrl::Show(bool show) {
    if (show) {
        m_panel->setHistory(m_history);
        return wxFrame::Show(true);
    }
    // Only a picker the user has had open chose a colour. A hidden picker is asked to hide
    // again (by its watch timer, by its owner) and would otherwise record its stale colour
    // over what other pickers chose meanwhile.
    if (IsShown()) {
        const Rgb& rgb = m_panel->getRGB();
        if (m_history.empty() || !sameColour(m_history.back(), rgb))
            m_history.push_back(rgb);
        while (m_history.size() > kHistorySize)
            m_history.pop_front();
    }
    return wxFrame::Show(false);
}

bool OrvaneColorCtrl::SetBackgroundColour(const wxColour& colour) {
    // The MSW port sets the frame's colour while it creates the frame, before the panel exists.
    if (m_panel) m_panel->SetBackgroundColour(colour);
    return wxFrame::SetBackgroundColour(colour);
}

void OrvaneColorCtrl::setRGB(const ci::math::vec3<float>& rgb) { m_panel->setRGB(rgb); }

const ci::math::vec3<float>& OrvaneColorCtrl::getRGB() const { return m_panel->getRGB(); }

void OrvaneColorCtrl::setGraphicLayout(const wxColour& text, const wxColour& label,
                                       const wxColour& textBorder, const wxColour& sliderTrack,
                                       const wxColour& sliderThumb) {
    m_panel->setGraphicLayout(text, label, textBorder, sliderTrack, sliderThumb);
}

void OrvaneColorCtrl::OnActivate(wxActivateEvent& event) {
    if (!event.GetActive())
        Show(false);
    event.Skip();
}

void OrvaneColorCtrl::OnTimer(wxTimerEvent& event) {
    if (m_timer && event.GetId() == m_timer->GetId() && !IsActive())
        Show(false);
    event.Skip();
}

}  // namespace OrvaneWidgets
