// The pop-up colour picker: the history of recent colours that all pickers share, kept over
// show and hide cycles; hiding on deactivation; the theme; a screenshot.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/panel.h>
#include <wx/stattext.h>

#include <ci/math/vec.h>
#include <controls/color_ctrl.h>
#include <controls/color_panel.h>
#include <controls/graphic_layout.h>
#include <controls/text_ctrl.h>

#include "color_support.h"
#include "support.h"

using namespace OrvaneWidgets;
using namespace controls_test;

namespace {

typedef ci::math::vec3<float> Rgb;

const Rgb kRed(1, 0, 0), kGreen(0, 1, 0), kBlue(0, 0, 1);

std::string text(const Rgb& c) {
    return "(" + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) +
           ")";
}

std::string text(const std::list<Rgb>& colors) {
    std::string s;
    for (const Rgb& c : colors)
        s += text(c);
    return s;
}

// The history is shared by the whole process: every test starts with an empty one.
class ColorPickerTest : public ::testing::Test {
protected:
    ColorPickerTest() : m_layout(controls_test::darkTheme()) { OrvaneColorCtrl::clearHistory(); }
    ~ColorPickerTest() override { OrvaneColorCtrl::clearHistory(); }

    OrvaneColorCtrl* makePicker() {
        OrvaneColorCtrl* picker = new OrvaneColorCtrl(m_host.get(), m_layout);
        m_layout->initControl(picker);
        return picker;
    }
    // What the user does with a picker: opens it, leaves it showing `color`.
    static void choose(OrvaneColorCtrl* picker, const Rgb& color) {
        picker->Show(true);
        picker->setRGB(color);
        picker->Show(false);
    }

    HostFrame m_host{wxSize(200, 100)};
    boost::shared_ptr<OrvaneGraphicLayout> m_layout;
};

}  // namespace

TEST_F(ColorPickerTest, HistoryOverShowAndHideCyclesKeepsOrderSkipsARepeatAndHoldsNine) {
    struct Case {
        const char* name;
        std::vector<Rgb> chosen;
        std::list<Rgb> history;
    };
    std::vector<Rgb> ten;
    std::list<Rgb> lastNine;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(Rgb(i / 10.0f, 0.5f, 1.0f));
        if (i > 0)
            lastNine.push_back(ten.back());
    }
    const Case cases[] = {
        {"the same colour three times", {kRed, kRed, kRed}, {kRed}},
        {"red, green, red", {kRed, kGreen, kRed}, {kRed, kGreen, kRed}},
        {"ten colours", ten, lastNine},
        // One ten-millionth apart is another colour: the comparison is exact.
        {"nearly the same", {Rgb(0.5f, 0.5f, 0.5f), Rgb(0.5f, 0.5f, 0.5000001f)},
         {Rgb(0.5f, 0.5f, 0.5f), Rgb(0.5f, 0.5f, 0.5000001f)}},
    };
    OrvaneColorCtrl* picker = makePicker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvaneColorCtrl::clearHistory();
        for (const Rgb& color : c.chosen)
            choose(picker, color);
        EXPECT_EQ(text(OrvaneColorCtrl::getHistory()), text(c.history));
        EXPECT_FALSE(picker->IsShown());
    }
    picker->Destroy();
    pump();
}

// Hiding again a picker that is already hidden (as its owner, or the watch timer on every tick,
// does) must not put its stale colour over what other pickers chose since.
TEST_F(ColorPickerTest, OnlyAShownPickerRecordsItsColourWhenHidden) {
    OrvaneColorCtrl* first = makePicker();
    OrvaneColorCtrl* second = makePicker();
    OrvaneColorCtrl* neverShown = makePicker();
    choose(first, kRed);
    choose(second, kGreen);
    first->Show(false);
    first->Show(false);
    neverShown->Show(false);  // its panel's initial colour (1, 0.2, 0.2) is nobody's choice
    EXPECT_EQ(text(OrvaneColorCtrl::getHistory()), text(std::list<Rgb>{kRed, kGreen}));

    // Control: shown and hidden again, the first picker does record its colour.
    first->Show(true);
    first->Show(false);
    EXPECT_EQ(text(OrvaneColorCtrl::getHistory()), text(std::list<Rgb>{kRed, kGreen, kRed}));
    for (OrvaneColorCtrl* p : {first, second, neverShown})
        p->Destroy();
    pump();
}

TEST_F(ColorPickerTest, ThePickerShownNextSeesTheSharedHistory) {
    OrvaneColorCtrl* first = makePicker();
    OrvaneColorCtrl* second = makePicker();
    choose(first, kBlue);
    choose(first, kRed);
    second->Show(true);
    OrvaneColorPanel* panel = second->getPanel();
    EXPECT_EQ(text(panel->getHistoryList()->getColors()), text(std::list<Rgb>{kBlue, kRed}));
    EXPECT_EQ(panel->getPreviousPanel()->GetBackgroundColour(), wxColour(255, 0, 0));
    second->Show(false);
    for (OrvaneColorCtrl* p : {first, second})
        p->Destroy();
    pump();
}

TEST_F(ColorPickerTest, DeactivationHidesAndRecords) {
    OrvaneColorCtrl* picker = makePicker();
    picker->Show(true);
    picker->setRGB(kGreen);
    wxActivateEvent active(wxEVT_ACTIVATE, true, picker->GetId());
    active.SetEventObject(picker);
    picker->ProcessWindowEvent(active);
    EXPECT_TRUE(picker->IsShown());
    wxActivateEvent inactive(wxEVT_ACTIVATE, false, picker->GetId());
    inactive.SetEventObject(picker);
    picker->ProcessWindowEvent(inactive);
    EXPECT_FALSE(picker->IsShown());
    EXPECT_EQ(text(OrvaneColorCtrl::getHistory()), text(std::list<Rgb>{kGreen}));
    picker->Destroy();
    pump();
}

TEST_F(ColorPickerTest, TheLayoutThemesThePanelAndTheScreenshotShowsIt) {
    OrvaneColorCtrl* picker = makePicker();
    OrvaneColorPanel* panel = picker->getPanel();
    const OrvaneGraphicLayout::Settings& theme = m_layout->getSettings();
    EXPECT_EQ(picker->GetBackgroundColour(), theme.m_backgroundColour);
    EXPECT_EQ(panel->GetBackgroundColour(), theme.m_backgroundColour);
    wxTextCtrl* red = panel->getChannelText(OrvaneColorPanel::RED);
    EXPECT_EQ(red->GetForegroundColour(), theme.m_foregroundColour);
    // The label of the red row sits just before the holder of its field.
    wxWindow* redLabel = red->GetParent()->GetPrevSibling();
    ASSERT_TRUE(dynamic_cast<wxStaticText*>(redLabel));
    EXPECT_EQ(redLabel->GetForegroundColour(), theme.m_labelColour);
    EXPECT_EQ(red->GetParent()->GetBackgroundColour(), theme.m_textBorderColour);
    // The frame fits its panel.
    EXPECT_EQ(picker->GetClientSize(), panel->GetSize());

    choose(picker, kBlue);
    choose(picker, Rgb(1.0f, 0.5f, 0.0f));
    picker->Move(40, 40);
    picker->setRGB(Rgb(0.2f, 0.6f, 0.4f));
    picker->Show(true);
    pump();
    EXPECT_TRUE(saveScreenshot(picker, outputPath("color_picker.png")));
    picker->Show(false);
    picker->Destroy();
    pump();
}
