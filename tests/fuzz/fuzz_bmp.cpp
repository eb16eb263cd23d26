// Reads arbitrary bytes as a BMP file (see fuzz_image_support.h for what is checked).
#include "fuzz_image_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzimage::check("bmp", data, size,
                     [](ci::image::bmp_image& image, const std::wstring& path) {
                         return image.loadBMP(path);
                     });
    return 0;
}
