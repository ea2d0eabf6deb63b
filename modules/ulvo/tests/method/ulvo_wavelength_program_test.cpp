// The wavelength program and the choice lists: the wavelength at and
// between rows, removing rows, a row's keys and tolerance, the nearest rate
// and time constant, and the minimum peak width text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "KeyNode.h"
#include "UlvoCommonDetectorMethod.h"
#include "kvo/base/assert.h"

namespace {

// Fills the rows in the order given and sets the count last. Nothing is sorted, so a caller that
// wants a usable program must list the times in rising order. The rest of the part keeps its
// defaults.
CUlvoCommonDetectorMethod programOf(std::initializer_list<std::pair<double, double>> rows) {
    CUlvoCommonDetectorMethod m;
    int n = 0;
    for (const auto& [minutes, nm] : rows) {
        m.m_WLTable.GetRow(n).m_dTime = minutes;
        m.m_WLTable.GetRow(n).m_dWavelength = nm;
        ++n;
    }
    m.m_WLTable.SetCount(n);
    return m;
}

TEST(UlvoWavelengthProgram, WavelengthAtAndBetweenRows) {
    const CUlvoCommonDetectorMethod three = programOf({{0.0, 254.0}, {5.0, 280.0}, {10.0, 220.0}});
    const CUlvoCommonDetectorMethod late = programOf({{1.0, 300.0}, {2.0, 310.0}});
    const CUlvoCommonDetectorMethod empty;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The answer is the last row whose time has been reached, held until the next one: at 7.5
    // minutes the row at 5.0 still gives 280.0, with no blending towards the 220.0 at 10.0. Before
    // the first row, for NaN and in an empty program there is no answer.
    const struct {
        const char* name;
        const CUlvoCommonDetectorMethod& method;
        double minutes;
        bool found;
        double nm;
    } cases[] = {
        {"at the first row", three, 0.0, true, 254.0},
        {"just before the second", three, 4.99, true, 254.0},
        {"at the second", three, 5.0, true, 280.0},
        {"between second and third", three, 7.5, true, 280.0},
        {"at the last", three, 10.0, true, 220.0},
        {"long after the last", three, 30.0, true, 220.0},
        {"before the first row", late, 0.5, false, -1.0},
        {"at a later first row", late, 1.0, true, 300.0},
        {"negative time", three, -0.01, false, -1.0},
        {"no time at all", three, nan, false, -1.0},
        {"empty program", empty, 5.0, false, -1.0},
    };
    for (const auto& c : cases) {
        // Set to -1.0 so that the cases without an answer show that GetWavelengthAt leaves the
        // caller's value alone.
        double nm = -1.0;
        EXPECT_EQ(c.method.GetWavelengthAt(c.minutes, nm), c.found) << c.name;
        EXPECT_EQ(nm, c.nm) << c.name;
    }
}

TEST(UlvoWavelengthProgram, RemoveRows) {
    const struct {
        const char* name;
        int first, last;
        int count;
        double wavelengths[5];  // rows 0..4 after the removal
    } cases[] = {
        {"the middle row", 1, 1, 3, {10, 30, 40, 0, 0}},
        {"two rows", 1, 2, 2, {10, 40, 0, 0, 0}},
        {"the last row", 3, 3, 3, {10, 20, 30, 0, 0}},
        {"from a row to the end", 2, 99, 2, {10, 20, 0, 0, 0}},
        {"everything, -1 taken as 0", -1, 99, 0, {0, 0, 0, 0, 0}},
        {"only row 0 when last is -1", 0, -1, 3, {20, 30, 40, 0, 0}},
        {"rows not in use", 6, 8, 4, {10, 20, 30, 40, 0}},
        {"first behind last", 3, 1, 4, {10, 20, 30, 40, 0}},
        {"first past the table", 150, 200, 4, {10, 20, 30, 40, 0}},
    };
    // Starts from wavelengths 10, 20, 30 and 40. Removing rows 1 to 2 moves the 40 up to row 1,
    // sets the count to 2 and clears the rows given up. A last row past the end is held to the
    // last one in use, and -1 counts as 0 in either place, so 0 and -1 remove row 0.
    for (const auto& c : cases) {
        CUlvoCommonDetectorMethod m = programOf({{0, 10}, {1, 20}, {2, 30}, {3, 40}});
        m.m_WLTable.RemoveRows(c.first, c.last);
        EXPECT_EQ(m.m_WLTable.GetCount(), c.count) << c.name;
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(m.m_WLTable.GetRow(row).m_dWavelength, c.wavelengths[row]) << c.name << " row " << row;
    }
    // A full table: the last row moves up, the place it leaves is reset.
    CUlvoCommonDetectorMethod full;
    // Row r holds 200 + r, so after one removal the 299.0 of row 99 must stand in row 98. The full
    // table is the case where the shift has no spare row behind it to read from.
    for (int row = 0; row < CWLTable::kRows; ++row) full.m_WLTable.GetRow(row).m_dWavelength = 200.0 + row;
    full.m_WLTable.SetCount(CWLTable::kRows);
    full.m_WLTable.RemoveRows(0, 0);
    EXPECT_EQ(full.m_WLTable.GetCount(), 99);
    EXPECT_EQ(full.m_WLTable.GetRow(98).m_dWavelength, 299.0);
    EXPECT_EQ(full.m_WLTable.GetRow(99).m_dWavelength, 0.0);
}

TEST(UlvoWavelengthProgram, RowKeysAndTolerance) {
    CWLItem row;
    row.m_dTime = 2.5;
    row.m_dWavelength = 254.0;
    CKeyNode node(L"step");
    ASSERT_TRUE(row.Save(&node));
    ASSERT_EQ(node.GetChildCount(), 2);
    EXPECT_EQ(std::wstring(node.GetChild(0)->GetName()), L"MethodWLItemTime");
    EXPECT_EQ(std::wstring(node.GetChild(1)->GetName()), L"MethodWLItemWL");
    CWLItem loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(row));

