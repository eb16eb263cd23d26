// Bind paths, walks over parameter maps, and the descriptor editing helpers.
#include <ci/bind_path.h>

#include <ci/descriptors.h>
#include <ci/param.h>

#include <gtest/gtest.h>

#include <boost/function/function_base.hpp>

#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::string> Path;

any_map desc(const std::string& type, const std::string& bind, const std::string& did = "") {
    any_map d;
    d["type"] = type;
    d["bind"] = bind;
    // The name is stored only when given, so a descriptor without one lacks the entry altogether
    // instead of holding an empty text.
    if (!did.empty()) d["__descriptor_name__"] = did;
    return d;
}

// The list is stored with the type it was passed in. That matters to the tests, which use both
// std::vector<any_map> and std::vector<boost::any> as nested lists.
any_map nested(const std::string& type, const std::string& bind, const boost::any& list,
               const std::string& did = "") {
    any_map d = desc(type, bind, did);
    d["parameter_map"] = list;
    return d;
}

any_map entries(std::initializer_list<std::pair<const std::string, boost::any>> items) {
    return any_map(items);
}

std::vector<std::string> bindsOf(const ci::ParameterMapVector& list) {
    std::vector<std::string> binds;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        // The dash marks an element whose bind cannot be read, such as one that holds no map.
        // get_param leaves the variable as it is in that case.
        std::string bind = "-";
        ci::get_param("bind", list[i], bind);
        binds.push_back(bind);
    }
    return binds;
}

// Descriptor tree used by the path lookups:
//   f: float
//   m: parameter_map, list of maps
//      x: int
//      n: parameter_map, list of values
//         y: int; a text that holds no map; z: int
//   e: parameter_map with an empty list
struct Tree {
    std::vector<any_map> top;

    // Built from the innermost list outwards, because each boost::any takes a copy. The local
    // lists are not the ones in the tree, so tests must take addresses through mList() and
    // nList().
    Tree() {
        const std::vector<boost::any> nList{boost::any(desc("int", "y")), boost::any(std::string("junk")),
                                            boost::any(desc("int", "z"))};
        const std::vector<any_map> mList{desc("int", "x"), nested("parameter_map", "n", nList)};
        top = {desc("float", "f"), nested("parameter_map", "m", mList),
               nested("parameter_map", "e", std::vector<any_map>{})};
    }

    // The cast to a reference reaches the list stored in the tree instead of copying it, and
    // throws if the entry has another type.
    std::vector<any_map>& mList() { return boost::any_cast<std::vector<any_map>&>(top[1].at("parameter_map")); }
    std::vector<boost::any>& nList() {
        // Relies on n being the last descriptor of m. A test that inserts into m must do so in
        // front of n, as EraseAndInsertAlongPaths does with position 0.
        return boost::any_cast<std::vector<boost::any>&>(mList().back().at("parameter_map"));
    }
};

// ---- descriptor lists along bind paths ----

TEST(BindPathDescriptors, SubDescriptorsByBindPath) {
    Tree t;
    const ci::ParameterMapVector top(t.top);

    // An empty path means the list that was passed in. Comparing addresses here and below shows
    // that the result is a view of the stored list and not a copy.
    const ci::ParameterMapVector same = ci::getSubDescriptorsByBindPath(top, Path{});
    EXPECT_EQ(&t.top, same.mapVector());

    const ci::ParameterMapVector m = ci::getSubDescriptorsByBindPath(top, Path{"m"});
    EXPECT_EQ(&t.mList(), m.mapVector());
    // The list below n holds boost::any elements, so the view exposes it through anyVector() and
    // not mapVector().
    const ci::ParameterMapVector n = ci::getSubDescriptorsByBindPath(top, Path{"m", "n"});
    EXPECT_EQ(&t.nList(), n.anyVector());

    // Paths that lead to no descriptors: a leaf, an unknown bind at either level, a step through
    // the leaf x, the empty list of e, a step into that empty list, and the text element that is
    // no map.
    for (const Path& path : {Path{"f"}, Path{"q"}, Path{"m", "q"}, Path{"m", "x", "y"}, Path{"e"},
                             Path{"e", "a"}, Path{"m", "n", "junk"}}) {
        const ci::ParameterMapVector none = ci::getSubDescriptorsByBindPath(top, path);
        EXPECT_EQ(0u, none.size()) << path.back();
    }
}

TEST(BindPathDescriptors, ByBindAndByDescriptorId) {
    any_map intBind = desc("int", "");
    // Replaces the text bind with a number, which must match neither "5" nor the empty text.
    intBind["bind"] = 5;
    any_map noBind;
    noBind["type"] = std::string("int");
    const std::vector<any_map> list{noBind, intBind, desc("int", "a", "one"), desc("int", "", "two"),
                                    desc("int", "a", "three")};
    // The first match wins, so "a" gives 2 and not 4. The empty bind gives 3: elements 0 and 1,
    // with no bind and a numeric one, do not count as empty.
    const std::pair<std::string, int> byBind[] = {{"a", 2}, {"", 3}, {"b", -1}, {"5", -1}};
    for (const auto& c : byBind) EXPECT_EQ(c.second, ci::getDescriptorByBind(c.first, list)) << c.first;
    // Searching for an empty name gives -1 although the first two descriptors have no name: a
    // missing name is not a match.
    const std::pair<std::string, int> byId[] = {{"one", 2}, {"three", 4}, {"", -1}, {"four", -1}};
    for (const auto& c : byId) EXPECT_EQ(c.second, ci::getDescriptorByDID(c.first, list)) << c.first;
    EXPECT_EQ(-1, ci::getDescriptorByBind("a", std::vector<any_map>{}));
}

