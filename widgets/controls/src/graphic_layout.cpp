/*
 * Applies one set of theme colours, held in m_settings, to controls of many kinds.
 * initWindowChildren goes through a window's children, finds out what each one is and hands it to
 * the matching initControl overload, while composite controls receive the colours through their
 * own setGraphicLayout. The create methods build controls that already carry the theme, apart from
 * the static one, which leaves the text uncoloured. Hover colours of plain buttons are handled by
 * this object, so they depend on it staying alive. Off Windows, extra QvwGL calls adjust the
 * native widgets.
 */
#include "controls/graphic_layout.h"

#include <set>

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/aui/dockart.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "controls/color_ctrl.h"
#include "controls/combo_box.h"
#include "controls/image_filters.h"
#include "controls/native_look.h"
#include "controls/scroll_bar.h"
#include "controls/text_ctrl.h"

namespace OrvaneWidgets {

namespace {

// Each channel has to be 99 or less: (99, 99, 99) is dark, but (0, 0, 120) is not.
bool isDark(const wxColour& c) { return c.Red() <= 99 && c.Green() <= 99 && c.Blue() <= 99; }

// A colour the creator of the theme left unset changes nothing: the control keeps its own.
void setBackground(wxWindow* window, const wxColour& colour) {
    if (colour.IsOk())
        window->SetBackgroundColour(colour);
}

void setForeground(wxWindow* window, const wxColour& colour) {
    if (colour.IsOk())
        window->SetForegroundColour(colour);
}

}  // namespace

OrvaneGraphicLayout::OrvaneGraphicLayout() : m_settings() {}

OrvaneGraphicLayout::OrvaneGraphicLayout(const Settings& settings) : m_settings(settings) {}

OrvaneGraphicLayout::~OrvaneGraphicLayout() {}

// The general case, and the one that overload resolution picks for a plain wxWindow pointer,
// whatever the object behind it is.
void OrvaneGraphicLayout::initControl(wxWindow* window) {
    setBackground(window, m_settings.m_backgroundColour);
    setForeground(window, m_settings.m_foregroundColour);
}

// The enter and leave handlers swap the button between its hover and normal colours; they have an
// effect only off Windows.
void OrvaneGraphicLayout::initControl(wxButton* button) {
#ifndef _WIN32
    QvwGLInitButton(button, m_settings.m_buttonColour, m_settings.m_foregroundColour);
#endif
    button->Bind(wxEVT_ENTER_WINDOW, &OrvaneGraphicLayout::OnButtonMouseEnter, this);
    button->Bind(wxEVT_LEAVE_WINDOW, &OrvaneGraphicLayout::OnButtonMouseLeave, this);
}

void OrvaneGraphicLayout::initControl(wxBitmapButton* button) {
    // Adds the flag to the present style, so the button's other style bits survive.
    button->SetWindowStyleFlag(button->GetWindowStyleFlag() | wxBORDER_NONE);
    setBackground(button, m_settings.m_backgroundColour);
    button->SetBitmapMargins(0, 0);
    ci::wx::filterBitmapButtonAlpha(
        button, m_settings.m_buttonColour, m_settings.m_buttonHoverColour,
        m_settings.m_buttonDisabledColour, m_settings.m_bitmapCornerMode, 1);
#ifndef _WIN32
    QvwGLInitBitmapButton(button);
#endif
}

// The background comes first because the box passes it to its arrow button, and setGraphicLayout
// then reads it back from there as the arrow's normal colour.
void OrvaneGraphicLayout::initControl(OrvaneComboBox* combo) {
    setBackground(combo, m_settings.m_backgroundColour);
    setForeground(combo, m_settings.m_foregroundColour);
    combo->setGraphicLayout(m_settings.m_buttonColour, m_settings.m_highlightColour);
    // Last, because this overload paints the text's holder panel in the border colour, over the
    // button colour that setGraphicLayout has just given it.
    initControl(combo->getTextCtrl());
}

void OrvaneGraphicLayout::initControl(OrvaneColorCtrl* picker) {
    setBackground(picker, m_settings.m_backgroundColour);
    picker->setGraphicLayout(m_settings.m_foregroundColour, m_settings.m_labelColour,
                             m_settings.m_textBorderColour, m_settings.m_sliderTrackColour,
                             m_settings.m_sliderThumbColour);
}

// Covers only the affirmative and the cancel button, either of which may be missing from the
// sizer. Other buttons in it, such as Help, keep their look.
void OrvaneGraphicLayout::initControl(wxStdDialogButtonSizer* sizer) {
    for (wxButton* button : {sizer->GetAffirmativeButton(), sizer->GetCancelButton()}) {
        if (!button)
            continue;
        initControl(button);
        button->SetWindowStyleFlag(wxBORDER_NONE);
    }
}

void OrvaneGraphicLayout::initControl(wxAuiNotebook* notebook) {
    // A notebook takes ownership of its art provider and deletes it, so each one gets a clone and
    // m_tabArt stays with the settings.
    if (m_settings.m_tabArt)
        notebook->SetArtProvider(m_settings.m_tabArt->Clone());
    if (m_settings.m_notebookBorderColour.IsOk())
        notebook->GetAuiManager().GetArtProvider()->SetColour(wxAUI_DOCKART_BORDER_COLOUR,
                                                              m_settings.m_notebookBorderColour);
    setBackground(notebook, m_settings.m_backgroundColour);
    setForeground(notebook, m_settings.m_foregroundColour);
    // Pages get the text colour only; their children are themed by initWindowChildren.
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
        setForeground(notebook->GetPage(i), m_settings.m_foregroundColour);
}

void OrvaneGraphicLayout::initControl(wxAuiToolBar* toolbar) {
    ci::wx::filterToolsConstantColor(toolbar, m_settings.m_toolColour,
                                     m_settings.m_toolDisabledColour, m_settings.m_toolStrokeColour,
                                     std::set<int>());
    // Cloned because the toolbar, like the notebook, owns the provider it is given.
    if (m_settings.m_toolBarArt)
        toolbar->SetArtProvider(m_settings.m_toolBarArt->Clone());
}

void OrvaneGraphicLayout::initControl(OrvaneScrollBar* bar) {
    setBackground(bar, m_settings.m_backgroundColour);
    bar->setColors(m_settings.m_scrollThumbColour, m_settings.m_scrollLineColour);
    // Only the thickness changes: height for a horizontal bar, width for a vertical one. With size
    // flags of 0 the toolkit reads -1 as keeping the present value.
    if (bar->getOrientation() == OrvaneScrollBar::HORIZONTAL)
        bar->SetSize(-1, -1, -1, m_settings.m_scrollBarThickness, 0);
    else
        bar->SetSize(-1, -1, m_settings.m_scrollBarThickness, -1, 0);
}

// Each colour is tested by itself, so a theme that sets only some of them leaves the grid's other
// defaults alone. The line colour doubles as the background of the labels.
void OrvaneGraphicLayout::initControl(wxGrid* grid) {
    if (m_settings.m_backgroundColour.IsOk())
        grid->SetDefaultCellBackgroundColour(m_settings.m_backgroundColour);
    if (m_settings.m_foregroundColour.IsOk())
        grid->SetDefaultCellTextColour(m_settings.m_foregroundColour);
    if (m_settings.m_lineColour.IsOk()) {
        grid->SetGridLineColour(m_settings.m_lineColour);
        grid->SetLabelBackgroundColour(m_settings.m_lineColour);
    }
    if (m_settings.m_labelColour.IsOk())
        grid->SetLabelTextColour(m_settings.m_labelColour);
    grid->SetUseNativeColLabels(true);
}

// Expects the text control to sit in a holder panel, as createOrvaneTextCtrlStatic and the combo
// box build it. With any other parent it returns before setting a single colour.
void OrvaneGraphicLayout::initControl(OrvaneTextCtrl* text) {
    wxPanel* holder = dynamic_cast<wxPanel*>(text->GetParent());
    if (!holder)
        return;
    setBackground(holder, m_settings.m_textBorderColour);
    if (wxSizer* sizer = holder->GetSizer()) {
        // The frame is the holder's background showing through the margin of its first sizer item,
        // so the margin's width is the frame's thickness.
        if (sizer->GetItemCount() > 0)
            sizer->GetItem(size_t(0))->SetBorder(m_settings.m_textBorder);
    }
    setForeground(text, m_settings.m_foregroundColour);
    setBackground(text, m_settings.m_backgroundColour);
    // The default style governs text added later. It is set only for multi-line controls on a dark
    // background, and only when both colours are known.
    if (text->HasFlag(wxTE_MULTILINE) && m_settings.m_backgroundColour.IsOk() &&
        m_settings.m_foregroundColour.IsOk() && isDark(m_settings.m_backgroundColour))
        text->SetDefaultStyle(
            wxTextAttr(m_settings.m_foregroundColour, m_settings.m_backgroundColour));
#ifndef _WIN32
    QvwGLInitTextCtrl(text, m_settings.m_backgroundColour, m_settings.m_foregroundColour);
    text->setCustomPaint(false);
#endif
}

void OrvaneGraphicLayout::initControl(wxCheckBox* box) {
    setForeground(box, m_settings.m_foregroundColour);
#ifndef _WIN32
    QvwGLInitCheckBox(box, m_settings.m_foregroundColour);
#endif
}

void OrvaneGraphicLayout::initControl(wxListBox* box) {
    // The cast selects the wxWindow overload; without it the call would resolve to this same
    // method and recurse without end.
    initControl(static_cast<wxWindow*>(box));
#ifndef _WIN32
    QvwGLInitListBox(box, m_settings.m_foregroundColour, m_settings.m_highlightColour,
                     m_settings.m_labelColour);
#endif
}

void OrvaneGraphicLayout::initControl(wxStaticBox* box) {
    setForeground(box, m_settings.m_foregroundColour);
#ifndef _WIN32
    QvwGLInitStaticBox(box, m_settings.m_labelColour);
#endif
}

// Switches a button between the highlight and the plain background. Freezing holds back repaints
// until the colour and the immediate UI update are both done, so the button is redrawn once.
void OrvaneGraphicLayout::highlightButton(bool on, wxBitmapButton* button) const {
    button->Freeze();
    setBackground(button, on ? m_settings.m_highlightColour : m_settings.m_backgroundColour);
    button->UpdateWindowUI(wxUPDATE_UI_NONE);
    button->Thaw();
}

// The button is taken from the event because one handler serves every button bound to this object.
void OrvaneGraphicLayout::OnButtonMouseEnter(wxMouseEvent& event) {
#ifndef _WIN32
    if (wxButton* button = dynamic_cast<wxButton*>(event.GetEventObject()))
        QvwGLSetButtonBackgroundColor(button, m_settings.m_buttonHoverColour);
#endif
}

void OrvaneGraphicLayout::OnButtonMouseLeave(wxMouseEvent& event) {
#ifndef _WIN32
    if (wxButton* button = dynamic_cast<wxButton*>(event.GetEventObject()))
        QvwGLSetButtonBackgroundColor(button, m_settings.m_buttonColour);
#endif
}

// Themes the direct children of window. It goes deeper only into notebook pages and into panels
// that hold a single text control; the children of other panels are left alone. The order of the
// casts matters: a wxBitmapButton is also a wxButton, and a combo box is also a panel, so the more
// specific type has to be tested first.
void OrvaneGraphicLayout::initWindowChildren(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (wxAuiNotebook* notebook = dynamic_cast<wxAuiNotebook*>(child)) {
            initControl(notebook);
            // A page is passed as the window whose children are visited; the page itself got its
            // text colour in initControl.
            for (size_t i = 0; i < notebook->GetPageCount(); ++i)
                initWindowChildren(notebook->GetPage(i));
        } else if (OrvaneComboBox* combo = dynamic_cast<OrvaneComboBox*>(child)) {
            initControl(combo);
        } else if (wxStaticText* label = dynamic_cast<wxStaticText*>(child)) {
            setForeground(label, m_settings.m_labelColour);
        } else if (wxCheckBox* box = dynamic_cast<wxCheckBox*>(child)) {
            initControl(box);
        } else if (wxListBox* list = dynamic_cast<wxListBox*>(child)) {
            initControl(list);
        } else if (wxBitmapButton* bitmapButton = dynamic_cast<wxBitmapButton*>(child)) {
            initControl(bitmapButton);
        } else if (wxButton* button = dynamic_cast<wxButton*>(child)) {
            initControl(button);
        } else if (wxGrid* grid = dynamic_cast<wxGrid*>(child)) {
            initControl(grid);
        } else if (GraphicLayoutClient* client = dynamic_cast<GraphicLayoutClient*>(child)) {
            // A layout that no shared pointer owns cannot be shared: such a client is left
            // as it is instead of being handed a pointer that would not keep the layout alive.
            if (boost::shared_ptr<OrvaneGraphicLayout> self = weak_from_this().lock())
                client->setGraphicLayout(self);
        } else if (wxPanel* panel = dynamic_cast<wxPanel*>(child)) {
            const wxWindowList& inner = panel->GetChildren();
            // A lone child that is a text control marks the holder built by
            // createOrvaneTextCtrlStatic. The panel itself is not coloured unless it has that
            // shape.
            if (inner.size() == 1) {
                if (OrvaneTextCtrl* text = dynamic_cast<OrvaneTextCtrl*>(inner.front()))
                    initControl(text);
            }
        } else {
            // The pointer's static type is wxWindow, so this always takes the general overload. A
            // wxAuiToolBar met here gets only background and foreground, and its own overload has
            // to be called directly.
            initControl(child);
        }
    }
}

