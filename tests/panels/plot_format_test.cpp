// Number patterns from data: only patterns that fit one number reach the formatting; all
// others are refused with an error, never run.
#include <gtest/gtest.h>

#include "format_pattern.h"

using namespace OrvaneWidgets;

TEST(FormatPattern, PrintfPatternsThatFitOneNumber) {
    const struct {
        const wchar_t* pattern;
        double value;
        const wchar_t* text;
    } cases[] = {
        {L"%.2f", 3.14159, L"3.14"},
        {L"%g", 0.5, L"0.5"},
        {L"%+08.3e", 1234.5, L"+1.234e+03"},
        {L"%lf mm", 2, L"2.000000 mm"},
        {L"100%% at %.0f", 7, L"100% at 7"},
        {L"\u00e9t\u00e9 %.1f", 1, L"\u00e9t\u00e9 1.0"},
        {L"plain", 1, L"plain"},
        {L"", 1, L""},
        {L"%5.1f", 2, L"  2.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPrintf(c.pattern, c.value), c.text) << c.pattern;
}

TEST(FormatPattern, PrintfPatternsThatDoNotFitAreRefused) {
    for (const wchar_t* p : {L"%n", L"%.2f%n", L"%s", L"%d", L"%i", L"%x", L"%c", L"%p",
                             L"%Lf", L"%hf", L"%*f", L"%.*f", L"%1$f", L"%f %f", L"%",
                             L"abc %", L"%1000f", L"%.101f", L"%5", L"%ls"}) {
        EXPECT_THROW(formatPrintf(p, 1.0), FormatPatternError) << p;
    }
    // The largest allowed field still formats, bounded.
    EXPECT_EQ(formatPrintf(L"%100.100f", 1.0).size(), 102u);
}

// An int also takes the integer conversions d and i; a real conversion shows it as a real.
TEST(FormatPattern, PrintfPatternsForAnInt) {
    const struct {
        const wchar_t* pattern;
        int value;
        const wchar_t* text;
    } cases[] = {
        {L"%i", -42, L"-42"},
        {L"%+05d", 7, L"+0007"},
        {L"%ld mm", 3, L"3 mm"},
        {L"%.3i", 5, L"005"},
        {L"%.1f", 2, L"2.0"},
        {L"%d%%", 2147483647, L"2147483647%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPrintf(c.pattern, c.value), c.text) << c.pattern;
    for (const wchar_t* p : {L"%n", L"%s", L"%u", L"%x", L"%lld", L"%hd", L"%d %i", L"%*d",
                             L"%1000d", L"%c"}) {
        EXPECT_THROW(formatPrintf(p, 1), FormatPatternError) << p;
    }
}

TEST(FormatPattern, BoostPatterns) {
    EXPECT_EQ(formatBoost(L"%.2f", 2.0f), L"2.00");
    EXPECT_EQ(formatBoost(L"%1% m", 2.5f), L"2.5 m");
    EXPECT_EQ(formatBoost(L"%s", 1.5f), L"1.5");
    for (const wchar_t* p : {L"%.2f %.2f", L"no directive", L"%", L"%1000f", L"%|5000t|%1%",
                             L"%2%"}) {
        EXPECT_THROW(formatBoost(p, 1.0f), FormatPatternError) << p;
    }
}
