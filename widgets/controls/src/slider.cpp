/*
 * Draws a slider with an optional arrow zone at both ends, and turns mouse actions into a value
 * and scroll events. valueToScreen and screenToValue convert between the value and the thumb's
 * start pixel, and drawing, hit tests and drags build on them. A press stores its position and may
 * start a drag; motion updates the value; release settles it and posts the final events. On a
 * vertical slider the maximum is at the top, so both conversions mirror the axis.
 */
#include "controls/slider.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/slider.h>
#include <wx/utils.h>

namespace OrvaneWidgets {

namespace {

// At most one thumb-track event per this many milliseconds during a drag.
const long kTrackEventIntervalMs = 100;

// A filled polygon on a graphics context, or on the DC when there is none.
void fillPolygon(wxGraphicsContext* gc, wxDC& dc, const std::vector<wxPoint>& points) {
    // Needs at least one point, and the caller must have set the brush on the context or the DC
    // beforehand.
    if (gc) {
        wxGraphicsPath path = gc->CreatePath();
        path.MoveToPoint(points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) path.AddLineToPoint(points[i].x, points[i].y);
        path.CloseSubpath();
        gc->FillPath(path, wxODDEVEN_RULE);
    } else {
        dc.DrawPolygon(int(points.size()), points.data(), 0, 0, wxODDEVEN_RULE);
    }
}

}  // namespace

// Of the caller's style only the vertical flag is used; the panel gets its own fixed style. The
// initial value is taken as given, without the clamping that setValue does.
OrvaneSlider::OrvaneSlider(wxWindow* parent, int id, int value, int minValue, int maxValue,
                           const wxPoint& pos, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name)
    : m_value(value), m_minValue(minValue), m_maxValue(maxValue),
      m_vertical((style & wxSL_VERTICAL) != 0), m_hover(false), m_dragState(0),
      m_pressPosition(0), m_dragStartThumb(0), m_thumbColour(100, 100, 100, 255),
      m_trackColour(30, 30, 30, 255), m_thumbType(THUMB_POINTER), m_thumbSize(10, 10),
      m_useTransparency(false), m_spinStep(0), m_spinZone(0), m_now(&Clock::now) {
    wxPanel::Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, name);
#ifdef _WIN32
    SetDoubleBuffered(true);
#endif
    Bind(wxEVT_PAINT, &OrvaneSlider::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, &OrvaneSlider::onMouseLeftDown, this);
    Bind(wxEVT_LEFT_UP, &OrvaneSlider::onMouseLeftUp, this);
    Bind(wxEVT_MOTION, &OrvaneSlider::onMouseMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &OrvaneSlider::onMouseCaptureLost, this);
    Bind(wxEVT_MOUSEWHEEL, &OrvaneSlider::onMouseWheel, this);
    Bind(wxEVT_ENTER_WINDOW, &OrvaneSlider::onEnterWindow, this);
    Bind(wxEVT_LEAVE_WINDOW, &OrvaneSlider::onLeaveWindow, this);
}

OrvaneSlider::~OrvaneSlider() {
    if (HasCapture())
        ReleaseMouse();
}

// Clamps to the range and repaints, but posts no event, so a scroll handler can call it without
// starting a loop.
void OrvaneSlider::setValue(int value) {
    m_value = std::min(m_maxValue, std::max(m_minValue, value));
    Refresh();
}

void OrvaneSlider::setColors(const wxColour& thumbColour, const wxColour& trackColour) {
    // An unset colour keeps the slider's own.
    if (thumbColour.IsOk())
        m_thumbColour = thumbColour;
    if (trackColour.IsOk())
        m_trackColour = trackColour;
}

void OrvaneSlider::setThumbType(ThumbType type) { m_thumbType = type; }

void OrvaneSlider::setThumbSize(const wxSize& size) { m_thumbSize = size; }

void OrvaneSlider::setUseTransparency(bool on) { m_useTransparency = on; }

// A positive step opens a zone of 10 pixels for an arrow at each end. Zero or less changes the
// step but leaves an existing zone in place.
void OrvaneSlider::setSpinStep(int step) {
    m_spinStep = step;
    if (step > 0)
        m_spinZone = 10;
}

