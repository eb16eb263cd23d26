// Comparison of values by descriptor type, of maps over descriptor lists, and of descriptor lists.
#include <ci/compare.h>

#include <ci/descriptors.h>
#include <ci/math/vec.h>
#include <ci/param.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef ci::math::vec2<float> vec2f;
typedef ci::math::vec3<float> vec3f;
typedef ci::math::vec4<float> vec4f;

// NaN compares unequal to itself under ==, so the rows that expect two NaNs to be equal can pass
// only if the comparison treats NaN as a case of its own.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kNaNd = std::numeric_limits<double>::quiet_NaN();

// The type goes in as a std::string even when the caller passes a char pointer, because the
// parameter converts it before boost::any takes it. The default bind serves tests that compare two
// values directly and look nothing up by key.
any_map descriptor(const std::string& type, const std::string& bind = "v") {
    any_map d;
    d["type"] = type;
    d["bind"] = bind;
    return d;
}

// Takes the map by value, so the caller's descriptor stays unchanged and can be reused. The list
// is held under exactly the type the caller passed, which matters because tests pass a vector of
// maps in some places and a single map in another.
any_map withList(any_map d, const char* key, const boost::any& list) {
    d[key] = list;
    return d;
}

// Lets a test write a map inline, with each value converting to boost::any under its own literal
// type: 1 is held as int, 1.0f as float. Text has to be wrapped in std::string or std::wstring,
// since a bare literal would not be held as either.
any_map entries(std::initializer_list<std::pair<const std::string, boost::any>> items) {
    return any_map(items);
}

// ---- values by type keyword ----

struct ValueCase {
    const char* type;
    boost::any a;
    boost::any b;
    bool equal;
    const char* what;
};

