/*
 * Turns the runtime's requests for one pump into short wire commands and converts the counts it
 * answers to ml/min and MPa. Identification fills the device's read-only configuration, and the
 * model and fine-flow flag read from it choose the scale of the later conversions. Each poll reads
 * one quantity into the shared pump state, from which flow and pressure are then passed on
 * together. Applying a flow and writing a method hold the pump's command lock, so that their
 * command sequences do not mix. Requests that carry a master flag send nothing for a subdevice
 * that is not the master, and demo mode works on values simulated by the device.
 */
#include "Ubra_LCProtocol.h"

#include <chrono>

#include "CtrlApp.h"
#include "PumpGradient.h"
#include "UbraDevice.h"
#include "UbraModelTable.h"
#include "UbraPipeProtocol.h"
#include "UbraProtocol.h"
#include "UbraROConfig.h"
#include "UbraTexts.h"
#include "UbraWire.h"
#include "Ubra_LC.h"
#include "Ubra_LCState.h"
#include "UbraMethodFields.h"
#include "Units.h"
#include "ModuleText.h"
#include "kvobase.h"
#include "ubra_texts.h"

namespace {

constexpr LPCTSTR kSource = L"Ubra_LC\\Ubra_LCProtocol.cpp";

// What the poll answers the runtime.
constexpr long kPollNothingStored = 1;
constexpr long kPollDone = 2;
constexpr long kPollPhases = 4;

// The runtime's stop of the flow.
constexpr long kStopKind = 2;

// A demo pump's pressure per ml/min of flow (MPa).
constexpr double kDemoPressurePerFlow = 0.1;
constexpr int kDemoPressureDecimals = 4;

// An identification that names no known model.
constexpr int kInvalidModelSeverity = 12;
constexpr long kInvalidModelCode = 10001;

}  // namespace

CUbra_LCProtocol::CUbra_LCProtocol(CSubDevice* subDevice) : CLCProtocol(subDevice) {}

CUbra_LCProtocol::~CUbra_LCProtocol() = default;

CUbra_LC* CUbra_LCProtocol::GetPump() const { return dynamic_cast<CUbra_LC*>(GetSubDevice()); }

CUbraDevice* CUbra_LCProtocol::GetUbraDevice() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CUbraDevice*>(sub->GetDevice()) : nullptr;
}

CUbra_LCState* CUbra_LCProtocol::GetUbraState() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CUbra_LCState*>(sub->GetState()) : nullptr;
}

bool CUbra_LCProtocol::IsPumpActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsEnabled();
}

void CUbra_LCProtocol::ReadModel(long* model, bool* fine) const {
    CSubDevice* sub = GetSubDevice();
    CUbraROConfig::ReadModelOf(sub ? sub->GetDevice() : nullptr, model, fine);
}

// Gives the demo pump its state: 0.5 ml/min means run, 0.0 means idle. The real pump is handled
// differently in Apply, where a set point of 0 keeps it running.
long CUbra_LCProtocol::StateForFlow(double flow) { return flow > 0.0 ? UBRA_STATE_RUN : UBRA_STATE_IDLE; }

// ---- commands ----------------------------------------------------------------------------

bool CUbra_LCProtocol::ReadStatusCode(long* state, long* error, BYTE* input1) {
    // One reply carries the state, the error and the input together. A caller passes null for what
    // it does not need, and after a failed read none of its variables has been changed.
    long code = 0;
    if (!UbraReadCommand(*this, "SC", UBRA_TIMEOUT_COMMAND, &code)) return false;
    const UbraStatus status = UbraDecodeStatus(code);
    if (state) *state = status.state;
    if (error) *error = status.error;
    if (input1) *input1 = status.input1;
    return true;
}

bool CUbra_LCProtocol::ReadPumpState(long* code) { return UbraReadCommand(*this, "ST", UBRA_TIMEOUT_COMMAND, code); }

// The remainder keeps a code from reaching past the table of states: a code equal to
// UBRA_STATE_CODES is sent as 0.
bool CUbra_LCProtocol::WritePumpState(long code) {
    return UbraWriteCommand(*this, UbraStateRequest(code % UBRA_STATE_CODES), UBRA_TIMEOUT_COMMAND);
}

