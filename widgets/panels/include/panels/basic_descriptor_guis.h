#pragma once
// Small editors: a check box for "bool", a drop-down for "choice" (a narrow value picked from
// display texts) and a horizontal line for "separator".
#include <string>
#include <utility>
#include <vector>

#include "panels/param_descriptor_gui.h"

class wxCheckBox;
class wxStaticText;

namespace OrvaneWidgets {

class BoolDescriptorGUI : public ParamDescriptorGUI {
public:
    explicit BoolDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    void OnCheckBoxClicked(wxCommandEvent& event);

    wxCheckBox* m_pCheckBox;
    wxStaticText* m_pLabel;
};

class ChoiceDescriptorGUI : public ParamDescriptorGUI {
public:
    explicit ChoiceDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void closeChildWindows() override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    void OnChoice(wxCommandEvent& event);
    // Index of the first choice whose value equals `value`, or -1.
    int getSelection(const std::string& value);

    wxWindow* m_pChoice;
    wxStaticText* m_pLabel;
    std::vector<std::pair<std::wstring, std::string>> m_choices;
};

class SeparatorDescriptorGUI : public ParamDescriptorGUI {
public:
    explicit SeparatorDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    wxWindow* m_pLine;
};

}  // namespace OrvaneWidgets
