// Parsing of plot values into curves, values, legends and axis legends, malformed input
// included; the lookup cache behind the hover read-out.
#include <gtest/gtest.h>

#include <limits>

#include <boost/make_shared.hpp>

#include <ci/units_manager.h>

#include <ci/any_map.h>

#include "plot_input.h"

using namespace OrvaneWidgets;

namespace {

typedef std::vector<boost::any> List;

// Both coordinates are boxed as double, even when a call is written with whole numbers such as
// pt(0, 1). That matters because an int inside a point list is not read as a number and would turn
// into 0.
List pt(double x, double y) { return List{x, y}; }

// Compares with float tolerance, since channels given as double, such as 0.25, end up stored as
// float.
void expectColor(const ci::math::vec4<float>& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.x(), r);
    EXPECT_FLOAT_EQ(c.y(), g);
    EXPECT_FLOAT_EQ(c.z(), b);
    EXPECT_FLOAT_EQ(c.w(), a);
}

}  // namespace

TEST(PlotInput, ValueThatIsNotAMapGivesAnEmptyPlot) {
    // Covers an empty value, a number, a text and a list. The list holds a map, which shows that
    // the constructor does not look inside a list for one: the plot still gets only its defaults.
    for (const boost::any& v : {boost::any(), boost::any(3), boost::any(std::string("plot")),
                                boost::any(List{any_map()})}) {
        PlotDescriptorGUIControlInput in(v);
        EXPECT_EQ(in.m_fontHeight, 16);
        EXPECT_EQ(in.m_seed, 0);
        EXPECT_TRUE(in.m_title.empty());
        EXPECT_TRUE(in.m_curves.empty() && in.m_values.empty() && in.m_legends.empty() &&
                    in.m_axisLegends.empty());
    }
}

TEST(PlotInput, TopLevelKeys) {
    // The values mix types on purpose: 12.7 is cut to 12 rather than rounded, the narrow title is
    // decoded from UTF-8 (bytes c3 a9 become one wide character), the unit is already wide, and
    // the seed arrives as unsigned.
    any_map m{{"font_height", 12.7},
              {"title", std::string("T\xc3\xa9")},
              {"unit", std::wstring(L"length")},
              {"__seed__", 7u},
              {"curves", List{any_map(), 5}},
              {"values", List{any_map()}},
              {"legends", std::string("not a list")},
              {"axis_legends", List{1.0, 2.0, 3.0}}};
    PlotDescriptorGUIControlInput in(m);
    EXPECT_EQ(in.m_fontHeight, 12);
    EXPECT_EQ(in.m_title, L"T\u00e9");
    EXPECT_EQ(in.m_unit, L"length");
    EXPECT_EQ(in.m_seed, 7);
    // Elements of any type yield entries; a list key of another type yields none.
    EXPECT_EQ(in.m_curves.size(), 2u);
    EXPECT_EQ(in.m_values.size(), 1u);
    EXPECT_TRUE(in.m_legends.empty());
    ASSERT_EQ(in.m_axisLegends.size(), 3u);
    // Default entries: a vertical line at x = 0 with the default pattern.
    EXPECT_EQ(in.m_axisLegends[1].m_axis, 0);
    EXPECT_EQ(in.m_axisLegends[1].m_format, L"%.2f");
    EXPECT_FLOAT_EQ(in.m_axisLegends[1].m_axisValue, 0);

    // Keys of other types keep the defaults.
    PlotDescriptorGUIControlInput other(
        any_map{{"font_height", std::string("20")}, {"title", 5}, {"__seed__", std::string("x")}});
    EXPECT_EQ(other.m_fontHeight, 16);
    EXPECT_TRUE(other.m_title.empty());
    EXPECT_EQ(other.m_seed, 0);
}

// "font_height" comes from data: it is kept to the font heights a plot shows.
TEST(PlotInput, FontHeightIsBounded) {
    // Fractions are dropped and the result is held between the two limits: 12.7 gives 12, 4 and
    // 400 pass unchanged, while 3.9 and 401 land on the limits. The 1e30 cases need the bound
    // applied before the conversion, because converting a double outside the range of int is
    // undefined in C++.
    const struct {
        double given;
        int fontHeight;
    } cases[] = {
        {-5, kPlotMinFontHeight},    {0, kPlotMinFontHeight},   {3.9, kPlotMinFontHeight},
        {4, 4},                      {12.7, 12},                {400, 400},
        {401, kPlotMaxFontHeight},   {1e9, kPlotMaxFontHeight}, {1e30, kPlotMaxFontHeight},
        {-1e30, kPlotMinFontHeight},
    };
    for (const auto& c : cases) {
        const PlotDescriptorGUIControlInput in(any_map{{"font_height", c.given}});
        EXPECT_EQ(in.m_fontHeight, c.fontHeight) << c.given;
    }
    // The table passes doubles only. This value is boxed as an int, so it checks that whole
    // numbers are bounded too.
    const PlotDescriptorGUIControlInput lowest(
        any_map{{"font_height", std::numeric_limits<int>::min()}});
    EXPECT_EQ(lowest.m_fontHeight, kPlotMinFontHeight);
}

