// The plot control: drawing into a memory bitmap (pixels away from text: frame, axes, curves,
// legend squares), and on a virtual display its hover read-out and its enlarged dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <ci/any_map.h>

#include "plot_control.h"

#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

typedef std::vector<boost::any> List;
typedef PlotDescriptorGUIControl C;

List pt(double x, double y) { return List{x, y}; }

// A title, two legends (red, green), a blue diagonal through the origin and a grey one.
PlotInputPtr twoLegendPlot() {
    return PlotInputPtr(new PlotDescriptorGUIControlInput(any_map{
        {"font_height", 16},
        {"title", std::string("Response")},
        {"unit", std::string("length")},
        {"legends", List{any_map{{"value", std::string("measured")}, {"color", std::string("red")}},
                         any_map{{"value", std::string("model")}, {"color", std::string("green")}}}},
        {"curves", List{any_map{{"points", List{pt(-1, -1), pt(1, 1)}}, {"color", std::string("blue")}},
                        any_map{{"points", List{pt(-1, 1), pt(1, -1)}}, {"color", std::string("gray")}}}}}));
}

wxImage renderToImage(PlotInputPtr input, PlotPrecomputationPtr out) {
    wxBitmap bitmap(600, 300, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        C::render(&dc, wxRect(0, 0, 600, 300), input, PlotUnitsPtr(), out);
    }
    return bitmap.ConvertToImage();
}

wxColour pixel(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Whether some pixel within one pixel of (x, y) passes `test` (lines may be drawn smoothed).
template <typename Test>
bool near(const wxImage& image, int x, int y, Test test) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (test(pixel(image, x + dx, y + dy)))
                return true;
    return false;
}
bool blue(const wxColour& c) { return c.Blue() > 200 && c.Red() < 100 && c.Green() < 100; }
bool grey(const wxColour& c) {
    return c.Red() == c.Green() && c.Green() == c.Blue() && c.Red() > 90 && c.Red() < 170;
}

}  // namespace

TEST(PlotControl, ColourChannelsOfBothBuilds) {
    const struct {
        float in;
        int macOS, windows;
    } cases[] = {{0, 0, 0}, {1, 255, 255}, {0.2f, 51, 51}, {-1, 0, 0}, {2, 255, 255},
                 {std::numeric_limits<float>::quiet_NaN(), 0, 0},
                 // An exact half rounds down on macOS and up on Windows; anything above it,
                 // however little, up in both, anything below it down in both.
                 {0.5f, 127, 128}, {std::nextafter(0.5f, 1.0f), 128, 128},
                 {std::nextafter(0.5f, 0.0f), 127, 127}, {0.3f, 77, 77}};
    for (const auto& c : cases) {
        EXPECT_EQ(C::toChannel(c.in, BuildTarget::MacOS), c.macOS) << c.in;
        EXPECT_EQ(C::toChannel(c.in, BuildTarget::Windows), c.windows) << c.in;
        // This build draws as macOS does.
        EXPECT_EQ(C::toChannel(c.in), c.macOS) << c.in;
    }
}

TEST(PlotControl, RendersFrameAxesCurvesAndLegend) {
    PlotPrecomputationPtr out(new PlotDescriptorGUIControlPrecomputation());
    const wxImage image = renderToImage(twoLegendPlot(), out);
    ASSERT_TRUE(out->m_computed);
    const wxRect plot = out->m_plotRect;
    const int f = 16;

    const wxColour black(0, 0, 0), white(255, 255, 255);
    // One-pixel frame around the drawing rectangle.
    EXPECT_EQ(pixel(image, 0, 150), black);
    EXPECT_EQ(pixel(image, 599, 150), black);
    EXPECT_EQ(pixel(image, 300, 299), black);
    EXPECT_EQ(pixel(image, 3, 150), white);
    // Legend squares at (16, 227) and (16, 251), 16 x 16, black outline, own colour inside.
    EXPECT_EQ(out->m_legendRect.y + 3 * (f / 2), 227);
    EXPECT_EQ(pixel(image, 16 + 8, 227 + 8), wxColour(255, 0, 0));
    EXPECT_EQ(pixel(image, 16 + 8, 251 + 8), wxColour(0, 255, 0));
    EXPECT_EQ(pixel(image, 16, 227 + 8), black);
    EXPECT_EQ(pixel(image, 16 + 8, 251), black);
    EXPECT_EQ(pixel(image, 14, 235), white);
    // Zero axes through the middle of the data (x 300, y 118).
    const int X0 = C::toPixel(C::toScreenX(0, plot, out->m_offset.x(), out->m_scale.x()));
    const int Y0 = C::toPixel(C::toScreenY(0, plot, out->m_offset.y(), out->m_scale.y(), false));
    EXPECT_EQ(X0, 300);
    EXPECT_EQ(Y0, 118);
    EXPECT_EQ(pixel(image, X0, plot.y + 5), black);
    EXPECT_EQ(pixel(image, plot.x + 20, Y0), black);
    // The curves: blue rising, grey (127, smoothed) falling; a quarter of the way along each.
    EXPECT_TRUE(near(image, 15 + 570 / 4, 189 - 142 / 4, blue));
    EXPECT_TRUE(near(image, 15 + 570 / 4, 47 + 142 / 4, grey));
    // Control: the same test finds no blue where no curve runs.
    EXPECT_FALSE(near(image, 15 + 570 / 4, 47 + 142 / 4, blue));
    // Outside the clipped plot area nothing of the curves: above its top.
    for (int x = 15; x < 585; x += 5)
        EXPECT_FALSE(blue(pixel(image, x, plot.y - 4)));

    image.SaveFile("plot_render.png", wxBITMAP_TYPE_PNG);
}

