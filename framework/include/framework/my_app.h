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
    // Runs every event handler (bound methods and functors alike) under the platform's crash
    // guard.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor,
                          wxEvent& event) const override;
    // Inside a pass or the drain: throws the exception again, so that it leaves the pump and
    // reaches whoever ran it. Elsewhere (a native event that the host's loop dispatched to one
    // of the extension's windows) nothing above could take it: it is reported, and event
    // processing goes on.
    bool OnExceptionInMainLoop() override;
    bool OnInitGui() override;

    virtual void OnIdleTimer(wxTimerEvent& event);

    // Bounds of the pump, so that handlers that always ask for more idle time, or queued calls
    // that always queue another, can hold neither the host's loop nor its quit: what is left
    // waits for the next pass.
    static constexpr int max_idle_rounds = 100;         // idle events sent by one pass
    static constexpr int max_queued_per_pass = 1000;    // queued events handled by one pass
    static constexpr int max_drain_rounds = 100;        // passes over the queue at quit

    // One pass of the pump: idle processing until no handler asks for more (at most
    // max_idle_rounds times), then the queued events (at most max_queued_per_pass). Takes no
    // native event from the system. The active event loop is the same after the pass, also
    // when a handler throws.
    void eventLoopIteration();

    // Processes queued events round after round until a round finds none, for at most
    // max_drain_rounds rounds; events still queued then are reported and left unprocessed.
    void eventLoopExit();

    // Passes of the pump run so far (for diagnostics).
    unsigned long passes() const { return m_passes; }

private:
    // Handles queued events, at most `limit`, each handler in turn; answers how many.
    int process_queued(int limit);

    wxTimer* m_timer = nullptr;
    unsigned long m_passes = 0;
    int m_pump_depth = 0;  // passes or drains running now
};

wxDECLARE_APP(MyApp);
