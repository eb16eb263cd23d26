#pragma once
// The framework's platform layer in the Windows build: the library's folder from its own module
// handle, that handle handed to wxWidgets, the foreground-idle hook that drives the event pump,
// the host's windows disabled around modal windows, blobs not written when the host makes or
// opens a model, and the crash guard with its report. The product installs it in its entry
// function.
#include "framework/platform.h"

namespace iface {

class win32_platform : public platform_t {
public:
    // Lets the host's errors (`ruby_error`) pass the crash guard.
    win32_platform();
    std::string platform_word() const override { return "Win"; }
    std::filesystem::path library_folder() const override;
    void before_window_system() override;
    void install_idle_hook() override;
    void remove_idle_hook() override;
    bool pump_by_timer() const override { return false; }
    void enable_host_windows(bool enable) override;
    bool writes_blobs_on_new_model() const override { return false; }
    bool uninitialises_window_system(unsigned) const override { return true; }
    // The structured-exception guard (crash_guard_win32.h), which takes faults and the C++
    // exceptions that escape the body but a host's error; after a failure, the host's windows and
    // their nesting put back as they were when the failing body began, then the report of the
    // dump written at the process's first failure (crash_report.h); a dump that could not be
    // written has the log say why.
    bool run_guarded(const std::function<void()>& body) override;
    void after_fault() override;

private:
    unsigned m_host_windows_depth = 0;  // as the body that faulted last began
};

}  // namespace iface
