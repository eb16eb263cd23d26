#pragma once
// What the window tests (and the library's window test seam) share: handling what is queued for
// the toolkit, a shown frame to host the windows of one test, and raising a window until the
// screen shows it painted.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

namespace carvex_test {

// Handles what is queued for the toolkit.
inline void pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// A shown top-level frame for the windows of one test; destroyed with the fixture.
class HostFrame {
public:
    explicit HostFrame(const wxString& title, const wxSize& size = wxSize(500, 400),
                       const wxPoint& pos = wxDefaultPosition)
        : m_frame(new wxFrame(nullptr, -1, title, pos, size)) {
        m_frame->Show();
        pump();
    }
    ~HostFrame() {
        m_frame->Destroy();
        pump();
    }
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;
    wxFrame* get() const { return m_frame; }

private:
    wxFrame* m_frame;
};

// Raises `window` and lets it paint: the window is mapped and painted asynchronously, and until
// then the screen still shows whatever was there before.
inline void raiseAndPaint(wxWindow* window) {
    window->Raise();
    for (int i = 0; i < 50 && !window->IsShownOnScreen(); ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    window->Refresh();
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        window->Update();
        wxMilliSleep(20);
    }
}

}  // namespace carvex_test
