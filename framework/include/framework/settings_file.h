#pragma once
// The settings file: one parameter map in its binary form, nothing else.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "ci/any_map.h"
#include "framework/file_paths.h"

namespace iface {

// Reads the map stored at `path`. When nothing exists there, `map` is left as it is and the
// answer is true. When something exists but cannot be read completely (cannot be opened, is no
// regular file, damaged, unknown type tag, bytes after the map's form, larger than
// `settings_file_max_size`), `map` is left as it is, the file is left in place
// and the answer is false with the reason in `problem`. A FIFO or a device at the path is never
// waited on.
bool load_settings_file(const std::filesystem::path& path, any_map& map,
                        std::string* problem = nullptr);

// Writes `map` to `path`: the whole form is built in memory, written to a temporary file in the
// same folder and renamed over `path`, so that the file is either the old one or the new one,
// never a partial write. The new file has the permissions of the one it replaces (on Windows its
// read-only mark), or, when there was none, those the process gives new files.
//
// Where `path` is a symbolic link (macOS and Linux), the file it leads to, through any chain of
// links, is the one written: the temporary file lies beside that file and is renamed over it, so
// the link stays a link. A link that leads nowhere is a missing file: the new file is made where
// it leads. Below, `path` stands for that file.
//
// An entry whose value has no binary form is left out and reported through `skipped` (its key
// and the reason). Answers false, leaving what is at `path` untouched and no temporary file
// behind, when the new file cannot be written, or when what is there is no regular file or
// cannot be read (its settings were never loaded, so writing would lose them); `problem` then
// says why, with the system's own description of its error.
//
// A regular file at `path` whose settings cannot be made out (damaged, or of a newer form) is
// not lost: once the new file is written, the old one is renamed to `path` followed by
// `settings_unreadable_suffix` (replacing an older one there) before the new one takes its
// place, and `moved_aside` says so. When it cannot be moved, nothing is replaced.
bool save_settings_file(
    const std::filesystem::path& path, const any_map& map,
    const std::function<void(const std::string& key, const std::string& reason)>& skipped = {},
    std::string* problem = nullptr, std::string* moved_aside = nullptr);

// The largest settings file that is read. Settings are a few flags; a larger file is damaged,
// never read into memory, and moved aside as above when the map is written.
constexpr std::size_t settings_file_max_size = 1 << 20;

// What is added to the settings file's name for a file that could not be read when it was
// moved aside.
constexpr const char* settings_unreadable_suffix = ".unreadable";

// The file-system calls of the writer, each replaceable so that tests can make any step fail
// whoever runs them. They answer as the system calls do: -1 (a handle that is not open) on
// failure, with the system's error set (errno; on Windows SetLastError). An empty member is the
// system's own call.
struct settings_file_calls {
    // a new file, exclusively, for writing
    std::function<file_handle(const std::filesystem::path& path)> create;
    std::function<long(file_handle file, const void* data, std::size_t size)> write;
    std::function<int(file_handle file)> sync;
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};

// Installs the calls for the writes that follow; `settings_file_calls()` restores the system's.
void set_settings_file_calls(settings_file_calls calls);

}  // namespace iface
