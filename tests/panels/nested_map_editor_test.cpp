// The nested-map and parameter-vector editors in a parameter panel: the controls each mode
// builds, how a nested value is completed, and how edits inside travel up to the root map.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "panels/params_dlg.h"
#include "panels/string_descriptor_gui.h"

#include "parameter_map_descriptor_gui.h"
#include "parameter_vector_descriptor_gui.h"
#include "params_scrolled_dlg.h"

#include "editors_support.h"

using namespace editors_test;

namespace {

// The defaults matter to the tests: a nested map set without these binds is completed with
// L"untitled" and false.
std::vector<any_map> innerDescriptors() {
    return {descriptor("string", "title", L"Title", std::wstring(L"untitled")),
            descriptor("bool", "on", L"On", false)};
}

// A complete nested value, id included, so the editor has nothing to add and a test can compare it
// with the stored one directly.
any_map inner(const std::wstring& title, bool on) {
    return {{ci::kDescriptorName, std::string("inner")}, {"title", title}, {"on", on}};
}

// Presses `button`, whose handler runs a modal dialog; `drive` runs inside that dialog's loop
// and must end it. A watchdog ends a run that hangs and fails the test.
void pressAndDrive(wxWindow* button, std::function<void()> drive) {
    // Returns after the dialog's loop has ended, so the lines after a call see the final state;
    // whatever must be checked while the dialog is open belongs in `drive`.
    runInModalLoop([button]() { pressButton(button); }, drive);
}

// Gives null both for a bind the panel lacks and for an editor that is not a text editor, so
// callers can assert on it instead of catching an exception from at().
StringDescriptorGUI* textEditor(OrvaneParamsPanel* panel, const std::string& bind) {
    std::map<std::string, ParamDescriptorGUIPtr>::const_iterator it = panel->getGUIs().find(bind);
    return it == panel->getGUIs().end() ? nullptr
                                        : dynamic_cast<StringDescriptorGUI*>(it->second.get());
}

// The assertion leaves just this helper, not the calling test. A test that goes on to use the same
// pointer needs a check of its own.
void edit(StringDescriptorGUI* gui, const wxString& text) {
    ASSERT_NE(gui, nullptr);
    typeText(gui->getTextCtrl(), text);
    pressEnter(gui->getTextCtrl());
}

class NestedMapTest : public PanelFixture {
protected:
    ParameterMapDescriptorGUI* map(const std::string& bind = "inner") {
        return gui<ParameterMapDescriptorGUI>(bind);
    }
    // Reads the root map, not the editor, so it shows what has really travelled up to the owner.
    const any_map& nestedValue(const std::string& bind = "inner") {
        return as<any_map>(m_panel->rootMap().at(bind));
    }
};

}  // namespace

TEST_F(NestedMapTest, EachModeBuildsItsControls) {
    struct Case {
        const char* style;
        int cols;
        bool childPanel;
        bool button;
    };
    // The two modes with a child panel use four grid columns; the pop-up uses three and offers a
    // button in place of the panel.
    const Case cases[] = {
        {"in_place", 4, true, false},
        {"tabbed", 4, true, false},
        {"popup", 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        any_map d = mapDescriptor("inner", L"Inner", "inner", innerDescriptors(), c.style);
        // Shows up in the tabbed panel's label, "Inner - Kind", but not in the tab's text, which
        // stays "Inner".
        d["type_name"] = std::wstring(L"Kind");
        show({d}, {{"inner", inner(L"first", true)}});
        ParameterMapDescriptorGUI* g = map();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getUsedRows(), 1);
        EXPECT_EQ(g->getUsedCols(), c.cols);
        EXPECT_EQ(g->getSubPanel() != nullptr, c.childPanel);
        EXPECT_EQ(g->getEditButton() != nullptr, c.button);
        if (g->getSubPanel()) {
            EXPECT_EQ(g->getSubPanel()->getGUIs().size(), 2u);
            EXPECT_EQ(g->getSubPanel()->getParentParamsPanel(), m_panel);
            StringDescriptorGUI* title = textEditor(g->getSubPanel(), "title");
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->getTextCtrl()->GetValue(), "first");
        }
        if (std::string(c.style) == "in_place") {
            // In place, the child panel sits in a sizer with a titled frame; the cast gives null
            // if the frame is missing.
            wxStaticBoxSizer* box =
                dynamic_cast<wxStaticBoxSizer*>(g->getSubPanel()->GetContainingSizer());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetStaticBox()->GetLabel(), "Inner");
        }
        if (std::string(c.style) == "tabbed") {
            // The page belongs to the notebook of the panel that holds the map, not to one inside
            // the nested panel.
            wxAuiNotebook* nb = m_panel->getControlsCreator().getSubPanelsNotebook();
            ASSERT_NE(nb, nullptr);
            EXPECT_EQ(nb->GetPageText(0), "Inner");
            EXPECT_EQ(g->getSubPanel()->GetLabel(), "Inner - Kind");
        }
        if (g->getEditButton())
            EXPECT_EQ(g->getEditButton()->GetLabel(), "Edit");
        // The value was complete when it was set, so building the controls must not change it in
        // any mode.
        EXPECT_EQ(dump(nestedValue()), dump(inner(L"first", true)));
    }
}

