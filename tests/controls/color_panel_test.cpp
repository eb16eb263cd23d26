// The colour panel on real windows, driven by the display's own input (keys typed into the
// focused field, pointer presses and drags): its initial state, the entry fields, the sliders,
// the hue wheel and its saturation-value square, the swatch lists, the change events that reach
// the panel's parent, the theme, and a screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/eventfilter.h>
#include <wx/uiaction.h>

#include <controls/color_panel.h>
#include <controls/graphic_layout.h>
#include <controls/slider.h>
#include <controls/text_ctrl.h>

#include "color_support.h"
#include "support.h"

using ci::math::vec3;
using OrvaneWidgets::colorToHSV;
using OrvaneWidgets::ColorListPanel;
using OrvaneWidgets::OrvaneColorPanel;
using OrvaneWidgets::OrvaneGraphicLayout;
using OrvaneWidgets::OrvaneSlider;
using Channel = OrvaneWidgets::OrvaneColorPanel::Channel;
using controls_test::darkTheme;
using controls_test::pump;

namespace {

typedef vec3<float> Rgb;
typedef std::vector<std::string> Texts;

const Channel RED = OrvaneColorPanel::RED, GREEN = OrvaneColorPanel::GREEN,
              BLUE = OrvaneColorPanel::BLUE, HUE = OrvaneColorPanel::HUE,
              SATURATION = OrvaneColorPanel::SATURATION, VALUE = OrvaneColorPanel::VALUE;
const Channel kChannels[] = {RED, GREEN, BLUE, HUE, SATURATION, VALUE};

const Rgb kRed(1, 0, 0), kGreen(0, 1, 0), kBlue(0, 0, 1), kWhite(1, 1, 1), kBlack(0, 0, 0);
const Rgb kInitial(1, 0.2f, 0.2f);
const Texts kInitialTexts = {"255", "51", "51", "0", "80", "100", "ff3333"};

std::list<Rgb> commonColours() {
    return {kWhite, kBlack, kRed, kGreen, kBlue, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
}

// Lets the display deliver what the simulated user sent.
void settle() {
    for (int i = 0; i < 2; ++i) {
        pump();
        wxMilliSleep(2);
    }
}

// The user at the keyboard and the pointer, through the display. Each step waits until the
// toolkit has delivered what it sent (and the handlers have run), however busy the machine.
class User : public wxEventFilter {
public:
    // `quiet`: a window whose top-left pixel takes a click without effect.
    explicit User(wxWindow* quiet) : m_quiet(quiet) { wxEvtHandler::AddFilter(this); }
    // The pointer leaves the windows of later tests alone.
    ~User() override {
        m_sim.MouseMove(wxPoint(wxGetDisplaySize().x - 1, wxGetDisplaySize().y - 1));
        settle();
        wxEvtHandler::RemoveFilter(this);
    }

    // Focuses the field, selects its text and types `text` over it, then Enter.
    void type(wxTextCtrl* field, const char* text, bool enter = true) {
        field->SetFocus();
        EXPECT_TRUE(until([&] { return wxWindow::FindFocus() == field; })) << "focus";
        field->SelectAll();
        m_sim.Text(text);
        EXPECT_TRUE(until([&] { return field->GetValue() == text; })) << "typed " << text;
        if (enter) {
            m_sim.Char(WXK_RETURN);
            EXPECT_TRUE(await(wxEVT_TEXT_ENTER, wxPoint())) << "Enter";
        }
        settle();
    }
    // The same without the keyboard (which takes some 40 ms a key): the text as the field
    // holds it after typing, then the Enter notification the field sends.
    static void enter(wxTextCtrl* field, const char* text) {
        field->ChangeValue(text);
        wxCommandEvent e(wxEVT_TEXT_ENTER, field->GetId());
        e.SetEventObject(field);
        e.SetString(field->GetValue());
        field->ProcessWindowEvent(e);
    }
    void moveTo(wxWindow* window, const wxPoint& at) {
        const wxPoint screen = window->ClientToScreen(at);
        if (wxGetMousePosition() == screen)
            return;
        m_sim.MouseMove(screen);
        EXPECT_TRUE(await(wxEVT_MOTION, screen)) << "move to " << at.x << ", " << at.y;
    }
    void press(wxWindow* window, const wxPoint& at) {
        // A press close to the previous one would make a double click, which the toolkit
        // reports in place of the second press: a click on a quiet spot comes in between.
        const wxPoint screen = window->ClientToScreen(at);
        const wxPoint d = screen - m_lastPress;
        if (std::abs(d.x) < 8 && std::abs(d.y) < 8) {
            moveTo(m_quiet, wxPoint(1, 1));
            m_sim.MouseDown();
            EXPECT_TRUE(await(wxEVT_LEFT_DOWN, m_quiet->ClientToScreen(wxPoint(1, 1))));
            release();
        }
        m_lastPress = screen;
        moveTo(window, at);
        m_sim.MouseDown();
        EXPECT_TRUE(await(wxEVT_LEFT_DOWN, screen)) << "press at " << at.x << ", " << at.y;
    }
    void release() {
        m_sim.MouseUp();
        EXPECT_TRUE(await(wxEVT_LEFT_UP, wxGetMousePosition())) << "release";
    }
    void click(wxWindow* window, const wxPoint& at) {
        press(window, at);
        release();
    }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        // Any event passes here, the application's own included: the toolkit's cast macro
        // would first take the object for a window unchecked.
        wxWindow* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (type == wxEVT_TEXT_ENTER)
            m_seen.push_back({type, wxPoint()});
        else if (window && (type == wxEVT_MOTION || type == wxEVT_LEFT_DOWN ||
                            type == wxEVT_LEFT_UP))
            m_seen.push_back(
                {type, window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition())});
        return Event_Skip;
    }

private:
    struct Seen {
        wxEventType type;
        wxPoint at;
    };
    // Pumps events until `done` holds, at most two seconds.
    static bool until(const std::function<bool()>& done) {
        const wxLongLong end = wxGetLocalTimeMillis() + 2000;
        while (!done()) {
            if (wxGetLocalTimeMillis() > end)
                return false;
            pump();
            wxMilliSleep(1);
        }
        return true;
    }
    // Until an event of `type` at the screen point `at` has been handled.
    bool await(wxEventType type, const wxPoint& at) {
        auto seen = [&] {
            for (const Seen& s : m_seen)
                if (s.type == type && s.at == at)
                    return true;
            return false;
        };
        const bool ok = until(seen);
        m_seen.clear();
        return ok;
    }

