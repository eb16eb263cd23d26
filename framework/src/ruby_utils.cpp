/*
 * Reaches the host's Ruby objects by calling their methods by name through the iface helpers,
 * mostly starting from the active model. The dictionary functions read, write and delete named
 * attributes on an entity or on the model, and two others turn a byte buffer into an array of
 * integers and back. The path and page-time functions collect values from the host and leave the
 * text and number work to iface functions that need no interpreter. Where a nil result is tested,
 * it becomes nil, false, zero, an empty string or a default.
 */
#include "framework/ruby_utils.h"

#include <algorithm>

#include <boost/locale/encoding_utf.hpp>

#include "framework/host_interface.h"

namespace {

VALUE sketchup() { return iface::top_constant("Sketchup"); }

VALUE str(const std::string& text) { return iface::str_new(text); }

}  // namespace

VALUE getActiveModel() { return iface::call(sketchup(), "active_model"); }

VALUE getActiveView() { return iface::call(getActiveModel(), "active_view"); }

// The text is the decimal form of the model's VALUE, the Ruby reference itself, so it identifies
// the object only within this process and while that object lives; it is no key to store in a
// file.
std::string getActiveModelGUID() {
    const VALUE model = getActiveModel();
    if (iface::is_nil(model))
        return std::string();
    return std::to_string(static_cast<unsigned long long>(model));
}

VALUE getDictionary(VALUE entity, const std::string& name) {
    // The true argument makes the host create the dictionary when the entity has none of that
    // name, so even a lookup can change the model.
    return iface::call(entity, "attribute_dictionary", {str(name), iface::host_true});
}

VALUE deleteDictionary(VALUE entity, const std::string& name) {
    const VALUE dictionaries = iface::call(entity, "attribute_dictionaries");
    if (iface::is_nil(dictionaries))
        return iface::host_nil;
    return iface::call(dictionaries, "delete", {str(name)});
}

VALUE getDictionary(const std::string& name, bool create) {
    const VALUE model = getActiveModel();
    if (iface::is_nil(model))
        return iface::host_nil;
    return iface::call(model, "attribute_dictionary", {str(name), iface::to_host(create)});
}

VALUE deleteDictionary(const std::string& name) { return deleteDictionary(getActiveModel(), name); }

VALUE getDictionaryAttribute(VALUE entity, const std::string& dictionary, const std::string& key) {
    return iface::call(entity, "get_attribute", {str(dictionary), str(key)});
}

bool getDictionaryAttribute(VALUE entity, const std::string& dictionary, const std::string& key,
                            std::string& text) {
    const VALUE value = getDictionaryAttribute(entity, dictionary, key);
    // A missing attribute leaves `text` untouched, so a caller may preset its default there.
    if (iface::is_nil(value))
        return false;
    text = iface::to_string(value);
    return true;
}

VALUE setDictionaryAttribute(VALUE entity, const std::string& dictionary, const std::string& key,
                             VALUE value) {
    return iface::call(entity, "set_attribute", {str(dictionary), str(key), value});
}

// An absent key reads as 0 and cannot be told from a stored 0.
std::int32_t getIntAttribute(VALUE dictionary, const std::string& key) {
    const VALUE value = iface::call(dictionary, "[]", {str(key)});
    return iface::is_nil(value) ? 0 : iface::to_int32(value);
}

std::uint32_t getUIntAttribute(VALUE dictionary, const std::string& key) {
    const VALUE value = iface::call(dictionary, "[]", {str(key)});
    return iface::is_nil(value) ? 0 : iface::to_uint32(value);
}

// Element 0 holds the byte count; each later element packs three bytes, lowest first. Bytes 1, 2,
// 3, 4 become [4, 0x030201, 4]. There are count / 3 + 1 words, so a count divisible by three ends
// with a zero word.
VALUE charBufferToArray(std::size_t count, const unsigned char* bytes) {
    const std::vector<std::uint32_t> words = iface::pack_chunk_words(count, bytes);
    std::vector<VALUE> elements;
    elements.reserve(words.size() + 1);
    elements.push_back(iface::int_new(static_cast<long long>(count)));
    for (std::uint32_t w : words)
        elements.push_back(iface::int_new(w));
    return iface::array_new(elements);
}

