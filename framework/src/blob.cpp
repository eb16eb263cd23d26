/*
 * Turns a byte blob into integer dictionary entries and back. Writing compresses the blob as one
 * zlib stream, cuts the stream into chunks and packs each chunk into an array: its byte count,
 * then words of three bytes. Reading goes the other way, but first checks the stored sizes and the
 * shape of every chunk against each other, and only then inflates, pulling bytes from the words as
 * zlib asks for them. Both directions take their chunk lengths from one function, so the layouts
 * agree. A small read-only stream over memory and a dictionary view of an encoded blob complete
 * the round trip.
 */
#include "framework/blob.h"

#include <algorithm>
#include <limits>
#include <new>

#include <zlib.h>

namespace iface {

// decode_blob casts the checked buffer size to uInt for avail_out; this bound keeps that cast from
// cutting the number.
static_assert(blob_max_buffer_size <= std::numeric_limits<uInt>::max(),
              "a blob is inflated in one output buffer that zlib can address");

const char* const blob_key_version = "serialization_v";
const char* const blob_key_buffer_size = "buffer_size";
const char* const blob_key_compressed_size = "compressed_size";

namespace {

// One past the largest word: three bytes fill 24 bits, so a valid word lies in 0 to 16777215.
constexpr std::int64_t word_limit = std::int64_t(1) << 24;

// Element count of the chunk array of a chunk of c bytes.
std::size_t chunk_array_size(std::int64_t c) { return static_cast<std::size_t>(c / 3 + 2); }

// Writes the three bytes of `word` at `out`, dropping those at or past `end`.
void put_word(std::int64_t word, unsigned char* out, const unsigned char* end) {
    // For a chunk of 7 bytes the third word starts at offset 6, so only its lowest byte is
    // written.
    for (int b = 0; b < 3 && out + b < end; ++b)
        out[b] = static_cast<unsigned char>((word >> (8 * b)) & 0xff);
}

// Failures of decode_blob leave through a fresh result, so a partly inflated buffer is never
// handed out with them.
blob_read_result unreadable(std::string message) {
    blob_read_result r;
    r.status = blob_read_status::unreadable;
    r.message = std::move(message);
    return r;
}

// One scalar entry read as an integer; `missing` stands for an absent entry.
struct scalar {
    bool present = false;
    bool is_integer = false;
    std::int64_t value = 0;
};

// Reads a missing entry and one of another kind both as 0; only the two flags tell them from a
// stored 0. A missing version therefore counts as version 0.
scalar read_scalar(const blob_dictionary& dictionary, const char* key) {
    const blob_entry e = dictionary.entry(key);
    scalar s;
    s.present = e.kind != blob_entry_kind::absent;
    s.is_integer = e.kind == blob_entry_kind::integer;
    s.value = s.is_integer ? e.integer : 0;
    return s;
}

// Input handed to zlib per call while a blob is inflated.
constexpr std::size_t inflate_piece_bytes = 64 * 1024;

// The bytes of the compressed stream as the chunks hold them, word by word: chunk i gives its
// first `blob_chunk_length` bytes, three per word from element 1 on, least significant first.
// Every word is checked as it is reached, the padding word of a chunk whose length is a
// multiple of 3 included.
class chunk_bytes {
public:
    // Keeps a reference to the chunks, which must outlive this reader; words are fetched through
    // their `element` functions only when a byte of them is needed.
    chunk_bytes(const std::vector<blob_entry>& chunks, std::int64_t compressed_size)
        : m_chunks(chunks), m_compressed_size(compressed_size) {}

    // Up to `capacity` further bytes into `out`; answers their count. A word that is not an
    // integer of 24 bits stops the reading with `fault` naming it.
    std::size_t read(unsigned char* out, std::size_t capacity, std::string& fault) {
        std::size_t n = 0;
        while (n < capacity) {
            // at_end also steps over finished chunks, so after it m_position lies inside a chunk.
            // It answers false both for "more to read" and for a bad padding word, hence the
            // second test.
            if (at_end(fault) || !fault.empty())
                return n;
            // A word is loaded at every third byte and kept in m_word between calls, because a
            // read may stop in mid-word: the 65536 bytes of a full piece are no multiple of 3.
            if (m_position % 3 == 0 && !load_word(fault))
                return n;
            // Byte 4 of a chunk, for example, is in element 4 / 3 + 1 = 2, at bits 8 to 15.
            out[n++] = static_cast<unsigned char>((m_word >> (8 * (m_position % 3))) & 0xff);
            ++m_position;
        }
        return n;
    }

