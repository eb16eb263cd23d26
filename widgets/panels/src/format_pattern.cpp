/*
 * Formats one number by a pattern, checking the pattern before any formatting function acts on it.
 * The printf variants share formatNumber, which parses the pattern by hand and passes snprintf one
 * verified directive at a time. The Boost variant checks only the sizes of the numbers in the
 * pattern itself and leaves the rest of the syntax to Boost.Format. Failures of either kind
 * surface as FormatPatternError.
 */
#include "format_pattern.h"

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
        // Stopping at a fourth digit keeps value from overflowing. "100" passes, "101" fails the
        // limit below, and "0100" fails here. An empty run gives 0 and passes, which makes width
        // and precision optional.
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

// One printf conversion of `value` (an int or a double) by the ASCII directive.
template <typename T>
std::string formatDirective(const std::string& directive, T value) {
    // The first call only measures: n leaves out the terminating zero, hence the extra byte.
    // "%.2f" of 3.14159 gives n = 4 and a buffer of 5. Measuring matters because "%f" of a large
    // double can run to hundreds of digits whatever its width.
    const int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n < 0)
        throw FormatPatternError("number could not be formatted: " + directive);
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), directive.c_str(), value);
    return std::string(buffer.data(), buffer.data() + n);
}

// The pattern with one number: the real conversions take `value`; the integer conversions d and
// i are accepted only when `whole` is given, and take it.
std::wstring formatNumber(const std::wstring& pattern, double value, const int* whole) {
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
        // Only one number is passed, so a second conversion would have nothing to read. "%%" was
        // dealt with above and does not count.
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
        // At most one l is taken; in "%lld" the second l is then no conversion letter and the
        // pattern is refused.
        const bool longModifier = ok && i < pattern.size() && pattern[i] == L'l';
        if (longModifier)
            ++i;
        // A pattern that ends inside a directive, such as "%5", leaves both flags false and is
        // refused below.
        const bool real =
            i < pattern.size() && std::wstring(L"fFeEgGaA").find(pattern[i]) != std::wstring::npos;
        const bool integer =
            whole && i < pattern.size() && (pattern[i] == L'd' || pattern[i] == L'i');
        if (!ok || !(real || integer))
            throw FormatPatternError("format pattern does not fit one number: " + narrow(pattern));
        // The directive is plain ASCII by now; an int takes no length modifier.
        std::string directive = narrow(pattern.substr(start, i + 1 - start));
        // The l is the last character but one: "%5ld" becomes "%5d". Keeping it would make
        // snprintf read a long where an int is passed.
        if (integer && longModifier)
            directive.erase(directive.size() - 2, 1);
        ++i;
        const std::string text =
            integer ? formatDirective(directive, *whole) : formatDirective(directive, value);
        out.append(text.begin(), text.end());
        converted = true;
    }
    return out;
}

}  // namespace

std::wstring formatPrintf(const std::wstring& pattern, double value) {
    return formatNumber(pattern, value, nullptr);
}

std::wstring formatPrintf(const std::wstring& pattern, int value) {
    return formatNumber(pattern, static_cast<double>(value), &value);
}

std::wstring formatBoost(const std::wstring& pattern, float value) {
    // Bound every number inside a directive (widths, precisions, argument numbers).
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%')
            continue;
        // Covers the positional and bar forms too: in "%1$5.2f" the scan reads 1, 5 and 2 and
        // stops at f.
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
        // Counts distinct arguments, so "%1% %1%" passes while "%f %f" is refused. This exception
        // is not a format_error, so the handler below does not catch it.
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
