#pragma once
// Editor of a "parameter_map" parameter: a nested map described by the descriptor's own list.
// Depending on the style's sub-panel mode it shows a child parameter panel in a framed box (in
// place), a child panel on the notebook page prepared for it (tabbed), or a label and an Edit
// button that opens a parameter dialog on the nested map (pop-up). Its check completes a nested
// map against the sub-descriptors, each value by the rules of its own editor.
#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/weakref.h>

#include "panels/param_descriptor_gui.h"

class wxButton;
class wxCommandEvent;

namespace OrvaneWidgets {

class OrvaneParamsPanel;
class OrvaneParamsWindow;

class ParameterMapDescriptorGUI : public ParamDescriptorGUI {
public:
    ParameterMapDescriptorGUI(const ParamDescriptorGUIArgs& args, const wxString& resourcesPath);
    ~ParameterMapDescriptorGUI() override;

    // Makes `value` a complete nested map: only the descriptor's "__descriptor_name__" and the
    // binds of the active sub-descriptors, each completed by its own editor's check.
    void checkValue(boost::any& value) const override;
    // One sub-descriptor's step of the check: result[bind] from held[bind].
    void checkValue(const any_map& held, any_map& result, const any_map& subDescriptor) const;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void closeChildWindows() override;
    bool hasSubDlgOpen() const override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    // Takes the nested map from the child panel, else the dialog, else the last set map.
    void changed() override;

    // Creates the dialog, or brings its map up to date.
    void updateSubDlg();
    // Opens the dialog on the next event-loop pass (through the Edit button).
    void showSubDlg();

    // The dialog, or null before the first use.
    OrvaneParamsWindow* getSubDlg() const;
    // The child panel (in place and tabbed) and the Edit button (pop-up), once createGUI made
    // them; null in the other modes.
    OrvaneParamsPanel* getSubPanel() const { return m_pSubPanel; }
    wxButton* getEditButton() const { return m_pEditButton; }

    // How the check completes a value: true (always, here) rebuilds it from the sub-descriptors.
    static bool m_bValueCompleteCheck;

private:
    void OnEdit(wxCommandEvent& event);
    // The panel that owns this editor's controls.
    OrvaneParamsPanel* owningPanel(wxWindow* parent) const;
    // Links a new child panel to this editor and to the owning panel.
    void setUpChildPanel(OrvaneParamsPanel* owner);

    wxString m_resourcesPath;
    OrvaneParamsPanel* m_pSubPanel;
    OrvaneParamsWindow* m_pSubDlg;
    any_map m_parameters;
    ParamDescriptorGUIStyle m_style;
    wxWindow* m_pParentWindow;
    wxButton* m_pEditButton;
    // Tracks the dialog window: it may go with its parent before this editor goes.
    wxWeakRef<wxWindow> m_subDlgWindow;
};

}  // namespace OrvaneWidgets
