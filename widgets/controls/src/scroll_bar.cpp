/*
 * Draws a scroll bar that stands in for the hidden native bars of a target window, or works alone
 * through a position callback. Target events lead to updateScroll, which turns the view position
 * and hidden extent into thumb pixels; mouse drags and clicks go the other way through shiftThumb,
 * which scrolls the target. Both directions share m_pixelRatio, the hidden content pixels per
 * pixel of free track. Each draw first compares the target with the last stored state, so changes
 * that came without an event are picked up too.
 */
#include "controls/scroll_bar.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/scrolwin.h>
#include <wx/utils.h>

#ifdef __WXGTK3__
#include <dlfcn.h>
#endif

namespace OrvaneWidgets {

namespace {

// Shortest thumb, in pixels.
const int kMinThumb = 40;

// The target's scroll events that the bar follows (not the thumb release).
const wxEventTypeTag<wxScrollWinEvent> kScrollTypes[] = {
    wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_LINEUP,   wxEVT_SCROLLWIN_LINEDOWN,
    wxEVT_SCROLLWIN_PAGEUP,     wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_TOP,
    wxEVT_SCROLLWIN_BOTTOM};

#ifdef __WXGTK3__
// GTK's "never" policy, which the toolkit sets for hidden scroll bars, also keeps a scrolled
// window's content from growing past the visible area, so the target's children would be laid
// out squeezed into it. GTK's "external" policy hides the bars and keeps the content scrollable.
// The toolkit already loaded GTK into the process; its two functions are looked up there.
void keepContentScrollable(wxWindow* target) {
    typedef unsigned long (*GetType)();
    typedef int (*IsA)(void*, unsigned long);
    typedef void (*SetPolicy)(void*, int, int);
    const int kPolicyExternal = 3;  // GTK_POLICY_EXTERNAL
    // Static, so the symbols are looked up once per process. A symbol that is not found stays null
    // and the function then does nothing.
    static GetType scrolledType =
        reinterpret_cast<GetType>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_type"));
    static IsA isA = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static SetPolicy setPolicy =
        reinterpret_cast<SetPolicy>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_policy"));
    void* widget = target->GetHandle();
    // The type check comes first because the handle may belong to another kind of widget, on which
    // the policy call would be invalid.
    if (widget && scrolledType && isA && setPolicy && isA(widget, scrolledType()))
        setPolicy(widget, kPolicyExternal, kPolicyExternal);
}
#endif

// Mixes in whole numbers, so the fraction is dropped: background 240, colour 40 and alpha 100 give
// 240 - 78 = 162. Alpha 255 gives the colour itself.
int blend(int bg, int c, int a) {
    const int v = bg + (c - bg) * a / 255;
    return std::min(255, std::max(0, v));
}

}  // namespace

// Shared by all bars. A negative value means a radius of a quarter of the thumb's shorter side;
// zero gives square corners.
double OrvaneScrollBar::m_dDefaultCornersRadius = -1.0;

OrvaneScrollBar::OrvaneScrollBar(wxWindow* parent, Orientation orientation, wxWindow* target,
                                 bool refreshOnTargetPaint, int id, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : m_orientation(orientation), m_targetWindow(target),
      m_refreshOnTargetPaint(refreshOnTargetPaint), m_targetViewStart(0), m_thumbStart(0),
      m_thumbEnd(0), m_trackLength(0), m_hiddenExtent(0), m_targetVirtualSize(0, 0),
      m_pixelRatio(1.0), m_hover(false), m_dragState(0), m_dragStartMouse(0),
      m_dragStartThumb(0), m_thumbColour(40, 40, 40, 255), m_lineColour(60, 60, 60, 255),
      m_legacyDrawing(false), m_endMargin(0) {
    wxWindow::Create(parent, id, pos, size, style, name);
#ifdef _WIN32
    SetDoubleBuffered(true);
#endif
    if (target) {
        if (wxScrollHelperBase* scrolling = targetScrolling()) {
            scrolling->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
#ifdef __WXGTK3__
            // Must follow ShowScrollbars, which sets the policy that this call replaces.
            keepContentScrollable(target);
#endif
            if (refreshOnTargetPaint)
                scrolling->GetTargetWindow()->Bind(wxEVT_PAINT,
                                                   &OrvaneScrollBar::onTargetWindowPaint, this);
        }
        // Bound even when the target cannot scroll; updateScroll then returns early.
        target->Bind(wxEVT_SIZE, &OrvaneScrollBar::onScrolledWindowSize, this);
        for (const auto& type : kScrollTypes)
            target->Bind(type, &OrvaneScrollBar::onScrolledWindowScrollChanged, this);
    }
    int major = 0;
    wxGetOsVersion(&major);
    // Below major version 6, draw uses the plain DC and mixes the colours itself instead of
    // relying on alpha.
    m_legacyDrawing = major < 6;
    Bind(wxEVT_PAINT, &OrvaneScrollBar::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, &OrvaneScrollBar::onMouseLeftDown, this);
    Bind(wxEVT_LEFT_UP, &OrvaneScrollBar::onMouseLeftUp, this);
    Bind(wxEVT_MOTION, &OrvaneScrollBar::onMouseMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &OrvaneScrollBar::onMouseCaptureLost, this);
    Bind(wxEVT_MOUSEWHEEL, &OrvaneScrollBar::onMouseWheel, this);
    Bind(wxEVT_ENTER_WINDOW, &OrvaneScrollBar::onEnterWindow, this);
    Bind(wxEVT_LEAVE_WINDOW, &OrvaneScrollBar::onLeaveWindow, this);
}

// The handlers bound on the target go with the bar: the toolkit unbinds them when their handler
// object is destroyed, whichever of the two windows goes first.
OrvaneScrollBar::~OrvaneScrollBar() {
    // A window must not be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

// Null both without a target and with one that is not a scrolling window; callers test for it
// before each use.
wxScrollHelperBase* OrvaneScrollBar::targetScrolling() const {
    return m_targetWindow ? dynamic_cast<wxScrollHelperBase*>(m_targetWindow) : nullptr;
}

// Does not repaint, so new colours show at the next paint.
void OrvaneScrollBar::setColors(const wxColour& thumbColour, const wxColour& lineColour) {
    // An unset colour keeps the bar's own.
    if (thumbColour.IsOk())
        m_thumbColour = thumbColour;
    if (lineColour.IsOk())
        m_lineColour = lineColour;
}

// Only the sign of the step counts: a positive one reserves 5 pixels at the ends, any other leaves
// the margin as it is.
void OrvaneScrollBar::setSpinStep(int step) {
    if (step > 0)
        m_endMargin = 5;
}

// Called from shiftThumb only, so it reports moves made on the bar and not those that come from
// the target.
void OrvaneScrollBar::setPositionCallback(const boost::function<void(int)>& callback) {
    m_positionCallback = callback;
}

int OrvaneScrollBar::getScrollBarSize() const {
    const wxSize client = GetClientSize();
    return m_orientation == VERTICAL ? client.y - 2 * m_endMargin : client.x;
}

// Takes the position and the hidden extent in content pixels. An owner without a scrolling target
// calls this form directly.
void OrvaneScrollBar::updateScroll(int position, int hidden) {
    const int L = getScrollBarSize();
    m_trackLength = L;
    m_hiddenExtent = hidden;
    // The thumb gives up one pixel per hidden pixel until it reaches the minimum. A track of 200
    // with 100 hidden gives 100; with 300 hidden it gives 40.
    const int len = std::max(kMinThumb, L - hidden);
    if (hidden >= 1 && L - len > 0) {
        // Spreads the hidden pixels over the track the thumb leaves free. With 300 hidden and a
        // thumb of 40 on a track of 200 the ratio is 300 / 160 = 1.875, so position 150 puts the
        // thumb at 80.
        m_pixelRatio = double(hidden) / double(L - len);
        m_thumbStart = int(position / m_pixelRatio) + m_endMargin;
        // The end is the thumb's last pixel, not the one after it: a start of 80 and a length of
        // 40 give 119. Equal start and end mean that there is no thumb.
        m_thumbEnd = std::min(m_thumbStart + len, L - m_endMargin) - 1;
    } else {
        // Nothing hidden, or a track too short for the shortest thumb: no thumb, and the
        // ratio keeps its value.
        m_thumbStart = m_thumbEnd = 0;
    }
    Refresh(true, nullptr);
}

void OrvaneScrollBar::updateScroll() {
    wxScrollHelperBase* scrolling = targetScrolling();
    if (!scrolling)
        return;
    int vx = 0, vy = 0, ppuX = 0, ppuY = 0;
    scrolling->GetViewStart(&vx, &vy);
    scrolling->GetScrollPixelsPerUnit(&ppuX, &ppuY);
    // The view start and virtual size are stored as the state that resynchronise compares with
    // later.
    m_targetViewStart = m_orientation == VERTICAL ? vy : vx;
    m_targetVirtualSize = scrolling->GetTargetWindow()->GetVirtualSize();
    const wxSize full = m_targetWindow->GetSize();
    // The view start counts scroll units, so it is multiplied by the pixels per unit to get
    // content pixels.
    const int position = m_orientation == VERTICAL ? vy * ppuY : vx * ppuX;
    const int hidden = m_orientation == VERTICAL ? m_targetVirtualSize.y - full.y
                                                 : m_targetVirtualSize.x - full.x;
    updateScroll(position, hidden);
}

void OrvaneScrollBar::getThumbRect(wxRect& rect) const {
    const wxPoint o = GetClientAreaOrigin();
    const wxSize client = GetClientSize();
    if (m_orientation == VERTICAL)
        rect = wxRect(o.x, m_thumbStart, client.x - 1, m_thumbEnd - m_thumbStart);
    else
        rect = wxRect(m_thumbStart, o.y, m_thumbEnd - m_thumbStart, client.y - 1);
}

// Moves the thumb to base + delta, kept within the bar, and scrolls the target to match. A drag
// passes the whole distance since the press with the thumb start at that moment, so rounding does
// not add up from one mouse move to the next.
void OrvaneScrollBar::shiftThumb(int delta, int base) {
    // Without a thumb there is no mapping between the bar and the target: nothing moves.
    if (m_thumbStart == m_thumbEnd)
        return;
    const wxSize client = GetClientSize();
    const int limit = m_orientation == VERTICAL ? client.y - 1 : client.x;
    const int len = m_thumbEnd - m_thumbStart;
    int s = std::max(0, base + delta);
    if (s + len > limit)
        s = limit - len;
    m_thumbStart = s;
    m_thumbEnd = s + len;
    if (wxScrollHelperBase* scrolling = targetScrolling()) {
        int vx = 0, vy = 0, ppuX = 0, ppuY = 0;
        scrolling->GetViewStart(&vx, &vy);
        scrolling->GetScrollPixelsPerUnit(&ppuX, &ppuY);
        const int ppu = m_orientation == VERTICAL ? ppuY : ppuX;
        // A rate of zero means that the target does not scroll in this direction, and it would
        // also be a division by zero.
        if (ppu > 0) {
            // Rounds up so that the end can be reached. With 305 hidden pixels, 10 per unit and
            // the thumb at the end of its track, 30.5 becomes 31; rounding down would leave the
            // last 5 pixels hidden.
            const int unit = int(std::ceil(m_pixelRatio * m_thumbStart / double(ppu)));
            if (m_orientation == VERTICAL)
                vy = unit;
            else
                vx = unit;
            // The other direction gets its current value back. The view start now differs from the
            // stored one, so the next draw recomputes the thumb, which snaps to a whole unit.
            scrolling->Scroll(vx, vy);
        }
    }
    if (m_positionCallback)
        m_positionCallback(int(m_thumbStart * m_pixelRatio));
    // Otherwise the repaint is left to the target: scrolling makes it paint, and its paint handler
    // refreshes the bar. Update paints at once, so the thumb keeps up with the mouse.
    if (!m_refreshOnTargetPaint) {
        Refresh(true, nullptr);
        Update();
    }
}

// The refresh waits until the current event is done, so it does not cut into the target's
// painting. Skip lets the target's own paint handler run.
void OrvaneScrollBar::onTargetWindowPaint(wxPaintEvent& event) {
    CallAfter([this]() { Refresh(true, nullptr); });
    event.Skip();
}

void OrvaneScrollBar::onScrolledWindowSize(wxSizeEvent& event) {
    updateScroll();
    event.Skip();
}

void OrvaneScrollBar::onScrolledWindowScrollChanged(wxScrollWinEvent& event) {
    updateScroll();
    event.Skip();
}

// Catches scrolling from code and changes of the content size, for which no scroll event arrives.
// The update requests another paint, but this cannot go on forever, because it stores the very
// values compared here.
void OrvaneScrollBar::resynchronise() {
    if (wxScrollHelperBase* scrolling = targetScrolling()) {
        int vx = 0, vy = 0;
        scrolling->GetViewStart(&vx, &vy);
        const int viewStart = m_orientation == VERTICAL ? vy : vx;
        if (viewStart != m_targetViewStart ||
            scrolling->GetTargetWindow()->GetVirtualSize() != m_targetVirtualSize)
            updateScroll();
    } else if (!m_targetWindow && getScrollBarSize() != m_trackLength) {
        // Without a target the bar's own length is the thing to watch. The position is worked back
        // from the thumb with the old ratio, and the last hidden extent is used again.
        updateScroll(int(m_thumbStart * m_pixelRatio), m_hiddenExtent);
    }
}

// Full strength while dragging, or under the mouse if there is a thumb; otherwise the bar is
// faint.
int OrvaneScrollBar::paintAlpha() const {
    return (m_dragState == 1 || (m_hover && m_thumbStart != m_thumbEnd)) ? 255 : 100;
}

void OrvaneScrollBar::draw(wxDC& dc) {
    resynchronise();
    wxRect thumb;
    getThumbRect(thumb);
    const int a = paintAlpha();
    wxColour thumbFill, lineFill;
    // The plain DC path gets opaque colours already mixed with the background, to look as the
    // alpha would.
    if (m_legacyDrawing) {
        const wxColour bg = GetBackgroundColour();
        thumbFill = wxColour(blend(bg.Red(), m_thumbColour.Red(), a),
                             blend(bg.Green(), m_thumbColour.Green(), a),
                             blend(bg.Blue(), m_thumbColour.Blue(), a), 255);
        lineFill = wxColour(blend(bg.Red(), m_lineColour.Red(), a),
                            blend(bg.Green(), m_lineColour.Green(), a),
                            blend(bg.Blue(), m_lineColour.Blue(), a), 255);
    } else {
        thumbFill = wxColour(m_thumbColour.Red(), m_thumbColour.Green(), m_thumbColour.Blue(), a);
        lineFill = wxColour(m_lineColour.Red(), m_lineColour.Green(), m_lineColour.Blue(), a);
    }
    const wxPoint o = GetClientAreaOrigin();
    const wxSize client = GetClientSize();
    const int w = client.x, h = client.y, m = m_endMargin;
    double lx, ly, lw, lh;
    if (m_orientation == VERTICAL) {
        lx = o.x + (w - 1) * 0.5 - 1;
        ly = o.y + m;
        lw = 2;
        lh = h - m;
    } else {
        lx = o.x + m;
        ly = o.y + (h - 1) * 0.5 - 1;
        lw = w - 2 * m;
        lh = 2;
    }
    const double r = m_dDefaultCornersRadius >= 0
                         ? m_dDefaultCornersRadius
                         : std::min(thumb.width, thumb.height) * 0.25;
    const int thumbWidth = m_orientation == HORIZONTAL ? thumb.width - 1 : thumb.width;
    const bool hasThumb = m_thumbStart != m_thumbEnd;

    // Released when draw returns, before the DC that the caller owns. It stays null for other
    // kinds of DC or when creation fails, and the plain DC is used instead.
    std::unique_ptr<wxGraphicsContext> gc;
    if (!m_legacyDrawing) {
        if (wxPaintDC* paint = dynamic_cast<wxPaintDC*>(&dc))
            gc.reset(wxGraphicsContext::Create(*paint));
        else if (wxMemoryDC* memory = dynamic_cast<wxMemoryDC*>(&dc))
            gc.reset(wxGraphicsContext::Create(*memory));
    }
    if (gc) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(lineFill));
        // The line goes first so that the thumb covers it.
        gc->DrawRectangle(lx, ly, lw, lh);
        gc->SetBrush(wxBrush(thumbFill));
        if (hasThumb)
            gc->DrawRoundedRectangle(thumb.x, thumb.y, thumbWidth, thumb.height, r);
    } else {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(lineFill));
        dc.DrawRectangle(int(lx), int(ly), int(lw), int(lh));
        dc.SetBrush(wxBrush(thumbFill));
        if (hasThumb)
            dc.DrawRoundedRectangle(thumb.x, thumb.y, thumbWidth, thumb.height, r);
    }
}

