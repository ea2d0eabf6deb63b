// The pump channel's method check: each message with its text from a table
// of named cases (limits, tolerance, firmware gates, valve map, auxiliary
// pump, master and non-master), the user's units in the texts, the inputs
// the check cannot do without, and the channel's CheckMethod over a device
// with its configurations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "DataClass.h"
#include "GantuClassIds.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "Gantu_LC/Gantu_LC.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Gantu_LC/Gantu_LCMethodCheck.h"
#include "Units.h"
#include "gantu_device_module.h"
#include "kvo/base/assert.h"

namespace {

using Steps = std::vector<CPumpGradientStep>;

// One step per flow, all at 0 min.
Steps GantuSteps(std::initializer_list<double> flows) {
    // GantuSteps({1.0, 6.0}) gives two steps, {0.0, 1.0} and {0.0, 6.0}; the position in the list,
    // not the time, tells them apart.
    Steps steps;
    for (double flow : flows) steps.push_back({0.0, flow});
    return steps;
}

// A master gradient pump on firmware 5.64 with four valves, whose default
// method passes.
struct GantuCheckCase {
    // The input below holds pointers to this method and these units, so a copied case would still
    // point into the one it was copied from. Tests therefore build a new case for each row and
    // change it by reference.
    CGantu_LCSpecificMethod specific;
    CUserUnits units;
    GantuLCCheckInput in;

