// The colour panel's hue wheel with its saturation-value square, the swatch lists, and the
// panel's picking on them.
#include <algorithm>
#include <cmath>
#include <iterator>

#include <wx/dcclient.h>
#include <wx/image.h>

#include "controls/color_panel.h"
#include "color_panel_detail.h"

namespace OrvaneWidgets {

using namespace detail;

namespace {

typedef ci::math::vec3<float> Rgb;

const float kPi = 3.1415927f;
// The ring is the band of radii [kInnerRing * R, R] with R half the image's width.
const float kInnerRing = 0.76f;
// The square's side as a fraction of the image's.
const float kSquare = 0.525f;

// Walks the list from its front, so index must lie in [0, size). Callers test the -1 of indexAt
// before they come here.
const Rgb& nth(const std::list<Rgb>& colors, int index) {
    return *std::next(colors.begin(), index);
}

}  // namespace

ColorWheelPanel::ColorWheelPanel(wxWindow* parent, int id, const wxPoint& pos,
                                 const wxSize& size, long style) {
    wxPanel::Create(parent, id, pos, size, style, "panel");
#ifdef _WIN32
    SetDoubleBuffered(true);
#endif
    Bind(wxEVT_PAINT, &ColorWheelPanel::OnPaint, this);
}

ColorWheelPanel::~ColorWheelPanel() {}

// Works the hue line and the marker out from the panel's current colour at each paint, so no
// position is stored here. The parent itself has to be the colour panel, or nothing is drawn. The
// wxPaintDC is made before the early returns because the toolkit requires a paint handler to
// create one even when it draws nothing.
void ColorWheelPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const OrvaneColorPanel* panel = dynamic_cast<OrvaneColorPanel*>(GetParent());
    const wxBitmap& wheel = OrvaneColorPanel::getHueWheelImage();
    if (!panel || !wheel.IsOk())
        return;
    const wxBrush transparentBrush(*wxWHITE, wxBRUSHSTYLE_TRANSPARENT);
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_TRANSPARENT));
    const int iw = wheel.GetWidth(), ih = wheel.GetHeight();
    dc.DrawBitmap(wheel, 0, 0, false);
    const wxBitmap& square = panel->getSVBitmap();
    if (square.IsOk())
        dc.DrawBitmap(square, (iw - square.GetWidth()) / 2, (ih - square.GetHeight()) / 2,
                      false);

    float h, s, v;
    colorToHSV(panel->getRGB(), h, s, v);
    // Screen y grows downward, so hue 0 points right and hue 90 points down. pick_hue uses the
    // same sense of rotation, which keeps the line under the pointer.
    const float a = h / 180 * kPi;
    const float r = iw / 2.0f;
    // The centre in pixel indices: an image 200 wide has its middle between pixels 99 and 100, at
    // 99.5.
    const float cx = iw / 2.0f - 0.5f, cy = ih / 2.0f - 0.5f;
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.DrawLine(int(kInnerRing * r * std::cos(a) + cx), int(kInnerRing * r * std::sin(a) + cy),
                int(r * std::cos(a) + cx), int(r * std::sin(a) + cy));

    if (!square.IsOk())
        return;
    // A light marker on dark colours, a dark one on bright colours.
    const int k = byteWrapped(int((v + 0.5f) * 255));
    // The shift by half and the wrap keep the grey away from the value under it: v = 0.2 gives
    // 178, while v = 0.8 gives 331, which wraps to 75.
    dc.SetPen(wxPen(wxColour(k, k, k, 255), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(transparentBrush);
    const int w = square.GetWidth(), hh = square.GetHeight();
    // Saturation runs left to right and value top to bottom, as updateSVBitmap fills the square.
    // The offset of 2 centres the 4-pixel circle on the point.
    dc.DrawEllipse(int(cx + (w - 1) * (s - 0.5f)) - 2, int(cy + (hh - 1) * (v - 0.5f)) - 2, 4, 4);
}

// Keeps a pointer to the caller's list, not a copy: the list must outlive this panel, and a change
// to it shows at the next paint.
ColorListPanel::ColorListPanel(const std::list<Rgb>& colors, wxWindow* parent, int id,
                               const wxPoint& pos, const wxSize& size, long style)
    : m_colors(&colors) {
    wxPanel::Create(parent, id, pos, size, style, "panel");
#ifdef _WIN32
    SetDoubleBuffered(true);
#endif
    Bind(wxEVT_PAINT, &ColorListPanel::OnPaint, this);
}

ColorListPanel::~ColorListPanel() {}

// Gives the colour index for a client x, or -1 when there is no colour or no width. An x left of
// the window counts as 0, and one past the last stripe gives the last colour. With 25 colours in
// 10 pixels step is 0, so x = 4 gives 4 * 25 / 10 = 10.
int ColorListPanel::indexAt(int x) const {
    const int n = int(m_colors->size());
    const int width = GetSize().x;
    if (n == 0 || width <= 0)
        return -1;
    x = std::max(0, x);
    const int step = width / n;
    // A window narrower than its colours has swatches under a pixel wide: the pixel picks the
    // colour that its stripe starts in.
    const long index = step > 0 ? x / step : long(x) * n / width;
    return int(std::min<long>(n - 1, index));
}

void ColorListPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_TRANSPARENT));
    const int n = int(m_colors->size());
    if (n == 0)
        return;
    const wxSize size = GetSize();
    const float step = float(size.x) / n;
    int i = 0;
    for (const Rgb& c : *m_colors) {
        dc.SetBrush(wxBrush(wxColour(byteWrapped(int(c[0] * 255)), byteWrapped(int(c[1] * 255)),
                                     byteWrapped(int(c[2] * 255)), 255),
                            wxBRUSHSTYLE_SOLID));
        // Neighbours compute their common edge with the same expression, so no gap or overlap
        // comes from rounding, and the last stripe is stretched to the window's edge.
        const int x0 = int(i * step);
        const int x1 = i == n - 1 ? size.x : int((i + 1) * step);
        dc.DrawRectangle(x0, 0, x1 - x0, size.y);
        ++i;
    }
}

