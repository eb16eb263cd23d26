#include "values_processor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <limits>

#include <ci/param.h>
#include <ci/units_manager.h>

#include "format_pattern.h"

namespace OrvaneWidgets {

namespace {

typedef ValuesProcessor::Descriptor Descriptor;

// A real as an int, truncated toward zero; out of range saturates, NaN gives 0.
int truncToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

// A double as a float, saturating at the largest finite floats.
float toFloat(double v) {
    const double m = std::numeric_limits<float>::max();
    if (v > m)
        return std::numeric_limits<float>::max();
    if (v < -m)
        return -std::numeric_limits<float>::max();
    return static_cast<float>(v);
}

template <typename T>
bool isNoValue(T v) {
    if (std::is_integral<T>::value)
        return v == T(2147483647) || v == T(-2147483647);
    return v == std::numeric_limits<T>::max() || v == -std::numeric_limits<T>::max();
}

template <typename T>
bool readNumber(const Descriptor& d, const char* key, T& out) {
    return ci::get_param<T>(key, d, out);
}

template <typename T>
T clampToBounds(const Descriptor& d, T v) {
    T lo, hi;
    if (readNumber(d, "min", lo) && lo > v)
        v = lo;
    if (readNumber(d, "max", hi) && hi < v)
        v = hi;
    return v;
}

// The value by the descriptor's "format", which comes from data and is checked first: a pattern
// that does not fit one number of the value's kind gives the default form instead.
template <typename T>
wxString format(const Descriptor& d, const wchar_t* defaultFormat, T v) {
    const std::wstring fmt = ci::textOf<std::wstring>(d, "format");
    if (!fmt.empty()) {
        try {
            return wxString(formatPrintf(fmt, v));
        } catch (const FormatPatternError&) {
        }
    }
    return wxString(formatPrintf(defaultFormat, v));
}

// The leading decimal number of the text (leading white space skipped); false when there is
// none or it is out of the range of a double.
bool parseDouble(const wxString& text, double& out) {
    const std::wstring s = text.ToStdWstring();
    const wchar_t* begin = s.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const double v = std::wcstod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The leading base-10 integer; a number beyond the range of a long saturates.
bool parseLong(const wxString& text, long long& out) {
    const std::wstring s = text.ToStdWstring();
    const wchar_t* begin = s.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const long long v = std::wcstoll(begin, &end, 10);
    if (end == begin)
        return false;
    out = v;
    return true;
}

}  // namespace

namespace {

// What every value overload does first, in the value's own type: a no-value marker shows "-" at
// slider position 0 and gives false; any other value is clamped to "min" and "max" and gets its
// slider position from the clamped value (in SI terms, before any unit conversion).
template <typename T>
bool placeValue(const Descriptor& descriptor, T& v, wxString& text, int& sliderPos) {
    if (isNoValue(v)) {
        text = "-";
        sliderPos = 0;
        return false;
    }
    v = clampToBounds(descriptor, v);
    T lo = 0, hi = 0;
    readNumber(descriptor, "min", lo);
    readNumber(descriptor, "max", hi);
    sliderPos = ValuesProcessor::toSlider(v, lo, hi);
    return true;
}

// Stored real value to shown text and slider position, in the value's own precision.
template <typename T>
void processReal(const ValuesProcessor::Descriptor& descriptor, T v, wxString& text,
                 int& sliderPos, const ValuesProcessor::Units& units) {
    if (!placeValue(descriptor, v, text, sliderPos))
        return;
    const std::wstring unit = ci::textOf<std::wstring>(descriptor, "unit");
    if (units && !unit.empty())
        v = units->get<T>(v, unit);
    text = format(descriptor, L"%.2f", static_cast<double>(v));
}

}  // namespace

void ValuesProcessor::processValue(const Descriptor& descriptor, float value, wxString& text,
                                   int& sliderPos, Units units) {
    processReal(descriptor, value, text, sliderPos, units);
}

void ValuesProcessor::processValue(const Descriptor& descriptor, double value, wxString& text,
                                   int& sliderPos, Units units) {
    processReal(descriptor, value, text, sliderPos, units);
}

void ValuesProcessor::processValue(const Descriptor& descriptor, int v, wxString& text,
                                   int& sliderPos, Units units) {
    if (!placeValue(descriptor, v, text, sliderPos))
        return;
    // Integers with a unit are shown in the current units like reals, rounded to the nearest
    // whole number, so that what is typed back reads the same.
    const std::wstring unit = ci::textOf<std::wstring>(descriptor, "unit");
    if (units && !unit.empty())
        v = truncToInt(std::round(units->get<double>(v, unit)));
    text = format(descriptor, L"%i", v);
}

template <typename T>
bool ValuesProcessor::typedNumber(const Descriptor& descriptor, const wxString& typed,
                                  double& number, Units units) {
    double parsed;
    if (std::is_integral<T>::value) {
        long long whole;
        if (!parseLong(typed, whole))
            return false;
        parsed = static_cast<double>(whole);
    } else if (!parseDouble(typed, parsed)) {
        return false;
    }
    const std::wstring unit = units ? ci::textOf<std::wstring>(descriptor, "unit") : std::wstring();
    if (!unit.empty()) {
        parsed = units->getInverse<double>(parsed, unit);
        // Converted in double: a factor below one would be lost as a whole number.
        if (std::is_integral<T>::value)
            parsed = std::round(parsed);
    }
    number = parsed;
    return true;
}

template <typename T>
T ValuesProcessor::typedValue(double number) {
    if constexpr (std::is_integral<T>::value) {
        if (std::isnan(number))
            return 0;
        const double largest = 2147483646.0;
        return static_cast<T>(std::max(-largest, std::min(largest, number)));
    } else {
        if (std::isnan(number))
            return static_cast<T>(number);
        // Exactly a T: no rounding can carry a number up to the marker.
        const double largest = std::nextafter(std::numeric_limits<T>::max(), T(0));
        return static_cast<T>(std::max(-largest, std::min(largest, number)));
    }
}

template <typename T>
T ValuesProcessor::saturatedValue(double number) {
    if constexpr (std::is_same<T, float>::value)
        return toFloat(number);
    else if constexpr (std::is_same<T, int>::value)
        return truncToInt(number);
    else
        return number;
}

template bool ValuesProcessor::typedNumber<float>(const Descriptor&, const wxString&, double&,
                                                  Units);
template bool ValuesProcessor::typedNumber<double>(const Descriptor&, const wxString&, double&,
                                                   Units);
template bool ValuesProcessor::typedNumber<int>(const Descriptor&, const wxString&, double&,
                                                Units);
template float ValuesProcessor::typedValue<float>(double);
template double ValuesProcessor::typedValue<double>(double);
template int ValuesProcessor::typedValue<int>(double);
template float ValuesProcessor::saturatedValue<float>(double);
template double ValuesProcessor::saturatedValue<double>(double);
template int ValuesProcessor::saturatedValue<int>(double);

namespace {

// Typed text to shown text for an editor of T: the typed number clamped to the bounds, or the
// descriptor's "default" read as a T when the text holds no number.
template <typename T>
void processTyped(const Descriptor& descriptor, const wxString& typed, wxString& text,
                  int& sliderPos, const ValuesProcessor::Units& units) {
    T def = 0;
    readNumber(descriptor, "default", def);
    double number = def;
    const bool isNumber = ValuesProcessor::typedNumber<T>(descriptor, typed, number, units);
    // The bounds first, so that a number beyond the float range still meets "max"; what is
    // still beyond the range stops at the largest real value (the default stays as given).
    number = clampToBounds(descriptor, number);
    ValuesProcessor::processValue(descriptor,
                                  isNumber ? ValuesProcessor::typedValue<T>(number)
                                           : ValuesProcessor::saturatedValue<T>(number),
                                  text, sliderPos, units);
}

}  // namespace

void ValuesProcessor::processValue(const Descriptor& descriptor, const wxString& typed,
                                   wxString& text, int& sliderPos, Units units) {
    const std::string type = ci::textOf(descriptor, "type");
    if (type == "float")
        processTyped<float>(descriptor, typed, text, sliderPos, units);
    else if (type == "double")
        processTyped<double>(descriptor, typed, text, sliderPos, units);
    else if (type == "int")
        processTyped<int>(descriptor, typed, text, sliderPos, units);
    else
        text = typed;
}

int ValuesProcessor::toSlider(float value, float min, float max) {
    if (min == max)
        return 0;
    return truncToInt((value - min) / (max - min) * 255.0f);
}

int ValuesProcessor::toSlider(double value, double min, double max) {
    if (min == max)
        return 0;
    return truncToInt((value - min) / (max - min) * 255.0);
}

int ValuesProcessor::toSlider(int value, int min, int max) {
    return toSlider(static_cast<double>(value), static_cast<double>(min), static_cast<double>(max));
}

float ValuesProcessor::fromSlider(int position, float min, float max) {
    const float q = static_cast<float>(position) / 255.0f;
    return min + q * (max - min);
}

double ValuesProcessor::fromSlider(int position, double min, double max) {
    const float q = static_cast<float>(position) / 255.0f;
    return min + static_cast<double>(q) * (max - min);
}

int ValuesProcessor::fromSlider(int position, int min, int max) {
    const float q = static_cast<float>(position) / 255.0f;
    return truncToInt(static_cast<double>(min) +
                      static_cast<double>(q) * (static_cast<double>(max) - min));
}

}  // namespace OrvaneWidgets
