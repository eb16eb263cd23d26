// The map of per-model objects: at most one, the object of the host's active model.
#include <system_error>

#include "framework/host_interface.h"
#include "framework/ruby_utils.h"
#include "framework/sketchup_extension.h"
#include "framework/sketchup_extension_model.h"
#include "framework/sketchup_tool.h"

SketchUpExtensionModel* SketchUpExtension::find_active_model() const {
    const std::string key = getActiveModelGUID();
    if (key.empty())
        return nullptr;
    auto found = m_models.find(key);
    return found == m_models.end() ? nullptr : found->second.get();
}

SketchUpExtensionModel* SketchUpExtension::active_model() {
    if (SketchUpExtensionModel* model = find_active_model())
        return model;
    return switch_to_active_model();
}

SketchUpExtensionModel* SketchUpExtension::switch_to_active_model() {
    const std::string key = getActiveModelGUID();
    if (key.empty())
        return nullptr;

    // Another model became active: the objects of the others write their blobs into their own
    // models first, so that nothing of them is lost, and are dropped. A blob that cannot be
    // written is logged; the switch goes on.
    for (auto& entry : m_models) {
        try {
            entry.second->write_file();
        } catch (const std::exception& e) {
            log(std::string("the blob of a model left behind was not written: ") + e.what());
        }
    }
    cleanup_models();

    std::filesystem::current_path(std::filesystem::u8path(m_extension_folder));

    boost::shared_ptr<SketchUpExtensionModel> model(create_model());
    if (!model)
        return nullptr;
    m_models[key] = model;
    model->onInit();
    model->read_file();
    return model.get();
}

void SketchUpExtension::cleanup_models() {
    std::string failures;
    for (auto& entry : m_models) {
        try {
            entry.second->cleanup();
        } catch (const std::exception& e) {
            failures += std::string(failures.empty() ? "" : "; ") + e.what();
        }
    }
    // Releasing an object removes its observers and releases its tool instances.
    std::map<std::string, boost::shared_ptr<SketchUpExtensionModel>> dropped;
    dropped.swap(m_models);
    dropped.clear();
    m_tool_instance_registry.clear();
    if (!failures.empty())
        log("clean-up of a model object failed: " + failures);
}