bool CUbra_LCProtocol::ReadPressure(double* mpa) {
    long model = 0;
    bool fine = false;
    // The model sets the pressure scale. The fine flag is fetched along with it but matters only
    // to flows.
    ReadModel(&model, &fine);
    long counts = 0;
    if (!UbraReadCommand(*this, "PA", UBRA_TIMEOUT_COMMAND, &counts)) return false;
    if (mpa) *mpa = UbraPressureFromCounts(model, counts);
    return true;
}

bool CUbra_LCProtocol::ReadActualFlow(double* mlMin) {
    long model = 0;
    bool fine = false;
    ReadModel(&model, &fine);
    long counts = 0;
    // The command and the conversion must use the same fine flag, since the two commands answer in
    // different scales. Both therefore take the one value read above.
    if (!UbraReadCommand(*this, fine ? "FB" : "FA", UBRA_TIMEOUT_COMMAND, &counts)) return false;
    if (mlMin) *mlMin = UbraFlowFromCounts(model, fine, counts);
    return true;
}

bool CUbra_LCProtocol::ReadFlowSetPoint(double* mlMin) {
    long model = 0;
    bool fine = false;
    ReadModel(&model, &fine);
    long counts = 0;
    if (!UbraReadCommand(*this, fine ? "FF" : "FS", UBRA_TIMEOUT_COMMAND, &counts)) return false;
    if (mlMin) *mlMin = UbraFlowFromCounts(model, fine, counts);
    return true;
}

bool CUbra_LCProtocol::WriteFlowSetPoint(double mlMin) {
    long model = 0;
    bool fine = false;
    ReadModel(&model, &fine);
    // The request is built with the same model and fine flag that ReadFlowSetPoint uses, so a
    // written set point can be read back in the same scale.
    return UbraWriteCommand(*this, UbraFlowSetPointRequest(model, fine, mlMin), UBRA_TIMEOUT_COMMAND);
}

bool CUbra_LCProtocol::ReadPressureLimit(double* mpa) {
    long model = 0;
    bool fine = false;
    ReadModel(&model, &fine);
    long counts = 0;
    if (!UbraReadCommand(*this, "PS", UBRA_TIMEOUT_COMMAND, &counts)) return false;
    if (mpa) *mpa = UbraPressureFromCounts(model, counts);
    return true;
}

bool CUbra_LCProtocol::WritePressureLimit(double mpa) {
    long model = 0;
    bool fine = false;
    ReadModel(&model, &fine);
    return UbraWriteCommand(*this, UbraPressureLimitRequest(model, mpa), UBRA_TIMEOUT_COMMAND);
}

// ---- connection and poll ------------------------------------------------------------------

bool CUbra_LCProtocol::RefreshIdentification(bool) {
    CUbra_LCState* state = GetUbraState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pS");
        return false;
    }
    if (!IsPumpActive()) return false;
    // Demo mode counts as identified at once; neither the configuration nor the state is touched.
    if (IsDemoMode()) return true;
    CUbraDevice* device = GetUbraDevice();
    CUbraROConfig* ro = device ? device->GetROConfig() : nullptr;
    if (!ro) {
        KvoAssertFailed(kSource, __LINE__, L"GetROConfig()");
        return false;
    }
    // The device protocol's fill of the read-only configuration: the
    // identification, the counters and the fine-flow probe.
    CUbraProtocol protocol(device);
    auto* pump = dynamic_cast<CUbra_LC*>(GetSubDevice());
    // Has to come before Connect, which reads the pump's counters; the matching note of the
    // seconds follows after it.
    if (pump) pump->BeginOperatingSecondsRead();
    // After a failed connection the configuration goes back to its defaults under the lock, so
    // that later conversions do not go by the model of a pump that no longer answers.
    if (!protocol.Connect(ro)) {
        state->SetState(0);
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDefault();
        return false;
    }
    // A negative total is not passed on. The reading is paired with the steady clock in
    // milliseconds (1.5 s becomes 1500.0), which does not jump when the system time is set.
    if (pump && protocol.LastTotalSeconds() >= 0)
        pump->NoteOperatingSeconds(
            protocol.LastTotalSeconds(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count());
    long index = UBRA_MODEL_UNKNOWN;
    {
        // The lock covers only the copy of the index; the error report below runs without it.
        CSingleLock lock(device->GetLock(), TRUE);
        index = ro->GetModel();
    }
    if (index < 0) {
        ReportDeviceError(this, kInvalidModelSeverity, kInvalidModelCode, 0, L"%s",
                          LoadModuleText(IDS_UBRA_INVALID_MODEL, L"Invalid model").GetString());
        state->SetState(0);
    }
    return true;
}

