// The Ubra pump's method check: every message as a table of cases with its
// exact text (bounds inclusive, values in the user's units), the solvent
// pump's steps and maximum pressure limit, the auxiliary pump's initial flow
// and high limit or, for a change of its flow, that flow alone; then the
// check over the pump subdevice: the model's limits and name from the
// read-only configuration, 50 ml/min and 5 MPa without one, the device's
// name for a model without a name, and what it reports when something it
// needs is missing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Ubra_LCMethod.h"
#include "Ubra_LCMethodCheck.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "ubra_method_fixture.h"

namespace {

// A solvent pump on model 0 (50 ml/min, 30 MPa) delivering solvent B of a
// two-step gradient within the limits; each case changes what it checks.
struct UbraCheckCase {
    // Streamed into the failing assertion to tell which row broke; it takes no part in the check.
    const char* what;
    // Gets the good input and the user's units. A row sets a unit through the second argument,
    // because in.units is linked only after this function has run.
    std::function<void(UbraLCCheckInput&, CUserUnits&)> change;
    // The expected lines in the order the check adds them. An empty list also means that the
    // expected result is 1 instead of 0.
    std::vector<std::wstring> messages;
};

// Leaves in.units at its default. The table test links a units object itself, while tests that
// only count messages or read the result run without one.
UbraLCCheckInput UbraGoodSolventPump() {
    UbraLCCheckInput in;
    in.kind = 1;
    // One list per solvent channel, and the second number of each pair is the flow in ml/min. The
    // second list ends at 50.0, exactly the maximum of model 0, so the unchanged input also proves
    // that the upper bound is inclusive.
    in.channelSteps = {{{0.0, 1.0}, {5.0, 2.0}}, {{0.0, 1.0}, {5.0, 50.0}}, {{0.0, 0.0}, {5.0, 0.0}},
                       {{0.0, 0.0}, {5.0, 0.0}}};
    // Zero-based index into channelSteps, so 1 picks the list that ends at 50.0. With four
    // channels, 4 is the first index without a list.
    in.solvent = 1;
    in.solventName = L"Water";
    in.pressureUnit = CPressure::pu_MPa;
    in.maxPressureLimit = 30.0;
    in.limits = UbraModelLimits(0);
    // The pressure limit message ends with this name ("for Ubra S 50"), whereas the flow and
    // auxiliary pump messages name the pump by subName ("Pump 1").
    in.pumpName = in.limits.modelName;
    in.subName = L"Pump 1";
    return in;
}

// Splits the error text at line feeds and drops empty lines, so a closing line feed or a blank
// line does not change the number of messages counted.
std::vector<std::wstring> UbraLines(const CString& text) {
    std::vector<std::wstring> lines;
    std::wstring all = text.GetString();
    size_t start = 0;
    // start may equal the size when the text ends in a line feed. For "a\n" the first pass takes
    // "a" and sets start to 2; the second finds no line feed, takes an empty rest and leaves the
    // loop. An empty text never enters it.
    while (start <= all.size() && !all.empty()) {
        const size_t end = all.find(L'\n', start);
        const std::wstring line = all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!line.empty()) lines.push_back(line);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(UbraMethodCheck, EachFailedRuleAddsItsMessage) {
    // Turns the good solvent pump into an auxiliary pump without gradient or solvent. A solvent
    // pump in that state is reported as unusable input, so the rows using this also show that an
    // auxiliary pump needs neither.
    const auto aux = [](UbraLCCheckInput& in) {
        in.auxPump = true;
        in.channelSteps.clear();
        in.solvent = -1;
    };
    const UbraCheckCase cases[] = {
        {"solvent pump within every limit, a step at exactly the maximum", [](UbraLCCheckInput&, CUserUnits&) {}, {}},
        {"negative step flow",
         [](UbraLCCheckInput& in, CUserUnits&) { in.channelSteps[1][0].m_dFlow = -1.0; },
         {L"The flow of solvent Water which is performend by pump Pump 1 is -1.000 but should be between 0.000 and "
          L"50.000 ml/min."}},
        {"two steps above the maximum, one message each",
         [](UbraLCCheckInput& in, CUserUnits&) {
             // Both steps lie above 50, the first by the smallest amount that three decimals can
             // show, and each gets its own line in step order.
             in.channelSteps[1][0].m_dFlow = 50.001;
             in.channelSteps[1][1].m_dFlow = 60.0;
         },
         {L"The flow of solvent Water which is performend by pump Pump 1 is 50.001 but should be between 0.000 and "
          L"50.000 ml/min.",
          L"The flow of solvent Water which is performend by pump Pump 1 is 60.000 but should be between 0.000 and "
          L"50.000 ml/min."}},
        {"another solvent's flow is not this pump's",
         [](UbraLCCheckInput& in, CUserUnits&) { in.channelSteps[0][1].m_dFlow = 80.0; }, {}},
        {"step flow in the user's flow unit",
         [](UbraLCCheckInput& in, CUserUnits& u) {
             // Only the text changes unit; the steps stay in ml/min. 51.0 becomes 51000.000 and
             // the limit of 50 becomes 50000.000.
             u.m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
             in.channelSteps[1][1].m_dFlow = 51.0;
         },
         {L"The flow of solvent Water which is performend by pump Pump 1 is 51000.000 but should be between 0.000 and "
          L"50000.000 \u00b5l/min."}},
        {"maximum pressure limit above the model's",
         [](UbraLCCheckInput& in, CUserUnits&) { in.maxPressureLimit = 30.5; },
         {L"Max pressure limit in method is 30.500 but should be between 0.000 and 30.000 MPa for Ubra S 50."}},
        {"maximum pressure limit in bar",
         [](UbraLCCheckInput& in, CUserUnits& u) {
             // The limit stays in MPa in the input and is converted for the message: -0.1 MPa
             // reads -1.000 bar, and the model's 30 MPa reads 300.000 bar.
             u.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
             in.maxPressureLimit = -0.1;
         },
         {L"Max pressure limit in method is -1.000 but should be between 0.000 and 300.000 bar for Ubra S 50."}},
        {"auxiliary pump within its limits; the gradient is not its",
         [aux](UbraLCCheckInput& in, CUserUnits&) {
             aux(in);
             // Initial flow, low limit, high limit. The first and last sit exactly on the maxima
             // of model 0 and must pass, while the 99.0 set next would fail for a solvent pump and
             // is ignored here.
             in.aux = {50.0, 0.0, 30.0};
             in.maxPressureLimit = 99.0;
         },
         {}},
        {"auxiliary pump: initial flow and high limit both above",
         [aux](UbraLCCheckInput& in, CUserUnits&) {
             aux(in);
             in.aux = {55.0, 0.0, 31.0};
         },
         {L"Auxiliary pump initial Flow is 55.000 but should be between 0.000 and 50.000 ml/min for pump Pump 1.",
          L"Auxiliary pump high pressure limit in method is 31.000 but should be between 0.000 and 30.000 MPa for "
          L"pump Pump 1."}},
        {"auxiliary pump: negative initial flow",
         [aux](UbraLCCheckInput& in, CUserUnits&) {
             aux(in);
             // Only the flow is set, so the high limit keeps the input's default, which has to lie
             // within the range for a single message to result.
             in.aux.AuxInitFlow = -0.5;
         },
         {L"Auxiliary pump initial Flow is -0.500 but should be between 0.000 and 50.000 ml/min for pump Pump 1."}},
        {"change of the auxiliary flow: only that flow is checked",
         [aux](UbraLCCheckInput& in, CUserUnits&) {
             aux(in);
             // This kind narrows the check to auxFlowChange. The stored flow and high limit of
             // 99.0 are both out of range yet add no message; only the 60.0 does.
             in.kind = UBRA_CHECK_AUX_FLOW_CHANGE;
             in.aux = {99.0, 0.0, 99.0};
             in.auxFlowChange = 60.0;
         },
         {L"Auxiliary pump flow is 60.000 but should be between 0.000 and 50.000 ml/min for pump Pump 1."}},
        {"change of the auxiliary flow at exactly the maximum",
         [aux](UbraLCCheckInput& in, CUserUnits&) {
             aux(in);
             in.kind = UBRA_CHECK_AUX_FLOW_CHANGE;
             in.auxFlowChange = 50.0;
         },
         {}},
    };
    for (const auto& c : cases) {
        // Input, units and error text are made anew for each row, so a change made by one row
        // cannot reach the next.
        UbraLCCheckInput in = UbraGoodSolventPump();
        CUserUnits units;
        c.change(in, units);
        // The input keeps a pointer to this local object, so the object must live until the check
        // has returned.
        in.units = &units;
        CString errors;
        CMethodCheck check(errors);
        // The return value tells whether the check could be carried out, not whether the method
        // passed: rows with messages return true as well. The verdict is in GetResult.
        ASSERT_TRUE(UbraCheckLCMethod(in, check)) << c.what;
        const auto lines = UbraLines(errors);
        EXPECT_EQ(check.GetResult(), c.messages.empty() ? 1 : 0) << c.what;
        EXPECT_EQ(lines, c.messages) << c.what;
    }
}

// Comparisons with a NaN are false, so a test of the form "below minimum or above maximum" would
// let it through. The check has to report it instead.
TEST(UbraMethodCheck, ValueThatIsNotANumberLiesOutsideEveryRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    UbraLCCheckInput in = UbraGoodSolventPump();
    in.maxPressureLimit = nan;
    UbraLCCheckInput aux = UbraGoodSolventPump();
    // The flag alone selects the auxiliary rules; gradient and solvent stay in the input. The two
    // expected lines are for the initial flow and the high limit, while the solvent pump gets one
    // for its maximum pressure limit.
    aux.auxPump = true;
    aux.aux = {nan, 0.0, nan};
    for (UbraLCCheckInput* input : {&in, &aux}) {
        CString errors;
        CMethodCheck check(errors);
        EXPECT_TRUE(UbraCheckLCMethod(*input, check));
        EXPECT_EQ(check.GetResult(), 0);
        EXPECT_EQ(UbraLines(errors).size(), input->auxPump ? 2u : 1u) << errors.GetString();
    }
}

TEST(UbraMethodCheck, InputTheCheckCannotUseIsReported) {
    const struct {
        const char* what;
        void (*change)(UbraLCCheckInput&);
        // The condition's source text as the assertion reports it, so renaming a variable in the
        // checked condition changes what this test must expect.
        const wchar_t* expression;
    } cases[] = {
        {"channels of different lengths", [](UbraLCCheckInput& in) { in.channelSteps[2].pop_back(); },
         L"stepCount == pSGrad->size()"},
        {"no gradient",
         [](UbraLCCheckInput& in) {
             in.channelSteps.clear();
             in.solvent = -1;
         },
         L"pSGrad"},
        {"a solvent the gradient does not have", [](UbraLCCheckInput& in) { in.solvent = 4; }, L"pSGrad"},
    };
    for (const auto& c : cases) {
        UbraLCCheckInput in = UbraGoodSolventPump();
        c.change(in);
        CString errors;
        CMethodCheck check(errors);
        // Has to exist before the call to catch its report. Being local to the loop, it lets each
        // case count its own single report.
        kvo::base::AssertCapture capture;
        EXPECT_FALSE(UbraCheckLCMethod(in, check)) << c.what;
        const auto reports = capture.reports();
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].expression, c.expression) << c.what;
    }
}

