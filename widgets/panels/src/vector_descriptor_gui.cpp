/*
 * Splits a float vector into single float editors and joins their values back into one. The
 * constructor builds the component editors, but controls appear only in createGUI(). A value
 * arriving through set() is forced to the vector type, spread over the components and stored. An
 * edit goes the other way: subParamChanged() calls the virtual changed(), which rebuilds the
 * vector from the components before the base class's changed() runs. The concrete classes pick the
 * vector type for the templates, and it must match the dimension they pass to the constructor.
 */
#include "vector_descriptor_gui.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <ci/math/vec.h>
#include <ci/param.h>

#include <controls/graphic_layout.h>

#include "controls_creator.h"
#include "layout_helpers.h"
#include "numeric_descriptor_gui.h"

namespace OrvaneWidgets {

namespace {

// The stored type must be exactly V. A missing entry or another type gives false and leaves `out`
// as it was, so callers put their fallback there first.
template <typename V>
bool readVector(const std::map<std::string, boost::any>& d, const char* key, V& out) {
    std::map<std::string, boost::any>::const_iterator it = d.find(key);
    if (it == d.end())
        return false;
    const V* v = boost::any_cast<V>(&it->second);
    if (!v)
        return false;
    out = *v;
    return true;
}

template <typename V>
V zeros() {
    V v;
    for (float& f : v.v)
        f = 0.0f;
    return v;
}

// A limit that is missing or not a V leaves its list untouched. `n` must not exceed the number of
// floats in V.
template <typename V>
void limitsOf(const std::map<std::string, boost::any>& d, int n, std::vector<float>& mins,
              std::vector<float>& maxs) {
    V v;
    if (readVector(d, "min", v))
        mins.assign(v.v, v.v + n);
    if (readVector(d, "max", v))
        maxs.assign(v.v, v.v + n);
}

}  // namespace

const std::vector<std::wstring> FloatVecDescriptorGUI::m_subLabels = {L"X", L"Y", L"Z", L"W"};

FloatVecDescriptorGUI::FloatVecDescriptorGUI(const ParamDescriptorGUIArgs& args, int dimension)
    : ParamDescriptorGUI(args),
      m_dimension(dimension),
      m_pNameLabel(nullptr) {
    std::vector<float> mins, maxs;
    getLimits(mins, maxs);
    for (int i = 0; i < dimension; ++i) {
        // The copy still holds the vector's own "min" and "max". They are replaced below only
        // where a per-component limit was read, so a limit of another type, such as a single
        // float, reaches every component unchanged. With a vec3 "min" of (0, 1, 2), component 1
        // gets 1.
        std::map<std::string, boost::any> component = m_descriptor;
        component["type"] = std::string("float");
        component["bind"] = std::to_string(i);
        component["name"] = i < static_cast<int>(m_subLabels.size()) ? m_subLabels[i]
                                                                     : std::wstring(L"-");
        if (i < static_cast<int>(mins.size()))
            component["min"] = mins[i];
        if (i < static_cast<int>(maxs.size()))
            component["max"] = maxs[i];
        // The callback keeps a plain `this`, so a component must not report after this editor is
        // gone.
        const ParamDescriptorGUIArgs componentArgs{
            component, [this](const std::string& bind) { subParamChanged(bind); },
            ButtonCallback(), m_pUnitsManager, -1};
        m_components.push_back(
            boost::shared_ptr<FloatDescriptorGUI>(new FloatDescriptorGUI(componentArgs, true)));
    }
}

void FloatVecDescriptorGUI::getLimits(std::vector<float>& mins, std::vector<float>& maxs) const {
    mins.clear();
    maxs.clear();
    switch (m_dimension) {
    case 2:
        limitsOf<ci::math::vec2<float>>(m_descriptor, 2, mins, maxs);
        break;
    case 3:
        limitsOf<ci::math::vec3<float>>(m_descriptor, 3, mins, maxs);
        break;
    case 4:
        limitsOf<ci::math::vec4<float>>(m_descriptor, 4, mins, maxs);
        break;
    // Other dimensions leave both lists empty, and the components keep the copied limits.
    default:
        break;
    }
}

// Before createGUI() there is no label and `corner` stays as the caller set it.
void FloatVecDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_pNameLabel)
        corner = m_pNameLabel->GetPosition();
}

void FloatVecDescriptorGUI::enableInputs(bool enable) {
    for (const auto& component : m_components)
        component->enableInputs(enable);
}

void FloatVecDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                      const ParamDescriptorGUIStyle& style, int row, int col) {
    bool compact = false;
    ci::get_param<bool>("compact", m_descriptor, compact);
    wxSize labelSize;
    getSize(m_descriptor, "label_size", labelSize);
    std::wstring name;
    ci::get_param("name", m_descriptor, name);

    // The name label is made also without a name, so that the components keep their columns.
    m_pNameLabel =
        new wxStaticText(parent, -1, name, wxPoint(0, -100), labelSize, 0, "staticText");
    if (boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout())
        m_pNameLabel->SetForegroundColour(layout->getSettings().m_labelColour);
    wxGridBagSizer* labelSizer = new wxGridBagSizer(0, 0);
    addToGrid(labelSizer, m_pNameLabel, wxGBPosition(0, 0), wxGBSpan(1, 1),
              wxALIGN_CENTER_VERTICAL | wxALL, style.m_controlsBorder);
    addToGrid(sizer, labelSizer, wxGBPosition(row, col), wxGBSpan(1, 1), wxALIGN_CENTER_VERTICAL,
              0);

    // One column stays free under a type choice.
    const int c = m_alternatives == 1 ? 2 : 1;
    wxBoxSizer* row_ = compact ? new wxBoxSizer(wxHORIZONTAL) : nullptr;
    for (size_t i = 0; i < m_components.size(); ++i) {
        wxGridBagSizer* cell = new wxGridBagSizer(0, 0);
        // The controls creator has to be handed on before the component builds its controls.
        m_components[i]->init(m_pControlsCreator);
        m_components[i]->createGUI(parent, cell, style, 0, 0);
        if (compact)
            row_->Add(cell, 0, wxALIGN_CENTER_VERTICAL, 0);
        else
            addToGrid(sizer, cell, wxGBPosition(row, col + c + static_cast<int>(i)),
                      wxGBSpan(1, 1),
                      i == 0 ? (wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT) : wxALIGN_CENTER_VERTICAL,
                      0);
    }
    if (compact)
        addToGrid(sizer, row_, wxGBPosition(row, col + c), wxGBSpan(1, 1), wxALIGN_CENTER_VERTICAL,
                  0);
    m_usedRows = 1;
    // Counted from `col`: with c = 1 and three components, 4 columns are used, or 2 when compact,
    // where all components share one cell.
    m_usedCols = compact ? c + 1 : c + m_dimension;
}

// Which component changed doesn't matter, since changed() reads them all again.
void FloatVecDescriptorGUI::subParamChanged(const std::string& /*bind*/) { changed(); }

// A value that is not a V becomes the descriptor's "default", or zeros when that is not a V
// either.
template <typename V>
void FloatVecDescriptorGUI::checkVector(boost::any& value) const {
    if (boost::any_cast<V>(&value))
        return;
    V v = zeros<V>();
    readVector(m_descriptor, "default", v);
    value = v;
}

template <typename V>
void FloatVecDescriptorGUI::setHelper(const boost::any& value) {
    boost::any copy = value;
    checkVector<V>(copy);
    const V& v = boost::any_cast<const V&>(copy);
    if (static_cast<int>(m_components.size()) == m_dimension)
        for (int i = 0; i < m_dimension; ++i)
            m_components[i]->set(boost::any(v[i]));
    // Stored last and from the checked copy, so the value ends as the whole vector whatever the
    // component calls above set off.
    m_value = copy;
}

// Starts from the default so that a component holding no float keeps the default's number: default
// (1, 2, 3) with components 5, none, 7 gives (5, 2, 7).
template <typename V>
void FloatVecDescriptorGUI::getHelper() {
    V v = zeros<V>();
    readVector(m_descriptor, "default", v);
    if (static_cast<int>(m_components.size()) == m_dimension)
        for (int i = 0; i < m_dimension; ++i)
            if (const float* f = boost::any_cast<float>(&m_components[i]->get()))
                v[i] = *f;
    m_value = v;
}

FloatVec2DescriptorGUI::FloatVec2DescriptorGUI(const ParamDescriptorGUIArgs& args)
    : FloatVecDescriptorGUI(args, 2) {}

void FloatVec2DescriptorGUI::checkValue(boost::any& value) const {
    checkVector<ci::math::vec2<float>>(value);
}

void FloatVec2DescriptorGUI::set(const boost::any& value) {
    setHelper<ci::math::vec2<float>>(value);
}

void FloatVec2DescriptorGUI::changed() {
    // The vector must be rebuilt first, or the base class would still find the value from before
    // the edit.
    getHelper<ci::math::vec2<float>>();
    ParamDescriptorGUI::changed();
}

FloatVec3DescriptorGUI::FloatVec3DescriptorGUI(const ParamDescriptorGUIArgs& args)
    : FloatVecDescriptorGUI(args, 3) {}

void FloatVec3DescriptorGUI::checkValue(boost::any& value) const {
    checkVector<ci::math::vec3<float>>(value);
}

void FloatVec3DescriptorGUI::set(const boost::any& value) {
    setHelper<ci::math::vec3<float>>(value);
}

void FloatVec3DescriptorGUI::changed() {
    getHelper<ci::math::vec3<float>>();
    ParamDescriptorGUI::changed();
}

}  // namespace OrvaneWidgets
