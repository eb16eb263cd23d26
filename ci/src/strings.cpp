// Text conversion, string records, path helpers, the UTF-8 stream adapter and mip-maps.
#include <ci/strings.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <locale>
#include <sstream>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// Boost's UTF-8 conversion facet, compiled into this file under a namespace of our own so that
// no Boost library needs to be linked for it.
#define BOOST_UTF8_BEGIN_NAMESPACE \
    namespace ci {                 \
    namespace utf8_facet {
#define BOOST_UTF8_END_NAMESPACE \
    }                            \
    }
#define BOOST_UTF8_DECL
#include <boost/detail/utf8_codecvt_facet.hpp>
#include <boost/detail/utf8_codecvt_facet.ipp>
#undef BOOST_UTF8_BEGIN_NAMESPACE
#undef BOOST_UTF8_END_NAMESPACE
#undef BOOST_UTF8_DECL

namespace ci {

std::wstring g_strUTF8ToString;

// ---------------------------------------------------------------- UTF-8 conversions

namespace {

// Appends the UTF-8 bytes of `c`, a value below 0x110000.
void appendUTF8(std::string& out, std::uint32_t c) {
    if (c < 0x80u) {
        out += static_cast<char>(c);
    } else if (c < 0x800u) {
        out += static_cast<char>(0xC0u | (c >> 6));
        out += static_cast<char>(0x80u | (c & 0x3Fu));
    } else if (c < 0x10000u) {
        out += static_cast<char>(0xE0u | (c >> 12));
        out += static_cast<char>(0x80u | ((c >> 6) & 0x3Fu));
        out += static_cast<char>(0x80u | (c & 0x3Fu));
    } else {
        out += static_cast<char>(0xF0u | (c >> 18));
        out += static_cast<char>(0x80u | ((c >> 12) & 0x3Fu));
        out += static_cast<char>(0x80u | ((c >> 6) & 0x3Fu));
        out += static_cast<char>(0x80u | (c & 0x3Fu));
    }
}

// The code values of a wide text: its characters, except that the Windows build's UTF-16 pairs
// of surrogates are joined into the code point they stand for (a lone surrogate stays a value
// of its own).
std::vector<std::uint32_t> codeValues(const std::wstring& text) {
    std::vector<std::uint32_t> values;
    values.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(text[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800u && c <= 0xDBFFu && i + 1 < text.size()) {
            const std::uint32_t low = static_cast<std::uint32_t>(text[i + 1]);
            if (low >= 0xDC00u && low <= 0xDFFFu) {
                c = 0x10000u + ((c - 0xD800u) << 10) + (low - 0xDC00u);
                ++i;
            }
        }
        values.push_back(c);
    }
    return values;
}

// Appends the code value `c` to a wide text: as one character, or in the Windows build as a
// UTF-16 pair of surrogates when it lies beyond 0xFFFF (values beyond the last code point, which
// UTF-16 cannot hold, as U+FFFD).
void appendWide(std::wstring& text, std::uint32_t c) {
    if (sizeof(wchar_t) == 2 && c > 0xFFFFu) {
        if (c > 0x10FFFFu) {
            text += static_cast<wchar_t>(0xFFFDu);
            return;
        }
        c -= 0x10000u;
        text += static_cast<wchar_t>(0xD800u + (c >> 10));
        text += static_cast<wchar_t>(0xDC00u + (c & 0x3FFu));
        return;
    }
    text += static_cast<wchar_t>(c);
}

}  // namespace

#ifdef _WIN32
// The system's converters replace malformed input (a lone surrogate, a byte sequence that is no
// UTF-8) by U+FFFD instead of failing. Each asks for the length first, then fills a buffer of it.

void WStringToUTF8(const wchar_t* text, std::string& out) {
    out.clear();
    if (!text || !*text) return;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return;
    std::string converted(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, &converted[0], n, nullptr, nullptr) != n) return;
    converted.resize(static_cast<std::size_t>(n) - 1);  // without the terminating NUL
    out.swap(converted);
}
#else
// Every value up to the last code point is encoded, surrogates included; a value beyond it
// cannot be, and the conversion fails as a whole.
void WStringToUTF8(const wchar_t* text, std::string& out) {
    out.clear();
    if (!text) return;
    std::string converted;
    for (const wchar_t* p = text; *p; ++p) {
        const std::uint32_t c = static_cast<std::uint32_t>(*p);
        if (c > 0x10FFFFu) return;
        appendUTF8(converted, c);
    }
    out.swap(converted);
}
#endif

void WStringToUTF8(const std::wstring& text, std::string& out) {
    WStringToUTF8(text.c_str(), out);
}

