#include "Pemra_FRC.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>

#include <winuser.h>

#include "HiResTimer.h"
#include "Messages.h"
#include "ModuleText.h"
#include "PemraDevice.h"
#include "PemraProtocol.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "PemraRacks.h"
#include "PemraTexts.h"
#include "Pemra_FRCMethodCheck.h"
#include "Pemra_FRCState.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "pemra_texts.h"
#include "pemra_worker_ids.h"

namespace {
// A valve seen open this much (minutes) past its fraction's end let its tube
// take what followed: more than the worker's cycles and the commands' own
// waits on a loaded machine.
constexpr double kLateMinutes = 1.0 / 60.0;
// Time (minutes) a part's row may count or lose without a mark: a tenth of
// a second of flow.
constexpr double kSeenSlackMinutes = 0.1 / 60.0;

// The minutes of [a, b] within [from, to].
double Overlap(double a, double b, double from, double to) { return std::max(0.0, std::min(b, to) - std::max(a, from)); }
// Flags of the station's marks.
constexpr long kStartAfterGap = 0x203;  // a fraction that does not begin where the previous one ended
constexpr long kStartAdjoining = 0x201;
constexpr long kFractionEnd = 0x213;
constexpr long kDelayWithoutTime = 0x93;
constexpr long kDelayAtTime = 0x53;
constexpr double kDelayMarkEveryMs = 100.0;
// Part of the smallest tube that a collect-all fraction fills.
constexpr double kFillPart = 0.8;

}  // namespace

CPemra_FRC::CPemra_FRC() = default;

CPemra_FRC::~CPemra_FRC() { m_Worker.Stop(); }

void CPemra_FRC::Assert(bool ok, int line, LPCTSTR expression) const {
    if (!ok) KvoAssertFailed(kSource, line, expression);
}

CPemra_FRCMethod* CPemra_FRC::GetFRCMethod() const {
    return dynamic_cast<CPemra_FRCMethod*>(static_cast<CMethod*>(GetMethod()));
}

CPemra_FRCState* CPemra_FRC::GetFRCState() const { return dynamic_cast<CPemra_FRCState*>(GetState()); }

double CPemra_FRC::TimerMs() const { return GetHiResTimeMs(); }

int CPemra_FRC::LastTube() const {
    const CPemra_FRCMethod* method = GetFRCMethod();
    return method ? method->m_nLastTube : 0;
}

void CPemra_FRC::ReportAction(UINT id) { KvoReportSubDeviceMessage(this, 3, id); }

CString CPemra_FRC::TubeText(int tube) const {
    if (auto* ro = dynamic_cast<CPemraROConfig*>(GetDevice() ? GetDevice()->GetROConfig() : nullptr))
        return TubeName(ro->GetRack(0), ro->GetRack(1), tube);
    return L"?";
}

CString CPemra_FRC::FractionRemark(long tube) const {
    CString remark;
    if (tube >= 0)
        remark.Format(L"%s %d (%s)", LoadModuleText(IDS_PEMRA_RESULT_TUBE).GetString(), static_cast<int>(tube),
                      TubeText(static_cast<int>(tube)).GetString());
    if (!m_strFractionName.IsEmpty()) remark += (remark.IsEmpty() ? L"" : L" - ") + m_strFractionName;
    return remark;
}

void CPemra_FRC::ReachEndOfRack(int tube) {
    if (m_bEndOfRack.exchange(true)) return;
    if (CDevice* device = GetDevice())
        device->ReportDeviceErrorF(PEMRA_SEVERITY_WARNING, kEndOfRackCode, L"%s (tube %d)",
                                   LoadModuleText(IDS_PEMRA_REMARK_END_OF_RACK).GetString(), tube);
}

// ---- host calls ------------------------------------------------------------------------------

bool CPemra_FRC::StartCollecting() {
    std::lock_guard<std::recursive_mutex> lock(m_CollectLock);
    if (!CFRCSubDevice::StartCollecting()) return false;
    m_nPortion = ++m_nPortions;
    m_dStartTime = Now();
    m_dTubeVolume.store(0.0);
    m_bCollecting.store(true);
    m_dVolumeTime = m_dStartTime;
    const bool adjoining = m_dLastStopTime > 0 && std::fabs(m_dStartTime - m_dLastStopTime) < 1e-6;
    FireCollectionEvent(0, m_dStartTime, FractionRemark(m_nTube.load()), adjoining ? kStartAdjoining : kStartAfterGap,
                        kFractionColour);
    return true;
}

double CPemra_FRC::ClosingTime() const {
    const double now = Now();
    const double stopAt = m_dStopAt.load();
    return stopAt >= 0.0 ? std::min(now, stopAt) : now;
}

bool CPemra_FRC::StopCollecting() {
    std::lock_guard<std::recursive_mutex> lock(m_CollectLock);
    m_dStopTime = ClosingTime();
    if (!CFRCSubDevice::StopCollecting()) return false;
    const long tube = m_nTube.load();
    if (m_dStartTime >= 0 && m_dStopTime > 0 && tube >= 0) {
        const CString tubeText = TubeText(static_cast<int>(tube));
        m_ResultTable.AddResultRow(m_dStartTime, m_dStopTime, static_cast<int>(tube), m_strFractionName,
                                   m_dTubeVolume.load(), tubeText, m_nPortion);
        FireCollectionEvent(1, m_dStopTime, FractionRemark(tube), kFractionEnd, kFractionColour);
    }
    m_bCollecting.store(false);
    m_dStartTime = -1.0;
    m_dVolumeTime = -1.0;
    m_dLastStopTime = m_dStopTime;
    return true;
}

bool CPemra_FRC::SetVial(long vial) {
    if (!CFRCSubDevice::SetVial(vial)) return false;
    m_nTube.store(vial);
    return true;
}

bool CPemra_FRC::CheckVial(long vial) {
    CString errors;
    return CheckVial(vial, errors);
}

bool CPemra_FRC::CheckVial(long vial, CString& errors) {
    auto* ro = dynamic_cast<CPemraROConfig*>(GetDevice() ? GetDevice()->GetROConfig() : nullptr);
    Assert(ro != nullptr, __LINE__, L"pRO!=0");
    if (!ro) return false;
    int rackA = 0, rackB = 0;
    {
        // The identification rewrites the racks on the polling thread.
        std::optional<CSingleLock> lock;
        if (GetDevice()) lock.emplace(GetDevice()->GetLock(), TRUE);
        rackA = ro->GetRack(0);
        rackB = ro->GetRack(1);
    }
    if (vial >= 1 && vial <= TotalTubes(rackA, rackB)) return true;
    CString text;
    text.Format(LoadModuleText(IDS_PEMRA_TUBE_NOT_SUPPORTED), static_cast<int>(vial));
    errors += text;
    return false;
}

