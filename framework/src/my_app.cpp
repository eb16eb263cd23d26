#include "framework/my_app.h"

#include <exception>
#include <optional>
#include <string>

#include <wx/evtloop.h>
#include <wx/socket.h>

#include "framework/host_interface.h"
#include "framework/platform.h"
#include "framework/sketchup_extension.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace {

// Makes no event loop active for its lifetime and restores the one that was, however the scope
// is left.
class no_active_loop {
public:
    explicit no_active_loop(int& depth) : m_saved(wxEventLoopBase::GetActive()), m_depth(depth) {
        wxEventLoopBase::SetActive(nullptr);
        ++m_depth;
    }
    ~no_active_loop() {
        --m_depth;
        wxEventLoopBase::SetActive(m_saved);
    }
    no_active_loop(const no_active_loop&) = delete;
    no_active_loop& operator=(const no_active_loop&) = delete;

private:
    wxEventLoopBase* m_saved;
    int& m_depth;
};

}  // namespace

MyApp::MyApp() {
    // Where the platform's idle hook drives the pump there is no timer.
    if (!iface::platform().pump_by_timer())
        return;
#ifdef __WXOSX__
    sm_isEmbedded = true;
#endif
    m_timer = new wxTimer(this, wxID_ANY);
    Bind(wxEVT_TIMER, &MyApp::OnIdleTimer, this);
    m_timer->Start(100, wxTIMER_CONTINUOUS);
}

MyApp::~MyApp() {
    // Stop the timer before the object goes, so that no tick reaches a destroyed application.
    if (m_timer) {
        m_timer->Stop();
        delete m_timer;
        m_timer = nullptr;
    }
}

// The forwards go to the platform's wxApp, which starts the native toolkit (GTK here) and fails
// when it cannot, for example without a display.
bool MyApp::Initialize(int& argc, wxChar** argv) {
    wxSocketBase::Initialize();
    return wxApp::Initialize(argc, argv);
}

int MyApp::OnExit() { return wxApp::OnExit(); }

void MyApp::OnEventLoopExit(wxEventLoopBase*) {}

void MyApp::HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const {
    wxAppConsoleBase::HandleEvent(handler, func, event);
}

// Every handler of the extension's windows runs under the platform's crash guard, whether a pass
// of the pump or the host's own loop dispatched the event: after a fault the undo operations the
// handler opened are aborted, the crash report runs and event processing goes on.
// The windows belong to the per-model object: it stays while the handler runs.
void MyApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor,
                             wxEvent& event) const {
    const std::size_t open_before = iface::open_operations().size();
    SketchUpExtension* extension = SketchUpExtension::instance();
    std::optional<SketchUpExtension::model_in_use> in_use;
    if (extension)
        in_use.emplace(*extension);
    const int uses = extension ? extension->model_uses() : 0;
    if (iface::platform().run_guarded(
            [&] { wxAppConsoleBase::CallEventHandler(handler, functor, event); }))
        return;
    iface::abort_operations(open_before);
    if (extension)
        extension->end_model_uses_to(uses);
    iface::platform().after_fault();
}

bool MyApp::OnExceptionInMainLoop() {
    if (m_pump_depth > 0)
        throw;
    try {
        throw;
    } catch (const std::exception& e) {
        iface::report_failure("window event", e.what());
    } catch (...) {
        iface::report_failure("window event", "unknown exception");
    }
    return true;
}

bool MyApp::OnInitGui() { return wxApp::OnInitGui(); }

void MyApp::OnIdleTimer(wxTimerEvent&) {
    // The tick arrives from the host's run loop, which cannot take a C++ exception: a failure
    // of the pass is reported and the host goes on.
    try {
        eventLoopIteration();
    } catch (const std::exception& e) {
        iface::report_failure("event pump", e.what());
    } catch (...) {
        iface::report_failure("event pump", "unknown exception");
    }
}

// wxWidgets' own ProcessPendingEvents runs until the queue is empty, which never happens while
// each queued call queues another. This is the same walk with a bound: one event of the first
// handler at a time (a handler may be destroyed by its own event, so nothing about it is kept),
// and a handler that still has events goes behind the others, so one busy handler cannot
// starve the rest.
int MyApp::process_queued(int limit) {
    if (!m_bDoPendingEventProcessing)
        return 0;
    int handled = 0;
    while (handled < limit) {
        wxEvtHandler* next = nullptr;
        {
            wxCriticalSectionLocker lock(m_handlersWithPendingEventsLocker);
            if (m_handlersWithPendingEvents.IsEmpty())
                break;
            next = m_handlersWithPendingEvents[0];
        }
        next->ProcessPendingEvents();
        ++handled;
        wxCriticalSectionLocker lock(m_handlersWithPendingEventsLocker);
        if (m_handlersWithPendingEvents.GetCount() > 1 && m_handlersWithPendingEvents[0] == next) {
            m_handlersWithPendingEvents.RemoveAt(0);
            m_handlersWithPendingEvents.Add(next);
        }
    }
    // Handlers whose events a selective yield held back get their turn in the next walk.
    wxCriticalSectionLocker lock(m_handlersWithPendingEventsLocker);
    if (!m_handlersWithPendingDelayedEvents.IsEmpty()) {
        WX_APPEND_ARRAY(m_handlersWithPendingEvents, m_handlersWithPendingDelayedEvents);
        m_handlersWithPendingDelayedEvents.Clear();
    }
    return handled;
}

void MyApp::eventLoopIteration() {
    ++m_passes;
    no_active_loop scope(m_pump_depth);
    for (int round = 0; round < max_idle_rounds && !Pending(); ++round) {
        if (!ProcessIdle())
            break;
    }
    process_queued(max_queued_per_pass);
    Dispatch();
}

void MyApp::eventLoopExit() {
    no_active_loop scope(m_pump_depth);
    for (int round = 0;; ++round) {
        if (round == max_drain_rounds) {
            if (HasPendingEvents())
                iface::report_failure("event pump", "events still queued after " +
                                                        std::to_string(max_drain_rounds) +
                                                        " rounds at quit are left unprocessed");
            break;
        }
        bool done_something = false;
        if (HasPendingEvents()) {
            process_queued(max_queued_per_pass);
            done_something = true;
        }
        if (Pending()) {
            Dispatch();
            continue;
        }
        if (!done_something)
            break;
    }
}
