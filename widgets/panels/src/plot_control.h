#pragma once
// The plot control: a window that draws a plot input (curves, value markers, reference lines,
// zero axes, title and legend), shows the curve values under the pointer and, with its expand
// icon on, opens the same plot enlarged in a modal dialog. Its layout operations are static and
// need no window: they serve the device-context drawing here and the OpenGL drawing.
#include <map>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/window.h>

#include <ci/math/vec.h>
#include <controls/build_target.h>

#include "plot_input.h"

class wxDC;

namespace ci {
class UnitsManager;
namespace rendering {
template <typename T>
class OGLText;
}
}  // namespace ci

namespace OrvaneWidgets {

// The layout of one plot in one drawing rectangle; zeroed when made, filled once by
// PlotDescriptorGUIControl::precompute.
struct PlotDescriptorGUIControlPrecomputation {
    PlotDescriptorGUIControlPrecomputation();

    int m_titleY;
    std::vector<std::vector<wxPoint>> m_curvePoints;
    std::vector<wxPoint> m_valuePositions;
    std::vector<wxSize> m_valueSizes;
    std::vector<wxString> m_valueLabels;
    std::vector<bool> m_valueLabelVisible;
    std::vector<wxPoint> m_axisLegendPoints;
    std::vector<ci::math::vec4<float>> m_axisLegendColors;
    std::vector<int> m_axisLegendLabelY;
    std::vector<bool> m_axisLegendLabelVisible;
    ci::math::vec2<float> m_offset;
    ci::math::vec2<float> m_scale;
    wxRect m_plotRect;
    wxRect m_legendRect;
    wxRect m_fullRect;
    bool m_computed;
};

typedef boost::shared_ptr<PlotDescriptorGUIControlInput> PlotInputPtr;
typedef boost::shared_ptr<ci::UnitsManager> PlotUnitsPtr;
typedef boost::shared_ptr<PlotDescriptorGUIControlPrecomputation> PlotPrecomputationPtr;
// Width and height of a text in the caller's font.
typedef boost::function<void(const wxString&, int&, int&)> PlotTextSizeFunction;
// Labels placed so far: x -> (y -> width).
typedef std::map<int, std::map<int, int>> PlotLabelGrid;

class PlotDescriptorGUIExpandedDlg;

class PlotDescriptorGUIControl : public wxWindow {
public:
    PlotDescriptorGUIControl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                             long style, const wxString& name);
    ~PlotDescriptorGUIControl() override;

    // Replaces the shown input and empties the hover read-out; requests no repaint.
    void setInput(PlotInputPtr input);
    PlotInputPtr getInput() const { return m_input; }
    // Converts the numbers shown; may be empty.
    void setUnitsManager(PlotUnitsPtr units) { m_unitsManager = units; }
    // With the expand icon on, a click on it opens the plot enlarged.
    void setExpandable(bool expandable) { m_expandable = expandable; }
    bool isExpandable() const { return m_expandable; }
    // The hover read-out: world points and where they are drawn, one per curve under the
    // pointer.
    const std::vector<ci::math::vec2<float>>& getHoverValues() const { return m_hoverValues; }
    const std::vector<ci::math::vec2<float>>& getHoverPoints() const { return m_hoverPoints; }
    // The plot area of the last paint; empty before the first.
    const wxRect& getPlotRect() const { return m_plotRect; }

    // ---- drawing with a device context ----
    static void render(wxDC* dc, const wxRect& rect, PlotInputPtr input, PlotUnitsPtr units,
                       PlotPrecomputationPtr out);
    static void getTextExtent(wxDC* dc, const wxString& text, int& width, int& height);
    // A colour component in 0..1 as an 8-bit channel, rounded to the nearest; an exact half
    // rounds down, in the Windows build up. Outside 0..1 clamped.
    static unsigned char toChannel(float component, BuildTarget target = kBuildTarget);

