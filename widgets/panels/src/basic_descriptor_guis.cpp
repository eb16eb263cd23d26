/*
 * Builds the check box, drop-down list and separator line of a parameter grid. For the first two,
 * set lets checkValue replace a value of the wrong type, shows the result and stores it in
 * m_value; user events go the other way, writing m_value before they call changed(). createGUI
 * does not show m_value itself, so a set has to follow it for the control to match. Control
 * pointers are null until createGUI has run, and set, getTopLeftCorner and enableInputs test for
 * that. The separator only takes part in the layout.
 */
#include "panels/basic_descriptor_guis.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <ci/bind_path.h>
#include <controls/graphic_layout.h>

#include "choice_control.h"
#include "controls_creator.h"
#include "layout_helpers.h"

namespace OrvaneWidgets {

namespace {

// wxEXPAND fills the grid cell, and wxALL applies the style's border on all four sides.
const int kMainFlags = wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL;

}  // namespace

// ---- BoolDescriptorGUI ----

BoolDescriptorGUI::BoolDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : ParamDescriptorGUI(args),
      m_pCheckBox(nullptr),
      m_pLabel(nullptr) {}

void BoolDescriptorGUI::checkValue(boost::any& value) const {
    // The namespace qualifier is needed: inside the class the bare name would find this member
    // instead of the free template.
    OrvaneWidgets::checkValue<bool>(value, m_descriptor, false);
}

void BoolDescriptorGUI::set(const boost::any& value) {
    // Works on a copy because checkValue may replace the value in place. The any_cast below throws
    // on anything but a bool, so the check must come first. wxCheckBox::SetValue sends no event,
    // so set never reaches changed() through the click handler.
    boost::any v = value;
    checkValue(v);
    if (m_pCheckBox)
        m_pCheckBox->SetValue(boost::any_cast<bool>(v));
    m_value = v;
}

void BoolDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    // With no label, the caller's corner stays as it was.
    if (m_pLabel)
        corner = m_pLabel->GetPosition();
}

void BoolDescriptorGUI::enableInputs(bool enable) {
    if (m_pCheckBox)
        m_pCheckBox->Enable(enable);
}

void BoolDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                  const ParamDescriptorGUIStyle& style, int row, int col) {
    // The control moves one column further when m_alternatives is 1. With col 0 the box then
    // covers columns 2 and 3 and m_usedCols is 4; otherwise it covers 1 and 2 and m_usedCols is 3.
    const int colOffset = m_alternatives == 1 ? 2 : 1;
    addLabel(m_descriptor, getGraphicLayout(), parent, sizer, style, row, col, false,
             false, 1, &m_pLabel, true);
    std::wstring tooltip;
    ci::get_param("tooltip", m_descriptor, tooltip);
    bool readOnly = false;
    ci::get_param<bool>("read_only", m_descriptor, readOnly);
    // The position above the parent's top edge keeps the box out of sight until the sizer places
    // it.
    m_pCheckBox = new wxCheckBox(parent, -1, wxEmptyString, wxPoint(0, -100), wxDefaultSize, 0,
                                 wxDefaultValidator, "check");
    m_pCheckBox->Bind(wxEVT_CHECKBOX, &BoolDescriptorGUI::OnCheckBoxClicked, this);
    m_pCheckBox->SetToolTip(tooltip);
    m_pCheckBox->Enable(!readOnly);
    addToGrid(sizer, m_pCheckBox, wxGBPosition(row, col + colOffset), wxGBSpan(1, 2), kMainFlags,
              style.m_controlsBorder);
    m_usedRows = 1;
    // The check box spans two columns, and both count as used.
    m_usedCols = colOffset + 2;
}

void BoolDescriptorGUI::OnCheckBoxClicked(wxCommandEvent& event) {
    // The new value must be in m_value before changed() reports it.
    m_value = m_pCheckBox->GetValue();
    changed();
}

// ---- ChoiceDescriptorGUI ----

ChoiceDescriptorGUI::ChoiceDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : ParamDescriptorGUI(args),
      m_pChoice(nullptr),
      m_pLabel(nullptr) {
    // Each pair holds the shown text first and the stored value second. The order matters:
    // createGUI adds the labels in this order, so an index in the control is also an index into
    // m_choices.
    ci::getDescriptorChoices(m_descriptor, m_choices);
}

// Accepts any std::string, even one that is not among the choices. Another type, or an empty any,
// gives way to the descriptor's default.
void ChoiceDescriptorGUI::checkValue(boost::any& value) const {
    if (boost::any_cast<std::string>(&value))
        return;
    std::string def;
    ci::get_param("default", m_descriptor, def);
    value = def;
}

void ChoiceDescriptorGUI::set(const boost::any& value) {
    boost::any v = value;
    checkValue(v);
    // A string that matches no choice gives -1, the toolkit's "no selection", while m_value below
    // still keeps that string.
    const int index = getSelection(boost::any_cast<std::string>(v));
    if (m_choiceControl && m_choiceControl->getSelection() != index)
        m_choiceControl->setSelection(index);
    m_value = v;
}

void ChoiceDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_pLabel)
        corner = m_pLabel->GetPosition();
}

void ChoiceDescriptorGUI::enableInputs(bool enable) {
    if (m_pChoice)
        m_pChoice->Enable(enable);
}

void ChoiceDescriptorGUI::closeChildWindows() {
    if (m_choiceControl)
        m_choiceControl->closePopup();
}

void ChoiceDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                    const ParamDescriptorGUIStyle& style, int row, int col) {
    const int colOffset = m_alternatives == 1 ? 2 : 1;
    addLabel(m_descriptor, getGraphicLayout(), parent, sizer, style, row, col, false,
             false, 1, &m_pLabel, true);
    wxGBSpan span(1, 1);
    getSpan(m_descriptor, span);
    wxArrayString labels;
    for (const auto& c : m_choices)
        labels.Add(c.first);
    wxSize size = wxDefaultSize;
    std::map<std::string, boost::any>::const_iterator s = m_descriptor.find("size");
    // The pointer form of any_cast returns null for another type instead of throwing, so a "size"
    // that is not a wxSize leaves the default size.
    if (s != m_descriptor.end())
        if (const wxSize* sz = boost::any_cast<wxSize>(&s->second))
            size = *sz;
    std::wstring tooltip;
    ci::get_param("tooltip", m_descriptor, tooltip);
    m_choiceControl = ChoiceControl::create(parent, -1, wxPoint(0, -100), size, labels,
                                            getGraphicLayout());
    m_choiceControl->bindSelection(&ChoiceDescriptorGUI::OnChoice, this);
    // Asks the control that was made, not the global switch, so the flag stays right for this
    // editor if the switch changes later.
    m_bCustomControls = m_choiceControl->isCustom();
    m_pChoice = m_choiceControl->getWindow();
    m_pChoice->SetToolTip(tooltip);
    addToGrid(sizer, m_pChoice, wxGBPosition(row, col + colOffset), span, kMainFlags,
              style.m_controlsBorder);
    bool readOnly = false;
    ci::get_param<bool>("read_only", m_descriptor, readOnly);
    m_pChoice->Enable(!readOnly);
    m_usedRows = span.GetRowspan();
    // The columns before the control count as used too: an offset of 1 and a column span of 2 give
    // 3.
    m_usedCols = colOffset + span.GetColspan();
}

void ChoiceDescriptorGUI::OnChoice(wxCommandEvent& event) {
    const int selection = event.GetSelection();
    // An event without a valid index, such as -1, leaves the value alone and reports nothing.
    if (selection < 0 || selection >= static_cast<int>(m_choices.size()))
        return;
    m_value = m_choices[selection].second;
    changed();
}

// Compares stored values, not labels; if two choices share a value, the first one wins.
int ChoiceDescriptorGUI::getSelection(const std::string& value) {
    for (size_t i = 0; i < m_choices.size(); ++i)
        if (m_choices[i].second == value)
            return static_cast<int>(i);
    return -1;
}

// ---- SeparatorDescriptorGUI ----

SeparatorDescriptorGUI::SeparatorDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : ParamDescriptorGUI(args.withoutAlternatives()),
      m_pLine(nullptr) {}

// A separator has no value, so whatever is passed in is ignored and m_value stays untouched.
void SeparatorDescriptorGUI::set(const boost::any& value) {}

void SeparatorDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_pLine)
        corner = m_pLine->GetPosition();
}

void SeparatorDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                       const ParamDescriptorGUIStyle& style, int row, int col) {
    wxGBSpan span(1, 1);
    getSpan(m_descriptor, span);
    wxSize size = wxDefaultSize;
    std::map<std::string, boost::any>::const_iterator s = m_descriptor.find("size");
    if (s != m_descriptor.end())
        if (const wxSize* sz = boost::any_cast<wxSize>(&s->second))
            size = *sz;
    boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout();
    // The themed line needs a layout for its colour. It is a panel 2 pixels high whose width comes
    // from the grid cell; only the toolkit's line uses the descriptor's size.
    if (layout && m_bUseCustomControls) {
        m_pLine = new wxPanel(parent, -1, wxDefaultPosition, wxSize(-1, 2),
                              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
        m_pLine->SetBackgroundColour(layout->getSettings().m_lineColour);
    } else {
        m_pLine = new wxStaticLine(parent, -1, wxDefaultPosition, size, wxLI_HORIZONTAL,
                                   "staticLine");
    }
    // There is no label, so the line starts at col itself and the span alone gives the used rows
    // and columns.
    addToGrid(sizer, m_pLine, wxGBPosition(row, col), span, kMainFlags, style.m_controlsBorder);
    m_usedRows = span.GetRowspan();
    m_usedCols = span.GetColspan();
}

}  // namespace OrvaneWidgets
