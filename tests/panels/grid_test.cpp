// The grid editor inside a parameter panel: typed columns, headers, rebuilds, sizing and the
// sorting of whole rows.
#include <gtest/gtest.h>

#include <limits>

#include <boost/make_shared.hpp>

#include <wx/grid.h>

#include <ci/any_map.h>
#include <ci/math/vec.h>
#include <ci/units_manager.h>

#include <controls/graphic_layout.h>

#include "panels/params_panel.h"

#include "grid_descriptor_gui.h"

#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

// Pairs of label and stored value for a "choice" column: the cell shows the first where the row
// holds the second, so "wd" reads as "Wood".
typedef std::vector<std::pair<std::wstring, std::string>> Choices;

// Builds one column descriptor. The extras are copied first and the three fixed keys written over
// them, so an extra named "type", "bind" or "name" has no effect. The name is a wide string, the
// type and bind are narrow ones.
any_map column(const std::string& type, const std::string& bind, const std::wstring& name,
               const any_map& extra = any_map()) {
    any_map c = extra;
    c["type"] = type;
    c["bind"] = bind;
    c["name"] = name;
    return c;
}

// Channels run from 0 to 1 and alpha is fixed at 1.
ci::math::vec4<float> rgb(float r, float g, float b) { return ci::math::vec4<float>(r, g, b, 1); }

// Describes the grid under the bind "table", the key by which build() passes the rows and finds
// the editor again.
any_map gridDescriptor(const std::vector<any_map>& cols, const std::string& sortingCol = "") {
    any_map d{{"type", std::string("grid")},
              {"bind", std::string("table")},
              {"name", std::wstring(L"Results")},
              {"grid_cols", cols}};
    // An empty name leaves the key out altogether, which differs from naming a column that does
    // not exist.
    if (!sortingCol.empty())
        d["sorting_col"] = sortingCol;
    return d;
}

// Each test gets its own frame and panel. The panel is a child window of the frame, and wxWidgets
// destroys children with their parent, so the fixture never deletes it.
class GridTest : public ::testing::Test {
protected:
    GridTest() {
        m_host.get()->SetClientSize(700, 600);
        ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
        m_panel = new OrvaneParamsPanel(m_host.get(), -1, wxDefaultPosition, wxDefaultSize,
                                        wxTAB_TRAVERSAL, 2 | 4, 0, 0, 5, 5, "OrvaneParamsPanel",
                                        style, ButtonCallback());
        m_panel->setParamsChangedCallback([this]() { ++m_notified; });
    }
    // Hands the descriptor and rows to the panel, lets pending events run, then looks the editor
    // up by its bind; at() throws if the panel made none. The panel holds the editor, so a test
    // takes the pointer afresh after each build.
    GridDescriptorGUI* build(const any_map& descriptor, const std::vector<any_map>& rows) {
        m_panel->setDescriptors({descriptor}, any_map{{"table", rows}});
        pump();
        GridDescriptorGUI* gui =
            dynamic_cast<GridDescriptorGUI*>(m_panel->getGUIs().at("table").get());
        EXPECT_NE(gui, nullptr);
        // EXPECT does not stop the function, so the null case is guarded here, and the callers
        // assert on both pointers before they use them.
        EXPECT_NE(gui ? gui->getGrid() : nullptr, nullptr);
        return gui;
    }
    // Reads the displayed text from top to bottom, so the result reflects formatting, defaults and
    // the current sort order, not the stored value.
    std::vector<std::string> columnTexts(wxGrid* grid, int j) {
        std::vector<std::string> out;
        for (int k = 0; k < grid->GetNumberRows(); ++k)
            out.push_back(grid->GetCellValue(k, j).utf8_string());
        return out;
    }
    // Sends the sort event straight to the grid, with row -1 as for a column header. Processing is
    // synchronous, so the rows are already in their new order when this returns.
    void clickHeader(wxGrid* grid, int col) {
        wxGridEvent e(grid->GetId(), wxEVT_GRID_COL_SORT, grid, -1, col);
        grid->ProcessWindowEvent(e);
    }

    // Lays the panel out in the frame so that the screen shows it.
    void showPanel() {
        // The panel is laid out before the frame, and the events are pumped last so that the
        // repaint is done before a screenshot is taken.
        m_panel->parentLayout();
        m_panel->Layout();
        m_host.get()->Layout();
        m_host.get()->Refresh();
        pump();
    }