TEST(BindPathDescriptors, DescriptorByBindPathPointsIntoTheList) {
    Tree t;
    // The expected values are addresses inside the tree, so a lookup that returned an equal copy
    // would fail. For y and z the address is that of the map held inside the boost::any element.
    struct Case {
        Path path;
        const any_map* expected;
    } cases[] = {
        {{}, nullptr},
        {{"f"}, &t.top[0]},
        {{"m"}, &t.top[1]},
        {{"m", "x"}, &t.mList()[0]},
        {{"m", "n"}, &t.mList()[1]},
        {{"m", "n", "y"}, boost::any_cast<any_map>(&t.nList()[0])},
        {{"m", "n", "z"}, boost::any_cast<any_map>(&t.nList()[2])},
        {{"m", "n", "junk"}, nullptr},
        {{"m", "q"}, nullptr},
        {{"x"}, nullptr},
        {{"f", "x"}, nullptr},
        {{"e", "x"}, nullptr},
    };
    for (const Case& c : cases) {
        // path.back() is undefined on an empty vector, hence the separate label for the empty
        // path.
        EXPECT_EQ(c.expected, ci::getDescriptorByBindPath(t.top, c.path))
            << (c.path.empty() ? std::string("(empty)") : c.path.back());
    }
}

TEST(BindPathDescriptors, DescriptorFromListOfValuesIsTheElementsOwnMap) {
    // Two lists of values: each lookup hands back the element's own map, so an earlier result
    // keeps showing its descriptor after a later lookup, and writes reach the list.
    std::vector<any_map> top{
        nested("parameter_map", "p", std::vector<boost::any>{boost::any(desc("int", "a"))}),
        nested("parameter_map", "q", std::vector<boost::any>{boost::any(desc("float", "b"))})};
    any_map* a = ci::getDescriptorByBindPath(top, Path{"p", "a"});
    any_map* b = ci::getDescriptorByBindPath(top, Path{"q", "b"});
    ASSERT_TRUE(a && b);
    ASSERT_NE(a, b);
    std::string type;
    ASSERT_TRUE(ci::get_param("type", *a, type));
    EXPECT_EQ("int", type);

    ci::set_param<bool>("read_only", *a, true);
    // Reads the list again from the top instead of going through the pointer a, which shows that
    // the flag was written into the stored element.
    const std::vector<boost::any>& p = boost::any_cast<const std::vector<boost::any>&>(top[0].at("parameter_map"));
    EXPECT_EQ(1u, boost::any_cast<const any_map&>(p[0]).count("read_only"));
}

TEST(BindPathDescriptors, EraseByBindAndDescriptorId) {
    // Three descriptors with bind w, named a, named b and unnamed, around two others.
    const std::vector<any_map> original{desc("int", "v"), desc("int", "w", "a"), desc("int", "w", "b"),
                                        desc("int", "w"), desc("int", "u")};
    struct Case {
        // An empty did removes every descriptor with the bind. A given did removes the one of that
        // name and also the unnamed one: "b" leaves only w:a, while "c", which names none of them,
        // still removes the unnamed w.
        std::string bind, did;
        std::vector<std::string> kept;  // binds, with the names of the w descriptors
    } cases[] = {
        {"w", "b", {"v", "w:a", "u"}},
        {"w", "", {"v", "u"}},
        {"w", "c", {"v", "w:a", "w:b", "u"}},
        {"x", "", {"v", "w:a", "w:b", "w:", "u"}},
    };
    // Writes a w descriptor as bind and name, so the unnamed one becomes "w:". The name is
    // declared inside the loop and thus starts empty for each element.
    auto label = [](const ci::ParameterMapVector& list) {
        std::vector<std::string> out;
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            std::string bind, name;
            ci::get_param("bind", list[i], bind);
            if (bind == "w") {
                ci::get_param("__descriptor_name__", list[i], name);
                bind += ":" + name;
            }
            out.push_back(bind);
        }
        return out;
    };
    for (const Case& c : cases) {
        // Each case works on a fresh copy, since the erasure changes the list behind the view.
        std::vector<any_map> maps = original;
        ci::eraseDescriptorByBind(c.bind, ci::ParameterMapVector(maps), c.did);
        EXPECT_EQ(c.kept, label(maps)) << c.bind << "/" << c.did;

        // The same descriptors as a list of values, with a text in front that the erasure has to
        // step over without losing or misplacing elements.
        std::vector<boost::any> values(original.begin(), original.end());
        values.insert(values.begin(), boost::any(std::string("junk")));
        ci::eraseDescriptorByBind(c.bind, ci::ParameterMapVector(values), c.did);
        ASSERT_EQ(c.kept.size() + 1, values.size()) << c.bind << "/" << c.did;
        EXPECT_TRUE(boost::any_cast<std::string>(&values[0])) << "the element that holds no map stays";
        // The text is removed before comparing, because label would add an entry for it that the
        // expected list does not have.
        values.erase(values.begin());
        EXPECT_EQ(c.kept, label(ci::ParameterMapVector(values))) << c.bind << "/" << c.did << " (values)";
    }
    ci::eraseDescriptorByBind("w", ci::ParameterMapVector(), "");  // views nothing: no effect
}

