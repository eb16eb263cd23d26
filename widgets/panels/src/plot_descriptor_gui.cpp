/*
 * Connects a "plot" parameter to its on-screen control. Values arrive through set, which stores
 * them and, once createGUI has made the control, parses them into a new input for it. The seed in
 * the value decides whether that parsing can be skipped.
 */
#include "plot_descriptor_gui.h"

#include <wx/gbsizer.h>

#include <ci/math/vec.h>
#include <ci/param.h>

#include "layout_helpers.h"
#include "plot_control.h"

namespace OrvaneWidgets {

PlotDescriptorGUI::PlotDescriptorGUI(const ParamDescriptorGUIArgs& args, bool)
    : ParamDescriptorGUI(args),
      m_control(nullptr) {}

void PlotDescriptorGUI::checkValue(boost::any&) const {}

// The value is stored in every case, even when the shown plot stays. If the plot has seed 7 and
// the new map also says 7, nothing is parsed; a value that is not a map or yields no seed always
// rebuilds.
void PlotDescriptorGUI::set(const boost::any& value) {
    m_value = value;
    if (!m_control)
        return;
    if (PlotInputPtr shown = m_control->getInput()) {
        if (const any_map* map = boost::any_cast<any_map>(&m_value)) {
            int seed = 0;
            if (ci::get_param<int>("__seed__", *map, seed) && seed == shown->m_seed)
                return;
        }
    }
    m_control->setInput(PlotInputPtr(new PlotDescriptorGUIControlInput(m_value)));
}

void PlotDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_control)
        corner = m_control->GetPosition();
}

void PlotDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                  const ParamDescriptorGUIStyle& style, int row, int col) {
    wxSize size(600, 300);
    std::map<std::string, boost::any>::const_iterator s = m_descriptor.find("size");
    if (s != m_descriptor.end()) {
        // The size may be a wxSize or a two-integer vector; another type keeps 600 by 300.
        if (const wxSize* sz = boost::any_cast<wxSize>(&s->second))
            size = *sz;
        else if (const ci::math::vec2<int>* v = boost::any_cast<ci::math::vec2<int>>(&s->second))
            size = wxSize(v->x(), v->y());
    }
    // The parent window owns the control and destroys it, so the class keeps a plain pointer.
    m_control = new PlotDescriptorGUIControl(parent, -1, wxPoint(0, -100), size, 0,
                                             "PlotDescriptorGUIControl");
    m_control->setUnitsManager(m_pUnitsManager);
    m_control->SetMinSize(size);
    m_control->setExpandable(true);
    addToGrid(sizer, m_control, wxGBPosition(row, col), wxGBSpan(1, 4),
              wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, style.m_controlsBorder);
    m_usedRows = 1;
    m_usedCols = 4;
}

void PlotDescriptorGUI::changed() {}

}  // namespace OrvaneWidgets
