// The parameter panel in tree mode and its type choices: the tree of nested maps, the levels it
// opens, what edits on a nested level leave in the root map, and type changes that replace a
// value and rebuild the controls.
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clntdata.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>

#include <ci/descriptors.h>
#include <ci/math/vec.h>
#include <ci/units_manager.h>

#include "panels/params_panel.h"
#include "panels/string_descriptor_gui.h"

#include "numeric_descriptor_gui.h"
#include "parameter_map_descriptor_gui.h"
#include "params_panel_tree.h"
#include "resource_path.h"

#include "editor_grid.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

// Builds a nested map descriptor on top of the plain editor one: the id goes under
// ci::kDescriptorName, the sub-descriptors under "parameter_map". An empty typeName leaves
// "type_name" out altogether, and that shows in the tree: with L"Wood" the item reads "Material -
// Wood", without a type name it reads just "Light".
any_map mapDescriptor(const std::string& bind, const std::wstring& name, const std::string& id,
                      const std::vector<any_map>& sub, const std::wstring& typeName = L"") {
    any_map d = editorDescriptor("parameter_map", bind, name);
    d[ci::kDescriptorName] = id;
    d["parameter_map"] = sub;
    if (!typeName.empty())
        d["type_name"] = typeName;
    return d;
}

// Returns a reference into the map passed in, or to one shared empty map when the key holds no
// any_map, so calls can be chained through levels that may be absent. Take the reference after the
// edit or type change being checked, because the panel may put another map in the old one's place.
const any_map& mapAt(const any_map& map, const std::string& key) {
    static const any_map none;
    const any_map* m = held<any_map>(map, key);
    return m ? *m : none;
}

// Holds one tree-mode panel in a host frame and counts its change reports. Tests load
// descriptors() with values(), move between levels through item(), look at the open level's
// editors through gui() and typeChoice(), and read the outcome from the panel's root map.
class PanelTreeTest : public ::testing::Test {
protected:
    PanelTreeTest() {
        // The third value is what differs from the tabbed tests below, which set the second one to
        // 1 and the third to 0 and get a notebook of pages instead of a tree.
        ParamDescriptorGUIStyle style{0, 0, 1, 5, 5, false, true, true, false};
        m_panel = new OrvaneParamsPanel(m_host.get(), -1, wxDefaultPosition, wxDefaultSize,
                                        wxTAB_TRAVERSAL, 0, 0, 0, 5, 5, "OrvaneParamsPanel",
                                        style, ButtonCallback());
        // Every report adds one, so the tests can tell an edit that reports once from a load or a
        // level change that must not report at all.
        m_panel->setParamsChangedCallback([this]() { ++m_notified; });
    }

