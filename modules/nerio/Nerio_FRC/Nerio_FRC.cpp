/*
 * Turns start and stop calls for recycling and fractions into station events, table rows and tube
 * numbers. Each operation checks and changes its flags and counters under m_CollectLock, gathers
 * events in a local vector and fires them once the lock is released. PrepareEvents clears the
 * event type indexes and GetEventInfo hands them out again; until then recycle and delay calls
 * send nothing. The run-ending handlers share EndRun, which closes whatever is open. The voltage
 * signal is a separate queue: AddSample fills it under m_SignalLock and GetSignalData drains it.
 */
#include "Nerio_FRC.h"

#include <algorithm>
#include <cstddef>

#include "Device.h"
#include "FRCTableColumns.h"
#include "MethodCheck.h"
#include "NerioROConfig.h"
#include "NerioRWConfig.h"
#include "NerioTexts.h"
#include "Nerio_FRCMethod.h"
#include "Nerio_FRCState.h"
#include "SubDeviceRecords.h"
#include "Units.h"
#include "kvobase.h"
#include "nerio_texts.h"

namespace {

// The runtime's column titles (its string table).
constexpr UINT IDS_SDK_COLUMN_NUMBER = 8215;
constexpr UINT IDS_SDK_COLUMN_START = 8216;
constexpr UINT IDS_SDK_COLUMN_STOP = 8217;

// Red sits in the lowest byte: RGBValue(50, 50, 250) gives 0xFA3232.
constexpr long RGBValue(int r, int g, int b) { return r | (g << 8) | (b << 16); }

const long kPalette[CNerio_FRC::kPaletteSize] = {
    RGBValue(50, 50, 250),  RGBValue(50, 100, 250), RGBValue(50, 150, 250), RGBValue(50, 200, 250),
    RGBValue(50, 250, 250), RGBValue(50, 250, 200), RGBValue(50, 250, 150), RGBValue(50, 250, 100),
    RGBValue(50, 250, 50),  RGBValue(100, 250, 50), RGBValue(150, 250, 50), RGBValue(200, 250, 50),
    RGBValue(250, 250, 50), RGBValue(250, 200, 50), RGBValue(250, 150, 50), RGBValue(250, 100, 50),
    RGBValue(250, 50, 100), RGBValue(250, 50, 150), RGBValue(250, 50, 200), RGBValue(250, 50, 250),
    RGBValue(200, 50, 250), RGBValue(150, 50, 250), RGBValue(100, 50, 250),
};

// The event table's columns (value type, width, decimals, title: a module
// or runtime text) and their cells' styles.
const FRCTableColumn kColumns[CNerio_FRC::kColumnCount] = {
    {4, 40, 0, IDS_SDK_COLUMN_NUMBER}, {0, 120, 0, IDS_NERIO_EVENT_NAME}, {5, 64, 3, IDS_SDK_COLUMN_START},
    {5, 64, 3, IDS_SDK_COLUMN_STOP},   {0, 48, 0, IDS_NERIO_TUBE},         {0, 96, 0, IDS_NERIO_VOLUME},
};
// Indexed by the same column number as kColumns, so both arrays must be reordered together.
const long kCellStyles[CNerio_FRC::kColumnCount] = {1, 1, 2, 2, 3, 2};

constexpr double kMinFlow = 0.1;    // ml/min
constexpr double kMaxFlow = 300.0;
constexpr double kMaxDeadVolume = 1000.0;  // ml

// The format must consume exactly one double.
CString Format(LPCTSTR format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace

CNerio_FRC::CNerio_FRC() = default;

CNerio_FRC::~CNerio_FRC() = default;

void CNerio_FRC::Assert(bool ok, int line, LPCTSTR expression) const {
    if (!ok) KvoAssertFailed(kSource, line, expression);
}

// The remainder keeps the sign of the count, so a negative one is shifted back into the table: -1
// gives entry 22. Count 23 gives entry 0 again, so the 24th fraction has the colour of the first.
long CNerio_FRC::FractionColour(long fractionCount) {
    const long i = fractionCount % kPaletteSize;
    return kPalette[i < 0 ? i + kPaletteSize : i];
}

// Null also when the method in force is of another class, so callers test the result.
CNerio_FRCMethod* CNerio_FRC::GetFRCMethod() const {
    return dynamic_cast<CNerio_FRCMethod*>(static_cast<CMethod*>(GetMethod()));
}

CNerio_FRCState* CNerio_FRC::GetFRCState() const { return dynamic_cast<CNerio_FRCState*>(GetState()); }

CSubDeviceRWConfig* CNerio_FRC::GetSubDeviceRWConfig() {
    CDevice* device = GetDevice();
    auto* rw = device ? dynamic_cast<CNerioRWConfig*>(device->GetRWConfig()) : nullptr;
    return rw ? SubDeviceRecordAt(rw->m_Nerio_FRCConfig, GetChannelNo()) : nullptr;
}

CSubDeviceROConfig* CNerio_FRC::GetSubDeviceROConfig() {
    CDevice* device = GetDevice();
    auto* ro = device ? dynamic_cast<CNerioROConfig*>(device->GetROConfig()) : nullptr;
    return ro ? SubDeviceRecordAt(ro->m_Nerio_FRCConfig, GetChannelNo()) : nullptr;
}

bool CNerio_FRC::IsCollectorMaster() const {
    CDevice* device = GetDevice();
    return device && device->GetSubDeviceAt(0) == this;
}

long CNerio_FRC::RecycleColour() const {
    const CNerio_FRCMethod* method = GetFRCMethod();
    return method ? method->m_nRecycleColor : kRecycleColour;
}

// Takes the device lock, and StopCollecting calls it with m_CollectLock held. The order is
// therefore collect lock first, device lock second; code that holds the device lock must not call
// anything here that takes m_CollectLock.
long CNerio_FRC::CollectorType() const {
    CDevice* device = GetDevice();
    if (!device) return static_cast<long>(CNerioRWConfig::FC_FIX);
    CSingleLock lock(device->GetLock(), TRUE);
    const auto* rw = dynamic_cast<const CNerioRWConfig*>(device->GetRWConfig());
    return rw ? rw->m_nFCType : static_cast<long>(CNerioRWConfig::FC_FIX);
}

// Call it without m_CollectLock: the mutex is not recursive, so a receiver that asked for
// GetTube() on the same thread would block on it.
void CNerio_FRC::Fire(const std::vector<Event>& events) {
    for (const Event& e : events) FireEvent(e.type, e.id, e.occurrence, e.time, e.remark, e.flags, e.colour);
}

bool CNerio_FRC::GetCollectionFlow(double& flow) {
    flow = m_dFlowRate.load();
    return true;
}

// ---- recycle intervals --------------------------------------------------------------------------

bool CNerio_FRC::StartRecycle() {
    // The index stays -1 until GetEventInfo has assigned one, and without it the event could not
    // be addressed.
    const long type = m_nRecycleEventType.load();
    if (type < 0) return false;
    std::vector<Event> events;
    {
        std::lock_guard guard(m_CollectLock);
        // Test and set happen under one lock, so of two simultaneous starts only one opens an
        // interval.
        if (m_bRecycling) return false;
        const double now = Now();
        // The state gets the 1-based number of the running interval; StopRecycle puts it back to
        // 0.
        if (CNerio_FRCState* state = GetFRCState()) state->SetRecycleNumber(m_nRecycleCount + 1);
        events.push_back({type, EVENT_START, m_nRecycleCount + 1, now, LoadNerioText(IDS_NERIO_START_RECYCLE),
                          kRecycleFlags, RecycleColour()});
        m_dRecycleStart = now;
        m_bRecycling = true;
    }
    Fire(events);
    return true;
}

bool CNerio_FRC::StopRecycle() {
    const long type = m_nRecycleEventType.load();
    if (type < 0) return false;
    std::vector<Event> events;
    {
        std::lock_guard guard(m_CollectLock);
        if (!m_bRecycling) return false;
        const double now = Now();
        // The row and the stop event are built before the counter moves, so they carry the number
        // of the start event: with two closed intervals, start, row and stop all say 3. The volume
        // applies the flow rate at closing time to the whole interval, and tube 0 marks a row
        // without a tube.
        AddEventRow(NerioNumberedText(IDS_NERIO_RECYCLE, m_nRecycleCount + 1), m_dRecycleStart, now, 0,
                    (now - m_dRecycleStart) * m_dFlowRate.load());
        events.push_back({type, EVENT_STOP, m_nRecycleCount + 1, now, LoadNerioText(IDS_NERIO_STOP_RECYCLE),
                          kRecycleFlags, RecycleColour()});
        ++m_nRecycleCount;
        m_bRecycling = false;
        if (CNerio_FRCState* state = GetFRCState()) state->SetRecycleNumber(0);
    }
    Fire(events);
    return true;
}

// ---- fractions ------------------------------------------------------------------------------------

bool CNerio_FRC::StartCollecting() {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_CollectLock);
        // The base class decides first; when it refuses, no field here has changed and no event is
        // sent.
        if (!CFRCSubDevice::StartCollecting()) return false;
        const double now = Now();
        m_dFractionStart = now;
        m_bFractionOpen = true;
        if (CNerio_FRCState* state = GetFRCState()) {
            state->SetCollecting(true);
            state->SetTube(m_nTube);
        }
        // The occurrence counts fractions while the remark names the tube. The two part ways once
        // the tubes wrap: with 10 tubes, the 11th fraction is occurrence 11 in tube 1.
        events.push_back({GetCollectEventType(), EVENT_START, m_nFractionCount + 1, now,
                          NerioNumberedText(IDS_NERIO_START_FRACTION, m_nTube), kFractionFlags,
                          FractionColour(m_nFractionCount)});
    }
    Fire(events);
    return true;
}