    // ---- layout ----
    static void precompute(PlotInputPtr input, PlotUnitsPtr units, const wxRect& rect,
                           PlotTextSizeFunction textSize, bool flipped,
                           PlotDescriptorGUIControlPrecomputation& out, double scale);
    static double toScreenX(double x, const wxRect& r, double offset, double scale);
    static double toScreenY(double y, const wxRect& r, double offset, double scale, bool flipped);
    static double toWorldX(double x, const wxRect& r, double offset, double scale);
    static double toWorldY(double y, const wxRect& r, double offset, double scale);
    static void computeOffsetAndScale(PlotInputPtr input, ci::math::vec2<float>& offset,
                                      ci::math::vec2<float>& scale);
    static void computeRects(PlotInputPtr input, const wxRect& rect, wxRect& plot, wxRect& legend,
                             bool flipped, double scale);
    static void computeCurvePoints(PlotInputPtr input, const wxRect& plot,
                                   const ci::math::vec2<float>& offset,
                                   const ci::math::vec2<float>& scale, bool flipped,
                                   std::vector<std::vector<wxPoint>>& out);
    static void computeValues(PlotInputPtr input, PlotUnitsPtr units, PlotLabelGrid& grid,
                              PlotTextSizeFunction textSize,
                              PlotDescriptorGUIControlPrecomputation& out, bool flipped);
    static bool checkValueVisibility(const wxPoint& position, const wxSize& size, int widthBound,
                                     PlotLabelGrid& grid);
    static void sample(PlotInputPtr input, float screenX, float worldX, const wxRect& plot,
                       const ci::math::vec2<float>& offset, const ci::math::vec2<float>& scale,
                       std::vector<ci::math::vec2<float>>& worldPoints,
                       std::vector<ci::math::vec2<float>>& screenPoints, bool flipped);
    // The hover read-out text of one sampled y: "%.4g " and the unit's name.
    static wxString hoverText(float value, const std::wstring& unit, PlotUnitsPtr units);
    // A screen coordinate as a pixel, truncated toward zero (and kept within int range).
    static int toPixel(double v);
    // The input's font height in pixels at the scale, truncated toward zero; like every length
    // of the layout kept small enough that sums of a few stay within int.
    static int fontPixels(const PlotDescriptorGUIControlInput& input, double scale);
    // Whether the input has any curve point or value (else there is no data range).
    static bool hasData(const PlotDescriptorGUIControlInput& input);

    // ---- what both drawing paths compute alike ----
    // The pixels of the zero axes: x of the vertical one, y of the horizontal one.
    static wxPoint zeroAxes(const PlotDescriptorGUIControlPrecomputation& P, bool flipped);
    // The left edge of a title of the given width, centred over the drawing rectangle.
    static int titleX(const PlotDescriptorGUIControlPrecomputation& P, int textWidth);
    // The y of legend row i for font height f: rows 3 * (f / 2) apart, the first one row below
    // the legend's top (flipped: y grows upward, and the top is the rectangle's y + height).
    static long long legendRowY(const PlotDescriptorGUIControlPrecomputation& P, int f, size_t i,
                                bool flipped);
    // How far a hover read-out's text stands off its point.
    static int hoverTextGap(const PlotDescriptorGUIControlInput& input);

#ifdef CARVEX_PLOT_GL
    // ---- drawing with OpenGL (into the current context, y upward) ----
    static void renderGL(const wxRect& rect, PlotInputPtr input, PlotUnitsPtr units,
                         boost::shared_ptr<ci::rendering::OGLText<wchar_t>> font, double cursorX,
                         PlotPrecomputationPtr given, double scale);
    static void getTextExtentGL(boost::shared_ptr<ci::rendering::OGLText<wchar_t>> font,
                                const wxString& text, int& width, int& height, double scale);
#endif

    // The expand icon's hit square for a client area (also used by tests).
    static wxRect expandHitArea(const wxRect& client);