    HostFrame m_host;
    OrvaneParamsPanel* m_panel;
    // How often the panel told its owner of a change.
    int m_notified = 0;
};

// The table order 10, a, 9 is sorted in neither direction, and sorting by tag gives another order
// than sorting by key. The distinct colours show which row a cell came from after a move.
std::vector<any_map> sortingRows() {
    // Keys 10, 9 and a, each row with its own colour and tag.
    return {any_map{{"key", std::string("10")}, {"tag", std::string("ten")}, {"c", rgb(1, 0, 0)}},
            any_map{{"key", std::string("a")}, {"tag", std::string("letter")}, {"c", rgb(0, 1, 0)}},
            any_map{{"key", std::string("9")}, {"tag", std::string("nine")}, {"c", rgb(0, 0, 1)}}};
}

// The tests address these by position: 0 is the key, 1 the tag, 2 the colour.
std::vector<any_map> sortingCols() {
    return {column("string", "key", L"Key"), column("string", "tag", L"Tag"),
            column("color", "c", L"Colour")};
}

}  // namespace

TEST_F(GridTest, TypedColumns) {
    const Choices choices{{L"Steel", "st"}, {L"Wood", "wd"}};
    // One column for each way a cell can be filled. "nf" has no format and "bad" has one that does
    // not suit a number; both leave the cell empty even though row 0 holds a value.
    const std::vector<any_map> cols{
        column("string", "s", L"Text", any_map{{"default", std::wstring(L"none")}}),
        column("int", "i", L"Int", any_map{{"default", 7}}),
        column("choice", "ch", L"Material", any_map{{"choices", choices}}),
        column("float", "f", L"F", any_map{{"format", std::wstring(L"%.2f")}}),
        column("double", "d", L"D", any_map{{"format", std::wstring(L"%.1e")}}),
        column("float", "nf", L"No format"),
        column("float", "bad", L"Bad", any_map{{"format", std::wstring(L"%n%s")}}),
        column("color", "c", L"C"),
        column("image", "img", L"Img"),
        column("other", "o", L"O")};
    const float fmax = std::numeric_limits<float>::max();
    // Row 0 has usable values, with 3.9 cut to 3 in the int column. Row 1 has a wrong type for the
    // text, no int, an unknown choice, the largest float and a NaN. Row 2 has an infinity, the
    // lowest double and a text in the int column.
    const std::vector<any_map> rows{
        any_map{{"s", std::string("abc")}, {"i", 3.9}, {"ch", std::string("wd")}, {"f", 1.5f},
                {"d", 1234.0}, {"nf", 2.0f}, {"bad", 1.0f}, {"c", rgb(1, 0.5f, 0)},
                {"o", 1}},
        any_map{{"s", 5}, {"ch", std::string("xx")}, {"f", fmax},
                {"d", std::numeric_limits<double>::quiet_NaN()}},
        any_map{{"f", std::numeric_limits<float>::infinity()},
                {"d", -std::numeric_limits<double>::max()}, {"i", std::string("8")}}};
    GridDescriptorGUI* gui = build(gridDescriptor(cols), rows);
    ASSERT_TRUE(gui && gui->getGrid());
    wxGrid* g = gui->getGrid();
    ASSERT_EQ(g->GetNumberRows(), 3);
    ASSERT_EQ(g->GetNumberCols(), 10);
    // Row, column and expected text. A missing or mistyped value falls back to the column's
    // default (5 gives "none", the text "8" gives 7). An unknown or missing choice, the largest
    // float, the lowest double and NaN give "-", while infinity is printed as "inf".
    const struct {
        int k, j;
        const char* text;
    } cells[] = {
        {0, 0, "abc"}, {1, 0, "none"}, {0, 1, "3"},    {1, 1, "7"},       {2, 1, "7"},
        {0, 2, "Wood"}, {1, 2, "-"},   {2, 2, "-"},    {0, 3, "1.50"},    {1, 3, "-"},
        {2, 3, "inf"}, {0, 4, "1.2e+03"}, {1, 4, "-"}, {2, 4, "-"},       {0, 5, ""},
        {0, 6, ""},    {0, 7, ""},     {0, 8, ""},     {0, 9, ""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(g->GetCellValue(c.k, c.j).utf8_string(), c.text) << c.k << "," << c.j;
    // Colour cells: truncated channels; black where the row has no colour.
    EXPECT_EQ(g->GetCellBackgroundColour(0, 7), wxColour(255, 127, 0));
    EXPECT_EQ(g->GetCellBackgroundColour(1, 7), wxColour(0, 0, 0));
    // The column with the unsuitable format leaves the cell's background alone too; only the
    // colour column paints it.
    EXPECT_EQ(g->GetCellBackgroundColour(0, 6), g->GetDefaultCellBackgroundColour());
    EXPECT_FALSE(g->IsEditable());
    // Filling the grid is not a change by the user, so the owner hears nothing.
    EXPECT_EQ(m_notified, 0);
}

// A table given as a list of values may hold elements that are no maps: each is read as an
// empty map, a row of defaults, in its place (sorted with the others).
TEST_F(GridTest, ElementsThatAreNoMapsAreRowsOfDefaults) {
    const std::vector<any_map> cols{
        column("string", "s", L"Text", any_map{{"default", std::wstring(L"none")}}),
        column("int", "i", L"Int", any_map{{"default", 7}})};
    // A list of boost::any, unlike the list of maps that build() takes, so the descriptors are set
    // directly below. The last map lacks "i" and so shows the default 7.
    const std::vector<boost::any> table{any_map{{"s", std::string("b")}, {"i", 1}}, 5,
                                        std::string("not a row"), any_map{{"s", std::string("a")}}};
    for (const std::string sortingCol : {"", "s"}) {
        SCOPED_TRACE("sorting column '" + sortingCol + "'");
        m_panel->setDescriptors({gridDescriptor(cols, sortingCol)}, any_map{{"table", table}});
        pump();
        GridDescriptorGUI* gui =
            dynamic_cast<GridDescriptorGUI*>(m_panel->getGUIs().at("table").get());
        ASSERT_TRUE(gui && gui->getGrid());
        ASSERT_EQ(gui->getGrid()->GetNumberRows(), 4);
        if (sortingCol.empty()) {
            EXPECT_EQ(columnTexts(gui->getGrid(), 0),
                      (std::vector<std::string>{"b", "none", "none", "a"}));
            EXPECT_EQ(columnTexts(gui->getGrid(), 1),
                      (std::vector<std::string>{"1", "7", "7", "7"}));
        } else {
            EXPECT_EQ(columnTexts(gui->getGrid(), 0),
                      (std::vector<std::string>{"a", "b", "none", "none"}));
            // The int column follows its rows: "a" brings its default 7 to the top and "b" its 1
            // to the second place.
            EXPECT_EQ(columnTexts(gui->getGrid(), 1),
                      (std::vector<std::string>{"7", "1", "7", "7"}));
            showPanel();
            EXPECT_TRUE(saveScreenshot(m_host.get(), "grid_rows_of_defaults.png"));
        }
        // The same table again is recognised as equal and leaves the grid alone.
        gui->getGrid()->SetCellValue(0, 0, "marked");
        // The mark was written to the cell only, not to the value, so a refill would overwrite it.
        gui->set(table);
        EXPECT_EQ(gui->getGrid()->GetCellValue(0, 0), "marked");
    }
}

TEST_F(GridTest, HeadersAndUnits) {
    const std::vector<any_map> cols{
        column("float", "q", L"Heat flow rate",
               any_map{{"unit", std::wstring(L"m")}, {"format", std::wstring(L"%.2f")}}),
        column("string", "n", L"Name")};
    // No units manager (as the product passes none): nothing converted, the unit as given.
    GridDescriptorGUI* gui = build(gridDescriptor(cols), {any_map{{"q", 2.0f}}});
    ASSERT_TRUE(gui && gui->getGrid());
    // The first space of the name becomes a line break and the later one stays; the unit goes on a
    // line of its own in brackets.
    EXPECT_EQ(gui->getGrid()->GetColLabelValue(0), "Heat\nflow rate\n[m]");
    EXPECT_EQ(gui->getGrid()->GetColLabelValue(1), "Name");
    EXPECT_EQ(gui->getGrid()->GetColLabelSize(), 60);
    EXPECT_EQ(gui->getGrid()->GetCellValue(0, 0), "2.00");

    auto units = boost::make_shared<ci::UnitsManager>();
    units->setCurrentUnitsSet(L"US");
    // The manager has to be set before the grid is built again, as headers and cells are produced
    // during the build.
    m_panel->setUnitsManager(units);
    gui = build(gridDescriptor(cols), {any_map{{"q", 2.0f}}});
    ASSERT_TRUE(gui && gui->getGrid());
    EXPECT_EQ(gui->getGrid()->GetColLabelValue(0),
              wxString(L"Heat\nflow rate\n[" + units->getCurrentUnit(L"m") + L"]"));
    // The expected text comes from the same manager, so no conversion factor is written into the
    // test.
    EXPECT_EQ(gui->getGrid()->GetCellValue(0, 0),
              wxString::Format("%.2f", static_cast<double>(units->get<float>(2.0f, L"m"))));
    // Without this the test would also pass if the manager returned 2.0 unchanged.
    EXPECT_NE(gui->getGrid()->GetCellValue(0, 0), "2.00");
}

TEST_F(GridTest, EqualTablesLeaveTheGridAlone) {
    const std::vector<any_map> cols{column("string", "s", L"S")};
    std::vector<any_map> rows{any_map{{"s", std::string("a")}}, any_map{{"s", std::string("b")}}};
    GridDescriptorGUI* gui = build(gridDescriptor(cols), rows);
    ASSERT_TRUE(gui && gui->getGrid());
    // A mark in the cell that the table does not know of: it survives only as long as the grid is
    // not refilled.
    gui->getGrid()->SetCellValue(0, 0, "marked");
    gui->set(rows);
    EXPECT_EQ(gui->getGrid()->GetCellValue(0, 0), "marked");
    rows.push_back(any_map{{"s", std::string("c")}});
    gui->set(rows);
    // One more row makes the tables differ, and the refill replaces the mark with "a".
    EXPECT_EQ(columnTexts(gui->getGrid(), 0), (std::vector<std::string>{"a", "b", "c"}));
    // A value of another type becomes the default table (none here: empty).
    gui->set(std::string("not a table"));
    EXPECT_EQ(gui->getGrid()->GetNumberRows(), 0);
    // Even after a value of the wrong type, get() holds a list of maps, so a reader can cast it as
    // usual.
    EXPECT_TRUE(boost::any_cast<std::vector<any_map>>(&gui->get()));
}

TEST_F(GridTest, SortingMovesWholeRows) {
    GridDescriptorGUI* gui = build(gridDescriptor(sortingCols(), "key"), sortingRows());
    ASSERT_TRUE(gui && gui->getGrid());
    wxGrid* g = gui->getGrid();
    // 9 and 10 compare as numbers, a as text after them.
    EXPECT_EQ(columnTexts(g, 0), (std::vector<std::string>{"9", "10", "a"}));
    // As texts "10" would come before "9"; the tags show that the other columns moved along with
    // the keys.
    EXPECT_EQ(columnTexts(g, 1), (std::vector<std::string>{"nine", "ten", "letter"}));
    // Colour cells travel with their rows.
    EXPECT_EQ(g->GetCellBackgroundColour(0, 2), wxColour(0, 0, 255));
    EXPECT_EQ(g->GetCellBackgroundColour(1, 2), wxColour(255, 0, 0));
    EXPECT_EQ(g->GetCellBackgroundColour(2, 2), wxColour(0, 255, 0));
    showPanel();
    EXPECT_TRUE(saveScreenshot(m_host.get(), "grid_sorted.png"));

    // A click on the column already sorted by turns the direction round; the second click below
    // turns it back.
    clickHeader(g, 0);
    EXPECT_FALSE(g->IsSortOrderAscending());
    EXPECT_EQ(columnTexts(g, 0), (std::vector<std::string>{"a", "10", "9"}));
    EXPECT_EQ(g->GetCellBackgroundColour(2, 2), wxColour(0, 0, 255));
    clickHeader(g, 0);
    EXPECT_EQ(columnTexts(g, 0), (std::vector<std::string>{"9", "10", "a"}));
    // Another column: sorted by it in the current direction.
    clickHeader(g, 1);
    // The direction was ascending again after two clicks, and a change of column keeps it.
    EXPECT_EQ(g->GetSortingColumn(), 1);
    EXPECT_TRUE(g->IsSortOrderAscending());
    EXPECT_EQ(columnTexts(g, 1), (std::vector<std::string>{"letter", "nine", "ten"}));
    EXPECT_EQ(g->GetCellBackgroundColour(0, 2), wxColour(0, 255, 0));
    // A new value keeps the sorting state.
    std::vector<any_map> rows = sortingRows();
    rows.push_back(any_map{{"key", std::string("1")}, {"tag", std::string("alpha")}});
    gui->set(rows);
    // The new row has no colour but sorts by its tag like the others. The grid pointer taken
    // before set() is still used here, so set() has to refill the same grid and not create
    // another.
    EXPECT_EQ(columnTexts(g, 1), (std::vector<std::string>{"alpha", "letter", "nine", "ten"}));
}

TEST_F(GridTest, SortingIsStableAndConsistent) {
    // Equal keys, mixed numbers and texts: every sort keeps equal rows in table order.
    const char* keys[] = {"b", "2", "x", "2.0", "b", "-", "1e1", "b", "", "2"};
    std::vector<any_map> rows;
    // The tag records the place in the table, A for row 0 up to J for row 9, so the order of equal
    // keys can be read from the second column.
    for (int i = 0; i < 10; ++i)
        rows.push_back(any_map{{"key", std::string(keys[i])},
                               {"tag", std::string(1, static_cast<char>('A' + i))}});
    any_map d = gridDescriptor(sortingCols(), "key");
    // Starts in descending order, so the first header click leads to ascending.
    d["sorting_ascending"] = false;
    GridDescriptorGUI* gui = build(d, rows);
    ASSERT_TRUE(gui && gui->getGrid());
    wxGrid* g = gui->getGrid();
    // A number against a text compares as texts: the empty text and the no-value marker "-"
    // come before the numbers, the letters after them.
    const std::vector<std::string> descending{"C", "A", "E", "H", "G", "B", "D", "J", "F", "I"};
    // Read by key: x, then the three b (A, E, H), 1e1 as 10, the three twos (B, D, J, with 2.0
    // equal to 2), "-" and the empty text.
    EXPECT_EQ(columnTexts(g, 1), descending);
    clickHeader(g, 0);
    // Not the mirror image of the descending order: the groups swap places, but A, E, H and B, D,
    // J keep their table order within them.
    EXPECT_EQ(columnTexts(g, 1),
              (std::vector<std::string>{"I", "F", "B", "D", "J", "G", "A", "E", "H", "C"}));
    clickHeader(g, 0);
    EXPECT_EQ(columnTexts(g, 1), descending);
    // The predicates agree with each other.
    const std::pair<int, wxString> n10(0, "10"), n9(1, "9"), a(2, "a"), none(3, "-"),
        negative(4, "-2.5");
    // Each pair is a row number and its cell text. These three form a chain, 9 before 10, 10
    // before a and 9 before a, as a sort needs a transitive order when number and text comparisons
    // mix.
    EXPECT_TRUE(columnSortingFunctionAscending(n9, n10));
    EXPECT_TRUE(columnSortingFunctionAscending(n10, a));
    EXPECT_TRUE(columnSortingFunctionAscending(n9, a));
    EXPECT_FALSE(columnSortingFunctionAscending(a, n9));
    EXPECT_TRUE(columnSortingFunctionDescending(a, n9));
    EXPECT_TRUE(columnSortingFunctionAscending(none, n9));
    // "-" is no number, so this compares texts, and "-" is a prefix of "-2.5". The last line below
    // compares -2.5 with 9 as numbers.
    EXPECT_TRUE(columnSortingFunctionAscending(none, negative));
    EXPECT_FALSE(columnSortingFunctionAscending(n9, none));
    EXPECT_TRUE(columnSortingFunctionAscending(negative, n9));
}

// The sorting column named here is not among the columns, so the grid has none, and a click does
// not set one: the rows stay in table order 10, a, 9.
TEST_F(GridTest, NoSortingColumnMeansHeaderClicksDoNothing) {
    GridDescriptorGUI* gui = build(gridDescriptor(sortingCols(), "missing"), sortingRows());
    ASSERT_TRUE(gui && gui->getGrid());
    EXPECT_EQ(gui->getGrid()->GetSortingColumn(), wxNOT_FOUND);
    clickHeader(gui->getGrid(), 0);
    EXPECT_EQ(columnTexts(gui->getGrid(), 0), (std::vector<std::string>{"10", "a", "9"}));
}

TEST_F(GridTest, TallTablesStopAt500) {
    std::vector<any_map> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(any_map{{"key", std::to_string(i)}});
    GridDescriptorGUI* gui = build(gridDescriptor(sortingCols()), rows);
    ASSERT_TRUE(gui && gui->getGrid());
    wxGrid* g = gui->getGrid();
    int W = 0;
    for (int j = 0; j < g->GetNumberCols(); ++j)
        W += g->GetColSize(j);
    // Forty rows would need more height than this, so the minimum height stops at the limit.
    EXPECT_EQ(g->GetMinSize().y, 500);
    // The width is not limited: it covers the row labels and all columns plus a fixed 28 pixels.
    EXPECT_EQ(g->GetMinSize().x, g->GetRowLabelSize() + W + 28);
}

TEST_F(GridTest, FlexGridStretchesItsColumns) {
    any_map d = gridDescriptor(sortingCols());
    // Turning the centring off is what selects the stretching grid; the last lines show that the
    // default gives a plain one.
    d["center_horizontal"] = false;
    d["size"] = wxSize(450, 200);
    GridDescriptorGUI* gui = build(d, sortingRows());
    ASSERT_TRUE(gui && gui->getGrid());
    GDUFlexGrid* flex = dynamic_cast<GDUFlexGrid*>(gui->getGrid());
    ASSERT_NE(flex, nullptr);
    flex->SetSize(wxSize(450, 200));
    // The size event is sent by hand so that the columns are stretched before the widths are read,
    // without waiting for the event loop.
    wxSizeEvent e(wxSize(450, 200), flex->GetId());
    e.SetEventObject(flex);
    flex->ProcessWindowEvent(e);
    int W = 0;
    for (int j = 0; j < flex->GetNumberCols(); ++j)
        W += flex->GetColSize(j);
    // The columns fill exactly what the row labels leave. With a width of 450 and labels of 80,
    // for example, they would add up to 370; a larger minimum width takes the place of the actual
    // one.
    EXPECT_EQ(W, std::max(flex->GetSize().x, flex->GetMinSize().x) - flex->GetRowLabelSize());
    // The default builds a plain grid.
    gui = build(gridDescriptor(sortingCols()), sortingRows());
    EXPECT_EQ(dynamic_cast<GDUFlexGrid*>(gui->getGrid()), nullptr);
}

TEST_F(GridTest, GraphicLayoutStylesTheGrid) {
    // A themed panel: the grid's cells, lines and labels take the theme's colours, without the
    // toolkit's assertion about missing default cell attributes.
    OrvaneGraphicLayout::Settings theme;
    theme.m_backgroundColour = wxColour(30, 32, 40);
    theme.m_foregroundColour = wxColour(230, 230, 220);
    theme.m_labelColour = wxColour(200, 180, 120);
    theme.m_lineColour = wxColour(70, 90, 110);
    boost::shared_ptr<OrvaneGraphicLayout> layout = boost::make_shared<OrvaneGraphicLayout>(theme);
    // The theme is set before the build so that the grid is created with it.
    m_panel->setGraphicLayout(layout);
    GridDescriptorGUI* gui = build(gridDescriptor(sortingCols()), sortingRows());
    ASSERT_TRUE(gui && gui->getGrid());
    wxGrid* grid = gui->getGrid();
    EXPECT_EQ(grid->GetDefaultCellBackgroundColour(), layout->getSettings().m_backgroundColour);
    EXPECT_EQ(grid->GetDefaultCellTextColour(), layout->getSettings().m_foregroundColour);
    EXPECT_EQ(grid->GetGridLineColour(), layout->getSettings().m_lineColour);
    EXPECT_EQ(grid->GetLabelTextColour(), layout->getSettings().m_labelColour);
    // Text cells keep the theme; colour cells keep their own colours.
    EXPECT_EQ(grid->GetCellBackgroundColour(0, 0), layout->getSettings().m_backgroundColour);
    // Row 0 is red in the unsorted table, and its own colour wins over the theme's background.
    EXPECT_EQ(grid->GetCellBackgroundColour(0, 2), wxColour(255, 0, 0));
    showPanel();
    EXPECT_TRUE(saveScreenshot(m_host.get(), "grid_themed.png"));
}
