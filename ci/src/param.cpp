// Text getters of the parameter map.
#include <ci/param.h>

namespace ci {

// Reads a text entry in the width the caller wants, converting through UTF-8 if it is stored in
// the other; a missing entry or another type gives false and leaves `out` alone.
bool get_param(const char* name, const any_map& map, std::string& out) {
    any_map::const_iterator it = map.find(name);
    if (it == map.end()) return false;
    if (const std::string* narrow = boost::any_cast<std::string>(&it->second)) {
        out = *narrow;
        return true;
    }
    if (const std::wstring* wide = boost::any_cast<std::wstring>(&it->second)) {
        WStringToUTF8(*wide, out);
        return true;
    }
    return false;
}

bool get_param(const char* name, const any_map& map, std::wstring& out) {
    any_map::const_iterator it = map.find(name);
    if (it == map.end()) return false;
    if (const std::wstring* wide = boost::any_cast<std::wstring>(&it->second)) {
        out = *wide;
        return true;
    }
    if (const std::string* narrow = boost::any_cast<std::string>(&it->second)) {
        // True is returned even if the conversion gives up on malformed bytes and leaves `out`
        // empty.
        UTF8ToStdString(*narrow, out);
        return true;
    }
    return false;
}

}  // namespace ci
