#pragma once
// Helpers of the tests of the list and nested-map editors: a parameter panel in a shown frame
// whose changes are recorded in order, the widget library's resources folder, and user input
// on list controls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <wx/gbsizer.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <ci/any_map.h>
#include <ci/descriptors.h>
#include <ci/math/vec.h>

#include "panels/params_panel.h"

#include "controls_creator.h"

#include "support.h"

namespace editors_test {

using namespace OrvaneWidgets;
using namespace panels_test;

// The repository's resources folder (icons under "Icons/").
inline std::string resourcesFolder() {
    std::string file = __FILE__;
    for (int i = 0; i < 3; ++i)
        file = file.substr(0, file.find_last_of('/'));
    return file + "/resources";
}

inline std::string currentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

inline any_map mapDescriptor(const std::string& bind, const std::wstring& name,
                             const std::string& id, const std::vector<any_map>& sub,
                             const std::string& style) {
    any_map d = descriptor("parameter_map", bind, name);
    if (!id.empty())
        d[ci::kDescriptorName] = id;
    d["parameter_map"] = sub;
    if (!style.empty())
        d["parameter_map_style"] = style;
    return d;
}

// A panel in a shown frame. Every bind its editors report and every notification of the
// owner is recorded, in order; the owner's notification records the root map as it was then.
class PanelFixture : public ::testing::Test {
protected:
    explicit PanelFixture(int subPanelMode = 0, const wxString& resources = wxString()) {
        ParamDescriptorGUIStyle style{0, subPanelMode, 0, 5, 5, false, false, false, false};
        m_panel = new OrvaneParamsPanel(m_host.get(), -1, wxDefaultPosition, wxDefaultSize,
                                        wxTAB_TRAVERSAL, 0, 0, subPanelMode, 5, 5,
                                        "OrvaneParamsPanel", style, ButtonCallback());
        m_panel->setResourcesPath(resources);
        m_panel->getControlsCreator().setChangedCallback([this](const std::string& bind) {
            m_reported.push_back(bind);
            m_panel->parameterChanged(bind);
        });
        m_panel->setParamsChangedCallback([this]() { m_notified.push_back(m_panel->rootMap()); });
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_panel, 1, wxEXPAND);
        m_host.get()->SetSizer(sizer);
    }

    void show(const std::vector<any_map>& descriptors, const any_map& values) {
        m_panel->setDescriptors(descriptors, values);
        m_host.get()->Layout();
        pump();
    }

    template <typename T>
    T* gui(const std::string& bind) {
        std::map<std::string, ParamDescriptorGUIPtr>::const_iterator it =
            m_panel->getGUIs().find(bind);
        return it == m_panel->getGUIs().end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }

    HostFrame m_host;
    OrvaneParamsPanel* m_panel;
    std::vector<std::string> m_reported;
    std::vector<any_map> m_notified;
};

// A value written out with its type, nested maps and lists included, so that two values compare
// exactly (no number conversion, no text-width conversion) and a difference reads plainly.
inline std::string dump(const boost::any& value);

template <typename T, size_t N>
std::string showVec(const char* tag, const T* v) {
    std::ostringstream out;
    out << tag << "(";
    for (size_t i = 0; i < N; ++i)
        out << (i ? "," : "") << v[i];
    out << ")";
    return out.str();
}

