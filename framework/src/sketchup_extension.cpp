// The extension object: construction, start-up, shutdown, settings, log and the default hooks.
#include "framework/sketchup_extension.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/url.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "framework/crash_handler.h"
#include "framework/host_interface.h"
#include "framework/host_version.h"
#include "framework/machine_id.h"
#include "framework/my_app.h"
#include "framework/ruby_utils.h"
#include "framework/settings_file.h"
#include "framework/sketchup_extension_model.h"
#include "framework/sketchup_tool.h"
#include "framework/ui_seams.h"
#include "framework/web_logger.h"

boost::shared_ptr<SketchUpExtension> SketchUpExtension::m_instance;

namespace {

constexpr long box_style = wxOK | wxCENTRE;

#ifdef _WIN32
constexpr const char* platform_word = "Win";
#elif defined(__APPLE__)
constexpr const char* platform_word = "Mac";
#else
constexpr const char* platform_word = "Linux";
#endif

// Environment variable that switches on the seams for tests: message boxes and browser pages go
// to the host's UI module, a wxWidgets assertion aborts the process, wxWidgets logs to stderr.
constexpr const char* test_mode_variable = "CARVEX_TEST_MODE";

bool test_mode() {
    const char* v = std::getenv(test_mode_variable);
    return v && *v && std::string(v) != "0";
}

// wxWidgets' start-up installs signal handlers of its own (SIGPIPE among them) and GTK may
// switch the number formatting to the user's locale; both belong to the host's interpreter.
// This keeps them as they were around the start-up of the window system.
class keep_process_state {
public:
    keep_process_state() {
#ifndef _WIN32
        for (int s = 1; s < NSIG; ++s) {
            if (s == SIGKILL || s == SIGSTOP)
                continue;
            struct sigaction action;
            if (sigaction(s, nullptr, &action) == 0)
                m_actions.emplace_back(s, action);
        }
#endif
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        m_numeric = numeric ? numeric : "C";
    }
    ~keep_process_state() {
#ifndef _WIN32
        for (const auto& saved : m_actions)
            sigaction(saved.first, &saved.second, nullptr);
#endif
        std::setlocale(LC_NUMERIC, m_numeric.c_str());
    }
    keep_process_state(const keep_process_state&) = delete;
    keep_process_state& operator=(const keep_process_state&) = delete;

private:
#ifndef _WIN32
    std::vector<std::pair<int, struct sigaction>> m_actions;
#endif
    std::string m_numeric;
};

bool start_window_system(const std::string& program) {
    keep_process_state keep;
    static std::string name;
    name = program;
    static char* argv[] = {&name[0], nullptr};
    int argc = 1;
    return wxInitialize(argc, argv);
}

void assert_handler(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
    std::string text = "wxWidgets assertion failed: " + cond.utf8_string() + " (" +
                       msg.utf8_string() + ") in " + func.utf8_string() + " at " +
                       file.utf8_string() + ":" + std::to_string(line);
    if (SketchUpExtension::m_instance)
        SketchUpExtension::m_instance->log(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

#ifdef _WIN32
// The Windows build pumps wxWidgets whenever the host's UI thread is about to go idle.
HHOOK g_idle_hook = nullptr;

LRESULT CALLBACK foreground_idle_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0 && wxTheApp)
        wxGetApp().eventLoopIteration();
    return CallNextHookEx(g_idle_hook, code, wparam, lparam);
}

HMODULE own_module() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&foreground_idle_hook), &module);
    return module;
}

BOOL CALLBACK enable_host_window(HWND window, LPARAM enable) {
    wchar_t title[512] = {0};
    GetWindowTextW(window, title, 512);
    if (std::wstring(title).find(L"SketchUp") != std::wstring::npos)
        EnableWindow(window, enable != 0);
    return TRUE;
}
#endif

std::string service_url(const std::string& host, const std::string& page,
                        const std::string& product, const std::string& version) {
    return "http://" + host + "/" + page + "?pn=" + product + "&pv=" + version;
}

}  // namespace

// ---- Construction ----

SketchUpExtension::SketchUpExtension()
    : m_product_name("Carvex"),
      m_product_version("Lite"),
      m_module_name("CarvexLite"),
      m_dictionary_name("Carvex"),
      m_module(iface::host_nil),
      m_host_version{0, 0, 0},
      m_version{1, 0, 2},
      m_api_initialised(false),
      m_started(false),
      m_shut_down(false) {
    m_services = iface::read_services_config(iface::services_config_path(library_folder()));
    m_crash_handler.reset(new iface::crash_handler_t(
        m_product_name, m_product_version, "SketchUp", m_services.crash_upload_host,
        m_services.crash_upload_user, m_services.crash_upload_password, m_services.service_host,
        "/crash_report.php"));
    m_machine_id = iface::machine_identifier(m_product_name);
}

SketchUpExtension::~SketchUpExtension() = default;

void SketchUpExtension::enableSketchUpWindows(bool enable) {
#ifdef _WIN32
    EnumWindows(enable_host_window, enable ? 1 : 0);
#else
    (void)enable;
#endif
}

