// The per-model object: construction with its observers, their removal, the "file" event, the
// timer step and class tests.
#include "framework/sketchup_extension_model.h"

#include <boost/locale/encoding_utf.hpp>

#include "framework/host_events.h"
#include "framework/host_interface.h"
#include "framework/sketchup_tool.h"

namespace {

// The model's `path`, decoded from UTF-8 with malformed sequences dropped.
std::filesystem::path model_path(VALUE model) {
    const VALUE text = iface::call(model, "path");
    if (iface::is_nil(text))
        return std::filesystem::path();
    return std::filesystem::u8path(boost::locale::conv::utf_to_utf<char>(iface::to_string(text)));
}

// Attaches one new observer of each per-model class of the module to the active model and its
// parts, in the order of the observer table; answers the [host object, observer] pairs (empty
// without an active model).
std::string attach_observers_text(const std::string& module_name) {
    const std::string m = "::" + module_name + "::";
    std::string pairs;
    for (const iface::observer_class& c : iface::observer_classes()) {
        if (c.who != iface::observer_class::per_model)
            continue;
        pairs += std::string(pairs.empty() ? "    [" : ",\n     ") + "[" + c.attached_to + ", " + m +
                 c.name + "]";
    }
    return "module ::" + module_name + "\n"
           "  model = Sketchup.active_model\n"
           "  pairs = []\n"
           "  if model\n" +
           pairs + "].each do |object, klass|\n"
           "      observer = klass.new\n"
           "      object.add_observer(observer)\n"
           "      pairs << [object, observer]\n"
           "    end\n"
           "  end\n"
           "  pairs\n"
           "end\n";
}

}  // namespace

SketchUpExtensionModel::SketchUpExtensionModel(SketchUpExtension* extension)
    : m_extension(extension),
      m_model(iface::host_nil),
      m_active_tool(nullptr),
      m_observers(iface::host_nil),
      m_blob_unreadable(false),
      m_model_root(&m_model),
      m_observers_root(&m_observers) {
    iface::interpreter_running();  // watches for the interpreter's end from now on
    m_model = iface::call(iface::top_constant("Sketchup"), "active_model");
    attach_observers();
    try {
        if (!iface::is_nil(m_model))
            m_model_path = model_path(m_model);
    } catch (...) {
        // No destructor runs for an object whose constructor failed: its observers go now.
        try {
            detach_observers();
        } catch (const std::exception& e) {
            iface::report_failure("removing the model's observers", e.what());
        }
        throw;
    }
}

SketchUpExtensionModel::~SketchUpExtensionModel() {
    // Instances go first: they refer to this object.
    m_active_tool = nullptr;
    m_tool_instances.clear();
    // Released by the process's exit after the interpreter ended: nothing of Ruby is left to
    // touch.
    if (!iface::interpreter_running())
        return;
    try {
        detach_observers();
    } catch (const std::exception& e) {
        iface::report_failure("removing the model's observers", e.what());
    }
}

void SketchUpExtensionModel::attach_observers() {
    m_observers = iface::eval(attach_observers_text(m_extension->module_name()));
}

// Each observer is removed on its own: one that the host refuses (a part of a deleted model)
// does not keep the others attached.
void SketchUpExtensionModel::detach_observers() {
    if (!iface::is_array(m_observers))
        return;
    const VALUE pairs = m_observers;
    m_observers = iface::host_nil;
    std::string failures;
    const long n = iface::array_length(pairs);
    for (long i = 0; i < n; ++i) {
        const VALUE pair = iface::array_at(pairs, i);
        try {
            iface::call(iface::array_at(pair, 0), "remove_observer", {iface::array_at(pair, 1)});
        } catch (const iface::ruby_error& e) {
            failures += std::string(failures.empty() ? "" : "; ") + e.what();
        }
    }
    if (!failures.empty())
        iface::report_failure("removing the model's observers", failures);
}

void SketchUpExtensionModel::onInit() {
    m_extension->web_log("file", m_model_path.filename().u8string());
    init();
}

VALUE SketchUpExtensionModel::onTimer() {
    if (m_extension->host_version()[0] <= 14u) {
        const VALUE layers = iface::call(m_model, "layers");
        const long count = static_cast<long>(iface::to_int64(iface::call(layers, "count")));
        for (long i = 0; i < count; ++i) {
            const VALUE layer = iface::call(layers, "[]", {iface::int_new(i)});
            const bool visible = iface::is_true(iface::call(layer, "visible?"));
            const std::int32_t id = iface::to_int32(iface::call(layer, "entityID"));
            auto seen = m_layer_visibility.find(id);
            if (seen == m_layer_visibility.end()) {
                m_layer_visibility[id] = visible;
            } else if (seen->second != visible) {
                on_layer_changed(layers, layer);
                m_layer_visibility[id] = visible;
            }
        }
    }
    if (m_active_tool && m_active_tool->auto_refresh())
        iface::call(iface::call(m_model, "active_view"), "invalidate");
    const std::filesystem::path path = model_path(m_model);
    if (path != m_model_path) {
        m_model_path = path;
        on_model_path_changed();
    }
    on_timer();
    return iface::host_true;
}

// ---- Work that waits while the object is busy ----

SketchUpExtensionModel::busy_scope::busy_scope(SketchUpExtensionModel& model)
    : m_model(model), m_was_busy(model.m_busy) {
    m_model.m_busy = true;
}

SketchUpExtensionModel::busy_scope::~busy_scope() { m_model.m_busy = m_was_busy; }

bool SketchUpExtensionModel::run_or_defer(std::function<void()> work,
                                          std::initializer_list<VALUE> values, bool host_changed) {
    if (!m_busy) {
        work();
        return false;
    }
    if (values.size() != 0) {
        if (iface::is_nil(m_deferred_values))
            m_deferred_values = iface::array_new({});
        for (VALUE value : values)
            iface::call(m_deferred_values, "push", {value});
    }
    m_deferred.emplace_back(std::move(work), host_changed);
    if (host_changed)
        ++m_deferred_host_changes;
    return true;
}

std::size_t SketchUpExtensionModel::run_deferred() {
    std::size_t ran = 0;
    while (!m_busy && !m_deferred.empty()) {
        const std::function<void()> work = std::move(m_deferred.front().first);
        if (m_deferred.front().second)
            --m_deferred_host_changes;
        m_deferred.pop_front();
        ++ran;
        try {
            work();
        } catch (const std::exception& e) {
            m_extension->log(std::string("a host event taken up after an update failed: ") +
                             e.what());
        }
    }
    // The values stay held while any kept work may still use them.
    if (m_deferred.empty())
        m_deferred_values = iface::host_nil;
    return ran;
}

bool SketchUpExtensionModel::model_valid() const {
    return iface::is_true(iface::call(m_model, "valid?"));
}

bool SketchUpExtensionModel::is_of_class(VALUE object, SketchUpExtension::RubyClass kind) const {
    return m_extension->is_of_class(object, kind);
}

bool SketchUpExtensionModel::is_kind_of_class(VALUE object,
                                              SketchUpExtension::RubyClass kind) const {
    return m_extension->is_kind_of_class(object, kind);
}
