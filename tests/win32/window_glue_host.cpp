// The host-window glue on real top-level windows, run under wine: the host's windows of this
// process are switched off around a modal window and on again, nested calls counted, and a
// window that was off before stays off. A real fault inside a modal scope skips the scope's
// closing call; what the platform does after the fault puts the windows and the count back. The
// foreground-idle hook installs for this thread and runs the pump.
#include "windows/crash_guard_win32.h"
#include "windows/host_windows_win32.h"

#include "check.h"
#include "framework/crash_handler.h"

namespace {

// A write through a null pointer that the compiler cannot see through.
void access_violation() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// What the Windows platform does around a guarded entry: the body runs under the crash guard,
// and after a fault the host's windows are put back as they were when the body began.
bool guarded_entry(void (*body)()) {
    const unsigned depth = iface::win32::host_windows_depth();
    auto run = [body] { body(); };
    if (iface::win32::run_guarded(run))
        return true;
    iface::win32::restore_host_windows(depth);
    return false;
}

// A modal scope (a dialog or a message box of the product) in which the product faults.
void fault_in_modal_scope() {
    iface::win32::enable_host_windows(false);
    access_violation();
    iface::win32::enable_host_windows(true);
}

HWND make_window(const wchar_t* title) {
    return CreateWindowExW(0, L"CarvexGlueTest", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

bool on(HWND w) { return IsWindowEnabled(w) != FALSE; }

int g_passes = 0;  // of the event pump, run by the idle hook

}  // namespace

int main() {
    // Not the process's first fault: the guard writes no dump (crash_guard_host tests that).
    iface::crash_handler_t::m_exception_raised = true;

    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"CarvexGlueTest";
    CHECK(RegisterClassW(&window_class) != 0);

    const HWND host = make_window(L"Untitled - SketchUp Pro 2017");
    const HWND lower = make_window(L"untitled - sketchup");
    const HWND off_before = make_window(L"SketchUp - Outliner");
    CHECK(host && lower && off_before);
    EnableWindow(off_before, FALSE);

    iface::win32::enable_host_windows(false);
    CHECK(!on(host));
    CHECK(on(lower));
    CHECK(!on(off_before));

    iface::win32::enable_host_windows(false);  // a message box over the modal window
    iface::win32::enable_host_windows(true);
    CHECK(!on(host));

    iface::win32::enable_host_windows(true);
    CHECK(on(host));
    CHECK(on(lower));
    CHECK(!on(off_before));

    // A fault inside a modal scope of an entry that began outside every scope.
    CHECK(!guarded_entry(fault_in_modal_scope));
    CHECK(on(host));
    CHECK(!on(off_before));
    CHECK(iface::win32::host_windows_depth() == 0);
    iface::win32::enable_host_windows(false);  // the next modal window still switches them off
    CHECK(!on(host));
    iface::win32::enable_host_windows(true);
    CHECK(on(host));

    // A fault inside a message box's scope of a window event of an open modal dialog: the
    // dialog's scope stays until its own closing call.
    iface::win32::enable_host_windows(false);
    CHECK(!guarded_entry(fault_in_modal_scope));
    CHECK(!on(host));
    CHECK(iface::win32::host_windows_depth() == 1);
    iface::win32::enable_host_windows(true);
    CHECK(on(host));

    // The foreground-idle hook of this thread, installed with the module that holds its
    // procedure: a valid hook, whose procedure runs the pump (as the system would call it) and
    // goes on to the next hook; gone once removed.
    iface::win32::install_foreground_idle_hook([] { ++g_passes; });
    CHECK(iface::win32::call_foreground_idle_hook());
    CHECK(g_passes == 1);
    iface::win32::remove_foreground_idle_hook();
    CHECK(!iface::win32::call_foreground_idle_hook());
    CHECK(g_passes == 1);

    DestroyWindow(host);
    DestroyWindow(lower);
    DestroyWindow(off_before);
    return win32_test::g_failures == 0 ? 0 : 1;
}
