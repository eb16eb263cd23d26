// Descriptor defaults, read-only marking, grouping by bind and the active alternative.
#include <ci/descriptors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---- descriptor builders ----

any_map plain(const std::string& type, const std::string& bind, const boost::any& def) {
    // An empty def leaves the "default" key out altogether. That differs from a "default" key
    // holding an empty value, which a test has to add by hand.
    any_map d;
    d["type"] = type;
    d["bind"] = bind;
    if (!def.empty()) d["default"] = def;
    return d;
}

// The child list is stored as std::vector<any_map>, the type the tests cast back to. The type
// argument changes only the "type" text, so a "multi_map" keeps its list under the key
// "parameter_map" as well.
any_map nestedMap(const std::string& bind, const std::string& name, const std::vector<any_map>& list,
                  const std::string& type = "parameter_map") {
    any_map d;
    d["type"] = type;
    d["bind"] = bind;
    d[ci::kDescriptorName] = name;
    d["parameter_map"] = list;
    return d;
}

// The result is a reference into params and lives only as long as that entry. A missing key or a
// value that is not an any_map throws, so a wrong structure ends the test at once instead of
// failing one expectation.
const any_map& mapAt(const any_map& params, const std::string& key) {
    return boost::any_cast<const any_map&>(params.at(key));
}

std::string nameOf(const any_map& map) { return ci::textOf(map, ci::kDescriptorName); }

int intAt(const any_map& map, const std::string& key) {
    return boost::any_cast<int>(map.at(key));
}

// A missing flag counts as not read-only: the getter has to find the key and the value has to be
// true.
bool isReadOnly(const any_map& d) {
    bool ro = false;
    return ci::get_param("read_only", d, ro) && ro;
}

// Alternatives A (named a, nests x = 1) and B (named b, nests y = 2) of one bind M.
std::vector<any_map> alternativesAB() {
    return {nestedMap("M", "a", {plain("int", "x", 1)}), nestedMap("M", "b", {plain("int", "y", 2)})};
}

// ---- display names and map types ----

TEST(DescriptorTypes, DisplayNamesAndMapTypes) {
    // The last two pairs are types without a display name, and they must come back unchanged. The
    // conversion works in place, so the loop hands it a copy of each name.
    const std::pair<std::string, std::string> names[] = {
        {"gained_color", "Color"}, {"image_texture", "Texture"},
        {"irregular_spectrum", "Irregular spectrum"}, {"float", "float"}, {"", ""}};
    for (const auto& n : names) {
        std::string type = n.first;
        ci::getParametersDisplayTypeName(type);
        EXPECT_EQ(n.second, type);
    }
    EXPECT_EQ(3u, ci::getParametersDisplayTypeMap().size());

    EXPECT_TRUE(ci::parameterIsMapType("parameter_map"));
    EXPECT_TRUE(ci::parameterIsMapType("multi_map"));
    // The comparison is exact, so a capital letter is enough to miss. "parameter_vector" is no map
    // type either, although its descriptor also uses the key "parameter_map".
    for (const char* other : {"parameter_vector", "grid", "plot", "", "Parameter_map"})
        EXPECT_FALSE(ci::parameterIsMapType(other)) << other;
}

// ---- nested lists ----

