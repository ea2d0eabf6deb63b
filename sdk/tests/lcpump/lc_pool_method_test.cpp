// The pump method pool: the solvent indexes, comparison and copy, the
// gradient shared by the pump channels of one device, binding, and the
// method node's pump-specific child or the node itself, and the gradient
// rows the pump layer refuses, told by the method check.
#include "LCRunPump.h"
#include "lcpump_fixture.h"

namespace lcpumptest {
namespace {

using kvo::sdk::test::row;
using proptest::expressions;

const std::vector<CPumpGradientRow> kTwoSteps = {row(0.0, 1.0, 70.0, 30.0), row(10.0, 2.0, 20.0, 80.0)};

TEST(LCPumpPoolIndexes, SolventOrderIndexIsTakenOnceThenOnlyAgreedWith) {
    CLCPumpTestMethod method;
    struct Step {
        const char* name;
        int index;
        bool reset;  // reset before the call
        bool answer;
        int kept;
    };
    const Step steps[] = {
        {"fresh takes 5", 5, false, true, 5},
        {"5 again agrees", 5, false, true, 5},
        {"6 disagrees and 5 stays", 6, false, false, 5},
        {"after a reset 6 is taken", 6, true, true, 6},
    };
    for (const Step& s : steps) {
        if (s.reset) method.ResetSolventOrderIndex();
        EXPECT_EQ(method.SyncSolventOrderIndex(s.index), s.answer) << s.name;
        EXPECT_EQ(method.GetSolventOrderIndex(), s.kept) << s.name;
    }
}

TEST(LCPumpPoolIndexes, ResetAndDefaultsTouchOnlyWhatTheyOwn) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CLCPumpTestMethod method;
    ASSERT_TRUE(method.AttachToDevice(CLCSubDevice::kGradientSlot, module.pump(1, 2)));
    ASSERT_TRUE(method.SyncSolventOrderIndex(1));
    method.ResetSolventOrderIndex();
    EXPECT_EQ(method.GetSolventOrderIndex(), -1);
    EXPECT_EQ(method.GetSolventIndex(), 2) << "the binding's solvent stays";
    ASSERT_TRUE(method.SyncSolventOrderIndex(1));
    method.SetDefault();
    EXPECT_EQ(method.GetSolventOrderIndex(), -1);
    EXPECT_EQ(method.GetSolventIndex(), -1);
    method.AttachToDevice(-1, nullptr);
}

TEST(LCPumpPoolCompare, OrderIndexDoesNotMakeMethodsDifferButSolventAndPartsDo) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CLCPumpTestMethod a, b;
    a.SetDefault();
    b.SetDefault();
    ASSERT_TRUE(a.SyncSolventOrderIndex(0));
    ASSERT_TRUE(b.SyncSolventOrderIndex(3));
    EXPECT_TRUE(a == b);

    b.specific().m_dMaxPressure = 25.0;
    EXPECT_FALSE(a == b) << "specific part";
    b.specific().m_dMaxPressure = a.specific().m_dMaxPressure;

    ASSERT_TRUE(b.GetGradient()->SetRows(kTwoSteps));
    EXPECT_FALSE(a == b) << "gradient";
    a.GetGradient()->SetRows(kTwoSteps);
    EXPECT_TRUE(a == b);

    // Bound to another channel's solvent, the same table is another method.
    ASSERT_TRUE(b.AttachToDevice(CLCSubDevice::kGradientSlot, module.pump(1, 1)));
    b.GetGradient()->SetRows(kTwoSteps);
    EXPECT_FALSE(a == b);
    b.AttachToDevice(-1, nullptr);
}

