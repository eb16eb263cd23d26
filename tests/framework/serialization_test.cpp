/*
 * Pins down the binary form of any_map: a count, then for each entry a length-prefixed key, a type
 * tag and the value, with numbers as four little-endian bytes. Expected bytes are built by hand
 * with u32, text and f32, so a mistake made alike in writer and reader still shows up. Maps pass
 * through to_bytes and from_bytes, and expect_same_map compares the results. The same data also
 * runs through a seekable stream, a stream that cannot seek and an in-memory serializer, since
 * malformed input has to fail with the right exception on each route.
 */
#include "framework/serialization.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

Bytes to_bytes(const any_map& map) {
    std::ostringstream out(std::ios::binary);
    iface::write(out, map);
    return out.str();
}

// Starts from an empty map and lets exceptions through, which loses whatever was read before the
// failure. Tests that look at a partly filled map call iface::read themselves.
any_map from_bytes(const Bytes& bytes) {
    std::istringstream in(bytes, std::ios::binary);
    any_map map;
    iface::read(in, map);
    return map;
}

// Little-endian helpers for building byte forms by hand.
Bytes u32(std::uint32_t v) {
    // Shifting and masking fix the byte order whatever the host uses: 0x0102 becomes 02 01 00 00.
    return Bytes{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                 static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
}
Bytes text(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + s; }
Bytes f32(float f) {
    std::uint32_t u;
    // Copies the bit pattern instead of converting the value, so 1.0f becomes 0x3f800000 and goes
    // out as 00 00 80 3f.
    std::memcpy(&u, &f, 4);
    return u32(u);
}

template <typename T, std::size_t R, std::size_t C>
sml::mat<T, R, C> mat_of(std::initializer_list<T> values) {
    // Values fill the storage in the order given and missing ones stay zero. There is no bounds
    // check, so the list must not be longer than the matrix.
    sml::mat<T, R, C> m{};
    std::size_t i = 0;
    for (T v : values)
        m.m[i++] = v;
    return m;
}

// Exact comparison of two held values of the tagged types, bit for bit for floats.
template <typename T>
bool same_as(const boost::any& a, const boost::any& b) {
    // The pointer form of any_cast yields null on a type mismatch instead of throwing, which lets
    // same_value try one type after another. memcmp makes a NaN equal to itself and tells -0.0f
    // from 0.0f, both unlike ==.
    const T* x = boost::any_cast<T>(&a);
    const T* y = boost::any_cast<T>(&b);
    return x && y && std::memcmp(x, y, sizeof(T)) == 0;
}
bool same_value(const boost::any& a, const boost::any& b) {
    if (a.type() != b.type())
        return false;
    // Strings need their own comparison, because memcmp on string objects would compare internal
    // pointers rather than text. The reference cast of b cannot throw here, as the types were
    // found equal above.
    if (const auto* s = boost::any_cast<std::string>(&a))
        return *s == boost::any_cast<std::string>(b);
    return same_as<bool>(a, b) || same_as<int>(a, b) || same_as<float>(a, b) ||
           same_as<sml::mat<float, 2, 1>>(a, b) || same_as<sml::mat<float, 3, 1>>(a, b) ||
           same_as<sml::mat<float, 4, 1>>(a, b) || same_as<sml::mat<float, 3, 3>>(a, b) ||
           same_as<sml::mat<float, 3, 4>>(a, b) || same_as<sml::mat<float, 4, 4>>(a, b) ||
           same_as<sml::mat<int, 2, 1>>(a, b) || same_as<sml::mat<int, 3, 1>>(a, b) ||
           same_as<sml::mat<int, 4, 1>>(a, b);
}
// Equal sizes plus every expected key being found mean that actual has no extra keys. A failed
// ASSERT leaves this helper but not the calling test.
void expect_same_map(const any_map& expected, const any_map& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (const auto& [key, value] : expected) {
        auto it = actual.find(key);
        ASSERT_NE(it, actual.end()) << "missing key " << key;
        EXPECT_TRUE(same_value(value, it->second)) << "differs at key " << key;
    }
}

// One value of each of the thirteen tagged types, plus an empty key and an empty text.
any_map all_tags_map() {
    any_map m;
    m[""] = std::string();
    // The explicit length 8 keeps the zero byte and the x after it; a plain literal would end at
    // the zero.
    m["text"] = std::string("h\xc3\xa9llo\0x", 8);
    m["flag"] = false;
    m["int"] = std::numeric_limits<int>::min();
    m["float"] = -0.0f;
    m["v2"] = mat_of<float, 2, 1>({1.5f, -2.f});
    m["v3"] = mat_of<float, 3, 1>({1.f, 2.f, 3.f});
    // NaN and the subnormal 1e-40f show that float bits are carried over unchanged.
    m["v4"] = mat_of<float, 4, 1>({std::numeric_limits<float>::quiet_NaN(), 0.f, 1e-40f, 4.f});
    m["m33"] = mat_of<float, 3, 3>({1, 2, 3, 4, 5, 6, 7, 8, 9});
    m["m34"] = mat_of<float, 3, 4>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    m["m44"] = mat_of<float, 4, 4>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    m["i2"] = mat_of<int, 2, 1>({-1, std::numeric_limits<int>::max()});
    m["i3"] = mat_of<int, 3, 1>({7, 0, -7});
    m["i4"] = mat_of<int, 4, 1>({1, 2, 3, 4});
    return m;
}

// A byte channel over memory for the serializer form.
class memory_serializer : public iface::i_serializer_t {
public:
    explicit memory_serializer(Bytes data = {}) : m_data(std::move(data)) {}
    void write(const char* bytes, unsigned long n) override { m_data.append(bytes, n); }
    unsigned long read(char* bytes, unsigned long n) override {
        // m_pos never passes the end, so the subtraction cannot wrap. A request beyond the data
        // gets a short count, and 0 once everything is consumed, which is how the reader meets
        // truncation on this route.
        const unsigned long k = std::min<unsigned long>(n, m_data.size() - m_pos);
        std::memcpy(bytes, m_data.data() + m_pos, k);
        m_pos += k;
        return k;
    }
    const Bytes& data() const { return m_data; }

private:
    Bytes m_data;
    std::size_t m_pos = 0;
};

// A stream buffer that cannot seek, like a pipe.
class unseekable_buf : public std::streambuf {
public:
    explicit unseekable_buf(Bytes data) : m_data(std::move(data)) {
        // The get area points into m_data, so it is set after the move into the member. No seek
        // function is overridden, and the streambuf defaults report failure, so the reader cannot
        // learn how many bytes are left.
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    Bytes m_data;
};

// Count 2, then "active" with tag 2 and "name" with tag 1. A truth value takes four bytes like an
// int, which gives 4 + 18 + 20 = 42 bytes.
const Bytes kActiveName = u32(2) + text("active") + u32(2) + u32(1) + text("name") + u32(1) +
                          text("Tree");

TEST(Serialization, GoldenBytes) {
    struct Case {
        const char* name;
        any_map map;
        Bytes bytes;
    };
    // Literals containing zero bytes need their length spelled out. For the colour it is 4 for the
    // count, 4 + 5 for the key, 4 for the tag and 16 for four floats, 33 in all.
    const std::vector<Case> cases = {
        {"empty", {}, Bytes("\0\0\0\0", 4)},
        {"active and name", {{"active", true}, {"name", std::string("Tree")}}, kActiveName},
        {"colour",
         {{"color", mat_of<float, 4, 1>({1.f, 0.5f, 0.25f, 1.f})}},
         Bytes("\x01\0\0\0\x05\0\0\0color\x07\0\0\0"
               "\0\0\x80\x3f\0\0\0\x3f\0\0\x80\x3e\0\0\x80\x3f",
               33)},
        {"negative ints, row order",
         {{"i", mat_of<int, 2, 1>({-1, -2})}, {"m", mat_of<float, 3, 4>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}},
         u32(2) + text("i") + u32(11) + Bytes("\xff\xff\xff\xff\xfe\xff\xff\xff", 8) + text("m") +
             u32(9) + f32(0) + f32(1) + f32(2) + f32(3) + f32(4) + f32(5) + f32(6) + f32(7) +
             f32(8) + f32(9) + f32(10) + f32(11)},
        // Keys go out in byte order, compared as unsigned: a byte above 0x7f after 'z'.
        {"key order",
         {{"\xc3\xa9", 1}, {"z", 2}, {"za", 3}},
         u32(3) + text("z") + u32(3) + u32(2) + text("za") + u32(3) + u32(3) + text("\xc3\xa9") +
             u32(3) + u32(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_bytes(c.map), c.bytes);
        expect_same_map(c.map, from_bytes(c.bytes));
    }
    EXPECT_EQ(kActiveName.size(), 42u);
}

TEST(Serialization, RoundTripsEveryTag) {
    const any_map original = all_tags_map();
    const Bytes bytes = to_bytes(original);
    const any_map back = from_bytes(bytes);
    expect_same_map(original, back);
    // Comparing the bytes again works because keys are written in sorted order, so equal maps have
    // one form.
    EXPECT_EQ(to_bytes(back), bytes);
}

// Reading overwrites the keys found in the data and keeps the others, so a caller wanting just the
// stored entries must pass an empty map.
TEST(Serialization, ReadMergesIntoTheGivenMap) {
    any_map map{{"active", true}, {"show", true}};
    std::istringstream in(to_bytes({{"show", false}}), std::ios::binary);
    iface::read(in, map);
    expect_same_map({{"active", true}, {"show", false}}, map);
}

TEST(Serialization, LaterDuplicateKeyWins) {
    // The second "k" replaces both value and type: the int 1 gives way to the text "two".
    const Bytes bytes = u32(2) + text("k") + u32(3) + u32(1) + text("k") + u32(1) + text("two");
    expect_same_map({{"k", std::string("two")}}, from_bytes(bytes));
}

TEST(Serialization, AnyNonZeroTruthValueIsTrueAndWritesBackAsOne) {
    const any_map map = from_bytes(u32(1) + text("b") + u32(2) + u32(7));
    expect_same_map({{"b", true}}, map);
    EXPECT_EQ(to_bytes(map), u32(1) + text("b") + u32(2) + u32(1));
}

TEST(Serialization, InvalidTagRaisesUnknownTypeAndKeepsEarlierEntries) {
    // The valid tags run from 1 to 13, so 0 and 14 are the nearest invalid ones. Entry "a" is
    // already in the map when "b" fails, and "c" is never reached.
    for (std::uint32_t tag : {0u, 14u, 0xffffffffu}) {
        SCOPED_TRACE(tag);
        const Bytes bytes = u32(3) + text("a") + u32(3) + u32(5) + text("b") + u32(tag) + u32(0) +
                            text("c") + u32(3) + u32(6);
        std::istringstream in(bytes, std::ios::binary);
        any_map map;
        try {
            iface::read(in, map);
            FAIL() << "no exception";
        } catch (const iface::unknown_type& e) {
            EXPECT_STREQ(e.what(), "unknown type in the any_map");
        }
        expect_same_map({{"a", 5}}, map);
    }
}

// Every cut of a valid form fails with truncated_data, except a cut at 0, which is an empty
// map. (In particular a form that ends right after a count of 1 is truncated data, not an
// entry with an empty key and an invalid tag.)
TEST(Serialization, EveryCutOfValidDataIsTruncatedData) {
    for (const Bytes& whole : {kActiveName, to_bytes(all_tags_map())}) {
        EXPECT_TRUE(from_bytes(whole.substr(0, 0)).empty());
        // Cuts 1 to 3 fall inside the count itself and must fail too, unlike the empty input
        // above.
        for (std::size_t cut = 1; cut < whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            EXPECT_THROW(from_bytes(whole.substr(0, cut)), iface::truncated_data);
            // The same through a stream that cannot seek and through the serializer form.
            unseekable_buf buf(whole.substr(0, cut));
            std::istream in(&buf);
            any_map map;
            EXPECT_THROW(iface::read(in, map), iface::truncated_data);
            auto channel = iface::make_iptr<memory_serializer>(whole.substr(0, cut));
            EXPECT_THROW(iface::deserialize(map, channel), iface::truncated_data);
        }
    }
    EXPECT_THROW(from_bytes(u32(1)), iface::truncated_data);
}

TEST(Serialization, HugeCountsAndLengthsAreRefused) {
    const std::uint32_t huge = 0xffffffffu;
    // huge - 15 is 0xfffffff0: added to the 17 bytes before the text, it would wrap to 1 in 32-bit
    // arithmetic and pass a careless bounds check. The last case puts the bad key length after a
    // valid entry.
    const std::vector<Bytes> cases = {
        u32(huge) + text("a") + u32(3) + u32(1),             // entry count
        u32(1) + u32(huge) + "abc",                           // key length
        u32(1) + text("t") + u32(1) + u32(huge - 15) + "xy",  // text length
        u32(2) + text("a") + u32(3) + u32(1) + u32(0x40000000) + "k",
    };
    for (const Bytes& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        any_map map;
        {
            std::istringstream in(bytes, std::ios::binary);
            try {
                iface::read(in, map);
                FAIL() << "no exception";
            } catch (const iface::truncated_data& e) {
                // A seekable stream is checked against what remains before any allocation.
                EXPECT_NE(std::string(e.what()).find("remain"), std::string::npos) << e.what();
            }
        }
        // Without seeking, the remaining size is unknown, so just the exception type is checked
        // here, not its message.
        unseekable_buf buf(bytes);
        std::istream in(&buf);
        EXPECT_THROW(iface::read(in, map), iface::truncated_data);
        auto channel = iface::make_iptr<memory_serializer>(bytes);
        EXPECT_THROW(iface::read(channel, map), iface::truncated_data);
    }
}

TEST(Serialization, WritingAnUntaggedValueRaisesAfterItsKey) {
    std::ostringstream out(std::ios::binary);
    const any_map map{{"active", true}, {"show", 1.0}};
    EXPECT_THROW(iface::write(out, map), iface::unknown_type);
    // The count, the first entry and the second key are already out when the double is refused, so
    // a failed write leaves an incomplete form in the stream.
    EXPECT_EQ(out.str(), u32(2) + text("active") + u32(2) + u32(1) + text("show"));

    // Types close to a tagged one, such as long, unsigned or wide text, are not converted. Writing
    // a lone value fails before any byte goes out, tag included.
    const std::vector<boost::any> untagged = {boost::any(), 1.0, 1L, 1u, std::wstring(L"w"),
                                              any_map{}, std::vector<any_map>{}, 'c'};
    for (const boost::any& value : untagged) {
        SCOPED_TRACE(value.type().name());
        std::ostringstream o(std::ios::binary);
        EXPECT_THROW(iface::write(o, value), iface::unknown_type);
        EXPECT_TRUE(o.str().empty());
    }
}

TEST(Serialization, GetString) {
    const any_map map{{"name", std::string("Tree")}, {"mode", 3}};
    EXPECT_EQ(iface::get<std::string>(map, "name"), "Tree");
    // A key that exists with another type raises the cast error, while a missing key raises
    // key_not_found with the key in its message.
    EXPECT_THROW(iface::get<std::string>(map, "mode"), boost::bad_any_cast);
    try {
        iface::get<std::string>(any_map{}, "mode");
        FAIL() << "no exception";
    } catch (const iface::key_not_found& e) {
        EXPECT_STREQ(e.what(), "key not found in any_map: mode");
    }
}

TEST(Serialization, SerializerFormMatchesStreamForm) {
    const any_map original = all_tags_map();
    const Bytes expected = to_bytes(original);

    auto a = iface::make_iptr<memory_serializer>();
    auto b = iface::make_iptr<memory_serializer>();
    iface::write(iface::iptr<iface::i_serializer_t>(a), original);
    iface::serialize(original, b);
    EXPECT_EQ(a->data(), expected);
    EXPECT_EQ(b->data(), expected);

    // The extra entry shows that reading from a serializer merges as well; it is erased before the
    // comparison, which also checks sizes.
    any_map read_back{{"kept", 1}};
    iface::read(iface::make_iptr<memory_serializer>(expected), read_back);
    EXPECT_TRUE(same_value(read_back["kept"], boost::any(1)));
    read_back.erase("kept");
    expect_same_map(original, read_back);

    any_map deserialized;
    iface::deserialize(deserialized, iface::make_iptr<memory_serializer>(expected));
    expect_same_map(original, deserialized);

    // A channel with no data gives an empty map rather than truncated_data, as an empty stream
    // does.
    any_map empty;
    iface::deserialize(empty, iface::make_iptr<memory_serializer>());
    EXPECT_TRUE(empty.empty());
}

}  // namespace
