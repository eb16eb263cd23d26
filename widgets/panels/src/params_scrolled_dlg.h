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
class wxScrolledWindow;

namespace OrvaneWidgets {

class OrvaneScrollBar;

// The dialog's frame: a scrolled window between two custom scroll bars, above a row of OK and
// Cancel buttons.
class OrvaneParamsScrolledDlgBase : public wxDialog, public OrvaneParamsDlgButtons {
public:
    OrvaneParamsScrolledDlgBase(wxWindow* parent, int id, const wxString& title,
                                const wxPoint& pos, const wxSize& size, long style);
    ~OrvaneParamsScrolledDlgBase() override;

    wxScrolledWindow* getScrolledWindow() const { return m_scrolledWindow; }
    OrvaneScrollBar* getVScrollBar() const { return m_vScrollBar; }
    OrvaneScrollBar* getHScrollBar() const { return m_hScrollBar; }

protected:
    wxBoxSizer* m_mainSizer;
    wxScrolledWindow* m_scrolledWindow;
    OrvaneScrollBar* m_vScrollBar;
    OrvaneScrollBar* m_hScrollBar;

private:
    // Bound to the OK button; lets the event go on.
    virtual void OnOK(wxCommandEvent& event);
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

    // Scrolls the parameter's top-left corner into view, then lets the panel show it.
    bool showParameter(const std::vector<std::string>& path) override;

protected:
    wxWindow* getParamsWindow() override { return this; }

private:
    // Every control hands its value to the panel; the dialog's own OK handling then ends the run.
    void OnOK(wxCommandEvent& event) override;
    // The panel's layout callback: refits the dialog to its panel.
    void paramsPanelLayoutCallback();
};

}  // namespace OrvaneWidgets
