#pragma once
// The wxWidgets application object of an extension living inside another program's process.
//
// The host owns the main loop: native window events reach the extension's windows through the
// host's own loop, and the extension never runs a wxWidgets main loop. What wxWidgets still
// needs, its idle processing and its queue of posted events, is run by `eventLoopIteration`,
// once per tick of a 100 ms timer (the macOS and Linux builds) or from the Windows build's
// foreground-idle hook.
#include <wx/app.h>
#include <wx/timer.h>

class MyApp : public wxApp {
public:
    MyApp();
    ~MyApp() override;

    bool Initialize(int& argc, wxChar** argv) override;
    int OnExit() override;
    void OnEventLoopExit(wxEventLoopBase* loop) override;
    void HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const override;
    // Inside a pass or the drain: throws the exception again, so that it leaves the pump and
    // reaches whoever ran it. Elsewhere (a native event that the host's loop dispatched to one
    // of the extension's windows) nothing above could take it: it is reported, and event
    // processing goes on.
    bool OnExceptionInMainLoop() override;
    bool OnInitGui() override;

    virtual void OnIdleTimer(wxTimerEvent& event);

    // One pass of the pump: idle processing until no handler asks for more, then the queued
    // events. Takes no native event from the system. The active event loop is the same after
    // the pass, also when a handler throws.
    void eventLoopIteration();

    // Processes queued events round after round until a round finds none.
    void eventLoopExit();

    // Passes of the pump run so far (for diagnostics).
    unsigned long passes() const { return m_passes; }

private:
    wxTimer* m_timer = nullptr;
    unsigned long m_passes = 0;
    int m_pump_depth = 0;  // passes or drains running now
};

wxDECLARE_APP(MyApp);
