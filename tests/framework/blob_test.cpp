/*
 * Checks that a byte vector survives being stored in a host dictionary and read back, and that a
 * damaged stored form is refused. Encoding compresses the bytes with zlib and cuts the stream into
 * integer arrays, each holding its byte length and then words of three bytes; decoding asks a
 * dictionary for the sizes, then for the chunks those sizes call for. One test dictionary holds
 * real entries that a test can alter before decoding. The other computes chunks of the right shape
 * on request and records the keys asked, so large sizes can be tested without the data.
 */
#include "framework/blob.h"
#include "framework/serialization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using iface::blob_entry;
using iface::blob_entry_kind;
using iface::blob_read_status;
using Bytes = std::vector<unsigned char>;
using Words = std::vector<std::int64_t>;

// The number of stream bytes in a full chunk: a stream of 10,000,000 bytes fits in one chunk, and
// one byte more needs a second.
constexpr std::int64_t M10 = 10000000;

// Stands for a value that is neither an integer nor an array of integers (a String, a
// Float, a Bignum).
struct other_value {};

// An in-memory dictionary, as the host would hold the entries after they were written.
class fake_dictionary : public iface::blob_dictionary {
public:
    using value = std::variant<std::int64_t, Words, other_value>;
    std::map<std::string, value> entries;
    // Array elements that answer as non-integers: (key, index).
    std::set<std::pair<std::string, std::size_t>> bad_elements;

    // The entries of a freshly written dictionary.
    static fake_dictionary written(const iface::stored_blob& stored) {
        fake_dictionary d;
        // An empty stored form must leave no entry at all, not even a version. The reader tells a
        // dictionary without entries (absent) from one with sizes of 0 (empty).
        if (stored.empty())
            return d;
        d.entries[iface::blob_key_version] = std::int64_t(stored.version);
        d.entries[iface::blob_key_buffer_size] = stored.buffer_size;
        d.entries[iface::blob_key_compressed_size] = stored.compressed_size;
        for (std::size_t i = 0; i < stored.chunks.size(); ++i)
            d.entries[iface::blob_chunk_key(i)] = stored.chunks[i];
        return d;
    }

    // Gives a reference into the map so that a test can damage a chunk in place. It throws if the
    // key is missing or its value is not an array, so it must run before a damage that erases or
    // replaces the chunk.
    Words& chunk(std::size_t i) { return std::get<Words>(entries.at(iface::blob_chunk_key(i))); }

    // Looks the key up on each call, so damage done to the entries shows in the next read. A
    // missing key gives the entry as default-constructed, with neither kind nor value set.
    blob_entry entry(const std::string& key) const override {
        blob_entry e;
        const auto it = entries.find(key);
        if (it == entries.end())
            return e;
        if (const auto* i = std::get_if<std::int64_t>(&it->second)) {
            e.kind = blob_entry_kind::integer;
            e.integer = *i;
        } else if (const auto* w = std::get_if<Words>(&it->second)) {
            e.kind = blob_entry_kind::integer_array;
            e.length = w->size();
            // The callback points at the array inside the map instead of copying it, as a chunk
            // can have millions of elements. It must not be called after the dictionary is gone or
            // that entry has been replaced or erased.
            e.element = [this, w, key](std::size_t k, std::int64_t& v) {
                if (bad_elements.count({key, k}))
                    return false;
                // The index is not checked here: the caller has to stay below the length given in
                // the entry.
                v = (*w)[k];
                return true;
            };
        } else {
            e.kind = blob_entry_kind::other;
        }
        return e;
    }
};

iface::blob_read_result decode(const fake_dictionary& d) { return iface::decode_blob(d); }

// Gives the same compressible bytes on each run. The i / 13 term moves the sequence on by one
// every 13 bytes: for i = 40 the sum is 280 + 3 = 283, stored as 27.
Bytes pattern_bytes(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 7 + i / 13) & 0xff);
    return b;
}

