// The values processor: value to text, typed text to text, clamping, unit conversion and the
// slider scale, as tables of cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <ci/units_manager.h>

#include "values_processor.h"

using OrvaneWidgets::ValuesProcessor;
typedef ValuesProcessor::Descriptor Descriptor;

namespace {

// Gives a descriptor that holds nothing but its type, kept as a narrow string. Without "min",
// "max", "format" or "default" the cases below see the plain form: two decimals for reals, bare
// digits for "int", slider 0.
Descriptor numeric(const std::string& type) {
    Descriptor d;
    d["type"] = type;
    return d;
}

// The bounds come as boost::any so that a case decides both whether a bound is there and which
// type it holds: 0 is stored as an int, 0.0f as a float, std::string("0") as text. An empty any
// leaves the bound out.
Descriptor bounded(const std::string& type, boost::any min, boost::any max) {
    Descriptor d = numeric(type);
    // The key is left out altogether, so that "only min" tests a missing "max" and not one with an
    // empty value.
    if (!min.empty())
        d["min"] = min;
    if (!max.empty())
        d["max"] = max;
    return d;
}

// Makes a new manager on each call and selects the set by name, so a test that converts depends on
// no state left by another.
boost::shared_ptr<ci::UnitsManager> siUnits() {
    boost::shared_ptr<ci::UnitsManager> units = boost::make_shared<ci::UnitsManager>();
    units->setCurrentUnitsSet(L"SI");
    return units;
}

}  // namespace

TEST(ValuesProcessor, ValueToTextAndSlider) {
    // The type held in `value` picks the processValue overload, so 7.5f and 7.5 are different
    // cases even with equal text.
    struct Case {
        const char* what;
        Descriptor descriptor;
        boost::any value;
        const char* text;
        int slider;
    };
    // One format is held wide and the other narrow, since a descriptor may carry either string
    // type.
    Descriptor fmt = numeric("double");
    fmt["format"] = std::wstring(L"%.1f m");
    Descriptor narrowFmt = numeric("int");
    narrowFmt["format"] = std::string("[%i]");
    // The expected position is (value - min) / (max - min) * 255 with the fraction cut, after
    // clamping: 7.5 in 0..10 gives 191.25, so 191. A bound that is missing or of an unusable type
    // counts as 0 here: with only min 5, the value 10 gives 5 / -5 * 255 = -255, and -4 against
    // max 10 gives -102. With min 10 above max 5, the value 7 ends at 5, which is -5 / -5 * 255 =
    // 255.
    const std::vector<Case> cases = {
        {"float inside the bounds", bounded("float", 0.0f, 10.0f), 7.5f, "7.50", 191},
        {"float above max", bounded("float", 0.0f, 10.0f), 12.0f, "10.00", 255},
        {"float below min", bounded("float", 0.0f, 10.0f), -3.0f, "0.00", 0},
        {"bounds given as ints", bounded("double", 0, 10), 7.5, "7.50", 191},
        {"no bounds: no clamp, slider 0", numeric("double"), 1234.5, "1234.50", 0},
        {"only min: position may leave 0..255", bounded("double", 5.0, boost::any()), 10.0,
         "10.00", -255},
        {"min above max gives max", bounded("double", 10.0, 5.0), 7.0, "5.00", 255},
        {"largest float is no value", numeric("float"), FLT_MAX, "-", 0},
        {"negative largest double is no value", numeric("double"), -DBL_MAX, "-", 0},
        {"int marker", numeric("int"), 2147483647, "-", 0},
        {"negative int marker", numeric("int"), -2147483647, "-", 0},
        {"smallest int is a number", numeric("int"), INT_MIN, "-2147483648", 0},
        {"int clamped", bounded("int", 0, 100), 150, "100", 255},
        {"wide format", fmt, 2.25, "2.2 m", 0},
        {"narrow format", narrowFmt, 7, "[7]", 0},
        {"bound of another type is ignored", bounded("double", std::string("0"), 10.0), -4.0,
         "-4.00", -102},
    };
    for (const Case& c : cases) {
        wxString text;
        // No case expects -999, so a call that leaves the slider unwritten shows up as a failure.
        int slider = -999;
        // The pointer form of any_cast answers null on another type instead of throwing, which
        // makes it a type test. The value must reach the overload of its own type, because the
        // no-value marker differs: FLT_MAX is one for a float but an ordinary number for a double.
        // A case holding anything else than float, double or int throws in the last branch.
        if (const float* f = boost::any_cast<float>(&c.value))
            ValuesProcessor::processValue(c.descriptor, *f, text, slider, nullptr);
        else if (const double* d = boost::any_cast<double>(&c.value))
            ValuesProcessor::processValue(c.descriptor, *d, text, slider, nullptr);
        else
            ValuesProcessor::processValue(c.descriptor, boost::any_cast<int>(c.value), text,
                                          slider, nullptr);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(slider, c.slider) << c.what;
    }
}

