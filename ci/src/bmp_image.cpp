// The bitmap image buffer: resampling, BMP and PNG input, PNG output, zlib for the bytes.
#include <ci/image/bmp_image.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

#include <png.h>
#include <zlib.h>

#include <ci/strings.h>

namespace ci {
namespace image {

// Folders that load() tries in list order when the path as given doesn't exist. The list is
// static, so every image shares it.
std::vector<std::wstring> bmp_image::m_loadPaths;

namespace {

// Loaded images larger than this are refused (a PNG header can claim any size).
const std::uint64_t kMaxPixelBytes = std::uint64_t(1) << 28;

#ifdef _WIN32
// The Windows file functions take wide paths as they are.
FILE* openFile(const std::wstring& path, const char* mode) {
    // The mode is widened one char at a time, which is exact for plain ASCII modes such as "rb"
    // and "wb".
    return ::_wfopen(path.c_str(), std::wstring(mode, mode + std::strlen(mode)).c_str());
}

// The test is just that the stat call succeeds, so a directory counts as existing too.
bool fileExists(const std::wstring& path) {
    struct _stat64 st;
    return ::_wstat64(path.c_str(), &st) == 0;
}
#else
// Paths reach the C library as UTF-8.
std::string nativePath(const std::wstring& path) {
    std::string out;
    stdString_to_UTF8(path, out);
    return out;
}

FILE* openFile(const std::wstring& path, const char* mode) {
    return std::fopen(nativePath(path).c_str(), mode);
}

bool fileExists(const std::wstring& path) {
    struct stat st;
    return ::stat(nativePath(path).c_str(), &st) == 0;
}
#endif

void removeFile(const std::wstring& path) {
#ifdef _WIN32
    ::_wremove(path.c_str());
#else
    std::remove(nativePath(path).c_str());
#endif
}

// Closes the file when the reader or writer returns.
class FileGuard {
public:
    // The guard takes ownership of the file: after this, nobody else may call fclose on it. A null
    // pointer is accepted and ignored.
    explicit FileGuard(FILE* file) : m_file(file) {}
    ~FileGuard() {
        if (m_file) std::fclose(m_file);
    }
    // A copy would hold the same pointer, and both destructors would close it.
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;
    // Closes now; false when buffered bytes could not be written.
    bool close() {
        // The member is cleared before fclose, so the destructor finds null and doesn't close a
        // second time. Calling close() again returns false.
        FILE* f = m_file;
        m_file = nullptr;
        return f && std::fclose(f) == 0;
    }

private:
    FILE* m_file;
};

// Compares the last characters exactly, case included, so "a.Png" matches neither "PNG" nor "png".
// The dot isn't part of the test.
bool endsWith(const std::wstring& path, const wchar_t* tail) {
    const std::wstring t(tail);
    return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
}

bool isPngPath(const std::wstring& path) {
    return endsWith(path, L"PNG") || endsWith(path, L"png");
}

// width * height * components in bytes; false when a size is negative or the product exceeds
// `limit`.
bool byteCount(std::int64_t width, std::int64_t height, int components, std::uint64_t limit,
               std::size_t& bytes) {
    // Zero sizes are valid and give 0 bytes; callers that need real pixels must test for that
    // themselves.
    if (width < 0 || height < 0 || components < 0) return false;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height);
    const std::uint64_t c = static_cast<std::uint64_t>(components);
    // Dividing the limit instead of multiplying the sizes keeps the test itself from wrapping.
    // With a limit of 2^28 and w = 65536, any h above 4096 is refused here.
    if (w != 0 && h > limit / w) return false;
    // w * h is already known to be within the limit, so this product can't wrap either. 8192 x
    // 8192 x 4 is exactly 2^28 and still passes under that limit.
    if (c != 0 && w * h > limit / c) return false;
    // This matters where size_t is narrower than 64 bits: the count must survive the cast below.
    if (w * h * c > std::numeric_limits<std::size_t>::max()) return false;
    bytes = static_cast<std::size_t>(w * h * c);
    return true;
}

// ---------------------------------------------------------------- PNG through libpng
//
// libpng reports errors by longjmp to the set-up point. The functions that call setjmp hold no
// object with a destructor: everything they fill lives in the caller's frame.

void pngError(png_structp png, png_const_charp) {
    // libpng requires that an error handler doesn't return. The jump lands in the setjmp of
    // readPng or writePng, which then returns false.
    png_longjmp(png, 1);
}

// Warnings are dropped, and decoding or encoding goes on.
void pngWarning(png_structp, png_const_charp) {}

// What readPng hands back. loadPNG owns it, so the vector is released normally even after a jump
// out of libpng.
struct PngDecoded {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int components = 0;
    std::vector<unsigned char> pixels;  // PNG row order, top row first
};

bool readPng(png_structp png, png_infop info, FILE* file, PngDecoded& out) {
    // setjmp gives 0 on the direct call and non-zero when pngError jumps back. The caller destroys
    // the png structures in either case.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // loadPNG has already read the 8 signature bytes from the file, so libpng must not expect them
    // again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    int components = 0;
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: components = 1; break;
        case PNG_COLOR_TYPE_RGB: components = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: components = 4; break;
        default: return false;  // palette and grey-alpha
    }
    // Whatever is not 8 bits per sample is converted by libpng, so that each row is exactly
    // width * components bytes.
    if (depth == 16) png_set_scale_16(png);
    // Samples are scaled to the full range as well as unpacked: a 1-bit sample of 1 becomes 255.
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Gives 7 for an Adam7 interlaced file and 1 otherwise. It has to be called before
    // png_read_update_info so that the row layout takes it into account.
    const int passes = png_set_interlace_handling(png);
    // From here on, info describes the converted rows and no longer the rows as stored, which is
    // what the checks below rely on.
    png_read_update_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != components)
        return false;
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::size_t total = 0;
    // Rejecting a zero height here lets loadPNG compute height - 1 without wrapping. The byte
    // limit also keeps both sizes within an int.
    if (width == 0 || height == 0 || rowBytes != std::size_t(width) * std::size_t(components) ||
        !byteCount(width, height, components, kMaxPixelBytes, total))
        return false;

