#pragma once
// The platform layer's file calls for the settings file: descriptors, status, and a rename that
// replaces an existing file, on POSIX and on Windows' C runtime. Private to the framework's sources;
// everything else of the platform is reached through platform.h at run time.
#include <cstddef>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace iface {
namespace {

#ifdef _WIN32
typedef struct _stat64 file_status;
int open_to_read(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int create_new(const char* path) {
    return _open(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int status_of(int fd, file_status* status) { return _fstat64(fd, status); }
int status_at(const char* path, file_status* status) { return _stat64(path, status); }
bool is_regular(const file_status& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
int keep_mode(int, unsigned) { return 0; }  // permissions are the folder's
long write_some(int fd, const void* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size));
}
long read_some(int fd, void* data, std::size_t size) {
    return _read(fd, data, static_cast<unsigned>(size));
}
int sync_file(int fd) { return _commit(fd); }
int close_fd(int fd) { return _close(fd); }
int remove_file(const char* path) { return _unlink(path); }
int rename_over(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}
#else
typedef struct stat file_status;
// Non-blocking, so that a FIFO or a device at the path cannot hold the caller; only regular files
// are read.
int open_to_read(const char* path) { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
// The process's umask applies, as for any file it creates.
int create_new(const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int status_of(int fd, file_status* status) { return ::fstat(fd, status); }
int status_at(const char* path, file_status* status) { return ::stat(path, status); }
bool is_regular(const file_status& status) { return S_ISREG(status.st_mode); }
int keep_mode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode & 0777)); }
long write_some(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
long read_some(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }
int sync_file(int fd) { return ::fsync(fd); }
int close_fd(int fd) { return ::close(fd); }
int remove_file(const char* path) { return ::unlink(path); }
int rename_over(const char* from, const char* to) { return std::rename(from, to); }
#endif

}  // namespace
}  // namespace iface
