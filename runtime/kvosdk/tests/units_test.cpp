// The unit table: conversions out of and back into the base units, texts,
// the user's units record, unknown codes, rounding and the numeric
// adjustment.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "DataClass.h"
#include "Units.h"

namespace {

struct Conversion {
    const char* name;
    double (*toUnit)(double, long);
    double (*toBase)(double, long);
    CString (*text)(long);
    long code;
    double base;
    double user;
    const wchar_t* unitText;
};

double temperatureToBase(double v, long unit) { return ConvertTemperature(v, unit, CTemperature::tu_C); }
double temperatureFromBase(double v, long unit) { return ConvertTemperature(v, unit); }
CString flowText(long u) { return FlowUnitText(u); }
CString pressureText(long u) { return PressureUnitText(u); }
CString temperatureText(long u) { return TemperatureUnitText(u); }

const Conversion kConversions[] = {
    {"flow ul/min", ConvertFlow, ConvertFlowToBase, flowText, CFlow::fu_ulmin, 1.5, 1500.0, L"\u00b5l/min"},
    {"flow ml/min", ConvertFlow, ConvertFlowToBase, flowText, CFlow::fu_mlmin, 1.5, 1.5, L"ml/min"},
    {"flow l/min", ConvertFlow, ConvertFlowToBase, flowText, CFlow::fu_lmin, 300.0, 0.3, L"l/min"},
    {"pressure bar", ConvertPressure, ConvertPressureToBase, pressureText, CPressure::pu_bar, 40.0, 400.0, L"bar"},
    {"pressure MPa", ConvertPressure, ConvertPressureToBase, pressureText, CPressure::pu_MPa, 40.0, 40.0, L"MPa"},
    {"pressure psi", ConvertPressure, ConvertPressureToBase, pressureText, CPressure::pu_psi, 0.006894757293168, 1.0,
     L"psi"},
    {"pressure kPa", ConvertPressure, ConvertPressureToBase, pressureText, CPressure::pu_kPa, 0.5, 500.0, L"kPa"},
    {"pressure atm", ConvertPressure, ConvertPressureToBase, pressureText, CPressure::pu_atm, 0.101325, 1.0, L"atm"},
    {"pressure mmHg", ConvertPressure, ConvertPressureToBase, pressureText, CPressure::pu_mmHg, 0.000133322387415,
     1.0, L"mmHg"},
    {"pressure kgf/cm2", ConvertPressure, ConvertPressureToBase, pressureText, CPressure::pu_kgfcm2, 0.0980665, 1.0,
     L"kgf/cm2"},
    {"temperature F", temperatureFromBase, temperatureToBase, temperatureText, CTemperature::tu_F, 100.0, 212.0,
     L"\u00b0F"},
    {"temperature F below zero", temperatureFromBase, temperatureToBase, temperatureText, CTemperature::tu_F, -40.0,
     -40.0, L"\u00b0F"},
    {"temperature C", temperatureFromBase, temperatureToBase, temperatureText, CTemperature::tu_C, 37.5, 37.5,
     L"\u00b0C"},
    {"temperature K", temperatureFromBase, temperatureToBase, temperatureText, CTemperature::tu_K, 0.0, 273.15, L"K"},
    // Codes the table does not know are the base unit: value and text agree.
    {"flow unknown code", ConvertFlow, ConvertFlowToBase, flowText, 0, 2.5, 2.5, L"ml/min"},
    {"pressure unknown code", ConvertPressure, ConvertPressureToBase, pressureText, 99, 12.0, 12.0, L"MPa"},
    {"temperature unknown code", temperatureFromBase, temperatureToBase, temperatureText, -1, 20.0, 20.0, L"\u00b0C"},
};

TEST(Units, ConvertsOutOfAndBackIntoTheBaseUnitWithItsText) {
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.toUnit(c.base, c.code), c.user, 1e-9 * std::max(1.0, std::fabs(c.user)));
        EXPECT_NEAR(c.toBase(c.user, c.code), c.base, 1e-9 * std::max(1.0, std::fabs(c.base)));
        EXPECT_EQ(c.text(c.code), CString(c.unitText));
        CString out(L"stale");
        if (c.text == flowText) FlowUnitText(out, c.code);
        if (c.text == pressureText) PressureUnitText(out, c.code);
        if (c.text == temperatureText) TemperatureUnitText(out, c.code);
        EXPECT_EQ(out, CString(c.unitText));
    }
}

