#pragma once
// Editors of "float", "double" and "int" parameters: the string editor's label and text
// control, an optional slider over "min" to "max" and an optional unit label. Every edit is
// normalised by the values processor (clamped, converted between stored SI values and shown
// units, formatted); the value held is always in SI terms and not clamped.
#include "panels/string_descriptor_gui.h"

class wxCommandEvent;
class wxFocusEvent;
class wxSlider;
class wxStaticText;

namespace OrvaneWidgets {

class NumericDescriptorGUI : public StringDescriptorGUI {
public:
    NumericDescriptorGUI(const ParamDescriptorGUIArgs& args, bool rightAlignLabel);

    // Label, text control, then the unit label and the slider, each in a cell of its own, then
    // the callback button.
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    // The slider follows the text control.
    void enableInputs(bool enable) override;

    // The slider and the unit label, null when the descriptor asks for none.
    wxSlider* getSlider() const { return m_pSlider; }
    wxStaticText* getUnitLabel() const { return m_pUnitLabel; }

protected:
    wxSlider* m_pSlider;
    wxStaticText* m_pUnitLabel;
    // True while the text is the one that `set` made of the held value: `changed` then keeps
    // the value itself instead of reading back its rounded, converted text.
    bool m_bTextShowsValue;
    bool keepsLoadedValue() const;
    // Shows `text` as the committed text and moves the slider, without a text event.
    void showText(const wxString& text, int sliderPos);
    // The unit label shows the units manager's label of the descriptor's "unit".
    void refreshUnitLabel();

private:
    void OnTextEnter(wxCommandEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSliderUpdated(wxCommandEvent& event);
};

// The numeric editor of one value type T (float, double or int): it holds a T.
template <typename T>
class NumberDescriptorGUI : public NumericDescriptorGUI {
public:
    NumberDescriptorGUI(const ParamDescriptorGUIArgs& args, bool rightAlignLabel);

    void checkValue(boost::any& value) const override;
    // Shows the value through the values processor and holds it; reports nothing.
    void set(const boost::any& value) override;
    // Takes the typed number, back in SI terms, unless the text still shows the held value;
    // then reports.
    void changed() override;
};

extern template class NumberDescriptorGUI<float>;
extern template class NumberDescriptorGUI<double>;
extern template class NumberDescriptorGUI<int>;

class FloatDescriptorGUI : public NumberDescriptorGUI<float> {
public:
    using NumberDescriptorGUI::NumberDescriptorGUI;
};

class DoubleDescriptorGUI : public NumberDescriptorGUI<double> {
public:
    using NumberDescriptorGUI::NumberDescriptorGUI;
};

class IntDescriptorGUI : public NumberDescriptorGUI<int> {
public:
    using NumberDescriptorGUI::NumberDescriptorGUI;
};

}  // namespace OrvaneWidgets
