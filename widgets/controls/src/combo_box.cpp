/*
 * Builds a combo box from a text control, an arrow button and a separate top-level popup that
 * holds a one-column list. A click on the button, or on the text of a read-only box, queues
 * showList, which places the popup, fills it from m_items and opens it. A click on a row comes
 * back through SetSelection and is then posted as wxEVT_COMBOBOX in the box's name. The popup
 * holds copies of the item texts, renewed at each opening, so row n stands for item n as it was
 * then.
 */
#include "controls/combo_box.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "controls/image_filters.h"
#include "controls/text_ctrl.h"

namespace OrvaneWidgets {

// ComboPopup

wxColour comboBoxBackground(const wxColour& colour, BuildTarget target) {
    // Off Windows the alpha is forced to opaque: (10, 20, 30, 128) becomes (10, 20, 30, 255).
    if (target == BuildTarget::Windows)
        return colour;
    return wxColour(colour.Red(), colour.Green(), colour.Blue(), 255);
}

ComboPopup::ComboPopup(wxWindow* parent) : m_list(nullptr) {
#ifdef _WIN32
    wxFrame::Create(parent, wxID_ANY, "ComboPopup", wxDefaultPosition, wxDefaultSize,
                    wxBORDER_NONE | wxWANTS_CHARS | wxFRAME_NO_TASKBAR, "frame");
#else
    wxDialog::Create(parent, wxID_ANY, "ComboPopup", wxDefaultPosition, wxDefaultSize,
                     wxBORDER_NONE | wxWANTS_CHARS, "dialog");
#endif
    m_list = new wxListView(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxBORDER_NONE | wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL,
                            wxDefaultValidator, "listCtrl");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    // Fitted by size only: the toolkit's fitting of a top-level window would come back at the
    // first show and undo the size that showList gives the popup.
    SetSize(sizer->ComputeFittingWindowSize(this));

    Bind(wxEVT_ACTIVATE, &ComboPopup::OnActivate, this);
    // Mouse and key handlers go on the window that really receives the events, which may be a
    // child of the list. Event y values are then in the coordinates that rowAt expects.
    wxWindow* mouseWindow = getListMouseWindow();
    mouseWindow->Bind(wxEVT_LEFT_DOWN, &ComboPopup::OnLeftDown, this);
    m_list->Bind(wxEVT_UPDATE_UI, &ComboPopup::OnUpdateUI, this);
    mouseWindow->Bind(wxEVT_KEY_DOWN, &ComboPopup::OnKeyDown, this);
    // Binding both is right only when they differ: on one window the handler would run twice,
    // since it skips the event.
    if (mouseWindow != m_list)
        m_list->Bind(wxEVT_KEY_DOWN, &ComboPopup::OnKeyDown, this);
}

ComboPopup::~ComboPopup() {}

wxWindow* ComboPopup::getListMouseWindow() const {
    // The toolkit's generic list draws its rows, and receives their mouse and key events, in
    // its first child window, placed at the list's client origin (there is no header).
    const wxWindowList& children = m_list->GetChildren();
    return children.empty() ? static_cast<wxWindow*>(m_list) : children.front();
}

// Colours only the list, not the popup window around it; setGraphicLayout goes to the base class
// for that one.
bool ComboPopup::SetBackgroundColour(const wxColour& colour) {
    if (m_list)
        m_list->SetBackgroundColour(colour);
    return true;
}

bool ComboPopup::SetForegroundColour(const wxColour& colour) {
    if (m_list)
        m_list->SetForegroundColour(colour);
    return true;
}

// On Windows this returns at once. Elsewhere ShowModal runs its own event loop, and the call
// returns only after close has ended it.
void ComboPopup::open() {
#ifdef _WIN32
    Show(true);
#else
    ShowModal();
#endif
}

// May be called again after the popup has closed: a row click closes it, and the loss of
// activation that follows calls this once more. The state test matters because EndModal is not
// allowed on a dialog that is not modal.
void ComboPopup::close() {
#ifdef _WIN32
    if (IsShown())
        Show(false);
#else
    if (IsModal())
        EndModal(wxID_OK);
#endif
}

bool ComboPopup::isOpen() const {
#ifdef _WIN32
    return IsShown();
#else
    return IsModal();
#endif
}

int ComboPopup::rowAt(int y) const {
    if (m_list->GetItemCount() < 1)
        return -1;
    wxRect first;
    m_list->GetItemRect(0, first);
    if (first.height <= 0)
        return -1;
    const int dy = y - first.y;
    // Tested before the division, which rounds toward zero and would turn -5 / 20 into row 0.
    if (dy < 0)
        return -1;
    const int row = dy / first.height;
    return row < m_list->GetItemCount() ? row : -1;
}

// Losing activation, as when the user clicks in another window, dismisses the list.
void ComboPopup::OnActivate(wxActivateEvent& event) {
    if (!event.GetActive())
        close();
    event.Skip();
}

void ComboPopup::OnLeftDown(wxMouseEvent& event) {
    const int row = rowAt(event.GetY());
    if (row >= 0) {
        if (OrvaneComboBox* combo = dynamic_cast<OrvaneComboBox*>(GetParent())) {
            // The selection is set before the event is queued, so a handler that asks the box for
            // its selection already gets the new row. QueueEvent takes ownership of the event,
            // which is why it is created with new and not deleted here.
            combo->SetSelection(row);
            wxCommandEvent* selected = new wxCommandEvent(wxEVT_COMBOBOX, combo->GetId());
            selected->SetEventObject(combo);
            selected->SetInt(row);
            combo->GetEventHandler()->QueueEvent(selected);
        }
        close();
    }
    event.Skip();
}

// Lets the selection follow the pointer, using the toolkit's UI update events instead of mouse
// motion. Only the height of the pointer counts, and a row that is already selected is not
// selected again.
void ComboPopup::OnUpdateUI(wxUpdateUIEvent& event) {
    const wxPoint pointer = wxGetMousePosition() - m_list->GetScreenPosition();
    const int row = rowAt(pointer.y);
    if (row >= 0 && !m_list->IsSelected(row))
        m_list->Select(row);
    event.Skip();
}

void ComboPopup::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
        close();
    event.Skip();
}

