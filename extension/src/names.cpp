/*
 * Turns a name into a double-quoted string for display. Printable ASCII and valid UTF-8 sequences
 * pass through, while quotes, backslashes, control characters and stray bytes are escaped.
 */
#include "carvex/names.h"

#include <cstdio>

namespace carvexsketchup {

namespace {

// The length of the valid UTF-8 sequence that starts at `i` (a printable one: no C1 control
// character), or 0.
std::size_t utf8Sequence(const std::string& text, std::size_t i) {
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned long code = 0;
    // Lead bytes 0xc0 and 0xc1 could only start overlong forms, so they are refused along with
    // lone continuation bytes.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: c3 a9 gives 3, then 3 * 64 + 0x29 = 0xe9.
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no valid UTF-8; C1 controls
    // do not print.
    static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes e0 80 80 decode to 0, below the 0x800 that three bytes require, and are refused.
    if (code < smallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ||
        (code >= 0x80 && code <= 0x9f))
        return 0;
    return length;
}

}  // namespace

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            if (const std::size_t length = utf8Sequence(name, i)) {
                out.append(name, i, length);
                i += length;
                continue;
            }
        }
        // Steps past the byte before the switch, whose `continue` statements go straight to the
        // next round.
        ++i;
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\0': out += "\\0"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        // Bytes from 0x80 up arrive here only when no valid sequence starts at them. They are
        // escaped singly, so c3 followed by A gives \xc3A.
        if (c < 0x20 || c >= 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace carvexsketchup
