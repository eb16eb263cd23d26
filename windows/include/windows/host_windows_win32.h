#pragma once
// The host-window glue and the foreground-idle hook on the Win32 system calls, without
// wxWidgets (the platform layer of the Windows build hands in the event pump).
namespace iface::win32 {

// Switches the host's top-level windows off (false) or on again (true); calls nest
// (host_window_switch, windows/window_glue.h).
void enable_host_windows(bool enable);

// The nesting of those calls now, as a guarded body begins; after a fault ended the body, the
// nesting and the host's windows put back as they were then (host_window_switch::restore).
unsigned host_windows_depth();
void restore_host_windows(unsigned depth);

// The foreground-idle hook of the calling thread (the host's UI thread), which runs `pump` once
// each time the thread is about to go idle while it is in the foreground. Installed once; a
// failed installation is not reported.
void install_foreground_idle_hook(void (*pump)());
void remove_foreground_idle_hook();

// Calls the installed hook procedure as the system calls it when the thread is about to go idle
// (HC_ACTION); false when none is installed. For the test build, since wine never calls
// foreground-idle hooks.
bool call_foreground_idle_hook();

}  // namespace iface::win32
