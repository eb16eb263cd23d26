// The parameter panel over descriptor lists: type choices, nested maps on notebook pages,
// rebuilds when values no longer fit, and how the maps are kept and handed on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/aui/auibook.h>
#include <wx/aui/dockart.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ci/descriptors.h>
#include <controls/graphic_layout.h>

#include "panels/basic_descriptor_guis.h"
#include "panels/params_panel.h"
#include "panels/string_descriptor_gui.h"

#include "controls_creator.h"
#include "params_panel_event.h"

#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

any_map mapDescriptor(const std::string& bind, const std::wstring& name, const std::string& id,
                      const std::vector<any_map>& sub, const char* style = "tabbed") {
    any_map d = descriptor("parameter_map", bind, name);
    if (!id.empty())
        d[ci::kDescriptorName] = id;
    d["parameter_map"] = sub;
    d["parameter_map_style"] = std::string(style);
    return d;
}

any_map nested(const std::string& id, const any_map& values = any_map()) {
    any_map m = values;
    m[ci::kDescriptorName] = id;
    return m;
}

class PanelTest : public ::testing::Test {
protected:
    PanelTest() {
        ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
        m_panel = new OrvaneParamsPanel(m_host.get(), -1, wxDefaultPosition, wxDefaultSize,
                                        wxTAB_TRAVERSAL, 2 | 4, 0, 0, 5, 5, "OrvaneParamsPanel",
                                        style, ButtonCallback());
        m_panel->setParamsChangedCallback([this]() { ++m_notified; });
    }

    wxGridBagSizer* grid() { return m_panel->getGridSizer(); }
    template <typename T>
    T* gui(const std::string& bind) {
        return dynamic_cast<T*>(m_panel->getGUIs().at(bind).get());
    }
    // The type choices the panel listens to, by window.
    std::vector<wxChoice*> typeChoices() {
        std::vector<wxChoice*> out;
        for (const auto& entry : m_panel->getTypeChoices())
            out.push_back(dynamic_cast<wxChoice*>(entry.second.second));
        return out;
    }

    HostFrame m_host;
    OrvaneParamsPanel* m_panel;
    int m_notified = 0;
};

}  // namespace

TEST_F(PanelTest, TypeChoiceSwitchesTheAlternative) {
    any_map text = descriptor("string", "value", L"Value", std::wstring(L"none"));
    text["type_name"] = std::wstring(L"Text");
    any_map flag = descriptor("bool", "value", L"Value", true);
    flag["type_name"] = std::wstring(L"Switch");
    const std::vector<any_map> list = {text, flag, descriptor("string", "title", L"Title")};
    m_panel->setDescriptors(list, {{"value", false}, {"title", std::string("t")}});

    std::vector<wxChoice*> choices = typeChoices();
    ASSERT_EQ(choices.size(), 1u);
    wxChoice* choice = choices[0];
    EXPECT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(0), "Text");
    EXPECT_EQ(choice->GetSelection(), 1);
    // The choice sits in column 1, the editor one row below it, its check box in column 2.
    EXPECT_EQ(grid()->GetItemPosition(choice), wxGBPosition(0, 1));
    BoolDescriptorGUI* b = gui<BoolDescriptorGUI>("value");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(grid()->GetItemPosition(b->getCheckBox()), wxGBPosition(1, 2));
    EXPECT_EQ(grid()->GetItemPosition(gui<StringDescriptorGUI>("title")->getTextCtrl()),
              wxGBPosition(2, 1));

    choose(choice, 0);
    pump();
    // The value is the new alternative's default; the choice that was used survives the rebuild.
    EXPECT_EQ(*held<std::wstring>(m_panel->rootMap(), "value"), L"none");
    ASSERT_NE(gui<StringDescriptorGUI>("value"), nullptr);
    EXPECT_EQ(gui<StringDescriptorGUI>("value")->getTextCtrl()->GetValue(), "none");
    ASSERT_EQ(typeChoices().size(), 1u);
    EXPECT_EQ(typeChoices()[0], choice);
    EXPECT_EQ(choice->GetSelection(), 0);
    EXPECT_EQ(m_notified, 1);
    EXPECT_EQ(*held<std::string>(m_panel->rootMap(), "title"), "t");
}

