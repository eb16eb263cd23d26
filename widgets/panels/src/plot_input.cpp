/*
 * Turns loosely typed parameter maps into the typed entries a plot is drawn from. The input's
 * constructor reads its own fields and hands each list element to the matching entry constructor,
 * which picks its keys from a nested map. Defaults are set before any reading, so an absent key or
 * a wrong type leaves a usable object. Axis labels and the lookup from x to point index are not
 * made while parsing but on request, and are kept in mutable members.
 */
#include "plot_input.h"

#include <algorithm>
#include <cmath>

#include <ci/any_map.h>
#include <ci/param.h>
#include <ci/units_manager.h>

#include "format_pattern.h"

namespace OrvaneWidgets {

namespace {

// The colour of an entry that names none; its alpha of 0 also remains when a colour is given as
// three numbers.
const ci::math::vec4<float> kNoColor(0, 0, 0, 0);

// The pointer form of any_cast yields null for another type instead of throwing, which the
// constructors use to stop at their defaults.
const any_map* mapOf(const boost::any& value) { return boost::any_cast<any_map>(&value); }

// Null when the key is absent or holds something other than a list. The result points into the map
// and is valid only as long as that entry is.
const std::vector<boost::any>* listOf(const any_map& map, const char* key) {
    any_map::const_iterator it = map.find(key);
    return it == map.end() ? nullptr : boost::any_cast<std::vector<boost::any>>(&it->second);
}

void readColor(const any_map& map, ci::math::vec4<float>& color) {
    any_map::const_iterator it = map.find("color");
    if (it != map.end())
        PlotDescriptorGUIControlCurve::toColor(it->second, color);
}

// Any outcome of the conversion is ignored, so out must already hold its default when this is
// called.
template <typename T>
void readNumber(const any_map& map, const char* key, T& out) {
    any_map::const_iterator it = map.find(key);
    if (it != map.end())
        ci::get_param(it->second, out, boost::integral_constant<bool, true>());
}

// Each element gives one entry, even one that is not a map and so stays at its defaults; entry i
// therefore always belongs to list element i.
template <typename Entry>
void readList(const any_map& map, const char* key, std::vector<Entry>& out) {
    if (const std::vector<boost::any>* list = listOf(map, key))
        for (const boost::any& element : *list)
            out.push_back(Entry(element));
}

}  // namespace

float convertForDisplay(boost::shared_ptr<ci::UnitsManager> units, float value,
                        const std::wstring& quantity) {
    return units ? units->get<float>(value, quantity) : value;
}

std::wstring unitNameForDisplay(boost::shared_ptr<ci::UnitsManager> units,
                                const std::wstring& quantity) {
    return units ? units->getCurrentUnit(quantity) : quantity;
}

// ---- curve ----

PlotDescriptorGUIControlCurve::PlotDescriptorGUIControlCurve() : m_color(kNoColor) {}

PlotDescriptorGUIControlCurve::PlotDescriptorGUIControlCurve(const boost::any& value)
    : m_color(kNoColor) {
    const any_map* map = mapOf(value);
    if (!map)
        return;
    if (const std::vector<boost::any>* points = listOf(*map, "points")) {
        for (const boost::any& p : *points) {
            ci::math::vec2<float> point;
            // A malformed point is dropped and its neighbours become adjacent, so indices in
            // m_points can differ from those in the source list.
            if (toPoint(p, point))
                m_points.push_back(point);
        }
    }
    readColor(*map, m_color);
}

bool PlotDescriptorGUIControlCurve::toPoint(const boost::any& value,
                                            ci::math::vec2<float>& point) {
    const std::vector<boost::any>* list = boost::any_cast<std::vector<boost::any>>(&value);
    if (!list || list->size() != 2)
        return false;
    point = ci::math::vec2<float>(toFloat((*list)[0]), toFloat((*list)[1]));
    return true;
}

bool PlotDescriptorGUIControlCurve::toColor(const boost::any& value,
                                            ci::math::vec4<float>& color) {
    std::wstring name;
    if (const std::wstring* w = boost::any_cast<std::wstring>(&value)) {
        name = *w;
    } else if (const std::string* s = boost::any_cast<std::string>(&value)) {
        // Going through unsigned char keeps bytes above 127 positive: 0xE9 widens to 0x00E9, not
        // to a negative or huge value where char is signed.
        for (char c : *s)
            name += static_cast<wchar_t>(static_cast<unsigned char>(c));
    } else if (const std::vector<boost::any>* list =
                   boost::any_cast<std::vector<boost::any>>(&value)) {
        if (list->size() < 3)
            return false;
        // Elements after the fourth are ignored. Numbers stored as integers read as 0 through
        // toFloat, so a list of float 1, int 1 and float 0.5 gives red 1, green 0 and blue 0.5.
        for (size_t i = 0; i < list->size() && i < 4; ++i)
            color[i] = toFloat((*list)[i]);
        return true;
    } else {
        return false;
    }
    static const struct {
        const wchar_t* name;
        float r, g, b;
    } kNames[] = {{L"red", 1, 0, 0},       {L"green", 0, 1, 0},     {L"blue", 0, 0, 1},
                  {L"white", 1, 1, 1},     {L"black", 0, 0, 0},     {L"gray", 0.5f, 0.5f, 0.5f},
                  {L"grey", 0.5f, 0.5f, 0.5f}};
    for (const auto& n : kNames) {
        if (name == n.name) {
            // A name sets alpha to 1, whereas a list of three numbers leaves it untouched.
            color = ci::math::vec4<float>(n.r, n.g, n.b, 1);
            return true;
        }
    }
    return false;
}

// any_cast matches the stored type exactly and converts nothing, so each accepted type needs its
// own test.
float PlotDescriptorGUIControlCurve::toFloat(const boost::any& value) {
    if (const float* f = boost::any_cast<float>(&value))
        return *f;
    if (const double* d = boost::any_cast<double>(&value))
        return static_cast<float>(*d);
    return 0;
}

// ---- value ----

PlotDescriptorGUIControlValue::PlotDescriptorGUIControlValue()
    : m_value(0), m_position(0, 0), m_color(kNoColor) {}

// Delegating to the default constructor first gives every field a value before the early return
// for a value that is not a map.
PlotDescriptorGUIControlValue::PlotDescriptorGUIControlValue(const boost::any& value)
    : PlotDescriptorGUIControlValue() {
    const any_map* map = mapOf(value);
    if (!map)
        return;
    readNumber(*map, "value", m_value);
    any_map::const_iterator p = map->find("position");
    // The result can be ignored because toPoint leaves the position at (0, 0) when it fails.
    if (p != map->end())
        PlotDescriptorGUIControlCurve::toPoint(p->second, m_position);
    ci::get_param("unit", *map, m_unit);
    ci::get_param("format", *map, m_format);
    readColor(*map, m_color);
}

// ---- legend ----

PlotDescriptorGUIControlLegend::PlotDescriptorGUIControlLegend() : m_color(kNoColor) {}

PlotDescriptorGUIControlLegend::PlotDescriptorGUIControlLegend(const boost::any& value)
    : m_color(kNoColor) {
    const any_map* map = mapOf(value);
    if (!map)
        return;
    ci::get_param("value", *map, m_value);
    readColor(*map, m_color);
}

// ---- axis legend ----

PlotDescriptorGUIControlAxisLegend::PlotDescriptorGUIControlAxisLegend()
    : m_format(L"%.2f"), m_axisValue(0), m_axis(0), m_color(kNoColor) {}

PlotDescriptorGUIControlAxisLegend::PlotDescriptorGUIControlAxisLegend(const boost::any& value)
    : PlotDescriptorGUIControlAxisLegend() {
    const any_map* map = mapOf(value);
    if (!map)
        return;
    ci::get_param("value", *map, m_value);
    ci::get_param("unit", *map, m_unit);
    ci::get_param("format", *map, m_format);
    readNumber(*map, "axis_value", m_axisValue);
    readNumber(*map, "axis", m_axis);
    readColor(*map, m_color);
}

// The returned reference is to m_label, which the next call on the same object overwrites; copy it
// if it has to last, and do not call this from two threads at once. With format "%.2f", value 1.5,
// unit "mm" and no units manager the label is "1.50 mm".
const std::wstring& PlotDescriptorGUIControlAxisLegend::getValue(
    boost::shared_ptr<ci::UnitsManager> units) const {
    if (m_unit.empty()) {
        m_label = m_value;
        return m_label;
    }
    std::wstring number;
    try {
        number = formatBoost(m_format, convertForDisplay(units, m_axisValue, m_unit));
    } catch (const FormatPatternError&) {
        // A pattern that fails leaves the number empty, so the label becomes a blank and the
        // unit's name, and the drawing goes on.
        number.clear();
    }
    m_label = number + L" " + unitNameForDisplay(units, m_unit);
    return m_label;
}

// ---- input ----

PlotDescriptorGUIControlInput::PlotDescriptorGUIControlInput() : m_fontHeight(16), m_seed(0) {}

PlotDescriptorGUIControlInput::PlotDescriptorGUIControlInput(const boost::any& value)
    : PlotDescriptorGUIControlInput() {
    const any_map* map = mapOf(value);
    if (!map)
        return;
    readNumber(*map, "font_height", m_fontHeight);
    // Applied after reading, so the default and a given height pass the same limits: 2 becomes 4,
    // 1000 becomes 400, and 16 stays.
    m_fontHeight = std::max(kPlotMinFontHeight, std::min(kPlotMaxFontHeight, m_fontHeight));
    ci::get_param("title", *map, m_title);
    ci::get_param("unit", *map, m_unit);
    readList(*map, "curves", m_curves);
    readList(*map, "values", m_values);
    readList(*map, "legends", m_legends);
    readList(*map, "axis_legends", m_axisLegends);
    readNumber(*map, "__seed__", m_seed);
}

// Builds the maps for all curves at once. Points with x values 1, 2 and 2 give 1 -> 0 and 2 -> 2,
// since a later point replaces an earlier one with the same x.
const std::vector<PlotDescriptorGUIControlInput::PointsMap>&
PlotDescriptorGUIControlInput::getPointsMaps() const {
    // The matching count is the only sign that the maps are built, so the curves must be complete
    // before the first call. Without curves both counts are 0 and the empty list is returned at
    // once.
    if (m_pointsMaps.size() != m_curves.size()) {
        m_pointsMaps.assign(m_curves.size(), PointsMap());
        for (size_t c = 0; c < m_curves.size(); ++c)
            for (size_t i = 0; i < m_curves[c].m_points.size(); ++i) {
                const float x = m_curves[c].m_points[i].x();
                // A NaN has no place in an ordered map; such a point is never sampled.
                if (x == x)
                    m_pointsMaps[c][x] = static_cast<int>(i);
            }
    }
    return m_pointsMaps;
}

}  // namespace OrvaneWidgets