void stdStringToUTF8(const std::wstring& text, std::string& out) {
    WStringToUTF8(text.c_str(), out);
}

#ifdef _WIN32
void UTF8ToWString(const char* text, std::wstring& out) {
    out.clear();
    if (!text || !*text) return;
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 1) return;
    std::wstring converted(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, &converted[0], n) != n) return;
    converted.resize(static_cast<std::size_t>(n) - 1);
    out.swap(converted);
}
#else
namespace {

// The length of the sequence that `lead` starts: 1 to 4, or 0 for a byte that starts none
// (a continuation byte, C0, C1, F5 to FF).
int sequenceLength(unsigned char lead) {
    if (lead < 0x80u) return 1;
    if (lead >= 0xC2u && lead <= 0xDFu) return 2;
    if (lead >= 0xE0u && lead <= 0xEFu) return 3;
    if (lead >= 0xF0u && lead <= 0xF4u) return 4;
    return 0;
}

}  // namespace

// Strict about the form of the sequences: a byte that starts none, or a sequence whose
// continuation bytes are missing, fails the whole conversion. What a well-formed sequence of
// three or four bytes decodes to is not checked further (overlong forms, surrogates and values
// up to 0x13FFFF are taken as they are). The text is checked to its end but kept only up to a
// decoded NUL.
void UTF8ToWString(const char* text, std::wstring& out) {
    out.clear();
    if (!text) return;
    std::wstring converted;
    bool ended = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        const int length = sequenceLength(*p);
        if (length == 0) return;
        // The lead byte's value bits: 7, 5, 4 or 3 of them.
        std::uint32_t code = *p & (0xFFu >> (length == 1 ? 1 : length + 1));
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0u) != 0x80u) return;
            code = (code << 6) | (p[k] & 0x3Fu);
        }
        if (code == 0) ended = true;
        if (!ended) converted += static_cast<wchar_t>(code);
        p += length;
    }
    out.swap(converted);
}
#endif

void UTF8ToWString(const std::string& text, std::wstring& out) {
    UTF8ToWString(text.c_str(), out);
}

void UTF8ToStdString(const char* text, std::wstring& out) {
    UTF8ToWString(text, out);
}

void UTF8ToStdString(std::string text, std::wstring& out) {
    UTF8ToWString(text.c_str(), out);
}

const wchar_t* UTF8ToString(const char* text) {
    UTF8ToWString(text, g_strUTF8ToString);
    return g_strUTF8ToString.c_str();
}

void stdString_to_UTF8(const std::wstring& text, std::string& out) {
    std::string result;
    result.reserve(text.size());
    for (const std::uint32_t c : codeValues(text)) {
        if (c >= 0x110000u || (c >= 0xD800u && c <= 0xDFFFu)) continue;
        appendUTF8(result, c);
    }
    out.swap(result);
}

std::wstring toStdString(const wchar_t* text) {
    return text ? std::wstring(text) : std::wstring();
}

void stdStringToUnicode(const std::wstring& in, std::wstring& out) {
    out = in;
}

void unicodeToMultiByte(const std::wstring& in, std::string& out) {
    WStringToUTF8(in, out);
}

void stdStringToMultiByte(const std::wstring& in, std::string& out) {
    WStringToUTF8(in, out);
}

void multiByteToUnicode(const std::string& in, std::wstring& out) {
    UTF8ToWString(in, out);
}

std::wstring toStdString(const char* text) {
    std::wstring out;
    UTF8ToWString(text, out);
    return out;
}

// ---------------------------------------------------------------- string records

namespace {

const std::uint32_t kMaxRecordCount = 1000000;
const std::uint32_t kMaxGridSize = 100000;

void putU32(std::string& bytes, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>((v >> (8 * k)) & 0xFFu);
}

std::uint32_t getU32(const unsigned char* b) {
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

// The bytes of one string record: the text's code values, then a NUL, each 4 bytes. The Windows
// build writes the same record (its UTF-16 pairs as the code points they stand for), so that a
// record reads back the same in either build.
std::string encodeRecord(const std::wstring& text) {
    const std::uint32_t width = 4;
    std::vector<std::uint32_t> values = codeValues(text);
    values.push_back(0u);
    const std::uint32_t count = static_cast<std::uint32_t>(values.size());
    std::string bytes;
    bytes.reserve(8 + std::size_t(count) * width);
    putU32(bytes, count);
    putU32(bytes, width);
    for (const std::uint32_t c : values) putU32(bytes, c);
    return bytes;
}

// Characters of `count` units of `width` bytes, up to the first NUL. Width 4 units are 32-bit
// little-endian values; of other units the first (low) byte is the character.
std::wstring decodeCharacters(const std::vector<unsigned char>& bytes, std::uint32_t count,
                              std::uint32_t width) {
    std::wstring text;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* unit = bytes.data() + std::size_t(i) * width;
        const std::uint32_t c = width == 4 ? getU32(unit) : std::uint32_t(unit[0]);
        if (c == 0) break;
        appendWide(text, c);
    }
    return text;
}

bool acceptedWidth(std::uint32_t width) {
    return width == 1 || width == 2 || width == 4;
}

bool readExactly(std::istream& in, void* buffer, std::size_t n) {
    in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

bool readU32(std::istream& in, std::uint32_t& v) {
    unsigned char b[4];
    if (!readExactly(in, b, 4)) return false;
    v = getU32(b);
    return true;
}

bool readU32(FILE* file, std::uint32_t& v) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    v = getU32(b);
    return true;
}

}  // namespace