    // The tree item under `parent` (the root when invalid) whose label is `label`.
    wxTreeItemId item(const wxString& label, wxTreeItemId parent = wxTreeItemId()) {
        wxTreeCtrl* tree = m_panel->getTreeCtrl();
        if (!parent.IsOk())
            parent = tree->GetRootItem();
        // The cookie carries the position of the walk between GetFirstChild and GetNextChild, so
        // the same variable has to go to both.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk();
             c = tree->GetNextChild(parent, cookie))
            if (tree->GetItemText(c) == label)
                return c;
        // Only direct children are searched, so a deeper item needs a nested call such as
        // item("Finish", item("Material - Wood")). When the inner call finds nothing it returns an
        // invalid id, which the outer call then takes to mean the root.
        return wxTreeItemId();
    }
    // Collects the labels of the direct children in tree order, so comparing the result checks the
    // order and the absence of further items as well as the names.
    std::vector<wxString> childLabels(wxTreeItemId parent) {
        std::vector<wxString> out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_panel->getTreeCtrl()->GetFirstChild(parent, cookie); c.IsOk();
             c = m_panel->getTreeCtrl()->GetNextChild(parent, cookie))
            out.push_back(m_panel->getTreeCtrl()->GetItemText(c));
        return out;
    }
    // Gives null both when the open level has no editor for the bind and when the editor is of
    // another class. Tests use the first case to see that a level was left, and the second to tell
    // which alternative of a shared bind is showing.
    template <typename T>
    T* gui(const std::string& bind) {
        auto it = m_panel->getGUIs().find(bind);
        return it == m_panel->getGUIs().end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    // Answers only when the open level has exactly one type choice; with none or several it
    // returns null instead of picking one, so callers assert on the result before using it.
    wxChoice* typeChoice() {
        return m_panel->getTypeChoices().size() == 1
                   ? dynamic_cast<wxChoice*>(m_panel->getTypeChoices().begin()->second.second)
                   : nullptr;
    }

    // Two descriptors share the bind "size", one float and one int, and that is what gives this
    // level its type choice. The defaults differ (1.0 and 3) so that a value on screen tells which
    // descriptor it came from.
    std::vector<any_map> materialLevel() {
        any_map size = editorDescriptor("float", "size", L"Size", {{"default", 1.0f}});
        any_map count = editorDescriptor("int", "size", L"Size", {{"default", 3}});
        const std::vector<any_map> finish = {
            editorDescriptor("float", "gloss", L"Gloss", {{"default", 0.5f}})};
        return {editorDescriptor("float", "grain", L"Grain", {{"default", 0.0f}}), size, count,
                mapDescriptor("finish", L"Finish", "finish", finish)};
    }
    // The root level covers the cases the tests need: a plain text, a parameter that is not
    // visible, a nested map with a type name and a further map inside it, and a nested map without
    // a type name.
    std::vector<any_map> descriptors() {
        const std::vector<any_map> light = {editorDescriptor(
            "double", "power", L"Power", {{"default", 60.0}, {"unit", std::wstring(L"kW")}})};
        return {editorDescriptor("string", "title", L"Title"),
                editorDescriptor("string", "hidden", L"Hidden", {{"visible", false}}),
                mapDescriptor("material", L"Material", "wood", materialLevel(), L"Wood"),
                mapDescriptor("light", L"Light", "lamp", light)};
    }
    // "light" is left out on purpose, so that its level has to open with defaults. The values that
    // are given differ from the defaults (grain 0.75 against 0.0, size 2.0 against 1.0, gloss 0.25
    // against 0.5), so an editor that ignored them would be noticed.
    any_map values() {
        any_map finish{{ci::kDescriptorName, std::string("finish")}, {"gloss", 0.25f}};
        any_map material{{ci::kDescriptorName, std::string("wood")},
                         {"grain", 0.75f},
                         {"size", 2.0f},
                         {"finish", finish}};
        return {{"title", std::wstring(L"Table")},
                {"hidden", std::string("kept")},
                {"material", material}};
    }

    HostFrame m_host;
    // Owned by the host frame as its parent window, so the fixture never deletes it.
    OrvaneParamsPanel* m_panel;
    int m_notified = 0;
};

}  // namespace

TEST_F(PanelTreeTest, TreeListsTheNestedMaps) {
    wxTreeCtrl* tree = m_panel->getTreeCtrl();
    ASSERT_NE(tree, nullptr);
    // Without a nested map there is nothing to navigate: the tree keeps only its root item and
    // stays hidden.
    m_panel->setDescriptors({editorDescriptor("string", "title", L"Title")}, {});
    EXPECT_EQ(tree->GetCount(), 1u);
    EXPECT_FALSE(tree->IsShown());

    m_panel->setDescriptors(descriptors(), values());
    EXPECT_TRUE(tree->IsShown());
    // Plain parameters get no item, whether visible or not; only the two nested maps are listed.
    EXPECT_EQ(childLabels(tree->GetRootItem()),
              (std::vector<wxString>{"Material - Wood", "Light"}));
    EXPECT_EQ(childLabels(item("Material - Wood")), std::vector<wxString>{"Finish"});
    // The label is for display only. The item's data holds the bind, "finish", which leads to the
    // nested map whatever the label says.
    const StringTreeItemData* data = dynamic_cast<StringTreeItemData*>(
        tree->GetItemData(item("Finish", item("Material - Wood"))));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->get(), "finish");
    // Loading descriptors and values is not an edit, so the owner hears nothing.
    EXPECT_EQ(m_notified, 0);
}

