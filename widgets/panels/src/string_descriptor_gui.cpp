/*
 * Edits one text value in a grid row, with an optional label, a list of ready choices and a
 * callback button. createGUI builds the controls and binds their events; set puts a value into the
 * text control, and the handlers carry edits back. OnText and OnKillFocus go through OnTextEnter,
 * which processes the text, compares it with m_lastValue and, if it differs, stores it and calls
 * changed. A choice is written to the text control and reported by changed directly. m_lastValue,
 * the text left by set or by the last accepted entry, keeps unchanged text from being reported
 * again.
 */
#include "panels/string_descriptor_gui.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <controls/graphic_layout.h>

#include "choice_control.h"
#include "controls_creator.h"
#include "layout_helpers.h"
#include "values_processor.h"

namespace OrvaneWidgets {

StringDescriptorGUI::StringDescriptorGUI(const ParamDescriptorGUIArgs& args, bool rightAlignLabel)
    : ParamDescriptorGUI(args),
      m_pTextCtrl(nullptr),
      m_pLabel(nullptr),
      m_pBoxSizer(nullptr),
      m_bRightAlignLabel(rightAlignLabel),
      m_pCallbackButton(nullptr),
      m_pChoiceCtrl(nullptr) {
    ci::get_param<std::vector<std::wstring>>("choices", m_descriptor, m_choices);
}

// Narrow and wide strings both pass and keep their type; anything else, an empty value included,
// is replaced by the descriptor's default as a wide string.
void StringDescriptorGUI::checkValue(boost::any& value) const {
    if (boost::any_cast<std::string>(&value) || boost::any_cast<std::wstring>(&value))
        return;
    std::wstring def;
    ci::get_param("default", m_descriptor, def);
    value = def;
}

// ChangeValue raises no text event, so setting a value does not come back through OnText as an
// edit. Narrow strings are read as UTF-8.
void StringDescriptorGUI::set(const boost::any& value) {
    boost::any v = value;
    checkValue(v);
    if (m_pTextCtrl) {
        if (const std::string* s = boost::any_cast<std::string>(&v))
            m_pTextCtrl->ChangeValue(wxString::FromUTF8(*s));
        else
            m_pTextCtrl->ChangeValue(wxString(boost::any_cast<std::wstring>(v)));
        // Read back from the control, because later comparisons are made with the control's own
        // text.
        m_lastValue = m_pTextCtrl->GetValue();
    }
    m_value = v;
}

// Without a label the corner is left as the caller passed it.
void StringDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_pLabel)
        corner = m_pLabel->GetPosition();
}

wxWindow* StringDescriptorGUI::getMainWidget() const { return m_pTextCtrl; }

void StringDescriptorGUI::enableInputs(bool enable) {
    if (m_pTextCtrl)
        m_pTextCtrl->Enable(enable);
}

void StringDescriptorGUI::selectInputContent(bool select) {
    if (!m_pTextCtrl)
        return;
    m_pTextCtrl->SetFocus();
    m_pTextCtrl->SelectAll();
}

// m_value is replaced only when the text differs from m_lastValue, so a narrow string that nobody
// edited keeps its type. This is also how a text put in by OnChoice reaches m_value.
void StringDescriptorGUI::changed() {
    if (m_pTextCtrl) {
        const wxString text = m_pTextCtrl->GetValue();
        if (text != m_lastValue)
            m_value = text.ToStdWstring();
    }
    ParamDescriptorGUI::changed();
}

