// The scrolled parameter dialog: a long descriptor list in a scrolled window driven by the
// widget library's scroll bars; OK, showing a parameter, centring of a small panel, the theme,
// and a screenshot of the themed dialog in the working folder (the build folder under ctest).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <ci/descriptors.h>
#include <controls/graphic_layout.h>
#include <controls/scroll_bar.h>

#include "panels/params_panel.h"
#include "panels/string_descriptor_gui.h"

#include "controls_creator.h"
#include "parameter_map_descriptor_gui.h"
#include "params_scrolled_dlg.h"

#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

// Shared by the tests that do not look at the style. It asks for neither a tree nor tabs, so
// nested maps stay in the panel's grid.
const ParamDescriptorGUIStyle kStyle{0, 0, 0, 5, 5, false, false, false, false};

// Makes n text descriptors with the binds "s0" to "s" plus n - 1. Each has its own default, such
// as "value 3" for "s3". Large counts give a panel taller than the window, small ones a panel that
// fits.
std::vector<any_map> textDescriptors(int n) {
    std::vector<any_map> list;
    for (int i = 0; i < n; ++i) {
        any_map d;
        d["type"] = std::string("string");
        d["bind"] = "s" + std::to_string(i);
        d["name"] = std::wstring(L"Text ") + std::to_wstring(i);
        d["default"] = std::string("value ") + std::to_string(i);
        list.push_back(d);
    }
    return list;
}

// Looks up the editor by its bind and hands out its text control. The bind must be that of a text
// parameter in the loaded list, since at() throws for an unknown one.
wxTextCtrl* textOf(OrvaneParamsScrolledDlg& dialog, const std::string& bind) {
    return dynamic_cast<StringDescriptorGUI*>(dialog.getParamsPanel()->getGUIs().at(bind).get())
        ->getTextCtrl();
}

// The host frame is a member and the dialogs are locals of each test, so a dialog is always gone
// before its parent frame.
class ScrolledDialogTest : public ::testing::Test {
protected:
    HostFrame m_host;
};

}  // namespace

TEST_F(ScrolledDialogTest, LaysOutAPanelBetweenCustomScrollBars) {
    const std::vector<any_map> list = textDescriptors(3);
    OrvaneParamsScrolledDlg dialog(m_host.get(), list, any_map(), wxDEFAULT_DIALOG_STYLE, kStyle,
                                   wxString(), nullptr, nullptr, ButtonCallback());
    EXPECT_EQ("Parameters", dialog.GetTitle());
    EXPECT_EQ(dialog.getScrolledWindow(), dialog.getParamsPanel()->GetParent());
    int ux = 0, uy = 0;
    dialog.getScrolledWindow()->GetScrollPixelsPerUnit(&ux, &uy);
    // One scroll unit is 5 pixels. The test that scrolls a parameter into view relies on this when
    // it turns a pixel position into units.
    EXPECT_EQ(5, ux);
    EXPECT_EQ(5, uy);
    EXPECT_EQ(OrvaneScrollBar::VERTICAL, dialog.getVScrollBar()->getOrientation());
    EXPECT_EQ(OrvaneScrollBar::HORIZONTAL, dialog.getHScrollBar()->getOrientation());
    EXPECT_EQ(dialog.getOkButton(), dialog.GetDefaultItem());
    // Initial size from the panel as fitted: width + bar + 40, height + the fitted dialog's.
    const wxSize panelFitted = dialog.getParamsPanel()->GetBestSize();
    EXPECT_EQ(panelFitted.x + dialog.getVScrollBar()->GetSize().x + 40, dialog.GetSize().x);

    // A small panel stays in the middle of the scrolled window.
    dialog.SetSize(-1, -1, 400, 420);
    dialog.Show();
    pump();
    const int window = dialog.getScrolledWindow()->GetClientSize().y;
    const wxRect panel = dialog.getParamsPanel()->GetRect();
    // Makes sure there is room to spare; without it the centring check would say nothing.
    ASSERT_GT(window, panel.height + 20);
    // The panel has a border of 5 pixels, so the gaps above and below are compared without it. An
    // odd remainder cannot be split evenly, which is what the tolerance of 1 is for: in a window
    // of 301 with a panel of 100 at y = 100, the gaps are 95 and 96.
    EXPECT_NEAR(panel.y - 5, window - (panel.y + panel.height + 5), 1);
    dialog.Hide();
}

