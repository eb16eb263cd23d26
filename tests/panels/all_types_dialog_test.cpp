// One parameter dialog over a descriptor list that uses every parameter type with an editor,
// nested maps three levels deep: user edits on every level come back exactly on OK, with every
// value the user did not touch as it was given, and Cancel leaves the caller's map untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <boost/make_shared.hpp>

#include <ci/math/vec.h>
#include <controls/graphic_layout.h>

#include "panels/params_dlg.h"
#include "panels/string_descriptor_gui.h"

#include "multi_map_descriptor_gui.h"
#include "parameter_map_descriptor_gui.h"
#include "parameter_vector_descriptor_gui.h"
#include "string_list_descriptor_gui.h"

#include "editors_support.h"

using namespace editors_test;

namespace {

// Builds one descriptor list and one value map that fits it, hands both to a modal dialog, works
// its controls as a user would and compares what the dialog returns with an expected map. The
// expected map starts as a copy of the given one, and editEverything changes the dialog and that
// map side by side, so a value left alone must come back as given. Editors are reached from a
// panel by bind name, then through a map editor's child panel or pop-up dialog, one level at a
// time. boost::any has no equality, so values are compared through the text dump() makes of them.
typedef ci::math::vec4<float> Color;
typedef std::vector<boost::any> List;
typedef std::vector<std::pair<std::wstring, std::string>> Choices;

// `values` is a copy, so the caller's map stays as it was. The ids used in this file equal the
// third argument of the mapDescriptor that describes the map: an entry of the "layers" multi-map
// is named "layer", not "layers".
any_map named(const std::string& id, any_map values) {
    values[ci::kDescriptorName] = id;
    return values;
}

// Every type keyword that has an editor; "irregular_spectrum" has none and is left out.
std::vector<any_map> allTypes() {
    // A choice pairs the label the user sees with the value that is stored. The default and the
    // given value are stored values, so "fast" is right here and "Fast" is not.
    any_map choice = descriptor("choice", "mode", L"Mode", std::string("fast"));
    choice["choices"] = Choices{{L"Fast", "fast"}, {L"Exact", "exact"}};

    any_map tags = descriptor("string_list", "items", L"Items", std::vector<std::string>());
    tags["size"] = wxSize(160, 50);
    // The lists are built from the inside out, because mapDescriptor takes the finished list of
    // its child: inner goes into middle, middle into outer, outer into the top level. The three
    // use different styles (popup, tabbed, in_place), so each way of nesting is passed through.
    const std::vector<any_map> inner = {descriptor("string", "leaf", L"Leaf", std::wstring()),
                                        descriptor("vec3", "dir", L"Direction",
                                                   ci::math::vec3<float>(0, 0, 1))};
    const std::vector<any_map> middle = {descriptor("bool", "flag", L"Flag", false), tags,
                                         mapDescriptor("inner", L"Inner", "inner", inner, "popup")};
    const std::vector<any_map> outer = {descriptor("string", "label", L"Label", std::wstring()),
                                        descriptor("int", "level", L"Level", 0),
                                        mapDescriptor("middle", L"Middle", "middle", middle,
                                                      "tabbed")};

    // The element descriptor has an empty bind, since the elements of a vector are told apart by
    // position: editEverything finds the second weight under "1".
    any_map weights = descriptor("parameter_vector", "weights", L"Weights", List());
    weights["parameter_map"] = descriptor("float", "", L"Weight", 0.0f);
    const std::vector<any_map> geometry = {
        descriptor("point2", "corner", L"Corner", ci::math::vec2<float>(0, 0)),
        descriptor("vec2", "offset", L"Offset", ci::math::vec2<float>(0, 0)),
        descriptor("vec3", "axis", L"Axis", ci::math::vec3<float>(0, 0, 1)), weights};
    // The held types must match exactly. std::make_pair(6500.0f, 1.0f) is a pair of floats;
    // without the f suffixes it would be a pair of doubles, which a black-body editor does not
    // take as its value.
    const std::vector<any_map> colours = {
        descriptor("color", "tint", L"Tint", Color(1, 1, 1, 1)),
        descriptor("gained_color", "glow", L"Glow", std::make_pair(Color(1, 1, 1, 1), 1.0f)),
        descriptor("blackbody", "lamp", L"Lamp", std::make_pair(6500.0f, 1.0f))};
    // Each column is a descriptor of its own, and its bind is the key of the cell in a row's map:
    // "k" holds a wide string and "n" an int, as in the row of allValues().
    any_map grid = descriptor("grid", "table", L"Table", std::vector<any_map>());
    grid["grid_cols"] = std::vector<any_map>{descriptor("string", "k", L"Key"),
                                             descriptor("int", "n", L"Count")};
    grid["size"] = wxSize(300, 70);
    any_map plot = descriptor("plot", "curve", L"Curve", any_map());
    plot["size"] = wxSize(300, 110);

    any_map layers = descriptor("multi_map", "layers", L"Layer");
    const std::vector<any_map> layerFields = {descriptor("string", "name", L"Name", std::wstring()),
                                              descriptor("bool", "on", L"On", false)};
    // The list holds one map descriptor, so an entry made with the Add button gets its id,
    // "layer", and the defaults of its two fields, an empty name and false.
    layers["parameter_map"] =
        std::vector<any_map>{mapDescriptor("layers", L"Layer", "layer", layerFields, "")};
    layers["parameter_map_style"] = std::string("tabbed");
    layers["__list_name_from_par__"] = true;
    layers["__list_size__"] = wxSize(200, 50);

    // Each bind except "sep" has a key in allValues(). A descriptor added here needs a value there
    // too, or the size check in editAndConfirm fails when the panel returns the extra key.
    return {descriptor("string", "name", L"Name", std::wstring()),
            descriptor("file", "path", L"File", std::wstring()),
            descriptor("int", "count", L"Count", 0),
            descriptor("float", "ratio", L"Ratio", 0.0f),
            descriptor("double", "length", L"Length", 0.0),
            descriptor("bool", "enabled", L"Enabled", false),
            choice,
            descriptor("separator", "sep", L""),
            mapDescriptor("outer", L"Outer", "outer", outer, "in_place"),
            mapDescriptor("geometry", L"Geometry", "geometry", geometry, "tabbed"),
            mapDescriptor("colours", L"Colours", "colours", colours, "tabbed"),
            mapDescriptor("data", L"Data", "data", {grid, plot}, "tabbed"),
            layers};
}

// The value stays a float inside the boost::any. Passing a double through unchanged would give the
// element another type than its descriptor's default of 0.0f.
any_map weight(const std::wstring& name, float value) {
    return {{"name", name}, {"value", value}};
}

// Each value that has a default in allTypes() differs from it, for example count 7 against 0 and
// mode "exact" against "fast". An editor that lost its value and gave back the default would
// therefore be noticed.
any_map allValues() {
    const any_map row{{"k", std::wstring(L"x")}, {"n", 1}};
    // One curve with three points, each a list of two doubles. The plot value is thus five
    // containers deep: plot map, curve list, curve map, point list, coordinate list.
    const List point = {List{0.0, 0.0}, List{1.0, 2.0}, List{2.0, 1.0}};
    any_map plot{{"title", std::string("curve")},
                 {"curves", List{any_map{{"points", point}, {"color", std::string("blue")}}}}};
    return {
        {"name", std::wstring(L"Part")},
        {"path", std::wstring(L"/tmp/part.stl")},
        {"count", 7},
        {"ratio", 0.5f},
        {"length", 2.25},
        {"enabled", true},
        {"mode", std::string("exact")},
        {"outer",
         named("outer",
               {{"label", std::wstring(L"outside")},
                {"level", 3},
                {"middle",
                 named("middle",
                       {{"flag", true},
                        {"items", std::vector<std::string>{"a", "b"}},
                        {"inner", named("inner", {{"leaf", std::wstring(L"deep")},
                                                  {"dir", ci::math::vec3<float>(1, 0, 0)}})}})}})},
        {"geometry", named("geometry",
                           {{"corner", ci::math::vec2<float>(1, 2)},
                            {"offset", ci::math::vec2<float>(-1, 0.5f)},
                            {"axis", ci::math::vec3<float>(0, 1, 0)},
                            {"weights", List{weight(L"w1", 1.5f), weight(L"w2", 2.5f)}}})},
        {"colours", named("colours", {{"tint", Color(0.25f, 0.5f, 0.75f, 1)},
                                      {"glow", std::make_pair(Color(1, 0.5f, 0, 1), 2.0f)},
                                      {"lamp", std::make_pair(3000.0f, 1.5f)}})},
        {"data", named("data", {{"table", std::vector<any_map>{row}}, {"curve", plot}})},
        {"layers", any_map{{ci::kDescriptorName, std::string()},
                           {"layers 1", named("layer", {{"name", std::wstring(L"base")},
                                                        {"on", true}})}}},
    };
}

// Gives null both when the panel has no such bind and when its editor is of another type, so one
// null check covers both. The editor stays owned by the panel's shared pointer and must not be
// used after the panel is gone.
template <typename T>
T* editor(OrvaneParamsPanel* panel, const std::string& bind) {
    std::map<std::string, ParamDescriptorGUIPtr>::const_iterator it = panel->getGUIs().find(bind);
    return it == panel->getGUIs().end() ? nullptr : dynamic_cast<T*>(it->second.get());
}

// `panel` must not be null, since editor() uses it at once. The third-level map is not reached
// this way: it is edited in a dialog of its own.
OrvaneParamsPanel* childOf(OrvaneParamsPanel* panel, const std::string& bind) {
    ParameterMapDescriptorGUI* map = editor<ParameterMapDescriptorGUI>(panel, bind);
    return map ? map->getSubPanel() : nullptr;
}

void type(wxTextCtrl* text, const wxString& value) {
    typeText(text, value);
    pressEnter(text);
}

// The host frame is the parent of each dialog here. It is a member while the dialogs are local
// variables, so it outlives them.
class AllTypesDialogTest : public ::testing::Test {
protected:

