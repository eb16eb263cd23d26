// The view over lists of parameter maps.
#include <ci/parameter_map_vector.h>

#include <ci/param.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

any_map named(const std::string& name) {
    any_map m;
    m["name"] = std::string(name);
    return m;
}

std::string nameOf(const any_map& m) { return ci::textOf(m, "name"); }

// Takes the view by const reference, so v[i] is the read-only index: an element that holds no map
// gives the shared empty map and shows up as an empty name instead of being skipped.
std::vector<std::string> namesOf(const ci::ParameterMapVector& v) {
    std::vector<std::string> names;
    for (int i = 0; i < static_cast<int>(v.size()); ++i) names.push_back(nameOf(v[i]));
    return names;
}

// A list of values whose element 1 holds a text instead of a map.
std::vector<boost::any> mixedValues() {
    return {boost::any(named("a")), boost::any(std::string("not a map")), boost::any(named("c"))};
}

TEST(ParameterMapVector, ViewOfNothing) {
    ci::ParameterMapVector view;
    EXPECT_EQ(0u, view.size());
    EXPECT_TRUE(view.empty());
    // The cast selects the read-only index, whose result is compared by address: index 0 of a view
    // over nothing must give the shared empty map itself, not just an equal one.
    EXPECT_EQ(&ci::ParameterMapVector::m_emptyParameterMap,
              &static_cast<const ci::ParameterMapVector&>(view)[0]);
    EXPECT_TRUE(static_cast<std::vector<any_map>>(view).empty());
    // With no list behind the view there is nowhere to store the maps, so append and insert must
    // do nothing, and the size stays 0.
    view.append(ci::ParameterMapVector(std::vector<any_map>{named("x")}));
    view.insert(named("y"), 0);
    EXPECT_EQ(0u, view.size());
    // Writing through the modifying index reaches nothing shared.
    view[0]["written"] = 1;
    EXPECT_TRUE(ci::ParameterMapVector::m_emptyParameterMap.empty());
    EXPECT_TRUE(view[0].empty());
}

TEST(ParameterMapVector, ViewsAndWritesBothStorageForms) {
    std::vector<any_map> maps = {named("a"), named("b")};
    ci::ParameterMapVector ofMaps(maps);
    EXPECT_EQ(2u, ofMaps.size());
    ofMaps[1]["extra"] = 5;
    EXPECT_EQ(1u, maps[1].count("extra"));
    // Equal addresses show that the view refers to the vector's own elements and holds no copies
    // of them.
    EXPECT_EQ(&maps[0], &ofMaps[0]);

    std::vector<boost::any> values = mixedValues();
    ci::ParameterMapVector ofValues(values);
    EXPECT_EQ(3u, ofValues.size());
    ofValues[2]["extra"] = 6;
    EXPECT_EQ(1u, boost::any_cast<any_map&>(values[2]).count("extra"));

    // A view built from read-only references writes the vector all the same.
    const std::vector<any_map>& constMaps = maps;
    ci::ParameterMapVector fromConst(constMaps);
    // Position -1 means the end, so "z" lands at index 2, behind "a" and "b".
    fromConst.insert(named("z"), -1);
    EXPECT_EQ(3u, maps.size());
    EXPECT_EQ("z", nameOf(maps[2]));
}

// Reading an element that holds no map gives the shared empty map, while find gives null. A caller
// who must tell an empty map from a missing one therefore needs find.
TEST(ParameterMapVector, ElementHoldingNoMap) {
    std::vector<boost::any> values = mixedValues();
    ci::ParameterMapVector view(values);
    const ci::ParameterMapVector& constView = view;
    EXPECT_EQ(3u, view.size());
    EXPECT_EQ(&ci::ParameterMapVector::m_emptyParameterMap, &constView[1]);
    // Unlike the index operator, get returns the shared map even on a view that is not const.
    EXPECT_EQ(&ci::ParameterMapVector::m_emptyParameterMap, &view.get(1));
    EXPECT_EQ(nullptr, view.find(1));
    EXPECT_EQ(nullptr, view.find(3));
    EXPECT_EQ(nullptr, view.find(-1));

    std::vector<any_map> copy = view;
    ASSERT_EQ(3u, copy.size());
    EXPECT_EQ("a", nameOf(copy[0]));
    // The conversion keeps an empty map in the place of the text, so "c" stays at index 2.
    EXPECT_TRUE(copy[1].empty());
    EXPECT_EQ("c", nameOf(copy[2]));

    std::vector<any_map> maps = {named("first")};
    // The temporary view writes into maps, which grows from 1 to 1 + 3 elements; the text arrives
    // as an empty map at index 2.
    ci::ParameterMapVector(maps).append(view);
    ASSERT_EQ(4u, maps.size());
    EXPECT_TRUE(maps[2].empty());
    EXPECT_EQ("c", nameOf(maps[3]));
}

TEST(ParameterMapVector, ModifyingIndexNeverHandsOutTheSharedEmptyMap) {
    std::vector<boost::any> values = mixedValues();
    ci::ParameterMapVector view(values);
    // The reference is kept so that the write below goes into the very map the modifying index
    // handed out.
    any_map& missing = view[1];
    EXPECT_NE(&ci::ParameterMapVector::m_emptyParameterMap, &missing);
    EXPECT_TRUE(missing.empty());
    missing["written"] = 1;

    // The write reached neither the shared empty map, nor the list, nor a later lookup.
    EXPECT_TRUE(ci::ParameterMapVector::m_emptyParameterMap.empty());
    EXPECT_EQ(typeid(std::string), values[1].type());
    EXPECT_TRUE(static_cast<const ci::ParameterMapVector&>(view)[1].empty());
    // A second lookup through the modifying index must start empty again, without the "written"
    // entry stored a moment ago.
    EXPECT_TRUE(view[1].empty());
    std::vector<boost::any> other = mixedValues();
    EXPECT_TRUE(ci::ParameterMapVector(other)[1].empty());
}

