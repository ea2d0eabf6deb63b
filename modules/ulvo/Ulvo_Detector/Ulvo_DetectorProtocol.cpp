#include "Ulvo_DetectorProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "CtrlApp.h"
#include "HiResTimer.h"
#include "Device.h"
#include "InputEdges.h"
#include "PoolMethod.h"
#include "SyncFrame.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoOutputState.h"
#include "UlvoPipeProtocol.h"
#include "UlvoProtocol.h"
#include "UlvoROConfig.h"
#include "UlvoTexts.h"
#include "Ulvo_Detector.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "Ulvo_DetectorState.h"
#include "kvobase.h"
#include "ulvo_detector.h"
#include "ulvo_protocol.h"

namespace {

constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorProtocol";

// The data reply's header.
constexpr int kDataHeader = 8;
}  // namespace

bool IsUlvoLampLit(int code) { return code == 1 || code == 2 || code == 4; }

bool WantedUlvoLamp(long mode, bool current) {
    if (mode == CUlvoCommonDetectorMethod::LAMP_KEEP) return current;
    return mode == CUlvoCommonDetectorMethod::LAMP_ON;
}

CUlvo_DetectorProtocol::CUlvo_DetectorProtocol(CSubDevice* subDevice) : CDetectorProtocol(subDevice) {}
CUlvo_DetectorProtocol::~CUlvo_DetectorProtocol() = default;

CUlvo_Detector* CUlvo_DetectorProtocol::GetDetector() const { return dynamic_cast<CUlvo_Detector*>(GetSubDevice()); }

CUlvo_DetectorState* CUlvo_DetectorProtocol::GetUlvoState() const {
    CUlvo_Detector* detector = GetDetector();
    return detector ? detector->GetUlvoState() : nullptr;
}

CUlvoROConfig* CUlvo_DetectorProtocol::GetROConfig() const {
    CUlvo_Detector* detector = GetDetector();
    return detector ? detector->GetROConfig() : nullptr;
}

LONG CUlvo_DetectorProtocol::IdentifiedFirmware(bool* leakSensor) const {
    const CUlvoROConfig* ro = GetROConfig();
    if (leakSensor) *leakSensor = false;
    if (!ro) return 0;
    std::optional<CSingleLock> lock;
    if (CDevice* device = WireDevice()) lock.emplace(device->GetLock(), TRUE);
    if (leakSensor) *leakSensor = ro->m_HWConfig.IsLeakSensor;
    return ro->GetFWNumber();
}

bool CUlvo_DetectorProtocol::IsActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsActive();
}

bool CUlvo_DetectorProtocol::IsSkipped(bool master) const {
    CSubDevice* sub = GetSubDevice();
    return !master && sub && sub->m_pDevice && (sub->m_pDevice->IsIndivisible() & 1) != 0;
}

// Each exchange composes its request and reads its reply on a protocol object
// of its own over the device: the poll thread and the window thread (method
// transfer, monitor buttons) both send through this object, and a protocol
// object's request and reply buffers hold one exchange. The runtime runs one
// transaction at a time per device.
CDevice* CUlvo_DetectorProtocol::WireDevice() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? sub->m_pDevice : nullptr;
}

bool CUlvo_DetectorProtocol::Exchange(WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen) {
    CDevice* device = WireDevice();
    if (!device) return false;
    CUlvoProtocol wire(device);
    CUlvoFormat format(&wire);
    format.PutCommand(code, payload, payloadLen);
    if (!wire.SendAndWait(0, ULVO_REPLY_TIMEOUT_MS, 0)) return false;
    if (replyLen == 0) return format.ReadReplyHeader();
    return format.ReadReply(code, reply, replyLen);
}

// ---- command wrappers ------------------------------------------------------------------------

bool CUlvo_DetectorProtocol::ReadLampStates(bool* valid, bool* d2On, bool* wOn) {
    BYTE reply[2] = {};
    if (!Exchange(ULVO_CMD_READ_LAMPS, nullptr, 0, reply, sizeof reply)) return false;
    if (valid) *valid = IsZeroOrOne(reply[0]) && IsZeroOrOne(reply[1]);
    if (d2On) *d2On = IsUlvoLampLit(reply[0]);
    if (wOn) *wOn = IsUlvoLampLit(reply[1]);
    return true;
}

