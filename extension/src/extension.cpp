#include "carvex/extension.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <wx/image.h>
#include <wx/log.h>

#include "carvex/boolean_operation.h"
#include "carvex/extension_model.h"
#include "carvex/product_identity.h"
#include "carvex/window_test_seam.h"
#include "framework/host_events.h"
#include "framework/host_interface.h"
#include "framework/test_seams.h"

namespace carvexsketchup {

namespace {

// The pick tool: a click on a solid group or component instance (one whose first level of
// entities has no edge with an odd number of faces) hands it to "picked" and ends the tool; any
// other click hands nil and the tool stays active.
std::string pick_tool_ruby_text(const std::string& module_name) {
    return "module " + module_name + "\n"
           "  class PickTool\n"
           "    include " + module_name + "\n"
           "    def initialize\n"
           "      @cursor = UI.create_cursor('icons/pickOperand.png', 2, 2)\n"
           "    end\n"
           "    def activate\n"
           "      @pick_helper = Sketchup.active_model.active_view.pick_helper\n"
           "    end\n"
           "    def deactivate(view); end\n"
           "    def suspend(view); end\n"
           "    def resume(view); end\n"
           "    def onSetCursor\n"
           "      UI.set_cursor(@cursor)\n"
           "    end\n"
           "    def isSolid(picked)\n"
           "      entities = if picked.is_a?(Sketchup::Group) then picked.entities\n"
           "                 elsif picked.is_a?(Sketchup::ComponentInstance) then picked.definition.entities\n"
           "                 end\n"
           "      return nil if entities.nil?\n"
           "      entities.none? { |e| e.is_a?(Sketchup::Edge) && e.faces.length.odd? }\n"
           "    end\n"
           "    def onLButtonDown(flags, x, y, view)\n"
           "      @pick_helper.do_pick(x, y)\n"
           "      entity = @pick_helper.best_picked\n"
           "      if isSolid(entity)\n"
           "        picked(entity)\n"
           "        Sketchup.active_model.select_tool(nil)\n"
           "      else\n"
           "        picked(nil)\n"
           "      end\n"
           "    end\n"
           "  end\n"
           "  @@pickTool = PickTool.new\n"
           "end\n";
}

}  // namespace

product_identity Extension::identity() {
    return identity::record<product_identity>();
}

Extension::Extension() : SketchUpExtension(identity()) {}

Extension::~Extension() = default;

void Extension::init() {
    {
        wxLogNull quiet;  // the framework has registered the PNG handler already
        wxInitAllImageHandlers();
    }
    wxLog::EnableLogging(false);
    iface::define_module_function(module(), "run", &Extension::run);
    iface::define_module_function(module(), "picked", &Extension::picked);
    std::error_code ignored;
    std::filesystem::current_path(extension_path(), ignored);
    iface::eval(pick_tool_ruby_text(module_name()));
    // What the Boolean does on its own (an operand whose faces all point inwards taken reversed)
    // goes to the log.
    setBooleanNoticeSink([](const std::string& line) {
        if (SketchUpExtension* extension = SketchUpExtension::instance())
            extension->log(line);
    });
    if (iface::test_mode())
        installWindowTestSeam(module());
}

void Extension::cleanup() {}

SketchUpExtensionModel* Extension::create_model() { return new ExtensionModel(this); }

SketchUpExtensionModel* Extension::active_model() {
    SketchUpExtension* extension = SketchUpExtension::instance();
    return extension ? extension->active_model() : nullptr;
}

// "run" and "picked" keep the model's object while they run in it (model_in_use).
VALUE Extension::run(VALUE self) {
    return iface::guarded_entry("run", iface::host_false, [self] {
        faultIfArmed("run");
        auto* model = dynamic_cast<ExtensionModel*>(active_model());
        if (!model)
            return iface::host_false;
        const model_in_use inUse(*model->extension());
        // While the model's update runs, the call waits for it to end.
        if (!model->busy())
            return model->run(self);
        model->run_or_defer([model, self] { model->run(self); }, {self});
        return iface::host_true;
    });
}

VALUE Extension::picked(VALUE self, VALUE entity) {
    return iface::guarded_entry("picked", iface::host_false, [self, entity] {
        faultIfArmed("picked");
        auto* model = dynamic_cast<ExtensionModel*>(active_model());
        if (!model)
            return iface::host_false;
        const model_in_use inUse(*model->extension());
        // While the model's update runs, the pick waits for it to end (and is taken as made).
        if (!model->busy())
            return model->picked(self, entity);
        model->run_or_defer([model, self, entity] { model->picked(self, entity); },
                            {self, entity});
        return iface::host_true;
    });
}

}  // namespace carvexsketchup
