#pragma once
// The framework's object for one host model.
//
// A product derives its per-model controller from `SketchUpExtensionModel`, overrides the hooks
// it needs and receives through them every callback the host delivers while that model is
// active. The extension keeps at most one such object, the one of the host's active model; it
// is made by `SketchUpExtension::active_model` through the product's `create_model` and dropped
// when the active model changes, when the host makes or opens a model, and at quit; never while
// a call still runs in it (`SketchUpExtension::model_in_use`).
//
// Construction attaches seven observers to the model and its parts (model, view, shadow info,
// rendering options, materials, layers, tools); they are removed again when the object is
// destroyed, so returning to a model never doubles its callbacks. The host model's Ruby object
// is registered with the garbage collector for as long as this object lives: its key (the
// object's identity) can never be taken by a new model while the framework still holds it.
//
// The model's data blob: `write_file` stores what `get_file_data` gives into the model's
// dictionary, `read_file` hands the stored bytes to `set_file_data`. A stored blob that cannot
// be read is logged, handed to nobody and left in the model (the object hears of it through
// `on_file_data_unreadable`): `write_file` does not replace it until `get_file_data` gives
// something other than what it gave right after the failed read, that is, until the user
// changed the project, or until the object lets it go (`release_unreadable_blob`). So is a blob
// that would inflate beyond what the product's project can need
// (`product_identity::max_blob_size`): it is refused before it is inflated. A blob that is read
// is inflated once, into the vector `set_file_data` is handed; `iface::blob_istream` reads it
// in place.
#include <cstdint>
#include <deque>
#include <utility>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/host_interface.h"
#include "framework/host_value.h"
#include "framework/sketchup_extension.h"

class SketchUpToolInstance;

class SketchUpExtensionModel {
public:
    explicit SketchUpExtensionModel(SketchUpExtension* extension);
    virtual ~SketchUpExtensionModel();

    SketchUpExtensionModel(const SketchUpExtensionModel&) = delete;
    SketchUpExtensionModel& operator=(const SketchUpExtensionModel&) = delete;

    // ---- Hooks, in this order; every default does nothing ----

    virtual void init() {}
    virtual void cleanup() {}
    virtual void on_pre_save_model(VALUE model) {}
    virtual void on_save_model(VALUE model) {}
    virtual void on_delete_model(VALUE model) {}
    virtual void on_active_path_changed(VALUE model) {}
    virtual void on_element_added(VALUE entities, VALUE entity) {}
    virtual void on_element_modified(VALUE entities, VALUE entity) {}
    virtual void on_element_removed(VALUE entities, VALUE entity_id) {}
    virtual void on_active_section_plane_changed(VALUE entities) {}
    virtual void on_layer_changed(VALUE layers, VALUE layer) {}
    virtual void on_material_change(VALUE materials, VALUE material) {}
    virtual void on_material_remove(VALUE materials, VALUE material) {}
    virtual void on_shadow_info_changed(VALUE shadow_info, VALUE type) {}
    virtual void on_rendering_options_changed(VALUE rendering_options, VALUE type) {}
    virtual void on_active_tool_changed(VALUE tools, VALUE tool_name, VALUE tool_id) {}
    virtual void on_tool_state_changed(VALUE tools, VALUE tool_name, VALUE tool_id,
                                       VALUE tool_state) {}
    virtual void on_view_changed(VALUE view) {}
    virtual void on_timer() {}
    virtual void on_model_path_changed() {}
    // The stored blob, exactly as `get_file_data` once gave it; never empty.
    virtual void set_file_data(const std::vector<unsigned char>& data) {}
    // Appends the blob to store to `data`.
    virtual void get_file_data(std::vector<unsigned char>& data) {}
    // In place of `set_file_data` when the model holds a blob that cannot be read; the blob is
    // kept in the model as described above. Called before `get_file_data` is asked for what
    // the object holds in its place.
    virtual void on_file_data_unreadable() {}

    // ---- Framework steps ----

    // Sends the "file" usage event with the model's file name and calls `init`.
    void onInit();
    // The per-model timer step: layer polling (host 14 and older), tool redraw, path polling,
    // `on_timer`. Answers Ruby true.
    VALUE onTimer();
    // Stores the blob in the model (nothing when the model is no longer valid).
    void write_file();
    // Reads the blob stored in the model and hands it to `set_file_data`.
    void read_file();
    // True when the host model answers true to `valid?`.
    bool model_valid() const;
    // Ends the keeping of an unreadable stored blob: the next `write_file` stores what
    // `get_file_data` gives, changed since the failed read or not. Nothing when nothing is kept.
    void release_unreadable_blob();