bool CUlvo_DetectorProtocol::SetLamps(bool d2On, bool wOn) {
    if (!SendLamps(d2On, wOn)) return false;
    if (CUlvo_Detector* detector = GetDetector(); detector && !IsDemoMode())
        detector->m_nLampsAsked = (d2On ? 1 : 0) | (wOn ? 2 : 0);
    return true;
}

bool CUlvo_DetectorProtocol::SwitchLampsOff() { return SendLamps(false, false); }

bool CUlvo_DetectorProtocol::SendLamps(bool d2On, bool wOn) {
    if (IsDemoMode()) {
        CUlvo_DetectorState* state = GetUlvoState();
        if (!state) {
            KvoAssertFailed(kSource, __LINE__, L"pState");
            return true;
        }
        CUlvoStatus status;
        state->GetStatus(status);
        status.m_nD2Lamp = d2On ? 1 : 0;
        status.m_nWLamp = wOn ? 1 : 0;
        status.m_nPrevState = status.m_nState;
        status.m_nState = d2On || wOn ? ULVO_STATE_READY : ULVO_STATE_IDLE;
        state->SetStatus(status);
        return true;
    }
    const BYTE payload[2] = {static_cast<BYTE>(d2On ? 1 : 0), static_cast<BYTE>(wOn ? 1 : 0)};
    return Exchange(ULVO_CMD_SET_LAMPS, payload, sizeof payload, nullptr, 0);
}

bool CUlvo_DetectorProtocol::ReadWavelength(CUlvo_DetectorSpecificMethod* specific) {
    BYTE reply[2] = {};
    if (!Exchange(ULVO_CMD_READ_WAVELENGTH, nullptr, 0, reply, sizeof reply)) return false;
    if (specific) specific->m_dWavelength = SyncWordAt(reply);
    return true;
}

bool CUlvo_DetectorProtocol::SetWavelength(double nm) {
    BYTE payload[2];
    SyncPutWord(payload, static_cast<WORD>(std::isfinite(nm) && nm > 0 ? static_cast<long>(std::min(nm, 65535.0)) : 0));
    return Exchange(ULVO_CMD_SET_WAVELENGTH, payload, sizeof payload, nullptr, 0);
}

// The demo instrument has nothing to zero or acknowledge: both succeed
// without a command, as every demo operation keeps off the instrument.
bool CUlvo_DetectorProtocol::Autozero() {
    return IsDemoMode() || Exchange(ULVO_CMD_AUTOZERO, nullptr, 0, nullptr, 0);
}

bool CUlvo_DetectorProtocol::AcknowledgeErrors() {
    return IsDemoMode() || Exchange(ULVO_CMD_ACK_ERRORS, nullptr, 0, nullptr, 0);
}

bool CUlvo_DetectorProtocol::ReadBoardRecord(BYTE board, BYTE* record) {
    BYTE reply[ULVO_BOARD_RECORD_SIZE] = {};
    if (!Exchange(ULVO_CMD_BOARD_RECORD, &board, 1, reply, sizeof reply)) return false;
    if (record) std::memcpy(record, reply, sizeof reply);
    return true;
}

bool CUlvo_DetectorProtocol::ReadDataBlock(ULVO_DATA_BLOCK& block) {
    BYTE request[2];
    SyncPutWord(request, ULVO_DATA_POINTS);
    CDevice* device = WireDevice();
    if (!device) return false;
    CUlvoProtocol wire(device);
    CUlvoFormat format(&wire);
    format.PutCommand(ULVO_CMD_DATA_BLOCK, request, sizeof request);
    if (!wire.SendAndWait(0, ULVO_REPLY_TIMEOUT_MS, 0)) return false;
    BYTE reply[kDataHeader + 4 * ULVO_DATA_POINTS] = {};
    WORD announced = 0;
    if (!format.ReadReplyAll(ULVO_CMD_DATA_BLOCK, reply, sizeof reply, kDataHeader, &announced)) return false;
    const int received = std::min<int>(announced, sizeof reply);
    ULVO_DATA_BLOCK decoded;
    if (!DecodeDataBlock(reply, received, decoded)) return false;
    block = decoded;
    return true;
}