TEST_F(PanelTreeTest, SelectedItemsOpenTheirLevels) {
    m_panel->setDescriptors(descriptors(), values());
    wxTreeCtrl* tree = m_panel->getTreeCtrl();

    // Selecting an item two levels down opens that level directly, without a stop at "material".
    // The bind path then lists the keys from the root to the open map.
    tree->SelectItem(item("Finish", item("Material - Wood")));
    EXPECT_EQ(m_panel->getBindPath(), (std::vector<std::string>{"material", "finish"}));
    ASSERT_NE(gui<FloatDescriptorGUI>("gloss"), nullptr);
    // The controls of the level that was left are gone; only the open level has editors.
    EXPECT_EQ(gui<StringDescriptorGUI>("title"), nullptr);
    wxTextCtrl* gloss = gui<FloatDescriptorGUI>("gloss")->getTextCtrl();
    EXPECT_EQ(gloss->GetValue(), "0.25");
    typeText(gloss, "0.9");
    leave(gloss);
    // Typing and leaving the field together count as one change.
    EXPECT_EQ(m_notified, 1);
    {
        // The edit has to land in the innermost map without disturbing what surrounds it: the
        // sibling value, the outer map's descriptor name and the root value that has no visible
        // control must all survive.
        const any_map& root = m_panel->rootMap();
        EXPECT_EQ(*held<float>(mapAt(mapAt(root, "material"), "finish"), "gloss"), 0.9f);
        EXPECT_EQ(*held<float>(mapAt(root, "material"), "grain"), 0.75f);
        EXPECT_EQ(*held<std::string>(mapAt(root, "material"), ci::kDescriptorName), "wood");
        EXPECT_EQ(*held<std::string>(root, "hidden"), "kept");
    }

    // The root item shows the root's controls again with every root value.
    tree->SelectItem(tree->GetRootItem());
    EXPECT_TRUE(m_panel->getBindPath().empty());
    ASSERT_NE(gui<StringDescriptorGUI>("title"), nullptr);
    EXPECT_EQ(gui<StringDescriptorGUI>("title")->getTextCtrl()->GetValue(), "Table");
    // The value of a parameter without a visible control must also survive the round trip through
    // a nested level and back.
    EXPECT_EQ(*held<std::string>(m_panel->rootMap(), "hidden"), "kept");
    EXPECT_EQ(*held<float>(mapAt(mapAt(m_panel->rootMap(), "material"), "finish"), "gloss"), 0.9f);

    // A nested map that the values lack: its level shows the defaults, and the first change
    // leaves it in the root under its descriptor's name.
    tree->SelectItem(item("Light"));
    ASSERT_NE(gui<DoubleDescriptorGUI>("power"), nullptr);
    EXPECT_EQ(gui<DoubleDescriptorGUI>("power")->getTextCtrl()->GetValue(), "60.00");
    wxTextCtrl* power = gui<DoubleDescriptorGUI>("power")->getTextCtrl();
    typeText(power, "75");
    leave(power);
    const any_map& light = mapAt(m_panel->rootMap(), "light");
    // The display had "60.00" from the descriptor's default while the values held no "light" at
    // all; the edit creates the map, and its descriptor name "lamp" comes with it.
    EXPECT_EQ(*held<double>(light, "power"), 75.0);
    ASSERT_NE(held<std::string>(light, ci::kDescriptorName), nullptr);
    EXPECT_EQ(*held<std::string>(light, ci::kDescriptorName), "lamp");
    // Two edits make two reports; the three item selections in between add none.
    EXPECT_EQ(m_notified, 2);
}

