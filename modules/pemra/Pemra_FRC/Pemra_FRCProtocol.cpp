/*
 * Carries status and method data between the collector and the station's objects. PollStatus,
 * ReadMethod and SendMethod each ask Guard first, then find the device and build a CPemraProtocol
 * on it for that call. The poll finds changes by comparing the new status record with the one the
 * device still holds, so old values must be fetched before the new ones are stored. The method
 * transfers are chains of commands in which a failure skips the later reads or writes.
 */
#include "Pemra_FRCProtocol.h"

#include "CtrlApp.h"
#include "HiResTimer.h"
#include "Messages.h"
#include "PemraDevice.h"
#include "PemraProtocol.h"
#include "PemraROConfig.h"
#include "Pemra_FRC.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCState.h"
#include "kvobase.h"
#include "pemra_texts.h"
#include "PemraTexts.h"

namespace {
constexpr LPCTSTR kSource = L"CPemra_FRCProtocol";
constexpr int kInputs = 3;

// Counts down from bit 63 and returns the first bit found set, so a mask of 0x12 (bits 4 and 1)
// gives 4. An empty mask gives -1, which PollStatus takes as no error or warning.
int HighestBit(ULONGLONG mask) {
    for (int bit = 63; bit >= 0; --bit)
        if (mask >> bit & 1) return bit;
    return -1;
}

// The monitor and the vial check read the racks on other threads.
void StoreRacks(CPemraDevice* device, int rackA, int rackB) {
    // One lock spans both SetRack calls, so a reader holding the same lock can't get the new rack
    // A with the old rack B.
    CSingleLock lock(device->GetLock(), TRUE);
    if (auto* ro = dynamic_cast<CPemraROConfig*>(device->GetROConfig())) {
        ro->SetRack(0, rackA);
        ro->SetRack(1, rackB);
    }
}
}  // namespace

// The result can still be null after the assertion, so callers have to test it.
CPemra_FRC* CPemra_FRCProtocol::GetCollector() const {
    auto* collector = dynamic_cast<CPemra_FRC*>(GetSubDevice());
    if (!collector) KvoAssertFailed(kSource, __LINE__, L"p");
    return collector;
}

CPemraDevice* CPemra_FRCProtocol::GetPemraDevice() const {
    return GetSubDevice() ? dynamic_cast<CPemraDevice*>(GetSubDevice()->GetDevice()) : nullptr;
}

// The order of the tests matters: an inactive subdevice answers 0 even for a forced call. Demo
// mode stops only method transfers here, because PollStatus has its own demo branch that works
// without the instrument.
int CPemra_FRCProtocol::Guard(bool force, bool methodTransfer) const {
    if (!IsSubDeviceActive()) return 0;
    CPemraDevice* device = GetPemraDevice();
    // The collector's device flag word has bit 0 set: only a forced call
    // goes to the instrument.
    if (device && (device->IsIndivisible() & 1) && !force) return 1;
    if (methodTransfer && GetDemoMode() != 0) return 1;
    return -1;
}

