// The translation hook: a ring of result slots per character type.
#include <ci/translation.h>

#include <ci/strings.h>

namespace ci {

namespace {

// Looks a text up through an optional translator and returns a reference into a ring of strings.
// Wide and narrow texts use separate static helpers, each with its own ring and translator; with
// no translator set, the text itself is copied, narrow text being converted from UTF-8.
void assignUntranslated(const wchar_t* text, std::wstring& slot) {
    slot.assign(text);
}

void assignUntranslated(const char* text, std::wstring& slot) {
    UTF8ToWString(text, slot);
}

}  // namespace

template <typename T>
const std::wstring& TranslationHelper<T>::getTranslation(const T* text) {
    static const T empty[1] = {T(0)};
    // A null text is looked up as an empty one, so neither branch below receives null.
    if (!text) text = empty;
    if (m_slots.empty()) m_slots.resize(slotCount);
    // The returned reference holds its text until the ring comes round to this slot again, so
    // callers copy what they keep.
    ++m_index;
    if (m_index >= static_cast<int>(m_slots.size())) m_index = 0;
    std::wstring& slot = m_slots[m_index];
    // A translator that assigns nothing must not hand back an older lookup's text.
    slot.clear();
    if (m_translator)
        m_translator(text, slot);
    else
        assignUntranslated(text, slot);
    return slot;
}

template class TranslationHelper<wchar_t>;
template class TranslationHelper<char>;

TranslationHelper<wchar_t> Translation::m_helper;
TranslationHelper<char> Translation::m_helperC;

const std::wstring& Translation::getTranslation(const wchar_t* text) {
    return m_helper.getTranslation(text);
}

const std::wstring& Translation::getTranslation(const char* text) {
    return m_helperC.getTranslation(text);
}

void Translation::setTranslator(boost::function<void(const wchar_t*, std::wstring&)> fn) {
    m_helper.setTranslator(fn);
}

void Translation::setTranslatorC(boost::function<void(const char*, std::wstring&)> fn) {
    m_helperC.setTranslator(fn);
}

}  // namespace ci
