#pragma once
// The checks of the programs that run under wine. GoogleTest is cross-built only with the Windows
// dependencies' prefix (for the test programs labelled wine), while most of these programs are
// built and run without it too, so they check with this: each failed check prints its line and is
// counted; a program's exit status is the verdict.
#include <windows.h>

#include <cstdio>
#include <string>

namespace win32_test {

inline int g_failures = 0;

inline std::string narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

inline std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// Wide text as UTF-8, and its code units too when it is short.
inline std::string hex(const std::wstring& units) {
    std::string out = "\"" + narrow(units) + "\"";
    if (units.size() > 16) return out;
    char b[8];
    out += " [";
    for (wchar_t c : units) {
        std::snprintf(b, sizeof b, "%04X ", unsigned(c));
        out += b;
    }
    return out + "]";
}

}  // namespace win32_test

#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::printf("FAILED line %d: %s\n", __LINE__, #cond);                     \
            ++win32_test::g_failures;                                                 \
        }                                                                             \
    } while (0)

// Equality of two texts (narrow or wide), printed as code units when they differ.
#define CHECK_EQ_TEXT(a, b)                                                                    \
    do {                                                                                       \
        const auto a_ = (a);                                                                   \
        const auto b_ = (b);                                                                   \
        if (!(a_ == b_)) {                                                                     \
            std::printf("FAILED line %d: %s == %s\n  %s\n  %s\n", __LINE__, #a, #b,            \
                        win32_test::hex(a_).c_str(), win32_test::hex(b_).c_str());             \
            ++win32_test::g_failures;                                                          \
        }                                                                                      \
    } while (0)