    out.width = width;
    out.height = height;
    out.components = components;
    // Row by row, the buffer growing in the first pass, so that a file cut short fails before
    // the whole image is allocated. With interlacing every pass visits every row and fills in
    // its own pixels.
    out.pixels.reserve(std::min<std::size_t>(total, std::size_t(1) << 20));
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 r = 0; r < height; ++r) {
            // The resize may move the buffer, so the row's address is taken after it. It may also
            // throw bad_alloc, which loadPNG catches. Later passes must keep the existing
            // contents, since they add to them.
            if (pass == 0) out.pixels.resize(std::size_t(r + 1) * rowBytes);
            png_read_row(png, &out.pixels[std::size_t(r) * rowBytes], nullptr);
        }
    }
    return true;
}

bool writePng(png_structp png, png_infop info, FILE* file, const bmp_image& image,
              int colourType, std::size_t rowBytes) {
    // Any libpng error below, a failed write included, comes back here. savePNG then cleans up.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.m_width),
                 static_cast<png_uint_32>(image.m_height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Buffer row k is PNG row height - 1 - k.
    for (int r = 0; r < image.m_height; ++r)
        png_write_row(png, &image.m_pixels[std::size_t(image.m_height - 1 - r) * rowBytes]);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- helpers

int format_to_num_components(int format) {
    // 0 stands for "no usable format"; the constructors and methods that size a buffer test for it
    // before going on.
    switch (format) {
        case bmp_image::FORMAT_RGB: return 3;
        case bmp_image::FORMAT_RGBA: return 4;
        case bmp_image::FORMAT_GREY: return 1;
        default: return 0;
    }
}

// Palette and grey-alpha fall to FORMAT_NONE, matching the colour types that readPng refuses.
int png_ct_to_format(unsigned char colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: return bmp_image::FORMAT_GREY;
        case PNG_COLOR_TYPE_RGB: return bmp_image::FORMAT_RGB;
        case PNG_COLOR_TYPE_RGB_ALPHA: return bmp_image::FORMAT_RGBA;
        default: return bmp_image::FORMAT_NONE;
    }
}

namespace {

// The first byte read goes into the lowest bits, whatever the byte order of the machine: 0x42 then
// 0x4D gives 0x4D42. At the end of the file the missing bytes stay 0 and no error is returned, so
// callers must check feof or ferror.
std::uint32_t readLittleEndian(FILE* file, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        v |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return v;
}

}  // namespace

unsigned short readWORD(FILE* file) {
    return static_cast<unsigned short>(readLittleEndian(file, 2));
}

unsigned int readDWORD(FILE* file) {
    return readLittleEndian(file, 4);
}

// The 32 bits are taken as a signed number: four 0xFF bytes give -1. loadBMP needs this to
// recognise negative heights.
int readLONG(FILE* file) {
    return static_cast<std::int32_t>(readLittleEndian(file, 4));
}

// ---------------------------------------------------------------- construction

bmp_image::bmp_image() : m_width(0), m_height(0), m_format(FORMAT_NONE), m_type(TYPE_NONE) {}

bmp_image::~bmp_image() {}

// Resamples by averaging: each output pixel is the mean of a box of bw x bh source pixels. Halving
// a width of 4 gives boxes starting at columns 0 and 2; doubling a width of 2 gives one-column
// boxes at 0, 0, 1, 1. Format and type are taken from the source.
bmp_image::bmp_image(const bmp_image& source, int width, int height)
    : m_width(width), m_height(height), m_format(source.m_format), m_type(source.m_type) {
    const int components = format_to_num_components(m_format);
    if (components == 0) throw std::runtime_error("bmp_image::bmp_image - unsupported format");
    if (m_type != TYPE_UCHAR) throw std::runtime_error("bmp_image::bmp_image - unsupported type");
    std::size_t bytes = 0;
    if (!byteCount(width, height, components, std::numeric_limits<std::size_t>::max(), bytes))
        throw std::runtime_error("bmp_image::bmp_image - invalid size");
    // A zero width or height gives an image without pixels, and the source's size isn't looked at.
    // It also keeps the divisions below away from zero.
    if (bytes == 0) return;
    const int sw = source.m_width;
    const int sh = source.m_height;
    std::size_t sourceBytes = 0;
    if (sw < 1 || sh < 1 ||
        !byteCount(sw, sh, components, std::numeric_limits<std::size_t>::max(), sourceBytes) ||
        source.m_pixels.size() < sourceBytes)
        throw std::runtime_error("bmp_image::bmp_image - invalid source");

    m_pixels.assign(bytes, 0);
    const float sx = 1.0f / (float(width) / float(sw));
    const float sy = 1.0f / (float(height) / float(sh));
    // A fractional step is rounded up to whole pixels, so neighbouring boxes may overlap: from 3
    // columns to 2 the step is about 1.5, the box is 2 wide, and column 1 counts in both.
    const int bw = static_cast<int>(std::ceil(sx));
    const int bh = static_cast<int>(std::ceil(sy));
    // The first source column (row) of each output column (row)'s box.
    auto boxStart = [](int i, float s, int box, int sourceSize) {
        int start = static_cast<int>(float(i) * s);
        if (float(start) + s > float(sourceSize))
            start -= static_cast<int>(float(start) + s - float(sourceSize));
        // Rounding must never take the box past the source.
        if (start + box > sourceSize) start = sourceSize - box;
        return start < 0 ? 0 : start;
    };
    // The box starts depend on the column or the row alone, so they are worked out once instead of
    // for each pixel.
    std::vector<int> x0(width), y0(height);
    for (int x = 0; x < width; ++x) x0[x] = boxStart(x, sx, bw, sw);
    for (int y = 0; y < height; ++y) y0[y] = boxStart(y, sy, bh, sh);
    // A box may hold the whole source: its sums take 64 bits (2^31 x 2^31 pixels of 255 fit).
    const std::uint64_t area = std::uint64_t(bw) * std::uint64_t(bh);
    std::vector<std::uint64_t> sum(components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::fill(sum.begin(), sum.end(), std::uint64_t(0));
            for (int l = 0; l < bh; ++l) {
                const unsigned char* row =
                    &source.m_pixels[(std::size_t(y0[y] + l) * sw + x0[x]) * components];
                // Samples are interleaved, so k % components selects the channel: with RGB and a
                // box 2 wide, k = 0 and k = 3 both add to the first one.
                for (int k = 0; k < bw * components; ++k) sum[k % components] += row[k];
            }
            unsigned char* out = &m_pixels[(std::size_t(y) * width + x) * components];
            // The integer division drops the fraction: the mean of 255 and 0 is stored as 127.
            for (int c = 0; c < components; ++c)
                out[c] = static_cast<unsigned char>(sum[c] / area);
        }
    }
}