TEST(BindPathDescriptors, EraseAndInsertAlongPaths) {
    Tree t;
    ci::ParameterMapVector top(t.top);

    // Only y leaves the innermost list. The text element and z remain, which bindsOf shows as "-"
    // and "z".
    ci::eraseDescriptorByBindPath(top, Path{"m", "n", "y"}, "");
    ASSERT_EQ(2u, t.nList().size());
    EXPECT_EQ((std::vector<std::string>{"-", "z"}), bindsOf(ci::ParameterMapVector(t.nList())));
    // An empty path names no descriptor and q does not exist, so neither call may change the three
    // top descriptors.
    ci::eraseDescriptorByBindPath(top, Path{}, "");
    ci::eraseDescriptorByBindPath(top, Path{"q", "x"}, "");
    EXPECT_EQ(3u, t.top.size());
    // With a path of one element the erasure acts on the passed list itself.
    ci::eraseDescriptorByBindPath(top, Path{"f"}, "");
    EXPECT_EQ((std::vector<std::string>{"m", "e"}), bindsOf(top));

    // A second tree is needed because the erasures above have already changed the first.
    Tree u;
    ci::ParameterMapVector utop(u.top);
    struct Case {
        Path path;
        // The cases run in order on one tree, and their insertions add up. Both -1 and 99 append:
        // n goes from y, text, z to the same list with two new entries at its end.
        int pos;
        bool inserted;
    } cases[] = {
        {{"m"}, 0, true}, {{"m", "n"}, -1, true}, {{"m", "n"}, 99, true},
        {{"e"}, 0, false}, {{}, 0, false}, {{"f"}, 0, false}, {{"q"}, 0, false},
    };
    for (const Case& c : cases) {
        // The empty list of e takes no insertion, and neither does the empty path, so the top list
        // cannot be extended this way.
        EXPECT_EQ(c.inserted, ci::insertDescriptorByBindPath(utop, desc("bool", "new"), c.path, c.pos))
            << (c.path.empty() ? std::string("(empty)") : c.path.back());
    }
    EXPECT_EQ((std::vector<std::string>{"new", "x", "n"}), bindsOf(ci::ParameterMapVector(u.mList())));
    EXPECT_EQ((std::vector<std::string>{"y", "-", "z", "new", "new"}), bindsOf(ci::ParameterMapVector(u.nList())));
    EXPECT_TRUE(boost::any_cast<any_map>(&u.nList()[3])) << "inserted into a list of values as a value";
    // The refused insertions must have left no trace, neither in the top list nor in the shared
    // empty vector checked next.
    EXPECT_EQ(3u, u.top.size());
    EXPECT_TRUE(ci::g_emptyDefinitionsVector.empty());
}

// ---- parameter maps along keys and paths ----

any_map sampleParams() {
    // Three levels deep, with a number on each level and a text at the top, so that paths can end
    // on a map, end on a value or try to pass through one.
    return entries({{"a", 1},
                    {"m", entries({{"x", 2}, {"n", entries({{"y", 3}})}})},
                    {"s", std::string("text")}});
}

TEST(BindPathParams, SubParameterMapByKeyAndPath) {
    any_map params = sampleParams();
    // References into params, whose addresses serve as the expected results below. Replacing "m"
    // or "n" would make them dangle.
    any_map& m = boost::any_cast<any_map&>(params["m"]);
    any_map& n = boost::any_cast<any_map&>(m["n"]);
    // The pointer to const selects the const overloads, which must find the same maps as the
    // others.
    const any_map* cparams = &params;

    EXPECT_EQ(&m, ci::getSubParameterMap(&params, std::string("m")));
    EXPECT_EQ(&m, ci::getSubParameterMap(cparams, std::string("m")));
    // A key that exists but holds a number is treated like a missing key.
    EXPECT_EQ(nullptr, ci::getSubParameterMap(&params, std::string("a")));
    EXPECT_EQ(nullptr, ci::getSubParameterMap(cparams, std::string("q")));
    // The cast gives the null pointer a type, which settles whether the const or the non-const
    // overload is called.
    EXPECT_EQ(nullptr, ci::getSubParameterMap(static_cast<any_map*>(nullptr), std::string("m")));

    // An empty path gives null and not the root map, and a path that ends on a number gives null
    // as well.
    struct Case {
        Path path;
        const any_map* expected;
    } cases[] = {
        {{}, nullptr}, {{"m"}, &m}, {{"m", "n"}, &n}, {{"m", "x"}, nullptr},
        {{"m", "n", "y"}, nullptr}, {{"q", "n"}, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ci::getSubParameterMap(&params, c.path)) << c.path.size();
        EXPECT_EQ(c.expected, ci::getSubParameterMap(cparams, c.path)) << c.path.size();
    }
}

