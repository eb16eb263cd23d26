// Reads arbitrary bytes as the dictionary of a stored blob and decodes it. Decoding must never
// crash or take memory out of proportion to the input; a blob that reads must have exactly
// its stored size. The input bytes are also written as a blob and must read back unchanged.
//
// Input layout (little-endian; missing bytes read as 0):
//   flags        1 byte: bit 0/1/2 "serialization_v"/"buffer_size"/"compressed_size" present,
//                bit 3/4/5 the same entry is a non-integer
//   version      1 byte, signed
//   buffer_size  4 bytes, compressed_size 4 bytes
//   chunks       1 byte: number of chunk entries "0", "1", ...
//   per chunk:   kind 1 byte (0 array, 1 absent, 2 integer, 3 other; bit 7: element 1 is
//                not an integer), element count 4 bytes, element 0 as 4 bytes signed, then
//                3 bytes per further element; the count is cut to the bytes that remain.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "framework/blob.h"

namespace {

struct reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    std::size_t remaining() const { return size - pos; }
    std::uint32_t bytes(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos)
            if (pos < size)
                v |= std::uint32_t(data[pos]) << (8 * i);
        if (pos > size)
            pos = size;
        return v;
    }
};

struct fuzz_entry {
    iface::blob_entry_kind kind = iface::blob_entry_kind::absent;
    std::int64_t integer = 0;
    std::vector<std::int64_t> words;
    bool bad_element = false;
};

class fuzz_dictionary : public iface::blob_dictionary {
public:
    std::map<std::string, fuzz_entry> entries;

    iface::blob_entry entry(const std::string& key) const override {
        iface::blob_entry e;
        const auto it = entries.find(key);
        if (it == entries.end())
            return e;
        const fuzz_entry* f = &it->second;
        e.kind = f->kind;
        e.integer = f->integer;
        if (f->kind == iface::blob_entry_kind::integer_array) {
            e.length = f->words.size();
            e.element = [f](std::size_t k, std::int64_t& v) {
                if (k >= f->words.size())
                    std::abort();  // the decoder asked past the length it was given
                if (f->bad_element && k == 1)
                    return false;
                v = f->words[k];
                return true;
            };
        }
        return e;
    }
};

void scalar(fuzz_dictionary& d, const char* key, bool present, bool other, std::int64_t v) {
    if (!present)
        return;
    fuzz_entry& e = d.entries[key];
    e.kind = other ? iface::blob_entry_kind::other : iface::blob_entry_kind::integer;
    e.integer = v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in{data, size};
    const std::uint32_t flags = in.bytes(1);
    const auto version = static_cast<std::int8_t>(in.bytes(1));
    const std::uint32_t buffer_size = in.bytes(4);
    const std::uint32_t compressed_size = in.bytes(4);
    const std::uint32_t chunk_count = in.bytes(1);

    fuzz_dictionary d;
    scalar(d, iface::blob_key_version, flags & 1, flags & 8, version);
    scalar(d, iface::blob_key_buffer_size, flags & 2, flags & 16, buffer_size);
    scalar(d, iface::blob_key_compressed_size, flags & 4, flags & 32, compressed_size);
    for (std::uint32_t i = 0; i < chunk_count; ++i) {
        const std::uint32_t kind = in.bytes(1);
        const std::uint32_t count = in.bytes(4);
        const auto head = static_cast<std::int32_t>(in.bytes(4));
        fuzz_entry e;
        switch (kind & 3) {
        case 0: {
            e.kind = iface::blob_entry_kind::integer_array;
            e.bad_element = (kind & 0x80) != 0;
            if (count > 0)
                e.words.push_back(head);
            const std::size_t words = std::min<std::size_t>(count > 0 ? count - 1 : 0, in.remaining() / 3);
            for (std::size_t k = 0; k < words; ++k)
                e.words.push_back(in.bytes(3));
            break;
        }
        case 1:
            continue;
        case 2:
            e.kind = iface::blob_entry_kind::integer;
            e.integer = head;
            break;
        default:
            e.kind = iface::blob_entry_kind::other;
            break;
        }
        d.entries[iface::blob_chunk_key(i)] = std::move(e);
    }

    const iface::blob_read_result r = iface::decode_blob(d);
    if (r.status == iface::blob_read_status::ok) {
        if (!(flags & 2) || r.data.size() != buffer_size)
            std::abort();
    } else if (!r.data.empty()) {
        std::abort();
    }

    // The input itself as a blob: written and read back, it must come back unchanged.
    const std::vector<unsigned char> blob(data, data + size);
    const iface::stored_blob stored = iface::encode_blob(blob);
    const iface::blob_read_result back = iface::decode_blob(iface::stored_blob_dictionary(stored));
    const auto expected = blob.empty() ? iface::blob_read_status::absent : iface::blob_read_status::ok;
    if (back.status != expected || back.data != blob)
        std::abort();
    return 0;
}
