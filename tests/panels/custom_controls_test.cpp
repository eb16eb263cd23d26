// The parameter panel with the library's own controls switched on: the editors build the
// custom text controls, combo boxes and separator lines, the graphic layout reaches them, and
// the edited maps come out the same as with the standard controls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <controls/combo_box.h>
#include <controls/graphic_layout.h>
#include <controls/text_ctrl.h>

#include "panels/basic_descriptor_guis.h"
#include "panels/params_panel.h"
#include "panels/string_descriptor_gui.h"
#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

// `def` is a stored value such as "exact", not a shown label or an index. The tests rely on the
// order of the pairs: item 0 stores "fast", item 1 "exact", item 2 "draft".
any_map choiceDescriptor(const std::string& bind, const std::string& def) {
    any_map d = descriptor("choice", bind, L"Mode", def);
    d["choices"] = std::vector<std::pair<std::wstring, std::string>>{
        {L"Fast", "fast"}, {L"Exact", "exact"}, {L"Draft", "draft"}};
    return d;
}

// Picks item `n` the way each kind of drop-down reports a user's pick.
void pick(wxWindow* control, int n) {
    if (wxChoice* choice = dynamic_cast<wxChoice*>(control)) {
        choose(choice, n);
        return;
    }
    OrvaneComboBox* combo = dynamic_cast<OrvaneComboBox*>(control);
    // A failed ASSERT returns from pick() alone, so after a null pointer or a control of a third
    // kind the calling test runs on.
    ASSERT_NE(combo, nullptr);
    // The selection is set before the event goes out, so a handler finds item `n` whether it asks
    // the control or reads the event's int.
    combo->SetSelection(n);
    wxCommandEvent e(wxEVT_COMBOBOX, combo->GetId());
    e.SetEventObject(combo);
    e.SetInt(n);
    combo->ProcessWindowEvent(e);
}

// Null or a control of neither kind gives -2. wxChoice uses -1 for "nothing selected", so a wrong
// control is not mistaken for an empty selection.
int selectionOf(wxWindow* control) {
    if (wxChoice* choice = dynamic_cast<wxChoice*>(control))
        return choice->GetSelection();
    if (OrvaneComboBox* combo = dynamic_cast<OrvaneComboBox*>(control))
        return combo->GetSelection();
    return -2;
}

// Keys and values of the simple types the editors here write.
void expectSameMaps(const any_map& a, const any_map& b) {
    // Equal sizes together with the lookup of each key of `a` in `b` mean equal key sets; without
    // the size check extra keys in `b` would go unnoticed.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& entry : a) {
        any_map::const_iterator other = b.find(entry.first);
        ASSERT_NE(other, b.end()) << entry.first;
        const boost::any& x = entry.second;
        const boost::any& y = other->second;
        // Wrapping one name in std::string compares the text instead of two addresses. The check
        // has to come before the casts below, because a by-value any_cast on `y` throws when its
        // type differs from that of `x`.
        ASSERT_EQ(x.type().name(), std::string(y.type().name())) << entry.first;
        // The pointer form of any_cast yields null on a mismatch, which selects the branch. A
        // value of a fourth type falls through and is compared by type alone.
        if (const std::string* s = boost::any_cast<std::string>(&x))
            EXPECT_EQ(*s, boost::any_cast<std::string>(y)) << entry.first;
        else if (const std::wstring* w = boost::any_cast<std::wstring>(&x))
            EXPECT_EQ(*w, boost::any_cast<std::wstring>(y)) << entry.first;
        else if (const bool* v = boost::any_cast<bool>(&x))
            EXPECT_EQ(*v, boost::any_cast<bool>(y)) << entry.first;
    }
}

template <typename T>
T* gui(OrvaneParamsPanel* panel, const std::string& bind) {
    // at() throws for a bind without an editor, while the cast yields null when the editor is of
    // another class than T. The raw pointer does not keep the editor alive.
    return dynamic_cast<T*>(panel->getGUIs().at(bind).get());
}

wxWindow* typeChoice(OrvaneParamsPanel* panel) {
    // The descriptor lists here repeat just one bind, "value", so the first entry is the one type
    // choice there is. A panel without alternatives gives null.
    const TypeChoiceTable& choices = panel->getTypeChoices();
    return choices.empty() ? nullptr : choices.begin()->second.second;
}

// Sets the library switch for one scope; the switch is class-wide.
struct CustomControls {
    // Has to be set before the panel gets its descriptors. Scopes must not be nested: the
    // destructor sets false rather than the earlier value, so an inner scope would end the outer
    // one's setting.
    explicit CustomControls(bool on) { ParamDescriptorGUI::m_bUseCustomControls = on; }
    ~CustomControls() { ParamDescriptorGUI::m_bUseCustomControls = false; }
};