    // Exact class test against the extension's class table; a subclass does not match.
    bool is_of_class(VALUE object, SketchUpExtension::RubyClass kind) const;
    bool is_kind_of_class(VALUE object, SketchUpExtension::RubyClass kind) const;

    // ---- Work that waits while the object is busy ----
    //
    // While the product runs work that walks the object's state (an update of its results), the
    // object is busy: the entries that would change that state meanwhile (the host's callbacks,
    // the product's module functions, actions in its windows, reached from inside a host call
    // the work makes) wait. `run_or_defer` runs such an entry's work at once when the object is
    // not busy; otherwise it keeps the work, and the host values the work uses (held against the
    // garbage collector), and `run_deferred` carries out what was kept, in order, once the
    // product's work has returned.

    bool busy() const { return m_busy; }
    // Marks the object busy for the life of the scope; scopes nest.
    class busy_scope {
    public:
        explicit busy_scope(SketchUpExtensionModel& model);
        ~busy_scope();
        busy_scope(const busy_scope&) = delete;
        busy_scope& operator=(const busy_scope&) = delete;

    private:
        SketchUpExtensionModel& m_model;
        bool m_was_busy;
    };
    // Runs `work` now when the object is not busy and answers false; otherwise keeps it, with
    // `values`, and answers true. `host_changed` says that the work is the host telling of a
    // change it has made already (an observer's callback), not a request still to be carried out.
    bool run_or_defer(std::function<void()> work, std::initializer_list<VALUE> values = {},
                      bool host_changed = false);
    bool has_deferred() const { return !m_deferred.empty(); }
    // Whether work kept now tells of a change the host has made meanwhile: what the busy work
    // read may be out of date.
    bool host_changed_meanwhile() const { return m_deferred_host_changes > 0; }
    // Runs the kept work in order, what is kept meanwhile included, while the object is not
    // busy. A failure of one piece is logged and does not stop the others. Answers how many ran.
    std::size_t run_deferred();

    // ---- Tools ----

    // Selects the registered tool `name` in the host (nil when no tool has that name), making
    // this model's instance of it when needed; answers the host's answer.
    VALUE select_tool(const std::string& name);
    // As `select_tool`, but selects nil when the instance is active.
    VALUE toggle_tool(const std::string& name);

    // ---- What the product's readers and writers of the model need ----

    // The extension that owns this object.
    SketchUpExtension* extension() const { return m_extension; }
    // The host model object, `Sketchup.active_model` when this object was made.
    VALUE model() const { return m_model; }

protected:
    SketchUpExtension* m_extension;
    VALUE m_model;  // registered with the garbage collector while this object lives

private:
    // A tool instance marks itself as the active tool when the host activates it.
    friend class SketchUpToolInstance;

    void attach_observers();
    void detach_observers();
    SketchUpToolInstance* tool_instance(const std::string& name);

    std::map<std::string, boost::shared_ptr<SketchUpToolInstance>> m_tool_instances;
    SketchUpToolInstance* m_active_tool;
    std::map<std::int32_t, bool> m_layer_visibility;
    std::filesystem::path m_model_path;

    bool m_busy = false;
    // The kept work, each with whether it tells of a change the host made; and how many do.
    std::deque<std::pair<std::function<void()>, bool>> m_deferred;
    int m_deferred_host_changes = 0;
    // The host values the kept work uses; registered with the garbage collector.
    VALUE m_deferred_values = iface::host_nil;

    // [[host object, observer], ...] of the observers this object attached; registered with the
    // garbage collector.
    VALUE m_observers;
    // Set when the stored blob could not be read: the blob stays in the model until
    // `get_file_data` gives something other than `m_unread_baseline`.
    bool m_blob_unreadable;
    std::vector<unsigned char> m_unread_baseline;
    // The blob this object last read from or wrote into its model (its size and hash) and how
    // the model's dictionary looked then; `write_file` stores nothing while both are unchanged.
    struct stored_state {
        bool known = false;
        std::size_t size = 0;
        std::size_t hash = 0;
        std::vector<std::int64_t> fingerprint;
    };
    stored_state m_stored;

    // Declared last: `m_model` and `m_observers` are registered with the garbage collector from
    // the start of the constructor's body and unregistered however the object goes, a failed
    // constructor (of this class or of the product's) included.
    iface::gc_root m_model_root;
    iface::gc_root m_observers_root;
    iface::gc_root m_deferred_values_root{&m_deferred_values};
};
