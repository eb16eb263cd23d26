#pragma once
// The product's extension object: the framework's extension with the product's hooks.
#include "framework/sketchup_extension.h"

namespace carvexsketchup {

class Extension : public SketchUpExtension {
public:
    Extension();
    ~Extension() override;

    // The product's identity from the project settings (carvex/product_identity.h).
    static product_identity identity();

    void init() override;
    void cleanup() override;
    // A minimal per-model object that keeps its blob as bytes, until the controller arrives.
    SketchUpExtensionModel* create_model() override;
};

}  // namespace carvexsketchup
