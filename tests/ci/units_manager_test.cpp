// The units table: labels, factors and offsets per set, conversions both ways, set names and
// the time formatting.
#include <ci/units_manager.h>

#include <gtest/gtest.h>

#include <boost/format/exceptions.hpp>

#include <cmath>
#include <list>
#include <string>
#include <vector>

namespace {

// Returns a new manager for each call, so no table row inherits the set of the row before it.
ci::UnitsManager managerFor(const std::wstring& set) {
    ci::UnitsManager m;
    m.setCurrentUnitsSet(set);
    return m;
}

TEST(UnitsManager, FreshManagerShowsSiDisplayUnitsUnderTheQuantitysOwnName) {
    const ci::UnitsManager m;
    EXPECT_EQ(L"", m.getCurrentUnitsSet());
    EXPECT_EQ(L"cm", m.getCurrentUnit(L"cm"));
    // The set's own factor is 1 while no set is chosen, yet the value below is still multiplied by
    // 100: the step from metres to centimetres is applied apart from the current set's factor.
    EXPECT_EQ(1.0, m.getConversionFactor(L"cm"));
    EXPECT_EQ(0.0, m.getConversionOffset(L"cm"));
    EXPECT_DOUBLE_EQ(25.0, m.get<double>(0.25, L"cm"));
}

TEST(UnitsManager, LabelsFactorsAndOffsetsPerSet) {
    struct Case {
        std::wstring set, quantity, label;
        double factor, offset;
    };
    // The SI factors lead from the stored unit to the shown one, while the US and US2 factors
    // start from the SI display unit: 0.3937008 is inches per centimetre, not per metre. The last
    // row names a set that the table lacks and expects the quantity's own name, factor 1 and
    // offset 0.
    const std::vector<Case> cases = {
        {L"SI", L"cm", L"cm", 100, 0},
        {L"SI", L"cm\u00b2", L"cm\u00b2", 10000, 0},
        {L"SI", L"mm\u00b2", L"mm\u00b2", 1000000, 0},
        {L"SI", L"g/m\u00b3", L"g/m\u00b3", 1000, 0},
        {L"SI", L"kW", L"kW", 0.001, 0},
        {L"SI", L"m", L"m", 1, 0},
        {L"SI", L"\u00b0C", L"\u00b0C", 1, 0},
        {L"US", L"m", L"ft", 3.28084, 0},
        {L"US", L"cm", L"in.", 0.3937008, 0},
        {L"US", L"cm\u00b2", L"in.\u00b2", 0.15500031, 0},
        {L"US", L"\u00b0C", L"F", 1.8, 32},
        {L"US", L"W/m\u00b2K", L"Btu/(h*ft\u00b2*F)", 0.176228083653, 0},
        {L"US", L"kg/m\u00b3", L"lb/ft\u00b3", 0.06242797, 0},
        {L"US", L"W/mK", L"Btu*ft/\n(h*ft\u00b2*F)", 0.577789317, 0},
        {L"US2", L"W/mK", L"Btu*in/\n(h*ft\u00b2*F)", 6.9334713, 0},
        {L"US2", L"\u00b0C", L"F", 1.8, 32},
        {L"US2", L"kW", L"kW", 1, 0},
        {L"metric", L"cm", L"cm", 1, 0},
    };
    for (const Case& c : cases) {
        const ci::UnitsManager m = managerFor(c.set);
        // Copying wide characters into a narrow string works here because the set names are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.set.begin(), c.set.end()) + " row " +
                     std::to_string(&c - cases.data()));
        EXPECT_EQ(c.set, m.getCurrentUnitsSet());
        EXPECT_EQ(c.label, m.getCurrentUnit(c.quantity));
        // Compared exactly, without a tolerance: the lookup has to return the number as the table
        // holds it, not a product of several factors.
        EXPECT_EQ(c.factor, m.getConversionFactor(c.quantity));
        EXPECT_EQ(c.offset, m.getConversionOffset(c.quantity));
    }
    // "W/m" converts W/m into Btu/(h*ft): 3.412141633 Btu/h per W over 3.280839895 ft per m.
    EXPECT_NEAR(1.04002, managerFor(L"US").getConversionFactor(L"W/m"), 1e-5);
    EXPECT_EQ(L"Btu/(h*ft)", managerFor(L"US2").getCurrentUnit(L"W/m"));
}

