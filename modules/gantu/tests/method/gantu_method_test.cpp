// The Gantu pump method: the specific part's keys and defaults, the
// pressure unit a new method takes from the station, round trips, a stored
// tree missing a key, the tolerance of the comparison, copies and misuse,
// and the factory's method slot with its shared gradient.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GantuClassIds.h"
#include "GantuFactory.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "KeyNode.h"
#include "gantu_key_reads.h"
#include "Units.h"
#include "kvo/base/assert.h"

namespace {

// A specific part with every field away from its default.
CGantu_LCSpecificMethod gantuChangedSpecific() {
    CGantu_LCSpecificMethod s;
    // The limits 1.5 and 30.0 differ from the defaults 0 and 40, while the unit handed in is the
    // same MPa that a new method stores.
    s.SetPressureLimits(1.5, 30.0, CPressure::pu_MPa);
    s.m_nCompensation = 2;
    s.m_dMaxPulsation = 3.25;
    s.m_nSolventUse = 1;
    s.m_nBeepMode = 5;
    s.m_nRemoteKeyLock = 0;
    s.m_nLeakageUse = 1;
    s.m_nBrightness = 7;
    s.m_nPressUnit = 2;
    s.m_nLogLevel = 1;
    s.m_nAIn1Cfg = 1;
    s.m_nDIn1Cfg = 3;
    s.m_nDIn2Cfg = 2;
    s.m_nDOutCfg = 7;
    s.m_dSolventsLimit = 750.5;
    s.m_byAutoGrValveClosing = 0;
    // The valves run 3 to 0 against the default 0 to 3, so each index differs from its default.
    // The shares differ from the default 100, 0, 0, 0 and from one another, so a mixed-up A to D
    // key would show in a round trip.
    const long valves[4] = {3, 2, 1, 0};
    const double shares[4] = {10.0, 20.0, 30.0, 40.0};
    for (int i = 0; i < 4; ++i) {
        s.m_nValveIndex[i] = valves[i];
        s.m_dAuxSolvent[i] = shares[i];
    }
    s.m_nAuxPumpMode = 1;
    s.m_dAuxInitFlow = 2.5;
    s.m_dAuxInitPressure = 12.0;
    s.m_dAuxLowPLimit = 0.5;
    s.m_dAuxHighPLimit = 35.0;
    return s;
}

// Restores the module-wide pressure unit a test changes.
struct GantuStationUnitGuard {
    // The unit is static and outlives the test. Resetting it in a destructor also covers an early
    // return from an ASSERT. Left at psi, it would make the defaults test read 2 for DBPressUnit
    // instead of 0.
    ~GantuStationUnitGuard() { CGantu_LCSpecificMethod::SetStationPressureUnit(CPressure::pu_MPa); }
};

TEST(GantuLCSpecificMethod, DefaultsAreSavedUnderTheirKeys) {
    CGantu_LCSpecificMethod s;
    CKeyNode node;
    s.Save(&node);
    const struct {
        LPCTSTR key;
        long value;
    } longs[] = {{L"DBCompensation", 0}, {L"DBSolventUse", 0},   {L"DBBeepMode", 15},   {L"DBRemoteKeyLock", 2},
                 {L"DBLeakageUse", 2},   {L"DBBrightness", 3},   {L"DBPressUnit", 0},   {L"DBLogLevel", 0},
                 {L"DBAIn1Cfg", 0},      {L"DBDIn1Cfg", 0},      {L"DBDIn2Cfg", 0},     {L"DBDOutCfg", 1},
                 {L"DBAutoGrValveClosing", 1}, {L"DBValveIndexA", 0}, {L"DBValveIndexB", 1},
                 {L"DBValveIndexC", 2},  {L"DBValveIndexD", 3},  {L"DBAuxPumpMode", 0}};
    // Integers must match exactly. The key is streamed because one loop checks the whole table,
    // and the failing line alone would not tell which entry broke.
    for (const auto& f : longs) EXPECT_EQ(GantuKeyLong(node, f.key), f.value) << f.key;
    const struct {
        LPCTSTR key;
        double value;
    } doubles[] = {{L"DBMaxPulsation", 2.0},   {L"DBSolventsLimit", 100.0}, {L"DBAuxInitFlow", 1.0},
                   {L"DBAuxInitPressure", 1.0}, {L"DBAuxLowPLimit", 0.0},    {L"DBAuxHighPLimit", 40.0},
                   {L"DBAuxSolventA", 100.0},   {L"DBAuxSolventB", 0.0},     {L"DBAuxSolventC", 0.0},
                   {L"DBAuxSolventD", 0.0},     {L"MinPressure", 0.0},       {L"MaxPressure", 40.0}};
    for (const auto& f : doubles) EXPECT_DOUBLE_EQ(GantuKeyNumber(node, f.key), f.value) << f.key;
    // Saved by the base part along with MinPressure and MaxPressure. It gives the unit of those
    // two numbers, whereas DBPressUnit is the pump's own code for a unit.
    EXPECT_EQ(GantuKeyLong(node, L"PressureUnits"), CPressure::pu_MPa);
}

// The station knows six units here but the pump code takes three values: bar and kgf/cm2 share 1,
// psi is 2, and MPa, kPa and atm come out as 0.
TEST(GantuLCSpecificMethod, NewMethodTakesTheStationsPressureUnit) {
    GantuStationUnitGuard guard;
    const struct {
        long station;
        long pump;
    } cases[] = {{CPressure::pu_bar, 1}, {CPressure::pu_kgfcm2, 1}, {CPressure::pu_psi, 2},
                 {CPressure::pu_MPa, 0}, {CPressure::pu_kPa, 0},    {CPressure::pu_atm, 0}};
    for (const auto& c : cases) {
        // The unit has to be set before the object is built, because the constructor is what picks
        // it up. Hence a new method for each case.
        CGantu_LCSpecificMethod::SetStationPressureUnit(c.station);
        CGantu_LCSpecificMethod s;
        EXPECT_EQ(s.m_nPressUnit, c.pump) << "station unit " << c.station;
        // The method's limits stay in MPa whatever the user sees.
        EXPECT_EQ(s.m_nPressureUnits, CPressure::pu_MPa);
    }
}

TEST(GantuLCSpecificMethod, RoundTripKeepsEveryField) {
    CGantu_LCSpecificMethod changed = gantuChangedSpecific();
    CKeyNode node;
    changed.Save(&node);
    CGantu_LCSpecificMethod loaded;
    // Without this the test could pass on nothing: a comparison that answers true for any pair, or
    // a changed method equal to the defaults, would satisfy the check after the load.
    ASSERT_FALSE(loaded == changed);
    EXPECT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == changed);
    // Single fields are read directly as well, since the comparison above would not notice a field
    // that it leaves out itself. They cover both ends of the arrays, the valve closing flag and a
    // limit held by the base.
    EXPECT_EQ(loaded.m_nValveIndex[0], 3);
    EXPECT_DOUBLE_EQ(loaded.m_dAuxSolvent[3], 40.0);
    EXPECT_EQ(loaded.m_byAutoGrValveClosing, 0);
    EXPECT_DOUBLE_EQ(loaded.GetMinPressure(), 1.5);
}