// Returns the holder, which is what the caller places in its layout; the text control comes back
// through textCtrl, which may be null. No theme is applied, so it needs no settings.
wxPanel* OrvaneGraphicLayout::createOrvaneTextCtrlStatic(wxWindow* parent,
                                                         OrvaneTextCtrl** textCtrl, long style,
                                                         const wxSize& size) {
    wxPanel* holder = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxCLIP_CHILDREN | wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    holder->SetSizer(sizer);
    OrvaneTextCtrl* text =
        new OrvaneTextCtrl(holder, wxID_ANY, wxEmptyString, wxDefaultPosition, size,
                           style | wxBORDER_NONE, wxDefaultValidator, "text");
    sizer->Add(text, 1, wxALL | wxEXPAND, 1);
    if (textCtrl)
        *textCtrl = text;
    return holder;
}

wxPanel* OrvaneGraphicLayout::createOrvaneTextCtrl(wxWindow* parent, OrvaneTextCtrl** textCtrl,
                                                   long style, const wxSize& size) {
    // A local pointer is used because the caller may pass null for textCtrl, while initControl
    // needs the control in any case.
    OrvaneTextCtrl* text = nullptr;
    wxPanel* holder = createOrvaneTextCtrlStatic(parent, &text, style, size);
    initControl(text);
    if (textCtrl)
        *textCtrl = text;
    return holder;
}

// Makes the button four pixels taller than a line of the parent's text, so 16 gives 20, and leaves
// the width to the toolkit. It sets the resting colours only; the hover handlers are bound by
// initControl.
wxButton* OrvaneGraphicLayout::createButton(wxWindow* parent, const wxString& label) {
    const int h = parent->GetTextExtent("X").y;
    wxButton* button = new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxSize(-1, h + 4),
                                    wxBORDER_NONE | wxBU_EXACTFIT, wxDefaultValidator, "button");
    setBackground(button, m_settings.m_buttonColour);
    setForeground(button, m_settings.m_foregroundColour);
    return button;
}

}  // namespace OrvaneWidgets