TEST(ValuesProcessor, TypedTextToText) {
    struct Case {
        const char* what;
        Descriptor descriptor;
        const char* typed;
        const char* text;
        int slider;  // -999: not written
    };
    // The default has the editor's own type here, while the "float" descriptor below holds its
    // default as a double, which must be read as well.
    Descriptor intDefault = numeric("int");
    intDefault["default"] = 7;
    Descriptor floatDefault = numeric("float");
    floatDefault["default"] = 1.5;
    Descriptor string = numeric("string");
    // %g keeps the text of numbers near 1e308 short. The expected 1.79769e+308 still proves the
    // point, since a marker would show as "-".
    Descriptor doubleG = numeric("double");
    doubleG["format"] = std::wstring(L"%g");
    // Typed text is parsed, brought into range, clamped to the bounds and only then formatted.
    // "1e300" fits a double, so it counts as a number and stops at the float limit or at max,
    // while "1e999" fits no double and leaves the default. With max at INT_MAX the typed number
    // stops one below it, and 2147483646 / 2147483647 * 255 is just under 255, which is cut to
    // 254.
    const std::vector<Case> cases = {
        {"int: leading number taken", numeric("int"), "42abc", "42", 0},
        {"int: empty text gives the default", intDefault, "", "7", 0},
        {"int: no digits give the default", intDefault, "abc", "7", 0},
        {"int: a real is cut", numeric("int"), "3.9", "3", 0},
        {"int: leading blanks", numeric("int"), "  -12", "-12", 0},
        {"int: beyond 32 bits meets max", bounded("int", 0, 1000), "99999999999", "1000", 255},
        // Beyond the range a typed number stops at the largest (smallest) real value, never at
        // a no-value marker, alike in both directions.
        {"int: beyond 32 bits", numeric("int"), "99999999999", "2147483646", 0},
        {"int: below 32 bits", numeric("int"), "-99999999999", "-2147483646", 0},
        {"int: beyond 64 bits", numeric("int"), "-999999999999999999999999", "-2147483646", 0},
        {"int: the marker typed", numeric("int"), "2147483647", "2147483646", 0},
        {"int: the negative marker typed", numeric("int"), "-2147483647", "-2147483646", 0},
        {"int: a max at the marker", bounded("int", 0, INT_MAX), "99999999999", "2147483646",
         254},
        {"float: number before a unit word", numeric("float"), " 2.5 m", "2.50", 0},
        {"float: no number gives the default", floatDefault, "x", "1.50", 0},
        {"float: beyond the double range keeps the default", floatDefault, "1e999", "1.50", 0},
        {"float: beyond the float range meets max", bounded("float", 0.0f, 10.0f), "1e300",
         "10.00", 255},
        {"float: beyond the float range without max", numeric("float"), "-1e300",
         "-340282326356119256160033759537265639424.00", 0},
        {"float: 1e39", numeric("float"), "1e39", "340282326356119256160033759537265639424.00",
         0},
        {"float: rounds to the marker", numeric("float"), "3.4028235e38",
         "340282326356119256160033759537265639424.00", 0},
        {"double: the largest double typed", doubleG, "1.7976931348623157e308", "1.79769e+308",
         0},
        {"double: its negative", doubleG, "-1.7976931348623157e308", "-1.79769e+308", 0},
        {"double: clamped", bounded("double", 0.0, 1.0), "2", "1.00", 255},
        {"other types pass the text through", string, " any text 42", " any text 42", -999},
    };
    for (const Case& c : cases) {
        wxString text;
        // Here -999 is also an expected result: for the type "string" the text is passed through
        // and the slider must stay as it was.
        int slider = -999;
        // The wxString argument selects the overload for typed text; a bare const char* is not
        // what an editor hands over.
        ValuesProcessor::processValue(c.descriptor, wxString(c.typed), text, slider, nullptr);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(slider, c.slider) << c.what;
    }
}

