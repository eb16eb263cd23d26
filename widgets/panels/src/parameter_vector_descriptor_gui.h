#pragma once
// Editor of a "parameter_vector" parameter: a vector of element values of one kind. Each element
// is shown by a control built from the element descriptor ("parameter_map") in a child
// parameter panel, framed by a titled box unless "parameter_map_style" says otherwise.
//
// An element is either a map with an optional "name" (appended to the control's label) and an
// optional "value", or the element's value itself (a plain value). What the editor reports keeps
// each element's form: an edited map element gets the new value under "value", an edited plain
// element becomes the new value, and every element the user did not edit stays as it was set, so
// a vector it reported can be set again as it is.
#include <string>
#include <vector>

#include <wx/string.h>

#include "panels/param_descriptor_gui.h"

namespace OrvaneWidgets {

class OrvaneParamsPanel;

class ParameterVectorDescriptorGUI : public ParamDescriptorGUI {
public:
    ParameterVectorDescriptorGUI(const ParamDescriptorGUIArgs& args, const wxString& resourcesPath);

    // Anything but a vector of values becomes "default", or an empty vector.
    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    void changed() override;

    // The child panel, once createGUI made it.
    OrvaneParamsPanel* getSubPanel() const { return m_pSubPanel; }

private:
    wxString m_resourcesPath;
    OrvaneParamsPanel* m_pSubPanel;
    // The elements the child panel was last filled from, and the child panel's values right
    // after: an element whose value still equals what it was shown with is left as it was.
    std::vector<boost::any> m_shownElements;
    any_map m_shownValues;
};

}  // namespace OrvaneWidgets
