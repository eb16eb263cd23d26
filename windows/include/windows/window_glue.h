#pragma once
// The host-window glue of the Windows build, apart from the system: which of the desktop's
// top-level windows are switched off while the product shows a modal window or a message box,
// and which are switched on again afterwards; and one call of the foreground-idle hook. The
// Win32 side (host_windows_win32.h) hands in the desktop's windows and the system's calls, so
// the decisions here run and are tested on every platform.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace iface {

// The desktop's top-level windows as the glue sees them.
class window_list_t {
public:
    using window = std::uintptr_t;

    virtual ~window_list_t() = default;
    // Every top-level window of the desktop, of every process.
    virtual std::vector<window> top_level_windows() = 0;
    // The window's title, as far as the system hands it out.
    virtual std::wstring title(window w) = 0;
    // The identifier of the process that owns the window (0 when the window is gone).
    virtual std::uint32_t owner_process(window w) = 0;
    // The identifier of the calling process.
    virtual std::uint32_t current_process() = 0;
    virtual bool is_enabled(window w) = 0;
    virtual void enable(window w, bool enable) = 0;
};

// The title marker of the host's windows and the characters of a title it is searched in (the
// title buffer of 512 characters holds 511 and the terminator).
extern const wchar_t* const host_window_marker;
constexpr std::size_t host_window_title_length = 511;

// Whether the window is one of the host's: owned by this process, with the marker (exact case)
// within the first 511 characters of its title.
bool is_host_window(window_list_t& windows, window_list_t::window w);

// The host's windows switched off and on around the product's modal windows. Calls nest: the
// outermost call with false switches off every host window that is on and remembers those; the
// matching outermost call with true switches on again exactly those (windows that were already
// off stay off), and only while they still belong to this process. A call with true without a
// call with false before it changes nothing.
class host_window_switch {
public:
    void set_enabled(window_list_t& windows, bool enable);

    // Calls with false not yet matched by a call with true.
    unsigned depth() const { return m_depth; }

    // After a fault ended a body that began at `depth`: the calls with true of the scopes the body
    // opened never came, so the count goes back to `depth`, and at 0 the windows are switched on
    // again as the outermost call with true would have done. Nothing changes when the count is
    // not above `depth`.
    void restore(window_list_t& windows, unsigned depth);

private:
    void switch_on_again(window_list_t& windows);

    unsigned m_depth = 0;
    std::vector<window_list_t::window> m_disabled;
};

// One call of the foreground-idle hook: when the hook code is not negative, one pass of the event
// pump; then, in every case, the next hook with the arguments unchanged, whose result it returns.
std::intptr_t foreground_idle_pass(
    int code, std::uintptr_t wparam, std::intptr_t lparam, const std::function<void()>& pump,
    const std::function<std::intptr_t(int, std::uintptr_t, std::intptr_t)>& next);

}  // namespace iface
