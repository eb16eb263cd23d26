// The slider on real windows: value <-> pixel mapping, clicks on the track and the spin arrows,
// drags with the thumb-track throttle on a clock the test drives, and the scroll events the
// slider sends as a native slider would.
#include <gtest/gtest.h>

#include <wx/panel.h>
#include <wx/slider.h>

#include <controls/slider.h>

#include "support.h"

using OrvaneWidgets::OrvaneSlider;
using controls_test::mouse;

namespace {

// One recorded scroll event reduced to type and position, so that a test can compare the whole
// recorded sequence with an expected vector: a missing, extra or reordered event fails the
// comparison.
struct Sent {
    wxEventType type;
    int position;
    bool operator==(const Sent& o) const { return type == o.type && position == o.position; }
};

// Lets gtest print a failed comparison in readable form. Any type other than THUMBTRACK prints as
// "release", so extend this if Stage records further types.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << (s.type == wxEVT_SCROLL_THUMBTRACK ? "track " : "release ") << s.position;
}

const wxEventType TRACK = wxEVT_SCROLL_THUMBTRACK;
const wxEventType RELEASE = wxEVT_SCROLL_THUMBRELEASE;

// A panel holding sliders and recording the scroll events that climb to it from them.
struct Stage {
    // The member order matters: frame is declared before panel and so already exists when the
    // panel is created as its child. The size event lets the frame fit its only child to its
    // client area.
    Stage() : panel(new wxPanel(frame.get())) {
        frame.get()->SendSizeEvent();
        for (const auto& type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE}) {
            // Scroll events are command events and propagate to the parent window, so binding on
            // the panel is enough to catch those of its sliders. The handler appends to this
            // Stage's own vector, so the Stage must stay in place while events arrive.
            panel->Bind(type, [this](wxScrollEvent& e) {
                EXPECT_TRUE(dynamic_cast<OrvaneSlider*>(e.GetEventObject()));
                // Matches the fixed id that slider() gives to each control; change both together.
                EXPECT_EQ(77, e.GetId());
                sent.push_back({e.GetEventType(), e.GetPosition()});
            });
        }
    }
    OrvaneSlider* slider(int value, int minValue, int maxValue, const wxSize& size,
                         long style = wxSL_HORIZONTAL) {
        return new OrvaneSlider(panel, 77, value, minValue, maxValue, wxPoint(0, 0), size, style);
    }
    controls_test::HostFrame frame;
    wxPanel* panel;
    std::vector<Sent> sent;
};

}  // namespace

TEST(Slider, ValueAndPixelMappingTable) {
    Stage stage;
    OrvaneSlider* horizontal = stage.slider(0, 0, 255, {120, 20});
    horizontal->setSpinStep(4);
    // Width 120 less the thumb length 10 and two spin arrows of 10 each leaves 90 thumb positions,
    // pixels 10 to 99.
    EXPECT_EQ(120 - 10 - 20, horizontal->screenExtents());
    OrvaneSlider* vertical = stage.slider(10, 10, 20, {20, 120}, wxSL_VERTICAL);
    struct Case {
        OrvaneSlider* slider;
        int value, screen;
    } toScreen[] = {{horizontal, 0, 10}, {horizontal, 255, 99}, {horizontal, 100, 44},
                    {horizontal, 400, 99}, {vertical, 20, 0}, {vertical, 10, 109},
                    {vertical, 15, 55}};
    // The thumb moves over 89 pixels, so value 100 gives 10 + 100 * 89 / 255 = 44 after
    // truncation, and 400 stops at the end pixel 99. The vertical slider has no arrows and runs
    // upside down: its maximum 20 lies at pixel 0, its minimum 10 at 109.
    for (const Case& c : toScreen)
        EXPECT_EQ(c.screen, c.slider->valueToScreen(c.value)) << c.value;
    // The same fields read the other way: screen is the input, value the expected result. Pixel 80
    // gives (80 - 10) * 255 / 89 = 200, and pixels 0 and 119, over the arrows, clamp to the ends
    // of the range.
    Case toValue[] = {{horizontal, 0, 10}, {horizontal, 255, 99}, {horizontal, 200, 80},
                      {horizontal, 0, 0}, {horizontal, 255, 119}, {vertical, 20, 0},
                      {vertical, 10, 109}};
    for (const Case& c : toValue)
        EXPECT_EQ(c.value, c.slider->screenToValue(c.screen)) << c.screen;

    wxRect rect;
    horizontal->getThumbRect(rect);
    EXPECT_EQ(wxRect(10, 5, 10, 10), rect);
    // The first number of the thumb size is its length along the track, the second its breadth
    // across it. On a vertical slider they therefore come back swapped, as width 8 and height 12,
    // with x = (20 - 8) / 2 = 6.
    vertical->setThumbSize(wxSize(12, 8));
    vertical->getThumbRect(rect);  // value 10: at the bottom
    EXPECT_EQ(wxRect(6, 120 - 12 - 1, 8, 12), rect);
}