TEST(UnitsManager, NamedSetLookupsReadTheTable) {
    const ci::UnitsManager m = managerFor(L"US");
    // The set given as the second argument decides, not the current one: the manager is on US, but
    // centimetres in SI still give 100.
    EXPECT_EQ(100.0, m.getConversionFactor(L"cm", L"SI"));
    EXPECT_EQ(32.0, m.getConversionOffset(L"\u00b0C", L"US2"));
    EXPECT_EQ(0.0, m.getConversionOffset(L"\u00b0C", L"SI"));
    // A set that is not in the table gives the neutral pair, factor 1 and offset 0, and raises no
    // error.
    EXPECT_EQ(1.0, m.getConversionFactor(L"cm", L"metric"));
    EXPECT_EQ(0.0, m.getConversionOffset(L"\u00b0C", L"metric"));
}

TEST(UnitsManager, ConversionsBothWays) {
    struct Case {
        std::wstring set, quantity;
        double stored, shown;
    };
    // The SI factor comes first, then the factor of the set, then its offset. In US, 0.25 m
    // becomes 25 cm and then 9.84252 in., and 100 degrees become 100 * 1.8 + 32 = 212. The inverse
    // undoes these steps in the opposite order.
    const std::vector<Case> cases = {
        {L"", L"cm", 0.25, 25},
        {L"SI", L"cm", 0.25, 25},
        {L"SI", L"%", 0.5, 50},
        {L"SI", L"m", 2.5, 2.5},
        {L"SI", L"kW", 3000, 3},
        {L"US", L"\u00b0C", 100, 212},
        {L"US", L"\u00b0C", -40, -40},
        {L"US", L"cm", 0.25, 0.25 * 100 * 0.3937008},
        {L"US", L"mm\u00b2", 2e-6, 2},  // no imperial row: the SI step only
        {L"US2", L"W/mK", 2, 2 * 6.9334713},
        {L"US", L"W/mK", 2, 2 * 0.577789317},
        {L"US", L"kW", 3000, 3},
        {L"metric", L"cm", 0.25, 25},
    };
    for (const Case& c : cases) {
        const ci::UnitsManager m = managerFor(c.set);
        SCOPED_TRACE("row " + std::to_string(&c - cases.data()));
        // The relative part follows the size of the value; the small absolute part takes over for
        // tiny ones such as 2e-6.
        EXPECT_NEAR(c.shown, m.get<double>(c.stored, c.quantity), 1e-9 * std::fabs(c.shown) + 1e-12);
        EXPECT_NEAR(c.stored, m.getInverse<double>(c.shown, c.quantity),
                    1e-9 * std::fabs(c.stored) + 1e-12);
        // A float carries about seven significant digits, so this form gets wider tolerances than
        // the double one.
        const float shownF = m.get<float>(static_cast<float>(c.stored), c.quantity);
        EXPECT_NEAR(c.shown, shownF, 1e-5 * std::fabs(c.shown) + 1e-6);
        EXPECT_NEAR(c.stored, m.getInverse<float>(static_cast<float>(c.shown), c.quantity),
                    1e-5 * std::fabs(c.stored) + 1e-6);
    }
}

// The whole-number inverse works in double and truncates once: factors below 1 and
// fractional factors give the same result as the double form, truncated toward zero.
TEST(UnitsManager, WholeNumberInverseTruncatesOnlyTheResult) {
    struct Case {
        std::wstring set, quantity;
        long shown, stored;
    };
    // Factors below 1 are the critical rows: turned into a whole number first, 0.001 or 0.06242797
    // would be 0 and could not serve as a divisor. In the last row, truncating after each division
    // would give 254 / 100 = 2 as well, so the rows with small factors carry the proof.
    const std::vector<Case> cases = {
        {L"US", L"m", 10, 3},            // 10 / 3.28084 = 3.05
        {L"US", L"\u00b0C", 212, 100},   // (212 - 32) / 1.8
        {L"US", L"\u00b0C", -40, -40},
        {L"US", L"\u00b0C", 33, 0},      // 0.56 truncated toward zero
        {L"SI", L"kW", 3, 3000},         // factor 0.001
        {L"US", L"kg/m\u00b3", 1, 16},   // factor 0.06242797: 16.02
        {L"SI", L"%", 250, 2},
        {L"", L"cm", 250, 2},
        {L"US", L"cm", 100, 2},          // 100 / 0.3937008 / 100 = 2.54
    };
    for (const Case& c : cases) {
        const ci::UnitsManager m = managerFor(c.set);
        SCOPED_TRACE("row " + std::to_string(&c - cases.data()));
        EXPECT_EQ(c.stored, m.getInverse<long>(c.shown, c.quantity));
        // Ties the whole-number form to the double form, so a change to one of them alone shows up
        // here.
        EXPECT_EQ(c.stored, static_cast<long>(m.getInverse<double>(double(c.shown), c.quantity)));
    }
}

