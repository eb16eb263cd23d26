#include "framework/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

#include "framework/serialization.h"
#include "platform_files.h"

namespace iface {

namespace {

void set(std::string* out, const std::string& text) {
    if (out)
        *out = text;
}

std::string system_message(int code) { return std::generic_category().message(code); }

settings_file_calls& installed_calls() {
    static settings_file_calls calls;
    return calls;
}

// The installed calls, each falling back to the system's.
struct calls_t {
    const settings_file_calls& seam = installed_calls();

    int create(const char* path) const { return seam.create ? seam.create(path) : create_new(path); }
    long write(int fd, const void* data, std::size_t size) const {
        return seam.write ? seam.write(fd, data, size) : write_some(fd, data, size);
    }
    int sync(int fd) const { return seam.sync ? seam.sync(fd) : sync_file(fd); }
    int rename(const char* from, const char* to) const {
        return seam.rename ? seam.rename(from, to) : rename_over(from, to);
    }
};

class descriptor {
public:
    explicit descriptor(int fd) : m_fd(fd) {}
    ~descriptor() {
        if (m_fd >= 0)
            close_fd(m_fd);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now and answers 0 or the error of the close.
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return close_fd(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// A new file beside `path` with a name no one else uses, created exclusively.
int create_temporary(const calls_t& calls, const std::string& path, std::string& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path + ".";
        for (int i = 0; i < 6; ++i)
            name += letters[pick(random)];
        const int fd = calls.create(name.c_str());
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

enum class read_outcome { read, cannot_read, damaged };

// Reads the whole open file and the map in it into `map`; `problem` says what went wrong. A file
// larger than settings can need is damaged and is not read at all (a sparse file may claim
// gigabytes); the read itself stops past the bound in case the file grows meanwhile. The map's
// form must fill the file: bytes after it (a file of zeros reads as a count of 0 followed by
// zeros) mean the file is not what this program wrote.
read_outcome read_settings(int fd, const std::string& path, any_map& map, std::string& problem) {
    file_status status;
    if (status_of(fd, &status) != 0) {
        problem = "cannot read " + path + ": " + system_message(errno);
        return read_outcome::cannot_read;
    }
    const auto too_large = [&](unsigned long long size) {
        problem = "the file holds " + std::to_string(size) + " bytes, more than the " +
                  std::to_string(settings_file_max_size) + " that settings can need";
        return read_outcome::damaged;
    };
    if (status.st_size > 0 && static_cast<unsigned long long>(status.st_size) > settings_file_max_size)
        return too_large(static_cast<unsigned long long>(status.st_size));
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const long n = read_some(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = "cannot read " + path + ": " + system_message(errno);
            return read_outcome::cannot_read;
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > settings_file_max_size)
            return too_large(bytes.size());
    }
    std::istringstream in(bytes, std::ios::binary);
    try {
        read(in, map);
    } catch (const std::exception& e) {
        problem = e.what();
        return read_outcome::damaged;
    }
    if (in.peek() != std::char_traits<char>::eof()) {
        const auto used = static_cast<std::size_t>(in.tellg());
        problem = std::to_string(bytes.size() - used) + " bytes follow the settings";
        return read_outcome::damaged;
    }
    return read_outcome::read;
}

}  // namespace

void set_settings_file_calls(settings_file_calls calls) { installed_calls() = std::move(calls); }

bool load_settings_file(const std::string& path, any_map& map, std::string* problem) {
    descriptor file(open_to_read(path.c_str()));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return true;
        set(problem, "cannot open " + path + ": " + system_message(errno));
        return false;
    }
    file_status status;
    if (status_of(file.get(), &status) != 0) {
        set(problem, "cannot read " + path + ": " + system_message(errno));
        return false;
    }
    if (!is_regular(status)) {
        set(problem, path + " is not a regular file");
        return false;
    }
    any_map fresh;
    std::string why;
    if (read_settings(file.get(), path, fresh, why) != read_outcome::read) {
        set(problem, why);
        return false;
    }
    map = std::move(fresh);
    return true;
}

bool save_settings_file(
    const std::string& path, const any_map& map,
    const std::function<void(const std::string& key, const std::string& reason)>& skipped,
    std::string* problem, std::string* moved_aside) {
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

    // What stands at the path: something other than a file, or a file that cannot be read (so
    // that its settings never reached the map written here), is kept. A file that is replaced
    // passes its permissions on. A file whose settings cannot be made out (damaged, or written
    // by a newer version) is moved aside rather than lost.
    file_status old_status;
    bool replaces = false;
    std::string unreadable;  // why the old file's settings cannot be made out
    if (status_at(path.c_str(), &old_status) == 0) {
        if (!is_regular(old_status)) {
            set(problem, "cannot replace " + path + ": it is not a regular file; it is kept");
            return false;
        }
        descriptor readable(open_to_read(path.c_str()));
        if (readable.get() < 0) {
            set(problem, "cannot replace " + path + ": it cannot be read (" +
                             system_message(errno) + "); it is kept");
            return false;
        }
        any_map old_map;
        std::string why;
        switch (read_settings(readable.get(), path, old_map, why)) {
        case read_outcome::read:
            break;
        case read_outcome::cannot_read:
            set(problem, "cannot replace " + path + ": " + why + "; it is kept");
            return false;
        case read_outcome::damaged:
            unreadable = why.empty() ? std::string("damaged") : why;
            break;
        }
        replaces = true;
    } else if (errno != ENOENT) {
        set(problem, "cannot replace " + path + ": " + system_message(errno));
        return false;
    }

    const calls_t calls;
    std::string temp;
    descriptor file(create_temporary(calls, path, temp));
    if (file.get() < 0) {
        set(problem, "cannot create a temporary file beside " + path + ": " + system_message(errno));
        return false;
    }
    auto give_up = [&](const std::string& what, int code) {
        if (file.get() >= 0)
            file.close();
        remove_file(temp.c_str());
        set(problem, what + ": " + system_message(code));
        return false;
    };
    if (replaces && keep_mode(file.get(), static_cast<unsigned>(old_status.st_mode)) != 0)
        return give_up("cannot give " + temp + " the permissions of " + path, errno);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long n = calls.write(file.get(), p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return give_up("cannot write " + temp, n < 0 ? errno : EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (calls.sync(file.get()) != 0)
        return give_up("cannot write " + temp, errno);
    if (const int code = file.close())
        return give_up("cannot write " + temp, code);
    if (!unreadable.empty()) {
        const std::string aside = path + settings_unreadable_suffix;
        if (calls.rename(path.c_str(), aside.c_str()) != 0)
            return give_up("cannot move " + path + " (" + unreadable + ") aside to " + aside,
                           errno);
        set(moved_aside, path + " could not be read (" + unreadable + "); it is kept as " + aside);
    }
    if (calls.rename(temp.c_str(), path.c_str()) != 0)
        return give_up("cannot replace " + path, errno);
    return true;
}

}  // namespace iface