    wxWindow* m_quiet;
    wxUIActionSimulator m_sim;
    wxPoint m_lastPress = wxPoint(-100, -100);
    std::vector<Seen> m_seen;
};

// A colour panel filling a shown frame; counts the change events that climb to the frame.
struct Stage {
    explicit Stage(const std::list<Rgb>& common = commonColours(),
                   const std::list<Rgb>& history = {})
        : layout(darkTheme()), panel(new OrvaneColorPanel(frame.get(), layout, common, history)) {
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame.get()->SetSizerAndFit(sizer);
        frame.get()->Bind(OrvaneWidgets::wxEVT_COMMAND_COLOR_PANEL_COLOR_CHANGED,
                          [this](wxCommandEvent& e) {
                              EXPECT_EQ(panel, e.GetEventObject());
                              EXPECT_EQ(panel->GetId(), e.GetId());
                              ++changes;
                          });
        settle();
    }
    // Change events delivered since the last call (queued ones are delivered first).
    int takeChanges() {
        pump();
        const int n = changes;
        changes = 0;
        return n;
    }
    void start(const Rgb& colour) {
        panel->setRGB(colour);
        takeChanges();
    }
    // What the seven fields show: R, G, B, H, S, V and the hexadecimal field.
    Texts shown() const {
        Texts out;
        for (wxTextCtrl* t : fields()) out.push_back(t->GetValue().ToStdString());
        return out;
    }
    std::vector<wxTextCtrl*> fields() const {
        std::vector<wxTextCtrl*> out;
        for (Channel c : kChannels) out.push_back(panel->getChannelText(c));
        out.push_back(panel->getHexText());
        return out;
    }
    std::vector<int> sliders() const {
        std::vector<int> out;
        for (Channel c : kChannels) out.push_back(panel->getChannelSlider(c)->getValue());
        return out;
    }
    wxWindow* wheel() const { return panel->getColorWheel(); }

