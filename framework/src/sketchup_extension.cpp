// The extension object: construction, start-up, shutdown, settings, log and the default hooks.
#include "framework/sketchup_extension.h"

#include <clocale>
#include <cstdio>
#include <memory>
#include <fstream>
#include <utility>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/stdpaths.h>
#include <wx/url.h>

#include "framework/crash_handler.h"
#include "framework/file_paths.h"
#include "framework/host_events.h"
#include "framework/host_interface.h"
#include "framework/host_version.h"
#include "framework/machine_id.h"
#include "framework/my_app.h"
#include "framework/platform.h"
#include "framework/ruby_utils.h"
#include "framework/settings_file.h"
#include "framework/sketchup_extension_model.h"
#include "framework/sketchup_tool.h"
#include "framework/test_seams.h"
#include "framework/ui_seams.h"
#include "framework/web_logger.h"

// Runs an extension inside the host from loading to unloading. The constructor reads the service
// configuration and prepares crash reporting; init_instance then runs dll_init under a guard,
// which brings up the window system, folders, log, settings and Ruby module, in that order, before
// the product's init hook. dll_cleanup undoes this and saves the settings. The settings map, log
// path and web logger are shared by these steps, and log and web_log do nothing until their part
// is set up.
boost::shared_ptr<SketchUpExtension> SketchUpExtension::m_instance;

namespace {

constexpr long box_style = wxOK | wxCENTRE;

// wxWidgets' start-up installs signal handlers of its own (SIGPIPE among them) and GTK may
// switch the number formatting to the user's locale; both belong to the host's interpreter.
// They are kept as they were around the start of the window system.
bool start_window_system(const std::string& program) {
    // Held until the function returns, so the saved state is released after the locale has been
    // put back.
    const std::unique_ptr<iface::platform_t::saved_state> kept = iface::platform().save_process_state();
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the text setlocale returns may be overwritten by a later setlocale call, such
    // as one made during wxInitialize.
    const std::string numeric_kept = numeric ? numeric : "C";
    // Static, as is argv below, because wxWidgets may go on using the argument pointers after
    // wxInitialize has returned.
    static std::string name;
    name = program;
    static char* argv[] = {&name[0], nullptr};
    int argc = 1;
    const bool started = wxInitialize(argc, argv);
    std::setlocale(LC_NUMERIC, numeric_kept.c_str());
    return started;
}

// The documents folder as wxWidgets has it from the system: on Windows its wide text as it is.
std::filesystem::path documents_folder() {
    const wxString folder = wxStandardPaths::Get().GetDocumentsDir();
#ifdef _WIN32
    return std::filesystem::path(folder.ToStdWstring());
#else
    return iface::utf8_path(folder.utf8_string());
#endif
}

// Joins the parts without escaping them; on_help and on_forums pass the result through url_encode.
// With page "help", product "Box" and version "2", the host is followed by /help?pn=Box&pv=2.
std::string service_url(const std::string& host, const std::string& page,
                        const std::string& product, const std::string& version) {
    return "http://" + host + "/" + page + "?pn=" + product + "&pv=" + version;
}

}  // namespace

// ---- Construction ----

SketchUpExtension::SketchUpExtension(const product_identity& identity)
    : m_product_name(identity.product_name),
      m_product_version(identity.product_version),
      m_module_name(identity.module_name),
      m_dictionary_name(identity.dictionary_name),
      m_max_blob_size(identity.max_blob_size),
      m_module(iface::host_nil),
      m_host_version{0, 0, 0},
      m_version(identity.version),
      m_api_initialised(false),
      m_log_page(identity.log_page),
      m_help_page(identity.help_page),
      m_forums_page(identity.forums_page),
      m_started(false),
      m_shut_down(false) {
    // Read first because the crash handler below takes its hosts and account from it. Problems
    // found here wait in m_services.problems until dll_init has a log to write them to.
    m_services =
        iface::read_services_config(iface::services_config_path(iface::platform().library_folder()));
    m_crash_handler.reset(new iface::crash_handler_t(
        m_product_name, m_product_version, "SketchUp", m_services.crash_upload_host,
        m_services.crash_upload_user, m_services.crash_upload_password, m_services.service_host,
        identity.crash_report_page));
    m_machine_id = iface::machine_identifier(m_product_name);
}

