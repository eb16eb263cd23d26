#pragma once
// The settings file: one parameter map in its binary form, nothing else.
#include <cstddef>
#include <functional>
#include <string>

#include "ci/any_map.h"

namespace iface {

// Reads the map stored at `path`. When nothing exists there, `map` is left as it is and the
// answer is true. When something exists but cannot be read completely (cannot be opened, is no
// regular file, damaged, unknown type tag, bytes after the map's form, larger than
// `settings_file_max_size`), `map` is left as it is, the file is left in place
// and the answer is false with the reason in `problem`. A FIFO or a device at the path is never
// waited on.
bool load_settings_file(const std::string& path, any_map& map, std::string* problem = nullptr);

// Writes `map` to `path`: the whole form is built in memory, written to a temporary file in the
// same folder and renamed over `path`, so that the file is either the old one or the new one,
// never a partial write. The new file has the permissions of the one it replaces, or, when there
// was none, those the process gives new files. An entry whose value has no binary form is left
// out and reported through `skipped` (its key and the reason). Answers false, leaving what is
// at `path` untouched, when the new file cannot be written, or when what is there is no regular
// file or cannot be read (its settings were never loaded, so writing would lose them);
// `problem` then says why.
//
// A regular file at `path` whose settings cannot be made out (damaged, or of a newer form) is
// not lost: once the new file is written, the old one is renamed to `path` followed by
// `settings_unreadable_suffix` (replacing an older one there) before the new one takes its
// place, and `moved_aside` says so. When it cannot be moved, nothing is replaced.
bool save_settings_file(
    const std::string& path, const any_map& map,
    const std::function<void(const std::string& key, const std::string& reason)>& skipped = {},
    std::string* problem = nullptr, std::string* moved_aside = nullptr);

// The largest settings file that is read. Settings are a few flags; a larger file is damaged,
// never read into memory, and moved aside as above when the map is written.
constexpr std::size_t settings_file_max_size = 1 << 20;

// What is added to the settings file's name for a file that could not be read when it was
// moved aside.
constexpr const char* settings_unreadable_suffix = ".unreadable";

// The file-system calls of the writer, each replaceable so that tests can make any step fail
// whoever runs them. They answer as the system calls do (-1 and errno on failure); an empty
// member is the system's own call.
struct settings_file_calls {
    std::function<int(const char* path)> create;  // a new file, exclusively, for writing
    std::function<long(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> sync;
    std::function<int(const char* from, const char* to)> rename;
};

// Installs the calls for the writes that follow; `settings_file_calls()` restores the system's.
void set_settings_file_calls(settings_file_calls calls);

}  // namespace iface