    // A row without its wavelength: the time is read all the same.
    node.RemoveChild(L"MethodWLItemWL");
    CWLItem partial;
    EXPECT_FALSE(partial.Load(&node));
    EXPECT_EQ(partial.m_dTime, 2.5);
    EXPECT_EQ(partial.m_dWavelength, 0.0);

    // The tolerance covers both fields. A wavelength off by 9e-7 is still equal; the time is then
    // moved by 1e-5, which is too much by itself.
    CWLItem near = row;
    near.m_dWavelength += 9e-7;
    EXPECT_TRUE(near == static_cast<const CDataClass&>(row));
    near.m_dTime += 1e-5;
    EXPECT_FALSE(near == static_cast<const CDataClass&>(row));
}

// A row's own queries: valid from time 0 on, its time against another, and
// the last query, which is never yes.
TEST(UlvoWavelengthProgram, RowQueries) {
    CWLItem row;
    const struct {
        double time;
        bool valid;
        int against2;  // CompareTime(2.0)
    } cases[] = {{-0.5, false, 1}, {0.0, true, 1}, {2.0, true, 0}, {3.5, true, -1}};
    // CompareTime gives the sign of the argument against the row's time: 2.0 lies after a row at
    // 0.0, which gives 1, and before a row at 3.5, which gives -1.
    for (const auto& c : cases) {
        row.m_dTime = c.time;
        EXPECT_EQ(row.IsValid(), c.valid) << c.time;
        EXPECT_EQ(row.CompareTime(2.0), c.against2) << c.time;
        EXPECT_FALSE(row.SpareQuery()) << c.time;
    }
}

