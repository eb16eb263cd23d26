// The per-model data blob in the host model: the host side of the blob codec.
//
// Writing builds every entry (the chunk arrays included) as Ruby values first and only then
// replaces the old dictionary, so a blob that cannot be encoded leaves the stored one untouched.
// Reading checks the stored form completely before anything is handed on; an unreadable blob
// is logged and kept in the model (see `SketchUpExtensionModel::write_file`).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/blob.h"
#include "framework/host_interface.h"
#include "framework/sketchup_extension_model.h"

namespace {

// A Ruby variable kept alive by the garbage collector while this object lives.
class gc_guard {
public:
    explicit gc_guard(VALUE value) : m_value(value) { iface::gc_register(&m_value); }
    ~gc_guard() { iface::gc_unregister(&m_value); }
    gc_guard(const gc_guard&) = delete;
    gc_guard& operator=(const gc_guard&) = delete;
    VALUE get() const { return m_value; }

private:
    VALUE m_value;
};

// The host's dictionary as the codec reads it. Every value read is kept referenced until the
// reading is over: the host may answer a fresh copy for each `[]`.
class host_blob_dictionary : public iface::blob_dictionary {
public:
    explicit host_blob_dictionary(VALUE dictionary)
        : m_dictionary(dictionary), m_read(iface::array_new({})) {}

