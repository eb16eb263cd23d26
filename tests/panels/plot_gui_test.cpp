// The plot editor inside a parameter panel: placement, the seed that keeps a shown plot, and
// a plot that never reports an edit.
#include <gtest/gtest.h>

#include <wx/gbsizer.h>

#include <ci/any_map.h>
#include <ci/math/vec.h>

#include "panels/params_panel.h"

#include "plot_control.h"
#include "plot_descriptor_gui.h"

#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

typedef std::vector<boost::any> List;

List pt(double x, double y) { return List{x, y}; }

// A negative seed leaves the "__seed__" key out altogether, so the default of -1 gives a value
// without a seed, while 0 still counts as one.
any_map plotValue(const std::string& title, int seed = -1) {
    any_map m{{"title", title},
              {"legends", List{any_map{{"value", std::string("up")}, {"color", std::string("blue")}},
                               any_map{{"value", std::string("down")}, {"color", std::string("red")}}}},
              {"curves", List{any_map{{"points", List{pt(0, 0), pt(1, 2), pt(2, 1), pt(3, 3)}},
                                      {"color", std::string("blue")}},
                              any_map{{"points", List{pt(0, 3), pt(1.5, 1), pt(3, 0.5)}},
                                      {"color", std::string("red")}}}},
              {"values", List{any_map{{"value", 3.0}, {"position", pt(3, 3)},
                                      {"format", std::string("%.1f")}, {"unit", std::string("m")}}}}};
    if (seed >= 0)
        m["__seed__"] = seed;
    return m;
}

// Each test gets its own frame and panel. The panel is a child window of the frame, which destroys
// it, so the fixture holds only a plain pointer and never deletes it.
class PlotGUITest : public ::testing::Test {
protected:
    PlotGUITest() {
        m_host.get()->SetClientSize(700, 420);
        ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
        m_panel = new OrvaneParamsPanel(m_host.get(), -1, wxDefaultPosition, wxDefaultSize,
                                        wxTAB_TRAVERSAL, 2 | 4, 0, 0, 5, 5, "OrvaneParamsPanel",
                                        style, ButtonCallback());
        // Counts the edits the panel reports; the tests expect it to stay at 0 even after values
        // are set from code.
        m_panel->setParamsChangedCallback([this]() { ++m_notified; });
    }
    // The returned pointer still belongs to the panel, so callers must not delete it. It is null
    // when the editor made for "chart" is of another type, hence the null checks in the tests.
    PlotDescriptorGUI* build(const any_map& descriptor, const any_map& values) {
        m_panel->setDescriptors({descriptor}, values);
        pump();
        return dynamic_cast<PlotDescriptorGUI*>(m_panel->getGUIs().at("chart").get());
    }

    // Lays the panel out in the frame so that the screen shows it.
    void showPanel() {
        m_panel->parentLayout();
        m_panel->Layout();
        m_host.get()->Layout();
        m_host.get()->Refresh();
        pump();
    }

    HostFrame m_host;
    OrvaneParamsPanel* m_panel;
    int m_notified = 0;
};

// The "bind" name ties three places together: the key of the value passed to build(), the key
// build() looks up among the editors, and the key read back from the root map.
any_map plotDescriptor() {
    return any_map{{"type", std::string("plot")}, {"bind", std::string("chart")},
                   {"name", std::wstring(L"Chart")}};
}

}  // namespace

TEST_F(PlotGUITest, ShowsThePlotInThePanel) {
    PlotDescriptorGUI* gui = build(plotDescriptor(), any_map{{"chart", plotValue("first", 3)}});
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(gui->getControl(), nullptr);
    EXPECT_EQ(gui->getControl()->GetMinSize(), wxSize(600, 300));
    EXPECT_TRUE(gui->getControl()->isExpandable());
    EXPECT_EQ(gui->getControl()->GetName(), "PlotDescriptorGUIControl");
    ASSERT_TRUE(gui->getControl()->getInput());
    EXPECT_EQ(gui->getControl()->getInput()->m_title, L"first");
    EXPECT_EQ(gui->getUsedRows(), 1);
    EXPECT_EQ(gui->getUsedCols(), 4);
    wxGBSpan span = m_panel->getGridSizer()->GetItemSpan(gui->getControl());
    EXPECT_EQ(span.GetColspan(), 4);
    // Starts from a position off the grid, so a corner that was never filled in would show up in
    // the comparison.
    wxPoint corner(-1, -1);
    gui->getTopLeftCorner(corner);
    EXPECT_EQ(corner, gui->getControl()->GetPosition());
    showPanel();
    EXPECT_TRUE(saveScreenshot(m_host.get(), "plot_panel.png"));

    // The plot never edits its value.
    const any_map& root = m_panel->syncParameters();
    EXPECT_EQ(boost::any_cast<any_map>(root.at("chart")).count("title"), 1u);
    EXPECT_EQ(m_notified, 0);
}