bool CNerio_FRC::StopCollecting() {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_CollectLock);
        if (!CFRCSubDevice::StopCollecting()) return false;
        const double now = Now();
        // When this fails the collector is still closed, but there is no row and no stop event,
        // and neither the count nor the tube moves on. That happens for a fraction whose flag
        // PrepareEvents has cleared, or while the run time is not above zero.
        if (m_dFractionStart >= 0.0 && now > 0.0 && m_bFractionOpen) {
            // Minutes times ml/min: from 2.0 to 2.5 at 10 ml/min gives "5.00 ml".
            AddEventRow(NerioNumberedText(IDS_NERIO_FRACTION, m_nTube), m_dFractionStart, now, m_nTube,
                        (now - m_dFractionStart) * m_dFlowRate.load());
            events.push_back({GetCollectEventType(), EVENT_STOP, m_nFractionCount + 1, now,
                              NerioNumberedText(IDS_NERIO_STOP_FRACTION, m_nTube), kFractionFlags,
                              FractionColour(m_nFractionCount)});
            // Counter and tube advance only after the row and event have used them, so the stop
            // matches its start in number, tube and colour.
            ++m_nFractionCount;
            ++m_nTube;
            const long last = CNerioRWConfig::LastTubeOf(CollectorType());
            // With a last tube of 10, tube 10 is followed by 1. A last tube of 0 or less means no
            // wrap, and the number keeps growing.
            if (last > 0 && m_nTube > last) m_nTube = 1;
        }
        // Reset on both paths, so a later stop cannot reuse the old start time.
        m_dFractionStart = -1.0;
        m_bFractionOpen = false;
        if (CNerio_FRCState* state = GetFRCState()) state->SetCollecting(false);
    }
    Fire(events);
    return true;
}

