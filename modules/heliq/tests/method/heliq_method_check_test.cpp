// The thermostat method's check: a table of named cases with each message's
// text in the user's unit (degrees Celsius, Fahrenheit, kelvin), the
// tolerance of the range bounds, the tolerance checked as a difference, and
// both messages from one check.
#include <gtest/gtest.h>

#include <string>

#include "Heliq_ThermostatMethod.h"
#include "Heliq_ThermostatMethodCheck.h"
#include "Units.h"
#include "heliq_method_fakes.h"
#include "kvo/base/assert.h"

namespace {

// A row supplies the only two method fields that vary, in degrees Celsius whatever the unit; the
// unit affects just the message. The expected result is not stored separately but follows from
// whether messages is empty.
struct HeliqCheckCase {
    const char* name;
    double temperature;
    double tolerance;
    long unit;
    const wchar_t* messages;  // empty: the method passes
};

TEST(HeliqThermostatMethodCheck, MessagesInTheUsersUnit) {
    // These bounds apply to the temperature only. The tolerance has its own range of 0.5 to 2,
    // which appears in the messages below although it is not given here.
    const HeliqMethodLimits limits{0.0, 80.0, 315};
    // In Fahrenheit 85 becomes 85 * 1.8 + 32 = 185 and the bounds 0 and 80 become 32 and 176. The
    // tolerance takes no offset: 0.4 becomes 0.72 and its bounds 0.9 and 3.6. Limits are judged
    // before rounding for display, so 80.000002 fails although its message shows 80, whereas
    // 80.0000005 is within 1e-6 of the bound and passes. When both fields fail, the temperature
    // comes first and a line break separates the messages.
    const HeliqCheckCase cases[] = {
        {"defaults pass", 30.0, 1.0, CTemperature::tu_C, L""},
        {"above the range", 85.0, 1.0, CTemperature::tu_C,
         L"Temperature is 85 \u00b0C but should be between 0 and 80 \u00b0C."},
        {"below the range", -0.5, 1.0, CTemperature::tu_C,
         L"Temperature is -0.5 \u00b0C but should be between 0 and 80 \u00b0C."},
        {"the bound within 1e-6 passes", 80.0000005, 1.0, CTemperature::tu_C, L""},
        {"the bound 2e-6 above fails", 80.000002, 1.0, CTemperature::tu_C,
         L"Temperature is 80 \u00b0C but should be between 0 and 80 \u00b0C."},
        {"in Fahrenheit", 85.0, 1.0, CTemperature::tu_F,
         L"Temperature is 185 \u00b0F but should be between 32 and 176 \u00b0F."},
        {"in kelvin", 85.0, 1.0, CTemperature::tu_K,
         L"Temperature is 358.15 K but should be between 273.15 and 353.15 K."},
        {"an unset unit is Celsius", 85.0, 1.0, 0,
         L"Temperature is 85 \u00b0C but should be between 0 and 80 \u00b0C."},
        {"tolerance too small", 30.0, 0.4, CTemperature::tu_C,
         L"Equilibration temperature tolerance is 0.4 \u00b0C but should be between 0.5 and 2 \u00b0C."},
        {"tolerance at its top passes", 30.0, 2.0, CTemperature::tu_C, L""},
        {"tolerance too large", 30.0, 2.5, CTemperature::tu_C,
         L"Equilibration temperature tolerance is 2.5 \u00b0C but should be between 0.5 and 2 \u00b0C."},
        {"tolerance as a Fahrenheit difference", 30.0, 0.4, CTemperature::tu_F,
         L"Equilibration temperature tolerance is 0.72 \u00b0F but should be between 0.9 and 3.6 \u00b0F."},
        {"tolerance as a kelvin difference", 30.0, 2.5, CTemperature::tu_K,
         L"Equilibration temperature tolerance is 2.5 K but should be between 0.5 and 2 K."},
        {"both at once", 85.0, 0.4, CTemperature::tu_C,
         L"Temperature is 85 \u00b0C but should be between 0 and 80 \u00b0C.\n"
         L"Equilibration temperature tolerance is 0.4 \u00b0C but should be between 0.5 and 2 \u00b0C."},
    };
    for (const auto& c : cases) {
        CHeliq_ThermostatMethod method;
        method.m_dTemperature = c.temperature;
        method.m_dTempTolerance = c.tolerance;
        // The check writes its messages into this string, so the string has to be declared first
        // and outlive the check.
        CString errors;
        CMethodCheck check(errors);
        HeliqCheckThermostatMethod(method, limits, c.unit, check);
        // A passing method must both answer 1 and leave the text empty; a refused one answers 0
        // and carries the exact messages.
        const bool passes = std::wstring(c.messages).empty();
        EXPECT_EQ(check.GetResult(), passes ? 1 : 0) << c.name;
        EXPECT_EQ(std::wstring(errors.GetString()), c.messages) << c.name;
    }
}

// 5 °C would pass the 0 to 80 range of the table above and is refused here only because the limits
// handed in start at 10.
TEST(HeliqThermostatMethodCheck, TheRangeIsTheInstrumentsAndMessagesFollowEarlierOnes) {
    CHeliq_ThermostatMethod method;
    method.m_dTemperature = 5.0;
    // Text already present must be kept, with the new message added after a line break. With an
    // empty string, as in the table above, no break is put in front.
    CString errors = L"Common part refused.";
    CMethodCheck check(errors);
    HeliqCheckThermostatMethod(method, HeliqMethodLimits{10.0, 60.0, 221}, CTemperature::tu_C, check);
    EXPECT_EQ(check.GetResult(), 0);
    EXPECT_EQ(std::wstring(errors.GetString()),
              L"Common part refused.\nTemperature is 5 \u00b0C but should be between 10 and 60 \u00b0C.");
}

// Every ordered comparison with NaN is false, so a check that only asks "below the minimum or
// above the maximum" would let it through. The range test has to be written so that a value not
// proven inside fails.
TEST(HeliqThermostatMethodCheck, ATemperatureThatIsNoNumberFails) {
    CHeliq_ThermostatMethod method;
    method.m_dTemperature = std::numeric_limits<double>::quiet_NaN();
    CString errors;
    CMethodCheck check(errors);
    HeliqCheckThermostatMethod(method, HeliqMethodLimits{}, CTemperature::tu_C, check);
    EXPECT_EQ(check.GetResult(), 0);
}

// Another kind of method, which the thermostat's check refuses.
class HeliqCheckOtherMethod : public CMethod {
public:
    LPCTSTR GetClassName() const override { return L"HeliqCheckOtherMethod"; }
};

// A read-only configuration of another module: it has no method limits.
class HeliqCheckForeignROConfig : public CROConfig {
public:
    LPCTSTR GetClassName() const override { return L"HeliqCheckForeignROConfig"; }
};

// This entry point takes base class pointers and has to find the thermostat's method, the unit and
// the limits behind them before it can check anything.
TEST(HeliqThermostatMethodCheck, TheSubdevicesPartNeedsItsMethodAndBothConfigurations) {
    CHeliq_ThermostatMethod heliq;
    // Outside the range on purpose: had the check run in one of the rows with this method, errors
    // would hold a message. Empty errors thus show that it stopped earlier.
    heliq.m_dTemperature = 85.0;
    HeliqCheckOtherMethod other;
    HeliqFakeUserRecord fahrenheit(CTemperature::tu_F);
    HeliqFakeROConfig limits;
    HeliqCheckForeignROConfig foreign;
    // Each row spoils one argument and keeps the other two usable, so the report names the cause.
    // A null read-only configuration and one without method limits end in the same report, pRO.
    const struct {
        const char* name;
        const CMethod* method;
        const CSubDeviceRWConfig* user;
        const CROConfig* ro;
        const wchar_t* report;
    } cases[] = {
        {"another kind of method", &other, &fahrenheit, &limits, L"p"},
        {"no user configuration", &heliq, nullptr, &limits, L"pSC"},
        {"no read-only configuration", &heliq, &fahrenheit, nullptr, L"pRO"},
        {"another module's read-only configuration", &heliq, &fahrenheit, &foreign, L"pRO"},
    };
    for (const auto& c : cases) {
        kvo::base::AssertCapture capture;
        CString errors;
        // Misuse answers 0 just like a refused method, but leaves no text for the user; only the
        // captured report tells the two apart.
        EXPECT_EQ(HeliqCheckThermostatMethodOf(c.method, c.user, c.ro, errors), 0) << c.name;
        EXPECT_TRUE(errors.IsEmpty()) << c.name;
        // Guards the access to reports()[0] and also requires that one misuse is reported once.
        ASSERT_EQ(capture.count(), 1u) << c.name;
        EXPECT_EQ(capture.reports()[0].expression, c.report) << c.name;
    }
    CString errors;
    // With all three arguments usable the same method is really checked: the unit comes from the
    // user record and the range 0 to 80 from the fake configuration, shown as 32 to 176 °F.
    EXPECT_EQ(HeliqCheckThermostatMethodOf(&heliq, &fahrenheit, &limits, errors), 0);
    EXPECT_EQ(std::wstring(errors.GetString()),
              L"Temperature is 185 \u00b0F but should be between 32 and 176 \u00b0F.");
    heliq.m_dTemperature = 40.0;
    // Messages are added to what the string holds, so the refusal above would otherwise remain and
    // fail the emptiness check below.
    errors.Empty();
    EXPECT_EQ(HeliqCheckThermostatMethodOf(&heliq, &fahrenheit, &limits, errors), 1);
    EXPECT_TRUE(errors.IsEmpty());
}

}  // namespace