bool CPemra_FRC::SetLCMethod(CKeyNode* method) {
    const bool taken = CFRCSubDevice::SetLCMethod(method);
    std::lock_guard<std::mutex> lock(m_GradientLock);
    m_LCMethod.SetDefault();
    m_bLCGradient = false;
    if (!method) return false;
    // An LC method without a gradient table is a method all the same; a
    // method that takes its flow from the gradient is refused by the
    // method check, not here.
    if (!method->FindChild(CPumpGradient::kKeyName)) return taken;
    m_bLCGradient = m_LCMethod.Load(method);
    return taken && m_bLCGradient;
}

CSubDeviceRWConfig* CPemra_FRC::GetSubDeviceRWConfig() {
    CDevice* device = GetDevice();
    auto* rw = device ? dynamic_cast<CPemraRWConfig*>(device->GetRWConfig()) : nullptr;
    return rw ? SubDeviceRecordAt(rw->m_Pemra_FRCConfig, GetChannelNo()) : nullptr;
}

long CPemra_FRC::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                             CString& methodErrors) {
    const long base = CFRCSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    if (base != 1) return base;
    const auto* m = dynamic_cast<const CPemra_FRCMethod*>(method);
    Assert(m != nullptr, __LINE__, L"pM");
    if (!m) return 0;
    CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
    Assert(record != nullptr, __LINE__, L"pSDRW");
    if (!record) return 0;
    PemraMethodCheckContext context;
    context.units = &record->m_Units;
    {
        std::lock_guard<std::mutex> lock(m_GradientLock);
        context.lcGradient = m_bLCGradient;
    }
    if (CDevice* device = GetDevice()) {
        // The identification rewrites the read-only configuration.
        CSingleLock lock(device->GetLock(), TRUE);
        if (auto* ro = dynamic_cast<CPemraROConfig*>(device->GetROConfig())) context.firmwareNumber = ro->GetFWNumber();
    }
    return CheckPemraFRCMethod(*m, context, methodErrors);
}

// ---- run notifications -----------------------------------------------------------------------

void CPemra_FRC::OnRunStart() {
    m_dSoftStopAt.store(-1.0);
    CPemra_FRCMethod* method = GetFRCMethod();
    Assert(method != nullptr, __LINE__, L"pM");
    if (method) {
        MethodResume();
        if (method->m_nResetAt == 0 || m_nTube.load() < 1) {
            ResetTubePosition();
            SetVial(method->m_nStartTube);
        }
        {
            // The transfer of the method leaves the valve on waste and may
            // have moved the needle.
            std::lock_guard<std::mutex> lock(m_PlacementLock);
            m_nNeedle = -1;
            m_bValveOpen = false;
            m_nOpenPortion = -1;
        }
        if (!m_bEndOfRack.load() && GetDevice()) {
            // Sent at once, not queued: the collector must run and stand at
            // the first tube before anything reaches the valve.
            CPemraProtocol protocol(GetDevice());
            if (!protocol.StartRun()) {
                GetDevice()->ReportDeviceErrorF(0, PEMRA_CMD_START_RUN, L"%s",
                                                LoadModuleText(IDS_PEMRA_START_REFUSED).GetString());
                // A collector that did not take its run's start (its link
                // down as it went) is given the run when it is back.
                NoteStateNotDelivered();
            }
            const FRCEvent move{Now(), FRCEvent::EventTube, static_cast<int>(m_nTube.load())};
            if (!SendEvent(protocol, move)) PemraReportEventFailure(GetDevice(), move);
        }
        StartWorker();
        if (CPemra_FRCState* state = GetFRCState()) state->SetRunActive(true);
    }
    CFRCSubDevice::OnRunStart();
}

bool CPemra_FRC::ResumeRunOnInstrument() {
    CDevice* device = GetDevice();
    if (!device || IsDemo() || m_bEndOfRack.load()) return true;
    CPemraProtocol protocol(device);
    // Remote first: the poll stops a running collector it finds in another mode.
    bool ok = protocol.SetMode(PEMRA_MODE_REMOTE);
    ok = protocol.StartRun() && ok;
    // Not waited for: the worker may hold it, parked in a command until this
    // reconnection is over; that command then reaches the started collector.
    std::unique_lock<std::mutex> placement(m_PlacementLock, std::try_to_lock);
    const bool known = placement.owns_lock() && m_nNeedle >= 1;
    const int tube = known ? m_nNeedle : static_cast<int>(m_nTube.load());
    const bool valveOpen = placement.owns_lock() && m_bValveOpen;
    if (tube >= 1) ok = PemraSendEvent(protocol, FRCEvent{Now(), FRCEvent::EventTube, tube}) && ok;
    if (valveOpen) ok = PemraSendEvent(protocol, FRCEvent{Now(), FRCEvent::EventCollect, tube}) && ok;
    return ok;
}

long CPemra_FRC::CheckInstrumentRestart() {
    if (IsDemo()) return INSTRUMENT_KEPT_STATE;
    auto* device = dynamic_cast<CPemraDevice*>(GetDevice());
    PEMRA_STATUS status;
    if (!device) return INSTRUMENT_RESTART_UNKNOWN;
    CPemraProtocol protocol(device);
    const long verdict = JudgeRestart(protocol, status, device);
    // What was seen of the valve ended with the collector's last answer
    // before the link went, whether or not a send noticed it was away.
    if (verdict == INSTRUMENT_RESTARTED && (IsAnalysisRunning() || m_Events.GetCount() > 0))
        m_bRestartFound.store(true);
    return verdict;
}

long CPemra_FRC::JudgeRestart(CPemraProtocol& protocol, PEMRA_STATUS& status, CPemraDevice* device) {
    if (!protocol.ReadStatus(status)) return INSTRUMENT_RESTART_UNKNOWN;
    const long byTime = device->JudgeDeviceTime(status.DeviceTime, GetHiResTimeMs());
    if (byTime == INSTRUMENT_RESTARTED) return byTime;
    // Outside a run the device time alone tells: nothing is sent either way.
    if (!IsAnalysisRunning() && m_Events.GetCount() == 0) return byTime;
    // In a run the collector is taken as one that kept it only when it shows
    // the run: remote mode, its run going, the needle at the tube the run
    // expects. A mode other than remote, or an idle collector at home, is
    // one that started afresh; anything else cannot be told apart from one.
    int mode = -1;
    if (protocol.GetMode(mode) && mode != PEMRA_MODE_REMOTE) return INSTRUMENT_RESTARTED;
    if (m_bEndOfRack.load()) return mode == PEMRA_MODE_REMOTE ? byTime : INSTRUMENT_RESTART_UNKNOWN;
    const bool runGoing = status.State == PEMRA_STATE_RUNNING || status.State == PEMRA_STATE_BUSY;
    if (!runGoing && status.Tube == 0) return INSTRUMENT_RESTARTED;
    int expected = -1;
    {
        // Not waited for: the worker may hold it, parked in a command until
        // this reconnection is over.
        std::unique_lock<std::mutex> placement(m_PlacementLock, std::try_to_lock);
        if (placement.owns_lock()) expected = m_nNeedle;
    }
    if (expected < 1) expected = static_cast<int>(m_nTube.load());
    if (mode != PEMRA_MODE_REMOTE || !runGoing || expected < 1 || status.Tube != expected)
        return INSTRUMENT_RESTART_UNKNOWN;
    return byTime;
}

