#pragma once
// Interactive host tools implemented in the extension.
//
// A product registers named tools with `SketchUpExtension::register_tool`. Selecting a tool for
// a model (`SketchUpExtensionModel::select_tool`) makes that model's instance of it, backed by
// one object of the module's Ruby class `Tool`; the host calls that object's tool methods, which
// reach the instance's hooks through the module functions "toolActivate" to "toolGetMenu".
#include <string>

#include "framework/host_value.h"

class SketchUpExtensionModel;
class SketchUpToolInstance;

class SketchUpTool {
public:
    explicit SketchUpTool(const std::string& name) : m_name(name) {}
    virtual ~SketchUpTool() = default;

    // A new instance for `model`, owned by the caller.
    virtual SketchUpToolInstance* create_instance(SketchUpExtensionModel* model) = 0;

    // The tool's name, unique within the registry.
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

class SketchUpToolInstance {
public:
    // Makes the Ruby `Tool` object, keeps it referenced in the module's `@@Tools` and registers
    // the instance with the extension.
    SketchUpToolInstance(SketchUpTool* tool, SketchUpExtensionModel* model);
    virtual ~SketchUpToolInstance();

    SketchUpToolInstance(const SketchUpToolInstance&) = delete;
    SketchUpToolInstance& operator=(const SketchUpToolInstance&) = delete;

    // ---- Hooks, in this order; every default does nothing ----

    virtual void on_activate(VALUE view) {}
    virtual void on_deactivate(VALUE view) {}
    virtual void on_suspend(VALUE view) {}
    virtual void on_resume(VALUE view) {}
    virtual void on_draw(VALUE view) {}
    virtual void on_get_menu(VALUE menu) {}
    // True asks for a redraw of the active view on every timer tick while the tool is active.
    virtual bool auto_refresh() { return false; }

    // ---- Entry points of the module functions; each answers Ruby true ----

    VALUE toolActivate(VALUE view);
    VALUE toolDeactivate(VALUE view);
    VALUE toolSuspend(VALUE view);
    VALUE toolResume(VALUE view);
    VALUE toolDraw(VALUE view);
    VALUE toolGetMenu(VALUE menu);

    SketchUpTool* tool() const { return m_tool; }
    SketchUpExtensionModel* model() const { return m_model; }
    VALUE sketchup_tool() const { return m_sketchup_tool; }
    bool active() const { return m_active; }

private:
    SketchUpTool* m_tool;
    SketchUpExtensionModel* m_model;
    VALUE m_sketchup_tool;
    bool m_active;
};
