#pragma once
// The widget library's drop-down choice: a borderless text field in a holder panel, an arrow
// button and a popup list that opens below the control. The combo box keeps the items and the
// selection; the popup only shows them.
#include <vector>

#include <boost/shared_ptr.hpp>

#include <wx/arrstr.h>
#include <wx/clntdata.h>
#include <wx/panel.h>
#ifdef _WIN32
#include <wx/frame.h>
#else
#include <wx/dialog.h>
#endif

#include "controls/build_target.h"

class wxBitmapButton;
class wxListView;

namespace OrvaneWidgets {

class OrvaneTextCtrl;

// The popup list of a combo box: a borderless dialog run modally below the control. In the
// Windows build it is a borderless frame kept off the taskbar and shown without a modal loop.
#ifdef _WIN32
typedef wxFrame ComboPopupBase;
#else
typedef wxDialog ComboPopupBase;
#endif

// The colour a combo box keeps as its own background: made opaque, or in the Windows build the
// colour as given.
wxColour comboBoxBackground(const wxColour& colour, BuildTarget target = kBuildTarget);

class ComboPopup : public ComboPopupBase {
public:
    explicit ComboPopup(wxWindow* parent);
    ~ComboPopup() override;

    // Opens the popup where it was placed; the modal run returns when the popup closes (in the
    // Windows build the popup is shown and the call returns at once).
    void open();
    // Closes the popup when it is open: ends the modal run (Windows: hides it).
    void close();
    bool isOpen() const;

    // The list only: the dialog keeps its own colours.
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;

    // Fills the list and sizes the popup to its rows, within half the screen height and above
    // the bottom of the screen.
    void setStrings(const std::vector<wxString>& strings);

    wxListView* getList() const { return m_list; }
    // The window that receives the list's mouse events.
    wxWindow* getListMouseWindow() const;

private:
    void OnActivate(wxActivateEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    // The row at `y` in list coordinates, or -1.
    int rowAt(int y) const;

    wxListView* m_list;
};

class OrvaneComboBox : public wxPanel {
public:
    OrvaneComboBox(wxWindow* parent, bool readOnly, int id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = 0, const wxString& name = wxPanelNameStr);
    OrvaneComboBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                   const wxArrayString& choices, long style = 0,
                   const wxString& name = wxPanelNameStr);
    ~OrvaneComboBox() override;

    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;

    void Append(const wxString& text);
    void Append(const wxString& text, void* clientData);
    // Removes item n. The selection is an index that only SetSelection changes: after Delete
    // and Clear it stays as it was, and the field keeps its text.
    void Delete(unsigned int n);
    void Clear();
    unsigned int GetCount() const;
    bool IsEmpty() const;
    wxString GetString(unsigned int n) const;
    // Replaces the text of item n; the field keeps the text it shows.
    void SetString(unsigned int n, const wxString& text);

    void SetSelection(int n);
    int GetSelection() const;
    wxString GetStringSelection() const;

    void* GetClientData() const;
    void SetClientData(void* data);
    void* GetClientData(unsigned int n) const;
    void SetClientData(unsigned int n, void* data);
    wxClientData* GetClientObject(unsigned int n) const;
    void SetClientObject(unsigned int n, wxClientData* data);

    void closePopup();
    // Fills and opens the popup below the control; returns when the popup closes.
    void showList();
    ComboPopup* getPopup() const { return m_popup; }
    OrvaneTextCtrl* getTextCtrl() const { return m_textCtrl; }
    wxBitmapButton* getButton() const { return m_button; }

    void setGraphicLayout(const wxColour& background, const wxColour& highlight);

private:
    void OnShowList(wxCommandEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnTextEnter(wxCommandEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    struct Item {
        wxString text;
        void* clientData;
        boost::shared_ptr<wxClientData> clientObject;
    };

    void init(bool readOnly);
    void updateMinSize();

    OrvaneTextCtrl* m_textCtrl;
    wxBitmapButton* m_button;
    int m_selection;
    void* m_clientData;
    std::vector<Item> m_items;
    ComboPopup* m_popup;
    wxPanel* m_holder;
};

}  // namespace OrvaneWidgets
