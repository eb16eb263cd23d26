// The framework's test seams, built only into a test build of the library (framework/test_seams.h).
#include "framework/test_seams.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/debug.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "framework/host_interface.h"
#include "framework/sketchup_extension.h"
#include "framework/ui_seams.h"

namespace iface {

namespace {

// Environment variable that switches test mode on.
constexpr const char* test_mode_variable = "CARVEX_TEST_MODE";

void assert_handler(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
    std::string text = "wxWidgets assertion failed: " + cond.utf8_string() + " (" +
                       msg.utf8_string() + ") in " + func.utf8_string() + " at " +
                       file.utf8_string() + ":" + std::to_string(line);
    if (SketchUpExtension* extension = SketchUpExtension::instance())
        extension->log(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

bool test_mode() {
    const char* v = std::getenv(test_mode_variable);
    return v && *v && std::string(v) != "0";
}

void install_test_seams() {
    wxSetAssertHandler(assert_handler);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // The host's message box and URL opener: non-blocking and recorded in the stand-in.
    set_message_box_hook([](const std::string& message, const std::string& caption, long) {
        std::fprintf(stderr, "%s %s\n", message.c_str(), caption.c_str());
        // The host's box has no title: the caption goes first, unless the text begins with it.
        const bool captioned = message.compare(0, caption.size(), caption) == 0;
        call(top_constant("UI"), "messagebox",
             {str_new(captioned ? message : caption + "\n" + message)});
        return static_cast<int>(wxOK);
    });
    set_browser_hook([](const std::string& url) {
        call(top_constant("UI"), "openURL", {str_new(url)});
    });
}

}  // namespace iface
