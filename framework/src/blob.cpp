#include "framework/blob.h"

#include <algorithm>
#include <limits>
#include <new>

#include <zlib.h>

namespace iface {

const char* const blob_key_version = "serialization_v";
const char* const blob_key_buffer_size = "buffer_size";
const char* const blob_key_compressed_size = "compressed_size";

namespace {

constexpr std::int64_t word_limit = std::int64_t(1) << 24;

// Element count of the chunk array of a chunk of c bytes.
std::size_t chunk_array_size(std::int64_t c) { return static_cast<std::size_t>(c / 3 + 2); }

// Writes the three bytes of `word` at `out`, dropping those at or past `end`.
void put_word(std::int64_t word, unsigned char* out, const unsigned char* end) {
    for (int b = 0; b < 3 && out + b < end; ++b)
        out[b] = static_cast<unsigned char>((word >> (8 * b)) & 0xff);
}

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

scalar read_scalar(const blob_dictionary& dictionary, const char* key) {
    const blob_entry e = dictionary.entry(key);
    scalar s;
    s.present = e.kind != blob_entry_kind::absent;
    s.is_integer = e.kind == blob_entry_kind::integer;
    s.value = s.is_integer ? e.integer : 0;
    return s;
}

std::int64_t compress_bound(std::int64_t length) {
    return static_cast<std::int64_t>(::compressBound(static_cast<uLong>(length)));
}

}  // namespace

std::string blob_chunk_key(std::size_t index) { return std::to_string(index); }

blob_error::blob_error(const std::string& what) : std::runtime_error(what) {}

// ---- zlib helpers ----

bool compressBits(const unsigned char* data, std::size_t length, std::vector<unsigned char>& out) {
    out.clear();
    if (length == 0)
        return true;
    if (length > std::numeric_limits<uLong>::max() / 2)
        return false;
    uLongf out_length = ::compressBound(static_cast<uLong>(length));
    out.resize(out_length);
    if (::compress(out.data(), &out_length, data, static_cast<uLong>(length)) != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(out_length);
    return true;
}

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
    const int rc = ::uncompress2(destination, &produced, data, &consumed);
    destination_length = produced;
    return rc == Z_OK && consumed == length;
}

// ---- chunk arrays ----

std::vector<std::int64_t> charBufferToArray(std::size_t count, const unsigned char* bytes) {
    std::vector<std::int64_t> array;
    array.reserve(count / 3 + 2);
    array.push_back(static_cast<std::int64_t>(count));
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
    for (std::size_t i = 1; i < array.size(); ++i)
        if (array[i] < 0 || array[i] >= word_limit)
            return false;
    unsigned char* const end = buffer + buffer_size;
    for (std::size_t i = 1; i < array.size(); ++i) {
        const std::size_t offset = 3 * (i - 1);
        if (offset >= buffer_size)
            break;
        put_word(array[i], buffer + offset, end);
    }
    return true;
}

// ---- chunk arithmetic ----

std::size_t blob_writer_chunk_count(std::int64_t compressed_size) {
    if (compressed_size == blob_chunk_bytes)
        return 1;
    return static_cast<std::size_t>(compressed_size / blob_chunk_bytes + 1);
}

std::size_t blob_reader_chunk_count(std::int32_t version, std::int64_t compressed_size) {
    std::int64_t n = compressed_size / blob_chunk_bytes;
    if (version != 1)
        n += 1;
    if (n <= 1 || compressed_size == blob_chunk_bytes)
        n = 1;
    return static_cast<std::size_t>(n);
}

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
        const std::size_t start = static_cast<std::size_t>(blob_chunk_bytes) * i;
        const auto length = static_cast<std::size_t>(blob_chunk_length(stored.compressed_size, n, i));
        stored.chunks.push_back(charBufferToArray(length, stream.data() + start));
    }
    return stored;
}

// ---- reading ----

blob_read_result decode_blob(const blob_dictionary& dictionary) {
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
        if (dictionary.entry(blob_chunk_key(0)).kind != blob_entry_kind::absent)
            return unreadable("chunk \"0\" is stored without sizes");
        blob_read_result r;
        const bool any = version.present || buffer_size.present || compressed_size.present;
        r.status = any ? blob_read_status::empty : blob_read_status::absent;
        return r;
    }

    if (B <= 0)
        return unreadable("\"buffer_size\" " + std::to_string(B) + " with \"compressed_size\" " +
                          std::to_string(S));
    if (B > blob_max_buffer_size)
        return unreadable("\"buffer_size\" " + std::to_string(B) + " exceeds the limit of " +
                          std::to_string(blob_max_buffer_size));
    if (S <= 0 || S > compress_bound(B))
        return unreadable("\"compressed_size\" " + std::to_string(S) +
                          " does not fit \"buffer_size\" " + std::to_string(B));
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
        if (c > blob_chunk_bytes)
            return unreadable("\"compressed_size\" " + std::to_string(S) + " needs more than " +
                              std::to_string(n) + " chunks");
        blob_entry e = dictionary.entry(key);
        if (e.kind == blob_entry_kind::absent)
            return unreadable("chunk \"" + key + "\" is missing");
        if (e.kind != blob_entry_kind::integer_array || !e.element)
            return unreadable("chunk \"" + key + "\" is not an array");
        if (e.length != chunk_array_size(c))
            return unreadable("chunk \"" + key + "\" has " + std::to_string(e.length) +
                              " elements, expected " + std::to_string(chunk_array_size(c)));
        std::int64_t head = 0;
        if (!e.element(0, head))
            return unreadable("chunk \"" + key + "\" has a length that is not an integer");
        if (head != c)
            return unreadable("chunk \"" + key + "\" holds " + std::to_string(head) +
                              " bytes, expected " + std::to_string(c));
        chunks.push_back(std::move(e));
    }

    try {
        std::vector<unsigned char> stream(static_cast<std::size_t>(S));
        std::size_t offset = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const blob_entry& e = chunks[i];
            const auto c = static_cast<std::size_t>(blob_chunk_length(S, n, i));
            unsigned char* const start = stream.data() + offset;
            for (std::size_t k = 1; k < e.length; ++k) {
                std::int64_t word = 0;
                if (!e.element(k, word))
                    return unreadable("chunk \"" + blob_chunk_key(i) + "\" element " +
                                      std::to_string(k) + " is not an integer");
                if (word < 0 || word >= word_limit)
                    return unreadable("chunk \"" + blob_chunk_key(i) + "\" element " +
                                      std::to_string(k) + " is out of range");
                put_word(word, start + 3 * (k - 1), start + c);
            }
            offset += c;
        }

        blob_read_result r;
        r.data.resize(static_cast<std::size_t>(B));
        std::size_t produced = r.data.size();
        if (!uncompressBits(stream.data(), stream.size(), r.data.data(), produced))
            return unreadable("the compressed stream is damaged");
        if (produced != r.data.size())
            return unreadable("the compressed stream inflates to " + std::to_string(produced) +
                              " bytes, expected " + std::to_string(B));
        r.status = blob_read_status::ok;
        return r;
    } catch (const std::bad_alloc&) {
        return unreadable("not enough memory for a blob of " + std::to_string(B) + " bytes");
    }
}

blob_entry stored_blob_dictionary::entry(const std::string& key) const {
    blob_entry e;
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