// Rebuilds the square for the hue of m_rgb, at a size taken from the wheel bitmap. A null result
// also switches off the marker and the picking in the square, since both test m_SVBitmap first.
void OrvaneColorPanel::updateSVBitmap() {
    const int iw = m_HBitmap.IsOk() ? m_HBitmap.GetWidth() : 0;
    const int ih = m_HBitmap.IsOk() ? m_HBitmap.GetHeight() : 0;
    const int w = int(kSquare * iw), h = int(kSquare * ih);
    // A square of less than two pixels a side has no saturation or value scale.
    if (w < 2 || h < 2) {
        m_SVBitmap = wxNullBitmap;
        return;
    }
    float hue, s, v;
    colorToHSV(m_rgb, hue, s, v);
    wxImage image(w, h, true);
    unsigned char* pixel = image.GetData();
    for (int i = 0; i < h; ++i) {
        // Dividing by h - 1 makes the first row exactly 0 and the last exactly 1. The size test
        // above keeps this divisor, and the one for saturation, from being zero.
        const float value = float(i) / (h - 1);
        for (int j = 0; j < w; ++j) {
            const float saturation = float(j) / (w - 1);
            const Rgb c = saturation <= 0 ? Rgb(value, value, value)
                                          : colorFromHSV(hue, saturation, value);
            // wxImage keeps its pixels as packed RGB bytes, row after row, so one running pointer
            // matches the order of the loops.
            for (int k = 0; k < 3; ++k) *pixel++ = static_cast<unsigned char>(int(c[k] * 255));
        }
    }
    m_SVBitmap = wxBitmap(image);
}

// Takes the hue from the pointer's angle alone and ignores its distance, so a drag may leave the
// ring. Without orFloor a black or grey colour would come back from RGB with no hue, and the pick
// would be lost.
void OrvaneColorPanel::pick_hue(const wxMouseEvent& event) {
    const wxSize size = m_colorWheel->GetSize();
    const float dx = event.GetX() + 0.5f - size.x / 2.0f;
    const float dy = event.GetY() + 0.5f - size.y / 2.0f;
    float h, s, v;
    colorToHSV(m_rgb, h, s, v);
    // atan2 gives -180 to 180 degrees; a pointer straight above the centre gives -90, which
    // becomes 270.
    float hue = std::atan2(dy, dx) * 180 / kPi;
    if (hue < 0)
        hue += 360;
    m_rgb = colorFromHSV(hue, orFloor(s), orFloor(v));
    updateControls();
    postColorChanged();
}