long CUbra_LCProtocol::PollStatus(bool master, int) {
    if (!IsPumpActive()) return kPollNothingStored;
    // Another subdevice than the master has nothing to read, so it answers as done and leaves its
    // state alone.
    if (!master) return kPollDone;
    CUbra_LCState* state = GetUbraState();
    CUbraDevice* device = GetUbraDevice();
    if (IsDemoMode() && device && state) {
        const long code = device->GetSimulatedState();
        const double flow = device->GetSimulatedFlow();
        // The flow's thousandths of a ml/min give ten-thousandths of a MPa:
        // 0.934 ml/min is 0.0934 MPa, not the product 0.09340000000000001.
        const double pressure = KvoRoundValue(flow * kDemoPressurePerFlow, kDemoPressureDecimals);
        // All values are set in one go, since the demo pump does not pass through the poll phases.
        // Ready follows the simulated state, as it does for the real pump.
        state->SetPumpState(code);
        state->SetFlow(flow);
        state->SetPressure(pressure);
        state->SetReady(code == UBRA_STATE_RUN);
        state->SetFlowAndPressure(flow, true, pressure, true);
        return kPollDone;
    }
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"GetState()");
        return kPollNothingStored;
    }
    const long result = PollStep(*state);
    // A failed read leaves what the station sees as it was (the values of
    // the last poll, or "not measured" after a run's preparation).
    if (result == kPollDone) {
        // A poll reads one quantity at most, so the pair passed on joins the new value with the
        // last one of the other: after a flow phase the pressure is that of an earlier poll.
        const UbraStateSnapshot now = state->GetSnapshot();
        state->SetFlowAndPressure(now.flow, true, now.pressure, true);
    }
    return result;
}

bool CUbra_LCProtocol::SpareRequest1(int) {
    if (!IsPumpActive()) return false;
    // The subdevice can be used without a null test here, because IsPumpActive has already failed
    // when there is none.
    if (!GetSubDevice()->IsMasterSubDevice() || IsDemoMode()) return true;
    UbraTransact(*this, std::string(), UBRA_TIMEOUT_EMPTY);
    return false;
}

bool CUbra_LCProtocol::SpareRequest2(int argument) { return SpareRequest1(argument); }

long CUbra_LCProtocol::PollStep(CUbra_LCState& state) {
    // Phase 1 reads the flow, phase 3 the pressure and every other phase the status, so one call
    // costs one command. Phases 1, 2 and 3 in a row thus read flow, status and pressure.
    switch (state.NextPollPhase(kPollPhases)) {
    case 1: {
        double flow = 0.0;
        if (!ReadActualFlow(&flow)) return kPollNothingStored;
        state.SetFlow(flow);
        return kPollDone;
    }
    case 3: {
        double pressure = 0.0;
        if (!ReadPressure(&pressure)) return kPollNothingStored;
        state.SetPressure(pressure);
        return kPollDone;
    }
    default:
        break;
    }
    long code = 0, error = 0;
    BYTE input = 1;
    if (!ReadStatusCode(&code, &error, &input)) return kPollNothingStored;
    // Taken before the setters below; afterwards the old error and input would be overwritten and
    // no change could be seen.
    const UbraStateSnapshot before = state.GetSnapshot();
    state.SetPumpState(code);
    state.SetErrorCode(error);
    state.SetInput1(input);
    state.SetReady(code == UBRA_STATE_RUN);
    // An error is told once, when it appears; its clearing is not.
    if (error != before.errorCode && error != 0)
        ReportDeviceError(this, 0, error, 0, L"%s", UbraErrorText(error).GetString());
    // The device hears of the input only when it changes: going from 1 to 0 gives one call with
    // false, and further polls reading 0 give none.
    if (input != before.input1)
        if (CUbraDevice* device = GetUbraDevice()) device->OnInputChanged(0, input != 0);
    return kPollDone;
}

// ---- the pump's run ---------------------------------------------------------------------------

bool CUbra_LCProtocol::AcceptMethod(bool, CBasePoolMethod* method, CBasePoolMethod*) {
    // Acceptance depends on there being a method and an enabled pump; the values in the method are
    // not looked at.
    if (!method) {
        KvoAssertFailed(kSource, __LINE__, L"pMethod");
        return false;
    }
    if (!GetSubDevice()) {
        KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
        return false;
    }
    return IsPumpActive();
}

