/*
 * Shows a parameter that holds a list of maps as a grid without cell editing, one row per map and
 * one column per entry of "grid_cols". createGUI makes the columns and leaves the grid without
 * rows; set stores a value, rebuilds the rows and then sorts them. cellText is the one place that
 * turns a value into text, both for display and for sort keys. Sorting changes only the order on
 * the screen, never m_value. GDUFlexGrid is the variant whose columns stretch to fill the
 * available width.
 */
#include "grid_descriptor_gui.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <wx/gbsizer.h>
#include <wx/stattext.h>

#include <ci/bind_path.h>
#include <ci/compare.h>
#include <ci/math/vec.h>
#include <controls/graphic_layout.h>
#include <ci/param.h>
#include <ci/parameter_map_vector.h>
#include <ci/units_manager.h>

#include "controls_creator.h"
#include "format_pattern.h"
#include "layout_helpers.h"

// ---- GDUFlexGrid ----

GDUFlexGrid::GDUFlexGrid(wxWindow* parent)
    : wxGrid(parent, -1, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid") {
    Bind(wxEVT_SIZE, &GDUFlexGrid::OnSize, this);
}

GDUFlexGrid::~GDUFlexGrid() {}

void GDUFlexGrid::OnSize(wxSizeEvent& event) {
    // Fits the columns to their contents first, so the shares below start from natural widths and
    // not from those of the previous resize; true also makes them the columns' minimal widths.
    AutoSizeColumns(true);
    const int n = GetNumberCols();
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += GetColSize(i);
    const int avail = std::max(GetSize().x, GetMinSize().x) - GetRowLabelSize();
    if (n > 0 && s > 0) {
        int remaining = avail;
        for (int i = 0; i < n; ++i) {
            int c = std::max(GetColSize(i), GetColMinimalWidth(i));
            if (c <= 0)
                c = 1;
            // Each column gets a share in proportion to its natural width, and the last takes what
            // is left, including what truncation dropped. Widths 50 and 100 with 301 available
            // become 100 and 201.
            int width = i == n - 1 ? remaining
                                   : static_cast<int>(static_cast<float>(c) / s * avail);
            width = std::max(width, GetColMinimalAcceptableWidth());
            SetColSize(i, width);
            // The width is read back because the grid may settle on another one than it was asked
            // for.
            remaining -= GetColSize(i);
        }
    }
    // Lets the grid's own size handling run as well.
    event.Skip();
}

// ---- sorting order ----

namespace {

bool readNumber(const wxString& text, double& value) {
    return text.ToDouble(&value) && value == value;
}

}  // namespace

// Numbers compare by value, so "9" comes before "10" although its first character is greater.
bool columnSortingFunctionAscending(const std::pair<int, wxString>& a,
                                    const std::pair<int, wxString>& b) {
    double x = 0, y = 0;
    const bool na = readNumber(a.second, x), nb = readNumber(b.second, y);
    if (na && nb)
        return x < y;
    // A text against a number, or two texts, by character codes: the no-value marker "-"
    // comes before the numbers.
    return a.second.compare(b.second) < 0;
}

bool columnSortingFunctionDescending(const std::pair<int, wxString>& a,
                                     const std::pair<int, wxString>& b) {
    // Swapping the arguments, not negating the result, keeps equal keys unordered in both
    // directions, as std::stable_sort requires.
    return columnSortingFunctionAscending(b, a);
}

