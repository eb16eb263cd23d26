#include "framework/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "framework/serialization.h"

namespace iface {

namespace {

void set(std::string* out, const std::string& text) {
    if (out)
        *out = text;
}

std::string system_message(int code) { return std::generic_category().message(code); }

#ifdef _WIN32
// The thin platform layer: rename over an existing file, temporary files and descriptors.
int rename_over(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}
int mkstemp(char* pattern) {
    if (_mktemp_s(pattern, std::strlen(pattern) + 1) != 0)
        return -1;
    return _open(pattern, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int fsync(int fd) { return _commit(fd); }
#define access _access
#define F_OK 0
#define write_fd _write
#define close _close
#define unlink _unlink
#else
int rename_over(const char* from, const char* to) { return std::rename(from, to); }
#define write_fd ::write
#endif

}  // namespace

bool load_settings_file(const std::string& path, any_map& map, std::string* problem) {
    if (access(path.c_str(), F_OK) != 0)
        return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        set(problem, "cannot open " + path);
        return false;
    }
    any_map fresh;
    try {
        read(in, fresh);
    } catch (const std::exception& e) {
        set(problem, e.what());
        return false;
    }
    map = std::move(fresh);
    return true;
}

bool save_settings_file(
    const std::string& path, const any_map& map,
    const std::function<void(const std::string& key, const std::string& reason)>& skipped,
    std::string* problem) {
    // Keep only entries that have a binary form, so that the write below cannot stop part-way.
    any_map writable;
    for (const auto& entry : map) {
        std::ostringstream probe(std::ios::binary);
        try {
            write(probe, entry.second);
            writable.insert(entry);
        } catch (const std::exception& e) {
            if (skipped)
                skipped(entry.first, e.what());
        }
    }
    std::ostringstream form(std::ios::binary);
    write(form, writable);
    const std::string bytes = form.str();

    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        set(problem, "cannot create a temporary file beside " + path + ": " + system_message(errno));
        return false;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const auto n = write_fd(fd, p, static_cast<unsigned>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = errno;
            close(fd);
            unlink(temp.c_str());
            set(problem, "cannot write " + temp + ": " + system_message(code));
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int code = errno;
        unlink(temp.c_str());
        set(problem, "cannot write " + temp + ": " + system_message(code));
        return false;
    }
    if (rename_over(temp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        unlink(temp.c_str());
        set(problem, "cannot replace " + path + ": " + system_message(code));
        return false;
    }
    return true;
}

}  // namespace iface