    // Runs the dialog over every type with `layout`, makes the edits, saves a screenshot and
    // presses OK: the returned map is the given one with exactly those edits.
    void editAndConfirm(boost::shared_ptr<OrvaneGraphicLayout> layout, const std::string& png) {
        const any_map given = allValues();
        // Copying a boost::any copies the value it holds, nested maps included, so the changes
        // made to `expected` below never reach `given`.
        any_map expected = given;
        OrvaneParamsDlg dialog(m_host.get(), allTypes(), given,
                               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, m_style,
                               wxString::FromUTF8(resourcesFolder()), nullptr, layout,
                               ButtonCallback());
        const int result = runModal(&dialog, [&]() {
            // A failed ASSERT in editEverything returns from that function alone. The lambda still
            // goes on to press OK, so the modal loop ends even then.
            editEverything(dialog, expected);
            pump();
            dialog.Move(0, 0);
            EXPECT_TRUE(saveScreenshot(&dialog, png));
            pressButton(dialog.getOkButton());
        });
        EXPECT_EQ(result, wxID_OK);
        const any_map& returned = dialog.getParameters();
        // The separator has no value of its own; the panel keeps an empty one under its bind.
        expected["sep"] = boost::any();
        // The loop finds missing and changed keys. The ASSERT comes before at(), which would throw
        // on a missing key.
        for (const auto& entry : expected) {
            SCOPED_TRACE(entry.first);
            ASSERT_TRUE(returned.count(entry.first));
            EXPECT_EQ(dump(returned.at(entry.first)), dump(entry.second));
        }
        // Finds keys the loop cannot see, those returned but not expected. Twelve given values and
        // the separator make 13.
        EXPECT_EQ(returned.size(), expected.size());
    }
    // The product's style: flow 0, in place, borders 5, all four flags set.
    ParamDescriptorGUIStyle m_style{0, 0, 0, 5, 5, true, true, true, true};
    HostFrame m_host;