TEST(LCPumpPoolCompare, AssignmentCopiesPartsAndBothIndexes) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CLCPumpTestMethod source;
    source.SetDefault();
    ASSERT_TRUE(source.AttachToDevice(CLCSubDevice::kGradientSlot, module.pump(1, 2)));
    source.GetGradient()->SetRows(kTwoSteps);
    source.specific().m_dMaxPressure = 12.5;
    ASSERT_TRUE(source.SyncSolventOrderIndex(1));

    CLCPumpTestMethod copy;
    copy = source;
    EXPECT_EQ(copy.GetSolventIndex(), 2);
    EXPECT_EQ(copy.GetSolventOrderIndex(), 1);
    EXPECT_EQ(copy.specific().m_dMaxPressure, 12.5);
    EXPECT_EQ(rowsOf(copy.GetGradient()), kTwoSteps);
    EXPECT_NE(copy.GetGradient(), source.GetGradient()) << "a copy is not bound";
    EXPECT_TRUE(copy == source);
    source.AttachToDevice(-1, nullptr);
}

TEST(LCPumpPoolCompare, APoolOfAnotherClassIsReportedAndLeavesTheIndexes) {
    CLCPumpTestMethod method;
    method.SetDefault();
    ASSERT_TRUE(method.SyncSolventOrderIndex(2));
    kvo::sdk::test::FakePool other;
    other.SetDefault();
    kvo::base::AssertCapture capture;
    CDataClass& asData = method;
    asData = other;
    EXPECT_EQ(method.GetSolventOrderIndex(), 2);
    EXPECT_FALSE(method.IsEqual(other));
    const auto reported = expressions(capture);
    EXPECT_NE(std::find(reported.begin(), reported.end(), L"t"), reported.end());
}

TEST(LCPumpPoolBinding, ChannelsOfOneDeviceEditOneGradientEachWithItsSolvent) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CLCPumpTestMethod first, second;
    first.SetDefault();
    second.SetDefault();
    ASSERT_TRUE(first.AttachToDevice(CLCSubDevice::kGradientSlot, module.pump(1, 0)));
    ASSERT_TRUE(second.AttachToDevice(CLCSubDevice::kGradientSlot, module.pump(1, 1)));
    EXPECT_EQ(first.GetGradient(), second.GetGradient());
    EXPECT_EQ(first.GetSolventIndex(), 0);
    EXPECT_EQ(second.GetSolventIndex(), 1);

    ASSERT_TRUE(first.GetGradient()->SetRows(kTwoSteps));
    EXPECT_EQ(rowsOf(second.GetGradient()), kTwoSteps);
    first.specific().m_dMaxPressure = 5.0;
    EXPECT_NE(second.specific().m_dMaxPressure, 5.0) << "the specific part is each channel's own";

    // The channel's runtime method shares it as well.
    EXPECT_EQ(module.pump(1, 0)->GetGradient(), first.GetGradient());

    ASSERT_TRUE(first.AttachToDevice(-1, nullptr));
    EXPECT_EQ(first.GetSolventIndex(), -1);
    EXPECT_NE(first.GetGradient(), second.GetGradient());
    EXPECT_EQ(rowsOf(second.GetGradient()), kTwoSteps);
    second.AttachToDevice(-1, nullptr);
}

TEST(LCPumpPoolBinding, SolventIndexFollowsTheBinding) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CLCPumpTestMethod method;
    method.SetDefault();
    ASSERT_TRUE(method.AttachToDevice(CLCSubDevice::kGradientSlot, module.pump(1, 2)));
    EXPECT_EQ(method.GetSolventIndex(), 2);
    // An index outside the slots with no channel unbinds but names no
    // detachment: the solvent stays.
    method.AttachToDevice(40, nullptr);
    EXPECT_EQ(method.GetSolventIndex(), 2);
    method.AttachToDevice(-1, nullptr);
    EXPECT_EQ(method.GetSolventIndex(), -1);
}