// Copies tightly packed rows, with no padding between them, and replaces the whole image. Bad
// arguments throw before any member is touched.
void bmp_image::set(Format format, Type type, int width, int height, const unsigned char* data) {
    const int components = format_to_num_components(format);
    if (components == 0) throw std::runtime_error("bmp_image::set - unsupported format");
    if (type != TYPE_UCHAR) throw std::runtime_error("bmp_image::set - unsupported type");
    std::size_t bytes = 0;
    if (!byteCount(width, height, components, std::numeric_limits<std::size_t>::max(), bytes) ||
        (bytes != 0 && !data))
        throw std::runtime_error("bmp_image::set - invalid size");
    // The copy is complete before the members change, so a failed allocation leaves the old image
    // intact, and data may even point into the current pixels.
    std::vector<unsigned char> pixels(data, data + bytes);
    m_width = width;
    m_height = height;
    m_format = format;
    m_type = type;
    m_pixels.swap(pixels);
}

// ---------------------------------------------------------------- files

bool bmp_image::load(const std::wstring& path) {
    // Fewer than four characters can't hold a dot and a three-letter extension.
    if (path.size() < 4) return false;
    std::wstring found = path;
    // The path as given wins over the load folders, and among those the first folder with a match
    // wins.
    if (!fileExists(found)) {
        bool any = false;
        for (const std::wstring& folder : m_loadPaths) {
            found = folder + L"/" + path;
            if (fileExists(found)) {
                any = true;
                break;
            }
        }
        if (!any) return false;
    }
    // The extension picks the decoder; each decoder then checks the file's own signature.
    if (endsWith(found, L"BMP") || endsWith(found, L"bmp")) return loadBMP(found);
    if (isPngPath(found)) return loadPNG(found);
    return false;
}