TEST(SubDefinitions, FoundUnderEachKeyAndInEachForm) {
    any_map ofMaps = nestedMap("m", "n", {plain("int", "x", 1)});
    any_map ofValues;
    // The second element is an int, not a map. The list is viewed as it is, without filtering, so
    // its size is still 2.
    ofValues["parameter_map"] = std::vector<boost::any>{boost::any(plain("int", "x", 1)), boost::any(7)};
    any_map grid;
    grid["grid_cols"] = std::vector<any_map>(3);
    // Here "parameter_map" holds one any_map, the description of an element, and not a list. The
    // lookup must report nothing found instead of treating it as a list of one.
    any_map vectorDescriptor;
    vectorDescriptor["type"] = std::string("parameter_vector");
    vectorDescriptor["parameter_map"] = plain("float", "v", 0.5f);
    // One entry under "parameter_map" and five under "grid_cols": the size of the result tells
    // which key was taken.
    any_map both = ofMaps;
    both["grid_cols"] = std::vector<any_map>(5);

    struct Case {
        const char* what;
        const any_map* descriptor;
        bool found;
        std::size_t size;
    };
    const Case cases[] = {
        {"vector of maps", &ofMaps, true, 1},   {"vector of values", &ofValues, true, 2},
        {"grid columns", &grid, true, 3},       {"parameter_map before grid_cols", &both, true, 1},
        {"element descriptor of a vector", &vectorDescriptor, false, 0},
        {"nothing nested", &ci::ParameterMapVector::m_emptyParameterMap, false, 0},
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of the expected answer, so a call that forgets to write
        // it fails in both directions.
        bool found = !c.found;
        const ci::ParameterMapVector list = ci::getParameterSubDefinitions(*c.descriptor, &found);
        EXPECT_EQ(c.found, found) << c.what;
        EXPECT_EQ(c.size, list.size()) << c.what;
    }
    EXPECT_EQ(1u, ci::getParameterSubDefinitions(ofMaps).size());

    // The view is the descriptor's own list.
    ci::ParameterMapVector list = ci::getParameterSubDefinitions(ofMaps);
    // The insertion goes through the view and the size is read back from the descriptor. It grows
    // from 1 to 2 only if no copy was made on the way.
    list.insert(plain("int", "y", 2), -1);
    EXPECT_EQ(2u, boost::any_cast<std::vector<any_map>&>(ofMaps["parameter_map"]).size());
}