TEST_F(PanelTest, TypeChoiceSelectsTheActiveAlternativeByItsPosition) {
    // Two alternatives of one type keyword: the second one's default fits the value, and its
    // item is shown although both items hold the value "string".
    any_map narrow = descriptor("string", "v", L"V", std::string("n"));
    narrow["type_name"] = std::wstring(L"Narrow");
    any_map wide = descriptor("string", "v", L"V", std::wstring(L"w"));
    wide["type_name"] = std::wstring(L"Wide");
    m_panel->setDescriptors({narrow, wide}, {{"v", std::wstring(L"x")}});
    ASSERT_EQ(typeChoices().size(), 1u);
    EXPECT_EQ(typeChoices()[0]->GetStringSelection(), "Wide");
    m_panel->setDescriptors({narrow, wide}, {{"v", std::string("x")}});
    ASSERT_EQ(typeChoices().size(), 1u);
    EXPECT_EQ(typeChoices()[0]->GetStringSelection(), "Narrow");

    // The first alternative has no name and so no item: positions in the group and in the
    // choice differ, and the items after it are counted from the first one that has an item.
    const std::vector<any_map> sub = {descriptor("string", "s", L"S")};
    const std::vector<any_map> list = {mapDescriptor("m", L"M", "", sub, "in_place"),
                                       mapDescriptor("m", L"M", "b", sub, "in_place"),
                                       mapDescriptor("m", L"M", "c", sub, "in_place")};
    m_panel->setDescriptors(list, {{"m", nested("c")}});
    std::vector<wxChoice*> choices = typeChoices();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0]->GetCount(), 2u);
    EXPECT_EQ(choices[0]->GetSelection(), 1);
    // The alternative without an item is active: no item is selected.
    m_panel->setDescriptors(list, {{"m", nested("")}});
    ASSERT_EQ(typeChoices().size(), 1u);
    EXPECT_EQ(typeChoices()[0]->GetSelection(), -1);
    m_panel->setDescriptors(list, {{"m", nested("c")}});
    choices = typeChoices();
    // All alternatives are maps: the choice spans the first four columns.
    EXPECT_EQ(grid()->GetItemPosition(choices[0]), wxGBPosition(0, 0));
    EXPECT_EQ(grid()->GetItemSpan(choices[0]), wxGBSpan(1, 4));
}

TEST_F(PanelTest, NestedMapsOnNotebookPages) {
    const std::vector<any_map> sub = {descriptor("string", "w", L"Width")};
    const std::vector<any_map> list = {
        descriptor("string", "title", L"Title"), mapDescriptor("geo", L"Geometry", "geo", sub),
        mapDescriptor("mat", L"Material", "mat", sub), descriptor("string", "after", L"After")};
    any_map values = {{"geo", nested("geo", {{"w", std::wstring(L"2")}, {"junk", 1}})},
                      {"stray", 3}};
    m_panel->setDescriptors(list, values);

    wxAuiNotebook* nb = m_panel->getControlsCreator().getSubPanelsNotebook();
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->GetPageCount(), 2u);
    EXPECT_EQ(nb->GetPageText(0), "Geometry");
    EXPECT_EQ(nb->GetPageText(1), "Material");
    EXPECT_EQ(m_panel->getControlsCreator().getSubPanelsBinds(),
              (std::vector<std::string>{"geo", "mat"}));
    const wxGBPosition at = grid()->GetItemPosition(nb);
    EXPECT_EQ(at, wxGBPosition(1, 0));
    EXPECT_EQ(grid()->GetItemSpan(nb), wxGBSpan(1, 4));
    EXPECT_GT(grid()->GetItemPosition(gui<StringDescriptorGUI>("after")->getTextCtrl()).GetRow(),
              at.GetRow());

    // Only what the descriptors describe is kept, nested maps under their own descriptors.
    const any_map& root = m_panel->rootMap();
    EXPECT_EQ(root.count("stray"), 0u);
    const any_map* geo = held<any_map>(root, "geo");
    ASSERT_NE(geo, nullptr);
    EXPECT_EQ(geo->count("junk"), 0u);
    EXPECT_EQ(*held<std::wstring>(*geo, "w"), L"2");
    EXPECT_EQ(*held<std::string>(*geo, ci::kDescriptorName), "geo");

    // A full rebuild shows the page that was selected before.
    m_panel->setSubpanelsNotebookSelection(1);
    m_panel->setDescriptors(list, values);
    ASSERT_NE(m_panel->getControlsCreator().getSubPanelsNotebook(), nullptr);
    EXPECT_NE(m_panel->getControlsCreator().getSubPanelsNotebook(), nullptr);
    EXPECT_EQ(m_panel->getSubpanelsNotebookSelection(), 1);
}