// A "font_height" beyond what a plot shows is drawn at the nearest bound: a negative size would
// make the toolkit assert, a huge one would carry the layout out of int.
TEST(PlotControl, FontHeightsOutOfRangeAreDrawnAtTheBounds) {
    const struct {
        double given;
        int drawn;
    } cases[] = {{-5, kPlotMinFontHeight}, {0, kPlotMinFontHeight}, {1e9, kPlotMaxFontHeight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        any_map value{{"font_height", c.given},
                      {"title", std::string("Title")},
                      {"legends", List{any_map{{"value", std::string("legend")}}}},
                      {"curves", List{any_map{{"points", List{pt(-1, -1), pt(1, 1)}}}}}};
        PlotPrecomputationPtr out(new PlotDescriptorGUIControlPrecomputation());
        const wxImage image =
            renderToImage(PlotInputPtr(new PlotDescriptorGUIControlInput(value)), out);
        value["font_height"] = c.drawn;
        PlotDescriptorGUIControlPrecomputation expected;
        C::precompute(PlotInputPtr(new PlotDescriptorGUIControlInput(value)), PlotUnitsPtr(),
                      wxRect(0, 0, 600, 300), PlotTextSizeFunction(), false, expected, 1.0);
        EXPECT_EQ(out->m_plotRect, expected.m_plotRect);
        EXPECT_EQ(out->m_legendRect, expected.m_legendRect);
        EXPECT_EQ(out->m_titleY, expected.m_titleY);
        if (c.given < 0)
            image.SaveFile("plot_render_smallest_font.png", wxBITMAP_TYPE_PNG);
    }
}

TEST(PlotControl, NoDataDrawsNoAxes) {
    PlotInputPtr input(new PlotDescriptorGUIControlInput(any_map{
        {"axis_legends", List{any_map{{"value", std::string("x")}, {"color", std::string("red")}}}}}));
    PlotPrecomputationPtr out(new PlotDescriptorGUIControlPrecomputation());
    const wxImage image = renderToImage(input, out);
    const wxRect plot = out->m_plotRect;
    for (int x = plot.x; x < plot.GetRight(); ++x)
        for (int y = plot.y; y < plot.GetBottom(); y += 7)
            ASSERT_EQ(pixel(image, x, y), wxColour(255, 255, 255)) << x << "," << y;
}

class PlotControlOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The frame fits its only child to its client area: the control sits on a panel.
        m_host.get()->SetClientSize(620, 320);
        wxPanel* panel = new wxPanel(m_host.get());
        m_control = new PlotDescriptorGUIControl(panel, -1, wxPoint(10, 10), wxSize(600, 300), 0,
                                                 "PlotDescriptorGUIControl");
        m_control->setInput(twoLegendPlot());
        m_control->setExpandable(true);
        // The frame fits the panel to its client area at its next size event, which GTK sends
        // late: without this the panel stays small and clips the control on screen.
        m_host.get()->Layout();
        paintUntil(m_control, [this]() { return !m_control->getPlotRect().IsEmpty(); });
    }
    void TearDown() override { C::s_showModal = m_saved; }

    void send(wxMouseEvent e) { m_control->ProcessWindowEvent(e); }

    HostFrame m_host;
    PlotDescriptorGUIControl* m_control;
    const C::ShowModalFunction m_saved = C::s_showModal;
};