// The wrong unit is reported, but the check goes on and returns true. 35 bar would be 3.5 MPa and
// pass; the expected result of 0 comes from comparing 35 as it stands with the model's 30.
TEST(UbraMethodCheck, LimitsInAnotherUnitAreReportedAndStillChecked) {
    UbraLCCheckInput in = UbraGoodSolventPump();
    in.pressureUnit = CPressure::pu_bar;
    in.maxPressureLimit = 35.0;
    CString errors;
    CMethodCheck check(errors);
    kvo::base::AssertCapture capture;
    EXPECT_TRUE(UbraCheckLCMethod(in, check));
    EXPECT_EQ(check.GetResult(), 0);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"s->m_nPressureUnits == CPressure::pu_MPa");
}

// The check over the pump subdevice and the device's configurations.
class UbraSubDeviceCheckTest : public ::testing::Test {
protected:
    // The pump keeps a reference to the device, so m_Device has to be declared before m_Pump: it
    // is then built first and destroyed last.
    UbraSubDeviceCheckTest() : m_Pump(m_Device) {
        m_Method.SetDefault();
        // One row: 1 ml/min of solvent A, which the pump on channel 0 delivers.
        m_Method.GetGradient()->SetSolventName(0, L"Water");
    }
    // Returns 1 when nothing was found. A 0 means either that messages were added or that
    // something needed was missing, and then m_Errors stays empty.
    long Check(bool auxPump, long kind = 1) {
        // Several tests call this twice; without the clearing, the second call's lines would
        // follow those of the first.
        m_Errors.Empty();
        m_Device.Record().m_byAuxiliaryPump = auxPump ? 1 : 0;
        return UbraCheckSubDeviceMethod(m_Pump, kind, &m_Method, m_Errors);
    }
    // Replaces every row with a single one. The assertion leaves only this helper when it fails,
    // so the calling test runs on, marked as failed.
    void SetFlow(double flow) {
        CPumpGradientRow row;
        row.m_dFlow = flow;
        ASSERT_TRUE(m_Method.GetGradient()->SetRows({row}));
    }

