#pragma once
// The extension object: the one object through which a product lives inside the host.
//
// A product derives its extension class from `SketchUpExtension`, creates one instance in its
// Ruby entry function, installs it with `set_instance` and calls `init_instance`. The object owns
// what exists once per process: the product's identity and version, the extension's folders
// and files in the user's documents folder (log, settings), the settings map, the usage logger
// and the Ruby module with its module functions.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/global_fun.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/identity.hpp>
#include <boost/multi_index_container.hpp>
#include <boost/shared_ptr.hpp>
#include <sml/mat.h>

#include "ci/any_map.h"
#include "framework/blob.h"
#include "framework/host_value.h"
#include "framework/services_config.h"

namespace iface {
class crash_handler_t;
class web_logger_t;
}  // namespace iface

class SketchUpExtensionModel;
class SketchUpTool;
class SketchUpToolInstance;

SketchUpExtensionModel* tool_instance_model(SketchUpToolInstance* const& instance);
VALUE tool_instance_ruby_tool(SketchUpToolInstance* const& instance);

// Every live tool instance, found by itself, by its per-model object and by its Ruby `Tool`
// object. Does not own the instances.
struct tool_instance_by_model {};
struct tool_instance_by_ruby_tool {};
using tool_instance_registry = boost::multi_index_container<
    SketchUpToolInstance*,
    boost::multi_index::indexed_by<
        boost::multi_index::hashed_unique<boost::multi_index::identity<SketchUpToolInstance*>>,
        boost::multi_index::ordered_non_unique<
            boost::multi_index::tag<tool_instance_by_model>,
            boost::multi_index::global_fun<SketchUpToolInstance* const&, SketchUpExtensionModel*,
                                           &tool_instance_model>>,
        boost::multi_index::ordered_unique<
            boost::multi_index::tag<tool_instance_by_ruby_tool>,
            boost::multi_index::global_fun<SketchUpToolInstance* const&, VALUE,
                                           &tool_instance_ruby_tool>>>>;

// What a product tells the framework about itself: the framework holds no product's name.
struct product_identity {
    std::string product_name;     // `pn` of usage events and pages
    std::string product_version;  // `pv` of usage events and pages
    std::string module_name;      // the Ruby module, the documents folder, the log file
    std::string dictionary_name;  // the model's attribute dictionary that holds the blob
    std::array<std::int32_t, 3> version;  // major, minor, build
    // Pages of the maker's web service.
    std::string log_page;           // usage events, "/" first
    std::string help_page;          // help and forum pages, without "/"
    std::string forums_page;
    std::string crash_report_page;  // crash reports, "/" first
    // The largest per-model blob the product's project can need: a stored blob that inflates
    // to more is refused (logged and kept in the model) before anything is inflated.
    std::int64_t max_blob_size = iface::blob_default_max_project_size;
};

class SketchUpExtension {
public:
    // The host classes of the class table.
    enum RubyClass {
        Sketchup = 0,
        AttributeDictionary = 1,
        Entity = 2,
        Drawingelement = 3,
        ComponentDefinition = 4,
        ComponentInstance = 5,
        DefinitionList = 6,
        Group = 7,
        Face = 8,
        Edge = 9,
        ConstructionPoint = 10,
        SectionPlane = 11,
        Model = 12,
        Image = 13,
        Transformation = 14,
        Transformation2 = 15,
        Point3d = 16,
        Vector3d = 17,
        Vertex = 18,
        Material = 19,
    };

    explicit SketchUpExtension(const product_identity& identity);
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
    // object with `set_instance`.
    void init_instance();
    void dll_init();
    // The shutdown, run by "quit". A second call does nothing.
    void dll_cleanup();
    // Calls `cleanup` on every per-model object and drops them all, with their tool instances.
    // While an object is in use (`model_in_use`) the drop waits until the last use has ended.
    void cleanup_models();
    // As `cleanup_models`, with `write_file` on every object first when `write_blobs` is set.
    void drop_models(bool write_blobs);
    // `write_file` on every per-model object, in key order.
    void write_all_files();
    // Writes the settings file.
    void save_settings();
    // Appends one line to the log file; never reports a failure.
    void log(const std::string& line);

