// The thermostat method: its thirteen keys in their order with their
// defaults, round trips, a stored tree missing a key, the tolerance of the
// comparison, copies, and misuse with another kind of method.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Heliq_ThermostatMethod.h"
#include "KeyNode.h"
#include "heliq_method_fakes.h"
#include "kvo/base/assert.h"

namespace {

// Another kind of method, to meet the thermostat's copy and comparison.
class HeliqOtherMethod : public CMethod {
public:
    LPCTSTR GetClassName() const override { return L"HeliqOtherMethod"; }
};

// Both the names and the order of the keys are fixed here, so renaming or moving one in Save fails
// this test.
TEST(HeliqThermostatMethod, DefaultsAreSavedUnderTheirKeysInOrder) {
    CHeliq_ThermostatMethod m;
    CKeyNode node;
    ASSERT_TRUE(m.Save(&node));
    const struct {
        LPCTSTR key;
        // One double serves both kinds of key; the integer defaults are small enough to be held
        // exactly and are cast back for the comparison.
        double value;
    } expected[] = {{L"Temperature", 30.0}, {L"TempTolerance", 1.0}, {L"Heat", 1},      {L"Brightness", 3},
                    {L"DispTempUnit", 0},   {L"BeepMask", 15},       {L"KeyLock", 1},   {L"LeakMode", 1},
                    {L"LogLevel", 0},       {L"DBAIn1Cfg", 0},       {L"DBDIn1Cfg", 0}, {L"DBDIn2Cfg", 0},
                    {L"DBDOutCfg", 1}};
    std::vector<std::wstring> keys;
    for (int i = 0; i < node.GetChildCount(); ++i) keys.push_back(node.GetChild(i)->GetName());
    // Only the last thirteen children are compared, which leaves room for keys saved ahead of the
    // thermostat's own. A key added after DBDOutCfg would shift this window and fail the name
    // checks.
    std::vector<std::wstring> thermostatKeys(keys.end() - std::size(expected), keys.end());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(thermostatKeys[i], expected[i].key);
        // No default in the table is -1, so a GetValue that left its output untouched could not
        // pass for a correct read.
        double number = -1.0;
        long integer = -1;
        // The first two keys are read as floating-point numbers and the rest as integers. The
        // split goes by position, so a new row has to be placed on the right side of it.
        if (i < 2) {
            EXPECT_TRUE(node.GetValue(expected[i].key, &number));
            EXPECT_DOUBLE_EQ(number, expected[i].value) << expected[i].key;
        } else {
            EXPECT_TRUE(node.GetValue(expected[i].key, &integer));
            EXPECT_EQ(integer, static_cast<long>(expected[i].value)) << expected[i].key;
        }
    }
    EXPECT_EQ(std::wstring(m.GetClassName()), L"Heliq_ThermostatMethod");
}

// The saved method has every field away from its default, so a field lost in Save or Load would
// come back as the default and break the equality.
TEST(HeliqThermostatMethod, SavedAndLoadedAgainComparesEqual) {
    CHeliq_ThermostatMethod saved = HeliqChangedMethod();
    CKeyNode node;
    ASSERT_TRUE(saved.Save(&node));
    CHeliq_ThermostatMethod loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == saved);
    // These direct reads do not rely on operator==, and the comparison with a default method below
    // shows that it can also answer false.
    EXPECT_EQ(loaded.m_nDBDOutCfg, 5);
    EXPECT_EQ(loaded.m_strMethodText, CString(L"column A"));
    EXPECT_FALSE(loaded == CHeliq_ThermostatMethod());
}

// LogLevel is the ninth of the thirteen keys. The four saved after it must still arrive, which
// shows that Load notes the failure and goes on instead of stopping at the gap.
TEST(HeliqThermostatMethod, AMissingKeyLoadsTheOthersAndAnswersFalse) {
    CHeliq_ThermostatMethod saved = HeliqChangedMethod();
    CKeyNode node;
    saved.Save(&node);
    // If nothing were removed, the load would be complete and the test would prove nothing.
    ASSERT_TRUE(node.RemoveChild(L"LogLevel"));
    CHeliq_ThermostatMethod loaded;
    EXPECT_FALSE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_nLogLevel, 0);  // untouched default
    // Fills in the one field that could not be read, 1 in the saved method against the default 0,
    // so that the equality below speaks for all the others.
    loaded.m_nLogLevel = saved.m_nLogLevel;
    EXPECT_TRUE(loaded == saved);  // the twelve others were read
}