void CPemra_FRC::OnRunStop() {
    StopCollection(false);
    KeepRunClock();
    if (m_Events.GetCount() == 0)
        if (CPemra_FRCState* state = GetFRCState()) state->SetRunActive(false);
    MethodResume();
    CFRCSubDevice::OnRunStop();
}

void CPemra_FRC::OnRunEnd() {
    StopCollection(false);
    KeepRunClock();
    if (m_Events.GetCount() == 0)
        if (CPemra_FRCState* state = GetFRCState()) state->SetRunActive(false);
    MethodResume();
    CFRCSubDevice::OnRunEnd();
}

void CPemra_FRC::OnRunAbort() {
    StopCollection(true);
    m_dSoftStopAt.store(-1.0);
    if (CPemra_FRCState* state = GetFRCState()) state->SetRunActive(false);
    MethodResume();
    CFRCSubDevice::OnRunAbort();
}

void CPemra_FRC::OnSequenceStart() {
    m_bSequenceRunning.store(true);
    CPemra_FRCMethod* method = GetFRCMethod();
    Assert(method != nullptr, __LINE__, L"pM");
    if (method && method->m_nResetAt == 1) {
        ResetTubePosition();
        SetVial(method->m_nStartTube);
    }
    CFRCSubDevice::OnSequenceStart();
}

void CPemra_FRC::OnSequenceEnd() {
    m_bSequenceRunning.store(false);
    CFRCSubDevice::OnSequenceEnd();
}

double CPemra_FRC::GetMethodLength() {
    return SendDueEvents() > 0 ? METHOD_IN_PROCESS : METHOD_FINISHED;
}

// ---- mark types ------------------------------------------------------------------------------

bool CPemra_FRC::PrepareEvents() {
    const bool prepared = CFRCSubDevice::PrepareEvents();
    m_nDelayEventType.store(-1);
    m_nSimpleEventType.store(-1);
    m_nIntervalEventType.store(-1);
    return prepared;
}

long CPemra_FRC::GetEventCount() { return CFRCSubDevice::GetEventCount() + kOwnEventTypes; }

bool CPemra_FRC::GetEventInfo(long index, long* eventId, CString& name) {
    auto take = [&](std::atomic<long>& type, long id, UINT text) {
        type.store(index);
        if (eventId) *eventId = id;
        name = LoadModuleText(text);
        return true;
    };
    if (m_nDelayEventType.load() == -1) return take(m_nDelayEventType, MARK_DELAY, IDS_PEMRA_EVENT_DELAY);
    if (m_nSimpleEventType.load() == -1) return take(m_nSimpleEventType, MARK_SIMPLE, IDS_PEMRA_EVENT_SIMPLE);
    if (m_nIntervalEventType.load() == -1)
        return take(m_nIntervalEventType, MARK_INTERVAL, IDS_PEMRA_EVENT_INTERVAL);
    return CFRCSubDevice::GetEventInfo(index, eventId, name);
}

// ---- manual operations -----------------------------------------------------------------------

void CPemra_FRC::MethodResume() {
    if (m_nManualMode.exchange(MANUAL_METHOD) != MANUAL_METHOD) ReportAction(IDS_PEMRA_METHOD_RESUME_PRESSED);
    m_bNextRequested.store(false);
}

void CPemra_FRC::CollectAll() {
    if (m_nManualMode.exchange(MANUAL_COLLECT_ALL) != MANUAL_COLLECT_ALL) ReportAction(IDS_PEMRA_COLLECT_ALL_PRESSED);
}

void CPemra_FRC::WasteAll() {
    if (m_nManualMode.exchange(MANUAL_WASTE_ALL) != MANUAL_WASTE_ALL) ReportAction(IDS_PEMRA_WASTE_ALL_PRESSED);
}

void CPemra_FRC::ResetTubePosition() {
    m_nColorIndex.store(0);
    m_dTubeVolume.store(0.0);
    m_bEndOfRack.store(false);
    // The tubes start empty again.
    std::lock_guard<std::mutex> lock(m_PlacementLock);
    m_TubeHolds.clear();
}

// ---- signal host -----------------------------------------------------------------------------

bool CPemra_FRC::SetSignalInput(const CFRCInputDescriptor& descriptor) {
    return SetInputDescriptor(INPUTS_SIGNAL, descriptor);
}

bool CPemra_FRC::HasSignalInput(long id) const {
    CFRCInputDescriptor descriptor;
    return FindInputDescriptor(INPUTS_SIGNAL, id, descriptor);
}

void CPemra_FRC::RemoveSignalInputs() { RemoveInputDescriptors(INPUTS_SIGNAL); }

// ---- information interface -------------------------------------------------------------------

bool CPemra_FRC::GetTableInfo(long index, long* tableId, CString& name, CString& description, long* rows,
                              long* cols) {
    return m_ResultTable.GetTableInfo(index, tableId, name, description, rows, cols);
}

bool CPemra_FRC::GetColumnInfo(long tableId, long col, long& valueType, long* defaultWidth, long* decimalPlaces,
                               long* hidden, long* disabled, CString& name, CString& tooltip) {
    return m_ResultTable.GetColumnInfo(tableId, col, valueType, defaultWidth, decimalPlaces, hidden, disabled, name,
                                       tooltip);
}

bool CPemra_FRC::GetCellValue(long tableId, long row, long col, CString& value, long& style) {
    return m_ResultTable.GetCellValue(tableId, row, col, value, style);
}

bool CPemra_FRC::TestItem1(long /*value*/) { return m_Signals.ClearSignalInputs(); }

bool CPemra_FRC::DescribeItem1(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1,
                               double d2, double d3, double d4) {
    const double values[] = {d1, d2, d3, d4};
    return m_Signals.DefineSignalInput(InputDescriptor(id, text1, text2, text3, flag, values, 4), GetFRCMethod());
}

bool CPemra_FRC::ApplyItem1(long id, long samples, long count) {
    if (count <= 0) return m_Signals.PutSignalData(id, nullptr, 0);
    // The handle travels as the LONG's 32 bits; a token is never negative,
    // so the bits are taken unsigned.
    const auto handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(static_cast<ULONG>(samples)));
    const SIZE_T size = GlobalSize(handle);
    if (size / sizeof(double) < static_cast<SIZE_T>(count)) {
        Assert(false, __LINE__, L"GlobalSize(hSamples) >= Count * sizeof(double)");
        return false;
    }
    const auto* values = static_cast<const double*>(GlobalLock(handle));
    if (!values) return false;
    const bool taken = m_Signals.PutSignalData(id, values, count);
    GlobalUnlock(handle);
    return taken;
}