    // The object of the host's active model, created when needed; null without an active model:
    // `find_active_model`, else `switch_to_active_model`. A model it does not know yet first makes
    // it drop the existing objects, each writing its blob into its own model while that model is
    // still valid. Null too while a drop waits for an object in use: no new object is made
    // before the old ones are gone.
    SketchUpExtensionModel* active_model();

    // Keeps the per-model objects for the length of a call that uses one: a module function's
    // hook, the timer step, a tool callback, "run" and "picked", a handler of the product's
    // windows. The host may make, open or activate another model, or quit, from inside any host
    // call such a call makes (another extension's observer, a host event); the drop of the
    // objects (and the shutdown) that this asks for waits until the last use has ended, so no
    // object is destroyed under a call that still runs in it. Made after the object was found.
    class model_in_use {
    public:
        explicit model_in_use(SketchUpExtension& extension);
        ~model_in_use();
        model_in_use(const model_in_use&) = delete;
        model_in_use& operator=(const model_in_use&) = delete;

    private:
        SketchUpExtension& m_extension;
    };
    // True while a drop of the per-model objects (or the shutdown) waits for their use to end:
    // they are on their way out, and whatever they would start now is left undone.
    bool drop_pending() const { return m_drop_pending || m_shutdown_pending; }
    // The uses under way. A fault skips the ends of the uses it cuts short: the repair after it
    // ends them with `end_model_uses_to` (the count before the guarded call), which carries out
    // what waits when none is left.
    int model_uses() const { return m_models_in_use; }
    void end_model_uses_to(int uses);

    // ---- Class table and transformations ----

    // Resolves the host classes into `m_classes`; a missing constant raises the host's NameError.
    void fill_class_table();
    VALUE rb_class(RubyClass kind) const;
    // The object's class is exactly the table's class (no subclass, no singleton class).
    bool is_of_class(VALUE object, RubyClass kind) const;
    // As above, or the object answers true to `is_a?` with the table's class.
    bool is_kind_of_class(VALUE object, RubyClass kind) const;
    // The object's class name is `name`, in full or after the host's module prefix "Sketchup::".
    bool is_of_class(VALUE object, const std::string& name) const;
    std::string rb_class_name(VALUE object) const;
    // The matrix (column-vector form) that maps points as the host transformation does.
    sml::mat<double, 4, 4> convert_xform(VALUE transformation) const;
    // A new host transformation that maps points as the matrix does.
    VALUE convert_xform(const sml::mat<double, 4, 4>& matrix);

    // ---- Tools ----

    // Takes ownership of `tool`; throws std::runtime_error when the name is taken (the caller
    // keeps the tool then).
    void register_tool(SketchUpTool* tool);
    void add_tool_instance(SketchUpToolInstance* instance);
    void remove_tool_instance(SketchUpToolInstance* instance);
    SketchUpToolInstance* tool_instance_by_tool(VALUE ruby_tool) const;

    // Enables or disables the host's top-level windows around the product's modal windows, as the
    // installed platform does it (iface::platform_t::enable_host_windows; nothing outside
    // Windows).
    static void enableSketchUpWindows(bool enable);

    // True from a completed start-up until the shutdown.
    bool running() const { return m_started && !m_shut_down; }

    // ---- Ruby module functions ----
    //
    // The functions of the Ruby module are made from the table of host events (host_events.h);
    // these are the steps of theirs that concern the extension itself.

    // "initAPI" with an accepted client name (already cut to its first 10 bytes): the first time,
    // defines "version", sends the "iapi" usage event and calls `init_api`.
    void register_api_client(const std::string& client_name);
    // major, minor, build of the extension ("version").
    const std::array<std::int32_t, 3>& version_numbers() const { return m_version; }

    // ---- What the product, its per-model objects and its windows read ----

    // The one extension object, from the product's entry function until the process ends; null
    // before (and in tests that run without one).
    static SketchUpExtension* instance() { return m_instance.get(); }
    // Installs the one extension object; an empty pointer removes it (tests).
    static void set_instance(boost::shared_ptr<SketchUpExtension> extension);

