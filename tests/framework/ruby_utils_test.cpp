// The host-free parts of the Ruby utility functions.
#include <gtest/gtest.h>

#include <vector>

#include "framework/ruby_utils.h"

namespace {

// A word holds b0 + 256*b1 + 65536*b2, so {1, 2, 3} packs to 1 + 512 + 196608 = 197121 and the 4
// goes alone into the second word. The word count is n / 3 + 1, which is why zero bytes, even with
// a null pointer, still give one zero word.
TEST(ChunkWords, PackThreeBytesPerWordLeastSignificantFirst) {
    const unsigned char four[] = {1, 2, 3, 4};
    EXPECT_EQ(iface::pack_chunk_words(0, nullptr), std::vector<std::uint32_t>{0});
    EXPECT_EQ(iface::pack_chunk_words(4, four), (std::vector<std::uint32_t>{197121, 4}));
    const unsigned char three[] = {0xff, 0xfe, 0xfd};
    // A multiple of three still ends with one more, empty word.
    EXPECT_EQ(iface::pack_chunk_words(3, three), (std::vector<std::uint32_t>{0xfdfeff, 0}));
}

TEST(PageTime, SumsDelaysAndTransitionsOfThePagesBefore) {
    const std::vector<iface::page_timing> three = {{2, 1}, {2, 1}, {2, 1}};
    EXPECT_FLOAT_EQ(iface::page_time(three, 0, false, 1, 0), 0.0f);
    EXPECT_FLOAT_EQ(iface::page_time(three, 2, false, 1, 0), 6.0f);
    EXPECT_FLOAT_EQ(iface::page_time(three, 2, true, 1, 0), 8.0f);
    EXPECT_FLOAT_EQ(iface::page_time(three, 3, false, 1, 0), -1.0f);
    EXPECT_FLOAT_EQ(iface::page_time(three, -1, false, 1, 0), -1.0f);
    // Negative values take the defaults.
    const std::vector<iface::page_timing> defaults = {{-1, -1}, {-1, 0.5f}};
    // Page 0 adds both defaults, 3 + 2; the flag then adds page 1's own delay, the default 3. Its
    // 0.5 transition stays out of the sum.
    EXPECT_FLOAT_EQ(iface::page_time(defaults, 1, true, 3, 2), 3 + 2 + 3);
}

TEST(ModelPath, BackslashesBecomeSlashes) {
    EXPECT_EQ(iface::normalise_model_path("C:\\Users\\me\\a model.skp"), "C:/Users/me/a model.skp");
    EXPECT_EQ(iface::normalise_model_path(""), "");
}

}  // namespace