// The combo box loads its arrow image from the resources folder, relative to the working
// directory; the tests work there and write their screenshots back where they started.
class CustomControlsTest : public ::testing::Test {
protected:
    // The start directory is stored before the body changes it. From <root>/tests/panels/ the two
    // removals lead to <root>, and GetPath() leaves out the file name, giving <root>/resources.
    CustomControlsTest() : m_start(wxGetCwd()) {
        wxFileName source(__FILE__);
        source.RemoveLastDir();
        source.RemoveLastDir();
        source.AppendDir("resources");
        EXPECT_TRUE(wxSetWorkingDirectory(source.GetPath()));
    }
    ~CustomControlsTest() override { wxSetWorkingDirectory(m_start); }

    OrvaneParamsPanel* makePanel(boost::shared_ptr<OrvaneGraphicLayout> layout) {
        ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
        // The panel is a child of the host frame, so the toolkit owns it; the tests take it down
        // with Destroy(), not with delete.
        OrvaneParamsPanel* panel = new OrvaneParamsPanel(
            m_host.get(), -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 2 | 4, 0, 0, 5, 5,
            "OrvaneParamsPanel", style, ButtonCallback());
        // Set before the caller hands in descriptors, because the kind of text control and
        // separator depends on the layout. Null stands for a panel without one.
        panel->setGraphicLayout(layout);
        return panel;
    }

    const wxString m_start;
    HostFrame m_host;
};

// One row of the edit table, run once per kind of control. `edit` gets the panel as an argument
// since a new panel is built for each run.
struct EditCase {
    const char* name;
    std::vector<any_map> descriptors;
    any_map initial;
    std::function<void(OrvaneParamsPanel*)> edit;
    // The bind whose value the edit changes; empty when the edit changes nothing.
    std::string changes;
};

std::vector<EditCase> editCases() {
    any_map suggested = descriptor("string", "city", L"City", std::wstring(L""));
    suggested["choices"] = std::vector<std::wstring>{L"Bern", L"Z\u00fcrich"};
    // `text` and `flag` share the bind "value", which makes them alternatives with a type choice:
    // item 0 is "Text", item 1 "Switch". An initial false selects "Switch", so picking item 0
    // turns the bool into a text.
    any_map text = descriptor("string", "value", L"Value", std::wstring(L"none"));
    text["type_name"] = std::wstring(L"Text");
    any_map flag = descriptor("bool", "value", L"Value", true);
    flag["type_name"] = std::wstring(L"Switch");
    const std::vector<any_map> product = {
        descriptor("string", "label", L"Label", std::wstring(L"")),
        descriptor("bool", "visible", L"Visible", true), choiceDescriptor("mode", "fast"),
        descriptor("separator", "line", L"")};

    // The cases copy this lambda with [=]; a capture by reference would dangle, as the edits run
    // after editCases() has returned.
    auto text_of = [](OrvaneParamsPanel* p, const std::string& bind) {
        return gui<StringDescriptorGUI>(p, bind)->getTextCtrl();
    };
    return {
        {"typed text committed with Enter", product,
         {{"label", std::wstring(L"old")}, {"visible", true}, {"mode", std::string("fast")}},
         [=](OrvaneParamsPanel* p) {
             typeText(text_of(p, "label"), "Front door");
             pressEnter(text_of(p, "label"));
         },
         "label"},
        {"typed text committed when focus leaves", product,
         {{"label", std::wstring(L"old")}, {"visible", true}, {"mode", std::string("fast")}},
         [=](OrvaneParamsPanel* p) {
             typeText(text_of(p, "label"), "Side");
             leave(text_of(p, "label"));
         },
         "label"},
        {"check box cleared", product,
         {{"label", std::wstring(L"x")}, {"visible", true}, {"mode", std::string("exact")}},
         [](OrvaneParamsPanel* p) {
             click(gui<BoolDescriptorGUI>(p, "visible")->getCheckBox(), false);
         },
         "visible"},
        {"choice picked", product,
         {{"label", std::wstring(L"x")}, {"visible", false}, {"mode", std::string("fast")}},
         [](OrvaneParamsPanel* p) { pick(gui<ChoiceDescriptorGUI>(p, "mode")->getChoice(), 2); },
         "mode"},
        {"choice picked away and back, then text", product,
         {{"label", std::wstring(L"x")}, {"visible", false}, {"mode", std::string("draft")}},
         [=](OrvaneParamsPanel* p) {
             // "draft" is item 2, so the mode goes to "exact" and back to where it began. Only the
             // label, from "x" to "y", may differ at the end.
             pick(gui<ChoiceDescriptorGUI>(p, "mode")->getChoice(), 1);
             pick(gui<ChoiceDescriptorGUI>(p, "mode")->getChoice(), 2);
             typeText(text_of(p, "label"), "y");
             pressEnter(text_of(p, "label"));
         },
         "label"},
        {"suggestion taken into the text", {suggested}, {{"city", std::wstring(L"Genf")}},
         [](OrvaneParamsPanel* p) {
             // Item 0 is the heading, so the suggestions start at 1: item 2 is the second one,
             // Zürich.
             pick(gui<StringDescriptorGUI>(p, "city")->getChoiceCtrl(), 2);
         },
         "city"},
        {"the suggestions' heading changes nothing", {suggested}, {{"city", std::wstring(L"Genf")}},
         [](OrvaneParamsPanel* p) {
             // With an empty `changes` no key is exempt from the comparison, so "Genf" has to
             // survive the pick.
             pick(gui<StringDescriptorGUI>(p, "city")->getChoiceCtrl(), 0);
         },
         ""},
        {"type choice switches the alternative",
         {text, flag, descriptor("string", "title", L"Title")},
         {{"value", false}, {"title", std::wstring(L"t")}},
         [](OrvaneParamsPanel* p) { pick(typeChoice(p), 0); },
         "value"},
    };
}

}  // namespace

