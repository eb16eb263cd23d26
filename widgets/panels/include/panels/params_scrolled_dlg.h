#pragma once
// The scrolled parameter dialog: the parameter dialog for descriptor lists that may not fit on
// the screen. Its parameter panel sits in a scrolled window whose native scroll bars are
// replaced by the widget library's own, one vertical and one horizontal.
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/dialog.h>

#include <ci/any_map.h>

#include "panels/param_descriptor_gui.h"
#include "panels/params_dlg.h"

class wxBoxSizer;
class wxButton;
class wxPanel;
class wxScrolledWindow;
class wxStdDialogButtonSizer;

namespace OrvaneWidgets {

class OrvaneScrollBar;

// The dialog's frame: a scrolled window between two custom scroll bars, above a row of OK and
// Cancel buttons.
class OrvaneParamsScrolledDlgBase : public wxDialog {
public:
    OrvaneParamsScrolledDlgBase(wxWindow* parent, int id, const wxString& title,
                                const wxPoint& pos, const wxSize& size, long style);
    ~OrvaneParamsScrolledDlgBase() override;

    virtual void OnOK(wxCommandEvent& event);

    wxBoxSizer* m_mainSizer;
    wxScrolledWindow* m_scrolledWindow;
    OrvaneScrollBar* m_vScrollBar;
    OrvaneScrollBar* m_hScrollBar;
    wxPanel* m_buttonsPanel;
    wxStdDialogButtonSizer* m_buttonsSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
};

class OrvaneParamsScrolledDlg : public OrvaneParamsWindow, public OrvaneParamsScrolledDlgBase {
public:
    OrvaneParamsScrolledDlg(wxWindow* parent, const std::vector<any_map>& descriptors,
                            const any_map& parameters, long style,
                            const ParamDescriptorGUIStyle& guiStyle, const wxString& resourcesPath,
                            boost::shared_ptr<ci::UnitsManager> unitsManager,
                            boost::shared_ptr<OrvaneGraphicLayout> layout,
                            ButtonCallback buttonCallback);
    ~OrvaneParamsScrolledDlg() override;

    const std::vector<any_map>& getDescriptors() const override;
    void setParamsChangedCallback(boost::function<void()> callback) override;
    void setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager) override;
    void setParameters(const any_map& parameters) override;
    const any_map& getParameters() const override;
    // Scrolls the parameter's top-left corner into view, then lets the panel show it.
    bool showParameter(const std::vector<std::string>& path) override;
    wxWindow* getParameterMainWidget(const std::vector<std::string>& path) const override;
    void setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) override;
    void closeChildWindows() override;

    // Every control hands its value to the panel; the dialog's own OK handling then ends the run.
    void OnOK(wxCommandEvent& event) override;
    // Refits the dialog to its panel.
    void paramsPanelLayoutCallback();
};

}  // namespace OrvaneWidgets
