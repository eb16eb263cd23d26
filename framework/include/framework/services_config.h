#pragma once
// The maker's service addresses and the crash-upload account: configuration delivered with the
// product in a file of `key = value` lines, never built into the code.
//
// Lines are trimmed; empty lines and lines starting with '#' are skipped. Keys:
//   service_host            host (optionally host:port) of the web service: usage log, help,
//                           forum and crash-report pages
//   crash_upload_host       host of the file-transfer service that receives crash dumps
//   crash_upload_user       user name of the upload account
//   crash_upload_password   password of the upload account
// A line without '=' or with an unknown key is reported in `problems` by its number and
// otherwise ignored; a later line for the same key wins. A problem names the text before '='
// only when it is a plain identifier (lower-case letters and '_') that does not run on from a
// known key: never a value, nor a line that may hold one (a password without its key, or a key
// and value run together).
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace iface {

struct services_config {
    std::string service_host;
    std::string crash_upload_host;
    std::string crash_upload_user;
    std::string crash_upload_password;
    // What was wrong with the file, one text per problem; empty when it was read cleanly.
    std::vector<std::string> problems;
};

// File name of the configuration beside the extension's library.
constexpr const char* services_config_file_name = "services.conf";
// Environment variable that names another configuration file (used by tests).
constexpr const char* services_config_variable = "CARVEX_SERVICES_CONF";

services_config parse_services_config(std::istream& in);

// Reads the configuration at `path`; a file that cannot be opened gives empty values and one
// problem, which names the file and the system's reason.
services_config read_services_config(const std::filesystem::path& path);

// The configuration file to read: the file the environment variable names when it is set and
// not empty (on Windows read as the system's wide text), otherwise `services.conf` in
// `library_folder`.
std::filesystem::path services_config_path(const std::filesystem::path& library_folder);

}  // namespace iface
