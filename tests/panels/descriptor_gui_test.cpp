// Descriptor GUIs and their layout helpers on real controls: what each editor places where,
// how it shows values, and when it reports an edit.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ci/math/vec.h>

#include "panels/basic_descriptor_guis.h"
#include "panels/string_descriptor_gui.h"

#include "controls_creator.h"
#include "layout_helpers.h"

#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

// A panel with an empty grid and a creator whose GUIs report to `reported`.
class GuiTest : public ::testing::Test {
protected:
    // The initialisers follow the order of the members, so the creator receives a finished panel,
    // sizer and style. m_reported is built after the creator; the callback may therefore not be
    // called until construction is over.
    GuiTest()
        : m_panel(new wxPanel(m_host.get(), -1)),
          m_sizer(new wxGridBagSizer(0, 0)),
          m_style{0, 0, 0, 5, 5, true, true, true, true},
          m_creator(m_panel, m_sizer, m_style,
                    [this](const std::string& bind) { m_reported.push_back(bind); },
                    ButtonCallback(), nullptr, wxString()) {
        // From here on the panel owns the sizer, and m_sizer is just a way to look up cells.
        m_panel->SetSizer(m_sizer);
    }

    // `alternatives` is -1 for a bind with one descriptor; the tests pass 1 to get the placement
    // beside a type choice. Callers use a new row for each further editor, since the grid refuses
    // overlapping cells. The creator must not return null for `d`, as the result is used at once.
    ParamDescriptorGUIPtr build(const any_map& d, int alternatives, int row = 0, int col = 0) {
        ParamDescriptorGUIPtr gui = m_creator.createParamDescriptorGUI(d, alternatives);
        gui->createGUI(m_panel, m_sizer, m_style, row, col);
        m_panel->Layout();
        return gui;
    }

    // The window has to be an item of the grid itself; one nested in another panel would not be
    // found.
    wxGBPosition cellOf(wxWindow* w) { return m_sizer->GetItemPosition(w); }
    wxGBSpan spanOf(wxWindow* w) { return m_sizer->GetItemSpan(w); }

    HostFrame m_host;
    wxPanel* m_panel;
    wxGridBagSizer* m_sizer;
    ParamDescriptorGUIStyle m_style;
    ControlsCreator m_creator;
    std::vector<std::string> m_reported;
};

}  // namespace

TEST_F(GuiTest, UnknownTypeShowsNothingAndPassesItsValueThrough) {
    ParamDescriptorGUIPtr gui = build(descriptor("gizmo", "g", L"Gizmo"), -1);
    // typeid compares the exact class, where a dynamic_cast would also accept a derived editor.
    EXPECT_EQ(typeid(*gui), typeid(ParamDescriptorGUI));
    EXPECT_TRUE(m_panel->GetChildren().empty());
    EXPECT_EQ(gui->getUsedRows(), 0);
    EXPECT_EQ(gui->getUsedCols(), 0);
    gui->set(std::string("kept"));
    EXPECT_EQ(boost::any_cast<std::string>(gui->get()), "kept");
    gui->changed();
    any_map withoutBind = descriptor("gizmo", "", L"");
    // Removing the key tests a missing bind, which differs from an empty one. It is still
    // reported, as the empty string.
    withoutBind.erase("bind");
    ParamDescriptorGUIPtr unbound = build(withoutBind, -1);
    unbound->changed();
    EXPECT_EQ(m_reported, (std::vector<std::string>{"g", ""}));
    // Here the creator returns null instead of the plain base editor, so build(), which would
    // dereference it, cannot be used.
    EXPECT_FALSE(m_creator.createParamDescriptorGUI(descriptor("irregular_spectrum", "s", L""), -1));
}