CFRCInputDescriptor CPemra_FRC::InputDescriptor(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag,
                                                const double* values, int count) {
    CFRCInputDescriptor descriptor;
    descriptor.m_nID = id;
    descriptor.m_strName = text1 ? text1 : L"";
    descriptor.m_strUnits = text2 ? text2 : L"";
    descriptor.m_strDescription = text3 ? text3 : L"";
    descriptor.m_bFlag = flag;
    for (int i = 0; i < count && i < static_cast<int>(std::size(descriptor.m_dValue)); ++i)
        descriptor.m_dValue[i] = values[i];
    return descriptor;
}

bool CPemra_FRC::HasInput(int map, long id) const {
    CFRCInputDescriptor descriptor;
    return FindInputDescriptor(map, id, descriptor);
}

bool CPemra_FRC::TestItem2(long /*value*/) {
    RemoveInputDescriptors(kValueInputs);
    return true;
}

bool CPemra_FRC::DescribeItem2(long id, long /*value*/, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag,
                               double d1) {
    return SetInputDescriptor(kValueInputs, InputDescriptor(id, text1, text2, text3, flag, &d1, 1));
}

bool CPemra_FRC::ApplyItem2(long id, long, long, long) { return HasInput(kValueInputs, id); }

bool CPemra_FRC::TestItem3(long /*value*/) {
    RemoveInputDescriptors(kGroup3Inputs);
    return true;
}

bool CPemra_FRC::DescribeItem3(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1, double d2,
                               double d3, double d4, long, long, double) {
    const double values[] = {d1, d2, d3, d4};
    return SetInputDescriptor(kGroup3Inputs, InputDescriptor(id, text1, text2, text3, flag, values, 4));
}

bool CPemra_FRC::ApplyItem3(long id, long, long) { return HasInput(kGroup3Inputs, id); }

bool CPemra_FRC::TestItem4(long /*value*/) {
    RemoveInputDescriptors(kGroup4Inputs);
    return true;
}

bool CPemra_FRC::DescribeItem4(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1, double d2,
                               double d3, double d4, double, double) {
    const double values[] = {d1, d2, d3, d4};
    return SetInputDescriptor(kGroup4Inputs, InputDescriptor(id, text1, text2, text3, flag, values, 4));
}

bool CPemra_FRC::ApplyItem4(long id, double, long, long, long) { return HasInput(kGroup4Inputs, id); }

bool CPemra_FRC::PrepareSignals() {
    m_Signals.PrepareSignals();
    return true;
}

bool CPemra_FRC::GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                               bool& scalable, double* coefToBase) {
    return m_Signals.GetSignalInfo(index, signalId, signalType, name, baseUnits, scalable, coefToBase);
}

bool CPemra_FRC::GetSignalData(long id, long* count, double* time, double* value) {
    return m_Signals.GetSignalData(id, count, time, value);
}

// ---- worker ----------------------------------------------------------------------------------

bool CPemra_FRC::StartWorker() {
    if (m_Worker.IsRunning()) return false;
    CPemra_FRCMethod* method = GetFRCMethod();
    Assert(method != nullptr, __LINE__, L"pM");
    if (!method) return false;
    m_ResultTable.RemoveAll();
    m_Events.Clear();
    {
        std::lock_guard<std::recursive_mutex> lock(m_CollectLock);
        m_dLastStopTime = -1.0;
        m_nPortions = 0;
        m_nPortion = -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_PlacementLock);
        m_Parts.clear();
        m_Unseen.clear();
        m_Unheard = {-1.0, -1.0, Unheard::Silent};
        m_nQueuedOpen = -1;
        m_dHeardUp = -1.0;
    }
    m_bRestartFound.store(false);
    m_Cycle = Cycle{};
    m_Cycle.maxVolume = kFillPart * MinTubeVolume(method->m_nRackAIndex, method->m_nRackBIndex);
    m_Cycle.lastMarkerMs = TimerMs();
    FireDelayMark(false, 0.0);
    return m_Worker.Start([this] { WorkerCycle(); }, [this] { WorkerLast(); });
}

bool CPemra_FRC::StopCollection(bool sendStopNow) {
    // The worker ends before anything below touches what it uses: a cycle
    // may be waiting for the collector, but tries nothing more once the stop
    // came, and its last step closes the open fraction at the stop's time.
    if (m_Worker.IsRunning()) m_dStopAt.store(Now());
    m_bStopping.store(true);
    m_Worker.Stop();
    m_dStopAt.store(-1.0);
    if (sendStopNow || m_Events.GetCount() == 0) {
        // Every part still held settles as far as its fate is known.
        GiveUpHeldEvents();
        bool unheard = false;
        {
            std::lock_guard<std::mutex> lock(m_PlacementLock);
            unheard = m_Unheard.from >= 0.0;
        }
        // A collector that does not answer is not kept waiting for.
        if (GetDevice() && !IsCollectorAway() && !unheard) {
            CPemraProtocol protocol(GetDevice());
            bool valveOpen = false;
            {
                std::lock_guard<std::mutex> lock(m_PlacementLock);
                valveOpen = m_bValveOpen;
            }
            // Due now: the run clock, carried on past a soft stop.
            const double now = SendClock();
            if (valveOpen) {
                const FRCEvent waste{now, FRCEvent::EventWaste, static_cast<int>(m_nTube.load())};
                if (!SendEvent(protocol, waste)) PemraReportEventFailure(GetDevice(), waste);
            }
            const FRCEvent stop{now, FRCEvent::EventStop, static_cast<int>(m_nTube.load())};
            if (!SendEvent(protocol, stop)) PemraReportEventFailure(GetDevice(), stop);
        }
        m_bCollecting.store(false);
        m_Events.Clear();
        ReleaseAllRows();
    }
    m_bStopping.store(false);
    return true;
}

void CPemra_FRC::KeepRunClock() {
    m_dSoftStopAtMs.store(TimerMs());
    m_dSoftStopAt.store(Now());
}

double CPemra_FRC::SendClock() const {
    const double now = Now();
    const double stoppedAt = m_dSoftStopAt.load();
    if (stoppedAt < 0.0) return now;
    return std::max(now, stoppedAt + (TimerMs() - m_dSoftStopAtMs.load()) / 60000.0);
}

bool CPemra_FRC::IsCollectorAway() {
    CDevice* device = GetDevice();
    return device && !IsDemo() && device->IsRunning() && !device->IsConnected();
}

int CPemra_FRC::SendDueEvents() {
    CDevice* device = GetDevice();
    if (!device) return m_Events.GetCount();
    const double now = SendClock();
    CPemraProtocol protocol(device);
    // A command the collector did not answer waits as one due while it is
    // away: a frozen collector (a stalled link) is away before the link is
    // given up.
    bool unanswered = false;
    const int left = m_Events.SendDue(
        now,
        [&](const FRCEvent& event) {
            const bool taken = SendEvent(protocol, event);
            unanswered = !taken && protocol.LastUnanswered();
            return taken;
        },
        [device](const FRCEvent& event) { PemraReportEventFailure(device, event); },
        [&] { return NoteUnheard(unanswered); },
        [this, device](const FRCEvent& event) { WindowClosed(device, event); },
        [&](const FRCEvent* sent) { return Back(protocol, sent); });
    // Nothing left to send and nobody to queue more: every fraction's place
    // is known.
    if (left == 0 && !m_Worker.IsRunning()) ReleaseAllRows();
    return left;
}

