/*
 * Turns typed text and slider moves into a held number, and a held number into text, a slider
 * position and a unit label. Both user handlers pass the input through
 * ValuesProcessor::processValue, record the resulting text in m_lastValue, clear m_bTextShowsValue
 * and call changed, which reads the number back from the text control. Going the other way, set
 * formats the value, raises m_bTextShowsValue and only then stores the value. That flag and
 * m_lastValue together decide whether changed reads the text or keeps the held number.
 */
#include "numeric_descriptor_gui.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <wx/gbsizer.h>
#include <wx/nonownedwnd.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <ci/param.h>
#include <ci/units_manager.h>

#include "layout_helpers.h"
#include "values_processor.h"

namespace OrvaneWidgets {

NumericDescriptorGUI::NumericDescriptorGUI(const ParamDescriptorGUIArgs& args, bool rightAlignLabel)
    : StringDescriptorGUI(args, rightAlignLabel),
      m_pSlider(nullptr),
      m_pUnitLabel(nullptr),
      m_bTextShowsValue(false) {}

// The flag alone is not enough: changed can run while the control holds typed text that no handler
// has committed yet. Comparing with m_lastValue catches that. If set shows 1.2345 as "1.23", this
// holds until the control reads something else.
bool NumericDescriptorGUI::keepsLoadedValue() const {
    return m_bTextShowsValue && m_pTextCtrl && m_pTextCtrl->GetValue() == m_lastValue;
}

void NumericDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                     const ParamDescriptorGUIStyle& style, int row, int col) {
    // The callback button comes after the slider and the unit label: the string editor must not
    // make it.
    std::map<std::string, boost::any>::iterator button = m_descriptor.find("callback_button");
    // The entry is blanked for the base call only and put back straight after it, so that
    // createCallbackButton at the end finds the real one.
    boost::any savedButton;
    const bool hadButton = button != m_descriptor.end();
    if (hadButton) {
        savedButton = button->second;
        button->second = std::string();
    }
    const bool withSlider = ci::textOf(m_descriptor, "control_type") == "slider";

    StringDescriptorGUI::createGUI(parent, sizer, style, row, col);
    // Enter and focus loss are handled by this class, bound just below, in place of what the
    // string editor connected.
    disconnectEvents();
    if (hadButton)
        m_descriptor["callback_button"] = savedButton;

    m_pTextCtrl->Bind(wxEVT_TEXT_ENTER, &NumericDescriptorGUI::OnTextEnter, this);
    m_pTextCtrl->Bind(wxEVT_KILL_FOCUS, &NumericDescriptorGUI::OnKillFocus, this);

    bool readOnly = false;
    ci::get_param<bool>("read_only", m_descriptor, readOnly);
    std::wstring unit;
    ci::get_param("unit", m_descriptor, unit);
    // Columns taken by the label and text alone. The unit label and slider are placed from this
    // number, because m_usedCols grows further down.
    const int textCols = m_usedCols;

    if (withSlider) {
        int sliderWidth = -1;
        ci::get_param<int>("slider_size", m_descriptor, sliderWidth);
        // The slider runs from 0 to the processor's fixed scale whatever "min" and "max" are;
        // OnSliderUpdated maps the position into that range.
        m_pSlider = new wxSlider(parent, -1, 0, 0,
                                 static_cast<int>(ValuesProcessor::getSliderScale()),
                                 wxDefaultPosition, wxSize(sliderWidth, -1),
                                 wxSL_HORIZONTAL | wxSL_TOP, wxDefaultValidator, "slider");
        m_pSlider->Bind(wxEVT_SLIDER, &NumericDescriptorGUI::OnSliderUpdated, this);
        m_pSlider->Enable(!readOnly);
        const int flags = wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxBOTTOM;
        if (m_pBoxSizer) {
            m_pBoxSizer->Add(m_pSlider, 0, boxFlags(flags), style.m_controlsBorder);
        } else {
            // The slider takes three cells from the fourth column on, after the unit label's
            // cell when the label and text took more columns than usual (a type-choice column,
            // suggestions).
            const int first = std::max(3, textCols + (unit.empty() ? 0 : 1));
            // With two text columns and a unit, the unit sits at col + 2 and the slider starts at
            // col + 3. With four text columns and a unit, they move to col + 4 and col + 5.
            addToGrid(sizer, m_pSlider, wxGBPosition(row, col + first), wxGBSpan(1, 3), flags,
                      style.m_controlsBorder);
        }
    }
    m_usedRows = 1;

    if (!unit.empty()) {
        std::wstring shown = unit;
        if (m_pUnitsManager)
            shown = m_pUnitsManager->getCurrentUnit(unit);
        wxSize size;
        getSize(m_descriptor, "unit_size", size);
        m_pUnitLabel =
            new wxStaticText(parent, -1, shown, wxPoint(0, -100), size, 0, "staticText");
        const int flags = wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT;
        if (m_pBoxSizer)
            m_pBoxSizer->Add(m_pUnitLabel, 0, flags, style.m_controlsBorder);
        else
            addToGrid(sizer, m_pUnitLabel, wxGBPosition(row, col + textCols), wxGBSpan(1, 1), flags,
                      style.m_controlsBorder);
        ++m_usedCols;
    }

    // Covers the slider's last cell. Four text columns and a unit give max(3, 5) + 3 = 8, which
    // matches a slider in col + 5 to col + 7.
    if (withSlider) {
        if (m_pBoxSizer)
            m_usedCols = 6;
        else
            m_usedCols = std::max(3, m_usedCols) + 3;
    }

    createCallbackButton(parent, sizer, style, row, col);
}