TEST_F(PanelTreeTest, EditButtonOpensTheNestedMapFromTheTree) {
    // Pop-up nested maps show an Edit button; in tree mode it opens the level in the tree.
    std::vector<any_map> list = descriptors();
    // Only the two maps at the root get the pop-up style. "finish" sits inside the material's own
    // list and is not touched.
    for (any_map& d : list)
        if (d.count("parameter_map"))
            d["parameter_map_style"] = std::string("popup");
    m_panel->setDescriptors(list, values());
    std::vector<wxButton*> buttons;
    collect(m_panel, buttons);
    // One button for each nested map of the root level. They come in descriptor order, so the
    // first belongs to "material".
    ASSERT_EQ(buttons.size(), 2u);
    pressButton(buttons[0]);
    pump();
    EXPECT_EQ(m_panel->getBindPath(), std::vector<std::string>{"material"});
    // The button leaves the tree in the same state as a click on the item would: path, selection
    // and editors all agree.
    EXPECT_EQ(m_panel->getTreeCtrl()->GetSelection(), item("Material - Wood"));
    ASSERT_NE(gui<FloatDescriptorGUI>("grain"), nullptr);
    EXPECT_EQ(gui<FloatDescriptorGUI>("grain")->getTextCtrl()->GetValue(), "0.75");

    // A bind without an item opens nothing and leaves the level as it was.
    wxButton* unknown = new wxButton(m_panel, -1, "Edit");
    // The button carries the bind of the map it opens as its client data. The button takes
    // ownership of the object, so it is not deleted here.
    unknown->SetClientObject(new wxStringClientData(L"nothing"));
    // Connects the hand-made button to the same handling as the panel's own Edit buttons, so the
    // bind lookup is what gets tested.
    m_panel->connectEditSubParam(unknown);
    pressButton(unknown);
    pump();
    unknown->Destroy();
    EXPECT_EQ(m_panel->getBindPath(), std::vector<std::string>{"material"});
    EXPECT_NE(gui<FloatDescriptorGUI>("grain"), nullptr);
    EXPECT_EQ(m_notified, 0);
}

TEST_F(PanelTreeTest, TypeChoiceOnANestedLevelReplacesTheValueAndKeepsTheLevel) {
    m_panel->setDescriptors(descriptors(), values());
    m_panel->getTreeCtrl()->SelectItem(item("Material - Wood"));
    ASSERT_NE(gui<FloatDescriptorGUI>("size"), nullptr);
    EXPECT_EQ(gui<FloatDescriptorGUI>("size")->getTextCtrl()->GetValue(), "2.00");
    wxChoice* choice = typeChoice();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetSelection(), 0);

    // Index 1 is the int descriptor. The float 2.0 is not converted to 2: the new descriptor's
    // default, 3, takes its place.
    choose(choice, 1);
    pump();
    ASSERT_NE(gui<IntDescriptorGUI>("size"), nullptr);
    EXPECT_EQ(gui<IntDescriptorGUI>("size")->getTextCtrl()->GetValue(), "3");
    // The editor is rebuilt but the choice control itself stays, so the pointer taken before the
    // change is still the one in use.
    EXPECT_EQ(typeChoice(), choice);
    EXPECT_EQ(m_notified, 1);
    EXPECT_EQ(m_panel->getBindPath(), std::vector<std::string>{"material"});
    // The reload after a type change must bring the user back to the same level and tree item, not
    // to the root.
    EXPECT_EQ(m_panel->getTreeCtrl()->GetSelection(), item("Material - Wood"));
    // In the root map only "size" changes its type and value; its neighbour in the nested map and
    // the title at the root stay as they were.
    const any_map& material = mapAt(m_panel->rootMap(), "material");
    EXPECT_EQ(*held<int>(material, "size"), 3);
    EXPECT_EQ(*held<float>(material, "grain"), 0.75f);
    EXPECT_EQ(*held<std::wstring>(m_panel->rootMap(), "title"), L"Table");
}

