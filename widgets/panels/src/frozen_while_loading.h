#pragma once
// A panel loading descriptors or values makes and changes many controls one after the other. The
// Windows build freezes the panel meanwhile (no control is drawn half made) and draws it once,
// when the load is done; the macOS build freezes nothing.
#include <wx/window.h>

#include <controls/build_target.h>

namespace OrvaneWidgets {

class FrozenWhileLoading {
public:
    // `freeze` is the caller's wish; whether it is honoured depends on the build.
    FrozenWhileLoading(wxWindow* window, bool freeze, BuildTarget target = kBuildTarget)
        : m_window(freeze && target == BuildTarget::Windows ? window : nullptr) {
        if (m_window)
            m_window->Freeze();
    }
    ~FrozenWhileLoading() {
        if (m_window)
            m_window->Thaw();
    }
    FrozenWhileLoading(const FrozenWhileLoading&) = delete;
    FrozenWhileLoading& operator=(const FrozenWhileLoading&) = delete;

    // Whether this load froze its window.
    bool froze() const { return m_window != nullptr; }

private:
    wxWindow* m_window;
};

}  // namespace OrvaneWidgets