// Refills the list and fits the popup to it. Width and position must be set beforehand, because
// the column takes the list's width and the check against the screen's bottom reads the popup's
// position.
void ComboPopup::setStrings(const std::vector<wxString>& strings) {
    // ClearAll removes the column along with the rows, so the column has to be added again before
    // any item.
    m_list->ClearAll();
    m_list->AppendColumn(wxEmptyString, wxLIST_FORMAT_LEFT, m_list->GetSize().x);
    for (size_t i = 0; i < strings.size(); ++i) m_list->InsertItem(long(i), strings[i]);

    int b = 0;
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
        wxRect rect;
        m_list->GetItemRect(i, rect);
        b += rect.height;
    }
    const int screen = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    // At most half the screen is used, and the list scrolls beyond that. On a screen 1080 high, 30
    // rows of 20 need 600 and are cut to 540.
    if (b > screen / 2) {
        b = screen / 2;
        SetSize(GetSize().x + 20, -1);
        Layout();
    }
    // Moves the popup up when it would reach into the last 50 pixels of the screen: with height
    // 540 and top 700 on a 1080 screen, the new top is 490.
    const wxPoint at = GetScreenPosition();
    if (at.y + b > screen - 50)
        Move(at.x, screen - 50 - b);
    m_list->SetSize(m_list->GetSize().x, b);
    SetSize(GetSize().x + 2, b + 2);
    Layout();
}

// OrvaneComboBox

OrvaneComboBox::OrvaneComboBox(wxWindow* parent, bool readOnly, int id, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name)
    : m_textCtrl(nullptr), m_button(nullptr), m_selection(-1), m_clientData(nullptr),
      m_popup(nullptr), m_holder(nullptr) {
    wxPanel::Create(parent, id, pos, size, style, name);
    init(readOnly);
}

// A box built from a list of choices is always read-only.
OrvaneComboBox::OrvaneComboBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                               const wxArrayString& choices, long style, const wxString& name)
    : m_textCtrl(nullptr), m_button(nullptr), m_selection(-1), m_clientData(nullptr),
      m_popup(nullptr), m_holder(nullptr) {
    wxPanel::Create(parent, id, pos, size, style, name);
    init(true);
    // Fills m_items directly and measures once at the end; Append would measure all the items
    // again for each choice.
    for (const wxString& choice : choices) m_items.push_back(Item{choice, nullptr, {}});
    updateMinSize();
}

OrvaneComboBox::~OrvaneComboBox() { m_items.clear(); }

