// The Ruby module functions: the table of host events and the thin entries made from it. Each
// entry finds the extension object, calls ordinary C++ and turns every failure into the
// function's answer. A Ruby error raised by a host call inside reaches the Ruby caller, raised
// again once the C++ frames are gone; a C++ failure is logged and answered with the fallback.
// After "quit" every function answers its fallback and does nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/crash_handler.h"
#include "framework/host_events.h"
#include "framework/host_interface.h"
#include "framework/platform.h"
#include "framework/sketchup_extension.h"
#include "framework/sketchup_extension_model.h"
#include "framework/sketchup_tool.h"
#include "framework/web_logger.h"

namespace iface {

namespace {

using model_t = SketchUpExtensionModel;
using extension_t = SketchUpExtension;

// A tool callback: the entry point of the instance behind the Ruby `Tool` object (the first
// argument); false when no live instance has it.
VALUE tool_call(extension_t& extension, const VALUE* a,
                VALUE (SketchUpToolInstance::*call)(VALUE)) {
    SketchUpToolInstance* instance = extension.tool_instance_by_tool(a[0]);
    if (!instance)
        return host_false;
    const extension_t::model_in_use in_use(extension);
    return (instance->*call)(a[1]);
}

// "newModel" and "openModel": where the platform says so, the objects first write their blobs
// into their own models; then they are dropped (once no call runs in them any more), and the
// next callback makes the object of the new active model.
VALUE drop_models(extension_t& extension) {
    extension.drop_models(platform().writes_blobs_on_new_model());
    return host_true;
}

VALUE on_timer(extension_t& extension) {
    if (crash_handler_t::m_exception_raised)
        return host_false;
    model_t* model = extension.active_model();
    if (!model)
        return host_false;
    const extension_t::model_in_use in_use(extension);
    model->onTimer();
    extension.on_timer();
    return host_true;
}

constexpr std::size_t client_name_limit = 10;

VALUE init_api(extension_t& extension, VALUE client_name) {
    if (!is_string(client_name))
        throw type_error("Expected string for client_name");
    std::string name = to_string(client_name);
    if (name.empty())
        throw type_error("client_name can't be empty");
    name = web_logger_t::cut_utf8(name, client_name_limit);
    extension.register_api_client(name);
    return host_true;
}

VALUE version(extension_t& extension) {
    const auto& v = extension.version_numbers();
    return array_new({int_new(v[0]), int_new(v[1]), int_new(v[2])});
}

// Row makers: a per-model event, an event of the extension.
using hook_t = void (*)(model_t&, const VALUE*);
using action_t = VALUE (*)(extension_t&, const VALUE*);

constexpr host_event on_model(const char* function, int arity, const char* owner,
                              const char* method, const char* parameters, hook_t hook) {
    return {function, arity, owner, method, parameters, "", parameters, host_false, hook, nullptr,
            true};
}

constexpr host_event on_extension(const char* function, int arity, const char* owner,
                                  const char* method, const char* parameters, VALUE fallback,
                                  action_t action) {
    return {function, arity, owner, method, parameters, "", parameters, fallback, nullptr, action,
            true};
}

constexpr host_event with_call(host_event event, const char* before, const char* arguments) {
    event.before = before;
    event.arguments = arguments;
    return event;
}

constexpr host_event defined_later(host_event event) {
    event.defined_at_start = false;
    return event;
}

// clang-format off
constexpr host_event events[] = {
    on_extension("newModel", 1, "AppObserver", "onNewModel", "app", host_true,
                 [](extension_t& e, const VALUE*) { return drop_models(e); }),
    on_extension("openModel", 1, "AppObserver", "onOpenModel", "model", host_true,
                 [](extension_t& e, const VALUE*) { return drop_models(e); }),
    on_extension("activateModel", 1, "AppObserver", "onActivateModel", "model", host_true,
                 [](extension_t&, const VALUE*) { return host_true; }),
    on_extension("quit", 0, "AppObserver", "onQuit", "", host_true,
                 [](extension_t& e, const VALUE*) { e.dll_cleanup(); return host_true; }),
    on_model("deleteModel", 1, "ModelObserver", "onDeleteModel", "model",
             [](model_t& m, const VALUE* a) { m.on_delete_model(a[0]); }),
    on_model("saveModel", 1, "ModelObserver", "onSaveModel", "model",
             [](model_t& m, const VALUE* a) { m.on_save_model(a[0]); }),
    // The blob goes into the model before the host saves it, then the hook runs.
    on_model("preSaveModel", 1, "ModelObserver", "onPreSaveModel", "model",
             [](model_t& m, const VALUE* a) { m.write_file(); m.on_pre_save_model(a[0]); }),
    on_model("activePathChanged", 1, "ModelObserver", "onActivePathChanged", "model",
             [](model_t& m, const VALUE* a) { m.on_active_path_changed(a[0]); }),
    on_model("elementAdded", 2, "EntitiesObserver", "onElementAdded", "entities, entity",
             [](model_t& m, const VALUE* a) { m.on_element_added(a[0], a[1]); }),
    on_model("elementModified", 2, "EntitiesObserver", "onElementModified", "entities, entity",
             [](model_t& m, const VALUE* a) { m.on_element_modified(a[0], a[1]); }),
    on_model("elementRemoved", 2, "EntitiesObserver", "onElementRemoved", "entities, entity_id",
             [](model_t& m, const VALUE* a) { m.on_element_removed(a[0], a[1]); }),
    on_model("activeSectionPlaneChanged", 1, "EntitiesObserver", "onActiveSectionPlaneChanged",
             "entities",
             [](model_t& m, const VALUE* a) { m.on_active_section_plane_changed(a[0]); }),
    on_model("layerChanged", 2, "LayersObserver", "onLayerChanged", "layers, layer",
             [](model_t& m, const VALUE* a) { m.on_layer_changed(a[0], a[1]); }),
    on_model("materialChange", 2, "MaterialsObserver", "onMaterialChange", "materials, material",
             [](model_t& m, const VALUE* a) { m.on_material_change(a[0], a[1]); }),
    on_model("materialRemove", 2, "MaterialsObserver", "onMaterialRemove", "materials, material",
             [](model_t& m, const VALUE* a) { m.on_material_remove(a[0], a[1]); }),
    on_model("shadowInfoChanged", 2, "ShadowInfoObserver", "onShadowInfoChanged",
             "shadow_info, type",
             [](model_t& m, const VALUE* a) { m.on_shadow_info_changed(a[0], a[1]); }),
    on_model("renderingOptionsChanged", 2, "RenderingOptionsObserver",
             "onRenderingOptionsChanged", "rendering_options, type",
             [](model_t& m, const VALUE* a) { m.on_rendering_options_changed(a[0], a[1]); }),
    on_model("activeToolChanged", 3, "ToolsObserver", "onActiveToolChanged",
             "tools, tool_name, tool_id",
             [](model_t& m, const VALUE* a) { m.on_active_tool_changed(a[0], a[1], a[2]); }),
    on_model("toolStateChanged", 4, "ToolsObserver", "onToolStateChanged",
             "tools, tool_name, tool_id, tool_state",
             [](model_t& m, const VALUE* a) { m.on_tool_state_changed(a[0], a[1], a[2], a[3]); }),
    with_call(on_extension("toolActivate", 2, "Tool", "activate", "", host_false,
                           [](extension_t& e, const VALUE* a) {
                               return tool_call(e, a, &SketchUpToolInstance::toolActivate);
                           }),
              "@view = Sketchup.active_model.active_view", "self, @view"),
    with_call(on_extension("toolDeactivate", 2, "Tool", "deactivate", "view", host_false,
                           [](extension_t& e, const VALUE* a) {
                               return tool_call(e, a, &SketchUpToolInstance::toolDeactivate);
                           }),
              "", "self, view"),
    with_call(on_extension("toolSuspend", 2, "Tool", "suspend", "view", host_false,
                           [](extension_t& e, const VALUE* a) {
                               return tool_call(e, a, &SketchUpToolInstance::toolSuspend);
                           }),
              "", "self, view"),
    with_call(on_extension("toolResume", 2, "Tool", "resume", "view", host_false,
                           [](extension_t& e, const VALUE* a) {
                               return tool_call(e, a, &SketchUpToolInstance::toolResume);
                           }),
              "", "self, view"),
    with_call(on_extension("toolDraw", 2, "Tool", "draw", "view", host_false,
                           [](extension_t& e, const VALUE* a) {
                               return tool_call(e, a, &SketchUpToolInstance::toolDraw);
                           }),
              "", "self, view"),
    with_call(on_extension("toolGetMenu", 2, "Tool", "getMenu", "menu", host_false,
                           [](extension_t& e, const VALUE* a) {
                               return tool_call(e, a, &SketchUpToolInstance::toolGetMenu);
                           }),
              "", "self, menu"),
    // The model argument is not used: the view's model is the active one.
    with_call(on_model("viewChanged", 2, "ViewObserver", "onViewChanged", "view",
                       [](model_t& m, const VALUE* a) { m.on_view_changed(a[1]); }),
              "", "@model, view"),
    on_extension("onTimer", 0, "", "", "", host_false,
                 [](extension_t& e, const VALUE*) { return on_timer(e); }),
    on_extension("help", 0, "", "", "", host_false,
                 [](extension_t& e, const VALUE*) { e.on_help(); return host_true; }),
    on_extension("forums", 0, "", "", "", host_false,
                 [](extension_t& e, const VALUE*) { e.on_forums(); return host_true; }),
    on_extension("initAPI", 2, "", "", "", host_false,
                 [](extension_t& e, const VALUE* a) { return init_api(e, a[0]); }),
    defined_later(on_extension("version", 0, "", "", "", host_false,
                               [](extension_t& e, const VALUE*) { return version(e); })),
};

constexpr observer_class observers[] = {
    {"AppObserver", "Sketchup", observer_class::by_glue},
    {"ModelObserver", "model", observer_class::per_model},
    {"ViewObserver", "model.active_view", observer_class::per_model},
    {"ShadowInfoObserver", "model.shadow_info", observer_class::per_model},
    {"RenderingOptionsObserver", "model.rendering_options", observer_class::per_model},
    {"MaterialsObserver", "model.materials", observer_class::per_model},
    {"LayersObserver", "model.layers", observer_class::per_model},
    {"ToolsObserver", "model.tools", observer_class::per_model},
    {"EntitiesObserver", "entities", observer_class::by_product},
};
// clang-format on

constexpr std::size_t event_count = sizeof(events) / sizeof(events[0]);

// Runs one row with the Ruby arguments.
VALUE run(const host_event& event, const VALUE* arguments) {
    extension_t* extension = extension_t::instance();
    if (!extension || !extension->running())
        return event.fallback;
    if (!event.hook)
        return event.action(*extension, arguments);
    model_t* model = extension->active_model();
    if (!model)
        return event.fallback;
    const extension_t::model_in_use in_use(*extension);
    // While the object is busy its hooks wait, but for the blob written before a save, which
    // only reads the object and must be in the model before the host writes the file.
    if (model->busy() && std::strcmp(event.function, "preSaveModel") != 0) {
        std::array<VALUE, 4> kept{host_nil, host_nil, host_nil, host_nil};
        for (int i = 0; i < event.arity && i < 4; ++i)
            kept[static_cast<std::size_t>(i)] = arguments[i];
        model->run_or_defer([model, hook = event.hook, kept] { hook(*model, kept.data()); },
                            {kept[0], kept[1], kept[2], kept[3]}, true);
        return host_true;
    }
    event.hook(*model, arguments);
    return host_true;
}

// "initAPI" and "version" run without the guard: their failures are the Ruby caller's.
bool runs_guarded(const host_event& event) {
    return std::strcmp(event.function, "initAPI") != 0 &&
           std::strcmp(event.function, "version") != 0;
}

// What a failure of an entry must not leave behind in the host: the undo operations that the
// entry opened, which are aborted, and, for "preSaveModel", a blob half written into the model,
// which is put back as it was before the entry. After a fault none of the failing frames' own
// clean-up has run; a C++ exception or a Ruby error may have left the same.
class fault_repair {
public:
    fault_repair(const char* function, const VALUE* arguments)
        : m_open_before(open_operations().size()) {
        extension_t* extension = extension_t::instance();
        if (extension)
            m_uses_before = extension->model_uses();
        if (std::strcmp(function, "preSaveModel") != 0 || !extension ||
            !extension->running())
            return;
        try {
            auto blob = std::make_unique<stored_blob>();
            blob->model = arguments[0];
            blob->name = extension->dictionary_name();
            const VALUE stored = call(blob->model, "attribute_dictionary",
                                      {str_new(blob->name), host_false});
            if (!is_nil(stored))
                blob->pairs = call(stored, "to_a");
            m_blob = std::move(blob);
        } catch (const std::exception&) {
            // A model that cannot be read now is left to the entry's own handling.
        }
    }