TEST(Slider, ConstructorKeepsItsValueAndSetValueClampsSilently) {
    Stage stage;
    // The value lies outside the range on purpose, since the constructor stores it unclamped while
    // setValue clamps. The style has many bits set to show that just the two expected flags reach
    // the window.
    OrvaneSlider* slider = stage.slider(400, 0, 255, {120, 20}, 0xFFFF);
    EXPECT_EQ(400, slider->getValue());
    EXPECT_EQ(wxTAB_TRAVERSAL | wxNO_BORDER, slider->GetWindowStyleFlag());
    slider->setValue(300);
    EXPECT_EQ(255, slider->getValue());
    slider->setValue(-3);
    EXPECT_EQ(0, slider->getValue());
    EXPECT_TRUE(stage.sent.empty());
}

TEST(Slider, ClicksOnTrackAndSpinArrows) {
    Stage stage;
    struct Case {
        const char* what;
        long style;
        wxSize size;
        int value;
        wxPoint at;
        int expected;
        bool sends;
    } cases[] = {
        {"start arrow", wxSL_HORIZONTAL, {120, 20}, 100, {5, 10}, 95, true},
        {"end arrow", wxSL_HORIZONTAL, {120, 20}, 100, {115, 10}, 105, true},
        {"start arrow at the minimum", wxSL_HORIZONTAL, {120, 20}, 2, {5, 10}, 0, true},
        {"end arrow at the maximum", wxSL_HORIZONTAL, {120, 20}, 253, {115, 10}, 255, true},
        {"track", wxSL_HORIZONTAL, {120, 20}, 100, {80, 10}, 200, true},
        {"band edge", wxSL_HORIZONTAL, {120, 20}, 100, {80, 15}, 200, true},
        {"above the band", wxSL_HORIZONTAL, {120, 20}, 100, {80, 4}, 100, false},
        {"below the band", wxSL_HORIZONTAL, {120, 20}, 100, {80, 16}, 100, false},
        // A vertical slider has its maximum at the top: its top arrow steps up.
        {"top arrow", wxSL_VERTICAL, {20, 120}, 100, {10, 5}, 105, true},
        {"bottom arrow", wxSL_VERTICAL, {20, 120}, 100, {10, 115}, 95, true},
        {"vertical track", wxSL_VERTICAL, {20, 120}, 0, {10, 10}, 255, true},
    };
    // A click on the track puts the thumb's start at the clicked pixel, so x = 80 gives 200. The
    // sensitive band runs from y = 5 to 15 inclusive, one pixel beyond the 10-pixel thumb that
    // starts at 5. An accepted click reports its final value twice, as track and then as release.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage.sent.clear();
        OrvaneSlider* slider = stage.slider(c.value, 0, 255, c.size, c.style);
        slider->setSpinStep(5);
        controls_test::click(slider, c.at.x, c.at.y);
        EXPECT_EQ(c.expected, slider->getValue());
        if (c.sends) {
            EXPECT_EQ((std::vector<Sent>{{TRACK, c.expected}, {RELEASE, c.expected}}), stage.sent);
        } else {
            EXPECT_TRUE(stage.sent.empty());
        }
        EXPECT_FALSE(slider->isDragging());
        // The sliders all sit at (0, 0) of the same panel, so each goes before the next one is
        // made.
        slider->Destroy();
    }
}

