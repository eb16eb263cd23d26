// The platform layer of the macOS and Linux builds.
#include "framework/platform_posix.h"

#include <dlfcn.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace iface {

namespace {

// Never called: library_folder passes its address to dladdr, which reports the binary that
// contains an address. Local to this file, it lies in the binary this code is linked into, even
// when another program loads that.
void address_inside_library() {}

// Every signal's handler as it was when this was made; put back when it goes.
class kept_signal_handlers : public platform_t::saved_state {
public:
    kept_signal_handlers() {
        for (int s = 1; s < NSIG; ++s) {
            if (s == SIGKILL || s == SIGSTOP)
                continue;
            struct sigaction action;
            // Signals the system refuses to report are left out, so the destructor sets back only
            // handlers that were really read.
            if (sigaction(s, nullptr, &action) == 0)
                m_actions.emplace_back(s, action);
        }
    }
    ~kept_signal_handlers() override {
        for (const auto& saved : m_actions)
            sigaction(saved.first, &saved.second, nullptr);
    }

private:
    std::vector<std::pair<int, struct sigaction>> m_actions;
};

}  // namespace

std::string posix_platform::platform_word() const {
#ifdef __APPLE__
    return "Mac";
#else
    return "Linux";
#endif
}

std::string folder_of_file(const std::string& file_name) {
    std::error_code error;
    std::filesystem::path file = std::filesystem::absolute(file_name, error);
    // When the current directory cannot be found, the name is used as given instead of throwing.
    if (error)
        file = file_name;
    // Works on the text alone, so symbolic links stay unresolved: "/a/b/../c/x.so" gives "/a/c".
    return file.lexically_normal().parent_path().string();
}

std::filesystem::path posix_platform::library_folder() const {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&address_inside_library), &info) || !info.dli_fname)
        return std::filesystem::path();
    return folder_of_file(info.dli_fname);
}

// The handlers return when the caller destroys the result, so it has to be held for as long as
// changed handlers are wanted.
std::unique_ptr<platform_t::saved_state> posix_platform::save_process_state() const {
    return std::unique_ptr<saved_state>(new kept_signal_handlers);
}

std::string posix_platform::machine_identity() const {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (in && std::getline(in, id) && !id.empty())
            return id;
    }
    return std::string();
}

}  // namespace iface
