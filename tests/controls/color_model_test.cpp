// The colour panel's colour model as exact tables: RGB to HSV and back, rounding, and the
// hexadecimal form the panel shows and accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <controls/color_panel.h>

#include "color_support.h"

using ci::math::vec3;
using OrvaneWidgets::colorFromHex;
using OrvaneWidgets::colorFromHSV;
using OrvaneWidgets::colorNear;
using OrvaneWidgets::colorToHex;
using OrvaneWidgets::colorToHSV;

namespace {

// Compares false with every number, so it falls through any range check on the hue.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(ColorModel, RgbToHsvTable) {
    // Hue is in degrees, saturation and value run from 0 to 1. For {1, 0, 0.5} red is the largest
    // channel, and 60 * (0 - 0.5) / 1 = -30 is brought into the circle as 330. For {1, 0.2, 0.2}
    // the saturation is (1 - 0.2) / 1 = 0.8.
    struct Case {
        vec3<float> rgb;
        float h, s, v;
    } cases[] = {
        {{1, 0, 0}, 0, 1, 1},          {{0, 1, 0}, 120, 1, 1},
        {{0, 0, 1}, 240, 1, 1},        {{1, 1, 0}, 60, 1, 1},
        {{0, 1, 1}, 180, 1, 1},        {{1, 0, 1}, 300, 1, 1},
        {{1, 0.5f, 0}, 30, 1, 1},      {{0.5f, 1, 0}, 90, 1, 1},
        {{1, 0, 0.5f}, 330, 1, 1},     {{0, 0.5f, 1}, 210, 1, 1},
        {{1, 0.2f, 0.2f}, 0, 0.8f, 1}, {{0.5f, 0.25f, 0.25f}, 0, 0.5f, 0.5f},
        // Greys have neither hue nor saturation.
        {{0, 0, 0}, 0, 0, 0},          {{1, 1, 1}, 0, 0, 1},
        {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rgb);
        // No result can be -1, so an output left unset for black or grey fails the comparison.
        float h = -1, s = -1, v = -1;
        colorToHSV(c.rgb, h, s, v);
        EXPECT_FLOAT_EQ(c.h, h);
        EXPECT_FLOAT_EQ(c.s, s);
        EXPECT_FLOAT_EQ(c.v, v);
    }
}

TEST(ColorModel, HsvToRgbTable) {
    // The value is the largest channel and value * (1 - saturation) the smallest: {300, 0.5, 0.8}
    // gives 0.8 and 0.4. A hue of 400 gives pure red; wrapped around to 40 it would have some
    // green.
    struct Case {
        float h, s, v;
        vec3<float> rgb;
    } cases[] = {
        {0, 1, 1, {1, 0, 0}},          {30, 1, 1, {1, 0.5f, 0}},
        {90, 1, 1, {0.5f, 1, 0}},      {120, 1, 1, {0, 1, 0}},
        {180, 1, 1, {0, 1, 1}},        {240, 1, 0.5f, {0, 0, 0.5f}},
        {300, 0.5f, 0.8f, {0.8f, 0.4f, 0.8f}},
        // 360 and above count as 0.
        {360, 1, 1, {1, 0, 0}},        {400, 1, 1, {1, 0, 0}},
        // No saturation, or no hue at all: the grey of the value.
        {120, 0, 0.7f, {0.7f, 0.7f, 0.7f}}, {120, -1, 0.3f, {0.3f, 0.3f, 0.3f}},
        {kNaN, 1, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << " " << c.s << " " << c.v);
        const vec3<float> rgb = colorFromHSV(c.h, c.s, c.v);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(c.rgb[k], rgb[k]) << k;
    }
}