// Each row is compared once, in the order written, so a rule that must hold both ways needs two
// rows, as with UTF-8 against wide text. The literal's type is part of the case: 3 is an int, 3L a
// long and true a bool, and boost::any keeps them apart.
TEST(CompareValues, ByTypeKeyword) {
    // The two bytes carry the bits 00011 and 101001, which join to 0xE9, the same character as the
    // wide text below. The bytes are spelled out so the test does not depend on the source file's
    // encoding.
    const std::string eNarrow = "\xC3\xA9";  // UTF-8 for U+00E9
    const std::wstring eWide = L"\u00E9";
    // Used on both sides of the gained_color and blackbody rows, so their expected false cannot
    // come from a difference in the data.
    const std::pair<vec4f, float> gained(vec4f(1, 0, 0, 1), 2.0f);
    const std::vector<std::wstring> list{L"a", L"b"};

    // In the "no tolerance" row, neighbouring floats near 0.1 lie about 7.5e-9 apart, so adding
    // 1e-7 moves the value by some 13 steps and the two sides really are different floats.
    const ValueCase cases[] = {
        {"separator", boost::any(), boost::any(), true, "two empty values"},
        {"separator", 1, 2, true, "any two values of one type"},
        {"separator", 1, 1.0f, false, "different held types"},
        {"int", boost::any(), boost::any(), false, "two empty values"},
        {"int", 3, 3, true, "equal ints"},
        {"int", 3, 4, false, "different ints"},
        {"int", true, true, false, "bools under int"},
        {"int", 3, 3L, false, "int against long: no conversion"},
        {"int", 3L, 3L, false, "longs under int"},
        {"float", 1.5f, 1.5f, true, "equal floats"},
        {"float", 0.1f, 0.1f + 1e-7f, false, "no tolerance"},
        {"float", kNaN, kNaN, true, "NaN equals NaN"},
        {"float", kNaN, 1.0f, false, "NaN against a number"},
        {"float", 1.0f, 1.0, false, "float against double"},
        {"float", 1.0, 1.0, false, "doubles under float"},
        {"double", 2.5, 2.5, true, "equal doubles"},
        {"double", kNaNd, kNaNd, true, "double NaNs"},
        {"double", 2.5f, 2.5f, false, "floats under double"},
        {"bool", true, true, true, "equal bools"},
        {"bool", true, false, false, "different bools"},
        {"bool", 1, 1, true, "ints under bool"},
        {"bool", 1, 2, false, "different ints under bool"},
        {"bool", true, 1, false, "bool against int"},
        {"bool", 1.0f, 1.0f, false, "floats under bool"},
        {"string", eNarrow, eWide, true, "UTF-8 against wide"},
        {"string", eWide, eNarrow, true, "wide against UTF-8"},
        {"string", std::string("abc"), std::string("abc"), true, "narrow texts"},
        {"string", std::wstring(L"abc"), std::wstring(L"abd"), false, "different wide texts"},
        {"string", std::string("e"), eWide, false, "different mixed texts"},
        {"string", 1, 1, false, "ints under string"},
        {"string", boost::any(), boost::any(), false, "empty values under string"},
        {"file", eNarrow, eWide, false, "file does not mix widths"},
        {"file", std::wstring(L"a/b"), std::wstring(L"a/b"), true, "equal wide paths"},
        {"file", std::string("a/b"), std::string("a/b"), true, "equal narrow paths"},
        {"choice", std::string("k"), std::string("k"), true, "equal choices"},
        {"choice", std::string("k"), std::string("K"), false, "choices by bytes"},
        {"choice", std::wstring(L"k"), std::wstring(L"k"), false, "wide choices"},
        {"point2", vec2f(1, 2), vec2f(1, 2), true, "equal points"},
        {"vec2", vec2f(1, 2), vec2f(1, 3), false, "different second component"},
        {"vec2", vec2f(kNaN, 2), vec2f(kNaN, 2), false, "NaN component"},
        {"vec2", vec3f(1, 2, 3), vec3f(1, 2, 3), false, "vec3 under vec2"},
        {"vec3", vec3f(1, 2, 3), vec3f(1, 2, 3), true, "equal vec3"},
        {"vec3", vec3f(1, 2, 3), vec3f(1, 2, 4), false, "different third component"},
        {"color", vec4f(1, 0, 0, 1), vec4f(1, 0, 0, 0.5f), true, "alpha not compared"},
        {"color", vec4f(1, 0, 0, 1), vec4f(1, 0, 0.1f, 1), false, "different blue"},
        {"color", vec3f(1, 0, 0), vec3f(1, 0, 0), false, "vec3 under color"},
        {"gained_color", gained, gained, false, "gained colours always differ"},
        {"blackbody", gained, gained, false, "blackbody always differs"},
        {"irregular_spectrum", 1, 1, false, "spectra always differ"},
        {"string_list", list, list, true, "equal lists"},
        {"string_list", list, std::vector<std::wstring>{L"a"}, false, "different lengths"},
        {"string_list", list, std::vector<std::wstring>{L"a", L"c"}, false, "different text"},
        {"string_list", std::vector<std::string>{"a"}, std::vector<std::string>{"a"}, false,
         "narrow lists"},
        {"no_such_type", 1, 1, false, "unknown keyword"},
        {"", 1, 1, false, "no keyword"},
    };
    for (const ValueCase& c : cases) {
        // The keyword and the row's text go into the message because every row fails on this same
        // line. EXPECT rather than ASSERT lets the remaining rows run after a failure.
        EXPECT_EQ(c.equal, ci::equal(c.a, c.b, descriptor(c.type))) << c.type << ": " << c.what;
    }
}

TEST(CompareValues, TypeReadFromDescriptorText) {
    // The keyword is stored as wide text here, while descriptor() stores it narrow, so the type
    // must be readable in both widths.
    any_map wide;
    wide["type"] = std::wstring(L"int");
    EXPECT_TRUE(ci::equal(boost::any(3), boost::any(3), wide));
    // The descriptor has no type at all, and even two equal ints then compare as unequal.
    EXPECT_FALSE(ci::equal(boost::any(3), boost::any(3), any_map()));
}

// Passes one object as both arguments. A shortcut that returned true for identical addresses would
// break both expectations, since a NaN component and a gained colour must stay unequal even to
// themselves.
TEST(CompareValues, SameObjectStillFollowsTheRules) {
    const boost::any nanPoint = vec2f(kNaN, 0);
    EXPECT_FALSE(ci::equal(nanPoint, nanPoint, descriptor("vec2")));
    const boost::any gained = std::make_pair(vec4f(0, 0, 0, 1), 1.0f);
    EXPECT_FALSE(ci::equal(gained, gained, descriptor("gained_color")));
}

// ---- plot values ----