TEST(LCPumpPoolNode, ASavedMethodLoadsBackFromItsChild) {
    auto node = pumpMethodNode(kTwoSteps, 17.5, L"isocratic then step");
    CLCPumpTestMethod loaded;
    loaded.SetDefault();
    EXPECT_TRUE(loaded.Load(node.get()));
    EXPECT_EQ(rowsOf(loaded.GetGradient()), kTwoSteps);
    EXPECT_EQ(loaded.specific().m_dMaxPressure, 17.5);
    EXPECT_EQ(std::wstring(loaded.m_strMethodText), L"isocratic then step");

    CKeyNode resaved(L"Method");
    ASSERT_TRUE(loaded.Save(resaved.AddChild(kvo::sdk::lc::kSpecificMethodChild)));
    CLCPumpTestMethod again;
    again.SetDefault();
    EXPECT_TRUE(again.Load(&resaved));
    EXPECT_TRUE(again == loaded);
}

// What Save writes into a node (what GetMethod hands out) is what Load takes
// back, whole; a node of another class's method is not read as this one.
TEST(LCPumpPoolNode, AMethodAsSaveWritesItLoadsBackWhole) {
    auto node = pumpMethodNode(kTwoSteps, 17.5, L"isocratic then step");
    CLCPumpTestMethod original;
    original.SetDefault();
    ASSERT_TRUE(original.Load(node.get()));
    CKeyNode saved(L"Method");
    ASSERT_TRUE(original.Save(&saved));

    CLCPumpTestMethod back;
    back.SetDefault();
    EXPECT_TRUE(back.Load(&saved));
    EXPECT_EQ(back.specific().m_dMaxPressure, 17.5);
    EXPECT_EQ(rowsOf(back.GetGradient()), kTwoSteps);
    EXPECT_EQ(std::wstring(back.m_strMethodText), L"isocratic then step");
    EXPECT_TRUE(back == original);

    saved.SetValue(L"ClassName", L"AnotherPumpMethod");
    CLCPumpTestMethod other;
    other.SetDefault();
    EXPECT_TRUE(other.Load(&saved));
    EXPECT_NE(other.specific().m_dMaxPressure, 17.5);
    EXPECT_NE(rowsOf(other.GetGradient()), kTwoSteps);
}

TEST(LCPumpPoolNode, ANodeWithoutThePumpPartReadsNothingAndTellsTheBoundChannel) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CKeyNode bare(L"Method");
    CLCPumpTestMethod method;
    method.SetDefault();
    method.GetGradient()->SetRows(kTwoSteps);
    EXPECT_TRUE(method.Load(&bare));
    EXPECT_EQ(rowsOf(method.GetGradient()), kTwoSteps);

    CountingLC* pump = module.pump(1, 1);
    ASSERT_NE(pump, nullptr);
    ASSERT_TRUE(method.AttachToDevice(CLCSubDevice::kGradientSlot, pump));
    EXPECT_TRUE(method.Load(&bare)) << "the order index is unset";
    EXPECT_EQ(pump->noSpecificCalls.load(), 1);
    EXPECT_FALSE(method.Load(nullptr));
    method.AttachToDevice(-1, nullptr);
}

TEST(LCPumpPoolNode, ABoundMethodTakesTheStationsColumnInItsSolventsPlace) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CLCPumpTestMethod method;
    method.SetDefault();
    ASSERT_TRUE(method.AttachToDevice(CLCSubDevice::kGradientSlot, module.pump(1, 1)));
    // The station lists this channel's solvent first.
    ASSERT_TRUE(method.SyncSolventOrderIndex(0));
    auto node = pumpMethodNode(kTwoSteps, 20.0);
    EXPECT_TRUE(method.Load(node.get()));
    const auto rows = rowsOf(method.GetGradient());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].m_dPercent[1], 70.0);
    EXPECT_EQ(rows[1].m_dPercent[1], 20.0);
    EXPECT_EQ(rows[1].m_dFlow, 2.0);

    // Without the station's table the order cannot be applied: the load
    // fails, though the pump part was read.
    auto partOnly = pumpMethodNode(kTwoSteps, 9.0, L"", false);
    EXPECT_FALSE(method.Load(partOnly.get()));
    EXPECT_EQ(method.specific().m_dMaxPressure, 9.0);
    method.AttachToDevice(-1, nullptr);
}

