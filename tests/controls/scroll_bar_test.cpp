// The scroll bar on real windows: thumb placement for given track, range and page sizes, paging
// clicks and drags sent as mouse events, the target scrolled with the thumb and followed when it
// scrolls by itself, and the opacity of the paint.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <controls/scroll_bar.h>

#include "support.h"

using OrvaneWidgets::OrvaneScrollBar;
using controls_test::mouse;

namespace {

// A frame with a plain panel in which the windows of a test sit at fixed places.
struct Stage {
    Stage() : panel(new wxPanel(frame.get())) { frame.get()->SendSizeEvent(); }
    OrvaneScrollBar* bar(OrvaneScrollBar::Orientation o, const wxSize& size,
                         wxWindow* target = nullptr, bool refreshOnTargetPaint = false) {
        return new OrvaneScrollBar(panel, o, target, refreshOnTargetPaint, -1, wxPoint(300, 0),
                                   size);
    }
    controls_test::HostFrame frame;
    wxPanel* panel;
};

void paintOnce(OrvaneScrollBar* bar) {
    const wxSize size = bar->GetClientSize();
    wxBitmap bitmap(std::max(1, size.x), std::max(1, size.y), 24);
    wxMemoryDC dc(bitmap);
    bar->draw(dc);
}

}  // namespace

TEST(ScrollBar, ThumbPlacementTable) {
    Stage stage;
    struct Case {
        OrvaneScrollBar::Orientation orientation;
        wxSize size;
        int spinStep;
        int position, hidden;
        int start, end;
        double ratio;  // 0: the ratio keeps its earlier value
    } cases[] = {
        {OrvaneScrollBar::VERTICAL, {10, 300}, 0, 0, 500, 0, 39, 500.0 / 260.0},
        {OrvaneScrollBar::VERTICAL, {10, 300}, 0, 50, 100, 50, 249, 1.0},
        {OrvaneScrollBar::HORIZONTAL, {300, 10}, 0, 50, 100, 50, 249, 1.0},
        {OrvaneScrollBar::VERTICAL, {10, 300}, 0, 0, 0, 0, 0, 0},     // nothing hidden
        {OrvaneScrollBar::VERTICAL, {10, 100}, 3, 0, 50, 5, 44, 1.0},  // L = 90 with the margins
        {OrvaneScrollBar::VERTICAL, {10, 41}, 0, 300, 100, 3, 40, 100.0},
        {OrvaneScrollBar::VERTICAL, {10, 40}, 0, 10, 100, 0, 0, 0},    // track too short
        {OrvaneScrollBar::HORIZONTAL, {12, 10}, 0, 10, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y << " hidden " << c.hidden);
        OrvaneScrollBar* bar = stage.bar(c.orientation, c.size);
        bar->setSpinStep(c.spinStep);
        bar->updateScroll(c.position, c.hidden);
        EXPECT_EQ(c.start, bar->getThumbStart());
        EXPECT_EQ(c.end, bar->getThumbEnd());
        EXPECT_DOUBLE_EQ(c.ratio == 0 ? 1.0 : c.ratio, bar->getPixelRatio());
        paintOnce(bar);  // paints a bar without thumb as well
        bar->Destroy();
    }
}

TEST(ScrollBar, SpinMarginStaysOnceSet) {
    Stage stage;
    OrvaneScrollBar* bar = stage.bar(OrvaneScrollBar::VERTICAL, {10, 100});
    EXPECT_EQ(100, bar->getScrollBarSize());
    bar->setSpinStep(3);
    EXPECT_EQ(90, bar->getScrollBarSize());
    bar->setSpinStep(0);
    EXPECT_EQ(90, bar->getScrollBarSize());
    OrvaneScrollBar* horizontal = stage.bar(OrvaneScrollBar::HORIZONTAL, {100, 10});
    horizontal->setSpinStep(3);
    EXPECT_EQ(100, horizontal->getScrollBarSize());
}

