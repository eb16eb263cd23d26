// The string-list editor in a parameter panel: the box, list and buttons it builds, how it shows
// values of either text width, and what each user edit stores and reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/listctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "panels/string_descriptor_gui.h"

#include "string_list_descriptor_gui.h"

#include "editors_support.h"

using namespace editors_test;

namespace {

typedef std::vector<std::string> Narrow;
typedef std::vector<std::wstring> Wide;

// The default differs from the lists the tests pass in as values, so rows reading alpha and beta
// show that the descriptor's default was used.
any_map listDescriptor(boost::any def = Narrow{"alpha", "beta"}) {
    return descriptor("string_list", "tags", L"Tags", def);
}

class StringListTest : public PanelFixture {
protected:
    // The resources folder is fixed at construction. Left empty, the buttons get no pictures; the
    // derived fixture below passes a real folder.
    explicit StringListTest(const wxString& resources = wxString())
        : PanelFixture(0, resources) {}

    // Asks the panel on each call, so the fixture keeps no editor pointer across a new show().
    StringListDescriptorGUI* list() { return gui<StringListDescriptorGUI>("tags"); }
    // The order is relied on: the edit table further down picks a button by its index here, 0 for
    // add up to 3 for down.
    std::vector<wxBitmapButton*> buttons() {
        StringListDescriptorGUI* g = list();
        return {g->getAddButton(), g->getRemoveButton(), g->getUpButton(), g->getDownButton()};
    }
    // Shows three entries, the middle one selected, and forgets what loading reported.
    void showThree() {
        show({listDescriptor()}, {{"tags", Narrow{"one", "two", "three"}}});
        // The middle row has a neighbour on both sides, so up and down can each move it.
        selectRow(list()->getList(), 1);
        m_reported.clear();
        m_notified.clear();
    }
    // Fits only after an edit. Edits store wide texts, while a value that was just loaded is held
    // as narrow UTF-8 texts.
    const Wide& stored() { return as<Wide>(m_panel->rootMap().at("tags")); }
};

class StringListWithIconsTest : public StringListTest {
protected:
    StringListWithIconsTest() : StringListTest(resourcesFolder()) {}
};

}  // namespace

