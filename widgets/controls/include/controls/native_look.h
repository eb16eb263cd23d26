#pragma once
// Native-look helpers: on macOS native controls ignore part of what the toolkit's colour setters
// ask for, and these functions set the colours on the controls' Cocoa views instead. The build
// for other desktops has no such views: there each call is recorded, with its colours converted
// as the Cocoa build converts them, so that what the theme asks of the native look can be seen.
// The Windows build has none of them.
#include <string>
#include <vector>

#include <wx/colour.h>

class wxButton;
class wxBitmapButton;
class wxCheckBox;
class wxListBox;
class wxStaticBox;
class wxTextCtrl;
class wxWindow;

namespace OrvaneWidgets {

// A colour as the native look takes it: red, green and blue in 0..1, opaque. An unset colour
// (a theme colour its creator left unset) has alpha 0: the native look leaves that colour of the
// control as it is.
struct NativeColour {
    double red, green, blue, alpha;
};

// The colour's own alpha is ignored.
NativeColour toNativeColour(const wxColour& colour);

void QvwGLInitButton(wxButton* button, const wxColour& background, const wxColour& title);
void QvwGLInitBitmapButton(wxBitmapButton* button);
void QvwGLSetButtonBackgroundColor(wxButton* button, const wxColour& colour);
void QvwGLInitCheckBox(wxCheckBox* box, const wxColour& colour);
void QvwGLInitListBox(wxListBox* box, const wxColour& text, const wxColour& selection,
                      const wxColour& border);
void QvwGLInitStaticBox(wxStaticBox* box, const wxColour& colour);
void QvwGLInitTextCtrl(wxTextCtrl* text, const wxColour& background, const wxColour& textColour);

// One call of a native-look function: its name, the control and the converted colours.
struct NativeLookCall {
    std::string function;
    wxWindow* control;
    std::vector<NativeColour> colours;
};

// The calls recorded so far on this thread's toolkit (GUI thread only), oldest first.
const std::vector<NativeLookCall>& nativeLookCalls();
void clearNativeLookCalls();

}  // namespace OrvaneWidgets
