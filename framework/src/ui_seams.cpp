/*
 * Shows message boxes and opens web addresses through replaceable hooks. Each call takes the hook
 * from its slot and falls back to wxWidgets when the slot is empty. The setters return the
 * previous hook, so a caller can put it back later.
 */
#include "framework/ui_seams.h"

#include <cstdio>
#include <utility>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace iface {

namespace {

int default_message_box(const std::string& message, const std::string& caption, long style) {
    if (wxTheApp && wxTheApp->IsGUI())
        return wxMessageBox(wxString::FromUTF8(message.c_str()),
                            wxString::FromUTF8(caption.c_str()), style);
    std::fprintf(stderr, "%s %s\n", message.c_str(), caption.c_str());
    std::fflush(stderr);
    return wxOK;
}

message_box_hook& message_box_slot() {
    static message_box_hook hook;
    return hook;
}

browser_hook& browser_slot() {
    static browser_hook hook;
    return hook;
}

}  // namespace

int show_message_box(const std::string& message, const std::string& caption, long style) {
    // Works on a copy, so a hook that replaces itself while it runs is not destroyed under its own
    // call.
    const message_box_hook hook = message_box_slot();
    return hook ? hook(message, caption, style) : default_message_box(message, caption, style);
}

void open_browser(const std::string& url) {
    const browser_hook hook = browser_slot();
    if (hook)
        hook(url);
    else
        wxLaunchDefaultBrowser(wxString::FromUTF8(url.c_str()));
}

message_box_hook set_message_box_hook(message_box_hook hook) {
    // Passing an empty hook brings the default behaviour back.
    return std::exchange(message_box_slot(), std::move(hook));
}

browser_hook set_browser_hook(browser_hook hook) {
    return std::exchange(browser_slot(), std::move(hook));
}

}  // namespace iface