TEST(PlotInput, PointsTable) {
    // A point is accepted by its shape alone: a list of exactly two elements. An element that is
    // neither double nor float still counts as a coordinate and reads as 0, so {3.0, "a"} gives
    // (3, 0).
    const struct {
        boost::any point;
        bool ok;
        float x, y;
    } cases[] = {
        {pt(1.5, -2), true, 1.5f, -2},
        {List{1.5f, 2.5f}, true, 1.5f, 2.5f},
        {List{3.0, std::string("a")}, true, 3, 0},
        {List{1, 2}, true, 0, 0},  // ints are not read as numbers
        {List{1.0, 2.0, 3.0}, false, 0, 0},
        {List{1.0}, false, 0, 0},
        {List{}, false, 0, 0},
        {ci::math::vec2<float>(1, 2), false, 0, 0},
        {std::string("1,2"), false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -9 tells a refused point, which must leave the output untouched, from an
        // accepted one whose unreadable coordinates became 0.
        ci::math::vec2<float> p(-9, -9);
        EXPECT_EQ(PlotDescriptorGUIControlCurve::toPoint(c.point, p), c.ok);
        EXPECT_FLOAT_EQ(p.x(), c.ok ? c.x : -9);
        EXPECT_FLOAT_EQ(p.y(), c.ok ? c.y : -9);
    }
    // Inside a curve, points that are not two-element lists are skipped.
    PlotDescriptorGUIControlCurve curve(
        any_map{{"points", List{pt(0, 1), List{1.0, 2.0, 3.0}, 4.0, pt(2, 3)}}});
    // Four elements go in and two remain, so index 1 is the pair (2, 3) that stood fourth in the
    // list. Positions in m_points therefore need not match positions in the input.
    ASSERT_EQ(curve.m_points.size(), 2u);
    EXPECT_FLOAT_EQ(curve.m_points[1].x(), 2);
    EXPECT_FLOAT_EQ(curve.m_points[1].y(), 3);
}

TEST(PlotInput, ColoursTable) {
    // Names must match exactly, in lower case, so "Red" is refused. A list needs at least three
    // elements; the fourth, if present, is the alpha and a fifth is ignored. An element that is
    // not a number sets its channel to 0 without refusing the colour.
    const struct {
        boost::any colour;
        bool ok;
        float r, g, b, a;
    } cases[] = {
        {std::string("red"), true, 1, 0, 0, 1},
        {std::wstring(L"green"), true, 0, 1, 0, 1},
        {std::string("blue"), true, 0, 0, 1, 1},
        {std::string("white"), true, 1, 1, 1, 1},
        {std::string("black"), true, 0, 0, 0, 1},
        {std::string("gray"), true, 0.5f, 0.5f, 0.5f, 1},
        {std::wstring(L"grey"), true, 0.5f, 0.5f, 0.5f, 1},
        {std::string("Red"), false, 0.1f, 0.2f, 0.3f, 0.4f},
        {std::string("orange"), false, 0.1f, 0.2f, 0.3f, 0.4f},
        {List{1.0, 0.5f, 0.25}, true, 1, 0.5f, 0.25f, 0.4f},  // alpha kept
        {List{1.0, 0.5, 0.25, 0.75, 9.0}, true, 1, 0.5f, 0.25f, 0.75f},
        {List{1.0, std::string("x"), 1.0}, true, 1, 0, 1, 0.4f},
        {List{1.0, 1.0}, false, 0.1f, 0.2f, 0.3f, 0.4f},
        {3.0, false, 0.1f, 0.2f, 0.3f, 0.4f},
    };
    for (const auto& c : cases) {
        // Four different starting channels make two results visible: a refused colour changes
        // nothing, and a list of three numbers overwrites 0.1, 0.2 and 0.3 but leaves the alpha at
        // 0.4.
        ci::math::vec4<float> colour(0.1f, 0.2f, 0.3f, 0.4f);
        EXPECT_EQ(PlotDescriptorGUIControlCurve::toColor(c.colour, colour), c.ok);
        expectColor(colour, c.r, c.g, c.b, c.a);
    }
    // A new entry starts at (0, 0, 0, 0): three numbers leave its alpha 0.
    PlotDescriptorGUIControlLegend legend(
        any_map{{"value", std::string("L")}, {"color", List{1.0, 1.0, 1.0}}});
    expectColor(legend.m_color, 1, 1, 1, 0);
    EXPECT_EQ(legend.m_value, L"L");
}

TEST(PlotInput, ValueAndAxisLegendEntries) {
    // Here the value is the int 3 and is read as a number, unlike ints inside a point list.
    PlotDescriptorGUIControlValue v(any_map{{"value", 3},
                                            {"position", pt(1, 2)},
                                            {"unit", std::string("length")},
                                            {"format", std::wstring(L"%.1f")},
                                            {"color", std::string("red")}});
    EXPECT_FLOAT_EQ(v.m_value, 3);
    EXPECT_FLOAT_EQ(v.m_position.y(), 2);
    EXPECT_EQ(v.m_unit, L"length");
    EXPECT_EQ(v.m_format, L"%.1f");
    // A plain 7 is not a map, so it is not taken as the value's number either. The format stays
    // empty, whereas a default axis legend starts with "%.2f".
    PlotDescriptorGUIControlValue bare(7);
    EXPECT_TRUE(bare.m_format.empty());
    EXPECT_FLOAT_EQ(bare.m_position.x(), 0);

    PlotDescriptorGUIControlAxisLegend a(any_map{{"value", std::string("limit")},
                                                 {"axis", 1.0},
                                                 {"axis_value", 2.5f},
                                                 {"color", std::string("blue")}});
    // The axis was given as the double 1.0 and is stored as a whole number.
    EXPECT_EQ(a.m_axis, 1);
    EXPECT_FLOAT_EQ(a.m_axisValue, 2.5f);
    // With no unit set, getValue() returns the label text and needs no units manager.
    EXPECT_EQ(a.getValue(boost::shared_ptr<ci::UnitsManager>()), L"limit");
    EXPECT_EQ(a.m_label, L"limit");
}

TEST(PlotInput, AxisLegendLabelWithUnit) {
    // Once a unit is set, the label is built from axis_value, the pattern and the unit, and the
    // text under "value" no longer appears.
    PlotDescriptorGUIControlAxisLegend a(any_map{{"value", std::string("hidden")},
                                                 {"unit", std::string("m")},
                                                 {"axis_value", 2.0}});
    // Without a units manager: not converted, the quantity names itself.
    EXPECT_EQ(a.getValue(boost::shared_ptr<ci::UnitsManager>()), L"2.00 m");
    auto units = boost::make_shared<ci::UnitsManager>();
    units->setCurrentUnitsSet(L"SI");
    const std::wstring label = a.getValue(units);
    // The unit's text is taken from the manager rather than written out, so the check does not
    // depend on how the set spells it.
    EXPECT_EQ(label, L"2.00 " + units->getCurrentUnit(L"m"));
    EXPECT_EQ(label.find(L"hidden"), std::wstring::npos);
    // The same legend object is asked again after the switch, so the label has to be worked out on
    // each call from the manager's current set.
    units->setCurrentUnitsSet(L"US");
    const float shown = units->get<float>(2.0f, L"m");
    EXPECT_NE(shown, 2.0f);  // control: the set converts, so the label below shows it
    wchar_t expected[64];
    swprintf(expected, 64, L"%.2f ", shown);
    EXPECT_EQ(a.getValue(units), expected + units->getCurrentUnit(L"m"));
    // A pattern that does not take one number shows no number, never runs.
    a.m_format = L"%.2f %.2f %n";
    // Running this pattern would make the second %.2f read an argument that was never passed and
    // %n write through a missing pointer. Only the separating blank and the unit are left.
    EXPECT_EQ(a.getValue(units), L" " + units->getCurrentUnit(L"m"));
}

TEST(PlotInput, PointsMapsFollowTheCurves) {
    PlotDescriptorGUIControlInput in(any_map{
        {"curves",
         List{any_map{{"points", List{pt(0, 0), pt(2, 1), pt(1, 5), pt(2, 7),
                                      pt(std::numeric_limits<double>::quiet_NaN(), 1)}}},
              any_map()}}});
    // Each map leads from a point's x to its index in the curve. The points at indices 1 and 3
    // share x = 2, so that key holds 3, and five points leave the keys 0, 1 and 2. NaN does not
    // even equal itself, so it could not be found again as a key.
    const auto& maps = in.getPointsMaps();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].size(), 3u);   // the NaN x is left out
    EXPECT_EQ(maps[0].at(2.0f), 3);  // the later point with the same x wins
    EXPECT_EQ(maps[0].at(1.0f), 2);
    EXPECT_TRUE(maps[1].empty());
    // A second call hands back the same object instead of building another, so the reference taken
    // above still refers to the current maps.
    EXPECT_EQ(&in.getPointsMaps(), &maps);
}
