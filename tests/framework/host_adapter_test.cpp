// The host adapter and the Ruby utility functions against the real interpreter, run inside this
// test process, with the host stand-in loaded for the functions that talk to a model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/host_interface.h"
#include "framework/ruby_utils.h"
#include "framework/sketchup_extension.h"
#include "support/embedded_ruby.h"

namespace {

class HostAdapter : public ::testing::Test {
protected:
    // The interpreter is started once for the suite and stays up between tests, so modules that
    // one test defines are still there for the next.
    static void SetUpTestSuite() { s_ready = carvex_test::start_ruby_with_stand_in("host_adapter_test"); }
    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << carvex_test::no_ruby_reason;
        // Ruby's state outlives a test, so the host is put back first. Two tests below rely on
        // this, as they begin by expecting that there is no active model.
        iface::eval("Host.reset!");
    }
    // Ruby's answer to `text` as a String.
    static std::string ruby(const std::string& text) { return iface::to_s(iface::eval(text)); }

    static bool s_ready;
};

bool HostAdapter::s_ready = false;

struct destructor_probe {
    bool& ran;
    ~destructor_probe() { ran = true; }
};

// Ruby raises by a long jump, which does not run C++ destructors, so the adapter has to stop the
// error on the Ruby side and throw it again as a C++ exception. The test makes Integer.sqrt(-4)
// raise and checks both halves: the C++ stack has unwound, and Ruby has nothing left pending.
TEST_F(HostAdapter, ARubyErrorBecomesACppExceptionCarryingTheRubyException) {
    bool destroyed = false;
    try {
        // The probe lives inside the try block, so it must be destroyed before the handler starts.
        // Declared outside, it would still be alive when the flag is read.
        destructor_probe probe{destroyed};
        iface::call(iface::top_constant("Integer"), "sqrt", {iface::int_new(-4)});
        FAIL() << "no exception";
    } catch (const iface::ruby_error& e) {
        EXPECT_TRUE(destroyed) << "C++ frames unwound normally";
        EXPECT_EQ(std::string(e.what()), "Math::DomainError: Numerical argument is out of domain - \"isqrt\"");
        EXPECT_EQ(iface::to_s(iface::call(iface::call(e.exception(), "class"), "name")),
                  "Math::DomainError");
    }
    EXPECT_EQ(ruby("$!.inspect"), "nil") << "the error is no longer pending in Ruby";
}

TEST_F(HostAdapter, ConversionErrorsAreRubyErrors) {
    struct failing {
        const char* name;
        std::function<void()> call;
        const char* error_class;
    };
    // The first row's escapes leave Ruby the source "a\0b", a string of three bytes with a zero in
    // the middle. The third row's 1LL << 40 is 1099511627776, a valid Ruby integer but beyond the
    // signed 32-bit maximum of 2147483647.
    const std::vector<failing> cases = {
        {"text with a zero byte", [] { iface::to_string(iface::eval("\"a\\0b\"")); }, "ArgumentError"},
        {"text of a number", [] { iface::to_string(iface::int_new(3)); }, "TypeError"},
        {"32-bit integer out of range", [] { iface::to_int32(iface::int_new(1LL << 40)); }, "RangeError"},
        {"missing method", [] { iface::call(iface::host_nil, "no_such_method"); }, "NoMethodError"},
        {"syntax error", [] { iface::eval("def ("); }, "SyntaxError"},
        {"unknown encoding", [] { iface::str_new_enc("x", "NO-SUCH-CODE"); }, "ArgumentError"},
    };
    for (const failing& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const iface::ruby_error& e) {
            // Class name and colon are compared, without the message. For TypeError that is 9 + 1
            // = 10 characters, "TypeError:", and the colon keeps a longer class name with the same
            // beginning from passing.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.error_class).size() + 1),
                      std::string(c.error_class) + ":")
                << c.name << ": " << e.what();
        }
    }
}