TEST(Slider, DragThrottlesThumbTrackOnASteadyClock) {
    Stage stage;
    OrvaneSlider* slider = stage.slider(0, 0, 255, {120, 20});
    slider->setSpinStep(1);  // z = 10: the thumb of value 0 spans 10..19
    OrvaneSlider::Clock::time_point now{};
    slider->setClock([&] { return now; });
    // Sets the fake clock. The slider reads it through the reference held by the lambda above, so
    // call this before sending the mouse event it should apply to.
    auto at = [&](int ms) { now = OrvaneSlider::Clock::time_point(std::chrono::milliseconds(ms)); };

    at(1000);
    // Pressing at 12 grabs the thumb 2 pixels after its start at 10, and the drag keeps that
    // offset: a motion to x = 30 puts the thumb at 28, hence (28 - 10) * 255 / 89 = 51.
    mouse(slider, wxEVT_LEFT_DOWN, 12, 10);
    ASSERT_TRUE(slider->isDragging());
    struct Step {
        int ms, x;
        int value;
        bool sends;
    } steps[] = {
        {1000, 30, 51, true},   // the first motion of the first drag always sends
        {1050, 40, 80, false},  // 50 ms later
        {1100, 50, 108, false}, // exactly 100 ms: not more than 100
        {1101, 60, 137, true},
        {1150, 1000, 255, false},
    };
    // The value follows each motion even when its event is held back; the throttle affects just
    // what is sent. A skipped motion does not restart the interval, so 1101 is measured from 1000
    // and not from 1050 or 1100.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        stage.sent.clear();
        at(s.ms);
        mouse(slider, wxEVT_MOTION, s.x, 10);
        EXPECT_EQ(s.value, slider->getValue());
        if (s.sends) {
            EXPECT_EQ((std::vector<Sent>{{TRACK, s.value}}), stage.sent);
        } else {
            EXPECT_TRUE(stage.sent.empty());
        }
    }
    // The release always sends the final value, throttle or not.
    stage.sent.clear();
    at(1160);
    mouse(slider, wxEVT_LEFT_UP, 70, 10);
    EXPECT_EQ((std::vector<Sent>{{TRACK, 166}, {RELEASE, 166}}), stage.sent);
    EXPECT_FALSE(slider->isDragging());

    // The throttle time carries over into the next drag: 1101 is the last throttled event.
    const int thumb = slider->valueToScreen(slider->getValue());
    mouse(slider, wxEVT_LEFT_DOWN, thumb + 1, 10);
    ASSERT_TRUE(slider->isDragging());
    stage.sent.clear();
    // 99 ms after 1101, so still held back.
    at(1200);
    mouse(slider, wxEVT_MOTION, thumb + 2, 10);
    EXPECT_TRUE(stage.sent.empty());
    // 101 ms after 1101 and therefore sent. Had the release at 1160 restarted the interval, only
    // 42 ms would have passed and nothing would come.
    at(1202);
    mouse(slider, wxEVT_MOTION, thumb + 3, 10);
    EXPECT_EQ(1u, stage.sent.size());

    // Losing the capture must end the drag, as no button release may follow.
    wxMouseCaptureLostEvent lost(slider->GetId());
    slider->ProcessWindowEvent(lost);
    EXPECT_FALSE(slider->isDragging());
    // The event above was made by hand and does not itself take the capture away from the window,
    // so a capture still held is given back before the slider is destroyed.
    if (slider->HasCapture())
        slider->ReleaseMouse();
}

TEST(Slider, WheelAndMotionWithoutDragChangeNothing) {
    Stage stage;
    OrvaneSlider* slider = stage.slider(50, 0, 255, {120, 20});
    // The mouse helper marks the left button as down for motions, so the slider has to go by its
    // own drag state, begun by a press, and not by the button flag.
    mouse(slider, wxEVT_MOTION, 90, 10);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    slider->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(50, slider->getValue());
    EXPECT_TRUE(stage.sent.empty());
}

TEST(Slider, PaintsEveryThumbShapeInBothOrientations) {
    Stage stage;
    for (long style : {long(wxSL_HORIZONTAL), long(wxSL_VERTICAL)}) {
        for (auto type : {OrvaneSlider::THUMB_POINTER, OrvaneSlider::THUMB_ELLIPSE,
                          OrvaneSlider::THUMB_ROUNDED}) {
            const wxSize size = style == wxSL_VERTICAL ? wxSize(20, 120) : wxSize(120, 20);
            OrvaneSlider* slider = stage.slider(128, 0, 255, size, style);
            slider->setSpinStep(2);
            slider->setThumbType(type);
            slider->setColors(wxColour(255, 0, 0), wxColour(0, 0, 255));
            wxBitmap bitmap(size.x, size.y, 24);
            {
                // The DC lives in its own block so that the bitmap is released from it before
                // being converted to an image. The black background makes sure that red found
                // later was painted by the slider.
                wxMemoryDC dc(bitmap);
                dc.SetBackground(*wxBLACK_BRUSH);
                dc.Clear();
                slider->draw(dc);
            }
            // The middle of the thumb is the thumb colour.
            wxRect thumb;
            slider->getThumbRect(thumb);
            const wxImage image = bitmap.ConvertToImage();
            // The sample point has to lie inside each of the three shapes, so it is taken two
            // thirds down the thumb at half its width.
            const wxPoint mid(thumb.x + thumb.width / 2, thumb.y + thumb.height * 2 / 3);
            EXPECT_EQ(255, image.GetRed(mid.x, mid.y)) << style << " " << type;
            EXPECT_EQ(0, image.GetBlue(mid.x, mid.y)) << style << " " << type;
            slider->Destroy();
        }
    }
}