bool CUbra_LCProtocol::StopFlow(bool master, long kind) {
    CUbra_LCState* state = GetUbraState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"GetState()");
        return false;
    }
    if (!IsPumpActive()) return false;
    // Leaving the flow alone is a success in these cases: the subdevice is not the master, the
    // pump is to keep running, or the stop is of another kind.
    if (!master || state->GetKeepRunning() || kind != kStopKind) return true;
    CUbra_LC* pump = GetPump();
    if (!pump) return false;
    // Apply takes its flow from the pump's set flow, so the zero must be stored first. It also
    // tells CompareRunState that no flow is asked of the pump any more.
    pump->SetSetFlow(0.0);
    return Apply(pump->IsMasterSubDevice(), true);
}

bool CUbra_LCProtocol::ApplyFlowAndComposition(bool master) { return Apply(master, false); }

bool CUbra_LCProtocol::Apply(bool master, bool stopping) {
    if (!IsPumpActive()) return false;
    if (!master) return true;
    CUbra_LC* pump = GetPump();
    CUbra_LCState* state = GetUbraState();
    if (!pump || !state) {
        KvoAssertFailed(kSource, __LINE__, L"GetState()");
        return false;
    }
    const double flow = pump->GetSetFlow();
    if (IsDemoMode()) {
        if (CUbraDevice* device = GetUbraDevice()) {
            device->SetSimulatedFlow(flow);
            device->SetSimulatedState(StateForFlow(flow));
        }
        // A purge request left pending would purge the real pump at the
        // first apply after demo mode.
        state->SetPurgeRequest(false);
        return true;
    }
    // Held to the end of the function, so that a method written from another thread cannot set the
    // pump idle between the set point and the state command.
    CSingleLock commands(&pump->GetCommandLock(), TRUE);
    // This is the state of the last poll, not a fresh reading; the decision at the end asks the
    // pump itself.
    const long current = state->GetPumpState();
    // A pump purging or in error leaves that state before it takes a new
    // flow, unless a run is going on (the run keeps the pump as it is).
    if (current != UBRA_STATE_IDLE && current != UBRA_STATE_RUN && !state->IsBusyCondition2())
        WritePumpState(UBRA_STATE_IDLE);
    bool ok = WriteFlowSetPoint(flow);
    // A purge goes through idle and ready before it runs. Only the last step and the set point
    // decide the result, and the request is cleared even on failure, so one request gives one
    // attempt.
    if (state->GetPurgeRequest()) {
        WritePumpState(UBRA_STATE_IDLE);
        WritePumpState(UBRA_STATE_PURGE_READY);
        ok = WritePumpState(UBRA_STATE_PURGE_RUN) && ok;
        state->SetPurgeRequest(false);
        return ok;
    }
    // The stop leaves the pump idle instead of running on at no flow. Any
    // other set point, 0 too (a gradient row that gives this pump no share),
    // keeps it running: idling it mid-run would drop its ready flag and
    // cost a restart at the next row.
    const long wanted = stopping ? UBRA_STATE_IDLE : UBRA_STATE_RUN;
    long reported = UBRA_STATE_IDLE;
    // The state is written only when it differs or could not be read. With a set point of 0 in
    // mid-run the wanted state is run, so a pump that reports run gets no state command.
    const bool read = ReadPumpState(&reported);
    if (!read || reported != wanted) ok = WritePumpState(wanted) && ok;
    return ok;
}

bool CUbra_LCProtocol::StartFlow(bool master) {
    if (!IsPumpActive()) return false;
    if (!master || IsDemoMode()) return true;
    // No separate start command is needed: Apply writes the set point and then puts the pump into
    // its run state.
    return ApplyFlowAndComposition(master);
}

// Both results are views of the same method, and callers need both. They may be used only after
// true, since on failure one can be null.
bool CUbra_LCProtocol::MethodParts(CBasePoolMethod* method, CLCSpecificMethod** specific,
                                   IUbraMethodFields** fields) const {
    if (!method) {
        KvoAssertFailed(kSource, __LINE__, L"pMethod");
        return false;
    }
    *specific = dynamic_cast<CLCSpecificMethod*>(method->GetSpecific());
    *fields = GetUbraMethodFields(method);
    if (*specific && *fields) return true;
    KvoAssertFailed(kSource, __LINE__, L"pAMethod");
    return false;
}

