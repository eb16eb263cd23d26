#pragma once
// The editor of "plot" parameters: one plot control in the panel's grid, shown read-only. A new
// value rebuilds the shown plot unless its "__seed__" equals the shown plot's seed.
#include "panels/param_descriptor_gui.h"

namespace OrvaneWidgets {

class PlotDescriptorGUIControl;

class PlotDescriptorGUI : public ParamDescriptorGUI {
public:
    PlotDescriptorGUI(const std::map<std::string, boost::any>& descriptor,
                      ChangedCallback changedCallback, ButtonCallback buttonCallback,
                      boost::shared_ptr<ci::UnitsManager> unitsManager, int alternatives,
                      bool unused);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    void changed() override;

    PlotDescriptorGUIControl* m_control;
};

}  // namespace OrvaneWidgets
