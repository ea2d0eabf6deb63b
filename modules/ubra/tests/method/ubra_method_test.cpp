// The Ubra pump method: the pump part's keys and defaults, round trips of
// the part and of the whole method, a stored tree missing a key, the
// tolerance of the comparison, copies and misuse, the fields view the
// protocol reaches the method through, the pump's user record with its
// auxiliary-pump option, and the model limits the check, pages and print
// read.
#include <gtest/gtest.h>

#include <limits>

#include "KeyNode.h"
#include "UbraMethodFields.h"
#include "Ubra_LCMethod.h"
#include "Ubra_LCMethodLimits.h"
#include "Ubra_LCRWConfig.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "ubra_method_fixture.h"

namespace {

// A missing key is recorded with its name and yields -1, which is none of the expected defaults,
// and the loop over the keys goes on.
double UbraKeyNumber(const CKeyNode& node, LPCTSTR key) {
    double value = -1.0;
    EXPECT_TRUE(node.GetValue(key, &value)) << key;
    return value;
}

// A pump part with every field away from its default.
CUbra_LCSpecificMethod UbraChangedSpecific() {
    CUbra_LCSpecificMethod s;
    // The five numbers set here differ from one another as well as from the defaults, so two
    // fields swapped on saving or loading would show.
    s.SetPressureLimits(0.5, 12.0, CPressure::pu_MPa);
    s.m_dAuxInitFlow = 2.5;
    s.m_dAuxLowPressureLimit = 0.75;
    s.m_dAuxHighPressureLimit = 9.5;
    return s;
}

TEST(UbraLCSpecificMethod, DefaultsAreSavedUnderTheirKeys) {
    // Saved straight after construction, so the test also shows that the constructor sets the
    // defaults without a call to SetDefault.
    CUbra_LCSpecificMethod s;
    CKeyNode node;
    s.Save(&node);
    const struct {
        LPCTSTR key;
        double value;
    } keys[] = {{L"AuxInitFlow", 1.0},  {L"AuxLowPressureLimit", 0.0}, {L"AuxHighPressureLimit", 7.0},
                {L"MinPressure", 0.0},  {L"MaxPressure", 7.0}};
    for (const auto& k : keys) EXPECT_DOUBLE_EQ(UbraKeyNumber(node, k.key), k.value) << k.key;
    // The unit is stored as an integer, so it is read apart from the doubles above.
    long unit = -1;
    EXPECT_TRUE(node.GetValue(L"PressureUnits", &unit));
    EXPECT_EQ(unit, CPressure::pu_MPa);

    // A reset puts back the defaults, base part included.
    CUbra_LCSpecificMethod changed = UbraChangedSpecific();
    changed.SetDefault();
    EXPECT_TRUE(changed == s);
}

TEST(UbraLCSpecificMethod, RoundTripKeepsEveryField) {
    const CUbra_LCSpecificMethod changed = UbraChangedSpecific();
    CKeyNode node;
    // Save is not a const member, hence the cast on the constant source.
    const_cast<CUbra_LCSpecificMethod&>(changed).Save(&node);
    CUbra_LCSpecificMethod loaded;
    // Without this difference beforehand, the equality after loading would prove nothing.
    ASSERT_FALSE(loaded == changed);
    EXPECT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == changed);
    // Read directly besides the comparison, once from the pump's part and once from the base part,
    // so the result does not rest on operator== alone.
    EXPECT_DOUBLE_EQ(loaded.m_dAuxLowPressureLimit, 0.75);
    EXPECT_DOUBLE_EQ(loaded.GetMinPressure(), 0.5);
}

