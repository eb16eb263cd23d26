#pragma once
// The settings file: one parameter map in its binary form, nothing else.
#include <functional>
#include <string>

#include "ci/any_map.h"

namespace iface {

// Reads the map stored at `path`. When nothing exists there, `map` is left as it is and the
// answer is true. When the file exists but cannot be read completely (cannot be opened, damaged,
// unknown type tag), `map` is left as it is, the file is left in place and the answer is false
// with the reason in `problem`.
bool load_settings_file(const std::string& path, any_map& map, std::string* problem = nullptr);

// Writes `map` to `path`: the whole form is built in memory, written to a temporary file in the
// same folder and renamed over `path`, so that the file is either the old one or the new one,
// never a partial write. An entry whose value has no binary form is left out and reported
// through `skipped` (its key and the reason). Answers false, leaving any existing file
// untouched, when the new file cannot be written; `problem` then says why.
bool save_settings_file(
    const std::string& path, const any_map& map,
    const std::function<void(const std::string& key, const std::string& reason)>& skipped = {},
    std::string* problem = nullptr);

}  // namespace iface
