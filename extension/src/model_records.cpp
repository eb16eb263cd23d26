/*
 * Keeps one record object per host model, made on first request with a random stamp. A request for
 * an unknown model first drops the records of models that are no longer valid. The map and the
 * host array `m_models` are changed together.
 */
#include "carvex/model_records.h"

#include <cstdio>
#include <random>

namespace carvexsketchup {

const char* const ModelRecords::stampKey = "ModelStamp";

ModelRecords::ModelRecords() {
    std::random_device device;
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    // Sixteen zero-padded hex digits and the closing null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    stamp = text;
}

std::shared_ptr<ModelRecords> ModelRecordsStore::of(VALUE model) {
    const auto found = m_records.find(model);
    if (found != m_records.end())
        return found->second;
    // Closed models are forgotten.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (iface::is_true(iface::call(it->first, "valid?"))) {
            ++it;
            continue;
        }
        // Must precede the erase, which destroys the key used here.
        if (!iface::is_nil(m_models))
            iface::call(m_models, "delete", {it->first});
        it = m_records.erase(it);
    }
    if (iface::is_nil(m_models))
        m_models = iface::array_new({});
    iface::call(m_models, "push", {model});
    return m_records[model] = std::make_shared<ModelRecords>();
}

}  // namespace carvexsketchup