// Does no shutdown work of its own: stopping the timer, clearing the models and saving the
// settings belong to dll_cleanup.
SketchUpExtension::~SketchUpExtension() = default;

void SketchUpExtension::set_instance(boost::shared_ptr<SketchUpExtension> extension) {
    m_instance = std::move(extension);
}

void SketchUpExtension::enableSketchUpWindows(bool enable) {
    iface::platform().enable_host_windows(enable);
}

// ---- Start-up ----

// The start-up runs under the platform's crash guard: after a fault the crash report runs, the
// rest of the start-up is skipped and the product's entry function returns to the host.
void SketchUpExtension::init_instance() {
    if (!iface::platform().run_guarded([this] { dll_init(); }))
        iface::platform().after_fault();
}

// A failure of the window system, a folder or the log file shows a message and returns, leaving
// m_started false and the later steps undone. Unreadable settings are only logged, and the start
// goes on.
void SketchUpExtension::dll_init() {
    const std::filesystem::path folder = iface::platform().library_folder();
    iface::platform().before_window_system();

    if (!start_window_system(m_module_name)) {
        iface::show_message_box(
            "Error!",
            "Cannot initialise the window system (wxWidgets): no display is available. "
            "The extension is not loaded.",
            box_style);
        return;
    }
    iface::platform().install_idle_hook();
    if (iface::test_mode())
        iface::install_test_seams();
    m_extension_path = folder;
    m_extension_folder = iface::path_text(folder);

    m_user_folder = documents_folder() / m_module_name;
    m_tmp_folder = m_user_folder / "tmp";
    m_settings_folder = m_user_folder / "settings";
    // The order matters: the user folder is the parent of the other two, so it is created first.
    for (const auto& dir : {m_user_folder, m_tmp_folder, m_settings_folder}) {
        std::string reason;
        if (!iface::create_folder(dir, &reason)) {
            iface::show_message_box("Error!",
                                    "Cannot create the directories in the All Users folder: " +
                                        iface::path_text(dir) + ": " + reason,
                                    box_style);
            return;
        }
    }

    m_log_file = m_tmp_folder / (m_module_name + ".log");
    {
        std::ofstream log_stream;
        // Truncating starts a fresh log at each start. The enclosing block closes this stream
        // before log() opens the same file to append.
        iface::open_file(log_stream, m_log_file, std::ios::out | std::ios::trunc);
        if (!log_stream) {
            iface::show_message_box("Error!", "Cannot create log file", box_style);
            return;
        }
        log_stream << m_module_name << " log" << std::endl;
    }
    // The reporter looks the instance up at each call instead of capturing this, so a failure
    // reported when no instance is set still reaches stderr.
    iface::set_failure_reporter([](const std::string& entry, const std::string& what) {
        const std::string line = entry + " failed: " + what;
        std::fprintf(stderr, "%s\n", line.c_str());
        if (SketchUpExtension* extension = SketchUpExtension::instance())
            extension->log(line);
    });
    for (const std::string& problem : m_services.problems)
        log("configuration: " + problem);

    m_settings_file = m_settings_folder / "settings.bin";
    std::string problem;
    // A missing file counts as loaded. On failure m_settings is left untouched, because the loader
    // fills a separate map and moves it over only on success.
    if (!iface::load_settings_file(m_settings_file, m_settings, &problem))
        log("settings ignored: " + problem);
    // On a first start m_module is still nil and the host version still 0.0.0 here, so a
    // set_settings hook cannot depend on either.
    set_settings(m_settings);

    // wxImage takes ownership of the handler and deletes it during its own clean-up.
    wxImage::AddHandler(new wxPNGHandler);

    m_web_logger.reset(new iface::web_logger_t(m_services.service_host, m_log_page));

    m_module = iface::define_module(m_module_name);
    iface::define_host_functions(m_module);

    // This changes the working directory of the whole host process, not just of this extension's
    // scripts.
    iface::call(iface::top_constant("Dir"), "chdir",
                {rb_enc_str_new_2(m_extension_folder.c_str(), "UTF-8")});

    // Must precede init_event_params, which reports this version; dll_cleanup later uses its major
    // number to decide whether wxWidgets is uninitialised.
    m_host_version =
        iface::parse_version_text(iface::to_s(iface::call(iface::top_constant("Sketchup"), "version")));

    fill_class_table();

    iface::eval(glue_ruby_text(m_module_name));

    // Any answer other than false counts as pro, nil included.
    const bool pro = iface::call(iface::top_constant("Sketchup"), "is_pro?") != iface::host_false;
    m_web_logger->log(iface::web_logger_t::event_t("init", m_product_name, m_product_version,
                                                   m_machine_id, init_event_params(pro)));
    // Set before the hook runs, so code called from init() already sees the extension as started.
    m_started = true;
    init();
}

