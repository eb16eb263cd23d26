// The parameter model's text conversion as the Windows build does it, run under wine: the
// system's converters, with malformed input replaced by U+FFFD rather than failing the whole text.
#include <ci/strings.h>

#include <sstream>
#include <string>

#include "check.h"

namespace {

void valid_texts_convert_both_ways() {
    struct text_case {
        const char* utf8;
        std::wstring wide;
    };
    const text_case cases[] = {
        {"", L""},
        {"\xC2\xB0" "C", L"\u00B0C"},                          // two bytes, then ASCII
        {"A\xE2\x82\xAC" "B", L"A\u20ACB"},                    // three bytes
        {"\xF0\x9F\x98\x80", std::wstring(L"\xD83D\xDE00")},   // beyond the basic plane: a pair
        {"\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", L"\u043F\u0430\u043F\u043A\u0430"},
    };
    for (const text_case& c : cases) {
        std::string narrow;
        ci::WStringToUTF8(c.wide, narrow);
        CHECK_EQ_TEXT(narrow, std::string(c.utf8));
        std::wstring wide;
        ci::UTF8ToWString(std::string(c.utf8), wide);
        CHECK_EQ_TEXT(wide, c.wide);
    }
    // Every form of the interface goes through the same conversion.
    std::wstring wide = L"stale";
    ci::UTF8ToStdString("\xC2\xB0" "C", wide);
    CHECK_EQ_TEXT(wide, std::wstring(L"\u00B0C"));
    CHECK_EQ_TEXT(std::wstring(ci::UTF8ToString("\xC2\xB0" "C")), std::wstring(L"\u00B0C"));
    CHECK_EQ_TEXT(ci::toStdString("\xE2\x82\xAC"), std::wstring(L"\u20AC"));
    std::string narrow = "stale";
    ci::stdStringToUTF8(L"\u00B0C", narrow);
    CHECK_EQ_TEXT(narrow, std::string("\xC2\xB0" "C"));
    ci::WStringToUTF8(static_cast<const wchar_t*>(nullptr), narrow);
    CHECK_EQ_TEXT(narrow, std::string());
    ci::UTF8ToWString(static_cast<const char*>(nullptr), wide);
    CHECK_EQ_TEXT(wide, std::wstring());
    // Texts end at their first NUL.
    ci::UTF8ToWString(std::string("ab\0cd", 5), wide);
    CHECK_EQ_TEXT(wide, std::wstring(L"ab"));
    ci::WStringToUTF8(std::wstring(L"ab\0cd", 5), narrow);
    CHECK_EQ_TEXT(narrow, std::string("ab"));
}

void malformed_input_becomes_replacement_characters() {
    std::wstring wide;
    ci::UTF8ToWString("A\xFF" "B", wide);  // a byte that never starts UTF-8
    CHECK_EQ_TEXT(wide, std::wstring(L"A\uFFFDB"));
    ci::UTF8ToWString("\xC0\xAF" "x", wide);  // an overlong form of "/": never the slash
    CHECK(wide.find(L'/') == std::wstring::npos);
    CHECK(!wide.empty() && wide.back() == L'x' && wide.find(L'\uFFFD') == 0);
    ci::UTF8ToWString("A\xE2\x82", wide);  // cut off at the end
    CHECK(wide.size() >= 2 && wide[0] == L'A' && wide.find_first_not_of(L'\uFFFD', 1) == std::wstring::npos);

    std::string narrow;
    ci::WStringToUTF8(std::wstring(L"A\xD800" L"B"), narrow);  // a lone high surrogate
    CHECK_EQ_TEXT(narrow, std::string("A\xEF\xBF\xBD" "B"));
    ci::WStringToUTF8(std::wstring(L"\xDE00" L"C"), narrow);  // a lone low surrogate
    CHECK_EQ_TEXT(narrow, std::string("\xEF\xBF\xBD" "C"));
}

void long_texts_convert_whole() {
    std::wstring wide;
    for (int i = 0; i < 100000; ++i) wide += (i % 3 == 0) ? L'\u00E9' : wchar_t(L'a' + i % 26);
    std::string narrow;
    ci::WStringToUTF8(wide, narrow);
    CHECK(narrow.size() == wide.size() + (wide.size() + 2) / 3);
    std::wstring back;
    ci::UTF8ToWString(narrow, back);
    CHECK(back == wide);
}

void utf16_streams_arrive_as_utf8() {
    std::string got = "not called";
    auto reader = [&](std::istream& in) { got.assign(std::istreambuf_iterator<char>(in), {}); };
    std::istringstream little(std::string("\xFF\xFE" "A\0\xB0\0" "=\xD8\0\xDE", 10));
    ci::streamToUTF8Stream(little, reader);
    CHECK_EQ_TEXT(got, std::string("A\xC2\xB0\xF0\x9F\x98\x80"));
}

}  // namespace

int main() {
    valid_texts_convert_both_ways();
    malformed_input_becomes_replacement_characters();
    long_texts_convert_whole();
    utf16_streams_arrive_as_utf8();
    std::printf("windows text conversion: %s\n", win32_test::g_failures ? "FAILED" : "passed");
    return win32_test::g_failures ? 1 : 0;
}