    // True when every chunk has given its bytes (passing over the ends of chunks, whose
    // padding word is checked); false also when a padding word sets `fault`.
    bool at_end(std::string& fault) {
        // A loop and not a single step, since a chunk may be empty: a stream of exactly two full
        // chunks is written with a third chunk of length 0.
        while (m_chunk < m_chunks.size() && m_position == length()) {
            // At the end of a 6-byte chunk this loads element 3, the padding word. It must be an
            // integer of 24 bits, but its value is not used.
            if (m_position % 3 == 0 && !load_word(fault))
                return false;
            ++m_chunk;
            m_position = 0;
        }
        return m_chunk == m_chunks.size();
    }

private:
    std::int64_t length() const {
        return blob_chunk_length(m_compressed_size, m_chunks.size(), m_chunk);
    }

    // The word that holds byte m_position of the chunk.
    bool load_word(std::string& fault) {
        // Element 0 is the byte count of the chunk, so the data words start at element 1.
        const std::size_t k = static_cast<std::size_t>(m_position / 3) + 1;
        if (!m_chunks[m_chunk].element(k, m_word)) {
            fault = "chunk \"" + blob_chunk_key(m_chunk) + "\" element " + std::to_string(k) +
                    " is not an integer";
            return false;
        }
        if (m_word < 0 || m_word >= word_limit) {
            fault = "chunk \"" + blob_chunk_key(m_chunk) + "\" element " + std::to_string(k) +
                    " is out of range";
            return false;
        }
        return true;
    }