// Both callers hold m_CollectLock, so rows are appended in the order in which the intervals were
// closed.
void CNerio_FRC::AddEventRow(const CString& name, double start, double stop, long tube, double volume) {
    CMyFRCResultTableRow row;
    row.m_dStart = start;
    row.m_dStop = stop;
    // Tubes count from 1, which leaves 0 free for recycle rows.
    if (tube > 0)
        row.m_strTube.Format(L"%d", static_cast<int>(tube));
    else
        row.m_strTube = L"---";
    row.m_strName = name;
    row.m_strVolume = Format(L"%.2lf ml", volume);
    m_Rows.Add(row);
}

// ---- the fraction delay ---------------------------------------------------------------------------

void CNerio_FRC::UpdateFractionDelay(bool on, double time) {
    const long type = m_nDelayEventType.load();
    if (type < 0) return;
    const CString remark = LoadNerioText(IDS_NERIO_FRACTION_DELAY);
    if (on) {
        FireEvent(type, EVENT_DELAY, 0, time, remark, kDelayShownFlags, kDelayColour);
        // Remembered so that the next call with `on` false knows there is a mark to withdraw. The
        // exchange below reads and clears the flag in one step, so two concurrent calls send a
        // single withdrawal.
        m_bDelayShown.store(true);
    } else if (m_bDelayShown.exchange(false)) {
        FireEvent(type, EVENT_DELAY, 0, 0.0, remark, kDelayWithdrawnFlags, kDelayColour);
    }
}

