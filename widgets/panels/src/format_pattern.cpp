#include "panels/format_pattern.h"

#include <cstdio>
#include <vector>

#include <boost/format.hpp>

namespace OrvaneWidgets {

namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Reads a run of digits at `i`; false when it is longer than the allowed field.
bool readField(const std::wstring& p, size_t& i, int& value) {
    value = 0;
    size_t start = i;
    while (i < p.size() && isDigit(p[i])) {
        if (i - start >= 3)
            return false;
        value = value * 10 + (p[i] - L'0');
        ++i;
    }
    return value <= kMaxFormatField;
}

std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

std::wstring formatPrintf(const std::wstring& pattern, double value) {
    std::wstring out;
    bool converted = false;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != L'%') {
            out += pattern[i++];
            continue;
        }
        const size_t start = i++;
        if (i < pattern.size() && pattern[i] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        if (converted)
            throw FormatPatternError("format pattern has more than one conversion: " +
                                     narrow(pattern));
        while (i < pattern.size() && std::wstring(L"-+ #0").find(pattern[i]) != std::wstring::npos)
            ++i;
        int field = 0;
        bool ok = readField(pattern, i, field);
        if (ok && i < pattern.size() && pattern[i] == L'.') {
            ++i;
            ok = readField(pattern, i, field);
        }
        if (ok && i < pattern.size() && pattern[i] == L'l')
            ++i;
        if (!ok || i >= pattern.size() ||
            std::wstring(L"fFeEgGaA").find(pattern[i]) == std::wstring::npos)
            throw FormatPatternError("format pattern does not fit one number: " + narrow(pattern));
        // The directive is plain ASCII by now.
        std::string directive = narrow(pattern.substr(start, i + 1 - start));
        ++i;
        const int n = std::snprintf(nullptr, 0, directive.c_str(), value);
        if (n < 0)
            throw FormatPatternError("number could not be formatted: " + directive);
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::snprintf(buffer.data(), buffer.size(), directive.c_str(), value);
        out.append(buffer.data(), buffer.data() + n);
        converted = true;
    }
    return out;
}

std::wstring formatBoost(const std::wstring& pattern, float value) {
    // Bound every number inside a directive (widths, precisions, argument numbers).
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%')
            continue;
        size_t j = i + 1;
        while (j < pattern.size() &&
               std::wstring(L"0123456789.-+ #'|$lhLqjzt").find(pattern[j]) != std::wstring::npos) {
            if (isDigit(pattern[j])) {
                int field = 0;
                if (!readField(pattern, j, field))
                    throw FormatPatternError("format pattern asks for too wide a field: " +
                                             narrow(pattern));
            } else {
                ++j;
            }
        }
    }
    try {
        boost::wformat f(pattern);
        f.exceptions(boost::io::all_error_bits);
        if (f.expected_args() != 1)
            throw FormatPatternError("format pattern does not take one number: " +
                                     narrow(pattern));
        f % value;
        return f.str();
    } catch (const boost::io::format_error& e) {
        throw FormatPatternError(std::string("format pattern refused: ") + e.what());
    }
}

}  // namespace OrvaneWidgets