// Fills the row from left to right: label, text, choice, callback button. m_usedCols counts the
// columns taken so far and so places the next control: with a label and no shift it is 2 after the
// text, the choice goes to col + 2 and the button to col + 3.
void StringDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                    const ParamDescriptorGUIStyle& style, int row, int col) {
    const int shift = m_alternatives == 1 ? 1 : 0;
    bool readOnly = false, centred = false, updateOnText = false;
    ci::get_param<bool>("read_only", m_descriptor, readOnly);
    ci::get_param<bool>("center_horizontal", m_descriptor, centred);
    ci::get_param<bool>("update_on_text", m_descriptor, updateOnText);
    wxGBSpan span(1, 1);
    getSpan(m_descriptor, span);
    boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout();

    int labelCols = 0;
    // A centred label is not placed in the grid; it joins the text in the box below, so labelCols
    // stays 0.
    if (!centred && addLabel(m_descriptor, layout, parent, sizer, style, row, col,
                             m_bRightAlignLabel, false, 1, &m_pLabel, true))
        labelCols = 1;

    if (span.GetRowspan() == 1 && span.GetColspan() == 1 && !centred) {
        m_pTextCtrl = addTextControl(m_descriptor, layout, parent, sizer, style, row,
                                     col + labelCols + shift, true, true, true);
        m_usedRows = 1;
        m_usedCols = labelCols + 1 + shift;
    } else {
        m_pBoxSizer = new wxBoxSizer(wxHORIZONTAL);
        wxSize boxSize;
        getSize(m_descriptor, "size", boxSize);
        if (centred) {
            // In a horizontal box the label can only be centred vertically.
            if (addLabel(m_descriptor, layout, parent, sizer, style, row, col, m_bRightAlignLabel,
                         false, 1, &m_pLabel, false))
                m_pBoxSizer->Add(m_pLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL,
                                 style.m_controlsBorder);
            m_pBoxSizer->SetMinSize(boxSize);
        }
        m_pTextCtrl = addTextControl(m_descriptor, layout, parent, sizer, style, row,
                                     col + labelCols, !centred, true, false);
        // If the text control sits in a window of its own, that window goes into the box, since a
        // sizer should arrange direct children of the parent.
        wxWindow* holder = m_pTextCtrl->GetParent() != parent ? m_pTextCtrl->GetParent()
                                                               : static_cast<wxWindow*>(m_pTextCtrl);
        m_pBoxSizer->Add(holder, 1, wxALIGN_CENTER_VERTICAL | wxALL, style.m_controlsBorder);
        addToGrid(sizer, m_pBoxSizer, wxGBPosition(row, col + labelCols + shift), span,
                  centred ? (wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL)
                          : (wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL),
                  0);
        m_usedRows = span.GetRowspan();
        m_usedCols = span.GetColspan() + 1 + shift;
    }

    if (updateOnText)
        m_pTextCtrl->Bind(wxEVT_TEXT, &StringDescriptorGUI::OnText, this);
    // In a multi-line control Enter belongs to the text, so there the loss of focus reports the
    // edit.
    if (!m_pTextCtrl->IsMultiLine())
        m_pTextCtrl->Bind(wxEVT_TEXT_ENTER, &StringDescriptorGUI::OnTextEnter, this);
    m_pTextCtrl->Bind(wxEVT_KILL_FOCUS, &StringDescriptorGUI::OnKillFocus, this);

    if (!m_choices.empty()) {
        wxArrayString items;
        // The prompt takes entry 0, so choice k stands at k + 1; OnChoice relies on this shift.
        items.Add(wxGetTranslation("Choose..."));
        for (const std::wstring& c : m_choices)
            items.Add(c);
        std::shared_ptr<ChoiceControl> control =
            ChoiceControl::create(parent, -1, wxDefaultPosition, wxDefaultSize, items, layout);
        control->bindSelection(&StringDescriptorGUI::OnChoice, this);
        control->setSelection(0);
        m_bCustomControls = control->isCustom();
        wxWindow* choice = control->getWindow();
        choice->Enable(!readOnly);
        m_pChoiceCtrl = choice;
        addToGrid(sizer, choice, wxGBPosition(row, col + m_usedCols), wxGBSpan(1, 1),
                  wxEXPAND | wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM,
                  style.m_controlsBorder);
        ++m_usedCols;
    }
    createCallbackButton(parent, sizer, style, row, col);
}