// ---- runs -------------------------------------------------------------------------------------------

void CNerio_FRC::OnRunStart() {
    // Rows, counters and tube start over here, while the flags for an open interval or fraction
    // are left to PrepareEvents.
    m_Rows.RemoveAll();
    {
        std::lock_guard guard(m_CollectLock);
        m_nRecycleCount = 0;
        m_nFractionCount = 0;
        m_nTube = 1;
    }
    if (CNerio_FRCState* state = GetFRCState()) state->SetBusy(true);
    CFRCSubDevice::OnRunStart();
}

void CNerio_FRC::EndRun() {
    // The recycle interval is closed first, so its row stands before that of a fraction still
    // open. Both calls return false and send nothing when nothing is open, and the state stays
    // busy until both are done.
    StopRecycle();
    StopCollecting();
    if (CNerio_FRCState* state = GetFRCState()) state->SetBusy(false);
}

void CNerio_FRC::OnRunEnd() {
    // Runs before the base handler, so the closing events are already sent when the base class
    // handles the end; the stop and abort handlers keep the same order.
    EndRun();
    CFRCSubDevice::OnRunEnd();
}

void CNerio_FRC::OnRunStop() {
    EndRun();
    CFRCSubDevice::OnRunStop();
}

void CNerio_FRC::OnRunAbort() {
    EndRun();
    CFRCSubDevice::OnRunAbort();
}

long CNerio_FRC::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                             CString& methodErrors) {
    const long result = CFRCSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // The limits below are tested only after the base check returned 1, and not at all with flags
    // 2.
    if (result != 1 || flags == 2) return result;
    const auto* m = dynamic_cast<const CNerio_FRCMethod*>(method);
    Assert(m != nullptr, __LINE__, L"pM");
    if (!m) return 0;
    CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
    Assert(record != nullptr, __LINE__, L"pSDRW");
    if (!record) return 0;
    CMethodCheck check(methodErrors);
    const long unit = record->m_Units.GetFlowUnit();
    // Limits and value are converted alike, so the message shows numbers in the unit the user
    // works with. Dead volume is compared in ml as stored.
    const double minimum = ConvertFlow(kMinFlow, unit), maximum = ConvertFlow(kMaxFlow, unit);
    const double flow = ConvertFlow(m->m_dFlowRate, unit);
    const CString unitText = FlowUnitText(unit);
    if (CMethodCheck::IsOutOfRangeDbl(flow, minimum, maximum))
        check.Fail(IDS_NERIO_CHECK_FLOW, flow, unitText, minimum, maximum, unitText);
    // Tested even when the flow has failed, so both errors can be reported in one check.
    if (CMethodCheck::IsOutOfRangeDbl(m->m_dDeadVolume, 0.0, kMaxDeadVolume))
        check.Fail(IDS_NERIO_CHECK_DEAD_VOLUME, m->m_dDeadVolume, 0.0, kMaxDeadVolume);
    return check.GetResult();
}

// ---- events and the event table -------------------------------------------------------------------

bool CNerio_FRC::PrepareEvents() {
    const bool prepared = CFRCSubDevice::PrepareEvents();
    // Must come before the event types are described: GetEventInfo assigns an index only to a type
    // that is still -1.
    m_nDelayEventType.store(-1);
    m_nRecycleEventType.store(-1);
    std::lock_guard guard(m_CollectLock);
    m_nRecycleCount = 0;
    m_bRecycling = false;
    m_nFractionCount = 0;
    m_bFractionOpen = false;
    m_nTube = 1;
    m_dFractionStart = 0.0;
    return prepared;
}

