/*
 * Wraps the few file operations that differ between Windows and POSIX systems, with one set of
 * functions for each. Text is UTF-8 on the outside; on Windows it is converted to wide characters,
 * elsewhere the bytes pass unchanged. Paths go through system_form right before a Windows call,
 * which lets them exceed the classic length limit. Creating and removing answer true or false and
 * put the system's message into `reason` when the caller gives one.
 */
#include "framework/file_paths.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <cwchar>

#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace iface {

#ifdef _WIN32

namespace {

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

std::string utf8_of(const std::wstring& text) {
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    // The first call only measures and the second one fills the string. With an explicit length no
    // terminating zero is counted.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

std::filesystem::path system_form(const std::filesystem::path& path) {
    std::wstring text = path.native();
    // Paths that already carry a system prefix are left exactly as they are, as a second prefix
    // would spoil them.
    if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\") || starts_with(text, L"\\??\\"))
        return path;
    // Behind the prefix a forward slash is no separator any more.
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    // Relative paths and forms such as C:name depend on the current folder, which the prefix does
    // not allow, so they are returned unchanged.
    const bool drive = text.size() >= 3 && ((text[0] >= L'A' && text[0] <= L'Z') ||
                                            (text[0] >= L'a' && text[0] <= L'z')) &&
                       text[1] == L':' && text[2] == L'\\';
    const bool network = text.size() >= 3 && text[0] == L'\\' && text[1] == L'\\' && text[2] != L'\\';
    if (!drive && !network)
        return path;
    // The prefix turns off the system's own clean-up of the path: "." and ".." steps and doubled
    // separators are taken out here (of a network path, after its two leading separators).
    std::wstring normal =
        std::filesystem::path(network ? text.substr(2) : text).lexically_normal().native();
    for (wchar_t& c : normal)
        if (c == L'/')
            c = L'\\';
    // C:/a/./b becomes \\?\C:\a\b, and \\server\share\a\..\b becomes \\?\UNC\server\share\b.
    return std::filesystem::path((drive ? L"\\\\?\\" : L"\\\\?\\UNC\\") + normal);
}

std::string path_text(const std::filesystem::path& path) { return utf8_of(path.native()); }

// A path made directly from a narrow string would be read in the system's code page on Windows.
// Text that cannot be converted gives an empty path.
std::filesystem::path utf8_path(const std::string& text) {
    if (text.empty())
        return std::filesystem::path();
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (n <= 0)
        return std::filesystem::path();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &wide[0], n);
    return std::filesystem::path(wide);
}

int last_system_error() { return static_cast<int>(GetLastError()); }

std::string system_error_text(int code) {
    wchar_t* buffer = nullptr;
    // With the allocate flag the system makes the buffer itself and stores its address through
    // this argument, hence the cast; it has to be released with LocalFree.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0,
                                   reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    // System messages end in a line break, which would split the sentence they are put into.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "system error " + std::to_string(static_cast<unsigned long>(code));
    return utf8_of(text);
}

bool create_folder(const std::filesystem::path& folder, std::string* reason) {
    const std::filesystem::path system = system_form(folder);
    if (CreateDirectoryW(system.c_str(), nullptr))
        return true;
    // Saved at once, because the attribute query below may replace the last error.
    const DWORD code = GetLastError();
    // A folder that is there already counts as success, but a file of the same name does not.
    // Missing parent folders are not created.
    if (code == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(system.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return true;
    }
    if (reason)
        *reason = system_error_text(static_cast<int>(code));
    return false;
}

// A file that does not exist is a failure here too, as it is in the POSIX version.
bool remove_file(const std::filesystem::path& path, std::string* reason) {
    if (DeleteFileW(system_form(path).c_str()))
        return true;
    if (reason)
        *reason = system_error_text(static_cast<int>(GetLastError()));
    return false;
}

#else

std::filesystem::path system_form(const std::filesystem::path& path) { return path; }

std::string path_text(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path utf8_path(const std::string& text) { return std::filesystem::path(text); }

int last_system_error() { return errno; }

std::string system_error_text(int code) { return std::generic_category().message(code); }

bool create_folder(const std::filesystem::path& folder, std::string* reason) {
    // The process's umask still takes bits away from this mode.
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    // Saved before stat, which sets errno itself when it fails.
    const int code = errno;
    struct stat st;
    if (code == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    if (reason)
        *reason = system_error_text(code);
    return false;
}

bool remove_file(const std::filesystem::path& path, std::string* reason) {
    if (::unlink(path.c_str()) == 0)
        return true;
    if (reason)
        *reason = system_error_text(errno);
    return false;
}

#endif

// Failure shows only in the state of the stream, which the caller has to test.
void open_file(std::ofstream& out, const std::filesystem::path& path, std::ios::openmode mode) {
    out.open(system_form(path), mode);
}

}  // namespace iface
