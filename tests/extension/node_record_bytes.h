#pragma once
// Builders for expected node and project bytes, written from the documented layout (not from
// the writer under test): little-endian 32-bit fields, texts as a u32 length and the bytes.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace bytes {

inline std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

inline std::string i32(std::int32_t v) { return le32(static_cast<std::uint32_t>(v)); }

inline std::string text(const std::string& s) { return le32(static_cast<std::uint32_t>(s.size())) + s; }

inline std::string f32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return le32(u);
}

// One parameter entry: key, tag and payload.
inline std::string boolEntry(const std::string& key, bool v) {
    return text(key) + le32(2) + le32(v ? 1 : 0);
}
inline std::string textEntry(const std::string& key, const std::string& v) {
    return text(key) + le32(1) + text(v);
}

// A node head: version, kind, identifier.
inline std::string head(std::int32_t type, std::int32_t id, std::int32_t version = 1) {
    return i32(version) + i32(type) + i32(id);
}

// A node without parameters and with the given child records.
inline std::string bareNode(std::int32_t type, std::int32_t id, const std::string& children = "",
                            std::int32_t childCount = 0) {
    return head(type, id) + le32(0) + i32(childCount) + children;
}

// Records of the default project's nodes, with the English texts.
inline std::string defaultOperand(std::int32_t id) {
    return head(2, id) + le32(2) + boolEntry("active", true) + textEntry("name", "") + i32(0);
}
inline std::string defaultOperation(std::int32_t id, const std::string& children, std::int32_t n) {
    return head(1, id) + le32(3) + boolEntry("active", true) + textEntry("operation", "union") +
           boolEntry("show", false) + i32(n) + children;
}
inline std::string defaultTree(std::int32_t id, const std::string& children, std::int32_t n) {
    return head(0, id) + le32(3) + boolEntry("active", true) +
           textEntry("name", "Tree - " + std::to_string(id)) + boolEntry("show", true) + i32(n) +
           children;
}

inline std::string project(const std::string& trees, std::int32_t n) { return i32(1) + i32(n) + trees; }

inline std::istringstream input(const std::string& s) {
    return std::istringstream(s, std::ios::in | std::ios::binary);
}

}  // namespace bytes