TEST(GantuLCSpecificMethod, MissingKeyFailsTheLoadButTheOthersAreRead) {
    // The four keys stand for different kinds of field: an integer, one element of the share
    // array, the valve closing flag and a plain double.
    for (LPCTSTR missing : {L"DBLogLevel", L"DBAuxSolventC", L"DBAutoGrValveClosing", L"DBMaxPulsation"}) {
        CKeyNode node;
        gantuChangedSpecific().Save(&node);
        ASSERT_TRUE(node.RemoveChild(missing)) << missing;
        CGantu_LCSpecificMethod loaded;
        CKeyNode defaults;
        // The defaults are saved before the load, which overwrites the object. They are the
        // reference for the key that was removed.
        loaded.Save(&defaults);
        EXPECT_FALSE(loaded.Load(&node)) << missing;
        // Every other key arrived; the missing one kept its previous value.
        CKeyNode reloaded;
        loaded.Save(&reloaded);
        // The loop walks the stored tree, which no longer holds the removed key, so that one is
        // compared separately below. Comparing saved nodes covers all stored keys without listing
        // the fields here.
        for (int i = 0; i < node.GetChildCount(); ++i) {
            const CKeyNode* key = node.GetChild(i);
            const CKeyNode* mine = reloaded.FindChild(key->GetName());
            ASSERT_NE(mine, nullptr) << key->GetName();
            EXPECT_TRUE(mine->IsEqual(*key)) << missing << ": " << key->GetName();
        }
        // With DBLogLevel removed, the reloaded value must be the default 0, not the 1 of the
        // changed method.
        EXPECT_TRUE(reloaded.FindChild(missing)->IsEqual(*defaults.FindChild(missing))) << missing;
    }
}

TEST(GantuLCSpecificMethod, BaseThatDoesNotLoadReadsNothing) {
    CGantu_LCSpecificMethod changed = gantuChangedSpecific();
    CKeyNode node;
    changed.Save(&node);
    // MaxPressure belongs to the base part, whose load comes first. When it fails, the Gantu keys
    // are not read at all, unlike a missing Gantu key, which leaves the others loaded.
    ASSERT_TRUE(node.RemoveChild(L"MaxPressure"));
    CGantu_LCSpecificMethod loaded;
    EXPECT_FALSE(loaded.Load(&node));
    // The tree still holds DBCompensation with 2, so the 0 shows that the load stopped before
    // reaching it.
    EXPECT_EQ(loaded.m_nCompensation, 0);
    EXPECT_FALSE(loaded.Load(nullptr));
}

