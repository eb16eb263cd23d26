// The multi-map editor in a parameter panel: the list, buttons and item pages it builds, the
// order of its items, and what each add, remove, move and nested edit stores and reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/function.hpp>

#include <wx/aui/auibook.h>
#include <wx/bmpbuttn.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "panels/string_descriptor_gui.h"

#include "multi_map_descriptor_gui.h"
#include "parameter_map_descriptor_gui.h"

#include "editors_support.h"

using namespace editors_test;

namespace {

typedef std::vector<std::wstring> Rows;

// Describes one "layers" multi-map whose items carry a "name" text and an "on" flag. The style
// decides what is built: the default "tabbed" gives the list, buttons and pages, while the
// read-only test passes "in_place" to get none of them.
any_map multiDescriptor(const char* style = "tabbed") {
    any_map d = descriptor("multi_map", "layers", L"Layer");
    const std::vector<any_map> fields = {descriptor("string", "name", L"Name", std::wstring()),
                                         descriptor("bool", "on", L"On", false)};
    // Items are bound under keys that begin with the multi-map's bind.
    d["parameter_map"] =
        std::vector<any_map>{mapDescriptor("layers", L"Layer", "layer", fields, "")};
    d["parameter_map_style"] = std::string(style);
    d["__list_name_from_par__"] = true;
    return d;
}

// An item as the editor stores it: the id "layer" that multiDescriptor() gives its item
// descriptor, plus a value for each field. item(L"") equals a newly added item, since both fields
// then hold their descriptors' defaults.
any_map item(const std::wstring& name, bool on = false) {
    return {{ci::kDescriptorName, std::string("layer")}, {"name", name}, {"on", on}};
}

// Items "layers 1" ... "layers n" named "n1" ... "nN".
any_map items(int n) {
    // Keys count from 1, and items(0) gives the empty map that the table of edits starts some
    // cases from.
    any_map m;
    for (int i = 1; i <= n; ++i)
        m["layers " + std::to_string(i)] = item(L"n" + std::to_wstring(i));
    return m;
}

// Both ends are included: names(2, 12) gives eleven rows, and a range with from above to gives
// none.
Rows names(int from, int to) {
    Rows out;
    for (int i = from; i <= to; ++i)
        out.push_back(L"n" + std::to_wstring(i));
    return out;
}

class MultiMapTest : public PanelFixture {
protected:
    // An empty resources path is the default, so tests built on this class run without button
    // icons; MultiMapWithIconsTest passes the real folder.
    explicit MultiMapTest(const wxString& resources = wxString()) : PanelFixture(0, resources) {}

    MultiMapDescriptorGUI* multi() { return gui<MultiMapDescriptorGUI>("layers"); }
    wxListCtrl* list() { return multi()->getList(); }
    const any_map& stored() { return as<any_map>(m_panel->rootMap().at("layers")); }
    // Item keys in the order the child panel shows them (one page per item).
    std::vector<std::string> pageKeys() {
        std::vector<std::string> out;
        // Reads the descriptor list rather than getGUIs(), which is a map sorted by key text and
        // would hide the order this helper is meant to return.
        for (const any_map& d : multi()->getSubPanel()->getDescriptors()) {
            std::string bind;
            ci::get_param("bind", d, bind);
            out.push_back(bind);
        }
        return out;
    }
    // Goes from the item's page to the page's own child panel and its "name" editor. A key without
    // a page throws from at(); an editor of another type gives null.
    StringDescriptorGUI* nameEditor(const std::string& key) {
        ParameterMapDescriptorGUI* page = dynamic_cast<ParameterMapDescriptorGUI*>(
            multi()->getSubPanel()->getGUIs().at(key).get());
        if (!page)
            return nullptr;
        return dynamic_cast<StringDescriptorGUI*>(page->getSubPanel()->getGUIs().at("name").get());
    }
    void showItems(const any_map& value) {
        show({multiDescriptor()}, {{"layers", value}});
        // Drops whatever building the panel reported, so that a test sees just the reports its own
        // action causes.
        m_reported.clear();
        m_notified.clear();
    }
    // The order is fixed: the button numbers in the table of edits (0 add, 1 remove, 2 up, 3 down)
    // index this vector.
    std::vector<wxBitmapButton*> buttons() {
        return {multi()->getAddButton(), multi()->getRemoveButton(), multi()->getUpButton(),
                multi()->getDownButton()};
    }
};

class MultiMapWithIconsTest : public MultiMapTest {
protected:
    MultiMapWithIconsTest() : MultiMapTest(resourcesFolder()) {}
};

}  // namespace