TEST_F(PanelTest, AGraphicLayoutThemesTheNotebookOfNestedMapsAndItsPages) {
    OrvaneGraphicLayout::Settings theme;
    theme.m_backgroundColour = wxColour(40, 42, 46);
    theme.m_foregroundColour = wxColour(220, 221, 222);
    theme.m_notebookBorderColour = wxColour(90, 30, 30);
    boost::shared_ptr<OrvaneGraphicLayout> layout = boost::make_shared<OrvaneGraphicLayout>(theme);
    m_panel->setGraphicLayout(layout);
    const std::vector<any_map> sub = {descriptor("string", "w", L"Width")};
    any_map scrolled = mapDescriptor("mat", L"Material", "mat", sub);
    scrolled["scrolled"] = true;
    m_panel->setDescriptors({mapDescriptor("geo", L"Geometry", "geo", sub), scrolled}, {});

    wxAuiNotebook* nb = m_panel->getControlsCreator().getSubPanelsNotebook();
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->GetBackgroundColour(), layout->getSettings().m_backgroundColour);
    EXPECT_EQ(nb->GetForegroundColour(), layout->getSettings().m_foregroundColour);
    EXPECT_EQ(nb->GetAuiManager().GetArtProvider()->GetColour(wxAUI_DOCKART_BORDER_COLOUR),
              layout->getSettings().m_notebookBorderColour);
    ASSERT_EQ(nb->GetPageCount(), 2u);
    for (size_t i = 0; i < nb->GetPageCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nb->GetPage(i)->GetBackgroundColour(), layout->getSettings().m_backgroundColour);
        EXPECT_EQ(nb->GetPage(i)->GetForegroundColour(), layout->getSettings().m_foregroundColour);
    }
}