long CPemra_FRCProtocol::PollStatus(bool force, int) {
    const int guard = Guard(force, false);
    if (guard == 0) return kNoPoll;
    if (guard == 1) return kPolled;
    CPemraDevice* device = GetPemraDevice();
    CPemra_FRC* collector = dynamic_cast<CPemra_FRC*>(GetSubDevice());
    auto* state = collector ? dynamic_cast<CPemra_FRCState*>(collector->GetState()) : nullptr;
    // Demo mode sends no command: readiness comes from the state already held in the device's
    // status block.
    if (GetDemoMode() != 0) {
        if (!device || !state) return kNoPoll;
        const int s = device->GetStatusBlock().Status.State;
        state->SetReady(s == PEMRA_STATE_IDLE || s == PEMRA_STATE_RUNNING);
        return kPolled;
    }
    const CPemra_FRCMethod* method = collector ? collector->GetCollectionMethod() : nullptr;
    if (!device) KvoAssertFailed(kSource, __LINE__, L"pD");
    if (!collector) KvoAssertFailed(kSource, __LINE__, L"pSD");
    if (!state) KvoAssertFailed(kSource, __LINE__, L"pSt");
    if (!method) KvoAssertFailed(kSource, __LINE__, L"pM");
    if (!device || !collector || !state || !method) return kNoPoll;

    CPemraProtocol protocol(device);
    PEMRA_STATUS_BLOCK block = device->GetStatusBlock();
    // Taken from the device's block before SetStatus stores the new record; afterwards the old
    // input bits would be gone and no change could be found.
    const BYTE previousInputs = block.Status.DigIn;
    PEMRA_STATUS status;
    if (!protocol.ReadStatus(status)) return kNoPoll;
    // What a reconnection measures the collector's device time against.
    device->NoteDeviceTime(status.DeviceTime, GetHiResTimeMs());
    block.Status = status;
    device->SetStatus(status);

    // Must be read before SetMasks replaces the masks, since the error report below compares it
    // with the new highest bit.
    const int previousError = device->GetErrorMask().HighestSetBit();
    // Each 64-bit mask is passed as two halves, the low 32 bits first.
    device->SetMasks(CBitMask64(static_cast<DWORD>(status.ErrorMask), static_cast<DWORD>(status.ErrorMask >> 32)),
                     CBitMask64(static_cast<DWORD>(status.WarningMask),
                                static_cast<DWORD>(status.WarningMask >> 32)));
    const int s = status.State;
    const int error = HighestBit(status.ErrorMask);
    const int warning = HighestBit(status.WarningMask);
    state->SetStatus(s, error, warning);
    state->SetManualMode(collector->GetManualMode());
    state->SetEndOfRack(collector->IsEndOfRack());

    // A collector found in another mode is brought back to remote control; if it isn't idle, its
    // run is stopped before the mode is set.
    if (status.Reserved45 != PEMRA_MODE_REMOTE) {
        if (s != PEMRA_STATE_IDLE) protocol.StopRun();
        protocol.SetMode(PEMRA_MODE_REMOTE);
    }
    state->SetReady(s == PEMRA_STATE_IDLE || s == PEMRA_STATE_RUNNING);

    // The first poll has no earlier record to compare with, so it takes the lines as a baseline.
    // With DigIn 0x05, ~DigIn & 0x07 is 0x02: only input 1 is active.
    if (device->IsFirstPoll()) {
        // The lines as the collector has them now - inputs that changed
        // while the link was down, an output the collector holds on - with
        // no change reported: nothing is known to have changed yet. A set
        // input bit is an idle input.
        device->TakeLineStates(static_cast<BYTE>(~status.DigIn & 0x07), static_cast<BYTE>(status.DigOut & 1));
        device->SetFirstPoll(false);
    } else {
        // ReportInputs asks for one report of all inputs, changed or not. Otherwise only flipped
        // bits count: from 0x07 to 0x05 the XOR is 0x02, so input 1 alone is reported, as active
        // because its bit is now clear.
        const bool reportAll = block.ReportInputs;
        if (status.DigIn != previousInputs || reportAll) {
            for (int i = 0; i < kInputs; ++i) {
                const bool changed = ((status.DigIn ^ previousInputs) >> i & 1) != 0;
                if (changed || reportAll) device->OnInputChanged(i, (status.DigIn >> i & 1) == 0);
            }
            if (reportAll) {
                // The flag is cleared in a fresh copy, because `block` was copied before this poll
                // stored its results and writing it back could undo them.
                PEMRA_STATUS_BLOCK cleared = device->GetStatusBlock();
                cleared.ReportInputs = false;
                device->SetStatusBlock(cleared);
            }
        }
    }

    // Only a change of the highest error bit is reported, so a lasting error isn't repeated at
    // each poll. A lower error that joins a higher one stays unreported until it becomes the
    // highest. An emptied mask gives -1 and reports nothing.
    if (error != previousError && error >= 0) {
        // The text goes in as an argument of "%s", so a percent sign in it is not read as a
        // format.
        const CString text = ErrorText(error);
        CDeviceProtocol::ReportDeviceError(this, static_cast<int>(ErrorSeverity(error)), error, 0, L"%s",
                                           text.GetString());
    }

    if (collector->IsEndOfRack() && method->m_nAfterLast == 1 && state->IsRunActive())
        KvoReportSubDeviceEvent(collector, 0, 0, 1000, IDS_PEMRA_REMARK_END_OF_RACK);
    return kPolled;
}

bool CPemra_FRCProtocol::ReadMethodFromInstrument(bool force, CBasePoolMethod* method) {
    // A method of another class becomes null in the cast; ReadMethod then asserts and returns
    // false, provided the guard let the call through.
    return ReadMethod(force, dynamic_cast<CPemra_FRCMethod*>(static_cast<CMethod*>(method)));
}

bool CPemra_FRCProtocol::WriteMethodToInstrument(bool force, CBasePoolMethod* method) {
    return SendMethod(force, dynamic_cast<CPemra_FRCMethod*>(static_cast<CMethod*>(method)));
}

