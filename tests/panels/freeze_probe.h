#pragma once
// What the tests of a panel's freezing share with the Windows build's test program
// (tests/win32/widgets_host.cpp): a panel that counts its freezes, and a small descriptor list.
#include <string>
#include <vector>

#include <ci/any_map.h>

#include "panels/params_panel.h"

namespace panels_probe {

inline const OrvaneWidgets::ParamDescriptorGUIStyle kPlainStyle{0, 0, 0, 5, 5,
                                                                false, false, false, false};

// A parameter panel that counts how often it is frozen by itself (a freeze inside a window that
// is frozen already does not count again).
class FreezeCountingPanel : public OrvaneWidgets::OrvaneParamsPanel {
public:
    explicit FreezeCountingPanel(wxWindow* parent)
        : OrvaneParamsPanel(parent, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 0, 0,
                            0, 5, 5, "OrvaneParamsPanel", kPlainStyle,
                            OrvaneWidgets::ButtonCallback()) {}
    int freezes = 0;

protected:
    void DoFreeze() override {
        ++freezes;
        OrvaneParamsPanel::DoFreeze();
    }
};

// Two text parameters, "name" (default "a") and "note" (default "b").
inline std::vector<any_map> twoTexts() {
    std::vector<any_map> list;
    for (const char* bind : {"name", "note"}) {
        const std::string b(bind);
        list.push_back(any_map{{"type", std::string("string")},
                               {"bind", b},
                               {"name", std::wstring(b.begin(), b.end())},
                               {"default", std::string(b == "name" ? "a" : "b")}});
    }
    return list;
}

// New values for both.
inline any_map twoTextValues() {
    return any_map{{"name", std::string("x")}, {"note", std::string("y")}};
}

}  // namespace panels_probe
