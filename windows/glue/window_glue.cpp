// The host-window glue's decisions, on every platform.
#include "windows/window_glue.h"

namespace iface {

// Tells the host's windows from others by owner and title, and counts nested requests to switch
// them off. The first request fills a list of the windows it disabled; the matching last call, or
// a restore to depth 0, works through that list and empties it. The idle pass shares none of this
// state.
const wchar_t* const host_window_marker = L"SketchUp";

bool is_host_window(window_list_t& windows, window_list_t::window w) {
    if (windows.owner_process(w) != windows.current_process())
        return false;
    std::wstring title = windows.title(w);
    if (title.size() > host_window_title_length)
        title.resize(host_window_title_length);
    return title.find(host_window_marker) != std::wstring::npos;
}

void host_window_switch::set_enabled(window_list_t& windows, bool enable) {
    if (!enable) {
        // Only the step from 0 to 1 goes on: a nested pass would clear the list and find the
        // windows already off, so none would be switched on again.
        if (m_depth++ > 0)
            return;
        m_disabled.clear();
        for (const window_list_t::window w : windows.top_level_windows()) {
            if (is_host_window(windows, w) && windows.is_enabled(w)) {
                windows.enable(w, false);
                m_disabled.push_back(w);
            }
        }
        return;
    }
    // Zero is tested first because decrementing an unsigned 0 would wrap. From depth 2, one call
    // leaves 1 and returns; the next reaches 0.
    if (m_depth == 0 || --m_depth > 0)
        return;
    switch_on_again(windows);
}

void host_window_switch::restore(window_list_t& windows, unsigned depth) {
    if (m_depth <= depth)
        return;
    m_depth = depth;
    if (m_depth == 0)
        switch_on_again(windows);
}

void host_window_switch::switch_on_again(window_list_t& windows) {
    // A window closed meanwhile may have left its handle to another process's window.
    const std::uint32_t self = windows.current_process();
    for (const window_list_t::window w : m_disabled)
        if (windows.owner_process(w) == self)
            windows.enable(w, true);
    m_disabled.clear();
}

std::intptr_t foreground_idle_pass(
    int code, std::uintptr_t wparam, std::intptr_t lparam, const std::function<void()>& pump,
    const std::function<std::intptr_t(int, std::uintptr_t, std::intptr_t)>& next) {
    // Calling an empty std::function would throw, so a missing pump is skipped.
    if (code >= 0 && pump)
        pump();
    return next(code, wparam, lparam);
}

}  // namespace iface