TEST_F(GuiTest, LayoutKeysAndHelpers) {
    any_map d;
    wxSize size;
    getSize(d, "size", size);
    EXPECT_EQ(size, wxDefaultSize);
    d["size"] = wxSize(30, 51);
    getSize(d, "size", size);
    EXPECT_EQ(size, wxSize(30, 51));
    d["size"] = ci::math::vec2<int>(7, 8);
    getSize(d, "size", size);
    EXPECT_EQ(size, wxSize(7, 8));
    d["size"] = std::vector<boost::any>{3, 4};
    getSize(d, "size", size);
    EXPECT_EQ(size, wxSize(3, 4));
    for (const std::vector<boost::any>& bad :
         {std::vector<boost::any>{3, 4, 5}, std::vector<boost::any>{3, 4.0f}}) {
        // `size` still holds (3, 4) from the list before, so the check also shows that a list of
        // three, or one with a float, resets the result instead of leaving it alone.
        d["size"] = bad;
        getSize(d, "size", size);
        EXPECT_EQ(size, wxDefaultSize);
    }

    wxGBSpan span(1, 1);
    // The order is rows, then columns. A zero comes out as 1, so (0, 3) becomes one row by three
    // columns, and (2, 0) below two rows by one column.
    d["span"] = ci::math::vec2<int>(0, 3);
    getSpan(d, span);
    EXPECT_EQ(span, wxGBSpan(1, 3));
    span = wxGBSpan(1, 1);
    d["span"] = std::vector<boost::any>{2, 0};
    getSpan(d, span);
    EXPECT_EQ(span, wxGBSpan(2, 1));
    d["span"] = wxGBSpan(4, 5);
    getSpan(d, span);
    EXPECT_EQ(span, wxGBSpan(4, 5));

    // A height above 50 makes a multi-line control; up to 50 a right-aligned one with Enter.
    any_map text = descriptor("string", "t", L"");
    text["size"] = wxSize(30, 51);
    // The two calls differ in the row and in a height of 51 against 50, so the kind of control
    // depends on the height alone.
    wxTextCtrl* multi = addTextControl(text, nullptr, m_panel, m_sizer, m_style, 0, 0, true, true, true);
    EXPECT_TRUE(multi->IsMultiLine());
    text["size"] = wxSize(30, 50);
    wxTextCtrl* single = addTextControl(text, nullptr, m_panel, m_sizer, m_style, 1, 0, true, true, true);
    EXPECT_TRUE(single->IsSingleLine());
    // Without this flag the control would not send the Enter event that commits a text.
    EXPECT_TRUE(single->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_TRUE(single->HasFlag(wxTE_RIGHT));

    wxStaticText* label = nullptr;
    // An empty name adds nothing and leaves the pointer null, so cell (2, 0) is still free for the
    // next call.
    EXPECT_FALSE(addLabel(descriptor("string", "t", L""), nullptr, m_panel, m_sizer, m_style, 2, 0,
                          false, false, 1, &label, true));
    EXPECT_EQ(label, nullptr);
    EXPECT_TRUE(addLabel(descriptor("string", "t", L"Label"), nullptr, m_panel, m_sizer, m_style, 2,
                         0, false, false, 1, &label, true));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetLabel(), "Label");
}

// Unlike getSize, the descriptor size knows no list of two ints.
TEST(LayoutHelpers, DescriptorSize) {
    const struct Case {
        const char* what;
        boost::any size;
        wxSize expected;
    } cases[] = {
        {"wxSize", wxSize(120, 30), wxSize(120, 30)},
        {"integer 2-vector", ci::math::vec2<int>(7, 9), wxSize(7, 9)},
        {"pair of floats", std::make_pair(1.0f, 2.0f), wxSize(-1, -1)},
        {"list of two ints", std::vector<boost::any>{3, 4}, wxSize(-1, -1)},
        {"no size", boost::any(), wxSize(-1, -1)},
    };
    for (const Case& c : cases) {
        any_map d = descriptor("int", "i", L"");
        // An empty value stands for a descriptor without the key, not for a key that holds an
        // empty value.
        if (!c.size.empty())
            d["size"] = c.size;
        EXPECT_EQ(getDescriptorSize(d), c.expected) << c.what;
    }
}