// The runtime loads a channel's method apart from the method in force and
// hands it over: the method in force keeps its solvent and the station's
// order, and the station's column lands in the channel's place.
TEST(LCPumpPoolNode, AChannelsNewMethodKeepsItsIndexesAndPlacesTheStationsColumn) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CountingLC* pump = module.pump(1, 1);
    ASSERT_NE(pump, nullptr);
    auto* method = dynamic_cast<CLCPumpTestMethod*>(pump->GetCurrentMethod());
    ASSERT_NE(method, nullptr);
    ASSERT_EQ(method->GetSolventIndex(), 1);
    ASSERT_TRUE(method->SyncSolventOrderIndex(0));

    ASSERT_TRUE(pump->SetMethod(pumpMethodNode(kTwoSteps, 20.0).get(), -1));
    EXPECT_EQ(method->GetSolventIndex(), 1);
    EXPECT_EQ(method->GetSolventOrderIndex(), 0);
    EXPECT_EQ(method->specific().m_dMaxPressure, 20.0);
    const auto rows = rowsOf(pump->GetGradient());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].m_dPercent[1], 70.0);
    EXPECT_EQ(rows[1].m_dPercent[1], 20.0);

    // A node whose table cannot be placed leaves the method in force.
    EXPECT_FALSE(pump->SetMethod(pumpMethodNode(kTwoSteps, 9.0, L"", false).get(), -1));
    EXPECT_EQ(method->specific().m_dMaxPressure, 20.0);
}

TEST(LCPumpPoolNode, AChildThatDoesNotLoadIsNoFailureOfTheMethod) {
    CKeyNode node(L"Method");
    CKeyNode* child = node.AddChild(kvo::sdk::lc::kSpecificMethodChild);
    child->SetValue(L"MaxPressure", 3.0);  // the rest of the part is missing
    CLCPumpTestMethod method;
    method.SetDefault();
    EXPECT_FALSE(method.LoadGradientAndSpecific(child));
    EXPECT_TRUE(method.Load(&node));
}

class RowCheckPump : public CLCRunPump {
public:
    const GUID* GetCLSID() const override { return &GUID_NULL; }
};

