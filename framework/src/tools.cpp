// The tool registry: named tools of the product, their per-model instances and the Ruby `Tool`
// objects that the host drives.
#include <stdexcept>

#include "framework/host_interface.h"
#include "framework/sketchup_extension.h"
#include "framework/sketchup_extension_model.h"
#include "framework/sketchup_tool.h"

// Dereferences the pointer unchecked, so a null instance must not be passed in.
SketchUpExtensionModel* tool_instance_model(SketchUpToolInstance* const& instance) {
    return instance->model();
}

VALUE tool_instance_ruby_tool(SketchUpToolInstance* const& instance) {
    return instance->sketchup_tool();
}

// ---- Registry ----

void SketchUpExtension::register_tool(SketchUpTool* tool) {
    // The name is checked before the map takes the pointer. On a duplicate the caller therefore
    // still owns the tool after the throw, while on success the registry owns it.
    if (m_tools.count(tool->name()))
        throw std::runtime_error("A tool with the same name has already been registered");
    m_tools[tool->name()].reset(tool);
}

void SketchUpExtension::add_tool_instance(SketchUpToolInstance* instance) {
    m_tool_instance_registry.insert(instance);
}

void SketchUpExtension::remove_tool_instance(SketchUpToolInstance* instance) {
    m_tool_instance_registry.erase(instance);
}

SketchUpTool* SketchUpExtension::find_tool(const std::string& name) const {
    auto found = m_tools.find(name);
    return found == m_tools.end() ? nullptr : found->second.get();
}

// Finds the instance behind a Ruby tool object through the registry's index on that object. The
// result is null for a tool that this extension did not create.
SketchUpToolInstance* SketchUpExtension::tool_instance_by_tool(VALUE ruby_tool) const {
    const auto& by_tool = m_tool_instance_registry.get<tool_instance_by_ruby_tool>();
    auto found = by_tool.find(ruby_tool);
    return found == by_tool.end() ? nullptr : *found;
}

// ---- Instances ----

SketchUpToolInstance::SketchUpToolInstance(SketchUpTool* tool, SketchUpExtensionModel* model)
    : m_tool(tool), m_model(model), m_sketchup_tool(iface::host_nil), m_active(false) {
    SketchUpExtension* extension = model->extension();
    // `@@Tools` keeps the Ruby object referenced for the life of the interpreter.
    m_sketchup_tool = iface::call(iface::const_get(extension->module(), "Tool"), "new");
    iface::call(iface::class_variable(extension->module(), "@@Tools"), "push", {m_sketchup_tool});
    // Registration comes last because tool_instance_by_tool looks instances up by their Ruby
    // object, which must exist by then.
    extension->add_tool_instance(this);
}

// Takes the instance out of the registry so that no later lookup hands out a dangling pointer.
SketchUpToolInstance::~SketchUpToolInstance() {
    if (m_model && m_model->extension())
        m_model->extension()->remove_tool_instance(this);
}

// on_activate runs before the flag and the model's active tool are set, so the hook still sees the
// state from before the activation.
VALUE SketchUpToolInstance::toolActivate(VALUE view) {
    on_activate(view);
    m_active = true;
    m_model->m_active_tool = this;
    iface::call(view, "invalidate");
    return iface::host_true;
}

// Mirrors toolActivate: on_deactivate runs while m_active and the model's pointer still have their
// old values, and both are cleared afterwards.
VALUE SketchUpToolInstance::toolDeactivate(VALUE view) {
    on_deactivate(view);
    m_active = false;
    m_model->m_active_tool = nullptr;
    iface::call(view, "invalidate");
    return iface::host_true;
}

// m_active is left alone, so a suspended tool still counts as active for select_tool and
// toggle_tool.
VALUE SketchUpToolInstance::toolSuspend(VALUE view) {
    on_suspend(view);
    return iface::host_true;
}

VALUE SketchUpToolInstance::toolResume(VALUE view) {
    on_resume(view);
    return iface::host_true;
}

VALUE SketchUpToolInstance::toolDraw(VALUE view) {
    on_draw(view);
    return iface::host_true;
}

VALUE SketchUpToolInstance::toolGetMenu(VALUE menu) {
    on_get_menu(menu);
    return iface::host_true;
}

// ---- Selection ----

SketchUpToolInstance* SketchUpExtensionModel::tool_instance(const std::string& name) {
    SketchUpTool* tool = m_extension->find_tool(name);
    if (!tool)
        return nullptr;
    // The lookup creates an empty slot for a new name, which the code below either fills or
    // erases, so a refused creation leaves no null entry behind.
    auto& instance = m_tool_instances[name];
    if (!instance) {
        // Destroyed as the class that made it: the destructor is virtual.
        instance.reset(tool->create_instance(this));
        if (!instance) {
            m_tool_instances.erase(name);
            return nullptr;
        }
    }
    return instance.get();
}

VALUE SketchUpExtensionModel::select_tool(const std::string& name) {
    SketchUpToolInstance* instance = tool_instance(name);
    if (!instance)
        return iface::call(m_model, "select_tool", {iface::host_nil});
    // Selecting nil first makes the host leave the running tool, so that the selection below
    // starts it afresh. toggle_tool stops after that first step instead.
    if (instance->active())
        iface::call(m_model, "select_tool", {iface::host_nil});
    return iface::call(m_model, "select_tool", {instance->sketchup_tool()});
}

VALUE SketchUpExtensionModel::toggle_tool(const std::string& name) {
    SketchUpToolInstance* instance = tool_instance(name);
    if (!instance)
        return iface::call(m_model, "select_tool", {iface::host_nil});
    if (instance->active())
        return iface::call(m_model, "select_tool", {iface::host_nil});
    return iface::call(m_model, "select_tool", {instance->sketchup_tool()});
}