void saveStringToFile(const std::wstring& text, FILE* file) {
    if (!file) return;
    const std::string bytes = encodeRecord(text);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

void saveStringToFile(const std::wstring& text, std::ofstream& out) {
    const std::string bytes = encodeRecord(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void loadStringFromFile(std::wstring& text, FILE* file) {
    if (!file) return;
    std::uint32_t count = 0, width = 0;
    if (!readU32(file, count) || !readU32(file, width)) return;
    if (count == 0) {
        text.clear();
        return;
    }
    if (count > kMaxRecordCount || !acceptedWidth(width)) return;
    std::vector<unsigned char> bytes(std::size_t(count) * width);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return;
    text = decodeCharacters(bytes, count, width);
}

void loadStringFromFile(std::wstring& text, std::ifstream& in) {
    if (!in.good() || in.peek() == std::ifstream::traits_type::eof()) return;
    std::uint32_t count = 0, width = 0;
    if (!readU32(in, count)) return;
    if (!readU32(in, width)) return;
    if (count == 0 || count > kMaxRecordCount || !acceptedWidth(width)) return;
    std::vector<unsigned char> bytes(std::size_t(count) * width);
    if (!readExactly(in, bytes.data(), bytes.size())) return;
    text = decodeCharacters(bytes, count, width);
}

void saveStringGridToFile(const std::vector<std::vector<std::wstring>>& grid, std::ofstream& out) {
    std::string bytes;
    putU32(bytes, static_cast<std::uint32_t>(grid.size()));
    out.write(bytes.data(), 4);
    for (const std::vector<std::wstring>& row : grid) {
        bytes.clear();
        putU32(bytes, static_cast<std::uint32_t>(row.size()));
        out.write(bytes.data(), 4);
        for (const std::wstring& cell : row) saveStringToFile(cell, out);
    }
}

void loadStringGridFromFile(std::vector<std::vector<std::wstring>>& grid, std::ifstream& in) {
    std::uint32_t rows = 0;
    if (!readU32(in, rows)) rows = 0;
    if (rows > kMaxGridSize) return;
    grid.resize(rows);
    for (std::vector<std::wstring>& row : grid) {
        std::uint32_t cells = 0;
        if (!readU32(in, cells)) cells = 0;
        if (cells > kMaxGridSize) return;
        row.resize(cells);
        for (std::wstring& cell : row) loadStringFromFile(cell, in);
    }
}

// ---------------------------------------------------------------- paths

namespace {

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

}  // namespace

void extractFolder(const std::wstring& path, std::wstring& folder) {
    const std::wstring::size_type last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos) {
        folder = path;
    } else {
        folder = path.substr(0, last + 1);
    }
}

bool cutFolderPath(std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || folder.size() >= path.size()) return false;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const bool same = path[i] == folder[i] || (isSeparator(path[i]) && isSeparator(folder[i]));
        if (!same) return false;
    }
    std::size_t n = folder.size();
    if (isSeparator(folder.back())) {
        --n;
    } else if (!isSeparator(path[n])) {
        // The folder's name goes on in the path ("ab/c" does not lie in the folder "a").
        return false;
    }
    path.erase(0, n + 1);
    return true;
}

// ---------------------------------------------------------------- UTF-8 stream adapter

