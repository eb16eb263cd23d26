#pragma once
// The editor of "plot" parameters: one plot control in the panel's grid, shown read-only. A new
// value rebuilds the shown plot unless its "__seed__" equals the shown plot's seed.
#include "panels/param_descriptor_gui.h"

namespace OrvaneWidgets {

class PlotDescriptorGUIControl;

class PlotDescriptorGUI : public ParamDescriptorGUI {
public:
    PlotDescriptorGUI(const ParamDescriptorGUIArgs& args, bool unused);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    void changed() override;

    // The plot control, once createGUI made it.
    PlotDescriptorGUIControl* getControl() const { return m_control; }

private:
    PlotDescriptorGUIControl* m_control;
};

}  // namespace OrvaneWidgets