TEST_F(GuiTest, StringEditorPlacesItsControls) {
    struct Case {
        const char* what;
        std::wstring name;
        int alternatives;
        int textCol;
        int usedCols;
    };
    // A label and a type choice each move the text one column to the right, and the used columns
    // end just after it: with both, the text is in column 1 + 1 = 2 and three columns are used.
    const std::vector<Case> cases = {
        {"label and text", L"Name", -1, 1, 2},
        {"with a type choice above", L"Name", 1, 2, 3},
        {"no label", L"", -1, 0, 1},
        {"no label, type choice above", L"", 1, 1, 2},
    };
    // Earlier editors stay in the grid, so each case gets a row of its own.
    int row = 0;
    for (const Case& c : cases) {
        ParamDescriptorGUIPtr gui = build(descriptor("string", "s", c.name), c.alternatives, row, 0);
        StringDescriptorGUI* s = dynamic_cast<StringDescriptorGUI*>(gui.get());
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(cellOf(s->getTextCtrl()), wxGBPosition(row, c.textCol)) << c.what;
        EXPECT_EQ(s->getUsedRows(), 1) << c.what;
        EXPECT_EQ(s->getUsedCols(), c.usedCols) << c.what;
        EXPECT_EQ(s->getLabel() != nullptr, !c.name.empty()) << c.what;
        ++row;
    }
}

TEST_F(GuiTest, StringEditorCommitsChangedTextOnly) {
    ParamDescriptorGUIPtr gui = build(descriptor("string", "s", L"Name"), -1);
    StringDescriptorGUI* s = dynamic_cast<StringDescriptorGUI*>(gui.get());
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow, and "e" is one.
    s->set(std::string("Gr\xc3\xbc\xc3\x9f" "e"));  // narrow UTF-8
    EXPECT_EQ(s->getTextCtrl()->GetValue(), wxString(L"Gr\u00fc\u00dfe"));
    EXPECT_TRUE(m_reported.empty());  // showing a value reports nothing

    // Untouched text: the value keeps its narrow form even when asked to report.
    s->changed();
    EXPECT_EQ(boost::any_cast<std::string>(s->get()), "Gr\xc3\xbc\xc3\x9f" "e");
    // So do bytes the control cannot show (no UTF-8): the field is empty, and an untouched
    // field must not replace them by its empty text.
    const std::string bytes("ok\xff\xfe");
    s->set(bytes);
    EXPECT_EQ(s->getTextCtrl()->GetValue(), wxString());
    s->changed();
    EXPECT_EQ(boost::any_cast<std::string>(s->get()), bytes);
    s->set(std::string("Gr\xc3\xbc\xc3\x9f" "e"));
    // Clearing here makes the next call report number one, the starting point for the counts
    // below.
    m_reported.clear();
    s->changed();

    // Enter and focus loss report only a text that differs from the last one.
    pressEnter(s->getTextCtrl());
    EXPECT_EQ(m_reported.size(), 1u);  // the report above
    // The first Enter reports "abc" and brings the count to 2. Leaving the field and the second
    // Enter find the same text and add nothing. A committed text is stored wide, whatever form the
    // value had before.
    typeText(s->getTextCtrl(), "abc");
    pressEnter(s->getTextCtrl());
    leave(s->getTextCtrl());
    pressEnter(s->getTextCtrl());
    EXPECT_EQ(m_reported.size(), 2u);
    EXPECT_EQ(boost::any_cast<std::wstring>(s->get()), L"abc");

    // Typed but not committed: asking the editor to report takes the typed text.
    typeText(s->getTextCtrl(), "xyz");
    s->changed();
    EXPECT_EQ(boost::any_cast<std::wstring>(s->get()), L"xyz");

    // A value of another type becomes the default.
    any_map withDefault = descriptor("string", "d", L"");
    withDefault["default"] = std::string("fallback");
    ParamDescriptorGUIPtr d = build(withDefault, -1, 1, 0);
    // The narrow default comes back as a wide string, unlike a narrow value passed to set(), which
    // keeps its form until the text is edited.
    d->set(42);
    EXPECT_EQ(boost::any_cast<std::wstring>(d->get()), L"fallback");
}