// Each case sets a value and compares the completed map: the id, then one value per bind, taken
// from the value if it fits and from a default if it does not.
TEST_F(NestedMapTest, TheCheckKeepsOnlyWhatTheActiveSubDescriptorsDescribe) {
    std::vector<any_map> sub = innerDescriptors();
    // Two alternatives under one bind: the one that fits the value checks it.
    sub.push_back(descriptor("string", "size", L"Size", std::wstring(L"big")));
    sub.push_back(descriptor("bool", "size", L"Size", true));
    // Its bind must be missing from every completed map, even when the value has an entry for it.
    sub.push_back(descriptor("irregular_spectrum", "spectrum", L"Spectrum"));
    any_map d = mapDescriptor("inner", L"Inner", "inner", sub, "in_place");
    // Used when the value is not a map at all. It names just the title, so in the first case "on"
    // and "size" still come from their own descriptors.
    d["default"] = any_map{{"title", std::wstring(L"from default")}};
    struct Case {
        const char* what;
        boost::any value;
        any_map completed;
    };
    const std::string id = "inner";
    // In the second case the title becomes L"untitled", not L"from default": a value that is a map
    // is filled from the sub-descriptors alone. Its id "other" is replaced by "inner". In the
    // third, false does not fit the text alternative of "size" but fits the bool one, so it stays,
    // and the title keeps its std::string type.
    const Case cases[] = {
        {"not a map: the default, completed", std::string("x"),
         {{ci::kDescriptorName, id}, {"title", std::wstring(L"from default")}, {"on", false},
          {"size", std::wstring(L"big")}}},
        {"missing binds filled, strangers and the spectrum dropped",
         any_map{{"on", true},
                 {"stranger", 1},
                 {"spectrum", 2},
                 {ci::kDescriptorName, std::string("other")}},
         {{ci::kDescriptorName, id}, {"title", std::wstring(L"untitled")}, {"on", true},
          {"size", std::wstring(L"big")}}},
        {"the second alternative fits", any_map{{"size", false}, {"title", std::string("t")}},
         {{ci::kDescriptorName, id}, {"title", std::string("t")}, {"on", false},
          {"size", false}}},
    };
    // Built without a panel, as set() and get() are all the check needs. One editor serves all
    // cases, so nothing may remain from the value before: "on" is true in the second case and
    // false again in the third.
    ParameterMapDescriptorGUI g({d, ChangedCallback(), ButtonCallback(), nullptr, -1}, wxString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.set(c.value);
        const any_map& held = as<any_map>(g.get());
        EXPECT_EQ(dump(held), dump(c.completed));
    }
}