    UbraMethodTestDevice m_Device;
    UbraMethodTestPump m_Pump;
    CUbra_LCMethod m_Method;
    CString m_Errors;
};

TEST_F(UbraSubDeviceCheckTest, ModelOfTheReadOnlyConfigurationSetsTheLimits) {
    m_Device.m_pRO->m_nModel = 3;  // 10 ml/min, 40 MPa
    SetFlow(10.0);
    m_Method.GetUbraSpecific()->SetPressureLimits(0.0, 40.0, CPressure::pu_MPa);
    EXPECT_EQ(Check(false), 1) << m_Errors.GetString();
    // The values before lay exactly on the model's maxima and passed. Now both are beyond them,
    // and the flow line comes before the pressure line.
    SetFlow(10.5);
    m_Method.GetUbraSpecific()->SetPressureLimits(0.0, 41.0, CPressure::pu_MPa);
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(UbraLines(m_Errors),
              (std::vector<std::wstring>{L"The flow of solvent Water which is performend by pump Pump 1 is 10.500 but "
                                         L"should be between 0.000 and 10.000 ml/min.",
                                         L"Max pressure limit in method is 41.000 but should be between 0.000 and "
                                         L"40.000 MPa for Ubra S 10."}));
}

TEST_F(UbraSubDeviceCheckTest, WithoutReadOnlyConfigurationTheCheckUsesFiftyAndFive) {
    // Leaves m_pRO null, so no model may be set after this call.
    m_Device.DropRO();
    SetFlow(50.0);
    m_Method.GetUbraSpecific()->SetPressureLimits(0.0, 5.0, CPressure::pu_MPa);
    EXPECT_EQ(Check(false), 1) << m_Errors.GetString();
    SetFlow(50.5);
    // 5.5 MPa would pass for the fixture's default model 0 with its 30 MPa, so this value shows
    // that the fallback limit is in force.
    m_Method.GetUbraSpecific()->SetPressureLimits(0.0, 5.5, CPressure::pu_MPa);
    EXPECT_EQ(Check(false), 0);
    const auto lines = UbraLines(m_Errors);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(L"is 50.500 but should be between 0.000 and 50.000"), std::wstring::npos) << lines[0];
    // No model: the device's name stands for it.
    EXPECT_EQ(lines[1],
              L"Max pressure limit in method is 5.500 but should be between 0.000 and 5.000 MPa for Ubra Dev.");
}