    // The user's edits on every level; the expected map is the given one with these changes.
    void editEverything(OrvaneParamsDlg& dialog, any_map& expected) {
        OrvaneParamsPanel* root = dialog.getParamsPanel();
        type(editor<StringDescriptorGUI>(root, "name")->getTextCtrl(), "Edited part");
        expected["name"] = std::wstring(L"Edited part");

        OrvaneParamsPanel* outer = childOf(root, "outer");
        ASSERT_NE(outer, nullptr);
        // The cast to a reference matters: it gives the map inside `expected`, where a cast by
        // value would give a copy and lose the edits. middleValue below is taken from it in the
        // same way.
        any_map& outerValue = boost::any_cast<any_map&>(expected["outer"]);
        // The int editor is also a StringDescriptorGUI, so its text field is reached through that
        // type. The typed "5" has to come back as the int 5, not as text.
        type(editor<StringDescriptorGUI>(outer, "level")->getTextCtrl(), "5");
        outerValue["level"] = 5;

        OrvaneParamsPanel* middle = childOf(outer, "middle");
        ASSERT_NE(middle, nullptr);
        any_map& middleValue = boost::any_cast<any_map&>(outerValue["middle"]);
        pressButton(editor<StringListDescriptorGUI>(middle, "items")->getAddButton());
        // The new item goes ahead of the others, and the list comes back as wide strings although
        // "a" and "b" were given as std::string.
        middleValue["items"] = std::vector<std::wstring>{L"New item", L"a", L"b"};

        // Third level: the pop-up map's own dialog.
        ParameterMapDescriptorGUI* inner = editor<ParameterMapDescriptorGUI>(middle, "inner");
        ASSERT_NE(inner, nullptr);
        // The press blocks while the pop-up dialog is open, so the edits inside it are a second
        // callback, run by the dialog's own loop. That callback has to close the dialog, or the
        // press would not return.
        runInModalLoop([&]() { pressButton(inner->getEditButton()); },
                       [&]() {
                           OrvaneParamsDlg* d = dynamic_cast<OrvaneParamsDlg*>(inner->getSubDlg());
                           type(editor<StringDescriptorGUI>(d->getParamsPanel(), "leaf")
                                    ->getTextCtrl(),
                                "deeper");
                           // This OK hands the leaf only to the middle map. The Cancel test relies
                           // on this: an edit confirmed here must still be dropped when the
                           // outermost dialog is cancelled.
                           pressButton(d->getOkButton());
                       },
                       20000);
        boost::any_cast<any_map&>(middleValue["inner"])["leaf"] = std::wstring(L"deeper");

        OrvaneParamsPanel* geometry = childOf(root, "geometry");
        ASSERT_NE(geometry, nullptr);
        ParameterVectorDescriptorGUI* weights =
            editor<ParameterVectorDescriptorGUI>(geometry, "weights");
        ASSERT_NE(weights, nullptr);
        // "1" is the second element, w2, which goes from 2.5 to 3.5. Its name and the whole of w1
        // must come back as given.
        type(editor<StringDescriptorGUI>(weights->getSubPanel(), "1")->getTextCtrl(), "3.5");
        List& w = boost::any_cast<List&>(
            boost::any_cast<any_map&>(expected["geometry"])["weights"]);
        boost::any_cast<any_map&>(w[1])["value"] = 3.5f;

        MultiMapDescriptorGUI* layers = editor<MultiMapDescriptorGUI>(root, "layers");
        ASSERT_NE(layers, nullptr);
        pressButton(layers->getAddButton());
        pump();
        // The key of an added entry is the bind, a space and the next number: after "layers 1"
        // comes "layers 2".
        boost::any_cast<any_map&>(expected["layers"])["layers 2"] =
            named("layer", {{"name", std::wstring()}, {"on", false}});
    }
};

}  // namespace

