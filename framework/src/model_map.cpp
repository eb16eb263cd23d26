// The map of per-model objects. Objects for the host's models are not made yet: without one,
// every callback that needs the active model answers false.
#include "framework/sketchup_extension.h"

SketchUpExtensionModel* SketchUpExtension::active_model() { return nullptr; }

void SketchUpExtension::cleanup_models() { m_models.clear(); }