TEST(Units, EveryCodeRoundTripsOverTheRangeTheModulesUse) {
    const double values[] = {0.0, 0.1, 1.0, 20.0, 60.0, 300.0, -5.0, 1234.5678};
    for (long code = 0; code <= 8; ++code) {
        for (double v : values) {
            SCOPED_TRACE(testing::Message() << "code " << code << " value " << v);
            EXPECT_NEAR(ConvertFlowToBase(ConvertFlow(v, code), code), v, 1e-9 * std::max(1.0, std::fabs(v)));
            EXPECT_NEAR(ConvertPressureToBase(ConvertPressure(v, code), code), v, 1e-9 * std::max(1.0, std::fabs(v)));
            for (long to = 0; to <= 4; ++to)
                EXPECT_NEAR(ConvertTemperature(ConvertTemperature(v, code, to), to, code), v, 1e-9 * std::max(1.0, std::fabs(v)));
        }
    }
}

TEST(Units, TemperatureDifferencesConvertWithoutTheOffset) {
    // A tolerance range of 0.5 to 2 degrees Celsius reads 0.9 to 3.6 in
    // Fahrenheit, the way the thermostat pages show differences.
    const long f = CTemperature::tu_F;
    EXPECT_NEAR(ConvertTemperature(0.5, 2, f) - ConvertTemperature(0.0, 2, f), 0.9, 1e-12);
    EXPECT_NEAR(ConvertTemperature(2.0, 2, f) - ConvertTemperature(0.0, 2, f), 3.6, 1e-12);
    // And a difference typed in Fahrenheit goes back as 2 degrees.
    EXPECT_NEAR(ConvertTemperature(ConvertTemperature(0.0, 2, f) + 3.6, f, 2), 2.0, 1e-12);
    // Same unit on both sides leaves the value exactly as it was.
    EXPECT_EQ(ConvertTemperature(37.123456789, 3, 3), 37.123456789);
    EXPECT_EQ(KvoConvertTemperature(21.5, 2, 3), ConvertTemperature(21.5, 2, 3));
    EXPECT_EQ(KvoTemperatureUnitText(3), CString(L"K"));
    CString text;
    KvoTemperatureUnitText(text, 1);
    EXPECT_EQ(text, CString(L"\u00b0F"));
}