void CPemra_FRC::QueueEvent(const FRCEvent& event) {
    {
        std::lock_guard<std::mutex> lock(m_PlacementLock);
        const bool opens = event.portion >= 0 &&
                           (event.kind == FRCEvent::EventCollect || event.kind == FRCEvent::EventTube);
        const bool ends = event.kind == FRCEvent::EventWaste || event.kind == FRCEvent::EventStop || opens;
        // The part the queued events left open ends where the next begins,
        // or with the waste or the stop.
        if (ends && m_nQueuedOpen >= 0 && m_nQueuedOpen != event.portion) {
            m_Parts[m_nQueuedOpen].to = event.time;
            m_nQueuedOpen = -1;
        }
        if (event.kind == FRCEvent::EventWaste && event.portion >= 0) m_Parts[event.portion].to = event.time;
        if (opens) {
            m_Parts[event.portion].from = event.time;
            m_nQueuedOpen = event.portion;
        } else if (ends) {
            m_nQueuedOpen = -1;
        }
    }
    m_Events.Append(event);
}

double CPemra_FRC::LastHeard() const {
    const double now = SendClock();
    const auto* device = dynamic_cast<const CPemraDevice*>(GetDevice());
    const double heardMs = device ? device->LastAnswerMs() : -1.0;
    if (heardMs < 0.0) return now;
    return std::min(now, now - (TimerMs() - heardMs) / 60000.0);
}

void CPemra_FRC::SeenOpen(int portion, double at) {
    if (portion < 0) return;
    PartSeen& part = m_Parts[portion];
    if (part.openSince < 0.0) part.openSince = at;
}

void CPemra_FRC::SeenEnd(double at) {
    if (m_nOpenPortion < 0) return;
    PartSeen& part = m_Parts[m_nOpenPortion];
    if (part.openSince < 0.0) return;
    // Seen open for an instant is seen open: its part was at its tube.
    part.open.emplace_back(part.openSince, std::max(at, part.openSince));
    part.openSince = -1.0;
}

void CPemra_FRC::StartUnseen(double from, Unheard why) {
    if (m_Unheard.from < 0.0) {
        m_Unheard = {from, -1.0, why};
        if (m_bValveOpen) SeenEnd(from);
    } else if (static_cast<int>(why) > static_cast<int>(m_Unheard.why)) {
        m_Unheard.why = why;
    }
}

void CPemra_FRC::EndUnseen(double at, bool valveOpen) {
    if (m_Unheard.from < 0.0) return;
    m_Unheard.to = std::max(at, m_Unheard.from);
    m_Unseen.push_back(m_Unheard);
    const UnseenSpan span = m_Unheard;
    m_Unheard = {-1.0, -1.0, Unheard::Silent};
    if (!valveOpen) {
        // It came back with the valve on waste (restarted): nothing of the
        // open part reached its tube since, nor will the rest of it.
        if (m_bValveOpen && m_nOpenPortion >= 0) CutPart(m_Parts[m_nOpenPortion], span.from, span.why);
        m_bValveOpen = false;
        m_nOpenPortion = -1;
    } else if (m_bValveOpen) {
        SeenOpen(m_nOpenPortion, at);
    }
}

void CPemra_FRC::CutPart(PartSeen& part, double from, Unheard why) {
    if (part.cutFrom < 0.0 || from < part.cutFrom) {
        part.cutFrom = from;
        part.cutWhy = static_cast<int>(why);
    }
}

bool CPemra_FRC::NoteUnheard(bool unanswered) {
    const bool away = unanswered || IsCollectorAway();
    const bool restarted = m_bRestartFound.exchange(false);
    std::lock_guard<std::mutex> lock(m_PlacementLock);
    // Stopping, a collector not heard is not asked again.
    if (m_bStopping.load() && m_Unheard.from >= 0.0) return true;
    if (!away && !restarted && m_Unheard.from < 0.0) {
        m_dHeardUp = LastHeard();
        return false;
    }
    // A collector that stops answering was last seen at its last answer; one
    // whose link went, at its last answer while the link was up (the
    // reconnection's own questions saw nothing of the run).
    const double from = unanswered || m_dHeardUp < 0.0 ? LastHeard() : m_dHeardUp;
    StartUnseen(from, restarted ? Unheard::Restarted : unanswered ? Unheard::Silent : Unheard::Away);
    return away || restarted;
}

int CPemra_FRC::Back(CPemraProtocol& protocol, const FRCEvent* sentUnanswered) {
    PEMRA_STATUS status;
    const bool read = protocol.ReadStatus(status);
    const double now = SendClock();
    std::lock_guard<std::mutex> lock(m_PlacementLock);
    if (!read) return CPemra_FRCEventQueue::NotHeard;  // the span goes on
    const bool valveOpen = IsCollectingFlag(status.ValveFlags);
    bool carriedOut = false;
    if (valveOpen && !m_bValveOpen && sentUnanswered && sentUnanswered->kind == FRCEvent::EventCollect) {
        // The collect went out unanswered and the valve is open: carried
        // out, seen so from now on.
        int tube = status.Tube >= 1 && status.Tube < 0xFFFF ? status.Tube : m_nNeedle;
        if (tube < 1) tube = sentUnanswered->tube;
        EndUnseen(now, false);
        ValveOpened(*sentUnanswered, tube, now);
        carriedOut = true;
    } else {
        EndUnseen(now, valveOpen);
    }
    m_dHeardUp = now;
    return carriedOut ? CPemra_FRCEventQueue::CarriedOut : CPemra_FRCEventQueue::Heard;
}

bool CPemra_FRC::CollectCarriedOut(CPemraProtocol& protocol, const FRCEvent& event) {
    if (event.kind != FRCEvent::EventCollect) return false;
    PEMRA_STATUS status;
    if (!protocol.ReadStatus(status) || !IsCollectingFlag(status.ValveFlags)) return false;
    const double now = SendClock();
    std::lock_guard<std::mutex> lock(m_PlacementLock);
    if (m_bValveOpen) return false;
    int tube = status.Tube >= 1 && status.Tube < 0xFFFF ? status.Tube : m_nNeedle;
    if (tube < 1) tube = event.tube;
    ValveOpened(event, tube, now);
    return true;
}

void CPemra_FRC::ValveOpened(const FRCEvent& event, int tube, double seen) {
    m_bValveOpen = true;
    m_nOpenPortion = event.portion;
    if (event.portion >= 0) {
        m_TubeHolds[tube] = event.portion;
        m_Parts[event.portion].tube = tube;
    }
    if (tube != event.tube) SettlePortion(event.portion, tube, Fate::Collected);
    SeenOpen(event.portion, seen);
}

