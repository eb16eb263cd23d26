// The Ruby module functions: thin entries that find the extension object, call ordinary C++ and
// turn every failure into the function's answer. A Ruby error raised by a host call inside
// reaches the Ruby caller, raised again once the C++ frames are gone; a C++ failure is logged
// and answered with the fallback below. After "quit" every function answers its fallback and
// does nothing.
#include <algorithm>

#include "framework/crash_handler.h"
#include "framework/host_interface.h"
#include "framework/sketchup_extension.h"
#include "framework/sketchup_extension_model.h"
#include "framework/sketchup_tool.h"
#include "framework/web_logger.h"

namespace {

template <typename Body>
VALUE module_entry(const char* name, VALUE fallback, Body&& body) {
    return iface::entry(name, fallback, [&]() -> VALUE {
        SketchUpExtension* extension = SketchUpExtension::m_instance.get();
        if (!extension || !extension->running())
            return fallback;
        return body(*extension);
    });
}

// A model callback: the hook of the active model's object; false without one.
template <typename Hook>
VALUE model_entry(const char* name, Hook&& hook) {
    return module_entry(name, iface::host_false, [&](SketchUpExtension& extension) {
        SketchUpExtensionModel* model = extension.active_model();
        if (!model)
            return iface::host_false;
        hook(*model);
        return iface::host_true;
    });
}

// A tool callback: the entry point of the instance behind the Ruby `Tool` object; false when
// no live instance has it.
template <typename Call>
VALUE tool_entry(const char* name, VALUE tool, Call&& call) {
    return module_entry(name, iface::host_false, [&](SketchUpExtension& extension) {
        SketchUpToolInstance* instance = extension.tool_instance_by_tool(tool);
        if (!instance)
            return iface::host_false;
        return call(*instance);
    });
}

// "newModel" and "openModel": the objects write their blobs into their own models and are
// dropped; the next callback makes the object of the new active model.
VALUE drop_models(const char* name) {
    return module_entry(name, iface::host_true, [](SketchUpExtension& extension) {
#ifndef _WIN32
        extension.write_all_files();
#endif
        extension.cleanup_models();
        return iface::host_true;
    });
}

constexpr std::size_t client_name_limit = 10;

}  // namespace

VALUE SketchUpExtension::newModel(VALUE, VALUE) { return drop_models("newModel"); }

VALUE SketchUpExtension::openModel(VALUE, VALUE) { return drop_models("openModel"); }

VALUE SketchUpExtension::activateModel(VALUE, VALUE) {
    return module_entry("activateModel", iface::host_true,
                        [](SketchUpExtension&) { return iface::host_true; });
}

VALUE SketchUpExtension::deleteModel(VALUE, VALUE model) {
    return model_entry("deleteModel", [&](SketchUpExtensionModel& m) { m.on_delete_model(model); });
}

VALUE SketchUpExtension::saveModel(VALUE, VALUE model) {
    return model_entry("saveModel", [&](SketchUpExtensionModel& m) { m.on_save_model(model); });
}

VALUE SketchUpExtension::preSaveModel(VALUE, VALUE model) {
    return model_entry("preSaveModel", [&](SketchUpExtensionModel& m) {
        m.write_file();
        m.on_pre_save_model(model);
    });
}

VALUE SketchUpExtension::activePathChanged(VALUE, VALUE model) {
    return model_entry("activePathChanged",
                       [&](SketchUpExtensionModel& m) { m.on_active_path_changed(model); });
}

VALUE SketchUpExtension::elementAdded(VALUE, VALUE entities, VALUE entity) {
    return model_entry("elementAdded",
                       [&](SketchUpExtensionModel& m) { m.on_element_added(entities, entity); });
}

VALUE SketchUpExtension::elementModified(VALUE, VALUE entities, VALUE entity) {
    return model_entry("elementModified",
                       [&](SketchUpExtensionModel& m) { m.on_element_modified(entities, entity); });
}

VALUE SketchUpExtension::elementRemoved(VALUE, VALUE entities, VALUE entity_id) {
    return model_entry("elementRemoved",
                       [&](SketchUpExtensionModel& m) { m.on_element_removed(entities, entity_id); });
}

VALUE SketchUpExtension::activeSectionPlaneChanged(VALUE, VALUE entities) {
    return model_entry("activeSectionPlaneChanged", [&](SketchUpExtensionModel& m) {
        m.on_active_section_plane_changed(entities);
    });
}

VALUE SketchUpExtension::layerChanged(VALUE, VALUE layers, VALUE layer) {
    return model_entry("layerChanged",
                       [&](SketchUpExtensionModel& m) { m.on_layer_changed(layers, layer); });
}

VALUE SketchUpExtension::materialChange(VALUE, VALUE materials, VALUE material) {
    return model_entry("materialChange",
                       [&](SketchUpExtensionModel& m) { m.on_material_change(materials, material); });
}

VALUE SketchUpExtension::materialRemove(VALUE, VALUE materials, VALUE material) {
    return model_entry("materialRemove",
                       [&](SketchUpExtensionModel& m) { m.on_material_remove(materials, material); });
}