// Writes three bytes for every element after the first and does not look at the count, so `buffer`
// needs 3 * (n - 1) bytes. An array packed from 4 bytes has two words and fills 6; the last 2 are
// zero padding.
void arrayToCharBuffer(VALUE array, unsigned char* buffer) {
    const long n = iface::array_length(array);
    for (long i = 1; i < n; ++i) {
        const std::uint32_t w = static_cast<std::uint32_t>(iface::to_int64(iface::array_at(array, i)));
        unsigned char* out = buffer + 3 * (i - 1);
        out[0] = static_cast<unsigned char>(w & 0xff);
        out[1] = static_cast<unsigned char>((w >> 8) & 0xff);
        out[2] = static_cast<unsigned char>((w >> 16) & 0xff);
    }
}

VALUE refreshViewport() { return iface::call(getActiveView(), "invalidate"); }

VALUE rb_enc_str_new_2(const char* text, const char* encoding) {
    return iface::str_new_enc(text, encoding);
}

bool getActiveModelPath(std::filesystem::path& path) {
    const VALUE model = getActiveModel();
    if (iface::is_nil(model))
        return false;
    const VALUE text = iface::call(model, "path");
    if (iface::is_nil(text))
        return false;
    // Malformed UTF-8 is dropped on the way.
    const std::string utf8 = boost::locale::conv::utf_to_utf<char>(iface::to_string(text));
    const std::string normalised = iface::normalise_model_path(utf8);
    // Cleared first, so a model whose path is empty yields true with an empty path, not the
    // caller's old value.
    path.clear();
    if (!normalised.empty())
        path = std::filesystem::u8path(normalised);
    return true;
}

bool getActiveModelFolder(std::filesystem::path& folder) {
    std::filesystem::path path;
    if (!getActiveModelPath(path))
        return false;
    folder = path.parent_path();
    return true;
}

// Time at which a page is reached: the delays and transitions of the pages before it, plus its own
// delay on request. With delays 2 and 3 and a first transition of 1, index 1 gives 3, or 6 with
// its own delay. Negative page values take the defaults; an index out of range gives -1.
float getPageTime(int index, bool include_own_delay) {
    const VALUE model = getActiveModel();
    const VALUE pages = iface::call(model, "pages");
    const VALUE options = iface::call(model, "options");
    const VALUE page_options = iface::call(options, "[]", {str("PageOptions")});
    const float default_transition =
        static_cast<float>(iface::to_double(iface::call(page_options, "[]", {str("TransitionTime")})));
    float default_delay = 1.0f;
    const VALUE slideshow = iface::call(options, "[]", {str("SlideshowOptions")});
    if (!iface::is_nil(slideshow)) {
        const VALUE slide_time = iface::call(slideshow, "[]", {str("SlideTime")});
        if (!iface::is_nil(slide_time))
            default_delay = static_cast<float>(iface::to_double(slide_time));
    }
    const long count = static_cast<long>(iface::to_int64(iface::call(pages, "count")));
    if (index < 0 || index >= count)
        return -1.0f;
    std::vector<iface::page_timing> timings;
    // Pages after `index` cannot affect the sum, so they are not fetched.
    for (long i = 0; i <= index; ++i) {
        const VALUE page = iface::call(pages, "[]", {iface::int_new(i)});
        timings.push_back(
            {static_cast<float>(iface::to_double(iface::call(page, "delay_time"))),
             static_cast<float>(iface::to_double(iface::call(page, "transition_time")))});
    }
    return iface::page_time(timings, index, include_own_delay, default_delay, default_transition);
}