TEST_F(PlotGUITest, EqualSeedsKeepTheShownPlot) {
    PlotDescriptorGUI* gui = build(plotDescriptor(), any_map{{"chart", plotValue("first", 3)}});
    ASSERT_NE(gui, nullptr);
    // Holding this pointer keeps the first input alive, so a later match means the very same
    // object and not a new one at a reused address.
    PlotInputPtr shown = gui->getControl()->getInput();
    // The pointer over the middle of the plot shows a read-out.
    PlotDescriptorGUIControl* control = gui->getControl();
    showPanel();
    // The mouse position below is worked out from the plot rectangle, which has to be filled by a
    // paint first.
    paintUntil(control, [control]() { return !control->getPlotRect().IsEmpty(); });
    const wxRect plot = control->getPlotRect();
    // The curves run from x = 0 to 3, so the middle is near x = 1.5, where the blue one passes 1.5
    // and the red one 1.
    wxMouseEvent over =
        mouse(wxEVT_MOTION, control, plot.x + plot.width / 2, plot.y + plot.height / 2);
    control->ProcessWindowEvent(over);
    const size_t readOut = control->getHoverPoints().size();
    // With no read-out to begin with, the equal counts checked after the next set() would prove
    // nothing.
    ASSERT_GT(readOut, 0u);
    // Same seed 3 but another title: the control must keep both its input and its read-out.
    gui->set(plotValue("second", 3));
    EXPECT_EQ(gui->getControl()->getInput(), shown);
    EXPECT_EQ(gui->getControl()->getHoverPoints().size(), readOut);
    // The stored value is the new one all the same.
    EXPECT_EQ(boost::any_cast<any_map>(gui->get()).count("__seed__"), 1u);
    // Seed 4 differs from 3, so the input is replaced and the read-out of the old curves goes with
    // it.
    gui->set(plotValue("third", 4));
    EXPECT_EQ(gui->getControl()->getInput()->m_title, L"third");
    EXPECT_TRUE(gui->getControl()->getHoverPoints().empty());
    // Without a seed every value rebuilds.
    gui->set(plotValue("fourth"));
    PlotInputPtr unseeded = gui->getControl()->getInput();
    gui->set(plotValue("fourth"));
    EXPECT_NE(gui->getControl()->getInput(), unseeded);
    // A value of another type gives an empty plot.
    gui->set(5);
    // The input is still an object, only without curves, so it can be dereferenced here.
    EXPECT_TRUE(gui->getControl()->getInput()->m_curves.empty());
    EXPECT_EQ(m_notified, 0);
}

// A wxSize and a vec2<int> are taken as the minimum size; a list of two numbers or a string leaves
// the 600 x 300 that a descriptor without "size" also gets.
TEST_F(PlotGUITest, SizeFromTheDescriptor) {
    const struct {
        boost::any size;
        wxSize expected;
    } cases[] = {{wxSize(320, 200), wxSize(320, 200)},
                 {ci::math::vec2<int>(400, 220), wxSize(400, 220)},
                 {List{300, 150}, wxSize(600, 300)},
                 {std::string("big"), wxSize(600, 300)}};
    for (const auto& c : cases) {
        any_map d = plotDescriptor();
        d["size"] = c.size;
        PlotDescriptorGUI* gui = build(d, any_map{{"chart", plotValue("p", 1)}});
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(gui->getControl()->GetMinSize(), c.expected);
    }
}
