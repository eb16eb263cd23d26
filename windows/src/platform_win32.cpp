// The platform layer of the Windows build.
#include "windows/platform_win32.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <typeinfo>

#include <wx/app.h>
#include <wx/msw/private.h>  // wxSetInstance

#include "framework/host_interface.h"
#include "framework/my_app.h"
#include "windows/crash_guard_win32.h"
#include "windows/crash_report.h"
#include "windows/host_windows_win32.h"

namespace iface {

namespace {

// One pass of the event pump, run by the foreground-idle hook, under the crash guard: after a
// failure the undo operations the pass opened are aborted and the report runs; the hook goes on
// to the next hook in every case. Nothing may leave here into the system, a host's error that
// passed the guard neither.
void pump_events() {
    if (!wxTheApp)
        return;
    const std::size_t open_before = open_operations().size();
    bool finished = true;
    try {
        finished = platform().run_guarded([] { wxGetApp().eventLoopIteration(); });
    } catch (const std::exception& e) {
        report_failure("event pump", e.what());
    } catch (...) {
        report_failure("event pump", "unknown exception");
    }
    if (finished)
        return;
    abort_operations(open_before);
    platform().after_fault();
}

// The module handle of the library this code is linked into.
HMODULE own_module() {
    static const char here = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&here), &module);
    return module;
}

}  // namespace

win32_platform::win32_platform() { win32::pass_through_guard(typeid(ruby_error)); }

// The library's folder as the system names it, wide text however long: the buffer grows until
// the file name fits.
std::filesystem::path win32_platform::library_folder() const {
    const HMODULE module = own_module();
    if (!module)
        return std::filesystem::path();
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &file[0], static_cast<DWORD>(file.size()));
        if (n == 0)
            return std::filesystem::path();
        if (n < file.size()) {
            file.resize(n);
            return std::filesystem::path(file).parent_path();
        }
        if (file.size() >= 32768)  // beyond the longest path the system has
            return std::filesystem::path();
        file.resize(file.size() * 2);
    }
}

void win32_platform::before_window_system() { wxSetInstance(own_module()); }

void win32_platform::install_idle_hook() { win32::install_foreground_idle_hook(pump_events); }

void win32_platform::remove_idle_hook() { win32::remove_foreground_idle_hook(); }

void win32_platform::enable_host_windows(bool enable) { win32::enable_host_windows(enable); }

bool win32_platform::run_guarded(const std::function<void()>& body) {
    const unsigned depth = win32::host_windows_depth();
    if (win32::run_guarded(body))
        return true;
    m_host_windows_depth = depth;
    return false;
}

// The modal scopes that a faulting body opened never closed (their destructors did not run):
// the host's windows they switched off are switched on again before the report asks the user.
// (After a C++ exception the destructors ran and the nesting is already back.)
void win32_platform::after_fault() {
    win32::restore_host_windows(m_host_windows_depth);
    m_host_windows_depth = 0;
    const win32::crash_dump dump = win32::take_crash_dump();
    if (!dump.failure.empty())
        report_failure("crash dump", "not written: " + dump.failure);
    run_crash_report(dump.path);
}

}  // namespace iface