TEST_F(PanelTreeTest, MapTypeChoicesKeepOrReplaceTheNestedMap) {
    const std::vector<any_map> boxLevel = {
        editorDescriptor("float", "side", L"Side", {{"default", 1.0f}})};
    const std::vector<any_map> ballLevel = {
        editorDescriptor("float", "radius", L"Radius", {{"default", 2.0f}})};
    const std::vector<any_map> list = {mapDescriptor("shape", L"Shape", "box", boxLevel, L"Box"),
                                       mapDescriptor("shape", L"Shape", "ball", ballLevel, L"Ball"),
                                       editorDescriptor("string", "title", L"Title")};
    // The value's descriptor name, "box", matches the first of the two descriptors with the bind
    // "shape", and so the choice starts at index 0. The side of 4 differs from the default of 1,
    // so a needless reset would show.
    any_map box{{ci::kDescriptorName, std::string("box")}, {"side", 4.0f}};
    m_panel->setDescriptors(list, {{"shape", box}, {"title", std::string("t")}});
    EXPECT_EQ(childLabels(m_panel->getTreeCtrl()->GetRootItem()),
              std::vector<wxString>{"Shape - Box"});
    wxChoice* choice = typeChoice();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->GetSelection(), 0);

    // The alternative already shown: nothing changes.
    choose(choice, 0);
    pump();
    EXPECT_EQ(m_notified, 0);
    EXPECT_EQ(*held<float>(mapAt(m_panel->rootMap(), "shape"), "side"), 4.0f);

    // The other one: the nested map carries over under the new name, the tree follows.
    choose(choice, 1);
    pump();
    EXPECT_EQ(m_notified, 1);
    const any_map& shape = mapAt(m_panel->rootMap(), "shape");
    EXPECT_EQ(*held<std::string>(shape, ci::kDescriptorName), "ball");
    // The box had no radius, so the 2 can only be the ball descriptor's default, filled in for the
    // key the carried map lacked.
    EXPECT_EQ(*held<float>(shape, "radius"), 2.0f);
    // There is still one item for both alternatives, and its label now shows the chosen type's
    // name.
    EXPECT_EQ(childLabels(m_panel->getTreeCtrl()->GetRootItem()),
              std::vector<wxString>{"Shape - Ball"});
    EXPECT_EQ(*held<std::string>(m_panel->rootMap(), "title"), "t");
}

TEST_F(PanelTreeTest, MapTypeChangesFollowTheEmptyMapSwitchAndTheOwnersAnswer) {
    // Both alternatives have a "side": carried over, the box's side stays; started empty, the
    // ball's own default shows.
    const std::vector<any_map> boxLevel = {
        editorDescriptor("float", "side", L"Side", {{"default", 1.0f}})};
    const std::vector<any_map> ballLevel = {
        editorDescriptor("float", "side", L"Side", {{"default", 5.0f}}),
        editorDescriptor("float", "radius", L"Radius", {{"default", 2.0f}})};
    const std::vector<any_map> list = {mapDescriptor("shape", L"Shape", "box", boxLevel, L"Box"),
                                       mapDescriptor("shape", L"Shape", "ball", ballLevel, L"Ball"),
                                       editorDescriptor("string", "title", L"Title")};
    const any_map box{{ci::kDescriptorName, std::string("box")}, {"side", 4.0f}};
    const any_map start{{"shape", box}, {"title", std::string("t")}};

    // Same data and same choice in both rounds; only the panel's flag differs. Carried over, the
    // box's side of 4 wins over the ball's default; started from an empty map, side has no value
    // and takes the default of 5.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty map on a type change" : "map carried over");
        ParamDescriptorGUIStyle style{0, 0, 1, 5, 5, false, true, true, false};
        OrvaneParamsPanel* panel = new OrvaneParamsPanel(
            m_host.get(), -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, empty ? 8 : 0, 0,
            0, 5, 5, "OrvaneParamsPanel", style, ButtonCallback());
        int notified = 0;
        panel->setParamsChangedCallback([&notified]() { ++notified; });
        panel->setDescriptors(list, start);
        ASSERT_EQ(panel->getTypeChoices().size(), 1u);
        choose(dynamic_cast<wxChoice*>(panel->getTypeChoices().begin()->second.second), 1);
        pump();
        EXPECT_EQ(notified, 1);
        const any_map& shape = mapAt(panel->rootMap(), "shape");
        EXPECT_EQ(*held<std::string>(shape, ci::kDescriptorName), "ball");
        ASSERT_NE(held<float>(shape, "side"), nullptr);
        EXPECT_EQ(*held<float>(shape, "side"), empty ? 5.0f : 4.0f);
        // The callback holds a reference to the local counter, so the panel goes before the round
        // ends.
        panel->Destroy();
        pump();
    }

    // The owner may answer a type change with the parameters to load; without an answer the
    // panel reloads its own root map.
    std::vector<std::string> asked;
    const any_map ball{{ci::kDescriptorName, std::string("ball")},
                       {"side", 6.0f},
                       {"radius", 7.0f}};
    // The first question is answered with a complete set of parameters and true, the second with
    // false. One test so covers both the owner's data and the panel's own.
    m_panel->setTypeChangeCallback([&](const std::string& bind, any_map& parameters) {
        asked.push_back(bind);
        if (asked.size() > 1)
            return false;
        parameters = {{"shape", ball}, {"title", std::string("from the owner")}};
        return true;
    });
    m_panel->setDescriptors(list, start);
    ASSERT_NE(typeChoice(), nullptr);
    choose(typeChoice(), 1);
    pump();
    EXPECT_EQ(asked, std::vector<std::string>{"shape"});
    // The radius of 7 comes from the owner's map; the descriptor's default would have given 2.
    EXPECT_EQ(*held<float>(mapAt(m_panel->rootMap(), "shape"), "radius"), 7.0f);
    EXPECT_EQ(*held<std::string>(m_panel->rootMap(), "title"), "from the owner");
    EXPECT_EQ(m_notified, 1);

    // This time the owner declines, and the panel applies the change to its root map by itself.
    // The title still reads "from the owner" because that map is the one loaded by the first
    // answer.
    choose(typeChoice(), 0);
    pump();
    EXPECT_EQ(asked, (std::vector<std::string>{"shape", "shape"}));
    EXPECT_EQ(*held<std::string>(mapAt(m_panel->rootMap(), "shape"), ci::kDescriptorName),
              "box");
    EXPECT_EQ(*held<std::string>(m_panel->rootMap(), "title"), "from the owner");
    // Each type change is reported once, whichever side supplied the parameters.
    EXPECT_EQ(m_notified, 2);
}

