// The entry function that the host's Ruby interpreter calls when it loads the library. It only
// installs the platform layer of the build, creates the extension object, installs it and starts
// the framework; a Ruby error raised by a host call during the start-up reaches the loading
// script, any other failure is logged.
#include <memory>

#include "carvex/extension.h"
#include "framework/host_interface.h"

#ifdef _WIN32
#include "windows/platform_win32.h"
using build_platform = iface::win32_platform;
#else
#include "framework/platform_posix.h"
using build_platform = iface::posix_platform;
#endif

#ifndef CARVEX_LIBRARY_NAME
#error "CARVEX_LIBRARY_NAME names the library file and its entry function"
#endif

#define CARVEX_CONCAT_(a, b) a##b
#define CARVEX_CONCAT(a, b) CARVEX_CONCAT_(a, b)
#define CARVEX_ENTRY CARVEX_CONCAT(Init_, CARVEX_LIBRARY_NAME)

#ifdef _WIN32
#define CARVEX_EXPORT __declspec(dllexport)
#else
#define CARVEX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
CARVEX_EXPORT void CARVEX_ENTRY(void);
}

void CARVEX_ENTRY(void) {
    iface::entry("start-up", iface::host_nil, [] {
        iface::install_platform(std::unique_ptr<iface::platform_t>(new build_platform));
        SketchUpExtension::set_instance(
            boost::shared_ptr<SketchUpExtension>(new carvexsketchup::Extension));
        SketchUpExtension::instance()->init_instance();
        return iface::host_nil;
    });
}
