#pragma once
// Stored form of the per-model data blob, free of the host.
//
// A product's per-model bytes (the blob) are kept in one attribute dictionary of the host
// model. The blob is compressed with zlib's one-call `compress` (a zlib stream, default
// level) and the stream is cut into chunks of at most 10,000,000 bytes. The dictionary holds:
//
//   "serialization_v"  2, the version of the stored form
//   "buffer_size"      B, the blob's byte count
//   "compressed_size"  S, the byte count of the zlib stream
//   "0", "1", ...      the chunks in order, each an array of integers (`charBufferToArray`):
//                      element 0 the chunk's byte count c, then floor(c / 3) + 1 words of
//                      three bytes each, 24-bit little-endian, bytes past the chunk's end 0.
//
// An empty blob is stored as an empty dictionary.
//
// `encode_blob` builds the complete set of entries before anything is written, so the caller
// can replace the old dictionary in one go. `decode_blob` reads the entries through
// `blob_dictionary`, which lets the caller answer lazily from the host's own dictionary.
// Every size read from the model is checked against the others and against fixed limits
// before memory is taken for it; a stored form that fails any check is `unreadable`, with a
// message naming the fault, and never yields partial bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <streambuf>
#include <stdexcept>
#include <string>
#include <vector>

namespace iface {

// Bytes per chunk of the compressed stream.
constexpr std::int64_t blob_chunk_bytes = 10000000;
// Version the writer stores under "serialization_v".
constexpr std::int32_t blob_serialization_version = 2;
// Largest blob that is written or read back (1 GiB).
constexpr std::int64_t blob_max_buffer_size = std::int64_t(1) << 30;
// Largest blob a product's per-model object is handed unless the product says otherwise
// (`product_identity::max_blob_size`): 64 MiB, far beyond a project of trees of parameter maps
// (a tree with an operation and two operands takes under 300 bytes).
constexpr std::int64_t blob_default_max_project_size = std::int64_t(64) << 20;
// Upper bound of zlib's compression ratio: no stream of S bytes inflates to more than
// 1032 x S bytes.
constexpr std::int64_t blob_max_ratio = 1032;

extern const char* const blob_key_version;          // "serialization_v"
extern const char* const blob_key_buffer_size;      // "buffer_size"
extern const char* const blob_key_compressed_size;  // "compressed_size"

// The key of chunk `index`: its index in decimal.
std::string blob_chunk_key(std::size_t index);

// ---- zlib helpers ----

// Compresses `length` bytes into `out` (resized to the compressed byte count). A length of
// 0 gives an empty `out`. Answers false, with `out` empty, when zlib fails.
bool compressBits(const unsigned char* data, std::size_t length, std::vector<unsigned char>& out);

// Decompresses `length` bytes into `destination`, which holds `destination_length` bytes;
// on return `destination_length` is the number of bytes produced. Answers true only when the
// input is exactly one complete zlib stream, with nothing after it, whose output fitted.
// A destination length of 0 does nothing and answers false.
bool uncompressBits(const unsigned char* data, std::size_t length, unsigned char* destination,
                    std::size_t& destination_length);

// ---- chunk arrays ----

// The chunk array of `count` bytes: [count, w0, w1, ...] with floor(count / 3) + 1 words,
// word k = byte 3k + 256 byte 3k+1 + 65536 byte 3k+2, bytes at or past `count` taken as 0.
std::vector<std::int64_t> charBufferToArray(std::size_t count, const unsigned char* bytes);

// Writes three bytes per element from element 1 on into `buffer`, least significant first;
// element 0 is ignored and bytes beyond `buffer_size` are dropped. Answers false, writing
// nothing, when an element from 1 on lies outside 0 .. 2^24 - 1.
bool arrayToCharBuffer(const std::vector<std::int64_t>& array, unsigned char* buffer,
                       std::size_t buffer_size);

// ---- chunk arithmetic ----

// Chunks the writer stores for a stream of S bytes: 1 when S is exactly one full chunk,
// otherwise S / 10,000,000 + 1 (the last chunk is then empty when S is a multiple of it).
std::size_t blob_writer_chunk_count(std::int64_t compressed_size);

// Chunks the reader takes: S / 10,000,000, plus 1 unless `version` is 1; at least 1, and 1
// when S is exactly one full chunk.
std::size_t blob_reader_chunk_count(std::int32_t version, std::int64_t compressed_size);

// Byte count of chunk `index` of `count` chunks: full chunks up to the last, which holds the
// rest of the S bytes (more than one chunk's worth when `count` is too small for S).
std::int64_t blob_chunk_length(std::int64_t compressed_size, std::size_t count, std::size_t index);

// ---- writing ----

// The complete set of entries for one blob. `buffer_size` 0 (with no chunks) means an empty
// blob: the dictionary is left empty.
struct stored_blob {
    std::int32_t version = blob_serialization_version;
    std::int64_t buffer_size = 0;
    std::int64_t compressed_size = 0;
    std::vector<std::vector<std::int64_t>> chunks;  // under "0", "1", ... in order