TEST_F(MultiMapWithIconsTest, BuildsTheListButtonsAndAPagePerItem) {
    const std::string before = currentFolder();
    showItems(items(3));
    // Building the editor, icons included, must leave the process's current folder as it was.
    EXPECT_EQ(currentFolder(), before);
    ASSERT_NE(multi(), nullptr);
    EXPECT_EQ(multi()->getUsedRows(), 1);
    EXPECT_EQ(multi()->getUsedCols(), 4);
    EXPECT_EQ(list()->GetSize(), wxSize(200, 100));
    // The one column fills the list, so the rows' names show.
    EXPECT_GE(list()->GetColumnWidth(0), 190);
    // The upper bound is the list's own width of 200; a wider column would not fit into it.
    EXPECT_LE(list()->GetColumnWidth(0), 200);
    EXPECT_EQ(rows(list()), names(1, 3));
    EXPECT_EQ(selectedRow(list()), 0);
    for (wxBitmapButton* b : buttons()) {
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->GetBitmapLabel().IsOk());
        EXPECT_TRUE(b->IsEnabled());
    }
    wxAuiNotebook* pages = multi()->getSubPanel()->getControlsCreator().getSubPanelsNotebook();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->GetPageCount(), 3u);
    EXPECT_EQ(pages->GetPageText(2), "Layer 3");
    EXPECT_EQ(nameEditor("layers 2")->getTextCtrl()->GetValue(), "n2");
    // The list follows the pages and the pages follow the list.
    pages->SetSelection(2);
    // The selected row is read after the event loop has run, so the page change has had its chance
    // to reach the list.
    pump();
    EXPECT_EQ(selectedRow(list()), 2);
    selectRow(list(), 1);
    EXPECT_EQ(pages->GetSelection(), 1);
    m_host.get()->Layout();
    EXPECT_TRUE(saveScreenshot(m_host.get(), "multi_map_editor.png"));
}

// Missing icons cost the buttons just their bitmaps: the buttons are still built, and Add still
// turns one item into two.
TEST_F(MultiMapTest, WithoutAResourcesFolderNothingThrowsAndTheFolderStays) {
    const std::string before = currentFolder();
    EXPECT_NO_THROW(showItems(items(1)));
    EXPECT_EQ(currentFolder(), before);
    for (wxBitmapButton* b : buttons())
        EXPECT_FALSE(b->GetBitmapLabel().IsOk());
    pressButton(multi()->getAddButton());
    pump();
    EXPECT_EQ(multiMapItemKeys(stored()), (std::vector<std::string>{"layers 1", "layers 2"}));
}

TEST_F(MultiMapTest, ReadOnlyListAndButtonsAreDisabledAndOtherModesBuildNothing) {
    any_map d = multiDescriptor();
    d["read_only"] = true;
    show({d}, {{"layers", items(2)}});
    EXPECT_FALSE(list()->IsEnabled());
    for (wxBitmapButton* b : buttons())
        EXPECT_FALSE(b->IsEnabled());
    // Read-only disables the list and buttons, but both items still get their pages.
    EXPECT_EQ(multi()->getSubPanel()->getGUIs().size(), 2u);

    show({multiDescriptor("in_place")}, {{"layers", items(2)}});
    EXPECT_EQ(multi()->getList(), nullptr);
    EXPECT_EQ(multi()->getSubPanel(), nullptr);
    EXPECT_EQ(multi()->getUsedRows(), 0);
    EXPECT_EQ(multi()->getUsedCols(), 0);
    // A mode that builds no controls must still leave the stored items alone.
    EXPECT_EQ(multiMapItemKeys(stored()).size(), 2u);
}

