// A minimal product on the framework alone, for the framework's end-to-end tests: each model's
// object keeps its blob as plain bytes and records its hooks, and the Ruby module
// `CarvexLiteProbe` lets scripts see them. Not part of the shipped library.
#include <memory>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "carvex/product_identity.h"
#include "framework/host_interface.h"
#include "framework/platform_posix.h"
#include "framework/sketchup_extension.h"
#include "framework/ruby_utils.h"
#include "framework/sketchup_extension_model.h"
#include "framework/sketchup_tool.h"

namespace {

// Each model's object keeps its blob as plain bytes, and the Ruby module `CarvexLiteProbe` lets scripts see and change them and see which hooks
// ran: `events` (every hook call so far as [hook name, arguments...]), `data` (the active
// model's bytes as a binary String, nil without an object), `set_data(string)` (replaces them),
// `release_blob` (lets an unreadable stored blob go), `objects` (how many per-model objects exist), `register_tool(name)`, `select_tool(name)` and
// `toggle_tool(name)` (tools whose instances record their hooks in `events` too).
VALUE g_events = iface::host_nil;  // registered with the garbage collector by `define_probe`

// Appends one event, [hook, arguments...], to the shared array. `define_probe` must have created
// that array before the first hook runs, because the push goes to whatever `g_events` holds.
void record(const char* hook, std::initializer_list<VALUE> arguments = {}) {
    std::vector<VALUE> event{iface::str_new(hook)};
    event.insert(event.end(), arguments.begin(), arguments.end());
    // The array holds the argument objects themselves, so recorded models, views and entities stay
    // referenced until a script removes their events.
    iface::call(g_events, "push", {iface::array_new(event)});
}

// The overrides record under their own name with the arguments in the order received, and change
// nothing else; only `set_file_data` also stores something. A hook that gets no model records
// `m_model`, so that scripts can tell apart the events of several open models.
class MinimalModel : public SketchUpExtensionModel {
public:
    explicit MinimalModel(SketchUpExtension* extension) : SketchUpExtensionModel(extension) {}

    void init() override { record("init", {m_model}); }
    void cleanup() override { record("cleanup", {m_model}); }
    // The model recorded here is the one the caller passed, not `m_model`, so a script can check
    // that the hook was called with the right one.
    void on_pre_save_model(VALUE model) override { record("on_pre_save_model", {model}); }
    void on_save_model(VALUE model) override { record("on_save_model", {model}); }
    void on_delete_model(VALUE model) override { record("on_delete_model", {model}); }
    void on_active_path_changed(VALUE model) override { record("on_active_path_changed", {model}); }
    void on_element_added(VALUE a, VALUE b) override { record("on_element_added", {a, b}); }
    void on_element_modified(VALUE a, VALUE b) override { record("on_element_modified", {a, b}); }
    void on_element_removed(VALUE a, VALUE b) override { record("on_element_removed", {a, b}); }
    void on_active_section_plane_changed(VALUE a) override {
        record("on_active_section_plane_changed", {a});
    }
    void on_layer_changed(VALUE a, VALUE b) override { record("on_layer_changed", {a, b}); }
    void on_material_change(VALUE a, VALUE b) override { record("on_material_change", {a, b}); }
    void on_material_remove(VALUE a, VALUE b) override { record("on_material_remove", {a, b}); }
    void on_shadow_info_changed(VALUE a, VALUE b) override {
        record("on_shadow_info_changed", {a, b});
    }
    void on_rendering_options_changed(VALUE a, VALUE b) override {
        record("on_rendering_options_changed", {a, b});
    }
    void on_active_tool_changed(VALUE a, VALUE b, VALUE c) override {
        record("on_active_tool_changed", {a, b, c});
    }
    void on_tool_state_changed(VALUE a, VALUE b, VALUE c, VALUE d) override {
        record("on_tool_state_changed", {a, b, c, d});
    }
    void on_view_changed(VALUE view) override { record("on_view_changed", {view}); }
    void on_model_path_changed() override { record("on_model_path_changed", {m_model}); }
    // Replaces the stored bytes and records only their number: a blob of 5 bytes gives
    // ["set_file_data", model, 5]. The content is read through `CarvexLiteProbe.data`.
    void set_file_data(const std::vector<unsigned char>& data) override {
        m_data = data;
        record("set_file_data", {m_model, iface::int_new(static_cast<long long>(data.size()))});
    }
    // Appends to `data` and leaves what the caller already put there. It records nothing, so
    // reading the bytes leaves no event.
    void get_file_data(std::vector<unsigned char>& data) override {
        data.insert(data.end(), m_data.begin(), m_data.end());
    }
    // Leaves `m_data` as it is; scripts see the failure only as this event and can then call
    // `release_blob`.
    void on_file_data_unreadable() override { record("on_file_data_unreadable", {m_model}); }