    const std::vector<blob_entry>& m_chunks;
    const std::int64_t m_compressed_size;
    std::size_t m_chunk = 0;
    std::int64_t m_position = 0;  // within the chunk
    std::int64_t m_word = 0;      // the word that holds byte m_position
};

// A zlib inflate stream, ended when this goes.
class inflater {
public:
    // inflateInit reads the allocator and input fields of the stream, so m_stream has to be zeroed
    // before; its member initialiser does that ahead of this body.
    inflater() { m_ready = ::inflateInit(&m_stream) == Z_OK; }
    ~inflater() {
        if (m_ready)
            ::inflateEnd(&m_stream);
    }
    // A copy would end the same zlib state twice.
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;
    bool ready() const { return m_ready; }
    z_stream& stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

std::int64_t compress_bound(std::int64_t length) {
    return static_cast<std::int64_t>(::compressBound(static_cast<uLong>(length)));
}

}  // namespace

std::string blob_chunk_key(std::size_t index) { return std::to_string(index); }

blob_error::blob_error(const std::string& what) : std::runtime_error(what) {}

// ---- zlib helpers ----

bool compressBits(const unsigned char* data, std::size_t length, std::vector<unsigned char>& out) {
    // An empty input succeeds with an empty output, not with a zlib stream that holds nothing.
    out.clear();
    if (length == 0)
        return true;
    // uLong may have only 32 bits; half its range leaves room for the margin that compressBound
    // adds, so neither the cast nor the bound can wrap.
    if (length > std::numeric_limits<uLong>::max() / 2)
        return false;
    uLongf out_length = ::compressBound(static_cast<uLong>(length));
    out.resize(out_length);
    // out_length goes in as the room available and comes back as the bytes written, which is why
    // the vector is resized again afterwards.
    if (::compress(out.data(), &out_length, data, static_cast<uLong>(length)) != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(out_length);
    return true;
}

// destination_length is the room on entry and the count of bytes produced on return, after a
// failed run of zlib too. A room of zero is refused at once.
bool uncompressBits(const unsigned char* data, std::size_t length, unsigned char* destination,
                    std::size_t& destination_length) {
    if (destination_length == 0)
        return false;
    if (length > std::numeric_limits<uLong>::max() ||
        destination_length > std::numeric_limits<uLongf>::max()) {
        destination_length = 0;
        return false;
    }
    uLongf produced = static_cast<uLongf>(destination_length);
    uLong consumed = static_cast<uLong>(length);
    // uncompress2 sets `consumed` to the input bytes it used. Comparing it with the length refuses
    // data that has further bytes after the end of the stream.
    const int rc = ::uncompress2(destination, &produced, data, &consumed);
    destination_length = produced;
    return rc == Z_OK && consumed == length;
}

// ---- chunk arrays ----

std::vector<std::int64_t> charBufferToArray(std::size_t count, const unsigned char* bytes) {
    // The bytes 1, 2, 3, 4 become {4, 197121, 4}: the count, then 1 + 2 * 256 + 3 * 65536, then
    // the last byte alone.
    std::vector<std::int64_t> array;
    array.reserve(count / 3 + 2);
    array.push_back(static_cast<std::int64_t>(count));
    // The `<=` adds a padding word of 0 when count is a multiple of 3, so 3 bytes give three
    // elements. decode_blob relies on this size, count / 3 + 2.
    for (std::size_t k = 0; k <= count / 3; ++k) {
        std::int64_t word = 0;
        for (std::size_t b = 0; b < 3; ++b) {
            const std::size_t i = 3 * k + b;
            if (i < count)
                word |= std::int64_t(bytes[i]) << (8 * b);
        }
        array.push_back(word);
    }
    return array;
}

bool arrayToCharBuffer(const std::vector<std::int64_t>& array, unsigned char* buffer,
                       std::size_t buffer_size) {
    // All words are checked before the first is written, so a refused array leaves the buffer
    // untouched. Element 0 is not looked at: buffer_size alone decides how much is written.
    for (std::size_t i = 1; i < array.size(); ++i)
        if (array[i] < 0 || array[i] >= word_limit)
            return false;
    unsigned char* const end = buffer + buffer_size;
    for (std::size_t i = 1; i < array.size(); ++i) {
        const std::size_t offset = 3 * (i - 1);
        // Words beyond the buffer, such as the padding word, are left out. An array that is too
        // short is no failure either; the rest of the buffer keeps its old bytes.
        if (offset >= buffer_size)
            break;
        put_word(array[i], buffer + offset, end);
    }
    return true;
}

// ---- chunk arithmetic ----

std::size_t blob_writer_chunk_count(std::int64_t compressed_size) {
    // One full chunk stays one chunk, but any larger exact multiple gets an empty chunk at its
    // end: two full chunks of data are written as three.
    if (compressed_size == blob_chunk_bytes)
        return 1;
    return static_cast<std::size_t>(compressed_size / blob_chunk_bytes + 1);
}

std::size_t blob_reader_chunk_count(std::int32_t version, std::int64_t compressed_size) {
    std::int64_t n = compressed_size / blob_chunk_bytes;
    // Version 1 has no extra chunk for the remainder: two full chunks are read as two, where the
    // other versions expect a third, empty one. For those versions the result equals
    // blob_writer_chunk_count.
    if (version != 1)
        n += 1;
    // Lifts the 0 that version 1 gives for a short stream to 1, and keeps a stream of exactly one
    // chunk at 1 for every version.
    if (n <= 1 || compressed_size == blob_chunk_bytes)
        n = 1;
    return static_cast<std::size_t>(n);
}

// All chunks but the last are full and the last takes the rest. With a count too small for the
// size the rest exceeds blob_chunk_bytes, which decode_blob tests for. The count must be at least
// 1.
std::int64_t blob_chunk_length(std::int64_t compressed_size, std::size_t count, std::size_t index) {
    if (index + 1 < count)
        return blob_chunk_bytes;
    return compressed_size - blob_chunk_bytes * static_cast<std::int64_t>(count - 1);
}

// ---- writing ----

stored_blob encode_blob(const std::vector<unsigned char>& blob) {
    stored_blob stored;
    if (blob.empty())
        return stored;
    // The same ceiling holds in decode_blob, so a larger blob could be stored but not read back.
    if (static_cast<std::int64_t>(blob.size()) > blob_max_buffer_size)
        throw blob_error("blob of " + std::to_string(blob.size()) + " bytes exceeds the limit of " +
                         std::to_string(blob_max_buffer_size) + " bytes");

    std::vector<unsigned char> stream;
    if (!compressBits(blob.data(), blob.size(), stream))
        throw blob_error("zlib could not compress the blob");

    stored.buffer_size = static_cast<std::int64_t>(blob.size());
    stored.compressed_size = static_cast<std::int64_t>(stream.size());
    const std::size_t n = blob_writer_chunk_count(stored.compressed_size);
    stored.chunks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // For an empty last chunk this is the end of the stream; charBufferToArray then reads no
        // byte and gives only the count 0 and a padding word.
        const std::size_t start = static_cast<std::size_t>(blob_chunk_bytes) * i;
        const auto length = static_cast<std::size_t>(blob_chunk_length(stored.compressed_size, n, i));
        stored.chunks.push_back(charBufferToArray(length, stream.data() + start));
    }
    return stored;
}

// ---- reading ----

blob_read_result decode_blob(const blob_dictionary& dictionary, std::int64_t max_buffer_size) {
    // A caller can lower the limit but not raise it above blob_max_buffer_size.
    const std::int64_t limit = std::min(max_buffer_size, blob_max_buffer_size);
    const scalar version = read_scalar(dictionary, blob_key_version);
    const scalar buffer_size = read_scalar(dictionary, blob_key_buffer_size);
    const scalar compressed_size = read_scalar(dictionary, blob_key_compressed_size);

    if (version.present && !version.is_integer)
        return unreadable("\"serialization_v\" is not an integer");
    if (version.value < 0 || version.value > blob_serialization_version)
        return unreadable("unknown \"serialization_v\" " + std::to_string(version.value));
    if (buffer_size.present && !buffer_size.is_integer)
        return unreadable("\"buffer_size\" is not an integer");
    if (compressed_size.present && !compressed_size.is_integer)
        return unreadable("\"compressed_size\" is not an integer");

    const std::int64_t B = buffer_size.value;
    const std::int64_t S = compressed_size.value;

    // Nothing stored: no sizes and no chunk.
    if (B == 0 && S == 0) {
        // A chunk without sizes means that entries were lost, so it is reported as unreadable and
        // not taken for an empty blob.
        if (dictionary.entry(blob_chunk_key(0)).kind != blob_entry_kind::absent)
            return unreadable("chunk \"0\" is stored without sizes");
        blob_read_result r;
        // With none of the three scalars there, the blob was not stored at all; with at least one,
        // it was stored as empty.
        const bool any = version.present || buffer_size.present || compressed_size.present;
        r.status = any ? blob_read_status::empty : blob_read_status::absent;
        return r;
    }

    if (B <= 0)
        return unreadable("\"buffer_size\" " + std::to_string(B) + " with \"compressed_size\" " +
                          std::to_string(S));
    if (B > limit)
        return unreadable("\"buffer_size\" " + std::to_string(B) + " exceeds the limit of " +
                          std::to_string(limit) + " bytes");
    // B is positive and within the limit here, so this also bounds S, and with it the number of
    // chunks looked up below.
    if (S <= 0 || S > compress_bound(B))
        return unreadable("\"compressed_size\" " + std::to_string(S) +
                          " does not fit \"buffer_size\" " + std::to_string(B));
    // S is positive and bounded by now, so the product is not formed from an arbitrary stored
    // number.
    if (B > S * blob_max_ratio)
        return unreadable("\"buffer_size\" " + std::to_string(B) +
                          " is more than zlib can inflate from " + std::to_string(S) + " bytes");

    // Check every chunk's shape before taking memory for the stream.
    const std::size_t n = blob_reader_chunk_count(static_cast<std::int32_t>(version.value), S);
    std::vector<blob_entry> chunks;
    chunks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string key = blob_chunk_key(i);
        const std::int64_t c = blob_chunk_length(S, n, i);
        // Reached when version 1 meets a size that is no multiple of a chunk: two and a half
        // chunks give n = 2 and a last chunk of one and a half.
        if (c > blob_chunk_bytes)
            return unreadable("\"compressed_size\" " + std::to_string(S) + " needs more than " +
                              std::to_string(n) + " chunks");
        blob_entry e = dictionary.entry(key);
        if (e.kind == blob_entry_kind::absent)
            return unreadable("chunk \"" + key + "\" is missing");
        if (e.kind != blob_entry_kind::integer_array || !e.element)
            return unreadable("chunk \"" + key + "\" is not an array");
        // A chunk of 7 bytes needs 4 elements: the count and the words for bytes 0 to 2, 3 to 5
        // and 6.
        if (e.length != chunk_array_size(c))
            return unreadable("chunk \"" + key + "\" has " + std::to_string(e.length) +
                              " elements, expected " + std::to_string(chunk_array_size(c)));
        std::int64_t head = 0;
        if (!e.element(0, head))
            return unreadable("chunk \"" + key + "\" has a length that is not an integer");
        // The array size alone cannot settle the length, as 6, 7 and 8 bytes all take 4 elements.
        if (head != c)
            return unreadable("chunk \"" + key + "\" holds " + std::to_string(head) +
                              " bytes, expected " + std::to_string(c));
        // The entry keeps its `element` function, and the words are read through it during
        // inflation, so the data behind the dictionary must not change until then.
        chunks.push_back(std::move(e));
    }