void CPemra_FRC::WindowClosed(CDevice* device, const FRCEvent& event) {
    std::lock_guard<std::mutex> lock(m_PlacementLock);
    SettlePortion(event.portion, 0, Fate::NotCollected);
    // Held for a collector not heard, or only late behind the commands
    // before it (a collector still moving).
    bool unheard = m_Unheard.from >= 0.0 && m_Unheard.from <= event.time;
    for (const UnseenSpan& span : m_Unseen) unheard = unheard || span.to >= event.time;
    device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE,
                               LoadModuleText(unheard ? IDS_PEMRA_WINDOW_CLOSED : IDS_PEMRA_WINDOW_PASSED), event.time);
}

void CPemra_FRC::ReleaseLocked(int portion) {
    const double now = SendClock();
    for (auto& [p, part] : m_Parts) {
        if (portion >= 0 && p > portion) break;
        if (!part.finished) FinishPart(p, part, now);
    }
    if (portion >= 0)
        m_ResultTable.Release(portion);
    else
        m_ResultTable.ReleaseAll();
}

void CPemra_FRC::ReleaseAllRows() {
    std::lock_guard<std::mutex> lock(m_PlacementLock);
    ReleaseLocked(-1);
}

void CPemra_FRC::FinishPart(int portion, PartSeen& part, double now) {
    part.finished = true;
    if (part.notCollected || part.from < 0.0) return;  // told where it was settled
    if (part.openSince >= 0.0) {
        // Still open as its row goes: seen up to now, or up to the last
        // answer of a collector not heard since.
        const double end = m_Unheard.from >= 0.0 ? m_Unheard.from : now;
        part.open.emplace_back(part.openSince, std::max(end, part.openSince));
        part.openSince = -1.0;
    }
    const double from = part.from;
    const double to = part.to >= from ? part.to : std::max(from, now);
    const double window = to - from;
    double seen = 0.0, after = 0.0;
    bool atItsTube = false;  // its valve was seen open within its window
    for (const auto& [a, b] : part.open) {
        seen += Overlap(a, b, from, to);
        after = std::max(after, b - std::max(a, to));
        atItsTube = atItsTube || (a <= to && b >= from);
    }
    // The time of its window it lost while the collector was not heard, or
    // the run was abandoned: the span that took the most names it.
    UnseenSpan lostTo{0.0, 0.0, Unheard::Silent};
    double lostUnheard = 0.0;
    std::vector<UnseenSpan> spans = m_Unseen;
    if (m_Unheard.from >= 0.0) spans.push_back({m_Unheard.from, std::max(now, to), m_Unheard.why});
    if (part.cutFrom >= 0.0) spans.push_back({part.cutFrom, std::max(now, to), static_cast<Unheard>(part.cutWhy)});
    for (const UnseenSpan& span : spans) {
        const double lost = Overlap(span.from, span.to, from, to);
        if (lost > lostUnheard) {
            lostUnheard = lost;
            lostTo = span;
        }
    }
    lostUnheard = std::min(lostUnheard, window - seen);
    const bool mixed = part.mixed || after > kLateMinutes;
    CDevice* device = GetDevice();
    if (!atItsTube && !part.mixed) {
        SettlePortion(portion, 0, Fate::NotCollected);
        if (!device) return;
        if (!part.open.empty())
            device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE, LoadModuleText(IDS_PEMRA_PART_AFTER), from, part.tube);
        else if (lostUnheard > kSeenSlackMinutes && lostTo.why != Unheard::Abandoned)
            device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE, LoadModuleText(IDS_PEMRA_PART_UNSEEN), from,
                                       LoadModuleText(IDS_PEMRA_NOT_COLLECTED).GetString(), part.tube,
                                       std::max(from, lostTo.from), std::min(to, lostTo.to),
                                       LoadModuleText(UnheardText(lostTo.why)).GetString(), seen * 60.0,
                                       window * 60.0);
        return;
    }
    const bool partly = lostUnheard > kSeenSlackMinutes;
    m_ResultTable.Keep(portion, window > 0.0 ? seen / window : 1.0);
    m_ResultTable.Settle(portion, part.tube, PlaceText(part.tube, mixed, partly));
    if (!device) return;
    if (partly && lostTo.why != Unheard::Abandoned)
        device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE, LoadModuleText(IDS_PEMRA_PART_UNSEEN), from,
                                   LoadModuleText(IDS_PEMRA_PARTLY).GetString(), part.tube,
                                   std::max(from, lostTo.from), std::min(to, lostTo.to),
                                   LoadModuleText(UnheardText(lostTo.why)).GetString(), seen * 60.0, window * 60.0);
    if (after > kLateMinutes)
        device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE, LoadModuleText(IDS_PEMRA_PART_MIXED), from, part.tube,
                                   after * 60.0);
}

UINT CPemra_FRC::UnheardText(Unheard why) {
    switch (why) {
        case Unheard::Away: return IDS_PEMRA_UNHEARD_AWAY;
        case Unheard::Restarted: return IDS_PEMRA_UNHEARD_RESTARTED;
        default: return IDS_PEMRA_UNHEARD_SILENT;
    }
}

int CPemra_FRC::GiveUpHeldEvents() {
    bool held = false, firstSent = false;
    const std::vector<FRCEvent> events = m_Events.TakeAll(&held, &firstSent);
    if (events.empty()) return 0;
    CDevice* device = GetDevice();
    // A collect that went out unanswered: the collector's valve tells
    // whether it was carried out, when it answers now.
    std::size_t first = 0;
    if (firstSent && device && !IsCollectorAway()) {
        CPemraProtocol protocol(device);
        if (CollectCarriedOut(protocol, events.front())) first = 1;
    }
    // A collector that stopped answering took none of the rest either.
    const bool away = held || IsCollectorAway();
    const double now = SendClock();
    std::lock_guard<std::mutex> lock(m_PlacementLock);
    if (away) {
        const bool linkLost = IsCollectorAway();
        StartUnseen(linkLost && m_dHeardUp >= 0.0 ? m_dHeardUp : LastHeard(),
                    linkLost ? Unheard::Away : Unheard::Silent);
    }
    for (std::size_t i = first; i < events.size(); ++i) {
        const FRCEvent& event = events[i];
        const bool opensPart =
            event.kind == FRCEvent::EventCollect || (event.kind == FRCEvent::EventTube && event.portion >= 0);
        if (!opensPart) continue;
        SettlePortion(event.portion, 0, Fate::NotCollected);
        const bool unanswered = i == 0 && firstSent && event.kind == FRCEvent::EventCollect;
        const UINT text = unanswered ? IDS_PEMRA_PART_UNANSWERED
                          : away     ? IDS_PEMRA_PART_NOT_SENT
                                     : IDS_PEMRA_PART_NOT_REACHED;
        if (device) device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE, LoadModuleText(text), event.time);
    }
    if (!away && m_bValveOpen && m_nOpenPortion >= 0) {
        // The valve goes to waste now, before the open part's window ended.
        PartSeen& part = m_Parts[m_nOpenPortion];
        if (part.to > now) {
            CutPart(part, now, Unheard::Abandoned);
            if (device)
                device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE, LoadModuleText(IDS_PEMRA_PART_CUT), part.from,
                                           (part.to - now) * 60.0);
        }
    }
    if (away && device)
        device->ReportDeviceErrorF(0, PEMRA_CMD_STOP_RUN, LoadModuleText(IDS_PEMRA_HELD_GIVEN_UP),
                                   static_cast<int>(events.size()));
    return static_cast<int>(events.size());
}

