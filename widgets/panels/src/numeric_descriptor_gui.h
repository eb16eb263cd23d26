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
    NumericDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                         ChangedCallback changedCallback, ButtonCallback buttonCallback,
                         boost::shared_ptr<ci::UnitsManager> unitsManager, int alternatives,
                         bool rightAlignLabel);

    // Label, text control, then the unit label and the slider, each in a cell of its own, then
    // the callback button.
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    // The slider follows the text control.
    void enableInputs(bool enable) override;

    void OnTextEnter(wxCommandEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSliderUpdated(wxCommandEvent& event);

    wxSlider* m_pSlider;
    wxStaticText* m_pUnitLabel;

protected:
    // True while the text is the one that `set` made of the held value: `changed` then keeps
    // the value itself instead of reading back its rounded, converted text.
    bool m_bTextShowsValue;
    bool keepsLoadedValue() const;
    // Shows `text` as the committed text and moves the slider, without a text event.
    void showText(const wxString& text, int sliderPos);
    // The unit label shows the units manager's label of the descriptor's "unit".
    void refreshUnitLabel();
    // The quantity under "unit" when the editor converts (a units manager and a unit), else empty.
    std::wstring convertingUnit() const;
    // Checks `value` (held as T), shows it through the values processor and holds it.
    template <class T>
    void showNumber(const boost::any& value);
    // The number the text control stands for, back in SI terms, and true; the descriptor's
    // "default" and false when the text does not start with a number.
    bool typedNumber(double& number) const;
};

class FloatDescriptorGUI : public NumericDescriptorGUI {
public:
    FloatDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                       ChangedCallback changedCallback, ButtonCallback buttonCallback,
                       boost::shared_ptr<ci::UnitsManager> unitsManager, int alternatives,
                       bool rightAlignLabel);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void changed() override;
};

class DoubleDescriptorGUI : public NumericDescriptorGUI {
public:
    DoubleDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                        ChangedCallback changedCallback, ButtonCallback buttonCallback,
                        boost::shared_ptr<ci::UnitsManager> unitsManager, int alternatives,
                        bool rightAlignLabel);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void changed() override;
};

class IntDescriptorGUI : public NumericDescriptorGUI {
public:
    IntDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                     ChangedCallback changedCallback, ButtonCallback buttonCallback,
                     boost::shared_ptr<ci::UnitsManager> unitsManager, int alternatives,
                     bool rightAlignLabel);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void changed() override;
};

}  // namespace OrvaneWidgets