// ---- Start-up ----

void SketchUpExtension::init_instance() { dll_init(); }

void SketchUpExtension::dll_init() {
    const std::string folder = library_folder();
#ifdef _WIN32
    wxSetInstance(own_module());
#endif

    if (!start_window_system(m_module_name)) {
        iface::show_message_box(
            "Error!",
            "Cannot initialise the window system (wxWidgets): no display is available. "
            "The extension is not loaded.",
            box_style);
        return;
    }
#ifdef _WIN32
    g_idle_hook = SetWindowsHookExW(WH_FOREGROUNDIDLE, foreground_idle_hook, nullptr,
                                    GetCurrentThreadId());
#endif
    if (test_mode())
        install_test_seams();
    m_extension_folder = folder;

    m_user_folder = std::filesystem::path(
                        wxStandardPaths::Get().GetDocumentsDir().utf8_string()) /
                    m_module_name;
    m_tmp_folder = m_user_folder / "tmp";
    m_settings_folder = m_user_folder / "settings";
    for (const auto& dir : {m_user_folder, m_tmp_folder, m_settings_folder}) {
        std::error_code error;
        std::filesystem::create_directory(dir, error);
        if (error) {
            iface::show_message_box(
                "Error!", "Cannot create the directories in the All Users folder: " + error.message(),
                box_style);
            return;
        }
    }

    m_log_file = m_tmp_folder / (m_module_name + ".log");
    {
        std::ofstream log_stream(m_log_file, std::ios::out | std::ios::trunc);
        if (!log_stream) {
            iface::show_message_box("Error!", "Cannot create log file", box_style);
            return;
        }
        log_stream << m_module_name << " log" << std::endl;
    }
    iface::set_failure_reporter([](const std::string& entry, const std::string& what) {
        const std::string line = entry + " failed: " + what;
        std::fprintf(stderr, "%s\n", line.c_str());
        if (SketchUpExtension::m_instance)
            SketchUpExtension::m_instance->log(line);
    });
    for (const std::string& problem : m_services.problems)
        log("configuration: " + problem);

    m_settings_file = m_settings_folder / "settings.bin";
    std::string problem;
    if (!iface::load_settings_file(m_settings_file.string(), m_settings, &problem))
        log("settings ignored: " + problem);
    set_settings(m_settings);

    wxImage::AddHandler(new wxPNGHandler);

    m_web_logger.reset(new iface::web_logger_t(m_services.service_host, "/log.php"));

    m_module = iface::define_module(m_module_name);
    define_module_functions();

    iface::call(iface::top_constant("Dir"), "chdir", {rb_enc_str_new_2(folder.c_str(), "UTF-8")});

    m_host_version =
        iface::parse_version_text(iface::to_s(iface::call(iface::top_constant("Sketchup"), "version")));

    fill_class_table();

    iface::eval(glue_ruby_text(m_module_name));

    const bool pro = iface::call(iface::top_constant("Sketchup"), "is_pro?") != iface::host_false;
    m_web_logger->log(iface::web_logger_t::event_t("init", m_product_name, m_product_version,
                                                   m_machine_id, init_event_params(pro)));
    m_started = true;
    init();
}

std::string SketchUpExtension::init_event_params(bool pro) const {
    return std::to_string(m_host_version[0]) + "." + std::to_string(m_host_version[1]) + "." +
           std::to_string(m_host_version[2]) + " " + platform_word + " " +
           std::to_string(m_version[0]) + "." + std::to_string(m_version[1]) + "." +
           std::to_string(m_version[2]) + " " + (pro ? "P" : "M");
}