// The root map starts empty, so both nested levels exist just through their descriptors' defaults
// before the edit.
TEST_F(NestedMapTest, AnEditTwoLevelsDownReachesTheRootAndIsReportedOnce) {
    const std::vector<any_map> deepest = {descriptor("string", "leaf", L"Leaf", std::wstring())};
    std::vector<any_map> middle = innerDescriptors();
    middle.push_back(mapDescriptor("deep", L"Deep", "deep", deepest, "in_place"));
    show({mapDescriptor("inner", L"Inner", "inner", middle, "in_place"),
          descriptor("string", "other", L"Other", std::wstring(L"o"))},
         any_map());
    // The count() test keeps at() from throwing when the middle panel has no "deep" editor; the
    // null then fails the assertion below.
    ParameterMapDescriptorGUI* deep = gui<ParameterMapDescriptorGUI>("inner")
                                          ->getSubPanel()->getGUIs()
                                          .count("deep")
                                          ? dynamic_cast<ParameterMapDescriptorGUI*>(
                                                map()->getSubPanel()->getGUIs().at("deep").get())
                                          : nullptr;
    ASSERT_NE(deep, nullptr);
    m_reported.clear();
    m_notified.clear();
    edit(textEditor(deep->getSubPanel(), "leaf"), "green");
    // One report for the whole chain, under the root's bind "inner" and not "deep" or "leaf". It
    // is there without the event loop turning, unlike an edit inside a multi-map item.
    EXPECT_EQ(m_reported, std::vector<std::string>{"inner"});
    ASSERT_EQ(m_notified.size(), 1u);
    const any_map& innerMap = as<any_map>(m_notified[0].at("inner"));
    // The value handed up at each level is a complete map, so the innermost one carries its own id
    // beside the edited leaf.
    EXPECT_EQ(dump(innerMap.at("deep")),
              dump(any_map{{ci::kDescriptorName, std::string("deep")},
                           {"leaf", std::wstring(L"green")}}));
    // The untouched sibling still holds its completed default as wide text after the edit has
    // passed through its map.
    EXPECT_EQ(innerMap.at("title").type(), typeid(std::wstring));
    EXPECT_EQ(as<std::wstring>(m_panel->rootMap().at("other")), L"o");
}

TEST_F(NestedMapTest, ThePopupDialogWritesBackOnOkAndUndoesLiveEditsOnCancel) {
    show({mapDescriptor("inner", L"Inner", "inner", innerDescriptors(), "popup")},
         {{"inner", inner(L"first", false)}});
    ParameterMapDescriptorGUI* g = map();
    ASSERT_NE(g->getEditButton(), nullptr);
    // Asks the editor on each use, because no dialog has been opened yet at this point; the calls
    // come from inside the dialog's loop.
    auto dialog = [&]() { return dynamic_cast<OrvaneParamsDlg*>(g->getSubDlg()); };

    // Cancel without edits reports nothing.
    m_reported.clear();
    pressAndDrive(g->getEditButton(), [&]() { pressButton(dialog()->getCancelButton()); });
    EXPECT_TRUE(m_reported.empty());

    // Live edits reach the owner at once; Cancel takes them back and reports once more.
    pressAndDrive(g->getEditButton(), [&]() {
        edit(textEditor(dialog()->getParamsPanel(), "title"), "changed");
        // Checked while the dialog is still open: the edit is in the root map before OK or Cancel
        // is pressed.
        EXPECT_EQ(as<std::wstring>(nestedValue().at("title")), L"changed");
        pressButton(dialog()->getCancelButton());
    });
    // The first report is the live edit, the second is Cancel putting the old value back. The run
    // before added none, so the list holds exactly these two.
    EXPECT_EQ(m_reported, (std::vector<std::string>{"inner", "inner"}));
    EXPECT_EQ(dump(nestedValue()), dump(inner(L"first", false)));

    // OK keeps them.
    m_reported.clear();
    pressAndDrive(g->getEditButton(), [&]() {
        // The reopened dialog must start from the restored value, not from the "changed" that was
        // cancelled.
        EXPECT_EQ(textEditor(dialog()->getParamsPanel(), "title")->getTextCtrl()->GetValue(),
                  "first");
        edit(textEditor(dialog()->getParamsPanel(), "title"), "kept");
        pressButton(dialog()->getOkButton());
    });
    EXPECT_EQ(as<std::wstring>(nestedValue().at("title")), L"kept");
    // How many reports OK adds is left open; what counts is that there is one and that the last
    // names the map.
    EXPECT_FALSE(m_reported.empty());
    EXPECT_EQ(m_reported.back(), "inner");
    EXPECT_FALSE(g->hasSubDlgOpen());
}

