#include "framework/my_app.h"

#include <exception>

#include <wx/evtloop.h>
#include <wx/socket.h>

#include "framework/host_interface.h"

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace {

// Makes no event loop active for its lifetime and restores the one that was, however the scope
// is left.
class no_active_loop {
public:
    no_active_loop() : m_saved(wxEventLoopBase::GetActive()) { wxEventLoopBase::SetActive(nullptr); }
    ~no_active_loop() { wxEventLoopBase::SetActive(m_saved); }
    no_active_loop(const no_active_loop&) = delete;
    no_active_loop& operator=(const no_active_loop&) = delete;

private:
    wxEventLoopBase* m_saved;
};

#ifdef __WXGTK__
// wxWidgets' GTK idle handling hooks the widget class's "event" signal, which exists only once
// the widget class has been initialised. In a program whose windows are not created yet, the
// hook would fail on the first idle pass; referencing the class once makes the signal exist.
// GTK is already loaded by wxWidgets; it is reached by name to need no GTK headers here.
void initialise_gtk_widget_class() {
    void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!gtk)
        return;
    using get_type_t = unsigned long (*)();
    using class_ref_t = void* (*)(unsigned long);
    auto get_type = reinterpret_cast<get_type_t>(dlsym(gtk, "gtk_widget_get_type"));
    auto class_ref = reinterpret_cast<class_ref_t>(dlsym(gtk, "g_type_class_ref"));
    if (get_type && class_ref)
        class_ref(get_type());  // kept for the life of the process
    dlclose(gtk);
}
#endif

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

bool MyApp::Initialize(int& argc, wxChar** argv) {
    wxSocketBase::Initialize();
    return wxAppBase::Initialize(argc, argv);
}

int MyApp::OnExit() { return wxAppBase::OnExit(); }

void MyApp::OnEventLoopExit(wxEventLoopBase*) {}

void MyApp::HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const {
    wxAppConsoleBase::HandleEvent(handler, func, event);
}

bool MyApp::OnExceptionInMainLoop() { throw; }

bool MyApp::OnInitGui() {
    const bool ok = wxAppBase::OnInitGui();
#ifdef __WXGTK__
    if (ok)
        initialise_gtk_widget_class();
#endif
    return ok;
}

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
    no_active_loop scope;
    while (!Pending()) {
        if (!ProcessIdle())
            break;
    }
    ProcessPendingEvents();
    Dispatch();
}

void MyApp::eventLoopExit() {
    no_active_loop scope;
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