// A fixed seed gives the same bytes on each run. Deflate finds nothing to shorten in them, so the
// compressed stream comes out longer than the input, which the tests with two chunks depend on.
Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<unsigned char>(gen());
    return b;
}

// ---- chunk arrays ----

TEST(BlobChunkArray, PacksThreeBytesPerWordLittleEndian) {
    struct Case {
        Bytes bytes;
        Words array;
    };
    // The first element is the byte count, and n / 3 + 1 words follow, the first byte lowest: 1 +
    // 2 * 256 + 3 * 65536 = 197121. When the count is a multiple of 3, as with 0 or 3 bytes, the
    // last word is a 0 that carries no byte.
    const Case cases[] = {
        {{}, {0, 0}},
        {{0x01}, {1, 0x01}},
        {{0x01, 0x02}, {2, 0x0201}},
        {{0x01, 0x02, 0x03}, {3, 197121, 0}},
        {{0x01, 0x02, 0x03, 0x04}, {4, 197121, 4}},
        {{0xff, 0xff, 0xff, 0xff, 0xff}, {5, 0xffffff, 0xffff}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iface::charBufferToArray(c.bytes.size(), c.bytes.data()), c.array)
            << c.bytes.size() << " bytes";
        // Unpacking gives the bytes back, padded with zeros to whole words.
        Bytes back(3 * (c.array.size() - 1), 0xaa);
        // The buffer starts as 0xaa so that a padding byte left unwritten would differ from the
        // expected zero. Four bytes make two words, so six bytes come back, the last two of them
        // 0.
        ASSERT_TRUE(iface::arrayToCharBuffer(c.array, back.data(), back.size()));
        Bytes expected = c.bytes;
        expected.resize(back.size(), 0);
        EXPECT_EQ(back, expected) << c.bytes.size() << " bytes";
    }
}

