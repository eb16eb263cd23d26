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
    explicit BoolDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    // The check box and the label (null without "name"), once createGUI made them.
    wxCheckBox* getCheckBox() const { return m_pCheckBox; }
    wxStaticText* getLabel() const { return m_pLabel; }

private:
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

    // Index of the first choice whose value equals `value`, or -1.
    int getSelection(const std::string& value);

    // The drop-down (a wxChoice, or the library's combo box with custom controls) and the
    // label, once createGUI made them.
    wxWindow* getChoice() const { return m_pChoice; }
    wxStaticText* getLabel() const { return m_pLabel; }

private:
    void OnChoice(wxCommandEvent& event);

    wxWindow* m_pChoice;
    wxStaticText* m_pLabel;
    std::vector<std::pair<std::wstring, std::string>> m_choices;
    std::shared_ptr<ChoiceControl> m_choiceControl;
};

class SeparatorDescriptorGUI : public ParamDescriptorGUI {
public:
    explicit SeparatorDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    // The line, once createGUI made it.
    wxWindow* getLine() const { return m_pLine; }

private:
    wxWindow* m_pLine;
};

}  // namespace OrvaneWidgets