// Replaces the time source that limits track events. It must be callable: motion asks it for the
// time even outside a drag, and an empty function would throw.
void OrvaneSlider::setClock(const std::function<Clock::time_point()>& now) { m_now = now; }

int OrvaneSlider::extent() const {
    const wxSize client = GetClientSize();
    return m_vertical ? client.y : client.x;
}

// The pixels left for the thumb's start. The x of the thumb size is its length along the slider in
// both orientations. A client length of 200 with a thumb of 10 and zones of 10 leaves 170.
int OrvaneSlider::screenExtents() const { return extent() - m_thumbSize.x - 2 * m_spinZone; }

// The range must not be empty, as it is the divisor. With 170 positions and a range of 0 to 100,
// value 50 gives 84 of 169, so pixel 94 on a horizontal slider and 95 on a vertical one.
int OrvaneSlider::valueToScreen(int value) const {
    const int E = screenExtents() - 1;
    int p = int(double(E) * double(value - m_minValue) / double(m_maxValue - m_minValue));
    p = std::min(E, std::max(0, p));
    return m_vertical ? m_spinZone + E - p : m_spinZone + p;
}

// Fractions are dropped here as well, so a round trip may lose a step: on the same horizontal
// slider, pixel 94 gives 49.7 and so 49. Positions beyond the ends clamp, so a drag may run past
// the slider.
int OrvaneSlider::screenToValue(int position) const {
    const int E = screenExtents() - 1;
    int v = int(m_minValue + double(m_maxValue - m_minValue) * double(position - m_spinZone) /
                                 double(E));
    v = std::min(m_maxValue, std::max(m_minValue, v));
    return m_vertical ? m_minValue + m_maxValue - v : v;
}

void OrvaneSlider::getThumbRect(wxRect& rect) const {
    const wxPoint o = GetClientAreaOrigin();
    const wxSize client = GetClientSize();
    const int p = valueToScreen(m_value);
    // The size is given as length and thickness, so the two swap places when the slider is
    // vertical.
    const int a = m_thumbSize.x, t = m_thumbSize.y;
    if (m_vertical)
        rect = wxRect(o.x + client.x / 2 - t / 2, o.y + p, t, a);
    else
        rect = wxRect(o.x + p, o.y + client.y / 2 - t / 2, a, t);
}

// Handlers run before this returns and receive m_value, so the value must be set first.
void OrvaneSlider::postEvent(wxEventType type) {
    wxScrollEvent event(type, 0, 0, 0);
    event.SetEventObject(this);
    event.SetId(GetId());
    event.SetPosition(m_value);
    ProcessEvent(event);
}

void OrvaneSlider::onMouseLeftDown(wxMouseEvent& event) {
    event.Skip();
    // Kept for presses off the thumb too, since the release uses it to decide what was clicked.
    m_pressPosition = along(event.GetPosition());
    wxRect thumb;
    getThumbRect(thumb);
    const int start = m_vertical ? thumb.y : thumb.x;
    if (m_pressPosition >= start && m_pressPosition <= start + m_thumbSize.x - 1) {
        Refresh();
        // The drag is measured from this point, so the thumb does not jump to the mouse when it is
        // gripped off its edge.
        m_dragStartThumb = valueToScreen(m_value);
        m_dragState = 1;
        if (!HasCapture())
            CaptureMouse();
    }
}

void OrvaneSlider::onMouseMotion(wxMouseEvent& event) {
    event.Skip();
    const Clock::time_point now = m_now();
    if (m_dragState != 1)
        return;
    m_value = screenToValue(m_dragStartThumb + along(event.GetPosition()) - m_pressPosition);
    // The value follows every move, but events are spaced out. With moves at 0, 60, 100 and 101 ms
    // after an empty start, those at 0 and 101 post one. The release posts the final value, so
    // nothing is lost in between.
    const bool due =
        !m_lastTrackEventTime ||
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_lastTrackEventTime)
                .count() > kTrackEventIntervalMs;
    if (due) {
        postEvent(wxEVT_SCROLL_THUMBTRACK);
        m_lastTrackEventTime = now;
    }
    Refresh();
}

