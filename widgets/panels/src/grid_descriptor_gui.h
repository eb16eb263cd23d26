#pragma once
// The editor of "grid" parameters: a table (a list of row maps) shown read-only in a grid whose
// typed columns come from the descriptor's "grid_cols". Clicking the header of the sorting
// column sorts the shown rows; the value itself never changes.
#include <string>
#include <utility>
#include <vector>

#include <wx/grid.h>

#include "panels/param_descriptor_gui.h"

class wxStaticText;

// A grid that stretches its columns over its whole width whenever it is resized.
class GDUFlexGrid : public wxGrid {
public:
    explicit GDUFlexGrid(wxWindow* parent);
    ~GDUFlexGrid() override;

private:
    void OnSize(wxSizeEvent& event);
};

// Sorting order of the shown rows, on (row index, cell text) pairs. Texts that read as numbers
// (the whole text, NaN excepted) come first, ordered by number; the other texts follow in
// character-code order. Rows that compare equal keep their order (the sort is stable), so
// every sort of the same table gives the same rows in the same places.
bool columnSortingFunctionAscending(const std::pair<int, wxString>& a,
                                    const std::pair<int, wxString>& b);
bool columnSortingFunctionDescending(const std::pair<int, wxString>& a,
                                     const std::pair<int, wxString>& b);

namespace OrvaneWidgets {

class GridDescriptorGUI : public ParamDescriptorGUI {
public:
    explicit GridDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    void changed() override;

    // The grid, once createGUI made it.
    wxGrid* getGrid() const { return m_grid; }

private:
    // Cell (k, j) of the grid from one row map of the table.
    void setCell(const any_map& row, const std::string& type, const std::string& bind,
                 const std::wstring& format, const any_map& column, int k, int j);
    // The header of column j.
    void setColumn(int j, const any_map& column);
    // Orders the shown rows by the grid's sorting column and direction; whole rows move,
    // colour cells included.
    void sort();
    void OnGridColSort(wxGridEvent& event);

    // The text a cell of `column` shows for a row map (empty for colour and image cells);
    // `background` receives the colour of a colour cell.
    wxString cellText(const any_map& row, const any_map& column, wxColour* background) const;
    // The held table's rows, whichever vector type holds them.
    std::vector<any_map> rows() const;
    std::vector<any_map> columns() const;
    void fillRows(const std::vector<int>& order);

    wxGrid* m_grid;
    wxStaticText* m_label;
};

}  // namespace OrvaneWidgets
