/*
 * Edits a list of texts in a one-column list control, with buttons to add, remove and move
 * entries. set fills the control from UTF-8 strings; in the other direction, changed gathers the
 * rows into m_value as wide strings and reports. The buttons alter the list and call changed at
 * once, while an edited label is reported through a queued event. m_value can thus hold either
 * kind of string list, and checkValue turns the wide kind into UTF-8 before set uses it.
 */
#include "string_list_descriptor_gui.h"

#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <ci/param.h>
#include <ci/strings.h>

#include "layout_helpers.h"
#include "params_panel_event.h"
#include "resource_images.h"

namespace OrvaneWidgets {

namespace {

// In the vertical box only the horizontal centring applies; the toolkit refuses the other.
const int kCentred = wxALL | wxALIGN_CENTER_HORIZONTAL;

// Gives -1 both for a null list and for no selection, so callers need one test. The list allows a
// single selection, so the first hit is the one.
long selectedEntry(const wxListCtrl* list) {
    return list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

}  // namespace

// The panel event is bound on this object because OnEndLabelEditStringList queues it here.
StringListDescriptorGUI::StringListDescriptorGUI(const ParamDescriptorGUIArgs& args,
                                                 const wxString& resourcesPath)
    : ParamDescriptorGUI(args.withoutAlternatives()),
      m_resourcesPath(resourcesPath) {
    Bind(ORVANE_PARAMS_PANEL_EVT, &StringListDescriptorGUI::OnOrvaneParamsPanelEvent, this);
}

// Leaves a vector of UTF-8 strings in value in every case: a wide list is converted, a narrow one
// kept, and anything else replaced by the descriptor's default.
void StringListDescriptorGUI::checkValue(boost::any& value) const {
    typedef std::vector<std::wstring> WideTexts;
    if (const WideTexts* wide = boost::any_cast<WideTexts>(&value)) {
        std::vector<std::string> narrow;
        narrow.reserve(wide->size());
        for (const std::wstring& w : *wide) {
            std::string s;
            ci::stdStringToUTF8(w, s);
            narrow.push_back(s);
        }
        // The assignment destroys the vector that wide points to, so wide must not be used after
        // it.
        value = narrow;
        return;
    }
    if (boost::any_cast<std::vector<std::string>>(&value))
        return;
    std::vector<std::string> def;
    ci::get_param<std::vector<std::string>>("default", m_descriptor, def);
    value = def;
}

void StringListDescriptorGUI::set(const boost::any& value) {
    boost::any v = value;
    checkValue(v);
    if (m_pList) {
        // Clearing drops the column too; it comes back as wide as the user left it.
        const int width = m_pList->GetColumnCount() > 0 ? m_pList->GetColumnWidth(0) : -1;
        m_pList->ClearAll();
        m_pList->InsertColumn(0, wxListItem());
        m_pList->SetColumnWidth(0, width);
        // The cast throws on any other type; checkValue above has made sure of this one. Inserting
        // at the item count appends, which keeps the order.
        for (const std::string& s : boost::any_cast<const std::vector<std::string>&>(v))
            m_pList->InsertItem(m_pList->GetItemCount(), wxString::FromUTF8(s));
    }
    m_value = v;
}

void StringListDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_pList)
        corner = m_pList->GetPosition();
}

// Controls that are null are passed over.
void StringListDescriptorGUI::enableInputs(bool enable) {
    wxWindow* const windows[] = {m_pList, m_pAddButton, m_pRemoveButton, m_pUpButton,
                                 m_pDownButton};
    for (wxWindow* w : windows)
        if (w)
            w->Enable(enable);
}