// "read_only" wins over `enable`: a read-only slider stays disabled when the inputs are switched
// on again.
void NumericDescriptorGUI::enableInputs(bool enable) {
    StringDescriptorGUI::enableInputs(enable);
    if (m_pSlider) {
        bool readOnly = false;
        ci::get_param<bool>("read_only", m_descriptor, readOnly);
        m_pSlider->Enable(enable && !readOnly);
    }
}

// m_lastValue has to match the control's text exactly, since OnKillFocus and keepsLoadedValue
// compare the two.
void NumericDescriptorGUI::showText(const wxString& text, int sliderPos) {
    m_lastValue = text;
    if (m_pTextCtrl)
        m_pTextCtrl->ChangeValue(text);
    if (m_pSlider)
        m_pSlider->SetValue(sliderPos);
}

// Called on each set, so that the label follows a change of the manager's current unit. Without a
// manager the label keeps the text it was created with.
void NumericDescriptorGUI::refreshUnitLabel() {
    std::wstring unit;
    if (m_pUnitsManager && m_pUnitLabel && ci::get_param("unit", m_descriptor, unit))
        m_pUnitLabel->SetLabel(m_pUnitsManager->getCurrentUnit(unit));
}

void NumericDescriptorGUI::OnTextEnter(wxCommandEvent& event) {
    event.Skip();
    if (event.GetEventObject() != m_pTextCtrl || !m_pTextCtrl)
        return;
    // In a dialog the OK button takes the focus; the focus loss then commits the text.
    if (wxWindow* top = wxGetTopLevelParent(m_pTextCtrl)) {
        if (wxWindow* ok = top->FindWindow(wxID_OK)) {
            ok->SetFocus();
            return;
        }
    }
    // Without an OK button the text is committed here, by the same path as a focus loss; the
    // handler only calls Skip on the event.
    wxFocusEvent none;
    OnKillFocus(none);
}

void NumericDescriptorGUI::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    if (!m_pTextCtrl)
        return;
    const wxString typed = m_pTextCtrl->GetValue();
    wxString text;
    int sliderPos = m_pSlider ? m_pSlider->GetValue() : 0;
    ValuesProcessor::processValue(m_descriptor, typed, text, sliderPos, m_pUnitsManager);
    // Both comparisons are needed. If "5" is typed over "5.00" and normalises to "5.00", the
    // result equals the last text, but the control must still be rewritten.
    if (text == m_lastValue && text == typed)
        return;
    showText(text, sliderPos);
    // Cleared before changed runs: showText has just made the control equal to m_lastValue, so
    // with the flag still up the old number would be kept.
    m_bTextShowsValue = false;
    changed();
}