TEST(UbraLCSpecificMethod, MissingKeyFailsTheLoadButTheOthersAreRead) {
    using S = CUbra_LCSpecificMethod;
    const struct {
        LPCTSTR key;
        // A member pointer lets one loop read the same field from the loaded part, the changed
        // part and the defaults.
        double S::*field;
    } keys[] = {{L"AuxInitFlow", &S::m_dAuxInitFlow},
                {L"AuxLowPressureLimit", &S::m_dAuxLowPressureLimit},
                {L"AuxHighPressureLimit", &S::m_dAuxHighPressureLimit}};
    const CUbra_LCSpecificMethod changed = UbraChangedSpecific();
    const CUbra_LCSpecificMethod defaults;
    for (const auto& missing : keys) {
        CKeyNode node;
        UbraChangedSpecific().Save(&node);
        // With AuxInitFlow removed, for example, the load returns false, the initial flow stays
        // 1.0, and the two limits still arrive as 0.75 and 9.5.
        ASSERT_TRUE(node.RemoveChild(missing.key)) << missing.key;
        CUbra_LCSpecificMethod loaded;
        EXPECT_FALSE(loaded.Load(&node)) << missing.key;
        // Every other key arrived; the missing one kept its previous value.
        for (const auto& k : keys)
            EXPECT_DOUBLE_EQ(loaded.*k.field, (k.field == missing.field ? defaults : changed).*k.field)
                << missing.key << ": " << k.key;
    }
}

// Unlike a missing key of the pump's own, a missing base key ends the load before the pump's keys
// are read: the node holds 2.5 for AuxInitFlow, but the field stays 1.0.
TEST(UbraLCSpecificMethod, BaseThatDoesNotLoadReadsNothing) {
    CKeyNode node;
    UbraChangedSpecific().Save(&node);
    ASSERT_TRUE(node.RemoveChild(L"MaxPressure"));
    CUbra_LCSpecificMethod loaded;
    EXPECT_FALSE(loaded.Load(&node));
    EXPECT_DOUBLE_EQ(loaded.m_dAuxInitFlow, 1.0);
    // A null node is a failed load as well.
    EXPECT_FALSE(loaded.Load(nullptr));
}

// The rows lie on both sides of the tolerance: a difference of 1e-7 counts as equal, 2e-6 does
// not. A NaN against an ordinary number is a difference.
TEST(UbraLCSpecificMethod, ComparisonToleratesDoublesBelowOneMillionth) {
    const CUbra_LCSpecificMethod a = UbraChangedSpecific();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        void (*change)(CUbra_LCSpecificMethod&);
        bool equal;
    } cases[] = {
        {"init flow +1e-7", [](CUbra_LCSpecificMethod& s) { s.m_dAuxInitFlow += 1e-7; }, true},
        {"init flow +2e-6", [](CUbra_LCSpecificMethod& s) { s.m_dAuxInitFlow += 2e-6; }, false},
        {"low limit +1e-7", [](CUbra_LCSpecificMethod& s) { s.m_dAuxLowPressureLimit += 1e-7; }, true},
        {"low limit -2e-6", [](CUbra_LCSpecificMethod& s) { s.m_dAuxLowPressureLimit -= 2e-6; }, false},
        {"high limit +1e-7", [](CUbra_LCSpecificMethod& s) { s.m_dAuxHighPressureLimit += 1e-7; }, true},
        {"high limit +1e-3", [](CUbra_LCSpecificMethod& s) { s.m_dAuxHighPressureLimit += 1e-3; }, false},
        {"high limit not a number",
         [](CUbra_LCSpecificMethod& s) { s.m_dAuxHighPressureLimit = std::numeric_limits<double>::quiet_NaN(); },
         false},
        {"base high limit", [](CUbra_LCSpecificMethod& s) { s.SetPressureLimits(0.5, 13.0, CPressure::pu_MPa); },
         false},
    };
    for (const auto& c : cases) {
        CUbra_LCSpecificMethod b = a;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        // Asked from both sides, since a comparison that tests only one operand for NaN would give
        // different answers.
        EXPECT_EQ(b == a, c.equal) << c.what;
    }
    // Two values that are not numbers are the same setting.
    CUbra_LCSpecificMethod x = a, y = a;
    x.m_dAuxInitFlow = nan;
    // One side is a NaN and the other infinity, and they still compare equal, which a plain == on
    // the doubles would deny.
    y.m_dAuxInitFlow = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(x == y);
}

