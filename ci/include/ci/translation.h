#pragma once
// The library's hook for translating user-visible texts. Library code asks for the display
// form of a fixed English text and gets a wide text held in a ring of 64 result slots, so that
// several looked-up texts can be used at once without anyone owning them. An application may
// install one translator for narrow (UTF-8) texts and one for wide texts; without one the
// text itself is the result.
//
// A result stays valid and unchanged until 64 further lookups of the same character type
// have been made; copy it to keep it longer. Not for use from two threads.
#include <string>
#include <vector>

#include <boost/function.hpp>

namespace ci {

// One ring of result slots and the translator that fills them, per character type.
template <typename T>
class TranslationHelper {
public:
    typedef boost::function<void(const T*, std::wstring&)> Translator;

    TranslationHelper() : m_index(-1) {}

    // Advances to the next slot (the first lookup uses slot 0), empties it, and fills it with
    // the translator's answer or, without a translator, with `text` itself (narrow texts
    // decoded from UTF-8). A translator that assigns nothing leaves the slot empty. An
    // exception of the translator passes to the caller.
    const std::wstring& getTranslation(const T* text);

    void setTranslator(const Translator& translator) { m_translator = translator; }

    static const int slotCount = 64;

private:
    Translator m_translator;
    std::vector<std::wstring> m_slots;
    int m_index;
};

class Translation {
public:
    Translation() = delete;

    static const std::wstring& getTranslation(const wchar_t* text);
    static const std::wstring& getTranslation(const char* text);

    // Replace the wide and the narrow translator; the slots are left as they are.
    static void setTranslator(boost::function<void(const wchar_t*, std::wstring&)> fn);
    static void setTranslatorC(boost::function<void(const char*, std::wstring&)> fn);

    static TranslationHelper<wchar_t> m_helper;
    static TranslationHelper<char> m_helperC;
};

}  // namespace ci