inline std::string dump(const boost::any& value) {
    using namespace ci::math;
    std::ostringstream out;
    if (value.empty())
        return "<empty>";
    if (const bool* v = boost::any_cast<bool>(&value))
        out << "b:" << (*v ? "true" : "false");
    else if (const int* v = boost::any_cast<int>(&value))
        out << "i:" << *v;
    else if (const long* v = boost::any_cast<long>(&value))
        out << "l:" << *v;
    else if (const float* v = boost::any_cast<float>(&value))
        out << "f:" << *v;
    else if (const double* v = boost::any_cast<double>(&value))
        out << "d:" << *v;
    else if (const std::string* v = boost::any_cast<std::string>(&value))
        out << "s'" << *v << "'";
    else if (const std::wstring* v = boost::any_cast<std::wstring>(&value))
        out << "w'" << wxString(*v).utf8_string() << "'";
    else if (const any_map* v = boost::any_cast<any_map>(&value)) {
        out << "{";
        for (const auto& entry : *v)
            out << entry.first << "=" << dump(entry.second) << "; ";
        out << "}";
    } else if (const std::vector<boost::any>* v =
                   boost::any_cast<std::vector<boost::any>>(&value)) {
        out << "[";
        for (const boost::any& e : *v)
            out << dump(e) << ", ";
        out << "]";
    } else if (const std::vector<any_map>* v = boost::any_cast<std::vector<any_map>>(&value)) {
        out << "rows[";
        for (const any_map& e : *v)
            out << dump(e) << ", ";
        out << "]";
    } else if (const std::vector<std::string>* v =
                   boost::any_cast<std::vector<std::string>>(&value)) {
        out << "ss[";
        for (const std::string& e : *v)
            out << e << ", ";
        out << "]";
    } else if (const std::vector<std::wstring>* v =
                   boost::any_cast<std::vector<std::wstring>>(&value)) {
        out << "ws[";
        for (const std::wstring& e : *v)
            out << wxString(e).utf8_string() << ", ";
        out << "]";
    } else if (const vec2<float>* v = boost::any_cast<vec2<float>>(&value))
        out << showVec<float, 2>("v2f", v->v);
    else if (const vec3<float>* v = boost::any_cast<vec3<float>>(&value))
        out << showVec<float, 3>("v3f", v->v);
    else if (const vec4<float>* v = boost::any_cast<vec4<float>>(&value))
        out << showVec<float, 4>("v4f", v->v);
    else if (const vec2<int>* v = boost::any_cast<vec2<int>>(&value))
        out << showVec<int, 2>("v2i", v->v);
    else if (const std::pair<vec4<float>, float>* v =
                 boost::any_cast<std::pair<vec4<float>, float>>(&value))
        out << "gain(" << showVec<float, 4>("v4f", v->first.v) << "," << v->second << ")";
    else if (const std::pair<float, float>* v = boost::any_cast<std::pair<float, float>>(&value))
        out << "ff(" << v->first << "," << v->second << ")";
    else
        out << "<" << value.type().name() << ">";
    return out.str();
}

inline std::string dump(const any_map& map) { return dump(boost::any(map)); }

// The texts of column 0, top to bottom.
inline std::vector<std::wstring> rows(wxListCtrl* list) {
    std::vector<std::wstring> out;
    for (int i = 0; i < list->GetItemCount(); ++i)
        out.push_back(list->GetItemText(i, 0).ToStdWstring());
    return out;
}

inline long selectedRow(wxListCtrl* list) {
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// What a user's click on a row does: the row becomes selected and the list reports it.
inline void selectRow(wxListCtrl* list, long row) {
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    pump();
}

// A rename in place: the list reports the end of the edit, then takes the new text, as the
// toolkit does when the handler lets the edit through.
inline void renameRow(wxListCtrl* list, long row, const wxString& text) {
    wxListEvent e(wxEVT_LIST_END_LABEL_EDIT, list->GetId());
    e.SetEventObject(list);
    e.m_itemIndex = row;
    e.m_item.SetId(row);
    e.m_item.SetText(text);
    list->ProcessWindowEvent(e);
    if (e.IsAllowed())
        list->SetItemText(row, text);
}

template <typename T>
const T& as(const boost::any& value) {
    const T* held = boost::any_cast<T>(&value);
    static const T none{};
    EXPECT_NE(held, nullptr) << "held type: " << value.type().name();
    return held ? *held : none;
}

}  // namespace editors_test
