#pragma once
// Paths of the extension's files and folders, as the system gives them and as its file calls take
// them.
//
// A path is kept as a `std::filesystem::path` from the system's answer (the documents folder, the
// library's own file, an environment variable) to the file call. On Windows that is the wide text
// the system gave, never passed through a narrow or UTF-8 form on the way, and the file calls are
// the wide ones (`CreateFileW`, `_wfopen`, ...); on macOS and Linux it is the bytes. Text is made
// of a path only for the log, messages and the host's Ruby (`path_text`).
#include <filesystem>
#include <fstream>
#include <string>

namespace iface {

// An open file of the framework's own file calls: a descriptor on macOS and Linux, a HANDLE on
// Windows.
#ifdef _WIN32
typedef void* file_handle;
#else
typedef int file_handle;
#endif

// The form handed to the system's file calls. On Windows an absolute path gets the "\\?\" prefix
// ("\\?\UNC\" for a network path), with back slashes and its "." and ".." steps resolved, so that
// the wide calls take it however long it is (longer than MAX_PATH too); a relative path, or one
// that already has such a prefix, passes as it is. Elsewhere the path passes as it is.
std::filesystem::path system_form(const std::filesystem::path& path);

// The UTF-8 text of a path, for the log, messages and the host's Ruby. On Windows a lone
// surrogate, which no UTF-8 text can hold, becomes U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path of a UTF-8 text (a path the host's Ruby or a test gives as text).
std::filesystem::path utf8_path(const std::string& text);

// The code of the error of the system call that has just failed: GetLastError on Windows, errno
// elsewhere. Read it right after the call, before anything else can change it.
int last_system_error();
// The system's own description of such a code (Windows: FormatMessageW, as UTF-8).
std::string system_error_text(int code);

// Creates the folder unless a folder is there already; its parent must exist. False when the
// system refuses, with its reason in `reason`.
bool create_folder(const std::filesystem::path& folder, std::string* reason);

// Removes the file at `path` (a wide call on Windows). False when the system refuses, with its
// reason in `reason`.
bool remove_file(const std::filesystem::path& path, std::string* reason);

// Opens `out` on the file at `path` through the system's wide call on Windows; `mode` as for
// `std::ofstream::open`.
void open_file(std::ofstream& out, const std::filesystem::path& path, std::ios::openmode mode);

}  // namespace iface
