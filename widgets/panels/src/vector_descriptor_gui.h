#pragma once
// Editors of two- and three-component float vectors ("point2", "vec2", "vec3"): a name label
// followed by one complete float editor per component, each built from a copy of the vector's
// descriptor (so "min", "max", "unit", "control_type" and the rest apply to every component).
// A component's edit is reported as an edit of the whole vector.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "panels/param_descriptor_gui.h"

class wxStaticText;

namespace OrvaneWidgets {

class FloatDescriptorGUI;

class FloatVecDescriptorGUI : public ParamDescriptorGUI {
public:
    FloatVecDescriptorGUI(const ParamDescriptorGUIArgs& args, int dimension);

    void getTopLeftCorner(wxPoint& corner) const override;
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    // The component editors, in order, and the name label (null until createGUI made it).
    const std::vector<boost::shared_ptr<FloatDescriptorGUI>>& getComponents() const {
        return m_components;
    }
    wxStaticText* getNameLabel() const { return m_pNameLabel; }

protected:
    // Per-component limits from "min" and "max" held as the vector type of this dimension.
    void getLimits(std::vector<float>& mins, std::vector<float>& maxs) const;

    template <typename V>
    void checkVector(boost::any& value) const;
    template <typename V>
    void setHelper(const boost::any& value);
    template <typename V>
    void getHelper();

private:
    // Changed callback of every component: the vector reports itself.
    void subParamChanged(const std::string& bind);

    // Names of the components: "X", "Y", "Z", "W".
    static const std::vector<std::wstring> m_subLabels;

    std::vector<boost::shared_ptr<FloatDescriptorGUI>> m_components;
    int m_dimension;
    wxStaticText* m_pNameLabel;
};

class FloatVec2DescriptorGUI : public FloatVecDescriptorGUI {
public:
    explicit FloatVec2DescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void changed() override;
};

class FloatVec3DescriptorGUI : public FloatVecDescriptorGUI {
public:
    explicit FloatVec3DescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void changed() override;
};

}  // namespace OrvaneWidgets
