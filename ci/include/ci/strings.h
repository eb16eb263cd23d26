#pragma once
// Text conversion between wide text (std::wstring, the library's standard string) and UTF-8,
// the string-record file format, path helpers, a UTF-8 stream adapter and a mip-map builder.
#include <cstdio>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include <boost/function.hpp>

namespace ci {

// ---- UTF-8 conversions ----
// A conversion that fails (malformed UTF-8, a wide value that is no code point) gives an
// empty result. Texts end at their first NUL.

void WStringToUTF8(const wchar_t* text, std::string& out);
void WStringToUTF8(const std::wstring& text, std::string& out);
void stdStringToUTF8(const std::wstring& text, std::string& out);

void UTF8ToWString(const char* text, std::wstring& out);
void UTF8ToWString(const std::string& text, std::wstring& out);
void UTF8ToStdString(const char* text, std::wstring& out);
void UTF8ToStdString(std::string text, std::wstring& out);

// Holds the result of the most recent UTF8ToString.
extern std::wstring g_strUTF8ToString;

// Decodes `text` into g_strUTF8ToString and returns its characters; valid until the next call.
// Not for use from two threads.
const wchar_t* UTF8ToString(const char* text);

// Encodes every valid code point (below 0x110000 and outside 0xD800..0xDFFF) and drops every
// other value; never fails.
void stdString_to_UTF8(const std::wstring& text, std::string& out);

std::wstring toStdString(const wchar_t* text);
void stdStringToUnicode(const std::wstring& in, std::wstring& out);

// The narrow multibyte form of this platform is UTF-8.
void unicodeToMultiByte(const std::wstring& in, std::string& out);
void stdStringToMultiByte(const std::wstring& in, std::string& out);
void multiByteToUnicode(const std::string& in, std::wstring& out);
std::wstring toStdString(const char* text);

// ---- String records ----
// A string record is: u32 count (characters + 1 for the terminating NUL), u32 width (bytes
// per character, 4 when written here), then count x width bytes, all little-endian.
// A string table is: u32 row count, then per row a u32 cell count and that many records.

void saveStringToFile(const std::wstring& text, FILE* file);
void saveStringToFile(const std::wstring& text, std::ofstream& out);

// Reads one record. Both readers leave `text` unchanged when the record is cut short, when
// its count is 0 or above 1000000, or when its width is not 1, 2 or 4. The stream reader also
// stops, `text` unchanged, at the end of the stream.
void loadStringFromFile(std::wstring& text, FILE* file);
void loadStringFromFile(std::wstring& text, std::ifstream& in);

void saveStringGridToFile(const std::vector<std::vector<std::wstring>>& grid, std::ofstream& out);
void loadStringGridFromFile(std::vector<std::vector<std::wstring>>& grid, std::ifstream& in);

// ---- Paths (back slash and slash are both separators) ----

// folder = `path` up to and including its last separator; the whole path when it has none.
void extractFolder(const std::wstring& path, std::wstring& folder);

// Removes the leading `folder` and the one separator after it from `path` and returns true.
// Returns false, `path` unchanged, when `folder` is empty, not shorter than `path`, or not the
// leading folder of `path` (a separator counts as equal to the other separator).
bool cutFolderPath(std::wstring& path, const std::wstring& folder);

// ---- Streams and images ----

// Calls `reader` with a stream that yields the text of `in` as UTF-8: after a UTF-8 byte-order
// mark, from the start when there is none, or from a converted copy for UTF-16 (FF FE, FE FF).
void streamToUTF8Stream(std::istream& in, boost::function<void(std::istream&)> reader);

// `levels[0]` holds a width x height image of 3 or 4 one-byte components per pixel; fills
// levels[1], levels[2], ... with successively halved copies (the caller sizes every buffer).
// alphaMode: 1 the largest alpha of a 2 x 2 block, 2 the first pixel's alpha, otherwise the
// block alpha closest to the mean.
void generateMipMap(int width, int height, unsigned char** levels, int components, int alphaMode);

}  // namespace ci