// The typed number's range: the markers (the largest finite values, +-2147483647) are never
// reached.
TEST(ValuesProcessor, TypedNumbersStopBeforeTheMarkers) {
    // The neighbour of the largest finite value towards zero is the last number that is not a
    // marker, about 3.40282326e38 for a float.
    const float largestFloat = std::nextafter(FLT_MAX, 0.0f);
    const double largestDouble = std::nextafter(DBL_MAX, 0.0);
    // The range has to be checked while the number is still a double: converting 1e39 to float, or
    // 1e11 to int, is undefined in C++ once the value does not fit.
    EXPECT_EQ(ValuesProcessor::typedValue<float>(1e39), largestFloat);
    EXPECT_EQ(ValuesProcessor::typedValue<float>(FLT_MAX), largestFloat);
    EXPECT_EQ(ValuesProcessor::typedValue<float>(-1e300), -largestFloat);
    EXPECT_EQ(ValuesProcessor::typedValue<float>(2.5), 2.5f);
    EXPECT_EQ(ValuesProcessor::typedValue<double>(DBL_MAX), largestDouble);
    // -HUGE_VAL is negative infinity, so even an infinite input ends at a finite number.
    EXPECT_EQ(ValuesProcessor::typedValue<double>(-HUGE_VAL), -largestDouble);
    EXPECT_EQ(ValuesProcessor::typedValue<double>(-2.5), -2.5);
    EXPECT_EQ(ValuesProcessor::typedValue<int>(1e11), 2147483646);
    EXPECT_EQ(ValuesProcessor::typedValue<int>(-1e11), -2147483646);
    // INT_MIN passed as a value is an ordinary number and shows as -2147483648, but typed it lies
    // beyond the negative marker and stops at -2147483646.
    EXPECT_EQ(ValuesProcessor::typedValue<int>(-2147483648.0), -2147483646);
    EXPECT_EQ(ValuesProcessor::typedValue<int>(-12.0), -12);
}

// "format" comes from the descriptor: a pattern that does not fit one number of the editor's
// kind never reaches printf (%n writes through a pointer, %s reads a text that is not there, %d
// reads an int where a double was passed) and the default form is shown instead.
TEST(ValuesProcessor, FormatsFromTheDescriptorAreChecked) {
    struct Case {
        const char* type;
        const wchar_t* format;
        const char* text;       // of the value 7.5 (7 for "int")
        const char* typedText;  // of the typed text "3"
    };
    // A pattern is taken or refused as a whole: "%.1f%n" loses its valid half too, and "%d %d" is
    // refused because only one number is passed. An "int" editor accepts a real conversion, so
    // "%.1f" shows 7 as 7.0, and a length modifier as in "%ld". Plain text and "%%" around the one
    // conversion are kept.
    const std::vector<Case> cases = {
        {"float", L"%n", "7.50", "3.00"},
        {"float", L"%s", "7.50", "3.00"},
        {"float", L"%d", "7.50", "3.00"},
        {"float", L"%.1f%n", "7.50", "3.00"},
        {"float", L"%.3f m", "7.500 m", "3.000 m"},
        {"float", L"%1000f", "7.50", "3.00"},
        {"double", L"%i", "7.50", "3.00"},
        {"double", L"%p", "7.50", "3.00"},
        {"double", L"%e", "7.500000e+00", "3.000000e+00"},
        {"int", L"%s", "7", "3"},
        {"int", L"%n", "7", "3"},
        {"int", L"%d %d", "7", "3"},
        {"int", L"%x", "7", "3"},
        {"int", L"%05d", "00007", "00003"},
        {"int", L"[%ld]", "[7]", "[3]"},
        {"int", L"%.1f", "7.0", "3.0"},
        {"int", L"%i%%", "7%", "3%"},
    };
    for (const Case& c : cases) {
        // The expectations in the loop carry no message of their own; the trace names the type and
        // pattern in each failure.
        SCOPED_TRACE(std::string(c.type) + " " + wxString(c.format).utf8_string());
        Descriptor d = numeric(c.type);
        d["format"] = std::wstring(c.format);
        wxString text;
        int slider = 0;
        // The type is a const char*, so it is wrapped in std::string to compare characters instead
        // of addresses.
        if (std::string(c.type) == "float")
            ValuesProcessor::processValue(d, 7.5f, text, slider, nullptr);
        else if (std::string(c.type) == "double")
            ValuesProcessor::processValue(d, 7.5, text, slider, nullptr);
        else
            ValuesProcessor::processValue(d, 7, text, slider, nullptr);
        EXPECT_EQ(text, c.text);
        // The typed path formats its number too, so the same pattern is tried a second time;
        // `text` is overwritten by the call.
        ValuesProcessor::processValue(d, wxString("3"), text, slider, nullptr);
        EXPECT_EQ(text, c.typedText);
    }
}

