// The platform layer of the Windows build.
#include "windows/platform_win32.h"

#include <windows.h>

#include <filesystem>
#include <string>

#include <wx/app.h>

#include "framework/my_app.h"

namespace iface {

namespace {

// The hook of the host's UI thread; one per process.
HHOOK g_idle_hook = nullptr;

// The system calls it whenever the host's UI thread is about to go idle: one pass of the pump.
LRESULT CALLBACK foreground_idle_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0 && wxTheApp)
        wxGetApp().eventLoopIteration();
    return CallNextHookEx(g_idle_hook, code, wparam, lparam);
}

// The module handle of the library this code is linked into.
HMODULE own_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&foreground_idle_hook), &module);
    return module;
}

BOOL CALLBACK enable_host_window(HWND window, LPARAM enable) {
    wchar_t title[512] = {0};
    GetWindowTextW(window, title, 512);
    if (std::wstring(title).find(L"SketchUp") != std::wstring::npos)
        EnableWindow(window, enable != 0);
    return TRUE;
}

}  // namespace

std::string win32_platform::library_folder() const {
    const HMODULE module = own_module();
    if (!module)
        return std::string();
    wchar_t file[MAX_PATH] = {0};
    if (!GetModuleFileNameW(module, file, MAX_PATH))
        return std::string();
    return std::filesystem::path(file).parent_path().u8string();
}

void win32_platform::before_window_system() { wxSetInstance(own_module()); }

void win32_platform::install_idle_hook() {
    if (!g_idle_hook)
        g_idle_hook = SetWindowsHookExW(WH_FOREGROUNDIDLE, foreground_idle_hook, nullptr,
                                        GetCurrentThreadId());
}

void win32_platform::remove_idle_hook() {
    if (g_idle_hook) {
        UnhookWindowsHookEx(g_idle_hook);
        g_idle_hook = nullptr;
    }
}

void win32_platform::enable_host_windows(bool enable) {
    EnumWindows(enable_host_window, enable ? 1 : 0);
}

}  // namespace iface