TEST_F(PlotControlOnScreen, HoverReadOutFollowsThePointer) {
    ASSERT_EQ(m_control->getPlotRect(), wxRect(15, 47, 570, 142));
    EXPECT_TRUE(m_control->GetParent()->GetRect().Contains(m_control->GetRect()));
    send(mouse(wxEVT_MOTION, m_control, 300, 100));
    // Both diagonals cross at x = 300: their screen y coincide, so one read-out remains.
    ASSERT_EQ(m_control->getHoverPoints().size(), 1u);
    send(mouse(wxEVT_MOTION, m_control, 158, 100));
    ASSERT_EQ(m_control->getHoverPoints().size(), 2u);
    EXPECT_EQ(m_control->getHoverValues().size(), 2u);
    EXPECT_NEAR(m_control->getHoverValues()[0].y(), -0.5, 0.01);
    EXPECT_NEAR(m_control->getHoverValues()[1].y(), 0.5, 0.01);
    EXPECT_EQ(C::hoverText(-0.5f, L"length", PlotUnitsPtr()), "-0.5 length");
    m_control->Update();
    EXPECT_TRUE(saveScreenshot(m_host.get(), "plot_control.png"));

    send(mouse(wxEVT_LEAVE_WINDOW, m_control, 700, 100));
    EXPECT_TRUE(m_control->getHoverPoints().empty());
    send(mouse(wxEVT_MOTION, m_control, 158, 100));
    EXPECT_EQ(m_control->getHoverPoints().size(), 2u);
    // Left of the data: nothing to read.
    send(mouse(wxEVT_MOTION, m_control, 5, 100));
    EXPECT_TRUE(m_control->getHoverPoints().empty());
    // A new input empties the read-out; without an input motion only repaints.
    send(mouse(wxEVT_MOTION, m_control, 158, 100));
    m_control->setInput(PlotInputPtr());
    EXPECT_TRUE(m_control->getHoverValues().empty());
    send(mouse(wxEVT_MOTION, m_control, 158, 100));
    EXPECT_TRUE(m_control->getHoverPoints().empty());
    m_control->Update();
}

TEST_F(PlotControlOnScreen, ExpandIconOpensTheEnlargedDialog) {
    const wxRect hit = C::expandHitArea(wxRect(wxPoint(0, 0), m_control->GetClientSize()));
    // 600 x 300: the drawn icon has arms of 10, the hit square half-side 15, at (578, 21).
    EXPECT_EQ(hit, wxRect(578 - 15, 21 - 15, 31, 31));
    int opened = 0;
    C::s_showModal = [&](PlotDescriptorGUIExpandedDlg& dialog) {
        ++opened;
        EXPECT_EQ(dialog.GetTitle(), "Plot");
        EXPECT_EQ(dialog.getControl()->getInput(), m_control->getInput());
        EXPECT_FALSE(dialog.getControl()->isExpandable());
        EXPECT_EQ(dialog.getControl()->GetMinSize(), wxSize(500, 400));
        EXPECT_TRUE(dialog.GetWindowStyle() & wxRESIZE_BORDER);
        // A click inside the enlarged plot opens nothing.
        wxMouseEvent e = mouse(wxEVT_LEFT_DOWN, dialog.getControl(), 500, 10);
        dialog.getControl()->ProcessWindowEvent(e);
        return wxID_CANCEL;
    };
    // A corner of the hit square, away from the drawn lines, opens it.
    send(mouse(wxEVT_LEFT_DOWN, m_control, hit.x, hit.y));
    EXPECT_EQ(opened, 1);
    send(mouse(wxEVT_LEFT_DOWN, m_control, hit.x - 1, hit.y));
    send(mouse(wxEVT_LEFT_DOWN, m_control, 300, 150));
    EXPECT_EQ(opened, 1);
    // With the icon off no click opens it.
    m_control->setExpandable(false);
    send(mouse(wxEVT_LEFT_DOWN, m_control, hit.x + 15, hit.y + 15));
    EXPECT_EQ(opened, 1);
}

TEST_F(PlotControlOnScreen, EnlargedDialogRunsModally) {
    bool shown = false;
    C::s_showModal = [&](PlotDescriptorGUIExpandedDlg& dialog) {
        return runModal(&dialog, [&]() {
            shown = dialog.IsShown() && dialog.getControl()->GetSize().x >= 500;
            EXPECT_TRUE(saveScreenshot(&dialog, "plot_expanded.png"));
            dialog.EndModal(wxID_OK);
        });
    };
    const wxRect hit = C::expandHitArea(wxRect(wxPoint(0, 0), m_control->GetClientSize()));
    send(mouse(wxEVT_LEFT_DOWN, m_control, hit.x + 15, hit.y + 15));
    EXPECT_TRUE(shown);
}
