#pragma once
// The product's extension object: the framework's extension with the product's hooks.
#include "framework/sketchup_extension.h"

namespace carvexsketchup {

class Extension : public SketchUpExtension {
public:
    Extension();
    ~Extension() override;

    void init() override;
    void cleanup() override;
    // The product's per-model controller; none yet, so the framework keeps no model objects.
    SketchUpExtensionModel* create_model() override;
};

}  // namespace carvexsketchup