void NumericDescriptorGUI::OnSliderUpdated(wxCommandEvent& event) {
    if (!m_pSlider)
        return;
    const int position = m_pSlider->GetValue();
    float lo = 0, hi = 0;
    ci::get_param<float>("min", m_descriptor, lo);
    ci::get_param<float>("max", m_descriptor, hi);
    const float value = ValuesProcessor::fromSlider(position, lo, hi);
    // Formatted as every other text of the editor: converted to the shown units, with
    // "format" or the type's own format. An integer is taken to the nearest whole number.
    wxString text;
    // The slider position computed from the value is dropped, so the slider stays where the user
    // put it.
    int ignored = 0;
    const std::string type = ci::textOf(m_descriptor, "type");
    // Rounding comes before the conversion to int, which would otherwise cut the fraction off: 2.6
    // becomes 3, not 2.
    if (type == "int")
        ValuesProcessor::processValue(m_descriptor,
                                      ValuesProcessor::saturatedValue<int>(std::round(value)),
                                      text, ignored, m_pUnitsManager);
    else if (type == "double")
        ValuesProcessor::processValue(m_descriptor, static_cast<double>(value), text, ignored,
                                      m_pUnitsManager);
    else
        ValuesProcessor::processValue(m_descriptor, value, text, ignored, m_pUnitsManager);
    // The same steps as showText, except that the slider is not moved.
    m_lastValue = text;
    if (m_pTextCtrl)
        m_pTextCtrl->ChangeValue(text);
    m_bTextShowsValue = false;
    changed();
    event.Skip();
}

// ---- one editor per value type

template <typename T>
NumberDescriptorGUI<T>::NumberDescriptorGUI(const ParamDescriptorGUIArgs& args,
                                            bool rightAlignLabel)
    : NumericDescriptorGUI(args, rightAlignLabel) {}

// The namespace qualifier is required: inside the class, the member of the same name hides the
// free function template.
template <typename T>
void NumberDescriptorGUI<T>::checkValue(boost::any& value) const {
    OrvaneWidgets::checkValue<T>(value, m_descriptor, T(0));
}

// Works on a copy, because checkValue may replace the value. The cast to T throws unless
// checkValue has left exactly a T in it.
template <typename T>
void NumberDescriptorGUI<T>::set(const boost::any& value) {
    boost::any v = value;
    checkValue(v);
    refreshUnitLabel();
    wxString text;
    int sliderPos = 0;
    ValuesProcessor::processValue(m_descriptor, boost::any_cast<T>(v), text, sliderPos,
                                  m_pUnitsManager);
    showText(text, sliderPos);
    m_bTextShowsValue = true;
    m_value = v;
}

// The held number is kept when there is no text control or when the text is still the one set
// made. The owner is told in either case.
template <typename T>
void NumberDescriptorGUI<T>::changed() {
    if (m_pTextCtrl && !keepsLoadedValue()) {
        // Without a number in the text: "default", read as a long for an int and as a double
        // for a real.
        typename std::conditional<std::is_integral<T>::value, long, double>::type def = 0;
        ci::get_param("default", m_descriptor, def);
        double number = static_cast<double>(def);
        // A typed number stops at the largest real value, never at the no-value marker.
        m_value = ValuesProcessor::typedNumber<T>(m_descriptor, m_pTextCtrl->GetValue(), number,
                                                  m_pUnitsManager)
                      ? ValuesProcessor::typedValue<T>(number)
                      : ValuesProcessor::saturatedValue<T>(number);
    }
    ParamDescriptorGUI::changed();
}

// The member templates are defined in this source file, and the header declares these
// instantiations extern. A further value type needs a line in both places.
template class NumberDescriptorGUI<float>;
template class NumberDescriptorGUI<double>;
template class NumberDescriptorGUI<int>;

}  // namespace OrvaneWidgets