TEST(UbraLCSpecificMethod, CopyTakesEveryFieldAndAnotherKindIsReported) {
    CUbra_LCSpecificMethod copy;
    const CUbra_LCSpecificMethod changed = UbraChangedSpecific();
    // Assigning through the base reference runs the operator that takes any specific method and
    // finds out the real type itself, not the ordinary copy of this class.
    static_cast<CSpecificMethod&>(copy) = changed;
    EXPECT_TRUE(copy == changed);

    CLCSpecificMethod plain;
    plain.SetPressureLimits(2.0, 20.0, CPressure::pu_MPa);
    kvo::base::AssertCapture capture;
    static_cast<CSpecificMethod&>(copy) = plain;
    // The base part is taken, the pump's fields stay.
    EXPECT_DOUBLE_EQ(copy.GetMaxPressure(), 20.0);
    // 2.5 came from the first copy. The plain part has no such field, so the assignment leaves it
    // alone.
    EXPECT_DOUBLE_EQ(copy.m_dAuxInitFlow, 2.5);
    EXPECT_FALSE(copy.operator==(plain));
    const auto reports = capture.reports();
    // One report comes from the assignment and one from the comparison; both fail the same cast.
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& r : reports) EXPECT_EQ(r.expression, L"dynamic_cast<const CUbra_LCSpecificMethod *>(& a)");
}

TEST(UbraLCMethod, MethodRoundTripsWithItsGradientAndPumpPart) {
    CUbra_LCMethod method;
    method.SetDefault();
    *method.GetUbraSpecific() = UbraChangedSpecific();
    CPumpGradientRow row;
    row.m_dTime = 4.0;
    row.m_dFlow = 3.5;
    // Added after the default row, which makes the two rows expected at the end.
    ASSERT_TRUE(method.GetGradient()->AddRow(row));
    CKeyNode root;
    // Save writes into the child node it is given, while Load below gets the parent and finds the
    // child by this name. Passing the same node to both would not match.
    ASSERT_TRUE(method.Save(root.AddChild(L"LCSpecificMethod")));

    CUbra_LCMethod loaded;
    // Gives the target a default row of its own. The count of two after loading shows that the
    // stored rows replace it instead of being added.
    loaded.SetDefault();
    ASSERT_FALSE(loaded == method);
    EXPECT_TRUE(loaded.Load(&root));
    EXPECT_TRUE(loaded == method);
    EXPECT_DOUBLE_EQ(loaded.GetUbraSpecific()->m_dAuxHighPressureLimit, 9.5);
    EXPECT_EQ(loaded.GetGradient()->GetRowCount(), 2);
    EXPECT_STREQ(loaded.GetClassName(), L"Ubra_LCMethod");
}

TEST(UbraMethodFields, ViewReadsAndWritesThePumpPart) {
    CUbra_LCMethod method;
    method.SetDefault();
    // The view works on the method itself, so what is set through it shows in the method's pump
    // part at once.
    IUbraMethodFields* fields = GetUbraMethodFields(&method);
    ASSERT_NE(fields, nullptr);
    EXPECT_DOUBLE_EQ(fields->GetUbraAuxFields().AuxHighPressureLimit, 7.0);
    // The order is initial flow, low limit, high limit; three different values would reveal a
    // mix-up.
    fields->SetUbraAuxFields({0.4, 0.1, 3.0});
    const CUbra_LCSpecificMethod& s = *method.GetUbraSpecific();
    EXPECT_DOUBLE_EQ(s.m_dAuxInitFlow, 0.4);
    EXPECT_DOUBLE_EQ(s.m_dAuxLowPressureLimit, 0.1);
    EXPECT_DOUBLE_EQ(s.m_dAuxHighPressureLimit, 3.0);

    // Another method is no Ubra method.
    class OtherPumpMethod : public CLCPoolMethod<CLCSpecificMethod> {
    public:
        LPCTSTR GetClassName() const override { return L"OtherPumpMethod"; }
    } other;
    // A method of another kind and a null method both give null, so a caller has to test the
    // result before using it.
    EXPECT_EQ(GetUbraMethodFields(&other), nullptr);
    EXPECT_EQ(GetUbraMethodFields(nullptr), nullptr);
}