// Must match GetEventInfo, which takes two indexes for the delay and recycle types and leaves the
// others to the base class.
long CNerio_FRC::GetEventCount() { return CFRCSubDevice::GetEventCount() + kOwnEventTypes; }

bool CNerio_FRC::GetEventInfo(long index, long* eventId, CString& name) {
    // Claims the index for a type that has none yet. Asked for 0, 1 and 2 after PrepareEvents,
    // index 0 becomes the delay type, 1 the recycle type, and 2 goes to the base class.
    auto take = [&](std::atomic<long>& type, long id, UINT text) {
        long unnamed = -1;
        if (!type.compare_exchange_strong(unnamed, index)) return false;
        if (eventId) *eventId = id;
        name = LoadNerioText(text);
        return true;
    };
    if (take(m_nDelayEventType, kDelayEventId, IDS_NERIO_DELAY_EVENT)) return true;
    if (take(m_nRecycleEventType, kRecycleEventId, IDS_NERIO_RECYCLE_EVENT)) return true;
    return CFRCSubDevice::GetEventInfo(index, eventId, name);
}

bool CNerio_FRC::GetTableInfo(long index, long* tableId, CString& name, CString&, long* rows, long* cols) {
    Assert(m_nFRCResultTable.load() == -1, __LINE__, L"m_nFRCResultTable==-1");
    // GetColumnInfo and GetCellValue compare the table id they are given with this index.
    m_nFRCResultTable.store(index);
    if (tableId) *tableId = 0;
    name = LoadNerioText(IDS_NERIO_EVENT_TABLE);
    if (rows) *rows = m_Rows.GetCount();
    if (cols) *cols = kColumnCount;
    return true;
}

bool CNerio_FRC::GetColumnInfo(long tableId, long col, long& valueType, long* defaultWidth, long* decimalPlaces,
                               long* hidden, long* disabled, CString& name, CString&) {
    Assert(tableId == m_nFRCResultTable.load(), __LINE__, L"GlobalID==m_nFRCResultTable");
    return DescribeFRCTableColumn(kColumns, kColumnCount, col, kSource, valueType, defaultWidth, decimalPlaces, hidden,
                                  disabled, name);
}

bool CNerio_FRC::GetCellValue(long tableId, long row, long col, CString& value, long& style) {
    Assert(tableId == m_nFRCResultTable.load(), __LINE__, L"GlobalID==m_nFRCResultTable");
    // Tested before the row is narrowed to int for the lookup.
    if (row < 0) {
        KvoAssertFailed(kSource, __LINE__, L"Row>=0");
        return false;
    }
    CMyFRCResultTableRow r;
    // Works on a copy of the row, so a table cleared by a new run cannot change it halfway; a row
    // that is gone fails here. The column check also guards the style lookup below, and leaves
    // only column 5 for the default case.
    if (!m_Rows.GetRow(static_cast<int>(row), r) || col < 0 || col >= kColumnCount) {
        KvoAssertFailed(kSource, __LINE__, L"0");
        return false;
    }
    switch (col) {
        case 0:
            // Stored from 0, shown from 1.
            value.Format(L"%d", static_cast<int>(r.m_nIndex + 1));
            break;
        case 1:
            value = r.m_strName;
            break;
        case 2:
            // %g keeps six significant digits: 12.34567 is shown as 12.3457.
            value = Format(L"%g", r.m_dStart);
            break;
        case 3:
            value = Format(L"%g", r.m_dStop);
            break;
        case 4:
            value = r.m_strTube;
            break;
        default:
            value = r.m_strVolume;
            break;
    }
    style = kCellStyles[col];
    return true;
}

// ---- the input-3 voltage signal --------------------------------------------------------------------

bool CNerio_FRC::PrepareSignals() {
    m_nSignalId.store(-1);
    return true;
}

// One signal for the box, however many subdevices the device has.
long CNerio_FRC::GetSignalCount() { return IsCollectorMaster() ? 1 : 0; }