void OrvaneSlider::onMouseLeftUp(wxMouseEvent& event) {
    const int coordinate = along(event.GetPosition());
    if (m_dragState == 1) {
        if (HasCapture())
            ReleaseMouse();
        m_dragState = 0;
        Refresh();
        // Taken from the release point, because the last motion may have been elsewhere. Listeners
        // get the final track event before the release event.
        m_value = screenToValue(m_dragStartThumb + coordinate - m_pressPosition);
        postEvent(wxEVT_SCROLL_THUMBTRACK);
        postEvent(wxEVT_SCROLL_THUMBRELEASE);
    } else {
        const wxSize client = GetClientSize();
        // Clicks count only in a band around the middle, as thick as the larger of the thumb's
        // sides and the zone. With a thickness of 30 and K = 10 the band runs from 10 to 20.
        const int K = std::max(std::max(m_thumbSize.x, m_thumbSize.y), m_spinZone);
        const int across = m_vertical ? event.GetPosition().x : event.GetPosition().y;
        const int c = m_vertical ? client.x : client.y;
        if (across >= (c - K) / 2 && across <= c - (c - K) / 2) {
            // The zone at the low-coordinate end holds the arrow that points there: toward the
            // minimum on a horizontal slider, toward the maximum (the top) on a vertical one.
            const int lowStep = m_vertical ? m_spinStep : -m_spinStep;
            // Judged by where the button went down, not where it came up. A press in a zone steps
            // the value within the range; one on the track moves the thumb's start to that point.
            if (m_pressPosition < m_spinZone)
                m_value = std::min(m_maxValue, std::max(m_minValue, m_value + lowStep));
            else if (m_pressPosition > extent() - m_spinZone)
                m_value = std::min(m_maxValue, std::max(m_minValue, m_value - lowStep));
            else
                m_value = screenToValue(m_pressPosition);
            postEvent(wxEVT_SCROLL_THUMBTRACK);
            postEvent(wxEVT_SCROLL_THUMBRELEASE);
        }
    }
    Refresh();
    event.Skip();
}

// The value from the last motion stays, and no release event is posted.
void OrvaneSlider::onMouseCaptureLost(wxMouseCaptureLostEvent&) {
    m_dragState = 0;
    Refresh();
}

void OrvaneSlider::onMouseWheel(wxMouseEvent& event) { event.Skip(); }

void OrvaneSlider::onEnterWindow(wxMouseEvent& event) {
    m_hover = true;
    Refresh();
    event.Skip();
}

void OrvaneSlider::onLeaveWindow(wxMouseEvent& event) {
    m_hover = false;
    Refresh();
    event.Skip();
}

// Returns 2 for the thumb, 0 for the arrow at the low-coordinate end, 1 for the other arrow and -1
// for none. During a drag the thumb counts as hot wherever the mouse is, as long as the hover flag
// is set.
int OrvaneSlider::hotPart() const {
    if (!m_hover)
        return -1;
    if (m_dragState == 1)
        return 2;
    // Painting has no mouse event to read, so the position is asked for in screen coordinates and
    // made relative to the slider.
    const int pos = along(wxGetMousePosition() - GetScreenPosition());
    wxRect thumb;
    getThumbRect(thumb);
    const int start = m_vertical ? thumb.y : thumb.x;
    if (pos > start && pos < start + m_thumbSize.x)
        return 2;
    if (pos < m_spinZone)
        return 0;
    if (pos > extent() - m_spinZone)
        return 1;
    return -1;
}