// A path is a list of binds, one per level. Each lookup has to cross a notebook page or a dialog
// to reach the control.
TEST_F(NestedMapTest, BindPathsGoOnIntoPagesAndDialogs) {
    const std::vector<any_map> deepest = {descriptor("string", "leaf", L"Leaf", std::wstring())};
    std::vector<any_map> middle = innerDescriptors();
    middle.push_back(mapDescriptor("pop", L"Pop", "pop", deepest, "popup"));
    show({descriptor("string", "first", L"First", std::wstring()),
          mapDescriptor("other", L"Other", "other", innerDescriptors(), "tabbed"),
          mapDescriptor("inner", L"Inner", "inner", middle, "tabbed")},
         any_map());
    wxAuiNotebook* nb = m_panel->getControlsCreator().getSubPanelsNotebook();
    ASSERT_NE(nb, nullptr);
    // "first" is a plain text field and gets no page, so "other" is page 0 and "inner" is page 1.
    ASSERT_EQ(nb->GetPageCount(), 2u);
    // Starts on the wrong page, so that the lookup below has to turn to page 1 for the check to
    // pass.
    nb->SetSelection(0);

    OrvaneParamsPanel* sub = map()->getSubPanel();
    EXPECT_EQ(m_panel->getParameterMainWidget({"inner", "title"}),
              textEditor(sub, "title")->getTextCtrl());
    EXPECT_EQ(nb->GetSelection(), 1);
    // A path that ends at the map itself gives its child panel.
    EXPECT_EQ(m_panel->getParameterMainWidget({"inner"}), sub);
    // Back to page 0, since the lookup before has already turned the page and would hide a
    // showParameter() that does not.
    nb->SetSelection(0);
    EXPECT_TRUE(m_panel->showParameter({"inner", "on"}));
    EXPECT_EQ(nb->GetSelection(), 1);
    // The map on the way exists but the last bind does not, and that alone makes the answer false.
    EXPECT_FALSE(m_panel->showParameter({"inner", "missing"}));
    EXPECT_TRUE(m_panel->selectInputContent({"inner", "title"}));

    // The pop-up map answers with its dialog, made on demand, and its dialog's controls.
    ParameterMapDescriptorGUI* pop =
        dynamic_cast<ParameterMapDescriptorGUI*>(sub->getGUIs().at("pop").get());
    ASSERT_NE(pop, nullptr);
    // No button was pressed before this call, so asking for the path is what makes the dialog.
    wxWindow* dialog = m_panel->getParameterMainWidget({"inner", "pop"});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, dynamic_cast<wxWindow*>(pop->getSubDlg()));
    EXPECT_EQ(m_panel->getParameterMainWidget({"inner", "pop", "leaf"}),
              textEditor(pop->getSubDlg()->getParamsPanel(), "leaf")->getTextCtrl());

    wxPoint corner;
    EXPECT_TRUE(m_panel->getParameterTopLeft({"inner", "title"}, corner));
    // The corner is that of the parameter's label, not its text field, counted from the outer
    // panel: the notebook's place in it, plus the page's place in the notebook, plus the label's
    // place in the page.
    EXPECT_EQ(corner, nb->GetPosition() + sub->GetPosition() +
                          textEditor(sub, "title")->getLabel()->GetPosition());
    EXPECT_FALSE(m_panel->getParameterTopLeft({"nothing"}, corner));
}

// ---- parameter vectors ----