TEST_F(PanelTest, RebuildInTheGridKeepsTypeChoicesOfNotebookPagesWorking) {
    // One group of alternatives in the grid, one on a notebook page. Switching the grid's
    // choice rebuilds the grid and with it the notebook: the page's choice is made anew.
    const std::vector<any_map> sub = {descriptor("string", "s", L"S")};
    const std::vector<any_map> list = {descriptor("string", "kind", L"Kind", std::wstring(L"k")),
                                       descriptor("bool", "kind", L"Kind", true),
                                       mapDescriptor("shape", L"Shape", "box", sub),
                                       mapDescriptor("shape", L"Shape", "ball", sub)};
    m_panel->setDescriptors(list, {{"kind", true}, {"shape", nested("ball")}});
    ASSERT_EQ(m_panel->getTypeChoices().size(), 2u);
    wxChoice* gridChoice = nullptr;
    for (wxChoice* c : typeChoices())
        if (c->GetParent() == m_panel)
            gridChoice = c;
    ASSERT_NE(gridChoice, nullptr);

    choose(gridChoice, 0);
    pump();
    EXPECT_EQ(*held<std::wstring>(m_panel->rootMap(), "kind"), L"k");
    wxChoice* pageChoice = nullptr;
    for (wxChoice* c : typeChoices())
        if (c->GetParent() != m_panel)
            pageChoice = c;
    ASSERT_NE(pageChoice, nullptr);
    EXPECT_EQ(pageChoice->GetParent()->GetParent(), m_panel->getControlsCreator().getSubPanelsNotebook());
    EXPECT_EQ(pageChoice->GetSelection(), 1);
    EXPECT_EQ(gridChoice->GetSelection(), 0);

    // The new page choice works: switching it rebuilds its page only.
    choose(pageChoice, 0);
    pump();
    const any_map* shape = held<any_map>(m_panel->rootMap(), "shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(*held<std::string>(*shape, ci::kDescriptorName), "box");
    EXPECT_EQ(pageChoice->GetSelection(), 0);
}

TEST_F(PanelTest, RebuildOfANotebookPageKeepsEveryOtherTypeChoiceWorking) {
    // Three groups of alternatives: one in the grid, two on notebook pages. Switching a page's
    // choice rebuilds that page only; every choice of the panel still answers afterwards.
    const std::vector<any_map> sub = {descriptor("string", "s", L"S")};
    const std::vector<any_map> list = {descriptor("string", "kind", L"Kind", std::wstring(L"k")),
                                       descriptor("bool", "kind", L"Kind", true),
                                       mapDescriptor("shape", L"Shape", "box", sub),
                                       mapDescriptor("shape", L"Shape", "ball", sub),
                                       mapDescriptor("tool", L"Tool", "saw", sub),
                                       mapDescriptor("tool", L"Tool", "drill", sub)};
    m_panel->setDescriptors(
        list, {{"kind", true}, {"shape", nested("ball")}, {"tool", nested("drill")}});
    ASSERT_EQ(m_panel->getTypeChoices().size(), 3u);
    // The choice of a group, found by the bind of the editor the panel pairs it with.
    auto choiceOf = [this](const std::string& bind) -> wxChoice* {
        for (const auto& entry : m_panel->getTypeChoices())
            if (ci::textOf(entry.second.first->getDescriptor(), "bind") == bind)
                return dynamic_cast<wxChoice*>(entry.second.second);
        return nullptr;
    };
    wxChoice* shapeChoice = choiceOf("shape");
    ASSERT_NE(shapeChoice, nullptr);
    choose(shapeChoice, 0);
    pump();
    EXPECT_EQ(*held<std::string>(*held<any_map>(m_panel->rootMap(), "shape"), ci::kDescriptorName),
              "box");
    ASSERT_EQ(m_panel->getTypeChoices().size(), 3u);

    // The other page's choice and the grid's still answer, each with its own editor.
    wxChoice* toolChoice = choiceOf("tool");
    ASSERT_NE(toolChoice, nullptr);
    choose(toolChoice, 0);
    pump();
    EXPECT_EQ(*held<std::string>(*held<any_map>(m_panel->rootMap(), "tool"), ci::kDescriptorName),
              "saw");
    wxChoice* kindChoice = choiceOf("kind");
    ASSERT_NE(kindChoice, nullptr);
    choose(kindChoice, 0);
    pump();
    EXPECT_EQ(*held<std::wstring>(m_panel->rootMap(), "kind"), L"k");
    EXPECT_EQ(m_notified, 3);
    m_panel->GetParent()->SetSize(wxSize(500, 400));
    m_panel->GetParent()->Layout();
    pump();
    EXPECT_TRUE(saveScreenshot(m_panel->GetParent(), "panel-two-page-type-choices.png"));
    // Each page kept the alternative chosen on it.
    EXPECT_EQ(*held<std::string>(*held<any_map>(m_panel->rootMap(), "shape"), ci::kDescriptorName),
              "box");
    EXPECT_EQ(*held<std::string>(*held<any_map>(m_panel->rootMap(), "tool"), ci::kDescriptorName),
              "saw");
}

TEST_F(PanelTest, ValuesThatNoLongerFitRebuildTheControls) {
    const std::vector<any_map> sub = {descriptor("string", "s", L"S")};
    const std::vector<any_map> list = {descriptor("string", "name", L"Name"),
                                       descriptor("bool", "on", L"On", false),
                                       mapDescriptor("m", L"M", "a", sub, "in_place"),
                                       mapDescriptor("m", L"M", "b", sub, "in_place")};
    m_panel->setDescriptors(list, {{"name", std::string("x")}, {"m", nested("a")}});
    ParamDescriptorGUIPtr before = m_panel->getGUIs().at("name");

    // Texts of either width and values of the default's type fit: no rebuild.
    m_panel->setParameters(any_map{{"name", std::wstring(L"y")}, {"on", true}, {"m", nested("a")}});
    EXPECT_EQ(m_panel->getGUIs().at("name"), before);
    EXPECT_EQ(gui<StringDescriptorGUI>("name")->getTextCtrl()->GetValue(), "y");
    EXPECT_TRUE(gui<BoolDescriptorGUI>("on")->getCheckBox()->GetValue());

    // A number for a text rebuilds; the editor corrects the value.
    m_panel->setParameters(any_map{{"name", 5}, {"m", nested("a")}});
    EXPECT_NE(m_panel->getGUIs().at("name"), before);
    EXPECT_EQ(*held<std::wstring>(m_panel->rootMap(), "name"), L"");

    // A nested map of the other alternative rebuilds for that alternative.
    before = m_panel->getGUIs().at("name");
    m_panel->setParameters(any_map{{"name", std::wstring(L"z")}, {"m", nested("b")}});
    EXPECT_NE(m_panel->getGUIs().at("name"), before);
    std::string id;
    ci::get_param(ci::kDescriptorName, m_panel->getGUIs().at("m")->getDescriptor(), id);
    EXPECT_EQ(id, "b");
}

TEST_F(PanelTest, MapsAreKeptAndHandedOn) {
    any_map hidden = descriptor("string", "secret", L"Secret");
    hidden["visible"] = false;
    const std::vector<any_map> list = {descriptor("string", "name", L"Name"), hidden};
    boost::shared_ptr<any_map> external(
        new any_map{{"name", std::string("n")}, {"secret", std::string("s")}, {"extra", 1}});
    bool externalWasCurrent = false;
    m_panel->setParamsChangedCallback([&]() {
        ++m_notified;
        const std::wstring* name = held<std::wstring>(*external, "name");
        externalWasCurrent = name && *name == L"typed";
    });
    m_panel->setDescriptors(list, *external);
    m_panel->setParameters(external);
    // The invisible parameter passes through; what nothing describes is dropped.
    EXPECT_EQ(*held<std::string>(m_panel->rootMap(), "secret"), "s");
    EXPECT_EQ(m_panel->rootMap().count("extra"), 0u);

    // Passing the panel's own root map loads it instead of emptying it.
    m_panel->setParameters(m_panel->rootMap());
    EXPECT_EQ(*held<std::string>(m_panel->rootMap(), "name"), "n");

    // An edit reaches the root and the external map before the owner is told.
    wxTextCtrl* text = gui<StringDescriptorGUI>("name")->getTextCtrl();
    typeText(text, "typed");
    pressEnter(text);
    EXPECT_EQ(m_notified, 1);
    EXPECT_TRUE(externalWasCurrent);

    // Synchronising keeps the invisible value and leaves untouched texts as they are.
    const any_map& synced = m_panel->syncParameters();
    EXPECT_EQ(*held<std::string>(synced, "secret"), "s");
    EXPECT_EQ(*held<std::wstring>(synced, "name"), L"typed");

    // Without notification the maps still follow.
    m_panel->setNotifyChanges(false);
    typeText(text, "quiet");
    leave(text);
    EXPECT_EQ(m_notified, 2);  // the synchronisation above, not this edit
    EXPECT_EQ(*held<std::wstring>(*external, "name"), L"quiet");
}

TEST_F(PanelTest, DescriptorsFromDefaultsAreMadeOncePerKey) {
    m_panel->addDefaultDescriptor(descriptor("string", "", L"", std::wstring()));
    m_panel->addDefaultDescriptor(descriptor("bool", "", L"", false));
    m_panel->setParameters(any_map{{"label", std::wstring(L"a")}, {"flag", true}, {"n", 1.5}});
    EXPECT_EQ(m_panel->getDescriptors().size(), 2u);
    EXPECT_NE(gui<StringDescriptorGUI>("label"), nullptr);
    EXPECT_TRUE(gui<BoolDescriptorGUI>("flag")->getCheckBox()->GetValue());
    m_panel->setParameters(any_map{{"label", std::wstring(L"b")}, {"flag", false}});
    m_panel->setParameters(any_map{{"label", std::wstring(L"c")}});
    EXPECT_EQ(m_panel->getDescriptors().size(), 2u);
    EXPECT_EQ(gui<StringDescriptorGUI>("label")->getTextCtrl()->GetValue(), "c");
}

TEST_F(PanelTest, PanelEventsReachTheParentOnTheNextPass) {
    int seen = 0;
    OrvaneParamsPanelEvent::Command command = OrvaneParamsPanelEvent::Command(0);
    m_host.get()->Bind(ORVANE_PARAMS_PANEL_EVT, [&](OrvaneParamsPanelEvent& e) {
        ++seen;
        command = e.getCommand();
    });
    OrvaneParamsPanelEvent event(OrvaneParamsPanelEvent::VALUE_CHANGED, ORVANE_PARAMS_PANEL_EVT, 0);
    m_panel->GetEventHandler()->AddPendingEvent(event);
    EXPECT_EQ(seen, 0);
    pump();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(command, OrvaneParamsPanelEvent::VALUE_CHANGED);
}

TEST_F(PanelTest, BindPathsNameControls) {
    const std::vector<any_map> sub = {descriptor("string", "w", L"Width")};
    const std::vector<any_map> list = {descriptor("string", "name", L"Name"),
                                       mapDescriptor("geo", L"Geometry", "geo", sub),
                                       mapDescriptor("mat", L"Material", "mat", sub)};
    m_panel->setDescriptors(list, any_map());
    StringDescriptorGUI* name = gui<StringDescriptorGUI>("name");
    EXPECT_EQ(m_panel->getParameterMainWidget({"name"}), name->getTextCtrl());
    EXPECT_EQ(m_panel->getParameterMainWidget({}), nullptr);
    EXPECT_EQ(m_panel->getParameterMainWidget({"nothing"}), nullptr);
    wxPoint point(1, 1);
    EXPECT_TRUE(m_panel->getParameterTopLeft({"name"}, point));
    EXPECT_EQ(point, name->getLabel()->GetPosition() + wxPoint(1, 1));
    EXPECT_TRUE(m_panel->showParameter({"name"}));
    EXPECT_TRUE(m_panel->selectInputContent({"name"}));
    EXPECT_FALSE(m_panel->showParameter({"nothing"}));
    // A tabbed nested map: its page is brought forward.
    m_panel->showParameter({"mat", "w"});
    EXPECT_EQ(m_panel->getSubpanelsNotebookSelection(), 1);
}