namespace OrvaneWidgets {

namespace {

// The pointer leads into the map itself, so it holds only as long as the map lives and the entry
// stays in it.
const boost::any* find(const any_map& map, const std::string& key) {
    any_map::const_iterator it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

template <typename T>
void readNumber(const boost::any* value, T& out) {
    // A missing value leaves out as it was, so callers can read the default first and the row's
    // value over it.
    if (value)
        ci::get_param(*value, out, boost::integral_constant<bool, true>());
}

template <typename T>
wxString realText(const any_map& row, const any_map& column, const std::string& bind,
                  const std::wstring& format, boost::shared_ptr<ci::UnitsManager> units) {
    T v = 0;
    readNumber(find(column, "default"), v);
    readNumber(find(row, bind), v);
    // NaN and plus or minus the largest value of T mean no value. The test must come before the
    // unit conversion, which could turn that largest value into an ordinary-looking number.
    if (std::isnan(v) || std::fabs(v) == std::numeric_limits<T>::max())
        return "-";
    const std::wstring unit = ci::textOf<std::wstring>(column, "unit");
    if (units && !unit.empty())
        v = units->get<T>(v, unit);
    try {
        return wxString(formatPrintf(format, static_cast<double>(v)));
    } catch (const FormatPatternError&) {
        return wxString();  // a pattern that does not fit one number shows nothing
    }
}

}  // namespace

GridDescriptorGUI::GridDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : ParamDescriptorGUI(args),
      m_grid(nullptr),
      m_label(nullptr) {}

void GridDescriptorGUI::checkValue(boost::any& value) const {
    // Both list types are accepted as they are. Anything else, including an empty value, is
    // replaced by the descriptor's "default" table, or by an empty table if there is none.
    if (boost::any_cast<std::vector<any_map>>(&value) ||
        boost::any_cast<std::vector<boost::any>>(&value))
        return;
    std::vector<any_map> table;
    ci::get_param<std::vector<any_map>>("default", m_descriptor, table);
    value = table;
}

std::vector<any_map> GridDescriptorGUI::rows() const {
    // One row per element, as set counts them: an element that holds no map is an empty map,
    // a row of defaults.
    return ci::ParameterMapVector(m_value).toVector();
}

std::vector<any_map> GridDescriptorGUI::columns() const {
    std::vector<any_map> out;
    ci::ParameterMapVector view("grid_cols", m_descriptor);
    for (size_t i = 0; i < view.size(); ++i)
        out.push_back(view[static_cast<int>(i)]);
    return out;
}

// For each known type the column's "default" is read first and the row's value, stored under the
// column's "bind" key, is read over it. An unknown type gives an empty text. Only a colour column
// writes to background, and only if the caller passed one.
wxString GridDescriptorGUI::cellText(const any_map& row, const any_map& column,
                                     wxColour* background) const {
    const std::string type = ci::textOf(column, "type");
    const std::string bind = ci::textOf(column, "bind");
    if (type == "string") {
        std::wstring text = ci::textOf<std::wstring>(column, "default");
        ci::get_param(bind.c_str(), row, text);
        return wxString(text);
    }
    if (type == "int") {
        int v = 0;
        readNumber(find(column, "default"), v);
        readNumber(find(row, bind), v);
        return wxString::Format("%i", v);
    }
    if (type == "choice") {
        std::string key = ci::textOf(column, "default");
        ci::get_param(bind.c_str(), row, key);
        std::vector<std::pair<std::wstring, std::string>> choices;
        ci::getDescriptorChoices(column, choices);
        // The row stores the choice's key, while the cell shows its label; a key that is not among
        // the choices shows the no-value marker.
        for (const auto& c : choices)
            if (c.second == key)
                return wxString(c.first);
        return "-";
    }
    if (type == "float")
        return realText<float>(row, column, bind, ci::textOf<std::wstring>(column, "format"),
                               m_pUnitsManager);
    if (type == "double")
        return realText<double>(row, column, bind, ci::textOf<std::wstring>(column, "format"),
                               m_pUnitsManager);
    // A colour has no text, so when sort asks for keys (with a null background) all the keys are
    // equal and the rows keep their table order.
    if (type == "color" && background) {
        ci::math::vec4<float> c(0, 0, 0, 1);
        ci::get_param<ci::math::vec4<float>>("default", column, c);
        ci::get_param<ci::math::vec4<float>>(bind.c_str(), row, c);
        auto channel = [](float v) {
            // Truncated, then kept to its low 8 bits (without undefined conversions).
            if (!(std::fabs(v * 255.0f) < 2147483647.0f))
                return static_cast<unsigned char>(0);
            // 1.0 gives 255 and 0.5 gives 127. Values out of range wrap around and are not
            // clamped: 1.5 gives 382, whose low 8 bits are 126. NaN and huge values were answered
            // with 0 above.
            return static_cast<unsigned char>(static_cast<int>(v * 255.0f) & 0xff);
        };
        *background = wxColour(channel(c.x()), channel(c.y()), channel(c.z()), 255);
    }
    return wxString();
}

// k is the row on the screen, which after a sort differs from the position of row in the table.
// The bind and format arguments stay unnamed because cellText reads both from the column.
void GridDescriptorGUI::setCell(const any_map& row, const std::string& type, const std::string&,
                                const std::wstring&, const any_map& column, int k, int j) {
    wxColour background = m_grid->GetDefaultCellBackgroundColour();
    m_grid->SetCellValue(k, j, cellText(row, column, &background));
    m_grid->SetCellBackgroundColour(k, j, type == "color" ? background
                                                          : m_grid->GetDefaultCellBackgroundColour());
}

// Builds a label of several lines: only the first blank becomes a line break, and the unit gets a
// line of its own. "Peak wave length" with unit "nm" gives "Peak", "wave length" and "[nm]".
void GridDescriptorGUI::setColumn(int j, const any_map& column) {
    std::wstring text = ci::textOf<std::wstring>(column, "name");
    const size_t blank = text.find(L' ');
    if (blank != std::wstring::npos)
        text[blank] = L'\n';
    std::wstring unit = ci::textOf<std::wstring>(column, "unit");
    if (!unit.empty()) {
        // Shows the unit the user currently works in, to match realText, which converts the values
        // through the same manager.
        if (m_pUnitsManager)
            unit = m_pUnitsManager->getCurrentUnit(unit);
        text += L"\n[" + unit + L"]";
    }
    m_grid->SetColLabelValue(j, text);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), L'\n'));
    // The label height only grows, so the column with the most lines decides. From the initial 30,
    // one line (20) changes nothing and three lines raise it to 60.
    if (20 * lines > m_grid->GetColLabelSize())
        m_grid->SetColLabelSize(20 * lines);
}