TEST_F(PanelTreeTest, TabbedNestedMapsTellTheOwnerOfPageChangesUnlessLocked) {
    ParamDescriptorGUIStyle style{0, 1, 0, 5, 5, false, true, true, false};
    OrvaneParamsPanel* panel = new OrvaneParamsPanel(
        m_host.get(), -1, wxDefaultPosition, wxSize(500, 400), wxTAB_TRAVERSAL, 0, 0, 1, 5, 5,
        "OrvaneParamsPanel", style, ButtonCallback());
    std::vector<int> pages;
    panel->setPageChangedCallback([&pages](int page) { pages.push_back(page); });
    panel->setDescriptors(descriptors(), values());
    pump();
    wxAuiNotebook* notebook = panel->getControlsCreator().getSubPanelsNotebook();
    ASSERT_NE(notebook, nullptr);
    // One page each for "material" and "light"; the map inside "material" belongs to a deeper
    // level and gets no page here.
    ASSERT_EQ(notebook->GetPageCount(), 2u);
    // Adding the pages while loading must not look to the owner like a user turning them.
    EXPECT_TRUE(pages.empty());

    notebook->SetSelection(1);
    EXPECT_EQ(pages, std::vector<int>{1});
    EXPECT_EQ(notebook->GetSelection(), 1);

    // While pages are being added the panel refuses page changes.
    panel->lockSubPanelPages(true);
    // With the lock on, the request is refused: the selection stays at page 1 and the owner is not
    // told, so the list of pages does not grow.
    notebook->SetSelection(0);
    panel->lockSubPanelPages(false);
    EXPECT_EQ(notebook->GetSelection(), 1);
    EXPECT_EQ(pages, std::vector<int>{1});
    panel->Destroy();
    pump();
}

