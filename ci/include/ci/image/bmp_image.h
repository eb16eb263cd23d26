#pragma once
// A plain 8-bit image: a size, a pixel format and one byte vector. It can be resampled,
// loaded from BMP and PNG files, saved as PNG, sampled per pixel, and its bytes compressed
// with zlib.
//
// Pixel layout: rows one after the other, each left to right, components interleaved as red,
// green, blue, alpha (or the single grey value); component c of pixel (x, y) is byte
// (y * width + x) * components + c. Images loaded from files have the bottom row of the
// picture first, and saving writes them back the same way up.
#include <cstdio>
#include <string>
#include <vector>

namespace ci {
namespace image {

// 3, 4 and 1 components for the formats RGB, RGBA and grey; 0 for any other value.
int format_to_num_components(int format);

// The format for a PNG colour type: grey (0), RGB (2) and RGBA (6); 0 for any other type.
int png_ct_to_format(unsigned char colourType);

// The next 2, 4 or 4 bytes of `file`, little-endian, as an unsigned 16-bit, unsigned 32-bit
// or signed 32-bit number. Bytes missing at the end of the file count as 0; check the file's
// end-of-file flag.
unsigned short readWORD(FILE* file);
unsigned int readDWORD(FILE* file);
int readLONG(FILE* file);

class bmp_image {
public:
    enum Format { FORMAT_NONE = 0, FORMAT_RGB = 1, FORMAT_RGBA = 2, FORMAT_GREY = 3 };
    enum Type { TYPE_NONE = 0, TYPE_UCHAR = 1 };

    // Width, height, format and type 0, no pixels.
    bmp_image();
    bmp_image(const bmp_image& other) = default;
    bmp_image& operator=(const bmp_image& other) = default;
    ~bmp_image();

    // A copy of `source` resampled to width x height by averaging boxes of source pixels.
    // Raises std::runtime_error for a source of unsupported format or type ("bmp_image::
    // bmp_image - unsupported format" / "... - unsupported type"), for a negative size, and
    // for a source without pixels when the new size has some.
    bmp_image(const bmp_image& source, int width, int height);

    // Takes size, format and type and copies width * height * components bytes from `data`.
    // Everything is checked before anything is stored: std::runtime_error with
    // "bmp_image::set - unsupported format", "bmp_image::set - unsupported type" or
    // "bmp_image::set - invalid size" leaves the image as it was.
    void set(Format format, Type type, int width, int height, const unsigned char* data);

    // Loads a BMP or PNG file chosen by the path's last three characters ("BMP"/"bmp",
    // "PNG"/"png"); a path that does not exist is looked for in each folder of m_loadPaths.
    // Every load answers false on failure and then leaves the image as it was.
    bool load(const std::wstring& path);
    // Uncompressed 24-bit (RGB) and 32-bit (RGBA, alpha kept) BMP files, bottom-up or
    // top-down. A file of height 0 loads as an image of its width without rows and pixels.
    bool loadBMP(const std::wstring& path);
    // 8-bit grey, RGB and RGBA PNG files; 16-bit samples are scaled to 8 bits, grey below 8
    // bits is widened, interlacing is undone. Palette and grey-alpha files are refused.
    bool loadPNG(const std::wstring& path);

    // Writes a PNG file when the path ends in "PNG" or "png"; false otherwise or on failure.
    bool save(const std::wstring& path) const;
    bool savePNG(const std::wstring& path) const;

    // Component c of pixel (x, y) divided by 255. The position is not checked.
    float pixel(int x, int y, int c) const;

    // zlib compression of `in` into `out` (an empty `in` gives an empty `out`). False, `out`
    // empty, when zlib fails.
    static bool compressBits(const std::vector<unsigned char>& in, std::vector<unsigned char>& out);
    // zlib decompression of `in` into `out`, which the caller presizes to the expected length;
    // an empty `out` does nothing and answers true. `out` keeps its size; false when zlib
    // fails or the data does not fill exactly `out.size()` bytes.
    static bool uncompressBits(const std::vector<unsigned char>& in, std::vector<unsigned char>& out);

    // Folders that `load` searches for a path that does not exist as given.
    static std::vector<std::wstring> m_loadPaths;

    int m_width;
    int m_height;
    int m_format;  // Format
    int m_type;    // Type
    std::vector<unsigned char> m_pixels;
};

}  // namespace image
}  // namespace ci
