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

// What every parameter window offers its owner. A window hosts one parameter panel; the
// operations forward to it.
class OrvaneParamsWindow {
public:
    OrvaneParamsWindow() : m_pParamsPanel(nullptr) {}
    // Owners may hold a window through this interface and delete it through it.
    virtual ~OrvaneParamsWindow() {}

    virtual const std::vector<any_map>& getDescriptors() const;
    virtual void setParamsChangedCallback(boost::function<void()> callback);
    virtual void setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager);
    virtual void setParameters(const any_map& parameters);
    // The panel's root map.
    virtual const any_map& getParameters() const;
    virtual bool showParameter(const std::vector<std::string>& path);
    virtual wxWindow* getParameterMainWidget(const std::vector<std::string>& path) const;
    virtual OrvaneParamsPanel* getParamsPanel() { return m_pParamsPanel; }
    // Themes the window itself when a layout is set, then hands the layout to the panel.
    virtual void setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout);
    virtual void closeChildWindows();

protected:
    // The window that hosts the panel.
    virtual wxWindow* getParamsWindow() = 0;
    // Makes the panel inside `parent` from the dialog arguments (the style record's truth
    // values become the panel's flag word), themes the window and the panel, and loads the
    // descriptors and parameters; `layoutCallback` refits the window to its panel.
    void createParamsPanel(wxWindow* parent, const std::vector<any_map>& descriptors,
                           const any_map& parameters, const ParamDescriptorGUIStyle& guiStyle,
                           const wxString& resourcesPath,
                           boost::shared_ptr<ci::UnitsManager> unitsManager,
                           boost::shared_ptr<OrvaneGraphicLayout> layout,
                           ButtonCallback buttonCallback, boost::function<void()> layoutCallback);

    OrvaneParamsPanel* m_pParamsPanel;
};

// The row of OK and Cancel buttons that both parameter dialogs show below their panel, on a
// panel of its own.
class OrvaneParamsDlgButtons {
public:
    wxButton* getOkButton() const { return m_okButton; }
    wxButton* getCancelButton() const { return m_cancelButton; }

protected:
    OrvaneParamsDlgButtons();

    // Makes the panel in `dialog`: the OK and Cancel buttons (stock labels) between two
    // spacers.
    void createButtonsPanel(wxWindow* dialog);
    // Hides the row when every descriptor is read-only (and so for an empty list); themes it
    // when a layout is set.
    void finishButtonsRow(const std::vector<any_map>& descriptors,
                          const boost::shared_ptr<OrvaneGraphicLayout>& layout);
    // The first button of the row with the id wxID_OK becomes its dialog's default button (the
    // scrolled dialog in every build, the plain one in the Windows build).
    void makeOkButtonDefault();

    wxPanel* m_buttonsPanel;
    wxStdDialogButtonSizer* m_buttonsSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
};

// The dialog's frame: an empty upper area and a row of OK and Cancel buttons.
class OrvaneParamsDlgBase : public wxDialog, public OrvaneParamsDlgButtons {
public:
    OrvaneParamsDlgBase(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                        const wxSize& size, long style);
    ~OrvaneParamsDlgBase() override;

protected:
    wxBoxSizer* m_mainSizer;

private:
    // Bound to the OK button; lets the event go on.
    virtual void OnOK(wxCommandEvent& event);
};

class OrvaneParamsDlg : public OrvaneParamsWindow, public OrvaneParamsDlgBase {
public:
    OrvaneParamsDlg(wxWindow* parent, const std::vector<any_map>& descriptors,
                    const any_map& parameters, long style, const ParamDescriptorGUIStyle& guiStyle,
                    const wxString& resourcesPath, boost::shared_ptr<ci::UnitsManager> unitsManager,
                    boost::shared_ptr<OrvaneGraphicLayout> layout, ButtonCallback buttonCallback);
    ~OrvaneParamsDlg() override;

    virtual bool selectInputContent(const std::vector<std::string>& path);

protected:
    wxWindow* getParamsWindow() override { return this; }

private:
    // Every control hands its value to the panel, then the modal run ends with wxID_OK.
    void OnOK(wxCommandEvent& event) override;
    // The panel's layout callback: refits the dialog to its panel.
    void paramsPanelLayoutCallback();
};

}  // namespace OrvaneWidgets