    controls_test::HostFrame frame;
    boost::shared_ptr<OrvaneGraphicLayout> layout;
    OrvaneColorPanel* panel;
    int changes = 0;
};

// The wheel pixel at `degrees` (clockwise from the right on the screen) and `radius` from the
// centre of the 150-pixel wheel.
wxPoint onWheel(double degrees, double radius) {
    const double a = degrees * M_PI / 180;
    return wxPoint(int(std::floor(75 + radius * std::cos(a))),
                   int(std::floor(75 + radius * std::sin(a))));
}
// The middle of the ring.
const double kRing = 66;

struct Hsv {
    float h, s, v;
};
Hsv hsvOf(const Rgb& c) {
    Hsv out;
    colorToHSV(c, out.h, out.s, out.v);
    return out;
}

void expectColour(const Rgb& expected, const Rgb& actual, float tolerance = 0) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(expected[k], actual[k], tolerance) << "channel " << k << " of " << actual;
}

// The pixel of a screenshot of `frame` at a point of `window`.
wxColour shotPixel(const wxImage& shot, wxWindow* frame, wxWindow* window, const wxPoint& at) {
    const wxPoint p = window->ClientToScreen(at) - frame->GetScreenPosition();
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
}

bool nearColour(const wxColour& a, const wxColour& b, int tolerance) {
    return std::abs(a.Red() - b.Red()) <= tolerance &&
           std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

}  // namespace

TEST(ColorPanel, NewPanelShowsItsInitialColour) {
    Stage stage;
    OrvaneColorPanel* p = stage.panel;
    EXPECT_EQ(kInitialTexts, stage.shown());
    EXPECT_EQ(std::vector<int>({255, 51, 51, 0, 204, 255}), stage.sliders());
    EXPECT_EQ(360, p->getChannelSlider(HUE)->getMaxValue());
    EXPECT_EQ(0, p->getDragMode());
    ASSERT_TRUE(OrvaneColorPanel::getHueWheelImage().IsOk());
    EXPECT_EQ(wxSize(150, 150), OrvaneColorPanel::getHueWheelImage().GetSize());
    EXPECT_EQ(wxSize(78, 78), p->getSVBitmap().GetSize());
    EXPECT_EQ(wxSize(150, 150), p->getColorWheel()->GetSize());
    EXPECT_EQ(wxColour(255, 51, 51), p->getCurrentPanel()->GetBackgroundColour());
    // No history yet: the Previous swatch is white.
    EXPECT_EQ(wxColour(255, 255, 255), p->getPreviousPanel()->GetBackgroundColour());
    // The square of hue 0: black along the top, white at the bottom left, the pure hue at the
    // bottom right.
    const wxImage square = p->getSVBitmap().ConvertToImage();
    EXPECT_EQ(wxColour(0, 0, 0), wxColour(square.GetRed(77, 0), square.GetGreen(77, 0),
                                          square.GetBlue(77, 0)));
    EXPECT_EQ(wxColour(255, 255, 255), wxColour(square.GetRed(0, 77), square.GetGreen(0, 77),
                                                square.GetBlue(0, 77)));
    EXPECT_EQ(wxColour(255, 0, 0), wxColour(square.GetRed(77, 77), square.GetGreen(77, 77),
                                            square.GetBlue(77, 77)));
    // Setting a colour from code announces nothing.
    p->setRGB(kBlue);
    EXPECT_EQ(Texts({"0", "0", "255", "240", "100", "100", "0000ff"}), stage.shown());
    EXPECT_EQ(0, stage.takeChanges());
}

