#pragma once
// A custom-drawn integer slider: a borderless panel with a one-pixel track, a thumb of a chosen
// shape and, optionally, a spin arrow at each end. Dragging the thumb, clicking the track or a
// spin arrow changes the value and sends the toolkit's scroll events from the slider itself, so
// that an owner handles it like a native slider. A vertical slider has its maximum at the top.
#include <chrono>
#include <functional>

#include <boost/optional.hpp>

#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/slider.h>

class wxDC;

namespace OrvaneWidgets {

class OrvaneSlider : public wxPanel {
public:
    enum ThumbType { THUMB_POINTER = 0, THUMB_ELLIPSE = 1, THUMB_ROUNDED = 2 };
    typedef std::chrono::steady_clock Clock;

    OrvaneSlider(wxWindow* parent, int id, int value, int minValue, int maxValue,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0, const wxValidator& validator = wxDefaultValidator,
                 const wxString& name = "slider");
    ~OrvaneSlider() override;

    // Clamped to the range; repaints, sends nothing.
    void setValue(int value);
    int getValue() const { return m_value; }
    int getMaxValue() const { return m_maxValue; }
    void setColors(const wxColour& thumbColour, const wxColour& trackColour);
    void setThumbType(ThumbType type);
    void setThumbSize(const wxSize& size);
    void setUseTransparency(bool on);
    // A positive step reserves a 10 px arrow zone at each end, for good.
    void setSpinStep(int step);

    int screenExtents() const;
    int valueToScreen(int value) const;
    int screenToValue(int position) const;
    void getThumbRect(wxRect& rect) const;
    // Sends a scroll event of `type` carrying the value, at once, from the slider.
    void postEvent(wxEventType type);

    // The time source of the drag throttle (a steady clock unless a test sets another).
    void setClock(const std::function<Clock::time_point()>& now);
    bool isDragging() const { return m_dragState == 1; }
    // The paint on any device context.
    void draw(wxDC& dc);

private:
    void onPaint(wxPaintEvent& event);
    void onMouseLeftDown(wxMouseEvent& event);
    void onMouseLeftUp(wxMouseEvent& event);
    void onMouseMotion(wxMouseEvent& event);
    void onMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void onMouseWheel(wxMouseEvent& event);
    void onEnterWindow(wxMouseEvent& event);
    void onLeaveWindow(wxMouseEvent& event);

    int along(const wxPoint& p) const { return m_vertical ? p.y : p.x; }
    int extent() const;
    // Which part the pointer is over while hovered: 0 start arrow, 1 end arrow, 2 thumb, -1 none.
    int hotPart() const;

    int m_value;
    int m_minValue;
    int m_maxValue;
    bool m_vertical;
    bool m_hover;
    int m_dragState;
    int m_pressPosition;
    int m_dragStartThumb;
    wxColour m_thumbColour;
    wxColour m_trackColour;
    ThumbType m_thumbType;
    wxSize m_thumbSize;
    bool m_useTransparency;
    int m_spinStep;
    int m_spinZone;
    boost::optional<Clock::time_point> m_lastTrackEventTime;
    std::function<Clock::time_point()> m_now;
};

}  // namespace OrvaneWidgets
