#pragma once
// Number formatting with patterns that come from data (descriptors and plot values). A pattern
// is checked before it is used, so that no pattern can make the formatting read arguments that
// are not there, write through a pointer (%n) or ask for unbounded output: a pattern that does
// not fit its one number is refused, and the caller shows no number or its own default form.
#include <stdexcept>
#include <string>

namespace OrvaneWidgets {

// A refused pattern.
class FormatPatternError : public std::invalid_argument {
public:
    explicit FormatPatternError(const std::string& what) : std::invalid_argument(what) {}
};

// printf-style pattern applied to one double: literal text, "%%", and at most one conversion
// of the form %[flags][width][.precision][l](f|F|e|E|g|G|a|A), width and precision at most
// kMaxFormatField. Throws FormatPatternError for anything else.
std::wstring formatPrintf(const std::wstring& pattern, double value);

// printf-style pattern applied to one int: as for a double (the int taken as a real number), and
// also the integer conversions %[flags][width][.precision][l](d|i).
std::wstring formatPrintf(const std::wstring& pattern, int value);

// Boost.Format pattern applied to one float; throws FormatPatternError when Boost.Format
// refuses it, when it does not consume exactly one argument, or when a width or precision
// exceeds kMaxFormatField.
std::wstring formatBoost(const std::wstring& pattern, float value);

// The largest width or precision a pattern may ask for.
const int kMaxFormatField = 100;

}  // namespace OrvaneWidgets