TEST(UlvoChoiceLists, NearestRate) {
    const struct {
        double rate;
        double nearest;
        int index;
    } cases[] = {
        {3.0, 2.0, 1},    {7.0, 5.0, 2},   {7.1, 10.0, 3},  {0.1, 1.0, 0},   {1.0, 1.0, 0},
        {100.0, 100.0, 6}, {1000.0, 100.0, 6}, {31.62, 20.0, 4}, {14.14, 10.0, 3},  // near the middle ratio
    };
    // Nearest is meant by ratio, not by difference. 7.1 is 1.42 times 5 but 10 is only 1.41 times
    // 7.1, so it goes to 10, although 5 is closer by subtraction; 7.0 still goes to 5. Rates
    // beyond either end take the end value, so 1000 becomes 100.
    for (const auto& c : cases) {
        double rate = c.rate;
        int index = -1;
        EXPECT_TRUE(FindNearestRate(rate, index)) << c.rate;
        EXPECT_EQ(rate, c.nearest) << c.rate;
        EXPECT_EQ(index, c.index) << c.rate;
    }
}

TEST(UlvoChoiceLists, NearestTimeConstant) {
    const struct {
        double seconds;
        double nearest;
        int index;
    } cases[] = {{0.3, 0.5, 3}, {0.01, 0.02, 0}, {0.07, 0.05, 1}, {1.0, 1.0, 4}, {3.0, 2.0, 5}, {60.0, 10.0, 7}};
    // The value is replaced in place and its index returned beside it, as with the rates. Times
    // outside the list take its ends: 0.01 becomes 0.02 at index 0 and 60 becomes 10 at index 7.
    for (const auto& c : cases) {
        double seconds = c.seconds;
        int index = -1;
        EXPECT_TRUE(FindNearestTimeConstant(seconds, index)) << c.seconds;
        EXPECT_EQ(seconds, c.nearest) << c.seconds;
        EXPECT_EQ(index, c.index) << c.seconds;
    }
}

TEST(UlvoChoiceLists, ValuesNotAboveZeroAreRefused) {
    kvo::base::AssertCapture capture;
    // NaN is not greater than zero either, so it is refused along with 0 and negative values. The
    // index 42 is a marker showing that a refused call does not write its output.
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        double rate = bad, seconds = bad;
        int rateIndex = 42, tcIndex = 42;
        EXPECT_FALSE(FindNearestRate(rate, rateIndex));
        EXPECT_FALSE(FindNearestTimeConstant(seconds, tcIndex));
        EXPECT_EQ(rateIndex, 42);
        EXPECT_EQ(tcIndex, 42);
        // NaN never equals itself, so the comparison cannot be used for that value and the isnan
        // test lets it through.
        EXPECT_TRUE(rate == bad || std::isnan(bad));
    }
    // Three bad values through two functions make six reports, alternating between rate and time
    // constant.
    ASSERT_EQ(capture.count(), 6u);
    EXPECT_EQ(capture.reports()[0].expression, L"dRate>0");
    EXPECT_EQ(capture.reports()[1].expression, L"dTC>0");
}

// The argument is an index, not a rate. Going by the rates in the test above, the widths fit a
// third of a minute divided by the rate: 0.3333 for rate 1 at index 0, 0.0333 for 10 at index 3
// and 0.0033 for 100 at index 6. Outside 0 to 6 the text is empty.
TEST(UlvoChoiceLists, MinimumPeakWidthText) {
    EXPECT_EQ(std::wstring(FormatMinPeakWidth(3).GetString()), L"(Min. peak width at base 0.0333 min)");
    EXPECT_EQ(std::wstring(FormatMinPeakWidth(0).GetString()), L"(Min. peak width at base 0.3333 min)");
    EXPECT_EQ(std::wstring(FormatMinPeakWidth(6).GetString()), L"(Min. peak width at base 0.0033 min)");
    for (int outside : {-1, 7, 8, 1000}) EXPECT_TRUE(FormatMinPeakWidth(outside).IsEmpty()) << outside;
}

}  // namespace
