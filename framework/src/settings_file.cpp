#include "framework/settings_file.h"

#include <random>
#include <sstream>
#include <string>

#include "framework/serialization.h"
#include "platform_files.h"

namespace iface {

namespace {

void set(std::string* out, const std::string& text) {
    if (out)
        *out = text;
}

settings_file_calls& installed_calls() {
    static settings_file_calls calls;
    return calls;
}

// The installed calls, each falling back to the system's.
struct calls_t {
    const settings_file_calls& seam = installed_calls();

    file_handle create(const std::filesystem::path& path) const {
        return seam.create ? seam.create(path) : files::create_new(path);
    }
    long write(file_handle file, const void* data, std::size_t size) const {
        return seam.write ? seam.write(file, data, size) : files::write_some(file, data, size);
    }
    int sync(file_handle file) const { return seam.sync ? seam.sync(file) : files::sync_file(file); }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) const {
        return seam.rename ? seam.rename(from, to) : files::rename_over(from, to);
    }
};

class held_file {
public:
    explicit held_file(file_handle file) : m_file(file) {}
    ~held_file() {
        if (files::is_open(m_file))
            files::close_file(m_file);
    }
    held_file(const held_file&) = delete;
    held_file& operator=(const held_file&) = delete;
    bool is_open() const { return files::is_open(m_file); }
    file_handle get() const { return m_file; }
    // Closes now and answers 0 or the error of the close.
    int close() {
        const file_handle file = m_file;
        m_file = files::no_file();
        return files::close_file(file) == 0 ? 0 : last_system_error();
    }

private:
    file_handle m_file;
};

// A new file beside `path` with a name no one else uses, created exclusively.
file_handle create_temporary(const calls_t& calls, const std::filesystem::path& path,
                             std::filesystem::path& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tail = ".";
        for (int i = 0; i < 6; ++i)
            tail += letters[pick(random)];
        name = path;
        name += tail;
        const file_handle file = calls.create(name);
        if (files::is_open(file) || !files::already_exists(last_system_error()))
            return file;
    }
    return files::no_file();  // the error of the last attempt: the name exists
}

enum class read_outcome { read, cannot_read, damaged };

