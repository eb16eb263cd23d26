#include "framework/services_config.h"

#include <cstdlib>
#include <sstream>

#include "platform_files.h"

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

const char* const known_keys[] = {"service_host", "crash_upload_host", "crash_upload_user",
                                  "crash_upload_password"};

// Whether the text before '=' may be named in a problem: a known key, or a plain identifier
// (lower-case letters and '_', as the keys are) that does not run on from a known key. Anything
// else may be a value: a password pasted without its key ("c2VjcmV0UFc0=="), or a key run
// together with its value ("crash_upload_passwordS3cret=...").
bool may_name_key(const std::string& key) {
    for (const char* known : known_keys)
        if (key == known)
            return true;
    if (key.empty() || key.size() > 64 || key[0] == '_')
        return false;
    for (const char c : key)
        if (!(c >= 'a' && c <= 'z') && c != '_')
            return false;
    for (const std::string known : known_keys)
        if (key.compare(0, known.size(), known) == 0)
            return false;
    return true;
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
        else if (may_name_key(key))
            config.problems.push_back("line " + std::to_string(number) + ": unknown key \"" +
                                      key + "\"");
        else
            config.problems.push_back("line " + std::to_string(number) + ": no known key before '='");
    }
    return config;
}

services_config read_services_config(const std::filesystem::path& path) {
    services_config config;
    const auto cannot = [&](const char* what, int code) {
        config.problems.push_back(what + path_text(path) + ": " + system_error_text(code));
        return config;
    };
    const file_handle file = files::open_to_read(path);
    if (!files::is_open(file))
        return cannot("cannot open ", last_system_error());
    std::string text;
    char chunk[4096];
    long n;
    while ((n = files::read_some(file, chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            const int code = last_system_error();
            if (files::interrupted(code))
                continue;
            files::close_file(file);
            return cannot("cannot read ", code);
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    files::close_file(file);
    std::istringstream in(text);
    return parse_services_config(in);
}

std::filesystem::path services_config_path(const std::filesystem::path& library_folder) {
#ifdef _WIN32
    const std::string narrow = services_config_variable;
    const wchar_t* named = _wgetenv(std::wstring(narrow.begin(), narrow.end()).c_str());
#else
    const char* named = std::getenv(services_config_variable);
#endif
    if (named && *named)
        return std::filesystem::path(named);
    if (library_folder.empty())
        return services_config_file_name;
    return library_folder / services_config_file_name;
}

}  // namespace iface