TEST(ScrollBar, ClicksBesideTheThumbPageByOneThumbLength) {
    Stage stage;
    OrvaneScrollBar* bar = stage.bar(OrvaneScrollBar::VERTICAL, {10, 300});
    std::vector<int> positions;
    bar->setPositionCallback([&](int p) { positions.push_back(p); });
    bar->updateScroll(50, 100);  // thumb 50..249, ratio 1
    struct Step {
        int y;
        int start, end;
    } steps[] = {
        {280, 100, 299},  // one length (199) down, clamped so that the thumb ends at h - 1
        {150, 100, 299},  // on the thumb: a press and release without motion moves nothing
        {10, 0, 199},     // above: one length up, stopped at 0
        {250, 100, 299},  // below again: 199 down, clamped back to 100
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.y);
        controls_test::click(bar, 5, s.y);
        EXPECT_EQ(s.start, bar->getThumbStart());
        EXPECT_EQ(s.end, bar->getThumbEnd());
        EXPECT_FALSE(bar->isDragging());
    }
    EXPECT_EQ((std::vector<int>{100, 0, 100}), positions);
}

TEST(ScrollBar, WithoutThumbClicksAndDragsMoveNothing) {
    Stage stage;
    wxScrolledWindow* target =
        new wxScrolledWindow(stage.panel, -1, wxPoint(0, 0), wxSize(200, 200));
    target->SetScrollRate(0, 10);
    target->SetVirtualSize(200, 700);
    target->Scroll(0, 20);
    OrvaneScrollBar* bar = stage.bar(OrvaneScrollBar::VERTICAL, {10, 40}, target);
    int calls = 0;
    bar->setPositionCallback([&](int) { ++calls; });
    bar->updateScroll();
    EXPECT_EQ(0, bar->getThumbStart());
    EXPECT_EQ(0, bar->getThumbEnd());
    for (int y : {0, 5, 39}) {
        mouse(bar, wxEVT_LEFT_DOWN, 5, y);
        mouse(bar, wxEVT_MOTION, 5, y + 30);
        mouse(bar, wxEVT_LEFT_UP, 5, y + 30);
    }
    int vx = 0, vy = 0;
    target->GetViewStart(&vx, &vy);
    EXPECT_EQ(20, vy);
    EXPECT_EQ(0, calls);
    paintOnce(bar);
}

TEST(ScrollBar, DraggingScrollsTheTargetAndStopsAtTheEnds) {
    Stage stage;
    wxScrolledWindow* target =
        new wxScrolledWindow(stage.panel, -1, wxPoint(0, 0), wxSize(200, 200));
    target->SetScrollRate(0, 10);
    target->SetVirtualSize(200, 700);  // 500 px hidden
    OrvaneScrollBar* bar = stage.bar(OrvaneScrollBar::VERTICAL, {10, 300}, target);
    bar->updateScroll();
    ASSERT_EQ(0, bar->getThumbStart());
    ASSERT_EQ(39, bar->getThumbEnd());

    const double ratio = 500.0 / 260.0;
    mouse(bar, wxEVT_LEFT_DOWN, 5, 10);
    ASSERT_TRUE(bar->isDragging());
    struct Step {
        int y;
        int start;
    } steps[] = {{110, 100}, {1000, 260}, {-500, 0}, {60, 50}};  // limit 299 - length 39
    for (const Step& s : steps) {
        SCOPED_TRACE(s.y);
        mouse(bar, wxEVT_MOTION, 5, s.y);
        EXPECT_EQ(s.start, bar->getThumbStart());
        int vx = 0, vy = 0;
        target->GetViewStart(&vx, &vy);
        // The target stops at its last unit, 50.
        EXPECT_EQ(std::min(50, int(std::ceil(ratio * s.start / 10.0))), vy);
    }
    mouse(bar, wxEVT_LEFT_UP, 5, 60);
    EXPECT_FALSE(bar->isDragging());
    EXPECT_FALSE(bar->HasCapture());
}

