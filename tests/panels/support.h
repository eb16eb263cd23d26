#pragma once
// Helpers of the panel tests: a frame to host panels, event pumping, simulated user input on
// the real controls, modal runs driven by queued calls under a watchdog, and screenshots.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <ci/any_map.h>
#include <controls/graphic_layout.h>

#include "support/toolkit_window.h"

namespace panels_test {

// The dark theme of the themed screenshots: the colours a panel's controls take from a layout.
inline boost::shared_ptr<OrvaneWidgets::OrvaneGraphicLayout> darkLayout() {
    OrvaneWidgets::OrvaneGraphicLayout::Settings theme;
    theme.m_backgroundColour = wxColour(40, 42, 46);
    theme.m_foregroundColour = wxColour(220, 221, 222);
    theme.m_labelColour = wxColour(160, 170, 180);
    theme.m_highlightColour = wxColour(70, 110, 190);
    theme.m_lineColour = wxColour(60, 62, 66);
    theme.m_buttonColour = wxColour(64, 66, 72);
    theme.m_buttonHoverColour = wxColour(84, 86, 92);
    theme.m_buttonDisabledColour = wxColour(50, 50, 50);
    theme.m_textBorderColour = wxColour(90, 92, 96);
    return boost::make_shared<OrvaneWidgets::OrvaneGraphicLayout>(theme);
}

// The descriptor of one parameter: its type, bind and (when given) name and default.
inline any_map descriptor(const std::string& type, const std::string& bind, const std::wstring& name,
                          boost::any def = boost::any()) {
    any_map d;
    d["type"] = type;
    d["bind"] = bind;
    if (!name.empty())
        d["name"] = name;
    if (!def.empty())
        d["default"] = def;
    return d;
}

using carvex_test::pump;

// A shown top-level frame that tests put panels into; destroyed with the fixture.
class HostFrame : public carvex_test::HostFrame {
public:
    HostFrame() : carvex_test::HostFrame("panels test") {}
};

// What a user's input sends: the control changes and reports as it would from the keyboard
// or the mouse.
inline void typeText(wxTextCtrl* text, const wxString& value) {
    text->SetFocus();
    text->SetValue(value);
}
inline void pressEnter(wxTextCtrl* text) {
    wxCommandEvent e(wxEVT_TEXT_ENTER, text->GetId());
    e.SetEventObject(text);
    e.SetString(text->GetValue());
    text->ProcessWindowEvent(e);
}
inline void leave(wxTextCtrl* text) {
    wxFocusEvent e(wxEVT_KILL_FOCUS, text->GetId());
    e.SetEventObject(text);
    text->ProcessWindowEvent(e);
}
inline void click(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    e.SetInt(value ? 1 : 0);
    box->ProcessWindowEvent(e);
}
inline void choose(wxChoice* choice, int item) {
    choice->SetSelection(item);
    wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
    e.SetEventObject(choice);
    e.SetInt(item);
    e.SetString(choice->GetString(item));
    choice->ProcessWindowEvent(e);
}
inline void pressButton(wxWindow* button) {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->ProcessWindowEvent(e);
}

// Runs `drive` inside the modal loop that `start` begins (showing a dialog modally, or pressing
// a button whose handler does); `drive` must end it. A watchdog ends every modal dialog of a
// run that hangs and fails the test.
inline void runInModalLoop(std::function<void()> start, std::function<void()> drive, int timeoutMs = 10000) {
    wxTimer watchdog;
    bool fired = false;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        fired = true;
        for (wxWindow* w : wxTopLevelWindows)
            if (wxDialog* d = dynamic_cast<wxDialog*>(w))
                if (d->IsModal())
                    d->EndModal(wxID_ABORT);
    });
    watchdog.StartOnce(timeoutMs);
    wxTheApp->CallAfter(drive);
    start();
    watchdog.Stop();
    EXPECT_FALSE(fired) << "the modal run did not end by itself";
}

// Runs `dialog` modally under runInModalLoop; answers its result.
inline int runModal(wxDialog* dialog, std::function<void()> drive, int timeoutMs = 10000) {
    int result = wxID_NONE;
    runInModalLoop([&]() { result = dialog->ShowModal(); }, drive, timeoutMs);
    return result;
}

// Repaints `window` until `painted` holds: the window is mapped and painted asynchronously, and
// a loaded machine takes longer.
inline void paintUntil(wxWindow* window, std::function<bool()> painted) {
    window->Refresh();
    window->Update();
    pump();
    for (int i = 0; i < 250 && !painted(); ++i) {
        wxMilliSleep(20);
        window->Refresh();
        window->Update();
        pump();
    }
}

// A mouse event at (x, y) in `window`, as the toolkit hands it to the window's handlers.
inline wxMouseEvent mouse(wxEventType type, wxWindow* window, int x, int y) {
    wxMouseEvent e(type);
    e.SetEventObject(window);
    e.SetId(window->GetId());
    e.m_x = x;
    e.m_y = y;
    return e;
}

// Saves what the screen shows of `window` as a PNG file; false when nothing could be read.
inline bool saveScreenshot(wxWindow* window, const std::string& path) {
    // The window is mapped and painted asynchronously; until then the screen still shows
    // whatever was there before.
    carvex_test::raiseAndPaint(window);
    const wxRect rect = window->GetScreenRect();
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    // Read back from the X server: the toolkit's screen device context keeps serving the first
    // picture it took of the screen.
    const std::string crop = std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                             std::to_string(rect.x) + "+" + std::to_string(rect.y);
    const char* const argv[] = {"import", "-window", "root", "-crop", crop.c_str(), path.c_str(),
                                nullptr};
    if (wxExecute(argv, wxEXEC_SYNC | wxEXEC_NOEVENTS) == 0)
        return true;
    wxBitmap bitmap(rect.width, rect.height, 24);
    wxMemoryDC memory(bitmap);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(path, wxBITMAP_TYPE_PNG);
}

template <typename T>
const T* held(const any_map& map, const std::string& key) {
    any_map::const_iterator it = map.find(key);
    return it == map.end() ? nullptr : boost::any_cast<T>(&it->second);
}

// Every window of `parent`'s subtree of class T, in creation order.
template <typename T>
void collect(wxWindow* parent, std::vector<T*>& out) {
    for (wxWindow* child : parent->GetChildren()) {
        if (T* t = dynamic_cast<T*>(child))
            out.push_back(t);
        collect(child, out);
    }
}

}  // namespace panels_test
