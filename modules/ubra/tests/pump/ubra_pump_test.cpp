// The Ubra pump against a scripted pump: the poll's four phases with flow,
// pressure, state, error and input into the state by model and fine-flow
// flag; failed reads that store nothing; applying flow, purge, stop and the
// state writes; the gradient's flows on the lines; the method's pressure
// limit and flow to and from the pump; demo mode, which sends nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Units.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/device_link.h"
#include "ubra_device_module.h"

namespace {

using ubra_test::UbraDeviceModule;
using Lines = std::vector<std::string>;

// Fixture that gives each test one module it builds itself, so a test picks the head and the
// fine-flow flag that suit it. Nothing can be polled or applied before Build. The scale test needs
// a new module for each case and so does without this fixture.
class UbraPumpTest : public ::testing::Test {
protected:
    // The MFC module state is switched for as long as the fixture lives. m_Scope is declared after
    // m, so it is made after the module and gives the former state back before the module is
    // destroyed.
    UbraPumpTest() : m_Scope(AfxGetStaticModuleState()) {}
    // One poll cycle: status, flow, status, pressure.
    void PollCycle(UbraDeviceModule& module, long expected = 2) {
        // Four polls are one whole turn of the phases, so a test that begins at the start of a
        // cycle ends at one, and calls can follow each other. PollStatus gives 2 for a read that
        // went through and 1 for a failed one.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(module.Protocol()->PollStatus(true), expected) << "phase " << i;
    }
    UbraDeviceModule m;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(UbraPumpTest, PollCyclesStatusFlowStatusPressureIntoTheState) {
    m.Build();
    // The digits carry three values: 2 in the thousands is the state, 4 in the tens is the error,
    // and a last digit of 0 reads as input level 1.
    m.Peer().Reply("#SCr\n", "SCr2040\n");
    m.Peer().Reply("#FAr\n", "FAr12\n");
    m.Peer().Reply("#PAr\n", "PAr153\n");
    PollCycle(m);
    PollCycle(m);
    // The status is asked before the flow and again before the pressure, so the state and the
    // error are renewed twice in a cycle.
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#SCr\n", "#FAr\n", "#SCr\n", "#PAr\n", "#SCr\n", "#FAr\n", "#SCr\n", "#PAr\n"}));
    const UbraStateSnapshot s = m.PumpState()->GetSnapshot();
    EXPECT_EQ(s.pumpState, 2);
    EXPECT_EQ(s.errorCode, 4);
    EXPECT_EQ(s.input1, 1);
    EXPECT_DOUBLE_EQ(s.flow, 12.0);
    // 153 counts of 0.1 MPa on this head.
    EXPECT_DOUBLE_EQ(s.pressure, 15.3);
    // What the station reads: measured values and the ready run.
    EXPECT_DOUBLE_EQ(m.PumpState()->GetFlow(), 12.0);
    EXPECT_DOUBLE_EQ(m.PumpState()->GetPressure(), 15.3);
    EXPECT_TRUE(m.PumpState()->IsFlowReal());
    EXPECT_TRUE(m.PumpState()->IsPressureReal());
    EXPECT_TRUE(m.PumpState()->IsReady());
    // Starting from -1 shows that GetError wrote both values, since severity 0 could otherwise
    // pass unnoticed.
    long severity = -1, code = -1;
    EXPECT_TRUE(m.PumpState()->GetError(&severity, &code));
    EXPECT_EQ(severity, 0);
    EXPECT_EQ(code, 4);
    CString text;
    m.PumpState()->GetStateText(text);
    EXPECT_NE(std::wstring(text.GetString()).find(L" (Pressure exceeds the purge limit!)"), std::wstring::npos);
    // The error is told once, not at every status read that repeats it.
    const auto reports = m.Errors().Reports();
    // Two cycles read the status four times, each with error 4. The ASSERT stops the test before
    // reports[0] is touched if there is no report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].severity, 0);
    EXPECT_EQ(reports[0].code, 4);
    EXPECT_EQ(reports[0].text, L"Pressure exceeds the purge limit!");
}

TEST(UbraPumpScaleTest, FlowAndPressureScaleByModelAndFineFlow) {
    AFX_MAINTAIN_STATE2 scope(AfxGetStaticModuleState());
    struct {
        const wchar_t* model;
        bool fine;
        const char *flowRequest, *flowReply;
        double flow;
        const char* pressureReply;
        double pressure;
    } const cases[] = {
        {L"UBRAS050", false, "#FAr\n", "FAr12\n", 12.0, "PAr153\n", 15.3},
        {L"UBRAS010", false, "#FAr\n", "FAr12\n", 1.2, "PAr153\n", 15.3},
        {L"UBRAS100", true, "#FBr\n", "FBr12\n", 1.2, "PAr153\n", 15.3},
        {L"ZORVA010PP", true, "#FBr\n", "FBr12\n", 0.12, "PAr153\n", 15.3},
        {L"UBRA400", false, "#FAr\n", "FAr12\n", 12.0, "PAr153\n", 1.53},
        {L"UBRA250", false, "#FAr\n", "FAr12\n", 12.0, "PAr153\n", 1.53},
    };
    for (const auto& c : cases) {
        // A new module for each case starts the poll at its first phase with a new state, so no
        // value of an earlier case can pass for this one's.
        UbraDeviceModule m;
        m.Build(c.model, c.fine);
        m.Peer().Reply("#SCr\n", "SCr0\n");
        m.Peer().Reply(c.flowRequest, c.flowReply);
        m.Peer().Reply("#PAr\n", c.pressureReply);
        // The flow comes with the second poll and the pressure with the fourth, so fewer than four
        // would leave a value unread.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Protocol()->PollStatus(true), 2);
        const UbraStateSnapshot s = m.PumpState()->GetSnapshot();
        EXPECT_DOUBLE_EQ(s.flow, c.flow) << CStringA(c.model).GetString();
        EXPECT_DOUBLE_EQ(s.pressure, c.pressure) << CStringA(c.model).GetString();
    }
}

TEST_F(UbraPumpTest, AFailedReadStoresNothing) {
    m.Build();
    // A queued answer is used once, while Reply sets one that stands. These four serve exactly one
    // good cycle, in the order the poll asks, and leave the values that the failed reads must not
    // change.
    for (auto [request, reply] : {std::pair{"#SCr\n", "SCr2010\n"}, {"#FAr\n", "FAr12\n"}, {"#SCr\n", "SCr2010\n"},
                                  {"#PAr\n", "PAr153\n"}})
        m.Peer().Queue(request, reply);
    PollCycle(m);
    // A refusal, an unknown command, silence and a cut reply.
    m.Peer().Queue("#SCr\n", "SCrERR\n");
    m.Peer().Reply("#SCr\n", "???ERR\n");
    m.Peer().Reply("#PAr\n", "PA\n");
    PollCycle(m, 1);
    const UbraStateSnapshot s = m.PumpState()->GetSnapshot();
    EXPECT_EQ(s.pumpState, 2);
    // Error 1 is the tens digit of the good cycle's "SCr2010".
    EXPECT_EQ(s.errorCode, 1);
    EXPECT_DOUBLE_EQ(s.flow, 12.0);
    EXPECT_DOUBLE_EQ(s.pressure, 15.3);
    // Four good and four failed reads: a failed read is sent once, is not repeated, and still
    // moves the poll on to its next phase.
    EXPECT_EQ(m.Peer().Seen().size(), 8u);
}

TEST_F(UbraPumpTest, InputLevelChangesReachTheDevice) {
    m.Build();
    // The last digit 4 reads as level 0, and the 0 of the standing answer as level 1, so the input
    // rises between the two status reads.
    m.Peer().Queue("#SCr\n", "SCr2004\n");
    m.Peer().Reply("#FAr\n", "FAr1\n");
    m.Peer().Reply("#SCr\n", "SCr2000\n");
    EXPECT_EQ(m.Protocol()->PollStatus(true), 2);
    EXPECT_EQ(m.PumpState()->GetInput1(), 0);
    // Input 1 is bit 0 of the inputs the device caches.
    EXPECT_EQ(m.Device()->GetCachedInputs() & 1, 0);
    // The second poll reads the flow and only the third asks the status again, so it takes two
    // polls for the new level to show.
    m.Protocol()->PollStatus(true);
    m.Protocol()->PollStatus(true);
    EXPECT_EQ(m.PumpState()->GetInput1(), 1);
    EXPECT_EQ(m.Device()->GetCachedInputs() & 1, 1);
}

// Each case sets two states: the one the state object already holds, which decides whether a purge
// is left first, and the one the pump answers to "#STr", which decides whether "#STw2" follows.
// The set point goes out before the state is asked, and a pump that answers 2 is not told to run
// again.
TEST_F(UbraPumpTest, ApplySendsTheSetPointAndLeavesThePumpRunning) {
    m.Build();
    m.Peer().AcknowledgeWrites();
    struct {
        const char* name;
        long stateBefore;
        bool running;
        const char* stateReply;
        double flow;
        Lines lines;
    } const cases[] = {
        {"idle pump", 0, false, "STr0\n", 2.0, {"#FSw002\n", "#STr\n", "#STw2\n"}},
        {"running pump", 2, false, "STr2\n", 2.0, {"#FSw002\n", "#STr\n"}},
        {"purging pump leaves the purge first", 3, false, "STr3\n", 2.0,
         {"#STw0\n", "#FSw002\n", "#STr\n", "#STw2\n"}},
        {"a run keeps the pump as it is", 3, true, "STr3\n", 2.0, {"#FSw002\n", "#STr\n", "#STw2\n"}},
        {"state unread counts as idle", 0, false, "", 2.0, {"#FSw002\n", "#STr\n", "#STw2\n"}},
        // A gradient row that gives the pump no share: it keeps running.
        {"no flow keeps a running pump running", 2, true, "STr2\n", 0.0, {"#FSw000\n", "#STr\n"}},
        {"no flow still sets an idle pump running", 0, false, "STr0\n", 0.0, {"#FSw000\n", "#STr\n", "#STw2\n"}},
    };
    for (const auto& c : cases) {
        // The lines are compared whole and in order, so those of the case before must go first.
        m.Peer().ClearSeen();
        m.Peer().Reply("#STr\n", c.stateReply);
        m.PumpState()->SetPumpState(c.stateBefore);
        // This flag marks a run. With it set, a state of 3 no longer sends "#STw0" ahead of the
        // set point.
        m.PumpState()->SetExtraFlag(c.running);
        m.Pump()->SetSetFlow(c.flow);
        EXPECT_TRUE(m.Protocol()->ApplyFlowAndComposition(true)) << c.name;
        EXPECT_EQ(m.Peer().Seen(), c.lines) << c.name;
    }
    // Not the master: nothing.
    m.Peer().ClearSeen();
    // The call still reports success, so a caller that is not the master sees no failure.
    EXPECT_TRUE(m.Protocol()->ApplyFlowAndComposition(false));
    EXPECT_TRUE(m.Peer().Seen().empty());
}

TEST_F(UbraPumpTest, FineFlowSetPointOnTheTenMlHead) {
    m.Build(L"ZORVA010PP", true);
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    // Fine flow is written in hundredths of a ml/min with four digits: 1.5 is 150 and goes as
    // "0150".
    m.Pump()->SetSetFlow(1.5);
    EXPECT_TRUE(m.Protocol()->ApplyFlowAndComposition(true));
    EXPECT_EQ(m.Peer().Sent("#FFw"), (Lines{"#FFw0150\n"}));
    // A refused set point fails the apply.
    m.Peer().Reply("#FFw0150\n", "FFwERR\n");
    EXPECT_FALSE(m.Protocol()->ApplyFlowAndComposition(true));
}

// A purge takes its own path through the apply: the flow is set first, then the state codes 0, 1
// and 3 are written in that order, without asking "#STr" as a plain apply does.
TEST_F(UbraPumpTest, PurgeGoesIdlePurgeReadyPurgeRun) {
    m.Build();
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr0\n");
    m.PumpState()->SetPurgeRequest(true);
    m.Pump()->SetSetFlow(50.0);
    EXPECT_TRUE(m.Protocol()->ApplyFlowAndComposition(true));
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#FSw050\n", "#STw0\n", "#STw1\n", "#STw3\n"}));
    // The apply uses up the request, so it does not stay set for the next one.
    EXPECT_FALSE(m.PumpState()->GetPurgeRequest());
}

// With 2 as its second argument, StopFlow sends a zero flow, asks the state and writes idle to the
// pump, which still answers that it runs.
TEST_F(UbraPumpTest, StopSetsNoFlowAndLeavesThePumpIdle) {
    m.Build();
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    m.Pump()->SetSetFlow(3.0);
    EXPECT_TRUE(m.Protocol()->StopFlow(true, 2));
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#FSw000\n", "#STr\n", "#STw0\n"}));
    // The asked flow is cleared along with the pump's, so the set point does not keep the 3.0 from
    // before the stop.
    EXPECT_DOUBLE_EQ(m.Pump()->GetSetFlow(), 0.0);
    // The end of a run keeps the flow; a close that keeps the pump running
    // sends nothing either.
    m.Peer().ClearSeen();
    // The stop above cleared the flow, so it is set again. Otherwise the last check could not tell
    // a kept flow from a lost one.
    m.Pump()->SetSetFlow(3.0);
    EXPECT_TRUE(m.Protocol()->StopFlow(true, 1));
    // With this flag even the 2 that stopped the pump above does nothing, yet the call succeeds.
    m.PumpState()->SetKeepRunning(true);
    EXPECT_TRUE(m.Protocol()->StopFlow(true, 2));
    EXPECT_TRUE(m.Peer().Seen().empty());
    EXPECT_DOUBLE_EQ(m.Pump()->GetSetFlow(), 3.0);
}

TEST_F(UbraPumpTest, DemoPumpFollowsTheFlowAndSendsNothing) {
    m.Build();
    m.SetDemo(true);
    m.Pump()->SetSetFlow(1.5);
    EXPECT_TRUE(m.Protocol()->ApplyFlowAndComposition(true));
    // A single poll brings both flow and pressure in demo mode, with no phases to go through. The
    // simulated pressure is a tenth of the flow, in MPa: 1.5 ml/min gives 0.15.
    EXPECT_EQ(m.Protocol()->PollStatus(true), 2);
    UbraStateSnapshot s = m.PumpState()->GetSnapshot();
    EXPECT_EQ(s.pumpState, 2);
    EXPECT_DOUBLE_EQ(s.flow, 1.5);
    EXPECT_DOUBLE_EQ(s.pressure, 0.15);
    EXPECT_DOUBLE_EQ(m.PumpState()->GetFlow(), 1.5);
    // The simulated pressure has the digits the pump's reading would have.
    for (const auto& [flow, mpa] : {std::pair{0.3, 0.03}, {0.934, 0.0934}, {0.45, 0.045}, {0.531, 0.0531}}) {
        m.Pump()->SetSetFlow(flow);
        EXPECT_TRUE(m.Protocol()->ApplyFlowAndComposition(true));
        m.Protocol()->PollStatus(true);
        // EXPECT_EQ is meant here, not EXPECT_DOUBLE_EQ: the value must be the very double that
        // the literal 0.0531 gives. A plain product of 0.531 and 0.1 may differ from it in the
        // last bit.
        EXPECT_EQ(m.PumpState()->GetSnapshot().pressure, mpa) << flow;
    }
    // A stop leaves the demo pump idle, as it leaves the real one.
    EXPECT_TRUE(m.Protocol()->StopFlow(true, 2));
    m.Protocol()->PollStatus(true);
    s = m.PumpState()->GetSnapshot();
    EXPECT_EQ(s.pumpState, 0);
    EXPECT_DOUBLE_EQ(s.flow, 0.0);
    // The peer's record is never cleared in this test, so this covers the applies, the polls and
    // the stop together.
    EXPECT_TRUE(m.Peer().Seen().empty());
}

// The runtime's two further checks: the pump has no command for them, so
// they fail on the line (an empty request only waits) and pass in demo
// mode; the kind's name is the runtime's pump text.
TEST_F(UbraPumpTest, FurtherChecksFailOnTheLineAndTheKindIsAnLCPump) {
    m.Build();
    m.Peer().AcknowledgeWrites();
    // Writes are acknowledged here, so the failure does not come from a peer that stays silent to
    // them.
    EXPECT_FALSE(m.Protocol()->SpareRequest1(0));
    EXPECT_FALSE(m.Protocol()->SpareRequest2(0));
    m.SetDemo(true);
    EXPECT_TRUE(m.Protocol()->SpareRequest1(0));
    EXPECT_TRUE(m.Protocol()->SpareRequest2(0));
    m.SetDemo(false);
    EXPECT_TRUE(m.Peer().Seen().empty());

    // Made only now, so it counts the asserts of GetType and not those of the checks above.
    kvo::base::AssertCapture capture;
    CString kind;
    m.Pump()->GetType(kind);
    EXPECT_EQ(kind, L"LC Pump");
    EXPECT_EQ(capture.count(), 0u);
}

TEST_F(UbraPumpTest, StateWritesCarryTheCodeModuloNine) {
    m.Build();
    m.Peer().AcknowledgeWrites();
    // 11 modulo 9 is 2, so "#STw2" goes out. A code below 9, such as 3, goes as it is.
    EXPECT_TRUE(m.Protocol()->WritePumpState(11));
    EXPECT_TRUE(m.Protocol()->WritePumpState(3));
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#STw2\n", "#STw3\n"}));
    // An answer scripted for one line takes the place of the general acknowledgement, so just this
    // write is refused.
    m.Peer().Reply("#STw1\n", "STwERR\n");
    EXPECT_FALSE(m.Protocol()->WritePumpState(1));
}

TEST_F(UbraPumpTest, TheGradientsFlowsReachTheLines) {
    m.Build();
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    ASSERT_NE(m.Method(), nullptr);
    CPumpGradientRow start, end;
    start.m_dTime = 0.0;
    start.m_dFlow = 1.0;
    end.m_dTime = 10.0;
    end.m_dFlow = 3.0;
    // The flow rises in a straight line between the rows: at 5 minutes it is 1.0 + (3.0 - 1.0) * 5
    // / 10 = 2.0.
    ASSERT_TRUE(m.Method()->Gradient()->SetRows({start, end}));
    // Activating the method already sends the flow of the first row, the "#FSw001" in the list
    // below.
    EXPECT_TRUE(m.Pump()->ActivateMethod(nullptr, false));
    // Setting the set points for a time and sending them are two steps, and ApplySetPoints is
    // needed for the line to go out.
    ASSERT_TRUE(m.Pump()->SetSetPointsAt(5.0));
    EXPECT_TRUE(m.Pump()->ApplySetPoints());
    ASSERT_TRUE(m.Pump()->SetSetPointsAt(10.0));
    EXPECT_TRUE(m.Pump()->ApplySetPoints());
    EXPECT_EQ(m.Peer().Sent("#FSw"), (Lines{"#FSw001\n", "#FSw002\n", "#FSw003\n"}));
}

TEST_F(UbraPumpTest, MethodTransfersCarryFlowAndPressureLimit) {
    m.Build(L"UBRA400");
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#FSr\n", "FSr5\n");
    // This head counts pressure in steps of 0.01 MPa, so 450 is 4.5 MPa.
    m.Peer().Reply("#PSr\n", "PSr450\n");
    ubra_test::UbraTestMethod* method = m.Method();
    ASSERT_NE(method, nullptr);
    // The solvent pump: the pressure limit into the method's limits.
    EXPECT_TRUE(m.Protocol()->ReadMethodFromPump(true, method, 0, true));
    EXPECT_DOUBLE_EQ(method->Specific()->GetMinPressure(), 0.0);
    EXPECT_DOUBLE_EQ(method->Specific()->GetMaxPressure(), 4.5);
    // The read sets the unit along with the limits, since the numbers mean nothing without it.
    EXPECT_EQ(method->Specific()->m_nPressureUnits, CPressure::pu_MPa);
    // Written back from another unit: 30 bar is 3 MPa, 300 counts here.
    method->Specific()->SetPressureLimits(0.0, 30.0, CPressure::pu_bar);
    m.Peer().ClearSeen();
    EXPECT_TRUE(m.Protocol()->WriteMethodToPump(true, method, 0, true));
    // No run is going on, so the write stops the pump before it sends the limit.
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#STw0\n", "#PSw300\n"}));

    // The auxiliary pump: its flow and high limit.
    m.RW()->m_Ubra_LCConfig[0].m_byAuxiliaryPump = 1;
    // The same call now fills the auxiliary fields, because the configuration marks the pump as
    // auxiliary. The flow is the 5 of "FSr5".
    EXPECT_TRUE(m.Protocol()->ReadMethodFromPump(true, method, 0, true));
    UBRA_AUX_METHOD_FIELDS fields = method->GetUbraAuxFields();
    EXPECT_DOUBLE_EQ(fields.AuxInitFlow, 5.0);
    EXPECT_DOUBLE_EQ(fields.AuxLowPressureLimit, 0.0);
    EXPECT_DOUBLE_EQ(fields.AuxHighPressureLimit, 4.5);
    fields.AuxHighPressureLimit = 2.5;
    // The fields are a copy, so the changed limit reaches the method only when they are set back.
    method->SetUbraAuxFields(fields);
    m.Peer().ClearSeen();
    EXPECT_TRUE(m.Protocol()->WriteMethodToPump(true, method, 0, true));
    // The limit comes from the auxiliary fields, 2.5 MPa as 250 counts, and not from the 30 bar
    // still in the method's own limits. The flow is not written.
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#STw0\n", "#PSw250\n"}));
    // Nothing to move: no line.
    m.Peer().ClearSeen();
    // With the last argument false both transfers succeed without touching the line.
    EXPECT_TRUE(m.Protocol()->WriteMethodToPump(true, method, 0, false));
    EXPECT_TRUE(m.Protocol()->ReadMethodFromPump(true, method, 0, false));
    EXPECT_TRUE(m.Peer().Seen().empty());
    // A refused limit fails the write, and the station is given the
    // command and the pump's answer.
    const struct {
        const char* answer;
        const char* told;
    } refusals[] = {
        {"PSwERR\n", "#PSw250 refused: the instrument answered \"PSwERR\""},
        {"???ERR\n", "#PSw250 refused: the instrument answered \"???ERR\""},
    };
    for (const auto& refusal : refusals) {
        m.Peer().Reply("#PSw250\n", refusal.answer);
        EXPECT_FALSE(m.Protocol()->WriteMethodToPump(true, method, 0, true));
        // The last failed exchange is looked up by device number. "#STw0" was acknowledged before
        // it, so the refused limit is the one found, told without the line ends.
        EXPECT_EQ(kvo::sdk::describeFailedExchange(kvo::sdk::lastFailedExchange(m.Device()->GetDevNo())),
                  refusal.told);
    }
}

}  // namespace

namespace {

// The state object works alone here, with no module or pump behind it. The copy must carry both
// the codes from the status and the flow and pressure, which are set by a separate call.
TEST(UbraPumpStateTest, ACopyCarriesTheCodesAndThePumpLayersValues) {
    AFX_MAINTAIN_STATE2 scope(AfxGetStaticModuleState());
    CUbra_LCState source;
    source.SetPumpState(3);
    source.SetErrorCode(7);
    source.SetInput1(0);
    source.SetFlowAndPressure(1.25, true, 4.5, true);
    CUbra_LCState copy;
    copy.CopyFrom(source);
    const UbraStateSnapshot s = copy.GetSnapshot();
    EXPECT_EQ(s.pumpState, 3);
    EXPECT_EQ(s.errorCode, 7);
    EXPECT_EQ(s.input1, 0);
    EXPECT_DOUBLE_EQ(copy.GetFlow(), 1.25);
    EXPECT_DOUBLE_EQ(copy.GetPressure(), 4.5);
    long severity = -1, code = -1;
    EXPECT_TRUE(copy.GetError(&severity, &code));
    // The error is read through GetError as well, the way the station gets it, and not only from
    // the snapshot.
    EXPECT_EQ(code, 7);
    // The phases run 0, 1, 2, 3 and round again.
    for (long expected : {0, 1, 2, 3, 0, 1}) EXPECT_EQ(copy.NextPollPhase(4), expected);
}

}  // namespace