    // Runs after the unwinding; reports and swallows what fails here.
    void repair() {
        abort_operations(m_open_before);
        if (extension_t* extension = extension_t::instance())
            extension->end_model_uses_to(m_uses_before);
        if (!m_blob)
            return;
        try {
            const VALUE name = str_new(m_blob->name);
            const VALUE dictionaries = call(m_blob->model, "attribute_dictionaries");
            if (!is_nil(dictionaries))
                call(dictionaries, "delete", {name});
            if (is_nil(m_blob->pairs))
                return;
            const VALUE dictionary =
                call(m_blob->model, "attribute_dictionary", {name, host_true});
            const long n = array_length(m_blob->pairs);
            for (long i = 0; i < n; ++i) {
                const VALUE pair = array_at(m_blob->pairs, i);
                call(dictionary, "[]=", {array_at(pair, 0), array_at(pair, 1)});
            }
        } catch (const std::exception& e) {
            report_failure("restoring the model's blob", e.what());
        }
    }

private:
    // The model's blob dictionary as it was before the entry.
    struct stored_blob {
        VALUE model = host_nil;
        gc_root model_root{&model};
        std::string name;
        VALUE pairs = host_nil;  // [key, value] pairs; nil when the model had no dictionary
        gc_root pairs_root{&pairs};
    };