TEST(SubDefinitions, ReferenceIntoTheDefinitionsDictionary) {
    any_map descriptor = nestedMap("m", "n", {plain("int", "x", 1)});
    // The descriptor now has both its own list with x and a reference. The reference wins even
    // while it leads nowhere: the lookups below give an empty list and do not fall back to x.
    descriptor["parameter_map_ref"] = std::make_pair(std::string("test_dict"), std::string("entry"));

    bool found = true;
    EXPECT_TRUE(ci::getParameterSubDefinitions(descriptor, &found).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(0u, ci::g_definitionsDictionary.count("test_dict"));  // looking up creates nothing

    // Now the dictionary exists but the wanted entry does not, which is a separate way to miss.
    // Only from here on may the test index "test_dict" with [], since earlier that would have
    // created it.
    ci::addParameterDictionaryEntry({"test_dict", "other"}, {plain("int", "z", 0)});
    EXPECT_TRUE(ci::getParameterSubDefinitions(descriptor, &found).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(0u, ci::g_definitionsDictionary["test_dict"].count("entry"));

    // Registering the same entry twice replaces the first list. The result has 3 descriptors, not
    // 2 (first kept) or 5 (both joined).
    ci::addParameterDictionaryEntry({"test_dict", "entry"}, {plain("int", "a", 1), plain("int", "b", 2)});
    ci::addParameterDictionaryEntry({"test_dict", "entry"}, {plain("int", "a", 1), plain("int", "b", 2),
                                                             plain("int", "c", 3)});
    const ci::ParameterMapVector list = ci::getParameterSubDefinitions(descriptor, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(3u, list.size());
    // Equal addresses show that the view points into the global dictionary. It must therefore not
    // be used after the erase at the end of this test.
    EXPECT_EQ(&ci::g_definitionsDictionary["test_dict"]["entry"], list.mapVector());

    // Defaults follow the dictionary's list, not the descriptor's own.
    any_map params;
    ci::makeDefault(params, std::vector<any_map>{descriptor}, false, true);
    EXPECT_EQ(3, intAt(mapAt(params, "m"), "c"));
    EXPECT_EQ(0u, mapAt(params, "m").count("x"));

    // The dictionary is global and outlives the test, so the entry is removed to keep other tests
    // in the same process independent of this one.
    ci::g_definitionsDictionary.erase("test_dict");
    // The lookups that found nothing must not have left anything in this global list.
    EXPECT_TRUE(ci::g_emptyDefinitionsVector.empty());
}

// ---- defaults ----

TEST(MakeDefault, PlainDescriptors) {
    const std::vector<any_map> descriptors = {
        plain("float", "f", boost::any()),           // no default: writes nothing
        plain("int", "", 4),                         // no bind: the empty key
        plain("string", "s", std::wstring(L"txt")),
        plain("separator", "sep", boost::any()),
    };
    // The third argument of makeDefault is keepExisting and the fourth turns recursion on. Without
    // keepExisting the map is emptied first, so "stale" goes; then only "" and "s" have a default
    // to write, which makes 2 entries.
    any_map params = {{"stale", boost::any(1)}};
    EXPECT_TRUE(ci::makeDefault(params, descriptors, false, true));
    EXPECT_EQ(0u, params.count("stale"));
    EXPECT_EQ(0u, params.count("f"));
    EXPECT_EQ(4, intAt(params, ""));
    EXPECT_EQ(std::wstring(L"txt"), boost::any_cast<std::wstring>(params.at("s")));
    EXPECT_EQ(2u, params.size());

    // keepExisting never changes a present value, even one of another type.
    any_map kept = {{"s", boost::any(5)}, {"", boost::any(9)}, {"stale", boost::any(1)}};
    // The result tells whether anything was written. Both binds that have a default are already
    // present, so it is false, and the int 5 under "s" stays although the default there is a wide
    // text.
    EXPECT_FALSE(ci::makeDefault(kept, descriptors, true, true));
    EXPECT_EQ(5, intAt(kept, "s"));
    EXPECT_EQ(9, intAt(kept, ""));
    EXPECT_EQ(1u, kept.count("stale"));

    // A false result does not mean that params is unchanged: the old content is cleared even when
    // no default follows.
    any_map none = {{"stale", boost::any(1)}};
    EXPECT_FALSE(ci::makeDefault(none, std::vector<any_map>{plain("float", "f", boost::any())}, false, true));
    EXPECT_TRUE(none.empty());
}

TEST(MakeDefault, EmptyDefaultValueIsCopiedToo) {
    // The presence of the "default" key decides, not what it holds. An empty value is copied,
    // creates the entry "t" and counts as a write.
    any_map d = plain("image_texture", "t", boost::any());
    d["default"] = boost::any();
    any_map params;
    EXPECT_TRUE(ci::makeDefault(params, std::vector<any_map>{d}, false, true));
    ASSERT_EQ(1u, params.count("t"));
    EXPECT_TRUE(params["t"].empty());
}

// Both descriptors write to M. A puts in its name and x = 1, then B replaces the whole map instead
// of merging into it, so x is gone and only B's name and y = 2 remain.
TEST(MakeDefault, AlternativesRebuiltFromScratchLastOneWins) {
    any_map params;
    EXPECT_TRUE(ci::makeDefault(params, alternativesAB(), false, true));
    const any_map& m = mapAt(params, "M");
    EXPECT_EQ("b", nameOf(m));
    // The name goes under the key that stored models carry.
    EXPECT_EQ(1u, m.count("__descriptor_name__"));
    EXPECT_EQ(2, intAt(m, "y"));
    EXPECT_EQ(0u, m.count("x"));
}

// With keepExisting, A fills the missing M. When B's turn comes, M holds a map named after another
// alternative, and B leaves it alone.
TEST(MakeDefault, AlternativesKeepingExistingFirstOneWins) {
    any_map params;
    EXPECT_TRUE(ci::makeDefault(params, alternativesAB(), true, true));
    const any_map& m = mapAt(params, "M");
    EXPECT_EQ("a", nameOf(m));
    EXPECT_EQ(1, intAt(m, "x"));
    EXPECT_EQ(0u, m.count("y"));
}

// The name "b" belongs to the second descriptor, so the first must not add its x to the map. The
// second finds y present and keeps 5 instead of its default 2. Nothing is written, hence the false
// result.
TEST(MakeDefault, MapOfAnotherAlternativeStaysUntouched) {
    const std::vector<any_map> descriptors = alternativesAB();
    any_map value = {{"y", boost::any(5)}, {ci::kDescriptorName, boost::any(std::string("b"))}};
    any_map params = {{"M", boost::any(value)}};
    EXPECT_FALSE(ci::makeDefault(params, descriptors, true, true));
    EXPECT_EQ(5, intAt(mapAt(params, "M"), "y"));
    EXPECT_EQ(2u, mapAt(params, "M").size());

    std::vector<std::vector<int>> groups;
    // The group is {0, 1}, and the stored name "b" selects index 1. Filling defaults and finding
    // the active descriptor must agree on which alternative a map belongs to.
    ci::groupDescriptorsByBind(descriptors, groups);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(1, ci::getActiveDescriptorID(descriptors, groups[0], params));
}

// No descriptor of this bind is named "gone", so the map is taken over by A instead of being
// skipped. It gains x = 1, keeps the unknown z = 3 and has its name replaced, which gives 3
// entries.
TEST(MakeDefault, MapOfUnknownAlternativeIsCompletedAndRenamed) {
    const std::vector<any_map> onlyA = {alternativesAB()[0]};
    any_map value = {{"z", boost::any(3)}, {ci::kDescriptorName, boost::any(std::string("gone"))}};
    any_map params = {{"M", boost::any(value)}};
    EXPECT_TRUE(ci::makeDefault(params, onlyA, true, true));
    const any_map& m = mapAt(params, "M");
    EXPECT_EQ(1, intAt(m, "x"));
    EXPECT_EQ(3, intAt(m, "z"));
    EXPECT_EQ("a", nameOf(m));
    EXPECT_EQ(3u, m.size());
}

// The outer map is present but incomplete. Its x stays 10 and does not return to the default 1,
// while the missing inner map is created inside it with its own name and f = 0.5.
TEST(MakeDefault, NestedMissingEntriesAreFilledInPlace) {
    const std::vector<any_map> descriptors = {
        nestedMap("outer", "o", {plain("int", "x", 1), nestedMap("inner", "i", {plain("float", "f", 0.5f)})})};
    any_map outer = {{"x", boost::any(10)}, {ci::kDescriptorName, boost::any(std::string("o"))}};
    any_map params = {{"outer", boost::any(outer)}};
    EXPECT_TRUE(ci::makeDefault(params, descriptors, true, true));
    const any_map& o = mapAt(params, "outer");
    EXPECT_EQ(10, intAt(o, "x"));
    EXPECT_EQ(0.5f, boost::any_cast<float>(mapAt(o, "inner").at("f")));
    EXPECT_EQ("i", nameOf(mapAt(o, "inner")));

    // Once complete, a second pass writes nothing.
    EXPECT_FALSE(ci::makeDefault(params, descriptors, true, true));
}

// Even with recursion a new "multi_map" receives only its name. The x of its child list is not
// filled in, unlike in a "parameter_map".
TEST(MakeDefault, MultiMapAndRecursionSwitch) {
    const std::vector<any_map> descriptors = {
        nestedMap("mm", "multi", {plain("int", "x", 1)}, "multi_map"),
        nestedMap("pm", "p", {plain("int", "x", 1)}),
        plain("int", "n", 3),
    };
    any_map params;
    EXPECT_TRUE(ci::makeDefault(params, descriptors, false, true));
    const any_map& mm = mapAt(params, "mm");
    EXPECT_EQ(1u, mm.size());
    EXPECT_EQ("multi", nameOf(mm));

    // With recursion off both map types are passed over entirely, so "n" is the only entry
    // written.
    any_map flat;
    EXPECT_TRUE(ci::makeDefault(flat, descriptors, false, false));
    EXPECT_EQ(1u, flat.size());
    EXPECT_EQ(3, intAt(flat, "n"));

    // Without recursion a present nested map is not completed either.
    any_map partial = {{"pm", boost::any(any_map())}};
    // The true result comes from "n", which was missing and is set to 3. The empty map under "pm"
    // has no part in it.
    EXPECT_TRUE(ci::makeDefault(partial, descriptors, true, false));
    EXPECT_TRUE(mapAt(partial, "pm").empty());
}

// Elements of a value list that are not maps are stepped over. The text in the middle neither
// writes anything nor stops the descriptor after it.
TEST(MakeDefault, WorksOverAListOfValues) {
    const std::vector<boost::any> descriptors = {boost::any(plain("int", "a", 1)), boost::any(std::string("junk")),
                                                 boost::any(plain("bool", "b", true))};
    any_map params;
    EXPECT_TRUE(ci::makeDefault(params, descriptors, false, true));
    EXPECT_EQ(1, intAt(params, "a"));
    EXPECT_TRUE(boost::any_cast<bool>(params.at("b")));
    EXPECT_EQ(2u, params.size());
}

// ---- read-only ----

TEST(MakeReadOnly, MarksNestedDescriptorsFirstAndSkipsNonMaps) {
    // Three shapes of nesting are prepared: a list of maps, a single map describing a vector's
    // element, and a list of values in which not every element is a map. The marking has to reach
    // into each of them.
    any_map element = plain("float", "v", 0.5f);
    any_map vectorDescriptor = plain("parameter_vector", "vec", boost::any());
    vectorDescriptor["parameter_map"] = element;
    any_map valuesDescriptor = plain("multi_map", "mm", boost::any());
    valuesDescriptor["parameter_map"] =
        std::vector<boost::any>{boost::any(plain("int", "x", 1)), boost::any(std::string("not a map"))};

    std::vector<any_map> list = {
        nestedMap("pm", "p", {plain("int", "x", 1), nestedMap("deep", "d", {plain("int", "y", 2)})}),
        vectorDescriptor,
        valuesDescriptor,
        plain("bool", "b", false),
    };
    // The wrapper refers to the list and does not copy it. That is why a temporary is enough here
    // and the flags can be read from the list afterwards.
    ci::makeReadOnly(ci::ParameterMapVector(list));

    for (const any_map& d : list) EXPECT_TRUE(isReadOnly(d));
    const ci::ParameterMapVector pm = ci::getParameterSubDefinitions(list[0]);
    EXPECT_TRUE(isReadOnly(pm[0]));
    EXPECT_TRUE(isReadOnly(pm[1]));
    EXPECT_TRUE(isReadOnly(ci::getParameterSubDefinitions(pm[1])[0]));
    EXPECT_TRUE(isReadOnly(boost::any_cast<const any_map&>(list[1].at("parameter_map"))));
    const ci::ParameterMapVector values = ci::getParameterSubDefinitions(list[2]);
    EXPECT_TRUE(isReadOnly(values[0]));
    // The text element must keep its type; it must not be replaced by a map just to carry the
    // flag.
    EXPECT_EQ(typeid(std::string), values.anyVector()->at(1).type());
    // This empty map is static and shared, so a flag written into it would be visible to all its
    // other users.
    EXPECT_TRUE(ci::ParameterMapVector::m_emptyParameterMap.empty());
    // isReadOnly reads through a converting getter that would also accept a number. The exact cast
    // makes sure that the flag is stored as a bool.
    EXPECT_TRUE(boost::any_cast<bool>(list[3].at("read_only")));
}

// ---- grouping and the active alternative ----

TEST(Grouping, GroupsInOrderOfFirstBind) {
    // Only the bind counts, not the type: "a" is at 0 and 2 as int and string, "b" at 1 and 4, the
    // empty bind at 3 and "c" at 5. The empty bind forms a group like the others.
    const std::vector<any_map> descriptors = {plain("int", "a", 0), plain("int", "b", 0), plain("string", "a", 0),
                                              plain("int", "", 0), plain("int", "b", 0), plain("int", "c", 0)};
    // The leftover group shows that the output is replaced, not appended to.
    std::vector<std::vector<int>> groups = {{99}};
    ci::groupDescriptorsByBind(descriptors, groups);
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 2}, {1, 4}, {3}, {5}}), groups);

    ci::groupDescriptorsByBind(std::vector<any_map>(), groups);
    EXPECT_TRUE(groups.empty());
}