TEST(CompareValues, PlotsBySeedOrIdentity) {
    const any_map plot = descriptor("plot");
    const boost::any unseeded = entries({{"points", 3}});
    // Copying a boost::any clones the held map, so this has the same contents as the original but
    // is a different object. Without a seed that is enough to make two plots unequal, while the
    // original still equals itself.
    const boost::any unseededCopy = unseeded;
    EXPECT_TRUE(ci::equal(unseeded, unseeded, plot));
    EXPECT_FALSE(ci::equal(unseeded, unseededCopy, plot));

    // With a seed present, identity no longer matters: the copy below is a separate object and
    // still compares equal.
    const boost::any seeded = entries({{"__seed__", 7}, {"points", 3}});
    const boost::any seededCopy = seeded;
    EXPECT_TRUE(ci::equal(seeded, seededCopy, plot));
    // The seed decides, not the rest of the map.
    EXPECT_TRUE(ci::equal(seeded, boost::any(entries({{"__seed__", 7}})), plot));
    EXPECT_FALSE(ci::equal(seeded, boost::any(entries({{"__seed__", 8}})), plot));
    // A seed the converting integer getter reads counts.
    EXPECT_TRUE(ci::equal(seeded, boost::any(entries({{"__seed__", 7.0}})), plot));
    // Only one side has a seed here, and the shared "points" entry does not make up for it. The
    // next line shows that equal values which are no maps are unequal under this type too.
    EXPECT_FALSE(ci::equal(seeded, unseeded, plot));
    EXPECT_FALSE(ci::equal(boost::any(1), boost::any(1), plot));
}

// ---- nested maps ----

TEST(CompareMaps, NestedMapNames) {
    // Describes the single int key "x". Any other key in the maps below, such as "extra", is
    // outside the description and cannot cause a difference.
    const any_map d = withList(descriptor("parameter_map", "m"), "parameter_map",
                               std::vector<any_map>{descriptor("int", "x")});
    struct Case {
        any_map a, b;
        bool equal;
        const char* what;
    } cases[] = {
        {entries({{"x", 1}, {ci::kDescriptorName, std::string("a")}}),
         entries({{"x", 1}, {ci::kDescriptorName, std::string("b")}}), false,
         "different names, equal contents"},
        {entries({{"x", 1}, {ci::kDescriptorName, std::string("a")}}), entries({{"x", 1}}), true,
         "only one named, equal contents"},
        {entries({{"x", 1}, {ci::kDescriptorName, std::string("a")}}), entries({{"x", 2}}), false,
         "only one named, different contents"},
        {entries({{"x", 1}, {ci::kDescriptorName, std::string("a")}}),
         entries({{"x", 1}, {ci::kDescriptorName, std::wstring(L"a")}}), true,
         "names of both widths"},
        {entries({{"x", 1}, {"extra", 5}}), entries({{"x", 1}}), true, "unnamed key ignored"},
        {entries({{"x", 1}}), entries({}), false, "described key only in one map"},
        {entries({{"x", 1}}), entries({{"x", 1.0f}}), false, "described key of another type"},
    };
    // Every case runs in both orders, because a key or a name that only one map has must give the
    // same answer whichever side it is on.
    for (const Case& c : cases) {
        EXPECT_EQ(c.equal, ci::equal(boost::any(c.a), boost::any(c.b), d)) << c.what;
        EXPECT_EQ(c.equal, ci::equal(boost::any(c.b), boost::any(c.a), d)) << c.what << " (swapped)";
    }
    // Two equal ints are not maps, so this descriptor type rejects them before any key is
    // compared.
    EXPECT_FALSE(ci::equal(boost::any(1), boost::any(1), d));
}

TEST(CompareMaps, OverDescriptorListsOfBothForms) {
    const std::vector<any_map> maps{descriptor("int", "i"), descriptor("string", "s")};
    // The same two descriptors as in maps, held as boost::any with a text element between them.
    // The loop expects identical results from both forms, so an element that holds no map has to
    // be passed over without ending the walk.
    const std::vector<boost::any> values{boost::any(descriptor("int", "i")), boost::any(std::string("junk")),
                                         boost::any(descriptor("string", "s"))};
    const any_map a =
        entries({{"i", 1}, {"s", std::string("t")}, {ci::kDescriptorName, std::string("n")}});
    // Differs from a in three ways that must not count: "s" is wide text, "free" has no
    // descriptor, and the map has no name while a has one.
    const any_map same = entries({{"i", 1}, {"s", std::wstring(L"t")}, {"free", 9}});
    const any_map other = entries({{"i", 2}, {"s", std::string("t")}});
    // Lacks the described key "s". It is compared in both orders below, since walking the keys of
    // the first map alone would miss the absence in one of them.
    const any_map missing = entries({{"i", 1}});
    for (const ci::ParameterMapVector& list : {ci::ParameterMapVector(maps), ci::ParameterMapVector(values)}) {
        EXPECT_TRUE(ci::equal(a, same, list, false));
        EXPECT_FALSE(ci::equal(a, other, list, false));
        EXPECT_FALSE(ci::equal(a, missing, list, false));
        EXPECT_FALSE(ci::equal(missing, a, list, false));
    }
    // A list that describes nothing sees no difference; a descriptor without bind names "".
    EXPECT_TRUE(ci::equal(a, other, ci::ParameterMapVector(), false));
    any_map noBind;
    noBind["type"] = std::string("int");
    // The key "" is in the first map only, so the expected false proves that a descriptor without
    // a bind still takes part and is not skipped.
    EXPECT_FALSE(ci::equal(entries({{"", 1}}), entries({}), std::vector<any_map>{noBind}, false));
}