TEST_F(StringListTest, ValuesOfEveryFormShowAsTheSameEntries) {
    struct Case {
        const char* what;
        boost::any value;
        Wide shown;
    };
    // A missing value and a value of the wrong type both fall back to the default list. An empty
    // list is a value in its own right and shows no rows.
    const Case cases[] = {
        {"narrow texts", Narrow{"a", "\xc3\xa9t\xc3\xa9"}, {L"a", L"\u00e9t\u00e9"}},
        {"wide texts", Wide{L"a", L"\u00e9t\u00e9"}, {L"a", L"\u00e9t\u00e9"}},
        {"no value", boost::any(), {L"alpha", L"beta"}},
        {"another type", std::string("alpha"), {L"alpha", L"beta"}},
        {"an empty list", Narrow{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        any_map values;
        if (!c.value.empty())
            values["tags"] = c.value;
        show({listDescriptor()}, values);
        ASSERT_NE(list(), nullptr);
        EXPECT_EQ(rows(list()->getList()), c.shown);
        // Until the user edits, the value is held as UTF-8 texts.
        Narrow narrow;
        // Encodes the expected wide text the way the panel should hold it, so U+00E9 becomes the
        // two bytes c3 a9, whichever width the value came in.
        for (const std::wstring& w : c.shown)
            narrow.push_back(wxString(w).utf8_string());
        EXPECT_EQ(as<Narrow>(m_panel->rootMap().at("tags")), narrow);
    }
    // Checked after all five loads: showing a value, even one replaced by the default, does not
    // count as an edit.
    EXPECT_TRUE(m_reported.empty());
}

TEST_F(StringListWithIconsTest, BuildsTheBoxListAndButtonsAcrossThreeColumns) {
    any_map d = listDescriptor();
    d["size"] = wxSize(160, 90);
    // The current folder belongs to the whole process, so a change left behind while loading icons
    // would affect every later relative path.
    const std::string before = currentFolder();
    show({d, descriptor("string", "after", L"After")}, any_map());
    EXPECT_EQ(currentFolder(), before);

    StringListDescriptorGUI* g = list();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getUsedRows(), 1);
    EXPECT_EQ(g->getUsedCols(), 3);
    wxStaticBox* box = dynamic_cast<wxStaticBox*>(g->getList()->GetParent());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetLabel(), "Tags");
    // The grid holds the sizer that contains the box, not the box window itself, so the cell has
    // to be looked up through that sizer.
    wxGBSizerItem* cell = m_panel->getGridSizer()->FindItem(box->GetContainingSizer());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetPos(), wxGBPosition(0, 0));
    EXPECT_EQ(cell->GetSpan(), wxGBSpan(1, 3));
    EXPECT_EQ(g->getList()->GetSize(), wxSize(160, 90));
    EXPECT_EQ(g->getList()->GetColumnCount(), 1);
    // The single column starts as wide as the list, 160 from the descriptor's size.
    EXPECT_EQ(g->getList()->GetColumnWidth(0), 160);
    EXPECT_TRUE(g->getList()->HasFlag(wxLC_EDIT_LABELS | wxLC_SINGLE_SEL | wxLC_NO_HEADER));
    // The icons come from the resources folder although it is not the current directory.
    for (wxBitmapButton* b : buttons()) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetParent(), box);
        EXPECT_TRUE(b->GetBitmapLabel().IsOk());
    }
    // The next editor goes one row down.
    EXPECT_EQ(m_panel->getGridSizer()->GetItemPosition(gui<StringDescriptorGUI>("after")->getLabel()),
              wxGBPosition(1, 0));

    EXPECT_TRUE(saveScreenshot(m_host.get(), "string_list_editor.png"));

    g->enableInputs(false);
    EXPECT_FALSE(g->getList()->IsEnabled());
    for (wxBitmapButton* b : buttons())
        EXPECT_FALSE(b->IsEnabled());
}

TEST_F(StringListTest, WithoutAResourcesFolderTheButtonsHaveNoPicturesAndTheFolderStays) {
    const std::string before = currentFolder();
    show({listDescriptor()}, any_map());
    EXPECT_EQ(currentFolder(), before);
    for (wxBitmapButton* b : buttons()) {
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->GetBitmapLabel().IsOk());
    }
    // The buttons still work.
    pressButton(list()->getAddButton());
    EXPECT_EQ(stored(), (Wide{L"New item", L"alpha", L"beta"}));
}

