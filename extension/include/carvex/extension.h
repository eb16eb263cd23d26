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
    // A minimal per-model object that keeps its blob as bytes, until the controller arrives.
    SketchUpExtensionModel* create_model() override;
};

}  // namespace carvexsketchup