TEST_F(PanelTreeTest, PlainAlternativeOnATabbedPageIsEditedOnThatPage) {
    // The title fills the grid's first row, the notebook its second: an editor that went into
    // the grid at the page's own row would land on the notebook's cells.
    ParamDescriptorGUIStyle style{0, 1, 0, 5, 5, false, false, false, false};
    OrvaneParamsPanel* panel = new OrvaneParamsPanel(
        m_host.get(), -1, wxDefaultPosition, wxSize(480, 360), wxTAB_TRAVERSAL, 0, 0, 1, 5, 5,
        "OrvaneParamsPanel", style, ButtonCallback());
    int notified = 0;
    panel->setParamsChangedCallback([&notified]() { ++notified; });
    const std::vector<any_map> boxLevel = {
        editorDescriptor("float", "side", L"Side", {{"default", 1.0f}})};
    // The two descriptors for "shape" differ in kind, a nested map and a plain float. Switching
    // between them swaps a whole sub-panel for a single editor on the same notebook page.
    const std::vector<any_map> list = {
        editorDescriptor("string", "title", L"Title"),
        mapDescriptor("shape", L"Shape", "box", boxLevel, L"Box"),
        editorDescriptor("float", "shape", L"Shape", {{"default", 2.5f}})};
    const any_map box{{ci::kDescriptorName, std::string("box")}, {"side", 4.0f}};
    panel->setDescriptors(list, {{"shape", box}, {"title", std::string("t")}});
    // The fixture's own panel shares the frame, so it is hidden to leave the room to the panel
    // under test.
    m_panel->Hide();
    // The position checks further down need real sizes, so the new panel goes into a sizer and is
    // laid out before anything is measured.
    m_host.get()->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_host.get()->GetSizer()->Add(panel, 1, wxEXPAND);
    m_host.get()->Layout();
    pump();
    wxAuiNotebook* notebook = panel->getControlsCreator().getSubPanelsNotebook();
    ASSERT_NE(notebook, nullptr);
    ASSERT_EQ(notebook->GetPageCount(), 1u);
    wxWindow* page = notebook->GetPage(0);
    ASSERT_EQ(panel->getTypeChoices().size(), 1u);
    wxChoice* choice = dynamic_cast<wxChoice*>(panel->getTypeChoices().begin()->second.second);
    ASSERT_NE(choice, nullptr);
    // The choice stands on the page itself, not in the panel's grid, and the editors it brings up
    // have to follow it there.
    ASSERT_EQ(choice->GetParent(), page);

    choose(choice, 1);
    pump();
    EXPECT_EQ(notified, 1);
    // A map cannot become a float, so the nested map is dropped and the float descriptor's default
    // takes its place.
    EXPECT_EQ(*held<float>(panel->rootMap(), "shape"), 2.5f);
    auto it = panel->getGUIs().find("shape");
    ASSERT_NE(it, panel->getGUIs().end());
    FloatDescriptorGUI* shape = dynamic_cast<FloatDescriptorGUI*>(it->second.get());
    ASSERT_NE(shape, nullptr);
    wxTextCtrl* text = shape->getTextCtrl();
    ASSERT_EQ(text->GetParent(), page);
    EXPECT_EQ(text->GetValue(), "2.50");
    // The page's sizer places the editor below the choice, inside the page.
    wxSizer* holder = text->GetContainingSizer();
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder, panel->getGridSizer());
    // The search is recursive, so the editor's sizer may sit at any depth below the page's sizer,
    // but it must be part of it.
    EXPECT_NE(page->GetSizer()->GetItem(holder, true), nullptr);
    const wxRect rect = text->GetRect();
    EXPECT_GT(rect.width, 0);
    EXPECT_GT(rect.height, 0);
    // Both rectangles are relative to the page, the common parent, so they can be compared
    // directly.
    EXPECT_GE(rect.y, choice->GetRect().GetBottom());
    EXPECT_TRUE(wxRect(page->GetClientSize()).Contains(rect));
    EXPECT_TRUE(text->IsShownOnScreen());
    EXPECT_TRUE(saveScreenshot(m_host.get(), "type_choice_on_page.png"));

    typeText(text, "3.5");
    leave(text);
    EXPECT_EQ(*held<float>(panel->rootMap(), "shape"), 3.5f);
    EXPECT_EQ(notified, 2);

    // Back to the nested map: its panel replaces the editor on the page.
    choose(choice, 0);
    pump();
    EXPECT_EQ(notified, 3);
    ParameterMapDescriptorGUI* map =
        dynamic_cast<ParameterMapDescriptorGUI*>(panel->getGUIs().at("shape").get());
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->getSubPanel(), nullptr);
    EXPECT_EQ(map->getSubPanel()->GetParent(), page);
    // A single text control on the page shows that the float editor was removed and not left
    // beneath the nested panel.
    std::vector<wxTextCtrl*> texts;
    collect(page, texts);
    ASSERT_EQ(texts.size(), 1u);
    // The side is back at its default of 1, not the 4 loaded at the start: the float had replaced
    // the map, so nothing of the box was left to restore.
    EXPECT_EQ(texts[0]->GetValue(), "1.00");
    panel->Destroy();
    pump();
}

