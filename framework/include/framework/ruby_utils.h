#pragma once
// Short sequences of calls into the host's Ruby API: the active model and its view, the key of
// the active model, attribute dictionaries and attributes, the integer arrays of the per-model
// blob, the model's path and slideshow timing. Every call goes through the host adapter, so a
// Ruby error raised inside arrives as iface::ruby_error.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/host_value.h"

VALUE getActiveModel();
VALUE getActiveView();
// Empty without an active model, otherwise the unsigned decimal text of the model's host value.
std::string getActiveModelGUID();

VALUE getDictionary(VALUE entity, const std::string& name);
VALUE deleteDictionary(VALUE entity, const std::string& name);
VALUE getDictionary(const std::string& name, bool create);
VALUE deleteDictionary(const std::string& name);

VALUE getDictionaryAttribute(VALUE entity, const std::string& dictionary, const std::string& key);
bool getDictionaryAttribute(VALUE entity, const std::string& dictionary, const std::string& key,
                            std::string& text);
VALUE setDictionaryAttribute(VALUE entity, const std::string& dictionary, const std::string& key,
                             VALUE value);

std::int32_t getIntAttribute(VALUE dictionary, const std::string& key);
std::uint32_t getUIntAttribute(VALUE dictionary, const std::string& key);

// The chunk array of `count` bytes: element 0 is the count, then count / 3 + 1 words of three
// bytes each, least significant first, bytes beyond `count` taken as 0.
VALUE charBufferToArray(std::size_t count, const unsigned char* bytes);
// Writes three bytes per element from element 1 on; the caller bounds the buffer.
void arrayToCharBuffer(VALUE array, unsigned char* buffer);

VALUE refreshViewport();
VALUE rb_enc_str_new_2(const char* text, const char* encoding);

bool getActiveModelPath(std::filesystem::path& path);
bool getActiveModelFolder(std::filesystem::path& folder);

// Seconds at which scene `index` of the slideshow starts (or ends its own delay); -1 for an
// index outside the scenes.
float getPageTime(int index, bool include_own_delay);

namespace iface {

// The words of the chunk array, without the count.
std::vector<std::uint32_t> pack_chunk_words(std::size_t count, const unsigned char* bytes);

// Scene timing over (delay, transition) pairs; a negative value takes its default. Sums in
// single precision, delay before transition, page by page.
struct page_timing {
    float delay;
    float transition;
};
float page_time(const std::vector<page_timing>& pages, int index, bool include_own_delay,
                float default_delay, float default_transition);

// A model path as the host reports it: backslashes become slashes.
std::string normalise_model_path(const std::string& path);

}  // namespace iface
