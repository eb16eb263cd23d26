#pragma once
// What the framework asks of the operating system it runs on.
//
// The framework calls the operating system only through `platform()`. The product installs the
// implementation of its build in its entry function, before it makes the extension object:
// `posix_platform` (framework/platform_posix.h) on macOS and Linux, the Windows build's own
// from `windows/`. Until one is installed an inert implementation answers: no library folder,
// no idle hook, the event pump driven by the application's timer.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace iface {

class platform_t {
public:
    virtual ~platform_t() = default;

    // The platform word of the "init" usage event ("Mac", "Win", ...).
    virtual std::string platform_word() const = 0;

    // The folder that holds the file of the library this code is linked into, as the system
    // names it (file_paths.h); empty when the system cannot tell.
    virtual std::filesystem::path library_folder() const = 0;

    // What the process must keep across the start of the window system (which installs signal
    // handlers of its own, for example): saved when made, restored when destroyed.
    struct saved_state {
        virtual ~saved_state() = default;
    };
    virtual std::unique_ptr<saved_state> save_process_state() const { return nullptr; }

    // Right before the window system starts (Windows: hands it the library's module handle).
    virtual void before_window_system() {}

    // The hook of the host's UI thread that runs one pass of the event pump when the thread is
    // about to go idle: installed right after the window system started, removed at shutdown
    // after the settings were saved. Where there is none, the application's own timer drives
    // the pump (`pump_by_timer`).
    virtual void install_idle_hook() {}
    virtual void remove_idle_hook() {}
    virtual bool pump_by_timer() const { return true; }

    // Enables or disables the host's top-level windows around the product's modal windows.
    virtual void enable_host_windows(bool enable) {}

    // Whether "newModel" and "openModel" write the blob of every per-model object into its
    // model before dropping the objects.
    virtual bool writes_blobs_on_new_model() const { return true; }

    // Whether the shutdown uninitialises the window system with a host of this major version.
    virtual bool uninitialises_window_system(unsigned host_major) const {
        return host_major <= 16;
    }

    // Runs `body` (an entry's work on the host's UI thread) under the guard that keeps a failure
    // of the extension's own code from ending the host: true when the body ran to its end, false
    // when a failure ended it. A failure is a fault, such as an access violation (the frames in
    // between are gone, their destructors not run), or a C++ exception that escaped the body
    // (unwound as C++ unwinds). A Ruby error raised by a host call (`ruby_error`) is no failure
    // of the extension: it passes the guard to the entry, which hands it back to Ruby. Where
    // there is no guard the body runs as it is, and its exceptions go on to the entry.
    virtual bool run_guarded(const std::function<void()>& body) {
        body();
        return true;
    }

    // After a failure ended a guarded body, on the UI thread once the failing frames are gone and
    // the entry has put the host's state right: the crash report of the process's first failure
    // (asking the user, the upload, the thanks or the news that nothing was sent). Nothing where
    // there is no crash reporter.
    virtual void after_fault() {}

    // A stable identifier of the machine, empty when the system has none to give (the usage
    // events then use the host name).
    virtual std::string machine_identity() const { return std::string(); }
};

// The installed implementation (the inert one until `install_platform`).
platform_t& platform();
// Replaces the implementation; the framework owns it from now on.
void install_platform(std::unique_ptr<platform_t> implementation);

// Keeps the host's windows disabled for as long as it lives: the scope of a modal window of the
// product, however the scope ends.
class host_windows_disabled {
public:
    host_windows_disabled() { platform().enable_host_windows(false); }
    ~host_windows_disabled() { platform().enable_host_windows(true); }
    host_windows_disabled(const host_windows_disabled&) = delete;
    host_windows_disabled& operator=(const host_windows_disabled&) = delete;
};

}  // namespace iface
