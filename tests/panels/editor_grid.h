/*
 * Turns descriptor maps into live editors placed at a chosen row, so that a test can drive their
 * controls and then check cells, spans, values and reported binds. One panel, sizer and creator
 * serve all editors a test builds through the fixture, so each editor needs a row of its own and
 * its controls join those built before.
 */
#pragma once
// What the numeric, vector and file editor tests share: a panel with an empty grid and a
// controls creator whose editors report their binds, in order, to `m_reported`.
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>

#include "controls_creator.h"

#include "support.h"

namespace panels_test {

inline any_map editorDescriptor(const std::string& type, const std::string& bind,
                                const std::wstring& name, const any_map& more = any_map()) {
    // The arguments win over the same keys in `more`; an empty `name` keeps the name found there.
    any_map d = more;
    d["type"] = type;
    d["bind"] = bind;
    if (!name.empty())
        d["name"] = name;
    return d;
}

// The source tree's resources folder (the editors' images).
inline wxString sourceResourcesFolder() {
    wxFileName source(__FILE__);
    // Two removals climb out of panels and tests: tests/panels becomes resources beside tests.
    source.RemoveLastDir();
    source.RemoveLastDir();
    source.AppendDir("resources");
    return source.GetPath();
}

class EditorGrid : public ::testing::Test {
protected:
    EditorGrid()
        : m_panel(new wxPanel(m_host.get(), -1)),
          m_sizer(new wxGridBagSizer(0, 0)),
          m_style{0, 0, 0, 5, 5, false, true, true, false},
          m_creator(m_panel, m_sizer, m_style,
                    [this](const std::string& bind) { m_reported.push_back(bind); },
                    OrvaneWidgets::ButtonCallback(), nullptr, sourceResourcesFolder()) {
        m_panel->SetSizer(m_sizer);
    }

    // Gives null when the editor made is not a `T`, so callers assert the result first.
    template <typename T = OrvaneWidgets::ParamDescriptorGUI>
    boost::shared_ptr<T> build(const any_map& d, int alternatives = -1, int row = 0) {
        OrvaneWidgets::ParamDescriptorGUIPtr gui =
            m_creator.createParamDescriptorGUI(d, alternatives);
        gui->createGUI(m_panel, m_sizer, m_style, row, 0);
        m_panel->Layout();
        return boost::dynamic_pointer_cast<T>(gui);
    }

    wxGBPosition cellOf(wxWindow* w) { return m_sizer->GetItemPosition(w); }
    wxGBSpan spanOf(wxWindow* w) { return m_sizer->GetItemSpan(w); }

    // Members are built in this order: the panel needs the host, and the creator needs the panel,
    // sizer and style.
    HostFrame m_host;
    wxPanel* m_panel;
    wxGridBagSizer* m_sizer;
    OrvaneWidgets::ParamDescriptorGUIStyle m_style;
    OrvaneWidgets::ControlsCreator m_creator;
    std::vector<std::string> m_reported;
};

}  // namespace panels_test