bool CUlvo_DetectorProtocol::ReadStatus(BYTE* record, int* length) {
    CDevice* device = WireDevice();
    if (!device) return false;
    CUlvoProtocol wire(device);
    CUlvoFormat format(&wire);
    format.PutCommand(ULVO_CMD_STATUS, nullptr, 0);
    if (!wire.SendAndWait(0, ULVO_REPLY_TIMEOUT_MS, 0)) return false;
    BYTE reply[ULVO_STATUS_BYTES] = {};
    WORD announced = 0;
    if (!format.ReadReplyAll(ULVO_CMD_STATUS, reply, sizeof reply, ULVO_STATUS_MIN_BYTES, &announced)) return false;
    std::memcpy(record, reply, sizeof reply);
    if (length) *length = std::min<int>(announced, ULVO_STATUS_BYTES);
    return true;
}

bool CUlvo_DetectorProtocol::ReadItem(WORD readCode, CUlvoCommonDetectorMethod& common, LONG firmware) {
    BYTE reply[10] = {};
    const int length = ItemLength(readCode);
    if (length == 0 || !Exchange(readCode, nullptr, 0, reply, static_cast<WORD>(length))) return false;
    DecodeItem(readCode, reply, firmware, common);
    return true;
}

bool CUlvo_DetectorProtocol::WriteItem(WORD readCode, const CUlvoCommonDetectorMethod& common, LONG firmware,
                                       bool leakSensor) {
    BYTE payload[10] = {};
    const int length = ItemLength(readCode);
    if (length == 0) return false;
    EncodeItem(readCode, common, firmware, leakSensor, payload);
    return Exchange(static_cast<WORD>(readCode + 1), payload, static_cast<WORD>(length), nullptr, 0);
}

// ---- operations the runtime calls ------------------------------------------------------------

bool CUlvo_DetectorProtocol::RefreshIdentification(bool) {
    CUlvo_DetectorState* state = GetUlvoState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pState");
        return false;
    }
    if (!IsActive()) return false;
    CUlvoROConfig* ro = GetROConfig();
    CDevice* device = GetSubDevice()->m_pDevice;
    if (!ro || !device) {
        KvoAssertFailed(kSource, __LINE__, L"pDevice");
        return false;
    }
    // The method check and the monitor read the read-only configuration on
    // other threads, under the device's lock: it is written under it too.
    if (IsDemoMode()) {
        // The demo instrument's lamps and state follow the methods and the
        // monitor's lamp switches (SendMethodDemo, SetLamps); it measures
        // nothing.
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDefault();
        ro->SetSerialNumber(LoadUlvoString(IDS_ULVO_DEMO_SERIAL));
        return true;
    }
    CString name, model, serial, firmware, firmwareDate, uSpec;
    CUlvoHWConfig hardware;
    bool identified = false, capabilities = false;
    {
        CSingleLock lock(device->GetLock(), TRUE);
        hardware = ro->m_HWConfig;
    }
    {
        CUlvoProtocol protocol(device);
        identified = protocol.ReadIdentification(&name, &model, &serial, &firmware, &firmwareDate, nullptr, &uSpec);
        capabilities = identified && protocol.ReadCapabilities(&hardware);
    }
    // A failed read puts back the identity and the hardware record only: the
    // detector records are the configuration the station saved and bound,
    // and one transient failure must not cut them.
    if (!identified || !capabilities) {
        state->SetState(0);
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetIdentityDefaults();
        return identified;
    }
    {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDevName(name);
        ro->SetModel(model);
        ro->SetSerialNumber(serial);
        ro->SetFW(firmware);
        ro->SetFWDate(firmwareDate);
        ro->SetUSpec(uSpec);
        ro->m_HWConfig = hardware;
    }
    state->SetCritErrorLevel(hardware.CritErrorLevel);
    return true;
}

bool CUlvo_DetectorProtocol::PrepareRun(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    CUlvo_Detector* detector = GetDetector();
    if (!detector || !method) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod");
        return false;
    }
    auto* common = dynamic_cast<CUlvoCommonDetectorMethod*>(method->GetCommon());
    if (!common) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod");
        return false;
    }
    if (!IsDemoMode() && common->m_bStartAutozero) detector->m_bAutozeroPending.store(true);
    return true;
}

bool CUlvo_DetectorProtocol::QueryReady(bool) { return IsActive(); }