TEST(Units, TheUserUnitsRecordPicksTheCodePerQuantity) {
    CUserUnits units;
    units.m_nUnits[CUserUnits::TEMPERATURE] = CTemperature::tu_K;
    units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    units.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;

    struct Case {
        long quantity;
        double base;
        double user;
        const wchar_t* text;
    } cases[] = {
        {KVO_QUANTITY_TEMPERATURE, 20.0, 293.15, L"K"},
        {KVO_QUANTITY_FLOW, 0.25, 250.0, L"\u00b5l/min"},
        {KVO_QUANTITY_PRESSURE, 35.0, 350.0, L"bar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        EXPECT_NEAR(KvoConvertToUserUnit(c.base, c.quantity, units), c.user, 1e-9);
        EXPECT_NEAR(KvoConvertToUserUnit(c.base, c.quantity, &units), c.user, 1e-9);
        EXPECT_NEAR(KvoConvertFromUserUnit(c.user, c.quantity, units), c.base, 1e-9);
        CString text;
        KvoUserUnitText(text, units, c.quantity);
        EXPECT_EQ(text, CString(c.text));
    }
    // The two-argument text is the temperature's, as the framework asks it.
    CString text;
    KvoUserUnitText(text, units);
    EXPECT_EQ(text, CString(L"K"));

    // No record: base units. An unknown quantity: the value as it is, no text.
    EXPECT_EQ(KvoUserUnitCode(nullptr, KVO_QUANTITY_FLOW), 2);
    EXPECT_EQ(KvoConvertToUserUnit(12.5, KVO_QUANTITY_PRESSURE, nullptr), 12.5);
    EXPECT_EQ(KvoConvertToUserUnit(12.5, 77, units), 12.5);
    text = L"stale";
    KvoUserUnitText(text, units, 77);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(Units, RoundsHalvesAwayFromZeroAsTheyAreWritten) {
    struct Case {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {0.15, 1, 0.2},        // stored just below 0.15
        {2.675, 2, 2.68},      // stored just below 2.675
        {-0.15, 1, -0.2},      // symmetric
        {33.333333, 1, 33.3},  // pump shares
        {66.666666, 1, 66.7},
        {0.14999, 1, 0.1},     // not a half: no nudge across it
        {12.5, 0, 13.0},
        {-12.5, 0, -13.0},
        {-0.04, 1, 0.0},       // no negative zero
        {1.0, -3, 1.0},        // negative count: whole numbers
        {1.23456789, 40, 1.23456789},
        {1e300, 2, 1e300},     // too large to have decimals
        {9.96, 1, 10.0},       // carry into a new digit
        {-99.5, 0, -100.0},
        {0.000123456789, 15, 0.000123456789},  // fewer places than asked: unchanged
        {1.0 / 3.0, 15, 0.333333333333333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals);
        const double r = KvoRoundValue(c.value, c.decimals);
        EXPECT_DOUBLE_EQ(r, c.expected);
        EXPECT_FALSE(std::signbit(r) && r == 0.0);
    }
    EXPECT_TRUE(std::isnan(KvoRoundValue(std::nan(""), 1)));
    EXPECT_EQ(KvoRoundValue(INFINITY, 1), INFINITY);
}

// A float taken into a unit a power of ten away keeps the digits it was sent
// with; where no text of its digits would read back to it, or the scale is no
// power of ten, the value is the plain product.
TEST(Units, AScaledFloatKeepsTheDigitsOfTheFloat) {
    struct Case {
        float value;
        double scale;
        double expected;
    } cases[] = {
        {0.010094838f, 1000.0, 10.094838},      // the product: 10.094838216900826
        {0.026510306f, 0.001, 0.000026510306},  // the product: 0.000026510306270211004
        {-2.5f, 1000.0, -2500.0},
        {0.0f, 1000.0, 0.0},
        {3.4028235e38f, 1e300, 3.4028235e38 * 1e300},  // beyond the double: the product (infinite)
        {0.1f, 3.0, static_cast<double>(0.1f) * 3.0},  // no power of ten
        {0.1f, 1.0, static_cast<double>(0.1f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " x " << c.scale);
        EXPECT_EQ(KvoScaledFloat(c.value, c.scale), c.expected);
    }
    EXPECT_NE(static_cast<double>(0.010094838f) * 1000.0, 10.094838);
    EXPECT_TRUE(std::isnan(KvoScaledFloat(std::nanf(""), 1000.0)));
    EXPECT_EQ(KvoScaledFloat(-INFINITY, 1000.0), -INFINITY);
}

TEST(Units, AdjustmentGivesValuesTheStationCanStore) {
    struct Case {
        double value;
        int mode;
        double expected;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0, 0.0},
        {INFINITY, 0, DBL_MAX},
        {-INFINITY, 0, -DBL_MAX},
        {std::numeric_limits<double>::denorm_min(), 0, 0.0},
        {-0.0, 0, 0.0},
        {123.456789, 0, 123.456789},
        {-1e-300, 0, -1e-300},  // small but normal: kept
        {123.456789, 2, 123.46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " mode " << c.mode);
        const double r = KvoAdjustValue(c.value, c.mode);
        EXPECT_EQ(r, c.expected);
        EXPECT_FALSE(std::signbit(r) && r == 0.0);
    }
}

}  // namespace