TEST_F(UbraSubDeviceCheckTest, ModelPastTheTableIsTheUnknownHead) {
    m_Device.m_pRO->m_nModel = 9;  // past the table: 10 ml/min, 40 MPa, "Ubra Unknown"
    // The default flow of 1 ml/min is within the unknown head's 10, which leaves the pressure as
    // the only message.
    m_Method.GetUbraSpecific()->SetPressureLimits(0.0, 45.0, CPressure::pu_MPa);
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(UbraLines(m_Errors),
              std::vector<std::wstring>{
                  L"Max pressure limit in method is 45.000 but should be between 0.000 and 40.000 MPa for Ubra Unknown."});
}

TEST_F(UbraSubDeviceCheckTest, AuxiliaryPumpChecksItsFieldsInTheUsersUnitsAndTheFlowItHolds) {
    m_Device.Units().m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    m_Method.GetUbraSpecific()->SetUbraAuxFields({2.0, 0.0, 31.0});
    SetFlow(500.0);  // the gradient is no auxiliary pump's
    EXPECT_EQ(Check(true), 0);
    EXPECT_EQ(UbraLines(m_Errors),
              std::vector<std::wstring>{L"Auxiliary pump high pressure limit in method is 310.000 but should be "
                                        L"between 0.000 and 300.000 bar for pump Pump 1."});
    // The changed flow is held by the pump, not by the method. The method still has its high limit
    // of 31.0, but this kind of check adds no line for it.
    ASSERT_TRUE(m_Pump.SetAuxiliaryPumpFlow(51.0));
    EXPECT_EQ(Check(true, UBRA_CHECK_AUX_FLOW_CHANGE), 0);
    EXPECT_EQ(UbraLines(m_Errors),
              std::vector<std::wstring>{L"Auxiliary pump flow is 51.000 but should be between 0.000 and 50.000 "
                                        L"ml/min for pump Pump 1."});
}

TEST_F(UbraSubDeviceCheckTest, MissingMethodPartsOrRecordAreReported) {
    // Spans both calls, so the reports add up in call order: the missing record first, then the
    // method of another kind.
    kvo::base::AssertCapture capture;
    m_Pump.m_bHasRecord = false;
    EXPECT_EQ(Check(false), 0);
    // Restored so that the next call can fail only on the method it is given.
    m_Pump.m_bHasRecord = true;
    class OtherPumpMethod : public CLCPoolMethod<CLCSpecificMethod> {
    public:
        LPCTSTR GetClassName() const override { return L"OtherPumpMethod"; }
    } other;
    EXPECT_EQ(UbraCheckSubDeviceMethod(m_Pump, 1, &other, m_Errors), 0);
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, L"pSC");
    EXPECT_EQ(reports[1].expression, L"p");
    // Missing parts are reported by assertion alone. A caller sees the result 0 with no text to
    // show for it.
    EXPECT_TRUE(m_Errors.IsEmpty());
}

}  // namespace
