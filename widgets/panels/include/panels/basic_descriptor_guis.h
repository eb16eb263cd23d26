#pragma once
// Small editors: a check box for "bool", a drop-down for "choice" (a narrow value picked from
// display texts) and a horizontal line for "separator".
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panels/param_descriptor_gui.h"

class wxCheckBox;
class wxStaticText;

namespace OrvaneWidgets {

class ChoiceControl;

class BoolDescriptorGUI : public ParamDescriptorGUI {
public:
    BoolDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                      ChangedCallback changedCallback, ButtonCallback buttonCallback,
                      boost::shared_ptr<ci::UnitsManager> unitsManager, int alternatives);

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
    ChoiceDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                        ChangedCallback changedCallback, ButtonCallback buttonCallback,
                        boost::shared_ptr<ci::UnitsManager> unitsManager, int alternatives);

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

    // The drop-down (a wxChoice, or the library's combo box with custom controls).
    wxWindow* m_pChoice;
    wxStaticText* m_pLabel;
    std::vector<std::pair<std::wstring, std::string>> m_choices;

private:
    std::shared_ptr<ChoiceControl> m_choiceControl;
};

class SeparatorDescriptorGUI : public ParamDescriptorGUI {
public:
    SeparatorDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                           ChangedCallback changedCallback, ButtonCallback buttonCallback,
                           boost::shared_ptr<ci::UnitsManager> unitsManager);

    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    wxWindow* m_pLine;
};

}  // namespace OrvaneWidgets
