// Typed access to parameter maps.
#include <ci/param.h>

#include <gtest/gtest.h>

#include <boost/function.hpp>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The value is held as exactly type T, so the suffix or cast at the call chooses the type under
// test. A bare text literal would be held as a pointer, which is why texts are wrapped in
// std::string or std::wstring.
template <typename T>
boost::any held(T v) {
    return boost::any(v);
}

// The true tag selects the converting overload. Callers pass a preset different from the expected
// result, so an output that was never written shows up as a wrong value.
template <typename T>
T convert(const boost::any& value, T preset) {
    T out = preset;
    EXPECT_TRUE(ci::get_param(value, out, boost::integral_constant<bool, true>()));
    return out;
}

TEST(SetParam, StoresAndReplacesWhateverWasHeld) {
    any_map map;
    // The explicit template argument turns the literal into a std::string. The bool stored next
    // takes over the key together with its type, so the text getter then fails and leaves its
    // output alone.
    ci::set_param<std::string>("key", map, "text");
    ci::set_param<bool>("key", map, true);
    std::string text = "preset";
    EXPECT_FALSE(ci::get_param("key", map, text));
    EXPECT_EQ("preset", text);
    bool flag = false;
    EXPECT_TRUE(ci::get_param("key", map, flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(typeid(bool), map["key"].type());

    const std::vector<any_map> list(2);
    ci::set_param("grid_cols", map, list);
    EXPECT_EQ(typeid(std::vector<any_map>), map["grid_cols"].type());
}

TEST(SetParam, TextLiteralsAreStoredAsText) {
    any_map map;
    // No type is given here, so T is deduced from a literal. It still has to be stored as a string
    // object, since a getter asking for std::string would not find a character array or pointer.
    ci::set_param("narrow", map, "float");
    ci::set_param("wide", map, L"Name");
    EXPECT_EQ(typeid(std::string), map["narrow"].type());
    EXPECT_EQ(typeid(std::wstring), map["wide"].type());
}

TEST(GetParam, AbsentKeyLeavesEveryKindOfOutputUntouched) {
    const any_map map = {{"other", held(1)}};
    bool b = true;
    int i = 7;
    long l = 8;
    float f = 1.5f;
    double d = 2.5;
    std::string s = "s";
    std::wstring w = L"w";
    any_map m = {{"x", held(1)}};
    EXPECT_FALSE(ci::get_param("missing", map, b));
    EXPECT_FALSE(ci::get_param("missing", map, i));
    EXPECT_FALSE(ci::get_param("missing", map, l));
    EXPECT_FALSE(ci::get_param("missing", map, f));
    EXPECT_FALSE(ci::get_param("missing", map, d));
    EXPECT_FALSE(ci::get_param("missing", map, s));
    EXPECT_FALSE(ci::get_param("missing", map, w));
    // Naming the type selects the exact form, while the plain call two lines above uses the one
    // that converts between text widths. Both must leave the output alone.
    EXPECT_FALSE(ci::get_param<std::string>("missing", map, s));
    EXPECT_FALSE(ci::get_param("missing", map, m));
    EXPECT_TRUE(b);
    EXPECT_EQ(7, i);
    EXPECT_EQ(8, l);
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(2.5, d);
    EXPECT_EQ("s", s);
    EXPECT_EQ(L"w", w);
    EXPECT_EQ(1u, m.size());
}

TEST(GetParam, TextGettersConvertBetweenWidths) {
    // Both entries hold the same text: the degree sign is one wide character but the two bytes C2
    // B0 in UTF-8. The narrow literal is split because the letter C would otherwise be read as
    // another hex digit.
    const any_map map = {{"wide", held(std::wstring(L"\u00B0C"))},
                         {"narrow", held(std::string("\xC2\xB0" "C"))},
                         {"number", held(3)}};
    std::string narrow;
    EXPECT_TRUE(ci::get_param("wide", map, narrow));
    EXPECT_EQ("\xC2\xB0" "C", narrow);
    std::string exact = "preset";
    // The exact form refuses the wide text that the converting form has just accepted.
    EXPECT_FALSE(ci::get_param<std::string>("wide", map, exact));
    EXPECT_EQ("preset", exact);
    EXPECT_TRUE(ci::get_param<std::string>("narrow", map, exact));

    std::wstring wide;
    EXPECT_TRUE(ci::get_param("narrow", map, wide));
    EXPECT_EQ(L"\u00B0C", wide);
    wide.clear();
    EXPECT_TRUE(ci::get_param("wide", map, wide));
    EXPECT_EQ(L"\u00B0C", wide);

    // Numbers are not formatted as text, and the failed calls keep the presets.
    narrow = "preset";
    wide = L"preset";
    EXPECT_FALSE(ci::get_param("number", map, narrow));
    EXPECT_FALSE(ci::get_param("number", map, wide));
    EXPECT_EQ("preset", narrow);
    EXPECT_EQ(L"preset", wide);

    // textOf answers the text in either width, or empty text for a missing key or a number.
    EXPECT_EQ("\xC2\xB0" "C", ci::textOf(map, "wide"));
    EXPECT_EQ(L"\u00B0C", ci::textOf<std::wstring>(map, "narrow"));
    EXPECT_EQ("", ci::textOf(map, "number"));
    EXPECT_EQ(L"", ci::textOf<std::wstring>(map, "missing"));
}

TEST(GetParam, ExactFormNeedsExactlyTheHeldType) {
    // The lambda is wrapped in this type before it is stored. Held bare, it would have its own
    // closure type and the exact getter would not find it.
    typedef boost::function<void(const std::string&, const std::string&)> Callback;
    int calls = 0;
    const any_map map = {
        {"ref", held(std::make_pair(std::string("dict"), std::string("entry")))},
        {"gained", held(std::make_pair(ci::math::vec4<float>(1, 0, 0, 1), 2.0f))},
        {"maps", held(std::vector<any_map>(3))},
        {"callback", held(Callback([&calls](const std::string&, const std::string&) { ++calls; }))},
        {"vec", held(ci::math::vec3<float>(1, 2, 3))},
    };
    std::pair<std::string, std::string> ref;
    EXPECT_TRUE(ci::get_param("ref", map, ref));
    EXPECT_EQ("entry", ref.second);
    std::pair<ci::math::vec4<float>, float> gained;
    EXPECT_TRUE(ci::get_param("gained", map, gained));
    EXPECT_EQ(2.0f, gained.second);
    std::vector<any_map> maps;
    EXPECT_TRUE(ci::get_param("maps", map, maps));
    EXPECT_EQ(3u, maps.size());
    Callback callback;
    EXPECT_TRUE(ci::get_param("callback", map, callback));
    callback("a", "b");
    EXPECT_EQ(1, calls);

    // No relation between types is implied.
    std::vector<boost::any> values;
    // A list of maps is not handed out as a list of values, and a float vector is not widened to
    // double. The 9 below shows that the failed call did not touch the output.
    EXPECT_FALSE(ci::get_param("maps", map, values));
    ci::math::vec3<double> vd(9, 9, 9);
    EXPECT_FALSE(ci::get_param("vec", map, vd));
    EXPECT_EQ(9, vd[0]);
}

TEST(ConvertingGetter, TruthValues) {
    // Any value other than zero is true. A NaN compares unequal to zero and so counts as true, and
    // -0.5 is true because it is not truncated to an integer first.
    EXPECT_FALSE(convert<bool>(held(0.0), true));
    EXPECT_TRUE(convert<bool>(held(2), false));
    EXPECT_TRUE(convert<bool>(held(std::numeric_limits<double>::quiet_NaN()), false));
    EXPECT_TRUE(convert<bool>(held(true), false));
    EXPECT_FALSE(convert<bool>(held(static_cast<unsigned char>(0)), true));
    EXPECT_TRUE(convert<bool>(held(-0.5f), false));

    bool b = false;
    // Text is not parsed, neither through the tagged overload nor by key.
    EXPECT_FALSE(ci::get_param(held(std::string("1")), b, boost::integral_constant<bool, true>()));
    EXPECT_FALSE(b);
    const any_map map = {{"s", held(std::string("1"))}};
    EXPECT_FALSE(ci::get_param("s", map, b));
}

TEST(ConvertingGetter, Integers) {
    // Reals are cut towards zero, so -2.9 becomes -2 and not -3.
    EXPECT_EQ(-2, convert<int>(held(-2.9), 0));
    EXPECT_EQ(2, convert<int>(held(2.9f), 0));
    EXPECT_EQ(1, convert<int>(held(true), 0));
    // Integers that do not fit keep their low bits: 4294967295 is 2^32 - 1 and becomes -1. Reals
    // behave differently and stop at the limits, as the next test shows.
    EXPECT_EQ(-1, convert<int>(held(4294967295u), 0));
    EXPECT_EQ(-1, convert<int>(held(static_cast<short>(-1)), 0));
    EXPECT_EQ(65535, convert<int>(held(static_cast<unsigned short>(65535)), 0));
    EXPECT_EQ(200, convert<int>(held(static_cast<unsigned char>(200)), 0));
    // This expects plain char to be signed; where it is unsigned, the held value would be 251.
    EXPECT_EQ(-5, convert<int>(held(static_cast<char>(-5)), 0));
    EXPECT_EQ(3, convert<int>(held(3.99L), 0));
    EXPECT_EQ(-7L, convert<long>(held(-7), 0L));
#ifdef _WIN32
    // long is 32 bits wide in the Windows build.
    EXPECT_EQ(-1L, convert<long>(held(4294967295u), 0L));
#else
    // 0x100000001 is 2^32 + 1, and its low 32 bits are 1.
    EXPECT_EQ(static_cast<int>(0x00000001), convert<int>(held(0x100000001L), 0));
    EXPECT_EQ(4294967295L, convert<long>(held(4294967295u), 0L));
#endif
    EXPECT_EQ(-1L, convert<long>(held(std::numeric_limits<unsigned long>::max()), 0L));
}

TEST(ConvertingGetter, RealsOutsideTheIntegerRangeSaturateAndNaNGivesZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int imax = std::numeric_limits<int>::max(), imin = std::numeric_limits<int>::min();
    const long lmax = std::numeric_limits<long>::max(), lmin = std::numeric_limits<long>::min();

    EXPECT_EQ(imax, convert<int>(held(1e10), 0));
    EXPECT_EQ(imin, convert<int>(held(-1e10), 0));
    EXPECT_EQ(imax, convert<int>(held(inf), 0));
    EXPECT_EQ(imin, convert<int>(held(-inf), 0));
    // A NaN counts as converted: the call succeeds and writes 0, so the preset 5 must not survive.
    EXPECT_EQ(0, convert<int>(held(nan), 5));
    EXPECT_EQ(0, convert<int>(held(std::numeric_limits<float>::quiet_NaN()), 5));
    // 2147483648 is 2^31, one above the largest int, so it is limited to imax. The next value,
    // 2147483647.5, reaches the same result by truncation.
    EXPECT_EQ(imax, convert<int>(held(2147483648.0), 0));
    EXPECT_EQ(imax, convert<int>(held(2147483647.5), 0));
    EXPECT_EQ(imin, convert<int>(held(-2147483648.0), 0));
    // Cutting the fraction gives -2147483648, which is imin itself and still in range. The next
    // value is one lower and has to be limited.
    EXPECT_EQ(imin, convert<int>(held(-2147483648.9), 0));
    EXPECT_EQ(imin, convert<int>(held(-2147483649.0), 0));
    EXPECT_EQ(imax, convert<int>(held(1e30f), 0));
    EXPECT_EQ(imax, convert<int>(held(1e4000L), 0));

    EXPECT_EQ(lmax, convert<long>(held(1e19), 0L));
    // This is 2^63, one above the largest 64-bit long. A double cannot hold 2^63 - 1 and rounds it
    // up to 2^63, so a plain "greater than the maximum" check would let this value through.
    EXPECT_EQ(lmax, convert<long>(held(9223372036854775808.0), 0L));
    EXPECT_EQ(lmin, convert<long>(held(-9223372036854775808.0), 0L));
    EXPECT_EQ(lmin, convert<long>(held(-1e300), 0L));
    EXPECT_EQ(0L, convert<long>(held(nan), 3L));

    // Negative reals give 0 for an unsigned target instead of wrapping to a large number. The
    // preset 9 shows that the 0 was really written.
    EXPECT_EQ(0u, convert<unsigned int>(held(-3.0), 9u));
    EXPECT_EQ(0u, convert<unsigned int>(held(-0.5), 9u));
    EXPECT_EQ(4294967295u, convert<unsigned int>(held(1e12), 0u));
}

TEST(ConvertingGetter, Reals) {
    // 16777217 is 2^24 + 1, the first whole number a float cannot represent, so it is rounded to
    // 16777216.
    EXPECT_EQ(16777216.0f, convert<float>(held(16777217), 0.0f));
    EXPECT_EQ(1.0f, convert<float>(held(true), 0.0f));
    EXPECT_EQ(0.1f, convert<float>(held(0.1), 0.0f));
    EXPECT_EQ(-3.0, convert<double>(held(-3L), 0.0));
    EXPECT_EQ(0.5, convert<double>(held(0.5L), 0.0));
    // Reals too large for the target become infinity with the sign kept, not the largest finite
    // value as with integers. The largest float itself, checked below, is still in range and must
    // stay finite.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), convert<float>(held(1e300), 0.0f));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), convert<float>(held(-1e300), 0.0f));
    EXPECT_EQ(std::numeric_limits<float>::max(),
              convert<float>(held(double(std::numeric_limits<float>::max())), 0.0f));
    EXPECT_EQ(std::numeric_limits<double>::infinity(), convert<double>(held(1e4000L), 0.0));
    EXPECT_TRUE(std::isnan(convert<float>(held(std::numeric_limits<double>::quiet_NaN()), 0.0f)));
}

TEST(ConvertingGetter, RefusesNonArithmeticAndUnlistedTypes) {
    // signed char and long long are arithmetic but are not among the accepted types. They are
    // distinct from char and long even where the widths agree, so they are refused just like
    // texts, vectors and an empty value.
    const boost::any refused[] = {boost::any(), held(static_cast<signed char>(1)), held(1LL),
                                  held(std::string("2")), held(std::wstring(L"2")),
                                  held(ci::math::vec2<float>(1, 2))};
    for (const boost::any& value : refused) {
        int i = 42;
        double d = 4.2;
        bool b = true;
        EXPECT_FALSE(ci::get_param(value, i, boost::integral_constant<bool, true>()));
        EXPECT_FALSE(ci::get_param(value, d, boost::integral_constant<bool, true>()));
        EXPECT_FALSE(ci::get_param(value, b, boost::integral_constant<bool, true>()));
        EXPECT_EQ(42, i);
        EXPECT_EQ(4.2, d);
        EXPECT_TRUE(b);
    }
}

TEST(ConvertingGetter, ByKeyUsesTheConvertingForm) {
    // Access by key has to convert too: 12.7f is cut to 12, and the int 0 reads as false although
    // neither entry holds the requested type.
    const any_map map = {{"seed", held(12.7f)}, {"flag", held(0)}};
    int seed = 0;
    EXPECT_TRUE(ci::get_param("seed", map, seed));
    EXPECT_EQ(12, seed);
    bool flag = true;
    EXPECT_TRUE(ci::get_param("flag", map, flag));
    EXPECT_FALSE(flag);
}

}  // namespace