    iface::blob_entry entry(const std::string& key) const override {
        const VALUE value = iface::call(m_dictionary.get(), "[]", {iface::str_new(key)});
        iface::call(m_read.get(), "push", {value});
        iface::blob_entry e;
        long long integer = 0;
        if (iface::is_nil(value)) {
            e.kind = iface::blob_entry_kind::absent;
        } else if (iface::integer_value(value, integer)) {
            e.kind = iface::blob_entry_kind::integer;
            e.integer = integer;
        } else if (iface::is_array(value)) {
            e.kind = iface::blob_entry_kind::integer_array;
            e.length = static_cast<std::size_t>(iface::array_length(value));
            e.element = [value](std::size_t i, std::int64_t& out) {
                long long v = 0;
                if (!iface::array_integer_at(value, static_cast<long>(i), v))
                    return false;
                out = v;
                return true;
            };
        } else {
            e.kind = iface::blob_entry_kind::other;
        }
        return e;
    }

private:
    gc_guard m_dictionary;
    gc_guard m_read;
};

// What the model's dictionary holds: the three sizes, and the length and a hash of the words of
// each chunk the writer would store (absent entries count as -1, anything else as -2). Reading
// the words costs far less than compressing the blob; a dictionary that the host changed, for
// example by undoing, does not match.
std::vector<std::int64_t> stored_fingerprint(const iface::blob_dictionary& dictionary) {
    std::vector<std::int64_t> print;
    auto add = [&](const std::string& key) {
        const iface::blob_entry e = dictionary.entry(key);
        if (e.kind == iface::blob_entry_kind::integer) {
            print.push_back(e.integer);
        } else if (e.kind == iface::blob_entry_kind::integer_array) {
            std::uint64_t h = 14695981039346656037ull;
            for (std::size_t i = 0; i < e.length; ++i) {
                std::int64_t word = -1;
                if (!e.element(i, word))
                    word = -1;
                h = (h ^ static_cast<std::uint64_t>(word)) * 1099511628211ull;
            }
            print.push_back(static_cast<std::int64_t>(e.length));
            print.push_back(static_cast<std::int64_t>(h));
        } else {
            print.push_back(e.kind == iface::blob_entry_kind::absent ? -1 : -2);
        }
    };
    add(iface::blob_key_version);
    add(iface::blob_key_buffer_size);
    add(iface::blob_key_compressed_size);
    const std::int64_t s = print[2];
    if (s >= 0 && s <= iface::blob_max_buffer_size) {
        const std::size_t n = iface::blob_writer_chunk_count(s);
        for (std::size_t i = 0; i < n; ++i)
            add(iface::blob_chunk_key(i));
    }
    return print;
}

std::size_t blob_hash(const std::vector<unsigned char>& data) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace

// The model keeps an unreadable blob until the project is changed: while the blob that the
// object would write is still the one it gave right after the failed read (its project as made
// from nothing), writing is skipped; the first different blob replaces the stored one.
//
// A blob is compressed and stored only when it differs from the one this object last read from
// or wrote into the model, or when the model's dictionary no longer looks as it was left then:
// a large, unchanged project costs no compression at every save.
void SketchUpExtensionModel::write_file() {
    if (!model_valid())
        return;
    std::vector<unsigned char> data;
    get_file_data(data);
    if (m_blob_unreadable) {
        if (data == m_unread_baseline)
            return;
        m_blob_unreadable = false;
        m_unread_baseline.clear();
        m_extension->log("the unreadable blob of the model is replaced by the changed project");
    }

    const VALUE name = iface::str_new(m_extension->dictionary_name());
    const std::size_t hash = blob_hash(data);
    if (m_stored.known && m_stored.size == data.size() && m_stored.hash == hash) {
        const VALUE current = iface::call(m_model, "attribute_dictionary", {name, iface::host_false});
        if (!iface::is_nil(current) &&
            stored_fingerprint(host_blob_dictionary(current)) == m_stored.fingerprint)
            return;
    }
    m_stored = stored_state();

    const iface::stored_blob stored = iface::encode_blob(data);
    // [key, value] pairs in the order they are stored.
    gc_guard entries(iface::array_new({}));
    auto add = [&](const std::string& key, VALUE value) {
        iface::call(entries.get(), "push", {iface::array_new({iface::str_new(key), value})});
    };
    if (!stored.empty()) {
        add(iface::blob_key_version, iface::int_new(stored.version));
        add(iface::blob_key_buffer_size, iface::int_new(stored.buffer_size));
        add(iface::blob_key_compressed_size, iface::int_new(stored.compressed_size));
        for (std::size_t i = 0; i < stored.chunks.size(); ++i) {
            std::vector<long long> words(stored.chunks[i].begin(), stored.chunks[i].end());
            add(iface::blob_chunk_key(i), iface::int_array_new(words));
        }
    }

    const VALUE dictionaries = iface::call(m_model, "attribute_dictionaries");
    if (!iface::is_nil(dictionaries))
        iface::call(dictionaries, "delete", {name});
    const VALUE dictionary = iface::call(m_model, "attribute_dictionary", {name, iface::host_true});
    if (iface::is_nil(dictionary))
        return;
    const long n = iface::array_length(entries.get());
    for (long i = 0; i < n; ++i) {
        const VALUE pair = iface::array_at(entries.get(), i);
        iface::call(dictionary, "[]=", {iface::array_at(pair, 0), iface::array_at(pair, 1)});
    }
    if (!stored.empty())
        m_extension->log("the model's blob is stored: " + std::to_string(stored.buffer_size) +
                         " bytes, " + std::to_string(stored.compressed_size) +
                         " bytes compressed");
    if (stored.buffer_size > m_extension->max_blob_size())
        m_extension->log("the model's blob is larger than the " +
                         std::to_string(m_extension->max_blob_size()) +
                         " bytes it is read back up to: it will be kept but not read");
    m_stored = stored_state{true, data.size(), hash,
                            stored_fingerprint(host_blob_dictionary(dictionary))};
}

void SketchUpExtensionModel::read_file() {
    if (iface::is_nil(m_model))
        return;
    const VALUE dictionary =
        iface::call(m_model, "attribute_dictionary",
                    {iface::str_new(m_extension->dictionary_name()), iface::host_false});
    if (iface::is_nil(dictionary))
        return;
    const iface::blob_read_result result =
        iface::decode_blob(host_blob_dictionary(dictionary), m_extension->max_blob_size());
    switch (result.status) {
    case iface::blob_read_status::absent:
    case iface::blob_read_status::empty:
        return;
    case iface::blob_read_status::ok: {
        const host_blob_dictionary stored(dictionary);
        std::vector<std::int64_t> fingerprint = stored_fingerprint(stored);
        m_extension->log("the model's blob is read: " + std::to_string(result.data.size()) +
                         " bytes, " + std::to_string(fingerprint[2]) + " bytes compressed");
        m_stored = stored_state{true, result.data.size(), blob_hash(result.data),
                                std::move(fingerprint)};
        set_file_data(result.data);
        return;
    }
    case iface::blob_read_status::unreadable:
        m_extension->log("the model's blob is unreadable and is kept as it is: " + result.message);
        m_blob_unreadable = true;
        on_file_data_unreadable();
        m_unread_baseline.clear();
        get_file_data(m_unread_baseline);
        return;
    }
}

void SketchUpExtensionModel::release_unreadable_blob() {
    if (!m_blob_unreadable)
        return;
    m_blob_unreadable = false;
    m_unread_baseline.clear();
    m_extension->log("the unreadable blob of the model is let go: the next save replaces it");
}

void SketchUpExtension::write_all_files() {
    for (auto& entry : m_models)
        entry.second->write_file();
}