bool CUlvo_DetectorProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    auto* common = method ? dynamic_cast<CUlvoCommonDetectorMethod*>(method->GetCommon()) : nullptr;
    auto* specific = method ? dynamic_cast<CUlvo_DetectorSpecificMethod*>(method->GetSpecific()) : nullptr;
    if (!common || !specific) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod");
        return false;
    }
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    const LONG firmware = IdentifiedFirmware();
    for (WORD code : {ULVO_CMD_ITEM_DETECTOR, ULVO_CMD_ITEM_LAMPS, ULVO_CMD_ITEM_DISPLAY, ULVO_CMD_ITEM_FANS,
                      ULVO_CMD_ITEM_ANALOG, ULVO_CMD_ITEM_INOUT})
        if (!ReadItem(code, *common, firmware)) return false;
    return ReadWavelength(specific);
}

bool CUlvo_DetectorProtocol::SendMethodDemo(const CUlvoCommonDetectorMethod& common,
                                            const CUlvo_DetectorSpecificMethod& specific) {
    CUlvo_DetectorState* state = GetUlvoState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pState");
        return false;
    }
    CUlvoStatus status;
    state->GetStatus(status);
    const bool d2 = WantedUlvoLamp(common.m_nPriLamp, status.m_nD2Lamp != 0);
    const bool w = WantedUlvoLamp(common.m_nSecLamp, status.m_nWLamp != 0);
    status.m_nD2Lamp = d2 ? 1 : 0;
    status.m_nWLamp = w ? 1 : 0;
    status.m_nPrevState = status.m_nState;
    status.m_nState = d2 || w ? ULVO_STATE_READY : ULVO_STATE_IDLE;
    status.m_nTimeConst = static_cast<int>(common.m_dTimeConst * 1000.0);
    status.m_nRate = static_cast<int>(common.m_dRate);
    status.m_dWavelength = specific.m_dWavelength;
    state->SetStatus(status);
    return true;
}

bool CUlvo_DetectorProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    auto* common = method ? dynamic_cast<CUlvoCommonDetectorMethod*>(method->GetCommon()) : nullptr;
    auto* specific = method ? dynamic_cast<CUlvo_DetectorSpecificMethod*>(method->GetSpecific()) : nullptr;
    CUlvoROConfig* ro = GetROConfig();
    if (!common || !specific || !ro) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod");
        return false;
    }
    if (!IsActive()) return false;
    if (IsDemoMode()) return SendMethodDemo(*common, *specific);

    bool valid = false, d2 = false, w = false;
    const bool lampsRead = ReadLampStates(&valid, &d2, &w);
    // A restarted detector shows its power-on lamps: a lamp the method keeps
    // is given back as the run had it, as this station last asked it.
    CUlvo_Detector* detector = GetDetector();
    const int asked = detector ? detector->m_nLampsAsked.load() : -1;
    const bool restoring = detector && detector->IsRestoringState() && asked >= 0;
    const bool wantD2 = WantedUlvoLamp(common->m_nPriLamp, restoring ? (asked & 1) != 0 : d2);
    const bool wantW = WantedUlvoLamp(common->m_nSecLamp, restoring ? (asked & 2) != 0 : w);

    // The lamp settings take effect only with the lamps off.
    bool leak = false;
    const LONG firmware = IdentifiedFirmware(&leak);
    CUlvoCommonDetectorMethod current(*common);
    if (!lampsRead || !ReadItem(ULVO_CMD_ITEM_LAMPS, current, firmware)) {
        SwitchLampsOff();
        return false;
    }
    const bool lampsChange = current.m_nLampsPreheatTime != common->m_nLampsPreheatTime ||
                             current.m_nLampUse != common->m_nLampUse ||
                             current.m_nLampsTurnMode != common->m_nLampsTurnMode ||
                             current.m_nOptFilterUse != common->m_nOptFilterUse;
    if (lampsChange) SwitchLampsOff();

    for (WORD code : {ULVO_CMD_ITEM_DETECTOR, ULVO_CMD_ITEM_DISPLAY, ULVO_CMD_ITEM_FANS, ULVO_CMD_ITEM_ANALOG,
                      ULVO_CMD_ITEM_INOUT})
        if (!WriteItem(code, *common, firmware, leak)) return false;
    if (!SetWavelength(specific->m_dWavelength)) return false;
    if (lampsChange) {
        WaitForLampsOff();
        if (!WriteItem(ULVO_CMD_ITEM_LAMPS, *common, firmware, leak)) return false;
    }
    if (!ReadLampStates(&valid, &d2, &w)) return false;
    if (d2 != wantD2 || w != wantW) return SetLamps(wantD2, wantW);
    if (detector) detector->m_nLampsAsked = (wantD2 ? 1 : 0) | (wantW ? 2 : 0);
    return true;
}