// Reads the whole open file and the map in it into `map`; `problem` says what went wrong. A file
// larger than settings can need is damaged and is not read at all (a sparse file may claim
// gigabytes); the read itself stops past the bound in case the file grows meanwhile. The map's
// form must fill the file: bytes after it (a file of zeros reads as a count of 0 followed by
// zeros) mean the file is not what this program wrote.
read_outcome read_settings(file_handle file, const std::string& path, any_map& map,
                           std::string& problem) {
    files::status status;
    if (files::status_of(file, status) != 0) {
        const int code = last_system_error();
        problem = "cannot read " + path + ": " + system_error_text(code);
        return read_outcome::cannot_read;
    }
    const auto too_large = [&](unsigned long long size) {
        problem = "the file holds " + std::to_string(size) + " bytes, more than the " +
                  std::to_string(settings_file_max_size) + " that settings can need";
        return read_outcome::damaged;
    };
    if (status.size > settings_file_max_size)
        return too_large(status.size);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const long n = files::read_some(file, chunk, sizeof chunk);
        if (n < 0) {
            const int code = last_system_error();
            if (files::interrupted(code))
                continue;
            problem = "cannot read " + path + ": " + system_error_text(code);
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

bool load_settings_file(const std::filesystem::path& path, any_map& map, std::string* problem) {
    const std::string text = path_text(path);
    held_file file(files::open_to_read(path));
    if (!file.is_open()) {
        const int code = last_system_error();
        if (files::missing(code))
            return true;
        // Windows opens no folder as a file: what cannot be opened may be no file at all.
        files::status status;
        if (files::status_at(path, status) == 0 && !status.regular) {
            set(problem, text + " is not a regular file");
            return false;
        }
        set(problem, "cannot open " + text + ": " + system_error_text(code));
        return false;
    }
    files::status status;
    if (files::status_of(file.get(), status) != 0) {
        const int code = last_system_error();
        set(problem, "cannot read " + text + ": " + system_error_text(code));
        return false;
    }
    if (!status.regular) {
        set(problem, text + " is not a regular file");
        return false;
    }
    any_map fresh;
    std::string why;
    if (read_settings(file.get(), text, fresh, why) != read_outcome::read) {
        set(problem, why);
        return false;
    }
    map = std::move(fresh);
    return true;
}

bool save_settings_file(
    const std::filesystem::path& path, const any_map& map,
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

    // A link is written through: the file it leads to is replaced, beside itself.
    const std::filesystem::path target = files::write_target(path);
    const std::string text = path_text(target);

    // What stands at the path: something other than a file, or a file that cannot be read (so
    // that its settings never reached the map written here), is kept. A file that is replaced
    // passes its permissions on. A file whose settings cannot be made out (damaged, or written
    // by a newer version) is moved aside rather than lost.
    files::status old_status;
    bool replaces = false;
    std::string unreadable;  // why the old file's settings cannot be made out
    if (files::status_at(target, old_status) == 0) {
        if (!old_status.regular) {
            set(problem, "cannot replace " + text + ": it is not a regular file; it is kept");
            return false;
        }
        held_file readable(files::open_to_read(target));
        if (!readable.is_open()) {
            const int code = last_system_error();
            set(problem, "cannot replace " + text + ": it cannot be read (" +
                             system_error_text(code) + "); it is kept");
            return false;
        }
        any_map old_map;
        std::string why;
        switch (read_settings(readable.get(), text, old_map, why)) {
        case read_outcome::read:
            break;
        case read_outcome::cannot_read:
            set(problem, "cannot replace " + text + ": " + why + "; it is kept");
            return false;
        case read_outcome::damaged:
            unreadable = why.empty() ? std::string("damaged") : why;
            break;
        }
        replaces = true;
    } else {
        const int code = last_system_error();
        if (!files::missing(code)) {
            set(problem, "cannot replace " + text + ": " + system_error_text(code));
            return false;
        }
    }

    const calls_t calls;
    std::filesystem::path temp;
    held_file file(create_temporary(calls, target, temp));
    if (!file.is_open()) {
        const int code = last_system_error();
        set(problem, "cannot create a temporary file beside " + text + ": " + system_error_text(code));
        return false;
    }
    const std::string temp_text = path_text(temp);
    // Every failure from here on takes the temporary file away; `code` is the system's error,
    // read right after the call that failed.
    auto give_up = [&](const std::string& what, int code) {
        if (file.is_open())
            file.close();
        files::remove_file(temp);
        set(problem, what + ": " + system_error_text(code));
        return false;
    };
    if (replaces && files::keep_mode(file.get(), old_status) != 0) {
        const int code = last_system_error();
        return give_up("cannot give " + temp_text + " the permissions of " + text, code);
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long n = calls.write(file.get(), p, left);
        if (n <= 0) {
            const int code = n < 0 ? last_system_error() : files::no_progress_error();
            if (n < 0 && files::interrupted(code))
                continue;
            return give_up("cannot write " + temp_text, code);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (calls.sync(file.get()) != 0) {
        const int code = last_system_error();
        return give_up("cannot write " + temp_text, code);
    }
    if (const int code = file.close())
        return give_up("cannot write " + temp_text, code);
    if (!unreadable.empty()) {
        std::filesystem::path aside = target;
        aside += settings_unreadable_suffix;
        if (calls.rename(target, aside) != 0) {
            const int code = last_system_error();
            return give_up("cannot move " + text + " (" + unreadable + ") aside to " +
                               path_text(aside),
                           code);
        }
        set(moved_aside, text + " could not be read (" + unreadable + "); it is kept as " +
                             path_text(aside));
    }
    if (calls.rename(temp, target) != 0) {
        const int code = last_system_error();
        return give_up("cannot replace " + text, code);
    }
    return true;
}

}  // namespace iface