bool CNerio_FRC::GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                               bool& scalable, double* coefToBase) {
    long unnamed = -1;
    // Only the first request after PrepareSignals gets the signal; later ones are refused until
    // the id is reset.
    if (!m_nSignalId.compare_exchange_strong(unnamed, index)) return false;
    if (signalId) *signalId = 0;
    signalType = 5;
    name.Format(LoadNerioText(IDS_NERIO_INPUT3_VOLTAGE), GetName().GetString());
    baseUnits = L"V";
    scalable = true;
    // Samples are stored in mV and the base unit is V: 1250 stands for 1.25 V.
    if (coefToBase) *coefToBase = 0.001;
    return true;
}

bool CNerio_FRC::GetSignalData(long id, long* count, double* time, double* value) {
    // `count` is the room in the caller's arrays on entry and the number of samples copied on
    // return.
    if (id != m_nSignalId.load() || id < 0 || !count) return false;
    std::lock_guard guard(m_SignalLock);
    // A negative count is taken as 0. With 5 samples waiting and room for 3, three are copied and
    // two stay for the next call.
    const std::size_t n = std::min(m_SignalTimes.size(), static_cast<std::size_t>(std::max(*count, 0L)));
    if (n > 0 && (!time || !value)) return false;
    std::copy_n(m_SignalTimes.begin(), n, time);
    std::copy_n(m_SignalValues.begin(), n, value);
    // What was delivered is removed, so each sample is handed out once. Both vectors must lose the
    // same number, since a time and its value are paired by position.
    m_SignalTimes.erase(m_SignalTimes.begin(), m_SignalTimes.begin() + static_cast<std::ptrdiff_t>(n));
    m_SignalValues.erase(m_SignalValues.begin(), m_SignalValues.begin() + static_cast<std::ptrdiff_t>(n));
    *count = static_cast<long>(n);
    return true;
}

void CNerio_FRC::ClearSignalData() {
    std::lock_guard guard(m_SignalLock);
    m_SignalTimes.clear();
    m_SignalValues.clear();
}

bool CNerio_FRC::AddSample(double millivolts) {
    const long id = m_nSignalId.load();
    if (id < 0) return false;
    const double now = Now();
    long stored = 0;
    {
        std::lock_guard guard(m_SignalLock);
        m_SignalTimes.push_back(now);
        m_SignalValues.push_back(millivolts);
        // The number of samples still waiting, not just the new one.
        stored = static_cast<long>(m_SignalTimes.size());
    }
    // The station reads the samples back from its sink: not under the lock.
    NotifySignalData(id, stored);
    return true;
}

// ---- status -----------------------------------------------------------------------------------------

void CNerio_FRC::GetStatusText(CString& text) {
    // Busy is set by OnRunStart and cleared by EndRun. During a run an open recycle interval takes
    // precedence over an open fraction in the text.
    CNerio_FRCState* state = GetFRCState();
    if (state && state->IsBusy()) {
        std::lock_guard guard(m_CollectLock);
        if (m_bRecycling)
            text = NerioNumberedText(IDS_NERIO_RECYCLE, m_nRecycleCount + 1);
        else if (m_bFractionOpen)
            text = NerioNumberedText(IDS_NERIO_FRACTION, m_nTube);
        else
            text = LoadNerioText(IDS_NERIO_RUNNING);
        return;
    }
    text = LoadNerioText(state && state->IsReady() ? IDS_NERIO_READY : IDS_NERIO_NOT_READY);
}

// This getter and those below lock for themselves, so they must not be called with m_CollectLock
// held.
long CNerio_FRC::GetTube() const {
    std::lock_guard guard(m_CollectLock);
    return m_nTube;
}

long CNerio_FRC::GetFractionCount() const {
    std::lock_guard guard(m_CollectLock);
    return m_nFractionCount;
}

long CNerio_FRC::GetRecycleCount() const {
    std::lock_guard guard(m_CollectLock);
    return m_nRecycleCount;
}

bool CNerio_FRC::IsRecycling() const {
    std::lock_guard guard(m_CollectLock);
    return m_bRecycling;
}

bool CNerio_FRC::IsFractionOpen() const {
    std::lock_guard guard(m_CollectLock);
    return m_bFractionOpen;
}
