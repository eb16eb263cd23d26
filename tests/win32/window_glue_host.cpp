// The host-window glue on real top-level windows, run under wine: the host's windows of this
// process are switched off around a modal window and on again, nested calls counted, and a
// window that was off before stays off.
#include "windows/host_windows_win32.h"

#include "check.h"

namespace {

HWND make_window(const wchar_t* title) {
    return CreateWindowExW(0, L"CarvexGlueTest", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

bool on(HWND w) { return IsWindowEnabled(w) != FALSE; }

}  // namespace

int main() {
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

    DestroyWindow(host);
    DestroyWindow(lower);
    DestroyWindow(off_before);
    return win32_test::g_failures == 0 ? 0 : 1;
}