TEST(BlobChunkArray, UnpackingIsBoundedAndChecksWords) {
    Bytes buffer(6, 0xaa);
    ASSERT_TRUE(iface::arrayToCharBuffer({5, 197121, 4}, buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, (Bytes{1, 2, 3, 4, 0, 0}));

    // Bytes past the buffer are dropped, not written.
    Bytes small(5, 0xaa);
    // The limit passed is 4 although the vector has 5 bytes, so the fifth shows whether anything
    // is written past the limit. The second word holds 4, 5 and 6, and only the 4 fits.
    ASSERT_TRUE(iface::arrayToCharBuffer({6, 197121, 0x060504}, small.data(), 4));
    EXPECT_EQ(small, (Bytes{1, 2, 3, 4, 0xaa}));

    // A word outside 24 bits writes nothing.
    for (std::int64_t bad : {std::int64_t(1) << 24, std::int64_t(-1)}) {
        Bytes untouched(6, 0xaa);
        // The first word is valid, yet its bytes must not appear either: the words have to be
        // checked before the first byte is written.
        EXPECT_FALSE(iface::arrayToCharBuffer({6, 197121, bad}, untouched.data(), untouched.size()));
        EXPECT_EQ(untouched, Bytes(6, 0xaa));
    }
}

// ---- chunk arithmetic ----

TEST(BlobChunkLayout, WriterChunksFollowCompressedSize) {
    struct Case {
        std::int64_t S;
        std::vector<std::int64_t> lengths;
    };
    // The count is S / 10,000,000 + 1, except that exactly 10,000,000 gives one chunk. A larger
    // exact multiple therefore ends in an empty chunk: 20,000,000 gives two full ones and one of
    // length 0.
    const Case cases[] = {
        {1, {1}},
        {M10 - 1, {M10 - 1}},
        {M10, {M10}},
        {M10 + 1, {M10, 1}},
        {15000000, {M10, 5000000}},
        {20000000, {M10, M10, 0}},
        {25000000, {M10, M10, 5000000}},
    };
    for (const Case& c : cases) {
        const std::size_t n = iface::blob_writer_chunk_count(c.S);
        std::vector<std::int64_t> lengths;
        for (std::size_t i = 0; i < n; ++i)
            lengths.push_back(iface::blob_chunk_length(c.S, n, i));
        EXPECT_EQ(lengths, c.lengths) << "S = " << c.S;
    }
    // A full chunk is an array of 3,333,335 elements; an empty last chunk is [0, 0].
    const Bytes full(M10, 0x5a);
    // 10,000,000 / 3 + 1 = 3,333,334 words, plus the element for the length. The last word carries
    // one byte.
    EXPECT_EQ(iface::charBufferToArray(full.size(), full.data()).size(), 3333335u);
    EXPECT_EQ(iface::charBufferToArray(0, nullptr), (Words{0, 0}));
}

TEST(BlobChunkLayout, ReaderChunkCountDependsOnVersion) {
    struct Case {
        std::int32_t version;
        std::int64_t S;
        std::size_t n;
    };
    // Versions 0 and 2 count as the writer does. Version 1 rounds down, with at least one chunk:
    // 15,000,000 gives 1 and 20,000,000 gives 2, where version 2 gives 2 and 3.
    const Case cases[] = {
        {2, 5000000, 1},  {2, M10, 1},       {2, 15000000, 2}, {2, 20000000, 3},
        {2, 25000000, 3}, {0, 20000000, 3},  {1, 5000000, 1},  {1, M10, 1},
        {1, 15000000, 1}, {1, 20000000, 2},  {1, 25000000, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iface::blob_reader_chunk_count(c.version, c.S), c.n)
            << "version " << c.version << ", S = " << c.S;
}

// Answers chunk arrays of the right shape without holding them, and records the keys asked.
class sized_dictionary : public iface::blob_dictionary {
public:
    // The three values are handed out as the version, "buffer_size" and "compressed_size". The
    // sizes have to be set before decoding, as the chunk shapes are worked out from them at each
    // request.
    std::int64_t version = 2, B = 0, S = 0;
    // Mutable because the reader asks through the const entry().
    mutable std::set<std::string> asked;

    blob_entry entry(const std::string& key) const override {
        asked.insert(key);
        blob_entry e;
        auto integer = [&e](std::int64_t v) {
            e.kind = blob_entry_kind::integer;
            e.integer = v;
        };
        if (key == iface::blob_key_version)
            integer(version);
        else if (key == iface::blob_key_buffer_size)
            integer(B);
        else if (key == iface::blob_key_compressed_size)
            integer(S);
        else {
            // Every chunk is present, sized as the reader expects it.
            const std::size_t i = std::stoul(key);
            // The same count and length functions that the reader uses decide the shape, so a
            // chunk is not refused for its element count or length. A key that is neither a size
            // nor the version has to be a number, or stoul above throws.
            const std::size_t n = iface::blob_reader_chunk_count(std::int32_t(version), S);
            // An index past the reader's count is answered as an empty chunk, so a request too
            // many ends up in the recorded keys instead of failing here.
            const std::int64_t c = i < n ? iface::blob_chunk_length(S, n, i) : 0;
            e.kind = blob_entry_kind::integer_array;
            // One element for the length and c / 3 + 1 words: a chunk of 10,000,000 bytes answers
            // 3,333,335 elements.
            e.length = static_cast<std::size_t>(c / 3 + 2);
            // Captures the length by value, as the callback is used after this function has
            // returned.
            e.element = [c](std::size_t k, std::int64_t& v) {
                v = k == 0 ? c : 0;
                return true;
            };
        }
        return e;
    }
};

TEST(BlobChunkLayout, VersionOneReadsNoTrailingEmptyChunk) {
    // Zero words are no zlib stream, so these end unreadable after the chunks were read; what
    // matters is which chunks were asked for.
    struct Case {
        std::int64_t version;
        std::int64_t S;
        std::set<std::string> chunks;
    };
    const Case cases[] = {
        {1, 20000000, {"0", "1"}},
        {2, 20000000, {"0", "1", "2"}},
        {1, 5000000, {"0"}},
    };
    for (const Case& c : cases) {
        sized_dictionary d;
        d.version = c.version;
        d.S = c.S;
        // With both sizes equal, the checks of one size against the other pass and the reader gets
        // as far as asking for chunks.
        d.B = c.S;
        const auto r = iface::decode_blob(d);
        EXPECT_EQ(r.status, blob_read_status::unreadable);
        EXPECT_NE(r.message.find("damaged"), std::string::npos) << r.message;
        std::set<std::string> chunks;
        // Chunk keys are decimal numbers while the other three keys start with a letter, so the
        // first character tells them apart.
        for (const auto& k : d.asked)
            if (!k.empty() && std::isdigit(static_cast<unsigned char>(k[0])))
                chunks.insert(k);
        EXPECT_EQ(chunks, c.chunks) << "version " << c.version << ", S = " << c.S;
    }

    // Version 1 cannot hold the rest of 25,000,000 bytes in its two chunks.
    sized_dictionary d;
    d.version = 1;
    d.S = d.B = 25000000;
    const auto r = iface::decode_blob(d);
    EXPECT_EQ(r.status, blob_read_status::unreadable);
    EXPECT_NE(r.message.find("needs more than 2 chunks"), std::string::npos) << r.message;
}

// ---- round trips ----

TEST(BlobRoundTrip, SmallBlobsComeBackExactly) {
    // The lengths cover one, two and no bytes over a multiple of 3, and both compressible and
    // random content.
    const Bytes blobs[] = {{0x00}, {0xff, 0x01}, {1, 2, 3}, {0xde, 0xad, 0xbe, 0xef},
                           pattern_bytes(1000), random_bytes(4099, 7)};
    for (const Bytes& blob : blobs) {
        const iface::stored_blob stored = iface::encode_blob(blob);
        EXPECT_EQ(stored.version, 2);
        EXPECT_EQ(stored.buffer_size, std::int64_t(blob.size()));
        // Stops the test if the count is wrong, because the lines below index the first chunk.
        ASSERT_EQ(stored.chunks.size(), 1u);
        EXPECT_EQ(stored.chunks[0][0], stored.compressed_size);
        EXPECT_EQ(stored.chunks[0].size(), std::size_t(stored.compressed_size / 3 + 2));

        const auto r = decode(fake_dictionary::written(stored));
        ASSERT_EQ(r.status, blob_read_status::ok) << r.message;
        EXPECT_EQ(r.data, blob);
    }
}

TEST(BlobRoundTrip, EmptyBlobStoresNothing) {
    const iface::stored_blob stored = iface::encode_blob({});
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(stored.chunks.empty());
    const fake_dictionary d = fake_dictionary::written(stored);
    EXPECT_TRUE(d.entries.empty());
    EXPECT_EQ(decode(d).status, blob_read_status::absent);
    // Reads the stored form directly, without copying it into a host dictionary, and has to reach
    // the same answer.
    EXPECT_EQ(iface::decode_blob(iface::stored_blob_dictionary(stored)).status,
              blob_read_status::absent);

    // Sizes stored as 0 (or only a version) are an empty blob; a chunk without sizes is not.
    fake_dictionary zeros;
    zeros.entries = {{"serialization_v", std::int64_t(2)},
                     {"buffer_size", std::int64_t(0)},
                     {"compressed_size", std::int64_t(0)}};
    EXPECT_EQ(decode(zeros).status, blob_read_status::empty);
    // [0, 0] is a well-formed empty chunk, so it is its presence beside sizes of 0 that makes the
    // form unreadable.
    zeros.entries["0"] = Words{0, 0};
    EXPECT_EQ(decode(zeros).status, blob_read_status::unreadable);
}

TEST(BlobRoundTrip, IncompressibleBlobOverOneChunk) {
    const Bytes blob = random_bytes(std::size_t(M10), 42);
    const iface::stored_blob stored = iface::encode_blob(blob);
    // Ten million random bytes do not shrink, and the framing zlib adds pushes the stream just
    // past one chunk. The second chunk holds only that small excess.
    ASSERT_GT(stored.compressed_size, M10);
    ASSERT_EQ(stored.chunks.size(), 2u);
    EXPECT_EQ(stored.chunks[0][0], M10);
    EXPECT_EQ(stored.chunks[0].size(), 3333335u);
    EXPECT_EQ(stored.chunks[1][0], stored.compressed_size - M10);

    fake_dictionary d = fake_dictionary::written(stored);
    auto r = decode(d);
    ASSERT_EQ(r.status, blob_read_status::ok) << r.message;
    EXPECT_TRUE(r.data == blob);

    // A word out of range late in the stream, in the second chunk, is found while inflating.
    fake_dictionary bad_word = d;
    // Element 0 is the chunk's length, so element 1 is its first word. 2^24 is the smallest value
    // that does not fit in three bytes.
    bad_word.chunk(1)[1] = std::int64_t(1) << 24;
    r = decode(bad_word);
    EXPECT_EQ(r.status, blob_read_status::unreadable);
    EXPECT_EQ(r.message, "chunk \"1\" element 1 is out of range");
    // The first chunk was good and already went through zlib, but a failed read must not hand out
    // a partial blob.
    EXPECT_TRUE(r.data.empty());

    // Without its second chunk the blob is unreadable.
    d.entries.erase("1");
    // The sizes still describe two chunks, and the reader takes its count from them, not from the
    // keys it finds.
    r = decode(d);
    EXPECT_EQ(r.status, blob_read_status::unreadable);
    EXPECT_NE(r.message.find("chunk \"1\" is missing"), std::string::npos) << r.message;
    EXPECT_TRUE(r.data.empty());
}

TEST(BlobRoundTrip, ShortBlobAfterLongOneLeavesNoOldChunks) {
    const Bytes long_blob = random_bytes(std::size_t(M10) + 100, 3);
    const Bytes short_blob = pattern_bytes(50);
    const iface::stored_blob long_stored = iface::encode_blob(long_blob);
    const iface::stored_blob short_stored = iface::encode_blob(short_blob);
    ASSERT_EQ(long_stored.chunks.size(), 2u);

    const fake_dictionary d = fake_dictionary::written(short_stored);
    std::set<std::string> keys;
    for (const auto& [k, v] : d.entries)
        keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"0", "buffer_size", "compressed_size", "serialization_v"}));
    auto r = decode(d);
    ASSERT_EQ(r.status, blob_read_status::ok) << r.message;
    EXPECT_EQ(r.data, short_blob);

    // A stale chunk left behind by an earlier, longer blob is not read.
    fake_dictionary stale = d;
    // The count comes from "compressed_size": the short stream needs one chunk, so only "0" is
    // asked for and the valid array under "1" plays no part.
    stale.entries["1"] = long_stored.chunks[1];
    r = decode(stale);
    ASSERT_EQ(r.status, blob_read_status::ok) << r.message;
    EXPECT_EQ(r.data, short_blob);
}

