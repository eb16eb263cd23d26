/*
 * Keeps a log of styling requests for controls: each QvwGL function appends its name, the control
 * and the converted colours to one shared list, and changes nothing on the control. The list grows
 * in call order until it is cleared.
 */
#include "controls/native_look.h"

#include <initializer_list>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

namespace OrvaneWidgets {

namespace {

// Built on first use, so it is ready however early the first call comes. Access has no lock.
std::vector<NativeLookCall>& calls() {
    static std::vector<NativeLookCall> recorded;
    return recorded;
}

// Colours keep the order in which the caller lists them, so readers must go by position.
void record(const char* function, wxWindow* control, std::initializer_list<wxColour> colours) {
    NativeLookCall call{function, control, {}};
    for (const wxColour& c : colours) call.colours.push_back(toNativeColour(c));
    calls().push_back(call);
}

}  // namespace

// An unset colour has alpha 0, which tells it from black with alpha 1. The alpha of a set colour
// is ignored.
NativeColour toNativeColour(const wxColour& colour) {
    if (!colour.IsOk())
        return NativeColour{0.0, 0.0, 0.0, 0.0};
    return NativeColour{colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0, 1.0};
}

void QvwGLInitButton(wxButton* button, const wxColour& background, const wxColour& title) {
    record("QvwGLInitButton", button, {background, title});
}

void QvwGLInitBitmapButton(wxBitmapButton* button) {
    record("QvwGLInitBitmapButton", button, {});
}

void QvwGLSetButtonBackgroundColor(wxButton* button, const wxColour& colour) {
    record("QvwGLSetButtonBackgroundColor", button, {colour});
}

void QvwGLInitCheckBox(wxCheckBox* box, const wxColour& colour) {
    record("QvwGLInitCheckBox", box, {colour});
}

void QvwGLInitListBox(wxListBox* box, const wxColour& text, const wxColour& selection,
                      const wxColour& border) {
    record("QvwGLInitListBox", box, {text, selection, border});
}

void QvwGLInitStaticBox(wxStaticBox* box, const wxColour& colour) {
    record("QvwGLInitStaticBox", box, {colour});
}

void QvwGLInitTextCtrl(wxTextCtrl* text, const wxColour& background, const wxColour& textColour) {
    record("QvwGLInitTextCtrl", text, {background, textColour});
}

// This is the live list, not a copy: later calls extend it and clearing empties it.
const std::vector<NativeLookCall>& nativeLookCalls() { return calls(); }

void clearNativeLookCalls() { calls().clear(); }

}  // namespace OrvaneWidgets