// Each gradient row the pump layer refuses is told by the method check with
// its row, its value and the limits it breaks, whether it is in the
// method's own table or in the station's beside it.
TEST(LCPumpPoolCheck, RefusedGradientRowsAreToldWithTheirLimits) {
    struct Case {
        const char* name;
        bool stationTable;  // the row edited in the station's table beside the method
        LPCTSTR row, key;
        double value;
        std::wstring message;
    };
    const Case cases[] = {
        {"sound", false, L"Row1", L"Time", 10.0, L""},
        {"share above 100", false, L"Row1", L"A", 150.0, L"Gradient Row1: %A is 150 but should be between 0 and 100 %."},
        {"negative share", false, L"Row0", L"B", -5.0, L"Gradient Row0: %B is -5 but should be between 0 and 100 %."},
        {"negative flow", false, L"Row0", L"Flow", -1.0,
         L"Gradient Row0: the flow is -1 ml/min but should be 0 ml/min or more."},
        {"time going back", false, L"Row1", L"Time", -2.0,
         L"Gradient Row1: the time is -2 min but should be 0 min or later."},
        {"shares short of 100", false, L"Row0", L"A", 50.0,
         L"Gradient Row0: the shares add up to 80 % but should add up to 100 %."},
        {"in the station's table", true, L"Row1", L"D", 101.0,
         L"Gradient Row1: %D is 101 but should be between 0 and 100 %."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = pumpMethodNode(kTwoSteps, 20.0);
        CKeyNode* at = c.stationTable ? node.get() : node->FindChild(kvo::sdk::lc::kSpecificMethodChild);
        ASSERT_NE(at, nullptr);
        CKeyNode* row = at->FindChild(CPumpGradient::kKeyName)->FindChild(c.row);
        ASSERT_NE(row, nullptr);
        row->SetValue(c.key, c.value);
        CLCPumpTestMethod method;
        method.SetDefault();
        method.Load(node.get());
        RowCheckPump pump;
        CString errors, messages;
        const long verdict = pump.CheckMethod(0, &method, MethodCheckData{}, errors, messages);
        EXPECT_EQ(std::wstring(messages.GetString()), c.message);
        EXPECT_EQ(verdict, c.message.empty() ? 1 : 0);
    }
}

class OneSolventPump : public RowCheckPump {
public:
    bool DeliversOneSolvent() const override { return true; }
};

// The shares of a row need add up to 100 % only where another channel would
// deliver what is missing: the tenths that rounding each share loses are
// absorbed when the gradient scales the row, a stop row delivers nothing,
// and a pump with one channel delivers its own solvent alone. A share out of
// range is refused on every pump.
TEST(LCPumpPoolCheck, SharesNeedAddUpOnlyWhereAnotherChannelDeliversTheRest) {
    struct Case {
        const char* name;
        bool oneSolvent;
        double flow, a, b, c, d;
        std::wstring message;
    };
    const Case cases[] = {
        {"thirds rounded to a tenth", false, 2.0, 33.3, 33.3, 33.3, 0.0, L""},
        {"stop row without shares", false, 0.0, 0.0, 0.0, 0.0, 0.0, L""},
        {"stop row with shares short of 100", false, 0.0, 50.0, 0.0, 0.0, 0.0, L""},
        {"shares adding up to 90", false, 2.0, 50.0, 40.0, 0.0, 0.0,
         L"Gradient Row1: the shares add up to 90 % but should add up to 100 %."},
        {"more off than rounding loses", false, 2.0, 33.1, 33.3, 33.3, 0.0,
         L"Gradient Row1: the shares add up to 99.7 % but should add up to 100 %."},
        {"no share while pumping", false, 2.0, 0.0, 0.0, 0.0, 0.0,
         L"Gradient Row1: the shares add up to 0 % but should add up to 100 %."},
        {"one solvent idling for a step", true, 2.0, 0.0, 0.0, 0.0, 0.0, L""},
        {"one solvent, shares adding up to 90", true, 2.0, 50.0, 40.0, 0.0, 0.0, L""},
        {"one solvent, share above 100", true, 2.0, 150.0, 0.0, 0.0, 0.0,
         L"Gradient Row1: %A is 150 but should be between 0 and 100 %."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = pumpMethodNode(kTwoSteps, 20.0, L"", false);
        CKeyNode* row =
            node->FindChild(kvo::sdk::lc::kSpecificMethodChild)->FindChild(CPumpGradient::kKeyName)->FindChild(L"Row1");
        ASSERT_NE(row, nullptr);
        row->SetValue(L"Flow", c.flow);
        row->SetValue(L"A", c.a);
        row->SetValue(L"B", c.b);
        row->SetValue(L"C", c.c);
        row->SetValue(L"D", c.d);
        CLCPumpTestMethod method;
        method.SetDefault();
        method.Load(node.get());
        RowCheckPump mixing;
        OneSolventPump single;
        CLCRunPump& pump = c.oneSolvent ? static_cast<CLCRunPump&>(single) : mixing;
        CString errors, messages;
        const long verdict = pump.CheckMethod(0, &method, MethodCheckData{}, errors, messages);
        EXPECT_EQ(std::wstring(messages.GetString()), c.message);
        EXPECT_EQ(verdict, c.message.empty() ? 1 : 0);
    }
}

}  // namespace
}  // namespace lcpumptest