TEST(GantuLCSpecificMethod, ComparisonToleratesDoublesBelowOneMillionth) {
    const CGantu_LCSpecificMethod a = gantuChangedSpecific();
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to a plain function pointer and the table
        // needs no std::function.
        void (*change)(CGantu_LCSpecificMethod&);
        bool equal;
    } cases[] = {
        {"pulsation +5e-7", [](CGantu_LCSpecificMethod& s) { s.m_dMaxPulsation += 5e-7; }, true},
        {"pulsation +2e-6", [](CGantu_LCSpecificMethod& s) { s.m_dMaxPulsation += 2e-6; }, false},
        {"aux share D +5e-7", [](CGantu_LCSpecificMethod& s) { s.m_dAuxSolvent[3] += 5e-7; }, true},
        {"aux share D +1e-3", [](CGantu_LCSpecificMethod& s) { s.m_dAuxSolvent[3] += 1e-3; }, false},
        {"valve C", [](CGantu_LCSpecificMethod& s) { s.m_nValveIndex[2] = 5; }, false},
        {"auto closing", [](CGantu_LCSpecificMethod& s) { s.m_byAutoGrValveClosing = 1; }, false},
        {"log level", [](CGantu_LCSpecificMethod& s) { s.m_nLogLevel = 0; }, false},
        {"base high limit", [](CGantu_LCSpecificMethod& s) { s.SetPressureLimits(1.5, 31.0, 2); }, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a new copy, so exactly one field differs. Of the doubles, 5e-7
        // lies below the limit of 1e-6 and must compare equal, while 2e-6 and 1e-3 lie above it.
        CGantu_LCSpecificMethod b = a;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(b == a, c.equal) << c.what;
    }
}

TEST(GantuLCSpecificMethod, CopyTakesEveryFieldAndAnotherKindIsReported) {
    CGantu_LCSpecificMethod copy;
    const CGantu_LCSpecificMethod changed = gantuChangedSpecific();
    // Assigning through the base reference is how code that knows only CSpecificMethod copies a
    // method. It has to reach the Gantu override, or the Gantu fields would stay at their
    // defaults.
    static_cast<CSpecificMethod&>(copy) = changed;
    EXPECT_TRUE(copy == changed);

    CLCSpecificMethod plain;
    plain.SetPressureLimits(2.0, 20.0, CPressure::pu_MPa);
    // Must exist before the two mismatched calls below, as it collects the assertion reports they
    // raise.
    kvo::base::AssertCapture capture;
    static_cast<CSpecificMethod&>(copy) = plain;
    // The base part is taken, the Gantu fields stay.
    EXPECT_DOUBLE_EQ(copy.GetMaxPressure(), 20.0);
    // The 7 comes from the earlier copy of the changed method. A reset to the defaults would give
    // 1 instead.
    EXPECT_EQ(copy.m_nDOutCfg, 7);
    EXPECT_FALSE(copy.operator==(plain));
    const auto reports = capture.reports();
    // One report comes from the assignment and one from the comparison. Both cast their argument
    // with the same expression, so the texts are identical.
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& r : reports) EXPECT_EQ(r.expression, L"dynamic_cast<const CGantu_LCSpecificMethod *>(& a)");
}

TEST(GantuLCMethod, FactoryMakesThePumpMethodOnlyForTheChannelKind) {
    CGantuFactory factory;
    // The factory returns a raw pointer that the caller owns. With a null node nothing is loaded,
    // so the output setting checked below is the default 1.
    std::unique_ptr<CBasePoolMethod> method(factory.CreatePoolMethod(GANTU_CLSID_LC, nullptr));
    auto* gantu = dynamic_cast<CGantu_LCMethod*>(method.get());
    ASSERT_NE(gantu, nullptr);
    ASSERT_NE(gantu->GetGantuSpecific(), nullptr);
    EXPECT_EQ(gantu->GetGantuSpecific()->m_nDOutCfg, 1);
    EXPECT_NE(gantu->GetGradient(), nullptr);
    EXPECT_EQ(factory.CreatePoolMethod(GUID{}, nullptr), nullptr);
}

TEST(GantuLCMethod, MethodNodeRoundTripsThroughTheFactory) {
    CGantuFactory factory;
    std::unique_ptr<CBasePoolMethod> source(factory.CreatePoolMethod(GANTU_CLSID_LC, nullptr));
    auto* gantu = dynamic_cast<CGantu_LCMethod*>(source.get());
    ASSERT_NE(gantu, nullptr);
    // Assigns into the specific part the method already holds, so the pointer stays the same and
    // only the contents change.
    static_cast<CSpecificMethod&>(*gantu->GetGantuSpecific()) = gantuChangedSpecific();
    CKeyNode node;
    // The factory gets the parent node and looks for the specific part under this child name, so
    // the method is saved into the child while the parent is passed to the load.
    CKeyNode* child = node.AddChild(kvo::sdk::lc::kSpecificMethodChild);
    ASSERT_TRUE(gantu->Save(child));

    std::unique_ptr<CBasePoolMethod> loaded(factory.CreatePoolMethod(GANTU_CLSID_LC, &node));
    auto* back = dynamic_cast<CGantu_LCMethod*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back->GetGantuSpecific() == gantuChangedSpecific());
}

}  // namespace
