#include "framework/services_config.h"

#include <cstdlib>
#include <fstream>

namespace iface {

namespace {

std::string trim(const std::string& s) {
    const char* space = " \t\r\n";
    const std::string::size_type first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    const std::string::size_type last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

}  // namespace

services_config parse_services_config(std::istream& in) {
    services_config config;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string text = trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        const std::string::size_type eq = text.find('=');
        // Problems name the line and at most its key: a value, or a line that may be one
        // (a password pasted without its key), never reaches the log.
        if (eq == std::string::npos) {
            config.problems.push_back("line " + std::to_string(number) + ": no '='");
            continue;
        }
        const std::string key = trim(text.substr(0, eq));
        const std::string value = trim(text.substr(eq + 1));
        if (key == "service_host")
            config.service_host = value;
        else if (key == "crash_upload_host")
            config.crash_upload_host = value;
        else if (key == "crash_upload_user")
            config.crash_upload_user = value;
        else if (key == "crash_upload_password")
            config.crash_upload_password = value;
        else
            config.problems.push_back("line " + std::to_string(number) + ": unknown key \"" +
                                      key + "\"");
    }
    return config;
}

services_config read_services_config(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        services_config config;
        config.problems.push_back("cannot open " + path);
        return config;
    }
    return parse_services_config(in);
}

std::string services_config_path(const std::string& library_folder) {
    const char* named = std::getenv(services_config_variable);
    if (named && *named)
        return named;
    if (library_folder.empty())
        return services_config_file_name;
    return library_folder + "/" + services_config_file_name;
}

}  // namespace iface
