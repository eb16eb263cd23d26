// Names from the model as messages quote them: readable whatever bytes they hold.
#include <gtest/gtest.h>

#include <string>

#include "carvex/names.h"

using carvexsketchup::quoted;

TEST(Names, BytesThatDoNotPrintStandAsEscapes) {
    struct Case {
        std::string name;
        const char* expected;
    };
    const Case cases[] = {
        {"union", "\"union\""},
        {std::string("union\0", 6), "\"union\\0\""},
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"\x01\x1f\x7f", "\"\\x01\\x1f\\x7f\""},
        {"Schnitt \xc3\x84 \xe5\xb1\xb1\xe7\x94\xb0 \xf0\x9f\x98\x80", "\"Schnitt \xc3\x84 \xe5\xb1\xb1\xe7\x94\xb0 \xf0\x9f\x98\x80\""},
        {"\xc3", "\"\\xc3\""},                      // a sequence cut short
        {"\xc0\xaf", "\"\\xc0\\xaf\""},             // an overlong form
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},    // a surrogate
        {"\xc2\x85", "\"\\xc2\\x85\""},             // a C1 control character
        {"", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoted(c.name), c.expected) << c.expected;
}