TEST(UbraLCRWConfig, AuxiliaryPumpOptionIsKeptBesideTheRuntimePart) {
    CUbra_LCRWConfig record;
    EXPECT_EQ(record.m_byAuxiliaryPump, 0);
    EXPECT_EQ(record.m_strName, L"Ubra");
    record.m_byAuxiliaryPump = 1;
    record.m_strName = L"Aux";
    CKeyNode node;
    ASSERT_TRUE(record.Save(&node));
    // The option follows the runtime's keys.
    ASSERT_GT(node.GetChildCount(), 1);
    // The option must be the last child. The count above ensures that there are other keys before
    // it.
    EXPECT_STREQ(node.GetChild(node.GetChildCount() - 1)->GetName(), L"AuxiliaryPump");

    CUbra_LCRWConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_byAuxiliaryPump, 1);
    EXPECT_TRUE(loaded == record);

    ASSERT_TRUE(node.RemoveChild(L"AuxiliaryPump"));
    CUbra_LCRWConfig partial;
    // The option is a required key: a record stored without it fails to load.
    EXPECT_FALSE(partial.Load(&node));
}

TEST(UbraLCRWConfig, CopyAndComparisonIncludeTheOption) {
    CUbra_LCRWConfig a, b;
    b.m_byAuxiliaryPump = 1;
    EXPECT_FALSE(a == b);
    // Goes through the base reference, so the assignment that accepts any data class is the one
    // tested.
    static_cast<CDataClass&>(a) = b;
    EXPECT_EQ(a.m_byAuxiliaryPump, 1);
    EXPECT_TRUE(a == b);

    // A record of another kind gives only the runtime's part, reported.
    class OtherRecord : public CSubDeviceRWConfig {
    public:
        LPCTSTR GetClassName() const override { return L"OtherRecord"; }
        bool operator==(const CDataClass&) const override { return false; }
    } other;
    other.m_strName = L"Other";
    kvo::base::AssertCapture capture;
    static_cast<CDataClass&>(a) = other;
    EXPECT_EQ(a.m_strName, L"Other");
    // Still the 1 copied from b, because the other record has no such option to give.
    EXPECT_EQ(a.m_byAuxiliaryPump, 1);
    EXPECT_FALSE(a == static_cast<const CDataClass&>(other));
    EXPECT_FALSE(capture.reports().empty());
}

TEST(UbraMethodLimits, ModelTableGivesFlowPressureAndName) {
    const struct {
        long index;
        double flow;
        double pressure;
        const wchar_t* name;
    } cases[] = {
        {0, 50, 30, L"Ubra S 50"},    {1, 100, 15, L"Ubra S 100"}, {2, 300, 7, L"Ubra S 300"},
        {3, 10, 40, L"Ubra S 10"},    {4, 10, 40, L"Zorva 10PP"},  {5, 250, 6.89, L"Ubra 250"},
        {6, 300, 6.89, L"Ubra 300"},  {7, 400, 5, L"Ubra 400"},    {8, 200, 10, L"Ubra S 200"},
        {-1, 10, 40, L"Ubra Unknown"}, {9, 10, 40, L"Ubra Unknown"}, {1000, 10, 40, L"Ubra Unknown"},
    };
    for (const auto& c : cases) {
        const UbraMethodLimits limits = UbraModelLimits(c.index);
        EXPECT_DOUBLE_EQ(limits.maxFlow, c.flow) << c.index;
        EXPECT_DOUBLE_EQ(limits.maxPressure, c.pressure) << c.index;
        EXPECT_EQ(limits.modelName, c.name) << c.index;
    }
}

TEST(UbraMethodLimits, ReadOnlyConfigurationNamesTheModel) {
    UbraMethodTestRO ro;
    ro.m_nModel = 7;
    UbraMethodLimits limits;
    // Returns true once the limits are filled in from the configuration's model index, here 7.
    ASSERT_TRUE(GetUbraMethodLimits(&ro, limits));
    EXPECT_DOUBLE_EQ(limits.maxFlow, 400.0);
    EXPECT_DOUBLE_EQ(limits.maxPressure, 5.0);

    // Without a configuration, or another module's, the limits stay.
    class OtherRO : public CROConfig {
    public:
        LPCTSTR GetClassName() const override { return L"OtherRO"; }
    } other;
    UbraMethodLimits untouched;
    // A marker that is no model's maximum flow, so any write by the failing calls would show. On
    // false the caller is left with whatever it had put in.
    untouched.maxFlow = 1.0;
    EXPECT_FALSE(GetUbraMethodLimits(&other, untouched));
    EXPECT_FALSE(GetUbraMethodLimits(nullptr, untouched));
    EXPECT_DOUBLE_EQ(untouched.maxFlow, 1.0);
}

}  // namespace