TEST_F(PanelTreeTest, EditorsScreenshot) {
    boost::shared_ptr<ci::UnitsManager> units = boost::make_shared<ci::UnitsManager>();
    units->setCurrentUnitsSet(L"SI");
    m_panel->setUnitsManager(units);
    m_panel->setResourcesPath(sourceResourcesFolder());
    const any_map slider{{"control_type", std::string("slider")}};
    // Puts the different kinds of editors into one picture. "amount" appears twice, as float and
    // as int, so the picture also has a type choice.
    std::vector<any_map> list = {
        editorDescriptor("float", "width", L"Width",
                         {{"min", 0.0f}, {"max", 2.0f}, {"unit", std::wstring(L"cm")},
                          {"control_type", std::string("slider")}}),
        editorDescriptor("double", "power", L"Power", {{"unit", std::wstring(L"kW")}}),
        editorDescriptor("int", "steps", L"Steps",
                         {{"min", 0}, {"max", 100}, {"control_type", std::string("slider")}}),
        editorDescriptor("float", "amount", L"Amount",
                         {{"default", 0.5f}, {"unit", std::wstring(L"%")},
                          {"min", 0.0f}, {"max", 1.0f}, {"control_type", std::string("slider")}}),
        editorDescriptor("int", "amount", L"Amount", {{"default", 4}}),
        editorDescriptor("vec3", "position", L"Position", {{"unit", std::wstring(L"mm")}}),
        editorDescriptor("point2", "offset", L"Offset", {{"compact", true}}),
        editorDescriptor("file", "texture", L"Texture",
                         {{"extensions", std::wstring(L"PNG files (*.png)|*.png")}}),
        editorDescriptor("file", "folder", L"Folder", {{"control_type", std::string("folder")}}),
    };
    std::vector<any_map> nested = descriptors();
    // Positions 2 and 3 in descriptors() are "material" and "light"; a change in that list's order
    // has to be followed here.
    for (int i : {2, 3}) {
        nested[i]["parameter_map_style"] = std::string("popup");
        list.push_back(nested[i]);
    }
    any_map v = values();
    v["width"] = 0.35f;
    v["power"] = 1500.0;
    v["steps"] = 40;
    v["amount"] = 0.25f;
    v["position"] = ci::math::vec3<float>(0.01f, 0.02f, 0.125f);
    v["offset"] = ci::math::vec2<float>(1.5f, -2.0f);
    v["texture"] = std::string("/textures/oak.png");
    m_panel->setDescriptors(list, v);
    wxFrame* frame = m_host.get();
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->GetSizer()->Add(m_panel, 1, wxEXPAND);
    // Sizes the frame from the panel's best size plus a margin, so that the picture is not cut off
    // when the list of editors grows.
    frame->SetClientSize(m_panel->GetBestSize() + wxSize(20, 20));
    frame->Layout();
    // Opens the branches so that "Finish", one level below "Material - Wood", is in the picture
    // too.
    m_panel->getTreeCtrl()->ExpandAll();
    pump();
    EXPECT_TRUE(saveScreenshot(frame, "editors_panel.png"));
}