TEST(Grouping, ActiveAlternativeOfAPlainParameter) {
    // For plain parameters the type of the held value is compared with the type of each default.
    // An int under "v" selects index 1 and a text index 0; a double matches neither, so the first
    // of the group is taken. "w" has one descriptor, so its answer is always 2.
    const std::vector<any_map> descriptors = {plain("string", "v", std::string()), plain("int", "v", 0),
                                              plain("float", "w", 1.0f)};
    std::vector<std::vector<int>> groups;
    ci::groupDescriptorsByBind(descriptors, groups);
    ASSERT_EQ(2u, groups.size());

    struct Case {
        const char* what;
        any_map params;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"value missing: the first", {}, {0, 2}},
        {"holds an int", {{"v", boost::any(4)}}, {1, 2}},
        {"holds a text", {{"v", boost::any(std::string("t"))}}, {0, 2}},
        {"holds a type no default has", {{"v", boost::any(2.0)}}, {0, 2}},
    };
    for (const Case& c : cases) {
        // The output starts longer than the number of groups and filled with an index that does
        // not exist. It must end up with one id for each group.
        std::vector<int> ids = {7, 7, 7};
        ci::getActiveDescriptorIDs(descriptors, groups, c.params, ids);
        EXPECT_EQ(c.ids, ids) << c.what;
    }
}

