// Text conversion, string records, path helpers, the UTF-8 stream adapter and mip-maps.
#include <ci/strings.h>

#include <gtest/gtest.h>

#include <boost/function/function_base.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Writes the low byte first, whatever the byte order of the machine: 100001 is 0x186A1 and becomes
// A1 86 01 00.
void putU32(Bytes& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// Neither count nor width is checked against the payload, so the tests can also build records
// whose header promises more than follows.
Bytes record(uint32_t count, uint32_t width, const Bytes& payload) {
    Bytes b;
    putU32(b, count);
    putU32(b, width);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// ---------------------------------------------------------------- UTF-8 conversions

TEST(Utf8Conversion, DegreeCelsiusRoundTripsThroughEveryOverload) {
    const std::wstring wide = L"\u00B0C";
    // The literal is split because a hexadecimal escape takes every hex digit that follows, and
    // the C would become part of it.
    const std::string utf8 = "\xC2\xB0" "C";

    std::string narrow;
    ci::WStringToUTF8(wide.c_str(), narrow);
    EXPECT_EQ(utf8, narrow);
    // Emptied before each call, so that an overload that wrote nothing could not pass on the
    // result of the one before.
    narrow.clear();
    ci::WStringToUTF8(wide, narrow);
    EXPECT_EQ(utf8, narrow);
    narrow.clear();
    ci::stdStringToUTF8(wide, narrow);
    EXPECT_EQ(utf8, narrow);

    std::wstring back;
    ci::UTF8ToWString(utf8.c_str(), back);
    EXPECT_EQ(wide, back);
    back.clear();
    ci::UTF8ToWString(utf8, back);
    EXPECT_EQ(wide, back);
    back.clear();
    ci::UTF8ToStdString(utf8.c_str(), back);
    EXPECT_EQ(wide, back);
    back.clear();
    ci::UTF8ToStdString(utf8, back);
    EXPECT_EQ(wide, back);
    EXPECT_EQ(wide, ci::toStdString(utf8.c_str()));
}

TEST(Utf8Conversion, AllEncodedLengthsRoundTrip) {
    // U+1F600 is one character of a 32-bit wide text and a pair of surrogates in UTF-16.
    const std::wstring wide = L"A\u00E9\u20AC\U0001F600";
    std::string utf8;
    ci::WStringToUTF8(wide, utf8);
    // The four characters take 1, 2, 3 and 4 bytes, 10 in all, so each length of the encoding is
    // used once.
    EXPECT_EQ(std::string("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), utf8);
    std::wstring back;
    ci::UTF8ToWString(utf8, back);
    EXPECT_EQ(wide, back);
}

#ifdef _WIN32
const std::wstring kReplacement(1, wchar_t(0xFFFD));

// The system's converters replace what is malformed by U+FFFD and keep the rest.
TEST(Utf8Conversion, MalformedInputIsReplacedInTheWindowsBuild) {
    // Each malformed byte in these cases gives a replacement of its own, which is why the two
    // bytes of the overlong sequence yield two.
    const struct Case {
        const char* utf8;
        std::wstring wide;
    } cases[] = {
        {"A\xFF" "B", L"A" + kReplacement + L"B"},  // byte that never occurs in UTF-8
        {"\xC0\x80", kReplacement + kReplacement},  // overlong encoding
        {"\x80" "abc", kReplacement + L"abc"},       // stray continuation byte
    };
    for (const Case& c : cases) {
        std::wstring out = L"preset";
        ci::UTF8ToWString(c.utf8, out);
        EXPECT_EQ(c.wide, out) << c.utf8;
    }
}

TEST(Utf8Conversion, LoneSurrogatesAreReplacedInTheWindowsBuild) {
    std::string out;
    // The lone surrogate turns into U+FFFD, the bytes EF BF BD. U+FFFF is a code point, though not
    // a character, and is encoded unchanged as EF BF BF.
    ci::WStringToUTF8(std::wstring{L'a', wchar_t(0xDC00), wchar_t(0xFFFF)}, out);
    EXPECT_EQ("a\xEF\xBF\xBD\xEF\xBF\xBF", out);
}
#else
// One malformed sequence discards the whole text, including valid characters before it: "abc"
// followed by a cut sequence gives nothing. The preset shows that the output is cleared and not
// left as it was.
TEST(Utf8Conversion, MalformedInputGivesEmptyText) {
    const char* malformed[] = {
        "A\xFF" "B",       // byte that never occurs in UTF-8
        "\xC0\x80",        // overlong encoding
        "abc\xE2\x82",     // sequence cut short
        "\x80" "abc",      // stray continuation byte
    };
    for (const char* text : malformed) {
        std::wstring out = L"preset";
        ci::UTF8ToWString(text, out);
        EXPECT_TRUE(out.empty()) << text;
    }
}

// The decoder checks the form of each sequence only: what a well-formed sequence stands for is
// taken as it is, and a decoded NUL ends the text once the rest has been checked.
TEST(Utf8Conversion, WellFormedSequencesAreTakenAsTheyAre) {
    // The values follow from the payload bits alone: E0 81 81 gives (0 << 12) + (1 << 6) + 1 =
    // 0x41, and F4 90 80 80 gives 0x100000 + 0x10000 = 0x110000. Lead bytes C1 and F5 are refused
    // outright. A stray byte behind a decoded NUL still empties the result, since checking goes on
    // to the end.
    const struct Case {
        const char* what;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"surrogate", "\xED\xA0\x80", {wchar_t(0xD800)}},
        {"overlong three bytes", "a\xE0\x81\x81", {L'a', wchar_t(0x41)}},
        {"overlong four bytes", "\xF0\x80\x82\xA9", {wchar_t(0xA9)}},
        {"beyond the last code point", "\xF4\x90\x80\x80", {wchar_t(0x110000)}},
        {"decoded NUL ends the text", "A\xE0\x80\x80" "B\xC3\xA9", {L'A'}},
        {"malformed after a decoded NUL", "A\xE0\x80\x80\x80", {}},
        {"lead byte F5", "\xF5\x80\x80\x80", {}},
        {"lead byte C1", "\xC1\xBF", {}},
    };
    for (const Case& c : cases) {
        std::wstring out = L"preset";
        ci::UTF8ToWString(c.utf8, out);
        EXPECT_EQ(c.wide, out) << c.what;
    }
}

TEST(Utf8Conversion, SurrogatesAreEncodedAsTheyAre) {
    std::string out;
    // The surrogate 0xDC00 passes through the ordinary three-byte form, ED B0 80, and is not
    // replaced as in the Windows build.
    ci::WStringToUTF8(std::wstring{L'a', wchar_t(0xDC00), wchar_t(0xFFFF)}, out);
    EXPECT_EQ("a\xED\xB0\x80\xEF\xBF\xBF", out);
}

// A value above 0x10FFFF has no encoding here and discards the whole result, so not even the
// leading A is kept.
TEST(Utf8Conversion, WideValueBeyondLastCodePointFailsWhole) {
    std::string out = "preset";
    ci::WStringToUTF8(std::wstring{L'A', wchar_t(0x110000), L'B'}, out);
    EXPECT_TRUE(out.empty());
}
#endif

TEST(Utf8Conversion, NullAndEmptyTextsGiveEmptyResults) {
    std::string narrow = "x";
    ci::WStringToUTF8(static_cast<const wchar_t*>(nullptr), narrow);
    EXPECT_TRUE(narrow.empty());
    std::wstring wide = L"x";
    ci::UTF8ToWString(static_cast<const char*>(nullptr), wide);
    EXPECT_TRUE(wide.empty());
    wide = L"x";
    ci::UTF8ToWString(std::string(), wide);
    EXPECT_TRUE(wide.empty());
    // toStdString takes pointers to narrow and to wide characters, so a bare nullptr would be
    // ambiguous; the cast picks the wide form.
    EXPECT_EQ(std::wstring(), ci::toStdString(static_cast<const wchar_t*>(nullptr)));
}

// The string overloads treat their argument as a C string, so characters behind an embedded NUL
// are lost. The lengths 5 and 4 are passed because constructing from the literal alone would
// already stop at the NUL.
TEST(Utf8Conversion, StringFormsStopAtFirstNul) {
    std::wstring wide;
    ci::UTF8ToWString(std::string("ab\0cd", 5), wide);
    EXPECT_EQ(L"ab", wide);
    std::string narrow;
    ci::WStringToUTF8(std::wstring(L"xy\0z", 4), narrow);
    EXPECT_EQ("xy", narrow);
}

// This encoder skips a bad value and goes on, where WStringToUTF8 replaces it or gives up the
// whole text, depending on the build. For valid text both must agree.
TEST(Utf8Conversion, LenientEncoderDropsValuesThatAreNoCodePoints) {
    std::string out = "preset";
#ifdef _WIN32
    // A UTF-16 text holds no value beyond the last code point; a lone surrogate of either kind
    // is dropped, a pair is the code point it stands for.
    ci::stdString_to_UTF8(std::wstring{wchar_t(0x41), wchar_t(0xD800), wchar_t(0x42), wchar_t(0xDC00)}, out);
    EXPECT_EQ("AB", out);
    // The pair is combined before encoding: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    ci::stdString_to_UTF8(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, out);
    EXPECT_EQ("\xF0\x9F\x98\x80", out);
#else
    ci::stdString_to_UTF8(std::wstring{wchar_t(0x41), wchar_t(0xD800), wchar_t(0x110000), wchar_t(0x42)},
                          out);
    EXPECT_EQ("AB", out);
#endif

    // The values sit at the upper ends of the encoded lengths: U+07FF is the last of two bytes,
    // U+FFFF the last of three and U+10FFFF the last code point.
    const std::wstring valid = L"A\u07FF\uFFFF\U0010FFFF";
    std::string lenient, strict;
    ci::stdString_to_UTF8(valid, lenient);
    ci::WStringToUTF8(valid, strict);
    EXPECT_EQ(strict, lenient);
}

// The returned pointer leads into a string shared by all callers, and the next call overwrites it.
// The test therefore finishes with first before it converts "next"; a caller who needs the text
// longer must copy it.
TEST(Utf8Conversion, UTF8ToStringKeepsItsResultInTheSharedString) {
    const wchar_t* first = ci::UTF8ToString("\xC2\xB0");
    EXPECT_EQ(std::wstring(L"\u00B0"), first);
    EXPECT_EQ(ci::g_strUTF8ToString.c_str(), first);
    ci::UTF8ToString("next");
    EXPECT_EQ(L"next", ci::g_strUTF8ToString);
}

TEST(Utf8Conversion, MultiByteFormsAreUtf8HereAndCopiesStayCopies) {
    const std::wstring wide = L"gr\u00FC\u00DF";
    std::string a, b;
    ci::unicodeToMultiByte(wide, a);
    ci::stdStringToMultiByte(wide, b);
    EXPECT_EQ("gr\xC3\xBC\xC3\x9F", a);
    EXPECT_EQ(a, b);
    std::wstring back;
    ci::multiByteToUnicode(a, back);
    EXPECT_EQ(wide, back);

    // Wide to wide needs no conversion, so these two calls must return the text unchanged.
    std::wstring copy;
    ci::stdStringToUnicode(wide, copy);
    EXPECT_EQ(wide, copy);
    EXPECT_EQ(wide, ci::toStdString(wide.c_str()));
}

// ---------------------------------------------------------------- string records

TEST(StringRecord, WriterBytesAreCountWidthAndFourByteCharacters) {
    // The header is the count 4, for three characters and the closing NUL, followed by the width
    // 4. With 16 bytes of characters the record is 24 bytes long.
    Bytes expected;
    putU32(expected, 4);
    putU32(expected, 4);
    // Both builds write code points: U+1F600 is one value, though UTF-16 holds it as a pair.
    for (uint32_t c : {uint32_t('a'), uint32_t(0x1F600), uint32_t(0x20AC), 0u}) putU32(expected, c);

    citest::TempFile viaStream("record_stream");
    {
        // The inner scope closes the stream, and with it flushes the buffered bytes, before the
        // file is read back.
        std::ofstream out(viaStream.path(), std::ios::binary);
        ci::saveStringToFile(std::wstring(L"a\U0001F600\u20AC"), out);
    }
    EXPECT_EQ(expected, viaStream.read());

    citest::TempFile viaFile("record_file");
    // The FILE overload must write the same bytes as the stream overload. Binary mode keeps the C
    // library from translating any of them.
    FILE* f = std::fopen(viaFile.path().c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ci::saveStringToFile(std::wstring(L"a\U0001F600\u20AC"), f);
    std::fclose(f);
    EXPECT_EQ(expected, viaFile.read());
}

TEST(StringRecord, RoundTripsThroughBothReaders) {
    // The empty text matters here: the stream reader refuses count 0 and would keep the preset, so
    // an empty text has to be stored with its NUL counted.
    const std::vector<std::wstring> texts = {L"", L"x", L"\u00B0C \U0001F600 text"};
    for (const std::wstring& text : texts) {
        citest::TempFile file("roundtrip");
        {
            std::ofstream out(file.path(), std::ios::binary);
            ci::saveStringToFile(text, out);
        }
        std::wstring viaStream = L"preset";
        std::ifstream in(file.path(), std::ios::binary);
        ci::loadStringFromFile(viaStream, in);
        EXPECT_EQ(text, viaStream);

        std::wstring viaFile = L"preset";
        FILE* f = std::fopen(file.path().c_str(), "rb");
        ASSERT_NE(nullptr, f);
        ci::loadStringFromFile(viaFile, f);
        std::fclose(f);
        EXPECT_EQ(text, viaFile);
    }
}

// One record for the stream reader. When read is false, expected is ignored and the preset text
// must survive.
struct RecordCase {
    const char* what;
    Bytes bytes;
    bool read;            // false: the string keeps its preset text
    std::wstring expected;
};

TEST(StringRecord, CheckedReaderTable) {
    // The largest accepted record: 1000000 one-byte characters whose last is the NUL, which leaves
    // 999999 characters of text.
    Bytes full(1000000, 'z');
    full.back() = 0;
    // Accepted are counts from 1 to 1000000 and the widths 1, 2 and 4. A width of 2 keeps the low
    // byte, so the unit 0x0169 reads as 0x69, an i. The huge width guards the size calculation:
    // 1000 * 0x40000000 wraps to 0 in 32 bits and would pass for an empty payload.
    const std::vector<RecordCase> cases = {
        {"width 1 with NUL", record(3, 1, {0x68, 0x69, 0x00}), true, L"hi"},
        {"width 1 without NUL keeps all characters", record(2, 1, {0x68, 0xE9}), true,
         std::wstring{L'h', wchar_t(0xE9)}},
        {"width 2 keeps each unit's low byte", record(3, 2, {0x68, 0x00, 0x69, 0x01, 0x00, 0x00}), true,
         L"hi"},
        {"width 4", record(2, 4, {0x00, 0xF6, 0x01, 0x00, 0, 0, 0, 0}), true,
         std::wstring(L"\U0001F600")},
        {"count 0", record(0, 4, {}), false, L""},
        {"count 1000001", record(1000001, 1, {}), false, L""},
        {"count 1000000 is accepted", record(1000000, 1, full), true,
         std::wstring(999999, L'z')},
        {"width 0", record(2, 0, {0x41, 0x00}), false, L""},
        {"width 3", record(2, 3, {0x41, 0, 0, 0, 0, 0}), false, L""},
        {"width 8", record(1, 8, {0x41, 0, 0, 0, 0, 0, 0, 0}), false, L""},
        {"huge width", record(1000, 0x40000000, {}), false, L""},
        {"characters cut short", record(4, 4, {0x41, 0, 0, 0}), false, L""},
        {"width missing", Bytes{3, 0, 0, 0}, false, L""},
        {"count cut short", Bytes{3, 0}, false, L""},
        {"empty stream", Bytes{}, false, L""},
    };
    for (const RecordCase& c : cases) {
        citest::TempFile file("checked");
        file.write(c.bytes);
        std::wstring text = L"preset";
        std::ifstream in(file.path(), std::ios::binary);
        ci::loadStringFromFile(text, in);
        EXPECT_EQ(c.read ? c.expected : std::wstring(L"preset"), text) << c.what;
    }
}

// The FILE reader differs from the stream reader at count 0: it empties the string instead of
// keeping the old text. Width 7 is refused although all 14 bytes are there, and count 5 with width
// 4 fails because just 4 of its 20 bytes follow.
TEST(StringRecord, UncheckedReaderRefusesAbsurdRecords) {
    struct Case {
        Bytes bytes;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {record(3, 1, {0x68, 0x69, 0x00}), L"hi"},
        {record(0, 4, {}), L""},
        {record(2, 7, {0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), L"preset"},
        {record(0xFFFFFFFFu, 4, {}), L"preset"},
        {record(5, 4, {0x41, 0, 0, 0}), L"preset"},
        {Bytes{1, 0}, L"preset"},
    };
    for (const Case& c : cases) {
        citest::TempFile file("unchecked");
        file.write(c.bytes);
        std::wstring text = L"preset";
        FILE* f = std::fopen(file.path().c_str(), "rb");
        ASSERT_NE(nullptr, f);
        ci::loadStringFromFile(text, f);
        std::fclose(f);
        EXPECT_EQ(c.expected, text);
    }
}

// Records have no separator, so each read must consume exactly its own header and characters; one
// byte too many or too few would spoil the second text.
TEST(StringRecord, ConsecutiveRecordsReadInOrder) {
    citest::TempFile file("sequence");
    {
        std::ofstream out(file.path(), std::ios::binary);
        ci::saveStringToFile(L"first", out);
        ci::saveStringToFile(L"second", out);
    }
    std::ifstream in(file.path(), std::ios::binary);
    std::wstring a, b, c = L"untouched";
    ci::loadStringFromFile(a, in);
    ci::loadStringFromFile(b, in);
    ci::loadStringFromFile(c, in);  // at the end of the stream
    EXPECT_EQ(L"first", a);
    EXPECT_EQ(L"second", b);
    EXPECT_EQ(L"untouched", c);
}

TEST(StringGrid, RoundTrips) {
    // The row without cells in the middle checks that a row's own count is stored, and the empty
    // cell that it differs from a missing one.
    const std::vector<std::vector<std::wstring>> grid = {{L"a", L"\u00B0C"}, {}, {L"", L"x", L"yz"}};
    citest::TempFile file("grid");
    {
        std::ofstream out(file.path(), std::ios::binary);
        ci::saveStringGridToFile(grid, out);
    }
    // The old content must give way: the table grows from one row to three and its first row from
    // one cell to two.
    std::vector<std::vector<std::wstring>> back = {{L"old"}};
    std::ifstream in(file.path(), std::ios::binary);
    ci::loadStringGridFromFile(back, in);
    EXPECT_EQ(grid, back);
}

TEST(StringGrid, OversizedCountsStopTheReading) {
    // The old table has two rows of different lengths, so the checks can tell cells that were read
    // from cells that were left.
    const std::vector<std::vector<std::wstring>> preset = {{L"p0"}, {L"p1", L"p1b"}};

    // Too many rows: the table is refused whole.
    {
        Bytes b;
        putU32(b, 100001);
        citest::TempFile file("grid_rows");
        file.write(b);
        auto grid = preset;
        std::ifstream in(file.path(), std::ios::binary);
        ci::loadStringGridFromFile(grid, in);
        EXPECT_EQ(preset, grid);
    }
    // Too many cells in the second row: the first row is read, the second and later keep
    // their old cells.
    {
        // Three rows are announced; the first holds one cell, the second claims 100001.
        Bytes b;
        putU32(b, 3);
        putU32(b, 1);
        const Bytes cell = record(2, 4, {'n', 0, 0, 0, 0, 0, 0, 0});
        b.insert(b.end(), cell.begin(), cell.end());
        putU32(b, 100001);
        citest::TempFile file("grid_cells");
        file.write(b);
        auto grid = preset;
        std::ifstream in(file.path(), std::ios::binary);
        ci::loadStringGridFromFile(grid, in);
        // The table takes its new row count before any cell is read, so the third row exists but
        // is empty, although reading stopped in the second.
        ASSERT_EQ(3u, grid.size());
        EXPECT_EQ(std::vector<std::wstring>{L"n"}, grid[0]);
        EXPECT_EQ(preset[1], grid[1]);
        EXPECT_TRUE(grid[2].empty());
    }
    // A cell the reader refuses keeps its old text.
    {
        Bytes b;
        putU32(b, 1);
        putU32(b, 2);
        // Count 0 is refused right after the 8-byte header, and the record has no characters. The
        // stream then stands at the next cell, which is why "g" is still read correctly.
        const Bytes bad = record(0, 4, {});
        b.insert(b.end(), bad.begin(), bad.end());
        const Bytes good = record(2, 1, {'g', 0});
        b.insert(b.end(), good.begin(), good.end());
        citest::TempFile file("grid_cell_refused");
        file.write(b);
        auto grid = preset;
        std::ifstream in(file.path(), std::ios::binary);
        ci::loadStringGridFromFile(grid, in);
        // The second old row is gone, because the file announces one row.
        ASSERT_EQ(1u, grid.size());
        EXPECT_EQ((std::vector<std::wstring>{L"p0", L"g"}), grid[0]);
    }
}

// ---------------------------------------------------------------- paths

TEST(Paths, ExtractFolder) {
    // The folder reaches up to and including the last separator, be it a slash or a backslash.
    // Without a separator the whole text is returned, so "file.txt" comes back as its own folder.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:/data\\sub/x\\file.txt", L"C:/data\\sub/x\\"},
        {L"a/b\\c", L"a/b\\"},
        {L"/abs/path/", L"/abs/path/"},
        {L"file.txt", L"file.txt"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        std::wstring folder = L"old";
        ci::extractFolder(c.first, folder);
        EXPECT_EQ(c.second, folder) << std::string(c.first.begin(), c.first.end());
    }
}

// The folder may be given with or without its closing separator, and the separator behind it is
// cut too: "a/b/c" without "a" is "b/c". Slash and backslash count as equal, letter case does not.
// The match must end at a separator, so "a" is not cut from "ab/c", and something must remain
// behind it.
TEST(Paths, CutFolderPath) {
    struct Case {
        std::wstring path, folder;
        bool cut;
        std::wstring result;
    };
    const Case cases[] = {
        {L"a/b/c", L"a/", true, L"b/c"},
        {L"a/b/c", L"a", true, L"b/c"},
        {L"a/b/c", L"a/b", true, L"c"},
        {L"a\\b/c", L"a/", true, L"b/c"},
        {L"/root/x", L"/", true, L"root/x"},
        {L"a/b/c", L"x", false, L"a/b/c"},    // not the leading folder
        {L"a/b/c", L"ab", false, L"a/b/c"},
        {L"ab/c", L"a", false, L"ab/c"},      // the folder's name goes on
        {L"a/b/c", L"a/b/c", false, L"a/b/c"},
        {L"a/b", L"a/b/c", false, L"a/b"},
        {L"a/b/c", L"", false, L"a/b/c"},
        {L"A/b", L"a", false, L"A/b"},
    };
    for (const Case& c : cases) {
        std::wstring path = c.path;
        EXPECT_EQ(c.cut, ci::cutFolderPath(path, c.folder))
            << std::string(c.path.begin(), c.path.end()) << " / "
            << std::string(c.folder.begin(), c.folder.end());
        // When nothing is cut, the path must come back unchanged.
        EXPECT_EQ(c.result, path);
    }
}

// ---------------------------------------------------------------- UTF-8 stream adapter

struct Received {
    int calls = 0;
    std::string text;        // what the reader could read
    long long position = -1;  // where the stream stood when the reader was called
};

// The returned function keeps a reference to r, so r must outlive each call of it.
boost::function<void(std::istream&)> recorder(Received& r) {
    return [&r](std::istream& in) {
        ++r.calls;
        // The position is taken before the text, since reading moves the stream to its end.
        r.position = static_cast<long long>(in.tellg());
        r.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
}

Received adaptFile(const Bytes& bytes) {
    citest::TempFile file("adapter");
    file.write(bytes);
    std::ifstream in(file.path(), std::ios::binary);
    Received r;
    // The recorder refers to the local r, which is fine because the adapter calls the reader
    // before it returns.
    ci::streamToUTF8Stream(in, recorder(r));
    return r;
}

TEST(Utf8StreamAdapter, MarksAndPlainText) {
    struct Case {
        const char* what;
        Bytes bytes;
        int calls;
        long long position;
        std::string text;
    };
    // A position of 3 means the reader gets the stream just behind the UTF-8 mark. For UTF-16 it
    // is 0 although the mark has 2 bytes, since the reader sees a stream of converted text. Inputs
    // shorter than a mark need care: looking for three bytes runs into the end, and tellg gives -1
    // until the error state is cleared.
    const std::vector<Case> cases = {
        {"UTF-8 mark is skipped", {0xEF, 0xBB, 0xBF, 'h', 'i'}, 1, 3, "hi"},
        {"no mark: from the start", bytesOf("plain"), 1, 0, "plain"},
        {"UTF-8 mark alone", {0xEF, 0xBB, 0xBF}, 1, 3, ""},
        {"UTF-16 little-endian", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, 1, 0, "AB"},
        {"UTF-16 big-endian", {0xFE, 0xFF, 0x00, 0x41}, 1, 0, "A"},
        {"UTF-16 trailing odd byte ignored", {0xFF, 0xFE, 0xB0, 0x00, 0x43}, 1, 0, "\xC2\xB0"},
        {"UTF-16 surrogate pair", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, 1, 0, "\xF0\x9F\x98\x80"},
        {"UTF-16 mark alone: reader not called", {0xFF, 0xFE}, 0, -1, ""},
        {"UTF-16 mark and one byte: reader not called", {0xFE, 0xFF, 0x00}, 0, -1, ""},
        {"two bytes are read whole", bytesOf("ok"), 1, 0, "ok"},
        {"one byte is read whole", bytesOf("k"), 1, 0, "k"},
        {"empty stream", Bytes{}, 1, 0, ""},
        {"start of a UTF-8 mark only", {0xEF, 0xBB}, 1, 0, "\xEF\xBB"},
    };
    for (const Case& c : cases) {
        const Received r = adaptFile(c.bytes);
        EXPECT_EQ(c.calls, r.calls) << c.what;
        if (c.calls == 0) continue;
        EXPECT_EQ(c.position, r.position) << c.what;
        EXPECT_EQ(c.text, r.text) << c.what;
    }
}

TEST(Utf8StreamAdapter, WorksOnStringStreams) {
    std::istringstream in(std::string("\xEF\xBB\xBF" "text"));
    Received r;
    ci::streamToUTF8Stream(in, recorder(r));
    EXPECT_EQ(1, r.calls);
    EXPECT_EQ("text", r.text);

    // One byte is less than any mark, so the adapter must go back to the start after looking, or
    // the reader would find nothing.
    std::istringstream shortStream("x");
    Received s;
    ci::streamToUTF8Stream(shortStream, recorder(s));
    EXPECT_EQ("x", s.text);
}

// Calling an empty boost::function throws, which makes it visible whether the adapter reaches the
// reader. Plain and converted text do; a UTF-16 mark with nothing behind it does not.
TEST(Utf8StreamAdapter, EmptyReaderThrowsWhereItWouldBeCalled) {
    boost::function<void(std::istream&)> none;
    std::istringstream plain("abc");
    EXPECT_THROW(ci::streamToUTF8Stream(plain, none), boost::bad_function_call);
    // The length 4 is given because the literal's last byte is a NUL that belongs to the data.
    std::istringstream utf16(std::string("\xFF\xFE\x41\x00", 4));
    EXPECT_THROW(ci::streamToUTF8Stream(utf16, none), boost::bad_function_call);
    std::istringstream markOnly(std::string("\xFF\xFE", 2));
    EXPECT_NO_THROW(ci::streamToUTF8Stream(markOnly, none));
}

// ---------------------------------------------------------------- mip-maps

TEST(MipMap, RgbFourByTwo) {
    // 4 x 2 pixels, RGB.
    std::vector<unsigned char> base = {
        0, 10, 20,    4, 14, 24,    100, 0, 0,   201, 0, 0,
        8, 18, 28,    13, 22, 33,   100, 0, 0,   202, 0, 2,
    };
    // The filler 0xEE makes bytes that were not written stand out.
    std::vector<unsigned char> level1(2 * 1 * 3, 0xEE), level2(1 * 1 * 3, 0xEE);
    unsigned char* levels[] = {base.data(), level1.data(), level2.data()};
    ci::generateMipMap(4, 2, levels, 3, 0);
    // Each channel is the mean of a 2 x 2 block, rounded down: the left red is (0 + 4 + 8 + 13) /
    // 4 = 6, the right one 603 / 4 = 150.
    EXPECT_EQ((std::vector<unsigned char>{6, 16, 26, 150, 0, 0}), level1);
    // Level 1 is a single row, so level 2 takes its first pixel as it is; a mean would give a red
    // of 78.
    EXPECT_EQ((std::vector<unsigned char>{6, 16, 26}), level2);
}

TEST(MipMap, AlphaModes) {
    struct Case {
        std::vector<int> alphas;  // block order: (0,0), (1,0), (0,1), (1,1)
        int mode;
        int expected;
    };
    // Mode 0 takes the alpha nearest to the block's mean: for 10, 200, 30 and 40 the mean is 70
    // and the distances are 60, 130, 40 and 30, so 40 wins. Mode 1 gives the largest alpha.
    // Averaging alpha like a colour would give 70, a value no source pixel has.
    const Case cases[] = {
        {{10, 200, 30, 40}, 0, 40},   // mean 70: 40 is closest
        {{10, 130, 130, 10}, 0, 10},  // all 60 away: the first wins
        {{10, 130, 130, 10}, 1, 130},
        {{10, 130, 130, 10}, 2, 10},
        {{10, 130, 130, 10}, 7, 10},
        {{255, 254, 0, 1}, 1, 255},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> base = {
            1, 2, 3, (unsigned char)c.alphas[0],  5, 6, 7, (unsigned char)c.alphas[1],
            9, 10, 11, (unsigned char)c.alphas[2], 13, 14, 16, (unsigned char)c.alphas[3],
        };
        std::vector<unsigned char> level1(4, 0xEE);
        unsigned char* levels[] = {base.data(), level1.data()};
        ci::generateMipMap(2, 2, levels, 4, c.mode);
        // The colours are averaged in the same way whatever the alpha mode, so these three values
        // hold for each case.
        EXPECT_EQ(7, level1[0]);
        EXPECT_EQ(8, level1[1]);
        EXPECT_EQ(9, level1[2]);  // (3 + 7 + 11 + 16) / 4 rounded down
        EXPECT_EQ(c.expected, level1[3]) << "mode " << c.mode;
    }
}

TEST(MipMap, ChainOfLevelsAndItsEnd) {
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> sizes;  // levels produced
    };
    // Both sides are halved, rounding down, and a side that has reached 1 stays there while the
    // other shrinks: 2 x 8 gives 1 x 4, 1 x 2 and 1 x 1. The chain ends after 1 x 1.
    const Case cases[] = {
        {8, 8, {{4, 4}, {2, 2}, {1, 1}}},
        {4, 2, {{2, 1}, {1, 1}}},
        {3, 3, {{1, 1}}},
        {2, 8, {{1, 4}, {1, 2}, {1, 1}}},
        {16, 2, {{8, 1}, {4, 1}, {2, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const int C = 4;
        std::vector<std::vector<unsigned char>> buffers;
        buffers.emplace_back(std::size_t(c.w) * c.h * C);
        for (std::size_t i = 0; i < buffers[0].size(); ++i) buffers[0][i] = (unsigned char)(i * 7);
        for (const auto& s : c.sizes) buffers.emplace_back(std::size_t(s.first) * s.second * C, 0xEE);
        buffers.emplace_back(16, 0xAB);  // one more level that must stay untouched
        // The pointers follow the order of the buffers: the base image, the levels expected and
        // then the guard buffer.
        std::vector<unsigned char*> levels;
        for (auto& b : buffers) levels.push_back(b.data());
        ci::generateMipMap(c.w, c.h, levels.data(), C, 2);
        for (std::size_t l = 1; l <= c.sizes.size(); ++l) {
            // A level still full of 0xEE was not written at all; the pixel values themselves are
            // checked by the other tests.
            EXPECT_NE(std::vector<unsigned char>(buffers[l].size(), 0xEE), buffers[l])
                << c.w << "x" << c.h << " level " << l;
        }
        EXPECT_EQ(std::vector<unsigned char>(16, 0xAB), buffers.back()) << c.w << "x" << c.h;
    }
}

TEST(MipMap, OneDimensionalLevelsTakeEverySecondPixel) {
    // 2 x 4 RGBA: after 1 x 2 the next level picks source pixel 0 (no averaging).
    std::vector<unsigned char> base(2 * 4 * 4);
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = (unsigned char)(i * 4);
    std::vector<unsigned char> l1(1 * 2 * 4), l2(1 * 1 * 4);
    unsigned char* levels[] = {base.data(), l1.data(), l2.data()};
    ci::generateMipMap(2, 4, levels, 4, 2);
    // The first channel of the two pixels in l1 is 24 and 88. Picking the first gives 24, while
    // averaging would give 56.
    EXPECT_EQ((std::vector<unsigned char>(l1.begin(), l1.begin() + 4)), l2);
}

// An image needs both sides to be at least 2 to start a chain. The one-dimensional reduction
// applies to levels within a chain, not to a base image that is already one pixel wide or high.
TEST(MipMap, TooSmallImagesAreLeftAlone) {
    std::vector<unsigned char> base(8 * 3, 9), next(4 * 3, 0xEE);
    unsigned char* levels[] = {base.data(), next.data()};
    ci::generateMipMap(1, 8, levels, 3, 0);
    ci::generateMipMap(8, 1, levels, 3, 0);
    ci::generateMipMap(0, 0, levels, 3, 0);
    EXPECT_EQ(std::vector<unsigned char>(4 * 3, 0xEE), next);
}

}  // namespace
