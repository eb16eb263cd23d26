#pragma once
// The framework's two ways of reaching the user outside its own windows, each through one
// function with a replaceable hook, so that a test can answer a message box instead of a modal
// window and see a page that would open in the browser.
//
// Default message box: a wxWidgets message box, or the texts on standard error while the window
// system is not running. Default browser: wxLaunchDefaultBrowser.
#include <functional>
#include <string>

namespace iface {

// (message, caption, wxWidgets style) -> the button id, as wxMessageBox answers.
using message_box_hook = std::function<int(const std::string& message, const std::string& caption,
                                           long style)>;
using browser_hook = std::function<void(const std::string& url)>;

int show_message_box(const std::string& message, const std::string& caption, long style);
void open_browser(const std::string& url);

// Replace a hook; an empty hook restores the default. Each answers the previous hook.
message_box_hook set_message_box_hook(message_box_hook hook);
browser_hook set_browser_hook(browser_hook hook);

}  // namespace iface
