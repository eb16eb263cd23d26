#include "carvex/extension.h"

#include <wx/image.h>
#include <wx/log.h>

namespace carvexsketchup {

Extension::Extension() = default;

Extension::~Extension() = default;

void Extension::init() {
    {
        wxLogNull quiet;  // the framework has registered the PNG handler already
        wxInitAllImageHandlers();
    }
    wxLog::EnableLogging(false);
}

void Extension::cleanup() {}

SketchUpExtensionModel* Extension::create_model() { return nullptr; }

}  // namespace carvexsketchup
