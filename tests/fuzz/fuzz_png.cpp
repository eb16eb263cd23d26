// Reads arbitrary bytes as a PNG file (see fuzz_image_support.h for what is checked).
#include "fuzz_image_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzimage::check("png", data, size,
                     [](ci::image::bmp_image& image, const std::wstring& path) {
                         return image.loadPNG(path);
                     });
    return 0;
}