bool CUlvo_DetectorProtocol::WaitForLampsOff() {
    const DWORD start = GetTickCount();
    for (;;) {
        bool valid = false, d2 = true, w = true;
        if (ReadLampStates(&valid, &d2, &w) && valid && !d2 && !w) return true;
        if (GetTickCount() - start >= kLampsOffWaitMs) return false;
        Sleep(kLampsOffRoundMs);
    }
}

bool CUlvo_DetectorProtocol::ApplyMethodWavelength(bool master) {
    if (IsSkipped(master)) return true;
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    CUlvo_DetectorState* state = GetUlvoState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pState");
        return false;
    }
    CUlvo_Detector* detector = GetDetector();
    CUlvoCommonDetectorMethod* common = detector->GetCommonMethod();
    CUlvo_DetectorSpecificMethod* specific = detector->GetSpecificMethod();
    if (!state->IsReady() || !common || !specific || common->m_WLTable.GetCount() == 0) return true;
    if (std::fabs(specific->m_dWavelength - state->GetWavelength()) >= 1e-6) SetWavelength(specific->m_dWavelength);
    return true;
}

// ---- the poll ----------------------------------------------------------------------------------

long CUlvo_DetectorProtocol::PollDemo(CUlvo_Detector* detector) {
    CUlvo_DetectorState* state = GetUlvoState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pState");
        return 1;
    }
    CUlvoStatus status;
    state->GetStatus(status);
    state->SetReady(IsStateReady(status.m_nState));
    detector->IncrementPollCounter();
    if (detector->GetSignalCount() != 0) detector->AppendData(status.m_dWavelength);
    return 2;
}

void CUlvo_DetectorProtocol::ReportInputs(BYTE previous, BYTE current) {
    // A set bit is an input at 0.
    ReportActiveLowInputEdges(*GetSubDevice()->m_pDevice, previous, current, 2);
}

void CUlvo_DetectorProtocol::RunWavelengthProgram(double currentWavelength) {
    CUlvo_Detector* detector = GetDetector();
    CUlvo_DetectorState* state = GetUlvoState();
    if (!detector->m_pMethod || !state || !state->IsDetectorFlag()) return;
    CUlvoCommonDetectorMethod* common = detector->GetCommonMethod();
    if (!common || !detector->IsAnalysisRunning()) return;
    double wanted = 0.0;
    if (!common->GetWavelengthAt(detector->GetRunTime(), wanted)) return;
    if (std::isnan(wanted) && std::isnan(currentWavelength)) return;
    if (!(std::fabs(wanted - currentWavelength) < 1e-6)) SetWavelength(wanted);
}

long CUlvo_DetectorProtocol::PollStatus(bool master, int) {
    if (!IsActive()) return 1;
    if (IsSkipped(master)) return 2;
    CUlvo_Detector* detector = GetDetector();
    if (!detector) return 1;
    if (IsDemoMode()) return PollDemo(detector);
    CDevice* device = detector->m_pDevice;
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pDevice");
        return 1;
    }
    CUlvo_DetectorState* state = GetUlvoState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pState");
        return 1;
    }
    // A failed autozero is not asked again: the run has started meanwhile.
    // One that never reached the instrument is told as the run's loss.
    if (detector->m_bAutozeroPending.exchange(false) && !Autozero()) detector->RunStartStepFailed(L"autozero");

    CUlvoStatus status;
    if (!ReadDecodedStatus(status)) return 1;

    const long previousError = state->GetHighestError();
    const BYTE previousInputs = state->GetDigIn();
    state->SetStatus(status);
    state->SetReady(IsStateReady(status.m_nState));
    const int counter = detector->IncrementPollCounter();

    if (CUlvoROConfig* ro = GetROConfig()) {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetTime(0, static_cast<DWORD>(status.m_nD2Time));
        ro->SetTime(1, static_cast<DWORD>(status.m_nWTime));
    }

    // Each error once when it becomes the highest; a cleared one is not told.
    const long error = state->GetHighestError();
    if (error != previousError && error >= 0) {
        const CString text = FormatErrorText(static_cast<int>(error));
        ReportDeviceError(this, static_cast<int>(state->GetSeverity(error)), error, 0, L"%s", text.GetString());
    }
    if (auto* output = dynamic_cast<CUlvoOutputState*>(device); output && output->IsOutputRefreshRequested()) {
        output->TakeOutputRefresh();
        output->SetDigitalInputState(static_cast<BYTE>(~status.m_nDigIn & 3));
        output->SetDigitalOutputState(static_cast<BYTE>(status.m_nDigOut & 1));
    } else {
        ReportInputs(previousInputs, status.m_nDigIn);
    }

    if (counter % 2 == 0) ReadData();
    if ((counter & 3) == 1) RunWavelengthProgram(status.m_dWavelength);
    if (detector->GetSignalCount() != 0) detector->AppendData(status.m_dWavelength);
    return 2;
}