TEST(ColorPanel, EnteredFields) {
    Stage stage;
    OrvaneColorPanel* p = stage.panel;
    struct Case {
        const char* what;
        Rgb start;
        wxTextCtrl* field;
        const char* typed;
        Texts shown;
        int changes;
    } cases[] = {
        {"red above the range", kBlack, p->getChannelText(RED), "300",
         {"255", "0", "0", "0", "100", "100", "ff0000"}, 1},
        {"green below the range", kInitial, p->getChannelText(GREEN), "-5",
         {"255", "0", "51", "348", "100", "100", "ff0033"}, 1},
        {"blue", kInitial, p->getChannelText(BLUE), "102",
         {"255", "51", "102", "345", "80", "100", "ff3366"}, 1},
        {"the value the field has", kInitial, p->getChannelText(RED), "255", kInitialTexts, 0},
        {"no number", kInitial, p->getChannelText(RED), "abc", kInitialTexts, 0},
        {"not a number", kInitial, p->getChannelText(GREEN), "nan", kInitialTexts, 0},
        {"infinite", kInitial, p->getChannelText(BLUE), "inf", kInitialTexts, 0},
        {"overflowing", kInitial, p->getChannelText(BLUE), "1e999", kInitialTexts, 0},
        {"hexadecimal", kInitial, p->getHexText(), "ff8000",
         {"255", "128", "0", "30", "100", "100", "ff8000"}, 1},
        {"upper-case hexadecimal", kInitial, p->getHexText(), "FF8000",
         {"255", "128", "0", "30", "100", "100", "ff8000"}, 1},
        {"five digits", kInitial, p->getHexText(), "ff800", kInitialTexts, 0},
        {"not a digit", kInitial, p->getHexText(), "fg8000", kInitialTexts, 0},
        {"signed", kInitial, p->getHexText(), "+ff800", kInitialTexts, 0},
        {"the colour shown", kInitial, p->getHexText(), "FF3333", kInitialTexts, 0},
        {"hue", kRed, p->getChannelText(HUE), "120",
         {"0", "255", "0", "120", "100", "100", "00ff00"}, 1},
        {"hue not a number", kInitial, p->getChannelText(HUE), "nan", kInitialTexts, 0},
        // 360 is another hue number for the same colour: the colour is stored again.
        {"hue above the range", kInitial, p->getChannelText(HUE), "400", kInitialTexts, 1},
        {"saturation 0 on green", kGreen, p->getChannelText(SATURATION), "0",
         {"255", "255", "255", "0", "0", "100", "ffffff"}, 1},
        {"saturation infinite", kInitial, p->getChannelText(SATURATION), "-inf", kInitialTexts, 0},
        {"value", kRed, p->getChannelText(VALUE), "50",
         {"128", "0", "0", "0", "100", "50", "800000"}, 1},
        {"value of a grey", kWhite, p->getChannelText(VALUE), "20",
         {"51", "51", "51", "0", "0", "20", "333333"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage.start(c.start);
        User::enter(c.field, c.typed);
        EXPECT_EQ(c.shown, stage.shown());
        EXPECT_EQ(c.changes, stage.takeChanges());
        // Enter leaves the field's text selected for the next entry.
        EXPECT_EQ(c.field->GetValue(), c.field->GetStringSelection());
    }
}

TEST(ColorPanel, TypedFields) {
    Stage stage;
    User user(stage.panel);
    OrvaneColorPanel* p = stage.panel;
    // Typed and entered with the Return key.
    stage.start(kBlack);
    user.type(p->getChannelText(RED), "300");
    EXPECT_EQ(Texts({"255", "0", "0", "0", "100", "100", "ff0000"}), stage.shown());
    EXPECT_EQ(1, stage.takeChanges());
    user.type(p->getHexText(), "fg8000");
    EXPECT_EQ(Texts({"255", "0", "0", "0", "100", "100", "ff0000"}), stage.shown());
    EXPECT_EQ(0, stage.takeChanges());
    user.type(p->getHexText(), "FF8000");
    EXPECT_EQ(Texts({"255", "128", "0", "30", "100", "100", "ff8000"}), stage.shown());
    EXPECT_EQ(1, stage.takeChanges());

    stage.start(kRed);
    user.type(p->getChannelText(SATURATION), "50", false);
    EXPECT_EQ(0, stage.takeChanges());
    // A click into another field takes the focus away from the typed one.
    user.click(p->getChannelText(GREEN), wxPoint(3, 3));
    EXPECT_EQ(Texts({"255", "128", "128", "0", "50", "100", "ff8080"}), stage.shown());
    EXPECT_EQ(1, stage.takeChanges());
}

TEST(ColorPanel, HueTypedOnBlackSurvivesUntilSaturationAndValueAreRaised) {
    Stage stage;
    User user(stage.panel);
    OrvaneColorPanel* p = stage.panel;
    stage.start(kBlack);
    user.type(p->getChannelText(HUE), "120");
    EXPECT_EQ(Texts({"0", "0", "0", "120", "0", "0", "000000"}), stage.shown());
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(p->getRGB()[k], 0.0f) << k;
        EXPECT_LT(p->getRGB()[k], 2e-6f) << k;
    }
    EXPECT_EQ(1, stage.takeChanges());
    // A click at the right end of each track (inside the end arrow's zone it would step by 5)
    // moves the slider to its maximum; a click sends a track and a release event.
    for (OrvaneSlider* slider : {p->getChannelSlider(SATURATION), p->getChannelSlider(VALUE)}) {
        user.click(slider, wxPoint(slider->GetClientSize().x - 12, 10));
        EXPECT_EQ(255, slider->getValue());
        EXPECT_EQ(2, stage.takeChanges());
    }
    expectColour(kGreen, p->getRGB(), 1e-5f);
    EXPECT_EQ(Texts({"0", "255", "0", "120", "100", "100", "00ff00"}), stage.shown());
}

TEST(ColorPanel, SlidersSetTheirChannels) {
    Stage stage;
    User user(stage.panel);
    OrvaneColorPanel* p = stage.panel;
    stage.start(kRed);
    // A spin arrow steps by 5, and every event announces a change, also when nothing changed.
    OrvaneSlider* red = p->getChannelSlider(RED);
    user.click(red, wxPoint(red->GetClientSize().x - 3, 10));
    EXPECT_EQ(255, red->getValue());
    EXPECT_EQ(2, stage.takeChanges());
    expectColour(kRed, p->getRGB());
    OrvaneSlider* blue = p->getChannelSlider(BLUE);
    user.click(blue, wxPoint(blue->GetClientSize().x - 3, 10));
    EXPECT_EQ(Texts({"255", "0", "5", "359", "100", "100", "ff0005"}), stage.shown());
    EXPECT_EQ(2, stage.takeChanges());

    // Dragging the hue thumb to the far right: hue 360 is the colour of hue 0, and the slider
    // stays at its end although the field reads 0.
    stage.start(kRed);
    OrvaneSlider* hue = p->getChannelSlider(HUE);
    wxRect thumb;
    hue->getThumbRect(thumb);
    user.press(hue, wxPoint(thumb.x + 2, 10));
    EXPECT_TRUE(hue->isDragging());
    user.moveTo(hue, wxPoint(thumb.x + 60, 10));
    user.moveTo(hue, wxPoint(hue->GetClientSize().x + 40, 10));
    user.release();
    EXPECT_EQ(360, hue->getValue());
    expectColour(kRed, p->getRGB());
    EXPECT_EQ("0", p->getChannelText(HUE)->GetValue());
    EXPECT_GE(stage.takeChanges(), 2);
}

TEST(ColorPanel, PressesOnTheWheel) {
    Stage stage;
    User user(stage.panel);
    OrvaneColorPanel* p = stage.panel;
    struct Case {
        const char* what;
        wxPoint at;
        Rgb expected;
        int changes;
    } cases[] = {
        {"ring at the right", onWheel(0, kRing), kRed, 1},
        {"ring below", onWheel(90, kRing), {0.5f, 1, 0}, 1},
        {"ring at the left", onWheel(180, kRing), {0, 1, 1}, 1},
        {"ring above", onWheel(270, kRing), {0.5f, 0, 1}, 1},
        // Just inside the ring's inner edge (0.76 R = 57), outside the square: nothing.
        {"between square and ring", wxPoint(75 + 56, 74), kRed, 0},
        {"outside the ring", wxPoint(2, 2), kRed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage.start(kRed);
        user.press(stage.wheel(), c.at);
        EXPECT_EQ(c.changes ? 1 : 0, p->getDragMode());
        user.release();
        EXPECT_EQ(0, p->getDragMode());
        EXPECT_FALSE(stage.wheel()->HasCapture());
        // The pixel centres next to an axis lie half a pixel off it: within a degree.
        expectColour(c.expected, p->getRGB(), 0.02f);
        EXPECT_EQ(c.changes, stage.takeChanges());
    }

    // The centre of the wheel lies in the square: saturation and value of one half, same hue.
    stage.start(kRed);
    user.press(stage.wheel(), wxPoint(75, 75));
    EXPECT_EQ(2, p->getDragMode());
    user.release();
    const Hsv centre = hsvOf(p->getRGB());
    EXPECT_NEAR(0.5f, centre.s, 0.01f);
    EXPECT_NEAR(0.5f, centre.v, 0.01f);
    EXPECT_FLOAT_EQ(0, centre.h);
    EXPECT_EQ(1, stage.takeChanges());
}

TEST(ColorPanel, DragsOnTheWheel) {
    Stage stage;
    User user(stage.panel);
    OrvaneColorPanel* p = stage.panel;
    stage.start(kRed);
    // Across the ring at the right: the hue wraps from a few degrees to a few below 360.
    user.press(stage.wheel(), onWheel(10, kRing));
    EXPECT_NEAR(10, hsvOf(p->getRGB()).h, 1);
    user.moveTo(stage.wheel(), onWheel(0, kRing));
    user.moveTo(stage.wheel(), onWheel(-10, kRing));
    EXPECT_NEAR(350, hsvOf(p->getRGB()).h, 1);
    // Off the ring and out of the window: the angle alone counts while the drag lasts.
    user.moveTo(stage.wheel(), wxPoint(75, 400));
    EXPECT_NEAR(90, hsvOf(p->getRGB()).h, 1);
    // A second press during the drag starts nothing else.
    EXPECT_EQ(1, p->getDragMode());
    user.release();
    EXPECT_EQ(0, p->getDragMode());
    EXPECT_GE(stage.takeChanges(), 4);

    // In the square, dragged beyond its corners: clamped to its edges, never to 0, so that the
    // hue survives black.
    stage.start(kRed);
    user.press(stage.wheel(), wxPoint(75, 75));
    user.moveTo(stage.wheel(), wxPoint(140, 140));
    expectColour(kRed, p->getRGB(), 1e-6f);
    user.moveTo(stage.wheel(), wxPoint(-30, -30));
    EXPECT_EQ(Texts({"0", "0", "0", "0", "0", "0", "000000"}), stage.shown());
    EXPECT_GT(p->getRGB()[0], 0.0f);
    user.release();
    EXPECT_GE(stage.takeChanges(), 3);
    // The square picks greens after a hue of 120 was chosen on white.
    stage.start(kWhite);
    user.click(stage.wheel(), onWheel(120, kRing));
    EXPECT_EQ("255", p->getChannelText(RED)->GetValue());
    EXPECT_EQ("0", p->getChannelText(SATURATION)->GetValue());
    EXPECT_NEAR(120, std::atoi(p->getChannelText(HUE)->GetValue().c_str()), 1);
    user.click(stage.wheel(), wxPoint(75 + 30, 75 + 30));
    EXPECT_GT(p->getRGB()[1], p->getRGB()[0]);
    EXPECT_GT(p->getRGB()[1], p->getRGB()[2]);
    EXPECT_EQ(2, stage.takeChanges());

    // The capture lost to another window ends the drag.
    user.press(stage.wheel(), onWheel(45, kRing));
    ASSERT_EQ(1, p->getDragMode());
    stage.wheel()->ReleaseMouse();
    wxMouseCaptureLostEvent lost(stage.wheel()->GetId());
    lost.SetEventObject(stage.wheel());
    EXPECT_TRUE(stage.wheel()->ProcessWindowEvent(lost));
    EXPECT_EQ(0, p->getDragMode());
    user.release();
}

TEST(ColorPanel, SwatchListsAndHistory) {
    Stage stage(commonColours(), {kGreen, kBlue});
    User user(stage.panel);
    OrvaneColorPanel* p = stage.panel;
    EXPECT_EQ(wxColour(0, 0, 255), p->getPreviousPanel()->GetBackgroundColour());

    // Eight colours over 100 pixels: a click maps by the integer step 12, the last index
    // clamped (the stripes are painted with the step 12.5). Narrower than its colours, every
    // pixel still picks a colour: the one whose stripe starts in it.
    ColorListPanel* common = p->getCommonList();
    const int h = common->GetSize().y;
    const std::vector<Rgb> colours(common->getColors().begin(), common->getColors().end());
    struct Click {
        int width, x, index;
        bool clicked;
    } clicks[] = {{100, 0, 0, true},   {100, 11, 0, false}, {100, 12, 1, true},
                  {100, 23, 1, false}, {100, 24, 2, false}, {100, 83, 6, true},
                  {100, 84, 7, false}, {100, 99, 7, true},  {5, 0, 0, false},
                  {5, 1, 1, false},    {5, 2, 3, true},     {5, 4, 6, false}};
    for (const Click& c : clicks) {
        SCOPED_TRACE(::testing::Message() << c.width << " " << c.x);
        if (common->GetSize().x != c.width) {
            common->SetSize(c.width, h);
            settle();
        }
        EXPECT_EQ(c.index, common->indexAt(c.x));
        if (!c.clicked)
            continue;
        stage.start(kInitial);
        user.click(common, wxPoint(c.x, h / 2));
        expectColour(colours[c.index], p->getRGB());
        EXPECT_EQ(1, stage.takeChanges());
    }

    // History and Previous: the newest colour is the last.
    stage.start(kInitial);
    user.click(p->getPreviousPanel(), wxPoint(2, 2));
    expectColour(kBlue, p->getRGB());
    user.click(p->getHistoryList(), wxPoint(1, 2));
    expectColour(kGreen, p->getRGB());
    EXPECT_EQ(2, stage.takeChanges());

    // The current swatch and an empty history only announce the colour again; Previous of an
    // empty history is white.
    p->setHistory({});
    EXPECT_EQ(wxColour(255, 255, 255), p->getPreviousPanel()->GetBackgroundColour());
    stage.start(kInitial);
    user.click(p->getCurrentPanel(), wxPoint(2, 2));
    user.click(p->getHistoryList(), wxPoint(2, 2));
    expectColour(kInitial, p->getRGB());
    EXPECT_EQ(2, stage.takeChanges());
    user.click(p->getPreviousPanel(), wxPoint(2, 2));
    expectColour(kWhite, p->getRGB());
    EXPECT_EQ(1, stage.takeChanges());

    // An empty list picks nothing.
    const std::list<Rgb> empty;
    ColorListPanel* nothing =
        new ColorListPanel(empty, p, wxID_ANY, wxDefaultPosition, wxSize(40, 10), 0);
    EXPECT_EQ(-1, nothing->indexAt(5));
    nothing->Destroy();
    Stage bare(empty, {});
    ColorListPanel* none = bare.panel->getCommonList();
    bare.start(kInitial);
    user.click(none, wxPoint(3, none->GetSize().y / 2));
    expectColour(kInitial, bare.panel->getRGB());
    EXPECT_EQ(1, bare.takeChanges());
}

TEST(ColorPanel, HueWheelImageTooSmallOrMissing) {
    const wxBitmap kept = OrvaneColorPanel::getHueWheelImage();
    struct Case {
        const char* what;
        wxBitmap image;
        bool square;
    } cases[] = {{"3 pixels: no square", wxBitmap(3, 3, 24), false},
                 {"4 pixels: a square of 2", wxBitmap(4, 4, 24), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OrvaneColorPanel::setHueWheelImage(c.image);
        Stage stage;
        User user(stage.panel);
        OrvaneColorPanel* p = stage.panel;
        EXPECT_EQ(c.square, p->getSVBitmap().IsOk());
        stage.wheel()->Update();
        // The centre lies in a square of 2 pixels, and in none of 1.
        user.click(stage.wheel(), wxPoint(75, 75));
        EXPECT_EQ(0, p->getDragMode());
        EXPECT_EQ(c.square ? 1 : 0, stage.takeChanges());
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(p->getRGB()[k]));
    }

    // No image file where the panel looks: no wheel, no square, and presses start no drag.
    OrvaneColorPanel::setHueWheelImage(wxNullBitmap);
    const wxString folder = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(wxFileName::GetTempDir()));
    {
        Stage stage;
        User user(stage.panel);
        wxSetWorkingDirectory(folder);
        EXPECT_FALSE(OrvaneColorPanel::getHueWheelImage().IsOk());
        EXPECT_FALSE(stage.panel->getSVBitmap().IsOk());
        stage.wheel()->Update();
        user.click(stage.wheel(), wxPoint(75, 75));
        user.click(stage.wheel(), onWheel(0, kRing));
        expectColour(kInitial, stage.panel->getRGB());
        EXPECT_EQ(0, stage.takeChanges());
    }
    wxSetWorkingDirectory(folder);
    OrvaneColorPanel::setHueWheelImage(kept);
}

TEST(ColorPanel, ThemeAndScreenshot) {
    Stage stage(commonColours(), {kGreen, {1, 0.5f, 0}, kBlue});
    OrvaneColorPanel* p = stage.panel;
    const wxColour text(230, 231, 232), label(170, 180, 190), border(95, 96, 97),
        track(20, 21, 22), thumb(160, 161, 162), background(40, 42, 46);
    p->setGraphicLayout(text, label, border, track, thumb);
    p->SetBackgroundColour(background);
    for (wxTextCtrl* field : stage.fields()) {
        EXPECT_EQ(text, field->GetForegroundColour());
        EXPECT_EQ(border, field->GetParent()->GetBackgroundColour());
        // The library's text control keeps the background's channels with alpha 0.
        EXPECT_EQ(wxColour(40, 42, 46, 0), field->GetBackgroundColour());
    }
    // The six row labels and the four captions.
    int captions = 0;
    for (wxWindow* child : p->GetChildren()) {
        if (wxStaticText* caption = dynamic_cast<wxStaticText*>(child)) {
            ++captions;
            EXPECT_EQ(label, caption->GetForegroundColour());
            EXPECT_EQ(background, caption->GetBackgroundColour());
        }
    }
    EXPECT_EQ(10, captions);
    EXPECT_EQ(background, p->getColorWheel()->GetBackgroundColour());
    EXPECT_EQ(background, p->GetBackgroundColour());

    p->setRGB(Rgb(0.2f, 0.6f, 0.9f));
    const std::string path = controls_test::outputPath("color_panel.png");
    wxWindow* frame = stage.frame.get();
    ASSERT_TRUE(controls_test::saveScreenshot(frame, path));
    wxImage shot;
    ASSERT_TRUE(shot.LoadFile(path, wxBITMAP_TYPE_PNG));
    // The ring shows red at the right and cyan at the left; the current swatch the colour.
    EXPECT_TRUE(nearColour(wxColour(255, 0, 0),
                           shotPixel(shot, frame, p->getColorWheel(), onWheel(0, kRing)), 8));
    EXPECT_TRUE(nearColour(wxColour(0, 255, 255),
                           shotPixel(shot, frame, p->getColorWheel(), onWheel(180, kRing)), 8));
    EXPECT_EQ(wxColour(51, 153, 230), shotPixel(shot, frame, p->getCurrentPanel(), wxPoint(3, 3)));
    // The common colours in stripes of the list's width / 8, the last one to the end.
    ColorListPanel* common = p->getCommonList();
    const int w = common->GetSize().x, y = common->GetSize().y / 2;
    const int seventh = int(7 * (w / 8.0f));
    EXPECT_EQ(wxColour(0, 255, 255), shotPixel(shot, frame, common, wxPoint(seventh - 1, y)));
    EXPECT_EQ(wxColour(255, 0, 255), shotPixel(shot, frame, common, wxPoint(seventh, y)));
    EXPECT_EQ(wxColour(255, 0, 255), shotPixel(shot, frame, common, wxPoint(w - 1, y)));
}
