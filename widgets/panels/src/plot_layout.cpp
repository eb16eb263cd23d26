// The layout of a plot: rectangles, data-to-screen mapping, screen polylines, value and
// reference-line labels with their overlap test, and the hover sampling. No window needed.
#include <algorithm>
#include <cmath>
#include <limits>

#include "format_pattern.h"
#include "plot_control.h"

namespace OrvaneWidgets {

namespace {

// The largest length (in pixels) the layout works with: far beyond any screen, and small enough
// that the layout's sums of a few such lengths stay within int.
const long long kLayoutBound = 1LL << 28;

// The clamp runs in 64 bits before the cast, so the narrowing cannot overflow: a length of
// 300000000 comes out as 268435456.
int bounded(long long v) {
    return static_cast<int>(std::max(-kLayoutBound, std::min(kLayoutBound, v)));
}

}  // namespace

// With m_computed false, the first call of precompute does the work; the zero scale is the same
// value that computeOffsetAndScale gives for an empty range.
PlotDescriptorGUIControlPrecomputation::PlotDescriptorGUIControlPrecomputation()
    : m_titleY(0),
      m_offset(0, 0),
      m_scale(0, 0),
      m_plotRect(0, 0, 0, 0),
      m_legendRect(0, 0, 0, 0),
      m_fullRect(0, 0, 0, 0),
      m_computed(false) {}

// True at the first value or curve point found; a curve without points counts as no data.
// precompute asks this before it places reference lines.
bool PlotDescriptorGUIControl::hasData(const PlotDescriptorGUIControlInput& input) {
    if (!input.m_values.empty())
        return true;
    for (const auto& c : input.m_curves)
        if (!c.m_points.empty())
            return true;
    return false;
}

// Converting a double outside the range of int is undefined, so NaN (the one value not equal to
// itself) becomes 0 and the rest is clamped to one billion either way first. The cast drops the
// fraction towards zero: 12.9 gives 12 and -0.5 gives 0.
int PlotDescriptorGUIControl::toPixel(double v) {
    if (!(v == v))
        return 0;
    const double bound = 1e9;
    return static_cast<int>(std::max(-bound, std::min(bound, v)));
}

// Both limits apply in turn: toPixel makes the product an int, bounded then keeps it within the
// layout's lengths. A height of 12 at scale 1.5 gives 18.
int PlotDescriptorGUIControl::fontPixels(const PlotDescriptorGUIControlInput& input, double s) {
    return bounded(toPixel(input.m_fontHeight * s));
}

// World zero goes through the same mapping as the data and is not clipped to the plot. For data
// from 10 to 30 (offset -10, scale 0.05) the fraction is -0.5, half a plot width left of the plot.
wxPoint PlotDescriptorGUIControl::zeroAxes(const PlotDescriptorGUIControlPrecomputation& P,
                                           bool flipped) {
    return wxPoint(toPixel(toScreenX(0, P.m_plotRect, P.m_offset.x(), P.m_scale.x())),
                   toPixel(toScreenY(0, P.m_plotRect, P.m_offset.y(), P.m_scale.y(), flipped)));
}

// With x 10, width 200 and a text of 50 the result is 10 + 100 - 25 = 85. A text wider than the
// rectangle starts to the left of it.
int PlotDescriptorGUIControl::titleX(const PlotDescriptorGUIControlPrecomputation& P,
                                     int textWidth) {
    return P.m_fullRect.x + P.m_fullRect.width / 2 - textWidth / 2;
}

// The step must stay the one computeRects uses for the legend height, n + 2 steps for n legends.
// Row 0 lies one step in from the edge and the last row n steps in, which leaves two steps after
// it. The halving is in integers, so fonts of 12 and 13 both give a step of 18.
long long PlotDescriptorGUIControl::legendRowY(const PlotDescriptorGUIControlPrecomputation& P,
                                               int f, size_t i, bool flipped) {
    const long long step = 3 * (f / 2);
    const wxRect& legend = P.m_legendRect;
    const long long rows = static_cast<long long>(i) + 1;
    return flipped ? legend.y + legend.height - rows * step : legend.y + rows * step;
}

// The same one and a half font heights as a legend row, but at scale 1.
int PlotDescriptorGUIControl::hoverTextGap(const PlotDescriptorGUIControlInput& input) {
    return 3 * (fontPixels(input, 1.0) / 2);
}

// Offset and scale turn x into a fraction of the width. With offset -10, scale 0.05 and a
// rectangle at 100 of width 400, x = 20 gives 0.5 and so 300. Nothing is clipped, and a scale of 0
// puts every x on the left edge.
double PlotDescriptorGUIControl::toScreenX(double x, const wxRect& r, double o, double s) {
    return (x + o) * s * r.width + r.x;
}

// Screen y grows downwards, so unflipped values are measured up from the bottom edge and flipped
// ones down from r.y. For a fraction of 0.25 in a rectangle at 50 of height 200, that is 200
// unflipped and 100 flipped.
double PlotDescriptorGUIControl::toScreenY(double y, const wxRect& r, double o, double s,
                                           bool flipped) {
    if (flipped)
        return (y + o) * s * r.height + r.y;
    return r.y + r.height - (y + o) * s * r.height;
}

// Inverse of toScreenX: 300 in the example there gives 200 / 20 + 10 = 20. Width and scale must
// not be 0; a zero scale, as for an empty or flat range, divides by zero and yields an infinity or
// NaN, and sample turns a NaN away.
double PlotDescriptorGUIControl::toWorldX(double x, const wxRect& r, double o, double s) {
    return (x - r.x) / (r.width * s) - o;
}

// Inverse of the unflipped branch of toScreenY. With bottom edge 250, height 200, offset -10 and
// scale 0.05, y = 200 gives -(-50 / 10 - 10) = 15.
double PlotDescriptorGUIControl::toWorldY(double y, const wxRect& r, double o, double s) {
    return -((y - (r.y + r.height)) / (r.height * s) + o);
}

// Curves and single values share one range, so both land in the same mapping. The offset is minus
// the smallest coordinate and the scale one over the extent: 10 to 30 gives -10 and 0.05.
void PlotDescriptorGUIControl::computeOffsetAndScale(PlotInputPtr input,
                                                     ci::math::vec2<float>& offset,
                                                     ci::math::vec2<float>& scale) {
    const double inf = std::numeric_limits<double>::infinity();
    // The bounds start inverted, so the first number sets both of them. A NaN coordinate loses the
    // comparisons in min and max and leaves the bounds as they were.
    double lo[2] = {inf, inf}, hi[2] = {-inf, -inf};
    auto take = [&](const ci::math::vec2<float>& p) {
        for (int i = 0; i < 2; ++i) {
            lo[i] = std::min(lo[i], static_cast<double>(p[i]));
            hi[i] = std::max(hi[i], static_cast<double>(p[i]));
        }
    };
    if (input) {
        for (const auto& c : input->m_curves)
            for (const auto& p : c.m_points)
                take(p);
        for (const auto& v : input->m_values)
            take(v.m_position);
    }
    // A smaller extent gets scale 0 instead of a huge or infinite one: if every x is 5, the offset
    // is -5 and all points fall on the left edge.
    const double minExtent = 1.1920928955078125e-7;
    for (int i = 0; i < 2; ++i) {
        if (lo[i] > hi[i]) {  // no data
            offset[i] = 0;
            scale[i] = 0;
            continue;
        }
        offset[i] = static_cast<float>(-lo[i]);
        const double extent = hi[i] - lo[i];
        scale[i] = extent > minExtent ? static_cast<float>(1.0 / extent) : 0.0f;
    }
}

// Takes two font heights off the top for a title and L off the bottom for the legends; the plot
// gets the rest, less a margin. For 400 x 300 at the origin, font 12, a title and two legends, L
// is 18 * 4 = 72 and the margin 10. The plot is first (0, 24, 400, 204) and after the inset (10,
// 34, 380, 184); the legend starts at 227.
void PlotDescriptorGUIControl::computeRects(PlotInputPtr input, const wxRect& R, wxRect& plot,
                                            wxRect& legend, bool flipped, double s) {
    // In 64 bits, each result kept to the layout's bound: neither the font nor the number of
    // legends can carry the rectangles out of int.
    const long long f = input ? fontPixels(*input, s) : 0;
    const long long n = input ? static_cast<long long>(input->m_legends.size()) : 0;
    // The row count is capped before the multiplication, so the product stays within 64 bits: at
    // most 3 * 2^27 * 2^28.
    const int L = bounded(3 * (f / 2) * std::min(n + 2, kLayoutBound));
    const int m = std::max(R.width / 40, R.height / 40);
    long long y = R.y, height = R.height;
    if (input && !input->m_title.empty()) {
        y += 2 * f;
        height -= 2 * f;
    }
    height -= L;
    plot = wxRect(R.x, bounded(y), R.width, bounded(height));
    legend = wxRect(R.x, bounded(y + height - 1), R.width, L);
    // Mirrors both rectangles top to bottom within R, keeping their sizes. In the example above
    // the plot moves from 24 to 300 - 24 - 204 = 72 and the legend from 227 to 1.
    if (flipped) {
        plot.y = bounded(static_cast<long long>(R.height) + 2LL * R.y - plot.y - plot.height);
        legend.y = bounded(static_cast<long long>(R.height) + 2LL * R.y - legend.y - L);
    }
    // The inset comes last, so the legend keeps the full width. A side shorter than two margins
    // collapses to zero rather than going negative.
    plot.Inflate(-m, -m);
}

// Gives one polyline per curve, an empty one for a curve without points, so that indices in out
// match those in m_curves. With a null input, out is left empty.
void PlotDescriptorGUIControl::computeCurvePoints(PlotInputPtr input, const wxRect& plot,
                                                  const ci::math::vec2<float>& offset,
                                                  const ci::math::vec2<float>& scale,
                                                  bool flipped,
                                                  std::vector<std::vector<wxPoint>>& out) {
    out.clear();
    if (!input)
        return;
    for (const auto& c : input->m_curves) {
        out.push_back(std::vector<wxPoint>());
        out.back().reserve(c.m_points.size());
        for (const auto& p : c.m_points)
            out.back().push_back(
                wxPoint(toPixel(toScreenX(p.x(), plot, offset.x(), scale.x())),
                        toPixel(toScreenY(p.y(), plot, offset.y(), scale.y(), flipped))));
    }
}

// Needs a non-null input, the plot rectangle, offset and scale already in P, and P's value arrays
// sized to m_values, as they are written by index. Labels are tested in input order, so an earlier
// one wins the space.
void PlotDescriptorGUIControl::computeValues(PlotInputPtr input, PlotUnitsPtr units,
                                             PlotLabelGrid& grid, PlotTextSizeFunction textSize,
                                             PlotDescriptorGUIControlPrecomputation& P,
                                             bool flipped) {
    int W = 0;
    for (size_t i = 0; i < input->m_values.size(); ++i) {
        const PlotDescriptorGUIControlValue& v = input->m_values[i];
        const wxPoint pos(
            toPixel(toScreenX(v.m_position.x(), P.m_plotRect, P.m_offset.x(), P.m_scale.x())),
            toPixel(toScreenY(v.m_position.y(), P.m_plotRect, P.m_offset.y(), P.m_scale.y(),
                              flipped)));
        P.m_valuePositions[i] = pos;
        std::wstring number;
        try {
            number = formatPrintf(v.m_format,
                                  static_cast<double>(convertForDisplay(units, v.m_value, v.m_unit)));
        } catch (const FormatPatternError&) {
            number.clear();  // a pattern that does not fit one number shows no number
        }
        // The space and the unit name are added even when the number is empty.
        P.m_valueLabels[i] = wxString(number + L" " + unitNameForDisplay(units, v.m_unit));
        // Without a measuring function the sizes stay 0, and labels of zero height never count as
        // overlapping, so all of them stay visible.
        int w = 0, h = 0;
        if (textSize)
            textSize(P.m_valueLabels[i], w, h);
        P.m_valueSizes[i] = wxSize(w, h);
        // The width has to enter W before the test, which uses W to decide how far left to look.
        W = std::max(W, w);
        P.m_valueLabelVisible[i] = checkValueVisibility(pos, wxSize(w, h), W, grid);
    }
}

// The grid maps x to y to the width of labels already shown. A label that fits is added to it; a
// hidden one is not, so it cannot block later ones. Say a label of width 40 stands at (100, 50)
// and one of 30 x 10 at (120, 55) is tested with W = 40. The search starts past 80 and finds
// column 100 and row 50; 50 < 65 and 60 > 55, 100 < 150 and 140 > 120, so the result is false.
bool PlotDescriptorGUIControl::checkValueVisibility(const wxPoint& p, const wxSize& size, int W,
                                                    PlotLabelGrid& grid) {
    const int x = p.x, y = p.y, w = size.x, h = size.y;
    if (!grid.empty()) {
        // A label no wider than W that starts at x - W or further left ends by x, so the search
        // starts with the columns after that.
        int key = x - W;
        bool firstPass = true;
        for (;;) {
            PlotLabelGrid::iterator K = grid.upper_bound(key);
            // Allowed on the first pass alone: later, reaching the end means that the columns are
            // used up, and going back to the first could repeat forever.
            if (firstPass && K == grid.end())
                K = grid.begin();
            firstPass = false;
            if (K == grid.end() || K->first > x + w)
                break;
            key = K->first;
            std::map<int, int>::iterator row;
            bool hasRow = false, overlaps = false;
            // Steps left from K until the row found overlaps vertically or the first column is
            // reached. K moves but key keeps the starting column, so the next pass goes on to its
            // right. The grid stores no heights; the new label's h stands for both.
            for (;;) {
                row = K->second.lower_bound(y - h - 1);
                hasRow = row != K->second.end();
                overlaps = hasRow && row->first < y + h && row->first + h > y;
                if (K == grid.begin() || overlaps)
                    break;
                --K;
            }
            // The comparisons are strict, so labels that merely touch can both be shown: one
            // ending at 140 does not hide one starting there.
            if (hasRow && K->first < x + w && overlaps && K->first + row->second > x)
                return false;
        }
    }
    grid[x][y] = w;
    return true;
}

// Fills P once; while m_computed is set, further calls return at once, even with other arguments.
// The order matters: rectangles, then offset and scale, then the points and labels that are mapped
// through them.
void PlotDescriptorGUIControl::precompute(PlotInputPtr input, PlotUnitsPtr units,
                                          const wxRect& R, PlotTextSizeFunction textSize,
                                          bool flipped, PlotDescriptorGUIControlPrecomputation& P,
                                          double s) {
    if (P.m_computed)
        return;
    // An empty descriptor stands in for a null one, so that the code below can dereference it.
    if (!input)
        input.reset(new PlotDescriptorGUIControlInput());
    // The size is scaled but not the origin, and fractions are dropped: a width of 333 at 1.5
    // gives 499.
    P.m_fullRect = wxRect(R.x, R.y, static_cast<int>(R.width * s), static_cast<int>(R.height * s));
    computeRects(input, P.m_fullRect, P.m_plotRect, P.m_legendRect, flipped, s);
    const int f = fontPixels(*input, s);
    P.m_titleY = flipped ? P.m_fullRect.y + P.m_fullRect.height : P.m_fullRect.y + f / 3;
    computeOffsetAndScale(input, P.m_offset, P.m_scale);

    P.m_curvePoints.clear();
    const size_t nv = input->m_values.size();
    P.m_valuePositions.assign(nv, wxPoint());
    P.m_valueSizes.assign(nv, wxSize());
    P.m_valueLabels.assign(nv, wxString());
    P.m_valueLabelVisible.assign(nv, true);

    // One grid serves both kinds of label. The values go in first, so they take precedence over
    // the reference lines.
    PlotLabelGrid grid;
    computeCurvePoints(input, P.m_plotRect, P.m_offset, P.m_scale, flipped, P.m_curvePoints);
    computeValues(input, units, grid, textSize, P, flipped);

    // Reference lines with their labels, against the same label grid.
    const size_t na = input->m_axisLegends.size();
    // Line i owns entries 2 * i and 2 * i + 1. A line that is not placed keeps both ends at (0, 0)
    // and a hidden label.
    P.m_axisLegendPoints.assign(2 * na, wxPoint(0, 0));
    P.m_axisLegendColors.assign(2 * na, ci::math::vec4<float>(0, 0, 0, 0));
    P.m_axisLegendLabelY.assign(na, 0);
    P.m_axisLegendLabelVisible.assign(na, false);
    const wxRect& plot = P.m_plotRect;
    const bool data = hasData(*input);
    int W = 0;
    for (size_t i = 0; i < na; ++i) {
        const PlotDescriptorGUIControlAxisLegend& a = input->m_axisLegends[i];
        P.m_axisLegendColors[2 * i] = a.m_color;
        P.m_axisLegendColors[2 * i + 1] = a.m_color;
        // Without data there is no range to place a reference line in.
        if (!data)
            continue;
        if (a.m_axis == 0) {
            const int X = toPixel(toScreenX(a.m_axisValue, plot, P.m_offset.x(), P.m_scale.x()));
            P.m_axisLegendPoints[2 * i] = wxPoint(X, plot.y);
            P.m_axisLegendPoints[2 * i + 1] = wxPoint(X, plot.y + plot.height);
            // The end points are already stored by now; a line outside the plot just gets no
            // label.
            if (X < plot.x || X > plot.x + plot.width)
                continue;
            int w = 0, h = 0;
            if (textSize)
                textSize(wxString(a.getValue(units)), w, h);
            // Labels alternate between top and bottom by index, which keeps neighbours in the list
            // apart. For a plot at 34 of height 184 and h = 10, odd lines get 34 and even ones
            // 207; flipped adds 10 to either.
            int labelY = (i % 2 == 1) ? plot.y : plot.y + plot.height - 1 - h;
            if (flipped)
                labelY += h;
            P.m_axisLegendLabelY[i] = labelY;
            // A label reaching the right edge stays hidden and takes no space in the grid.
            if (X + w >= plot.x + plot.width - 1)
                continue;
            W = std::max(W, w);
            P.m_axisLegendLabelVisible[i] =
                checkValueVisibility(wxPoint(X, labelY), wxSize(w, h), W, grid);
        } else if (a.m_axis == 1) {
            const int Y =
                toPixel(toScreenY(a.m_axisValue, plot, P.m_offset.y(), P.m_scale.y(), flipped));
            P.m_axisLegendPoints[2 * i] = wxPoint(plot.x + 1, Y);
            P.m_axisLegendPoints[2 * i + 1] = wxPoint(plot.x + plot.width - 1, Y);
            if (Y < plot.y || Y > plot.y + plot.height)
                continue;
            int w = 0, h = 0;
            if (textSize)
                textSize(wxString(a.getValue(units)), w, h);
            W = std::max(W, w);
            P.m_axisLegendLabelY[i] = Y;
            P.m_axisLegendLabelVisible[i] =
                checkValueVisibility(wxPoint(plot.x, Y), wxSize(w, h), W, grid);
        }
    }
    // Set last, so an exception on the way does not leave a half-filled P marked as computed.
    P.m_computed = true;
}

// For each curve, interpolates between the two points around worldX and appends the result to both
// vectors, which therefore grow together. They are not cleared here.
void PlotDescriptorGUIControl::sample(PlotInputPtr input, float screenX, float worldX,
                                      const wxRect& plot, const ci::math::vec2<float>& offset,
                                      const ci::math::vec2<float>& scale,
                                      std::vector<ci::math::vec2<float>>& worldPoints,
                                      std::vector<ci::math::vec2<float>>& screenPoints,
                                      bool flipped) {
    if (!input || !(worldX == worldX))
        return;
    const std::vector<PlotDescriptorGUIControlInput::PointsMap>& maps = input->getPointsMaps();
    for (size_t c = 0; c < maps.size(); ++c) {
        const PlotDescriptorGUIControlInput::PointsMap& m = maps[c];
        // The first key not below worldX. A point before it is needed as well, so with keys 1 and
        // 3 a worldX of exactly 1 gives no sample while 3 does.
        PlotDescriptorGUIControlInput::PointsMap::const_iterator it = m.lower_bound(worldX);
        if (it == m.end() || it == m.begin())
            continue;
        PlotDescriptorGUIControlInput::PointsMap::const_iterator before = std::prev(it);
        const ci::math::vec2<float>& p1 = input->m_curves[c].m_points[it->second];
        const ci::math::vec2<float>& p0 = input->m_curves[c].m_points[before->second];
        // For (1, 10), (3, 20) and worldX 2.5, t is 0.75 and y is 17.5.
        const float t = (worldX - p0.x()) / (p1.x() - p0.x());
        const ci::math::vec2<float> world(p1.x() * t + p0.x() * (1 - t),
                                          p1.y() * t + p0.y() * (1 - t));
        const float sy =
            static_cast<float>(toScreenY(world.y(), plot, offset.y(), scale.y(), flipped));
        // Thins out samples too close to the last one kept: after y = 100, 110 is dropped and 120
        // is kept.
        if (!screenPoints.empty() && std::fabs(sy - screenPoints.back().y()) < 15)
            continue;
        worldPoints.push_back(world);
        screenPoints.push_back(ci::math::vec2<float>(screenX, sy));
    }
}

// Four significant digits of the converted value: 1234.56 reads "1235 " and then the unit name.
wxString PlotDescriptorGUIControl::hoverText(float value, const std::wstring& unit,
                                             PlotUnitsPtr units) {
    return wxString::Format("%.4g ", static_cast<double>(convertForDisplay(units, value, unit))) +
           wxString(unitNameForDisplay(units, unit));
}

}  // namespace OrvaneWidgets
