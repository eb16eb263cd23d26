// The plot layout without a window: rectangles (the 600 x 300 cases), transforms, label
// placement and the hover sampling.
#include <gtest/gtest.h>

#include <limits>

#include <wx/gdicmn.h>

#include <ci/any_map.h>

#include "plot_control.h"

using namespace OrvaneWidgets;

namespace {

typedef std::vector<boost::any> List;
typedef PlotDescriptorGUIControl C;

List pt(double x, double y) { return List{x, y}; }

// Every character 8 pixels wide, every text 12 high.
void textSize(const wxString& text, int& w, int& h) {
    w = 8 * static_cast<int>(text.length());
    h = 12;
}

PlotInputPtr plot(const any_map& m) { return PlotInputPtr(new PlotDescriptorGUIControlInput(m)); }

any_map titledWithTwoLegends() {
    return any_map{{"font_height", 16},
                   {"title", std::string("T")},
                   {"legends", List{any_map{{"value", std::string("a")}},
                                    any_map{{"value", std::string("b")}}}},
                   {"curves", List{any_map{{"points", List{pt(-1, -1), pt(1, 1)}}}}}};
}

PlotDescriptorGUIControlPrecomputation layout(const any_map& m, const wxRect& r, bool flipped,
                                              double scale = 1.0) {
    PlotDescriptorGUIControlPrecomputation p;
    C::precompute(plot(m), PlotUnitsPtr(), r, textSize, flipped, p, scale);
    return p;
}

}  // namespace