    const std::string& product_name() const { return m_product_name; }
    const std::string& product_version() const { return m_product_version; }
    const std::string& module_name() const { return m_module_name; }
    const std::string& dictionary_name() const { return m_dictionary_name; }
    // The largest per-model blob that is read back (product_identity::max_blob_size).
    std::int64_t max_blob_size() const { return m_max_blob_size; }
    // The folder of the extension's library: as UTF-8 text for the host's Ruby, and as the path
    // the system named (file_paths.h) for the file calls; the product's icons are found from it.
    const std::string& extension_folder() const { return m_extension_folder; }
    const std::filesystem::path& extension_path() const { return m_extension_path; }
    // The Ruby module; nil before the start-up defined it.
    VALUE module() const { return m_module; }
    // major, minor, build of the host.
    const std::array<std::uint32_t, 3>& host_version() const { return m_host_version; }
    // The settings map, loaded at start-up and saved at shutdown; the product reads and writes
    // its own keys in it.
    any_map& settings() { return m_settings; }
    const any_map& settings() const { return m_settings; }

    // ---- Per-model objects ----

    // The object of the host's active model if there is one; creates nothing and drops nothing.
    SketchUpExtensionModel* find_active_model() const;
    // Makes the object of the host's active model (see `active_model`); null without an active
    // model. Call only when `find_active_model` found none.
    SketchUpExtensionModel* switch_to_active_model();
    // How many per-model objects exist (at most one).
    std::size_t model_count() const { return m_models.size(); }
    // The class table (for diagnostics and tests).
    const std::map<RubyClass, VALUE>& class_table() const { return m_classes; }
    // The registered tool of that name; null when there is none.
    SketchUpTool* find_tool(const std::string& name) const;

protected:
    // For stand-ins of the start-up (tests): the host version as the start-up would read it.
    void set_host_version(const std::array<std::uint32_t, 3>& version) { m_host_version = version; }

private:
    // The texts of "init": host version, platform word, extension version, edition letter.
    std::string init_event_params(bool pro) const;
    // `cleanup_models` without waiting.
    void drop_models_now();
    // The end of a use: the last one carries out the drop or the shutdown asked for meanwhile.
    void end_model_use();

    // ---- State ----

    static boost::shared_ptr<SketchUpExtension> m_instance;

    boost::shared_ptr<iface::crash_handler_t> m_crash_handler;
    std::string m_product_name;
    std::string m_product_version;
    std::string m_module_name;
    std::string m_dictionary_name;
    std::int64_t m_max_blob_size;
    std::string m_extension_folder;  // UTF-8
    std::filesystem::path m_extension_path;
    VALUE m_module;
    std::array<std::uint32_t, 3> m_host_version;
    std::array<std::int32_t, 3> m_version;
    bool m_api_initialised;
    std::map<std::string, boost::shared_ptr<SketchUpExtensionModel>> m_models;
    std::map<RubyClass, VALUE> m_classes;
    std::map<std::string, boost::shared_ptr<SketchUpTool>> m_tools;
    tool_instance_registry m_tool_instance_registry;
    std::filesystem::path m_user_folder;
    std::filesystem::path m_tmp_folder;
    std::filesystem::path m_log_file;
    std::filesystem::path m_settings_folder;
    std::filesystem::path m_settings_file;
    boost::shared_ptr<iface::web_logger_t> m_web_logger;
    any_map m_settings;

    // Deployment configuration: the service addresses and the crash-upload account.
    iface::services_config m_services;
    // The pages of the maker's web service (product_identity).
    std::string m_log_page;
    std::string m_help_page;
    std::string m_forums_page;
    std::string m_machine_id;

    bool m_started;
    bool m_shut_down;

    // Uses of the per-model objects under way (`model_in_use`), and what waits for their end.
    int m_models_in_use = 0;
    bool m_drop_pending = false;
    bool m_drop_writes_blobs = false;
    bool m_shutdown_pending = false;
};

// Escapes a URL for the browser: each character that may not stand in its part of the URL
// becomes '%' and two lower-case hexadecimal digits per UTF-8 byte.
std::string url_encode(const std::string& text);

// The Ruby text that defines the observer classes, the tool class and `add_menu_item` inside
// the module, and starts the repeating timer; and the text that stops that timer.
std::string glue_ruby_text(const std::string& module_name);
std::string stop_timer_ruby_text(const std::string& module_name);