TEST_F(GuiTest, StringEditorSuggestions) {
    any_map d = descriptor("string", "s", L"City");
    d["choices"] = std::vector<std::wstring>{L"Bern", L"Z\u00fcrich"};
    ParamDescriptorGUIPtr gui = build(d, -1);
    StringDescriptorGUI* s = dynamic_cast<StringDescriptorGUI*>(gui.get());
    wxChoice* choice = dynamic_cast<wxChoice*>(s->getChoiceCtrl());
    ASSERT_NE(choice, nullptr);
    // The heading takes item 0, so two suggestions make three items and item n stands for
    // suggestion n - 1.
    EXPECT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(choice->GetString(0), "Choose...");
    // The label is in column 0 and the text in column 1, which puts the suggestions in column 2
    // and makes three used columns.
    EXPECT_EQ(cellOf(choice), wxGBPosition(0, 2));
    EXPECT_EQ(s->getUsedCols(), 3);
    s->set(std::wstring(L"Basel"));
    choose(choice, 0);  // "Choose..." changes nothing
    EXPECT_TRUE(m_reported.empty());
    choose(choice, 2);
    EXPECT_EQ(s->getTextCtrl()->GetValue(), wxString(L"Z\u00fcrich"));
    EXPECT_EQ(boost::any_cast<std::wstring>(s->get()), L"Z\u00fcrich");
    // One pick gives one report, although it changes both the drop-down and the text field.
    EXPECT_EQ(m_reported, std::vector<std::string>{"s"});

    // A list of narrow texts is no suggestion list; read-only disables the suggestions.
    any_map narrow = descriptor("string", "n", L"");
    narrow["choices"] = std::vector<std::string>{"a"};
    ParamDescriptorGUIPtr plain = build(narrow, -1, 1, 0);
    EXPECT_EQ(dynamic_cast<StringDescriptorGUI*>(plain.get())->getChoiceCtrl(), nullptr);
    // The same descriptor with its suggestions is reused, so the drop-down is still built and is
    // merely disabled.
    d["read_only"] = true;
    ParamDescriptorGUIPtr readOnly = build(d, -1, 2, 0);
    StringDescriptorGUI* ro = dynamic_cast<StringDescriptorGUI*>(readOnly.get());
    EXPECT_FALSE(ro->getTextCtrl()->IsEditable());
    EXPECT_FALSE(ro->getChoiceCtrl()->IsEnabled());
}

TEST_F(GuiTest, CheckBoxSpansTwoColumnsAndReportsThem) {
    any_map d = descriptor("bool", "on", L"Active");
    d["default"] = 2;  // a number: non-zero is true
    ParamDescriptorGUIPtr gui = build(d, -1);
    BoolDescriptorGUI* b = dynamic_cast<BoolDescriptorGUI*>(gui.get());
    // Column 0 is left free. The box starts in column 1 and spans two, so the editor reports 1 + 2
    // = 3 used columns.
    EXPECT_EQ(cellOf(b->getCheckBox()), wxGBPosition(0, 1));
    EXPECT_EQ(spanOf(b->getCheckBox()), wxGBSpan(1, 2));
    EXPECT_EQ(b->getUsedCols(), 3);
    // A number counts as a truth value in "default" but not in set(): the 5 is dropped and the
    // result comes from the default 2.
    b->set(5);  // not a truth value: the default
    EXPECT_TRUE(boost::any_cast<bool>(b->get()));
    EXPECT_TRUE(b->getCheckBox()->GetValue());
    click(b->getCheckBox(), false);
    EXPECT_FALSE(boost::any_cast<bool>(b->get()));
    EXPECT_EQ(m_reported, std::vector<std::string>{"on"});

    ParamDescriptorGUIPtr alt = build(descriptor("bool", "x", L""), 1, 1, 0);
    BoolDescriptorGUI* a = dynamic_cast<BoolDescriptorGUI*>(alt.get());
    // The type choice moves the box to column 2, and with its span of two the editor reports four
    // columns.
    EXPECT_EQ(cellOf(a->getCheckBox()), wxGBPosition(1, 2));
    EXPECT_EQ(a->getUsedCols(), 4);
    // An empty value with no default given ends up as false, so get() still holds a bool.
    alt->set(boost::any());
    EXPECT_FALSE(boost::any_cast<bool>(alt->get()));
}