TEST(ScrollBar, FollowsTheTargetWhenItScrollsOrChangesSize) {
    Stage stage;
    wxScrolledWindow* target =
        new wxScrolledWindow(stage.panel, -1, wxPoint(0, 0), wxSize(200, 200));
    target->SetScrollRate(10, 10);
    target->SetVirtualSize(700, 200);
    OrvaneScrollBar* bar = stage.bar(OrvaneScrollBar::HORIZONTAL, {300, 10}, target);
    bar->updateScroll();
    target->Scroll(25, 0);  // scrolled by the program: no event, the paint catches up
    paintOnce(bar);
    EXPECT_EQ(int(250 / (500.0 / 260.0)), bar->getThumbStart());

    // A scroll event of the target is followed as well.
    wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEUP, 0, wxHORIZONTAL);
    line.SetEventObject(target);
    target->Scroll(0, 0);
    target->ProcessWindowEvent(line);
    EXPECT_EQ(0, bar->getThumbStart());

    // More room: the target shows all, and the thumb goes.
    target->SetSize(700, 200);
    target->SetVirtualSize(700, 200);
    paintOnce(bar);
    EXPECT_EQ(0, bar->getThumbStart());
    EXPECT_EQ(0, bar->getThumbEnd());
}

TEST(ScrollBar, OpacityFollowsHoverAndDrag) {
    Stage stage;
    OrvaneScrollBar* bar = stage.bar(OrvaneScrollBar::VERTICAL, {10, 300});
    EXPECT_EQ(100, bar->paintAlpha());
    mouse(bar, wxEVT_ENTER_WINDOW, 5, 5);
    EXPECT_EQ(100, bar->paintAlpha());  // hovered, but no thumb
    bar->updateScroll(0, 100);
    EXPECT_EQ(255, bar->paintAlpha());
    mouse(bar, wxEVT_LEFT_DOWN, 5, 5);
    mouse(bar, wxEVT_LEAVE_WINDOW, 50, 5);
    EXPECT_EQ(255, bar->paintAlpha());  // still dragging
    wxMouseCaptureLostEvent lost(bar->GetId());
    bar->ProcessWindowEvent(lost);
    EXPECT_FALSE(bar->isDragging());
    EXPECT_EQ(100, bar->paintAlpha());
    if (bar->HasCapture())
        bar->ReleaseMouse();
}

TEST(ScrollBar, TargetContentKeepsItsFullSizeWithTheNativeBarsHidden) {
    // A dialog whose scrolled window holds a panel taller than the screen part it shows.
    for (bool withBar : {false, true}) {
        SCOPED_TRACE(withBar ? "custom bar" : "native bars");
        wxDialog* dialog = new wxDialog(nullptr, -1, "scroll", wxPoint(50, 50), wxSize(300, 300));
        wxScrolledWindow* target = new wxScrolledWindow(dialog, -1, wxDefaultPosition,
                                                        wxDefaultSize, wxHSCROLL | wxVSCROLL);
        target->SetScrollRate(5, 5);
        wxPanel* content = new wxPanel(target);
        content->SetMinSize(wxSize(100, 1200));
        wxBoxSizer* inner = new wxBoxSizer(wxVERTICAL);
        inner->Add(content, 0, wxEXPAND | wxALL, 5);
        target->SetSizer(inner);
        wxBoxSizer* outer = new wxBoxSizer(wxHORIZONTAL);
        outer->Add(target, 1, wxEXPAND);
        if (withBar)
            outer->Add(new OrvaneScrollBar(dialog, OrvaneScrollBar::VERTICAL, target, true, -1,
                                           wxDefaultPosition, wxSize(8, -1)),
                       0, wxEXPAND);
        dialog->SetSizer(outer);
        dialog->Layout();
        dialog->Show();
        controls_test::pump();
        EXPECT_EQ(1200, content->GetSize().y);
        EXPECT_EQ(1210, target->GetVirtualSize().y);
        dialog->Destroy();
        controls_test::pump();
    }
}