void OrvaneSlider::draw(wxDC& dc) {
    wxRect thumb;
    getThumbRect(thumb);
    // The slider fades only when transparency is on and it is neither hovered nor dragged.
    const bool bright = m_hover || !m_useTransparency || m_dragState == 1;
    const int alpha = bright ? 255 : 100;
    const wxColour normal(m_thumbColour.Red(), m_thumbColour.Green(), m_thumbColour.Blue(), alpha);
    // Capped at 255 per channel: 100 becomes 160 and 200 becomes 255.
    const wxColour highlight(std::min(255, m_thumbColour.Red() + 60),
                             std::min(255, m_thumbColour.Green() + 60),
                             std::min(255, m_thumbColour.Blue() + 60), 255);
    const wxColour track(m_trackColour.Red(), m_trackColour.Green(), m_trackColour.Blue(), alpha);

    std::unique_ptr<wxGraphicsContext> gc;
    if (wxPaintDC* paint = dynamic_cast<wxPaintDC*>(&dc))
        gc.reset(wxGraphicsContext::Create(*paint));
    else if (wxMemoryDC* memory = dynamic_cast<wxMemoryDC*>(&dc))
        gc.reset(wxGraphicsContext::Create(*memory));
    auto setFill = [&](const wxColour& c) {
        if (gc)
            gc->SetBrush(wxBrush(c));
        else
            dc.SetBrush(wxBrush(c));
    };
    auto rectangle = [&](int x, int y, int w, int h) {
        if (gc)
            gc->DrawRectangle(x, y, w, h);
        else
            dc.DrawRectangle(x, y, w, h);
    };
    if (gc)
        gc->SetPen(*wxTRANSPARENT_PEN);
    // The DC gets a transparent pen too, as the shapes fall back to it when there is no context
    // and would then have an outline.
    dc.SetPen(*wxTRANSPARENT_PEN);

    const wxPoint o = GetClientAreaOrigin();
    const wxSize client = GetClientSize();
    const int w = client.x, h = client.y, z = m_spinZone, a = m_thumbSize.x;
    setFill(track);
    // The track is one pixel thick and runs between the thumb's centre positions at the two ends,
    // so it starts half a thumb length after the zone. With a width of 200, a thumb of 10 and
    // zones of 10 it covers 170 pixels from 15.
    if (m_vertical)
        rectangle(o.x + w / 2, o.y + z + a / 2, 1, h - a - 2 * z);
    else
        rectangle(o.x + z + a / 2, o.y + h / 2, w - a - 2 * z, 1);

    const int d = hotPart();
    if (z > 0) {
        std::vector<wxPoint> start, end;
        if (m_vertical) {
            // Up at the top (toward the maximum), down at the bottom.
            const int left = o.x + (w - z) / 2, mid = left + z / 2;
            start = {{mid, o.y}, {left, o.y + z - 2}, {left + z, o.y + z - 2}};
            end = {{mid, o.y + h - 2}, {left, o.y + h + 1 - z}, {left + z, o.y + h + 1 - z}};
        } else {
            const int top = o.y + (h - z) / 2, mid = top + z / 2;
            // The tip touches the outer edge and the base stops short of the zone's inner end,
            // which leaves a gap before the track.
            start = {{o.x, mid}, {o.x + z - 2, top}, {o.x + z - 2, top + z}};
            end = {{o.x + w - 2, mid}, {o.x + w + 1 - z, top}, {o.x + w + 1 - z, top + z}};
        }
        setFill(d == 0 ? highlight : normal);
        fillPolygon(gc.get(), dc, start);
        setFill(d == 1 ? highlight : normal);
        fillPolygon(gc.get(), dc, end);
    }

    setFill(d == 2 ? highlight : normal);
    const int x = thumb.x, y = thumb.y, tw = thumb.width, th = thumb.height;
    switch (m_thumbType) {
    case THUMB_ROUNDED: {
        const int r = std::min(tw, th) / 4;
        if (gc)
            gc->DrawRoundedRectangle(x, y, tw, th, r);
        else
            dc.DrawRoundedRectangle(x, y, tw, th, r);
        break;
    }
    case THUMB_ELLIPSE:
        if (gc)
            gc->DrawEllipse(x, y, tw, th);
        else
            dc.DrawEllipse(x, y, tw, th);
        break;
    case THUMB_POINTER:
        // A five-sided shape that points right on a vertical slider and up on a horizontal one.
        // About two thirds of its depth is a plain block and the rest narrows to the tip.
        if (m_vertical) {
            fillPolygon(gc.get(), dc,
                        {{x, y + th - 1}, {x + 2 * (tw / 3), y + th - 1},
                         {x + tw - 1, (2 * y + th) / 2}, {x + 2 * (tw / 3), y}, {x, y}});
        } else {
            // Height where the block ends and the tip begins: a thumb 10 high gives y + 9 - 6 = y
            // + 3.
            const int b = y + th - 1 - 2 * (th / 3);
            fillPolygon(gc.get(), dc,
                        {{x, y + th - 1}, {x + tw, y + th - 1}, {x + tw, b}, {(2 * x + tw) / 2, y},
                         {x, b}});
        }
        break;
    }
}

void OrvaneSlider::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    draw(dc);
}

}  // namespace OrvaneWidgets