TEST(BlobRoundTrip, VersionOneSingleChunkReads) {
    const Bytes blob = pattern_bytes(300);
    fake_dictionary d = fake_dictionary::written(iface::encode_blob(blob));
    // Below 10,000,000 bytes, versions 1 and 2 both count one chunk, so the form written as
    // version 2 reads unchanged under version 1.
    d.entries["serialization_v"] = std::int64_t(1);
    auto r = decode(d);
    ASSERT_EQ(r.status, blob_read_status::ok) << r.message;
    EXPECT_EQ(r.data, blob);
    // A missing version counts as the current one.
    d.entries.erase("serialization_v");
    r = decode(d);
    ASSERT_EQ(r.status, blob_read_status::ok) << r.message;
    EXPECT_EQ(r.data, blob);
}

// ---- damaged stored forms ----

TEST(BlobDamage, EveryFieldWrongIsUnreadable) {
    const Bytes blob = pattern_bytes(3000);
    const iface::stored_blob stored = iface::encode_blob(blob);
    const std::int64_t B = stored.buffer_size;
    const std::int64_t S = stored.compressed_size;
    ASSERT_EQ(stored.chunks.size(), 1u);
    // The cases below edit elements 2 and 3 of the chunk and take 3 from the size. With S = 13 the
    // chunk already has 13 / 3 + 2 = 6 elements, so these stay inside it and apart from the last
    // word.
    ASSERT_GT(S, 12);

    struct Case {
        const char* name;
        std::function<void(fake_dictionary&)> damage;
        const char* message;  // part of the expected message
    };
    // Each case names the check that has to catch it. Three bytes less in "compressed_size" means
    // exactly one element less, whatever S is. One byte more changes the element count only if S %
    // 3 is 2, and otherwise disagrees with the length in element 0, so that case expects just the
    // chunk's name. A "buffer_size" one too large shows only when the stream ends early; one too
    // small leaves no room for the last byte.
    const std::vector<Case> cases = {
        {"version text", [](auto& d) { d.entries["serialization_v"] = other_value{}; },
         "serialization_v"},
        {"version 3", [](auto& d) { d.entries["serialization_v"] = std::int64_t(3); },
         "unknown"},
        {"version -1", [](auto& d) { d.entries["serialization_v"] = std::int64_t(-1); },
         "unknown"},
        {"buffer_size missing", [](auto& d) { d.entries.erase("buffer_size"); }, "buffer_size"},
        {"buffer_size 0", [](auto& d) { d.entries["buffer_size"] = std::int64_t(0); },
         "buffer_size"},
        {"buffer_size negative", [](auto& d) { d.entries["buffer_size"] = std::int64_t(-5); },
         "buffer_size"},
        {"buffer_size text", [](auto& d) { d.entries["buffer_size"] = other_value{}; },
         "buffer_size"},
        {"buffer_size over 1 GiB",
         [](auto& d) { d.entries["buffer_size"] = iface::blob_max_buffer_size + 1; }, "limit"},
        {"buffer_size beyond zlib's ratio",
         [S](auto& d) { d.entries["buffer_size"] = S * iface::blob_max_ratio + 1; }, "inflate"},
        {"buffer_size one more", [B](auto& d) { d.entries["buffer_size"] = B + 1; },
         "inflates to"},
        {"buffer_size one less", [B](auto& d) { d.entries["buffer_size"] = B - 1; },
         "damaged"},
        {"compressed_size missing", [](auto& d) { d.entries.erase("compressed_size"); },
         "compressed_size"},
        {"compressed_size 0", [](auto& d) { d.entries["compressed_size"] = std::int64_t(0); },
         "compressed_size"},
        {"compressed_size text", [](auto& d) { d.entries["compressed_size"] = other_value{}; },
         "compressed_size"},
        {"compressed_size beyond compressBound",
         [](auto& d) { d.entries["compressed_size"] = std::int64_t(M10); }, "does not fit"},
        {"compressed_size one more", [S](auto& d) { d.entries["compressed_size"] = S + 1; },
         "chunk \"0\""},
        {"compressed_size three less", [S](auto& d) { d.entries["compressed_size"] = S - 3; },
         "elements"},
        {"chunk missing", [](auto& d) { d.entries.erase("0"); }, "missing"},
        {"chunk not an array", [](auto& d) { d.entries["0"] = std::int64_t(7); },
         "not an array"},
        {"chunk short", [](auto& d) { d.chunk(0).pop_back(); }, "elements"},
        {"chunk long", [](auto& d) { d.chunk(0).push_back(0); }, "elements"},
        {"chunk length wrong", [](auto& d) { d.chunk(0)[0] -= 1; }, "holds"},
        {"chunk length not an integer", [](auto& d) { d.bad_elements.insert({"0", 0}); },
         "length"},
        {"word 2^24", [](auto& d) { d.chunk(0)[2] = std::int64_t(1) << 24; }, "out of range"},
        {"word negative", [](auto& d) { d.chunk(0)[2] = -1; }, "out of range"},
        {"word not an integer", [](auto& d) { d.bad_elements.insert({"0", 3}); },
         "not an integer"},
        {"last word 2^24", [](auto& d) { d.chunk(0).back() = std::int64_t(1) << 24; },
         "out of range"},
        {"garbage stream",
         [](auto& d) {
             Words& w = d.chunk(0);
             // Starts at 1 to keep the length element, and masks to 24 bits so that the words pass
             // the range check and zlib is what refuses them. For k = 1 the word is 0x3779b1.
             for (std::size_t k = 1; k < w.size(); ++k)
                 w[k] = std::int64_t((k * 2654435761u) & 0xffffff);
         },
         "damaged"},
        {"stream cut short",
         [](auto& d) {
             Words& w = d.chunk(0);
             // Zeroing the second half keeps the element count and the stated length right, so the
             // fault is found only by inflating.
             for (std::size_t k = w.size() / 2; k < w.size(); ++k)
                 w[k] = 0;
         },
         "damaged"},
    };

    // Control: the undamaged form reads, so each case below fails by its own damage.
    {
        const auto r = decode(fake_dictionary::written(stored));
        ASSERT_EQ(r.status, blob_read_status::ok) << r.message;
        ASSERT_EQ(r.data, blob);
    }
    for (const Case& c : cases) {
        // Each case starts from a fresh dictionary, so damage does not add up from one case to the
        // next.
        fake_dictionary d = fake_dictionary::written(stored);
        c.damage(d);
        const auto r = decode(d);
        EXPECT_EQ(r.status, blob_read_status::unreadable) << c.name;
        EXPECT_TRUE(r.data.empty()) << c.name;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.name << ": " << r.message;
    }

    // A chunk whose length is a multiple of 3 ends in a padding word that holds no byte of the
    // stream: it is checked all the same.
    std::size_t n = 100;
    // Lengthens the blob until its stream is a multiple of 3 bytes. A stream of 30 bytes, for
    // example, is stored in 12 elements: the length, ten full words and the padding word.
    while (iface::encode_blob(pattern_bytes(n)).compressed_size % 3 != 0)
        ++n;
    fake_dictionary padded = fake_dictionary::written(iface::encode_blob(pattern_bytes(n)));
    ASSERT_EQ(decode(padded).status, blob_read_status::ok);
    padded.chunk(0).back() = -1;
    const auto r = decode(padded);
    EXPECT_EQ(r.status, blob_read_status::unreadable);
    EXPECT_NE(r.message.find("out of range"), std::string::npos) << r.message;
}

