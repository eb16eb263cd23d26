// The host-window glue and the foreground-idle hook on the Win32 system calls.
#include "windows/host_windows_win32.h"

#include <windows.h>

#include <iterator>

#include "windows/window_glue.h"

namespace iface::win32 {

namespace {

// The desktop's top-level windows through user32.
class desktop_windows : public window_list_t {
public:
    std::vector<window> top_level_windows() override {
        std::vector<window> found;
        EnumWindows(collect_window_proc, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    std::wstring title(window w) override {
        wchar_t text[host_window_title_length + 1] = {0};
        const int length = GetWindowTextW(handle(w), text, static_cast<int>(std::size(text)));
        return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    std::uint32_t owner_process(window w) override {
        DWORD process = 0;
        if (!GetWindowThreadProcessId(handle(w), &process))
            return 0;
        return process;
    }
    std::uint32_t current_process() override { return GetCurrentProcessId(); }
    bool is_enabled(window w) override { return IsWindowEnabled(handle(w)) != FALSE; }
    void enable(window w, bool on) override { EnableWindow(handle(w), on ? TRUE : FALSE); }

private:
    static HWND handle(window w) { return reinterpret_cast<HWND>(w); }
    static BOOL CALLBACK collect_window_proc(HWND w, LPARAM found) {
        reinterpret_cast<std::vector<window>*>(found)->push_back(reinterpret_cast<window>(w));
        return TRUE;
    }
};

// The host's windows switched off by the product's modal windows; UI thread only.
host_window_switch g_host_windows;

// The hook of the host's UI thread and the pump it runs; one per process.
HHOOK g_idle_hook = nullptr;
void (*g_pump)() = nullptr;

LRESULT CALLBACK foreground_idle_hook(int code, WPARAM wparam, LPARAM lparam) {
    return foreground_idle_pass(
        code, wparam, lparam,
        [] {
            if (g_pump)
                g_pump();
        },
        [](int c, std::uintptr_t w, std::intptr_t l) {
            return static_cast<std::intptr_t>(CallNextHookEx(g_idle_hook, c, w, l));
        });
}

}  // namespace

void enable_host_windows(bool enable) {
    desktop_windows windows;
    g_host_windows.set_enabled(windows, enable);
}

unsigned host_windows_depth() { return g_host_windows.depth(); }

void restore_host_windows(unsigned depth) {
    desktop_windows windows;
    g_host_windows.restore(windows, depth);
}

void install_foreground_idle_hook(void (*pump)()) {
    if (g_idle_hook)
        return;
    g_pump = pump;
    // The hook is the calling thread's alone; the module named is the one that holds the hook
    // procedure (the extension library), so that the system knows the procedure's module.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&foreground_idle_hook), &module);
    g_idle_hook =
        SetWindowsHookExW(WH_FOREGROUNDIDLE, foreground_idle_hook, module, GetCurrentThreadId());
}

bool call_foreground_idle_hook() {
    if (!g_idle_hook)
        return false;
    foreground_idle_hook(HC_ACTION, 0, 0);
    return true;
}

void remove_foreground_idle_hook() {
    if (g_idle_hook) {
        UnhookWindowsHookEx(g_idle_hook);
        g_idle_hook = nullptr;
    }
    g_pump = nullptr;
}

}  // namespace iface::win32