// Every 8-bit colour of a grid comes back to the same bytes through HSV.
TEST(ColorModel, RoundTripKeepsEightBitColours) {
    // Steps of 15 include both ends, since 255 = 17 * 15: 18 levels per channel and 5832 colours.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const vec3<float> rgb(r / 255.0f, g / 255.0f, b / 255.0f);
                float h, s, v;
                colorToHSV(rgb, h, s, v);
                const vec3<float> back = colorFromHSV(h, s, v);
                // The way through HSV may shift a channel slightly; rounding to the nearest whole
                // number absorbs anything below half a step of a byte.
                ASSERT_EQ(r, colorNear(back[0] * 255.0f)) << rgb;
                ASSERT_EQ(g, colorNear(back[1] * 255.0f)) << rgb;
                ASSERT_EQ(b, colorNear(back[2] * 255.0f)) << rgb;
            }
}

TEST(ColorModel, NearRoundsHalvesUp) {
    // Halves go up also below zero, so -0.5 gives 0 and -1.5 gives -1, where rounding away from
    // zero would give -1 and -2. A number too large for an int stops at the maximum and NaN
    // becomes 0, because a plain cast of either is undefined.
    struct Case {
        double x;
        int expected;
    } cases[] = {{0, 0},      {0.49, 0},  {0.5, 1},     {1.49, 1},  {254.5, 255},
                 {-0.5, 0},   {-0.6, -1}, {-1.5, -1},   {1e30, std::numeric_limits<int>::max()},
                 {std::nan(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(c.expected, colorNear(c.x)) << c.x;
}

TEST(ColorModel, HexFormTable) {
    // Each channel is scaled by 255 and written as two lower-case digits: 0.2 gives 51, which is
    // 33, and 0.5 gives 127.5, rounded to 128, which is 80.
    struct Shown {
        vec3<float> rgb;
        const char* hex;
    } shown[] = {{{1, 0.2f, 0.2f}, "ff3333"},
                 {{1, 128 / 255.0f, 0}, "ff8000"},
                 {{0, 0, 0}, "000000"},
                 // Rounded halves up and clamped to a byte.
                 {{-0.5f, 2, 0.5f}, "00ff80"}};
    for (const Shown& c : shown) EXPECT_EQ(c.hex, colorToHex(c.rgb).ToStdString()) << c.rgb;

    struct Typed {
        const char* text;
        bool accepted;
        vec3<float> rgb;
    } typed[] = {
        {"ff8000", true, {1, 128 / 255.0f, 0}},
        {"FF8000", true, {1, 128 / 255.0f, 0}},
        {"0a0B0c", true, {10 / 255.0f, 11 / 255.0f, 12 / 255.0f}},
        {"000000", true, {0, 0, 0}},
        // Exactly six hexadecimal digits, nothing else: no sign, space, prefix or other digit.
        {"ff800", false, {}},
        {"ff80000", false, {}},
        {"fg8000", false, {}},
        {"+ff800", false, {}},
        {"-ff800", false, {}},
        {" ff800", false, {}},
        {"ff800 ", false, {}},
        {"0xff80", false, {}},
        {"", false, {}},
    };
    for (const Typed& c : typed) {
        SCOPED_TRACE(c.text);
        // 7 lies outside the range of a channel, so the check below can tell an untouched output
        // from a parsed one: refused text must leave the colour as it was.
        vec3<float> rgb(7, 7, 7);
        ASSERT_EQ(c.accepted, colorFromHex(wxString::FromUTF8(c.text), rgb));
        const vec3<float> expected = c.accepted ? c.rgb : vec3<float>(7, 7, 7);
        // Exact equality holds because the expected channels are the same byte divided by 255.0f.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(expected[k], rgb[k]) << k;
    }
    // Digits of other scripts are no hexadecimal digits.
    vec3<float> rgb(7, 7, 7);
    // The text has six characters, so its length alone does not rule it out.
    EXPECT_FALSE(colorFromHex(wxString::FromUTF8("\xef\xbc\x96\xef\xbc\x96\xef\xbc\x96"
                                                 "\xef\xbc\x96\xef\xbc\x96\xef\xbc\x96"),
                              rgb));
}