void CPemra_FRC::SettlePortion(int portion, int tube, Fate fate) {
    if (portion >= 0) {
        PartSeen& part = m_Parts[portion];
        part.notCollected = fate == Fate::NotCollected;
        part.mixed = part.mixed || fate == Fate::Mixed;
        if (fate != Fate::NotCollected) part.tube = tube;
    }
    m_ResultTable.Settle(portion, fate == Fate::NotCollected ? 0 : tube,
                         fate == Fate::NotCollected ? LoadModuleText(IDS_PEMRA_NOT_COLLECTED)
                                                    : PlaceText(tube, fate == Fate::Mixed, false));
}

CString CPemra_FRC::PlaceText(int tube, bool mixed, bool partly) const {
    CString text = TubeText(tube);
    if (mixed) {
        CString marked;
        marked.Format(LoadModuleText(IDS_PEMRA_MIXED), text.GetString());
        text = marked;
    }
    if (partly) {
        CString marked;
        marked.Format(LoadModuleText(IDS_PEMRA_PARTLY_COLLECTED), text.GetString());
        text = marked;
    }
    return text;
}

bool CPemra_FRC::SendEvent(CPemraProtocol& protocol, const FRCEvent& event) {
    std::lock_guard<std::mutex> lock(m_PlacementLock);
    // Whether `tube` holds a part other than `portion`.
    auto holdsOther = [this](int tube, int portion) {
        const auto held = m_TubeHolds.find(tube);
        return held != m_TubeHolds.end() && held->second != portion;
    };
    // The valve is open until a command that closes it or moves the needle
    // goes; it is seen open at a tube from the answer that put it there.
    const double before = SendClock();
    // A stop does not wait for the tries of a command the collector leaves
    // unanswered.
    const std::function<bool()> stopping = [this] { return m_bStopping.load(); };
    switch (event.kind) {
        case FRCEvent::EventCollect: {
            // The part goes where the needle stands, which is the planned
            // tube unless a move was refused; before any move of this
            // collection was taken, where the last status saw it.
            int tube = m_nNeedle;
            if (tube < 1)
                if (auto* device = dynamic_cast<CPemraDevice*>(GetDevice())) {
                    const int polled = device->GetStatusBlock().Status.Tube;
                    if (polled >= 1 && polled < 0xFFFF) tube = polled;
                }
            if (tube < 1) tube = event.tube;
            if (holdsOther(tube, event.portion)) {
                SettlePortion(event.portion, 0, Fate::NotCollected);
                if (CDevice* device = GetDevice())
                    device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE, LoadModuleText(IDS_PEMRA_TUBE_TAKEN),
                                               event.time, tube);
                return true;  // told: nothing was asked of the collector
            }
            bool silent = false;
            if (!PemraSendEvent(protocol, event, &silent, stopping)) {
                // Held and sent again when the collector answers again;
                // refused, the part is lost.
                if (!protocol.LastUnanswered() && !IsCollectorAway())
                    SettlePortion(event.portion, 0, Fate::NotCollected);
                return false;
            }
            const double answered = SendClock();
            // Taken only after the collector fell silent: it was not seen
            // from the command to its answer.
            if (silent && answered > before) m_Unseen.push_back({before, answered, Unheard::Silent});
            ValveOpened(event, tube, answered);
            return true;
        }
        case FRCEvent::EventWaste: {
            const bool taken = PemraSendEvent(protocol, event, nullptr, stopping);
            // Held for a collector that does not answer: nothing settles yet.
            if (!taken && (protocol.LastUnanswered() || IsCollectorAway())) return false;
            if (taken) {
                SeenEnd(before);
                m_bValveOpen = false;
                m_nOpenPortion = -1;
            } else if (m_bValveOpen && m_nOpenPortion >= 0) {
                // The valve stays open: what follows the fraction runs into its tube.
                SettlePortion(m_nOpenPortion, m_nNeedle, Fate::Mixed);
            }
            ReleaseLocked(event.portion);
            return taken;
        }
        case FRCEvent::EventTube: {
            const bool carriesOn = m_bValveOpen && event.portion >= 0;
            // The part the valve let through so far ends with this move.
            int ended = carriesOn ? m_nOpenPortion : -1;
            struct ReleaseEnded {
                CPemra_FRC& collector;
                int& portion;
                ~ReleaseEnded() {
                    if (portion >= 0) collector.ReleaseLocked(portion);
                }
            } release{*this, ended};
            if (PemraSendEvent(protocol, event, nullptr, stopping)) {
                m_nNeedle = event.tube;
                if (carriesOn) {
                    SeenEnd(before);
                    m_nOpenPortion = event.portion;
                    m_Parts[event.portion].tube = event.tube;
                    if (holdsOther(event.tube, event.portion))
                        SettlePortion(event.portion, event.tube, Fate::Mixed);
                    else
                        m_TubeHolds[event.tube] = event.portion;
                    SeenOpen(event.portion, SendClock());
                } else if (event.portion >= 0) {
                    // The move carries a part on, but the valve is closed
                    // (the part before it was dropped or refused): its
                    // window is open now, so its collect goes here.
                    const FRCEvent collect{event.time, FRCEvent::EventCollect, event.tube, event.portion};
                    if (holdsOther(event.tube, event.portion)) {
                        SettlePortion(event.portion, 0, Fate::NotCollected);
                        if (CDevice* device = GetDevice())
                            device->ReportDeviceErrorF(0, PEMRA_CMD_SET_VALVE, LoadModuleText(IDS_PEMRA_TUBE_TAKEN),
                                                       event.time, event.tube);
                    } else if (PemraSendEvent(protocol, collect)) {
                        ValveOpened(collect, event.tube, SendClock());
                    } else {
                        SettlePortion(event.portion, 0, Fate::NotCollected);
                        PemraReportEventFailure(GetDevice(), collect);
                    }
                }
                return true;
            }
            // Held for a collector that does not answer: nothing settles yet.
            if (protocol.LastUnanswered() || IsCollectorAway()) {
                ended = -1;
                return false;
            }
            if (carriesOn) {
                // The needle stayed over the tube with the fraction's earlier
                // part: to waste, rather than run that tube over.
                const FRCEvent waste{event.time, FRCEvent::EventWaste, m_nNeedle, event.portion};
                const double closing = SendClock();
                if (PemraSendEvent(protocol, waste)) {
                    SeenEnd(closing);
                    m_bValveOpen = false;
                    m_nOpenPortion = -1;
                    SettlePortion(event.portion, 0, Fate::NotCollected);
                } else {
                    SettlePortion(event.portion, m_nNeedle, Fate::Mixed);
                }
            }
            return false;
        }
        default: {
            const bool taken = PemraSendEvent(protocol, event);
            // The collector stops: nothing more settles a part.
            if (event.kind == FRCEvent::EventStop) {
                if (taken) SeenEnd(before);
                ReleaseLocked(-1);
            }
            return taken;
        }
    }
}