// Without a label the caller's corner is left unchanged.
void GridDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_label)
        corner = m_label->GetPosition();
}

void GridDescriptorGUI::enableInputs(bool enable) {
    if (m_grid)
        m_grid->Enable(enable);
}

void GridDescriptorGUI::changed() { ParamDescriptorGUI::changed(); }

void GridDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                  const ParamDescriptorGUIStyle& style, int row, int col) {
    bool centre = true;
    ci::get_param<bool>("center_horizontal", m_descriptor, centre);
    wxSize size(-1, -1);
    getSize(m_descriptor, "size", size);
    boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout();
    addLabel(m_descriptor, layout, parent, sizer, style, row, col, false, centre, 4, &m_label,
             true);
    // A centred grid with no width given keeps its natural column widths; a grid that is stretched
    // or has a fixed width gets the variant that spreads its columns.
    if (centre && size.x == -1)
        m_grid = new wxGrid(parent, -1, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid");
    else
        m_grid = new GDUFlexGrid(parent);
    m_grid->SetMinSize(size);
    m_grid->CreateGrid(0, 0, wxGrid::wxGridSelectCells);
    // The theme sets the grid's default cell attributes, which exist only once the grid has its
    // table: styling an empty grid asserts in the toolkit.
    if (layout)
        layout->initControl(m_grid);
    m_grid->EnableEditing(false);
    m_grid->EnableGridLines(true);
    m_grid->EnableDragGridSize(false);
    m_grid->SetMargins(0, 0);
    m_grid->EnableDragColMove(false);
    m_grid->EnableDragColSize(false);
    m_grid->SetColLabelSize(30);
    m_grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    m_grid->EnableDragRowSize(false);
    m_grid->SetRowLabelSize(0);
    m_grid->SetRowLabelSize(0);
    m_grid->SetRowLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    m_grid->SetDefaultCellAlignment(wxALIGN_RIGHT, wxALIGN_TOP);

    const std::vector<any_map> cols = columns();
    const std::string sortingCol = ci::textOf(m_descriptor, "sorting_col");
    for (size_t j = 0; j < cols.size(); ++j) {
        // The sort handler is bound only when "sorting_col" names the "bind" of a column.
        // Otherwise no sorting column is set here and sort() returns without touching the rows.
        if (ci::textOf(cols[j], "bind") == sortingCol) {
            bool ascending = true;
            ci::get_param<bool>("sorting_ascending", m_descriptor, ascending);
            m_grid->Bind(wxEVT_GRID_COL_SORT, &GridDescriptorGUI::OnGridColSort, this);
            m_grid->SetSortingColumn(static_cast<int>(j), ascending);
            break;
        }
    }
    m_grid->AppendCols(static_cast<int>(cols.size()));
    for (size_t j = 0; j < cols.size(); ++j)
        setColumn(static_cast<int>(j), cols[j]);

    // Four columns wide unless the descriptor gives another span; the width finally used is
    // reported in m_usedCols.
    wxGBSpan span(1, 4);
    getSpan(m_descriptor, span);
    m_usedCols = span.GetColspan();
    addToGrid(sizer, m_grid, wxGBPosition(row + 1, col), span,
              centre ? (wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL)
                     : (wxALL | wxEXPAND),
              style.m_controlsBorder);
    // The label's row and the row below it, where the grid sits.
    m_usedRows = 2;
}

// order[k] is the index in the table of the row shown at screen row k: with 2, 0, 1 the third map
// comes first. The grid must already have order.size() rows, and each index must lie within the
// table.
void GridDescriptorGUI::fillRows(const std::vector<int>& order) {
    const std::vector<any_map> table = rows();
    const std::vector<any_map> cols = columns();
    for (size_t j = 0; j < cols.size(); ++j) {
        const std::string type = ci::textOf(cols[j], "type");
        const std::string bind = ci::textOf(cols[j], "bind");
        const std::wstring format = ci::textOf<std::wstring>(cols[j], "format");
        for (size_t k = 0; k < order.size(); ++k)
            setCell(table[order[k]], type, bind, format, cols[j], static_cast<int>(k),
                    static_cast<int>(j));
    }
}

void GridDescriptorGUI::set(const boost::any& value) {
    boost::any copy = value;
    checkValue(copy);
    ci::ParameterMapVector held(m_value), given(copy);
    // An equal table of the same length returns early and so keeps the grid's rows and layout. An
    // m_value that was never set is not compared, so the first call always goes on to store and
    // show its table.
    if (!m_value.empty() && held.size() == given.size()) {
        ci::ParameterMapVector cols("grid_cols", m_descriptor);
        bool same = true;
        for (size_t i = 0; same && i < held.size(); ++i)
            same = ci::equal(held.get(static_cast<int>(i)), given.get(static_cast<int>(i)), cols,
                             false);
        if (same)
            return;
    }
    m_value = copy;
    if (!m_grid)
        return;
    if (m_grid->GetNumberRows() > 0)
        m_grid->DeleteRows(0, m_grid->GetNumberRows());
    const int n = static_cast<int>(given.size());
    m_grid->AppendRows(n);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Filled in table order first, because sort() does nothing when there is no sorting column.
    fillRows(order);
    sort();

    m_grid->AutoSizeColumns(true);
    m_grid->AutoSizeRows(true);
    int W = 0, H = 0;
    for (int j = 0; j < m_grid->GetNumberCols(); ++j)
        W += m_grid->GetColSize(j);
    for (int k = 0; k < m_grid->GetNumberRows(); ++k)
        H += m_grid->GetRowSize(k);
    // An empty table keeps the previous minimum size.
    if (n > 0 && W > 0 && H > 0) {
        const int height = m_grid->GetColLabelSize() + H;
        int width = m_grid->GetRowLabelSize() + W;
        // Beyond a height of 500 the grid scrolls, and the width is raised to allow for that. A
        // label height of 40 with rows of 600 gives 640, so the minimum height becomes 500 and the
        // width grows by 28.
        if (height > 500)
            width += 28;
        const wxSize current = m_grid->GetMinSize();
        // The minimum width never shrinks, so a smaller table later keeps the room of a larger
        // one. The cap applies last and also cuts a configured height above 500.
        m_grid->SetMinSize(wxSize(std::max(current.x, width),
                                  std::min(std::max(current.y, height), 500)));
    }
    // The new minimum size takes effect only when the parent lays out its children again.
    m_grid->GetParent()->Layout();
}

// Reorders the rows on the screen by the sorting column. It rewrites the cells of existing rows,
// so the grid must already hold one row for each element of the table.
void GridDescriptorGUI::sort() {
    if (!m_grid)
        return;
    const int sortingCol = m_grid->GetSortingColumn();
    const std::vector<any_map> cols = columns();
    if (sortingCol == wxNOT_FOUND || sortingCol >= static_cast<int>(cols.size()))
        return;
    const std::vector<any_map> table = rows();
    // The keys come from the table in its own order, so that a sort never depends on the
    // order a previous sort left on the screen.
    std::vector<std::pair<int, wxString>> keys;
    // The keys are the texts shown, after unit conversion and rounding: two values that both
    // display as "1.2" count as equal, and a choice sorts by its label. The index beside each text
    // leads back to its row.
    for (size_t k = 0; k < table.size(); ++k)
        keys.push_back(std::make_pair(static_cast<int>(k),
                                      cellText(table[k], cols[sortingCol], nullptr)));
    // Stable, so rows with equal keys stay in table order in both directions.
    std::stable_sort(keys.begin(), keys.end(),
                     m_grid->IsSortOrderAscending() ? columnSortingFunctionAscending
                                                    : columnSortingFunctionDescending);
    std::vector<int> order;
    for (const auto& key : keys)
        order.push_back(key.first);
    // Holds back repainting until every cell is rewritten, so no half-sorted table is drawn.
    m_grid->Freeze();
    m_grid->BeginBatch();
    fillRows(order);
    m_grid->EndBatch();
    m_grid->Thaw();
}

// A click on the current sorting column flips the direction; a click on another column sorts by it
// in the direction already in use.
void GridDescriptorGUI::OnGridColSort(wxGridEvent& event) {
    const int c = event.GetCol();
    bool ascending = m_grid->IsSortOrderAscending();
    if (c == m_grid->GetSortingColumn())
        ascending = !ascending;
    m_grid->SetSortingColumn(c, ascending);
    sort();
    // Leaves the event unhandled. After a handled one the grid sets the sorting column itself,
    // which would flip the order just chosen.
    event.Skip();
}

}  // namespace OrvaneWidgets
