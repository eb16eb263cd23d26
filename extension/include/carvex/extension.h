#pragma once
// The product's extension object: the framework's extension with the product's hooks.
#include "carvex/model_records.h"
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
    // The product's controller for the host's active model.
    SketchUpExtensionModel* create_model() override;

    // The module functions "run" (shows or hides the main window) and "picked" (the pick tool's
    // click); Ruby false without an open model.
    static VALUE run(VALUE self);
    static VALUE picked(VALUE self, VALUE entity);
    // The object of the host's active model; null without one.
    static SketchUpExtensionModel* active_model();

    // What is remembered of each model across its per-model objects.
    ModelRecordsStore& modelRecords() { return m_modelRecords; }

private:
    ModelRecordsStore m_modelRecords;
};

}  // namespace carvexsketchup