// ---- the reader's limit ----

// A blob that would inflate beyond what the reader is prepared to hold is refused before a
// chunk is read or memory taken for it; one at the limit still comes back whole.
TEST(BlobLimit, ABlobBeyondTheLimitIsRefusedBeforeAnyChunkIsRead) {
    const Bytes blob = pattern_bytes(5000);
    const fake_dictionary d = fake_dictionary::written(iface::encode_blob(blob));
    // The limit is inclusive and applies to the blob's inflated size: 5000 passes for 5000 bytes,
    // 4999 does not.
    auto r = iface::decode_blob(d, 5000);
    ASSERT_EQ(r.status, blob_read_status::ok) << r.message;
    EXPECT_EQ(r.data, blob);

    r = iface::decode_blob(d, 4999);
    EXPECT_EQ(r.status, blob_read_status::unreadable);
    EXPECT_EQ(r.message, "\"buffer_size\" 5000 exceeds the limit of 4999 bytes");
    EXPECT_TRUE(r.data.empty());

    // The largest stream zlib can write for a 1 GiB blob (1 MB of zeros in the model), against
    // the default limit of a project: no chunk is asked for.
    sized_dictionary large;
    large.B = iface::blob_max_buffer_size;
    large.S = 1040000;
    r = iface::decode_blob(large, iface::blob_default_max_project_size);
    EXPECT_EQ(r.status, blob_read_status::unreadable);
    EXPECT_NE(r.message.find("exceeds the limit of " +
                             std::to_string(iface::blob_default_max_project_size)),
              std::string::npos)
        << r.message;
    // The version and the sizes may be asked for, but a key that starts with a digit would mean a
    // chunk was fetched before the refusal.
    for (const std::string& key : large.asked)
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(key[0]))) << "chunk " << key << " read";
}

