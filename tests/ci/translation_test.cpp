// The translation hook: untranslated texts, the ring of 64 result slots per character type,
// and installed translators.
#include <ci/translation.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every test leaves the hook without translators, as the process starts.
class TranslationTest : public ::testing::Test {
protected:
    // An empty function uninstalls a translator. Both are reset because the hook is static: a
    // translator left behind would change the results of the next test.
    void TearDown() override {
        ci::Translation::setTranslator({});
        ci::Translation::setTranslatorC({});
    }
};

TEST_F(TranslationTest, WithoutTranslatorTheTextItselfIsTheResult) {
    struct Case {
        const char* narrow;
        const wchar_t* wide;
        std::wstring expected;
    };
    // The narrow texts are UTF-8. The literal "\xc2\xb0" "C" is split because C is itself a
    // hexadecimal digit and would otherwise be read as part of the escape before it.
    const std::vector<Case> cases = {
        {"cm\xc2\xb2", L"cm\u00b2", L"cm\u00b2"},
        {"\xc2\xb0" "C", L"\u00b0C", L"\u00b0C"},
        {"Current", L"Current", L"Current"},
        {"", L"", L""},
        {nullptr, nullptr, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ci::Translation::getTranslation(c.narrow));
        EXPECT_EQ(c.expected, ci::Translation::getTranslation(c.wide));
    }
    // Three characters, not four: the two bytes of the superscript become one wide character, so
    // bytes are decoded and not widened one by one.
    EXPECT_EQ(3u, ci::Translation::getTranslation("cm\xc2\xb2").size());
}

// A result holds its text for 63 further lookups of its type; the 64th reuses its slot.
template <typename Char>
void checkRing(const Char* first, const std::vector<std::basic_string<Char>>& others,
               const std::wstring& firstWide) {
    // A reference into the ring, not a copy, so that later lookups can be seen to leave the slot
    // alone or to overwrite it.
    const std::wstring& kept = ci::Translation::getTranslation(first);
    for (int i = 0; i < 63; ++i) {
        const std::wstring& other = ci::Translation::getTranslation(others[i % 2].c_str());
        ASSERT_NE(&kept, &other) << "lookup " << i + 1;
    }
    EXPECT_EQ(firstWide, kept);
    // The 64th lookup after the first. The loop ended with i = 62 and so with others[0]; others[1]
    // is "b", the text that must now appear in the reused slot.
    const std::wstring& wrapped = ci::Translation::getTranslation(others[1].c_str());
    EXPECT_EQ(&kept, &wrapped);
    EXPECT_EQ(L"b", kept);
}

TEST_F(TranslationTest, RingOfSixtyFourSlotsForEachCharacterType) {
    checkRing<char>("first", {"a", "b"}, L"first");
    checkRing<wchar_t>(L"first", {L"a", L"b"}, L"first");
}

TEST_F(TranslationTest, TwoLookupsInOneExpressionUseTwoSlots) {
    const std::wstring& key = ci::Translation::getTranslation("key");
    const std::wstring& label = ci::Translation::getTranslation("label");
    EXPECT_NE(&key, &label);
    EXPECT_EQ(L"key", key);
    EXPECT_EQ(L"label", label);
    EXPECT_EQ(L"key label", ci::Translation::getTranslation(L"key") + L" " +
                                ci::Translation::getTranslation(L"label"));
}

TEST_F(TranslationTest, NarrowAndWideRingsAdvanceIndependently) {
    const std::wstring& narrow = ci::Translation::getTranslation("narrow");
    // More than one full turn of 64: if both character types shared a ring, the narrow text would
    // be overwritten here.
    for (int i = 0; i < 70; ++i) ci::Translation::getTranslation(L"wide");
    EXPECT_EQ(L"narrow", narrow);
    // These take the other 63 narrow slots, so the next narrow lookup returns to the first one.
    // Had the 70 wide lookups moved the narrow ring too, it would stand 6 slots further on and the
    // addresses would differ.
    for (int i = 0; i < 63; ++i) ci::Translation::getTranslation("other");
    EXPECT_EQ(&narrow, &ci::Translation::getTranslation("last"));
}

TEST_F(TranslationTest, InstalledTranslatorsFillTheSlot) {
    std::vector<std::string> seenNarrow;
    // The translator holds a reference to the local vector, so it has to be uninstalled before the
    // vector is destroyed.
    ci::Translation::setTranslatorC([&seenNarrow](const char* text, std::wstring& out) {
        seenNarrow.push_back(text);
        out = L"N:" + std::wstring(text, text + std::char_traits<char>::length(text));
    });
    ci::Translation::setTranslator(
        [](const wchar_t* text, std::wstring& out) { out = L"W:" + std::wstring(text); });

    EXPECT_EQ(L"N:Current", ci::Translation::getTranslation("Current"));
    EXPECT_EQ(L"W:Current", ci::Translation::getTranslation(L"Current"));
    ci::Translation::getTranslation("cm\xc2\xb2");
    ASSERT_EQ(2u, seenNarrow.size());
    EXPECT_EQ("cm\xc2\xb2", seenNarrow[1]);  // the translator gets the UTF-8 bytes as given

    // Removing one translator restores the plain text for its own character type and leaves the
    // other installed.
    ci::Translation::setTranslatorC({});
    EXPECT_EQ(L"Current", ci::Translation::getTranslation("Current"));
    EXPECT_EQ(L"W:Current", ci::Translation::getTranslation(L"Current"));
}

TEST_F(TranslationTest, TranslatorThatAssignsNothingGivesAnEmptyText) {
    // Fill every slot of both rings with text first.
    for (int i = 0; i < 64; ++i) {
        ci::Translation::getTranslation("stale narrow");
        ci::Translation::getTranslation(L"stale wide");
    }
    ci::Translation::setTranslatorC([](const char*, std::wstring&) {});
    ci::Translation::setTranslator([](const wchar_t*, std::wstring&) {});
    // One lookup for each slot of both rings: a slot that was not emptied before its translator
    // ran would still show the stale text.
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(L"", ci::Translation::getTranslation("text")) << "lookup " << i;
        ASSERT_EQ(L"", ci::Translation::getTranslation(L"text")) << "lookup " << i;
    }
}

TEST_F(TranslationTest, TranslatorExceptionReachesTheCallerAndTheRingMovesOn) {
    ci::Translation::setTranslatorC(
        [](const char*, std::wstring&) { throw std::runtime_error("no catalogue"); });
    EXPECT_THROW(ci::Translation::getTranslation("text"), std::runtime_error);
    ci::Translation::setTranslatorC({});
    const std::wstring& after = ci::Translation::getTranslation("after");
    // If the first failure took slot k, `after` holds k + 1 and these lookups take k + 2 to k +
    // 63, which leaves k as the next slot.
    for (int i = 0; i < 62; ++i) ci::Translation::getTranslation("other");
    ci::Translation::setTranslatorC(
        [](const char*, std::wstring&) { throw std::runtime_error("no catalogue"); });
    // The 63rd lookup after `after` is the failing one's slot again, the 64th `after`'s.
    EXPECT_THROW(ci::Translation::getTranslation("text"), std::runtime_error);
    ci::Translation::setTranslatorC({});
    EXPECT_EQ(L"after", after);
    // Reaching the slot of `after` here shows that the second failure used up a slot as well.
    EXPECT_EQ(&after, &ci::Translation::getTranslation("again"));
}

}  // namespace