// Runs each edit on a panel with standard controls and no layout, then on one with custom controls
// and the dark layout. Each run is first checked against its own state before the edit, so two
// runs that both ignored the edit could not pass as equal.
TEST_F(CustomControlsTest, EditsGiveTheSameMapsWithEitherKindOfControls) {
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        any_map results[2];
        for (int custom = 0; custom < 2; ++custom) {
            CustomControls sw(custom == 1);
            OrvaneParamsPanel* panel = makePanel(custom ? darkLayout() : nullptr);
            panel->setDescriptors(c.descriptors, c.initial);
            pump();
            // The baseline is what the panel itself reports rather than `c.initial`, so anything
            // the panel adds or converts on its own does not count as an effect of the edit.
            const any_map before = panel->syncParameters();
            c.edit(panel);
            pump();
            results[custom] = panel->syncParameters();
            // The edit reached the map (or, where it should not, left it alone).
            for (const auto& entry : before) {
                // at() throws if the edit dropped a key, which fails the test.
                const boost::any& after = results[custom].at(entry.first);
                // The type comparison comes first and short-circuits, which keeps the by-value
                // casts of the old value from throwing. A changed type therefore counts as a
                // change, as in the type choice case.
                const bool same = entry.second.type() == after.type() &&
                                  (boost::any_cast<std::wstring>(&after)
                                       ? boost::any_cast<std::wstring>(entry.second) ==
                                             boost::any_cast<std::wstring>(after)
                                   : boost::any_cast<std::string>(&after)
                                       ? boost::any_cast<std::string>(entry.second) ==
                                             boost::any_cast<std::string>(after)
                                   : boost::any_cast<bool>(&after)
                                       ? boost::any_cast<bool>(entry.second) ==
                                             boost::any_cast<bool>(after)
                                       : true);
                // Both sides are true for an untouched key and false for the edited one. Picking
                // "draft" over "fast" gives false == false for "mode" and true == true for
                // "label".
                EXPECT_EQ(same, entry.first != c.changes) << entry.first;
            }
            panel->Destroy();
            pump();
        }
        expectSameMaps(results[0], results[1]);
    }
}