TEST(Grouping, ActiveAlternativeOfNestedMaps) {
    std::vector<any_map> descriptors = alternativesAB();
    // The name is present here but empty. That is different from having no name key, which is
    // tried at the end of this test.
    any_map unnamed = nestedMap("M", "", {});
    descriptors.push_back(unnamed);
    const std::vector<int> group = {0, 1, 2};

    struct Case {
        const char* what;
        any_map params;
        int id;
    };
    auto withName = [](const std::string& name) {
        any_map value = {{ci::kDescriptorName, boost::any(name)}};
        return any_map{{"M", boost::any(value)}};
    };
    // A missing value, a value that is not a map and a map without a name are all treated as
    // having an empty name, which matches the unnamed descriptor at index 2. A name that nobody
    // carries matches nothing and yields the first of the group.
    const Case cases[] = {
        {"named a", withName("a"), 0},
        {"named b", withName("b"), 1},
        {"unknown name: the first", withName("zzz"), 0},
        {"value without a name matches the unnamed one", {{"M", boost::any(any_map())}}, 2},
        {"no value: the unnamed one", {}, 2},
        {"value not a map: the unnamed one", {{"M", boost::any(3)}}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.id, ci::getActiveDescriptorID(descriptors, group, c.params)) << c.what;

    // A descriptor without "__descriptor_name__" never matches.
    descriptors[2].erase(ci::kDescriptorName);
    // Without its name key the third descriptor no longer matches the empty name, so the same
    // missing value that gave 2 above now gives the first of the group.
    EXPECT_EQ(0, ci::getActiveDescriptorID(descriptors, group, {}));
    // The answer is the index stored in the group, here 1, and not the position within the group.
    // It is given even though the value is named "a", since a group without a match falls back to
    // its first member.
    EXPECT_EQ(1, ci::getActiveDescriptorID(descriptors, {1}, withName("a")));
}

}  // namespace