TEST(PlotLayout, RectanglesAt600x300) {
    any_map untitled = titledWithTwoLegends();
    untitled.erase("title");
    const struct {
        const char* name;
        any_map input;
        bool flipped;
        double scale;
        wxRect plot, legend;
        int titleY;
    } cases[] = {
        {"title, downward", titledWithTwoLegends(), false, 1.0, wxRect(15, 47, 570, 142),
         wxRect(0, 203, 600, 96), 5},
        {"no title, downward", untitled, false, 1.0, wxRect(15, 15, 570, 174),
         wxRect(0, 203, 600, 96), 5},
        {"title, upward", titledWithTwoLegends(), true, 1.0, wxRect(15, 111, 570, 142),
         wxRect(0, 1, 600, 96), 300},
        // Twice the rectangle and twice the font: L = 3 * 16 * 4, m = 30.
        {"title, downward, scale 2", titledWithTwoLegends(), false, 2.0,
         wxRect(30, 94, 1140, 284), wxRect(0, 407, 1200, 192), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlotDescriptorGUIControlPrecomputation p =
            layout(c.input, wxRect(0, 0, 600, 300), c.flipped, c.scale);
        EXPECT_EQ(p.m_plotRect, c.plot);
        EXPECT_EQ(p.m_legendRect, c.legend);
        EXPECT_EQ(p.m_titleY, c.titleY);
        EXPECT_TRUE(p.m_computed);
    }
    // A rectangle too small for its margins collapses as wxRect::Inflate does.
    wxRect plotArea, legend;
    C::computeRects(plot(any_map()), wxRect(0, 0, 800, 60), plotArea, legend, false, 1.0);
    EXPECT_EQ(plotArea, wxRect(20, 6, 760, 0));
    EXPECT_EQ(legend, wxRect(0, 11, 800, 48));
}

// An input made in code may hold any font height and a GL caller may ask for any scale: the
// layout's lengths stay within int, so the rectangles keep their places (the legend ends at the
// drawing rectangle's bottom or starts at its top, the title pushes the plot area down).
TEST(PlotLayout, HugeFontsKeepTheLayoutWithinInt) {
    PlotInputPtr input = plot(titledWithTwoLegends());
    input->m_fontHeight = std::numeric_limits<int>::max();
    for (double scale : {1.0, 1e3}) {
        SCOPED_TRACE(scale);
        wxRect plotArea, legend;
        C::computeRects(input, wxRect(0, 0, 600, 300), plotArea, legend, false, scale);
        EXPECT_GT(plotArea.y, 300);
        EXPECT_EQ(plotArea.height, 0);
        EXPECT_GT(legend.height, 0);
        EXPECT_EQ(legend.GetBottom(), 298);
        C::computeRects(input, wxRect(0, 0, 600, 300), plotArea, legend, true, scale);
        EXPECT_EQ(plotArea.height, 0);
        EXPECT_GT(legend.height, 0);
        EXPECT_EQ(legend.y, 1);
        PlotDescriptorGUIControlPrecomputation p;
        C::precompute(input, PlotUnitsPtr(), wxRect(0, 0, 600, 300), textSize, false, p, scale);
        EXPECT_GT(p.m_titleY, 0);
        EXPECT_EQ(p.m_legendRect.GetBottom(), p.m_fullRect.GetBottom() - 1);
    }
}

TEST(PlotLayout, PrecomputeRunsOnce) {
    PlotDescriptorGUIControlPrecomputation p;
    C::precompute(plot(titledWithTwoLegends()), PlotUnitsPtr(), wxRect(0, 0, 600, 300), textSize,
                  false, p, 1.0);
    const wxRect first = p.m_plotRect;
    C::precompute(plot(any_map()), PlotUnitsPtr(), wxRect(0, 0, 100, 100), textSize, false, p,
                  1.0);
    EXPECT_EQ(p.m_plotRect, first);
}

TEST(PlotLayout, TransformsAndScale) {
    const wxRect r(10, 20, 100, 50);
    EXPECT_DOUBLE_EQ(C::toScreenX(1, r, 1, 0.5), 110);
    EXPECT_DOUBLE_EQ(C::toScreenY(0, r, 0, 1, false), 70);
    EXPECT_DOUBLE_EQ(C::toScreenY(1, r, 0, 1, false), 20);
    EXPECT_DOUBLE_EQ(C::toScreenY(1, r, 0, 1, true), 70);
    for (double x : {-3.0, 0.0, 0.25, 7.5}) {
        EXPECT_NEAR(C::toWorldX(C::toScreenX(x, r, 2, 0.1), r, 2, 0.1), x, 1e-12);
        EXPECT_NEAR(C::toWorldY(C::toScreenY(x, r, 2, 0.1, false), r, 2, 0.1), x, 1e-12);
    }

    ci::math::vec2<float> offset, scale;
    C::computeOffsetAndScale(
        plot(any_map{{"curves", List{any_map{{"points", List{pt(-2, 1), pt(2, 3)}}}}},
                     {"values", List{any_map{{"position", pt(0, 5)}}}}}),
        offset, scale);
    EXPECT_FLOAT_EQ(offset.x(), 2);
    EXPECT_FLOAT_EQ(offset.y(), -1);
    EXPECT_FLOAT_EQ(scale.x(), 0.25f);
    EXPECT_FLOAT_EQ(scale.y(), 0.25f);
    // One shared x: no x scale; no data at all: no scale.
    C::computeOffsetAndScale(
        plot(any_map{{"curves", List{any_map{{"points", List{pt(1, 1), pt(1, 3)}}}}}}), offset,
        scale);
    EXPECT_EQ(scale.x(), 0.0f);
    EXPECT_FLOAT_EQ(scale.y(), 0.5f);
    C::computeOffsetAndScale(plot(any_map()), offset, scale);
    EXPECT_EQ(scale.x(), 0.0f);
    EXPECT_EQ(scale.y(), 0.0f);
}

TEST(PlotLayout, LabelCollisions) {
    PlotLabelGrid grid;
    EXPECT_TRUE(C::checkValueVisibility(wxPoint(100, 50), wxSize(40, 12), 40, grid));
    const struct {
        wxPoint at;
        bool shown;
    } cases[] = {{wxPoint(110, 50), false}, {wxPoint(140, 50), true}, {wxPoint(110, 62), true},
                 {wxPoint(90, 45), false},  {wxPoint(60, 50), true}};
    for (const auto& c : cases)
        EXPECT_EQ(C::checkValueVisibility(c.at, wxSize(30, 12), 40, grid), c.shown)
            << c.at.x << "," << c.at.y;
    EXPECT_EQ(grid.count(110), 1u);
    EXPECT_EQ(grid[110].count(62), 1u);
    EXPECT_EQ(grid[110].count(50), 0u);  // refused labels are not recorded
}

TEST(PlotLayout, ValuesAndTheirLabels) {
    any_map m{{"curves", List{any_map{{"points", List{pt(0, 0), pt(8, 8)}}}}},
              {"values", List{any_map{{"value", 1.5}, {"position", pt(4, 4)},
                                      {"format", std::string("%.1f")},
                                      {"unit", std::string("length")}},
                              any_map{{"value", 2.0}, {"position", pt(4, 4)},
                                      {"format", std::string("%.1f")}},
                              any_map{{"value", 3.0}, {"position", pt(0, 8)}},
                              any_map{{"value", 4.0}, {"position", pt(8, 0)},
                                      {"format", std::string("%n%s")}}}}};
    const PlotDescriptorGUIControlPrecomputation p =
        layout(m, wxRect(0, 0, 600, 300), false);
    ASSERT_EQ(p.m_valueLabels.size(), 4u);
    EXPECT_EQ(p.m_valueLabels[0], "1.5 length");  // no units manager: as stored
    EXPECT_EQ(p.m_valueLabels[1], "2.0 ");
    EXPECT_EQ(p.m_valueLabels[2], " ");             // no format: a blank and the unit
    EXPECT_EQ(p.m_valueLabels[3], " ");             // a refused pattern shows no number
    EXPECT_EQ(p.m_valuePositions[0], wxPoint(300, 126));
    EXPECT_EQ(p.m_valueSizes[0], wxSize(80, 12));
    EXPECT_TRUE(p.m_valueLabelVisible[0]);
    EXPECT_FALSE(p.m_valueLabelVisible[1]);  // same place as the first: marker only
    EXPECT_TRUE(p.m_valueLabelVisible[2]);
    EXPECT_EQ(p.m_valuePositions[2], wxPoint(15, 15));
    ASSERT_EQ(p.m_curvePoints.size(), 1u);
    EXPECT_EQ(p.m_curvePoints[0], (std::vector<wxPoint>{wxPoint(15, 237), wxPoint(585, 15)}));
}

TEST(PlotLayout, AxisLegends) {
    any_map m{{"curves", List{any_map{{"points", List{pt(0, 0), pt(8, 8)}}}}},
              {"axis_legends",
               List{any_map{{"value", std::string("first")}, {"axis_value", 2.0}},
                    any_map{{"value", std::string("second")}, {"axis_value", 6.0}},
                    any_map{{"value", std::string("level")}, {"axis", 1}, {"axis_value", 4.0}},
                    any_map{{"value", std::string("none")}, {"axis", 2}, {"axis_value", 5.0}},
                    any_map{{"value", std::string("edge")}, {"axis_value", 7.9}},
                    any_map{{"value", std::string("out")}, {"axis_value", 20.0}}}}};
    const wxRect R(0, 0, 600, 300);
    const PlotDescriptorGUIControlPrecomputation down = layout(m, R, false);
    const wxRect& plot = down.m_plotRect;
    ASSERT_EQ(plot, wxRect(15, 15, 570, 222));
    ASSERT_EQ(down.m_axisLegendPoints.size(), 12u);
    EXPECT_EQ(down.m_axisLegendPoints[0], wxPoint(157, 15));
    EXPECT_EQ(down.m_axisLegendPoints[1], wxPoint(157, 237));
    // Index 0 at the bottom edge, index 1 at the top edge.
    EXPECT_EQ(down.m_axisLegendLabelY[0], plot.y + plot.height - 1 - 12);
    EXPECT_EQ(down.m_axisLegendLabelY[1], plot.y);
    EXPECT_TRUE(down.m_axisLegendLabelVisible[0]);
    EXPECT_TRUE(down.m_axisLegendLabelVisible[1]);
    // The horizontal line runs one pixel inside the plot area.
    EXPECT_EQ(down.m_axisLegendPoints[4], wxPoint(16, 126));
    EXPECT_EQ(down.m_axisLegendPoints[5], wxPoint(584, 126));
    EXPECT_EQ(down.m_axisLegendLabelY[2], 126);
    EXPECT_TRUE(down.m_axisLegendLabelVisible[2]);
    // Axis 2: no line, no label.
    EXPECT_EQ(down.m_axisLegendPoints[6], wxPoint(0, 0));
    EXPECT_FALSE(down.m_axisLegendLabelVisible[3]);
    // A label that would cross the right edge is dropped; the line stays.
    EXPECT_EQ(down.m_axisLegendPoints[8].x, 577);
    EXPECT_FALSE(down.m_axisLegendLabelVisible[4]);
    // Outside the plot area: no label.
    EXPECT_FALSE(down.m_axisLegendLabelVisible[5]);
    EXPECT_FLOAT_EQ(down.m_axisLegendColors[0].w(), 0);

    const PlotDescriptorGUIControlPrecomputation up = layout(m, R, true);
    EXPECT_EQ(up.m_axisLegendLabelY[0], up.m_plotRect.y + up.m_plotRect.height - 1);
    EXPECT_EQ(up.m_axisLegendLabelY[1], up.m_plotRect.y + 12);

    // Without data there is no range: no reference line, no label.
    m.erase("curves");
    const PlotDescriptorGUIControlPrecomputation empty = layout(m, R, false);
    for (const wxPoint& p : empty.m_axisLegendPoints)
        EXPECT_EQ(p, wxPoint(0, 0));
    for (bool visible : empty.m_axisLegendLabelVisible)
        EXPECT_FALSE(visible);
}

TEST(PlotLayout, Sampling) {
    // Curves through x = 5 whose screen y are 100, 140, 110 and 105 (screen y = 200 - y).
    const wxRect area(0, 0, 100, 200);
    const ci::math::vec2<float> offset(0, 0), scale(0.1f, 0.005f);
    auto curve = [](double y0, double y1) {
        return any_map{{"points", List{pt(0, y0), pt(10, y1)}}};
    };
    PlotInputPtr in = plot(any_map{
        {"curves", List{curve(100, 100), curve(60, 60), curve(80, 100), curve(95, 95)}}});
    std::vector<ci::math::vec2<float>> world, screen;
    C::sample(in, 50, 5, area, offset, scale, world, screen, false);
    ASSERT_EQ(screen.size(), 3u);  // the fourth lies within 15 pixels of the third
    EXPECT_FLOAT_EQ(screen[0].y(), 100);
    EXPECT_FLOAT_EQ(screen[1].y(), 140);
    EXPECT_FLOAT_EQ(screen[2].y(), 110);
    EXPECT_FLOAT_EQ(screen[2].x(), 50);
    EXPECT_FLOAT_EQ(world[2].x(), 5);
    EXPECT_FLOAT_EQ(world[2].y(), 90);

    const struct {
        float x;
        size_t points;
    } edges[] = {{-1, 0}, {0, 0}, {11, 0}, {10, 3}, {0.001f, 3}};
    for (const auto& e : edges) {
        world.clear();
        screen.clear();
        C::sample(in, 0, e.x, area, offset, scale, world, screen, false);
        EXPECT_EQ(world.size(), e.points) << e.x;
    }
    // Exactly on a point's x: that point (curve 2 ends at 100, curve 1 at 60).
    world.clear();
    screen.clear();
    C::sample(in, 0, 10, area, offset, scale, world, screen, false);
    EXPECT_FLOAT_EQ(world[0].y(), 100);
    EXPECT_FLOAT_EQ(world[1].y(), 60);
    // A zero x extent maps no screen x to a data x.
    world.clear();
    C::sample(in, 0, static_cast<float>(C::toWorldX(50, area, 0, 0)), area, offset, scale, world,
              screen, false);
    EXPECT_TRUE(world.empty());
}