TEST_F(MultiMapTest, ItemsKeepTheOrderInWhichTheyWereAdded) {
    // Twelve items: as text "layers 10" sorts before "layers 2"; the rows go by number.
    showItems(items(12));
    EXPECT_EQ(rows(list()), names(1, 12));
    // Index 9 is the tenth page. Sorted as text the keys would run 1, 10, 11, 12, 2, 3 and so on,
    // which would put "layers 7" here.
    EXPECT_EQ(pageKeys()[9], "layers 10");

    // Removing the first and adding one: the new item is numbered after all the others, so a
    // panel that shows the stored map again lists it last, where the user added it.
    selectRow(list(), 0);
    // Both presses come before the event loop turns, so the add has to work on the result of a
    // removal that is not yet reported.
    pressButton(multi()->getRemoveButton());
    pressButton(multi()->getAddButton());
    pump();
    // Keys 2 to 12 remain after the removal. The new key is one above the highest, 13: counting
    // the items would give 12, which is taken, and reusing the free 1 would list the new item
    // first.
    std::vector<std::string> keys = multiMapItemKeys(stored());
    ASSERT_EQ(keys.size(), 12u);
    EXPECT_EQ(keys.front(), "layers 2");
    EXPECT_EQ(keys.back(), "layers 13");
    Rows expected = names(2, 12);
    expected.push_back(L"");  // the new item's own name is empty
    EXPECT_EQ(rows(list()), expected);
    EXPECT_EQ(selectedRow(list()), 11);

    // A copy, because the next show() replaces the panel that owns the map.
    const any_map edited = m_panel->rootMap();
    show({multiDescriptor()}, edited);
    EXPECT_EQ(rows(list()), expected);
    EXPECT_EQ(pageKeys(), keys);
}