void OrvaneColorPanel::pick_sv(const wxMouseEvent& event) {
    if (!m_SVBitmap.IsOk())
        return;
    const wxSize size = m_colorWheel->GetSize();
    const float sx = event.GetX() + 0.5f - size.x / 2.0f;
    const float sy = event.GetY() + 0.5f - size.y / 2.0f;
    const int w = m_SVBitmap.GetWidth(), h = m_SVBitmap.GetHeight();
    float hue, s, v;
    colorToHSV(m_rgb, hue, s, v);
    // Inverts the marker's mapping: in a square 105 wide, sx = -52 gives 0, raised to kFloor, and
    // sx = 52 gives 1. The clamp lets a drag outside the square slide along its edge.
    m_rgb = colorFromHSV(hue, clampf(sx / (w - 1) + 0.5f, kFloor, 1),
                         clampf(sy / (h - 1) + 0.5f, kFloor, 1));
    updateControls();
    postColorChanged();
}

// Starts a drag and makes the first pick at once. m_dragMode is 0 when idle, 1 for the ring and 2
// for the square, and it stays fixed until release, so a drag begun on the ring never turns into a
// square pick.
void OrvaneColorPanel::OnColourWheelLeftDown(wxMouseEvent& event) {
    event.Skip();
    if (m_dragMode != 0 || !m_HBitmap.IsOk())
        return;
    const wxSize size = m_colorWheel->GetSize();
    const float dx = event.GetX() + 0.5f - size.x / 2.0f;
    const float dy = event.GetY() + 0.5f - size.y / 2.0f;
    const float d2 = dx * dx + dy * dy;
    const float dist = d2 < 1.1920929e-7f ? 0.0f : std::sqrt(d2);
    const float r = m_HBitmap.GetWidth() / 2.0f;
    if (kInnerRing * r <= dist && dist <= r) {
        m_dragMode = 1;
        // With the capture, motion and release still arrive when the pointer leaves the wheel.
        m_colorWheel->CaptureMouse();
        pick_hue(event);
        return;
    }
    if (!m_SVBitmap.IsOk())
        return;
    // The square's corners lie about 0.74 R from the centre, inside the ring's inner radius of
    // 0.76 R, so the two areas do not overlap.
    const float half = m_SVBitmap.GetWidth() / 2.0f;
    if (-half < dx && dx < half && -half < dy && dy < half) {
        m_dragMode = 2;
        m_colorWheel->CaptureMouse();
        pick_sv(event);
    }
}

void OrvaneColorPanel::OnColourWheelMotion(wxMouseEvent& event) {
    if (m_dragMode == 2)
        pick_sv(event);
    else if (m_dragMode == 1)
        pick_hue(event);
    event.Skip();
}

void OrvaneColorPanel::OnColourWheelLeftUp(wxMouseEvent& event) {
    // Releasing a capture that the window does not hold is an error in the toolkit, hence the
    // HasCapture test.
    if (m_dragMode != 0 && m_colorWheel->HasCapture())
        m_colorWheel->ReleaseMouse();
    m_dragMode = 0;
    event.Skip();
}

void OrvaneColorPanel::OnColourWheelCaptureLost(wxMouseCaptureLostEvent&) {
    // Handled, not skipped: the toolkit insists that the window which lost the capture takes
    // the notification.
    m_dragMode = 0;
}

// One handler for three sources, told apart by the event's object. The previous-colour panel takes
// the newest end of the history, its last entry, or white while the history is empty. An index of
// -1 keeps the current colour.
void OrvaneColorPanel::OnPickColour(wxMouseEvent& event) {
    wxPanel* source = dynamic_cast<wxPanel*>(event.GetEventObject());
    if (source == m_commonList) {
        const int index = m_commonList->indexAt(event.GetX());
        if (index >= 0)
            m_rgb = nth(m_commonColors, index);
    } else if (source == m_historyList) {
        const int index = m_historyList->indexAt(event.GetX());
        if (index >= 0)
            m_rgb = nth(m_historyColors, index);
    } else if (source == m_previousPanel) {
        m_rgb = m_historyColors.empty() ? Rgb(1, 1, 1) : m_historyColors.back();
    }
    updateControls();
    postColorChanged();
    event.Skip();
}

}  // namespace OrvaneWidgets
