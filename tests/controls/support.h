#pragma once
// Helpers of the control tests: a shown frame to host controls, event pumping, mouse events as
// the toolkit delivers them to a window, pixel reads and screenshots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "support/toolkit_window.h"

namespace controls_test {

using carvex_test::pump;

// A shown top-level frame for the controls of one test, at (20, 20) unless told otherwise.
class HostFrame : public carvex_test::HostFrame {
public:
    explicit HostFrame(const wxSize& size = wxSize(500, 400), const wxPoint& pos = wxPoint(20, 20))
        : carvex_test::HostFrame("controls test", size, pos) {}
};

// A mouse event of `type` at (x, y) in `window`'s client coordinates, handled by the window as
// one that the toolkit delivers.
inline void mouse(wxWindow* window, wxEventType type, int x, int y) {
    wxMouseEvent e(type);
    e.SetEventObject(window);
    e.SetId(window->GetId());
    e.SetPosition(wxPoint(x, y));
    e.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
    window->GetEventHandler()->ProcessEvent(e);
}

// A press and release at one point.
inline void click(wxWindow* window, int x, int y) {
    mouse(window, wxEVT_LEFT_DOWN, x, y);
    mouse(window, wxEVT_LEFT_UP, x, y);
}

// An image of `w` x `h` with alpha, every pixel (r, g, b, a).
inline wxImage solidImage(int w, int h, unsigned char r, unsigned char g, unsigned char b,
                          unsigned char a) {
    wxImage image(w, h);
    image.InitAlpha();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            image.SetRGB(x, y, r, g, b);
            image.SetAlpha(x, y, a);
        }
    return image;
}

// Saves what the screen shows of `window` as a PNG file; false when nothing could be read.
inline bool saveScreenshot(wxWindow* window, const std::string& path) {
    window->Raise();
    window->Refresh();
    window->Update();
    for (int i = 0; i < 10; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
    const wxRect rect = window->GetScreenRect();
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    wxBitmap bitmap(rect.width, rect.height, 24);
    wxMemoryDC memory(bitmap);
    // Read through the window itself: the toolkit keeps what it first read of the whole screen
    // and hands that out again, so a screen DC shows later windows as they were then.
    wxWindowDC source(window);
    memory.Blit(0, 0, rect.width, rect.height, &source, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(path, wxBITMAP_TYPE_PNG);
}

// Runs `step` on later passes of the event loop (also inside modal loops) until it returns
// true; a watchdog gives up after `timeoutMs`. False when the watchdog gave up.
inline bool driveUntil(std::function<bool()> step, int timeoutMs = 5000) {
    bool done = false;
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    std::function<void()> again;
    again = [&]() {
        if (done)
            return;
        if (step())
            done = true;
        else if (wxGetLocalTimeMillis() < end)
            wxTheApp->CallAfter([&]() { again(); });
    };
    wxTheApp->CallAfter([&]() { again(); });
    while (!done && wxGetLocalTimeMillis() < end) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    return done;
}

// How many handlers of `sink` are bound at run time to events of `type` on `source`, as the
// toolkit's table of such handlers lists them.
inline int boundHandlers(wxEvtHandler* source, wxEventType type, wxEvtHandler* sink) {
    int n = 0;
    size_t cookie = 0;
    for (wxDynamicEventTableEntry* entry = source->GetFirstDynamicEntry(cookie); entry;
         entry = source->GetNextDynamicEntry(cookie))
        n += entry->m_eventType == type && entry->m_fn->GetEvtHandler() == sink;
    return n;
}

inline std::string outputPath(const std::string& name) {
    return std::string(CARVEX_TEST_OUTPUT) + "/" + name;
}

}  // namespace controls_test