namespace {

typedef std::vector<boost::any> Values;

// Leaves out what is not given, so element(L"", boost::any()) is an empty map. Tests rely on this
// to tell an element without a value from one that holds a default.
any_map element(const std::wstring& name, const boost::any& value) {
    any_map m;
    if (!name.empty())
        m["name"] = name;
    if (!value.empty())
        m["value"] = value;
    return m;
}

// The element descriptor has an empty bind, because the elements are bound by their index: "0",
// "1" and so on. Without a style the key is left out, which gives the framed form; "plain" gives
// no frame.
any_map vectorDescriptor(const std::wstring& elementName, const char* style = nullptr) {
    any_map d = descriptor("parameter_vector", "items", L"Items", Values());
    d["parameter_map"] = descriptor("string", "", elementName, std::wstring(L"none"));
    if (style)
        d["parameter_map_style"] = std::string(style);
    return d;
}

class ParameterVectorTest : public PanelFixture {
protected:
    ParameterVectorDescriptorGUI* vec() { return gui<ParameterVectorDescriptorGUI>("items"); }
    // Walks the elements by index, which is also their bind. An element without a text editor or a
    // label gives "?", so it shows up as a mismatch and does not crash the test.
    std::vector<std::wstring> labels() {
        std::vector<std::wstring> out;
        for (size_t i = 0; i < vec()->getSubPanel()->getGUIs().size(); ++i) {
            StringDescriptorGUI* g = textEditor(vec()->getSubPanel(), std::to_string(i));
            out.push_back(g && g->getLabel() ? g->getLabel()->GetLabel().ToStdWstring() : L"?");
        }
        return out;
    }
};

}  // namespace

TEST_F(ParameterVectorTest, ElementsAreLabelledByTheElementDescriptorAndTheirNames) {
    struct Case {
        const char* what;
        std::wstring elementName;
        Values value;
        std::vector<std::wstring> labels;
    };
    // The label joins the descriptor's name and the element's: "Item" and "first" give "Item -
    // first". If one of them is empty, the other stands alone without the dash.
    const Case cases[] = {
        {"named under a named descriptor", L"Item",
         {element(L"first", std::wstring(L"a")), element(L"", std::wstring(L"b"))},
         {L"Item - first", L"Item"}},
        {"named under an unnamed descriptor", L"", {element(L"first", boost::any())}, {L"first"}},
        {"empty", L"Item", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show({vectorDescriptor(c.elementName)}, {{"items", c.value}});
        ASSERT_NE(vec(), nullptr);
        EXPECT_EQ(vec()->getUsedCols(), 4);
        EXPECT_EQ(labels(), c.labels);
        wxStaticBoxSizer* box =
            dynamic_cast<wxStaticBoxSizer*>(vec()->getSubPanel()->GetContainingSizer());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetStaticBox()->GetLabel(), "Items");
    }
    // The plain style drops just the frame; the labels are made as before.
    show({vectorDescriptor(L"Item", "plain")}, {{"items", Values{element(L"x", boost::any())}}});
    EXPECT_EQ(dynamic_cast<wxStaticBoxSizer*>(vec()->getSubPanel()->GetContainingSizer()), nullptr);
    EXPECT_EQ(labels(), std::vector<std::wstring>{L"Item - x"});
}

TEST_F(ParameterVectorTest, WhatItReportsItShowsAgainUnchanged) {
    show({vectorDescriptor(L"Item")},
         {{"items", Values{element(L"first", std::wstring(L"a")),
                           element(L"second", std::wstring(L"b"))}}});
    m_reported.clear();
    // Kept to compare with the editor found after the value is set again: the same pointer shows
    // that the controls were not rebuilt.
    StringDescriptorGUI* second = textEditor(vec()->getSubPanel(), "1");
    edit(second, "edited");
    EXPECT_EQ(m_reported, std::vector<std::string>{"items"});
    ASSERT_EQ(m_notified.size(), 1u);
    const Values& reported = as<Values>(m_notified[0].at("items"));
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(dump(reported[0]), dump(element(L"first", std::wstring(L"a"))));
    // The edit changes "value" alone; the element's name is not shown in the text field but has to
    // survive in the map.
    EXPECT_EQ(dump(reported[1]), dump(element(L"second", std::wstring(L"edited"))));

    // The owner sets the reported vector again: nothing is rebuilt, nothing is lost.
    m_panel->setParameters(m_notified[0]);
    pump();
    EXPECT_EQ(textEditor(vec()->getSubPanel(), "1"), second);
    EXPECT_EQ(second->getTextCtrl()->GetValue(), "edited");
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"Item - first", L"Item - second"}));
    EXPECT_EQ(as<Values>(m_panel->rootMap().at("items")).size(), 2u);

    // A fresh panel shows the reported vector as the editor left it.
    show({vectorDescriptor(L"Item")}, m_notified[0]);
    EXPECT_EQ(textEditor(vec()->getSubPanel(), "1")->getTextCtrl()->GetValue(), "edited");
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"Item - first", L"Item - second"}));
    // The type is checked too, since a later reader can take the value out of its boost::any just
    // as a Values.
    EXPECT_TRUE(m_panel->syncParameters().at("items").type() == typeid(Values));
    EXPECT_EQ(dump(as<Values>(m_panel->rootMap().at("items"))[1]),
              dump(element(L"second", std::wstring(L"edited"))));
}