double CPemra_FRC::FlowAt(const CPemra_FRCMethod& method, double now) const {
    double flow = method.m_dFlowRate;
    if (method.m_nExtFlowIdx > 0) {
        std::lock_guard<std::mutex> lock(m_GradientLock);
        if (!m_bLCGradient) return flow;
        std::vector<PemraGradientPoint> points;
        for (const CPumpGradientRow& row : m_LCMethod.GetRows()) points.push_back({row.m_dTime, row.m_dFlow});
        double gradientFlow = 0.0;
        if (PemraGradientFlowAt(points.data(), static_cast<int>(points.size()), now, gradientFlow))
            flow = gradientFlow;
    }
    return flow;
}

void CPemra_FRC::FireDelayMark(bool withTime, double time) {
    const long type = m_nDelayEventType.load();
    if (type == -1) return;
    if (withTime)
        FireEvent(type, MARK_INTERVAL, 0, time, LoadModuleText(IDS_PEMRA_FRACTION_DELAY), kDelayAtTime, kDelayColour);
    else
        FireEvent(type, MARK_INTERVAL, 0, 0.0, L"Fraction Delay", kDelayWithoutTime, kDelayColour);
}

bool CPemra_FRC::AccumulateVolume(double flow) {
    m_dStopTime = ClosingTime();
    if (m_dVolumeTime < 0 || m_dStopTime <= 0 || m_nTube.load() < 0) return false;
    m_dTubeVolume.store(m_dTubeVolume.load() + (m_dStopTime - m_dVolumeTime) * flow);
    m_dVolumeTime = m_dStopTime;
    return true;
}

bool CPemra_FRC::Decide(const CPemra_FRCMethod& method, double now, CString& name, bool& rowTaken) {
    rowTaken = false;
    if (m_bEndOfRack.load()) return false;
    const int mode = m_nManualMode.load();
    if (mode == MANUAL_COLLECT_ALL) {
        name = LoadModuleText(IDS_PEMRA_REMARK_COLLECT_ALL);
        return true;
    }
    if (mode != MANUAL_METHOD || m_Cycle.row >= method.m_FCTable.size()) return false;
    const FCTableRow& row = method.m_FCTable[m_Cycle.row];
    rowTaken = true;
    m_Cycle.maxVolume = row.FracVolume;
    name = row.Name;
    if (m_Cycle.newRow) {
        m_Cycle.newRow = false;
        m_Signals.Filters().SetSignalFilter(row.Index, row.Filter);
    }
    if (!(row.StartTime <= now && now < row.StopTime)) return false;
    double level = 0.0, slope = 0.0;
    const bool haveSignal = m_Signals.Filters().GetSignalLevel(row.Index, &level, &slope);
    return m_Cycle.condition.Evaluate(row, haveSignal, level, slope);
}

void CPemra_FRC::CloseFraction() {
    const double delay = m_Cycle.delay;
    AccumulateVolume(m_Cycle.flow);
    StopCollecting();
    const int tube = static_cast<int>(m_nTube.load());
    QueueEvent({m_dStopTime + delay, FRCEvent::EventWaste, tube, m_nPortion});
    if (tube + 1 > LastTube()) {
        ReachEndOfRack(tube);
        QueueEvent({m_dStopTime + delay, FRCEvent::EventStop, tube});
    } else {
        SetVial(tube + 1);
        QueueEvent({m_dStopTime + delay, FRCEvent::EventTube, tube + 1});
    }
}

void CPemra_FRC::TubeFull(const CString& name) {
    const int tube = static_cast<int>(m_nTube.load());
    StopCollecting();
    if (tube + 1 <= LastTube()) {
        // The valve stays on collect: only the needle moves on.
        SetVial(tube + 1);
        m_strFractionName = name;
        StartCollecting();
        QueueEvent({m_dStartTime + m_Cycle.delay, FRCEvent::EventTube, tube + 1, m_nPortion});
    } else {
        ReachEndOfRack(tube);
        QueueEvent({m_dStopTime + m_Cycle.delay, FRCEvent::EventStop, tube});
    }
}

void CPemra_FRC::NextTubeRequested(bool collect, double now, const CString& name) {
    const int tube = static_cast<int>(m_nTube.load());
    if (tube + 1 > LastTube()) return;  // nowhere to go: the request lapses
    // The panel's button has recorded the operator's action already.
    double due = now + m_Cycle.delay;
    int portion = -1;
    if (collect) {
        StopCollecting();
        SetVial(tube + 1);
        m_strFractionName = name;
        StartCollecting();
        due = m_dStartTime + m_Cycle.delay;
        portion = m_nPortion;
    } else {
        SetVial(tube + 1);
    }
    QueueEvent({due, FRCEvent::EventTube, tube + 1, portion});
}

void CPemra_FRC::WorkerCycle() {
    const CPemra_FRCMethod* method = GetFRCMethod();
    if (!method) return;
    const double now = Now();
    const double flow = FlowAt(*method, now);
    m_Cycle.flow = flow;
    m_dFlow.store(flow);
    m_Cycle.delay = flow > 0 ? method->m_dDeadVolume / flow : 0.0;
    const double delay = m_Cycle.delay;
    if (delay != 0.0 && TimerMs() - m_Cycle.lastMarkerMs >= kDelayMarkEveryMs) {
        m_Cycle.lastMarkerMs = TimerMs();
        if (delay < now) FireDelayMark(true, now - delay);
    }
    CString name;
    bool rowTaken = false;
    // The station's StartCollecting and StopCollecting write the fraction's
    // times and name too.
    std::unique_lock<std::recursive_mutex> lock(m_CollectLock);
    const bool collect = Decide(*method, now, name, rowTaken);
    if (!collect && m_bCollecting.load()) CloseFraction();
    if (collect) {
        if (!m_bCollecting.load()) {
            m_strFractionName = name;
            StartCollecting();
            QueueEvent({m_dStartTime + delay, FRCEvent::EventCollect, static_cast<int>(m_nTube.load()), m_nPortion});
        } else {
            AccumulateVolume(flow);
            if (m_dTubeVolume.load() >= m_Cycle.maxVolume) TubeFull(name);
        }
    }
    if (m_bNextRequested.exchange(false)) NextTubeRequested(collect, now, name);
    if (rowTaken && method->m_FCTable[m_Cycle.row].StopTime < now) {
        ++m_Cycle.row;
        m_Cycle.condition.ResetRow();
        m_Cycle.newRow = true;
    }
    // A command may wait for the collector for seconds: the host calls do
    // not wait for it.
    lock.unlock();
    SendDueEvents();
}

void CPemra_FRC::WorkerLast() {
    if (!m_bCollecting.load()) return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_CollectLock);
        if (m_bCollecting.load()) CloseFraction();
    }
    SendDueEvents();
}
