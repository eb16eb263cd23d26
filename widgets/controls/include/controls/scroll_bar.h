#pragma once
// A custom-drawn scroll bar that stands in for the native scroll bar of one scrolled window,
// its target: it hides the target's own bars, follows its scroll position and size, and scrolls
// it when the thumb is dragged or the track clicked. A thin guide line along the axis and a
// rounded thumb that is faint until the mouse is over the bar.
#include <boost/function.hpp>

#include <wx/colour.h>
#include <wx/window.h>

class wxDC;
class wxScrollHelperBase;

namespace OrvaneWidgets {

class OrvaneScrollBar : public wxWindow {
public:
    enum Orientation { HORIZONTAL = 0, VERTICAL = 1 };

    OrvaneScrollBar(wxWindow* parent, Orientation orientation, wxWindow* target,
                    bool refreshOnTargetPaint, int id = -1, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0,
                    const wxString& name = "scrollBar");
    ~OrvaneScrollBar() override;

    Orientation getOrientation() const { return m_orientation; }
    void setColors(const wxColour& thumbColour, const wxColour& lineColour);
    // A positive step reserves 5 px at both ends of the track, for good.
    void setSpinStep(int step);
    // Told the scroll position in target pixels after every thumb move.
    void setPositionCallback(const boost::function<void(int)>& callback);

    // Follows the target's view start and virtual size.
    void updateScroll();
    // Places the thumb for a target scrolled by `position` pixels with `hidden` out of view.
    void updateScroll(int position, int hidden);
    int getScrollBarSize() const;
    void getThumbRect(wxRect& rect) const;
    // Moves the thumb to base + delta (kept on the track) and scrolls the target with it.
    void shiftThumb(int delta, int base);

    int getThumbStart() const { return m_thumbStart; }
    int getThumbEnd() const { return m_thumbEnd; }
    double getPixelRatio() const { return m_pixelRatio; }
    bool isDragging() const { return m_dragState == 1; }
    // Opacity of thumb and line as the next paint draws them.
    int paintAlpha() const;
    // The paint on any device context.
    void draw(wxDC& dc);

private:
    void onTargetWindowPaint(wxPaintEvent& event);
    void onScrolledWindowSize(wxSizeEvent& event);
    void onScrolledWindowScrollChanged(wxScrollWinEvent& event);
    void onPaint(wxPaintEvent& event);
    void onMouseLeftDown(wxMouseEvent& event);
    void onMouseLeftUp(wxMouseEvent& event);
    void onMouseMotion(wxMouseEvent& event);
    void onMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void onMouseWheel(wxMouseEvent& event);
    void onEnterWindow(wxMouseEvent& event);
    void onLeaveWindow(wxMouseEvent& event);

    wxScrollHelperBase* targetScrolling() const;
    int along(const wxPoint& p) const { return m_orientation == VERTICAL ? p.y : p.x; }
    void resynchronise();

    // Corner radius of every thumb; negative: a quarter of the thumb's smaller side.
    static double m_dDefaultCornersRadius;

    Orientation m_orientation;
    wxWindow* m_targetWindow;
    bool m_refreshOnTargetPaint;
    boost::function<void(int)> m_positionCallback;
    int m_targetViewStart;
    int m_thumbStart;
    int m_thumbEnd;
    int m_trackLength;
    int m_hiddenExtent;
    wxSize m_targetVirtualSize;
    double m_pixelRatio;
    bool m_hover;
    int m_dragState;
    int m_dragStartMouse;
    int m_dragStartThumb;
    wxColour m_thumbColour;
    wxColour m_lineColour;
    bool m_legacyDrawing;
    int m_endMargin;
};

}  // namespace OrvaneWidgets
