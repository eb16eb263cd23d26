// The Ruby module functions: thin entries that find the extension object, call ordinary C++ and
// turn every failure into the function's answer. A Ruby error raised by a host call inside
// reaches the Ruby caller, raised again once the C++ frames are gone; a C++ failure is logged
// and answered with the fallback below. After "quit" every function answers its fallback and
// does nothing.
#include <algorithm>

#include "framework/crash_handler.h"
#include "framework/host_interface.h"
#include "framework/sketchup_extension.h"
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

constexpr std::size_t client_name_limit = 10;

}  // namespace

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
        if (!extension.active_model())
            return iface::host_false;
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
        name.resize(std::min(name.size(), client_name_limit));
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