    // The stream is inflated straight from the chunks' words into the blob's own buffer, a
    // small piece of input at a time: the blob is the only large allocation.
    chunk_bytes input_bytes(chunks, S);
    inflater zlib;
    if (!zlib.ready())
        return unreadable("zlib could not start inflating");
    blob_read_result r;
    try {
        // B comes from the stored data, so a failed allocation is answered as an unreadable blob
        // instead of an exception.
        r.data.resize(static_cast<std::size_t>(B));
    } catch (const std::bad_alloc&) {
        return unreadable("not enough memory for a blob of " + std::to_string(B) + " bytes");
    }
    z_stream& z = zlib.stream();
    z.next_out = r.data.data();
    // Exactly B bytes of room: a stream that holds more fills the buffer and then makes no
    // progress, which ends the loop below as damaged.
    z.avail_out = static_cast<uInt>(B);
    std::vector<unsigned char> piece(inflate_piece_bytes);
    std::string fault;
    for (;;) {
        if (z.avail_in == 0) {
            const std::size_t got = input_bytes.read(piece.data(), piece.size(), fault);
            // The fault is tested before the piece is used, so the bytes read ahead of a bad word
            // are not inflated.
            if (!fault.empty())
                return unreadable(fault);
            z.next_in = piece.data();
            z.avail_in = static_cast<uInt>(got);
        }
        const int rc = ::inflate(&z, Z_NO_FLUSH);
        // zlib reports the end of the stream only after its checksum over the inflated bytes has
        // matched.
        if (rc == Z_STREAM_END)
            break;
        // No progress (the output is full or the input ran out before the stream's end), or
        // data that is no zlib stream.
        if (rc != Z_OK)
            return unreadable("the compressed stream is damaged");
    }
    // Exactly one stream: nothing may follow it.
    if (z.avail_in != 0 || !input_bytes.at_end(fault))
        return unreadable(fault.empty() ? "the compressed stream is damaged" : fault);
    const std::int64_t produced = B - static_cast<std::int64_t>(z.avail_out);
    if (produced != B)
        return unreadable("the compressed stream inflates to " + std::to_string(produced) +
                          " bytes, expected " + std::to_string(B));
    r.status = blob_read_status::ok;
    return r;
}

// ---- handing the blob on ----

blob_istream::buffer::buffer(const unsigned char* data, std::size_t size) {
    // The get area is only ever read from.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    // Nothing is copied, so the memory must outlive the stream.
    setg(begin, begin, begin + size);
}

blob_istream::buffer::pos_type blob_istream::buffer::seekoff(off_type offset,
                                                             std::ios_base::seekdir way,
                                                             std::ios_base::openmode which) {
    // There is no put area: a seek that names the output side fails, even together with the input
    // side.
    if (!(which & std::ios_base::in) || (which & std::ios_base::out))
        return pos_type(off_type(-1));
    off_type base = 0;
    if (way == std::ios_base::cur)
        base = gptr() - eback();
    else if (way == std::ios_base::end)
        base = egptr() - eback();
    else if (way != std::ios_base::beg)
        return pos_type(off_type(-1));
    const off_type size = egptr() - eback();
    // Comparing against the distances to both ends avoids forming base + offset, which could
    // overflow. With 10 bytes and the position at 4, offsets from -4 to 6 pass; 6 gives the end
    // itself.
    if (offset < -base || offset > size - base)
        return pos_type(off_type(-1));
    setg(eback(), eback() + base + offset, egptr());
    return pos_type(base + offset);
}

blob_istream::buffer::pos_type blob_istream::buffer::seekpos(pos_type position,
                                                             std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

blob_istream::blob_istream(const unsigned char* data, std::size_t size)
    : std::istream(nullptr), m_buffer(data, size) {
    // The istream base is built before m_buffer exists, so it starts without a buffer and in a bad
    // state; setting the buffer here also clears that state.
    rdbuf(&m_buffer);
}

blob_entry stored_blob_dictionary::entry(const std::string& key) const {
    blob_entry e;
    // An empty blob has no entries, not even a version: every key gets the default entry.
    if (m_stored.empty())
        return e;
    auto integer = [&e](std::int64_t v) {
        e.kind = blob_entry_kind::integer;
        e.integer = v;
    };
    if (key == blob_key_version) {
        integer(m_stored.version);
    } else if (key == blob_key_buffer_size) {
        integer(m_stored.buffer_size);
    } else if (key == blob_key_compressed_size) {
        integer(m_stored.compressed_size);
    } else {
        for (std::size_t i = 0; i < m_stored.chunks.size(); ++i) {
            if (key != blob_chunk_key(i))
                continue;
            const std::vector<std::int64_t>* array = &m_stored.chunks[i];
            e.kind = blob_entry_kind::integer_array;
            e.length = array->size();
            // Holds a pointer into the stored chunks, so the entry is valid only while they live
            // unchanged. The index is not checked; callers keep it below e.length, as decode_blob
            // does by comparing the length first.
            e.element = [array](std::size_t k, std::int64_t& v) {
                v = (*array)[k];
                return true;
            };
            break;
        }
    }
    return e;
}

}  // namespace iface
