// The text control on a real window: editability, background alpha, the custom paint's
// background and caret, and the paint handler's binding.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/panel.h>

#include <controls/text_ctrl.h>

#include "support.h"

using OrvaneWidgets::OrvaneTextCtrl;

// Enable reports whether the state changed, so repeating a call returns false. It toggles
// editability while the window itself stays enabled for the toolkit, and Disable, which wxWidgets
// forwards to Enable(false), has to behave alike.
TEST(TextCtrl, EnableSwitchesEditabilityOnly) {
    controls_test::HostFrame frame;
    OrvaneTextCtrl* text = new OrvaneTextCtrl(frame.get(), wxID_ANY, "abc");
    struct Step {
        bool enable;
        bool result;
        bool editable;
    } steps[] = {{false, true, false}, {false, false, false}, {true, true, true}, {true, false, true}};
    for (const Step& s : steps) {
        EXPECT_EQ(s.result, text->Enable(s.enable));
        EXPECT_EQ(s.editable, text->IsEditable());
        EXPECT_TRUE(text->IsEnabled());
    }
    text->Disable();
    EXPECT_FALSE(text->IsEditable());
    EXPECT_TRUE(text->IsEnabled());
}

// The colour is stored with alpha 0, yet drawCustom has to fill the client area with full opacity.
// The bitmap starts out blue, so a fill that used the stored alpha would leave blue behind at the
// sampled corners and centre.
TEST(TextCtrl, BackgroundGoesToTheControlTransparentAndIsPaintedOpaque) {
    controls_test::HostFrame frame;
    OrvaneTextCtrl* text = new OrvaneTextCtrl(frame.get(), wxID_ANY, "abc", wxDefaultPosition,
                                              wxSize(120, 30));
    EXPECT_TRUE(text->SetBackgroundColour(wxColour(255, 0, 0, 255)));
    EXPECT_EQ(wxColour(255, 0, 0, 0), text->GetBackgroundColour());

    const wxSize size = text->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        text->drawCustom(dc);  // no focus: background only
    }
    const wxImage image = bitmap.ConvertToImage();
    for (const wxPoint& p : {wxPoint(0, 0), wxPoint(size.x / 2, size.y / 2),
                             wxPoint(size.x - 1, size.y - 1)}) {
        EXPECT_EQ(255, image.GetRed(p.x, p.y));
        EXPECT_EQ(0, image.GetBlue(p.x, p.y));
    }
}

TEST(TextCtrl, NativeBackgroundOfBothBuilds) {
    using OrvaneWidgets::BuildTarget;
    using OrvaneWidgets::nativeTextBackground;
    // Under the macOS build's custom paint the native control gets the colour transparent; the
    // Windows build, which has no custom paint, hands it on as given.
    for (const wxColour& given : {wxColour(255, 0, 0, 255), wxColour(10, 20, 30, 40)}) {
        // The alpha is replaced by 0 whatever it was, 255 or 40, and the other channels stay. The
        // build is a parameter, so both results can be checked on either platform.
        EXPECT_EQ(wxColour(given.Red(), given.Green(), given.Blue(), 0),
                  nativeTextBackground(given, BuildTarget::MacOS));
        EXPECT_EQ(given, nativeTextBackground(given, BuildTarget::Windows));
    }
}

// Expected positions are computed from measured text widths, not fixed pixels, so the test does
// not depend on the font. The branches compare the style for equality, so a case that combined
// flags would be treated as left-aligned.
TEST(TextCtrl, CaretPositionFollowsAlignment) {
    controls_test::HostFrame frame;
    struct Case {
        long style;
        long insertion;
    } cases[] = {{wxTE_RIGHT, 5}, {wxTE_RIGHT, 2}, {wxTE_CENTRE, 2}, {0, 0}, {0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " at " << c.insertion);
        OrvaneTextCtrl* text = new OrvaneTextCtrl(frame.get(), wxID_ANY, "hello",
                                                  wxDefaultPosition, wxSize(150, 30), c.style);
        text->SetInsertionPoint(c.insertion);
        const int w = text->GetClientSize().x;
        const int ox = text->GetClientAreaOrigin().x;
        const wxString value = text->GetValue();
        int expected = 0;
        // Right-aligned text is measured from the right edge: 2 pixels of inset, then the width of
        // what follows the insertion point. At 2 that is the width of "llo". Centred text starts
        // at half the free width, and left-aligned text adds 1 pixel after the preceding
        // characters.
        if (c.style == wxTE_RIGHT)
            expected = ox + w - 2 - text->GetTextExtent(value.Mid(c.insertion)).x;
        else if (c.style == wxTE_CENTRE)
            expected = ox + (w - text->GetTextExtent(value).x) / 2 +
                       text->GetTextExtent(value.Left(c.insertion)).x;
        else
            expected = ox + (c.insertion ? text->GetTextExtent(value.Left(c.insertion)).x : 0) + 1;
        EXPECT_EQ(expected, text->caretX());
        if (c.style == wxTE_RIGHT && c.insertion == 5) {
            EXPECT_EQ(ox + w - 2, text->caretX());  // nothing after the insertion point
        }
        text->Destroy();
    }
}

TEST(TextCtrl, CaretOnlyWhenEditableFocusedAndWithoutSelection) {
    controls_test::HostFrame frame;
    OrvaneTextCtrl* text = new OrvaneTextCtrl(frame.get(), wxID_ANY, "hello");
    OrvaneTextCtrl* other = new OrvaneTextCtrl(frame.get(), wxID_ANY, "x", wxPoint(0, 50));
    // Focus is parked on a second control, so that the first one is known to lack it. Pumping lets
    // the focus change take effect before the check.
    other->SetFocus();
    controls_test::pump();
    EXPECT_FALSE(text->wantsCaret());  // no focus

    text->SetFocus();
    controls_test::pump();
    if (!text->HasFocus())
        GTEST_SKIP() << "the display gives no keyboard focus";
    text->SetInsertionPoint(2);
    EXPECT_TRUE(text->wantsCaret());
    text->SetSelection(1, 3);
    EXPECT_FALSE(text->wantsCaret());
    // Setting the insertion point drops the selection and so restores the caret condition. The
    // last check then depends on editability alone.
    text->SetInsertionPoint(2);
    text->Enable(false);
    EXPECT_FALSE(text->wantsCaret());
}

// Counts the paint handlers that the control has bound to itself at run time. Switching on twice
// must not bind twice: a second binding would paint twice, and a single unbind would leave one
// handler active after switching off.
TEST(TextCtrl, CustomPaintBindsOneHandlerAtMost) {
    controls_test::HostFrame frame;
    OrvaneTextCtrl* text = new OrvaneTextCtrl(frame.get(), wxID_ANY);
    auto paintHandlers = [text] { return controls_test::boundHandlers(text, wxEVT_PAINT, text); };
    EXPECT_TRUE(text->hasCustomPaint());
    EXPECT_EQ(1, paintHandlers());
    text->setCustomPaint(true);  // already on: nothing more is bound
    EXPECT_EQ(1, paintHandlers());
    text->setCustomPaint(false);
    EXPECT_FALSE(text->hasCustomPaint());
    EXPECT_EQ(0, paintHandlers());
    // Switching on again after off has to bind anew, which shows that the flag and the binding
    // change together.
    text->setCustomPaint(true);
    EXPECT_EQ(1, paintHandlers());
}