TEST_F(ScrolledDialogTest, PanelFollowsTheCallersStyle) {
    // An in-place nested map stays in the panel's grid; the borders and the flow are the
    // caller's.
    any_map nested = descriptor("parameter_map", "inner", L"Inner");
    nested[ci::kDescriptorName] = std::string("inner");
    nested["parameter_map"] = textDescriptors(2);
    const std::vector<any_map> list = {textDescriptors(1)[0], nested};
    // The second style differs from kStyle in flow, borders and switches, so a dialog that put
    // fixed values in place of the caller's would fail in one of the two rounds.
    for (const ParamDescriptorGUIStyle& style :
         {kStyle, ParamDescriptorGUIStyle{1, 0, 0, 2, 7, true, false, false, true}}) {
        SCOPED_TRACE(style.m_flow);
        OrvaneParamsScrolledDlg dialog(m_host.get(), list, any_map(), wxDEFAULT_DIALOG_STYLE,
                                       style, wxString(), nullptr, nullptr, ButtonCallback());
        OrvaneParamsPanel* panel = dialog.getParamsPanel();
        EXPECT_EQ(style.m_flow, panel->getStyle().m_flow);
        EXPECT_EQ(style.m_subPanelsMode, panel->getStyle().m_subPanelsMode);
        EXPECT_EQ(style.m_controlsBorder, panel->getStyle().m_controlsBorder);
        EXPECT_EQ(style.m_notebookBorder, panel->getStyle().m_notebookBorder);
        EXPECT_EQ(style.m_bCenterHorizontal, panel->getStyle().m_bCenterHorizontal);
        EXPECT_EQ(style.m_bEmptyMapOnTypeChoice, panel->getStyle().m_bEmptyMapOnTypeChoice);
        // Neither style asks for tabs, so no notebook may appear.
        EXPECT_EQ(nullptr, panel->getControlsCreator().getSubPanelsNotebook());
        const ParameterMapDescriptorGUI* inner =
            dynamic_cast<const ParameterMapDescriptorGUI*>(panel->getGUIs().at("inner").get());
        ASSERT_NE(nullptr, inner);
        ASSERT_NE(nullptr, inner->getSubPanel());
        EXPECT_EQ(panel, inner->getSubPanel()->GetParent());
        // Down the rows with flow 0, across the columns with flow 1: the nested map's box
        // stands below the text or beside it.
        int boxes = 0;
        for (wxSizerItem* item : panel->getGridSizer()->GetChildren()) {
            if (item->IsSizer() && dynamic_cast<wxStaticBoxSizer*>(item->GetSizer())) {
                ++boxes;
                // The items of a wxGridBagSizer are wxGBSizerItem objects, which makes the cast
                // valid and gives access to the cell position.
                const wxGBPosition at = static_cast<wxGBSizerItem*>(item)->GetPos();
                // The text comes first in the list. With flow 0 the box goes to row 1 below it;
                // with flow 1 it stays in row 0.
                EXPECT_EQ(style.m_flow == 0 ? 1 : 0, at.GetRow());
                EXPECT_EQ(style.m_controlsBorder, item->GetBorder());
            }
        }
        // Without this count the test would pass even if the loop met no box and checked nothing.
        EXPECT_EQ(1, boxes);
    }
}

TEST_F(ScrolledDialogTest, OkEndsWithTheValuesOfEveryControl) {
    const std::vector<any_map> list = textDescriptors(40);
    OrvaneParamsScrolledDlg dialog(m_host.get(), list, any_map(), wxDEFAULT_DIALOG_STYLE, kStyle,
                                   wxString(), nullptr, nullptr, ButtonCallback());
    dialog.SetSize(-1, -1, 400, 300);  // far less than the panel needs
    // The actions run while the dialog is modal, and the press on OK is what ends it. No field is
    // left explicitly before that, so the last typed text also has to be picked up by OK.
    const int result = runModal(&dialog, [&]() {
        typeText(textOf(dialog, "s3"), "typed");
        // The last of the 40 fields lies far below the visible part; being scrolled out of view
        // must not keep its value from the result.
        typeText(textOf(dialog, "s39"), "last");
        pressButton(dialog.getOkButton());
    });
    EXPECT_EQ(wxID_OK, result);
    const any_map& edited = dialog.getParameters();
    // Typed text comes back as a wide string, although the descriptors' defaults are narrow ones.
    ASSERT_NE(nullptr, held<std::wstring>(edited, "s3"));
    EXPECT_EQ(L"typed", *held<std::wstring>(edited, "s3"));
    ASSERT_NE(nullptr, held<std::wstring>(edited, "s39"));
    EXPECT_EQ(L"last", *held<std::wstring>(edited, "s39"));
}

