#pragma once
// The platform layer's file calls for the settings and configuration files: open, status, read,
// write, remove and a rename that replaces an existing file, on POSIX and on Windows' wide calls.
// Every path reaches the system in its system form (file_paths.h). A call that fails answers -1
// (or a handle that is not open) and leaves the system's own error for `last_system_error`.
// Private to the framework's sources; everything else of the platform is reached through
// platform.h at run time.
#include <cstddef>
#include <filesystem>

#include "framework/file_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace iface {
namespace files {

// What the calls tell of a file.
struct status {
    bool regular = false;         // a file of data: no folder, device, pipe or socket
    unsigned long long size = 0;  // bytes
    unsigned long mode = 0;       // POSIX: the mode bits; Windows: the file attributes
};

#ifdef _WIN32

inline file_handle no_file() { return INVALID_HANDLE_VALUE; }
inline bool is_open(file_handle file) { return file != INVALID_HANDLE_VALUE && file != nullptr; }

inline bool missing(int code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
inline bool already_exists(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }
inline bool interrupted(int) { return false; }
// The error of a write that took no byte.
inline int no_progress_error() { return ERROR_WRITE_FAULT; }
inline void set_error(int code) { SetLastError(static_cast<DWORD>(code)); }

inline file_handle open_to_read(const std::filesystem::path& path) {
    const std::filesystem::path system = system_form(path);
    return CreateFileW(system.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
// A new file, created exclusively, for writing; its permissions are those the folder gives.
inline file_handle create_new(const std::filesystem::path& path) {
    const std::filesystem::path system = system_form(path);
    return CreateFileW(system.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
inline int status_of(file_handle file, status& out) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return -1;
    out.mode = info.dwFileAttributes;
    out.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.regular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                  GetFileType(file) == FILE_TYPE_DISK;
    return 0;
}
inline int status_at(const std::filesystem::path& path, status& out) {
    const std::filesystem::path system = system_form(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(system.c_str(), GetFileExInfoStandard, &data))
        return -1;
    out.mode = data.dwFileAttributes;
    out.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out.regular = !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    return 0;
}
// The file that a write to `path` replaces. A symbolic link is not followed on Windows: the
// writer replaces the link itself there.
inline std::filesystem::path write_target(const std::filesystem::path& path) { return path; }
// The permissions a new file takes over from the one it replaces: on Windows its read-only mark
// (the rest of its access comes from the folder, as for any new file there).
inline int keep_mode(file_handle file, const status& old) {
    if (!(old.mode & FILE_ATTRIBUTE_READONLY))
        return 0;
    FILE_BASIC_INFO info = {};
    info.FileAttributes = FILE_ATTRIBUTE_READONLY;
    return SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) ? 0 : -1;
}
inline long read_some(file_handle file, void* data, std::size_t size) {
    DWORD n = 0;
    const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    return ReadFile(file, data, ask, &n, nullptr) ? static_cast<long>(n) : -1;
}
inline long write_some(file_handle file, const void* data, std::size_t size) {
    DWORD n = 0;
    const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    return WriteFile(file, data, ask, &n, nullptr) ? static_cast<long>(n) : -1;
}
inline int sync_file(file_handle file) { return FlushFileBuffers(file) ? 0 : -1; }
inline int close_file(file_handle file) { return CloseHandle(file) ? 0 : -1; }

// Runs `call` on `path`; when the system refuses because the file there is read-only, once more
// with the read-only mark taken off, which is put back if the call fails again. A read-only file
// can be renamed over or removed on POSIX (the folder's permissions decide); on Windows only
// without its mark.
template <typename Call>
int past_read_only(const std::filesystem::path& system, Call call) {
    if (call())
        return 0;
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(system.c_str());
    if (code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(code);
        return -1;
    }
    if (!SetFileAttributesW(system.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        SetLastError(code);
        return -1;
    }
    if (call())
        return 0;
    const DWORD again = GetLastError();
    SetFileAttributesW(system.c_str(), attributes);
    SetLastError(again);
    return -1;
}
inline int remove_file(const std::filesystem::path& path) {
    const std::filesystem::path system = system_form(path);
    return past_read_only(system, [&] { return DeleteFileW(system.c_str()) != FALSE; });
}
// Renames `from` to `to`, replacing a file there.
inline int rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::filesystem::path source = system_form(from);
    const std::filesystem::path target = system_form(to);
    return past_read_only(target, [&] {
        return MoveFileExW(source.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    });
}

#else

inline file_handle no_file() { return -1; }
inline bool is_open(file_handle file) { return file >= 0; }

inline bool missing(int code) { return code == ENOENT; }
inline bool already_exists(int code) { return code == EEXIST; }
inline bool interrupted(int code) { return code == EINTR; }
inline int no_progress_error() { return EIO; }
inline void set_error(int code) { errno = code; }

// Non-blocking, so that a FIFO or a device at the path cannot hold the caller; only regular files
// are read.
inline file_handle open_to_read(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
// A new file, created exclusively, for writing; the process's umask applies, as for any file it
// creates.
inline file_handle create_new(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
inline void fill(const struct stat& st, status& out) {
    out.regular = S_ISREG(st.st_mode);
    out.size = st.st_size > 0 ? static_cast<unsigned long long>(st.st_size) : 0;
    out.mode = st.st_mode;
}
inline int status_of(file_handle file, status& out) {
    struct stat st;
    if (::fstat(file, &st) != 0)
        return -1;
    fill(st, out);
    return 0;
}
// Follows symbolic links, as every call here but `write_target` does.
inline int status_at(const std::filesystem::path& path, status& out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    fill(st, out);
    return 0;
}
// The file that a write to `path` replaces: `path`, or, when it is a symbolic link, the file the
// link leads to through any chain of links, whether that exists or not (a link that leads
// nowhere gets its file made there). A loop of links is left where the count of steps runs out;
// the calls on it then fail with the system's own error.
inline std::filesystem::path write_target(const std::filesystem::path& path) {
    std::filesystem::path file = path;
    for (int step = 0; step < 40; ++step) {
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return file;
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(file, error);
        if (error || next.empty())
            return file;
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    return file;
}
inline int keep_mode(file_handle file, const status& old) {
    return ::fchmod(file, static_cast<mode_t>(old.mode & 0777));
}
inline long read_some(file_handle file, void* data, std::size_t size) {
    return ::read(file, data, size);
}
inline long write_some(file_handle file, const void* data, std::size_t size) {
    return ::write(file, data, size);
}
inline int sync_file(file_handle file) { return ::fsync(file); }
inline int close_file(file_handle file) { return ::close(file); }
inline int remove_file(const std::filesystem::path& path) { return ::unlink(path.c_str()); }
inline int rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str());
}

#endif

}  // namespace files
}  // namespace iface
