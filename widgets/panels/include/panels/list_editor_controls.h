#pragma once
// The controls that the list editors ("string_list", "multi_map") share: a list and, below it,
// buttons that add an entry, remove the selected one and move it up or down. The editor makes
// them in its createGUI; until then they are null.
class wxBitmapButton;
class wxListCtrl;

namespace OrvaneWidgets {

class ListEditorControls {
public:
    wxListCtrl* getList() const { return m_pList; }
    wxBitmapButton* getAddButton() const { return m_pAddButton; }
    wxBitmapButton* getRemoveButton() const { return m_pRemoveButton; }
    wxBitmapButton* getUpButton() const { return m_pUpButton; }
    wxBitmapButton* getDownButton() const { return m_pDownButton; }

protected:
    wxListCtrl* m_pList = nullptr;
    wxBitmapButton* m_pAddButton = nullptr;
    wxBitmapButton* m_pRemoveButton = nullptr;
    wxBitmapButton* m_pUpButton = nullptr;
    wxBitmapButton* m_pDownButton = nullptr;
};

}  // namespace OrvaneWidgets