// Each suffix is appended to the bind to form the key: "w" with "" gives "w", where both maps hold
// 1, and "w" with " 2" gives "w 2", where they hold 2 and 3. So the suffix list alone decides
// whether the difference is seen.
TEST(CompareMaps, PerDescriptorSuffixes) {
    const any_map d = descriptor("int", "w");
    const any_map a = entries({{"w", 1}, {"w 2", 2}});
    const any_map b = entries({{"w", 1}, {"w 2", 3}});
    EXPECT_TRUE(ci::equal(a, b, d, std::vector<std::string>{""}));
    EXPECT_FALSE(ci::equal(a, b, d, std::vector<std::string>{"", " 2"}));
    // With no suffixes no key is formed, so a filled map equals an empty one.
    EXPECT_TRUE(ci::equal(a, entries({}), d, std::vector<std::string>{}));
    EXPECT_TRUE(ci::equal(a, b, d, std::vector<std::string>{" 1"}));  // in neither map
}

// With multi set, the result is the empty postfix followed by one numbered postfix for each entry
// of the larger map: sizes 3 and 1 give "", " 1", " 2", " 3". Without it, only the empty postfix
// is produced, whatever the sizes.
TEST(CompareMaps, MultimapPostfixes) {
    struct Case {
        std::size_t sizeA, sizeB;
        bool multi;
        std::vector<std::string> postfixes;
    } cases[] = {
        {3, 1, true, {"", " 1", " 2", " 3"}},
        {1, 3, true, {"", " 1", " 2", " 3"}},
        {0, 0, true, {""}},
        {12, 0, true, {"", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", " 10", " 11", " 12"}},
        {3, 3, false, {""}},
    };
    for (const Case& c : cases) {
        any_map a, b;
        // The keys are distinct, so each map ends up with exactly the requested number of entries.
        // Their text plays no part in the expected postfixes, which follow from the counts.
        for (std::size_t i = 0; i < c.sizeA; ++i) a["k" + std::to_string(i)] = 0;
        for (std::size_t i = 0; i < c.sizeB; ++i) b["k" + std::to_string(i)] = 0;
        // The vector starts non-empty to show that the function replaces its contents instead of
        // appending to them.
        std::vector<std::string> postfixes{"stale"};
        ci::generateMultimapPostfixes(a, b, c.multi, postfixes);
        EXPECT_EQ(c.postfixes, postfixes) << c.sizeA << " " << c.sizeB << " " << c.multi;
    }
}

TEST(CompareMaps, MultiMapValues) {
    const any_map d = withList(descriptor("multi_map", "mm"), "parameter_map",
                               std::vector<any_map>{descriptor("int", "x")});
    // Three entries give postfixes up to " 3", so "x 3" is just within reach. There is no plain
    // "x", which the last check of this test depends on.
    const any_map three = entries({{"x 1", 1}, {"x 2", 2}, {"x 3", 3}});
    any_map changedThird = three;
    // Overwrites an existing key, so the entry count, and with it the range of postfixes, stays at
    // three.
    changedThird["x 3"] = 4;
    EXPECT_TRUE(ci::equal(boost::any(three), boost::any(three), d));
    EXPECT_FALSE(ci::equal(boost::any(three), boost::any(changedThird), d));
    // Numbers beyond the larger entry count are not looked at.
    EXPECT_TRUE(ci::equal(boost::any(entries({{"x 5", 1}})), boost::any(entries({{"x 5", 2}})), d));
    // The same maps under "parameter_map" compare only the plain bind.
    any_map asMap = d;
    // As a plain map only "x" is looked up. Neither map has it, so the differing "x 3" goes unseen
    // and the maps count as equal.
    asMap["type"] = std::string("parameter_map");
    EXPECT_TRUE(ci::equal(boost::any(three), boost::any(changedThird), asMap));
}

// ---- grids ----

TEST(CompareMaps, GridRows) {
    // The columns play the role that the nested descriptor list plays for a map: each pair of rows
    // is compared over "c" and "t".
    const any_map d = withList(descriptor("grid", "g"), "grid_cols",
                               std::vector<any_map>{descriptor("int", "c"), descriptor("string", "t")});
    const any_map row1 = entries({{"c", 1}, {"t", std::string("a")}});
    const any_map row2 = entries({{"c", 2}, {"t", std::string("b")}});
    const any_map row2b = entries({{"c", 2}, {"t", std::string("B")}});
    // The sides are boost::any so that each row vector keeps the form it was written in. Both
    // sides must hold the same form: the same row in a vector of maps and in a vector of values is
    // unequal.
    struct Case {
        boost::any a, b;
        bool equal;
        const char* what;
    } cases[] = {
        {std::vector<any_map>{row1, row2}, std::vector<any_map>{row1, row2}, true, "equal rows"},
        {std::vector<any_map>{row1, row2}, std::vector<any_map>{row1, row2b}, false, "second row differs"},
        {std::vector<any_map>{row1, row2}, std::vector<any_map>{row1}, false, "row counts differ"},
        {std::vector<any_map>{}, std::vector<any_map>{}, true, "no rows"},
        {std::vector<boost::any>{boost::any(row1)}, std::vector<boost::any>{boost::any(row1)}, true,
         "rows as values"},
        {std::vector<boost::any>{boost::any(row1)}, std::vector<any_map>{row1}, false,
         "rows in different forms"},
        {std::vector<boost::any>{boost::any(1)}, std::vector<boost::any>{boost::any(row1)}, false,
         "a row that holds no map against a full row"},
        {std::vector<boost::any>{boost::any(1)}, std::vector<boost::any>{boost::any(2)}, true,
         "rows that hold no map count as empty maps"},
        {row1, row1, false, "a map is no grid"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.equal, ci::equal(c.a, c.b, d)) << c.what;
}

// ---- parameter vectors ----

any_map item(const boost::any& name, const boost::any& value) {
    // An empty argument leaves the key out altogether, which is how the tests below build items
    // without a name or without a value.
    any_map m;
    if (!name.empty()) m["name"] = name;
    if (!value.empty()) m["value"] = value;
    return m;
}

TEST(CompareVectors, ItemComparison) {
    // Describes the item's "value" entry. Its bind "v" is a key that none of the items has, so the
    // results come from the held value and not from a lookup by bind.
    const any_map element = descriptor("int");
    // An item needs a name that is text of the same width on both sides, and a value. Missing
    // parts do not match each other: two items without names, or two without values, are unequal.
    // This is stricter than for nested maps, where names of both widths match and a missing name
    // is ignored.
    struct Case {
        any_map a, b;
        bool equal;
        const char* what;
    } cases[] = {
        {item(std::wstring(L"n"), 1), item(std::wstring(L"n"), 1), true, "wide names"},
        {item(std::string("n"), 1), item(std::string("n"), 1), true, "narrow names"},
        {item(std::string("n"), 1), item(std::wstring(L"n"), 1), false, "names of different widths"},
        {item(std::wstring(L"n"), 1), item(std::wstring(L"m"), 1), false, "different names"},
        {item(std::wstring(L"n"), 1), item(std::wstring(L"n"), 2), false, "different values"},
        {item(5, 1), item(5, 1), false, "names that are no text"},
        {item(boost::any(), 1), item(boost::any(), 1), false, "no names"},
        {item(std::wstring(L"n"), boost::any()), item(std::wstring(L"n"), boost::any()), false,
         "no values"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.equal, ci::comapareVectorItem(c.a, c.b, element)) << c.what;
}

TEST(CompareVectors, VectorValues) {
    // The element descriptor is a single map here, not a vector of maps as in the nested map
    // tests, although both sit under the key "parameter_map".
    const any_map d = withList(descriptor("parameter_vector"), "parameter_map", descriptor("int"));
    const any_map i1 = item(std::wstring(L"a"), 1);
    const any_map i2 = item(std::wstring(L"b"), 2);
    const any_map i2changed = item(std::wstring(L"b"), 3);
    // These are the two forms a parameter vector may be held in. Both are accepted, but one form
    // against the other is unequal even when the items match.
    typedef std::vector<boost::any> Values;
    typedef std::vector<any_map> Maps;
    struct Case {
        boost::any a, b;
        bool equal;
        const char* what;
    } cases[] = {
        {Values{boost::any(i1), boost::any(i2)}, Values{boost::any(i1), boost::any(i2)}, true, "equal values"},
        {Values{boost::any(i1), boost::any(i2)}, Values{boost::any(i1), boost::any(i2changed)}, false,
         "second item differs"},
        {Values{boost::any(i1)}, Values{boost::any(i1), boost::any(i2)}, false, "lengths differ"},
        {Values{}, Values{}, true, "two empty vectors"},
        {Values{boost::any(i1), boost::any(7)}, Values{boost::any(i1), boost::any(7)}, false,
         "an element that holds no map"},
        {Maps{i1, i2}, Maps{i1, i2}, true, "items as maps"},
        {Maps{i1, i2}, Maps{i1, i2changed}, false, "items as maps, one differs"},
        {Maps{}, Maps{}, true, "two empty vectors of maps"},
        {Maps{i1}, Values{boost::any(i1)}, false, "different forms"},
        {i1, i1, false, "a map is no vector"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.equal, ci::equal(c.a, c.b, d)) << c.what;

    // Without an element descriptor nothing is equal, not even two empty vectors.
    EXPECT_FALSE(ci::equal(boost::any(Values{}), boost::any(Values{}), descriptor("parameter_vector")));
    // Wraps the same element descriptor in a vector. That form is not accepted for a parameter
    // vector, so even a vector compared with an equal one gives false.
    const any_map listElement = withList(descriptor("parameter_vector"), "parameter_map",
                                         std::vector<any_map>{descriptor("int")});
    EXPECT_FALSE(ci::equal(boost::any(Maps{i1}), boost::any(Maps{i1}), listElement));
}

// ---- descriptor lists ----

any_map shaped(const std::string& type, const boost::any& name, const std::string& bind = "b") {
    // An empty name leaves the key out, so a missing name can be set against one that is present
    // but empty. The name is passed as boost::any to let cases choose narrow or wide text.
    any_map d = descriptor(type, bind);
    if (!name.empty()) d["name"] = name;
    return d;
}

TEST(CompareDescriptorLists, ByShape) {
    // Carries a different bind as well as a default, so one row covers both of the properties that
    // must not affect the shape.
    any_map withDefault = shaped("int", std::wstring(L"N"), "other");
    withDefault["default"] = 42;
    any_map hidden = shaped("int", std::wstring(L"N"));
    hidden["visible"] = false;
    any_map hiddenByInt = shaped("int", std::wstring(L"N"));
    // Holds the int 0 where hidden holds the bool false. The two must match, so the flag is
    // converted to a truth value before it is compared, unlike values under "bool", where an int
    // and a bool differ.
    hiddenByInt["visible"] = 0;
    any_map shown = shaped("int", std::wstring(L"N"));
    shown["visible"] = true;
    const any_map base = shaped("int", std::wstring(L"N"));

    struct Case {
        std::vector<any_map> a, b;
        bool equal;
        const char* what;
    } cases[] = {
        {{base}, {withDefault}, true, "only bind and default differ"},
        {{base}, {shaped("float", std::wstring(L"N"))}, false, "types differ"},
        {{base}, {shaped("int", std::wstring(L"M"))}, false, "names differ"},
        {{base}, {shaped("int", std::string("N"))}, true, "name as UTF-8"},
        {{shaped("int", boost::any())}, {shaped("int", std::wstring())}, true, "missing name is empty"},
        {{base}, {shown}, true, "missing visible counts as true"},
        {{base}, {hidden}, false, "visible differs"},
        {{hidden}, {hiddenByInt}, true, "visible read as a truth value"},
        {{base}, {base, base}, false, "sizes differ"},
        {{}, {}, true, "two empty lists"},
    };
    for (const Case& c : cases) {
        // No value maps are involved in this call: the two lists are compared with each other, by
        // type, name and visibility.
        EXPECT_EQ(c.equal, ci::equal(ci::ParameterMapVector(c.a), ci::ParameterMapVector(c.b))) << c.what;
    }
}

TEST(CompareDescriptorLists, NestedListsOfMapTypesOnly) {
    const std::vector<any_map> inner{shaped("int", std::wstring(L"x"))};
    const std::vector<any_map> innerRenamed{shaped("int", std::wstring(L"y"))};
    // Has the same type and name as inner but another bind and another list form, so a match with
    // it shows that the nested comparison follows the same shape rules as the outer one.
    const std::vector<boost::any> innerAsValues{boost::any(shaped("int", std::wstring(L"x"), "elsewhere"))};
    for (const char* type : {"parameter_map", "multi_map"}) {
        const std::vector<any_map> a{withList(shaped(type, boost::any()), "parameter_map", inner)};
        const std::vector<any_map> b{withList(shaped(type, boost::any()), "parameter_map", innerRenamed)};
        const std::vector<any_map> c{withList(shaped(type, boost::any()), "parameter_map", innerAsValues)};
        // The outer descriptors are identical, so only the renamed inner descriptor can make the
        // lists unequal. This proves that the comparison descends into the nested list.
        EXPECT_FALSE(ci::equal(ci::ParameterMapVector(a), ci::ParameterMapVector(b))) << type;
        EXPECT_TRUE(ci::equal(ci::ParameterMapVector(a), ci::ParameterMapVector(c))) << type;
    }
    // A grid's columns are not part of its shape.
    const std::vector<any_map> g1{withList(shaped("grid", boost::any()), "grid_cols", inner)};
    // Uses the same renamed inner list that makes the map types unequal above, so the expected
    // true comes from the grid type and not from the data.
    const std::vector<any_map> g2{withList(shaped("grid", boost::any()), "grid_cols", innerRenamed)};
    EXPECT_TRUE(ci::equal(ci::ParameterMapVector(g1), ci::ParameterMapVector(g2)));
}

// Definitions that refer to themselves, directly or through another, end the comparison as
// unequal instead of recursing without end; a reference to a plain definition still compares.
TEST(CompareDescriptorLists, DefinitionsThatReferToThemselvesAreUnequal) {
    // Stores just the names of a dictionary and an entry, not the definition itself. That is what
    // lets an entry point at itself or at one that is added later.
    auto referring = [](const char* entry) {
        any_map d = shaped("parameter_map", std::wstring(L"nested"));
        d["parameter_map_ref"] = std::make_pair(std::string("compare_test"), std::string(entry));
        return d;
    };
    // Reads the dictionary at the moment of the call, so the entries have to be added before it is
    // used.
    auto list = [](const char* entry) {
        return ci::ParameterMapVector(ci::g_definitionsDictionary["compare_test"][entry]);
    };
    ci::addParameterDictionaryEntry({"compare_test", "plain"}, {shaped("int", std::wstring(L"x"))});
    ci::addParameterDictionaryEntry({"compare_test", "self"}, {referring("self")});
    // This entry and the next form a cycle of two: "one" leads to "two", which leads back to
    // "one". A check that looked only for an entry naming itself would miss it.
    ci::addParameterDictionaryEntry({"compare_test", "one"}, {referring("two")});
    ci::addParameterDictionaryEntry({"compare_test", "two"}, {referring("one")});
    ci::addParameterDictionaryEntry({"compare_test", "to_plain"}, {referring("plain")});
    ci::addParameterDictionaryEntry({"compare_test", "also_to_plain"}, {referring("plain")});

    // The two entries are separate but refer to the same plain definition. If this failed, the
    // false results below would prove nothing, since references might simply not be resolved.
    EXPECT_TRUE(ci::equal(list("to_plain"), list("also_to_plain"))) << "control";
    EXPECT_FALSE(ci::equal(list("self"), list("self")));
    EXPECT_FALSE(ci::equal(list("one"), list("two")));
    EXPECT_FALSE(ci::equal(list("one"), list("one")));
    // This list is not in the dictionary itself, so the loop begins one level down, when its
    // reference reaches "self".
    const std::vector<any_map> outer{referring("self")};
    EXPECT_FALSE(ci::equal(ci::ParameterMapVector(outer), ci::ParameterMapVector(outer)));
    // The dictionary is global and outlives the test, so the entries are removed to keep them from
    // other tests. The checks above are EXPECT, which lets this line run even after one of them
    // fails.
    ci::g_definitionsDictionary.erase("compare_test");
}

}  // namespace
