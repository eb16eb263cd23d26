#pragma once
// Editor of a "string" parameter: a label, a text control, optional suggestions in a drop-down
// and an optional callback button. Base of the file and numeric editors, which inherit its
// layout, text handling and callback button.
#include <string>
#include <vector>

#include <wx/string.h>

#include "panels/param_descriptor_gui.h"

class wxBoxSizer;
class wxButton;
class wxFocusEvent;
class wxStaticText;
class wxTextCtrl;

namespace OrvaneWidgets {

class StringDescriptorGUI : public ParamDescriptorGUI {
public:
    StringDescriptorGUI(const ParamDescriptorGUIArgs& args, bool rightAlignLabel);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    wxWindow* getMainWidget() const override;
    void enableInputs(bool enable) override;
    void selectInputContent(bool select) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    // Takes the control's text as the value when it differs from the text last shown or
    // committed (a text the user has not touched keeps the value as it was), then reports.
    void changed() override;

    // The controls (null until createGUI made them): the text control, the label, the
    // suggestions drop-down and the callback button.
    wxTextCtrl* getTextCtrl() const { return m_pTextCtrl; }
    wxStaticText* getLabel() const { return m_pLabel; }
    wxWindow* getChoiceCtrl() const { return m_pChoiceCtrl; }
    wxButton* getCallbackButton() const { return m_pCallbackButton; }

protected:
    void createCallbackButton(wxWindow* parent, wxGridBagSizer* sizer,
                              const ParamDescriptorGUIStyle& style, int row, int col);
    // Unbinds this editor's text-control handlers, for an editor that binds its own.
    void disconnectEvents();

    wxTextCtrl* m_pTextCtrl;
    wxStaticText* m_pLabel;
    wxBoxSizer* m_pBoxSizer;
    wxString m_lastValue;
    bool m_bRightAlignLabel;
    wxButton* m_pCallbackButton;
    wxWindow* m_pChoiceCtrl;
    std::vector<std::wstring> m_choices;

private:
    void OnText(wxCommandEvent& event);
    void OnTextEnter(wxCommandEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnButtonCallback(wxCommandEvent& event);
};

}  // namespace OrvaneWidgets
