#pragma once
// The parsed form of a "plot" parameter value: curves, marked values, legend rows and
// reference lines (axis legends), read from nested parameter maps and lists. Parsing never
// fails: what is missing or of another type keeps its default.
#include <map>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include <ci/math/vec.h>

namespace ci {
class UnitsManager;
}

namespace OrvaneWidgets {

class PlotDescriptorGUIControlCurve {
public:
    PlotDescriptorGUIControlCurve();
    explicit PlotDescriptorGUIControlCurve(const boost::any& value);

    // A list of exactly two elements; an element that is not a float or a double reads as 0.
    // On failure the point is not written.
    static bool toPoint(const boost::any& value, ci::math::vec2<float>& point);
    // One of the seven colour names (letter case included), or a list of three or four numbers
    // (three keep alpha as it was). On failure the colour is not written.
    static bool toColor(const boost::any& value, ci::math::vec4<float>& color);
    // A float or a double as float; anything else 0.
    static float toFloat(const boost::any& value);

    std::vector<ci::math::vec2<float>> m_points;
    ci::math::vec4<float> m_color;
};

class PlotDescriptorGUIControlValue {
public:
    PlotDescriptorGUIControlValue();
    explicit PlotDescriptorGUIControlValue(const boost::any& value);

    float m_value;
    ci::math::vec2<float> m_position;
    std::wstring m_unit;
    // printf-style pattern for m_value; checked before use (format_pattern.h).
    std::wstring m_format;
    ci::math::vec4<float> m_color;
};

class PlotDescriptorGUIControlLegend {
public:
    PlotDescriptorGUIControlLegend();
    explicit PlotDescriptorGUIControlLegend(const boost::any& value);

    std::wstring m_value;
    ci::math::vec4<float> m_color;
};

class PlotDescriptorGUIControlAxisLegend {
public:
    PlotDescriptorGUIControlAxisLegend();
    explicit PlotDescriptorGUIControlAxisLegend(const boost::any& value);

    // The label: m_value without a unit; with one, m_axisValue in the current unit formatted
    // with m_format, a blank and the unit's name. Without a units manager the number is not
    // converted and the unit keeps its own name; a pattern that does not fit one number shows
    // no number.
    const std::wstring& getValue(boost::shared_ptr<ci::UnitsManager> units) const;

    std::wstring m_value;
    std::wstring m_unit;
    // Boost.Format pattern for m_axisValue.
    std::wstring m_format;
    float m_axisValue;
    // 0: vertical line at x = m_axisValue; 1: horizontal line at y = m_axisValue; other: none.
    int m_axis;
    ci::math::vec4<float> m_color;
    mutable std::wstring m_label;
};

// The font heights in points that a plot shows: a "font_height" outside is taken to the nearer
// end (a toolkit font needs a positive size, and the layout measures its distances in it).
const int kPlotMinFontHeight = 4;
const int kPlotMaxFontHeight = 400;

class PlotDescriptorGUIControlInput {
public:
    typedef std::map<float, int> PointsMap;

    PlotDescriptorGUIControlInput();
    explicit PlotDescriptorGUIControlInput(const boost::any& value);

    // Per curve, x -> index of the (last) point with that x; built on first use.
    const std::vector<PointsMap>& getPointsMaps() const;

    int m_fontHeight;
    std::wstring m_title;
    std::wstring m_unit;
    std::vector<PlotDescriptorGUIControlCurve> m_curves;
    std::vector<PlotDescriptorGUIControlValue> m_values;
    std::vector<PlotDescriptorGUIControlLegend> m_legends;
    std::vector<PlotDescriptorGUIControlAxisLegend> m_axisLegends;
    int m_seed;
    mutable std::vector<PointsMap> m_pointsMaps;
};

// Text conversion of a value for display: with a units manager the value is converted from the
// quantity's SI terms into the current unit; without one it is shown as stored.
float convertForDisplay(boost::shared_ptr<ci::UnitsManager> units, float value,
                        const std::wstring& quantity);
// The current unit's name for a quantity; without a units manager the quantity itself.
std::wstring unitNameForDisplay(boost::shared_ptr<ci::UnitsManager> units,
                                const std::wstring& quantity);

}  // namespace OrvaneWidgets