bool bmp_image::loadBMP(const std::wstring& path) {
    FILE* file = openFile(path, "rb");
    if (!file) return false;
    FileGuard guard(file);
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file);
    // 54 bytes are the two headers together. A failed ftell gives -1 and is refused by the same
    // test.
    if (end < 54 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(end);

    // File header (14 bytes) and information header (40 bytes).
    if (readWORD(file) != 0x4D42) return false;  // "BM"
    // Fields that aren't used must still be read, because the reads are sequential and each one
    // moves the file position to the next field.
    readDWORD(file);                              // file size
    readDWORD(file);                              // reserved
    const std::uint64_t dataOffset = readDWORD(file);
    readDWORD(file);  // header size
    const std::int64_t width = readLONG(file);
    const std::int64_t height = readLONG(file);
    readWORD(file);  // planes
    const int bitsPerPixel = readWORD(file);
    const unsigned compression = readDWORD(file);
    // One check covers all the header reads, since a short read would otherwise pass as zeros.
    if (std::ferror(file) || std::feof(file)) return false;
    if (compression != 0) return false;
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    if (width < 1) return false;
    // A picture without rows loads as an empty image of its width: there is nothing to read.
    if (height == 0) {
        m_width = static_cast<int>(width);
        m_height = 0;
        m_format = bitsPerPixel == 32 ? FORMAT_RGBA : FORMAT_RGB;
        m_type = TYPE_UCHAR;
        m_pixels.clear();
        return true;
    }
    // A negative height stores the top row first.
    const bool topDown = height < 0;
    // The height is held in 64 bits, so negating even the lowest 32-bit value doesn't overflow.
    const std::int64_t rows = topDown ? -height : height;

    // The pixel rows must lie inside the file before anything is allocated for them; the last
    // row may lack its padding.
    const int components = bitsPerPixel / 8;
    const std::uint64_t rowBytes = std::uint64_t(width) * components;
    // BMP rows are padded to a multiple of 4 bytes. At 24 bits a width of 5 needs 15 bytes and
    // takes 16; a width of 4 needs 12 and takes 12.
    const std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t(3);
    // Without this test the subtraction below would wrap to a huge value.
    if (dataOffset > fileSize) return false;
    const std::uint64_t available = fileSize - dataOffset;
    // All rows but the last take a full stride. For 3 rows of 15 bytes with stride 16, 47 bytes
    // are enough: (47 - 15) / 16 = 2. With 46 the quotient is 1 and the file is refused.
    if (rowBytes > available || std::uint64_t(rows - 1) > (available - rowBytes) / stride)
        return false;
    std::size_t bytes = 0;
    if (!byteCount(width, rows, components, fileSize, bytes)) return false;
    if (std::fseek(file, static_cast<long>(dataOffset), SEEK_SET) != 0) return false;

    std::vector<unsigned char> pixels;
    std::vector<unsigned char> row;
    try {
        pixels.resize(bytes);
        row.resize(static_cast<std::size_t>(stride));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::int64_t r = 0; r < rows; ++r) {
        // The last row is read without its padding, in line with the size check above.
        const std::size_t want = static_cast<std::size_t>(r + 1 < rows ? stride : rowBytes);
        if (std::fread(row.data(), 1, want, file) != want) return false;
        // Buffer row 0 is the bottom row of the picture.
        const std::int64_t target = topDown ? rows - 1 - r : r;
        // The buffer has no padding, so its rows are rowBytes apart, not stride. In a top-down
        // file of 3 rows, file row 0 lands in buffer row 2.
        unsigned char* out = &pixels[static_cast<std::size_t>(target) * rowBytes];
        for (std::int64_t x = 0; x < width; ++x) {
            const unsigned char* in = &row[static_cast<std::size_t>(x) * components];
            // BMP stores blue, green, red; the buffer holds red, green, blue.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (components == 4) out[3] = in[3];
            out += components;
        }
    }

    // The members are set once every row has been read, so a failure partway leaves the previous
    // image as it was.
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(rows);
    m_format = components == 4 ? FORMAT_RGBA : FORMAT_RGB;
    m_type = TYPE_UCHAR;
    m_pixels.swap(pixels);
    return true;
}