TEST(HeliqThermostatMethod, ANullNodeIsNeitherLoadedNorSaved) {
    CHeliq_ThermostatMethod m = HeliqChangedMethod();
    EXPECT_FALSE(m.Load(nullptr));
    EXPECT_FALSE(m.Save(nullptr));
    // The refused load leaves the fields as they were; a reset to the default would read 30.
    EXPECT_DOUBLE_EQ(m.m_dTemperature, 42.5);
}

// The two temperatures are tried on either side of the 1e-6 limit, 5e-7 inside and 2e-6 outside,
// while a single step or bit in a setting already counts as different.
TEST(HeliqThermostatMethod, TemperaturesCompareWithinAMillionthSettingsExactly) {
    const struct {
        const char* name;
        void (*change)(CHeliq_ThermostatMethod&);
        bool equal;
    } cases[] = {
        {"temperature 5e-7 off", [](CHeliq_ThermostatMethod& m) { m.m_dTemperature += 5e-7; }, true},
        {"temperature 2e-6 off", [](CHeliq_ThermostatMethod& m) { m.m_dTemperature += 2e-6; }, false},
        {"tolerance 5e-7 off", [](CHeliq_ThermostatMethod& m) { m.m_dTempTolerance -= 5e-7; }, true},
        {"tolerance 2e-6 off", [](CHeliq_ThermostatMethod& m) { m.m_dTempTolerance -= 2e-6; }, false},
        {"display unit", [](CHeliq_ThermostatMethod& m) { m.m_nDispTempUnit = 1; }, false},
        {"beeper", [](CHeliq_ThermostatMethod& m) { m.m_nBeepMask ^= 0x8; }, false},
        {"output", [](CHeliq_ThermostatMethod& m) { m.m_nDBDOutCfg = 0; }, false},
        {"method text", [](CHeliq_ThermostatMethod& m) { m.m_strMethodText = L"other"; }, false},
    };
    for (const auto& c : cases) {
        // Both methods start out equal in every row, so the one change made to b decides the
        // result.
        CHeliq_ThermostatMethod a = HeliqChangedMethod(), b = HeliqChangedMethod();
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.name;
        // Asked both ways round, since equality must not depend on which operand holds the changed
        // value.
        EXPECT_EQ(b == a, c.equal) << c.name;
    }
}

TEST(HeliqThermostatMethod, CopiesEveryField) {
    const CHeliq_ThermostatMethod source = HeliqChangedMethod();
    CHeliq_ThermostatMethod copy;
    // The cast selects the assignment declared in CDataClass. A plain copy = source would pick the
    // class's own copy assignment and leave the path through the base untested.
    static_cast<CDataClass&>(copy) = source;
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.m_nBeepMask, 0x5);
}

// The capture is declared first so that it gathers the reports of both the assignment and the
// comparison.
TEST(HeliqThermostatMethod, AnotherKindIsReportedNeitherCopiedNorEqual) {
    kvo::base::AssertCapture capture;
    CHeliq_ThermostatMethod m = HeliqChangedMethod();
    HeliqOtherMethod other;
    // The same text as in m, so a difference in the method text cannot be what makes the two
    // unequal.
    other.m_strMethodText = L"column A";
    static_cast<CDataClass&>(m) = other;
    EXPECT_DOUBLE_EQ(m.m_dTemperature, 42.5);
    EXPECT_FALSE(m.IsEqual(other));
    const auto reports = capture.reports();
    ASSERT_GE(reports.size(), 2u);
    // The assignment comes first, and its first report is the cast to CThermostatMethod, not the
    // one to the Heliq class.
    EXPECT_EQ(reports[0].expression, L"dynamic_cast<const CThermostatMethod *>(& a)");
    const std::wstring heliqCast = L"dynamic_cast<const CHeliq_ThermostatMethod *>(& a)";
    // Reports with another expression are skipped, so the loop alone would pass without a single
    // match. Counting the matches rules that out.
    int named = 0;
    for (const auto& r : reports) {
        if (r.expression != heliqCast) continue;
        ++named;
        // From the module's own class, not from the base it derives from.
        EXPECT_EQ(r.source, L"Heliq_Thermostat\\CHeliq_ThermostatMethod");
    }
    EXPECT_GE(named, 1);
}

}  // namespace