    GantuCheckCase() {
        units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_mlmin;
        units.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_MPa;
        in.specific = &specific;
        in.lowLimit = 0.0;
        in.highLimit = 40.0;
        in.limitUnit = CPressure::pu_MPa;
        // One list per solvent channel, A to D. The total flow of a step is the sum of the entries
        // at the same position in all lists, so the lists must be equally long; here the sum is
        // 1.0 + 0 + 0 + 0 = 1 ml/min.
        in.channelSteps = {GantuSteps({1.0}), GantuSteps({0.0}), GantuSteps({0.0}), GantuSteps({0.0})};
        in.limits.MaxFlow = 10.0;
        in.limits.MaxPressure = 40.0;
        in.limits.MinPressDifference = 1.0;
        in.limits.MinCompPress = 0.5;
        in.limits.MaxCompPress = 5.0;
        in.limits.MaxValves = 4;
        // The firmware version as a whole number, 5.64 being 564. The valve map may be rearranged
        // at this value but not at 563, so a lower default would change what the valve cases test.
        in.firmware = 564;
        in.master = true;
        in.pumpName = L"GANTU P-2";
        in.subName = L"Gantu - A";
        in.units = &units;
    }
    // The messages, one a line; the check's answer in `result`.
    std::wstring Run(long* result = nullptr) {
        CString errors;
        CMethodCheck check(errors);
        // The return value says whether the check could be made at all, not whether the method
        // passed. A method that is refused still returns true here, and the refusal is in
        // GetResult and the message text.
        const bool answered = GantuCheckLCMethod(in, check);
        EXPECT_TRUE(answered);
        if (result) *result = check.GetResult();
        return errors.GetString();
    }
};

// Each row changes one passing default case, so the expected text comes from that change alone.
// The high pressure limit must lie between MinPressDifference and MaxPressure, 1 to 40 MPa, and
// the low limit between 0 and the high limit less that difference: with a high limit of 20 the low
// one may reach 19, so 19.5 is refused.
TEST(GantuLCMethodCheck, EachFailedCheckGivesItsMessage) {
    const struct {
        const char* name;
        std::function<void(GantuCheckCase&)> change;
        // The exact text, with several messages joined by a newline and in the order of the
        // checks; empty means the method passes. Limits stay in MPa in the input and are converted
        // for the text only: with bar chosen, 0.5 MPa reads as 5 and the range 1 to 40 as 10 to
        // 400.
        std::wstring messages;
    } cases[] = {
        {"the default method passes", [](GantuCheckCase&) {}, L""},
        {"total flow over the maximum by less than 1e-6",
         [](GantuCheckCase& c) {
             // The sum is 6.0 + 4.0000005 = 10.0000005, over the maximum of 10 by 5e-7 and so
             // within the tolerance.
             c.in.channelSteps[0] = GantuSteps({6.0});
             c.in.channelSteps[1] = GantuSteps({4.0000005});
         },
         L""},
        {"one offending step of two",
         [](GantuCheckCase& c) {
             // The first step sums to 1.0 and passes. The second sums to 6.0 + 4.00001 = 10.00001,
             // over by 1e-5 and beyond the tolerance, though the message rounds it to 10. All four
             // lists get a second step to keep their lengths equal.
             c.in.channelSteps = {GantuSteps({1.0, 6.0}), GantuSteps({0.0, 4.00001}), GantuSteps({0.0, 0.0}),
                                  GantuSteps({0.0, 0.0})};
         },
         L"The Total Flow in method is 10 but should be between 0 and 10 ml/min for Gantu - A."},
        {"high limit below the pressure difference: the low limit is not examined",
         [](GantuCheckCase& c) { c.in.highLimit = 0.5, c.in.lowLimit = 5.0; },
         L"High pressure limit in method is 0.5 but should be between 1 and 40 MPa for Gantu - A."},
        {"low limit too near the high one",
         [](GantuCheckCase& c) { c.in.highLimit = 20.0, c.in.lowLimit = 19.5; },
         L"Low pressure limit in method is 19.5 but should be between 0 and 19 MPa for Gantu - A."},
        {"pulsation", [](GantuCheckCase& c) { c.specific.m_dMaxPulsation = 6.0; },
         L"Max. pulsation limit in method is 6 but should be between 0.5 and 5 MPa for Gantu - A."},
        {"solvents limit", [](GantuCheckCase& c) { c.specific.m_dSolventsLimit = 10000.5; },
         L"Solvents limit in method is 10000.5 but should be between 0 and 10000 ml for GANTU P-2."},
        {"analog input", [](GantuCheckCase& c) { c.specific.m_nAIn1Cfg = 1; },
         L"Analog input mode Flow is not valid mode for LC control of GANTU P-2."},
        {"leakage output before 5.00",
         [](GantuCheckCase& c) { c.specific.m_nDOutCfg = 7, c.in.firmware = 499; },
         L"Digital output mode Leakage is not available for current firmware."},
        {"leakage output from 5.00", [](GantuCheckCase& c) { c.specific.m_nDOutCfg = 7, c.in.firmware = 500; }, L""},
        {"auto valve closing before 4.74", [](GantuCheckCase& c) { c.in.firmware = 473; },
         L"Gradient valve auto closing is not available for current firmware."},
        {"valve used twice",
         [](GantuCheckCase& c) { c.specific.m_nValveIndex[1] = 2; },
         L"Valve C index value 2 is used already.  "},
        {"valve map without the firmware: each index against its own position",
         [](GantuCheckCase& c) { c.specific.m_nValveIndex[1] = 2, c.in.firmware = 563; },
         L"Valve B index value 2 is not supported for current pump/firmware. Set 1."},
        {"valve map with three valves",
         [](GantuCheckCase& c) { c.specific.m_nValveIndex[3] = 0, c.in.limits.MaxValves = 3; },
         L"Valve D index value 0 is not supported for current pump/firmware. Set 3."},
        {"valve beyond the last",
         [](GantuCheckCase& c) { c.specific.m_nValveIndex[3] = 4; },
         L"Valve D index value 4 is out of allowed range 0--3."},
        {"negative valve index",
         [](GantuCheckCase& c) { c.specific.m_nValveIndex[0] = -1; },
         L"Valve A index value -1 is out of allowed range 0--3."},
        {"several at once, in order",
         [](GantuCheckCase& c) { c.specific.m_dMaxPulsation = 0.1, c.specific.m_nAIn1Cfg = 1; },
         L"Max. pulsation limit in method is 0.1 but should be between 0.5 and 5 MPa for Gantu - A.\n"
         L"Analog input mode Flow is not valid mode for LC control of GANTU P-2."},
        {"auxiliary pump in constant pressure with its pressure too high",
         [](GantuCheckCase& c) {
             // Both settings are refused, which shows that the check goes on after its first
             // message: mode 1 is not supported, and 50 is above the 40 MPa maximum.
             c.in.auxPump = true, c.specific.m_nAuxPumpMode = 1, c.specific.m_dAuxInitPressure = 50.0;
         },
         L"Auxiliary Pump Constant Pressure Mode is not supported for pump Gantu - A.\n"
         L"Auxiliary Pump Init Pressure is 50 but should be between 0 and 40 MPa for pump Gantu - A."},
        {"auxiliary flow", [](GantuCheckCase& c) { c.in.auxPump = true, c.specific.m_dAuxInitFlow = 12.0; },
         L"Auxiliary Pump Total Flow is 12 but should be between 0 and 10 ml/min for pump Gantu - A."},
        {"auxiliary shares beyond 100 %",
         [](GantuCheckCase& c) { c.in.auxPump = true, c.specific.m_dAuxSolvent[1] = 10.0; },
         L"Auxiliary Pump Total Flow of Solvents is 1.1 but should be 1 ml/min for pump Gantu - A."},
        {"auxiliary high limit", [](GantuCheckCase& c) { c.in.auxPump = true, c.specific.m_dAuxHighPLimit = 45.0; },
         L"Auxiliary Pump High pressure limit in method is 45 but should be between 1 and 40 MPa for pump Gantu - A."},
        {"auxiliary low limit", [](GantuCheckCase& c) { c.in.auxPump = true, c.specific.m_dAuxLowPLimit = 39.5; },
         L"Auxiliary Pump Low pressure limit in method is 39.5 but should be between 0 and 39 MPa for pump Gantu - A."},
        {"auxiliary pump ignores the gradient",
         [](GantuCheckCase& c) { c.in.auxPump = true, c.in.channelSteps = {GantuSteps({50.0})}; }, L""},
        {"auxiliary flow change",
         [](GantuCheckCase& c) {
             c.in.auxPump = true, c.in.kind = GANTU_CHECK_AUX_FLOW_CHANGE, c.in.auxFlowChange = 11.0;
             // At 20 this flow is also above the maximum of 10, so checking it here would add to
             // or alter the expected message, which names 11.
             c.specific.m_dAuxInitFlow = 20.0;  // not this check's concern
         },
         L"Auxiliary Pump Total Flow is 11 but should be between 0 and 10 ml/min for pump Gantu - A."},
        {"non-master gradient channel: nothing of the module's",
         [](GantuCheckCase& c) {
             // On a master, the high limit of 0.5 and the input mode would each give a message, as
             // the rows above show; here they must give none.
             c.in.master = false, c.in.highLimit = 0.5, c.specific.m_nAIn1Cfg = 1;
             // A flow of 50 is five times the maximum. The list keeps its single step, so its
             // length still matches the other three.
             c.in.channelSteps[0] = GantuSteps({50.0});
         },
         L""},
        {"non-master auxiliary channel: only the flow change",
         [](GantuCheckCase& c) {
             c.in.master = false, c.in.auxPump = true, c.in.kind = GANTU_CHECK_AUX_FLOW_CHANGE;
             // The flow of 10.5 is over the maximum of 10 and is reported. The pump mode and the
             // input mode would add messages on a master, so their absence shows that only the
             // flow change is examined.
             c.in.auxFlowChange = 10.5, c.specific.m_nAuxPumpMode = 1, c.specific.m_nAIn1Cfg = 1;
         },
         L"Auxiliary Pump Total Flow is 10.5 but should be between 0 and 10 ml/min for pump Gantu - A."},
        {"pressures in the user's bar",
         [](GantuCheckCase& c) { c.units.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar, c.in.highLimit = 0.5; },
         L"High pressure limit in method is 5 but should be between 10 and 400 bar for Gantu - A."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GantuCheckCase check;
        c.change(check);
        // Starts at a value the check is not expected to give, so a result that was never written
        // cannot pass for 0 or 1.
        long result = -1;
        EXPECT_EQ(check.Run(&result), c.messages);
        // The numeric answer must agree with the text: 1 when there is no message, 0 when there is
        // at least one.
        EXPECT_EQ(result, c.messages.empty() ? 1 : 0);
    }
}

// Unusable input is reported as an assertion, not as a message for the user. In the first three
// rows the check gives up and returns false; in the last it asserts but carries on and returns
// true.
TEST(GantuLCMethodCheck, InputsTheCheckCannotDoWithoutAreReported) {
    const struct {
        const char* name;
        std::function<void(GantuCheckCase&)> change;
        const wchar_t* expression;
        bool answered;
    } cases[] = {
        {"no specific part", [](GantuCheckCase& c) { c.in.specific = nullptr; }, L"s", false},
        {"no gradient", [](GantuCheckCase& c) { c.in.channelSteps.clear(); }, L"g", false},
        {"step lists of different lengths", [](GantuCheckCase& c) { c.in.channelSteps[2] = GantuSteps({0.0, 1.0}); },
         L"stepCount == sg->size()", false},
        // The limits of a method in another unit are still checked.
        {"limits not in MPa", [](GantuCheckCase& c) { c.in.limitUnit = CPressure::pu_bar; },
         L"s->m_nPressureUnits == CPressure::pu_MPa", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GantuCheckCase check;
        c.change(check);
        // Must exist before the check is called, since it collects the assertions raised from then
        // on. It is made anew for each row so that the count below belongs to that row alone.
        kvo::base::AssertCapture asserts;
        CString errors;
        CMethodCheck result(errors);
        EXPECT_EQ(GantuCheckLCMethod(check.in, result), c.answered);
        EXPECT_TRUE(errors.IsEmpty());
        const auto reports = asserts.reports();
        // ASSERT_EQ leaves the test when the count is wrong, so reports[0] is not read from an
        // empty list.
        ASSERT_EQ(reports.size(), 1u);
        // The table holds the wording of the asserted expressions, so renaming a variable used in
        // such an assertion means changing the row as well.
        EXPECT_EQ(reports[0].expression, c.expression);
    }
}

}  // namespace
