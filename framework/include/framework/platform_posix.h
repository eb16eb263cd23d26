#pragma once
// The framework's platform layer on macOS and Linux: the library's folder from `dladdr`, the
// process's signal handlers kept across the start of the window system, the event pump driven
// by the application's timer, and blobs written when the host makes or opens a model.
// Not built on Windows.
#include "framework/platform.h"

namespace iface {

// The folder of a file named as the loader reports it, which may be relative to the current
// folder (a program started as ./name) and may hold "." and ".." steps: absolute and normalised,
// without a trailing separator.
std::string folder_of_file(const std::string& file_name);

class posix_platform : public platform_t {
public:
    std::string platform_word() const override;
    std::filesystem::path library_folder() const override;
    std::unique_ptr<saved_state> save_process_state() const override;
    std::string machine_identity() const override;
};

}  // namespace iface