TEST(BindPathParams, SubParameterMapByReference) {
    any_map params = sampleParams();
    const any_map& cparams = params;
    bool found = false;

    EXPECT_EQ(&boost::any_cast<any_map&>(params["m"]), &ci::getSubParameterMap("m", params, &found));
    EXPECT_TRUE(found);
    // A miss on a const map returns the shared empty map itself, so the address can be compared.
    // The key "a" counts as a miss because it holds a number.
    EXPECT_EQ(&ci::emptyParameterMap, &ci::getSubParameterMap("a", cparams, &found));
    EXPECT_FALSE(found);
    // The found flag may be left out.
    EXPECT_EQ(&boost::any_cast<any_map&>(params["m"]), &ci::getSubParameterMap("m", cparams));

    // What a caller writes into the map of a miss reaches neither the map nor a later miss.
    any_map& miss = ci::getSubParameterMap("q", params, &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(miss.empty());
    miss["junk"] = 1;
    EXPECT_TRUE(ci::getSubParameterMap("a", params, &found).empty());
    EXPECT_EQ(0u, params.count("q"));
    // The write into the earlier miss must not have reached the shared map that the const overload
    // returns.
    EXPECT_TRUE(ci::emptyParameterMap.empty());
}

TEST(BindPathParams, HasParameter) {
    const any_map params = sampleParams();
    struct Case {
        // The last step may hold a value of any type, as "s" and "m" show, but each step before it
        // must hold a map. {"a", "x"} fails because "a" is a number.
        Path path;
        bool has;
    } cases[] = {
        {{}, false}, {{"a"}, true}, {{"s"}, true}, {{"m"}, true}, {{"q"}, false},
        {{"m", "x"}, true}, {{"m", "n", "y"}, true}, {{"m", "q"}, false},
        {{"a", "x"}, false}, {{"q", "x"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.has, ci::hasParameter(params, c.path)) << c.path.size();
    EXPECT_FALSE(ci::hasParameter(any_map(), Path{}));
}

TEST(BindPathParams, FindParameterByBindIsDepthFirstInKeyOrder) {
    // "a" holds a map with x, and x stands at the top too: the nested one comes first.
    any_map params = entries({{"a", entries({{"x", 1}})}, {"x", 2}, {"z", entries({{"deep", 3}})}});
    // The search hands back the address of the stored boost::any, so the checks below compare
    // pointers and later write through this one.
    boost::any* out = nullptr;
    ASSERT_TRUE(ci::findParameterByBind(params, "x", &out));
    EXPECT_EQ(&boost::any_cast<any_map&>(params["a"])["x"], out);

    // A key that holds a map can itself be the result; the search does not look at leaves alone.
    ASSERT_TRUE(ci::findParameterByBind(params, "a", &out));
    EXPECT_EQ(&params["a"], out);
    // "deep" stands only inside "z", so the search has to go through the whole map before it gets
    // there.
    ASSERT_TRUE(ci::findParameterByBind(params, "deep", &out));
    *out = 30;
    EXPECT_EQ(30, boost::any_cast<int>(boost::any_cast<any_map&>(params["z"])["deep"]));

    // Pointing out at a known object first makes it visible that a miss leaves the caller's
    // pointer unchanged.
    boost::any marker;
    out = &marker;
    EXPECT_FALSE(ci::findParameterByBind(params, "missing", &out));
    EXPECT_EQ(&marker, out);
}

// ---- walks ----

TEST(BindPathWalks, EnumerateOverDescriptors) {
    const std::vector<any_map> inner{desc("int", "x"), desc("int", "y")};
    // A descriptor without a type: its value t = 3 must not be visited.
    any_map noType;
    noType["bind"] = std::string("t");
    const std::vector<any_map> descriptors{
        desc("int", "a"),
        nested("parameter_map", "m", inner),
        nested("multi_map", "mm", inner),
        noType,
        desc("int", "absent"),
        nested("parameter_map", "unlisted", 1),  // no nested list: not walked into
    };
    // "free" and the z inside m have no descriptor and are passed over, just as the descriptor
    // "absent" is passed over for want of a value.
    any_map params = entries({
        {"a", 1},
        {"free", 2},
        {"t", 3},
        {"m", entries({{"x", 4}, {"y", 5}, {"z", 6}})},
        {"mm", entries({{"x", 7}, {"x 1", 8}, {"y 2", 9}, {"x 4", 10}})},
        {"unlisted", entries({{"x", 11}})},
    });
    std::vector<std::string> visited;
    ci::enumerateParameters(
        params, descriptors,
        [&](boost::any& value, const std::string& key, const any_map& descriptor) {
            std::string bind;
            ci::get_param("bind", descriptor, bind);
            // The pointer form of the cast gives null for another type instead of throwing, so a
            // map is recorded as "map".
            const int* number = boost::any_cast<int>(&value);
            visited.push_back(key + "(" + bind + ")=" + (number ? std::to_string(*number) : "map"));
        },
        false);
    // The multi map has four entries: " 1" ... " 4" are looked for, the plain bind is not.
    const std::vector<std::string> expected{"a(a)=1", "m(m)=map", "x(x)=4", "y(y)=5", "mm(mm)=map",
                                            "x 1(x)=8", "x 4(x)=10", "y 2(y)=9", "unlisted(unlisted)=map"};
    // The order follows the descriptors, with a map visited before its contents. In mm, x is tried
    // with " 1" to " 4" and found at 1 and 4, then y is found at 2. The plain x = 7 is not
    // reported, nor is the x inside "unlisted".
    EXPECT_EQ(expected, visited);
}

TEST(BindPathWalks, EnumerateMultiKeys) {
    // With the last argument true, the top level is read like a multi map: the numbered keys are
    // visited and the plain "w" is not.
    any_map params = entries({{"w 1", 1}, {"w 2", 2}, {"w", 0}});
    std::vector<std::string> keys;
    ci::enumerateParameters(params, std::vector<any_map>{desc("int", "w")},
                            [&](boost::any&, const std::string& key, const any_map&) { keys.push_back(key); },
                            true);
    EXPECT_EQ((std::vector<std::string>{"w 1", "w 2"}), keys);
}

TEST(BindPathWalks, VisitorMayReplaceValues) {
    const std::vector<any_map> descriptors{nested("parameter_map", "m", std::vector<any_map>{desc("int", "x")})};
    any_map params = entries({{"m", entries({{"x", 1}})}});
    int visits = 0;
    ci::enumerateParameters(
        params, descriptors,
        [&](boost::any& value, const std::string&, const any_map&) {
            ++visits;
            if (boost::any_cast<any_map>(&value)) value = 5;  // the map is gone before the walk goes in
        },
        false);
    // One visit means that x was never reached: the walk has to look at the value again after the
    // visitor returns, instead of keeping a pointer to the old map.
    EXPECT_EQ(1, visits);
    EXPECT_EQ(5, boost::any_cast<int>(params["m"]));

    // Values written by the visitor are kept.
    any_map doubled = entries({{"a", 1}, {"m", entries({{"b", 2}})}});
    // This overload takes no descriptors and also passes the maps themselves to the visitor, so
    // the cast to int gives null for "m" and the body is skipped.
    ci::enumerateParameters(doubled, [](boost::any& v) {
        if (int* i = boost::any_cast<int>(&v)) *i *= 10;
    });
    EXPECT_EQ(10, boost::any_cast<int>(doubled["a"]));
    EXPECT_EQ(20, boost::any_cast<int>(boost::any_cast<any_map&>(doubled["m"])["b"]));
}

TEST(BindPathWalks, EnumerateAllValuesAndParents) {
    any_map params = entries({{"a", entries({{"x", 1}, {"y", entries({{"z", 2}})}})}, {"b", 3}});
    std::vector<std::string> order;
    ci::enumerateParameters(params, [&](boost::any& v) {
        const int* i = boost::any_cast<int>(&v);
        order.push_back(i ? std::to_string(*i) : "map");
    });
    // Each map comes before its contents, and keys are taken in order: a, its x = 1, its y, the z
    // = 2 inside y, and then b = 3.
    EXPECT_EQ((std::vector<std::string>{"map", "1", "map", "2", "3"}), order);

    // Stands in as the parent of the top-level values, because params itself is not held in a
    // boost::any. The walk only passes its address on.
    boost::any root;
    any_map& a = boost::any_cast<any_map&>(params["a"]);
    std::vector<std::pair<const boost::any*, const boost::any*>> pairs;
    ci::enumerateParametersWithParent(root, params, [&](boost::any& parent, boost::any& value) {
        pairs.emplace_back(&parent, &value);
    });
    // The parent is the boost::any that holds the enclosing map, not the map inside it. For z that
    // is a["y"], and after it the walk returns to the root for b.
    const std::vector<std::pair<const boost::any*, const boost::any*>> expected{
        {&root, &params["a"]}, {&params["a"], &a["x"]}, {&params["a"], &a["y"]},
        {&a["y"], &boost::any_cast<any_map&>(a["y"])["z"]}, {&root, &params["b"]}};
    EXPECT_EQ(expected, pairs);
}

TEST(BindPathWalks, EmptyVisitorThrowsOnlyWhenThereIsSomethingToVisit) {
    any_map empty;
    boost::any root;
    // Calling an empty boost::function throws bad_function_call, so the absence of an exception
    // shows that the visitor was not called.
    EXPECT_NO_THROW(ci::enumerateParameters(empty, boost::function<void(boost::any&)>()));
    EXPECT_NO_THROW(ci::enumerateParametersWithParent(root, empty, boost::function<void(boost::any&, boost::any&)>()));
    // There is a descriptor here but no value for it, so nothing is visited.
    EXPECT_NO_THROW(ci::enumerateParameters(
        empty, std::vector<any_map>{desc("int", "a")},
        boost::function<void(boost::any&, const std::string&, const any_map&)>(), false));

    // One entry is enough to make each of the three walks call its visitor.
    any_map params = entries({{"a", 1}});
    EXPECT_THROW(ci::enumerateParameters(params, boost::function<void(boost::any&)>()), boost::bad_function_call);
    EXPECT_THROW(ci::enumerateParametersWithParent(root, params, boost::function<void(boost::any&, boost::any&)>()),
                 boost::bad_function_call);
    EXPECT_THROW(ci::enumerateParameters(params, std::vector<any_map>{desc("int", "a")},
                                         boost::function<void(boost::any&, const std::string&, const any_map&)>(),
                                         false),
                 boost::bad_function_call);
}

// ---- descriptor and value helpers ----

TEST(DescriptorHelpers, Choices) {
    typedef std::vector<std::pair<std::wstring, std::string>> Wide;
    // The shown text may also be UTF-8 and is then converted to wide characters: the two bytes C3
    // A9 become the single character U+00E9.
    typedef std::vector<std::pair<std::string, std::string>> Narrow;
    // Put into the output before each call. If it is still there afterwards, the function wrote
    // nothing; an empty result means that an empty list was found and copied.
    const Wide preset{{L"old", "o"}};
    struct Case {
        boost::any choices;  // empty: no "choices" entry
        Wide expected;
        const char* what;
    } cases[] = {
        {Wide{{L"One", "1"}, {L"Two", "2"}}, Wide{{L"One", "1"}, {L"Two", "2"}}, "wide shown texts"},
        {Narrow{{"caf\xC3\xA9", "c"}, {"b", "b"}}, Wide{{L"caf\u00E9", "c"}, {L"b", "b"}}, "UTF-8 shown texts"},
        {Narrow{}, Wide{}, "an empty narrow list empties the output"},
        {boost::any(), preset, "no choices"},
        {std::vector<std::wstring>{L"x"}, preset, "choices of another type"},
    };
    for (const Case& c : cases) {
        any_map d = desc("choice", "c");
        if (!c.choices.empty()) d["choices"] = c.choices;
        Wide out = preset;
        ci::getDescriptorChoices(d, out);
        EXPECT_EQ(c.expected, out) << c.what;
    }
}

TEST(DescriptorHelpers, AddDescriptorAndParam) {
    std::vector<any_map> descriptors{desc("int", "first")};
    // The parameter already exists with another type, so the test also covers overwriting: the
    // text has to give way to the float.
    any_map params = entries({{"v", std::string("old")}});
    // The f suffix matters: boost::any_cast needs the exact type, and a double here would make the
    // casts to float below throw.
    boost::any value = 2.5f;
    ci::addDescriptorAndParam(descriptors, params, L"Width", "v", "float", L"mm", L"%.2f", value);

    ASSERT_EQ(2u, descriptors.size());
    const any_map& d = descriptors[1];
    EXPECT_EQ(std::wstring(L"Width"), boost::any_cast<std::wstring>(d.at("name")));
    EXPECT_EQ("v", boost::any_cast<std::string>(d.at("bind")));
    EXPECT_EQ("v", boost::any_cast<std::string>(d.at("__tag__")));
    EXPECT_EQ("float", boost::any_cast<std::string>(d.at("type")));
    EXPECT_EQ(std::wstring(L"mm"), boost::any_cast<std::wstring>(d.at("unit")));
    EXPECT_EQ(std::wstring(L"%.2f"), boost::any_cast<std::wstring>(d.at("format")));
    EXPECT_EQ(2.5f, boost::any_cast<float>(d.at("default")));
    // Seven entries are the seven read above, so an additional entry in the descriptor would be
    // noticed.
    EXPECT_EQ(7u, d.size());
    EXPECT_EQ(2.5f, boost::any_cast<float>(params.at("v")));
    // The caller's value must survive the call and not be moved from.
    EXPECT_EQ(2.5f, boost::any_cast<float>(value));
}

TEST(DescriptorHelpers, ParameterMapToGrid) {
    const std::vector<any_map> columns{desc("int", "c")};
    struct Case {
        any_map descriptor;
        bool becomesGrid;
        const char* what;
    } cases[] = {
        {nested("parameter_map", "m", columns), true, "list of maps"},
        {nested("parameter_map", "m", std::vector<boost::any>{boost::any(desc("int", "c"))}), true,
         "list of values"},
        {[&] { any_map d = desc("grid", "g"); d["grid_cols"] = columns; return d; }(), true, "already a grid"},
        {desc("parameter_map", "m"), false, "no nested list"},
        {nested("parameter_vector", "v", desc("int", "c")), false, "an element descriptor is no list"},
    };
    // Taken by value, since the conversion edits the descriptor in place.
    for (Case c : cases) {
        const any_map before = c.descriptor;
        ci::parameterMapToGridDescriptorRow(c.descriptor);
        if (!c.becomesGrid) {
            // boost::any has no equality operator, so the maps cannot be compared directly. Size
            // and type serve as the sign that nothing was changed.
            EXPECT_EQ(before.size(), c.descriptor.size()) << c.what;
            EXPECT_EQ(boost::any_cast<std::string>(before.at("type")),
                      boost::any_cast<std::string>(c.descriptor.at("type"))) << c.what;
            continue;
        }
        EXPECT_EQ("grid", boost::any_cast<std::string>(c.descriptor.at("type"))) << c.what;
        // The nested list moves from "parameter_map" to "grid_cols" and must not remain under both
        // keys.
        EXPECT_EQ(0u, c.descriptor.count("parameter_map")) << c.what;
        // The columns are expected as a vector of maps even in the case that started from a list
        // of values.
        const std::vector<any_map>* cols = boost::any_cast<std::vector<any_map>>(&c.descriptor.at("grid_cols"));
        ASSERT_TRUE(cols) << c.what;
        EXPECT_EQ((std::vector<std::string>{"c"}), bindsOf(ci::ParameterMapVector(*cols))) << c.what;
    }

    // The matching change on the value side: a map turns into a grid of one row that contains it.
    boost::any row = entries({{"c", 1}});
    ci::parameterMapToGridParameterRow(row);
    const std::vector<any_map>* rows = boost::any_cast<std::vector<any_map>>(&row);
    ASSERT_TRUE(rows);
    ASSERT_EQ(1u, rows->size());
    EXPECT_EQ(1, boost::any_cast<int>(rows->front().at("c")));
    // A value that is no map is left as it was.
    boost::any notMap = 4;
    ci::parameterMapToGridParameterRow(notMap);
    EXPECT_EQ(4, boost::any_cast<int>(notMap));
}

TEST(DescriptorHelpers, MergeParameterMap) {
    // The source and each target share y, so the merges below show both the adding of x and the
    // treatment of a clash.
    const any_map source = nested("parameter_map", "s", std::vector<any_map>{desc("int", "x"), desc("int", "y")});
    const boost::any sourceValue = entries({{"x", 1}, {"y", 2}});

    // Into a nested map: missing entries added, present ones kept, descriptors appended.
    any_map target = nested("parameter_map", "t", std::vector<any_map>{desc("int", "y")});
    boost::any targetValue = entries({{"y", 20}});
    EXPECT_TRUE(ci::mergeParameterMap(source, sourceValue, target, targetValue));
    // Descriptors are appended without looking for duplicates, so y stands in the list twice
    // although its value is merged only once.
    EXPECT_EQ((std::vector<std::string>{"y", "x", "y"}), bindsOf(ci::getParameterSubDefinitions(target)));
    const any_map& merged = boost::any_cast<const any_map&>(targetValue);
    EXPECT_EQ(1, boost::any_cast<int>(merged.at("x")));
    // The target's own 20 wins over the source's 2.
    EXPECT_EQ(20, boost::any_cast<int>(merged.at("y")));

    // Into a grid: the first row receives the missing entries.
    any_map grid = desc("grid", "g");
    grid["grid_cols"] = std::vector<any_map>{desc("int", "y")};
    boost::any rows = std::vector<any_map>{entries({{"y", 20}}), entries({{"y", 30}})};
    EXPECT_TRUE(ci::mergeParameterMap(source, sourceValue, grid, rows));
    // One column plus the two from the source. As with the nested map, y is not filtered out.
    EXPECT_EQ(3u, ci::getParameterSubDefinitions(grid).size());
    const std::vector<any_map>& r = boost::any_cast<const std::vector<any_map>&>(rows);
    EXPECT_EQ(2u, r[0].size());
    EXPECT_EQ(1, boost::any_cast<int>(r[0].at("x")));
    EXPECT_EQ(20, boost::any_cast<int>(r[0].at("y")));
    // The second row still has only its y: the missing x is not spread over all rows.
    EXPECT_EQ(1u, r[1].size());
    // A grid without rows is no failure, and no row is created to hold the source's values.
    boost::any noRows = std::vector<any_map>{};
    EXPECT_TRUE(ci::mergeParameterMap(source, sourceValue, grid, noRows));
    EXPECT_TRUE(boost::any_cast<const std::vector<any_map>&>(noRows).empty());

    // Failures.
    any_map untouched = nested("parameter_map", "t", std::vector<any_map>{});
    boost::any untouchedValue = entries({});
    // The source value is no map, and this is found before anything is merged, so both the list
    // and the value of the target stay empty.
    EXPECT_FALSE(ci::mergeParameterMap(source, boost::any(3), untouched, untouchedValue));
    EXPECT_TRUE(ci::getParameterSubDefinitions(untouched).empty());
    EXPECT_TRUE(boost::any_cast<const any_map&>(untouchedValue).empty());

    // Unlike the case above, this failure has a side effect: a false result does not mean that the
    // target's descriptor is unchanged.
    boost::any wrongValue = 3;
    EXPECT_FALSE(ci::mergeParameterMap(source, sourceValue, untouched, wrongValue));
    EXPECT_EQ(2u, ci::getParameterSubDefinitions(untouched).size()) << "the list is merged before the value is checked";
    // Grid rows have to be a vector of maps; a vector of boost::any is refused even when it is
    // empty.
    boost::any valuesRows = std::vector<boost::any>{};
    EXPECT_FALSE(ci::mergeParameterMap(source, sourceValue, grid, valuesRows));

    // Another target type: only the list is merged.
    any_map other = desc("int", "i");
    boost::any otherValue = 1;
    EXPECT_TRUE(ci::mergeParameterMap(source, sourceValue, other, otherValue));
    EXPECT_EQ(1, boost::any_cast<int>(otherValue));
    // An int descriptor has no nested list to begin with, and the merge must not give it one.
    EXPECT_EQ(0u, other.count("parameter_map"));
}

TEST(DescriptorHelpers, MergeSubParameterMap) {
    const std::vector<any_map> mInner{desc("int", "x"), desc("int", "y")};
    // Two descriptors share the bind m, a map named "a" and a float. The y beside them clashes
    // with the y inside m.
    const any_map original = nested(
        "parameter_map", "p",
        std::vector<boost::any>{boost::any(desc("int", "y")), boost::any(nested("parameter_map", "m", mInner, "a")),
                                boost::any(desc("float", "m"))});
    const boost::any originalValue =
        entries({{"m", entries({{"x", 1}, {"y", 2}})}, {"y", 5}});

    any_map d = original;
    boost::any value = originalValue;
    // Lifts the contents of m one level up and removes m. The value goes from m{x 1, y 2}, y 5 to
    // x 1, y 5: the outer y is kept, and two entries remain.
    ASSERT_TRUE(ci::mergeSubParameterMap("m", d, value));
    const any_map& v = boost::any_cast<const any_map&>(value);
    EXPECT_EQ(2u, v.size());
    EXPECT_EQ(1, boost::any_cast<int>(v.at("x")));
    EXPECT_EQ(5, boost::any_cast<int>(v.at("y")));
    // Every descriptor of m is gone (the float alternative too); the nested ones stand at the end.
    EXPECT_EQ((std::vector<std::string>{"y", "x", "y"}), bindsOf(ci::getParameterSubDefinitions(d)));

    // Each case breaks one condition for the merge, and each has its own copy of descriptor and
    // value, so the failures do not affect one another.
    struct Failure {
        std::string bind;
        any_map descriptor;
        boost::any value;
        const char* what;
    } failures[] = {
        {"m", [&] { any_map x = original; x["type"] = std::string("multi_map"); return x; }(), originalValue,
         "not a parameter_map"},
        {"m", original, boost::any(entries({{"m", 3}})), "the nested value is no map"},
        {"m", original, boost::any(4), "the value is no map"},
        {"y", original, boost::any(entries({{"y", entries({})}})), "the nested descriptor is no parameter_map"},
        {"q", original, boost::any(entries({{"q", entries({})}})), "no nested descriptor"},
    };
    for (Failure& f : failures) {
        // Measured before the call, to show that a failed merge changes nothing. This differs from
        // mergeParameterMap, which can fail after it has extended the list.
        const std::size_t listSize = ci::getParameterSubDefinitions(f.descriptor).size();
        const boost::any before = f.value;
        EXPECT_FALSE(ci::mergeSubParameterMap(f.bind, f.descriptor, f.value)) << f.what;
        EXPECT_EQ(listSize, ci::getParameterSubDefinitions(f.descriptor).size()) << f.what;
        // Contents cannot be compared through boost::any, so the check uses the held type and, for
        // a map, the number of entries.
        EXPECT_EQ(before.type(), f.value.type()) << f.what;
        if (const any_map* m = boost::any_cast<any_map>(&f.value)) {
            EXPECT_EQ(boost::any_cast<const any_map&>(before).size(), m->size()) << f.what;
        }
    }
}

TEST(DescriptorHelpers, CopyAndInsertOverwrite) {
    const std::vector<boost::any> values{boost::any(entries({{"a", 1}})), boost::any(std::string("t")),
                                         boost::any(entries({{"b", 2}}))};
    // The stale entry shows whether copy replaces the output or adds to it.
    std::vector<any_map> maps{entries({{"stale", 0}})};
    ci::copy(values, maps);
    // The text among the three values is left out and leaves no gap, so b moves up from index 2 to
    // index 1.
    ASSERT_EQ(2u, maps.size());
    EXPECT_EQ(1, boost::any_cast<int>(maps[0].at("a")));
    EXPECT_EQ(2, boost::any_cast<int>(maps[1].at("b")));
    // An empty source still clears the output instead of leaving the earlier maps in place.
    ci::copy(std::vector<boost::any>{}, maps);
    EXPECT_TRUE(maps.empty());

    any_map target = entries({{"a", 1}, {"b", std::string("old")}});
    // b is replaced although its type changes from text to number, c is added, and a, which the
    // source lacks, stays.
    ci::insertOverwrite(entries({{"b", 2}, {"c", 3}}), target);
    EXPECT_EQ(3u, target.size());
    EXPECT_EQ(1, boost::any_cast<int>(target.at("a")));
    EXPECT_EQ(2, boost::any_cast<int>(target.at("b")));
    EXPECT_EQ(3, boost::any_cast<int>(target.at("c")));
    // Source and target are the same map here, which must not lose or double entries.
    ci::insertOverwrite(target, target);
    EXPECT_EQ(3u, target.size());
}

}  // namespace
