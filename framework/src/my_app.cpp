#include "framework/my_app.h"

#include <exception>

#include <wx/evtloop.h>
#include <wx/socket.h>

#include "framework/host_interface.h"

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
#ifdef _WIN32
    // The foreground-idle hook drives the pump; no timer.
#else
#ifdef __WXOSX__
    sm_isEmbedded = true;
#endif
    m_timer = new wxTimer(this, wxID_ANY);
    Bind(wxEVT_TIMER, &MyApp::OnIdleTimer, this);
    m_timer->Start(100, wxTIMER_CONTINUOUS);
#endif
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

void MyApp::eventLoopIteration() {
    ++m_passes;
    no_active_loop scope(m_pump_depth);
    while (!Pending()) {
        if (!ProcessIdle())
            break;
    }
    ProcessPendingEvents();
    Dispatch();
}

void MyApp::eventLoopExit() {
    no_active_loop scope(m_pump_depth);
    for (;;) {
        bool done_something = false;
        if (HasPendingEvents()) {
            ProcessPendingEvents();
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