    // Public because the module functions below read and replace it directly, past the hooks.
    std::vector<unsigned char> m_data;
};

// Tool events start with "tool_", which keeps them apart from the model's hooks in the one shared
// list.
class ProbeToolInstance : public SketchUpToolInstance {
public:
    using SketchUpToolInstance::SketchUpToolInstance;
    void on_activate(VALUE view) override { record("tool_activate", {view}); }
    void on_deactivate(VALUE view) override { record("tool_deactivate", {view}); }
    void on_suspend(VALUE view) override { record("tool_suspend", {view}); }
    void on_resume(VALUE view) override { record("tool_resume", {view}); }
    // Each draw call adds an event, so a script should look for the events it wants instead of
    // counting on fixed positions.
    void on_draw(VALUE view) override { record("tool_draw", {view}); }
    void on_get_menu(VALUE menu) override { record("tool_get_menu", {menu}); }
};

class ProbeTool : public SketchUpTool {
public:
    using SketchUpTool::SketchUpTool;
    // Recorded before the instance is built, so "create_instance" precedes the hooks of that
    // instance. The tool's name is the argument, which tells several registered tools apart. The
    // pointer is handed to the caller; nothing here keeps or deletes it.
    SketchUpToolInstance* create_instance(SketchUpExtensionModel* model) override {
        record("create_instance", {iface::str_new(name())});
        return new ProbeToolInstance(this, model);
    }
};

// Null when there is no extension, when the lookup finds no object, or when the object is of
// another class; dynamic_cast passes a null pointer through. Callers turn null into nil or false
// for Ruby.
MinimalModel* existing_model() {
    SketchUpExtension* extension = SketchUpExtension::instance();
    return extension ? dynamic_cast<MinimalModel*>(extension->find_active_model()) : nullptr;
}

// Hands out the live array, not a copy: later hooks appear in a reference a script kept, and a
// script that clears it empties the record.
VALUE probe_events(VALUE) {
    return iface::entry("CarvexLiteProbe.events", iface::host_nil, [] { return g_events; });
}

VALUE probe_data(VALUE) {
    return iface::entry("CarvexLiteProbe.data", iface::host_nil, [] {
        MinimalModel* model = existing_model();
        if (!model)
            return iface::host_nil;
        // Built from an iterator range, so zero bytes inside the blob survive, and marked as
        // binary so that Ruby does not take the bytes for text. An object without bytes gives an
        // empty String, which differs from the nil for no object.
        return iface::str_new_enc(std::string(model->m_data.begin(), model->m_data.end()),
                                  "ASCII-8BIT");
    });
}

// Asks through `active_model()`, unlike the reading functions, which go through
// `find_active_model()`.
VALUE probe_set_data(VALUE, VALUE bytes) {
    return iface::entry("CarvexLiteProbe.set_data", iface::host_false, [bytes] {
        SketchUpExtension* extension = SketchUpExtension::instance();
        auto* model = extension ? dynamic_cast<MinimalModel*>(extension->active_model()) : nullptr;
        if (!model)
            return iface::host_false;
        const std::string text = iface::to_bytes(bytes);
        // Old bytes are dropped, not appended to. No event is recorded; the new bytes go out when
        // `get_file_data` is next called.
        model->m_data.assign(text.begin(), text.end());
        return iface::host_true;
    });
}

VALUE probe_release_blob(VALUE) {
    return iface::entry("CarvexLiteProbe.release_blob", iface::host_false, [] {
        MinimalModel* model = existing_model();
        if (!model)
            return iface::host_false;
        // The true that follows says only that an object was there, not that it held an unreadable
        // blob.
        model->release_unreadable_blob();
        return iface::host_true;
    });
}

// Answers 0, not nil, when no extension is installed.
VALUE probe_objects(VALUE) {
    return iface::entry("CarvexLiteProbe.objects", iface::host_nil, [] {
        SketchUpExtension* extension = SketchUpExtension::instance();
        return iface::int_new(extension ? static_cast<long long>(extension->model_count()) : 0);
    });
}

VALUE probe_register_tool(VALUE, VALUE name) {
    return iface::entry("CarvexLiteProbe.register_tool", iface::host_false, [name] {
        // Needs an installed extension, which `Init_carvex_probe` sets before the module becomes
        // known to Ruby. The result is true whenever the call returns, so it tells a script
        // nothing about a name that was registered before.
        SketchUpExtension::instance()->register_tool(new ProbeTool(iface::to_string(name)));
        return iface::host_true;
    });
}

// Selects or toggles the named tool in the active model; `entry` names the function in reports.
VALUE probe_select(const char* entry, VALUE (SketchUpExtensionModel::*select)(const std::string&),
                   VALUE name) {
    // The member pointer lets selecting and toggling share one body.
    return iface::entry(entry, iface::host_false, [select, name] {
        SketchUpExtensionModel* model = SketchUpExtension::instance()->active_model();
        if (!model)
            return iface::host_false;
        // The framework's own answer goes to the script unchanged; the false above stands for no
        // model object.
        return (model->*select)(iface::to_string(name));
    });
}

VALUE probe_select_tool(VALUE, VALUE name) {
    return probe_select("CarvexLiteProbe.select_tool", &SketchUpExtensionModel::select_tool, name);
}

VALUE probe_toggle_tool(VALUE, VALUE name) {
    return probe_select("CarvexLiteProbe.toggle_tool", &SketchUpExtensionModel::toggle_tool, name);
}

void define_probe() {
    // The address of the variable is registered, not its value, so the array assigned next is
    // protected from collection from the moment it is stored.
    iface::gc_register(&g_events);
    // Must come before the functions are defined and before any model object exists, since
    // `record` pushes to it.
    g_events = iface::array_new({});
    const VALUE probe = iface::define_module("CarvexLiteProbe");
    iface::define_module_function(probe, "events", &probe_events);
    iface::define_module_function(probe, "data", &probe_data);
    iface::define_module_function(probe, "set_data", &probe_set_data);
    iface::define_module_function(probe, "release_blob", &probe_release_blob);
    iface::define_module_function(probe, "objects", &probe_objects);
    iface::define_module_function(probe, "register_tool", &probe_register_tool);
    iface::define_module_function(probe, "select_tool", &probe_select_tool);
    iface::define_module_function(probe, "toggle_tool", &probe_toggle_tool);
}

// Takes the identity from the product's own header, so that the tests run the framework under the
// same data as the product.
product_identity probe_identity() {
    return carvexsketchup::identity::record<product_identity>();
}

class ProbeExtension : public SketchUpExtension {
public:
    ProbeExtension() : SketchUpExtension(probe_identity()) {}
    void init() override {
        {
            // Silences the messages logged while the handlers are added; the inner block ends this
            // right after.
            wxLogNull quiet;
            wxInitAllImageHandlers();
        }
        // Has to stay outside the block: the destructor of wxLogNull restores the earlier logging
        // state and would undo it.
        wxLog::EnableLogging(false);
        define_probe();
    }
    // The framework calls this for a model's object; handing over `this` ties the object to its
    // extension.
    SketchUpExtensionModel* create_model() override { return new MinimalModel(this); }
};

}  // namespace

// Ruby looks for Init_ plus the library's name when it loads the file, so the symbol needs C
// linkage and must be exported even where symbols are hidden by default.
extern "C" __attribute__((visibility("default"))) void Init_carvex_probe(void);

// The order matters: the platform is installed first, then the instance is set, and only then can
// `instance()` be used to initialize it. The probe module is defined in the extension's `init`.
void Init_carvex_probe(void) {
    iface::entry("start-up", iface::host_nil, [] {
        iface::install_platform(std::unique_ptr<iface::platform_t>(new iface::posix_platform));
        SketchUpExtension::set_instance(boost::shared_ptr<SketchUpExtension>(new ProbeExtension));
        SketchUpExtension::instance()->init_instance();
        // The wrapped body has to give a value; the function itself returns none to Ruby.
        return iface::host_nil;
    });
}