bool CUbra_LCProtocol::ReadMethodFromPump(bool master, CBasePoolMethod* method, long, bool read) {
    if (!IsPumpActive()) return false;
    if (!master || IsDemoMode()) return true;
    CLCSpecificMethod* specific = nullptr;
    IUbraMethodFields* fields = nullptr;
    if (!MethodParts(method, &specific, &fields)) return false;
    // With read off, the call only confirms that the method has the parts this pump needs.
    if (!read) return true;
    double flow = 0.0, limit = 0.0;
    // Both values are read before either is stored, so a failure of the second leaves the method
    // unchanged.
    if (!ReadFlowSetPoint(&flow) || !ReadPressureLimit(&limit)) return false;
    CUbra_LC* pump = GetPump();
    if (pump && pump->IsAuxiliaryPump()) {
        // The whole set is fetched, changed and put back, so that auxiliary fields not read from
        // the pump keep their values.
        UBRA_AUX_METHOD_FIELDS aux = fields->GetUbraAuxFields();
        aux.AuxInitFlow = flow;
        aux.AuxLowPressureLimit = 0.0;
        aux.AuxHighPressureLimit = limit;
        fields->SetUbraAuxFields(aux);
    } else {
        specific->SetPressureLimits(0.0, limit, CPressure::pu_MPa);
    }
    return true;
}

// Writing and comparing both take the limit from here, so they agree on what the pump should hold.
// A solvent pump's limit is converted from the method's own unit; an auxiliary pump's is taken as
// it stands.
bool CUbra_LCProtocol::MethodLimit(CBasePoolMethod* method, double* limit) {
    CLCSpecificMethod* specific = nullptr;
    IUbraMethodFields* fields = nullptr;
    CUbra_LC* pump = GetPump();
    if (!MethodParts(method, &specific, &fields) || !pump) return false;
    *limit = pump->IsAuxiliaryPump()
                 ? fields->GetUbraAuxFields().AuxHighPressureLimit
                 : ConvertPressureToBase(specific->GetMaxPressure(), specific->m_nPressureUnits);
    return true;
}

bool CUbra_LCProtocol::WriteMethodToPump(bool master, CBasePoolMethod* method, long, bool write) {
    if (!IsPumpActive()) return false;
    if (!master || IsDemoMode()) return true;
    double limit = 0.0;
    if (!MethodLimit(method, &limit)) return false;
    // With write off, finding the limit is the whole test and the pump gets no command.
    if (!write) return true;
    CUbra_LC* pump = GetPump();
    CSingleLock commands(&pump->GetCommandLock(), TRUE);
    // During a run the method goes again only to a pump that lost it (and
    // again at each retry while the pump refuses it): the run's flow goes on,
    // and the limit alone is written.
    const bool stopped = pump->IsAnalysisRunning() || WritePumpState(UBRA_STATE_IDLE);
    // The limit stands first so that it is sent even when the pump refused to go idle; the result
    // still needs both to succeed.
    return WritePressureLimit(limit) && stopped;
}

CUbra_LCProtocol::ERunState CUbra_LCProtocol::CompareRunState(CBasePoolMethod* method) {
    CUbra_LC* pump = GetPump();
    double limit = 0.0;
    // Anything missing and any failed read answers unread, so that a broken connection is not
    // mistaken for a pump that lost its method.
    if (!method || !pump || !MethodLimit(method, &limit)) return RUN_STATE_UNREAD;
    long model = 0;
    bool fine = false;
    ReadModel(&model, &fine);
    long code = 0, limitCounts = 0;
    if (!ReadStatusCode(&code, nullptr, nullptr)) return RUN_STATE_UNREAD;
    // The table asks a flow of a pump in a run: one found idle (its
    // power-on state), or in any state but run, lost it. A stop at the
    // monitor leaves no flow asked.
    if (pump->IsAnalysisRunning() && pump->GetSetFlow() > 0.0 && code != UBRA_STATE_RUN) return RUN_STATE_DIFFERS;
    // Reached only when the pump's state gives no sign of a loss, so a pump already known to
    // differ costs no second command.
    if (!UbraReadCommand(*this, "PS", UBRA_TIMEOUT_COMMAND, &limitCounts)) return RUN_STATE_UNREAD;
    // The comparison is made in whole counts, not in MPa: a limit finer than one count cannot be
    // held by the pump and would otherwise differ at every comparison.
    return limitCounts == UbraPressureLimitCounts(model, limit) ? RUN_STATE_SAME : RUN_STATE_DIFFERS;
}
