/*
 * Paints a plot input on a device context and runs the window that shows it. Each paint computes a
 * fresh layout, draws from it back to front, and then keeps its plot rectangle, offset and scale.
 * Mouse motion uses these kept values to turn the pointer's x into a world x and sample the curves
 * there; the repaint it requests draws the result over the plot. A click on the expand icon shows
 * the same input and units manager in a modal dialog that holds a second control.
 */
#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/dcbuffer.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "plot_control.h"

namespace OrvaneWidgets {

namespace {

// The fourth component is ignored: plot colours are drawn opaque.
wxColour toColour(const ci::math::vec4<float>& c) {
    return wxColour(PlotDescriptorGUIControl::toChannel(c.x()),
                    PlotDescriptorGUIControl::toChannel(c.y()),
                    PlotDescriptorGUIControl::toChannel(c.z()), 255);
}

// The expand icon's centre and arm length for a client area and a divisor.
void iconGeometry(const wxRect& client, int divisor, int& cx, int& cy, int& s) {
    // The lower bound of 3 keeps the icon's inner gap, s / 3, at one pixel or more in tiny
    // windows. For a 600 by 400 client and divisor 30, s is 13 and the centre is (581, 18), as 3 *
    // (13 / 2) is 18.
    s = std::max(std::min(client.width, client.height) / divisor, 3);
    cx = client.x + client.width - 1 - 3 * (s / 2);
    cy = client.y + 3 * (s / 2);
}

int showModal(PlotDescriptorGUIExpandedDlg& dialog) { return dialog.ShowModal(); }

}  // namespace

PlotDescriptorGUIControl::ShowModalFunction PlotDescriptorGUIControl::s_showModal = showModal;

PlotDescriptorGUIControl::PlotDescriptorGUIControl(wxWindow* parent, int id, const wxPoint& pos,
                                                   const wxSize& size, long style,
                                                   const wxString& name)
    : wxWindow(parent, id, pos, size, style, name),
      m_plotRect(0, 0, 0, 0),
      m_offset(0, 0),
      m_scale(0, 0),
      m_expandable(false) {
    // Stops the system from erasing the background before a paint, which would flicker. In return
    // OnPaint has to cover the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PlotDescriptorGUIControl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &PlotDescriptorGUIControl::OnMouseLeftDown, this);
    Bind(wxEVT_MOTION, &PlotDescriptorGUIControl::OnMouseMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &PlotDescriptorGUIControl::OnMouseLeave, this);
}

PlotDescriptorGUIControl::~PlotDescriptorGUIControl() {
    Unbind(wxEVT_PAINT, &PlotDescriptorGUIControl::OnPaint, this);
    Unbind(wxEVT_LEFT_DOWN, &PlotDescriptorGUIControl::OnMouseLeftDown, this);
    Unbind(wxEVT_MOTION, &PlotDescriptorGUIControl::OnMouseMotion, this);
    Unbind(wxEVT_LEAVE_WINDOW, &PlotDescriptorGUIControl::OnMouseLeave, this);
}

// The input is shared, not copied. Since every paint computes its layout again, a change made
// through the same pointer shows at the next paint.
void PlotDescriptorGUIControl::setInput(PlotInputPtr input) {
    m_input = input;
    m_hoverValues.clear();
    m_hoverPoints.clear();
}

unsigned char PlotDescriptorGUIControl::toChannel(float component, BuildTarget target) {
    // In double precision the product is exact, so an exact half is seen as one: 0.5 gives 127,
    // in the Windows build 128.
    const double v = static_cast<double>(component) * 255.0;
    // Written as a negation so that NaN also ends here; converting NaN to an integer is undefined.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    if (target == BuildTarget::Windows)
        return static_cast<unsigned char>(std::floor(v + 0.5));
    // Only an exact half goes down: 127.5 gives ceil(127.0) = 127, while 127.6 gives ceil(127.1) =
    // 128.
    return static_cast<unsigned char>(std::ceil(v - 0.5));
}

// Measures in the font selected in the device context at the time of the call.
void PlotDescriptorGUIControl::getTextExtent(wxDC* dc, const wxString& text, int& width,
                                             int& height) {
    wxCoord w = 0, h = 0;
    dc->GetTextExtent(text, &w, &h);
    width = w;
    height = h;
}

// Without an input nothing is drawn and out is left as it was. The layout is computed with y
// growing downward and a scale of 1.0, and the drawing steps below rely on both.
void PlotDescriptorGUIControl::render(wxDC* dc, const wxRect& R, PlotInputPtr input,
                                      PlotUnitsPtr units, PlotPrecomputationPtr out) {
    if (!input)
        return;
    // Has to come before precompute, whose text measuring depends on the font selected here.
    prepareDC(dc, R, *input);
    PlotDescriptorGUIControlPrecomputation P;
    precompute(input, units, R,
               [dc](const wxString& text, int& w, int& h) { getTextExtent(dc, text, w, h); },
               false, P, 1.0);
    if (out)
        *out = P;
    drawFrameAndTitle(dc, *input, P);
    drawPlotArea(dc, *input, units, P);
    drawValues(dc, *input, P);
    drawLegend(dc, R, *input, P);
}

void PlotDescriptorGUIControl::prepareDC(wxDC* dc, const wxRect& R,
                                         const PlotDescriptorGUIControlInput& input) {
    // The pen is not set here, so the caller's pen outlines the rectangle; OnPaint passes a
    // transparent one.
    dc->SetBrush(*wxWHITE_BRUSH);
    dc->DrawRectangle(R);
    // A font size the toolkit takes, whatever an input made in code holds.
    const int points =
        std::max(kPlotMinFontHeight, std::min(kPlotMaxFontHeight, input.m_fontHeight));
    wxFont font(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                false, wxEmptyString, wxFONTENCODING_DEFAULT);
    dc->SetFont(font);
}

void PlotDescriptorGUIControl::drawFrameAndTitle(wxDC* dc,
                                                 const PlotDescriptorGUIControlInput& input,
                                                 const PlotDescriptorGUIControlPrecomputation& P) {
    dc->SetPen(*wxBLACK_PEN);
    // A filled frame would paint over whatever already lies inside it.
    dc->SetBrush(*wxTRANSPARENT_BRUSH);
    dc->DrawRectangle(P.m_fullRect);
    if (!input.m_title.empty()) {
        int tw = 0, th = 0;
        getTextExtent(dc, input.m_title, tw, th);
        dc->DrawText(input.m_title, titleX(P, tw), P.m_titleY);
    }
}

void PlotDescriptorGUIControl::drawPlotArea(wxDC* dc, const PlotDescriptorGUIControlInput& input,
                                            PlotUnitsPtr units,
                                            const PlotDescriptorGUIControlPrecomputation& P) {
    const wxRect& plot = P.m_plotRect;
    // The clip leaves 2 pixels of margin on each side: a plot area at (50, 20) of 300 by 200 is
    // clipped at (48, 18) with 304 by 204.
    dc->SetClippingRegion(plot.x - 2, plot.y - 2, plot.width + 4, plot.height + 4);
    drawReferenceLines(dc, input, units, P);
    // The reference lines leave their own colours in the device context, so pen and text colour go
    // back to black for the axes.
    dc->SetTextForeground(*wxBLACK);
    dc->SetPen(*wxBLACK_PEN);
    if (hasData(input))
        drawZeroAxes(dc, P);
    drawCurves(dc, input, P);
    // Markers, value labels and the legend are drawn after this and must not be cut off at the
    // plot area. Any clipping the caller had set is dropped too.
    dc->DestroyClippingRegion();
}

void PlotDescriptorGUIControl::drawReferenceLines(
    wxDC* dc, const PlotDescriptorGUIControlInput& input, PlotUnitsPtr units,
    const PlotDescriptorGUIControlPrecomputation& P) {
    const bool data = hasData(input);
    for (size_t i = 0; i < input.m_axisLegends.size(); ++i) {
        const PlotDescriptorGUIControlAxisLegend& a = input.m_axisLegends[i];
        const wxColour colour = toColour(a.m_color);
        dc->SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
        dc->SetTextForeground(colour);
        // Lines of axes other than 0 and 1 stay at (0, 0): nothing to draw.
        if (data && (a.m_axis == 0 || a.m_axis == 1))
            dc->DrawLine(P.m_axisLegendPoints[2 * i], P.m_axisLegendPoints[2 * i + 1]);
        // Does not depend on the line being drawn. The label takes its x from the line's first
        // point but has a y of its own in the layout.
        if (P.m_axisLegendLabelVisible[i])
            dc->DrawText(a.getValue(units), P.m_axisLegendPoints[2 * i].x,
                         P.m_axisLegendLabelY[i]);
    }
}

void PlotDescriptorGUIControl::drawZeroAxes(wxDC* dc,
                                            const PlotDescriptorGUIControlPrecomputation& P) {
    const wxRect& plot = P.m_plotRect;
    const wxPoint zero = zeroAxes(P, false);
    // An axis is drawn only if zero falls within the plot area or right at its edge. With plot.y =
    // 20 and a height of 200, pixels 19 to 220 are accepted.
    if (plot.y - 1 <= zero.y && zero.y <= plot.y + plot.height)
        dc->DrawLine(plot.x, zero.y, plot.x + plot.width, zero.y);
    if (plot.x - 1 <= zero.x && zero.x <= plot.x + plot.width)
        dc->DrawLine(zero.x, plot.y, zero.x, plot.y + plot.height);
}

void PlotDescriptorGUIControl::drawCurves(wxDC* dc, const PlotDescriptorGUIControlInput& input,
                                          const PlotDescriptorGUIControlPrecomputation& P) {
    for (size_t i = 0; i < input.m_curves.size(); ++i) {
        const std::vector<wxPoint>& points = P.m_curvePoints[i];
        if (points.empty())
            continue;
        dc->SetPen(wxPen(toColour(input.m_curves[i].m_color), 1, wxPENSTYLE_SOLID));
        // A polyline needs two points or more, so a curve with a single point is drawn as a dot.
        if (points.size() == 1)
            dc->DrawPoint(points[0]);
        else
            dc->DrawLines(static_cast<int>(points.size()), points.data());
    }
}

void PlotDescriptorGUIControl::drawValues(wxDC* dc, const PlotDescriptorGUIControlInput& input,
                                          const PlotDescriptorGUIControlPrecomputation& P) {
    for (size_t i = 0; i < input.m_values.size(); ++i) {
        const wxColour colour = toColour(input.m_values[i].m_color);
        dc->SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
        dc->SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
        const wxPoint& p = P.m_valuePositions[i];
        // Pen and brush share the colour, so this is a solid 2 by 2 marker: for p = (100, 50) it
        // covers x 99 to 100 and y 49 to 50. It is drawn even when its label is hidden.
        dc->DrawRectangle(p.x - 1, p.y - 1, 2, 2);
        if (P.m_valueLabelVisible[i]) {
            dc->SetTextForeground(*wxBLACK);
            dc->DrawText(P.m_valueLabels[i], p);
        }
    }
}

void PlotDescriptorGUIControl::drawLegend(wxDC* dc, const wxRect& R,
                                          const PlotDescriptorGUIControlInput& input,
                                          const PlotDescriptorGUIControlPrecomputation& P) {
    dc->SetPen(*wxBLACK_PEN);
    // The scale must be the 1.0 that render gives to precompute, or the rows would not fit the
    // legend rectangle.
    const int f = fontPixels(input, 1.0);
    const wxRect& legend = P.m_legendRect;
    for (size_t i = 0; i < input.m_legends.size(); ++i) {
        // Rows outside the drawing rectangle are not drawn; past its bottom none follow.
        const long long rowY = legendRowY(P, f, i, false);
        if (rowY > R.GetBottom())
            break;
        if (rowY + f < R.y)
            continue;
        // The cast cannot overflow, since the two checks above leave only rows close to the
        // drawing rectangle. The row position is wider than int because a long legend can run far
        // past it.
        const int y = static_cast<int>(rowY);
        const PlotDescriptorGUIControlLegend& l = input.m_legends[i];
        dc->SetBrush(wxBrush(toColour(l.m_color), wxBRUSHSTYLE_SOLID));
        // With f = 12 the colour square starts 12 pixels into the legend and the text 36, which
        // leaves a gap as wide as the square; the text is raised by 4.
        dc->DrawRectangle(legend.x + f, y, f, f);
        dc->SetTextForeground(*wxBLACK);
        dc->DrawText(l.m_value, legend.x + 3 * f, y - f / 3);
    }
}

wxRect PlotDescriptorGUIControl::expandHitArea(const wxRect& client) {
    int cx = 0, cy = 0, s = 0;
    iconGeometry(client, 20, cx, cy, s);
    // For a 600 by 400 client s is 20 and the centre (569, 30), so the square starts at (549, 10)
    // and is 41 pixels wide; the extra one is the centre pixel.
    return wxRect(cx - s, cy - s, 2 * s + 1, 2 * s + 1);
}

void PlotDescriptorGUIControl::OnPaint(wxPaintEvent&) {
    // Drawing goes to a bitmap that reaches the screen when dc is destroyed at the end of the
    // handler.
    wxBufferedPaintDC dc(this);
    const wxRect client(wxPoint(0, 0), GetClientSize());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    // Needed even though render paints its own background, because render is skipped when there is
    // no input.
    dc.DrawRectangle(client);
    const wxFont saved = dc.GetFont();

    PlotPrecomputationPtr P(new PlotDescriptorGUIControlPrecomputation());
    if (m_input)
        render(&dc, client, m_input, m_unitsManager, P);
    // Kept for OnMouseMotion, which runs between paints. Without an input the zeroed layout is
    // stored, so no old plot area remains.
    m_plotRect = P->m_plotRect;
    m_offset = P->m_offset;
    m_scale = P->m_scale;

    // Setting the brush is enough here, as render ends with drawLegend, which leaves a black pen.
    // The read-out text uses the input's font, still selected from render.
    dc.SetBrush(*wxBLACK_BRUSH);
    // The read-out exists only for an input (a new input empties it).
    for (size_t i = 0; m_input && i < m_hoverPoints.size(); ++i) {
        const int X = toPixel(m_hoverPoints[i].x()), Y = toPixel(m_hoverPoints[i].y());
        dc.DrawRectangle(X - 1, Y - 1, 2, 2);
        dc.DrawText(hoverText(m_hoverValues[i].y(), m_input->m_unit, m_unitsManager), X,
                    Y - hoverTextGap(*m_input));
    }

    if (m_expandable) {
        int cx = 0, cy = 0, s = 0;
        iconGeometry(client, 30, cx, cy, s);
        // The gap around the centre and also the length of the arrow heads: for s = 13 it is 4, so
        // each arm runs from 4 to 13 pixels off the centre.
        const int t = s / 3;
        // Without an input the pen is still the transparent one from the start of the paint and
        // the icon would be invisible.
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(cx - t, cy, cx - s, cy);
        dc.DrawLine(cx + t, cy, cx + s, cy);
        dc.DrawLine(cx, cy - t, cx, cy - s);
        dc.DrawLine(cx, cy + t, cx, cy + s);
        // Each pass draws one of the two strokes of all four arrow heads.
        for (int sign = -1; sign <= 1; sign += 2) {
            dc.DrawLine(cx - s, cy, cx - s + t, cy + sign * t);
            dc.DrawLine(cx + s, cy, cx + s - t, cy + sign * t);
            dc.DrawLine(cx, cy - s, cx + sign * t, cy - s + t);
            dc.DrawLine(cx, cy + s, cx + sign * t, cy + s - t);
        }
    }
    dc.SetFont(saved);
}

void PlotDescriptorGUIControl::OnMouseLeftDown(wxMouseEvent& event) {
    // Skipped before any early return, so the toolkit's default handling of the press, such as
    // taking the focus, still happens.
    event.Skip();
    if (!m_expandable)
        return;
    const wxRect client(wxPoint(0, 0), GetClientSize());
    if (!expandHitArea(client).Contains(event.GetPosition()))
        return;
    // The dialog lives on the stack, so the modal call below has to finish before this handler
    // returns. Its control is not made expandable, so enlarged plots do not nest.
    PlotDescriptorGUIExpandedDlg dialog(this, m_input, m_unitsManager, -1, _("Plot"),
                                        wxDefaultPosition, wxSize(-1, -1),
                                        wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    s_showModal(dialog);
}

void PlotDescriptorGUIControl::OnMouseMotion(wxMouseEvent& event) {
    event.Skip();
    // Emptied before sampling, so that curves no longer under the pointer leave nothing behind,
    // and so that a missing input gives an empty read-out.
    m_hoverValues.clear();
    m_hoverPoints.clear();
    if (m_input) {
        const double x = event.GetPosition().x;
        // The plot rectangle, offset and scale are those of the last paint, so the read-out
        // matches what is on screen. The final false has to agree with the y direction that render
        // uses.
        sample(m_input, static_cast<float>(x),
               static_cast<float>(toWorldX(x, m_plotRect, m_offset.x(), m_scale.x())), m_plotRect,
               m_offset, m_scale, m_hoverValues, m_hoverPoints, false);
    }
    Refresh();
}

// No further motion events arrive once the pointer is outside, so the last read-out would
// otherwise stay on the plot.
void PlotDescriptorGUIControl::OnMouseLeave(wxMouseEvent& event) {
    m_hoverValues.clear();
    m_hoverPoints.clear();
    Refresh();
    event.Skip();
}

PlotDescriptorGUIExpandedDlg::PlotDescriptorGUIExpandedDlg(wxWindow* parent, PlotInputPtr input,
                                                           PlotUnitsPtr units, int id,
                                                           const wxString& title,
                                                           const wxPoint& pos, const wxSize& size,
                                                           long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // The whole plot depends on the window size, so a resize has to repaint all of it and not just
    // the newly exposed strip.
    m_control = new PlotDescriptorGUIControl(this, -1, wxDefaultPosition, wxDefaultSize,
                                             wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE,
                                             "Plot control");
    m_control->setUnitsManager(units);
    m_control->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // Decides the opening size: with the 5 pixel border on each side, the Fit below makes the
    // dialog's client area 510 by 410. The proportion of 1 lets the plot grow when the dialog is
    // resized.
    m_control->SetMinSize(wxSize(500, 400));
    m_control->setInput(input);
    sizer->Add(m_control, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    Layout();
    sizer->Fit(this);
}

PlotDescriptorGUIExpandedDlg::~PlotDescriptorGUIExpandedDlg() {}

}  // namespace OrvaneWidgets
