/*
 * Shows a vector of values in one child parameter panel, where the decimal index of an element is
 * the bind of its control. set turns the elements into copies of the element descriptor, one per
 * index, and a map of their values, then keeps both the elements and what the panel held after
 * loading. changed compares the panel's map with that snapshot, rewrites just the elements that
 * differ and passes the notification on to the base class. Both reach the panel only after
 * createGUI has made it; before that, set just stores the value.
 */
#include "parameter_vector_descriptor_gui.h"

#include <cstdlib>
#include <vector>

#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <ci/compare.h>
#include <ci/param.h>
#include <controls/graphic_layout.h>

#include "panels/params_panel.h"

#include "controls_creator.h"
#include "layout_helpers.h"

namespace OrvaneWidgets {

namespace {

typedef std::vector<boost::any> Values;

std::string keyOf(size_t index) { return std::to_string(index); }

// The element index a child-panel key names, or -1.
long indexOf(const std::string& key) {
    // The digits test comes first because strtol would accept a sign and turn other text into 0.
    // Without it a key such as "__descriptor_name__" would be taken for element 0.
    if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::strtol(key.c_str(), nullptr, 10);
}

// Two elements show the same: both maps, the same wide "name" (or none), equal "value"s where
// both have one; or both plain values, equal under the element descriptor.
bool sameElement(const boost::any& a, const boost::any& b, const any_map& elementDescriptor) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so maps and
    // plain values can be told apart here.
    const any_map* ma = boost::any_cast<any_map>(&a);
    const any_map* mb = boost::any_cast<any_map>(&b);
    if (!ma && !mb)
        return (a.empty() && b.empty()) || ci::equal(a, b, elementDescriptor);
    if (!ma || !mb)
        return false;
    any_map::const_iterator na = ma->find("name"), nb = mb->find("name");
    // A "name" that is not a std::wstring counts as no name.
    const std::wstring* wa = na != ma->end() ? boost::any_cast<std::wstring>(&na->second) : nullptr;
    const std::wstring* wb = nb != mb->end() ? boost::any_cast<std::wstring>(&nb->second) : nullptr;
    if ((wa == nullptr) != (wb == nullptr) || (wa && *wa != *wb))
        return false;
    any_map::const_iterator va = ma->find("value"), vb = mb->find("value");
    if (va != ma->end() && vb != mb->end())
        return ci::equal(va->second, vb->second, elementDescriptor);
    return true;
}

}  // namespace

ParameterVectorDescriptorGUI::ParameterVectorDescriptorGUI(const ParamDescriptorGUIArgs& args,
                                                           const wxString& resourcesPath)
    : ParamDescriptorGUI(args.withoutAlternatives()),
      m_resourcesPath(resourcesPath),
      m_pSubPanel(nullptr) {}

// Tests the type of the whole value only; the elements are not looked at. An empty boost::any
// fails the cast too, so it also ends up as the default.
void ParameterVectorDescriptorGUI::checkValue(boost::any& value) const {
    if (boost::any_cast<Values>(&value))
        return;
    Values def;
    ci::get_param<Values>("default", m_descriptor, def);
    value = def;
}

void ParameterVectorDescriptorGUI::set(const boost::any& value) {
    boost::any copy = value;
    checkValue(copy);
    // This reference cast would throw on a wrong type, which checkValue has just ruled out. The
    // reference points into copy, so copy must stay unchanged until the end.
    const Values& elements = boost::any_cast<const Values&>(copy);
    any_map elementDescriptor;
    ci::get_param<any_map>("parameter_map", m_descriptor, elementDescriptor);

    // Returning early leaves the child controls in place instead of rebuilding them. m_value is
    // also what changed stores, so setting back a vector the editor has just reported ends here.
    if (const Values* held = boost::any_cast<Values>(&m_value)) {
        if (held->size() == elements.size()) {
            bool same = true;
            for (size_t i = 0; i < elements.size() && same; ++i)
                same = sameElement(elements[i], (*held)[i], elementDescriptor);
            if (same)
                return;
        }
    }

    std::vector<any_map> descriptors;
    any_map values;
    std::wstring baseName;
    ci::get_param("name", elementDescriptor, baseName);
    for (size_t i = 0; i < elements.size(); ++i) {
        // With base name "Gain", the elements {name "Left", value 2} and 5 give bind "0" labelled
        // "Gain - Left" and bind "1" labelled "Gain", with the values {"0": 2, "1": 5}.
        const std::string key = keyOf(i);
        any_map d = elementDescriptor;
        d["bind"] = key;
        if (const any_map* element = boost::any_cast<any_map>(&elements[i])) {
            std::wstring name;
            ci::get_param("name", *element, name);
            if (!name.empty())
                d["name"] = baseName.empty() ? name : baseName + L" - " + name;
            any_map::const_iterator v = element->find("value");
            if (v != element->end())
                values[key] = v->second;
        } else if (!elements[i].empty()) {
            values[key] = elements[i];  // a plain value
        }
        // An element without a value still gets its descriptor, so the control indexes stay in
        // step with the element indexes.
        descriptors.push_back(d);
    }
    if (m_pSubPanel) {
        m_pSubPanel->setDescriptors(descriptors, values);
        m_shownElements = elements;
        // Read back after loading, because the panel stores what its editors report, which may
        // differ from what was passed in. Comparing with the raw values would make such a
        // difference look like a user's edit.
        m_shownValues = m_pSubPanel->rootMap();
    }
    m_value = copy;
}

