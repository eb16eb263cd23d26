#pragma once
// The extension object: the one object through which a product lives inside the host.
//
// A product derives its extension class from `SketchUpExtension`, creates one instance in its
// Ruby entry function, installs it in `m_instance` and calls `init_instance`. The object owns
// what exists once per process: the product's identity and version, the extension's folders
// and files in the user's documents folder (log, settings), the settings map, the usage logger
// and the Ruby module with its module functions.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "ci/any_map.h"
#include "framework/host_value.h"
#include "framework/services_config.h"

namespace iface {
class crash_handler_t;
class web_logger_t;
}  // namespace iface

class SketchUpExtensionModel;

class SketchUpExtension {
public:
    SketchUpExtension();
    virtual ~SketchUpExtension();

    SketchUpExtension(const SketchUpExtension&) = delete;
    SketchUpExtension& operator=(const SketchUpExtension&) = delete;

    // ---- Hooks, in this order; the defaults do nothing unless said otherwise ----

    // Sends a usage event with the product name, version and machine identifier added.
    virtual void web_log(const std::string& type, const std::string& params);
    // Last step of the start-up.
    virtual void init() {}
    // First step of the shutdown that concerns the product, before the models are dropped.
    virtual void cleanup() {}
    // The first successful "initAPI".
    virtual void init_api() {}
    // A new object for the host's active model, owned by the caller. Each product supplies it.
    virtual SketchUpExtensionModel* create_model() = 0;
    // Every timer tick, after the active model's timer step.
    virtual void on_timer() {}
    // Open the help and forum pages of the maker's web service.
    virtual void on_help();
    virtual void on_forums();
    // The settings map right after it was loaded.
    virtual void set_settings(any_map& settings) {}
    // A fresh empty map to fill with the entries to save; they replace those of `m_settings`.
    virtual void get_settings(any_map& settings) {}

    // ---- Life cycle ----

    // Runs the start-up; called once by the product's entry function after it installed the
    // object in `m_instance`.
    void init_instance();
    void dll_init();
    // The shutdown, run by "quit". A second call does nothing.
    void dll_cleanup();
    // Calls `cleanup` on every per-model object and drops them all.
    void cleanup_models();
    // Writes the settings file.
    void save_settings();
    // Appends one line to the log file; never reports a failure.
    void log(const std::string& line);

    // The object of the host's active model, created when needed; null without an active model.
    SketchUpExtensionModel* active_model();

    // Enables or disables the host's top-level windows around the product's modal windows; does
    // nothing outside Windows.
    static void enableSketchUpWindows(bool enable);

    // True from a completed start-up until the shutdown.
    bool running() const { return m_started && !m_shut_down; }

    // ---- Ruby module functions (receiver first, then one host value per argument) ----

    static VALUE quit(VALUE self);
    static VALUE onTimer(VALUE self);
    static VALUE help(VALUE self);
    static VALUE forums(VALUE self);
    static VALUE initAPI(VALUE self, VALUE client_name, VALUE unused);
    static VALUE version(VALUE self);

    // ---- State ----

    static boost::shared_ptr<SketchUpExtension> m_instance;

    boost::shared_ptr<iface::crash_handler_t> m_crash_handler;
    std::string m_product_name;
    std::string m_product_version;
    std::string m_module_name;
    std::string m_dictionary_name;
    std::string m_extension_folder;  // UTF-8
    VALUE m_module;
    std::array<std::uint32_t, 3> m_host_version;
    std::array<std::int32_t, 3> m_version;
    bool m_api_initialised;
    std::map<std::string, boost::shared_ptr<SketchUpExtensionModel>> m_models;
    std::filesystem::path m_user_folder;
    std::filesystem::path m_tmp_folder;
    std::filesystem::path m_log_file;
    std::filesystem::path m_settings_folder;
    std::filesystem::path m_settings_file;
    boost::shared_ptr<iface::web_logger_t> m_web_logger;
    any_map m_settings;

    // Deployment configuration: the service addresses and the crash-upload account.
    iface::services_config m_services;
    std::string m_machine_id;

private:
    // The texts of "init": host version, platform word, extension version, edition letter.
    std::string init_event_params(bool pro) const;
    void define_module_functions();
    void install_test_seams();

    bool m_started;
    bool m_shut_down;
};

// Escapes a URL for the browser: each character that may not stand in its part of the URL
// becomes '%' and two lower-case hexadecimal digits per UTF-8 byte.
std::string url_encode(const std::string& text);

// The Ruby text that defines the observer classes, the tool class and `add_menu_item` inside
// the module, and starts the repeating timer; and the text that stops that timer.
std::string glue_ruby_text(const std::string& module_name);
std::string stop_timer_ruby_text(const std::string& module_name);

// The folder that holds this library's file (UTF-8), empty when the system cannot tell.
std::string library_folder();