VALUE SketchUpExtension::shadowInfoChanged(VALUE, VALUE shadow_info, VALUE type) {
    return model_entry("shadowInfoChanged",
                       [&](SketchUpExtensionModel& m) { m.on_shadow_info_changed(shadow_info, type); });
}

VALUE SketchUpExtension::renderingOptionsChanged(VALUE, VALUE rendering_options, VALUE type) {
    return model_entry("renderingOptionsChanged", [&](SketchUpExtensionModel& m) {
        m.on_rendering_options_changed(rendering_options, type);
    });
}

VALUE SketchUpExtension::activeToolChanged(VALUE, VALUE tools, VALUE tool_name, VALUE tool_id) {
    return model_entry("activeToolChanged", [&](SketchUpExtensionModel& m) {
        m.on_active_tool_changed(tools, tool_name, tool_id);
    });
}

VALUE SketchUpExtension::toolStateChanged(VALUE, VALUE tools, VALUE tool_name, VALUE tool_id,
                                          VALUE tool_state) {
    return model_entry("toolStateChanged", [&](SketchUpExtensionModel& m) {
        m.on_tool_state_changed(tools, tool_name, tool_id, tool_state);
    });
}

VALUE SketchUpExtension::toolActivate(VALUE, VALUE tool, VALUE view) {
    return tool_entry("toolActivate", tool, [&](SketchUpToolInstance& i) { return i.toolActivate(view); });
}

VALUE SketchUpExtension::toolDeactivate(VALUE, VALUE tool, VALUE view) {
    return tool_entry("toolDeactivate", tool,
                      [&](SketchUpToolInstance& i) { return i.toolDeactivate(view); });
}

VALUE SketchUpExtension::toolSuspend(VALUE, VALUE tool, VALUE view) {
    return tool_entry("toolSuspend", tool, [&](SketchUpToolInstance& i) { return i.toolSuspend(view); });
}

VALUE SketchUpExtension::toolResume(VALUE, VALUE tool, VALUE view) {
    return tool_entry("toolResume", tool, [&](SketchUpToolInstance& i) { return i.toolResume(view); });
}

VALUE SketchUpExtension::toolDraw(VALUE, VALUE tool, VALUE view) {
    return tool_entry("toolDraw", tool, [&](SketchUpToolInstance& i) { return i.toolDraw(view); });
}

VALUE SketchUpExtension::toolGetMenu(VALUE, VALUE tool, VALUE menu) {
    return tool_entry("toolGetMenu", tool, [&](SketchUpToolInstance& i) { return i.toolGetMenu(menu); });
}

VALUE SketchUpExtension::viewChanged(VALUE, VALUE, VALUE view) {
    return model_entry("viewChanged", [&](SketchUpExtensionModel& m) { m.on_view_changed(view); });
}

VALUE SketchUpExtension::quit(VALUE) {
    return module_entry("quit", iface::host_true, [](SketchUpExtension& extension) {
        extension.dll_cleanup();
        return iface::host_true;
    });
}

VALUE SketchUpExtension::onTimer(VALUE) {
    return module_entry("onTimer", iface::host_false, [](SketchUpExtension& extension) {
        if (iface::crash_handler_t::m_exception_raised)
            return iface::host_false;
        SketchUpExtensionModel* model = extension.active_model();
        if (!model)
            return iface::host_false;
        model->onTimer();
        extension.on_timer();
        return iface::host_true;
    });
}

VALUE SketchUpExtension::help(VALUE) {
    return module_entry("help", iface::host_false, [](SketchUpExtension& extension) {
        extension.on_help();
        return iface::host_true;
    });
}

VALUE SketchUpExtension::forums(VALUE) {
    return module_entry("forums", iface::host_false, [](SketchUpExtension& extension) {
        extension.on_forums();
        return iface::host_true;
    });
}

VALUE SketchUpExtension::initAPI(VALUE, VALUE client_name, VALUE) {
    return module_entry("initAPI", iface::host_false, [client_name](SketchUpExtension& extension) {
        if (!iface::is_string(client_name))
            throw iface::type_error("Expected string for client_name");
        std::string name = iface::to_string(client_name);
        if (name.empty())
            throw iface::type_error("client_name can't be empty");
        name = iface::web_logger_t::cut_utf8(name, client_name_limit);
        if (!extension.m_api_initialised) {
            iface::define_module_function(extension.m_module, "version", &SketchUpExtension::version);
            if (extension.m_web_logger)
                extension.m_web_logger->log(iface::web_logger_t::event_t(
                    "iapi", extension.m_product_name, extension.m_product_version,
                    extension.m_machine_id, name));
            extension.init_api();
            extension.m_api_initialised = true;
        }
        return iface::host_true;
    });
}

VALUE SketchUpExtension::version(VALUE) {
    return module_entry("version", iface::host_false, [](SketchUpExtension& extension) {
        return iface::array_new({iface::int_new(extension.m_version[0]),
                                 iface::int_new(extension.m_version[1]),
                                 iface::int_new(extension.m_version[2])});
    });
}