TEST_F(HostAdapter, ValuesRoundTrip) {
    static_assert(iface::host_nil != iface::host_false, "distinct special values");
    EXPECT_EQ(iface::eval("nil"), iface::host_nil);
    EXPECT_EQ(iface::eval("true"), iface::host_true);
    EXPECT_EQ(iface::eval("false"), iface::host_false);
    EXPECT_EQ(iface::to_string(iface::str_new("gr\xc3\xbc\xc3\x9f")), "gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(iface::to_s(iface::call(iface::str_new("x"), "encoding")), "UTF-8");
    EXPECT_EQ(iface::to_s(iface::call(rb_enc_str_new_2("/tmp/x", "UTF-8"), "encoding")), "UTF-8");
    EXPECT_EQ(iface::to_s(iface::call(rb_enc_str_new_2("abc", "ASCII-8BIT"), "encoding")), "ASCII-8BIT");
    EXPECT_EQ(iface::to_int64(iface::int_new(-(1LL << 40))), -(1LL << 40));
    EXPECT_EQ(iface::to_uint32(iface::int_new(4000000000LL)), 4000000000u);
    EXPECT_TRUE(iface::is_string(iface::str_new("")));
    EXPECT_FALSE(iface::is_string(iface::eval(":sym")));
}

// An entry as the module functions use it, reachable from Ruby.
VALUE probe_entry(VALUE, VALUE what) {
    // The first argument is the entry's name in failure reports, the second its answer when the
    // body throws a C++ error of its own. A ruby_error goes back to Ruby as an exception instead.
    return iface::entry("probe", iface::host_false, [what]() -> VALUE {
        const std::string kind = iface::to_string(what);
        if (kind == "c++")
            throw std::runtime_error("failure of the extension's own code");
        if (kind == "ruby")
            iface::call(iface::host_nil, "no_such_method");
        if (kind == "type")
            throw iface::type_error("Expected string for client_name");
        return iface::host_true;
    });
}

TEST_F(HostAdapter, EntriesAnswerTheirFallbackForCppFailuresAndReRaiseRubyErrors) {
    std::vector<std::string> reported;
    // The reporter holds a reference to the local vector and stays installed after this call, so
    // it has to be taken away again before the test returns.
    iface::set_failure_reporter([&](const std::string& entry, const std::string& what) {
        reported.push_back(entry + ": " + what);
    });
    const VALUE module = iface::define_module("AdapterProbe");
    iface::define_module_function(module, "probe", &probe_entry);
    EXPECT_EQ(ruby("AdapterProbe.method(:probe).arity"), "1");
    EXPECT_EQ(ruby("AdapterProbe.probe('fine')"), "true");
    EXPECT_EQ(ruby("AdapterProbe.probe('c++')"), "false");
    EXPECT_EQ(ruby("begin; AdapterProbe.probe('ruby'); rescue NoMethodError => e; e.name; end"),
              "no_such_method");
    EXPECT_EQ(ruby("begin; AdapterProbe.probe('type'); rescue TypeError => e; e.message; end"),
              "Expected string for client_name");
    iface::set_failure_reporter({});
    // One report for four calls: errors meant for Ruby go to the Ruby caller and are not reported.
    EXPECT_EQ(reported, std::vector<std::string>{"probe: failure of the extension's own code"});
}

TEST_F(HostAdapter, ActiveModelKeyAndPath) {
    EXPECT_EQ(getActiveModelGUID(), "");
    std::filesystem::path path("unchanged");
    EXPECT_FALSE(getActiveModelPath(path));
    EXPECT_EQ(path, "unchanged");

    iface::eval("Host.new_model");
    const std::string key = getActiveModelGUID();
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(getActiveModelGUID(), key);
    // The key is the decimal text of the model's VALUE. It stands for the object in this process,
    // not for the model's content or file.
    EXPECT_EQ(key, std::to_string(static_cast<unsigned long long>(getActiveModel())));
    EXPECT_TRUE(getActiveModelPath(path));
    EXPECT_TRUE(path.empty()) << "a model never saved has an empty path";

    // C++ and then Ruby halve the backslashes: four here are two in the Ruby source and one in the
    // string, C:\models\box.skp. The path comes back with forward slashes, so its folder can be
    // split off on POSIX systems too.
    iface::eval("Host.active_model.host_path = 'C:\\\\models\\\\box.skp'");
    ASSERT_TRUE(getActiveModelPath(path));
    EXPECT_EQ(path.string(), "C:/models/box.skp");
    std::filesystem::path folder;
    ASSERT_TRUE(getActiveModelFolder(folder));
    EXPECT_EQ(folder.string(), "C:/models");

    iface::eval("Host.new_model");
    EXPECT_NE(getActiveModelGUID(), key) << "another model object, another key";
}

TEST_F(HostAdapter, DictionariesAndIntegerAttributes) {
    EXPECT_EQ(getDictionary("Carvex", true), iface::host_nil) << "no active model";
    iface::eval("Host.new_model");
    EXPECT_EQ(getDictionary("Carvex", false), iface::host_nil);
    const VALUE dictionary = getDictionary("Carvex", true);
    ASSERT_NE(dictionary, iface::host_nil);
    iface::call(dictionary, "[]=", {iface::str_new("two"), iface::int_new(2)});
    iface::call(dictionary, "[]=", {iface::str_new("big"), iface::int_new(3000000000LL)});
    EXPECT_EQ(getIntAttribute(dictionary, "two"), 2);
    EXPECT_EQ(getIntAttribute(dictionary, "missing"), 0);
    EXPECT_EQ(getUIntAttribute(dictionary, "big"), 3000000000u);
    // 3000000000 is above the signed maximum 2147483647 and below the unsigned 4294967295, so the
    // value that getUIntAttribute returns must fail here instead of wrapping.
    EXPECT_THROW(getIntAttribute(dictionary, "big"), iface::ruby_error);

    const VALUE model = getActiveModel();
    std::string text;
    setDictionaryAttribute(model, "CarvexSketchup", "name", iface::str_new("box"));
    EXPECT_TRUE(getDictionaryAttribute(model, "CarvexSketchup", "name", text));
    EXPECT_EQ(text, "box");
    EXPECT_FALSE(getDictionaryAttribute(model, "CarvexSketchup", "missing", text));
    deleteDictionary(model, "CarvexSketchup");
    EXPECT_EQ(getDictionaryAttribute(model, "CarvexSketchup", "name"), iface::host_nil);
}

TEST_F(HostAdapter, ChunkArraysRoundTrip) {
    const unsigned char bytes[] = {1, 2, 3, 4};
    // The array is the byte count, then one integer for three bytes, lowest byte first: 1 + 2 *
    // 256 + 3 * 65536 = 197121. The fourth byte starts a new integer and is 4 on its own.
    EXPECT_EQ(iface::to_s(iface::call(charBufferToArray(4, bytes), "inspect")), "[4, 197121, 4]");
    EXPECT_EQ(iface::to_s(iface::call(charBufferToArray(0, nullptr), "inspect")), "[0, 0]");
    unsigned char buffer[6] = {9, 9, 9, 9, 9, 9};
    // The count is 5, yet the sixth byte changes from 9 to 0: the last integer is written as a
    // whole group of three. The caller's buffer must therefore have room for the count rounded up
    // to a multiple of three, here 6.
    arrayToCharBuffer(iface::eval("[5, 197121, 4]"), buffer);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 6),
              (std::vector<unsigned char>{1, 2, 3, 4, 0, 0}));
}

}  // namespace