// ---- handing the blob on ----

// A reader takes the blob's bytes in place: what it reads is the vector's own bytes, it can
// ask what remains (the project reader refuses counts the rest cannot hold), and the end is
// the blob's end.
TEST(BlobStream, ReadsTheBlobInPlace) {
    any_map map;
    map["name"] = std::string("Tree - 0");
    map["active"] = true;
    std::ostringstream out(std::ios::binary);
    iface::write(out, map);
    const std::string form = out.str();
    Bytes blob(form.begin(), form.end());

    // The stream reads from the vector's own storage, so the vector must outlive it and must not
    // be resized while it is in use.
    iface::blob_istream in(blob);
    EXPECT_EQ(iface::detail::remaining(in), std::optional<std::uint64_t>(blob.size()));
    // The "name" entry is written after "active", so the last byte of the form is the final 0 of
    // "Tree - 0".
    blob[blob.size() - 1] = 'X';  // the stream holds no copy: it sees the change
    any_map back;
    iface::read(in, back);
    EXPECT_EQ(boost::any_cast<std::string>(back.at("name")), "Tree - X");
    EXPECT_EQ(boost::any_cast<bool>(back.at("active")), true);
    EXPECT_EQ(iface::detail::remaining(in), std::optional<std::uint64_t>(0));
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(in.eof());

    // Seeking stays within the blob.
    iface::blob_istream again(blob);
    EXPECT_EQ(again.seekg(0, std::ios::end).tellg(), std::streampos(blob.size()));
    EXPECT_EQ(again.seekg(4).tellg(), std::streampos(4));
    EXPECT_EQ(again.get(), 6);  // the length of "active", the first key
    // A seek to before the start sets the fail state, so this stream gives nothing more until the
    // state is cleared.
    again.seekg(-1, std::ios::beg);
    EXPECT_TRUE(again.fail());
    const Bytes nothing;
    iface::blob_istream empty(nothing);
    EXPECT_EQ(empty.get(), std::char_traits<char>::eof());
}

