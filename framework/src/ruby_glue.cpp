// The Ruby text evaluated once at start-up inside the extension's module: observer classes that
// forward the host's callbacks to the module functions, the tool class, `add_menu_item`, and the
// repeating timer that drives the extension.
#include <sstream>
#include <string>

#include "framework/sketchup_extension.h"

namespace {

struct callback {
    const char* host_method;
    const char* arguments;  // Ruby parameter list, passed on unchanged
    const char* function;   // module function called with them
};

void observer_class(std::ostringstream& out, const std::string& module, const char* name,
                    std::initializer_list<callback> callbacks) {
    out << "  class " << name << " < Sketchup::" << name << "\n"
        << "    include " << module << "\n";
    for (const callback& c : callbacks)
        out << "    def " << c.host_method << "(" << c.arguments << ")\n"
            << "      " << c.function << "(" << c.arguments << ")\n"
            << "    end\n";
    out << "  end\n";
}

}  // namespace

// The texts name the module from the top level: Ruby evaluates them in the scope of the Ruby
// frame that called into the extension, where a bare name could open a new nested module.
std::string glue_ruby_text(const std::string& name) {
    const std::string module = "::" + name;
    std::ostringstream out;
    out << "module " << module << "\n";
    observer_class(out, module, "AppObserver",
                   {{"onNewModel", "app", "newModel"},
                    {"onOpenModel", "model", "openModel"},
                    {"onActivateModel", "model", "activateModel"},
                    {"onQuit", "", "quit"}});
    observer_class(out, module, "ModelObserver",
                   {{"onPreSaveModel", "model", "preSaveModel"},
                    {"onSaveModel", "model", "saveModel"},
                    {"onDeleteModel", "model", "deleteModel"},
                    {"onActivePathChanged", "model", "activePathChanged"}});
    observer_class(out, module, "EntitiesObserver",
                   {{"onElementAdded", "entities, entity", "elementAdded"},
                    {"onElementModified", "entities, entity", "elementModified"},
                    {"onElementRemoved", "entities, entity_id", "elementRemoved"},
                    {"onActiveSectionPlaneChanged", "entities", "activeSectionPlaneChanged"}});
    observer_class(out, module, "LayersObserver",
                   {{"onLayerChanged", "layers, layer", "layerChanged"}});
    observer_class(out, module, "MaterialsObserver",
                   {{"onMaterialChange", "materials, material", "materialChange"},
                    {"onMaterialRemove", "materials, material", "materialRemove"}});
    observer_class(out, module, "ShadowInfoObserver",
                   {{"onShadowInfoChanged", "shadow_info, type", "shadowInfoChanged"}});
    observer_class(out, module, "RenderingOptionsObserver",
                   {{"onRenderingOptionsChanged", "rendering_options, type",
                     "renderingOptionsChanged"}});
    observer_class(out, module, "ToolsObserver",
                   {{"onActiveToolChanged", "tools, tool_name, tool_id", "activeToolChanged"},
                    {"onToolStateChanged", "tools, tool_name, tool_id, tool_state",
                     "toolStateChanged"}});
    // The view observer remembers the model that was active when it was made.
    out << "  class ViewObserver < Sketchup::ViewObserver\n"
        << "    include " << module << "\n"
        << "    def initialize()\n"
        << "      @model = Sketchup.active_model\n"
        << "    end\n"
        << "    def onViewChanged(view)\n"
        << "      viewChanged(@model, view)\n"
        << "    end\n"
        << "  end\n";
    out << "  class Tool\n"
        << "    include " << module << "\n"
        << "    def initialize()\n"
        << "      @view = nil\n"
        << "    end\n"
        << "    def activate()\n"
        << "      @view = Sketchup.active_model.active_view\n"
        << "      toolActivate(self, @view)\n"
        << "    end\n"
        << "    def deactivate(view)\n      toolDeactivate(self, view)\n    end\n"
        << "    def suspend(view)\n      toolSuspend(self, view)\n    end\n"
        << "    def resume(view)\n      toolResume(self, view)\n    end\n"
        << "    def draw(view)\n      toolDraw(self, view)\n    end\n"
        << "    def getMenu(menu)\n      toolGetMenu(self, menu)\n    end\n"
        << "  end\n";
    out << "  def self.add_menu_item(menu, name, checked, func, args)\n"
        << "    item = menu.add_item(name) { send(func, args) }\n"
        << "    menu.set_validation_proc(item) { checked != 0 ? MF_CHECKED : MF_UNCHECKED }\n"
        << "  end\n";
    out << "  @@EntitiesObserver = EntitiesObserver.new\n"
        << "  @@Tools = Array.new\n"
        << "  Sketchup.add_observer(AppObserver.new)\n"
        << "  @@timer_id = UI.start_timer(0.1, true) { onTimer }\n"
        << "end\n";
    return out.str();
}

std::string stop_timer_ruby_text(const std::string& name) {
    return "module ::" + name + "\n  UI.stop_timer(@@timer_id)\nend\n";
}