TEST_F(StringListTest, EachEditStoresTheEntriesAndReportsOnce) {
    struct Case {
        const char* what;
        int select;  // -1: no selection
        int button;  // 0 add, 1 remove, 2 up, 3 down
        Wide stored;  // empty with `reports` false: nothing stored
        bool reports;
        long selected;
    };
    // A surviving selection follows its entry, not its row: adding on top moves "two" from row 1
    // to row 2, and up takes it to row 0. Removing the selected entry leaves nothing selected. A
    // move past either end, or a button that needs a selection and has none, stores and reports
    // nothing.
    const Case cases[] = {
        {"add goes on top", 1, 0, {L"New item", L"one", L"two", L"three"}, true, 2},
        {"add without selection", -1, 0, {L"New item", L"one", L"two", L"three"}, true, -1},
        {"remove the selected", 1, 1, {L"one", L"three"}, true, -1},
        {"remove without selection", -1, 1, {}, false, -1},
        {"up", 1, 2, {L"two", L"one", L"three"}, true, 0},
        {"up on the top entry", 0, 2, {}, false, 0},
        {"down", 1, 3, {L"one", L"three", L"two"}, true, 2},
        {"down on the last entry", 2, 3, {}, false, 2},
        {"down without selection", -1, 3, {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the three entries for each case, so an edit made by one case does not reach the
        // next.
        showThree();
        wxListCtrl* l = list()->getList();
        // Row 1 is already selected by showThree(), so the cases without a selection have to clear
        // it explicitly.
        if (c.select >= 0)
            selectRow(l, c.select);
        else
            l->SetItemState(1, 0, wxLIST_STATE_SELECTED);
        pressButton(buttons()[c.button]);
        pump();
        if (c.reports) {
            // Comparing with a list of one name also catches a second report for the same edit.
            EXPECT_EQ(m_reported, std::vector<std::string>{"tags"});
            ASSERT_EQ(m_notified.size(), 1u);
            EXPECT_EQ(as<Wide>(m_notified[0].at("tags")), c.stored);
            EXPECT_EQ(stored(), c.stored);
            EXPECT_EQ(rows(l), c.stored);
        } else {
            EXPECT_TRUE(m_reported.empty());
            EXPECT_TRUE(m_notified.empty());
            // The rows are compared here instead of stored(): without an edit the map still holds
            // narrow texts.
            EXPECT_EQ(rows(l), (Wide{L"one", L"two", L"three"}));
        }
        EXPECT_EQ(selectedRow(l), c.selected);
    }
}

TEST_F(StringListTest, ARenameIsReportedOnTheNextPassWithTheNewText) {
    showThree();
    wxListCtrl* l = list()->getList();
    renameRow(l, 2, "drei");
    // Nothing yet: the list takes the text only after the edit has ended.
    EXPECT_TRUE(m_reported.empty());
    pump();
    EXPECT_EQ(m_reported, std::vector<std::string>{"tags"});
    ASSERT_EQ(m_notified.size(), 1u);
    EXPECT_EQ(as<Wide>(m_notified[0].at("tags")), (Wide{L"one", L"two", L"drei"}));

    // A series of edits is reported in order, each with the list as it was then.
    renameRow(l, 0, "eins");
    // A rename is reported late, so this pass lets it go out before the add. Its report then shows
    // "eins" without the new item.
    pump();
    pressButton(list()->getAddButton());
    // The new item went on top, so row 0 is that item, and down places it below "eins".
    selectRow(l, 0);
    pressButton(list()->getDownButton());
    pump();
    // The records were not cleared after the first rename, so the count is one from there plus
    // rename, add and down.
    EXPECT_EQ(m_reported, (std::vector<std::string>{"tags", "tags", "tags", "tags"}));
    ASSERT_EQ(m_notified.size(), 4u);
    EXPECT_EQ(as<Wide>(m_notified[1].at("tags")), (Wide{L"eins", L"two", L"drei"}));
    EXPECT_EQ(as<Wide>(m_notified[2].at("tags")), (Wide{L"New item", L"eins", L"two", L"drei"}));
    EXPECT_EQ(as<Wide>(m_notified[3].at("tags")), (Wide{L"eins", L"New item", L"two", L"drei"}));
}

TEST_F(StringListTest, SettingTheEditedValueAgainShowsItAndKeepsAWidenedColumn) {
    showThree();
    pressButton(list()->getAddButton());
    // Copied first, so the map passed back in is not the panel's own. Its entries are wide texts
    // because an edit has just stored them.
    const any_map edited = m_panel->rootMap();
    m_panel->setParameters(edited);
    pump();
    wxListCtrl* l = list()->getList();
    EXPECT_EQ(rows(l), (Wide{L"New item", L"one", L"two", L"three"}));
    // Loading turns the wide texts back into narrow ones, so the stored type depends on whether
    // the last change was a load or an edit.
    EXPECT_EQ(as<Narrow>(m_panel->rootMap().at("tags")),
              (Narrow{"New item", "one", "two", "three"}));
    l->SetColumnWidth(0, 230);
    // Refilling the rows must not reset the column: 230 stands for a width the user has dragged,
    // and it has to outlast a new value.
    list()->set(Wide{L"x"});
    EXPECT_EQ(rows(l), Wide{L"x"});
    EXPECT_EQ(l->GetColumnWidth(0), 230);
}