// ---- data ----------------------------------------------------------------------------------------

void CUlvo_DetectorProtocol::PlaceBlock(CUlvo_Detector* detector, const ULVO_DATA_BLOCK& block, double nowMs) {
    const CUlvoCommonDetectorMethod* common = detector->GetCommonMethod();
    const double rate = common && std::isfinite(common->m_dRate) ? common->m_dRate : 0.0;
    detector->m_Places.SetRate(rate, nowMs);
    // An instrument that measures at another rate than the method's in a
    // run (it restarted on its power-on settings and has not taken the
    // method again) sends points that are not the run's: the time places gaps for
    // them at the method's rate until it runs the method.
    int measuring = 0;
    if (CUlvo_DetectorState* state = GetUlvoState()) {
        CUlvoStatus status;
        state->GetStatus(status);
        measuring = status.m_nRate;
    }
    // Outside a run the method may just be on its way.
    const bool methods = !(detector->IsAnalysisRunning() && rate > 0.0 && measuring > 0 &&
                           std::fabs(measuring - rate) >= 0.5);
    std::vector<double> places;
    const BlockPlacesStep step = detector->m_Places.Take(nowMs, block.Sequence, detector->m_dValues,
                                                         static_cast<unsigned>(block.Count), places, methods);
    CString text;
    // The numbers went back, or forward by more than the stream's time can
    // hold: the instrument counts anew and how much was lost cannot be told
    // from them. Counted and told, never filled from its numbers: that would
    // put points where no time passed and shift every later one. The time
    // tells the loss once the instrument's backlog is read.
    // Its numbering starts over only from a power-on, and it measures at
    // another rate than the method's in a run only on its power-on settings:
    // the method and the run go again, unless this block is the first after
    // the restore that followed that power-on. One sign for the block.
    const bool foreignBegins = step.Foreign && !detector->m_bForeignPoints;
    if (step.Restart || foreignBegins)
        detector->NoteRestartSeen();
    else
        detector->NoteNoRestartSeen();
    if (step.Restart) {
        ++detector->m_nSequenceRestarts;
        text.Format(LoadUlvoString(IDS_ULVO_DATA_RESTART), step.Number, step.Expected);
        ReportDeviceError(this, ULVO_SEVERITY_WARNING, ULVO_LOSS_SEQUENCE_RESTART, 0, L"%s", text.GetString());
    }
    if (foreignBegins) {
        // Measuring at another rate than the method's: the power-on's.
        detector->m_bForeignPoints = true;
        detector->m_nForeignGaps = 0;
        text.Format(LoadUlvoString(IDS_ULVO_DATA_FOREIGN), measuring, rate);
        ReportDeviceError(this, ULVO_SEVERITY_WARNING, ULVO_LOSS_SEQUENCE_GAP, 0, L"%s", text.GetString());
    }
    // The lost points keep their places: the later ones stay at their true
    // time, and the station shows the gap.
    if (step.Filled > 0) {
        text.Format(LoadUlvoString(IDS_ULVO_DATA_GAP), step.Filled, step.Expected,
                    static_cast<unsigned>(static_cast<WORD>(step.Number - 1)));
        ReportGapPoints(detector, step.Filled, text);
    }
    if (detector->m_bForeignPoints) {
        // Told once for the stretch, when the method's points come again.
        detector->m_nForeignGaps += step.OutageGaps;
        detector->m_nLostPoints += step.OutageGaps;
        if (!step.Foreign && !step.Holding) {
            detector->m_bForeignPoints = false;
            text.Format(LoadUlvoString(IDS_ULVO_DATA_FOREIGN_END), detector->m_nForeignGaps);
            ReportDeviceError(this, ULVO_SEVERITY_WARNING, ULVO_LOSS_SEQUENCE_GAP, 0, L"%s", text.GetString());
        }
    } else if (step.OutageGaps > 0) {
        text.Format(LoadUlvoString(IDS_ULVO_DATA_SILENCE), step.OutageGaps);
        ReportGapPoints(detector, step.OutageGaps, text);
    }
    // Points beyond the time the stream had: the instrument does not keep the
    // method's rate. Told when it begins and, with their count, when it ends.
    if (step.Dropped > 0) {
        detector->m_nLostPoints += step.Dropped;
        detector->m_nTooFastDropped += step.Dropped;
        if (!detector->m_bTooFast) {
            detector->m_bTooFast = true;
            text.Format(LoadUlvoString(IDS_ULVO_DATA_TOO_FAST), rate);
            ReportDeviceError(this, ULVO_SEVERITY_WARNING, ULVO_LOSS_BEYOND_TIME, 0, L"%s", text.GetString());
        }
    } else if (detector->m_bTooFast && !step.Holding) {
        detector->m_bTooFast = false;
        const unsigned long dropped = detector->m_nTooFastDropped.exchange(0);
        text.Format(LoadUlvoString(IDS_ULVO_DATA_TOO_FAST_END), static_cast<unsigned>(dropped));
        // None dropped since a run started: the stretch's loss was before it.
        ReportDeviceError(this, ULVO_SEVERITY_WARNING, dropped ? ULVO_LOSS_BEYOND_TIME : ULVO_LOSS_SEQUENCE_GAP, 0,
                          L"%s", text.GetString());
    }
    if (!places.empty()) detector->AddData(static_cast<int>(places.size()), places.data(), 1);
}