TEST_F(ScrolledDialogTest, ShowParameterScrollsItIntoView) {
    const std::vector<any_map> list = textDescriptors(40);
    OrvaneParamsScrolledDlg dialog(m_host.get(), list, any_map(), wxDEFAULT_DIALOG_STYLE, kStyle,
                                   wxString(), nullptr, nullptr, ButtonCallback());
    dialog.SetSize(-1, -1, 400, 300);
    dialog.Show();
    pump();
    // An empty path names no parameter, so the call reports failure.
    EXPECT_FALSE(dialog.showParameter({}));

    EXPECT_TRUE(dialog.showParameter({"s20"}));
    wxPoint corner(0, 0);
    dialog.getParamsPanel()->getParameterTopLeft({"s20"}, corner);
    int vx = 0, vy = 0;
    dialog.getScrolledWindow()->GetViewStart(&vx, &vy);
    EXPECT_GT(vy, 0);
    // The view start is counted in scroll units of 5 pixels and rounded down: a corner at y = 723
    // would give 144.
    EXPECT_EQ(corner.y / 5, vy);
    // The bar follows at its next paint.
    dialog.getVScrollBar()->Update();
    pump();

    // An unknown bind reports failure and also takes the view back to the top left corner; it does
    // not stay at "s20".
    EXPECT_FALSE(dialog.showParameter({"nothing"}));
    dialog.getScrolledWindow()->GetViewStart(&vx, &vy);
    EXPECT_EQ(0, vx);
    EXPECT_EQ(0, vy);
    dialog.Hide();
}

TEST_F(ScrolledDialogTest, ThemedDialogScreenshot) {
    OrvaneGraphicLayout::Settings theme;
    theme.m_backgroundColour = wxColour(40, 42, 46);
    theme.m_foregroundColour = wxColour(220, 221, 222);
    theme.m_labelColour = wxColour(160, 170, 180);
    theme.m_buttonColour = wxColour(64, 66, 72);
    theme.m_buttonHoverColour = wxColour(84, 86, 92);
    theme.m_scrollThumbColour = wxColour(150, 150, 150);
    theme.m_scrollLineColour = wxColour(90, 90, 90);
    theme.m_scrollBarThickness = 6;
    boost::shared_ptr<OrvaneGraphicLayout> layout = boost::make_shared<OrvaneGraphicLayout>(theme);
    const std::vector<any_map> list = textDescriptors(30);
    OrvaneParamsScrolledDlg dialog(m_host.get(), list, any_map(), wxDEFAULT_DIALOG_STYLE, kStyle,
                                   wxString(), nullptr, layout, ButtonCallback());
    // The panel holds the very layout object passed to the dialog, not a copy of its settings.
    EXPECT_EQ(layout, dialog.getParamsPanel()->getGraphicLayout());
    // The background of the dialog and of its scrolled window is set here by the caller, from the
    // same settings the controls use.
    dialog.SetBackgroundColour(layout->getSettings().m_backgroundColour);
    dialog.getScrolledWindow()->SetBackgroundColour(layout->getSettings().m_backgroundColour);
    dialog.SetSize(-1, -1, 360, 320);
    dialog.Show();
    pump();
    dialog.showParameter({"s12"});
    // Gives the dialog at least 400 ms (20 rounds of 20 ms) to handle events and repaint after the
    // scroll before the picture is taken.
    for (int i = 0; i < 20; ++i) {
        pump();
        wxMilliSleep(20);
    }
    EXPECT_TRUE(saveScreenshot(&dialog, "params_scrolled_dialog.png"));
    dialog.Hide();
}
