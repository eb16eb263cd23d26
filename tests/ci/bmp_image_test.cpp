// The bitmap image buffer: construction, set and pixel access, resampling, BMP and PNG files
// (fixtures written by ImageMagick, see images/make_images.sh), hostile files and zlib.
#include <ci/image/bmp_image.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <ci/strings.h>

#include "temp_file.h"

namespace {

using ci::image::bmp_image;
using Bytes = std::vector<unsigned char>;

// The image class takes wide paths while these tests build narrow ones for fopen, so every path
// handed to load or save passes through here.
std::wstring wide(const std::string& utf8) {
    std::wstring out;
    ci::UTF8ToWString(utf8, out);
    return out;
}

// The folder is cut from __FILE__ up to and including the last slash. Without a slash,
// find_last_of gives npos, npos + 1 wraps to 0, and the result is "images/" relative to the
// working directory.
std::string fixtureDir() {
    const std::string file = __FILE__;
    return file.substr(0, file.find_last_of('/') + 1) + "images/";
}

std::wstring fixture(const std::string& name) {
    return wide(fixtureDir() + name);
}

// A fixture that cannot be opened comes back as an empty buffer, the same as an empty file, so a
// test that depends on the bytes has to check for emptiness itself.
Bytes readFixture(const std::string& name) {
    FILE* f = std::fopen((fixtureDir() + name).c_str(), "rb");
    Bytes bytes;
    if (!f) return bytes;
    // An int, because a byte of 0xFF stored in a char could be mistaken for EOF and end the read
    // early.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

// A file at a path with a chosen ending, removed when the test ends.
class ScopedFile {
public:
    // Only works out the path: the file appears when write() or a save under test creates it. The
    // ending is what load and save look at to pick a format.
    ScopedFile(const std::string& tag, const std::string& ending) : m_temp(tag) {
        m_path = m_temp.path() + ending;
    }
    // Removing a path that was never created fails without effect, so tests where saving is
    // refused need no special case.
    ~ScopedFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }
    std::wstring widePath() const { return wide(m_path); }
    // ASSERT_NE returns from this function only, which is why it must return void. The calling
    // test goes on, with the failure recorded.
    void write(const Bytes& bytes) const {
        FILE* f = std::fopen(m_path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        // An empty buffer still leaves a file of length zero, because fopen with "wb" creates or
        // truncates it. The "empty file" cases rely on this.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Judged by opening for reading, so a file that exists but cannot be read counts as absent.
    bool exists() const {
        FILE* f = std::fopen(m_path.c_str(), "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    }

private:
    citest::TempFile m_temp;
    std::string m_path;
};

// The pixel formula of the fixtures: component c of column x, row y (top row 0).
unsigned char formula(int width, int x, int y, int c) {
    // Neighbouring pixels differ by 37 and neighbouring components by 91 (mod 256), so swapped
    // rows, columns or channels show up as wrong values. Example: width 3, x 1, y 1, c 2 gives 37
    // * 4 + 182 + 11 = 341, stored as 85.
    return static_cast<unsigned char>((37 * (y * width + x) + 91 * c + 11) % 256);
}

// Uses EXPECT rather than ASSERT, so one call reports every field that differs and the caller
// continues, which matters inside the table loops.
void expectSameImage(const bmp_image& expected, const bmp_image& actual) {
    EXPECT_EQ(expected.m_width, actual.m_width);
    EXPECT_EQ(expected.m_height, actual.m_height);
    EXPECT_EQ(expected.m_format, actual.m_format);
    EXPECT_EQ(expected.m_type, actual.m_type);
    EXPECT_EQ(expected.m_pixels, actual.m_pixels);
}

// A recognisable image to check that failures leave an image as it was.
bmp_image presetImage() {
    // Four different bytes in a 2 x 2 image, a size no fixture has, so a partly overwritten image
    // cannot pass for this one.
    const unsigned char data[4] = {1, 2, 3, 4};
    bmp_image image;
    image.set(bmp_image::FORMAT_GREY, bmp_image::TYPE_UCHAR, 2, 2, data);
    return image;
}

// Writes the low n bytes of v, lowest first, over bytes that must already exist: b is not grown. n
// may be at most 4, since a larger one would shift a 32-bit value by 32 or more. putLE(b, 10, 54,
// 4) stores 54, 0, 0, 0.
void putLE(Bytes& b, std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A BMP file: 14-byte file header, 40-byte information header, then `data` at offset 54.
Bytes bmpFile(std::int32_t width, std::int32_t height, int bitsPerPixel, const Bytes& data) {
    // Fields not set below stay zero. That includes the compression field at offset 30, where zero
    // means uncompressed pixels.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLE(b, 2, static_cast<std::uint32_t>(54 + data.size()), 4);
    putLE(b, 10, 54, 4);
    putLE(b, 14, 40, 4);
    putLE(b, 18, static_cast<std::uint32_t>(width), 4);
    // A negative height marks a top-down picture. The cast keeps its two's complement bits, so -2
    // is written as FE FF FF FF.
    putLE(b, 22, static_cast<std::uint32_t>(height), 4);
    putLE(b, 26, 1, 2);
    putLE(b, 28, static_cast<std::uint32_t>(bitsPerPixel), 2);
    putLE(b, 34, static_cast<std::uint32_t>(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: the register starts as all ones and is
// inverted at the end.
std::uint32_t crc32Of(const unsigned char* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Rewrites the IHDR of a PNG file with another size, with a valid checksum.
Bytes pngWithSize(Bytes png, std::uint32_t width, std::uint32_t height, int interlace) {
    // png was passed by value, so these writes change the copy that is returned and not the
    // caller's fixture. PNG integers are stored high byte first, the reverse of putLE.
    auto putBE = [&png](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    putBE(16, width);
    putBE(20, height);
    png[28] = static_cast<unsigned char>(interlace);
    // Must come after the size and interlace bytes are written. The checksum covers the 4 type
    // bytes at offset 12 and the 13 data bytes after them, 17 in all, and is stored right behind
    // them at 29. With a stale checksum the reader would stop there and the size would never be
    // tested.
    putBE(29, crc32Of(&png[12], 17));
    return png;
}

// The file is deleted on return, so the image has to hold its own pixels by then. The ending
// decides which reader gets the bytes, whatever they contain.
bool loadBytes(bmp_image& image, const Bytes& bytes, const std::string& ending) {
    ScopedFile file("img", ending);
    file.write(bytes);
    return image.load(file.widePath());
}

// ---------------------------------------------------------------- construction and set

TEST(BmpImage, DefaultImageIsEmptyAndCopiesAsSuch) {
    const bmp_image image;
    EXPECT_EQ(0, image.m_width);
    EXPECT_EQ(0, image.m_height);
    EXPECT_EQ(0, image.m_format);
    EXPECT_EQ(0, image.m_type);
    EXPECT_TRUE(image.m_pixels.empty());
    const bmp_image copy(image);
    expectSameImage(image, copy);
    // Starts from a filled image, so the assignment has to clear the old size, format, type and
    // pixels, not just leave defaults alone.
    bmp_image assigned = presetImage();
    assigned = image;
    expectSameImage(image, assigned);
}

TEST(BmpImage, CopiesOwnTheirPixels) {
    bmp_image original = presetImage();
    const bmp_image copy = original;
    // Changing the source after the copy would show through in the copy if the two shared a
    // buffer.
    original.m_pixels[0] = 99;
    EXPECT_EQ(1, copy.m_pixels[0]);
}

TEST(BmpImage, SetCopiesExactlyTheBytesOfItsFormat) {
    struct Case {
        bmp_image::Format format;
        int width, height;
        std::size_t bytes;
    };
    // Byte counts are width * height * components: 2 * 2 * 3 = 12 for RGB, 3 * 1 * 4 = 12 for
    // RGBA, 1 * 5 * 1 = 5 for grey. The last row is an empty image, which is valid.
    const std::vector<Case> cases = {
        {bmp_image::FORMAT_RGB, 2, 2, 12},
        {bmp_image::FORMAT_RGBA, 3, 1, 12},
        {bmp_image::FORMAT_GREY, 1, 5, 5},
        {bmp_image::FORMAT_RGB, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes data(c.bytes);  // exactly as many as the image takes
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
        bmp_image image;
        image.set(c.format, bmp_image::TYPE_UCHAR, c.width, c.height, data.data());
        EXPECT_EQ(c.width, image.m_width);
        EXPECT_EQ(c.height, image.m_height);
        EXPECT_EQ(c.format, image.m_format);
        EXPECT_EQ(1, image.m_type);
        EXPECT_EQ(data, image.m_pixels);
    }
    const Bytes data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    bmp_image image;
    image.set(bmp_image::FORMAT_RGB, bmp_image::TYPE_UCHAR, 2, 2, data.data());
    // pixel takes column, row and component and scales to 0..1. Here the byte index is (1 * 2 + 1)
    // * 3 + 2 = 11; on the next line it is (0 * 2 + 1) * 3 + 1 = 4. The bytes equal their own
    // index, so the result names the byte that was read.
    EXPECT_FLOAT_EQ(11.f / 255.f, image.pixel(1, 1, 2));
    EXPECT_FLOAT_EQ(4.f / 255.f, image.pixel(1, 0, 1));
}

TEST(BmpImage, SetChecksEverythingBeforeStoringAnything) {
    const unsigned char data[16] = {};
    // Format and type are plain ints so that the table can hold values outside the enums; they are
    // cast at the call.
    struct Case {
        int format, type, width, height;
        const unsigned char* data;
        const char* message;
    };
    // The row with format 4 and type 2 is wrong twice and fixes the order of the checks: format
    // comes before type. A null pointer is an invalid size only because 2 x 2 needs bytes; a 0 x 0
    // image accepts one.
    const std::vector<Case> cases = {
        {4, 1, 2, 2, data, "bmp_image::set - unsupported format"},
        {0, 1, 2, 2, data, "bmp_image::set - unsupported format"},
        {4, 2, 2, 2, data, "bmp_image::set - unsupported format"},
        {1, 2, 2, 2, data, "bmp_image::set - unsupported type"},
        {1, 0, 2, 2, data, "bmp_image::set - unsupported type"},
        {1, 1, -1, 2, data, "bmp_image::set - invalid size"},
        {1, 1, 2, INT_MIN, data, "bmp_image::set - invalid size"},
        {1, 1, 2, 2, nullptr, "bmp_image::set - invalid size"},
    };
    for (const Case& c : cases) {
        bmp_image image = presetImage();
        try {
            image.set(static_cast<bmp_image::Format>(c.format), static_cast<bmp_image::Type>(c.type),
                      c.width, c.height, c.data);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(c.message, e.what());
        }
        // Comparing with a fresh preset shows that no field was stored before the exception was
        // thrown.
        expectSameImage(presetImage(), image);
    }
}

// ---------------------------------------------------------------- resampling

bmp_image greyImage(int width, int height, const Bytes& values) {
    // values must hold at least width * height bytes, because set reads that many from the bare
    // pointer.
    bmp_image image;
    image.set(bmp_image::FORMAT_GREY, bmp_image::TYPE_UCHAR, width, height, values.data());
    return image;
}

TEST(BmpImage, ResamplingAveragesBoxesOfSourcePixels) {
    struct Case {
        int sw, sh;
        Bytes source;
        int w, h;
        Bytes expected;
    };
    // Traced for the first row: the top left block is 0 + 2 + 4 + 7 = 13, and 13 / 4 gives 3; the
    // bottom right is 9 + 9 + 9 + 8 = 35, and 35 / 4 gives 8. In the 3 to 2 row the middle pixel
    // counts in both boxes: (10 + 20) / 2 = 15 and (20 + 40) / 2 = 30.
    const std::vector<Case> cases = {
        // 2 x 2 blocks; integer division of the sums.
        {4, 4, {0, 2, 10, 20, 4, 7, 30, 40, 1, 1, 9, 9, 1, 2, 9, 8}, 2, 2, {3, 25, 1, 8}},
        // Boxes of two pixels starting at 0 and at 1 (1.5 truncated).
        {3, 1, {10, 20, 40}, 2, 1, {15, 30}},
        // Enlarging: one-pixel boxes copy source pixel (x * sx, y * sy).
        {1, 1, {77}, 3, 3, {77, 77, 77, 77, 77, 77, 77, 77, 77}},
        {2, 1, {5, 9}, 4, 1, {5, 5, 9, 9}},
        // Same size is a copy.
        {3, 2, {1, 2, 3, 4, 5, 6}, 3, 2, {1, 2, 3, 4, 5, 6}},
        // To nothing.
        {3, 2, {1, 2, 3, 4, 5, 6}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // The row number is the distance of c from the start of the table, which works only
        // because the loop takes c by reference.
        SCOPED_TRACE("row " + std::to_string(&c - cases.data()));
        const bmp_image out(greyImage(c.sw, c.sh, c.source), c.w, c.h);
        EXPECT_EQ(c.w, out.m_width);
        EXPECT_EQ(c.h, out.m_height);
        EXPECT_EQ(bmp_image::FORMAT_GREY, out.m_format);
        EXPECT_EQ(bmp_image::TYPE_UCHAR, out.m_type);
        EXPECT_EQ(c.expected, out.m_pixels);
    }
}

TEST(BmpImage, ResamplingAveragesEachComponent) {
    const Bytes rgba = {0, 10, 100, 255, 2, 20, 200, 255, 4, 30, 0, 0, 6, 40, 50, 1};
    bmp_image source;
    source.set(bmp_image::FORMAT_RGBA, bmp_image::TYPE_UCHAR, 2, 2, rgba.data());
    const bmp_image out(source, 1, 1);
    // Sums per component are 12, 100, 350 and 511; divided by 4 and truncated they give 3, 25, 87
    // and 127. Alpha is averaged like the colours and does not weight them.
    EXPECT_EQ((Bytes{3, 25, 87, 127}), out.m_pixels);
    const bmp_image up(source, 4, 4);
    EXPECT_EQ(64u, up.m_pixels.size());
    // The last target pixel maps to source position 3 * 0.5 = 1.5, truncated to 1 in both
    // directions, so it copies the last source pixel.
    EXPECT_EQ((Bytes{6, 40, 50, 1}), Bytes(up.m_pixels.end() - 4, up.m_pixels.end()));
}

// A box of more than 2^32 / 255 pixels: its sums no longer fit 32 bits.
TEST(BmpImage, ResamplingALargeImageToOnePixelKeepsItsValue) {
    const int side = 4200;  // 17,640,000 pixels
    // With 255 the sum is 4,498,200,000, above the 32-bit limit of 4,294,967,295. With 1 it would
    // fit, but a float total adding ones would stick at 2^24 = 16,777,216 and the average would
    // truncate to 0.
    for (const unsigned char value : {255, 1}) {
        SCOPED_TRACE(int(value));
        const bmp_image out(greyImage(side, side, Bytes(std::size_t(side) * side, value)), 1, 1);
        EXPECT_EQ(Bytes{value}, out.m_pixels);
    }
}

TEST(BmpImage, ResamplingRefusesWhatItCannotSample) {
    bmp_image noType = presetImage();
    noType.m_type = 0;
    // A default image would already be refused for its format. Giving this one a valid format and
    // type but no pixels lets it get as far as the source check.
    bmp_image emptyGrey;
    emptyGrey.set(bmp_image::FORMAT_GREY, bmp_image::TYPE_UCHAR, 0, 0, nullptr);
    bmp_image shortBuffer = presetImage();
    shortBuffer.m_pixels.resize(3);
    struct Case {
        bmp_image source;
        int w, h;
        const char* message;
    };
    // A default image also lacks a type and pixels, yet the format message is expected, so format
    // is checked first. The short buffer has 3 bytes where 2 x 2 grey needs 4, and must be refused
    // before it is read.
    const std::vector<Case> cases = {
        {bmp_image(), 2, 2, "bmp_image::bmp_image - unsupported format"},
        {noType, 2, 2, "bmp_image::bmp_image - unsupported type"},
        {presetImage(), -1, 2, "bmp_image::bmp_image - invalid size"},
        {emptyGrey, 2, 2, "bmp_image::bmp_image - invalid source"},
        {shortBuffer, 1, 1, "bmp_image::bmp_image - invalid source"},
    };
    for (const Case& c : cases) {
        try {
            bmp_image out(c.source, c.w, c.h);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(c.message, e.what());
        }
    }
}

// ---------------------------------------------------------------- fixtures

enum class Pixels { Formula, Checker, None };

// When loads is false the remaining fields are placeholders and are not compared; the test then
// expects the image to be unchanged.
struct FixtureCase {
    const char* name;
    bool loads;
    int format, width, height;
    Pixels pixels;
};

const std::vector<FixtureCase>& fixtureCases() {
    // The 16-bit files are expected to give the same bytes as the 8-bit ones, so loading reduces
    // samples to 8 bits. Palette images, grey with alpha and run-length data are refused rather
    // than converted.
    static const std::vector<FixtureCase> cases = {
        {"grey8.png", true, bmp_image::FORMAT_GREY, 3, 2, Pixels::Formula},
        {"grey16.png", true, bmp_image::FORMAT_GREY, 3, 2, Pixels::Formula},
        {"grey1.png", true, bmp_image::FORMAT_GREY, 5, 3, Pixels::Checker},
        {"rgb8.png", true, bmp_image::FORMAT_RGB, 3, 2, Pixels::Formula},
        {"rgb16.png", true, bmp_image::FORMAT_RGB, 3, 2, Pixels::Formula},
        {"rgba8.png", true, bmp_image::FORMAT_RGBA, 3, 2, Pixels::Formula},
        {"rgba16.png", true, bmp_image::FORMAT_RGBA, 3, 2, Pixels::Formula},
        {"rgb_interlaced.png", true, bmp_image::FORMAT_RGB, 9, 7, Pixels::Formula},
        {"palette.png", false, 0, 0, 0, Pixels::None},
        {"greyalpha.png", false, 0, 0, 0, Pixels::None},
        {"rgb24.bmp", true, bmp_image::FORMAT_RGB, 3, 2, Pixels::Formula},
        {"rgb24_topdown.bmp", true, bmp_image::FORMAT_RGB, 3, 2, Pixels::Formula},
        {"rgba32.bmp", true, bmp_image::FORMAT_RGBA, 3, 2, Pixels::Formula},
        {"palette8.bmp", false, 0, 0, 0, Pixels::None},
        {"rle8.bmp", false, 0, 0, 0, Pixels::None},
    };
    return cases;
}

// Every pixel read back is the one ImageMagick was given, with the bottom row first.
TEST(BmpImageFiles, FixturesLoadWithThePixelsTheToolWrote) {
    for (const FixtureCase& c : fixtureCases()) {
        SCOPED_TRACE(c.name);
        bmp_image image = presetImage();
        // This and the size checks below are ASSERTs because the pixel loop indexes the buffer
        // from the expected size; going on after a mismatch could read past its end.
        ASSERT_EQ(c.loads, image.load(fixture(c.name)));
        if (!c.loads) {
            expectSameImage(presetImage(), image);
            continue;
        }
        ASSERT_EQ(c.width, image.m_width);
        ASSERT_EQ(c.height, image.m_height);
        ASSERT_EQ(c.format, image.m_format);
        EXPECT_EQ(bmp_image::TYPE_UCHAR, image.m_type);
        const int n = ci::image::format_to_num_components(c.format);
        ASSERT_EQ(std::size_t(c.width * c.height * n), image.m_pixels.size());
        // Caps the output at five messages per fixture. The counter moves only on a mismatch,
        // since && skips the increment when the values agree.
        int wrong = 0;
        for (int k = 0; k < c.height; ++k) {
            // For height 3, buffer row 0 is picture row 2 and buffer row 2 is picture row 0.
            const int y = c.height - 1 - k;  // buffer row k is picture row y
            for (int x = 0; x < c.width; ++x)
                for (int comp = 0; comp < n; ++comp) {
                    // The checker has 0 where x + y is even and 255 where it is odd, so the
                    // one-bit samples must be widened to the full range and not kept as 0 and 1.
                    const unsigned char expected =
                        c.pixels == Pixels::Checker ? ((x + y) % 2 ? 255 : 0)
                                                    : formula(c.width, x, y, comp);
                    const unsigned char got = image.m_pixels[(k * c.width + x) * n + comp];
                    if (got != expected && wrong++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " component " << comp
                                      << ": " << int(got) << " instead of " << int(expected);
                }
        }
    }
}

TEST(BmpImageFiles, SavedPngReadsBackToTheSameImage) {
    // The list mixes an interlaced PNG and BMP sources: what is saved depends on the image in
    // memory, not on the file it came from. A row flip missing on either the save or the load side
    // would turn the picture over and fail the comparison.
    for (const char* name : {"grey8.png", "rgb8.png", "rgba8.png", "rgb_interlaced.png",
                             "rgb24.bmp", "rgba32.bmp"}) {
        SCOPED_TRACE(name);
        bmp_image original;
        ASSERT_TRUE(original.load(fixture(name)));
        ScopedFile saved("save", ".png");
        ASSERT_TRUE(original.save(saved.widePath()));
        bmp_image again;
        ASSERT_TRUE(again.loadPNG(saved.widePath()));
        expectSameImage(original, again);
    }
}

TEST(BmpImageFiles, SavedPngHeaderFollowsTheFormat) {
    struct Case {
        bmp_image::Format format;
        int colourType;
    };
    for (const Case& c : {Case{bmp_image::FORMAT_RGB, 2}, Case{bmp_image::FORMAT_RGBA, 6},
                          Case{bmp_image::FORMAT_GREY, 0}}) {
        // 60 bytes are enough for the largest format, RGBA; the smaller formats read only the
        // front part.
        const Bytes data(5 * 3 * 4, 200);
        bmp_image image;
        image.set(c.format, bmp_image::TYPE_UCHAR, 5, 3, data.data());
        ScopedFile saved("hdr", ".PNG");
        ASSERT_TRUE(image.savePNG(saved.widePath()));
        FILE* f = std::fopen(saved.path().c_str(), "rb");
        ASSERT_NE(nullptr, f);
        // 8 signature bytes, 8 for the length and type of the first chunk, and its 13 data bytes,
        // ending just before the checksum.
        unsigned char header[29];
        ASSERT_EQ(29u, std::fread(header, 1, 29, f));
        std::fclose(f);
        EXPECT_EQ(5, header[19]);  // width, big-endian
        EXPECT_EQ(3, header[23]);  // height
        EXPECT_EQ(8, header[24]);  // bits per sample
        EXPECT_EQ(c.colourType, header[25]);
        EXPECT_EQ(0, header[28]);  // no interlacing
    }
}

TEST(BmpImageFiles, SaveRefusesWhatItCannotWrite) {
    bmp_image noFormat = presetImage();
    noFormat.m_format = 0;
    bmp_image shortBuffer = presetImage();
    shortBuffer.m_pixels.pop_back();
    struct Case {
        bmp_image image;
        std::string ending;
    };
    // Saving has no BMP form, and an ending in mixed case is not recognised. The last three rows
    // have a good ending but an image without a format or with 3 bytes instead of 4.
    const std::vector<Case> cases = {
        {presetImage(), ".bmp"},
        {presetImage(), ".Png"},
        {bmp_image(), ".png"},
        {noFormat, ".png"},
        {shortBuffer, ".png"},
    };
    for (const Case& c : cases) {
        ScopedFile file("nosave", c.ending);
        EXPECT_FALSE(c.image.save(file.widePath())) << c.ending;
        // A refusal must also leave no empty or half-written file behind, so the image has to be
        // checked before the file is created.
        EXPECT_FALSE(file.exists()) << c.ending;
    }
    EXPECT_FALSE(presetImage().save(L"a.p"));
    EXPECT_FALSE(presetImage().savePNG(L"/nonexistent-folder/x.png"));
}

TEST(BmpImageFiles, LoadChoosesTheReaderByTheLastThreeCharacters) {
    const Bytes png = readFixture("rgb8.png");
    const Bytes bmp = readFixture("rgb24.bmp");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(bmp.empty());
    struct Case {
        // Points at png or bmp above to avoid copying them into every row; both have to outlive
        // the table.
        const Bytes* bytes;
        std::string ending;
        bool loads;
    };
    // An ending must be all lower or all upper case, and the dot is not part of the match. The
    // content has to suit the chosen reader too: PNG bytes under .bmp fail, and BMP bytes under
    // .png fail.
    const std::vector<Case> cases = {
        {&png, ".png", true}, {&png, ".PNG", true},  {&png, "png", true},
        {&png, ".Png", false}, {&png, ".bmp", false}, {&bmp, ".bmp", true},
        {&bmp, ".BMP", true},  {&bmp, ".Bmp", false}, {&bmp, ".png", false},
        {&png, ".jpg", false},
    };
    for (const Case& c : cases) {
        bmp_image image = presetImage();
        EXPECT_EQ(c.loads, loadBytes(image, *c.bytes, c.ending)) << c.ending;
        if (!c.loads) expectSameImage(presetImage(), image);
    }
    bmp_image image;
    EXPECT_FALSE(image.load(L"a.p"));
    EXPECT_FALSE(image.load(L"/nonexistent-folder/none.png"));
}

TEST(BmpImageFiles, MissingPathIsLookedForInTheLoadFolders) {
    // The folder list is static and shared by all images, so it is put back before the test ends.
    // The checks in between are EXPECTs, because an ASSERT would return early and leave the
    // changed list to later tests.
    const std::vector<std::wstring> saved = bmp_image::m_loadPaths;
    // The first folder does not exist, so the search has to carry on to the second. That one is
    // given without its trailing slash.
    bmp_image::m_loadPaths = {L"/nonexistent-folder", wide(fixtureDir().substr(0, fixtureDir().size() - 1))};
    bmp_image image;
    EXPECT_TRUE(image.load(L"rgba8.png"));
    EXPECT_EQ(bmp_image::FORMAT_RGBA, image.m_format);
    EXPECT_FALSE(image.load(L"absent.png"));
    bmp_image::m_loadPaths = saved;
    // With the old list back, the same name is no longer found, which shows that the folders made
    // the first load succeed.
    EXPECT_FALSE(image.load(L"rgba8.png"));
}

// ---------------------------------------------------------------- BMP details

TEST(BmpImageFiles, BmpRowsArePaddedAndStoredAsRgb) {
    // 3 pixels of 24 bits: 9 bytes and 3 padding bytes per row; two rows, bottom first.
    const Bytes data = {10, 20, 30, 1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE,
                        7, 8, 9, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE};
    bmp_image image;
    ASSERT_TRUE(loadBytes(image, bmpFile(3, 2, 24, data), ".bmp"));
    // The file stores blue, green, red, so 10, 20, 30 becomes 30, 20, 10. Rows keep their order,
    // as both the file and the buffer start at the bottom, and the 0xEE padding must not appear.
    EXPECT_EQ((Bytes{30, 20, 10, 3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14}),
              image.m_pixels);

    // The same rows top-down: the last file row is the bottom of the picture.
    bmp_image topDown;
    Bytes swapped(data.begin() + 12, data.end());
    swapped.insert(swapped.end(), data.begin(), data.begin() + 12);
    ASSERT_TRUE(loadBytes(topDown, bmpFile(3, -2, 24, swapped), ".bmp"));
    expectSameImage(image, topDown);

    // The last row may lack its padding.
    bmp_image cut;
    Bytes file = bmpFile(3, 2, 24, data);
    // Removes just the three padding bytes of the last row; its 9 pixel bytes are still there.
    file.resize(file.size() - 3);
    ASSERT_TRUE(loadBytes(cut, file, ".bmp"));
    expectSameImage(image, cut);
}

TEST(BmpImageFiles, ThirtyTwoBitBmpKeepsAlpha) {
    const Bytes data = {10, 20, 30, 40, 50, 60, 70, 80};
    bmp_image image;
    ASSERT_TRUE(loadBytes(image, bmpFile(2, 1, 32, data), ".bmp"));
    EXPECT_EQ(bmp_image::FORMAT_RGBA, image.m_format);
    // Blue and red change places while the fourth byte stays where it is. Rows of 32-bit pixels
    // are multiples of 4 bytes already and have no padding.
    EXPECT_EQ((Bytes{30, 20, 10, 40, 70, 60, 50, 80}), image.m_pixels);
}

// A picture without rows is an empty image of its width, whatever its bit depth.
TEST(BmpImageFiles, BmpOfHeightZeroLoadsAsAnEmptyImage) {
    for (const int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        bmp_image image = presetImage();
        ASSERT_TRUE(loadBytes(image, bmpFile(3, 0, bits, {}), ".bmp"));
        EXPECT_EQ(3, image.m_width);
        EXPECT_EQ(0, image.m_height);
        EXPECT_EQ(bits == 32 ? bmp_image::FORMAT_RGBA : bmp_image::FORMAT_RGB, image.m_format);
        EXPECT_EQ(bmp_image::TYPE_UCHAR, image.m_type);
        EXPECT_TRUE(image.m_pixels.empty());
    }
}

// Files that must fail without allocating for sizes the file cannot hold, and without
// touching the image.
TEST(BmpImageFiles, HostileBmpFilesFailAndLeaveTheImageAsItWas) {
    // 78 bytes: 54 of headers and two rows of 12. The cases below damage this one file, so each
    // failure can be traced to what was changed.
    const Bytes valid = bmpFile(3, 2, 24, Bytes(24, 0x5A));
    auto with = [&valid](std::size_t at, std::uint32_t v, int n) {
        Bytes b = valid;
        putLE(b, at, v, n);
        return b;
    };
    // size must not exceed valid.size(), as the iterator would then run past the end.
    auto cut = [&valid](std::size_t size) { return Bytes(valid.begin(), valid.begin() + size); };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Some rows sit just past a limit. A data offset of 60 leaves 18 bytes where 12 + 9 = 21 are
    // needed, and cutting 4 bytes takes one pixel byte beyond the optional padding. The lowest
    // height, 0x80000000, has no positive counterpart in 32 bits, so it cannot simply be negated
    // like other top-down heights.
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"shorter than the headers", cut(40)},
        {"headers only", cut(54)},
        {"not BM", with(0, 0x4D43, 2)},
        {"run-length compressed", with(30, 1, 4)},
        {"bit fields", with(30, 3, 4)},
        {"8 bits per pixel", with(28, 8, 2)},
        {"16 bits per pixel", with(28, 16, 2)},
        {"0 bits per pixel", with(28, 0, 2)},
        {"width 0", with(18, 0, 4)},
        {"negative width", with(18, static_cast<std::uint32_t>(-3), 4)},
        {"lowest height", with(22, 0x80000000u, 4)},
        {"huge width", with(18, 0x7FFFFFFFu, 4)},
        {"huge height", with(22, 0x7FFFFFFFu, 4)},
        {"huge top-down height", with(22, static_cast<std::uint32_t>(-0x7FFFFFFF), 4)},
        {"huge width and height", with(22, 0x7FFFFFFFu, 4)},
        {"data offset beyond the file", with(10, 0xFFFFFFF0u, 4)},
        {"data offset near the end", with(10, 60, 4)},
        {"last row cut short", cut(valid.size() - 4)},
        {"one row missing", cut(valid.size() - 12)},
    };
    for (const Case& c : cases) {
        bmp_image image = presetImage();
        EXPECT_FALSE(loadBytes(image, c.bytes, ".bmp")) << c.what;
        expectSameImage(presetImage(), image);
    }
    bmp_image image = presetImage();
    EXPECT_FALSE(image.loadBMP(L"/nonexistent-folder/none.bmp"));
    expectSameImage(presetImage(), image);
}

// ---------------------------------------------------------------- PNG details

TEST(BmpImageFiles, HostilePngFilesFailAndLeaveTheImageAsItWas) {
    const Bytes rgb = readFixture("rgb8.png");
    const Bytes interlaced = readFixture("rgb_interlaced.png");
    // Stops the test if the fixture is missing or too short, before the offsets below are taken
    // from both of its ends.
    ASSERT_GT(rgb.size(), 60u);
    Bytes badCrc = rgb;
    badCrc[rgb.size() - 20] ^= 0x40;  // inside the image data
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // In the last row each scanline would need 1 filter byte and 4 * 3 samples, 26 bytes for two
    // rows, while the 3 x 2 picture supplies 2 * 10 = 20. The 8000 x 8000 image would take
    // 192,000,000 bytes, which still fits 32 bits, so an overflow check alone does not stop it.
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"signature only", Bytes(rgb.begin(), rgb.begin() + 8)},
        {"cut in the header", Bytes(rgb.begin(), rgb.begin() + 20)},
        {"cut in the data", Bytes(rgb.begin(), rgb.end() - 20)},
        {"bad checksum", badCrc},
        {"a BMP file", readFixture("rgb24.bmp")},
        // Sizes far beyond the data: refused by size, or failing when the data runs out.
        {"60000 x 60000", pngWithSize(rgb, 60000, 60000, 0)},
        {"8000 x 8000", pngWithSize(rgb, 8000, 8000, 0)},
        {"8000 x 8000 interlaced", pngWithSize(interlaced, 8000, 8000, 1)},
        {"0 x 2", pngWithSize(rgb, 0, 2, 0)},
        {"wider than the data", pngWithSize(rgb, 4, 2, 0)},
    };
    for (const Case& c : cases) {
        bmp_image image = presetImage();
        EXPECT_FALSE(loadBytes(image, c.bytes, ".png")) << c.what;
        expectSameImage(presetImage(), image);
    }
}

// ---------------------------------------------------------------- zlib

TEST(BmpImageBits, CompressionRoundTripsAndReportsFailures) {
    const Bytes zeros(1000, 0);
    Bytes packed;
    ASSERT_TRUE(bmp_image::compressBits(zeros, packed));
    EXPECT_LT(packed.size(), 30u);
    // Filled with 0xFF so that a byte left unwritten would differ from the expected zeros.
    Bytes unpacked(1000, 0xFF);
    EXPECT_TRUE(bmp_image::uncompressBits(packed, unpacked));
    EXPECT_EQ(zeros, unpacked);

    Bytes text;
    for (int i = 0; i < 5000; ++i) text.push_back(static_cast<unsigned char>(i * 7 % 251));
    // packed still holds the result for the zeros, so this also requires compressBits to replace
    // the old content of its output.
    ASSERT_TRUE(bmp_image::compressBits(text, packed));
    Bytes back(text.size());
    EXPECT_TRUE(bmp_image::uncompressBits(packed, back));
    EXPECT_EQ(text, back);

    // Presized wrongly: the data does not fill `out` exactly; `out` keeps its size.
    Bytes tooSmall(999);
    EXPECT_FALSE(bmp_image::uncompressBits(packed, tooSmall));
    EXPECT_EQ(999u, tooSmall.size());
    Bytes tooLarge(5001);
    EXPECT_FALSE(bmp_image::uncompressBits(packed, tooLarge));
    EXPECT_EQ(5001u, tooLarge.size());

    // Damaged or missing data.
    Bytes damaged = packed;
    // One byte flipped in the middle of the stream; the checksum at the end of zlib data catches
    // damage that still decodes.
    damaged[damaged.size() / 2] ^= 0xFF;
    Bytes out(text.size());
    EXPECT_FALSE(bmp_image::uncompressBits(damaged, out));
    EXPECT_FALSE(bmp_image::uncompressBits(Bytes{1, 2, 3}, out));
    EXPECT_FALSE(bmp_image::uncompressBits(Bytes(), out));
    EXPECT_EQ(text.size(), out.size());

    // Nothing in, nothing out.
    Bytes emptyOut = {9};
    EXPECT_TRUE(bmp_image::compressBits(Bytes(), emptyOut));
    EXPECT_TRUE(emptyOut.empty());
    Bytes nothing;
    // An exception to the exact size rule: an empty output succeeds at once, although packed
    // expands to 5000 bytes.
    EXPECT_TRUE(bmp_image::uncompressBits(packed, nothing));
    EXPECT_TRUE(nothing.empty());
}

TEST(BmpImageHelpers, ComponentsColourTypesAndLittleEndianReads) {
    // 1, 2 and 3 are RGB, RGBA and grey. The values just outside, 0 and 4, give 0 components,
    // which marks a format as unsupported.
    EXPECT_EQ(3, ci::image::format_to_num_components(1));
    EXPECT_EQ(4, ci::image::format_to_num_components(2));
    EXPECT_EQ(1, ci::image::format_to_num_components(3));
    EXPECT_EQ(0, ci::image::format_to_num_components(0));
    EXPECT_EQ(0, ci::image::format_to_num_components(4));
    // PNG numbers grey 0, RGB 2 and RGBA 6. Types 3 (palette) and 4 (grey with alpha) map to 0, in
    // line with the fixtures of those kinds being refused.
    EXPECT_EQ(3, ci::image::png_ct_to_format(0));
    EXPECT_EQ(1, ci::image::png_ct_to_format(2));
    EXPECT_EQ(2, ci::image::png_ct_to_format(6));
    EXPECT_EQ(0, ci::image::png_ct_to_format(3));
    EXPECT_EQ(0, ci::image::png_ct_to_format(4));

    ScopedFile file("le", ".bin");
    // 11 bytes for reads of 2, 4, 4 and 2, so the last read runs one byte short. The reads share
    // the file position and must stay in this order.
    file.write({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xAB});
    FILE* f = std::fopen(file.path().c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0x1234, ci::image::readWORD(f));
    EXPECT_EQ(0x12345678u, ci::image::readDWORD(f));
    // FE FF FF FF is 0xFFFFFFFE, which has to come back as signed -2; top-down BMP heights depend
    // on this.
    EXPECT_EQ(-2, ci::image::readLONG(f));
    EXPECT_EQ(0xAB, ci::image::readWORD(f));  // the missing byte counts as 0
    EXPECT_TRUE(std::feof(f));
    std::fclose(f);
}

}  // namespace