TEST_F(GuiTest, EditorsSideBySideDoNotOverlap) {
    // Across the columns each editor starts where the one before ends; a check box that
    // reported one column less would be overlapped by the label after it.
    ParamDescriptorGUIStyle across = m_style;
    // The changed style goes to a second creator; the fixture's own keeps the style it was built
    // with.
    across.m_flow = 1;
    ControlsCreator creator(m_panel, m_sizer, across, [](const std::string&) {}, ButtonCallback(),
                            nullptr, wxString());
    std::vector<any_map> list = {descriptor("bool", "a", L"A"), descriptor("string", "b", L"B")};
    std::vector<std::vector<int>> groups = {{0}, {1}};
    TypeChoiceTable table;
    const auto& guis = creator.createGUI(list, groups, {0, 1}, table, nullptr);
    StringDescriptorGUI* s = dynamic_cast<StringDescriptorGUI*>(guis.at("b").get());
    // The check box editor takes columns 0 to 2, so the next label starts in column 3. With a
    // count of 2 it would land in column 2, inside the box's span of columns 1 and 2.
    EXPECT_EQ(cellOf(s->getLabel()), wxGBPosition(0, 3));
}

TEST_F(GuiTest, ChoiceEditorStoresTheValueOfTheChosenPair) {
    any_map d = descriptor("choice", "op", L"Operation");
    d["choices"] = std::vector<std::pair<std::string, std::string>>{
        {"Union", "union"}, {"Gr\xc3\xb6\xc3\x9f" "er", "larger"}};
    d["default"] = std::string("union");
    ParamDescriptorGUIPtr gui = build(d, -1);
    ChoiceDescriptorGUI* c = dynamic_cast<ChoiceDescriptorGUI*>(gui.get());
    wxChoice* choice = dynamic_cast<wxChoice*>(c->getChoice());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->GetString(1), wxString(L"Gr\u00f6\u00dfer"));
    EXPECT_EQ(cellOf(choice), wxGBPosition(0, 1));
    // A text that matches no pair clears the selection and does not fall back to the default. A
    // value of another type, the 3 below, does fall back: "union" is item 0.
    c->set(std::string("nothing like it"));
    EXPECT_EQ(choice->GetSelection(), -1);
    c->set(3);  // another type: the default
    EXPECT_EQ(choice->GetSelection(), 0);
    choose(choice, 1);
    // The stored value is the second half of the pair, not the label on show.
    EXPECT_EQ(boost::any_cast<std::string>(c->get()), "larger");
    // One entry means that the two set() calls reported nothing.
    EXPECT_EQ(m_reported, std::vector<std::string>{"op"});

    ParamDescriptorGUIPtr empty = build(descriptor("choice", "e", L""), 1, 1, 0);
    // Without choices the control is still built, with nothing to select. It stands in column 2
    // although the name is empty: unlike the string editor, this one keeps the label's column
    // free.
    ChoiceDescriptorGUI* e = dynamic_cast<ChoiceDescriptorGUI*>(empty.get());
    EXPECT_EQ(e->getSelection("union"), -1);
    EXPECT_EQ(cellOf(e->getChoice()), wxGBPosition(1, 2));
}

TEST_F(GuiTest, SeparatorIgnoresValuesAndAlternatives) {
    any_map d = descriptor("separator", "", L"ignored");
    d["span"] = wxGBSpan(1, 3);
    // The line starts in the given column 1 although an alternative is passed, where other editors
    // would move right. The used columns are the span of 3, not counted from column 0.
    ParamDescriptorGUIPtr gui = build(d, 1, 0, 1);
    SeparatorDescriptorGUI* s = dynamic_cast<SeparatorDescriptorGUI*>(gui.get());
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<wxStaticLine*>(s->getLine()), nullptr);
    EXPECT_EQ(cellOf(s->getLine()), wxGBPosition(0, 1));
    EXPECT_EQ(spanOf(s->getLine()), wxGBSpan(1, 3));
    EXPECT_EQ(s->getUsedCols(), 3);
    s->set(std::string("x"));
    EXPECT_TRUE(s->get().empty());
}

// Control: a toolkit assertion inside a test fails that test, so the layout checks above would
// notice the sizer flags and cell overlaps the toolkit refuses.
TEST(ToolkitAssertions, FailTheTest) {
    // The macro passes only if the statement causes exactly one non-fatal failure whose message
    // contains the given text. If toolkit assertions stopped being turned into test failures, this
    // test would fail.
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("control"), "wx assertion");
}