TEST(ParameterMapVector, ConversionsOfTwoViewsAreIndependentCopies) {
    std::vector<boost::any> first = {boost::any(named("one"))};
    std::vector<boost::any> second = {boost::any(named("two")), boost::any(named("three"))};
    // Each view is a temporary that is gone by the next statement, yet both results must stay
    // usable. If the conversions shared one buffer, the second would replace the first and a would
    // hold two maps.
    const std::vector<any_map>& a = ci::ParameterMapVector(first);
    const std::vector<any_map>& b = ci::ParameterMapVector(second);
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ("one", nameOf(a[0]));
    ASSERT_EQ(2u, b.size());
    EXPECT_EQ("three", nameOf(b[1]));

    // A conversion is a copy: later changes of the list do not show in it.
    std::vector<any_map> maps = {named("m")};
    ci::ParameterMapVector view(maps);
    const std::vector<any_map> copy = view;
    maps[0]["name"] = std::string("changed");
    EXPECT_EQ("m", nameOf(copy[0]));
}

// A view can be built from a value or from a key and the map to look it up in. Both list forms are
// accepted; anything else gives an empty view, not an exception.
TEST(ParameterMapVector, ConstructorsFromValuesAndKeys) {
    any_map descriptor;
    descriptor["maps"] = std::vector<any_map>{named("a")};
    descriptor["values"] = std::vector<boost::any>{boost::any(named("b")), boost::any(named("c"))};
    descriptor["single"] = named("d");
    descriptor["text"] = std::string("e");

    EXPECT_EQ(std::vector<std::string>{"a"}, namesOf(ci::ParameterMapVector("maps", descriptor)));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"b", "c"}),
              namesOf(ci::ParameterMapVector("values", descriptor)));
    EXPECT_TRUE(ci::ParameterMapVector("single", descriptor).empty());
    EXPECT_TRUE(ci::ParameterMapVector("text", descriptor).empty());
    EXPECT_TRUE(ci::ParameterMapVector("missing", descriptor).empty());

    ci::ParameterMapVector fromValue(descriptor["values"]);
    EXPECT_EQ(2u, fromValue.size());
    // The pointer of the form in use is set and the other is null, which tells a caller how the
    // list is stored.
    EXPECT_EQ(nullptr, fromValue.mapVector());
    EXPECT_NE(nullptr, fromValue.anyVector());
    EXPECT_TRUE(ci::ParameterMapVector(descriptor["single"]).empty());
    EXPECT_TRUE(ci::ParameterMapVector(boost::any()).empty());

    // The view is in place: writing through it changes the map's own list.
    ci::ParameterMapVector("maps", descriptor).insert(named("z"), 0);
    EXPECT_EQ((std::vector<std::string>{"z", "a"}), namesOf(ci::ParameterMapVector("maps", descriptor)));
}

// Positions 0 to size insert before that element, so 2 in a list of two appends. Positions outside
// that range, here -1 and 7, append as well.
TEST(ParameterMapVector, InsertPositions) {
    struct Case {
        int pos;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {"new", "a", "b"}}, {1, {"a", "new", "b"}}, {2, {"a", "b", "new"}},
        {-1, {"a", "b", "new"}}, {7, {"a", "b", "new"}},
    };
    for (const Case& c : cases) {
        std::vector<any_map> maps = {named("a"), named("b")};
        ci::ParameterMapVector(maps).insert(named("new"), c.pos);
        EXPECT_EQ(c.expected, namesOf(ci::ParameterMapVector(maps))) << "maps, pos " << c.pos;

        std::vector<boost::any> values = {boost::any(named("a")), boost::any(named("b"))};
        ci::ParameterMapVector(values).insert(named("new"), c.pos);
        // The place of "new" in the expected names is also its index in values: for pos 1 it is 1.
        // The stored value must be a plain any_map, or later casts of the element would fail.
        EXPECT_EQ(typeid(any_map), values.at(std::size_t(std::find(c.expected.begin(), c.expected.end(), "new") -
                                                         c.expected.begin())).type());
        EXPECT_EQ(c.expected, namesOf(ci::ParameterMapVector(values))) << "values, pos " << c.pos;
    }
}

TEST(ParameterMapVector, InsertAndAppendOfOwnElements) {
    std::vector<any_map> maps = {named("a"), named("b")};
    ci::ParameterMapVector view(maps);
    // The argument refers to an element of the list being changed. Inserting at the front shifts
    // the elements, so the map must be copied beforehand, or something other than "b" could be
    // inserted.
    view.insert(maps[1], 0);
    EXPECT_EQ((std::vector<std::string>{"b", "a", "b"}), namesOf(view));

    // Source and target are the same list, so the number of elements to copy must be fixed before
    // the list grows: 3 become 6.
    view.append(view);
    EXPECT_EQ((std::vector<std::string>{"b", "a", "b", "b", "a", "b"}), namesOf(view));

    std::vector<boost::any> values = {boost::any(named("x")), boost::any(3)};
    ci::ParameterMapVector valueView(values);
    valueView.append(valueView);
    EXPECT_EQ((std::vector<std::string>{"x", "", "x", ""}), namesOf(valueView));
    // The original element keeps its int, while its appended copy at index 3 has become an empty
    // map.
    EXPECT_EQ(typeid(int), values[1].type());
    EXPECT_EQ(typeid(any_map), values[3].type());
}

}  // namespace