// Each read is made only if the one before it succeeded, and a skipped or failed record is
// replaced by an empty one before its fields are copied. When the guard answers 1, the call
// returns true with `method` untouched.
bool CPemra_FRCProtocol::ReadMethod(bool force, CPemra_FRCMethod* method) {
    const int guard = Guard(force, true);
    if (guard >= 0) return guard == 1;
    CPemraDevice* device = GetPemraDevice();
    if (!method) KvoAssertFailed(kSource, __LINE__, L"pM");
    if (!device) KvoAssertFailed(kSource, __LINE__, L"pD");
    if (!method || !device) return false;
    CPemraProtocol protocol(device);
    int rackA = 0, rackB = 0;
    const bool racks = protocol.GetRacks(rackA, rackB);
    // The rack indexes are written only when the instrument answered; otherwise `method` and the
    // device's configuration keep theirs.
    if (racks) {
        method->m_nRackAIndex = rackA;
        method->m_nRackBIndex = rackB;
        StoreRacks(device, rackA, rackB);
    }
    PemraSettingsRecord settings;
    const bool haveSettings = racks && protocol.ReadSettings(settings);
    if (!haveSettings) settings = PemraSettingsRecord{};
    // The instrument counts flow and dead volume in tenths: a Flow of 15 becomes 1.5.
    method->m_dFlowRate = settings.Flow / 10.0;
    method->m_dDeadVolume = settings.DeadVolume / 10.0;
    PEMRA_PANEL panel;
    const bool havePanel = haveSettings && protocol.ReadPanelSettings(panel);
    if (!havePanel) panel = PEMRA_PANEL{};
    method->m_nBrightness = panel.Brightness < 0 ? 0 : panel.Brightness;
    method->m_nBeepMask = panel.BeepMask;
    method->m_nLeakMode = panel.Leakage;
    method->m_nKeyLock = panel.KeyLock;
    method->m_nAutoNext = panel.AutoNext;
    PEMRA_IO io;
    const bool haveIO = havePanel && protocol.ReadIOConfig(io);
    if (!haveIO) io = PEMRA_IO{};
    method->m_nAInCfg = 0;
    method->m_nDIn1Cfg = io.DigIn1Mode;
    method->m_nDIn2Cfg = io.DigIn2Mode;
    method->m_nDOutCfg = io.DigOutMode;
    return haveIO;
}

// Sends racks, settings, panel and I/O in that order, with `ok` carrying the first failure through
// to the result. Only when no analysis is running does it go on to choose the tube and move there.
bool CPemra_FRCProtocol::SendMethod(bool force, CPemra_FRCMethod* method) {
    const int guard = Guard(force, true);
    if (guard >= 0) return guard == 1;
    CPemraDevice* device = GetPemraDevice();
    CPemra_FRC* collector = GetCollector();
    if (!method) KvoAssertFailed(kSource, __LINE__, L"pM");
    if (!device) KvoAssertFailed(kSource, __LINE__, L"pD");
    if (!method || !device || !collector) return false;
    CPemraProtocol protocol(device);
    bool ok = protocol.SetRacks(method->m_nRackAIndex, method->m_nRackBIndex);
    // Read back even if SetRacks failed, so the device's copy follows what the instrument reports
    // and not what was asked for.
    if (int rackA = 0, rackB = 0; protocol.GetRacks(rackA, rackB)) StoreRacks(device, rackA, rackB);
    PemraSettingsRecord settings;
    // The current record is read first so that the fields not set below go back unchanged.
    if (ok) ok = protocol.ReadSettings(settings);
    // The cast cuts off decimals, so 0.5 is added to round to the nearest tenth: 1.26 gives 13.1
    // and is sent as 13.
    settings.Flow = static_cast<WORD>(method->m_dFlowRate * 10 + 0.5);
    settings.DeadVolume = static_cast<WORD>(method->m_dDeadVolume * 10 + 0.5);
    settings.FirstTube = static_cast<WORD>(method->m_nStartTube);
    if (ok) ok = protocol.WriteSettings(settings);
    if (ok) {
        PEMRA_PANEL panel;
        panel.Brightness = method->m_nBrightness;  // the command adds the wire's 1
        panel.BeepMask = static_cast<BYTE>(method->m_nBeepMask);
        panel.KeyLock = static_cast<BYTE>(method->m_nKeyLock);
        panel.AutoNext = static_cast<BYTE>(method->m_nAutoNext);
        panel.Leakage = static_cast<BYTE>(method->m_nLeakMode);
        ok = protocol.WritePanelSettings(panel);
    }
    if (ok) {
        PEMRA_IO io;
        io.DigIn1Mode = static_cast<BYTE>(method->m_nDIn1Cfg);
        io.DigIn2Mode = static_cast<BYTE>(method->m_nDIn2Cfg);
        io.DigOutMode = static_cast<BYTE>(method->m_nDOutCfg);
        ok = protocol.WriteIOConfig(io);
    }
    // In a run the settings only: its tubes, needle and valve stay the
    // run's (a collector connected again gets them from the resumed run).
    if (collector->IsAnalysisRunning()) return ok;
    // The collection goes on from the current tube unless m_nResetAt is 0 or no valid tube (1 or
    // higher) is known; then it starts over at the method's start tube.
    int first = collector->GetTube();
    if (method->m_nResetAt == 0 || first < 1) {
        first = method->m_nStartTube;
        collector->ResetTubePosition();
        collector->SetVial(first);
    }
    // At the end of the rack there is no tube to go to, so neither a run start nor a move is sent.
    if (!collector->IsEndOfRack()) {
        PEMRA_STATUS status;
        if (ok) ok = protocol.ReadStatus(status);
        if (status.State != PEMRA_STATE_RUNNING) {
            if (ok) ok = protocol.StartRun();
            // Gives the collector time to reach the running state before the valve and move
            // commands; the outcome of the wait doesn't enter `ok`.
            protocol.WaitForState(PEMRA_STATE_RUNNING, 1500);
        }
        // The && keeps the needle where it is if the valve command failed.
        if (ok) ok = protocol.SetValve(false) && protocol.MoveToTube(static_cast<WORD>(first));
    }
    // Reached after a failed transfer too; only the earlier returns skip it.
    collector->MethodResume();
    return ok;
}