// A vector of plain values (the elements' values themselves, as defaults are often written) is
// shown as it is; an edit changes that one element, in the form it had, and keeps every other
// element exactly as it was set, maps, plain values and values the editors cannot show alike.
TEST_F(ParameterVectorTest, PlainValuesAreShownAndOnlyTheEditedElementChanges) {
    // The elements are bare floats, not maps with a "value"; as the descriptor's default they are
    // used when the root map has no "items".
    any_map d = descriptor("parameter_vector", "items", L"Items", Values{1.5f, 2.5f});
    d["parameter_map"] = descriptor("float", "", L"Item", 0.0f);
    auto text = [this](int i) {
        return textEditor(vec()->getSubPanel(), std::to_string(i))->getTextCtrl()->GetValue();
    };

    // Plain defaults, then the same value set: shown, and confirmed unchanged.
    show({d}, {});
    EXPECT_EQ(text(0), "1.50");
    EXPECT_EQ(text(1), "2.50");
    EXPECT_TRUE(saveScreenshot(m_host.get(), "parameter_vector_plain_values.png"));
    // Reading the controls back must not turn the plain elements into maps.
    EXPECT_EQ(dump(m_panel->syncParameters().at("items")), dump(Values{1.5f, 2.5f}));
    m_notified.clear();

    edit(textEditor(vec()->getSubPanel(), "0"), "9");
    ASSERT_EQ(m_notified.size(), 1u);
    // The typed "9" comes back as a bare float, the form the element had, and 2.5f beside it is
    // unchanged.
    EXPECT_EQ(dump(m_notified[0].at("items")), dump(Values{9.0f, 2.5f}));
    // Set again by the owner: nothing rebuilt, nothing lost.
    StringDescriptorGUI* first = textEditor(vec()->getSubPanel(), "0");
    m_panel->setParameters(m_notified[0]);
    pump();
    EXPECT_EQ(textEditor(vec()->getSubPanel(), "0"), first);
    edit(textEditor(vec()->getSubPanel(), "1"), "4");
    ASSERT_EQ(m_notified.size(), 2u);
    EXPECT_EQ(dump(m_notified[1].at("items")), dump(Values{9.0f, 4.0f}));

    // Both forms in one vector, and a value of another type (a double under a float
    // descriptor, which the editor shows as its default) that nobody edits.
    m_notified.clear();
    // Four forms in one vector: a named map, a bare float, a bare double that does not fit the
    // float descriptor, and an empty map.
    const Values mixed{element(L"named", 1.5f), 2.5f, 3.5, element(L"", boost::any())};
    show({d}, {{"items", mixed}});
    EXPECT_EQ(text(0), "1.50");
    EXPECT_EQ(text(1), "2.50");
    edit(textEditor(vec()->getSubPanel(), "1"), "7");
    ASSERT_EQ(m_notified.size(), 1u);
    // Just element 1 differs. The double stays 3.5 although its editor shows another value, and
    // the empty map does not gain a "value" from its editor's default.
    EXPECT_EQ(dump(m_notified[0].at("items")),
              dump(Values{element(L"named", 1.5f), 7.0f, 3.5, element(L"", boost::any())}));
    // Element 0 is a map, so this edit goes into its "value" and the name stays; the 7 from the
    // edit before must still be there.
    edit(textEditor(vec()->getSubPanel(), "0"), "8");
    EXPECT_EQ(dump(m_notified.back().at("items")),
              dump(Values{element(L"named", 8.0f), 7.0f, 3.5, element(L"", boost::any())}));
}