TEST_F(MultiMapTest, EachEditStoresTheItemsAndReportsOnceOnTheNextPass) {
    struct Case {
        const char* what;
        int items;
        int select;  // -1: no selection
        int button;  // 0 add, 1 remove, 2 up, 3 down
        // Compared just when `reports` is true, where an empty list means an empty map. Cases that
        // report nothing are checked against the value held before the press.
        std::vector<std::pair<std::string, std::wstring>> stored;  // key -> item name
        bool reports;
        long selected;
    };
    // A removal leaves the other keys alone: taking row 1 of three leaves "layers 1" and "layers
    // 3". A move keeps the keys and exchanges their values: "up" on row 2 puts n3 under "layers 2"
    // and n2 under "layers 3", and the selection goes with the item to row 1.
    const Case cases[] = {
        {"add to an empty map", 0, -1, 0, {{"layers 1", L""}}, true, 0},
        {"add", 2, 0, 0, {{"layers 1", L"n1"}, {"layers 2", L"n2"}, {"layers 3", L""}}, true, 2},
        // The rebuilt pages select the same page again, and the list follows.
        {"remove", 3, 1, 1, {{"layers 1", L"n1"}, {"layers 3", L"n3"}}, true, 1},
        {"remove the only item", 1, 0, 1, {}, true, -1},
        {"remove on an empty map", 0, -1, 1, {}, false, -1},
        {"up", 3, 2, 2, {{"layers 1", L"n1"}, {"layers 2", L"n3"}, {"layers 3", L"n2"}}, true, 1},
        {"up on the first", 3, 0, 2, {}, false, 0},
        {"down", 3, 0, 3, {{"layers 1", L"n2"}, {"layers 2", L"n1"}, {"layers 3", L"n3"}}, true, 1},
        {"down on the last", 3, 2, 3, {}, false, 2},
        {"down without selection", 3, -1, 3, {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showItems(items(c.items));
        // A filled list starts with row 0 selected, so the case without a selection has to clear
        // it; an empty list has nothing to clear.
        if (c.select >= 0)
            selectRow(list(), c.select);
        else if (list()->GetItemCount() > 0)
            list()->SetItemState(selectedRow(list()), 0, wxLIST_STATE_SELECTED);
        // Kept as text, since stored() refers to the live map that the press may change.
        const std::string before = dump(stored());
        pressButton(buttons()[c.button]);
        // Nothing is reported until the event loop turns.
        EXPECT_TRUE(m_reported.empty());
        pump();
        if (c.reports) {
            EXPECT_EQ(m_reported, std::vector<std::string>{"layers"});
            ASSERT_EQ(m_notified.size(), 1u);
            const any_map& value = as<any_map>(m_notified[0].at("layers"));
            const std::vector<std::string> keys = multiMapItemKeys(value);
            // Stops the test on a wrong count, because the loop below uses the same index for both
            // lists.
            ASSERT_EQ(keys.size(), c.stored.size());
            Rows shown;
            for (size_t i = 0; i < keys.size(); ++i) {
                EXPECT_EQ(keys[i], c.stored[i].first);
                EXPECT_EQ(dump(value.at(keys[i])), dump(item(c.stored[i].second)));
                shown.push_back(c.stored[i].second);
            }
            EXPECT_EQ(rows(list()), shown);
            EXPECT_EQ(pageKeys(), keys);
        } else {
            EXPECT_TRUE(m_reported.empty());
            EXPECT_EQ(dump(stored()), before);
        }
        EXPECT_EQ(selectedRow(list()), c.selected);
    }
}

TEST_F(MultiMapTest, AnEditInsideAnItemIsReportedAndRenamesItsRow) {
    any_map d = multiDescriptor();
    std::vector<std::pair<std::string, std::string>> swaps;
    // Wrapped in the exact boost::function type because the descriptor holds it in a boost::any,
    // which gives a value back only under the type it was stored with; a bare lambda has a type of
    // its own.
    d["__swap_callback__"] = boost::function<void(const std::string&, const std::string&)>(
        [&](const std::string& a, const std::string& b) { swaps.emplace_back(a, b); });
    show({d}, {{"layers", items(2)}});
    m_reported.clear();
    m_notified.clear();

    StringDescriptorGUI* name = nameEditor("layers 2");
    typeText(name->getTextCtrl(), "renamed");
    pressEnter(name->getTextCtrl());
    // The edit inside the page waits for the event loop just as the buttons' changes do.
    EXPECT_TRUE(m_reported.empty());
    pump();
    EXPECT_EQ(m_reported, std::vector<std::string>{"layers"});
    ASSERT_EQ(m_notified.size(), 1u);
    EXPECT_EQ(dump(as<any_map>(m_notified[0].at("layers")).at("layers 2")),
              dump(item(L"renamed")));
    EXPECT_EQ(rows(list()), (Rows{L"n1", L"renamed"}));

    // A move tells the swap callback which keys exchanged their values.
    selectRow(list(), 1);
    pressButton(multi()->getUpButton());
    pump();
    ASSERT_EQ(swaps.size(), 1u);
    EXPECT_EQ(swaps[0], std::make_pair(std::string("layers 1"), std::string("layers 2")));
    EXPECT_EQ(rows(list()), (Rows{L"renamed", L"n1"}));
    // Looked up again under the other key: the move exchanged the values, so "layers 1" now shows
    // the renamed item.
    EXPECT_EQ(nameEditor("layers 1")->getTextCtrl()->GetValue(), "renamed");
    // One report for the edit and one for the move, as the list was not cleared in between.
    EXPECT_EQ(m_reported.size(), 2u);
}