// ---- zlib helpers ----

TEST(BlobZlib, UncompressWantsExactlyOneCompleteStream) {
    const Bytes blob = pattern_bytes(500);
    Bytes stream;
    ASSERT_TRUE(iface::compressBits(blob.data(), blob.size(), stream));
    ASSERT_FALSE(stream.empty());

    Bytes out(blob.size());
    // The size goes in as the room in the output and comes back as the number of bytes written. It
    // is set again before each call below.
    std::size_t n = out.size();
    EXPECT_TRUE(iface::uncompressBits(stream.data(), stream.size(), out.data(), n));
    EXPECT_EQ(n, blob.size());
    EXPECT_EQ(out, blob);

    Bytes trailing = stream;
    trailing.push_back(0);
    n = out.size();
    // The stream itself is complete here; the one byte left over after its end is what makes the
    // call fail.
    EXPECT_FALSE(iface::uncompressBits(trailing.data(), trailing.size(), out.data(), n));

    n = out.size();
    // A zlib stream ends with a four-byte checksum, so the missing byte costs no data, but the
    // stream counts as unfinished.
    EXPECT_FALSE(iface::uncompressBits(stream.data(), stream.size() - 1, out.data(), n));

    n = out.size() - 1;  // output does not fit
    EXPECT_FALSE(iface::uncompressBits(stream.data(), stream.size(), out.data(), n));

    n = 0;
    EXPECT_FALSE(iface::uncompressBits(stream.data(), stream.size(), out.data(), n));

    // No input gives success and an empty result, not the short stream zlib would write for it.
    // The vector still held the earlier stream, so it has to be cleared as well.
    EXPECT_TRUE(iface::compressBits(blob.data(), 0, stream));
    EXPECT_TRUE(stream.empty());
}

}  // namespace