// Builds a titled box with the list above a row of buttons. The list and the buttons are children
// of the box's frame, not of parent.
void StringListDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                        const ParamDescriptorGUIStyle& style, int row, int col) {
    wxSize listSize = wxDefaultSize;
    ci::get_param<wxSize>("size", m_descriptor, listSize);
    std::wstring title;
    ci::get_param("name", m_descriptor, title);
    const int border = style.m_controlsBorder;

    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    wxStaticBox* frame = box->GetStaticBox();
    m_pList = new wxListCtrl(frame, -1, wxDefaultPosition, listSize,
                             wxLC_REPORT | wxLC_EDIT_LABELS | wxLC_NO_HEADER | wxLC_SINGLE_SEL,
                             wxDefaultValidator, "listCtrl");
    m_pList->Bind(wxEVT_LIST_END_LABEL_EDIT, &StringListDescriptorGUI::OnEndLabelEditStringList,
                  this);
    m_pList->InsertColumn(0, wxListItem());
    // The single column is as wide as the list; a width of -1 makes the toolkit fit it to its
    // contents.
    m_pList->SetColumnWidth(0, listSize.x);
    box->Add(m_pList, 0, kCentred, border);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    struct Button {
        wxBitmapButton** member;
        const char* image;
        void (StringListDescriptorGUI::*handler)(wxCommandEvent&);
    };
    // Ties each button's member, picture and handler together; the order here is the order on
    // screen. A further button needs a row here and a place in enableInputs.
    const Button specs[] = {
        {&m_pAddButton, "Icons/paramsPanelPlus.png", &StringListDescriptorGUI::OnAddStringListItem},
        {&m_pRemoveButton, "Icons/paramsPanelMinus.png",
         &StringListDescriptorGUI::OnRemoveStringListItem},
        {&m_pUpButton, "Icons/paramsPanelUp.png", &StringListDescriptorGUI::OnUpStringListItem},
        {&m_pDownButton, "Icons/paramsPanelDown.png",
         &StringListDescriptorGUI::OnDownStringListItem},
    };
    for (const Button& b : specs) {
        wxBitmapButton* button =
            new wxBitmapButton(frame, -1, loadResourceBitmap(m_resourcesPath, b.image),
                               wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
        button->Bind(wxEVT_BUTTON, b.handler, this);
        // Expanding, the buttons fill the row's height; centring adds nothing to that.
        buttons->Add(button, 0, wxEXPAND, border);
        *b.member = button;
    }
    box->Add(buttons, 0, kCentred, border);
    // The box spans three columns, and m_usedCols below must agree with the span.
    addToGrid(sizer, box, wxGBPosition(row, col), wxGBSpan(1, 3),
              wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, border);
    m_usedRows = 1;
    m_usedCols = 3;
}

// The control is the source here: all rows are read afresh, so a handler has to alter the list
// before it calls this. Without a list, m_value is reported as it stands.
void StringListDescriptorGUI::changed() {
    std::vector<std::wstring> texts;
    if (m_pList) {
        const int count = m_pList->GetItemCount();
        for (int i = 0; i < count; ++i)
            texts.push_back(m_pList->GetItemText(i, 0).ToStdWstring());
        m_value = texts;
    }
    ParamDescriptorGUI::changed();
}

void StringListDescriptorGUI::OnOrvaneParamsPanelEvent(OrvaneParamsPanelEvent& event) {
    if (event.getCommand() == OrvaneParamsPanelEvent::VALUE_CHANGED)
        changed();
}

void StringListDescriptorGUI::OnEndLabelEditStringList(wxListEvent& event) {
    // The list takes the new text only after this handler: the report follows on the next pass.
    OrvaneParamsPanelEvent later(OrvaneParamsPanelEvent::VALUE_CHANGED, ORVANE_PARAMS_PANEL_EVT, 0);
    // Comes back through OnOrvaneParamsPanelEvent when the event loop runs again; calling changed
    // right here would gather the old text.
    AddPendingEvent(later);
}

void StringListDescriptorGUI::OnAddStringListItem(wxCommandEvent& event) {
    if (!m_pList)
        return;
    // The new entry goes to the top and moves the others down by one.
    m_pList->InsertItem(0, wxGetTranslation("New item"));
    changed();
}

void StringListDescriptorGUI::OnRemoveStringListItem(wxCommandEvent& event) {
    const long selected = selectedEntry(m_pList);
    if (selected < 0)
        return;
    m_pList->DeleteItem(selected);
    changed();
}

void StringListDescriptorGUI::OnUpStringListItem(wxCommandEvent& event) { moveSelected(-1); }

void StringListDescriptorGUI::OnDownStringListItem(wxCommandEvent& event) { moveSelected(1); }

// Moves the entry by deleting it and inserting its text at the target, which is its final index
// and needs no correction for the deletion. With A, B, C and B selected, step 1 leaves A, C and
// inserts at 2: A, C, B.
void StringListDescriptorGUI::moveSelected(int step) {
    const long selected = selectedEntry(m_pList);
    if (selected < 0)
        return;
    const long target = selected + step;
    // At either end nothing moves and nothing is reported.
    if (target < 0 || target >= m_pList->GetItemCount())
        return;
    const wxString text = m_pList->GetItemText(selected, 0);
    m_pList->DeleteItem(selected);
    m_pList->InsertItem(target, text);
    // The inserted row is a new one without the selection; selecting it lets repeated presses move
    // the same entry on.
    m_pList->SetItemState(target, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    changed();
}

}  // namespace OrvaneWidgets
