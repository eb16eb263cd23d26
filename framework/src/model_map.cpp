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
    if (drop_pending())
        return nullptr;
    if (SketchUpExtensionModel* model = find_active_model())
        return model;
    return switch_to_active_model();
}

SketchUpExtensionModel* SketchUpExtension::switch_to_active_model() {
    const std::string key = getActiveModelGUID();
    if (key.empty())
        return nullptr;
    // An object still in use is dropped once its use has ended; the next call makes the new one.
    if (m_models_in_use > 0) {
        drop_models(true);
        return nullptr;
    }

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
    drop_models_now();

    std::filesystem::current_path(m_extension_path);

    boost::shared_ptr<SketchUpExtensionModel> model(create_model());
    if (!model)
        return nullptr;
    m_models[key] = model;
    {
        // The object may call into the host already: a drop asked for meanwhile waits for it.
        const model_in_use in_use(*this);
        model->onInit();
        model->read_file();
    }
    return m_models.count(key) ? model.get() : nullptr;
}

void SketchUpExtension::cleanup_models() { drop_models(false); }

void SketchUpExtension::drop_models(bool write_blobs) {
    if (m_models_in_use > 0) {
        m_drop_pending = true;
        m_drop_writes_blobs = m_drop_writes_blobs || write_blobs;
        return;
    }
    if (write_blobs)
        write_all_files();
    drop_models_now();
}

SketchUpExtension::model_in_use::model_in_use(SketchUpExtension& extension)
    : m_extension(extension) {
    ++m_extension.m_models_in_use;
}

SketchUpExtension::model_in_use::~model_in_use() { m_extension.end_model_use(); }

void SketchUpExtension::end_model_uses_to(int uses) {
    while (m_models_in_use > uses && m_models_in_use > 0)
        end_model_use();
}

void SketchUpExtension::end_model_use() {
    if (--m_models_in_use > 0 || !drop_pending())
        return;
    const bool write_blobs = m_drop_writes_blobs;
    m_drop_pending = m_drop_writes_blobs = false;
    // Runs as the last use unwinds, maybe with a failure on its way to the host: what fails
    // here is logged and goes no further.
    try {
        if (m_shutdown_pending) {
            m_shutdown_pending = false;
            dll_cleanup();  // drops the objects too
            return;
        }
        if (write_blobs) {
            for (auto& entry : m_models) {
                try {
                    entry.second->write_file();
                } catch (const std::exception& e) {
                    log(std::string("the blob of a model left behind was not written: ") +
                        e.what());
                }
            }
        }
        drop_models_now();
    } catch (const std::exception& e) {
        log(std::string("dropping the model objects after their use failed: ") + e.what());
    } catch (...) {
        log("dropping the model objects after their use failed");
    }
}

void SketchUpExtension::drop_models_now() {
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