    // How the enlarged dialog is run; tests replace it so that nothing blocks.
    typedef boost::function<int(PlotDescriptorGUIExpandedDlg&)> ShowModalFunction;
    static ShowModalFunction s_showModal;

private:
    // The steps of render: white background and the input's font; frame and title; inside the
    // plot area (clipped) reference lines and their labels, zero axes and curves; value markers
    // and labels; legend rows.
    static void prepareDC(wxDC* dc, const wxRect& rect, const PlotDescriptorGUIControlInput& input);
    static void drawFrameAndTitle(wxDC* dc, const PlotDescriptorGUIControlInput& input,
                                  const PlotDescriptorGUIControlPrecomputation& P);
    static void drawPlotArea(wxDC* dc, const PlotDescriptorGUIControlInput& input,
                             PlotUnitsPtr units, const PlotDescriptorGUIControlPrecomputation& P);
    static void drawReferenceLines(wxDC* dc, const PlotDescriptorGUIControlInput& input,
                                   PlotUnitsPtr units,
                                   const PlotDescriptorGUIControlPrecomputation& P);
    static void drawZeroAxes(wxDC* dc, const PlotDescriptorGUIControlPrecomputation& P);
    static void drawCurves(wxDC* dc, const PlotDescriptorGUIControlInput& input,
                           const PlotDescriptorGUIControlPrecomputation& P);
    static void drawValues(wxDC* dc, const PlotDescriptorGUIControlInput& input,
                           const PlotDescriptorGUIControlPrecomputation& P);
    static void drawLegend(wxDC* dc, const wxRect& rect, const PlotDescriptorGUIControlInput& input,
                           const PlotDescriptorGUIControlPrecomputation& P);
#ifdef CARVEX_PLOT_GL
    // The steps of renderGL: the layout (the given one when it serves, else `fresh`); zero
    // axes; reference lines and curves; value markers and legend squares; the cursor line;
    // the texts; the curves' values at the cursor.
    static const PlotDescriptorGUIControlPrecomputation& layoutGL(
        const wxRect& rect, PlotInputPtr input, PlotUnitsPtr units,
        boost::shared_ptr<ci::rendering::OGLText<wchar_t>> font, PlotPrecomputationPtr given,
        double scale, PlotDescriptorGUIControlPrecomputation& fresh);
    static void drawZeroAxesGL(const PlotDescriptorGUIControlInput& input,
                               const PlotDescriptorGUIControlPrecomputation& P);
    static void drawLinesGL(const PlotDescriptorGUIControlInput& input,
                            const PlotDescriptorGUIControlPrecomputation& P);
    static void drawMarkersGL(const wxRect& rect, const PlotDescriptorGUIControlInput& input,
                              const PlotDescriptorGUIControlPrecomputation& P, double scale);
    static void drawCursorGL(const PlotDescriptorGUIControlPrecomputation& P, int x);
    static void drawTextsGL(const wxRect& rect, const PlotDescriptorGUIControlInput& input,
                            PlotUnitsPtr units,
                            boost::shared_ptr<ci::rendering::OGLText<wchar_t>> font,
                            const PlotDescriptorGUIControlPrecomputation& P, double scale);
    static void drawCursorValuesGL(PlotInputPtr input, PlotUnitsPtr units,
                                   const ci::rendering::OGLText<wchar_t>& font,
                                   const PlotDescriptorGUIControlPrecomputation& P, int x,
                                   double cursorX, double scale);
#endif

    void OnPaint(wxPaintEvent& event);
    void OnMouseLeftDown(wxMouseEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);

    PlotInputPtr m_input;
    PlotUnitsPtr m_unitsManager;
    std::vector<ci::math::vec2<float>> m_hoverValues;
    std::vector<ci::math::vec2<float>> m_hoverPoints;
    wxRect m_plotRect;
    ci::math::vec2<float> m_offset;
    ci::math::vec2<float> m_scale;
    bool m_expandable;
};

class PlotDescriptorGUIExpandedDlg : public wxDialog {
public:
    PlotDescriptorGUIExpandedDlg(wxWindow* parent, PlotInputPtr input, PlotUnitsPtr units, int id,
                                 const wxString& title, const wxPoint& pos, const wxSize& size,
                                 long style);
    ~PlotDescriptorGUIExpandedDlg() override;

    PlotDescriptorGUIControl* getControl() const { return m_control; }

private:
    PlotDescriptorGUIControl* m_control;
};

}  // namespace OrvaneWidgets