void SketchUpExtension::define_module_functions() {
    iface::define_module_function(m_module, "newModel", &SketchUpExtension::newModel);
    iface::define_module_function(m_module, "openModel", &SketchUpExtension::openModel);
    iface::define_module_function(m_module, "activateModel", &SketchUpExtension::activateModel);
    iface::define_module_function(m_module, "quit", &SketchUpExtension::quit);
    iface::define_module_function(m_module, "deleteModel", &SketchUpExtension::deleteModel);
    iface::define_module_function(m_module, "saveModel", &SketchUpExtension::saveModel);
    iface::define_module_function(m_module, "preSaveModel", &SketchUpExtension::preSaveModel);
    iface::define_module_function(m_module, "activePathChanged",
                                  &SketchUpExtension::activePathChanged);
    iface::define_module_function(m_module, "elementAdded", &SketchUpExtension::elementAdded);
    iface::define_module_function(m_module, "elementModified", &SketchUpExtension::elementModified);
    iface::define_module_function(m_module, "elementRemoved", &SketchUpExtension::elementRemoved);
    iface::define_module_function(m_module, "activeSectionPlaneChanged",
                                  &SketchUpExtension::activeSectionPlaneChanged);
    iface::define_module_function(m_module, "layerChanged", &SketchUpExtension::layerChanged);
    iface::define_module_function(m_module, "materialChange", &SketchUpExtension::materialChange);
    iface::define_module_function(m_module, "materialRemove", &SketchUpExtension::materialRemove);
    iface::define_module_function(m_module, "shadowInfoChanged",
                                  &SketchUpExtension::shadowInfoChanged);
    iface::define_module_function(m_module, "renderingOptionsChanged",
                                  &SketchUpExtension::renderingOptionsChanged);
    iface::define_module_function(m_module, "activeToolChanged",
                                  &SketchUpExtension::activeToolChanged);
    iface::define_module_function(m_module, "toolStateChanged",
                                  &SketchUpExtension::toolStateChanged);
    iface::define_module_function(m_module, "toolActivate", &SketchUpExtension::toolActivate);
    iface::define_module_function(m_module, "toolDeactivate", &SketchUpExtension::toolDeactivate);
    iface::define_module_function(m_module, "toolSuspend", &SketchUpExtension::toolSuspend);
    iface::define_module_function(m_module, "toolResume", &SketchUpExtension::toolResume);
    iface::define_module_function(m_module, "toolDraw", &SketchUpExtension::toolDraw);
    iface::define_module_function(m_module, "toolGetMenu", &SketchUpExtension::toolGetMenu);
    iface::define_module_function(m_module, "viewChanged", &SketchUpExtension::viewChanged);
    iface::define_module_function(m_module, "onTimer", &SketchUpExtension::onTimer);
    iface::define_module_function(m_module, "help", &SketchUpExtension::help);
    iface::define_module_function(m_module, "forums", &SketchUpExtension::forums);
    iface::define_module_function(m_module, "initAPI", &SketchUpExtension::initAPI);
}

void SketchUpExtension::install_test_seams() {
    wxSetAssertHandler(assert_handler);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // The host's message box and URL opener: non-blocking and recorded in the stand-in.
    iface::set_message_box_hook([](const std::string& message, const std::string& caption, long) {
        std::fprintf(stderr, "%s %s\n", message.c_str(), caption.c_str());
        iface::call(iface::top_constant("UI"), "messagebox", {iface::str_new(caption + "\n" + message)});
        return static_cast<int>(wxOK);
    });
    iface::set_browser_hook([](const std::string& url) {
        iface::call(iface::top_constant("UI"), "openURL", {iface::str_new(url)});
    });
}

// ---- Shutdown ----

void SketchUpExtension::dll_cleanup() {
    if (m_shut_down)
        return;
    m_shut_down = true;
    iface::eval(stop_timer_ruby_text(m_module_name));
    cleanup();
    cleanup_models();
    save_settings();
#ifdef _WIN32
    if (g_idle_hook) {
        UnhookWindowsHookEx(g_idle_hook);
        g_idle_hook = nullptr;
    }
#endif
    if (wxTheApp)
        wxGetApp().eventLoopExit();
#ifdef _WIN32
    wxUninitialize();
#else
    // With a newer host the window system stays initialised until the process ends.
    if (m_host_version[0] <= 16)
        wxUninitialize();
#endif
}

void SketchUpExtension::save_settings() {
    any_map added;
    get_settings(added);
    for (auto& entry : added)
        m_settings[entry.first] = entry.second;
    std::string problem;
    const bool written = iface::save_settings_file(
        m_settings_file.string(), m_settings,
        [this](const std::string& key, const std::string& reason) {
            log("settings: \"" + key + "\" not saved: " + reason);
        },
        &problem);
    if (!written)
        log("settings not saved: " + problem);
}

void SketchUpExtension::log(const std::string& line) {
    if (m_log_file.empty())
        return;
    std::ofstream out(m_log_file, std::ios::out | std::ios::app);
    if (out)
        out << line << std::endl;
}

// ---- Usage events and web pages ----

void SketchUpExtension::web_log(const std::string& type, const std::string& params) {
    if (m_web_logger)
        m_web_logger->log(iface::web_logger_t::event_t(type, m_product_name, m_product_version,
                                                       m_machine_id, params));
}

void SketchUpExtension::on_help() {
    iface::open_browser(url_encode(
        service_url(m_services.service_host, "help.php", m_product_name, m_product_version)));
}

void SketchUpExtension::on_forums() {
    iface::open_browser(url_encode(
        service_url(m_services.service_host, "forums.php", m_product_name, m_product_version)));
}

std::string url_encode(const std::string& text) {
    wxURL url(wxString(text.c_str(), wxConvLibc));
    return url.BuildURI().utf8_string();
}

// ---- The library's own folder ----

namespace {
void address_inside_library() {}
}  // namespace

std::string library_folder() {
#ifdef _WIN32
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&address_inside_library), &module))
        return std::string();
    wchar_t file[MAX_PATH] = {0};
    if (!GetModuleFileNameW(module, file, MAX_PATH))
        return std::string();
    return std::filesystem::path(file).parent_path().u8string();
#else
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&address_inside_library), &info) || !info.dli_fname)
        return std::string();
    std::error_code error;
    std::filesystem::path file = std::filesystem::absolute(info.dli_fname, error);
    if (error)
        file = info.dli_fname;
    return file.parent_path().string();
#endif
}