TEST(UnitsManager, SetNamesAreAppendedInTableOrder) {
    // Starts with an entry of its own to show that the call adds to the list and does not clear
    // it.
    std::list<std::wstring> names = {L"existing"};
    ci::UnitsManager::getUnitSetNames(names);
    EXPECT_EQ((std::list<std::wstring>{L"existing", L"SI", L"US", L"US2"}), names);
    EXPECT_EQ(3u, ci::UnitsManager::getConversionMapPairs().size());
}

TEST(UnitsManager, UnknownSetKeepsItsNameAndBehavesLikeAFreshManager) {
    ci::UnitsManager m = managerFor(L"US");
    // Switching away from US has to drop its factor and offset; if they stayed, 100 degrees would
    // still be shown as 212.
    m.setCurrentUnitsSet(L"metric");
    EXPECT_EQ(L"metric", m.getCurrentUnitsSet());
    EXPECT_EQ(L"\u00b0C", m.getCurrentUnit(L"\u00b0C"));
    EXPECT_DOUBLE_EQ(100.0, m.get<double>(100.0, L"\u00b0C"));
    EXPECT_DOUBLE_EQ(25.0, m.get<double>(0.25, L"cm"));
}

TEST(UnitsManager, FormatTimeChoosesTheUnitByRange) {
    struct Case {
        double seconds, range;
        std::wstring expected;
    };
    const double day = 86400;
    // The range picks the unit, and a range of 0 lets the value itself pick. Limits belong to the
    // smaller unit: 240 s stays in seconds and 241 s turns to minutes, just as 14400 s is 240 m
    // until the range reaches 14401. Long ranges give a month name in a year of 365 days: 2 * 365
    // + 59 days leaves day 59, the start of March after 31 + 28 days. A negative time counts as
    // January.
    const std::vector<Case> cases = {
        {90, 0, L"90 s"},
        {90, 300, L"1.5 m"},
        {240, 0, L"240 s"},
        {241, 0, L"4.01667 m"},
        {7200, 0, L"120 m"},
        {14400, 0, L"240 m"},
        {14400, 14401, L"4 h"},
        {4 * day, 0, L"96 h"},
        {5 * day, 0, L"5 d"},
        {120 * day, 0, L"120 d"},
        {200 * day, 0, L"July"},
        {365 * day + 10, 0, L"January"},
        {31 * day, 1e9, L"February"},
        {31 * day - 1, 1e9, L"January"},
        {334 * day, 1e9, L"December"},
        {-5, 1e9, L"January"},
        {2 * 365 * day + 59 * day, 1e9, L"March"},
    };
    for (const Case& c : cases) {
        // The preset text must be replaced, not extended.
        std::wstring out = L"preset";
        ci::UnitsManager::formatTime(c.seconds, out, c.range, L"%1%");
        EXPECT_EQ(c.expected, out) << "row " << &c - cases.data();
    }
    std::wstring out;
    ci::UnitsManager::formatTime(1.5, out, 0, L"%.2f");  // printf-style formats work too
    EXPECT_EQ(L"1.50 s", out);
}

TEST(UnitsManager, FormatWithoutOrWithSeveralPlaceholdersRaises) {
    std::wstring out;
    // The format is given one value, so it needs exactly one placeholder. Boost raises one error
    // for a value without a placeholder and another for a placeholder without a value; both derive
    // from format_error.
    EXPECT_THROW(ci::UnitsManager::formatTime(10, out, 0, L"seconds"), boost::io::format_error);
    EXPECT_THROW(ci::UnitsManager::formatTime(10, out, 0, L"%1% %2%"), boost::io::format_error);
    // A month name uses no format at all.
    ci::UnitsManager::formatTime(200 * 86400.0, out, 0, L"seconds");
    EXPECT_EQ(L"July", out);
}

}  // namespace
