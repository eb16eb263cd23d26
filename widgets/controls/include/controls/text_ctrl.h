#pragma once
// The widget library's text field: a native text control that can paint its own flat background
// and insertion caret. Enable switches editability, never the enabled state, and the background
// colour goes to the native control with alpha 0 so that the custom paint shows through. The
// Windows build has no custom paint: the native control draws itself on the colour as given.
#include <wx/textctrl.h>

#include "controls/build_target.h"

class wxDC;

namespace OrvaneWidgets {

// The colour a text field hands to the native control: alpha 0 under the custom paint, the
// colour unchanged in the Windows build.
wxColour nativeTextBackground(const wxColour& colour, BuildTarget target = kBuildTarget);

class OrvaneTextCtrl : public wxTextCtrl {
public:
    OrvaneTextCtrl(wxWindow* parent, int id, const wxString& value = wxEmptyString,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = 0, const wxValidator& validator = wxDefaultValidator,
                   const wxString& name = wxTextCtrlNameStr);
    ~OrvaneTextCtrl() override;

    // Makes the field editable or read-only; true when that changed something.
    bool Enable(bool enable = true) override;
    // Hands the colour on through nativeTextBackground.
    bool SetBackgroundColour(const wxColour& colour) override;

#ifndef _WIN32
    void setCustomPaint(bool on);
#endif
    bool hasCustomPaint() const { return m_customPaint; }

    // Whether the custom paint draws a caret now: editable, no selection, focused.
    bool wantsCaret() const;
    // Where the custom paint puts the caret for the control's alignment and insertion point.
    int caretX() const;
    // The custom paint on any device context: opaque background, then the caret when due.
    void drawCustom(wxDC& dc) const;

private:
    void OnPaint(wxPaintEvent& event);

    bool m_customPaint;
};

}  // namespace OrvaneWidgets
