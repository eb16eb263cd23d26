#pragma once
// Shared checks of the image fuzz targets: the bytes are written to a file in memory, since
// the readers take paths, and the read is checked against the buffer's rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "ci/image/bmp_image.h"

namespace fuzzimage {

// A file in memory, named by its descriptor's path, open until the process ends: the readers
// take paths, and a file on disk would make every run wait for it.
inline std::wstring memoryFile(const char* tag) {
    const int fd = ::memfd_create(tag, 0);
    if (fd < 0) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return std::wstring(path.begin(), path.end());
}

inline std::string narrow(const std::wstring& path) {
    return std::string(path.begin(), path.end());
}

inline void writeFile(const std::wstring& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(narrow(path).c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

inline bool same(const ci::image::bmp_image& a, const ci::image::bmp_image& b) {
    return a.m_width == b.m_width && a.m_height == b.m_height && a.m_format == b.m_format &&
           a.m_type == b.m_type && a.m_pixels == b.m_pixels;
}

// Loads the bytes with `load` into an image that holds something already: a failed load must
// leave it as it was; a successful one must give a consistent image that survives a PNG round
// trip unchanged, or, for a BMP of height 0, an image of its width without pixels.
template <typename Load>
void check(const char* tag, const std::uint8_t* data, std::size_t size,
           Load load) {
    using ci::image::bmp_image;
    static const std::wstring input = memoryFile(tag);
    static const std::wstring saved = memoryFile("saved");
    writeFile(input, data, size);

    const unsigned char preset[4] = {1, 2, 3, 4};
    bmp_image before;
    before.set(bmp_image::FORMAT_GREY, bmp_image::TYPE_UCHAR, 2, 2, preset);
    bmp_image image = before;
    if (!load(image, input)) {
        if (!same(image, before)) std::abort();
        return;
    }
    const int components = ci::image::format_to_num_components(image.m_format);
    if (components == 0 || image.m_type != bmp_image::TYPE_UCHAR || image.m_width < 1 ||
        image.m_height < 0 ||
        image.m_pixels.size() !=
            std::size_t(image.m_width) * std::size_t(image.m_height) * std::size_t(components))
        std::abort();
    if (image.m_height == 0) return;  // nothing to save
    if (!image.savePNG(saved)) std::abort();
    bmp_image again;
    if (!again.loadPNG(saved) || !same(image, again)) std::abort();
}

}  // namespace fuzzimage
