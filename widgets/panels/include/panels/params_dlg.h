#pragma once
// The parameter dialog: a modal window in which one parameter map is edited against its
// descriptor list, in one parameter panel above a row of OK and Cancel buttons. The owner reads
// the edited map with getParameters() after ShowModal() returned wxID_OK.
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/dialog.h>

#include <ci/any_map.h>

#include "panels/param_descriptor_gui.h"

class wxBoxSizer;
class wxButton;
class wxPanel;
class wxStdDialogButtonSizer;

namespace OrvaneWidgets {

class OrvaneParamsPanel;

// What every parameter window offers its owner.
class OrvaneParamsWindow {
public:
    OrvaneParamsWindow() : m_pParamsPanel(nullptr) {}
    // Owners may hold a window through this interface and delete it through it.
    virtual ~OrvaneParamsWindow() {}

    virtual const std::vector<any_map>& getDescriptors() const = 0;
    virtual void setParamsChangedCallback(boost::function<void()> callback) = 0;
    virtual void setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager) = 0;
    virtual void setParameters(const any_map& parameters) = 0;
    virtual const any_map& getParameters() const = 0;
    virtual bool showParameter(const std::vector<std::string>& path) = 0;
    virtual wxWindow* getParameterMainWidget(const std::vector<std::string>& path) const = 0;
    virtual OrvaneParamsPanel* getParamsPanel() { return m_pParamsPanel; }
    virtual void setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) = 0;
    virtual void closeChildWindows() = 0;

    OrvaneParamsPanel* m_pParamsPanel;
};

// The dialog's frame: an empty upper area and a row of OK and Cancel buttons.
class OrvaneParamsDlgBase : public wxDialog {
public:
    OrvaneParamsDlgBase(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                        const wxSize& size, long style);
    ~OrvaneParamsDlgBase() override;

    virtual void OnOK(wxCommandEvent& event);

    wxBoxSizer* m_mainSizer;
    wxPanel* m_buttonsPanel;
    wxStdDialogButtonSizer* m_buttonsSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
};

class OrvaneParamsDlg : public OrvaneParamsWindow, public OrvaneParamsDlgBase {
public:
    OrvaneParamsDlg(wxWindow* parent, const std::vector<any_map>& descriptors,
                    const any_map& parameters, long style, const ParamDescriptorGUIStyle& guiStyle,
                    const wxString& resourcesPath, boost::shared_ptr<ci::UnitsManager> unitsManager,
                    boost::shared_ptr<OrvaneGraphicLayout> layout, ButtonCallback buttonCallback);
    ~OrvaneParamsDlg() override;

    const std::vector<any_map>& getDescriptors() const override;
    void setParamsChangedCallback(boost::function<void()> callback) override;
    void setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager) override;
    void setParameters(const any_map& parameters) override;
    const any_map& getParameters() const override;
    bool showParameter(const std::vector<std::string>& path) override;
    wxWindow* getParameterMainWidget(const std::vector<std::string>& path) const override;
    void setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) override;
    void closeChildWindows() override;
    virtual bool selectInputContent(const std::vector<std::string>& path);

    // Every control hands its value to the panel, then the modal run ends with wxID_OK.
    void OnOK(wxCommandEvent& event) override;
    // Refits the dialog to its panel.
    void paramsPanelLayoutCallback();
};

}  // namespace OrvaneWidgets
