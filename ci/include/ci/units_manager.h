#pragma once
// Unit sets for showing parameter values: values are stored in base SI units; the set "SI"
// turns them into the SI display unit that a quantity's text names ("cm", "%", "kW"), and the
// imperial sets "US" and "US2" convert further from there. A quantity that a set lacks has
// factor 1, offset 0 and is labelled with its own text.
#include <list>
#include <map>
#include <string>
#include <utility>

namespace ci {

class UnitsManager {
public:
    // quantity -> (label, factor)
    typedef std::map<std::wstring, std::pair<std::wstring, double>> UnitsMap;
    // quantity -> offset
    typedef std::map<std::wstring, double> OffsetsMap;
    // set name -> (units, offsets)
    typedef std::map<std::wstring, std::pair<UnitsMap, OffsetsMap>> ConversionMapPairs;

    UnitsManager();

    // Stores `name` and copies that set's rows; a name the table lacks leaves no rows, so the
    // manager then shows values in the SI display unit.
    void setCurrentUnitsSet(const std::wstring& name);
    const std::wstring& getCurrentUnitsSet() const;

    // The current set's label for `quantity`, or `quantity` itself when the set lacks it.
    const std::wstring& getCurrentUnit(const std::wstring& quantity) const;

    // In the current set: factor 1 and offset 0 when absent.
    double getConversionFactor(const std::wstring& quantity) const;
    double getConversionOffset(const std::wstring& quantity) const;
    // In the named set of the table: factor 1 and offset 0 when the set or the row is absent.
    double getConversionFactor(const std::wstring& quantity, const std::wstring& set) const;
    double getConversionOffset(const std::wstring& quantity, const std::wstring& set) const;

    // Stored value to shown value: through the "SI" set first (unless the current set is
    // "SI"), then through the current set. For float and double; float computes in single
    // precision.
    template <typename T>
    T get(T value, const std::wstring& quantity) const;

    // Shown value to stored value, the steps of `get` undone in reverse order. For float,
    // double and long; the long form computes in double and truncates the result toward zero
    // once, at the end.
    template <typename T>
    T getInverse(T value, const std::wstring& quantity) const;

    // The table, built on first use.
    static const ConversionMapPairs& getConversionMapPairs();

    // Appends the set names in table order: "SI", "US", "US2".
    static void getUnitSetNames(std::list<std::wstring>& names);

    // Formats a duration with a unit chosen by `range` (by `seconds` when `range` is 0):
    // above 120 days the month name of the time within a 365-day year, above 4 days "d",
    // above 4 hours "h", above 4 minutes "m", else "s". `format` is a Boost.Format text with
    // one placeholder for the number, followed by " " and the unit; a `format` with no or
    // several placeholders raises Boost.Format's exception.
    static void formatTime(double seconds, std::wstring& out, double range,
                           const std::wstring& format);

private:
    static ConversionMapPairs m_conversionMapPairs;

    std::wstring m_currentUnitsSet;
    UnitsMap m_currentUnits;
    OffsetsMap m_currentOffsets;
};

extern template float UnitsManager::get<float>(float, const std::wstring&) const;
extern template double UnitsManager::get<double>(double, const std::wstring&) const;
extern template float UnitsManager::getInverse<float>(float, const std::wstring&) const;
extern template double UnitsManager::getInverse<double>(double, const std::wstring&) const;
extern template long UnitsManager::getInverse<long>(long, const std::wstring&) const;

}  // namespace ci