// Needs the panel to have been created, since the children take it as their parent. readOnly also
// decides the wiring: a click on the text opens the list, or else Enter and the loss of focus are
// passed on as events of the box.
void OrvaneComboBox::init(bool readOnly) {
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_holder = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxCLIP_CHILDREN | wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    wxBoxSizer* holderSizer = new wxBoxSizer(wxHORIZONTAL);
    m_holder->SetSizer(holderSizer);
    long textStyle = wxBORDER_NONE | wxTE_PROCESS_ENTER;
    if (readOnly)
        textStyle |= wxTE_READONLY;
    m_textCtrl = new OrvaneTextCtrl(m_holder, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, textStyle, wxDefaultValidator, "text");
    // The one-pixel margin lets the holder's background show as a frame around the text. The
    // graphic layout later changes this margin through the holder's first sizer item.
    holderSizer->Add(m_textCtrl, 1, wxALL | wxEXPAND, 1);
    sizer->Add(m_holder, 1, wxEXPAND, 0);

    m_button = new wxBitmapButton(this, wxID_ANY,
                                  wxBitmap("Icons/ComboBoxArrow.png", wxBITMAP_TYPE_PNG),
                                  wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                                  wxDefaultValidator, "button");
    sizer->Add(m_button, 0, wxLEFT | wxALIGN_CENTER, 2);
    SetSizer(sizer);
    Layout();

    // The popup finds its box again through GetParent, so the box must be its parent.
    m_popup = new ComboPopup(this);

    if (readOnly) {
        m_textCtrl->Bind(wxEVT_SET_FOCUS, &OrvaneComboBox::OnSetFocus, this);
        m_textCtrl->Bind(wxEVT_LEFT_DOWN, &OrvaneComboBox::OnLeftDown, this);
    } else {
        m_textCtrl->Bind(wxEVT_TEXT_ENTER, &OrvaneComboBox::OnTextEnter, this);
        m_textCtrl->Bind(wxEVT_KILL_FOCUS, &OrvaneComboBox::OnKillFocus, this);
    }
    m_button->Bind(wxEVT_BUTTON, &OrvaneComboBox::OnShowList, this);
}

// Passes the colour on to the parts that exist so far, so it can run before init has made them.
// The popup gets a slightly lighter shade.
bool OrvaneComboBox::SetBackgroundColour(const wxColour& colour) {
    if (m_textCtrl)
        m_textCtrl->SetBackgroundColour(colour);
    if (m_button)
        m_button->SetBackgroundColour(colour);
    if (m_popup)
        m_popup->SetBackgroundColour(colour.ChangeLightness(110));
    return wxWindow::SetBackgroundColour(comboBoxBackground(colour));
}

bool OrvaneComboBox::SetForegroundColour(const wxColour& colour) {
    if (m_textCtrl)
        m_textCtrl->SetForegroundColour(colour);
    if (m_button)
        m_button->SetForegroundColour(colour);
    if (m_popup)
        m_popup->SetForegroundColour(colour);
    return wxWindow::SetForegroundColour(colour);
}

void OrvaneComboBox::Append(const wxString& text) { Append(text, nullptr); }

void OrvaneComboBox::Append(const wxString& text, void* clientData) {
    m_items.push_back(Item{text, clientData, {}});
    updateMinSize();
}

void OrvaneComboBox::Delete(unsigned int n) {
    if (n >= m_items.size())
        return;
    m_items.erase(m_items.begin() + n);
    updateMinSize();
}

void OrvaneComboBox::Clear() {
    m_items.clear();
    updateMinSize();
}

unsigned int OrvaneComboBox::GetCount() const { return (unsigned int)m_items.size(); }

bool OrvaneComboBox::IsEmpty() const { return m_items.empty(); }

wxString OrvaneComboBox::GetString(unsigned int n) const {
    return n < m_items.size() ? m_items[n].text : wxString();
}

void OrvaneComboBox::SetString(unsigned int n, const wxString& text) {
    if (n >= m_items.size())
        return;
    m_items[n].text = text;
    updateMinSize();
}

// Any n is stored as given; one outside the items, such as -1, empties the text. No wxEVT_COMBOBOX
// is sent from here, only from a click in the popup.
void OrvaneComboBox::SetSelection(int n) {
    m_selection = n;
    m_textCtrl->SetValue(n >= 0 && n < int(m_items.size()) ? m_items[n].text : wxString());
}

int OrvaneComboBox::GetSelection() const { return m_selection; }

// Returns the text control's content, not the stored item text, so in an editable box it includes
// what the user typed over the selection.
wxString OrvaneComboBox::GetStringSelection() const {
    if (m_selection >= 0 && m_selection < int(m_items.size()))
        return m_textCtrl->GetValue();
    return wxString();
}

// This pointer belongs to the box as a whole and is separate from the one that each item carries.
void* OrvaneComboBox::GetClientData() const { return m_clientData; }