TEST_F(CustomControlsTest, TheSwitchBuildsTheLibrarysControls) {
    any_map suggested = descriptor("string", "city", L"City", std::wstring(L""));
    suggested["choices"] = std::vector<std::wstring>{L"Bern"};
    any_map text = descriptor("string", "value", L"Value", std::wstring(L"none"));
    text["type_name"] = std::wstring(L"Text");
    any_map flag = descriptor("bool", "value", L"Value", true);
    flag["type_name"] = std::wstring(L"Switch");
    const std::vector<any_map> list = {descriptor("string", "label", L"Label"),
                                       choiceDescriptor("mode", "fast"),
                                       suggested,
                                       descriptor("separator", "line", L""),
                                       text,
                                       flag};
    // Both values differ from the defaults: "exact" is item 1 where the default "fast" is item 0,
    // and false belongs to the second alternative. "label" and "city" get no value.
    const any_map values = {{"mode", std::string("exact")}, {"value", false}};

    struct Row {
        bool custom;
        bool layout;
    };
    // The first two rows have just one of the two conditions, which shows that neither the layout
    // nor the switch alone brings the custom text control or separator.
    for (const Row& row : {Row{false, true}, Row{true, false}, Row{true, true}}) {
        SCOPED_TRACE(std::string("switch ") + (row.custom ? "on" : "off") + ", layout " +
                     (row.layout ? "set" : "not set"));
        CustomControls sw(row.custom);
        boost::shared_ptr<OrvaneGraphicLayout> layout = row.layout ? darkLayout() : nullptr;
        OrvaneParamsPanel* panel = makePanel(layout);
        panel->setDescriptors(list, values);
        pump();

        // Text: the library's control only with a layout, which makes its holder panel.
        wxTextCtrl* label = gui<StringDescriptorGUI>(panel, "label")->getTextCtrl();
        const bool customText = row.custom && row.layout;
        EXPECT_EQ(dynamic_cast<OrvaneTextCtrl*>(label) != nullptr, customText);
        // The custom text control sits in a holder panel, so its parent is not the parameter
        // panel. The grid then contains the holder, and looking up the text control itself there
        // would find nothing.
        EXPECT_EQ(label->GetParent() != panel, customText);
        if (customText) {
            EXPECT_TRUE(panel->getGridSizer()->GetItem(label->GetParent()) != nullptr);
            EXPECT_EQ(label->GetParent()->GetChildren().size(), 1u);
        }

        // Drop-downs: the combo box whenever the switch is on, showing the value handed in.
        ChoiceDescriptorGUI* mode = gui<ChoiceDescriptorGUI>(panel, "mode");
        EXPECT_EQ(dynamic_cast<OrvaneComboBox*>(mode->getChoice()) != nullptr, row.custom);
        EXPECT_EQ(dynamic_cast<wxChoice*>(mode->getChoice()) != nullptr, !row.custom);
        EXPECT_EQ(mode->hasCustomControls(), row.custom);
        EXPECT_EQ(selectionOf(mode->getChoice()), 1);
        StringDescriptorGUI* city = gui<StringDescriptorGUI>(panel, "city");
        EXPECT_EQ(dynamic_cast<OrvaneComboBox*>(city->getChoiceCtrl()) != nullptr, row.custom);
        // No city was handed in, so the drop-down rests on its heading.
        EXPECT_EQ(selectionOf(city->getChoiceCtrl()), 0);
        wxWindow* type = typeChoice(panel);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(dynamic_cast<OrvaneComboBox*>(type) != nullptr, row.custom);
        EXPECT_EQ(selectionOf(type), 1);

        // Separator: a thin panel in the line colour with the switch and a layout.
        wxWindow* line = gui<SeparatorDescriptorGUI>(panel, "line")->getLine();
        EXPECT_EQ(dynamic_cast<wxStaticLine*>(line) == nullptr, customText);
        if (customText)
            EXPECT_EQ(line->GetBackgroundColour(), layout->getSettings().m_lineColour);

        // Labels take the layout's label colour.
        if (row.layout)
            EXPECT_EQ(gui<StringDescriptorGUI>(panel, "label")->getLabel()->GetForegroundColour(),
                      layout->getSettings().m_labelColour);

        if (row.custom && row.layout) {
            // The panel is stretched over the frame and laid out, and pending events are handled,
            // before the picture is taken. The path starts at m_start because the working
            // directory is now the resources folder.
            panel->SetSize(m_host.get()->GetClientSize());
            panel->Layout();
            pump();
            EXPECT_TRUE(saveScreenshot(
                m_host.get(), (m_start + "/custom_controls_panel.png").ToStdString()));
        }
        panel->closeChildWindows();
        panel->Destroy();
        pump();
    }
}

TEST_F(CustomControlsTest, TheLayoutsWalkerHandsItselfToAPanel) {
    // The panel starts without a layout, so the one found at the end can only have come from the
    // walk over the host's children. The comparison is by pointer: a copy of the layout would fail
    // it.
    OrvaneParamsPanel* panel = makePanel(nullptr);
    panel->setDescriptors({descriptor("string", "label", L"Label")}, any_map());
    boost::shared_ptr<OrvaneGraphicLayout> layout = darkLayout();
    layout->initWindowChildren(m_host.get());
    EXPECT_EQ(panel->getGraphicLayout(), layout);
    panel->Destroy();
    pump();
}