// Leaves corner as it was when there is no panel yet.
void ParameterVectorDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_pSubPanel)
        corner = m_pSubPanel->GetPosition();
}

void ParameterVectorDescriptorGUI::enableInputs(bool enable) {
    if (m_pSubPanel)
        m_pSubPanel->enableInputs(enable);
}

void ParameterVectorDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                             const ParamDescriptorGUIStyle& style, int row,
                                             int col) {
    wxSize size = wxDefaultSize;
    ci::get_param<wxSize>("size", m_descriptor, size);
    ParamDescriptorGUIStyle local = style;
    ci::get_param<bool>("center_horizontal", m_descriptor, local.m_bCenterHorizontal);
    ci::get_param<bool>("center_vertical", m_descriptor, local.m_bCenterVertical);
    const int border = style.m_controlsBorder;

    m_pSubPanel = new OrvaneParamsPanel(parent, -1, wxDefaultPosition, size, wxTAB_TRAVERSAL, 0,
                                        style.m_flow, style.m_subPanelsMode,
                                        style.m_controlsBorder, style.m_notebookBorder,
                                        "OrvaneParamsPanel", local, m_buttonCallback);
    m_pSubPanel->SetBackgroundColour(parent->GetBackgroundColour());
    // The cast gives null when the parent is not a parameter panel; the child then does its layout
    // as the top of its own tree.
    m_pSubPanel->setParentParamsPanel(dynamic_cast<OrvaneParamsPanel*>(parent));
    m_pSubPanel->setResourcesPath(m_resourcesPath);
    m_pSubPanel->setParamsChangedCallback([this]() { changed(); });
    m_pSubPanel->setUnitsManager(m_pUnitsManager);
    m_pSubPanel->setDescriptors(std::vector<any_map>(), any_map());

    std::string frameStyle = "static_box";
    ci::get_param("parameter_map_style", m_descriptor, frameStyle);
    wxSizer* frame;
    if (frameStyle == "static_box") {
        std::wstring title;
        ci::get_param("name", m_descriptor, title);
        wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
        if (boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout())
            layout->initControl(box->GetStaticBox());
        frame = box;
    } else {
        frame = new wxBoxSizer(wxVERTICAL);
    }
    const int flags = local.m_bCenterHorizontal
                          ? wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxALL
                          : wxEXPAND | wxALL;
    addToGrid(sizer, frame, wxGBPosition(row, col), wxGBSpan(1, 4), flags, border);
    // The frame is a vertical box: only the horizontal centring applies.
    frame->Add(m_pSubPanel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, border);
    // These must agree with the wxGBSpan(1, 4) the frame was added with.
    m_usedRows = 1;
    m_usedCols = 4;
}

void ParameterVectorDescriptorGUI::changed() {
    if (m_pSubPanel) {
        // The elements as set gave them (and the length), each one whose value the user edited
        // in its own form: a map ("name" included) with the new "value", a plain value replaced
        // by the new one. set reads back what is stored here.
        const any_map& root = m_pSubPanel->rootMap();
        any_map elementDescriptor;
        ci::get_param<any_map>("parameter_map", m_descriptor, elementDescriptor);
        // Starts from the snapshot and not from m_value, so an edit the user takes back restores
        // the original element.
        Values elements = m_shownElements;
        for (const auto& entry : root) {
            const long index = indexOf(entry.first);
            // Skips keys that are no index and indexes past the end, such as "3" when three
            // elements were set.
            if (index < 0 || index >= static_cast<long>(elements.size()))
                continue;
            any_map::const_iterator shown = m_shownValues.find(entry.first);
            if (shown != m_shownValues.end() &&
                ci::equal(entry.second, shown->second, elementDescriptor))
                continue;
            if (any_map* element = boost::any_cast<any_map>(&elements[index]))
                (*element)["value"] = entry.second;
            else
                elements[index] = entry.second;
        }
        // Stored before the base class runs, so the new vector is in place when the change is
        // passed on.
        m_value = elements;
    }
    ParamDescriptorGUI::changed();
}

}  // namespace OrvaneWidgets