void CUlvo_DetectorProtocol::CountPointsDroppedFromRunStart() {
    if (CUlvo_Detector* detector = GetDetector()) detector->m_nTooFastDropped = 0;
}

void CUlvo_DetectorProtocol::TellPointsDroppedInRun() {
    CUlvo_Detector* detector = GetDetector();
    if (!detector || !detector->m_bTooFast) return;
    const unsigned long dropped = detector->m_nTooFastDropped.exchange(0);
    if (dropped == 0) return;
    CString text;
    text.Format(LoadUlvoString(IDS_ULVO_DATA_TOO_FAST_RUN_END), static_cast<unsigned>(dropped));
    ReportDeviceError(this, ULVO_SEVERITY_WARNING, ULVO_LOSS_BEYOND_TIME, 0, L"%s", text.GetString());
}

void CUlvo_DetectorProtocol::ReportGapPoints(CUlvo_Detector* detector, unsigned points, const CString& text) {
    detector->m_nLostPoints += points;
    ReportDeviceError(this, ULVO_SEVERITY_WARNING, ULVO_LOSS_SEQUENCE_GAP, 0, L"%s", text.GetString());
}

bool CUlvo_DetectorProtocol::ReadDecodedStatus(CUlvoStatus& status) {
    BYTE record[ULVO_STATUS_BYTES] = {};
    int length = 0;
    if (!ReadStatus(record, &length) || !DecodeUlvoStatus(record, length, status)) return false;
    if (CUlvo_Detector* detector = GetDetector()) {
        detector->m_nLastDeviceTime = status.m_nDeviceTime;
        detector->m_dLastDeviceTimeMs = detector->NowMs();
    }
    return true;
}

bool CUlvo_DetectorProtocol::ReadData() {
    CUlvo_Detector* detector = GetDetector();
    if (!detector || !IsActive()) return false;
    if (IsSkipped(detector->IsMasterSubDevice())) return true;
    if (IsDemoMode()) return true;
    ULVO_DATA_BLOCK block;
    if (!ReadDataBlock(block)) {
        detector->m_nDataStatus.store(ULVO_DATA_NAN);
        return false;
    }
    if (block.Count == 0) return true;
    const double nowMs = detector->NowMs();
    detector->m_nDataStatus.store(ConvertPoints(block, detector->m_dValues));
    // The monitor shows the last value the instrument had.
    for (int i = block.Count - 1; i >= 0; --i)
        if (std::isfinite(detector->m_dValues[i]) || std::isinf(detector->m_dValues[i])) {
            detector->m_dLastValue.store(detector->m_dValues[i]);
            break;
        }
    PlaceBlock(detector, block, nowMs);
    return true;
}