    std::size_t m_open_before;
    int m_uses_before = 0;  // uses of the per-model objects under way before the entry
    std::unique_ptr<stored_blob> m_blob;  // only for "preSaveModel"
};

// Runs `body` under the crash guard of the platform. After a fault the entry answers `fallback`
// once the host's state is put right and the crash report has run; a C++ exception or a Ruby
// error goes on to `entry` once the host's state is put right.
VALUE run_under_guard(VALUE fallback, fault_repair& repair, const std::function<VALUE()>& body) {
    VALUE result = fallback;
    bool finished = false;
    try {
        finished = platform().run_guarded([&] { result = body(); });
    } catch (...) {
        repair.repair();
        throw;
    }
    if (finished)
        return result;
    repair.repair();
    platform().after_fault();
    return fallback;
}

// Runs one row, under the guard unless it is one of the unguarded functions.
VALUE dispatch(const host_event& event, const VALUE* arguments) {
    return entry(event.function, event.fallback, [&]() -> VALUE {
        if (!runs_guarded(event))
            return run(event, arguments);
        fault_repair repair(event.function, arguments);
        return run_under_guard(event.fallback, repair, [&] { return run(event, arguments); });
    });
}

// The C function of row `Row`: the receiver, then exactly the row's number of host values.
template <std::size_t>
using value_t = VALUE;

template <std::size_t Row, typename Arguments>
struct function_of;

template <std::size_t Row, std::size_t... I>
struct function_of<Row, std::index_sequence<I...>> {
    static VALUE call(VALUE, value_t<I>... arguments) {
        const VALUE argv[sizeof...(I) + 1] = {arguments..., host_nil};
        return dispatch(events[Row], argv);
    }
};

template <std::size_t Row>
void* function_pointer() {
    using f = function_of<Row, std::make_index_sequence<static_cast<std::size_t>(events[Row].arity)>>;
    return reinterpret_cast<void*>(&f::call);
}

template <std::size_t... Row>
constexpr auto make_function_table(std::index_sequence<Row...>) {
    return std::array<void* (*)(), sizeof...(Row)>{&function_pointer<Row>...};
}

const auto function_table = make_function_table(std::make_index_sequence<event_count>());

}  // namespace

VALUE guarded_entry(const char* function, VALUE fallback, const std::function<VALUE()>& body) {
    return entry(function, fallback, [&]() -> VALUE {
        fault_repair repair(function, nullptr);
        return run_under_guard(fallback, repair, body);
    });
}

table_view<host_event> host_events() { return {events, event_count}; }

table_view<observer_class> observer_classes() {
    return {observers, sizeof(observers) / sizeof(observers[0])};
}

const host_event* find_host_event(const std::string& function) {
    for (const host_event& event : events)
        if (function == event.function)
            return &event;
    return nullptr;
}

void define_host_function(VALUE module, const host_event& event) {
    const std::size_t row = static_cast<std::size_t>(&event - events);
    define_module_function(module, event.function, function_table.at(row)(), event.arity);
}

void define_host_functions(VALUE module) {
    for (const host_event& event : events)
        if (event.defined_at_start)
            define_host_function(module, event);
}

}  // namespace iface