void OrvaneScrollBar::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    draw(dc);
}

void OrvaneScrollBar::onMouseLeftDown(wxMouseEvent& event) {
    wxRect thumb;
    getThumbRect(thumb);
    const int c = along(event.GetPosition());
    const int start = m_orientation == VERTICAL ? thumb.y : thumb.x;
    const int len = m_orientation == VERTICAL ? thumb.height : thumb.width;
    // Without a thumb the length is 0, so no point passes this test and no drag starts.
    if (c >= start && c <= start + len - 1) {
        m_dragState = 1;
        m_dragStartMouse = c;
        m_dragStartThumb = m_thumbStart;
        // The capture keeps motion and release events coming when the mouse leaves the bar during
        // a drag.
        if (!HasCapture())
            CaptureMouse();
    }
    event.Skip();
}

void OrvaneScrollBar::onMouseMotion(wxMouseEvent& event) {
    if (m_dragState == 1)
        shiftThumb(along(event.GetPosition()) - m_dragStartMouse, m_dragStartThumb);
    event.Skip();
}

void OrvaneScrollBar::onMouseLeftUp(wxMouseEvent& event) {
    if (m_dragState == 1) {
        if (HasCapture())
            ReleaseMouse();
        m_dragState = 0;
        Refresh(true, nullptr);
    } else {
        // A click without a drag pages by one thumb length toward the mouse. With the thumb from
        // 80 to 119, a click at 150 moves its start to 119.
        const int len = m_thumbEnd - m_thumbStart;
        if (along(event.GetPosition()) > m_thumbStart)
            shiftThumb(len, m_thumbStart);
        else
            shiftThumb(-len, m_thumbStart);
    }
    event.Skip();
}

// The capture is already gone here, so it is not released again. The thumb stays where the drag
// left it.
void OrvaneScrollBar::onMouseCaptureLost(wxMouseCaptureLostEvent&) {
    m_dragState = 0;
    Refresh(true, nullptr);
}

void OrvaneScrollBar::onMouseWheel(wxMouseEvent& event) { event.Skip(); }

void OrvaneScrollBar::onEnterWindow(wxMouseEvent& event) {
    m_hover = true;
    Refresh(true, nullptr);
    event.Skip();
}

void OrvaneScrollBar::onLeaveWindow(wxMouseEvent& event) {
    m_hover = false;
    Refresh(true, nullptr);
    event.Skip();
}

}  // namespace OrvaneWidgets