namespace {

// Reads the rest of `in` as UTF-16 units (a trailing odd byte is ignored) into wide text.
// With 32-bit wide characters a surrogate pair becomes its code point; a lone surrogate is
// kept as it is.
std::wstring readUTF16(std::istream& in, bool littleEndian, bool& anyUnit) {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t units = bytes.size() / 2;
    anyUnit = units > 0;
    std::wstring text;
    text.reserve(units);
    auto unitAt = [&](std::size_t k) -> std::uint32_t {
        const std::uint32_t b0 = static_cast<unsigned char>(bytes[2 * k]);
        const std::uint32_t b1 = static_cast<unsigned char>(bytes[2 * k + 1]);
        return littleEndian ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    };
    for (std::size_t k = 0; k < units; ++k) {
        std::uint32_t u = unitAt(k);
        if (sizeof(wchar_t) >= 4 && u >= 0xD800u && u <= 0xDBFFu && k + 1 < units) {
            const std::uint32_t low = unitAt(k + 1);
            if (low >= 0xDC00u && low <= 0xDFFFu) {
                u = 0x10000u + ((u - 0xD800u) << 10) + (low - 0xDC00u);
                ++k;
            }
        }
        text += static_cast<wchar_t>(u);
    }
    return text;
}

}  // namespace

void streamToUTF8Stream(std::istream& in, boost::function<void(std::istream&)> reader) {
    const std::istream::pos_type start = in.tellg();
    unsigned char mark[3] = {0, 0, 0};
    in.read(reinterpret_cast<char*>(mark), 2);
    bool afterMark = false;
    if (in.gcount() == 2) {
        const bool little = mark[0] == 0xFF && mark[1] == 0xFE;
        const bool big = mark[0] == 0xFE && mark[1] == 0xFF;
        if (little || big) {
            bool anyUnit = false;
            const std::wstring wide = readUTF16(in, little, anyUnit);
            if (!anyUnit) return;
            std::string utf8;
            WStringToUTF8(wide, utf8);
            std::stringstream converted(std::ios::in | std::ios::out);
            converted.str(utf8);
            reader(converted);
            return;
        }
        in.read(reinterpret_cast<char*>(mark + 2), 1);
        afterMark = in.gcount() == 1 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF;
    }
    if (!afterMark) {
        // A stream shorter than the mark ran into its end: clear that before going back.
        in.clear();
        in.seekg(start == std::istream::pos_type(-1) ? std::istream::pos_type(0) : start);
    }
    in.imbue(std::locale(std::locale(), new utf8_facet::utf8_codecvt_facet));
    reader(in);
}

// ---------------------------------------------------------------- mip-maps

void generateMipMap(int width, int height, unsigned char** levels, int components, int alphaMode) {
    if (width < 2 || height < 2) return;
    const int C = components;
    const bool hasAlpha = C == 4;
    int w = width;
    int h = height;
    for (int level = 0;; ++level) {
        const int nw = w / 2 > 0 ? w / 2 : 1;
        const int nh = h / 2 > 0 ? h / 2 : 1;
        const unsigned char* src = levels[level];
        unsigned char* dst = levels[level + 1];
        if (w != 1 && h != 1) {
            const std::size_t rowBytes = std::size_t(w) * C;
            for (int y = 0; y < nh; ++y) {
                const unsigned char* r0 = src + std::size_t(2 * y) * rowBytes;
                const unsigned char* r1 = r0 + rowBytes;
                for (int x = 0; x < nw; ++x) {
                    const unsigned char* block[4] = {r0 + std::size_t(2 * x) * C,
                                                     r0 + std::size_t(2 * x + 1) * C,
                                                     r1 + std::size_t(2 * x) * C,
                                                     r1 + std::size_t(2 * x + 1) * C};
                    unsigned char* out = dst + (std::size_t(y) * nw + x) * C;
                    for (int c = 0; c < C; ++c) {
                        if (hasAlpha && c == 3) continue;
                        const int sum = block[0][c] + block[1][c] + block[2][c] + block[3][c];
                        out[c] = static_cast<unsigned char>(sum / 4);
                    }
                    if (!hasAlpha) continue;
                    const int a[4] = {block[0][3], block[1][3], block[2][3], block[3][3]};
                    int alpha = a[0];
                    if (alphaMode == 1) {
                        for (int k = 1; k < 4; ++k)
                            if (a[k] > alpha) alpha = a[k];
                    } else if (alphaMode != 2) {
                        const int mean = (a[0] + a[1] + a[2] + a[3]) / 4;
                        int best = std::abs(a[0] - mean);
                        for (int k = 1; k < 4; ++k) {
                            if (std::abs(a[k] - mean) < best) {
                                best = std::abs(a[k] - mean);
                                alpha = a[k];
                            }
                        }
                    }
                    out[3] = static_cast<unsigned char>(alpha);
                }
            }
        } else {
            // One pixel wide or high: every second pixel along the remaining dimension.
            const int n = nw * nh;
            for (int k = 0; k < n; ++k) {
                for (int c = 0; c < C; ++c) dst[std::size_t(k) * C + c] = src[std::size_t(2 * k) * C + c];
            }
        }
        const bool last = w < 4 && h < 4;
        w = nw;
        h = nh;
        if (last) break;
    }
}

}  // namespace ci