// Must run after the text and choice controls exist: it uses the box if there is one, otherwise
// the column at m_usedCols. An empty label means no button.
void StringDescriptorGUI::createCallbackButton(wxWindow* parent, wxGridBagSizer* sizer,
                                               const ParamDescriptorGUIStyle& style, int row,
                                               int col) {
    std::wstring label;
    ci::get_param("callback_button", m_descriptor, label);
    if (label.empty())
        return;
    m_pCallbackButton = new wxButton(parent, -1, label, wxDefaultPosition, wxDefaultSize,
                                     wxBU_EXACTFIT, wxDefaultValidator, "button");
    // Keeps the button from making the row taller than the text; -1 leaves the width free.
    if (m_pTextCtrl)
        m_pCallbackButton->SetMaxSize(wxSize(-1, m_pTextCtrl->GetSize().y + 1));
    const int flags = wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM;
    if (m_pBoxSizer)
        m_pBoxSizer->Add(m_pCallbackButton, 0, flags, style.m_controlsBorder);
    else
        addToGrid(sizer, m_pCallbackButton, wxGBPosition(row, col + m_usedCols), wxGBSpan(1, 1),
                  flags, style.m_controlsBorder);
    m_pCallbackButton->Bind(wxEVT_BUTTON, &StringDescriptorGUI::OnButtonCallback, this);
    if (boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout())
        layout->initControl(m_pCallbackButton);
    ++m_usedCols;
}

// Reads update_on_text again so as to undo what createGUI bound. For a multi-line control the
// Enter handler was never bound, and Unbind then just finds nothing.
void StringDescriptorGUI::disconnectEvents() {
    if (!m_pTextCtrl)
        return;
    bool updateOnText = false;
    ci::get_param<bool>("update_on_text", m_descriptor, updateOnText);
    if (updateOnText)
        m_pTextCtrl->Unbind(wxEVT_TEXT, &StringDescriptorGUI::OnText, this);
    m_pTextCtrl->Unbind(wxEVT_TEXT_ENTER, &StringDescriptorGUI::OnTextEnter, this);
    m_pTextCtrl->Unbind(wxEVT_KILL_FOCUS, &StringDescriptorGUI::OnKillFocus, this);
}

void StringDescriptorGUI::OnTextEnter(wxCommandEvent& event) {
    event.Skip();
    if (event.GetEventObject() != m_pTextCtrl)
        return;
    const wxString text = m_pTextCtrl->GetValue();
    wxString processed;
    int sliderPos = 0;
    ValuesProcessor::processValue(m_descriptor, text, processed, sliderPos, m_pUnitsManager);
    // Stops a second report when Enter is followed by the loss of focus.
    if (processed == m_lastValue)
        return;
    m_lastValue = processed;
    // Replacing the text moves the insertion point, so a multi-line control gets its old position
    // back.
    const long insertion = m_pTextCtrl->GetInsertionPoint();
    m_pTextCtrl->ChangeValue(processed);
    if (m_pTextCtrl->IsMultiLine())
        m_pTextCtrl->SetInsertionPoint(insertion);
    // Has to be set here: m_lastValue already holds this text, so changed finds no difference to
    // store.
    m_value = processed.ToStdWstring();
    changed();
}

void StringDescriptorGUI::OnText(wxCommandEvent& event) { OnTextEnter(event); }

// Repacks the focus event as a command event with the same source object, which OnTextEnter
// checks. The focus event itself must be skipped, since the native control needs it.
void StringDescriptorGUI::OnKillFocus(wxFocusEvent& event) {
    wxCommandEvent command(wxEVT_NULL, event.GetId());
    command.SetEventObject(event.GetEventObject());
    OnTextEnter(command);
    event.Skip();
}

// Entry 0 is the prompt and changes nothing; -1 means no selection. Entry 2 stands for
// m_choices[1].
void StringDescriptorGUI::OnChoice(wxCommandEvent& event) {
    const int selection = event.GetSelection();
    if (selection == 0)
        return;
    event.Skip();
    if (selection == -1 || !m_pTextCtrl)
        return;
    if (selection - 1 < static_cast<int>(m_choices.size()))
        m_pTextCtrl->ChangeValue(m_choices[selection - 1]);
    changed();
}

// The callback receives the descriptor's "bind" text and this object.
void StringDescriptorGUI::OnButtonCallback(wxCommandEvent& event) {
    if (m_buttonCallback) {
        std::string bind;
        ci::get_param("bind", m_descriptor, bind);
        m_buttonCallback(bind, this);
    }
    event.Skip();
}

}  // namespace OrvaneWidgets