TEST(ValuesProcessor, UnitsConvertBetweenStoredAndShown) {
    boost::shared_ptr<ci::UnitsManager> units = siUnits();
    // The bounds are fractions as stored, 0 to 0.3, although the editor shows 0 to 30.
    Descriptor percent = bounded("float", 0.0f, 0.3f);
    percent["unit"] = std::wstring(L"%");
    wxString text;
    int slider = 0;
    // 0.15 stored shows as 15 %; the slider works on the stored value.
    ValuesProcessor::processValue(percent, 0.15f, text, slider, units);
    EXPECT_EQ(text, "15.00");
    // 0.15 is half of 0.3, so the position is 127.5, cut to 127.
    EXPECT_EQ(slider, 127);
    // Typed in shown units, bounded in stored units.
    ValuesProcessor::processValue(percent, wxString("25"), text, slider, units);
    EXPECT_EQ(text, "25.00");
    // 40 typed is 0.4 stored, above the max of 0.3, so it is clamped there and shown as 30.
    ValuesProcessor::processValue(percent, wxString("40"), text, slider, units);
    EXPECT_EQ(text, "30.00");
    EXPECT_EQ(slider, 255);
    // Without a units manager nothing converts.
    ValuesProcessor::processValue(percent, 0.2f, text, slider, nullptr);
    // The unit is still in the descriptor, yet the stored 0.2 is shown as it is.
    EXPECT_EQ(text, "0.20");

    // An integer with a unit whose factor is below one: 3 kW are 3000 W, bounded by 2500 W.
    Descriptor power = bounded("int", 0, 2500);
    power["unit"] = std::wstring(L"kW");
    // 2 typed becomes 2000 stored, and 2000 / 2500 * 255 is 204. The conversion has to run in
    // reals: a factor of 0.001 cut to an integer would turn each value into 0.
    ValuesProcessor::processValue(power, wxString("2"), text, slider, units);
    EXPECT_EQ(text, "2");
    EXPECT_EQ(slider, 204);  // 2000 W of 2500
    ValuesProcessor::processValue(power, wxString("3"), text, slider, units);
    EXPECT_EQ(text, "3");  // 2500 W shown as 2.5 kW, rounded
    EXPECT_EQ(slider, 255);
    // The other direction for an integer: 1000 stored is shown as 1.
    ValuesProcessor::processValue(power, 1000, text, slider, units);
    EXPECT_EQ(text, "1");
}

TEST(ValuesProcessor, SliderMapping) {
    // The middle position is no exact half: 128 / 255 is about 0.50196, compared with a tolerance
    // because it is computed in float.
    EXPECT_NEAR(ValuesProcessor::fromSlider(128, 0.0f, 1.0f), 128.0f / 255.0f, 1e-6);
    // The two ends of the slider must give the bounds exactly, also for integers, or a user could
    // not reach them.
    EXPECT_EQ(ValuesProcessor::fromSlider(255, -1, 1), 1);
    EXPECT_EQ(ValuesProcessor::fromSlider(0, -1, 1), -1);
    EXPECT_DOUBLE_EQ(ValuesProcessor::fromSlider(255, 2.0, 4.0), 4.0);
    // Equal bounds leave no range to divide by; the position is 0 then.
    EXPECT_EQ(ValuesProcessor::toSlider(5, 5, 5), 0);
    // 63.75 becomes 63: positions are cut, not rounded.
    EXPECT_EQ(ValuesProcessor::toSlider(2.5f, 0.0f, 10.0f), 63);
    EXPECT_EQ(ValuesProcessor::toSlider(7.5, 0.0, 10.0), 191);
    // Far outside its bounds a position saturates instead of overflowing.
    EXPECT_EQ(ValuesProcessor::toSlider(1e30, 0.0, 1.0), INT_MAX);
    // The scaling needs more room than an int has, as INT_MIN * 255 would overflow; the exact
    // quotient lies just below -255 and is cut to it.
    EXPECT_EQ(ValuesProcessor::toSlider(INT_MIN, 0, INT_MAX), -255);
    EXPECT_EQ(ValuesProcessor::getSliderScale(), 255.0f);
}