// ---- Class table and transformations of the extension object ----

namespace {

class TableExtension : public SketchUpExtension {
public:
    TableExtension()
        : SketchUpExtension(product_identity{"Product", "Edition", "ProductModule", "Product",
                                             {1, 0, 0}, "/log.php", "help.php", "forums.php",
                                             "/crash_report.php"}) {}
    SketchUpExtensionModel* create_model() override { return nullptr; }
};

}  // namespace

TEST_F(HostAdapter, ClassTableHoldsEveryHostClassAndTestsExactClassesAndKinds) {
    TableExtension extension;
    extension.fill_class_table();
    ASSERT_EQ(extension.class_table().size(), 20u);
    EXPECT_EQ(extension.rb_class(SketchUpExtension::Transformation),
              extension.rb_class(SketchUpExtension::Transformation2));
    EXPECT_EQ(extension.rb_class(SketchUpExtension::Face), iface::eval("Sketchup::Face"));
    EXPECT_EQ(extension.rb_class(SketchUpExtension::Point3d), iface::eval("Geom::Point3d"));

    const VALUE group = iface::eval("Sketchup::Model.new.entities.add_group");
    // Defining a method on g puts a singleton class between the object and Sketchup::Group. An
    // exact test has to answer false for it, while the kind test still finds Group among the
    // ancestors.
    const VALUE single = iface::eval("g = Sketchup::Model.new.entities.add_group; def g.extra; end; g");
    struct row {
        VALUE object;
        SketchUpExtension::RubyClass kind;
        bool exact;
        bool kind_of;
    } rows[] = {
        {iface::host_nil, SketchUpExtension::Group, false, false},
        {group, SketchUpExtension::Group, true, true},
        {group, SketchUpExtension::Drawingelement, false, true},
        {group, SketchUpExtension::Face, false, false},
        {single, SketchUpExtension::Group, false, true},  // a singleton class is not the class
        {iface::int_new(3), SketchUpExtension::Entity, false, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(extension.is_of_class(r.object, r.kind), r.exact) << r.kind;
        EXPECT_EQ(extension.is_kind_of_class(r.object, r.kind), r.kind_of) << r.kind;
    }
}

TEST_F(HostAdapter, ClassNameTestStripsOnlyTheHostsModulePrefix) {
    // The overload that takes a name needs no class table, so the table is left unfilled here.
    TableExtension extension;
    // "Othermod::" has ten characters like "Sketchup::", so cutting off ten characters without
    // comparing them would make this Face pass for the host's. "ring" must fail as well, though
    // String ends in it.
    iface::eval("module Othermod; class Face; end; end");
    struct row {
        const char* object;
        const char* name;
        bool matches;
    } rows[] = {
        {"Sketchup::Model.new", "Model", true},
        {"Sketchup::Model.new", "Sketchup::Model", true},
        {"Geom::Transformation.new", "Transformation", false},
        {"Geom::Transformation.new", "Geom::Transformation", true},
        {"Othermod::Face.new", "Face", false},  // ten characters, but not the host's prefix
        {"3", "Integer", true},
        {"'short'", "ring", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(extension.is_of_class(iface::eval(r.object), r.name), r.matches)
            << r.object << " / " << r.name;
}

TEST_F(HostAdapter, TransformationsMapPointsExactlyAsTheHostDoes) {
    TableExtension extension;
    extension.fill_class_table();
    // In a product the right-hand factor is applied first: the second transformation scales (1, 0,
    // 0) to (2, 0, 0) and then moves it to (3, 2, 3).
    const char* transformations[] = {
        "Geom::Transformation.new([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1])",
        "Geom::Transformation.translation([1, 2, 3]) * Geom::Transformation.scaling(2, 1, 1)",
        "Geom::Transformation.rotation(Geom::Point3d.new(1, 2, 3), Geom::Vector3d.new(1, 1, 0), 0.7) * "
        "Geom::Transformation.scaling(Geom::Point3d.new(4, 0, 0), 2, -3, 0.5)",
    };
    const double points[][3] = {{0, 0, 0}, {1, 0, 0}, {0.5, -2, 7}, {-3, 4, 1e3}};
    for (const char* text : transformations) {
        const VALUE t = iface::eval(text);
        // The translation is in column 3. The first transformation's flat array ends in 5, 6, 7,
        // 1, so the point (1, 0, 0) becomes (1 + 5, 6, 7) = (6, 6, 7).
        const sml::mat<double, 4, 4> m = extension.convert_xform(t);
        for (const auto& p : points) {
            const VALUE mapped = iface::call(
                t, "*", {iface::call(iface::eval("Geom::Point3d"), "new",
                                     {iface::float_new(p[0]), iface::float_new(p[1]), iface::float_new(p[2])})});
            for (int r = 0; r < 3; ++r) {
                const double expected = iface::to_double(iface::call(mapped, r == 0 ? "x" : r == 1 ? "y" : "z"));
                const double got = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
                EXPECT_NEAR(got, expected, 1e-9 * (1 + std::abs(expected))) << text << " row " << r;
            }
        }
        // Back to the host: a transformation that maps points the same way.
        const VALUE back = extension.convert_xform(m);
        EXPECT_EQ(iface::to_s(iface::call(iface::call(back, "class"), "name")), "Geom::Transformation");
        // The way back is compared exactly, without a tolerance, so converting both ways must pass
        // the sixteen numbers through unchanged.
        const sml::mat<double, 4, 4> again = extension.convert_xform(back);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(again(r, c), m(r, c)) << text;
    }
}

TEST_F(HostAdapter, TransformationGivenByAxesAndScalesLeavesTheOriginUnscaled) {
    TableExtension extension;
    const VALUE t = iface::eval(
        "Struct.new(:origin, :xaxis, :yaxis, :zaxis, :xscale, :yscale, :zscale).new("
        "Geom::Point3d.new(1, 2, 3), Geom::Vector3d.new(1, 0, 0), Geom::Vector3d.new(0, 1, 0), "
        "Geom::Vector3d.new(0, 0, 1), 2, 1, 1)");
    const sml::mat<double, 4, 4> m = extension.convert_xform(t);
    // xscale 2 lengthens the x axis to m(0, 0) = 2, but the origin's x in m(0, 3) remains 1;
    // scaling the whole row would make it 2. The point (1, 0, 0) thus maps to x = 2 * 1 + 1 = 3.
    EXPECT_EQ(m(0, 0), 2.0);
    EXPECT_EQ(m(1, 1), 1.0);
    EXPECT_EQ(m(0, 3), 1.0);
    EXPECT_EQ(m(1, 3), 2.0);
    EXPECT_EQ(m(2, 3), 3.0);
    EXPECT_EQ(m(3, 3), 1.0);
    EXPECT_THROW(extension.convert_xform(iface::eval("Object.new")), std::runtime_error);
}