// Host 14.1.2, extension version 2.0.3 and a pro host give "14.1.2", the platform word, "2.0.3"
// and "P", separated by spaces.
std::string SketchUpExtension::init_event_params(bool pro) const {
    return std::to_string(m_host_version[0]) + "." + std::to_string(m_host_version[1]) + "." +
           std::to_string(m_host_version[2]) + " " + iface::platform().platform_word() + " " +
           std::to_string(m_version[0]) + "." + std::to_string(m_version[1]) + "." +
           std::to_string(m_version[2]) + " " + (pro ? "P" : "M");
}

// Takes effect once, for the first client. The flag is set last, so if init_api throws, the next
// client repeats all the steps. m_module must be defined by then.
void SketchUpExtension::register_api_client(const std::string& client_name) {
    if (m_api_initialised)
        return;
    iface::define_host_function(m_module, *iface::find_host_event("version"));
    if (m_web_logger)
        m_web_logger->log(iface::web_logger_t::event_t("iapi", m_product_name, m_product_version,
                                                       m_machine_id, client_name));
    init_api();
    m_api_initialised = true;
}

// ---- Shutdown ----

void SketchUpExtension::dll_cleanup() {
    if (m_shut_down)
        return;
    // Asked for from inside a call that still runs in a per-model object: the shutdown follows
    // when that call has returned.
    if (m_models_in_use > 0) {
        // m_shut_down stays false here, so the later call is not turned away by the check at the
        // top.
        m_shutdown_pending = true;
        return;
    }
    // Set before the work starts, so a second call made from within one of the steps below returns
    // at once.
    m_shut_down = true;
    // The timer stops first, so no timer step is started on models that are being cleared.
    iface::eval(stop_timer_ruby_text(m_module_name));
    cleanup();
    cleanup_models();
    // Comes after cleanup(), so a get_settings hook must still be able to answer once the product
    // has cleaned up.
    save_settings();
    iface::platform().remove_idle_hook();
    if (wxTheApp)
        wxGetApp().eventLoopExit();
    // With a newer host the window system may stay initialised until the process ends.
    if (iface::platform().uninitialises_window_system(m_host_version[0]))
        wxUninitialize();
}

// Entries from get_settings override loaded ones, and loaded keys it does not mention survive.
// Loaded a=1, b=2 with added b=3, c=4 saves a=1, b=3, c=4.
void SketchUpExtension::save_settings() {
    any_map added;
    get_settings(added);
    for (auto& entry : added)
        m_settings[entry.first] = entry.second;
    std::string problem, moved_aside;
    const bool written = iface::save_settings_file(
        m_settings_file, m_settings,
        [this](const std::string& key, const std::string& reason) {
            log("settings: \"" + key + "\" not saved: " + reason);
        },
        &problem, &moved_aside);
    // Checked apart from the result: the old file is moved aside before the final rename, so both
    // messages can appear for one save.
    if (!moved_aside.empty())
        log("settings: " + moved_aside);
    if (!written)
        log("settings not saved: " + problem);
}

// Opens and closes the file for each line, so earlier lines are already handed to the system if
// the process dies. A file that cannot be opened drops the line silently.
void SketchUpExtension::log(const std::string& line) {
    if (m_log_file.empty())
        return;
    std::ofstream out;
    iface::open_file(out, m_log_file, std::ios::out | std::ios::app);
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
        service_url(m_services.service_host, m_help_page, m_product_name, m_product_version)));
}

void SketchUpExtension::on_forums() {
    iface::open_browser(url_encode(
        service_url(m_services.service_host, m_forums_page, m_product_name, m_product_version)));
}

// Expects a whole address, not a single parameter: wxURL splits it into parts and BuildURI joins
// them again, keeping the separators. The input bytes are decoded by the C library's current
// locale; the result is UTF-8.
std::string url_encode(const std::string& text) {
    wxURL url(wxString(text.c_str(), wxConvLibc));
    return url.BuildURI().utf8_string();
}