bool bmp_image::loadPNG(const std::wstring& path) {
    FILE* file = openFile(path, "rb");
    if (!file) return false;
    FileGuard guard(file);
    png_byte signature[8];
    // Files that aren't PNG are turned away before any libpng structure is created. This consumes
    // the 8 bytes that readPng tells libpng to skip.
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) return false;

    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngDecoded decoded;
    bool ok = false;
    // The vector in readPng can throw while growing. Catching that here lets control reach the
    // destroy call below, which would otherwise be skipped.
    try {
        ok = readPng(png, info, file, decoded);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Runs for success and failure alike, before the result is looked at, so that neither path
    // leaks the structures.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return false;

    // PNG row r becomes buffer row height - 1 - r: the bottom row first, as with BMP.
    const std::size_t rowBytes = std::size_t(decoded.width) * decoded.components;
    // Swaps rows in place from both ends towards the middle. With 3 rows, 0 and 2 change places
    // and row 1 stays; a single row needs no swap.
    for (std::size_t top = 0, bottom = decoded.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(decoded.pixels.begin() + top * rowBytes,
                         decoded.pixels.begin() + (top + 1) * rowBytes,
                         decoded.pixels.begin() + bottom * rowBytes);

    m_width = static_cast<int>(decoded.width);
    m_height = static_cast<int>(decoded.height);
    m_format = png_ct_to_format(decoded.components == 1   ? PNG_COLOR_TYPE_GRAY
                                : decoded.components == 3 ? PNG_COLOR_TYPE_RGB
                                                          : PNG_COLOR_TYPE_RGB_ALPHA);
    m_type = TYPE_UCHAR;
    m_pixels.swap(decoded.pixels);
    return true;
}

// Only PNG can be written: a path ending in "bmp" returns false, although load() reads that
// format.
bool bmp_image::save(const std::wstring& path) const {
    if (path.size() < 4) return false;
    if (isPngPath(path)) return savePNG(path);
    return false;
}

bool bmp_image::savePNG(const std::wstring& path) const {
    const int components = format_to_num_components(m_format);
    if (components == 0 || m_type != TYPE_UCHAR) return false;
    std::size_t bytes = 0;
    // All checks on the image come before the file is opened, because mode "wb" empties an
    // existing file. An image that can't be saved therefore leaves the old file alone.
    if (m_width < 1 || m_height < 1 ||
        !byteCount(m_width, m_height, components, std::numeric_limits<std::size_t>::max(),
                   bytes) ||
        m_pixels.size() != bytes)
        return false;
    const int colourType = m_format == FORMAT_RGB    ? PNG_COLOR_TYPE_RGB
                           : m_format == FORMAT_RGBA ? PNG_COLOR_TYPE_RGB_ALPHA
                                                     : PNG_COLOR_TYPE_GRAY;

    FILE* file = openFile(path, "wb");
    if (!file) return false;
    FileGuard guard(file);
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    bool ok = writePng(png, info, file, *this, colourType, std::size_t(m_width) * components);
    png_destroy_write_struct(&png, &info);
    // close() stands first so that it runs even when writing failed; the other order would skip
    // it. Its result counts because buffered data may fail to reach the disk only at this point.
    ok = guard.close() && ok;
    // A file that was not written completely is not left behind.
    if (!ok) removeFile(path);
    return ok;
}

// Scales a sample to the range 0 to 1, so 255 gives 1. Coordinates aren't checked and must lie
// inside the image. In loaded images y = 0 is the bottom row. For width 4 in RGB, (1, 2, 0) reads
// index (2 * 4 + 1) * 3 = 27.
float bmp_image::pixel(int x, int y, int c) const {
    if (m_type != TYPE_UCHAR) return 0.f;
    const int components = format_to_num_components(m_format);
    return m_pixels[(std::size_t(y) * m_width + x) * components + c] / 255.f;
}

// ---------------------------------------------------------------- zlib

bool bmp_image::compressBits(const std::vector<unsigned char>& in,
                             std::vector<unsigned char>& out) {
    // Empty input succeeds with empty output and no zlib stream at all.
    out.clear();
    if (in.empty()) return true;
    // uLong is 32 bits on some platforms, Windows among them, where the casts below would cut off
    // a larger size.
    if (in.size() > std::numeric_limits<uLong>::max()) return false;
    // compressBound gives the worst case, which can be larger than the input, so compress has room
    // for data that doesn't shrink.
    uLongf length = compressBound(static_cast<uLong>(in.size()));
    out.resize(length);
    const int status = compress(out.data(), &length, in.data(), static_cast<uLong>(in.size()));
    if (status != Z_OK) {
        out.clear();
        return false;
    }
    // compress has replaced length with the number of bytes it really wrote; the unused tail is
    // cut off.
    out.resize(length);
    return true;
}

bool bmp_image::uncompressBits(const std::vector<unsigned char>& in,
                               std::vector<unsigned char>& out) {
    // The caller sets the size of out to the expected length beforehand, since that size is the
    // only measure used here. An expected length of 0 succeeds without looking at the input.
    if (out.empty()) return true;
    if (in.empty() || in.size() > std::numeric_limits<uLong>::max() ||
        out.size() > std::numeric_limits<uLongf>::max())
        return false;
    uLongf length = static_cast<uLongf>(out.size());
    const int status = uncompress(out.data(), &length, in.data(), static_cast<uLong>(in.size()));
    // The data must fill out exactly. A stream that ends early can still report Z_OK, and the
    // comparison of lengths catches it; one that holds more fails in uncompress.
    return status == Z_OK && length == out.size();
}

}  // namespace image
}  // namespace ci