    bool empty() const { return buffer_size == 0; }
};

// A blob that cannot be stored: larger than `blob_max_buffer_size`, or zlib failed.
class blob_error : public std::runtime_error {
public:
    explicit blob_error(const std::string& what);
};

// Compresses and chunks `blob`. Throws `blob_error`.
stored_blob encode_blob(const std::vector<unsigned char>& blob);

// ---- reading ----

enum class blob_entry_kind {
    absent,         // no entry under the key
    integer,        // an integer within 64 bits
    integer_array,  // an array (its elements are asked for one by one)
    other,          // anything else, including integers beyond 64 bits
};

// What the dictionary holds under one key.
struct blob_entry {
    blob_entry_kind kind = blob_entry_kind::absent;
    std::int64_t integer = 0;  // when `integer`
    std::size_t length = 0;    // when `integer_array`: its element count
    // When `integer_array`: element i (below `length`); answers false when that element is
    // not an integer within 64 bits.
    std::function<bool(std::size_t i, std::int64_t& value)> element;
};

// Read access to the host's dictionary. Exceptions thrown by `entry` or by an element
// accessor pass through `decode_blob` unchanged.
class blob_dictionary {
public:
    virtual ~blob_dictionary() = default;
    virtual blob_entry entry(const std::string& key) const = 0;
};

enum class blob_read_status {
    absent,      // no blob entries at all (nothing was stored, or an empty blob)
    empty,       // sizes stored as 0 and no chunk: an empty blob
    ok,          // `data` holds the blob, exactly `buffer_size` bytes
    unreadable,  // the stored form is damaged; `message` names the fault, `data` is empty
};

struct blob_read_result {
    blob_read_status status = blob_read_status::absent;
    std::vector<unsigned char> data;
    std::string message;
};

// Reads the blob back. Never throws for bad data; see `blob_dictionary` for exceptions. A blob
// whose "buffer_size" exceeds `max_buffer_size` (or `blob_max_buffer_size`) is `unreadable`
// before any chunk is read. The stream is inflated straight from the chunks into `data`: the
// memory taken is the blob's size and a small constant.
blob_read_result decode_blob(const blob_dictionary& dictionary,
                             std::int64_t max_buffer_size = blob_max_buffer_size);

// ---- handing the blob on ----

// A binary input stream over bytes held elsewhere, such as the blob `set_file_data` is handed:
// a reader takes the blob's bytes in place, without a copy of them. It can seek (and so tell
// a reader how many bytes remain). The bytes must outlive the stream and stay unchanged.
class blob_istream : public std::istream {
public:
    blob_istream(const unsigned char* data, std::size_t size);
    explicit blob_istream(const std::vector<unsigned char>& data)
        : blob_istream(data.data(), data.size()) {}

private:
    class buffer : public std::streambuf {
    public:
        buffer(const unsigned char* data, std::size_t size);

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir way,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    };
    buffer m_buffer;
};

// A `blob_dictionary` over a `stored_blob`, as if the entries had been written into an
// empty dictionary.
class stored_blob_dictionary : public blob_dictionary {
public:
    explicit stored_blob_dictionary(const stored_blob& stored) : m_stored(stored) {}
    blob_entry entry(const std::string& key) const override;

private:
    const stored_blob& m_stored;
};

}  // namespace iface