void OrvaneComboBox::SetClientData(void* data) { m_clientData = data; }

void* OrvaneComboBox::GetClientData(unsigned int n) const {
    return n < m_items.size() ? m_items[n].clientData : nullptr;
}

void OrvaneComboBox::SetClientData(unsigned int n, void* data) {
    if (n < m_items.size())
        m_items[n].clientData = data;
}

wxClientData* OrvaneComboBox::GetClientObject(unsigned int n) const {
    return n < m_items.size() ? m_items[n].clientObject.get() : nullptr;
}

// The item's smart pointer takes over data and lets go of the object it held. With n out of range
// data is not taken over.
void OrvaneComboBox::SetClientObject(unsigned int n, wxClientData* data) {
    if (n < m_items.size())
        m_items[n].clientObject.reset(data);
}

void OrvaneComboBox::closePopup() {
    if (m_popup)
        m_popup->close();
}

// The order matters: width and position come first because setStrings reads them, the selection
// follows the refill that would wipe it, and open comes last because it can block until the list
// is closed.
void OrvaneComboBox::showList() {
    if (m_items.empty())
        return;
    const int width = m_textCtrl->GetSize().x + m_button->GetSize().x + 4;
    m_popup->SetSize(-1, -1, width, -1);
    // A hidden top-level window gets no size event here: lay the list out to the new width now.
    m_popup->Layout();
    const wxPoint at = GetScreenPosition();
    m_popup->Move(at.x, at.y + GetSize().y);
    std::vector<wxString> strings;
    for (const Item& item : m_items) strings.push_back(item.text);
    m_popup->setStrings(strings);
    if (m_selection != -1 && m_selection < m_popup->getList()->GetItemCount())
        m_popup->getList()->SetItemState(m_selection, wxLIST_STATE_SELECTED,
                                         wxLIST_STATE_SELECTED);
    m_popup->open();
}

// Asks for the widest item plus one "X" of slack, capped by the box's maximum width: extents of 40
// and 70 with an X of 8 give 78, or 60 under a maximum of 60. With no items the width stays -1,
// which the toolkit reads as no minimum.
void OrvaneComboBox::updateMinSize() {
    const int x = m_textCtrl->GetTextExtent("X").x;
    int width = -1;
    for (const Item& item : m_items) width = std::max(width, GetTextExtent(item.text).x + x);
    const int maxWidth = GetMaxWidth();
    if (maxWidth != -1)
        width = std::min(width, maxWidth);
    m_textCtrl->SetMinSize(wxSize(width, -1));
}

void OrvaneComboBox::setGraphicLayout(const wxColour& background, const wxColour& highlight) {
    // An unset colour keeps the box's own.
    if (background.IsOk())
        m_holder->SetBackgroundColour(background);
    const wxColour current = m_button->GetBackgroundColour();
    // The button's present background serves for both the normal and the disabled look, so the
    // box's background has to be set before this call.
    ci::wx::filterBitmapButtonAlpha(m_button, current, highlight, current, 1, 0);
    // Names the base class on purpose: the popup's own override would colour the list instead of
    // the window around it.
    if (background.IsOk())
        m_popup->ComboPopupBase::SetBackgroundColour(background);
}

void OrvaneComboBox::OnShowList(wxCommandEvent& event) {
    // Deferred until the click has been dealt with, because showList may block in a modal loop.
    CallAfter(&OrvaneComboBox::showList);
    event.Skip();
}

// The event is not skipped, so the text control does not act on the click itself.
void OrvaneComboBox::OnLeftDown(wxMouseEvent&) { CallAfter(&OrvaneComboBox::showList); }

void OrvaneComboBox::OnSetFocus(wxFocusEvent&) {}

// Sends a copy under the box's own id and object, so that listeners need not know of the inner
// text control. The queue owns the copy.
void OrvaneComboBox::OnTextEnter(wxCommandEvent& event) {
    wxCommandEvent* copy = static_cast<wxCommandEvent*>(event.Clone());
    copy->SetEventObject(this);
    copy->SetId(GetId());
    GetEventHandler()->QueueEvent(copy);
    event.Skip();
}

// Focus events do not travel up to parent windows, so without this copy a listener on the box
// would not learn that the text lost the focus.
void OrvaneComboBox::OnKillFocus(wxFocusEvent& event) {
    wxFocusEvent* copy = static_cast<wxFocusEvent*>(event.Clone());
    copy->SetEventObject(this);
    copy->SetId(GetId());
    GetEventHandler()->QueueEvent(copy);
    event.Skip();
}

}  // namespace OrvaneWidgets