TEST_F(AllTypesDialogTest, EditsOnEveryLevelComeBackExactlyOnOkAndCancelTouchesNothing) {
    const std::vector<any_map> descriptors = allTypes();
    const any_map given = allValues();
    const long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER;

    // OK: the edited map, and nothing else changed.
    editAndConfirm(nullptr, "all_parameter_types.png");

    // Cancel: the caller's map is as it was, and a new dialog shows it so.
    {
        // A separate copy goes to the dialog, so that a write into the caller's map would show as
        // a difference from `given`.
        any_map caller = given;
        OrvaneParamsDlg dialog(m_host.get(), descriptors, caller, style, m_style, wxString(),
                               nullptr, nullptr, ButtonCallback());
        // editEverything needs a map to record its edits in. The record is not compared here, as
        // none of the edits may arrive.
        any_map unused = given;
        const int result = runModal(&dialog, [&]() {
            editEverything(dialog, unused);
            pressButton(dialog.getCancelButton());
        });
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(dump(caller), dump(given));
    }
    {
        // This dialog is never shown: its constructor already fills the editors, so they can be
        // read without a modal loop.
        OrvaneParamsDlg dialog(m_host.get(), descriptors, given, style, m_style, wxString(),
                               nullptr, nullptr, ButtonCallback());
        OrvaneParamsPanel* root = dialog.getParamsPanel();
        EXPECT_EQ(editor<StringDescriptorGUI>(root, "name")->getTextCtrl()->GetValue(), "Part");
        OrvaneParamsPanel* middle = childOf(childOf(root, "outer"), "middle");
        ASSERT_NE(middle, nullptr);
        EXPECT_EQ(rows(editor<StringListDescriptorGUI>(middle, "items")->getList()),
                  (std::vector<std::wstring>{L"a", L"b"}));
    }
}

TEST_F(AllTypesDialogTest, WithTheLibrarysControlsAndAThemeTheSameEditsComeBackExactly) {
    // The switch is static and would carry over into later tests in the same process. The
    // destructor turns it off however the test ends, and `on` lives until after editAndConfirm has
    // destroyed its dialog.
    struct CustomControls {
        CustomControls() { ParamDescriptorGUI::m_bUseCustomControls = true; }
        ~CustomControls() { ParamDescriptorGUI::m_bUseCustomControls = false; }
    } on;
    boost::shared_ptr<OrvaneGraphicLayout> layout = panels_test::darkLayout();
    editAndConfirm(layout, "all_parameter_types_themed.png");
}
