// The table of unit sets and the conversions between stored and shown values.
#include <ci/units_manager.h>

#include <cmath>

#include <boost/format.hpp>

#include <ci/param.h>
#include <ci/translation.h>

namespace ci {

// Converts between stored values and those shown in a chosen unit set. A shared table, built on
// first use, gives each set its rows (quantity to label and factor) and its offsets. Choosing a
// set copies its part into the object; get and getInverse work from that copy and the SI rows. The
// US factors start from the SI-scaled value, so those conversions take two steps. formatTime
// stands apart and uses no table.
UnitsManager::ConversionMapPairs UnitsManager::m_conversionMapPairs;

namespace {

// The looked-up form of a UTF-8 text, copied out of the translation ring.
std::wstring tr(const char* utf8) {
    return Translation::getTranslation(utf8);
}

void addImperialRows(UnitsManager::UnitsMap& units) {
    units[L"m"] = {L"ft", 3.28084};
    units[L"dm"] = {L"in.", 3.937008};
    units[L"cm"] = {L"in.", 0.3937008};
    // The key goes through tr like the label, so this row is found only by the text the lookup
    // gave when the table was built.
    units[tr("cm\xc2\xb2")] = {tr("in.\xc2\xb2"), 0.15500031};
    units[L"mm"] = {L"in.", 0.03937008};
    units[L"m/s"] = {L"mph", 2.23694};
    // The literal is split because a hex escape takes in every hex digit after it, and C is one.
    units[tr("\xc2\xb0" "C")] = {L"F", 1.8};
    units[tr("W/m\xc2\xb2K")] = {tr("Btu/(h*ft\xc2\xb2*F)"), 0.176228083653};
    units[tr("m\xc2\xb2K/W")] = {tr("(h*ft\xc2\xb2*F)/Btu"), 5.674464476};
    units[tr("W/m\xc2\xb2")] = {tr("Btu/(h*ft\xc2\xb2)"), 0.3172085646};
    // 1 W = 3.412141633 Btu/h and 1 m = 3.280839895 ft.
    units[L"W/m"] = {L"Btu/(h*ft)", 1.0400208};
    units[tr("kg/m\xc2\xb3")] = {tr("lb/ft\xc2\xb3"), 0.06242797};
    units[L"kg/ms"] = {L"lb/ft*s", 0.6719708};
    units[L"J/kgK"] = {L"Btu/lb*F", 0.0002390057};
}

UnitsManager::ConversionMapPairs buildTable() {
    UnitsManager::ConversionMapPairs table;

    UnitsManager::UnitsMap si;
    si[L"dm"] = {L"dm", 10.0};
    si[L"cm"] = {L"cm", 100.0};
    si[tr("cm\xc2\xb2")] = {tr("cm\xc2\xb2"), 10000.0};
    si[L"mm"] = {L"mm", 1000.0};
    si[L"mm\u00b2"] = {L"mm\u00b2", 1000000.0};
    si[L"%"] = {L"%", 100.0};
    si[tr("g/m\xc2\xb2")] = {tr("g/m\xc2\xb2"), 1000.0};
    si[tr("g/m\xc2\xb3")] = {tr("g/m\xc2\xb3"), 1000.0};
    si[L"kW"] = {L"kW", 0.001};
    table[L"SI"] = {si, UnitsManager::OffsetsMap()};

    UnitsManager::OffsetsMap imperialOffsets;
    imperialOffsets[tr("\xc2\xb0" "C")] = 32.0;

    UnitsManager::UnitsMap us;
    addImperialRows(us);
    us[L"W/mK"] = {tr("Btu*ft/\n(h*ft\xc2\xb2*F)"), 0.577789317};
    table[L"US"] = {us, imperialOffsets};

    UnitsManager::UnitsMap us2;
    addImperialRows(us2);
    // The one row that differs from US: inches replace feet in the label, so the factor is 12
    // times 0.577789317.
    us2[L"W/mK"] = {tr("Btu*in/\n(h*ft\xc2\xb2*F)"), 6.9334713};
    table[L"US2"] = {us2, imperialOffsets};
    return table;
}

double factorIn(const UnitsManager::UnitsMap& units, const std::wstring& quantity) {
    const auto it = units.find(quantity);
    return it == units.end() ? 1.0 : it->second.second;
}

double offsetIn(const UnitsManager::OffsetsMap& offsets, const std::wstring& quantity) {
    const auto it = offsets.find(quantity);
    return it == offsets.end() ? 0.0 : it->second;
}

// The arithmetic type of a conversion: float in single precision, everything else in double.
template <typename T>
struct Arithmetic {
    typedef double type;
};
template <>
struct Arithmetic<float> {
    typedef float type;
};

}  // namespace

UnitsManager::UnitsManager() {}

// An unknown name is still stored but leaves both maps empty: labels fall back to the quantity's
// own name, factors to 1 and offsets to 0. Since the name is not SI, get still applies the SI
// step, so values come out as in SI.
void UnitsManager::setCurrentUnitsSet(const std::wstring& name) {
    m_currentUnitsSet = name;
    m_currentUnits.clear();
    m_currentOffsets.clear();
    const ConversionMapPairs& table = getConversionMapPairs();
    const auto it = table.find(name);
    if (it != table.end()) {
        m_currentUnits = it->second.first;
        m_currentOffsets = it->second.second;
    }
}

const std::wstring& UnitsManager::getCurrentUnitsSet() const {
    return m_currentUnitsSet;
}

// For a quantity without a row the result refers to the argument itself, so it must not outlive
// it; otherwise it refers into m_currentUnits, which the next setCurrentUnitsSet clears.
const std::wstring& UnitsManager::getCurrentUnit(const std::wstring& quantity) const {
    const auto it = m_currentUnits.find(quantity);
    return it == m_currentUnits.end() ? quantity : it->second.first;
}

double UnitsManager::getConversionFactor(const std::wstring& quantity) const {
    return factorIn(m_currentUnits, quantity);
}

double UnitsManager::getConversionOffset(const std::wstring& quantity) const {
    return offsetIn(m_currentOffsets, quantity);
}

double UnitsManager::getConversionFactor(const std::wstring& quantity,
                                         const std::wstring& set) const {
    const ConversionMapPairs& table = getConversionMapPairs();
    const auto it = table.find(set);
    return it == table.end() ? 1.0 : factorIn(it->second.first, quantity);
}

double UnitsManager::getConversionOffset(const std::wstring& quantity,
                                         const std::wstring& set) const {
    const ConversionMapPairs& table = getConversionMapPairs();
    const auto it = table.find(set);
    return it == table.end() ? 0.0 : offsetIn(it->second.second, quantity);
}

template <typename T>
T UnitsManager::get(T value, const std::wstring& quantity) const {
    typedef typename Arithmetic<T>::type A;
    A v = static_cast<A>(value);
    // For SI the current rows are already the SI rows, and this step would scale twice. For US, a
    // stored 0.0254 under "mm" becomes 25.4 here and then about 1 in. below.
    if (m_currentUnitsSet != L"SI")
        v = v * static_cast<A>(getConversionFactor(quantity, L"SI")) +
            static_cast<A>(getConversionOffset(quantity, L"SI"));
    v = v * static_cast<A>(getConversionFactor(quantity)) +
        static_cast<A>(getConversionOffset(quantity));
    return static_cast<T>(v);
}

template <typename T>
T UnitsManager::getInverse(T value, const std::wstring& quantity) const {
    typedef typename Arithmetic<T>::type A;
    A v = static_cast<A>(value);
    // Undoes get in reverse order, the offset before the factor: 68 F in a US set gives (68 - 32)
    // / 1.8 = 20.
    v = (v - static_cast<A>(getConversionOffset(quantity))) /
        static_cast<A>(getConversionFactor(quantity));
    if (m_currentUnitsSet != L"SI")
        v = (v - static_cast<A>(getConversionOffset(quantity, L"SI"))) /
            static_cast<A>(getConversionFactor(quantity, L"SI"));
    // One conversion at the end; a whole-number result is truncated toward zero (saturating).
    return detail::convertNumber<T>(v);
}

// The template bodies are visible only in this source file, so a caller needing another type must
// have it instantiated here.
template float UnitsManager::get<float>(float, const std::wstring&) const;
template double UnitsManager::get<double>(double, const std::wstring&) const;
template float UnitsManager::getInverse<float>(float, const std::wstring&) const;
template double UnitsManager::getInverse<double>(double, const std::wstring&) const;
template long UnitsManager::getInverse<long>(long, const std::wstring&) const;

const UnitsManager::ConversionMapPairs& UnitsManager::getConversionMapPairs() {
    if (m_conversionMapPairs.empty()) m_conversionMapPairs = buildTable();
    return m_conversionMapPairs;
}

// Appends to names without clearing it first.
void UnitsManager::getUnitSetNames(std::list<std::wstring>& names) {
    for (const auto& set : getConversionMapPairs()) names.push_back(set.first);
}

// The scale is chosen by range, or by seconds itself when range is 0, so the labels of one axis
// can share a unit. With range 0, 18000 s is above 4 hours and shows as 5 h, while 7200 s is not
// and shows as 120 m.
void UnitsManager::formatTime(double seconds, std::wstring& out, double range,
                              const std::wstring& format) {
    static const char* const monthNames[12] = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    // Days before each month in a 365-day year, matching the year length below; must stay
    // ascending, as the last start not after t wins.
    static const int monthStartDays[12] = {0,   31,  59,  90,  120, 151,
                                           181, 212, 243, 273, 304, 334};
    const double year = 31536000.0;
    const double day = 86400.0;

    const double r = range == 0 ? seconds : range;
    if (r > 120 * day) {
        // Time within the year: day 400 leaves 35 days, past the 31 of January, hence February.
        const double t = seconds - std::trunc(seconds / year) * year;
        int month = 0;
        for (int m = 1; m < 12; ++m)
            if (monthStartDays[m] * day <= t) month = m;
        out = Translation::getTranslation(monthNames[month]);
        return;
    }
    double value = seconds;
    const wchar_t* unit = L" s";
    if (r > 4 * day) {
        value = seconds / day;
        unit = L" d";
    } else if (r > 4 * 3600.0) {
        value = seconds / 3600.0;
        unit = L" h";
    } else if (r > 4 * 60.0) {
        value = seconds / 60.0;
        unit = L" m";
    }
    // The unit becomes part of the format string, and one value is fed in, so format needs a
    // placeholder for exactly one argument; boost throws by default on a mismatch.
    out = (boost::wformat(format + unit) % value).str();
}

}  // namespace ci