// Both pages hold a map with the same bind "pop", which is what makes the two dialogs belong to
// the same parameter on different pages.
TEST_F(NestedMapTest, AReadOnlyPopupOpensModelessAndFollowsTheUserToAnotherPage) {
    std::vector<any_map> sub = {descriptor("string", "title", L"Title", std::wstring())};
    any_map pop = mapDescriptor("pop", L"Pop", "pop",
                                {descriptor("string", "leaf", L"Leaf", std::wstring(L"x"))},
                                "popup");
    // Set on the pop-up alone; the pages around it stay editable.
    pop["read_only"] = true;
    sub.push_back(pop);
    show({mapDescriptor("a", L"A", "a", sub, "tabbed"),
          mapDescriptor("b", L"B", "b", sub, "tabbed")},
         any_map());
    wxAuiNotebook* nb = m_panel->getControlsCreator().getSubPanelsNotebook();
    ASSERT_NE(nb, nullptr);
    nb->SetSelection(0);
    // Lets the first page settle before the dialog opens, so the page change tested below is the
    // one to page 1.
    pump();
    auto popOf = [&](const std::string& page) {
        return dynamic_cast<ParameterMapDescriptorGUI*>(
            map(page)->getSubPanel()->getGUIs().at("pop").get());
    };
    ParameterMapDescriptorGUI* first = popOf("a");
    ParameterMapDescriptorGUI* second = popOf("b");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    m_reported.clear();

    // Pressed directly and not through pressAndDrive(): a modeless dialog does not hold the call,
    // so there is no loop to drive or end.
    pressButton(first->getEditButton());
    pump();
    wxDialog* firstDialog = dynamic_cast<wxDialog*>(first->getSubDlg());
    ASSERT_NE(firstDialog, nullptr);
    EXPECT_TRUE(first->hasSubDlgOpen());
    EXPECT_FALSE(firstDialog->IsModal());

    // Another tab: the open dialog closes and the same parameter's dialog opens there.
    nb->SetSelection(1);
    pump();
    EXPECT_FALSE(first->hasSubDlgOpen());
    EXPECT_TRUE(second->hasSubDlgOpen());

    // Called on the outer panel, it has to reach a dialog owned by an editor inside a page.
    m_panel->closeChildWindows();
    EXPECT_FALSE(second->hasSubDlgOpen());
    // Nothing was written back from a read-only map.
    EXPECT_TRUE(m_reported.empty());
}

TEST_F(NestedMapTest, APopupCanBeAButtonAloneAndOpenAScrolledDialog) {
    any_map d = mapDescriptor("inner", L"Inner settings", "inner", innerDescriptors(), "popup");
    // Without a separate label the parameter's name has to stand on the button, which otherwise
    // reads "Edit".
    d["control_type"] = std::string("just_button");
    d["scrolled"] = true;
    d["size"] = wxSize(320, 240);
    show({d}, {{"inner", inner(L"first", true)}});
    ParameterMapDescriptorGUI* g = map();
    ASSERT_NE(g->getEditButton(), nullptr);
    // No label: the button carries the name and takes the first column.
    EXPECT_EQ(g->getEditButton()->GetLabel(), "Inner settings");
    EXPECT_EQ(m_panel->getGridSizer()->GetItemPosition(g->getEditButton()), wxGBPosition(0, 0));
    std::vector<wxStaticText*> labels;
    // Gathers the panel's static texts; with the button carrying the name there must be none.
    collect(m_panel, labels);
    EXPECT_TRUE(labels.empty());

    // Makes the dialog and fills it without showing it, so the test can look at it without running
    // a modal loop.
    g->updateSubDlg();
    OrvaneParamsScrolledDlg* dialog = dynamic_cast<OrvaneParamsScrolledDlg*>(g->getSubDlg());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Inner settings");
    EXPECT_EQ(dialog->GetSize(), wxSize(320, 240));
    // The dialog's panel keeps the described values (the editor puts the name back).
    EXPECT_EQ(dump(dialog->getParameters()),
              dump(any_map{{"title", std::wstring(L"first")}, {"on", true}}));
}
