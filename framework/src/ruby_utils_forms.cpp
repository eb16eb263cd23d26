// The parts of the Ruby utility functions that need no interpreter: the chunk words of the
// per-model blob, scene timing and model path spelling.
#include <algorithm>

#include "framework/ruby_utils.h"

namespace iface {

std::vector<std::uint32_t> pack_chunk_words(std::size_t count, const unsigned char* bytes) {
    std::vector<std::uint32_t> words(count / 3 + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        words[i / 3] |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 3));
    return words;
}

float page_time(const std::vector<page_timing>& pages, int index, bool include_own_delay,
                float default_delay, float default_transition) {
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size())
        return -1.0f;
    float sum = 0.0f;
    for (int i = 0; i <= index; ++i) {
        const float delay = pages[i].delay < 0 ? default_delay : pages[i].delay;
        const float transition = pages[i].transition < 0 ? default_transition : pages[i].transition;
        if (i < index) {
            sum += delay;
            sum += transition;
        } else if (include_own_delay) {
            sum += delay;
        }
    }
    return sum;
}

std::string normalise_model_path(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace iface
