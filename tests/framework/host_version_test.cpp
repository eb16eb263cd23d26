#include <gtest/gtest.h>

#include "framework/host_version.h"

namespace {

struct version_case {
    const char* text;
    std::uint32_t major, minor, build;
};

TEST(HostVersionText, ReadsTheFirstThreeTokens) {
    const version_case cases[] = {
        {"17.0.18899", 17, 0, 18899},
        {"8.0", 8, 0, 0},
        {"", 0, 0, 0},
        {"16", 16, 0, 0},
        {"  16 . 1 , 1451 ", 16, 1, 1451},   // white space and punctuation both separate
        {"18.0.16975.1.2", 18, 0, 16975},    // tokens after the third are ignored
        {"2017 (64-bit) 1", 2017, 64, 0},    // "bit" is a token, and not a number
        {"99999999999.1.2", 4294967295u, 1, 2},
    };
    for (const version_case& c : cases) {
        const auto v = iface::parse_version_text(c.text);
        EXPECT_EQ(v[0], c.major) << c.text;
        EXPECT_EQ(v[1], c.minor) << c.text;
        EXPECT_EQ(v[2], c.build) << c.text;
    }
}

}  // namespace
