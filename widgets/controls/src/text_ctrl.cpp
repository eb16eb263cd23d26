/*
 * Outside Windows this text control paints its own background and caret. A paint event fills the
 * client area with the background colour, adds a caret line if the control is editable, focused
 * and has no selection, then goes on to further handlers. Enabling switches editability, so it
 * also decides whether that caret appears.
 */
#include "controls/text_ctrl.h"

#include <wx/dcclient.h>

namespace OrvaneWidgets {

OrvaneTextCtrl::OrvaneTextCtrl(wxWindow* parent, int id, const wxString& value,
                               const wxPoint& pos, const wxSize& size, long style,
                               const wxValidator& validator, const wxString& name)
    : m_customPaint(false) {
    wxTextCtrl::Create(parent, id, value, pos, size, style, validator, name);
#ifndef _WIN32
    m_customPaint = true;
    Bind(wxEVT_PAINT, &OrvaneTextCtrl::OnPaint, this);
#endif
}

OrvaneTextCtrl::~OrvaneTextCtrl() {}

bool OrvaneTextCtrl::Enable(bool enable) {
    // Returns false when nothing changes; the window itself is only made read-only, not disabled.
    if (enable == IsEditable())
        return false;
    SetEditable(enable);
    return true;
}

wxColour nativeTextBackground(const wxColour& colour, BuildTarget target) {
    if (target == BuildTarget::Windows)
        return colour;
    // The RGB values survive alpha 0, so drawCustom can rebuild the opaque colour from them.
    return wxColour(colour.Red(), colour.Green(), colour.Blue(), 0);
}

bool OrvaneTextCtrl::SetBackgroundColour(const wxColour& colour) {
    return wxWindow::SetBackgroundColour(nativeTextBackground(colour));
}

#ifndef _WIN32
void OrvaneTextCtrl::setCustomPaint(bool on) {
    // Without this check a repeated true would bind OnPaint twice.
    if (on == m_customPaint)
        return;
    m_customPaint = on;
    if (on)
        Bind(wxEVT_PAINT, &OrvaneTextCtrl::OnPaint, this);
    else
        Unbind(wxEVT_PAINT, &OrvaneTextCtrl::OnPaint, this);
}
#endif

bool OrvaneTextCtrl::wantsCaret() const {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    return IsEditable() && from == to && HasFocus();
}

int OrvaneTextCtrl::caretX() const {
    const wxString value = GetValue();
    const long insertion = GetInsertionPoint();
    const wxString before = insertion > 0 ? value.Left(insertion) : wxString();
    const wxString after = value.Mid(insertion);
    const int originX = GetClientAreaOrigin().x;
    const int width = GetClientSize().x;
    const long style = GetWindowStyleFlag();
    // Measured back from the right edge: width 100 with 30 pixels of text after the caret gives
    // originX + 68.
    if (style & wxTE_RIGHT)
        return originX + width - 2 - GetTextExtent(after).x;
    // Width 100, text 40 wide and 10 of it before the caret give originX + 30 + 10.
    if (style & wxTE_CENTRE)
        return originX + (width - GetTextExtent(value).x) / 2 + GetTextExtent(before).x;
    return originX + GetTextExtent(before).x + 1;
}

void OrvaneTextCtrl::drawCustom(wxDC& dc) const {
    const wxColour bg = GetBackgroundColour();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(bg.Red(), bg.Green(), bg.Blue(), 255), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(GetClientAreaOrigin(), GetClientSize());
    if (!wantsCaret())
        return;
    const int x = caretX();
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(x, 2, x, GetTextExtent("X").y);
}

void OrvaneTextCtrl::OnPaint(wxPaintEvent& event) {
    {
        // The inner block destroys the paint DC before the event is skipped.
        wxPaintDC dc(this);
        drawCustom(dc);
    }
    event.Skip();
}

}  // namespace OrvaneWidgets
